#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QTableView>
#include <functional>

namespace tarex {

// How one column of a lines grid shows a line: its heading, width, whether it is hidden, and the
// text of a line's value in it.
template <class Line>
struct LineColumn {
    QString heading;
    int width = 80;
    std::function<QString(const Line&)> show;
    bool hidden = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool serial = false; // shows the line's number (1, 2, ...) instead
};

// The serial column of a lines grid.
template <class Line>
LineColumn<Line> serialColumn(const QString& heading, int width)
{
    return {heading, width, {}, false, Qt::AlignLeft | Qt::AlignVCenter, true};
}

// The model behind a lines grid: one row per line of the screen's own list of line records and one
// always-empty last row. It reads the records through its columns and never holds a copy; the screen
// calls LineGrid::refresh() after it changed its list.
class LinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString heading;
        int width = 80;
        bool hidden = false;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        std::function<QString(int line)> show;
    };

    explicit LinesModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setLines(std::function<int()> count, QList<Column> columns);
    // Lines for which `marked` answers true show in these colours (a rejected lot in a list, say).
    void setMarkedLines(std::function<bool(int line)> marked, const QColor& background, const QColor& foreground);
    bool isMarked(int line) const { return m_marked && line < lineCount() && m_marked(line); }
    const QList<Column>& columnList() const { return m_columns; }
    int lineCount() const { return m_count ? m_count() : 0; }
    QString text(int line, int column) const;
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::function<int()> m_count;
    QList<Column> m_columns;
    std::function<bool(int)> m_marked;
    QColor m_markedBackground;
    QColor m_markedForeground;
    int m_rows = 1; // the rows the view knows: the lines and the empty row
};

// The lines grid of a document screen: the screen's line records, one per row, and always one empty
// last row, which takes the next line. The grid is not edited in place; lines come from the screen's
// entry row, and the screen reads its lines from its own list, never from the grid.
//
//   QList<OpeningLine> m_lines;
//   OGrid->showLines(m_lines, QList<LineColumn<OpeningLine>>{
//       {"Code", 75, [](const OpeningLine& l) { return l.itemCode; }}, ...});
//   m_lines.append(line); OGrid->refresh();
//
// Enter or a double click on a line emits lineActivated, the Delete key on a line deleteRequested.
// A screen whose lines are plain texts may use the text rows (setColumns, addLine, ...) instead.
class LineGrid : public QTableView {
    Q_OBJECT
public:
    LineGrid(const QString& objectName, QWidget* parent);

    // Shows `lines` (which must outlive the grid or the next showLines) through `columns`.
    template <class Line>
    void showLines(const QList<Line>& lines, const QList<LineColumn<Line>>& columns)
    {
        QList<LinesModel::Column> cols;
        for (const LineColumn<Line>& c : columns) {
            auto show = c.show;
            const bool serial = c.serial;
            cols.append({c.heading, c.width, c.hidden, c.align, [&lines, show, serial](int r) {
                             if (serial)
                                 return QString::number(r + 1);
                             return show ? show(lines.at(r)) : QString();
                         }});
        }
        bind([&lines] { return int(lines.size()); }, cols);
    }
    // After the screen's list changed: shows it again, keeping the current cell where it still is.
    void refresh();
    // Lines for which `marked` answers true show in these colours.
    void setMarkedLines(std::function<bool(int line)> marked, const QColor& background, const QColor& foreground)
    {
        m_model->setMarkedLines(std::move(marked), background, foreground);
    }
    // The colours a cell shows (for tests and printouts of the grid).
    QColor background(int row, int column) const
    {
        return m_model->data(m_model->index(row, column), Qt::BackgroundRole).value<QColor>();
    }

    int lineCount() const { return m_model->lineCount(); }
    int rowCount() const { return m_model->rowCount(); }
    int columnCount() const { return m_model->columnCount(); }
    bool isEmptyRow(int row) const { return row == rowCount() - 1; }
    int currentRow() const;
    void setCurrentCell(int row, int column);
    // What a cell shows, and a line's row of shown texts (for printouts of the grid and tests).
    QString cell(int row, int column) const { return m_model->text(row, column); }
    QStringList line(int row) const;
    LinesModel* linesModel() const { return m_model; }

    // Text rows, for a screen whose lines are plain texts; the texts of the columns `figures` (its
    // quantities) at the right, the others at the left.
    void setColumns(const QStringList& headings, const QList<int>& widths = {}, const QList<int>& figures = {});
    int addLine(const QStringList& values); // returns the row
    void setLine(int row, const QStringList& values);
    void setCell(int row, int column, const QString& text);
    void removeLine(int row);
    void clearLines();
    // Widens each shown column to its widest text (a list's dates and quantities whole), never
    // narrowing one: a list of a few hundred lines at most.
    void widenToTexts();

Q_SIGNALS:
    void lineActivated(int row);   // Enter or a double click on a line (never the empty row)
    void deleteRequested(int row); // the Delete key on a line

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void bind(std::function<int()> count, const QList<LinesModel::Column>& columns);

    LinesModel* m_model;
    QList<QStringList> m_texts; // the text rows
};

} // namespace tarex
