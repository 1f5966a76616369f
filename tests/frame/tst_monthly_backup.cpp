// The monthly backup on the FTP account (loopback server, both back ends) and the main window's
// timed backup: when it is due, and that it runs on a worker and writes its outcome to its log.
#include "FtpServer.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "frame/CancellableWait.h"
#include "frame/Messages.h"
#include "frame/MonthlyBackup.h"
#include "frame/TarexMDI.h"
#include "catalog/Session.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/TransferNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kPassword = QStringLiteral("Up-L0ad-9");
const QDate kJuly(2024, 7, 5);

void fill(Db& db, int from, int to)
{
    for (int i = from; i <= to; ++i)
        db.exec(QStringLiteral("INSERT INTO lots (n, name, qty) VALUES (?, ?, ?)"), {i, QStringLiteral("LOT '%1'").arg(i), i * 1.125});
}

// Nothing of a backup is left in the data folder but the archive.
QStringList leftovers()
{
    QDir root(DataFolder::root());
    QStringList out = root.entryList({QStringLiteral("*.BAK")}, QDir::Files);
    out += root.entryList({QStringLiteral(".backup-*")}, QDir::Dirs | QDir::Hidden);
    return out;
}
// The step a backup of `stem` is in, read from the working folder and from what the program holds
// open: the catalog's copy open for writing (copy), only for reading (archive), the new archive
// beside it (check); the working folder gone (upload).
enum class Step { None, Copy, Archive, Check, Upload };
Step stepOf(const QString& stem)
{
    const QDir root(DataFolder::root());
    const QStringList work = root.entryList({QStringLiteral(".backup-*")}, QDir::Dirs | QDir::Hidden);
    if (work.isEmpty())
        return Step::Upload;
    const QDir w(root.filePath(work.first()));
    if (w.exists(stem + QStringLiteral(".zip")))
        return Step::Check;
    const QString bak = QFileInfo(w.filePath(stem + QStringLiteral(".BAK"))).canonicalFilePath();
    if (bak.isEmpty())
        return Step::None;
    bool writing = false, reading = false;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) != bak)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("flags:"))
                (line.mid(6).trimmed().toInt(nullptr, 8) & 3 ? writing : reading) = true;
    }
    return writing ? Step::Copy : reading ? Step::Archive : Step::None;
}
// The session of the server's workstation of an embedded plant with the timed backup on, at that
// site in year 2425.
Session& timedBackupSession(const RegisteredFirm& firm, const QString& siteCode = QStringLiteral("P01"))
{
    Session& s = session();
    s.firm.server.clear();
    s.firm.autoBackUp = QStringLiteral("1");
    s.firm.siteCode = siteCode;
    s.catalog = firm.catalog;
    s.yearCode = QStringLiteral("2425");
    return s;
}
} // namespace

class TstMonthlyBackup : public QObject {
    Q_OBJECT
    TempHome home;
    FtpServer server;
    std::unique_ptr<ScratchCatalog> m_bulk; // a catalog whose backup takes a while

private slots:
    void initTestCase()
    {
        server.addUser(QStringLiteral("site"), kPassword);
        server.addUser(QStringLiteral("reader"), kPassword, true);
        QVERIFY2(server.start(), qPrintable(server.error()));
    }

    // The account gets the archive as it was written locally; a second run in the month replaces it
    // there and in TRXBackup; the archived backup restores to the same rows.
    void uploadsAndReplacesTheMonthsArchive_data() { addBackendRows(); }
    void uploadsAndReplacesTheMonthsArchive()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        TRY_DB(cat.db().exec(QStringLiteral("CREATE TABLE lots (n INTEGER PRIMARY KEY, name VARCHAR(20), qty DECIMAL(12,3))")));
        TRY_DB(fill(cat.db(), 1, 3));
        const FtpAccount account = server.account(QStringLiteral("site"), kPassword);

