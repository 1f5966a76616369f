#pragma once
#include "frame/ListHelpers.h" // kNoneCode
#include "catalog/VoucherStore.h"
#include "catalog/LotStore.h"  // LotKey, LotStore, StockLot
#include "platform/Db.h"
#include "receipt/ApprovedRequest.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tarex {

// Re-test notes (retestplnt, TrnType 11): quality control takes all or part of a released lot of this
// site back for testing. The save, in one transaction, numbers the note, lowers the old lot's closing
// stock by exactly the re-test quantity (a guarded relative update on its full key that must change
// one row) and inserts the new untested lot (InStc the quantity, ClStc 0, A.R. No. "0" of the note's
// date, the old lot's first report and revision). The new lot then travels the road of a received
// lot: test request, sample, report and release. A stored note is final: found and shown only.
//
//   RetestStore store = RetestStore::forSession();
//   auto lots = store.lots("RM0001");           // closing stock at this site, latest expiry first
//   RetestNote n; n.division = "PH"; n.noteDate = today; store.take(n, lots.first()); n.qty = 40;
//   store.save(n);                              // throws DbError; sets n.number
//   auto again = store.load("PH", "RM", n.number);

inline constexpr int kRetestTrnType = 11;
// The supplier a note shows when the lot's receipt names none (an opening lot).
inline const QString kRetestNoSupplier = QStringLiteral("0000000");
inline const QString kRetestNoSupplierName = QStringLiteral("RE-TEST Entry");
// The A.R. number of a re-tested lot until its report releases it.
inline const QString kRetestUntestedArNo = QStringLiteral("0");

struct RetestNote {
    QString division;            // DivCD: the chooser's division
    QString billType = QStringLiteral("RM");
    int number = 0;              // VRNo; 0 until saved
    QDate noteDate;              // VRDate
    LotKey lot;                  // the re-tested lot (site is the store's)
    int partyCode = kNoneCode;   // the lot's third party
    double rate = 0;             // the lot's landed rate unless changed
    double invoiceRate = 0;      // the lot's grrate (written into the new lot)
    double qty = 0;              // quantity for re-test
    int labels = 1;              // lblreq
    QString supplier = kRetestNoSupplier, supplierName = kRetestNoSupplierName; // of the lot's receipt
    QString revArNo;             // the lot's first report
    int revision = 0;
    int sampleNo = 0;            // set by the sample collection
    QDate sampleDate;
    bool requested = false;      // altlock: a test request was made for the note
    QString itemName, pack, mfgName, partyName; // shown only
    QString addedBy, addedAt;
};

// A material of the note: code, name, pack and own-material flag.
struct RetestMaterial {
    QString code, name, pack;
    bool ownMaterial = false;
};

class RetestStore : public VoucherStore {
public:
    RetestStore(Db& db, const QString& site, int yearCode, const QString& user);
    static RetestStore forSession();

    LotStore lotStore() { return LotStore(m_db, m_site); }

    // An active material by code (any bill type), or nothing: "Invalid Product Code".
    std::optional<RetestMaterial> material(const QString& code);
    // This site's lots of the material with closing stock, any expiry, latest expiry first.
    QList<StockLot> lots(const QString& itemCode);
    // This site's lots of the material not expired before `today`'s month, latest expiry first, with
    // or without stock; with a batch only the lots of exactly that batch.
    QList<StockLot> unexpiredLots(const QString& itemCode, const QDate& today, const QString& batch = QString());
    // The supplier (code and name) of the receipt that brought the lot in, from invref; "0000000"
    // "RE-TEST Entry" when no receipt names it.
    std::pair<QString, QString> supplierOf(const LotKey& lot);
    // Copies a listed lot into the note: its key, third party, rates, first report, the supplier of its
    // receipt and, as the quantity for re-test, its closing stock.
    void take(RetestNote& n, const StockLot& lot);

    // The note of this site and year, or nothing.
    std::optional<RetestNote> load(const QString& division, const QString& billType, int number);
    // Saves a new note in one transaction and returns its number. Refusals (DbError, nothing
    // written): a stored note; a date outside the financial year ("Not Valid Date for Accounting
    // Year selected.."); a bill type other than RM or PM; no lot picked; months that are not valid or
    // an expiry before the manufacturing month; a quantity of 0 or less, or above the lot's closing
    // stock; a lot this site does not hold; a new lot that already exists.
    int save(RetestNote& n);

    // F9: the legacy request of a stored note whose new lot was released, with the decision, the A.R.
    // number and date the release gave that lot; nothing for a note not stored, not sampled or whose
    // lot's report is not decided yet.
    std::optional<ApprovedRequest> approvedRequestFor(const RetestNote& n);
};

inline const QString kRetestNotSampled =
    QStringLiteral("Find a saved re-test note whose new lot's analytical report is decided: only such a note can be "
                   "posted as a test request.");

} // namespace tarex
