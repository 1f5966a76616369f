// Signed program builds and update scripts on a loopback FTP account, with a key pair of the test's
// own: what the About box offers, the head office's uploads through the update wizard, the fetch
// that replaces a stand-in program file, and the tampered, unsigned or broken files that change
// nothing.
#include "FtpServer.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "catalog/Users.h"
#include "catalog/FirmRegistry.h"
#include "catalog/Session.h"
#include "frame/AboutUs.h"
#include "frame/Messages.h"
#include "frame/ProgramUpgrade.h"
#include "frame/Waiting.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "platform/Signature.h"
#include "platform/TransferNames.h"
#include "transfer/TransferJobs.h"
#include "transfer/UpdateSoftware.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <cstdio>

using namespace tarex;
using namespace tarex::test;

namespace {
// Shared by both accounts on the test server. The unreachable-account test also searches the box's
// message for this text, so it must stay distinctive enough not to turn up in an ordinary error
// message.
const QString kPassword = QStringLiteral("Up-Gr4de-5");
const QByteArray kOldBuild = "OLD BUILD\x7f\x00\x01";
// The explicit length keeps the zero byte and the byte after it: 9 letters and spaces, CR, LF,
// 0x00 and 0xff make 13. Without it the array would end at the zero, and a transfer that cuts or
// converts binary data could go unnoticed.
const QByteArray kNewBuild = QByteArray("NEW BUILD\r\n\x00\xff", 13);

// The running build's version code, its predecessor's and the next build's version files.
QString runningCode() { return versionDigits(runningVersionText()); }
// The offset counts from the running build's code. If that were 1002005, an offset of 1 would name
// the file for 1002006 and -1 the one for 1002004, so the tests need no edit when the program's
// version moves on.
QString versionFile(qlonglong offset) { return TransferNames::versionFileName(QString::number(runningCode().toLongLong() + offset)); }

// Folders are listed along with files, so a staging folder left behind shows up in the
// comparisons. The list is sorted by name, which lets tests compare it with a fixed list, and a
// folder that does not exist gives an empty one.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
} // namespace

// One server, one key pair and two program folders serve the whole run. Qt Test calls initTestCase
// once, then init and cleanup around each test and each data row, so whatever a test changes in
// the shared state must be put back by init or by the test itself.
class TstProgramUpgrade : public QObject {
    Q_OBJECT
    TempHome home;
    // The account's files live under its root() on disk, so tests arrange and inspect the remote
    // side directly instead of through the FTP client being tested.
    FtpServer server;
    // Made once in initTestCase. publish signs with the secret half unless told otherwise, and
    // logIn stores the public half as the key to check against.
    Signature::KeyPair keys;
    QTemporaryDir siteDir; // the site's program folder
    QTemporaryDir hoDir;   // the head office's
    // Program paths handed to the restart hook, in order. It stands in for really starting a
    // program, and init empties it, so a test can tell that exactly one restart, or none, was
    // asked for.
    QStringList restarted;

    QString siteProgram() const { return QDir(siteDir.path()).filePath(QStringLiteral("TarexERP.exe")); }
    QString hoProgram() const { return QDir(hoDir.path()).filePath(QStringLiteral("TarexERP.exe")); }
    // Head office and plant share this one folder here, since both roles run in the same process.
    // A test that switches roles must empty it in between, or the plant would already hold the
    // scripts it is meant to fetch.
    QString localScripts() const { return TransferNames::transferFolder(TransferNames::Folder::VerUpd); }

