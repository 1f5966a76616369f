/*
 * Exercises the rules for specifications and for the library of tests against a database catalog,
 * mostly once per backend; number formatting needs no database, and the rollback test runs on
 * SQLite alone. Each database test builds its own catalog, so none depends on rows or serials left
 * by another. The usual path is to create a specification, save test rows under it, mark it as
 * used by a report, and then see whether a change lands in place or in a replacement, as the
 * returned TestChange tells. Refusals are compared by their text, and direct SQL counts then show
 * what the store wrote or left alone.
 */
#include "SpecCatalog.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "qc_analysis/Specification.h"
#include "qc_analysis/TestLibrary.h"

#include <QMutex>
#include <QTest>
#include <functional>

using namespace tarex;
using namespace tarex::test;

namespace {
// Passed wherever a test is not about who is editing. levelRules uses it only to set up its rows
// and builds its own editors for the calls it judges.
const CodeListEditor& kSoft = kSpecEditor;
using Catalog = SpecCatalog;

// Leaves srNo unset, so saveTest takes the result as a new row; a caller that wants a change sets
// srNo to a saved row's serial first. The apostrophe and the line feeds are there on purpose:
// testRows checks how they come back from the database.
SpecTest specTest(int heading, const QString& name, int seq)
{
    SpecTest t;
    t.heading = heading;
    t.name = name;
    t.seq = seq;
    t.unit = QStringLiteral("%");
    t.lower = QStringLiteral("98.5");
    t.upper = QStringLiteral("101.0");
    t.limits = QStringLiteral("98.5 % to 101.0 %\nof the labelled amount");
    t.defaults = QStringLiteral("Complies\nDoes not comply");
    t.remark = QStringLiteral("Analyst's note");
    return t;
}

// Takes the call as a function so that everything inside it, including a version read for an
// argument, runs at the moment the refusal is expected. An exact message is compared with
// QCOMPARE, a part of one with contains.
QString refusalOf(const std::function<void()>& call) { return qcRefusalOf(call); }

// Uses the server's clock because create does too; the workstation's date could lie in another
// month and give a wrong expected number.
QString thisMonth(Db& db) { return SpecificationStore::monthGroup(db.serverNow().date()); }
} // namespace

