/*
 * Tests an analytical report from its bare rules up to its storage and the grid where results are
 * typed. The rule tests feed ArRules plain values: numbers, re-test and expiry dates, limit
 * markers and default values. The storage tests save through ArStore into a catalog built afresh
 * for each backend row, and their steps build on one another, since each new number depends on the
 * reports saved before it. The grid tests load tests into a ResultsGrid, enter observations
 * through its model or by key presses, and read them back with observations(), which is also what
 * ArStore takes to save.
 */
#include "SpecCatalog.h"
#include "qc_analysis/AnalyticalReport.h"
#include "qc_analysis/ResultsGrid.h"
#include "qc_analysis/Specification.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

// marker_data keeps the enum in a test column, which goes through QVariant and so needs a meta
// type. The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(tarex::ArRules::Marker)

namespace {
// The specification catalog with one specification of LACTOSE of three tests: ASSAY (a number
// between 98 and 102, typed), DESCRIPTION (a choice of two words) and REMARKS (a big box).
struct Catalog : SpecCatalog {
    QString spec;
    explicit Catalog(const QString& backend) : SpecCatalog(backend)
    {
        // The specification number must be set before the first add(), because add() attaches each
        // test to it.
        spec = create(QStringLiteral("RM0001"), QStringLiteral("IP"));
        // The heading numbers 2, 1, 3 deliberately differ from the sequence 1, 2, 3: the grid
        // lists tests by sequence, so Assay is row 0 although its heading number is higher than
        // that of Description.
        add(2, QStringLiteral("Assay"), 1, QStringLiteral("98"), QStringLiteral("102"), {}, false);
        add(1, QStringLiteral("Description"), 2, {}, {}, QStringLiteral("White powder\r\nOff-white powder"), false);
        add(3, QStringLiteral("Remarks"), 3, {}, {}, {}, true);
    }
    // Builds the limits text from the lower limit alone: 98 and 102 give "98 to 102", while an
    // empty lower limit gives "As per standard" whatever the upper one is. Returns what addTest
    // returns for the new test.
    int add(int heading, const QString& name, int seq, const QString& lower, const QString& upper,
            const QString& defaults, bool bigBox)
    {
        SpecTest t = specRow(heading, {}, name, seq, {},
                             lower.isEmpty() ? QStringLiteral("As per standard") : lower + QStringLiteral(" to ") + upper);
        t.lower = lower;
        t.upper = upper;
        t.defaults = defaults;
        t.bigBox = bigBox;
        return addTest(spec, t);
    }
    // A report as it stands before its first save: it has no A.R. number or serial, which saveNew
    // hands out. The year here and the one in numbering() are separate values, so a test that
    // moves to another year must change both.
    ArReport report(const QString& division = QStringLiteral("PH")) const
    {
        ArReport r;
        r.site = QStringLiteral("P01");
        r.division = division;
        r.billType = QStringLiteral("RM");
        r.specification = spec;
        r.yearCode = 2425;
        r.arDate = QDate(2024, 6, 1);
        r.testDate = QDate(2024, 6, 1);
        r.retestDate = QDate(2025, 6, 1);
        r.itemCode = QStringLiteral("RM0001");
        r.batch = QStringLiteral("B1");
        r.status = QStringLiteral("U-Material Undertest");
        return r;
    }
    // Fields follow the order of ArNumbering: firm division, report division, bill type, year,
    // earlier number, its revision. With earlier left empty the save is a first test; with a
    // number in it the save is a re-test. The division is always PH here, so the CP case spells
    // out its own value.
    ArNumbering numbering(const QString& firmDiv, const QString& billType = QStringLiteral("RM"),
                          const QString& earlier = {}, int revision = 0) const
    {
        return {firmDiv, QStringLiteral("PH"), billType, QStringLiteral("2425"), earlier, revision};
    }
};

// Makes tests without a database for the grid. Serials count from 1 in list order, so the test on
// grid row 0 has serial 1; limits, defaults and the big box are left for the caller to fill in.
QList<SpecTest> tests(std::initializer_list<std::pair<int, const char*>> headings)
{
    QList<SpecTest> out;
    int srNo = 0;
    for (const auto& [heading, text] : headings) {
        SpecTest t;
        t.srNo = ++srNo;
        t.heading = heading;
        t.headingText = QString::fromLatin1(text);
        t.name = QStringLiteral("Test %1").arg(srNo);
        out.append(t);
    }
    return out;
}

// Turns the row colours into one letter per row, so that a whole banding compares as a string. Any
// colour but white reads as g, so the exact grey is not checked.
QString bands(const ResultsGrid& g)
{
    QString out;
    for (const ResultRow& r : g.rows())
        out += r.band == QColor(Qt::white) ? QLatin1Char('w') : QLatin1Char('g');
    return out;
}
} // namespace