    // A workstation of the site type on the loopback account; only the head office holds the
    // signing key.
    void logIn(const QString& siteType, const QString& user = QStringLiteral("ho"))
    {
        // The firm, the saved account, the key settings and the program path together make up the
        // role. Call this before opening a window or loading the account, and again to change role
        // within one test.
        session().firm.siteType = siteType;
        session().firm.siteCode = QStringLiteral("P01");
        server.account(user, kPassword).save();
        Settings::setValue(QString::fromLatin1(Signature::kPublicKeySetting), keys.publicKey);
        // Any other site type gets an empty secret key rather than the old value, so a key stored
        // by an earlier head office login cannot linger in the settings.
        Settings::setValue(QString::fromLatin1(Signature::kSecretKeySetting), siteType == u"HOFF" ? keys.secretKey : QString());
        ProgramUpgrade::setProgramFile(siteType == u"HOFF" ? hoProgram() : siteProgram());
    }
    // A file on the account and, unless told otherwise, its signature beside it: made for the file's
    // own name (or `signedName`) and version (a script's number, else the next build's code, or
    // `version`), with the test's key (or `secretKey`).
    void publish(const QString& relative, const QByteArray& data, bool withSignature = true, const QString& secretKey = QString(),
                 const QString& signedName = QString(), const QString& version = QString())
    {
        server.writeRemoteFile(relative, data);
        if (!withSignature)
            return;
        // The name goes into the signature as an argument, independent of where the file is
        // published. That is what lets a test place a sound signature for VerP0001.sql beside a
        // file called VerP0002.sql.
        const QString name = signedName.isEmpty() ? QFileInfo(relative).fileName() : signedName;
        QString v = version;
        // The version follows the signed name, not the published one. A name without a script
        // number, such as the program archive's, gets the running code plus one: with 1002005
        // running it is signed as 1002006, just new enough to be accepted.
        if (v.isEmpty())
            v = Signature::scriptVersion(name).isEmpty() ? QString::number(runningCode().toLongLong() + 1) : Signature::scriptVersion(name);
        QTemporaryDir work;
        // The bytes are signed from a work file called f, so the signature cannot pick up the
        // right name from the path by accident. The folder goes away at the end of the call, after
        // the signature has been copied to the account.
        const QString file = writeBytes(QDir(work.path()).filePath(QStringLiteral("f")), data);
        TRY_DB(Signature::signFile(file, name, v, file + QStringLiteral(".sig"), secretKey.isEmpty() ? keys.secretKey : secretKey));
        server.writeRemoteFile(Signature::fileName(relative), readBytes(file + QStringLiteral(".sig")));
    }
    // A program archive holding the entry with the bytes, as the account would carry it.
    QByteArray archiveOf(const QString& entry, const QByteArray& data)
    {
        QTemporaryDir work;
        // The work file carries the entry's name because the archive is written from the file
        // itself. The zip is read back into memory before the temporary folder is deleted on
        // return.
        const QString file = writeBytes(QDir(work.path()).filePath(entry), data);
        const QString zip = QDir(work.path()).filePath(QStringLiteral("a.zip"));
        Archive::write(zip, {file});
        return readBytes(zip);
    }
    ProgramUpgrade::Target siteTarget() const
    {
        // Used by the tests that call fetch directly instead of through the About box. The fixed
        // date keeps the dated name of a kept program independent of the day the tests run.
        return {siteProgram(), localScripts(), QDate(2014, 7, 5), keys.publicKey, runningCode()};
    }
    // The box shown and done with its look-up on the account.
    static void showAndLookUp(AboutUs& box)
    {
        box.show();
        // The look-up ends some time after show() returns, so this keeps the event loop turning
        // until the box reports it done. Reading the offer or the message label earlier would see
        // a half-filled box.
        QTRY_VERIFY_WITH_TIMEOUT(box.lookedUp(), 60000);
    }
    // The site's program folder and scripts folder as they were before the fetch.
    void verifyNothingChanged(const QStringList& scriptsBefore)
    {
        // The folder listing matters as much as the bytes: a single entry means neither a dated
        // copy of the old program nor a staging folder was left. Scripts are compared by name
        // only, so the caller takes scriptsBefore just before the fetch.
        QCOMPARE(readBytes(siteProgram()), kOldBuild);
        QCOMPARE(filesIn(siteDir.path()), QStringList{QStringLiteral("TarexERP.exe")});
        QCOMPARE(filesIn(localScripts()), scriptsBefore);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Messages are recorded instead of waiting for a click, so calls such as upgrade() can run
        // to their end and the tests read the texts back through Msg::shown and Msg::lastText.
        Msg::setScripted(true);
        keys = Signature::makeKeyPair();
        server.addUser(QStringLiteral("ho"), kPassword);
        // The third argument makes this account read-only, which refusedUploads needs to have its
        // put turned down.
        server.addUser(QStringLiteral("reader"), kPassword, true);
        QVERIFY2(server.start(), qPrintable(server.error()));
        // Must be set before any test installs a build: uploadThenFetch would otherwise try to
        // start the fake program file, whose content is only a few test bytes.
        AboutUs::setRestart([this](const QString& program) { restarted << program; });
        TRY_DB(session().registryDb = openRegistry());
    }
    void init()
    {
        Msg::clearShown();
        // The transfer windows' jobs are a logged-in user's.
        logInUser(QStringLiteral("OFFICE"), kLevelAdmin);
        restarted.clear();
        // The account is emptied of files and folders alike, so a version file or archive from the
        // previous test cannot change the next offer. VerUpd is then made again, empty, since most
        // tests expect it to exist.
        for (const QString& n : filesIn(server.root()))
            QFileInfo(QDir(server.root()).filePath(n)).isDir() ? void(QDir(QDir(server.root()).filePath(n)).removeRecursively())
                                                                 : void(QFile::remove(QDir(server.root()).filePath(n)));
        QDir(server.root()).mkdir(QStringLiteral("VerUpd"));
        QDir(localScripts()).removeRecursively();
        for (const QString& n : filesIn(siteDir.path()))
            QFile::remove(QDir(siteDir.path()).filePath(n));
        // The two folders start out with different builds: the site holds the old bytes and the
        // head office the new ones, so one comparison tells which build a program file came from.
        writeBytes(siteProgram(), kOldBuild);
        writeBytes(hoProgram(), kNewBuild);
        // The log grid shows every row of this table, so rows left from an earlier test would
        // break the row counts.
        session().registry().exec(QStringLiteral("DELETE FROM VERUPD"));
        // uploadThenFetch pretends to run an older build. Left in place, that code would make
        // later tests see the running build as newer than it is.
        ProgramUpgrade::setRunningCode({});
    }
    // Qt Test calls this after a failed test too, so a window left open by an early return does
    // not carry over into the next one.
    void cleanup() { closeAllWindows(); }
    void cleanupTestCase()
    {
        // Both overrides outlive this object, while the program path points into a temporary
        // folder that is deleted with it.
        ProgramUpgrade::setProgramFile({});
        ProgramUpgrade::setRunningCode({});
    }

