/*
 * Numbers, stores and releases the analytical reports of sampled lots. ArRules holds the rules
 * that need no database: number formats, retest and expiry months, limit markers and message
 * texts. ArStore applies them: save inserts a new report or updates an opened one, rewrites its
 * observations, then copies the verdict to the test request, its labels and the goods receipt
 * line. A decided report goes on to releaseLot, which locks the request, hands the lot to LotStore
 * and locks the report. These steps share one transaction, and a refusal is thrown from inside it
 * so that nothing of the save stays.
 */
#include "qc_analysis/AnalyticalReport.h"
#include "frame/DateBox.h"
#include "frame/ListHelpers.h"
#include "catalog/MonthYear.h"
#include "catalog/Session.h"
#include "catalog/LotStore.h"
#include "qc_requests/TestRequestStore.h"
#include "qc_requests/ThreeStepSave.h"
#include "catalog/Numbering.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "qc_analysis/TestLibrary.h"

#include <QRegularExpression>
#include <optional>

namespace tarex {

namespace ArRules {

// An empty text and "0" both mean that the lot carries no earlier report; writeVerdict accepts the
// same two values on a request still waiting for one.
bool isRetest(const QString& earlierArNo)
{
    const QString t = earlierArNo.trimmed();
    return !t.isEmpty() && t != QStringLiteral("0");
}

// Division "ab", bill type "rm", year code "2425" and report 7 give "AB/RM/240007"; with firmDivCd
// "AL" the division is left out and the number is "RM/240007". Four digits are the least width,
// not a limit: report 12345 is written in full.
QString firstTestArNumber(const QString& firmDivCd, const QString& division, const QString& billType,
                          const QString& yearCode, int reportNo)
{
    QString out;
    if (firmDivCd.trimmed().toUpper() != QStringLiteral("AL"))
        out = division.trimmed().toUpper() + QLatin1Char('/');
    return out + billType.trimmed().toUpper() + QLatin1Char('/') + yearCode.trimmed().left(2) +
           QStringLiteral("%1").arg(reportNo, 4, 10, QLatin1Char('0'));
}

// Strips the whole run of revision suffixes, so "AB/RM/240007/R01/R02" gives "AB/RM/240007". A
// suffix needs at least two digits to count, so a number ending in "/R1" is returned as it is.
QString firstTestOf(const QString& arNo)
{
    static const QRegularExpression revisionSuffix(QStringLiteral("(/R\\d\\d+)+$"));
    QString base = arNo.trimmed();
    base.remove(revisionSuffix);
    return base;
}

// The suffix replaces an earlier one and is not stacked on it: "AB/RM/240007/R01" with revision 3
// gives "AB/RM/240007/R03".
QString retestArNumber(const QString& firstArNo, int revision)
{
    return firstTestOf(firstArNo) + QStringLiteral("/R") + QStringLiteral("%1").arg(revision, 2, 10, QLatin1Char('0'));
}

// Only the first letter of the status is looked at, in upper case. Any other status, an empty one
// included, prints the number as a temporary one.
QString printedArNumber(const QString& arNo, const QString& status)
{
    if (status.startsWith(QLatin1Char('A')) || status.startsWith(QLatin1Char('R')))
        return arNo;
    return QStringLiteral("TMP/") + arNo;
}

// A period of 0 or less gives the A.R. date itself, not an empty date.
QDate retestDate(const QDate& arDate, int months)
{
    return months > 0 ? arDate.addMonths(months) : arDate; // addMonths keeps the last day of a short month
}

// Compares whole months, counted as year * 12 + month. A retest in January 2026 (24313) lies after
// an expiry of December 2025 (24312), while any day of December 2025 does not. An unreadable
// expiry or an invalid retest date gives false, so no warning rests on a missing value.
bool retestAfterExpiry(const QDate& retest, const QString& expiryMonth)
{
    const QDate exp = monthYearDate(expiryMonth);
    if (!exp.isValid() || !retest.isValid())
        return false;
    return retest.year() * 12 + retest.month() > exp.year() * 12 + exp.month();
}

// A lot lasts through its expiry month: with an expiry of March 2025 it counts as expired from 1
// April on. As in retestAfterExpiry, a date that cannot be read gives false.
bool expiredBefore(const QString& expiryMonth, const QDate& today)
{
    const QDate exp = monthYearDate(expiryMonth);
    if (!exp.isValid() || !today.isValid())
        return false;
    return exp.year() * 12 + exp.month() < today.year() * 12 + today.month();
}

namespace {
// The number a text begins with, or none (blanks around it ignored).
std::optional<double> leading(const QString& text)
{
    // The pattern tells a text without a number from one whose number is 0: "nil" and "<0.5" give
    // none, while "98.6 %" and ".5" pass on to leadingNumber.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    return leadingNumber(text);
}
// A limit counts only when the whole text is a number.
std::optional<double> limit(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}
} // namespace

// The observation may carry text after its number, the limits may not: "98.2 %" against a lower
// limit of "99" is Below, but a limit of "NMT 5" or an empty one sets no bound. A value equal to a
// limit is within it. Each limit works without the other, and the lower one is tested first.
Marker marker(const QString& observation, const QString& lower, const QString& upper)
{
    const auto v = leading(observation);
    if (!v)
        return Marker::None;
    if (const auto l = limit(lower); l && *v < *l)
        return Marker::Below;
    if (const auto u = limit(upper); u && *v > *u)
        return Marker::Above;
    return Marker::None;
}

QString markerText(Marker m)
{
    switch (m) {
    case Marker::Below:
        return QStringLiteral("\u2193");
    case Marker::Above:
        return QStringLiteral("\u2191");
    case Marker::None:
        break;
    }
    return {};
}

// The empty text is answered apart because split would turn it into a list of one empty string.
QStringList defaultValues(const QString& tdvr)
{
    if (tdvr.isEmpty())
        return {};
    // The two-character break stands first in the pattern; otherwise "a\r\nb" would split twice
    // and give an empty line between a and b.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return tdvr.split(lineBreak);
}

// Drops the first character of the status, where decisionNotice drops two. Both texts hang on how
// the status constants are spelled, so a change to those must be checked in both.
QString decisionQuestion(const QString& status) { return QStringLiteral("Are you sure ") + status.mid(1) + QStringLiteral(" ?"); }

bool isDecision(const QString& status) { return status == kStatusApproved || status == kStatusRejected; }

QString decisionNotice(const QString& itemName, const QString& batch, const QString& status, const QString& arNo,
                       const QDate& arDate)
{
    return itemName + QStringLiteral(" Batch : ") + batch + QLatin1Char(' ') + status.mid(2) +
           QStringLiteral(" under A.R.No. : ") + arNo + QStringLiteral(" Date : ") + formatDate(arDate);
}

} // namespace ArRules

namespace ArStore {

// Finds the serial and the A.R. number for a report about to be inserted. `taken` only counts rows
// and holds nothing back, so the insert must follow in the same transaction, as insertReport does
// it. A re-test draws a revision within its lot's family and keeps reportNo 0; a first test draws
// the next report number.
ArNumbers takeNumbers(Db& db, const ArNumbering& n)
{
    ArNumbers out;
    out.serial = nextNumber(db, positiveSeries(QStringLiteral("srno"), QStringLiteral("artestentmst")));
    auto taken = [&](const QString& arNo) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM artestentmst WHERE arno = ?"), {arNo}).toInt() > 0;
    };
    if (ArRules::isRetest(n.earlierArNo)) {
        // The revision follows the highest one the lot's family holds anywhere in the catalog, not
        // only the one this sample's lot carried: two re-test notes of one lot both carry the
        // parent's revision, and the second report would otherwise take the first one's number.
        out.reportNo = 0;
        // The family is named by its first number: an earlier "AB/RM/240007/R01" gives
        // "AB/RM/240007", which is what revarno holds in all its rows numbered here.
        out.revArNo = ArRules::firstTestOf(n.earlierArNo);
        const QVariantList family{out.revArNo, out.revArNo};
        // The caller's revision is the lowest start. With 1 passed in, 2 as the highest in
        // artestentmst and 1 in plntstock, the new report becomes revision 3. The query also
        // matches arno, so a first report whose revarno is blank still counts, and a table without
        // the family gives 0.
        int highest = n.earlierRevision;
        for (const QString& table : {QStringLiteral("artestentmst"), QStringLiteral("plntstock")})
            highest = qMax(highest, db.scalar(QStringLiteral("SELECT COALESCE(MAX(revision), 0) FROM %1 "
                                                             "WHERE TRIM(revarno) = ? OR TRIM(arno) = ?")
                                                  .arg(table),
                                              family)
                                        .toInt());
        out.revision = highest + 1;
        out.arNo = ArRules::retestArNumber(n.earlierArNo, out.revision);
        while (taken(out.arNo)) // a report numbered outside the family's rows: pass over it
            out.arNo = ArRules::retestArNumber(n.earlierArNo, ++out.revision);
        return out;
    }
    out.reportNo = nextNumber(db, divisionGroupSeries(QStringLiteral("repno"), QStringLiteral("artestentmst"),
                                                      n.firmDivCd, n.billType, n.yearCode.toInt()));
    out.arNo = ArRules::firstTestArNumber(n.firmDivCd, n.division, n.billType, n.yearCode, out.reportNo);
    // A report of a division outside the series' group may hold the number already: pass over it.
    while (taken(out.arNo)) {
        // The number moves together with the text built from it, so the stored repno is the one
        // that can be read in arno.
        ++out.reportNo;
        out.arNo = ArRules::firstTestArNumber(n.firmDivCd, n.division, n.billType, n.yearCode, out.reportNo);
    }
    // A first test heads its own family: with revarno equal to arno, a later re-test finds it
    // through either column.
    out.revArNo = out.arNo;
    return out;
}

namespace {
using K = ColumnKind;
TableColumn text(const char* name, int length, const char* caption)
{
    return {QString::fromLatin1(name), K::Text, length, QString::fromLatin1(caption)};
}
TableColumn col(const char* name, ColumnKind kind) { return {QString::fromLatin1(name), kind, 0, {}}; }

// The report header and its observations, as the catalog declares them.
const ColumnTable& reportColumns()
{
    // insertReport sets its values through this table and headerValues binds its texts through it,
    // so first and later saves work from the same declarations. The reviewer's and approver's
    // stamps (RAdd_By, AAdd_By and their like) are not declared here; stampNew and updateReport
    // write them by plain SQL.
    static const ColumnTable t(
        QStringLiteral("artestentmst"),
        {text("depcd", 3, "Site"), col("srno", K::Whole), text("divcd", 2, "Division"), col("acyr", K::Whole),
         text("billtype", 2, "Bill Type"), text("arno", 20, "A.R. No."), col("repno", K::Whole), col("ardt", K::Date),
         text("artime", 5, "A.R. time"), col("retestdt", K::Date), col("artestdt", K::Date), col("smpyr", K::Whole),
         col("smpno", K::Whole), col("smpdt", K::Date), text("armstno", 12, "Mst_No"), text("itmcd", 10, "Code"),
         col("mfgCD", K::Whole), text("batch", 30, "Batch"), text("exp", 7, "Exp."), text("mfg", 7, "Mfg."),
         col("partycd", K::Whole), col("grrate", K::Qty), col("rate", K::Qty), text("testtype", 200, "Test Type"),
         text("testapproval", 50, "Material"), text("mstrefno", 100, "as per specification"), col("CRQty", K::Qty),
         col("Assay", K::Amount), col("LodWat", K::Amount), col("Extra", K::Amount),
         text("analysedby", 50, "Analysed by"), text("remark", 255, "Remark"), col("altlock", K::Whole),
         text("revarno", 20, "First A.R. No."), col("revision", K::Whole), col("retest", K::Whole),
         text("send_to_review", 3, "Send for review"), text("Add_By", 20, "User"), text("Add_Dt", 16, "Entry time"),
         text("Mod_By", 20, "User"), text("Mod_Dt", 16, "Modification time")});
    return t;
}

const ColumnTable& observationColumns()
{
    static const ColumnTable t(
        QStringLiteral("artestentdet"),
        {text("depcd", 3, "Site"), col("srno", K::Whole), text("divcd", 2, "Division"), col("acyr", K::Whole),
         text("billtype", 2, "Bill Type"), text("arno", 20, "A.R. No."), text("armstno", 12, "Mst_No"),
         col("gsr", K::Whole), col("tsrno", K::Whole), text("tdvr", 2000, "Observation"),
         text("remark", 2000, "Remark")});
    return t;
}
} // namespace

void replaceObservations(Db& db, const ArReport& report, const QString& arNo, const QList<Observation>& rows)
{
    // Deletes the rows stored under the number and inserts the given ones, so an empty list clears
    // them. This transaction keeps the two together for a caller that has none; insertReport and
    // save call it inside their own.
    Transaction t(db);
    // The rows carry the serial and the year of their report's header.
    const QVariantMap head = db.row(QStringLiteral("SELECT srno, acyr FROM artestentmst WHERE arno = ?"), {arNo});
    // Without a stored header the rows get serial 0 and the report's own year. With one, the
    // header's year is used even when the caller's yearCode differs, so the rows stay tied to
    // their header.
    const int serial = head.isEmpty() ? 0 : RowReader(head).whole("srno");
    const int year = head.isEmpty() ? report.yearCode : RowReader(head).whole("acyr");
    db.exec(QStringLiteral("DELETE FROM artestentdet WHERE arno = ?"), {arNo});
    QList<RowValues> lines;
    for (const Observation& o : rows) {
        RowValues v(observationColumns());
        v.set("depcd", report.site)
            .set("srno", serial)
            .set("divcd", report.division)
            .set("acyr", year)
            .set("billtype", report.billType)
            .set("arno", arNo)
            .set("armstno", report.specification)
            .set("gsr", o.row)
            .set("tsrno", o.testSrNo)
            .set("tdvr", o.value)
            .set("remark", o.remark);
        lines.append(v);
    }
    if (!lines.isEmpty())
        insertRows(db, lines);
    t.commit();
}

namespace {
// Inserts a new report and its observations inside the caller's transaction, numbered there; no
// stamps yet.
ArNumbers insertReport(Db& db, const ArReport& r, const ArNumbering& numbering, const QList<Observation>& rows)
{
    // Both checks stand before takeNumbers, so a refused report asks for no number. save tests the
    // specification itself as well, but saveNew relies on the check here.
    if (r.specification.trimmed().isEmpty())
        throw QcRefusal(QStringLiteral("Select Product"));
    if (r.billType.trimmed().isEmpty())
        throw QcRefusal(QStringLiteral("Select the material type."));
    const ArNumbers n = takeNumbers(db, numbering);
    RowValues v(reportColumns());
    // A convRatio of 0 is stored as 1, here as in headerValues and writeVerdict, so the report and
    // its request carry the same factor. altlock 0 marks the report as not released: updateReport
    // changes only such a row, and releaseLot needs it to set the lock.
    v.set("depcd", r.site)
        .set("srno", n.serial)
        .set("divcd", r.division)
        .set("acyr", r.yearCode)
        .set("billtype", r.billType)
        .set("arno", n.arNo)
        .set("repno", n.reportNo)
        .set("ardt", r.arDate)
        .set("artime", r.time)
        .set("retestdt", r.retestDate)
        .set("artestdt", r.testDate)
        .set("smpyr", r.sampleYear)
        .set("smpno", r.sampleNo)
        .set("smpdt", r.sampleDate)
        .set("armstno", r.specification)
        .set("itmcd", r.itemCode)
        .set("mfgCD", r.mfgCode)
        .set("batch", r.batch)
        .set("exp", r.exp)
        .set("mfg", r.mfg)
        .set("partycd", r.partyCode)
        .set("grrate", r.invoiceRate)
        .set("rate", r.rate)
        .set("testtype", r.testType)
        .set("testapproval", r.approval)
        .set("mstrefno", r.reference)
        .set("CRQty", r.convRatio == 0 ? 1.0 : r.convRatio)
        .set("Assay", r.assay)
        .set("LodWat", r.lodWat)
        .set("Extra", r.extra)
        .set("analysedby", r.analysedBy)
        .set("remark", r.remark)
        .set("altlock", 0)
        .set("revarno", n.revArNo)
        .set("revision", n.revision)
        .set("retest", r.retestApplies)
        .set("send_to_review", r.sendToReview);
    db.exec(v.insertSql(), v.values());
    // Comes after the header's insert, because the observations take their serial and year from
    // the stored header.
    replaceObservations(db, r, n.arNo, rows);
    return n;
}
} // namespace

// Stores the report and its observations alone: unlike save, it leaves the test request, the
// labels and the stock as they are. Entry and modification stamps start out equal, both from addBy
// and addDt.
ArNumbers saveNew(Db& db, const ArReport& r, const ArNumbering& numbering, const QList<Observation>& rows)
{
    ArNumbers n;
    saveNumbered(db, [&] {
        n = insertReport(db, r, numbering, rows);
        db.exec(QStringLiteral("UPDATE artestentmst SET Add_By = ?, Add_Dt = ?, Mod_By = ?, Mod_Dt = ? WHERE srno = ?"),
                {textParam(r.addBy), textParam(r.addDt), textParam(r.addBy), textParam(r.addDt), n.serial});
    });
    return n;
}

namespace {
const QString kRefusedTail = QStringLiteral("\nNothing was saved.");

QVariant code(int c) { return c; }

// The values the analyst's (and every later) save writes into the header, in this order:
// ardt, retest, retestdt, send_to_review, testapproval, mstrefno, CRQty, Assay, LodWat, Extra,
// remark, analysedby.
const QString kHeaderSet = QStringLiteral("ardt = ?, retest = ?, retestdt = ?, send_to_review = ?, testapproval = ?, "
                                          "mstrefno = ?, CRQty = ?, Assay = ?, LodWat = ?, Extra = ?, remark = ?, "
                                          "analysedby = ?");
// The values bind by position, so these twelve must keep the order of the placeholders in
// kHeaderSet. updateReport appends the stage's stamps and the A.R. number after them.
QVariantList headerValues(const ArReport& r)
{
    const ColumnTable& t = reportColumns();
    return {dateParam(r.arDate), r.retestApplies ? 1 : 0, dateParam(r.retestDate),
            t.bind(QStringLiteral("send_to_review"), r.sendToReview), t.bind(QStringLiteral("testapproval"), r.approval),
            t.bind(QStringLiteral("mstrefno"), r.reference), roundQty(r.convRatio == 0 ? 1.0 : r.convRatio),
            roundAmount(r.assay), roundAmount(r.lodWat), roundAmount(r.extra), t.bind(QStringLiteral("remark"), r.remark),
            t.bind(QStringLiteral("analysedby"), r.analysedBy)};
}

// The request's lot columns as the report carries them.
const QString kRequestLot = QStringLiteral("divcd = ? AND billtype = ? AND reqno = ? AND reqdt = ? AND itmcd = ? "
                                           "AND COALESCE(mfgcd, -99) = ? AND COALESCE(batch, '') = ? "
                                           "AND COALESCE(exp, '') = ? AND COALESCE(mfg, '') = ?");
// Nine values for the nine placeholders of kRequestLot, in its order; the label update in
// writeVerdict binds the same list. SQL never finds a NULL equal to anything, hence the COALESCE
// in that text: a row without mfgcd is matched by a report whose mfgCode is -99.
QVariantList requestLot(const ArSave& in)
{
    const ArReport& r = in.report;
    return {textParam(r.division), textParam(r.billType), in.reqNo, dateParam(in.reqDate), textParam(r.itemCode),
            code(r.mfgCode), textParam(r.batch), textParam(r.exp), textParam(r.mfg)};
}

// Refuses a sample of a three-step request: that flow enters its A.R. number on the request and
// transfers the lot itself, so a report's release would bring the same grams into stock again.
void refuseThreeStepSample(Db& db, const QString& where, const QVariantList& params, int sampleNo)
{
    // The caller's condition must name its columns through the alias t, and `params` fills that
    // condition alone. sampleNo serves only the message.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM testreqgen t WHERE ") + where + QStringLiteral(" AND ")
                      + threeStepSampleSql(QStringLiteral("t")),
                  params)
            .toInt()
        > 0)
        throw QcRefusal(kThreeStepSampleMessage.arg(sampleNo) + kRefusedTail);
}

