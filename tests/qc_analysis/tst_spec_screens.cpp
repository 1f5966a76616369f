/*
 * Works the specification screen and the test library screen through keystrokes and direct calls,
 * then checks the outcome in the widgets and with SQL on the catalog. Each test of a screen builds
 * its own Fixture first and then a form on that catalog; the form is declared later, so it is
 * destroyed before the database it uses. Keys go to whatever widget holds the focus, which makes
 * the focus order part of what is tested and each step dependent on where the last one ended.
 * Messages are scripted, so answers are queued before the call that asks and texts are read back
 * afterwards.
 */
#include "BackendRows.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "qc_analysis/AnalyticalTestMst.h"
#include "qc_analysis/QcAnalysisScreens.h"
#include "qc_analysis/Specification.h"
#include "qc_analysis/TestMst.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
// Qt returns null here when none of the application's windows is active, which is why shown()
// waits for activation before a test sends keys.
QWidget* focused() { return QApplication::focusWidget(); }
// The key is not aimed at a named widget, so a wrong jump of the focus sends it elsewhere and the
// next check fails.
void press(int key) { QTest::keyClick(focused(), Qt::Key(key)); }
void type(const QString& text) { QTest::keyClicks(focused(), text); }

// A catalog with a raw material, the headings IDENTIFICATION (1) and N.A. (2), the test type IP and
// one library test, and the user logged in at a level.
struct Fixture {
    // The backend is the one of the current global data row. The catalog must stay declared before
    // db, which is a reference into it.
    ScratchCatalog cat{globalBackend(), QStringLiteral("specform")};
    Db& db = cat.db();
    explicit Fixture(const QString& level)
    {
        CatalogSchema::build(db);
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DAct) VALUES ('RM0001', 'LACTOSE', 'RM', 0), "
                               "('RM0002', 'LACTULOSE', 'RM', 0)"));
        // SrNo counts within each Code, so 101 and 102 both have a number 1. With 1 and 2 taken
        // under 101, the heading added in testMaster() gets 3.
        db.exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'IDENTIFICATION'), "
                               "(101, 2, 'N.A.'), (102, 1, 'IP')"));
        // HOTcd 1 ties the library test to its heading by number, and picking the test later must
        // turn that into the text IDENTIFICATION.
        db.exec(QStringLiteral("INSERT INTO TESTMST (SrNo, HOTcd, Testnm, TNV) VALUES (1, 1, 'COLOUR', 'WHITE POWDER')"));
        logInUser(QStringLiteral("MEERA"), level);
        Msg::setScripted(true);
        // The list of shown messages outlives a single test, so leftovers would upset the checks
        // that count messages.
        Msg::clearShown();
    }
    // The session is shared by the whole program. Clearing the level keeps one test's rights from
    // reaching the next.
    ~Fixture() { session().loginLevel.clear(); }
    int count(const QString& sql) { return db.scalar(sql).toInt(); }
};

// Builds a screen on the given catalog and brings it to the front. The form keeps working on that
// database, so the Fixture has to outlive the returned pointer.
template <class Form>
std::unique_ptr<Form> shown(Db& db)
{
    auto f = std::make_unique<Form>(&db);
    f->show();
    f->activateWindow();
    // Activation is up to the window system and arrives later than the call. A failure is only
    // warned about here, and the focus checks in the test then show what it broke.
    if (!QTest::qWaitForWindowActive(f.get()))
        qWarning("the screen did not become active");
    return f;
}
} // namespace

class TstSpecScreens : public QObject {
    Q_OBJECT
private slots:
    // Data given to initTestCase is global in QtTest: every test function here runs once for each
    // backend row, and Fixture picks the row up through globalBackend().
    void initTestCase_data() { addBackendRows(); }
    void menuItemsOpenTheScreens()
    {
        // Starting from an empty registry proves that the registration call itself makes both
        // screens available. The other tests build their forms directly and do not need the
        // registry.
        Screens::clearRegistrations();
        registerQcAnalysisScreens();
        QVERIFY(Screens::available(QStringLiteral("TestMst")));
        QVERIFY(Screens::available(QStringLiteral("AnalyticalTestMst")));
        Screens::clearRegistrations();
    }