    // What the account offers, from its two listings.
    void offerFromListings_data()
    {
        QTest::addColumn<QStringList>("top");
        QTest::addColumn<QStringList>("remoteScripts");
        QTest::addColumn<QString>("siteType");
        QTest::addColumn<QStringList>("localScripts");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("offered");
        // The test passes 1002005 as the running code, so of these two only the second is newer.
        // The rows that use this list expect an E in the tag, and a V wherever a script is missing
        // locally.
        const QStringList versions = {"ExeVer1002005.txt", "ExeVer1002006.txt"};
        // Each script comes with its signature, as on a real account. The expected lists hold only
        // the .sql names, so a .sig must never be offered as a script of its own.
        const QStringList scripts = {"VerP0012.sql", "VerP0012.sql.sig", "VerP0013.sql", "VerP0013.sql.sig"};
        QTest::newRow("newer build") << versions << QStringList{} << "PLNT" << QStringList{} << "E" << QStringList{};
        QTest::newRow("same build") << QStringList{"ExeVer1002005.txt", "TarexERP.zip"} << QStringList{} << "PLNT"
                                    << QStringList{} << "" << QStringList{};
        // Only the digits in the name count: 1009999 is above 1002005, so NOTES_1009999.txt
        // announces a build, while README.TXT has no digits and announces none.
        QTest::newRow("any TXT name is a version file") << QStringList{"README.TXT", "NOTES_1009999.txt"} << QStringList{}
                                                        << "DDIS" << QStringList{} << "E" << QStringList{};
        QTest::newRow("missing plant script") << QStringList{} << scripts << "PLNT" << QStringList{"VerP0012.sql"} << "V"
                                              << QStringList{"VerP0013.sql"};
        // Local and remote names are matched without regard to case; otherwise a site would fetch
        // scripts it already holds on every look-up.
        QTest::newRow("held in another case") << QStringList{} << scripts << "PLNT" << QStringList{"verp0012.SQL", "VERP0013.sql"}
                                              << "" << QStringList{};
        QTest::newRow("build and script") << versions << scripts << "PLNT" << QStringList{"VerP0012.sql"} << "EV"
                                          << QStringList{"VerP0013.sql"};
        QTest::newRow("DDIC takes none here") << QStringList{} << scripts << "DDIC" << QStringList{} << "" << QStringList{};
        // The plant's VerP0001.sql is passed over, and the two depot scripts come back in number
        // order although the listing has them reversed. Their names keep the case of the listing,
        // which a server with case-sensitive names needs for the fetch.
        QTest::newRow("DDIS takes its own family") << QStringList{} << QStringList{"VerP0001.sql", "verd0002.SQL", "VerD0001.sql"}
                                                   << "DDIS" << QStringList{} << "V" << QStringList{"VerD0001.sql", "verd0002.SQL"};
        // Each name misses the pattern in one way: two digits instead of four, letters for digits,
        // or something after .sql.
        QTest::newRow("only script names") << QStringList{} << QStringList{"VerP13.sql", "VerPABCD.sql", "VerP0014.sql.bak", "VerP0015.sqlx"}
                                           << "PLNT" << QStringList{} << "" << QStringList{};
        QTest::newRow("nothing new") << QStringList{"ExeVer1002004.txt"} << QStringList{"VerP0012.sql"} << "PLNT"
                                     << QStringList{"VerP0012.sql"} << "" << QStringList{};
    }
    void offerFromListings()
    {
        QFETCH(QStringList, top);
        QFETCH(QStringList, remoteScripts);
        QFETCH(QString, siteType);
        QFETCH(QStringList, localScripts);
        QFETCH(QString, tag);
        QFETCH(QStringList, offered);
        // The offer is worked out from plain lists, so these rows need no server, and names can be
        // tried that would be awkward to create on disk.
        const ProgramUpgrade::Offer o = ProgramUpgrade::offerFrom(top, remoteScripts, QStringLiteral("1002005"), siteType, localScripts);
        QCOMPARE(o.tag, tag);
        QCOMPARE(o.scripts, offered);
    }

    void keptProgramName()
    {
        const QDate date(2014, 7, 5);
        // The date goes in as day, month, year before the extension, or at the end when there is
        // none: 5 July 2014 becomes 05072014. The empty third argument means no name counts as
        // taken.
        QCOMPARE(ProgramUpgrade::keptProgramName(QStringLiteral("/p/TarexERP.exe"), date, {}), QStringLiteral("/p/TarexERP05072014.exe"));
        QCOMPARE(ProgramUpgrade::keptProgramName(QStringLiteral("/p/tarex"), date, {}), QStringLiteral("/p/tarex05072014"));
        // A second upgrade on one day keeps the first day's program too.
        const auto taken = [](const QString& p) { return p == u"/p/TarexERP05072014.exe"; };
        // Only the plain dated name is reported as taken, so the first counter tried, -2, is free.
        // Without the counter the second upgrade would overwrite the program kept by the first.
        QCOMPARE(ProgramUpgrade::keptProgramName(QStringLiteral("/p/TarexERP.exe"), date, taken),
                 QStringLiteral("/p/TarexERP05072014-2.exe"));
    }

