#include "platform/Report.h"
#include "platform/ReportMeasure.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "platform/WindowPlacement.h"

#include <QPainter>
#include <QPrinter>
#include <cmath>
#include <utility>

namespace tarex {

namespace reportmeasure {

const QImage& refDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        const int dotsPerMetre = qRound(kRefDpi / 0.0254);
        img.setDotsPerMeterX(dotsPerMetre);
        img.setDotsPerMeterY(dotsPerMetre);
        return img;
    }();
    return device;
}

} // namespace reportmeasure

using namespace reportmeasure;

namespace {

qint64 scaleOf(int decimals)
{
    qint64 s = 1;
    for (int i = 0; i < decimals; ++i)
        s *= 10;
    return s;
}

// A cell's number in units of its last decimal; texts that are not numbers count nothing.
qint64 unitsOf(const QString& cell, int decimals)
{
    QString s = cell;
    s.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok ? qint64(std::llround(v * double(scaleOf(decimals)))) : 0;
}

QString formatUnits(qint64 units, int decimals)
{
    const qint64 scale = scaleOf(decimals);
    const qint64 whole = qAbs(units) / scale;
    QString text = (units < 0 ? QStringLiteral("-") : QString()) + QString::number(whole);
    if (decimals > 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(qAbs(units) % scale, decimals, 10, QLatin1Char('0'));
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Page set-up, fonts, page info

QSizeF PageSetup::paper() const
{
    QSizeF s = size.size(QPageSize::Millimeter);
    if (orientation == QPageLayout::Landscape)
        s.transpose();
    return s;
}

QRectF PageSetup::content() const
{
    const QSizeF p = paper();
    return QRectF(margins.left(), margins.top(), p.width() - margins.left() - margins.right(),
                  p.height() - margins.top() - margins.bottom());
}

QPageLayout PageSetup::pageLayout() const
{
    return QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

namespace {

QFont printFont(const QStringList& families, double points, bool bold, bool italic)
{
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    f.setKerning(false);
    return f;
}

} // namespace

QFont reportFont(double points, bool bold, bool italic)
{
    return printFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}, points,
                     bold, italic);
}

QFont reportNarrowFont(double points, bool bold, bool italic)
{
    return printFont({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")},
                     points, bold, italic);
}

QString firmLogoFile() { return DataFolder::path(QStringLiteral("Img/complogo.jpg")); }

QString PageInfo::nOfM() const { return QStringLiteral("%1 of %2").arg(page).arg(pages); }
QString PageInfo::sectionNOfM() const { return QStringLiteral("%1 of %2").arg(sectionPage).arg(sectionPages); }

// ---------------------------------------------------------------------------------------------
// Document

namespace {

// What one drawing step covers, in mm from the layout's corner.
QRectF coveredRect(const ReportOp& op)
{
    switch (op.kind) {
    case ReportOp::Kind::Text:
        return op.drawnRect();
    case ReportOp::Kind::Line: {
        const double half = op.pen > 0 ? op.pen / 2 : 0; // square caps reach half the pen past the ends
        return QRectF(op.line.p1(), op.line.p2()).normalized().adjusted(-half, -half, half, half);
    }
    case ReportOp::Kind::Rect: {
        const double half = op.pen > 0 ? op.pen / 2 : 0;
        return op.rect.normalized().adjusted(-half, -half, half, half);
    }
    case ReportOp::Kind::Image:
        return op.rect;
    }
    return {};
}

QRectF placed(const QRectF& r, const PagePlacement& at)
{
    return QRectF(at.offset + r.topLeft() * at.scale, r.size() * at.scale);
}

} // namespace

QRectF ReportDocument::extent() const
{
    QRectF out(0, 0, 0, 0);
    for (const ReportPage& page : pages)
        for (const ReportOp& op : page.ops) {
            if (op.kind == ReportOp::Kind::Text && op.text.isEmpty())
                continue;
            const QRectF r = coveredRect(op);
            out = QRectF(QPointF(qMin(out.left(), r.left()), qMin(out.top(), r.top())),
                         QPointF(qMax(out.right(), r.right()), qMax(out.bottom(), r.bottom())));
        }
    return out;
}

PagePlacement ReportDocument::placement(const QRectF& printable) const
{
    PagePlacement at;
    if (preprinted)
        return at;
    const QRectF e = extent();
    if (e.width() > 0 && printable.width() > 0)
        at.scale = qMin(at.scale, printable.width() / e.width());
    if (e.height() > 0 && printable.height() > 0)
        at.scale = qMin(at.scale, printable.height() / e.height());
    // The layout's corner at the area's corner; a drawing left of or above that corner moves in too.
    at.offset = printable.topLeft() - e.topLeft() * at.scale;
    return at;
}

ReportDocument ReportDocument::fittedTo(const QRectF& printable) const
{
    if (!relayout)
        return *this;
    // Pre-printed stock stays at its own size; a field the area does not hold goes into the part of
    // its box it holds, where it fits there.
    if (preprinted)
        return unreachable(printable).isEmpty() ? *this : relayout(printScale, printable);
    // Laid out again until the scale it prints at is no smaller than the one it was laid out for
    // (a layout's drawing hardly ever grows with smaller texts: once is the rule).
    ReportDocument doc = *this;
    for (int round = 0; round < 4; ++round) {
        const double scale = doc.placement(printable).scale;
        if (scale >= doc.printScale - 1e-6)
            break;
        doc = relayout(scale, {});
    }
    return doc;
}

QStringList ReportDocument::unreachable(const QRectF& printable) const
{
    QStringList out;
    if (!preprinted)
        return out;
    const QRectF reach = printable.adjusted(-0.01, -0.01, 0.01, 0.01);
    for (int p = 0; p < pages.size(); ++p)
        for (const ReportOp& op : pages[p].ops)
            if (op.kind == ReportOp::Kind::Text && !op.text.trimmed().isEmpty() && !reach.contains(op.drawnRect())) {
                const QString field = QStringLiteral("\"%1\" on page %2").arg(op.text.trimmed()).arg(p + 1);
                if (!out.contains(field))
                    out << field;
            }
    return out;
}

void ReportDocument::paintPage(QPainter& p, int index, const PagePlacement& at, QList<QRectF>* drawn) const
{
    if (index < 0 || index >= pages.size())
        return;
    const QPaintDevice* device = p.device();
    const double sx = device->logicalDpiX() / kMmPerInch;
    const double sy = device->logicalDpiY() / kMmPerInch;
    auto px = [&](const QRectF& r) { return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy); };
    auto pt = [&](const QPointF& q) { return QPointF(q.x() * sx, q.y() * sy); };

    p.save();
    if (at.offset != QPointF() || at.scale != 1.0) {
        p.translate(pt(at.offset));
        p.scale(at.scale, at.scale);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const ReportOp& op : pages.at(index).ops) {
        switch (op.kind) {
        case ReportOp::Kind::Text:
            p.setFont(op.font);
            p.setPen(op.color);
            p.drawText(px(op.rect), op.flags | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, op.text);
            break;
        case ReportOp::Kind::Line:
            if (op.pen > 0) {
                p.setPen(QPen(op.color, op.pen * sx, Qt::SolidLine, Qt::SquareCap));
                p.drawLine(pt(op.line.p1()), pt(op.line.p2()));
            }
            break;
        case ReportOp::Kind::Rect:
            if (op.fill.isValid())
                p.fillRect(px(op.rect), op.fill);
            if (op.pen > 0) {
                p.setPen(QPen(op.color, op.pen * sx, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                p.setBrush(Qt::NoBrush);
                p.drawRect(px(op.rect));
            }
            break;
        case ReportOp::Kind::Image:
            p.drawImage(px(op.rect), op.image);
            break;
        }
        if (drawn && !(op.kind == ReportOp::Kind::Text && op.text.isEmpty()))
            drawn->append(placed(coveredRect(op), at));
    }
    p.restore();
}

QStringList ReportDocument::pageTexts() const
{
    QStringList out;
    for (const ReportPage& page : pages) {
        QStringList lines;
        for (const ReportOp& op : page.ops)
            if (op.kind == ReportOp::Kind::Text)
                lines << op.text;
        out << lines.join(QLatin1Char('\n'));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Flowing report

struct Report::Item {
    enum class Kind { Block, Paragraph, Table, Space, PageBreak, Section };
    Kind kind = Kind::Space;
    double height = 0;
    bool keepWithNext = false;
    BlockFn draw;
    QString text;
    QFont font;
    Qt::Alignment align;
    ReportTable table;
};

Report::Item& Report::add()
{
    m_items.append(std::make_shared<Item>());
    return *m_items.last();
}

void Report::block(double height, BlockFn draw)
{
    Item& item = add();
    item.kind = Item::Kind::Block;
    item.height = height;
    item.draw = std::move(draw);
}

void Report::keepWithNext()
{
    if (!m_items.isEmpty())
        m_items.last()->keepWithNext = true;
}

void Report::paragraph(const QString& text, const QFont& font, Qt::Alignment align)
{
    Item& item = add();
    item.kind = Item::Kind::Paragraph;
    item.text = text;
    item.font = font;
    item.align = align;
}

void Report::table(const ReportTable& table)
{
    Item& item = add();
    item.kind = Item::Kind::Table;
    item.table = table;
}

void Report::space(double height)
{
    Item& item = add();
    item.kind = Item::Kind::Space;
    item.height = height;
}

void Report::pageBreak() { add().kind = Item::Kind::PageBreak; }

void Report::section(const QString& key)
{
    Item& item = add();
    item.kind = Item::Kind::Section;
    item.text = key;
}

namespace {

// The body's cursor: pages so far, the current page's free space, and the section of each page.
class Flow {
public:
    Flow(const Report& r, double printScale)
        : printScale(printScale), m_content(r.page.content()),
          m_continuation(r.continuation ? qMax(0.0, r.continuationHeight) : 0)
    {
        top = m_content.top() + qMax(0.0, r.headerHeight);
        bottom = m_content.bottom() - qMax(0.0, r.footerHeight);
        if (bottom < top + 5) // bands that leave no body still get a strip to write into
            bottom = top + 5;
        newPage();
    }

    const double printScale;
    QList<ReportPage> pages;
    QStringList sections;
    QList<int> runs;
    QList<bool> continued; // the page continues the one before in the same section
    double top = 0, bottom = 0, y = 0;
    bool used = false;
    QString section;
    int run = 0;

    void newPage(bool continues = true)
    {
        const bool after = continues && !pages.isEmpty();
        pages.append(ReportPage{});
        sections.append(section);
        runs.append(run);
        continued.append(after);
        y = top + (after ? m_continuation : 0);
        if (y > bottom - 5)
            y = top;
        used = false;
    }
    int pageIndex() const { return int(pages.size()) - 1; }
    bool fits(double h) const { return y + h <= bottom + 1e-6; }
    // Moves to a new page when the height does not fit here and this page already has something.
    void need(double h)
    {
        if (!fits(h) && used)
            newPage();
    }
    ReportCanvas canvas(double h) { return ReportCanvas(pages.last(), QPointF(m_content.left(), y), width(), h, printScale); }
    void advance(double h)
    {
        y += h;
        used = true;
    }
    double width() const { return m_content.width(); }
    void startSection(const QString& key)
    {
        section = key;
        ++run;
        if (used) {
            newPage(false);
        } else {
            sections.last() = key;
            runs.last() = run;
            if (continued.last()) {
                continued.last() = false;
                y = top;
            }
        }
    }

private:
    QRectF m_content;
    double m_continuation = 0;
};

class TableLayout {
public:
    TableLayout(Flow& flow, const ReportTable& t) : f(flow), t(t)
    {
        const int n = int(t.columns.size());
        double fixed = 0;
        int shared = 0;
        for (const ReportColumn& c : t.columns) {
            if (c.width > 0)
                fixed += c.width;
            else
                ++shared;
        }
        double scale = 1.0;
        double share = 0;
        if (fixed > f.width() || (shared > 0 && fixed >= f.width()))
            scale = shared > 0 ? (f.width() * 0.8) / fixed : f.width() / fixed;
        if (shared > 0)
            share = (f.width() - fixed * scale) / shared;
        double x = 0;
        for (int i = 0; i < n; ++i) {
            const double w = t.columns[i].width > 0 ? t.columns[i].width * scale : share;
            xs << x;
            ws << w;
            x += w;
        }
        total = x;
        groupSums = QList<qint64>(n, 0);
        reportSums = QList<qint64>(n, 0);
        QStringList headings;
        for (const ReportColumn& c : t.columns)
            headings << c.heading;
        headingCells = headings;
        headingHeight = t.showHeading ? rowHeight(headings, t.headingFont, true) : 0;
    }

    void run()
    {
        QString group;
        bool inGroup = false;
        for (const ReportRow& row : t.rows) {
            if (!inGroup || row.group != group) {
                if (inGroup)
                    closeGroup(group);
                group = row.group;
                inGroup = true;
                if (t.groupHeadings && !group.isEmpty()) {
                    const QString caption = t.groupCaption ? t.groupCaption(group) : group;
                    const double gh = spanHeight(caption);
                    place(gh + rowHeight(row.cells, t.bodyFont)); // a group heading never ends a page
                    drawSpan(caption, gh);
                }
            }
            const double h = rowHeight(row.cells, t.bodyFont);
            place(h);
            drawCells(row.cells, t.bodyFont, h, QColor(), Qt::black, false);
            for (int i = 0; i < t.columns.size(); ++i) {
                if (t.columns[i].totalDecimals >= 0) {
                    const qint64 u = unitsOf(row.cells.value(i), t.columns[i].totalDecimals);
                    groupSums[i] += u;
                    reportSums[i] += u;
                }
            }
        }
        if (inGroup)
            closeGroup(group);
        else
            place(0); // an empty table still shows its heading
        if (t.reportTotal)
            totalRow(reportSums, t.reportTotalCaption);
    }

private:
    Flow& f;
    const ReportTable& t;
    QList<double> xs, ws;
    double total = 0;
    QStringList headingCells;
    double headingHeight = 0;
    int headingPage = -1;
    QList<qint64> groupSums, reportSums;

    double rowHeight(const QStringList& cells, const QFont& font, bool heading = false) const
    {
        double h = ReportCanvas::lineHeight(font);
        for (int i = 0; i < ws.size(); ++i)
            h = qMax(h, wholeCell(i) && !heading ? ReportCanvas::textHeight(cellFont(i, font), 0, cells.value(i))
                                     : ReportCanvas::textHeight(font, ws[i] - 2 * t.padding, cells.value(i)));
        return qMax(h + 2 * t.padding, t.minRowHeight);
    }
    bool wholeCell(int column) const { return t.columns[column].whole; }
    // The face a row's figure is drawn in: the row's, or its condensed face in a narrow column.
    QFont cellFont(int column, const QFont& font) const
    {
        if (!t.columns[column].narrow)
            return font;
        return reportNarrowFont(font.pointSizeF(), font.bold(), font.italic());
    }

    double spanHeight(const QString& caption) const
    {
        return ReportCanvas::textHeight(t.headingFont, total - 2 * t.padding, caption) + 2 * t.padding;
    }

    // Makes room for h on the current page, starting a page (with the heading) when needed.
    void place(double h)
    {
        auto headingDue = [&] {
            return t.showHeading && (headingPage < 0 || (t.repeatHeading && headingPage != f.pageIndex()));
        };
        if (!f.fits(h + (headingDue() ? headingHeight : 0)) && f.used)
            f.newPage();
        if (headingDue()) {
            drawCells(headingCells, t.headingFont, headingHeight, t.headingFill, t.headingColor, true);
            headingPage = f.pageIndex();
        }
    }

    void drawCells(const QStringList& cells, const QFont& font, double h, const QColor& fill, const QColor& colour,
                   bool heading)
    {
        ReportCanvas c = f.canvas(h);
        c.setFont(font);
        if (fill.isValid())
            c.fill(QRectF(0, 0, total, h), fill);
        for (int i = 0; i < ws.size(); ++i) {
            const QRectF cell(xs[i], 0, ws[i], h);
            c.setColor(Qt::black);
            if (t.ruled)
                c.rect(cell);
            c.setColor(colour);
            const Qt::Alignment align = heading ? Qt::AlignHCenter | Qt::AlignVCenter
                                                : (t.columns[i].align & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
            const QRectF inner = cell.adjusted(t.padding, t.padding, -t.padding, -t.padding);
            if (!heading && wholeCell(i)) {
                c.fitWhole(inner, cells.value(i), cellFont(i, font), align);
                c.setFont(font);
            } else {
                c.text(inner, cells.value(i), align);
            }
        }
        f.advance(h);
    }

    void drawSpan(const QString& caption, double h)
    {
        ReportCanvas c = f.canvas(h);
        c.setFont(t.headingFont);
        const QRectF box(0, 0, total, h);
        if (t.groupFill.isValid())
            c.fill(box, t.groupFill);
        if (t.ruled)
            c.rect(box);
        c.setColor(t.groupColor);
        c.text(box.adjusted(t.padding, t.padding, -t.padding, -t.padding), caption, Qt::AlignLeft | Qt::AlignVCenter);
        f.advance(h);
    }

    void totalRow(const QList<qint64>& sums, const QString& caption)
    {
        QStringList cells;
        for (int i = 0; i < t.columns.size(); ++i) {
            if (i == t.totalCaptionColumn)
                cells << caption;
            else if (t.columns[i].totalDecimals >= 0)
                cells << formatUnits(sums[i], t.columns[i].totalDecimals);
            else
                cells << QString();
        }
        const double h = rowHeight(cells, t.headingFont);
        place(h);
        drawCells(cells, t.headingFont, h, QColor(), Qt::black, false);
    }

    void closeGroup(const QString& group)
    {
        if (t.groupTotals && !group.isEmpty())
            totalRow(groupSums, t.groupTotalCaption);
        groupSums.fill(0);
    }
};

} // namespace

ReportDocument Report::layout(double printScale) const
{
    Flow flow(*this, printScale);
    for (qsizetype at = 0; at < m_items.size(); ++at) {
        const auto& item = m_items[at];
        switch (item->kind) {
        case Item::Kind::Block: {
            double together = item->height;
            if (item->keepWithNext && at + 1 < m_items.size() && m_items[at + 1]->kind == Item::Kind::Block)
                together += m_items[at + 1]->height;
            flow.need(together);
            ReportCanvas c = flow.canvas(item->height);
            if (item->draw)
                item->draw(c);
            flow.advance(item->height);
            break;
        }
        case Item::Kind::Paragraph: {
            const double lh = ReportCanvas::lineHeight(item->font);
            for (const QString& line : ReportCanvas::wrap(item->font, flow.width(), item->text)) {
                flow.need(lh);
                ReportCanvas c = flow.canvas(lh);
                c.setFont(item->font);
                c.text(QRectF(0, 0, flow.width(), lh), line, item->align);
                flow.advance(lh);
            }
            break;
        }
        case Item::Kind::Table:
            TableLayout(flow, item->table).run();
            break;
        case Item::Kind::Space:
            flow.y = qMin(flow.y + item->height, flow.bottom);
            break;
        case Item::Kind::PageBreak:
            if (flow.used)
                flow.newPage();
            break;
        case Item::Kind::Section:
            flow.startSection(item->text);
            break;
        }
    }

    ReportDocument doc;
    doc.page = page;
    doc.title = title;
    doc.printScale = printScale;
    doc.relayout = [report = *this](double scale, const QRectF&) { return report.layout(scale); };
    const QRectF content = page.content();
    const int n = int(flow.pages.size());
    for (int i = 0; i < n; ++i) {
        PageInfo info;
        info.page = i + 1;
        info.pages = n;
        info.section = flow.sections[i];
        int first = i, last = i;
        while (first > 0 && flow.runs[first - 1] == flow.runs[i])
            --first;
        while (last + 1 < n && flow.runs[last + 1] == flow.runs[i])
            ++last;
        info.sectionPage = i - first + 1;
        info.sectionPages = last - first + 1;

        ReportPage out;
        if (background) {
            ReportCanvas c(out, content.topLeft(), content.width(), content.height(), printScale);
            background(c, info);
        }
        out.ops += flow.pages[i].ops;
        if (continuation && flow.continued[i]) {
            ReportCanvas c(out, QPointF(content.left(), flow.top), content.width(), continuationHeight, printScale);
            continuation(c, info);
        }
        if (header) {
            ReportCanvas c(out, content.topLeft(), content.width(), headerHeight, printScale);
            header(c, info);
        }
        if (footer) {
            ReportCanvas c(out, QPointF(content.left(), content.bottom() - footerHeight), content.width(), footerHeight, printScale);
            footer(c, info);
        }
        doc.pages.append(out);
    }
    return doc;
}

// ---------------------------------------------------------------------------------------------
// Label sheets

ReportDocument LabelSheet::layout(double printScale, const QRectF& reach) const
{
    ReportDocument doc;
    doc.page = page;
    doc.title = title;
    doc.preprinted = preprinted;
    doc.printScale = printScale;
    doc.relayout = [sheet = *this](double scale, const QRectF& area) { return sheet.layout(scale, area); };
    if (count <= 0 || across < 1 || down < 1)
        return doc;
    const QSizeF step(pitch.width() > 0 ? pitch.width() : label.width(), pitch.height() > 0 ? pitch.height() : label.height());
    const QRectF content = page.content();
    const int rows = (count + across - 1) / across;
    for (int r = 0; r < rows; ++r) {
        const int pageRow = r % down;
        if (pageRow == 0)
            doc.pages.append(ReportPage{});
        const double y = pageRow < rowY.size() ? rowY[pageRow] : origin.y() + pageRow * step.height();
        for (int c = 0; c < across; ++c) {
            const int index = r * across + c;
            const bool filled = index < count;
            if (!filled && !fillLastRow)
                break;
            const double x = c < columnX.size() ? columnX[c] : origin.x() + c * step.width();
            ReportCanvas canvas(doc.pages.last(), content.topLeft() + QPointF(x, y), label.width(), label.height(),
                                printScale);
            canvas.setReach(reach);
            if (draw)
                draw(canvas, Slot{filled ? index : -1, pageRow, c});
        }
    }
    return doc;
}

} // namespace tarex
