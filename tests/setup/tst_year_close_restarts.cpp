#include "RecordedProgress.h"
#include "RestartingServer.h"
#include "TestSupport.h"
#include "YearCloseFixture.h"
#include "catalog/ClosedYear.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/Messages.h"
#include "platform/DataFolder.h"
#include "platform/UnfinishedCatalog.h"
#include "setup/NextYearCatalog.h"
#include "setup/YearClose.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
// What the new catalog holds that differs from one close to the next: when it was closed.
const QStringList kStamped = {QStringLiteral("closedfrom"), QStringLiteral("catalogof")};

QStringList newYearRows(Db& next) { return tableRows(next, tablesBut(next, kStamped)); }

// The closed year as the close backed it up: as it is now but for the mark of the close that the
// close writes into it once its new year is registered.
QByteArray closedYearAsBackedUp(Db& closed)
{
    Transaction t(closed); // never committed
    closed.exec(QStringLiteral("DELETE FROM ClosedInto"));
    return contentMark(closed);
}
} // namespace

// A close of the year whose server (one of the test's own) restarts as one of its steps begins, for
// every step it takes under its lock and the taking of the lock: it ends as an unrestarted close
// does, or fails saying that the connection ended and then runs again to that end. The new catalog
// then holds what an unrestarted close made, and what it records of the closed year is the mark of
// the closed year as it was backed up.
class TstYearCloseRestarts : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RestartingServer> pg;
    std::unique_ptr<OwnServer> own;
    std::unique_ptr<RegisteredFirm> firm;
    QString m_template;      // a copy of the closed year's catalog as it was filled, for each row
    QStringList m_steps;     // the steps of an unrestarted close, in their order
    QStringList m_reference; // what the unrestarted close made

    void dropTheNextYear()
    {
        QStringList made = attemptsLeft(firm->server);
        made << kNextCatalog;
        for (const QString& name : std::as_const(made))
            dropUnfinishedCatalog(firm->server, name);
    }

    // The closed year's catalog made again from the copy, nothing left of a close of it, logged in.
    void freshYear()
    {
        session().catalogDb.reset();
        dropTheNextYear();
        Db::dropCatalog(firm->server, firm->catalog);
        // Names of the test's own, checked by Db when they were made.
        Db::openServer(firm->server)
            ->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(Db::serverDatabase(firm->catalog), Db::serverDatabase(m_template)));
        session().registry().exec(QStringLiteral("DELETE FROM CYEAR WHERE FSrNo = 1 AND Years = ?"), {kNextYear});
        session().registry().exec(QStringLiteral("DELETE FROM NEWCATALOG"));
        QDir(DataFolder::path(QStringLiteral("Backup"))).removeRecursively();
        const QString refused = logInToTheYear(*firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
    }

    // The rows of the quarter `quarter` (0 to 3) of the steps of an unrestarted close.
    void addStepRows(int quarter)
    {
        QTest::addColumn<int>("at"); // the step's place among m_steps
        const qsizetype n = m_steps.size();
        // CTest runs the program in parts at once (testPart): the steps are dealt to them in turn.
        const TestPart part = testPart();
        for (qsizetype i = n * quarter / 4; i < n * (quarter + 1) / 4; ++i)
            if (part.dealt(i))
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(QString(m_steps.at(i)).replace(home.path(), QStringLiteral("~")).left(70)))) << int(i);
        if (m_steps.isEmpty())
            QTest::newRow("no server") << -1;
    }

    // The row's close, the server restarted as its step `at` begins.
    void closeRestartedAtTheRowsStep()
    {
        QFETCH(int, at);
        if (at < 0)
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg->why()));
        freshYear();
        if (QTest::currentTestFailed())
            return;
        Db& cur = session().catalogConn();
        int reached = 0;
        QString restartedAt;
        watchCatalogMakingSteps([&](const QString& step) {
            if (reached++ == at) {
                restartedAt = step;
                if (!pg->restart())
                    restartedAt += QStringLiteral(" (not restarted: ") + pg->why() + QLatin1Char(')');
            }
        });
        RecordedProgress progress;
        QString failed;
        try {
            yearCloseJob().work(progress);
        } catch (const DbError& e) {
            failed = e.message();
        }
        watchCatalogMakingSteps({});
        QCOMPARE(restartedAt, m_steps.at(at));
        if (!failed.isEmpty()) {
            QVERIFY2(failed.contains(QStringLiteral("connection to the server")) && !failed.contains(QStringLiteral("could not be removed")),
                     qPrintable(failed));
            QCOMPARE(yearRows(kNextYear), 0);
            TRY_DB(yearCloseJob().work(progress));
        }
        QCOMPARE(yearRows(kNextYear), 1);
        QCOMPARE(attemptsLeft(firm->server), QStringList());
        QCOMPARE(session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG")).toInt(), 0);
        try {
            auto next = Db::openCatalog(firm->server, kNextCatalog);
            QCOMPARE(newYearRows(*next), m_reference);
            QCOMPARE(dates(*next), QStringLiteral("2015-2016 2015-04-01 2015-04-01"));
            QCOMPARE(tableRows(*next, plantTables(cur)), tableRows(cur, plantTables(cur)));
            QCOMPARE(next->describeSchema(), cur.describeSchema());
            const auto record = closedFrom(*next);
            QVERIFY(record.has_value());
            QCOMPARE(record->mark, closedYearAsBackedUp(cur));
            QVERIFY(!closedYearChanges(*next, cur).changed);
            QCOMPARE(madeByAttempt(firm->server, kNextCatalog), 0u);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY(QFileInfo(backupFile(QStringLiteral("HO-BK-Delt-001-1516.zip"))).isFile());
    }

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
        pg = std::make_unique<RestartingServer>();
        if (!pg->started())
            return; // every row says why it is skipped
        own = std::make_unique<OwnServer>(*pg);
        firm = logInWithAYear(QStringLiteral("postgres"));
        QVERIFY(firm);
        session().catalogDb.reset();
        m_template = firm->catalog + QStringLiteral("_year");
        TRY_DB(Db::openServer(firm->server)
                   ->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(Db::serverDatabase(m_template), Db::serverDatabase(firm->catalog))));
        freshYear();

        watchCatalogMakingSteps([this](const QString& step) { m_steps << step; });
        RecordedProgress progress;
        TRY_DB(yearCloseJob().work(progress));
        watchCatalogMakingSteps({});
        auto next = Db::openCatalog(firm->server, kNextCatalog);
        m_reference = newYearRows(*next);
        const auto record = closedFrom(*next);
        QVERIFY(record.has_value());
        QCOMPARE(record->mark, closedYearAsBackedUp(session().catalogConn()));
        QVERIFY2(m_steps.size() > 30, qPrintable(m_steps.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        if (firm) {
            session().catalogDb.reset();
            try {
                dropTheNextYear();
                Db::dropCatalog(firm->server, m_template);
            } catch (const DbError&) {
            }
        }
        firm.reset();
        own.reset();
        pg.reset();
    }

    // The rows are the steps of an unrestarted close, in four runs of about a quarter of them each, so
    // that no test function holds many closes (a function's time is bounded as a whole).
    void closeRestartedInTheFirstQuarter_data() { addStepRows(0); }
    void closeRestartedInTheFirstQuarter() { closeRestartedAtTheRowsStep(); }
    void closeRestartedInTheSecondQuarter_data() { addStepRows(1); }
    void closeRestartedInTheSecondQuarter() { closeRestartedAtTheRowsStep(); }
    void closeRestartedInTheThirdQuarter_data() { addStepRows(2); }
    void closeRestartedInTheThirdQuarter() { closeRestartedAtTheRowsStep(); }
    void closeRestartedInTheLastQuarter_data() { addStepRows(3); }
    void closeRestartedInTheLastQuarter() { closeRestartedAtTheRowsStep(); }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TstYearCloseRestarts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_year_close_restarts.moc"
