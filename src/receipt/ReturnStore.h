#pragma once
#include "receipt/ApprovedRequest.h"
#include "receipt/ReceiptStore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tarex {

// Goods return notes and goods transfer notes (transaction type 15).
//
// A return note sends lots that quality control rejected back to the supplier; a transfer note sends
// out lots that were received but never tested. Both are one PurRetMPlnt header (Transout 0 or 1) and
// one PurRetDPlnt row per line, and draw their numbers from one series per division, bill type and
// year code. A note moves no stock: a returned or transferred lot keeps its received and closing
// stock (a rejected lot leaves the stock by the write-off), and a line's quantity is not compared
// with the lot's. The one effect outside the note's own rows is the transfer note's lock (altlock) on
// the goods receipt lines of the lots it names, so that the receipt can no longer alter them.
//
//   ReturnStore store = ReturnStore::forSession();     // or ReturnStore(db, site, yearCode, user)
//   QList<ReturnLot> lots = store.offerLots("RM0001", ReturnKind::Transfer);
//   GoodsReturn note;                                   // kind, header, lines from the picked lots
//   if (auto check = checkReturn(note, firstDay, lastDay); !check.ok()) { Msg::info(check.message); ... }
//   store.save(note);                                   // throws DbError; on return note.number is set
//   std::optional<GoodsReturn> again = store.load("PH", "RM", note.number, ReturnKind::Transfer);
//   ... Modify ... store.save(*again, grant);           // rewrites the note load() read
//
// Every save runs in ONE transaction: a failure anywhere leaves the catalog exactly as it was.

inline constexpr int kReturnTrnType = 15;

// Transout: which of the two notes.
enum class ReturnKind { Return = 0, Transfer = 1 };

// The quantity column's caption of each kind ("Return Qty", "Trans. Qty"), for messages.
QString returnQtyCaption(ReturnKind kind);

// One line of a note (a row of PurRetDPlnt): the lot that leaves and the quantity. Its rate is the
// lot's invoice rate when it was picked; docQty is the lot's quantity then (not compared with qty);
// qty is the quantity returned or transferred, which the amounts use in place of a received one.
struct ReturnLine : NoteLine {
    int srnNo = 0;         // the lot's store receipt note number (SRNNo, and smpno again)
    QDate srnDate;         // its date (SRNDt, and smpdt again)
};

// What a modification is keyed on: the note as load() read it.
struct ReturnKey {
    QString division, billType;
    int number = 0;
    ReturnKind kind = ReturnKind::Return;
    int version = 0; // the header's version as loaded: a modification saves over only that
    bool operator==(const ReturnKey&) const = default;
};

// The note (PurRetMPlnt). `receivedBy` is "Return by".
struct GoodsReturn : NoteHeader {
    ReturnKind kind = ReturnKind::Return;
    QList<ReturnLine> lines;
    // Set by load() (and by a successful save): the stored note the next save rewrites. A note
    // without it is new; its number is taken by the save.
    std::optional<ReturnKey> loaded;
};

// A lot a note may take (the lot list of the line entry), with the quantity it proposes.
struct ReturnLot {
    QString itemCode;
    int mfgCode = kNoneCode;
    QString mfgName;
    QString batch, mfg, exp;
    double rate = 0;       // the invoice rate (grrate)
    int partyCode = kNoneCode;
    QString partyName;
    int srnNo = 0;
    QDate srnDate;
    QString arNo;
    QDate arDate;
    double assay = 0, lodWat = 0, extra = 0;
    double qty = 0;        // the received quantity ("Act.Rec.Qty")
    double proposedQty = 0; // what the line starts with ("Ret.Qty"): received less the sample drawn
};

// The line a picked lot gives (pure): the lot's months, codes, rate, receipt note, A.R. details and
// quantities. The material's own figures (HSN code, GST rates, own-material flag) are the caller's.
ReturnLine returnLineFromLot(const ReturnLot& lot);

// A stock lot as a lot a note may take, at `rate`, without quantities (pure).
ReturnLot lotFromStock(const StockLot& lot, double rate);

