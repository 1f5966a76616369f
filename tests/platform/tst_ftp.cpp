// The FTP client against a loopback server: binary round trips, listing and folders, puts over an
// existing file, and the server's reasons when it refuses.
#include "FtpServer.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "platform/Ftp.h"
#include "platform/ProgramLog.h"
#include "platform/Settings.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <thread>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kPassword = QStringLiteral("s3cret-Pw9");

QByteArray allBytes() { return allByteValues(); }

QString localFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    return writeBytes(dir.filePath(name), data);
}

// What the program's log gained since this was made.
class LogTail {
public:
    LogTail() : m_from(QFileInfo(ProgramLog::file()).size()) {}
    QString added() const { return QString::fromUtf8(readBytes(ProgramLog::file()).mid(m_from)); }

private:
    qint64 m_from;
};

// A failure's reason as the user reads it, without the sentence that sends him to the log.
QString plainPart(const FtpResult& r) { return QString(r.reason).remove(ProgramLog::seeLog()).trimmed(); }
} // namespace

class TstFtp : public QObject {
    Q_OBJECT
    TempHome home;
    FtpServer server;
    FtpServer refusingServer; // no rename onto an existing name
    FtpServer noRenameServer; // no rename at all

    // Names in the server's root left by puts (temporary uploads, old files set aside).
    static QStringList putLeftovers(const FtpServer& s)
    {
        QStringList out;
        for (const QString& n : QDir(s.root()).entryList(QDir::Files | QDir::Hidden))
            if (n.endsWith(QStringLiteral(".part")) || n.endsWith(QStringLiteral(".old")))
                out << n;
        return out;
    }

private slots:
    void initTestCase()
    {
        for (FtpServer* s : {&server, &refusingServer, &noRenameServer}) {
            s->addUser(QStringLiteral("site"), kPassword);
            s->addUser(QStringLiteral("reader"), kPassword, true);
        }
        refusingServer.refuseRenameOver();
        noRenameServer.refuseRenames();
        for (FtpServer* s : {&server, &refusingServer, &noRenameServer})
            QVERIFY2(s->start(), qPrintable(s->error()));
    }

