#include "frame/ReportGrid.h"
#include "frame/FrozenColumns.h"
#include "frame/HeadingRow.h"
#include "frame/LineBoxes.h" // twipsToPixels
#include "frame/ListHelpers.h" // setupRowGrid
#include "platform/Numbers.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimerEvent>
#include <QBitArray>
#include <QBrush>
#include <QCursor>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QStaticText>
#include <QStyleOptionHeader>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <array>
#include <cmath>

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

namespace {
// A figure as a report writes it: a sign, digits, and decimals after one point.
bool plainFigure(const QString& text)
{
    int digits = 0, points = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isDigit())
            ++digits;
        else if (ch == QLatin1Char('.'))
            ++points;
        else if (!(ch == QLatin1Char('-') && i == 0))
            return false;
    }
    return digits > 0 && points <= 1;
}

// The digits a figure has after its point (none without one).
qsizetype decimalsIn(const QString& figure)
{
    const qsizetype point = figure.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : figure.size() - point - 1;
}

// The figure written with `decimals` decimals: the digits after the point padded with zeros or
// rounded half away from zero, as the report rounds.
QString withDecimals(const QString& figure, int decimals)
{
    const qsizetype has = decimalsIn(figure);
    if (has == decimals)
        return figure;
    if (has < decimals) {
        QString out = figure;
        if (!figure.contains(QLatin1Char('.')))
            out += QLatin1Char('.');
        out += QString(decimals - has, QLatin1Char('0'));
        return out;
    }
    return fixed(roundHalfAway(figure.toDouble(), decimals), decimals);
}

// A cell's text in its column's format: a figure with `decimals` decimals, and so the figure on the
// first line of a text of several lines (a quantity with its unit under it); any other text as it is.
QString inFormat(const QString& text, int decimals)
{
    if (plainFigure(text))
        return withDecimals(text, decimals);
    if (const qsizetype end = text.indexOf(QLatin1Char('\n')); end > 0) {
        const QString first = text.left(end);
        if (plainFigure(first))
            return withDecimals(first, decimals) + text.mid(end);
    }
    return text;
}
} // namespace

