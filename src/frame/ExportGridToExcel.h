#pragma once
#include "platform/GridExport.h"

#include <QString>
#include <functional>

class QTableView;
class QWidget;

namespace tarex {

// The screens whose grids go to a spreadsheet, with their title and sheet name.
enum class GridExportKind {
    BatchRegister,        // PlntSaleReg
    ProductLedger,        // PlntItemLedger, PlntItemUpdate
    PurchaseRegister,     // PlntPurchaseReg, PlntPartyPurchaseReg
    GoodsReceiptRegister, // GoodsReceiptReg (title followed by the bill type)
    GoodsReturnRegister,  // GoodsReturnReg (title followed by the bill type)
    BinCard,              // BinCard
    StockStatement,       // StockStatement, PlntStkStm (two heading rows)
    StockAsOnDate,        // PlntStockAsOnDt
    OpeningStock,         // OpeningStockRep
    NearExpiryStock,      // NrExpiryStockReport
};

struct GridExportTitle {
    QString title;       // the title line; the bill type follows where the screen adds one
    QString sheetName;
    int headingRows = 1; // grid rows (the grid's header counts as one) that are column headings
};
GridExportTitle gridExportTitle(GridExportKind kind);

struct GridExportRequest {
    GridExportKind kind = GridExportKind::StockStatement;
    QString titleSuffix;   // the bill type of the receipt and return registers
    QString subtitle1, subtitle2;
    bool fitColumns = true;
    int rowCount = -1;     // grid rows to consider from the first (-1: all)
    int columnCount = -1;  // grid columns to consider from the first (-1: all)
};

// The cells of a grid as the screen shows them: its header row when shown, then its rows; only the
// columns and rows that are shown (hidden, or 1 pixel or narrower, are left out and close up), with
// each cell's own text and background colours.
QList<XlsxRow> visibleGridCells(const QTableView& grid, int rowCount = -1, int columnCount = -1);

// The sheet for a grid: the firm name, the title and the two subtitles over the grid's cells.
GridSheet gridExportSheet(const QTableView& grid, const GridExportRequest& request);

// Writes the grid's sheet to a file while the progress box shows; throws DbError when it cannot.
void writeGridExport(const QTableView& grid, const GridExportRequest& request, const QString& path,
                     QWidget* owner = nullptr);

// The screens' Export button: asks where to save (in the data folder's Exports folder by default),
// writes the workbook with the progress box showing, and opens it with the desktop's spreadsheet
// program. Returns the file written, or an empty text when the user cancelled or it failed (the
// user has been told why).
QString ExportGridToExcel(QTableView* grid, const GridExportRequest& request, QWidget* owner = nullptr);

// Test seams: what asks for the file name (given the suggested path; empty: cancelled) and what opens
// the written file (false: it could not be opened). Empty functions restore the desktop's own.
void setGridExportPrompt(std::function<QString(QWidget* owner, const QString& suggested)> prompt);
void setGridExportOpener(std::function<bool(const QString& path)> opener);

} // namespace tarex
