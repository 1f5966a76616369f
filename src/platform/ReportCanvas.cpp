/*
 * Turns text, rules, boxes and pictures given in millimetres into ReportOp records appended to a
 * ReportPage; nothing is painted here. Text is split into lines by wrapText, stacked by drawLines
 * and recorded line by line in the font and colour current at that moment, so the font must be set
 * before drawLines runs. fitText and fitWhole choose that font by trial, measuring on the
 * reference device, and leave it set afterwards. Where a reach is set, both first go through
 * drawnInReach, which tries the same field on scratch pages and keeps the result only if nothing
 * is lost.
 */
#include "platform/Report.h"
#include "platform/ReportMeasure.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "platform/WindowPlacement.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <cmath>
#include <utility>

namespace tarex {

using namespace reportmeasure;

// ---------------------------------------------------------------------------------------------
// Canvas

ReportCanvas::ReportCanvas(ReportPage& page, QPointF origin, double width, double height, double printScale)
    : m_page(page), m_origin(origin), m_width(width), m_height(height), m_font(reportFont(9)),
      m_printScale(printScale > 0 ? qMin(1.0, printScale) : 1.0)
{
}

double ReportCanvas::lineHeight(const QFont& font) { return pxToMm(QFontMetricsF(font, &refDevice()).lineSpacing()); }

// Measures what printable() leaves of the text, so a tab counts as the blank that replaces it. A
// line break is not taken out: pass single lines.
double ReportCanvas::textWidth(const QFont& font, const QString& text)
{
    return pxToMm(QFontMetricsF(font, &refDevice()).horizontalAdvance(printable(text)));
}

// Each control character is exchanged for one blank, so length and positions stay the same. Line
// breaks are kept because wrapText still has to split at them.
QString ReportCanvas::printable(const QString& text)
{
    QString out = text;
    for (QChar& ch : out)
        if (ch.category() == QChar::Other_Control && ch != QLatin1Char('\n') && ch != QLatin1Char('\r'))
            ch = QLatin1Char(' ');
    return out;
}

// Breaks at either end vanish and those inside become blanks: "\nA\r\nB\n" gives "A B".
QString ReportCanvas::oneLine(const QString& text)
{
    const auto lineBreak = [](QChar ch) { return ch == QLatin1Char('\n') || ch == QLatin1Char('\r'); };
    qsizetype from = 0, to = text.size();
    while (from < to && lineBreak(text[from]))
        ++from;
    while (to > from && lineBreak(text[to - 1]))
        --to;
    QString out = text.mid(from, to - from);
    // The pair goes first; replaced singly, one Windows line break would leave two blanks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return printable(out);
}

namespace {

// Only the end is trimmed, because blanks at the front may be a paragraph's indent.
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
        // The test on `current` lets a cluster wider than the line still form a piece of its own,
        // so no text is lost. The joined string is measured, not the sum of its parts, since
        // neighbouring characters can change each other's width.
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
        // Must be read before `i` moves on: only the token at the very start of the paragraph may
        // keep its blanks as an indent.
        const bool first = i == 0;
        i = k;
        if (!line.isEmpty()) {
            // Blanks between words are kept as typed while the line goes on, and dropped where it
            // breaks. With room for seven equal characters, "ab  cd ef" becomes "ab  cd" and "ef".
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
            // The last piece stays open so that the next word can follow it on the same line. It
            // has to be taken off before the others are added, or it would appear twice. There is
            // always one to take, since a word here has at least one character.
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

// Splits at line breaks first, then wraps each paragraph on its own. A width of zero or less means
// no wrapping: each paragraph comes back as one line, which is what fitWhole and wholeFont rely
// on.
QStringList wrapText(const QFont& font, double width, const QString& text, bool breakWords)
{
    QString normal = ReportCanvas::printable(text);
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normal.split(QLatin1Char('\n'));
    if (width <= 0)
        return paragraphs;
    const QFontMetricsF fm(font, &refDevice());
    // The tiny allowance keeps rounding in the conversion (25.4 mm is 1200 px) from wrapping text
    // exactly as wide as its box.
    const double widthPx = mmToPx(width) + 1e-6;
    QStringList lines;
    for (const QString& para : paragraphs) {
        // A blank paragraph stays as an empty line, so it still takes up height.
        if (para.trimmed().isEmpty())
            lines << QString();
        else
            lines << wrapParagraph(fm, widthPx, para, breakWords);
    }
    return lines;
}

// Needed after wrapping without broken words, where an overlong word stands whole on its line and
// sticks out; this is how fitText learns that a size is too large.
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
    // Characters below U+0500 and from U+2000 to U+20FF (dashes, quotes, the euro sign) count as
    // plain and take the quick way out. Characters beyond U+FFFF are stored as surrogates, which
    // lie above both ranges, so they go to the layout.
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
        // The width is set far beyond any page so that the whole text falls into this one line;
        // only its height is wanted.
        l.setLineWidth(1e9);
        h = qMax(h, pxToMm(l.height()));
    }
    layout.endLayout();
    return h;
}

// Wraps and adds up just as text() does, so for the same font and width it gives the height text()
// will return.
double ReportCanvas::textHeight(const QFont& font, double width, const QString& text)
{
    return linesHeight(font, wrap(font, width, text));
}

double ReportCanvas::text(const QRectF& box, const QString& text, Qt::Alignment align)
{
    return drawLines(box, wrap(m_font, box.width(), text), align);
}

// A box height of zero or less means open downwards: the text starts at the top and vertical
// alignment is ignored. A width of zero or less lets each line take its own width. The return
// value is the full height of the lines, even where that exceeds the box.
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
        // An empty line records nothing but still moves `y` down.
        if (!line.isEmpty()) {
            ReportOp op;
            op.kind = ReportOp::Kind::Text;
            const double w = box.width() > 0 ? box.width() : textWidth(m_font, line);
            op.rect = QRectF(m_origin.x() + box.left(), m_origin.y() + y, w, heights[i]);
            op.box = whole;
            op.text = line;
            op.font = m_font;
            // Only the horizontal part is passed on; the vertical part is already worked into `y`.
            op.flags = int(align & Qt::AlignHorizontal_Mask);
            op.color = m_color;
            m_page.ops.append(op);
        }
        y += heights[i];
    }
    return total;
}