QString ReportModel::text(int gridRow, int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    if (m_subHeadings && gridRow == 0)
        return m_columns[column].subHeading;
    const int row = reportRow(gridRow);
    if (row < 0)
        return {};
    QString text = m_rows->cell(row, column);
    if (const int decimals = m_columns[column].decimals; decimals >= 0 && !m_rows->isHeading(row))
        return inFormat(text, decimals);
    return text;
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

Qt::Alignment ReportModel::alignment(int gridRow, int column) const
{
    if (isSubHeadingRow(gridRow))
        return Qt::AlignCenter;
    if (isHeading(gridRow) || (column >= 0 && column < m_columns.size() && m_columns[column].leftAligned))
        return Qt::AlignLeft | Qt::AlignVCenter;
    return (column >= 0 && column < m_columns.size() ? m_columns[column].otherwise : Qt::AlignRight) | Qt::AlignVCenter;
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
    const bool subHeading = isSubHeadingRow(r);
    switch (role) {
    case Qt::DisplayRole:
        return text(r, c);
    case Qt::TextAlignmentRole:
        return int(alignment(r, c));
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
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
        if (role == Qt::DisplayRole)
            return m_columns[section].heading;
        if (role == kHeadingSpanRole)
            return headingSpan(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

int ReportModel::headingSpan(int column) const
{
    // Columns side by side with sub-headings under one heading ("Opening": "Qty", "Value").
    const auto joined = [this](int left, int right) {
        return right < m_columns.size() && !m_columns[left].subHeading.isEmpty() && !m_columns[right].subHeading.isEmpty()
               && m_columns[left].heading == m_columns[right].heading && !m_columns[left].heading.trimmed().isEmpty();
    };
    if (column < 0 || column >= m_columns.size())
        return 1;
    if (column > 0 && joined(column - 1, column))
        return 0;
    int span = 1;
    while (joined(column + span - 1, column + span))
        ++span;
    return span;
}

// ---- CellPainter

// Paints a report grid's cells as the style does, keeping the laid-out text of each one-line text
// that fits its column, by the text, the column's width, the alignment and the font: a repaint, a
// grid shown again with its rows, and the many cells of a report that repeat a text ("0.000", a
// date, a name) lay none of those out again. A text laid out depends on nothing else, so the kept
// texts outlive the rows they came from, and every grid shares them: a screen opened anew, or
// another screen showing the same codes, dates and figures, finds them laid out. A cell of several
// lines, or one too wide for its column, is painted by the style every time, wrapped or cut short
// as ever.
class CellPainter : public QStyledItemDelegate {
public:
    CellPainter(const ReportModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.model() == m_model && paintPlain(painter, option, index.row(), index.column()))
            return;
        if (index.model() == m_model && m_model->isSubHeadingRow(index.row()) && paintSubHeading(painter, option, index))
            return;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* view = opt.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        const QRect textRect = textRectOf(opt);
        const QStaticText* laid = nullptr;
        if (!opt.text.isEmpty()) {
            laid = laidOut(opt.text, textRect.width(), opt.displayAlignment, opt.font, opt.state);
            if (!laid) {
                QStyledItemDelegate::paint(painter, option, index);
                return;
            }
        }
        painter->save();
        painter->setClipRect(opt.rect);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, view);
        const QPalette::ColorGroup group = colourGroup(opt.state);
        if (laid) {
            painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
            painter->setFont(opt.font);
            painter->drawStaticText(QPointF(textRect.left(), textTop(textRect, opt.displayAlignment, *laid)), *laid);
        }
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, view);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
        }
        painter->restore();
    }

    // A cell of the report's rows that is neither selected, current nor under the mouse (`option`
    // says which, with its place), whose text is one line that fits it: painted as the style paints
    // such a cell, its background colour if any and its text in the row's colour, read straight
    // from the model and with none of the style's steps that draw nothing for it. False, and
    // nothing painted, for any other cell.
    bool paintPlain(QPainter* painter, const QStyleOptionViewItem& option, int row, int column) const
    {
        constexpr QStyle::State kNotPlain = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Editing;
        if ((option.state & kNotPlain) || m_model->isSubHeadingRow(row)) // (a sub-heading has a font of its own)
            return false;
        const QString text = m_model->text(row, column);
        const QStaticText* laid = nullptr;
        const QRect textRect = textRectOf(option);
        const Qt::Alignment alignment = m_model->alignment(row, column);
        if (!text.isEmpty()) {
            laid = laidOut(text, textRect.width(), alignment, option.font, option.state);
            if (!laid || laid->size().height() > textRect.height())
                return false;
        }
        if (const QColor back = m_model->background(row, column); back.isValid())
            painter->fillRect(option.rect, back);
        if (laid) {
            const QColor fore = m_model->foreground(row);
            painter->setPen(fore.isValid() ? fore : option.palette.color(colourGroup(option.state), QPalette::Text));
            if (painter->font() != option.font)
                painter->setFont(option.font);
            painter->drawStaticText(QPointF(textRect.left(), textTop(textRect, alignment, *laid)), *laid);
        }
        return true;
    }

    // The sub-heading row ("Qty", "Value" under "Opening") as the heading's second line: a heading
    // section over the part of its cell in sight, its text read as a heading reads (whole where that
    // part has the room, else cut short with "…"), selected or not. False, and nothing painted, out of
    // a view.
    bool paintSubHeading(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (!view)
            return false;
        const QRect seen = option.rect & view->viewport()->rect();
        if (seen.isEmpty())
            return true;
        const QVariant own = m_model->data(index, Qt::FontRole);
        const QFont face = own.canConvert<QFont>() ? own.value<QFont>().resolve(option.font) : option.font;
        QStyleOptionHeader header;
        header.initFrom(view);
        header.state = (option.state & (QStyle::State_Enabled | QStyle::State_Active)) | QStyle::State_Raised;
        header.rect = seen;
        header.orientation = Qt::Horizontal;
        header.section = index.column();
        header.position = QStyleOptionHeader::Middle;
        header.textAlignment = m_model->alignment(index.row(), index.column());
        header.fontMetrics = QFontMetrics(face);
        header.text = fittedHeading(m_model->text(index.row(), index.column()), seen.width(), face, view);
        painter->save();
        painter->setClipRect(seen);
        painter->setFont(face);
        view->style()->drawControl(QStyle::CE_Header, &header, painter, view);
        painter->restore();
        return true;
    }

private:
    // Where the style puts a cell's text: within its focus frame's margins.
    static QRect textRectOf(const QStyleOptionViewItem& option)
    {
        const QWidget* view = option.widget;
        const int margin = (view ? view->style() : QApplication::style())->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        return option.rect.adjusted(margin, 0, -margin, 0);
    }
    // The palette's group for a cell in that state, as the style takes it.
    static QPalette::ColorGroup colourGroup(QStyle::State state)
    {
        if (!(state & QStyle::State_Enabled))
            return QPalette::Disabled;
        return state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
    }
    static int textTop(const QRect& textRect, Qt::Alignment alignment, const QStaticText& laid)
    {
        const int height = int(laid.size().height());
        if (alignment & Qt::AlignVCenter)
            return textRect.top() + (textRect.height() - height) / 2;
        if (alignment & Qt::AlignBottom)
            return textRect.top() + textRect.height() - height;
        return textRect.top();
    }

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

    // The texts laid out, kept for every grid (grids paint on the program's one GUI thread) until the
    // program ends: never freed, as fonts must not outlive the application.
    struct Kept {
        QHash<Key, Laid> laid;
        QList<QFont> fonts; // the fonts the kept texts were laid out in
    };
    static Kept& kept()
    {
        static Kept* k = new Kept;
        return *k;
    }

    static int fontNumber(const QFont& font)
    {
        QList<QFont>& fonts = kept().fonts;
        const qsizetype at = fonts.indexOf(font);
        if (at >= 0)
            return int(at);
        fonts << font;
        return int(fonts.size() - 1);
    }

    // The text of a cell laid out in `width`, or null when the style paints it.
    const QStaticText* laidOut(const QString& text, int width, Qt::Alignment alignment, const QFont& font, QStyle::State state) const
    {
        if (state & QStyle::State_Editing)
            return nullptr;
        const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
        Key key{text, width, int(horizontal), fontNumber(font)};
        QHash<Key, Laid>& laid = kept().laid;
        auto it = laid.constFind(key);
        if (it == laid.constEnd()) {
            if (laid.size() >= kKeptTexts)
                laid.clear();
            Laid l;
            l.kept = !text.contains(QLatin1Char('\n')) && !text.contains(QChar::LineSeparator)
                     && QFontMetricsF(font).horizontalAdvance(text) <= width;
            if (l.kept) {
                QTextOption o;
                o.setWrapMode(QTextOption::ManualWrap);
                o.setAlignment(horizontal);
                l.text.setTextFormat(Qt::PlainText);
                l.text.setTextOption(o);
                l.text.setTextWidth(width);
                l.text.setText(text);
                l.text.prepare(QTransform(), font);
            }
            it = laid.insert(std::move(key), l);
        }
        return it->kept ? &it->text : nullptr;
    }

    const ReportModel* m_model;
};

