// Re-test notes: the lots offered, the save that takes exactly the re-test quantity from the old lot
// and enters it as a new untested lot in one transaction, the road of that lot (request, sample,
// report and release) with the stock right at every step, the refusals that leave nothing written,
// and F9's approved request.
#include "StockRoad.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Users.h"
#include "qc_analysis/RetestStore.h"
#include "qc_requests/TestRequestStore.h"
#include "reports/StockMovements.h"

#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kItem = QStringLiteral("RM0001");
const QDate kNoteDay(2024, 9, 10);

// A catalog with the QC masters and one released lot B5 of RM0001 holding 100 (50 received at ratio
// 2, a sample of 0) from receipt note 1 of supplier 0000001 ACME CHEMICALS.
struct Catalog {
    ScratchCatalog cat;
    std::unique_ptr<StockRoad> road;
    QString firstAr;
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("rtn"))
    {
        CatalogSchema::build(cat.db());
        road = std::make_unique<StockRoad>(cat.db());
        road->receive({QStringLiteral("B5")}, QDate(2024, 4, 10));
        road->sample(QStringLiteral("B5"), 0, QDate(2024, 4, 11));
        firstAr = road->release(QStringLiteral("B5"), kStatusApproved, 2, QDate(2024, 4, 20));
    }
    Db& db() { return cat.db(); }
    RetestStore store() { return RetestStore(db(), StockRoad::kSite, StockRoad::kYear, QStringLiteral("QC")); }
    StockLot lot(const QString& arNo)
    {
        for (const StockLot& l : LotStore(db(), StockRoad::kSite).lots({.itemCode = kItem}))
            if (l.key.arNo == arNo)
                return l;
        return {};
    }
    RetestNote note(const QDate& day = kNoteDay)
    {
        RetestNote n;
        n.division = StockRoad::kDivision;
        n.noteDate = day;
        RetestStore s = store();
        s.take(n, lot(firstAr));
        return n;
    }
    // Each lot's movements add up to its closing stock.
    void checkMovements()
    {
        for (const StockLot& l : LotStore(db(), StockRoad::kSite).lots({.itemCode = kItem})) {
            double moved = -1;
            TRY_DB(moved = sumMovements(db(), PlntStk_UpDt(kItem), lotWhere(), lotParams(l.key)));
            QCOMPARE(moved, l.closing);
        }
    }
};

