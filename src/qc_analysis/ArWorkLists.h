#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tarex {

// Who does what on the analytical report screen. A level is mapped to a role by an explicit list:
// "USER_LVL_1" is the analyst, "USER_LVL_2" the reviewer, "ADMIN" and "SOFTADMIN" the approver; any
// other level (a typing error in the user master, a level added later) has no role and may do
// nothing here.
enum class ArRole { None, Analyst, Reviewer, Approver };
enum class ArAction {
    PendingList,       // the sampled requests waiting for a report ("List for test entry")
    SendForReviewList, // "Send for review"
    ReviewList,        // "List for review"
    ApprovalList,      // "List for approval"
    PickSample,        // start a report from a sampled request
    OpenReport,        // open a saved report by its A.R. number (read-only)
    ChooseStatus,      // the material status box
    ChooseReview,      // the send-for-review box
};

ArRole arRoleOfLevel(const QString& level);
bool arAllowed(ArRole role, ArAction action);
// The list a role sees first.
ArAction arFrontList(ArRole role);
// Whether an opened report may be modified: the approver while it is not released, the analyst and
// the reviewer while its status is "U-Material Undertest"; nobody else.
bool arMayModify(ArRole role, bool released, const QString& status);

// The work lists of one division at one site, read from the catalog's views. Each row keeps the view's columns
// by lower-cased name; the screen shows them and picks from them, never reading a grid's cells.
namespace ArWorkLists {

// Sampled requests without an A.R. number yet, by sample number and date (never the samples of
// three-step requests, which are reported on the request itself).
QList<QVariantMap> pending(Db& db, const QString& division, const QString& site);
// Reports waiting for review; reports waiting for approval; both by A.R. number and date.
QList<QVariantMap> review(Db& db, const QString& division, const QString& site);
QList<QVariantMap> approval(Db& db, const QString& division, const QString& site);
// A saved report of this division, site and year by its A.R. number (its request, material and
// supplier with it); none when there is no such report.
std::optional<QVariantMap> report(Db& db, const QString& division, const QString& site, int yearCode,
                                  const QString& arNo);

// The colour of an approval row: not sent for review, sent and not yet reviewed, reviewed; an
// invalid colour for anything else.
enum class ApprovalShade { None, NotSent, AwaitingReview, Reviewed };
ApprovalShade approvalShade(const QVariantMap& row);

inline const QString kClearFirstMessage = QStringLiteral("Please clear all the details.");
inline const QString kExpiredMessage = QStringLiteral("Material is expired!");
inline const QString kNoRecordMessage = QStringLiteral("No Record Exists");
inline const QString kAlreadyOpenMessage = QStringLiteral("Analytical test report entry window already open...!");

} // namespace ArWorkLists

} // namespace tarex
