#include "platform/Db.h"
#include "platform/DataFolder.h"
#include "platform/LockFile.h"
#include "platform/ProgramLog.h"
#include "platform/ReadAside.h"
#include "platform/ServerLease.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include <utility>
#include <cstring>
#include <filesystem>
#include <libpq-fe.h>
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
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tarex {

namespace {
QAtomicInt g_connectionSeq;
QAtomicInt g_connectionsOpened;

QString nextConnectionName()
{
    return QStringLiteral("tarex-%1").arg(g_connectionSeq.fetchAndAddRelaxed(1));
}

// The driver's and the database's own words, for the log.
QString errorText(const QSqlError& err)
{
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
    return code.startsWith(QStringLiteral("08")) || code == QStringLiteral("57P01") || code == QStringLiteral("57P02")
           || code == QStringLiteral("57P03");
}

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

// A save that waited kLockWaitMs for another session: on a server for records (rows, a series'
// numbering) that another workstation held, on this workstation for the catalog's write lock, which
// a save or a reading of the whole catalog holds.
DbError busyError(Backend backend, const QString& where)
{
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

QString ServerSpec::role() const
{
    if (!user.isEmpty())
        return user;
    const QString named = qEnvironmentVariable("PGUSER");
    if (!named.isEmpty())
        return named;
    // As the client library takes it: the system's name of the user the program runs as.
#ifdef Q_OS_WIN
    return qEnvironmentVariable("USERNAME");
#else
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
#endif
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
static thread_local Db::CommitsUnder* g_commitsUnder = nullptr;

int Db::serverConnectionsHeld() { return g_serverConnections.load(); }

void Db::setLink(bool open)
{
    if (m_backend != Backend::Postgres)
        return;
    void* link = nullptr;
    if (open) {
        const QVariant handle = m_db.driver()->handle();
        if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
            link = *static_cast<PGconn* const*>(handle.constData());
    }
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
        m_db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=TarexERP"));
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

void Db::requireValidName(const QString& catalog)
{
    if (!Db::validCatalogName(catalog))
        throw DbError(QStringLiteral("\"%1\" is not a valid catalog name.").arg(catalog));
}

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
    return openPostgres(server, serverDatabase(catalog));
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
    return openServer(server)->hasCatalog(catalog);
}

bool Db::hasCatalog(const QString& catalog)
{
    requireValidName(catalog);
    if (m_backend == Backend::Sqlite)
        return QFileInfo::exists(DataFolder::catalogFile(catalog));
    return scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {serverDatabase(catalog)}).isValid();
}

int Db::connectionsOpened() { return g_connectionsOpened.loadRelaxed(); }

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
    try {
        admin->exec(QStringLiteral("CREATE DATABASE %1").arg(serverDatabase(catalog)));
    } catch (const DbError& e) {
        if (e.nativeCode() != QStringLiteral("42501")) // insufficient_privilege
            throw;
        throw DbError(QStringLiteral("The catalog %1 cannot be made on the server %2: its user %3 lacks the right to create "
                                     "databases (CREATEDB). Ask the server's administrator to grant it, then try again. %4")
                          .arg(catalog, server.display(), server.role(), ProgramLog::seeLog()),
                      e.nativeCode(), e.detail());
    }
    // The site's lock database is made with its first catalog, by the user that may create databases,
    // so that the daily work of users without that right finds it there.
    try {
        ServerLease::prepare(server);
    } catch (const DbError& e) {
        ProgramLog::write(e.message());
    }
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
    try {
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(serverDatabase(catalog)));
    } catch (const DbError& e) {
        if (e.nativeCode() != QStringLiteral("42501"))
            throw;
        throw DbError(QStringLiteral("The catalog %1 cannot be removed from the server %2: only its owner may, and its owner is "
                                     "not the user %3. %4")
                          .arg(catalog, server.display(), server.role(), ProgramLog::seeLog()),
                      e.nativeCode(), e.detail());
    }
}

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
    try {
        admin->exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(serverDatabase(from), serverDatabase(to)));
    } catch (const DbError& e) {
        if (e.nativeCode() == QStringLiteral("42P04")) // duplicate_database
            throw DbError(QStringLiteral("The catalog %1 cannot be renamed to %2: a catalog of that name exists.").arg(from, to),
                          e.nativeCode(), e.detail());
        if (e.nativeCode() == QStringLiteral("42501"))
            throw DbError(QStringLiteral("The catalog %1 cannot be renamed to %2 on the server %3: only its owner may, and its owner "
                                         "is not the user %4 (or the user lacks the right to create databases, CREATEDB). %5")
                              .arg(from, to, server.display(), server.role(), ProgramLog::seeLog()),
                          e.nativeCode(), e.detail());
        throw DbError(QStringLiteral("The catalog %1 cannot be renamed to %2. %3").arg(from, to, e.message()), e.nativeCode(), e.detail());
    }
}

