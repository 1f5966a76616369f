#include "reports/StatementQueries.h"
#include "frame/DateBox.h"    // dateParam
#include "frame/ListHelpers.h" // textParam
#include "catalog/MovementJournal.h"
#include "platform/Columns.h" // isoDayNumber
#include "platform/Numbers.h"
#include "platform/QueryRows.h"


#include <algorithm>
#include <optional>
#include <utility>

namespace tarex {

QStringList statementQtyColumns()
{
    return {QStringLiteral("OPqty"), QStringLiteral("GRqty"), QStringLiteral("UTqty"), QStringLiteral("Inqty"),
            QStringLiteral("RNqty"), QStringLiteral("TOqty"), QStringLiteral("Outqty"), QStringLiteral("IUqty"),
            QStringLiteral("RTqty"), QStringLiteral("SAqty"), QStringLiteral("CLqty")};
}

namespace statementsql {

// The date condition of the rows up to `to` (only those before `from` when the period is empty).
QString uptoCondition(const QString& date, const QDate& from, const QDate& to, QVariantList& params)
{
    params << dateParam(to >= from ? to : from);
    return date + (to >= from ? QStringLiteral(" <= ?") : QStringLiteral(" < ?"));
}

QList<StatementKind> statementKinds()
{
    const QStringList columns = statementQtyColumns();
    const QList<QStringList> sources = olderStatementSources();
    QList<StatementKind> out;
    for (const MovementKind& k : movementKinds()) {
        StatementKind s{&k, k.code, k.opening, !k.memo, -1, k.sign < 0, false, k.year.isEmpty()};
        if (!k.opening && k.statement != QLatin1String("OPqty") && k.statement != QLatin1String("CLqty"))
            s.column = int(columns.indexOf(k.statement));
        s.yearly = countsInGroup(k, sources[1]) || countsInGroup(k, sources[2]) || countsInGroup(k, sources[3]);
        out << s;
    }
    return out;
}

// A kind as the journal's GNM holds it, in SQL.
QString journalKind(const QString& code) { return QString::number(MovementJournal::kindNumber(code)); }

// The kinds `pick` accepts, as the journal holds them.
QStringList codesOf(const QList<StatementKind>& kinds, bool (*pick)(const StatementKind&))
{
    QStringList out;
    for (const StatementKind& k : kinds)
        if (pick(k))
            out << journalKind(k.code);
    return out;
}

// The condition that a lot of the journal's key table (alias K) is of the division's materials (the
// material table as `items`) at the site (empty: every site), with its parameters.
QString divisionLotCondition(const QString& items, const QString& division, const QString& site, QVariantList& params)
{
    params << textParam(division.trimmed());
    if (site.trimmed().isEmpty())
        return items + QStringLiteral(".DivCD = ?");
    params << textParam(site.trimmed());
    return items + QStringLiteral(".DivCD = ? AND K.DepCD = ?");
}

// " AND " the condition that a lot (`alias`.LotID) is in a ranged share, with its parameters; empty
// for a share that is not ranged.
QString lotRange(const QString& alias, const StatementLots::Share& share, QVariantList& params)
{
    if (!share.ranged())
        return {};
    params << share.firstLot << share.lastLot;
    return QStringLiteral(" AND %1.LotID >= ? AND %1.LotID <= ?").arg(alias);
}

// The LotIDs of the division's lots at the site (empty: every site), of the share, with its parameters.
QString divisionLotIds(const QString& division, const QString& site, const StatementLots::Share& share, QVariantList& params)
{
    QString sql = QStringLiteral("SELECT K.LotID FROM %1 K JOIN MstItem D ON D.ItmCD = K.ItmCD WHERE ").arg(MovementJournal::kKeyTable)
                  + divisionLotCondition(QStringLiteral("D"), division, site, params);
    if (share.ranged()) {
        sql += lotRange(QStringLiteral("K"), share, params);
    } else if (share.count > 1) {
        sql += QStringLiteral(" AND K.LotID % ? = ?");
        params << share.count << share.index;
    }
    return sql;
}

// The last day a statement counts movements of: the period's end (the day before `from` when the
// period is empty) or, over a year, the year's end when that is later.
QDate lastCountedDay(const QDate& from, const QDate& to, const std::optional<std::pair<QDate, QDate>>& year)
{
    const QDate periodEnd = to >= from ? to : from.addDays(-1);
    return year ? std::max(periodEnd, year->second) : periodEnd;
}

// The division's lots' keys in PlntLotKey K, with the material's HSN code: the columns a statement
// row starts with.
const QString kStatementKeyColumns = QStringLiteral("I.HSNCode AS HSNCode, K.DepCD, K.ItmCD, K.MfgCD, K.Batch, K.Exp, K.Mfg, "
                                                    "K.SRNNo, K.SRNDt, K.ARNo, K.ARDt");

// The kinds as the journal's sums take them: the opening's, those read within a year and those of
// any year; and the memos, which count in their own columns only, never in the opening or closing.
struct JournalKinds {
    QStringList openingCodes, yearCodes, anyYearCodes, memoCodes;
    QString stock; // "J.GNM NOT IN (the memos) AND ", or empty

