#include "BackendRows.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "frame/DivisionChooser.h"
#include "frame/MonthlyBackup.h"
#include "catalog/FirmRegistry.h"
#include "frame/Login.h"
#include "frame/Main.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/TarexMDI.h"
#include "platform/DataFolder.h"
#include "platform/BackupFile.h"
#include "catalog/LoginBackups.h"
#include "frame/CancellableWait.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
// A division-bound screen as the chooser sees it.
class FakeScreen : public QWidget, public DivisionScreen {
public:
    // The chooser cannot know this class, which is local to the file, so the object names are what
    // let outside code find these child widgets. The tests read LblHead, LblInv and ChkTransout to
    // see what was written there from outside, since setDivision touches none of them.
    FakeScreen()
    {
        LblDivCD = new QLabel(this);
        LblDivCD->setObjectName(QStringLiteral("LblDivCD"));
        LblHead = new QLabel(this);
        LblHead->setObjectName(QStringLiteral("LblHead"));
        LblInv = new QLabel(this);
        LblInv->setObjectName(QStringLiteral("LblInv"));
        LblHD = new QLabel(this);
        LblHD->setObjectName(QStringLiteral("LblHD"));
        ChkTransout = new QCheckBox(this);
        ChkTransout->setObjectName(QStringLiteral("ChkTransout"));
    }
    // Stores what is handed over without interpreting it, so a test can compare the exact line,
    // such as "PH-PHARMA", and the exact mode letter, such as "T".
    void setDivision(const QString& line, const QString& modeLetter) override
    {
        LblDivCD->setText(line);
        mode = modeLetter;
    }
    // The widgets are children of the screen and are deleted with it, so these pointers must not
    // be used after the screen has gone.
    QLabel *LblDivCD, *LblHead, *LblInv, *LblHD;
    QCheckBox* ChkTransout;
    QString mode;
};

// Gives null when no instance of the form is open, as well as when the open one is not a
// FakeScreen. The tests therefore use it both to reach the screen and to prove that nothing was
// opened.
FakeScreen* fake(const QString& form) { return dynamic_cast<FakeScreen*>(Screens::openInstance(form)); }

// These forms are registered without a refusal, so asking for one again while it is open reuses
// the open screen. The tests on reuse depend on that; a form that must refuse belongs in
// registerRefusingScreens.
const QStringList kForms = {QStringLiteral("PlntPurchaseBillGST"), QStringLiteral("PlntPurchaseReturnGST"),
                            QStringLiteral("Division")};

// The screens that refuse a second opening, each declaring its refusal as it registers.
void registerRefusingScreens()
{
    // One factory serves the five forms below; a call makes a new widget, and the form name it is
    // registered under is what tells the screens apart.
    const auto fakeScreen = [] { return new FakeScreen; };
    const QString testRequestOpen = QStringLiteral("Test request window already open...!");
    Screens::add(QStringLiteral("PlntSaleBill"), fakeScreen,
                 Screens::Refusal::always(QStringLiteral("BMR window already open...!")));
    // The keys are the mode letters that chooserRoute gives. The letter of the opening being asked
    // for picks the message, not that of the screen already open: with "T" open, a request for "A"
    // gets the stock transfer text.
    Screens::add(QStringLiteral("TestRequest2018"), fakeScreen,
                 Screens::Refusal::byMode(
                     {{QStringLiteral("T"), testRequestOpen},
                      {QStringLiteral("A"), QStringLiteral("Approved / Rejected material stock transfer window already open...!")}}));
    Screens::add(QStringLiteral("TestRequest"), fakeScreen,
                 Screens::Refusal::byMode(
                     {{QStringLiteral("T"), testRequestOpen},
                      {QStringLiteral("Q"), QStringLiteral("QC pass window already open...!")},
                      {QStringLiteral("A"), QStringLiteral("Approved material stock transfer window already open...!")}}));
    // Sample collection answers with the test request wording although it is a form of its own,
    // and it does so whatever the mode letter, which for its route is "S".
    Screens::add(QStringLiteral("SmpCollect"), fakeScreen, Screens::Refusal::always(testRequestOpen));
    Screens::add(QStringLiteral("AnalyticalTestReport"), fakeScreen,
                 Screens::Refusal::always(QStringLiteral("Analytical test report entry window already open...!")));
}
} // namespace

// Holds what outlives a single test: the temporary home, the scratch catalog and the name of the
// back end that catalog was made on. Qt Test calls the private slots in the order they are
// declared, and some tests below depend on that order.
class TstMainWindow : public QObject {
    Q_OBJECT
    TempHome home;
    // Declared after home and so destroyed before it. The session holds its own connection to this
    // catalog, which has to be dropped before the catalog is replaced or reset.
    std::unique_ptr<ScratchCatalog> cat;
    QString catBackend;