void writeVerdict(Db& db, const ArSave& in, const ArNumbers& n, bool isNew)
{
    // Carries the report's status, number and figures to the test request, the labels and, for a
    // receipt, the goods receipt line. The parameters are gathered in the order the SQL text
    // grows: the SET values, the lot, the sample, then the last condition.
    const ArReport& r = in.report;
    const double ratio = r.convRatio == 0 ? 1.0 : r.convRatio;
    QString set = QStringLiteral("matstatus = ?, arno = ?, ardt = ?, arretestdt = ?, crqty = ?, assay = ?, lodwat = ?, "
                                 "extra = ?, QcQaToStr = ?, TestBy = ?");
    QVariantList params{textParam(r.status), textParam(n.arNo), dateParam(r.arDate), dateParam(r.retestDate),
                        roundQty(ratio), roundAmount(r.assay), roundAmount(r.lodWat), roundAmount(r.extra),
                        textParam(r.remark), textParam(r.analysedBy)};
    // The family and the revision are fixed when the report is made, so a later save leaves them
    // alone.
    if (isNew) {
        set += QStringLiteral(", revarno = ?, revision = ?");
        params << textParam(n.revArNo) << n.revision;
    }
    QString where = kRequestLot + QStringLiteral(" AND smpno = ? AND smpdt = ?");
    params += requestLot(in);
    params << r.sampleNo << dateParam(r.sampleDate);
    if (isNew) {
        // Only a request without a report: two workstations never report one sample twice.
        where += QStringLiteral(" AND AcYr = ? AND COALESCE(arno, '0') IN ('0', '') AND COALESCE(trlock, 0) = 0");
        params << r.sampleYear;
    } else {
        where += QStringLiteral(" AND arno = ?");
        params << textParam(n.arNo);
    }
    const int changed = db.execCount(QStringLiteral("UPDATE testreqgen SET ") + set + QStringLiteral(" WHERE ") + where, params);
    // A new report must claim exactly one request. By now its header and observations are inserted
    // already; the exception takes them back with the rest of the transaction.
    if (isNew && changed != 1)
        throw QcRefusal(QStringLiteral("Test request %1 of sample %2 is no longer waiting for a report: it was reported "
                                       "or withdrawn meanwhile.")
                            .arg(in.reqNo)
                            .arg(r.sampleNo)
                        + kRefusedTail);

    // The labels are matched without the sample number, so every label of this request's lot takes
    // the new status.
    db.exec(QStringLiteral("UPDATE lblprn SET MatStatus = ? WHERE DivCD = ? AND billtype = ? AND ReqNo = ? AND ReqDt = ? "
                           "AND ItmCD = ? AND COALESCE(MfgCD, -99) = ? AND COALESCE(Batch, '') = ? "
                           "AND COALESCE(Exp, '') = ? AND COALESCE(Mfg, '') = ?"),
            QVariantList{textParam(r.status)} + requestLot(in));

    // The goods receipt line of the lot carries the A.R. number and the figures (a re-test has none).
    if (in.sourceKind != kReceiptSource)
        return;
    QString line = QStringLiteral(" WHERE DivCD = ? AND billtype = ? AND VRNo = ? AND ItmCD = ? AND COALESCE(MfgCD, -99) = ? "
                                  "AND COALESCE(Batch, '') = ? AND COALESCE(Exp, '') = ? AND COALESCE(Mfg, '') = ? "
                                  "AND smpno = ? AND smpdt = ?");
    QVariantList lineParams{textParam(r.division), textParam(r.billType), in.srnNo, textParam(r.itemCode), code(r.mfgCode),
                            textParam(r.batch), textParam(r.exp), textParam(r.mfg), r.sampleNo, dateParam(r.sampleDate)};
    QVariantList values{dateParam(r.arDate), roundAmount(r.assay), roundAmount(r.lodWat), roundAmount(r.extra)};
    // A new report writes its number on the receipt line. A later save asks for that number in its
    // condition, so its figures reach only a line that carries this report; the number therefore
    // binds last there and first here.
    if (isNew) {
        db.exec(QStringLiteral("UPDATE PurDPlnt SET ARNo = ?, ARDt = ?, Assay = ?, LodWat = ?, Extra = ?") + line,
                QVariantList{textParam(n.arNo)} + values + lineParams);
    } else {
        db.exec(QStringLiteral("UPDATE PurDPlnt SET ARDt = ?, Assay = ?, LodWat = ?, Extra = ?") + line
                    + QStringLiteral(" AND ARNo = ?"),
                values + lineParams + QVariantList{textParam(n.arNo)});
    }
}

