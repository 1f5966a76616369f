#include "platform/Db.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

namespace tarex {

namespace {
// Whether a server's name of a moment (pg_export_snapshot) has the shape the server gives it: hex
// numbers joined by dashes, nothing that could end the text it stands in.
bool momentNamed(const QString& id)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9A-Fa-f]{1,16}(-[0-9A-Fa-f]{1,16}){1,2}$"));
    return shape.match(id).hasMatch();
}
} // namespace

void Db::beginMoment(const QString& joining)
{
    if (m_depth > 0 || m_inMoment)
        throw std::logic_error("a read of one moment begun inside a transaction or another read");
    if (m_backend == Backend::Sqlite) {
        exec(QStringLiteral("BEGIN"));
        m_inMoment = true;
        try {
            // A read transaction begins with the first read of the file, and keeps what it saw until it ends.
            exec(QStringLiteral("PRAGMA schema_version"));
        } catch (...) {
            endMoment();
            throw;
        }
        return;
    }
    // The moment's name is the server's own, checked for its shape before it stands in the statement
    // (SET TRANSACTION SNAPSHOT takes no parameter).
    if (!joining.isEmpty() && !momentNamed(joining))
        throw DbError(QStringLiteral("The moment of a read to be shared is not one the server named."));
    reopenIfLost();
    const QString begin = QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    QSqlQuery q(m_db);
    if (!q.exec(begin)) {
        // A connection the server ended before the read began is opened again for it.
        const QSqlError e = q.lastError();
        if (!runAgainAfter(e, begin, false))
            fail(QStringLiteral("Cannot begin a read"), e, begin);
        if (!q.exec(begin))
            fail(QStringLiteral("Cannot begin a read"), q.lastError(), begin);
    }
    m_inMoment = true;
    if (joining.isEmpty())
        return;
    try {
        exec(QStringLiteral("SET TRANSACTION SNAPSHOT '%1'").arg(joining));
    } catch (...) {
        endMoment();
        throw;
    }
}

QString Db::momentId()
{
    if (m_backend == Backend::Sqlite || !m_inMoment)
        return {};
    const QString id = scalar(QStringLiteral("SELECT pg_export_snapshot()")).toString();
    return momentNamed(id) ? id : QString();
}

void Db::endMoment() noexcept
{
    if (!m_inMoment)
        return;
    m_inMoment = false;
    if (m_lost)
        return; // the read went with the connection
    // It only read: ended by a commit, which a statement still being read on the embedded database
    // does not hold up (a rollback would cut it off), else by a rollback. A connection that cannot
    // end it was lost.
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("COMMIT")) || q.exec(QStringLiteral("ROLLBACK")))
        return;
    if (m_backend == Backend::Postgres && connectionLost(q.lastError()))
        m_lost = true;
}

} // namespace tarex
