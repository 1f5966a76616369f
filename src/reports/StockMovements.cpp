#include "reports/StockMovements.h"
#include "frame/DateBox.h"    // dateParam
#include "frame/ListHelpers.h" // textParam
#include "catalog/MovementJournal.h"
#include "platform/Columns.h" // isoDayNumber
#include "platform/Numbers.h"
#include "platform/QueryRows.h"

#include <QHash>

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
