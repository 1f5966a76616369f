#include "frame/ReportGrid.h"
#include "frame/LineBoxes.h" // twipsToPixels
#include "frame/ListHelpers.h" // setupRowGrid

#include <QAbstractItemView>
#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QPaintEngine>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <array>
#include <cmath>
#include <functional>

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

// ---- KeptPictures

// Pictures of a grid's pieces (its cells, its headings) kept by what they show: a piece painted
// again with the same look (a repaint, a grid shown again, the many cells that repeat "0.000" or a
// date) is copied from its picture, not drawn again glyph by glyph. A picture is painted the way the
// piece is painted on the window: on the same kind of image, at the same resolution, over the same
// background, at whole pixels; where any of that cannot hold, the piece is drawn as ever.
class KeptPictures {
public:
    // What a piece shows: its text and the figures of its look (size, alignment, colours, state).
    struct Key {
        QString text;
        std::array<qint64, 10> look{};
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.text, qHashRange(k.look.begin(), k.look.end()));
        }
    };

    // Draws the piece at `rect` from its picture, painted the first time by `paint` over
    // `background` (the painter then stands at the piece's top left). False, with nothing drawn,
    // where a copy would not be what the painter draws itself.
    bool draw(QPainter* painter, const QRect& rect, Key key, const QBrush& background, const QWidget* widget,
              const std::function<void(QPainter&)>& paint)
    {
        const QPaintEngine* engine = painter->paintEngine();
        if (!engine || engine->type() != QPaintEngine::Raster || background.style() != Qt::SolidPattern
            || background.color().alpha() != 255 || rect.isEmpty())
            return false;
        QPaintDevice* device = engine->paintDevice();
        if (!device || device->devType() != QInternal::Image)
            return false;
        const QImage* onto = static_cast<const QImage*>(device);
        const QTransform moved = painter->deviceTransform();
        if (moved.type() > QTransform::TxTranslate || moved.dx() != std::floor(moved.dx()) || moved.dy() != std::floor(moved.dy())
            || onto->devicePixelRatio() != 1.0
            || (onto->format() != QImage::Format_RGB32 && onto->format() != QImage::Format_ARGB32_Premultiplied))
            return false;
        key.look[7] = onto->format();
        key.look[8] = (qint64(widget->logicalDpiX()) << 16) | widget->logicalDpiY();
        key.look[9] = (qint64(rect.width()) << 32) | rect.height();
        auto it = m_pictures.constFind(key);
        if (it == m_pictures.constEnd()) {
            QImage picture(rect.size(), onto->format());
            // Text is laid out at the window's resolution.
            picture.setDotsPerMeterX(qRound(widget->logicalDpiX() / 0.0254));
            picture.setDotsPerMeterY(qRound(widget->logicalDpiY() / 0.0254));
            picture.fill(background.color());
            {
                QPainter p(&picture);
                paint(p);
            }
            // Opaque through and through, the picture is copied row by row rather than blended.
            if (picture.format() == QImage::Format_ARGB32_Premultiplied)
                picture.reinterpretAsFormat(QImage::Format_RGB32);
            const qint64 bytes = picture.sizeInBytes();
            if (m_bytes + bytes > kKeptBytes) {
                m_pictures.clear();
                m_bytes = 0;
            }
            m_bytes += bytes;
            it = m_pictures.insert(std::move(key), std::move(picture));
        }
        painter->drawImage(rect.topLeft(), *it);
        return true;
    }
    void clear()
    {
        m_pictures.clear();
        m_bytes = 0;
    }
    int count() const { return int(m_pictures.size()); }

private:
    // Past this the kept pictures are dropped and painted again as they come: about two windows'
    // worth of cells that all differ.
    static constexpr qint64 kKeptBytes = 6 << 20;
    QHash<Key, QImage> m_pictures;
    qint64 m_bytes = 0;
};

// ---- CellPainter

