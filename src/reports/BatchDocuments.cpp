#include "reports/BatchDocuments.h"
#include "frame/DateBox.h"    // dateParam
#include "frame/ListHelpers.h" // textParam
#include "platform/Columns.h"
#include "catalog/LotStore.h" // isUntestedArNo
#include "reports/LotStockRecalc.h"

namespace tarex {

namespace {
// The widest A.R. number a lot holds (plntstock.ARNo).
constexpr int kArNoWidth = 20;

BatchDocument documentFrom(const QVariantMap& m)
{
    const RowReader r(m);
    BatchDocument d;
    d.type = r.text("hd");
    d.order = r.whole("ord");
    d.site = r.text("depcd");
    d.number = r.whole("vrno");
    d.line = r.whole("sr");
    d.itemCode = r.text("itmcd");
    d.batch = r.rawText("batch");
    d.mfg = r.rawText("mfg");
    d.exp = r.rawText("exp");
    d.rate = r.amount("rate");
    d.srnNo = r.whole("srnno");
    d.srnDate = r.date("srndt");
    d.arNo = r.rawText("arno");
    d.arDate = r.date("ardt");
    d.smpNo = r.whole("smpno");
    d.smpDate = r.date("smpdt");
    return d;
}

// "col = ?" for a date, "col IS NULL" when the row has none.
void dateCondition(QStringList& where, QVariantList& params, const QString& column, const QDate& day)
{
    if (day.isValid()) {
        where << column + QStringLiteral(" = ?");
        params << dateParam(day);
    } else {
        where << column + QStringLiteral(" IS NULL");
    }
}

// The condition on a table's rows that carry the listed row's values (any alias prefix).
QString rowCondition(const QString& a, const QString& itemCode, const BatchDocument& row, bool sample, QVariantList& params)
{
    QStringList where{a + QStringLiteral("ItmCD = ?"), QStringLiteral("COALESCE(%1batch, '') = ?").arg(a),
                      QStringLiteral("COALESCE(%1exp, '') = ?").arg(a), QStringLiteral("COALESCE(%1mfg, '') = ?").arg(a),
                      QStringLiteral("COALESCE(%1srnno, 0) = ?").arg(a), QStringLiteral("COALESCE(%1arno, '') = ?").arg(a)};
    params << textParam(itemCode) << textParam(row.batch) << textParam(row.exp) << textParam(row.mfg) << row.srnNo
           << textParam(row.arNo);
    dateCondition(where, params, a + QStringLiteral("srndt"), row.srnDate);
    dateCondition(where, params, a + QStringLiteral("ardt"), row.arDate);
    if (sample) {
        where << QStringLiteral("COALESCE(%1smpno, 0) = ?").arg(a);
        params << row.smpNo;
        dateCondition(where, params, a + QStringLiteral("smpdt"), row.smpDate);
    }
    return where.join(QStringLiteral(" AND "));
}

QString plural(int n, const QString& noun) { return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s")); }
} // namespace

QList<BatchChoice> materialBatches(Db& db, const QString& itemCode)
{
    QList<BatchChoice> out;
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT DISTINCT Batch, Exp, Mfg FROM plntstock WHERE ItmCD = ? "
                                                       "ORDER BY Batch, Exp, Mfg"),
                                        {textParam(itemCode.trimmed())})) {
        const RowReader r(m);
        out << BatchChoice{r.rawText("batch"), r.rawText("exp"), r.rawText("mfg")};
    }
    return out;
}

QList<BatchDocument> ListBatchDocuments(Db& db, const QString& itemCode, const QString& batch, const QString& exp,
                                        const QString& mfg)
{
    QList<BatchDocument> out;
    for (const QVariantMap& m :
         db.rows(QStringLiteral("SELECT * FROM PrdBatchChk WHERE ItmCd = ? AND Batch = ? AND Exp = ? AND Mfg = ? "
                                "ORDER BY ORD, VRNo, Sr, DepCD"),
                 {textParam(itemCode.trimmed()), textParam(batch.trimmed()), textParam(exp.trimmed()), textParam(mfg.trimmed())}))
        out << documentFrom(m);
    return out;
}

const QList<ARCorrectionKind>& arCorrectionKinds()
{
    // The goods receipt's requests live in testreqgen, the three-step flow's in testreq: a request is
    // corrected in both, so the receipt's movement into the lot follows the lot's new number.
    static const QList<ARCorrectionKind> kinds{
        {QStringLiteral("INW"), {QStringLiteral("PurDPlnt")}, true},
        {QStringLiteral("TRQ"), {QStringLiteral("testreq"), QStringLiteral("testreqgen")}, true},
        {QStringLiteral("STK"), {QStringLiteral("plntstock")}, true},
        {QStringLiteral("OUT"), {QStringLiteral("SaleDPlnt")}, false},
        {QStringLiteral("OTM"), {QStringLiteral("OthIDPlnt")}, false},
        {QStringLiteral("OTP"), {QStringLiteral("OthRtDPlnt")}, false},
        {QStringLiteral("STA"), {QStringLiteral("StockadjPlnt")}, true},
    };
    return kinds;
}

