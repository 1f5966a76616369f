#include "reports/StatementQueries.h"
#include "frame/DateBox.h"    // dateParam
#include "frame/ListHelpers.h" // textParam
#include "catalog/MovementJournal.h"
#include "platform/Columns.h" // isoDayNumber
#include "platform/Numbers.h"
#include "platform/QueryRows.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tarex {

using namespace statementsql;

namespace {

// A day as yyyymmdd, from its stored text (yyyy-MM-dd and anything after).
int dayNumber(QByteArrayView t)
{
    const int day = isoDayNumber(t);
    if (day < 0)
        throw DbError(QStringLiteral("The movement journal holds a day that is not one: %1").arg(QString::fromUtf8(t)));
    return day;
}
int dayNumber(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

// The lots' sums summed here from the division's journal rows as they come, with what journalSums
// sums in SQL: the same rows counted, the same columns, in thousandths.
void scanLotSums(Db& db, const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site,
                 const std::optional<std::pair<QDate, QDate>>& year, const StatementLots::Share& share,
                 const QList<QStringList>& groups, StatementLots::SumsList& lots)
{
    using Sums = StatementLots::Sums;
    // Where each statement column is summed: its group's place (-1: in none).
    const QStringList columns = statementQtyColumns();
    int groupOf[kStatementQtyColumnCount];
    std::fill(std::begin(groupOf), std::end(groupOf), -1);
    for (int g = 0; g < groups.size(); ++g)
        for (const QString& c : groups[g])
            if (const qsizetype at = columns.indexOf(c); at >= 0)
                groupOf[at] = g;
    const int opening = groupOf[columns.indexOf(QLatin1String("OPqty"))], closing = groupOf[columns.indexOf(QLatin1String("CLqty"))];
    // Each kind by its number in the journal, with the group that counts it within the period (-1: none).
    struct Kind {
        qint64 code;
        const StatementKind* rule;
        int group;
    };
    const QList<StatementKind> rules = statementKinds();
    std::vector<Kind> kinds;
    for (const StatementKind& k : rules) {
        int group = -1;
        for (int g = 0; k.column >= 0 && g < groups.size(); ++g)
            if (countsInGroup(*k.kind, groups[g]))
                group = g;
        kinds.push_back({MovementJournal::kindNumber(k.code), &k, group});
    }
    // Which days count: up to `to` (over a year, up to the later of it and the year's end); the period's
    // days from `from` to `to` (none when it is empty).
    const bool emptyPeriod = to < from;
    const int fromDay = dayNumber(from), toDay = emptyPeriod ? fromDay - 1 : dayNumber(to);
    const int lastDay = year ? dayNumber(lastCountedDay(from, to, year)) : toDay;
    const int yearFirst = year ? dayNumber(year->first) : 0, yearLast = year ? dayNumber(year->second) : 0;

    QVariantList params;
    const QString sql = QStringLiteral("SELECT J.LotID, J.GNM, J.VrDate, J.AcYr, J.Qty FROM ") + MovementJournal::kMoveTable
                        + QStringLiteral(" J WHERE J.LotID IN (") + divisionLotIds(division, site, share, params) + QLatin1Char(')');
    QueryRows r(db, sql, params);
    // One lot's sums as they come, put in when the next lot starts.
    struct Running {
        double qty[kStatementQtyColumnCount] = {};
        double yearMoved = 0;
        double opened = 0; // what the rows of the opening (the opening kinds', earlier years') bring
        qint64 periodRows = 0;
        bool moved = false;
    } run;
    qint64 lotId = -1;
    const auto putIn = [&] {
        // A lot has a row with a movement of the year, or with an opening that is not nothing.
        const bool opened = qRound64(run.opened) != 0;
        if (lotId < 0 || !(run.moved || opened))
            return;
        Sums& lot = lots.add(lotId);
        lot.moved = true;
        for (int c = 0; c < kStatementQtyColumnCount; ++c)
            lot.qty[c] += qRound64(run.qty[c]);
        lot.periodRows += run.periodRows + (opened && year ? 1 : 0);
        lot.yearMoved += qRound64(run.yearMoved);
    };
    while (r.next()) {
        const qint64 id = r.integer(0);
        if (id != lotId) {
            putIn();
            run = {};
            lotId = id;
        }
        const qint64 code = r.integer(1);
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [code](const Kind& k) { return k.code == code; });
        if (kind == kinds.end())
            throw DbError(QStringLiteral("The movement journal holds a kind of movement this program does not know."));
        const StatementKind& k = *kind->rule;
        const int day = dayNumber(r.bytes(2));
        // The opening kinds and the years before the statement's count whatever their day, in the
        // opening; the others up to the last day counted, of the statement's year where the kind has one.
        const qint64 rowYear = k.opening || k.anyYear ? yearCode : r.integer(3);
        const bool opens = k.opening || rowYear < yearCode;
        if (!opens && (day > lastDay || rowYear != yearCode))
            continue;
        const double qty = r.number(4);
        const bool inPeriod = opens || day <= toDay;
        if (opens) {
            if (k.stock)
                run.opened += qty;
        } else if (qty != 0) {
            run.moved = true;
            if (year && inPeriod)
                ++run.periodRows;
        }
        if (year) {
            if (k.stock && (opens || day < yearFirst))
                run.yearMoved += qty;
            else if (!opens && k.yearly && day >= yearFirst && day <= yearLast)
                run.yearMoved += k.outward ? -qty : qty;
        }
        if (!inPeriod)
            continue;
        if (k.stock) {
            if (opening >= 0 && (opens || day < fromDay))
                run.qty[opening] += qty;
            if (closing >= 0)
                run.qty[closing] += qty;
        }
        if (!opens && kind->group >= 0 && day >= fromDay)
            run.qty[kind->group] += k.outward ? -qty : qty;
    }
    putIn();
}

// The lots' sums: summed here from the journal's rows as they are read, or summed by the database per
// lot at once.
void readLotSums(Db& db, const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site,
                 const std::optional<std::pair<QDate, QDate>>& year, const StatementLots::Share& share,
                 const QList<QStringList>& groups, StatementLots::SumsList& lots)
{
    using Sums = StatementLots::Sums;
    if (MovementJournal::sumsAsItReads(db)) {
        scanLotSums(db, from, to, division, yearCode, site, year, share, groups, lots);
        return;
    }
    const MovementSql sums = journalSums(from, to, division, yearCode, site, year, share, groups);
    // One statement for all the lots may be spread over up to six of the server's parallel workers,
    // counted from 1 MB of journal (its defaults: two, counted from 8 MB). A range of lots is summed
    // by its reader's own session alone, from the journal's key in the lots' order: each parallel
    // worker is a new process that faults in the server's shared memory anew in every statement
    // (unless the server has huge pages), sorts its rows and leaves their merging to one process. At
    // 150,000 lots the four ranges at once took 0.35-0.5 s in sessions that had summed before, two
    // ranges of three workers each 0.6-0.7 s. A range's rows come in the lots' order, and so do the
    // division's lots from their key: the range matches them as they come and sums each lot as its
    // rows end, where the planner, misjudging how many rows a lot has, hashed the division's lots and
    // the range's sums (a table of 18 MB a range, in memory each statement takes afresh; at 150,000
    // lots a range alone took 0.42-0.67 s so, 0.33-0.55 s in order). Planned for its values from its
    // first run (the plan for any values ran the sums a tenth to a fifth slower, and a Show's first
    // sums would have run on it). Set for this statement only: the connection is a reader kept for
    // other reports as well.
    const bool ranged = share.ranged();
    QList<std::pair<QLatin1String, QString>> settings = {
        {QLatin1String("max_parallel_workers_per_gather"), ranged ? QStringLiteral("0") : QStringLiteral("6")},
        {QLatin1String("min_parallel_table_scan_size"), QStringLiteral("'1MB'")},
    };
    if (ranged)
        settings += {{QLatin1String("enable_hashjoin"), QStringLiteral("off")}, {QLatin1String("enable_hashagg"), QStringLiteral("off")}};
    // Set back however the statement ends, so that the reader's next report runs as the server's
    // settings say (a connection that failed has lost them with its session).
    const auto reset = qScopeGuard([&db, &settings] {
        try {
            for (const auto& [name, value] : settings)
                db.exec(QStringLiteral("RESET %1").arg(name));
        } catch (...) {
        }
    });
    const Db::PlannedForValues forValues(db);
    for (const auto& [name, value] : settings)
        db.exec(QStringLiteral("SET %1 = %2").arg(name, value));
    QueryRows q(db, sums.sql, sums.params);
    const int n = int(groups.size());
    while (q.next()) {
        Sums& lot = lots.add(q.integer(0));
        lot.moved = true;
        for (int c = 0; c < n; ++c)
            lot.qty[c] = qRound64(q.number(1 + c));
        if (year) {
            lot.periodRows = q.integer(1 + n);
            lot.yearMoved = qRound64(q.number(2 + n));
        }
    }
}

} // namespace

