#include "TestFiles.h"
#include "TestSupport.h"
#include "catalog/FirmRegistry.h"
#include "frame/Login.h"
#include "frame/Main.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "frame/TarexMDI.h"
#include "catalog/Users.h"
#include "platform/Ftp.h"
#include "platform/Settings.h"
#include "setup/FirmEditor.h"
#include "setup/FirmSetup.h"
#include "setup/FtpAccountBox.h"
#include "setup/SetupScreens.h"
#include "setup/SoftwareSetup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kWrong = QStringLiteral("User ID or password is wrong");

void logIn(const QString& user, const QString& level, bool allRights = false)
{
    const QStringList rights{QStringLiteral("&Supervisor"), QStringLiteral("Application Setup")};
    if (!allRights) {
        logInUser(user, level, rights);
        return;
    }
    // The service account, which no registry row holds.
    Session& s = session();
    s.userName = user;
    s.loginLevel = level;
    s.userRights = rights;
    s.allRights = true;
}

SoftwareSetup* openedSetup() { return qobject_cast<SoftwareSetup*>(Screens::openInstance(QStringLiteral("SoftwareSetup"))); }

int verupdRows() { return session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM VERUPD")).toInt(); }

// A job that records each run in the registry and walks three rows.
SetupJob countingJob(int* runs, const QString& ending = QStringLiteral("Process completed."))
{
    SetupJob job;
    job.name = QStringLiteral("Counting");
    job.work = [runs, ending](JobProgress& p) {
        ++*runs;
        session().registry().exec(QStringLiteral("INSERT INTO VERUPD (FSrNo, LstQryUpd) VALUES (1, 'JOB')"));
        p.setTotal(3);
        p.setPlace(QStringLiteral("Rows"));
        for (int i = 1; i <= 3; ++i)
            p.setCurrent(i);
        return ending;
    };
    return job;
}
} // namespace

