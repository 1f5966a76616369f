#pragma once
#include "platform/Ftp.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tarex::test {

// A loopback FTP server (python3-pyftpdlib) on a free port with a temporary root folder, started by
// the constructor and stopped with the object. Users are added before start().
class FtpServer {
public:
    FtpServer();
    ~FtpServer();
    // A user with full rights, or one that may only list and read.
    void addUser(const QString& user, const QString& password, bool readOnly = false);
    // A server that refuses to rename onto an existing name, as some do; or refuses every rename.
    void refuseRenameOver() { m_renames = Renames::NotOver; }
    void refuseRenames() { m_renames = Renames::None; }
    // Lists no name that begins with a dot, as many servers do by default (the files are there all
    // the same, and can be read, renamed and deleted by name).
    void hideDotFiles() { m_hideDotFiles = true; }
    // Takes uploads at no more than this many bytes a second.
    void slowUploads(int bytesPerSecond) { m_uploadLimit = bytesPerSecond; }
    // Sends files a few bytes at a time at no more than this many bytes a second: a trickle, never
    // silent long enough for a stalled transfer's bound.
    void trickleDownloads(int bytesPerSecond) { m_downloadLimit = bytesPerSecond; }
    // A listing that never ends (names without end, as fast as they go), or that never comes (the
    // command is taken and never answered).
    void floodListings() { m_listings = QStringLiteral("flood"); }
    void silentListings() { m_listings = QStringLiteral("silent"); }
    // A download whose size is told as half of what is then sent, or one whose size is refused
    // ("502 no SIZE here") and that is then taken and never answered.
    void oversizeDownloads() { m_downloads = QStringLiteral("oversize"); }
    void silentDownloads() { m_downloads = QStringLiteral("silent"); }
    // Other lies of a download, by name: "nosize" refuses SIZE and tells no size at all;
    // "short150" refuses SIZE and tells fifty times the file's
    // size in the line that opens the transfer; "broken" sends the first half of the file, then cuts
    // the data connection and replies 426; "size:<text>" answers SIZE with "213 <text>".
    void hostileDownloads(const QString& how) { m_downloads = how; }
    // Starts the server (again after stop() or kill(), on the same root and a new port); false (with
    // the reason in error()) when it cannot run.
    bool start();
    void stop();
    void kill(); // gone at once, as a server that crashes or loses its network

    QString root() const { return m_root.path(); }
    int port() const { return m_port; }
    QString error() const { return m_error; }
    FtpAccount account(const QString& user, const QString& password) const;
    // The bytes of a file below the root ("<missing>" when there is none).
    QByteArray remoteFile(const QString& relative) const;
    // The commands the server was sent so far ("USER", "RETR", ...), in order.
    QStringList commandsSeen() const;
    void writeRemoteFile(const QString& relative, const QByteArray& data) const;

private:
    QTemporaryDir m_root;
    QTemporaryDir m_side; // beside the root: the commands seen
    QProcess m_process;
    QStringList m_users;
    enum class Renames { All, NotOver, None } m_renames = Renames::All;
    int m_uploadLimit = 0;
    int m_downloadLimit = 0;
    bool m_hideDotFiles = false;
    QString m_listings = QStringLiteral("normal");
    QString m_downloads = QStringLiteral("normal");
    int m_port = 0;
    QString m_error;
};

} // namespace tarex::test
