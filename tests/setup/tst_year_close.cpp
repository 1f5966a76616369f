#include "QcFixture.h"
#include "HeldChild.h"
#include "RestartingServer.h"
#include "YearCloseFixture.h"
#include "SetupFixture.h"
#include "StockRoad.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "frame/Login.h"
#include "frame/Messages.h"
#include "catalog/ClosedYear.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginYear.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "masters/OpeningStock.h"
#include "qc_requests/TestRequestStore.h"
#include "reports/StockMovements.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/UnfinishedCatalog.h"
#include "platform/TransferNames.h"
#include "setup/DepotCarry.h"
#include "setup/NextYearCatalog.h"
#include "setup/SoftwareSetup.h"
#include "setup/YearClose.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace tarex;
using namespace tarex::test;

namespace {
// What a close writes in the year it closes: its change log, whether it keeps one, and the mark of the
// close. The rest of the closed year stays as it was.
const QStringList kCloseMarks = {QStringLiteral("closedinto"), QStringLiteral("stockchanges"), QStringLiteral("stockchangewatch")};
QStringList yearTables(Db& db) { return tablesBut(db, kCloseMarks); }

// The stock road's year 2024-2025 at site P01 and the catalog a close makes of it.
const QString kRoadYear = QStringLiteral("2024-2025");
const QString kRoadNextCatalog = QStringLiteral("TRXDISTP012526");
constexpr int kRoadNextYear = 2526;

// The opening of each lot of the road's site on 1 April 2025 in the material ledger of 2025-2026
// (lots that open with nothing left out), keyed as StockRoad::lotText.
QHash<QString, double> ledgerOpenings(Db& db)
{
    QHash<QString, double> out;
    const QStringList lot{QStringLiteral("DepCD"), QStringLiteral("ItmCD"), QStringLiteral("MfgCD"), QStringLiteral("Batch"),
                          QStringLiteral("Exp"),   QStringLiteral("Mfg"),   QStringLiteral("SRNNo"), QStringLiteral("SRNDt"),
                          QStringLiteral("ARNo"),  QStringLiteral("ARDt")};
    const MovementFilter f{.itemCode = QStringLiteral("RM0001"), .site = StockRoad::kSite, .division = {}};
    for (const QVariantMap& m : sumMovementsBy(db, OP_PlntPLdj_Sums(QDate(2025, 4, 1), kRoadNextYear, f), lot)) {
        const RowReader r(m);
        out[StockRoad::lotText(lotKeyFrom(r))] += r.qty("qty");
    }
    return out;
}

// Where a close in a child process stops: killed, or held until the parent lets it go on (at each of
// several places, separated by ";").
void stopAt(const QString& reached, const QString& place) { tarex::test::stopAt(reached, place, qEnvironmentVariable("TAREX_HOLD_CLOSE")); }

// A job's progress line that stops its process when the close reaches `place`.
class KillingProgress : public JobProgress {
public:
    explicit KillingProgress(QString place) : m_place(std::move(place)) {}
    void setTotal(qint64) override {}
    void setPlace(const QString& place) override { stopAt(place, m_place); }
    void setCurrent(qint64) override {}
    void clear() override {}

private:
    QString m_place;
};

// The child's part of killedCloseRunsAgain: the close of the fixture's 2014-2015 on `backend` from
// the catalog `catalog`, killed (or held, with TAREX_HOLD_CLOSE) when it reaches `place`: a place of
// its progress line or the beginning of the name of a step of the making of its catalog. Exit code
// 2 when the close failed, 1 when it ended without being killed.
int killedCloseChild(const QString& backend, const QString& catalog, const QString& place)
{
    watchCatalogMakingSteps([place](const QString& step) { stopAt(step, place); });
    try {
        auto registry = openRegistry();
        YearCloseRequest r;
        r.target.fsrNo = 1;
        r.target.server = serverFor(backend);
        r.target.year = nextYearOf(kLoginYear, QStringLiteral("1415"), kSite);
        r.firmName = QStringLiteral("Delta Pharma");
        r.siteCode = kSite;
        r.curYear = kLoginYear;
        r.yearCode = QStringLiteral("1415");
        auto current = Db::openCatalog(r.target.server, catalog);
        KillingProgress progress(place);
        closeYearIntoNewCatalog(*registry, *current, r, progress);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
    return 1;
}
} // namespace

namespace {
// CTest runs this program in parts at once (testPart; tests/CMakeLists.txt gives it four): the part
// of each test function that runs apart from part 1.
const QHash<QString, int> kPartOf{
    {QStringLiteral("killedCloseRunsAgain"), 2},
    {QStringLiteral("killedCloseThenNewCatalog"), 3},
    {QStringLiteral("killedAfterRegisteringThenOpened"), 3},
    {QStringLiteral("secondCloseIsRefusedWhileTheFirstRuns"), 3},
    {QStringLiteral("otherWorkstationsCatalogIsKept"), 3},
    {QStringLiteral("secondCloseIsRefusedAfterARestart"), 4},
};
} // namespace

class TstYearClose : public QObject {
    Q_OBJECT
    TempHome home;
    // The server of the test's own that its server rows run on: the tests that restart it, and the
    // parts of this program CTest runs at once, each with the same catalog names (kPartOf).
    std::unique_ptr<RestartingServer> m_restarting;
    std::unique_ptr<OwnServer> m_own;
    CatalogTemplates templates; // the filled years, copied for each row
    std::unique_ptr<RegisteredFirm> firm;

    // A depot firm "Delta Pharma" at site 001 logged in to 2014-2015, its catalog holding plant lots
    // and documents, accounts with their ledger, and one open and one settled row of each depot kind.
    void logInWithAYear(const QString& backend) { firm = test::logInWithAYear(backend, templates); }

    // The close in a child process of this test, stopped at `place` (killedCloseChild); `held`, when
    // given, is the file by which the child says it is held there and waits.
    void startClose(QProcess& child, const QString& backend, const QString& place, const QString& held = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAREX_KILLED_CLOSE"), backend + QLatin1Char('|') + firm->catalog + QLatin1Char('|') + place);
        if (!held.isEmpty())
            env.insert(QStringLiteral("TAREX_HOLD_CLOSE"), held);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
    }