// ---- ReportHeader

// The heading row of a report grid (HeadingRow). Its size is measured from its headings once for each
// set of columns laid out (and again when its font or style changes), not each time the view lays out
// its rows: a report shown again measures none of its headings' lines.
class ReportHeader : public HeadingRow {
public:
    using HeadingRow::HeadingRow;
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
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            forget();
        HeadingRow::changeEvent(event);
    }

private:
    mutable QSize m_hint;
};

// ---- ReportGrid

ReportGrid::ReportGrid(const QString& objectName, QWidget* parent, bool fixedHeadings)
    : QTableView(parent), m_model(new ReportModel(this)), m_cells(new CellPainter(m_model, this)), m_fixedHeadings(fixedHeadings)
{
    setHorizontalHeader(m_headings = new ReportHeader(this));
    FrozenColumns::installRowSpacer(this);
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
    // A shown column is never narrower than the longest line of its heading (keepHeadingsWhole).
    for (int c = 0; c < columns.size(); ++c) {
        setColumnHidden(c, columns[c].widthTwips == 0);
        if (columns[c].widthTwips > 0)
            setColumnWidth(c, twipsToPixels(columns[c].widthTwips, this));
    }
    keepHeadingsWhole(this);
    executeDelayedItemsLayout();
    placeFrozen();
}

