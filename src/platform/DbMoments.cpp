#include "platform/DbInternal.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>
#include <stdexcept>
#include <utility>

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

void Db::beginMoment(const QString& joining, QString* named)
{
    if (named)
        named->clear();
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
    // Taking another read's moment, or naming this one, in the same round trip as the beginning: the
    // statements go as one text through the client library, which answers with the last statement's
    // result; the first that fails stops the rest.
    QString text = begin;
    if (!joining.isEmpty())
        text += QStringLiteral("; SET TRANSACTION SNAPSHOT '%1'").arg(joining);
    else if (named)
        text += QStringLiteral("; SELECT pg_export_snapshot()");
    PGconn* conn = serverLink();
    if (!conn)
        text = begin; // a driver that hands no connection: the read is begun as any statement runs
    cutStream();
    QString id;
    const auto run = [&]() -> QSqlError {
        if (text == begin) {
            QSqlQuery q(m_db);
            return q.exec(text) ? QSqlError() : q.lastError();
        }
        PGresult* r = PQexec(conn, text.toUtf8().constData());
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        QSqlError e;
        if (status == PGRES_TUPLES_OK && PQntuples(r) > 0)
            id = QString::fromUtf8(PQgetvalue(r, 0, 0));
        else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            e = serverError(conn, r, QStringLiteral("Unable to begin a read"));
        PQclear(r);
        return e;
    };
    QSqlError e = run();
    // A connection the server ended before the read began is opened again for it.
    if (e.isValid() && runAgainAfter(e, text, false)) {
        conn = serverLink();
        if (!conn)
            text = begin;
        e = run();
    }
    if (!e.isValid()) {
        m_inMoment = true;
        if (named && momentNamed(id))
            *named = id;
        return;
    }
    const bool lost = connectionLost(e);
    if (lost)
        m_lost = true;
    else
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK")); // what of the text began
    if (lost || text == begin || !joining.isEmpty())
        fail(QStringLiteral("Cannot begin a read"), e, text);
    // A server that names no moment: the read is this connection's alone, and its readers beside read
    // on it.
    QSqlQuery q(m_db);
    if (!q.exec(begin))
        fail(QStringLiteral("Cannot begin a read"), q.lastError(), begin);
    m_inMoment = true;
}

void Db::endMoment() noexcept
{
    if (!m_inMoment)
        return;
    m_inMoment = false;
    if (m_lost)
        return; // the read went with the connection
    // It only read. On a server its end is sent and its answer read before the connection's next
    // statement (settleSent): the server ends it at once, and the report that read it need not wait for
    // the answer. Not while a statement's rows are still coming: those are read or dropped first.
    if (PGconn* conn = serverLink(); conn && !m_streaming && PQtransactionStatus(conn) != PQTRANS_ACTIVE) {
        if (PQsendQuery(conn, "COMMIT")) {
            m_sent = {conn, {}, {}};
            return;
        }
    }
    // Ended by a commit, which a statement still being read on the embedded database does not hold up
    // (a rollback would cut it off), else by a rollback. A connection that cannot end it was lost.
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("COMMIT")) || q.exec(QStringLiteral("ROLLBACK")))
        return;
    if (m_backend == Backend::Postgres && connectionLost(q.lastError()))
        m_lost = true;
}

} // namespace tarex
