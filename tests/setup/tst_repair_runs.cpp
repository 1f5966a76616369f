// The setup window's repairs on what the program's own stores wrote, on every back end: each plant
// repair run twice over the stock road of every kind of document, the stock true and the year's
// statement closing at the same value after every run; each depot repair run twice beside it, the
// second run of every repair writing no row; every repair, plant and depot, with one of
// its writes refused by the catalog, reported and leaving every table as it was; and a three-step
// request that quality control passed keeping its ratio through the inward check.
#include "LegacyCatalog.h"
#include "RecordedProgress.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "WriteRefusal.h"
#include "catalog/CatalogSchema.h"
#include "catalog/LotStore.h"
#include "frame/Messages.h"
#include "platform/Numbers.h"
#include "reports/StockStatements.h"
#include "setup/DepotRepairs.h"
#include "setup/PlantRepairs.h"

#include <QTest>
#include <map>

using namespace tarex;
using namespace tarex::test;

namespace {
// The plant's repairs as their buttons run them, on a catalog that is also the capsule distributor's
// only source.
struct Repair {
    QString name;
    std::function<void(Db&)> run;
};

QList<Repair> plantRepairs(const ScratchCatalog& cat, JobProgress& progress)
{
    const QString name = cat.name();
    const ServerSpec server = cat.server();
    return {
        {QStringLiteral("Rate Update"), [&progress](Db& db) { updateReceiptRates(db, progress); }},
        {QStringLiteral("Inward to TR Check"), [&progress](Db& db) { checkInwardRequests(db, QStringLiteral("SOFT"), progress); }},
        {QStringLiteral("Plant Stock Update"), [&progress](Db& db) { updatePlantStock(db, progress); }},
        {QStringLiteral("Capsule Distributor Stock Varification"),
         [&progress, name, server](Db& db) { verifyCapsuleStock(db, {server, {name}}, progress); }},
        {QStringLiteral("Capsule Division CP Color1 / Color2 / Size Update"), [&progress](Db& db) { updateCapsuleColours(db, progress); }},
        {QStringLiteral("Rate Update for Capsule Distributor"), [&progress](Db& db) { updateCapsuleRates(db, progress); }},
    };
}

// Every write on every table of the catalog refused (or allowed again): a run that finds nothing to
// change passes, one that writes a row fails.
void refuseEveryWrite(Db& db, bool refused)
{
    for (const QString& t : db.tables())
        for (const char* event : {"INSERT", "UPDATE", "DELETE"})
            refused ? refuseWrite(db, QLatin1String(event), t) : allowWrite(db, QLatin1String(event), t);
}

// A scratch catalog with the stock road of every kind of document.
struct EveryKindCatalog {
    ScratchCatalog cat;
    StockRoad road;
    explicit EveryKindCatalog(const QString& backend)
        : cat(backend, QStringLiteral("rr")), road((CatalogSchema::build(cat.db()), cat.db()))
    {
        road.runEveryKind();
    }
    Db& db() { return cat.db(); }
};

// The year's statement of the road's raw material: the closing value of all its lots together.
double closingValue(Db& db)
{
    StockSelection s;
    s.from = s.yearStart = QDate(2024, 4, 1);
    s.to = QDate(2025, 3, 31);
    s.yearCode = StockRoad::kYear;
    s.site = StockRoad::kSite;
    s.materialType = QStringLiteral("RM");
    const auto& columns = stockStatementColumns();
    int value = -1;
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].heading == u"Closing" && columns[c].subHeading == u"Value")
            value = c;
    double total = 0;
    // A material's row holds its first lot's figures.
    for (const StockRow& r : buildStockStatement(db, s))
        if (r.kind == StockRow::Material || r.kind == StockRow::Lot)
            total += r.cells.value(value).toDouble();
    return roundAmount(total);
}

// A catalog with the stock road of every kind of document, and the depot's documents, stock, taxes
// and accounts the depot repairs act on (the plant's screens never write them: the year close and
// the transfers from the earlier software do), with a source of the earlier software's accounts.
struct RepairCatalog : EveryKindCatalog {
    LegacyCatalog accounts;

