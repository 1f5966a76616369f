/*
 * Reads the rows of the three-step request form from the database and turns them into records.
 * stepListPlan() maps the form's mode and switch to a list, and list() runs the query for it;
 * find() and load() fetch a single request instead. All of them end in readRow(), so every query
 * has to deliver its columns under the names read there. Nothing here writes to the database.
 */
#include "qc_requests/ThreeStepRequestStore.h"
#include "frame/ListHelpers.h"
#include "catalog/Numbering.h"
#include "platform/Numbers.h"

#include <QStringList>
#include <utility>

namespace tarex {

namespace {

// The columns a list or find reads, by the names the form knows them by.
const QString kRequestColumns = QStringLiteral(
    "RefNo AS BillNo, RefDt AS BillDt, srnno, srndt, smpno, smpdt, arno, ardt, accode, Name, itmcd, ItmNm, "
    "IPack, IUnit, OPack, OUnit, mfgcd, MfgNM, Batch, Mfg, Exp, Qty, testweight, strtoqcqa, sendby, qcqatostr, "
    "testby, Assay, LodWat, Extra, Remark, MatStatus, billtype, partycd, PartyNM, AcYr AS acyr, CRQty, grrate, "
    "Rate, testtype, lblreq");

// The pending lines' columns with the value that stands in when the pending view has no column of
// that name (an empty fallback is NULL). The view's own column always wins.
const QList<std::pair<QString, QString>>& pendingColumns()
{
    // Each pair is a column name and the SQL text used in its place. Text values carry their own
    // SQL quotes, because the fallback is pasted into the statement as it stands. "@vrdate" is a
    // marker that pendingStatement() replaces before the SQL is built.
    static const QList<std::pair<QString, QString>> cols = {
        {QStringLiteral("srnno"), {}}, {QStringLiteral("srndt"), {}},
        {QStringLiteral("BillNo"), {}}, {QStringLiteral("BillDt"), {}},
        {QStringLiteral("smpno"), QStringLiteral("''")}, {QStringLiteral("smpdt"), {}},
        {QStringLiteral("arno"), QStringLiteral("''")}, {QStringLiteral("ardt"), QStringLiteral("@vrdate")},
        {QStringLiteral("accode"), {}}, {QStringLiteral("Name"), {}},
        {QStringLiteral("itmcd"), {}}, {QStringLiteral("ItmNm"), {}},
        {QStringLiteral("IPack"), {}}, {QStringLiteral("IUnit"), {}},
        {QStringLiteral("OPack"), {}}, {QStringLiteral("OUnit"), {}},
        {QStringLiteral("mfgcd"), {}}, {QStringLiteral("MfgNM"), {}},
        {QStringLiteral("Batch"), {}}, {QStringLiteral("Mfg"), {}}, {QStringLiteral("Exp"), {}},
        {QStringLiteral("Qty"), {}}, {QStringLiteral("testweight"), {}},
        {QStringLiteral("StrToQcQa"), QStringLiteral("''")}, {QStringLiteral("SendBy"), QStringLiteral("''")},
        {QStringLiteral("QcQaToStr"), QStringLiteral("''")}, {QStringLiteral("TestBy"), QStringLiteral("''")},
        {QStringLiteral("assay"), QStringLiteral("0")}, {QStringLiteral("lodwat"), QStringLiteral("0")},
        {QStringLiteral("extra"), QStringLiteral("0")},
        {QStringLiteral("Remark"), {}},
        {QStringLiteral("MatStatus"), QStringLiteral("'U-Material Undertest'")},
        {QStringLiteral("billtype"), {}},
        {QStringLiteral("partycd"), {}}, {QStringLiteral("PartyNM"), {}},
        {QStringLiteral("acyr"), QStringLiteral("''")},
        {QStringLiteral("sr"), QStringLiteral("0")},
        {QStringLiteral("CRQty"), QStringLiteral("1")},
        {QStringLiteral("grrate"), {}}, {QStringLiteral("Rate"), {}},
        {QStringLiteral("testtype"), QStringLiteral("'IP'")},
        {QStringLiteral("lblreq"), {}},
    };
    return cols;
}

// The same name serves the column lookup and the FROM clause, so the columns checked are those of
// the view that is read.
const QString kPendingView = QStringLiteral("TReqInwView");

// A missing column and a NULL are treated alike: both give the fallback, while a stored 0 stays 0.
double number(const QVariantMap& r, const char* key, double fallback = 0)
{
    const QVariant v = r.value(QLatin1String(key));
    return v.isNull() || !v.isValid() ? fallback : v.toDouble();
}

QString text(const QVariantMap& r, const char* key) { return variantText(r.value(QLatin1String(key))); }
QDate date(const QVariantMap& r, const char* key) { return variantDate(r.value(QLatin1String(key))); }

// A whole number read as text: "15" whether the column is an integer, a numeric or a text.
QString wholeText(const QVariantMap& r, const char* key)
{
    const QString t = text(r, key).trimmed();
    bool ok = false;
    const double d = t.toDouble(&ok);
    // Only a value without a fraction is rewritten: "15.0" becomes "15", while "15.5" and a text
    // such as "RM/7" come back trimmed but otherwise unchanged. Empty text fails the conversion
    // and stays empty.
    if (ok && d == double(qint64(d)))
        return QString::number(qint64(d));
    return t;
}

// Keys are looked up in lower case, and the reference number is read as "billno", which is why the
// request query renames RefNo and RefDt.
ThreeStepRequestRow readRow(const QVariantMap& r)
{
    ThreeStepRequestRow row;
    row.srnNo = wholeText(r, "srnno");
    row.srnDate = date(r, "srndt");
    row.refNo = text(r, "billno").trimmed();
    row.refDate = date(r, "billdt");
    row.sampleNo = wholeText(r, "smpno");
    row.sampleDate = date(r, "smpdt");
    row.arNo = text(r, "arno");
    row.arDate = date(r, "ardt");
    row.supplierCode = text(r, "accode");
    row.supplierName = text(r, "name");
    row.materialCode = text(r, "itmcd");
    row.materialName = text(r, "itmnm");
    row.pack = text(r, "ipack");
    row.packUnit = number(r, "iunit");
    row.outerPack = text(r, "opack");
    row.outerUnit = number(r, "ounit");
    // The code stays a variant so that NULL remains different from 0; the list then shows an empty
    // cell for it.
    row.manufacturerCode = r.value(QStringLiteral("mfgcd"));
    row.manufacturerName = text(r, "mfgnm");
    row.batch = text(r, "batch");
    row.mfg = text(r, "mfg");
    row.exp = text(r, "exp");
    row.qty = number(r, "qty");
    row.sampleQty = number(r, "testweight");
    row.toBeTestedFor = text(r, "strtoqcqa");
    row.sentBy = text(r, "sendby");
    row.qcRemark = text(r, "qcqatostr");
    row.testedBy = text(r, "testby");
    row.assay = number(r, "assay");
    row.lodWat = number(r, "lodwat");
    row.extra = number(r, "extra");
    row.remark = text(r, "remark");
    row.status = text(r, "matstatus");
    row.billType = text(r, "billtype");
    row.thirdPartyCode = r.value(QStringLiteral("partycd"));
    row.thirdPartyName = text(r, "partynm");
    row.requestYear = wholeText(r, "acyr");
    // Only the pending query selects sr, so a record read from a request has line number 0.
    row.lineNo = int(number(r, "sr"));
    // A missing or NULL ratio becomes 1, not 0, the same value the pending query puts in when its
    // view lacks the column.
    row.convRatio = number(r, "crqty", 1);
    row.grRate = number(r, "grrate");
    row.rate = number(r, "rate");
    // Only NULL or a missing column becomes "IP"; an empty text is kept as it is.
    const QVariant tt = r.value(QStringLiteral("testtype"));
    row.testType = tt.isNull() || !tt.isValid() ? QStringLiteral("IP") : tt.toString();
    row.labelsRequired = int(number(r, "lblreq"));
    return row;
}

// Keeps the order of the query, which is the order the rows have on screen.
QList<ThreeStepRequestRow> readRows(const QList<QVariantMap>& rows)
{
    QList<ThreeStepRequestRow> out;
    out.reserve(rows.size());
    for (const QVariantMap& r : rows)
        out.append(readRow(r));
    return out;
}

} // namespace

// The switch moves a mode one step on: "T" goes from pending to under test, "Q" from under test to
// decided. "A" shows the decided list whatever the switch says, and any other mode returns the
// plan with its defaults.
StepListPlan stepListPlan(const QString& mode, bool switchOn)
{
    StepListPlan p;
    if (mode == QLatin1String("T")) {
        p.list = switchOn ? StepList::UnderTest : StepList::Pending;
        p.title = switchOn ? QStringLiteral("List of material sent for testing")
                           : QStringLiteral("List of material pending for testing");
        // In mode "T" exactly one of the two column pairs is shown: the reference columns for
        // pending lines, the A.R. columns once the switch is on.
        p.referenceColumns = !switchOn;
        p.arColumns = switchOn;
    } else if (mode == QLatin1String("Q")) {
        p.list = switchOn ? StepList::Decided : StepList::UnderTest;
        p.title = switchOn ? QStringLiteral("List of material sent for further process")
                           : QStringLiteral("List of material came for testing");
    } else if (mode == QLatin1String("A")) {
        p.list = StepList::Decided;
        p.title = QStringLiteral("List of material came for further process");
    }
    return p;
}

namespace ThreeStepRequests {

// Builds the SELECT from the columns the view really has, so a view that lacks some of them can
// still be listed. The result holds one placeholder, for the division, which the caller binds.
QString pendingStatement(Db& db)
{
    const QStringList have = db.columns(kPendingView);
    // An empty column list is taken to mean that the view is absent; stopping here gives a clear
    // message in place of an SQL error.
    if (have.isEmpty())
        throw DbError(QStringLiteral("The list of lines pending for testing (%1) is not in this catalog.").arg(kPendingView));
    // The wanted name is lowered before the search, so this relies on db.columns() giving
    // lower-case names.
    const auto has = [&](const QString& c) { return have.contains(c.toLower()); };
    QStringList select;
    for (const auto& [name, fallback] : pendingColumns()) {
        if (has(name)) {
            select.append(sqlName(name));
            continue;
        }
        // For a view without CRQty this selects 1 under the name CRQty, so readRow() finds the
        // same keys whichever columns exist.
        QString value = fallback.isEmpty() ? QStringLiteral("NULL") : fallback;
        // The A.R. date falls back to the note date if the view has one, and to NULL if not; the
        // marker itself must not reach the SQL.
        if (value == QLatin1String("@vrdate"))
            value = has(QStringLiteral("vrdate")) ? QStringLiteral("vrdate") : QStringLiteral("NULL");
        select.append(value + QStringLiteral(" AS ") + sqlName(name));
    }
    // Sorts by whichever of the two columns exist. With neither, the ORDER BY is left out and the
    // row order is up to the database.
    QStringList order;
    for (const QString& c : {QStringLiteral("vrno"), QStringLiteral("vrdate")})
        if (has(c))
            order.append(c);
    return QStringLiteral("SELECT %1 FROM %2 WHERE divcd = ? AND smpno = 0%3")
        .arg(select.join(QStringLiteral(", ")), kPendingView,
             order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")));
}

// Filters by division alone, so rows of every site and year the views hold are listed, unlike
// find() and load().
QList<ThreeStepRequestRow> list(Db& db, StepList which, const QString& division)
{
    switch (which) {
    case StepList::None:
        return {};
    case StepList::Pending:
        return readRows(db.rows(pendingStatement(db), {division}));
    case StepList::UnderTest:
        // TReqQCView is treqqcview (names are not case-sensitive): every request, of which the ones
        // sent for testing have no A.R. number yet and have not been transferred.
        return readRows(db.rows(QStringLiteral("SELECT %1 FROM TReqQCView WHERE divcd = ? AND trlock = 0 AND "
                                               "(arno IS NULL OR arno IN ('', '0', 'RM/0', 'PM/0', 'FG/0')) "
                                               "ORDER BY smpno, smpdt")
                                    .arg(kRequestColumns),
                                {division}));
    // No test on the A.R. number is made here; which requests count as decided is left to the
    // view.
    case StepList::Decided:
        return readRows(db.rows(QStringLiteral("SELECT %1 FROM TReqAMView WHERE divcd = ? ORDER BY arno, ardt")
                                    .arg(kRequestColumns),
                                {division}));
    }
    return {};
}

// Mode "T" searches by sample number, any other mode by A.R. number. Several requests can match,
// for example sample 15 under two bill types; the sort then makes the lowest bill type win.
std::optional<ThreeStepRequestRow> find(Db& db, const QString& division, const QString& site, int year,
                                        const QString& mode, const QString& typed)
{
    const bool bySample = mode == QLatin1String("T");
    const QString sql = QStringLiteral("SELECT %1 FROM treqqcview WHERE DivCD = ? AND DepCD = ? AND AcYr = ? AND %2 = ? "
                                       "ORDER BY billtype, smpno")
                            .arg(kRequestColumns, bySample ? QStringLiteral("smpno") : QStringLiteral("arno"));
    // A sample number is compared as a number taken from the typed text, an A.R. number as the
    // exact text typed, with no trimming.
    const QVariant value = bySample ? QVariant(qint64(leadingNumber(typed))) : QVariant(typed);
    const auto rows = db.rows(sql, {division, site, year, value});
    if (rows.isEmpty())
        return std::nullopt;
    return readRow(rows.first());
}

// Unlike find(), the key includes the bill type, so a sample number used under two bill types
// still leads to the intended request.
std::optional<ThreeStepRequestRow> load(Db& db, const ThreeStepRequestKey& key)
{
    const auto r = db.row(QStringLiteral("SELECT %1 FROM treqqcview WHERE DivCD = ? AND DepCD = ? AND AcYr = ? "
                                         "AND billtype = ? AND smpno = ?")
                              .arg(kRequestColumns),
                          {key.division, key.site, key.year, key.billType, key.sampleNo});
    if (r.isEmpty())
        return std::nullopt;
    return readRow(r);
}

// The series is set by bill type and year only; no division or site is passed, so a caller cannot
// ask for the last number of one division.
int lastSampleNumber(Db& db, const QString& billType, int year)
{
    return lastNumber(db, billYearSeries(QStringLiteral("smpno"), QStringLiteral("testreq"), year, billType));
}

} // namespace ThreeStepRequests

} // namespace tarex
