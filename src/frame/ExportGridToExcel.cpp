/*
 * Turns the visible part of a table view into an .xlsx workbook and opens it. ExportGridToExcel()
 * runs the whole path: it proposes a name, asks where to save, has writeGridExport() build the
 * sheet and write it, then opens the result. The sheet takes its cells from visibleGridCells() and
 * its title and sheet name from gridExportTitle(). The two hooks are state shared by the whole
 * process, looked at on each export before the desktop's own dialog and opener are used.
 */
#include "frame/ExportGridToExcel.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "frame/Waiting.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QTableView>
#include <QUrl>

namespace tarex {

namespace {

// Returned by reference, so setGridExportPrompt() and askWhere() work on one object. It starts as
// an empty std::function, which tests false and so leaves the file dialog in use.
std::function<QString(QWidget*, const QString&)>& promptHook()
{
    static std::function<QString(QWidget*, const QString&)> hook;
    return hook;
}

std::function<bool(const QString&)>& openerHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

// An unset role comes as an invalid QVariant and ends as an invalid QColor, which
// visibleGridCells() reads as "no colour of its own".
QColor colourOf(const QVariant& v)
{
    if (v.canConvert<QBrush>()) {
        const QBrush b = v.value<QBrush>();
        // A brush with NoBrush still carries a colour, black by default; taking it would fill
        // unpainted cells with black.
        if (b.style() != Qt::NoBrush)
            return b.color();
    }
    if (v.canConvert<QColor>())
        return v.value<QColor>();
    return {};
}

// An empty result means the user cancelled; ExportGridToExcel() then stops without a message.
QString askWhere(QWidget* owner, const QString& suggested)
{
    if (promptHook())
        return promptHook()(owner, suggested);
    return QFileDialog::getSaveFileName(owner, QStringLiteral("Export to Spreadsheet"), suggested,
                                        QStringLiteral("Excel workbook (*.xlsx)"));
}

bool openFile(const QString& path)
{
    if (openerHook())
        return openerHook()(path);
    // fromLocalFile() keeps drive letters, blanks and "#" in the path from being read as parts of
    // a URL.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

GridExportTitle gridExportTitle(GridExportKind kind)
{
    // No default label, so a compiler can warn when a new kind has no case here. The titles ending
    // in " - " wait for the request's titleSuffix.
    switch (kind) {
    case GridExportKind::BatchRegister: return {QStringLiteral("Finish Goods Batch Register"), QStringLiteral("BatchReg"), 1};
    case GridExportKind::ProductLedger: return {QStringLiteral("Product Ledger"), QStringLiteral("PrdLdg"), 1};
    case GridExportKind::PurchaseRegister: return {QStringLiteral("Purchase Register"), QStringLiteral("PURReg"), 1};
    case GridExportKind::GoodsReceiptRegister:
        return {QStringLiteral("Goods Receipt Register - "), QStringLiteral("GDSRecReg"), 1};
    case GridExportKind::GoodsReturnRegister:
        return {QStringLiteral("Goods Return Register - "), QStringLiteral("GDSRtnReg"), 1};
    case GridExportKind::BinCard: return {QStringLiteral("Bin Card"), QStringLiteral("BinCard"), 1};
    case GridExportKind::StockStatement: return {QStringLiteral("Stock Statement"), QStringLiteral("StockStm"), 2};
    case GridExportKind::StockAsOnDate: return {QStringLiteral("Stock as on Dt"), QStringLiteral("CurStk"), 1};
    case GridExportKind::OpeningStock: return {QStringLiteral("Open Stock"), QStringLiteral("OPStk"), 1};
    case GridExportKind::NearExpiryStock: return {QStringLiteral("Near Expiry Stock Report"), QStringLiteral("NrExpRep"), 1};
    }
    return {};
}

QList<XlsxRow> visibleGridCells(const QTableView& grid, int rowCount, int columnCount)
{
    QList<XlsxRow> out;
    const QAbstractItemModel* model = grid.model();
    if (!model)
        return out;
    // The counts can narrow the grid but not widen it: with 120 rows in the model, 500 gives 120,
    // 0 gives none and -1 gives 120.
    const int rows = rowCount >= 0 ? qMin(rowCount, model->rowCount()) : model->rowCount();
    const int cols = columnCount >= 0 ? qMin(columnCount, model->columnCount()) : model->columnCount();
    // Chosen once, so that the heading and the rows below have the same cells in the same order.
    // With columns 0 to 4, where 2 is hidden and 3 is one pixel wide, the list is 0, 1, 4 and grid
    // column 4 becomes the sheet's third.
    QList<int> shownColumns;
    for (int c = 0; c < cols; ++c)
        if (!grid.isColumnHidden(c) && grid.columnWidth(c) > 1)
            shownColumns << c;

    if (!grid.horizontalHeader()->isHidden()) {
        XlsxRow heading;
        for (int c : shownColumns)
            heading.append({model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), {}, {}});
        out.append(heading);
    }
    for (int r = 0; r < rows; ++r) {
        if (grid.isRowHidden(r) || grid.rowHeight(r) < 1)
            continue;
        XlsxRow row;
        for (int c : shownColumns) {
            const QModelIndex i = model->index(r, c);
            const QColor bg = colourOf(model->data(i, Qt::BackgroundRole));
            // The text colour is read just where the cell has a background; without one, both
            // colours go out invalid.
            row.append({model->data(i, Qt::DisplayRole).toString(), bg.isValid() ? colourOf(model->data(i, Qt::ForegroundRole)) : QColor(), bg});
        }
        out.append(row);
    }
    return out;
}

// Fills four title lines in a fixed order. An empty subtitle keeps its entry, so the cells' place
// after the titles does not depend on the request.
GridSheet gridExportSheet(const QTableView& grid, const GridExportRequest& request)
{
    const GridExportTitle t = gridExportTitle(request.kind);
    GridSheet sheet;
    sheet.titleLines = {session().firm.firmName, t.title + request.titleSuffix, request.subtitle1, request.subtitle2};
    sheet.rows = visibleGridCells(grid, request.rowCount, request.columnCount);
    sheet.headingRows = t.headingRows;
    sheet.sheetName = t.sheetName;
    sheet.fitColumns = request.fitColumns;
    return sheet;
}

void writeGridExport(const QTableView& grid, const GridExportRequest& request, const QString& path, QWidget* owner)
{
    const GridSheet sheet = gridExportSheet(grid, request);
    // Put up after the cells are collected, so it covers the writing alone. The progress callback
    // borrows it by reference, and when writing throws it is gone before ExportGridToExcel() shows
    // the error.
    Waiting wait(owner);
    writeGridXlsx(sheet, path, [&wait](int done, int total) { wait.progress(done, total); });
}

QString ExportGridToExcel(QTableView* grid, const GridExportRequest& request, QWidget* owner)
{
    if (!grid)
        return {};
    if (!owner)
        owner = grid->window();
    QString path;
    try {
        const QString folder = DataFolder::folder(QStringLiteral("Exports"));
        // A bin card exported at 14:07:09 is proposed as BinCard-, the day as eight digits, then
        // -140709.xlsx, so exports in different seconds get different names.
        const QString name = QStringLiteral("%1-%2.xlsx")
                                 .arg(gridExportTitle(request.kind).sheetName,
                                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        path = askWhere(owner, QDir(folder).filePath(name));
        if (path.isEmpty())
            return {};
        // "stock" becomes "stock.xlsx" and "stock.xls" becomes "stock.xls.xlsx", while
        // "STOCK.XLSX" stays as it is.
        if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            path += QStringLiteral(".xlsx");
        writeGridExport(*grid, request, path, owner);
    } catch (const DbError& e) {
        Msg::error(e.message(), owner);
        return {};
    }
    // The workbook is already written here, so a failure to open it is a warning and the path is
    // still returned.
    if (!openFile(path))
        Msg::warn(QStringLiteral("The spreadsheet was saved as %1, but no program could open it.")
                      .arg(QDir::toNativeSeparators(path)),
                  owner);
    return path;
}

// A hook stays in force for later exports until it is set again, so a test has to put an empty
// function back when it ends.
void setGridExportPrompt(std::function<QString(QWidget*, const QString&)> prompt) { promptHook() = std::move(prompt); }
void setGridExportOpener(std::function<bool(const QString&)> opener) { openerHook() = std::move(opener); }

} // namespace tarex