// The stamps of a stage on a report saved now.
void stampNew(Db& db, ArStage stage, int serial, const QString& user, const QString& at)
{
    const QVariant u = textParam(user), t = textParam(at);
    switch (stage) {
    case ArStage::Analyst:
        db.exec(QStringLiteral("UPDATE artestentmst SET Add_By = ?, Add_Dt = ?, Mod_By = ?, Mod_Dt = ? WHERE srno = ?"),
                {u, t, u, t, serial});
        break;
    // save refuses a reviewer's new report before it comes to this.
    case ArStage::Reviewer:
        db.exec(QStringLiteral("UPDATE artestentmst SET RAdd_By = ?, RAdd_Dt = ?, RMod_By = ?, RMod_Dt = ? WHERE srno = ?"),
                {u, t, u, t, serial});
        break;
    // An approver who makes the report himself is entered as its maker too, beside the approver's
    // own stamps. Mod_By and Mod_Dt are not written.
    case ArStage::Approver:
        db.exec(QStringLiteral("UPDATE artestentmst SET Add_By = ?, Add_Dt = ?, AAdd_By = ?, AAdd_Dt = ?, AMod_By = ?, "
                               "AMod_Dt = ? WHERE srno = ?"),
                {u, t, u, t, u, t, serial});
        break;
    }
}

