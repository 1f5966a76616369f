#pragma once
#include "frame/DocumentForm.h"
#include "frame/PassEntry.h"
#include "issue/BmrStore.h"

#include <optional>

class QLineEdit;
class QListWidget;
class QComboBox;
class QDateEdit;
class QPushButton;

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

    const QList<BmrLine>& lines() const { return m_lines; }
    const QList<RequirementRow>& requirement() const { return m_req; }
    const QList<StockLot>& offeredLots() const { return m_offered; }
    // The materials issued on more than one line of the loaded record, with their totals.
    const QList<std::pair<QString, double>>& itemTotals() const { return m_totals; }
    // What the lot picked for the line being entered may still give.
    double lotStock() const { return m_lotStock; }

protected:
    void clearDocument() override;
    bool loadDocument(int number) override;
    bool checkDocument() override;
    int writeDocument(Db& db) override;
    int lastNumber() override;
    bool mayModify() override;
    bool isLocked() override;
    QWidget* firstField() override { return TxtPCode; }
    QWidget* modifyField() override { return TxtIName; }
    void stateChanged(State state) override;
    void divisionChosen() override;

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

    QList<BmrLine> m_lines;
    QList<RequirementRow> m_req;
    QList<StockLot> m_offered;
    QList<std::pair<QString, double>> m_totals;
    std::optional<StockLot> m_lot;
    double m_lotStock = 0, m_required = 0;
    std::optional<Bmr> m_loaded;
    ModifyGrant m_grant;
    QString m_productCode; // the product taken
};

} // namespace tarex
