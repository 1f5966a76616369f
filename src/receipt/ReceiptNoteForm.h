#pragma once
#include "frame/DocumentForm.h"
#include "masters/Material.h"
#include "catalog/LotStore.h"
#include "receipt/ReceiptAmounts.h"
#include "receipt/ReceiptLookups.h"
#include "receipt/ReceiptStore.h"

#include <QLineEdit>
#include <QPair>
#include <functional>
#include <utility>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tarex {

class LookupGrid;
class MonthPair;

// What the goods receipt note screen and the goods return / transfer note screen share: the header
// (supplier by code or from his list, dates and their rules, bill type, references, transport, tax
// type), the entry boxes of a line (material by code or from its list, manufacturer, third party,
// batch, the month pair, rate, quantities, GST rates, box packing, amount, the A.R. details), the
// footer with the totals, freight GST, net and round-off, and their keys and checks.
//
// A screen derives from it, lays its entry row out (layEntryRow), fills the lot picker BtcGrid with
// its own lots, keeps its own lines and store, and calls finishForm() once every control exists.
class ReceiptNoteForm : public DocumentForm {
    Q_OBJECT
public:
    // The header captions a screen words its own way.
    struct Captions {
        QString title;        // the window caption before a division is chosen
        QString titlePrefix;  // "Goods Receipt Note - ": followed by the division's name
        QString challan;      // label of TxtBillNo / DtpBDt
        QString excise;       // label of TxtEBillNo / DtpEBDt
        QString receivedBy;   // label of TxtRecN
    };

    ReceiptNoteForm(const Captions& captions, QWidget* parent = nullptr);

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

    // Entry boxes (PicDet); the screen lays them out.
    QLineEdit* TxtOSrNo;
    QLineEdit* TxtICode;
    QLineEdit* TxtHSNCD;
    QLineEdit* TxtIName;
    QLineEdit* TxtPack;
    QComboBox* CmbMfg;
    QComboBox* CmbParty;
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
    QGroupBox* FraAR; // the A.R. details of a lot
    QLineEdit* TxtARNo;
    QDateEdit* DtpARDt;
    QLineEdit* TxtAssay;
    QLineEdit* TxtLodWat;
    QLineEdit* TxtExtra;
    QPushButton* CmdOK;
    LookupGrid* IGrid;   // materials
    LookupGrid* BtcGrid; // the lot picker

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

    // ---- What the keys and buttons do.
    bool lookupSupplier();       // Enter in TxtPCode
    bool acceptSupplierName();   // Enter in TxtName
    bool leaveVoucherDate();     // leaving DtpEDt (also Enter in it); false when the date was refused
    bool leaveChallanDate();     // leaving DtpBDt
    bool leaveExciseDate();      // leaving DtpEBDt
    void offerUnexpiredLots();   // F1 in TxtBatch
    // Enter in TxtBatch: the first unexpired lot of the material with exactly that batch; true when
    // one was taken (its manufacturer, batch, months and rate).
    bool enterBatch();
    void takeLot(const StockLot& lot, bool withThirdParty);
    void computeLineAmount();
    virtual void computeTotals() = 0;
    virtual void clearLineFields() = 0; // Alt+Z, and after each line OK
    // Double click (or Enter) on a line; false when the line was not taken for change.
    virtual bool editLine(int row) = 0;
    // The Delete key on a line (-1: the empty row); false when nothing was removed.
    virtual bool deleteLine(int row) = 0;

    // The line being changed: the row the next line OK writes back (-1: a new line).
    int editRow() const { return m_editRow; }
    // The leave Modify obtained for the note on show (empty otherwise); the save hands it to the store.
    const ModifyGrant& modifyGrant() const { return m_grant; }
    QString supplierStateCd() const { return m_supplierState; }

protected:
    // Places the entry boxes in one row, each `width` pixels at least; with captions above them
    // when `captions` is true.
    void layEntryRow(QWidget* row, const QList<QPair<QString, QWidget*>>& columns, const QList<int>& widths,
                     bool captions);
    // Once every control exists: the keys, the tab order `order` and the divisions.
    void finishForm(const QList<QWidget*>& order);

    // The decimals of the screen's rates (3; a note before GST 2): the rate box is written with them
    // when it is left, and the line amount is worked out from the rate so rounded.
    virtual int rateDecimals() const { return 3; }
    QString rateText(double rate) const;
    double entryRate() const; // the rate box's figure, rounded to rateDecimals()

    // Enter in TxtICode with a code typed, and a material chosen from its list.
    virtual void enterItemCode() = 0;
    virtual void materialChosen() = 0;

