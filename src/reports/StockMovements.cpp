#include "reports/StockMovements.h"
#include "frame/DateBox.h"    // dateParam
#include "frame/ListHelpers.h" // textParam
#include "platform/Numbers.h"
#include "qc_requests/TestRequestStore.h" // kRetestRemark

namespace tarex {

namespace {

// The batch record's header and its product, for the lines of a batch manufacturing record.
const QString kBatchRecordHeader =
    QStringLiteral("JOIN SaleMPlnt M ON M.DivCD = L.DivCD AND M.TrnType = L.TrnType AND M.billtype = L.billtype "
                   "AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo");
const QString kBatchProduct = QStringLiteral("LEFT JOIN MstItem P ON P.ItmCD = M.FItmCD");
const QList<std::pair<QString, QString>> kBatchRecordColumns{
    {QStringLiteral("FItmCD"), QStringLiteral("M.FItmCD")},   {QStringLiteral("ItmNm"), QStringLiteral("P.ItmNM")},
    {QStringLiteral("BatchNo"), QStringLiteral("M.BatchNo")}, {QStringLiteral("BatchSize"), QStringLiteral("M.BatchSize")},
    {QStringLiteral("Assay"), QStringLiteral("L.Assay")},     {QStringLiteral("LodWat"), QStringLiteral("L.LodWat")},
    {QStringLiteral("BillType"), QStringLiteral("L.billtype")}};

// The lines of other issue or other return notes (one kind each), dated and addressed by their header.
MovementKind otherNoteKind(const QString& code, int trnType, int order, int sign, const QString& lines,
                           const QString& header, const QString& statementColumn)
{
    return MovementKind{.code = code,
                        .trnType = trnType,
                        .order = order,
                        .sign = sign,
                        .opening = false,
                        .from = QStringLiteral("%1 L JOIN %2 M ON M.DivCD = L.DivCD AND M.TrnType = L.TrnType "
                                               "AND M.BillType = L.billtype AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo "
                                               "AND M.DepCD = L.DepCD")
                                    .arg(lines, header),
                        .where = QStringLiteral("L.TrnType = %1").arg(trnType),
                        .details = QStringLiteral("LEFT JOIN MstAc A ON A.Accode = M.Accode"),
                        .qty = QStringLiteral("L.Qty"),
                        .net = {},
                        .date = QStringLiteral("M.VRDate"),
                        .number = QStringLiteral("L.VRNo"),
                        .division = QStringLiteral("L.DivCD"),
                        .year = QStringLiteral("L.AcYr"),
                        .more = {{QStringLiteral("accode"), QStringLiteral("M.Accode")},
                                 {QStringLiteral("FullName"), QStringLiteral("A.Name")},
                                 {QStringLiteral("Assay"), QStringLiteral("L.Assay")},
                                 {QStringLiteral("LodWat"), QStringLiteral("L.LodWat")},
                                 {QStringLiteral("BillType"), QStringLiteral("L.billtype")}},
                        .statement = statementColumn};
}

QList<MovementKind> buildKinds()
{
    QList<MovementKind> k;
    // Opening stock: the lot's own opening figure (the opening stock screen's lots and those carried
    // into the year), dated by the lot.
    k << MovementKind{.code = QStringLiteral("OP"),
                      .trnType = 0,
                      .order = 0,
                      .sign = 1,
                      .opening = true,
                      .from = QStringLiteral("plntstock L"),
                      .where = QStringLiteral("L.OPStc <> 0"),
                      .details = {},
                      .qty = QStringLiteral("L.OPStc"),
                      .net = {},
                      .date = QStringLiteral("L.SRNDt"),
                      .number = QStringLiteral("0"),
                      .division = {},
                      .year = {},
                      .more = {{QStringLiteral("Assay"), QStringLiteral("L.Assay")},
                               {QStringLiteral("LodWat"), QStringLiteral("L.LodWat")}},
                      .statement = {}};
    // Receipt and release: a received line enters the closing stock when its test request is released
    // (approved or rejected alike): what was received in issue units less what was drawn for the test.
    // Dated by the receipt note; the released request names the lot with its A.R. number and date.
    // The new lot of a re-test note enters the same way, by the quantity put up for re-test less the
    // sample (no conversion: it is counted in issue units already), dated by the note.
    k << MovementKind{.code = QStringLiteral("IN"),
                      .trnType = 10,
                      .order = 1,
                      .sign = 1,
                      .opening = false,
                      .from = QStringLiteral("testreqgen L"),
                      .where = QStringLiteral("COALESCE(L.trlock, 0) = 1"),
                      .details = QStringLiteral("LEFT JOIN MstAc A ON A.Accode = L.Accode"),
                      .qty = QStringLiteral("L.qty"),
                      .net = QStringLiteral("CASE WHEN L.remark = '%1' THEN L.qty - L.sqty "
                                            "ELSE ROUND(L.qty * COALESCE(NULLIF(L.crqty, 0), 1), 3) - L.sqty END")
                                 .arg(kRetestRemark),
                      .date = QStringLiteral("CASE WHEN L.remark = '%1' THEN L.refdt ELSE L.srndt END").arg(kRetestRemark),
                      .number = QStringLiteral("L.srnno"),
                      .division = QStringLiteral("L.DivCD"),
                      .year = QStringLiteral("L.AcYr"),
                      .more = {{QStringLiteral("CRQty"), QStringLiteral("COALESCE(NULLIF(L.crqty, 0), 1)")},
                               {QStringLiteral("SQty"), QStringLiteral("L.sqty")},
                               {QStringLiteral("accode"), QStringLiteral("L.Accode")},
                               {QStringLiteral("FullName"), QStringLiteral("A.Name")},
                               {QStringLiteral("Assay"), QStringLiteral("L.assay")},
                               {QStringLiteral("LodWat"), QStringLiteral("L.lodwat")},
                               {QStringLiteral("BillType"), QStringLiteral("L.billtype")}},
                      .statement = QStringLiteral("Inqty")};
    // Goods received straight into closing stock: an own material's line of a receipt note entered
    // before GST (what it booked, ClQty), dated by the note.
    k << MovementKind{.code = QStringLiteral("GR"),
                      .trnType = 10,
                      .order = 1,
                      .sign = 1,
                      .opening = false,
                      .from = QStringLiteral("PurDPlnt L"),
                      .where = QStringLiteral("L.TrnType = 10 AND COALESCE(L.ClQty, 0) <> 0"),
                      .details = QStringLiteral("LEFT JOIN PurMPlnt M ON M.DivCD = L.DivCD AND M.BillType = L.billtype "
                                                "AND M.AcYr = L.AcYr AND M.TrnType = L.TrnType AND M.VRNo = L.VRNo "
                                                "AND M.DepCD = L.DepCD LEFT JOIN MstAc A ON A.Accode = M.Accode"),
                      .qty = QStringLiteral("L.ClQty"),
                      .net = {},
                      .date = QStringLiteral("L.SRNDt"),
                      .number = QStringLiteral("L.SRNNo"),
                      .division = QStringLiteral("L.DivCD"),
                      .year = QStringLiteral("L.AcYr"),
                      .more = {{QStringLiteral("accode"), QStringLiteral("M.Accode")},
                               {QStringLiteral("FullName"), QStringLiteral("A.Name")},
                               {QStringLiteral("Assay"), QStringLiteral("L.Assay")},
                               {QStringLiteral("LodWat"), QStringLiteral("L.LodWat")},
                               {QStringLiteral("BillType"), QStringLiteral("L.billtype")}},
                      .statement = QStringLiteral("GRqty")};
    // Material handed back from production on a batch record line, on the return's date.
    k << MovementKind{.code = QStringLiteral("SR"),
                      .trnType = 20,
                      .order = 2,
                      .sign = 1,
                      .opening = false,
                      .from = QStringLiteral("SaleDPlnt L"),
                      .where = QStringLiteral("L.TrnType = 20 AND L.RtnQty <> 0"),
                      .details = QStringLiteral("LEFT ") + kBatchRecordHeader + QStringLiteral(" ") + kBatchProduct,
                      .qty = QStringLiteral("L.RtnQty"),
                      .net = {},
                      .date = QStringLiteral("L.RtnVrDt"),
                      .number = QStringLiteral("L.VRNo"),
                      .division = QStringLiteral("L.DivCD"),
                      .year = QStringLiteral("COALESCE(NULLIF(L.RtnAcYr, 0), L.AcYr)"),
                      .more = kBatchRecordColumns,
                      .statement = QStringLiteral("RNqty")};
    // Batch issue: a batch manufacturing record line, on the record's date.
    k << MovementKind{.code = QStringLiteral("OU"),
                      .trnType = 20,
                      .order = 3,
                      .sign = -1,
                      .opening = false,
                      .from = QStringLiteral("SaleDPlnt L ") + kBatchRecordHeader,
                      .where = QStringLiteral("L.TrnType = 20"),
                      .details = kBatchProduct,
                      .qty = QStringLiteral("L.Qty"),
                      .net = {},
                      .date = QStringLiteral("M.VRDate"),
                      .number = QStringLiteral("L.VRNo"),
                      .division = QStringLiteral("L.DivCD"),
                      .year = QStringLiteral("L.AcYr"),
                      .more = kBatchRecordColumns,
                      .statement = QStringLiteral("Outqty")};
    // Other return: material an internal department gives back; other issue: material taken out for
    // one. Both on the note's date.
    k << otherNoteKind(QStringLiteral("RN"), 25, 2, 1, QStringLiteral("OthRtDPlnt"), QStringLiteral("OthRtMPlnt"),
                       QStringLiteral("RNqty"));
    k << otherNoteKind(QStringLiteral("IU"), 21, 4, -1, QStringLiteral("OthIDPlnt"), QStringLiteral("OthIMPlnt"),
                       QStringLiteral("IUqty"));
    // Stock destroy and adjustment: a lot written off; Qty is what it held then. Last in a day.
    k << MovementKind{.code = QStringLiteral("SA"),
                      .trnType = 31,
                      .order = 5,
                      .sign = -1,
                      .opening = false,
                      .from = QStringLiteral("StockadjPlnt L"),
                      .where = QStringLiteral("L.TrnType = 31"),
                      .details = {},
                      .qty = QStringLiteral("L.Qty"),
                      .net = {},
                      .date = QStringLiteral("L.VRDate"),
                      .number = QStringLiteral("L.VRNo"),
                      .division = QStringLiteral("L.DivCD"),
                      .year = QStringLiteral("L.AcYr"),
                      .more = {{QStringLiteral("BillType"), QStringLiteral("L.BillType")}},
                      .statement = QStringLiteral("SAqty")};
    // Re-test note: what quality control took out of the re-tested lot, on the note's date.
    k << MovementKind{.code = QStringLiteral("RT"),
                      .trnType = 11,
                      .order = 4,
                      .sign = -1,
                      .opening = false,
                      .from = QStringLiteral("retestplnt L"),
                      .where = QStringLiteral("L.TrnType = 11"),
                      .details = {},
                      .qty = QStringLiteral("L.Qty"),
                      .net = {},
                      .date = QStringLiteral("L.VRDate"),
                      .number = QStringLiteral("L.VRNo"),
                      .division = QStringLiteral("L.DivCD"),
                      .year = QStringLiteral("L.AcYr"),
                      .more = {{QStringLiteral("accode"), QStringLiteral("L.accode")},
                               {QStringLiteral("BillType"), QStringLiteral("L.BillType")}},
                      .statement = QStringLiteral("RTqty")};
    return k;
}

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

// A lean branch has only the columns GNM to VrDate, the lot's columns and Qty, signed (what sums
// over lots need), without the joins that the other columns read.
QString branch(const MovementKind& k, Scope scope, QVariantList& params, const QDate& from, const QDate& to, int yearCode,
               const MovementFilter& f, bool lean)
{
    const QString net = QStringLiteral("(%1) * (%2)").arg(k.sign).arg(k.net.isEmpty() ? k.qty : k.net);
    QStringList cols{QStringLiteral("'%1' AS GNM").arg(k.code), QStringLiteral("%1 AS TrnType").arg(k.trnType),
                     QStringLiteral("%1 AS ORD").arg(k.order), QStringLiteral("L.DepCD AS DepCD"),
                     (k.division.isEmpty() ? QStringLiteral("CAST(NULL AS VARCHAR(2))") : k.division) + QStringLiteral(" AS DivCD"),
                     (k.year.isEmpty() ? QStringLiteral("0") : k.year) + QStringLiteral(" AS AcYr"),
                     k.number + QStringLiteral(" AS VrNo"), k.date + QStringLiteral(" AS VrDate")};
    for (const QString& c : kLotColumns.mid(1))
        cols << QStringLiteral("L.%1 AS %1").arg(c);
    if (!lean)
        cols << QStringLiteral("LM.MfgNM AS MfgNM") << QStringLiteral("LP.partynm AS PartyNM");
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

    QStringList where = kindFilters(k, f, params);
    if (scope != Scope::All && !k.opening) {
        if (scope == Scope::Opening) {
            where << k.date + QStringLiteral(" < ?");
            params << dateParam(from);
        } else {
            where << k.date + QStringLiteral(" >= ?") << k.date + QStringLiteral(" <= ?");
            params << dateParam(from) << dateParam(to);
        }
        if (!k.year.isEmpty()) {
            where << k.year + QStringLiteral(" = ?");
            params << yearCode;
        }
    }
    // Every lot shows its manufacturer's and third party's names.
    QString sql = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + k.from;
    if (!lean)
        sql += QStringLiteral(" ") + k.details
               + QStringLiteral(" LEFT JOIN MstOrgMfg LM ON LM.MfgCD = L.MfgCD LEFT JOIN mstthirdparty LP ON LP.partycd = L.PartyCD");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return sql;
}

MovementSql build(Scope scope, const QDate& from, const QDate& to, int yearCode, const MovementFilter& f, bool lean = false)
{
    MovementSql out;
    QStringList parts;
    for (const MovementKind& k : movementKinds()) {
        if (scope == Scope::Period && k.opening)
            continue;
        parts << branch(k, scope, out.params, from, to, yearCode, f, lean || scope == Scope::All);
    }
    out.sql = parts.join(QStringLiteral(" UNION ALL "));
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

const QList<MovementKind>& movementKinds()
{
    static const QList<MovementKind> kinds = buildKinds();
    return kinds;
}

const MovementKind* movementKind(const QString& code)
{
    for (const MovementKind& k : movementKinds())
        if (k.code == code)
            return &k;
    return nullptr;
}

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

QStringList statementQtyColumns()
{
    return {QStringLiteral("OPqty"), QStringLiteral("GRqty"), QStringLiteral("UTqty"), QStringLiteral("Inqty"),
            QStringLiteral("RNqty"), QStringLiteral("TOqty"), QStringLiteral("Outqty"), QStringLiteral("IUqty"),
            QStringLiteral("RTqty"), QStringLiteral("SAqty"), QStringLiteral("CLqty")};
}

namespace {

// The lot's columns in the order the movement tables' lot indexes hold them, so that a kind's rows
// are summed per lot as the index hands them over, without a sort.
const QStringList kLotOrder{QStringLiteral("ItmCD"), QStringLiteral("DepCD"), QStringLiteral("MfgCD"),
                            QStringLiteral("Batch"), QStringLiteral("Exp"),   QStringLiteral("Mfg"),
                            QStringLiteral("SRNNo"), QStringLiteral("SRNDt"), QStringLiteral("ARNo"),
                            QStringLiteral("ARDt")};

// The rows of a kind up to `to` in the year (those before `from` as well, and the opening kind's
// whatever their date): the date and year conditions of the opening on `from` and of the period
// `from` to `to` taken together.
QStringList uptoConditions(const MovementKind& k, const QDate& from, const QDate& to, int yearCode, QVariantList& params)
{
    if (k.opening)
        return {};
    QStringList where;
    // Before `from`, or within the period: up to `to` (only before `from` when the period is empty).
    if (to >= from) {
        where << k.date + QStringLiteral(" <= ?");
        params << dateParam(to);
    } else {
        where << k.date + QStringLiteral(" < ?");
        params << dateParam(from);
    }
    if (!k.year.isEmpty()) {
        where << k.year + QStringLiteral(" = ?");
        params << yearCode;
    }
    return where;
}

} // namespace

MovementSql CL_PLStk_New(const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site)
{
    // One pass over each kind's rows up to `to`, summed per lot as they come: OQty the signed
    // movements before `from` (the opening), PQty those of the period. The kinds' sums then fall in
    // their statement columns with the sign that makes each column positive.
    const MovementFilter f = trimmed({.itemCode = {}, .site = site, .division = division});
    QStringList lotColumns, groupBy;
    for (const QString& c : kLotOrder) {
        lotColumns << QStringLiteral("L.%1 AS %1").arg(c);
        groupBy << QStringLiteral("L.") + c;
    }
    MovementSql out;
    QStringList branches;
    for (const MovementKind& k : movementKinds()) {
        const QString net = QStringLiteral("(%1) * (%2)").arg(k.sign).arg(k.net.isEmpty() ? k.qty : k.net);
        QString opening, period;
        QVariantList caseParams;
        if (k.opening) {
            opening = QStringLiteral("SUM(%1)").arg(net);
            period = QStringLiteral("SUM(0)");
        } else {
            opening = QStringLiteral("SUM(CASE WHEN %1 < ? THEN %2 ELSE 0 END)").arg(k.date, net);
            period = QStringLiteral("SUM(CASE WHEN %1 >= ? THEN %2 ELSE 0 END)").arg(k.date, net);
            caseParams << dateParam(from) << dateParam(from);
        }
        QVariantList whereParams;
        QStringList where = kindFilters(k, f, whereParams);
        where += uptoConditions(k, from, to, yearCode, whereParams);
        QString sql = QStringLiteral("SELECT '%1' AS GNM, ").arg(k.code) + lotColumns.join(QStringLiteral(", ")) + QStringLiteral(", ")
                      + opening + QStringLiteral(" AS OQty, ") + period + QStringLiteral(" AS PQty FROM ") + k.from;
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        sql += QStringLiteral(" GROUP BY ") + groupBy.join(QStringLiteral(", "));
        branches << sql;
        out.params += caseParams + whereParams;
    }
    QStringList sums;
    for (const QString& column : statementQtyColumns()) {
        QString expr;
        if (column == QLatin1String("OPqty")) {
            expr = QStringLiteral("X.OQty");
        } else if (column == QLatin1String("CLqty")) {
            expr = QStringLiteral("X.OQty + X.PQty");
        } else {
            QStringList when;
            for (const MovementKind& k : movementKinds())
                if (k.statement == column)
                    when << QStringLiteral("WHEN X.GNM = '%1' THEN %2 * X.PQty").arg(k.code).arg(k.sign);
            expr = when.isEmpty() ? QStringLiteral("0")
                                  : QStringLiteral("CASE ") + when.join(QLatin1Char(' ')) + QStringLiteral(" ELSE 0 END");
        }
        sums << QStringLiteral("ROUND(COALESCE(SUM(%1), 0), 3) AS %2").arg(expr, column);
    }
    // A lot is its full key (the documents need not agree on its party: the lot's own is in plntstock).
    const QString lot = QStringLiteral("X.DepCD, X.ItmCD, X.MfgCD, X.Batch, X.Exp, X.Mfg, X.SRNNo, X.SRNDt, X.ARNo, X.ARDt");
    out.sql = QStringLiteral("SELECT I.HSNCode AS HSNCode, ") + lot + QStringLiteral(", ") + sums.join(QStringLiteral(", "))
              + QStringLiteral(" FROM (") + branches.join(QStringLiteral(" UNION ALL "))
              + QStringLiteral(") X JOIN MstItem I ON I.ItmCD = X.ItmCD GROUP BY I.HSNCode, ") + lot;
    return out;
}

MovementSql CL_PLStk_Moved(const QString& itemColumn, const QDate& from, const QDate& to, int yearCode, const QString& site)
{
    // Any row of any kind is enough: each kind is looked up by the material, through its lot index.
    const MovementFilter f = trimmed({.itemCode = {}, .site = site, .division = {}});
    MovementSql out;
    QStringList any;
    for (const MovementKind& k : movementKinds()) {
        QStringList where{QStringLiteral("L.ItmCD = ") + itemColumn};
        where += kindFilters(k, f, out.params);
        where += uptoConditions(k, from, to, yearCode, out.params);
        any << QStringLiteral("EXISTS (SELECT 1 FROM ") + k.from + QStringLiteral(" WHERE ")
                   + where.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    out.sql = QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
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

QList<QStringList> olderStatementSources()
{
    // Each column of the new statement counts once, in the direction its kinds move the stock.
    QStringList in, out;
    for (const MovementKind& k : movementKinds()) {
        if (k.statement.isEmpty() || k.statement == QLatin1String("GRqty") || k.statement == QLatin1String("UTqty"))
            continue;
        QStringList& side = k.sign > 0 ? in : out;
        if (!in.contains(k.statement) && !out.contains(k.statement))
            side << k.statement;
    }
    return {{QStringLiteral("OPqty")}, in, out, {QStringLiteral("GRqty"), QStringLiteral("UTqty")}, {QStringLiteral("CLqty")}};
}

MovementSql CL_PLStk(const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site)
{
    QStringList qtyExpr;
    for (const QStringList& sources : olderStatementSources()) {
        QStringList terms;
        for (const QString& c : sources)
            terms << QStringLiteral("N.") + c;
        qtyExpr << (terms.isEmpty()      ? QStringLiteral("0")
                    : terms.size() == 1 ? terms.first()
                                        : QStringLiteral("(") + terms.join(QStringLiteral(" + ")) + QLatin1Char(')'));
    }
    const QStringList qty = olderStatementQtyColumns(), amt = olderStatementAmtColumns();
    const QString rate = QStringLiteral("ROUND(COALESCE(S.Rate, 0), 3)");
    QStringList cols;
    for (int i = 0; i < qty.size(); ++i)
        cols << QStringLiteral("ROUND(%1, 3) AS %2").arg(qtyExpr[i], qty[i]);
    for (int i = 0; i < amt.size(); ++i)
        cols << QStringLiteral("ROUND(ROUND(%1, 3) * %2, 2) AS %3").arg(qtyExpr[i], rate, amt[i]);
    // The lot's own party and rate, on its full key (the dates may be empty on both sides: an empty
    // date stands for a day no document has, so that every term is a plain equality the server can
    // hash or look up in the lot index).
    const auto same = [](const char* c) {
        return QStringLiteral("COALESCE(S.%1, CAST('0001-01-01' AS DATE)) = COALESCE(N.%1, CAST('0001-01-01' AS DATE))")
            .arg(QLatin1String(c));
    };
    const MovementSql lots = CL_PLStk_New(from, to, division, yearCode, site);
    MovementSql f;
    f.sql = QStringLiteral("SELECT N.DepCD, N.ItmCD, N.MfgCD, S.PartyCD AS PartyCD, P.partynm AS PartyNM, N.Batch, N.Exp, "
                           "N.Mfg, N.SRNNo, N.SRNDt, N.ARNo, N.ARDt, ")
            + rate + QStringLiteral(" AS SRate, ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + lots.sql
            + QStringLiteral(") N LEFT JOIN plntstock S ON S.ItmCD = N.ItmCD AND S.DepCD = N.DepCD AND S.MfgCD = N.MfgCD "
                             "AND S.Batch = N.Batch AND S.Exp = N.Exp AND S.Mfg = N.Mfg AND S.SRNNo = N.SRNNo AND S.ARNo = N.ARNo AND ")
            + same("SRNDt") + QStringLiteral(" AND ") + same("ARDt")
            + QStringLiteral(" LEFT JOIN mstthirdparty P ON P.partycd = S.PartyCD");
    f.params = lots.params;
    return f;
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

QList<QVariantMap> selectMovements(Db& db, const MovementSql& f, const QString& tail, const QVariantList& tailParams)
{
    return db.rows(QStringLiteral("SELECT * FROM (") + f.sql + QStringLiteral(") X ") + tail, f.params + tailParams);
}

double sumMovements(Db& db, const MovementSql& f, const QString& where, const QVariantList& whereParams)
{
    QString sql = QStringLiteral("SELECT COALESCE(SUM(Qty), 0) FROM (") + f.sql + QStringLiteral(") X");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return roundQty(db.scalar(sql, f.params + whereParams).toDouble());
}

QList<QVariantMap> sumMovementsBy(Db& db, const MovementSql& f, const QStringList& groupColumns, const QString& where,
                                  const QVariantList& whereParams)
{
    const QString cols = groupColumns.join(QStringLiteral(", "));
    QString sql = QStringLiteral("SELECT ") + cols + QStringLiteral(", SUM(Qty) AS Qty FROM (") + f.sql + QStringLiteral(") X");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" GROUP BY ") + cols + QStringLiteral(" HAVING SUM(Qty) <> 0 ORDER BY ") + cols;
    return db.rows(sql, f.params + whereParams);
}

} // namespace tarex