// True for the A.R. number of a tested lot: neither empty nor the bill type followed by "/0".
bool isTestedArNo(const QString& arNo, const QString& billType);
// The first line of the note carrying a tested lot (-1 when none): such a note can be viewed and
// printed but not modified. Every line of a return note carries its rejected lot's A.R. number.
int testedLine(const GoodsReturn& note);

// The refusal of a modification of a note that carries a tested lot.
QString testedLotMessage(const QString& arNo);

// The checks of a save in the order the screen makes them: the voucher date inside the financial
// year, the supplier, the bill type, the charges; then each line's material ("Select Product") and
// quantity ("Qty should not be zero"), and figures that are not numbers, by name. The blank-note
// question is the screen's.
ReceiptCheck checkReturn(const GoodsReturn& note, const QDate& firstDay, const QDate& lastDay);

class ReturnStore : public VoucherStore {
public:
    // The store of one site (DepCD) and year code, writing the audit stamps in the name of `user`.
    ReturnStore(Db& db, const QString& site, int yearCode, const QString& user);
    static ReturnStore forSession();

    // lastNumber(division, billType): returns and transfers share one series, "Last No-".

    // The note of that kind, division, bill type and number of this site and year, or nothing (a
    // transfer note is not found as a return note, nor the other way). Every line is read, also those
    // of materials de-activated since the save (itemInactive), so that a modification keeps them.
    std::optional<GoodsReturn> load(const QString& division, const QString& billType, int number, ReturnKind kind);

    // The lots a line of that kind may take for a material, latest expiry first:
    // - return: the material's rejected test requests (status "R..."), of any division, proposing the
    //   received quantity less the sample, at the request's invoice rate;
    // - transfer: the material's untested stock lots ("RM/0", "PM/0") of every site with their
    //   received stock, whatever it is and whether or not a transfer note already holds them.
    QList<ReturnLot> offerLots(const QString& itemCode, ReturnKind kind);

    // Saves `note` in one transaction and returns its number.
    // - not loaded: a new note, numbered inside the transaction under the series' lock (a save of the
    //   same series elsewhere waits, then takes the following number).
    // - loaded: the note load() read is rewritten: header updated (Mod_By / Mod_Dt; the stored
    //   voucher date, Add_By and Add_Dt stay), its lines replaced by the given ones. Refused unless
    //   `grant` is the store user's leave for "PLNTPUR" (PassEntry::grant, given by Modify), when the
    //   division, bill type or kind differ from what was loaded, when the stored note carries a
    //   tested lot, when the note is no longer stored, and when another workstation saved it since it
    //   was loaded ("Document N was changed on another workstation since you opened it; open it again.").
    // A transfer note locks the goods receipt lines of each lot it names (altlock = 1: the receipt's
    // division, year, receipt note number and date, material and batch). A line a modification
    // removes from a transfer note unlocks those receipt lines again, unless a test request or
    // another transfer line still holds them.
    // Throws DbError with a message for the user (checkReturn's, a refusal's, or the database's);
    // nothing is written then. On success the worked-out figures, the number and the loaded key are
    // left in `note` (a modification also gets the stored voucher date back).
    int save(GoodsReturn& note, const ModifyGrant& grant = {});

    // What F9 posts for a line of the stored note (division, bill type, number of this site and year,
    // either kind): the first stored line of that material and batch with a receipt note number, with
    // the note's reference and supplier and the material's test weight. Nothing when the note is not
    // stored or holds no such line.
    std::optional<ApprovedRequest> approvedRequestFor(const QString& division, const QString& billType, int number,
                                                      const QString& itemCode, const QString& batch);

private:
    void insertLines(const GoodsReturn& note);
    // Returns the note's new version.
    int rewrite(GoodsReturn& note);
    // The goods receipt lines a line of a transfer note names: condition and values.
    static QString receiptLinesOf();
    QVariantList receiptLineParams(const QString& division, const QString& itemCode, const QString& batch, int srnNo,
                                   const QDate& srnDate) const;
};

} // namespace tarex
