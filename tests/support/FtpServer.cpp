/*
 * Runs an FTP server for tests as a child process: a Python script on pyftpdlib, serving a folder
 * on the loopback address. Accounts and the chosen misbehaviour, such as refused renames, slow
 * transfers or broken downloads, travel as command line arguments, so they must be set before
 * start(). The script answers with its port on standard output, which account() then hands to the
 * client being tested. Tests look at the outcome on disk, in the served folder and in a file where
 * the script notes each command.
 */
#include "FtpServer.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarex::test {

namespace {
// Binds port 0 on the loopback address, prints the port it got, and serves until stopped.
const char* kScript = R"PY(
import json, os, sys, errno
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
import logging
logging.disable(logging.CRITICAL)
from pyftpdlib.handlers import ThrottledDTPHandler
root, users, renames, upload_limit, hide_dots = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5] == "hide"
download_limit = int(sys.argv[6]) if len(sys.argv) > 6 else 0
listings = sys.argv[7] if len(sys.argv) > 7 else "normal"
downloads = sys.argv[8] if len(sys.argv) > 8 else "normal"
seen = sys.argv[9] if len(sys.argv) > 9 else ""
if download_limit > 0:
    # A trickle: a few bytes at a time, a pause after each, never silent for long.
    import pyftpdlib.handlers
    pyftpdlib.handlers.FileProducer.buffer_size = 8
auth = DummyAuthorizer()
for u in users:
    auth.add_user(u["user"], u["password"], root, perm="elr" if u["readOnly"] else "elradfmwMT")
class FS(AbstractedFS):
    def rename(self, src, dst):
        if renames == "none":
            raise OSError(errno.EACCES, "Permission denied")
        if renames == "notover" and os.path.exists(dst):
            raise OSError(errno.EEXIST, "File exists")
        return AbstractedFS.rename(self, src, dst)
    def listdir(self, path):
        names = AbstractedFS.listdir(self, path)
        return [n for n in names if not n.startswith(".")] if hide_dots else names
class SlowDTP(ThrottledDTPHandler):
    read_limit = upload_limit
    write_limit = download_limit
    ac_out_buffer_size = 8 if download_limit > 0 else 65536
class Flood:
    def more(self):
        return b"".join(b"FLOOD%010d.xml\r\n" % i for i in range(1000))
class HalfThenCut:
    # The first half of a file, then the data connection closed: the server reports 426.
    def __init__(self, handler, data):
        self.handler, self.data = handler, data
    def more(self):
        if self.data:
            out, self.data = self.data, b""
            return out
        if self.handler.data_channel is not None:
            self.handler.data_channel.handle_close()
        return b""
