#pragma once
#include "platform/Db.h"

#include <QString>

namespace tarex {

inline const QString kSelectProductMessage = QStringLiteral("Please Select Product Name..");
inline const QString kStockUpdatedMessage = QStringLiteral("Product stock updation done.");

// The recalculation was refused: no material, or a lot whose documents give out more than it took in.
class RecalcRefused : public DbError {
public:
    using DbError::DbError;
};

// RecalcLotStock: sets the closing stock (ClStc) of every lot of the material at `site` to the sum of
// its movements (PlntStk_UpDt), grouped by the lot's full key; a lot without movements gets 0. One
// transaction, through the lot store; every other column of the lots keeps its value. Returns the
// number of lots set. Throws RecalcRefused with kSelectProductMessage when the code is empty, and,
// with nothing changed, when a lot's documents sum below zero or name a lot the site does not hold
// (the message names the lot); DbError when the catalog refuses a statement.
int RecalcLotStock(Db& db, const QString& site, const QString& itemCode);

} // namespace tarex
