#include "reports/StockMovements.h"
#include "frame/DateBox.h"    // dateParam
#include "frame/ListHelpers.h" // textParam
#include "catalog/MovementJournal.h"
#include "platform/Columns.h" // isoDayNumber
#include "platform/Numbers.h"
#include "platform/QueryRows.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tarex {

namespace {

enum class Scope {
    Opening, // before a date, with the year's opening; Qty signed
    Period,  // within two dates, without the opening; Qty as the document holds it
    All,     // everything, the lot's columns and Qty (signed) only
};

// The lot's columns, read from the alias L of every kind.
const QStringList kLotColumns{QStringLiteral("DepCD"), QStringLiteral("ItmCD"), QStringLiteral("MfgCD"),
                              QStringLiteral("PartyCD"), QStringLiteral("Batch"), QStringLiteral("Mfg"),
                              QStringLiteral("Exp"), QStringLiteral("SRNNo"), QStringLiteral("SRNDt"),
                              QStringLiteral("ARNo"), QStringLiteral("ARDt")};

// The columns a kind may leave empty, with what they hold then.
const QList<std::pair<QString, QString>> kOptionalColumns{
    {QStringLiteral("CRQty"), QStringLiteral("1")},
    {QStringLiteral("SQty"), QStringLiteral("0")},
    {QStringLiteral("accode"), QStringLiteral("CAST(NULL AS VARCHAR(100))")},
    {QStringLiteral("FullName"), QStringLiteral("CAST(NULL AS VARCHAR(100))")},
    {QStringLiteral("FItmCD"), QStringLiteral("CAST(NULL AS VARCHAR(100))")},
    {QStringLiteral("ItmNm"), QStringLiteral("CAST(NULL AS VARCHAR(100))")},
    {QStringLiteral("BatchNo"), QStringLiteral("CAST(NULL AS VARCHAR(100))")},
    {QStringLiteral("BatchSize"), QStringLiteral("0")},
    {QStringLiteral("Assay"), QStringLiteral("0")},
    {QStringLiteral("LodWat"), QStringLiteral("0")},
    {QStringLiteral("BillType"), QStringLiteral("CAST(NULL AS VARCHAR(2))")}};

// The filters every kind shares: its own condition, the material, the site and the division's
// materials.
QStringList kindFilters(const MovementKind& k, const MovementFilter& f, QVariantList& params)
{
    QStringList where;
    if (!k.where.isEmpty())
        where << k.where;
    if (!f.itemCode.isEmpty()) {
        where << QStringLiteral("L.ItmCD = ?");
        params << textParam(f.itemCode);
    }
    if (!f.site.isEmpty()) {
        where << QStringLiteral("L.DepCD = ?");
        params << textParam(f.site);
    }
    if (!f.division.isEmpty()) {
        where << QStringLiteral("L.ItmCD IN (SELECT D.ItmCD FROM MstItem D WHERE D.DivCD = ?)");
        params << textParam(f.division);
    }
    return where;
}

// One kind's rows with every column but the lot's names (build() looks those up). A lean branch has
// only the columns GNM to VrDate, the lot's columns and Qty, signed (what sums over lots need),
// without the joins that the other columns read. Its parameters are added to `params`; its text is
// written to `text` when one is given.
void branch(const MovementKind& k, Scope scope, QVariantList& params, const QDate& from, const QDate& to, int yearCode,
            const MovementFilter& f, bool lean, QString* text)
{
    QStringList where = kindFilters(k, f, params);
    if (scope == Scope::Opening && !k.opening) {
        // A year opens with every movement of the years before it (the catalog a year close made
        // holds them) and its own movements before `from`.
        if (k.year.isEmpty()) {
            where << k.date + QStringLiteral(" < ?");
            params << dateParam(from);
        } else {
            where << QStringLiteral("(%1 < ? OR (%1 = ? AND %2 < ?))").arg(k.year, k.date);
            params << yearCode << yearCode << dateParam(from);
        }
    } else if (scope == Scope::Period && !k.opening) {
        where << k.date + QStringLiteral(" >= ?") << k.date + QStringLiteral(" <= ?");
        params << dateParam(from) << dateParam(to);
        if (!k.year.isEmpty()) {
            where << k.year + QStringLiteral(" = ?");
            params << yearCode;
        }
    }
    if (!text)
        return;
    const QString net = QStringLiteral("(%1) * (%2)").arg(k.sign).arg(k.net.isEmpty() ? k.qty : k.net);
    QStringList cols{QStringLiteral("'%1' AS GNM").arg(k.code), QStringLiteral("%1 AS TrnType").arg(k.trnType),
                     QStringLiteral("%1 AS ORD").arg(k.order), QStringLiteral("L.DepCD AS DepCD"),
                     (k.division.isEmpty() ? QStringLiteral("CAST(NULL AS VARCHAR(2))") : k.division) + QStringLiteral(" AS DivCD"),
                     (k.year.isEmpty() ? QStringLiteral("0") : k.year) + QStringLiteral(" AS AcYr"),
                     k.number + QStringLiteral(" AS VrNo"), k.date + QStringLiteral(" AS VrDate")};
    for (const QString& c : kLotColumns.mid(1))
        cols << QStringLiteral("L.%1 AS %1").arg(c);
    cols << (scope == Scope::Period && !lean ? k.qty : net) + QStringLiteral(" AS Qty");
    for (const auto& [name, empty] : lean ? decltype(kOptionalColumns){} : kOptionalColumns) {
        QString expr = empty;
        for (const auto& [own, e] : k.more)
            if (own == name)
                expr = e;
        if (name == QLatin1String("SQty"))
            cols << net + QStringLiteral(" AS NetQty");
        cols << expr + QStringLiteral(" AS ") + name;
    }
    QString sql = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + k.from;
    if (!lean && !k.details.isEmpty())
        sql += QStringLiteral(" ") + k.details;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    *text = sql;
}

MovementSql build(Scope scope, const QDate& from, const QDate& to, int yearCode, const MovementFilter& f, bool lean = false)
{
    lean = lean || scope == Scope::All;
    // The text depends only on the scope, the leanness and which filters are given, and is written
    // once for each of those on each thread: a report asks for the same function again and again
    // with other values, and writing its dozen branches anew took a twentieth of a material ledger.
    const int shape = int(scope) * 16 + (lean ? 8 : 0) + (f.itemCode.isEmpty() ? 0 : 4) + (f.site.isEmpty() ? 0 : 2)
                      + (f.division.isEmpty() ? 0 : 1);
    thread_local QHash<int, QString> written;
    const auto known = written.constFind(shape);
    const bool write = known == written.constEnd();
    MovementSql out;
    QStringList parts;
    for (const MovementKind& k : movementKinds()) {
        if (scope == Scope::Period && k.opening)
            continue;
        if (k.memo)
            continue; // the statement's memos move no stock
        QString part;
        branch(k, scope, out.params, from, to, yearCode, f, lean, write ? &part : nullptr);
        if (write)
            parts << part;
    }
    if (!write) {
        out.sql = *known;
        return out;
    }
    out.sql = parts.join(QStringLiteral(" UNION ALL "));
    if (!lean) {
        // Every lot shows its manufacturer's and third party's names, looked up once over all the
        // kinds (a join per kind costs the server's planner more than the lookups).
        QStringList cols;
        for (const QString& c : movementColumns())
            cols << (c == QLatin1String("MfgNM")     ? QStringLiteral("LM.MfgNM AS MfgNM")
                     : c == QLatin1String("PartyNM") ? QStringLiteral("LP.partynm AS PartyNM")
                                                     : QStringLiteral("K.") + c);
        out.sql = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + out.sql
                  + QStringLiteral(") K LEFT JOIN MstOrgMfg LM ON LM.MfgCD = K.MfgCD "
                                   "LEFT JOIN mstthirdparty LP ON LP.partycd = K.PartyCD");
    }
    written.insert(shape, out.sql);
    return out;
}

MovementFilter trimmed(MovementFilter f)
{
    f.itemCode = f.itemCode.trimmed();
    f.site = f.site.trimmed();
    f.division = f.division.trimmed();
    return f;
}

} // namespace

