#pragma once
#include "catalog/Values.h" // kNoneCode
#include "platform/Columns.h"
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace tarex {

// The identity of a stock lot: one plntstock row per site, material, manufacturer, batch, months,
// receipt note number and date, and A.R. number and date (a unique index holds it). Every statement
// that changes one lot names it by all ten columns, so a lot sharing part of the key with another is
// never touched by the other's change.
struct LotKey {
    QString site;      // DepCD
    QString itemCode;  // ItmCD
    int mfgCode = kNoneCode;
    QString batch;
    QString exp, mfg;  // "MM/YYYY" as typed
    int srnNo = 0;     // the receipt note's number; 0 for an opening lot
    QDate srnDate;     // the receipt note's date; the A.R. date for an opening lot
    QString arNo;      // "RM/0" / "PM/0" while untested; the typed number for own material
    QDate arDate;

    bool operator==(const LotKey&) const = default;
};
// The one order of lot keys in which saves take hold of lots (so that two saves moving the same lots
// never wait on each other crosswise).
bool lotKeyBefore(const LotKey& a, const LotKey& b);

// "DepCD = ? AND ItmCD = ? ... AND ARDt = ?": the condition on one lot, for lotParams' values.
QString lotWhere();
// The ten values of the condition, in its order. Throws DbError when the receipt date or the A.R.
// date is missing: a lot cannot be named without them.
QVariantList lotParams(const LotKey& key);
// The lot key of a row that holds the lot's columns (DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo,
// SRNDt, ARNo, ARDt) under those names; the batch and A.R. number as stored.
LotKey lotKeyFrom(const RowReader& row);
// The columns that name a lot on a document line (ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo,
// ARDt), set from the lot's key; the row's table holds them under those names.
RowValues& setLotColumns(RowValues& row, const LotKey& lot);
// "material RM0001, batch B1 (receipt note 3 of 01/04/2024, A.R. No. RM/0 of 01/04/2024)".
QString describeLot(const LotKey& key);
// A document line by its place and lot, for messages: "Line 2 (RM0001, batch B1)" (`index` from 0).
QString documentLineName(int index, const LotKey& lot);

// Lots are listed latest expiry first on this key: the "MM/YYYY" expiry text as "YYYYMM". A lot
// whose expiry is not given (month "00", or no text) never expires: its key is "999999".
QString expiryKeySql(const QString& alias = {}); // an SQL expression over the column Exp
QString expiryKey(const QString& monthYear);
QString expiryKey(const QDate& day); // the "YYYYMM" of a day's month

// The decision that keeps a released lot out of every screen that issues stock.
inline const QString kRejectedDecision = QStringLiteral("R-Material Rejected");

// True for the A.R. number of a lot quality control has not released: one of the placeholders a lot
// carries until its report ("", "0", "RM/0", "PM/0", "FG/0"). Such a lot is in quarantine: no
// document issues from it or returns into it, for its release renames it (the A.R. number is part of
// its key) and the documents naming the old key would lose it.
bool isUntestedArNo(const QString& arNo);
// The same test in SQL on a column holding an A.R. number ("UPPER(TRIM(COALESCE(ARNo, ''))) IN (...)").
QString untestedArNoSql(const QString& column);
// "... is still under test (A.R. No. RM/0): it cannot be <use> before quality control releases it."
QString untestedLotMessage(const LotKey& key, const QString& use);

// What one released test request line brings into its lot's closing stock, as the movement kinds
// "IN" and "TS" count it: a first test its quantity in issue units (quantity x conversion ratio, a
// ratio of 0 counting as 1, to three decimals) less its sample; a re-test its quantity less its
// sample (counted in issue units already).
double requestIntoStock(double qty, double convRatio, double sample, bool retest);
// The rate a first test's release gives its lot: the landed rate (per receipt unit) divided by the
// conversion ratio, a ratio of 0 counting as 1, to three decimals: the rate per issue unit.
double issueUnitRate(double landedRate, double convRatio);

// The columns of plntstock.
const ColumnTable& stockLotColumns();

// One stock lot (a plntstock row) with the names of its manufacturer and third party.
struct StockLot {
    LotKey key;
    QString mfgName;            // MfgNM of the manufacturer ("" when it has none)
    int partyCode = kNoneCode;  // PartyCD (mstthirdparty)
    QString partyName;          // partynm of the third party
    double invoiceRate = 0;     // grrate
    double rate = 0;            // Rate, the landed rate
    double opening = 0, received = 0, tested = 0, closing = 0; // OPStc, InStc, QCTestStc, ClStc
    double assay = 0, lodWat = 0, extra = 0;
    int sampleNo = 0;           // smpno
    QDate sampleDate;           // smpdt
    QString revArNo;            // revarno: the lot's first report, which re-test reports revise
    int revision = 0;
    QString decision;           // MatStatus: the analytical decision that released it ("" before)

    // What moved on the lot since its opening: closing less opening.
    double movements() const;
};

// The stocks of a lot that documents move.
enum class LotStock {
    Received, // InStc: receipts
    Tested,   // QCTestStc: quantities under test
    Closing,  // ClStc: released stock; never below zero
};

// Which of a material's lots to read.
struct LotQuery {
    enum class Order {
        ExpiryThenBatch,         // latest expiry first, then batch, receipt date and number, A.R. date
        ExpiryThenLatestReceipt, // latest expiry first, then the latest receipt, then batch
        EarliestExpiryFirst,     // first expiring first (FEFO), then batch, receipt date and number
        ByBatch,                 // batch, then receipt date and number, whatever the expiry
    };
    QString itemCode;
    bool allItems = false;       // every material's lots (the code is not read)
    bool allSites = false;       // false: the store's site only
    QString notExpiredBefore;    // "YYYYMM": lots expiring in that month or later ("" : all)
    QString batchPrefix;         // lots whose batch begins with it (any case; "" : all)
    QString batch;               // exactly that stored batch (a null text: any batch)
    bool inStockOnly = false;    // only lots with closing stock
    bool issuableOnly = false;   // leave out lots whose decision is "R-Material Rejected"
    bool releasedOnly = false;   // leave out lots quality control has not released (isUntestedArNo)
    QStringList arNos;           // lots whose A.R. number is one of these (empty: any)
    Order order = Order::ExpiryThenBatch;
};

// What a lot a receipt creates starts with besides its key and received quantity.
struct NewLotValues {
    int partyCode = kNoneCode;
    double invoiceRate = 0; // grrate
    double landedRate = 0;  // Rate
    double assay = 0, lodWat = 0, extra = 0;
};
// A sampled lot as a test request names it, before its report gives it an A.R. number.
struct SampledLot {
    QString itemCode;
    int mfgCode = kNoneCode;
    QString batch, exp, mfg;
    int srnNo = 0;
    QDate srnDate;
    int sampleNo = 0;
};

// The release of a sampled lot on an analytical decision. The lot is the one the test request names:
// site, material, manufacturer, batch, months, receipt note number and date, sample number and date.
struct LotRelease : SampledLot {
    QDate sampleDate;
    // The closing stock grows by what the released request line itself brings (requestIntoStock of
    // that line), never by the whole lot's received stock: the movements count each request apart.
    // A first test gives the lot the landed rate per issue unit; a re-test keeps its rate.
    bool retest = false;
    double added = 0;
    double rate = 0;
    // What the decision writes into the lot: the A.R. number and date (part of the lot's identity),
    // the re-test date, the first report's number and the revision, the analytical figures and the
    // decision itself.
    QString arNo;
    QDate arDate, retestDate;
    QString revArNo;
    int revision = 0;
    double assay = 0, lodWat = 0, extra = 0;
    QString decision;
};

// The depot model's columns of a lot: its kind ("P" for stock carried over from the earlier
// software), category, printed price and breakage.
struct DepotLotValues {
    QString type, category; // type, Cat
    double mrp = 0;
    double breakage = 0;    // BrStc
};

struct LotPosting {
    LotKey key;
    NewLotValues values;
    double qty = 0;
};

// The one owner of plntstock: every read of stock lots and every movement of their stock goes
// through here. A movement is a relative update on the lot's full key ("InStc = InStc + ?", never a
// value read earlier and written back) that must change exactly one row; it runs inside the
// caller's transaction and throws DbError (so the caller's save rolls back) when it cannot.
//
//   LotStore lots(db, site);
//   auto lot = lots.find(key);                                   // by full key
//   auto fresh = lots.lots({.itemCode = "RM0001", .notExpiredBefore = expiryKey(today)});
//   lots.move(key, LotStock::Closing, -12.5);                    // an issue
class LotStore {
public:
    LotStore(Db& db, const QString& site) : m_db(db), m_site(site) {}

    std::optional<StockLot> find(const LotKey& key);
    // The lot a document line names, read inside its save: held at this site and released by quality
    // control (else DbError: "the stock lot is not held at this site", untestedLotMessage with `use`),
    // each message ending "Nothing was saved.".
    StockLot released(const LotKey& key, const QString& use);
    // As released(key, "issued"), and refused as well when its decision is "R-Material Rejected": the
    // one check every document that issues stock makes at its save.
    StockLot issuable(const LotKey& key);
    QList<StockLot> lots(const LotQuery& query);

    // Inserts a new lot row with the lot's values as given. Throws DbError when the lot exists.
    void insert(const StockLot& lot);
    // The same for a lot of the depot model, with its depot columns.
    void insert(const StockLot& lot, const DepotLotValues& depot);
    // Receipts: raises each lot's received stock by its quantity, inserting a lot that does not exist
    // yet (opening, tested and closing stock 0; no sample; revision 0), in as few statements as it
    // takes. Postings of one lot add up; a new lot takes the values of its first posting and an
    // existing one keeps its own.
    void receive(const QList<LotPosting>& postings);
    // Moves one stock of the lot by `delta` (up or down). Throws DbError when no lot has the key, or
    // when the closing stock would fall below zero.
    void move(const LotKey& key, LotStock stock, double delta);
    // Sets the lot's opening stock and moves its closing stock by the change (ClStc = ClStc + new -
    // OPStc, worked out by the database). Returns false when no lot has the key. Throws DbError when
    // the closing stock would fall below zero.
    bool setOpening(const LotKey& key, double opening);
    // Releases the sampled lot on an analytical decision (see LotRelease) in one guarded statement
    // that must change exactly one row; returns the lot's key as it is afterwards. Throws DbError
    // (the caller's save rolls back) when no lot or more than one matches, when the closing stock
    // would fall below zero, or when another lot of the site already holds the identity the A.R.
    // number and date would give this one (two lots are never merged here).
    LotKey release(const LotRelease& release);
    // The report recorded on a sampled lot ahead of its release (the three-step request flow): the
    // lot the request names (material, manufacturer, batch, months, receipt note number and date,
    // sample number; a missing manufacturer, batch or month counting as none) takes the A.R. date,
    // and the A.R. number too when one is given. Returns how many lots took it (none when the
    // request's lot is not held at this site).
    int recordReport(const SampledLot& lot, const QDate& arDate, const std::optional<QString>& arNo = std::nullopt);
    // Sampling: adds the sample quantity to the lot's stock under test (QCTestStc = QCTestStc + qty,
    // worked out by the database) and stamps the lot with the sample number and date unless an
    // earlier sample of the lot already did. Throws DbError when no lot has the key, when the
    // quantity is below zero, or when the samples drawn from the lot would come to more than it
    // received (InStc).
    void drawSample(const LotKey& key, double qty, int sampleNo, const QDate& sampleDate);
    // The recalculation of a material's lots. holdLots takes hold of every lot of the material at the
    // store's site for the rest of the caller's transaction (a server makes a document moving one of
    // them wait until it ends) and returns how many there are. setClosing sets the lot's closing stock
    // to a figure worked out from its documents; it throws DbError when no lot has the key or when the
    // figure is below zero.
    int holdLots(const QString& itemCode);
    // A write-off: sets the lot's closing stock to zero and returns what it held, read after taking
    // hold of the row in the caller's transaction (a server makes another workstation moving the lot
    // wait, and the figure returned is the stock as it stands at the write-off, whatever moved on the
    // lot since it was listed). Throws DbError outside a transaction, when no lot has the key, or when
    // more than one row does.
    double writeOff(const LotKey& key);
    // Takes hold of the lots a save is about to move, one by one in lotKeyBefore order, for the rest
    // of the caller's transaction: on a server two saves moving the same lots then queue instead of
    // each holding one lot the other waits for. A key held twice is taken once; a key of no lot is
    // passed over (the move that follows refuses it).
    void hold(QList<LotKey> keys);
    void setClosing(const LotKey& key, double closing);
    // Removes the lot when it holds no stock of any kind and was never sampled; true when it did.
    bool removeIfUnused(const LotKey& key);

    // The rates of the lots of one receipt, at every site: the lots of the material with that batch,
    // months and receipt note number and date take the invoice rate (grrate) given, and as their
    // rate (Rate) the landed rate per receipt unit while quality control has not released them
    // (isUntestedArNo) and the rate per issue unit once it has. A rate not given keeps the lot's own.
    // Returns the number of lots changed.
    int setReceiptRates(const LotKey& receipt, std::optional<double> invoiceRate, std::optional<double> receivedRate,
                        std::optional<double> releasedRate);
    // The category (Cat) and print description (PrnDes) of a capsule lot, set on every lot of the
    // material's batch and expiry at every site (a null text: none). Returns the number of lots changed.
    int setCapsuleLabel(const QString& itemCode, const QString& batch, const QString& exp, const QString& category,
                        const QString& printDescription);

private:
    RowValues lotRow(const StockLot& lot);
    [[noreturn]] void refuse(const LotKey& key, const QString& what);

    Db& m_db;
    QString m_site;
};

// The lot keys of a document's lines (anything with a `lot` member), for LotStore::hold.
template <class Line>
QList<LotKey> lotsOf(const QList<Line>& lines)
{
    QList<LotKey> keys;
    for (const Line& l : lines)
        keys << l.lot;
    return keys;
}

// Gives every lot of material `oldCode`, at every site, the code `newCode` in the caller's
// transaction; returns how many lots it recoded. Refused (DbError saying why, nothing changed) when a
// lot would take the identity of a lot of the new code (missing dates count as equal here, which the
// unique index does not do), or when a line of a plant document that moves lots names the old code:
// the documents keep their code, so the lots would lose their movements.
int recodeLots(Db& db, const QString& oldCode, const QString& newCode);

} // namespace tarex
