#pragma once
#include "frame/ListHelpers.h" // kNoneCode
#include "catalog/VoucherStore.h"
#include "catalog/LotStore.h"  // LotKey, LotStore, StockLot
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tarex {

// Stock destroy and adjustment vouchers (StockadjPlnt, TrnType 31): one voucher writes one lot of
// this site off. The save takes the lot's whole closing stock through the lot store (ClStc becomes
// 0 on the lot's full key) and stores exactly what it took as the voucher's quantity, numbered and
// written in one transaction: a voucher and its lot never disagree, and a lot that cannot be written
// off leaves no voucher. A stored voucher is final: it is found and shown, never changed or deleted.
//
//   StockAdjustmentStore store = StockAdjustmentStore::forSession();
//   auto lots = store.lots(AdjustLotList::A, "RM0001", {}, today);
//   StockAdjustment v; v.division = "PH"; v.voucherDate = today; store.take(v, lots.first());
//   store.save(v);                    // throws DbError; sets v.number and v.qty (what left stock)
//   auto again = store.load("PH", "RM", v.number);

inline constexpr int kStockAdjustTrnType = 31;

// The lot lists of the voucher's line, all of this site's lots of the material, latest expiry first
// (expired: the expiry month is before the current month):
//   A  Enter in the material code: every lot with closing stock, expired ones included;
//   B  F1 in the batch box: unexpired lots with closing stock;
//   C  typing in the batch box: unexpired lots whose batch begins with the typed text, stock or none;
//   D  Enter in the batch box: unexpired lots of exactly that batch with closing stock.
// A rejected lot is offered: it keeps its stock and leaves stock through this voucher.
enum class AdjustLotList { A, B, C, D };

struct StockAdjustment {
    QString division;           // DivCD: the chooser's division
    QString billType = QStringLiteral("RM");
    int number = 0;             // VRNo; 0 until saved
    QDate voucherDate;
    LotKey lot;                 // the picked lot (site is the store's)
    int partyCode = kNoneCode;  // the lot's third party
    int sampleNo = 0;           // smpno / smpdt of the lot
    QDate sampleDate;
    double rate = 0;            // the lot's rate
    double qty = 0;             // what the write-off took: set by save() and load()
    QString itemName, pack, mfgName, partyName; // shown only
    QString addedBy, addedAt;
};

// A material of the line: code, name and pack.
struct AdjustMaterial {
    QString code, name, pack;
};

class StockAdjustmentStore : public VoucherStore {
public:
    StockAdjustmentStore(Db& db, const QString& site, int yearCode, const QString& user);
    static StockAdjustmentStore forSession();

    LotStore lotStore() { return LotStore(m_db, m_site); }

    // The lots a list offers (see AdjustLotList); `typed` is the batch box's text for lists C and D;
    // `today` decides what has expired.
    QList<StockLot> lots(AdjustLotList list, const QString& itemCode, const QString& typed, const QDate& today);
    // An active material of any bill type, by code.
    std::optional<AdjustMaterial> material(const QString& code);
    // The active materials of a bill type, by name or by code (the lookup list's rows: itmcd, itmnm, ipack).
    QList<QVariantMap> materials(const QString& billType, bool byName);
    // Copies a listed lot into the voucher's line.
    static void take(StockAdjustment& v, const StockLot& lot);

    // The voucher of this site and year, or nothing.
    std::optional<StockAdjustment> load(const QString& division, const QString& billType, int number);
    // Saves a new voucher in one transaction and returns its number: the number is taken inside it,
    // the lot is written off (LotStore::writeOff) and the voucher stores what it held then.
    // Refusals (DbError, nothing written): a stored voucher (number set); a date outside the
    // financial year ("Not Valid Date for Accounting Year selected.."); a bill type other than RM or
    // PM; a line without a picked lot, or with a lot this site does not hold; a lot whose
    // manufacturer or third party is missing from its master (the message names it). The voucher's
    // third party and sample are the lot's own, read inside the save.
    int save(StockAdjustment& v);

private:
    // Refuses the save when `code` (unless kNoneCode) has no row in the master `table`.
    void requireMaster(const QString& table, const QString& column, int code, const QString& what);
};

} // namespace tarex