StatementLots::StatementLots(Db& db, const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site,
                             const std::optional<std::pair<QDate, QDate>>& year, QList<QStringList> groups)
    : m_db(db), m_division(division), m_site(site)
{
    if (groups.isEmpty())
        groups = eachStatementColumn();
    if (groups.size() > kStatementQtyColumnCount)
        throw std::logic_error("more sums than a lot has room for");
    // Checked here for both back ends: the server's SQL and the embedded database's scan read them.
    const QStringList columns = statementQtyColumns();
    for (const QStringList& group : groups) {
        for (const QString& c : group)
            if (!columns.contains(c))
                throw std::logic_error("a sum of a column the statement does not have");
        if (group.size() > 1 && (group.contains(QLatin1String("OPqty")) || group.contains(QLatin1String("CLqty"))))
            throw std::logic_error("the opening and the closing are summed on their own");
    }
    // The embedded database reads the journal's rows in shares, each on a connection of its own, and
    // sums them as they are read: in three for a catalog of many lots, where the sums were the last
    // to come (at 150,000 lots, 0.7-1.0 s in two shares); in two below, where a third held the keys
    // back (at 50,000 lots the Show took 0.38-0.40 s in three against 0.35 s in two). A server with
    // many lots sums them in four shares by ranges of the LotID, each in one statement on a reader it
    // keeps, which reads its range from the journal's key (readLotSums).
    // In one statement spread over the server's parallel workers, the last step, adding up what each
    // worker had summed of its lots and sending each lot's row, was left to one process, and where a
    // journal holds its rows in the order they were booked (not lot by lot) each worker sums nearly
    // every lot: at 150,000 lots so booked the one statement took 1.8-2.3 s. Split by the remainder
    // of the LotID instead, the server took each share for a few hundred lots and looked them up one
    // by one.
    const bool scan = MovementJournal::sumsAsItReads(db);
    // Room for each share's sums is made here, not by the readers beside: what a thread makes stays
    // with it once freed (a server's sums grown on the reader's thread left the program's resident
    // memory larger by half at 150,000 lots). The division's lots are room enough for its sums (their LotIDs may leave gaps: a
    // server's key takes a number for every lot a document names, also one it keeps already).
    // A server is asked for the lots of every division and site as its planner counted them last,
    // which costs nothing: counting the division's lots held the sums back as long as the lots'
    // keys took to sort. Where it has not counted them yet, and on the embedded database, they are
    // counted.
    qint64 lots = -1;
    if (!scan)
        lots = db.scalar(QStringLiteral("SELECT CAST(reltuples AS BIGINT) FROM pg_class WHERE oid = to_regclass(?)"),
                         {textParam(MovementJournal::kKeyTable)})
                   .toLongLong();
    if (lots <= 0) {
        QVariantList params;
        lots = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 K JOIN MstItem I ON I.ItmCD = K.ItmCD WHERE ").arg(MovementJournal::kKeyTable)
                             + divisionLotCondition(QStringLiteral("I"), division, site, params),
                         params)
                   .toLongLong();
    }
    m_large = lots >= splitFromLots;
    int shares = scan ? (m_large ? kLargeScanShares : kScanShares) : m_large ? kServerShares : 1;
    // The ranges split the catalog's LotIDs evenly; the first and the last are open, so that a lot
    // added meanwhile falls in one.
    std::vector<qint64> bounds;
    if (!scan && shares > 1) {
        const QVariantMap span = db.row(QStringLiteral("SELECT MIN(LotID) AS first, MAX(LotID) AS last FROM ") + MovementJournal::kKeyTable);
        const qint64 firstLot = span.value(QStringLiteral("first")).toLongLong(), lastLot = span.value(QStringLiteral("last")).toLongLong();
        shares = int(std::clamp<qint64>(lastLot - firstLot + 1, 1, shares));
        for (int i = 1; i < shares; ++i)
            bounds.push_back(firstLot + (lastLot - firstLot + 1) * i / shares);
    }
    const size_t room = size_t(std::clamp<qint64>(lots / shares + 1, 0, kMostRoom));
    m_lotRoom = size_t(std::clamp<qint64>(lots, 0, kMostRoom));
    for (int i = 0; i < shares; ++i) {
        Part& part = m_parts.emplace_back();
        part.lots.reserve(room);
        Share& share = part.share;
        share = {i, shares};
        if (!scan && shares > 1) {
            share.firstLot = i == 0 ? std::numeric_limits<qint64>::min() : bounds[size_t(i) - 1];
            share.lastLot = i == shares - 1 ? std::numeric_limits<qint64>::max() : bounds[size_t(i)] - 1;
        }
        part.sums = std::make_unique<ReadAside>(db, [&part, share, from, to, division, yearCode, site, year, groups](Db& side) {
            readLotSums(side, from, to, division, yearCode, site, year, share, groups, part.lots);
        }, scan ? ReadAside::Where::Always : ReadAside::Where::WhereItGains);
    }
}