ARCorrectionKind arCorrectionKind(const QString& kind)
{
    for (const ARCorrectionKind& k : arCorrectionKinds())
        if (k.kind == kind.trimmed().toUpper())
            return k;
    return {kind.trimmed().toUpper(), {}, false};
}

namespace {
// Every table that carries a lot's A.R. number and date on its rows, with the lot's other columns:
// the lot row, the receipt lines, the requests of both flows, the re-test notes of the lot and every
// issuing or returning document line. A correction rewrites them all together.
const QStringList kLotCarriers{QStringLiteral("plntstock"),  QStringLiteral("PurDPlnt"),   QStringLiteral("testreqgen"),
                               QStringLiteral("testreq"),    QStringLiteral("retestplnt"), QStringLiteral("SaleDPlnt"),
                               QStringLiteral("OthIDPlnt"),  QStringLiteral("OthRtDPlnt"), QStringLiteral("StockadjPlnt")};
// The tables whose revarno names a lot's first report (re-tested lots and their requests and reports).
const QStringList kRevisionCarriers{QStringLiteral("plntstock"), QStringLiteral("testreqgen"), QStringLiteral("retestplnt"),
                                    QStringLiteral("artestentmst")};
} // namespace

ARCorrectionResult SaveARCorrection(Db& db, const ModifyGrant& grant, const QString& user, const QString& itemCode,
                                    const BatchDocument& row, const QString& newArNo, const QDate& newArDate)
{
    const QString code = itemCode.trimmed();
    const QString arNo = newArNo.trimmed();
    if (code.isEmpty())
        throw ARCorrectionRefused(kSelectProductMessage);
    if (!grant.allows(user, kARCorrectionTag))
        throw ARCorrectionRefused(QStringLiteral("The A.R. number can only be corrected with the leave to modify "
                                                 "documents.\nNothing was changed."));
    if (arNo.isEmpty())
        throw ARCorrectionRefused(QStringLiteral("Enter the A.R. number.\nNothing was changed."));
    if (arNo.size() > kArNoWidth)
        throw ARCorrectionRefused(QStringLiteral("The A.R. number is longer than %1 characters.\nNothing was changed.")
                                      .arg(kArNoWidth));
    if (!newArDate.isValid())
        throw ARCorrectionRefused(QStringLiteral("The A.R. date is not a valid date.\nNothing was changed."));

    ARCorrectionResult result;
    const ARCorrectionKind kind = arCorrectionKind(row.kind());
    if (kind.tables.isEmpty()) {
        result.message = QStringLiteral("A %1 row's A.R. number is not corrected here: nothing was changed.").arg(kind.kind);
        return result;
    }
    if (arNo == row.arNo.trimmed() && newArDate == row.arDate) {
        result.message = QStringLiteral("The A.R. number and date are the ones stored: nothing was changed.");
        return result;
    }
    const QString oldArNo = row.arNo.trimmed();
    // A lot under test carries a placeholder that many lots share; its report gives it its number.
    if (isUntestedArNo(oldArNo) || isUntestedArNo(arNo))
        throw ARCorrectionRefused(QStringLiteral("A lot under test has no A.R. number to correct (A.R. No. %1): its analytical "
                                                 "report gives it one.\nNothing was changed.")
                                      .arg(isUntestedArNo(oldArNo) ? oldArNo : arNo));

    Transaction tx(db);
    // A lot's A.R. number and date are part of its key: never give it the key of another lot.
    {
        QVariantList params;
        const QString cond = rowCondition(QStringLiteral("s."), code, row, false, params);
        params << textParam(arNo) << dateParam(newArDate);
        const int clashes = db.scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock s WHERE ") + cond
                                          + QStringLiteral(" AND EXISTS (SELECT 1 FROM plntstock o WHERE o.DepCD = s.DepCD "
                                                           "AND o.ItmCD = s.ItmCD AND o.MfgCD = s.MfgCD AND o.Batch = s.Batch "
                                                           "AND o.Exp = s.Exp AND o.Mfg = s.Mfg AND o.SRNNo = s.SRNNo "
                                                           "AND o.SRNDt = s.SRNDt AND o.ARNo = ? AND o.ARDt = ?)"),
                                      params)
                                .toInt();
        if (clashes > 0)
            throw ARCorrectionRefused(QStringLiteral("Another stock lot of batch %1 already has the A.R. number %2 of %3: "
                                                     "the two lots would become one.\nNothing was changed.")
                                          .arg(row.batch.trimmed(), arNo, newArDate.toString(QStringLiteral("dd/MM/yyyy"))));
    }
    // A report's number is its own: another report (or three-step request) holding it refuses.
    if (arNo != oldArNo) {
        QStringList holders;
        for (const QString& table : {QStringLiteral("artestentmst"), QStringLiteral("testreq")})
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UPPER(TRIM(arno)) = ?").arg(table), {arNo.toUpper()}).toInt() > 0)
                holders << table;
        if (!holders.isEmpty())
            throw ARCorrectionRefused(QStringLiteral("A.R. No. %1 is already held by %2 of another lot.\nNothing was changed.")
                                          .arg(arNo, holders.join(QStringLiteral(" and "))));
    }

    // Every carrier of the lot, together: the lot, its requests, its report with its observations,
    // every document line naming it, and the first-report links of its re-tested lots.
    for (const QString& table : kLotCarriers) {
        QVariantList params{textParam(arNo), dateParam(newArDate)};
        const QString cond = rowCondition({}, code, row, false, params);
        const int n = db.execCount(QStringLiteral("UPDATE %1 SET arno = ?, ardt = ? WHERE ").arg(table) + cond, params);
        if (n > 0)
            result.rows << std::pair{table, n};
    }
    if (result.rows.isEmpty()) {
        result.message = QStringLiteral("No %1 row carries these values any more: nothing was changed.").arg(kind.kind);
        return result; // the transaction rolls back: nothing was written
    }
    if (arNo != oldArNo) {
        const int reports = db.execCount(QStringLiteral("UPDATE artestentmst SET arno = ?, ardt = ? WHERE itmcd = ? AND arno = ? "
                                                        "AND COALESCE(batch, '') = ?"),
                                         {textParam(arNo), dateParam(newArDate), textParam(code), textParam(oldArNo),
                                          textParam(row.batch)});
        if (reports > 0) {
            result.rows << std::pair{QStringLiteral("artestentmst"), reports};
            if (const int obs = db.execCount(QStringLiteral("UPDATE artestentdet SET arno = ? WHERE arno = ?"),
                                             {textParam(arNo), textParam(oldArNo)});
                obs > 0)
                result.rows << std::pair{QStringLiteral("artestentdet"), obs};
        }
        for (const QString& table : kRevisionCarriers)
            db.execCount(QStringLiteral("UPDATE %1 SET revarno = ? WHERE ItmCD = ? AND revarno = ?").arg(table),
                         {textParam(arNo), textParam(code), textParam(oldArNo)});
    } else {
        db.execCount(QStringLiteral("UPDATE artestentmst SET ardt = ? WHERE itmcd = ? AND arno = ? AND COALESCE(batch, '') = ?"),
                     {dateParam(newArDate), textParam(code), textParam(oldArNo), textParam(row.batch)});
    }
    // Nothing of the lot may keep the old number: what still holds it is named and nothing is written.
    if (arNo != oldArNo) {
        QStringList left;
        for (const QString& table : kLotCarriers + QStringList{QStringLiteral("artestentmst")}) {
            const int n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ItmCD = ? AND TRIM(arno) = ? AND COALESCE(batch, '') = ?")
                                        .arg(table),
                                    {textParam(code), textParam(oldArNo), textParam(row.batch)})
                              .toInt();
            if (n > 0)
                left << QStringLiteral("%1 (%2)").arg(table, plural(n, QStringLiteral("row")));
        }
        if (!left.isEmpty())
            throw ARCorrectionRefused(QStringLiteral("A.R. No. %1 of batch %2 is still held by %3 with other values than the row "
                                                     "corrected: correct that row instead.\nNothing was changed.")
                                          .arg(oldArNo, row.batch.trimmed(), left.join(QStringLiteral(", "))));
    }
    // One recalculation at the end, of every site: every document names the lot's new key now, so a
    // movement naming no lot refuses the whole.
    try {
        const QList<QVariantMap> sites =
            db.rows(QStringLiteral("SELECT DISTINCT DepCD FROM plntstock WHERE ItmCD = ? ORDER BY DepCD"), {textParam(code)});
        for (const QVariantMap& site : sites) {
            const RecalcOutcome o = recalcLotsAfterCorrection(db, RowReader(site).text("depcd"), code);
            result.lotsChanged += o.changed;
            result.unmatched += o.unmatched;
        }
    } catch (const RecalcRefused& e) {
        throw ARCorrectionRefused(e.message());
    }
    if (result.unmatched > 0)
        throw ARCorrectionRefused(QStringLiteral("After the correction, documents still name %1 that the stock does not hold.\n"
                                                 "Nothing was changed.")
                                      .arg(plural(result.unmatched, QStringLiteral("lot"))));
    tx.commit();

    QStringList lines{QStringLiteral("Update succesfully")};
    for (const auto& [table, n] : std::as_const(result.rows))
        lines << QStringLiteral("%1: %2 changed.").arg(table, plural(n, QStringLiteral("row")));
    lines << QStringLiteral("Lot stock recalculated: %1 changed.").arg(plural(result.lotsChanged, QStringLiteral("lot")));
    result.message = lines.join(QLatin1Char('\n'));
    return result;
}

} // namespace tarex
