// The FTP client against a loopback server: binary round trips, listing and folders, puts over an
// existing file, and the server's reasons when it refuses.
#include "FtpServer.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "platform/Ftp.h"
#include "platform/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kPassword = QStringLiteral("s3cret-Pw9");

QByteArray allBytes() { return allByteValues(); }

QString localFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    return writeBytes(dir.filePath(name), data);
}
} // namespace

class TstFtp : public QObject {
    Q_OBJECT
    TempHome home;
    FtpServer server;
    FtpServer refusingServer;

private slots:
    void initTestCase()
    {
        for (FtpServer* s : {&server, &refusingServer}) {
            s->addUser(QStringLiteral("site"), kPassword);
            s->addUser(QStringLiteral("reader"), kPassword, true);
        }
        refusingServer.refuseRenameOver();
        QVERIFY2(server.start(), qPrintable(server.error()));
        QVERIFY2(refusingServer.start(), qPrintable(refusingServer.error()));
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
        QVERIFY(ftp.get(QStringLiteral("TarexERP.zip"), down));
        QCOMPARE(readBytes(down), allBytes());

        // A get of a missing file leaves no local file and names the server's reason.
        const FtpResult missing = ftp.get(QStringLiteral("Nothing.zip"), dir.filePath(QStringLiteral("n.zip")));
        QVERIFY(!missing.ok);
        QVERIFY2(missing.reason.contains(QStringLiteral("550")), qPrintable(missing.reason));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("n.zip"))));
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
            QVERIFY(!ftp.get(bad, QStringLiteral("/dev/null")).ok);
        }
        QCOMPARE(server.remoteFile(QStringLiteral("VerUpd/VerP0002.sql")), QByteArray("select 2"));
    }

    // A put over an existing file replaces it and leaves no temporary name, also on a server that
    // will not rename onto an existing name.
    void putOverExisting()
    {
        for (FtpServer* s : {&server, &refusingServer}) {
            s->writeRemoteFile(QStringLiteral("2425P0103.zip"), "old backup");
            QTemporaryDir dir;
            const QString up = localFile(dir, QStringLiteral("2425P0103.zip"), allBytes());
            Ftp ftp(s->account(QStringLiteral("site"), kPassword));
            const FtpResult r = ftp.put(up, QStringLiteral("2425P0103.zip"));
            QVERIFY2(r.ok, qPrintable(r.reason));
            QCOMPARE(s->remoteFile(QStringLiteral("2425P0103.zip")), allBytes());
            const QStringList left = QDir(s->root()).entryList(QDir::Files | QDir::Hidden);
            QVERIFY2(!left.join(QLatin1Char(' ')).contains(QStringLiteral(".part")), qPrintable(left.join(QLatin1Char(' '))));
        }
    }

    void refusedPutsLeaveTheOldFile_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("serverCode");
        QTest::newRow("read-only user") << "reader" << kPassword << "550";
        QTest::newRow("wrong password") << "site" << "wrong-one" << "530";
    }
    void refusedPutsLeaveTheOldFile()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, serverCode);
        server.writeRemoteFile(QStringLiteral("TRXExp.zip"), "old masters");
        QTemporaryDir dir;
        const QString up = localFile(dir, QStringLiteral("TRXExp.zip"), allBytes());
        Ftp ftp(server.account(user, password));
        const FtpResult r = ftp.put(up, QStringLiteral("TRXExp.zip"));
        QVERIFY(!r.ok);
        QVERIFY2(r.reason.contains(QStringLiteral("server: ") + serverCode), qPrintable(r.reason));
        QVERIFY(!r.message(QStringLiteral("FtpPutFile")).contains(password));
        QCOMPARE(server.remoteFile(QStringLiteral("TRXExp.zip")), QByteArray("old masters"));
        QVERIFY(!QDir(server.root()).entryList(QDir::Files | QDir::Hidden).join(' ').contains(QStringLiteral(".part")));
    }

    // A server that takes the connection and then says nothing ends the command once the stalled
    // timeout has passed, with that reason; by default a user waits tens of seconds, not minutes.
    void stalledServerGivesUpWithTheReason()
    {
        const FtpTimeouts standard = Ftp::timeouts();
        QVERIFY(standard.connectSeconds >= 10 && standard.connectSeconds <= 60);
        QVERIFY(standard.stalledSeconds >= 10 && standard.stalledSeconds <= 60);
        QTcpServer silent; // the system completes the connection; nobody answers on it
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        FtpAccount a = server.account(QStringLiteral("site"), kPassword);
        a.port = silent.serverPort();
        Ftp::setTimeouts({2, 2});
        Ftp ftp(a);
        QStringList names;
        const FtpResult r = ftp.list(&names);
        Ftp::setTimeouts(standard);
        QVERIFY(!r.ok);
        QVERIFY2(r.reason.startsWith(QStringLiteral("The server stopped answering: nothing came for 2 seconds (")), qPrintable(r.reason));
        QVERIFY(!r.reason.contains(kPassword));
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
