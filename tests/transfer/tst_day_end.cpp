// The day end of a depot and its undo: the date check of the next working date, the sales documents
// locked and the working dates moved in one transaction, the month's backup left on a loopback FTP
// account (or its failure told), the restart, and "Undo Day End" taking the last day back.
#include "FtpServer.h"
#include "TestSupport.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "catalog/WorkingDays.h"
#include "frame/Login.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/TarexMDI.h"
#include "platform/DbError.h"
#include "platform/TransferNames.h"
#include "setup/SoftwareSetup.h"
#include "transfer/DayEndFrame.h"
#include "transfer/TransferScreens.h"
#include "transfer/UpdateSoftware.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kPassword = QStringLiteral("Dep0t-Sh4re");
const QString kYear = QStringLiteral("2015-2016");
const QDate kClosing(2015, 5, 10);

DayEndFrame* frameOf(QWidget* w) { return w ? w->findChild<DayEndFrame*>() : nullptr; }

// The lock of each sales bill and return, by table and date.
QStringList locks(Db& db)
{
    return columnValues(db, QStringLiteral("SELECT 'M ' || CAST(VrNo AS VARCHAR(5)) || ' ' || CAST(DayEndLock AS VARCHAR(1)) FROM SaleM "
                                           "UNION ALL SELECT 'R ' || CAST(VrNo AS VARCHAR(5)) || ' ' || CAST(DayEndLock AS VARCHAR(1)) FROM SaleRetM"));
}

QPair<QDate, QDate> workingDates(Db& db)
{
    const QVariantMap row = db.row(QStringLiteral("SELECT prev_soft_dt, curr_soft_dt FROM MSys"));
    return {row.value(QStringLiteral("prev_soft_dt")).toDate(), row.value(QStringLiteral("curr_soft_dt")).toDate()};
}
} // namespace

class TstDayEnd : public QObject {
    Q_OBJECT
    TempHome home;
    FtpServer server;
    std::unique_ptr<RegisteredFirm> firm;

