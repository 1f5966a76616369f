// The other issue and other return screens: the account by code, lines by keyboard from the lot list
// of this site (a typed batch names no lot; an issue never takes more than the lot still holds),
// correction and deletion of lines, the voucher date checks, and a saved note found, paged through
// and unlocked for a modification by level, keeping a line of a material de-activated since.
#include "BmrFixture.h"
#include "TestSupport.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginYear.h"
#include "frame/Messages.h"
#include "frame/PassEntry.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "issue/IssueScreens.h"
#include "issue/OtherNoteForm.h"
#include "receipt/ReceiptStore.h" // financialYear

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tarex;
using namespace tarex::test;

namespace {

// The session is set to this site and stock lookups use it. A lot keyed with another site, such as
// P02, has to stay out of the screens.
const QString kSite = QStringLiteral("P01");

// Builds a full lot identity in which just site, item, batch and expiry vary. The remaining fields
// are the same for every lot, so calling it again with the same arguments names the same stock
// row; that is how stock() finds a lot seeded by the Plant constructor.
LotKey lotKey(const QString& item, const QString& batch, const QString& exp, const QString& site = kSite)
{
    const QDate recv = QDate::currentDate().addDays(-1);
    return {site, item, 7, batch, exp, QStringLiteral("01/2024"), 3, recv, QStringLiteral("RM/24/0001"), recv};
}
// This lot and the next are of one material and differ in batch and expiry, 03/2090 against
// 01/2090, so the lot list has an order to show: L-MAR is row 0 and L-JAN row 1. The far expiries
// keep the lots unexpired on the day the test runs.
LotKey marLot() { return lotKey(QStringLiteral("RM0001"), QStringLiteral("L-MAR"), QStringLiteral("03/2090")); }
LotKey janLot() { return lotKey(QStringLiteral("RM0001"), QStringLiteral("L-JAN"), QStringLiteral("01/2090")); }
LotKey curLot() { return lotKey(QStringLiteral("RM0002"), QStringLiteral("L-CUR"), QStringLiteral("01/2090")); }
LotKey pmLot() { return lotKey(QStringLiteral("PM0001"), QStringLiteral("P-A"), QStringLiteral("01/2090")); }

// A firm of the current financial year with a logged-in user, its masters and five lots. The
// screens work on the shared session, so a Plant must exist before a screen is opened and must
// outlive it.
struct Plant {
    explicit Plant(const QString& backend) : firm(backend, QStringLiteral("PLNT"), financialYearOf(QDate::currentDate()))
    {
        Session& s = session();
        // The catalog has to be in the session before the first call of db(), which dereferences
        // this pointer without a check.
        s.catalogDb = firm.openCatalog();
        s.firm.siteCode = kSite;
        s.firm.divCd = QStringLiteral("AL");
        s.curYear = firm.years;
        s.yearCode = yearCodeOf(firm.years);
        logInUser(QStringLiteral("STORES"), QStringLiteral("ADMIN"));
        Db& d = db();
        seedBmrFormula(d);
        // The seeded divisions give way to three known ones. CP is inserted second yet expected as
        // the screen's first, so taking them in the order of insertion would not pass.
        d.exec(QStringLiteral("DELETE FROM MstDiv"));
        d.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA'), ('CP', 'CAPSULE'), ('EX', 'EXPORT')"));
        // A department without a city is found all the same.
        d.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, DAct) VALUES ('D0001', 'DINT', 'MAINTENANCE', 0), "
                              "('D0002', 'DINT', 'CLOSED DEPT', 1), ('S0001', 'DPUR', 'A SUPPLIER', 0)"));
        addDecidedLot(d, marLot(), 40);
        addDecidedLot(d, janLot(), 20);
        addDecidedLot(d, curLot(), 5);
        addDecidedLot(d, pmLot(), 30);
        // The same material as L-MAR and L-JAN, with more stock and a later expiry than either. If
        // the site were ignored, this lot would head the lot list and shift the row numbers that
        // the tests pick.
        addDecidedLot(d, lotKey(QStringLiteral("RM0001"), QStringLiteral("L-OTH"), QStringLiteral("05/2090"), QStringLiteral("P02")), 50);
    }
    // The body runs before the member firm is destroyed, so the screens go while the firm is still
    // there. For a screen that is not open the pointer may be null, and deleting null does
    // nothing.
    ~Plant()
    {
        // Queued before the screens are deleted, so that a question asked on closing finds an
        // answer. issueByKeyboard, for one, ends with two unsaved lines in the grid.
        Msg::queueReplies({true, true});
        delete Screens::openInstance(QStringLiteral("PlntOtherIssue"));
        delete Screens::openInstance(QStringLiteral("PlntOtherReturn"));
        settle();
    }
    Db& db() { return *session().catalogDb; }
    // Reads the closing stock from the database, not from a screen. A lot that does not exist at
    // the site gives -1, so it cannot pass for an emptied one, which gives 0.
    double stock(const LotKey& k)
    {
        const auto l = LotStore(db(), kSite).find(k);
        return l ? l->closing : -1;
    }
    // Gives null when the name does not lead to an OtherNoteForm, so a caller has to check the
    // result before using it. The window is activated because the tests depend on focus changes
    // and key presses. One that stays inactive gives just a warning here, and a later focus check
    // may be what fails.
    OtherNoteForm* open(const QString& form)
    {
        auto* f = qobject_cast<OtherNoteForm*>(Screens::instance(form));
        if (f) {
            f->show();
            f->activateWindow();
            if (!QTest::qWaitForWindowActive(f))
                qWarning("the screen did not become active");
        }
        return f;
    }
    RegisteredFirm firm;
};

