#include "StockRoad.h"
#include "QcFixture.h"
#include "frame/CatalogSchema.h"
#include "issue/BmrStore.h"
#include "issue/OtherNoteStore.h"
#include "issue/StockAdjustmentStore.h"
#include "masters/OpeningStock.h"
#include "qc_analysis/AnalyticalReport.h"
#include "qc_analysis/RetestStore.h"
#include "qc_requests/SampleStore.h"
#include "qc_requests/TestRequestStore.h"

namespace tarex::test {

namespace {
const QString kItem = QStringLiteral("RM0001");
const QString kUser = QStringLiteral("STORES");
} // namespace

StockRoad::StockRoad(Db& d) : db(d)
{
    seedQcMasters(db);
    db.exec(QStringLiteral("UPDATE MstItem SET Mode = 'RM', DivCD = 'PH' WHERE ItmCD LIKE 'RM%'"));
    db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DAct, OPack, MstFNo) "
                           "VALUES ('FG0001', 'PARACETAMOL TABLETS', 'FG', 0, 'KG', 'MF-7')"));
    db.exec(QStringLiteral("INSERT INTO bmrrec (fitmcd, batchsize, sr, stage, itmcd, rqty) "
                           "VALUES ('FG0001', '100 KG', 1, 'GRANULATION', 'RM0001', 12.5)"));
    db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, DAct) VALUES ('D0001', 'DINT', 'MAINTENANCE', 0)"));
}

void StockRoad::opening(const QString& batch, double qty, const QString& arNo, const QDate& arDate)
{
    OpeningLine l;
    l.itemCode = kItem;
    l.mfgCode = 5;
    l.batch = batch;
    l.mfg = QStringLiteral("01/2025");
    l.exp = QStringLiteral("12/2028");
    l.rate = 3;
    l.opening = qty;
    l.arNo = arNo;
    l.arDate = arDate;
    OpeningStockStore(db, kSite).save({l});
}

int StockRoad::receive(const QStringList& batches, const QDate& day)
{
    QList<std::pair<QString, QString>> lines;
    for (const QString& b : batches)
        lines.append({kItem, b});
    return receiveAndRequest(db, kSite, kYear, kUser, kDivision, lines, day);
}

void StockRoad::sample(const QString& batch, double qty, const QDate& day)
{
    SampleStore store(db, kSite, kYear, QStringLiteral("QC"));
    for (const RequestLine& r : store.pending(kDivision)) {
        if (r.itemCode == kItem && r.batch == batch) {
            SampleEntry s = sampleFromRequest(r, day, QStringLiteral("ANALYST"));
            s.qty = qty;
            store.save(s);
            return;
        }
    }
    throw DbError(QStringLiteral("No test request of batch %1 waits for its sample.").arg(batch));
}

QString StockRoad::release(const QString& batch, const QString& status, double convRatio, const QDate& arDate)
{
    ArSave in = report(batch, status, convRatio, arDate);
    in.stage = ArStage::Approver;
    in.user = QStringLiteral("ANIL");
    in.release = true;
    const ArSaved saved = ArStore::save(db, in);
    if (!saved.released)
        throw DbError(QStringLiteral("The lot of batch %1 was not released.").arg(batch));
    return saved.numbers.arNo;
}