class TstAnalyticalReport : public QObject {
    Q_OBJECT
private slots:

    void arNumbers_data()
    {
        QTest::addColumn<QString>("firmDiv");
        QTest::addColumn<QString>("division");
        QTest::addColumn<QString>("billType");
        QTest::addColumn<int>("reportNo");
        QTest::addColumn<QString>("arNo");
        // The year code 1415 gives its first two digits, and the report number is padded to four:
        // 14 and 0001 make PM/140001.
        QTest::newRow("first of a year, firm AL") << "AL" << "PH" << "PM" << 1 << "PM/140001";
        QTest::newRow("firm fixed to CP: division first") << "CP" << "CP" << "RM" << 27 << "CP/RM/140027";
        // Four digits are a minimum width, not a limit: 10000 is written in full after the 14,
        // giving RM/1410000 rather than a cut number.
        QTest::newRow("five digits past 9999") << "AL" << "EX" << "RM" << 10000 << "RM/1410000";
        QTest::newRow("finished goods") << "AL" << "PH" << "FG" << 9999 << "FG/149999";
    }
    void arNumbers()
    {
        QFETCH(QString, firmDiv);
        QFETCH(QString, division);
        QFETCH(QString, billType);
        QFETCH(int, reportNo);
        QFETCH(QString, arNo);
        QCOMPARE(ArRules::firstTestArNumber(firmDiv, division, billType, QStringLiteral("1415"), reportNo), arNo);
    }

