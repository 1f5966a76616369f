#pragma once
#include "frame/ListHelpers.h" // kNoneCode
#include "frame/PassEntry.h"   // ModifyGrant
#include "catalog/VoucherStore.h"
#include "catalog/LotStore.h"   // LotKey, LotStore
#include "platform/Db.h"
#include "receipt/ReceiptAmounts.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tarex {

// Goods receipt notes (transaction type 10) and the stock lots they create.
//
// A note is one PurMPlnt header, one PurDPlnt row and one invref row per line, and every line raises
// the received stock (InStc) of its lot in plntstock through the lot store. The store saves a new note, loads a saved one
// and rewrites a saved one, each as ONE transaction: a failure anywhere leaves the catalog exactly as
// it was. The screen only maps its controls to GoodsReceipt / ReceiptLine and calls the store.
//
//   ReceiptStore store = ReceiptStore::forSession();   // or ReceiptStore(db, site, yearCode, user)
//   GoodsReceipt note;                                  // number 0: a new note
//   ... fill the header and the lines ...
//   if (auto check = checkReceipt(note, firstDay, lastDay); !check.ok()) { Msg::info(check.message); ... }
//   store.save(note);                                   // throws DbError; on return note.number is set
//   std::optional<GoodsReceipt> again = store.load("PH", "RM", note.number);
//
// Amounts: save() works the line amounts, GST, totals, net with its round-off and the landed rates out
// again with the receipt amounts engine (computeReceiptAmounts) from the rates, quantities, GST rates,
// freight type, freight and other charges, so what is stored always follows those rules.
//
// The blank-note question ("Do you want to save blank Invoice ?") is the screen's: save() stores a note
// without lines as it is given. There is no separate copy of the old lines during a modification:
// the one transaction makes it unnecessary.

inline constexpr int kReceiptTrnType = 10;
// The bill types of goods receipt notes: raw and packing material.
inline const QStringList kReceiptBillTypes{QStringLiteral("RM"), QStringLiteral("PM")};
// The family receipts and returns give the password prompt and their modify leave.
inline const QString kReceiptModifyTag = QStringLiteral("PLNTPUR");
// A line that quality control or a transfer has taken up.
inline const QString kLineInUseMessage = QStringLiteral("It's used for Test/ Issued! You may not alter it.");

// What a line of a goods receipt, return or transfer note holds (PurDPlnt, PurRetDPlnt).
struct NoteLine {
    int sr = 0;            // line number; the saves number the lines 1, 2, ... in list order
    QString itemCode;      // ItmCD
    QString hsnCode;       // HSNCD as shown when the line was entered
    int mfgCode = kNoneCode;   // MfgCD (MstOrgMfg)
    int partyCode = kNoneCode; // PartyCD (mstthirdparty)
    QString batch;
    QString mfg, exp;      // "MM/YYYY" as typed
    double rate = 0;       // invoice rate per unit
    double docQty = 0;     // DQty: a receipt's quantity on the supplier's document; a return's or
                           // transfer's quantity of the lot when the line was entered
    double qty = 0;        // Qty: received, returned or transferred quantity
    GstRates gst;          // SGstP, CGstP, IGstP in percent
    QString remark;        // box packing text
    QString arNo;          // "RM/0" / "PM/0" for an untested line or lot (see untestedArNo)
    QDate arDate;
    double assay = 0, lodWat = 0, extra = 0;
    bool ownMaterial = false; // OMat as the line was entered (the master's flag may change later)

    // Worked out by the amounts engine (and so by the saves):
    LineAmounts amounts;   // Gross_Amt, SGstR, CGstR, IGstR
    LineCharges charges;   // FrgRate, OthRate, LPRate

    // Filled by the loads from the material master (empty when the material is missing from it):
    QString itemName, pack;
    bool itemInactive = false; // the material has been de-activated since the note was saved
};

// One line of a goods receipt note (a row of PurDPlnt). Its A.R. date is required (part of the lot
// key): the server date when the line is entered, or the date typed for own material.
struct ReceiptLine : NoteLine {
    int sampleNo = 0;      // smpno; 0 until a sample is drawn
    QDate sampleDate;      // smpdt: the server date on which the line was entered (a new note's line
                           // without one takes the date of its save); kept through modifications
    int labels = 1;        // LblReq
    bool locked = false;   // altlock: set by a test request or a goods transfer note
    double closingQty = 0; // ClQty: what the line booked into its lot's closing stock (an own
                           // material's quantity on a note before GST; 0 otherwise), read back by the
                           // loads and taken back by a modification
    // What a screen shows beside the manufacturer's and third party's codes (not stored).
    QString mfgName, partyName;
};