    JournalKinds()
    {
        for (const MovementKind& k : movementKinds()) {
            (k.opening ? openingCodes : k.year.isEmpty() ? anyYearCodes : yearCodes) << journalKind(k.code);
            if (k.memo)
                memoCodes << journalKind(k.code);
        }
        if (!memoCodes.isEmpty())
            stock = QStringLiteral("J.GNM NOT IN (%1) AND ").arg(memoCodes.join(QStringLiteral(", ")));
    }
    static QString in(const QStringList& codes) { return QStringLiteral("J.GNM IN (%1)").arg(codes.join(QStringLiteral(", "))); }
    // A row of a year before the statement's year (a catalog a year close made holds the closed
    // years' documents): it counts in the opening whatever its date, like the opening kinds' rows.
    // One parameter, the statement's year code; empty when no kind has a year.
    QString earlier(int yearCode, QVariantList& params) const
    {
        if (yearCodes.isEmpty())
            return {};
        params << yearCode;
        return anyYearCodes.isEmpty() ? QStringLiteral("J.AcYr < ?") : QStringLiteral("(%1 AND J.AcYr < ?)").arg(in(yearCodes));
    }
    // " AND NOT " that, for the conditions of the movements within a period.
    QString notEarlier(int yearCode, QVariantList& params) const
    {
        const QString e = earlier(yearCode, params);
        return e.isEmpty() ? QString() : QStringLiteral(" AND NOT ") + e;
    }
    // What goes before "J.VrDate < ?" in a condition for the movements before a day: the opening
    // kinds' and the earlier years' rows count whatever their date ("J.GNM IN (the opening kinds)
    // OR J.AcYr < ? OR "), or empty.
    QString before(int yearCode, QVariantList& params) const
    {
        QStringList always;
        if (!openingCodes.isEmpty())
            always << in(openingCodes);
        if (const QString e = earlier(yearCode, params); !e.isEmpty())
            always << e;
        return always.isEmpty() ? QString() : always.join(QStringLiteral(" OR ")) + QStringLiteral(" OR ");
    }
    // Whether a lot has a row: a movement of the statement's year (any row not in the opening), or an
    // opening that is not nothing. The rows of earlier years stand for what the lot held when the year
    // began; a lot they took down to nothing and that does not move in the year has no row, as in the
    // year after it was emptied. `counted` ("" or " AND " a condition) narrows the year's rows.
    // SQL for the number of such rows (an opening counting as one); its parameters are added.
    QString rowsOfLot(int yearCode, const QString& counted, const QVariantList& countedParams, QVariantList& params) const
    {
        QString opens = before(yearCode, params);
        opens.chop(4); // its " OR "
        if (opens.isEmpty()) {
            params += countedParams;
            return QStringLiteral("COUNT(CASE WHEN J.Qty <> 0%1 THEN 1 END)").arg(counted);
        }
        params += countedParams;
        before(yearCode, params);
        return QStringLiteral("(COUNT(CASE WHEN J.Qty <> 0 AND NOT (%1)%2 THEN 1 END) + "
                              "CASE WHEN COALESCE(SUM(CASE WHEN %3(%1) THEN J.Qty END), 0) <> 0 THEN 1 ELSE 0 END)")
            .arg(opens, counted, stock);
    }
};

// Which of the journal's rows a statement reads: the opening kinds whatever their date; the others
// up to `to` (over the year, up to its end when that is later), of the year where the kind has one,
// and every row of the years before it.
QString journalRows(const JournalKinds& kinds, const QDate& from, const QDate& to, int yearCode,
                    const std::optional<std::pair<QDate, QDate>>& year, QVariantList& params)
{
    QDate upTo = to, after = from;
    if (year) {
        upTo = lastCountedDay(from, to, year);
        after = upTo;
    }
    QStringList rows;
    if (!kinds.openingCodes.isEmpty())
        rows << kinds.in(kinds.openingCodes);
    if (!kinds.yearCodes.isEmpty()) {
        params << yearCode << yearCode;
        const QString upto = uptoCondition(QStringLiteral("J.VrDate"), after, upTo, params);
        // When every kind but the opening has a year, the opening's rows may pass this test as well.
        const QString ofYear = QStringLiteral("(J.AcYr < ? OR (J.AcYr = ? AND %1))").arg(upto);
        rows << (kinds.anyYearCodes.isEmpty() ? ofYear : QStringLiteral("(%1 AND %2)").arg(kinds.in(kinds.yearCodes), ofYear));
    }
    if (!kinds.anyYearCodes.isEmpty())
        rows << QStringLiteral("(%1 AND %2)").arg(kinds.in(kinds.anyYearCodes), uptoCondition(QStringLiteral("J.VrDate"), after, upTo, params));
    return rows.join(QStringLiteral(" OR "));
}

// The division's lots' sums of `sums` over the rows of journalRows, a lot per row: LotID and the
// sums. A journal row whose movements cancelled out (a memo undone by its lot's release, a document
// changed back) is no movement: a lot with only such rows has no row here.
MovementSql perLotSums(const JournalKinds& kinds, const QStringList& sums, const QVariantList& sumParams, const QDate& from,
                       const QDate& to, const QString& division, int yearCode, const QString& site,
                       const std::optional<std::pair<QDate, QDate>>& year, const StatementLots::Share& share)
{
    QVariantList lotParams, rowParams, havingParams;
    const QString lots = divisionLotIds(division, site, share, lotParams);
    const QString rows = journalRows(kinds, from, to, yearCode, year, rowParams);
    const QString having = kinds.rowsOfLot(yearCode, {}, {}, havingParams);
    // A range of lots is told to the journal's rows as well, so that the server reads only those of
    // its range (where it finds them by the journal's key) and matches no others against the lots.
    const QString range = lotRange(QStringLiteral("J"), share, rowParams);
    return {QStringLiteral("SELECT J.LotID, ") + sums.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + MovementJournal::kMoveTable
                + QStringLiteral(" J WHERE J.LotID IN (") + lots + QStringLiteral(") AND (") + rows + QLatin1Char(')') + range
                + QStringLiteral(" GROUP BY J.LotID HAVING ") + having + QStringLiteral(" > 0"),
            sumParams + lotParams + rowParams + havingParams};
}

// The sum over the year of a lot's opening on the year's first day and its movements of the older
// statement's in, out and under-test columns, each in the direction its column names (0: the lot
// did not move in the year), as YearMoved.
QString yearMovedSum(const JournalKinds& kinds, int yearCode, const std::pair<QDate, QDate>& year, QVariantList& params)
{
    const QList<StatementKind> statementKindList = statementKinds();
    const QStringList moving = codesOf(statementKindList, [](const StatementKind& k) { return k.yearly; });
    const QStringList negative = codesOf(statementKindList, [](const StatementKind& k) { return k.yearly && k.outward; });
    QString yearSum = QStringLiteral("CASE WHEN %1(%2J.VrDate < ?) THEN J.Qty").arg(kinds.stock, kinds.before(yearCode, params));
    params << dateParam(year.first);
    if (!moving.isEmpty()) {
        yearSum += QStringLiteral(" WHEN %1%2 AND J.VrDate >= ? AND J.VrDate <= ? THEN %3")
                       .arg(kinds.in(moving), kinds.notEarlier(yearCode, params),
                            negative.isEmpty() ? QStringLiteral("J.Qty")
                                               : QStringLiteral("CASE WHEN %1 THEN -J.Qty ELSE J.Qty END").arg(kinds.in(negative)));
        params << dateParam(year.first) << dateParam(year.second);
    }
    return QStringLiteral("SUM(%1 ELSE 0 END) AS YearMoved").arg(yearSum);
}

// The name of the sum of a group of the statement's columns, the `index`th: a group of one column
// goes by the column's name.
QString sumName(const QStringList& group, int index)
{
    return group.size() == 1 ? group.first() : QStringLiteral("Group%1").arg(index);
}

// Each of the statement's columns of quantities summed on its own.
const QList<QStringList>& eachStatementColumn()
{
    static const QList<QStringList> each = [] {
        QList<QStringList> out;
        for (const QString& c : statementQtyColumns())
            out << QStringList{c};
        return out;
    }();
    return each;
}

// CL_PLStk_New's sums per lot, straight from the journal's rows: LotID and the statement's columns of
// quantities in thousandths (none: 0), or with `groups` each group of those columns summed as one, in
// the groups' order; with `year`, read over the financial year as well, with PeriodRows and YearMoved
// (see CL_PLStk_NewOverYear).
MovementSql journalSums(const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site,
                         const std::optional<std::pair<QDate, QDate>>& year,
                         const StatementLots::Share& share, const QList<QStringList>& groups)
{
    // The movement journal holds every kind's movements summed per lot and day: one pass over the
    // division's part of it up to `to`, summed per lot as it comes: the opening (the kinds of the
    // opening, and every movement before `from`) and each statement column's movements of the
    // period, with the sign that makes the column positive.
    const JournalKinds kinds;
    const auto in = JournalKinds::in;
    const QString& stock = kinds.stock;

    // Read over the year as well, the period's sums take only the period's rows: the opening kinds'
    // and the others' up to `to` (` AND ` this, with its parameters after the sum's own).
    QString inPeriod;
    QVariantList inPeriodParams;
    if (year) {
        const QString always = kinds.before(yearCode, inPeriodParams);
        inPeriod = QStringLiteral(" AND (%1%2)").arg(always, uptoCondition(QStringLiteral("J.VrDate"), from, to, inPeriodParams));
    }

    QStringList sums;
    QVariantList sumParams;
    for (const QStringList& group : groups) {
        const QString name = sumName(group, int(sums.size()));
        const bool opening = group.contains(QLatin1String("OPqty")), closing = group.contains(QLatin1String("CLqty"));
        if (opening) {
            sums << QStringLiteral("SUM(CASE WHEN %1(%2J.VrDate < ?)%3 THEN J.Qty END) AS %4")
                        .arg(stock, kinds.before(yearCode, sumParams), inPeriod, name);
            sumParams << dateParam(from);
            sumParams += inPeriodParams;
            continue;
        }
        if (closing) {
            if (stock.isEmpty() && !year) {
                sums << QStringLiteral("SUM(J.Qty) AS ") + name;
            } else {
                sums << QStringLiteral("SUM(CASE WHEN %1 THEN J.Qty END) AS %2")
                            .arg(stock.isEmpty() ? inPeriod.mid(5) : stock.chopped(5) + inPeriod, name);
                sumParams += inPeriodParams;
            }
            continue;
        }
        QStringList positive, negative;
        for (const MovementKind& k : movementKinds())
            if (countsInGroup(k, group))
                (k.sign > 0 ? positive : negative) << journalKind(k.code);
        if (positive.isEmpty() && negative.isEmpty()) {
            sums << QStringLiteral("0 AS ") + name;
            continue;
        }
        // The column counts its kinds' movements in the direction it names.
        const QString value = negative.isEmpty() ? QStringLiteral("J.Qty")
                              : positive.isEmpty() ? QStringLiteral("-J.Qty")
                                                   : QStringLiteral("CASE WHEN %1 THEN -J.Qty ELSE J.Qty END").arg(in(negative));
        sums << QStringLiteral("SUM(CASE WHEN %1%2 AND J.VrDate >= ?%3 THEN %4 END) AS %5")
                    .arg(in(positive + negative), kinds.notEarlier(yearCode, sumParams), inPeriod, value, name);
        sumParams << dateParam(from);
        sumParams += inPeriodParams;
    }
    if (year) {
        // Whether the lot has a row of the period, and what it moved over the year.
        sums << kinds.rowsOfLot(yearCode, inPeriod, inPeriodParams, sumParams) + QStringLiteral(" AS PeriodRows");
        sums << yearMovedSum(kinds, yearCode, *year, sumParams);
    }
    return perLotSums(kinds, sums, sumParams, from, to, division, yearCode, site, year, share);
}

// CL_PLStk_New's query; with `year`, read over the financial year as well (CL_PLStk_NewOverYear); with
// `groups`, each group of the columns summed as one, under its sumName().
MovementSql lotStatement(const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site,
                         const std::optional<std::pair<QDate, QDate>>& year, const QList<QStringList>& groups = eachStatementColumn())
{
    // A lot is its full key (the documents need not agree on its party: the lot's own is in plntstock).
    const MovementSql sums = journalSums(from, to, division, yearCode, site, year, {}, groups);
    QStringList totals;
    for (int g = 0; g < groups.size(); ++g)
        totals << QStringLiteral("CAST(COALESCE(S.%1, 0) AS BIGINT) / %2.0 AS %1").arg(sumName(groups[g], g)).arg(MovementJournal::kQtyScale);
    if (year)
        totals << QStringLiteral("S.PeriodRows AS PeriodRows") << QStringLiteral("CAST(S.YearMoved AS BIGINT) AS YearMoved");
    return {QStringLiteral("SELECT ") + kStatementKeyColumns + QStringLiteral(", ") + totals.join(QStringLiteral(", "))
                + QStringLiteral(" FROM (") + sums.sql + QStringLiteral(") S JOIN ") + MovementJournal::kKeyTable
                + QStringLiteral(" K ON K.LotID = S.LotID JOIN MstItem I ON I.ItmCD = K.ItmCD"),
            sums.params};
}

} // namespace statementsql

using namespace statementsql;

MovementSql CL_PLStk_New(const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site)
{
    return lotStatement(from, to, division, yearCode, site, std::nullopt);
}

MovementSql CL_PLStk_NewOverYear(const QDate& from, const QDate& to, const QDate& yearFrom, const QDate& yearTo,
                                 const QString& division, int yearCode, const QString& site)
{
    return lotStatement(from, to, division, yearCode, site, std::make_pair(yearFrom, yearTo));
}

MovementSql CL_PLStk_Moved(const QString& itemColumn, const QDate& from, const QDate& to, int yearCode, const QString& site)
{
    // The material's lots in the journal, each held to the rule that gives a lot a row in
    // CL_PLStk_New: a movement of the year, or an opening that is not nothing (a lot the earlier years
    // emptied has neither). The lots are found by the material through the key's index and each
    // lot's rows by its number; the look-up ends at the first lot that has one.
    const JournalKinds kinds;
    MovementSql out;
    QString lots = QStringLiteral("SELECT 1 FROM %1 K WHERE K.ItmCD = %2").arg(MovementJournal::kKeyTable, itemColumn);
    if (!site.trimmed().isEmpty()) {
        lots += QStringLiteral(" AND K.DepCD = ?");
        out.params << textParam(site.trimmed());
    }
    // A movement of the year; a transfer without testing alone lists no lot.
    QString moved = QStringLiteral("EXISTS (SELECT 1 FROM %1 J WHERE J.LotID = K.LotID AND (").arg(MovementJournal::kMoveTable);
    moved += journalRows(kinds, from, to, yearCode, std::nullopt, out.params) + QStringLiteral(") AND J.Qty <> 0");
    for (const MovementKind& k : movementKinds())
        if (k.statement == QLatin1String("TOqty"))
            moved += QStringLiteral(" AND J.GNM <> ") + journalKind(k.code);
    QString opens = kinds.before(yearCode, out.params);
    if (opens.isEmpty()) {
        out.sql = QStringLiteral("EXISTS (%1 AND %2))").arg(lots, moved);
        return out;
    }
    opens.chop(4); // its " OR "
    moved += QStringLiteral(" AND NOT (%1))").arg(opens);
    // Or an opening that is not nothing.
    QString opened = QStringLiteral("(SELECT SUM(J.Qty) FROM %1 J WHERE J.LotID = K.LotID AND %2(").arg(MovementJournal::kMoveTable, kinds.stock);
    opened += kinds.before(yearCode, out.params).chopped(4) + QStringLiteral(")) <> 0");
    out.sql = QStringLiteral("EXISTS (%1 AND (%2 OR %3))").arg(lots, moved, opened);
    return out;
}

// ---- the older statement's function (CL_PLStk)

QStringList olderStatementQtyColumns()
{
    return {QStringLiteral("OPqty"), QStringLiteral("Inqty"), QStringLiteral("Outqty"), QStringLiteral("UTqty"),
            QStringLiteral("CLqty")};
}

QStringList olderStatementAmtColumns()
{
    return {QStringLiteral("OPAmt"), QStringLiteral("InAmt"), QStringLiteral("OutAmt"), QStringLiteral("UTAmt"),
            QStringLiteral("CLAmt")};
}

bool countsInGroup(const MovementKind& k, const QStringList& group)
{
    if (k.opening || !group.contains(k.statement))
        return false;
    if (!k.memo || group.size() == 1)
        return true;
    for (const MovementKind& other : movementKinds())
        if (other.statement == k.statement && !other.memo)
            return false;
    return true;
}

QList<QStringList> olderStatementSources()
{
    // Each column of the new statement counts once, in the direction its kinds move the stock.
    QStringList in, out;
    for (const MovementKind& k : movementKinds()) {
        if (k.memo || k.statement.isEmpty() || k.statement == QLatin1String("GRqty") || k.statement == QLatin1String("UTqty"))
            continue;
        QStringList& side = k.sign > 0 ? in : out;
        if (!in.contains(k.statement) && !out.contains(k.statement))
            side << k.statement;
    }
    return {{QStringLiteral("OPqty")}, in, out, {QStringLiteral("GRqty"), QStringLiteral("UTqty")}, {QStringLiteral("CLqty")}};
}

MovementSql CL_PLStk(const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site)
{
    // The lots with the new statement's columns summed in the older statement's five, each as one
    // (a memo beside stock kinds in a column is left out of them, see countsInGroup).
    const QList<QStringList> sources = olderStatementSources();
    QStringList qtyExpr;
    for (int g = 0; g < sources.size(); ++g)
        qtyExpr << QStringLiteral("N.") + sumName(sources[g], g);
    const QStringList qty = olderStatementQtyColumns(), amt = olderStatementAmtColumns();
    const QString rate = QStringLiteral("ROUND(COALESCE(S.Rate, 0), 3)");
    QStringList cols;
    for (int i = 0; i < qty.size(); ++i)
        cols << QStringLiteral("ROUND(%1, 3) AS %2").arg(qtyExpr[i], qty[i]);
    for (int i = 0; i < amt.size(); ++i)
        cols << QStringLiteral("ROUND(ROUND(%1, 3) * %2, 2) AS %3").arg(qtyExpr[i], rate, amt[i]);
    const MovementSql lots = lotStatement(from, to, division, yearCode, site, std::nullopt, sources);
    MovementSql f;
    f.sql = QStringLiteral("SELECT N.DepCD, N.ItmCD, N.MfgCD, S.PartyCD AS PartyCD, P.partynm AS PartyNM, N.Batch, N.Exp, "
                           "N.Mfg, N.SRNNo, N.SRNDt, N.ARNo, N.ARDt, ")
            + rate + QStringLiteral(" AS SRate, ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + lots.sql
            + QStringLiteral(") N ") + lotStockJoins(QStringLiteral("N"));
    f.params = lots.params;
    return f;
}

} // namespace tarex