StatementLots::~StatementLots() = default;

void StatementLots::waitForSums()
{
    if (m_summed)
        return;
    m_summed = true;
    for (Part& part : m_parts)
        part.sums->wait();
}

void StatementLots::eachSums(const std::function<void(qint64, const Sums&)>& each)
{
    waitForSums();
    for (const Part& part : m_parts)
        for (const auto& [lotId, sums] : part.lots.items())
            each(lotId, sums);
}

StatementLots::Sums& StatementLots::SumsList::add(qint64 lotId)
{
    if (!m_items.empty() && lotId <= m_items.back().first)
        m_ordered = false;
    return m_items.emplace_back(lotId, Sums{}).second;
}

void StatementLots::SumsList::settle()
{
    if (m_ordered)
        return;
    m_ordered = true;
    // The LotIDs are sorted with their places (the sums are too big to move about), then the sums
    // taken over in that order; those of a LotID met more than once go into its first.
    std::vector<std::pair<qint64, size_t>> order(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i)
        order[i] = {m_items[i].first, i};
    std::sort(order.begin(), order.end());
    std::vector<std::pair<qint64, Sums>> settled;
    settled.reserve(order.size());
    for (const auto& [lotId, at] : order) {
        const Sums& more = m_items[at].second;
        if (settled.empty() || settled.back().first != lotId) {
            settled.emplace_back(lotId, more);
            continue;
        }
        Sums& into = settled.back().second;
        for (int c = 0; c < kStatementQtyColumnCount; ++c)
            into.qty[c] += more.qty[c];
        into.periodRows += more.periodRows;
        into.yearMoved += more.yearMoved;
        into.moved = into.moved || more.moved;
    }
    m_items = std::move(settled);
}

