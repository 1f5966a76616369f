#include "platform/Report.h"
#include "platform/ReportMeasure.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "platform/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include <utility>

namespace tarex {

using namespace reportmeasure;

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
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return QRectF(QPointF(0, 0), paper).marginsRemoved(m);
    paper = QSizeF(layout.pageSize().sizePoints()) * (kMmPerInch / 72.0);
    if (layout.orientation() == QPageLayout::Landscape)
        paper.transpose();
    // Those whole points are the driver's paper rounded (a driver's A4 may be 595.44 x 841.68 pt),
    // and a driver may set the page on the paper's lower left corner: the page's top and right edge
    // may then stand up to half a point off the paper's (turned with a landscape page; a rule at the
    // top stood 0.11 mm above what the printer prints). The area keeps that half point from every
    // edge.
    constexpr double half = 0.5 * kMmPerInch / 72.0;
    return QRectF(QPointF(0, 0), paper).marginsRemoved(m).adjusted(half, half, -half, -half);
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
// printed only when the question (where there is one) is answered yes, or was answered yes before
// (`answeredBefore`: the same printer and fields); else DbError names them. False when the user
// chose not to print. The question put, or empty where none is: `answered` receives it.
bool mayPrintUnreachable(const ReportDocument& doc, const QPrinter& printer, const UnreachableQuestion& ask,
                         QString* answered = nullptr, const QString& answeredBefore = {})
{
    // What the printer cannot reach of the stock as it prints there, each field in the part of its
    // box the printer reaches where it fits.
    const QRectF area = printableArea(printer);
    const QStringList fields = doc.fittedTo(area).unreachable(area);
    if (fields.isEmpty())
        return true;
    const QString named = fields.mid(0, 12).join(QLatin1Char('\n')) +
                          (fields.size() > 12 ? QStringLiteral("\n... and %1 more").arg(fields.size() - 12) : QString());
    const QString question = QStringLiteral("The printer %1 cannot print these fields where the pre-printed stock has "
                                            "them (too near the paper's edge); they would come out cut or not at all:"
                                            "\n%2\n\nPrint all the same?")
                                 .arg(printer.printerName(), named);
    if (!answeredBefore.isEmpty() && question == answeredBefore)
        return true;
    if (!ask)
        throw DbError(QStringLiteral("Nothing was printed: the printer %1 cannot print these fields where the pre-printed "
                                     "stock has them (too near the paper's edge):\n%2")
                          .arg(printer.printerName(), named));
    if (answered)
        *answered = question;
    return ask(question);
}

// The print dialog on the printer; false when the user cancels. The paper and orientation the
// printer had are set back (the dialog puts the queue's default paper in), so that what prints is
// what was laid out and shown; a PDF file chosen has no margins, as setUpPrinter gives it. With
// `everyPage` no range of pages can be chosen: what a record says was printed prints whole.
bool askForPrinter(QPrinter& printer, int pages, QWidget* parent, bool everyPage = false)
{
    const QPageLayout shown = printer.pageLayout();
    QPrintDialog ask(&printer, parent);
    ask.setMinMax(1, qMax(1, pages));
    if (everyPage) {
        printer.setPrintRange(QPrinter::AllPages);
        ask.setOption(QAbstractPrintDialog::PrintPageRange, false);
        ask.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        ask.setOption(QAbstractPrintDialog::PrintSelection, false);
    }
    if (ask.exec() != QDialog::Accepted)
        return false;
    if (everyPage)
        printer.setPrintRange(QPrinter::AllPages);
    if (!printer.setPageSize(shown.pageSize())) // another printer's own size of the same paper
        printer.setPageSize(QPageSize(shown.pageSize().id()));
    printer.setPageOrientation(shown.orientation());
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return true;
}

// What a print goes to must be there: a printer, or a PDF file that can be written. The file is
// opened for writing to know it: a file this check made is removed again, one that was there is
// left as it was. Throws DbError saying that nothing was printed.
void checkPrintTarget(const QPrinter& printer)
{
    const QString path = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (path.trimmed().isEmpty()) {
        if (printer.outputFormat() == QPrinter::NativeFormat && printer.isValid() && !printer.printerName().isEmpty())
            return;
        throw DbError(QStringLiteral("Nothing was printed: no printer was chosen, nor a PDF file (this workstation has "
                                     "no printer set as its default)."));
    }
    const QString shown = QDir::toNativeSeparators(path);
    const auto refused = [&shown](const QString& why) {
        return DbError(QStringLiteral("Nothing was printed: the PDF file %1 cannot be written: %2").arg(shown, why));
    };
    if (QFileInfo(path).isDir())
        throw refused(QStringLiteral("a folder has that name."));
    QFile made(path);
    if (made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        made.close();
        made.remove();
        return;
    }
    QFile there(path);
    if (!there.exists())
        throw refused(made.errorString());
    if (!there.open(QIODevice::WriteOnly | QIODevice::Append))
        throw refused(there.errorString());
}

// The preview's Print: on a printer not `chosen` yet the print dialog first, on the preview's printer
// (the paper and orientation the preview shows kept); then what it prints on is checked, the question
// answered before not put again, and it prints there.
void printFromPreview(QPrintPreviewDialog* dialog, const ReportDocument& doc,
                      const std::function<void(const QString&)>& onError, const UnreachableQuestion& askUnreachable,
                      bool chosen, const QString& answered = {})
{
    QPrinter* printer = dialog->printer();
    if (!chosen && !askForPrinter(*printer, doc.pageCount(), dialog))
        return;
    try {
        checkPrintTarget(*printer);
        if (!mayPrintUnreachable(doc, *printer, askUnreachable, nullptr, answered))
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

// The preview window on its own printer, or on `chosen` (kept as long as the window): its pages are
// painted by printReport, and its Print tool runs `print`.
QPrintPreviewDialog* newPreview(const ReportDocument& doc, QWidget* parent, const std::shared_ptr<QPrinter>& chosen,
                                const std::function<void(const QString&)>& onError,
                                const std::function<void(QPrintPreviewDialog*, const ReportDocument&)>& print)
{
    auto* dialog = chosen ? new QPrintPreviewDialog(chosen.get(), parent) : new QPrintPreviewDialog(parent);
    if (!chosen)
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
    // The chosen printer lives as long as this connection: until the window itself is gone.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [shared, onError, chosen](QPrinter* printer) {
        try {
            printReport(*shared, *printer);
        } catch (const DbError& e) {
            if (onError)
                onError(e.message());
        }
    });
    const QString printText = QPrintPreviewDialog::tr("Print");
    for (QToolBar* bar : dialog->findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (action->text() == printText) {
                QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
                QObject::connect(action, &QAction::triggered, dialog, [dialog, shared, print] { print(dialog, *shared); });
            }
    return dialog;
}

} // namespace

ChosenPrint choosePrint(const ReportDocument& doc, QWidget* parent, const UnreachableQuestion& ask)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    setUpPrinter(doc, *printer);
    ChosenPrint chosen;
    if (!askForPrinter(*printer, doc.pageCount(), parent, true))
        return chosen;
    checkPrintTarget(*printer);
    if (!mayPrintUnreachable(doc, *printer, ask, &chosen.answered)) {
        chosen.answered.clear();
        return chosen;
    }
    chosen.printer = std::move(printer);
    return chosen;
}

