/*
 * Posts one lot of a stored note as a finished row of the table testreq and tells the user what
 * came of it. askAndPostApprovedRequest() is the screen's way in: it tests the user's level and
 * the request, asks, and passes on to postApprovedTestRequest(). That one tests the level again,
 * then in a single transaction locks the table, reads the row under the request's key, deletes it
 * if it may be replaced, and has insertPostedTestRequest() write the new one. The mark in four
 * text columns is how a later run knows a row as its own.
 */
#include "receipt/ApprovedRequest.h"
#include "frame/DateBox.h" // dateParam
#include "frame/Messages.h"
#include "catalog/StockMovementKinds.h"
#include "catalog/Users.h"
#include "receipt/ReceiptStore.h" // yearCodeOf

namespace tarex {

namespace {
// What marks a row written here rather than by the three-step requests.
const QString& kPostedMark = kPostedRequestMark;
} // namespace

bool mayPostApprovedRequest(const QString& userLevel)
{
    // Spaces and case are ignored, so " admin " counts as ADMIN; the constants compared with must
    // therefore be in capitals.
    const QString level = userLevel.trimmed().toUpper();
    return level == kLevelAdmin || level == kLevelSoftAdmin;
}

QString approvedRequestQuestion(const ApprovedRequest& r)
{
    // The first arg() fills %1 and %2 together and the later calls go on with %3, %4 and %5, so
    // their order must stay.
    return QStringLiteral("Post %1 batch %2 (S.R.N. %3 of %4) as %5 and locked test request?")
        .arg(r.itemCode, r.batch)
        .arg(r.smpNo)
        .arg(r.smpDate.toString(QStringLiteral("dd/MM/yyyy")))
        .arg(r.status == kRejectedStatus ? QStringLiteral("a rejected") : QStringLiteral("an approved"));
}

QString otherRequestMessage(const ApprovedRequest& r)
{
    return QStringLiteral("Test request %1 of %2 (%3) belongs to another entry; nothing was changed.")
        .arg(r.smpNo)
        .arg(r.smpDate.year())
        .arg(r.billType);
}

bool askAndPostApprovedRequest(QWidget* parent, Db& db, const std::optional<ApprovedRequest>& r, const QString& missing,
                               const QString& user, const QString& userLevel)
{
    // The level is tested before the request, so a user who is no approver gets the refusal even
    // when there is no line to post.
    if (!mayPostApprovedRequest(userLevel)) {
        Msg::info(kApprovedRequestRefused, parent);
        return false;
    }
    if (!r) {
        Msg::info(missing, parent);
        return false;
    }
    if (!Msg::ask(approvedRequestQuestion(*r), parent))
        return false;
    switch (postApprovedTestRequest(db, *r, user, userLevel)) {
    case ApprovedPost::Written: Msg::info(kApprovedRequestDone, parent); return true;
    case ApprovedPost::OtherRequest: Msg::info(otherRequestMessage(*r), parent); return false;
    case ApprovedPost::Refused: Msg::info(kApprovedRequestRefused, parent); return false;
    }
    return false;
}

void insertPostedTestRequest(Db& db, const ApprovedRequest& r, int acYr, const QString& user, const QString& stamp)
{
    // There are 35 columns but 32 values: 22, crqty 1 and trlock 1 stand in the statement itself.
    // The values go in by position, so a new column needs its place in all three lists.
    db.execCount(
        QStringLiteral("INSERT INTO testreq (DepCD, TrnType, DivCD, AcYr, billtype, smpno, smpdt, arno, ardt, srnno, SRNDt, "
                       "refno, refdt, Accode, ItmCD, mfgcd, partycd, batch, exp, mfg, qty, crqty, sqty, assay, lodwat, "
                       "extra, remark, matstatus, trlock, StrToQcQa, SendBy, QcQaToStr, TestBy, Add_By, Add_Dt) "
                       "VALUES (?, 22, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, 1, "
                       "?, ?, ?, ?, ?, ?)"),
        {r.site, r.division, acYr, r.billType, r.smpNo, dateParam(r.smpDate), r.arNo, dateParam(r.arDate), r.srnNo,
         dateParam(r.srnDate), r.refNo, dateParam(r.refDate), r.supplier, r.itemCode, r.mfgCode, r.partyCode, r.batch,
         r.exp, r.mfg, r.qty, r.sampleQty, r.assay, r.lodWat, r.extra, r.remark, r.status, kPostedMark,
         kPostedMark, kPostedMark, kPostedMark, user, stamp});
}

ApprovedPost postApprovedTestRequest(Db& db, const ApprovedRequest& r, const QString& user, const QString& userLevel)
{
    if (!mayPostApprovedRequest(userLevel))
        return ApprovedPost::Refused;
    // The receipt note's own year code: note n of January to March and note n of April to December
    // are two notes.
    const int year = yearCodeOf(r.smpDate);
    // The values stand in the order of the question marks in `where`; the SELECT and the DELETE
    // share both, so the row judged is the row deleted.
    const QVariantList key{r.division, r.site, year, r.smpNo, r.billType};
    const QString where = QStringLiteral("DivCD = ? AND DepCD = ? AND AcYr = ? AND smpno = ? AND billtype = ?");

    Transaction t(db);
    // Locked before the read, so that no other station can put a row under this key between the
    // check and the insert.
    db.lockUntilEnd(QStringLiteral("testreq"));
    const QVariantMap old = db.row(
        QStringLiteral("SELECT ItmCD, mfgcd, batch, matstatus, trlock, StrToQcQa, SendBy, QcQaToStr, TestBy FROM testreq WHERE ") + where,
        key);
    if (!old.isEmpty()) {
        auto text = [&old](const char* c) { return old.value(QString::fromLatin1(c)).toString().trimmed(); };
        // A row is ours only with a decided status, trlock 1 and the mark in all four columns; one
        // differing column is enough to leave it alone.
        const bool ours = (text("matstatus") == kApprovedStatus || text("matstatus") == kRejectedStatus) && old.value(QStringLiteral("trlock")).toInt() == 1
                          && text("strtoqcqa") == kPostedMark && text("sendby") == kPostedMark
                          && text("qcqatostr") == kPostedMark && text("testby") == kPostedMark;
        // Batch "b12 " matches "B12", but another manufacturer code makes it another lot. Months
        // and quantity aren't compared, so a repeated F9 may correct them.
        const bool sameLot = text("itmcd").compare(r.itemCode.trimmed(), Qt::CaseInsensitive) == 0
                             && text("batch").compare(r.batch.trimmed(), Qt::CaseInsensitive) == 0
                             && old.value(QStringLiteral("mfgcd")).toInt() == r.mfgCode;
        if (!ours || !sameLot)
            return ApprovedPost::OtherRequest; // the transaction rolls back untouched
        db.execCount(QStringLiteral("DELETE FROM testreq WHERE ") + where, key);
    }
    // Uses the same `year` as the key, or the next F9 would not find this row. If the insert
    // throws, the commit is not reached and the deleted row comes back.
    insertPostedTestRequest(db, r, year, user, db.serverNow().toString(QStringLiteral("dd/MM/yyyy hh:mm")));
    t.commit();
    return ApprovedPost::Written;
}

} // namespace tarex