    // Depot 001 logged in to 2015-2016 with the working dates (prev, current): bills 8, 9 and 10 dated
    // the 8th, 9th and 10th of May (the 9th opened again by an earlier undo), returns the same.
    void logInDepot(const QString& backend, const QDate& prev, const QDate& current, const QString& user = QStringLiteral("ho"))
    {
        firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("DDIS"), kYear);
        const QString refused = logInSetupAdmin(*firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        Session& s = session();
        s.firm.siteCode = QStringLiteral("001");
        s.allRights = true;
        Db& db = s.catalogConn();
        TRY_DB(db.exec(QStringLiteral("UPDATE MSys SET prev_soft_dt = ?, curr_soft_dt = ?"), {prev, current}));
        s.prevSoftDate = prev;
        s.currSoftDate = current;
        for (const char* table : {"SaleM", "SaleRetM"})
            for (int day : {8, 9, 10})
                TRY_DB(db.exec(QStringLiteral("INSERT INTO %1 (TrnType, DivCD, AcYr, VrNo, VrDate, DepCD, DayEndLock) "
                                              "VALUES (20, 'PH', 1516, ?, ?, '001', ?)")
                                   .arg(QLatin1String(table)),
                               {day, QDate(2015, 5, day), day == 8 ? 1 : 0}));
        server.account(user, kPassword).save();
    }

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
        server.addUser(QStringLiteral("ho"), kPassword);
        server.addUser(QStringLiteral("reader"), kPassword, true);
        QVERIFY2(server.start(), qPrintable(server.error()));
        registerTransferScreens();
    }
    void init() { Msg::clearShown(); }
    void cleanup()
    {
        closeAllWindows();
        settle();
        session().catalogDb.reset();
        firm.reset();
    }

    // The next working date must come after the current one and stay within the accounting year.
    void dateCheck_data()
    {
        QTest::addColumn<QDate>("current");
        QTest::addColumn<QDate>("next");
        QTest::addColumn<QString>("refusal");
        const QString notAfter = QString::fromLatin1(WorkingDays::kNotAfterCurrent);
        const QString beyond = QString::fromLatin1(WorkingDays::kBeyondYear);
        QTest::newRow("same day") << kClosing << kClosing << notAfter;
        QTest::newRow("earlier") << kClosing << kClosing.addDays(-3) << notAfter;
        QTest::newRow("next day") << kClosing << kClosing.addDays(1) << QString();
        QTest::newRow("a week on") << kClosing << kClosing.addDays(7) << QString();
        QTest::newRow("year's last day") << kClosing << QDate(2016, 3, 31) << QString();
        QTest::newRow("1 April of the next year") << kClosing << QDate(2016, 4, 1) << beyond;
        QTest::newRow("on 31 March, its default") << QDate(2016, 3, 31) << QDate(2016, 4, 1) << beyond;
        // Dates a year close carried over from the year before: the next date must still be the year's.
        const QString before = QString::fromLatin1(WorkingDays::kBeforeYear);
        QTest::newRow("last year's dates") << QDate(2014, 4, 1) << QDate(2014, 4, 2) << before;
        QTest::newRow("last year's last day") << QDate(2015, 3, 30) << QDate(2015, 3, 31) << before;
        QTest::newRow("into the year from last year's") << QDate(2015, 3, 31) << QDate(2015, 4, 1) << QString();
    }
    void dateCheck()
    {
        QFETCH(QDate, current);
        QFETCH(QDate, next);
        QFETCH(QString, refusal);
        QCOMPARE(WorkingDays::nextDateRefusal(next, current, kYear), refusal);
    }

    // The menu item, answered Yes, shows the day-end frame alone with the three dates; a date refused
    // on change is told and the day after the current one put back.
    void menuOpensTheFrame()
    {
        logInDepot(QStringLiteral("sqlite"), kClosing.addDays(-1), kClosing);
        if (QTest::currentTestFailed())
            return;
        TarexMDI* mdi = TarexMDI::instance();
        mdi->applySession();
        mdi->show();
        QVERIFY(mdi->action(QStringLiteral("Day End Process"))->isVisible());
        Msg::queueReplies({true});
        mdi->trigger(QStringLiteral("Day End Process"));
        QWidget* dlg = Screens::openInstance(QStringLiteral("UpdateSoftware"));
        DayEndFrame* f = frameOf(dlg);
        QVERIFY(f);
        QVERIFY(f->isVisible() && !dlg->findChild<QWidget*>(QStringLiteral("FraOnline"))->isVisible());
        const QDate current = f->DtpCurrSoftDt->date(), next = f->DtpNextSoftDt->date(), system = f->DtpCurrSysDt->date();
        f->DtpNextSoftDt->setDate(kClosing);
        const QString told = Msg::lastText();
        const QDate putBack = f->DtpNextSoftDt->date();
        QTest::mouseClick(f->CmdCloseUp, Qt::LeftButton);
        QCOMPARE(current, kClosing);
        QCOMPARE(next, kClosing.addDays(1));
        QCOMPARE(system, session().serverNow().date());
        QCOMPARE(told, QString::fromLatin1(WorkingDays::kNotAfterCurrent));
        QCOMPARE(putBack, kClosing.addDays(1));
        settle();
        QVERIFY(!Screens::isOpen(QStringLiteral("UpdateSoftware")));
    }

    // On the year's last day no next date passes: the button refuses and changes nothing, and
    // "Close" still closes the window.
    void lastDayOfTheYear()
    {
        const QDate last(2016, 3, 31);
        logInDepot(QStringLiteral("sqlite"), last.addDays(-1), last);
        if (QTest::currentTestFailed())
            return;
        UpdateSoftware w;
        w.show();
        DayEndFrame* f = frameOf(&w);
        QVERIFY(f);
        QTest::mouseClick(f->CmdDayEnd, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QString::fromLatin1(WorkingDays::kBeyondYear));
        QCOMPARE(workingDates(session().catalogConn()), qMakePair(last.addDays(-1), last));
        QTest::mouseClick(f->CmdCloseUp, Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    // The day end locks every bill and return (also those an undo had opened), moves both working
    // dates, leaves the month's archive on the account and starts the program over; a refused upload
    // leaves the day closed and says the backup was not uploaded.
    void dayEnd_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("uploads");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b)) << b << true;
            QTest::newRow(qPrintable(b + QStringLiteral("/upload refused"))) << b << false;
        }
    }
    void dayEnd()
    {
        QFETCH(QString, backend);
        QFETCH(bool, uploads);
        logInDepot(backend, kClosing.addDays(-1), kClosing, uploads ? QStringLiteral("ho") : QStringLiteral("reader"));
        if (QTest::currentTestFailed())
            return;
        const QString archive = TransferNames::archiveName(
            TransferNames::monthlyArchiveStem(session().yearCode, QStringLiteral("001"), session().serverNow().date()));
        QFile::remove(QDir(server.root()).filePath(archive));
        QPointer<UpdateSoftware> w = new UpdateSoftware;
        w->show();
        DayEndFrame* f = frameOf(w);
        QVERIFY(f);
        QTest::mouseClick(f->CmdDayEnd, Qt::LeftButton);
        const QString completed = QStringLiteral("Day end process completed.\nFor better result software will restart..");
        if (uploads) {
            QCOMPARE(Msg::lastText(), completed);
            QCOMPARE(Msg::shown().last().icon, Msg::Icon::Information);
        } else {
            QVERIFY(Msg::lastText() != completed);
            QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
            QVERIFY2(Msg::lastText().startsWith(QStringLiteral("The working day is closed, but its backup was not uploaded.")),
                     qPrintable(Msg::lastText()));
        }
        settle();
        settle();
        QVERIFY(!w->isVisible());
        delete w;
        QVERIFY(Login::current() && Login::current()->isVisible());
        auto db = firm->openCatalog();
        QCOMPARE(locks(*db), (QStringList{"M 10 1", "M 8 1", "M 9 1", "R 10 1", "R 8 1", "R 9 1"}));
        QCOMPARE(workingDates(*db), qMakePair(kClosing, kClosing.addDays(1)));
        QCOMPARE(server.remoteFile(archive) != QByteArray("<missing>"), uploads);
    }

    // A statement the server refuses stops the day end with nothing changed; the head office is
    // refused before anything runs.
    void dayEndIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("backend");
        for (const QString& b : backends())
            QTest::newRow(qPrintable(b)) << b;
    }
    void dayEndIsAllOrNothing()
    {
        QFETCH(QString, backend);
        logInDepot(backend, kClosing.addDays(-1), kClosing);
        if (QTest::currentTestFailed())
            return;
        Db& db = session().catalogConn();
        const QStringList before = locks(db);
        TRY_DB(db.exec(QStringLiteral("ALTER TABLE MSys RENAME TO MSysAway")));
        QVERIFY_THROWS_EXCEPTION(DbError, WorkingDays::closeDay(db, kClosing, kClosing.addDays(1)));
        QCOMPARE(locks(db), before);
        TRY_DB(db.exec(QStringLiteral("ALTER TABLE MSysAway RENAME TO MSys")));

        session().firm.siteType = QStringLiteral("HOFF");
        UpdateSoftware w;
        w.show();
        QTest::mouseClick(frameOf(&w)->CmdDayEnd, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("It is not for HO Module"));
        QCOMPARE(locks(db), before);
        QCOMPARE(workingDates(db), qMakePair(kClosing.addDays(-1), kClosing));
        QVERIFY(w.isVisible());
    }

    // Two workstations logged in on the 10th (working dates the 9th and the 10th): whichever moves the
    // dates first wins; the other's day end or undo, going by the dates read at its login, changes
    // nothing, says so and does not start the program over.
    void twoWorkstations_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("firstEnds");  // the first workstation closes the 10th (else takes the 9th back)
        QTest::addColumn<bool>("secondEnds"); // the same for the second
        for (const QString& b : backends())
            for (bool first : {true, false})
                for (bool second : {true, false})
                    QTest::newRow(qPrintable(QStringLiteral("%1/%2 then %3")
                                                 .arg(b, first ? QStringLiteral("day end") : QStringLiteral("undo"),
                                                      second ? QStringLiteral("day end") : QStringLiteral("undo"))))
                        << b << first << second;
    }
    void twoWorkstations()
    {
        QFETCH(QString, backend);
        QFETCH(bool, firstEnds);
        QFETCH(bool, secondEnds);
        const QDate prev = kClosing.addDays(-1);
        logInDepot(backend, prev, kClosing);
        if (QTest::currentTestFailed())
            return;
        Db& db = session().catalogConn();
        // The first workstation, on a connection of its own, moves the dates on to the 12th or back.
        {
            auto other = firm->openCatalog();
            if (firstEnds)
                TRY_DB(WorkingDays::closeDay(*other, kClosing, kClosing.addDays(2)));
            else
                TRY_DB(WorkingDays::undoDayEnd(*other, prev, kClosing));
        }
        const auto moved = firstEnds ? qMakePair(kClosing, kClosing.addDays(2)) : qMakePair(prev, prev);
        QCOMPARE(workingDates(db), moved);
        const QStringList locked = locks(db);

        // The second one still holds the 9th and the 10th from its login.
        const QString changed = QString::fromLatin1(WorkingDays::kChangedElsewhere);
        if (secondEnds) {
            UpdateSoftware w;
            w.show();
            QTest::mouseClick(frameOf(&w)->CmdDayEnd, Qt::LeftButton);
            QCOMPARE(Msg::lastText(), changed);
            QVERIFY(w.isVisible());
        } else {
            SoftwareSetup w;
            w.show();
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("CmdUndoDayEnd")), Qt::LeftButton);
            QVERIFY2(Msg::lastText().contains(changed), qPrintable(Msg::lastText()));
            QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        }
        settle();
        QVERIFY(!Login::current() || !Login::current()->isVisible());
        QCOMPARE(workingDates(db), moved);
        QCOMPARE(locks(db), locked);
    }

    // "Undo Day End" after the day end of 10 May: the bills and returns of the 10th and later open,
    // the 9th stays locked, both working dates read the 10th, and the program starts over. Without
    // a working date read at login it is refused.
    void undo_data()
    {
        QTest::addColumn<QString>("backend");
        for (const QString& b : backends())
            QTest::newRow(qPrintable(b)) << b;
    }
    void undo()
    {
        QFETCH(QString, backend);
        logInDepot(backend, kClosing, kClosing.addDays(1));
        if (QTest::currentTestFailed())
            return;
        Db& db = session().catalogConn();
        TRY_DB(db.exec(QStringLiteral("UPDATE SaleM SET DayEndLock = 1")));
        TRY_DB(db.exec(QStringLiteral("UPDATE SaleRetM SET DayEndLock = 1")));

        QPointer<SoftwareSetup> w = new SoftwareSetup;
        w->show();
        auto* button = w->findChild<QPushButton*>(QStringLiteral("CmdUndoDayEnd"));
        QVERIFY(button);
        QCOMPARE(button->text().remove(QLatin1Char('&')), QStringLiteral("Undo Day End"));
        session().prevSoftDate = QDate();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Warning);
        QCOMPARE(workingDates(db), qMakePair(kClosing, kClosing.addDays(1)));
        QCOMPARE(locks(db), (QStringList{"M 10 1", "M 8 1", "M 9 1", "R 10 1", "R 8 1", "R 9 1"}));

        session().prevSoftDate = kClosing;
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Undo process of day-end completed.\nFor better result software will restart.."));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Information);
        settle();
        settle();
        QVERIFY(!w);
        QVERIFY(Login::current() && Login::current()->isVisible());
        auto cat = firm->openCatalog();
        QCOMPARE(locks(*cat), (QStringList{"M 10 0", "M 8 1", "M 9 1", "R 10 0", "R 8 1", "R 9 1"}));
        QCOMPARE(workingDates(*cat), qMakePair(kClosing, kClosing));
    }
};

QTEST_MAIN(TstDayEnd)
#include "tst_day_end.moc"