QStringList movementColumns()
{
    QStringList c{QStringLiteral("GNM"),   QStringLiteral("TrnType"), QStringLiteral("ORD"),
                  QStringLiteral("DepCD"), QStringLiteral("DivCD"),   QStringLiteral("AcYr"),
                  QStringLiteral("VrNo"),  QStringLiteral("VrDate")};
    c += kLotColumns.mid(1);
    c << QStringLiteral("MfgNM") << QStringLiteral("PartyNM") << QStringLiteral("Qty");
    for (const auto& [name, empty] : kOptionalColumns) {
        if (name == QLatin1String("SQty"))
            c << QStringLiteral("NetQty");
        c << name;
    }
    return c;
}

MovementSql OP_PlntPLdj_New(const QDate& from, int yearCode, const MovementFilter& filter)
{
    return build(Scope::Opening, from, {}, yearCode, trimmed(filter));
}

MovementSql OP_PlntPLdj_Sums(const QDate& from, int yearCode, const MovementFilter& filter)
{
    return build(Scope::Opening, from, {}, yearCode, trimmed(filter), true);
}

MovementSql CL_PlntPLdj_New(const QDate& from, const QDate& to, int yearCode, const MovementFilter& filter)
{
    return build(Scope::Period, from, to, yearCode, trimmed(filter));
}

