#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QString>
#include <optional>

class QWidget;

namespace tarex {

// F9 on a line of a stored note: the line's lot is entered in the legacy test request table testreq
// as decided and transferred (its decision, "A-Material Approved" unless the note's lot was
// rejected; trlock 1), keyed by the line's receipt note
// number and the year code of its date. Only an approver (ADMIN, SOFTADMIN) may do it. The goods
// return / transfer note and the re-test note both post through postApprovedTestRequest().
//
//   if (!mayPostApprovedRequest(sessionLevelNow())) { Msg::info(kApprovedRequestRefused); return; }
//   auto req = ReturnStore(...).approvedRequestFor(division, billType, number, itemCode, batch);
//   if (!req) { Msg::info(kApprovedRequestNoLine); return; }
//   if (Msg::ask(approvedRequestQuestion(*req)) ...) postApprovedTestRequest(db, *req, user, level);

inline const QString kApprovedStatus = QStringLiteral("A-Material Approved");
inline const QString kRejectedStatus = QStringLiteral("R-Material Rejected");

// The row F9 writes: one lot as an approved request.
struct ApprovedRequest {
    QString site, division, billType;
    int smpNo = 0;          // the receipt note number of the lot
    QDate smpDate;          // and its date (the year code it falls in is the request's AcYr)
    QString arNo;
    QDate arDate;
    int srnNo = 0;
    QDate srnDate;
    QString refNo;          // the note's supplier challan / invoice
    QDate refDate;
    QString supplier, itemCode;
    int mfgCode = 0, partyCode = 0;
    QString batch, exp, mfg;
    double qty = 0;
    double sampleQty = 0;   // the material's test weight
    double assay = 0, lodWat = 0, extra = 0;
    QString remark;
    QString status = kApprovedStatus; // the decision posted: approved or rejected
};

enum class ApprovedPost {
    Refused,      // the user is no approver: nothing read or written
    OtherRequest, // the key (division, site, year, sample number, bill type) holds another request
    Written,      // the row was written (an earlier F9 row of the same lot replaced)
};

bool mayPostApprovedRequest(const QString& userLevel);

inline const QString kApprovedRequestRefused =
    QStringLiteral("Only an approver (ADMIN / SOFTADMIN) may post a line as an approved test request.");
inline const QString kApprovedRequestNoLine =
    QStringLiteral("Save the note first: only a line of a stored note can be posted as an approved test request.");
QString approvedRequestQuestion(const ApprovedRequest& r);
QString otherRequestMessage(const ApprovedRequest& r);
inline const QString kApprovedRequestDone = QStringLiteral("Updates done");

// F9 on a screen: refuses a user who is no approver, says `missing` when there is no request to post,
// asks the question, posts it and says what came of it. True when the row was written.
bool askAndPostApprovedRequest(QWidget* parent, Db& db, const std::optional<ApprovedRequest>& r, const QString& missing,
                               const QString& user, const QString& userLevel);

// Inserts `r` into testreq under the year `acYr` as a decided and transferred request (trlock 1,
// conversion ratio 1, the four remark and name columns "-": a row that records a release made
// elsewhere, which the three-step transfer never takes again), in the name of `user` at `stamp`
// ("dd/mm/yyyy hh:mm"). Runs in the caller's transaction; throws DbError.
void insertPostedTestRequest(Db& db, const ApprovedRequest& r, int acYr, const QString& user, const QString& stamp);

// Writes `r` into testreq in one transaction, in the name of `user` at the server's time. A row of
// the same key is replaced only when it is an earlier row of this routine for the same lot
// (material, manufacturer, batch); any other row of that key stays and nothing is written.
// Throws DbError (nothing written then).
ApprovedPost postApprovedTestRequest(Db& db, const ApprovedRequest& r, const QString& user, const QString& userLevel);

} // namespace tarex