    // The box on opening: version, the log newest first with its empty last row, and the offer read
    // from the account.
    void aboutBoxShowsVersionLogAndOffer()
    {
        logIn(QStringLiteral("PLNT"));
        Db& reg = session().registry();
        // The older entry is inserted first on purpose. Finding VerP0012 in the grid's first row
        // then shows that the box sorts the log instead of showing it in the order of insertion.
        reg.exec(QStringLiteral("INSERT INTO VERUPD (FSrNo, Years, DBN, LstQryUpd, UpDt) VALUES "
                                "(1, '2024-2025', 'TRXPLNTP012425', 'VerP0011', '02/05/2024 10:00'), "
                                "(1, '2024-2025', 'TRXPLNTP012425', 'VerP0012', '03/05/2024 11:30')"));
        // This names the running build itself, so no program is offered and the tag further down
        // is V alone.
        server.writeRemoteFile(versionFile(0), "File Ver\r\n");
        publish(QStringLiteral("VerUpd/VerP0012.sql"), "SELECT 12;\n");
        publish(QStringLiteral("VerUpd/VerP0013.sql"), "SELECT 13;\n");
        // VerP0012 is held locally without a signature file. The offer goes by the script's name,
        // so it still counts as held and only VerP0013 is left.
        writeBytes(QDir(localScripts()).filePath(QStringLiteral("VerP0012.sql")), "SELECT 12;\n");

        AboutUs box;
        showAndLookUp(box);
        QCOMPARE(box.LblFrom->text(), QStringLiteral("Version : "));
        QCOMPARE(box.LblVer->text(), runningVersionText());
        QCOMPARE(box.LblVer->property("tag").toString(), runningCode());
        // Two log entries and the empty last row.
        QCOMPARE(box.RegGrid->rowCount(), 3);
        QCOMPARE(box.RegGrid->item(0, 3)->text(), QStringLiteral("VerP0012"));
        QCOMPARE(box.RegGrid->item(0, 4)->text(), QStringLiteral("03/05/2024 11:30"));
        QCOMPARE(box.RegGrid->item(1, 3)->text(), QStringLiteral("VerP0011"));
        QVERIFY(!box.RegGrid->item(2, 3));
        QCOMPARE(box.RegGrid->horizontalHeaderItem(3)->text(), QStringLiteral("Version"));
        QCOMPARE(box.RegGrid->horizontalHeaderItem(4)->text(), QStringLiteral("Updation Dt."));
        // The first three columns are in the grid but hidden, so the visible Version and Updation
        // Dt. columns keep the indexes 3 and 4.
        for (int c = 0; c < 3; ++c)
            QVERIFY(box.RegGrid->isColumnHidden(c));
        QVERIFY(!box.CmdUpgrade->isHidden());
        QCOMPARE(box.CmdUpgrade->property("tag").toString(), QStringLiteral("V"));
        QCOMPARE(box.CmdUpgrade->text(), QStringLiteral("Upgrade Software"));
        QCOMPARE(box.CmbVerUpd->count(), 1);
        QCOMPARE(box.CmbVerUpd->itemText(0), QStringLiteral("VerP0013.sql"));
        QVERIFY(box.Lbl1->text().isEmpty());

        // Once it is fetched, nothing is left to offer.
        writeBytes(QDir(localScripts()).filePath(QStringLiteral("VerP0013.sql")), "SELECT 13;\n");
        // A second box is opened because the look-up of the first is already done and its offer
        // stays as it was read.
        AboutUs again;
        showAndLookUp(again);
        QVERIFY(again.CmdUpgrade->isHidden());
        QCOMPARE(again.CmdUpgrade->property("tag").toString(), QString());
    }

    void unreachableAccountShowsItsReason()
    {
        logIn(QStringLiteral("PLNT"));
        FtpAccount closed = server.account(QStringLiteral("ho"), kPassword);
        // Nothing is expected to listen on port 1 of the loopback address, so the connection is
        // refused at once and the test need not wait for a timeout.
        closed.port = 1;
        closed.save();
        session().registry().exec(QStringLiteral("INSERT INTO VERUPD (FSrNo, Years, DBN, LstQryUpd, UpDt) VALUES "
                                                 "(1, '2024-2025', 'C', 'VerP0001', '01/04/2024 09:00')"));
        AboutUs box;
        showAndLookUp(box);
        QVERIFY2(box.Lbl1->text().contains(QStringLiteral("DIR Err: ")), qPrintable(box.Lbl1->text()));
        // The reason is shown on screen, so the login data used for the attempt must not appear in
        // it.
        QVERIFY(!box.Lbl1->text().contains(kPassword));
        QCOMPARE(box.LblVer->text(), runningVersionText());
        // One log entry and the empty row: the log comes from the local registry and must fill
        // even when the account cannot be reached.
        QCOMPARE(box.RegGrid->rowCount(), 2);
        QVERIFY(box.CmdUpgrade->isHidden());
    }

