#include "platform/DbInternal.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <utility>
#include <libpq-fe.h>
#include <sqlite3.h>
#ifndef Q_OS_WIN
#include <sys/socket.h>
#endif

namespace tarex {

namespace {
QAtomicInt g_connectionsOpened;

// SQLITE_BUSY and its extended forms.
bool sqliteBusy(const QSqlError& err) { return (err.nativeErrorCode().toInt() & 0xff) == 5; }
} // namespace

Db::Db(Backend backend, const QString& connectionName, const ServerSpec& server, const QString& database)
    : m_backend(backend), m_connectionName(connectionName), m_server(server), m_database(database)
{
}

Db::~Db()
{
    dropServerKept(false); // the session's end lets them go
    dropKept();            // and the readers kept beside
    if (m_db.isValid()) {
        if (m_depth > 0 && !m_cut)
            m_db.rollback();
        if (!m_cut)
            endMoment();
        setLink(false);
        m_db.close();
    }
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

namespace {
std::atomic<int> g_serverConnections{0};
} // namespace

// The holds that every commit of this thread asks first (Db::CommitsUnder), innermost first.
thread_local Db::CommitsUnder* g_commitsUnder = nullptr;

int Db::serverConnectionsHeld() { return g_serverConnections.load(); }

pg_conn* Db::serverLink() const
{
    if (m_backend != Backend::Postgres || !m_db.isValid() || !m_db.driver())
        return nullptr;
    // The driver hands its PGconn as the struct the library's header names it by.
    const QVariant handle = m_db.driver()->handle();
    if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
        return *static_cast<PGconn* const*>(handle.constData());
    return nullptr;
}

void Db::setLink(bool open)
{
    if (m_backend != Backend::Postgres)
        return;
    void* link = open ? serverLink() : nullptr;
    const std::lock_guard<std::mutex> lock(m_linkMutex);
    if (link && !m_link)
        ++g_serverConnections;
    else if (!link && m_link)
        --g_serverConnections;
    m_link = link;
}

void Db::cutOff()
{
    const std::lock_guard<std::mutex> lock(m_linkMutex);
    m_cut = true;
#ifndef Q_OS_WIN
    // The socket is shut, not closed: the client library still owns it, and its waits return.
    if (m_link)
        if (const int socket = PQsocket(static_cast<PGconn*>(m_link)); socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
#endif
}

void Db::open()
{
    if (m_backend == Backend::Sqlite) {
        // SQLite counts every allocation of every connection under one lock unless told not to,
        // before its first connection opens: readers beside each other waited on it in turn.
        static const int uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        Q_UNUSED(uncounted);
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        m_db.setDatabaseName(m_database);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLockWaitMs));
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        m_db.setHostName(m_server.host);
        if (m_server.port)
            m_db.setPort(m_server.port);
        if (!m_server.user.isEmpty())
            m_db.setUserName(m_server.user);
        m_db.setDatabaseName(m_database);
        // Named, so that a message about the sessions on a catalog can say which are this program's.
        // A statement kept prepared is planned once, for any values, at its first run on the
        // session: the server's own rule planned it for the values given at each of its first five
        // runs (the bin card's 14, 10, 4, 4 and 3 ms before the plan for any values, 0.5 ms), so a
        // report paid its planning at its first Shows on every connection. A statement that runs
        // long is planned for its values at each run all the same (startRows). Given as the
        // session's start value, so that a statement's own settings, reset after it, come back to it.
        m_db.setConnectOptions(
            QStringLiteral("connect_timeout=10;application_name=TarexERP;options='-c %1=%2'").arg(kPlanModeSetting, kPlanOnce));
    }
    if (!m_db.isValid())
        throw DbError(QStringLiteral("The database driver for %1 is not installed.")
                          .arg(m_backend == Backend::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL")));
    if (m_backend == Backend::Postgres) {
        const Opening opening(*this);
        if (!m_db.open())
            fail(QStringLiteral("Cannot open %1 on %2").arg(m_database, m_server.display()), m_db.lastError());
        setLink(true);
        setUp();
        return;
    }
    try {
        if (!m_db.open())
            fail(QStringLiteral("Cannot open %1").arg(m_database), m_db.lastError());
        setUp();
    } catch (const DbError& e) {
        if (fullDisk(e.nativeCode(), m_database))
            throw DbError(QStringLiteral("The disk holding %1 is full; free some space on it and try again.\n(%2)")
                              .arg(QDir::toNativeSeparators(m_database), e.message()),
                          e.nativeCode());
        throw;
    }
}

void Db::setUp()
{
    g_connectionsOpened.fetchAndAddRelaxed(1); // every opening of a connection sets it up
    if (m_backend == Backend::Postgres) {
        exec(QStringLiteral("SET client_min_messages = warning"));
        // A save waits a bounded time for rows or a lock that another workstation holds, then says so
        // (fail, 55P03) with nothing saved; never without limit under a busy cursor.
        exec(QStringLiteral("SET lock_timeout = %1").arg(kLockWaitMs));
        // The stock reports' wide unions took longer to compile to machine code than to run.
        exec(QStringLiteral("SET jit = off"));
        // Parallel workers only for large scans: starting them cost more than one material's movements.
        exec(QStringLiteral("SET parallel_setup_cost = 10000"));
        // Room to sum the stock of every lot of a division in memory (the default 4 MB spills to disk).
        exec(QStringLiteral("SET work_mem = '32MB'"));
        // A catalog's pages are read from memory, not fetched from a spinning disk (the default cost of
        // 4 for a page read at random): a material's few hundred batch record lines then look up their
        // headers by key in every plan, where the plans made for each value of a new statement hashed
        // every header of the period first (a ledger took twice its time until the server kept one
        // plan for all values).
        exec(QStringLiteral("SET random_page_cost = 1.1"));
        return;
    }
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // 16 MB of pages (the default is 2 MB): the lots' keys, rates and receipts a stock report reads
    // stay. The movements of a division are read beside this connection, each page once.
    exec(QStringLiteral("PRAGMA cache_size = -16384"));
}
int Db::connectionsOpened() { return g_connectionsOpened.loadRelaxed(); }

QSqlQuery Db::exec(const QString& sql, const QVariantList& params)
{
    reopenIfLost();
    for (bool first = true;; first = false) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        bool prepared = true, ran = false;
        if (params.isEmpty()) {
            ran = q.exec(sql);
        } else if ((prepared = q.prepare(sql))) {
            for (int i = 0; i < params.size(); ++i)
                q.bindValue(i, params.at(i));
            ran = q.exec();
        }
        if (ran)
            return q;
        const QSqlError e = q.lastError();
        if (!(first && runAgainAfter(e, sql, prepared)))
            fail(prepared ? QStringLiteral("Statement failed") : QStringLiteral("Statement cannot be prepared"), e, sql);
    }
}

int Db::execCount(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty())
        return exec(sql).numRowsAffected();
    QSqlQuery& q = runKept(sql, params);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
}

QVariant Db::scalar(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty()) {
        QSqlQuery q = exec(sql);
        return q.next() ? q.value(0) : QVariant();
    }
    QSqlQuery& q = runKept(sql, params);
    const QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    return v;
}