// An opened report: the header values (a reviewer writes the same values as the analyst and the
// approver, so the report and its request never disagree) and the stage's stamps; only while the
// report is not released.
void updateReport(Db& db, const ArSave& in, const QString& at)
{
    // The first write: a second workstation's save of the same report waits here, then finds it changed.
    if (claimVersion(db, QStringLiteral("artestentmst"), QStringLiteral("arno = ?"), {textParam(in.arNo)}, in.version,
                     QStringLiteral("Document %1").arg(in.arNo.trimmed()))
        < 0)
        throw QcRefusal(QStringLiteral("A.R. No. %1 is no longer stored.").arg(in.arNo) + kRefusedTail);
    const QVariant u = textParam(in.user), t = textParam(at);
    QString stamps;
    QVariantList stampValues;
    switch (in.stage) {
    case ArStage::Analyst:
        stamps = QStringLiteral("Mod_By = ?, Mod_Dt = ?");
        stampValues = {u, t};
        break;
    case ArStage::Reviewer:
        // The first reviewer and the time of that first review stay, while RMod_By and RMod_Dt
        // follow each save. Both CASE tests see RAdd_By as it was before this UPDATE, so the name
        // and the time are filled together or not at all.
        stamps = QStringLiteral("RAdd_By = CASE WHEN COALESCE(RAdd_By, '') = '' THEN ? ELSE RAdd_By END, "
                                "RAdd_Dt = CASE WHEN COALESCE(RAdd_By, '') = '' THEN ? ELSE RAdd_Dt END, "
                                "RMod_By = ?, RMod_Dt = ?");
        stampValues = {u, t, u, t};
        break;
    case ArStage::Approver:
        // The first placeholder here is the time, so the values run t, u, u, t and not in the name
        // and time pairs of the other stages. The CASE still sees the old AAdd_By, although the
        // same statement sets it.
        stamps = QStringLiteral("AAdd_Dt = CASE WHEN COALESCE(AAdd_By, '') = '' THEN ? ELSE AAdd_Dt END, "
                                "AAdd_By = ?, AMod_By = ?, AMod_Dt = ?");
        stampValues = {t, u, u, t};
        break;
    }
    const int changed = db.execCount(QStringLiteral("UPDATE artestentmst SET ") + kHeaderSet + QStringLiteral(", ") + stamps
                                         + QStringLiteral(" WHERE arno = ? AND altlock = 0"),
                                     headerValues(in.report) + stampValues + QVariantList{textParam(in.arNo)});
    // claimVersion has already found the report by its number, so a count of 0 means that altlock
    // is set.
    if (changed != 1)
        throw QcRefusal(QStringLiteral("A.R. No. %1 has been released, so it can no longer be changed.").arg(in.arNo) +
                        kRefusedTail);
}
} // namespace