// The focus moves first, so the box left behind handles its focus-out before the typing starts.
// The old text is cleared so that the keys replace it, and the Return key sets off the box's Enter
// handling, which setText alone would not.
void typeEnter(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Code, Enter (into the lot list), the lot row, Enter, quantity, Enter, Enter in the remark (OK).
void keyLine(OtherNoteForm* f, const QString& code, int lotRow, const QString& qty)
{
    typeEnter(f->TxtICode, code);
    // A failed check in this helper leaves the helper only. The test is then marked as failed but
    // its caller goes on, so later failures in the same run may simply follow from the first.
    QVERIFY(f->BtcGrid->isVisible());
    f->BtcGrid->setCurrentCell(lotRow, 0);
    QTest::keyClick(f->BtcGrid, Qt::Key_Return);
    QVERIFY(!f->BtcGrid->isVisible());
    QCOMPARE(f->focusWidget(), f->TxtQty);
    typeEnter(f->TxtQty, qty);
    QCOMPARE(f->focusWidget(), f->TxtCPPrnDes);
    QTest::keyClick(f->TxtCPPrnDes, Qt::Key_Return);
}

// Reads the grid instead of lines(), so the comparison covers what the user sees. Column 0 is the
// serial and column 5 the batch: the first line, if of L-MAR, gives "1:L-MAR".
QStringList serials(const OtherNoteForm* f)
{
    QStringList out;
    for (int r = 0; r < f->OGrid->lineCount(); ++r)
        out << f->OGrid->cell(r, 0) + QLatin1Char(':') + f->OGrid->cell(r, 5);
    return out;
}

} // namespace

