#pragma once
#include <QString>
#include <new>
#include <stdexcept>

namespace tarex {

// Every database, file or outside-program failure reaches the caller as one of these, its message
// in plain words for the user; what a database said in its own words stays in detail() (and the
// program's log), never in the message.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& nativeCode = {}, const QString& detail = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_nativeCode(nativeCode), m_detail(detail) {}
    QString message() const { return m_message; }
    // The driver's own error code when a statement failed: the SQLSTATE on PostgreSQL, the
    // (extended) result code on SQLite; empty for failures of our own, but for kLockLost.
    QString nativeCode() const { return m_nativeCode; }
    // The code of a failure that stopped a work because a lock it held for its whole run was taken
    // from it (its session ended by the server, another run holding it by then): the work changes
    // nothing more, not even to clear what it made, which the lock's holder now owns.
    static inline const QString kLockLost = QStringLiteral("TAREX-LOCK-LOST");
    bool lockLost() const { return m_nativeCode == kLockLost; }
    // Whether the catalog refused the values asked of it (a key, a reference, a rule, a value out of
    // range or of the wrong kind), not the work as such (a connection that ended, a lock not given,
    // a table missing): a failure that belongs to the row being written.
    bool refusedByCatalog() const
    {
        if (m_nativeCode.size() == 5) // PostgreSQL (SQLite's codes have fewer digits): data exception, integrity violation, a rule's refusal
            return m_nativeCode.startsWith(QStringLiteral("22")) || m_nativeCode.startsWith(QStringLiteral("23"))
                   || m_nativeCode == QStringLiteral("P0001");
        bool numeric = false;
        const int primary = m_nativeCode.toInt(&numeric) & 0xff; // SQLite: constraint, mismatch, range, too big
        return numeric && (primary == 19 || primary == 20 || primary == 25 || primary == 18);
    }
    // The database's and the driver's own text when a statement failed; empty for failures of our own.
    QString detail() const { return m_detail; }

private:
    QString m_message;
    QString m_nativeCode;
    QString m_detail;
};

// Inside a catch block: the message of the exception being handled, whatever its kind (a DbError's
// own text, the standard library's for others, a plain sentence for running out of memory), so that a
// job that must not end the program can report any failure.
inline QString exceptionMessage()
{
    try {
        throw;
    } catch (const DbError& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("There is not enough memory to go on.");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("An unexpected error stopped it.");
    }
}

} // namespace tarex
