#include "platform/Report.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "platform/WindowPlacement.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QToolBar>
#include <QAction>
#include <QPrintPreviewWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <cmath>
#include <utility>

namespace tarex {

namespace {

// Text is measured and wrapped once, on a reference device of this resolution, so that the preview,
// the printer and the PDF file break lines and pages alike.
constexpr double kRefDpi = 1200.0;
constexpr double kMmPerInch = 25.4;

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

double pxToMm(double px) { return px * kMmPerInch / kRefDpi; }
double mmToPx(double mm) { return mm * kRefDpi / kMmPerInch; }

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
// Canvas

ReportCanvas::ReportCanvas(ReportPage& page, QPointF origin, double width, double height, double printScale)
    : m_page(page), m_origin(origin), m_width(width), m_height(height), m_font(reportFont(9)),
      m_printScale(printScale > 0 ? qMin(1.0, printScale) : 1.0)
{
}

double ReportCanvas::lineHeight(const QFont& font) { return pxToMm(QFontMetricsF(font, &refDevice()).lineSpacing()); }

double ReportCanvas::textWidth(const QFont& font, const QString& text)
{
    return pxToMm(QFontMetricsF(font, &refDevice()).horizontalAdvance(printable(text)));
}

QString ReportCanvas::printable(const QString& text)
{
    QString out = text;
    for (QChar& ch : out)
        if (ch.category() == QChar::Other_Control && ch != QLatin1Char('\n') && ch != QLatin1Char('\r'))
            ch = QLatin1Char(' ');
    return out;
}

namespace {

QString rightTrimmed(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// A word wider than the line, cut between its characters (never inside a cluster of marks) into
// pieces each as wide as the line allows.
QStringList breakWord(const QFontMetricsF& fm, double widthPx, const QString& word)
{
    QStringList out;
    QString current;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype from = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        const QString cluster = word.mid(from, at - from);
        from = at;
        if (cluster.isEmpty())
            continue;
        if (!current.isEmpty() && fm.horizontalAdvance(current + cluster) > widthPx)
            out << std::exchange(current, QString());
        current += cluster;
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

// One paragraph wrapped at blanks; a word is broken inside only where it alone is wider than the
// line and `breakWords` allows it (else it stands whole on a line of its own).
QStringList wrapParagraph(const QFontMetricsF& fm, double widthPx, const QString& para, bool breakWords)
{
    QStringList lines;
    QString line;
    qsizetype i = 0;
    const qsizetype n = para.size();
    while (i < n) {
        // The next token: the blanks before a word, and the word.
        qsizetype j = i;
        while (j < n && para[j].isSpace())
            ++j;
        if (j == n)
            break; // blanks at the end of the paragraph
        qsizetype k = j;
        while (k < n && !para[k].isSpace())
            ++k;
        const QString blanks = para.mid(i, j - i);
        const QString word = para.mid(j, k - j);
        const bool first = i == 0;
        i = k;
        if (!line.isEmpty()) {
            if (fm.horizontalAdvance(line + blanks + word) <= widthPx) {
                line += blanks + word;
                continue;
            }
            lines << rightTrimmed(line);
            line.clear();
        }
        // The word starts a line; the paragraph's own first blanks are kept as an indent where they fit.
        QString start = first && fm.horizontalAdvance(blanks + word) <= widthPx ? blanks + word : word;
        if (breakWords && fm.horizontalAdvance(start) > widthPx) {
            QStringList pieces = breakWord(fm, widthPx, start);
            line = pieces.takeLast();
            lines << pieces;
        } else {
            line = start;
        }
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << rightTrimmed(line);
    return lines;
}

QStringList wrapText(const QFont& font, double width, const QString& text, bool breakWords)
{
    QString normal = ReportCanvas::printable(text);
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normal.split(QLatin1Char('\n'));
    if (width <= 0)
        return paragraphs;
    const QFontMetricsF fm(font, &refDevice());
    const double widthPx = mmToPx(width) + 1e-6;
    QStringList lines;
    for (const QString& para : paragraphs) {
        if (para.trimmed().isEmpty())
            lines << QString();
        else
            lines << wrapParagraph(fm, widthPx, para, breakWords);
    }
    return lines;
}

bool linesFitWidth(const QFont& font, double width, const QStringList& lines)
{
    if (width <= 0)
        return true;
    for (const QString& line : lines)
        if (ReportCanvas::textWidth(font, line) > width + 1e-6)
            return false;
    return true;
}

double linesHeight(const QFont& font, const QStringList& lines)
{
    double h = 0;
    for (const QString& line : lines)
        h += ReportCanvas::lineHeight(font, line);
    return h;
}

QFont sized(QFont font, double points)
{
    font.setPointSizeF(points);
    return font;
}

} // namespace

QStringList ReportCanvas::wrap(const QFont& font, double width, const QString& text)
{
    return wrapText(font, width, text, true);
}

double ReportCanvas::lineHeight(const QFont& font, const QString& line)
{
    const double base = lineHeight(font);
    bool plain = true;
    for (const QChar ch : line)
        if (ch.unicode() >= 0x0500 && !(ch.unicode() >= 0x2000 && ch.unicode() < 0x2100)) {
            plain = false;
            break;
        }
    if (plain)
        return base;
    // A character from a fallback face: the line is as tall as the tallest face laid out in it.
    QTextLayout layout(line, font, &refDevice());
    layout.beginLayout();
    QTextLine l = layout.createLine();
    double h = base;
    if (l.isValid()) {
        l.setLineWidth(1e9);
        h = qMax(h, pxToMm(l.height()));
    }
    layout.endLayout();
    return h;
}

double ReportCanvas::textHeight(const QFont& font, double width, const QString& text)
{
    return linesHeight(font, wrap(font, width, text));
}

double ReportCanvas::text(const QRectF& box, const QString& text, Qt::Alignment align)
{
    return drawLines(box, wrap(m_font, box.width(), text), align);
}

double ReportCanvas::drawLines(const QRectF& box, const QStringList& lines, Qt::Alignment align)
{
    QList<double> heights;
    double total = 0;
    double widest = 0;
    for (const QString& line : lines) {
        heights << lineHeight(m_font, line);
        total += heights.last();
        widest = qMax(widest, textWidth(m_font, line));
    }
    double y = box.top();
    if (box.height() > 0) {
        if (align & Qt::AlignVCenter)
            y += (box.height() - total) / 2;
        else if (align & Qt::AlignBottom)
            y += box.height() - total;
    }
    const QRectF whole(m_origin.x() + box.left(), m_origin.y() + (box.height() > 0 ? box.top() : y),
                       box.width() > 0 ? box.width() : widest, box.height() > 0 ? box.height() : total);
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!line.isEmpty()) {
            ReportOp op;
            op.kind = ReportOp::Kind::Text;
            const double w = box.width() > 0 ? box.width() : textWidth(m_font, line);
            op.rect = QRectF(m_origin.x() + box.left(), m_origin.y() + y, w, heights[i]);
            op.box = whole;
            op.text = line;
            op.font = m_font;
            op.flags = int(align & Qt::AlignHorizontal_Mask);
            op.color = m_color;
            m_page.ops.append(op);
        }
        y += heights[i];
    }
    return total;
}

void ReportCanvas::fitText(const QRectF& box, const QString& text, double points, bool bold, Qt::Alignment align,
                           double smallestPoints)
{
    if (text.trimmed().isEmpty())
        return;
    const double height = box.height() + 0.01;
    const double smallest = qMin(points, smallestPoints);
    const double legible = qMax(smallest, qMin(points, legibleLaidOut()));
    // From the size given down in half points, and the legible size itself where it lies between.
    QList<double> sizes;
    for (double pt = points; pt >= smallest - 1e-9; pt -= 0.5) {
        if (!sizes.isEmpty() && sizes.last() > legible + 1e-9 && pt < legible - 1e-9)
            sizes << legible;
        sizes << pt;
    }
    const auto drawnWhole = [&](const QFont& font) {
        const QStringList lines = wrapText(font, box.width(), text, false);
        if (!linesFitWidth(font, box.width(), lines) || (box.height() > 0 && linesHeight(font, lines) > height))
            return false;
        setFont(font);
        drawLines(box, lines, align);
        return true;
    };
    // The condensed face, down to the legible size, before a smaller size or a broken word.
    bool condensedTried = false;
    const auto condensed = [&] {
        condensedTried = true;
        for (const double pt : sizes)
            if (pt >= legible - 1e-9 && drawnWhole(reportNarrowFont(pt, bold)))
                return true;
        return false;
    };
    // Words whole, in the largest size that fits.
    for (const double pt : sizes) {
        if (pt < legible - 1e-9 && !condensedTried && condensed())
            return;
        if (drawnWhole(reportFont(pt, bold)))
            return;
    }
    if (!condensedTried && condensed())
        return;
    // The smallest size, a word wider than the box broken inside it.
    QFont font = reportFont(smallest, bold);
    QStringList lines = wrapText(font, box.width(), text, true);
    if (box.height() <= 0 || linesHeight(font, lines) <= height) {
        setFont(font);
        drawLines(box, lines, align);
        return;
    }
    // As many lines as the box holds, the last cut with an ellipsis; a box lower than one line takes
    // one line in the size that fits it.
    const double firstHeight = lineHeight(font, lines.value(0));
    if (firstHeight > height) {
        font = sized(font, qMax(1.0, std::floor(smallest * box.height() / firstHeight * 10) / 10));
        while (font.pointSizeF() > 1.0 && lineHeight(font, text.left(64)) > height)
            font = sized(font, font.pointSizeF() - 0.1);
        lines = wrapText(font, box.width(), text, true);
    }
    QStringList kept;
    double used = 0;
    int next = 0;
    while (next < lines.size()) {
        const double h = lineHeight(font, lines[next]);
        if (!kept.isEmpty() && used + h > height)
            break;
        kept << lines[next];
        used += h;
        ++next;
    }
    if (next < lines.size()) {
        QString rest = kept.takeLast();
        for (int i = next; i < lines.size(); ++i)
            rest += QLatin1Char(' ') + lines[i];
        const QFontMetricsF fm(font, &refDevice());
        kept << fm.elidedText(rest.simplified(), Qt::ElideRight, mmToPx(box.width()));
    }
    setFont(font);
    drawLines(box, kept, align);
}

void ReportCanvas::fitWhole(const QRectF& box, const QString& text, double points, bool bold, Qt::Alignment align)
{
    fitWhole(box, text, reportFont(points, bold), align);
}

void ReportCanvas::fitWhole(const QRectF& box, const QString& text, const QFont& font, Qt::Alignment align)
{
    if (text.trimmed().isEmpty())
        return;
    setFont(wholeFont(box, text, font));
    drawLines(box, wrapText(m_font, 0, text, false), align);
}

QFont ReportCanvas::wholeFont(const QRectF& box, const QString& text, const QFont& font) const
{
    const QStringList lines = wrapText(font, 0, text, false);
    const auto fits = [&](const QFont& g) {
        return linesFitWidth(g, box.width(), lines) && (box.height() <= 0 || linesHeight(g, lines) <= box.height() + 0.01);
    };
    // The largest size from the font's own down that fits.
    const auto shrunk = [&](QFont f) {
        if (fits(f))
            return f;
        // Straight to the size the widest line and the height allow, then down in small steps.
        double widest = 0;
        for (const QString& line : lines)
            widest = qMax(widest, textWidth(f, line));
        double scale = 1.0;
        if (box.width() > 0 && widest > 0)
            scale = qMin(scale, box.width() / widest);
        const double h = linesHeight(f, lines);
        if (box.height() > 0 && h > 0)
            scale = qMin(scale, box.height() / h);
        double pt = qMax(1.0, std::floor(f.pointSizeF() * scale * 10) / 10);
        f = sized(f, pt);
        while (pt > 1.0 && !fits(f)) {
            pt -= 0.1;
            f = sized(f, pt);
        }
        return f;
    };
    QFont f = shrunk(font);
    // Below the legible size, the condensed face where it holds the text at that size.
    const double legible = qMin(font.pointSizeF(), legibleLaidOut());
    if (f.pointSizeF() < legible - 1e-9) {
        const QFont narrow = shrunk(reportNarrowFont(font.pointSizeF(), font.bold(), font.italic()));
        if (narrow.pointSizeF() >= legible - 1e-9)
            f = narrow;
    }
    return f;
}

double ReportCanvas::boxedText(const QRectF& box, const QString& text, Qt::Alignment align, double padding, double pen)
{
    rect(box, pen);
    return this->text(box.adjusted(padding, padding, -padding, -padding), text, align) + 2 * padding;
}

void ReportCanvas::line(double x1, double y1, double x2, double y2, double pen)
{
    ReportOp op;
    op.kind = ReportOp::Kind::Line;
    op.line = QLineF(m_origin + QPointF(x1, y1), m_origin + QPointF(x2, y2));
    op.pen = pen;
    op.color = m_color;
    m_page.ops.append(op);
}

void ReportCanvas::rect(const QRectF& box, double pen, const QColor& fill)
{
    ReportOp op;
    op.kind = ReportOp::Kind::Rect;
    op.rect = box.translated(m_origin);
    op.pen = pen;
    op.fill = fill;
    op.color = m_color;
    m_page.ops.append(op);
}

bool ReportCanvas::image(const QRectF& box, const QImage& image)
{
    if (image.isNull() || box.width() <= 0 || box.height() <= 0)
        return false;
    QSizeF size = image.size();
    size.scale(box.size(), Qt::KeepAspectRatio);
    ReportOp op;
    op.kind = ReportOp::Kind::Image;
    op.rect = QRectF(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
                     size.width(), size.height())
                  .translated(m_origin);
    op.image = image;
    m_page.ops.append(op);
    return true;
}

bool ReportCanvas::imageFile(const QRectF& box, const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    return image(box, QImage(path));
}

QRectF ReportOp::drawnRect() const
{
    const double w = ReportCanvas::textWidth(font, text);
    double x = rect.left();
    if (flags & Qt::AlignRight)
        x = rect.right() - w;
    else if (flags & Qt::AlignHCenter)
        x = rect.center().x() - w / 2;
    return QRectF(x, rect.top(), w, rect.height());
}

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
    if (!relayout || preprinted)
        return *this;
    // Laid out again until the scale it prints at is no smaller than the one it was laid out for
    // (a layout's drawing hardly ever grows with smaller texts: once is the rule).
    ReportDocument doc = *this;
    for (int round = 0; round < 4; ++round) {
        const double scale = doc.placement(printable).scale;
        if (scale >= doc.printScale - 1e-6)
            break;
        doc = relayout(scale);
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
    doc.relayout = [report = *this](double scale) { return report.layout(scale); };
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

ReportDocument LabelSheet::layout(double printScale) const
{
    ReportDocument doc;
    doc.page = page;
    doc.title = title;
    doc.preprinted = preprinted;
    doc.printScale = printScale;
    doc.relayout = [sheet = *this](double scale) { return sheet.layout(scale); };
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
            if (draw)
                draw(canvas, Slot{filled ? index : -1, pageRow, c});
        }
    }
    return doc;
}

// ---------------------------------------------------------------------------------------------
// Output

void writePdf(const ReportDocument& doc, const QString& path)
{
    if (path.trimmed().isEmpty())
        throw DbError(QStringLiteral("No file name was given for the PDF file."));
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw DbError(QStringLiteral("The PDF file %1 cannot be written: its folder cannot be created.").arg(shown));
    if (info.isDir())
        throw DbError(QStringLiteral("The PDF file %1 cannot be written: a folder has that name.").arg(shown));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("The PDF file %1 cannot be written: %2").arg(shown, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setResolution(int(kRefDpi));
        writer.setPageLayout(doc.page.pageLayout());
        writer.setTitle(doc.title);
        writer.setCreator(QStringLiteral("Tarex ERP"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw DbError(QStringLiteral("The PDF file %1 cannot be written: the page could not be started.").arg(shown));
        // The file's page is the layout's own paper, printable to its edges.
        const QRectF paper(QPointF(0, 0), doc.page.paper());
        const ReportDocument fitted = doc.fittedTo(paper);
        const PagePlacement at = fitted.placement(paper);
        for (int i = 0; i < fitted.pages.size(); ++i) {
            if (i > 0 && !writer.newPage())
                throw DbError(QStringLiteral("The PDF file %1 cannot be written: a new page could not be started.").arg(shown));
            fitted.paintPage(painter, i, at);
        }
        if (!painter.end())
            throw DbError(QStringLiteral("The PDF file %1 cannot be written: the file could not be finished.").arg(shown));
    }
    if (file.error() != QFileDevice::NoError)
        throw DbError(QStringLiteral("The PDF file %1 cannot be written: %2").arg(shown, file.errorString()));
    if (!file.commit())
        throw DbError(QStringLiteral("The PDF file %1 cannot be written: %2").arg(shown, file.errorString()));
}

void setUpPrinter(const ReportDocument& doc, QPrinter& printer)
{
    printer.setFullPage(true);
    printer.setResolution(int(kRefDpi)); // the resolution the text was measured at (the preview's too)
    printer.setPageSize(doc.page.size);
    printer.setPageOrientation(doc.page.orientation);
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setDocName(doc.title);
}

namespace {

// The margins a printer cannot print of its paper held upright (mm), whatever the orientation of
// its page: asked of a printer of the same name set to the same paper upright.
QMarginsF uprightMargins(const QPrinter& printer)
{
    QPrinter upright(QPrinterInfo::printerInfo(printer.printerName()), QPrinter::HighResolution);
    upright.setPageSize(printer.pageLayout().pageSize());
    upright.setPageOrientation(QPageLayout::Portrait);
    QPageLayout layout = upright.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    return layout.minimumMargins();
}

} // namespace

QRectF printableArea(const QPrinter& printer)
{
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    QMarginsF set = layout.margins();
    QMarginsF least = layout.minimumMargins();
    // A printer's driver gives its margins for the paper upright, and Qt's CUPS printer hands them on
    // unturned for a landscape page (other printers turn them). The landscape page's sides are the
    // upright paper's top and bottom, whichever way the printer turns it: each pair takes the larger.
    if (printer.outputFormat() == QPrinter::NativeFormat && layout.orientation() == QPageLayout::Landscape) {
        const QMarginsF upright = uprightMargins(printer);
        const double sides = qMax(upright.top(), upright.bottom());
        const double ends = qMax(upright.left(), upright.right());
        const QMarginsF turned(sides, ends, sides, ends);
        if (set == least || set == upright) // the printer's own, not a user's
            set = turned;
        least = turned;
    }
    const QMarginsF m(qMax(set.left(), least.left()), qMax(set.top(), least.top()), qMax(set.right(), least.right()),
                      qMax(set.bottom(), least.bottom()));
    // A printer's paper as its driver measures it, in whole points (a PostScript PPD's A4 is 595 x 842
    // pt, where Qt's is 595.28 x 841.89); a PDF file's is Qt's own.
    QSizeF paper = layout.fullRect(QPageLayout::Millimeter).size();
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        paper = QSizeF(layout.pageSize().sizePoints()) * (kMmPerInch / 72.0);
        if (layout.orientation() == QPageLayout::Landscape)
            paper.transpose();
    }
    return QRectF(QPointF(0, 0), paper).marginsRemoved(m);
}

void printReport(const ReportDocument& doc, QPrinter& printer, QList<QList<QRectF>>* drawn)
{
    printer.setFullPage(true);
    const QRectF area = printableArea(printer);
    const ReportDocument fitted = doc.fittedTo(area);
    const int n = fitted.pageCount();
    if (n == 0)
        return;
    int from = 1, to = n;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = qBound(1, printer.fromPage(), n);
        to = qBound(from, printer.toPage() > 0 ? printer.toPage() : n, n);
    }
    const PagePlacement at = fitted.placement(area);
    QPainter painter;
    if (!painter.begin(&printer))
        throw DbError(QStringLiteral("The printer %1 cannot be opened.").arg(printer.printerName()));
    for (int i = from - 1; i < to; ++i) {
        if (i > from - 1 && !printer.newPage())
            throw DbError(QStringLiteral("The printer %1 refused a new page.").arg(printer.printerName()));
        if (drawn)
            drawn->append(QList<QRectF>());
        fitted.paintPage(painter, i, at, drawn ? &drawn->last() : nullptr);
    }
    if (!painter.end())
        throw DbError(QStringLiteral("The printout could not be finished on %1.").arg(printer.printerName()));
}

namespace {

// Pre-printed stock where the printer cannot reach every field: the fields are named, and it is
// printed only when the question (where there is one) is answered yes; else DbError names them.
// False when the user chose not to print.
bool mayPrintUnreachable(const ReportDocument& doc, const QPrinter& printer, const UnreachableQuestion& ask)
{
    const QStringList fields = doc.unreachable(printableArea(printer));
    if (fields.isEmpty())
        return true;
    const QString named = fields.mid(0, 12).join(QLatin1Char('\n')) +
                          (fields.size() > 12 ? QStringLiteral("\n... and %1 more").arg(fields.size() - 12) : QString());
    if (!ask)
        throw DbError(QStringLiteral("Nothing was printed: the printer %1 cannot print these fields where the pre-printed "
                                     "stock has them (too near the paper's edge):\n%2")
                          .arg(printer.printerName(), named));
    return ask(QStringLiteral("The printer %1 cannot print these fields where the pre-printed stock has them (too near "
                              "the paper's edge); they would come out cut or not at all:\n%2\n\nPrint all the same?")
                   .arg(printer.printerName(), named));
}

// The preview's Print: the print dialog on the preview's printer, then the paper and orientation the
// preview shows set back (the dialog puts the queue's default paper in), so that what prints is
// what was shown.
void printFromPreview(QPrintPreviewDialog* dialog, const ReportDocument& doc,
                      const std::function<void(const QString&)>& onError, const UnreachableQuestion& askUnreachable)
{
    QPrinter* printer = dialog->printer();
    const QPageLayout shown = printer->pageLayout();
    QPrintDialog ask(printer, dialog);
    ask.setMinMax(1, qMax(1, doc.pageCount()));
    if (ask.exec() != QDialog::Accepted)
        return;
    QPageSize size = shown.pageSize();
    if (!printer->setPageSize(size)) // another printer's own size of the same paper
        printer->setPageSize(QPageSize(shown.pageSize().id()));
    printer->setPageOrientation(shown.orientation());
    try {
        if (!mayPrintUnreachable(doc, *printer, askUnreachable))
            return;
    } catch (const DbError& e) {
        if (onError)
            onError(e.message());
        return;
    }
    if (auto* view = dialog->findChild<QPrintPreviewWidget*>())
        view->print();
    dialog->accept();
}

} // namespace

bool printReport(const ReportDocument& doc, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(doc, printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, qMax(1, doc.pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    mayPrintUnreachable(doc, printer, {});
    printReport(doc, printer);
    return true;
}

QPrintPreviewDialog* createPreview(const ReportDocument& doc, QWidget* parent,
                                   std::function<void(const QString&)> onError, UnreachableQuestion askUnreachable)
{
    auto* dialog = new QPrintPreviewDialog(parent);
    setUpPrinter(doc, *dialog->printer());
    dialog->setWindowTitle(doc.title.isEmpty() ? QStringLiteral("Print Preview") : doc.title);
    // Opens large and fitted to the page's width, so the text reads without zooming first.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        dialog->resize(area.width() * 9 / 10, area.height() * 9 / 10);
    }
    if (auto* view = dialog->findChild<QPrintPreviewWidget*>())
        view->fitToWidth();
    auto shared = std::make_shared<const ReportDocument>(doc);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [shared, onError](QPrinter* printer) {
        try {
            printReport(*shared, *printer);
        } catch (const DbError& e) {
            if (onError)
                onError(e.message());
        }
    });
    const QString print = QPrintPreviewDialog::tr("Print");
    for (QToolBar* bar : dialog->findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (action->text() == print) {
                QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
                QObject::connect(action, &QAction::triggered, dialog,
                                 [dialog, shared, onError, askUnreachable] {
                                     printFromPreview(dialog, *shared, onError, askUnreachable);
                                 });
            }
    return dialog;
}

QString pdfWrittenMessage(const QString& path)
{
    const QFileInfo file(path);
    return file.fileName() + QStringLiteral(" generation completed\nFolder: ") + QDir::toNativeSeparators(file.absolutePath());
}

QPrintPreviewDialog* showPreview(const ReportDocument& doc, QWidget* parent, const QString& name,
                                 std::function<void(const QString&)> onError, UnreachableQuestion askUnreachable)
{
    QPrintPreviewDialog* preview = createPreview(doc, parent, std::move(onError), std::move(askUnreachable));
    preview->setObjectName(name);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setModal(false);
    preview->show();
    placeWhollyOnScreen(preview, true);
    preview->raise();
    preview->activateWindow();
    return preview;
}

QPrintPreviewDialog* showPreview(const Report& report, QWidget* parent, const QString& name,
                                 std::function<void(const QString&)> onError)
{
    ReportDocument doc;
    try {
        doc = report.layout();
    } catch (const DbError& e) {
        if (onError)
            onError(e.message());
        return nullptr;
    }
    return showPreview(doc, parent, name, std::move(onError));
}

void setPreviewPrintEnabled(QPrintPreviewDialog* preview, bool enabled)
{
    if (!preview)
        return;
    const QString print = QPrintPreviewDialog::tr("Print");
    for (QToolBar* bar : preview->findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (action->text() == print)
                action->setEnabled(enabled);
}

void previewReport(const ReportDocument& doc, QWidget* parent)
{
    QString failure;
    std::unique_ptr<QPrintPreviewDialog> dialog(
        createPreview(doc, parent, [&failure](const QString& message) { failure = message; }));
    dialog->show();
    placeWhollyOnScreen(dialog.get(), true);
    dialog->exec();
    dialog.reset();
    if (!failure.isEmpty())
        throw DbError(failure);
}

} // namespace tarex
