#pragma once
#include "reports/StockMovements.h" // MovementSql, selectMovements

#include <QDate>
#include <QString>

namespace tarex {

// The depot stock model's functions: the batches of the Stock table at one site, of one division's
// materials, each with its MRP and the rate of the chosen kind from the division's price list
// (MstItmRate). They share nothing with the plant's lot movements but the way they are called:
// parameterised SQL used as a subquery.
//
//   auto lots = selectMovements(db, Open_Stk("D", "PH", site), "WHERE ItmCD = ? ORDER BY Batch", {code});
//
// Rate kind "M" takes the price list's MRP; any other kind ("D") its PTD. A batch whose material has
// no price in force keeps rate 0. Of several prices in force the latest (by FDt) counts.

// One row per batch: DepCD, ItmCD, Batch, Exp, Expiry, MRP (the batch's own), Rate, OpQty, OpFr,
// OpStc, BrQty, BrFr, BrStc. The rate is the material's active price (DAct 0) of the division.
MovementSql Open_Stk(const QString& rateKind, const QString& division, const QString& site);

// One row per batch: DepCD, ItmCD, Batch, Exp, Expiry, MRP, Rate, ClStc, BrStc. `month` ("yyyyMM")
// is the month whose price counts: an active price whose validity (FDt to TDt, an open side
// unbounded) touches that month. A month that cannot be read throws DbError.
MovementSql Cur_Stk(const QString& rateKind, const QString& division, const QString& month, const QString& site);

} // namespace tarex
