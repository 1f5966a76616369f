#include "frame/FrozenColumns.h"
#include "frame/HeadingRow.h"
#include "frame/ListHelpers.h" // headingWidth

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace tarex {

namespace {

// The grid's row heading, shown only while frozen columns stand at the grid's left: as wide as they
// are, so that the grid's cells and heading row start at their right edge and nothing scrolls under
// them. The frozen view covers it; it paints nothing of its own.
class RowSpacer : public QHeaderView {
public:
    explicit RowSpacer(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override { return {width(), 0}; }

protected:
    void paintEvent(QPaintEvent*) override {}
};

const QString kName = QStringLiteral("FrozenColumns");

} // namespace

void FrozenColumns::installRowSpacer(QTableView* grid)
{
    QHeaderView* rows = grid->verticalHeader();
    if (dynamic_cast<RowSpacer*>(rows))
        return;
    const int usual = rows->defaultSectionSize();
    auto* spacer = new RowSpacer(grid);
    grid->setVerticalHeader(spacer);
    spacer->setSectionResizeMode(QHeaderView::Fixed);
    spacer->setMinimumSectionSize(1);
    spacer->setDefaultSectionSize(usual);
    spacer->hide();
}

FrozenColumns* FrozenColumns::keep(QTableView* grid, int count, const QList<int>& more)
{
    auto* keys = grid->findChild<FrozenColumns*>(kName, Qt::FindDirectChildrenOnly);
    if (!keys)
        keys = new FrozenColumns(grid);
    keys->m_count = qMax(0, count);
    keys->m_more = more;
    keys->place();
    return keys;
}

FrozenColumns::FrozenColumns(QTableView* grid) : QObject(grid), m_grid(grid), m_view(new QTableView(grid))
{
    setObjectName(kName);
    installRowSpacer(grid);
    m_view->setObjectName(grid->objectName() + QStringLiteral("Frozen"));
    m_view->setModel(grid->model());
    useHeadingRow(m_view);
    m_view->setSelectionModel(grid->selectionModel()); // one row selected in both
    m_view->setSelectionBehavior(grid->selectionBehavior());
    m_view->setSelectionMode(grid->selectionMode());
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFocusPolicy(Qt::NoFocus); // the keys stay with the grid
    m_view->setWordWrap(grid->wordWrap());
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setMinimumSectionSize(1);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setDefaultAlignment(grid->horizontalHeader()->defaultAlignment());
    m_view->hide();
    // It scrolls up and down with the grid, and its columns and rows keep the grid's sizes.
    connect(grid->verticalScrollBar(), &QAbstractSlider::valueChanged, m_view->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(m_view->verticalScrollBar(), &QAbstractSlider::valueChanged, grid->verticalScrollBar(), &QAbstractSlider::setValue);
    // Each row as high as the grid's, as they are now and whenever one changes.
    m_view->verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    for (int row = 0, n = grid->model() ? grid->model()->rowCount() : 0; row < n; ++row)
        if (grid->rowHeight(row) != m_view->rowHeight(row))
            m_view->setRowHeight(row, grid->rowHeight(row));
    connect(grid->verticalHeader(), &QHeaderView::sectionResized, m_view, [this](int row, int, int size) { m_view->setRowHeight(row, size); });
    // Placed again whenever the grid's room, columns or sideways scrolling change.
    QHeaderView* columns = grid->horizontalHeader();
    connect(columns, &QHeaderView::sectionResized, this, [this] { place(); });
    connect(columns, &QHeaderView::sectionCountChanged, this, [this] { place(); });
    connect(grid->horizontalScrollBar(), &QAbstractSlider::rangeChanged, this, [this] { place(); });
    connect(grid->horizontalScrollBar(), &QAbstractSlider::valueChanged, this, [this] {
        if (!m_placing)
            keysOutOfScroll();
    });
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    // A click or a double click there is one on the grid's row.
    connect(m_view, &QTableView::clicked, grid, [grid](const QModelIndex& i) {
        grid->setCurrentIndex(i);
        grid->setFocus();
    });
    connect(m_view, &QTableView::doubleClicked, grid, [grid](const QModelIndex& i) { Q_EMIT grid->doubleClicked(i); });
}

bool FrozenColumns::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == m_grid || watched == m_grid->viewport()))
        place();
    return QObject::eventFilter(watched, event);
}

