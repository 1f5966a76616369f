// The report grids and lists of the stock road's data at 1280x800, each scrolled sideways a step at a
// time from its left end to its right end, and again after a second Show: at every step each frozen
// row stands beside its own row at its height, no column starts under the frozen columns, the
// columns that say which row is which are in sight, every figure of a column (a figure with a unit
// under it too) has one number of decimals (the column's declared one where it has one) and stands
// at the right, no text in sight is cut, the heading row in the window is the heading row painted
// afresh where it stands and reads as a reader should read it (each heading whole, or cut short with
// "…" where its columns in sight lack the room, never a piece), and each column shows once.
#include "BackendRows.h"
#include "Display1280.h"
#include "QcFixture.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "catalog/FirmRegistry.h"
#include "catalog/Session.h"
#include "frame/FrameScreens.h"
#include "frame/FrozenColumns.h"
#include "frame/HeadingRow.h"
#include "frame/LineGrid.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/ReportGrid.h"
#include "frame/Screens.h"
#include "frame/TarexMDI.h"
#include "masters/MasterScreens.h"
#include "qc_analysis/AnalyticalTestReport.h"
#include "qc_requests/TestRequestStore.h" // kStatusUnderTest
#include "qc_analysis/QcAnalysisScreens.h"
#include "qc_requests/QcRequestScreens.h"
#include "qc_requests/SampleStore.h"
#include "qc_requests/SmpCollect.h"
#include "qc_requests/TestRequest2018.h"
#include "receipt/PurchaseRegisterForms.h"
#include "receipt/ReceiptScreens.h"
#include "reports/BatchRegisterScreen.h"
#include "reports/LedgerScreens.h"
#include "reports/MaterialStatusCheck.h"
#include "reports/ReportScreens.h"
#include "reports/StockReportForms.h"
#include "issue/IssueScreens.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <functional>

using namespace tarex;
using namespace tarex::test;

namespace {

// A text as a figure: a sign, digits, and decimals after one point; -1 for any other text. A text of
// several lines is read by its first (a quantity with its unit under it).
int figureDecimals(const QString& text)
{
    static const QRegularExpression figure(QStringLiteral("^-?\\d+(\\.(\\d*))?$"));
    const QRegularExpressionMatch m = figure.match(text.section(QLatin1Char('\n'), 0, 0).trimmed());
    if (!m.hasMatch())
        return -1;
    return m.capturedLength(2);
}

// A widget as the window shows it: what was painted into the window, paint by paint.
QImage shownImage(QWidget* w)
{
    QWidget* window = w->window();
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The heading row as the window shows it, painted scroll by scroll, beside the heading row painted
// afresh where it stands now: "" when they are alike, else where they differ.
QString headingFault(QTableView* grid, const QString& where)
{
    QHeaderView* h = grid->horizontalHeader();
    if (!h->isVisible() || h->width() <= 0 || h->height() <= 0)
        return {};
    const QImage shown = shownImage(h);
    const QImage fresh = h->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != fresh.size())
        return QStringLiteral("%1: the heading row shown is %2x%3, painted afresh %4x%5")
            .arg(where)
            .arg(shown.width())
            .arg(shown.height())
            .arg(fresh.width())
            .arg(fresh.height());
    int first = -1, last = -1;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (a[x] != b[x]) {
                first = first < 0 ? x : qMin(first, x);
                last = qMax(last, x);
            }
    }
    if (first < 0)
        return {};
    if (qEnvironmentVariableIsSet("TAREX_GRID_SHOTS")) {
        const QString stem = qEnvironmentVariable("TAREX_GRID_SHOTS") + QLatin1Char('/') + QString(where).replace(QLatin1Char(' '), QLatin1Char('_'));
        shown.save(stem + QStringLiteral(".heading-shown.png"));
        fresh.save(stem + QStringLiteral(".heading-fresh.png"));
    }
    return QStringLiteral("%1: the heading row shown differs from the one painted afresh from x %2 to %3 (of %4)")
        .arg(where)
        .arg(first)
        .arg(last)
        .arg(shown.width());
}

