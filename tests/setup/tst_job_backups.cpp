// The backups that work goes on from (the update scripts' at login, the year close's) run beside the
// window under the progress box with Cancel, or on the catalog alone with a stop check: cancelled,
// nothing of the backup is kept and the work that needed it does not go on; left alone, the backup is
// taken and the work goes on.
#include "BackendRows.h"
#include "SlowBackup.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "YearCloseFixture.h"
#include "RecordedProgress.h"
#include "catalog/ClosedYear.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginYear.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/Messages.h"
#include "frame/MonthlyBackup.h"
#include "platform/BackupRoute.h"
#include "platform/DataFolder.h"
#include "platform/UnfinishedCatalog.h"
#include "setup/YearClose.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
QStringList backups() { return QDir(DataFolder::path(QStringLiteral("Backup"))).entryList(QDir::Files); }

YearCloseRequest closeOfTheLogin() { return closeOfTheLoginYear(session()); }
} // namespace

class TstJobBackups : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;

    // Nothing of a close is left: no year, no catalog of it, no attempt, no backup file.
    void verifyNoClose()
    {
        QCOMPARE(yearRows(kNextYear), 0);
        QVERIFY(!Db::catalogExists(firm->server, kNextCatalog));
        QCOMPARE(attemptsLeft(firm->server), QStringList());
        QCOMPARE(backups(), QStringList());
    }

private slots:
    void initTestCase_data() { addBackendRows(); }
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
    }
    void init() { Msg::clearShown(); }
    void cleanup()
    {
        closeAllWindows();
        settle();
        session().catalogDb.reset();
        session().otherYearDb.reset();
        if (firm)
            try {
                dropUnfinishedCatalog(firm->server, kNextCatalog);
            } catch (const DbError&) {
            }
        firm.reset();
        session().resetLogin();
        QDir(DataFolder::path(QStringLiteral("Backup"))).removeRecursively();
    }

    // Cancel in the box while the backup before the update scripts runs: nothing of it is kept and
    // no script runs. The next login takes the backup and applies the script.
    void updateScriptsWaitForTheirBackup()
    {
        firm = std::make_unique<RegisteredFirm>(globalBackend());
        TRY_DB(makeBackupSlow(*firm->openCatalog()));
        Session& s = session();
        s.resetLogin();
        s.registryDb = openRegistry();
        s.firm = *defaultFirm(*s.registryDb);
        writeUpdateScript(QStringLiteral("VerP0001.sql"), QStringLiteral("CREATE TABLE upd_t (n INTEGER)"));
        const QDateTime now(QDate(2024, 6, 10), QTime(9, 5, 30));
        PreparedYear y;
        {
            const BackupRoute route(backupsBesideWindow(nullptr));
            CancelWhenShown cancel;
            TRY_DB(y = prepareLoginYear(1, firm->years, now));
            QVERIFY(cancel.pressed);
        }
        QVERIFY2(y.ok(), qPrintable(y.error));
        QVERIFY(y.updates.backupCancelled);
        QVERIFY(y.updates.applied.isEmpty());
        QCOMPARE(y.updates.failureMessage(),
                 QStringLiteral("The backup before the update scripts was cancelled: nothing of it was kept and no update "
                                "script was applied. They are applied, after a backup, at the next login."));
        QCOMPARE(backups(), QStringList());
        QVERIFY(!s.catalogConn().hasTable(QStringLiteral("upd_t")));
        QCOMPARE(s.registry().scalar(QStringLiteral("SELECT COUNT(*) FROM VERUPD")).toInt(), 0);
        QCOMPARE(s.registry().scalar(QStringLiteral("SELECT LstQryUpd FROM CYEAR")).toString(), QString());

        {
            const BackupRoute route(backupsBesideWindow(nullptr));
            TRY_DB(y = prepareLoginYear(1, firm->years, now.addSecs(60)));
        }
        QVERIFY(!y.updates.failed());
        QCOMPARE(y.updates.applied, QStringList{QStringLiteral("VerP0001")});
        QCOMPARE(backups(), QStringList{QStringLiteral("P012425202406100906.BAK")});
        QVERIFY(s.catalogConn().hasTable(QStringLiteral("upd_t")));
    }

    // The year close stopped at its backup, by the box's Cancel under the setup window's route or by
    // the stop check of a close on the catalog alone: it says so, makes no year and keeps nothing.
    void yearCloseStopsWithItsBackup_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("Cancel in the box") << true;
        QTest::newRow("stop check on the catalog alone") << false;
    }
    void yearCloseStopsWithItsBackup()
    {
        QFETCH(bool, window);
        firm = logInWithAYear(globalBackend());
        if (QTest::currentTestFailed())
            return;
        Db& current = session().catalogConn();
        const QStringList before = tableRows(current, {QStringLiteral("MSys"), QStringLiteral("AmtTrans"), QStringLiteral("AcOpenAmt")});
        RecordedProgress progress;
        QString failure;
        if (window) {
            TRY_DB(makeBackupSlow(current));
            QWidget owner;
            owner.show();
            SetupJob job = yearCloseJob();
            job.restartsProgram = false;
            CancelWhenShown cancel;
            QCOMPARE(runSetupJob(job, progress, &owner), JobOutcome::Failed);
            QVERIFY(cancel.pressed);
            failure = Msg::lastText();
            QVERIFY2(failure.startsWith(QStringLiteral("Year close stopped.\n")), qPrintable(failure));
        } else {
            YearCloseRequest r = closeOfTheLogin();
            // The word comes once the copy has begun (the first ask is before it).
            int asked = 0;
            r.stopped = [&asked] { return ++asked > 1; };
            try {
                closeYearIntoNewCatalog(session().registry(), current, r, progress);
                QFAIL("the close went on without its backup");
            } catch (const DbError& e) {
                QCOMPARE(e.nativeCode(), Db::kCancelled);
                failure = e.message();
            }
            QVERIFY(asked > 1);
        }
        QVERIFY2(failure.contains(QStringLiteral("The backup was cancelled, so the year 2014-2015 was not closed: nothing of "
                                                 "that backup was kept, no catalog of the year 2015-2016 was made")),
                 qPrintable(failure));
        verifyNoClose();
        QCOMPARE(tableRows(current, {QStringLiteral("MSys"), QStringLiteral("AmtTrans"), QStringLiteral("AcOpenAmt")}), before);
        QVERIFY(!closedInto(current));
    }

    // Left alone, the close run by the setup window takes its backups beside the window and goes on to
    // the new year.
    void yearCloseBacksUpAndGoesOn()
    {
        firm = logInWithAYear(globalBackend());
        if (QTest::currentTestFailed())
            return;
        QWidget owner;
        owner.show();
        SetupJob job = yearCloseJob();
        job.restartsProgram = false;
        RecordedProgress progress;
        QCOMPARE(runSetupJob(job, progress, &owner), JobOutcome::Done);
        QCOMPARE(Msg::lastText(), QStringLiteral("New year creation completed"));
        QCOMPARE(yearRows(kNextYear), 1);
        for (const char* f : {"TRXDIST0011415.BAK", "TRXDIST0011516.BAK", "HO-BK-Delt-001-1516.BAK", "HO-BK-Delt-001-1516.zip"})
            QVERIFY2(QFileInfo(backupFile(QString::fromLatin1(f))).isFile(), f);
    }
};

QTEST_MAIN(TstJobBackups)
#include "tst_job_backups.moc"