namespace {
// The advance of each character in a font, measured once: a text's width is the sum of its
// characters' (a report's figures, codes and names are not shaped), so that every cell of a report
// of many thousand rows is measured in a moment.
class CharWidths {
public:
    explicit CharWidths(const QFont& font) : m_metrics(font) { m_latin.fill(-1); }
    double of(QStringView text)
    {
        double width = 0;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u < m_latin.size()) {
                double& w = m_latin[u];
                if (w < 0)
                    w = m_metrics.horizontalAdvance(ch);
                width += w;
            } else {
                width += m_metrics.horizontalAdvance(ch);
            }
        }
        return width;
    }
    // The widest line of a text of one or more lines.
    double widestLine(const QString& text)
    {
        if (!text.contains(QLatin1Char('\n')))
            return of(text);
        double widest = 0;
        for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            widest = qMax(widest, of(line));
        }
        return widest;
    }

private:
    QFontMetricsF m_metrics;
    std::array<double, 256> m_latin;
};
} // namespace

void ReportGrid::fitColumnsToRows()
{
    const ReportRows* rows = m_model->rows();
    const QList<ReportGridColumn>& columns = m_model->columns();
    if (!rows)
        return;
    // The room a cell's text has: its width less the painter's margins at both sides and the line.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    CharWidths plain(font());
    QFont boldFont = font();
    boldFont.setBold(true);
    CharWidths bold(boldFont);
    double digit = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        digit = qMax(digit, plain.of(QStringView(&d, 1)));
    const QList<ColumnTexts>* known = rows->columnTexts();
    const int count = rows->count();
    for (int c = 0; c < columns.size(); ++c) {
        if (isColumnHidden(c) || columnWidth(c) <= 0)
            continue;
        double widest = m_model->hasSubHeadings() ? bold.widestLine(columns[c].subHeading) : 0;
        const int decimals = columns[c].decimals;
        if (known) {
            // From what the builder gathered: the largest figure written in the column's format (every
            // digit as wide as the widest), and each text it kept.
            if (c >= known->size())
                continue;
            const ColumnTexts& k = known->at(c);
            if (k.largest >= 0) {
                const int shownDecimals = decimals >= 0 ? decimals : 3;
                const double rounded = roundHalfAway(k.largest, shownDecimals);
                int digits = 1;
                for (double ten = 10; rounded >= ten && digits < 20; ten *= 10)
                    ++digits;
                widest = qMax(widest, (digits + shownDecimals) * digit + (shownDecimals > 0 ? plain.of(u".") : 0.0)
                                          + (k.negative ? plain.of(u"-") : 0.0));
            }
            for (const QString& text : k.texts)
                widest = qMax(widest, plain.widestLine(text));
        } else {
            for (int r = 0; r < count; ++r) {
                const QString text = rows->cell(r, c);
                double width = 0;
                if (decimals < 0 || rows->isHeading(r)) {
                    width = plain.widestLine(text);
                } else if (plainFigure(text)) {
                    // A figure the column pads to its decimals is as wide as its text and the zeros
                    // added (one rounded to fewer decimals is narrower than its text).
                    width = plain.of(text);
                    if (const qsizetype has = decimalsIn(text); has < decimals)
                        width += (decimals - has) * plain.of(u"0") + (text.contains(QLatin1Char('.')) ? 0.0 : plain.of(u"."));
                } else {
                    width = plain.widestLine(inFormat(text, decimals));
                }
                widest = qMax(widest, width);
            }
        }
        // A pixel over for the rounding of the characters' advances into the laid-out line.
        const int needed = int(std::ceil(widest)) + margins + 1;
        if (needed > columnWidth(c))
            setColumnWidth(c, needed);
    }
}

namespace {
// A table view answers its columns and rows resized at the event loop's next turn (a timer without
// delay): it lays out its scroll bars again and paints the resized part. Come after the paint of
// the new rows, that was a second layout and paint of the window (3 to 4 ms of a ledger's Show).
// Such timers of the view's are delivered here, as the event loop would deliver them next.
void answerResizesNow(QAbstractItemView* view)
{
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(view->thread());
    if (!loop)
        return;
    for (const QAbstractEventDispatcher::TimerInfo& t : loop->registeredTimers(view))
        if (t.interval == 0) {
            QTimerEvent due(t.timerId);
            QCoreApplication::sendEvent(view, &due);
        }
}
} // namespace

