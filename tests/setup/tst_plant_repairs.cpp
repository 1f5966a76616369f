#include "RecordedProgress.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "frame/Messages.h"
#include "platform/Settings.h"
#include "reports/LotStockRecalc.h"
#include "setup/PlantRepairs.h"
#include "setup/SoftwareSetup.h"

#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kSite = QStringLiteral("P01");
const QDate kReceived(2015, 3, 2);

// Any row of any table, its values bound as given.
void put(Db& db, const QString& table, const QVariantMap& values)
{
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, values.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values.values());
}

// A line or lot of a receipt: material, batch, months and receipt note 5 of kReceived.
QVariantMap receipt(const QString& item, const QString& batch, QVariantMap more = {})
{
    QVariantMap v{{QStringLiteral("DepCD"), kSite},      {QStringLiteral("ItmCD"), item},   {QStringLiteral("Batch"), batch},
                  {QStringLiteral("Exp"), "12/2017"},    {QStringLiteral("Mfg"), "01/2015"}, {QStringLiteral("SRNNo"), 5},
                  {QStringLiteral("SRNDt"), kReceived}};
    v.insert(more);
    return v;
}

// A document line's key columns: division PH, year 1415, bill type RM.
QVariantMap line(int trnType, int number, const QVariantMap& more, const QString& billType = QStringLiteral("billtype"))
{
    QVariantMap v{{QStringLiteral("DivCD"), "PH"}, {QStringLiteral("TrnType"), trnType}, {QStringLiteral("AcYr"), 1415},
                  {QStringLiteral("VRNo"), number}, {billType, "RM"}};
    v.insert(more);
    return v;
}

// A three-step test request of division PH, bill type RM, year 2015.
QVariantMap request(const QVariantMap& more)
{
    QVariantMap v{{QStringLiteral("DivCD"), "PH"}, {QStringLiteral("DepCD"), kSite}, {QStringLiteral("TrnType"), 22},
                  {QStringLiteral("AcYr"), 2015}, {QStringLiteral("billtype"), "RM"}};
    v.insert(more);
    return v;
}

void lot(Db& db, const QString& item, const QString& batch, QVariantMap more)
{
    more.insert({{QStringLiteral("MfgCD"), 1}, {QStringLiteral("ARNo"), "RM/9"}, {QStringLiteral("ARDt"), kReceived}});
    put(db, QStringLiteral("plntstock"), receipt(item, batch, more));
}

double number(Db& db, const QString& sql, const QVariantList& params = {}) { return db.scalar(sql, params).toDouble(); }
QString text(Db& db, const QString& sql, const QVariantList& params = {}) { return db.scalar(sql, params).toString(); }
} // namespace

class TstPlantRepairs : public QObject {
    Q_OBJECT
    TempHome home;

    std::unique_ptr<ScratchCatalog> catalog(const QString& backend)
    {
        auto c = std::make_unique<ScratchCatalog>(backend);
        CatalogSchema::build(c->db());
        return c;
    }

private slots:
    void initTestCase() { Msg::setScripted(true); }

