/*
 * Writes the three steps of a test request to the catalog: raising it, recording its report and
 * decision, and releasing its lot into stock. The sample number given by saveRequest ties the
 * steps together, because it is stored on the request, its source line and the drawn sample, and
 * the later steps find the request and its lot by it. The A.R. number then moves from a
 * placeholder to a real one, which transfer demands, and trlock moves from 0 to 1, after which no
 * step here changes the request. Each update repeats the state it expects in its WHERE clause and
 * counts the rows changed, so a stale form is refused instead of overwriting newer data.
 */
#include "qc_requests/ThreeStepSave.h"
#include "platform/Columns.h" // checkedText
#include "frame/DateBox.h" // dateParam
#include "frame/ListHelpers.h"
#include "catalog/Numbering.h"
#include "catalog/Session.h"
#include "catalog/LotStore.h"
#include "platform/Numbers.h"
#include "qc_requests/TestRequestStore.h" // kNoSupplierMessage, kDateOutsideYearMessage

namespace tarex {

namespace {

QVariant text(const QString& s) { return textParam(s); }
// A null or invalid code becomes kNoneCode, so the inserts and the lot comparisons work with a
// number and never with a null.
int code(const QVariant& v) { return v.isNull() || !v.isValid() ? kNoneCode : v.toInt(); }
bool isRetest(const QString& remark) { return remark.trimmed() == kRetestRemark; }

// The material and lot columns of a request's rows, for lotValues' values.
const QString kLotColumns = QStringLiteral("ItmCD = ? AND COALESCE(MfgCD, -99) = ? AND COALESCE(Batch, '') = ? "
                                           "AND COALESCE(Exp, '') = ? AND COALESCE(Mfg, '') = ?");
// The values stand in the order of the five placeholders in kLotColumns; a change to one needs the
// same change to the other. The COALESCE calls there let a column that is null still be compared,
// since a plain "=" with null is never true in SQL.
QVariantList lotValues(const ThreeStepRequestRow& r)
{
    return {text(r.materialCode), code(r.manufacturerCode), text(r.batch), text(r.exp), text(r.mfg)};
}

// The QC's free texts of a request, bounded as testreq keeps them.
QVariantList qcTexts(const ThreeStepRequestRow& r)
{
    // The order is QcQaToStr, then TestBy, and each statement that appends this list names its
    // columns in that order.
    return {checkedText(QStringLiteral("QC remark"), r.qcRemark, kQcRemarkCharacters),
            checkedText(QStringLiteral("Tested by"), r.testedBy, kTestedByCharacters)};
}

// The request's own key: division, site, year, bill type and sample number.
const QString kRequestKey = QStringLiteral("DivCD = ? AND DepCD = ? AND AcYr = ? AND billtype = ? AND smpno = ?");
// The year comes from the row and not from the session, so a request of an earlier year is still
// found after the year has changed. Year and sample number are text in the row and are compared as
// whole numbers.
QVariantList requestKey(const QString& division, const QString& site, const ThreeStepRequestRow& r)
{
    return {text(division), text(site), int(leadingNumber(r.requestYear)), text(r.billType), int(leadingNumber(r.sampleNo))};
}

// The lot a request names: its material, receipt note and sample number at the site.
SampledLot sampledLot(const ThreeStepRequestRow& r)
{
    // The fields are filled by position, so their order must follow the declaration of SampledLot.
    return {r.materialCode, code(r.manufacturerCode), r.batch, r.exp, r.mfg, int(leadingNumber(r.srnNo)), r.srnDate,
            int(leadingNumber(r.sampleNo))};
}

} // namespace

// Blanks and case are ignored: " rm/0 " counts as a placeholder, while "RM/01" is a real number.
// The steps use this to tell a request still waiting for its report from one that has it, so a new
// bill type whose requests start with another "/0" text must be added here and in the WHERE clause
// of recordArNumber.
bool isPlaceholderArNo(const QString& arNo)
{
    const QString a = arNo.trimmed().toUpper();
    return a.isEmpty() || a == QLatin1String("0") || a == QLatin1String("RM/0") || a == QLatin1String("PM/0")
           || a == QLatin1String("FG/0");
}

ThreeStepSave::ThreeStepSave(Db& db, const QString& site, const QString& firmDivCd, int firstYear, const QString& user,
                             int requestYear)
    : m_db(db), m_site(site), m_firmDivCd(firmDivCd), m_firstYear(firstYear), m_user(user), m_requestYear(requestYear)
{
}

// leadingNumber takes the first year out of the session's year text, so "2024-2025" gives 2024.
// The object keeps a reference to the session's connection, which must outlive it.
ThreeStepSave ThreeStepSave::forSession()
{
    Session& s = session();
    return ThreeStepSave(s.catalogConn(), s.firm.siteCode, s.firm.divCd, int(leadingNumber(s.curYear)), s.userName,
                         s.serverYear);
}

// The alias replaces every %1 as plain SQL text and is not bound as a value, so it must be a table
// alias written in code. With the alias "g" the condition compares s3.smpno with g.smpno, and so
// on. A null in a compared column makes the condition false for that row.
QString threeStepSampleSql(const QString& alias)
{
    // The request row the three-step save writes beside it: same division, site, bill type, lot
    // source and sample.
    return QStringLiteral("EXISTS (SELECT 1 FROM testreq s3 WHERE s3.TrnType = 22 AND s3.DivCD = %1.DivCD "
                          "AND s3.DepCD = %1.DepCD AND s3.billtype = %1.billtype AND s3.smpno = %1.smpno "
                          "AND s3.smpdt = %1.smpdt AND s3.ItmCD = %1.ItmCD AND s3.srnno = %1.srnno)")
        .arg(alias);
}

// The financial year runs from 1 April to 31 March, both days included: with a first year of 2024
// it accepts 2024-04-01 to 2025-03-31. An invalid date is refused.
bool ThreeStepSave::insideYear(const QDate& d) const
{
    const QDate first(m_firstYear, 4, 1);
    return d.isValid() && d >= first && d <= QDate(m_firstYear + 1, 3, 31);
}

// Shared by saveQcPass and recordArNumber, so that neither can store a report without a decision.
// It only reads the form's row and needs no transaction.
void ThreeStepSave::checkDecision(const ThreeStepRequestRow& r) const
{
    if (r.status.trimmed().isEmpty() || r.status == kUndecidedStatus)
        throw ThreeStepRefused(kSelectStatusMessage);
    // The rounded ratio is tested because the rounded ratio is what gets stored; a tiny positive
    // value that rounds to 0 is refused too.
    if (roundQty(r.convRatio) <= 0)
        throw ThreeStepRefused(kRatioMessage);
}

// Refuses what can be judged from the form's row first, then does the rest in one numbered
// transaction: take the numbers, stamp the source line, read its quantity, write the request, its
// sample and its label row, and draw the sample from the lot. The stamping comes before the
// inserts because it proves that the line is still free.
int ThreeStepSave::saveRequest(const QString& division, const ThreeStepRequestRow& l)
{
    if (l.supplierCode.trimmed().isEmpty())
        throw ThreeStepRefused(kNoSupplierMessage);
    // A pending line is listed with sample number "0" or none; any other value means that the form
    // holds an existing request.
    if (!l.sampleNo.trimmed().isEmpty() && l.sampleNo.trimmed() != QLatin1String("0"))
        throw ThreeStepRefused(kNotPendingMessage);
    if (roundQty(l.convRatio) <= 0)
        throw ThreeStepRefused(kRatioMessage);
    // Zero is accepted; only a negative quantity is refused.
    if (roundQty(l.sampleQty) < 0)
        throw ThreeStepRefused(QStringLiteral("Sample Qty should not be negative"));

    // Declared outside the body so that the number survives it; a repeated attempt assigns it
    // anew.
    int sample = 0;
    // The body can run more than once when a number is taken by another workstation, so everything
    // read from the catalog, the numbers included, must be read inside it.
    saveNumbered(m_db, [&] {
        const QDateTime now = m_db.serverNow();
        // The login year, under which the form finds requests and shows "Last No-".
        const int year = m_requestYear > 0 ? m_requestYear : now.date().year();
        const QString stamp = formatStamp(now);
        // Two separate series are used: the sample number identifies the request in testreq, while
        // trNo below is the reqno of the sample row and the label row.
        sample = nextNumber(m_db, billYearSeries(QStringLiteral("smpno"), QStringLiteral("testreq"), year, l.billType));
        const int trNo = nextNumber(m_db, requestSeries(l.billType, year));
        const QVariant found = m_db.scalar(QStringLiteral("SELECT armstno FROM artestmst WHERE itmcd = ? AND testtype = ? "
                                                          "AND dact = 0 ORDER BY armstno"),
                                           {text(l.materialCode), text(l.testType)});
        // Without an active entry for this material and test type, the text " 0", leading blank
        // included, is stored. Where there are several, the query's order picks the lowest
        // armstno.
        const QString specNo = found.isNull() || !found.isValid() ? QStringLiteral(" 0") : found.toString();
        const int srnNo = int(leadingNumber(l.srnNo));
        // These eleven values fill the columns from srnno to mfg in all three inserts below, in
        // this order. Adding or moving one means changing the three column lists as well.
        const QVariantList source{srnNo, dateParam(l.srnDate), text(l.refNo), dateParam(l.refDate), text(l.supplierCode),
                                  text(l.materialCode), code(l.manufacturerCode), code(l.thirdPartyCode), text(l.batch),
                                  text(l.exp), text(l.mfg)};
        // The order is StrToQcQa, SendBy, QcQaToStr, TestBy, as in both inserts that use it. A
        // text that is too long is refused here, before the first write.
        const QVariantList names =
            QVariantList{checkedText(QStringLiteral("To be tested for"), l.toBeTestedFor, kToBeTestedForCharacters),
                         checkedText(QStringLiteral("Sent by"), l.sentBy, kSentByCharacters)}
            + qcTexts(l);

        // The source line by its full key (its note's year and, on a receipt, its line number), only
        // while it has no request: two workstations cannot request it twice, and one request stamps
        // exactly one line. A pre-GST line of own material is in stock already: never requested.
        const bool retest = l.sourceKind() == 11;
        // The year of the source line can differ from the year of the request: a line of a 2024
        // note requested under login year 2025 is looked up with 2024, while its request is
        // numbered and filed under 2025.
        const int lineYear = int(leadingNumber(l.requestYear));
        // A re-test line is found by its note number, which the row carries in refNo; a receipt
        // line by its receipt number in srnNo together with its Sr. The receipt line also gets
        // altlock = 1, and has to be unlocked beforehand.
        const int stamped =
            retest ? m_db.execCount(QStringLiteral("UPDATE retestplnt SET smpno = ?, smpdt = ? WHERE DivCD = ? AND DepCD = ? "
                                                   "AND TrnType = 11 AND AcYr = ? AND BillType = ? AND VRNo = ? AND ")
                                        + kLotColumns + QStringLiteral(" AND COALESCE(smpno, 0) = 0"),
                                    QVariantList{sample, dateParam(l.sampleDate), text(division), text(m_site), lineYear,
                                                 text(l.billType), int(leadingNumber(l.refNo))}
                                        + lotValues(l))
                   : m_db.execCount(QStringLiteral("UPDATE PurDPlnt SET altlock = 1, smpno = ?, smpdt = ? WHERE DivCD = ? "
                                                   "AND DepCD = ? AND TrnType = 10 AND AcYr = ? AND billtype = ? AND VRNo = ? "
                                                   "AND Sr = ? AND ")
                                        + kLotColumns
                                        + QStringLiteral(" AND COALESCE(smpno, 0) = 0 AND COALESCE(altlock, 0) = 0 "
                                                         "AND COALESCE(ClQty, 0) = 0"),
                                    QVariantList{sample, dateParam(l.sampleDate), text(division), text(m_site), lineYear,
                                                 text(l.billType), srnNo, l.lineNo}
                                        + lotValues(l));
        // Zero means that the line was requested, locked or altered since it was listed. More than
        // one would mean that the key does not single out a line. Throwing undoes the stamp along
        // with everything else in the transaction.
        if (stamped != 1)
            throw ThreeStepRefused(kLineRequestedMessage);
        // The quantity as the source line holds it now, inside this transaction (a list read before
        // another workstation changed the line shows an older one).
        const QVariant storedQty =
            retest ? m_db.scalar(QStringLiteral("SELECT Qty FROM retestplnt WHERE DivCD = ? AND DepCD = ? AND TrnType = 11 "
                                                "AND AcYr = ? AND BillType = ? AND VRNo = ?"),
                                 {text(division), text(m_site), lineYear, text(l.billType), int(leadingNumber(l.refNo))})
                   : m_db.scalar(QStringLiteral("SELECT Qty FROM PurDPlnt WHERE DivCD = ? AND DepCD = ? AND TrnType = 10 "
                                                "AND AcYr = ? AND billtype = ? AND VRNo = ? AND Sr = ?"),
                                 {text(division), text(m_site), lineYear, text(l.billType), srnNo, l.lineNo});
        // The listed quantity serves only when the stored one is null. The result goes into the
        // request, the sample row and the label row alike, so the three agree.
        const double qty = storedQty.isNull() ? roundQty(l.qty) : roundQty(storedQty.toDouble());

        // The A.R. number starts as the bill type plus "/0", so "RM" gives "RM/0", which
        // isPlaceholderArNo recognises. The A.R. date starts as the sample date, and trlock as 0,
        // which leaves the request open to the later steps.
        m_db.exec(QStringLiteral("INSERT INTO testreq (DepCD, TrnType, DivCD, AcYr, billtype, smpno, smpdt, arno, ardt, srnno, "
                                 "srndt, refno, refdt, Accode, ItmCD, mfgcd, partycd, batch, exp, mfg, qty, crqty, sqty, "
                                 "assay, lodwat, extra, remark, matstatus, trlock, StrToQcQa, SendBy, QcQaToStr, TestBy, "
                                 "Add_By, Add_Dt, grrate, rate, lblreq, armstno, testtype) VALUES (?, 22, ?, ?, ?, ?, ?, ?, "
                                 "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                 "?, ?)"),
                  QVariantList{text(m_site), text(division), year, text(l.billType), sample, dateParam(l.sampleDate),
                               l.billType + QStringLiteral("/0"), dateParam(l.sampleDate)}
                      + source
                      + QVariantList{qty, roundQty(l.convRatio), roundQty(l.sampleQty), roundAmount(l.assay),
                                     roundAmount(l.lodWat), roundAmount(l.extra), text(l.remark), text(l.status)}
                      + names
                      + QVariantList{text(m_user), stamp, roundQty(l.grRate), roundQty(l.rate), l.labelsRequired, specNo,
                                     text(l.testType)});

        // The request's sample is drawn now, with the request: the request row carries it, so it never
        // waits in the sample collection list.
        m_db.exec(QStringLiteral("INSERT INTO testreqgen (DepCD, TrnType, DivCD, AcYr, reqno, reqdt, armstno, testtype, billtype, "
                                 "srnno, srndt, refno, refdt, Accode, ItmCD, mfgcd, partycd, batch, exp, mfg, qty, crqty, "
                                 "sqty, assay, lodwat, extra, remark, matstatus, lblreq, trlock, StrToQcQa, SendBy, "
                                 "QcQaToStr, TestBy, Add_By, Add_Dt, grrate, rate, smpno, Sacyr, smpdt) VALUES (?, 22, ?, "
                                 "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, 0, 0, 0, ?, "
                                 "'Q-Quarantine Material', ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  QVariantList{text(m_site), text(division), year, trNo, dateParam(now.date()), specNo, text(l.testType),
                               text(l.billType)}
                      + source + QVariantList{qty, roundQty(l.sampleQty), text(l.remark), l.labelsRequired}
                      + names
                      + QVariantList{text(m_user), stamp, roundQty(l.grRate), roundQty(l.rate), sample, year,
                                     dateParam(l.sampleDate)});

        // The label row is tied to the sample row by trNo in ReqNo, not by the sample number, and
        // all its print counts and locks start at 0.
        m_db.exec(QStringLiteral("INSERT INTO lblprn (DivCD, DepCD, billtype, RAcYr, ReqNo, ReqDt, SRNNo, SRNDt, RefNo, RefDt, "
                                 "Accode, ItmCD, MfgCD, PartyCD, Batch, Exp, Mfg, grrate, rate, Qty, Remark, LblReq, "
                                 "qlblprn, qlblprnc, qlbllock, utlblprn, utlblprnc, utlbllock, arlblprn, arlblprnc, "
                                 "arlbllock, altlock) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                 "?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)"),
                  QVariantList{text(division), text(m_site), text(l.billType), year, trNo, dateParam(now.date())} + source
                      + QVariantList{roundQty(l.grRate), roundQty(l.rate), qty, text(l.remark),
                                     l.labelsRequired});

        // The stock under test rises on the one untested lot of the line (a re-test line: the untested
        // lot its note created, A.R. No. "0"). No such lot: the request stands without it.
        LotQuery q;
        // The query narrows the lots by material and batch only; the loop compares manufacturer,
        // expiry, manufacture month and receipt note itself.
        q.itemCode = l.materialCode;
        q.batch = l.batch;
        LotStore lots(m_db, m_site);
        QList<LotKey> untested;
        for (const StockLot& lot : lots.lots(q))
            if (lot.sampleNo == 0 && lot.key.mfgCode == code(l.manufacturerCode) && lot.key.exp == l.exp
                && lot.key.mfg == l.mfg && lot.key.srnNo == srnNo && lot.key.srnDate == l.srnDate
                && (!retest || lot.key.arNo.trimmed() == QLatin1String("0")))
                untested << lot.key;
        // Drawing from the wrong lot would falsify the stock, so an ambiguous match gives up the
        // whole request, including the rows already inserted.
        if (untested.size() > 1)
            throw ThreeStepRefused(QStringLiteral("The stock lot of this line cannot be told apart in the catalog; "
                                                  "nothing was saved."));
        // The sample number and date are handed over with the quantity because the later steps
        // look for the lot by them.
        if (untested.size() == 1)
            lots.drawSample(untested.first(), l.sampleQty, sample, l.sampleDate);
    });
    return sample;
}

// Takes one of two paths. With a placeholder number it only checks the input and answers
// NeedsArNumber without writing, leaving the save to recordArNumber; with a real number it updates
// the request, the date on the receipt line and the lot together.
ThreeStepSave::QcPass ThreeStepSave::saveQcPass(const QString& division, const ThreeStepRequestRow& r)
{
    checkDecision(r);
    if (isPlaceholderArNo(r.arNo)) {
        if (!insideYear(r.arDate))
            throw ThreeStepRefused(kDateOutsideYearMessage);
        return QcPass::NeedsArNumber;
    }
    Transaction t(m_db);
    // The request by its own key: its year, not the A.R. date's.
    const int changed = m_db.execCount(
        QStringLiteral("UPDATE testreq SET crqty = ?, sqty = ?, ardt = ?, assay = ?, lodwat = ?, extra = ?, matstatus = ?, "
                       "grrate = ?, rate = ?, QcQaToStr = ?, TestBy = ?, QMod_By = ?, QMod_Dt = ? WHERE ")
            + kRequestKey + QStringLiteral(" AND arno = ? AND COALESCE(trlock, 0) = 0"),
        QVariantList{roundQty(r.convRatio), roundQty(r.sampleQty), dateParam(r.arDate), roundAmount(r.assay),
                     roundAmount(r.lodWat), roundAmount(r.extra), text(r.status), roundQty(r.grRate), roundQty(r.rate)}
            + qcTexts(r) + QVariantList{text(m_user), formatStamp(m_db.serverNow())}
            + requestKey(division, m_site, r) + QVariantList{text(r.arNo)});
    // The WHERE clause asks for the A.R. number the form shows and an open lock, so no row changes
    // if either differs by now.
    if (changed != 1)
        throw ThreeStepRefused(kRequestChangedMessage);
    // A re-test request came from a retestplnt line, so there is no receipt line to update. The
    // receipt line is found by its stamped sample number, because a request row does not carry the
    // Sr.
    if (!isRetest(r.remark))
        m_db.exec(QStringLiteral("UPDATE PurDPlnt SET ARDt = ? WHERE DivCD = ? AND DepCD = ? AND TrnType = 10 AND billtype = ? "
                                 "AND VRNo = ? AND smpno = ? AND ")
                      + kLotColumns,
                  QVariantList{dateParam(r.arDate), text(division), text(m_site), text(r.billType),
                               int(leadingNumber(r.srnNo)), int(leadingNumber(r.sampleNo))}
                      + lotValues(r));
    // No number is passed here, since it is already recorded; recordArNumber passes it as a third
    // argument.
    LotStore(m_db, m_site).recordReport(sampledLot(r), r.arDate);
    t.commit();
    return QcPass::Saved;
}

// Completes the QC pass that answered NeedsArNumber. The row is checked again because this is a
// separate call, then the number is tested for being unused and written to request, receipt line
// and lot in one transaction.
QString ThreeStepSave::recordArNumber(const QString& division, const ThreeStepRequestRow& r, const QString& typed)
{
    const QString arNo = typed.trimmed().toUpper();
    // An empty text returns before any check, so leaving the box empty raises no refusal.
    if (arNo.isEmpty())
        return {};
    checkDecision(r);
    if (!isPlaceholderArNo(r.arNo))
        throw ThreeStepRefused(kRequestChangedMessage);
    if (!insideYear(r.arDate))
        throw ThreeStepRefused(kDateOutsideYearMessage);
    // Typing "rm/0" would otherwise store a placeholder, and the request would go on looking as if
    // it had no report.
    if (isPlaceholderArNo(arNo))
        throw ThreeStepRefused(QStringLiteral("Enter A.R. No."));
    // saveNumbered: a number another workstation stored meanwhile fails the index, and the next
    // attempt finds it.
    saveNumbered(m_db, [&] {
        // The number must be new in all three tables. The stored side is trimmed and upper-cased
        // like the typed one, so a stored "ar/12 " clashes with a typed "AR/12".
        for (const QString& table : {QStringLiteral("plntstock"), QStringLiteral("testreq"), QStringLiteral("artestentmst")})
            if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UPPER(TRIM(arno)) = ?").arg(table), {arNo}).toInt() > 0)
                throw ThreeStepRefused(kArNoExistsMessage);
        // Only a row that still has a placeholder, or null, is updated, so a number given
        // meanwhile is never replaced. This first recording fills QAdd_By and QAdd_Dt; later saves
        // in saveQcPass fill QMod_By and QMod_Dt.
        const int changed = m_db.execCount(
            QStringLiteral("UPDATE testreq SET crqty = ?, sqty = ?, arno = ?, ardt = ?, assay = ?, lodwat = ?, extra = ?, "
                           "matstatus = ?, QcQaToStr = ?, TestBy = ?, QAdd_By = ?, QAdd_Dt = ? WHERE ")
                + kRequestKey
                + QStringLiteral(" AND COALESCE(arno, '') IN ('', '0', 'RM/0', 'PM/0', 'FG/0') AND COALESCE(trlock, 0) = 0"),
            QVariantList{roundQty(r.convRatio), roundQty(r.sampleQty), arNo, dateParam(r.arDate), roundAmount(r.assay),
                         roundAmount(r.lodWat), roundAmount(r.extra), text(r.status)}
                + qcTexts(r) + QVariantList{text(m_user), formatStamp(m_db.serverNow())}
                + requestKey(division, m_site, r));
        if (changed != 1)
            throw ThreeStepRefused(kRequestChangedMessage);
        if (!isRetest(r.remark))
            m_db.exec(QStringLiteral("UPDATE PurDPlnt SET ARNo = ?, ARDt = ? WHERE DivCD = ? AND DepCD = ? AND TrnType = 10 "
                                     "AND billtype = ? AND VRNo = ? AND smpno = ? AND ")
                          + kLotColumns,
                      QVariantList{arNo, dateParam(r.arDate), text(division), text(m_site), text(r.billType),
                                   int(leadingNumber(r.srnNo)), int(leadingNumber(r.sampleNo))}
                          + lotValues(r));
        LotStore(m_db, m_site).recordReport(sampledLot(r), r.arDate, arNo);
    });
    return arNo;
}

// Uses the form's row only to find the request; every figure that reaches the stock comes from the
// stored row. Locking the request and releasing its lot are committed together, so neither can
// stand without the other.
void ThreeStepSave::transfer(const QString& division, const ThreeStepRequestRow& shown)
{
    Transaction t(m_db);
    // The request as stored, not as listed: only one not transferred yet, with its A.R. number.
    const QString where = kRequestKey + QStringLiteral(" AND arno = ? AND COALESCE(trlock, 0) = 0");
    // The read and the lock share this key and condition, so they address the same row.
    const QVariantList key = requestKey(division, m_site, shown) + QVariantList{text(shown.arNo)};
    const QVariantMap row = m_db.row(QStringLiteral("SELECT * FROM testreq WHERE ") + where, key);
    // The placeholder test is needed besides the empty row: a stored "RM/0" equals a shown "RM/0"
    // and would be found.
    if (row.isEmpty() || isPlaceholderArNo(shown.arNo))
        throw ThreeStepRefused(kAlreadyTransferredMessage);
    const RowReader req(row);
    const double ratio = req.qty("crqty");
    // The stored ratio is checked again because both the issue rate and the quantity brought into
    // stock are worked out from it.
    if (roundQty(ratio) <= 0)
        throw ThreeStepRefused(kRatioMessage);
    // The request locks first: of two transfers at once the second waits here and then finds it locked.
    if (m_db.execCount(QStringLiteral("UPDATE testreq SET trlock = 1 WHERE ") + where, key) != 1)
        throw ThreeStepRefused(kAlreadyTransferredMessage);

    // Filled from the row read before the lock was set; only trlock has changed since, so the
    // values still hold.
    LotRelease rel;
    rel.itemCode = req.rawText("itmcd");
    rel.mfgCode = code(row.value(QStringLiteral("mfgcd")));
    rel.batch = req.rawText("batch");
    rel.exp = req.rawText("exp");
    rel.mfg = req.rawText("mfg");
    rel.srnNo = req.whole("srnno");
    rel.srnDate = req.date("srndt");
    rel.sampleNo = req.whole("smpno");
    rel.sampleDate = req.date("smpdt");
    rel.retest = isRetest(req.rawText("remark"));
    rel.rate = issueUnitRate(req.qty("rate"), ratio);
    // What this request brings, as the movement kind "TS" counts it.
    rel.added = requestIntoStock(req.qty("qty"), ratio, req.qty("sqty"), rel.retest);
    rel.arNo = req.rawText("arno");
    rel.arDate = req.date("ardt");
    rel.assay = req.qty("assay");
    rel.lodWat = req.qty("lodwat");
    rel.extra = req.qty("extra");
    rel.decision = req.rawText("matstatus");
    // The lot keeps its first report's number and revision (a re-test lot those of the lot it re-tests).
    LotQuery q;
    q.itemCode = rel.itemCode;
    q.batch = rel.batch;
    // The request's own number is the default, kept when no lot matches or the lot has none. For a
    // request "RM/9" whose lot already carries "RM/5", arNo is "RM/9" and revArNo becomes "RM/5".
    rel.revArNo = rel.arNo;
    for (const StockLot& lot : LotStore(m_db, m_site).lots(q))
        if (lot.sampleNo == rel.sampleNo && lot.sampleDate == rel.sampleDate && lot.key.srnNo == rel.srnNo
            && lot.key.srnDate == rel.srnDate && lot.key.mfgCode == rel.mfgCode && lot.key.exp == rel.exp
            && lot.key.mfg == rel.mfg) {
            if (!lot.revArNo.trimmed().isEmpty())
                rel.revArNo = lot.revArNo;
            // The revision is taken over from the matching lot even when its revArNo is blank.
            rel.revision = lot.revision;
        }
    LotStore(m_db, m_site).release(rel);
    t.commit();
}

} // namespace tarex
