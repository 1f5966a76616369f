#include "PrintQueue.h"
#include "ReadBack.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "platform/DbError.h"
#include "platform/Report.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QPrintDialog>
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const double kPointsPerMm = 72.0 / 25.4;

// A stock register of `rows` lines in two divisions, headed on every page and numbered "n of m".
Report stockRegister(int rows)
{
    Report r;
    r.title = QStringLiteral("Stock Register");
    r.headerHeight = 14;
    r.header = [](ReportCanvas& c, const PageInfo&) {
        c.setFont(reportFont(12, true));
        c.text(QRectF(0, 0, c.width(), 7), QStringLiteral("TAREX PLANT STOCK REGISTER"), Qt::AlignHCenter);
        c.hline(12, 0, c.width());
    };
    r.footerHeight = 8;
    r.footer = [](ReportCanvas& c, const PageInfo& p) {
        c.text(QRectF(0, 2, c.width(), 5), QStringLiteral("Page ") + p.nOfM(), Qt::AlignRight);
    };
    ReportTable t;
    t.columns = {{QStringLiteral("Sr."), 12, Qt::AlignRight},
                 {QStringLiteral("Material"), 0},
                 {QStringLiteral("Qty"), 30, Qt::AlignRight, 3},
                 {QStringLiteral("Amount"), 30, Qt::AlignRight, 2}};
    t.groupTotals = true;
    t.reportTotal = true;
    t.totalCaptionColumn = 1;
    for (int i = 1; i <= rows; ++i)
        t.addRow({QString::number(i), QStringLiteral("ROW%1 MATERIAL").arg(i, 4, 10, QLatin1Char('0')),
                  QStringLiteral("0.125"), QStringLiteral("10.10")},
                 i <= rows / 2 ? QStringLiteral("PH - PHARMA") : QStringLiteral("EX - EXPORT"));
    r.table(t);
    r.block(20, [](ReportCanvas& c) {
        c.text(QRectF(0, 10, 60, 6), QStringLiteral("Prepared By"));
        c.text(QRectF(c.width() - 60, 10, 60, 6), QStringLiteral("Authorised By"), Qt::AlignRight);
    });
    return r;
}

int count(const QString& text, const QString& word) { return int(text.count(word)); }

} // namespace

