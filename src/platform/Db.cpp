#include "platform/Db.h"
#include "platform/DataFolder.h"
#include "platform/ReadAside.h"
#include "platform/UnfinishedCatalog.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarex {

namespace {
QAtomicInt g_connectionSeq;

QString nextConnectionName()
{
    return QStringLiteral("tarex-%1").arg(g_connectionSeq.fetchAndAddRelaxed(1));
}

QString errorText(const QSqlError& err)
{
    QString t = err.databaseText().trimmed();
    const QString d = err.driverText().trimmed();
    if (t.isEmpty())
        t = d;
    else if (!d.isEmpty() && !t.contains(d))
        t = d + QStringLiteral(": ") + t;
    return t.isEmpty() ? QStringLiteral("unknown database error") : t;
}

// A save that waited kLockWaitMs for other workstations.
DbError busyError()
{
    return DbError(QStringLiteral("Other workstations kept the catalog busy with their saves for more than %1 seconds; "
                                  "nothing was saved. Please save again.")
                       .arg(Db::kLockWaitMs / 1000));
}

// SQLITE_BUSY and its extended forms.
bool sqliteBusy(const QSqlError& err) { return (err.nativeErrorCode().toInt() & 0xff) == 5; }

// True when an SQLite failure comes of a full disk: SQLite says so (SQLITE_FULL), or it reports an I/O
// error (as it does when it cannot extend its shared-memory file) while the disk holding `file` has
// next to no room left.
bool fullDisk(const QString& nativeCode, const QString& file)
{
    bool numeric = false;
    const int primary = nativeCode.toInt(&numeric) & 0xff;
    if (!numeric)
        return false;
    if (primary == 13) // SQLITE_FULL
        return true;
    if (primary != 10) // SQLITE_IOERR
        return false;
    const QStorageInfo disk(QFileInfo(file).absolutePath());
    constexpr qint64 kNextToNothing = 1024 * 1024;
    return disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < kNextToNothing;
}
} // namespace

ServerSpec ServerSpec::parse(const QString& svr)
{
    ServerSpec s;
    QString t = svr.trimmed();
    const int colon = t.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int port = t.mid(colon + 1).toInt(&ok);
        if (ok) {
            s.port = port;
            t = t.left(colon);
        }
    }
    s.host = t;
    return s;
}

QString ServerSpec::display() const
{
    if (embedded())
        return QStringLiteral("this workstation");
    return port ? QStringLiteral("%1:%2").arg(host).arg(port) : host;
}

Db::Db(Backend backend, const QString& connectionName, const ServerSpec& server, const QString& database)
    : m_backend(backend), m_connectionName(connectionName), m_server(server), m_database(database)
{
}

Db::~Db()
{
    dropKept(); // and the readers kept beside
    if (m_db.isValid()) {
        if (m_depth > 0)
            m_db.rollback();
        m_db.close();
    }
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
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
        m_db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=TarexERP"));
    }
    if (!m_db.isValid())
        throw DbError(QStringLiteral("The database driver for %1 is not installed.")
                          .arg(m_backend == Backend::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL")));
    if (m_backend == Backend::Postgres) {
        if (!m_db.open())
            fail(QStringLiteral("Cannot open %1 on %2").arg(m_database, m_server.display()), m_db.lastError());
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
    if (m_backend == Backend::Postgres) {
        exec(QStringLiteral("SET client_min_messages = warning"));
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

std::unique_ptr<Db> Db::openSqliteFile(const QString& path)
{
    std::unique_ptr<Db> db(new Db(Backend::Sqlite, nextConnectionName(), ServerSpec{}, path));
    db->open();
    return db;
}

std::unique_ptr<Db> Db::openPostgres(const ServerSpec& server, const QString& database)
{
    std::unique_ptr<Db> db(new Db(Backend::Postgres, nextConnectionName(), server, database));
    db->open();
    return db;
}

std::unique_ptr<Db> Db::openAlike() const
{
    return m_backend == Backend::Sqlite ? openSqliteFile(m_database) : openPostgres(m_server, m_database);
}

std::shared_ptr<AsideReader> Db::takeKeptReader()
{
    if (m_backend == Backend::Sqlite)
        return nullptr;
    for (const std::shared_ptr<AsideReader>& reader : m_keptReaders)
        if (reader->take())
            return reader;
    if (m_keptReaders.size() >= size_t(kKeptReaders))
        return nullptr;
    // A reader lives no longer than this connection (dropKept here; a ReadAside holding one reads
    // beside this connection), so it opens its own through it.
    auto reader = std::make_shared<AsideReader>([this] { return openAlike(); });
    reader->take();
    m_keptReaders.push_back(reader);
    return reader;
}

bool Db::validCatalogName(const QString& catalog)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,62}$"));
    return re.match(catalog).hasMatch();
}

static void requireValidName(const QString& catalog)
{
    if (!Db::validCatalogName(catalog))
        throw DbError(QStringLiteral("\"%1\" is not a valid catalog name.").arg(catalog));
}

static QString pgName(const QString& catalog) { return catalog.toLower(); }

std::unique_ptr<Db> Db::openCatalog(const ServerSpec& server, const QString& catalog)
{
    requireValidName(catalog);
    if (server.embedded()) {
        const QString file = DataFolder::catalogFile(catalog);
        if (!QFileInfo::exists(file))
            throw DbError(QStringLiteral("The catalog %1 does not exist on this workstation (%2).").arg(catalog, file));
        auto db = openSqliteFile(file);
        db->m_database = file;
        return db;
    }
    return openPostgres(server, pgName(catalog));
}

std::unique_ptr<Db> Db::openServer(const ServerSpec& server)
{
    if (server.embedded())
        return nullptr;
    return openPostgres(server, QStringLiteral("postgres"));
}

bool Db::catalogExists(const ServerSpec& server, const QString& catalog)
{
    requireValidName(catalog);
    if (server.embedded())
        return QFileInfo::exists(DataFolder::catalogFile(catalog));
    auto admin = openServer(server);
    return admin->scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {pgName(catalog)}).isValid();
}

void Db::createCatalog(const ServerSpec& server, const QString& catalog)
{
    requireValidName(catalog);
    if (catalogExists(server, catalog))
        throw DbError(QStringLiteral("The catalog %1 already exists.").arg(catalog));
    if (server.embedded()) {
        // The file is made only where none is, so two programs making the same catalog never both
        // take it for theirs; SQLite takes an empty file for an empty database.
        const QString file = DataFolder::catalogFile(catalog);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile made(file);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw DbError(QStringLiteral("The catalog %1 already exists.").arg(catalog));
        made.close();
        auto db = openSqliteFile(file);
        db->exec(QStringLiteral("PRAGMA user_version = 0"));
        return;
    }
    auto admin = openServer(server);
    // A database name cannot be a bound parameter; it was checked against a strict pattern above.
    admin->exec(QStringLiteral("CREATE DATABASE %1").arg(pgName(catalog)));
}

void Db::dropCatalog(const ServerSpec& server, const QString& catalog)
{
    requireValidName(catalog);
    if (server.embedded()) {
        const QString file = DataFolder::catalogFile(catalog);
        for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
            if (QFile::exists(f) && !QFile::remove(f))
                throw DbError(QStringLiteral("The catalog file %1 cannot be removed.").arg(f));
        return;
    }
    auto admin = openServer(server);
    admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(pgName(catalog)));
}