    // A second close (or `second`) is refused while the first (held in a child process at `held`)
    // runs, naming the catalog and changing nothing: the first's catalog and note stay; let go, the
    // first ends as ever.
    void secondRefusedThenFirstEnds(QProcess& first, const QString& held, const SetupJob& second = yearCloseJob())
    {
        const QString working =
            session().registry().scalar(QStringLiteral("SELECT Working FROM NEWCATALOG WHERE DBN = ?"), {kNextCatalog}).toString();
        QVERIFY(Db::catalogExists(firm->server, working));
        RecordedProgress progress;
        const QString refused = jobFailure(second, progress);
        QVERIFY2(refused.contains(QStringLiteral("A close of the year into the catalog %1").arg(kNextCatalog))
                     && refused.contains(QStringLiteral("is running")),
                 qPrintable(refused));
        QCOMPARE(session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG")).toInt(), 1);
        QVERIFY(Db::catalogExists(firm->server, working));

        QVERIFY(QFile::remove(held));
        QVERIFY(first.waitForFinished(120000));
        QVERIFY2(first.exitStatus() == QProcess::NormalExit && first.exitCode() == 1,
                 qPrintable(QString::fromLocal8Bit(first.readAllStandardError())));
        QCOMPARE(yearRows(kNextYear), 1);
        QCOMPARE(attemptsLeft(), QStringList());
        QCOMPARE(Db::openCatalog(firm->server, kNextCatalog)->scalar(QStringLiteral("SELECT COUNT(*) FROM AmtTrans")).toInt(), 2);
    }

    QStringList attemptsLeft() { return test::attemptsLeft(firm->server); }

    // A plant firm at the stock road's site P01 logged in to 2024-2025, its catalog holding the road of
    // every kind, an expired opening lot and a received lot under test (sampled, not released).
    void logInWithARoad(const QString& backend)
    {
        const QString filled = templates.get(serverFor(backend), QStringLiteral("road"), [&](const QString& name) {
            fillARoad(backend);
            if (QTest::currentTestFailed())
                return;
            session().catalogDb.reset();
            copyCatalog(firm->server, firm->catalog, name);
            firm.reset();
        });
        if (filled.isEmpty())
            return;
        firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("PLNT"), kRoadYear, filled);
        logInToTheRoad();
        QCOMPARE(StockRoad(session().catalogConn(), StockRoad::kYear).truth(), QStringList());
    }
    void logInToTheRoad()
    {
        const QString refused = logInSetupAdmin(*firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        Session& s = session();
        s.firm.siteCode = StockRoad::kSite;
        s.firm.firmName = QStringLiteral("Tarex Chemicals");
    }
    // The road's year filled as logInWithARoad finds it, by the program's own stores.
    void fillARoad(const QString& backend)
    {
        firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("PLNT"), kRoadYear);
        logInToTheRoad();
        if (QTest::currentTestFailed())
            return;
        Db& db = session().catalogConn();
        StockRoad road(db);
        TRY_DB(road.runEveryKind());
        OpeningLine expired;
        expired.itemCode = QStringLiteral("RM0001");
        expired.mfgCode = 5;
        expired.batch = QStringLiteral("X1");
        expired.mfg = QStringLiteral("01/2022");
        expired.exp = QStringLiteral("06/2024");
        expired.rate = 2;
        expired.opening = 7.25;
        expired.arNo = QStringLiteral("RM/220001");
        expired.arDate = QDate(2022, 2, 1);
        TRY_DB(OpeningStockStore(db, StockRoad::kSite).save({expired}));
        TRY_DB(road.receive({QStringLiteral("Q1")}, QDate(2025, 3, 20)));
        TRY_DB(road.sample(QStringLiteral("Q1"), 0.5, QDate(2025, 3, 21)));
        QCOMPARE(road.truth(), QStringList());
    }

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
        // With a server to test on, the rows run on one of the test's own (one that cannot start
        // leaves them on the given one).
        if (!qEnvironmentVariableIsEmpty("TAREX_TEST_PG")) {
            m_restarting = std::make_unique<RestartingServer>();
            if (m_restarting->started())
                m_own = std::make_unique<OwnServer>(*m_restarting);
        }
    }
    void init()
    {
        Msg::clearShown();
        if (testPart().elsewhere(kPartOf))
            QSKIP("runs in another part of this program");
    }

    void cleanup()
    {
        closeAllWindows();
        settle();
        if (firm) {
            session().catalogDb.reset();
            session().otherYearDb.reset();
            for (const QString& name : {kNextCatalog, kRoadNextCatalog})
                try {
                    dropUnfinishedCatalog(firm->server, name);
                } catch (const DbError&) {
                }
            try {
                for (const QString& left : attemptsLeft())
                    if (firm->server.embedded())
                        QFile::remove(QDir(QFileInfo(DataFolder::catalogFile(kNextCatalog)).absolutePath()).filePath(left));
                    else
                        dropUnfinishedCatalog(firm->server, left);
            } catch (const DbError&) {
            }
        }
        firm.reset();
        QDir(DataFolder::path(QStringLiteral("Backup"))).removeRecursively();
    }

    // The head-office backup's name keeps four characters of the firm's name, only those that cannot
    // stand in a file name turned into "_".
    void headOfficeBackupNames_data()
    {
        QTest::addColumn<QString>("firmName");
        QTest::addColumn<QString>("name");
        QTest::newRow("Delta") << "Delta Pharma" << "HO-BK-Delt-001-1516.BAK";
        QTest::newRow("blank kept") << "Sun Pharma" << "HO-BK-Sun -001-1516.BAK";
        QTest::newRow("slash") << "A/B Labs" << "HO-BK-A_B -001-1516.BAK";
        QTest::newRow("every refused mark") << QStringLiteral("\\:*?\"<>|\t") << "HO-BK-____-001-1516.BAK";
        QTest::newRow("others stay") << "R&D.Co" << "HO-BK-R&D.-001-1516.BAK";
        QTest::newRow("short name") << "AB" << "HO-BK-AB-001-1516.BAK";
        QTest::newRow("characters, not units") << QStringLiteral("A\U0001D11EBCD") << QStringLiteral("HO-BK-A\U0001D11EBC-001-1516.BAK");
    }
    void headOfficeBackupNames()
    {
        QFETCH(QString, firmName);
        QFETCH(QString, name);
        QCOMPARE(TransferNames::headOfficeBackupName(firmName, kSite, QStringLiteral("1516")), name);
        QCOMPARE(TransferNames::fileNameSafe(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j\x01k\x7f")),
                 QStringLiteral("a_b_c_d_e_f_g_h_i_j_k_"));
    }

    // How a balance opens the next year, and the customer number of its opening row.
    void openingAmountsOfBalances_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("credit");
        QTest::addColumn<double>("debit");
        QTest::newRow("credit balance") << -1500.75 << 1500.75 << 0.0;
        QTest::newRow("debit balance") << 980.4 << 0.0 << 980.4;
        QTest::newRow("nets to zero") << 0.0 << 0.0 << 0.0;
        QTest::newRow("a float's dust is nothing") << -0.004 << 0.0 << 0.0;
        QTest::newRow("to two decimals") << 0.125 << 0.0 << 0.13;
    }
    void openingAmountsOfBalances()
    {
        QFETCH(double, balance);
        QFETCH(double, credit);
        QFETCH(double, debit);
        const OpeningAmounts o = openingAmounts(balance);
        QCOMPARE(o.credit, credit);
        QCOMPARE(o.debit, debit);
        QCOMPARE(openingCusSrNo(QStringLiteral("0001500")), QStringLiteral("1500"));
        QCOMPARE(openingCusSrNo(QStringLiteral("12AB")), QStringLiteral("12"));
        QCOMPARE(openingCusSrNo(QStringLiteral("B000700")), QStringLiteral("0"));
        QCOMPARE(openingCusSrNo(QStringLiteral("0000000")), QStringLiteral("0"));
    }

