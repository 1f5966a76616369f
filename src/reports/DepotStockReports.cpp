/*
 * Builds the opening stock and near-expiry reports of the depot, each as a detail grid of lots and
 * a summary grid of materials. Both public functions go through buildDepotStock into
 * depotStockRead, which walks the divisions, reads each one's materials and lots, and fills both
 * grids in the same pass. The report kind picks the columns, the SQL source and the lot filter,
 * while the rest of the path is shared. The totals are added last, because they are summed from
 * the finished rows.
 */
#include "reports/StockReportParts.h"
#include "platform/QueryRows.h"
#include "frame/DateBox.h"     // dateParam
#include "frame/ListHelpers.h" // variantText, variantDate, blankIfZero, textParam
#include "catalog/Session.h"     // formatDate
#include "platform/Numbers.h"
#include "receipt/PurchaseRegisters.h" // completeDivisionRange, registerDivisions
#include "catalog/LotStore.h" // expiryKeySql
#include "reports/DepotStock.h"
#include "reports/StockMovements.h"

#include <QHash>

namespace tarex {

using namespace stockparts;

namespace {

enum class DepotReport { Opening, NearExpiry };

// A quantity as its plain number ("2.4", "10"), blank when none or less than none.
QString depotQty(double v) { return blankIfZero(fixedTrimmed(roundQty(v), 0, 3)); }
QString depotValue(double v) { return blankIfZero(pictureNumber(v, QStringLiteral("####0.#0"))); }

// Appends the closing rows of a grid: a blank row, then "Total" with the sum of each value column
// over the rows above it (as they show).
void appendTotals(QList<StockRow>& rows, const QList<StockColumn>& columns)
{
    // The columns must be those the rows were built with: their count sizes the new rows and their
    // headings tell which cells to sum.
    const int n = int(columns.size());
    rows.append(StockRow{StockRow::Blank, emptyCells(n), 315});
    StockRow total{StockRow::Total, emptyCells(n), 315};
    total.cells[0] = QStringLiteral(".");
    total.cells[1] = QStringLiteral("Total");
    // Only columns headed "Value" get a total, so quantities of unlike materials are not added
    // together. The same test serves both grids, whose value columns stand at different places.
    for (int c = 3; c < n; ++c) {
        if (columns[c].heading != QLatin1String("Value"))
            continue;
        double sum = 0;
        // The sum is taken from the cell texts, so it agrees with the printed figures; a blank
        // cell reads as 0. Rounding after each addition keeps binary fractions from piling up.
        for (const StockRow& r : rows)
            if (r.kind != StockRow::Division)
                sum = roundAmount(sum + r.cells[c].toDouble());
        total.cells[c] = blankIfZero(pictureNumber(sum, QStringLiteral("###0.#0")));
    }
    rows.append(total);
}

CurrentStock depotStockRead(Db& db, DepotReport report, const StockSelection& s, const std::function<void()>& tick)
{
    const QList<StockColumn>& detailColumns =
        report == DepotReport::Opening ? openingStockDetailColumns() : nearExpiryDetailColumns();
    const int detailCount = int(detailColumns.size());
    const int summaryCount = int(depotStockSummaryColumns().size());
    // The lot's quantity columns in the grid's order; the first and the last are its stock and its
    // breakage, which the summary totals.
    const QStringList quantities = report == DepotReport::Opening
                                       ? QStringList{QStringLiteral("opqty"), QStringLiteral("opfr"), QStringLiteral("opstc"),
                                                     QStringLiteral("brqty"), QStringLiteral("brfr"), QStringLiteral("brstc")}
                                       : QStringList{QStringLiteral("clstc"), QStringLiteral("brstc")};
    // The one quantity that feeds the summary's stock figures; the breakage figures come from
    // brstc in both reports.
    const QString stockColumn = report == DepotReport::Opening ? QStringLiteral("opstc") : QStringLiteral("clstc");
    // X stands for the batch subquery of Open_Stk or Cur_Stk in the conditions below. MRP comes
    // last, to order rows of one batch that differ only in price.
    const QString order = QStringLiteral(" ORDER BY X.ItmCD, ") + expiryKeySql(QStringLiteral("X")) +
                          QStringLiteral(", X.Batch, X.MRP");
    CurrentStock out;
    for (const auto& [division, divisionName] : registerDivisions(db, s.fromDivision, s.toDivision)) {
        if (tick)
            tick();
        appendDivisionHeadings(out, detailCount, summaryCount, division, divisionName);
        // The division's own-kind materials but sample packs, active or not.
        const QList<QVariantMap> materials = divisionMaterials(
            db, s,
            QStringLiteral("SELECT ItmCD, ItmNM, PrnPack FROM MstItem I WHERE I.KOP = 'L' AND I.Mode <> 'PS' AND I.DivCD = ?"),
            division);
        QList<QVariantMap> lotRows;
        // The opening report keeps a batch that has stock or breakage. The near-expiry report
        // needs closing stock and an expiry up to and including the chosen month, so a batch with
        // breakage alone is left out there.
        if (report == DepotReport::Opening)
            lotRows = selectMovements(db, Open_Stk(s.rateKind, division, s.site),
                                      QStringLiteral("WHERE (X.OpStc <> 0 OR X.BrStc <> 0)") + order);
        else
            lotRows = selectMovements(db, Cur_Stk(s.rateKind, division, s.rateMonth, s.site),
                                      QStringLiteral("WHERE ") + expiryKeySql(QStringLiteral("X")) +
                                          QStringLiteral(" <= ? AND X.ClStc <> 0") + order,
                                      {textParam(s.expiryMonth)});
        // Lots are read once per division and then looked up by material code. A lot whose
        // material is not in the list above, such as a sample pack, therefore appears in neither
        // grid.
        const QHash<QString, QList<QVariantMap>> lotsOf = byMaterial(lotRows);

        for (const QVariantMap& m : materials) {
            if (tick)
                tick();
            const QString item = text(m, "itmcd");
            // The material's first lot shares this row with its code and name. The row is appended
            // only inside the lot loop, so a material without lots gets no detail row, though it
            // still gets a summary row.
            StockRow row = materialRow(detailCount, m, "prnpack");
            double stock = 0, stockValue = 0, breakage = 0, breakageValue = 0;
            for (const QVariantMap& l : lotsOf.value(item)) {
                if (tick)
                    tick();
                const double rate = number(l, "rate");
                const QString exp = text(l, "exp");
                row.cells[3] = text(l, "batch");
                // Takes the first two and last two characters, so 0326 and 032026 both show as
                // 03/26.
                row.cells[4] = exp.isEmpty() ? QString() : exp.left(2) + QLatin1Char('/') + exp.right(2);
                row.cells[5] = pictureNumber(number(l, "mrp"), QStringLiteral("####0.#0"));
                row.cells[6] = pictureNumber(rate, QStringLiteral("####0.#0"));
                for (int i = 0; i < quantities.size(); ++i) {
                    // The quantity is rounded before it is multiplied, so the value follows from
                    // the rounded figure: 2.4 at a rate of 10.5 gives 25.2.
                    const double q = roundQty(number(l, quantities[i].toLatin1().constData()));
                    const double value = roundAmount(q * rate);
                    // Each quantity takes two cells, itself and its value, from cell 7 on. Opening
                    // stock opstc (i = 2) lands in 11 and 12; near-expiry brstc (i = 1) in 9 and
                    // 10. The order of the quantities list must match the grid's columns.
                    row.cells[7 + 2 * i] = depotQty(q);
                    row.cells[8 + 2 * i] = depotValue(value);
                    if (quantities[i] == stockColumn) {
                        stock = roundQty(stock + q);
                        stockValue = roundAmount(stockValue + value);
                    } else if (quantities[i] == QLatin1String("brstc")) {
                        breakage = roundQty(breakage + q);
                        breakageValue = roundAmount(breakageValue + value);
                    }
                }
                out.detail.append(row);
                // Later lots of the same material start from an empty row, so the code, name and
                // pack are not repeated.
                row = StockRow{StockRow::Lot, emptyCells(detailCount), 315};
            }
            StockRow summary = materialRow(summaryCount, m, "prnpack");
            summary.cells[3] = depotQty(stock);
            summary.cells[4] = depotValue(stockValue);
            summary.cells[5] = depotQty(breakage);
            summary.cells[6] = depotValue(breakageValue);
            out.summary.append(summary);
        }
    }
    // Totals must wait until every division is in, since they run over the whole grid.
    appendTotals(out.detail, detailColumns);
    appendTotals(out.summary, depotStockSummaryColumns());
    return out;
}

// Read at one moment of the catalog, on every connection it reads on.
CurrentStock buildDepotStock(Db& db, DepotReport report, const StockSelection& s, const std::function<void()>& tick)
{
    // Materials and lots come from separate statements for each division; one read moment keeps
    // them consistent with each other.
    return ReadMoment::read(db, [&] { return depotStockRead(db, report, s, tick); });
}

} // namespace

CurrentStock buildOpeningStockReport(Db& db, const StockSelection& selection, const std::function<void()>& tick)
{
    // Open_Stk takes no month, so the rate is the latest active price whatever its validity dates.
    return buildDepotStock(db, DepotReport::Opening, selection, tick);
}

CurrentStock buildNearExpiryReport(Db& db, const StockSelection& selection, const std::function<void()>& tick)
{
    // A rate month that cannot be read makes Cur_Stk throw DbError at the first division, and no
    // partial report is returned.
    return buildDepotStock(db, DepotReport::NearExpiry, selection, tick);
}

} // namespace tarex