// True means the field has been drawn and the caller must stop; false means nothing was added and
// the caller draws in the whole box as usual. It acts only on a box that lies partly inside the
// reach.
bool ReportCanvas::drawnInReach(const QRectF& box, const std::function<void(ReportCanvas&, const QRectF&)>& draw)
{
    if (m_reach.isNull() || box.width() <= 0 || box.height() <= 0)
        return false;
    const QRectF reach = m_reach.translated(-m_origin); // in the canvas's own positions
    constexpr double eps = 1e-6;
    if (reach.adjusted(-eps, -eps, eps, eps).contains(box))
        return false;
    const QRectF part = box.intersected(reach);
    if (part.width() <= 0 || part.height() <= 0)
        return false;
    // The field drawn both ways on pages of their own, then compared.
    const auto drawnOn = [&](ReportPage& page, const QRectF& where) {
        // The scratch canvas shares origin and settings, so its records already hold page
        // positions. The reach is not handed on: with it, drawing the whole box would come back
        // here without end.
        ReportCanvas c(page, m_origin, m_width, m_height, m_printScale);
        c.setLegiblePoints(m_legiblePoints);
        c.setColor(m_color);
        draw(c, where);
        return c.font();
    };
    ReportPage whole, inPart;
    drawnOn(whole, box);
    const QFont font = drawnOn(inPart, part);
    const auto smallest = [](const ReportPage& page) {
        double points = 1e9;
        for (const ReportOp& op : page.ops)
            if (op.kind == ReportOp::Kind::Text)
                points = qMin(points, op.font.pointSizeF());
        return points;
    };
    // Blanks are left out because the narrower part may wrap elsewhere: "Net total" on one line
    // and "Net", "total" on two both give "Nettotal". An ellipsis or a lost word makes the two
    // differ.
    const auto letters = [](const ReportPage& page) {
        QString all;
        for (const ReportOp& op : page.ops)
            if (op.kind == ReportOp::Kind::Text)
                all += op.text;
        all.remove(QLatin1Char(' '));
        return all;
    };
    // As it stands in the whole box: every letter (nothing cut), and no smaller than the legible
    // size or the size it has there.
    if (letters(inPart) != letters(whole) || smallest(inPart) < qMin(smallest(whole), legibleLaidOut()) - eps)
        return false;
    m_page.ops += inPart.ops;
    setFont(font);
    return true;
}

