#pragma once
#include "frame/ExportGridToExcel.h"
#include "frame/ReportGrid.h"
#include "reports/StockMovements.h"
#include "reports/StockStatements.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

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

    // A stock report's rows run to tens of megabytes: once the screen and its grids are gone, the
    // memory they held goes back to the system, not only to this program's free lists.
    ~StockReportForm() override;

protected:
    StockReportForm(const QString& formName, const QString& caption, ProductPickerKind picker, QWidget* parent);
    // The filter row; each screen adds its own boxes after the common ones.
    QGridLayout* filters = nullptr;
    int nextFilterColumn = 0;
    void addFilter(const QString& label, QWidget* box);
    QString runOn() const; // the server's clock, "dd/MM/yyyy hh:mm:ss"
    QStringList divisionCodes(); // MstDiv's codes, sorted (none, the error told, when it cannot be read)
    void fillDivisions(bool firmDivisionFixed);
    // Both lists: the divisions, then an empty choice; `code` chosen in both (nothing chosen when it
    // is not one of them; no entry at all when there is no division).
    void fillDivisionsChoosing(const QString& code);
    // The export's "Division : ... Product : ..." as the boxes give it.
    QString divisionAndProductText() const;
};

// A stock report shown in two grids in one place: the detail (one row per lot) and the summary (one
// row per material), swapped by the "Detail"/"Summary" button; the export takes the grid on show.
class TwoGridStockForm : public StockReportForm {
    Q_OBJECT
public:
    void ToggleDetailSummary();     // "Detail" / "Summary"
    // The grid the export takes (the detail when shown, else the summary when shown), or null.
    ReportGrid* exportedGrid() const;

    QPushButton* CmdND = nullptr;
    ReportGrid* CGrid = nullptr;  // summary
    ReportGrid* SGrid = nullptr;  // detail

protected:
    TwoGridStockForm(const QString& formName, const QString& caption, ProductPickerKind picker, QWidget* parent);
    // The buttons' row (`lead` at its left) and the grids under it, laid out empty.
    void placeGrids(const QList<QWidget*>& lead, const QList<StockColumn>& detail, const QList<StockColumn>& summary);
    // Runs a build with the progress box showing and both grids hidden and laid out afresh, fills
    // them, and ends with the summary on show and the button reading "Detail".
    void showBuild(const QList<StockColumn>& detail, const QList<StockColumn>& summary,
                   const std::function<StockReportPair(const std::function<void()>& tick)>& build);
    // Writes the grid on show (nothing when none is); the file written, or "".
    QString exportShown(const GridExportRequest& request);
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
    ReportGrid* SGrid = nullptr;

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

class PlntStockAsOnDt : public TwoGridStockForm {
    Q_OBJECT
public:
    explicit PlntStockAsOnDt(QWidget* parent = nullptr);

    void BuildCurrentStock();       // "&Show"
    GridExportRequest exportRequest() const;
    QString exportGrid();

    QCheckBox* ChkW0 = nullptr;
};

// The depot model's stock reports, opened by no menu item: the opening stock and the near-expiry
// stock of the Stock table, valued at PTD or MRP. Both start on division PH with PTD.
class DepotStockForm : public TwoGridStockForm {
    Q_OBJECT
public:
    QRadioButton* OptPTD = nullptr;
    QRadioButton* OptMRP = nullptr;
    QString rateKind() const; // "D" (PTD) or "M" (MRP)

protected:
    DepotStockForm(const QString& formName, const QString& caption, QWidget* parent);
};

class OpeningStockRep : public DepotStockForm {
    Q_OBJECT
public:
    explicit OpeningStockRep(QWidget* parent = nullptr);

    void BuildOpeningStockReport(); // "&Show"
    GridExportRequest exportRequest() const;
    QString exportGrid();
};

class NrExpiryStockReport : public DepotStockForm {
    Q_OBJECT
public:
    explicit NrExpiryStockReport(QWidget* parent = nullptr);

    void BuildNearExpiryReport();   // "&Show"
    GridExportRequest exportRequest() const;
    QString exportGrid();

    QDateEdit* dtpfrom = nullptr;   // the expiry month: lots expiring up to it
};

} // namespace tarex