// Gives the row version that a caller passes back in ArSave::version when it saves the opened
// report; updateReport claims the row with it and so notices a save made in between.
int version(Db& db, const QString& arNo)
{
    return db.scalar(QStringLiteral("SELECT RowVer FROM artestentmst WHERE arno = ?"), {textParam(arNo.trimmed().toUpper())}).toInt();
}

// Stores a report at one of the three stages. A blank arNo means a new report, any other an opened
// one. The checks that need no database come first, before the transaction starts.
ArSaved save(Db& db, const ArSave& in)
{
    const ArReport& r = in.report;
    if (r.specification.trimmed().isEmpty())
        throw QcRefusal(QStringLiteral("Select Product"));
    const bool isNew = in.arNo.trimmed().isEmpty();
    if (isNew && in.stage == ArStage::Reviewer)
        throw QcRefusal(QStringLiteral("A reviewer reviews saved reports; a new report is made by an analyst or an approver."));
    // Together with the release check below, this leaves an analyst or a reviewer only an
    // undecided status without a release. An approver may also save undecided, again without a
    // release.
    if (ArRules::isDecision(r.status) && in.stage != ArStage::Approver)
        throw QcRefusal(QStringLiteral("Only an approver decides a report."));
    // A decided status and the release go together: the status on the request always tells
    // whether the lot was released.
    if (in.release != ArRules::isDecision(r.status))
        throw QcRefusal(in.release ? QStringLiteral("Only an approved or rejected report releases its lot.")
                                   : QStringLiteral("A decision is saved only with the release of its lot."));
    // Taken once, before the block, so all stamps of this save show the same moment.
    const QString at = formatStamp(in.now);

    ArSaved out;
    saveNumbered(db, [&] {
        // Starts each run of the block from empty, so that a run after a failed one could not
        // carry over its numbers or its released flag.
        out = ArSaved{};
        // Asked here for a new report only; releaseLot asks again by the request's own key, which
        // covers opened reports before their lot moves.
        if (isNew)
            refuseThreeStepSample(db, QStringLiteral("t.divcd = ? AND t.depcd = ? AND t.billtype = ? AND t.smpno = ? "
                                                     "AND t.smpdt = ?"),
                                  {textParam(r.division), textParam(r.site), textParam(r.billType), r.sampleNo,
                                   dateParam(r.sampleDate)},
                                  r.sampleNo);
        if (isNew) {
            // The A.R. time is set once, on a copy of the report. kHeaderSet has no artime, so
            // later saves keep the time of the first.
            ArReport withTime = r;
            withTime.time = in.now.toString(QStringLiteral("hh:mm"));
            out.numbers = insertReport(db, withTime, in.numbering, in.rows);
            stampNew(db, in.stage, out.numbers.serial, in.user, at);
        } else {
            updateReport(db, in, at);
            // An opened report keeps the numbers it has: they are read from its stored header, not
            // taken from the caller's numbering. The braces below fill serial, report number, A.R.
            // number, first number and revision in that order.
            const QVariantMap h = db.row(QStringLiteral("SELECT srno, acyr, repno, revarno, revision FROM artestentmst "
                                                        "WHERE arno = ?"),
                                         {textParam(in.arNo)});
            const RowReader hr(h);
            out.numbers = {hr.whole("srno"), hr.whole("repno"), in.arNo.trimmed(), hr.rawText("revarno"),
                           hr.whole("revision")};
            replaceObservations(db, r, out.numbers.arNo, in.rows);
        }
        // Must come before releaseLot, which finds the request by the arno written here and reads
        // ardt, crqty, revarno and revision back from that row.
        writeVerdict(db, in, out.numbers, isNew);
        if (in.release) {
            ArRelease rel{r.site,         r.division,   r.billType, r.sampleNo, out.numbers.arNo,
                          in.reqNo,       in.reqDate,   r.retestDate, r.assay, r.lodWat,
                          r.extra,        r.status};
            // false means that no unlocked request carries this number. Throwing here also undoes
            // the verdict and the report written above.
            if (!releaseLot(db, rel))
                throw QcRefusal(QStringLiteral("The lot of A.R. No. %1 has been released already.").arg(out.numbers.arNo) +
                                kRefusedTail);
            out.released = true;
            // The workstations hear of the release with it: written in its transaction, never without it.
            notifyWorkstations(db, QStringLiteral("AR"),
                               ArRules::decisionNotice(in.itemName, r.batch, r.status, out.numbers.arNo, r.arDate), in.now);
        }
    });
    return out;
}