    // Replaces the main window with one built for the given rights. Any TarexMDI pointer from an
    // earlier call dangles afterwards. The session is filled first, because applySession works
    // from the rights found there.
    TarexMDI* freshWindow(const QStringList& rights, bool all = false)
    {
        if (TarexMDI* old = TarexMDI::existing()) {
            // The window is deleted directly on the next line; with the attribute off, a close on
            // the way cannot schedule a second deletion.
            old->setAttribute(Qt::WA_DeleteOnClose, false);
            delete old;
        }
        logInUser(QStringLiteral("ANIL"), kLevelAdmin, rights);
        // init leaves allRights true, so it has to be overwritten here before applySession;
        // otherwise a test that grants a short list of rights would see the whole menu.
        session().allRights = all;
        TarexMDI* mdi = TarexMDI::instance();
        mdi->applySession();
        return mdi;
    }

private slots:
    // A data function for initTestCase fills Qt Test's global table, so the test functions run
    // once for every back-end row and can read the current one with QFETCH_GLOBAL.
    void initTestCase_data() { addBackendRows(); }
    void initTestCase()
    {
        // Message boxes must not wait for a person during the run; replies come from
        // Msg::queueReplies, and the texts shown are kept for Msg::shown and Msg::lastText.
        Msg::setScripted(true);
        writeRegistry({{1, QStringLiteral("001"), QStringLiteral("TAREX PLANT"), QStringLiteral("AY")},
                       {2, QStringLiteral("002"), QStringLiteral("TAREX DEPOT"), QStringLiteral("AN")}},
                      {QStringLiteral("2014-2015")});
        {
            // Gives the second firm a year of its own, 2016-2017, which differs from the session's
            // 2014-2015. The last test recognises the second firm on the login form by that year.
            auto reg = openRegistry();
            reg->exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN) VALUES (2, '2016-2017', 'TRXPLNT0021617')"));
        }
        session().registryDb = openRegistry();
        session().firm = *defaultFirm(session().registry());
        session().curYear = QStringLiteral("2014-2015");
        // The year code begins the backup file names the tests expect: "1415" followed by site
        // "001" gives names that start with 1415001.
        session().yearCode = QStringLiteral("1415");
        for (const QString& f : kForms)
            Screens::add(f, [] { return new FakeScreen; });
        registerRefusingScreens();
    }
    // Runs before every data row, not just once per test function, so a test may change the
    // division, the rights or the connection without putting those back for the next row.
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        // Qt Test goes through the back-end rows inside each test function, so with more than one
        // back end the catalog is rebuilt whenever the row changes. While the back end stays the
        // same, tables made by one test are still there in the next.
        if (!cat || backend != catBackend) {
            // The divisions the chooser lists, in a catalog on the back end.
            session().catalogDb.reset();
            cat = std::make_unique<ScratchCatalog>(backend);
            catBackend = backend;
            cat->db().exec(QStringLiteral("CREATE TABLE MstDiv (DivCD VARCHAR(2) PRIMARY KEY, Divnm VARCHAR(25))"));
            cat->db().exec(QStringLiteral("INSERT INTO MstDiv VALUES ('PH', 'PHARMA'), ('CP', 'CAPSULE')"));
        }
        // Opens the connection after a rebuild, and also when an earlier test left the session
        // without one.
        if (!session().catalogDb)
            session().catalogDb = Db::openCatalog(cat->server(), cat->name());
        Msg::clearShown();
        // "AL" stands for a firm of every division, which is what makes the chooser appear. A test
        // for a fixed division sets a code such as "CP" itself.
        session().firm.divCd = QStringLiteral("AL");
        session().userRights.clear();
        session().allRights = true; // a test that asks for a user's rights says so (freshWindow)
    }
    // A screen left open would change the next test: it would be reused, or its refusal would
    // answer the first opening there.
    void cleanup() { Screens::closeAll(); }
    void cleanupTestCase()
    {
        // The window goes first, while the registrations and the connection it may use still
        // exist; the session's connection is then dropped before the catalog under it.
        if (TarexMDI* m = TarexMDI::existing())
            delete m;
        Screens::clearRegistrations();
        session().catalogDb.reset();
        cat.reset();
    }

    void rightsFilter_data()
    {
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("item with its headings")
            << QStringList{"&Transaction", "MM Transaction", "Goods Receipt Note GST"} << false
            << QStringList{"&Transaction", "MM Transaction", "Goods Receipt Note GST"}
            << QStringList{"Goods Receipt Note", "&Masters", "E&xit", "QM Transaction", "&Supervisor"};
        // Nothing is expected to be shown here: the item is granted, but both headings above it
        // are missing, so there is no way down to it.
        QTest::newRow("item without its headings is unreachable")
            << QStringList{"Goods Receipt Note GST"} << false << QStringList{}
            << QStringList{"&Transaction", "MM Transaction"};
        QTest::newRow("Close does not grant &Close")
            << QStringList{"E&xit", "Close", "Login with Other Firm"} << false
            << QStringList{"E&xit", "Login with Other Firm"} << QStringList{"&Close"};
        QTest::newRow("case matters") << QStringList{"e&xit", "&close"} << false << QStringList{}
                                      << QStringList{"E&xit", "&Close"};
        // With all rights and an empty list of grants everything granted by right shows, so what
        // is still hidden is hidden for another reason: the design hides it, or no screen is
        // registered for it.
        QTest::newRow("service account")
            << QStringList{} << true
            << QStringList{"&Supervisor", "Upgrade Menu", "Company", "Goods Receipt Note GST", "Division", "&Close",
                           "Login with Other Firm", "&Calculator", "Finish Goods Batchwise Yearly Costing"}
            << QStringList{"Test Request Generation Step-1", "Test Request QC Pass Step-2",
                           "Approved Material Stock Transfer Step-3", "Stock Statement",
                           "User Master" /* screen not built in this test */,
                           "QC/QA Master" /* none of its screens is built in this test */};
    }
    // Checks both directions for one set of rights: every caption in shown must be reachable and
    // every caption in hidden must not be.
    void rightsFilter()
    {
        QFETCH(QStringList, granted);
        QFETCH(bool, all);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        TarexMDI* mdi = freshWindow(granted, all);
        // Reachable means that the action exists, is visible and is enabled. A caption with no
        // action at all counts as unreachable, so a misspelt caption in a hidden list would pass
        // unnoticed.
        auto reachable = [mdi](const QString& caption) {
            QAction* a = mdi->action(caption);
            return a && a->isVisible() && a->isEnabled();
        };
        for (const QString& c : shown)
            QVERIFY2(reachable(c), qPrintable(c));
        for (const QString& c : hidden)
            QVERIFY2(!reachable(c), qPrintable(c));
        if (granted == QStringList{"Goods Receipt Note GST"}) {
            QVERIFY(mdi->action("Goods Receipt Note GST")->isEnabled()); // granted, but its headings hide it
        }
        QCOMPARE(mdi->panelText(3), QStringLiteral("ANIL"));
        QCOMPARE(mdi->panelText(4), QStringLiteral("ADMIN"));
        QVERIFY(mdi->windowTitle().startsWith(QStringLiteral("TAREX PLANT [2014-2015] ver. ")));
    }

    // The one answer every route asks: a screen is held when an item opening it is granted with
    // every heading above it; a chooser's mode word picks the items of that mode.
    void screenRights_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<bool>("held");
        const QStringList grn{"&Transaction", "MM Transaction", "Goods Receipt Note GST"};
        QTest::newRow("item with its headings") << "PlntPurchaseBillGST" << "" << grn << true;
        QTest::newRow("by its mode word") << "PlntPurchaseBillGST" << "PURENTG" << grn << true;
        QTest::newRow("item without its headings") << "PlntPurchaseBillGST" << "" << QStringList{"Goods Receipt Note GST"} << false;
        QTest::newRow("headings without the item") << "PlntPurchaseBillGST" << "" << QStringList{"&Transaction", "MM Transaction"} << false;
        // The ledger's rights open the ledger alone. PlntSaleBill stays closed to this user even
        // where the report lists its entries.
        QTest::newRow("a report does not hold what it lists")
            << "PlntSaleBill" << "" << QStringList{"M&IS Reports", "Stock Report", "RM/PM Material Ledger"} << false;
        QTest::newRow("the report itself") << "PlntItemLedger" << "" << QStringList{"M&IS Reports", "Stock Report", "RM/PM Material Ledger"}
                                           << true;
        const QStringList returns{"&Transaction", "MM Transaction", "Goods Return Note"};
        // This row and the next share a form and a set of rights and differ only in the mode word.
        // "Goods Return Note" covers PURRETG, while TRANSOUTG on the same form needs an item that
        // was not granted.
        QTest::newRow("one mode of a screen") << "PlntPurchaseReturnGST" << "PURRETG" << returns << true;
        QTest::newRow("not its other mode") << "PlntPurchaseReturnGST" << "TRANSOUTG" << returns << false;
        QTest::newRow("a form no item opens") << "OpeningStockRep" << "" << grn << false;
        // Granted by the service account or carried over in a registry: still nobody else's.
        const QStringList step1{"&Transaction", "MM Transaction", "Test Request Generation Step-1"};
        QTest::newRow("an item the design hides") << "TestRequest" << "" << step1 << false;
        QTest::newRow("an item the design hides, by its mode word") << "TestRequest" << "TREQENT" << step1 << false;
        QTest::newRow("a hidden report") << "PlntStkStm" << ""
                                         << QStringList{"M&IS Reports", "Stock Report", "Stock Statement"} << false;
    }
    void screenRights()
    {
        QFETCH(QString, form);
        QFETCH(QString, mode);
        QFETCH(QStringList, granted);
        QFETCH(bool, held);
        QCOMPARE(screenHeld(form, mode, granted, false), held);
        // With all rights the grant list is empty and every form in the table is held but the one
        // that no item opens. TestRequest, for example, gives false on the line above from a
        // granted caption and true here.
        QCOMPARE(screenHeld(form, mode, {}, true), form != QLatin1String("OpeningStockRep")); // the service account
    }

    // A menu item reached without its headings (by trigger or an access key) and a chooser asked for
    // a screen the user does not hold refuse by the screen's name; nothing opens.
    void routesRefuseWhatIsNotHeld()
    {
        // Both items are granted but none of their headings, so the actions are hidden; trigger
        // calls them by caption, a route that does not depend on their being visible.
        TarexMDI* mdi = freshWindow({QStringLiteral("Goods Receipt Note GST"), QStringLiteral("Division")});
        mdi->trigger(QStringLiteral("Goods Receipt Note GST"));
        QCOMPARE(Msg::lastText(), noRightToOpen(QStringLiteral("Goods Receipt Note GST")));
        mdi->trigger(QStringLiteral("Division"));
        QCOMPARE(Msg::lastText(), noRightToOpen(QStringLiteral("Division")));
        QVERIFY(!Screens::isOpen(QStringLiteral("PlntPurchaseBillGST")) && !Screens::isOpen(QStringLiteral("Division")));

        Msg::clearShown();
        QVERIFY(!PlntEnt::open(QStringLiteral("PURENTG"), nullptr, false));
        QCOMPARE(Msg::lastText(), noRightToOpen(QStringLiteral("Goods Receipt Note GST")));
        // A chooser made by hand for a screen not held hands nothing over either.
        auto* ch = new PlntEnt(QStringLiteral("TRANSOUTG"));
        ch->LstDivCD->setCurrentRow(0);
        ch->dispatchSelected();
        QCOMPARE(Msg::lastText(), noRightToOpen(QStringLiteral("Goods Transfer Note")));
        QVERIFY(!Screens::isOpen(QStringLiteral("PlntPurchaseReturnGST")));

        // The same mode word now succeeds with the two headings added, which shows that the
        // refusals above came from the missing headings and not from the item. The earlier mdi
        // pointer is no longer valid from here on.
        freshWindow({QStringLiteral("&Transaction"), QStringLiteral("MM Transaction"), QStringLiteral("Goods Receipt Note GST")});
        QPointer<PlntEnt> ok = PlntEnt::open(QStringLiteral("PURENTG"), nullptr, false);
        QVERIFY(ok);
        ok->close();
    }

    void upgradeMenuWritesEveryCaptionOnce()
    {
        // The upgrade is run twice on purpose: if the second run added to the first instead of
        // replacing it, the row count would be double the number of captions.
        TarexMDI* mdi = freshWindow({}, true);
        mdi->trigger(QStringLiteral("Upgrade Menu"));
        mdi->trigger(QStringLiteral("Upgrade Menu"));
        QCOMPARE(Msg::lastText(), QStringLiteral("Menu upgradation completed"));
        const auto rows = session().registry().rows(QStringLiteral("SELECT srno, MenuCap FROM USERMENUS WHERE menuof = 'MM' ORDER BY srno"));
        const QStringList captions = mainMenuCaptions();
        QCOMPARE(rows.size(), captions.size());
        for (int i = 0; i < rows.size(); ++i) {
            // Serial numbers start at 1 and leave no gap, so the row at index 0 has srno 1 and
            // holds the first caption.
            QCOMPARE(rows.at(i).value(QStringLiteral("srno")).toInt(), i + 1);
            QCOMPARE(rows.at(i).value(QStringLiteral("menucap")).toString(), captions.at(i));
        }
        // These positions pin the order in which the captions are collected: a heading comes
        // before the items below it, and the menu's last item ends the list.
        QCOMPARE(captions.first(), QStringLiteral("&Supervisor"));
        QCOMPARE(captions.at(1), QStringLiteral("User Master"));
        QVERIFY(captions.indexOf(QStringLiteral("General Master")) < captions.indexOf(QStringLiteral("Company")));
        QCOMPARE(captions.last(), QStringLiteral("Login with Other Firm"));
    }

    void chooserRoutes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("letter");
        QTest::newRow("GRN GST") << "PURENTG" << "PlntPurchaseBillGST" << "" << "";
        QTest::newRow("test request") << "TREQENT2018" << "TestRequest2018" << "Test Request Generation" << "T";
        QTest::newRow("approved stock") << "AMATENT2018" << "TestRequest2018" << "Approved Material Stock Transfer" << "A";
        QTest::newRow("QC pass step") << "TQCENT" << "TestRequest" << "Test Request QC Entry" << "Q";
        QTest::newRow("sample") << "TSMPENT" << "SmpCollect" << "Sample Collection Centre" << "S";
        QTest::newRow("AR") << "ARENT" << "AnalyticalTestReport" << "Analytical Test Report" << "";
        QTest::newRow("BMR") << "BMRREC" << "PlntSaleBill" << "" << "";
        QTest::newRow("formula") << "BMRENT" << "BatchEntry" << "" << "";
        // A known mode whose screen does not exist gives a route with an empty target form. That
        // differs from an unknown word such as NOSUCH, for which there is no route at all.
        QTest::newRow("no screen") << "PRDENT" << "" << "" << "";
    }
    void chooserRoutes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, form);
        QFETCH(QString, caption);
        QFETCH(QString, letter);
        const auto r = chooserRoute(mode);
        // QVERIFY leaves the function when it fails, so an empty route is not dereferenced below.
        QVERIFY(r);
        QCOMPARE(r->targetForm, form);
        QCOMPARE(r->caption, caption);
        QCOMPARE(r->modeLetter, letter);
        QVERIFY(!chooserRoute(QStringLiteral("NOSUCH")));
    }

    void chooserHandsTheDivisionOver()
    {
        PlntEnt* ch = PlntEnt::open(QStringLiteral("TREQENT2018"), nullptr, false);
        QVERIFY(ch);
        QStringList lines;
        for (int i = 0; i < ch->LstDivCD->count(); ++i)
            lines << ch->LstDivCD->item(i)->text();
        // Divisions are listed by code, though PH was inserted first, and an empty line follows
        // each one. A division's row is therefore twice its position: row 0 is CP and row 2 is PH.
        // The other tests that choose a row rely on this layout.
        QCOMPARE(lines, (QStringList{"CP-CAPSULE", "", "PH-PHARMA", ""}));
        ch->LstDivCD->setCurrentRow(1);
        QTest::keyClick(ch->LstDivCD, Qt::Key_Return); // an empty line: nothing
        QVERIFY(!fake(QStringLiteral("TestRequest2018")));
        // The chooser is still in use here, so Return on the empty line must have left it open as
        // well as opened nothing.
        ch->LstDivCD->setCurrentRow(2);
        QTest::keyClick(ch->LstDivCD, Qt::Key_Return);
        FakeScreen* f = fake(QStringLiteral("TestRequest2018"));
        QVERIFY(f);
        QCOMPARE(f->LblDivCD->text(), QStringLiteral("PH-PHARMA"));
        QCOMPARE(f->mode, QStringLiteral("T"));
        QCOMPARE(f->windowTitle(), QStringLiteral("Test Request Generation"));
        QCOMPARE(f->LblHead->text(), QStringLiteral("Test Request Generation"));
    }

    void chooserEscapeOpensNothing()
    {
        // A QPointer turns null when the chooser is deleted, which is how the test sees that
        // Escape removed it and did not merely hide it.
        QPointer<PlntEnt> ch = PlntEnt::open(QStringLiteral("PURENTG"), nullptr, false);
        QTest::keyClick(ch->LstDivCD, Qt::Key_Escape);
        // A deferred deletion is not carried out while the test function is still running without
        // returning to the event loop, so it is forced here; without this line the pointer would
        // still be set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!ch);
        QVERIFY(!fake(QStringLiteral("PlntPurchaseBillGST")));
    }

    void transferNoteIsTicked()
    {
        // Transfer and return notes share the form PlntPurchaseReturnGST, and the tick is what
        // sets the transfer apart on the screen.
        PlntEnt* ch = PlntEnt::open(QStringLiteral("TRANSOUTG"), nullptr, false);
        ch->LstDivCD->setCurrentRow(0);
        ch->dispatchSelected();
        FakeScreen* f = fake(QStringLiteral("PlntPurchaseReturnGST"));
        QVERIFY(f);
        QVERIFY(f->ChkTransout->isChecked());
        QCOMPARE(f->windowTitle(), QStringLiteral("Goods Transfer Note - Without Testing"));
        // The second opening asks for the other mode while the transfer screen is still open. As
        // this form has no refusal, f is the same screen, and the tick left by the transfer has to
        // be cleared for the return note.
        ch = PlntEnt::open(QStringLiteral("PURRETG"), nullptr, false);
        ch->LstDivCD->setCurrentRow(0);
        ch->dispatchSelected();
        QVERIFY(!f->ChkTransout->isChecked()); // the open screen is reused
        QCOMPARE(f->LblInv->text(), QStringLiteral("Goods Return Note - GST"));
    }

    void fixedDivisionPicksItself()
    {
        session().firm.divCd = QStringLiteral("CP");
        // A null result does not mean failure here. The division is already known, so no chooser
        // is made and the screen is opened at once; only the open screen and the absence of a
        // message tell this from a refusal.
        QVERIFY(!PlntEnt::open(QStringLiteral("PURENTG"), nullptr, false));
        FakeScreen* f = fake(QStringLiteral("PlntPurchaseBillGST"));
        QVERIFY(f);
        QCOMPARE(f->LblDivCD->text(), QStringLiteral("CP-CAPSULE"));
        QVERIFY(Msg::shown().isEmpty());
    }

    void fixedDivisionMissingFromTheMasterIsRefused()
    {
        // "XX" has no row in MstDiv. The result is null, as in the successful case above, so the
        // test also looks for the missing screen and for a message that names the code.
        session().firm.divCd = QStringLiteral("XX");
        QVERIFY(!PlntEnt::open(QStringLiteral("PURENTG"), nullptr, false));
        QVERIFY(!fake(QStringLiteral("PlntPurchaseBillGST")));
        QVERIFY(Msg::lastText().contains(QStringLiteral("XX")));
    }

    // A division list that cannot be read is said once, and no empty chooser is left open, for a firm
    // of every division as for one fixed to a division.
    void chooserAfterAFailedList()
    {
        // Moving the connection out leaves the session with a null one. The guard puts it back
        // even when a check fails and returns early, and since it is declared after the local
        // pointer it runs before that pointer is destroyed.
        std::unique_ptr<Db> catalog = std::move(session().catalogDb); // the list cannot be read
        auto restore = qScopeGuard([&catalog] { session().catalogDb = std::move(catalog); });
        for (const char* division : {"AL", "CP"}) {
            session().firm.divCd = QString::fromLatin1(division);
            Msg::clearShown();
            QVERIFY(!PlntEnt::open(QStringLiteral("PURENTG"), nullptr, false));
            QCOMPARE(Msg::shown().size(), 1);
            QVERIFY2(Msg::lastText().startsWith(QStringLiteral("The division list cannot be read.")), qPrintable(Msg::lastText()));
            // A chooser that was closed but still awaits deletion would be among the top-level
            // widgets, so pending deletions are carried out before looking for one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (QWidget* w : QApplication::topLevelWidgets())
                QVERIFY2(!qobject_cast<PlntEnt*>(w), "a chooser was left");
            QVERIFY(!fake(QStringLiteral("PlntPurchaseBillGST")));
        }
    }

    // A screen that declared a refusal is not opened a second time: its message (critical icon), the
    // chooser gone, the open screen untouched. The message follows the mode asked for.
    void secondOpeningIsRefused_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("message");
        QTest::newRow("batch record") << "BMRREC" << "BMRREC" << "PlntSaleBill" << "BMR window already open...!";
        QTest::newRow("test request") << "TREQENT2018" << "TREQENT2018" << "TestRequest2018"
                                      << "Test request window already open...!";
        QTest::newRow("stock transfer after test request")
            << "TREQENT2018" << "AMATENT2018" << "TestRequest2018"
            << "Approved / Rejected material stock transfer window already open...!";
        // Opened as "T" and asked for as "Q" on the same form, so the text must be the QC pass one
        // and not the test request one.
        QTest::newRow("three-step QC pass") << "TREQENT" << "TQCENT" << "TestRequest" << "QC pass window already open...!";
        QTest::newRow("three-step transfer") << "AMATENT" << "AMATENT" << "TestRequest"
                                             << "Approved material stock transfer window already open...!";
        QTest::newRow("sample collection") << "TSMPENT" << "TSMPENT" << "SmpCollect" << "Test request window already open...!";
        QTest::newRow("analytical report") << "ARENT" << "ARENT" << "AnalyticalTestReport"
                                           << "Analytical test report entry window already open...!";
    }
    void secondOpeningIsRefused()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, form);
        QFETCH(QString, message);
        // The first opening takes CP at row 0 and the second asks for PH at row 2. Had the refused
        // opening still handed its division over, the label would read PH-PHARMA at the end.
        PlntEnt* ch = PlntEnt::open(first, nullptr, false);
        ch->LstDivCD->setCurrentRow(0);
        ch->dispatchSelected();
        FakeScreen* open = fake(form);
        QVERIFY(open);
        // Copied before the second attempt, so that the comparison at the end is with the state
        // the screen had then.
        const QString mode = open->mode, caption = open->windowTitle();
        QCOMPARE(open->LblDivCD->text(), QStringLiteral("CP-CAPSULE"));
        QVERIFY(Msg::shown().isEmpty());

        QPointer<PlntEnt> again = PlntEnt::open(second, nullptr, false);
        again->LstDivCD->setCurrentRow(2);
        again->dispatchSelected();
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::lastText(), message);
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!again);
        QCOMPARE(fake(form), open); // nothing new opened, the open one keeps its division and mode
        QCOMPARE(open->LblDivCD->text(), QStringLiteral("CP-CAPSULE"));
        QCOMPARE(open->mode, mode);
        QCOMPARE(open->windowTitle(), caption);
    }

    // A screen without a refusal is reused: the open one takes the new division.
    void secondOpeningWithoutRefusalReusesTheScreen()
    {
        PlntEnt* ch = PlntEnt::open(QStringLiteral("PURENTG"), nullptr, false);
        ch->LstDivCD->setCurrentRow(0);
        ch->dispatchSelected();
        FakeScreen* open = fake(QStringLiteral("PlntPurchaseBillGST"));
        QVERIFY(open);
        ch = PlntEnt::open(QStringLiteral("PURENTG"), nullptr, false);
        ch->LstDivCD->setCurrentRow(2);
        ch->dispatchSelected();
        QVERIFY(Msg::shown().isEmpty());
        QCOMPARE(fake(QStringLiteral("PlntPurchaseBillGST")), open);
        QCOMPARE(open->LblDivCD->text(), QStringLiteral("PH-PHARMA"));
    }

    void menuOpensBuiltScreensOnly()
    {
        TarexMDI* mdi = freshWindow({}, true);
        QVERIFY(mdi->action(QStringLiteral("Division"))->isVisible());
        mdi->trigger(QStringLiteral("Division"));
        QVERIFY(fake(QStringLiteral("Division")));
        // Holds only while the day end frame is unregistered. dayEndAsksWithoutIcon registers it
        // for the rest of the run and so has to stay below this test; Qt Test finishes one
        // function for all back ends before it starts the next.
        mdi->trigger(QStringLiteral("Day End Process")); // its screen is not built: hidden, does nothing
        QVERIFY(Msg::shown().isEmpty());
    }

    // "Day End Process" asks its question without an icon; No opens nothing.
    void dayEndAsksWithoutIcon()
    {
        Screens::add(QStringLiteral("UpdateSoftware"), [] { return new FakeScreen; });
        // The wizard alone does not offer the day end: its frame must be there too (registered for
        // the whole run once the first back end's row has done so).
        if (!Screens::partAvailable(QStringLiteral("UpdateSoftware"), QStringLiteral("FraDayEnd"))) {
            TarexMDI* bare = freshWindow({}, true);
            QVERIFY(!bare->action(QStringLiteral("Day End Process"))->isVisible());
        }
        Screens::addPart(QStringLiteral("UpdateSoftware"), QStringLiteral("FraDayEnd"), [](QWidget* form) { return new QWidget(form); });
        // The window is built anew because the menu was settled for the earlier one before the
        // frame was registered.
        TarexMDI* mdi = freshWindow({}, true);
        QVERIFY(mdi->action(QStringLiteral("Day End Process"))->isVisible());
        // Queues a "No". With that answer the question is the only message, and the screen must
        // not open although it is now available.
        Msg::queueReplies({false});
        mdi->trigger(QStringLiteral("Day End Process"));
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::lastText(), QStringLiteral("Please make sure internet connection is on...\nWill you agree for Day end process?"));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::None);
        QVERIFY(!Screens::isOpen(QStringLiteral("UpdateSoftware")));
    }

    // The backup offered at load: "No" takes none; "Yes" takes it off the window's thread under the
    // progress box, the window's timers running meanwhile; Cancel there ends it at once, keeping nothing.
    void backupAtLoad()
    {
        QFETCH_GLOBAL(QString, backend);
        // The name is the year code, the site, the date and the time joined without separators:
        // 1415, 001, 20140705 and 1600 give 1415001201407051600.BAK. The fixed widths make the
        // order of the names the order of time within one catalog.
        QCOMPARE(loadBackupFileName(QStringLiteral("1415"), QStringLiteral("001"), QDateTime(QDate(2014, 7, 5), QTime(16, 0))),
                 QStringLiteral("1415001201407051600.BAK"));
        Session& s = session();
        s.catalog = cat->name();
        s.firm.server = firmServer(backend);
        // A catalog whose backup takes a while: 32 MB of rows that do not pack.
        TRY_DB(cat->db().exec(backend == QLatin1String("sqlite")
                                  ? QStringLiteral("CREATE TABLE bulk (n INTEGER PRIMARY KEY, b BLOB)")
                                  : QStringLiteral("CREATE TABLE bulk (n INTEGER PRIMARY KEY, b BYTEA)")));
        // Both statements write 4000 rows of 8192 bytes, 32,768,000 bytes in all. In the second,
        // an md5 text of 32 hex digits repeated 512 times is 16,384 digits, which decode to 8192
        // bytes.
        TRY_DB(cat->db().exec(backend == QLatin1String("sqlite")
                                  ? QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000) "
                                                   "INSERT INTO bulk SELECT n, randomblob(8192) FROM c")
                                  : QStringLiteral("INSERT INTO bulk SELECT g, decode(repeat(md5(random()::text), 512), 'hex') "
                                                   "FROM generate_series(1, 4000) g")));
        // The catalog name and server were set for this test alone and the table is large, so all
        // of it is undone even after a failed check. The exception is swallowed because one
        // leaving a scope guard's destructor would end the program.
        const auto back = qScopeGuard([this, &s] {
            s.catalog.clear();
            s.firm.server.clear();
            try {
                cat->db().exec(QStringLiteral("DROP TABLE bulk"));
            } catch (...) {
            }
        });
        const QDir folder(DataFolder::path(QStringLiteral("Backup")));
        QDir(folder).removeRecursively(); // the other back end's
        Msg::queueReplies({false});
        offerBackupAtLoad(nullptr);
        QCOMPARE(Msg::shown().size(), 1);
        QVERIFY(!folder.exists() || folder.isEmpty());

        // The Cancel button of the progress box, once the box shows it.
        const auto cancelButton = [] {
            // offerBackupAtLoad makes the progress box itself and does not return until it is
            // done, so the box can only be found from outside, among the top-level widgets. Until
            // the button is visible the result is null.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("Waiting") && w->isVisible())
                    if (auto* b = w->findChild<QPushButton*>(QString::fromLatin1(CancellableWait::kCancelName)); b && b->isVisible())
                        return b;
            // The cast keeps the lambda's return type the same in both return statements; a bare
            // nullptr would be deduced as a different type and would not compile.
            return static_cast<QPushButton*>(nullptr);
        };
        // Eight backups at load of the catalog from July 2014: the 2nd of them is the user's file by
        // its content, the 1st the one the update scripts of this login took.
        const auto old = [&s](int day) {
            return loadBackupFileName(s.yearCode, s.firm.siteCode, QDateTime(QDate(2014, 7, day), QTime(9, 30)));
        };
        QVERIFY(QDir().mkpath(folder.path()));
        // The length is given because the text contains a null byte, at which a plain literal
        // would be cut off. It is 15 characters, the null, 13 more characters and the literal's
        // own ending null: 30 bytes.
        for (int d = 1; d <= 8; ++d)
            writeBytes(folder.filePath(old(d)), d == 2 ? QByteArray("the user's notes") : QByteArray("SQLite format 3\0 and the rest", 30));
        LoginBackups::setUpdateScriptsBackup(folder.filePath(old(1)));
        const auto noUpdateBackup = qScopeGuard([] { LoginBackups::setUpdateScriptsBackup({}); });
        QStringList before;
        for (int d = 1; d <= 8; ++d)
            before << old(d);
        before.sort();
        // The cancelled round comes first because it must leave the folder as it was, so the round
        // that completes starts from the same eight files.
        for (const bool cancel : {true, false}) {
            bool boxSeen = false;
            int ticks = 0;
            qint64 longest = 0;
            QElapsedTimer sinceTick;
            // The timer belongs to the window's thread, so it ticks only while events are handled
            // during offerBackupAtLoad. It both measures how long that thread was ever held up and
            // presses Cancel from within the call.
            QTimer beat;
            beat.setInterval(10);
            QObject::connect(&beat, &QTimer::timeout, [&] {
                // restart returns the time since the last tick and begins the next measurement, so
                // longest ends as the greatest gap; a backup run on the window's own thread would
                // show up as one long gap.
                longest = qMax(longest, sinceTick.restart());
                ++ticks;
                // boxSeen lets the button be pressed only once, on the first tick that finds it.
                // In the second round it just records that the box appeared.
                if (QPushButton* b = cancelButton(); b && !boxSeen) {
                    boxSeen = true;
                    if (cancel)
                        QTest::mouseClick(b, Qt::LeftButton);
                }
            });
            Msg::queueReplies({true});
            // Started before the timer so that the first tick has a starting point to measure
            // from.
            sinceTick.start();
            beat.start();
            offerBackupAtLoad(nullptr);
            beat.stop();
            qInfo("%s: %d ticks, the longest gap between them %lld ms", cancel ? "cancelled" : "taken", ticks, longest);
            QVERIFY(boxSeen);
            QVERIFY2(longest < 2000, qPrintable(QString::number(longest)));
            // Hidden files are listed too, so a partly written file under a hidden name would be
            // noticed after a cancel.
            QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
            if (cancel) {
                QCOMPARE(Msg::lastText(), QStringLiteral("The backup was cancelled; nothing of it was kept."));
                QCOMPARE(files, before);
            } else {
                // The new one, and of the backups then there the newest five and July's newest; the
                // user's file and the update scripts' backup stay.
                QCOMPARE(Msg::lastText(), QStringLiteral("Back up Completed"));
                // Nine files less two. Day 2 is no backup by content and is not counted. Of the
                // others the newest five are the new file and days 8, 7, 6 and 5, and day 8 is
                // also July's newest. Day 1 is spared as the update scripts' backup, so days 3 and
                // 4 go.
                QCOMPARE(files.size(), 7);
                // Sorted by name, the new file comes last, since its stamp is later than those of
                // July 2014.
                QVERIFY(isDbBackupFile(folder.filePath(files.last())));
                files.removeLast();
                QCOMPARE(files, (QStringList{old(1), old(2), old(5), old(6), old(7), old(8)}));
            }
        }
    }

    // Of the backups at load, the newest five of a catalog and the newest of each month are kept; a
    // name of another pattern (another catalog's, the update scripts', a stamp that is no time) is
    // never among those removed.
    void loginBackupsBound_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("beyond");
        // The time is a plain number padded to four digits, so the default 930 becomes "0930";
        // at(7, 1) gives 1415001201407010930.BAK.
        const auto at = [](int month, int day, int hhmm = 930) {
            return QStringLiteral("1415001") + QDate(2014, month, day).toString(QStringLiteral("yyyyMMdd"))
                   + QStringLiteral("%1").arg(hhmm, 4, 10, QLatin1Char('0')) + QStringLiteral(".BAK");
        };
        QStringList month, old;
        for (int d = 1; d <= 31; ++d)
            month << at(7, d);
        for (int d = 1; d <= 26; ++d)
            old << at(7, d);
        // Days 27 to 31 are the newest five and the 31st is also July's newest, so the 26 days
        // before them are beyond the bound.
        QTest::newRow("31 daily logins") << month << old;
        QTest::newRow("five or fewer") << QStringList{at(7, 1), at(7, 2), at(7, 2, 1015)} << QStringList{};
        // The newest five are 2 to 6 July, and 3 June stays as the newest of its month, which
        // leaves 1 and 2 June and 1 July. The names are given out of order, so the result must not
        // depend on the order of the input.
        QTest::newRow("months apart") << QStringList{at(7, 3), at(6, 1), at(6, 2), at(6, 3), at(7, 1), at(7, 2), at(7, 4), at(7, 5), at(7, 6)}
                                      << QStringList{at(6, 1), at(6, 2), at(7, 1)};
        // Besides seven proper names there are near misses: a lower-case extension, another site,
        // one digit too many, a month 13, year code and site swapped, and a letter in the stamp.
        // If any of them were counted, more than days 1 and 2 would be pushed out.
        QTest::newRow("other names")
            << QStringList{at(7, 1), at(7, 2), at(7, 3), at(7, 4), at(7, 5), at(7, 6), at(7, 7),
                           "1415001201407010930.bak", "1415002201407010930.BAK", "14150012014070109301.BAK",
                           "1415001201413010930.BAK", "0011415201407010930.BAK", "1415001x01407010930.BAK", "notes.txt"}
            << QStringList{at(7, 1), at(7, 2)};
    }
    void loginBackupsBound()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, beyond);
        // Works on names alone, without a folder; the check of content and the sparing of a file
        // are tested with prune below.
        QCOMPARE(LoginBackups::beyondBound(names, QStringLiteral("1415"), QStringLiteral("001")), beyond);
    }

    // In the folder only the catalog's backups beyond the bound go that are backups by their content,
    // and never the one the update scripts of this login took.
    void loginBackupsPruned()
    {
        QTemporaryDir dir;
        const QByteArray sqlite("SQLite format 3\0 and the rest", 30);
        // Adding the day to 700 gives month and day together: day 3 makes 703, and the name
        // becomes 1415001201407030930.BAK.
        const auto name = [](int day) { return QStringLiteral("141500120140%1").arg(700 + day) + QStringLiteral("0930.BAK"); };
        // Day 4 starts like a PostgreSQL dump and the rest like SQLite files. Day 4 is expected
        // among the removed, so either kind counts as a backup; the user's note at day 2 has
        // neither start.
        for (int d = 1; d <= 9; ++d)
            writeBytes(dir.filePath(name(d)), d == 2 ? QByteArray("a note of the user's") : d == 4 ? QByteArray("PGDMP...") : sqlite);
        writeBytes(dir.filePath(QStringLiteral("0011415201407010930.BAK")), sqlite); // another pattern
        const QStringList removed =
            LoginBackups::prune(dir.path(), QStringLiteral("1415"), QStringLiteral("001"), {dir.filePath(name(3))});
        // The 2nd is no backup by its content, so neither counted nor removed; of the other eight the
        // 5th to the 9th are the newest, the 3rd is spared.
        QCOMPARE(removed, (QStringList{name(1), name(4)}));
        const QStringList left = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(left, (QStringList{QStringLiteral("0011415201407010930.BAK"), name(2), name(3), name(5), name(6), name(7), name(8), name(9)}));
    }

    // A timed backup that fails takes the status line until one goes well.
    void timedBackupFailureOnTheStatusLine()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend != QLatin1String("sqlite"))
            QSKIP("The timed backup runs on the server's own workstation, which a test's server is not.");
        TarexMDI* mdi = freshWindow({}, true);
        // The text the status line had before the failure, which has to come back once a backup
        // goes well.
        const QString help = mdi->panelText(1);
        session().catalog = cat->name();
        const QDateTime noon(QDate(2014, 7, 5), QTime(12, 0));
        {
            // New files in the backup folder are refused only while this object lives. The block
            // ends before the second tick so that the next backup can be written.
            UnwritableFolder trx(DataFolder::path(QStringLiteral("TRXBackup")));
            if (!trx.held())
                QSKIP("No folder can be made to refuse new files here.");
            // The spy is set up before tick so that a backup that finishes quickly cannot send its
            // signal unseen.
            QSignalSpy done(mdi->timedBackup(), &TimedBackup::finished);
            QVERIFY(mdi->timedBackup()->tick(noon));
            QVERIFY(done.wait(60000));
            // Retries for a while, because the status line need not have changed yet at the moment
            // the finished signal has been seen.
            QTRY_VERIFY2(mdi->panelText(1).startsWith(QStringLiteral("Timed backup failed: 05/07/2014 12:00  141500107.zip not backed up: ")),
                         qPrintable(mdi->panelText(1)));
        }
        QSignalSpy done(mdi->timedBackup(), &TimedBackup::finished);
        // Four hours on, at 16:00, another backup is due; tick returning true shows that one was
        // started.
        QVERIFY(mdi->timedBackup()->tick(noon.addSecs(4 * 3600)));
        QVERIFY(done.wait(60000));
        QTRY_COMPARE(mdi->panelText(1), help);
        // Lets the backup finish completely before the catalog name it was started with is cleared
        // from the session.
        mdi->timedBackup()->wait();
        session().catalog.clear();
    }

    void loginWithOtherFirmStartsAgain()
    {
        TarexMDI* mdi = freshWindow({}, true);
        mdi->show();
        // Makes the second firm the registry's default, so that the login form opened next comes
        // up with TAREX DEPOT although the session was for TAREX PLANT.
        chooseDefaultFirm(session().registry(), firmList(session().registry()), 2);
        QPointer<TarexMDI> old = mdi;
        mdi->trigger(QStringLiteral("Login with Other Firm"));
        // The window deletes itself in a deferred way when the other login starts, so the deletion
        // is forced before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        QVERIFY(Login::current());
        QCOMPARE(Login::current()->LblSoftName->text(), QStringLiteral("TAREX DEPOT"));
        // This year comes from the row added to CYEAR in initTestCase; the session's own year,
        // 2014-2015, here would mean that the form had kept the old firm's year.
        QCOMPARE(Login::current()->CmbYear->currentText(), QStringLiteral("2016-2017"));
        Login::current()->close();
        // Main reopened the registry; give the tests their catalog back.
        session().catalogDb = Db::openCatalog(cat->server(), cat->name());
    }
};

// Supplies main with a QApplication, which the widgets need. As the Q_OBJECT class is defined in
// this .cpp file, moc's output has to be included after it.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