// The copy a restore builds before it puts it in the catalog's place.
static QString restoreStaging(const QString& database) { return database + QStringLiteral("_restore"); }
static QString restoreCopyFile(const QString& file) { return file + QStringLiteral(".restore"); }

// Gives a file a new name only where nothing has that name (a link to nothing counts): the system's
// rename that never replaces, or, on a file system without one, a second link under the new name
// (which the system refuses where the name exists) and the old name removed. Never a copy. Empty
// when renamed; otherwise the system's reason, "exists" when the name is taken.
static QString renameWithoutReplacing(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that exists.
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()), MOVEFILE_WRITE_THROUGH))
        return {};
    return GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS ? QStringLiteral("exists")
                                                                                          : QStringLiteral("system error %1").arg(GetLastError());
#else
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    const auto reason = [](int error) { return error == EEXIST ? QStringLiteral("exists") : QString::fromLocal8Bit(std::strerror(error)); };
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return reason(errno);
#endif
    if (::link(source.constData(), target.constData()) != 0)
        return reason(errno);
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData()); // the link just made: the file keeps its old name alone
        return reason(error);
    }
    return {};
#endif
}

void Db::renameCatalog(const ServerSpec& server, const QString& from, const QString& to)
{
    requireValidName(from);
    requireValidName(to);
    if (server.embedded()) {
        const QString source = DataFolder::catalogFile(from), target = DataFolder::catalogFile(to);
        // The closed catalog's log was written into its file when its last connection closed; what
        // is left beside it holds nothing.
        for (const QString& f : {source + QStringLiteral("-wal"), source + QStringLiteral("-shm")})
            if (QFileInfo(f).size() > 0)
                throw DbError(QStringLiteral("The catalog %1 cannot be renamed: it is still open (%2).").arg(from, f));
        // Refused by the system where the name is taken, whoever took it and whenever.
        if (const QString why = renameWithoutReplacing(source, target); !why.isEmpty())
            throw DbError(QStringLiteral("The catalog %1 cannot be renamed to %2: %3.")
                              .arg(from, to, why == QStringLiteral("exists") ? QStringLiteral("a catalog of that name exists") : why));
        for (const QString& f : {source + QStringLiteral("-wal"), source + QStringLiteral("-shm")})
            QFile::remove(f);
        return;
    }
    auto admin = openServer(server);
    // Database names cannot be bound parameters; both were checked against a strict pattern above.
    admin->exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(pgName(from), pgName(to)));
}

namespace {
const QString kWorkingMark = QStringLiteral("_mk");
const QString kMadeByComment = QStringLiteral("tarex-made-by:");
// The one-row table that holds what a whole, unregistered catalog was made from.
const QString kMadeFromTable = QStringLiteral("tarex_made_from");
} // namespace

quint32 newMakingAttempt()
{
    quint32 n = 0;
    while (n == 0)
        n = QRandomGenerator::system()->generate() & 0x7fffffffu; // an SQLite application id is signed
    return n;
}

QString workingCatalogName(const QString& catalog, quint32 attempt)
{
    return catalog + kWorkingMark + QStringLiteral("%1").arg(attempt, 8, 16, QLatin1Char('0'));
}

quint32 attemptOfWorkingName(const QString& catalog, const QString& working)
{
    const QString prefix = catalog + kWorkingMark;
    if (!working.startsWith(prefix, Qt::CaseInsensitive) || working.size() != prefix.size() + 8)
        return 0;
    bool ok = false;
    const quint32 n = working.mid(prefix.size()).toUInt(&ok, 16);
    return ok ? n : 0;
}