// The header of a goods receipt, return or transfer note (PurMPlnt, PurRetMPlnt): what the three
// kinds of note share.
struct NoteHeader {
    QString division;      // DivCD
    QString billType;      // "RM" or "PM"
    int number = 0;        // VRNo; 0 for a new note, which save() numbers
    QDate voucherDate;     // VRDate
    QString billNo;        // the supplier's challan or invoice number (the reference one on a return)
    QDate billDate;        // null when not given
    QString exciseBillNo;
    QDate exciseBillDate;  // null when not given
    QString supplier;      // Accode (MstAc)
    QString taxType = QStringLiteral("V"); // "V" or "C" (taxTypeFor)
    QString gateEntryNo;   // RegNo
    QString receivedBy;    // RecN: received by, or returned by
    QString lrNo;          // LRNo
    int transport = kNoneCode; // TSr: MstTrans code, -99 "N.A."
    QString remark;        // MSG
    FreightType freightType = FreightType::Paid;
    double freight = 0;    // Freight_Amt as typed (0 is stored when not applicable)
    double other = 0;      // OthPM_Amt, may be negative

    // Worked out by the amounts engine (and so by the saves); the loads fill it the same way from the
    // loaded lines, so it always shows the lines rather than figures stored earlier.
    NoteTotals totals;

    // Read back by the loads; written by the saves from the store's user and the server clock.
    QString site, addedBy, addedAt, modifiedBy, modifiedAt;
};

// The goods receipt note (PurMPlnt); its voucher date is also the SRNDt of every line and lot.
//
// A note entered before GST (preGst, PreGST = 1) has the five typed tax totals in place of GST, no
// reference rows, no GST, HSN code, spread charges or labels on its lines, a line of own material
// booked straight into the lot's closing stock as well as its received stock, and a line without a
// sample date stored without one. Each kind of note is modified only as its own kind.
struct GoodsReceipt : NoteHeader {
    QList<ReceiptLine> lines;
    bool preGst = false;
    PreGstTaxes taxes; // before GST only
    // Set by load() (and by a successful save): the stored note the next save rewrites. A note
    // without it is new; its number is taken by the save.
    std::optional<VoucherKey> loaded;
};

// What a modification of a note of the other kind says.
inline const QString kPreGstNoteMessage =
    QStringLiteral("This note was entered before GST: modify it in Goods Receipt Note.");
inline const QString kGstNoteMessage =
    QStringLiteral("This note was entered with GST: modify it in Goods Receipt Note - GST.");

// The bill type followed by "/0": the A.R. number of an untested line or lot.
QString untestedArNo(const QString& billType);

// Fills the worked-out figures of every line (amount and GST from rate, quantity and GST rates) and
// the note's totals and landed rates (pure).
void computeReceiptAmounts(GoodsReceipt& note);
// Only the totals and landed rates, from the line amounts as they stand (a loaded note keeps the
// amounts stored with its lines).
void computeReceiptTotals(GoodsReceipt& note);

// The checks of a save, in the order the screen makes them. `firstDay` and `lastDay` bound the
// financial year (1 April to 31 March). A figure that is not a number, is infinite or lies beyond its
// kind's bound (kMaxQty, kMaxRate, kMaxAmount, kMaxPercent) is refused by its name; a negative
// quantity, rate, GST rate or freight by its own message (the other charges may be negative, "+/-");
// a line's months must be months (checkMonthYears, "00/0000" being "not given").
struct ReceiptCheck {
    enum class Field { None, VoucherDate, Supplier, BillType, Freight, Other, Taxes, Line };
    Field field = Field::None;
    int line = -1; // index into lines for Field::Line
    QString message;
    bool ok() const { return field == Field::None; }
};
// `stored` holds the lines of the saved note when it is being modified: a line carried over from
// them unchanged (same material, manufacturer, batch, months, quantities, sample and A.R. details)
// is not held to the quantity and A.R. date checks, so an older note with a line of quantity 0 or
// without A.R. date can still be modified; lines added or edited are.
ReceiptCheck checkReceipt(const GoodsReceipt& note, const QDate& firstDay, const QDate& lastDay,
                          const QList<ReceiptLine>& stored = {});
// True when two lines of one note name one stock lot (material, maker, batch, months, A.R. number and
// date; the note gives the rest of the key): checkReceipt refuses the second, naming both lines.
bool sameReceiptLot(const ReceiptLine& a, const ReceiptLine& b);
// For each of `lines`, whether it is one of `stored` unchanged (each stored line matched once).
QList<bool> carriedLines(const QList<ReceiptLine>& lines, const QList<ReceiptLine>& stored);
// The financial year of a year code ("1415": 1 April 2014 to 31 March 2015).
std::pair<QDate, QDate> financialYear(int yearCode);
// The year code of the financial year a date falls in (10 May 2014 and 10 February 2015: 1415); 0 for
// an invalid date.
int yearCodeOf(const QDate& date);