// Tries the normal face down to the legible size, then the condensed face over the same sizes,
// then the normal face below it, with words whole each time. Only after that are words broken at
// the smallest size, and last of all the text is cut. A box height of zero or less sets no limit
// on height.
void ReportCanvas::fitText(const QRectF& box, const QString& text, double points, bool bold, Qt::Alignment align,
                           double smallestPoints)
{
    if (text.trimmed().isEmpty())
        return;
    if (drawnInReach(box, [&](ReportCanvas& c, const QRectF& where) {
            c.fitText(where, text, points, bold, align, smallestPoints);
        }))
        return;
    const double height = box.height() + 0.01;
    const double smallest = qMin(points, smallestPoints);
    const double legible = qMax(smallest, qMin(points, legibleLaidOut()));
    // From the size given down in half points, and the legible size itself where it lies between.
    QList<double> sizes;
    for (double pt = points; pt >= smallest - 1e-9; pt -= 0.5) {
        // From 9 down to 6 with a legible size of 7.2 the list is 9, 8.5, 8, 7.5, 7.2, 7, 6.5, 6.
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
        // Set before the loop so that a failed attempt is not repeated after the sizes run out.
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
        // The first line is kept whatever its height, so `kept` is never empty when its last line
        // is taken below.
        if (!kept.isEmpty() && used + h > height)
            break;
        kept << lines[next];
        used += h;
        ++next;
    }
    if (next < lines.size()) {
        QString rest = kept.takeLast();
        // All the remaining text is joined to the last kept line, so the cut comes at the box's
        // edge and not at an earlier wrap. Where short paragraphs fit together on that line,
        // elidedText returns them whole, without an ellipsis.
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

// The text is neither wrapped nor cut; only its size, or the face, gives way. Each paragraph stays
// on one line.
void ReportCanvas::fitWhole(const QRectF& box, const QString& text, const QFont& font, Qt::Alignment align)
{
    if (text.trimmed().isEmpty())
        return;
    if (drawnInReach(box, [&](ReportCanvas& c, const QRectF& where) { c.fitWhole(where, text, font, align); }))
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
        // With 9 pt asked and 7 legible, a normal face shrunk to 6.2 yields to a condensed one at
        // 7.4, but not to one at 6.8.
        if (narrow.pointSizeF() >= legible - 1e-9)
            f = narrow;
    }
    return f;
}

// Returns the height the box needs for this text, padding included; the frame itself is drawn as
// given and does not grow.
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
    // The picture keeps its proportions and is centred: 400 x 200 pixels in a 40 x 40 mm box
    // become 40 x 20 mm, starting 10 mm below the top.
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
    // A file that cannot be read as a picture gives a null QImage, which image() answers with
    // false.
    return image(box, QImage(path));
}

// `rect` may span the whole box, so this narrows it to the text's own width, placed by the
// recorded alignment: 30 mm of right-aligned text in a 100 mm rect starts at 70.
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

} // namespace tarex