class Handler(FTPHandler):
    authorizer = auth
    announce = None
    def pre_process_command(self, line, cmd, arg):
        if seen:
            with open(seen, "a") as f:
                f.write(cmd + "\n")
        return FTPHandler.pre_process_command(self, line, cmd, arg)
    def respond(self, resp, *args, **kwargs):
        # The line that opens a transfer, with the size told for it.
        if self.announce is not None and resp[:4] in ("125 ", "150 "):
            resp = resp[:4] + "Opening BINARY mode data connection (%d bytes)." % self.announce
            self.announce = None
        return FTPHandler.respond(self, resp, *args, **kwargs)
    def ftp_NLST(self, path):
        if listings == "silent":
            return
        if listings == "flood":
            return self.push_dtp_data(Flood(), isproducer=True, cmd="NLST")
        return FTPHandler.ftp_NLST(self, path)
    def ftp_SIZE(self, path):
        if downloads in ("silent", "short150", "nosize"):
            return self.respond("502 no SIZE here")
        if downloads.startswith("size:"):
            return self.respond("213 " + downloads[5:])
        if downloads == "oversize":
            return self.respond("213 %d" % (os.path.getsize(path) // 2))
        return FTPHandler.ftp_SIZE(self, path)
    def ftp_RETR(self, file):
        if downloads == "silent":
            return
        if downloads == "short150" and os.path.isfile(file):
            self.announce = os.path.getsize(file) * 50
        if downloads == "broken" and os.path.isfile(file):
            with open(file, "rb") as f:
                data = f.read()
            return self.push_dtp_data(HalfThenCut(self, data[:len(data) // 2]), isproducer=True, cmd="RETR")
        return FTPHandler.ftp_RETR(self, file)
    abstracted_fs = FS
    if upload_limit > 0 or download_limit > 0:
        dtp_handler = SlowDTP
    passive_ports = None
    auth_failed_timeout = 0.1
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever(timeout=0.2)
)PY";

QString python()
{
    // The distribution's interpreter carries python3-pyftpdlib; a user's own python3 may not.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}
} // namespace

FtpServer::FtpServer() = default;

// Asks the script to end before the members go; QProcess's own destructor would kill a running
// child outright.
FtpServer::~FtpServer() { stop(); }

void FtpServer::addUser(const QString& user, const QString& password, bool readOnly)
{
    // Each account is kept as finished JSON text, so a quote or backslash in a password arrives
    // escaped. start() only has to join the texts with commas inside brackets, and with no account
    // the script gets [] and adds none.
    QJsonObject u{{QStringLiteral("user"), user}, {QStringLiteral("password"), password}, {QStringLiteral("readOnly"), readOnly}};
    m_users << QString::fromUtf8(QJsonDocument(u).toJson(QJsonDocument::Compact));
}

bool FtpServer::start()
{
    const QString users = QLatin1Char('[') + m_users.join(QLatin1Char(',')) + QLatin1Char(']');
    // Standard output must carry nothing but the port line; Python's errors stay apart on standard
    // error, where a failed start reads them.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // With "notover" the script refuses a rename only if the target exists; with "none" it refuses
    // them all.
    const QString renames = m_renames == Renames::All ? QStringLiteral("all")
                            : m_renames == Renames::NotOver ? QStringLiteral("notover")
                                                           : QStringLiteral("none");
    // The order is the script's: after -c the first argument is sys.argv[1], the folder, and the
    // last is sys.argv[9], the command file. A new argument belongs at the end, or the indexes in
    // the script must move too. No shell is involved, so the JSON needs no quoting.
    m_process.start(python(), {QStringLiteral("-c"), QString::fromUtf8(kScript), m_root.path(), users, renames,
                               QString::number(m_uploadLimit), m_hideDotFiles ? QStringLiteral("hide") : QStringLiteral("show"),
                               QString::number(m_downloadLimit), m_listings, m_downloads, m_side.filePath(QStringLiteral("seen"))});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // Waits in slices of up to half a second until a whole line is there, the script has ended or
    // 20 seconds are over. Asking for a whole line keeps a port such as 40123 from being read as
    // 401.
    while (!m_process.canReadLine() && t.elapsed() < 20000 && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(500);
    // No line usually means that the script died early, for instance because pyftpdlib is not
    // installed; the Python traceback then becomes the error text.
    if (!m_process.canReadLine()) {
        m_error = QString::fromLocal8Bit(m_process.readAllStandardError());
        stop();
        return false;
    }
    // toInt() gives 0 for text that is not a number, so only a real port counts as started.
    m_port = m_process.readLine().trimmed().toInt();
    return m_port > 0;
}

// Ends the server abruptly, with no terminate first as in stop(). The port is kept, so account()
// still names the address where nobody answers any more.
void FtpServer::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

// Does nothing if no process runs, so the destructor may call it again after a failed start or a
// kill(). A script that ignores terminate for 5 seconds is killed.
void FtpServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

// The port is known only once start() has succeeded. User and password are not compared with the
// accounts added, so a test can ask for a login that must fail.
FtpAccount FtpServer::account(const QString& user, const QString& password) const
{
    FtpAccount a;
    a.host = QStringLiteral("127.0.0.1");
    a.port = m_port;
    a.user = user;
    a.password = password;
    return a;
}

QStringList FtpServer::commandsSeen() const
{
    // The script appends one command name per line, without its argument, and creates the file at
    // the first command. Until then readBytes() yields "<missing>", which means an empty list
    // here. "USER\nPASS\n" gives USER and PASS, the empty part after the last newline being
    // skipped.
    const QByteArray seen = readBytes(m_side.filePath(QStringLiteral("seen")));
    return seen == "<missing>" ? QStringList() : QString::fromLatin1(seen).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Reads the disk directly, so hidden dot files and transfer limits play no part and commandsSeen()
// gains no entry.
QByteArray FtpServer::remoteFile(const QString& relative) const { return readBytes(QDir(m_root.path()).filePath(relative)); }

void FtpServer::writeRemoteFile(const QString& relative, const QByteArray& data) const
{
    // Also bypasses the server: a test can lay out files whatever the accounts may do.
    writeBytes(QDir(m_root.path()).filePath(relative), data);
}

} // namespace tarex::test
