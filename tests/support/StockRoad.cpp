/*
 * Plays a dated series of stock documents into a catalog through the stores, so that tests can
 * compare the resulting stock with figures worked out by hand. A lot comes in by opening or
 * receipt, passes sample and release, and is then issued, returned, written off or re-tested;
 * later steps look up the lots that earlier ones left, so the order of the step lists matters. The
 * documents share one catalog and one year code. A step that doesn't find its request or lot
 * throws DbError instead of going on with wrong figures. At any point truth() can compare the lots
 * with the movements and the year's statement.
 */
#include "StockRoad.h"
#include "QcFixture.h"
#include "catalog/CatalogSchema.h"
#include "catalog/FirmRegistry.h"
#include "frame/TarexMDI.h"
#include "issue/BmrStore.h"
#include "issue/OtherNoteStore.h"
#include "issue/StockAdjustmentStore.h"
#include "masters/OpeningStock.h"
#include "qc_analysis/AnalyticalReport.h"
#include "qc_analysis/RetestStore.h"
#include "qc_requests/SampleStore.h"
#include "qc_requests/TestRequestStore.h"
#include "qc_requests/ThreeStepRequestStore.h"
#include "qc_requests/ThreeStepSave.h"
#include "receipt/ReceiptStore.h"
#include "receipt/ReturnStore.h"
#include "reports/LotStockRecalc.h"
#include "reports/StockMovements.h"
#include "platform/Numbers.h"

#include <QHash>

namespace tarex::test {

namespace {
const QString kItem = QStringLiteral("RM0001");
const QString kUser = QStringLiteral("STORES");
} // namespace

StockRoad::StockRoad(Db& d, int yearCode) : year(yearCode), db(d) {}

StockRoad::StockRoad(Db& d) : db(d)
{
    seedQcMasters(db);
    // The raw materials get the division that the road's documents are written under (kDivision).
    db.exec(QStringLiteral("UPDATE MstItem SET Mode = 'RM', DivCD = 'PH' WHERE ItmCD LIKE 'RM%'"));
    db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DAct, OPack, MstFNo) "
                           "VALUES ('FG0001', 'PARACETAMOL TABLETS', 'FG', 0, 'KG', 'MF-7')"));
    // The stage and material here are those issue() puts on its batch record lines for FG0001.
    db.exec(QStringLiteral("INSERT INTO bmrrec (fitmcd, batchsize, sr, stage, itmcd, rqty) "
                           "VALUES ('FG0001', '100 KG', 1, 'GRANULATION', 'RM0001', 12.5)"));
    // The department that otherNote() books other issues to and other returns from.
    db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, DAct) VALUES ('D0001', 'DINT', 'MAINTENANCE', 0)"));
}

void StockRoad::opening(const QString& batch, double qty, const QString& arNo, const QDate& arDate, const QString& itemCode)
{
    OpeningLine l;
    l.itemCode = itemCode;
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
    return receiveAndRequest(db, kSite, year, kUser, kDivision, lines, day);
}

void StockRoad::sample(const QString& batch, double qty, const QDate& day)
{
    SampleStore store(db, kSite, year, QStringLiteral("QC"));
    // The first pending request of the batch gets the sample and the search ends there. Reaching
    // the end of the list means that the batch was never requested or is no longer pending, which
    // is an error in the order of the steps.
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
    // The report is built as the analyst's and raised to the approver's stage in memory, so it is
    // saved once, already with the release. A save that ends without releasing the lot counts as a
    // failure, since the following steps need its stock.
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
    // The batch needs a sample number already, so sample() has to run before this. B1 comes
    // through here twice on the standard road, once for its receipt and once for its re-test;
    // requests with trlock set are passed over.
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
    // The report is made against the material's active specification, which seedQcMasters() or the
    // test must have put in the catalog.
    r.specification = db.scalar(QStringLiteral("SELECT armstno FROM artestmst WHERE itmcd = ? AND dact = 0"), {kItem}).toString();
    r.yearCode = year;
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
    // Worked out before the numbering below, which carries the earlier A.R. number (revarno) for a
    // re-test and an empty one for other sources.
    in.sourceKind = sourceKindOfRemark(t.rawText("remark"));
    // A re-tested lot's report revises the lot's earlier one.
    in.numbering = {QStringLiteral("AL"), kDivision, QStringLiteral("RM"), QString::number(year),
                    in.sourceKind == kRetestSource ? t.text("revarno") : QString(), t.whole("revision")};
    in.reqNo = t.whole("reqno");
    in.reqDate = t.date("reqdt");
    in.srnNo = t.whole("srnno");
    in.itemName = QStringLiteral("CITRIC ACID");
    in.rows = {{1, 1, QStringLiteral("99.5"), {}}};
    in.stage = ArStage::Analyst;
    in.user = QStringLiteral("MEERA");
    // A fixed time on the report's own date keeps the saved report independent of the day the test
    // runs.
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
    // The batch number comes from the month and day: 10/05/2024 gives FGB-0510 and 15/06/2024
    // gives FGB-0615. Two records on the same day would share one number, so the steps keep their
    // dates apart.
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
        // A line with nothing handed back gets return year 0 and a placeholder date, whatever
        // returnDate the caller left in it. On the first batch record OB1 returns 2 and keeps its
        // date, while B1 returns nothing and takes the placeholder.
        l.returnYear = i.returned > 0 ? year : 0;
        l.returnDate = i.returned > 0 ? i.returnDate : QDate(2001, 1, 1);
        b.lines << l;
    }
    return BmrStore(db, kSite, year, kUser).save(b);
}