ArSave StockRoad::report(const QString& batch, const QString& status, double convRatio, const QDate& arDate)
{
    const QVariantMap q = db.row(QStringLiteral("SELECT * FROM testreqgen WHERE ItmCD = ? AND batch = ? AND smpno > 0 "
                                                "AND COALESCE(trlock, 0) = 0"),
                                 {kItem, batch});
    if (q.isEmpty())
        throw DbError(QStringLiteral("No sampled test request of batch %1.").arg(batch));
    const RowReader t(q);
    ArSave in;
    ArReport& r = in.report;
    r.site = kSite;
    r.division = kDivision;
    r.billType = QStringLiteral("RM");
    r.specification = db.scalar(QStringLiteral("SELECT armstno FROM artestmst WHERE itmcd = ? AND dact = 0"), {kItem}).toString();
    r.yearCode = kYear;
    r.arDate = arDate;
    r.testDate = arDate;
    r.retestDate = arDate.addYears(1);
    r.sampleYear = t.whole("sacyr");
    r.sampleNo = t.whole("smpno");
    r.sampleDate = t.date("smpdt");
    r.itemCode = kItem;
    r.batch = batch;
    r.exp = t.rawText("exp");
    r.mfg = t.rawText("mfg");
    r.mfgCode = t.whole("mfgcd", kNoneCode);
    r.partyCode = t.whole("partycd", kNoneCode);
    r.convRatio = convRatio;
    r.assay = 99.5;
    r.testType = QStringLiteral("IP");
    r.approval = QStringLiteral("complies");
    r.analysedBy = QStringLiteral("MEERA");
    r.status = status;
    r.sendToReview = QStringLiteral("YES");
    in.sourceKind = sourceKindOfRemark(t.rawText("remark"));
    // A re-tested lot's report revises the lot's earlier one.
    in.numbering = {QStringLiteral("AL"), kDivision, QStringLiteral("RM"), QString::number(kYear),
                    in.sourceKind == kRetestSource ? t.text("revarno") : QString(), t.whole("revision")};
    in.reqNo = t.whole("reqno");
    in.reqDate = t.date("reqdt");
    in.srnNo = t.whole("srnno");
    in.itemName = QStringLiteral("CITRIC ACID");
    in.rows = {{1, 1, QStringLiteral("99.5"), {}}};
    in.stage = ArStage::Analyst;
    in.user = QStringLiteral("MEERA");
    in.now = QDateTime(arDate, QTime(10, 30));
    return in;
}

int StockRoad::issue(const QDate& day, const QList<Issue>& lines)
{
    Bmr b;
    b.division = kDivision;
    b.billType = QStringLiteral("RM");
    b.voucherDate = day;
    b.productCode = QStringLiteral("FG0001");
    b.batchNo = QStringLiteral("FGB-%1").arg(day.toString(QStringLiteral("MMdd")));
    b.batchSize = 100;
    b.mfgMonth = day.toString(QStringLiteral("MM/yyyy"));
    b.expMonth = day.addYears(3).toString(QStringLiteral("MM/yyyy"));
    for (const Issue& i : lines) {
        BmrLine l;
        l.stage = QStringLiteral("GRANULATION");
        l.lot = i.lot;
        l.qty = i.qty;
        l.rate = 2;
        l.returnedQty = i.returned;
        l.returnYear = i.returned > 0 ? kYear : 0;
        l.returnDate = i.returned > 0 ? i.returnDate : QDate(2001, 1, 1);
        b.lines << l;
    }
    return BmrStore(db, kSite, kYear, kUser).save(b);
}

namespace {
int otherNote(Db& db, OtherKind kind, const QDate& day, const LotKey& lot, double qty)
{
    const std::optional<StockLot> l = LotStore(db, lot.site).find(lot);
    OtherNote n;
    n.division = StockRoad::kDivision;
    n.voucherDate = day;
    n.account = QStringLiteral("D0001");
    OtherLine line;
    line.lot = lot;
    line.qty = qty;
    line.rate = l ? l->rate : 0;
    line.partyCode = l ? l->partyCode : kNoneCode;
    n.lines << line;
    return OtherNoteStore(db, StockRoad::kSite, StockRoad::kYear, kUser, kind).save(n);
}
} // namespace

int StockRoad::otherIssue(const QDate& day, const LotKey& lot, double qty)
{
    return otherNote(db, OtherKind::Issue, day, lot, qty);
}

int StockRoad::otherReturn(const QDate& day, const LotKey& lot, double qty)
{
    return otherNote(db, OtherKind::Return, day, lot, qty);
}

