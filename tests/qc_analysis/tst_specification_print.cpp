/*
 * Checks how the tests of a material specification become numbered print lines, how they are
 * copied from one specification to another, and how the printout looks once it is on paper. Line
 * building is checked on plain lists, copying runs against each database backend, and the two
 * screen cases drive the real window on sqlite. Printouts are written to a PDF in a temporary home
 * and their text is read back, so the checks see what a reader would see. The session, the message
 * log and the open windows are shared between cases, which is why they are set up before each data
 * row and the windows are closed after it.
 */
#include "ReadBack.h"
#include "SpecCatalog.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "catalog/SitePrintTexts.h"
#include "qc_analysis/AnalyticalTestMst.h"
#include "qc_analysis/SpecificationPrint.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>

using namespace tarex;
using namespace tarex::test;

namespace {
const CodeListEditor& kSoft = kSpecEditor;

// Shortens the calls the cases repeat: every specification made through create() is an "IP" one,
// and a test is given by its heading number alone, with the heading text left empty. Both methods
// hide the base class's methods of the same name, so they must call them with the SpecCatalog::
// prefix, or create() would find only its own one-argument form.
struct Catalog : SpecCatalog {
    explicit Catalog(const QString& backend) : SpecCatalog(backend) {}
    QString create(const QString& material) { return SpecCatalog::create(material, QStringLiteral("IP")); }
    void addTest(const QString& spec, int heading, const QString& name, int seq, const QString& unit = QString(),
                 const QString& limits = QString())
    {
        SpecCatalog::addTest(spec, specRow(heading, QString(), name, seq, unit, limits));
    }
};

// Builds a test for the cases that hand a list straight to the printing code. The sequence number
// is 0 for every test, so only the position in the list gives the order.
SpecTest specTest(int heading, const QString& headingText, const QString& name, const QString& unit = QString(),
              const QString& limits = QString())
{
    return specRow(heading, headingText, name, 0, unit, limits);
}

// A print line as "serial|printed text|result|limits".
QStringList shown(const QList<PrintLine>& lines)
{
    // Lays a line out in four fields, with empty ones kept. A heading such as "2|ASSAY||"
    // therefore differs visibly from a test with a result and limits, and one string comparison
    // covers the serial, text, result and limits together.
    QStringList out;
    for (const PrintLine& l : lines)
        out << l.serial + QLatin1Char('|') + printedText(l) + QLatin1Char('|') + l.result + QLatin1Char('|') + l.limits;
    return out;
}

QString refusalOf(const std::function<void()>& call) { return qcRefusalOf(call); }

// Replaces the whole file, so only the sections passed in are present afterwards. QVERIFY leaves
// just this helper when it fails, and it needs a function returning void.
void writeSiteTexts(const QString& text)
{
    QFile f(sitePrintTextsFile());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    f.write(text.toUtf8());
}

// The printout's text, every page joined, ligatures of the face ("fi") read as their letters.
QString pdfText(const Report& r, const QString& path)
{
    writePdf(r, path);
    return pdfPages(path).join(QLatin1Char('\n')).normalized(QString::NormalizationForm_KC);
}

// Finds an open preview by its object name, which is how a case tells the raw material layout from
// the packing one. Hidden windows are passed over, since a closed dialog can still be among the
// top-level widgets. The result is null when no visible window has the name, or when the one found
// is not a print preview.
QPrintPreviewDialog* preview(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<QPrintPreviewDialog*>(w);
    return nullptr;
}
} // namespace

