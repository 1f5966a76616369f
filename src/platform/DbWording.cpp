/*
 * Turns a failure from either database into an error with two readings: the raw words for the log
 * and a plain sentence for the user. The two backends report differently, a five-character state
 * code from PostgreSQL and a number from SQLite, so both are first carried in a QSqlError. fail()
 * is where they meet: it takes the noted connection loss, writes the log entry, picks the user's
 * sentence and throws. Where no loss was noted, plainReason() picks that sentence from the code
 * and, where the code is absent or too coarse, from the words of the message.
 */
#include "platform/DbInternal.h"
#include "platform/ProgramLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QStorageInfo>
#include <utility>
#include <libpq-fe.h>

namespace tarex {

// A null result is allowed: the error then has no state code and takes its words from the
// connection.
QSqlError serverError(pg_conn* conn, const pg_result* result, const QString& what)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* said = result ? PQresultErrorMessage(result) : nullptr;
    // Without a result, or with one that carries no words, the connection's last message stands
    // in. The code then often stays empty, which plainReason() reads as a connection that ended or
    // could not be reached unless the words say otherwise.
    if (!said || !*said)
        said = PQerrorMessage(conn);
    // The texts are copied into the error here, so the caller may clear the result straight after,
    // as startRows() and nextRow() do.
    return QSqlError(what, QString::fromUtf8(said).trimmed(), QSqlError::StatementError, state ? QString::fromLatin1(state) : QString());
}

// The driver's and the database's own words, for the log.
QString errorText(const QSqlError& err)
{
    // Both texts are joined as "driver: database", for instance "Unable to read the rows: ERROR:
    // ...". The driver's part is left out where the database's text already contains it, and
    // stands alone where the database said nothing.
    QString t = err.databaseText().trimmed();
    const QString d = err.driverText().trimmed();
    if (t.isEmpty())
        t = d;
    else if (!d.isEmpty() && !t.contains(d))
        t = d + QStringLiteral(": ") + t;
    return t.isEmpty() ? QStringLiteral("(the driver gave no text)") : t;
}

// PostgreSQL's state codes of a connection the server ended or refused: its class 08, an
// administrator's or a crash's shutdown, a server still starting.
bool lostCode(const QString& code)
{
    // The whole class 08 is matched by its first two characters, so 08006 and 08001 both count;
    // the class 57 codes are matched singly, because 57014, a cancelled statement, leaves the
    // connection open.
    return code.startsWith(QStringLiteral("08")) || code == QStringLiteral("57P01") || code == QStringLiteral("57P02")
           || code == QStringLiteral("57P03");
}

// A save that waited kLockWaitMs for another session: on a server for records (rows, a series'
// numbering) that another workstation held, on this workstation for the catalog's write lock, which
// a save or a reading of the whole catalog holds.
DbError busyError(Backend backend, const QString& where)
{
    // The place is named only in the embedded wording, and only the server's error carries a state
    // code. The wait is shown in whole seconds: the integer division drops a remainder, so 1500 ms
    // would read as 1.
    if (backend == Backend::Postgres)
        return DbError(QStringLiteral("Another workstation held records that this needed (it was saving or changing them) for more "
                                      "than %1 seconds; nothing was saved. Please save again in a moment.")
                           .arg(Db::kLockWaitMs / 1000),
                       QStringLiteral("55P03")); // lock_not_available
    return DbError(QStringLiteral("Another program or window on this workstation kept the catalog %1 busy (with a save, or reading "
                                  "the whole catalog) for more than %2 seconds; nothing was saved. Please save again in a moment.")
                       .arg(QDir::toNativeSeparators(where))
                       .arg(Db::kLockWaitMs / 1000));
}

// True when an SQLite failure comes of a full disk: SQLite says so (SQLITE_FULL), or it reports an I/O
// error (as it does when it cannot extend its shared-memory file) while the disk holding `file` has
// next to no room left.
bool fullDisk(const QString& nativeCode, const QString& file)
{
    // SQLite's extended codes keep the primary code in their low byte: 4874 is 19 * 256 + 10, so
    // the mask gives 10, an I/O error. An empty or non-numeric code, such as 53P01, leaves numeric
    // false and is never taken for a full disk.
    bool numeric = false;
    const int primary = nativeCode.toInt(&numeric) & 0xff;
    if (!numeric)
        return false;
    if (primary == 13) // SQLITE_FULL
        return true;
    if (primary != 10) // SQLITE_IOERR
        return false;
    // The folder is asked about, not the file, so the answer does not depend on the file being
    // there.
    const QStorageInfo disk(QFileInfo(file).absolutePath());
    constexpr qint64 kNextToNothing = 1024 * 1024;
    // Free space below 1 MiB counts as full. A disk that cannot be read reports -1, which must not
    // pass for "no room", hence the test for zero or more.
    return disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < kNextToNothing;
}