        MonthlyBackupResult r = backupAndUploadDatabase(cat.db(), QStringLiteral("2425"), QStringLiteral("P01"), kJuly, account);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.stem, QStringLiteral("2425P0107"));
        QCOMPARE(r.archive, QDir(DataFolder::path(QStringLiteral("TRXBackup"))).filePath(QStringLiteral("2425P0107.zip")));
        QCOMPARE(server.remoteFile(QStringLiteral("2425P0107.zip")), readBytes(r.archive));
        QVERIFY(leftovers().isEmpty());

        TRY_DB(fill(cat.db(), 4, 6));
        const QByteArray first = readBytes(r.archive);
        r = backupAndUploadDatabase(cat.db(), QStringLiteral("2425"), QStringLiteral("P01"), kJuly.addDays(20), account);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(readBytes(r.archive) != first);
        QCOMPARE(server.remoteFile(QStringLiteral("2425P0107.zip")), readBytes(r.archive));
        QStringList entries;
        TRY_DB(entries = Archive::entries(r.archive));
        QCOMPARE(entries, QStringList{QStringLiteral("2425P0107.BAK")});
        QVERIFY(leftovers().isEmpty());

        // The backup in the account's archive restores to the catalog's rows, the later ones included.
        QTemporaryDir out;
        const QString down = out.filePath(QStringLiteral("down.zip"));
        writeBytes(down, server.remoteFile(QStringLiteral("2425P0107.zip")));
        TRY_DB(Archive::extract(down, out.path(), 1 << 30));
        ScratchCatalog copy(backend);
        TRY_DB(copy.db().restoreFrom(out.filePath(QStringLiteral("2425P0107.BAK"))));
        QStringList restored, original;
        TRY_DB(restored = tableRows(copy.db(), {QStringLiteral("lots")}));
        TRY_DB(original = tableRows(cat.db(), {QStringLiteral("lots")}));
        QCOMPARE(restored.size(), 6);
        QCOMPARE(restored, original);
        server.writeRemoteFile(QStringLiteral("2425P0107.zip"), {}); // the next row starts afresh
    }

    // An upload the account refuses keeps its earlier archive and comes back with the server's
    // reason; the new archive stays in TRXBackup. No server set: nothing leaves the workstation.
    void refusedUploads_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only user") << "reader" << kPassword << "The server refused the upload of 2425P0108.zip";
        QTest::newRow("wrong password") << "site" << "nope" << "did not let the user site in";
        QTest::newRow("no server") << "" << "" << "Please enter a server name!";
    }
    void refusedUploads()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        ScratchCatalog cat(QStringLiteral("sqlite"));
        TRY_DB(cat.db().exec(QStringLiteral("CREATE TABLE lots (n INTEGER PRIMARY KEY, name VARCHAR(20), qty DECIMAL(12,3))")));
        server.writeRemoteFile(QStringLiteral("2425P0108.zip"), "the account's earlier archive");
        const FtpAccount account = user.isEmpty() ? FtpAccount{} : server.account(user, password);
        const MonthlyBackupResult r =
            backupAndUploadDatabase(cat.db(), QStringLiteral("2425"), QStringLiteral("P01"), QDate(2024, 8, 1), account);
        QVERIFY(!r.ok());
        QVERIFY(r.archived);
        QCOMPARE(r.noServer, user.isEmpty());
        if (user.isEmpty())
            QCOMPARE(r.error, reason);
        else
            QVERIFY2(r.error.startsWith(QStringLiteral("FtpPutFile Err: ")) && r.error.contains(reason), qPrintable(r.error));
        QVERIFY(!r.error.contains(kPassword));
        QVERIFY(!r.summary().contains(QStringLiteral("uploaded.")));
        QCOMPARE(server.remoteFile(QStringLiteral("2425P0108.zip")), QByteArray("the account's earlier archive"));
        QStringList entries;
        TRY_DB(entries = Archive::entries(r.archive));
        QCOMPARE(entries, QStringList{QStringLiteral("2425P0108.BAK")});
        QVERIFY(leftovers().isEmpty());
    }

    // Cancel at each step of a backup that takes a while (a 32 MB catalog): the copy, the archive's
    // writing, its check, and before the upload. The work ends at the word (the stop is asked no more
    // than the steps' own checks after it said yes); before the upload the month's earlier archive is
    // left byte for byte, after it the new one stays; the account keeps its archive; nothing of the
    // work is left beside them.
    void cancelAtEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("copy") << int(Step::Copy);
        QTest::newRow("archive") << int(Step::Archive);
        QTest::newRow("check") << int(Step::Check);
        QTest::newRow("upload") << int(Step::Upload);
    }
    void cancelAtEachStep()
    {
        QFETCH(int, step);
        if (!m_bulk) {
            m_bulk = std::make_unique<ScratchCatalog>(QStringLiteral("sqlite"));
            TRY_DB(m_bulk->db().exec(QStringLiteral("CREATE TABLE bulk (n INTEGER PRIMARY KEY, b BLOB)")));
            TRY_DB(m_bulk->db().exec(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000) "
                                                    "INSERT INTO bulk SELECT n, randomblob(8192) FROM c")));
        }
        const QString stem = QStringLiteral("2425P0511");
        const QString archive = QDir(TransferNames::transferFolder(TransferNames::Folder::Backup)).filePath(stem + QStringLiteral(".zip"));
        QTemporaryDir src;
        TRY_DB(Archive::write(archive, {writeBytes(src.filePath(stem + QStringLiteral(".BAK")), "the month's earlier backup")}));
        const QByteArray before = readBytes(archive);
        server.writeRemoteFile(stem + QStringLiteral(".zip"), "the account's earlier archive");

        bool said = false;
        int askedAfter = 0;
        QElapsedTimer sinceSaid;
        const std::function<bool()> stopped = [&] {
            if (said) {
                ++askedAfter;
                return true;
            }
            if (stepOf(stem) != Step(step))
                return false;
            said = true;
            sinceSaid.start();
            return true;
        };
        const FtpAccount account = server.account(QStringLiteral("site"), kPassword);
        Ftp ftp(account);
        ftp.setProgress([&](const FtpProgress&) { return !stopped(); });
        const MonthlyBackupResult r =
            backupAndUploadDatabase(m_bulk->db(), QStringLiteral("2425"), QStringLiteral("P05"), QDate(2024, 11, 5), account, &ftp, stopped);
        const qint64 ms = sinceSaid.isValid() ? sinceSaid.elapsed() : -1;
        qInfo("ended %lld ms after the word, which was asked %d times more", ms, askedAfter);
        QVERIFY2(said, qPrintable(r.summary()));
        QVERIFY2(askedAfter <= 3, qPrintable(QString::number(askedAfter)));
        QVERIFY2(r.cancelled && !r.uploaded, qPrintable(r.summary()));
        if (Step(step) == Step::Upload) {
            QVERIFY(r.archived);
            QCOMPARE(r.error, QStringLiteral("The upload was cancelled."));
            QVERIFY(readBytes(archive) != before);
            QStringList entries;
            TRY_DB(entries = Archive::entries(archive));
            QCOMPARE(entries, QStringList{stem + QStringLiteral(".BAK")});
        } else {
            QVERIFY(!r.archived);
            QCOMPARE(r.error, QStringLiteral("The backup was cancelled; nothing of it was kept."));
            QCOMPARE(readBytes(archive), before);
        }
        QCOMPARE(server.remoteFile(stem + QStringLiteral(".zip")), QByteArray("the account's earlier archive"));
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(QDir(TransferNames::transferFolder(TransferNames::Folder::Backup)).entryList({stem + QStringLiteral("*")}, QDir::Files | QDir::Hidden),
                 QStringList{stem + QStringLiteral(".zip")});
    }

    // A backup the catalog cannot give stops at once: no archive, nothing uploaded.
    void backupFailureStops()
    {
        ScratchCatalog cat(QStringLiteral("sqlite"));
        cat.db().connection().close();
        const MonthlyBackupResult r = backupAndUploadDatabase(cat.db(), QStringLiteral("2425"), QStringLiteral("P01"),
                                                              QDate(2024, 9, 1), server.account(QStringLiteral("site"), kPassword));
        QVERIFY(!r.archived && !r.uploaded);
        QVERIFY2(r.error.startsWith(QStringLiteral("The backup could not be taken")), qPrintable(r.error));
        QVERIFY(!QFile::exists(r.archive));
        QCOMPARE(server.remoteFile(QStringLiteral("2425P0109.zip")), QByteArray("<missing>"));
        QVERIFY(leftovers().isEmpty());
    }

    void timedBackupDecision_data()
    {
        QTest::addColumn<QString>("svr");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("lastSlot");
        QTest::addColumn<QString>("slot");
        const QTime noon(12, 0), four(16, 0);
        QTest::newRow("host in other letter case") << "PlantSrv" << "plantsrv" << "1" << noon << "" << "202407051200";
        QTest::newRow("server with a port") << "plantsrv:5433" << "PLANTSRV" << "1" << four << "" << "202407051600";
        QTest::newRow("another workstation") << "PlantSrv" << "store2" << "1" << noon << "" << "";
        QTest::newRow("server on this machine") << "localhost" << "store2" << "1" << noon << "" << "202407051200";
        QTest::newRow("embedded firm") << "" << "store2" << "1" << noon << "" << "202407051200";
        QTest::newRow("flag empty") << "" << "store2" << "" << four << "" << "202407051600";
        QTest::newRow("flag 0") << "" << "store2" << "0" << noon << "" << "";
        QTest::newRow("11:59") << "" << "store2" << "1" << QTime(11, 59, 59) << "" << "";
        QTest::newRow("12:00:59") << "" << "store2" << "1" << QTime(12, 0, 59) << "" << "202407051200";
        QTest::newRow("16:01") << "" << "store2" << "1" << QTime(16, 1) << "" << "";
        QTest::newRow("second tick in the slot") << "" << "store2" << "1" << QTime(12, 0, 1) << "202407051200" << "";
        QTest::newRow("the day before's slot") << "" << "store2" << "1" << noon << "202407041200" << "202407051200";
    }
    void timedBackupDecision()
    {
        QFETCH(QString, svr);
        QFETCH(QString, host);
        QFETCH(QString, flag);
        QFETCH(QTime, time);
        QFETCH(QString, lastSlot);
        QFETCH(QString, slot);
        Firm firm;
        firm.server = svr;
        firm.autoBackUp = flag;
        QCOMPARE(timedBackupSlot(firm, host, QDateTime(kJuly, time), lastSlot), slot);
    }

    // The clock's backup runs on a worker with its own connection, once per slot even across a
    // restart of the program, and logs its outcome; with no account the archive stays local.
    void timedBackupRunsAndLogs()
    {
        RegisteredFirm firm(QStringLiteral("sqlite"));
        Session& s = timedBackupSession(firm);
        const QDateTime noon(kJuly, QTime(12, 0, 0));
        {
            TimedBackup clock;
            QSignalSpy done(&clock, &TimedBackup::finished);
            QVERIFY(clock.tick(noon));
            QVERIFY(!clock.tick(noon.addSecs(1)));
            QVERIFY(done.wait(60000));
            clock.wait();
            QVERIFY(!clock.tick(noon.addSecs(2)));
        }
        const QString archive = QDir(DataFolder::path(QStringLiteral("TRXBackup"))).filePath(QStringLiteral("2425P0107.zip"));
        QStringList entries;
        TRY_DB(entries = Archive::entries(archive));
        QCOMPARE(entries, QStringList{QStringLiteral("2425P0107.BAK")});
        QString log = QString::fromUtf8(readBytes(TimedBackup::logFile()));
        QVERIFY2(log.startsWith(QStringLiteral("05/07/2024 12:00  2425P0107.zip backed up into TRXBackup; no FTP account is set")),
                 qPrintable(log));

        TimedBackup restarted;
        QVERIFY(!restarted.tick(noon.addSecs(30)));
        // At four the account is set and the archive goes up.
        FtpAccount account = server.account(QStringLiteral("site"), kPassword);
        TRY_DB(account.save());
        QVERIFY(restarted.tick(QDateTime(kJuly, QTime(16, 0, 5))));
        restarted.wait();
        log = QString::fromUtf8(readBytes(TimedBackup::logFile()));
        QVERIFY2(log.split(QLatin1Char('\n'), Qt::SkipEmptyParts).last()
                     == QStringLiteral("05/07/2024 16:00  2425P0107.zip backed up and uploaded."),
                 qPrintable(log));
        QCOMPARE(server.remoteFile(QStringLiteral("2425P0107.zip")), readBytes(archive));
        s.catalog.clear();
    }

    // Closing the main window while the timed backup runs says that it waits for the backup, and
    // closes once the backup has ended: here an upload held up by a server that takes the connection
    // and says nothing, until the stalled timeout gives it up with that reason; or, with Cancel
    // pressed in the progress box, within a moment (well before the server's 20 second bound), the
    // log saying it was cancelled. Nothing of it is left in the data folder.
    void closingTheWindowWhileTheTimedBackupRuns_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("whileArchiving"); // Cancel pressed while the archive is written, else during the upload
        QTest::addColumn<QString>("logged");
        QTest::newRow("waits") << false << false << "stopped answering";
        QTest::newRow("cancelled") << true << false << "was cancelled";
        QTest::newRow("cancelled while archiving") << true << true << "was cancelled; nothing of it was kept";
    }
    void closingTheWindowWhileTheTimedBackupRuns()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, whileArchiving);
        QFETCH(QString, logged);
        Msg::setScripted(true);
        Msg::clearShown();
        RegisteredFirm firm(QStringLiteral("sqlite"));
        Session& s = timedBackupSession(firm);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        FtpAccount account = server.account(QStringLiteral("site"), kPassword);
        account.port = silent.serverPort();
        TRY_DB(account.save());
        const FtpTimeouts standard = Ftp::timeouts();
        const int bound = cancel ? 20 : 2;
        Ftp::setTimeouts({bound, bound});
        TimedBackup::setOnTheClock(false); // the test starts the backup itself

        QPointer<TarexMDI> mdi = TarexMDI::instance();
        QPointer<TimedBackup> clock = mdi->findChild<TimedBackup*>();
        QVERIFY(clock);
        const QDate day(2024, 8, whileArchiving ? 7 : cancel ? 6 : 5);
        const QString archive = QDir(TransferNames::transferFolder(TransferNames::Folder::Backup)).filePath(QStringLiteral("2425P0108.zip"));
        QByteArray before;
        QTimer poll;
        QElapsedTimer sincePressed;
        if (whileArchiving) {
            // A catalog whose archive takes a while to write, and the month's earlier archive.
            std::unique_ptr<Db> db;
            TRY_DB(db = firm.openCatalog());
            TRY_DB(db->exec(QStringLiteral("CREATE TABLE bulk (n INTEGER PRIMARY KEY, b BLOB)")));
            TRY_DB(db->exec(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000) "
                                           "INSERT INTO bulk SELECT n, randomblob(8192) FROM c")));
            QTemporaryDir src;
            TRY_DB(Archive::write(archive, {writeBytes(src.filePath(QStringLiteral("2425P0108.BAK")), "the month's earlier backup")}));
            before = readBytes(archive);
            poll.setInterval(2);
            QObject::connect(&poll, &QTimer::timeout, [&, w = QPointer<QWidget>(mdi.data())] {
                auto* button = w ? WaitingBox::of(w)->findChild<QPushButton*>(QString::fromLatin1(CancellableWait::kCancelName)) : nullptr;
                if (button && button->isVisible() && stepOf(QStringLiteral("2425P0108")) == Step::Archive) {
                    poll.stop();
                    sincePressed.start();
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            });
            poll.start();
        }
        QVERIFY(clock->tick(QDateTime(day, QTime(12, 0, 0))));
        QVERIFY(clock->running());
        if (cancel && !whileArchiving) {
            QVERIFY(silent.waitForNewConnection(60000)); // the backup is taken, the upload under way
            QTimer::singleShot(300, [w = QPointer<QWidget>(mdi.data())] {
                if (auto* button = w ? WaitingBox::of(w)->findChild<QPushButton*>(QString::fromLatin1(CancellableWait::kCancelName)) : nullptr)
                    QTest::mouseClick(button, Qt::LeftButton);
            });
        }
        QElapsedTimer t;
        t.start();
        mdi->close();
        const qint64 ms = t.elapsed();
        poll.stop();
        if (whileArchiving) {
            QVERIFY(sincePressed.isValid()); // pressed while the archive was written
            qInfo("closed %lld ms after Cancel", sincePressed.elapsed());
            QCOMPARE(readBytes(archive), before);
        }
        QVERIFY(!clock || !clock->running());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Ftp::setTimeouts(standard);
        TimedBackup::setOnTheClock(true);
        QVERIFY2(!cancel || ms < 10000, qPrintable(QString::number(ms)));
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::lastText(), QString::fromLatin1(kClosingWaitsForBackup));
        const QStringList log = QString::fromUtf8(readBytes(TimedBackup::logFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(log.last().startsWith(formatDate(day) + QStringLiteral(" 12:00  ")) && log.last().contains(logged), qPrintable(log.last()));
        QCOMPARE(leftovers(), QStringList());
        s.catalog.clear();
    }

    // The backup before an upload runs off the window's thread, on a connection of its own, under the
    // progress box. Here it waits for another backup of the program, whose upload a server that never
    // answers holds up: meanwhile the window's events go on (a timer's ticks, the longest gap between
    // them well under the wait), and the backup then goes up whole; or Cancel, pressed during the
    // wait, ends it at once (the other backup still under way), nothing of it kept.
    void backupBeforeUploadLeavesTheWindowFree_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("cancel");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(", uploaded"))) << b << false;
            QTest::newRow(qPrintable(b + QStringLiteral(", cancelled"))) << b << true;
        }
    }
    void backupBeforeUploadLeavesTheWindowFree()
    {
        QFETCH(QString, backend);
        QFETCH(bool, cancel);
        Msg::setScripted(true);
        RegisteredFirm firm(backend);
        const QString failed = logInSetupAdmin(firm);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        Session& s = session();
        s.firm.siteCode = QStringLiteral("P03");
        s.yearCode = QStringLiteral("2425");
        const auto loggedOut = qScopeGuard([&s] {
            s.catalogDb.reset();
            s.catalog.clear();
        });
        const FtpAccount good = server.account(QStringLiteral("site"), kPassword);
        TRY_DB(good.save());
        const QString remote = QStringLiteral("2425P03%1.zip").arg(s.serverNow().date().month(), 2, 10, QLatin1Char('0'));
        server.writeRemoteFile(remote, "earlier");
        const FtpTimeouts standard = Ftp::timeouts();
        Ftp::setTimeouts({4, 4});
        const auto timeoutsBack = qScopeGuard([standard] { Ftp::setTimeouts(standard); });

        // The other backup: its upload taken by a server that says nothing, for 4 seconds.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        FtpAccount mute = good;
        mute.port = silent.serverPort();
        std::atomic_bool otherDone{false};
        std::thread other([&] {
            try {
                std::unique_ptr<Db> db = firm.openCatalog();
                backupAndUploadDatabase(*db, QStringLiteral("2425"), QStringLiteral("P04"), kJuly, mute);
            } catch (...) {
            }
            otherDone = true;
        });
        const auto joined = qScopeGuard([&other] {
            if (other.joinable())
                other.join();
        });
        QVERIFY(silent.waitForNewConnection(60000)); // it holds the program's backups now

        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QElapsedTimer clock, sinceTick;
        int ticks = 0;
        qint64 longest = 0;
        QTimer beat;
        beat.setInterval(20);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = qMax(longest, sinceTick.restart());
            ++ticks;
        });
        if (cancel)
            QTimer::singleShot(500, &window, [&window] {
                if (auto* button = WaitingBox::of(&window)->findChild<QPushButton*>(QString::fromLatin1(CancellableWait::kCancelName)))
                    QTest::mouseClick(button, Qt::LeftButton);
            });
        MonthlyBackupResult r;
        clock.start();
        sinceTick.start();
        beat.start();
        {
            CancellableWait wait(&window);
            r = backupAndUploadDatabase(wait);
        }
        beat.stop();
        const qint64 took = clock.elapsed();
        const bool otherStillRunning = !otherDone;
        qInfo("the backup took %lld ms; the window's longest stall %lld ms over %d ticks", took, longest, ticks);
        QVERIFY(ticks > 0);
        QVERIFY2(longest < 2000, qPrintable(QString::number(longest))); // half the other backup's hold
        if (cancel) {
            QVERIFY2(r.cancelled && !r.archived && !r.uploaded, qPrintable(r.summary()));
            QCOMPARE(r.error, QStringLiteral("The backup was cancelled; nothing of it was kept."));
            QVERIFY(otherStillRunning); // ended at the word, not when the other backup let it go
            QCOMPARE(server.remoteFile(remote), QByteArray("earlier"));
        } else {
            QVERIFY2(r.ok(), qPrintable(r.summary()));
            QVERIFY2(took >= 1000, qPrintable(QString::number(took))); // it waited for the other backup
            QCOMPARE(server.remoteFile(remote), readBytes(r.archive));
        }
        other.join();
        QCOMPARE(leftovers(), QStringList());
    }

    // With TRXBackup refusing files the timed backup fails: finished() says so, its line goes into
    // the data folder's own log, the slot does not run again in its minute, and the next slot does.
    void timedBackupFailureIsReported()
    {
        RegisteredFirm firm(QStringLiteral("sqlite"));
        Session& s = timedBackupSession(firm, QStringLiteral("P02"));
        TRY_DB(FtpAccount{}.save());
        QFile::remove(TimedBackup::fallbackLogFile());
        QFile::remove(TimedBackup::logFile());
        const QDateTime noon(QDate(2024, 10, 7), QTime(12, 0, 0));
        UnwritableFolder trx(DataFolder::path(QStringLiteral("TRXBackup")));
        if (!trx.held())
            QSKIP("No folder can be made to refuse new files here.");

        TimedBackup clock;
        QSignalSpy done(&clock, &TimedBackup::finished);
        QVERIFY(clock.tick(noon));
        QVERIFY(done.wait(60000));
        const QString line = done.first().at(0).toString();
        QCOMPARE(done.first().at(1).toBool(), false);
        QVERIFY2(line.startsWith(QStringLiteral("07/10/2024 12:00  2425P0210.zip not backed up: ")), qPrintable(line));
        QVERIFY2(QString::fromUtf8(readBytes(TimedBackup::fallbackLogFile())) == line + QLatin1Char('\n'),
                 qPrintable(readBytes(TimedBackup::fallbackLogFile())));
        clock.wait();
        QVERIFY(!clock.tick(noon.addSecs(30)));

        trx.release();
        QVERIFY(clock.tick(noon.addSecs(4 * 3600)));
        QVERIFY(done.wait(60000));
        QCOMPARE(done.at(1).at(1).toBool(), true);
        QVERIFY(readBytes(TimedBackup::logFile()).contains("07/10/2024 16:00  2425P0210.zip backed up into TRXBackup"));
        clock.wait();
        s.catalog.clear();
    }
};

QTEST_MAIN(TstMonthlyBackup)
#include "tst_monthly_backup.moc"
