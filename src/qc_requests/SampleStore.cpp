#include "qc_requests/SampleStore.h"
#include "platform/Columns.h" // checkedText
#include "frame/DateBox.h" // dateParam
#include "catalog/Numbering.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"

namespace tarex {

namespace {

QVariant text(const QString& s) { return textParam(s); }

// The request's material and lot columns, as every statement on its rows names them.
const QString kLotColumns = QStringLiteral("COALESCE(mfgcd, -99) = ? AND COALESCE(batch, '') = ? "
                                           "AND COALESCE(exp, '') = ? AND COALESCE(mfg, '') = ?");
QVariantList lotValues(const RequestLine& r) { return {r.mfgCode, text(r.batch), text(r.exp), text(r.mfg)}; }

} // namespace

SampleEntry sampleFromRequest(const RequestLine& request, const QDate& today, const QString& user)
{
    SampleEntry s;
    s.request = request;
    s.date = today;
    s.qty = request.sampleQty;
    s.takenBy = user;
    return s;
}

SampleStore::SampleStore(Db& db, const QString& site, int yearCode, const QString& user)
    : m_db(db), m_site(site), m_yearCode(yearCode), m_user(user)
{
}

SampleStore SampleStore::forSession()
{
    Session& s = session();
    return SampleStore(s.catalogConn(), s.firm.siteCode, s.yearCode.toInt(), s.userName);
}

QList<RequestLine> SampleStore::pending(const QString& division)
{
    QList<RequestLine> out;
    for (const QVariantMap& r :
         m_db.rows(QStringLiteral("SELECT * FROM TReqSMPQCView2018 WHERE divcd = ? AND COALESCE(smpno, 0) = 0 "
                                  "AND (arno IS NULL OR arno IN ('', '0')) ORDER BY smpno, smpdt, billtype, reqno"),
                   {text(division)})) {
        RequestLine l = requestLineFromRow(r);
        // What the sample list proposes to draw: the material's test weight.
        const QVariant weight = r.value(QStringLiteral("testweight"));
        l.sampleQty = weight.isNull() ? 0 : weight.toDouble();
        out << l;
    }
    return out;
}

std::optional<RequestLine> SampleStore::find(const QString& division, int sampleNo)
{
    const auto rows = m_db.rows(QStringLiteral("SELECT * FROM TReqSMPQCView2018 WHERE divcd = ? AND depcd = ? AND acyr = ? "
                                               "AND COALESCE(smpno, 0) = ? ORDER BY billtype, reqno"),
                                {text(division), text(m_site), m_yearCode, sampleNo});
    if (rows.isEmpty())
        return std::nullopt;
    return requestLineFromRow(rows.first());
}

QString SampleStore::check(const SampleEntry& s) const
{
    if (s.request.supplier.trimmed().isEmpty())
        return kNoSupplierMessage;
    if (!s.request.isRequest())
        return kNoRequestMessage;
    // The financial year of the year code: 1 April of its first year to 31 March of the next.
    const QDate first(2000 + m_yearCode / 100, 4, 1);
    if (!s.date.isValid() || s.date < first || s.date > first.addYears(1).addDays(-1))
        return kDateOutsideYearMessage;
    if (roundQty(s.qty) < 0)
        return kNegativeSampleMessage;
    return {};
}

void SampleStore::write(Db& db, const SampleEntry& s)
{
    const RequestLine& r = s.request;
    const int number = r.requestNo; // a sample takes the number of its request
    const double qty = roundQty(s.qty);
    const QVariant day = dateParam(s.date);

    // The request, only while it has no sample.
    const int taken = db.execCount(
        QStringLiteral("UPDATE testreqgen SET Sacyr = ?, smpno = ?, smpdt = ?, SQty = ?, SmpBy = ?, QAdd_By = ?, QAdd_Dt = ? "
                       "WHERE AcYr = ? AND DivCD = ? AND DepCD = ? AND billtype = ? AND reqno = ? AND reqdt = ? "
                       "AND ItmCD = ? AND ")
            + kLotColumns + QStringLiteral(" AND COALESCE(smpno, 0) = 0"),
        QVariantList{r.yearCode, number, day, qty, checkedText(QStringLiteral("Sample taken by"), s.takenBy.trimmed(), 50), text(m_user), text(formatStamp(db.serverNow())),
                     r.yearCode, text(r.division), text(m_site), text(r.billType), number, dateParam(r.requestDate),
                     text(r.itemCode)}
            + lotValues(r));
    if (taken != 1)
        throw SampleRefused(kAlreadySampledMessage);

    // The source line and, through it, the stock lot.
    if (r.sourceKind == kRetestSource) {
        // The note by its full key: its number and date (which fix its year) at this site.
        const int stamped = db.execCount(QStringLiteral("UPDATE retestplnt SET smpno = ?, smpdt = ? WHERE divcd = ? AND DepCD = ? "
                                                        "AND TrnType = 11 AND billtype = ? AND VrNo = ? AND VRDate = ? "
                                                        "AND itmcd = ? AND ")
                                             + kLotColumns + QStringLiteral(" AND COALESCE(smpno, 0) = 0"),
                                         QVariantList{number, day, text(r.division), text(m_site), text(r.billType),
                                                      int(leadingNumber(r.refNo)), dateParam(r.refDate), text(r.itemCode)}
                                             + lotValues(r));
        if (stamped != 1)
            throw SampleRefused(QStringLiteral("The re-test note %1 of this request has no line waiting for its sample; "
                                               "nothing was saved.")
                                    .arg(r.refNo));
        // The note's untested lot: the one of its material and receipt without a sample that the note
        // created, A.R. No. "0" of the note's date (the request's reference date). The re-tested lot
        // itself may be unsampled too (an opening lot) but carries its own A.R. number.
        LotQuery q;
        q.itemCode = r.itemCode;
        q.batch = r.batch;
        QList<LotKey> untested;
        for (const StockLot& l : LotStore(db, m_site).lots(q))
            if (l.sampleNo == 0 && l.key.mfgCode == r.mfgCode && l.key.exp == r.exp && l.key.mfg == r.mfg
                && l.key.srnNo == r.srnNo && l.key.srnDate == r.srnDate && l.key.arNo == QLatin1String("0")
                && l.key.arDate == r.refDate)
                untested << l.key;
        if (untested.size() != 1)
            throw SampleRefused(QStringLiteral("The re-tested stock lot of this request cannot be told apart in the catalog; "
                                               "nothing was saved."));
        LotStore(db, m_site).drawSample(untested.first(), qty, number, s.date);
    } else {
        // The request's receipt line (locked by the request) still without a sample; of two lines of
        // one lot on a note, the first. The lines of one lot share its A.R. number and date, so the lot
        // is known before the line is chosen: it is moved first, which makes a sample of the same lot
        // on another workstation wait until this one is done, and only then the line is taken.
        const QString unsampledLines = QStringLiteral("SELECT AcYr, Sr, ARNo, ARDt FROM PurDPlnt WHERE DivCD = ? AND DepCD = ? "
                                                      "AND TrnType = 10 AND billtype = ? AND VRNo = ? AND ItmCD = ? AND ")
                                       + kLotColumns
                                       + QStringLiteral(" AND COALESCE(smpno, 0) = 0 AND COALESCE(altlock, 0) = 1 "
                                                        "ORDER BY AcYr DESC, Sr");
        const QVariantList lineValues =
            QVariantList{text(r.division), text(m_site), text(r.billType), r.srnNo, text(r.itemCode)} + lotValues(r);
        const QString gone = QStringLiteral("The receipt line of this request (S.R.N. No. %1) is no longer waiting for its "
                                            "sample; nothing was saved.")
                                 .arg(r.srnNo);
        auto lines = db.rows(unsampledLines, lineValues);
        if (lines.isEmpty())
            throw SampleRefused(gone);
        const RowReader first(lines.first());
        LotStore(db, m_site).drawSample({m_site, r.itemCode, r.mfgCode, r.batch, r.exp, r.mfg, r.srnNo, r.srnDate,
                                         first.rawText("arno"), first.date("ardt")},
                                        qty, number, s.date);
        lines = db.rows(unsampledLines, lineValues);
        if (lines.isEmpty())
            throw SampleRefused(gone);
        const RowReader line(lines.first());
        const int stamped = db.execCount(QStringLiteral("UPDATE PurDPlnt SET smpno = ?, smpdt = ? WHERE DivCD = ? AND DepCD = ? "
                                                        "AND TrnType = 10 AND AcYr = ? AND billtype = ? AND VRNo = ? AND Sr = ? "
                                                        "AND COALESCE(smpno, 0) = 0"),
                                         {number, day, text(r.division), text(m_site), line.whole("acyr"), text(r.billType),
                                          r.srnNo, line.whole("sr")});
        if (stamped != 1)
            throw SampleRefused(kAlreadySampledMessage);
    }

    // The under-test labels of the request close.
    db.execCount(QStringLiteral("UPDATE lblprn SET UTLblLock = 1 WHERE DivCD = ? AND DepCD = ? AND billtype = ? AND RAcYr = ? "
                                "AND ReqNo = ? AND COALESCE(UTLblLock, 0) = 0"),
                 {text(r.division), text(m_site), text(r.billType), r.yearCode, number});
}

void SampleStore::save(const SampleEntry& s)
{
    if (const QString why = check(s); !why.isEmpty())
        throw SampleRefused(why);
    // No number is taken (the sample has its request's), but a save that met another workstation's
    // write lock runs again; the request's guard then tells whether it is still free.
    saveNumbered(m_db, [&] { write(m_db, s); });
}

} // namespace tarex