static QList<QVariantMap> readAll(QSqlQuery& q)
{
    // The column names once (a record per row would copy them for every row), in the map's own order
    // so that each row's map is built by appending (a name that comes twice keeps its last column);
    // the values by position.
    QList<QVariantMap> out;
    QList<std::pair<QString, int>> columns;
    while (q.next()) {
        if (columns.isEmpty()) {
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                columns.append({r.fieldName(i).toLower(), i});
            std::stable_sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (qsizetype i = columns.size() - 1; i > 0; --i)
                if (columns.at(i - 1).first == columns.at(i).first)
                    columns.removeAt(i - 1);
        }
        QVariantMap m;
        for (const auto& [name, i] : std::as_const(columns))
            m.insert(m.cend(), name, q.value(i));
        out.append(std::move(m));
    }
    return out;
}

QList<QVariantMap> Db::rows(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty()) {
        QSqlQuery q = exec(sql);
        return readAll(q);
    }
    QSqlQuery& q = runKept(sql, params);
    QList<QVariantMap> out = readAll(q);
    q.finish();
    return out;
}

QVariantMap Db::row(const QString& sql, const QVariantList& params)
{
    const auto all = rows(sql, params);
    return all.isEmpty() ? QVariantMap() : all.first();
}

QDateTime Db::serverNow()
{
    if (m_backend == Backend::Sqlite) {
        QDateTime now = QDateTime::currentDateTime();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        return now;
    }
    // The instant and the server's offset from UTC at it, read as numbers: the server's local time as
    // text would be taken for the workstation's own local time (wrong by the zones' difference, and
    // shifted where the workstation's clock skips an hour).
    const QVariantMap r = row(QStringLiteral("SELECT CAST(FLOOR(EXTRACT(EPOCH FROM CURRENT_TIMESTAMP)) AS BIGINT) AS secs, "
                                             "CAST(EXTRACT(TIMEZONE FROM CURRENT_TIMESTAMP) AS INTEGER) AS utcoffset"));
    bool secsOk = false, offsetOk = false;
    const qint64 secs = r.value(QStringLiteral("secs")).toLongLong(&secsOk);
    const int offset = r.value(QStringLiteral("utcoffset")).toInt(&offsetOk);
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secs, Qt::OffsetFromUTC, offset);
    if (!secsOk || !offsetOk || !t.isValid())
        throw DbError(QStringLiteral("The server clock cannot be read."));
    return t;
}

