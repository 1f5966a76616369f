#include "qc_analysis/ArWorkLists.h"
#include "platform/Columns.h"

namespace tarex {

ArRole arRoleOfLevel(const QString& level)
{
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

QList<QVariantMap> pending(Db& db, const QString& division)
{
    return db.rows(QStringLiteral("SELECT * FROM TReqSMPQCView2018 WHERE divcd = ? AND smpno <> 0 "
                                  "AND (arno = '0' OR arno = '' OR arno IS NULL) ORDER BY smpno, smpdt"),
                   {division});
}

QList<QVariantMap> review(Db& db, const QString& division)
{
    return db.rows(QStringLiteral("SELECT * FROM artestrevqcview2018 WHERE divcd = ? ORDER BY arno, ardt"), {division});
}

QList<QVariantMap> approval(Db& db, const QString& division)
{
    return db.rows(QStringLiteral("SELECT * FROM artestaprqcview2018 WHERE divcd = ? ORDER BY arno, ardt"), {division});
}

std::optional<QVariantMap> report(Db& db, const QString& division, const QString& site, int yearCode, const QString& arNo)
{
    const QVariantMap r = db.row(QStringLiteral("SELECT * FROM treqarqcview2018 WHERE divcd = ? AND depcd = ? AND acyr = ? "
                                                "AND arno = ?"),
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
    if (sent == QStringLiteral("YES"))
        return r.text("radd_by").isEmpty() ? ApprovalShade::AwaitingReview : ApprovalShade::Reviewed;
    return ApprovalShade::None;
}

} // namespace ArWorkLists

} // namespace tarex