class TstSpecificationPrint : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase() { Msg::setScripted(true); }
    // Runs before each test function and again before each data row. Clearing the log lets a case
    // demand that no message at all was shown, as the list case does after its first print.
    void init()
    {
        Msg::clearShown();
        logInUser(QStringLiteral("MEERA"), kLevelSoftAdmin);
        session().firm.siteCode = QStringLiteral("001");
    }
    // Without this, preview() could find a dialog left open by an earlier case and pass for the
    // wrong reason.
    void cleanup() { closeAllWindows(); }

    // The table's lines from the tests in seq order.
    void printLines_data()
    {
        QTest::addColumn<QList<SpecTest>>("tests");
        QTest::addColumn<QStringList>("lines");
        const QString bullet = QStringLiteral("  \u2022 ");
        // The heading takes the serial and has no result or limits of its own; the tests beneath
        // it have a bullet in place of a serial.
        QTest::newRow("one heading, two tests")
            << QList<SpecTest>{specTest(1, "IDENTIFICATION", "Colour", "", "White powder"),
                               specTest(1, "IDENTIFICATION", "By IR", "", "Complies")}
            << QStringList{"1|IDENTIFICATION||", "|" + bullet + "Colour||White powder", "|" + bullet + "By IR||Complies"};
        // Tests under "N.A." get no heading line. Each is numbered itself from the same counter as
        // the headings, so Description is 1, the ASSAY heading 2 and Loss on drying 3, while By
        // HPLC under ASSAY takes no number.
        QTest::newRow("N.A. tests numbered across headings")
            << QList<SpecTest>{specTest(3, "N.A.", "Description", "", "White"), specTest(2, "ASSAY", "By HPLC", "%", "98.0 to 102.0"),
                               specTest(3, "N.A.", "Loss on drying", "%", "NMT 0.5")}
            << QStringList{"1|Description||White", "2|ASSAY||", "|" + bullet + "By HPLC|%|98.0 to 102.0",
                           "3|Loss on drying|%|NMT 0.5"};
        // Grouping looks at neighbouring tests, not at headings met earlier: IDENTIFICATION is 1,
        // ASSAY is 2, and the second IDENTIFICATION starts a new group as 3. Merging the two would
        // change the order of the tests.
        QTest::newRow("a heading that comes back gets a new number")
            << QList<SpecTest>{specTest(1, "IDENTIFICATION", "Colour"), specTest(2, "ASSAY", "By HPLC", "%"),
                               specTest(1, "IDENTIFICATION", "By IR")}
            << QStringList{"1|IDENTIFICATION||", "|" + bullet + "Colour||", "2|ASSAY||", "|" + bullet + "By HPLC|%|",
                           "3|IDENTIFICATION||", "|" + bullet + "By IR||"};
        // A heading line is not printed when the line just before it already shows the same text.
        // The test ASSAY stands directly above the ASSAY group, so By titration follows it and no
        // serial 2 appears.
        QTest::newRow("a test named as the next test's heading")
            << QList<SpecTest>{specTest(1, "IDENTIFICATION", "ASSAY"), specTest(2, "ASSAY", "By titration", "%", "99 to 101")}
            << QStringList{"1|IDENTIFICATION||", "|" + bullet + "ASSAY||", "|" + bullet + "By titration|%|99 to 101"};
        QTest::newRow("no tests") << QList<SpecTest>{} << QStringList{};
    }
    void printLines()
    {
        QFETCH(QList<SpecTest>, tests);
        QFETCH(QStringList, lines);
        QCOMPARE(shown(specificationPrintLines(tests)), lines);
    }

    // Copy cases: the tests of a source specification (4, or none) into a target holding 2.
    void copy_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("source");      // the source's number; empty: a new specification
        QTest::addColumn<int>("sourceTests");
        QTest::addColumn<QString>("target");      // "active", "deactivated", "used"
        QTest::addColumn<bool>("overlap");        // the target holds two of the source's tests already
        QTest::addColumn<int>("copied");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("rows");            // rows of the specification that holds the tests after
        QTest::addColumn<QString>("refusal");
        // Each case runs once per backend, with the backend's name in front of the row name to
        // keep the names apart. The target starts with 2 tests, so where the copy is allowed the
        // expected row count is 2 plus the copied ones, and copied plus skipped gives the size of
        // the source.
        for (const QString& b : backends()) {
            const QByteArray tag = b.toLatin1() + " ";
            QTest::newRow(tag + "4 into 2") << b << "SOFTADMIN" << "" << 4 << "active" << false << 4 << 0 << 6 << "";
            QTest::newRow(tag + "an empty source") << b << "SOFTADMIN" << "" << 0 << "active" << false << 0 << 0 << 2 << "";
            QTest::newRow(tag + "two held already") << b << "ADMIN" << "" << 4 << "active" << true << 2 << 2 << 4 << "";
            // In the refused rows the counts for copied, skipped and rows are not compared,
            // because copy() returns after checking the refusal text and that the tests are
            // unchanged.
            QTest::newRow(tag + "USER_LVL_1") << b << "USER_LVL_1" << "" << 4 << "active" << false << 0 << 0 << 2
                                              << "may not change masters";
            QTest::newRow(tag + "a de-activated target") << b << "SOFTADMIN" << "" << 4 << "deactivated" << false << 0 << 0
                                                         << 2 << "is de-activated";
            // A used target is not refused. The copy makes a new specification with the 2 old
            // tests and the 4 copied ones, which gives 6, while the used one stays at 2.
            QTest::newRow(tag + "a used target") << b << "SOFTADMIN" << "" << 4 << "used" << false << 4 << 0 << 6 << "";
            QTest::newRow(tag + "a source numbered 1504/1000")
                << b << "SOFTADMIN" << "1504/1000" << 4 << "active" << false << 4 << 0 << 6 << "";
        }
    }
    void copy()
    {
        QFETCH(QString, backend);
        QFETCH(QString, level);
        QFETCH(QString, source);
        QFETCH(int, sourceTests);
        QFETCH(QString, target);
        QFETCH(bool, overlap);
        QFETCH(int, copied);
        QFETCH(int, skipped);
        QFETCH(int, rows);
        QFETCH(QString, refusal);
        Catalog c(backend);
        QString from = source, to;
        TRY_DB(to = c.create(QStringLiteral("RM0001")));
        // With overlap the target holds "colour ", in lower case and with a trailing blank,
        // against "Colour" in the source. The pair must count as the same test, which gives 2
        // skipped and 2 copied. Without overlap no name matches and all 4 are copied.
        TRY_DB(c.addTest(to, 1, overlap ? QStringLiteral("colour ") : QStringLiteral("Odour"), 1));
        TRY_DB(c.addTest(to, 2, overlap ? QStringLiteral("By HPLC") : QStringLiteral("By titration"), 2));
        // create() hands back a number of its own, while header() writes the number given, which
        // is what lets a row test a source numbered 1504/1000.
        if (from.isEmpty())
            TRY_DB(from = c.create(QStringLiteral("PM0001")));
        else
            TRY_DB(c.header(from, QStringLiteral("PM0001")));
        const QStringList names{QStringLiteral("Colour"), QStringLiteral("By HPLC"), QStringLiteral("Description"),
                                QStringLiteral("Loss on drying")};
        const int headings[] = {1, 2, 3, 3};
        // The limits carry the loop index, so each source test has a value of its own: Colour gets
        // "NMT 0" and Loss on drying, at index 3, gets "NMT 3". The later check on that value
        // would catch limits taken from another row.
        for (int i = 0; i < sourceTests; ++i)
            TRY_DB(c.addTest(from, headings[i], names[i], i + 1, QStringLiteral("%"), QStringLiteral("NMT %1").arg(i)));
        if (target == QLatin1String("deactivated"))
            TRY_DB(SpecificationStore::deactivate(c.db, to, headerVersion(c.db, to), QDate(2024, 6, 30), QStringLiteral("STP/QC/01"), kSoft));
        if (target == QLatin1String("used"))
            TRY_DB(c.useIn(QStringLiteral("RM/240001"), to));
        // Counted after all the preparation, so the comparison in the refused cases measures the
        // copy alone: a refusal must come before any test row is added.
        const int before = c.count(QStringLiteral("SELECT COUNT(*) FROM artestdet"));

        const CodeListEditor who{level, QStringLiteral("RAVI"), true};
        if (!refusal.isEmpty()) {
            QVERIFY(refusalOf([&] { SpecificationStore::copyTests(c.db, from, to, who); }).contains(refusal));
            QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestdet")), before);
            return;
        }
        TestChange change;
        TRY_DB(change = SpecificationStore::copyTests(c.db, from, to, who));
        QCOMPARE(change.copied, copied);
        QCOMPARE(change.skipped, skipped);
        QCOMPARE(change.newSpecification, target == QLatin1String("used"));
        QList<SpecTest> held;
        // Reads from the specification the change names, not from the one asked for, because for a
        // used target the copied tests are in the new one.
        TRY_DB(held = SpecificationStore::tests(c.db, change.specification));
        QCOMPARE(held.size(), rows);
        if (change.newSpecification) // the used one keeps its rows as the reports saw them
            QCOMPARE(SpecificationStore::tests(c.db, to).size(), 2);
        // Copied rows carry the source's values under serials of their own.
        for (const SpecTest& t : held)
            if (t.name == QLatin1String("Loss on drying")) {
                QCOMPARE(t.unit, QStringLiteral("%"));
                QCOMPARE(t.limits, QStringLiteral("NMT 3"));
            }
        // The distinct serials must equal the number of rows across the whole table, source and
        // target together. A copy that kept the source's srno would make the first count smaller.
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(DISTINCT srno) FROM artestdet")),
                 c.count(QStringLiteral("SELECT COUNT(*) FROM artestdet")));

        // Again: nothing more, and a used specification is not replaced a second time for nothing.
        const int specs = c.count(QStringLiteral("SELECT COUNT(*) FROM artestmst"));
        TestChange again;
        // The second copy goes into the specification that received the first, where every source
        // test is now held. All of them must be skipped, 4 even in the row that skipped only 2 the
        // first time, and an empty source gives 0 and 0.
        TRY_DB(again = SpecificationStore::copyTests(c.db, from, change.specification, who));
        QCOMPARE(again.copied, 0);
        QCOMPARE(again.skipped, sourceTests);
        QCOMPARE(SpecificationStore::tests(c.db, change.specification).size(), rows);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestmst")), specs);
    }

    // The screen copies from the specification kept as the list entry's data (a nine-character
    // number too) and says how many tests were copied, and when none was.
    void copyOnTheScreen()
    {
        Catalog c(QStringLiteral("sqlite"));
        QString to;
        TRY_DB(to = c.create(QStringLiteral("RM0001")));
        TRY_DB(c.addTest(to, 1, QStringLiteral("Odour"), 1));
        // The number has nine characters where one like 2404/001 has eight. Reading a fixed eight
        // from the shown entry would give 1504/100, another number, so this source shows that the
        // screen uses the entry's data.
        TRY_DB(c.header(QStringLiteral("1504/1000"), QStringLiteral("PM0001")));
        TRY_DB(c.addTest(QStringLiteral("1504/1000"), 2, QStringLiteral("By HPLC"), 1));
        TRY_DB(c.addTest(QStringLiteral("1504/1000"), 3, QStringLiteral("Description"), 2));
        AnalyticalTestMst s(&c.db);
        // The order matters: the material is chosen first, then its first specification is loaded
        // as the target, and only then is the source picked and copied. The bold first cell is
        // checked as the sign of the loaded specification.
        QVERIFY(s.chooseMaterial(QStringLiteral("RM0001")));
        QVERIFY(s.loadSpecification(0));
        QVERIFY(s.MstGrid->item(0, 0)->font().bold());
        QVERIFY(s.chooseCopySource(QStringLiteral("PM0001")));
        QVERIFY(s.CmbMst->currentText().startsWith(QStringLiteral("1504/1000|IP      |01/04/2015")));
        QVERIFY(s.copyTests());
        QCOMPARE(Msg::lastText(), QStringLiteral("All Tests Successfully copy from \nAMBER BOTTLE\n to \nLACTOSE\n\n2 tests copied."));
        QCOMPARE(s.testRows().size(), 3);
        // The target's own Odour stays in row 0 and the copied tests follow in the source's order,
        // so Description, the second one copied, is in row 2. Column 5 shows the test name.
        QCOMPARE(s.DTAGrid->item(2, 5)->text(), QStringLiteral("Description"));
        QVERIFY(s.copyTests());
        QCOMPARE(Msg::lastText(), QStringLiteral("No test copied from \nAMBER BOTTLE\n to \nLACTOSE\n\nEvery test is already in the specification."));
        QCOMPARE(s.testRows().size(), 3);
    }

    // The printout read back from its PDF: the layout of the kind, the tests in order with units and
    // limits, the sentence, the site's address and form number.
    void printout_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("formNumber");
        const QString rm = QStringLiteral("The above material complies/does not comply with the prescribed standards of "
                                          "quality with respect to the above respect as per ___________");
        const QString pm = QStringLiteral("The sample is of Standard Quality / not of Standard Quality as per ___________ "
                                          "specification.");
        QTest::newRow("RM at site 001") << "RM" << "001" << "RAW MATERIAL" << rm << true;
        QTest::newRow("PM at site 001") << "PM" << "001" << "PACKING MATERIAL" << pm << true;
        // Site 005 has no section in the texts file that printout() writes, and no form number is
        // expected for it. Site 003 has a section with nothing in it and its form number is still
        // expected, although its address is not.
        QTest::newRow("RM at site 005") << "RM" << "005" << "RAW MATERIAL" << rm << false;
        QTest::newRow("FG prints on the packing layout") << "FG" << "003" << "PACKING MATERIAL" << pm << true;
    }
    void printout()
    {
        QFETCH(QString, mode);
        QFETCH(QString, site);
        QFETCH(QString, heading);
        QFETCH(QString, sentence);
        QFETCH(bool, formNumber);
        QFile::remove(sitePrintTextsFile());
        writeSiteTexts(QStringLiteral("[001]\nPlantAddress=Plot 12, MIDC, Pune 411 019\nHeadOfficeAddress=Head Office: 4 Park "
                                      "Street, Mumbai\n[003]\n"));
        SpecificationPrint p;
        p.number = QStringLiteral("2404/001");
        p.materialName = QStringLiteral("LACTOSE MONOHYDRATE");
        p.mode = mode;
        p.userName = QStringLiteral("MEERA");
        p.siteCode = site;
        p.firmName = QStringLiteral("TAREX CHEMICALS");
        p.generatedAt = QStringLiteral("05/04/2024 10:11:12");
        // The list covers both kinds of line: an "N.A." test printed without a heading, and two
        // neighbouring ASSAY tests that share one.
        p.tests = {specTest(3, "N.A.", "Description", "", "White crystalline powder"),
                   specTest(1, "IDENTIFICATION", "By IR", "", "Complies with reference"),
                   specTest(2, "ASSAY", "Assay by HPLC", "%w/w", "98.0 to 102.0"),
                   specTest(2, "ASSAY", "Water content", "%", "NMT 5.5")};
        QString text;
        TRY_DB(text = pdfText(specificationPrintout(p), QDir(home.path()).filePath(QStringLiteral("spec.pdf"))));
        // The PDF's text layer joins "fi", "ff", "ffi" into ligatures; read them back as letters.
        QString flat = text.simplified();
        flat.replace(QChar(0xFB00), QStringLiteral("ff")).replace(QChar(0xFB01), QStringLiteral("fi"))
            .replace(QChar(0xFB02), QStringLiteral("fl")).replace(QChar(0xFB03), QStringLiteral("ffi"))
            .replace(QChar(0xFB04), QStringLiteral("ffl"));
        QVERIFY2(flat.contains(QStringLiteral("ANALYTICAL TEST REPORT")), qPrintable(text));
        QVERIFY(flat.contains(heading));
        // Comparing two conditions checks both directions: the raw material heading must be there
        // for RM and must be absent on the packing layout. The form number, address and Act checks
        // below work the same way.
        QCOMPARE(flat.contains(QStringLiteral("RAW MATERIAL")), heading == QLatin1String("RAW MATERIAL"));
        QVERIFY(flat.contains(QStringLiteral("LACTOSE MONOHYDRATE")));
        QVERIFY(flat.contains(QStringLiteral("MEERA")));
        QVERIFY(flat.contains(QStringLiteral("2404/001")));
        // The sentence may be broken over several lines on paper. It can be searched for in one
        // piece because simplified() turned each line break into a single space. On failure the
        // message shows the text from the last limit onwards.
        QVERIFY2(flat.contains(sentence), qPrintable(flat.mid(flat.indexOf(QStringLiteral("NMT 5.5")))));
        QVERIFY(flat.contains(QStringLiteral("Documents generation on 05/04/2024 10:11:12")));
        QVERIFY(flat.contains(QStringLiteral("Page 1 of 1")));
        QCOMPARE(flat.contains(QStringLiteral("F-QC-016-B")), formNumber);
        QCOMPARE(flat.contains(QStringLiteral("Plot 12, MIDC")), site == QLatin1String("001"));
        QCOMPARE(flat.contains(QStringLiteral("The Drugs & Cosmetic Act. 1940")), mode == QLatin1String("RM"));
        // The tests in their order, with units and limits.
        qsizetype at = 0;
        // Each search starts one character after the start of the previous hit, so a piece printed
        // too early is not found and fails as out of order. The search minds upper and lower case,
        // so the heading ASSAY is not confused with "Assay by HPLC".
        for (const QString& piece : QStringList{"Description", "White crystalline powder", "IDENTIFICATION", "By IR", "Complies with reference",
                                     "ASSAY", "Assay by HPLC", "%w/w", "98.0 to 102.0", "Water content", "NMT 5.5"}) {
            const qsizetype next = flat.indexOf(piece, at);
            QVERIFY2(next >= 0, qPrintable(piece + QStringLiteral(" missing or out of order in:\n") + text));
            at = next + 1;
        }
    }

    // No limit on lines: a long specification runs over pages, its last test printed.
    void longSpecification()
    {
        SpecificationPrint p;
        p.number = QStringLiteral("2404/002");
        p.mode = QStringLiteral("RM");
        // Under "N.A." every test is a numbered line of its own, so 520 tests make 520 lines with
        // no headings among them.
        for (int i = 1; i <= 520; ++i)
            p.tests.append(specTest(3, "N.A.", QStringLiteral("Test number %1").arg(i), "", "NMT 1"));
        QStringList pages;
        const QString pdf = QDir(home.path()).filePath(QStringLiteral("long.pdf"));
        TRY_DB(writePdf(specificationPrintout(p), pdf));
        pages = pdfPages(pdf);
        QVERIFY(pages.size() > 10);
        QVERIFY(pages.last().contains(QStringLiteral("Test number 520")));
        // arg() replaces both %1 marks with the same value, so a printout of 12 pages must end
        // with "Page 12 of 12". This also shows that the total is known when the footer is
        // written.
        QVERIFY(pages.last().contains(QStringLiteral("Page %1 of %1").arg(pages.size())));
        QVERIFY(pages.first().contains(QStringLiteral("ANALYTICAL TEST REPORT")));
        QVERIFY(pages.last().contains(QStringLiteral("ANALYTICAL TEST REPORT")));
    }

    // The list frame's Print: the row marked "Y" prints on the layout of its material's kind and
    // loses its mark; a specification without tests says so and prints nothing.
    void printFromTheList()
    {
        Catalog c(QStringLiteral("sqlite"));
        QString rm, empty;
        TRY_DB(rm = c.create(QStringLiteral("RM0001")));
        TRY_DB(c.addTest(rm, 2, QStringLiteral("By HPLC"), 2, QStringLiteral("%"), QStringLiteral("98 to 102")));
        TRY_DB(c.addTest(rm, 3, QStringLiteral("Description"), 1, QString(), QStringLiteral("White")));
        TRY_DB(empty = c.create(QStringLiteral("PM0001")));
        TRY_DB(c.header(QStringLiteral("2401/050"), QStringLiteral("FG0001")));
        TRY_DB(c.db.exec(QStringLiteral("INSERT INTO artestdet (srno, armstno, hotsr, testnm, seq, bx) VALUES (90, '2401/050', 1, 'Colour', 1, 0)")));
        AnalyticalTestMst s(&c.db);
        s.show();
        s.showList();
        QCOMPARE(s.listRows().size(), 3);
        // Looks the row up by specification number each time, so the case does not depend on how
        // the list is sorted. It gives -1 for a number that is not listed.
        const auto rowOf = [&](const QString& number) {
            for (int r = 0; r < s.listRows().size(); ++r)
                if (s.listRows()[r].number == number)
                    return r;
            return -1;
        };

        QCOMPARE(s.printMarkedSpecification(), 0); // nothing marked
        QVERIFY(s.markForPrint(rowOf(rm)));
        QCOMPARE(s.printMarkedSpecification(), 1);
        QCOMPARE(s.LblARMstNo->text(), rm);
        // Column 8 holds the print mark. It must be empty after printing, or the same
        // specification would still be marked when the next one is chosen.
        QCOMPARE(s.MstLGrid->item(rowOf(rm), 8)->text(), QString());
        QCOMPARE(shown(s.printLines()), QStringList({"1|Description||White", "2|ASSAY||", "|  \u2022 By HPLC|%|98 to 102"}));
        // The print grid has one row per test and none for headings: By HPLC is in row 1 here,
        // though it is the third of the print lines above. The name is in column 5 and the limits
        // in column 13.
        QCOMPARE(s.DTAPrnGrid->item(1, 5)->text(), QStringLiteral("By HPLC"));
        QCOMPARE(s.DTAPrnGrid->item(1, 13)->text(), QStringLiteral("98 to 102"));
        QVERIFY(preview(QStringLiteral("RMLabMstPrint")));
        QCOMPARE(Msg::shown().size(), 0);

        QVERIFY(s.markForPrint(rowOf(QStringLiteral("2401/050"))));
        QCOMPARE(s.printMarkedSpecification(), 1);
        // An FG material opens the packing preview, as only RM has the raw material layout in
        // these cases.
        QVERIFY(preview(QStringLiteral("PMLabMstPrint")));

        QVERIFY(s.markForPrint(rowOf(empty)));
        QCOMPARE(s.printMarkedSpecification(), 0);
        QCOMPARE(Msg::lastText(), QStringLiteral("Protocol tests not entered."));
        // The mark is taken off even when there was nothing to print, so a specification without
        // tests does not stay marked after its message.
        QCOMPARE(s.MstLGrid->item(rowOf(empty), 8)->text(), QString());
        QCOMPARE(s.DTAPrnGrid->rowCount(), 1);
    }
};

// Supplies main() with the application object that the widgets need. The class is declared in a
// .cpp file with Q_OBJECT, so its generated moc code has to be included after it for the slots to
// be found.
QTEST_MAIN(TstSpecificationPrint)
#include "tst_specification_print.moc"
