#include "reports/LotStockRecalc.h"
#include "masters/StockLot.h"
#include "platform/Numbers.h"
#include "reports/StockMovements.h"

#include <QHash>

namespace tarex {

namespace {
// One text per lot key, for matching the movements' groups with the lots.
QString keyText(const LotKey& k)
{
    return QStringList{k.site, k.itemCode, QString::number(k.mfgCode), k.batch, k.exp, k.mfg, QString::number(k.srnNo),
                       k.srnDate.toString(Qt::ISODate), k.arNo, k.arDate.toString(Qt::ISODate)}
        .join(QChar(0x1f));
}
} // namespace

namespace {
// Sets the lots of the material at the site from their movements. Strict: a lot without movements
// gets 0 and a movement naming no lot refuses the whole; otherwise such lots keep their closing stock
// and such movements are counted.
RecalcOutcome recalc(Db& db, const QString& site, const QString& code, bool strict)
{
    if (code.isEmpty())
        throw RecalcRefused(kSelectProductMessage);
    Transaction tx(db);
    LotStore lots(db, site);
    // The lots first: a document moving one of them on another workstation waits until this ends, and
    // one that moved them before is counted by the read below.
    lots.holdLots(code);
    const MovementSql moves = PlntStk_UpDt(code, site);
    const QString group = QStringLiteral("DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt");
    QHash<QString, std::pair<LotKey, double>> totals;
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT %1, SUM(Qty) AS SQTY FROM (").arg(group) + moves.sql
                                            + QStringLiteral(") X GROUP BY ") + group,
                                        moves.params)) {
        const RowReader r(m);
        const LotKey key = lotKeyFrom(r);
        totals.insert(keyText(key), {key, r.qty("sqty")});
    }
    RecalcOutcome out;
    for (const StockLot& lot : lots.lots({.itemCode = code})) {
        const auto found = totals.constFind(keyText(lot.key));
        if (found == totals.constEnd() && !strict)
            continue;
        const double closing = found == totals.constEnd() ? 0.0 : roundQty(found->second);
        totals.remove(keyText(lot.key));
        if (closing < 0)
            throw RecalcRefused(QStringLiteral("The documents of the stock lot of %1 give out %2 more than it took in.\n"
                                               "Nothing was changed.")
                                    .arg(describeLot(lot.key), fixed(-closing, 3)));
        lots.setClosing(lot.key, closing);
        ++out.lots;
        if (roundQty(lot.closing) != closing)
            ++out.changed;
    }
    for (const auto& [key, total] : std::as_const(totals)) {
        if (roundQty(total) == 0)
            continue;
        if (strict)
            throw RecalcRefused(QStringLiteral("Documents move %1 on the stock lot of %2, which the catalog does not hold.\n"
                                               "Nothing was changed.")
                                    .arg(fixed(roundQty(total), 3), describeLot(key)));
        ++out.unmatched;
    }
    tx.commit();
    return out;
}
} // namespace

int RecalcLotStock(Db& db, const QString& site, const QString& itemCode)
{
    return recalc(db, site, itemCode.trimmed(), true).lots;
}

RecalcOutcome recalcLotsAfterCorrection(Db& db, const QString& site, const QString& itemCode)
{
    return recalc(db, site, itemCode.trimmed(), false);
}

} // namespace tarex
