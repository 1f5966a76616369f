#include "reports/LotStockRecalc.h"
#include "catalog/MovementJournal.h"
#include "catalog/LotStore.h"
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
// The sums of the material's movements (every material: empty code; every site: empty site) per lot,
// by the lot's text: groups of raw keys that name one lot once normalised (blanks, an empty value
// for none) add up, for every one of them is a movement of that lot.
QHash<QString, std::pair<LotKey, double>> movementTotals(Db& db, const QString& code, const QString& site)
{
    const MovementSql moves = PlntStk_UpDt(code, site);
    const QString group = QStringLiteral("DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt");
    QHash<QString, std::pair<LotKey, double>> totals;
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT %1, SUM(Qty) AS SQTY FROM (").arg(group) + moves.sql
                                            + QStringLiteral(") X GROUP BY ") + group,
                                        moves.params)) {
        const RowReader r(m);
        const LotKey key = lotKeyFrom(r);
        auto& [lotKey, total] = totals[keyText(key)];
        if (lotKey.itemCode.isEmpty())
            lotKey = key;
        total += r.qty("sqty");
    }
    return totals;
}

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
    QHash<QString, std::pair<LotKey, double>> totals = movementTotals(db, code, site);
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

QStringList lotStockDifferences(Db& db, const QString& itemCode)
{
    const QString code = itemCode.trimmed();
    QHash<QString, std::pair<LotKey, double>> totals = movementTotals(db, code, {});
    QStringList out;
    QString lots = QStringLiteral("SELECT * FROM plntstock");
    QVariantList params;
    if (!code.isEmpty()) {
        lots += QStringLiteral(" WHERE ItmCD = ?");
        params << code;
    }
    for (const QVariantMap& m : db.rows(lots, params)) {
        const RowReader r(m);
        const LotKey key = lotKeyFrom(r);
        const double moved = roundQty(totals.value(keyText(key)).second);
        totals.remove(keyText(key));
        if (roundQty(r.qty("clstc")) != moved)
            out << QStringLiteral("The stock lot of %1 at %2 holds %3 while its movements give %4.")
                       .arg(describeLot(key), key.site, fixed(r.qty("clstc"), 3), fixed(moved, 3));
    }
    for (const auto& [key, total] : std::as_const(totals))
        if (roundQty(total) != 0)
            out << QStringLiteral("Documents move %1 on the stock lot of %2 at %3, which the catalog does not hold.")
                       .arg(fixed(roundQty(total), 3), describeLot(key), key.site);
    out.sort();
    return out;
}

QStringList stockTruthDifferences(Db& db, const QString& itemCode)
{
    return lotStockDifferences(db, itemCode) + MovementJournal::differences(db, itemCode);
}

int RebuildAndRecalcLotStock(Db& db, const QString& site, const QString& itemCode)
{
    const QString code = itemCode.trimmed();
    if (code.isEmpty())
        throw RecalcRefused(kSelectProductMessage);
    Transaction tx(db);
    MovementJournal::rebuild(db, code);
    const int lots = RecalcLotStock(db, site, code);
    tx.commit();
    return lots;
}

int RecalcLotStock(Db& db, const QString& site, const QString& itemCode)
{
    return recalc(db, site, itemCode.trimmed(), true).lots;
}

RecalcOutcome recalcLotsAfterCorrection(Db& db, const QString& site, const QString& itemCode)
{
    return recalc(db, site, itemCode.trimmed(), false);
}

} // namespace tarex
