#include "reports/StockReportParts.h"
#include "platform/QueryRows.h"
#include "frame/DateBox.h"     // dateParam
#include "frame/ListHelpers.h" // variantText, variantDate, blankIfZero, textParam
#include "catalog/Session.h"     // formatDate
#include "platform/Heap.h"
#include "platform/Numbers.h"
#include "receipt/PurchaseRegisters.h" // completeDivisionRange, registerDivisions
#include "catalog/LotStore.h" // expiryKeySql
#include "reports/DepotStock.h"
#include "reports/StockMovements.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>
#include <limits>

namespace tarex {

using namespace stockparts;

namespace {

// Statement columns by name.
enum StatementCol {
    cCode = 0, cHsn = 1, cName = 2, cPack = 3, cBatch = 4, cMfg = 5, cExp = 6, cRate = 7, cSrn = 8, cArNo = 9,
    cArDt = 10, cOpening = 11, cIPack = 13, cGrRate = 14, cGoodsReceived = 15, cParty = 35
};
// Goods received: the second of the statement's quantity columns (statementQtyColumns()).
constexpr int kGoodsReceivedColumn = 1;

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
            std::vector<HeapThread> others;
            for (size_t i = 1; i < runs; ++i) {
                try {
                    others.emplace_back([&run, i] { run(i); });
                } catch (const std::system_error&) { // no thread to be had: the run here
                    run(i);
                }
            }
            run(0);
            for (HeapThread& t : others)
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

// The order of a division's lots' keys: by material, receipt note's day, batch and test number.
// The texts in the order of their bytes, as the embedded database compares them: a server's own
// collation took twice as long to sort 150,000 keys (and may order them otherwise). A server reads
// them in this order from the lots' index for it (MovementJournal::createTables, PlntLotKey_Shown),
// without sorting: the two change together.
QString statementKeysOrder(const Db& db)
{
    const QString byteOrder = db.backend() == Backend::Sqlite ? QString() : QStringLiteral(" COLLATE \"C\"");
    return QStringLiteral("K.ItmCD%1, K.SRNDt, K.Batch%1, K.ARNo%1").arg(byteOrder);
}

// The plntstock rows of the division's materials at the site (empty: every site), with their party's name.
QString lotRatesSql(const QString& division, const QString& site, QVariantList& params)
{
    params << textParam(division);
    QString sql = QStringLiteral("SELECT S.ItmCD, S.Batch, S.SRNNo, S.SRNDt, S.grrate, S.Rate, S.PartyCD, P.partynm "
                                 "FROM plntstock S LEFT JOIN mstthirdparty P ON P.partycd = S.PartyCD WHERE S.ItmCD IN "
                                 "(SELECT D.ItmCD FROM MstItem D WHERE D.DivCD = ?)");
    if (!site.isEmpty()) {
        sql += QStringLiteral(" AND S.DepCD = ?");
        params << textParam(site);
    }
    return sql;
}

// The InvRef rows of the division's materials (its one parameter), with the supplier's name.
const QString kLotReceiptsSql = QStringLiteral("SELECT I.ItmCD, I.Batch, I.VRNo, I.VRDate, A.Name FROM InvRef I JOIN MstAc A "
                                               "ON A.Accode = I.Accode WHERE I.ItmCD IN (SELECT D.ItmCD FROM MstItem D WHERE D.DivCD = ?)");

} // namespace

std::function<void(Db&)> statementReaderWarmUp(const Db& db, const QDate& from, const QDate& to, int yearCode, const QString& site)
{
    return [from, to, yearCode, site, order = statementKeysOrder(db)](Db& side) {
        // Planned for no division: the plan for any values, made at the Show's first run, would read
        // the lots' keys and rates as for a division (40 to 66 ms on each reader as the screen
        // opened, which a Show pressed at once waited for).
        const Db::PlannedForValues forNoDivision(side);
        StatementLots::readForNoLot(side, from, to, yearCode, site, order);
        const QString none = codeNoneHas();
        QVariantList params;
        const QString rates = lotRatesSql(none, site, params);
        for (QueryRows q(side, rates, params); q.next();) {
        }
        for (QueryRows q(side, kLotReceiptsSql, {textParam(none)}); q.next();) {
        }
    };
}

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
        ReadAside lotsRead(db, [&](Db& side) {
            using Row = StatementLotRow;
            std::vector<QString> runs; // each run of one material's code
            ids.reserve(periodLots->lotRoom());
            out->lots.reserve(first + periodLots->lotRoom());
            out->texts.reserve(periodLots->lotRoom() * 40);
            const StatementReport::Lot none;
            periodLots->keys(statementKeysOrder(db), [&](qint64 id, const Row& r) {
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
            QVariantList siteParams;
            const QString rateSql = lotRatesSql(division, s.site, siteParams);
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
            QueryRows q(side, kLotReceiptsSql, {textParam(division)});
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

} // namespace tarex