// Never returns: each path ends in a throw. Callers count on that, as nextRow() does by ending
// with this call and no return value.
void Db::fail(const QString& what, const QSqlError& err, const QString& sql)
{
    // Taken and reset before anything can throw, the lock-wait error included; a loss left
    // standing would give its wording to the next, unrelated failure.
    const Loss loss = std::exchange(m_loss, Loss::None);
    // A lock wait that ran out gets its own message and leaves before the log entry is written.
    if (m_backend == Backend::Postgres && err.nativeErrorCode() == QStringLiteral("55P03")) // lock_not_available
        throw busyError(m_backend, m_database);
    const QString where = m_backend == Backend::Postgres ? QStringLiteral("%1 on %2").arg(m_database, m_server.display())
                                                          : QDir::toNativeSeparators(m_database);
    const QString detail = errorText(err);
    // All four pieces go in with one arg() call, which fills the places in a single pass, so a
    // "%1" inside the server's words or the path is kept as text. The statement is appended with
    // its white space collapsed and cut at 2000 characters.
    ProgramLog::write(QStringLiteral("%1 (%2): %3%4%5")
                          .arg(what, where, detail,
                               err.nativeErrorCode().isEmpty() ? QString() : QStringLiteral(" [code %1]").arg(err.nativeErrorCode()),
                               sql.isEmpty() ? QString() : QStringLiteral("\nStatement: ") + sql.simplified().left(2000)));
    const QString server = m_server.display();
    QString plain;
    // A noted loss decides the wording before the error's code is looked at, because what the user
    // must do next depends on when the connection ended, not on how the failure was reported.
    switch (loss) {
    case Loss::InTransaction:
        plain = QStringLiteral("The connection to the server %1 ended before this was finished (the server was restarted or "
                               "stopped, or the network failed): nothing of it was saved. Please do it again.")
                    .arg(server);
        break;
    case Loss::InMoment:
        plain = QStringLiteral("The connection to the server %1 ended while this was being read (the server was restarted or "
                               "stopped, or the network failed). Please show it again.")
                    .arg(server);
        break;
    // The commit may have reached the server although its answer did not come back, so neither
    // "saved" nor "not saved" can be promised; doing it again blindly could store the same thing
    // twice.
    case Loss::AtCommit:
        plain = QStringLiteral("The connection to the server %1 ended just as this was being saved (the server was restarted or "
                               "stopped, or the network failed): it may or may not have been saved. Look for it before you save "
                               "it again.")
                    .arg(server);
        break;
    case Loss::NotRun:
        plain = QStringLiteral("The connection to the server %1 had ended (the server was restarted or stopped); it is open "
                               "again, but this was not done. Please do it again.")
                    .arg(server);
        break;
    case Loss::None:
        plain = plainReason(err);
        break;
    }
    // The user's sentence comes first, then the code as the driver gave it, for callers that test
    // it, then the raw words.
    throw DbError(plain + QLatin1Char(' ') + ProgramLog::seeLog(), err.nativeErrorCode(), detail);
}

