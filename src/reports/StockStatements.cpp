#include "reports/StockStatements.h"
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
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>
#include <limits>

namespace tarex {

namespace {

QString text(const QVariantMap& r, const char* column) { return variantText(r.value(QString::fromLatin1(column))).trimmed(); }

double number(const QVariantMap& r, const char* column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

// Units of the last of `decimals` places written with `minDecimals` to `decimals` decimals.
QString unitsText(qint64 units, int decimals, int minDecimals)
{
    static constexpr qint64 kScale[] = {1, 10, 100, 1000};
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = units < 0;
    quint64 rest = negative ? quint64(-units) : quint64(units);
    quint64 fraction = rest % quint64(kScale[decimals]);
    rest /= quint64(kScale[decimals]);
    int shown = decimals;
    while (shown > minDecimals && fraction % 10 == 0) {
        fraction /= 10;
        --shown;
    }
    for (int i = 0; i < shown; ++i) {
        *--p = char('0' + fraction % 10);
        fraction /= 10;
    }
    if (shown > 0)
        *--p = '.';
    do {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest);
    if (negative)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

const QString& zeroQtyText()
{
    static const QString zero = QStringLiteral("0.0");
    return zero;
}

QString qtyText(double v) { return statementQtyText(v); }   // "###0.##0"
QString rateText(double v) { return statementRateText(v); } // "####0.#0"
// A lot's or material's stock: blank when there is none or less than none.
QString stockText(double v) { return roundQty(v) > 0 ? qtyText(v) : QString(); }

QStringList emptyCells(int n) { return QStringList(n, QString()); }

// The material code range as the reports take it (one empty takes the other's code; trimmed), as a
// condition on `column` with its parameters ("" when there is no range).
QString codeRange(const StockSelection& s, const QString& column, QVariantList& params)
{
    QString from = s.fromCode, to = s.toCode;
    completeDivisionRange(from, to);
    if (from.isEmpty())
        return {};
    params << textParam(from) << textParam(to);
    return QStringLiteral(" AND %1 >= ? AND %1 <= ?").arg(column);
}

// The heading row of a division in both grids of a two-grid report: its code, "-" and name.
void appendDivisionHeadings(CurrentStock& out, int detailColumns, int summaryColumns, const QString& division,
                            const QString& name)
{
    StockRow heading{StockRow::Division, emptyCells(detailColumns), 315};
    heading.cells[1] = division + QLatin1Char('-') + name;
    out.detail.append(heading);
    heading.cells = emptyCells(summaryColumns);
    heading.cells[1] = division + QLatin1Char('-') + name;
    out.summary.append(heading);
}

// The materials of one division that `select` (ending in "I.DivCD = ?") gives: by code within the
// selection's code range, else by name.
QList<QVariantMap> divisionMaterials(Db& db, const StockSelection& s, const QString& select, const QString& division)
{
    QVariantList params{textParam(division)};
    const QString range = codeRange(s, QStringLiteral("I.ItmCD"), params);
    return db.rows(select + range +
                       (range.isEmpty() ? QStringLiteral(" ORDER BY I.ItmNM, I.ItmCD") : QStringLiteral(" ORDER BY I.ItmCD")),
                   params);
}

// A material's row: its code, name and pack (`pack` the column that holds it).
StockRow materialRow(int columns, const QVariantMap& m, const char* pack)
{
    StockRow row{StockRow::Material, emptyCells(columns), 315};
    row.cells[0] = text(m, "itmcd");
    row.cells[1] = text(m, "itmnm");
    row.cells[2] = text(m, pack);
    return row;
}

// Rows handed to their materials (column ItmCD).
QHash<QString, QList<QVariantMap>> byMaterial(const QList<QVariantMap>& rows)
{
    QHash<QString, QList<QVariantMap>> out;
    for (const QVariantMap& r : rows)
        out[text(r, "itmcd")].append(r);
    return out;
}

// Statement columns by name.
enum StatementCol {
    cCode = 0, cHsn = 1, cName = 2, cPack = 3, cBatch = 4, cMfg = 5, cExp = 6, cRate = 7, cSrn = 8, cArNo = 9,
    cArDt = 10, cOpening = 11, cIPack = 13, cGrRate = 14, cGoodsReceived = 15, cParty = 35
};
// Goods received: the second of the statement's quantity columns (statementQtyColumns()).
constexpr int kGoodsReceivedColumn = 1;

} // namespace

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

// Texts kept one after another in one buffer, each known by its place and length: a statement's lots
// keep their texts there rather than a string (and an allocation) each.
class TextPool {
public:
    struct Ref {
        quint32 at = 0, size = 0;
    };
    void reserve(size_t chars) { m_chars.reserve(chars); }
    Ref add(QStringView t)
    {
        if (t.isEmpty())
            return {};
        if (m_chars.size() + size_t(t.size()) > std::numeric_limits<quint32>::max())
            throw DbError(QStringLiteral("The statement has more text than it can keep: choose fewer divisions or materials."));
        const Ref r{quint32(m_chars.size()), quint32(t.size())};
        m_chars.insert(m_chars.end(), t.utf16(), t.utf16() + t.size());
        return r;
    }
    // The same, but a text equal to `before`'s (the lot before's month, say) is kept once.
    Ref add(QStringView t, Ref before) { return view(before) == t ? before : add(t); }
    QStringView view(Ref r) const { return QStringView(m_chars.data() + r.at, qsizetype(r.size)); }
    QString shown(Ref r) const { return view(r).trimmed().toString(); }
    void squeeze() { m_chars.shrink_to_fit(); }
    void clear() { m_chars.clear(); } // its room kept

private:
    std::vector<char16_t> m_chars;
};

// A text's width guessed from the advances of a common sans-serif face (in 2048ths of its em, for
// printable ASCII; any other character as wide as the widest), so that a column keeps the few texts
// likely to be its widest and the grid measures those in its own font, not one text per lot.
int guessedWidth(QStringView t)
{
    static constexpr short kAdvance[95] = {
        569, 569, 727, 1139, 1139, 1821, 1366, 391, 682, 682, 797, 1196, 569, 682, 569, 569,        // ' ' to '/'
        1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 569, 569, 1196, 1196, 1196, 1139, // '0' to '?'
        2079, 1366, 1366, 1479, 1479, 1366, 1251, 1593, 1479, 569, 1024, 1366, 1139, 1706, 1479, 1593, // '@' to 'O'
        1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 569, 569, 569, 961, 1139,   // 'P' to '_'
        682, 1139, 1139, 1024, 1139, 1139, 569, 1139, 1139, 455, 455, 1024, 455, 1706, 1139, 1139,    // '`' to 'o'
        1139, 1139, 682, 1024, 569, 1139, 1024, 1479, 1024, 1024, 1024, 684, 532, 684, 1196};         // 'p' to '~'
    int width = 0;
    for (const QChar c : t)
        width += c.unicode() >= 32 && c.unicode() < 127 ? kAdvance[c.unicode() - 32] : 2079;
    return width;
}

// The texts of a column guessed widest: the first kKept of the widest guesses, by the lot they stand in.
class WidestTexts {
public:
    static constexpr int kKept = 12;
    void offer(int width, quint32 lot)
    {
        if (width <= 0 || (m_count == kKept && width <= m_kept[m_count - 1].width))
            return;
        int at = m_count < kKept ? m_count++ : kKept - 1;
        while (at > 0 && m_kept[at - 1].width < width) {
            m_kept[at] = m_kept[at - 1];
            --at;
        }
        m_kept[at] = {width, lot};
    }
    // Another's kept texts, offered after this one's: taken in their rows' order, a run after another
    // keeps what one run over all of them would have kept.
    void offer(const WidestTexts& other)
    {
        for (int i = 0; i < other.m_count; ++i)
            offer(other.m_kept[i].width, other.m_kept[i].lot);
    }
    template<typename Text> void into(ColumnTexts& column, const Text& textOf) const
    {
        for (int i = 0; i < m_count; ++i)
            column.text(textOf(m_kept[i].lot));
    }

private:
    struct Kept {
        int width = 0;
        quint32 lot = 0;
    };
    Kept m_kept[kKept];
    int m_count = 0;
};

// The statement as the builder keeps it: per lot one row of figures with its texts in one pool, per
// material its texts, and the grid's rows pointing at them; a cell's text is written when it is
// asked for.
class StatementReport : public StockReport {
public:
    struct Material {
        QString code, name, pack, innerPack;
    };
    struct Lot {
        qint64 qty[kStatementQtyColumnCount] = {}; // thousandths of the unit
        double invoiceRate = 0, rate = 0;
        QDate arDate, srnDate;
        qint64 srnNo = 0;
        TextPool::Ref hsn, batch, mfg, exp, arNo, party, supplier; // as read; shown trimmed
        int material = -1; // while the division is built: its material's place among the lots' codes
        int partyCode = 0;
        bool hasParty = false, hasFacts = false, hasReceipt = false;
    };
    struct Row {
        StockRow::Kind kind;
        int material = -1; // a division's heading for a Division row
        int lot = -1;
    };

    std::vector<QString> headings;
    std::vector<Material> materials;
    std::vector<Lot> lots; // every lot of the divisions read, those the rows show and the others
    std::vector<Row> rows;
    TextPool texts;

    // Each column's texts and largest figure, gathered once the rows are built (gather()).
    QList<ColumnTexts> gathered;
    int usualTwips = kRowTwips;

    int count() const override { return int(rows.size()); }
    StockRow::Kind kind(int row) const override { return rows[size_t(row)].kind; }
    int heightTwips(int row) const override
    {
        // A material's own row without a lot, and a lot whose receipt note's details take two lines.
        const Row& r = rows[size_t(row)];
        if (r.lot >= 0)
            return lots[size_t(r.lot)].hasReceipt ? 500 : kRowTwips;
        return r.kind == StockRow::Material ? 500 : kRowTwips;
    }
    int usualHeightTwips() const override { return usualTwips; }
    const QList<ColumnTexts>* columnTexts() const override { return &gathered; }
    void gather()
    {
        gathered = QList<ColumnTexts>(int(stockStatementColumns().size()));
        for (const QString& h : headings)
            gathered[cName].text(h);
        for (const Material& m : materials) {
            gathered[cCode].text(m.code);
            gathered[cName].text(m.name);
            gathered[cPack].text(m.pack);
            gathered[cIPack].text(m.innerPack);
        }
        // The lots' rows are looked at in a few runs at once, each gathering its own, then taken
        // together in the rows' order: a large plant's 150,000 lots took 70 ms on one thread, after
        // the sums, when nothing else is left to do.
        const size_t runs = rows.size() < statementGatherRunsFromRows ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
        std::vector<LotsGathered> parts(runs);
        {
            const auto run = [this, &parts, runs](size_t i) { gatherLots(parts[i], rows.size() * i / runs, rows.size() * (i + 1) / runs); };
            std::vector<std::thread> others;
            for (size_t i = 1; i < runs; ++i) {
                try {
                    others.emplace_back(run, i);
                } catch (const std::system_error&) { // no thread to be had: the run here
                    run(i);
                }
            }
            run(0);
            for (std::thread& t : others)
                t.join();
        }
        LotsGathered all;
        for (const LotsGathered& part : parts) {
            for (size_t i = 0; i < std::size(kTextColumns); ++i)
                all.widest[i].offer(part.widest[i]);
            for (size_t c = 0; c < std::size(all.figures); ++c)
                all.figures[c].take(part.figures[c]);
            all.tall += part.tall;
            if (!all.arDate.isValid())
                all.arDate = part.arDate;
        }
        if (all.arDate.isValid())
            gathered[cArDt].text(formatDate(all.arDate)); // every date is as wide
        for (size_t f = 0; f < kFigures; ++f)
            gathered[figureColumn(f)].take(all.figures[f]);
        for (size_t i = 0; i < std::size(kTextColumns); ++i)
            all.widest[i].into(gathered[kTextColumns[i]], [this, i](quint32 lot) { return lotCell(lots[lot], kTextColumns[i]); });
        // The grid sizes only the rows of another height than most.
        usualTwips = all.tall * 2 > rows.size() ? 500 : kRowTwips;
    }
    // The lots' texts by the few guessed widest; a receipt note's by its wider line.
    static constexpr int kTextColumns[] = {cHsn, cBatch, cMfg, cExp, cArNo, cParty, cSrn};
    // The columns of figures: the rate and the invoice rate, then each quantity and its amount.
    static constexpr size_t kFigures = 2 + 2 * kStatementQtyColumnCount;
    static constexpr int figureColumn(size_t f)
    {
        if (f < 2)
            return f == 0 ? cRate : cGrRate;
        const size_t i = (f - 2) / 2;
        return (i == 0 ? cOpening : cGoodsReceived + 2 * (int(i) - 1)) + int((f - 2) % 2);
    }
    // What a run of the rows gathers of its lots.
    struct LotsGathered {
        WidestTexts widest[std::size(kTextColumns)];
        ColumnTexts figures[kFigures];
        size_t tall = 0;
        QDate arDate; // the first A.R. date
    };
    void gatherLots(LotsGathered& out, size_t from, size_t to) const
    {
        const int receiptLine = guessedWidth(u" Dt.:00/00/0000");
        for (size_t row = from; row < to; ++row) {
            const Row& r = rows[row];
            if (heightTwips(int(row)) != kRowTwips)
                ++out.tall;
            if (r.lot < 0)
                continue;
            const Lot& l = lots[size_t(r.lot)];
            const quint32 at = quint32(r.lot);
            const TextPool::Ref refs[] = {l.hsn, l.batch, l.mfg, l.exp, l.arNo, l.party};
            for (size_t i = 0; i < std::size(refs); ++i)
                out.widest[i].offer(guessedWidth(texts.view(refs[i]).trimmed()), at);
            if (l.hasReceipt) {
                int digits = l.srnNo < 0 ? 2 : 1;
                for (qint64 n = l.srnNo / 10; n != 0; n /= 10)
                    ++digits;
                const int number = guessedWidth(u"0") * digits;
                out.widest[6].offer(std::max(number + receiptLine, guessedWidth(texts.view(l.supplier).trimmed())), at);
            }
            if (!out.arDate.isValid() && l.arDate.isValid())
                out.arDate = l.arDate;
            out.figures[0].figure(l.rate);
            out.figures[1].figure(l.invoiceRate);
            for (int i = 0; i < kStatementQtyColumnCount; ++i) {
                const double qty = double(l.qty[i]) / MovementJournal::kQtyScale;
                const double amount = qty * (i == kGoodsReceivedColumn ? l.invoiceRate : l.rate);
                out.figures[2 + 2 * i].figure(qty);
                out.figures[3 + 2 * i].figure(i == kStatementQtyColumnCount - 1 ? roundRupees(amount) : amount);
            }
        }
    }
    QString cell(int row, int column) const override
    {
        const Row& r = rows[size_t(row)];
        if (r.kind == StockRow::Division)
            return column == cName ? headings[size_t(r.material)] : QString();
        if (r.kind == StockRow::Material) {
            const Material& m = materials[size_t(r.material)];
            switch (column) {
            case cCode: return m.code;
            case cName: return m.name;
            case cPack: return m.pack;
            case cIPack: return m.innerPack;
            default: break;
            }
        }
        return r.lot < 0 ? QString() : lotCell(lots[size_t(r.lot)], column);
    }

private:
    QString lotCell(const Lot& l, int column) const
    {
        switch (column) {
        case cHsn: return texts.shown(l.hsn);
        case cBatch: return texts.shown(l.batch);
        case cMfg: return texts.shown(l.mfg);
        case cExp: return texts.shown(l.exp);
        case cArNo: return texts.shown(l.arNo);
        case cArDt: return l.arDate.isValid() ? formatDate(l.arDate) : QString();
        case cParty: return texts.shown(l.party);
        case cSrn:
            // The receipt note's number and date (the lot's, which it was matched on) and its supplier.
            return l.hasReceipt ? QString::number(l.srnNo) + QStringLiteral(" Dt.:") + formatDate(l.srnDate) + QStringLiteral("\r\n")
                                      + texts.shown(l.supplier)
                                : QString();
        case cRate: return rateText(l.rate);
        case cGrRate: return rateText(l.invoiceRate);
        default: break;
        }
        // The quantity columns: the opening's pair, then each column's pair from Goods Received on;
        // a value is the quantity at the invoice rate for goods received, else at the landed rate,
        // the closing's in rupees.
        int i = -1;
        if (column == cOpening || column == cOpening + 1)
            i = 0;
        else if (column >= cGoodsReceived && column < cGoodsReceived + 2 * (kStatementQtyColumnCount - 1))
            i = 1 + (column - cGoodsReceived) / 2;
        if (i < 0)
            return {};
        const double q = double(l.qty[i]) / MovementJournal::kQtyScale;
        const bool value = i == 0 ? column == cOpening + 1 : (column - cGoodsReceived) % 2 == 1;
        if (!value)
            return statementQtyText(q);
        const double amount = q * (i == kGoodsReceivedColumn ? l.invoiceRate : l.rate);
        return i == kStatementQtyColumnCount - 1 ? statementRupeesText(amount) : statementQtyText(amount);
    }
};

// The lots of one division as the statement matches its rates and receipt notes to them: by the
// material (its place among the lots' codes, sorted), the receipt note's date and number, and the
// batch as written, in one sorted list that each row of plntstock and InvRef is looked up in.
class LotMatch {
public:
    // The lots [first, end) of `lots`, their `material` the place of their code in `runs` (the codes
    // as the lots came, a run each); afterwards the place of the code in codes().
    LotMatch(std::vector<StatementReport::Lot>& lots, size_t first, const std::vector<QString>& runs, const TextPool& texts)
        : m_lots(lots), m_texts(texts)
    {
        // The codes sorted, a code met in two runs kept once.
        std::vector<int> order(runs.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&runs](int a, int b) { return runs[size_t(a)] < runs[size_t(b)]; });
        std::vector<int> placeOf(runs.size());
        for (const int run : order) {
            if (m_codes.empty() || m_codes.back() != runs[size_t(run)])
                m_codes.push_back(runs[size_t(run)]);
            placeOf[size_t(run)] = int(m_codes.size()) - 1;
        }
        m_keys.reserve(lots.size() - first);
        for (size_t at = first; at < lots.size(); ++at) {
            StatementReport::Lot& l = lots[at];
            l.material = placeOf[size_t(l.material)];
            m_keys.push_back({l.material, quint32(at), dayOf(l.srnDate), l.srnNo, l.batch});
        }
        std::sort(m_keys.begin(), m_keys.end(), [this](const Key& a, const Key& b) {
            if (a.material != b.material || a.srnDay != b.srnDay || a.srnNo != b.srnNo)
                return std::tie(a.material, a.srnDay, a.srnNo) < std::tie(b.material, b.srnDay, b.srnNo);
            return m_texts.view(a.batch) < m_texts.view(b.batch);
        });
        // Where each material's keys start, so that a row is looked up among its material's lots only.
        m_starts.assign(m_codes.size() + 1, 0);
        for (const Key& k : m_keys)
            ++m_starts[size_t(k.material) + 1];
        for (size_t m = 1; m < m_starts.size(); ++m)
            m_starts[m] += m_starts[m - 1];
    }
    const std::vector<QString>& codes() const { return m_codes; }
    // The place of a material's code (trimmed), -1 when no lot has it.
    int material(QStringView code) const
    {
        const auto at = std::lower_bound(m_codes.begin(), m_codes.end(), code, [](const QString& c, QStringView t) { return QStringView(c) < t; });
        return at != m_codes.end() && QStringView(*at) == code ? int(at - m_codes.begin()) : -1;
    }
    // Each lot of the material's code (trimmed), batch (as written), receipt note number and date.
    template<typename Each> void forEach(QStringView code, QStringView batch, qint64 srnNo, const QDate& srnDate, const Each& each)
    {
        const int m = material(code);
        if (m < 0)
            return;
        // Found by the whole key, batch included, among the material's lots: many of a material may
        // share a receipt note (its openings have none), and each lot looked at is a miss of the cache.
        const qint64 day = dayOf(srnDate);
        const auto before = [&](const Key& k) {
            if (k.srnDay != day || k.srnNo != srnNo)
                return std::tie(k.srnDay, k.srnNo) < std::tie(day, srnNo);
            return m_texts.view(k.batch) < batch;
        };
        const auto end = m_keys.begin() + qsizetype(m_starts[size_t(m) + 1]);
        auto k = std::partition_point(m_keys.begin() + qsizetype(m_starts[size_t(m)]), end, before);
        for (; k != end && k->srnDay == day && k->srnNo == srnNo && m_texts.view(k->batch) == batch; ++k)
            each(m_lots[k->lot]);
    }

private:
    struct Key {
        int material;
        quint32 lot;
        qint64 srnDay;
        qint64 srnNo;
        TextPool::Ref batch;
    };
    static qint64 dayOf(const QDate& d) { return d.isValid() ? d.toJulianDay() : 0; }
    std::vector<StatementReport::Lot>& m_lots;
    const TextPool& m_texts;
    std::vector<QString> m_codes;
    std::vector<Key> m_keys;
    std::vector<size_t> m_starts; // each material's first key, and the end after the last
};

// A row of plntstock (a lot's rates and party) or of InvRef (its receipt note's supplier) as the
// statement matches it to its lots.
struct LotFactRow {
    // The material's code (trimmed), the batch as written, the party's or supplier's name, in the
    // facts' own pool (a row kept as three strings took 280 bytes: 140 MB at 500,000 lots).
    TextPool::Ref code, batch, name;
    qint64 srnNo = 0;
    QDate srnDate;
    double invoiceRate = 0, rate = 0;
    bool hasParty = false;
    int partyCode = 0;
};

// A plntstock row's rates and party into the lots it matches that have none yet.
void putRate(LotMatch& match, TextPool& texts, const TextPool& facts, const LotFactRow& f)
{
    TextPool::Ref party;
    bool named = false;
    match.forEach(facts.view(f.code), facts.view(f.batch), f.srnNo, f.srnDate, [&](StatementReport::Lot& l) {
        if (l.hasFacts)
            return;
        l.hasFacts = true;
        l.invoiceRate = f.invoiceRate;
        l.rate = f.rate;
        l.hasParty = f.hasParty;
        l.partyCode = f.partyCode;
        if (!named) {
            party = texts.add(facts.view(f.name));
            named = true;
        }
        l.party = party;
    });
}

// An InvRef row's supplier into the lots it matches that have no receipt note yet.
void putReceipt(LotMatch& match, TextPool& texts, const TextPool& facts, const LotFactRow& f)
{
    TextPool::Ref supplier;
    bool named = false;
    match.forEach(facts.view(f.code), facts.view(f.batch), f.srnNo, f.srnDate, [&](StatementReport::Lot& l) {
        if (l.hasReceipt)
            return;
        if (!named) {
            supplier = texts.add(facts.view(f.name));
            named = true;
        }
        l.hasReceipt = true;
        l.supplier = supplier;
    });
}

// The lots' sums into the lots [first, end) of `lots`, the LotID of each in `ids`: through a table
// of their places by LotID where a division's LotIDs lie close together (the key table numbers the
// lots as they come), else each lot's looked up.
void putSums(StatementLots& sums, std::vector<StatementReport::Lot>& lots, size_t first, const std::vector<qint64>& ids)
{
    if (ids.empty())
        return;
    const auto [least, most] = std::minmax_element(ids.begin(), ids.end());
    const qint64 low = *least, high = *most;
    if (high - low >= qint64(ids.size()) * 8 + 4096) {
        for (size_t at = first; at < lots.size(); ++at)
            if (const StatementLots::Sums* s = sums.sumsOf(ids[at - first]))
                std::copy(std::begin(s->qty), std::end(s->qty), lots[at].qty);
        return;
    }
    constexpr quint32 kNone = std::numeric_limits<quint32>::max();
    std::vector<quint32> placeOf(size_t(high - low + 1), kNone);
    for (size_t i = 0; i < ids.size(); ++i)
        placeOf[size_t(ids[i] - low)] = quint32(first + i);
    // A LotID met twice has its sums added, as sumsOf() gives them.
    sums.eachSums([&](qint64 lotId, const StatementLots::Sums& s) {
        if (!s.moved || lotId < low || lotId > high)
            return;
        if (const quint32 at = placeOf[size_t(lotId - low)]; at != kNone)
            for (int i = 0; i < kStatementQtyColumnCount; ++i)
                lots[at].qty[i] += s.qty[i];
    });
}

} // namespace

static std::shared_ptr<const StockReport> stockStatementRead(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    const QStringList qtyColumns = statementQtyColumns();
    Q_ASSERT(qtyColumns.size() == kStatementQtyColumnCount && qtyColumns.indexOf(QStringLiteral("GRqty")) == kGoodsReceivedColumn
             && qtyColumns.last() == QLatin1String("CLqty"));
    auto out = std::make_shared<StatementReport>();
    const QDate yearEnd = s.yearStart.addYears(1).addDays(-1);
    for (const auto& [division, divisionName] : registerDivisions(db, s.fromDivision, s.toDivision)) {
        if (tick)
            tick();
        out->rows.push_back({StockRow::Division, int(out->headings.size()), -1});
        out->headings.push_back(division + QLatin1Char('-') + divisionName);

        // The lots' sums, read on another connection while this one reads the materials; let go once
        // they are put in the lots.
        std::optional<StatementLots> periodLots(std::in_place, db, s.from, s.to, division, s.yearCode, s.site, std::nullopt);
        // The division's lots go after those of the divisions before, in the order of the keys' query,
        // each with its LotID in `ids`.
        const size_t first = out->lots.size();
        std::vector<qint64> ids;
        std::optional<LotMatch> match;
        // The lots' keys, read on a reader kept beside this connection on a server (the readers beside
        // it sum the lots and read their rates meanwhile, and this connection reads the materials), on
        // this connection when waited for on the embedded database. The keys come by material (its
        // code compared with the lot before's only); on a server while the sums are still being
        // summed, which are put in after.
        // The texts in the order of their bytes, as the embedded database compares them: a server's
        // own collation took twice as long to sort 150,000 keys (and may order them otherwise). A
        // server reads them in this order from the lots' index for it (MovementJournal::createTables,
        // PlntLotKey_Shown), without sorting: the two change together.
        const QString byteOrder = db.backend() == Backend::Sqlite ? QString() : QStringLiteral(" COLLATE \"C\"");
        ReadAside lotsRead(db, [&](Db& side) {
            using Row = StatementLotRow;
            std::vector<QString> runs; // each run of one material's code
            ids.reserve(periodLots->lotRoom());
            out->lots.reserve(first + periodLots->lotRoom());
            out->texts.reserve(periodLots->lotRoom() * 40);
            const StatementReport::Lot none;
            periodLots->keys(QStringLiteral("K.ItmCD%1, K.SRNDt, K.Batch%1, K.ARNo%1").arg(byteOrder), [&](qint64 id, const Row& r) {
                const StatementReport::Lot& before = out->lots.size() > first ? out->lots.back() : none;
                StatementReport::Lot l;
                QString code = r.text(Row::Item);
                if (runs.empty() || code != runs.back())
                    runs.push_back(std::move(code));
                l.material = int(runs.size()) - 1;
                l.hsn = out->texts.add(r.rawText(Row::Hsn), before.hsn);
                l.batch = out->texts.add(r.rawText(Row::Batch));
                l.mfg = out->texts.add(r.rawText(Row::Mfg), before.mfg);
                l.exp = out->texts.add(r.rawText(Row::Exp), before.exp);
                l.arNo = out->texts.add(r.rawText(Row::ArNo));
                l.arDate = r.date(Row::ArDate);
                l.srnDate = r.date(Row::SrnDate);
                l.srnNo = qRound64(r.value(Row::SrnNo).toDouble());
                out->lots.push_back(l);
                ids.push_back(id);
            }, {}, &side);
            match.emplace(out->lots, first, runs, out->texts);
        });
        // Each lot's rate, invoice rate and party from the first plntstock row of its material, batch
        // and receipt note at the site; its receipt note's supplier from the first InvRef row of its
        // material, batch, note number and date. On a server they are read on a third reader while
        // the keys come, and kept until the keys are in; so too on the embedded database for a catalog
        // of many lots, on a connection of its own (at 150,000 lots, with the journal read in three
        // shares, the Show took 0.56-0.89 s against 0.75-1.06 s with them read after the keys).
        // Otherwise on the caller's connection, after the keys, each row put in as it comes.
        std::vector<LotFactRow> rates, receipts;
        TextPool factTexts; // the kept rows' texts; a row's own while it is put in as it comes
        ReadAside factsRead(db, [&](Db& side) {
            const bool keep = &side != &db;
            if (keep) {
                rates.reserve(periodLots->lotRoom()); // a row a lot, most often: grown, it would be copied and touched anew
                factTexts.reserve(periodLots->lotRoom() * 32);
            }
            QVariantList siteParams{textParam(division)};
            QString rateSql = QStringLiteral("SELECT S.ItmCD, S.Batch, S.SRNNo, S.SRNDt, S.grrate, S.Rate, S.PartyCD, P.partynm "
                                             "FROM plntstock S LEFT JOIN mstthirdparty P ON P.partycd = S.PartyCD WHERE S.ItmCD IN "
                                             "(SELECT D.ItmCD FROM MstItem D WHERE D.DivCD = ?)");
            if (!s.site.isEmpty()) {
                rateSql += QStringLiteral(" AND S.DepCD = ?");
                siteParams << textParam(s.site);
            }
            {
                QueryRows q(side, rateSql, siteParams);
                while (q.next()) {
                    const QVariant invoiceRate = q.value(4), rate = q.value(5), partyCode = q.value(6);
                    LotFactRow f{factTexts.add(q.rawText(0).trimmed()), factTexts.add(q.rawText(1)), factTexts.add(q.rawText(7)),
                                 qRound64(q.value(2).toDouble()), q.date(3),
                                 roundHalfAway(invoiceRate.isNull() ? 0.0 : invoiceRate.toDouble(), 3),
                                 roundHalfAway(rate.isNull() ? 0.0 : rate.toDouble(), 3), !partyCode.isNull(), partyCode.toInt()};
                    if (keep) {
                        rates.push_back(f);
                    } else {
                        putRate(*match, out->texts, factTexts, f);
                        factTexts.clear();
                    }
                }
            }
            QueryRows q(side, QStringLiteral("SELECT I.ItmCD, I.Batch, I.VRNo, I.VRDate, A.Name FROM InvRef I JOIN MstAc A "
                                             "ON A.Accode = I.Accode WHERE I.ItmCD IN (SELECT D.ItmCD FROM MstItem D WHERE D.DivCD = ?)"),
                        {textParam(division)});
            while (q.next()) {
                const LotFactRow f{factTexts.add(q.rawText(0).trimmed()), factTexts.add(q.rawText(1)), factTexts.add(q.rawText(4)),
                                   qRound64(q.value(2).toDouble()), q.date(3)};
                if (keep) {
                    receipts.push_back(f);
                } else {
                    putReceipt(*match, out->texts, factTexts, f);
                    factTexts.clear();
                }
            }
        }, periodLots->large() ? ReadAside::Where::Always : ReadAside::Where::WhereItGains);
        // The materials of the type that moved in the financial year (whatever the period), with the
        // party's lots only when a party is chosen.
        const MovementSql anyInYear = CL_PLStk_Moved(QStringLiteral("I.ItmCD"), s.yearStart, yearEnd, s.yearCode, s.site);
        QVariantList params{textParam(s.materialType), textParam(division)};
        QString sql = QStringLiteral("SELECT I.ItmCD, I.ItmNM, I.IPack, I.OPack FROM MstItem I WHERE I.Mode = ? AND I.DivCD = ? AND ")
                      + anyInYear.sql;
        params += anyInYear.params;
        if (s.party) {
            sql += QStringLiteral(" AND I.ItmCD IN (SELECT S.ItmCD FROM plntstock S WHERE S.PartyCD = ?)");
            params << *s.party;
        }
        sql += codeRange(s, QStringLiteral("I.ItmCD"), params) + QStringLiteral(" ORDER BY I.ItmNM, I.ItmCD");
        const QList<QVariantMap> materials = db.rows(sql, params);
        lotsRead.wait();
        factsRead.wait();
        for (const LotFactRow& f : rates)
            putRate(*match, out->texts, factTexts, f);
        for (const LotFactRow& f : receipts)
            putReceipt(*match, out->texts, factTexts, f);
        rates = {};
        receipts = {};
        factTexts = {};

        // The sums into the lots; then each material's lots that moved (a transfer without testing
        // alone does not count), in the keys' order.
        const int transferred = int(qtyColumns.indexOf(QStringLiteral("TOqty")));
        const size_t codes = match->codes().size();
        std::vector<quint32> start(codes + 2, 0); // each material's first place in `byMaterial`
        putSums(*periodLots, out->lots, first, ids);
        for (size_t at = first; at < out->lots.size(); ++at) {
            StatementReport::Lot& l = out->lots[at];
            bool any = false;
            for (int i = 0; i < kStatementQtyColumnCount; ++i)
                any = any || (i != transferred && l.qty[i] != 0);
            if (any)
                ++start[size_t(l.material) + 2];
            else
                l.material = -1;
        }
        periodLots.reset();
        ids = {};
        for (size_t m = 2; m < start.size(); ++m)
            start[m] += start[m - 1];
        std::vector<quint32> byMaterial(start.back());
        for (size_t at = first; at < out->lots.size(); ++at)
            if (const int m = out->lots[at].material; m >= 0)
                byMaterial[start[size_t(m) + 1]++] = quint32(at);

        for (const QVariantMap& m : materials) {
            if (tick)
                tick();
            const int material = int(out->materials.size());
            out->materials.push_back({text(m, "itmcd"), text(m, "itmnm"), text(m, "opack"), text(m, "ipack")});
            // The material's lots; with a party, that party's lots only. The first stands on the
            // material's own row; a blank row closes a material with lots.
            bool any = false;
            if (const int place = match->material(out->materials.back().code); place >= 0)
                for (quint32 i = start[size_t(place)]; i < start[size_t(place) + 1]; ++i) {
                    const StatementReport::Lot& l = out->lots[byMaterial[i]];
                    if (s.party && (!l.hasParty || l.partyCode != *s.party))
                        continue;
                    if (tick)
                        tick();
                    out->rows.push_back({any ? StockRow::Lot : StockRow::Material, material, int(byMaterial[i])});
                    any = true;
                }
            out->rows.push_back({any ? StockRow::Blank : StockRow::Material, material, -1});
        }
    }
    out->texts.squeeze();
    out->gather();
    return out;
}

// Read at one moment of the catalog, on every connection it reads on.
std::shared_ptr<const StockReport> stockStatementReport(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    return ReadMoment::read(db, [&] { return stockStatementRead(db, s, tick); });
}

QList<StockRow> buildStockStatement(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    return stockStatementReport(db, s, tick)->toList(int(stockStatementColumns().size()));
}

namespace {

// The present stock as the builder keeps it: per lot its figures, per material its texts and total,
// and each grid's rows pointing at them; a cell's text is written when it is asked for.
struct CurrentStockFigures {
    struct Material {
        QString code, name, pack;
        double total = 0;
    };
    struct Lot {
        QString batch, exp, arNo, srnNo;
        QDate arDate, srnDate;
        double stock = 0;
    };
    std::vector<QString> headings;
    std::vector<Material> materials;
    std::vector<Lot> lots;
};

class CurrentStockRows : public StockReport {
public:
    struct Row {
        StockRow::Kind kind;
        int material = -1; // a division's heading for a Division row
        int lot = -1;
    };
    CurrentStockRows(std::shared_ptr<const CurrentStockFigures> figures, bool detail, std::vector<Row> rows)
        : m_figures(std::move(figures)), m_detail(detail), m_rows(std::move(rows))
    {
        gather();
    }
    const QList<ColumnTexts>* columnTexts() const override { return &m_gathered; }

