#pragma once
#include "frame/ReportRows.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <memory>

namespace tarex {

// The model behind a report grid: a second heading row when any column has a sub-heading, the
// report's rows, and one empty last row. It holds the rows the report built and asks them for a
// cell's text only when the view paints the cell or the export reads it.
class ReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setColumns(const QList<ReportGridColumn>& columns); // and no rows
    void setRows(std::shared_ptr<const ReportRows> rows);
    const QList<ReportGridColumn>& columns() const { return m_columns; }
    const ReportRows* rows() const { return m_rows.get(); }
    bool hasSubHeadings() const { return m_subHeadings; }
    // The report's row shown in a grid row, or -1 (the heading row, the empty row).
    int reportRow(int gridRow) const;
    QString text(int gridRow, int column) const;
    bool isHeading(int gridRow) const;
    bool isSubHeadingRow(int gridRow) const { return m_subHeadings && gridRow == 0; }
    // How many columns a column's heading stands over from it (1: its own; 0: a heading at its left
    // spans it): side by side, with sub-headings under one heading.
    int headingSpan(int column) const;
    Qt::Alignment alignment(int gridRow, int column) const;
    // A row's own colours, else the column's background in the report's rows (invalid: none).
    QColor background(int gridRow, int column) const;
    QColor foreground(int gridRow) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<ReportGridColumn> m_columns;
    std::shared_ptr<const ReportRows> m_rows;
    bool m_subHeadings = false;
};

class CellPainter;
class FrozenColumns;
class ReportHeader;

// The grid of a report screen: read-only rows, a row selected whole, each row in the colours its
// report gives it (a heading row white on brown), a column in its own colour where it has one. Laid out with its columns (the heading rows and one empty row), then filled with
// the report's rows in one step, whatever their number.
class ReportGrid : public QTableView {
    Q_OBJECT
public:
    // `fixedHeadings`: the heading takes one row's height (two with sub-headings); otherwise it
    // grows to its texts' lines.
    ReportGrid(const QString& objectName, QWidget* parent, bool fixedHeadings = true);

    // The columns (a zero width hides one) with no rows; a column is never narrower than its heading.
    void layoutColumns(const QList<ReportGridColumn>& columns);
    // The rows, each column widened to the widest of its texts (each line of a text of several), so
    // that codes, dates and figures show whole: from what the builder gathered of them
    // (ReportRows::columnTexts) where it did, without writing a cell; else from every cell.
    void showRows(std::shared_ptr<const ReportRows> rows);
    // The first `count` columns (the report's keys: code, name) stay in view when the grid is
    // scrolled sideways: a second view at the grid's left edge shows them, each row as high as the
    // grid's, and the grid's cells start at its right edge, so that nothing scrolls under it (0: none).
    // `more`: columns further right shown there too (the bin card's date beside its number); while
    // they are, the grid scrolls past them (each column is shown once).
    void setFrozenColumns(int count, const QList<int>& more = {});
    int frozenColumns() const;
    QTableView* frozenView() const;
    ReportModel* reportModel() const { return m_model; }

    int rowCount() const { return m_model->rowCount(); }
    int columnCount() const { return m_model->columnCount(); }
    int currentRow() const;

protected:
    // The grid's plain cells and its lines are painted here, the other cells by the view.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The visual rows and columns whose cells a painted area covers, the area cut to the rows and
    // columns there are; false when it covers none.
    struct CellRange {
        int top = 0, bottom = -1, left = 0, right = -1;
    };
    bool cellsIn(QRect& area, CellRange& cells) const;
    void fitColumnsToRows();
    // The frozen view over the first columns: their widths, the rows' heights and the place.
    void placeFrozen();
    QRegion paintPlainCells(QPainter* painter, const QRegion& region) const;
    void paintLines(QPainter* painter, const QRegion& region) const;

    ReportModel* m_model;
    CellPainter* m_cells;
    ReportHeader* m_headings = nullptr;
    bool m_fixedHeadings;
    FrozenColumns* m_keys = nullptr;
};

} // namespace tarex
