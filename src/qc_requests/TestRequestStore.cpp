/*
 * Turns rows of the catalog's request views into RequestLine records and raises new test requests
 * from them. Reading goes through shared row mappers, so the pending lines, the lists and the
 * single lookups fill the same record. Saving runs in a fixed order: the request is checked, a
 * number is drawn, the source line is locked, then the request, its label log row and the
 * workstation notices are written. The lock on the source line decides whether a request may be
 * raised; the check before it mainly gives the user an early reason. Refusals during a save are
 * thrown as RequestRefused.
 */
#include "qc_requests/TestRequestStore.h"
#include "frame/DateBox.h" // dateParam
#include "catalog/Numbering.h"
#include "catalog/Session.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"

#include <cmath>

namespace tarex {

namespace {

QVariant text(const QString& s) { return textParam(s); }
QVariant date(const QDate& d) { return dateParam(d); }

// Columns are read by their lower-cased names; a column a view does not have reads as empty / 0.
RequestLine lineFromRow(const RowReader& r)
{
    // Holds only what pending lines and saved requests have in common. The source kind, reference,
    // sample quantity and previous A.R. number are left to the callers, because the pending view
    // and the request views name those columns differently.
    RequestLine l;
    l.division = r.text("divcd");
    l.site = r.text("depcd");
    l.billType = r.text("billtype");
    l.yearCode = r.whole("acyr");
    l.voucherNo = r.whole("vrno");
    l.voucherDate = r.date("vrdate");
    l.lineNo = r.whole("sr");
    l.srnNo = r.whole("srnno");
    l.srnDate = r.date("srndt");
    l.supplier = r.text("accode");
    l.supplierName = r.text("name");
    l.itemCode = r.text("itmcd");
    l.itemName = r.text("itmnm");
    l.pack = r.text("ipack");
    l.outerPack = r.text("opack");
    // A missing manufacturer reads as the "none" code and not as 0, so it agrees with the
    // COALESCE(mfgcd, -99) comparison that locks the source line in write.
    l.mfgCode = r.whole("mfgcd", kNoneCode);
    l.mfgName = r.text("mfgnm");
    l.partyCode = r.whole("partycd", kNoneCode);
    l.partyName = r.text("partynm");
    l.batch = r.text("batch");
    l.mfg = r.text("mfg");
    l.exp = r.text("exp");
    l.qty = r.number("qty");
    l.invoiceRate = r.number("grrate");
    l.landedRate = r.number("rate");
    l.remark = r.rawText("remark");
    l.labels = r.whole("lblreq");
    l.revArNo = r.text("revarno");
    l.revision = r.whole("revision");
    l.sampleNo = r.whole("smpno");
    l.sampleDate = r.date("smpdt");
    // A blank test type becomes the default here, so the specification lookup has a type to search
    // for.
    const QString type = r.text("testtype");
    l.testType = type.isEmpty() ? kDefaultTestType : type;
    return l;
}

// A request's own columns over what lineFromRow read.
RequestLine requestFromRow(const RowReader& r)
{
    RequestLine l = lineFromRow(r);
    // The kind must be set before the voucher number below, which depends on it.
    l.sourceKind = sourceKindOfRemark(l.remark);
    // A retest request finds its voucher in the number at the front of refno, while a receipt
    // request uses the S.R.N. number. The voucherNo that lineFromRow read is overwritten in both
    // cases.
    l.voucherNo = l.sourceKind == kRetestSource ? int(leadingNumber(r.text("refno"))) : l.srnNo;
    l.refNo = r.text("refno");
    l.refDate = r.date("refdt");
    l.requestNo = r.whole("reqno");
    l.requestDate = r.date("reqdt");
    l.specNo = r.text("armstno");
    l.status = r.text("matstatus");
    // A null conversion ratio reads as 1, the same value write stores for a new request, so
    // quantities multiplied by it stay as they are.
    l.convRatio = r.isNull("crqty") ? 1 : r.number("crqty");
    l.sampleQty = r.number("sqty");
    l.arNo = r.text("arno");
    l.arDate = r.date("ardt");
    l.prevArNo = l.revArNo;
    l.assay = r.number("assay");
    l.lodWat = r.number("lodwat");
    l.extra = r.number("extra");
    l.storeRemark = r.text("strtoqcqa");
    l.sentBy = r.text("sendby");
    l.qcRemark = r.text("qcqatostr");
    l.testedBy = r.text("testby");
    l.sampledBy = r.text("smpby");
    return l;
}

// The columns of a new request, in the order of the insert below.
const QStringList kRequestColumns{
    QStringLiteral("DepCD"),    QStringLiteral("TrnType"),   QStringLiteral("DivCD"),   QStringLiteral("AcYr"),
    QStringLiteral("reqno"),    QStringLiteral("reqdt"),     QStringLiteral("armstno"), QStringLiteral("testtype"),
    QStringLiteral("billtype"), QStringLiteral("srnno"),     QStringLiteral("srndt"),   QStringLiteral("refno"),
    QStringLiteral("refdt"),    QStringLiteral("Accode"),    QStringLiteral("ItmCD"),   QStringLiteral("mfgcd"),
    QStringLiteral("partycd"),  QStringLiteral("batch"),     QStringLiteral("exp"),     QStringLiteral("mfg"),
    QStringLiteral("qty"),      QStringLiteral("crqty"),     QStringLiteral("sqty"),    QStringLiteral("assay"),
    QStringLiteral("lodwat"),   QStringLiteral("extra"),     QStringLiteral("remark"),  QStringLiteral("matstatus"),
    QStringLiteral("lblreq"),   QStringLiteral("trlock"),    QStringLiteral("StrToQcQa"), QStringLiteral("SendBy"),
    QStringLiteral("Add_By"),   QStringLiteral("Add_Dt"),    QStringLiteral("grrate"),  QStringLiteral("rate"),
    QStringLiteral("smpno"),    QStringLiteral("smpdt"),     QStringLiteral("arno"),    QStringLiteral("ardt"),
    QStringLiteral("revarno"),  QStringLiteral("revision")};

// The label log row of a new request; every counter and lock starts at 0.
const QStringList kLabelLogColumns{
    QStringLiteral("DivCD"),  QStringLiteral("DepCD"),  QStringLiteral("billtype"), QStringLiteral("RAcYr"),
    QStringLiteral("ReqNo"),  QStringLiteral("ReqDt"),  QStringLiteral("SRNNo"),    QStringLiteral("SRNDt"),
    QStringLiteral("RefNo"),  QStringLiteral("RefDt"),  QStringLiteral("Accode"),   QStringLiteral("ItmCD"),
    QStringLiteral("MfgCD"),  QStringLiteral("PartyCD"), QStringLiteral("Batch"),   QStringLiteral("Exp"),
    QStringLiteral("Mfg"),    QStringLiteral("grrate"), QStringLiteral("rate"),     QStringLiteral("Qty"),
    QStringLiteral("Remark"), QStringLiteral("LblReq"), QStringLiteral("qlblprn"),  QStringLiteral("qlblprnc"),
    QStringLiteral("qlbllock"), QStringLiteral("utlblprn"), QStringLiteral("utlblprnc"), QStringLiteral("utlbllock"),
    QStringLiteral("arlblprn"), QStringLiteral("arlblprnc"), QStringLiteral("arlbllock"), QStringLiteral("altlock")};

// Builds one INSERT with a bound mark for each column; three columns give "?, ?, ?". Values are
// matched to columns by position alone, so a column list and its value list must be changed
// together and in the same order. The table and column names go into the SQL as text and have to
// be constants from the code.
void insertRow(Db& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    // Catches a list that is too short or too long in debug builds only; two values in swapped
    // places pass unnoticed.
    Q_ASSERT(columns.size() == values.size());
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
}

// A code column: the "none" code stays -99, as the lists write it.
QVariant codeParam(int c) { return c; }

} // namespace

RequestLine requestLineFromRow(const QVariantMap& row) { return requestFromRow(RowReader(row)); }

// Only a remark exactly equal to kRetestRemark marks a retest; a remark with extra words or
// different case counts as a receipt.
int sourceKindOfRemark(const QString& remark) { return remark == kRetestRemark ? kRetestSource : kReceiptSource; }

// Prepares a request without touching the database. The number and the specification are filled in
// by write, so they mean nothing before a save has succeeded.
GeneratedRequest requestFromLine(const RequestLine& line, const QDate& today)
{
    GeneratedRequest r;
    r.line = line;
    r.date = today;
    // A test type of blanks alone counts as missing and takes the default; otherwise the trimmed
    // text is kept.
    r.testType = line.testType.trimmed().isEmpty() ? kDefaultTestType : line.testType.trimmed();
    r.storeRemark = line.storeRemark;
    r.sentBy = line.sentBy;
    return r;
}

QString requestMessage(const QString& yearCode, int number, const QString& itemName, const QString& batch)
{
    // The item name and batch go in together in one last arg call, so a material name that happens
    // to contain "%4" is printed as it stands and not replaced by the batch. Year code 1819 and
    // number 12 give "1819/12".
    return QStringLiteral("Test request no. : %1/%2 generated for %3 (%4).").arg(yearCode).arg(number).arg(itemName, batch);
}

TestRequestStore::TestRequestStore(Db& db, const QString& site, int yearCode, const QString& user,
                                   const QString& firmDivCd)
    : m_db(db), m_site(site), m_yearCode(yearCode), m_user(user), m_firmDivCd(firmDivCd)
{
}

// The year code is held as a whole number: "1819" becomes 1819, and text that is not a number
// becomes 0.
TestRequestStore TestRequestStore::forSession()
{
    Session& s = session();
    return TestRequestStore(s.catalogConn(), s.firm.siteCode, s.yearCode.toInt(), s.userName, s.firm.divCd);
}

// Lists the lines of a division that have no sample number yet, in voucher order. The columns
// shared with requests come from lineFromRow; the rest are read here under the names the inward
// view gives them.
QList<RequestLine> TestRequestStore::pending(const QString& division)
{
    QList<RequestLine> out;
    for (const QVariantMap& row : m_db.rows(QStringLiteral("SELECT * FROM TReqInwView WHERE divcd = ? AND smpno = 0 "
                                                         "ORDER BY vrno, vrdate, sr"),
                                          {division})) {
        const RowReader r(row);
        RequestLine l = lineFromRow(r);
        // Any source kind other than the retest one is treated as a receipt. The choice matters
        // later, as it selects the table that write locks.
        l.sourceKind = r.whole("srckind") == kRetestSource ? kRetestSource : kReceiptSource;
        l.refNo = r.text("billno");
        l.refDate = r.date("billdt");
        l.sampleQty = r.number("testweight");
        l.prevArNo = r.text("rearno");
        l.prevArDate = r.date("reardt");
        // What the pending list shows of the request columns: none yet, the A.R. date column carries
        // the voucher date.
        l.arDate = l.voucherDate;
        out << l;
    }
    return out;
}

// Shared query behind the lists and the lookups. The view, condition and order are placed in the
// SQL as text, so callers pass fixed strings and put every outside value in params, in the order
// of the question marks.
QList<RequestLine> TestRequestStore::requests(const QString& view, const QString& where, const QVariantList& params,
                                              const QString& order)
{
    QList<RequestLine> out;
    for (const QVariantMap& r : m_db.rows(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3").arg(view, where, order),
                                          params))
        out << requestFromRow(RowReader(r));
    return out;
}

// Filters by division only, so requests of other sites and years are listed too, unlike findOne,
// which keeps to the store's own site and year.
QList<RequestLine> TestRequestStore::generated(const QString& division)
{
    return requests(QStringLiteral("TReqQCView2018"), QStringLiteral("divcd = ?"), {division},
                    QStringLiteral("smpno, smpdt, billtype, reqno"));
}

// Same reading as generated, but from the view of decided requests and ordered by A.R. number.
QList<RequestLine> TestRequestStore::decided(const QString& division)
{
    return requests(QStringLiteral("TReqAMView2018"), QStringLiteral("divcd = ?"), {division},
                    QStringLiteral("arno, ardt, billtype, reqno"));
}

// Looks within one division and the store's own site and year. When several requests match, the
// first by bill type and request number is returned; none gives nullopt. New requests are stored
// with sample number 0 and A.R. number "0", so those values do not point to one particular
// request.
std::optional<RequestLine> TestRequestStore::findOne(const QString& column, const QVariant& value, const QString& division)
{
    const auto found = requests(QStringLiteral("TReqQCView2018"),
                                QStringLiteral("divcd = ? AND depcd = ? AND acyr = ? AND %1 = ?").arg(column),
                                {division, m_site, m_yearCode, value}, QStringLiteral("billtype, reqno"));
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<RequestLine> TestRequestStore::findBySample(const QString& division, int sampleNo)
{
    return findOne(QStringLiteral("smpno"), sampleNo, division);
}

std::optional<RequestLine> TestRequestStore::findByArNo(const QString& division, const QString& arNo)
{
    return findOne(QStringLiteral("arno"), text(arNo.trimmed()), division);
}

// Returns the lowest numbered specification for the material and test type that is not deactivated
// and has at least one detail row. "0" stands for no specification, and both check and write
// compare against exactly that text.
QString TestRequestStore::activeSpecification(const QString& itemCode, const QString& testType)
{
    // The specification tables belong to the test library; a catalog without them has no
    // specification for any material.
    if (!m_db.hasTable(QStringLiteral("artestmst")) || !m_db.hasTable(QStringLiteral("artestdet")))
        return QStringLiteral("0");
    const QVariant v = m_db.scalar(QStringLiteral("SELECT m.armstno FROM artestmst m "
                                                  "WHERE m.itmcd = ? AND m.testtype = ? AND COALESCE(m.dact, 0) = 0 "
                                                  "AND EXISTS (SELECT 1 FROM artestdet d WHERE d.armstno = m.armstno) "
                                                  "ORDER BY m.armstno"),
                                   {text(itemCode.trimmed()), text(testType.trimmed())});
    // A query without a result gives an empty text here, which is turned into "0" below.
    const QString number = variantText(v).trimmed();
    return number.isEmpty() ? QStringLiteral("0") : number;
}

// Each bill type has its own run of request numbers within a year. lastNumber and write both build
// their series here, so the number shown and the number drawn come from the same run.
Series requestSeries(const QString& billType, int year)
{
    return billYearSeries(QStringLiteral("reqno"), QStringLiteral("testreqgen"), year, billType);
}

int TestRequestStore::lastNumber(const QString& billType)
{
    // The tarex:: prefix is needed: inside the class the plain name finds this member and hides
    // the free function.
    return tarex::lastNumber(m_db, requestSeries(billType, m_yearCode));
}

// Returns the first reason for refusal, or an empty text when the request may be saved. The
// supplier and the date are tested only here and not in write, so write must not be called without
// this check.
QString TestRequestStore::check(const GeneratedRequest& request)
{
    if (request.line.supplier.trimmed().isEmpty())
        return kNoSupplierMessage;
    // The financial year of the year code: 1 April of its first year to 31 March of the next.
    const QDate first(2000 + m_yearCode / 100, 4, 1);
    // Year code 1819 gives 1819 / 100 = 18, so dates from 1 April 2018 to 31 March 2019 pass, both
    // ends included. An invalid date also passes, because write then uses the server's date.
    if (request.date.isValid() && (request.date < first || request.date > first.addYears(1).addDays(-1)))
        return kDateOutsideYearMessage;
    if (activeSpecification(request.line.itemCode, request.testType) == QStringLiteral("0"))
        return kNoSpecificationMessage;
    // Comes last and gives only an early answer: another workstation can still take the line
    // between this query and the lock in write.
    if (!stillPending(request.line))
        return kLineTakenMessage;
    return {};
}

bool TestRequestStore::stillPending(const RequestLine& l)
{
    if (l.sourceKind != kReceiptSource)
        return true; // the lock itself tells
    // Identifies the receipt line by its full key including the line number, and smpno = 0
    // restricts it to lines the pending list would show.
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM TReqInwView WHERE divcd = ? AND depcd = ? AND acyr = ? "
                                      "AND billtype = ? AND vrno = ? AND sr = ? AND smpno = 0"),
                       {text(l.division), text(l.site), l.yearCode, text(l.billType), l.voucherNo, l.lineNo})
               .toInt() > 0;
}