// The checks of a note's header, in the order the saves make them (voucher date inside the year,
// supplier, bill type, freight and other charges); shared by receipts, returns and transfers.
ReceiptCheck checkNoteHeader(const NoteHeader& note, const QDate& firstDay, const QDate& lastDay);
// The header's key texts as the screens give them: no blanks around them, division and bill type in
// upper case.
void normaliseHeaderKeys(NoteHeader& note);
// The header's values other than its key, voucher date and audit stamps, for a table with the
// goods receipt header's columns (PurMPlnt, PurRetMPlnt).
RowValues noteHeaderValues(const ColumnTable& table, const NoteHeader& note);
// Those and the key, voucher date, entry stamps (addedBy, addedAt), site and the zero pre-GST totals:
// the row of a new note.
RowValues newNoteHeaderValues(const ColumnTable& table, const NoteHeader& note, int trnType, int yearCode);
// Fills a header from a row of such a table (its key, dates, texts, freight and audit stamps).
void readNoteHeader(const RowReader& row, NoteHeader& note);
// The columns a receipt line and a return line share, read from a row of PurDPlnt or PurRetDPlnt
// joined to the material master (m_itmnm, m_ipack, m_dact, m_itmcd; see noteLinesSql), and set on a
// row about to be written.
void readNoteLine(const RowReader& row, NoteLine& line);
RowValues& setNoteLineValues(RowValues& row, const NoteLine& line);
// "SELECT <every column of the table> , <the material's name, pack and state> FROM table d ... WHERE
// <one note's lines> ORDER BY d.Sr", for the note key division, bill type, year, number, site.
QString noteLinesSql(const ColumnTable& table);

// The amounts of a note's lines (amount and GST from rate, quantity and GST rates), then its totals
// and landed rates (pure). `Note` is a goods receipt or a goods return: lines with rate, qty, gst,
// amounts and charges.
template <class Note>
void computeNoteFigures(Note& note, bool lineAmountsToo)
{
    QList<ChargeLine> lines;
    lines.reserve(note.lines.size());
    for (auto& l : note.lines) {
        if (lineAmountsToo)
            l.amounts = computeLineAmounts(l.rate, l.qty, l.gst);
        lines.append({l.rate, l.qty, l.gst, l.amounts});
    }
    note.totals = computeNoteTotals(lines, note.freightType, note.freight, note.other);
    for (int i = 0; i < note.lines.size(); ++i)
        note.lines[i].charges = note.totals.lines.value(i);
}

class ReceiptStore : public VoucherStore {
public:
    // The store of one site (DepCD) and year code, writing the audit stamps in the name of `user`.
    ReceiptStore(Db& db, const QString& site, int yearCode, const QString& user);
    // The session's catalog, site, year and user.
    static ReceiptStore forSession();

    // lastNumber(division, billType): the highest voucher number this year, "Last No-".

    // The note with that division, bill type and number of this site and year, or nothing. Every line
    // is read, also those of materials de-activated since the save (itemInactive), so that a
    // modification keeps them.
    std::optional<GoodsReceipt> load(const QString& division, const QString& billType, int number);
    // True when a line of the stored note is locked: such a note can be viewed but not modified.
    bool isLocked(const GoodsReceipt& note) const;

    // Saves `note` in one transaction and returns its number.
    // - number 0: a new note. The next number of the division, bill type and year is taken inside the
    //   transaction, under the series' lock: a save of the same series on another workstation makes
    //   this one wait (a few seconds at most) and then take the following number. Header, lines,
    //   reference rows and lot postings are written.
    // - loaded (by load()): the saved note of the loaded key is rewritten: header updated (Mod_By / Mod_Dt; the voucher date and
    //   Add_By / Add_Dt stay), every stored line taken back out of its lot with the quantity it booked,
    //   the stored lines and reference rows deleted, the given lines inserted and booked again. Refused
    //   when the note does not exist, when one of its stored lines is locked (a test request or a
    //   transfer used it), when the voucher date differs from the stored one, and always unless
    //   `grant` is the store user's leave for the family "PLNTPUR" (PassEntry::grant, given by Modify),
    //   when the note's division, bill type or year differ from the loaded key, and when another
    //   workstation saved the note since it was loaded (the loaded key's version: "Document N was
    //   changed on another workstation since you opened it; open it again."). A note that carries a
    //   number without having been loaded is refused.
    // The key texts (division, bill type, supplier; each line's material code, batch, months and A.R.
    // number) are stored without blanks around them, and the division, bill type, material code and
    // batch in upper case, as the screen gives them.
    // Throws DbError with a message for the user (checkReceipt's, or the database's); nothing is
    // written then. On success the worked-out figures and the number are left in `note`.
    int save(GoodsReceipt& note, const ModifyGrant& grant = {});

private:
    void insertLines(const GoodsReceipt& note);
    int rewrite(GoodsReceipt& note); // returns the note's new version
    void refuseOtherKind(const GoodsReceipt& note, bool storedPreGst) const;
    // The header's values other than its key and audit stamps.
    RowValues headerValues(const GoodsReceipt& note) const;
    // The note's key columns of a line or reference row (division to bill type, within the site).
    RowValues& setNoteKey(RowValues& v, const GoodsReceipt& note) const;
};

} // namespace tarex
