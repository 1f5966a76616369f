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

int RecalcLotStock(Db& db, const QString& site, const QString& itemCode)
{
    const QString code = itemCode.trimmed();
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
    int set = 0;
    for (const StockLot& lot : lots.lots({.itemCode = code})) {
        const double closing = roundQty(totals.take(keyText(lot.key)).second);
        if (closing < 0)
            throw RecalcRefused(QStringLiteral("The documents of the stock lot of %1 give out %2 more than it took in.\n"
                                               "Nothing was changed.")
                                    .arg(describeLot(lot.key), fixed(-closing, 3)));
        lots.setClosing(lot.key, closing);
        ++set;
    }
    for (const auto& [key, total] : std::as_const(totals))
        if (roundQty(total) != 0)
            throw RecalcRefused(QStringLiteral("Documents move %1 on the stock lot of %2, which the catalog does not hold.\n"
                                               "Nothing was changed.")
                                    .arg(fixed(roundQty(total), 3), describeLot(key)));
    tx.commit();
    return set;
}

} // namespace tarex