    explicit RepairCatalog(const QString& backend) : EveryKindCatalog(backend), accounts(backend)
    {
        Db& db = cat.db();
        // The capsule distributor's batch records, its division's capsules.
        db.exec(QStringLiteral("UPDATE SaleMPlnt SET Accode = '0000364'"));
        // Something for each plant repair to mend (a repair writes only what differs): rates of the
        // other issues gone stale, the materials' conversion ratios changed since their requests
        // were entered, a lot's closing stock off its documents, and one of B1's two batch record
        // lines with a category the other lacks.
        db.exec(QStringLiteral("UPDATE OthIDPlnt SET Rate = Rate + 1"));
        db.exec(QStringLiteral("UPDATE MstItem SET OUnit = OUnit + 1 WHERE OUnit > 0"));
        db.exec(QStringLiteral("UPDATE plntstock SET ClStc = ClStc + 1 WHERE Batch = 'T1'"));
        db.exec(QStringLiteral("UPDATE SaleDPlnt SET Cat = 'C1' WHERE Batch = 'B1' AND VRNo = (SELECT MIN(VRNo) FROM SaleDPlnt WHERE Batch = 'B1')"));
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD, DAct) VALUES ('CP1', 'RED/YELLOW-2', 'CP', 0), "
                               "('CP2', 'BLUE/WHITE#1', 'CP', 0), ('FG1', 'TAB', 'PH', 0), ('FG2', 'SYR', 'PH', 0)"));
        // Two sites' replacement and credit-note adjustments, with their notes.
        const QString bill = QStringLiteral("INSERT INTO SaleM (TrnType, DivCD, DepCD, AcYr, VrNo, VrDate, Accode, AdjType, AdjAcYr, "
                                            "AdjVrNo, ReplRBL, ReplRCN, CDN_Amt) VALUES (20, 'PH', ?, 2425, ?, ?, '0010001', ?, 2425, ?, "
                                            "10, 'X', 5)");
        const QString note = QStringLiteral("INSERT INTO SaleRetM (TrnType, DivCD, DepCD, AcYr, VrNo, VrDate, RType, Accode, ROP, "
                                            "AdjMsg) VALUES (25, 'PH', ?, 2425, ?, ?, ?, '0010001', 'PEND', 'old')");
        const QDate day(2024, 10, 1);
        for (const QString& site : {QStringLiteral("001"), QStringLiteral("002")}) {
            db.exec(bill, {site, 1, day, QStringLiteral("RMR"), 7});
            db.exec(bill, {site, 2, day, QStringLiteral("CNN"), 8});
            db.exec(note, {site, 7, day, QStringLiteral("RMR")});
            db.exec(note, {site, 8, day, QStringLiteral("CNN")});
        }
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Name, Consignee, Stockist, MRCD) VALUES ('0010001', 'A', '105', '0001', 3), "
                               "('0010002', 'B', '106', '0001', 4)"));
        db.exec(QStringLiteral("INSERT INTO PurM (DivCD, DepCD, TrnType, AcYr, VrNo, Accode) VALUES ('PH', '001', 10, 2425, 1, '0010000')"));
        db.exec(QStringLiteral("INSERT INTO AmtTrans (TrnType, AcYr, DivCD, VrNo, Accode, CusSrNo, DepCD) VALUES "
                               "(10, 2425, 'PH', 1, '0010000', '0010000', '001')"));
        // Batch stock of two materials, one sold from.
        db.exec(QStringLiteral("INSERT INTO Stock (DepCD, ItmCD, Batch, MRP, Exp, OPQty, OPStc, ClStc) VALUES "
                               "('001', 'FG1', 'B1', 10, '03/2026', 10, 10, 0), ('001', 'FG2', 'B2', 10, '03/2026', 5, 5, 0)"));
        db.exec(QStringLiteral("INSERT INTO SaleD (DivCD, DepCD, TrnType, AcYr, VrNo, ItmCD, Batch, Exp, MRP, Qty) "
                               "VALUES ('PH', '001', 20, 2425, 1, 'FG2', 'B2', '03/2026', 10, 2)"));
        db.exec(QStringLiteral("INSERT INTO MstState (StateCD, StateNM) VALUES ('28', 'ANDHRA')"));
        db.exec(QStringLiteral("INSERT INTO DetStTax (StateCD, DivCD, TB, Vat, ACST, TOF) VALUES ('28', 'PH', 'V', 5, 0, 1)"));
        accounts.account(QStringLiteral("105"), QStringLiteral("0001"), QStringLiteral("DDIS"), QStringLiteral("ALPHA"));
        accounts.account(QStringLiteral("106"), QStringLiteral("0001"), QStringLiteral("DDIS"), QStringLiteral("BETA"));
    }
};

