#include "platform/Db.h"
#include "platform/DataFolder.h"
#include "platform/ProgramLog.h"
#include "platform/ServerLease.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace tarex {

namespace {
QAtomicInt g_connectionSeq;

QString nextConnectionName()
{
    return QStringLiteral("tarex-%1").arg(g_connectionSeq.fetchAndAddRelaxed(1));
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

} // namespace tarex