// Where the ink of a text fitted into `seen` of a painted image goes wrong, "" when it reads as
// `expected` should: the dark pixels inside the part (its top and bottom edges aside, where a line may
// stand) within it and not touching its sides; where the part is not its cell or columns whole
// (`partial`), as wide as the text and at its side of the part (or centred over it).
QString inkFault(const QImage& shown, const QRect& seen, const QString& expected, const QFontMetrics& metrics,
                 Qt::Alignment align, int margin, bool partial, const QString& at)
{
    int left = -1, right = -1;
    for (int y = seen.top() + 1; y < seen.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = seen.left(); x <= seen.right(); ++x)
            if (qGray(line[x]) < 110) {
                left = left < 0 ? x : qMin(left, x);
                right = qMax(right, x);
            }
    }
    int textWidth = 0;
    for (const QString& line : expected.split(QLatin1Char('\n')))
        textWidth = qMax(textWidth, metrics.horizontalAdvance(line));
    if (expected.trimmed().isEmpty()) {
        if (left >= 0)
            return QStringLiteral("%1 shows ink from x %2 to %3 where nothing fits").arg(at).arg(left).arg(right);
        return {};
    }
    if (left < 0)
        return QStringLiteral("%1 shows no text").arg(at);
    if (left <= seen.left() + 1 || right >= seen.right() - 1)
        return QStringLiteral("%1 is cut at the edge of its part in sight (ink from x %2 to %3)").arg(at).arg(left).arg(right);
    if (partial) {
        const int inkWidth = right - left + 1;
        const bool placed = align & Qt::AlignLeft    ? left - seen.left() <= margin + 4
                            : align & Qt::AlignRight ? seen.right() - right <= margin + 4
                                                     : qAbs((left + right) / 2 - seen.center().x()) <= 4;
        if (qAbs(inkWidth - textWidth) > 4 || !placed)
            return QStringLiteral("%1 shows ink from x %2 to %3 where \"%4\" is %5 wide").arg(at).arg(left).arg(right).arg(expected).arg(textWidth);
    }
    return {};
}

// A heading's text in `width` of its part in sight, in `face`: each line whole where it has the
// room, else cut short with "…" (nothing where not even that fits).
QString headingIn(const QString& heading, int width, const QFontMetrics& metrics, int margin)
{
    const int fits = width - 2 * margin - 2;
    QStringList lines = heading.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (metrics.horizontalAdvance(line) > fits)
            line = fits > 0 ? metrics.elidedText(line, Qt::ElideRight, fits) : QString();
    return lines.join(QLatin1Char('\n'));
}

// The heading row as a reader should see it: each heading in sight (a column's, or one over several
// columns) over the part of its columns in sight, reading whole where its columns are all in sight
// and, where they are not, whole if that part has the room and else cut short with "…", in the face
// the row shows (bold over the columns of a selection). The row's own account of what it paints must be that, and
// the window must show it there: the text's ink within the part, not touching its edges, as wide as
// the text and centred over the part where the row paints it itself. "" when all holds.
QString headingsReadFault(QTableView* grid, const QString& where)
{
    QHeaderView* h = grid->horizontalHeader();
    if (!h->isVisible() || h->width() <= 0 || h->height() <= 0)
        return {};
    const auto* row = dynamic_cast<HeadingRow*>(h);
    if (!row)
        return QStringLiteral("%1: the heading row is not the program's").arg(where);
    const QAbstractItemModel* model = grid->model();
    const QImage shown = shownImage(h->viewport());
    // Bold over the columns of a selection.
    QFont bold = h->font();
    bold.setBold(true);
    const QFontMetrics plainMetrics(h->font()), boldMetrics(bold);
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const QRect room = h->viewport()->rect();
    const QList<ShownHeading> painted = row->headingsInSight();
    qsizetype k = 0;
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        const int span = headingSpan(model, c);
        if (span == 0 || h->isSectionHidden(c))
            continue;
        QRect over;
        for (int s = c; s < qMin(h->count(), c + span); ++s)
            if (!h->isSectionHidden(s) && h->sectionSize(s) > 0)
                over |= QRect(h->sectionViewportPosition(s), 0, h->sectionSize(s), room.height());
        const QRect seen = over & room;
        if (seen.isEmpty())
            continue;
        const QString heading = model->headerData(c, Qt::Horizontal).toString();
        const bool whole = room.contains(over);
        const QFontMetrics& metrics = grid->selectionModel()->columnIntersectsSelection(c, grid->rootIndex()) ? boldMetrics : plainMetrics;
        const QString expected = whole ? heading : headingIn(heading, seen.width(), metrics, margin);
        const QString at = QStringLiteral("%1: heading \"%2\" over x %3 to %4").arg(where, heading).arg(seen.left()).arg(seen.right());
        if (k >= painted.size() || painted[k].column != c || painted[k].rect != seen)
            return QStringLiteral("%1 is not where the heading row paints its headings").arg(at);
        if (painted[k].text != expected)
            return QStringLiteral("%1 painted as \"%2\" where a reader should read \"%3\"").arg(at, painted[k].text, expected);
        ++k;
        const QVariant own = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
        const Qt::Alignment align = own.isValid() ? Qt::Alignment(own.toInt()) : h->defaultAlignment();
        if (const QString fault = inkFault(shown, seen, expected, metrics, align, margin, !whole, at); !fault.isEmpty())
            return fault;
    }
    if (k != painted.size())
        return QStringLiteral("%1: the heading row paints %2 headings, a reader sees %3").arg(where).arg(painted.size()).arg(k);
    return {};
}