void markMadeByAttempt(const ServerSpec& server, const QString& catalog, quint32 attempt, const QByteArray& madeFrom)
{
    requireValidName(catalog);
    {
        // What the catalog was made from goes in first: a catalog that carries an attempt's number
        // always carries it too.
        auto db = Db::openCatalog(server, catalog);
        Transaction t(*db);
        db->exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kMadeFromTable));
        if (attempt != 0 && !madeFrom.isEmpty()) {
            db->exec(QStringLiteral("CREATE TABLE %1 (Mark VARCHAR(128))").arg(kMadeFromTable));
            db->exec(QStringLiteral("INSERT INTO %1 (Mark) VALUES (?)").arg(kMadeFromTable), {QString::fromLatin1(madeFrom)});
        }
        t.commit();
        if (server.embedded()) {
            // A pragma takes no bound parameter; the number is written by this program.
            db->exec(QStringLiteral("PRAGMA application_id = %1").arg(qint32(attempt)));
            return;
        }
    }
    auto admin = Db::openServer(server);
    admin->exec(attempt == 0 ? QStringLiteral("COMMENT ON DATABASE %1 IS NULL").arg(pgName(catalog))
                             : QStringLiteral("COMMENT ON DATABASE %1 IS '%2%3'").arg(pgName(catalog), kMadeByComment).arg(attempt));
}

QByteArray madeFromMark(const ServerSpec& server, const QString& catalog)
{
    requireValidName(catalog);
    auto db = Db::openCatalog(server, catalog);
    return db->hasTable(kMadeFromTable) ? db->scalar(QStringLiteral("SELECT Mark FROM %1").arg(kMadeFromTable)).toString().toLatin1()
                                        : QByteArray();
}

QByteArray contentMark(Db& db)
{
    static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_.]*$"));
    QStringList tables = db.tables();
    tables.removeAll(kMadeFromTable);
    tables.sort();
    QCryptographicHash mark(QCryptographicHash::Sha256);
    // One snapshot: the rows are read in one transaction (on a server in one statement too).
    Transaction snapshot(db);
    mark.addData(QByteArray::number(db.scalar(db.backend() == Backend::Sqlite ? QStringLiteral("PRAGMA user_version")
                                                                               : QStringLiteral("SELECT 0")).toLongLong()));
    for (const QString& line : db.describeSchema())
        mark.addData(line.toUtf8().append('\n'));
    for (const QString& t : std::as_const(tables))
        if (!plainName.match(t).hasMatch())
            throw DbError(QStringLiteral("The table \"%1\" cannot be read for the catalog's mark.").arg(t));
    if (db.backend() == Backend::Postgres) {
        // Each row's text hashed on the server and the hashes summed: the same rows in any order give
        // the same sum, and a row changed, added or gone changes it. Table names come from the catalog
        // and were checked against a strict pattern above.
        QStringList parts;
        for (const QString& t : std::as_const(tables))
            parts << QStringLiteral("SELECT '%1' AS t, COUNT(*)::text AS n, COALESCE(SUM(('x' || SUBSTR(MD5(r::text), 1, 15))::bit(60)::bigint::numeric), 0)::text "
                                    "AS h FROM %1 r")
                         .arg(t);
        if (!parts.isEmpty())
            for (const QVariantMap& m : db.rows(parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1")))
                mark.addData(QStringLiteral("%1|%2|%3\n")
                                 .arg(m.value(QStringLiteral("t")).toString(), m.value(QStringLiteral("n")).toString(),
                                      m.value(QStringLiteral("h")).toString())
                                 .toUtf8());
        return mark.result().toHex();
    }
    const QVariant handle = db.connection().driver()->handle();
    sqlite3* file = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
    if (!file)
        throw DbError(QStringLiteral("The catalog's mark cannot be read: the SQLite driver gave no connection."));
    QCryptographicHash row(QCryptographicHash::Md5);
    for (const QString& t : std::as_const(tables)) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QStringLiteral("SELECT * FROM %1").arg(t).toUtf8();
        if (sqlite3_prepare_v2(file, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            throw DbError(QStringLiteral("The table %1 cannot be read for the catalog's mark: %2").arg(t, QString::fromUtf8(sqlite3_errmsg(file))));
        // Each row's values with their kinds, hashed, and the hashes summed: the rows in any order.
        quint64 sum = 0, count = 0;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            row.reset();
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                const int kind = sqlite3_column_type(st, c);
                const char k = char('0' + kind);
                row.addData(QByteArrayView(&k, 1));
                if (kind == SQLITE_INTEGER) {
                    const qint64 v = sqlite3_column_int64(st, c);
                    row.addData(QByteArrayView(reinterpret_cast<const char*>(&v), sizeof v));
                } else if (kind == SQLITE_FLOAT) {
                    const double v = sqlite3_column_double(st, c);
                    row.addData(QByteArrayView(reinterpret_cast<const char*>(&v), sizeof v));
                } else if (kind != SQLITE_NULL) {
                    const auto* b = static_cast<const char*>(sqlite3_column_blob(st, c));
                    const qint64 size = sqlite3_column_bytes(st, c);
                    row.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
                    row.addData(QByteArrayView(b, size));
                }
            }
            quint64 h = 0;
            std::memcpy(&h, row.resultView().constData(), sizeof h);
            sum += h;
            ++count;
        }
        const QString failed = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(file));
        sqlite3_finalize(st);
        if (!failed.isEmpty())
            throw DbError(QStringLiteral("The table %1 cannot be read for the catalog's mark: %2").arg(t, failed));
        mark.addData(QStringLiteral("%1|%2|%3\n").arg(t).arg(count).arg(sum).toUtf8());
    }
    return mark.result().toHex();
}

