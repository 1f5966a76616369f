#include "platform/DbInternal.h"
#include "platform/ProgramLog.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace tarex {

namespace {
// A statement that only reads (or sets the session): run again on a connection opened again.
bool onlyReads(const QString& sql)
{
    static const QRegularExpression reads(QStringLiteral("^\\s*(SELECT|SHOW|VALUES|SET|PRAGMA|WITH)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression writes(QStringLiteral("\\b(INSERT|UPDATE|DELETE|MERGE)\\b"), QRegularExpression::CaseInsensitiveOption);
    const auto m = reads.match(sql);
    if (!m.hasMatch())
        return false;
    return m.captured(1).compare(QStringLiteral("WITH"), Qt::CaseInsensitive) != 0 || !writes.match(sql).hasMatch();
}
} // namespace

bool Db::connectionLost(const QSqlError& err)
{
    if (m_backend != Backend::Postgres || m_opening)
        return false;
    const QString code = err.nativeErrorCode().trimmed();
    if (lostCode(code))
        return true;
    if (!code.isEmpty())
        return false;
    // No state code: the client library's own failure. A connection that answers was not lost (inside
    // a transaction that failed it answers with a state code of its own).
    QSqlQuery probe(m_db);
    if (probe.exec(QStringLiteral("SELECT 1")))
        return false;
    const QString probed = probe.lastError().nativeErrorCode().trimmed();
    return probed.isEmpty() || lostCode(probed);
}

bool Db::runAgainAfter(const QSqlError& err, const QString& sql, bool ran)
{
    if (!connectionLost(err))
        return false;
    m_lost = true;
    if (m_depth > 0 || m_inMoment) {
        m_loss = m_depth > 0 ? Loss::InTransaction : Loss::InMoment;
        return false;
    }
    reopen(); // says so when the server cannot be reached
    if (!ran || onlyReads(sql))
        return true;
    m_loss = Loss::NotRun;
    return false;
}

void Db::reopenIfLost()
{
    settleSent();
    // A statement planned for its values at each run: the session's setting is set back before the
    // connection's next statement, here where every statement's way passes (its rows still coming
    // dropped first, as any other statement of this connection's drops them).
    if (m_streamPlansEachRun)
        cutStream();
    if (m_lost && m_depth == 0 && !m_inMoment && !m_opening)
        reopen();
}

void Db::reopen()
{
    {
        const std::lock_guard<std::mutex> lock(m_linkMutex);
        if (m_cut)
            throw DbError(QStringLiteral("The connection to %1 on %2 was cut off as the program ends.").arg(m_database, m_server.display()));
    }
    ProgramLog::write(QStringLiteral("The server %1 ended the connection to %2; it is opened again.").arg(m_server.display(), m_database));
    dropKept();
    setLink(false);
    m_db.close();
    {
        const Opening opening(*this);
        if (!m_db.open())
            fail(QStringLiteral("Cannot open %1 on %2 again").arg(m_database, m_server.display()), m_db.lastError());
        setLink(true);
        setUp();
        // Never opened again without them: its holder would go on unlocked.
        holdSessionLocksAgain();
    }
    m_lost = false;
}

} // namespace tarex
