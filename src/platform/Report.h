#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace tarex {

// Printouts: a report is laid out once into pages of drawing steps placed in millimetres on the
// paper; the same pages are painted on the preview, the printer and a PDF file, so all three show the
// same page breaks and the same "n of m".
//
//     Report r;
//     r.headerHeight = 20;
//     r.header = [](ReportCanvas& c, const PageInfo&) { c.text({0, 0, c.width(), 8}, "TITLE"); };
//     r.footerHeight = 8;
//     r.footer = [](ReportCanvas& c, const PageInfo& p) { c.text({0, 2, c.width(), 5}, "Page " + p.nOfM(), Qt::AlignRight); };
//     ReportTable t;
//     t.columns = {{"Sr.", 10}, {"Material", 0}, {"Qty", 25, Qt::AlignRight, 3}};
//     t.reportTotal = true;
//     for (...) t.addRow({sr, name, qty});
//     r.table(t);
//     writePdf(r, path);          // or previewReport(r, this), showPreview(r, this, name)

// Page size, orientation and margins (mm) of the layout. Everything is placed relative to the
// layout's top left corner, which prints at the corner of the printer's printable area (at the paper's
// corner on a PDF file); the margins bound the header, body and footer.
struct PageSetup {
    QPageSize size = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10};

    QSizeF paper() const;   // oriented paper size in mm
    QRectF content() const; // the paper less the margins, in mm from the paper's corner
    QPageLayout pageLayout() const; // for a printer or PDF writer: the paper with no margins of its own
};

// A font for printouts by point size: Arial where installed, else Liberation Sans, which has Arial's
// widths (the layouts were measured for them).
QFont reportFont(double points, bool bold = false, bool italic = false);
// Its condensed face (Arial Narrow, else Liberation Sans Narrow), for figures in narrow columns.
QFont reportNarrowFont(double points, bool bold = false, bool italic = false);

// Layouts drawn in twips (1/1440 inch), as the printed forms were designed: a length in mm, and a box
// of left, top, width and height in twips as mm.
constexpr double twips(double t) { return t * 25.4 / 1440.0; }
inline QRectF twipsBox(double left, double top, double width, double height)
{
    return QRectF(twips(left), twips(top), twips(width), twips(height));
}

// The firm's logo picture in the data folder (Img/complogo.jpg); printouts show it when present.
QString firmLogoFile();

// One drawing step; positions in mm from the paper's top left corner.
struct ReportOp {
    enum class Kind { Text, Line, Rect, Image };
    Kind kind = Kind::Text;
    QRectF rect;   // Text: the box of one line; Rect; Image
    QRectF box;    // Text: the whole box the text was given; every line stays inside it
    QLineF line;
    QString text;  // one line, never wrapped again when painted
    QFont font;
    int flags = 0; // horizontal alignment of a text line
    QColor color = Qt::black;
    QColor fill;   // Rect: fill colour (invalid: none)
    double pen = 0.2; // mm; 0 draws no outline
    QImage image;

    // Text: where the line's characters stand: its width as laid out, placed by its alignment within
    // the line's box, and the line's height.
    QRectF drawnRect() const;
};

struct ReportPage {
    QList<ReportOp> ops;
};

// What a header or footer knows about the page it is drawn on.
struct PageInfo {
    int page = 1;   // from 1
    int pages = 1;  // pages of the whole document
    QString section;
    int sectionPage = 1; // page within the run of pages of one section
    int sectionPages = 1;
    QString nOfM() const;        // "2 of 5"
    QString sectionNOfM() const; // the same within the section
};

// A drawing surface over one band of a page. Positions are in mm from the band's top left corner;
// nothing is clipped to the band.
class ReportCanvas {
public:
    // `printScale`: the scale the page will print at (ReportDocument::fittedTo), which the text
    // fitting takes into account.
    ReportCanvas(ReportPage& page, QPointF origin, double width, double height, double printScale = 1.0);

    double width() const { return m_width; }
    double height() const { return m_height; }
    QPointF origin() const { return m_origin; }

