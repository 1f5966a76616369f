/*
 * Turns one picked stock lot into a numbered write-off voucher, and reads stored vouchers back for
 * display. A caller lists lots, copies one into a StockAdjustment with take() and hands that to
 * save(), which checks the fields before it touches the database. The number, the emptied lot and
 * the voucher row then belong to one saveNumbered() call, with LotStore working on the same
 * connection and site. Refusals travel as DbError, so a caller must catch them around load() and
 * the lists as well as save().
 */
#include "issue/StockAdjustmentStore.h"
#include "catalog/Numbering.h"
#include "masters/MasterRules.h"
#include "masters/Material.h"
#include "platform/Columns.h"
#include "receipt/ReceiptStore.h" // financialYear

namespace tarex {

namespace {
using K = ColumnKind;

// One description of the table serves both the name given to the base class and the insert in
// save(). A column set in save() has to be listed here under the same name.
const ColumnTable& voucherColumns()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and the constructor below can use it before any member exists.
    static const ColumnTable t(QStringLiteral("StockadjPlnt"),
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
                                {QStringLiteral("ARNo"), K::Text, 30, QStringLiteral("A.R.No.")},
                                {QStringLiteral("ARDt"), K::Date},
                                {QStringLiteral("Add_By"), K::Text, 20},
                                {QStringLiteral("Add_Dt"), K::Text, 16},
                                {QStringLiteral("Mod_By"), K::Text, 20},
                                {QStringLiteral("Mod_Dt"), K::Text, 16},
                                {QStringLiteral("DepCD"), K::Text, 3}});
    return t;
}

const QString kKeyWhere = QStringLiteral("DivCD = ? AND BillType = ? AND DepCD = ? AND AcYr = ? AND VRNo = ?");
} // namespace

StockAdjustmentStore::StockAdjustmentStore(Db& db, const QString& site, int yearCode, const QString& user)
    : VoucherStore(db, site, yearCode, user, voucherColumns().name(), kStockAdjustTrnType)
{
}

StockAdjustmentStore StockAdjustmentStore::forSession() { return sessionStore<StockAdjustmentStore>(); }

// Every list is the same query with different filters. For the typed text " B12 ", C asks for
// batches beginning with "B12" and D for the batch "B12" itself, while A and B ignore the text.
QList<StockLot> StockAdjustmentStore::lots(AdjustLotList list, const QString& itemCode, const QString& typed,
                                           const QDate& today)
{
    LotQuery q;
    q.itemCode = itemCode.trimmed().toUpper();
    q.order = LotQuery::Order::ExpiryThenBatch;
    // Only list A keeps expired lots, because expired stock still has to be found in order to be
    // written off.
    if (list != AdjustLotList::A)
        q.notExpiredBefore = expiryKey(today);
    q.inStockOnly = list != AdjustLotList::C;
    q.releasedOnly = true; // a lot under test is not written off: its release would rename it
    if (list == AdjustLotList::C) {
        // Blank text ends here with an empty list, before any query is made, so clearing the batch
        // box does not offer every lot of the material.
        if (typed.trimmed().isEmpty())
            return {};
        q.batchPrefix = typed.trimmed();
    }
    if (list == AdjustLotList::D) {
        if (typed.trimmed().isEmpty())
            return {};
        q.batch = typed.trimmed();
    }
    return lotStore().lots(q);
}

std::optional<AdjustMaterial> StockAdjustmentStore::material(const QString& code)
{
    // The empty list stands for no restriction on the bill type; the caller gets the material
    // whatever type it is filed under.
    const std::optional<Material> m = MaterialStore::findActive(m_db, code, QStringList{});
    if (!m)
        return std::nullopt;
    return AdjustMaterial{m->code, m->name, m->inwardPack};
}

QList<QVariantMap> StockAdjustmentStore::materials(const QString& billType, bool byName)
{
    return MaterialStore::activeMaterials(m_db, billType, byName);
}