// A report grid's sub-heading row ("Qty", "Value" under "Opening") as the heading's second line: in
// the grid and in its frozen view, each sub-heading in sight reads as a heading reads, whole over its
// cell in sight, and over the part of a cell at the edge whole if that part has the room and else cut
// short with "…". "" when all holds.
QString subHeadingsReadFault(QTableView* grid, QTableView* frozen, const QString& where)
{
    auto* report = qobject_cast<ReportGrid*>(grid);
    if (!report || !report->reportModel()->hasSubHeadings())
        return {};
    const ReportModel* model = report->reportModel();
    const int margin = grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid);
    for (QTableView* view : {grid, frozen}) {
        if (!view || !view->isVisible() || view->rowViewportPosition(0) < 0)
            continue;
        const QImage shown = shownImage(view->viewport());
        const QRect room = view->viewport()->rect();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (view->isColumnHidden(c) || view->columnWidth(c) <= 0)
                continue;
            // A cell's rectangle leaves out the lines under it and at its right.
            const QRect cell(view->columnViewportPosition(c), view->rowViewportPosition(0), view->columnWidth(c) - 1, view->rowHeight(0) - 1);
            const QRect seen = cell & room;
            if (seen.width() < 3)
                continue;
            const QString text = model->text(0, c);
            const QVariant font = model->data(model->index(0, c), Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>().resolve(view->font()) : view->font());
            const bool whole = room.contains(cell);
            const QString expected = whole ? text : headingIn(text, seen.width(), metrics, margin);
            const QString at = QStringLiteral("%1: %2's sub-heading \"%3\" over x %4 to %5")
                                   .arg(where, view->objectName(), text)
                                   .arg(seen.left())
                                   .arg(seen.right());
            if (const QString fault = inkFault(shown, seen, expected, metrics, Qt::AlignCenter, margin, !whole, at); !fault.isEmpty())
                return fault;
        }
    }
    return {};
}

// A cell whose text is too long for it as the view shows it, "" when it reads cut short with "…":
// the text's ink (what stands out from the cell's background) from its left, ending short of the
// cell's right edge by the room of the ellipsis's margin, not cut there.
QString elidedCellFault(QTableView* view, const QModelIndex& index, const QString& where)
{
    const QRect cell = view->visualRect(index) & view->viewport()->rect();
    if (cell.width() < 4 || cell.height() < 3)
        return {};
    const QImage shown = shownImage(view->viewport());
    const int background = qGray(shown.pixel(cell.left() + 1, cell.top() + 1));
    int left = -1, right = -1;
    for (int y = cell.top() + 1; y < cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (qAbs(qGray(shown.pixel(x, y)) - background) > 100) {
                left = left < 0 ? x : qMin(left, x);
                right = qMax(right, x);
            }
    const QString at = QStringLiteral("%1: \"%2\" in %3 (row %4, column %5, x %6 to %7)")
                           .arg(where, index.data().toString(), view->objectName())
                           .arg(index.row())
                           .arg(index.column())
                           .arg(cell.left())
                           .arg(cell.right());
    if (left < 0 || right - left < cell.width() / 2)
        return QStringLiteral("%1 shows too little of its text").arg(at);
    if (right >= cell.right() - 1)
        return QStringLiteral("%1 is cut at its cell's edge, not cut short with \"…\" (ink to x %2)").arg(at).arg(right);
    return {};
}

// Each column in sight once: a column the frozen view shows is out of sight in the grid.
QString twiceFault(QTableView* grid, QTableView* frozen, const QString& where)
{
    if (!frozen || !frozen->isVisible())
        return {};
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (frozen->isColumnHidden(c) || frozen->columnWidth(c) <= 0 || grid->isColumnHidden(c) || grid->columnWidth(c) <= 0)
            continue;
        const int x = grid->columnViewportPosition(c);
        if (x + grid->columnWidth(c) > 0 && x < grid->viewport()->width())
            return QStringLiteral("%1: column %2 \"%3\" shown twice, kept at the left and in its place at x %4")
                .arg(where)
                .arg(c)
                .arg(grid->model()->headerData(c, Qt::Horizontal).toString())
                .arg(x);
    }
    return {};
}