// Does the whole save on the given connection and expects to run inside a transaction. A refusal
// leaves by exception, so the caller must roll back; otherwise a lock already set on the source
// line would remain without a request.
void TestRequestStore::write(Db& db, GeneratedRequest& request)
{
    const RequestLine& l = request.line;
    // Looked up again although check has done so, because the specification may have been
    // deactivated since, and its number is stored with the request.
    const QString spec = activeSpecification(l.itemCode, request.testType);
    if (spec == QStringLiteral("0"))
        throw RequestRefused(kNoSpecificationMessage);
    const int number = nextNumber(db, requestSeries(l.billType, m_yearCode));
    // Dates and stamps come from the database server, so workstations with differing clocks write
    // consistent times.
    const QDateTime now = db.serverNow();
    const QDate today = now.date();
    const QDate requestDate = request.date.isValid() ? request.date : today;
    const QString division = l.division;

    // The source line: only a line still free (no request, no transfer, no sample) is taken, and it
    // must be exactly one row.
    int locked = 0;
    QVariant storedQty;
    // Retest lines and receipt lines live in different tables with different transaction types, so
    // each kind has its own lock and its own reading of the quantity.
    if (l.sourceKind == kRetestSource) {
        // Test and lock are one statement, so two workstations cannot both take the line: the
        // second finds altlock already 1 and updates no row. Item, manufacturer, batch and months
        // are compared as well, so a line edited since the list was read no longer matches.
        // COALESCE lets null columns match the empty text or -99 held in the record.
        locked = db.execCount(QStringLiteral("UPDATE retestplnt SET altlock = 1 WHERE divcd = ? AND DepCD = ? AND TrnType = 11 "
                                             "AND AcYr = ? AND billtype = ? AND VrNo = ? "
                                             "AND itmcd = ? AND COALESCE(mfgcd, -99) = ? AND COALESCE(batch, '') = ? "
                                             "AND COALESCE(exp, '') = ? AND COALESCE(mfg, '') = ? "
                                             "AND COALESCE(smpno, 0) = 0 AND COALESCE(altlock, 0) = 0"),
                              {text(division), text(l.site), l.yearCode, text(l.billType), l.voucherNo, text(l.itemCode),
                               codeParam(l.mfgCode), text(l.batch), text(l.exp), text(l.mfg)});
        storedQty = db.scalar(QStringLiteral("SELECT Qty FROM retestplnt WHERE divcd = ? AND DepCD = ? AND TrnType = 11 "
                                             "AND AcYr = ? AND billtype = ? AND VrNo = ?"),
                              {text(division), text(l.site), l.yearCode, text(l.billType), l.voucherNo});
    } else {
        // Works like the retest lock, with the line number Sr added to the key and one more
        // condition: a line with a ClQty other than 0 is not taken.
        locked = db.execCount(QStringLiteral("UPDATE PurDPlnt SET altlock = 1 WHERE DivCD = ? AND DepCD = ? AND TrnType = 10 "
                                             "AND AcYr = ? AND billtype = ? AND VRNo = ? AND Sr = ? AND ItmCD = ? "
                                             "AND COALESCE(MfgCD, -99) = ? AND COALESCE(Batch, '') = ? "
                                             "AND COALESCE(Exp, '') = ? AND COALESCE(Mfg, '') = ? "
                                             "AND COALESCE(smpno, 0) = 0 AND COALESCE(altlock, 0) = 0 "
                                             "AND COALESCE(ClQty, 0) = 0"),
                              {text(division), text(l.site), l.yearCode, text(l.billType), l.voucherNo, l.lineNo,
                               text(l.itemCode), codeParam(l.mfgCode), text(l.batch), text(l.exp), text(l.mfg)});
        storedQty = db.scalar(QStringLiteral("SELECT Qty FROM PurDPlnt WHERE DivCD = ? AND DepCD = ? AND TrnType = 10 "
                                             "AND AcYr = ? AND billtype = ? AND VRNo = ? AND Sr = ?"),
                              {text(division), text(l.site), l.yearCode, text(l.billType), l.voucherNo, l.lineNo});
    }
    // Zero rows means the line was taken or changed in the meantime; more than one means the key
    // does not single out a line. Both are refused before anything is inserted.
    if (locked != 1)
        throw RequestRefused(kLineTakenMessage);
    // The request takes the quantity the line holds now, read inside this transaction after taking
    // hold of it: a list read before another workstation changed the line shows an older one.
    const double qty = storedQty.isNull() || !storedQty.isValid() ? roundQty(l.qty) : roundQty(storedQty.toDouble());

    // The values follow kRequestColumns one for one. A new request starts in quarantine with
    // conversion ratio 1, and with sample quantity, assay, lodwat, extra and trlock at 0. It has
    // no sample or A.R. number yet, so these are stored as 0 and "0", with today's date beside
    // each.
    insertRow(db, QStringLiteral("testreqgen"), kRequestColumns,
              {text(m_site), kTestRequestTrnType, text(division), m_yearCode, number, date(requestDate), text(spec),
               text(request.testType.trimmed()), text(l.billType), l.srnNo, date(l.srnDate), text(l.refNo.trimmed()),
               date(l.refDate), text(l.supplier), text(l.itemCode), codeParam(l.mfgCode), codeParam(l.partyCode),
               text(l.batch), text(l.exp), text(l.mfg), qty, 1, 0, 0, 0, 0, text(l.remark),
               text(kStatusQuarantine), l.labels, 0, checkedText(QStringLiteral("Remark"), request.storeRemark, 255),
               checkedText(QStringLiteral("Sent by"), request.sentBy, 50), text(m_user),
               text(formatStamp(now)), roundQty(l.invoiceRate), roundQty(l.landedRate), 0, date(today),
               text(QStringLiteral("0")), date(today), text(l.revArNo), l.revision});

    // Repeats the number, date and quantity just stored in the request, so both rows agree. The
    // ten zeros at the end fill the columns from qlblprn to altlock.
    insertRow(db, QStringLiteral("lblprn"), kLabelLogColumns,
              {text(division), text(m_site), text(l.billType), m_yearCode, number, date(requestDate), l.srnNo,
               date(l.srnDate), text(l.refNo.trimmed()), date(l.refDate), text(l.supplier), text(l.itemCode),
               codeParam(l.mfgCode), codeParam(l.partyCode), text(l.batch), text(l.exp), text(l.mfg),
               roundQty(l.invoiceRate), roundQty(l.landedRate), qty, text(l.remark), l.labels, 0, 0, 0, 0,
               0, 0, 0, 0, 0, 0});


    // The year code is padded to four digits, so 910 is shown as 0910.
    const QString message = requestMessage(QStringLiteral("%1").arg(m_yearCode, 4, 10, QLatin1Char('0')), number, l.itemName, l.batch);
    notifyWorkstations(db, QStringLiteral("TR"), message, now);

    // Set only after every insert has succeeded, so a call that throws leaves the number and
    // specification as they were.
    request.number = number;
    request.specNo = spec;
}

