#pragma once
#include "receipt/ReceiptNoteForm.h"
#include "receipt/ReturnStore.h"

#include <functional>

class QCheckBox;
class QLabel;

namespace tarex {

// A line of the return / transfer note screen: the stored line and the names shown beside its codes.
struct ReturnEntryLine : ReturnLine {
    QString mfgName, partyName;
};

// The 34 columns of the return / transfer note's lines grid (no caption row: line 1 is row 0).
namespace ReturnGrid {
enum Column : int {
    Sr, Code, Hsn, Name, Pack, MfgCode, MfgName, Batch, Mfg, Exp, Rate, DocQty, Qty,
    SgstRate, SgstAmount, CgstRate, CgstAmount, IgstRate, IgstAmount, Remark, Amount,
    SrnNo, SrnDate, ArNo, ArDate, Assay, LodWat, Extra, OwnMaterial, PartyCode, PartyName,
    FreightPerUnit, OtherPerUnit, LandedRate,
    ColumnCount
};
QString text(const ReturnEntryLine& line, Column column);
QList<LineColumn<ReturnEntryLine>> columns();
} // namespace ReturnGrid

// "Goods Return Note - GST" and "Goods Transfer Note - Without Testing": the stores write a note for
// material that leaves the plant against a supplier's account. The menu item, through the division
// chooser, sets the mode (ChkTransout): a return note sends back lots quality control rejected; a
// transfer note sends on lots received but never tested, and locks the receipt lines it took them
// from. Header, entry boxes, their keys and the totals are the goods receipt screen's
// (ReceiptNoteForm); the lot picker offers the lots of the mode with the quantity each proposes.
// The note is saved, found and rewritten through the return store.
//
// Every key handler is also a public routine, so tests drive the screen as the keyboard does.
class PlntPurchaseReturnGST : public ReceiptNoteForm {
    Q_OBJECT
public:
    explicit PlntPurchaseReturnGST(QWidget* parent = nullptr);

    QCheckBox* ChkTransout; // the mode: ticked for a transfer note (set by the chooser only)
    QLabel* LblHD;          // the column captions as one line (hidden: the entry row has them over its boxes)
    QWidget* PicEntry;      // the entry row
    QLineEdit* TxtSRNNo;    // the lot's store receipt note (in FraAR)
    QDateEdit* DtpSRNDt;

    ReturnKind kind() const;

    // ---- What the keys and buttons do.
    // Enter in TxtICode with a code (also the material list's pick and the line edit): the material,
    // then the lot picker with its lots of the mode, latest expiry first; without lots the cursor
    // goes to the manufacturer. False for an unknown code.
    bool offerReturnLots();
    // Enter on a lot of the picker: the lot into the entry row, the cursor on the quantity.
    void pickReturnLot(int lot);
    // Enter in the box packing: the A.R. details frame for a material that is not marked "not own",
    // else the line OK.
    void enterBoxPacking();
    // The line OK: CmdOK, Enter in TxtExtra (and in the box packing as above). "Select Product" and
    // "Qty should not be zero" refuse it.
    bool addReturnLine();
    void clearLineFields() override;
    void computeTotals() override;
    // Double click on a line: only a line of an untested lot (A.R. number empty or the bill type
    // followed by "/0") opens, silently otherwise; its receipt note, A.R. and result boxes come back
    // from the line.
    bool editLine(int row) override;
    // Delete on a line: any line goes; the lines are numbered again and a line being changed follows.
    bool deleteLine(int row) override;
    // F9 on a line of a stored note being modified: its lot posted as an approved test request
    // (approvers only, after a question).
    bool postApprovedLine(int row);

    GoodsReturn currentNote() const;
    ReturnEntryLine entryLine() const;
    const QList<ReturnEntryLine>& lines() const { return m_lines; }

    // What View shows (the challan; registerReceiptScreens sets it).
    static void setViewer(std::function<void(PlntPurchaseReturnGST&)> viewer);

protected:
    void clearDocument() override;
    bool loadDocument(int number) override;
    bool checkDocument() override;
    int writeDocument(Db& db) override;
    int lastNumber() override;
    bool isLocked() override { return m_tested; }
    void viewDocument() override;
    void enterItemCode() override { offerReturnLots(); }
    void materialChosen() override { offerReturnLots(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildOwnParts();
    void wireOwnKeys();
    void showModeHeading();
    // The receipt note, A.R. and result boxes of a lot or a line.
    template <class Lot>
    void showLotDetails(const Lot& lot);
    ReturnStore store(Db& db);

    QList<ReturnEntryLine> m_lines;
    QList<ReturnLot> m_lots;           // the lots on show in the picker
    bool m_offerModeLots = false;      // the picker reads the lots of the mode (not the unexpired stock lots)
    std::optional<ReturnKey> m_loaded; // the stored note on show
    bool m_tested = false;             // the stored note carries a tested lot: no Modify
};

} // namespace tarex
