#pragma once
#include "receipt/GoodsReceiptForm.h"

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
class PlntPurchaseBillGST : public GoodsReceiptForm {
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
    // Double click (or Enter) on a line: copies it into the entry row for change, with the GST rates
    // of the material master; the next line OK writes it back over the same line. A locked line says
    // "It's used for Test/ Issued! You may not alter it." and is not taken. False when not taken.
    bool editLine(int row) override;
    // The Delete key (GoodsReceiptForm::deleteLine): a sampled line stays.

    // The line the entry row holds.
    ReceiptLine entryLine() const;


protected:
    void clearDocument() override;
    void enterItemCode() override;
    void materialChosen() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildEntryRow();
    void wireOwnKeys();
};

} // namespace tarex
