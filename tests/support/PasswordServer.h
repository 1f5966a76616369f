#pragma once
#include "platform/Db.h"

#include <QString>
#include <QTemporaryDir>

namespace tarex::test {

// A throw-away PostgreSQL server of the test's own that also listens on 127.0.0.1, where every user
// logs in with a password, with the role a site uses (LOGIN and CREATEDB, no superuser) and an
// owner-only password file for it. While `useSiteRole` holds, the program connects as that role and
// reads that password file (PGUSER, PGPASSFILE); the server is stopped when the object goes.
class PasswordServer {
public:
    PasswordServer();
    ~PasswordServer();
    PasswordServer(const PasswordServer&) = delete;
    PasswordServer& operator=(const PasswordServer&) = delete;

    bool started() const { return !m_port.isEmpty(); }
    QString why() const { return m_why; }
    QString tcp() const { return QStringLiteral("127.0.0.1:") + m_port; } // as a firm's server is typed
    QString passwordFile() const { return m_dir.filePath(QStringLiteral("pgpass")); }
    static QString siteRole() { return QStringLiteral("tarex_site"); }
    ServerSpec superuser() const; // the private socket, as postgres

    // PGUSER and PGPASSFILE set for the site's role (`passwordFile` empty: PGPASSFILE names a file
    // that is not there); put back when the object goes.
    class SiteRole {
    public:
        SiteRole(const PasswordServer& server, const QString& passwordFile);
        ~SiteRole();

    private:
        QByteArray m_user, m_file;
        bool m_hadUser, m_hadFile;
    };

private:
    QTemporaryDir m_dir;
    QString m_socket, m_port, m_why;
};

} // namespace tarex::test