QDateTime Db::serverNowUtc() { return serverNow().toUTC(); }

void Db::beginWriting()
{
    // The waiting is done here, trying again about every millisecond, rather than in SQLite's busy
    // handler: its pauses grow to 100 ms, long enough for a workstation saving back to back to take the
    // lock again each time before a waiting one wakes.
    exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            break;
        const QSqlError err = q.lastError();
        // A file this workstation may only read: nothing can be written, so there is no lock to wait
        // for; its readings run in a plain transaction, and a write fails as it would have.
        if ((err.nativeErrorCode().toInt() & 0xff) == 8 && q.exec(QStringLiteral("BEGIN"))) // SQLITE_READONLY
            break;
        if (!sqliteBusy(err) || waited.elapsed() >= kLockWaitMs) {
            exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kLockWaitMs));
            if (sqliteBusy(err))
                throw busyError(m_backend, m_database);
            fail(QStringLiteral("Cannot start a transaction"), err);
        }
        QThread::usleep(300 + QRandomGenerator::global()->bounded(900));
    }
    exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kLockWaitMs));
}

void Db::begin()
{
    if (m_inMoment)
        throw std::logic_error("a transaction begun inside a read of one moment");
    if (m_depth == 0) {
        if (m_backend == Backend::Sqlite) {
            beginWriting();
        } else {
            reopenIfLost();
            // A connection the server ended before the transaction began is opened again for it.
            if (!m_db.transaction()) {
                const QSqlError e = m_db.lastError();
                if (!runAgainAfter(e, QString(), false))
                    fail(QStringLiteral("Cannot start a transaction"), e);
                if (!m_db.transaction())
                    fail(QStringLiteral("Cannot start a transaction"), m_db.lastError());
            }
        }
    } else {
        exec(QStringLiteral("SAVEPOINT tarex_sp%1").arg(m_depth));
    }
    ++m_depth;
}

void Db::commit()
{
    if (m_depth <= 0)
        throw DbError(QStringLiteral("Commit without a transaction."));
    --m_depth;
    if (m_depth == 0) {
        // Under a lock that is no longer this one's nothing is committed.
        try {
            for (Hold* hold : QList<Hold*>(m_holds))
                hold->keep();
            for (CommitsUnder* under = g_commitsUnder; under; under = under->m_outer)
                if (!m_holds.contains(under->m_hold))
                    under->m_hold->keep();
        } catch (const DbError&) {
            if (!m_lost)
                m_db.rollback();
            throw;
        }
        if (!m_db.commit()) {
            const QSqlError e = m_db.lastError();
            if (connectionLost(e)) {
                m_lost = true;
                // The server ended the session before it took the commit (a restart's or an
                // administrator's end is sent before anything sent after it is read), or the commit was
                // never sent: the transaction went with the session. Only a connection that broke
                // once the commit was sent leaves it unknown.
                const QString code = e.nativeErrorCode().trimmed(), said = errorText(e);
                const bool notSent = code == QStringLiteral("57P01") || code == QStringLiteral("57P02") || code == QStringLiteral("57P03")
                                     || said.contains(QStringLiteral("terminating connection"), Qt::CaseInsensitive)
                                     || said.contains(QStringLiteral("no connection to the server"), Qt::CaseInsensitive);
                m_loss = notSent ? Loss::InTransaction : Loss::AtCommit;
            } else {
                m_db.rollback();
            }
            fail(QStringLiteral("Cannot commit"), e);
        }
        if (m_commitWatch) {
            const std::function<void()> watch = m_commitWatch; // it may set another
            watch();
        }
    } else {
        exec(QStringLiteral("RELEASE SAVEPOINT tarex_sp%1").arg(m_depth));
    }
}

void Db::rollback()
{
    if (m_depth <= 0)
        return;
    --m_depth;
    if (m_lost)
        return; // the transaction went with the connection
    if (m_depth == 0) {
        if (!m_db.rollback())
            fail(QStringLiteral("Cannot roll back"), m_db.lastError());
    } else {
        exec(QStringLiteral("ROLLBACK TO SAVEPOINT tarex_sp%1").arg(m_depth));
        exec(QStringLiteral("RELEASE SAVEPOINT tarex_sp%1").arg(m_depth));
    }
}

} // namespace tarex
