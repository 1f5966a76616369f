#include "platform/DbInternal.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>
#include <libpq-fe.h>

namespace tarex {

namespace {

// The statements that plan this session's statements for their values at each run, and that set
// the session back to planning them once.
const QByteArray& planEachRunSql()
{
    static const QByteArray sql = QStringLiteral("SET %1 = %2").arg(Db::kPlanModeSetting, Db::kPlanEachRun).toLatin1();
    return sql;
}
const QByteArray& planOnceAgainSql()
{
    static const QByteArray sql = QStringLiteral("RESET %1").arg(Db::kPlanModeSetting).toLatin1();
    return sql;
}

// A statement's "?" places as the server numbers them ($1, $2, ...), those inside quotes left; and
// how many there are.
QByteArray numberedPlaces(const QString& sql, int* places)
{
    QString out;
    out.reserve(sql.size() + 16);
    QChar quote;
    int n = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    *places = n;
    return out.toUtf8();
}

// A value as the server reads a parameter's text: as the driver writes it into a statement.
QByteArray paramText(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return v.toString().toLatin1();
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toLatin1();
    default: return v.toString().toUtf8();
    }
}

bool nullValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QDate: return static_cast<const QDate*>(v.constData())->isNull();
    default: return false;
    }
}

// Reads and drops what is still to come on the connection: the rest of a statement of the driver's
// that was read in part (the driver drops it so before it sends a statement of its own), or answers
// not waited for.
void dropUnread(PGconn* conn)
{
    while (PGresult* unread = PQgetResult(conn))
        PQclear(unread);
}

// A statement's values as the client library takes them: each one's text, null for NULL.
struct ServerValues {
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
    explicit ServerValues(const QVariantList& params) : texts(size_t(params.size())), pointers(size_t(params.size()), nullptr)
    {
        for (qsizetype i = 0; i < params.size(); ++i)
            if (!nullValue(params.at(i))) {
                texts[size_t(i)] = paramText(params.at(i));
                pointers[size_t(i)] = texts[size_t(i)].constData();
            }
    }
    int count() const { return int(pointers.size()); }
};

} // namespace

bool Db::streams(const QVariantList& params)
{
    return std::all_of(params.begin(), params.end(), [](const QVariant& v) {
        if (nullValue(v))
            return true;
        switch (v.metaType().id()) {
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QDate: return true;
        default: return false;
        }
    });
}

pg_result* Db::startRows(const QString& sql, const QVariantList& params, quint64* stream)
{
    if (m_backend != Backend::Postgres)
        throw std::logic_error("rows through the server's client library on the embedded database");
    int places = 0;
    const QByteArray text = numberedPlaces(sql, &places);
    if (places != params.size())
        throw DbError(QStringLiteral("Statement failed: parameter count mismatch\n[%1]").arg(sql.simplified().left(300)));
    const ServerValues values(params);
    cutStream();
    reopenIfLost();
    for (bool first = true;; first = false) {
        PGconn* conn = serverLink();
        if (!conn)
            throw DbError(QStringLiteral("Statement failed: the PostgreSQL driver gave no connection (%1)\n[%2]")
                              .arg(QString::fromLatin1(m_db.driver()->handle().typeName()), sql.simplified().left(300)));
        dropUnread(conn); // what a statement of the driver's left unread
        // A statement that runs long is planned for its values at each run (an unnamed one, under
        // the setting that plans so, set back as its rows end): its planning is little beside its
        // run, and the server's plan for any values ran the stock statement's sums a tenth to a
        // fifth slower than the plan for the values given.
        const bool eachRun = m_plannedEachRun.contains(sql);
        QByteArray name;
        if (eachRun && !m_streamPlansEachRun && m_plannedForValues == 0) {
            PGresult* set = PQexec(conn, planEachRunSql().constData());
            const bool taken = set && PQresultStatus(set) == PGRES_COMMAND_OK;
            const QSqlError refused = taken ? QSqlError() : serverError(conn, set, QStringLiteral("Unable to plan the statement"));
            PQclear(set);
            if (!taken) {
                if (!(first && runAgainAfter(refused, sql, false)))
                    fail(QStringLiteral("Statement failed"), refused, sql);
                continue;
            }
            m_streamPlansEachRun = true;
        }
        if (!eachRun) {
            QSqlError refused;
            name = serverKept(conn, sql, text, &refused);
            if (name.isEmpty()) {
                if (!(first && runAgainAfter(refused, sql, false)))
                    fail(QStringLiteral("Statement cannot be prepared"), refused, sql);
                continue;
            }
        }
        QElapsedTimer sent;
        sent.start();
        PGresult* result = nullptr;
        if (eachRun ? PQsendQueryParams(conn, text.constData(), values.count(), nullptr, values.pointers.data(), nullptr, nullptr, 0)
                    : PQsendQueryPrepared(conn, name.constData(), values.count(), values.pointers.data(), nullptr, nullptr, 0)) {
            m_streaming = *stream = ++m_streams;
            m_streamSql = sql;
            PQsetSingleRowMode(conn);
            result = PQgetResult(conn);
            const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                if (status == PGRES_TUPLES_OK)
                    dropStream(); // no row: the statement is done
                const double ms = double(sent.nsecsElapsed()) / 1e6;
                if (!eachRun && ms >= kPlannedEachRunMs)
                    m_plannedEachRun.insert(sql); // its kept statement is let go with the others
                if (const auto watch = statementWatch())
                    watch(sql, params, ms);
                return result;
            }
        }
        const QSqlError e = serverError(conn, result, QStringLiteral("Unable to read the rows"));
        PQclear(result);
        dropStream();
        // A kept statement the server no longer has, or whose rows a change of its tables reshaped
        // since it was planned ("cached plan must not change result type"): prepared afresh, once.
        const QString code = e.nativeErrorCode().trimmed();
        if (first && (code == QStringLiteral("26000") || code == QStringLiteral("0A000")) && m_depth == 0 && !m_inMoment) {
            m_serverKept.remove(sql);
            continue;
        }
        if (!(first && runAgainAfter(e, sql)))
            fail(QStringLiteral("Statement failed"), e, sql);
    }
}