// The depot's repairs as their buttons run them, on the login year of the catalog's documents.
QList<Repair> depotRepairs(RepairCatalog& c, JobProgress& progress)
{
    return {
        {QStringLiteral("RNM/RMM/RMR"), [](Db& db) { DepotRepairs::markReplacementNotes(db, 2425); }},
        {QStringLiteral("New CN Update"), [&progress](Db& db) { DepotRepairs::moveCreditNoteAdjustments(db, progress); }},
        {QStringLiteral("HQ - MR Update in Sale"), [](Db& db) { DepotRepairs::stampSalesHierarchy(db); }},
        {QStringLiteral("Purhcase Update"), [](Db& db) { DepotRepairs::recodePurchaseAccounts(db); }},
        {QStringLiteral("Stock Update"), [&progress](Db& db) { DepotRepairs::recalcDepotStock(db, progress); }},
        {QStringLiteral("Update Tax Structure"), [&progress](Db& db) { DepotRepairs::addStateTaxRows(db, QStringLiteral("28"), progress); }},
        {QStringLiteral("Update A/c From Acconova"),
         [&c, &progress](Db& db) { DepotRepairs::updateAccountsFromLegacy(c.accounts.db(), db, progress); }},
    };
}

// Runs each repair twice in turn: the first run must succeed, the second find nothing to change and
// write no row (every write on every table refused while it runs). `after` checks each run.
void runTwiceWritingOnce(Db& db, const QList<Repair>& repairs, const std::function<void(const QString&, int)>& after)
{
    for (const Repair& r : repairs)
        for (int run = 1; run <= 2; ++run) {
            if (run == 2)
                TRY_DB(refuseEveryWrite(db, true));
            const QString failure = failureOf([&] { r.run(db); });
            if (run == 2)
                TRY_DB(refuseEveryWrite(db, false));
            QVERIFY2(failure.isEmpty(), qPrintable(r.name + QStringLiteral(" run ") + QString::number(run) + QStringLiteral(": ") + failure));
            after(r.name, run);
            if (QTest::currentTestFailed())
                return;
        }
}
} // namespace

class TstRepairRuns : public QObject {
    Q_OBJECT
    TempHome home;
    std::map<QString, std::unique_ptr<RepairCatalog>> m_catalogs; // one per back end, the refusals' rows share it

    RepairCatalog& catalogOf(const QString& backend)
    {
        auto& c = m_catalogs[backend];
        if (!c)
            c = std::make_unique<RepairCatalog>(backend);
        return *c;
    }

private slots:
    void initTestCase() { Msg::setScripted(true); }
    void cleanupTestCase() { m_catalogs.clear(); }

    // Every plant repair twice, in turn, over the road of every kind of document (a three-step lot
    // released at ratio 2, a pre-GST own-material lot booked straight into stock, a lot of two lines,
    // returns, transfers, issues, a write-off): the stock stays true, every lot keeps its rate and
    // stock, and the year's statement closes at the same value. The second run finds nothing to
    // change and writes no row: every write on every table is refused while it runs.
    void plantRepairsTwiceOnTheRoad_data() { addBackendRows(); }
    void plantRepairsTwiceOnTheRoad()
    {
        QFETCH(QString, backend);
        std::unique_ptr<EveryKindCatalog> made;
        TRY_DB(made = std::make_unique<EveryKindCatalog>(backend));
        EveryKindCatalog& c = *made;
        Db& db = c.db();
        QCOMPARE(c.road.truth(), QStringList());
        double value = 0;
        TRY_DB(value = closingValue(db));
        QVERIFY(value > 0);
        const QStringList lots = tableRows(db, {QStringLiteral("plntstock")});
        RecordedProgress progress;
        runTwiceWritingOnce(db, plantRepairs(c.cat, progress), [&](const QString& name, int) {
            QVERIFY2(c.road.truth().isEmpty(), qPrintable(name + QStringLiteral(": ") + c.road.truth().join(QLatin1Char('\n'))));
            QCOMPARE(closingValue(db), value);
            QCOMPARE(tableRows(db, {QStringLiteral("plntstock")}), lots);
        });
    }

