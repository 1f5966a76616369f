#pragma once
#include "frame/ExportGridToExcel.h"
#include "frame/ReportGrid.h"
#include "reports/BatchRegister.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarex {

class LookupGrid;

// "Batchwise Issue Register": a finished product (its code, or the lookup list NGrid) offers its
// batch numbers; "&Show" fills AGrid with the register of the batch in the batch box, or of every
// batch when it is empty (BatchRegister.h); Enter or a double click on an issue line opens its batch
// manufacturing record; "&Export" writes the grid to a spreadsheet.
class PlntSaleReg : public QWidget {
    Q_OBJECT
public:
    explicit PlntSaleReg(QWidget* parent = nullptr);

    // What the keys and buttons do; tests call them directly.
    bool takeProduct(const QString& code); // Enter in TxtPCode with a code (FillBatchNumbers)
    bool showRegister();                   // "&Show"
    bool openBatchRecord(int row);         // Enter or double click on an AGrid row
    QString exportGrid();                  // "&Export"
    GridExportRequest exportRequest() const;
    const BatchRegister& result() const { return m_result; }

    QLabel* Label3;
    QLineEdit* TxtPCode;
    QLineEdit* TxtName;
    QComboBox* CmbBatchNo;
    QCheckBox* ChkGroup;
    QPushButton *CmdShow, *CmdExport, *CmdClose;
    LookupGrid* NGrid;
    ReportGrid* AGrid;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetAGrid();
    BatchRegister m_result;
};

} // namespace tarex
