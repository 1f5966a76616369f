/*
 * Decides what a user may do on the analytical report screen and reads the rows it works on. A
 * level text is turned into a role, and arAllowed and arMayModify refuse everything to a level
 * without one. The queries narrow by division and site, run on the caller's database handle and
 * keep no state. Rows come back as maps, so approvalShade can classify one without another read.
 */
#include "qc_analysis/ArWorkLists.h"
#include "platform/Columns.h"
#include "qc_requests/ThreeStepSave.h"

namespace tarex {

ArRole arRoleOfLevel(const QString& level)
{
    // Outer spaces and letter case do not matter: " admin " gives Approver, while "USER_LVL_3"
    // falls through to None.
    const QString l = level.trimmed().toUpper();
    if (l == QStringLiteral("USER_LVL_1"))
        return ArRole::Analyst;
    if (l == QStringLiteral("USER_LVL_2"))
        return ArRole::Reviewer;
    if (l == QStringLiteral("ADMIN") || l == QStringLiteral("SOFTADMIN"))
        return ArRole::Approver;
    return ArRole::None;
}

bool arAllowed(ArRole role, ArAction action)
{
    // Analyst and reviewer have their actions named one by one, the approver has all but one. An
    // action added to ArAction is therefore open to the approver at once and closed to the others.
    switch (role) {
    case ArRole::Analyst:
        return action == ArAction::PendingList || action == ArAction::SendForReviewList || action == ArAction::PickSample ||
               action == ArAction::OpenReport || action == ArAction::ChooseReview;
    case ArRole::Reviewer:
        return action == ArAction::ReviewList || action == ArAction::OpenReport;
    case ArRole::Approver:
        return action != ArAction::ChooseReview;
    case ArRole::None:
        break;
    }
    return false;
}

ArAction arFrontList(ArRole role)
{
    switch (role) {
    case ArRole::Analyst:
        return ArAction::PendingList;
    case ArRole::Reviewer:
        return ArAction::ReviewList;
    // None lands here too, so the result is no permission: arAllowed still refuses that list to
    // None.
    default:
        return ArAction::ApprovalList;
    }
}

bool arMayModify(ArRole role, bool released, const QString& status)
{
    switch (role) {
    case ArRole::Approver:
        return !released;
    case ArRole::Analyst:
    case ArRole::Reviewer:
        return !released && status.trimmed() == QStringLiteral("U-Material Undertest");
    case ArRole::None:
        break;
    }
    return false;
}

namespace ArWorkLists {

QList<QVariantMap> pending(Db& db, const QString& division, const QString& site)
{
    // An A.R. number of '0', an empty one and NULL all count as not yet given. The brackets keep
    // the ORs from bypassing the division and site conditions, and the alias v ties the three-step
    // condition to the outer row.
    return db.rows(QStringLiteral("SELECT * FROM TReqSMPQCView2018 v WHERE v.divcd = ? AND v.depcd = ? AND v.smpno <> 0 "
                                  "AND (v.arno = '0' OR v.arno = '' OR v.arno IS NULL) AND NOT ")
                       + threeStepSampleSql(QStringLiteral("v")) + QStringLiteral(" ORDER BY v.smpno, v.smpdt"),
                   {division, site});
}

QList<QVariantMap> review(Db& db, const QString& division, const QString& site)
{
    return db.rows(QStringLiteral("SELECT * FROM artestrevqcview2018 WHERE divcd = ? AND depcd = ? ORDER BY arno, ardt"),
                   {division, site});
}

QList<QVariantMap> approval(Db& db, const QString& division, const QString& site)
{
    return db.rows(QStringLiteral("SELECT * FROM artestaprqcview2018 WHERE divcd = ? AND depcd = ? ORDER BY arno, ardt"),
                   {division, site});
}

// The left joins keep a report whose manufacturer or third party is not in the masters; those
// names are then null.
std::optional<QVariantMap> report(Db& db, const QString& division, const QString& site, int yearCode, const QString& arNo)
{
    // The names of the report's manufacturer and third party go with it: its printout names them.
    const QVariantMap r = db.row(QStringLiteral("SELECT v.*, f.MfgNM AS mfgnm, p.partynm AS partynm FROM treqarqcview2018 v "
                                                "LEFT JOIN MstOrgMfg f ON f.MfgCD = v.mfgcd "
                                                "LEFT JOIN mstthirdparty p ON p.partycd = v.partycd "
                                                "WHERE v.divcd = ? AND v.depcd = ? AND v.acyr = ? AND v.arno = ?"),
                                 {division, site, yearCode, arNo.trimmed().toUpper()});
    if (r.isEmpty())
        return std::nullopt;
    return r;
}

ApprovalShade approvalShade(const QVariantMap& row)
{
    const RowReader r(row);
    const QString sent = r.text("send_to_review");
    if (sent == QStringLiteral("NO"))
        return ApprovalShade::NotSent;
    // The reviewer's name decides between the two sent shades: "YES" with an empty radd_by is
    // AwaitingReview, with a name Reviewed.
    if (sent == QStringLiteral("YES"))
        return r.text("radd_by").isEmpty() ? ApprovalShade::AwaitingReview : ApprovalShade::Reviewed;
    return ApprovalShade::None;
}

} // namespace ArWorkLists

} // namespace tarex