// Each test builds its own Plant, so note numbers start again at 1 and stocks at their seeded
// amounts. The expected figures in each test are worked out from those amounts.
class TstOtherScreens : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        // With scripted messages, replies come from queueReplies and the text is read back with
        // lastText, so no box waits for a person. The screens must be registered before a test
        // asks for one by name.
        Msg::setScripted(true);
        registerIssueScreens();
    }
    // Runs before each test and each of its data rows, so a message left by an earlier one cannot
    // satisfy a lastText check.
    void init() { Msg::clearShown(); }

    void issueByKeyboard_data() { addBackendRows(); }
    // Takes one note from account to save, then starts a second in the same screen. The stages
    // build on each other: the check on too large a quantity counts the line of 10 keyed before
    // it, and the stock figures after the save need all three lines.
    void issueByKeyboard()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        OtherNoteForm* f = plant.open(QStringLiteral("PlntOtherIssue"));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->windowTitle(), QStringLiteral("Issue Note"));
        QCOMPARE(f->division(), QStringLiteral("CP")); // the first division of the master

        typeEnter(f->TxtPCode, QStringLiteral("S0001")); // a supplier is no department
        QCOMPARE(Msg::lastText(), QStringLiteral("Party code does not exists."));
        QVERIFY(f->TxtName->text().isEmpty());
        typeEnter(f->TxtPCode, QStringLiteral("D0001"));
        QCOMPARE(f->TxtName->text(), QStringLiteral("MAINTENANCE"));
        // An accepted account fills in the name and passes the focus on to the date, so Enter
        // alone carries the user forward.
        QCOMPARE(f->focusWidget(), f->DtpEDt);

        // Lots of this site with stock, latest expiry first; another site's lot is not offered.
        keyLine(f, QStringLiteral("RM0001"), 0, QStringLiteral("10"));
        // RM0001 has three lots with stock, but L-OTH belongs to P02, so two are offered.
        QCOMPARE(f->offeredLots().size(), 2);
        keyLine(f, QStringLiteral("RM0001"), 1, QStringLiteral("5"));
        QCOMPARE(serials(f), (QStringList{QStringLiteral("1:L-MAR"), QStringLiteral("2:L-JAN")}));
        QCOMPARE(f->lines().at(0).qty, 10.0);

        // Above what the lot still holds after the listed lines: refused.
        typeEnter(f->TxtICode, QStringLiteral("RM0001"));
        QTest::keyClick(f->BtcGrid, Qt::Key_Return);
        typeEnter(f->TxtQty, QStringLiteral("31"));
        QTest::keyClick(f->TxtCPPrnDes, Qt::Key_Return);
        QCOMPARE(Msg::lastText(), QStringLiteral("Require qty is not more than stock qty"));
        QCOMPARE(f->lines().size(), 2);

        // A typed batch names no lot: refused. Enter on a batch of a lot takes the lot.
        f->clearLineFields();
        typeEnter(f->TxtICode, QStringLiteral("RM0002"));
        // Escape closes the list without taking a lot, so the batch box will hold text and nothing
        // more. The quantity of 1 is well within the 5 in stock, which leaves the missing lot as
        // the reason for the refusal.
        QTest::keyClick(f->BtcGrid, Qt::Key_Escape);
        f->TxtBatch->setFocus();
        QTest::keyClicks(f->TxtBatch, QStringLiteral("NOPE"));
        f->TxtQty->setText(QStringLiteral("1"));
        QVERIFY(!f->addLine());
        QCOMPARE(f->lines().size(), 2);
        // Enter looks the batch up among the lots and fills in the expiry and the number of the
        // lot found. That number is read-only, so it cannot be typed over and drift away from the
        // lot.
        typeEnter(f->TxtBatch, QStringLiteral("L-CUR"));
        QCOMPARE(f->MskExp->text(), QStringLiteral("01/2090"));
        QCOMPARE(f->TxtARNo->text(), QStringLiteral("RM/24/0001"));
        QVERIFY(f->TxtARNo->isReadOnly());
        // Enter also rewrites the quantity with two decimals.
        typeEnter(f->TxtQty, QStringLiteral("1.5"));
        QCOMPARE(f->TxtQty->text(), QStringLiteral("1.50"));
        QVERIFY(f->addLine());

        // A corrected line keeps its place and serial.
        f->correctLine(0);
        QCOMPARE(f->correctedRow(), 0);
        QCOMPARE(f->TxtBatch->text(), QStringLiteral("L-MAR"));
        // The 10 of L-MAR becomes 12 in row 0. Adding the correction as a new line would give four
        // lines, and moving it to the end would make L-MAR serial 3.
        typeEnter(f->TxtQty, QStringLiteral("12"));
        QTest::keyClick(f->TxtCPPrnDes, Qt::Key_Return);
        QCOMPARE(f->lines().size(), 3);
        QCOMPARE(serials(f).first(), QStringLiteral("1:L-MAR"));
        QCOMPARE(f->lines().at(0).qty, 12.0);

        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QCOMPARE(f->OGrid->lineCount(), 0);
        // Stock is lowered by the final quantities: 40 - 12 = 28, 20 - 5 = 15 and 5 - 1.5 = 3.5.
        // If the 10 from before the correction counted as well, L-MAR would be left with 18.
        QCOMPARE(plant.stock(marLot()), 28.0);
        QCOMPARE(plant.stock(janLot()), 15.0);
        QCOMPARE(plant.stock(curLot()), 3.5);
        QCOMPARE(f->LblLast->text(), QStringLiteral("1"));
        QCOMPARE(plant.db().scalar(QStringLiteral("SELECT DivCD FROM OthIMPlnt WHERE VRNo = 1")).toString(), QStringLiteral("CP"));

        // Deleting line 2 of 3 renumbers.
        keyLine(f, QStringLiteral("RM0001"), 0, QStringLiteral("1"));
        keyLine(f, QStringLiteral("RM0001"), 1, QStringLiteral("1"));
        keyLine(f, QStringLiteral("RM0002"), 0, QStringLiteral("1"));
        // Grid row 1 is the second line, L-JAN. Once it is gone L-CUR moves up from serial 3 to 2,
        // so the serials keep no gap.
        f->OGrid->setCurrentCell(1, 0);
        QTest::keyClick(f->OGrid, Qt::Key_Delete);
        QCOMPARE(serials(f), (QStringList{QStringLiteral("1:L-MAR"), QStringLiteral("2:L-CUR")}));
    }

    void returnOffersEveryLotOfTheSite_data() { addBackendRows(); }
    // Material can come back to a lot that was used up, so a return has to offer lots without
    // stock too. L-CUR is emptied first and a return of 2 brings it to 2; a list limited to lots
    // with stock would have no row to pick here.
    void returnOffersEveryLotOfTheSite()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        plant.db().exec(QStringLiteral("UPDATE plntstock SET ClStc = 0 WHERE Batch = 'L-CUR'"));
        OtherNoteForm* f = plant.open(QStringLiteral("PlntOtherReturn"));
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("Return Note"));
        typeEnter(f->TxtPCode, QStringLiteral("D0001"));
        keyLine(f, QStringLiteral("RM0002"), 0, QStringLiteral("2"));
        QVERIFY(f->save());
        QCOMPARE(plant.stock(curLot()), 2.0);
    }

    // Fixes what each kind of refusal leaves in the box. A day after today stays there for the
    // user to correct, while a day outside the financial year gives way to the date held before.
    // The day after the year's end is also later than today, so the year check has to win there.
    void voucherDateChecks()
    {
        Plant plant(QStringLiteral("sqlite"));
        OtherNoteForm* f = plant.open(QStringLiteral("PlntOtherIssue"));
        QVERIFY(f);
        const QDate today = session().serverNow().date();
        const auto [first, last] = financialYear(session().yearCode.toInt());
        struct Case {
            QDate date;
            bool accepted;
            QString message;
            QDate after;
        };
        const QList<Case> cases{
            {today, true, {}, today},
            {today.addDays(1), false, QStringLiteral("Voucher Date is greater then current date"), today.addDays(1)},
            {last.addDays(1), false, outsideYearMessage(first, last), first}, // the earlier date back
            {first.addDays(-1), false, outsideYearMessage(first, last), first},
        };
        for (const Case& c : cases) {
            Msg::clearShown();
            // The focus goes away and comes back in each round, so the date box is entered afresh
            // while it shows the year's first day. That is the date a refusal for the year puts
            // back. Setting the case's date afterwards, without leaving the box, must not replace
            // the remembered one.
            f->TxtOthDetail->setFocus(Qt::TabFocusReason);
            f->DtpEDt->setDate(first); // the earlier date, not the server's today
            f->DtpEDt->setFocus(Qt::TabFocusReason);
            f->DtpEDt->setDate(c.date); // stepped there
            QCOMPARE(f->leaveVoucherDate(), c.accepted);
            QCOMPARE(Msg::lastText(), c.message);
            QCOMPARE(f->DtpEDt->date(), c.after);
        }
        // The case of today is accepted first and three refusals follow, yet the label still shows
        // today's weekday: a refused date does not change it.
        QCOMPARE(f->LblDay->text(), today.toString(QStringLiteral("dddd"))); // of the last date taken
    }

    // ">>", "<<" and the find box over the RM and PM series.
    void findAndPaging_data() { addBackendRows(); }
    // Numbers run separately for each bill type, so RM and PM both get a 1 and a 2. The quantities
    // 1 to 4 differ from note to note and tell which one was loaded even where two share a number.
    void findAndPaging()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        OtherNoteStore store(plant.db(), kSite, session().yearCode.toInt(), session().userName, OtherKind::Issue);
        auto saveNote = [&](const QString& bill, const LotKey& lot, double qty) {
            OtherNote n;
            n.division = QStringLiteral("CP");
            n.billType = bill;
            n.voucherDate = session().serverNow().date();
            n.account = QStringLiteral("D0001");
            OtherLine l;
            l.lot = lot;
            l.qty = qty;
            n.lines << l;
            return store.save(n);
        };
        TRY_DB(saveNote(QStringLiteral("RM"), marLot(), 1));
        TRY_DB(saveNote(QStringLiteral("RM"), janLot(), 2));
        TRY_DB(saveNote(QStringLiteral("PM"), pmLot(), 3));
        TRY_DB(saveNote(QStringLiteral("PM"), pmLot(), 4));
        OtherNoteForm* f = plant.open(QStringLiteral("PlntOtherIssue"));
        QVERIFY(f);
        QCOMPARE(f->LblLast->text(), QStringLiteral("2"));

        // One move and the screen expected after it. The steps share one form and run in order,
        // each starting from the note the previous one left, so adding or moving a step changes
        // what the later ones should expect.
        struct Step {
            std::function<bool()> act;
            bool found;
            QString shown;   // LblSrNo afterwards
            QString bill;    // CmbType afterwards
            double firstQty; // of the note shown
        };
        // From an empty screen, next goes to 1, then 2, then finds nothing. After newDocument,
        // previous starts from the other end of the series and gives 2.
        const QList<Step> steps{
            {[&] { return f->stepNext(); }, true, QStringLiteral("1"), QStringLiteral("RM"), 1},
            {[&] { return f->stepNext(); }, true, QStringLiteral("2"), QStringLiteral("RM"), 2},
            {[&] { return f->stepNext(); }, false, QStringLiteral("2"), QStringLiteral("RM"), 2},
            {[&] { f->newDocument(); return f->stepPrevious(); }, true, QStringLiteral("2"), QStringLiteral("RM"), 2},
            {[&] { return f->stepPrevious(); }, true, QStringLiteral("1"), QStringLiteral("RM"), 1},
            {[&] { return f->stepPrevious(); }, false, QStringLiteral("1"), QStringLiteral("RM"), 1},
            {[&] {
                 // Letters are no note number, so the find reports no record and RM 1 stays on the
                 // screen. The step gives false when that message appears, in line with its
                 // expected result.
                 f->showFind();
                 f->TxtNo->setText(QStringLiteral("AB"));
                 QTest::keyClick(f->TxtNo, Qt::Key_Return);
                 return !Msg::lastText().startsWith(QLatin1String("No Record"));
             }, false, QStringLiteral("1"), QStringLiteral("RM"), 1},
            {[&] {
                 // The find box has its own bill type and so reaches PM 1 from an RM note; the
                 // quantity of 3 shows it is not RM 1. Paging then goes on within PM, to the note
                 // of 4, until newDocument brings the screen back to RM.
                 f->showFind();
                 f->CmbSType->setCurrentText(QStringLiteral("PM"));
                 f->TxtNo->setText(QStringLiteral("1"));
                 QTest::keyClick(f->TxtNo, Qt::Key_Return);
                 return f->FraFind->isHidden() && f->LblSrNo->text() == QLatin1String("1");
             }, true, QStringLiteral("1"), QStringLiteral("PM"), 3},
            {[&] { return f->stepNext(); }, true, QStringLiteral("2"), QStringLiteral("PM"), 4},
            {[&] { f->newDocument(); return f->stepNext(); }, true, QStringLiteral("1"), QStringLiteral("RM"), 1},
        };
        for (int i = 0; i < steps.size(); ++i) {
            // Cleared for each step, or the message of an earlier miss would satisfy the check of
            // a later one.
            Msg::clearShown();
            const Step& s = steps[i];
            QVERIFY2(s.act() == s.found, qPrintable(QString::number(i)));
            if (!s.found)
                QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
            // These checks run after a miss as well as a hit, because a move that finds nothing
            // must leave the note shown as it was. A note reached by paging is for viewing: Modify
            // is on and Save is off.
            QCOMPARE(f->LblSrNo->text(), s.shown);
            QCOMPARE(f->CmbType->currentText(), s.bill);
            QCOMPARE(f->lines().size(), 1);
            QCOMPARE(f->lines().first().qty, s.firstQty);
            QCOMPARE(f->state(), DocumentForm::State::Viewing);
            QVERIFY(f->CmdModify->isEnabled());
            QVERIFY(!f->CmdSave->isEnabled());
        }
        f->CmdList->click();
        QCOMPARE(Msg::lastText(), QStringLiteral("Under Development"));
    }

    // The prompt column says whether the password entry must appear, and modifies whether the note
    // ends up open for changes. The ADMIN row has no answer because it expects no prompt.
    void modifyByLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("modifies");
        QTest::newRow("admin at once") << QStringLiteral("ADMIN") << QString() << false << true;
        QTest::newRow("level 2, right password") << QStringLiteral("USER_LVL_2") << QStringLiteral("right") << true << true;
        QTest::newRow("level 2, wrong password") << QStringLiteral("USER_LVL_2") << QStringLiteral("wrong") << true << false;
        QTest::newRow("level 2, Escape") << QStringLiteral("USER_LVL_2") << QStringLiteral("escape") << true << false;
    }
    void modifyByLevel()
    {
        QFETCH(QString, level);
        QFETCH(QString, answer);
        QFETCH(bool, prompt);
        QFETCH(bool, modifies);
        Plant plant(QStringLiteral("sqlite"));
        // The registry has to be in the session before registry() is used. Its user table is
        // emptied and given STORES, the name logged in by Plant, so the password the entry checks
        // is known.
        session().registryDb = openRegistry();
        session().registry().exec(QStringLiteral("DELETE FROM USERMAS"));
        addUser(session().registry(), QStringLiteral("STORES"), QStringLiteral("SECRET"), userTypeFor(level));
        OtherNoteStore store(plant.db(), kSite, session().yearCode.toInt(), session().userName, OtherKind::Issue);
        OtherNote n;
        n.division = QStringLiteral("CP");
        n.voucherDate = session().serverNow().date();
        n.account = QStringLiteral("D0001");
        OtherLine l;
        l.lot = marLot();
        l.qty = 4;
        n.lines << l;
        TRY_DB(store.save(n));
        // Without the leave the store rewrites nothing.
        n.lines[0].qty = 9;
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(n));
        // The one stored issue leaves 40 - 4 = 36. Had the second save rewritten the note with 9,
        // 31 would remain; had it stored another note, 27.
        QCOMPARE(plant.stock(marLot()), 36.0);

        // Plant has logged in as ADMIN, so the level under test must replace that after Plant is
        // built and before the modification is asked for.
        session().loginLevel = level;
        OtherNoteForm* f = plant.open(QStringLiteral("PlntOtherIssue"));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        QVERIFY(f->find(1));
        bool prompted = false;
        // Runs when the password entry comes up; prompted then tells whether it did. A failed
        // check in here leaves the lambda only, so the outcome is compared again after the call.
        const bool opened = modifyAnswering(f, [&](PassEntry* p) {
            QCOMPARE(p->tag(), QStringLiteral("PLNTOTH"));
            p->TxtPass->setFocus();
            if (answer == QLatin1String("escape")) {
                QTest::keyClick(p->TxtPass, Qt::Key_Escape);
                return;
            }
            // The password is stored as SECRET and typed as secret, and still accepted: letter
            // case does not count.
            QTest::keyClicks(p->TxtPass, answer == QLatin1String("right") ? QStringLiteral("secret") : QStringLiteral("guess"));
            QTest::keyClick(p->TxtPass, Qt::Key_Return);
            if (answer == QLatin1String("wrong")) {
                QCOMPARE(Msg::lastText(), QStringLiteral("Wrong password"));
                QVERIFY(p->isVisible());
                // A wrong password is reported and the entry stays open for another try, so Escape
                // is what ends it. The outcome then equals that of the Escape row.
                QTest::keyClick(p->TxtPass, Qt::Key_Escape);
            }
        }, &prompted);
        QCOMPARE(prompted, prompt);
        QCOMPARE(opened, modifies);
        QCOMPARE(f->state() == DocumentForm::State::Modifying, modifies);
        if (!modifies) {
            QCOMPARE(f->focusWidget(), f->CmdModify);
            return;
        }
        QCOMPARE(f->focusWidget(), f->TxtICode);
        // The bill type and the voucher date name the stored note: they stay as loaded.
        QVERIFY(!f->CmbType->isEnabled());
        QVERIFY(!f->DtpEDt->isEnabled());
        QVERIFY(f->TxtPCode->isEnabled());
    }

    // A line of a material de-activated since loads, and a modification keeps it and its lot's stock.
    void inactiveMaterialLineKept_data() { addBackendRows(); }
    void inactiveMaterialLineKept()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        OtherNoteForm* f = plant.open(QStringLiteral("PlntOtherIssue"));
        QVERIFY(f);
        typeEnter(f->TxtPCode, QStringLiteral("D0001"));
        keyLine(f, QStringLiteral("RM0001"), 0, QStringLiteral("10"));
        keyLine(f, QStringLiteral("RM0002"), 0, QStringLiteral("2"));
        QVERIFY(f->save());
        QCOMPARE(plant.stock(curLot()), 3.0);
        // Switched off after the note is saved and before it is loaded, so the load meets a line
        // whose material is no longer active.
        plant.db().exec(QStringLiteral("UPDATE MstItem SET DAct = 1 WHERE ItmCD = 'RM0002'"));

        QVERIFY(f->find(1));
        QCOMPARE(serials(f), (QStringList{QStringLiteral("1:L-MAR"), QStringLiteral("2:L-CUR")}));
        QVERIFY(f->modify());
        f->correctLine(0);
        typeEnter(f->TxtQty, QStringLiteral("15"));
        QVERIFY(f->addLine());
        QVERIFY(f->save());
        // After the first save L-MAR held 30. Raising its line from 10 to 15 takes 5 more, so 25
        // remain; taking the 15 on top of the 10 would leave 15.
        QCOMPARE(plant.stock(marLot()), 25.0);
        // The untouched line must count exactly once. Dropping it would bring L-CUR back to 5, and
        // taking its 2 again would leave 1.
        QCOMPARE(plant.stock(curLot()), 3.0);
        // Two stored lines show that the rewrite replaced the old ones; adding to them would give
        // four.
        QCOMPARE(plant.db().scalar(QStringLiteral("SELECT COUNT(*) FROM OthIDPlnt WHERE VRNo = 1")).toInt(), 2);
    }
};

// Creates the QApplication that widgets need. The moc file is included after it because a class
// with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstOtherScreens)
#include "tst_other_screens.moc"