Db::PlannedForValues::PlannedForValues(Db& db) : m_db(db)
{
    if (m_db.m_backend != Backend::Postgres || m_db.m_plannedForValues++ > 0)
        return;
    try {
        m_db.exec(QString::fromLatin1(planEachRunSql()));
    } catch (...) {
        --m_db.m_plannedForValues;
        throw;
    }
}

Db::PlannedForValues::~PlannedForValues()
{
    if (m_db.m_backend != Backend::Postgres || --m_db.m_plannedForValues > 0)
        return;
    // Set back however the scope ends; a connection that failed has lost the change with its session.
    try {
        m_db.exec(QString::fromLatin1(planOnceAgainSql()));
    } catch (...) {
    }
}

void Db::planAhead(const QString& sql, const QVariantList& params)
{
    if (m_backend != Backend::Postgres || m_depth > 0 || m_inMoment || m_streaming || m_lost || m_cut || !streams(params)
        || m_serverKept.contains(sql) || m_plannedEachRun.contains(sql))
        return;
    settleSent(); // a read's end sent before: its answer first
    PGconn* conn = m_lost ? nullptr : serverLink();
    if (!conn)
        return;
    dropUnread(conn); // what a statement of the driver's left unread, as before any statement
    if (PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE)
        return;
    int places = 0;
    const QByteArray text = numberedPlaces(sql, &places);
    if (places != params.size())
        return;
    const ServerValues values(params);
    // The prepare and the run go in one pipeline, closed by a sync: the server answers them in
    // turn, and nothing here waits for it.
    if (!PQenterPipelineMode(conn))
        return;
    const QByteArray name = "tarex_kept" + QByteArray::number(++m_serverKeptNames);
    m_sent = {conn, sql, name};
    if (!PQsendPrepare(conn, name.constData(), text.constData(), 0, nullptr)
        || !PQsendQueryPrepared(conn, name.constData(), values.count(), values.pointers.data(), nullptr, nullptr, 0))
        m_sent.keptName.clear(); // what went is read and dropped all the same
    if (!PQpipelineSync(conn))
        m_sent.keptName.clear(); // a connection that fails on the way: found lost as it is settled
}

void Db::settleSent()
{
    if (!m_sent.on)
        return;
    const Sent sent = std::exchange(m_sent, Sent{});
    PGconn* conn = sent.on;
    if (conn != serverLink())
        return; // the connection it was sent on was closed since
    bool kept = !sent.keptName.isEmpty();
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF) {
        // The answers up to the sync that closes them, each statement's ended by a null: the prepare's
        // first (unless a statement of the driver's, ended since, read and dropped it; its failure
        // then shows as the run's being aborted). Two nulls in a row: nothing more is coming.
        bool first = true, ended = false;
        for (;;) {
            PGresult* answer = PQgetResult(conn);
            if (!answer) {
                if (ended || PQstatus(conn) != CONNECTION_OK)
                    break;
                ended = true;
                continue;
            }
            ended = false;
            const ExecStatusType status = PQresultStatus(answer);
            PQclear(answer);
            if (status == PGRES_PIPELINE_SYNC)
                break;
            if (status == PGRES_PIPELINE_ABORTED || (first && status == PGRES_FATAL_ERROR))
                kept = false;
            first = false;
        }
        PQexitPipelineMode(conn);
    } else {
        dropUnread(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK || PQpipelineStatus(conn) != PQ_PIPELINE_OFF) {
        m_lost = true; // opened again by the caller, as a connection found lost
        return;
    }
    // What was sent did not leave a transaction open (never seen: a commit of a read cannot fail, a
    // statement run alone commits); ended here all the same, so that the next statement does not
    // run inside it.
    if (PQtransactionStatus(conn) != PQTRANS_IDLE)
        PQclear(PQexec(conn, "ROLLBACK"));
    if (kept)
        m_serverKept.insert(sent.keptSql, sent.keptName);
}