// Writes one unread message for each row of regcomp; with no rows nothing is sent. It uses the
// caller's connection, so notices sent from write belong to the same transaction as the request.
void notifyWorkstations(Db& db, const QString& kind, const QString& message, const QDateTime& now)
{
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    for (const QVariantMap& w : db.rows(QStringLiteral("SELECT compip FROM regcomp ORDER BY compname"))) {
        // The message is cut to 255 characters, so a very long item name shortens the notice and
        // does not stop the save.
        db.exec(QStringLiteral("INSERT INTO popupmsg (msg_gen_dt, msg_type, compip, msg, status_read) VALUES (?, ?, ?, ?, 0)"),
                {text(stamp), text(kind), text(variantText(w.value(QStringLiteral("compip")))), text(message.left(255))});
    }
}

void TestRequestStore::save(GeneratedRequest& request)
{
    // Checked before a number is drawn, so an ordinary refusal costs no write.
    if (const QString why = check(request); !why.isEmpty())
        throw RequestRefused(why);
    GeneratedRequest attempt = request;
    saveNumbered(m_db, [&] {
        // Starts again from the caller's request on each run of the body, so nothing from a failed
        // attempt is carried into the next.
        attempt = request;
        write(m_db, attempt);
    });
    // The caller sees the number and specification only once saveNumbered has returned; if it
    // throws, the caller's request is unchanged.
    request = attempt;
}

} // namespace tarex
