/*
 * Exercises the store receipt note from its printed number and file name through to the finished
 * page. The main path saves a receipt through ReceiptStore in a seeded catalog, shows it with
 * viewStoreReceiptNote, then reads the text and word positions back from the PDF; the long note
 * skips the catalog and feeds its data straight to the report. The tests share one temporary home
 * folder, the session and the list of shown messages. Messages are therefore cleared and windows
 * closed around each run, and tests that depend on a PDF being absent remove old files first.
 */
#include "ReadBack.h"
#include "SeededCatalog.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "platform/DataFolder.h"
#include "receipt/ReceiptStore.h"
#include "receipt/StoreReceiptNote.h"

#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
// Two two-digit years run together: 2425 prints as 24-25 in the note's number and stays 2425 in
// the voucher detail used before GST.
constexpr int kYear = 2425;
const QDate kDay(2024, 6, 10);

// A catalog with a supplier, two materials and a third party.
struct Catalog {
    // RM0002 is seeded with the unit NOS and RM0001 without one; the page checks expect KG for the
    // latter, so changing either entry changes the expected quantities.
    explicit Catalog(const QString& backend)
        : seeded(backend, QStringLiteral("srn"), QStringLiteral("ACME CHEMICALS PVT LTD"),
                 {{QStringLiteral("RM0001"), QStringLiteral("ACETONE")},
                  {QStringLiteral("RM0002"), QStringLiteral("LACTOSE"), QStringLiteral("NOS")}}),
          cat(seeded.scratch())
    {
        // Party 4 is the code that the first line of twoLineNote() carries, which is what makes
        // that line print "for ZENITH LABS".
        cat.db().exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (4, 'ZENITH LABS')"));
    }
    Db& db() { return cat.db(); }
    // Must stay declared before `cat`: members are initialised in declaration order, and `cat`
    // refers to an object obtained from this one.
    SeededCatalog seeded;
    ScratchCatalog& cat;
};

// A party code of -99 means the line has no third party, so nothing is printed after its remark.
// Both quantities are passed separately because the note prints them in separate columns.
ReceiptLine line(const QString& item, const QString& batch, double docQty, double qty, int party)
{
    ReceiptLine l;
    l.itemCode = item;
    l.mfgCode = -99;
    l.partyCode = party;
    l.batch = batch;
    l.mfg = QStringLiteral("01/2024");
    l.exp = QStringLiteral("12/2026");
    l.rate = 10;
    l.docQty = docQty;
    l.qty = qty;
    l.gst = {9, 9, 0};
    l.remark = QStringLiteral("4 DRUMS");
    l.arNo = untestedArNo(QStringLiteral("RM"));
    l.arDate = kDay;
    return l;
}

// The number is left unset: saving fills it in, while unwritablePdf(), which never saves, sets its
// own.
GoodsReceipt twoLineNote()
{
    GoodsReceipt n;
    n.division = QStringLiteral("PH");
    n.billType = QStringLiteral("RM");
    n.voucherDate = kDay;
    n.billNo = QStringLiteral("  INV/77 ");
    n.billDate = QDate(2024, 6, 8);
    n.supplier = QStringLiteral("0000001");
    n.gateEntryNo = QStringLiteral("GE-311");
    n.receivedBy = QStringLiteral("RAMESH");
    n.transport = -99;
    // The first line has different document and received quantities, 100 and 99.5, so swapped
    // columns would show. The second has 20 in both, which is why "20.000 NOS" is expected twice
    // on the page.
    n.lines = {line(QStringLiteral("RM0001"), QStringLiteral("B12"), 100, 99.5, 4),
               line(QStringLiteral("RM0002"), QStringLiteral("L7"), 20, 20, -99)};
    return n;
}

// Works on the shared session by reference, so the values hold for the whole run. The year code
// has to agree with kYear, because the stores are opened with kYear and the expected texts contain
// 24-25.
void setUpSession()
{
    Session& s = session();
    s.firm.firmName = QStringLiteral("TAREX CHEMICALS LTD");
    s.firm.add1 = QStringLiteral("PLOT 14, MIDC AREA");
    s.firm.city = QStringLiteral("NASHIK");
    s.firm.pin = QStringLiteral("422010");
    s.firm.siteCode = kSite;
    s.yearCode = QString::number(kYear);
    s.userName = QStringLiteral("STORES");
}