// Qt Test runs the private slots in order; a slot named with _data fills the table for the slot of
// the same name, which then runs once per row. Most tables hold only the backend's name.
class TstSpecifications : public QObject {
    Q_OBJECT
private slots:
    void numbers_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("serial");
        QTest::addColumn<QString>("number");
        // The day plays no part in the number: 30 April here and 1 April in the next row both give
        // 2404.
        QTest::newRow("first of April 2024") << QDate(2024, 4, 30) << 1 << "2404/001";
        QTest::newRow("twelfth") << QDate(2024, 4, 1) << 12 << "2404/012";
        // Three digits are the least width and not a limit: 7 becomes 007, while 1000 is written
        // in full and makes the number one character longer.
        QTest::newRow("thousandth, nine characters") << QDate(2024, 4, 1) << 1000 << "2404/1000";
        // Year and month are each two digits wide, so 2009 and January give 0901 and not 91.
        QTest::newRow("January keeps its zeros") << QDate(2009, 1, 3) << 7 << "0901/007";
        QTest::newRow("December") << QDate(2025, 12, 31) << 99 << "2512/099";
    }
    void numbers()
    {
        QFETCH(QDate, date);
        QFETCH(int, serial);
        QFETCH(QString, number);
        // Goes through monthGroup first, as the store's numbers are made of both parts: 30 April
        // 2024 gives 2404, and serial 1 then gives 2404/001.
        QCOMPARE(SpecificationStore::specificationNumber(SpecificationStore::monthGroup(date), serial), number);
    }

    // The serial runs per server month: rows of other months do not count, and the number is the
    // server's month whatever the active-from date says.
    void numberingByMonth_data() { addBackendRows(); }
    void numberingByMonth()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        const QString month = thisMonth(c.db);
        TRY_DB(QCOMPARE(c.create(QStringLiteral("RM0001"), QStringLiteral("IP")), month + QStringLiteral("/001")));
        // Older months hold higher serials; this month continues from its own.
        TRY_DB(c.db.exec(QStringLiteral("INSERT INTO artestmst (armstno, aryrmnt, arsrno, itmcd, testtype, dact) VALUES "
                                        "('0901/040', '0901', 40, 'RM0002', 'IP', 1), ('2001/007', '2001', 7, 'RM0002', 'BP', 1)")));
        // The highest serial in the table is now 40, so counting over all months would give 041
        // here. The inserted rows are de-activated and belong to another material, so they cannot
        // block these creates either.
        TRY_DB(QCOMPARE(c.create(QStringLiteral("RM0001"), QStringLiteral("BP")), month + QStringLiteral("/002")));
        TRY_DB(QCOMPARE(c.create(QStringLiteral("PM0001"), QStringLiteral("IP")), month + QStringLiteral("/003")));
        const auto s = SpecificationStore::load(c.db, month + QStringLiteral("/003"));
        QVERIFY(s.has_value());
        QCOMPARE(s->month, month);
        QCOMPARE(s->serial, 3);
        // The specification is active from April 2024, yet its number carries the server's month:
        // a number built from this date would begin with 2404.
        QCOMPARE(s->activeFrom, QDate(2024, 4, 1));
        QCOMPARE(s->materialName, QStringLiteral("AMBER BOTTLE"));
        QCOMPARE(s->reference, QStringLiteral("STP/QC/01"));
        QVERIFY(!s->deactivated);
    }

    // One active specification per material and test type: a second is refused with the screen's
    // message and nothing written; another test type is fine; after a de-activation the next one is
    // created. The catalog itself refuses a second active row too.
    void oneActivePerMaterialAndTestType_data() { addBackendRows(); }
    void oneActivePerMaterialAndTestType()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        QString first;
        TRY_DB(first = c.create(QStringLiteral("RM0001"), QStringLiteral("IP")));
        // The code is typed in small letters to show that the check for an active specification
        // ignores case. The message names the material, LACTOSE, and not the code that was typed.
        QCOMPARE(refusalOf([&] { c.create(QStringLiteral("rm0001"), QStringLiteral("IP")); }),
                 QStringLiteral("Oops for Material : LACTOSE\n Test type : IP already activated!"));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestmst")), 1);
        TRY_DB(c.create(QStringLiteral("RM0001"), QStringLiteral("BP")));
        // Creating the BP specification must not displace the IP one: the lookup goes by material
        // and test type together.
        QCOMPARE(SpecificationStore::activeFor(c.db, QStringLiteral("RM0001"), QStringLiteral("IP"))->number, first);

        // Goes around the store with plain SQL, so only a rule in the database itself can refuse
        // the row. No other row here has the number 0101/001, which leaves the second active row
        // as the reason for the error.
        try {
            c.db.exec(QStringLiteral("INSERT INTO artestmst (armstno, aryrmnt, arsrno, itmcd, testtype, dact) "
                                     "VALUES ('0101/001', '0101', 1, 'RM0001', 'IP', 0)"));
            QFAIL("a second active specification reached the catalog");
        } catch (const DbError&) {
        }

        // De-activated once, with its date; then a new one of the same type is created.
        TRY_DB(SpecificationStore::deactivate(c.db, first, headerVersion(c.db, first), QDate(2024, 6, 30), QStringLiteral("STP/QC/01A"), kSoft));
        // The header version is read again inside the call, so the refusal comes from the
        // specification's state and not from an outdated version.
        QVERIFY(refusalOf([&] { SpecificationStore::deactivate(c.db, first, headerVersion(c.db, first), QDate(2024, 7, 1), QStringLiteral("X"), kSoft); })
                    .contains(QStringLiteral("not an active specification")));
        const auto old = SpecificationStore::load(c.db, first);
        QVERIFY(old->deactivated);
        // Still the date and reference of the first de-activation; the refused second call, with 1
        // July and X, changed neither.
        QCOMPARE(old->deactivatedOn, QDate(2024, 6, 30));
        QCOMPARE(old->reference, QStringLiteral("STP/QC/01A"));
        QString second;
        TRY_DB(second = c.create(QStringLiteral("RM0001"), QStringLiteral("IP")));
        TRY_DB(SpecificationStore::deactivate(c.db, second, headerVersion(c.db, second), QDate(2024, 8, 1), QStringLiteral("R"), kSoft));
        TRY_DB(c.create(QStringLiteral("RM0001"), QStringLiteral("IP")));
        // Three IP rows now exist: two de-activated and one active. The active count below is also
        // taken over BP, which was never de-activated, and so gives 2.
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestmst WHERE itmcd = 'RM0001' AND testtype = 'IP'")), 3);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestmst WHERE itmcd = 'RM0001' AND dact = 0")), 2);

        // What a create refuses besides, each with nothing written.
        const int before = c.count(QStringLiteral("SELECT COUNT(*) FROM artestmst"));
        QCOMPARE(refusalOf([&] { c.create(QStringLiteral("FG0001"), QStringLiteral("IP")); }),
                 QStringLiteral("Material code not valid."));
        QVERIFY(refusalOf([&] { c.create(QStringLiteral("PM0001"), QStringLiteral("USP")); })
                    .contains(QStringLiteral("not in the list of test types")));
        QCOMPARE(refusalOf([&] { c.create(QStringLiteral("PM0001"), QString()); }), QStringLiteral("Report type not selected!"));
        // Calls the store directly, with the reference left empty. That is the field the message
        // means by specification no.; the number itself is given out by the store.
        Specification blank;
        blank.material = QStringLiteral("PM0001");
        blank.testType = QStringLiteral("IP");
        blank.activeFrom = QDate(2024, 4, 1);
        QCOMPARE(refusalOf([&] { SpecificationStore::create(c.db, blank, kSoft); }),
                 QStringLiteral("Please fill the specification no."));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestmst")), before);
    }

    // Test rows: a new row takes the next serial of the whole table, a change keeps its serial, the
    // values come back exactly, rows list by seq (an empty seq first), an unknown heading hides a row.
    void testRows_data() { addBackendRows(); }
    void testRows()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        QString a, b;
        TRY_DB(a = c.create(QStringLiteral("RM0001"), QStringLiteral("IP")));
        TRY_DB(b = c.create(QStringLiteral("PM0001"), QStringLiteral("IP")));
        TestChange t1, t2, t3;
        TRY_DB(t1 = SpecificationStore::saveTest(c.db, a, specTest(1, QStringLiteral("Colour"), 2), kSoft));
        TRY_DB(t2 = SpecificationStore::saveTest(c.db, b, specTest(2, QStringLiteral("Assay by HPLC"), 1), kSoft));
        TRY_DB(t3 = SpecificationStore::saveTest(c.db, a, specTest(3, QStringLiteral("Loss on drying's limit"), 0), kSoft));
        // The saves went to a, b and a again, yet the serials run 1, 2, 3. Numbering per
        // specification would have given 1, 1, 2.
        QCOMPARE(QList<int>({t1.srNo, t2.srNo, t3.srNo}), QList<int>({1, 2, 3}));
        QVERIFY(!t1.newSpecification);
        QCOMPARE(t1.specification, a);

        // Every field that is changed here is checked after reading back. Setting srNo to the
        // first row's serial is what turns the save into a change; without it a fourth row would
        // be added.
        SpecTest changed = specTest(2, QStringLiteral("Colour of solution"), 5);
        changed.srNo = t1.srNo;
        changed.bigBox = true;
        changed.lower = QStringLiteral("1..2"); // digits and points, as typed
        TestChange t4;
        TRY_DB(t4 = SpecificationStore::saveTest(c.db, a, changed, kSoft));
        QCOMPARE(t4.srNo, t1.srNo);

        QList<SpecTest> rows;
        TRY_DB(rows = SpecificationStore::tests(c.db, a));
        // Two rows and not three, because the change replaced the Colour row. Its seq went from 2
        // to 5, but the row with seq 0 would come first either way.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].name, QStringLiteral("Loss on drying's limit")); // seq 0 first
        QCOMPARE(rows[0].headingText, QStringLiteral("N.A."));
        const SpecTest& r = rows[1];
        QCOMPARE(r.srNo, t1.srNo);
        QCOMPARE(r.heading, 2);
        QCOMPARE(r.headingText, QStringLiteral("ASSAY"));
        QCOMPARE(r.seq, 5);
        QCOMPARE(r.lower, QStringLiteral("1..2"));
        QCOMPARE(r.upper, QStringLiteral("101.0"));
        // The limits keep their single line feed as typed, unlike the suggested results checked
        // next, which are stored with CR LF.
        QCOMPARE(r.limits, QStringLiteral("98.5 % to 101.0 %\nof the labelled amount"));
        // The suggested results as a multi-line box gives them (LF) are kept with CR LF between them.
        QCOMPARE(r.defaults, QStringLiteral("Complies\r\nDoes not comply"));
        QCOMPARE(r.remark, QStringLiteral("Analyst's note"));
        QVERIFY(r.bigBox);

        // A row of another specification is not changed through this one.
        SpecTest foreign = specTest(1, QStringLiteral("X"), 1);
        // Serial 2 belongs to specification b. Saving it through a must be refused, since the
        // serial alone would find the row and change the wrong specification.
        foreign.srNo = t2.srNo;
        QVERIFY(refusalOf([&] { SpecificationStore::saveTest(c.db, a, foreign, kSoft); }).contains(QStringLiteral("no longer")));
        QCOMPARE(refusalOf([&] { SpecificationStore::saveTest(c.db, a, specTest(0, QStringLiteral("X"), 1), kSoft); }),
                 QStringLiteral("Select Head of Test"));
        // A name made only of blanks counts as empty.
        QCOMPARE(refusalOf([&] { SpecificationStore::saveTest(c.db, a, specTest(1, QStringLiteral("  "), 1), kSoft); }),
                 QStringLiteral("Enter test name"));
        SpecTest badLimit = specTest(1, QStringLiteral("X"), 1);
        // The limit is checked by its characters and not as a number: 1..2 was accepted above,
        // while the minus sign makes -5 fail.
        badLimit.upper = QStringLiteral("-5");
        QVERIFY(refusalOf([&] { SpecificationStore::saveTest(c.db, a, badLimit, kSoft); }).contains(QStringLiteral("digits")));

        // A row whose heading is not a heading of list 101 is not listed.
        TRY_DB(c.db.exec(QStringLiteral("UPDATE artestdet SET hotsr = 99 WHERE srno = ?"), {t3.srNo}));
        TRY_DB(QCOMPARE(SpecificationStore::tests(c.db, a).size(), 1));

        // Copying adds the source's listed rows under new serials; rows already there stay, and a
        // second copy adds nothing.
        TestChange copied;
        TRY_DB(copied = SpecificationStore::copyTests(c.db, a, b, kSoft));
        // One row and not two: the source still holds the row with heading 99, but a row that is
        // not listed is not copied.
        QCOMPARE(copied.copied, 1);
        TRY_DB(copied = SpecificationStore::copyTests(c.db, a, b, kSoft));
        QCOMPARE(copied.copied, 0);
        TRY_DB(QCOMPARE(SpecificationStore::tests(c.db, b).size(), 2));
        // Serials 1 to 3 came from the saves and 4 from the first copy. The second copy used up no
        // serial.
        QCOMPARE(c.count(QStringLiteral("SELECT MAX(srno) FROM artestdet")), 4);

        TRY_DB(SpecificationStore::deleteTest(c.db, b, t2.srNo, rowVersion(c.db, t2.srNo), kSoft));
        TRY_DB(QCOMPARE(SpecificationStore::tests(c.db, b).size(), 1));
        // The row is already gone, so the same delete is refused with a message instead of passing
        // as a delete of nothing.
        QCOMPARE(refusalOf([&] { SpecificationStore::deleteTest(c.db, b, t2.srNo, rowVersion(c.db, t2.srNo), kSoft); }),
                 QStringLiteral("Please select proper test to delete."));
    }

    // A specification an analytical report uses keeps its rows: a change, a delete or a copy goes
    // into a new specification made from it (same material, type and reference, active from the
    // server's date), and the used one is de-activated that day. Once de-activated it refuses.
    void usedSpecificationKeepsItsTests_data() { addBackendRows(); }
    void usedSpecificationKeepsItsTests()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        QString used;
        TRY_DB(used = c.create(QStringLiteral("RM0001"), QStringLiteral("IP")));
        int colour = 0, assay = 0;
        TRY_DB(colour = SpecificationStore::saveTest(c.db, used, specTest(1, QStringLiteral("Colour"), 1), kSoft).srNo);
        TRY_DB(assay = SpecificationStore::saveTest(c.db, used, specTest(2, QStringLiteral("Assay"), 2), kSoft).srNo);
        // A row outside list 101 moves along as well.
        TRY_DB(c.db.exec(QStringLiteral("INSERT INTO artestdet (srno, armstno, hotsr, testnm, seq, bx) VALUES (50, ?, 77, 'Odd', 3, 0)"),
                         {used}));
        // Enters the specification in an analytical report; from here on isUsed is true and
        // changes of its tests take the replacement path.
        TRY_DB(c.useIn(QStringLiteral("RM/240001"), used));
        QVERIFY(SpecificationStore::isUsed(c.db, used));
        // Holds the two listed rows only. The row with heading 77 is in the table but hidden, so
        // it is counted further down with SQL.
        const QList<SpecTest> before = SpecificationStore::tests(c.db, used);

        SpecTest changed = specTest(2, QStringLiteral("Assay (anhydrous)"), 2);
        changed.srNo = assay;
        TestChange change;
        TRY_DB(change = SpecificationStore::saveTest(c.db, used, changed, kSoft));
        QVERIFY(change.newSpecification);
        QCOMPARE(change.replaced, used);
        QVERIFY(change.specification != used);
        // The replacement's rows get new serials after the table's highest, which is 50 because of
        // the inserted row. The caller must go on with the returned serial, as the old one still
        // belongs to the used specification.
        QVERIFY(change.srNo > 50);

        // The used specification: rows untouched, de-activated today.
        QList<SpecTest> after;
        TRY_DB(after = SpecificationStore::tests(c.db, used));
        QCOMPARE(after.size(), before.size());
        // Compares serials and names one by one: an equal count alone would not show that the
        // Assay row kept its old name.
        for (int i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].srNo, before[i].srNo);
            QCOMPARE(after[i].name, before[i].name);
        }
        const auto old = SpecificationStore::load(c.db, used);
        QVERIFY(old->deactivated);
        QCOMPARE(old->deactivatedOn, c.db.serverNow().date());

        // Its replacement: active, same material, type and reference, every row with the change.
        const auto next = SpecificationStore::load(c.db, change.specification);
        QVERIFY(!next->deactivated);
        QCOMPARE(next->material, QStringLiteral("RM0001"));
        QCOMPARE(next->testType, QStringLiteral("IP"));
        QCOMPARE(next->reference, QStringLiteral("STP/QC/01"));
        QCOMPARE(next->activeFrom, c.db.serverNow().date());
        QCOMPARE(SpecificationStore::activeFor(c.db, QStringLiteral("RM0001"), QStringLiteral("IP"))->number, change.specification);
        const QList<SpecTest> moved = SpecificationStore::tests(c.db, change.specification);
        // Two rows are listed, but the SQL count below finds three, since the hidden row with
        // heading 77 was moved too.
        QCOMPARE(moved.size(), 2);
        QCOMPARE(moved[0].name, QStringLiteral("Colour"));
        QCOMPARE(moved[1].name, QStringLiteral("Assay (anhydrous)"));
        QCOMPARE(moved[1].srNo, change.srNo);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestdet WHERE armstno = ?"), {change.specification}), 3);

        // The replacement is not used yet: it changes in place.
        TestChange inPlace;
        TRY_DB(inPlace = SpecificationStore::deleteTest(c.db, change.specification, moved[0].srNo, rowVersion(c.db, moved[0].srNo), kSoft));
        QVERIFY(!inPlace.newSpecification);

        // The used one, now de-activated, refuses every change of its tests.
        const QString frozen = QStringLiteral("used by analytical reports and is de-activated");
        // All three calls must fail for the same reason. In the copy the used specification is the
        // target; its replacement, as the source, would not be changed.
        QVERIFY(refusalOf([&] { SpecificationStore::saveTest(c.db, used, specTest(1, QStringLiteral("New"), 9), kSoft); }).contains(frozen));
        QVERIFY(refusalOf([&] { SpecificationStore::deleteTest(c.db, used, colour, rowVersion(c.db, colour), kSoft); }).contains(frozen));
        QVERIFY(refusalOf([&] { SpecificationStore::copyTests(c.db, change.specification, used, kSoft); }).contains(frozen));
        QCOMPARE(SpecificationStore::tests(c.db, used).size(), before.size());

        // A delete from a used, active specification also moves to a replacement.
        TRY_DB(c.useIn(QStringLiteral("RM/240002"), change.specification));
        TestChange third;
        TRY_DB(third = SpecificationStore::deleteTest(c.db, change.specification, change.srNo, rowVersion(c.db, change.srNo), kSoft));
        QVERIFY(third.newSpecification);
        QCOMPARE(third.replaced, change.specification);
        // The replacement started with three rows and lost Colour in place, which leaves two. It
        // is used now, so deleting Assay leaves these two alone, and the new specification
        // receives only the remaining hidden row.
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestdet WHERE armstno = ?"), {change.specification}), 2);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestdet WHERE armstno = ?"), {third.specification}), 1);

        // The reference of a used specification may still change (reports copied theirs).
        TRY_DB(SpecificationStore::changeReference(c.db, third.specification, headerVersion(c.db, third.specification), QStringLiteral("STP/QC/02"), kSoft));
        QCOMPARE(SpecificationStore::load(c.db, third.specification)->reference, QStringLiteral("STP/QC/02"));
    }

    // A change of a used specification is one transaction: when its last statement fails, the used
    // specification is still active and no replacement is left behind.
    void replacementIsOneTransaction()
    {
        // SQLite only, because the trigger that forces the failure is written in SQLite's own
        // syntax.
        Catalog c(QStringLiteral("sqlite"));
        QString used;
        TRY_DB(used = c.create(QStringLiteral("RM0001"), QStringLiteral("IP")));
        TRY_DB(SpecificationStore::saveTest(c.db, used, specTest(1, QStringLiteral("Colour"), 1), kSoft));
        TRY_DB(c.useIn(QStringLiteral("RM/240001"), used));
        // Refuses only a row named FAIL, so a row named Colour can still be written to the
        // replacement. The failure thus comes after the replacement has been started, which is the
        // case the rollback has to undo.
        TRY_DB(c.db.exec(QStringLiteral("CREATE TRIGGER refuse_row BEFORE INSERT ON artestdet WHEN NEW.testnm = 'FAIL' "
                                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")));
        try {
            SpecificationStore::saveTest(c.db, used, specTest(1, QStringLiteral("FAIL"), 2), kSoft);
            QFAIL("the failing save went through");
        } catch (const DbError& e) {
            // Checks that the error is the trigger's. Another database error would also leave the
            // counts unchanged and so prove nothing about the rollback.
            QVERIFY2(e.message().contains(QStringLiteral("refused by the test")), qPrintable(e.message()));
        }
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestmst")), 1);
        QVERIFY(!SpecificationStore::load(c.db, used)->deactivated);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM artestdet")), 1);
    }

    // Who may change the library and the specifications: the levels that maintain masters; an ADMIN
    // presses Modify before changing a saved specification's header or library test. Refused saves
    // write nothing.
    void levelRules_data()
    {
        // mayEdit tells whether a level may change masters at all, and modifyFirst whether it must
        // press Modify before changing something saved. Only ADMIN has both set.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("mayEdit");
        QTest::addColumn<bool>("modifyFirst");
        for (const QString& b : backends()) {
            const QByteArray tag = b.toLatin1();
            QTest::newRow(tag + " USER_LVL_1") << b << "USER_LVL_1" << false << false;
            QTest::newRow(tag + " USER_LVL_2") << b << "USER_LVL_2" << false << false;
            QTest::newRow(tag + " no level") << b << "" << false << false;
            QTest::newRow(tag + " ADMIN") << b << "ADMIN" << true << true;
            QTest::newRow(tag + " SOFTADMIN") << b << "SOFTADMIN" << true << false;
        }
    }
    void levelRules()
    {
        QFETCH(QString, backend);
        QFETCH(QString, level);
        QFETCH(bool, mayEdit);
        QFETCH(bool, modifyFirst);
        Catalog c(backend);
        QString spec;
        TRY_DB(spec = c.create(QStringLiteral("RM0001"), QStringLiteral("IP")));
        int row = 0;
        TRY_DB(row = SpecificationStore::saveTest(c.db, spec, specTest(1, QStringLiteral("Colour"), 1), kSoft).srNo);
        int libraryTest = 0;
        // The leading 0 asks for a new library test and the 1 is its heading. A later call passes
        // the returned serial in the same place to change this test.
        TRY_DB(libraryTest = TestLibrary::saveTest(c.db, {0, 1, QString(), QStringLiteral("Colour"), QStringLiteral("White")}, kSoft));
        const QStringList tables{QStringLiteral("artestmst"), QStringLiteral("artestdet"), QStringLiteral("TESTMST"),
                                 QStringLiteral("COMPDATA")};
        // Row counts show anything added or deleted; the reference and the first test's name show
        // changes that leave the counts alone.
        auto snapshot = [&] {
            QStringList s;
            for (const QString& t : tables)
                s << QString::number(c.count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t)));
            s << SpecificationStore::load(c.db, spec)->reference;
            s << SpecificationStore::tests(c.db, spec).first().name;
            return s;
        };
        const QStringList before = snapshot();

        // The two editors differ only in the last value, which stands for Modify having been
        // pressed. ADMIN must be refused with the first and accepted with the second.
        const CodeListEditor plain{level, QStringLiteral("RAVI"), false};
        const CodeListEditor modified{level, QStringLiteral("RAVI"), true};
        SpecTest renamed = specTest(1, QStringLiteral("Colour of powder"), 1);
        renamed.srNo = row;
        // These need no Modify, even for ADMIN. The calls run in list order, and the delete stands
        // last because the save of the renamed row needs that row to exist.
        const QList<std::function<void()>> creates{
            [&] { c.create(QStringLiteral("PM0001"), QStringLiteral("IP"), plain); },
            [&] { TestLibrary::addHeading(c.db, QStringLiteral("DESCRIPTION"), plain); },
            [&] { TestLibrary::saveTest(c.db, {0, 1, QString(), QStringLiteral("Odour"), QString()}, plain); },
            [&] { SpecificationStore::saveTest(c.db, spec, renamed, plain); },
            [&] { SpecificationStore::copyTests(c.db, spec, spec, plain); },
            [&] { SpecificationStore::deleteTest(c.db, spec, row, rowVersion(c.db, row), plain); }};
        const QList<std::function<void()>> changesOfSaved{
            [&] { SpecificationStore::changeReference(c.db, spec, headerVersion(c.db, spec), QStringLiteral("NEW REF"), plain); },
            [&] { SpecificationStore::deactivate(c.db, spec, headerVersion(c.db, spec), QDate(2024, 5, 1), QStringLiteral("NEW REF"), plain); },
            [&] { TestLibrary::saveTest(c.db, {libraryTest, 1, QString(), QStringLiteral("Odour"), QString()}, plain); }};

        // For a level that may not edit, all nine calls must fail on the level itself, before any
        // question of Modify. The snapshot then shows that none of them wrote anything.
        if (!mayEdit) {
            for (const auto& call : creates + changesOfSaved)
                QVERIFY(refusalOf(call).contains(QStringLiteral("may not change masters")));
            QCOMPARE(snapshot(), before);
            return;
        }
        // Runs the calls only for ADMIN. For SOFTADMIN they would succeed and change the
        // reference, and the snapshot below would no longer match.
        for (const auto& call : changesOfSaved) {
            if (modifyFirst)
                QVERIFY(refusalOf(call).contains(QStringLiteral("Press Modify")));
        }
        QCOMPARE(snapshot(), before);
        TRY_DB(SpecificationStore::changeReference(c.db, spec, headerVersion(c.db, spec), QStringLiteral("NEW REF"), modified));
        // Sends heading 2 for a test saved under heading 1; the query further down still finds 1,
        // while the other fields may change.
        TRY_DB(TestLibrary::saveTest(c.db, {libraryTest, 2, QString(), QStringLiteral("Odour"), QString()}, modified));
        for (const auto& call : creates)
            TRY_DB(call());
        QCOMPARE(SpecificationStore::load(c.db, spec)->reference, QStringLiteral("NEW REF"));
        // A library test keeps its heading when it is changed.
        QCOMPARE(c.count(QStringLiteral("SELECT HOTcd FROM TESTMST WHERE SrNo = ?"), {libraryTest}), 1);
        TRY_DB(SpecificationStore::deactivate(c.db, spec, headerVersion(c.db, spec), QDate(2024, 5, 1), QStringLiteral("NEW REF"), modified));
    }

    // Two workstations add the same heading (in another case) at the same moment: it is checked
    // under the heading series' lock, so one is added and the other is told the name exists.
    void headingAddedOnceAtOnce_data() { addBackendRows(); }
    void headingAddedOnceAtOnce()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend, QStringLiteral("hd"));
        TRY_DB(CatalogSchema::build(cat.db()));
        // Each round uses a new name, so the two workers compete again instead of finding the
        // heading of the round before.
        for (int round = 0; round < 3; ++round) {
            const QString heading = QStringLiteral("Heading %1").arg(round);
            QStringList refusals;
            // Guards the list of refusals, which both workers may append to from their own
            // threads.
            QMutex lock;
            const QStringList failures = runAtOnce(2, [&](int i) {
                // Each worker opens its own connection, so the two adds really meet in the
                // database as two sessions.
                auto db = Db::openCatalog(cat.server(), cat.name());
                try {
                    TestLibrary::addHeading(*db, i == 0 ? heading : heading.toUpper(), kSoft);
                } catch (const QcRefusal& e) {
                    QMutexLocker hold(&lock);
                    refusals << e.message();
                }
            });
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
            // Exactly one refusal is expected, from whichever worker came second. An empty list
            // would mean that both headings were added, and two entries that neither was.
            QCOMPARE(refusals, QStringList{QStringLiteral("Name already exists.")});
            QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM COMPDATA WHERE Code = 101 AND UPPER(Data) = ?"),
                                     {heading.toUpper()}).toInt(),
                     1);
        }
    }

    // The library: headings numbered per list and unique in any case, tests numbered over the table,
    // names kept as typed, duplicates found without the outer blanks, tests of unknown headings hidden.
    void testLibrary_data() { addBackendRows(); }
    void testLibrary()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend, QStringLiteral("lib"));
        Db& db = cat.db();
        TRY_DB(CatalogSchema::build(db));
        // A row of another list with serial 4. Headings numbered over the whole table would start
        // at 5, but the first one below gets 1.
        TRY_DB(db.exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (102, 4, 'IP')")));
        TRY_DB(QCOMPARE(TestLibrary::addHeading(db, QStringLiteral("Identification"), kSoft), 1));
        TRY_DB(QCOMPARE(TestLibrary::addHeading(db, QStringLiteral("Physical Test's"), kSoft), 2));
        // The comparison ignores both the case and the outer blanks, so this is the first heading
        // again.
        QCOMPARE(refusalOf([&] { TestLibrary::addHeading(db, QStringLiteral(" IDENTIFICATION "), kSoft); }),
                 QStringLiteral("Name already exists."));
        QCOMPARE(refusalOf([&] { TestLibrary::addHeading(db, QStringLiteral("  "), kSoft); }),
                 QStringLiteral("First Fill up the Heading"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT Data FROM COMPDATA WHERE Code = 101 AND SrNo = 2")).toString(),
                 QStringLiteral("Physical Test's"));

        int first = 0;
        TRY_DB(first = TestLibrary::saveTest(db, {0, 2, QString(), QStringLiteral("Colour "), QString()}, kSoft));
        QCOMPARE(first, 1);
        // The stored name has a blank at its end and the one asked for has two in front; both are
        // trimmed for the comparison, while the stored text stays as typed.
        QVERIFY(TestLibrary::nameTaken(db, QStringLiteral("  Colour")));
        QVERIFY(!TestLibrary::nameTaken(db, QStringLiteral("Colours")));
        // Saving does not refuse a name that is already taken: nameTaken only answers the
        // question, and it is up to the caller to act on it.
        TRY_DB(TestLibrary::saveTest(db, {0, 1, QString(), QStringLiteral("Colour"), QStringLiteral("Line 1\nLine 2")}, kSoft));
        QCOMPARE(refusalOf([&] { TestLibrary::saveTest(db, {0, 0, QString(), QStringLiteral("X"), QString()}, kSoft); }),
                 QStringLiteral("Select Head of Test"));
        QVERIFY(refusalOf([&] { TestLibrary::saveTest(db, {0, 9, QString(), QStringLiteral("X"), QString()}, kSoft); })
                    .contains(QStringLiteral("not in the heading list")));
        // Heading 44 does not exist, so the row is missing from the list read next. Its serial 7
        // still counts for the last check.
        TRY_DB(db.exec(QStringLiteral("INSERT INTO TESTMST (SrNo, HOTcd, Testnm) VALUES (7, 44, 'Orphan')")));

        QList<TestLibrary::ProtocolTest> all;
        TRY_DB(all = TestLibrary::tests(db));
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].name, QStringLiteral("Colour ")); // stored as typed
        QCOMPARE(all[0].headingText, QStringLiteral("Physical Test's"));
        QCOMPARE(all[0].limits, QString());
        QCOMPARE(all[1].limits, QStringLiteral("Line 1\nLine 2"));
        // The next serial is the highest in the table plus one: 7 + 1 = 8. The hidden row counts,
        // and the gap from 3 to 6 is not filled.
        TRY_DB(QCOMPARE(TestLibrary::saveTest(db, {0, 1, QString(), QStringLiteral("Odour"), QString()}, kSoft), 8));
    }
};

// Supplies main. The moc file has to be included at the end because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_MAIN(TstSpecifications)
#include "tst_specifications.moc"