void Db::fail(const QString& what, const QSqlError& err, const QString& sql)
{
    const Loss loss = std::exchange(m_loss, Loss::None);
    if (m_backend == Backend::Postgres && err.nativeErrorCode() == QStringLiteral("55P03")) // lock_not_available
        throw busyError(m_backend, m_database);
    const QString where = m_backend == Backend::Postgres ? QStringLiteral("%1 on %2").arg(m_database, m_server.display())
                                                          : QDir::toNativeSeparators(m_database);
    const QString detail = errorText(err);
    ProgramLog::write(QStringLiteral("%1 (%2): %3%4%5")
                          .arg(what, where, detail,
                               err.nativeErrorCode().isEmpty() ? QString() : QStringLiteral(" [code %1]").arg(err.nativeErrorCode()),
                               sql.isEmpty() ? QString() : QStringLiteral("\nStatement: ") + sql.simplified().left(2000)));
    const QString server = m_server.display();
    QString plain;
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
    throw DbError(plain + QLatin1Char(' ') + ProgramLog::seeLog(), err.nativeErrorCode(), detail);
}

QString Db::plainReason(const QSqlError& err) const
{
    const QString code = err.nativeErrorCode().trimmed();
    const QString said = err.databaseText() + QLatin1Char(' ') + err.driverText();
    const QString saving = QStringLiteral("nothing was saved");
    const QString unique = QStringLiteral("A record with the same key is there already (another workstation may have saved it "
                                          "first); %1.").arg(saving);
    const QString referred = QStringLiteral("It refers to a record that is not there, or removes one that others refer to; %1.").arg(saving);
    // A rule of the catalog itself (a trigger's refusal) says why in words of its own: those reach the user.
    const auto refusedByRule = [&err, &saving] {
        static const QRegularExpression severity(QStringLiteral("^\\s*(ERROR|FATAL|PANIC):\\s*"));
        static const QRegularExpression stateCode(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)\\s*$"));
        QString words = err.databaseText();
        // The server adds where the rule stands (CONTEXT: ...): the log keeps that, the user reads the reason.
        words = words.left(words.indexOf(QStringLiteral("CONTEXT:"))); // -1 keeps the whole text
        words.remove(severity).remove(stateCode);
        return QStringLiteral("The catalog refused it: %1; %2.").arg(words.simplified(), saving);
    };
    if (m_backend == Backend::Postgres) {
        const QString server = m_server.display();
        const QString role = m_server.role();
        // A full server refuses a connection with a state code only when the driver passes it on; its
        // words say which limit was reached: all its connections, those left to its administrators, or
        // those its user may have.
        if (code == QStringLiteral("53300") || said.contains(QStringLiteral("too many clients"))
            || said.contains(QStringLiteral("remaining connection slots are reserved")) || said.contains(QStringLiteral("too many connections for"))) {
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
        if ((m_opening || code == QStringLiteral("28000")) && said.contains(QStringLiteral("role \"")) && said.contains(QStringLiteral("does not exist")))
            return QStringLiteral("The server %1 knows no user %2, the user this workstation logs in as; ask its administrator to "
                                  "make it, or name the user of the server in the firm's settings.")
                .arg(server, role);
        if (code == QStringLiteral("28000") || (m_opening && said.contains(QStringLiteral("pg_hba.conf"))))
            return QStringLiteral("The server %1 does not let this workstation in as the user %2 (its list of who may connect "
                                  "from where has no entry for it); ask its administrator.")
                .arg(server, role);
        if (m_opening && said.contains(QStringLiteral("permission denied for database")))
            return QStringLiteral("The server %1 refused the user %2 the right to connect to the catalog %3; ask its administrator.")
                .arg(server, role, m_database);
        if (m_opening && (code.isEmpty() || lostCode(code)))
            return QStringLiteral("The server %1 cannot be reached: check that it is running and that this workstation "
                                  "reaches it over the network, then try again.")
                .arg(server);
        if (lostCode(code) || code.isEmpty())
            return QStringLiteral("The connection to the server %1 ended (the server was restarted or stopped, or the network "
                                  "failed). Try again; if it fails again, check that the server is running.")
                .arg(server);
        if (code == QStringLiteral("42501"))
            return QStringLiteral("The server %1 refused it: its user %2 lacks the right to this in the catalog %3; ask the "
                                  "server's administrator.")
                .arg(server, role, m_database);
        if (code == QStringLiteral("42P04") || code == QStringLiteral("42P07") || code == QStringLiteral("42710"))
            return QStringLiteral("The server %1 refused the name: one of that name is there already.").arg(server);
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
        if (code == QStringLiteral("40001") || code == QStringLiteral("40P01"))
            return QStringLiteral("Another workstation saved at the same moment; %1. Please save again.").arg(saving);
        if (code == QStringLiteral("57014"))
            return QStringLiteral("The server %1 stopped the work before it ended; %2.").arg(server, saving);
        return QStringLiteral("The server %1 could not carry out the work asked of it.").arg(server);
    }
    const QString file = QDir::toNativeSeparators(m_database);
    bool numeric = false;
    const int n = code.toInt(&numeric);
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
        if (n == 2067 || n == 1555 || said.contains(QStringLiteral("UNIQUE constraint failed"), Qt::CaseInsensitive))
            return unique;
        if (n == 787 || said.contains(QStringLiteral("FOREIGN KEY"), Qt::CaseInsensitive))
            return referred;
        if (n == 1811 || !said.contains(QStringLiteral("constraint failed"), Qt::CaseInsensitive)) // a trigger's RAISE
            return refusedByRule();
        return QStringLiteral("A value is missing or not allowed; %1.").arg(saving);
    default:
        break;
    }
    if (said.contains(QStringLiteral("no such table"), Qt::CaseInsensitive) || said.contains(QStringLiteral("no such column"), Qt::CaseInsensitive))
        return QStringLiteral("The catalog %1 lacks a table or column the program needs (is it of an older version?).").arg(file);
    return QStringLiteral("The catalog %1 could not carry out the work asked of it.").arg(file);
}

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