MovementSql OP_PlntPLdj(const QDate& from, int yearCode, const MovementFilter& filter)
{
    return OP_PlntPLdj_New(from, yearCode, filter);
}

MovementSql CL_PlntPLdj(const QDate& from, const QDate& to, int yearCode, const MovementFilter& filter)
{
    return CL_PlntPLdj_New(from, to, yearCode, filter);
}

MovementSql PlntStk_UpDt(const QString& itemCode, const QString& site)
{
    return build(Scope::All, {}, {}, 0, trimmed({itemCode, site}));
}

namespace {
// The depot's line tables that move its batch stock, with the sign of their quantity.
struct DepotLines {
    const char* kind;
    const char* table;
    const char* signedQty;
    const char* condition; // "" or a further condition on the line (alias L)
};
const DepotLines kDepotLines[] = {
    {"PUR", "PurD", "L.Qty", ""},
    {"PRT", "PurRetD", "-L.Qty", ""},
    {"INW", "StkInwD", "L.Qty", ""},
    {"TRA", "StkTraD", "-L.Qty", ""},
    {"BCH", "Dbatchchg", "L.Qty", ""},
    {"ADJ", "StockAdjD", "L.Qty", ""},
    {"SAL", "SaleD", "-L.Qty", ""},
    {"SRT", "SaleRetD", "L.Qty", " AND COALESCE(L.Rea, 'SL') = 'SL'"},
};
} // namespace

MovementSql Stk_UpDt(const QString& itemCode, const QString& site)
{
    const QString code = itemCode.trimmed(), at = site.trimmed();
    MovementSql out;
    auto narrow = [&] {
        QString where = QStringLiteral(" WHERE L.ItmCD = ?");
        out.params << textParam(code);
        if (!at.isEmpty()) {
            where += QStringLiteral(" AND L.DepCD = ?");
            out.params << textParam(at);
        }
        return where;
    };
    QStringList parts;
    parts << QStringLiteral("SELECT 'OP' AS GNM, L.DepCD AS DepCD, L.ItmCD AS ItmCD, L.Batch AS Batch, L.Exp AS Exp, "
                            "L.MRP AS MRP, L.OPStc AS Qty FROM Stock L")
                 + narrow();
    for (const DepotLines& k : kDepotLines)
        parts << QStringLiteral("SELECT '%1', L.DepCD, L.ItmCD, L.Batch, L.Exp, L.MRP, %2 FROM %3 L")
                         .arg(QLatin1String(k.kind), QLatin1String(k.signedQty), QLatin1String(k.table))
                     + narrow() + QLatin1String(k.condition);
    out.sql = parts.join(QStringLiteral(" UNION ALL "));
    return out;
}