quint32 madeByAttempt(const ServerSpec& server, const QString& catalog)
{
    requireValidName(catalog);
    if (server.embedded()) {
        auto db = Db::openCatalog(server, catalog);
        return quint32(db->scalar(QStringLiteral("PRAGMA application_id")).toInt());
    }
    auto admin = Db::openServer(server);
    const QString comment =
        admin->scalar(QStringLiteral("SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = ?"), {pgName(catalog)})
            .toString();
    return comment.startsWith(kMadeByComment) ? comment.mid(kMadeByComment.size()).toUInt() : 0;
}

namespace {
QStringList sessionsOnDatabase(Db& admin, const QString& database)
{
    QStringList out;
    for (const QVariantMap& m : admin.rows(QStringLiteral("SELECT pid, usename, application_name, client_addr, backend_start "
                                                          "FROM pg_stat_activity WHERE datname = ? AND pid <> pg_backend_pid() "
                                                          "ORDER BY pid"),
                                           {database})) {
        const QString program = m.value(QStringLiteral("application_name")).toString();
        const QString from = m.value(QStringLiteral("client_addr")).toString();
        out << QStringLiteral("process %1 of user %2%3 %4, since %5")
                   .arg(m.value(QStringLiteral("pid")).toString(), m.value(QStringLiteral("usename")).toString(),
                        program.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(program),
                        from.isEmpty() ? QStringLiteral("on the server itself") : QStringLiteral("from ") + from,
                        m.value(QStringLiteral("backend_start")).toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    }
    return out;
}
} // namespace

QStringList sessionsOn(const ServerSpec& server, const QString& catalog)
{
    requireValidName(catalog);
    if (server.embedded())
        return {};
    auto admin = Db::openServer(server);
    return sessionsOnDatabase(*admin, pgName(catalog));
}

QStringList dropUnfinishedCatalog(const ServerSpec& server, const QString& catalog)
{
    requireValidName(catalog);
    QStringList removed;
    if (server.embedded()) {
        const QString file = DataFolder::catalogFile(catalog);
        for (const QString& f : {file, restoreCopyFile(file)})
            if (QFile::exists(f))
                removed << QDir::toNativeSeparators(f);
        for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"), file + QStringLiteral("-journal"),
                                 restoreCopyFile(file)})
            if (QFile::exists(f) && !QFile::remove(f))
                throw DbError(QStringLiteral("The catalog file %1 cannot be removed.").arg(f));
        return removed;
    }
    auto admin = Db::openServer(server);
    const QStringList names{pgName(catalog), restoreStaging(pgName(catalog))};
    QStringList present;
    for (const QString& name : names)
        if (admin->scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {name}).isValid())
            present << name;
    // A stopped program's sessions end on their own within moments (the server sees its connection
    // gone); any other session keeps the catalog, named, and nothing is dropped.
    QStringList sessions;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        sessions.clear();
        for (const QString& name : std::as_const(present))
            for (const QString& s : sessionsOnDatabase(*admin, name))
                sessions << QStringLiteral("%1: %2").arg(name, s);
        if (sessions.isEmpty() || waited.elapsed() >= Db::kLockWaitMs)
            break;
        QThread::msleep(100);
    }
    if (!sessions.isEmpty())
        throw DbError(QStringLiteral("The unfinished catalog %1 was not removed: sessions are still on it (%2). End them, then run "
                                     "this again.")
                          .arg(catalog, sessions.join(QStringLiteral("; "))));
    for (const QString& name : std::as_const(present)) {
        // A database name cannot be a bound parameter; it was checked against a strict pattern above.
        // Without FORCE: the server refuses while a session is on it.
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        removed << name;
    }
    return removed;
}

struct CatalogMakingLock::Held {
    std::unique_ptr<Db> admin;      // the server's session holding the advisory lock
    std::unique_ptr<QLockFile> file; // the lock file of this workstation
    qint64 key = 0;
};