std::shared_ptr<QSqlQuery> Db::prepareKept(const QString& sql, QSqlError* failed)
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
        if (!q->prepare(sql)) {
            *failed = q->lastError();
            return nullptr;
        }
        it = m_kept.insert(sql, q);
    }
    return *it;
}

std::shared_ptr<QSqlQuery> Db::keptPrepared(const QString& sql)
{
    reopenIfLost();
    for (bool first = true;; first = false) {
        QSqlError failed;
        if (std::shared_ptr<QSqlQuery> q = prepareKept(sql, &failed))
            return q;
        if (!(first && runAgainAfter(failed, sql, false)))
            fail(QStringLiteral("Statement cannot be prepared"), failed, sql);
    }
}

std::shared_ptr<QSqlQuery> Db::kept(const QString& sql, const QVariantList& params)
{
    reopenIfLost();
    for (bool first = true;; first = false) {
        std::shared_ptr<QSqlQuery> q = keptPrepared(sql);
        for (int i = 0; i < params.size(); ++i)
            q->bindValue(i, params.at(i));
        if (q->exec())
            return q;
        const QSqlError e = q->lastError();
        q->finish();
        if (!(first && runAgainAfter(e, sql)))
            fail(QStringLiteral("Statement failed"), e, sql);
    }
}