    void retestNumbers_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("arNo");
        QTest::addColumn<bool>("isRetest");
        QTest::newRow("first re-test") << "RM/140007" << 1 << "RM/140007/R01" << true;
        // The old /R01 is replaced, not added to: the base RM/140007 is taken back out of the
        // earlier number and /R02 is put behind it, so numbers do not grow with each re-test.
        QTest::newRow("second re-test keeps the first test's base") << "RM/140007/R01" << 2 << "RM/140007/R02" << true;
        // Only a revision suffix may be taken off. The last part of CP/PM/140012 is the number
        // itself and has to stay, although it also follows a slash.
        QTest::newRow("division prefix kept") << "CP/PM/140012" << 10 << "CP/PM/140012/R10" << true;
        QTest::newRow("no earlier number") << "" << 1 << "/R01" << false;
        QTest::newRow("zero is no earlier number") << "0" << 1 << "0/R01" << false;
    }
    void retestNumbers()
    {
        QFETCH(QString, earlier);
        QFETCH(int, revision);
        QFETCH(QString, arNo);
        QFETCH(bool, isRetest);
        QCOMPARE(ArRules::isRetest(earlier), isRetest);
        // Rows without an earlier number check isRetest only; their arNo column is never compared,
        // so the values in it are no promise about retestArNumber.
        if (isRetest)
            QCOMPARE(ArRules::retestArNumber(earlier, revision), arNo);
    }

    void printedNumber()
    {
        // The TMP/ prefix belongs to the status under test and goes once there is a decision,
        // whether approval or rejection. It is added on printing, so the number passed in stays
        // without it.
        QCOMPARE(ArRules::printedArNumber(QStringLiteral("RM/140001"), QStringLiteral("U-Material Undertest")),
                 QStringLiteral("TMP/RM/140001"));
        QCOMPARE(ArRules::printedArNumber(QStringLiteral("RM/140001"), QStringLiteral("A-Material Approved")),
                 QStringLiteral("RM/140001"));
        QCOMPARE(ArRules::printedArNumber(QStringLiteral("RM/140001"), QStringLiteral("R-Material Rejected")),
                 QStringLiteral("RM/140001"));
    }

    void retestDates_data()
    {
        QTest::addColumn<QDate>("arDate");
        QTest::addColumn<int>("months");
        QTest::addColumn<QDate>("retest");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<bool>("afterExpiry");
        QTest::newRow("no period: the A.R. date") << QDate(2024, 6, 15) << 0 << QDate(2024, 6, 15) << "06/2024" << false;
        // Adding months stops at the last day of the target month: 31 January plus one is 29
        // February 2024, and 28 February in 2025. The expiry 02/2024 is the same month as the
        // re-test, which does not yet count as after expiry.
        QTest::newRow("31 Jan + 1 in a leap year") << QDate(2024, 1, 31) << 1 << QDate(2024, 2, 29) << "02/2024" << false;
        QTest::newRow("31 Jan + 1 in a common year") << QDate(2025, 1, 31) << 1 << QDate(2025, 2, 28) << "03/2025" << false;
        // Both the year change and the short month apply: 30 November 2024 plus three months is 28
        // February 2025, one month past the expiry 01/2025.
        QTest::newRow("over the year end") << QDate(2024, 11, 30) << 3 << QDate(2025, 2, 28) << "01/2025" << true;
        QTest::newRow("a year, expiry the month before") << QDate(2024, 6, 1) << 12 << QDate(2025, 6, 1) << "05/2025" << true;
        // An expiry left as the blank mask cannot be compared, so the answer is false and no
        // warning comes from it.
        QTest::newRow("expiry not a month") << QDate(2024, 6, 1) << 12 << QDate(2025, 6, 1) << "__/____" << false;
    }
    void retestDates()
    {
        QFETCH(QDate, arDate);
        QFETCH(int, months);
        QFETCH(QDate, retest);
        QFETCH(QString, expiry);
        QFETCH(bool, afterExpiry);
        QCOMPARE(ArRules::retestDate(arDate, months), retest);
        // The expected re-test date goes in here, not the computed one, so a fault in retestDate
        // does not also show up as a fault in this rule.
        QCOMPARE(ArRules::retestAfterExpiry(retest, expiry), afterExpiry);
    }

    void expiry()
    {
        const QDate today(2024, 6, 10);
        QVERIFY(!ArRules::expiredBefore(QStringLiteral("06/2024"), today)); // expiring this month: still usable
        QVERIFY(ArRules::expiredBefore(QStringLiteral("05/2024"), today));
        // The year decides before the month: 12/2023 lies before 06/2024 although 12 is greater
        // than 6.
        QVERIFY(ArRules::expiredBefore(QStringLiteral("12/2023"), today));
        // A placeholder that names no month counts as not expired, so an item without an expiry is
        // not held back.
        QVERIFY(!ArRules::expiredBefore(QStringLiteral("00/0000"), today));
    }

    void marker_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<ArRules::Marker>("marker");
        using M = ArRules::Marker;
        QTest::newRow("below") << "97.5" << "98" << "102" << M::Below;
        QTest::newRow("within") << "100" << "98" << "102" << M::None;
        QTest::newRow("above") << "102.01" << "98" << "102" << M::Above;
        QTest::newRow("on the lower limit") << "98" << "98" << "102" << M::None;
        // The comparison is by value, not by text: 102.0 equals the limit 102, and a value on a
        // limit is within it.
        QTest::newRow("on the upper limit") << "102.0" << "98" << "102" << M::None;
        // The number in front of the unit is what counts: 5 mg is read as 5, which is above 4.
        QTest::newRow("number with a unit") << "5 mg" << "1" << "4" << M::Above;
        QTest::newRow("empty limits, a number") << "5 mg" << "" << "" << M::None;
        QTest::newRow("empty limits, a word") << "Complies" << "" << "" << M::None;
        // An observation with no number in it cannot be outside numeric limits, so it gets no
        // marker instead of being read as 0 and marked below 98.
        QTest::newRow("a word against numeric limits") << "Complies" << "98" << "102" << M::None;
        // An empty observation must not be taken as 0 either, or every test not yet done would
        // show as below its limit.
        QTest::newRow("empty observation") << "" << "98" << "102" << M::None;
        // Each limit works alone: 0.2 is below 0.5 with no upper limit given, and a missing limit
        // is not taken as 0.
        QTest::newRow("only a lower limit") << "0.2" << "0.5" << "" << M::Below;
        QTest::newRow("only an upper limit") << "0.7" << "" << "0.5" << M::Above;
        // Limits given as words set no bound, so the 7 is not marked.
        QTest::newRow("limits that are not numbers") << "7" << "NLT" << "NMT" << M::None;
        QTest::newRow("negative value") << "-1" << "0" << "10" << M::Below;
    }
    void marker()
    {
        QFETCH(QString, value);
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QFETCH(ArRules::Marker, marker);
        QCOMPARE(ArRules::marker(value, lower, upper), marker);
    }

    void defaultValues()
    {
        QCOMPARE(ArRules::defaultValues(QStringLiteral("Complies\r\nDoes not comply")),
                 (QStringList{QStringLiteral("Complies"), QStringLiteral("Does not comply")}));
        // A line break at the end yields one more value, an empty one, so the list can offer an
        // empty choice.
        QCOMPARE(ArRules::defaultValues(QStringLiteral("Complies\r\n")), (QStringList{QStringLiteral("Complies"), QString()}));
        QCOMPARE(ArRules::defaultValues(QStringLiteral("A\nB")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        // No text gives a list without entries, not a list with one empty entry. This keeps a test
        // without defaults apart from one that offers an empty choice.
        QVERIFY(ArRules::defaultValues(QString()).isEmpty());
    }

    // Report numbers come from the series of the bill type and year over the firm's division group;
    // serials over the whole table; a re-test takes the sample's revision plus one and no report
    // number, and the same re-test cannot be saved twice.
    void numberSeries_data() { addBackendRows(); }
    void numberSeries()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        // The saves below share one catalog and must stay in this order: each expected number and
        // serial counts the reports saved before it.
        ArNumbers a, b, p, r1, r2;
        TRY_DB(a = ArStore::saveNew(c.db, c.report(), c.numbering(QStringLiteral("AL")), {}));
        QCOMPARE(a.arNo, QStringLiteral("RM/240001"));
        QCOMPARE(a.serial, 1);
        // A first test is its own family: revArNo repeats its number, and its re-tests will carry
        // that same value.
        QCOMPARE(a.revArNo, a.arNo);
        TRY_DB(b = ArStore::saveNew(c.db, c.report(), c.numbering(QStringLiteral("AL")), {}));
        QCOMPARE(b.arNo, QStringLiteral("RM/240002"));
        ArReport pm = c.report();
        pm.billType = QStringLiteral("PM");
        TRY_DB(p = ArStore::saveNew(c.db, pm, c.numbering(QStringLiteral("AL"), QStringLiteral("PM")), {}));
        QCOMPARE(p.arNo, QStringLiteral("PM/240001"));
        // The serial is 3 because two RM reports are already in the table, while the number is 1
        // because PM has a series of its own.
        QCOMPARE(p.serial, 3);
        // The earlier number with revision 0 makes this the first re-test: revision 0 plus one
        // gives R01. Its report number is 0, so it leaves the RM series untouched.
        TRY_DB(r1 = ArStore::saveNew(c.db, c.report(), c.numbering(QStringLiteral("AL"), QStringLiteral("RM"), a.arNo, 0), {}));
        QCOMPARE(r1.arNo, QStringLiteral("RM/240001/R01"));
        QCOMPARE(r1.reportNo, 0);
        QCOMPARE(r1.revArNo, a.arNo);
        // The re-test just saved is now the earlier one, with revision 1. The new number still
        // hangs on the first test: RM/240001/R02, not RM/240001/R01/R02.
        TRY_DB(r2 = ArStore::saveNew(c.db, c.report(),
                                     c.numbering(QStringLiteral("AL"), QStringLiteral("RM"), r1.arNo, r1.revision), {}));
        QCOMPARE(r2.arNo, QStringLiteral("RM/240001/R02"));
        QCOMPARE(r2.revision, 2);
        // A second re-test of the first lot (its note copied revision 0 again) follows the family's
        // highest revision, not the one its lot carried.
        TRY_DB(QCOMPARE(ArStore::saveNew(c.db, c.report(), c.numbering(QStringLiteral("AL"), QStringLiteral("RM"), a.arNo, 0), {})
                            .arNo,
                        QStringLiteral("RM/240001/R03")));
        // The next first test goes on from the series: re-tests take no report number.
        TRY_DB(QCOMPARE(ArStore::saveNew(c.db, c.report(), c.numbering(QStringLiteral("AL")), {}).arNo,
                        QStringLiteral("RM/240003")));
        // A report of a division outside the group that already holds the next number is passed over.
        TRY_DB(c.db.exec(QStringLiteral("INSERT INTO artestentmst (depcd, srno, divcd, acyr, billtype, arno, repno, armstno) "
                                        "VALUES ('P01', 100, 'XX', 2425, 'RM', 'RM/240004', 4, ?)"),
                         {c.spec}));
        ArNumbers n;
        TRY_DB(n = ArStore::saveNew(c.db, c.report(), c.numbering(QStringLiteral("AL")), {}));
        // The group's own highest number is 3, so 4 would be next; the XX report inserted above
        // already holds RM/240004, and the save goes on to 5.
        QCOMPARE(n.arNo, QStringLiteral("RM/240005"));
        // The inserted row has serial 100, and serials follow the highest in the table whatever
        // the division, hence 101.
        QCOMPARE(n.serial, 101);
        // Another year starts again at 1.
        ArNumbering next = c.numbering(QStringLiteral("AL"));
        // The A.R. number takes its 25 from the numbering, while the stored year comes from the
        // report, so both are moved to 2526.
        next.yearCode = QStringLiteral("2526");
        ArReport later = c.report();
        later.yearCode = 2526;
        TRY_DB(QCOMPARE(ArStore::saveNew(c.db, later, next, {}).arNo, QStringLiteral("RM/250001")));
        // A firm fixed to CP counts CP's reports only and writes its division first.
        TRY_DB(QCOMPARE(ArStore::saveNew(c.db, c.report(QStringLiteral("CP")),
                                         {QStringLiteral("CP"), QStringLiteral("CP"), QStringLiteral("RM"),
                                          QStringLiteral("2425"), {}, 0},
                                         {})
                            .arNo,
                        QStringLiteral("CP/RM/240001")));
        // A report without a specification must be refused by an exception. The lambda is called
        // inside the macro, so what it throws is caught there.
        QVERIFY_THROWS_EXCEPTION(QcRefusal, [&] {
            ArReport none = c.report();
            none.specification.clear();
            ArStore::saveNew(c.db, none, c.numbering(QStringLiteral("AL")), {});
        }());
    }

    // Observations are stored with the serial of their test and come back against the same tests
    // after the specification gained a test in front of them.
    void observationsFollowTheirTests_data() { addBackendRows(); }
    void observationsFollowTheirTests()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ResultsGrid grid;
        // Loading returns true only when the specification has tests; the end of this test shows
        // the false case.
        QVERIFY(grid.loadSpecification(c.db, c.spec));
        QCOMPARE(grid.rows().size(), 3);
        // The three values cover a number below its limit, a choice from the list and a text of
        // two lines, whose line break has to survive the database.
        grid.resultsModel().setObservation(0, QStringLiteral("97.2"));
        grid.resultsModel().setObservation(1, QStringLiteral("White powder"));
        grid.resultsModel().setObservation(2, QStringLiteral("Line one\nline two"));
        ArNumbers n;
        TRY_DB(n = ArStore::saveNew(c.db, c.report(), c.numbering(QStringLiteral("AL")), grid.observations()));
        QCOMPARE(c.db.scalar(QStringLiteral("SELECT COUNT(*) FROM artestentdet WHERE arno = ?"), {n.arNo}).toInt(), 3);
        // gsr is the grid row counted from 1: White powder sits at index 1, so it is stored with
        // 2.
        QCOMPARE(c.db.scalar(QStringLiteral("SELECT gsr FROM artestentdet WHERE arno = ? AND tdvr = 'White powder'"), {n.arNo})
                     .toInt(),
                 2);

        // A test placed first in the specification.
        TRY_DB(c.db.exec(QStringLiteral("INSERT INTO artestdet (srno, armstno, hotsr, testnm, seq, tll, tul, bx) "
                                        "VALUES (900, ?, 1, 'Identification by IR', 0, '', '', 0)"),
                         {c.spec}));
        // A second grid starts without any observation, so what it shows below can only have come
        // from the database.
        ResultsGrid reopened;
        QVERIFY(reopened.loadSpecification(c.db, c.spec));
        // The tests must be on the grid first: each stored observation is put on the row whose
        // test has its serial. Matching by row number would now put 97.2 on Identification by IR.
        reopened.setObservations(ArStore::observations(c.db, n.arNo));
        QCOMPARE(reopened.rows().size(), 4);
        // The inserted test has sequence 0 and so comes before Assay with sequence 1, although its
        // serial 900 is the highest.
        QCOMPARE(reopened.rows().at(0).test.name, QStringLiteral("Identification by IR"));
        QCOMPARE(reopened.rows().at(0).observation, QString());
        QCOMPARE(reopened.rows().at(1).test.name, QStringLiteral("Assay"));
        QCOMPARE(reopened.rows().at(1).observation, QStringLiteral("97.2"));
        QCOMPARE(reopened.rows().at(1).marker(), ArRules::Marker::Below);
        QCOMPARE(reopened.rows().at(2).observation, QStringLiteral("White powder"));
        QCOMPARE(reopened.rows().at(3).observation, QStringLiteral("Line one\nline two"));
        // Stored again, each observation carries its new row number.
        TRY_DB(ArStore::replaceObservations(c.db, c.report(), n.arNo, reopened.observations()));
        // White powder moved from index 1 to index 2 when the new test came in front, so its
        // stored row number goes from 2 to 3.
        QCOMPARE(c.db.scalar(QStringLiteral("SELECT gsr FROM artestentdet WHERE arno = ? AND tdvr = 'White powder'"), {n.arNo})
                     .toInt(),
                 3);
        // A specification without tests leaves the grid as it was.
        TRY_DB(c.db.exec(QStringLiteral("INSERT INTO artestmst (armstno, aryrmnt, arsrno, itmcd, testtype, dact) "
                                        "VALUES ('0901/001', '0901', 1, 'RM0001', 'BP', 0)")));
        // The new specification has a header row but no tests. The call answers false and the four
        // rows already loaded stay, so a caller has to look at the result to know that the grid
        // still shows the former specification.
        QVERIFY(!reopened.loadSpecification(c.db, QStringLiteral("0901/001")));
        QCOMPARE(reopened.rows().size(), 4);
    }

    // Right after the grid opens the first group is grey; heading groups alternate; every "N.A." row
    // is a group of its own; the next banding goes on from the last colour.
    void banding()
    {
        ResultsGrid g;
        const QList<SpecTest> t = tests({{1, "A"}, {1, "A"}, {1, "A"}, {3, "N.A."}, {2, "B"}, {2, "B"}});
        g.setTests(t);
        // A is one grey group of three rows, N.A. turns white, and B turns grey again. Heading
        // numbers need not rise; a change from the row before is what starts a new group.
        QCOMPARE(bands(g), QStringLiteral("gggwgg"));
        QCOMPARE(g.resultsModel().index(0, ResultsModel::ColHeading).data().toString(), QStringLiteral("A"));
        // A heading is shown on the first row of its group only; the rows after it stay blank so
        // that the group reads as one block.
        QCOMPARE(g.resultsModel().index(1, ResultsModel::ColHeading).data().toString(), QString());
        QCOMPARE(g.resultsModel().index(3, ResultsModel::ColHeading).data().toString(), QStringLiteral("N.A."));
        QCOMPARE(g.resultsModel().index(4, ResultsModel::ColHeading).data().toString(), QStringLiteral("B"));
        g.setTests(t);
        // The last group was grey, so the same tests now start white and every colour is the
        // reverse of the first time.
        QCOMPARE(bands(g), QStringLiteral("wwwgww"));
        g.setTests(tests({{3, "N.A."}, {3, "N.A."}}));
        // The last group was white, so this starts grey. The two N.A. rows have the same heading
        // number, yet each is its own group and they differ in colour.
        QCOMPARE(bands(g), QStringLiteral("gw"));
    }

    // The analyst goes through every test by keyboard: a typed value, a choice from the list and the
    // big box; markers follow the value entered last; after the last test the entry ends.
    void keyboardEntry()
    {
        // Each row needs a different editor: ASSAY has no defaults and takes the text box,
        // IDENTIFICATION gets defaults and so the list, and the third has the big box flag.
        QList<SpecTest> t = tests({{2, "ASSAY"}, {1, "IDENTIFICATION"}, {3, "N.A."}});
        t[0].lower = QStringLiteral("98");
        t[0].upper = QStringLiteral("102");
        t[0].limits = QStringLiteral("98 to 102");
        t[1].defaults = QStringLiteral("White powder\r\nOff-white powder");
        t[2].bigBox = true;
        t[2].limits = QStringLiteral("Clear solution");
        QWidget window;
        auto* g = new ResultsGrid(&window);
        window.resize(1200, 600);
        g->resize(1180, 580);
        g->setTests(t);
        window.show();
        window.activateWindow();
        // The focus checks below hold only in an active window, so the test waits for it before
        // the first key.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy finished(g, &ResultsGrid::entryFinished);

        // Entry starts at row 0. From there on, storing a value opens the editor of the next row,
        // so the test opens one itself only where the chain has been broken.
        g->startEntry();
        QVERIFY(g->TxtValue->isVisible());
        QVERIFY(g->TxtValue->hasFocus());
        QTest::keyClicks(g->TxtValue, QStringLiteral("97.5"));
        QTest::keyClick(g->TxtValue, Qt::Key_Return);
        QCOMPARE(g->rows().at(0).observation, QStringLiteral("97.5"));
        // 97.5 is below 98: the marker column shows a down arrow and the observation turns red.
        // Both follow from the stored value, so they change again when it does.
        QCOMPARE(g->resultsModel().index(0, ResultsModel::ColMarker).data().toString(), QStringLiteral("\u2193"));
        QCOMPARE(g->resultsModel().index(0, ResultsModel::ColObservation).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::red));

        // The next row offers its values.
        QVERIFY(g->CmbValue->isVisible());
        QVERIFY(!g->TxtValue->isVisible());
        QCOMPARE(g->CmbValue->count(), 2);
        QTest::keyClick(g->CmbValue, Qt::Key_Down); // from the empty observation to the first value
        // The first Down chose White powder, so this one reaches the second value, Off-white
        // powder, which Enter then stores.
        QTest::keyClick(g->CmbValue, Qt::Key_Down);
        QTest::keyClick(g->CmbValue, Qt::Key_Return);
        QCOMPARE(g->rows().at(1).observation, QStringLiteral("Off-white powder"));

        // The big box: typed text and Escape store nothing; F4 takes the limits text and stores it.
        QVERIFY(g->FraTest->isVisible());
        QVERIFY(g->TxtBBx->hasFocus());
        QTest::keyClicks(g->TxtBBx, QStringLiteral("not kept"));
        QTest::keyClick(g->TxtBBx, Qt::Key_Escape);
        QVERIFY(!g->FraTest->isVisible());
        QCOMPARE(g->rows().at(2).observation, QString());
        // Escape closed the editor of the last row without storing, and leaving a row that way
        // does not count as the end of the entry.
        QCOMPARE(finished.count(), 0);
        g->openEditor(2);
        // In the big box F4 does three things at once: it takes the limits text, stores it and
        // closes the box. As this is the last row, entryFinished follows.
        QTest::keyClick(g->TxtBBx, Qt::Key_F4);
        QCOMPARE(g->rows().at(2).observation, QStringLiteral("Clear solution"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!g->FraTest->isVisible());

        // Back on the first row by Enter in the observation column: the box starts with the stored
        // value; a value within the limits clears the arrow, and one on a limit shows none either.
        g->setFocus();
        g->setCurrentIndex(g->resultsModel().index(0, ResultsModel::ColProtocol));
        // The protocol column is chosen on purpose: Enter opens an editor from the observation
        // column only.
        QTest::keyClick(g, Qt::Key_Return);
        QVERIFY(!g->TxtValue->isVisible()); // not the observation column: nothing opens
        g->setCurrentIndex(g->resultsModel().index(0, ResultsModel::ColObservation));
        QTest::keyClick(g, Qt::Key_Return);
        QVERIFY(g->TxtValue->isVisible());
        QCOMPARE(g->TxtValue->text(), QStringLiteral("97.5"));
        // 98 is the lower limit itself, which is within the limits, so storing it has to clear the
        // arrow and turn the red text black again.
        g->TxtValue->setText(QStringLiteral("98"));
        QTest::keyClick(g->TxtValue, Qt::Key_Return);
        QCOMPARE(g->resultsModel().index(0, ResultsModel::ColMarker).data().toString(), QString());
        QCOMPARE(g->resultsModel().index(0, ResultsModel::ColObservation).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::black));
        // F4 in the text box copies the limits without storing them.
        g->openEditor(0);
        // In the text box F4 only fills the box. The row keeps 98 until Enter, so the Escape below
        // discards the limits text.
        QTest::keyClick(g->TxtValue, Qt::Key_F4);
        QCOMPARE(g->TxtValue->text(), QStringLiteral("98 to 102"));
        QCOMPARE(g->rows().at(0).observation, QStringLiteral("98"));
        QTest::keyClick(g->TxtValue, Qt::Key_Escape);
        QCOMPARE(g->rows().at(0).observation, QStringLiteral("98"));

        // The saved rows: one per test, numbered 1 upwards, with the test serial.
        const QList<Observation> obs = g->observations();
        QCOMPARE(obs.size(), 3);
        // Row numbers count from 1, so index 1 is row 2. The serial is 2 as well because tests()
        // numbers its tests in list order.
        QCOMPARE(obs.at(1).row, 2);
        QCOMPARE(obs.at(1).testSrNo, 2);
        QCOMPARE(obs.at(2).value, QStringLiteral("Clear solution"));
    }
};

// The grid tests need widgets and key events, so this main makes a full QApplication.
QTEST_MAIN(TstAnalyticalReport)
#include "tst_analytical_report.moc"