    void setFont(const QFont& font) { m_font = font; }
    QFont font() const { return m_font; }
    void setColor(const QColor& color) { m_color = color; }
    QColor color() const { return m_color; }
    // The size as printed that fitText and fitWhole keep a text at before they shrink it further
    // (5 pt): on a page that prints scaled down, the size laid out is that divided by the scale.
    void setLegiblePoints(double points) { m_legiblePoints = points; }
    double legiblePoints() const { return m_legiblePoints; }
    double printScale() const { return m_printScale; }
    // Pre-printed stock laid out for a printer: the part of the paper it prints on, in mm from the
    // paper's corner (null: all of it). fitText and fitWhole then draw a field whose box the printer
    // reaches only in part into that part, where the text stands there as it would in the whole box
    // (nothing cut, no smaller than the legible size or its size in the whole box); else in the whole
    // box, where ReportDocument::unreachable names it.
    void setReach(const QRectF& reach) { m_reach = reach; }

    // A text box: the text is wrapped at the box's width (at blanks, and inside a word only where the
    // word alone is wider than the box), line breaks in the text start new lines; each line is aligned
    // horizontally, and the block vertically within the box's height when it has one. Returns the
    // height of the text. Nothing shrinks or is cut here: a text that must stay in a place of fixed
    // height goes through fitText or fitWhole.
    double text(const QRectF& box, const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);
    // The same in a ruled box with an inner padding.
    double boxedText(const QRectF& box, const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter,
                     double padding = 1.0, double pen = 0.2);
    void line(double x1, double y1, double x2, double y2, double pen = 0.2);
    void hline(double y, double x1, double x2, double pen = 0.2) { line(x1, y, x2, y, pen); }
    void vline(double x, double y1, double y2, double pen = 0.2) { line(x, y1, x, y2, pen); }
    void rect(const QRectF& box, double pen = 0.2, const QColor& fill = {});
    void fill(const QRectF& box, const QColor& colour) { rect(box, 0, colour); }
    // A text that stays inside its box and covers nothing beside it: drawn in the largest size from
    // `points` down to `smallestPoints` at which its lines, broken at blanks only, fit the box; before
    // it goes below the legible size (or is broken inside a word) it takes the condensed face
    // (reportNarrowFont) where that holds it at the legible size or more; else at the smallest size with a word wider than the box
    // broken inside it; else as many lines as the box holds at that size (one line in a smaller size
    // where the box is lower than one line), the last cut with an ellipsis.
    void fitText(const QRectF& box, const QString& text, double points, bool bold,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, double smallestPoints = 6);
    // A figure, code, batch or A.R. number or date: never broken inside a line nor cut, it shrinks from
    // `points` (or the font's size) until its widest line fits the box's width and its lines its height;
    // where that is below the legible size, the condensed face is taken if it holds the text at that
    // size or more.
    void fitWhole(const QRectF& box, const QString& text, double points, bool bold,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    void fitWhole(const QRectF& box, const QString& text, const QFont& font,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    // The face and size fitWhole draws the text in within the box, to choose between ways of
    // setting a text before it is drawn.
    QFont wholeFont(const QRectF& box, const QString& text, const QFont& font) const;
    // A picture scaled into the box keeping its proportions; false (nothing drawn) for a null image.
    bool image(const QRectF& box, const QImage& image);
    // A picture file; false (nothing drawn) when the file is missing or not a picture.
    bool imageFile(const QRectF& box, const QString& path);

    // Measures with the same metrics the layout uses.
    double lineHeight() const { return lineHeight(m_font); }
    double textHeight(double width, const QString& text) const { return textHeight(m_font, width, text); }
    static double lineHeight(const QFont& font);
    // The height of one laid-out line: the font's line spacing, or more where a character is drawn in
    // a taller fallback face (Devanagari).
    static double lineHeight(const QFont& font, const QString& line);
    static double textWidth(const QFont& font, const QString& text);
    static double textHeight(const QFont& font, double width, const QString& text);
    // The lines a text wraps into at a width (mm; 0 or less: no wrapping).
    static QStringList wrap(const QFont& font, double width, const QString& text);
    // A text as the report layer draws it: a tab or any other control character but a line break is
    // one blank (a pasted tab would otherwise stand as wide as its tab stop).
    static QString printable(const QString& text);
    // A value that stands on one line (a bill, batch or A.R. number, a quantity): line breaks at its
    // ends are dropped, and each one inside it (CR LF, CR or LF) is one blank, as a tab is.
    static QString oneLine(const QString& text);

private:
    double drawLines(const QRectF& box, const QStringList& lines, Qt::Alignment align);
    double legibleLaidOut() const { return m_legiblePoints / m_printScale; }
    // Draws a field into the part of its box the printer reaches (setReach) where it stands there as
    // well as in the whole box; false (nothing drawn) where the box is wholly reached or it does not.
    bool drawnInReach(const QRectF& box, const std::function<void(ReportCanvas&, const QRectF&)>& draw);

    ReportPage& m_page;
    QPointF m_origin;
    double m_width, m_height;
    QFont m_font;
    QColor m_color = Qt::black;
    double m_legiblePoints = 5.0;
    double m_printScale = 1.0;
    QRectF m_reach;
};

// A column of a ruled table. A width of 0 takes an equal share of the width the other columns leave.
// A column with totalDecimals >= 0 is summed (exactly, in units of its last decimal) into the group
// and report totals, written with that many decimals.
struct ReportColumn {
    QString heading;
    double width = 0;
    Qt::Alignment align = Qt::AlignLeft;
    int totalDecimals = -1;
    bool whole = false; // figures, codes, dates: never broken, shrunk to the column's width instead
    bool narrow = false; // the rows' figures in the condensed face (reportNarrowFont), for a narrow column
};

struct ReportRow {
    QStringList cells;
    QString group; // rows arrive ordered by group; a new value starts a new group
};

// A ruled table that flows across pages: its heading repeats at the top of every page, a row is never
// split, a group heading is kept with the group's first row.
struct ReportTable {
    QList<ReportColumn> columns;
    QList<ReportRow> rows;
    QFont headingFont = reportFont(9, true);
    QFont bodyFont = reportFont(9);
    bool showHeading = true;
    bool repeatHeading = true;
    bool ruled = true;
    double padding = 1.0;      // mm inside every cell
    double minRowHeight = 0;   // mm
    QColor headingFill;        // invalid: none
    QColor headingColor = Qt::black;
    // Groups: a heading row over each group (its key, or the caption below), a total row under it.
    bool groupHeadings = true;
    std::function<QString(const QString& group)> groupCaption;
    QColor groupFill;
    QColor groupColor = Qt::black;
    bool groupTotals = false;
    bool reportTotal = false;
    int totalCaptionColumn = 0;
    QString groupTotalCaption = QStringLiteral("Total");
    QString reportTotalCaption = QStringLiteral("Grand Total");

    void addRow(const QStringList& cells, const QString& group = {}) { rows.append({cells, group}); }
};

// Where a document's pages stand on the paper they are printed on: the layout's corner at `offset`
// (mm from the paper's corner) and every length multiplied by `scale`.
struct PagePlacement {
    QPointF offset;
    double scale = 1.0;
};

// The laid-out pages, ready to paint.
struct ReportDocument {
    PageSetup page;
    QString title;
    QList<ReportPage> pages;
    // A layout for pre-printed stock: its fields stand at their places on the paper, so it prints at
    // its own size from the paper's corner, never scaled or moved.
    bool preprinted = false;
    // The scale the pages were laid out for, and how to lay them out again for another scale, or
    // (pre-printed stock) for the part of the paper a printer reaches (set by Report and LabelSheet).
    double printScale = 1.0;
    std::function<ReportDocument(double printScale, const QRectF& reach)> relayout;

    int pageCount() const { return int(pages.size()); }
    // What the drawing of all pages covers, in mm from the layout's corner: every text as drawn,
    // every line and rule with its pen, every picture; from the corner itself at least.
    QRectF extent() const;
    // The placement in a printable area (mm from the paper's corner): the layout's corner at the
    // area's corner, as the positions of the layouts are measured; a document whose drawing reaches
    // beyond the area is scaled down evenly until it fits, never cut. Every page of a document has
    // the same placement.
    // Pre-printed stock is placed at its own size at the paper's corner whatever the area.
    PagePlacement placement(const QRectF& printable) const;
    // The document as it prints in a printable area: laid out again for the scale it prints at there,
    // so that every text fitted to the legible size is that size or more as printed; pre-printed
    // stock laid out again with each field in the part of its box the area holds
    // (ReportCanvas::setReach), where a field stands outside it.
    ReportDocument fittedTo(const QRectF& printable) const;
    // The texts of this layout of pre-printed stock that stand outside a printable area (what the
    // printer cannot reach), each with its page; empty for any other document. What a printer
    // cannot print is asked of the document fitted to its area.
    QStringList unreachable(const QRectF& printable) const;
    // Paints one page on a painter whose device has the paper's top left corner at its origin
    // (a printer in full-page mode, a PDF writer without margins, an image), placed as given.
    // `drawn`, when given, receives the rectangle each drawing step covers on the paper (mm).
    void paintPage(QPainter& painter, int index, const PagePlacement& at = {}, QList<QRectF>* drawn = nullptr) const;
    // Every page's text, top to bottom, for checks and searches.
    QStringList pageTexts() const;
};

// A flowing report: header and footer bands on every page, and a body of blocks, paragraphs and
// tables laid out top to bottom across as many pages as it needs. There is no limit on rows.
class Report {
public:
    using BandFn = std::function<void(ReportCanvas&, const PageInfo&)>;
    using BlockFn = std::function<void(ReportCanvas&)>;

    PageSetup page;
    QString title; // the PDF's title and the preview's caption
    double headerHeight = 0; // mm, inside the top margin's line
    double footerHeight = 0;
    BandFn header;     // drawn on every page once the page count is known
    BandFn footer;
    BandFn background; // drawn first on every page, over the whole content area
    // Drawn at the top of the body of every page that continues the one before (not the first page
    // of the report or of a section), so that such a page names its document and shows its column
    // headings where the heading block prints only once.
    double continuationHeight = 0;
    BandFn continuation;

    // A fixed block kept whole on one page (a heading block, a signature block, fields at positions).
    void block(double height, BlockFn draw);
    // Keeps the block added last on the page of the block that follows it (the last row of a note
    // with its signature block), so that the one after never stands alone on a page.
    void keepWithNext();
    // Wrapped text that may continue on the next page.
    void paragraph(const QString& text, const QFont& font = reportFont(9), Qt::Alignment align = Qt::AlignLeft);
    void table(const ReportTable& table);
    void space(double height);
    void pageBreak();
    // Starts a section (one document of a multi-document print) on a new page; the pages of the
    // section carry its key and are numbered on their own in PageInfo::sectionPage/sectionPages.
    void section(const QString& key);

    // The pages; `printScale` is the scale they will print at (ReportDocument::fittedTo).
    ReportDocument layout(double printScale = 1.0) const;

private:
    struct Item;
    Item& add(); // a new item at the end of the body
    QList<std::shared_ptr<Item>> m_items;
};

// A sheet of labels: `across` labels side by side and `down` label rows per page, filled left to
// right and top to bottom. Positions are in mm from the content area's top left corner; the label
// columns and rows are evenly spaced by the pitch unless columnX / rowY give each one's position.
struct LabelSheet {
    struct Slot {
        int index = -1;  // the label's number from 0; -1 for an empty position of the last row
        int row = 0;     // label row on its page
        int column = 0;
    };
    PageSetup page;
    QString title;
    int across = 1;
    int down = 1;
    QSizeF label{50, 25};
    QSizeF pitch;         // from one label's corner to the next; 0 in a direction: the label's size
    QPointF origin;       // the first label's corner
    QList<double> columnX; // optional
    QList<double> rowY;    // optional
    int count = 0;
    bool fillLastRow = false; // draw the empty positions of the last row too (with index -1)
    bool preprinted = false;  // values alone on pre-printed stock (ReportDocument::preprinted)
    std::function<void(ReportCanvas&, const Slot&)> draw;

    // `reach`: pre-printed stock laid out for the part of the paper a printer reaches (mm from the
    // paper's corner; null: all of it), each field fitted into the part of its box inside it.
    ReportDocument layout(double printScale = 1.0, const QRectF& reach = {}) const;
};

// Output. Every failure throws DbError with a message for the user; none is reported as success.
// A PDF file replaces an existing one only when it has been written whole; its folder is created when
// missing; a document without pages gives a file with one empty page. Its pages are the layout's own
// paper, printable to the edges: the same as the printer's page of that paper without margins.
void writePdf(const ReportDocument& doc, const QString& path);
inline void writePdf(const Report& report, const QString& path) { writePdf(report.layout(), path); }
inline void writePdf(const LabelSheet& sheet, const QString& path) { writePdf(sheet.layout(), path); }

// What the user is told of a PDF file written: "<file> generation completed" and the folder it is in.
QString pdfWrittenMessage(const QString& path);

// Sets the printer to the document's paper and orientation, in full-page mode. A printer keeps its
// margins, which tell what it cannot print; a PDF file has none.
void setUpPrinter(const ReportDocument& doc, QPrinter& printer);
// The part of the printer's paper it prints on, in mm from the paper's corner, in the page's own
// orientation: the printer's own size of the paper chosen (a PPD's A4 is 595 x 842 pt) less the
// printer's margins (never less than those it cannot print, turned with a landscape page), and on a
// printer half a point less at every edge (its driver's paper may be a fraction of a point off the
// whole points it is known in).
QRectF printableArea(const QPrinter& printer);
// Prints on a printer already chosen (its page range is honoured), whatever paper it has: each page
// placed in the printable area (ReportDocument::placement). The preview prints through here too.
// `drawn`, when given, receives for each page printed the rectangles its drawing covers (mm).
void printReport(const ReportDocument& doc, QPrinter& printer, QList<QList<QRectF>>* drawn = nullptr);

// The question put before pre-printed stock is printed where the printer cannot reach some of its
// fields (the text names them); true prints all the same.
using UnreachableQuestion = std::function<bool(const QString& question)>;

// A print settled before anything that records it (a label run) is written.
struct ChosenPrint {
    // The printer or PDF file chosen, set up for the document; null where the user cancelled the
    // print dialog or answered no to the question (nothing was printed).
    std::shared_ptr<QPrinter> printer;
    QString answered; // the question answered yes (empty where none was put), not to be put again
};
// Settles a print before it is recorded: the print dialog first (the workstation's default printer
// preselected; the document's paper and orientation are kept whatever the dialog put in), then every
// refusal the program makes for what was chosen: a printer or a PDF file must be chosen, a PDF file
// must be writable (checked by opening it; a file the check made is removed again), and pre-printed
// stock with fields that printer cannot reach, fitted to its printable area, prints only where `ask`
// answers yes. Throws DbError, saying that nothing was printed, where there is neither printer nor
// file, the file cannot be written, or the fields cannot be reached and there is no question.
ChosenPrint choosePrint(const ReportDocument& doc, QWidget* parent, const UnreachableQuestion& ask);

// The preview window (print from its tool bar); the caller shows it and owns it. A failure to print
// from it reaches onError. Its Print asks for the printer and prints on the paper and orientation
// the preview shows (what the print dialog chose of them is set back). Pre-printed stock with a
// field that printer cannot reach is printed only when `askUnreachable` answers true; without it
// nothing is printed and onError names the fields.
QPrintPreviewDialog* createPreview(const ReportDocument& doc, QWidget* parent,
                                   std::function<void(const QString&)> onError = {},
                                   UnreachableQuestion askUnreachable = {});
// The preview of a print settled with choosePrint, on the printer or file chosen: its Print prints
// there, on the paper and orientation the preview shows, without a dialog and without the question
// answered before; its tools that turn the page or set it up again are off, as the paper was settled
// with the printer. A failure of the printing itself reaches onError.
QPrintPreviewDialog* createPreview(const ReportDocument& doc, QWidget* parent, const ChosenPrint& chosen,
                                   std::function<void(const QString&)> onError = {},
                                   UnreachableQuestion askUnreachable = {});
// Shows the preview window not modal, in front, at the left edge of the screen that holds the main
// window and wholly on it (placeWhollyOnScreen); it deletes itself
// when closed. `name` becomes its object name (the printout's name, by which tests find it).
QPrintPreviewDialog* showPreview(const ReportDocument& doc, QWidget* parent, const QString& name,
                                 std::function<void(const QString&)> onError = {},
                                 UnreachableQuestion askUnreachable = {});
// The same for a print settled with choosePrint (createPreview above).
QPrintPreviewDialog* showPreview(const ReportDocument& doc, QWidget* parent, const QString& name,
                                 const ChosenPrint& chosen, std::function<void(const QString&)> onError = {},
                                 UnreachableQuestion askUnreachable = {});
// The same for a report laid out here: a failure to lay it out reaches onError and gives nullptr.
QPrintPreviewDialog* showPreview(const Report& report, QWidget* parent, const QString& name,
                                 std::function<void(const QString&)> onError = {});
// Enables or disables the print tool of a preview's tool bar (a user who may only view); nullptr: nothing.
void setPreviewPrintEnabled(QPrintPreviewDialog* preview, bool enabled);
// Shows the preview modally; throws DbError when printing from it failed.
void previewReport(const ReportDocument& doc, QWidget* parent);
inline void previewReport(const Report& report, QWidget* parent) { previewReport(report.layout(), parent); }
inline void previewReport(const LabelSheet& sheet, QWidget* parent) { previewReport(sheet.layout(), parent); }

} // namespace tarex
