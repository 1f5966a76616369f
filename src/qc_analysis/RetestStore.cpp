/*
 * Puts stock of a lot back into testing and keeps the note that records it. A lot picked from
 * lots() or unexpiredLots() is copied into a RetestNote by take(); save() turns that note into a
 * stored row, a deduction from the old lot and a new untested lot; load() reads the note back.
 * Once the new lot is sampled and decided, approvedRequestFor() joins note and lot into a request.
 * The note queries are bound to the site, year and transaction type held by the store, so a note
 * of another site or year is not found.
 */
#include "qc_analysis/RetestStore.h"
#include "frame/DateBox.h" // dateParam
#include "catalog/MonthYear.h"
#include "catalog/Numbering.h"
#include "masters/MasterRules.h"
#include "masters/Material.h"
#include "catalog/LotStore.h"
#include "platform/Columns.h"
#include "platform/Numbers.h" // fixed
#include "receipt/ReceiptStore.h" // financialYear

#include <tuple>

namespace tarex {

namespace {
using K = ColumnKind;

// Built on the first call and shared from then on. The constructor takes the table name from here
// and save() builds its insert from the same table, so a column written by save() has to be listed
// here under the same name.
const ColumnTable& noteColumns()
{
    static const ColumnTable t(QStringLiteral("retestplnt"),
                               {{QStringLiteral("TrnType"), K::Whole},
                                {QStringLiteral("DivCD"), K::Text, 2, QStringLiteral("Division")},
                                {QStringLiteral("AcYr"), K::Whole},
                                {QStringLiteral("VRNo"), K::Whole},
                                {QStringLiteral("VRDate"), K::Date},
                                {QStringLiteral("BillType"), K::Text, 2, QStringLiteral("Bill Type")},
                                {QStringLiteral("ItmCD"), K::Text, 10, QStringLiteral("Code")},
                                {QStringLiteral("MfgCD"), K::Whole},
                                {QStringLiteral("PartyCD"), K::Whole},
                                {QStringLiteral("Batch"), K::Text, 30, QStringLiteral("Batch")},
                                {QStringLiteral("Exp"), K::Text, 7},
                                {QStringLiteral("Mfg"), K::Text, 7},
                                {QStringLiteral("Rate"), K::Qty},
                                {QStringLiteral("Qty"), K::Qty},
                                {QStringLiteral("SRNNo"), K::Whole},
                                {QStringLiteral("SRNDt"), K::Date},
                                {QStringLiteral("smpno"), K::Whole},
                                {QStringLiteral("smpdt"), K::Date},
                                {QStringLiteral("ARNo"), K::Text, 20, QStringLiteral("A.R.No.")},
                                {QStringLiteral("ARDt"), K::Date},
                                {QStringLiteral("Assay"), K::Amount},
                                {QStringLiteral("LodWat"), K::Amount},
                                {QStringLiteral("Extra"), K::Amount},
                                {QStringLiteral("Add_By"), K::Text, 20},
                                {QStringLiteral("Add_Dt"), K::Text, 16},
                                {QStringLiteral("DepCD"), K::Text, 3},
                                {QStringLiteral("lblreq"), K::Whole},
                                {QStringLiteral("accode"), K::Text, 7, QStringLiteral("Supplier")},
                                {QStringLiteral("revarno"), K::Text, 20},
                                {QStringLiteral("revision"), K::Whole},
                                {QStringLiteral("altlock"), K::Whole}});
    return t;
}
} // namespace

RetestStore::RetestStore(Db& db, const QString& site, int yearCode, const QString& user)
    : VoucherStore(db, site, yearCode, user, noteColumns().name(), kRetestTrnType)
{
}

RetestStore RetestStore::forSession() { return sessionStore<RetestStore>(); }

// The empty list passed to findActive() sets no limit on the bill type; only the four fields a
// note needs are handed on.
std::optional<RetestMaterial> RetestStore::material(const QString& code)
{
    const std::optional<Material> m = MaterialStore::findActive(m_db, code, QStringList{});
    if (!m)
        return std::nullopt;
    return RetestMaterial{m->code, m->name, m->inwardPack, m->ownMaterial};
}

QList<StockLot> RetestStore::lots(const QString& itemCode)
{
    LotQuery q;
    // Trimmed and upper-cased as save() does with the code, so a code typed as " rm0001" finds the
    // lots of RM0001.
    q.itemCode = itemCode.trimmed().toUpper();
    q.inStockOnly = true;
    return lotStore().lots(q);
}

QList<StockLot> RetestStore::unexpiredLots(const QString& itemCode, const QDate& today, const QString& batch)
{
    LotQuery q;
    q.itemCode = itemCode.trimmed().toUpper();
    q.notExpiredBefore = expiryKey(today);
    // A null batch and an empty one mean different things. The default QString() is null and sets
    // no batch filter, while a batch field left blank by the user is non-null and gives an empty
    // list instead of the lots of every batch.
    if (!batch.isNull()) {
        if (batch.trimmed().isEmpty())
            return {};
        q.batch = batch.trimmed();
    }
    return lotStore().lots(q);
}

// Looks the lot up among the receipts (TrnType 10) by receipt number and date, item, batch and
// both months. The A.R. number is not compared, so a lot that was re-tested before still leads to
// the receipt it came in with. If several years match, the latest AcYr comes first.
std::pair<QString, QString> RetestStore::supplierOf(const LotKey& lot)
{
    const QVariantMap r = m_db.row(
        QStringLiteral("SELECT A.Accode, A.Name FROM invref I JOIN MstAc A ON A.Accode = I.Accode "
                       "WHERE I.TrnType = 10 AND I.DepCD = ? AND I.VRNo = ? AND I.VRDate = ? AND I.ItmCD = ? "
                       "AND I.Batch = ? AND I.Exp = ? AND I.Mfg = ? ORDER BY I.AcYr DESC"),
        {textParam(m_site), lot.srnNo, dateParam(lot.srnDate), textParam(lot.itemCode), textParam(lot.batch),
         textParam(lot.exp), textParam(lot.mfg)});
    // The inner join on MstAc also lands here when a receipt exists but its account does not, so
    // the caller gets a code and a name in either case.
    if (r.isEmpty())
        return {kRetestNoSupplier, kRetestNoSupplierName};
    const RowReader row(r);
    return {row.text("accode"), row.text("name")};
}

// Fills only what the lot knows. Division, bill type, note date, label count, item name and pack
// stay as the caller set them.
void RetestStore::take(RetestNote& n, const StockLot& lot)
{
    n.lot = lot.key;
    n.partyCode = lot.partyCode;
    n.partyName = lot.partyName;
    n.mfgName = lot.mfgName;
    n.rate = lot.rate;
    n.invoiceRate = lot.invoiceRate;
    // The whole closing stock is proposed, which is also the most save() accepts; the user may
    // lower it.
    n.qty = lot.closing;
    n.revArNo = lot.revArNo;
    n.revision = lot.revision;
    // Runs a query on the receipts, so the supplier is looked up again for each lot taken.
    std::tie(n.supplier, n.supplierName) = supplierOf(lot.key);
}

// The masters are left-joined, so a note is still found when its item, maker, party or account row
// is gone; the name is then just empty. The l_ aliases keep the joined names apart from the note's
// own columns in v.*. The table has no column for the invoice rate, so invoiceRate stays 0 in a
// loaded note.
std::optional<RetestNote> RetestStore::load(const QString& division, const QString& billType, int number)
{
    const auto rows = m_db.rows(
        QStringLiteral("SELECT v.*, i.ItmNM AS l_itmnm, i.IPack AS l_ipack, m.MfgNM AS l_mfgnm, t.partynm AS l_partynm, "
                       "a.Name AS l_acname FROM retestplnt v LEFT JOIN MstItem i ON i.ItmCD = v.ItmCD "
                       "LEFT JOIN MstOrgMfg m ON m.MfgCD = v.MfgCD LEFT JOIN mstthirdparty t ON t.partycd = v.PartyCD "
                       "LEFT JOIN MstAc a ON a.Accode = v.accode "
                       "WHERE v.DivCD = ? AND v.BillType = ? AND v.DepCD = ? AND v.AcYr = ? AND v.VRNo = ? AND v.TrnType = ?"),
        {textParam(division.trimmed().toUpper()), textParam(billType.trimmed().toUpper()), textParam(m_site), m_yearCode,
         number, m_trnType});
    if (rows.isEmpty())
        return std::nullopt;
    const RowReader r(rows.first());
    RetestNote n;
    n.division = r.text("divcd");
    n.billType = r.text("billtype");
    n.number = r.whole("vrno");
    n.noteDate = r.date("vrdate");
    n.lot = lotKeyFrom(r);
    n.partyCode = r.whole("partycd", kNoneCode);
    n.rate = r.qty("rate");
    n.qty = r.qty("qty");
    // A null label count is read as 1, the same count save() puts in place of 0 or less.
    n.labels = r.isNull("lblreq") ? 1 : r.whole("lblreq");
    n.supplier = r.text("accode");
    // The placeholder supplier gets its name from the constant, not from the account join, so a
    // loaded note shows the same text as a fresh one.
    n.supplierName = n.supplier == kRetestNoSupplier ? kRetestNoSupplierName : r.text("l_acname");
    n.revArNo = r.text("revarno");
    n.revision = r.whole("revision");
    n.sampleNo = r.whole("smpno");
    n.sampleDate = r.date("smpdt");
    n.requested = r.whole("altlock") != 0;
    n.itemName = r.text("l_itmnm");
    n.pack = r.text("l_ipack");
    n.mfgName = r.text("l_mfgnm");
    n.partyName = r.text("l_partynm");
    n.addedBy = r.text("add_by");
    n.addedAt = r.text("add_dt");
    return n;
}

// Checks and completes a copy of the note and assigns it back only after everything is written.
// When any step throws, the caller's note is unchanged, its number is still 0, and the user can
// correct it and save again.
int RetestStore::save(RetestNote& n)
{
    if (n.number != 0)
        throw DbError(QStringLiteral("Re-test note %1 is stored: a re-test note cannot be changed.").arg(n.number));
    RetestNote work = n;
    work.division = work.division.trimmed().toUpper();
    work.billType = work.billType.trimmed().toUpper();
    if (work.division.isEmpty())
        throw DbError(QStringLiteral("There is no division to save the note under."));
    // Both ends of the financial year are valid note dates.
    const auto [firstDay, lastDay] = financialYear(m_yearCode);
    if (!work.noteDate.isValid() || work.noteDate < firstDay || work.noteDate > lastDay)
        throw DbError(QStringLiteral("Not Valid Date for Accounting Year selected.."));
    if (work.billType != QLatin1String("RM") && work.billType != QLatin1String("PM"))
        throw DbError(QStringLiteral("Please Select BillType"));
    if (work.lot.itemCode.trimmed().isEmpty() || !work.lot.srnDate.isValid() || !work.lot.arDate.isValid())
        throw DbError(QStringLiteral("Pick the lot to re-test from the lot list.\nNothing was saved."));
    if (const MonthYearFault f = checkMonthYears(work.lot.mfg, work.lot.exp); f != MonthYearFault::None)
        throw DbError(monthYearMessage(f));
    // Rounded before the checks, so the sign test, the comparison with the closing stock and all
    // the written rows use one and the same figure. A quantity that rounds to 0 is refused.
    work.qty = roundQty(work.qty);
    if (work.qty <= 0)
        throw DbError(QStringLiteral("Enter the quantity for re-test: it must be above 0.\nNothing was saved."));
    // The store's site replaces whatever site the lot carried, so the deduction and the new lot
    // stay at this site.
    work.lot.site = m_site;
    work.lot.itemCode = work.lot.itemCode.trimmed().toUpper();
    if (work.supplier.trimmed().isEmpty())
        work.supplier = kRetestNoSupplier;
    if (work.labels <= 0)
        work.labels = 1;
    // The report a re-test revises: a lot never re-tested (an opening lot keeps no first report) was
    // first tested under its own A.R. number.
    if (work.revArNo.trimmed().isEmpty() || work.revArNo.trimmed() == QLatin1String("0"))
        work.revArNo = work.lot.arNo;

    // Taken once, so the stored row and the note handed back carry the same user and time.
    const MasterRules::Stamp stamp = MasterRules::stampNow(m_db, m_user);
    work.addedBy = stamp.user;
    work.addedAt = stamp.at;
    // The note row, the deduction and the new lot are written in one body. The refusals further
    // down come after the note is inserted and rely on the transaction to take it back.
    saveNumbered(m_db, [&] {
        work.number = takeNumber(work.division, work.billType);
        RowValues r(noteColumns());
        r.set("TrnType", m_trnType)
            .set("DivCD", work.division)
            .set("AcYr", m_yearCode)
            .set("VRNo", work.number)
            .set("VRDate", work.noteDate)
            .set("BillType", work.billType)
            .set("PartyCD", work.partyCode)
            .set("Rate", work.rate)
            .set("Qty", work.qty)
            .set("smpno", 0)
            .set("smpdt", work.noteDate)
            .set("Assay", 0)
            .set("LodWat", 0)
            .set("Extra", 0)
            .set("Add_By", work.addedBy)
            .set("Add_Dt", work.addedAt)
            .set("DepCD", m_site)
            .set("lblreq", work.labels)
            .set("accode", work.supplier)
            .set("revarno", work.revArNo)
            .set("revision", work.revision)
            .set("altlock", 0);
        // Supplies the columns that identify the lot, such as ItmCD, Batch and SRNNo, which are
        // not set above. The note stores the key of the old lot with its old A.R. number, not the
        // key of the new lot.
        setLotColumns(r, work.lot);
        m_db.execCount(r.insertSql(), r.values());

        LotStore lots = lotStore();
        // The old lot of this site gives exactly the re-test quantity, never more than it holds.
        const std::optional<StockLot> old = lots.find(work.lot);
        if (!old)
            throw DbError(QStringLiteral("This site holds no %1; nothing was saved.").arg(describeLot(work.lot)));
        // The stock is read again inside the transaction, because the closing figure the note was
        // filled from may have changed since the lot was listed.
        if (work.qty > old->closing)
            throw DbError(QStringLiteral("The quantity for re-test (%1) is more than the closing stock of the lot (%2).\n"
                                         "Nothing was saved.")
                              .arg(fixed(work.qty, 3), fixed(old->closing, 3)));
        // With a closing stock of 100 and a quantity of 40, the old lot is left with 60 and the
        // new lot below is received with 40.
        lots.move(work.lot, LotStock::Closing, -work.qty);

        StockLot fresh;
        fresh.key = work.lot;
        fresh.key.arNo = kRetestUntestedArNo;
        fresh.key.arDate = work.noteDate;
        // The new key differs from the old one only in A.R. number and date. A second re-test of
        // the same lot under the same note date would therefore meet the first one's key and is
        // refused, while one dated a day later gets a key of its own.
        if (lots.find(fresh.key))
            throw DbError(QStringLiteral("The lot was already put up for re-test on %1; nothing was saved.")
                              .arg(work.noteDate.toString(QStringLiteral("dd/MM/yyyy"))));
        fresh.partyCode = work.partyCode;
        fresh.rate = work.rate;
        fresh.invoiceRate = work.invoiceRate;
        fresh.received = work.qty;
        fresh.revArNo = work.revArNo;
        fresh.revision = work.revision;
        lots.insert(fresh);
    });
    // Brings the returned note in line with the stored row, which has smpno 0 and the note date as
    // smpdt.
    work.sampleNo = 0;
    work.sampleDate = work.noteDate;
    n = work;
    return n.number;
}

// Reads the stored note again and uses the caller's copy only to find it. The lot is matched on
// receipt, batch, months and sample number and date, not on the A.R. number: the note holds the
// old lot's number, while the new lot starts with "0" and gets its own later.
std::optional<ApprovedRequest> RetestStore::approvedRequestFor(const RetestNote& n)
{
    if (n.number <= 0 || n.sampleNo <= 0)
        return std::nullopt;
    // The note with its new lot (the lot of its receipt stamped with its sample) and the material.
    const QVariantMap m = m_db.row(
        QStringLiteral("SELECT r.*, s.ARNo AS lot_arno, s.ARDt AS lot_ardt, s.MatStatus AS lot_status, "
                       "COALESCE(i.TestWeight, 0) AS l_testweight "
                       "FROM retestplnt r "
                       "JOIN plntstock s ON s.DepCD = r.DepCD AND s.ItmCD = r.ItmCD AND s.MfgCD = r.MfgCD "
                       "AND s.Batch = r.Batch AND s.Exp = r.Exp AND s.Mfg = r.Mfg AND s.SRNNo = r.SRNNo "
                       "AND s.SRNDt = r.SRNDt AND s.smpno = r.smpno AND s.smpdt = r.smpdt "
                       "LEFT JOIN MstItem i ON i.ItmCD = r.ItmCD "
                       "WHERE r.DivCD = ? AND r.BillType = ? AND r.DepCD = ? AND r.AcYr = ? AND r.VRNo = ? "
                       "AND r.TrnType = ? AND r.smpno > 0 ORDER BY s.ARDt DESC"),
        {textParam(n.division), textParam(n.billType), textParam(m_site), m_yearCode, n.number, m_trnType});
    if (m.isEmpty())
        return std::nullopt;
    const RowReader row(m);
    // Only once the new lot's report decided it: the request posts that decision and its A.R. number.
    const QString decision = row.text("lot_status");
    // Both an approved and a rejected lot give a request. Any other status, or an A.R. number that
    // still counts as untested, gives none.
    if (isUntestedArNo(row.rawText("lot_arno")) || (decision != kApprovedStatus && decision != kRejectedStatus))
        return std::nullopt;
    ApprovedRequest a;
    a.site = m_site;
    a.status = decision;
    a.division = row.text("divcd");
    a.billType = row.text("billtype");
    a.smpNo = row.whole("smpno");
    a.smpDate = row.date("smpdt");
    // Taken from the lot_ aliases, because the arno and ardt columns that come with r.* belong to
    // the old lot.
    a.arNo = row.text("lot_arno");
    a.arDate = row.date("lot_ardt");
    a.srnNo = row.whole("srnno");
    a.srnDate = row.date("srndt");
    // The receipt number and date serve as the reference as well.
    a.refNo = QString::number(a.srnNo);
    a.refDate = a.srnDate;
    // The request carries the placeholder supplier even when the note names a real one.
    a.supplier = kRetestNoSupplier;
    a.itemCode = row.text("itmcd");
    a.mfgCode = row.whole("mfgcd");
    a.partyCode = row.whole("partycd");
    a.batch = row.text("batch");
    a.exp = row.text("exp");
    a.mfg = row.text("mfg");
    a.qty = row.qty("qty");
    // The sample quantity is the material's TestWeight, or 0 when the material has none or is no
    // longer in the master.
    a.sampleQty = row.number("l_testweight");
    a.assay = row.amount("assay");
    a.lodWat = row.amount("lodwat");
    a.extra = row.amount("extra");
    a.remark = QStringLiteral("RE-TEST");
    return a;
}

} // namespace tarex
