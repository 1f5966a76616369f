#pragma once
#include "frame/ListHelpers.h" // kNoneCode
#include "frame/PassEntry.h"   // ModifyGrant
#include "catalog/VoucherStore.h"
#include "catalog/LotStore.h"  // LotKey, LotStore, StockLot
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tarex {

// Other issue notes (TrnType 21: released material taken out of stock lots for an internal
// department) and other return notes (TrnType 25: material such a department gives back). The two
// are twins: one header row (OthIMPlnt / OthRtMPlnt) and one line row per line (OthIDPlnt /
// OthRtDPlnt) with the same columns; the counterparty is an active account of Type "DINT".
//
// Every line names its lot by the full key at the store's site and moves its closing stock through
// the lot store by a guarded relative update: an issue lowers it (never below zero, never from a
// lot decided "R-Material Rejected"), a return raises it. A modification first gives back exactly
// what the stored lines moved, then replaces them. Everything runs in one transaction: a refusal
// names the line and leaves the catalog as it was.
//
//   OtherNoteStore store = OtherNoteStore::forSession(OtherKind::Issue);
//   OtherNote note; note.division = store.firstDivision(); ... lines from store.offerLots(code) ...
//   store.save(note);                                  // throws DbError; sets note.number
//   auto again = store.load(note.division, "RM", note.number);   // Modify ... store.save(*again, grant)

enum class OtherKind { Issue, Return };

inline constexpr int kOtherIssueTrnType = 21;
inline constexpr int kOtherReturnTrnType = 25;
// The PassEntry family of both screens.
inline const QString kOtherModifyTag = QStringLiteral("PLNTOTH");
// Asked before a note without lines is saved.
inline const QString kBlankNoteQuestion = QStringLiteral("Do you want to save blank Invoice ?");

struct OtherLine {
    LotKey lot;                 // site is the store's
    QString itemName, pack;     // shown only
    QString mfgName;            // shown only
    int partyCode = kNoneCode;  // the lot's third party
    QString partyName;          // shown only
    double qty = 0;
    double rate = 0;            // the lot's rate
    double assay = 0, lodWat = 0, extra = 0;
    QString remark;
    bool itemInactive = false;  // the material was de-activated since (read by load; kept on a modification)
};

struct OtherNote {
    QString division;           // DivCD: the first division of MstDiv
    QString billType = QStringLiteral("RM");
    int number = 0;             // VRNo; 0 until saved
    QDate voucherDate;
    QString account;            // Accode: an active DINT account
    QString accountName;        // shown only
    QString remark;             // MSG
    QString addedBy, addedAt, modifiedBy, modifiedAt;
    QList<OtherLine> lines;
    std::optional<VoucherKey> loaded; // set by load() and by a save: the stored note a save rewrites
};

// The checks of a save in the screen's order (pure): the voucher date inside the financial year
// ("Not Valid Date for Accounting Year selected.."), an account code ("First Fill up the A/c Name"),
// an active DINT account ("Party code does not exists."; `accountActive` is the store's look-up), a
// bill type "RM" or "PM" ("Please Select BillType"), then the blank note (Field::Blank carries the
// question: the caller asks it and saves only on Yes), then each line's material and quantity.
struct OtherNoteCheck {
    enum class Field { None, VoucherDate, Account, BillType, Blank, Line };
    Field field = Field::None;
    int line = -1;
    QString message;
    bool ok() const { return field == Field::None; }
};
OtherNoteCheck checkOtherNote(const OtherNote& note, const QDate& firstDay, const QDate& lastDay, bool accountActive);

// What an issue line may still take from its lot: the lot's closing stock, less what the note's
// other listed lines take from the same lot (`skipLine`, the line being corrected, counts not), plus
// what the stored note took from it (a modification gives that back first).
double otherIssuable(const LotKey& lot, double closing, const QList<OtherLine>& listed, int skipLine,
                     const QList<OtherLine>& stored);

class OtherNoteStore : public VoucherStore {
public:
    OtherNoteStore(Db& db, const QString& site, int yearCode, const QString& user, OtherKind kind);
    static OtherNoteStore forSession(OtherKind kind);

    OtherKind kind() const { return m_kind; }
    LotStore lotStore() { return LotStore(m_db, m_site); }

    // The division of every note: the first code of MstDiv ("" when there is none).
    QString firstDivision();
    // The name of the account when it is an active account of Type "DINT"; nothing otherwise.
    std::optional<QString> internalAccount(const QString& code);
    // The lots a line may take of that material at this site, latest expiry first: only lots quality
    // control has released (never one under test, which its release renames); an issue only lots
    // with closing stock and never a rejected one; a return every released lot of the site. Narrowed to the
    // batches that begin with `batchPrefix` (any case), or to exactly the batch `exactBatch` (a null
    // text: any batch).
    QList<StockLot> offerLots(const QString& itemCode, const QString& batchPrefix = {},
                              const QString& exactBatch = QString());
    // The active accounts of Type "DINT" for the account list, in code or name order: accode, name,
    // citynm ("" for an account without a known city, which is listed all the same).
    QList<QVariantMap> internalAccounts(bool byName);

    // The note of this site and year, or nothing. Every stored line is read in line order, also the
    // lines of materials de-activated since (itemInactive), so a modification keeps them.
    std::optional<OtherNote> load(const QString& division, const QString& billType, int number);

    // Saves in one transaction and returns the number.
    // - new (not loaded): numbered inside the transaction; each line moves its lot.
    // - loaded: refused without `grant` (PassEntry's leave for "PLNTOTH") or when the division or bill
    //   type differ from what was loaded; the header's account, remark and modification stamp are
    //   rewritten (the voucher date and entry stamp stay), every stored line gives back what it moved,
    //   the lines are replaced and move their lots again.
    // A note without lines is saved only when `blankConfirmed` (the question was answered Yes).
    // Refusals (DbError, nothing written): checkOtherNote's messages; a line whose lot is not held at
    // this site; an issue line on a rejected lot or above what the lot holds; a return's give-back
    // that would take a lot below zero (naming the line).
    int save(OtherNote& note, const ModifyGrant& grant = {}, bool blankConfirmed = false);

private:
    void insertLines(const OtherNote& note);
    int rewrite(OtherNote& note); // returns the note's new version
    QList<OtherLine> readLines(const QString& division, const QString& billType, int number);
    QString header() const;
    QString lines() const;
    // +1: the note's lines raise their lots (return); -1: they lower them (issue).
    int direction() const { return m_kind == OtherKind::Issue ? -1 : 1; }

    OtherKind m_kind;
};

} // namespace tarex
