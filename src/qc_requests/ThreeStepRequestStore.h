#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace tarex {

// The three-step test requests (table testreq): the store raises a request for a received or
// re-tested lot line (mode T), quality control records the analytical report and the decision
// (mode Q), and the stores release the tested quantity into usable stock (mode A). Requests are
// numbered by sample number per bill type and calendar year (AcYr is the year of the server's date
// at login). This file holds what the form TestRequest reads: its three lists, the find, the load
// of one request by its key and the last sample number. Nothing here writes.

// One row of the form's list, or one request found: every value the form shows of it.
struct ThreeStepRequestRow {
    QString srnNo;      // store receipt note of the lot
    QDate srnDate;
    QString refNo;      // the supplier's bill number, or the re-test note number of a re-test line
    QDate refDate;
    QString sampleNo;   // as listed: "0" for a pending line, empty when the row has none
    QDate sampleDate;
    QString arNo;       // as listed: the placeholder "RM/0" until the analytical report
    QDate arDate;
    QString supplierCode, supplierName;
    QString materialCode, materialName;
    QString pack;
    double packUnit = 0;
    QString outerPack;
    double outerUnit = 0;
    QVariant manufacturerCode;
    QString manufacturerName;
    QString batch, mfg, exp; // months "mm/yyyy"
    double qty = 0;
    double sampleQty = 0;    // a pending line: the material's test weight; a request: its sample quantity
    QString toBeTestedFor, sentBy, qcRemark, testedBy;
    double assay = 0, lodWat = 0, extra = 0;
    QString remark;          // "RE-TEST" on a re-test note line
    QString status;          // "U-Material Undertest", "A-Material Approved", ...
    QString billType;
    QVariant thirdPartyCode;
    QString thirdPartyName;
    QString requestYear;     // acyr of the request; of a pending line, its note's year code
    int lineNo = 0;          // a pending line's Sr on its note (1 on a re-test note); 0 on a request
    double convRatio = 1;
    double grRate = 0, rate = 0;
    QString testType = QStringLiteral("IP");
    int labelsRequired = 0;

    // 11 for a re-test note line (remark exactly "RE-TEST"), 10 for a goods receipt line.
    int sourceKind() const { return remark == QLatin1String("RE-TEST") ? 11 : 10; }
};

// The lists of the form: by mode ("T", "Q", "A" or none) and list switch, which list shows, its
// title (LblDisplay) and whether the reference columns (3, 4) and the A.R. columns (7, 8) show.
enum class StepList { None, Pending, UnderTest, Decided };
struct StepListPlan {
    StepList list = StepList::None;
    QString title;
    bool referenceColumns = false;
    bool arColumns = true;
};
StepListPlan stepListPlan(const QString& mode, bool switchOn);

// The full key of a request.
struct ThreeStepRequestKey {
    QString division;
    QString site;
    int year = 0;      // the calendar year of the request (AcYr)
    QString billType;
    int sampleNo = 0;
};

namespace ThreeStepRequests {

// The rows of a list for a division, in the list's order: pending lines (the goods receipt and
// re-test note lines that have no request yet, from TReqInwView) by voucher number and date; the
// requests sent for testing by sample number and date; the decided ones by A.R. number and date.
QList<ThreeStepRequestRow> list(Db& db, StepList which, const QString& division);

// The pending-line statement: the pending view's own columns first, and for the columns it lacks
// the fallback values (no request, status "U-Material Undertest", test type "IP", zero results).
QString pendingStatement(Db& db);

// The find of the form: a request of the division, site and year; in mode T by its sample number
// (the numeric value of the typed text), in every other mode (also none) by its A.R. number (the
// typed text as it stands).
std::optional<ThreeStepRequestRow> find(Db& db, const QString& division, const QString& site, int year,
                                        const QString& mode, const QString& typed);

// One request by its full key, of any year (the ledgers open the request behind a listed line).
std::optional<ThreeStepRequestRow> load(Db& db, const ThreeStepRequestKey& key);

// The highest sample number of a bill type and year; 0 when there is none.
int lastSampleNumber(Db& db, const QString& billType, int year);

} // namespace ThreeStepRequests

} // namespace tarex
