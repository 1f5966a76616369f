#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <optional>

namespace tarex {

// The accounts table MstAc holds one row per party. The plant creates three kinds of party itself;
// the head office's master import brings rows of other kinds, which these routines never open.
enum class PartyKind { SystemAccount = 0, Supplier = 1, InternalDepartment = 2 };

namespace Party {
// "SYAC", "DPUR", "DINT".
QString typeOf(PartyKind kind);
// The one entry of the type list: "SYAC-System Account", "DPUR-Supplier", "DINT-Internal Use".
QString typeEntry(PartyKind kind);
// The screen's heading: "System Accounts", "Supplier", "Internal Department Use".
QString heading(PartyKind kind);
// The kind value the menu hands over ("0", "1", "2"), as text.
QString kindValue(PartyKind kind);
std::optional<PartyKind> kindFromValue(const QString& value);

// The text of the de-activation date box of an active party.
inline constexpr const char* kNoDeactivationDate = "__/__/____";
} // namespace Party

// One party as the screen shows and saves it. A null date is a date nobody entered; it is stored as
// null, never replaced by a made-up day.
struct PartyRecord {
    QString accode; // empty for a party not saved yet
    QString type;   // SYAC / DPUR / DINT
    QString name;
    QString add1, add2, add3;
    QVariant cityCd; // MstCity.CityCD, null when none is chosen
    QString cityName; // read with the party; empty when the city is missing from MstCity
    QString pin;
    QString stateCd; // empty when none is chosen
    QVariant transCd; // MstTrans.TransCD, null when none is chosen
    QString phoneO, phoneR, fax, cellNo;
    QString email, contact;
    QDate birthDt, anniversaryDt;
    QString eccNo;
    int crDays = 21;
    double crLimit = 0;
    int grDays = 7;
    double opCr = 0, opDr = 0;
    QString vatNo, cstNo, stNo; // TIN, CST and GST numbers
    QDate vatDate, cstDate, stDate;
    std::array<QString, 3> drugLic;
    std::array<QDate, 3> licDate;
    bool plock = false;
    bool dact = false;
    QString dactDt = QString::fromLatin1(Party::kNoDeactivationDate); // "dd/mm/yyyy" while de-activated
    QString addBy, addDt, modBy, modDt;
    int version = 0; // as loaded: an update saves over only that version

    // De-activation: a de-activated party keeps the day it was de-activated (as shown, "dd/mm/yyyy");
    // an active party has none.
    void deactivate(const QDate& on);
    void activate();
};

// What keeps a party from being saved, in the order the screen checks it.
enum class PartyFault { None, Name, City, State, Transport, DeactivationDate };
PartyFault checkParty(const PartyRecord& r);
// "First Fill up the Name", "Select City", "Select State", "Select Transport", "Entry Proper Date".
QString partyFaultMessage(PartyFault fault);

// The stepping list of "<<" and ">>": the codes of the kind in code order and a current position,
// which only the two buttons move (a party opened by code or from a list leaves it where it is).
class PartyCodeList {
public:
    // New codes; the last (the highest code) becomes current.
    void refill(const QStringList& codes);
    // The code to open next, or none when there is nothing to step to (before the first, after the
    // last, or an empty list); the position then stays. Without a loaded party ">>" goes to the first
    // code and "<<" shows the current one.
    std::optional<QString> next(bool partyLoaded);
    std::optional<QString> previous(bool partyLoaded);

    const QStringList& codes() const { return m_codes; }
    int position() const { return m_pos; } // -1 for an empty list

private:
    QStringList m_codes;
    int m_pos = -1;
};

// Loading, listing and saving the parties of one kind. Every read filters by the kind's type, so a
// code of another kind is never opened or overwritten.
class PartyStore {
public:
    PartyStore(Db& db, PartyKind kind) : m_db(db), m_kind(kind) {}

    PartyKind kind() const { return m_kind; }
    QString type() const { return Party::typeOf(m_kind); }

    // The party with this code (trimmed), or none. A party whose city is missing from MstCity loads
    // all the same, with an empty city name.
    std::optional<PartyRecord> load(const QString& code);
    // The codes of the kind in code order (the "<<" / ">>" list).
    QStringList codes();
    // The lookup list: accode, name and citynm of every party of the kind (de-activated ones
    // included), in code or in name order.
    QList<QVariantMap> list(bool byName);

    // Saves the party in one transaction and returns its code. A party without a code is inserted
    // under the next code of its kind's series, taken inside the save; a loaded party is updated by
    // its code (which never changes). The level rules of master screens are checked first (`level`,
    // whether Modify was pressed); `user` receives the audit stamp. Throws DbError with a message for
    // the user when the party may not or cannot be saved (a credit limit or opening balance that is
    // not a number or is infinite is refused by its name); nothing is written then.
    QString save(const PartyRecord& party, const QString& level, bool modifyPressed, const QString& user);

    // "0000005": codes are seven digits with leading zeros.
    static QString formatCode(int number);

private:
    QString takeNextCode();

    Db& m_db;
    PartyKind m_kind;
};

} // namespace tarex
