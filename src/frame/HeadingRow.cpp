#include "frame/HeadingRow.h"
#include "frame/ListHelpers.h" // headingSpan

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTableView>

namespace tarex {

HeadingRow::HeadingRow(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // As the view's own heading row.
    setSectionsClickable(true);
    setHighlightSections(true);
    // A column widened under a heading over several columns moves that heading's centre: the row is
    // painted again whole, not only from the column rightwards.
    connect(this, &QHeaderView::sectionResized, this, [this] { wholeAgain(); });
}

void HeadingRow::wholeAgain() { viewport()->update(); }

QList<ShownHeading> HeadingRow::headingsInSight() const
{
    QList<ShownHeading> out;
    if (!model())
        return out;
    const QRect room = viewport()->rect();
    for (int v = 0, n = count(); v < n; ++v) {
        const int c = logicalIndex(v);
        const int span = headingSpan(model(), c);
        if (span == 0 || isSectionHidden(c))
            continue;
        const QRect seen = spanRect(c, span) & room;
        if (seen.isEmpty())
            continue;
        const QString heading = model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const QFont face = sectionFace(c);
        out.append({c, span, seen, ownPaint(c) ? fittedHeading(heading, seen.width(), face, this) : heading, face});
    }
    return out;
}

// A heading painted by paintEvent (over several columns, or partly out of sight) leaves its columns'
// sections without a text here.
void HeadingRow::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (headingSpan(model(), logicalIndex) == 1 && !ownPaint(logicalIndex)) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    option.text.clear();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
}

void HeadingRow::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    if (!model() || count() == 0)
        return;
    // Scrolled by a way that did not ask for the whole row: painted again whole at once.
    if (offset() != m_paintedOffset && event->rect() != viewport()->rect())
        viewport()->update();
    m_paintedOffset = offset();
    QPainter painter(viewport());
    for (const ShownHeading& h : headingsInSight()) {
        if (!ownPaint(h.column) || !h.rect.intersects(event->rect()))
            continue;
        QStyleOptionHeader option;
        initStyleOptionForIndex(&option, h.column);
        option.rect = h.rect;
        option.position = QStyleOptionHeader::Middle;
        option.text = h.text;
        // In the face it was fitted in (the style would make it bold over a selection all the same).
        painter.setFont(h.face);
        option.fontMetrics = QFontMetrics(h.face);
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }
}

// The columns of a heading in the row, those scrolled out of sight too.
QRect HeadingRow::spanRect(int first, int span) const
{
    QRect over;
    for (int c = first; c < qMin(count(), first + span); ++c)
        if (!isSectionHidden(c) && sectionSize(c) > 0)
            over |= QRect(sectionViewportPosition(c), 0, sectionSize(c), viewport()->height());
    return over;
}

// Whether a heading is painted by paintEvent: over several columns, or not whole in sight.
bool HeadingRow::ownPaint(int column) const
{
    const int span = headingSpan(model(), column);
    if (span != 1)
        return span > 1;
    const QRect whole = spanRect(column, 1);
    return !whole.isEmpty() && !viewport()->rect().contains(whole);
}

// A heading's face: its own font or the row's, bold where the row highlights the columns of a
// selection (the style paints the heading of such a column bold).
QFont HeadingRow::sectionFace(int column) const
{
    const QVariant own = model() ? model()->headerData(column, orientation(), Qt::FontRole) : QVariant();
    QFont face = own.canConvert<QFont>() ? own.value<QFont>().resolve(font()) : font();
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, column);
    if (option.state & QStyle::State_On)
        face.setBold(true);
    return face;
}

QString fittedHeading(const QString& heading, int width, const QFont& face, const QWidget* widget)
{
    const QFontMetrics metrics(face);
    const int room = width - 2 * widget->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, widget) - 2;
    QStringList lines = heading.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (metrics.horizontalAdvance(line) > room)
            line = room > 0 ? metrics.elidedText(line, Qt::ElideRight, room) : QString();
    return lines.join(QLatin1Char('\n'));
}

void useHeadingRow(QTableView* grid)
{
    QHeaderView* old = grid->horizontalHeader();
    if (!old || old->metaObject() != &QHeaderView::staticMetaObject || dynamic_cast<HeadingRow*>(old))
        return;
    // Kept columns watch the heading row they were given.
    if (grid->findChild<QObject*>(QStringLiteral("FrozenColumns"), Qt::FindDirectChildrenOnly))
        return;
    auto* row = new HeadingRow(grid);
    row->setDefaultAlignment(old->defaultAlignment());
    row->setStretchLastSection(old->stretchLastSection());
    row->setCascadingSectionResizes(old->cascadingSectionResizes());
    row->setMinimumSectionSize(old->minimumSectionSize());
    row->setDefaultSectionSize(old->defaultSectionSize());
    row->setHighlightSections(old->highlightSections());
    row->setSectionsClickable(old->sectionsClickable());
    row->setSortIndicatorShown(old->isSortIndicatorShown());
    row->setMinimumHeight(old->minimumHeight());
    row->setMaximumHeight(old->maximumHeight());
    row->setFont(old->font());
    const bool hidden = old->isHidden() && old->testAttribute(Qt::WA_WState_ExplicitShowHide);
    struct Section {
        int size;
        bool hidden;
        QHeaderView::ResizeMode mode;
    };
    QList<Section> sections;
    for (int c = 0; c < old->count(); ++c)
        sections.append({old->sectionSize(c), old->isSectionHidden(c), old->sectionResizeMode(c)});
    // The columns the heading row keeps above all others, for those to come.
    if (!sections.isEmpty())
        row->setSectionResizeMode(sections.first().mode);
    grid->setHorizontalHeader(row); // the old one goes
    for (int c = 0; c < qMin(row->count(), int(sections.size())); ++c) {
        row->setSectionResizeMode(c, sections[c].mode);
        if (sections[c].mode == QHeaderView::Interactive || sections[c].mode == QHeaderView::Fixed)
            row->resizeSection(c, sections[c].size);
        row->setSectionHidden(c, sections[c].hidden);
    }
    if (hidden)
        row->hide();
    // Scrolled sideways, the row is painted again whole (the view moves what was painted).
    QObject::connect(grid->horizontalScrollBar(), &QAbstractSlider::valueChanged, row, [row] { row->wholeAgain(); });
}

} // namespace tarex