    void binaryRoundTrip()
    {
        QTemporaryDir dir;
        const QString up = localFile(dir, QStringLiteral("TarexERP.zip"), allBytes());
        Ftp ftp(server.account(QStringLiteral("site"), kPassword));
        QVERIFY(ftp.makeFolder(QStringLiteral("Bin")));
        QVERIFY(ftp.cd(QStringLiteral("Bin")));
        const FtpResult put = ftp.put(up, QStringLiteral("TarexERP.zip"));
        QVERIFY2(put.ok, qPrintable(put.reason));
        QCOMPARE(server.remoteFile(QStringLiteral("Bin/TarexERP.zip")), allBytes());
        const QString down = dir.filePath(QStringLiteral("down.zip"));
        QVERIFY(ftp.get(QStringLiteral("TarexERP.zip"), down, allBytes().size()));
        QCOMPARE(readBytes(down), allBytes());

        // A get of a missing file leaves no local file and says the file is not there.
        const FtpResult missing = ftp.get(QStringLiteral("Nothing.zip"), dir.filePath(QStringLiteral("n.zip")), 1 << 20);
        QVERIFY(!missing.ok && missing.notFound);
        QCOMPARE(plainPart(missing), QStringLiteral("Nothing.zip is not on the server."));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("n.zip"))));
    }

    // A download stops at its bound: a file one byte over it is refused, named with the bound, and
    // nothing of it stays in the folder; a file of exactly the bound comes whole. (A file whose size
    // is not told is cut at the bound: the hostile server table.)
    void aDownloadStopsAtItsBound()
    {
        QTemporaryDir dir;
        QByteArray big(300001, 'x');
        server.writeRemoteFile(QStringLiteral("Big.zip"), big);
        Ftp ftp(server.account(QStringLiteral("site"), kPassword));
        const QString local = dir.filePath(QStringLiteral("Big.zip"));
        const qsizetype asked = server.commandsSeen().count(QStringLiteral("RETR"));
        const FtpResult over = ftp.get(QStringLiteral("Big.zip"), local, big.size() - 1);
        QVERIFY(!over.ok);
        // The server tells its size (on a new connection too): the file is not asked for.
        QCOMPARE(over.reason, QStringLiteral("Big.zip is larger than the 300000 bytes such a file may hold: the server told 300001 "
                                             "bytes for it; nothing of it was taken."));
        QCOMPARE(server.commandsSeen().count(QStringLiteral("RETR")), asked);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        const FtpResult whole = ftp.get(QStringLiteral("Big.zip"), local, big.size());
        QVERIFY2(whole.ok, qPrintable(whole.reason));
        QCOMPARE(readBytes(local), big);
    }

    void listCdDelete()
    {
        server.writeRemoteFile(QStringLiteral("ExeVer1002006.txt"), "File Ver : 1002006\r\n");
        server.writeRemoteFile(QStringLiteral("VerUpd/VerP0001.sql"), "select 1");
        server.writeRemoteFile(QStringLiteral("VerUpd/VerP0002.sql"), "select 2");
        Ftp ftp(server.account(QStringLiteral("site"), kPassword));
        QStringList names;
        QVERIFY(ftp.list(&names));
        QVERIFY(names.contains(QStringLiteral("ExeVer1002006.txt")));
        QVERIFY(names.contains(QStringLiteral("VerUpd")));

        QVERIFY(ftp.cd(QStringLiteral("VerUpd")));
        QCOMPARE(ftp.currentFolder(), QStringLiteral("VerUpd"));
        QVERIFY(ftp.list(&names));
        names.sort();
        QCOMPARE(names, QStringList({"VerP0001.sql", "VerP0002.sql"}));
        QVERIFY(ftp.remove(QStringLiteral("VerP0001.sql")));
        QVERIFY(ftp.list(&names));
        QCOMPARE(names, QStringList({"VerP0002.sql"}));
        QCOMPARE(server.remoteFile(QStringLiteral("ExeVer1002006.txt")), QByteArray("File Ver : 1002006\r\n"));

        // A folder that is not there keeps the current one; ".." goes back to the top.
        const FtpResult none = ftp.cd(QStringLiteral("ExtScheme"));
        QVERIFY(!none.ok);
        QVERIFY(none.message(QStringLiteral("rcd")).startsWith(QStringLiteral("rcd Err: ")));
        QCOMPARE(ftp.currentFolder(), QStringLiteral("VerUpd"));
        QVERIFY(ftp.cd(QStringLiteral("..")));
        QCOMPARE(ftp.currentFolder(), QString());
        QVERIFY(ftp.list(&names));
        QVERIFY(names.contains(QStringLiteral("ExeVer1002006.txt")));
        QVERIFY(!ftp.remove(QStringLiteral("VerP0002.sql")).ok); // not in the top folder

        // Names with a folder part never reach the server.
        for (const QString& bad : {QStringLiteral("../x"), QStringLiteral("VerUpd/VerP0002.sql"), QStringLiteral("a\r\nDELE b")}) {
            QVERIFY(!ftp.remove(bad).ok);
            QVERIFY(!ftp.get(bad, QStringLiteral("/dev/null"), 1 << 20).ok);
        }
        QCOMPARE(server.remoteFile(QStringLiteral("VerUpd/VerP0002.sql")), QByteArray("select 2"));
    }

    // A put over an existing file replaces it and leaves no other name, also on a server that will
    // not rename onto an existing name (the old file steps aside until the new one has its name). On
    // a server that renames nothing the put fails with the server's reason and the old file stays.
    void putOverExisting_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("taken");
        QTest::newRow("renames over") << 0 << true;
        QTest::newRow("no rename over an existing name") << 1 << true;
        QTest::newRow("no rename at all") << 2 << false;
    }
    void putOverExisting()
    {
        QFETCH(int, which);
        QFETCH(bool, taken);
        FtpServer* s = QList<FtpServer*>{&server, &refusingServer, &noRenameServer}.at(which);
        s->writeRemoteFile(QStringLiteral("2425P0103.zip"), "old backup");
        QTemporaryDir dir;
        const QString up = localFile(dir, QStringLiteral("2425P0103.zip"), allBytes());
        Ftp ftp(s->account(QStringLiteral("site"), kPassword));
        const LogTail log;
        const FtpResult r = ftp.put(up, QStringLiteral("2425P0103.zip"));
        QCOMPARE(r.ok, taken);
        QCOMPARE(s->remoteFile(QStringLiteral("2425P0103.zip")), taken ? allBytes() : QByteArray("old backup"));
        if (!taken) {
            QCOMPARE(plainPart(r), QStringLiteral("The server refused the renaming of the upload to 2425P0103.zip: the file or "
                                                  "folder is not there, or this account may not use it; nothing of it was put "
                                                  "under its name."));
            QVERIFY(log.added().contains(QStringLiteral("550 Permission denied")));
        }
        QCOMPARE(putLeftovers(*s), QStringList());
        // A new name needs no rename over anything.
        const FtpResult fresh = ftp.put(up, QStringLiteral("2425P0104.zip"));
        QCOMPARE(fresh.ok, taken);
        QCOMPARE(putLeftovers(*s), QStringList());
    }

    // A put cut off by a server that went away leaves the old file and its own temporary file; the
    // next put of that name, once the server is back, clears the temporary file, also on a server
    // that lists no name beginning with a dot. A listing never offers the leftover for a download.
    // An old file an earlier put left aside comes back under its name (or goes, when the name holds a
    // file again).
    void putCutOffByAVanishedServer_data()
    {
        QTest::addColumn<bool>("hidesDotFiles");
        QTest::newRow("lists every name") << false;
        QTest::newRow("hides dot files") << true;
    }
    void putCutOffByAVanishedServer()
    {
        QFETCH(bool, hidesDotFiles);
        FtpServer slow;
        slow.addUser(QStringLiteral("site"), kPassword);
        slow.slowUploads(256 * 1024);
        if (hidesDotFiles)
            slow.hideDotFiles();
        QVERIFY2(slow.start(), qPrintable(slow.error()));
        slow.writeRemoteFile(QStringLiteral("2425P0105.zip"), "last month");
        QTemporaryDir dir;
        QByteArray big(4 << 20, 'x');
        for (int i = 0; i < big.size(); i += 4096)
            big[i] = char(i / 4096);
        const QString up = localFile(dir, QStringLiteral("2425P0105.zip"), big);

        FtpResult cut;
        std::thread putting([&] { cut = Ftp(slow.account(QStringLiteral("site"), kPassword)).put(up, QStringLiteral("2425P0105.zip")); });
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            const QStringList part = putLeftovers(slow);
            if (!part.isEmpty() && QFileInfo(QDir(slow.root()).filePath(part.first())).size() > 0)
                break;
            QThread::msleep(20);
        }
        slow.kill();
        putting.join();
        QVERIFY(!cut.ok);
        // The server's last line was a positive one ("125 Data connection already open"): not the cause.
        QVERIFY2(!cut.reason.contains(QStringLiteral("refused")) && !cut.reason.contains(QStringLiteral("125")), qPrintable(cut.reason));
        QCOMPARE(slow.remoteFile(QStringLiteral("2425P0105.zip")), QByteArray("last month"));
        QCOMPARE(putLeftovers(slow).size(), 1);

        QVERIFY2(slow.start(), qPrintable(slow.error()));
        const QString small = localFile(dir, QStringLiteral("small.zip"), allBytes());
        Ftp again(slow.account(QStringLiteral("site"), kPassword));
        QStringList listed;
        QVERIFY(again.list(&listed));
        QCOMPARE(listed, QStringList{QStringLiteral("2425P0105.zip")});
        QVERIFY(!again.put(small, putLeftovers(slow).first()).ok); // no put publishes a working name
        QVERIFY(again.put(small, QStringLiteral("2425P0105.zip")));
        QCOMPARE(slow.remoteFile(QStringLiteral("2425P0105.zip")), allBytes());
        QCOMPARE(putLeftovers(slow), QStringList());

        // The old file set aside by a put that stopped half-way, with nothing under its name: a put
        // of another name leaves it alone; the next put of its name takes it back first, then
        // replaces it as any other.
        const QString aside = QStringLiteral("~2425P0105.zip.old.part");
        QVERIFY(QFile::rename(QDir(slow.root()).filePath(QStringLiteral("2425P0105.zip")), QDir(slow.root()).filePath(aside)));
        QVERIFY(again.put(small, QStringLiteral("2425P0106.zip")));
        QCOMPARE(slow.remoteFile(aside), allBytes());
        const QString newer = localFile(dir, QStringLiteral("newer.zip"), "newer");
        QVERIFY(again.put(newer, QStringLiteral("2425P0105.zip")));
        QCOMPARE(slow.remoteFile(QStringLiteral("2425P0105.zip")), QByteArray("newer"));
        QCOMPARE(putLeftovers(slow), QStringList());
    }

    void refusedPutsLeaveTheOldFile_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("serverCode");
        QTest::newRow("read-only user") << "reader" << kPassword
                                        << "The server refused the upload of TRXExp.zip: the file or folder is not there, or this "
                                           "account may not use it; nothing of it was put under its name."
                                        << "550";
        QTest::newRow("wrong password") << "site" << "wrong-one"
                                        << "The server 127.0.0.1 did not let the user site in: the user name or the password is "
                                           "wrong, or the account is closed."
                                        << "530";
    }
    void refusedPutsLeaveTheOldFile()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, cause);
        QFETCH(QString, serverCode);
        server.writeRemoteFile(QStringLiteral("TRXExp.zip"), "old masters");
        QTemporaryDir dir;
        const QString up = localFile(dir, QStringLiteral("TRXExp.zip"), allBytes());
        Ftp ftp(server.account(user, password));
        const LogTail log;
        const FtpResult r = ftp.put(up, QStringLiteral("TRXExp.zip"));
        QVERIFY(!r.ok);
        QCOMPARE(plainPart(r), cause);
        QVERIFY2(r.reason.endsWith(ProgramLog::seeLog()), qPrintable(r.reason));
        QVERIFY2(log.added().contains(QStringLiteral("the server's last reply: ") + serverCode), qPrintable(log.added()));
        QVERIFY(!r.message(QStringLiteral("FtpPutFile")).contains(password));
        QVERIFY(!log.added().contains(password));
        QCOMPARE(server.remoteFile(QStringLiteral("TRXExp.zip")), QByteArray("old masters"));
        QVERIFY(!QDir(server.root()).entryList(QDir::Files | QDir::Hidden).join(' ').contains(QStringLiteral(".part")));
    }

    // A server that takes the connection and then says nothing ends the command once a bound has
    // passed, and the message names the one that ran out: while logging in, the shorter of the
    // connection's and a reply's. By default a user waits tens of seconds, not minutes.
    void stalledServerGivesUpWithTheReason_data()
    {
        QTest::addColumn<int>("connectSeconds");
        QTest::addColumn<int>("stalledSeconds");
        QTest::newRow("connection bound shorter") << 2 << 5;
        QTest::newRow("reply bound shorter") << 5 << 2;
    }
    void stalledServerGivesUpWithTheReason()
    {
        QFETCH(int, connectSeconds);
        QFETCH(int, stalledSeconds);
        const FtpTimeouts standard = Ftp::timeouts();
        QVERIFY(standard.connectSeconds >= 10 && standard.connectSeconds <= 60);
        QVERIFY(standard.stalledSeconds >= 10 && standard.stalledSeconds <= 60);
        QTcpServer silent; // the system completes the connection; nobody answers on it
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        FtpAccount a = server.account(QStringLiteral("site"), kPassword);
        a.port = silent.serverPort();
        Ftp::setTimeouts({connectSeconds, stalledSeconds});
        Ftp ftp(a);
        QStringList names;
        const FtpResult r = ftp.list(&names);
        Ftp::setTimeouts(standard);
        QVERIFY(!r.ok);
        QVERIFY2(r.reason.startsWith(QStringLiteral("The server stopped answering: nothing came for 2 seconds (")), qPrintable(r.reason));
        QVERIFY(!r.reason.contains(kPassword));
    }

    // A hostile server's download fails with what it did, in the program's words, and keeps nothing;
    // the server's own line goes to the log. Every size the server told (its reply to SIZE, the
    // "(N bytes)" of the line that opens the transfer) is held against what came, and against the
    // bound before a byte is taken: a size told over the bound by SIZE asks for nothing at all. One
    // that refuses the size and never answers the download itself ends on the silence, not on the
    // refusal the client went past. A SIZE reply that is no size keeps a good file whole.
    void aHostileDownloadNamesItsCause_data()
    {
        QTest::addColumn<QString>("how");    // the server's lie ("" for none)
        QTest::addColumn<int>("fileBytes");  // 0: no file on the server
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<QString>("cause");  // the reason in the program's words ("" for a good download)
        QTest::addColumn<QString>("logged"); // the server's line in the log
        QTest::addColumn<bool>("retrAsked");
        const qint64 mb = 1 << 20;
        QTest::newRow("more than SIZE told")
            << "oversize" << 4096 << mb
            << "The server sent more of D01.zip than the 2048 bytes it announced for it: the download was stopped and nothing of "
               "it was kept."
            << "" << true;
        QTest::newRow("never answers") << "silent" << 4096 << mb
                                       << "The server stopped answering: nothing came for 1 seconds (during the download of D01.zip)."
                                       << "" << true;
        QTest::newRow("SIZE refused, less than the opening line told")
            << "short150" << 100 << mb << "D01.zip came cut short: 100 of the 5000 bytes the server announced for it; nothing of it was kept."
            << "Opening BINARY mode data connection (5000 bytes)." << true;
        QTest::newRow("SIZE refused, the opening line tells more than the bound")
            << "short150" << 100 << qint64(1000)
            << "D01.zip is larger than the 1000 bytes such a file may hold: the server told 5000 bytes for it; nothing of it was taken."
            << "" << true;
        QTest::newRow("no size told, over the bound")
            << "nosize" << 4096 << qint64(1000)
            << "D01.zip is larger than the 1000 bytes such a file may hold: the download was stopped and nothing of it was kept."
            << "" << true;
        QTest::newRow("SIZE over the bound")
            << "size:1073741824" << 4096 << mb
            << "D01.zip is larger than the 1048576 bytes such a file may hold: the server told 1073741824 bytes for it; nothing of "
               "it was taken."
            << "" << false;
        QTest::newRow("426 after half of it")
            << "broken" << 4096 << mb
            << "The download of D01.zip was broken off before its end: the server stopped it (2048 of its 4096 bytes came); nothing "
               "of it was kept."
            << "426 Transfer aborted; 2048 bytes transmitted." << true;
        QTest::newRow("550 on SIZE and RETR") << "" << 0 << mb << "D01.zip is not on the server." << "550 " << true;
        QTest::newRow("SIZE of text") << "size:lots" << 4096 << mb << "" << "" << true;
        QTest::newRow("negative SIZE") << "size:-5" << 4096 << mb << "" << "" << true;
        QTest::newRow("SIZE past 64 bits") << "size:99999999999999999999" << 4096 << mb << "" << "" << true;
    }
    void aHostileDownloadNamesItsCause()
    {
        QFETCH(QString, how);
        QFETCH(int, fileBytes);
        QFETCH(qint64, bound);
        QFETCH(QString, cause);
        QFETCH(QString, logged);
        QFETCH(bool, retrAsked);
        FtpServer hostile;
        hostile.addUser(QStringLiteral("site"), kPassword);
        if (!how.isEmpty())
            hostile.hostileDownloads(how);
        QVERIFY2(hostile.start(), qPrintable(hostile.error()));
        QByteArray file(fileBytes, 'd');
        for (int i = 0; i < fileBytes; i += 7)
            file[i] = char(i);
        if (fileBytes > 0)
            hostile.writeRemoteFile(QStringLiteral("D01.zip"), file);
        const FtpTimeouts standard = Ftp::timeouts();
        Ftp::setTimeouts({5, 1});
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("D01.zip"));
        Ftp ftp(hostile.account(QStringLiteral("site"), kPassword));
        qint64 came = 0;
        ftp.setProgress([&](const FtpProgress& p) {
            came = std::max(came, p.done);
            return true;
        });
        const LogTail log;
        const FtpResult r = ftp.get(QStringLiteral("D01.zip"), local, bound);
        Ftp::setTimeouts(standard);
        QCOMPARE(hostile.commandsSeen().contains(QStringLiteral("RETR")), retrAsked);
        if (cause.isEmpty()) {
            QVERIFY2(r.ok, qPrintable(r.reason));
            QCOMPARE(readBytes(local), file);
            return;
        }
        QVERIFY(!r.ok && !r.cancelled);
        QCOMPARE(plainPart(r), cause);
        for (const char* word : {"502", "SIZE", "426", "550", "213", "RETR", "did not report", "response", "Transfer aborted"})
            QVERIFY2(!plainPart(r).contains(QLatin1String(word)), qPrintable(r.reason));
        if (!logged.isEmpty()) {
            QVERIFY2(r.reason.endsWith(ProgramLog::seeLog()), qPrintable(r.reason));
            QVERIFY2(log.added().contains(logged), qPrintable(log.added()));
        }
        if (!retrAsked)
            QCOMPARE(came, qint64(0));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A server that trickles (a few bytes at a time, never silent long enough for the stalled bound)
    // cannot hold a download past its deadline, which grows with the file's bound at the floor rate;
    // the progress hook sees the bytes come of the bound and their rate, and stops the download when
    // it says so. Either way nothing of the file is kept.
    void aTricklingDownloadEndsAtItsDeadlineOrWhenStopped()
    {
        const FtpTimeouts standard = Ftp::timeouts();
        // The figures the README states: a signature's 4 KB get 61 seconds, the set's 256 MB 8,252.
        QCOMPARE(standard.deadlineSeconds(4096), qint64(61));
        QCOMPARE(standard.deadlineSeconds(qint64(256) << 20), qint64(60 + 8192));
        FtpServer trickle;
        trickle.addUser(QStringLiteral("site"), kPassword);
        trickle.trickleDownloads(200);
        QVERIFY2(trickle.start(), qPrintable(trickle.error()));
        trickle.writeRemoteFile(QStringLiteral("slow.bin"), QByteArray(2000, 'x')); // 10 s at 200 bytes a second
        FtpTimeouts quick = standard;
        quick.deadlineBaseSeconds = 1;
        quick.floorBytesPerSecond = 1000; // 1 + 2 seconds for 2,000 bytes
        Ftp::setTimeouts(quick);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("slow.bin"));
        Ftp ftp(trickle.account(QStringLiteral("site"), kPassword));
        QList<FtpProgress> seen;
        ftp.setProgress([&](const FtpProgress& p) {
            seen << p;
            return true;
        });
        FtpResult r = ftp.get(QStringLiteral("slow.bin"), local, 2000);
        QVERIFY(!r.ok && !r.cancelled);
        QVERIFY2(r.reason.startsWith(QStringLiteral("slow.bin did not come within 3 seconds (")), qPrintable(r.reason));
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last().file, QStringLiteral("slow.bin"));
        QCOMPARE(seen.last().bound, qint64(2000));
        QVERIFY(seen.last().done > 0 && seen.last().done < 2000 && seen.last().bytesPerSecond > 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        Ftp::setTimeouts(standard);
        ftp.setProgress([](const FtpProgress& p) { return p.done < 40; });
        r = ftp.get(QStringLiteral("slow.bin"), local, 2000);
        QVERIFY(!r.ok && r.cancelled);
        QCOMPARE(r.reason, QStringLiteral("The download of slow.bin was cancelled; nothing of it was kept."));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A listing is bounded as a download of its kind: one that trickles ends at its deadline (from the
    // listing's bound at the floor rate), one that floods stops at its bound; either says which.
    void aListingEndsAtItsDeadlineOrItsBound_data()
    {
        QTest::addColumn<bool>("flood");
        QTest::addColumn<QString>("reason");
        QTest::newRow("trickles") << false << "The listing of the top folder did not come within 2 seconds (";
        QTest::newRow("floods") << true << "The listing of the top folder is longer than the 1048576 bytes a listing may hold";
    }
    void aListingEndsAtItsDeadlineOrItsBound()
    {
        QFETCH(bool, flood);
        QFETCH(QString, reason);
        FtpServer hostile;
        hostile.addUser(QStringLiteral("site"), kPassword);
        if (flood)
            hostile.floodListings();
        else
            hostile.trickleDownloads(100);
        QVERIFY2(hostile.start(), qPrintable(hostile.error()));
        for (int i = 0; i < 200; ++i) // 4,000 bytes of names: 40 seconds at that rate
            hostile.writeRemoteFile(QStringLiteral("D01_%1.xml").arg(i, 4, 10, QLatin1Char('0')), "x");
        const FtpTimeouts standard = Ftp::timeouts();
        FtpTimeouts quick = standard;
        quick.deadlineBaseSeconds = 1;
        quick.floorBytesPerSecond = Ftp::kListBytes; // 1 + 1 seconds for a listing
        Ftp::setTimeouts(quick);
        Ftp ftp(hostile.account(QStringLiteral("site"), kPassword));
        QStringList names{QStringLiteral("kept")};
        QElapsedTimer t;
        t.start();
        const FtpResult r = ftp.list(&names);
        const qint64 ms = t.elapsed();
        Ftp::setTimeouts(standard);
        QVERIFY(!r.ok && !r.cancelled);
        QVERIFY2(r.reason.startsWith(reason), qPrintable(r.reason));
        QVERIFY2(ms < 15000, qPrintable(QString::number(ms)));
        QCOMPARE(names, QStringList{QStringLiteral("kept")}); // nothing of it is taken
    }

    // An upload to a server that takes it slowly ends at the deadline of its size, with nothing under
    // its name: the earlier file stays, and the put's temporary file goes.
    void anUploadEndsAtItsDeadline()
    {
        FtpServer slow;
        slow.addUser(QStringLiteral("site"), kPassword);
        slow.slowUploads(8192);
        QVERIFY2(slow.start(), qPrintable(slow.error()));
        slow.writeRemoteFile(QStringLiteral("2425P0107.zip"), "last month");
        QTemporaryDir dir;
        const QString up = localFile(dir, QStringLiteral("2425P0107.zip"), QByteArray(256 << 10, 'u')); // 32 s at that rate
        const FtpTimeouts standard = Ftp::timeouts();
        FtpTimeouts quick = standard;
        quick.deadlineBaseSeconds = 1;
        quick.floorBytesPerSecond = 64 << 10; // 1 + 4 seconds for the file
        Ftp::setTimeouts(quick);
        QList<FtpProgress> seen;
        Ftp ftp(slow.account(QStringLiteral("site"), kPassword));
        ftp.setProgress([&](const FtpProgress& p) {
            seen << p;
            return true;
        });
        QElapsedTimer t;
        t.start();
        const FtpResult r = ftp.put(up, QStringLiteral("2425P0107.zip"));
        const qint64 ms = t.elapsed();
        Ftp::setTimeouts(standard);
        QVERIFY(!r.ok && !r.cancelled);
        QVERIFY2(r.reason.startsWith(QStringLiteral("2425P0107.zip did not go up within 5 seconds (")), qPrintable(r.reason));
        QVERIFY2(r.reason.endsWith(QStringLiteral("nothing of it was put under its name.")), qPrintable(r.reason));
        QVERIFY2(ms < 20000, qPrintable(QString::number(ms)));
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last().file, QStringLiteral("2425P0107.zip"));
        QCOMPARE(seen.last().bound, qint64(256 << 10));
        QVERIFY(seen.last().done > 0 && seen.last().done <= (256 << 10)); // sent, not all taken
        QCOMPARE(slow.remoteFile(QStringLiteral("2425P0107.zip")), QByteArray("last month"));
        QCOMPARE(putLeftovers(slow), QStringList());
    }

    // A download into a disk that fills up says so, naming the disk, and keeps nothing.
    void aFullDiskIsSaidByName()
    {
        QTemporaryDir mountPoint;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=64k"), QStringLiteral("tarexfull"), mountPoint.path()});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            QSKIP("a small disk cannot be mounted here (the test needs the right to mount a tmpfs)");
        struct Unmount {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
        } unmount{mountPoint.path()};
        server.writeRemoteFile(QStringLiteral("Large.zip"), QByteArray(300000, 'L'));
        Ftp ftp(server.account(QStringLiteral("site"), kPassword));
        const QString local = QDir(mountPoint.path()).filePath(QStringLiteral("Large.zip"));
        const FtpResult r = ftp.get(QStringLiteral("Large.zip"), local, 1 << 20);
        QVERIFY(!r.ok);
        QVERIFY2(r.reason.startsWith(QStringLiteral("%1 cannot be written: the disk %2 (tarexfull) is full (")
                                         .arg(local, mountPoint.path())),
                 qPrintable(r.reason));
        QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A put to a server that does not answer, or that was stopped before the put, fails at the first
    // command with that one reason: it does not go on to the upload and the clearing up, each waiting
    // out a bound of its own.
    void putToADeadServerStopsAtTheFirstFailure()
    {
        QTemporaryDir dir;
        const QString up = localFile(dir, QStringLiteral("TRXExp.zip"), allBytes());
        const FtpTimeouts standard = Ftp::timeouts();
        Ftp::setTimeouts({1, 1});
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        FtpAccount a = server.account(QStringLiteral("site"), kPassword);
        a.port = silent.serverPort();
        const FtpResult unanswered = Ftp(a).put(up, QStringLiteral("TRXExp.zip"));
        Ftp::setTimeouts(standard);
        QVERIFY(!unanswered.ok);
        QVERIFY2(unanswered.reason.startsWith(QStringLiteral("The server stopped answering")), qPrintable(unanswered.reason));
        int connections = 0;
        while (silent.waitForNewConnection(300))
            while (silent.hasPendingConnections()) {
                delete silent.nextPendingConnection();
                ++connections;
            }
        QCOMPARE(connections, 1);

        FtpServer stopped;
        stopped.addUser(QStringLiteral("site"), kPassword);
        QVERIFY2(stopped.start(), qPrintable(stopped.error()));
        stopped.stop();
        const FtpResult refused = Ftp(stopped.account(QStringLiteral("site"), kPassword)).put(up, QStringLiteral("TRXExp.zip"));
        QVERIFY(!refused.ok);
        QVERIFY2(refused.reason.count(QStringLiteral("port %1").arg(stopped.port())) == 1, qPrintable(refused.reason));
    }

    void accountIsASetting()
    {
        Ftp none(FtpAccount{});
        QCOMPARE(none.open().message(QStringLiteral("InternetConnect")), QStringLiteral("Please enter a server name!"));
        QStringList names;
        QTemporaryDir dir;
        const QString up = localFile(dir, QStringLiteral("x.zip"), "x");
        QCOMPARE(none.put(up, QStringLiteral("x.zip")).message(QStringLiteral("FtpPutFile")), QStringLiteral("Please enter a server name!"));
        QVERIFY(!none.list(&names).ok);

        FtpAccount a = server.account(QStringLiteral("site"), kPassword);
        a.save();
        const FtpAccount back = FtpAccount::load();
        QCOMPARE(back.host, a.host);
        QCOMPARE(back.port, a.port);
        QCOMPARE(back.user, a.user);
        QCOMPARE(back.password, a.password);
        QCOMPARE(QFileInfo(Settings::file()).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        QVERIFY(Ftp(back).open());
        Settings::setValue(QStringLiteral("ftp/port"), QString());
        QCOMPARE(FtpAccount::load().port, 21);
    }
};

QTEST_GUILESS_MAIN(TstFtp)
#include "tst_ftp.moc"