void FrozenColumns::place()
{
    if (m_placing)
        return;
    m_placing = true;
    const QAbstractItemModel* model = m_grid->model();
    QList<int> kept;
    QList<int> widths; // the kept columns' widths in the frozen view
    int width = 0;
    for (int c = 0, n = model ? model->columnCount() : 0; c < n; ++c) {
        const bool frozen = (c < m_count || m_more.contains(c)) && !m_grid->isColumnHidden(c);
        m_view->setColumnHidden(c, !frozen);
        if (frozen) {
            kept << c;
            widths << m_grid->columnWidth(c);
            width += m_grid->columnWidth(c);
        }
    }
    QHeaderView* heading = m_grid->horizontalHeader();
    m_view->horizontalHeader()->setVisible(!heading->isHidden());
    m_view->horizontalHeader()->setFixedHeight(heading->height());
    // Shown where the grid's columns are wider than its room, the keys taking less than two thirds of
    // it to leave room for the rest; the grid's cells then start at their right edge. Keys wider than
    // that (a long name) keep their place all the same: the widest of them, narrowed in the frozen
    // view no further than its heading needs, shows its texts cut short with "…" within that share
    // (the grid scrolls past its own column while the keys are kept).
    QHeaderView* spacer = m_grid->verticalHeader();
    QWidget* cells = m_grid->viewport();
    const int room = cells->width() + (spacer->isHidden() ? 0 : spacer->width());
    const int share = room * 2 / 3 - 1;
    if (width > share && !kept.isEmpty()) {
        const auto widest = std::max_element(widths.begin(), widths.end());
        const int c = kept.at(int(widest - widths.begin()));
        const int least = qMax(headingWidth(m_view, c), m_view->horizontalHeader()->minimumSectionSize());
        const int narrowed = qMax(least, *widest - (width - share));
        if (narrowed < *widest) {
            width -= *widest - narrowed;
            *widest = narrowed;
        }
    }
    for (int i = 0; i < kept.size(); ++i)
        if (m_view->columnWidth(kept[i]) != widths[i])
            m_view->setColumnWidth(kept[i], widths[i]);
    const bool shown = m_count > 0 && width > 0 && heading->length() > room && width <= share;
    const bool relaid = shown == spacer->isHidden() || (shown && spacer->width() != width);
    if (shown && spacer->width() != width)
        spacer->setFixedWidth(width);
    spacer->setVisible(shown);
    if (relaid) {
        // The grid lays out its margins again now, and once more when it is done with a layout it
        // may be in the midst of.
        QMetaObject::invokeMethod(m_grid, "updateGeometries");
        QMetaObject::invokeMethod(m_grid, "updateGeometries", Qt::QueuedConnection);
    }
    if (shown) {
        const int frame = m_grid->frameWidth();
        m_view->setGeometry(frame, frame, width, cells->height() + (heading->isHidden() ? 0 : heading->height()));
        m_view->verticalScrollBar()->setValue(m_grid->verticalScrollBar()->value());
        m_view->raise();
    }
    m_view->setVisible(shown);
    arrange(shown);
    keysOutOfScroll();
    m_placing = false;
}

void FrozenColumns::arrange(bool shown)
{
    // While the keys are kept, the columns kept further right stand beside the first ones in the
    // grid's order, where the grid scrolls past them all: each kept column is shown once, in the
    // frozen view. Otherwise every column stands in its own place.
    QHeaderView* h = m_grid->horizontalHeader();
    const int n = h->count();
    QList<int> order;
    for (int c = 0; c < qMin(m_count, n); ++c)
        order << c;
    if (shown) {
        QList<int> more = m_more;
        std::sort(more.begin(), more.end());
        for (const int c : std::as_const(more))
            if (c >= m_count && c < n && !order.contains(c))
                order << c;
    }
    for (int c = 0; c < n; ++c)
        if (!order.contains(c))
            order << c;
    for (int v = 0; v < n; ++v)
        if (const int from = h->visualIndex(order[v]); from != v)
            h->moveSection(from, v);
}

int FrozenColumns::shownKeys() const
{
    int keys = 0;
    if (!m_grid->verticalHeader()->isHidden())
        for (int c = 0, n = m_grid->model() ? m_grid->model()->columnCount() : 0; c < n; ++c)
            keys += (c < m_count || m_more.contains(c)) && !m_grid->isColumnHidden(c) ? 1 : 0;
    return keys;
}

void FrozenColumns::keysOutOfScroll()
{
    const int keys = shownKeys();
    if (keys == 0 || m_grid->horizontalScrollMode() != QAbstractItemView::ScrollPerItem)
        return;
    // The grid scrolled a whole column at a time from its first column past the keys; at its right
    // end too, its last columns shown whole from the left edge rather than flush with the right.
    QScrollBar* bar = m_grid->horizontalScrollBar();
    if (bar->minimum() != keys || bar->maximum() < keys)
        bar->setRange(keys, qMax(keys, bar->maximum()));
    QHeaderView* h = m_grid->horizontalHeader();
    int left = -1;
    for (int v = 0, seen = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (h->isSectionHidden(c))
            continue;
        if (seen++ == bar->value()) {
            left = h->sectionPosition(c);
            break;
        }
    }
    if (left >= 0 && h->offset() != left) {
        h->setOffset(left);
        m_grid->viewport()->update();
        h->viewport()->update(); // a heading over several columns stands centred over those in sight
    }
}

} // namespace tarex