class TstSetupWindow : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;

    // Alt+F4 in the login window, then the user ID and password in the question; false when no
    // question came up. `gate` follows the question (null once it has closed).
    bool altF4(const QString& user, const QString& password, QPointer<FirmSetupGate>* gate = nullptr)
    {
        Login* l = Login::current();
        if (!l)
            return false;
        QTest::keyClick(l, Qt::Key_F4, Qt::AltModifier);
        QPointer<FirmSetupGate> asked = FirmSetupGate::current();
        if (!asked)
            return false;
        QTest::keyClicks(asked->TxtUserId, user);
        QTest::keyClick(asked->TxtUserId, Qt::Key_Return);
        QTest::keyClicks(asked->TxtPassword, password);
        QTest::keyClick(asked->TxtPassword, Qt::Key_Return);
        settle();
        if (gate)
            *gate = asked;
        return true;
    }

    TarexMDI* mainWindow()
    {
        TarexMDI* mdi = TarexMDI::instance();
        mdi->applySession();
        mdi->show();
        return mdi;
    }

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
    }
    void init()
    {
        Msg::clearShown();
        firm = std::make_unique<RegisteredFirm>(QStringLiteral("sqlite"));
        auto reg = openRegistry();
        addUser(*reg, QStringLiteral("SOFT"), QStringLiteral("soft1"), 0);
        addUser(*reg, QStringLiteral("ADMIN"), QStringLiteral("admin1"), 1);
        addUser(*reg, QStringLiteral("CLERK"), QStringLiteral("clerk1"), 3);
        Settings::setValue(QStringLiteral("LegacyDb/Servers"), QStringLiteral("OLDSRV1, OLDSRV2"));
        registerSetupScreens();
        QVERIFY(Main());
        session().curYear = QStringLiteral("2024-2025");
    }
    void cleanup()
    {
        Screens::closeAll();
        closeAllWindows();
        Screens::clearRegistrations();
        firm.reset();
    }

    // Before anybody logs in the firm setup opens only for an administrator (or the service
    // account): a wrong entry or a lower level opens nothing.
    void altF4AsksForAnAdministrator_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "ADMIN" << "nope" << false << kWrong;
        QTest::newRow("no such user") << "NOBODY" << "admin1" << false << kWrong;
        QTest::newRow("user level 1") << "CLERK" << "clerk1" << false
                                      << "Only an administrator may change the firm registration.";
        QTest::newRow("admin") << "ADMIN" << "admin1" << true << "";
        QTest::newRow("softadmin") << "SOFT" << "soft1" << true << "";
        QTest::newRow("service account") << "TAREX" << "QWERTYUI" << true << "";
    }
    void altF4AsksForAnAdministrator()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        TRY_DB(ServiceAccount::setPassword(QStringLiteral("QWERTYUI")));
        QPointer<FirmSetupGate> gate;
        QVERIFY(altF4(user, password, &gate));
        QCOMPARE(FirmSetup::current() != nullptr, opens);
        if (!opens) {
            QCOMPARE(Msg::lastText(), message);
            QCOMPARE(bool(gate), message == kWrong); // asked again after a wrong entry, closed for a lower level
            if (gate)
                QVERIFY(gate->TxtPassword->text().isEmpty());
            return;
        }
        FirmSetup* w = FirmSetup::current();
        QVERIFY(w->isVisible());
        QCOMPARE(w->editor->TxtRegName->text(), QStringLiteral("PLANT"));
        QVERIFY(!gate || !gate->isVisible());
        // A second Alt+F4 brings the open window forward without asking again.
        QTest::keyClick(Login::current(), Qt::Key_F4, Qt::AltModifier);
        QVERIFY(!FirmSetupGate::current() || !FirmSetupGate::current()->isVisible());
        QTest::mouseClick(w->CmdClose, Qt::LeftButton);
        settle();
        QVERIFY(!FirmSetup::current());
        QVERIFY(Login::current()->isVisible());
    }

    // The corrected letterhead and server reach the next start.
    void nextStartUsesTheSavedFirm()
    {
        QVERIFY(altF4(QStringLiteral("ADMIN"), QStringLiteral("admin1")));
        FirmSetup* w = FirmSetup::current();
        QVERIFY(w);
        w->editor->TxtRegName->setText(QStringLiteral("TAREX CHEMICALS PLANT II"));
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QCOMPARE(session().firm.firmName, QStringLiteral("PLANT")); // the running program keeps what it read
        QTest::mouseClick(w->CmdClose, Qt::LeftButton);
        settle();
        QVERIFY(Main());
        QCOMPARE(session().firm.firmName, QStringLiteral("TAREX CHEMICALS PLANT II"));
        QCOMPARE(Login::current()->LblSoftName->text(), QStringLiteral("TAREX CHEMICALS PLANT II"));
    }

    // An administrator sees tabs 0 and 2; SOFTADMIN (and the service account) all three.
    void tabsByLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("remote");
        QTest::newRow("admin") << "ADMIN" << false;
        QTest::newRow("user level 2") << "USER_LVL_2" << false;
        QTest::newRow("softadmin") << "SOFTADMIN" << true;
    }
    void tabsByLevel()
    {
        QFETCH(QString, level);
        QFETCH(bool, remote);
        logIn(QStringLiteral("SOMEONE"), level);
        SoftwareSetup w;
        QCOMPARE(w.SSTApp->count(), 3);
        QCOMPARE(w.SSTApp->currentIndex(), 0);
        QVERIFY(w.SSTApp->isTabVisible(0));
        QCOMPARE(w.SSTApp->isTabVisible(1), remote);
        QVERIFY(w.SSTApp->isTabVisible(2));
        QCOMPARE(w.SSTApp->tabText(1).remove(QLatin1Char('&')), QStringLiteral("Remote Setup"));
        QCOMPARE(w.editor->TxtAccCode->text(), QStringLiteral("P01"));
        QCOMPARE(w.editor->TxtRegName->text(), QStringLiteral("PLANT"));
        QCOMPARE(w.dtpfrom->date(), QDate(2024, 4, 1));
        QCOMPARE(w.dtpto->date(), QDate::currentDate());
        QCOMPARE(w.CmbServer->count(), 2);
        QCOMPARE(w.CmbServer->currentText(), QStringLiteral("OLDSRV2"));
        QCOMPARE(w.CmbServer->currentData().toInt(), 1);
    }

    // The runner checks the level itself: a job started for an administrator is refused and does
    // nothing, whatever showed its button.
    void runnerRefusesBelowSoftadmin()
    {
        logIn(QStringLiteral("ADMIN"), kLevelAdmin);
        SoftwareSetup w;
        int runs = 0;
        const int before = verupdRows();
        QPushButton* b = w.addJob(SoftwareSetup::JobArea::DistributorMiddle, QStringLiteral("CmdCount"),
                                  QStringLiteral("Count"), countingJob(&runs));
        b->click();
        QCOMPARE(runs, 0);
        QCOMPARE(verupdRows(), before);
        QVERIFY(Msg::lastText().startsWith(QStringLiteral("Only a system administrator")));
        QVERIFY(w.LblTotal->text().isEmpty());
        session().userName.clear();
        session().loginLevel = kLevelSoftAdmin; // a level without anybody logged in is no login
        QCOMPARE(w.runJob(countingJob(&runs)), JobOutcome::Refused);
        QCOMPARE(runs, 0);
    }

    // For SOFTADMIN the job runs with its progress line and ends with its message; a statement the
    // database refuses stops it with the database's message, the rows before it staying, and no end
    // message.
    void runnerReportsProgressAndFailures_data() { addBackendRows(); }
    void runnerReportsProgressAndFailures()
    {
        logIn(QStringLiteral("SOFT"), kLevelSoftAdmin);
        SoftwareSetup w;
        int runs = 0;
        QCOMPARE(w.runJob(countingJob(&runs)), JobOutcome::Done);
        QCOMPARE(runs, 1);
        QCOMPARE(w.LblTotal->text(), QStringLiteral("3"));
        QCOMPARE(w.LblCurrent->text(), QStringLiteral("3"));
        QCOMPARE(w.LblPlace->text(), QStringLiteral("Rows"));
        QCOMPARE(Msg::lastText(), QStringLiteral("Process completed."));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Information);

        SetupJob clearing = countingJob(&runs);
        clearing.clearsProgress = true;
        QCOMPARE(w.runJob(clearing), JobOutcome::Done);
        QVERIFY(w.LblTotal->text().isEmpty() && w.LblCurrent->text().isEmpty() && w.LblPlace->text().isEmpty());

        // The failing job works on a catalog of each back end: its first statement stays, the refused
        // one stops it with the server's own text.
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        TRY_DB(cat.db().exec(QStringLiteral("CREATE TABLE jobrows (n INTEGER)")));
        Msg::clearShown();
        SetupJob failing;
        failing.name = QStringLiteral("Broken job");
        failing.restartsProgram = true;
        failing.work = [&cat](JobProgress& p) {
            p.setTotal(2);
            cat.db().exec(QStringLiteral("INSERT INTO jobrows (n) VALUES (1)"));
            p.setCurrent(1);
            cat.db().exec(QStringLiteral("INSERT INTO NoSuchTable (n) VALUES (2)"));
            return QStringLiteral("Process completed.");
        };
        QPointer<Login> login = Login::current();
        QCOMPARE(w.runJob(failing), JobOutcome::Failed);
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QVERIFY(Msg::lastText().startsWith(QStringLiteral("Broken job stopped.")));
        QVERIFY2(Msg::lastText().contains(QStringLiteral("lacks a table or column")) && Msg::lastText().contains(QStringLiteral("program's log")),
                 qPrintable(Msg::lastText()));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM jobrows")).toInt(), 1);
        QCOMPARE(w.LblCurrent->text(), QStringLiteral("1"));
        settle();
        QCOMPARE(Login::current(), login.data()); // no restart after a failure
    }

    // A job that changes the year ends by starting the program over: the main window and the setup
    // window go, the login window comes back.
    void runnerRestartsThroughMain()
    {
        logIn(QStringLiteral("TRX"), kLevelSoftAdmin, true);
        Login::current()->close();
        settle();
        TarexMDI* mdi = mainWindow();
        mdi->trigger(QStringLiteral("Application Setup"));
        QPointer<SoftwareSetup> w = openedSetup();
        QVERIFY(w);
        int runs = 0;
        SetupJob job = countingJob(&runs, QStringLiteral("Year closed."));
        job.restartsProgram = true;
        QPointer<TarexMDI> oldMain = mdi;
        QCOMPARE(w->runJob(job), JobOutcome::Done);
        settle();
        settle();
        QCOMPARE(runs, 1);
        QCOMPARE(Msg::lastText(), QStringLiteral("Year closed."));
        QVERIFY(!oldMain);
        QVERIFY(!w);
        QVERIFY(Login::current() && Login::current()->isVisible());
        QVERIFY(session().userName.isEmpty());
    }

    // The menu item shows once the window is registered; chosen again while the window is open it
    // brings the same window forward with what its boxes hold; closed on tab 2 it opens again on tab 0.
    void menuItemOpensOneWindow()
    {
        logIn(QStringLiteral("ADMIN"), kLevelAdmin);
        Screens::clearRegistrations();
        TarexMDI* mdi = mainWindow();
        QVERIFY(!mdi->action(QStringLiteral("Application Setup"))->isVisible());
        registerSetupScreens();
        mdi->applyRights();
        QAction* item = mdi->action(QStringLiteral("Application Setup"));
        QVERIFY(item->isVisible() && item->isEnabled());

        mdi->trigger(QStringLiteral("Application Setup"));
        SoftwareSetup* w = openedSetup();
        QVERIFY(w);
        auto* sub = qobject_cast<QMdiSubWindow*>(subWindowOf(w));
        QVERIFY(sub);
        QVERIFY(sub->isMaximized());
        QCOMPARE(sub->windowTitle(), QStringLiteral("Application Setup "));
        w->editor->TxtPrefix->setText(QStringLiteral("TYPED"));
        w->SSTApp->setCurrentIndex(2);
        mdi->trigger(QStringLiteral("Application Setup"));
        QCOMPARE(openedSetup(), w);
        QCOMPARE(mdi->mdiArea()->subWindowList().size(), 1);
        QCOMPARE(w->editor->TxtPrefix->text(), QStringLiteral("TYPED"));
        QCOMPARE(w->SSTApp->currentIndex(), 2);

        QTest::mouseClick(w->CmdClose, Qt::LeftButton);
        settle();
        QVERIFY(!openedSetup());
        mdi->trigger(QStringLiteral("Application Setup"));
        w = openedSetup();
        QVERIFY(w);
        QCOMPARE(w->SSTApp->currentIndex(), 0);
        QVERIFY(w->editor->TxtPrefix->text().isEmpty());
    }

    // Inside the main window, beside another child window, the setup window is worked by keys alone:
    // Ctrl+Tab / Ctrl+PgDn and back change its tabs (not the child window), Alt+R shows "Remote
    // Setup" and Alt+Y presses the year close. On every page, and with the hidden frame shown, each
    // tab and button has an access key; a letter is shared only by buttons, and the year close's is
    // its own.
    void keysReachEveryTabAndJob()
    {
        logIn(QStringLiteral("TRX"), kLevelSoftAdmin, true);
        Login::current()->close();
        settle();
        TarexMDI* mdi = mainWindow();
        QMdiSubWindow* other = mdi->mdiArea()->addSubWindow(new QWidget);
        other->show();
        mdi->trigger(QStringLiteral("Application Setup"));
        SoftwareSetup* w = openedSetup();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        QMdiSubWindow* sub = mdi->mdiArea()->activeSubWindow();
        QCOMPARE(static_cast<QWidget*>(sub), subWindowOf(w));
        QCOMPARE(QApplication::focusWidget(), w->editor->TxtInvLbl);
        auto key = [](int k, Qt::KeyboardModifiers mods) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), mods); };
        const struct {
            int key;
            Qt::KeyboardModifiers mods;
            int tab;
        } steps[] = {{Qt::Key_Tab, Qt::ControlModifier, 1},
                     {Qt::Key_Tab, Qt::ControlModifier, 2},
                     {Qt::Key_Tab, Qt::ControlModifier, 0},
                     {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
                     {Qt::Key_PageUp, Qt::ControlModifier, 1},
                     {Qt::Key_PageDown, Qt::ControlModifier, 2},
                     {Qt::Key_O, Qt::AltModifier, 0},
                     {Qt::Key_R, Qt::AltModifier, 1}};
        for (const auto& step : steps) {
            key(step.key, step.mods);
            QCOMPARE(w->SSTApp->currentIndex(), step.tab);
            QCOMPARE(mdi->mdiArea()->activeSubWindow(), sub);
            QVERIFY(w->isAncestorOf(QApplication::focusWidget()));
        }

        // Every page's keys.
        auto checkKeys = [w](const QString& page) {
            QHash<QKeySequence, QStringList> owners;
            QSet<QKeySequence> tabKeys;
            for (int i = 0; i < w->SSTApp->count(); ++i) {
                if (!w->SSTApp->isTabVisible(i))
                    continue;
                const QKeySequence k = QKeySequence::mnemonic(w->SSTApp->tabText(i));
                QVERIFY2(!k.isEmpty(), qPrintable(page + QStringLiteral(": tab ") + w->SSTApp->tabText(i)));
                owners[k] << w->SSTApp->tabText(i);
                tabKeys << k;
            }
            for (QPushButton* b : w->findChildren<QPushButton*>()) {
                if (!b->isVisible())
                    continue;
                const QKeySequence k = QKeySequence::mnemonic(b->text());
                QVERIFY2(!k.isEmpty(), qPrintable(page + QStringLiteral(": ") + b->objectName() + QStringLiteral(" has no key")));
                owners[k] << b->text();
            }
            for (auto it = owners.begin(); it != owners.end(); ++it)
                QVERIFY2(it.value().size() == 1 || !tabKeys.contains(it.key()),
                         qPrintable(page + QStringLiteral(": a tab shares its key: ") + it.value().join(QStringLiteral(", "))));
            if (w->CmdYearClose->isVisible())
                QCOMPARE(owners.value(QKeySequence::mnemonic(w->CmdYearClose->text())).size(), 1);
        };
        for (int tab : {0, 1, 2}) {
            w->SSTApp->setCurrentIndex(tab);
            checkKeys(QStringLiteral("tab %1").arg(tab));
        }
        w->SSTApp->setCurrentIndex(1);
        w->showHiddenFrame();
        checkKeys(QStringLiteral("hidden frame"));
        QVERIFY(!w->CmdYearClose->isVisible()); // under the frame: no key reaches it
        key(Qt::Key_X, Qt::AltModifier);
        QVERIFY(!w->FrameHide->isVisible());

        // A letter two buttons share moves the cursor from one to the other.
        auto* openings = w->findChild<QPushButton*>(QStringLiteral("CmdAcOpenUp"));
        QCOMPARE(QKeySequence::mnemonic(openings->text()), QKeySequence::mnemonic(w->CmdOpenUpdate->text()));
        key(Qt::Key_G, Qt::AltModifier);
        QWidget* first = QApplication::focusWidget();
        QVERIFY(first == openings || first == w->CmdOpenUpdate);
        key(Qt::Key_G, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), first == openings ? static_cast<QWidget*>(w->CmdOpenUpdate) : openings);

        // Alt+Y presses the year close (its job held back here).
        int pressed = 0;
        QObject::disconnect(w->CmdYearClose, &QPushButton::clicked, nullptr, nullptr);
        connect(w->CmdYearClose, &QPushButton::clicked, this, [&pressed] { ++pressed; });
        key(Qt::Key_Y, Qt::AltModifier);
        QCOMPARE(pressed, 1);
        QVERIFY(w->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(mdi->mdiArea()->activeSubWindow(), sub);
    }

    // Tab 1's hidden frame: a double click on "HO" shows it at the top left of the tab in front of
    // the jobs; "X" hides it; shown again it has kept its values.
    void hiddenFrame()
    {
        logIn(QStringLiteral("SOFT"), kLevelSoftAdmin);
        SoftwareSetup w;
        w.resize(1200, 700);
        w.show();
        w.SSTApp->setCurrentIndex(1);
        QVERIFY(!w.FrameHide->isVisible());
        QTest::mouseDClick(w.LblHO, Qt::LeftButton);
        QVERIFY(w.FrameHide->isVisible());
        QCOMPARE(w.FrameHide->x(), 0);
        QCOMPARE(w.FrameHide->y(), 40); // 600 twips
        QCOMPARE(w.TxtTraStSchBat->text(), QStringLiteral("MSTDRUG1314"));
        w.TxtDBName->setText(QStringLiteral("ACCO1314"));
        QTest::mouseClick(w.CmdFraClose, Qt::LeftButton);
        QVERIFY(!w.FrameHide->isVisible());
        QTest::mouseDClick(w.LblHO, Qt::LeftButton);
        QVERIFY(w.FrameHide->isVisible());
        QCOMPARE(w.TxtDBName->text(), QStringLiteral("ACCO1314"));
    }

    // The FTP account is out of an administrator's reach: tab 1 is hidden, its boxes hold nothing of
    // the account, and a save that reaches the group anyway is refused with the settings unchanged.
    void ftpAccountOutOfAnAdminsReach()
    {
        FtpAccount kept;
        kept.host = QStringLiteral("ftp.tarex.example");
        kept.user = QStringLiteral("plant");
        kept.password = QStringLiteral("Kept-Pw1");
        TRY_DB(kept.save());
        logIn(QStringLiteral("ADMIN"), kLevelAdmin);
        SoftwareSetup w;
        QVERIFY(!w.SSTApp->isTabVisible(1));
        QVERIFY(w.FraFtp->TxtFtpServer->text().isEmpty());
        QVERIFY(w.FraFtp->TxtFtpUser->text().isEmpty());
        w.FraFtp->TxtFtpServer->setText(QStringLiteral("ftp.elsewhere.example"));
        w.FraFtp->TxtFtpPassword->setText(QStringLiteral("theirs"));
        w.FraFtp->CmdFtpSave->click();
        QCOMPARE(Msg::lastText(), QStringLiteral("Only a system administrator may change the FTP account."));
        QCOMPARE(saveFtpAccount({QStringLiteral("ftp.elsewhere.example"), QStringLiteral("21"), QStringLiteral("x"), {}},
                                QStringLiteral("CLERK"), kLevelUser1),
                 QStringLiteral("Only a system administrator may change the FTP account."));
        const FtpAccount now = FtpAccount::load();
        QCOMPARE(now.host, kept.host);
        QCOMPARE(now.user, kept.user);
        QCOMPARE(now.password, kept.password);
    }

    // A system administrator sets the account: the port is 21 unless another is given, the password
    // box does not echo and is never filled back, and a save with it empty keeps the stored password.
    // A server name with a folder or user part, or a port out of range, saves nothing.
    void ftpAccountSetBySoftadmin()
    {
        logIn(QStringLiteral("SOFT"), kLevelSoftAdmin);
        {
            SoftwareSetup w;
            FtpAccountBox* f = w.FraFtp;
            QVERIFY(w.SSTApp->isTabVisible(1));
            QVERIFY(w.Frame2->isAncestorOf(f));
            QCOMPARE(f->TxtFtpPort->text(), QStringLiteral("21"));
            QCOMPARE(f->TxtFtpPassword->echoMode(), QLineEdit::Password);
            QTest::keyClicks(f->TxtFtpServer, QStringLiteral(" ftp.tarex.example "));
            QTest::keyClicks(f->TxtFtpUser, QStringLiteral("plant01"));
            QTest::keyClicks(f->TxtFtpPassword, QStringLiteral("Secret-77"));
            f->CmdFtpSave->click();
            QCOMPARE(Msg::lastText(), QStringLiteral("FTP account saved."));
            QVERIFY(f->TxtFtpPassword->text().isEmpty());
            QVERIFY(!f->LblFtpPassword->text().contains(QStringLiteral("Secret-77")));
        }
        FtpAccount a = FtpAccount::load();
        QCOMPARE(a.host, QStringLiteral("ftp.tarex.example"));
        QCOMPARE(a.port, 21);
        QCOMPARE(a.user, QStringLiteral("plant01"));
        QCOMPARE(a.password, QStringLiteral("Secret-77"));

        SoftwareSetup again;
        QCOMPARE(again.FraFtp->TxtFtpServer->text(), QStringLiteral("ftp.tarex.example"));
        QVERIFY(again.FraFtp->TxtFtpPassword->text().isEmpty());
        again.FraFtp->TxtFtpPort->setText(QStringLiteral("2121"));
        QVERIFY(again.FraFtp->save());
        a = FtpAccount::load();
        QCOMPARE(a.port, 2121);
        QCOMPARE(a.password, QStringLiteral("Secret-77"));

        const QList<FtpAccountEntry> refused{
            {QStringLiteral("ftp.tarex.example/backups"), QStringLiteral("21"), QStringLiteral("plant01"), {}},
            {QStringLiteral("plant01@ftp.tarex.example"), QStringLiteral("21"), QStringLiteral("plant01"), {}},
            {QStringLiteral("ftp.tarex.example"), QStringLiteral("0"), QStringLiteral("plant01"), {}},
            {QStringLiteral("ftp.tarex.example"), QStringLiteral("65536"), QStringLiteral("plant01"), {}},
            {QStringLiteral("ftp.tarex.example"), QStringLiteral("21"), QStringLiteral("plant01\r\nDELE x"), {}},
        };
        for (const FtpAccountEntry& e : refused)
            QVERIFY2(!saveFtpAccount(e, QStringLiteral("SOFT"), kLevelSoftAdmin).isEmpty(), qPrintable(e.host + e.port + e.user));
        a = FtpAccount::load();
        QCOMPARE(a.host, QStringLiteral("ftp.tarex.example"));
        QCOMPARE(a.port, 2121);
        QCOMPARE(a.user, QStringLiteral("plant01"));

        // An empty server name takes the account away: its user and password leave the settings file.
        again.FraFtp->TxtFtpServer->clear();
        QVERIFY(again.FraFtp->save());
        const QByteArray settings = readBytes(Settings::file());
        QVERIFY(!settings.contains("Secret-77"));
        QVERIFY(!settings.contains("plant01"));
        QCOMPARE(FtpAccount::load().host, QString());
        QCOMPARE(Ftp(FtpAccount::load()).open().message(QStringLiteral("InternetConnect")), QStringLiteral("Please enter a server name!"));
    }

    // The keys of the setup window: the order begins at the invoice label; a key typed in the printing
    // list goes on to tab 2, while the arrows still choose in it; "Office Ph" labels the phones.
    void setupWindowKeys()
    {
        logIn(QStringLiteral("ADMIN"), kLevelAdmin);
        SoftwareSetup w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.editor->TxtInvLbl->setFocus();
        QTest::keyClick(w.editor->TxtInvLbl, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.editor->TxtPrefix);
        FirmEditor* e = w.editor;
        e->CmbPS->setFocus();
        e->CmbPS->setCurrentIndex(0);
        QTest::keyClick(e->CmbPS, Qt::Key_Down);
        QCOMPARE(e->CmbPS->currentText(), QStringLiteral("Laster/Inkjet"));
        QCOMPARE(w.SSTApp->currentIndex(), 0);
        QTest::keyClick(e->CmbPS, Qt::Key_Return);
        QCOMPARE(w.SSTApp->currentIndex(), 2);
        QCOMPARE(QApplication::focusWidget(), e->ChkAdVat);
        bool office = false;
        for (QLabel* l : e->registrationPage()->findChildren<QLabel*>())
            office = office || l->text() == QStringLiteral("Office Ph (1) :");
        QVERIFY(office);

        // Save from the options tab writes the options.
        e->ChkOSChk->setChecked(true);
        QTest::mouseClick(w.CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Data Updated Succesfully!...\nFor Better Result Restart the Software"));
        QCOMPARE(session().registry().scalar(QStringLiteral("SELECT OutStandChk FROM REGFIRM WHERE SrNo = 1")).toInt(), 1);
    }
};

QTEST_MAIN(TstSetupWindow)
#include "tst_setup_window.moc"