std::unique_ptr<CatalogMakingLock> CatalogMakingLock::take(const ServerSpec& server, const QString& catalog, QString* holder)
{
    requireValidName(catalog);
    auto held = std::make_unique<Held>();
    if (server.embedded()) {
        const QString file = DataFolder::catalogFile(catalog) + QStringLiteral(".making.lock");
        QDir().mkpath(QFileInfo(file).absolutePath());
        held->file = std::make_unique<QLockFile>(file);
        // Never taken for stale by its age (a close runs for minutes): only when its program is gone.
        held->file->setStaleLockTime(0);
        if (!held->file->tryLock(0)) {
            if (held->file->error() != QLockFile::LockFailedError)
                throw DbError(QStringLiteral("The lock file %1 cannot be written.").arg(QDir::toNativeSeparators(file)));
            if (holder) {
                qint64 pid = 0;
                QString host, app;
                *holder = held->file->getLockInfo(&pid, &host, &app)
                              ? QStringLiteral("process %1 (%2) on %3").arg(pid).arg(app, host)
                              : QStringLiteral("another program");
            }
            return nullptr;
        }
    } else {
        const QByteArray digest =
            QCryptographicHash::hash(QStringLiteral("tarex catalog making %1").arg(pgName(catalog)).toUtf8(), QCryptographicHash::Sha256);
        std::memcpy(&held->key, digest.constData(), sizeof held->key);
        // Advisory locks belong to a database: every run asks the server's maintenance database.
        held->admin = Db::openServer(server);
        if (!held->admin->scalar(QStringLiteral("SELECT pg_try_advisory_lock(?)"), {held->key}).toBool()) {
            if (holder) {
                *holder = QStringLiteral("a session of %1").arg(server.display());
                try {
                    const QVariantMap m = held->admin->row(
                        QStringLiteral("SELECT a.pid, a.client_addr FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                       "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1 "
                                       "AND ((l.classid::bigint << 32) | l.objid::bigint) = ?"),
                        {held->key});
                    if (!m.isEmpty())
                        *holder = QStringLiteral("server process %1 (%2)")
                                      .arg(m.value(QStringLiteral("pid")).toString(),
                                           m.value(QStringLiteral("client_addr")).toString().isEmpty()
                                               ? QStringLiteral("a program on the server's machine")
                                               : QStringLiteral("from ") + m.value(QStringLiteral("client_addr")).toString());
                } catch (const DbError&) {
                }
            }
            return nullptr;
        }
    }
    std::unique_ptr<CatalogMakingLock> lock(new CatalogMakingLock);
    lock->m_held = std::move(held);
    return lock;
}

CatalogMakingLock::~CatalogMakingLock()
{
    if (!m_held)
        return;
    if (m_held->file)
        m_held->file->unlock();
    if (m_held->admin) {
        try {
            m_held->admin->scalar(QStringLiteral("SELECT pg_advisory_unlock(?)"), {m_held->key});
        } catch (...) {
        } // the lock goes with the session, closed below
    }
}

void Db::fail(const QString& what, const QSqlError& err, const QString& sql)
{
    if (m_backend == Backend::Postgres && err.nativeErrorCode() == QStringLiteral("55P03")) // lock_not_available
        throw busyError();
    QString msg = what + QStringLiteral(": ") + errorText(err);
    if (!sql.isEmpty())
        msg += QStringLiteral("\n[") + sql.simplified().left(300) + QStringLiteral("]");
    throw DbError(msg, err.nativeErrorCode());
}

namespace {
// Statements built for a varying number of rows differ in text; past this many the kept ones are
// dropped and prepared afresh as they come.
constexpr int kKeptLimit = 256;
} // namespace

void Db::dropKept()
{
    // The readers beside keep statements of their own: they go with these (new ones open when next
    // asked for).
    m_keptReaders.clear();
    // A statement a reader still holds is its own to finish.
    for (auto& q : m_kept)
        if (q.use_count() == 1)
            q->finish();
    m_kept.clear();
}

std::shared_ptr<QSqlQuery> Db::keptPrepared(const QString& sql)
{
    auto it = m_kept.find(sql);
    if (it != m_kept.end() && it->use_count() > 1) {
        // A reader still holds it and finishes it; the text gets a statement of its own.
        m_kept.erase(it);
        it = m_kept.end();
    }
    if (it == m_kept.end()) {
        if (m_kept.size() >= kKeptLimit)
            dropKept();
        auto q = std::make_shared<QSqlQuery>(m_db);
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            fail(QStringLiteral("Statement cannot be prepared"), q->lastError(), sql);
        it = m_kept.insert(sql, q);
    }
    return *it;
}

std::shared_ptr<QSqlQuery> Db::kept(const QString& sql, const QVariantList& params)
{
    std::shared_ptr<QSqlQuery> q = keptPrepared(sql);
    for (int i = 0; i < params.size(); ++i)
        q->bindValue(i, params.at(i));
    if (!q->exec()) {
        const QSqlError e = q->lastError();
        q->finish();
        fail(QStringLiteral("Statement failed"), e, sql);
    }
    return q;
}

std::shared_ptr<QSqlQuery> Db::keptForReading(const QString& sql, const QVariantList& params) { return kept(sql, params); }

QSqlQuery& Db::runKept(const QString& sql, const QVariantList& params) { return *kept(sql, params); }