std::shared_ptr<QSqlQuery> Db::keptForReading(const QString& sql, const QVariantList& params) { return kept(sql, params); }

QSqlQuery& Db::runKept(const QString& sql, const QVariantList& params) { return *kept(sql, params); }

namespace {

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

// The server's failure in the driver's terms: its state code, and its words.
QSqlError serverError(PGconn* conn, const PGresult* result)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* said = result ? PQresultErrorMessage(result) : nullptr;
    if (!said || !*said)
        said = PQerrorMessage(conn);
    return QSqlError(QStringLiteral("Unable to read the rows"), QString::fromUtf8(said).trimmed(), QSqlError::StatementError,
                     state ? QString::fromLatin1(state) : QString());
}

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
    std::vector<QByteArray> values(size_t(params.size()));
    std::vector<const char*> pointers(size_t(params.size()), nullptr);
    for (qsizetype i = 0; i < params.size(); ++i)
        if (!nullValue(params.at(i))) {
            values[size_t(i)] = paramText(params.at(i));
            pointers[size_t(i)] = values[size_t(i)].constData();
        }
    // Another reader's rows still coming are dropped, as the driver drops them for a statement of its own.
    if (const quint64 before = m_streaming; before && dropStream())
        m_streamCut = before;
    reopenIfLost();
    for (bool first = true;; first = false) {
        const QVariant handle = m_db.driver()->handle();
        // The driver hands its PGconn as the struct the library's header names it by.
        const bool pq = handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0);
        PGconn* conn = pq ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
        if (!conn)
            throw DbError(QStringLiteral("Statement failed: the PostgreSQL driver gave no connection (%1)\n[%2]")
                              .arg(QString::fromLatin1(handle.typeName()), sql.simplified().left(300)));
        // What a statement of the driver's left unread is dropped, as the driver drops it before
        // it sends a statement of its own.
        while (PGresult* unread = PQgetResult(conn))
            PQclear(unread);
        PGresult* result = nullptr;
        if (PQsendQueryParams(conn, text.constData(), int(params.size()), nullptr, pointers.data(), nullptr, nullptr, 0)) {
            m_streaming = *stream = ++m_streams;
            m_streamSql = sql;
            PQsetSingleRowMode(conn);
            result = PQgetResult(conn);
            const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                if (status == PGRES_TUPLES_OK)
                    dropStream(); // no row: the statement is done
                return result;
            }
        }
        const QSqlError e = serverError(conn, result);
        PQclear(result);
        dropStream();
        if (!(first && runAgainAfter(e, sql)))
            fail(QStringLiteral("Statement failed"), e, sql);
    }
}

