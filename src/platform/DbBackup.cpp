#include "platform/Db.h"
#include "platform/BackupFile.h"
#include "platform/ServerLease.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDriver>
#include <QStandardPaths>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace tarex {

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

bool isDbBackupFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(16);
    return head == QByteArrayLiteral("SQLite format 3\0") || head.startsWith("PGDMP");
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

} // namespace tarex