// Fills the line for display, but save() does not rely on most of it: quantity, third party and
// sample are read again from the lot. The rate is the exception, as the voucher stores the one
// copied here. The item's name and pack are not part of this copy.
void StockAdjustmentStore::take(StockAdjustment& v, const StockLot& lot)
{
    v.lot = lot.key;
    v.partyCode = lot.partyCode;
    v.partyName = lot.partyName;
    v.mfgName = lot.mfgName;
    v.sampleNo = lot.sampleNo;
    v.sampleDate = lot.sampleDate;
    v.rate = lot.rate;
    v.qty = lot.closing;
}

std::optional<StockAdjustment> StockAdjustmentStore::load(const QString& division, const QString& billType, int number)
{
    // The masters are joined with LEFT JOIN so that a voucher whose item, manufacturer or third
    // party has no master row is still found, only without that name. The l_ prefix keeps the
    // joined names apart from the columns of v.*.
    const auto rows = m_db.rows(
        QStringLiteral("SELECT v.*, i.ItmNM AS l_itmnm, i.IPack AS l_ipack, m.MfgNM AS l_mfgnm, t.partynm AS l_partynm "
                       "FROM StockadjPlnt v LEFT JOIN MstItem i ON i.ItmCD = v.ItmCD "
                       "LEFT JOIN MstOrgMfg m ON m.MfgCD = v.MfgCD LEFT JOIN mstthirdparty t ON t.partycd = v.PartyCD "
                       "WHERE v.DivCD = ? AND v.BillType = ? AND v.DepCD = ? AND v.AcYr = ? AND v.VRNo = ?"),
        {textParam(division.trimmed().toUpper()), textParam(billType.trimmed().toUpper()), textParam(m_site), m_yearCode,
         number});
    if (rows.isEmpty())
        return std::nullopt;
    const RowReader r(rows.first());
    StockAdjustment v;
    v.division = r.text("divcd");
    v.billType = r.text("billtype");
    v.number = r.whole("vrno");
    v.voucherDate = r.date("vrdate");
    v.lot = lotKeyFrom(r);
    // A voucher without a third party comes back with kNoneCode, the same value a new
    // StockAdjustment starts with.
    v.partyCode = r.whole("partycd", kNoneCode);
    v.sampleNo = r.whole("smpno");
    v.sampleDate = r.date("smpdt");
    v.rate = r.qty("rate");
    v.qty = r.qty("qty");
    v.itemName = r.text("l_itmnm");
    v.pack = r.text("l_ipack");
    v.mfgName = r.text("l_mfgnm");
    v.partyName = r.text("l_partynm");
    v.addedBy = r.text("add_by");
    v.addedAt = r.text("add_dt");
    return v;
}

// The table and column names go into the SQL as text, since only values can be bound, so callers
// must pass fixed names and never input. save() calls this after the lot has been emptied; the
// exception is what makes the transaction give that up again.
void StockAdjustmentStore::requireMaster(const QString& table, const QString& column, int code, const QString& what)
{
    if (code == kNoneCode)
        return;
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {code}).toInt() == 0)
        throw DbError(QStringLiteral("The lot's %1 (code %2) is missing from the %1 master: enter it there before writing "
                                     "the lot off.\nNothing was saved.")
                          .arg(what)
                          .arg(code));
}

