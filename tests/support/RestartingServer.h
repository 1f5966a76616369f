#pragma once
#include "platform/Db.h"

#include <QString>
#include <QTemporaryDir>

namespace tarex::test {

// A throw-away PostgreSQL server of the test's own (its private socket, as postgres), which the test
// restarts under its connections as an administrator would; stopped when the object goes.
class RestartingServer {
public:
    RestartingServer();
    ~RestartingServer();
    RestartingServer(const RestartingServer&) = delete;
    RestartingServer& operator=(const RestartingServer&) = delete;

    bool started() const { return !m_spec.isEmpty(); }
    QString why() const { return m_why; }
    QString spec() const { return m_spec; } // "socketdir:port", as TAREX_TEST_PG names a server
    ServerSpec server() const;
    // Restarts it: every session is ended, and it takes connections again when this returns.
    bool restart();
    // Stops it (its sessions ended), and starts it again.
    bool down();
    bool up();
    // Kills one of its sessions' processes, as a crash would: the server ends every session and starts
    // again without a new start time; it takes connections again when this returns.
    bool crash();
    // Stops every process of it (SIGSTOP): connections stay open and nothing answers; and lets them go on.
    bool freeze();
    bool thaw();
    // A user of it without superuser, that may log in and create databases.
    ServerSpec siteRole();

private:
    bool run(const QString& command);
    bool signalAll(int signal);
    QTemporaryDir m_dir;
    QString m_spec, m_why;
};

// While it stands, the "postgres" back end of the fixtures (and of a child process started meanwhile)
// is that server of the test's own.
class OwnServer {
public:
    explicit OwnServer(const RestartingServer& pg);
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

private:
    QByteArray m_pg, m_user;
};

} // namespace tarex::test
