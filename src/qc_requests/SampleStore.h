#pragma once
#include "catalog/LotStore.h"
#include "qc_requests/TestRequestStore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tarex {

// Sample collection: quality control records that it drew the sample of a requested lot.
//
// A sample takes the number of its request (smpno = reqno) and is written in ONE transaction: the
// request (sample number, date, quantity, sampler, entry stamp), its source line (sample number and
// date), the stock lot (the quantity added to QCTestStc through the lot store) and the label log
// (the under-test labels closed). The request is taken only while it has no sample, by a guarded
// update that must change exactly one row, so two workstations can never sample one request twice;
// the lot moves by a relative update, so two samples of one lot saved at once both count.
//
//   SampleStore store = SampleStore::forSession();
//   QList<RequestLine> waiting = store.pending("PH");
//   SampleEntry s = sampleFromRequest(waiting.first(), serverDate, userName);
//   s.qty = 0.5;
//   store.save(s);          // throws SampleRefused with a message, DbError on any failure
struct SampleEntry {
    RequestLine request;
    QDate date;       // date of sampling
    double qty = 0;   // quantity drawn
    QString takenBy;  // SmpBy
};

// A sample of a listed request: dated `today`, its quantity proposed from the material's test
// weight (the list's sample quantity), taken by `user` (pure).
SampleEntry sampleFromRequest(const RequestLine& request, const QDate& today, const QString& user);

class SampleRefused : public DbError {
public:
    using DbError::DbError;
};

inline const QString kAlreadySampledMessage =
    QStringLiteral("The sample of this test request has already been recorded (perhaps on another workstation); "
                   "nothing was saved.");
inline const QString kNegativeSampleMessage = QStringLiteral("Sample Qty should not be negative");
inline const QString kNoRequestMessage = QStringLiteral("Select a test request from the list first.");

class SampleStore {
public:
    SampleStore(Db& db, const QString& site, int yearCode, const QString& user);
    static SampleStore forSession();

    // The requests of a division without a sample and without an A.R. number.
    QList<RequestLine> pending(const QString& division);
    // A request of this site and year found by its sample number (0: one not sampled yet).
    std::optional<RequestLine> find(const QString& division, int sampleNo);

    // The checks of a save in the order the screen gives them (supplier, a request loaded, the
    // sampling date inside the financial year, the quantity); the message, or empty. Reads nothing.
    QString check(const SampleEntry& sample) const;
    // Writes the sample inside the caller's transaction. Throws SampleRefused when the request was
    // sampled meanwhile or its source line is gone, DbError (from the lot store) when the lot is
    // missing or would give out more than it received.
    void write(Db& db, const SampleEntry& sample);
    // check() and write() in one transaction; nothing is written when it throws.
    void save(const SampleEntry& sample);

private:
    Db& m_db;
    QString m_site;
    int m_yearCode;
    QString m_user;
};

} // namespace tarex
