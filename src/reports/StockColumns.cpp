/*
 * Builds the column lists of the stock grids and turns quantities, rates and rupee amounts into
 * their cell text. Each column list is made once, on the first call, and then returned by
 * reference, so callers share one read-only copy. A number is first rounded to a whole count of
 * its smallest decimal unit, which unitsText writes out digit by digit; a value that roundedUnits
 * turns down goes through the general formatting helpers instead. The order of a list fixes each
 * column's index, so row cells must follow the same order.
 */
#include "reports/StockReportParts.h"
#include "platform/Numbers.h"


namespace tarex {

namespace stockparts {

// Units of the last of `decimals` places written with `minDecimals` to `decimals` decimals.
QString unitsText(qint64 units, int decimals, int minDecimals)
{
    // Indexed by `decimals`, which must therefore lie between 0 and 3; `minDecimals` must not
    // exceed it.
    static constexpr qint64 kScale[] = {1, 10, 100, 1000};
    // Room for the 19 digits of the largest qint64, a point and a sign. The text is written from
    // the end backwards, so its length need not be known beforehand.
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = units < 0;
    // The digits are taken from the unsigned magnitude, because the remainder of a negative number
    // would be negative too.
    quint64 rest = negative ? quint64(-units) : quint64(units);
    quint64 fraction = rest % quint64(kScale[decimals]);
    rest /= quint64(kScale[decimals]);
    int shown = decimals;
    // Drops trailing zeros but keeps `minDecimals` places: 12500 units at 3 decimals have the
    // fraction 500, which shrinks to 5 with one place shown, giving "12.5".
    while (shown > minDecimals && fraction % 10 == 0) {
        fraction /= 10;
        --shown;
    }
    // Counts places, not remaining digits, so zeros just after the point survive: 12050 units
    // leave fraction 5 with two places shown, written as "12.05".
    for (int i = 0; i < shown; ++i) {
        *--p = char('0' + fraction % 10);
        fraction /= 10;
    }
    if (shown > 0)
        *--p = '.';
    // Runs at least once, so a number below one still gets its leading zero: 5 units at 3 decimals
    // become "0.005".
    do {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest);
    if (negative)
        *--p = '-';
    // Copies the characters out of the local buffer; the length is passed because no terminator is
    // written.
    return QString::fromLatin1(p, end - p);
}

// Returned by reference so that the many zero cells of a report can share one string instead of
// each building its own.
const QString& zeroQtyText()
{
    static const QString zero = QStringLiteral("0.0");
    return zero;
}

QString qtyText(double v) { return statementQtyText(v); }   // "###0.##0"
QString rateText(double v) { return statementRateText(v); } // "####0.#0"
// A lot's or material's stock: blank when there is none or less than none.
QString stockText(double v) { return roundQty(v) > 0 ? qtyText(v) : QString(); }

} // namespace stockparts

using namespace stockparts;

// Copies the whole report into plain rows, in row order; `columns` is handed on to cells() for
// every row.
QList<StockRow> StockReport::toList(int columns) const
{
    QList<StockRow> out;
    out.reserve(count());
    for (int r = 0; r < count(); ++r)
        out.append(StockRow{kind(r), cells(r, columns), heightTwips(r)});
    return out;
}

const QList<StockColumn>& stockStatementColumns()
{
    // The list is filled in a lambda because its tail comes from a loop, while the finished static
    // stays const.
    static const QList<StockColumn> columns = [] {
        QList<StockColumn> c{{QStringLiteral("Code"), {}, 800, true},
                             {QStringLiteral("HSN Code"), {}, 1000, true},
                             {QStringLiteral("Product Name"), {}, 3150, true},
                             {QStringLiteral("Pack"), {}, 800, false},
                             {QStringLiteral("Batch"), {}, 1500, true},
                             {QStringLiteral("Mfg"), {}, 800, false},
                             {QStringLiteral("Exp"), {}, 800, false},
                             {QStringLiteral("Rate"), {}, 900, false},
                             {QStringLiteral("SRN Details"), {}, 2500, false},
                             {QStringLiteral("ARNo."), {}, 1500, false},
                             {QStringLiteral("ARDt"), {}, 1200, false},
                             {QStringLiteral("Opening"), QStringLiteral("Qty"), 1500, false},
                             {QStringLiteral("Opening"), QStringLiteral("Value"), 1000, false},
                             {QStringLiteral("Goods Received"), QStringLiteral("Pack"), 800, false},
                             {QStringLiteral("Goods Received"), QStringLiteral("Rate"), 1000, false},
                             {QStringLiteral("Goods Received"), QStringLiteral("Qty"), 1500, false},
                             {QStringLiteral("Goods Received"), QStringLiteral("Value"), 1500, false}};
        // Each heading yields a Qty and a Value column that share it as their upper heading. They
        // follow the 17 columns above, so "Under Test" takes indexes 17 and 18, "Closing" 33 and
        // 34, and "Party Name" 35.
        for (const char* pair : {"Under Test", "In", "Other Return", "Tranfer without testing", "Issue", "Other Issue",
                                 "Retest", "Stock Adj.", "Closing"}) {
            c.append({QString::fromLatin1(pair), QStringLiteral("Qty"), 1500, false});
            c.append({QString::fromLatin1(pair), QStringLiteral("Value"), 1500, false});
        }
        c.append({QStringLiteral("Party Name"), {}, 2000, false});
        return c;
    }();
    return columns;
}

const QList<StockColumn>& currentStockDetailColumns()
{
    // SRNNo and SRNDt have width 0 yet keep their places, so Qty stays at index 9; removing them
    // would shift it.
    static const QList<StockColumn> columns{{QStringLiteral("Code"), {}, 800, true},
                                            {QStringLiteral("Product Name"), {}, 5000, true},
                                            {QStringLiteral("Pack"), {}, 800, true},
                                            {QStringLiteral("Batch"), {}, 2000, true},
                                            {QStringLiteral("Exp"), {}, 900, false},
                                            {QStringLiteral("ARNo."), {}, 1200, false},
                                            {QStringLiteral("ARDt"), {}, 1200, false},
                                            {QStringLiteral("SRNNo"), {}, 0, false},
                                            {QStringLiteral("SRNDt"), {}, 0, false},
                                            {QStringLiteral("Qty"), {}, 1500, false}};
    return columns;
}

const QList<StockColumn>& currentStockSummaryColumns()
{
    static const QList<StockColumn> columns{{QStringLiteral("Code"), {}, 800, true},
                                            {QStringLiteral("Product Name"), {}, 5000, true},
                                            {QStringLiteral("Pack"), {}, 800, false},
                                            {QStringLiteral("Qty"), {}, 1500, false}};
    return columns;
}

namespace {

// The depot grids' columns: the lot's columns, then (quantity column, "Value") pairs.
QList<StockColumn> depotDetailColumns(const QStringList& quantities)
{
    QList<StockColumn> c{{QStringLiteral("Code"), {}, 800, true},   {QStringLiteral("Product Name"), {}, 3150, true},
                         {QStringLiteral("Pack"), {}, 800, true},   {QStringLiteral("Batch"), {}, 1500, true},
                         {QStringLiteral("Exp"), {}, 600, false},   {QStringLiteral("MRP"), {}, 1000, false},
                         {QStringLiteral("Rate"), {}, 1000, false}};
    // With seven lot columns in front, quantity number i (from 0) sits at index 7 + 2i and its
    // value right after it. The "Total" test is case-sensitive and only widens the column.
    for (const QString& q : quantities) {
        c.append({q, {}, q.startsWith(QLatin1String("Total")) ? 1100 : 1000, false});
        c.append({QStringLiteral("Value"), {}, 1300, false});
    }
    return c;
}

} // namespace

const QList<StockColumn>& openingStockDetailColumns()
{
    // Six quantities make 19 columns in all.
    static const QList<StockColumn> columns =
        depotDetailColumns({QStringLiteral("Qty"), QStringLiteral("Free"), QStringLiteral("Total OPen Qty"),
                            QStringLiteral("Brk.Qty"), QStringLiteral("Brk.Free"), QStringLiteral("Total Brk. Qty")});
    return columns;
}

const QList<StockColumn>& nearExpiryDetailColumns()
{
    static const QList<StockColumn> columns = depotDetailColumns({QStringLiteral("Qty"), QStringLiteral("Brk.Qty")});
    return columns;
}

const QList<StockColumn>& depotStockSummaryColumns()
{
    // Two columns are headed "Value", so only position tells them apart: index 4 goes with Qty,
    // index 6 with Brk.Qty.
    static const QList<StockColumn> columns{{QStringLiteral("Code"), {}, 800, true},     {QStringLiteral("Product Name"), {}, 3050, true},
                                            {QStringLiteral("Pack"), {}, 800, false},    {QStringLiteral("Qty"), {}, 1000, false},
                                            {QStringLiteral("Value"), {}, 1500, false},  {QStringLiteral("Brk.Qty"), {}, 1000, false},
                                            {QStringLiteral("Value"), {}, 1500, false}};
    return columns;
}

QString statementQtyText(double v)
{
    // Also catches negative zero, which compares equal to 0 and so shows no sign.
    if (v == 0)
        return zeroQtyText();
    qint64 units = 0;
    if (!roundedUnits(v, 3, units))
        return fixedTrimmed(v, 1, 3);
    // A small amount that rounds to no units, such as -0.0004, reads "0.0" without a minus.
    return units == 0 ? zeroQtyText() : unitsText(units, 3, 1);
}

// Works like statementQtyText with two decimals at most and one at least: 1250 units give "12.5",
// 1225 give "12.25".
QString statementRateText(double v)
{
    if (v == 0)
        return zeroQtyText();
    qint64 units = 0;
    return roundedUnits(v, 2, units) ? unitsText(units, 2, 1) : fixedTrimmed(v, 1, 2);
}

QString statementRupeesText(double v)
{
    static const QString zero = QStringLiteral("0");
    if (v == 0)
        return zero;
    qint64 units = 0;
    // With no decimals, unitsText writes neither point nor fraction. The fallback rounds with
    // roundRupees before formatting.
    return roundedUnits(v, 0, units) ? (units == 0 ? zero : unitsText(units, 0, 0)) : fixed(roundRupees(v), 0);
}

// Both variants have the same 22 columns in the same order, so one cell layout serves either; the
// itemwise one blanks the lot columns' headings and sets their widths to 0.
const QList<StockColumn>& olderStatementColumns(bool batchwise)
{
    static const auto make = [](bool lots) {
        const auto lot = [lots](const char* heading, int width) {
            return StockColumn{lots ? QString::fromLatin1(heading) : QString(), {}, lots ? width : 0, false};
        };
        QList<StockColumn> c{{QStringLiteral("Code"), {}, 800, true},
                             {QStringLiteral("Product Name"), {}, 3150, true},
                             {QStringLiteral("Pack"), {}, 0, false},
                             {QStringLiteral("Pack"), {}, 0, false}};
        c << lot("Batch", 1500) << lot("Exp", 800) << lot("Rate", 900) << lot("ARNo.", 1500) << lot("ARDt", 1200)
          << lot("SRNNo", 1200) << lot("SRNDt", 1200);
        // Index 4 is Batch, the first lot column. lot() makes every column not left-aligned, so
        // this has to come after the lot columns are appended.
        c[4].leftAligned = true;
        // The number is the width of the Value column alone: Opening and Closing show theirs,
        // while the three between keep a zero-width place.
        const QList<std::pair<const char*, int>> pairs{{"Opening", 1000},
                                                       {"Received / Oth. Return", 0},
                                                       {"Issue / Retest", 0},
                                                       {"Under Test / Goods Receipt", 0},
                                                       {"Closing", 1000}};
        for (const auto& [heading, valueWidth] : pairs) {
            c.append({QString::fromLatin1(heading), QStringLiteral("Qty"), 1500, false});
            c.append({QString::fromLatin1(heading), QStringLiteral("Value"), valueWidth, false});
        }
        c << lot("Party Name", 2000);
        return c;
    };
    // The first call builds both lists, whichever one is asked for.
    static const QList<StockColumn> itemwise = make(false), lotwise = make(true);
    return batchwise ? lotwise : itemwise;
}

} // namespace tarex