pg_result* Db::nextRow(quint64 stream)
{
    if (stream != m_streaming) {
        if (stream == m_streamCut)
            throw DbError(QStringLiteral("Statement failed: another statement ran on the connection before all its rows were read"),
                          QString(), m_streamSql.simplified().left(300));
        return nullptr; // its rows all read
    }
    PGconn* conn = *static_cast<PGconn* const*>(m_db.driver()->handle().constData());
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
    const QSqlError e = serverError(conn, result);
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
    if (!m_streaming)
        return false;
    m_streaming = 0;
    bool rows = false;
    PGconn* conn = *static_cast<PGconn* const*>(m_db.driver()->handle().constData());
    while (PGresult* rest = PQgetResult(conn)) {
        rows = rows || PQresultStatus(rest) == PGRES_SINGLE_TUPLE;
        PQclear(rest);
    }
    return rows;
}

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
    // Asked as any statement is, never through the driver's own listing: a connection the server
    // ended is then opened again as for every other question, where the driver's listing answered
    // "no tables" on it.
    QStringList out;
    const QString sql = m_backend == Backend::Sqlite
                            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
                            : QStringLiteral("SELECT relname AS name FROM pg_class WHERE relnamespace = current_schema()::regnamespace "
                                             "AND relkind IN ('r', 'p')");
    for (const QVariantMap& r : rows(sql))
        out.append(r.value(QStringLiteral("name")).toString().toLower());
    return out;
}

QStringList Db::columns(const QString& table)
{
    QStringList out;
    if (m_backend == Backend::Sqlite) {
        for (const auto& r : rows(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
            out.append(r.value(QStringLiteral("name")).toString().toLower());
        if (out.isEmpty()) // pragma_table_info matches the name exactly; try case-insensitively
            for (const QVariantMap& r : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                                                              "AND LOWER(name) = LOWER(?) AND name <> ?"),
                                             {table, table}))
                return columns(r.value(QStringLiteral("name")).toString());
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

static void runTool(const QString& program, const QStringList& args, const QString& what, const std::function<bool()>& stopped = {})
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
    // Looked at ten times a second when it may be stopped: stopped, the program is ended at once.
    while (!p.waitForFinished(stopped ? 100 : -1)) {
        if (p.state() == QProcess::NotRunning)
            throw DbError(QStringLiteral("%1 failed: %2 did not finish (%3).").arg(what, program, p.errorString()));
        if (stopped && stopped()) {
            p.kill();
            p.waitForFinished(5000);
            throw DbError(QStringLiteral("%1 was cancelled.").arg(what), Db::kCancelled);
        }
    }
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

void Db::backupTo(const QString& file, const std::function<bool()>& stopped)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (QFile::exists(file) && !QFile::remove(file))
        throw DbError(QStringLiteral("The old backup file %1 cannot be replaced.").arg(file));
    // A backup never carries the marks of a catalog's making (UnfinishedCatalog.h): a catalog restored
    // from it is no attempt's, also when it was taken of a whole catalog before its year was registered.
    const QString makingTable = QStringLiteral("tarex_made_from");
    // A copy cut off half-way goes.
    struct PartGoes {
        const QString& file;
        bool done = false;
        ~PartGoes()
        {
            if (!done)
                QFile::remove(file);
        }
    } part{file};
    if (m_backend == Backend::Sqlite) {
        // Stopped, the statement is interrupted between the steps of its work (a few thousand
        // virtual machine steps each, a moment).
        sqlite3* own = nullptr;
        if (stopped) {
            const QVariant handle = m_db.driver()->handle();
            if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
                own = *static_cast<sqlite3* const*>(handle.constData());
        }
        const auto stopAt = [](void* check) { return (*static_cast<const std::function<bool()>*>(check))() ? 1 : 0; };
        if (own)
            sqlite3_progress_handler(own, 1000, stopAt, const_cast<std::function<bool()>*>(&stopped));
        try {
            exec(QStringLiteral("VACUUM INTO ?"), {file});
        } catch (...) {
            if (own)
                sqlite3_progress_handler(own, 0, nullptr, nullptr);
            if (stopped && stopped())
                throw DbError(QStringLiteral("Backup of %1 was cancelled.").arg(m_database), kCancelled);
            throw;
        }
        if (own)
            sqlite3_progress_handler(own, 0, nullptr, nullptr);
        sqlite3* copy = nullptr;
        const QByteArray path = QFile::encodeName(file);
        const QByteArray clear = QStringLiteral("DROP TABLE IF EXISTS %1; PRAGMA application_id = 0;").arg(makingTable).toUtf8();
        const bool cleared = sqlite3_open_v2(path.constData(), &copy, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                             && sqlite3_exec(copy, clear.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        const QString why = copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QString();
        sqlite3_close(copy);
        if (!cleared)
            throw DbError(QStringLiteral("Backup of %1 failed: %2 cannot be finished (%3).").arg(m_database, file, why));
    } else {
        // The database's comment is only ever such a mark.
        runTool(QStringLiteral("pg_dump"),
                pgConnArgs(m_server) + QStringList{QStringLiteral("-Fc"), QStringLiteral("--no-comments"),
                                                   QStringLiteral("--exclude-table=") + makingTable, QStringLiteral("-f"), file, m_database},
                QStringLiteral("Backup of %1").arg(m_database), stopped);
    }
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
        throw DbError(QStringLiteral("Backup of %1 failed: %2 was not written.").arg(m_database, file));
    part.done = true;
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
    m_lost = false;
    setUp();
    holdSessionLocksAgain(); // they went with the session closed above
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
                throw busyError(m_backend, m_database);
            fail(QStringLiteral("Cannot start a transaction"), err);
        }
        QThread::usleep(300 + QRandomGenerator::global()->bounded(900));
    }
    exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kLockWaitMs));
}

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

