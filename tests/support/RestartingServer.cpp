/*
 * Keeps a PostgreSQL cluster in a temporary folder and drives it through scripts/pg-cluster.sh,
 * found by way of TAREX_SOURCE_DIR. Starting, stopping and restarting go through run(), which
 * leaves the script's output or error in m_why; the output of the start becomes the spec that
 * server() parses for every connection. crash(), freeze() and thaw() go past the script and signal
 * the processes directly. OwnServer points the environment at such a server and puts the old
 * values back.
 */
#include "RestartingServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <csignal>

namespace tarex::test {

namespace {
QString clusterScript() { return qEnvironmentVariable("TAREX_SOURCE_DIR") + QStringLiteral("/scripts/pg-cluster.sh"); }
} // namespace

RestartingServer::RestartingServer()
{
    // The server runs as its own system user, which must reach the cluster's folder inside this one.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // When the start fails the spec stays empty, which is what started() tests, and m_why keeps
    // the script's error.
    if (run(QStringLiteral("start")))
        m_spec = m_why.trimmed();
}

RestartingServer::~RestartingServer()
{
    // This runs before the members are destroyed, so the server is stopped while its folder still
    // exists.
    if (started())
        run(QStringLiteral("stop"));
}

bool RestartingServer::run(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("bash"), {clusterScript(), command, m_dir.filePath(QStringLiteral("cluster"))});
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    m_why = QString::fromLocal8Bit(ok ? p.readAllStandardOutput() : p.readAllStandardError());
    return ok;
}

ServerSpec RestartingServer::server() const
{
    ServerSpec s = ServerSpec::parse(m_spec);
    s.user = QStringLiteral("postgres");
    return s;
}

bool RestartingServer::restart() { return run(QStringLiteral("restart")); }
bool RestartingServer::down() { return run(QStringLiteral("down")); }
bool RestartingServer::up() { return run(QStringLiteral("up")); }

bool RestartingServer::crash()
{
    try {
        auto victim = Db::openServer(server());
        const qint64 pid = victim->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        // A pid of 0 or below must not reach kill(), which would take it for a group of processes
        // instead of one session.
        if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0) {
            m_why = QStringLiteral("no session's process to kill");
            return false;
        }
    } catch (const DbError& e) {
        m_why = e.message();
        return false;
    }
    // The server ends the others and starts again: once it takes connections, it is back.
    QThread::msleep(200);
    // Until the server is back each attempt throws, and its message replaces m_why, so after a
    // minute without success the last refusal is the reason given.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        try {
            Db::openServer(server())->scalar(QStringLiteral("SELECT 1"));
            return true;
        } catch (const DbError& e) {
            m_why = e.message();
        }
        QThread::msleep(100);
    }
    return false;
}

bool RestartingServer::signalAll(int signal)
{
    QFile pidFile(m_dir.filePath(QStringLiteral("cluster/data/postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
    QList<qint64> pids{postmaster};
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& p : all) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The program name stands in parentheses and may itself hold spaces or parentheses, so
        // fields are counted from the last one. From "812 (postgres) S 790 ..." this leaves "S",
        // "790", ..., and index 1 is the parent's pid.
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' '); // state, ppid, ...
        if (after.size() > 1 && after.at(1).toLongLong() == postmaster)
            pids << p.toLongLong();
    }
    // In the loop below kill() stands before `ok`, so the remaining processes are still signalled
    // after one has failed.
    bool ok = postmaster > 0;
    // A session's process may end meanwhile (its connection closed): only the server's own must be there.
    for (const qint64 pid : pids)
        ok = (::kill(pid_t(pid), signal) == 0 || (errno == ESRCH && pid != postmaster)) && ok;
    return ok;
}

bool RestartingServer::freeze() { return signalAll(SIGSTOP); }
bool RestartingServer::thaw() { return signalAll(SIGCONT); }

ServerSpec RestartingServer::siteRole()
{
    auto admin = Db::openServer(server());
    // No row gives an invalid value. The role outlives the call, so a second call finds it and
    // does not create it again.
    if (!admin->scalar(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = 'tarex_site'")).isValid())
        admin->exec(QStringLiteral("CREATE ROLE tarex_site LOGIN CREATEDB NOSUPERUSER"));
    ServerSpec s = server();
    s.user = QStringLiteral("tarex_site");
    return s;
}

OwnServer::OwnServer(const RestartingServer& pg) : m_pg(qgetenv("TAREX_TEST_PG")), m_user(qgetenv("PGUSER"))
{
    qputenv("TAREX_TEST_PG", pg.spec().toUtf8());
    qputenv("PGUSER", pg.server().user.toUtf8());
}

OwnServer::~OwnServer()
{
    // A variable that was unset and one that was empty were both saved as an empty value, and both
    // end up unset.
    for (const auto& [name, value] : {std::pair{"TAREX_TEST_PG", m_pg}, std::pair{"PGUSER", m_user}})
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
}

} // namespace tarex::test