// All work is done on a copy, and the caller's voucher changes only after the transaction has
// succeeded. If the lot showed 12.5 when it was listed and holds 10 at the save, the voucher
// stores 10, and v.qty tells the caller so.
int StockAdjustmentStore::save(StockAdjustment& v)
{
    if (v.number != 0)
        throw DbError(QStringLiteral("Voucher %1 is stored: a stock write-off cannot be changed.").arg(v.number));
    StockAdjustment work = v;
    work.division = work.division.trimmed().toUpper();
    work.billType = work.billType.trimmed().toUpper();
    if (work.division.isEmpty())
        throw DbError(QStringLiteral("There is no division to save the voucher under."));
    // Both end days belong to the year: a voucher dated on firstDay or lastDay is accepted.
    const auto [firstDay, lastDay] = financialYear(m_yearCode);
    if (!work.voucherDate.isValid() || work.voucherDate < firstDay || work.voucherDate > lastDay)
        throw DbError(QStringLiteral("Not Valid Date for Accounting Year selected.."));
    if (work.billType != QLatin1String("RM") && work.billType != QLatin1String("PM"))
        throw DbError(QStringLiteral("Please Select BillType"));
    // A line that was never filled by take() has no item code or lacks valid dates, which is how a
    // missing pick is recognised.
    if (work.lot.itemCode.trimmed().isEmpty() || !work.lot.srnDate.isValid() || !work.lot.arDate.isValid())
        throw DbError(QStringLiteral("Pick the lot to write off from the lot list.\nNothing was saved."));
    // The store's own site replaces whatever the key carries, so the write-off cannot reach a lot
    // of another site.
    work.lot.site = m_site;
    work.lot.itemCode = work.lot.itemCode.trimmed().toUpper();
    // lots() offers released lots only, but the key may have come from elsewhere or the list may
    // be old, so the rule is checked again here.
    if (isUntestedArNo(work.lot.arNo))
        throw DbError(untestedLotMessage(work.lot, QStringLiteral("written off")) + QStringLiteral("\nNothing was saved."));

    const MasterRules::Stamp stamp = MasterRules::stampNow(m_db, m_user);
    work.addedBy = stamp.user;
    work.addedAt = stamp.at;
    saveNumbered(m_db, [&] {
        // The number is taken inside the transaction, so any refusal further down leaves neither a
        // voucher nor an emptied lot behind.
        work.number = takeNumber(work.division, work.billType);
        // Refused when this site holds no such lot: then no voucher is written either.
        work.qty = lotStore().writeOff(work.lot);
        // The voucher names the lot's own third party and sample, as the lot holds them now (never a
        // screen's lists, which cannot show a code their master lacks).
        const std::optional<StockLot> held = lotStore().find(work.lot);
        if (!held)
            throw DbError(QStringLiteral("The stock lot to write off is no longer in the catalog.\nNothing was saved."));
        work.partyCode = held->partyCode;
        work.sampleNo = held->sampleNo;
        work.sampleDate = held->sampleDate;
        // These checks need the codes as the lot holds them, hence their place after find() rather
        // than among the checks at the top.
        requireMaster(QStringLiteral("MstOrgMfg"), QStringLiteral("MfgCD"), work.lot.mfgCode, QStringLiteral("manufacturer"));
        requireMaster(QStringLiteral("mstthirdparty"), QStringLiteral("partycd"), work.partyCode,
                      QStringLiteral("third party"));
        RowValues r(voucherColumns());
        r.set("TrnType", m_trnType)
            .set("DivCD", work.division)
            .set("AcYr", m_yearCode)
            .set("VRNo", work.number)
            .set("VRDate", work.voucherDate)
            .set("BillType", work.billType)
            .set("PartyCD", work.partyCode)
            .set("Rate", work.rate)
            .set("Qty", work.qty)
            .set("smpno", work.sampleNo)
            .set("smpdt", work.sampleDate)
            .set("Add_By", work.addedBy)
            .set("Add_Dt", work.addedAt)
            .set("DepCD", m_site);
        // Adds the columns that identify the lot, which the chain above leaves out. load() reads
        // them back with lotKeyFrom().
        setLotColumns(r, work.lot);
        m_db.execCount(r.insertSql(), r.values());
    });
    // Reached only when nothing was thrown. After a refusal v.number is still 0, so the same
    // voucher can be corrected and saved again.
    v = work;
    return v.number;
}

} // namespace tarex