    // Every depot repair twice, in turn, over the depot's documents, stock and accounts beside the
    // road: each first run has something to mend, and the second writes no row.
    void depotRepairsTwice_data() { addBackendRows(); }
    void depotRepairsTwice()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RepairCatalog> made;
        TRY_DB(made = std::make_unique<RepairCatalog>(backend));
        Db& db = made->db();
        RecordedProgress progress;
        const QStringList tables = db.tables();
        QStringList before = tableRows(db, tables);
        runTwiceWritingOnce(db, depotRepairs(*made, progress), [&](const QString& name, int run) {
            // The first run of each changes rows of the fixture, so that the second has something to
            // leave alone.
            const QStringList now = tableRows(db, tables);
            if (run == 1)
                QVERIFY2(now != before, qPrintable(name + QStringLiteral(" changed nothing")));
            before = now;
        });
    }

    // One write of each repair refused by the catalog: the repair stops with the step named and the
    // database's reason, the statement's text kept apart, and every table is as it was.
    void refusedWrite_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("repair");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("when");
        const struct {
            const char *repair, *event, *table, *when;
        } refusals[] = {
            // Plant: a late write of each, after others of the same run.
            {"Rate Update", "UPDATE", "OthIDPlnt", ""},
            {"Inward to TR Check", "UPDATE", "testreq", ""},
            {"Plant Stock Update", "UPDATE", "plntstock", "NEW.Batch = 'T1'"},
            {"Capsule Distributor Stock Varification", "UPDATE", "SaleDPlnt", ""},
            {"Capsule Division CP Color1 / Color2 / Size Update", "UPDATE", "MstItem", "NEW.ItmCD = 'CP2'"},
            {"Rate Update for Capsule Distributor", "INSERT", "DivRt", ""},
            // Depot.
            {"RNM/RMM/RMR", "UPDATE", "SaleRetM", "NEW.DepCD = '002'"},
            {"New CN Update", "UPDATE", "SaleRetM", ""},
            {"HQ - MR Update in Sale", "UPDATE", "SaleRetM", ""},
            {"Purhcase Update", "UPDATE", "AmtTrans", ""},
            {"Stock Update", "UPDATE", "Stock", "NEW.ItmCD = 'FG2'"},
            {"Update Tax Structure", "INSERT", "MstSt", "NEW.ItmCD = 'FG2'"},
            {"Update A/c From Acconova", "UPDATE", "MstAc", "NEW.Consignee = '106'"},
        };
        QStringList backends{QStringLiteral("sqlite")};
        if (!qEnvironmentVariableIsEmpty("TAREX_TEST_PG"))
            backends << QStringLiteral("postgres");
        for (const QString& backend : backends)
            for (const auto& r : refusals)
                QTest::newRow(qPrintable(backend + QStringLiteral(": ") + QLatin1String(r.repair)))
                    << backend << QString::fromLatin1(r.repair) << QString::fromLatin1(r.event) << QString::fromLatin1(r.table)
                    << QString::fromLatin1(r.when);
    }
    void refusedWrite()
    {
        QFETCH(QString, backend);
        QFETCH(QString, repair);
        QFETCH(QString, event);
        QFETCH(QString, table);
        QFETCH(QString, when);
        RepairCatalog* c = nullptr;
        TRY_DB(c = &catalogOf(backend));
        Db& db = c->db();
        RecordedProgress progress;
        std::map<QString, std::function<void()>> runs;
        for (const Repair& r : plantRepairs(c->cat, progress) + depotRepairs(*c, progress))
            runs[r.name] = [&db, run = r.run] { run(db); };
        QVERIFY(runs.count(repair));

        const QStringList tables = db.tables();
        const QStringList before = tableRows(db, tables);
        TRY_DB(refuseWrite(db, event, table, when));
        const QString failure = failureOf(runs[repair]);
        TRY_DB(allowWrite(db, event, table));
        // As the job reports it: the step and the database's reason, not the statement.
        const QString reported = withoutStatement(failure);
        QVERIFY2(reported.contains(QStringLiteral(" failed: ")) && reported.contains(QStringLiteral("row refused")), qPrintable(failure));
        QVERIFY2(reported == failure && !failure.contains(QStringLiteral("CONTEXT")) && failure.contains(QStringLiteral("program's log")),
                 qPrintable(failure));
        QCOMPARE(tableRows(db, tables), before);
    }

    // A three-step request quality control passed at ratio 2 keeps it through the inward check, and
    // its transfer brings 99.5 (50 at ratio 2, less the sample of 0.5).
    void passedRequestKeepsItsRatio_data() { addBackendRows(); }
    void passedRequestKeepsItsRatio()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend, QStringLiteral("rr"));
        CatalogSchema::build(cat.db());
        StockRoad road(cat.db());
        RecordedProgress progress;
        TRY_DB(road.threeStep(QStringLiteral("T1"), QStringLiteral("RM/3S0001"), QDate(2024, 10, 5),
                              [&] { checkInwardRequests(cat.db(), QStringLiteral("SOFT"), progress); }));
        std::optional<StockLot> lot;
        TRY_DB(lot = LotStore(cat.db(), StockRoad::kSite).find(road.lot(QStringLiteral("T1"))));
        QVERIFY(lot);
        QCOMPARE(lot->closing, 99.5);
        QCOMPARE(road.truth(), QStringList());
    }
};

QTEST_MAIN(TstRepairRuns)
#include "tst_repair_runs.moc"