QSqlQuery Db::exec(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (params.isEmpty()) {
        if (!q.exec(sql))
            fail(QStringLiteral("Statement failed"), q.lastError(), sql);
        return q;
    }
    if (!q.prepare(sql))
        fail(QStringLiteral("Statement cannot be prepared"), q.lastError(), sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec())
        fail(QStringLiteral("Statement failed"), q.lastError(), sql);
    return q;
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

QStringList Db::splitBatches(const QString& script)
{
    static const QRegularExpression goLine(QStringLiteral("^\\s*go\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList batches;
    QString current;
    const QStringList lines = QString(script).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (goLine.match(line).hasMatch()) {
            if (!current.trimmed().isEmpty())
                batches.append(current.trimmed());
            current.clear();
        } else {
            current += line + QLatin1Char('\n');
        }
    }
    if (!current.trimmed().isEmpty())
        batches.append(current.trimmed());
    return batches;
}

// Splits a batch into statements at semicolons outside quotes and comments (SQLite runs one
// statement per call; PostgreSQL accepts several, but one at a time gives precise errors).
static QStringList splitStatements(const QString& batch)
{
    QStringList out;
    QString cur;
    bool inSingle = false, inDouble = false, inLineComment = false;
    int blockDepth = 0;
    for (int i = 0; i < batch.size(); ++i) {
        const QChar c = batch.at(i);
        const QChar n = i + 1 < batch.size() ? batch.at(i + 1) : QChar();
        if (inLineComment) {
            if (c == QLatin1Char('\n')) inLineComment = false;
            cur += c;
            continue;
        }
        if (blockDepth > 0) {
            if (c == QLatin1Char('*') && n == QLatin1Char('/')) { --blockDepth; cur += c; cur += n; ++i; continue; }
            cur += c;
            continue;
        }
        if (!inSingle && !inDouble) {
            if (c == QLatin1Char('-') && n == QLatin1Char('-')) { inLineComment = true; cur += c; continue; }
            if (c == QLatin1Char('/') && n == QLatin1Char('*')) { ++blockDepth; cur += c; cur += n; ++i; continue; }
            if (c == QLatin1Char(';')) {
                if (!cur.trimmed().isEmpty()) out.append(cur.trimmed());
                cur.clear();
                continue;
            }
        }
        if (c == QLatin1Char('\'') && !inDouble) inSingle = !inSingle;
        else if (c == QLatin1Char('"') && !inSingle) inDouble = !inDouble;
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out.append(cur.trimmed());
    // Drop pieces that are only comments.
    QStringList real;
    for (const QString& s : out) {
        QString t;
        for (const QString& l : s.split(QLatin1Char('\n')))
            if (!l.trimmed().startsWith(QStringLiteral("--"))) t += l;
        if (!t.trimmed().isEmpty()) real.append(s);
    }
    return real;
}

void Db::execScript(const QString& script)
{
    for (const QString& batch : splitBatches(script))
        execBatch(batch);
}

void Db::execBatch(const QString& batch)
{
    // A script may change the tables a kept statement was planned on.
    dropKept();
    for (const QString& stmt : splitStatements(batch))
        exec(stmt);
}

QStringList Db::tables()
{
    QStringList out;
    for (const QString& t : m_db.tables(QSql::Tables))
        out.append(t.toLower());
    return out;
}

QStringList Db::columns(const QString& table)
{
    QStringList out;
    if (m_backend == Backend::Sqlite) {
        for (const auto& r : rows(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
            out.append(r.value(QStringLiteral("name")).toString().toLower());
        if (out.isEmpty()) // pragma_table_info matches the name exactly; try case-insensitively
            for (const QString& t : m_db.tables())
                if (t.compare(table, Qt::CaseInsensitive) == 0 && t != table)
                    return columns(t);
    } else {
        for (const auto& r : rows(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                                 "WHERE table_schema = current_schema() AND table_name = ? "
                                                 "ORDER BY ordinal_position"),
                                  {table.toLower()}))
            out.append(r.value(QStringLiteral("column_name")).toString().toLower());
    }
    return out;
}

bool Db::hasTable(const QString& table) { return tables().contains(table.toLower()); }

bool Db::hasColumn(const QString& table, const QString& column)
{
    return columns(table).contains(column.toLower());
}

QStringList Db::describeSchema()
{
    QStringList out;
    if (m_backend == Backend::Sqlite) {
        const auto tableRows = rows(QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
                                                   "AND name NOT LIKE 'sqlite_%'"));
        for (const auto& t : tableRows) {
            const QString table = t.value(QStringLiteral("name")).toString();
            const QString lt = table.toLower();
            if (t.value(QStringLiteral("type")).toString() == QStringLiteral("view"))
                out.append(QStringLiteral("view ") + lt);
            for (const auto& c : rows(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"),
                                      {table}))
                out.append(QStringLiteral("column %1.%2 %3%4%5%6")
                               .arg(lt, c.value(QStringLiteral("name")).toString().toLower(),
                                    c.value(QStringLiteral("type")).toString().toLower(),
                                    c.value(QStringLiteral("notnull")).toInt() ? QStringLiteral(" not null") : QString(),
                                    c.value(QStringLiteral("dflt_value")).isNull()
                                        ? QString()
                                        : QStringLiteral(" default ") + c.value(QStringLiteral("dflt_value")).toString(),
                                    c.value(QStringLiteral("pk")).toInt() ? QStringLiteral(" key") : QString()));
            for (const auto& i : rows(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?)"), {table})) {
                QStringList cols;
                for (const auto& ic : rows(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"),
                                           {i.value(QStringLiteral("name"))}))
                    cols.append(ic.value(QStringLiteral("name")).toString().toLower());
                const QString name = i.value(QStringLiteral("name")).toString().toLower();
                // Indexes SQLite makes for keys carry generated names; describe them by their columns.
                out.append(QStringLiteral("index %1 %2(%3)%4")
                               .arg(name.startsWith(QStringLiteral("sqlite_autoindex")) ? QStringLiteral("(key)") : name,
                                    lt, cols.join(QLatin1Char(',')),
                                    i.value(QStringLiteral("unique")).toInt() ? QStringLiteral(" unique") : QString()));
            }
        }
        for (const auto& t : rows(QStringLiteral("SELECT tbl_name, name FROM sqlite_master WHERE type = 'trigger'")))
            out.append(QStringLiteral("trigger %1.%2").arg(t.value(QStringLiteral("tbl_name")).toString().toLower(),
                                                          t.value(QStringLiteral("name")).toString().toLower()));
    } else {
        for (const auto& c : rows(QStringLiteral(
                 "SELECT table_name, column_name, data_type, character_maximum_length, numeric_precision, "
                 "numeric_scale, is_nullable, column_default FROM information_schema.columns "
                 "WHERE table_schema = current_schema()"))) {
            QString type = c.value(QStringLiteral("data_type")).toString().toLower();
            if (!c.value(QStringLiteral("character_maximum_length")).isNull())
                type += QStringLiteral("(%1)").arg(c.value(QStringLiteral("character_maximum_length")).toInt());
            else if (type == QStringLiteral("numeric") && !c.value(QStringLiteral("numeric_precision")).isNull())
                type += QStringLiteral("(%1,%2)").arg(c.value(QStringLiteral("numeric_precision")).toInt())
                            .arg(c.value(QStringLiteral("numeric_scale")).toInt());
            out.append(QStringLiteral("column %1.%2 %3%4%5")
                           .arg(c.value(QStringLiteral("table_name")).toString().toLower(),
                                c.value(QStringLiteral("column_name")).toString().toLower(), type,
                                c.value(QStringLiteral("is_nullable")).toString() == QStringLiteral("NO")
                                    ? QStringLiteral(" not null") : QString(),
                                c.value(QStringLiteral("column_default")).isNull()
                                    ? QString()
                                    : QStringLiteral(" default ") + c.value(QStringLiteral("column_default")).toString()));
        }
        for (const auto& v : rows(QStringLiteral("SELECT table_name FROM information_schema.views "
                                                 "WHERE table_schema = current_schema()")))
            out.append(QStringLiteral("view ") + v.value(QStringLiteral("table_name")).toString().toLower());
        for (const auto& i : rows(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = current_schema()")))
            out.append(QStringLiteral("index ") + i.value(QStringLiteral("indexdef")).toString().toLower());
        for (const auto& t : rows(QStringLiteral("SELECT c.relname AS tbl, t.tgname AS name FROM pg_trigger t JOIN pg_class c "
                                                 "ON c.oid = t.tgrelid WHERE NOT t.tgisinternal "
                                                 "AND c.relnamespace = current_schema()::regnamespace")))
            out.append(QStringLiteral("trigger %1.%2").arg(t.value(QStringLiteral("tbl")).toString().toLower(),
                                                          t.value(QStringLiteral("name")).toString().toLower()));
    }
    out.sort();
    return out;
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

QString findPgProgram(const QString& name)
{
    QString p = QStandardPaths::findExecutable(name);
    if (!p.isEmpty())
        return p;
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString& v : versions) {
        const QString cand = lib.filePath(v + QStringLiteral("/bin/") + name);
        if (QFileInfo(cand).isExecutable())
            return cand;
    }
    return {};
}

static void runTool(const QString& program, const QStringList& args, const QString& what)
{
    const QString exe = findPgProgram(program);
    if (exe.isEmpty())
        throw DbError(QStringLiteral("%1 failed: the program %2 is not installed.").arg(what, program));
    QProcess p;
    p.setProgram(exe);
    p.setArguments(args);
#ifdef Q_OS_LINUX
    // The program goes with this one: a restore left running by a program that was stopped would
    // keep writing into a catalog the next attempt has to remove.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    p.start();
    if (!p.waitForStarted(30000))
        throw DbError(QStringLiteral("%1 failed: %2 could not be started (%3).").arg(what, program, p.errorString()));
    if (!p.waitForFinished(-1))
        throw DbError(QStringLiteral("%1 failed: %2 did not finish (%3).").arg(what, program, p.errorString()));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw DbError(QStringLiteral("%1 failed (%2 exit code %3): %4").arg(what, program).arg(p.exitCode()).arg(err));
}

static QStringList pgConnArgs(const ServerSpec& s)
{
    QStringList a{QStringLiteral("-h"), s.host};
    if (s.port)
        a << QStringLiteral("-p") << QString::number(s.port);
    if (!s.user.isEmpty())
        a << QStringLiteral("-U") << s.user;
    a << QStringLiteral("--no-password");
    return a;
}

void Db::backupTo(const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (QFile::exists(file) && !QFile::remove(file))
        throw DbError(QStringLiteral("The old backup file %1 cannot be replaced.").arg(file));
    if (m_backend == Backend::Sqlite) {
        exec(QStringLiteral("VACUUM INTO ?"), {file});
    } else {
        runTool(QStringLiteral("pg_dump"),
                pgConnArgs(m_server) + QStringList{QStringLiteral("-Fc"), QStringLiteral("-f"), file, m_database},
                QStringLiteral("Backup of %1").arg(m_database));
    }
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
        throw DbError(QStringLiteral("Backup of %1 failed: %2 was not written.").arg(m_database, file));
}

void Db::restoreFrom(const QString& file)
{
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("The backup file %1 does not exist.").arg(file));
    if (m_depth > 0)
        throw DbError(QStringLiteral("A catalog cannot be restored inside a transaction."));
    if (m_backend == Backend::Sqlite) {
        // Check the backup is a readable database before the catalog is touched.
        {
            auto probe = openSqliteFile(file);
            const QString ok = probe->scalar(QStringLiteral("PRAGMA quick_check")).toString();
            if (ok != QStringLiteral("ok"))
                throw DbError(QStringLiteral("The backup file %1 is damaged: %2").arg(file, ok));
        }
        dropKept();
        m_db.close();
        const QString tmp = restoreCopyFile(m_database);
        QFile::remove(tmp);
        bool copied = QFile::copy(file, tmp);
        if (copied) {
            // Closing the last connection wrote the log into the file; what is left of it belongs to
            // the old contents and must not be laid over the new ones.
            for (const QString& f : {m_database + QStringLiteral("-wal"), m_database + QStringLiteral("-shm")})
                QFile::remove(f);
            // The copy takes the catalog's place in one step: a crash leaves the old catalog or the
            // new one, never neither.
            std::error_code failed;
            std::filesystem::rename(QFile::encodeName(tmp).toStdString(), QFile::encodeName(m_database).toStdString(), failed);
            copied = !failed;
            if (!copied)
                QFile::remove(tmp);
        }
        m_db.open();
        if (!copied)
            throw DbError(QStringLiteral("The catalog %1 cannot be replaced by %2.").arg(m_database, file));
        setUp();
        return;
    }
    // Restore into a fresh database first, so a bad backup never touches the catalog; then swap it in.
    const QString staging = restoreStaging(m_database);
    auto admin = openServer(m_server);
    admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(staging));
    admin->exec(QStringLiteral("CREATE DATABASE %1").arg(staging));
    try {
        runTool(QStringLiteral("pg_restore"),
                pgConnArgs(m_server) + QStringList{QStringLiteral("--no-owner"), QStringLiteral("--single-transaction"),
                                                   QStringLiteral("--exit-on-error"), QStringLiteral("-d"), staging, file},
                QStringLiteral("Restore of %1").arg(m_database));
    } catch (const DbError&) {
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(staging));
        throw;
    }
    dropKept();
    m_db.close();
    try {
        admin->exec(QStringLiteral("DROP DATABASE %1").arg(m_database));
        admin->exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(staging, m_database));
    } catch (const DbError& e) {
        try {
            if (m_db.open())
                setUp();
        } catch (...) {
        }
        try { admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(staging)); } catch (...) {}
        throw DbError(QStringLiteral("The catalog %1 cannot be replaced (is it still in use?): %2").arg(m_database, e.message()));
    }
    if (!m_db.open())
        fail(QStringLiteral("Cannot reopen %1").arg(m_database), m_db.lastError());
    setUp();
}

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
                throw busyError();
            fail(QStringLiteral("Cannot start a transaction"), err);
        }
        QThread::usleep(300 + QRandomGenerator::global()->bounded(900));
    }
    exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kLockWaitMs));
}

