#pragma once
#include "platform/Db.h"
#include "qc_analysis/Specification.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarex {

// Analytical test reports (A.R.): their numbers and dates, the limit marker of an observation and
// the observations stored against the tests of the report's specification.
//
// A first test of a lot is numbered within its bill type and year code over the firm's division
// group: "RM/140007" (firm division "AL") or "CP/RM/140007" (a firm fixed to CP). A re-test takes
// the lot's first A.R. number with "/R" and its revision: "RM/140007/R01", "RM/140007/R02".
namespace ArRules {

// True when the sample carries the A.R. number of an earlier test: not empty and not "0".
bool isRetest(const QString& earlierArNo);
// The A.R. number of a first test. The division and "/" come first unless the firm chooses its
// division per screen ("AL"); then the bill type, "/", the first two digits of the year code and the
// report number of at least four digits.
QString firstTestArNumber(const QString& firmDivCd, const QString& division, const QString& billType,
                          const QString& yearCode, int reportNo);
// The lot's first-test number within an A.R. number: any "/Rnn" re-test ending cut off.
QString firstTestOf(const QString& arNo);
// The A.R. number of a re-test: the first test's number, "/R" and the revision of two digits.
QString retestArNumber(const QString& firstArNo, int revision);
// The number a printout shows: "TMP/" before a report that carries no decision yet.
QString printedArNumber(const QString& arNo, const QString& status);

// The re-test date: the A.R. date plus the material's re-test period in calendar months (a day past
// the end of the month falls back to its last day); a period of 0 or less gives the A.R. date.
QDate retestDate(const QDate& arDate, int months);
// True when the re-test date's month lies after the expiry month "MM/YYYY" (raw material only: the
// caller decides). An expiry that is not a month gives false.
bool retestAfterExpiry(const QDate& retest, const QString& expiryMonth);
// True when a raw-material lot's expiry month "MM/YYYY" lies before the month of `today`.
bool expiredBefore(const QString& expiryMonth, const QDate& today);

// The out-of-limit marker of an observation.
enum class Marker { None, Below, Above };
// From scratch for one entry: Below when the observation's number is under a lower limit, Above
// when it is over an upper limit, otherwise None. A limit that is not a number (empty, text) does
// not count, and an observation that does not begin with a number (a word) is never marked; a value
// equal to a limit is within it. The observation's number is its leading number ("5 mg" reads 5).
Marker marker(const QString& observation, const QString& lower, const QString& upper);
// The marker as the grid and the printout show it: "↓", "↑" or "".
QString markerText(Marker m);

// The suggested results of a test, one per line of its default values (a final line break adds an
// empty entry, so the list can offer a blank).
QStringList defaultValues(const QString& tdvr);

// The two confirmations of a decision: "Are you sure -Material Approved ?".
QString decisionQuestion(const QString& status);
// True for "A-Material Approved" and "R-Material Rejected": a save with such a status releases the lot.
bool isDecision(const QString& status);
// The notification of a decision: "LACTOSE Batch : B1 Material Approved under A.R.No. : RM/240001
// Date : 01/06/2024".
QString decisionNotice(const QString& itemName, const QString& batch, const QString& status, const QString& arNo,
                       const QDate& arDate);

inline const QString kNoTestsMessage = QStringLiteral("Analytical master not entered for this material!");

} // namespace ArRules

// The numbers of a report, taken at its first save.
struct ArNumbers {
    int serial = 0;   // srno, over the whole table
    int reportNo = 0; // repno within bill type and year over the division group; 0 for a re-test
    QString arNo;
    QString revArNo;  // the first test's A.R. number (its own for a first test)
    int revision = 0;
};

// What a report is numbered from.
struct ArNumbering {
    QString firmDivCd;  // decides the division prefix and the division group of the series
    QString division;   // the screen's division
    QString billType;   // "RM", "PM", "FG"
    QString yearCode;   // "1415"
    QString earlierArNo; // the sample's first-test A.R. number (LblReArNo); empty or "0": a first test
    int earlierRevision = 0;
};

// One observation of a report: the test it answers by the test's serial, the grid row it was shown
// on (1 upwards) and what the analyst entered.
struct Observation {
    int testSrNo = 0;
    int row = 0;
    QString value;
    QString remark; // the test's remark
};