double StockRoad::writeOff(const QDate& day, const LotKey& lot)
{
    const std::optional<StockLot> l = LotStore(db, kSite).find(lot);
    if (!l)
        throw DbError(QStringLiteral("No lot of batch %1 to write off.").arg(lot.batch));
    StockAdjustment v;
    v.division = kDivision;
    v.voucherDate = day;
    StockAdjustmentStore::take(v, *l);
    StockAdjustmentStore(db, kSite, kYear, kUser).save(v);
    return v.qty;
}

int StockRoad::retest(const QDate& day, const LotKey& lot, double qty)
{
    RetestStore store(db, kSite, kYear, kUser);
    const std::optional<StockLot> l = store.lotStore().find(lot);
    if (!l)
        throw DbError(QStringLiteral("No lot of batch %1 to re-test.").arg(lot.batch));
    RetestNote n;
    n.division = kDivision;
    n.noteDate = day;
    store.take(n, *l);
    n.qty = qty;
    const int number = store.save(n);
    TestRequestStore requests(db, kSite, kYear, kUser, QStringLiteral("AL"));
    for (const RequestLine& r : requests.pending(kDivision)) {
        if (r.sourceKind != kRetestSource || r.voucherNo != number)
            continue;
        GeneratedRequest g = requestFromLine(r, day);
        g.sentBy = kUser;
        requests.save(g);
        return number;
    }
    throw DbError(QStringLiteral("Re-test note %1 is not offered for a test request.").arg(number));
}

LotKey StockRoad::lot(const QString& batch)
{
    const QList<StockLot> lots = LotStore(db, kSite).lots({.itemCode = kItem, .batch = batch});
    if (lots.isEmpty())
        throw DbError(QStringLiteral("No lot of batch %1.").arg(batch));
    return lots.first().key;
}

void StockRoad::run()
{
    opening(QStringLiteral("OB1"), 40, QStringLiteral("RM/230099"), QDate(2024, 3, 15));
    receive({QStringLiteral("B1"), QStringLiteral("B2")}, QDate(2024, 4, 10));
    sample(QStringLiteral("B1"), 0.5, QDate(2024, 4, 11));
    sample(QStringLiteral("B2"), 0.5, QDate(2024, 4, 11));
    release(QStringLiteral("B1"), kStatusApproved, 2, QDate(2024, 4, 20));
    release(QStringLiteral("B2"), kStatusRejected, 1, QDate(2024, 4, 20));
    issue(QDate(2024, 5, 10), {{lot(QStringLiteral("OB1")), 10, 2, QDate(2024, 5, 20)}, {lot(QStringLiteral("B1")), 30}});
    issue(QDate(2024, 6, 15), {{lot(QStringLiteral("B1")), 20}});
    otherIssue(QDate(2024, 7, 10), lot(QStringLiteral("B1")), 5);
    otherReturn(QDate(2024, 7, 25), lot(QStringLiteral("OB1")), 3);
    writeOff(QDate(2024, 8, 20), lot(QStringLiteral("OB1")));
    retest(QDate(2024, 9, 10), lot(QStringLiteral("B1")), 20);
    sample(QStringLiteral("B1"), 1, QDate(2024, 9, 12));
    release(QStringLiteral("B1"), kStatusApproved, 1, QDate(2024, 9, 20));
}

Session& roadSession(const RegisteredFirm& firm, const QString& firmDivision, const std::function<void(StockRoad&)>& more)
{
    Session& s = session();
    s.catalogDb = firm.openCatalog();
    s.firm.siteCode = StockRoad::kSite;
    s.firm.firmName = QStringLiteral("TAREX CHEMICALS");
    s.firm.divCd = firmDivision;
    s.curYear = firm.years;
    s.yearCode = QString::number(StockRoad::kYear);
    s.userName = QStringLiteral("STORES");
    StockRoad road(*s.catalogDb);
    road.run();
    if (more)
        more(road);
    return s;
}

RoadCatalog::RoadCatalog(const QString& backend, const QString& prefix)
    : cat(backend, prefix), road((CatalogSchema::build(cat.db()), cat.db()))
{
    road.run();
}

} // namespace tarex::test
