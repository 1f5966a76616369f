#pragma once
#include "receipt/ReceiptNoteForm.h"

#include <functional>

namespace tarex {

// What the two goods receipt note screens share, the one with GST (PlntPurchaseBillGST) and the one of
// the time before GST (PlntPurchaseBill): the note's lines and the lines as stored, the store, the
// find and load, the checks and write of a save, the locks, and the rules of a line's change and
// delete that keep what quality control recorded on it.
//
// Each screen modifies only its own kind of note: Modify on a note of the other kind says on which
// screen to modify it (kPreGstNoteMessage, kGstNoteMessage); the store refuses it as well.
class GoodsReceiptForm : public ReceiptNoteForm {
    Q_OBJECT
public:
    GoodsReceiptForm(const Captions& captions, bool preGst, QWidget* parent = nullptr);

    // The note on the screen as a record (header, lines, kind, and the figures worked out from them).
    GoodsReceipt currentNote() const;
    void computeTotals() override;
    // The Delete key on a line: a sampled line stays ("It's used for Test/ Issued! You may not alter
    // it."); otherwise it goes and the lines are numbered 1, 2, ... again. A line being changed above
    // it keeps its change (the kept row follows the renumbering); deleting the line being changed ends
    // the change. False when nothing was removed.
    bool deleteLine(int row) override;
    bool preGst() const { return m_preGst; }

    // The store receipt note behind View: the printout is wired here once it exists.
    static void setViewer(std::function<void(GoodsReceiptForm&)> viewer);

protected:
    // What a screen adds to the note it shows: the typed taxes before GST.
    virtual void ownTotalsInto(GoodsReceipt&) const {}
    // A loaded note's own figures onto the screen.
    virtual void showOwnTotals(const GoodsReceipt&) {}

    void viewDocument() override;
    int lastNumber() override;
    bool loadDocument(int number) override;
    bool checkDocument() override;
    int writeDocument(Db& db) override;
    bool isLocked() override;
    bool mayModify() override;
    ReceiptStore store(Db& db);
    // The lot picker BtcGrid under the batch box: the material's lots (every one while the material is
    // looked up, m_offerAllLots; else the unexpired ones), a lot chosen fills manufacturer, third
    // party, batch, months and rate.
    void setUpLotPicker();
    // A line taken for change is refused when it is locked (the message says why).
    bool mayChangeLine(const ReceiptLine& line);
    // The line the entry row made, written over the line being changed: it keeps what quality control
    // recorded on the stored line, its sample number and date, A.R. number and date (part of its lot's
    // key), results and lock, so it stays with the lot it went to.
    void keepQualityStamp(ReceiptLine& line) const;
    // What both screens clear for a new note (the rest is each screen's).
    void clearReceipt();
    // The line OK's checks, each with its message and the cursor put back: a material ("Select
    // Product"; a code typed without its lookup is looked up now), a quantity other than 0 ("Qty
    // should not be zero"), and the months.
    bool entryRowReady();
    // What the entry row holds of a line on both screens: material, manufacturer, third party, batch,
    // months, `rate`, quantities, box packing and own-material flag.
    ReceiptLine entryRowLine(double rate) const;

    QList<ReceiptLine> m_lines;       // the note's lines, as the grid shows them
    QList<ReceiptLine> m_storedLines; // the lines of the loaded note as saved (none for a new note)
    bool m_locked = false;
    bool m_loadedPreGst = false;      // the kind of the note on show
    std::optional<VoucherKey> m_loaded; // the key the note on show was loaded with
    QList<StockLot> m_lots;           // the lots last read for the lot picker
    bool m_offerAllLots = false;      // the picker reads every lot (the material's lookup)

private:
    const bool m_preGst;
};

} // namespace tarex
