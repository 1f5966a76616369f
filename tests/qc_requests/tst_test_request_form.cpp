/*
 * Drives the TestRequest2018 screen with keys and clicks and compares what it shows with what it
 * leaves in the database. Plant logs in through the global session and saves a goods receipt,
 * whose lines are what the screen lists as pending. The mode word given to the chooser decides the
 * list: TREQENT2018 starts with the pending lines, AMATENT2018 with the decided requests. Plant
 * has to exist before a screen is opened and must outlive it. Two of the tests change tables
 * directly, to stand for another workstation or for a decision already taken.
 */
#include "ReadBack.h"
#include "TestSupport.h"
#include "frame/DivisionChooser.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "platform/DataFolder.h"
#include "qc_requests/QcRequestScreens.h"
#include "qc_requests/TestRequest2018.h"
#include "receipt/ReceiptStore.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

// The year runs from April to March: a day in March 2025 gives 2024, a day in April 2025 gives
// 2025.
int firstYearOfToday()
{
    const QDate t = QDate::currentDate();
    return t.month() >= 4 ? t.year() : t.year() - 1;
}

// Deletes the screen because close() would ask first and could leave it open. Both ~Plant() and
// cleanup() call this, so it has to cope with no screen being there; deleting null does nothing.
void closeScreen()
{
    delete Screens::openInstance(QStringLiteral("TestRequest2018"));
    settle();
}

// A plant logged in for this year with two received lines in PH: CITRIC ACID (with a specification)
// and LACTOSE (without one), and two registered workstations.
struct Plant {
    // The session must have its catalog, site and year before the receipt is saved at the end,
    // because ReceiptStore is given the connection, year code and user from it.
    explicit Plant(const QString& backend)
        : firm(backend, QStringLiteral("PLNT"), QStringLiteral("%1-%2").arg(firstYearOfToday()).arg(firstYearOfToday() + 1))
    {
        Session& s = session();
        s.catalogDb = firm.openCatalog();
        s.firm.siteCode = QStringLiteral("P01");
        s.firm.divCd = QStringLiteral("AL");
        const int y = firstYearOfToday();
        s.curYear = firm.years;
        // Two digits for each year, padded with zeros: 2024 gives "2425" and 2009 gives "0910".
        // Without the padding 2009 would give "910".
        s.yearCode = QStringLiteral("%1%2").arg(y % 100, 2, 10, QLatin1Char('0')).arg((y + 1) % 100, 2, 10, QLatin1Char('0'));
        logInUser(QStringLiteral("STORES"), QStringLiteral("ADMIN"));
        Db& db = *s.catalogDb;
        db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('EX', 'EXPORT'), ('PH', 'PHARMA')"));
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, DAct) VALUES ('0000001', 'DPUR', 'ACME CHEMICALS', 0)"));
        // The test weight is what the screen proposes as sample quantity: 0.5 for CITRIC ACID
        // appears as 0.500.
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, IPack, TestWeight, DAct) VALUES "
                               "('RM0001', 'CITRIC ACID', 'KG', 0.5, 0), ('RM0002', 'LACTOSE', 'KG', 0, 0)"));
        // The codes 5 here and 1 for the party below are the ones the receipt lines use.
        db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (5, 'ALPHA MFG')"));
        db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF')"));
        db.exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (102, 1, 'IP'), (102, 2, 'BP')"));
        // The first test expects as many popupmsg rows after a save as there are workstations
        // here, so adding one changes that count.
        db.exec(QStringLiteral("INSERT INTO regcomp (compname, compip) VALUES ('QC1', '10.0.0.1'), ('QC2', '10.0.0.2')"));
        if (!db.hasTable(QStringLiteral("artestmst")))
            db.exec(QStringLiteral("CREATE TABLE artestmst (armstno VARCHAR(20) NOT NULL PRIMARY KEY, itmcd VARCHAR(10), "
                                   "testtype VARCHAR(20), dact INTEGER DEFAULT 0)"));
        if (!db.hasTable(QStringLiteral("artestdet")))
            db.exec(QStringLiteral("CREATE TABLE artestdet (srno INTEGER, armstno VARCHAR(20), testnm VARCHAR(100))"));
        // Only RM0001 gets an analytical master. RM0002 is left without one on purpose, so that
        // saving its request is refused.
        db.exec(QStringLiteral("INSERT INTO artestmst (armstno, aryrmnt, arsrno, itmcd, testtype, dact) VALUES ('2404/001', '2404', 1, 'RM0001', 'IP', 0)"));
        db.exec(QStringLiteral("INSERT INTO artestdet (srno, armstno, hotsr, testnm) VALUES (1, '2404/001', 1, 'ASSAY')"));

        GoodsReceipt n;
        n.division = QStringLiteral("PH");
        n.billType = QStringLiteral("RM");
        n.voucherDate = QDate::currentDate();
        n.billNo = QStringLiteral("INV/9");
        n.supplier = QStringLiteral("0000001");
        n.transport = -99;
        // Both lines carry batch B1 and differ in the material, which is why the tests pick a line
        // by its item code.
        for (const char* item : {"RM0001", "RM0002"}) {
            ReceiptLine l;
            l.itemCode = QString::fromLatin1(item);
            l.mfgCode = 5;
            l.partyCode = 1;
            l.batch = QStringLiteral("B1");
            l.mfg = QStringLiteral("01/2025");
            l.exp = QStringLiteral("12/2028");
            l.rate = 10;
            // Document and received quantity are the same, so the 50.000 on the screen does not
            // tell which of them it was taken from.
            l.docQty = l.qty = 50;
            l.labels = 2;
            l.arNo = untestedArNo(n.billType);
            l.arDate = n.voucherDate;
            n.lines << l;
        }
        // Saved through the store instead of by plain SQL, so the pending lines come about the way
        // they do in use.
        ReceiptStore(db, QStringLiteral("P01"), s.yearCode.toInt(), s.userName).save(n);
    }
    // The body runs before the member firm is destroyed, so the screen goes while its database is
    // still there.
    ~Plant() { closeScreen(); }
    // Follows the session's pointer, so it may be used only while the session holds a catalog.
    Db& db() { return *session().catalogDb; }
    // The table name is put into the text because SQL cannot bind it as a parameter; pass fixed
    // names only.
    int count(const QString& table) { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
    RegisteredFirm firm;
};