class TstReport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        // A print server that is not there, before any printer is looked up: this workstation has no
        // printer.
        QVERIFY(dir.isValid());
        qputenv("CUPS_SERVER", dir.filePath(QStringLiteral("no-server.sock")).toUtf8());
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
    }

    // The register flows over two pages: the heading, the table heading and "n of 2" on both, every
    // row once, exact group and report totals, the signature block at the end.
    void twoPageReportToPdf()
    {
        Report r = stockRegister(50);
        const ReportDocument doc = r.layout();
        QCOMPARE(doc.pageCount(), 2);
        const QString pdf = dir.filePath(QStringLiteral("register.pdf"));
        TRY_DB(writePdf(doc, pdf));

        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 2);
        for (int p = 0; p < 2; ++p) {
            QVERIFY2(pages[p].contains(QStringLiteral("TAREX PLANT STOCK REGISTER")), qPrintable(pages[p]));
            QVERIFY(pages[p].contains(QStringLiteral("Material")));
            QVERIFY(pages[p].contains(QStringLiteral("Page %1 of 2").arg(p + 1)));
        }
        const QString all = pages.join(QString());
        for (int i = 1; i <= 50; ++i)
            QCOMPARE(count(all, QStringLiteral("ROW%1 MATERIAL").arg(i, 4, 10, QLatin1Char('0'))), 1);
        QVERIFY(all.contains(QStringLiteral("PH - PHARMA")));
        QVERIFY(all.contains(QStringLiteral("EX - EXPORT")));
        // 25 x 0.125 and 25 x 10.10 per division; 50 of each in all.
        QCOMPARE(count(all, QStringLiteral("3.125")), 2);
        QCOMPARE(count(all, QStringLiteral("252.50")), 2);
        QVERIFY(all.contains(QStringLiteral("6.250")));
        QVERIFY(all.contains(QStringLiteral("505.00")));
        QVERIFY(pages[1].contains(QStringLiteral("Authorised By")));
        QVERIFY(!pages[0].contains(QStringLiteral("Authorised By")));
    }

    // No fixed record store: a long document keeps every line, and a cell too long for its column
    // wraps onto more lines instead of being cut.
    void longDocumentKeepsEveryLine()
    {
        Report r = stockRegister(1500);
        ReportTable wide;
        wide.columns = {{QStringLiteral("Remark"), 30}};
        wide.addRow({QStringLiteral("ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN TWELVE")});
        r.table(wide);
        const ReportDocument doc = r.layout();
        QVERIFY(doc.pageCount() > 20);
        const QString all = doc.pageTexts().join(QLatin1Char('\n'));
        QVERIFY(all.contains(QStringLiteral("ROW1500 MATERIAL")));
        QCOMPARE(count(all, QStringLiteral(" MATERIAL")), 1500);
        QVERIFY(all.contains(QStringLiteral("187.500"))); // 1500 x 0.125, exact
        QVERIFY(all.contains(QStringLiteral("TWELVE")));
        QVERIFY(!all.contains(QStringLiteral("ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN TWELVE")));
    }

    // A word-wrap never breaks a number at a slash inside it ("STP/RM/" and "001"): at every width
    // at which the number fits on a line it stands whole on one; a slash between words still breaks.
    void slashNumbersStayWhole()
    {
        const QFont font(QStringLiteral("Arial"), 10);
        const QString text = QStringLiteral("The material complies with respect to the above as per STP/RM/001 today");
        const double word = ReportCanvas::textWidth(font, QStringLiteral("STP/RM/001"));
        int widths = 0;
        for (double width = word + 1; width < ReportCanvas::textWidth(font, text); width += 0.5, ++widths) {
            const QStringList lines = ReportCanvas::wrap(font, width, text);
            QCOMPARE(lines.join(QLatin1Char(' ')), text);
            QVERIFY2(lines.filter(QStringLiteral("STP/RM/001")).size() == 1, qPrintable(lines.join(QLatin1Char('|'))));
        }
        QVERIFY(widths > 50);
        QCOMPARE(ReportCanvas::wrap(font, ReportCanvas::textWidth(font, QStringLiteral("PACKED AND/")) + 0.5,
                                    QStringLiteral("PACKED AND/ OR SEALED")),
                 (QStringList{QStringLiteral("PACKED AND/"), QStringLiteral("OR SEALED")}));
    }

    // The printer and the preview paint the same pages as the PDF file.
    void printerAndPreviewShowTheSamePages()
    {
        const ReportDocument doc = stockRegister(50).layout();
        const QString viaPrinter = dir.filePath(QStringLiteral("printer.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(doc, printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(viaPrinter);
        TRY_DB(printReport(doc, printer));
        const QStringList pages = pdfPages(viaPrinter);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages[1].contains(QStringLiteral("Page 2 of 2")));
        QVERIFY(pages[1].contains(QStringLiteral("ROW0050 MATERIAL")));

        std::unique_ptr<QPrintPreviewDialog> preview(createPreview(doc, nullptr));
        preview->show();
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        QVERIFY(view);
        QTRY_COMPARE(view->pageCount(), 2);
        // It opens readable: fitted to the page's width, not shrunk to a whole page.
        QCOMPARE(view->zoomMode(), QPrintPreviewWidget::FitToWidth);
        QVERIFY(preview->width() > 692);
    }

    // Sections number their own pages: a document per section in one print.
    void sectionsNumberTheirOwnPages()
    {
        Report r;
        r.footerHeight = 6;
        r.footer = [](ReportCanvas& c, const PageInfo& p) {
            c.text(QRectF(0, 0, c.width(), 5), p.section + QStringLiteral(" page ") + p.sectionNOfM() +
                                                   QStringLiteral(" sheet ") + p.nOfM());
        };
        for (const QString& note : {QStringLiteral("NOTE-A"), QStringLiteral("NOTE-B")}) {
            r.section(note);
            ReportTable t;
            t.columns = {{QStringLiteral("Line"), 0}};
            for (int i = 0; i < (note == QStringLiteral("NOTE-A") ? 80 : 3); ++i)
                t.addRow({QString::number(i)});
            r.table(t);
        }
        const QStringList pages = r.layout().pageTexts();
        QCOMPARE(pages.size(), 3);
        QVERIFY(pages[0].contains(QStringLiteral("NOTE-A page 1 of 2 sheet 1 of 3")));
        QVERIFY(pages[1].contains(QStringLiteral("NOTE-A page 2 of 2 sheet 2 of 3")));
        QVERIFY(pages[2].contains(QStringLiteral("NOTE-B page 1 of 1 sheet 3 of 3")));
    }

    // A quarantine sheet: four labels across at their columns, rows down the page; the empty positions
    // of the last row print the label's fixed parts without values.
    void labelSheetPlacesFourAcross()
    {
        LabelSheet s;
        s.page.size = QPageSize(QPageSize::A4);
        s.page.orientation = QPageLayout::Landscape;
        s.page.margins = QMarginsF(5, 5, 5, 5);
        s.across = 4;
        s.down = 3;
        s.label = QSizeF(2.75 * 25.4, 2.55 * 25.4);
        s.pitch = QSizeF(0, 2.59 * 25.4);
        s.columnX = {0.2 * 25.4, 3.0 * 25.4, 5.8 * 25.4, 8.65 * 25.4};
        s.count = 6;
        s.fillLastRow = true;
        s.draw = [](ReportCanvas& c, const LabelSheet::Slot& slot) {
            c.rect(QRectF(0, 0, c.width(), c.height()));
            c.setFont(reportFont(18, true));
            c.text(QRectF(0, 1, c.width(), 9), QStringLiteral("QUARANTINE"), Qt::AlignHCenter);
            c.setFont(reportFont(9));
            if (slot.index >= 0)
                c.text(QRectF(2, 12, c.width() - 4, 5), QStringLiteral("LOT%1").arg(slot.index + 1));
        };
        const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
        TRY_DB(writePdf(s, pdf));

        const QList<PdfWord> words = pdfWords(pdf);
        QList<PdfWord> headings, values;
        for (const PdfWord& w : words) {
            if (w.text == QStringLiteral("QUARANTINE"))
                headings << w;
            else if (w.text.startsWith(QStringLiteral("LOT")))
                values << w;
        }
        QCOMPARE(headings.size(), 8);
        QCOMPARE(values.size(), 6);
        std::sort(headings.begin(), headings.end(), [](const PdfWord& a, const PdfWord& b) {
            return qAbs(a.box.top() - b.box.top()) > 1 ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
        });
        const double rowPitch = 2.59 * 72;
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(headings[i].page, 0);
            QVERIFY(qAbs(headings[i].box.top() - headings[i % 4].box.top() - (i / 4) * rowPitch) < 1);
            const double labelLeft = (5 + s.columnX[i % 4]) * kPointsPerMm;
            const double labelCentre = labelLeft + 2.75 * 72 / 2;
            QVERIFY2(qAbs(headings[i].box.center().x() - labelCentre) < 2,
                     qPrintable(QStringLiteral("label %1 centred at %2, expected %3").arg(i).arg(headings[i].box.center().x()).arg(labelCentre)));
        }
        for (const PdfWord& v : values) // values only in the first six positions
            QVERIFY(v.box.top() < headings[4].box.top() + rowPitch / 2 && (v.box.top() < headings[4].box.top() || v.box.left() < headings[6].box.left()));

        // 13 labels four across and three rows down: two pages, the second with one row.
        s.count = 13;
        s.fillLastRow = false;
        const ReportDocument doc = s.layout();
        QCOMPARE(doc.pageCount(), 2);
        QCOMPARE(doc.pageTexts().at(1).count(QStringLiteral("QUARANTINE")), 1);
        s.count = 0;
        QCOMPARE(s.layout().pageCount(), 0);
    }

    // A PDF that cannot be written is an error the caller must see; an existing file stays whole.
    void unwritablePdfIsAnError()
    {
        const Report r = stockRegister(3);
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QStringList bad = {dir.filePath(QStringLiteral("not-a-folder/out.pdf")), dir.path(), QString()};
        for (const QString& path : bad) {
            try {
                writePdf(r, path);
                QFAIL(qPrintable(QStringLiteral("no error for ") + path));
            } catch (const DbError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("PDF file")), qPrintable(e.message()));
            }
        }

        // Rewriting a file replaces it whole.
        const QString pdf = dir.filePath(QStringLiteral("again/SRN.PDF"));
        TRY_DB(writePdf(r, pdf));
        TRY_DB(writePdf(stockRegister(50), pdf));
        QCOMPARE(pdfPages(pdf).size(), 2);
    }

    // A print is settled before anything that records it is written. Without a printer the print
    // dialog offers a PDF file only: nothing chosen is refused as no printer, a folder or a file that
    // cannot be made as a file that cannot be written; a file that can be written is the print's,
    // printable to its edges, and the check leaves a file it made nowhere and one that was there as
    // it was. Cancel gives no printer. No question is put for a plain report.
    void printIsSettledFirst()
    {
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("this machine has a printer");
        const ReportDocument doc = stockRegister(3).layout();
        bool asked = false;
        const UnreachableQuestion ask = [&asked](const QString&) { return asked = true; };
        const QString made = dir.filePath(QStringLiteral("settled/new.pdf"));
        const QString there = dir.filePath(QStringLiteral("settled/there.pdf"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("settled"))));
        writeBytes(there, "kept");
        const QString blocker = dir.filePath(QStringLiteral("settled/plain"));
        writeBytes(blocker, "x");
        PrintDialogAnswers dialogs;
        struct Case {
            const char* name;
            PrintDialogAnswers::Answer answer;
            QString refused; // what the refusal says; empty: the print is chosen
        };
        const QList<Case> cases = {
            {"nothing chosen",
             [](QPrintDialog* d) {
                 if (auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers")))
                     printers->setCurrentIndex(-1);
                 d->accept();
             },
             QStringLiteral("no printer")},
            {"a folder", PrintDialogAnswers::file(dir.path()), QStringLiteral("a folder has that name")},
            {"a file in a file", PrintDialogAnswers::file(blocker + QStringLiteral("/out.pdf")),
             QStringLiteral("cannot be written")},
            {"a new file", PrintDialogAnswers::file(made), {}},
            {"a file there", PrintDialogAnswers::file(there), {}},
        };
        for (const Case& c : cases) {
            dialogs.queue(c.answer);
            try {
                const ChosenPrint chosen = choosePrint(doc, nullptr, ask);
                QVERIFY2(c.refused.isEmpty(), c.name);
                QVERIFY2(chosen.printer, c.name);
                QCOMPARE(chosen.printer->outputFormat(), QPrinter::PdfFormat);
                QCOMPARE(printableArea(*chosen.printer), QRectF(QPointF(0, 0), doc.page.paper()));
            } catch (const DbError& e) {
                QVERIFY2(!c.refused.isEmpty(), qPrintable(QLatin1String(c.name) + QStringLiteral(": ") + e.message()));
                QVERIFY2(e.message().startsWith(QStringLiteral("Nothing was printed")) && e.message().contains(c.refused),
                         qPrintable(e.message()));
            }
        }
        QCOMPARE(dialogs.shown(), int(cases.size()));
        QVERIFY(!QFileInfo::exists(made));
        QVERIFY(!QFileInfo::exists(blocker + QStringLiteral("/out.pdf")));
        QCOMPARE(readBytes(there), QByteArray("kept"));
        QVERIFY(!asked);

        dialogs.queue(PrintDialogAnswers::cancel());
        QVERIFY(!choosePrint(doc, nullptr, ask).printer);
        QVERIFY(!asked);
    }

    void imagesAndMissingLogo()
    {
        ReportPage page;
        ReportCanvas c(page, QPointF(10, 10), 100, 50);
        QVERIFY(!c.imageFile(QRectF(0, 0, 20, 20), dir.filePath(QStringLiteral("missing.jpg"))));
        QImage logo(200, 100, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QVERIFY(c.image(QRectF(0, 0, 40, 40), logo));
        QCOMPARE(page.ops.size(), 1);
        QCOMPARE(page.ops[0].rect, QRectF(10, 20, 40, 20)); // kept in proportion, centred in its box
    }
};

QTEST_MAIN(TstReport)
#include "tst_report.moc"