QStringList statementQtyColumns()
{
    return {QStringLiteral("OPqty"), QStringLiteral("GRqty"), QStringLiteral("UTqty"), QStringLiteral("Inqty"),
            QStringLiteral("RNqty"), QStringLiteral("TOqty"), QStringLiteral("Outqty"), QStringLiteral("IUqty"),
            QStringLiteral("RTqty"), QStringLiteral("SAqty"), QStringLiteral("CLqty")};
}

namespace {

// The date condition of the rows up to `to` (only those before `from` when the period is empty).
QString uptoCondition(const QString& date, const QDate& from, const QDate& to, QVariantList& params)
{
    params << dateParam(to >= from ? to : from);
    return date + (to >= from ? QStringLiteral(" <= ?") : QStringLiteral(" < ?"));
}

// How the statement counts each kind of movement.
struct StatementKind {
    const MovementKind* kind = nullptr;
    QString code;
    bool opening = false; // counted before every period, whatever its date
    bool stock = false;   // moves the closing stock (not a memo)
    int column = -1;      // its column among statementQtyColumns() within a period (-1: none)
    bool outward = false; // counted positive as it takes stock out
    bool yearly = false;  // counted in the older statement's in, out or under-test columns
    bool anyYear = false; // counted whatever the year it was booked in (the kind has no year)
};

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
                         const StatementLots::Share& share = {}, const QList<QStringList>& groups = eachStatementColumn())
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

} // namespace

MovementSql CL_PLStk_New(const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site)
{
    return lotStatement(from, to, division, yearCode, site, std::nullopt);
}

MovementSql CL_PLStk_NewOverYear(const QDate& from, const QDate& to, const QDate& yearFrom, const QDate& yearTo,
                                 const QString& division, int yearCode, const QString& site)
{
    return lotStatement(from, to, division, yearCode, site, std::make_pair(yearFrom, yearTo));
}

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
    // lots a range alone took 0.42-0.67 s so, 0.33-0.55 s in order). Set for this statement only: the
    // connection is a reader kept for other reports as well.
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
    QString sql = QStringLiteral("SELECT K.LotID, ") + kStatementKeyColumns + (joined ? QStringLiteral(", ") + with.columns : QString())
                  + QStringLiteral(" FROM ") + MovementJournal::kKeyTable + QStringLiteral(" K JOIN MstItem I ON I.ItmCD = K.ItmCD ")
                  + with.joins + QStringLiteral(" WHERE ") + divisionLotCondition(QStringLiteral("I"), m_division, m_site, params);
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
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

StatementReaders::StatementReaders(Db& db)
{
    if (!db.readsBeside())
        return;
    // Each kept reader opens its connection (or finds the one it kept still answering) and reads
    // nothing: reading the division's pages ahead gained the sums nothing (they were the server's
    // cached pages already) and held a Show pressed at once until it had ended.
    // They read nothing, and so take no moment of the catalog (ReadMoment): the connection goes on
    // with its own work meanwhile.
    for (int i = 0; i < Db::kKeptReaders; ++i) {
        const std::shared_ptr<AsideReader> reader = db.takeKeptReader();
        if (!reader)
            break;
        std::promise<void>& ready = m_ready.emplace_back();
        reader->run([](Db*) { return true; }, [&ready] { ready.set_value(); });
    }
}