    // Reads the material of TxtICode and shows its name, pack, HSN code and GST rates for the
    // supplier; "Invalid Product Code" when there is none.
    std::optional<Material> readMaterial();

    // The header on the screen into a note, and a stored note's header onto the screen.
    void headerInto(NoteHeader& n) const;
    void showHeader(const NoteHeader& n);
    void showTotals(const NoteTotals& t, FreightType freightType);
    // A failed check of a save: its message, and the cursor on the field or line at fault.
    void showCheck(const ReceiptCheck& check);
    // After the checks of a save: a supplier code typed without its lookup must name an active
    // supplier; no transport chosen is "N.A.".
    bool confirmSupplier(const NoteHeader& n);
    // What the screens' clears share (the rest is each screen's).
    void clearNote();
    void clearEntryRow();
    // A line copied into the entry row for change: its amount worked out, the cursor on the quantity;
    // the next line OK writes it back to `row`.
    void lineOpened(int row);
    // Copies a line into the entry row for change: number, material (then `lookup`, the screen's own
    // reading of it), manufacturer, third party, batch, months, box packing, rate with `rateDecimals`
    // decimals and quantities. False (the entry row emptied) when the lookup fails.
    bool copyLineToEntryRow(const NoteLine& line, const std::function<bool()>& lookup, int rateDecimals);
    // A line removed from the grid: the line being changed follows it (or the change ends when it was
    // that line).
    void lineRemoved(int row);

    // What the screens do with their own list of lines (receipt or return lines):
    // the totals of `note` shown, and each line's share of the charges kept with it;
    template <class Note, class Line>
    void showNoteTotals(const Note& note, QList<Line>& lines)
    {
        showTotals(note.totals, note.freightType);
        for (int r = 0; r < lines.size(); ++r)
            lines[r].charges = note.totals.lines.value(r);
        OGrid->refresh();
    }
    // the line OK: `line` written over the line being changed, or added; the entry row emptied;
    template <class Line>
    void placeLine(QList<Line>& lines, Line line)
    {
        if (m_editRow >= 0 && m_editRow < lines.size()) {
            line.sr = m_editRow + 1;
            lines[m_editRow] = line;
        } else {
            line.sr = int(lines.size()) + 1;
            lines.append(line);
        }
        OGrid->refresh();
        clearLineFields();
        computeTotals();
        TxtIName->setFocus(Qt::OtherFocusReason);
    }
    // a line deleted (none for -1 or the empty row), the others numbered 1, 2, ... again; the cursor
    // goes to the material code. False when nothing was removed.
    template <class Line>
    bool removeLine(QList<Line>& lines, int row)
    {
        bool removed = false;
        if (row >= 0 && row < lines.size()) {
            lines.removeAt(row);
            for (int r = 0; r < lines.size(); ++r)
                lines[r].sr = r + 1;
            OGrid->refresh();
            lineRemoved(row);
            removed = true;
        }
        computeTotals();
        TxtICode->setFocus(Qt::OtherFocusReason);
        return removed;
    }

    bool mayModify() override;
    void stateChanged(State state) override;
    void divisionChosen() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QWidget* firstField() override { return TxtPCode; }
    QWidget* modifyField() override { return TxtICode; }

    // The server's date: default and check of every date of the screen.
    static QDate serverToday();
    // The code (item data) of the entry chosen in a list, kNoneCode when none.
    static int comboCode(const QComboBox* box);
    void showFrameUnder(QGroupBox* frame, QWidget* box);
    bool qtyGuard(QLineEdit* box);
    QString comboNameOf(QComboBox* box, int code) const;
    std::pair<QDate, QDate> yearBounds() const;
    ReceiptLookups lookups();
    void reportFailure(const DbError& e);
    void chooseTaxType();

    MonthPair* m_months = nullptr;
    QString m_supplierState; // SupplierStateCd: StateCD of the supplier last found
    QString m_supplierCode;  // the code that was found (a typed code is checked again before a save)
    QString m_materialCode;  // the material whose lookup filled the entry row
    bool m_ownMaterial = false;
    GstRates m_lineRates;
    LineAmounts m_lineAmounts;
    int m_editRow = -1;
    ModifyGrant m_grant;

private:
    void buildHeader(const Captions& captions);
    void buildEntryBoxes();
    void buildFooter();
    void wireKeys();
    void fillCombos(); // LCmb
    bool refDateNotLater(QDateEdit* box, const QString& message);

    QString m_titlePrefix;
};

} // namespace tarex
