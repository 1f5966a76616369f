#pragma once
#include <QString>
#include <stdexcept>

namespace tarex {

// Every database, file or outside-program failure reaches the caller as one of these,
// carrying the server's or the system's own message.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& nativeCode = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_nativeCode(nativeCode) {}
    QString message() const { return m_message; }
    // The driver's own error code when a statement failed: the SQLSTATE on PostgreSQL, the
    // (extended) result code on SQLite; empty for failures of our own.
    QString nativeCode() const { return m_nativeCode; }

private:
    QString m_message;
    QString m_nativeCode;
};

} // namespace tarex
