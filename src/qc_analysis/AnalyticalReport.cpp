#include "qc_analysis/AnalyticalReport.h"
#include "frame/MonthYear.h"
#include "frame/Numbering.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "qc_analysis/TestLibrary.h"

#include <QRegularExpression>
#include <optional>

namespace tarex {

namespace ArRules {

bool isRetest(const QString& earlierArNo)
{
    const QString t = earlierArNo.trimmed();
    return !t.isEmpty() && t != QStringLiteral("0");
}

QString firstTestArNumber(const QString& firmDivCd, const QString& division, const QString& billType,
                          const QString& yearCode, int reportNo)
{
    QString out;
    if (firmDivCd.trimmed().toUpper() != QStringLiteral("AL"))
        out = division.trimmed().toUpper() + QLatin1Char('/');
    return out + billType.trimmed().toUpper() + QLatin1Char('/') + yearCode.trimmed().left(2) +
           QStringLiteral("%1").arg(reportNo, 4, 10, QLatin1Char('0'));
}

QString firstTestOf(const QString& arNo)
{
    static const QRegularExpression revisionSuffix(QStringLiteral("(/R\\d\\d+)+$"));
    QString base = arNo.trimmed();
    base.remove(revisionSuffix);
    return base;
}

QString retestArNumber(const QString& firstArNo, int revision)
{
    return firstTestOf(firstArNo) + QStringLiteral("/R") + QStringLiteral("%1").arg(revision, 2, 10, QLatin1Char('0'));
}

QString printedArNumber(const QString& arNo, const QString& status)
{
    if (status.startsWith(QLatin1Char('A')) || status.startsWith(QLatin1Char('R')))
        return arNo;
    return QStringLiteral("TMP/") + arNo;
}

QDate retestDate(const QDate& arDate, int months)
{
    return months > 0 ? arDate.addMonths(months) : arDate; // addMonths keeps the last day of a short month
}

bool retestAfterExpiry(const QDate& retest, const QString& expiryMonth)
{
    const QDate exp = monthYearDate(expiryMonth);
    if (!exp.isValid() || !retest.isValid())
        return false;
    return retest.year() * 12 + retest.month() > exp.year() * 12 + exp.month();
}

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

QStringList defaultValues(const QString& tdvr)
{
    if (tdvr.isEmpty())
        return {};
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return tdvr.split(lineBreak);
}

} // namespace ArRules

namespace ArStore {

ArNumbers takeNumbers(Db& db, const ArNumbering& n)
{
    ArNumbers out;
    out.serial = nextNumber(db, positiveSeries(QStringLiteral("srno"), QStringLiteral("artestentmst")));
    auto taken = [&](const QString& arNo) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM artestentmst WHERE arno = ?"), {arNo}).toInt() > 0;
    };
    if (ArRules::isRetest(n.earlierArNo)) {
        out.reportNo = 0;
        out.revision = n.earlierRevision + 1;
        out.arNo = ArRules::retestArNumber(n.earlierArNo, out.revision);
        out.revArNo = ArRules::firstTestOf(n.earlierArNo);
        if (taken(out.arNo))
            throw QcRefusal(QStringLiteral("A.R. No. %1 already exists: this sample's re-test has been reported; "
                                           "nothing was saved.")
                                .arg(out.arNo));
        return out;
    }
    out.reportNo = nextNumber(db, divisionGroupSeries(QStringLiteral("repno"), QStringLiteral("artestentmst"),
                                                      n.firmDivCd, n.billType, n.yearCode.toInt()));
    out.arNo = ArRules::firstTestArNumber(n.firmDivCd, n.division, n.billType, n.yearCode, out.reportNo);
    // A report of a division outside the series' group may hold the number already: pass over it.
    while (taken(out.arNo)) {
        ++out.reportNo;
        out.arNo = ArRules::firstTestArNumber(n.firmDivCd, n.division, n.billType, n.yearCode, out.reportNo);
    }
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
    Transaction t(db);
    db.exec(QStringLiteral("DELETE FROM artestentdet WHERE arno = ?"), {arNo});
    QList<RowValues> lines;
    int srNo = 0;
    for (const Observation& o : rows) {
        RowValues v(observationColumns());
        v.set("depcd", report.site)
            .set("srno", ++srNo)
            .set("divcd", report.division)
            .set("acyr", report.yearCode)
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

ArNumbers saveNew(Db& db, const ArReport& r, const ArNumbering& numbering, const QList<Observation>& rows)
{
    if (r.specification.trimmed().isEmpty())
        throw QcRefusal(QStringLiteral("Select Product"));
    if (r.billType.trimmed().isEmpty())
        throw QcRefusal(QStringLiteral("Select the material type."));
    ArNumbers n;
    saveNumbered(db, [&] {
        n = takeNumbers(db, numbering);
        RowValues v(reportColumns());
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
            .set("send_to_review", r.sendToReview)
            .set("Add_By", r.addBy)
            .set("Add_Dt", r.addDt)
            .set("Mod_By", r.addBy)
            .set("Mod_Dt", r.addDt);
        db.exec(v.insertSql(), v.values());
        replaceObservations(db, r, n.arNo, rows);
    });
    return n;
}

QHash<int, QString> observations(Db& db, const QString& arNo)
{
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