namespace {
int otherNote(Db& db, int year, OtherKind kind, const QDate& day, const LotKey& lot, double qty)
{
    // Rate and party come from the stored lot. A lot that isn't found doesn't stop here: the line
    // goes to the store with rate 0 and kNoneCode.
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
    return OtherNoteStore(db, StockRoad::kSite, year, kUser, kind).save(n);
}
} // namespace

int StockRoad::otherIssue(const QDate& day, const LotKey& lot, double qty)
{
    return otherNote(db, year, OtherKind::Issue, day, lot, qty);
}

int StockRoad::otherReturn(const QDate& day, const LotKey& lot, double qty)
{
    return otherNote(db, year, OtherKind::Return, day, lot, qty);
}

double StockRoad::writeOff(const QDate& day, const LotKey& lot)
{
    const std::optional<StockLot> l = LotStore(db, kSite).find(lot);
    if (!l)
        throw DbError(QStringLiteral("No lot of batch %1 to write off.").arg(lot.batch));
    StockAdjustment v;
    v.division = kDivision;
    v.voucherDate = day;
    // The voucher is filled from the lot as it stands now, so the caller gives no quantity. On the
    // standard road OB1 has 40 - 10 + 2 + 3 = 35 left by this date.
    StockAdjustmentStore::take(v, *l);
    StockAdjustmentStore(db, kSite, year, kUser).save(v);
    return v.qty;
}