// What is wrong with one step of a scrolled grid, as "what: where" texts (none when all holds).
// `keys`: the headings of the columns that say which row is which, in sight at every step.
QStringList faultsAt(QTableView* grid, const QString& where, const QStringList& keys)
{
    QStringList out;
    const QAbstractItemModel* model = grid->model();
    auto* report = qobject_cast<ReportGrid*>(grid);
    const auto* keeper = grid->findChild<FrozenColumns*>(QString(), Qt::FindDirectChildrenOnly);
    QTableView* frozen = keeper ? keeper->view() : nullptr;
    const bool frozenShown = frozen && frozen->isVisible();
    // 1. Each frozen row at the grid's row's top and height.
    if (frozenShown)
        for (int r = 0; r < model->rowCount(); ++r)
            if (frozen->rowHeight(r) != grid->rowHeight(r) || frozen->rowViewportPosition(r) != grid->rowViewportPosition(r)) {
                out << QStringLiteral("%1: frozen row %2 at %3 %4 high beside the grid's at %5 %6 high")
                           .arg(where)
                           .arg(r)
                           .arg(frozen->rowViewportPosition(r))
                           .arg(frozen->rowHeight(r))
                           .arg(grid->rowViewportPosition(r))
                           .arg(grid->rowHeight(r));
                break;
            }
    // 2. No column in sight starts under the frozen columns.
    const int frozenRight = frozenShown ? frozen->geometry().right() + 1 : 0;
    const int viewLeft = grid->viewport()->geometry().left();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->isColumnHidden(c) || grid->columnWidth(c) <= 0)
            continue;
        const int x = viewLeft + grid->columnViewportPosition(c);
        const bool inSight = x + grid->columnWidth(c) > viewLeft && x < viewLeft + grid->viewport()->width();
        if (frozenShown && inSight && (x < frozenRight || x < viewLeft))
            out << QStringLiteral("%1: column %2 \"%3\" starts at %4, under the frozen columns to %5")
                       .arg(where)
                       .arg(c)
                       .arg(model->headerData(c, Qt::Horizontal).toString())
                       .arg(x)
                       .arg(frozenRight);
    }
    // 3. One format per column: every figure with the column's decimals (its declared ones, else
    // those of its first figure), and a figure with decimals (a quantity, a rate, an amount) at the
    // right of its cell.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->isColumnHidden(c) || grid->columnWidth(c) <= 0)
            continue;
        int declared = report ? report->reportModel()->columns().value(c).decimals : -1;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (report && (report->reportModel()->isHeading(r) || report->reportModel()->isSubHeadingRow(r)))
                continue;
            const QModelIndex i = model->index(r, c);
            const QString t = model->data(i).toString();
            const int d = figureDecimals(t);
            if (d < 0)
                continue;
            const QString heading = model->headerData(c, Qt::Horizontal).toString();
            if (d > 0 && !(Qt::Alignment(model->data(i, Qt::TextAlignmentRole).toInt()) & Qt::AlignRight)) {
                out << QStringLiteral("%1: column %2 \"%3\" shows \"%4\" not at the right").arg(where).arg(c).arg(heading, t);
                break;
            }
            if (declared < 0)
                declared = d;
            else if (d != declared) {
                out << QStringLiteral("%1: column %2 \"%3\" shows \"%4\" beside %5 decimals").arg(where).arg(c).arg(heading, t).arg(declared);
                break;
            }
        }
    }
    // 4. The key columns in sight: in the frozen view, or whole in the grid's.
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString heading = model->headerData(c, Qt::Horizontal).toString();
        if (!keys.contains(heading) || grid->isColumnHidden(c) || grid->columnWidth(c) <= 0)
            continue;
        const int x = grid->columnViewportPosition(c);
        const bool inGrid = x >= 0 && x + grid->columnWidth(c) <= grid->viewport()->width();
        const bool inFrozen = frozenShown && !frozen->isColumnHidden(c) && frozen->columnWidth(c) > 0;
        if (!inGrid && !inFrozen)
            out << QStringLiteral("%1: key column %2 \"%3\" out of sight").arg(where).arg(c).arg(heading);
    }
    // 5. No text in sight cut: each line within its cell's width and its lines within the row's
    // height, in the grid and in the frozen view (where a name narrowed to the keys' share reads cut
    // short with "…"); each heading within its columns.
    const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
    for (QTableView* view : {grid, frozenShown ? frozen : nullptr}) {
        if (!view)
            continue;
        const int top = qMax(view->rowAt(0), 0);
        const int bottom = view->rowAt(view->viewport()->height() - 1) < 0 ? model->rowCount() - 1 : view->rowAt(view->viewport()->height() - 1);
        for (int c = 0; c < model->columnCount(); ++c) {
            if (view->isColumnHidden(c) || view->columnWidth(c) <= 0)
                continue;
            const int x = view->columnViewportPosition(c);
            if (x + view->columnWidth(c) <= 0 || x >= view->viewport()->width())
                continue;
            for (int r = top; r <= bottom; ++r) {
                const QModelIndex i = model->index(r, c);
                const QVariant font = model->data(i, Qt::FontRole);
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
                const QStringList lines = model->data(i).toString().remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
                int widest = 0;
                for (const QString& line : lines)
                    widest = qMax(widest, metrics.horizontalAdvance(line));
                const bool text = !model->data(i).toString().isEmpty();
                if (text && view == frozen && widest + margins > view->columnWidth(c) && view->columnWidth(c) < grid->columnWidth(c)) {
                    // A key too long for the keys' share of the grid (a long name), cut short with "…".
                    if (const QString fault = elidedCellFault(view, i, where); !fault.isEmpty()) {
                        out << fault;
                        break;
                    }
                    continue;
                }
                if (text && (widest + margins > view->columnWidth(c) || int(lines.size()) * metrics.height() > view->rowHeight(r))) {
                    out << QStringLiteral("%1: \"%2\" (row %3, column %4) needs %5x%6 of %7x%8")
                               .arg(where, model->data(i).toString())
                               .arg(r)
                               .arg(c)
                               .arg(widest + margins)
                               .arg(int(lines.size()) * metrics.height())
                               .arg(view->columnWidth(c))
                               .arg(view->rowHeight(r));
                    break;
                }
            }
        }
    }
    const QHeaderView* heads = grid->horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c) {
        const int least = headingWidth(grid, c);
        if (least <= 0)
            continue;
        int room = 0;
        for (int k = c; k < qMin(model->columnCount(), c + qMax(1, headingSpan(model, c))); ++k)
            room += grid->isColumnHidden(k) ? 0 : heads->sectionSize(k);
        if (room < least)
            out << QStringLiteral("%1: heading \"%2\" needs %3 of %4").arg(where, model->headerData(c, Qt::Horizontal).toString()).arg(least).arg(room);
    }
    // 6. The heading row shown as painted afresh, and as a reader should read it; so the sub-heading
    // line under it.
    if (const QString fault = headingFault(grid, where); !fault.isEmpty())
        out << fault;
    if (const QString fault = headingsReadFault(grid, where); !fault.isEmpty())
        out << fault;
    if (frozenShown)
        if (const QString fault = headingsReadFault(frozen, where + QStringLiteral(" (kept columns)")); !fault.isEmpty())
            out << fault;
    if (const QString fault = subHeadingsReadFault(grid, frozenShown ? frozen : nullptr, where); !fault.isEmpty())
        out << fault;
    // 7. Each column once.
    if (const QString fault = twiceFault(grid, frozen, where); !fault.isEmpty())
        out << fault;
    return out;
}