// The tests run from the particular to the general and the first match wins, so their order is
// part of the result: moving a broad test up would hide the narrower ones after it.
QString Db::plainReason(const QSqlError& err) const
{
    const QString code = err.nativeErrorCode().trimmed();
    // Both texts are searched as one, since a telling phrase may stand in either.
    const QString said = err.databaseText() + QLatin1Char(' ') + err.driverText();
    const QString saving = QStringLiteral("nothing was saved");
    const QString unique = QStringLiteral("A record with the same key is there already (another workstation may have saved it "
                                          "first); %1.").arg(saving);
    const QString referred = QStringLiteral("It refers to a record that is not there, or removes one that others refer to; %1.").arg(saving);
    // A rule of the catalog itself (a trigger's refusal) says why in words of its own: those reach the user.
    const auto refusedByRule = [&err, &saving] {
        // Example: "ERROR:  The year is closed (P0001)" loses its severity and its trailing state
        // code, and the user reads "The catalog refused it: The year is closed; nothing was
        // saved." Text without these parts, as from SQLite, passes unchanged.
        static const QRegularExpression severity(QStringLiteral("^\\s*(ERROR|FATAL|PANIC):\\s*"));
        static const QRegularExpression stateCode(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)\\s*$"));
        QString words = err.databaseText();
        // The server adds where the rule stands (CONTEXT: ...): the log keeps that, the user reads the reason.
        words = words.left(words.indexOf(QStringLiteral("CONTEXT:"))); // -1 keeps the whole text
        words.remove(severity).remove(stateCode);
        return QStringLiteral("The catalog refused it: %1; %2.").arg(words.simplified(), saving);
    };
    // Each path in this block returns, so the numeric reading further down applies to SQLite codes
    // alone.
    if (m_backend == Backend::Postgres) {
        const QString server = m_server.display();
        const QString role = m_server.role();
        // A full server refuses a connection with a state code only when the driver passes it on; its
        // words say which limit was reached: all its connections, those left to its administrators, or
        // those its user may have.
        if (code == QStringLiteral("53300") || said.contains(QStringLiteral("too many clients"))
            || said.contains(QStringLiteral("remaining connection slots are reserved")) || said.contains(QStringLiteral("too many connections for"))) {
            // Only the limit on a single user is told apart; a limit on the database or on the
            // whole server gets the general wording.
            const QString limit = said.contains(QStringLiteral("too many connections for role"))
                                      ? QStringLiteral("its user %1 has all the connections the server allows that user").arg(role)
                                      : QStringLiteral("all the connections it takes are in use");
            return QStringLiteral("The server %1 has no free connection: %2, and this workstation holds %3 of them. Close the windows "
                                  "and work you do not need here or on other workstations, then try again; the server's administrator "
                                  "can allow more connections.")
                .arg(server, limit)
                .arg(serverConnectionsHeld());
        }
        if (said.contains(QStringLiteral("password"), Qt::CaseInsensitive) || code == QStringLiteral("28P01"))
            return QStringLiteral("The server %1 did not take this workstation's login: the password of its user %2 was not "
                                  "supplied or not accepted.")
                .arg(server, role);
        // A connection refused by the server carries no state code: what it said tells the cause,
        // the catalog or the user missing before a server that cannot be reached.
        if (code == QStringLiteral("3D000") || (m_opening && said.contains(QStringLiteral("does not exist")) && said.contains(QStringLiteral("database \""))))
            return QStringLiteral("The catalog %1 is not on the server %2.").arg(m_database, server);
        // Outside an opening, a statement that merely names an unknown role could give the same
        // words, so they count there only together with code 28000.
        if ((m_opening || code == QStringLiteral("28000")) && said.contains(QStringLiteral("role \"")) && said.contains(QStringLiteral("does not exist")))
            return QStringLiteral("The server %1 knows no user %2, the user this workstation logs in as; ask its administrator to "
                                  "make it, or name the user of the server in the firm's settings.")
                .arg(server, role);
        // Code 28000 also comes with an unknown user, so this must stay below the test for the
        // missing role.
        if (code == QStringLiteral("28000") || (m_opening && said.contains(QStringLiteral("pg_hba.conf"))))
            return QStringLiteral("The server %1 does not let this workstation in as the user %2 (its list of who may connect "
                                  "from where has no entry for it); ask its administrator.")
                .arg(server, role);
        if (m_opening && said.contains(QStringLiteral("permission denied for database")))
            return QStringLiteral("The server %1 refused the user %2 the right to connect to the catalog %3; ask its administrator.")
                .arg(server, role, m_database);
        // A server starting, or recovering after one of its processes crashed, answers but takes no
        // connection for a moment (57P03, whose code the driver does not pass on at a connection).
        if (said.contains(QStringLiteral("the database system is starting up")) || said.contains(QStringLiteral("the database system is in recovery mode"))
            || said.contains(QStringLiteral("the database system is not yet accepting connections")))
            return QStringLiteral("The server %1 is starting, or recovering from a fault, and takes no work yet; this was not done. "
                                  "Try again in a moment.")
                .arg(server);
        // While opening, a missing code means that none of the known refusals above matched, so
        // the server is taken as out of reach. Placed earlier, this would swallow those refusals,
        // which arrive without a code too.
        if (m_opening && (code.isEmpty() || lostCode(code)))
            return QStringLiteral("The server %1 cannot be reached: check that it is running and that this workstation "
                                  "reaches it over the network, then try again.")
                .arg(server);
        // With no code outside an opening, the connection is taken to have ended. From here on the
        // code is never empty, and the remaining tests compare it alone.
        if (lostCode(code) || code.isEmpty())
            return QStringLiteral("The connection to the server %1 ended (the server was restarted or stopped, or the network "
                                  "failed). Try again; if it fails again, check that the server is running.")
                .arg(server);
        if (code == QStringLiteral("42501"))
            return QStringLiteral("The server %1 refused it: its user %2 lacks the right to this in the catalog %3; ask the "
                                  "server's administrator.")
                .arg(server, role, m_database);
        // A database, a table or another object of that name exists already.
        if (code == QStringLiteral("42P04") || code == QStringLiteral("42P07") || code == QStringLiteral("42710"))
            return QStringLiteral("The server %1 refused the name: one of that name is there already.").arg(server);
        // The name is malformed or too long.
        if (code == QStringLiteral("42602") || code == QStringLiteral("42622"))
            return QStringLiteral("The server %1 refused the name as it stands.").arg(server);
        if (code == QStringLiteral("55006"))
            return QStringLiteral("Another workstation is working in the catalog %1 on the server %2; try again once it has "
                                  "logged out of it.")
                .arg(m_database, server);
        if (code == QStringLiteral("53100"))
            return QStringLiteral("The disk of the server %1 is full; %2.").arg(server, saving);
        if (code == QStringLiteral("P0001")) // raise_exception
            return refusedByRule();
        if (code == QStringLiteral("42P01") || code == QStringLiteral("42703")) // undefined table or column
            return QStringLiteral("The catalog %1 on the server %2 lacks a table or column the program needs (is it of an older "
                                  "version?).")
                .arg(m_database, server);
        if (code == QStringLiteral("23505"))
            return unique;
        if (code == QStringLiteral("23503"))
            return referred;
        // A serialization failure or a deadlock: the server undid this transaction in favour of
        // another, so the same save can succeed when repeated.
        if (code == QStringLiteral("40001") || code == QStringLiteral("40P01"))
            return QStringLiteral("Another workstation saved at the same moment; %1. Please save again.").arg(saving);
        if (code == QStringLiteral("57014"))
            return QStringLiteral("The server %1 stopped the work before it ended; %2.").arg(server, saving);
        // Codes not named above end here; fail() has already logged the code and the server's
        // words.
        return QStringLiteral("The server %1 could not carry out the work asked of it.").arg(server);
    }
    const QString file = QDir::toNativeSeparators(m_database);
    bool numeric = false;
    const int n = code.toInt(&numeric);
    // The low byte picks the case: 517 is 2 * 256 + 5 and so counts as busy. A code that is not a
    // number becomes -1, matches no case and leaves the decision to the words below.
    switch (numeric ? n & 0xff : -1) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("Another program on this workstation keeps the catalog %1 busy; %2. Please try again.").arg(file, saving);
    case 8: // SQLITE_READONLY
        return QStringLiteral("The catalog file %1 is read-only here; %2.").arg(file, saving);
    case 10: // SQLITE_IOERR
        return QStringLiteral("The catalog file %1 cannot be read or written (a fault of its disk).").arg(file);
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("The catalog file %1 is damaged or is not a catalog.").arg(file);
    case 13: // SQLITE_FULL
        return QStringLiteral("The disk holding %1 is full; free some space on it and try again.").arg(file);
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("The catalog file %1 cannot be opened.").arg(file);
    case 19: // SQLITE_CONSTRAINT
        // The whole number tells the kinds of constraint apart: 2067 (8 * 256 + 19) is a unique
        // index and 1555 (6 * 256 + 19) a primary key. The words serve where only the plain 19
        // arrives.
        if (n == 2067 || n == 1555 || said.contains(QStringLiteral("UNIQUE constraint failed"), Qt::CaseInsensitive))
            return unique;
        if (n == 787 || said.contains(QStringLiteral("FOREIGN KEY"), Qt::CaseInsensitive))
            return referred;
        // SQLite's own constraint messages contain "constraint failed"; a text without it is
        // therefore taken as the words a trigger raised, and is passed on to the user.
        if (n == 1811 || !said.contains(QStringLiteral("constraint failed"), Qt::CaseInsensitive)) // a trigger's RAISE
            return refusedByRule();
        // What remains is mainly a NOT NULL or CHECK rule.
        return QStringLiteral("A value is missing or not allowed; %1.").arg(saving);
    default:
        break;
    }
    // SQLite reports a missing table or column with its general error code 1, which has no case
    // above, so only the words can tell it.
    if (said.contains(QStringLiteral("no such table"), Qt::CaseInsensitive) || said.contains(QStringLiteral("no such column"), Qt::CaseInsensitive))
        return QStringLiteral("The catalog %1 lacks a table or column the program needs (is it of an older version?).").arg(file);
    return QStringLiteral("The catalog %1 could not carry out the work asked of it.").arg(file);
}

} // namespace tarex
