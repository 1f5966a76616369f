#include "reports/BatchDocuments.h"
#include "frame/DateBox.h"    // dateParam
#include "frame/ListHelpers.h" // textParam
#include "platform/Columns.h"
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

    Transaction tx(db);
    if (kind.tables.contains(QStringLiteral("plntstock"))) {
        // A lot's A.R. number and date are part of its key: never give it the key of another lot.
        QVariantList params;
        const QString cond = rowCondition(QStringLiteral("s."), code, row, kind.sample, params);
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
    for (const QString& table : kind.tables) {
        QVariantList params{textParam(arNo), dateParam(newArDate)};
        const QString cond = rowCondition({}, code, row, kind.sample, params);
        const int n = db.execCount(QStringLiteral("UPDATE %1 SET arno = ?, ardt = ? WHERE ").arg(table) + cond, params);
        if (n > 0)
            result.rows << std::pair{table, n};
    }
    if (result.rows.isEmpty()) {
        result.message = QStringLiteral("No %1 row carries these values any more: nothing was changed.").arg(kind.kind);
        return result; // the transaction rolls back: nothing was written
    }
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
    tx.commit();

    QStringList lines{QStringLiteral("Update succesfully")};
    for (const auto& [table, n] : std::as_const(result.rows))
        lines << QStringLiteral("%1: %2 changed.").arg(table, plural(n, QStringLiteral("row")));
    lines << QStringLiteral("Lot stock recalculated: %1 changed.").arg(plural(result.lotsChanged, QStringLiteral("lot")));
    if (result.unmatched > 0)
        lines << QStringLiteral("Documents still name %1 that the stock does not hold: correct their A.R. number too.")
                     .arg(plural(result.unmatched, QStringLiteral("lot")));
    result.message = lines.join(QLatin1Char('\n'));
    return result;
}

} // namespace tarex