// The grid scrolled from its left end to its right end a step at a time, the way a user does (the
// Right key); the faults of every step.
QStringList scrolledFaults(QTableView* grid, const QString& name, const QStringList& keys)
{
    QStringList out;
    QScrollBar* bar = grid->horizontalScrollBar();
    bar->setValue(bar->minimum());
    for (int step = 0;; ++step) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        out += faultsAt(grid, QStringLiteral("%1 at step %2").arg(name).arg(step), keys);
        if (!out.isEmpty() || bar->value() >= bar->maximum() || step > 200)
            break;
        bar->setValue(bar->value() + bar->singleStep());
    }
    return out;
}

// A row of the grid clicked as a user clicks it (the first of the report's rows, else the first),
// scrolled back to the grid's left end: what got selected ("row 1 selected"), or "" where nothing did.
QString clickARow(QTableView* grid)
{
    auto* report = qobject_cast<ReportGrid*>(grid);
    const int rows = grid->model()->rowCount();
    const int row = report && report->reportModel()->hasSubHeadings() && rows > 2 ? 1 : 0;
    if (rows == 0 || (report && report->reportModel()->reportRow(row) < 0))
        return {};
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->minimum());
    grid->scrollToTop();
    QCoreApplication::processEvents();
    const QPoint at(4, grid->rowViewportPosition(row) + grid->rowHeight(row) / 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    if (!grid->selectionModel()->hasSelection())
        return {};
    return grid->selectionModel()->isRowSelected(row, {}) ? QStringLiteral("row %1 selected").arg(row)
                                                           : QStringLiteral("a cell of row %1 selected").arg(row);
}

void closeEverything()
{
    Screens::closeAll();
    if (TarexMDI* mdi = TarexMDI::existing())
        for (QMdiSubWindow* sub : mdi->mdiArea()->subWindowList())
            delete sub;
    settle();
}

void closeMainWindow()
{
    closeEverything();
    delete TarexMDI::existing();
    settle();
    session().catalogDb.reset();
    session().registryDb.reset();
}

} // namespace