    // 2014-2015 at site 001 of "Delta Pharma" closes into TRXDIST0011516: the backups under their
    // names, the year registered, the openings from the balances, the depot tables thinned and the
    // stock carried, the plant's tables as they stood; the closed year itself is not changed, and a
    // second close is refused by name.
    void closesTheYearIntoANewCatalog_data() { addBackendRows(); }
    void closesTheYearIntoANewCatalog()
    {
        QFETCH(QString, backend);
        logInWithAYear(backend);
        if (QTest::currentTestFailed())
            return;
        Db& cur = session().catalogConn();
        const QStringList before = tableRows(cur, yearTables(cur));

        // Files of an earlier close of this year are replaced, never added to.
        const QByteArray stale("an earlier close's file");
        for (const char* f : {"TRXDIST0011415.BAK", "TRXDIST0011516.BAK", "HO-BK-Delt-001-1516.BAK"})
            writeBytes(backupFile(QString::fromLatin1(f)), stale);

        RecordedProgress progress;
        const SetupJob job = yearCloseJob();
        QVERIFY(job.restartsProgram && job.clearsProgress);
        QString ending;
        TRY_DB(ending = job.work(progress));
        QCOMPARE(ending, QStringLiteral("New year creation completed"));

        // Files and registration.
        for (const char* f : {"TRXDIST0011415.BAK", "TRXDIST0011516.BAK", "HO-BK-Delt-001-1516.BAK", "HO-BK-Delt-001-1516.zip"})
            QVERIFY2(QFileInfo(backupFile(QString::fromLatin1(f))).isFile() && readBytes(backupFile(QString::fromLatin1(f))) != stale, f);
        QCOMPARE(Archive::entries(backupFile(QStringLiteral("HO-BK-Delt-001-1516.zip"))), QStringList{QStringLiteral("HO-BK-Delt-001-1516.BAK")});
        QCOMPARE(session().registry().scalar(QStringLiteral("SELECT DBN FROM CYEAR WHERE FSrNo = 1 AND Years = ?"), {kNextYear}).toString(),
                 kNextCatalog);
        QStringList places{QStringLiteral("Taking Backup..."), QStringLiteral("Working please wait..."),
                           QStringLiteral("Updating Accounts..."), QStringLiteral("Account information transferring...")};
        for (const char* p : {"Updating Voucher entry...", "Updating Extra scheme entry...", "Updating Batch change entry...",
                              "Updating Purchase entry...", "Updating Purchase return entry...", "Updating Sales...",
                              "Updating Sales Return...", "Updating Stock inward...", "Updating Stock Transfer...",
                              "Updating Stock Adjust...", "Updating Special Credit Note...", "Updating Special Debit Note...",
                              "Updating Stock..."})
            places << QString::fromLatin1(p);
        QCOMPARE(progress.places, places);
        QCOMPARE(progress.total, qint64(2));
        QCOMPARE(progress.current, qint64(2));

        auto next = Db::openCatalog(firm->server, kNextCatalog);
        // Openings: the ledger holds only them, AcYr 1516 dated 2015-04-01.
        QCOMPARE(tableRows(*next, {QStringLiteral("AmtTrans")}),
                 QStringList({QStringLiteral("AmtTrans|accode=0001500|acyr=1516|bankname=-|cqno=-|credit=1500.75|currdt=2015-04-01|"
                                             "cussrno=1500|debit=0|depcd=001|divcd=PH|msg=OPENING BALANCE|othamt=0|othmsg=OB|"
                                             "trntype=-1|vrno=0"),
                              QStringLiteral("AmtTrans|accode=B000700|acyr=1516|bankname=-|cqno=-|credit=0|currdt=2015-04-01|"
                                             "cussrno=0|debit=0|depcd=001|divcd=PH|msg=OPENING BALANCE|othamt=0|othmsg=OB|"
                                             "trntype=-1|vrno=0")}));
        struct Opening {
            const char* accode;
            double opCr, opDr;
            bool row; // an AcOpenAmt row (with the same figures)
        };
        for (const Opening& o : {Opening{"0001500", 1500.75, 0, true}, Opening{"B000700", 0, 0, true}, Opening{"C000001", 10, 20, false}}) {
            const QString code = QString::fromLatin1(o.accode);
            const QVariantMap m = next->row(QStringLiteral("SELECT OPCr, OPDr FROM MstAc WHERE Accode = ?"), {code});
            QCOMPARE(m.value(QStringLiteral("opcr")).toDouble(), o.opCr);
            QCOMPARE(m.value(QStringLiteral("opdr")).toDouble(), o.opDr);
            const QVariantMap a = next->row(QStringLiteral("SELECT OPCr, OPDr FROM AcOpenAmt WHERE Accode = ?"), {code});
            QCOMPARE(!a.isEmpty(), o.row);
            if (o.row) {
                QCOMPARE(a.value(QStringLiteral("opcr")).toDouble(), o.opCr);
                QCOMPARE(a.value(QStringLiteral("opdr")).toDouble(), o.opDr);
            }
        }
        QCOMPARE(next->scalar(QStringLiteral("SELECT COUNT(*) FROM AcOpenAmt")).toInt(), 2);
        // The working dates belong to the new year: both its first day.
        QCOMPARE(dates(*next), QStringLiteral("2015-2016 2015-04-01 2015-04-01"));

        // Depot tables: what is still open stays, the rest goes; the stock is carried.
        const auto keys = [&](const QString& table) {
            QStringList out;
            for (const QVariantMap& r : next->rows(QStringLiteral("SELECT VrNo FROM %1 ORDER BY VrNo").arg(table)))
                out << r.value(QStringLiteral("vrno")).toString();
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(keys(QStringLiteral("SaleM")), QStringLiteral("1"));
        QCOMPARE(keys(QStringLiteral("SaleD")), QString());
        QCOMPARE(keys(QStringLiteral("MstCVouEnt")), QStringLiteral("1"));
        QCOMPARE(keys(QStringLiteral("SpecCN")), QStringLiteral("1"));
        QCOMPARE(keys(QStringLiteral("PurM")), QString());
        QCOMPARE(keys(QStringLiteral("ExtScheme")), QString());
        QCOMPARE(tableRows(*next, {QStringLiteral("Stock")}),
                 QStringList{QStringLiteral("Stock|batch=X1|brfr=0|brqty=3|brstc=3|clstc=40|depcd=001|exp=03/2016|expiry=|itmcd=FG1|"
                                            "mrp=12.5|opfr=0|opqty=40|opstc=40")});

        // The plant's tables equal the closed year's row for row, and the closed year is unchanged.
        const QStringList plant = plantTables(cur);
        QVERIFY(plant.contains(QStringLiteral("plntstock"), Qt::CaseInsensitive));
        QVERIFY(cur.scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock")).toInt() > 0);
        QCOMPARE(tableRows(*next, plant), tableRows(cur, plant));
        QCOMPARE(next->describeSchema(), cur.describeSchema());
        QCOMPARE(tableRows(cur, yearTables(cur)), before);
        // The closed year says into which year it was closed, when and by which workstation, and keeps
        // its change log; the new catalog does neither.
        const auto mark = closedInto(cur);
        QVERIFY(mark.has_value());
        QCOMPARE(mark->years, kNextYear);
        QCOMPARE(mark->catalog, kNextCatalog);
        QCOMPARE(mark->closedBy, thisWorkstation());
        QVERIFY(QDateTime::fromString(mark->closedOn, QStringLiteral("dd/MM/yyyy hh:mm")).isValid());
        QCOMPARE(cur.scalar(QStringLiteral("SELECT COUNT(*) FROM StockChangeWatch")).toInt(), 1);
        QVERIFY(!closedInto(*next).has_value());
        QCOMPARE(next->scalar(QStringLiteral("SELECT COUNT(*) FROM StockChangeWatch")).toInt(), 0);

        // The head-office backup holds the new catalog with its openings.
        {
            ScratchCatalog copy(backend);
            TRY_DB(copy.db().restoreFrom(backupFile(QStringLiteral("HO-BK-Delt-001-1516.BAK"))));
            QCOMPARE(tableRows(copy.db(), {QStringLiteral("AmtTrans"), QStringLiteral("SaleM"), QStringLiteral("Stock")}),
                     tableRows(*next, {QStringLiteral("AmtTrans"), QStringLiteral("SaleM"), QStringLiteral("Stock")}));
        }
        next.reset();

        // A second close is refused by the year's name; the new year keeps its one row and catalog.
        const QString refused = jobFailure(job, progress);
        QVERIFY2(refused.contains(kNextYear), qPrintable(refused));
        QCOMPARE(yearRows(kNextYear), 1);
        QCOMPARE(Db::openCatalog(firm->server, kNextCatalog)->scalar(QStringLiteral("SELECT COUNT(*) FROM AmtTrans")).toInt(), 2);
    }

    // A failure in the purge or in the archive leaves no new catalog, no year and no head-office
    // backup, names its step, and leaves the closed year as it was; the close then runs again.
    void failureLeavesNothingOfTheNewYear_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("step");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" purge"))) << b << "purge" << "Updating Sales...";
            QTest::newRow(qPrintable(b + QStringLiteral(" archive"))) << b << "archive" << "Archiving the head-office backup";
        }
    }
    void failureLeavesNothingOfTheNewYear()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        QFETCH(QString, step);
        logInWithAYear(backend);
        if (QTest::currentTestFailed())
            return;
        Db& cur = session().catalogConn();
        const QString blocked = backupFile(QStringLiteral("HO-BK-Delt-001-1516.zip"));
        if (fault == QStringLiteral("purge"))
            refuseDelete(cur, QStringLiteral("SaleD")); // travels into the new catalog with the restore
        else
            QVERIFY(QDir().mkpath(blocked + QStringLiteral("/in the way")));
        const QStringList before = tableRows(cur, yearTables(cur));

        RecordedProgress progress;
        const QString failure = jobFailure(yearCloseJob(), progress);
        QVERIFY2(failure.contains(step), qPrintable(failure));
        QVERIFY2(!failure.contains(QStringLiteral("could not be removed")), qPrintable(failure));
        QVERIFY(!Db::catalogExists(firm->server, kNextCatalog));
        QCOMPARE(yearRows(kNextYear), 0);
        QVERIFY(!QFileInfo::exists(backupFile(QStringLiteral("HO-BK-Delt-001-1516.BAK"))));
        QCOMPARE(tableRows(cur, yearTables(cur)), before);
        // The failed close turned the year's change log off again and left no mark of a close.
        QCOMPARE(cur.scalar(QStringLiteral("SELECT COUNT(*) FROM StockChangeWatch")).toInt(), 0);
        QVERIFY(!closedInto(cur).has_value());

        // Once the fault is gone the same close goes through.
        if (fault == QStringLiteral("purge"))
            cur.exec(QStringLiteral("DROP TRIGGER keep_saled%1").arg(backend == QStringLiteral("sqlite") ? QString() : QStringLiteral(" ON SaleD")));
        else
            QVERIFY(QDir(blocked).removeRecursively());
        TRY_DB(yearCloseJob().work(progress));
        QCOMPARE(yearRows(kNextYear), 1);
        QVERIFY(QFileInfo(blocked).isFile());
    }

    // The stock road's year closed: every lot opens 2025-2026, in its statement and its material ledger,
    // at its closing in the closed year's statement, and the new catalog's statement of the closed
    // year closes it there too. In the new year an other issue and the release of the lot left under
    // test keep the new year's statement true to the lots' closing stock; the closed year's catalog
    // stays as it was.
    void closedRoadYearContinuesLotByLot_data() { addBackendRows(); }
    void closedRoadYearContinuesLotByLot()
    {
        QFETCH(QString, backend);
        logInWithARoad(backend);
        if (QTest::currentTestFailed())
            return;
        Db& cur = session().catalogConn();
        StockRoad closedYear(cur, StockRoad::kYear);
        const QHash<QString, double> closing = closedYear.statement(StockRoad::kYear, "clqty");
        QVERIFY2(closing.size() >= 6, qPrintable(QString::number(closing.size()))); // B1, its re-test, B2, T1, G1 and X1 hold stock
        const QStringList before = tableRows(cur, yearTables(cur));

        RecordedProgress progress;
        TRY_DB(yearCloseJob().work(progress));
        auto next = Db::openCatalog(firm->server, kRoadNextCatalog);
        StockRoad road(*next, kRoadNextYear);
        QCOMPARE(road.statement(kRoadNextYear, "opqty"), closing);
        QCOMPARE(ledgerOpenings(*next), closing);
        QCOMPARE(road.statement(StockRoad::kYear, "clqty"), closing);
        QCOMPARE(road.truth(kRoadNextYear), QStringList());
        QCOMPARE(dates(*next), QStringLiteral("2025-2026 2025-04-01 2025-04-01"));

        // The new year moves: 10 of B1 issued, the lot under test released.
        // The new year moves: 10 of B1 issued, the lot under test released. Its receipt is of the
        // closed year: the lot enters stock on that day, so both years of this catalog count it, the
        // closed one's closing and the new one's opening alike.
        const LotKey b1 = road.lot(QStringLiteral("B1"));
        const QString b1Text = StockRoad::lotText(b1);
        QVERIFY(closing.value(b1Text) > 10);
        TRY_DB(road.otherIssue(QDate(2025, 5, 10), b1, 10));
        TRY_DB(road.release(QStringLiteral("Q1"), kStatusApproved, 1, QDate(2025, 4, 15)));
        QCOMPARE(road.truth(kRoadNextYear), QStringList());
        const QHash<QString, double> moved = road.statement(kRoadNextYear, "clqty");
        QCOMPARE(moved.value(b1Text), closing.value(b1Text) - 10);
        QCOMPARE(moved.size(), closing.size() + 1); // the released lot holds stock now
        const QHash<QString, double> opening = road.statement(kRoadNextYear, "opqty");
        QCOMPARE(opening, road.statement(StockRoad::kYear, "clqty"));
        QCOMPARE(opening.size(), closing.size() + 1);
        QCOMPARE(ledgerOpenings(*next), opening);

        QCOMPARE(tableRows(cur, yearTables(cur)), before);
        QCOMPARE(closedYear.truth(), QStringList());
    }

    // The closed year stays open for work, and carries nothing into the new year after the close. The
    // workstation that closes it is not told of its own close, though it saves in the year during the
    // close and after it; a receipt saved there at a later login says, once per login, that the new
    // year does not get it; the new year's login names every document and lot saved in the closed
    // year since the close, those of the closing workstation too. The new year's check opens one
    // connection in a program's run, to the closed year, and keeps it for the next logins (a login to
    // the closed year takes it as its own).
    void changeOfTheClosedYearIsTold_data() { addBackendRows(); }
    void changeOfTheClosedYearIsTold()
    {
        QFETCH(QString, backend);
        logInWithARoad(backend);
        if (QTest::currentTestFailed())
            return;
        Session& s = session();
        Login::tellClosedYears(); // as this workstation's login does
        // A receipt saved on this login while its close runs.
        struct SavingProgress : RecordedProgress {
            void setPlace(const QString& phase) override
            {
                RecordedProgress::setPlace(phase);
                if (phase == QStringLiteral("Updating Accounts..."))
                    saved = failureOf([] { StockRoad(session().catalogConn(), StockRoad::kYear).receive({QStringLiteral("D1")}, QDate(2025, 3, 30)); });
            }
            QString saved = QStringLiteral("not saved");
        } progress;
        TRY_DB(yearCloseJob().work(progress));
        QCOMPARE(progress.saved, QString());
        TRY_DB(StockRoad(s.catalogConn(), StockRoad::kYear).receive({QStringLiteral("D2")}, QDate(2025, 3, 31)));
        QCoreApplication::processEvents();
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        const QString closedCatalog = s.catalog;
        const int fsrNo = s.fsrNo;
        int opened = 0; // by the last login, its check included
        auto logInTo = [&](const QString& years) {
            const int before = Db::connectionsOpened();
            const PreparedYear y = prepareLoginYear(fsrNo, years, QDateTime::currentDateTime());
            QVERIFY2(y.ok(), qPrintable(y.error));
            Msg::clearShown();
            Login::tellClosedYears();
            opened = Db::connectionsOpened() - before;
            QCoreApplication::processEvents();
        };

        // What the closing workstation saved there during and after its close is told at the new year's login.
        s.otherYearDb.reset(); // as at the program's start
        logInTo(QStringLiteral("2025-2026"));
        QCOMPARE(Msg::shown().size(), 1);
        QVERIFY2(Msg::lastText().contains(QStringLiteral("\n2 stock documents and 2 lots differ from what 2025-2026 was made from")),
                 qPrintable(Msg::lastText()));
        const int first = opened;
        logInTo(QStringLiteral("2025-2026"));
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(first - opened, 1); // the closed year's, at the first check only

        QVERIFY(s.otherYearDb);
        logInTo(kRoadYear);
        QCOMPARE(Msg::shown().size(), 0);
        QVERIFY(!s.otherYearDb); // no second connection to the year logged in to
        StockRoad road(s.catalogConn(), StockRoad::kYear);
        TRY_DB(road.receive({QStringLiteral("L1")}, QDate(2025, 3, 28)));
        QCoreApplication::processEvents();
        QCOMPARE(Msg::shown().size(), 1);
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("The year 2024-2025 has been closed into the year 2025-2026: what is saved "
                                                           "in 2024-2025 now does not reach 2025-2026")),
                 qPrintable(Msg::lastText()));
        TRY_DB(road.receive({QStringLiteral("L2")}, QDate(2025, 3, 29)));
        QCoreApplication::processEvents();
        QCOMPARE(Msg::shown().size(), 1); // once per login

        logInTo(QStringLiteral("2025-2026"));
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(opened, first);
        logInTo(QStringLiteral("2025-2026"));
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(opened, first - 1);
        const QString told = Msg::lastText();
        QVERIFY2(told.startsWith(QStringLiteral("The year 2024-2025 (catalog %1) has changed since it was closed into 2025-2026 on ")
                                     .arg(closedCatalog))
                     && told.contains(QStringLiteral("\n4 stock documents and 4 lots differ from what 2025-2026 was made from"))
                     && told.contains(QStringLiteral("See them by logging in to the year 2024-2025: ")),
                 qPrintable(told));
        auto next = Db::openCatalog(firm->server, kRoadNextCatalog);
        auto closed = Db::openCatalog(firm->server, closedCatalog);
        const ClosedYearChanges changes = closedYearChanges(*next, *closed);
        QVERIFY(changes.changed);
        QCOMPARE(changes.named.size(), 8);
        QVERIFY2(changes.named.filter(QRegularExpression(QStringLiteral("^goods receipt note \\d+ of 28/03/2025, division PH$"))).size() == 1
                     && changes.named.filter(QRegularExpression(QStringLiteral("^goods receipt note \\d+ of 30/03/2025, division PH$"))).size() == 1
                     && changes.named.filter(QStringLiteral("batch L1")).size() == 1 && changes.named.filter(QStringLiteral("batch L2")).size() == 1
                     && changes.named.filter(QStringLiteral("batch D1")).size() == 1 && changes.named.filter(QStringLiteral("batch D2")).size() == 1,
                 qPrintable(changes.named.join(QLatin1Char('|'))));
        s.resetLogin();
        s.catalogDb.reset();
        s.otherYearDb.reset();
    }

    // A workstation logged in to the year before another one closes it is told at its first save after
    // the close, with when and where the year was closed; once a login. The new year's check of the
    // closed year reads only what was saved there since the close, without waiting for a save under
    // way there nor seeing it: nothing while nothing was saved, then each saved document and lot.
    void sessionLoggedInBeforeTheCloseIsToldAtItsFirstSave_data() { addBackendRows(); }
    void sessionLoggedInBeforeTheCloseIsToldAtItsFirstSave()
    {
        QFETCH(QString, backend);
        logInWithARoad(backend);
        if (QTest::currentTestFailed())
            return;
        Session& s = session();
        Db& cur = s.catalogConn();
        const QString closedCatalog = s.catalog;
        Login::tellClosedYears(); // as this workstation's login does
        StockRoad road(cur, StockRoad::kYear);
        TRY_DB(road.receive({QStringLiteral("K1")}, QDate(2025, 3, 25)));
        QCoreApplication::processEvents();
        QCOMPARE(Msg::shown().size(), 0);

        // Another workstation closes the year, on connections of its own.
        {
            auto registry = openRegistry();
            auto closing = Db::openCatalog(firm->server, closedCatalog);
            YearCloseRequest r;
            r.target.fsrNo = s.fsrNo;
            r.target.server = firm->server;
            r.target.year = nextYearOf(kRoadYear, QStringLiteral("2425"), StockRoad::kSite);
            r.firmName = QStringLiteral("Tarex Chemicals");
            r.siteCode = StockRoad::kSite;
            r.curYear = kRoadYear;
            r.yearCode = QStringLiteral("2425");
            RecordedProgress progress;
            TRY_DB(closeYearIntoNewCatalog(*registry, *closing, r, progress));
        }
        auto next = Db::openCatalog(firm->server, kRoadNextCatalog);
        auto closed = Db::openCatalog(firm->server, closedCatalog);
        auto changes = [&] {
            ClosedYearChanges c;
            try {
                c = closedYearChanges(*next, *closed);
            } catch (const DbError& e) {
                c.named = QStringList{QStringLiteral("failed: ") + e.message()};
            }
            return c;
        };
        // A save under way in the closed year on a third workstation, while the check runs.
        {
            auto other = Db::openCatalog(firm->server, closedCatalog);
            Transaction t(*other);
            StockRoad elsewhere(*other, StockRoad::kYear);
            TRY_DB(elsewhere.receive({QStringLiteral("W1")}, QDate(2025, 3, 27)));
            const ClosedYearChanges c = changes();
            QVERIFY2(!c.changed && c.named.isEmpty(), qPrintable(c.named.join(QLatin1Char('|'))));
        } // never saved

        // This workstation's first save after the close is told, once.
        TRY_DB(road.receive({QStringLiteral("L1")}, QDate(2025, 3, 28)));
        QCoreApplication::processEvents();
        QCOMPARE(Msg::shown().size(), 1);
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("The year 2024-2025 has been closed into the year 2025-2026: what is saved "
                                                           "in 2024-2025 now does not reach 2025-2026"))
                     && Msg::lastText().contains(QStringLiteral(" at the workstation %1.").arg(thisWorkstation())),
                 qPrintable(Msg::lastText()));
        TRY_DB(road.receive({QStringLiteral("L2")}, QDate(2025, 3, 29)));
        QCoreApplication::processEvents();
        QCOMPARE(Msg::shown().size(), 1);

        // The check names what was saved, not the save still under way; then that one too.
        {
            auto other = Db::openCatalog(firm->server, closedCatalog);
            Transaction t(*other);
            StockRoad elsewhere(*other, StockRoad::kYear);
            TRY_DB(elsewhere.receive({QStringLiteral("W2")}, QDate(2025, 3, 27)));
            const ClosedYearChanges c = changes();
            QVERIFY(c.changed);
            QCOMPARE(c.documents, 2);
            QCOMPARE(c.lots, 2);
            QCOMPARE(c.named.size(), 4);
            QVERIFY2(c.named.filter(QRegularExpression(QStringLiteral("^goods receipt note \\d+ of 28/03/2025, division PH$"))).size() == 1
                         && c.named.filter(QRegularExpression(QStringLiteral("^goods receipt note \\d+ of 29/03/2025, division PH$"))).size() == 1
                         && c.named.filter(QStringLiteral("batch L1")).size() == 1 && c.named.filter(QStringLiteral("batch L2")).size() == 1,
                     qPrintable(c.named.join(QLatin1Char('|'))));
            t.commit();
        }
        const ClosedYearChanges c = changes();
        QCOMPARE(c.documents, 3);
        QCOMPARE(c.lots, 3);
        QCOMPARE(c.named.filter(QStringLiteral("batch W2")).size(), 1);
        QVERIFY(c.named.filter(QStringLiteral("batch W1")).isEmpty() && c.named.filter(QStringLiteral("batch K1")).isEmpty());
        next.reset();
        closed.reset();
        s.resetLogin();
        s.catalogDb.reset();
    }

    // A close killed (in a child process) at each step of its way leaves the closed year as it was,
    // no catalog under the next year's name but a whole one, and the year unregistered; the next
    // close settles what the killed one left (removes it, or registers the whole catalog it had
    // named while the year still holds what that close read), says so, and ends as an unkilled close
    // does, nothing of the attempt left. A receipt saved in the year after the kill: the whole
    // catalog is removed and the year closed again, the receipt's lot in the new year. On a server a
    // session on the killed close's catalog keeps it: the retry is refused naming the session, and
    // runs once the session has gone. A catalog of the name that is not an unfinished one is refused
    // by name and kept.
    void killedCloseRunsAgain_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("saved"); // a receipt saved in the closing year after the kill
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" noted, not created"))) << b << "Creating the catalog" << "" << false;
            QTest::newRow(qPrintable(b + QStringLiteral(" backed up"))) << b << "Working please wait..." << "unfinished" << false;
            QTest::newRow(qPrintable(b + QStringLiteral(" restored, purging"))) << b << "Updating Sales..." << "unfinished" << false;
            QTest::newRow(qPrintable(b + QStringLiteral(" whole, not named"))) << b << "Naming the catalog" << "unfinished" << false;
            QTest::newRow(qPrintable(b + QStringLiteral(" named, not registered"))) << b << "Registering the year" << "whole" << false;
            QTest::newRow(qPrintable(b + QStringLiteral(" named, then a receipt saved"))) << b << "Registering the year" << "changed since"
                                                                                         << true;
        }
    }
    void killedCloseRunsAgain()
    {
        QFETCH(QString, backend);
        QFETCH(QString, place);
        QFETCH(QString, note);
        QFETCH(bool, saved);
        logInWithAYear(backend);
        if (QTest::currentTestFailed())
            return;
        Db& cur = session().catalogConn();
        QStringList before = tableRows(cur, yearTables(cur));

        QProcess child;
        startClose(child, backend, place);
        QVERIFY(child.waitForFinished(120000));
        QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));

        QCOMPARE(Db::catalogExists(firm->server, kNextCatalog), place == QStringLiteral("Registering the year"));
        QCOMPARE(yearRows(kNextYear), 0);
        QCOMPARE(tableRows(cur, yearTables(cur)), before);
        if (saved) {
            TRY_DB(receiveAndRequest(cur, kSite, 1415, session().userName, QStringLiteral("PH"), {{QStringLiteral("RM0002"), QStringLiteral("L9")}},
                                     QDate(2015, 3, 30)));
            before = tableRows(cur, yearTables(cur));
        }

        RecordedProgress progress;
        if (!firm->server.embedded() && place == QStringLiteral("Updating Sales...")) {
            // A session on the killed close's catalog: the retry names it and removes nothing.
            const QString working =
                session().registry().scalar(QStringLiteral("SELECT Working FROM NEWCATALOG WHERE DBN = ?"), {kNextCatalog}).toString();
            QVERIFY2(attemptsLeft().contains(working.toLower()), qPrintable(attemptsLeft().join(QLatin1Char(','))));
            auto user = Db::openCatalog(firm->server, working);
            const QString refused = jobFailure(yearCloseJob(), progress);
            QVERIFY2(refused.contains(QStringLiteral("sessions are still on it")) && refused.contains(QStringLiteral("TarexERP"))
                         && refused.contains(working.toLower()),
                     qPrintable(refused));
            QVERIFY(user->scalar(QStringLiteral("SELECT COUNT(*) FROM AmtTrans")).isValid());
            QCOMPARE(yearRows(kNextYear), 0);
        }
        QString ending;
        TRY_DB(ending = yearCloseJob().work(progress));
        QVERIFY2(ending.startsWith(QStringLiteral("New year creation completed")), qPrintable(ending));
        if (note.isEmpty())
            QCOMPARE(ending, QStringLiteral("New year creation completed"));
        else
            QVERIFY2(ending.contains(kNextCatalog) && ending.contains(note), qPrintable(ending));
        QCOMPARE(yearRows(kNextYear), 1);
        QCOMPARE(session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG")).toInt(), 0);
        QCOMPARE(attemptsLeft(), QStringList());
        {
            auto next = Db::openCatalog(firm->server, kNextCatalog);
            QCOMPARE(next->scalar(QStringLiteral("SELECT COUNT(*) FROM AmtTrans")).toInt(), 2);
            QCOMPARE(next->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleD")).toInt(), 0);
            QCOMPARE(dates(*next), QStringLiteral("2015-2016 2015-04-01 2015-04-01"));
            QCOMPARE(tableRows(*next, plantTables(cur)), tableRows(cur, plantTables(cur)));
            QCOMPARE(next->describeSchema(), cur.describeSchema());
            QCOMPARE(next->scalar(QStringLiteral("SELECT COUNT(*) FROM PlntStock WHERE Batch = 'L9'")).toInt(), saved ? 1 : 0);
        }
        QCOMPARE(madeByAttempt(firm->server, kNextCatalog), 0u);
        QCOMPARE(madeFromMark(firm->server, kNextCatalog), QByteArray());
        QVERIFY(QFileInfo(backupFile(QStringLiteral("HO-BK-Delt-001-1516.zip"))).isFile());
        QCOMPARE(tableRows(cur, yearTables(cur)), before);

        // Registered elsewhere (its CYEAR row gone here), the finished catalog is refused by name.
        session().registry().exec(QStringLiteral("DELETE FROM CYEAR WHERE Years = ?"), {kNextYear});
        const QString refused = jobFailure(yearCloseJob(), progress);
        QVERIFY2(refused.contains(kNextCatalog) && refused.contains(QStringLiteral("already exists")), qPrintable(refused));
        QCOMPARE(Db::openCatalog(firm->server, kNextCatalog)->scalar(QStringLiteral("SELECT COUNT(*) FROM AmtTrans")).toInt(), 2);
    }

    // A close killed once its head-office backup was written (before its catalog was named, or once
    // it was named and not registered), then "Create New Database" for the year, or the close again:
    // the killed close's catalog is removed with its head-office backup and archive, the job says
    // why, and no backup of the dropped catalog is left. Names in the killed close's note that it does
    // not write (outside the backup folder, reaching out of it, relative, another year's head-office
    // backup and archive in the backup folder) are left as they are and named.
    void killedCloseThenNewCatalog_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("close"); // the close run again, not "Create New Database"
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" not named"))) << b << "Naming the catalog" << "unfinished" << false;
            QTest::newRow(qPrintable(b + QStringLiteral(" named"))) << b << "Registering the year" << "where an empty catalog is asked for now"
                                                                   << false;
            QTest::newRow(qPrintable(b + QStringLiteral(" not named, closed again"))) << b << "Naming the catalog" << "unfinished" << true;
        }
    }
    void killedCloseThenNewCatalog()
    {
        QFETCH(QString, backend);
        QFETCH(QString, place);
        QFETCH(QString, why);
        QFETCH(bool, close);
        logInWithAYear(backend);
        if (QTest::currentTestFailed())
            return;
        QProcess child;
        startClose(child, backend, place);
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // The head-office backup and archive the killed close wrote by then (all of them once it named its catalog).
        QStringList headOffice;
        for (const QString& f : {backupFile(QStringLiteral("HO-BK-Delt-001-1516.BAK")), backupFile(QStringLiteral("HO-BK-Delt-001-1516.zip"))})
            if (QFileInfo(f).isFile())
                headOffice << f;
        if (place == QStringLiteral("Registering the year"))
            QCOMPARE(headOffice.size(), 2);
        const QString relative = QStringLiteral("HO-BK-relative-%1.BAK").arg(QCoreApplication::applicationPid());
        const QStringList notOwn{QDir(home.path()).filePath(QStringLiteral("outside.BAK")),
                                 QDir(DataFolder::path(QStringLiteral("Backup"))).filePath(QStringLiteral("../HO-BK-up.BAK")), relative,
                                 backupFile(QStringLiteral("HO-BK-Delt-001-1415.BAK")), backupFile(QStringLiteral("HO-BK-Delt-001-1415.zip"))};
        for (const QString& f : notOwn)
            writeBytes(f, "not the close's");
        const QString noted = session().registry().scalar(QStringLiteral("SELECT Files FROM NEWCATALOG WHERE DBN = ?"), {kNextCatalog}).toString();
        session().registry().exec(QStringLiteral("UPDATE NEWCATALOG SET Files = ? WHERE DBN = ?"),
                                  {noted + QLatin1Char('\n') + notOwn.join(QLatin1Char('\n')), kNextCatalog});

        RecordedProgress progress;
        QString ending;
        TRY_DB(ending = (close ? yearCloseJob() : newCatalogJob({})).work(progress));
        const QStringList kept = notOwn;
        for (const QString& f : kept) {
            QVERIFY2(QFileInfo(f).isFile(), qPrintable(f));
            QVERIFY2(ending.contains(QDir::toNativeSeparators(f)), qPrintable(ending));
            QFile::remove(f);
        }
        QVERIFY2(ending.startsWith(close ? QStringLiteral("New year creation completed\nAn earlier attempt")
                                         : QStringLiteral("New database creation completed\nAn earlier attempt"))
                     && ending.contains(why)
                     && !ending.contains(QStringLiteral("changed since")) && ending.contains(QStringLiteral("left as they are")),
                 qPrintable(ending));
        for (const QString& f : headOffice) {
            QVERIFY2(close || !QFileInfo::exists(f), qPrintable(f)); // a close writes them again
            QVERIFY2(ending.contains(QDir::toNativeSeparators(f)), qPrintable(ending));
        }
        QCOMPARE(attemptsLeft(), QStringList());
        QCOMPARE(session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG")).toInt(), 0);
        QCOMPARE(yearRows(kNextYear), 1);
        QCOMPARE(Db::openCatalog(firm->server, kNextCatalog)->scalar(QStringLiteral("SELECT COUNT(*) FROM AmtTrans")).toInt(), close ? 2 : 0);
    }

    // A close killed just after it registered its year, before it cleared its attempt's mark from the
    // new catalog: the year is registered, and logging in to it clears the mark.
    void killedAfterRegisteringThenOpened_data() { addBackendRows(); }
    void killedAfterRegisteringThenOpened()
    {
        QFETCH(QString, backend);
        logInWithAYear(backend);
        if (QTest::currentTestFailed())
            return;
        QProcess child;
        startClose(child, backend, QStringLiteral("Clearing the mark"));
        QVERIFY(child.waitForFinished(120000));
        QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
        QCOMPARE(yearRows(kNextYear), 1);
        QVERIFY(madeByAttempt(firm->server, kNextCatalog) != 0);
        QVERIFY(!madeFromMark(firm->server, kNextCatalog).isEmpty());

        session().catalogDb.reset();
        const PreparedYear opened = prepareLoginYear(1, kNextYear, QDateTime::currentDateTime());
        QVERIFY2(opened.error.isEmpty(), qPrintable(opened.error));
        session().catalogDb.reset();
        QCOMPARE(madeByAttempt(firm->server, kNextCatalog), 0u);
        QCOMPARE(madeFromMark(firm->server, kNextCatalog), QByteArray());
    }

    // A close held in a child process while the server restarts goes on once let go, taking its lock
    // again before its next step. A second close (or "Create New Database") started right after the
    // restart, while the lock is free, or once the first took it again, is refused and removes
    // nothing of the first, which then ends as ever.
    void secondCloseIsRefusedAfterARestart_data()
    {
        QTest::addColumn<bool>("nextStep"); // the first let go to its next step before the second starts
        QTest::addColumn<int>("second");    // 0: a close; 1: "Create New Database"; 2: that of another workstation
        QTest::newRow("close, before the first's next step") << false << 0;
        QTest::newRow("new catalog, before the first's next step") << false << 1;
        QTest::newRow("close, after the first's next step") << true << 0;
        QTest::newRow("another workstation's new catalog, before the first's next step") << false << 2;
    }
    void secondCloseIsRefusedAfterARestart()
    {
        QFETCH(bool, nextStep);
        QFETCH(int, second);
        if (!m_restarting)
            m_restarting = std::make_unique<RestartingServer>();
        RestartingServer& pg = *m_restarting;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        const OwnServer own(pg);
        logInWithAYear(QStringLiteral("postgres"));
        if (QTest::currentTestFailed())
            return;
        const QString held = QDir(home.path()).filePath(QStringLiteral("first-close-held"));
        QProcess first;
        startClose(first, QStringLiteral("postgres"),
                   QStringLiteral("Working please wait...") + (nextStep ? QStringLiteral(";Marking what the new catalog") : QString()), held);
        const auto waitHeld = [&] {
            QElapsedTimer waited;
            waited.start();
            while (!QFileInfo::exists(held) && first.state() != QProcess::NotRunning && waited.elapsed() < 120000)
                QThread::msleep(20);
            return QFileInfo::exists(held);
        };
        QVERIFY2(waitHeld(), qPrintable(QString::fromLocal8Bit(first.readAllStandardError())));
        QVERIFY2(pg.restart(), qPrintable(pg.why()));
        if (nextStep) {
            QVERIFY(QFile::remove(held));
            QVERIFY2(waitHeld(), qPrintable(QString::fromLocal8Bit(first.readAllStandardError())));
        }
        // Another workstation: a data folder of its own, which holds no note of the first's.
        QTemporaryDir other;
        auto registryB = Db::openSqliteFile(QDir(other.path()).filePath(QStringLiteral("DRVIN.db")));
        TRY_DB(ensureRegistrySchema(*registryB));
        SetupJob elsewhere{QStringLiteral("Create New Database"), [&](JobProgress& progress) {
                               YearTarget b;
                               b.fsrNo = 1;
                               b.server = firm->server;
                               b.year = nextYearOf(kLoginYear, QStringLiteral("1415"), kSite);
                               return createNextYearCatalog(*registryB, b, progress);
                           }};
        secondRefusedThenFirstEnds(first, held, second == 0 ? yearCloseJob() : second == 1 ? newCatalogJob({}) : elsewhere);
        if (second == 2)
            QCOMPARE(registryB->scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG")).toInt(), 0);
    }

    // Two closes of the year from one data folder: while the first runs (held in a child process),
    // the second is refused, names the catalog and changes nothing; the first then ends as ever.
    void secondCloseIsRefusedWhileTheFirstRuns_data() { addBackendRows(); }
    void secondCloseIsRefusedWhileTheFirstRuns()
    {
        QFETCH(QString, backend);
        logInWithAYear(backend);
        if (QTest::currentTestFailed())
            return;
        const QString held = QDir(home.path()).filePath(QStringLiteral("first-close-held"));
        QProcess first;
        startClose(first, backend, QStringLiteral("Updating Sales..."), held);
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(held) && first.state() != QProcess::NotRunning && waited.elapsed() < 120000)
            QThread::msleep(20);
        QVERIFY2(QFileInfo::exists(held), qPrintable(QString::fromLocal8Bit(first.readAllStandardError())));

        secondRefusedThenFirstEnds(first, held);
    }

    // Two workstations with data folders of their own on one server: A's close killed after it noted
    // the catalog, B makes and registers the catalog of that name and saves into it; A's retry is
    // refused by the name, takes its note away, and B's catalog, session and rows stay.
    void otherWorkstationsCatalogIsKept()
    {
        if (qEnvironmentVariableIsEmpty("TAREX_TEST_PG"))
            QSKIP("needs a server (TAREX_TEST_PG)");
        const QString backend = QStringLiteral("postgres");
        logInWithAYear(backend);
        if (QTest::currentTestFailed())
            return;
        QProcess child;
        startClose(child, backend, QStringLiteral("Creating the catalog"));
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG")).toInt(), 1);

        // Workstation B, its own registry.
        QTemporaryDir other;
        auto registryB = Db::openSqliteFile(QDir(other.path()).filePath(QStringLiteral("DRVIN.db")));
        TRY_DB(ensureRegistrySchema(*registryB));
        YearTarget b;
        b.fsrNo = 1;
        b.server = firm->server;
        b.year = nextYearOf(kLoginYear, QStringLiteral("1415"), kSite);
        RecordedProgress progress;
        TRY_DB(createNextYearCatalog(*registryB, b, progress));
        auto sessionB = Db::openCatalog(firm->server, kNextCatalog);
        sessionB->exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'B SAVED')"));

        const QString refused = jobFailure(yearCloseJob(), progress);
        QVERIFY2(refused.contains(kNextCatalog) && refused.contains(QStringLiteral("already exists")), qPrintable(refused));
        QCOMPARE(sessionB->scalar(QStringLiteral("SELECT Data FROM COMPDATA WHERE Code = 101")).toString(), QStringLiteral("B SAVED"));
        QCOMPARE(yearRows(kNextYear), 0);
        QCOMPARE(session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG")).toInt(), 0);
        QCOMPARE(registryB->scalar(QStringLiteral("SELECT DBN FROM CYEAR WHERE Years = ?"), {kNextYear}).toString(), kNextCatalog);
    }

    // Through the window: the button on tab 1 closes the year, says so and starts over; the login then
    // offers the new year first.
    void buttonClosesTheYearAndTheLoginOffersTheNext()
    {
        logInWithAYear(QStringLiteral("sqlite"));
        if (QTest::currentTestFailed())
            return;
        SoftwareSetup w;
        QCOMPARE(w.CmdYearClose->text().remove(QLatin1Char('&')), QStringLiteral("Current year closing + New year creation"));
        QVERIFY(w.Frame2->isAncestorOf(w.CmdYearClose) && w.SSTApp->indexOf(w.Frame2) == 1);
        QTest::mouseClick(w.CmdYearClose, Qt::LeftButton);
        settle();
        QCOMPARE(Msg::lastText(), QStringLiteral("New year creation completed"));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Information);
        QVERIFY(w.LblPlace->text().isEmpty() && w.LblTotal->text().isEmpty() && w.LblCurrent->text().isEmpty());
        Login* login = Login::current();
        QVERIFY(login);
        QCOMPARE(login->CmbYear->count(), 2);
        QCOMPARE(login->CmbYear->currentText(), kNextYear);
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("TAREX_KILLED_CLOSE")) {
        QCoreApplication app(argc, argv);
        const QStringList p = qEnvironmentVariable("TAREX_KILLED_CLOSE").split(QLatin1Char('|'));
        return p.size() == 3 ? killedCloseChild(p[0], p[1], p[2]) : 3;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstYearClose test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_year_close.moc"
