#pragma once
#include "platform/Db.h"
#include "qc_requests/TestRequestStore.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tarex {

// Status labels of a test request's containers and their label log (lblprn).
//
// Every container of a lot carries a status label: quarantine labels when the lot arrives, under-test
// labels once quality control takes it over, approved or rejected labels after the decision. Each
// family counts its prints in the request's one lblprn row: the labels printed so far (F Prn), the
// print runs (F PrnC), the date of the last run (F PrnDt), a text log of every run with the reason of
// each reprint (F RPRemark), the users and stamps of the first and the latest run, and a lock
// (F Lock) that closes the family to further prints.
//
// The store lists the requests a family may print, checks a run and records it as ONE transaction on
// the request's own log row; the sheet is printed only after the record is written:
//
//   LabelLogStore store = LabelLogStore::forSession(LabelFamily::Quarantine);
//   QList<LabelRequest> pending = store.pending("PH");
//   LabelRun run{12, "12", {}};
//   if (QString why = store.check(pending[0], run); !why.isEmpty()) { Msg::info(why); ... }
//   store.print(pending[0], run);      // throws LabelRefused / DbError; nothing is written then
//
// The families share everything but their list, their extra writes and their sheet, so one store
// and one form base serve the quarantine, under-test and approved/rejected labels.

enum class LabelFamily { Quarantine, UnderTest, ApprovedRejected };

struct LabelFamilySpec {
    LabelFamily family;
    QString prefix;        // column prefix in lblprn: "QLbl", "UTLbl", "ARLbl"
    QString name;          // in messages: "quarantine", "under-test", "approved / rejected"
    QString view;          // the pending list's view
    QString listFilter;    // added to the view's division filter (empty: the view decides)
    QString listOrder;
    QString closes;        // the prefix of the family a print of this one closes (empty: none)
    bool movesStatus;      // a print moves the request to "U-Material Undertest" while it has no sample
    int across;            // labels side by side on the sheet
    int maxLabels;         // the most labels one print may ask for
};
const LabelFamilySpec& labelFamily(LabelFamily family);

// One request of a label form's pending list, with its family's counters.
struct LabelRequest {
    RequestLine request;     // the request and its lot, as the list shows them
    double innerUnit = 0;    // the pack's conversion values (IUnit, OUnit)
    double outerUnit = 0;
    QString outerPack;       // OPack
    QDate retestDate;        // an approved/rejected request's re-test date (ARRetestDt)
    int printed = 0;         // labels printed so far in the family
    int runs = 0;            // print runs in the family
    QDate printDate;         // the last run's date (null before the first)
    QString log;             // the family's print log

    bool printedBefore() const { return runs != 0; }
    // The next print is a reprint when labels of the family were printed before (the run kind
    // follows the printed total).
    bool nextIsReprint() const { return printed != 0; }
};

// The longest count text and reprint reason a print takes (the screen's boxes hold as much).
inline constexpr int kLabelCountLength = 5;
inline constexpr int kReprintReasonLength = 50;

// What the user asks of one print.
struct LabelRun {
    int count = 0;        // labels to print
    QString countText;    // the count as typed ("07"), as the log writes it; empty: the number
    QString reason;       // why labels are printed again (a reprint needs one)
};

// The print log's line of a first print, "12 Label print on 10/06/24 14:05", and what a reprint adds
// to the log: CR LF, "2 Label Re-Print on 11/06/24 09:30", CR LF, " Reason : " and the reason.
QString firstPrintLog(const QString& count, const QDateTime& at);
QString reprintLogLines(const QString& count, const QDateTime& at, const QString& reason);

// The print refused (the family is closed, labels were printed meanwhile); nothing was written.
class LabelRefused : public DbError {
public:
    using DbError::DbError;
};

inline const QString kNoRequestChosenMessage = QStringLiteral("First Fill up the A/c Name");
inline const QString kLabelCountMessage = QStringLiteral("The number of labels to print must be 1 or more.");
inline const QString kReprintReasonMessage = QStringLiteral("Give the reason for printing these labels again.");
inline const QString kPrintedMeanwhileMessage =
    QStringLiteral("Labels of this request were printed meanwhile (perhaps on another workstation); nothing was "
                   "printed. Choose the request again from the list.");
// Said with every refusal of a print decided before its run is recorded.
inline const QString kLabelsNotRecordedMessage = QStringLiteral("The labels were not recorded as printed.");
inline const QString kNoLabelLogMessage =
    QStringLiteral("This request has no label log row; nothing was printed.");
// "At most 20000 labels can be printed at a time."
QString tooManyLabelsMessage(int most);
// "The quarantine labels of this request are closed; nothing was printed."
QString familyClosedMessage(const LabelFamilySpec& family);

class LabelLogStore {
public:
    LabelLogStore(Db& db, const QString& site, const QString& user, LabelFamily family);
    static LabelLogStore forSession(LabelFamily family);

    const LabelFamilySpec& family() const { return m_family; }

    // The requests of a division (of this site) the family lists, in the family's order.
    QList<LabelRequest> pending(const QString& division);
    // The request's log row as it stands now (nothing when the request has none).
    std::optional<LabelRequest> current(const LabelRequest& request);

    // The checks of a print, in the order the form gives them: a request chosen, a count from 1 to
    // the family's most, a reason for a reprint. The message, or empty when the print may go ahead.
    QString check(const LabelRequest& request, const LabelRun& run) const;
    // Records the run as one transaction: the family's counters, date, log and stamps on the request's
    // own log row (its division, site, bill type, year code and number), only while the family is
    // open and only when the row still holds what the run was chosen from (first print or reprint);
    // the update must change exactly one row. An under-test print closes the quarantine family in the
    // same statement and moves the request to "U-Material Undertest" while no sample was taken; an
    // approved/rejected print closes the under-test family. Returns the server time of the run.
    // Throws LabelRefused with the check's message, familyClosedMessage or kPrintedMeanwhileMessage,
    // DbError (checkText's, naming the field and its limit) for a count text or a reprint's reason
    // with a NUL or longer than kLabelCountLength / kReprintReasonLength, and on any other failure;
    // nothing is written then.
    QDateTime print(const LabelRequest& request, const LabelRun& run);

private:
    QString column(const char* suffix) const;

    Db& m_db;
    QString m_site;
    QString m_user;
    const LabelFamilySpec& m_family;
};

} // namespace tarex