QByteArray Db::serverKept(pg_conn* conn, const QString& sql, const QByteArray& text, QSqlError* failed)
{
    if (const auto it = m_serverKept.constFind(sql); it != m_serverKept.constEnd())
        return *it;
    // Texts built for a varying number of values differ: past this many the kept ones go, and are
    // prepared afresh as they come.
    constexpr int kServerKeptLimit = 256;
    if (m_serverKept.size() >= kServerKeptLimit)
        dropServerKept(true);
    const QByteArray name = "tarex_kept" + QByteArray::number(++m_serverKeptNames);
    // The parameters' types are the server's to infer from the statement, as for an unnamed one.
    PGresult* result = PQprepare(conn, name.constData(), text.constData(), 0, nullptr);
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) {
        *failed = serverError(conn, result, QStringLiteral("Unable to prepare the statement"));
        PQclear(result);
        return {};
    }
    PQclear(result);
    m_serverKept.insert(sql, name);
    return name;
}

void Db::dropServerKept(bool release)
{
    m_plannedEachRun.clear();
    // A statement planned ahead is settled first on a connection that stays (it is then let go with
    // the others); on one that goes, or was lost, it goes with it.
    if (!m_sent.keptSql.isEmpty()) {
        if (release && !m_lost && !m_cut)
            settleSent();
        else
            m_sent = {};
    }
    if (!release)
        m_sent = {}; // the connection closes: nothing sent on it is read
    if (m_serverKept.isEmpty())
        return;
    if (PGconn* conn = release && !m_lost && !m_cut && !m_streaming && !m_sent.on ? serverLink() : nullptr) {
        dropUnread(conn); // what a statement of the driver's left unread, as before any statement
        if (PQtransactionStatus(conn) == PQTRANS_IDLE || PQtransactionStatus(conn) == PQTRANS_INTRANS) {
            QByteArray names;
            for (const QByteArray& name : std::as_const(m_serverKept))
                names += "DEALLOCATE " + name + ";";
            PQclear(PQexec(conn, names.constData())); // a failure leaves them on the session, unused: harmless
        }
    }
    m_serverKept.clear();
}

namespace {
std::mutex g_watchMutex;
Db::StatementWatch g_watch;
} // namespace

void Db::setStatementWatch(StatementWatch watch)
{
    const std::lock_guard<std::mutex> lock(g_watchMutex);
    g_watch = std::move(watch);
}

Db::StatementWatch Db::statementWatch()
{
    const std::lock_guard<std::mutex> lock(g_watchMutex);
    return g_watch;
}

pg_result* Db::nextRow(quint64 stream)
{
    if (stream != m_streaming) {
        if (stream == m_streamCut)
            throw DbError(QStringLiteral("Statement failed: another statement ran on the connection before all its rows were read"),
                          QString(), m_streamSql.simplified().left(300));
        return nullptr; // its rows all read
    }
    PGconn* conn = serverLink();
    PGresult* result = PQgetResult(conn);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE)
        return result;
    if (status == PGRES_TUPLES_OK) { // after the last row
        PQclear(result);
        dropStream();
        return nullptr;
    }
    // A failure on the way (or the rows ended without the server saying the statement was done: a
    // statement of the driver's dropped them): what was read cannot be read again, so it is
    // reported; a lost connection is opened at the next use.
    const QSqlError e = serverError(conn, result, QStringLiteral("Unable to read the rows"));
    PQclear(result);
    dropStream();
    if (connectionLost(e))
        m_lost = true;
    fail(QStringLiteral("Statement failed"), e, m_streamSql);
}

void Db::endRows(quint64 stream)
{
    if (stream == m_streaming)
        dropStream();
}

bool Db::dropStream()
{
    bool rows = false;
    PGconn* conn = serverLink();
    if (m_streaming) {
        m_streaming = 0;
        while (PGresult* rest = PQgetResult(conn)) {
            rows = rows || PQresultStatus(rest) == PGRES_SINGLE_TUPLE;
            PQclear(rest);
        }
    }
    // The session plans its kept statements once again. A refusal (a transaction the statement's
    // failure aborted) is set right by that transaction's end, which undoes the change with it; a
    // session that ended took the change with it.
    if (std::exchange(m_streamPlansEachRun, false) && conn && !m_cut && PQstatus(conn) == CONNECTION_OK)
        PQclear(PQexec(conn, planOnceAgainSql().constData()));
    return rows;
}

void Db::cutStream()
{
    const quint64 before = m_streaming;
    if (dropStream() && before)
        m_streamCut = before;
}

} // namespace tarex
