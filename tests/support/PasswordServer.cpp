/*
 * Starts a private PostgreSQL cluster through a shell script, creates the site's login role over
 * its socket and writes the matching password file. A non-empty port marks success, while a
 * non-empty socket marks a server that must be stopped, so a failure after the start still cleans
 * up. SiteRole switches the process environment to that role for its lifetime.
 */
#include "PasswordServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace tarex::test {

namespace {
QString clusterScript() { return qEnvironmentVariable("TAREX_SOURCE_DIR") + QStringLiteral("/scripts/pg-cluster.sh"); }
// Goes unescaped into both an SQL literal and a password file line, so it must hold no quote,
// colon or backslash.
const char* kSitePassword = "Site-pass-7";
} // namespace

PasswordServer::PasswordServer()
{
    // The server runs as its own system user when the test runs as root: it must reach its folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QProcess p;
    p.start(QStringLiteral("bash"), {clusterScript(), QStringLiteral("start"), m_dir.filePath(QStringLiteral("cluster")), QStringLiteral("tcp")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        m_why = QString::fromLocal8Bit(p.readAllStandardError());
        return;
    }
    const QString spec = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    // The script prints socket folder and port joined by a colon: "/tmp/x:5433" gives "/tmp/x" and
    // "5433". Both must be set before superuser() is used below.
    const int colon = spec.lastIndexOf(QLatin1Char(':'));
    m_socket = spec.left(colon);
    m_port = spec.mid(colon + 1);
    try {
        auto admin = Db::openPostgres(superuser(), QStringLiteral("postgres"));
        // The password is written by the test; a role's password cannot be a bound parameter.
        admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEDB NOSUPERUSER PASSWORD '%2'").arg(siteRole(), QLatin1String(kSitePassword)));
    } catch (const DbError& e) {
        m_why = e.message();
        // Makes started() false; the socket stays set so that the destructor still stops the
        // server.
        m_port.clear();
        return;
    }
    QFile f(passwordFile());
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(m_port, siteRole(), QLatin1String(kSitePassword)).toUtf8());
    f.close();
    // libpq ignores a password file that group or others can access.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

PasswordServer::~PasswordServer()
{
    if (m_socket.isEmpty())
        return;
    QProcess p;
    p.start(QStringLiteral("bash"), {clusterScript(), QStringLiteral("stop"), m_dir.filePath(QStringLiteral("cluster"))});
    p.waitForFinished(60000);
}

ServerSpec PasswordServer::superuser() const
{
    ServerSpec s;
    s.host = m_socket;
    s.port = m_port.toInt();
    s.user = QStringLiteral("postgres");
    return s;
}

// The flags tell an unset variable from an empty one, which qgetenv() returns alike.
PasswordServer::SiteRole::SiteRole(const PasswordServer& server, const QString& passwordFile)
    : m_user(qgetenv("PGUSER")), m_file(qgetenv("PGPASSFILE")), m_hadUser(qEnvironmentVariableIsSet("PGUSER")),
      m_hadFile(qEnvironmentVariableIsSet("PGPASSFILE"))
{
    qputenv("PGUSER", siteRole().toUtf8());
    // A name without a file is set instead of clearing the variable, because libpq would then fall
    // back to the user's own password file.
    qputenv("PGPASSFILE", (passwordFile.isEmpty() ? server.m_dir.filePath(QStringLiteral("no-such-pgpass")) : passwordFile).toUtf8());
}

PasswordServer::SiteRole::~SiteRole()
{
    if (m_hadUser)
        qputenv("PGUSER", m_user);
    else
        qunsetenv("PGUSER");
    if (m_hadFile)
        qputenv("PGPASSFILE", m_file);
    else
        qunsetenv("PGPASSFILE");
}

} // namespace tarex::test