// Counts matches that do not overlap, since the search resumes behind each match: "aa" is found
// twice in "aaaa". `what` must not be empty, or the position would never advance and the loop
// would not end.
int count(const QString& text, const QString& what)
{
    int n = 0;
    for (int at = text.indexOf(what); at >= 0; at = text.indexOf(what, at + what.size()))
        ++n;
    return n;
}

// The words of a PDF that read `text`, on page `page`.
QList<PdfWord> wordsOf(const QList<PdfWord>& words, const QString& text, int page = 0)
{
    // Only whole words match, and the order of the input is kept, so first() on the result is the
    // earliest match in that order.
    QList<PdfWord> out;
    for (const PdfWord& w : words)
        if (w.page == page && w.text == text)
            out << w;
    return out;
}

// A twip is 1/1440 inch and a point 1/72 inch, so the factor is 0.05: a left edge of 4950 twips
// lies at 247.5 points.
constexpr double kPtPerTwip = 72.0 / 1440.0;

// The name may belong to a folder or, after unwritablePdf(), to a plain file. Both removals are
// tried; the one that does not apply does nothing, and neither result is checked.
void clearPdfFolder()
{
    const QString folder = DataFolder::path(QStringLiteral("TRXSRNPDF"));
    QDir(folder).removeRecursively();
    QFile::remove(folder);
}

} // namespace

