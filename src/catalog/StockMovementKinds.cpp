#include "catalog/StockMovementKinds.h"

namespace tarex {

QString financialYearCodeSql(const QString& date)
{
    // The date as 'yyyy-mm-dd' text on both back ends; its year and month as numbers.
    const QString year = QStringLiteral("CAST(SUBSTR(CAST(%1 AS VARCHAR(10)), 1, 4) AS INTEGER)").arg(date);
    const QString month = QStringLiteral("CAST(SUBSTR(CAST(%1 AS VARCHAR(10)), 6, 2) AS INTEGER)").arg(date);
    return QStringLiteral("CASE WHEN %1 >= 4 THEN (%2 % 100) * 100 + (%2 + 1) % 100 ELSE (%2 - 1) % 100 * 100 + %2 % 100 END")
        .arg(month, year);
}

QString postedRequestSql(const QString& alias)
{
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("(COALESCE(%1StrToQcQa, '') = '%2' AND COALESCE(%1SendBy, '') = '%2' AND COALESCE(%1QcQaToStr, '') = '%2' "
                          "AND COALESCE(%1TestBy, '') = '%2')")
        .arg(a, kPostedRequestMark);
}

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

// The day a released request's movement is dated: its receipt note's, a re-test's its note's.
QString requestDate() { return QStringLiteral("CASE WHEN L.remark = '%1' THEN L.refdt ELSE L.srndt END").arg(kRetestRemark); }

// A released test request entering its lot's closing stock (the receipt's release, the three-step
// transfer): what was received in issue units less what was drawn for the test (a re-test's request
// is counted in issue units already), dated by the receipt note (a re-test's by its note); the
// request names the lot with its A.R. number and date. `from` holds the requests as L, `where` says
// which are released, `year` is the year code they count under.
MovementKind releasedRequestKind(const QString& code, const QString& from, const QString& where, const QString& year)
{
    return MovementKind{.code = code,
                        .trnType = 10,
                        .order = 1,
                        .sign = 1,
                        .opening = false,
                        .from = from,
                        .where = where,
                        .details = QStringLiteral("LEFT JOIN MstAc A ON A.Accode = L.Accode"),
                        .qty = QStringLiteral("L.qty"),
                        .net = QStringLiteral("CASE WHEN L.remark = '%1' THEN L.qty - L.sqty "
                                              "ELSE ROUND(L.qty * COALESCE(NULLIF(L.crqty, 0), 1), 3) - L.sqty END")
                                   .arg(kRetestRemark),
                        .date = requestDate(),
                        .number = QStringLiteral("L.srnno"),
                        .division = QStringLiteral("L.DivCD"),
                        .year = year,
                        .more = {{QStringLiteral("CRQty"), QStringLiteral("COALESCE(NULLIF(L.crqty, 0), 1)")},
                                 {QStringLiteral("SQty"), QStringLiteral("L.sqty")},
                                 {QStringLiteral("accode"), QStringLiteral("L.Accode")},
                                 {QStringLiteral("FullName"), QStringLiteral("A.Name")},
                                 {QStringLiteral("Assay"), QStringLiteral("L.assay")},
                                 {QStringLiteral("LodWat"), QStringLiteral("L.lodwat")},
                                 {QStringLiteral("BillType"), QStringLiteral("L.billtype")}},
                        .statement = QStringLiteral("Inqty")};
}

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

// A memo over the goods receipt lines the condition picks: what a line received, dated by its note.
MovementKind receiptLineMemo(const QString& code, const QString& where, const QString& statementColumn)
{
    return MovementKind{.code = code,
                        .trnType = 10,
                        .order = 1,
                        .sign = 1,
                        .opening = false,
                        .from = QStringLiteral("PurDPlnt L"),
                        .where = where,
                        .details = {},
                        .qty = QStringLiteral("L.Qty"),
                        .net = {},
                        .date = QStringLiteral("L.SRNDt"),
                        .number = QStringLiteral("L.SRNNo"),
                        .division = QStringLiteral("L.DivCD"),
                        .year = QStringLiteral("L.AcYr"),
                        .more = {{QStringLiteral("BillType"), QStringLiteral("L.billtype")}},
                        .statement = statementColumn,
                        .memo = true};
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
    k << releasedRequestKind(QStringLiteral("IN"), QStringLiteral("testreqgen L"), QStringLiteral("COALESCE(L.trlock, 0) = 1"),
                             QStringLiteral("L.AcYr"));
    // The three-step flow's transfer (test request, QC pass, transfer): the transferred request's lot
    // enters the closing stock by what the request brings, counted as the receipt's release is; dated
    // by the receipt note (a re-test request by its note), under the year code of that date's
    // financial year (the request's own AcYr is a calendar year, the key of its numbering).
    // A row a note's F9 posted (every mark "-") records a release the report made (kind "IN"): not
    // a transfer, so never counted a second time.
    k << releasedRequestKind(QStringLiteral("TS"), QStringLiteral("testreq L"),
                             QStringLiteral("L.TrnType = 22 AND COALESCE(L.trlock, 0) = 1 AND NOT ") + postedRequestSql(QStringLiteral("L")),
                             financialYearCodeSql(requestDate()));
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
    // Memos of the statement, which move no closing stock, over the goods receipt lines that booked
    // nothing straight into stock (their lots enter the closing stock when quality control releases
    // them, approved or rejected: kind "IN"). Under test: such a line whose lot quality control has
    // not released yet (its A.R. number a placeholder); its release gives the line its A.R. number.
    const QString quarantined = QStringLiteral("L.TrnType = 10 AND COALESCE(L.ClQty, 0) = 0");
    k << receiptLineMemo(QStringLiteral("UT"),
                         quarantined + QStringLiteral(" AND UPPER(TRIM(COALESCE(L.ARNo, ''))) IN ('', '0', 'RM/0', 'PM/0', 'FG/0')"),
                         QStringLiteral("UTqty"));
    // Goods received into quarantine: every such line, whatever became of its lot since, so that the
    // statement's goods received are everything the period's notes received.
    k << receiptLineMemo(QStringLiteral("GQ"), quarantined, QStringLiteral("GRqty"));
    // Transfer without testing: a goods transfer note's line (Transout 1) sending an untested lot out,
    // on the note's date.
    k << MovementKind{.code = QStringLiteral("TO"),
                      .trnType = 15,
                      .order = 4,
                      .sign = -1,
                      .opening = false,
                      .from = QStringLiteral("PurRetDPlnt L JOIN PurRetMPlnt M ON M.DivCD = L.DivCD AND M.TrnType = L.TrnType "
                                             "AND M.BillType = L.billtype AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo "
                                             "AND M.DepCD = L.DepCD"),
                      .where = QStringLiteral("L.TrnType = 15 AND M.Transout = 1"),
                      .details = {},
                      .qty = QStringLiteral("L.Qty"),
                      .net = {},
                      .date = QStringLiteral("M.VRDate"),
                      .number = QStringLiteral("L.VRNo"),
                      .division = QStringLiteral("L.DivCD"),
                      .year = QStringLiteral("L.AcYr"),
                      .more = {{QStringLiteral("BillType"), QStringLiteral("L.billtype")}},
                      .statement = QStringLiteral("TOqty"),
                      .memo = true};
    return k;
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

} // namespace tarex
