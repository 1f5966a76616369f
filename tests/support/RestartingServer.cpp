#include "RestartingServer.h"

#include <QFile>
#include <QProcess>

namespace tarex::test {

namespace {
QString clusterScript() { return qEnvironmentVariable("TAREX_SOURCE_DIR") + QStringLiteral("/scripts/pg-cluster.sh"); }
} // namespace

RestartingServer::RestartingServer()
{
    // The server runs as its own system user, which must reach the cluster's folder inside this one.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (run(QStringLiteral("start")))
        m_spec = m_why.trimmed();
}

RestartingServer::~RestartingServer()
{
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

OwnServer::OwnServer(const RestartingServer& pg) : m_pg(qgetenv("TAREX_TEST_PG")), m_user(qgetenv("PGUSER"))
{
    qputenv("TAREX_TEST_PG", pg.spec().toUtf8());
    qputenv("PGUSER", pg.server().user.toUtf8());
}

OwnServer::~OwnServer()
{
    for (const auto& [name, value] : {std::pair{"TAREX_TEST_PG", m_pg}, std::pair{"PGUSER", m_user}})
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
}

} // namespace tarex::test
