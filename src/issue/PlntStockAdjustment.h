#pragma once
#include "frame/DocumentForm.h"
#include "frame/LotVoucherScreen.h"
#include "issue/StockAdjustmentStore.h"

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace tarex {

class LookupGrid;

// The stock destroy and adjustment voucher ("Stock Destroy / Adjustment"): one lot of this site,
// picked from its lot list, is written off by a numbered voucher. The quantity shows what the lot
// holds and is what the save takes; a stored voucher is shown read only and never changed. Opened
// through the division chooser ("STKAPLNT"); everything it reads or writes goes through
// StockAdjustmentStore.
class PlntStockAdjustment : public DocumentForm {
    Q_OBJECT
public:
    explicit PlntStockAdjustment(QWidget* parent = nullptr);

    // Header
    QDateEdit* DtpEDt;
    QLabel* LblDay;
    QComboBox* CmbType;
    QComboBox* CmbDivCD;
    // The line
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtPack;
    QComboBox* CmbMfg;
    QComboBox* CmbParty;
    QLineEdit* TxtBatch;
    QLineEdit* MskMfg;
    QLineEdit* MskExp;
    QLineEdit* TxtSRNNo;
    QDateEdit* DtpSRNDt;
    QLineEdit* TxtARNo;
    QDateEdit* DtpARDt;
    QLineEdit* TxtQty;
    QLineEdit* TxtRate;
    LookupGrid* IGrid;
    LineGrid* BtcGrid;

    // The actions the keys start (tests call them directly).
    bool takeMaterial();                 // Enter in the material code: list A
    bool pickLot(int row);               // Enter on a row of the lot list
    void offerByBatch();                 // typing in the batch box: list C
    bool takeBatch();                    // Enter in the batch box: the first lot of list D
    bool openBatchList();                // F1 in the batch box: list B
    bool stepPrevious() override;
    bool stepNext() override;

    const QList<StockLot>& offeredLots() const { return m_offered; }
    const std::optional<StockLot>& pickedLot() const { return m_lot; }

protected:
    void clearDocument() override;
    bool loadDocument(int number) override;
    bool checkDocument() override;
    int writeDocument(Db& db) override;
    int lastNumber() override;
    bool mayClose() override;
    // A stored voucher is final: never modified.
    bool mayModify() override { return false; }
    bool isLocked() override { return true; }
    QWidget* firstField() override { return DtpEDt; }
    void divisionChosen() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StockAdjustmentStore store(Db& db);
    StockAdjustmentStore store() { return store(database()); }
    void buildHeader();
    void buildLine();
    void fillLists();
    void showDay();
    bool checkVoucherDate();
    void showLots(const QList<StockLot>& lots, bool takeCursor);
    void copyLot(const StockLot& lot);
    // The division every voucher is read and written under.
    QString voucherDivision() const;
    bool lineMatchesLot() const;
    void report(const DbError& e);

    LotVoucherScreen::LotBoxes m_boxes{};
    QList<StockLot> m_offered;
    std::optional<StockLot> m_lot;
};

} // namespace tarex
