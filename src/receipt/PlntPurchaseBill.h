#pragma once
#include "receipt/GoodsReceiptForm.h"

#include <functional>

class QLabel;
class QLineEdit;

namespace tarex {

// "Goods Receipt Note": the receipt note of the time before GST, opened through the division chooser.
// Its taxes are five totals typed for the whole note (excise, education cess, other education cess,
// C.S.T. and V.A.T.) in place of GST; its lines carry no HSN code, GST, landed rate or label count. A
// line of own material takes its A.R. details at receipt (the A.R. frame opens after the box packing)
// and its quantity is usable at once: the save books it into the lot's closing stock as well. Any
// other line is received untested: A.R. number "RM/0" or "PM/0", A.R. date 01/01/1901.
//
// Every key handler is also a public routine, so tests drive the screen as the keyboard does.
class PlntPurchaseBill : public GoodsReceiptForm {
    Q_OBJECT
public:
    explicit PlntPurchaseBill(QWidget* parent = nullptr);

    QWidget* HDGrid; // the entry row
    QLabel* LblHD;   // the captions of the lines grid
    QLineEdit* TxtTExcAmt;   // "Excise :"
    QLineEdit* TxtTEducAmt;  // "Edu. Cess :"
    QLineEdit* TxtTOEducAmt; // "Oth. Edu. Cess :"
    QLineEdit* TxtTCstAmt;   // "C.S.T. :"
    QLineEdit* TxtTVatAmt;   // "V.A.T. :"

    bool lookupMaterial();   // Enter in TxtICode
    // Enter in the box packing: own material opens the A.R. frame; any other line is added at once.
    void enterBoxPacking();
    bool addReceiptLine();   // the line OK: CmdOK, Enter in TxtExtra
    void clearLineFields() override;
    // Double click (or Enter) on a line: only an untested line (A.R. number "<bill type>/0" or none) is
    // taken for change, and a locked one is refused with "It's used for Test/ Issued! You may not alter
    // it.". The change keeps the line's sample number and date. False when not taken.
    bool editLine(int row) override;
    ReceiptLine entryLine() const;

protected:
    void clearDocument() override;
    void enterItemCode() override;
    void materialChosen() override;
    void ownTotalsInto(GoodsReceipt& note) const override;
    void showOwnTotals(const GoodsReceipt& note) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    int rateDecimals() const override { return 2; } // rates before GST: "###0.#0"

private:
    void buildEntryRow();
    void buildTaxes();
    void wireOwnKeys();
};

} // namespace tarex
