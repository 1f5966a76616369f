#pragma once
#include "frame/DocumentForm.h"
#include "receipt/ReceiptAmounts.h"
#include "receipt/ReceiptLookups.h"
#include "receipt/ReceiptStore.h"

#include <QHash>
#include <functional>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tarex {

class LookupGrid;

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
class PlntPurchaseBillGST : public DocumentForm {
    Q_OBJECT
public:
    explicit PlntPurchaseBillGST(QWidget* parent = nullptr);

    // Header (PicHead).
    QLabel* LblInv;
    QComboBox* CmbDivCD; // hidden: the division of the note
    QDateEdit* DtpEDt;
    QLabel* LblDay;
    QComboBox* CmbType;
    QLineEdit* TxtPCode;
    QLineEdit* TxtName;
    QLineEdit* TxtOthDetail;
    QLineEdit* TxtBillNo;
    QDateEdit* DtpBDt;
    QLineEdit* TxtEBillNo;
    QDateEdit* DtpEBDt;
    QLineEdit* TxtGRNo;
    QLineEdit* TxtLRNo;
    QComboBox* CmbTrans;
    QLineEdit* TxtRecN;
    QRadioButton* OptVAT;
    QRadioButton* OptCST;
    LookupGrid* NGrid; // suppliers

    // Entry row (PicDet).
    QWidget* HDGrid; // the captions over the entry boxes
    QLineEdit* TxtOSrNo;
    QLineEdit* TxtICode;
    QLineEdit* TxtHSNCD;
    QLineEdit* TxtIName;
    QLineEdit* TxtPack;
    QComboBox* CmbMfg;
    QLineEdit* TxtBatch;
    QLineEdit* MskMfg;
    QLineEdit* MskExp;
    QLineEdit* TxtPRate;
    QLineEdit* TxtDQty;
    QLineEdit* TxtQty;
    QLineEdit* TxtSGstP;
    QLineEdit* TxtCGstP;
    QLineEdit* TxtIGstP;
    QLineEdit* TxtCPPrnDes;
    QLineEdit* TxtAmount;
    QGroupBox* FraTP;
    QComboBox* CmbParty;
    QGroupBox* FraLbl;
    QLineEdit* TxtLblReq;
    QGroupBox* FraAR; // never shown on this screen (see addReceiptLine)
    QLineEdit* TxtARNo;
    QDateEdit* DtpARDt;
    QLineEdit* TxtAssay;
    QLineEdit* TxtLodWat;
    QLineEdit* TxtExtra;
    QPushButton* CmdOK;
    LookupGrid* IGrid;  // materials
    LookupGrid* BtcGrid; // the lot picker: lots of the material

    // Footer (PicDet, under the lines grid).
    QLineEdit* TxtTGrossAmt;
    QLineEdit* TxtTSGstAmt;
    QLineEdit* TxtTCGstAmt;
    QLineEdit* TxtTIGstAmt;
    QLineEdit* TxtTotQty;
    QComboBox* CmbFreightT;
    QLineEdit* TxtFreight;
    QLineEdit* TxtFrgSGSTP;
    QLineEdit* TxtFrgCGSTP;
    QLineEdit* TxtFrgIGSTP;
    QLineEdit* TxtOthpm;
    QLabel* LblROff;
    QLineEdit* TxtNetAmt;

    QPushButton* CmdList;

    // ---- What the keys and buttons do.
    // Header.
    bool lookupSupplier();       // Enter in TxtPCode
    bool acceptSupplierName();   // Enter in TxtName
    bool leaveVoucherDate();     // leaving DtpEDt (also Enter in it); false when the date was refused
    bool leaveChallanDate();     // leaving DtpBDt
    bool leaveExciseDate();      // leaving DtpEBDt
    // Entry row.
    bool lookupMaterial(bool offerLots = true); // Enter in TxtICode
    void offerUnexpiredLots();                  // F1 in TxtBatch
    bool enterBatch();                          // Enter in TxtBatch; true when a lot was taken
    void takeLot(const StockLot& lot, bool withThirdParty);
    bool addReceiptLine();                      // the line OK: CmdOK, Enter in TxtLblReq
    void clearLineFields();                     // Alt+Z, and after each line OK
    void computeLineAmount();
    void computeTotals();
    // Lines being changed: the row whose entry is written back by the next line OK (-1: a new line).
    int editRow() const { return m_editRow; }
    // Double click (or Enter) on a line: copies it into the entry row for change, with the GST rates
    // of the material master; the next line OK writes it back over the same line. A locked line says
    // "It's used for Test/ Issued! You may not alter it." and is not taken. False when not taken.
    bool editLine(int row);
    // The Delete key on a line: a sampled line stays (same message); otherwise it goes and the lines
    // are numbered 1, 2, ... again. A line being edited above it keeps its edit (the kept row follows
    // the renumbering); deleting the line being edited ends the edit. False when nothing was removed.
    bool deleteLine(int row);
    // The leave Modify obtained for the note on show (empty otherwise); the save hands it to the store.
    const ModifyGrant& modifyGrant() const { return m_grant; }

    // The note on the screen as a record (header, grid lines and the figures worked out from them).
    GoodsReceipt currentNote() const;
    QString supplierStateCd() const { return m_supplierState; }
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
    bool mayModify() override;
    bool isLocked() override;
    void viewDocument() override;
    void stateChanged(State state) override;
    QWidget* firstField() override { return TxtPCode; }
    QWidget* modifyField() override { return TxtICode; }
    void divisionChosen() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader();
    void buildEntryRow();
    void buildFooter();
    void wireKeys();
    void fillCombos(); // LCmb
    void chooseTaxType();
    void showFrameUnder(QGroupBox* frame, QWidget* box);
    bool refDateNotLater(QDateEdit* box, const QString& message);
    bool qtyGuard(QLineEdit* box);
    bool checkEntryMonths(QWidget*& faultBox);
    QString comboNameOf(QComboBox* box, int code) const;
    std::pair<QDate, QDate> yearBounds() const;
    ReceiptLookups lookups();
    ReceiptStore store(Db& db);
    void reportFailure(const DbError& e);

    QString m_supplierState; // SupplierStateCd: StateCD of the supplier last found
    QString m_supplierCode;  // the code that was found (a typed code is checked again before a save)
    QString m_materialCode;  // the material whose lookup filled the entry row
    bool m_ownMaterial = false;
    GstRates m_lineRates;
    LineAmounts m_lineAmounts;
    QList<ReceiptLine> m_lines;  // the note's lines, as the grid shows them
    QList<ReceiptLine> m_storedLines; // the lines of the loaded note as saved (none for a new note)
    int m_editRow = -1;
    bool m_locked = false;
    ModifyGrant m_grant;
    QList<StockLot> m_lots;      // the lots last read for the lot picker
    bool m_offerAllLots = false; // the picker reads every lot (the material's lookup), not only unexpired ones
};

} // namespace tarex