// One TempHome lives as long as the test object, so files written by one test or data row are
// still there for the next.
class TstStoreReceiptNote : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        setUpSession();
    }
    // Qt Test calls this before each data row too, so the exact message counts below start from
    // zero for every backend.
    void init() { Msg::clearShown(); }
    void cleanup() { closeAllWindows(); }

    void numberAndFileName_data()
    {
        QTest::addColumn<QString>("division");
        QTest::addColumn<QString>("billType");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("yearCode");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("file");
        // Numbers are padded to four digits, 12 becoming 0012, and the slashes of the printed form
        // turn into hyphens in the file name.
        QTest::newRow("four digits") << "PH" << "RM" << 12 << 1415 << "PH/RM/0012/14-15" << "PH-RM-0012-14-15.PDF";
        // Four digits is a minimum width: 12345 is printed whole, not cut.
        QTest::newRow("wider number") << "PH" << "PM" << 12345 << 1415 << "PH/PM/12345/14-15" << "PH-PM-12345-14-15.PDF";
        // As an integer, 05-06 loses its leading zero and arrives as 506; it has to be padded back
        // to four digits before it is split.
        QTest::newRow("year code with a leading zero") << "PH" << "RM" << 5 << 506 << "PH/RM/0005/05-06"
                                                       << "PH-RM-0005-05-06.PDF";
        // A division code typed with separators never takes the file out of its folder.
        QTest::newRow("separators in the key") << ".." << "R/" << 1 << 2425 << "../R//0001/24-25" << "__-R_-0001-24-25.PDF";
    }
    void numberAndFileName()
    {
        QFETCH(QString, division);
        QFETCH(QString, billType);
        QFETCH(int, number);
        QFETCH(int, yearCode);
        QFETCH(QString, printed);
        QFETCH(QString, file);
        QCOMPARE(storeReceiptNoteNumber(division, billType, number, yearCode), printed);
        QCOMPARE(storeReceiptNoteFileName(division, billType, number, yearCode), file);
        // Comparing the absolute folder catches a ".." or slash that survived into the file name,
        // since either would change the folder part.
        const QString path = storeReceiptNotePdfPath(division, billType, number, yearCode);
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(home.path()).filePath(QStringLiteral("TRXSRNPDF")));
    }

    // A saved note viewed by its key: the preview, the PDF in TRXSRNPDF with every printed field, the
    // completion message; a second showing writes the same file again.
    void savedNoteToPdf_data() { addBackendRows(); }
    void savedNoteToPdf()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        GoodsReceipt note = twoLineNote();
        // Saving writes the assigned number back into `note`; the first note of a fresh catalog
        // gets 1, the number used in the paths and lookups below.
        TRY_DB(ReceiptStore(cat.db(), kSite, kYear, QStringLiteral("STORES")).save(note));
        QCOMPARE(note.number, 1);

        const QString pdf = DataFolder::path(QStringLiteral("TRXSRNPDF/PH-RM-0001-24-25.PDF"));
        // The home folder is shared by the backend rows, so a PDF left by the previous row would
        // satisfy the existence check below.
        QFile::remove(pdf);
        QPrintPreviewDialog* preview = viewStoreReceiptNote(nullptr, cat.db(), QStringLiteral("PH"), QStringLiteral("RM"), 1);
        QVERIFY(preview);
        QCOMPARE(preview->objectName(), QStringLiteral("StoreReceiptNoteGST"));
        QVERIFY(preview->isVisible());
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        QVERIFY(view);
        // The preview may lay out its pages only once events are processed, so the count is polled
        // instead of read once.
        QTRY_COMPARE(view->pageCount(), 1);
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::lastText(), QStringLiteral("PH-RM-0001-24-25.PDF generation completed\nFolder: ") + QDir::toNativeSeparators(QFileInfo(pdf).absolutePath()));
        QVERIFY(QFileInfo::exists(pdf));

        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        const QString page = pages.first();
        for (const char* text :
             {"TAREX CHEMICALS LTD", "PLOT 14, MIDC AREA", "NASHIK", "422010", "STORE RECEIPT NOTE", "Gate Entry Detail :",
              "GE-311", "Name of Supplier :", "ACME CHEMICALS PVT LTD", "SRN Detail :", "PH/RM/0001/24-25", "INV/77",
              "08/06/2024", "Sr.", "Description of Goods", "Qty As per Doc.", "Qty Received", "Remarks", "ACETONE",
              "Batch No.: B12", "100.000 KG", "99.500 KG", "for ZENITH LABS", "LACTOSE", "Batch No.: L7", "20.000 NOS",
              "Prepared By", "Checked By", "Authorised By", "Initial :", "Date :", "RAMESH", "10/06/2024",
              "F-GNS(XQ)-001-A", "Documents generation on "})
            QVERIFY2(page.contains(QLatin1String(text)), qPrintable(QStringLiteral("%1 missing in:\n%2").arg(text, page)));
        QCOMPARE(count(page, QStringLiteral("STORE RECEIPT NOTE")), 1);
        // "for" stands only before the one line's third party: the line without one has its remark alone.
        QCOMPARE(page.count(QRegularExpression(QStringLiteral("\\bfor\\b"))), 1);
        QCOMPARE(count(page, QStringLiteral("4 DRUMS")), 2);
        QCOMPARE(count(page, QStringLiteral("20.000 NOS")), 2);
        // A note that fits on one page has no page number, unlike the long note below.
        QVERIFY(!page.contains(QStringLiteral("Page 1")));

        // The fields stand in their places: quantities under their headings, the supplier left of the
        // split at 7110, the gate entry right of it, the signature captions in their three columns.
        const QList<PdfWord> words = pdfWords(pdf);
        // Left edge and width are in twips, word boxes in points, with one point of tolerance on
        // each side. For 4950 and 1530 the column runs from 247.5 to 324 points, so words may lie
        // between 246.5 and 325. Every occurrence on the first page has to fit, not just one.
        const auto within = [&](const QString& text, double left, double width) {
            const QList<PdfWord> found = wordsOf(words, text);
            // Without this check the loop would have nothing to reject, and a missing word would
            // pass as being in place.
            if (found.isEmpty())
                return false;
            for (const PdfWord& w : found)
                if (w.box.left() < left * kPtPerTwip - 1 || w.box.right() > (left + width) * kPtPerTwip + 1)
                    return false;
            return true;
        };
        // Lookups take single words, so the quantity is searched without its unit and the captions
        // below by their first word.
        QVERIFY(within(QStringLiteral("100.000"), 4950, 1530));
        QVERIFY(within(QStringLiteral("99.500"), 6570, 1530));
        QVERIFY(within(QStringLiteral("ACETONE"), 1080, 3780));
        QVERIFY(within(QStringLiteral("DRUMS"), 8190, 3240));
        // The supplier field ends at 2610 + 4320 = 6930, short of the split at 7110; the gate
        // entry field starts beyond it at 9090.
        QVERIFY(within(QStringLiteral("ACME"), 2610, 4320));
        QVERIFY(within(QStringLiteral("GE-311"), 9090, 2430));
        // The three signature columns adjoin: 540 + 3600 = 4140 and 4140 + 3690 = 7830.
        QVERIFY(within(QStringLiteral("Prepared"), 540, 3600));
        QVERIFY(within(QStringLiteral("Checked"), 4140, 3690));
        QVERIFY(within(QStringLiteral("Authorised"), 7830, 3690));
        // Heading above the lines, the lines above the signature block.
        const double acetone = wordsOf(words, QStringLiteral("ACETONE")).first().box.top();
        QVERIFY(wordsOf(words, QStringLiteral("Description")).first().box.top() < acetone);
        QVERIFY(acetone < wordsOf(words, QStringLiteral("LACTOSE")).first().box.top());
        QVERIFY(wordsOf(words, QStringLiteral("LACTOSE")).first().box.top() < wordsOf(words, QStringLiteral("Prepared")).first().box.top());

        // Shown again: the file is written again and the message shows again.
        preview->close();
        // Emptying the file instead of deleting it leaves it in place, so only a real rewrite
        // makes the size check below pass.
        QFile::resize(pdf, 0);
        QVERIFY(viewStoreReceiptNote(nullptr, cat.db(), QStringLiteral("PH"), QStringLiteral("RM"), 1));
        QCOMPARE(Msg::shown().size(), 2);
        QCOMPARE(Msg::lastText(), QStringLiteral("PH-RM-0001-24-25.PDF generation completed\nFolder: ") + QDir::toNativeSeparators(QFileInfo(pdf).absolutePath()));
        QVERIFY(QFileInfo(pdf).size() > 0);

        // A number that is not on file gives a message and no preview.
        QVERIFY(!viewStoreReceiptNote(nullptr, cat.db(), QStringLiteral("PH"), QStringLiteral("RM"), 9));
        QCOMPARE(Msg::lastText(), QStringLiteral("The goods receipt note PH/RM/0009/24-25 is not on file."));
    }

    // A note before GST: its voucher detail "year code-number-date", the material's name without batch,
    // quantities without pack, no remark, no GST-only signature texts, and no PDF file kept.
    void preGstNoteToPdf_data() { addBackendRows(); }
    void preGstNoteToPdf()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        GoodsReceipt note = twoLineNote();
        // The flag travels with the saved note: the view below is given only the key, yet has to
        // choose the form used before GST.
        note.preGst = true;
        TRY_DB(ReceiptStore(cat.db(), kSite, kYear, QStringLiteral("STORES")).save(note));
        // The number is not padded here, 7 staying 7, unlike the 0007 of the GST form.
        QCOMPARE(preGstVoucherDetail(1415, 7, QDate(2015, 1, 3)), QStringLiteral("1415-7-03/01/2015"));

        // Files from the GST test may still lie in the shared folder and would spoil the check
        // that none was written.
        clearPdfFolder();
        QPrintPreviewDialog* preview = viewStoreReceiptNote(nullptr, cat.db(), QStringLiteral("PH"), QStringLiteral("RM"), 1);
        QVERIFY(preview);
        QCOMPARE(preview->objectName(), QStringLiteral("StoreReceiptNote"));
        QVERIFY(Msg::shown().isEmpty());
        QVERIFY(QDir(DataFolder::path(QStringLiteral("TRXSRNPDF"))).entryList(QDir::Files).isEmpty());

        // Since the view keeps no file for such a note, the test loads it again and writes its own
        // PDF, outside TRXSRNPDF, to have a page to read.
        std::optional<GoodsReceipt> loaded;
        TRY_DB(loaded = ReceiptStore(cat.db(), kSite, kYear, QStringLiteral("STORES")).load(QStringLiteral("PH"),
                                                                                             QStringLiteral("RM"), 1));
        const QString pdf = QDir(home.path()).filePath(QStringLiteral("pregst.pdf"));
        TRY_DB(writePdf(storeReceiptNote(storeReceiptNoteData(cat.db(), *loaded, kYear)), pdf));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        const QString page = pages.first();
        for (const char* text : {"STORE RECEIPT NOTE", "Voucher Detail :", "2425-1-10/06/2024", "INV/77", "08/06/2024",
                                 "GE-311", "ACME CHEMICALS PVT LTD", "ACETONE", "LACTOSE", "100.000", "99.500", "20.000",
                                 "Prepared By", "Authorised By"})
            QVERIFY2(page.contains(QLatin1String(text)), qPrintable(QStringLiteral("%1 missing in:\n%2").arg(text, page)));
        // These values are in the saved note or belong to the GST form, so finding one means the
        // wrong form or field was printed.
        for (const char* text : {"Batch No.", "B12", " KG", "4 DRUMS", "ZENITH", "SRN Detail", "PH/RM/", "RAMESH",
                                 "F-GNS", "Documents generation"})
            QVERIFY2(!page.contains(QLatin1String(text)), text);
    }

    // No record limit: a note of 600 lines prints every line once, each page with the note's heading
    // and its page number, the signature block once at the end.
    void longNoteKeepsEveryLine()
    {
        StoreReceiptNoteData d;
        d.firmName = QStringLiteral("TAREX CHEMICALS LTD");
        d.division = QStringLiteral("PH");
        d.billType = QStringLiteral("RM");
        d.number = 8;
        d.yearCode = kYear;
        d.voucherDate = kDay;
        d.supplierName = QStringLiteral("ACME CHEMICALS PVT LTD");
        d.printedAt = QStringLiteral("10/06/2024 11:00:00");
        for (int i = 1; i <= 600; ++i)
            d.lines.append({i, QStringLiteral("MATERIAL %1").arg(i), QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')),
                            QStringLiteral("KG"), double(i), i + 0.125, QString(), QString()});
        const QString pdf = QDir(home.path()).filePath(QStringLiteral("long.pdf"));
        TRY_DB(writePdf(storeReceiptNoteGST(d), pdf));

        const QStringList pages = pdfPages(pdf);
        QVERIFY(pages.size() > 10);
        // The line break between pages keeps the end of one page and the start of the next from
        // joining into a false match.
        const QString all = pages.join(QLatin1Char('\n'));
        for (int i = 1; i <= 600; ++i) {
            const QString batch = QStringLiteral("Batch No.: B%1").arg(i, 4, 10, QLatin1Char('0'));
            QVERIFY2(count(all, batch) == 1, qPrintable(batch));
        }
        QVERIFY(all.contains(QStringLiteral("600.125 KG")));
        for (int p = 0; p < pages.size(); ++p) {
            QCOMPARE(count(pages[p], QStringLiteral("PH/RM/0008/24-25")), 1);
            QCOMPARE(count(pages[p], QStringLiteral("Description of Goods")), 1);
            QVERIFY(pages[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())));
        }
        QCOMPARE(count(all, QStringLiteral("Authorised By")), 1);
        QVERIFY(pages.last().contains(QStringLiteral("Authorised By")));
    }

    // A PDF that cannot be written is reported as such, never as generated; the preview still shows.
    void unwritablePdf_data()
    {
        QTest::addColumn<QString>("blocker");
        // A plain file under the folder's name keeps the folder from being created.
        QTest::newRow("folder name taken by a file") << "TRXSRNPDF";
        // The trailing slash tells the test to create a folder, here one that occupies the very
        // name of the PDF.
        QTest::newRow("file name taken by a folder") << "TRXSRNPDF/PH-RM-0003-24-25.PDF/";
    }
    void unwritablePdf()
    {
        QFETCH(QString, blocker);
        Catalog cat(QStringLiteral("sqlite"));
        GoodsReceipt note = twoLineNote();
        // Has to match the 0003 in the blocker path, or the second row would block a file nobody
        // writes.
        note.number = 3;
        // The note is handed to the view directly instead of being loaded from the store, so the
        // material names are set here.
        note.lines[0].itemName = QStringLiteral("ACETONE");
        note.lines[1].itemName = QStringLiteral("LACTOSE");

        // The blocker needs a free name: a TRXSRNPDF folder left by an earlier test would make
        // opening the plain file fail.
        clearPdfFolder();
        const QString blocked = QDir(home.path()).filePath(blocker);
        if (blocker.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(blocked));
        } else {
            QFile f(blocked);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }

        QPrintPreviewDialog* preview = viewStoreReceiptNote(nullptr, cat.db(), note, kYear);
        QVERIFY(preview);
        QCOMPARE(Msg::shown().size(), 1);
        const Msg::Shown shown = Msg::shown().first();
        QCOMPARE(shown.icon, Msg::Icon::Critical);
        QVERIFY2(shown.text.contains(QStringLiteral("cannot be written")), qPrintable(shown.text));
        QVERIFY(shown.text.contains(QStringLiteral("not saved as a PDF file")));
        QVERIFY(!shown.text.contains(QStringLiteral("generation completed")));
        // Tests for a file, not mere existence, because in the second row a folder of that name is
        // still there.
        QVERIFY(!QFileInfo(QDir(home.path()).filePath(QStringLiteral("TRXSRNPDF/PH-RM-0003-24-25.PDF"))).isFile());
        // Removes the blocker in either form, so that later runs can create the folder again.
        clearPdfFolder();
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TstStoreReceiptNote)
#include "tst_store_receipt_note.moc"