// Locks the request, passes the lot to LotStore, then locks the report and its labels. It opens no
// transaction of its own, so it must be called inside one: when a later step throws, the request's
// lock and the lot's entry have to be undone with it.
bool releaseLot(Db& db, const ArRelease& in)
{
    const QVariantMap req = db.row(QStringLiteral("SELECT * FROM testreqgen WHERE divcd = ? AND billtype = ? "
                                                  "AND COALESCE(trlock, 0) = 0 AND smpno = ? AND arno = ? "
                                                  "ORDER BY AcYr, reqno"),
                                   {textParam(in.division), textParam(in.billType), in.sampleNo, textParam(in.arNo)});
    // Nothing has been written yet, so a caller may take false as "not waiting for release" and go
    // on.
    if (req.isEmpty())
        return false;
    const RowReader q(req);
    refuseThreeStepSample(db, QStringLiteral("t.billtype = ? AND t.AcYr = ? AND t.reqno = ?"),
                          {textParam(in.billType), q.whole("acyr"), q.whole("reqno")}, in.sampleNo);
    const auto refused = [&](const QString& what) {
        throw DbError(QStringLiteral("A.R. No. %1: %2").arg(in.arNo, what) + kRefusedTail);
    };
    // The request first, by a guarded update: of two approvers releasing at once, one does it.
    if (db.execCount(QStringLiteral("UPDATE testreqgen SET trlock = 1 WHERE billtype = ? AND AcYr = ? AND reqno = ? "
                                    "AND COALESCE(trlock, 0) = 0"),
                     {textParam(in.billType), q.whole("acyr"), q.whole("reqno")})
        != 1)
        refused(QStringLiteral("its test request was released by another workstation meanwhile."));

    // The lot's identity, quantity, rate and numbers come from the stored request; the retest
    // date, the three figures and the decision come from the caller.
    LotRelease lot;
    lot.itemCode = q.rawText("itmcd");
    lot.mfgCode = q.whole("mfgcd", kNoneCode);
    lot.batch = q.rawText("batch");
    lot.exp = q.rawText("exp");
    lot.mfg = q.rawText("mfg");
    lot.srnNo = q.whole("srnno");
    lot.srnDate = q.date("srndt");
    lot.sampleNo = q.whole("smpno");
    lot.sampleDate = q.date("smpdt");
    // A re-test is known only by this exact remark on the request. The flag goes into
    // requestIntoStock below, so another wording would have the quantity counted as that of a
    // first test.
    lot.retest = q.rawText("remark") == kRetestRemark;
    lot.rate = issueUnitRate(q.number("rate"), q.number("crqty"));
    // What this request line brings, as the movement kind "IN" counts it.
    lot.added = requestIntoStock(q.number("qty"), q.number("crqty"), q.number("sqty"), lot.retest);
    lot.arNo = q.text("arno");
    lot.arDate = q.date("ardt");
    lot.retestDate = in.retestDate;
    lot.revArNo = q.text("revarno");
    lot.revision = q.whole("revision");
    lot.assay = in.assay;
    lot.lodWat = in.lodWat;
    lot.extra = in.extra;
    lot.decision = in.status;
    LotStore(db, in.site).release(lot);

    // Exactly one unreleased report must match the request's division and item as well as the
    // sample and the number. The lot has been handed to LotStore by now, so a mismatch has to
    // throw and not merely return false.
    if (db.execCount(QStringLiteral("UPDATE artestentmst SET altlock = 1 WHERE billtype = ? AND divcd = ? AND depcd = ? "
                                    "AND itmcd = ? AND smpno = ? AND arno = ? AND altlock = 0"),
                     {textParam(in.billType), textParam(q.rawText("divcd")), textParam(in.site), textParam(lot.itemCode),
                      in.sampleNo, textParam(in.arNo)})
        != 1)
        refused(QStringLiteral("the report is not in the catalog or was released already."));
    // Approved and rejected lots get the same label locks: the status is not looked at here and
    // travels only in lot.decision. The rows are chosen by the caller's reqNo and reqDate, so
    // these must belong to the request found above.
    db.exec(QStringLiteral("UPDATE lblprn SET QLblLock = 1, UTLblLock = 1, ARLblLock = 0, AltLock = 1 "
                           "WHERE DivCD = ? AND billtype = ? AND ReqNo = ? AND ReqDt = ?"),
            {textParam(in.division), textParam(in.billType), in.reqNo, dateParam(in.reqDate)});
    return true;
}