QPrintPreviewDialog* createPreview(const ReportDocument& doc, QWidget* parent,
                                   std::function<void(const QString&)> onError, UnreachableQuestion askUnreachable)
{
    return newPreview(doc, parent, nullptr, onError,
                      [onError, askUnreachable](QPrintPreviewDialog* dialog, const ReportDocument& shown) {
                          printFromPreview(dialog, shown, onError, askUnreachable, false);
                      });
}

QPrintPreviewDialog* createPreview(const ReportDocument& doc, QWidget* parent, const ChosenPrint& chosen,
                                   std::function<void(const QString&)> onError, UnreachableQuestion askUnreachable)
{
    if (!chosen.printer)
        return createPreview(doc, parent, std::move(onError), std::move(askUnreachable));
    // The printer and the question were settled before: Print prints there at once.
    QPrintPreviewDialog* dialog =
        newPreview(doc, parent, chosen.printer, onError,
                   [onError, askUnreachable, answered = chosen.answered](QPrintPreviewDialog* dialog,
                                                                          const ReportDocument& shown) {
                       printFromPreview(dialog, shown, onError, askUnreachable, true, answered);
                   });
    // The paper and its turn were settled with the printer too: a sheet turned or set up again here
    // could meet a printer's edge after what it prints was recorded.
    const QStringList settled{QPrintPreviewDialog::tr("Portrait"), QPrintPreviewDialog::tr("Landscape"),
                              QPrintPreviewDialog::tr("Page setup")};
    for (QToolBar* bar : dialog->findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (settled.contains(action->text()))
                action->setEnabled(false);
    return dialog;
}

QString pdfWrittenMessage(const QString& path)
{
    const QFileInfo file(path);
    return file.fileName() + QStringLiteral(" generation completed\nFolder: ") + QDir::toNativeSeparators(file.absolutePath());
}

namespace {

// Shows a preview made for it: not modal, in front, wholly on the screen; it deletes itself when closed.
QPrintPreviewDialog* showMade(QPrintPreviewDialog* preview, const QString& name)
{
    preview->setObjectName(name);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setModal(false);
    preview->show();
    placeWhollyOnScreen(preview, true);
    preview->raise();
    preview->activateWindow();
    return preview;
}

} // namespace

QPrintPreviewDialog* showPreview(const ReportDocument& doc, QWidget* parent, const QString& name,
                                 std::function<void(const QString&)> onError, UnreachableQuestion askUnreachable)
{
    return showMade(createPreview(doc, parent, std::move(onError), std::move(askUnreachable)), name);
}

QPrintPreviewDialog* showPreview(const ReportDocument& doc, QWidget* parent, const QString& name,
                                 const ChosenPrint& chosen, std::function<void(const QString&)> onError,
                                 UnreachableQuestion askUnreachable)
{
    return showMade(createPreview(doc, parent, chosen, std::move(onError), std::move(askUnreachable)), name);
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
