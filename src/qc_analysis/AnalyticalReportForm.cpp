/*
 * Turns a list of tests into numbered table lines and lays these out as a paged test report.
 * analyticalPrintLines works on the tests alone; its result goes into the form's lines, from which
 * analyticalReportForm adds one block each to the Report it returns. The letterhead, title, fields
 * and column heads, like the signature footer, are drawn by callbacks that receive a canvas. These
 * callbacks hold their own copies of what they print, so the Report does not depend on the
 * caller's form staying alive. Header and body share the same column constants, which keeps the
 * heads above their texts.
 */
#include "qc_analysis/AnalyticalReportForm.h"

#include <array>

namespace tarex {

namespace {

// Positions in twips. Across: from the form's left margin, which stands kMargin from the paper's
// edge; the two side rules of the page stand at 576 and 11583 twips from the paper's edge, from 432
// to 16186 twips from its top.
constexpr double kMargin = 360;
constexpr double kPageTop = 432, kPageBottom = 16186, kPaperHeight = 16838;
// Measured from the paper's edge, unlike kLeft and kRight below, which x() shifts by kMargin:
// kLeft lands on 216 + 360 = 576, the left side rule.
constexpr double kRuleLeft = 576, kRuleRight = 11583;
constexpr double kLeft = 216, kRight = 11232; // rules across the form
constexpr double kTextLeft = kLeft + 90, kTextRight = kRight - 90; // texts stand clear of the side rules
constexpr double kRow = 288;
constexpr double kBodyPoints = 9;

// Header.
constexpr double kTitleTop = 1296, kFieldsTop = kTitleTop + 576;
// Footer.
constexpr double kFooterHeight = 2136;

// Detail columns: left edge and width.
struct Column {
    double left, width;
};
// The columns must not overlap: kF1 runs from 666 to 3600, where kUD1 starts, kUD1 ends at 3960,
// where kR1 starts, and kR1 ends at 7560, 72 twips before kNR1.
constexpr Column kFS{kTextLeft, 360}, kF1{kTextLeft + 360, 3600 - kTextLeft - 360}, kUD1{3600, 360}, kR1{3960, 3600}, kNR1{7632, 3600};

// Adds the left margin itself because the page is set up with a left margin of 0.
double x(double t) { return twips(kMargin + t); }
QRectF box(double left, double top, double width, double height = kRow)
{
    return QRectF(x(left), twips(top), twips(width), twips(height));
}

// Every field row counts, even one with both captions empty. Ten rows give 1872 + 2880 + 72 = 4824
// twips.
double tableHeadTop(const AnalyticalReportForm& f) { return kFieldsTop + kRow * f.fields.size() + 72; }
// Must cover everything drawHeader draws; both take the table head's place from tableHeadTop, so
// added field rows move them together.
double headerHeight(const AnalyticalReportForm& f) { return tableHeadTop(f) + kRow + 36; }

void drawHeader(ReportCanvas& c, const AnalyticalReportForm& f)
{
    // Letterhead: the firm's logo picture when the data folder holds one, and the firm's name.
    c.imageFile(box(288, 0, 1300, 800), firmLogoFile());
    // Starts at 1728, clear of the logo's box, which ends at 288 + 1300 = 1588.
    c.fitText(box(1728, 60, 9432, 450), f.firmName, 16, true, Qt::AlignHCenter | Qt::AlignVCenter);
    if (f.drugsAct)
        c.fitText(box(1728, 540, 9432, 250), QStringLiteral("The Drugs & Cosmetic Act. 1940 & The Rule thereunder"), 9,
                  false, Qt::AlignHCenter | Qt::AlignVCenter);
    // The address lines keep their places when the line above is left out.
    c.fitText(box(1728, 820, 9432, 210), f.address1, 8, false, Qt::AlignHCenter | Qt::AlignVCenter);
    c.fitText(box(1728, 1030, 9432, 210), f.address2, 8, false, Qt::AlignHCenter | Qt::AlignVCenter);
    c.hline(twips(1260), x(kLeft), x(kRight));

    c.fitText(box(kLeft, kTitleTop, kRight - kLeft), QStringLiteral("ANALYTICAL TEST REPORT"), 11, true,
              Qt::AlignHCenter | Qt::AlignVCenter);
    c.fitText(box(kLeft, kTitleTop + kRow, kRight - kLeft), f.heading, 10, true, Qt::AlignHCenter | Qt::AlignVCenter);

    const auto field = [&](const AnalyticalFormField& fld, double top, double captionLeft, double captionWidth,
                           double valueLeft, double valueWidth) {
        // An empty caption drops the colon and the value too, so a value without a caption is not
        // printed.
        if (fld.caption.isEmpty())
            return;
        c.fitText(box(captionLeft, top, captionWidth), fld.caption, kBodyPoints, true);
        c.fitText(box(valueLeft - 144, top, 144), QStringLiteral(":"), kBodyPoints, true);
        if (fld.whole)
            c.fitWhole(box(valueLeft, top, valueWidth), fld.value, kBodyPoints, false);
        else
            c.fitText(box(valueLeft, top, valueWidth), fld.value, kBodyPoints, false);
    };
    for (int i = 0; i < f.fields.size(); ++i) {
        const double top = kFieldsTop + kRow * i;
        // The left value ends at 2592 + 4176 = 6768, short of the right caption at 6912.
        field(f.fields[i].left, top, kTextLeft, 2178, 2592, 4176);
        field(f.fields[i].right, top, 6912, 1944, 9000, kTextRight - 9000);
    }

    const double head = tableHeadTop(f);
    c.hline(twips(head), x(kLeft), x(kRight));
    c.hline(twips(head + kRow), x(kLeft), x(kRight));
    // The marker column kUD1 gets no head.
    const auto columnHead = [&](const Column& col, const QString& text) {
        c.fitText(box(col.left, head, col.width), text, kBodyPoints, true, Qt::AlignLeft | Qt::AlignVCenter);
    };
    columnHead(kFS, QStringLiteral("Sr."));
    columnHead(kF1, QStringLiteral("Protocols of Test"));
    columnHead(kR1, QStringLiteral("Observation"));
    columnHead(kNR1, QStringLiteral("Limits"));
}

void drawFooter(ReportCanvas& c, const AnalyticalReportForm& f, const PageInfo& p)
{
    c.hline(0, x(kLeft), x(kRight));
    // Paired by index with the left edges below; both arrays and the loop bound must change
    // together.
    const AnalyticalFormSignature* signatures[] = {&f.analysed, &f.reviewed, &f.approved};
    const double lefts[] = {360, 3960, 7848};
    for (int i = 0; i < 3; ++i) {
        const AnalyticalFormSignature& s = *signatures[i];
        c.fitText(box(lefts[i], 72, 3240), s.name, kBodyPoints, false);
        c.fitText(box(lefts[i], 360, 3240), s.caption, kBodyPoints, true);
        c.fitText(box(lefts[i], 648, 720), QStringLiteral("Date :"), kBodyPoints, false);
        c.fitText(box(lefts[i] + 720, 648, 2520), s.date, kBodyPoints, false);
    }
    c.fitText(box(7776, 1080, 1080), QStringLiteral("Mst_No"), kBodyPoints, true);
    c.fitText(box(8856, 1080, 144), QStringLiteral(":"), kBodyPoints, true);
    c.fitText(box(9000, 1080, kTextRight - 9000), f.mstNo, kBodyPoints, false);
    c.fitText(box(360, 1440, 3600), f.formNumber, 8, false);
    c.fitText(box(8856, 1440, kTextRight - 8856), QStringLiteral("Page ") + p.nOfM(), 8, false,
              Qt::AlignRight | Qt::AlignVCenter);
    // Lies between the form number's row, which ends at 1440 + 288 = 1728, and the generation line
    // at 1800.
    c.hline(twips(1764), x(kLeft), x(kRight));
    c.fitText(box(360, 1800, 8496), f.generatedOn, 8, false);
}

} // namespace

QList<PrintLine> analyticalPrintLines(const QList<PrintTest>& tests)
{
    QList<PrintLine> out;
    int counter = 1;
    // The previous test, not the previous printed line; it points into the caller's list, which
    // stays unchanged during the loop.
    const PrintTest* above = nullptr;
    for (const PrintTest& t : tests) {
        const PrintLine testLine{QString(), t.name, t.marker, t.result, t.limits};
        if (t.headingText.trimmed() == QLatin1String("N.A.")) {
            PrintLine numbered = testLine;
            numbered.serial = QString::number(counter++);
            out.append(numbered);
        } else if (above && above->name == t.headingText) {
            // Checked before the heading serials, so a numbered "N.A." test named "Assay" serves
            // as heading for a following test whose heading text is "Assay". The names must match
            // exactly.
            out.append(testLine);
        } else if (!above || above->heading != t.heading) {
            // Headings are compared by serial with the previous test only, so tests must arrive
            // grouped: serials 5, 7, 5 would normally print three numbered heading lines.
            out.append({QString::number(counter++), t.headingText, QString(), QString(), QString()});
            out.append(testLine);
        } else {
            out.append(testLine);
        }
        above = &t;
    }
    return out;
}

QString printedText(const PrintLine& line)
{
    // The empty serial alone decides on the bullet, which is added here so that the line's text
    // stays as it was given.
    return line.serial.isEmpty() ? QStringLiteral("  \u2022 ") + line.text : line.text;
}

Report analyticalReportForm(const AnalyticalReportForm& f)
{
    Report r;
    r.title = f.title;
    // The bottom margin is 16838 - 16186 = 652 twips.
    r.page.margins = QMarginsF(0, twips(kPageTop), 0, twips(kPaperHeight - kPageBottom));
    r.background = [](ReportCanvas& c, const PageInfo&) {
        c.vline(twips(kRuleLeft), 0, c.height());
        c.vline(twips(kRuleRight), 0, c.height());
    };
    r.headerHeight = twips(headerHeight(f));
    r.header = [f](ReportCanvas& c, const PageInfo&) { drawHeader(c, f); };
    r.footerHeight = twips(kFooterHeight);
    r.footer = [f](ReportCanvas& c, const PageInfo& p) { drawFooter(c, f, p); };

    // One block per line; a line grows with its wrapped texts and is never split over two pages.
    const QFont font = reportFont(kBodyPoints);
    const double pad = 0.4;
    // Same order as the texts of each line below, since both are read with one index.
    const std::array<Column, 5> columns{kFS, kF1, kUD1, kR1, kNR1};
    for (const PrintLine& line : f.lines) {
        const QStringList texts{line.serial, printedText(line), line.marker, line.result, line.limits};
        // A line is at least one row high, and its tallest cell sets the height.
        double height = twips(kRow);
        for (int i = 0; i < 5; ++i)
            height = qMax(height, ReportCanvas::textHeight(font, twips(columns[i].width) - 2 * pad, texts[i]) + 2 * pad);
        // Draws with the font and cell widths used for measuring, so the texts wrap as they were
        // measured.
        r.block(height, [texts, columns, height, font, pad](ReportCanvas& c) {
            c.setFont(font);
            for (int i = 0; i < 5; ++i)
                c.text(QRectF(x(columns[i].left) + pad, pad, twips(columns[i].width) - 2 * pad, height - 2 * pad), texts[i],
                       Qt::AlignLeft | Qt::AlignTop);
        });
    }
    for (const QString& text : {f.remark, f.note})
        if (!text.isEmpty()) {
            // Remark and note run across all columns, 11142 - 306 = 10836 twips; an empty one
            // takes no space.
            const double width = twips(kTextRight - kTextLeft);
            const double height = ReportCanvas::textHeight(font, width, text) + 2 * pad;
            r.block(height, [text, width, height, font, pad](ReportCanvas& c) {
                c.setFont(font);
                c.text(QRectF(x(kTextLeft), pad, width, height - pad), text, Qt::AlignLeft | Qt::AlignTop);
            });
        }
    return r;
}

} // namespace tarex