    int count() const override { return int(m_rows.size()); }
    StockRow::Kind kind(int row) const override { return m_rows[size_t(row)].kind; }
    int heightTwips(int) const override { return 315; }
    QString cell(int row, int column) const override
    {
        const Row& r = m_rows[size_t(row)];
        if (r.kind == StockRow::Division)
            return column == 1 ? m_figures->headings[size_t(r.material)] : QString();
        if (r.kind == StockRow::Material && column <= 2) {
            const CurrentStockFigures::Material& m = m_figures->materials[size_t(r.material)];
            return column == 0 ? m.code : column == 1 ? m.name : m.pack;
        }
        if (!m_detail)
            return column == 3 ? stockText(m_figures->materials[size_t(r.material)].total) : QString();
        if (r.lot < 0)
            return {};
        const CurrentStockFigures::Lot& l = m_figures->lots[size_t(r.lot)];
        switch (column) {
        case 3: return l.batch;
        case 4: return l.exp;
        case 5: return l.arNo;
        case 6: return l.arDate.isValid() ? formatDate(l.arDate) : QString();
        case 7: return l.srnNo;
        case 8: return l.srnDate.isValid() ? formatDate(l.srnDate) : QString();
        case 9: return stockText(l.stock);
        default: return {};
        }
    }

private:
    // Each column's texts and largest figure, as the grid sizes its columns by them.
    void gather()
    {
        m_gathered = QList<ColumnTexts>(m_detail ? 10 : 4);
        // A text that the row before shares (a material's, an expiry month) is counted once.
        const auto add = [this](int column, const QString& t) { m_gathered[column].textOnce(t); };
        bool dated = false;
        for (const Row& r : m_rows) {
            if (r.kind == StockRow::Division) {
                add(1, m_figures->headings[size_t(r.material)]);
                continue;
            }
            const CurrentStockFigures::Material& m = m_figures->materials[size_t(r.material)];
            if (r.kind == StockRow::Material) {
                add(0, m.code);
                add(1, m.name);
                add(2, m.pack);
            }
            if (!m_detail) {
                m_gathered[3].figure(m.total);
                continue;
            }
            if (r.lot < 0)
                continue;
            const CurrentStockFigures::Lot& l = m_figures->lots[size_t(r.lot)];
            add(3, l.batch);
            add(4, l.exp);
            add(5, l.arNo);
            if (!dated && l.arDate.isValid()) {
                m_gathered[6].text(formatDate(l.arDate)); // every date is as wide
                dated = true;
            }
            m_gathered[9].figure(l.stock);
        }
    }

