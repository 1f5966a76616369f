#pragma once
#include "frame/ReportRows.h"
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace tarex {

// The stock statement of a period and the present stock of every lot, built as rows of cells from
// the stock functions (CL_PLStk_New, Cur_PLStk) without any widget; the report screens only show
// the rows and export them.
//
//   StockSelection s;
//   s.from = QDate(2024, 4, 1); s.to = QDate(2024, 6, 30);
//   s.yearStart = QDate(2024, 4, 1); s.yearCode = 2425; s.site = "P01";
//   s.materialType = "RM"; s.party = 12;          // a party: its lots, and its materials only
//   const QList<StockRow> rows = buildStockStatement(db, s);
//   const CurrentStock now = buildCurrentStock(db, s); // detail and summary grids

using StockColumn = ReportGridColumn;
// The statement's 36 columns; the present stock's detail grid (10) and summary grid (4).
const QList<StockColumn>& stockStatementColumns();
const QList<StockColumn>& currentStockDetailColumns();
const QList<StockColumn>& currentStockSummaryColumns();

struct StockRow {
    enum Kind { Division, Material, Lot, Blank, Total };
    Kind kind = Lot;     // a Material row holds its first lot's cells too, when it has one
    QStringList cells;   // one per column
    int heightTwips = 315;
};

// A stock report's rows as the grids read them (a Division row shows as a heading), and the same
// rows with every cell written.
class StockReport : public ReportRows {
public:
    virtual StockRow::Kind kind(int row) const = 0;
    bool isHeading(int row) const override { return kind(row) == StockRow::Division; }
    QList<StockRow> toList(int columns) const;
};
// Rows already written (the present stock, the depot reports) as a StockReport.
class StockRowList : public StockReport {
public:
    explicit StockRowList(QList<StockRow> rows) : m_rows(std::move(rows)) {}
    int count() const override { return int(m_rows.size()); }
    StockRow::Kind kind(int row) const override { return m_rows.at(row).kind; }
    int heightTwips(int row) const override { return m_rows.at(row).heightTwips; }
    QString cell(int row, int column) const override
    {
        const QStringList& c = m_rows.at(row).cells;
        return column >= 0 && column < c.size() ? c.at(column) : QString();
    }

private:
    QList<StockRow> m_rows;
};

struct StockSelection {
    QDate from, to;                    // the statement's period
    QDate yearStart;                   // 1 April of the financial year (the statement's material list)
    int yearCode = 0;
    QString site;                      // the plant's lots (empty: every site)
    QString fromDivision, toDivision;  // one empty takes the other's code; both empty: every division
    QString fromCode, toCode;          // material code range, likewise
    QString materialType;              // the statement: "PM" or "RM"
    std::optional<int> party;          // the statement: one third party's lots and materials
    bool withZeroStock = false;        // the present stock: lots without stock are listed too
    QString rateKind = QStringLiteral("D"); // the depot reports: "D" values at PTD, "M" at MRP
    QString expiryMonth;               // near expiry: lots expiring up to this month ("yyyyMM")
    QString rateMonth;                 // near expiry: the month whose prices count ("yyyyMM")
};

// The statement: per division of the range a heading row, then per material of the type that moved
// in the financial year (by name) its row and its lots that moved in the period, and a blank row
// after a material with lots. `tick` runs for each division, material and lot. Throws DbError.
QList<StockRow> buildStockStatement(Db& db, const StockSelection& selection, const std::function<void()>& tick = {});
// The same rows as the statement keeps them: one row of figures per lot, texts written when read.
std::shared_ptr<const StockReport> stockStatementReport(Db& db, const StockSelection& selection,
                                                        const std::function<void()>& tick = {});
// What readies a reader beside `db` for a statement's Show over `from` to `to` of the year at the
// site (Db::readyKeptReaders): the statements a reader runs for a division, run for a division no
// material has.
std::function<void(Db&)> statementReaderWarmUp(const Db& db, const QDate& from, const QDate& to, int yearCode, const QString& site);
// From how many rows the statement gathers its columns' texts (to size the grid's columns) in a few
// runs at once; the tests lower it.
inline size_t statementGatherRunsFromRows = 20000;

// The present stock: per division a heading row in both grids; per material other than finished
// goods (by name, or by code with a code range) a summary row with its total and, in the detail
// grid, its lots (those without stock only when asked), the first on the material's own row.
struct CurrentStock {
    QList<StockRow> detail, summary;
};
CurrentStock buildCurrentStock(Db& db, const StockSelection& selection, const std::function<void()>& tick = {});
// A two-grid report as its grids read it.
struct StockReportPair {
    std::shared_ptr<const StockReport> detail, summary;
};
// The present stock's rows as the builder keeps them: one row of figures per lot, texts written when
// read (buildCurrentStock writes them all). Throws DbError.
StockReportPair currentStockReport(Db& db, const StockSelection& selection, const std::function<void()>& tick = {});
// Rows already written, as the grids read them.
StockReportPair asReportPair(CurrentStock rows);

// The depot stock reports (the Stock table, valued at the rate kind chosen): per division a heading
// row in both grids; per material of kind 'L' not of mode 'PS' (by name, or by code with a code
// range) a summary row with its totals and, in the detail grid, its lots, the first on the
// material's own row (a material without lots takes no detail row); last a blank row and a "Total"
// row with the sum of every value column. Quantities are summed exactly; a value is quantity x the
// lot's rate, to two decimals. The opening report lists the lots with opening or breakage stock, the
// near-expiry report those with closing stock whose expiry month is not after `expiryMonth` (a lot
// without an expiry month never expires).
const QList<StockColumn>& openingStockDetailColumns();  // 19
const QList<StockColumn>& nearExpiryDetailColumns();    // 11
const QList<StockColumn>& depotStockSummaryColumns();   // 7
CurrentStock buildOpeningStockReport(Db& db, const StockSelection& selection, const std::function<void()>& tick = {});
CurrentStock buildNearExpiryReport(Db& db, const StockSelection& selection, const std::function<void()>& tick = {});
// The near-expiry screen's first expiry month: five months on from the day.
QDate nearExpiryDefaultMonth(const QDate& today);

// The export's texts: "PH-EX" or "All Division"; "RM0001-RM0009", else "All Product" with a
// division and "All Prodcut" without one.
QString stockDivisionText(const QString& fromDivision, const QString& toDivision);
QString stockProductText(const QString& fromCode, const QString& toCode, const QString& fromDivision,
                         const QString& toDivision);

// The product range picker's materials: active ones of the division range (both empty: every
// division), in code or name order, with the columns itmcd, itmnm and prnpack. The opening-stock and
// near-expiry screens offer only own-kind ('L') materials not of mode 'PS'.
enum class ProductPickerKind { Statement, AsOnDate, OpeningOrExpiry };
QList<QVariantMap> productRangeChoices(Db& db, ProductPickerKind kind, const QString& fromDivision,
                                       const QString& toDivision, bool byName);

// The statements' number texts, cell for cell those of fixedTrimmed(v, 1, 3) ("###0.##0"),
// fixedTrimmed(v, 1, 2) ("####0.#0") and fixed(roundRupees(v), 0), at a fraction of their cost: an
// export of a statement writes about a million of them. A figure whose rounding is in doubt (within a hair of
// a half) takes the general routine.
QString statementQtyText(double v);
QString statementRateText(double v);
QString statementRupeesText(double v);

// ---- The older statement (itemwise or batchwise, from CL_PLStk)

// Its 22 columns for the kind: the batch columns and the party's name are hidden itemwise.
const QList<StockColumn>& olderStatementColumns(bool batchwise);
// Itemwise: per division of the range a heading row, then per material of the type with any
// opening, in, under-test or out quantity in the financial year (by name) one row with its sums over
// the period (with a party, that party's sums; a material without rows in the period keeps its row
// with empty quantities). Batchwise: per material its row and its lots of the period (with a party,
// that party's lots), the first lot on the material's row, a blank row after a material with lots.
// A chosen party lists only its materials. Throws DbError.
QList<StockRow> buildItemwiseStatement(Db& db, const StockSelection& selection, const std::function<void()>& tick = {});
QList<StockRow> buildBatchwiseStatement(Db& db, const StockSelection& selection, const std::function<void()>& tick = {});
// The same rows as the builder keeps them (sums in units, texts written when read).
std::shared_ptr<const StockReport> itemwiseStatementReport(Db& db, const StockSelection& selection,
                                                           const std::function<void()>& tick = {});
std::shared_ptr<const StockReport> batchwiseStatementReport(Db& db, const StockSelection& selection,
                                                            const std::function<void()>& tick = {});

} // namespace tarex
