#pragma once
#include "frame/DocumentForm.h"
#include "frame/PassEntry.h"
#include "issue/BmrStore.h"
#include "issue/IssueSlip.h"

#include <optional>

class QLineEdit;
class QListWidget;
class QComboBox;
class QDateEdit;
class QPushButton;
class QGroupBox;

namespace tarex {

class LookupGrid;

// The batch manufacturing record screen: the finished product and its batch, the stages to issue for,
// what the batch needs of each material, and one line per released lot taken from stock. Everything it
// reads or writes goes through BmrStore; opened through the division chooser ("BMRREC"), once.
class PlntSaleBill : public DocumentForm {
    Q_OBJECT
public:
    explicit PlntSaleBill(QWidget* parent = nullptr);

    // Header
    QLineEdit* TxtPCode;
    QLineEdit* TxtName;
    QDateEdit* DtpEDt;
    QLineEdit* TxtBatchNo;
    QLineEdit* MskFMfgDt;
    QLineEdit* MskFExpDt;
    QListWidget* LstStage;
    QLineEdit* TxtBatchSize;
    QLineEdit* TxtMBatchsize;
    QLineEdit* TxtHead;
    QLineEdit* TxtReqSlipNo;
    QLineEdit* TxtMstFNo;
    QComboBox* CmbType;
    QLineEdit* TxtNote;
    LineGrid* ReqGrid;
    LookupGrid* NGrid;
    // Line entry
    QComboBox* CmbStage;
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtPack;
    QLineEdit* TxtBatch;
    QLineEdit* TxtQty;
    QLineEdit* TxtWeighedBy;
    QPushButton* CmdOK;
    LookupGrid* IGrid;
    LineGrid* BtcGrid;
    // Kept hidden: the division of every record read or written, and the lot's manufacturer and
    // third party for the line being entered.
    QComboBox* CmbDivCD;
    QComboBox* CmbMfg;
    QComboBox* CmbParty;
    QLabel* LblRMLast; // "Last No RM" (the skeleton's LblLast)
    QLabel* LblPMLast; // "PM"
    QPushButton* CmdList;    // no action
    QPushButton* CmdViewPDF; // no action
    // Returns on a line of a stored record opened with Modify (F3 in the line list).
    QGroupBox* FraRDet;
    QLineEdit* TxtRQty;
    QDateEdit* DTPRDt;
    QPushButton* CmdReturn;

    // The actions the keys start (tests call them directly).
    bool takeProduct(const QString& code);
    void buildRequirement();
    void rescale();
    bool takeMaterial();
    bool pickLot(int row);
    bool checkQty();
    bool addLine();
    void deleteLine(int row);
    void clearLineFields();
    // F3 on a line: opens the return frame, only on a stored record opened with Modify.
    bool openReturn(int row);
    bool checkReturnQty();
    // "Ok": writes the return into the line and closes the frame.
    bool writeReturn();
    void closeReturn();
    // The requisition slip of the record on screen.
    IssueSlipHeader slipHeader() const;
    QList<IssueSlipRecord> slipRecords() const { return issueSlipRecords(m_lines, m_totals); }
    bool stepPrevious() override;
    bool stepNext() override;
    // The division every record is read and written under (CmbDivCD).
    QString recordDivision() const;

    const QList<BmrLine>& lines() const { return m_lines; }
    const QList<RequirementRow>& requirement() const { return m_req; }
    const QList<StockLot>& offeredLots() const { return m_offered; }
    // The materials issued on more than one line of the loaded record, with their totals.
    const QList<BmrItemTotal>& itemTotals() const { return m_totals; }
    // What the lot picked for the line being entered may still give.
    double lotStock() const { return m_lotStock; }

protected:
    void clearDocument() override;
    bool loadDocument(int number) override;
    bool checkDocument() override;
    int writeDocument(Db& db) override;
    int lastNumber() override;
    void showLastNumbers() override;
    bool mayModify() override;
    bool isLocked() override;
    QWidget* firstField() override { return TxtPCode; }
    QWidget* modifyField() override { return TxtIName; }
    void stateChanged(State state) override;
    void divisionChosen() override;
    void viewDocument() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BmrStore store(Db& db);
    BmrStore store() { return store(database()); }
    void buildHeader();
    void buildEntry();
    void refreshLines();
    void showProduct(const BmrProduct& p);
    QStringList selectedStages() const;
    QList<BmrLine> storedLines() const;
    Bmr currentRecord() const;
    void report(const DbError& e);
    void buildReturnFrame();
    void fillHiddenLists();
    // The voucher date's check; `now` is where the cursor went.
    bool leaveVoucherDate(QWidget* now);
    bool stepTo(bool before);
    // A quantity above `limit` is refused with `message`: the box becomes "0.000" and keeps the cursor.
    bool quantityWithin(QLineEdit* box, double limit, const QString& message);

    QList<BmrLine> m_lines;
    QList<RequirementRow> m_req;
    QList<StockLot> m_offered;
    QList<BmrItemTotal> m_totals;
    int m_returnRow = -1;
    double m_returnIssued = 0;
    std::optional<StockLot> m_lot;
    double m_lotStock = 0, m_required = 0;
    std::optional<Bmr> m_loaded;
    ModifyGrant m_grant;
    QString m_productCode; // the product taken
};

} // namespace tarex
