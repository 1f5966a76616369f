/*
 * Shows a screen's lines in a table that reads them through callbacks, so the model keeps only the
 * column descriptions and the number of rows last told to the view. Binding sets the count and the
 * columns; after that, each change of the underlying list has to be followed by a refresh, which
 * brings the view's row count up to date. The text-row methods use the same path, with the grid's
 * own list of texts as the source, and refresh by themselves.
 */
#include "frame/LineGrid.h"
#include "frame/ListHelpers.h" // setupRowGrid, keepHeadingsWhole

#include <QHeaderView>
#include <QKeyEvent>

namespace tarex {

// ---- LinesModel

void LinesModel::setLines(std::function<int()> count, QList<Column> columns)
{
    beginResetModel();
    m_count = std::move(count);
    m_columns = std::move(columns);
    m_rows = lineCount() + 1;
    endResetModel();
}

void LinesModel::refresh()
{
    // Rows are added or taken at the end and every cell is shown again; no reset, so the view keeps
    // its columns' widths and hidden columns, and its current cell where it still is.
    const int rows = lineCount() + 1;
    // The row count changes between the begin and end calls, as Qt requires. With 4 rows known and
    // 5 lines now, rows is 6 and rows 4 to 5 are inserted; with 1 line, rows is 2 and rows 2 to 3
    // are removed.
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    if (!m_columns.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
}

QString LinesModel::text(int line, int column) const
{
    // The line is checked against the live count, not m_rows, so a repaint between a change of the
    // list and the refresh never reads a record that is gone. The empty row fails the same check
    // and shows blank.
    if (line < 0 || line >= lineCount() || column < 0 || column >= m_columns.size() || !m_columns[column].show)
        return {};
    return m_columns[column].show(line);
}

int LinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int LinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant LinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && index.column() < m_columns.size())
        return QVariant::fromValue(m_columns[index.column()].align);
    // The empty row is never marked, because isMarked refuses a line at or past the line count
    // before it asks the callback.
    if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && isMarked(index.row()))
        return role == Qt::BackgroundRole ? m_markedBackground : m_markedForeground;
    return {};
}

void LinesModel::setMarkedLines(std::function<bool(int line)> marked, const QColor& background,
                                const QColor& foreground)
{
    // The reset has every row drawn in the new colours, but unlike refresh it also loses the
    // view's current cell.
    beginResetModel();
    m_marked = std::move(marked);
    m_markedBackground = background;
    m_markedForeground = foreground;
    endResetModel();
}

QVariant LinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
        if (role == Qt::DisplayRole)
            return m_columns[section].heading;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(m_columns[section].align);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- LineGrid

LineGrid::LineGrid(const QString& objectName, QWidget* parent) : QTableView(parent), m_model(new LinesModel(this))
{
    setModel(m_model);
    setupRowGrid(this, objectName);
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid() && !isEmptyRow(i.row()))
            Q_EMIT lineActivated(i.row());
    });
}

void LineGrid::bind(std::function<int()> count, const QList<LinesModel::Column>& columns)
{
    // The model takes the columns first, since the header can only hide or size sections it
    // already has.
    m_model->setLines(std::move(count), columns);
    for (int i = 0; i < columns.size(); ++i) {
        setColumnHidden(i, columns[i].hidden);
        setColumnWidth(i, columns[i].width);
    }
    // A shown column is never narrower than its heading: "Qty Reqd. (kg.)" shows whole, not its end.
    keepHeadingsWhole(this);
}

void LineGrid::refresh() { m_model->refresh(); }

int LineGrid::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void LineGrid::setCurrentCell(int row, int column)
{
    const QModelIndex i = m_model->index(row, column);
    // A cell outside the grid gives an invalid index, and the current cell then stays where it is.
    if (i.isValid())
        setCurrentIndex(i);
}

QStringList LineGrid::line(int row) const
{
    QStringList out;
    // Hidden columns are included, so positions in the result match the model's columns.
    for (int c = 0; c < columnCount(); ++c)
        out << cell(row, c);
    return out;
}

void LineGrid::setColumns(const QStringList& headings, const QList<int>& widths, const QList<int>& figures)
{
    // The old texts go before the new columns are bound, so the grid starts with the empty row
    // alone.
    m_texts.clear();
    QList<LinesModel::Column> cols;
    for (int c = 0; c < headings.size(); ++c) {
        // Headings {A, B, C} with widths {60, 0} give A 60 pixels, hide B and leave C at 80. A row
        // with fewer texts than columns shows blanks in the rest.
        const int width = c < widths.size() ? widths[c] : 80;
        cols.append({headings[c], width, c < widths.size() && width == 0,
                     (figures.contains(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                     [this, c](int r) { return m_texts.at(r).value(c); }});
    }
    bind([this] { return int(m_texts.size()); }, cols);
}

int LineGrid::addLine(const QStringList& values)
{
    m_texts.append(values);
    refresh();
    return int(m_texts.size()) - 1;
}

void LineGrid::setLine(int row, const QStringList& values)
{
    if (row < 0 || row >= m_texts.size())
        return;
    m_texts[row] = values;
    refresh();
}

void LineGrid::setCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= m_texts.size() || column < 0)
        return;
    QStringList& r = m_texts[row];
    // A short row is filled up with blanks first: setting column 3 of a row with one text makes it
    // four long.
    while (r.size() <= column)
        r.append(QString());
    r[column] = text;
    refresh();
}

void LineGrid::removeLine(int row)
{
    if (row < 0 || row >= m_texts.size())
        return;
    // The view only learns that its last row went, so the current cell keeps its row number and
    // then stands on the line that moved up.
    m_texts.removeAt(row);
    refresh();
}

void LineGrid::clearLines()
{
    m_texts.clear();
    refresh();
}

void LineGrid::widenToTexts()
{
    // Columns hidden or set to no width are passed over, or widening would bring the latter into
    // sight.
    for (int c = 0; c < columnCount(); ++c)
        if (!isColumnHidden(c) && columnWidth(c) > 0)
            setColumnWidth(c, qMax(columnWidth(c), sizeHintForColumn(c)));
}

void LineGrid::keyPressEvent(QKeyEvent* event)
{
    const int row = currentRow();
    // On the empty row, or with no current cell, Enter and Delete fall through to the table's own
    // handling.
    const bool onLine = row >= 0 && !isEmptyRow(row);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onLine) {
        Q_EMIT lineActivated(row);
        return;
    }
    if (event->key() == Qt::Key_Delete && onLine) {
        Q_EMIT deleteRequested(row);
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace tarex