    std::shared_ptr<const CurrentStockFigures> m_figures;
    bool m_detail;
    std::vector<Row> m_rows;
    QList<ColumnTexts> m_gathered;
};

} // namespace

static StockReportPair currentStockRead(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    auto figures = std::make_shared<CurrentStockFigures>();
    std::vector<CurrentStockRows::Row> detail, summary;
    for (const auto& [division, divisionName] : registerDivisions(db, s.fromDivision, s.toDivision)) {
        if (tick)
            tick();
        const int heading = int(figures->headings.size());
        figures->headings.push_back(division + QLatin1Char('-') + divisionName);
        detail.push_back({StockRow::Division, heading, -1});
        summary.push_back({StockRow::Division, heading, -1});
        // Every material of the division but finished goods, active or not.
        const QList<QVariantMap> materials = divisionMaterials(
            db, s, QStringLiteral("SELECT ItmCD, ItmNM, OPack FROM MstItem I WHERE I.Mode <> 'FG' AND I.DivCD = ?"), division);
        // The division's lots at once, a material's together, handed to their materials below: the
        // material's code is looked up once per material, not per lot.
        QHash<QString, std::vector<int>> lotsOf;
        {
            const MovementSql q = movementsSelect(Cur_PLStk(division, s.site),
                                                  (s.withZeroStock ? QString() : QStringLiteral("WHERE ClStc <> 0 "))
                                                      + QStringLiteral("ORDER BY ItmCD, SRNDt, Batch, ARNo"));
            QueryRows rows(db, q.sql, q.params);
            const int item = rows.at("ItmCD"), batch = rows.at("Batch"), exp = rows.at("Exp"), arNo = rows.at("ARNo"),
                      arDate = rows.at("ARDt"), srnNo = rows.at("SRNNo"), srnDate = rows.at("SRNDt"), stock = rows.at("ClStc");
            std::vector<int>* current = nullptr; // the lots of `code`, the material of the last row
            QString code, expiry; // the last row's; an expiry month the lot before had is kept once
            while (rows.next()) {
                QString rowCode = rows.text(item);
                if (!current || rowCode != code) {
                    code = std::move(rowCode);
                    current = &lotsOf[code];
                }
                current->push_back(int(figures->lots.size()));
                QString rowExpiry = rows.text(exp);
                if (rowExpiry != expiry)
                    expiry = std::move(rowExpiry);
                figures->lots.push_back({rows.text(batch), expiry, rows.text(arNo), rows.text(srnNo), rows.date(arDate),
                                         rows.date(srnDate), rows.number(stock)});
            }
        }
        for (const QVariantMap& m : materials) {
            if (tick)
                tick();
            const int material = int(figures->materials.size());
            figures->materials.push_back({text(m, "itmcd"), text(m, "itmnm"), text(m, "opack"), 0});
            CurrentStockFigures::Material& shown = figures->materials.back();
            // The first lot stands on the material's own row; a material without lots has none.
            bool first = true;
            const auto lots = lotsOf.constFind(shown.code);
            if (lots != lotsOf.constEnd())
                for (const int lot : *lots) {
                    if (tick)
                        tick();
                    shown.total += figures->lots[size_t(lot)].stock;
                    detail.push_back({first ? StockRow::Material : StockRow::Lot, material, lot});
                    first = false;
                }
            summary.push_back({StockRow::Material, material, -1});
        }
    }
    return {std::make_shared<CurrentStockRows>(figures, true, std::move(detail)),
            std::make_shared<CurrentStockRows>(figures, false, std::move(summary))};
}

// Read at one moment of the catalog, on every connection it reads on.
StockReportPair currentStockReport(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    return ReadMoment::read(db, [&] { return currentStockRead(db, s, tick); });
}

CurrentStock buildCurrentStock(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    const StockReportPair report = currentStockReport(db, s, tick);
    return {report.detail->toList(int(currentStockDetailColumns().size())),
            report.summary->toList(int(currentStockSummaryColumns().size()))};
}

StockReportPair asReportPair(CurrentStock rows)
{
    return {std::make_shared<StockRowList>(std::move(rows.detail)), std::make_shared<StockRowList>(std::move(rows.summary))};
}

// ---- The depot stock reports

namespace {

// The depot grids' columns: the lot's columns, then (quantity column, "Value") pairs.
QList<StockColumn> depotDetailColumns(const QStringList& quantities)
{
    QList<StockColumn> c{{QStringLiteral("Code"), {}, 800, true},   {QStringLiteral("Product Name"), {}, 3150, true},
                         {QStringLiteral("Pack"), {}, 800, true},   {QStringLiteral("Batch"), {}, 1500, true},
                         {QStringLiteral("Exp"), {}, 600, false},   {QStringLiteral("MRP"), {}, 1000, false},
                         {QStringLiteral("Rate"), {}, 1000, false}};
    for (const QString& q : quantities) {
        c.append({q, {}, q.startsWith(QLatin1String("Total")) ? 1100 : 1000, false});
        c.append({QStringLiteral("Value"), {}, 1300, false});
    }
    return c;
}

enum class DepotReport { Opening, NearExpiry };

// A quantity as its plain number ("2.4", "10"), blank when none or less than none.
QString depotQty(double v) { return blankIfZero(fixedTrimmed(roundQty(v), 0, 3)); }
QString depotValue(double v) { return blankIfZero(pictureNumber(v, QStringLiteral("####0.#0"))); }

// Appends the closing rows of a grid: a blank row, then "Total" with the sum of each value column
// over the rows above it (as they show).
void appendTotals(QList<StockRow>& rows, const QList<StockColumn>& columns)
{
    const int n = int(columns.size());
    rows.append(StockRow{StockRow::Blank, emptyCells(n), 315});
    StockRow total{StockRow::Total, emptyCells(n), 315};
    total.cells[0] = QStringLiteral(".");
    total.cells[1] = QStringLiteral("Total");
    for (int c = 3; c < n; ++c) {
        if (columns[c].heading != QLatin1String("Value"))
            continue;
        double sum = 0;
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
    const QString stockColumn = report == DepotReport::Opening ? QStringLiteral("opstc") : QStringLiteral("clstc");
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
        if (report == DepotReport::Opening)
            lotRows = selectMovements(db, Open_Stk(s.rateKind, division, s.site),
                                      QStringLiteral("WHERE (X.OpStc <> 0 OR X.BrStc <> 0)") + order);
        else
            lotRows = selectMovements(db, Cur_Stk(s.rateKind, division, s.rateMonth, s.site),
                                      QStringLiteral("WHERE ") + expiryKeySql(QStringLiteral("X")) +
                                          QStringLiteral(" <= ? AND X.ClStc <> 0") + order,
                                      {textParam(s.expiryMonth)});
        const QHash<QString, QList<QVariantMap>> lotsOf = byMaterial(lotRows);

        for (const QVariantMap& m : materials) {
            if (tick)
                tick();
            const QString item = text(m, "itmcd");
            StockRow row = materialRow(detailCount, m, "prnpack");
            double stock = 0, stockValue = 0, breakage = 0, breakageValue = 0;
            for (const QVariantMap& l : lotsOf.value(item)) {
                if (tick)
                    tick();
                const double rate = number(l, "rate");
                const QString exp = text(l, "exp");
                row.cells[3] = text(l, "batch");
                row.cells[4] = exp.isEmpty() ? QString() : exp.left(2) + QLatin1Char('/') + exp.right(2);
                row.cells[5] = pictureNumber(number(l, "mrp"), QStringLiteral("####0.#0"));
                row.cells[6] = pictureNumber(rate, QStringLiteral("####0.#0"));
                for (int i = 0; i < quantities.size(); ++i) {
                    const double q = roundQty(number(l, quantities[i].toLatin1().constData()));
                    const double value = roundAmount(q * rate);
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
    appendTotals(out.detail, detailColumns);
    appendTotals(out.summary, depotStockSummaryColumns());
    return out;
}

// Read at one moment of the catalog, on every connection it reads on.
CurrentStock buildDepotStock(Db& db, DepotReport report, const StockSelection& s, const std::function<void()>& tick)
{
    return ReadMoment::read(db, [&] { return depotStockRead(db, report, s, tick); });
}

} // namespace

const QList<StockColumn>& openingStockDetailColumns()
{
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
    static const QList<StockColumn> columns{{QStringLiteral("Code"), {}, 800, true},     {QStringLiteral("Product Name"), {}, 3050, true},
                                            {QStringLiteral("Pack"), {}, 800, false},    {QStringLiteral("Qty"), {}, 1000, false},
                                            {QStringLiteral("Value"), {}, 1500, false},  {QStringLiteral("Brk.Qty"), {}, 1000, false},
                                            {QStringLiteral("Value"), {}, 1500, false}};
    return columns;
}

CurrentStock buildOpeningStockReport(Db& db, const StockSelection& selection, const std::function<void()>& tick)
{
    return buildDepotStock(db, DepotReport::Opening, selection, tick);
}

CurrentStock buildNearExpiryReport(Db& db, const StockSelection& selection, const std::function<void()>& tick)
{
    return buildDepotStock(db, DepotReport::NearExpiry, selection, tick);
}

QDate nearExpiryDefaultMonth(const QDate& today) { return today.addMonths(5); }

QString stockDivisionText(const QString& fromDivision, const QString& toDivision)
{
    if (fromDivision.isEmpty() && toDivision.isEmpty())
        return QStringLiteral("All Division");
    return fromDivision + QLatin1Char('-') + toDivision;
}

QString stockProductText(const QString& fromCode, const QString& toCode, const QString& fromDivision,
                         const QString& toDivision)
{
    if (!fromCode.isEmpty() || !toCode.isEmpty())
        return fromCode + QLatin1Char('-') + toCode;
    // The second spelling is the one the exported sheets have always carried.
    return fromDivision.isEmpty() && toDivision.isEmpty() ? QStringLiteral("All Prodcut") : QStringLiteral("All Product");
}

QList<QVariantMap> productRangeChoices(Db& db, ProductPickerKind kind, const QString& fromDivision,
                                       const QString& toDivision, bool byName)
{
    QString from = fromDivision, to = toDivision;
    completeDivisionRange(from, to);
    QString sql = QStringLiteral("SELECT I.ItmCD, I.ItmNM, I.PrnPack FROM MstItem I WHERE ");
    QVariantList params;
    if (kind == ProductPickerKind::OpeningOrExpiry)
        sql += QStringLiteral("I.KOP = 'L' AND I.Mode <> 'PS' AND ");
    if (!from.isEmpty()) {
        sql += QStringLiteral("I.DivCD >= ? AND I.DivCD <= ? AND ");
        params << textParam(from) << textParam(to);
    }
    sql += byName ? QStringLiteral("I.DAct = 0 ORDER BY I.ItmNM, I.ItmCD") : QStringLiteral("I.DAct = 0 ORDER BY I.ItmCD");
    QList<QVariantMap> rows = db.rows(sql, params);
    if (kind == ProductPickerKind::Statement)
        for (QVariantMap& r : rows)
            r.remove(QStringLiteral("prnpack"));
    return rows;
}

QString statementQtyText(double v)
{
    if (v == 0)
        return zeroQtyText();
    qint64 units = 0;
    if (!roundedUnits(v, 3, units))
        return fixedTrimmed(v, 1, 3);
    return units == 0 ? zeroQtyText() : unitsText(units, 3, 1);
}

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
    return roundedUnits(v, 0, units) ? (units == 0 ? zero : unitsText(units, 0, 0)) : fixed(roundRupees(v), 0);
}

// ---- The older statement (itemwise or batchwise, from CL_PLStk)

namespace {

enum OlderCol {
    oCode = 0, oName = 1, oIPack = 2, oOPack = 3, oBatch = 4, oExp = 5, oRate = 6, oArNo = 7, oArDt = 8, oSrnNo = 9,
    oSrnDt = 10, oOpening = 11, oParty = 21
};

// The older statement is CL_PLStk (CL_PLStk_New's lots with their own party and rate from
// plntstock, on the lot's full key) summed per material or per lot. It is built here from the
// journal's lots with plntstock's party and rate joined on the same key, with the same figures: each
// quantity is rounded to three decimals per lot and its amount at the lot's rate to two, and the sums
// are exact. A lot plntstock holds twice (its lot index allows that only without dates) is one lot,
// with the party and rate of the first row.

// A date of a lot's key as the database gives it: a date type's day, a text date as written (the
// embedded database keeps dates as text), or none.
struct KeyDate {
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min(), kText = kNone + 1;
    qint64 day = kNone;
    QString text;
    bool operator==(const KeyDate&) const = default;
};
size_t qHash(const KeyDate& d, size_t seed = 0) { return qHashMulti(seed, d.day, d.text); }

KeyDate keyDate(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return {v.toDate().toJulianDay(), {}};
    return {KeyDate::kText, v.toString()};
}

// The lot's own party and rate (the rate to three decimals, 0 for a lot plntstock does not hold).
struct OlderFacts {
    std::optional<int> party;
    QString partyName;
    double rate = 0;
};

// A lot of CL_PLStk with its five quantities and amounts in units of the last place (thousandths
// and hundredths), as the older statement sums them.
struct OlderLot {
    QString item, batch, exp, arNo;
    KeyDate srnDateKey, arDateKey;
    qint64 srnNoKey = 0;
    QVariant srnDate, arDate, srnNoValue;
    OlderFacts facts;
    qint64 qty[5] = {}, amount[5] = {};
    int run = 0; // lots of one material, receipt date and number, batch and A.R. number share a run
};

// The batchwise form's lot: what it sums the lots of a material by.
struct OlderGroup {
    QString batch, exp, arNo;
    KeyDate arDate, srnDate;
    QString partyName;
    qint64 srnNo = 0;
    double rate = 0;
    std::optional<int> party;
    bool operator==(const OlderGroup&) const = default;
};
size_t qHash(const OlderGroup& g, size_t seed = 0)
{
    return qHashMulti(seed, g.batch, g.srnNo, g.arNo, g.exp, g.arDate, g.srnDate, g.partyName, g.rate, g.party.value_or(0),
                      g.party.has_value());
}

qint64 units(double v, int decimals)
{
    qint64 out = 0;
    return roundedUnits(v, decimals, out) ? out : qRound64(roundHalfAway(v, decimals) * (decimals == 3 ? 1000 : 100));
}

// The older statement's lots of the division, read over the period and the financial year in one
// pass: the period's lots with any opening, in, under-test or out quantity (each lot on its own;
// `ordered`: in the order of material, receipt date and number, batch and A.R. number), and the
// materials with a lot that moved in the year (with a party, a lot of that party).
struct OlderPass {
    std::vector<OlderLot> lots;
    QSet<QString> moved;
};

OlderPass olderLots(StatementLots& lots, const StockSelection& s, bool ordered)
{
    // The lot's own party and rate, joined to its key as CL_PLStk joins them.
    static const StatementLots::Joined facts{QStringLiteral("S.PartyCD, P.partynm, S.Rate"), lotStockJoins(QStringLiteral("K"))};
    OlderPass out;
    // Each lot's key and facts as the keys come (on a server while the sums are still being summed),
    // its LotID beside it.
    std::vector<qint64> ids;
    ids.reserve(lots.lotRoom());
    out.lots.reserve(lots.lotRoom());
    const auto each = [&](qint64 id, const StatementLotRow& r) {
        using Row = StatementLotRow;
        OlderLot l;
        l.item = r.rawText(Row::Item);
        l.batch = r.rawText(Row::Batch);
        l.exp = r.rawText(Row::Exp);
        l.arNo = r.rawText(Row::ArNo);
        const QVariant srnNo = r.value(Row::SrnNo), srnDate = r.value(Row::SrnDate), arDate = r.value(Row::ArDate);
        const QVariant party = r.joined(0), rate = r.joined(2);
        l.facts = {party.isNull() ? std::nullopt : std::optional<int>(party.toInt()), r.joinedText(1).trimmed(),
                   roundHalfAway(rate.isNull() ? 0.0 : rate.toDouble(), 3)};
        l.srnDateKey = keyDate(srnDate);
        l.arDateKey = keyDate(arDate);
        l.srnNoKey = srnNo.toLongLong();
        l.srnNoValue = srnNo;
        l.srnDate = srnDate;
        l.arDate = arDate;
        ids.push_back(id);
        out.lots.push_back(std::move(l));
    };
    lots.keys(ordered ? QStringLiteral("K.ItmCD, K.SRNDt, K.SRNNo, K.Batch, K.ARNo") : QString(), each, facts);
    // Then their sums, in the keys' order: the lots kept close up to the front.
    QString lastMoved; // the material last put in out.moved
    int run = 0;
    size_t kept = 0;
    for (size_t at = 0; at < out.lots.size(); ++at) {
        const StatementLots::Sums* sums = lots.sumsOf(ids[at]);
        const bool inYear = sums && sums->yearMoved != 0, inPeriod = sums && sums->periodRows > 0;
        if (!inYear && !inPeriod)
            continue;
        OlderLot& l = out.lots[at];
        if (inYear && (!s.party || l.facts.party == *s.party) && l.item != lastMoved) {
            out.moved.insert(l.item);
            lastMoved = l.item;
        }
        if (!inPeriod)
            continue;
        // The sums are already the five older columns (olderStatementSources), in thousandths.
        static_assert(MovementJournal::kQtyScale == 1000);
        std::copy_n(sums->qty, 5, l.qty);
        if (l.qty[0] + l.qty[1] + l.qty[2] + l.qty[3] == 0)
            continue;
        if (kept == 0) {
            ++run;
        } else {
            const OlderLot& p = out.lots[kept - 1];
            if (l.item != p.item || l.srnDateKey != p.srnDateKey || l.srnNoKey != p.srnNoKey || l.batch != p.batch || l.arNo != p.arNo)
                ++run;
        }
        for (int i = 0; i < 5; ++i)
            l.amount[i] = units(double(l.qty[i]) / 1000 * l.facts.rate, 2);
        l.run = run;
        if (kept != at)
            out.lots[kept] = std::move(l);
        ++kept;
    }
    out.lots.resize(kept);
    return out;
}

// The materials of the type and division in `moved`, and with a party only those it holds a lot
// of, by name.
QList<QVariantMap> olderMaterials(Db& db, const StockSelection& s, const QString& division, const QSet<QString>& moved)
{
    QVariantList params{textParam(s.materialType), textParam(division)};
    QString sql = QStringLiteral("SELECT I.ItmCD, I.ItmNM, I.IPack, I.OPack FROM MstItem I WHERE I.Mode = ? AND I.DivCD = ?");
    if (s.party) {
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM plntstock S WHERE S.ItmCD = I.ItmCD AND S.PartyCD = ?)");
        params << *s.party;
    }
    sql += codeRange(s, QStringLiteral("I.ItmCD"), params) + QStringLiteral(" ORDER BY I.ItmNM, I.ItmCD");
    QList<QVariantMap> out;
    for (const QVariantMap& m : db.rows(sql, params))
        if (moved.contains(variantText(m.value(QStringLiteral("itmcd")))))
            out.append(m);
    return out;
}

enum class OlderForm { Itemwise, Batchwise };

// The older statement as the builder keeps it: per row of the grid its material, its sums (in
// units of the last place) and, batchwise, its lot; texts written when asked for.
class OlderReport : public StockReport {
public:
    struct Material {
        QString code, name, innerPack, outerPack;
    };
    struct Sums {
        qint64 qty[5] = {}, amount[5] = {};
    };
    struct Row {
        StockRow::Kind kind;
        int material = -1; // a division's heading for a Division row
        int sums = -1;
        const OlderLot* lot = nullptr; // the batchwise form's lot (the first of its group)
    };

    std::vector<QString> headings;
    std::vector<Material> materials;
    std::vector<Sums> sums;
    std::vector<Row> rows;
    // What the rows' lots point at: each division's lots.
    std::deque<std::vector<OlderLot>> lots;

    int count() const override { return int(rows.size()); }
    StockRow::Kind kind(int row) const override { return rows[size_t(row)].kind; }
    QString cell(int row, int column) const override
    {
        const Row& r = rows[size_t(row)];
        if (r.kind == StockRow::Division)
            return column == oName ? headings[size_t(r.material)] : QString();
        if (r.kind == StockRow::Material) {
            const Material& m = materials[size_t(r.material)];
            switch (column) {
            case oCode: return m.code;
            case oName: return m.name;
            case oIPack: return m.innerPack;
            case oOPack: return m.outerPack;
            default: break;
            }
        }
        if (r.sums >= 0 && column >= oOpening && column < oOpening + 10) {
            const Sums& g = sums[size_t(r.sums)];
            const int i = (column - oOpening) / 2;
            return (column - oOpening) % 2 == 0 ? statementQtyText(double(g.qty[i]) / 1000)
                                                 : statementRupeesText(double(g.amount[i]) / 100);
        }
        if (!r.lot)
            return {};
        const OlderLot& l = *r.lot;
        switch (column) {
        case oBatch: return l.batch.trimmed();
        case oExp: return l.exp.trimmed();
        case oRate: return rateText(l.facts.rate);
        case oArNo: return l.arNo.trimmed();
        case oArDt: return shownDate(l.arDate);
        case oSrnNo: return variantText(l.srnNoValue).trimmed();
        case oSrnDt: return shownDate(l.srnDate);
        case oParty: return l.facts.partyName;
        default: return {};
        }
    }

private:
    static QString shownDate(const QVariant& v)
    {
        const QDate d = variantDate(v);
        return d.isValid() ? formatDate(d) : QString();
    }
};

std::shared_ptr<const StockReport> olderStatementRead(Db& db, const StockSelection& s, OlderForm form, const std::function<void()>& tick)
{
    auto out = std::make_shared<OlderReport>();
    for (const auto& [division, divisionName] : registerDivisions(db, s.fromDivision, s.toDivision)) {
        if (tick)
            tick();
        out->rows.push_back({StockRow::Division, int(out->headings.size())});
        out->headings.push_back(division + QLatin1Char('-') + divisionName);
        // The lots' sums, read on other connections while this one reads their keys, parties and rates.
        std::optional<StatementLots> yearLots(std::in_place, db, s.from, s.to, division, s.yearCode, s.site,
                                              std::make_pair(s.yearStart, s.yearStart.addYears(1).addDays(-1)),
                                              olderStatementSources());
        OlderPass pass = olderLots(*yearLots, s, form == OlderForm::Batchwise);
        yearLots.reset(); // the sums are in the lots
        const QList<QVariantMap> materials = olderMaterials(db, s, division, pass.moved);

        // The period's lots of each material (with a party, that party's), and for the batchwise form
        // the lots summed per batch, expiry, rate, A.R. number and date, receipt note and party, in
        // the order of material, receipt date and number, batch, A.R. number and party.
        struct Group {
            const OlderLot* first = nullptr;
            OlderReport::Sums sums;
            void add(const OlderLot& l)
            {
                if (!first)
                    first = &l;
                for (int i = 0; i < 5; ++i) {
                    sums.qty[i] += l.qty[i];
                    sums.amount[i] += l.amount[i];
                }
            }
        };
        const std::vector<OlderLot>& lots = out->lots.emplace_back(std::move(pass.lots));
        QHash<QString, QList<Group>> groupsOf;
        {
            QHash<QString, QHash<OlderGroup, int>> groupOf; // per material: the group's key, its place
            for (const OlderLot& l : lots) {
                if (s.party && l.facts.party != *s.party)
                    continue;
                QList<Group>& groups = groupsOf[l.item];
                if (form == OlderForm::Itemwise) {
                    if (groups.isEmpty())
                        groups.append(Group{});
                    groups.first().add(l);
                    continue;
                }
                const OlderGroup key{l.batch, l.exp, l.arNo, l.arDateKey, l.srnDateKey, l.facts.partyName, l.srnNoKey,
                                     l.facts.rate, l.facts.party};
                QHash<OlderGroup, int>& places = groupOf[l.item];
                const auto at = places.constFind(key);
                if (at != places.constEnd()) {
                    groups[*at].add(l);
                } else {
                    places.insert(key, int(groups.size()));
                    groups.append(Group{});
                    groups.last().add(l);
                }
            }
            // Within a run of one receipt date and number, batch and A.R. number: by party, none first.
            if (form == OlderForm::Batchwise)
                for (QList<Group>& groups : groupsOf)
                    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
                        if (a.first->run != b.first->run)
                            return a.first->run < b.first->run;
                        return a.first->facts.party.value_or(std::numeric_limits<int>::min())
                               < b.first->facts.party.value_or(std::numeric_limits<int>::min());
                    });
        }

        for (const QVariantMap& m : materials) {
            if (tick)
                tick();
            const int material = int(out->materials.size());
            out->materials.push_back({text(m, "itmcd"), text(m, "itmnm"), text(m, "ipack"), text(m, "opack")});
            const auto own = groupsOf.constFind(variantText(m.value(QStringLiteral("itmcd"))));
            const bool any = own != groupsOf.constEnd() && !own->isEmpty();
            if (form == OlderForm::Itemwise) {
                int sums = -1;
                if (any) {
                    sums = int(out->sums.size());
                    out->sums.push_back(own->first().sums);
                }
                out->rows.push_back({StockRow::Material, material, sums});
                continue;
            }
            if (!any) {
                out->rows.push_back({StockRow::Material, material});
                continue;
            }
            bool first = true;
            for (const Group& g : *own) {
                if (tick)
                    tick();
                out->rows.push_back({first ? StockRow::Material : StockRow::Lot, material, int(out->sums.size()), g.first});
                out->sums.push_back(g.sums);
                first = false;
            }
            out->rows.push_back({StockRow::Blank, material});
        }
    }
    return out;
}

// Read at one moment of the catalog, on every connection it reads on.
std::shared_ptr<const StockReport> buildOlderStatement(Db& db, const StockSelection& s, OlderForm form, const std::function<void()>& tick)
{
    return ReadMoment::read(db, [&] { return olderStatementRead(db, s, form, tick); });
}

} // namespace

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
        c[4].leftAligned = true;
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
    static const QList<StockColumn> itemwise = make(false), lotwise = make(true);
    return batchwise ? lotwise : itemwise;
}

std::shared_ptr<const StockReport> itemwiseStatementReport(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    return buildOlderStatement(db, s, OlderForm::Itemwise, tick);
}

std::shared_ptr<const StockReport> batchwiseStatementReport(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    return buildOlderStatement(db, s, OlderForm::Batchwise, tick);
}

QList<StockRow> buildItemwiseStatement(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    return itemwiseStatementReport(db, s, tick)->toList(int(olderStatementColumns(false).size()));
}

QList<StockRow> buildBatchwiseStatement(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    return batchwiseStatementReport(db, s, tick)->toList(int(olderStatementColumns(true).size()));
}

} // namespace tarex
