#pragma once
#include <QString>
#include <stdexcept>

namespace tarex {

// Every database, file or outside-program failure reaches the caller as one of these,
// carrying the server's or the system's own message.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tarex
