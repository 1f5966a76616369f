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

// The check of the stock's truth: every lot (of one material, when a code is given; every site) whose
// closing stock (ClStc) is not the sum of its movements (PlntStk_UpDt, groups of raw keys that name
// one lot summed), and every lot key documents move stock on that no lot holds; one text each, sorted.
QStringList lotStockDifferences(Db& db, const QString& itemCode = {});
// lotStockDifferences and the movement journal's own check (MovementJournal::differences) together:
// empty when closing stock = movements = journal for every lot.
QStringList stockTruthDifferences(Db& db, const QString& itemCode = {});
// "Update": the material's movement journal rebuilt from its documents, then its lots recalculated
// at `site` (RecalcLotStock), in one transaction. Returns the number of lots set; throws as
// RecalcLotStock does.
int RebuildAndRecalcLotStock(Db& db, const QString& site, const QString& itemCode);

// What a recalculation after an A.R. number correction did at one site.
struct RecalcOutcome {
    int lots = 0;      // lots whose documents were summed
    int changed = 0;   // lots whose closing stock it changed
    int unmatched = 0; // lot keys that documents move stock on but the site does not hold
};
// The recalculation that follows a correction of the A.R. number on one kind of document, inside the
// caller's transaction: documents of the lot not corrected yet still name the old key, so a lot that
// no movement names keeps its closing stock and movements naming no lot are only counted (the user
// corrects those documents next). A lot whose documents sum below zero is still refused
// (RecalcRefused, nothing changed).
RecalcOutcome recalcLotsAfterCorrection(Db& db, const QString& site, const QString& itemCode);

} // namespace tarex
