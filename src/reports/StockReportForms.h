#pragma once
#include "frame/ExportGridToExcel.h"
#include "reports/StockStatements.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace tarex {

class FraSNGrd;

// What the stock report screens share: the title, the division and material range boxes with the
// product range picker, the buttons, and grids filled from the report's rows (a division's row in
// white on brown). The rows come from the builders of StockStatements.h.
class StockReportForm : public QWidget {
    Q_OBJECT
public:
    QLabel* Label1 = nullptr;
    QComboBox* CmbFDiv = nullptr;
    QComboBox* CmbTDiv = nullptr;
    QLineEdit* TxtFICode = nullptr;
    QLineEdit* TxtTICode = nullptr;
    QPushButton* CmdShow = nullptr;
    QPushButton* CmdExport = nullptr;
    QPushButton* CmdPrint = nullptr; // does nothing
    QPushButton* CmdClose = nullptr;
    FraSNGrd* Picker = nullptr;      // objectName FraSNGrd

    // The division range with an empty side completed from the other, shown in the lists.
    std::pair<QString, QString> completedDivisions();
    // The selection as the boxes give it now (the divisions completed).
    StockSelection selection();

protected:
    StockReportForm(const QString& formName, const QString& caption, ProductPickerKind picker, QWidget* parent);
    // The filter row; each screen adds its own boxes after the common ones.
    QGridLayout* filters = nullptr;
    int nextFilterColumn = 0;
    void addFilter(const QString& label, QWidget* box);
    // Lays a grid out with the columns (two heading rows when any has a sub-heading) and one empty row.
    static void layoutGrid(QTableWidget* grid, const QList<StockColumn>& columns);
    // Appends the rows before the grid's empty last row.
    static void showRows(QTableWidget* grid, const QList<StockColumn>& columns, const QList<StockRow>& rows);
    QString runOn() const; // the server's clock, "dd/MM/yyyy hh:mm:ss"
    void fillDivisions(bool firmDivisionFixed);
};

class StockStatement : public StockReportForm {
    Q_OBJECT
public:
    explicit StockStatement(QWidget* parent = nullptr);

    virtual void ShowStatement();   // "&Show"
    GridExportRequest exportRequest() const;
    QString exportGrid();           // "&Export": the file written, or ""

    QDateEdit* dtpfrom = nullptr;
    QDateEdit* dtpto = nullptr;
    QComboBox* CmbType = nullptr;
    QComboBox* CmbParty = nullptr;
    QTableWidget* SGrid = nullptr;

protected:
    StockStatement(const QString& formName, QWidget* parent);
    // The boxes' selection with the period, the type and the chosen party (a bound code, read afresh).
    StockSelection statementSelection();
};

// The older statement: one row per material ("Itemwise", on opening) or per lot ("Batchwise") from
// CL_PLStk, with the new statement's filters and export. The choice takes effect at the next Show.
class PlntStkStm : public StockStatement {
    Q_OBJECT
public:
    explicit PlntStkStm(QWidget* parent = nullptr);

    void ShowStatement() override;  // "&Show": BuildItemwiseStatement or BuildBatchwiseStatement

    QRadioButton* OptItm = nullptr;
    QRadioButton* OptBatch = nullptr;
};

class PlntStockAsOnDt : public StockReportForm {
    Q_OBJECT
public:
    explicit PlntStockAsOnDt(QWidget* parent = nullptr);

    void BuildCurrentStock();       // "&Show"
    void ToggleDetailSummary();     // "Detail" / "Summary"
    // The grid the export takes (the detail when shown, else the summary when shown), or null.
    QTableWidget* exportedGrid() const;
    GridExportRequest exportRequest() const;
    QString exportGrid();

    QCheckBox* ChkW0 = nullptr;
    QPushButton* CmdND = nullptr;
    QTableWidget* CGrid = nullptr;  // summary
    QTableWidget* SGrid = nullptr;  // detail
};

} // namespace tarex