    // A specification created, loaded and given its tests from the keyboard: the material by code,
    // the header fields by Enter, a test picked from the library by typing its name, changed in place;
    // then, once a report uses it, a change makes its replacement, which the screen loads.
    void specificationByKeyboard()
    {
        Fixture f(QStringLiteral("SOFTADMIN"));
        auto form = shown<AnalyticalTestMst>(f.db);
        AnalyticalTestMst& s = *form;
        QCOMPARE(s.windowTitle(), QStringLiteral("Analytical Test Report Master"));
        QCOMPARE(s.LstTSub->count(), 1);

        s.TxtICode->setFocus();
        // Typed in small letters on purpose: the code must still find RM0001, as the name LACTOSE
        // shows.
        type(QStringLiteral("rm0001"));
        press(Qt::Key_Return);
        QCOMPARE(s.TxtIName->text(), QStringLiteral("LACTOSE"));
        QCOMPARE(focused(), s.TxtIName);
        press(Qt::Key_Return);
        QCOMPARE(focused(), s.MstGrid);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), s.TxtMstRefno);
        type(QStringLiteral("STP/LAC/01"));
        press(Qt::Key_Return);
        QCOMPARE(focused(), s.MskActDt);
        // Selecting everything first lets the eight digits replace the field's content. They are
        // read as day, month and year, so 01042024 is stored as 2024-04-01.
        s.MskActDt->selectAll();
        type(QStringLiteral("01042024"));
        press(Qt::Key_Return);
        QCOMPARE(focused(), s.ChkIA);
        // Enter moves on from the check box without ticking it, and the second Enter arrives at
        // the list of test types.
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        QCOMPARE(focused(), s.LstTSub);
        // NoUpdate makes the row current without selecting it, so the one selected item counted
        // below can only come from the space key.
        s.LstTSub->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        press(Qt::Key_Space);
        QCOMPARE(s.LstTSub->selectedItems().size(), 1);
        s.CmdSave->setFocus();
        press(Qt::Key_Return);
        // A header saved without trouble shows no message at all.
        QCOMPARE(Msg::shown().size(), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM artestmst WHERE itmcd = 'RM0001' AND testtype = 'IP' "
                                        "AND mstrefno = 'STP/LAC/01' AND actfromdt = '2024-04-01'")),
                 1);
        // Kept as text for the rest of the test, where it tells the first specification from its
        // replacement.
        const QString number = f.db.scalar(QStringLiteral("SELECT armstno FROM artestmst")).toString();
        QVERIFY(s.TxtICode->text().isEmpty()); // back to New
        QCOMPARE(focused(), s.TxtICode);

        // A second active specification of the same type is refused with the screen's message.
        type(QStringLiteral("RM0001"));
        press(Qt::Key_Return);
        // The reference differs and the form is otherwise complete, which leaves the still active
        // IP specification as the reason for the refusal.
        s.TxtMstRefno->setText(QStringLiteral("OTHER"));
        s.LstTSub->item(0)->setSelected(true);
        QVERIFY(!s.saveHeader());
        QCOMPARE(Msg::lastText(), QStringLiteral("Oops for Material : LACTOSE\n Test type : IP already activated!"));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Warning);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM artestmst")), 1);
        Msg::clearShown();

        // Load it from the list of the material's specifications.
        s.MstGrid->setFocus();
        s.MstGrid->setCurrentCell(0, 0);
        press(Qt::Key_Return);
        QCOMPARE(s.LblSrNo->text(), number);
        QCOMPARE(s.TxtMstRefno->text(), QStringLiteral("STP/LAC/01"));
        // Bold type marks the loaded specification in the material's list.
        QVERIFY(s.MstGrid->item(0, 0)->font().bold());
        QCOMPARE(focused(), s.TxtSeq);

        // A test row: seq, then on by Enter to the name, which looks the library up.
        type(QStringLiteral("1"));
        // Enter must visit these five fields in exactly this order. The casts give the braced list
        // a single element type, which the different widget classes would not allow by themselves.
        for (QWidget* next : {static_cast<QWidget*>(s.TxtMAN), static_cast<QWidget*>(s.TxtMAC),
                              static_cast<QWidget*>(s.ChkBx), static_cast<QWidget*>(s.CmbHOT),
                              static_cast<QWidget*>(s.TxtTUnit)}) {
            press(Qt::Key_Return);
            QCOMPARE(focused(), next);
        }
        type(QStringLiteral("%"));
        press(Qt::Key_Return);
        QCOMPARE(focused(), s.TxtTName);
        type(QStringLiteral("COL"));
        QVERIFY(s.TGrid->isVisible());
        QCOMPARE(s.TGrid->rowCountShown(), 1);
        // Down goes from the name into the list and Enter picks the row. That copies the name, the
        // normal value and the heading from the library and moves on to the result text.
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QCOMPARE(s.TxtTName->text(), QStringLiteral("COLOUR"));
        QCOMPARE(s.TxtTNVal->toPlainText(), QStringLiteral("WHITE POWDER"));
        QCOMPARE(s.CmbHOT->currentText(), QStringLiteral("IDENTIFICATION"));
        QCOMPARE(focused(), s.TxtTDVR);
        type(QStringLiteral("Complies"));
        press(Qt::Key_Return); // one suggested result a line
        type(QStringLiteral("Does not comply"));
        QVERIFY(s.CmdSDAT->isEnabled());
        s.CmdSDAT->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(Msg::lastText(), QStringLiteral("Test Saved Successfully"));
        QCOMPARE(focused(), s.TxtSeq);
        QCOMPARE(s.testRows().size(), 1);
        QCOMPARE(s.DTAGrid->rowCount(), 2); // and the empty last row
        QVariantMap row = f.db.row(QStringLiteral("SELECT * FROM artestdet"));
        QCOMPARE(row.value(QStringLiteral("armstno")).toString(), number);
        QCOMPARE(row.value(QStringLiteral("seq")).toInt(), 1);
        // The row holds the heading's number, not the text shown in the box.
        QCOMPARE(row.value(QStringLiteral("hotsr")).toInt(), 1);
        QCOMPARE(row.value(QStringLiteral("testnm")).toString(), QStringLiteral("COLOUR"));
        QCOMPARE(row.value(QStringLiteral("tunit")).toString(), QStringLiteral("%"));
        // The lines are stored with a carriage return and line feed between them, while the editor
        // uses a bare line feed; loading the row below turns them back.
        QCOMPARE(row.value(QStringLiteral("tdvr")).toString(), QStringLiteral("Complies\r\nDoes not comply"));
        QCOMPARE(row.value(QStringLiteral("tnv")).toString(), QStringLiteral("WHITE POWDER"));
        // Remembered to prove that the next save changes this row instead of adding another.
        const int srNo = row.value(QStringLiteral("srno")).toInt();

        // Enter on the row loads it; a changed limit is saved on the same row.
        s.DTAGrid->setFocus();
        s.DTAGrid->setCurrentCell(0, 1);
        press(Qt::Key_Return);
        QCOMPARE(s.LblTSrNo->text(), QString::number(srNo));
        QCOMPARE(s.TxtTDVR->toPlainText(), QStringLiteral("Complies\nDoes not comply"));
        QCOMPARE(focused(), s.TxtSeq);
        s.TxtTLL->setFocus();
        // The limit field drops the letter as it is typed, so 9a5.5 becomes 95.5.
        type(QStringLiteral("9a5.5"));
        QCOMPARE(s.TxtTLL->text(), QStringLiteral("95.5"));
        QVERIFY(s.saveTest());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM artestdet")), 1);
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT tll FROM artestdet WHERE srno = ?"), {srNo}).toString(), QStringLiteral("95.5"));

        // A report uses the specification: the next change goes into its replacement, shown at once.
        f.db.exec(QStringLiteral("INSERT INTO artestentmst (depcd, srno, divcd, acyr, billtype, arno, armstno) "
                                 "VALUES ('P01', 1, 'PH', 2425, 'RM', 'RM/240001', ?)"),
                  {number});
        QVERIFY(s.loadTest(0));
        s.TxtTUnit->setText(QStringLiteral("mg"));
        QVERIFY(s.saveTest());
        // Just one specification may be active for this material and type, so the row with dact 0
        // is the replacement and the used one has been de-activated.
        const QString next = f.db.scalar(QStringLiteral("SELECT armstno FROM artestmst WHERE dact = 0")).toString();
        QVERIFY(next != number);
        // The notice about the new specification is the last message but one, since another
        // message follows it in the same save.
        QVERIFY(Msg::shown().at(Msg::shown().size() - 2).text.contains(QStringLiteral("new specification ") + next));
        QCOMPARE(s.LblSrNo->text(), next);
        QCOMPARE(s.specifications().size(), 2);
        // The used specification keeps % under its old row number, and the copy under the new
        // number has mg. What the report was made against stays unchanged.
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT tunit FROM artestdet WHERE srno = ?"), {srNo}).toString(), QStringLiteral("%"));
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT tunit FROM artestdet WHERE armstno = ?"), {next}).toString(), QStringLiteral("mg"));

        // The used one, loaded again, is de-activated: its test buttons stay closed.
        QVERIFY(s.loadSpecification(0));
        QCOMPARE(s.LblSrNo->text(), number);
        QVERIFY(s.ChkIA->isChecked());
        QVERIFY(!s.CmdSave->isEnabled());
        QVERIFY(!s.CmdModify->isEnabled());
        QVERIFY(s.loadTest(0));
        QVERIFY(!s.CmdSDAT->isEnabled());
        // The method is called past the closed button to show that it refuses a de-activated
        // specification by itself.
        QVERIFY(!s.saveTest());

        // Choosing another material lets the loaded specification go.
        s.TxtICode->setFocus();
        // With the old code selected, typing replaces it. A number left loaded would tie what is
        // entered for LACTULOSE to a specification of LACTOSE.
        s.TxtICode->selectAll();
        type(QStringLiteral("RM0002"));
        press(Qt::Key_Return);
        QVERIFY(s.LblSrNo->text().isEmpty());
        QVERIFY(s.testRows().isEmpty());
    }

    // The header's checks in order, de-activation with its date, the name search from the third
    // character, and a level that only looks.
    void headerChecksAndLevels()
    {
        Fixture f(QStringLiteral("ADMIN"));
        QString number;
        // The specification is made through the store, so the screen starts with one to load. The
        // lambda is called on the spot and fills the record inside the single expression.
        TRY_DB(number = SpecificationStore::create(f.db, [] {
            Specification sp;
            sp.material = QStringLiteral("RM0001");
            sp.testType = QStringLiteral("IP");
            sp.activeFrom = QDate(2024, 4, 1);
            sp.reference = QStringLiteral("R1");
            return sp;
        }(), {QStringLiteral("SOFTADMIN"), QStringLiteral("X"), false}));
        auto form = shown<AnalyticalTestMst>(f.db);
        AnalyticalTestMst& s = *form;

        // With nothing filled in, the material is what gets reported, so it is checked before the
        // specification number, whose message appears once LACTOSE has been chosen.
        QVERIFY(!s.saveHeader());
        QCOMPARE(Msg::lastText(), QStringLiteral("Please select the RM/PM material"));
        s.TxtIName->setFocus();
        type(QStringLiteral("LA"));
        // Two characters do not open the list yet; the next keys take the text to LACTU, which
        // LACTOSE does not contain.
        QVERIFY(!s.NGrid->isVisible());
        type(QStringLiteral("CTU"));
        QVERIFY(s.NGrid->isVisible());
        QCOMPARE(s.NGrid->rowCountShown(), 1); // contains "LACTU": LACTULOSE only
        s.TxtIName->clear();
        type(QStringLiteral("ACTO"));
        QCOMPARE(s.NGrid->rowCountShown(), 1); // LACTOSE, found inside the name
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QCOMPARE(s.TxtICode->text(), QStringLiteral("RM0001"));
        QCOMPARE(focused(), s.MstGrid);
        QVERIFY(!s.saveHeader());
        QCOMPARE(Msg::lastText(), QStringLiteral("Please fill the specification no."));

        // An ADMIN loads, presses Modify, ticks the de-activation without a proper date: refused.
        QVERIFY(s.loadSpecification(0));
        // An existing specification opens closed to changes, and Modify has to be pressed before
        // Save becomes available.
        QVERIFY(!s.CmdSave->isEnabled());
        QVERIFY(s.CmdModify->isEnabled());
        s.modify();
        QVERIFY(s.CmdSave->isEnabled());
        // Ticking the box makes the date compulsory: the save is refused without one and goes
        // through with 30/06/2024.
        s.ChkIA->setChecked(true);
        QVERIFY(!s.saveHeader());
        QCOMPARE(Msg::lastText(), QStringLiteral("Please enter proper date of de-activation."));
        s.MskDActDt->setText(QStringLiteral("30/06/2024"));
        QVERIFY(s.saveHeader());
        // Read back from the database, so the check does not rest on what the screen happens to
        // show.
        const auto saved = SpecificationStore::load(f.db, number);
        QVERIFY(saved->deactivated);
        QCOMPARE(saved->deactivatedOn, QDate(2024, 6, 30));

        // The list frame: every specification, a search paints matches, one print mark.
        s.showList();
        QVERIFY(s.FraList->isVisible());
        QCOMPARE(s.listRows().size(), 1);
        // The search ignores case: lacto finds LACTOSE, and the matching cell in column 3 is
        // painted.
        s.TxtSeaName->setText(QStringLiteral("lacto"));
        s.searchList();
        QCOMPARE(s.MstLGrid->item(0, 3)->background().color(), QColor(254, 145, 42));
        QVERIFY(s.markForPrint(0));
        // Column 8 of the list carries the print mark.
        QCOMPARE(s.MstLGrid->item(0, 8)->text(), QStringLiteral("Y"));
        s.hideList();

        // The analyst looks only.
        logInUser(QStringLiteral("MEERA"), kLevelUser1);
        auto view = shown<AnalyticalTestMst>(f.db);
        QVERIFY(!view->CmdSave->isEnabled());
        QVERIFY(!view->CmdCopy->isEnabled());
        QVERIFY(view->chooseMaterial(QStringLiteral("RM0001")));
        // The header is filled in completely and the IP specification has been de-activated by
        // now, so neither a missing field nor a clash of types explains the refusal. The user's
        // level does.
        view->TxtMstRefno->setText(QStringLiteral("R2"));
        view->LstTSub->item(0)->setSelected(true);
        QVERIFY(!view->saveHeader());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM artestmst")), 1);
    }

    // The library screen: F2 adds a heading, a test is saved under it, a duplicate name is asked
    // about, a loaded test changes its name after Modify and keeps its heading.
    void testMaster()
    {
        Fixture f(QStringLiteral("SOFTADMIN"));
        auto form = shown<TestMst>(f.db);
        TestMst& t = *form;
        QCOMPARE(t.windowTitle(), QStringLiteral("Protocol Test Master"));
        QCOMPARE(t.listed().size(), 1);

        t.CmbHOT->setFocus();
        // The name differs from the seeded heading in case alone and still counts as the same.
        // Nothing is added and the focus stays for a correction.
        type(QStringLiteral("identification"));
        press(Qt::Key_F2);
        QCOMPARE(Msg::lastText(), QStringLiteral("Name already exists."));
        QCOMPARE(focused(), t.CmbHOT);
        t.CmbHOT->setEditText(QString());
        type(QStringLiteral("Description"));
        press(Qt::Key_F2);
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT SrNo FROM COMPDATA WHERE Code = 101 AND Data = 'Description'")).toInt(), 3);
        QCOMPARE(t.CmbHOT->currentText(), QStringLiteral("Description"));
        QCOMPARE(focused(), t.TxtTName);
        // The space at the end matters: the name is still recognised as a repeat of COLOUR, yet it
        // is stored with the space, as the query after the save shows.
        type(QStringLiteral("COLOUR "));
        press(Qt::Key_Return);
        QCOMPARE(focused(), t.TxtTNVal);
        type(QStringLiteral("Off-white"));

        // The reply must be queued before save() asks its question. No leaves the library at one
        // test, and yes adds the second under the same name.
        Msg::queueReplies({false});
        QVERIFY(!t.save());
        QCOMPARE(Msg::lastText(), QStringLiteral("Test Code already exists! Do you want to add again?"));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM TESTMST")), 1);
        Msg::queueReplies({true});
        t.CmdSDAT->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(Msg::lastText(), QStringLiteral("Test Saved Successfully"));
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT Testnm FROM TESTMST WHERE SrNo = 2")).toString(), QStringLiteral("COLOUR "));
        // The test is filed under 3, the number the Description heading was given above.
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT HOTcd FROM TESTMST WHERE SrNo = 2")).toInt(), 3);
        QCOMPARE(t.listed().size(), 2);

        // Loaded, then Modify, a new name, another heading chosen: the heading stays.
        t.DTAGrid->setFocus();
        // Row 1 is the second test, the one just added.
        t.DTAGrid->setCurrentCell(1, 2);
        press(Qt::Key_Return);
        QCOMPARE(t.LblDSrNo->text(), QStringLiteral("2"));
        // A loaded test cannot be saved at once. The focus waits on Modify, so the next Enter
        // presses it and leads to the name.
        QVERIFY(!t.CmdSDAT->isEnabled());
        QCOMPARE(focused(), t.CmdModify);
        press(Qt::Key_Return);
        QCOMPARE(focused(), t.TxtTName);
        t.TxtTName->setText(QStringLiteral("COLOUR OF POWDER"));
        t.CmbHOT->setCurrentIndex(t.CmbHOT->findText(QStringLiteral("N.A.")));
        QVERIFY(t.save());
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT Testnm FROM TESTMST WHERE SrNo = 2")).toString(),
                 QStringLiteral("COLOUR OF POWDER"));
        // N.A. has number 2, but the row still says 3: saving a loaded test writes the new name
        // and ignores the heading chosen in the box.
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT HOTcd FROM TESTMST WHERE SrNo = 2")).toInt(), 3);
        QVERIFY(t.LblDSrNo->text().isEmpty());
    }
};

// This main creates a QApplication, which the widgets and their focus need.
QTEST_MAIN(TstSpecScreens)
#include "tst_spec_screens.moc"
