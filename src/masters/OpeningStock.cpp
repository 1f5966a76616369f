/*
 * Turns screen lines into stock lots and back, checks them and writes them for one site. A stored
 * lot becomes an editable line that carries its original key and movements along; at the save each
 * line is normalised, checked, resolved to a lot key and then either corrects that lot's opening
 * or inserts a new lot. Reading goes through LotStore with a query per call, while materials come
 * straight from MstItem under one shared filter. The same line check serves the entry screen and
 * the save, so both refuse the same input.
 */
#include "masters/OpeningStock.h"
#include "frame/DateBox.h" // dateParam
#include "catalog/MonthYear.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"

#include <cmath>

namespace tarex {

namespace {

// Materials offered: not finished goods, of the division "PH", active.
const QString kOfferedMaterials = QStringLiteral("FROM MstItem WHERE Mode <> ? AND DivCD = ? AND DAct = ?");
// The order must match the three placeholders in kOfferedMaterials; callers append their own
// parameters after these, as material() does with its code.
QVariantList offeredParams() { return {QStringLiteral("FG"), QStringLiteral("PH"), 0}; }

OpeningMaterial materialOf(const QVariantMap& m)
{
    const RowReader r(m);
    return {r.text("itmcd"), r.text("itmnm"), r.text("ipack")};
}

QString shownMfgMonth(const QString& mfg) { return mfg.trimmed().isEmpty() ? kNoManufactureMonth : mfg; }

// The line's lot values other than its receipt number and date, as they compare with a picked lot.
bool sameLotValues(const OpeningLine& line, const QString& site, const LotKey& k)
{
    // The receipt number and date are left out because a line has no fields for them; they come
    // back only through the picked key.
    return k.site == site && k.itemCode == line.itemCode.trimmed() && k.mfgCode == line.mfgCode
        // A lot stored before batches were upper-cased is still the one picked.
        && k.batch.trimmed().compare(line.batch.trimmed(), Qt::CaseInsensitive) == 0 && k.exp == line.exp && shownMfgMonth(k.mfg) == line.mfg
        && k.arNo.trimmed() == line.arNo.trimmed() && k.arDate == line.arDate;
}

} // namespace

OpeningLine openingLineFrom(const StockLot& lot)
{
    OpeningLine l;
    l.itemCode = lot.key.itemCode;
    l.partyCode = lot.partyCode;
    l.mfgCode = lot.key.mfgCode;
    l.batch = lot.key.batch.trimmed();
    l.mfg = shownMfgMonth(lot.key.mfg);
    l.exp = lot.key.exp;
    l.rate = lot.rate;
    l.opening = lot.opening;
    l.arNo = lot.key.arNo.trimmed();
    l.arDate = lot.key.arDate;
    l.assay = lot.assay;
    l.lodWat = lot.lodWat;
    l.extra = lot.extra;
    l.picked = lot.key;
    l.pickedMovements = lot.movements();
    return l;
}

LotKey lotOfLine(const OpeningLine& line, const QString& site)
{
    // Returning the stored key itself, not one rebuilt from the line, keeps the lot's own receipt
    // number, batch spelling and blank manufacture month, which the lookup in the table needs.
    if (line.picked && sameLotValues(line, site, *line.picked))
        return *line.picked;
    // The fields are positional: the 0 is the receipt number, and the A.R. date is given twice,
    // first as the receipt date.
    return {site,     line.itemCode.trimmed(), line.mfgCode,         line.batch, line.exp,
            line.mfg, 0,                       line.arDate,          line.arNo.trimmed(), line.arDate};
}

// With movements of -30 on the picked lot, correcting the opening to 80 gives 50; an unpicked line
// has movements 0, so closing equals opening.
double expectedClosing(const OpeningLine& line) { return roundQty(line.opening + line.pickedMovements); }

OpeningLineCheck checkOpeningLine(const OpeningLine& line)
{
    using F = OpeningLineCheck::Field;
    if (line.itemCode.trimmed().isEmpty())
        return {F::Code, QStringLiteral("Select Product")};
    if (line.batch.trimmed().isEmpty())
        return {F::Batch, QStringLiteral("Select From Batch")};
    switch (const MonthYearFault fault = checkMonthYears(line.mfg, line.exp)) {
    case MonthYearFault::None:
        break;
    case MonthYearFault::Manufacturing:
        return {F::Mfg, monthYearMessage(fault)};
    default:
        return {F::Exp, monthYearMessage(fault)};
    }
    if (!line.arDate.isValid())
        return {F::ARDate, QStringLiteral("Please enter a valid A.R. date.")};
    if (const QString m = figuresFault({{"Rate", line.rate, kMaxRate}}); !m.isEmpty())
        return {F::Rate, m};
    if (const QString m = figuresFault({{"Op.Stc", line.opening, kMaxQty}}); !m.isEmpty())
        return {F::Opening, m};
    // The sign is tested after rounding, so a negative amount that rounds to zero passes.
    if (roundQty(line.opening) < 0)
        return {F::Opening, QStringLiteral("Op.Stc should not be negative")};
    if (const QString m = figuresFault({{"Assay", line.assay, kMaxPercent}, {"LOD/W", line.lodWat, kMaxPercent},
                                        {"Extra", line.extra, kMaxPercent}});
        !m.isEmpty())
        return {F::Analysis, m};
    return {};
}

OpeningStockStore::OpeningStockStore(Db& db, const QString& site) : m_db(db), m_site(site) {}

OpeningStockStore OpeningStockStore::forSession()
{
    Session& s = session();
    return OpeningStockStore(s.catalogConn(), s.firm.siteCode);
}

std::optional<OpeningMaterial> OpeningStockStore::material(const QString& code)
{
    const QVariantMap r = m_db.row(QStringLiteral("SELECT ItmCD, ItmNM, IPack ") + kOfferedMaterials
                                       + QStringLiteral(" AND ItmCD = ?"),
                                   offeredParams() + QVariantList{code.trimmed()});
    if (r.isEmpty())
        return std::nullopt;
    return materialOf(r);
}

QList<OpeningMaterial> OpeningStockStore::materials(bool byName)
{
    QList<OpeningMaterial> out;
    const QString order = byName ? QStringLiteral(" ORDER BY ItmNM, ItmCD") : QStringLiteral(" ORDER BY ItmCD");
    for (const QVariantMap& r : m_db.rows(QStringLiteral("SELECT ItmCD, ItmNM, IPack ") + kOfferedMaterials + order,
                                          offeredParams()))
        out.append(materialOf(r));
    return out;
}

QList<StockLot> OpeningStockStore::lots(const QString& itemCode, const QDate& notExpiredIn)
{
    LotQuery q;
    q.itemCode = itemCode;
    // An invalid date leaves the query without an expiry limit, so expired lots are listed too.
    if (notExpiredIn.isValid())
        q.notExpiredBefore = expiryKey(notExpiredIn);
    return LotStore(m_db, m_site).lots(q);
}

QList<StockLot> OpeningStockStore::lotsWithBatchPrefix(const QString& itemCode, const QString& prefix, const QDate& today)
{
    LotQuery q;
    q.itemCode = itemCode;
    q.notExpiredBefore = expiryKey(today);
    q.batchPrefix = prefix;
    return LotStore(m_db, m_site).lots(q);
}

QList<StockLot> OpeningStockStore::lotsWithBatch(const QString& itemCode, const QString& batch, const QDate& today)
{
    QList<StockLot> out;
    const QString wanted = batch.trimmed();
    // The batch is compared here and not in the query, so blanks and case in stored batches do not
    // hide a lot.
    for (const StockLot& l : lots(itemCode, today))
        if (l.key.batch.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            out.append(l);
    return out;
}

void OpeningStockStore::save(const QList<OpeningLine>& given)
{
    // The key texts once, before anything is checked, looked up or written.
    QList<OpeningLine> lines = given;
    // The lines are a copy, so the caller's list keeps its own spelling. This must come before
    // lotOfLine(), which builds new keys from these texts.
    for (OpeningLine& l : lines) {
        l.itemCode = l.itemCode.trimmed().toUpper();
        l.batch = l.batch.trimmed().toUpper(); // as receipts store it
        l.mfg = l.mfg.trimmed();
        l.exp = l.exp.trimmed();
        l.arNo = l.arNo.trimmed();
    }
    // Every line is checked before the transaction opens; the message counts lines from 1.
    for (int i = 0; i < lines.size(); ++i)
        if (const OpeningLineCheck check = checkOpeningLine(lines[i]); !check.ok())
            throw DbError(QStringLiteral("Line %1: %2").arg(i + 1).arg(check.message));

    // Leaving by an exception skips the commit, and the lines already written in this loop are
    // undone with it.
    Transaction t(m_db);
    LotStore store(m_db, m_site);
    for (const OpeningLine& line : lines) {
        const LotKey key = lotOfLine(line, m_site);
        // True means a stored lot took the new opening, so the rate, party and analysis on the
        // line are not written for it.
        if (store.setOpening(key, line.opening))
            continue;
        StockLot lot;
        lot.key = key;
        lot.partyCode = line.partyCode;
        lot.rate = line.rate;
        // A new lot has no movements yet, so it starts with closing equal to opening.
        lot.opening = lot.closing = roundQty(line.opening);
        lot.assay = line.assay;
        lot.lodWat = line.lodWat;
        lot.extra = line.extra;
        store.insert(lot);
    }
    t.commit();
}

} // namespace tarex
