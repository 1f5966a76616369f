#pragma once
#include "catalog/Numbering.h"
#include "catalog/ModifyGrant.h"
#include "catalog/Session.h"
#include "platform/Db.h"

#include <QString>
#include <functional>
#include <optional>

namespace tarex {

// What a modification is keyed on: the stored voucher as the store's load() read it.
struct VoucherKey {
    QString division, billType;
    int number = 0;
    int yearCode = 0; // 0: the store's own year
    int version = 0; // the header's version as loaded (see claimVersion)
    bool operator==(const VoucherKey&) const = default;
};

// The part every voucher store shares: the catalog, the site (DepCD) and year code it works in, the
// user whose name goes into the stamps, the voucher number series of its header table (per division,
// transaction type, bill type and year code) and the checks that guard a modification.
//
//   class ThingStore : public VoucherStore {
//   public:
//       ThingStore(Db& db, const QString& site, int yearCode, const QString& user)
//           : VoucherStore(db, site, yearCode, user, "ThingMPlnt", 30) {}
//       static ThingStore forSession() { return sessionStore<ThingStore>(); }
//   };
class VoucherStore {
public:
    VoucherStore(Db& db, const QString& site, int yearCode, const QString& user, const QString& headerTable,
                 int trnType);

    Db& db() { return m_db; }
    QString site() const { return m_site; }
    int yearCode() const { return m_yearCode; }
    int trnType() const { return m_trnType; }

    // The highest number of the division's and bill type's series this year (0 when none): "Last No-".
    int lastNumber(const QString& division, const QString& billType);

protected:
    // The series a new voucher's number is taken from.
    Series series(const QString& division, const QString& billType) const;
    // The next number of the series: only inside the save's transaction (see saveNumbered).
    int takeNumber(const QString& division, const QString& billType);

    // Refuses (DbError) a save of a stored voucher unless `grant` is the store user's leave for the
    // modify family `tag`; `noun` names the voucher in the message ("note", "record").
    void requireModifyGrant(const ModifyGrant& grant, const QString& tag, int number,
                            const QString& noun = QStringLiteral("note")) const;
    // Works out the number a save writes and refuses what may not be saved:
    // - loaded: its own number, refused without the leave for `tag`, or when the division or bill type
    //   differ from what was loaded, the number given is another, or it was loaded in another year
    //   than the store's;
    // - not loaded: 0 (a new voucher), refused when it already carries a number nobody loaded.
    int numberToSave(const std::optional<VoucherKey>& loaded, const QString& division, const QString& billType,
                     int number, const ModifyGrant& grant, const QString& tag,
                     const QString& noun = QStringLiteral("note")) const;

    // The first write of a modification of voucher `number`, loaded at `version`: claims the header
    // row of m_headerTable that `where` (with `key`) names (claimVersion). Returns the new version, or
    // -1 when the voucher is no longer stored; refuses (DbError, "Document N was changed on another
    // workstation since you opened it; open it again.") a voucher saved elsewhere meanwhile.
    int claimVoucher(const QString& where, const QVariantList& key, int number, int version);
    // claimVoucher for a rewrite: refused "No Record Exists" when the voucher is no longer stored.
    int claimStored(const QString& where, const QVariantList& key, int number, int version);

    // The save skeleton of a voucher with lines. Each attempt runs in its own transaction
    // (saveNumbered, which tries again after a clash of numbers with another workstation): a new
    // voucher runs `insert` (take the number, insert the header, then the lines), a loaded one runs
    // `rewrite` (claimStored first, then the header, giveBackLines, the lines again), which returns
    // the header's new version. Returns the version the voucher holds (0 for a new one).
    int saveVoucher(bool isNew, const std::function<void()>& insert, const std::function<int()>& rewrite);
    // Writes `count` lines in order with `write(i)`: a failure is named by its line (`name(i)`, such as
    // "Line 2 (RM0001, batch B1)"); a clash of numbers goes out as it is, for saveNumbered.
    static void writeLines(int count, const std::function<QString(int)>& name, const std::function<void(int)>& write);
    // Every stored line gives back what it moved (`giveBack(i)`): a failure is
    // "Stored line <name> cannot give back its quantity: <why>".
    static void giveBackLines(int count, const std::function<QString(int)>& name,
                              const std::function<void(int)>& giveBack);

    Db& m_db;
    QString m_site;
    int m_yearCode;
    QString m_user;
    QString m_headerTable;
    int m_trnType;
};

// A store of the session's catalog, site, year and user; `extra` follows them in its constructor.
template <class Store, class... Extra>
Store sessionStore(Extra&&... extra)
{
    Session& s = session();
    return Store(s.catalogConn(), s.firm.siteCode, s.yearCode.toInt(), s.userName, std::forward<Extra>(extra)...);
}

} // namespace tarex