StatementLots::Sums* StatementLots::SumsList::find(qint64 lotId)
{
    const auto at = std::lower_bound(m_items.begin(), m_items.end(), lotId, [](const auto& item, qint64 id) { return item.first < id; });
    return at != m_items.end() && at->first == lotId ? &at->second : nullptr;
}

namespace {
// The division's lots' keys at the site, with the joined columns, in `orderBy`.
QString keysSql(const QString& orderBy, const StatementLots::Joined& with, const QString& division, const QString& site, QVariantList& params)
{
    const bool joined = !with.columns.isEmpty();
    QString sql = QStringLiteral("SELECT K.LotID, ") + kStatementKeyColumns + (joined ? QStringLiteral(", ") + with.columns : QString())
                  + QStringLiteral(" FROM ") + MovementJournal::kKeyTable + QStringLiteral(" K JOIN MstItem I ON I.ItmCD = K.ItmCD ")
                  + with.joins + QStringLiteral(" WHERE ") + divisionLotCondition(QStringLiteral("I"), division, site, params);
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    return sql;
}
} // namespace

void StatementLots::readForNoLot(Db& side, const QDate& from, const QDate& to, int yearCode, const QString& site, const QString& orderBy)
{
    const QString none = codeNoneHas();
    SumsList lots;
    readLotSums(side, from, to, none, yearCode, site, std::nullopt, Share{}, eachStatementColumn(), lots);
    QVariantList params;
    const QString sql = keysSql(orderBy, {}, none, site, params);
    QueryRows q(side, sql, params);
    while (q.next()) {
    }
}