void Db::lockUntilEnd(const QString& name)
{
    if (m_depth == 0)
        throw DbError(QStringLiteral("The lock \"%1\" can only be taken inside a transaction.").arg(name));
    if (m_backend == Backend::Sqlite)
        return;
    // Waited for as for any row the save needs: at most the session's lock_timeout (setUp).
    scalar(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {advisoryKey(name)});
}

struct SessionHold : LeasedHold {
    Db* db;
    qint64 key;
    SessionHold(Db* d, std::unique_ptr<ServerLease> l) : db(d), key(l->key()) { lease = std::move(l); }
    ~SessionHold() override
    {
        db->m_sessionLocks.removeOne(key);
        db->m_holds.removeOne(this);
        lease.reset(); // its row removed and its lock let go, on the lease's own session
    }
    void keep() override { lease->keep(); }
};

struct FileHold : Db::Hold {
    Db* db;
    LockFile file;
    FileHold(Db* d, const QString& path) : db(d), file(path) {}
    ~FileHold() override { db->m_holds.removeOne(this); }
    void keep() override { file.keep(); }
};

std::unique_ptr<Db::Hold> Db::tryHold(const QString& name, QString* holder)
{
    if (m_backend == Backend::Sqlite) {
        auto hold = std::make_unique<FileHold>(this, m_database + QLatin1Char('.') + name + QStringLiteral(".lock"));
        if (!hold->file.take(holder))
            return nullptr;
        m_holds.append(hold.get());
        return hold;
    }
    // The lock and its lease on the server's lock database, kept by a thread of its own, so that a restart of
    // the server frees it for no one else while its holder runs.
    auto lease = ServerLease::take(m_server, m_database + QLatin1Char(':') + name, holder);
    if (!lease)
        return nullptr;
    auto hold = std::make_unique<SessionHold>(this, std::move(lease));
    m_sessionLocks.append(hold->key);
    m_holds.append(hold.get());
    return hold;
}

Db::CommitsUnder::CommitsUnder(Hold& hold) : m_hold(&hold), m_outer(g_commitsUnder) { g_commitsUnder = this; }
Db::CommitsUnder::~CommitsUnder() { g_commitsUnder = m_outer; }

void Db::holdSessionLocksAgain()
{
    // Each lease's thread takes its lock again once the server answers; this waits for it, or stops.
    for (const qint64 key : QList<qint64>(m_sessionLocks)) {
        try {
            keepLease(key);
        } catch (const DbError& e) {
            if (e.lockLost()) {
                m_sessionLocks.removeOne(key);
                m_lost = false; // the connection itself is open
            }
            throw;
        }
    }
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
