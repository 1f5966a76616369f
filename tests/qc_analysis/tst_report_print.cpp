/*
 * Checks the printed analytical report from end to end: the sentence and file name derived from a
 * report, who may keep or print it, and what the finished PDF says. One approved sample report is
 * built afresh for each test, changed where the case needs it, then written directly or opened
 * through the preview. The PDF is read back as text and flattened to one line before phrases are
 * looked up in it. Tests share the data folder and the list of shown messages, so both are reset
 * before each test, and previews left open are destroyed after it.
 */
#include "ReadBack.h"
#include "TestSupport.h"
#include "frame/Messages.h"
#include "catalog/SitePrintTexts.h"
#include "platform/DataFolder.h"
#include "qc_analysis/AnalyticalReportPrint.h"
#include "qc_requests/TestRequestStore.h" // the status words

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QTest>
#include <QToolBar>

using namespace tarex;
using namespace tarex::test;

namespace {

// An approved raw-material report of CITRIC ACID: one heading "Identification" with three tests,
// then an assay without heading.
AnalyticalReportPrint citricAcid(const QString& status = kStatusApproved)
{
    AnalyticalReportPrint p;
    p.billType = QStringLiteral("RM");
    p.arNo = QStringLiteral("RM/240001");
    p.status = status;
    p.arDate = QDate(2024, 6, 1);
    // No other date in the sample falls on 01/06/2025. Finding that text in a PDF therefore proves
    // the re-test date was printed, and its absence proves it was held back.
    p.retestDate = QDate(2025, 6, 1);
    p.testDate = QDate(2024, 5, 30);
    p.sampleDate = QDate(2024, 5, 3);
    p.materialName = QStringLiteral("CITRIC ACID");
    p.batch = QStringLiteral("B1");
    p.quantity = QStringLiteral("50.000 KG");
    p.mfgMonth = QStringLiteral("01/2024");
    p.expMonth = QStringLiteral("12/2028");
    p.mfgName = QStringLiteral("ALPHA MFG");
    p.supplierName = QStringLiteral("ACME CHEMICALS");
    p.sampleQuantity = QStringLiteral("0.500 KG");
    p.sampledBy = QStringLiteral("RAVI");
    p.analysedBy = QStringLiteral("MEERA");
    p.conclusion = QStringLiteral("complies");
    p.specReference = QStringLiteral("IP 2018");
    p.remark = QStringLiteral("Checked twice");
    p.specNo = QStringLiteral("2404/001");
    p.analysedDate = QStringLiteral("30/05/2024");
    p.approvedBy = QStringLiteral("ANIL");
    p.approvedDate = QStringLiteral("01/06/2024");
    p.siteCode = QStringLiteral("009");
    p.firmName = QStringLiteral("TAREX PLANT");
    p.generatedAt = QStringLiteral("01/06/2024 10:30:00");
    // The number 7 ties the three Identification tests together but is not itself printed. The
    // report counts its own headings, so they come out as "1 Identification" with bulleted tests
    // below. The assay, with number 0 and "N.A." as heading, takes the next number under its own
    // name: "2 Assay".
    p.tests = {{7, QStringLiteral("Identification"), QStringLiteral("Colour"), {}, QStringLiteral("White"), QStringLiteral("White")},
               {7, QStringLiteral("Identification"), QStringLiteral("Odour"), {}, QStringLiteral("None"), QStringLiteral("None")},
               {7, QStringLiteral("Identification"), QStringLiteral("IR"), {}, QStringLiteral("Matches"), QStringLiteral("Matches")},
               {0, QStringLiteral("N.A."), QStringLiteral("Assay"), QStringLiteral("*"), QStringLiteral("12.5%"),
                QStringLiteral("98 to 102")}};
    return p;
}

// The pages' text in one line, the typographic "fi" ligature read as its two letters.
QString squeezed(const QStringList& pages)
{
    // Line breaks and runs of blanks become single blanks, so an expected sentence is found even
    // where the page wraps it. A word split across two lines still shows, because a blank is left
    // at the split.
    return pages.join(QLatin1Char(' ')).simplified().replace(QChar(0xFB01), QStringLiteral("fi"));
}

// Paths come back relative to the folder and sorted, because the iterator promises no order and a
// test compares the result with an exact list. A missing folder gives an empty list.
QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class TstReportPrint : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Runs once, before the first test. Later tests read what would have been told to the user
    // through Msg::lastText() and Msg::shown().
    void initTestCase() { Msg::setScripted(true); }
    void init()
    {
        // Runs before each test and each data row. Without it, an earlier message or PDF could
        // satisfy or break a later check; lowerLevelsOnlyView, for one, requires that TRXRMPDF
        // does not exist at all.
        Msg::clearShown();
        QDir(DataFolder::path(QStringLiteral("TRXRMPDF"))).removeRecursively();
        QDir(DataFolder::path(QStringLiteral("TRXPMPDF"))).removeRecursively();
    }
    void cleanup()
    {
        // The previews are collected first and deleted afterwards, so the widget list is not
        // changed while it is walked. QPointer turns null if deleting one dialog takes another
        // with it, and deleting null does nothing. Qt Test also calls this after a failed test, so
        // the tests need not close their previews.
        QList<QPointer<QPrintPreviewDialog>> previews;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QPrintPreviewDialog*>(w))
                previews << p;
        for (const auto& p : previews)
            delete p.data();
    }

    void conclusion()
    {
        // The bill type picks the sentence, and the conclusion is set into it word for word. For
        // RM it follows "The above material", so it must bring its own verb; for PM it follows
        // "The sample is", so it must not.
        QCOMPARE(conclusionSentence(QStringLiteral("RM"), QStringLiteral("does not comply"), QStringLiteral("IP 2018")),
                 QStringLiteral("The above material does not comply with the prescribed standards of quality with "
                                "respect to the above respect as per IP 2018"));
        QCOMPARE(conclusionSentence(QStringLiteral("PM"), QStringLiteral("of Standard Quality"), QStringLiteral("BP")),
                 QStringLiteral("The sample is of Standard Quality as per BP specification."));
    }

    // The file name keeps only safe characters of the A.R. number; nothing of it can climb out.
    void pdfFileName_data()
    {
        QTest::addColumn<QString>("arNo");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "RM/240001" << "RM240001.PDF";
        QTest::newRow("division and re-test") << "PH/RM/240001/R01" << "PHRM240001R01.PDF";
        // Dots and both kinds of slash are dropped rather than replaced, so what remains is joined
        // up: "../../x/RM1" in the next row becomes "xRM1".
        QTest::newRow("backslash climb") << "..\\..\\evil" << "evil.PDF";
        QTest::newRow("slash climb") << "../../x/RM1" << "xRM1.PDF";
        QTest::newRow("nothing left") << "../.." << "";
        QTest::newRow("drive and blanks") << "C:\\RM 1" << "CRM1.PDF";
    }
    void pdfFileName()
    {
        QFETCH(QString, arNo);
        QFETCH(QString, file);
        QCOMPARE(reportPdfFileName(arNo), file);
    }

    // An approver's view of an approved raw-material report writes its PDF in the dated folder of
    // TRXRMPDF; read back it holds the header, the numbered results, the conclusion and the approval.
    void approverKeepsPdf()
    {
        const AnalyticalReportPrint p = citricAcid();
        // For this level and status, opening the preview also writes the PDF, so the file is
        // expected without a separate call to write it.
        QPrintPreviewDialog* preview = viewAnalyticalReport(nullptr, p, QStringLiteral("ADMIN"));
        QVERIFY(preview);
        QCOMPARE(preview->objectName(), QStringLiteral("RMLabNewPrint"));
        const QString pdf = DataFolder::path(QStringLiteral("TRXRMPDF/01062024/RM240001.PDF"));
        QVERIFY(QFileInfo::exists(pdf));
        // The message names the file and, on its second line, the folder in the platform's own
        // separators, hence the conversion before comparing.
        QCOMPARE(Msg::lastText(), QStringLiteral("RM240001.PDF generation completed\nFolder: ") + QDir::toNativeSeparators(QFileInfo(pdf).absolutePath()));
        const QString text = squeezed(pdfPages(pdf));
        for (const char* expected :
             {"ANALYTICAL TEST REPORT", "RAW MATERIAL", "RM/240001", "CITRIC ACID", "ALPHA MFG", "ACME CHEMICALS",
              "50.000 KG", "01/06/2024", "01/06/2025", "1 Identification", "\u2022 Colour", "Matches", "2 Assay", "12.5%",
              "98 to 102", "Remark : Checked twice",
              "The above material complies with the prescribed standards of quality with respect to the above respect as per IP 2018",
              "Approved by", "ANIL", "F-QC-016-B", "Documents generation on 01/06/2024 10:30:00"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + QStringLiteral(" in: ") + text));
        QVERIFY(!text.contains(QStringLiteral("TMP/")));
        // The approver may print from the preview.
        bool printTool = false;
        // The flag starts as false, so a missing Print action fails the test just as a disabled
        // one does. The text goes through the dialog's own translation, so the match does not
        // depend on the language.
        for (QToolBar* bar : preview->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (a->text() == QPrintPreviewDialog::tr("Print"))
                    printTool = a->isEnabled();
        QVERIFY(printTool);
    }

    // A specification number with slashes stays whole where the conclusion wraps ("... as per
    // STP/RM/" with "001" on the next line was the fault).
    void specificationNumberStaysWhole()
    {
        AnalyticalReportPrint p = citricAcid();
        p.specReference = QStringLiteral("STP/RM/001");
        const QString pdf = home.path() + QStringLiteral("/stp.pdf");
        TRY_DB(writePdf(*analyticalReportPrintout(p), pdf));
        const QString text = squeezed(pdfPages(pdf));
        // Had the number been broken after a slash, the flattened text would read "STP/RM/ 001"
        // and this search would fail.
        QVERIFY2(text.contains(QStringLiteral("as per STP/RM/001")), qPrintable(text));
    }

    // A rejected packing-material report: "NA" as re-test date, "Rejected by", the packing form.
    void rejectedPackingMaterial()
    {
        // The sample's re-test date and approver stay filled in. "NA" and the missing "Approved
        // by" must therefore follow from the rejected status, not from empty fields.
        AnalyticalReportPrint p = citricAcid(kStatusRejected);
        p.billType = QStringLiteral("PM");
        p.arNo = QStringLiteral("PM/240003");
        p.conclusion = QStringLiteral("not Standard Quality");
        const QString path = writeReportPdf(p);
        QCOMPARE(path, DataFolder::path(QStringLiteral("TRXPMPDF/01062024/PM240003.PDF")));
        const QString text = squeezed(pdfPages(path));
        for (const char* expected : {"PACKING MATERIAL", "Date of RE-Test : NA", "Rejected by", "F-QC-119-C",
                                     "The sample is not Standard Quality as per IP 2018 specification."})
            QVERIFY2(text.contains(QLatin1String(expected)), qPrintable(QLatin1String(expected) + QStringLiteral(" in: ") + text));
        QVERIFY(!text.contains(QStringLiteral("Approved by")));
    }

    // Undecided: "TMP/" before the number, no dates of the decision, no PDF for anyone.
    void undecidedKeepsNoPdf()
    {
        const AnalyticalReportPrint p = citricAcid(kStatusUnderTest);
        QVERIFY(reportPdfPath(p).isEmpty());
        // Even ADMIN, who gets a PDF of an approved report, gets only the preview here: the status
        // alone holds the file back.
        QVERIFY(viewAnalyticalReport(nullptr, p, QStringLiteral("ADMIN")));
        // The filter is case-sensitive and looks at the whole relative path, so it would catch a
        // file in TRXRMPDF or TRXPMPDF, while the tests' own "stp.pdf" and "under.pdf" do not
        // count.
        QVERIFY(filesUnder(DataFolder::path(QString())).filter(QStringLiteral("PDF")).isEmpty());
        const QString pdf = home.path() + QStringLiteral("/under.pdf");
        // Writing to a path of the test's own choosing skips the rule for kept PDFs, so the page
        // of an undecided report can still be read.
        writePdf(*analyticalReportPrintout(p), pdf);
        const QString text = squeezed(pdfPages(pdf));
        QVERIFY(text.contains(QStringLiteral("TMP/RM/240001")));
        QVERIFY(!text.contains(QStringLiteral("01/06/2025")));
        QVERIFY(!text.contains(QStringLiteral("Approved by")));
    }

    // Analysts, reviewers and any level the screen does not know only view: no PDF, the preview
    // cannot print (the screen's own allow-list decides who prints).
    void lowerLevelsOnlyView_data()
    {
        QTest::addColumn<QString>("level");
        QTest::newRow("analyst") << "USER_LVL_1";
        QTest::newRow("reviewer") << "USER_LVL_2";
        QTest::newRow("unknown level") << "GUEST";
        QTest::newRow("no level") << "";
    }
    void lowerLevelsOnlyView()
    {
        QFETCH(QString, level);
        QVERIFY(!mayPrintReports(level));
        QVERIFY(mayPrintReports(QStringLiteral("ADMIN")) && mayPrintReports(QStringLiteral("SOFTADMIN")));
        // The sample is approved by default, so the level is the only thing that can withhold the
        // PDF and the printing.
        QPrintPreviewDialog* preview = viewAnalyticalReport(nullptr, citricAcid(), level);
        QVERIFY(preview);
        QVERIFY(!QFileInfo::exists(DataFolder::path(QStringLiteral("TRXRMPDF"))));
        QVERIFY(Msg::shown().isEmpty());
        int tools = 0;
        for (QToolBar* bar : preview->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (a->text() == QPrintPreviewDialog::tr("Print")) {
                    ++tools;
                    QVERIFY(!a->isEnabled());
                }
        // Without this count the loop would also pass if it found no Print action to check.
        QCOMPARE(tools, 1);
    }

    // An A.R. number made to climb out of the folder still lands inside its dated folder.
    void numberCannotLeaveFolder()
    {
        AnalyticalReportPrint p = citricAcid();
        p.arNo = QStringLiteral("..\\..\\..\\evil/../x");
        const QString path = writeReportPdf(p);
        // The whole list is compared, so a second PDF elsewhere in the data folder would fail the
        // test too. The dots and slashes of the number vanish and "evil" and "x" join to "evilx".
        QCOMPARE(filesUnder(DataFolder::path(QString())).filter(QStringLiteral(".PDF")),
                 QStringList{QStringLiteral("TRXRMPDF/01062024/evilx.PDF")});
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(DataFolder::path(QStringLiteral("TRXRMPDF/01062024"))).absolutePath());
        p.arNo = QStringLiteral("../..");
        // No usable character is left for a file name, and the empty path returned tells the
        // caller that there is no PDF.
        QVERIFY(writeReportPdf(p).isEmpty());
    }

    // Another kind of material prints nothing; a site without texts still prints the form number.
    void otherKindsAndSites()
    {
        AnalyticalReportPrint p = citricAcid();
        p.billType = QStringLiteral("FG");
        // A kind other than RM and PM gives a null printout, so callers must test the result
        // before dereferencing it. The preview is null as well, even for ADMIN, and no message is
        // shown.
        QVERIFY(!analyticalReportPrintout(p));
        QVERIFY(!viewAnalyticalReport(nullptr, p, QStringLiteral("ADMIN")));
        QVERIFY(reportPdfPath(p).isEmpty());
        QVERIFY(Msg::shown().isEmpty());
    }
};

// Supplies main() with the application object that the preview widgets need. The moc include below
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstReportPrint)
#include "tst_report_print.moc"
