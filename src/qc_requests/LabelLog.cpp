/*
 * Records how many status labels were printed for a test request, separately for each label
 * family, in the request's lblprn row. A fixed table holds what differs between families, above
 * all the column prefix from which the SQL is put together. pending and current read rows through
 * one shared mapping into LabelRequest, whose printed total decides between first print and
 * reprint. print repeats check, then writes counters, log and locks in one transaction, and its
 * UPDATE succeeds only if the row still fits that decision.
 */
#include "qc_requests/LabelLog.h"
#include "frame/DateBox.h" // dateParam
#include "frame/ListHelpers.h"
#include "catalog/Session.h"
#include "platform/Columns.h"

namespace tarex {

namespace {

// The count box holds a 16-bit count; a two-across sheet has room for 10,000 rows.
constexpr int kMostCount = 32767;
constexpr int kSheetRows = 10000;

const QList<LabelFamilySpec>& families()
{
    // Entries follow the field order of LabelFamilySpec. The limits work out to 32767 for
    // quarantine, as 4 * 10000 exceeds the 16-bit count, and to 20000 for the two-across families.
    // Being static, the list outlives the stores that keep a reference into it.
    static const QList<LabelFamilySpec> f{
        {LabelFamily::Quarantine, QStringLiteral("QLbl"), QStringLiteral("quarantine"), QStringLiteral("LblPrnView"),
         QStringLiteral("COALESCE(QLblLock, 0) = 0"), QStringLiteral("RAcYr, ReqNo, ReqDt"), {}, false, 4,
         qMin(kMostCount, 4 * kSheetRows)},
        {LabelFamily::UnderTest, QStringLiteral("UTLbl"), QStringLiteral("under-test"), QStringLiteral("UTLblPrnView"),
         {}, QStringLiteral("ReqDt, ReqNo"), QStringLiteral("QLbl"), true, 2, qMin(kMostCount, 2 * kSheetRows)},
        {LabelFamily::ApprovedRejected, QStringLiteral("ARLbl"), QStringLiteral("approved / rejected"),
         QStringLiteral("ARLblPrnView"), {}, QStringLiteral("ReqNo, ReqDt"), QStringLiteral("UTLbl"), false, 2,
         qMin(kMostCount, 2 * kSheetRows)},
    };
    return f;
}

// Without an AM/PM mark in the pattern, hh runs from 00 to 23.
QString logTime(const QDateTime& at) { return at.toString(QStringLiteral("dd/MM/yy hh:mm")); }

} // namespace

const LabelFamilySpec& labelFamily(LabelFamily family)
{
    for (const LabelFamilySpec& f : families())
        if (f.family == family)
            return f;
    // A family without an entry falls back to the first one, quarantine. A new enum value
    // therefore needs its own entry, or its prints would be counted in the quarantine columns.
    return families().first();
}

QString firstPrintLog(const QString& count, const QDateTime& at)
{
    return count + QStringLiteral(" Label print on ") + logTime(at);
}

// Starts with a line break because print appends it directly to the log text already in the row.
QString reprintLogLines(const QString& count, const QDateTime& at, const QString& reason)
{
    return QStringLiteral("\r\n") + count + QStringLiteral(" Label Re-Print on ") + logTime(at) +
           QStringLiteral("\r\n Reason : ") + reason;
}

QString tooManyLabelsMessage(int most) { return QStringLiteral("At most %1 labels can be printed at a time.").arg(most); }

QString familyClosedMessage(const LabelFamilySpec& family)
{
    return QStringLiteral("The %1 labels of this request are closed; nothing was printed.").arg(family.name);
}

// Keeps references to the database and the family's table entry, so the database must outlive the
// store; site and user are copied.
LabelLogStore::LabelLogStore(Db& db, const QString& site, const QString& user, LabelFamily family)
    : m_db(db), m_site(site), m_user(user), m_family(labelFamily(family))
{
}

// Site and user are those of the moment of the call; a store kept across a change of user would go
// on writing the old name.
LabelLogStore LabelLogStore::forSession(LabelFamily family)
{
    Session& s = session();
    return LabelLogStore(s.catalogConn(), s.firm.siteCode, s.userName, family);
}

// Joins prefix and suffix, so "UTLbl" and "PrnC" name the column UTLblPrnC.
QString LabelLogStore::column(const char* suffix) const { return m_family.prefix + QLatin1String(suffix); }

namespace {

LabelRequest labelRequestFromRow(const QVariantMap& r, const QString& prefix)
{
    // Row keys are looked up in lower case, so QLblPrn is sought as qlblprn. An absent or null
    // number reads as 0, which makes an untouched request count as never printed.
    const auto value = [&](const QString& name) { return r.value(name.toLower()); };
    LabelRequest l;
    l.request = requestLineFromRow(r);
    l.innerUnit = value(QStringLiteral("IUnit")).toDouble();
    l.outerUnit = value(QStringLiteral("OUnit")).toDouble();
    l.outerPack = variantText(value(QStringLiteral("OPack"))).trimmed();
    l.retestDate = variantDate(value(QStringLiteral("ARRetestDt")));
    l.printed = value(prefix + QStringLiteral("Prn")).toInt();
    l.runs = value(prefix + QStringLiteral("PrnC")).toInt();
    l.printDate = variantDate(value(prefix + QStringLiteral("PrnDt")));
    l.log = variantText(value(prefix + QStringLiteral("RPRemark")));
    return l;
}

} // namespace

// View, filter and order come from the family table and go into the SQL text; division and site
// are bound as parameters.
QList<LabelRequest> LabelLogStore::pending(const QString& division)
{
    QString where = QStringLiteral("divcd = ? AND depcd = ?");
    if (!m_family.listFilter.isEmpty())
        where += QStringLiteral(" AND ") + m_family.listFilter;
    QList<LabelRequest> out;
    for (const QVariantMap& r : m_db.rows(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3")
                                              .arg(m_family.view, where, m_family.listOrder),
                                          {textParam(division), textParam(m_site)}))
        out << labelRequestFromRow(r, m_family.prefix);
    return out;
}

// Reads lblprn itself and not the family's view, so a request that has dropped off the pending
// list is still found.
std::optional<LabelRequest> LabelLogStore::current(const LabelRequest& request)
{
    const RequestLine& q = request.request;
    const QVariantMap r = m_db.row(QStringLiteral("SELECT * FROM lblprn WHERE DivCD = ? AND DepCD = ? AND billtype = ? "
                                                  "AND RAcYr = ? AND ReqNo = ?"),
                                   {textParam(q.division), textParam(q.site), textParam(q.billType), q.yearCode,
                                    q.requestNo});
    if (r.isEmpty())
        return std::nullopt;
    return labelRequestFromRow(r, m_family.prefix);
}

// The first failing test decides the message. A blank supplier counts as no request chosen, and
// for under-test labels 20000 passes while 20001 is refused.
QString LabelLogStore::check(const LabelRequest& request, const LabelRun& run) const
{
    if (request.request.supplier.trimmed().isEmpty() || !request.request.isRequest())
        return kNoRequestChosenMessage;
    if (run.count < 1)
        return kLabelCountMessage;
    if (run.count > m_family.maxLabels)
        return tooManyLabelsMessage(m_family.maxLabels);
    if (request.nextIsReprint() && run.reason.trimmed().isEmpty())
        return kReprintReasonMessage;
    return {};
}

QDateTime LabelLogStore::print(const LabelRequest& request, const LabelRun& run)
{
    // Repeated here so that a caller who skipped check cannot record a bad run.
    if (const QString why = check(request, run); !why.isEmpty())
        throw LabelRefused(why);
    const RequestLine& q = request.request;
    const bool reprint = request.nextIsReprint();
    // The typed text goes into the log as it stands, so "07" is logged as 07 while the counter
    // rises by 7.
    const QString count = run.countText.trimmed().isEmpty() ? QString::number(run.count) : run.countText.trimmed();
    // What the log is given, as the screen's boxes hold it.
    checkText(QStringLiteral("To be Print"), count, kLabelCountLength);
    if (reprint)
        checkText(QStringLiteral("Reason for Reprint"), run.reason, kReprintReasonLength);

    Transaction t(m_db);
    // One reading of the server's clock serves log, stamp, print date and return value, so they
    // agree whatever the workstation's clock says.
    const QDateTime now = m_db.serverNow();
    const QString stamp = formatStamp(now);
    QStringList set;
    QVariantList params;
    // Adds assignment and value together, because placeholders are bound by position and the two
    // lists must keep the same order.
    const auto assign = [&](const QString& assignment, const QVariant& value) {
        set << assignment;
        params << value;
    };
    const QString prn = column("Prn"), runs = column("PrnC"), log = column("RPRemark");
    if (reprint) {
        // Needs no COALESCE, as the WHERE clause below lets a reprint through only when the total
        // is not 0 or null. With 12 printed, a reprint of 2 gives 14.
        assign(QStringLiteral("%1 = %1 + ?").arg(prn), run.count);
        assign(QStringLiteral("%1 = COALESCE(%1, 0) + ?").arg(runs), 1);
        // Joining text to a null log would give null and lose the entry, hence the COALESCE.
        assign(QStringLiteral("%1 = COALESCE(%1, '') || ?").arg(log), textParam(reprintLogLines(count, now, run.reason)));
        assign(column("Mod_By") + QStringLiteral(" = ?"), textParam(m_user));
        assign(column("Mod_Dt") + QStringLiteral(" = ?"), textParam(stamp));
    } else {
        // A first print overwrites total, run count and log instead of adding to them.
        assign(prn + QStringLiteral(" = ?"), run.count);
        assign(runs + QStringLiteral(" = ?"), 1);
        assign(log + QStringLiteral(" = ?"), textParam(firstPrintLog(count, now)));
        assign(column("Add_By") + QStringLiteral(" = ?"), textParam(m_user));
        assign(column("Add_Dt") + QStringLiteral(" = ?"), textParam(stamp));
    }
    assign(column("PrnDt") + QStringLiteral(" = ?"), dateParam(now.date()));
    // Has no placeholder, so it goes into the set list directly; through assign it would add a
    // value with no place to bind.
    if (!m_family.closes.isEmpty())
        set << m_family.closes + QStringLiteral("Lock = 1");
    // The request's own row, while the family is open and still printed as the run was chosen.
    params << textParam(q.division) << textParam(m_site) << textParam(q.billType) << q.yearCode << q.requestNo;
    // The SET values come first in params, then the five key values. If two workstations both
    // chose a request with 0 printed, the second finds the total no longer 0 and changes no row.
    // Two reprints may follow each other, since each adds to the stored total.
    const QString sql = QStringLiteral("UPDATE lblprn SET %1 WHERE DivCD = ? AND DepCD = ? AND billtype = ? AND RAcYr = ? "
                                       "AND ReqNo = ? AND COALESCE(%2, 0) = 0 AND COALESCE(%3, 0) %4 0")
                            .arg(set.join(QStringLiteral(", ")), column("Lock"), prn,
                                 reprint ? QStringLiteral("<>") : QStringLiteral("="));
    // The count does not tell why the row was missed, so it is read again: no row, then a closed
    // family, and what remains is a print made meanwhile. Each throw leaves before the commit.
    if (m_db.execCount(sql, params) != 1) {
        const QVariantMap row = m_db.row(QStringLiteral("SELECT %1 AS lck FROM lblprn WHERE DivCD = ? AND DepCD = ? "
                                                        "AND billtype = ? AND RAcYr = ? AND ReqNo = ?")
                                             .arg(column("Lock")),
                                         {textParam(q.division), textParam(m_site), textParam(q.billType), q.yearCode,
                                          q.requestNo});
        if (row.isEmpty())
            throw LabelRefused(kNoLabelLogMessage);
        if (row.value(QStringLiteral("lck")).toInt() != 0)
            throw LabelRefused(familyClosedMessage(m_family));
        throw LabelRefused(kPrintedMeanwhileMessage);
    }
    // The number of changed rows is not checked here, because a request whose sample is already
    // taken rightly matches none.
    if (m_family.movesStatus) {
        // Until the sample is taken; afterwards the status moves only with the analytical report.
        m_db.exec(QStringLiteral("UPDATE testreqgen SET matstatus = ? WHERE AcYr = ? AND DivCD = ? AND DepCD = ? "
                                 "AND billtype = ? AND reqno = ? AND COALESCE(smpno, 0) = 0"),
                  {textParam(kStatusUnderTest), q.yearCode, textParam(q.division), textParam(m_site),
                   textParam(q.billType), q.requestNo});
    }
    // Log row and request status take effect together here; the time is returned only after the
    // commit.
    t.commit();
    return now;
}

} // namespace tarex