void Db::begin()
{
    if (m_depth == 0) {
        if (m_backend == Backend::Sqlite)
            beginWriting();
        else if (!m_db.transaction())
            fail(QStringLiteral("Cannot start a transaction"), m_db.lastError());
    } else {
        exec(QStringLiteral("SAVEPOINT tarex_sp%1").arg(m_depth));
    }
    ++m_depth;
}

namespace {
// The server's advisory lock key of a lock's name.
qint64 advisoryKey(const QString& name)
{
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    qint64 key = 0;
    std::memcpy(&key, digest.constData(), sizeof key);
    return key;
}
} // namespace

void Db::lockUntilEnd(const QString& name)
{
    if (m_depth == 0)
        throw DbError(QStringLiteral("The lock \"%1\" can only be taken inside a transaction.").arg(name));
    if (m_backend == Backend::Sqlite)
        return;
    // The wait is bounded for the lock alone: the timeout the transaction had before comes back
    // once the lock is held, so that the rest of the transaction waits for rows as any other does.
    const QString before = scalar(QStringLiteral("SELECT current_setting('lock_timeout')")).toString();
    scalar(QStringLiteral("SELECT set_config('lock_timeout', ?, true), pg_advisory_xact_lock(?)"),
           {QString::number(kLockWaitMs), advisoryKey(name)});
    scalar(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), {before});
}