int StockRoad::retest(const QDate& day, const LotKey& lot, double qty)
{
    RetestStore store(db, kSite, year, kUser);
    const std::optional<StockLot> l = store.lotStore().find(lot);
    if (!l)
        throw DbError(QStringLiteral("No lot of batch %1 to re-test.").arg(lot.batch));
    RetestNote n;
    n.division = kDivision;
    n.noteDate = day;
    store.take(n, *l);
    // Set after take(), so that the caller's quantity stands whatever take() filled in from the
    // lot.
    n.qty = qty;
    const int number = store.save(n);
    TestRequestStore requests(db, kSite, year, kUser, QStringLiteral("AL"));
    for (const RequestLine& r : requests.pending(kDivision)) {
        // Both tests are needed, because a voucher number alone could also belong to a request
        // from another kind of note.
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
    // Once B1 is re-tested, the batch stands for two lots, and this gives the first of them. A
    // test that wants the re-tested lot has to find it by other means.
    const QList<StockLot> lots = LotStore(db, kSite).lots({.itemCode = kItem, .batch = batch});
    if (lots.isEmpty())
        throw DbError(QStringLiteral("No lot of batch %1.").arg(batch));
    return lots.first().key;
}

// The steps are closures that call lot() when they run, not when the list is built, because the
// lots don't exist until the earlier steps have made them. They hold this road's pointer, so the
// list must not outlive the road. Taking a step out or moving it changes the figures of those
// after it.
QList<StockRoad::Step> StockRoad::standardSteps()
{
    const QString ob1 = QStringLiteral("OB1"), b1 = QStringLiteral("B1"), b2 = QStringLiteral("B2");
    return {
        {QStringLiteral("opening OB1"), [=, this] { opening(ob1, 40, QStringLiteral("RM/230099"), QDate(2024, 3, 15)); }},
        {QStringLiteral("receipt B1, B2"), [=, this] { receive({b1, b2}, QDate(2024, 4, 10)); }},
        {QStringLiteral("samples"), [=, this] {
             // The sample comes off after the conversion: B1 brings 50 x 2 - 0.5 = 99.5 at its
             // release, and B2 brings 50 x 1 - 0.5 = 49.5.
             sample(b1, 0.5, QDate(2024, 4, 11));
             sample(b2, 0.5, QDate(2024, 4, 11));
         }},
        {QStringLiteral("release B1"), [=, this] { release(b1, kStatusApproved, 2, QDate(2024, 4, 20)); }},
        {QStringLiteral("release B2"), [=, this] { release(b2, kStatusRejected, 1, QDate(2024, 4, 20)); }},
        {QStringLiteral("batch record with a return"),
         [=, this] { issue(QDate(2024, 5, 10), {{lot(ob1), 10, 2, QDate(2024, 5, 20)}, {lot(b1), 30}}); }},
        {QStringLiteral("batch record"), [=, this] { issue(QDate(2024, 6, 15), {{lot(b1), 20}}); }},
        {QStringLiteral("other issue"), [=, this] { otherIssue(QDate(2024, 7, 10), lot(b1), 5); }},
        {QStringLiteral("other return"), [=, this] { otherReturn(QDate(2024, 7, 25), lot(ob1), 3); }},
        {QStringLiteral("stock adjustment"), [=, this] { writeOff(QDate(2024, 8, 20), lot(ob1)); }},
        {QStringLiteral("re-test"), [=, this] { retest(QDate(2024, 9, 10), lot(b1), 20); }},
        {QStringLiteral("re-test sample and release"), [=, this] {
             // By now the old lot of B1 is down to 99.5 - 30 - 20 - 5 - 20 = 24.5. This sample
             // belongs to the re-test's new lot, which its release brings to 20 - 1 = 19.
             sample(b1, 1, QDate(2024, 9, 12));
             release(b1, kStatusApproved, 1, QDate(2024, 9, 20));
         }},
    };
}

void StockRoad::run()
{
    for (const Step& s : standardSteps())
        s.second();
}

int StockRoad::threeStep(const QString& batch, const QString& arNo, const QDate& day, const std::function<void()>& beforeTransfer)
{
    // This line gets no ordinary test request, unlike those of receive(); it has to stay pending
    // for the three-step list that is searched below.
    receiveLines(db, kSite, year, kUser, kDivision, {{kItem, batch}}, day);
    ThreeStepSave steps(db, kSite, QStringLiteral("AL"), 2024, QStringLiteral("QC"));
    ThreeStepRequestRow line;
    bool found = false;
    for (const ThreeStepRequestRow& r : ThreeStepRequests::list(db, StepList::Pending, kDivision))
        if (r.batch == batch) {
            line = r;
            found = true;
        }
    if (!found)
        throw DbError(QStringLiteral("The line of batch %1 is not pending for a three-step request.").arg(batch));
    line.sampleDate = day.addDays(1);
    line.convRatio = 2;
    line.sampleQty = 0.5;
    line.sentBy = QStringLiteral("RAMESH");
    const int sampleNo = steps.saveRequest(kDivision, line);
    // The year is read back from the stored request, because load() needs it in the key and the
    // road's own year is not assumed to match.
    const int requestYear = db.scalar(QStringLiteral("SELECT AcYr FROM testreq WHERE smpno = ? AND batch = ?"), {sampleNo, batch}).toInt();
    // Loads the request afresh at each call, so the transfer works on the row as recordArNumber()
    // and beforeTransfer left it, not on an older copy. The approval and its date are set again on
    // each loaded copy.
    const auto decided = [&] {
        std::optional<ThreeStepRequestRow> r =
            ThreeStepRequests::load(db, {kDivision, kSite, requestYear, QStringLiteral("RM"), sampleNo});
        if (!r)
            throw DbError(QStringLiteral("The three-step request of batch %1 is not found.").arg(batch));
        r->status = kStatusApproved;
        r->arDate = day.addDays(3);
        return *r;
    };
    steps.recordArNumber(kDivision, decided(), arNo);
    if (beforeTransfer)
        beforeTransfer();
    steps.transfer(kDivision, decided());
    return sampleNo;
}

int StockRoad::preGstOwnMaterial(const QString& batch, double qty, const QString& arNo, const QDate& day)
{
    GoodsReceipt n;
    n.division = kDivision;
    n.billType = QStringLiteral("RM");
    n.voucherDate = day;
    n.billNo = QStringLiteral("OLD/7");
    n.supplier = QStringLiteral("0000001");
    n.transport = -99;
    n.preGst = true;
    ReceiptLine l;
    l.itemCode = kItem;
    l.mfgCode = 5;
    l.partyCode = 1;
    l.batch = batch;
    l.mfg = QStringLiteral("01/2025");
    l.exp = QStringLiteral("12/2028");
    l.rate = 10;
    l.docQty = l.qty = qty;
    // No request, sample or release follows this receipt, so the A.R. number and date are given on
    // the line itself.
    l.arNo = arNo;
    l.arDate = day;
    l.ownMaterial = true;
    n.lines << l;
    return ReceiptStore(db, kSite, year, kUser).save(n);
}

void StockRoad::twoLinesOfOneLot(const QString& batch, const QDate& day)
{
    const int note = receiveOneLotTwice(db, kSite, year, kUser, kDivision, kItem, batch, day);
    TestRequestStore requests(db, kSite, year, kUser, QStringLiteral("AL"));
    bool requested = false;
    for (const RequestLine& r : requests.pending(kDivision)) {
        // The two lines share material, batch and lot, so the line number is what tells them
        // apart. The second line is left without a request, and the sample() and release() below
        // therefore work on the first.
        if (r.voucherNo != note || r.lineNo != 1)
            continue;
        GeneratedRequest g = requestFromLine(r, day);
        g.sentBy = kUser;
        requests.save(g);
        requested = true;
    }
    if (!requested)
        throw DbError(QStringLiteral("The first line of note %1 is not offered for a test request.").arg(note));
    sample(batch, 0.5, day.addDays(1));
    release(batch, kStatusApproved, 1, day.addDays(2));
}

void StockRoad::goodsReturnAndTransfer(const QString& untestedBatch, const QDate& day)
{
    // Received before the notes are written, so that the lot is there for the transfer note to be
    // offered.
    receive({untestedBatch}, day);
    ReturnStore store(db, kSite, year, kUser);
    // Writes a note of the given kind with a line for each lot of the batch that the store offers
    // to that kind. Saving an empty note would hide a lot in the wrong state, so that case throws.
    const auto note = [&](ReturnKind kind, const QString& batch) {
        GoodsReturn n;
        n.kind = kind;
        n.division = kDivision;
        n.billType = QStringLiteral("RM");
        n.voucherDate = day.addDays(1);
        n.billNo = QStringLiteral("CH/12");
        n.billDate = day;
        n.supplier = QStringLiteral("0000001");
        n.freightType = FreightType::Paid;
        for (const ReturnLot& lot : store.offerLots(kItem, kind))
            if (lot.batch == batch)
                n.lines << returnLineFromLot(lot);
        if (n.lines.isEmpty())
            throw DbError(QStringLiteral("No lot of batch %1 is offered to the note.").arg(batch));
        store.save(n);
    };
    // B2 comes from the standard road, which must have received and rejected it before this runs.
    note(ReturnKind::Return, QStringLiteral("B2"));
    note(ReturnKind::Transfer, untestedBatch);
}

// These steps follow the standard road: the goods return needs its B2. Among themselves, T1, G1
// and D1 have to be received before the last two steps issue them or write them off.
QList<StockRoad::Step> StockRoad::everyKindSteps()
{
    return {
        {QStringLiteral("three-step flow"), [this] { threeStep(QStringLiteral("T1"), QStringLiteral("RM/3S0001"), QDate(2024, 10, 5)); }},
        {QStringLiteral("pre-GST own material"),
         [this] { preGstOwnMaterial(QStringLiteral("G1"), 30, QStringLiteral("RM/OWN01"), QDate(2024, 10, 12)); }},
        {QStringLiteral("two lines of one lot"), [this] { twoLinesOfOneLot(QStringLiteral("D1"), QDate(2024, 10, 20)); }},
        {QStringLiteral("goods return and transfer"), [this] { goodsReturnAndTransfer(QStringLiteral("U1"), QDate(2024, 11, 4)); }},
        {QStringLiteral("three-step lot issued and returned"), [this] {
             // T1 goes from 99.5 to 99.5 - 40 + 5 = 64.5, and G1 below from 30 to 30 - 10 + 4 =
             // 24.
             issue(QDate(2024, 11, 10), {{lot(QStringLiteral("T1")), 40, 5, QDate(2024, 11, 20)}});
             otherIssue(QDate(2024, 11, 25), lot(QStringLiteral("G1")), 10);
             otherReturn(QDate(2024, 11, 26), lot(QStringLiteral("G1")), 4);
         }},
        {QStringLiteral("stock adjustment of the other lot"), [this] { writeOff(QDate(2024, 12, 2), lot(QStringLiteral("D1"))); }},
    };
}

void StockRoad::runEveryKind(const std::function<void(const QString&)>& after)
{
    // Both lists are built before the first step runs, which works because the closures look up
    // their lots late.
    for (const QList<Step>& steps : {standardSteps(), everyKindSteps()})
        for (const Step& s : steps) {
            s.second();
            // Called after each finished step, so a check made here can name the document that
            // upset the stock. A step that throws ends the run without this call.
            if (after)
                after(s.first);
        }
}

QString StockRoad::lotText(const LotKey& k)
{
    // The receipt and A.R. fields are part of the text, so lots of one batch that differ just
    // there, such as B1 before and after its re-test, stay apart. An invalid date gives an empty
    // field.
    return QStringList{k.site, k.itemCode, QString::number(k.mfgCode), k.batch, k.exp, k.mfg, QString::number(k.srnNo),
                       k.srnDate.toString(Qt::ISODate), k.arNo, k.arDate.toString(Qt::ISODate)}
        .join(QLatin1Char('|'));
}

QHash<QString, double> StockRoad::statement(int yearCode, const char* column)
{
    // The year code holds two years of this century: 2425 gives 24 and 25, so 1 April 2024 to 31
    // March 2025.
    const QDate first(2000 + yearCode / 100, 4, 1), last(2000 + yearCode % 100, 3, 31);
    QHash<QString, double> out;
    for (const QVariantMap& m : selectMovements(db, CL_PLStk_New(first, last, kDivision, yearCode, kSite))) {
        const RowReader r(m);
        // A lot can have several rows in the statement, so they are added up under its key.
        out[lotText(lotKeyFrom(r))] += r.qty(column);
    }
    // Rounding before the test drops lots that hold nothing but a floating-point remainder.
    // erase() hands back the next iterator, which keeps the walk valid.
    for (auto it = out.begin(); it != out.end();)
        it = roundQty(it.value()) == 0 ? out.erase(it) : std::next(it);
    return out;
}

QStringList StockRoad::truth(int yearCode)
{
    QStringList out = stockTruthDifferences(db);
    // The year's statement closes every lot of the site at its closing stock.
    QHash<QString, double> closing;
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT * FROM plntstock WHERE DepCD = ?"), {kSite})) {
        const RowReader r(m);
        closing[lotText(lotKeyFrom(r))] += r.qty("clstc");
    }
    const QHash<QString, double> stated = statement(yearCode, "clqty");
    // Keys from both sides are compared, because a lot may be missing from one of them: the
    // statement leaves out zero lots, and value() reads a missing key as 0. Sorting gives the
    // messages a steady order, which QHash doesn't.
    QStringList keys = closing.keys() + stated.keys();
    keys.removeDuplicates();
    keys.sort();
    for (const QString& k : keys)
        if (roundQty(closing.value(k)) != roundQty(stated.value(k)))
            out << QStringLiteral("The year's statement closes the lot %1 at %2 while it holds %3.")
                       .arg(k, fixed(stated.value(k), 3), fixed(closing.value(k), 3));
    return out;
}

Session& roadSession(const RegisteredFirm& firm, const QString& firmDivision, const std::function<void(StockRoad&)>& more)
{
    // This is the program's shared session, so what is set here stays for the screens the test
    // opens afterwards.
    Session& s = session();
    s.catalogDb = firm.openCatalog();
    s.firm.siteCode = StockRoad::kSite;
    s.firm.firmName = QStringLiteral("TAREX CHEMICALS");
    // Applies to the session alone; the road below still writes its documents under kDivision.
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

TarexMDI* showRoadMainWindow()
{
    Session& s = session();
    s.registryDb = openRegistry();
    // Level and rights go into the session before applySession() puts it on the main window.
    s.loginLevel = QStringLiteral("SOFTADMIN");
    s.allRights = true;
    TarexMDI* mdi = TarexMDI::instance();
    mdi->applySession();
    mdi->showMaximized();
    return mdi;
}

// The comma expression builds the schema before StockRoad's constructor inserts its masters into
// it. It also relies on cat being declared before road.
RoadCatalog::RoadCatalog(const QString& backend, const QString& prefix)
    : cat(backend, prefix), road((CatalogSchema::build(cat.db()), cat.db()))
{
    road.run();
}

} // namespace tarex::test