// The header of a report as its first save writes it (the observations go with it).
struct ArReport {
    QString site, division, billType, specification;
    int yearCode = 0;
    QDate arDate, testDate, retestDate;
    bool retestApplies = true;
    QString time;            // "hh:mm" of the server clock at the first save
    int sampleYear = 0, sampleNo = 0;
    QDate sampleDate;
    QString itemCode, batch, exp, mfg;
    int mfgCode = -99, partyCode = -99;
    double invoiceRate = 0, rate = 0, convRatio = 1, assay = 0, lodWat = 0, extra = 0;
    QString testType, approval, reference, analysedBy, remark, status, sendToReview;
    QString addBy, addDt;
};

// Who saves a report; it decides which header columns and stamps a save writes.
enum class ArStage { Analyst, Reviewer, Approver };

// One press of Save on the report screen: the header, the request it answers, the observations.
struct ArSave {
    ArReport report;        // yearCode: the session's year, the year of a new report
    ArNumbering numbering;  // how a new report is numbered
    QString arNo;           // the opened report's number; empty for a new report
    int version = 0;        // the opened report's version, read before it was shown (ArStore::version)
    int reqNo = 0;          // the test request: number and date
    QDate reqDate;
    int srnNo = 0;          // the lot's goods receipt note
    int sourceKind = 10;    // 10 a goods receipt line, 11 a re-test note line
    QString itemName;       // for the notification of a decision
    QList<Observation> rows;
    ArStage stage = ArStage::Analyst;
    QString user;
    QDateTime now;          // the server's clock at the save (stamps and notifications)
    // A decided status that the approver confirmed twice: the lot is released in the same transaction.
    bool release = false;
};

struct ArSaved {
    ArNumbers numbers;      // those of the report saved (taken now, or the opened report's)
    bool released = false;
};

// What the release needs of the screen besides the request: the report, the sample and the values
// the decision writes into the lot.
struct ArRelease {
    QString site, division, billType;
    int sampleNo = 0;
    QString arNo;
    int reqNo = 0;
    QDate reqDate, retestDate;
    double assay = 0, lodWat = 0, extra = 0;
    QString status;
};

namespace ArStore {

// Takes the report's numbers under the series' locks; only inside the save's transaction. A re-test
// whose A.R. number is already stored is refused (DbError, nothing written): the sample's revision
// was used by another report.
ArNumbers takeNumbers(Db& db, const ArNumbering& n);
// Saves a new report and its observations in one transaction and returns its numbers. Refuses a
// report without specification or bill type.
ArNumbers saveNew(Db& db, const ArReport& report, const ArNumbering& numbering, const QList<Observation>& rows);

// The completed reports of a division, site and year code of a material type with an A.R. date in a
// period, latest serial first.
QList<QVariantMap> completedReports(Db& db, const QString& division, const QString& site, int yearCode, const QDate& from,
                                    const QDate& to, const QString& billType);
// The version of a stored report (0 when there is none): read before the report is shown, it goes
// with the save of a modification (ArSave::version).
int version(Db& db, const QString& arNo);
// Saves a report as one transaction: a new report is numbered (its A.R. number taken inside the
// save, unique) and inserted with its observations and the stamps of the stage; an opened report is
// updated (only while it is not released: altlock 0, else refused, and only while it holds the
// version it was opened with: else "Document <A.R. No.> was changed on another workstation since you
// opened it; open it again.") and its observations rewritten.
// The verdict goes onto the test request (a new report only onto a request that has no report yet),
// the label log and the goods receipt line; a confirmed decision then releases the lot
// (releaseLot), and a release that cannot be made in full undoes the whole save. On any refusal or
// failure (QcRefusal / DbError) nothing is written. The notifications of a release are written in
// its transaction. A new report for the sample of a three-step request is refused (that flow
// releases its own lot).
ArSaved save(Db& db, const ArSave& input);
// The release of a decided report inside the caller's transaction: the request still unlocked
// (trlock 0) with this sample and A.R. number is locked, its lot's closing stock raised (LotStore),
// the report locked (altlock 1) and the label log switched to the approved/rejected labels. Returns
// false, having changed nothing, when there is no such request (released already). Throws DbError
// when the request, the lot or the report does not change exactly one row.
bool releaseLot(Db& db, const ArRelease& release);
// Replaces a stored report's observations (inside the caller's transaction when there is one).
void replaceObservations(Db& db, const ArReport& report, const QString& arNo, const QList<Observation>& rows);
// A stored report's observations by the serial of the test they answer.
QHash<int, QString> observations(Db& db, const QString& arNo);

} // namespace ArStore

} // namespace tarex
