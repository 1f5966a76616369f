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
#include <QSet>
#include <algorithm>
#include <deque>
#include <vector>
#include <limits>

namespace tarex {

using namespace stockparts;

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