class TstReportGridsScroll : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase_data() { addBackendRows(); }
    void initTestCase()
    {
        Msg::setScripted(true);
        registerFrameScreens();
        registerMasterScreens();
        registerReceiptScreens();
        registerQcRequestScreens();
        registerQcAnalysisScreens();
        registerIssueScreens();
        registerReportScreens();
    }
    void cleanup() { closeEverything(); }

    void everyReportGridReadsTrueScrolled()
    {
        QFETCH_GLOBAL(QString, backend);
        RegisteredFirm firm(backend);
        // The road, and beside it a received line waiting for its test request and one waiting for
        // its sample, for the quality lists.
        TRY_DB(roadSession(firm, QStringLiteral("PH"), [](StockRoad& road) {
            const QDate day(2024, 10, 16);
            receiveLines(road.db, StockRoad::kSite, road.year, QStringLiteral("STORES"), StockRoad::kDivision,
                         {{QStringLiteral("RM0002"), QStringLiteral("W1")}}, day);
            receiveAndRequest(road.db, StockRoad::kSite, road.year, QStringLiteral("STORES"), StockRoad::kDivision,
                              {{QStringLiteral("RM0002"), QStringLiteral("S1")}, {QStringLiteral("RM0002"), QStringLiteral("P1")}}, day);
            // P1 sampled, waiting for its analytical report.
            SampleStore samples(road.db, StockRoad::kSite, road.year, QStringLiteral("STORES"));
            for (const RequestLine& r : samples.pending(StockRoad::kDivision))
                if (r.batch == QStringLiteral("P1")) {
                    SampleEntry e = sampleFromRequest(r, day, QStringLiteral("ANALYST"));
                    e.qty = 0.5;
                    samples.save(e);
                }
        }));
        TarexMDI* mdi = showRoadMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(mdi));
        const auto cleanUp = qScopeGuard(closeMainWindow);

        using Grids = QList<QTableView*>;
        const auto ledger = [](QWidget* w) {
            auto* f = static_cast<LedgerScreen*>(w);
            f->takeMaterial(QStringLiteral("RM0001"));
            f->showLedger();
            return Grids{f->PGrid};
        };
        const auto registerGrid = [](QWidget* w) {
            auto* f = static_cast<PurchaseRegisterForm*>(w);
            if (f->TxtPCode)
                f->TxtPCode->setText(QStringLiteral("0000001"));
            if (f->CmbType) // the road's receipts
                f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
            f->ShowRegister();
            return Grids{f->AGrid};
        };
        // Each screen with the headings of its columns that say which row is which.
        const struct {
            QString caption, form;
            std::function<Grids(QWidget*)> show;
            QStringList keys;
        } screens[] = {
            {QStringLiteral("Stock Statement New"), QStringLiteral("StockStatement"),
             [](QWidget* w) {
                 auto* f = static_cast<StockStatement*>(w);
                 f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
                 f->ShowStatement();
                 return Grids{f->SGrid};
             },
             {QStringLiteral("Code")}},
            {QStringLiteral("Stock As on Date"), QStringLiteral("PlntStockAsOnDt"),
             [](QWidget* w) {
                 auto* f = static_cast<PlntStockAsOnDt*>(w);
                 f->BuildCurrentStock();
                 f->ToggleDetailSummary();
                 return Grids{f->SGrid, f->CGrid};
             },
             {QStringLiteral("Code")}},
            {QStringLiteral("RM/PM Material Ledger"), QStringLiteral("PlntItemLedger"), ledger, {QStringLiteral("Sr.")}},
            {QStringLiteral("Bin Card"), QStringLiteral("BinCard"), ledger, {QStringLiteral("Sr.")}},
            {QStringLiteral("Goods Receipt Register New"), QStringLiteral("GoodsReceiptReg"), registerGrid,
             {QStringLiteral("Vou.No"), QStringLiteral("Material"), QStringLiteral("Batch No.")}},
            {QStringLiteral("Goods Receipt Register"), QStringLiteral("PlntPurchaseReg"), registerGrid,
             {QStringLiteral("Material"), QStringLiteral("Batch No.")}},
            {QStringLiteral("Partywise Goods Receipt Register"), QStringLiteral("PlntPartyPurchaseReg"), registerGrid,
             {QStringLiteral("Material"), QStringLiteral("Batch No.")}},
            {QStringLiteral("Finish Goods Batch Register"), QStringLiteral("PlntSaleReg"),
             [](QWidget* w) {
                 auto* f = static_cast<PlntSaleReg*>(w);
                 f->takeProduct(QStringLiteral("FG0001"));
                 f->CmbBatchNo->setCurrentIndex(0);
                 f->showRegister();
                 return Grids{f->AGrid};
             },
             {QStringLiteral("Vr.No"), QStringLiteral("Details"), QStringLiteral("Batch")}},
            {QStringLiteral("Material Status Check"), QStringLiteral("PlntItemUpdate"),
             [](QWidget* w) {
                 auto* f = static_cast<PlntItemUpdate*>(w);
                 f->takeMaterial(QStringLiteral("RM0001"));
                 f->CmbBat->setCurrentIndex(0);
                 f->batchWise();
                 return Grids{f->PGrid};
             },
             {}},
            {QStringLiteral("Test Request Generation"), QStringLiteral("TestRequest2018"),
             [](QWidget* w) {
                 auto* f = static_cast<TestRequest2018*>(w);
                 f->refreshList();
                 return Grids{f->OGrid};
             },
             {QStringLiteral("Name of Material"), QStringLiteral("Batch")}},
            {QStringLiteral("Sample Collection"), QStringLiteral("SmpCollect"),
             [](QWidget* w) {
                 auto* f = static_cast<SmpCollect*>(w);
                 f->refreshList();
                 return Grids{f->OGrid};
             },
             {QStringLiteral("Name of Material"), QStringLiteral("Batch")}},
            // The A.R. lists, each in front in turn: the samples waiting for their report, and the
            // reports waiting to be sent for review, for review and for approval.
            {QStringLiteral("Analytical Test Report Entry"), QStringLiteral("AnalyticalTestReport"),
             [](QWidget* w) {
                 auto* f = static_cast<AnalyticalTestReport*>(w);
                 QTest::mouseClick(f->CmdSampleList, Qt::LeftButton);
                 return Grids{f->OGrid};
             },
             {QStringLiteral("Sr."), QStringLiteral("Name of Material"), QStringLiteral("Batch")}},
            {QStringLiteral("Analytical Test Report Entry"), QStringLiteral("AnalyticalTestReport"),
             [](QWidget* w) {
                 auto* f = static_cast<AnalyticalTestReport*>(w);
                 QTest::mouseClick(f->CmdPendSendReview, Qt::LeftButton);
                 return Grids{f->SGrid};
             },
             {QStringLiteral("Sr."), QStringLiteral("AR.No."), QStringLiteral("Name of Material")}},
            {QStringLiteral("Analytical Test Report Entry"), QStringLiteral("AnalyticalTestReport"),
             [](QWidget* w) {
                 auto* f = static_cast<AnalyticalTestReport*>(w);
                 QTest::mouseClick(f->CmdReviewList, Qt::LeftButton);
                 return Grids{f->RGrid};
             },
             {QStringLiteral("Sr."), QStringLiteral("AR.No."), QStringLiteral("Name of Material")}},
            {QStringLiteral("Analytical Test Report Entry"), QStringLiteral("AnalyticalTestReport"),
             [](QWidget* w) {
                 auto* f = static_cast<AnalyticalTestReport*>(w);
                 QTest::mouseClick(f->CmdApprovalList, Qt::LeftButton);
                 return Grids{f->AGrid};
             },
             {QStringLiteral("Sr."), QStringLiteral("AR.No."), QStringLiteral("Name of Material")}},
        };
        bool twoHeights = false;
        for (const auto& screen : screens) {
            Msg::clearShown();
            mdi->trigger(screen.caption);
            QCoreApplication::processEvents();
            QWidget* form = Screens::openInstance(screen.form);
            QVERIFY2(form, qPrintable(screen.form + QStringLiteral(" did not open: ") + Msg::lastText()));
            QTest::qWait(20);
            // Shown, scrolled to the right end, shown again where it was scrolled to, and scrolled again.
            for (int show = 1; show <= 2; ++show) {
                const Grids grids = screen.show(form);
                QVERIFY2(Msg::shown().isEmpty(), qPrintable(screen.form + QStringLiteral(": ") + Msg::lastText()));
                for (QTableView* grid : grids) {
                    const QString name = screen.form + QLatin1Char('.') + grid->objectName() + QStringLiteral(" (Show %1)").arg(show);
                    if (!grid->isVisible())
                        continue;
                    // (the analytical test report's stage lists may be empty)
                    QVERIFY2(grid->model()->rowCount() > 0
                                 || (screen.form == QStringLiteral("AnalyticalTestReport") && grid->objectName() != QStringLiteral("OGrid")),
                             qPrintable(name + QStringLiteral(" has no rows")));
                    if (show == 2) {
                        QCoreApplication::sendPostedEvents();
                        QCoreApplication::processEvents();
                        const QString fault = headingFault(grid, name + QStringLiteral(" as shown"));
                        QVERIFY2(fault.isEmpty(), qPrintable(fault));
                    }
                    const QStringList faults = scrolledFaults(grid, name, screen.keys);
                    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
                    // And again with a row clicked, the heading row bold over it.
                    if (show == 2 && grid->model()->rowCount() > 0) {
                        const QString clicked = clickARow(grid);
                        QVERIFY2(!clicked.isEmpty(), qPrintable(name + QStringLiteral(": no row to click")));
                        const QStringList selected = scrolledFaults(grid, name + QStringLiteral(" with ") + clicked, screen.keys);
                        QVERIFY2(selected.isEmpty(), qPrintable(selected.join(QStringLiteral("\n"))));
                    }
                    for (int r = 1; r < grid->model()->rowCount(); ++r)
                        twoHeights = twoHeights || (qobject_cast<ReportGrid*>(grid) && grid->rowHeight(r) != grid->rowHeight(0));
                    if (qEnvironmentVariableIsSet("TAREX_GRID_SHOTS")) {
                        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum() / 2 + 1);
                        QCoreApplication::processEvents();
                        shownImage(grid).save(qEnvironmentVariable("TAREX_GRID_SHOTS") + QLatin1Char('/') + name + QStringLiteral(".png"));
                        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
                        QCoreApplication::processEvents();
                    }
                }
            }
            closeEverything();
        }
        QVERIFY2(twoHeights, "no report grid had rows of two heights");
    }

    // The A.R. lists keep their keys in view whatever the length of a material's name (the master
    // takes 100 characters): a name too long for the keys' share of the list is cut short with "…"
    // there. Each list scrolled step by step to its right end, then again with a row clicked.
    void arListsKeepTheirKeysWithLongNames()
    {
        QFETCH_GLOBAL(QString, backend);
        RegisteredFirm firm(backend);
        // Three lots sampled: two reported and sent for review (in the review and approval lists), one
        // waiting for its report.
        TRY_DB(roadSession(firm, QStringLiteral("PH"), [](StockRoad& road) {
            const QDate day(2024, 10, 16);
            const QStringList batches{QStringLiteral("AR1"), QStringLiteral("AR2"), QStringLiteral("AR3")};
            road.receive(batches, day);
            for (const QString& b : batches)
                road.sample(b, 0.5, day);
            for (const QString& b : {QStringLiteral("AR1"), QStringLiteral("AR2")})
                ArStore::save(road.db, road.report(b, kStatusUnderTest, 1, day));
        }));
        TarexMDI* mdi = showRoadMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(mdi));
        const auto cleanUp = qScopeGuard(closeMainWindow);
        const QStringList names{
            QStringLiteral("MICROCRYSTALLINE CELLULOSE PH 102 USP/NF"),
            QStringLiteral("HYDROXYPROPYL METHYLCELLULOSE PHTHALATE HP-55 USP/NF EP JP FOR ENTERIC COATING OF TABLETS 25 KG BAGS"),
        };
        const QStringList stageKeys{QStringLiteral("Sr."), QStringLiteral("AR.No."), QStringLiteral("Name of Material")};
        for (const QString& name : names) {
            TRY_DB(session().catalogDb->exec(QStringLiteral("UPDATE MstItem SET ItmNM = ? WHERE ItmCD = ?"), {name, QStringLiteral("RM0001")}));
            mdi->trigger(QStringLiteral("Analytical Test Report Entry"));
            QCoreApplication::processEvents();
            auto* f = qobject_cast<AnalyticalTestReport*>(Screens::openInstance(QStringLiteral("AnalyticalTestReport")));
            QVERIFY2(f, qPrintable(Msg::lastText()));
            QTest::qWait(20);
            const struct {
                QPushButton* button;
                QTableWidget* grid;
                QStringList keys;
            } lists[] = {
                {f->CmdSampleList, f->OGrid, {QStringLiteral("Sr."), QStringLiteral("Name of Material"), QStringLiteral("Batch")}},
                {f->CmdReviewList, f->RGrid, stageKeys},
                {f->CmdApprovalList, f->AGrid, stageKeys},
            };
            for (const auto& list : lists) {
                QTest::mouseClick(list.button, Qt::LeftButton);
                const QString where = QStringLiteral("%1 with a name of %2 characters").arg(list.grid->objectName()).arg(name.size());
                QVERIFY2(list.grid->isVisible() && list.grid->rowCount() > 0, qPrintable(where + QStringLiteral(" shows no rows")));
                QVERIFY2(list.grid->item(0, 1 + (list.grid == f->OGrid ? 0 : 2))->text() == name, qPrintable(where));
                QStringList faults = scrolledFaults(list.grid, where, list.keys);
                QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
                const QString clicked = clickARow(list.grid);
                QVERIFY2(!clicked.isEmpty(), qPrintable(where + QStringLiteral(": no row to click")));
                faults = scrolledFaults(list.grid, where + QStringLiteral(" with ") + clicked, list.keys);
                QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
                if (qEnvironmentVariableIsSet("TAREX_GRID_SHOTS"))
                    shownImage(f).save(qEnvironmentVariable("TAREX_GRID_SHOTS") + QLatin1Char('/') + where + QStringLiteral(".png"));
            }
            closeEverything();
        }
    }
};

int main(int argc, char* argv[])
{
    return execOn1280x800(argc, argv, [] { return std::make_unique<TstReportGridsScroll>(); });
}

#include "tst_report_grids_scroll.moc"