void StatementLots::keys(const QString& orderBy, const std::function<void(qint64, const StatementLotRow&)>& each, const Joined& with,
                         Db* on)
{
    // Where the sums are not read aside they are read first, on this connection; the lots known not
    // to have moved are then left out at once. Keys read on another connection (on another thread)
    // never wait for them: a share without a connection of its own falls back to this object's
    // connection, which belongs to the thread that made it, and is summed there at sumsOf().
    const bool aside = (on && on != &m_db) || std::all_of(m_parts.begin(), m_parts.end(), [](Part& p) { return p.sums->runsAside(); });
    if (!aside)
        waitForSums();
    QVariantList params;
    const bool joined = !with.columns.isEmpty();
    const QString sql = keysSql(orderBy, with, m_division, m_site, params);
    QueryRows q(on ? *on : m_db, sql, params);
    const StatementLotRow r(q);
    QSet<qint64> seen; // with a join, the lots handed over
    if (joined)
        seen.reserve(qsizetype(m_lotRoom));
    while (q.next()) {
        const qint64 id = q.integer(0);
        if (!aside && !sumsOf(id))
            continue;
        if (joined) {
            const qsizetype before = seen.size();
            seen.insert(id);
            if (seen.size() == before)
                continue;
        }
        each(id, r);
    }
}

// The key's columns stand after the LotID.
QVariant StatementLotRow::value(Key k) const { return m_rows.value(k + 1); }
QString StatementLotRow::rawText(Key k) const { return m_rows.rawText(k + 1); }
QDate StatementLotRow::date(Key k) const { return m_rows.date(k + 1); }
QVariant StatementLotRow::joined(int column) const { return m_rows.value(KeyColumns + 1 + column); }
QString StatementLotRow::joinedText(int column) const { return m_rows.rawText(KeyColumns + 1 + column); }

const StatementLots::Sums* StatementLots::sumsOf(qint64 lotId)
{
    waitForSums();
    if (!m_settled) {
        m_settled = true;
        for (Part& part : m_parts)
            part.lots.settle();
    }
    // The share a lot is read in: the one whose range holds its LotID, or its LotID's remainder, as
    // the database divides.
    const auto in = std::find_if(m_parts.begin(), m_parts.end(), [lotId](const Part& p) {
        return p.share.ranged() ? lotId >= p.share.firstLot && lotId <= p.share.lastLot
                                : std::abs(lotId % qint64(p.share.count)) == p.share.index;
    });
    const Sums* found = in != m_parts.end() ? in->lots.find(lotId) : nullptr;
    return found && found->moved ? found : nullptr;
}

} // namespace tarex