QString refusal(RetestStore s, RetestNote n)
{
    try {
        s.save(n);
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

const QStringList kTables{QStringLiteral("retestplnt"), QStringLiteral("plntstock")};

} // namespace

class TstRetestNote : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Closing 100, re-test 40: the old lot keeps 60 and a new lot receives 40; the request, a sample
    // of 1, the report and its approval give the new lot 39. The movements match every lot throughout.
    void road_data() { addBackendRows(); }
    void road()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Catalog> c;
        TRY_DB(c = std::make_unique<Catalog>(backend));
        RetestStore s = c->store();
        QCOMPARE(s.lastNumber(StockRoad::kDivision, QStringLiteral("RM")), 0);

        const QList<StockLot> offered = s.lots(kItem);
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.first().closing, 100.0);
        RetestNote n = c->note();
        QCOMPARE(n.qty, 100.0); // proposed: the lot's closing stock
        QCOMPARE(n.supplier, QStringLiteral("0000001"));
        QCOMPARE(n.supplierName, QStringLiteral("ACME CHEMICALS"));
        QCOMPARE(n.revArNo, c->firstAr);
        n.qty = 40;
        int number = 0;
        TRY_DB(number = s.save(n));
        QCOMPARE(number, 1);
        QCOMPARE(s.lastNumber(StockRoad::kDivision, QStringLiteral("RM")), 1);

        const StockLot old = c->lot(c->firstAr);
        QCOMPARE(old.closing, 60.0);
        const StockLot fresh = c->lot(kRetestUntestedArNo);
        QCOMPARE(fresh.key.arDate, kNoteDay);
        QCOMPARE(fresh.key.srnNo, old.key.srnNo);
        QCOMPARE(fresh.key.srnDate, old.key.srnDate);
        QCOMPARE(fresh.received, 40.0);
        QCOMPARE(fresh.closing, 0.0);
        QCOMPARE(fresh.sampleNo, 0);
        QVERIFY(!fresh.sampleDate.isValid());
        QCOMPARE(fresh.revArNo, c->firstAr);
        QCOMPARE(fresh.rate, old.rate);
        c->checkMovements();

        auto loaded = s.load(StockRoad::kDivision, QStringLiteral("RM"), 1);
        QVERIFY(loaded);
        QCOMPARE(loaded->qty, 40.0);
        QCOMPARE(loaded->lot, old.key);
        QCOMPARE(loaded->supplierName, QStringLiteral("ACME CHEMICALS"));
        QCOMPARE(loaded->itemName, QStringLiteral("CITRIC ACID"));
        QCOMPARE(loaded->sampleNo, 0);
        QVERIFY(!loaded->requested);
        QVERIFY(!s.approvedRequestFor(*loaded)); // not sampled yet
        QVERIFY(refusal(s, *loaded).contains(QStringLiteral("cannot be changed")));

        // Offered for a test request as a re-test line of kind 11; the request locks the note.
        TestRequestStore requests(c->db(), StockRoad::kSite, StockRoad::kYear, QStringLiteral("STORES"), QStringLiteral("AL"));
        QList<RequestLine> waiting;
        TRY_DB(waiting = requests.pending(StockRoad::kDivision));
        QCOMPARE(waiting.size(), 1);
        const RequestLine& line = waiting.first();
        QCOMPARE(line.sourceKind, kRetestSource);
        QCOMPARE(line.remark, kRetestRemark);
        QCOMPARE(line.voucherNo, 1);
        QCOMPARE(line.refNo, QStringLiteral("1"));
        QCOMPARE(line.refDate, kNoteDay);
        QCOMPARE(line.qty, 40.0);
        QCOMPARE(line.prevArNo, c->firstAr);
        QCOMPARE(line.revArNo, c->firstAr);
        GeneratedRequest g = requestFromLine(line, kNoteDay);
        g.sentBy = QStringLiteral("STORES");
        TRY_DB(requests.save(g));
        TRY_DB(waiting = requests.pending(StockRoad::kDivision));
        QVERIFY(waiting.isEmpty());
        QVERIFY(s.load(StockRoad::kDivision, QStringLiteral("RM"), 1)->requested);

        // The sample stamps the note and the new lot; the release gives it 40 less the sample.
        TRY_DB(c->road->sample(QStringLiteral("B5"), 1, QDate(2024, 9, 12)));
        loaded = s.load(StockRoad::kDivision, QStringLiteral("RM"), 1);
        QVERIFY(loaded->sampleNo > 0);
        QCOMPARE(loaded->sampleDate, QDate(2024, 9, 12));
        QCOMPARE(c->lot(kRetestUntestedArNo).tested, 1.0);
        QCOMPARE(c->lot(kRetestUntestedArNo).sampleNo, loaded->sampleNo);
        c->checkMovements();
        QVERIFY(!s.approvedRequestFor(*loaded)); // sampled, but its report has not decided yet
        QString arNo;
        TRY_DB(arNo = c->road->release(QStringLiteral("B5"), kStatusApproved, 1, QDate(2024, 9, 20)));
        QCOMPARE(arNo, c->firstAr + QStringLiteral("/R01"));
        QCOMPARE(c->lot(arNo).closing, 39.0);
        QCOMPARE(c->lot(c->firstAr).closing, 60.0);
        QCOMPARE(c->lot(arNo).revision, 1);
        c->checkMovements();

        // F9: only an approver posts the legacy approved request, with the new lot's A.R. number.
        const auto req = s.approvedRequestFor(*loaded);
        QVERIFY(req);
        QCOMPARE(req->arNo, arNo);
        QCOMPARE(req->arDate, QDate(2024, 9, 20));
        QCOMPARE(req->remark, QStringLiteral("RE-TEST"));
        QCOMPARE(req->supplier, kRetestNoSupplier);
        QCOMPARE(req->qty, 40.0);
        QVERIFY(postApprovedTestRequest(c->db(), *req, QStringLiteral("CLERK"), kLevelUser1) == ApprovedPost::Refused);
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT COUNT(*) FROM testreq")).toInt(), 0);
        QVERIFY(postApprovedTestRequest(c->db(), *req, QStringLiteral("ANIL"), kLevelAdmin) == ApprovedPost::Written);
        const RowReader t(c->db().row(QStringLiteral("SELECT * FROM testreq")));
        QCOMPARE(t.text("arno"), arNo);
        QCOMPARE(t.whole("smpno"), loaded->sampleNo);
        QCOMPARE(t.text("remark"), QStringLiteral("RE-TEST"));
        QCOMPARE(t.text("matstatus"), kStatusApproved);
        QCOMPARE(t.whole("trlock"), 1);
        // The posted request is a record of the release, not a second one: the stock counts it once.
        c->checkMovements();

        // A lot its report rejected is posted as rejected, replacing the earlier post.
        c->db().exec(QStringLiteral("UPDATE plntstock SET MatStatus = ? WHERE ARNo = ?"), {kStatusRejected, arNo});
        const auto rejected = s.approvedRequestFor(*loaded);
        QVERIFY(rejected);
        QCOMPARE(rejected->status, kStatusRejected);
        QVERIFY(postApprovedTestRequest(c->db(), *rejected, QStringLiteral("ANIL"), kLevelAdmin) == ApprovedPost::Written);
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT matstatus FROM testreq")).toString(), kStatusRejected);
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT COUNT(*) FROM testreq")).toInt(), 1);
    }

    // Two re-test notes of one lot (10 on 1 June, 20 on 2 June), both requested and sampled before
    // either is reported: each note's lot carries the parent's revision, yet the reports are numbered
    // /R01 and /R02 from the family's highest revision, both release, and a third re-test of the
    // first re-tested lot goes on to /R03. The stock is true after every step.
    void twoRetestsOfOneLot_data() { addBackendRows(); }
    void twoRetestsOfOneLot()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Catalog> c;
        TRY_DB(c = std::make_unique<Catalog>(backend));
        RetestStore s = c->store();
        const LotKey parent = c->lot(c->firstAr).key;
        TRY_DB(c->road->retest(QDate(2024, 6, 1), parent, 10));
        TRY_DB(c->road->retest(QDate(2024, 6, 2), parent, 20));
        TRY_DB(c->road->sample(QStringLiteral("B5"), 1, QDate(2024, 6, 3)));
        TRY_DB(c->road->sample(QStringLiteral("B5"), 2, QDate(2024, 6, 3)));
        QCOMPARE(c->road->truth(), QStringList());

        QStringList arNos;
        for (int i = 0; i < 2; ++i)
            TRY_DB(arNos << c->road->release(QStringLiteral("B5"), kStatusApproved, 1, QDate(2024, 6, 10 + i)));
        QCOMPARE(arNos, (QStringList{c->firstAr + QStringLiteral("/R01"), c->firstAr + QStringLiteral("/R02")}));
        QCOMPARE(c->lot(c->firstAr).closing, 70.0);
        QCOMPARE(c->lot(arNos[0]).closing + c->lot(arNos[1]).closing, 27.0); // 10 - 1 and 20 - 2
        QCOMPARE(c->lot(arNos[1]).revision, 2);
        QCOMPARE(c->lot(kRetestUntestedArNo).key.itemCode, QString()); // no lot left untested
        QCOMPARE(c->road->truth(), QStringList());

        TRY_DB(c->road->retest(QDate(2024, 7, 1), c->lot(arNos[0]).key, 5));
        TRY_DB(c->road->sample(QStringLiteral("B5"), 0.5, QDate(2024, 7, 2)));
        QString third;
        TRY_DB(third = c->road->release(QStringLiteral("B5"), kStatusRejected, 1, QDate(2024, 7, 3)));
        QCOMPARE(third, c->firstAr + QStringLiteral("/R03"));
        QCOMPARE(c->lot(third).closing, 4.5);
        QCOMPARE(c->road->truth(), QStringList());
        c->checkMovements();
    }

    // Refused, nothing written: a quantity of 0 or above the closing stock, another site's lot (never
    // offered either), a failure after the note's insert, a date outside the year, an expiry before
    // the manufacturing month. 31 March is the year's last day.
    void refusals_data() { addBackendRows(); }
    void refusals()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Catalog> c;
        TRY_DB(c = std::make_unique<Catalog>(backend));
        RetestStore s = c->store();
        StockLot elsewhere = c->lot(c->firstAr);
        elsewhere.key.site = QStringLiteral("P02");
        elsewhere.key.batch = QStringLiteral("B9");
        TRY_DB(LotStore(c->db(), QStringLiteral("P02")).insert(elsewhere));
        QCOMPARE(s.lots(kItem).size(), 1);
        QCOMPARE(s.unexpiredLots(kItem, kNoteDay, QStringLiteral("B9")).size(), 0);
        QCOMPARE(s.unexpiredLots(kItem, kNoteDay, QStringLiteral(" B5 ")).size(), 1);
        QCOMPARE(s.unexpiredLots(kItem, QDate(2029, 1, 1)).size(), 0); // expired 12/2028

        const QStringList before = tableRows(c->db(), kTables);
        const auto refused = [&](RetestNote n) { return refusal(s, n); };
        RetestNote n = c->note();
        n.qty = 0;
        QVERIFY(refused(n).contains(QStringLiteral("must be above 0")));
        n.qty = 100.001;
        QVERIFY(refused(n).contains(QStringLiteral("more than the closing stock")));
        RetestNote other = c->note();
        other.lot.batch = QStringLiteral("B9");
        other.lot.site = QStringLiteral("P02");
        QVERIFY(refused(other).contains(QStringLiteral("This site holds no")));
        RetestNote april = c->note(QDate(2025, 4, 1));
        QCOMPARE(refused(april), QStringLiteral("Not Valid Date for Accounting Year selected.."));
        RetestNote months = c->note();
        months.lot.mfg = QStringLiteral("05/2015");
        months.lot.exp = QStringLiteral("04/2015");
        QCOMPARE(refused(months), QStringLiteral("Expiry is not less than manufaturing month & year"));
        refuseInsert(c->db(), QStringLiteral("plntstock"), QStringLiteral("ARNo"), kRetestUntestedArNo);
        RetestNote failing = c->note();
        failing.qty = 10;
        QVERIFY(!refused(failing).isEmpty());
        QCOMPARE(tableRows(c->db(), kTables), before);
        QCOMPARE(c->db().transactionDepth(), 0);
        QCOMPARE(c->lot(c->firstAr).closing, 100.0);
        QCOMPARE(elsewhere.closing, c->db().scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE DepCD = 'P02'")).toDouble());
        QCOMPARE(s.lastNumber(StockRoad::kDivision, QStringLiteral("RM")), 0);
    }

    // The whole lot on the year's last day; a lot no receipt names shows "RE-TEST Entry".
    void lastDayAndOpeningLot_data() { addBackendRows(); }
    void lastDayAndOpeningLot()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Catalog> c;
        TRY_DB(c = std::make_unique<Catalog>(backend));
        RetestStore s = c->store();
        RetestNote n = c->note(QDate(2025, 3, 31));
        TRY_DB(QCOMPARE(s.save(n), 1));
        QCOMPARE(c->lot(c->firstAr).closing, 0.0);
        QCOMPARE(c->lot(kRetestUntestedArNo).received, 100.0);

        // An opening lot (never sampled itself): its new lot is still the one the sample finds.
        TRY_DB(c->road->opening(QStringLiteral("OB7"), 12, QStringLiteral("RM/230077"), QDate(2024, 3, 1)));
        RetestNote o;
        o.division = StockRoad::kDivision;
        o.noteDate = kNoteDay;
        s.take(o, c->lot(QStringLiteral("RM/230077")));
        QCOMPARE(o.supplier, kRetestNoSupplier);
        QCOMPARE(o.supplierName, kRetestNoSupplierName);
        QCOMPARE(o.qty, 12.0);
        TRY_DB(QCOMPARE(c->road->retest(kNoteDay, o.lot, 12), 2));
        QCOMPARE(s.load(StockRoad::kDivision, QStringLiteral("RM"), 2)->supplierName, kRetestNoSupplierName);
        TRY_DB(c->road->sample(QStringLiteral("OB7"), 0.5, QDate(2024, 9, 12)));
        QCOMPARE(c->lot(QStringLiteral("RM/230077")).tested, 0.0);
        c->checkMovements();
        TRY_DB(c->road->release(QStringLiteral("OB7"), kStatusRejected, 1, QDate(2024, 9, 20)));
        QCOMPARE(c->lot(QStringLiteral("RM/230077/R01")).closing, 11.5);
        c->checkMovements();
    }
};

QTEST_GUILESS_MAIN(TstRetestNote)
#include "tst_retest_note.moc"