QList<QVariantMap> completedReports(Db& db, const QString& division, const QString& site, int yearCode, const QDate& from,
                                    const QDate& to, const QString& billType)
{
    // Both ends of the date range are included. There is no condition on altlock, so reports not
    // yet released are listed too. The outer join keeps a report whose item is not in MstItem,
    // with an empty name. The highest serial comes first.
    return db.rows(QStringLiteral("SELECT e.srno AS srno, e.smpno AS smpno, e.smpdt AS smpdt, e.arno AS arno, "
                                  "e.ardt AS ardt, e.artime AS artime, e.itmcd AS itmcd, i.ItmNM AS itmnm, "
                                  "e.analysedby AS analysedby, e.RMod_By AS rmod_by, e.AMod_By AS amod_by "
                                  "FROM artestentmst e LEFT JOIN MstItem i ON i.ItmCD = e.itmcd "
                                  "WHERE e.divcd = ? AND e.depcd = ? AND e.acyr = ? AND e.ardt >= ? AND e.ardt <= ? "
                                  "AND e.billtype = ? ORDER BY e.srno DESC"),
                   {textParam(division), textParam(site), yearCode, dateParam(from), dateParam(to), textParam(billType)});
}

QHash<int, QString> observations(Db& db, const QString& arNo)
{
    // Keyed by the test's number, not by the row. Should one test have two rows, the later insert
    // replaces the earlier, and the order by gsr makes that the row with the higher gsr.
    QHash<int, QString> out;
    for (const QVariantMap& m :
         db.rows(QStringLiteral("SELECT tsrno, tdvr FROM artestentdet WHERE arno = ? ORDER BY gsr"), {arNo.trimmed()})) {
        const RowReader r(m);
        out.insert(r.whole("tsrno"), r.rawText("tdvr"));
    }
    return out;
}

} // namespace ArStore

} // namespace tarex
