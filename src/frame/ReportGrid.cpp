#include "frame/ReportGrid.h"
#include "frame/LineBoxes.h" // twipsToPixels
#include "frame/ListHelpers.h" // setupRowGrid

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>

namespace tarex {

// ---- ReportModel

void ReportModel::setColumns(const QList<ReportGridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_rows.reset();
    m_subHeadings = false;
    for (const ReportGridColumn& c : columns)
        m_subHeadings = m_subHeadings || !c.subHeading.isEmpty();
    endResetModel();
}

void ReportModel::setRows(std::shared_ptr<const ReportRows> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ReportModel::reportRow(int gridRow) const
{
    const int row = gridRow - (m_subHeadings ? 1 : 0);
    return m_rows && row >= 0 && row < m_rows->count() ? row : -1;
}

QString ReportModel::text(int gridRow, int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    if (m_subHeadings && gridRow == 0)
        return m_columns[column].subHeading;
    const int row = reportRow(gridRow);
    return row < 0 ? QString() : m_rows->cell(row, column);
}

bool ReportModel::isHeading(int gridRow) const
{
    const int row = reportRow(gridRow);
    return row >= 0 && m_rows->isHeading(row);
}

QColor ReportModel::background(int gridRow, int column) const
{
    const int row = reportRow(gridRow);
    if (row < 0)
        return {};
    const QColor back = m_rows->background(row);
    if (back.isValid() || column < 0 || column >= m_columns.size())
        return back;
    return m_columns[column].background;
}

QColor ReportModel::foreground(int gridRow) const
{
    const int row = reportRow(gridRow);
    return row < 0 ? QColor() : m_rows->foreground(row);
}

int ReportModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return (m_subHeadings ? 1 : 0) + (m_rows ? m_rows->count() : 0) + 1;
}

int ReportModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant ReportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row(), c = index.column();
    const bool subHeading = m_subHeadings && r == 0;
    switch (role) {
    case Qt::DisplayRole:
        return text(r, c);
    case Qt::TextAlignmentRole:
        if (subHeading)
            return int(Qt::AlignCenter);
        if (isHeading(r) || (c < m_columns.size() && m_columns[c].leftAligned))
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int((c < m_columns.size() ? m_columns[c].otherwise : Qt::AlignRight) | Qt::AlignVCenter);
    case Qt::FontRole:
        if (subHeading) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::BackgroundRole: {
        const QColor back = background(r, c);
        return back.isValid() ? QVariant(QBrush(back)) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor fore = foreground(r);
        return fore.isValid() ? QVariant(QBrush(fore)) : QVariant();
    }
    default:
        return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].heading;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- ReportGrid

ReportGrid::ReportGrid(const QString& objectName, QWidget* parent, bool fixedHeadings)
    : QTableView(parent), m_model(new ReportModel(this)), m_fixedHeadings(fixedHeadings)
{
    setModel(m_model);
    setupRowGrid(this, objectName);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(true);
    verticalHeader()->hide();
    // Every row takes the same height unless the report says otherwise: the view then needs no
    // measure of each row, however many there are.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(twipsToPixels(ReportRows::kRowTwips, this));
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

void ReportGrid::layoutColumns(const QList<ReportGridColumn>& columns)
{
    m_model->setColumns(columns);
    if (m_fixedHeadings)
        horizontalHeader()->setFixedHeight(twipsToPixels(m_model->hasSubHeadings() ? 500 : ReportRows::kRowTwips, this));
    for (int c = 0; c < columns.size(); ++c) {
        setColumnHidden(c, columns[c].widthTwips == 0);
        if (columns[c].widthTwips > 0)
            setColumnWidth(c, twipsToPixels(columns[c].widthTwips, this));
    }
}

void ReportGrid::showRows(std::shared_ptr<const ReportRows> rows)
{
    const ReportRows* r = rows.get();
    verticalHeader()->setDefaultSectionSize(twipsToPixels(r ? r->usualHeightTwips() : ReportRows::kRowTwips, this));
    m_model->setRows(std::move(rows));
    if (!r)
        return;
    // Only the rows of another height are sized one by one.
    const int offset = m_model->hasSubHeadings() ? 1 : 0;
    for (int i = 0, n = r->count(); i < n; ++i)
        if (const int twips = r->heightTwips(i); twips != r->usualHeightTwips())
            setRowHeight(i + offset, twipsToPixels(twips, this));
}

int ReportGrid::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

} // namespace tarex