void ReportGrid::showRows(std::shared_ptr<const ReportRows> rows)
{
    const ReportRows* r = rows.get();
    const int usual = twipsToPixels(r ? r->usualHeightTwips() : ReportRows::kRowTwips, this);
    verticalHeader()->setDefaultSectionSize(usual);
    if (m_keys) // its rows made anew with the grid's at the model's reset
        m_keys->view()->verticalHeader()->setDefaultSectionSize(usual);
    m_model->setRows(std::move(rows));
    if (!r) {
        executeDelayedItemsLayout();
        return;
    }
    fitColumnsToRows();
    // Only the rows of another height are sized one by one.
    const int offset = m_model->hasSubHeadings() ? 1 : 0;
    for (int i = 0, n = r->count(); i < n; ++i)
        if (const int twips = r->heightTwips(i); twips != r->usualHeightTwips())
            setRowHeight(i + offset, twipsToPixels(twips, this)); // (the frozen view follows)
    // Laid out now rather than when the view's timer comes round: the grid is then painted once with
    // its rows, not once before its layout and again after it.
    executeDelayedItemsLayout();
    placeFrozen();
    answerResizesNow(this);
    if (m_keys)
        answerResizesNow(m_keys->view());
}

void ReportGrid::paintEvent(QPaintEvent* event)
{
    // The lines are filled here where the view has no pen for them. From right to left, or with a
    // pen of the grid's own, the view paints every cell.
    const bool ownLines = showGrid() && gridStyle() == Qt::NoPen;
    if (!ownLines || isRightToLeft()) {
        QTableView::paintEvent(event);
        if (ownLines) {
            QPainter painter(viewport());
            paintLines(&painter, event->region());
        }
        return;
    }
    // The plain cells and the lines are painted here; the view paints the other cells (selected,
    // current, under the mouse, of another delegate, or of a text the style wraps or cuts short).
    QRegion others;
    {
        QPainter painter(viewport());
        others = paintPlainCells(&painter, event->region());
        paintLines(&painter, event->region());
    }
    if (!others.isEmpty()) {
        QPaintEvent rest(others);
        QTableView::paintEvent(&rest);
    }
}

bool ReportGrid::cellsIn(QRect& area, CellRange& cells) const
{
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    const bool rightToLeft = isRightToLeft();
    const int lastX = columns->length() - columns->offset() - (rightToLeft ? 0 : 1);
    const int lastY = rows->length() - rows->offset() - 1;
    area.setBottom(qMin(area.bottom(), lastY));
    if (rightToLeft)
        area.setLeft(qMax(area.left(), viewport()->width() - lastX));
    else
        area.setRight(qMin(area.right(), lastX));
    if (!area.isValid())
        return false;
    cells.left = columns->visualIndexAt(area.left());
    cells.right = columns->visualIndexAt(area.right());
    if (rightToLeft)
        std::swap(cells.left, cells.right);
    if (cells.left == -1)
        cells.left = 0;
    if (cells.right == -1)
        cells.right = columns->count() - 1;
    cells.bottom = rows->visualIndexAt(area.bottom());
    if (cells.bottom == -1)
        cells.bottom = rows->count() - 1;
    cells.top = rows->visualIndexAt(area.top());
    return cells.top != -1 && cells.top <= cells.bottom;
}