    // A server that takes the connection and says nothing: the box shows at once with its version,
    // the look-up runs off the window's thread with the progress box and its Cancel up while the
    // windows' timers go on, and gives up with the reason; or a click on Cancel (through the window,
    // as the mouse gives it) stops it within a second.
    void stalledAccountDoesNotFreezeTheWindows_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("waited out") << false;
        QTest::newRow("cancelled") << true;
    }
    void stalledAccountDoesNotFreezeTheWindows()
    {
        QFETCH(bool, cancel);
        logIn(QStringLiteral("PLNT"));
        // The system completes connections to a listening socket, but nothing here ever writes the
        // greeting an FTP client waits for. The client therefore hangs in its first read, not in
        // connecting.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        FtpAccount stalled = server.account(QStringLiteral("ho"), kPassword);
        stalled.port = silent.serverPort();
        stalled.save();
        const FtpTimeouts standard = Ftp::timeouts();
        // Two seconds instead of the standard limits keeps the waited-out row short, and the
        // message checked below names the same figure. The setting is shared by all later tests,
        // hence the saved copy.
        Ftp::setTimeouts({2, 2});
        int ticks = 0;
        bool cancelShown = false;
        QElapsedTimer sinceClick;
        AboutUs box;
        QTimer clock;
        clock.setInterval(50);
        // This timer runs on the window's thread, so its count can only rise while the event loop
        // is free. If the look-up blocked that thread, ticks would stay at 0 and the progress box
        // would never be seen.
        connect(&clock, &QTimer::timeout, this, [&] {
            ++ticks;
            auto* wait = box.findChild<WaitingBox*>();
            auto* button = wait && wait->isVisible() ? wait->findChild<QPushButton*>(QStringLiteral("CmdCancel")) : nullptr;
            if (!button || !button->isVisible())
                return;
            cancelShown = true;
            // The click waits for the fifth tick, about 250 ms after the start, so that the
            // look-up is under way. The valid stopwatch then keeps later ticks from clicking
            // again.
            if (cancel && !sinceClick.isValid() && ticks > 4) {
                sinceClick.start();
                // The button's centre is mapped into the box's coordinates because the click goes
                // to the window and not to the button. A Cancel that is covered or blocked would
                // not receive it, whereas calling click() on the button would hide that.
                QTest::mouseClick(wait->windowHandle(), Qt::LeftButton, {}, button->mapTo(wait, button->rect().center()));
            }
        });
        clock.start();
        box.show();
        QCOMPARE(box.LblVer->text(), runningVersionText()); // before the account answers
        QTRY_VERIFY_WITH_TIMEOUT(box.lookedUp(), 30000);
        // Read before anything else is done, so that the time covers only the span from the click
        // to the end of the look-up. The value -1 marks that no click took place and fails the
        // check in the cancelled row.
        const qint64 stoppedAfter = sinceClick.isValid() ? sinceClick.elapsed() : -1;
        clock.stop();
        // Put back ahead of the checks below, since a failed check leaves the function at once and
        // later tests would then run with the two-second limits.
        Ftp::setTimeouts(standard);
        QVERIFY(ticks > 0);
        QVERIFY(cancelShown);
        if (cancel) {
            QVERIFY2(stoppedAfter >= 0 && stoppedAfter < 1000, qPrintable(QString::number(stoppedAfter)));
            QVERIFY2(box.Lbl1->text().contains(QStringLiteral("The listing of the top folder was cancelled.")), qPrintable(box.Lbl1->text()));
        } else {
            QVERIFY2(box.Lbl1->text().contains(QStringLiteral("The server stopped answering: nothing came for 2 seconds")),
                     qPrintable(box.Lbl1->text()));
        }
        QVERIFY(box.CmdUpgrade->isHidden());
    }

    // The head office publishes through its window; a plant's About box then installs the build and
    // the scripts, keeps the old program under its dated name and starts the new one.
    void uploadThenFetch()
    {
        logIn(QStringLiteral("HOFF"));
        // Two older version files are laid out: the upload has to remove the direct predecessor
        // and leave the one four builds back, which the checks after the upload confirm.
        server.writeRemoteFile(versionFile(-1), "predecessor\r\n");
        server.writeRemoteFile(versionFile(-4), "older\r\n");
        writeBytes(QDir(localScripts()).filePath(QStringLiteral("VerP0002.sql")), "UPDATE A SET B = 2;\n");
        writeBytes(QDir(localScripts()).filePath(QStringLiteral("VerP0001.sql")), "UPDATE A SET B = 1;\n");
        // rmdir removes only an empty folder, which holds here because init has just made it
        // afresh.
        QDir(server.root()).rmdir(QStringLiteral("VerUpd")); // the first upload makes it
        {
            // The inner block destroys the upload window before the same process takes on the
            // plant's role.
            UpdateSoftware w;
            w.show();
            w.programUpload();
            QCOMPARE(Msg::lastText(), QStringLiteral("Upload completed..."));
            QCOMPARE(w.Lbl1->text(), QStringLiteral("Exe upload completed."));
            QVERIFY(w.Lbl2->text().isEmpty());
            QVERIFY(w.isVisible());
            QVERIFY(w.CmdExe->isEnabled() && w.CmdVerUpd->isEnabled() && w.CmdClose->isEnabled());
            QCOMPARE(server.remoteFile(versionFile(0)), "File Ver : " + runningCode().toLatin1() + "\r\n");
            QCOMPARE(server.remoteFile(versionFile(-1)), QByteArray("<missing>")); // the predecessor
            QCOMPARE(server.remoteFile(versionFile(-4)), QByteArray("older\r\n"));
            QVERIFY(server.remoteFile(QStringLiteral("TarexERP.zip.sig"))
                        .startsWith("TarexERP signed file\nname: TarexERP.zip\nversion: " + runningCode().toLatin1() + "\nsize: "));
            QCOMPARE(filesIn(DataFolder::root()).filter(QStringLiteral("TarexERP")), QStringList{}); // the job's files are gone

            Msg::clearShown();
            w.versionUpload();
            QCOMPARE(Msg::lastText(), QStringLiteral("Upload completed."));
            QCOMPARE(w.Lbl1->text(), QStringLiteral("Version update upload completed."));
            QVERIFY(w.Lbl2->text().isEmpty());
            QVERIFY(w.isVisible() && w.CmdVerUpd->isEnabled());
            QCOMPARE(filesIn(QDir(server.root()).filePath(QStringLiteral("VerUpd"))),
                     (QStringList{"VerP0001.sql", "VerP0001.sql.sig", "VerP0002.sql", "VerP0002.sql.sig"}));
            // The signatures were made for the account only; the head office's own script folder
            // must not gather .sig files.
            QCOMPARE(filesIn(localScripts()), (QStringList{"VerP0001.sql", "VerP0002.sql"}));
        }

        // A newer build is announced; the plant runs the build before it and lacks both scripts.
        QDir(localScripts()).removeRecursively();
        // Three codes are in play. If the program's code were 1002005, the file would announce
        // 1002006, the archive would be signed as 1002005 and the plant would run as 1002004. The
        // archive is accepted because its signed version is above the running one, even though it
        // is not the announced number.
        server.writeRemoteFile(versionFile(1), "File Ver\r\n");
        logIn(QStringLiteral("PLNT"));
        ProgramUpgrade::setRunningCode(QString::number(runningCode().toLongLong() - 1));
        Msg::clearShown();
        AboutUs box;
        showAndLookUp(box);
        QCOMPARE(box.CmdUpgrade->property("tag").toString(), QStringLiteral("EV"));
        box.upgrade();
        QCOMPARE(Msg::lastText(), QStringLiteral("Upgradation completed..."));
        QCOMPARE(Msg::shown().size(), 1); // no warning before it
        QCOMPARE(readBytes(siteProgram()), kNewBuild);
        // On systems with permission bits, a file freshly unpacked or copied may lack the execute
        // bit, and then the restart would fail.
        QVERIFY(QFileInfo(siteProgram()).permissions() & QFileDevice::ExeOwner);
        const QString kept = ProgramUpgrade::keptProgramName(siteProgram(), session().serverNow().date(), {});
        QCOMPARE(readBytes(kept), kOldBuild);
        // The new program and the old one under its dated name.
        QCOMPARE(filesIn(siteDir.path()).size(), 2); // no staging folder left behind
        // Each script keeps its signature beside it: the login checks it again before it runs the script.
        QCOMPARE(filesIn(localScripts()), (QStringList{"VerP0001.sql", "VerP0001.sql.sig", "VerP0002.sql", "VerP0002.sql.sig"}));
        QCOMPARE(readBytes(QDir(localScripts()).filePath(QStringLiteral("VerP0002.sql"))), QByteArray("UPDATE A SET B = 2;\n"));
        for (const char* script : {"VerP0001.sql", "VerP0002.sql"}) {
            const QString path = QDir(localScripts()).filePath(QString::fromLatin1(script));
            // An empty answer means the file is accepted; otherwise the text is the reason for
            // refusal.
            QCOMPARE(Signature::scriptFileRefusal(path, Signature::fileName(path), keys.publicKey), QString());
        }
        QCOMPARE(restarted, QStringList{siteProgram()});
    }

    // A file that is not the one the head office signed for that name and version is never installed,
    // and the warning names the file and the reason: tampered or unsigned files, another key, and
    // signed files replayed under another name or version.
    void unsignedOrTamperedAppliesNothing_data()
    {
        // The damage text also steers the test: a row whose text contains the word archive takes
        // the program path and any other the script path. A new row must follow that wording.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("tampered archive") << "tampered archive" << "TarexERP.zip is refused: ";
        QTest::newRow("archive without signature") << "archive without signature" << "TarexERP.zip has no signature on the account.";
        QTest::newRow("archive with an oversized signature")
            << "archive with an oversized signature"
            << "The signature of TarexERP.zip could not be fetched. FtpGetFile Err: TarexERP.zip.sig is larger than the 4096 bytes";
        QTest::newRow("archive signed by another key") << "archive signed by another key"
                                                       << "TarexERP.zip is refused: its signature TarexERP.zip.sig was not made with the head office's key.";
        // The test fills in %1 with the archive's signed version and %2 with the running code, as
        // both depend on the program's version.
        QTest::newRow("older signed build, higher version file")
            << "older archive" << "TarexERP.zip is refused: it holds the build %1, which is not newer than the running build %2.";
        QTest::newRow("running build signed again") << "same archive" << "which is not newer than the running build";
        QTest::newRow("tampered script") << "tampered script" << "VerP0002.sql is refused: ";
        QTest::newRow("script without signature") << "script without signature" << "VerP0002.sql has no signature on the account.";
        QTest::newRow("signature of another file") << "signature of another file"
                                                   << "VerP0002.sql is refused: its signature was made for Other.sql, not for this name.";
        QTest::newRow("renamed signed script") << "renamed script"
                                               << "VerP0002.sql is refused: its signature was made for VerP0001.sql, not for this name.";
        QTest::newRow("depot script under a plant name") << "depot script"
                                                         << "VerP0002.sql is refused: its signature was made for VerD0002.sql, not for this name.";
    }
    void unsignedOrTamperedAppliesNothing()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        logIn(QStringLiteral("PLNT"));
        // One script is already held, so the comparison afterwards also shows that a refused fetch
        // does not remove what was there.
        writeBytes(QDir(localScripts()).filePath(QStringLiteral("VerP0001.sql")), "SELECT 1;\n");
        const QStringList before = filesIn(localScripts());
        const bool build = damage.contains(QStringLiteral("archive"));
        if (build) {
            // The version file announces a build well above the running one.
            server.writeRemoteFile(versionFile(5), "File Ver\r\n");
            const QByteArray zip = archiveOf(QStringLiteral("TarexERP.exe"), kNewBuild);
            const QString older = QString::number(runningCode().toLongLong() - 1);
            if (damage == u"archive signed by another key")
                publish(QStringLiteral("TarexERP.zip"), zip, true, Signature::makeKeyPair().secretKey);
            else if (damage == u"older archive") {
                // The signature itself is sound, only made for the running code minus one. With
                // 1002005 running, the version file announces 1002010 but the archive is signed as
                // 1002004, so it must be refused whatever the version file says.
                publish(QStringLiteral("TarexERP.zip"), zip, true, {}, {}, older);
                reason = reason.arg(older, runningCode());
            } else if (damage == u"same archive")
                publish(QStringLiteral("TarexERP.zip"), zip, true, {}, {}, runningCode());
            else
                publish(QStringLiteral("TarexERP.zip"), zip, damage != u"archive without signature");
            // The archive is swapped after signing. The replacement is itself a well-formed zip
            // with the right entry, so only the signature check can turn it down.
            if (damage == u"tampered archive")
                server.writeRemoteFile(QStringLiteral("TarexERP.zip"), archiveOf(QStringLiteral("TarexERP.exe"), "EVIL BUILD"));
            // 8192 bytes is twice the limit of 4096 named in the expected reason, so the fetch of
            // the signature has to stop before any check of it.
            if (damage == u"archive with an oversized signature")
                server.writeRemoteFile(QStringLiteral("TarexERP.zip.sig"), QByteArray(8192, 'x'));
        } else if (damage == u"renamed script") {
            // VerP0001.sql with its signature, copied on the account as VerP0002.sql.
            publish(QStringLiteral("VerUpd/VerP0002.sql"), "SELECT 1;\n", true, {}, QStringLiteral("VerP0001.sql"));
        } else if (damage == u"depot script") {
            publish(QStringLiteral("VerUpd/VerP0002.sql"), "DELETE FROM SaleM;\n", true, {}, QStringLiteral("VerD0002.sql"));
        } else {
            publish(QStringLiteral("VerUpd/VerP0002.sql"), "SELECT 2;\n", damage != u"script without signature");
            if (damage == u"tampered script")
                server.writeRemoteFile(QStringLiteral("VerUpd/VerP0002.sql"), "DROP TABLE MstItem;\n");
            if (damage == u"signature of another file") {
                publish(QStringLiteral("VerUpd/Other.sql"), "SELECT 3;\n");
                // Other.sql holds different bytes as well, yet the expected reason speaks of the
                // name. The order matters to the user: a wrong name explains more than a mismatch
                // in content.
                server.writeRemoteFile(QStringLiteral("VerUpd/VerP0002.sql.sig"), server.remoteFile(QStringLiteral("VerUpd/Other.sql.sig")));
            }
        }

        AboutUs box;
        showAndLookUp(box);
        // The offer rests on the listings alone, so a damaged file is still offered. It is only
        // refused once upgrade() has fetched it.
        QCOMPARE(box.CmdUpgrade->property("tag").toString(), build ? QStringLiteral("E") : QStringLiteral("V"));
        box.upgrade();
        verifyNothingChanged(before);
        QCOMPARE(restarted, QStringList{});
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().constFirst().icon, Msg::Icon::Warning);
        QVERIFY2(Msg::lastText().contains(reason), qPrintable(Msg::lastText()));
        QCOMPARE(box.Lbl1->text(), QStringLiteral("Nothing was upgraded."));
        // Both buttons are still there, so the user can try again once the account has been put
        // right, or close the box.
        QVERIFY(!box.CmdUpgrade->isHidden() && !box.CmdOk->isHidden());
    }

    // Scripts run in number order at login: a script that fails holds back the later ones.
    void scriptsStopAtTheFirstThatFails()
    {
        logIn(QStringLiteral("PLNT"));
        publish(QStringLiteral("VerUpd/VerP0003.sql"), "SELECT 3;\n");
        publish(QStringLiteral("VerUpd/VerP0001.sql"), "SELECT 1;\n");
        publish(QStringLiteral("VerUpd/VerP0002.sql"), "SELECT 2;\n");
        // Overwritten after signing, so the middle script of the three no longer matches its
        // signature.
        server.writeRemoteFile(QStringLiteral("VerUpd/VerP0002.sql"), "SELECT 2 -- changed\n");
        Ftp ftp(FtpAccount::load());
        // The offer lists the scripts backwards, so the result also shows that fetch works in
        // number order and not in the order it is given.
        const ProgramUpgrade::Fetched done = ProgramUpgrade::fetch(
            ftp, {QStringLiteral("V"), {"VerP0003.sql", "VerP0002.sql", "VerP0001.sql"}}, siteTarget());
        QCOMPARE(done.scriptsApplied, QStringList{QStringLiteral("VerP0001.sql")});
        QCOMPARE(filesIn(localScripts()), (QStringList{"VerP0001.sql", "VerP0001.sql.sig"}));
        QVERIFY(done.applied());
        // One problem for VerP0002, which is refused, and one for VerP0003, which is sound but
        // held back. The fetch still counts as applied because VerP0001 went in.
        QCOMPARE(done.problems.size(), 2);
        QCOMPARE(filesIn(QFileInfo(localScripts()).absolutePath()).filter(QStringLiteral("Stage")), QStringList{});
    }

    // A signed archive that does not give the program file leaves the old program in place.
    void brokenArchiveLeavesTheOldProgram_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::newRow("not an archive") << QByteArray("PK\x03\x04 cut short");
        QTest::newRow("without the program file") << archiveOf(QStringLiteral("Other.exe"), kNewBuild);
        // The empty array is only a marker: the test builds this archive itself when it finds the
        // value empty.
        QTest::newRow("entry with a folder part") << QByteArray(); // made below
    }
    void brokenArchiveLeavesTheOldProgram()
    {
        QFETCH(QByteArray, archive);
        logIn(QStringLiteral("PLNT"));
        if (archive.isEmpty()) {
            // A program file hidden below a folder is not the program file of the archive's top.
            archive = archiveOf(QStringLiteral("TarexERP.exe"), kNewBuild);
            // Both names are 12 characters long, so the lengths and offsets stored in the zip stay
            // right. All occurrences are replaced, so the archive's two records of the name agree
            // and only the path in it is at fault.
            archive.replace(QByteArray("TarexERP.exe"), QByteArray("../arexERP.e"));
        }
        // Signed after the change, so the signature passes and the refusal has to come from the
        // archive's content.
        publish(QStringLiteral("TarexERP.zip"), archive);
        Ftp ftp(FtpAccount::load());
        const ProgramUpgrade::Fetched done = ProgramUpgrade::fetch(ftp, {QStringLiteral("E"), {}}, siteTarget());
        QVERIFY(!done.applied());
        QCOMPARE(done.problems.size(), 1);
        verifyNothingChanged({});
    }

    // A program folder the upgrade cannot write in is told, and nothing is changed.
    void unwritableProgramFolder()
    {
        logIn(QStringLiteral("PLNT"));
        publish(QStringLiteral("TarexERP.zip"), archiveOf(QStringLiteral("TarexERP.exe"), kNewBuild));
        // A plain file takes the name the upgrade wants for its working folder, so that folder
        // cannot be made. Unlike a change of permissions, this also works when the tests run with
        // full rights.
        writeBytes(QDir(siteDir.path()).filePath(QStringLiteral("TarexERP-upgrade")), "in the way");
        Ftp ftp(FtpAccount::load());
        const ProgramUpgrade::Fetched done = ProgramUpgrade::fetch(ftp, {QStringLiteral("E"), {}}, siteTarget());
        QVERIFY(!done.applied());
        QVERIFY2(done.problems.value(0).contains(QStringLiteral("cannot be written")), qPrintable(done.problems.join(u'\n')));
        QCOMPARE(readBytes(siteProgram()), kOldBuild);
        // The file in the way must survive as well: the upgrade may not clear it to make room. It
        // sorts first because a hyphen comes before a dot.
        QCOMPARE(filesIn(siteDir.path()), (QStringList{"TarexERP-upgrade", "TarexERP.exe"}));
    }

    // A put the account refuses ends the upload with its reason; the window stays open for the next
    // job. Without a signing key nothing is uploaded at all.
    void refusedUploads_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("signingKey");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only account") << "reader" << true << "FtpPutFile Err: ";
        QTest::newRow("no signing key") << "ho" << false << "No signing key is set in this workstation's settings: nothing was uploaded.";
    }
    void refusedUploads()
    {
        QFETCH(QString, user);
        QFETCH(bool, signingKey);
        QFETCH(QString, message);
        logIn(QStringLiteral("HOFF"), user);
        // This has to follow logIn, which has just stored the secret key for the head office.
        if (!signingKey)
            Settings::setValue(QString::fromLatin1(Signature::kSecretKeySetting), QString());
        // Gives the script upload something to send, so that its failure comes from the account or
        // the missing key and not from an empty folder.
        writeBytes(QDir(localScripts()).filePath(QStringLiteral("VerP0001.sql")), "SELECT 1;\n");
        UpdateSoftware w;
        w.show();
        // Both jobs run in the same window, one after the other, which shows that a refused job
        // leaves the window ready for the next. The messages are cleared each time so that exactly
        // one is counted per job.
        for (QPushButton* b : {w.CmdExe, w.CmdVerUpd}) {
            Msg::clearShown();
            b->click();
            QCOMPARE(Msg::shown().size(), 1);
            QVERIFY2(Msg::lastText().startsWith(message), qPrintable(Msg::lastText()));
            QCOMPARE(Msg::shown().constFirst().icon, Msg::Icon::Critical);
            QVERIFY(w.isVisible());
            QVERIFY(w.CmdExe->isEnabled() && w.CmdVerUpd->isEnabled() && w.CmdExport->isEnabled() && w.CmdClose->isEnabled());
        }
        // An upload that fails must not leave part of a build or a lone signature behind, as a
        // site could otherwise be offered it.
        QCOMPARE(filesIn(server.root()), QStringList{QStringLiteral("VerUpd")});
        QCOMPARE(filesIn(QDir(server.root()).filePath(QStringLiteral("VerUpd"))), QStringList{});
    }

    // The head office's key from the program's switch: made and stored once, never replaced, and
    // only its public half printed.
    void signingKeySwitch()
    {
        // Earlier tests store a key pair through logIn, and the switch does not replace an
        // existing key, so both settings are emptied first.
        Settings::setValue(QString::fromLatin1(Signature::kSecretKeySetting), QString());
        Settings::setValue(QString::fromLatin1(Signature::kPublicKeySetting), QString());
        // With nothing stored, the key that comes with the program is used. After the switch the
        // stored one takes over.
        QCOMPARE(Signature::publicKey(), Signature::shippedPublicKey());
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        QCOMPARE(Signature::runSigningKeySwitch(out, err), 0);
        const QString secret = Signature::secretKey();
        QVERIFY(!secret.isEmpty());
        QVERIFY(Signature::publicKey() != Signature::shippedPublicKey());
        QByteArray printed(4096, '\0');
        // Writing has left the position at the end, so the stream is rewound before reading. The
        // buffer is then cut to the bytes really read, or the search would run over the padding as
        // well.
        std::rewind(out);
        printed.truncate(qsizetype(std::fread(printed.data(), 1, size_t(printed.size()), out)));
        QVERIFY(printed.contains(Signature::publicKey().toLatin1()));
        QVERIFY(!printed.contains(secret.toLatin1()));

        // The scripts a site takes by hand are signed with the same key by the second switch.
        QTemporaryDir work;
        const QString file = writeBytes(QDir(work.path()).filePath(QStringLiteral("VerP0001.sql")), "SELECT 1;\n");
        const QString other = writeBytes(QDir(work.path()).filePath(QStringLiteral("notes.sql")), "SELECT 2;\n");
        QCOMPARE(Signature::runSignScriptsSwitch({file}, out, err), 0);
        QCOMPARE(Signature::scriptFileRefusal(file, Signature::fileName(file), Signature::publicKey()), QString());
        QCOMPARE(Signature::runSignScriptsSwitch({other}, out, err), 1); // no update script: not signed
        QVERIFY(!QFileInfo::exists(Signature::fileName(other)));

        // A second run reports 1 and leaves the stored key alone. A new key would make every
        // signature already handed out fail at the sites that hold the old public half.
        QCOMPARE(Signature::runSigningKeySwitch(out, err), 1);
        QCOMPARE(Signature::secretKey(), secret);
        std::fclose(out);
        std::fclose(err);
    }
};

// Supplies the application object that the windows need and runs the slots in the order they are
// declared. The moc file is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TstProgramUpgrade)
#include "tst_program_upgrade.moc"