// Paints a report grid's cells as the style does, keeping the laid-out text of each one-line text
// that fits its column, by the text, the column's width, the alignment and the font: a repaint, a
// grid shown again with its rows, and the many cells of a report that repeat a text ("0.000", a
// date, a name) lay none of those out again. A text laid out depends on nothing else, so the kept
// texts outlive the rows they came from. A cell of several lines, or one too wide for its column,
// is painted by the style, wrapped or cut short as ever. A cell neither selected nor current is
// then kept as a picture by its look, and copied from it when it comes again.
class CellPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* view = opt.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        const QStaticText* laid = nullptr;
        // A text the style wraps or cuts short.
        const bool styled = !opt.text.isEmpty() && !(laid = laidOut(opt, textRect.width()));
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const QColor pen = opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        // The cell as the style paints it, over what the view painted under it.
        const auto cell = [&](QPainter& p, const QStyleOptionViewItem& o, const QRect& text) {
            if (styled) {
                QStyleOptionViewItem given = option;
                given.rect = o.rect;
                QStyledItemDelegate::paint(&p, given, index);
                return;
            }
            p.save();
            p.setClipRect(o.rect);
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, &p, view);
            if (laid) {
                p.setPen(pen);
                p.setFont(o.font);
                const int height = int(laid->size().height());
                int top = text.top();
                if (o.displayAlignment & Qt::AlignVCenter)
                    top += (text.height() - height) / 2;
                else if (o.displayAlignment & Qt::AlignBottom)
                    top += text.height() - height;
                p.drawStaticText(QPointF(text.left(), top), *laid);
            }
            if (o.state & QStyle::State_HasFocus) {
                QStyleOptionFocusRect focus;
                focus.QStyleOption::operator=(o);
                focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &o, view);
                focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
                focus.backgroundColor = o.palette.color(group, o.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
                style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, view);
            }
            p.restore();
        };
        // A cell neither selected nor current is copied from its kept picture: the view's row
        // panel under it, then the cell, over the view's background.
        if (m_keep && view && !(opt.state & (QStyle::State_Selected | QStyle::State_HasFocus))) {
            const auto* grid = qobject_cast<const QAbstractItemView*>(view);
            const QWidget* viewport = grid ? grid->viewport() : nullptr;
            const QBrush background = viewport && viewport->autoFillBackground() ? viewport->palette().brush(viewport->backgroundRole())
                                                                                 : QBrush();
            const QBrush& panel = opt.backgroundBrush;
            KeptPictures::Key key{opt.text,
                                  {opt.displayAlignment.toInt(), opt.text.isEmpty() ? -1 : fontNumber(opt.font), qint64(pen.rgba64()),
                                   panel.style() == Qt::NoBrush ? -1 : panel.style() == Qt::SolidPattern ? qint64(panel.color().rgba64()) : -2,
                                   (qint64(opt.state.toInt()) << 32) | opt.features.toInt(), qint64(opt.palette.cacheKey()),
                                   qint64(background.color().rgba64())}};
            if (key.look[3] != -2
                && m_pictures.draw(painter, opt.rect, std::move(key), background, view, [&](QPainter& p) {
                       const QPoint origin = opt.rect.topLeft();
                       QStyleOptionViewItem row = option, own = opt;
                       row.rect.translate(-origin);
                       own.rect.translate(-origin);
                       style->drawPrimitive(QStyle::PE_PanelItemViewRow, &row, &p, view);
                       cell(p, own, textRect.translated(-origin));
                   }))
                return;
        }
        cell(*painter, opt, textRect);
    }

    // The kept pictures go with a change of the grid's style, palette or font.
    void forgetPictures() { m_pictures.clear(); }
    int pictures() const { return m_pictures.count(); }
    void keepPictures(bool keep)
    {
        m_keep = keep;
        m_pictures.clear();
    }

