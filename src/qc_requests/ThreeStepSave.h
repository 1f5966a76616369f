#pragma once
#include "platform/Db.h"
#include "qc_requests/ThreeStepRequestStore.h"

#include <QString>

namespace tarex {

// The saves of the three-step test request: the request entry (mode T), the QC pass with its A.R.
// number (mode Q) and the stock transfer (mode A). Each step is one transaction: a refusal or a
// failure leaves the catalog as it was.
//
//   ThreeStepSave steps = ThreeStepSave::forSession();
//   int sample = steps.saveRequest("PH", pendingLine);           // request entry
//   if (steps.saveQcPass("PH", request) == ThreeStepSave::QcPass::NeedsArNumber)
//       steps.recordArNumber("PH", request, typed);              // the A.R. box
//   steps.transfer("PH", decided);                               // the release into usable stock
//
// Every step throws ThreeStepRefused with the message to show, or DbError on a failure.
class ThreeStepRefused : public DbError {
public:
    using DbError::DbError;
};

// The most characters of the request's free texts, as testreq keeps them (StrToQcQa, SendBy, QcQaToStr,
// TestBy): the form's boxes hold as many, and every step refuses more on either back end, naming the
// field, before anything is written.
constexpr int kToBeTestedForCharacters = 255;
constexpr int kSentByCharacters = 50;
constexpr int kQcRemarkCharacters = 255;
constexpr int kTestedByCharacters = 50;

inline const QString kUndecidedStatus = QStringLiteral("U-Material Undertest");
inline const QString kSelectStatusMessage = QStringLiteral("Please select material status approved / rejected.");
inline const QString kArNoExistsMessage = QStringLiteral("A.R.No. already exists");
inline const QString kRatioMessage =
    QStringLiteral("The conversion ratio must be more than 0; nothing was saved.");
inline const QString kLineRequestedMessage =
    QStringLiteral("A test request has already been made for this line (perhaps on another workstation); nothing was saved.");
inline const QString kNotPendingMessage = QStringLiteral("Select a line pending for testing from the list first.");
inline const QString kAlreadyTransferredMessage =
    QStringLiteral("This request has already been transferred (perhaps on another workstation), or it has no A.R. No. "
                   "yet; nothing was saved.");
inline const QString kRequestChangedMessage =
    QStringLiteral("This request was changed or transferred meanwhile (perhaps on another workstation); nothing was saved.");

// An SQL condition true for a testreqgen row (under `alias`) that the three-step flow wrote with its
// request: that row carries the request's sample, and only the three-step transfer releases its lot.
// The analytical report never takes such a sample, or its grams would enter the stock twice.
QString threeStepSampleSql(const QString& alias);
inline const QString kThreeStepSampleMessage =
    QStringLiteral("Sample %1 belongs to a three-step test request: its A.R. No. and its transfer into stock are "
                   "entered on that request, not on an analytical report.");

// True when the A.R. number is one of the placeholders a request carries until its report ("", "0",
// "RM/0", "PM/0", "FG/0").
bool isPlaceholderArNo(const QString& arNo);

class ThreeStepSave {
public:
    // `firstYear`: the first calendar year of the financial year logged in (2024 for "2024-2025");
    // `firmDivCd`: the firm's division code; `requestYear`: the year requests are filed under (AcYr),
    // the login year, as the form's find and "Last No-" read them (0: the server date's year at the save).
    ThreeStepSave(Db& db, const QString& site, const QString& firmDivCd, int firstYear, const QString& user,
                  int requestYear = 0);
    static ThreeStepSave forSession();

    // Request entry for a pending line (`line` as the form holds it: the picked line with the typed
    // sample date, ratio, sample quantity, remark and names). Returns the sample number given.
    int saveRequest(const QString& division, const ThreeStepRequestRow& line);

    enum class QcPass { NeedsArNumber, Saved };
    // The QC pass: a request without an A.R. number answers NeedsArNumber (recordArNumber goes on);
    // a decided one is saved again by its own key.
    QcPass saveQcPass(const QString& division, const ThreeStepRequestRow& request);
    // The A.R. number typed into the A.R. box: trimmed and upper-cased, written to the request, its
    // receipt line and the lot. Returns the number stored; empty (nothing done) for an empty text.
    QString recordArNumber(const QString& division, const ThreeStepRequestRow& request, const QString& typed);

    // The transfer of a decided request: its lot's closing stock rises once, and the request locks.
    void transfer(const QString& division, const ThreeStepRequestRow& request);

private:
    void checkDecision(const ThreeStepRequestRow& r) const;
    bool insideYear(const QDate& d) const;

    Db& m_db;
    QString m_site, m_firmDivCd;
    int m_firstYear;
    QString m_user;
    int m_requestYear;
};

} // namespace tarex