    void capsuleNameCuts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("parts"); // colour 1, colour 2, size; "~" : not set
        QTest::newRow("dash") << "RED/YELLOW-2" << QStringList{"RED", "YELLOW", "2"};
        QTest::newRow("hash before dash") << "RED/YEL-LOW#2" << QStringList{"RED", "YEL-LOW", "2"};
        QTest::newRow("colour 1 only") << "RED/YELLOW" << QStringList{"RED", "~", "~"};
        QTest::newRow("no slash") << "GELATIN-2#1" << QStringList{"~", "~", "~"};
        QTest::newRow("blanks trimmed") << " RED / DARK BLUE # 0 " << QStringList{"RED", "DARK BLUE", "0"};
        QTest::newRow("second slash is text") << "RED/BLUE/GREEN-1" << QStringList{"RED", "BLUE/GREEN", "1"};
        QTest::newRow("empty parts") << "/-" << QStringList{"", "", ""};
    }
    void capsuleNameCuts()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, parts);
        const CapsuleName c = capsuleName(name);
        QCOMPARE(QStringList({c.color1.value_or("~"), c.color2.value_or("~"), c.size.value_or("~")}), parts);
    }

    void rateUpdate_data() { addBackendRows(); }
    // The receipt's rates go onto its lot and the documents of that lot, each in its row's unit (a
    // released lot and its issues per issue unit), then each lot no receipt line names gives its rates
    // to its requests and issues; a line without a landed rate or booked straight into stock leaves
    // its lot and documents alone.
    void rateUpdate()
    {
        QFETCH(QString, backend);
        auto cat = catalog(backend);
        Db& db = cat->db();
        // Lot A: received at invoice rate 10, landed 12; its lot, request and documents hold other rates.
        put(db, "PurDPlnt", line(10, 1, receipt("RM1", "A", {{"Sr", 1}, {"Rate", 10}, {"LPRate", 12}, {"MfgCD", 1}})));
        lot(db, "RM1", "A", {{"grrate", 1}, {"Rate", 1}});
        put(db, "testreq", request(receipt("RM1", "A", {{"smpno", 1}, {"grrate", 0}, {"rate", 0}})));
        put(db, "SaleDPlnt", line(20, 1, receipt("RM1", "A", {{"SR", 1}, {"Rate", 0}})));
        put(db, "OthRtDPlnt", line(25, 1, receipt("RM1", "A", {{"Sr", 1}, {"Rate", 0}})));
        // Lot B: an opening lot without a receipt line, no invoice rate, landed rate 7.
        lot(db, "RM1", "B", {{"grrate", 0}, {"Rate", 7}});
        put(db, "testreq", request(receipt("RM1", "B", {{"smpno", 2}, {"grrate", 3}, {"rate", 1}})));
        put(db, "OthIDPlnt", line(21, 2, receipt("RM1", "B", {{"Sr", 1}, {"Rate", 1}})));
        put(db, "OthRtDPlnt", line(25, 2, receipt("RM1", "B", {{"Sr", 1}, {"Rate", 4}})));
        put(db, "retestplnt", line(11, 2, receipt("RM1", "B", {{"VRDate", kReceived}, {"Rate", 4}}), "BillType"));
        put(db, "StockadjPlnt", line(31, 2, receipt("RM1", "B", {{"Rate", 4}}), "BillType"));
        // Lot C: landed rate 10, released at ratio 2 on its own request (a re-test's ratio is not its
        // own): the lot and its issues hold 5 per issue unit, the request 10 per receipt unit.
        put(db, "PurDPlnt", line(10, 1, receipt("RM1", "C", {{"Sr", 2}, {"Rate", 9}, {"LPRate", 10}, {"MfgCD", 1}, {"smpno", 3}})));
        lot(db, "RM1", "C", {{"grrate", 9}, {"Rate", 10}});
        const auto general = [](const QVariantMap& more) {
            QVariantMap v{{"DivCD", "PH"}, {"TrnType", 22}, {"AcYr", 1415}, {"reqdt", kReceived}, {"billtype", "RM"}};
            v.insert(more);
            return v;
        };
        put(db, "testreqgen", receipt("RM1", "C", general({{"reqno", 1}, {"smpno", 3}, {"crqty", 2}})));
        put(db, "testreqgen", receipt("RM1", "C", general({{"reqno", 2}, {"remark", "RE-TEST"}, {"crqty", 1}})));
        put(db, "SaleDPlnt", line(20, 3, receipt("RM1", "C", {{"SR", 1}, {"Rate", 10}})));
        // Lot D: the same, not yet released: the lot keeps the landed rate per receipt unit.
        put(db, "PurDPlnt", line(10, 1, receipt("RM1", "D", {{"Sr", 3}, {"Rate", 9}, {"LPRate", 10}, {"MfgCD", 1}})));
        put(db, "plntstock", receipt("RM1", "D", {{"MfgCD", 1}, {"ARNo", "RM/0"}, {"ARDt", kReceived}, {"grrate", 0}, {"Rate", 0}}));
        put(db, "testreq", request(receipt("RM1", "D", {{"smpno", 4}, {"crqty", 2}})));
        // Lot G: own material before GST, booked straight into stock, no landed rate: all kept.
        put(db, "PurDPlnt", line(10, 2, receipt("RM1", "G", {{"Sr", 1}, {"Rate", 10}, {"LPRate", 0}, {"ClQty", 30}, {"MfgCD", 1}})));
        lot(db, "RM1", "G", {{"grrate", 10}, {"Rate", 10}});
        put(db, "OthIDPlnt", line(21, 3, receipt("RM1", "G", {{"Sr", 1}, {"Rate", 10}})));

        RecordedProgress progress;
        for (int run = 0; run < 2; ++run) { // a second run gives the same result
            TRY_DB(updateReceiptRates(db, progress));
            const auto rates = [&](const QString& table, const QString& batch) {
                const QVariantMap r = db.row(QStringLiteral("SELECT * FROM %1 WHERE Batch = ?").arg(table), {batch});
                return QStringLiteral("%1/%2").arg(r.value("grrate").toDouble()).arg(r.value("rate").toDouble());
            };
            QCOMPARE(rates("testreq", "A"), QStringLiteral("10/12")); // invoice and landed rates stay apart
            QCOMPARE(rates("plntstock", "A"), QStringLiteral("10/12"));
            QCOMPARE(number(db, "SELECT Rate FROM SaleDPlnt WHERE Batch = 'A'"), 12.0);
            QCOMPARE(number(db, "SELECT Rate FROM OthRtDPlnt WHERE Batch = 'A'"), 12.0);
            QCOMPARE(rates("testreq", "B"), QStringLiteral("3/7")); // no invoice rate on the lot: the request's stays
            QCOMPARE(rates("plntstock", "B"), QStringLiteral("0/7"));
            QCOMPARE(number(db, "SELECT Rate FROM OthIDPlnt WHERE Batch = 'B'"), 7.0);
            for (const char* kept : {"OthRtDPlnt", "retestplnt", "StockadjPlnt"})
                QCOMPARE(number(db, QStringLiteral("SELECT Rate FROM %1 WHERE Batch = 'B'").arg(kept)), 4.0);
            QCOMPARE(rates("plntstock", "C"), QStringLiteral("9/5"));
            QCOMPARE(number(db, "SELECT Rate FROM SaleDPlnt WHERE Batch = 'C'"), 5.0);
            QCOMPARE(rates("plntstock", "D"), QStringLiteral("9/10"));
            QCOMPARE(rates("testreq", "D"), QStringLiteral("9/10"));
            QCOMPARE(rates("plntstock", "G"), QStringLiteral("10/10"));
            QCOMPARE(number(db, "SELECT Rate FROM OthIDPlnt WHERE Batch = 'G'"), 10.0);
        }
    }

    void inwardCheck_data() { addBackendRows(); }
    // Sampled receipt lines without a three-step request get one that records what quality control
    // decided on the lot's own request, or that it decided nothing yet; none is ever open to the
    // transfer, and a sample that has its request keeps it alone.
    void inwardCheck()
    {
        QFETCH(QString, backend);
        auto cat = catalog(backend);
        Db& db = cat->db();
        put(db, "MstItem", {{"ItmCD", "RM1"}, {"ItmNM", "ONE"}, {"OUnit", 2.5}, {"TestWeight", 0.1}});
        put(db, "MstItem", {{"ItmCD", "RM2"}, {"ItmNM", "TWO"}, {"OUnit", 0}, {"TestWeight", 0.2}});
        put(db, "PurMPlnt", line(10, 1, {{"DepCD", kSite}, {"VRDate", kReceived}, {"BillNo", "INV-7"}, {"BillDt", kReceived},
                                         {"Accode", "0000001"}}, "BillType"));
        const auto sampled = [&](int sr, const QString& item, const QString& batch, int smpNo, const QDate& day, const QString& arNo) {
            put(db, "PurDPlnt", line(10, 1, receipt(item, batch, {{"Sr", sr}, {"MfgCD", 1}, {"Qty", 40}, {"smpno", smpNo},
                                                                   {"smpdt", day}, {"ARNo", arNo}, {"ARDt", day}})));
        };
        // Two undecided-looking lines: A's lot was never decided, B's own request was approved.
        sampled(1, "RM1", "A", 1, QDate(2015, 3, 15), "RM/0");
        sampled(2, "RM1", "B", 2, QDate(2015, 3, 16), "RM/0");
        put(db, "testreqgen", receipt("RM1", "B", {{"DivCD", "PH"}, {"TrnType", 22}, {"AcYr", 1415}, {"reqno", 8}, {"reqdt", kReceived},
                                                   {"billtype", "RM"}, {"mfgcd", 1}, {"smpno", 2}, {"matstatus", "A-Material Approved"},
                                                   {"trlock", 1}}));
        put(db, "testreqgen", receipt("RM1", "A", {{"DivCD", "PH"}, {"TrnType", 22}, {"AcYr", 1415}, {"reqno", 9}, {"reqdt", kReceived},
                                                   {"billtype", "RM"}, {"mfgcd", 1}, {"smpno", 1}, {"matstatus", "U-Material Undertest"}}));
        // C's sample has its request already, under another A.R. number.
        sampled(3, "RM2", "C", 3, QDate(2015, 3, 17), "RM/12");
        const auto threeStep = [&](const QString& item, int smpNo, const QDate& day, const QString& arNo, int trlock,
                                   double ratio) {
            put(db, "testreq", request({{"ItmCD", item}, {"smpno", smpNo}, {"smpdt", day}, {"arno", arNo}, {"trlock", trlock},
                                        {"crqty", ratio}, {"StrToQcQa", "TO BE TESTED"}, {"SendBy", "STORE"}, {"QcQaToStr", "OK"},
                                        {"TestBy", "QC"}}));
        };
        threeStep("RM2", 3, QDate(2015, 3, 17), "RM/77", 0, 4);
        threeStep("RM1", 50, QDate(2015, 1, 5), "RM/50", 1, 3); // transferred: its stock went in at ratio 3
        threeStep("RM1", 51, QDate(2015, 1, 6), "RM/0", 0, 1);  // waiting for its transfer
        // D's report has its request already, under another sample: that request is D's.
        sampled(4, "RM1", "D", 4, QDate(2015, 3, 18), "RM/50");

        RecordedProgress progress;
        InwardCheck done;
        TRY_DB(done = checkInwardRequests(db, QStringLiteral("SOFT"), progress));
        QCOMPARE(done.inserted, 2);
        const auto entered = [&](int smpNo) {
            return db.row("SELECT * FROM testreq WHERE smpno = ? AND billtype = 'RM'", {smpNo});
        };
        const QVariantMap a = entered(1), b = entered(2);
        QCOMPARE(a.value("matstatus").toString(), QStringLiteral("U-Material Undertest"));
        QCOMPARE(b.value("matstatus").toString(), QStringLiteral("A-Material Approved"));
        for (const QVariantMap& r : {a, b}) {
            QCOMPARE(r.value("trlock").toInt(), 1);
            QCOMPARE(r.value("acyr").toInt(), 2015); // the calendar year of the sample date
            QCOMPARE(r.value("crqty").toDouble(), 2.5);
            QCOMPARE(r.value("sqty").toDouble(), 0.1);
            QCOMPARE(r.value("refno").toString(), QStringLiteral("INV-7"));
            QCOMPARE(r.value("accode").toString(), QStringLiteral("0000001"));
            QCOMPARE(r.value("sendby").toString(), QStringLiteral("-"));
            QCOMPARE(r.value("add_by").toString(), QStringLiteral("SOFT"));
        }
        QCOMPARE(a.value("arno").toString(), QStringLiteral("RM/0"));
        QCOMPARE(number(db, "SELECT COUNT(*) FROM testreq WHERE smpno IN (3, 4)"), 1.0); // not doubled
        QCOMPARE(number(db, "SELECT crqty FROM testreq WHERE smpno = 3"), 4.0);    // OUnit 0 keeps it
        QCOMPARE(number(db, "SELECT crqty FROM testreq WHERE smpno = 50"), 3.0);   // transferred: kept
        QCOMPARE(number(db, "SELECT crqty FROM testreq WHERE smpno = 51"), 2.5);
        // The entered requests record releases; they move no stock of their own.
        QCOMPARE(lotStockDifferences(db), QStringList());

        const QStringList before = tableRows(db, {QStringLiteral("testreq")});
        TRY_DB(done = checkInwardRequests(db, QStringLiteral("SOFT"), progress));
        QCOMPARE(done.inserted, 0);
        QCOMPARE(tableRows(db, {QStringLiteral("testreq")}), before);
    }

    void inwardCheckSkipsATakenNumber_data() { addBackendRows(); }
    // A request number of the sample's year that another sample's request holds (a site using both
    // request flows) leaves that line without a request, named in the end message; the others get
    // theirs, and a second run does the same.
    void inwardCheckSkipsATakenNumber()
    {
        QFETCH(QString, backend);
        auto cat = catalog(backend);
        Db& db = cat->db();
        put(db, "MstItem", {{"ItmCD", "RM1"}, {"ItmNM", "ONE"}, {"OUnit", 2}});
        put(db, "PurMPlnt", line(10, 1, {{"DepCD", kSite}, {"VRDate", kReceived}}, "BillType"));
        put(db, "PurDPlnt", line(10, 1, receipt("RM1", "A", {{"Sr", 1}, {"smpno", 1}, {"smpdt", QDate(2015, 3, 15)}})));
        put(db, "PurDPlnt", line(10, 1, receipt("RM1", "B", {{"Sr", 2}, {"smpno", 2}, {"smpdt", QDate(2015, 3, 16)}})));
        put(db, "testreq", request({{"ItmCD", "RM9"}, {"smpno", 2}, {"smpdt", QDate(2015, 1, 9)}}));
        RecordedProgress progress;
        for (int run = 0; run < 2; ++run) {
            InwardCheck done;
            TRY_DB(done = checkInwardRequests(db, QStringLiteral("SOFT"), progress));
            QCOMPARE(done.inserted, run == 0 ? 1 : 0);
            QCOMPARE(done.skipped.size(), 1);
            QVERIFY2(done.skipped[0].contains(QStringLiteral("sample 2 of 16/03/2015 (RM)")) && done.skipped[0].contains(QStringLiteral("RM9")),
                     qPrintable(done.skipped[0]));
            const QString ending = inwardCheckEnding(done);
            QVERIFY2(ending.startsWith(QStringLiteral("Updates done")) && ending.contains(done.skipped[0]), qPrintable(ending));
            QCOMPARE(columnValues(db, "SELECT batch FROM testreq WHERE ItmCD = 'RM1'"), QStringList({"A"}));
        }
        QCOMPARE(inwardCheckEnding({}), QStringLiteral("Updates done"));
    }

    void plantStockUpdate_data() { addBackendRows(); }
    // Every lot of a material that is not finished goods takes the sum of its movements; a lot no
    // movement names and a finished-goods lot keep their closing stock.
    void plantStockUpdate()
    {
        QFETCH(QString, backend);
        auto cat = catalog(backend);
        Db& db = cat->db();
        put(db, "MstItem", {{"ItmCD", "RM1"}, {"ItmNM", "ONE"}, {"Mode", "RM"}});
        put(db, "MstItem", {{"ItmCD", "PM1"}, {"ItmNM", "CARTON"}});
        put(db, "MstItem", {{"ItmCD", "FG1"}, {"ItmNM", "TABLET"}, {"Mode", "FG"}});
        lot(db, "RM1", "A", {{"OPStc", 10}, {"ClStc", 3}});
        lot(db, "RM1", "B", {{"ClStc", 5}});
        lot(db, "PM1", "C", {{"OPStc", 8}, {"ClStc", 0}});
        lot(db, "FG1", "D", {{"OPStc", 10}, {"ClStc", 2}});
        // 4 of lot A issued to a department.
        put(db, "OthIMPlnt", line(21, 1, {{"DepCD", kSite}, {"VRDate", kReceived}}, "BillType"));
        put(db, "OthIDPlnt", line(21, 1, receipt("RM1", "A", {{"Sr", 1}, {"MfgCD", 1}, {"Qty", 4}, {"ARNo", "RM/9"}, {"ARDt", kReceived}})));

        RecordedProgress progress;
        int materials = 0;
        TRY_DB(materials = updatePlantStock(db, progress));
        QCOMPARE(materials, 2);
        const auto closing = [&](const QString& batch) { return number(db, "SELECT ClStc FROM plntstock WHERE Batch = ?", {batch}); };
        QCOMPARE(closing("A"), 6.0);
        QCOMPARE(closing("B"), 5.0);
        QCOMPARE(closing("C"), 8.0);
        QCOMPARE(closing("D"), 2.0);
        QCOMPARE(progress.places,
                 QStringList({"Updating Stock...", "Updating Plant Stock of CARTON", "Updating Plant Stock of ONE"}));
        QCOMPARE(progress.total, qint64(2));
    }

    void capsuleStock_data() { addBackendRows(); }
    // The capsule distributor's category and print description come from the plant catalogs' batch
    // records made out to its accounts; where two catalogs disagree, the last pair stays.
    void capsuleStock()
    {
        QFETCH(QString, backend);
        auto cat = catalog(backend);
        Db& db = cat->db();
        auto first = catalog(backend), second = catalog(backend);
        const auto record = [&](Db& source, int number, const QString& account, const QString& item, const QString& category,
                                const QString& description) {
            put(source, "SaleMPlnt", line(20, number, {{"DepCD", kSite}, {"VRDate", kReceived}, {"FItmCD", "FG1"}, {"Accode", account}}));
            put(source, "SaleDPlnt", line(20, number, receipt(item, "K", {{"SR", 1}, {"Cat", category}, {"PrnDes", description}})));
        };
        record(first->db(), 1, "0000364", "CP1", "C1", "FIRST");
        record(first->db(), 2, "0000999", "CP2", "X", "NOT THE DISTRIBUTOR'S");
        record(second->db(), 7, "2010000", "CP1", "C2", "SECOND");
        put(db, "PurDPlnt", line(10, 1, receipt("CP1", "K", {{"Sr", 1}})));
        put(db, "PurDPlnt", line(10, 1, receipt("CP2", "K", {{"Sr", 2}})));
        lot(db, "CP1", "K", {});
        put(db, "SaleDPlnt", line(20, 3, receipt("CP1", "K", {{"SR", 1}})));
        put(db, "TmpSale", {{"ItmCD", "OLD"}});

        // A catalog that will not open stops the job before anything is written.
        const QStringList before = tableRows(db, {"PurDPlnt", "SaleDPlnt", "TmpSale"});
        RecordedProgress progress;
        const QString failure = failureOf(
            [&] { verifyCapsuleStock(db, {cat->server(), {first->name(), QStringLiteral("NOSUCHPLANT"), second->name()}}, progress); });
        QVERIFY2(failure.startsWith(QStringLiteral("Opening the plant catalog NOSUCHPLANT")), qPrintable(failure));
        QCOMPARE(tableRows(db, {"PurDPlnt", "SaleDPlnt", "TmpSale"}), before);

        int gathered = 0;
        TRY_DB(gathered = verifyCapsuleStock(db, {cat->server(), {first->name(), second->name()}}, progress));
        QCOMPARE(gathered, 2);
        QCOMPARE(columnValues(db, "SELECT ItmCD FROM TmpSale"), QStringList({"CP1", "CP1"}));
        for (const char* table : {"PurDPlnt", "plntstock", "SaleDPlnt"})
            QCOMPARE(text(db, QStringLiteral("SELECT Cat || '/' || PrnDes FROM %1 WHERE ItmCD = 'CP1'").arg(table)),
                     QStringLiteral("C2/SECOND"));
        QVERIFY(db.scalar("SELECT Cat FROM PurDPlnt WHERE ItmCD = 'CP2'").isNull());
    }

    // The sources are settings: by default the four plant catalogs on the firm's own server.
    void capsuleSourcesAreSettings()
    {
        session().firm.server.clear();
        QCOMPARE(capsuleSources().catalogs,
                 QStringList({"TRXPLNT0011314", "TRXPLNT0011415", "TRXPLNT0021314", "TRXPLNT0021415"}));
        QVERIFY(capsuleSources().server.embedded());
        Settings::setValue(QStringLiteral("CapsuleStock/Catalogs"), QStringLiteral(" PLANTA, PLANTB "));
        Settings::setValue(QStringLiteral("CapsuleStock/Server"), QStringLiteral("plants.example:5433"));
        const CapsuleSources s = capsuleSources();
        QCOMPARE(s.catalogs, QStringList({"PLANTA", "PLANTB"}));
        QCOMPARE(s.server.host, QStringLiteral("plants.example"));
        QCOMPARE(s.server.port, 5433);
    }

    void capsuleColours_data() { addBackendRows(); }
    // Division CP's materials take the colours and size their names give; what a name does not give
    // stays, and other divisions are left alone.
    void capsuleColours()
    {
        QFETCH(QString, backend);
        auto cat = catalog(backend);
        Db& db = cat->db();
        const auto material = [&](const QString& code, const QString& division, const QVariant& name) {
            put(db, "MstItem", {{"ItmCD", code}, {"DivCD", division}, {"ItmNM", name}, {"Color1", "OLD1"}, {"Color2", "OLD2"},
                                {"Size", "OLD3"}});
        };
        material("C1", "CP", "RED/YELLOW-2");
        material("C2", "CP", "RED/YELLOW");
        material("C3", "CP", "PLAIN");
        material("C4", "CP", QVariant(QMetaType(QMetaType::QString)));
        material("P1", "PH", "RED/YELLOW-2");
        RecordedProgress progress;
        int changed = 0;
        TRY_DB(changed = updateCapsuleColours(db, progress));
        QCOMPARE(changed, 2);
        const auto items = [&] {
            QStringList out;
            for (const QVariantMap& m : db.rows("SELECT ItmCD, Color1, Color2, Size, RowVer FROM MstItem ORDER BY ItmCD"))
                out << QStringList{m.value("itmcd").toString(), m.value("color1").toString(), m.value("color2").toString(),
                                   m.value("size").toString(), m.value("rowver").toString()}
                           .join(QLatin1Char('|'));
            return out;
        };
        const QStringList once{"C1|RED|YELLOW|2|1", "C2|RED|OLD2|OLD3|1", "C3|OLD1|OLD2|OLD3|0", "C4|OLD1|OLD2|OLD3|0",
                               "P1|OLD1|OLD2|OLD3|0"};
        QCOMPARE(items(), once);
        // Run again over the same names, nothing differs: no material is written and no version moves;
        // a name changed since moves only its own material.
        TRY_DB(changed = updateCapsuleColours(db, progress));
        QCOMPARE(changed, 0);
        QCOMPARE(items(), once);
        db.exec("UPDATE MstItem SET ItmNM = 'BLUE/YELLOW-2' WHERE ItmCD = 'C1'");
        TRY_DB(changed = updateCapsuleColours(db, progress));
        QCOMPARE(changed, 1);
        QCOMPARE(items().first(), QStringLiteral("C1|BLUE|YELLOW|2|2"));
        QCOMPARE(items().mid(1), once.mid(1));
    }

    void capsuleRates_data() { addBackendRows(); }
    // One rate per material in DivRt: its last receipt line's, a stored rate replaced.
    void capsuleRates()
    {
        QFETCH(QString, backend);
        auto cat = catalog(backend);
        Db& db = cat->db();
        const auto received = [&](int number, const QString& item, const QDate& day, double rate) {
            put(db, "PurDPlnt", line(10, number, {{"DepCD", kSite}, {"Sr", 1}, {"ItmCD", item}, {"SRNDt", day}, {"Rate", rate}}));
        };
        received(1, "A", QDate(2014, 6, 1), 7);
        received(2, "A", QDate(2014, 5, 1), 5);
        received(3, "A", QDate(2014, 4, 1), 6);
        received(4, "B", QDate(2014, 4, 1), 3);
        put(db, "DivRt", {{"ItmCD", "B"}, {"Rate", 1}});
        RecordedProgress progress;
        for (int run = 0; run < 2; ++run) {
            TRY_DB(updateCapsuleRates(db, progress));
            QCOMPARE(tableRows(db, {"DivRt"}), QStringList({"DivRt|itmcd=A|rate=7", "DivRt|itmcd=B|rate=3"}));
        }
    }

    // The buttons stand on the jobs' tab and run their jobs on the login catalog: a catalog that
    // will not open is named in the failure, and nothing else is said.
    void buttonsRunTheJobs()
    {
        RegisteredFirm firm(QStringLiteral("sqlite"));
        const QString refused = logInSetupAdmin(firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        Db& db = session().catalogConn();
        put(db, "MstItem", {{"ItmCD", "C1"}, {"DivCD", "CP"}, {"ItmNM", "RED/YELLOW-2"}});
        Settings::setValue(QStringLiteral("CapsuleStock/Catalogs"), QStringLiteral("NOSUCHPLANT"));
        Settings::setValue(QStringLiteral("CapsuleStock/Server"), QString());
        SoftwareSetup w;
        for (const char* name : {"CmdRtUpdate", "CmdInToTR", "CmbPlntStockUpdate", "CmdStockVarify", "CmdCPUpMas", "CmdCPRtUpdate"}) {
            auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(b && w.Frame2->isAncestorOf(b) && !w.FrameHide->isAncestorOf(b), name);
        }
        Msg::clearShown();
        w.findChild<QPushButton*>("CmdCPUpMas")->click();
        QCOMPARE(Msg::lastText(), QStringLiteral("Process Completed"));
        QCOMPARE(text(db, "SELECT Color1 || Color2 || Size FROM MstItem WHERE ItmCD = 'C1'"), QStringLiteral("REDYELLOW2"));
        Msg::clearShown();
        w.findChild<QPushButton*>("CmdStockVarify")->click();
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("Capsule Distributor Stock Varification stopped.\n"
                                                           "Opening the plant catalog NOSUCHPLANT")),
                 qPrintable(Msg::lastText()));
    }
};

QTEST_MAIN(TstPlantRepairs)
#include "tst_plant_repairs.moc"