private:
    struct Key {
        QString text;
        int width = 0;
        int alignment = 0;
        int font = 0; // its place in m_fonts
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.width, k.alignment, k.font); }
    };
    struct Laid {
        bool kept = false; // false: painted by the style
        QStaticText text;
    };
    // Past this many texts the kept ones are dropped and laid out again as they come.
    static constexpr int kKeptTexts = 20000;

    int fontNumber(const QFont& font) const
    {
        const qsizetype at = m_fonts.indexOf(font);
        if (at >= 0)
            return int(at);
        m_fonts << font;
        return int(m_fonts.size() - 1);
    }

    // The text of a cell laid out in `width`, or null when the style paints it.
    const QStaticText* laidOut(const QStyleOptionViewItem& opt, int width) const
    {
        if (opt.state & QStyle::State_Editing)
            return nullptr;
        const Qt::Alignment horizontal = opt.displayAlignment & Qt::AlignHorizontal_Mask;
        Key key{opt.text, width, int(horizontal), fontNumber(opt.font)};
        auto it = m_laid.constFind(key);
        if (it == m_laid.constEnd()) {
            if (m_laid.size() >= kKeptTexts)
                m_laid.clear();
            Laid l;
            l.kept = !opt.text.contains(QLatin1Char('\n')) && !opt.text.contains(QChar::LineSeparator)
                     && QFontMetricsF(opt.font).horizontalAdvance(opt.text) <= width;
            if (l.kept) {
                QTextOption o;
                o.setWrapMode(QTextOption::ManualWrap);
                o.setAlignment(horizontal);
                l.text.setTextFormat(Qt::PlainText);
                l.text.setTextOption(o);
                l.text.setTextWidth(width);
                l.text.setText(opt.text);
                l.text.prepare(QTransform(), opt.font);
            }
            it = m_laid.insert(std::move(key), l);
        }
        return it->kept ? &it->text : nullptr;
    }

    mutable QHash<Key, Laid> m_laid;
    mutable QList<QFont> m_fonts; // the fonts the kept texts were laid out in
    mutable KeptPictures m_pictures;
    bool m_keep = true;
};

// ---- ReportHeader

// The heading row of a report grid. Its size is measured from its headings once for each set of
// columns laid out (and again when its font or style changes), not each time the view lays out its
// rows: a report shown again measures none of its headings' lines.
class ReportHeader : public QHeaderView {
public:
    explicit ReportHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        // As the view's own heading row.
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    void forget() { m_hint = {}; }
    QSize sizeHint() const override
    {
        if (!m_hint.isValid())
            m_hint = QHeaderView::sizeHint();
        return m_hint;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
            forget();
            m_pictures.clear();
        }
        QHeaderView::changeEvent(event);
    }
    // A heading is copied from its kept picture, by its text and the look the view gives it now
    // (pressed, hovered, its selected neighbours, its sort mark).
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QStyleOptionHeaderV2 opt;
        initStyleOption(&opt);
        initStyleOptionForIndex(&opt, logicalIndex);
        KeptPictures::Key key{opt.text,
                              {qint64(opt.state.toInt()), opt.position, opt.selectedPosition, opt.sortIndicator,
                               opt.textAlignment.toInt(), qint64(opt.palette.cacheKey()), opt.orientation}};
        const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
        if (!m_keep || !viewport()->autoFillBackground()
            || !m_pictures.draw(painter, rect, std::move(key), background, this, [&](QPainter& p) {
                   QHeaderView::paintSection(&p, QRect(QPoint(0, 0), rect.size()), logicalIndex);
               }))
            QHeaderView::paintSection(painter, rect, logicalIndex);
    }

public:
    void keepPictures(bool keep)
    {
        m_keep = keep;
        m_pictures.clear();
    }
    int pictures() const { return m_pictures.count(); }

private:
    mutable QSize m_hint;
    mutable KeptPictures m_pictures;
    bool m_keep = true;
};

// ---- ReportGrid

