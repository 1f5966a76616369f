#pragma once
#include "receipt/ReceiptNoteForm.h"

#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tarex {

// "Goods Receipt Note - GST": the stores record raw or packing material received from a supplier,
// one line per received lot, with SGST and CGST for a supplier of the firm's own state and IGST for
// any other. Opened through the division chooser. The header takes the supplier (by code or from
// his list), the dates and references; the entry row takes a line (material by code or from its
// list, manufacturer, third party, batch typed or picked from the material's lots, months, rate and
// quantities) and the line OK moves it into the lines grid; the footer shows the totals, the freight
// GST, the net in whole rupees and spreads the charges into a landed rate per line. Save stores the
// note and its stock lots through the receipt store in one transaction.
//
// Every key handler is also a public routine, so tests and other screens drive the screen as the
// keyboard does.
class PlntPurchaseBillGST : public ReceiptNoteForm {
    Q_OBJECT
public:
    explicit PlntPurchaseBillGST(QWidget* parent = nullptr);

    QWidget* HDGrid; // the entry row with the captions over its boxes
    QGroupBox* FraTP; // the third party, under the manufacturer
    QGroupBox* FraLbl;
    QLineEdit* TxtLblReq;
    QPushButton* CmdList;

    // ---- What the keys and buttons do (the header's and the shared ones: ReceiptNoteForm).
    bool lookupMaterial(bool offerLots = true); // Enter in TxtICode
    bool addReceiptLine();                      // the line OK: CmdOK, Enter in TxtLblReq
    void clearLineFields() override;            // Alt+Z, and after each line OK
    void computeTotals() override;
    // Double click (or Enter) on a line: copies it into the entry row for change, with the GST rates
    // of the material master; the next line OK writes it back over the same line. A locked line says
    // "It's used for Test/ Issued! You may not alter it." and is not taken. False when not taken.
    bool editLine(int row) override;
    // The Delete key on a line: a sampled line stays (same message); otherwise it goes and the lines
    // are numbered 1, 2, ... again. A line being edited above it keeps its edit (the kept row follows
    // the renumbering); deleting the line being edited ends the edit. False when nothing was removed.
    bool deleteLine(int row) override;

    // The note on the screen as a record (header, grid lines and the figures worked out from them).
    GoodsReceipt currentNote() const;
    // The line the entry row holds.
    ReceiptLine entryLine() const;

    // The store receipt note behind "Store Receipt Note": the printout is wired here once it exists.
    static void setViewer(std::function<void(PlntPurchaseBillGST&)> viewer);

protected:
    void clearDocument() override;
    bool loadDocument(int number) override;
    bool checkDocument() override;
    int writeDocument(Db& db) override;
    int lastNumber() override;
    bool isLocked() override;
    void viewDocument() override;
    void enterItemCode() override;
    void materialChosen() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildEntryRow();
    void wireOwnKeys();
    ReceiptStore store(Db& db);

    QList<ReceiptLine> m_lines;  // the note's lines, as the grid shows them
    QList<ReceiptLine> m_storedLines; // the lines of the loaded note as saved (none for a new note)
    bool m_locked = false;
    QList<StockLot> m_lots;      // the lots last read for the lot picker
    bool m_offerAllLots = false; // the picker reads every lot (the material's lookup), not only unexpired ones
};

} // namespace tarex
