#pragma once
#include "frame/ListHelpers.h" // kNoneCode
#include "catalog/Numbering.h"
#include "catalog/StockMovementKinds.h" // kRetestRemark
#include "catalog/LotStore.h"  // kRejectedDecision
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarex {

// Test requests (transaction type 22): the hand-over of one received or re-tested line from the
// stores to quality control.
//
// A request is one testreqgen row, one lblprn row (its label log), the lock of its source line
// (altlock = 1 on the goods receipt line or the re-test note line) and one popupmsg row for every
// registered workstation. The store builds the request from a listed line and saves it as ONE
// transaction; the lock is a guarded update that must change exactly one row, so two workstations
// can never raise two requests for one line. The screen only maps its controls to these records.
//
//   TestRequestStore store = TestRequestStore::forSession();
//   QList<RequestLine> waiting = store.pending("PH");
//   GeneratedRequest r = requestFromLine(waiting.first(), serverDate);
//   r.storeRemark = ...; r.sentBy = ...;
//   if (QString why = store.check(r); !why.isEmpty()) { Msg::info(why); ... }
//   store.save(r);                      // throws DbError / RequestRefused; on return r.number is set

inline constexpr int kTestRequestTrnType = 22;
// The source documents of a request, by their transaction types.
inline constexpr int kReceiptSource = 10; // a goods receipt line (PurDPlnt)
inline constexpr int kRetestSource = 11;  // a re-test note line (retestplnt)

// Quality status words; screens test the first letter.
inline const QString kStatusQuarantine = QStringLiteral("Q-Quarantine Material");
inline const QString kStatusUnderTest = QStringLiteral("U-Material Undertest");
inline const QString kStatusApproved = QStringLiteral("A-Material Approved");
inline const QString kStatusRejected = kRejectedDecision;
// The remark of a line listed from a re-test note.
// kRetestRemark: frame/StockMovementKinds.h
// The test type a line takes when its list gives none.
inline const QString kDefaultTestType = QStringLiteral("IP");

// Leaves one popupmsg row of the kind ("TR" a test request, "AR" an analytical decision) for every
// workstation registered in regcomp, by workstation name, all with the same text and time.
void notifyWorkstations(Db& db, const QString& kind, const QString& message, const QDateTime& now);

// The source kind a later step derives from a request's remark: 11 for exactly "RE-TEST" (same case,
// no trimming), 10 for anything else.
int sourceKindOfRemark(const QString& remark);

// One row of the request screens' lists: a line waiting for a request (pending), or a request with
// what later steps recorded on it. Filled from the views TReqInwView, TReqQCView2018 and
// TReqAMView2018; nothing is read back from a grid's cells.
struct RequestLine {
    // The source line. For a pending line these identify the row the request will lock.
    int sourceKind = kReceiptSource; // 10 goods receipt line, 11 re-test note line
    QString division, site, billType;
    int yearCode = 0;
    int voucherNo = 0;   // the source document's number (receipt note or re-test note)
    QDate voucherDate;
    int lineNo = 0;      // Sr of a receipt line
    // The lot and the line.
    int srnNo = 0;       // store receipt note that created the lot
    QDate srnDate;
    QString refNo;       // supplier's bill number, or the re-test note number
    QDate refDate;
    QString supplier, supplierName;
    QString itemCode, itemName, pack, outerPack;
    int mfgCode = kNoneCode, partyCode = kNoneCode;
    QString mfgName, partyName;
    QString batch, mfg, exp; // months "MM/YYYY"
    double qty = 0;
    double convRatio = 1;
    double sampleQty = 0;   // pending: the material's test weight; a request: the sample drawn
    double invoiceRate = 0; // grrate
    double landedRate = 0;  // rate
    QString remark;
    int labels = 0;         // container labels required
    QString prevArNo;       // last A.R. of a re-tested lot (shown)
    QDate prevArDate;
    QString revArNo;        // the previous report number to store (revarno)
    int revision = 0;       // the lot's re-test count
    // The request (empty / 0 for a pending line).
    int requestNo = 0;
    QDate requestDate;
    QString specNo;         // armstno
    QString testType = kDefaultTestType;
    QString status = kStatusUnderTest; // what a pending line shows, as the list always did
    int sampleNo = 0;
    QDate sampleDate;
    QString arNo;           // empty or "0" until the analytical report
    QDate arDate;
    double assay = 0, lodWat = 0, extra = 0;
    QString storeRemark, sentBy, qcRemark, testedBy, sampledBy;

    bool isRequest() const { return requestNo > 0; }
    bool rejected() const { return status.startsWith(QLatin1Char('R')); }
    bool hasArNo() const { return !arNo.trimmed().isEmpty() && arNo.trimmed() != QStringLiteral("0"); }
};

// A request about to be saved: the pending line it is made from and what the store keeper adds.
// A request as a view over testreqgen or lblprn lists it (columns read by their lower-cased names;
// a column the view lacks reads as empty or 0).
RequestLine requestLineFromRow(const QVariantMap& row);

struct GeneratedRequest {
    RequestLine line;
    QDate date;                        // T.R. date (the server date by default)
    QString testType = kDefaultTestType;
    QString storeRemark;               // StrToQcQa: what the lot is to be tested for
    QString sentBy;                    // SendBy
    // Set by save():
    int number = 0;
    QString specNo;
};

// A request built from a pending line, dated `today` and with the line's test type (pure).
GeneratedRequest requestFromLine(const RequestLine& line, const QDate& today);

// The number series of test requests (testreqgen.reqno, also the label log's ReqNo): per bill type
// and year over every division, the rows the unique keys of testreqgen and lblprn span. (Over the
// firm's division group only, a request of a division outside it took a number the group's next
// request then could never take.)
Series requestSeries(const QString& billType, int year);

// The notification of a generated request: "Test request no. : 1415/26 generated for LACTOSE (B1)."
QString requestMessage(const QString& yearCode, int number, const QString& itemName, const QString& batch);

// The save refused a request that must not be made (the line already has one); nothing was written.
class RequestRefused : public DbError {
public:
    using DbError::DbError;
};

// The message of a second request for a line that another request took up meanwhile.
inline const QString kLineTakenMessage =
    QStringLiteral("A test request has already been raised for this line (perhaps on another workstation); "
                   "nothing was saved.");
inline const QString kNoSupplierMessage = QStringLiteral("First Fill up the A/c Name");
inline const QString kDateOutsideYearMessage = QStringLiteral("Not Valid Date for Accounting Year selected..");
inline const QString kNoSpecificationMessage = QStringLiteral("Analytical master not entered for this material!");

class TestRequestStore {
public:
    // `firmDivCd` decides the number series' division group (Numbering: qcDivisionGroup).
    TestRequestStore(Db& db, const QString& site, int yearCode, const QString& user, const QString& firmDivCd);
    static TestRequestStore forSession();

    // The lines of a division waiting for a request (sample number 0), by note number and date.
    QList<RequestLine> pending(const QString& division);
    // The generated requests of a division, by sample number and date.
    QList<RequestLine> generated(const QString& division);
    // The requests of a division with an analytical decision, by A.R. number and date.
    QList<RequestLine> decided(const QString& division);
    // A request of this site and year found by its sample number (mode T), or by its A.R. number.
    std::optional<RequestLine> findBySample(const QString& division, int sampleNo);
    std::optional<RequestLine> findByArNo(const QString& division, const QString& arNo);

    // The material's active specification of the test type that has at least one test line:
    // its number, or "0" when there is none.
    QString activeSpecification(const QString& itemCode, const QString& testType);

    // The highest request number of the bill type's series this year (0 when none).
    int lastNumber(const QString& billType);

    // The checks of a save in the order the screen gives them (supplier, T.R. date inside the financial
    // year, specification, the line still waiting); the message, or empty when the request may be saved. Reads only.
    QString check(const GeneratedRequest& request);
    // Writes the request inside the caller's transaction: takes the next number, inserts the request
    // and its label log row, locks the source line (RequestRefused when that does not change exactly
    // one row), and leaves a notification for every registered workstation. Sets request.number and
    // request.specNo. May run again after a number clash.
    void write(Db& db, GeneratedRequest& request);
    // check() and write() in one transaction (retried when another workstation took the number).
    // Throws RequestRefused with the check's message or kLineTakenMessage, DbError on any failure;
    // nothing is written then.
    void save(GeneratedRequest& request);

    // The listed line still waits for a request (no request, transfer or sample took it meanwhile).
    bool stillPending(const RequestLine& line);

private:
    QList<RequestLine> requests(const QString& view, const QString& where, const QVariantList& params,
                                const QString& order);
    // The first request of this site and year in the division whose column holds the value.
    std::optional<RequestLine> findOne(const QString& column, const QVariant& value, const QString& division);

    Db& m_db;
    QString m_site;
    int m_yearCode;
    QString m_user;
    QString m_firmDivCd;
};

} // namespace tarex