ReportGrid::ReportGrid(const QString& objectName, QWidget* parent, bool fixedHeadings)
    : QTableView(parent), m_model(new ReportModel(this)), m_cells(new CellPainter(this)), m_fixedHeadings(fixedHeadings)
{
    setHorizontalHeader(m_headings = new ReportHeader(this));
    setModel(m_model);
    setItemDelegate(m_cells);
    setupRowGrid(this, objectName);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(true);
    setGridStyle(Qt::NoPen); // the lines are filled by paintEvent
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
    if (columns != m_model->columns())
        m_headings->forget();
    m_model->setColumns(columns);
    if (m_fixedHeadings)
        horizontalHeader()->setFixedHeight(twipsToPixels(m_model->hasSubHeadings() ? 500 : ReportRows::kRowTwips, this));
    for (int c = 0; c < columns.size(); ++c) {
        setColumnHidden(c, columns[c].widthTwips == 0);
        if (columns[c].widthTwips > 0)
            setColumnWidth(c, twipsToPixels(columns[c].widthTwips, this));
    }
    // Laid out with the rows that follow (showRows), else when the view's timer comes round: a grid
    // emptied and filled again in one go is laid out once, and its scroll bars do not go to nothing
    // and back, to be painted again as they were.
}

void ReportGrid::showRows(std::shared_ptr<const ReportRows> rows)
{
    const ReportRows* r = rows.get();
    verticalHeader()->setDefaultSectionSize(twipsToPixels(r ? r->usualHeightTwips() : ReportRows::kRowTwips, this));
    m_model->setRows(std::move(rows));
    if (!r) {
        executeDelayedItemsLayout();
        return;
    }
    // Only the rows of another height are sized one by one.
    const int offset = m_model->hasSubHeadings() ? 1 : 0;
    for (int i = 0, n = r->count(); i < n; ++i)
        if (const int twips = r->heightTwips(i); twips != r->usualHeightTwips())
            setRowHeight(i + offset, twipsToPixels(twips, this));
    // Laid out now rather than when the view's timer comes round: the grid is then painted once with
    // its rows, not once before its layout and again after it.
    executeDelayedItemsLayout();
}

void ReportGrid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!showGrid() || gridStyle() != Qt::NoPen || model()->rowCount() == 0 || model()->columnCount() == 0)
        return;
    // Where the view puts its lines: under each row and at the right of each column, over the cells
    // of the painted area, within the rows and columns there are.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor colour = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    const bool rightToLeft = isRightToLeft();
    const int lastX = columns->length() - columns->offset() - (rightToLeft ? 0 : 1);
    const int lastY = rows->length() - rows->offset() - 1;
    QPainter painter(viewport());
    for (QRect area : event->region()) {
        area.setBottom(qMin(area.bottom(), lastY));
        if (rightToLeft)
            area.setLeft(qMax(area.left(), viewport()->width() - lastX));
        else
            area.setRight(qMin(area.right(), lastX));
        if (!area.isValid())
            continue;
        int left = columns->visualIndexAt(area.left()), right = columns->visualIndexAt(area.right());
        if (rightToLeft)
            std::swap(left, right);
        if (left == -1)
            left = 0;
        if (right == -1)
            right = columns->count() - 1;
        int bottom = rows->visualIndexAt(area.bottom());
        if (bottom == -1)
            bottom = rows->count() - 1;
        const int top = rows->visualIndexAt(area.top());
        if (top == -1 || top > bottom)
            continue;
        for (int v = top; v <= bottom; ++v) {
            const int row = rows->logicalIndex(v);
            if (rows->isSectionHidden(row))
                continue;
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            painter.fillRect(QRect(area.left(), y, area.width(), 1), colour);
        }
        for (int h = left; h <= right; ++h) {
            const int column = columns->logicalIndex(h);
            if (columns->isSectionHidden(column))
                continue;
            const int x = columnViewportPosition(column) + (rightToLeft ? 0 : columnWidth(column) - 1);
            painter.fillRect(QRect(x, area.top(), 1, area.height()), colour);
        }
    }
}

void ReportGrid::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        m_cells->forgetPictures();
    QTableView::changeEvent(event);
}

void ReportGrid::setPicturesKept(bool kept)
{
    m_cells->keepPictures(kept);
    m_headings->keepPictures(kept);
    viewport()->update();
    m_headings->viewport()->update();
}

int ReportGrid::picturesKept() const { return m_cells->pictures() + m_headings->pictures(); }

int ReportGrid::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

} // namespace tarex
