#pragma once
#include "receipt/PurchaseRegisters.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarex {

class LookupGrid;
class ReportGrid;

// The register screens: a period, a division range and the screen's own choices over a result grid
// filled division by division, with Show, Export and Close.
class PurchaseRegisterForm : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseRegisterForm(RegisterKind kind, const QString& formName, QWidget* parent = nullptr);

    RegisterKind kind() const { return m_kind; }

    // "&Show": checks the selection, then fills the grid while the progress box shows.
    void ShowRegister();
    // "&Export": the grid to a spreadsheet under the register's title lines; the file written, or "".
    QString exportGrid();
    // The export's title lines as the screen gives them now.
    GridExportRequest exportRequest() const;

    QLabel* LblHead = nullptr;
    QDateEdit* dtpfrom = nullptr;
    QDateEdit* dtpto = nullptr;
    QComboBox* CmbFDiv = nullptr;
    QComboBox* CmbTDiv = nullptr;
    QComboBox* CmbType = nullptr;   // not on the partywise register
    QLineEdit* TxtFVou = nullptr;   // material inward register only
    QLineEdit* TxtTVou = nullptr;
    QLineEdit* TxtPCode = nullptr;  // partywise register only
    QLineEdit* TxtName = nullptr;
    LookupGrid* NGrid = nullptr;
    QPushButton* CmdShow = nullptr;
    QPushButton* CmdExport = nullptr;
    QPushButton* CmdClose = nullptr;
    ReportGrid* AGrid = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetAGrid();
    void DefaultRegisterDates();
    void FillRegisterLists();

    RegisterKind m_kind;
    RegisterLayout m_layout;
};

class GoodsReceiptReg : public PurchaseRegisterForm {
    Q_OBJECT
public:
    explicit GoodsReceiptReg(QWidget* parent = nullptr);
};

class GoodsReturnReg : public PurchaseRegisterForm {
    Q_OBJECT
public:
    explicit GoodsReturnReg(QWidget* parent = nullptr);
};

class PlntPurchaseReg : public PurchaseRegisterForm {
    Q_OBJECT
public:
    explicit PlntPurchaseReg(QWidget* parent = nullptr);
};

class PlntPartyPurchaseReg : public PurchaseRegisterForm {
    Q_OBJECT
public:
    explicit PlntPartyPurchaseReg(QWidget* parent = nullptr);
};

} // namespace tarex