StatementReaders::~StatementReaders()
{
    for (std::promise<void>& ready : m_ready)
        ready.get_future().wait();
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

QString lotStockJoins(const QString& lot)
{
    QStringList on{QStringLiteral("S.ItmCD = %1.ItmCD").arg(lot)};
    for (const char* c : {"DepCD", "Batch", "Exp", "Mfg", "ARNo"})
        on << QStringLiteral("S.%1 = COALESCE(%2.%1, '')").arg(QLatin1String(c), lot);
    for (const char* c : {"MfgCD", "SRNNo"})
        on << QStringLiteral("S.%1 = COALESCE(%2.%1, 0)").arg(QLatin1String(c), lot);
    for (const char* c : {"SRNDt", "ARDt"})
        on << QStringLiteral("COALESCE(S.%1, CAST('0001-01-01' AS DATE)) = COALESCE(%2.%1, CAST('0001-01-01' AS DATE))")
                  .arg(QLatin1String(c), lot);
    return QStringLiteral("LEFT JOIN plntstock S ON ") + on.join(QStringLiteral(" AND "))
           + QStringLiteral(" LEFT JOIN mstthirdparty P ON P.partycd = S.PartyCD");
}

MovementSql Cur_PLStk(const QString& division, const QString& site)
{
    MovementSql out;
    out.sql = QStringLiteral("SELECT L.DepCD, L.ItmCD, L.MfgCD, L.PartyCD, L.Batch, L.Mfg, L.Exp, L.SRNNo, L.SRNDt, L.ARNo, "
                             "L.ARDt, L.ClStc FROM plntstock L JOIN MstItem I ON I.ItmCD = L.ItmCD WHERE I.DivCD = ?");
    out.params << textParam(division.trimmed());
    if (!site.trimmed().isEmpty()) {
        out.sql += QStringLiteral(" AND L.DepCD = ?");
        out.params << textParam(site.trimmed());
    }
    return out;
}

MovementSql movementsSelect(const MovementSql& f, const QString& tail, const QVariantList& tailParams)
{
    return {QStringLiteral("SELECT * FROM (") + f.sql + QStringLiteral(") X ") + tail, f.params + tailParams};
}

QList<QVariantMap> selectMovements(Db& db, const MovementSql& f, const QString& tail, const QVariantList& tailParams)
{
    const MovementSql q = movementsSelect(f, tail, tailParams);
    return db.rows(q.sql, q.params);
}

double sumMovements(Db& db, const MovementSql& f, const QString& where, const QVariantList& whereParams)
{
    QString sql = QStringLiteral("SELECT COALESCE(SUM(Qty), 0) FROM (") + f.sql + QStringLiteral(") X");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return roundQty(db.scalar(sql, f.params + whereParams).toDouble());
}

MovementSql movementSumsSelect(const MovementSql& f, const QStringList& groupColumns, const QString& where,
                               const QVariantList& whereParams)
{
    const QString cols = groupColumns.join(QStringLiteral(", "));
    QString sql = QStringLiteral("SELECT ") + cols + QStringLiteral(", SUM(Qty) AS Qty FROM (") + f.sql + QStringLiteral(") X");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // A group is left out when its sum is nothing to three decimals: the embedded database sums the
    // documents' quantities as doubles (0.3 - 0.1 - 0.2 is -2.8e-17 there), a server as exact numbers.
    sql += QStringLiteral(" GROUP BY ") + cols + QStringLiteral(" HAVING ABS(SUM(Qty)) >= 0.0005 ORDER BY ") + cols;
    return {sql, f.params + whereParams};
}

QList<QVariantMap> sumMovementsBy(Db& db, const MovementSql& f, const QStringList& groupColumns, const QString& where,
                                  const QVariantList& whereParams)
{
    const MovementSql q = movementSumsSelect(f, groupColumns, where, whereParams);
    return db.rows(q.sql, q.params);
}

} // namespace tarex