namespace {
struct ServerHold : Db::Hold {
    Db* db;
    qint64 key;
    ServerHold(Db* d, qint64 k) : db(d), key(k) {}
    ~ServerHold() override
    {
        try {
            db->scalar(QStringLiteral("SELECT pg_advisory_unlock(?)"), {key});
        } catch (...) {
            // A connection the server ended took the lock with it.
        }
    }
};
struct FileHold : Db::Hold {
    QLockFile file;
    explicit FileHold(const QString& path) : file(path) { file.setStaleLockTime(0); }
};
} // namespace

std::unique_ptr<Db::Hold> Db::tryHold(const QString& name)
{
    if (m_backend == Backend::Sqlite) {
        auto hold = std::make_unique<FileHold>(m_database + QLatin1Char('.') + name + QStringLiteral(".lock"));
        if (!hold->file.tryLock(0))
            return nullptr;
        return hold;
    }
    const qint64 key = advisoryKey(name);
    if (!scalar(QStringLiteral("SELECT pg_try_advisory_lock(?)"), {key}).toBool())
        return nullptr;
    return std::make_unique<ServerHold>(this, key);
}

void Db::commit()
{
    if (m_depth <= 0)
        throw DbError(QStringLiteral("Commit without a transaction."));
    --m_depth;
    if (m_depth == 0) {
        if (!m_db.commit()) {
            const QSqlError e = m_db.lastError();
            m_db.rollback();
            fail(QStringLiteral("Cannot commit"), e);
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
    if (m_depth == 0) {
        if (!m_db.rollback())
            fail(QStringLiteral("Cannot roll back"), m_db.lastError());
    } else {
        exec(QStringLiteral("ROLLBACK TO SAVEPOINT tarex_sp%1").arg(m_depth));
        exec(QStringLiteral("RELEASE SAVEPOINT tarex_sp%1").arg(m_depth));
    }
}

} // namespace tarex