// The cells of `region` as the view lays them out (a cell's rectangle leaves out the line under it
// and at its right), the plain ones painted; the region of the others.
QRegion ReportGrid::paintPlainCells(QPainter* painter, const QRegion& region) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    const QItemSelectionModel* selection = selectionModel();
    const bool anySelected = selection && selection->hasSelection();
    const QModelIndex current = hasFocus() || viewport()->hasFocus() ? currentIndex() : QModelIndex();
    // The view marks the cell under the mouse only where it is told of the mouse's moves; the row
    // under it is left to the view whole.
    int underMouse = -1;
    if (viewport()->testAttribute(Qt::WA_Hover) && viewport()->underMouse())
        underMouse = rowAt(viewport()->mapFromGlobal(QCursor::pos()).y());
    // A cell in more than one rectangle of the region is painted once.
    const int firstRow = qMax(rows->visualIndexAt(0), 0);
    const int firstColumn = qMax(columns->visualIndexAt(0), 0);
    const auto lastSeen = [](const QHeaderView* h, int at) {
        const int i = h->visualIndexAt(at);
        return i == -1 ? h->count() - 1 : i;
    };
    const int rowsSeen = lastSeen(rows, viewport()->height()) - firstRow + 1;
    const int columnsSeen = lastSeen(columns, viewport()->width()) - firstColumn + 1;
    QBitArray painted(qMax(rowsSeen, 0) * qMax(columnsSeen, 0));
    QRegion others;
    for (QRect area : region) {
        CellRange cells;
        if (!cellsIn(area, cells))
            continue;
        for (int v = cells.top; v <= cells.bottom; ++v) {
            const int row = rows->logicalIndex(v);
            if (rows->isSectionHidden(row))
                continue;
            const int y = rowViewportPosition(row), height = rowHeight(row) - 1;
            const bool rowPlain = row != underMouse && !itemDelegateForRow(row);
            for (int h = cells.left; h <= cells.right; ++h) {
                const qsizetype bit = qsizetype(v - firstRow) * columnsSeen + (h - firstColumn);
                if (bit >= 0 && bit < painted.size()) {
                    if (painted.testBit(bit))
                        continue;
                    painted.setBit(bit);
                }
                const int column = columns->logicalIndex(h);
                if (columns->isSectionHidden(column))
                    continue;
                option.rect = QRect(columnViewportPosition(column), y, columnWidth(column) - 1, height);
                option.state = state;
                const bool plain = rowPlain && !itemDelegateForColumn(column) && !(row == current.row() && column == current.column())
                                   && !(anySelected && selection->isSelected(m_model->index(row, column)));
                if (!plain || !m_cells->paintPlain(painter, option, row, column))
                    others += option.rect;
            }
        }
    }
    return others;
}

// The lines, filled as thin rectangles where the view would draw them with its pen (which it does a
// pixel at a time): under each row and at the right of each column, over the cells of the painted
// area, within the rows and columns there are.
void ReportGrid::paintLines(QPainter* painter, const QRegion& region) const
{
    if (m_model->rowCount() == 0 || m_model->columnCount() == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor colour = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    const bool rightToLeft = isRightToLeft();
    for (QRect area : region) {
        CellRange cells;
        if (!cellsIn(area, cells))
            continue;
        for (int v = cells.top; v <= cells.bottom; ++v) {
            const int row = rows->logicalIndex(v);
            if (rows->isSectionHidden(row))
                continue;
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            painter->fillRect(QRect(area.left(), y, area.width(), 1), colour);
        }
        for (int h = cells.left; h <= cells.right; ++h) {
            const int column = columns->logicalIndex(h);
            if (columns->isSectionHidden(column))
                continue;
            const int x = columnViewportPosition(column) + (rightToLeft ? 0 : columnWidth(column) - 1);
            painter->fillRect(QRect(x, area.top(), 1, area.height()), colour);
        }
    }
}

void ReportGrid::setFrozenColumns(int count, const QList<int>& more)
{
    const bool made = m_keys;
    m_keys = FrozenColumns::keep(this, count, more);
    if (!made)
        m_keys->view()->setItemDelegate(new CellPainter(m_model, m_keys->view()));
}

int ReportGrid::frozenColumns() const { return m_keys ? m_keys->count() : 0; }
QTableView* ReportGrid::frozenView() const { return m_keys ? m_keys->view() : nullptr; }

void ReportGrid::placeFrozen()
{
    if (m_keys)
        m_keys->place();
}

void ReportGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx) {
        m_headings->wholeAgain();
        // The sub-heading at the right edge is painted again whole where it now stands.
        if (m_model->hasSubHeadings())
            viewport()->update(QRect(0, rowViewportPosition(0), viewport()->width(), rowHeight(0)));
    }
}

void ReportGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placeFrozen();
}

void ReportGrid::updateGeometries()
{
    QTableView::updateGeometries();
    placeFrozen();
}

int ReportGrid::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

} // namespace tarex