// Gives null when no screen opened or when it is of another class, so check the result before
// using it.
TestRequest2018* openRequestScreen(const QString& modeWord, const QString& division)
{
    return qobject_cast<TestRequest2018*>(tarex::test::openThroughChooser(modeWord, division));
}

// The list row of a material (grid rows follow the listed records).
int rowOf(TestRequest2018* f, const QString& item)
{
    for (int i = 0; i < f->listed().size(); ++i)
        if (f->listed()[i].itemCode == item)
            return i;
    // The callers hand the result straight to activate(), so the material must be in the list at
    // that moment.
    return -1;
}

// Takes a row as a keyboard user does. Going through the Enter key instead of calling loadRow()
// also tests where the focus ends up.
void activate(TestRequest2018* f, int row)
{
    f->OGrid->setCurrentCell(row, 0);
    f->OGrid->setFocus();
    QTest::keyClick(f->OGrid, Qt::Key_Return);
}

} // namespace

// Only the first test has a _data partner and runs once per backend; the other two name sqlite
// themselves and run once.
class TstTestRequestForm : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Without scripted messages a question such as the one on closing would wait for a user. The
    // chooser can open the screen only after it has been registered.
    void initTestCase()
    {
        Msg::setScripted(true);
        registerQcRequestScreens();
    }
    void init() { Msg::clearShown(); }
    void cleanup() { closeScreen(); }

    // The store keeper opens the screen from the menu's chooser, picks a pending line, types the
    // hand-over texts and saves: the request is raised, the line leaves the list, and the generated
    // list and the find show the request with its lamp lit.
    void raiseARequestFromThePendingList_data() { addBackendRows(); }
    void raiseARequestFromThePendingList()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        TestRequest2018* f = openRequestScreen(QStringLiteral("TREQENT2018"), QStringLiteral("PH"));
        QVERIFY(f);
        // The focus checks further down hold only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->windowTitle(), QStringLiteral("Test Request - PHARMA"));
        // The smallest size the layout allows must fit into 1280 by 760, or parts of the screen
        // could not be reached on a display of that size.
        const QSize least = f->minimumSizeHint();
        QVERIFY2(least.width() <= 1280 && least.height() <= 760, qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
        QCOMPARE(f->LblHead->text(), QStringLiteral("Test Request Generation"));
        QCOMPARE(f->LblDisplay->text(), QStringLiteral("List of material pending for test request"));
        QCOMPARE(f->CmbDivCD->currentText(), QStringLiteral("PH"));
        QCOMPARE(f->listed().size(), 2);
        QCOMPARE(f->OGrid->lineCount(), 2);
        QCOMPARE(f->OGrid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Ref.No."));
        for (int step = 1; step <= 3; ++step)
            QVERIFY(!f->lampOn(step));

        // Save with nothing chosen asks for the line first.
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("First Fill up the A/c Name"));

        activate(f, rowOf(f, QStringLiteral("RM0001")));
        QCOMPARE(f->TxtICode->text(), QStringLiteral("RM0001"));
        QCOMPARE(f->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        QCOMPARE(f->TxtPCode->text(), QStringLiteral("0000001"));
        QCOMPARE(f->TxtName->text(), QStringLiteral("ACME CHEMICALS"));
        QCOMPARE(f->LblRefNo->text(), QStringLiteral("INV/9"));
        // The label shows the reference number and keeps the kind of its source in the "tag"
        // property.
        QCOMPARE(f->LblRefNo->property("tag").toInt(), kReceiptSource);
        QCOMPARE(f->CmbMfg->currentText(), QStringLiteral("ALPHA MFG"));
        QCOMPARE(f->TxtQty->text(), QStringLiteral("50.000"));
        QCOMPARE(f->TxtSQty->text(), QStringLiteral("0.500"));
        // 0 stands for a request without a sample; the search by 0 further down relies on the same
        // value.
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("0"));
        QCOMPARE(f->CmbTestType->currentText(), QStringLiteral("IP"));
        QVERIFY(!f->CmbTestType->isEnabled());
        QCOMPARE(f->CmbMatSta->currentText(), kStatusUnderTest);
        QVERIFY(!f->lampOn(1) && !f->lampOn(2) && !f->lampOn(3));

        // Taken with Enter, the line leaves the cursor in the first box the store keeper types: the
        // test type is fixed by the line, so the remark.
        QCOMPARE(QApplication::focusWidget(), f->TxtStrToQcQa);
        QTest::keyClicks(f->TxtStrToQcQa, QStringLiteral("ASSAY, IR"));
        QTest::keyClick(f->TxtStrToQcQa, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f->TxtSendBy);
        // The apostrophe checks that a name with a quote is stored unchanged.
        QTest::keyClicks(f->TxtSendBy, QStringLiteral("D'SOUZA"));
        QTest::keyClick(f->TxtSendBy, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f->CmdSave);
        // Saves with Enter on the focused button, so the whole entry is made without the mouse.
        QTest::keyClick(f->CmdSave, Qt::Key_Return);

        QCOMPARE(plant.count(QStringLiteral("testreqgen")), 1);
        QCOMPARE(plant.count(QStringLiteral("lblprn")), 1);
        QCOMPARE(plant.count(QStringLiteral("popupmsg")), 2);
        // Needs no condition: the count above has shown that there is just one request.
        const QVariantMap t = plant.db().row(QStringLiteral("SELECT * FROM testreqgen"));
        QCOMPARE(t.value(QStringLiteral("sendby")).toString(), QStringLiteral("D'SOUZA"));
        QCOMPARE(t.value(QStringLiteral("strtoqcqa")).toString(), QStringLiteral("ASSAY, IR"));
        // The stored status differs from the one on the form, which showed kStatusUnderTest before
        // the save.
        QCOMPARE(t.value(QStringLiteral("matstatus")).toString(), kStatusQuarantine);
        // The screen is empty again and lists the one line left.
        QVERIFY(f->TxtICode->text().isEmpty());
        QCOMPARE(f->listed().size(), 1);
        QCOMPARE(f->listed()[0].itemCode, QStringLiteral("RM0002"));

        // A material without a specification cannot be requested.
        activate(f, 0);
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Analytical master not entered for this material!"));
        // The count is still 1, so the refusal came before anything was written to the table.
        QCOMPARE(plant.count(QStringLiteral("testreqgen")), 1);

        // The generated requests: the request is shown read-only with its T.R. lamp lit.
        QTest::mouseClick(f->CmdList, Qt::LeftButton);
        // The caption names what the next click will do, so it reads Off while the generated list
        // is showing.
        QCOMPARE(f->CmdList->text(), QStringLiteral("&List Off"));
        QCOMPARE(f->LblDisplay->text(), QStringLiteral("Under Test materials"));
        QCOMPARE(f->listed().size(), 1);
        activate(f, 0);
        QCOMPARE(f->LblReqNo->text(), QStringLiteral("1"));
        QCOMPARE(f->TxtSendBy->text(), QStringLiteral("D'SOUZA"));
        QVERIFY(f->lampOn(1) && !f->lampOn(2) && !f->lampOn(3));
        // A request already raised must not be saved again from here, so only viewing is left
        // open.
        QVERIFY(!f->CmdSave->isEnabled());
        QVERIFY(!f->CmdModify->isEnabled());
        QVERIFY(f->CmdView->isEnabled());
        // View previews the test request printout of the request shown.
        const int messages = int(Msg::shown().size());
        // The message count taken before this click must not change, which shows that the preview
        // opened without a complaint.
        QTest::mouseClick(f->CmdView, Qt::LeftButton);
        QCOMPARE(int(Msg::shown().size()), messages);
        // The preview is found by its object name among the children of the form. The test goes on
        // while it is open, so it has to be closed here.
        auto* preview = f->findChild<QPrintPreviewDialog*>(QStringLiteral("TRPrnLS"));
        QVERIFY(preview);
        preview->close();
        const std::optional<TestRequestPrint> printed = f->printRecord();
        QVERIFY(printed);
        const QString pdf = DataFolder::path(QStringLiteral("tr-generated.pdf"));
        // The text of a preview cannot be read back, so the same record is printed to a PDF and
        // checked there.
        TRY_DB(writePdf(TRPrnLS(*printed), pdf));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        // With a single page and two finds of each text, the page must carry the request twice.
        for (const QString& v : {QStringLiteral("TEST REQUEST"), QStringLiteral("CITRIC ACID")})
            QCOMPARE(pages.first().count(v), 2);

        // Find by sample number: 0 finds the request not yet sampled; another number finds nothing.
        QTest::mouseClick(f->CmdNew, Qt::LeftButton);
        // New also leaves the generated list, so the caption is back to On and the form is empty
        // before the search.
        QCOMPARE(f->CmdList->text(), QStringLiteral("&List On"));
        QVERIFY(f->LblReqNo->text().isEmpty());
        QTest::mouseClick(f->CmdFind, Qt::LeftButton);
        QVERIFY(f->FraFind->isVisible());
        QTest::keyClicks(f->TxtNo, QStringLiteral("7"));
        QTest::keyClick(f->TxtNo, Qt::Key_Return);
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
        // Opens the search afresh. If the 7 were still in the box, typing 0 would search for a
        // different number.
        f->showFind();
        QTest::keyClicks(f->TxtNo, QStringLiteral("0"));
        QTest::keyClick(f->TxtNo, Qt::Key_Return);
        QCOMPARE(f->LblReqNo->text(), QStringLiteral("1"));
        QCOMPARE(f->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        // A request that was found is as read only as one taken from the generated list.
        QVERIFY(!f->CmdSave->isEnabled());

        // Closing always asks.
        Msg::queueReplies({false});
        f->close();
        // The queued reply was no, so the window stays; Plant then deletes it without asking.
        QVERIFY(f->isVisible());
        QCOMPARE(Msg::lastText(), QStringLiteral("Are You Sure, Entry is Loaded...?"));
    }

    // A line that another workstation took up after the list was filled is refused with a message and
    // the list is filled again.
    void aLineTakenMeanwhileIsRefused()
    {
        Plant plant(QStringLiteral("sqlite"));
        TestRequest2018* f = openRequestScreen(QStringLiteral("TREQENT2018"), QStringLiteral("PH"));
        QVERIFY(f);
        activate(f, rowOf(f, QStringLiteral("RM0001")));
        // The order matters: the line is already on the form when its lock is set in the table, so
        // the form holds outdated data and only the save can notice it.
        plant.db().exec(QStringLiteral("UPDATE PurDPlnt SET altlock = 1 WHERE ItmCD = 'RM0001'"));
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), kLineTakenMessage);
        QCOMPARE(plant.count(QStringLiteral("testreqgen")), 0);
        // Just RM0002 is left, which shows that the list was read again after the refusal.
        QCOMPARE(f->listed().size(), 1);
    }

    // Mode A lists the decided requests; a rejected one is painted white on red and not loaded.
    void decidedRequestsList()
    {
        Plant plant(QStringLiteral("sqlite"));
        // Takes its settings from the session, so the Plant has to be built first.
        TestRequestStore store = TestRequestStore::forSession();
        GeneratedRequest r;
        // Keeps the line of RM0001, the material that has a specification; r would stay empty if
        // it were not pending.
        for (const RequestLine& l : store.pending(QStringLiteral("PH")))
            if (l.itemCode == QStringLiteral("RM0001"))
                r = requestFromLine(l, QDate::currentDate());
        TRY_DB(store.save(r));
        // Writes the decision straight into the one request there is: a rejected status together
        // with an analytical report number.
        plant.db().exec(QStringLiteral("UPDATE testreqgen SET matstatus = ?, arno = 'AR/1'"), {kStatusRejected});

        // Opened after the update, so the list is filled with the request already decided.
        TestRequest2018* f = openRequestScreen(QStringLiteral("AMATENT2018"), QStringLiteral("PH"));
        QVERIFY(f);
        QCOMPARE(f->LblHead->text(), QStringLiteral("Approved Material Stock Transfer"));
        QCOMPARE(f->LblDisplay->text(), QStringLiteral("Approved / Rejected materials for further process"));
        QCOMPARE(f->listed().size(), 1);
        QCOMPARE(f->OGrid->background(0, 0), QColor(Qt::red));
        // Called directly to see the return value: false for a rejected request, and the form
        // stays empty.
        QVERIFY(!f->loadRow(0));
        QVERIFY(f->TxtICode->text().isEmpty());
        QVERIFY(f->TxtStrToQcQa->isReadOnly());
        QVERIFY(!f->CmdSave->isEnabled());
        // Found by its A.R. number.
        f->showFind();
        // In this mode the search takes the report number, which is text. It shows the rejected
        // request although its row in the list cannot be loaded.
        QTest::keyClicks(f->TxtNo, QStringLiteral("AR/1"));
        QTest::keyClick(f->TxtNo, Qt::Key_Return);
        QCOMPARE(f->LblARNo->text(), QStringLiteral("AR/1"));
        // The third lamp goes with the report number, as the first does with the request.
        QVERIFY(f->lampOn(3));
    }
};

// The test class is declared in this source file, so its moc output is included right after.
QTEST_MAIN(TstTestRequestForm)
#include "tst_test_request_form.moc"
