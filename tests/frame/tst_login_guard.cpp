#include "BackendRows.h"
#include "TestSupport.h"
#include "catalog/FirmRegistry.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/ChangePass.h"
#include "frame/Login.h"
#include "frame/Main.h"
#include "frame/Messages.h"
#include "frame/PassEntry.h"
#include "setup/FirmSetup.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <latch>

using namespace tarex;
using namespace tarex::test;

namespace {
const QDateTime kStart(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
QDateTime at(double seconds) { return kStart.addMSecs(qint64(seconds * 1000)); }

// Ten wrong passwords for the ID, each when the wait before it had ended; returns the time of the last.
double tenWrongPasswords(Db& reg, const QString& id)
{
    double t = 0;
    for (int n = 0; n < 10; ++n) {
        t += loginWaitSeconds(n) + 0.1;
        const LoginCheck c = checkCredentials(reg, id, QStringLiteral("wrong"), at(t));
        if (c.outcome != LoginOutcome::WrongCredentials)
            throw DbError(QStringLiteral("wrong password %1 was not tried").arg(n + 1));
    }
    return t;
}

// Types a password into a prompt's box and presses Enter.
void enter(QLineEdit* box, const QString& text)
{
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Types the credentials into the login window and presses Login.
void login(const QString& user, const QString& password)
{
    Login* l = Login::current();
    QVERIFY(l);
    l->TxtUserId->setText(user);
    l->TxtPassWord->setText(password);
    QTest::mouseClick(l->CmdOk, Qt::LeftButton);
    settle();
}
} // namespace

class TstLoginGuard : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
    }
    void cleanup() { closeAllWindows(); }

    void waits_data()
    {
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("seconds");
        for (const auto& [n, s] : QList<QPair<int, int>>{{0, 0}, {4, 0}, {5, 1}, {6, 2}, {7, 4}, {10, 32}, {11, 60}, {40, 60}})
            QTest::newRow(qPrintable(QStringLiteral("%1 wrong").arg(n))) << n << s;
    }
    void waits()
    {
        QFETCH(int, wrong);
        QFETCH(int, seconds);
        QCOMPARE(loginWaitSeconds(wrong), seconds);
    }

    // Wrong passwords for one ID, known or not, make its next try wait once there are five, the wait
    // doubling with each further one; the right password within the wait is refused unchecked; the
    // count outlives the program (the registry opened again); the right password after the wait
    // logs in and clears it. Another ID is not held up.
    void guessingWaits()
    {
        auto reg = openRegistry();
        addUser(*reg, QStringLiteral("clerk"), QStringLiteral("right"), 3);
        grantRights(*reg, QStringLiteral("CLERK"), {QStringLiteral("&Extra")});
        for (const QString& id : {QStringLiteral("clerk"), QStringLiteral("ghost")}) {
            LoginCheck c;
            for (int i = 1; i <= 5; ++i) {
                TRY_DB(c = checkCredentials(*reg, id, QStringLiteral("guess%1").arg(i), at(0.1 * i)));
                QCOMPARE(c.outcome, LoginOutcome::WrongCredentials);
                QCOMPARE(c.waitSeconds, i < 5 ? 0 : 1);
            }
            QCOMPARE(wrongPasswordMessage(c.waitSeconds),
                     QStringLiteral("User ID or password is wrong\nToo many wrong passwords: the next try must wait 1 second."));
            TRY_DB(c = checkCredentials(*reg, id, QStringLiteral("right"), at(1.0)));
            QCOMPARE(c.outcome, LoginOutcome::MustWait);
            QCOMPARE(c.waitSeconds, 1);
            TRY_DB(c = checkCredentials(*reg, id, QStringLiteral("guess6"), at(1.6))); // the wait is over: tried, wrong
            QCOMPARE(c.outcome, LoginOutcome::WrongCredentials);
            QCOMPARE(c.waitSeconds, 2);
        }
        // The program starts again: the count is still there.
        reg = openRegistry();
        LoginCheck c;
        TRY_DB(c = checkCredentials(*reg, QStringLiteral("CLERK"), QStringLiteral("right"), at(2.7)));
        QCOMPARE(c.outcome, LoginOutcome::MustWait);
        QCOMPARE(c.waitSeconds, 1);
        QCOMPARE(mustWaitMessage(c.waitSeconds),
                 QStringLiteral("Too many wrong passwords for this user ID.\nPlease wait 1 second before trying again."));
        TRY_DB(c = checkCredentials(*reg, QStringLiteral("CLERK"), QStringLiteral("right"), at(3.6)));
        QCOMPARE(c.outcome, LoginOutcome::User);
        TRY_DB(c = checkCredentials(*reg, QStringLiteral("CLERK"), QStringLiteral("wrong"), at(3.7)));
        QCOMPARE(c.waitSeconds, 0); // counted afresh
        // The unknown ID still waits; a user of the registry named as the service account never logs in.
        TRY_DB(c = checkCredentials(*reg, QStringLiteral("GHOST"), QStringLiteral("any"), at(3.5)));
        QCOMPARE(c.outcome, LoginOutcome::MustWait);
        reg->exec(QStringLiteral("INSERT INTO USERMAS (UserName, Passwd, UserType) VALUES ('TAREX', ?, '3')"),
                  {Passwords::hash(QStringLiteral("known"))});
        grantRights(*reg, QStringLiteral("TAREX"), {QStringLiteral("&Extra")});
        TRY_DB(c = checkCredentials(*reg, QStringLiteral("tarex"), QStringLiteral("known"), at(3.7)));
        QCOMPARE(c.outcome, LoginOutcome::WrongCredentials);
        QVERIFY_THROWS_EXCEPTION(DbError, addUser(*reg, QStringLiteral("trx"), QStringLiteral("x"), 3));
    }

    // The wait holds whichever way the workstation's clock moved: set back a day after ten wrong
    // passwords, the next try waits the rule's 32 s from then, not a day (and an eleventh wrong
    // password then 60 s, never more); set forward a day, the wait is simply over.
    void clockMoves_data()
    {
        QTest::addColumn<int>("shiftDays");
        QTest::newRow("back a day") << -1;
        QTest::newRow("forward a day") << 1;
    }
    void clockMoves()
    {
        QFETCH(int, shiftDays);
        writeRegistry({}, {});
        auto reg = openRegistry();
        addUser(*reg, QStringLiteral("clerk"), QStringLiteral("right"), 3);
        grantRights(*reg, QStringLiteral("CLERK"), {QStringLiteral("&Extra")});
        double last = 0;
        TRY_DB(last = tenWrongPasswords(*reg, QStringLiteral("CLERK")));
        const double shifted = last + shiftDays * 86400.0;
        LoginCheck c;
        if (shiftDays < 0) {
            TRY_DB(c = checkCredentials(*reg, QStringLiteral("CLERK"), QStringLiteral("wrong"), at(shifted)));
            QCOMPARE(c.outcome, LoginOutcome::MustWait);
            QCOMPARE(c.waitSeconds, loginWaitSeconds(10));
            TRY_DB(c = checkCredentials(*reg, QStringLiteral("CLERK"), QStringLiteral("right"), at(shifted + 31)));
            QCOMPARE(c.outcome, LoginOutcome::MustWait);
            QCOMPARE(c.waitSeconds, 1);
            TRY_DB(c = checkCredentials(*reg, QStringLiteral("CLERK"), QStringLiteral("wrong"), at(shifted + 32.5)));
            QCOMPARE(c.outcome, LoginOutcome::WrongCredentials);
            QCOMPARE(c.waitSeconds, 60);
            // Set back once more, an hour: 60 s from then.
            TRY_DB(c = checkCredentials(*reg, QStringLiteral("CLERK"), QStringLiteral("right"), at(shifted - 3600)));
            QCOMPARE(c.outcome, LoginOutcome::MustWait);
            QCOMPARE(c.waitSeconds, 60);
            TRY_DB(c = checkCredentials(*reg, QStringLiteral("CLERK"), QStringLiteral("right"), at(shifted - 3600 + 60.5)));
        } else {
            TRY_DB(c = checkCredentials(*reg, QStringLiteral("CLERK"), QStringLiteral("right"), at(shifted)));
        }
        QCOMPARE(c.outcome, LoginOutcome::User);
        QCOMPARE(reg->scalar(QStringLiteral("SELECT COUNT(*) FROM LOGINFAIL")).toInt(), 0);
    }

    // Four tries of one ID at the same instant, each from a connection of its own, when the wait
    // after ten wrong passwords has just ended: one reaches the password and is counted, the others
    // are told to wait; the count goes from 10 to 11. The password hashes at full cost, so that the
    // tries overlap.
    void triesAtOneInstant()
    {
        writeRegistry({}, {});
        auto reg = openRegistry();
        Passwords::setMinimalCostForTests(false);
        addUser(*reg, QStringLiteral("clerk"), QStringLiteral("right"), 3);
        Passwords::setMinimalCostForTests(true);
        double last = 0;
        TRY_DB(last = tenWrongPasswords(*reg, QStringLiteral("CLERK")));
        const QDateTime instant = at(last + loginWaitSeconds(10) + 0.1);
        std::latch ready(4);
        std::array<LoginOutcome, 4> outcomes{};
        const QStringList failures = runAtOnce(4, [&](int i) {
            std::unique_ptr<Db> own;
            try {
                own = openRegistry();
            } catch (...) {
                ready.count_down(); // the others are not held up for good
                throw;
            }
            ready.arrive_and_wait();
            outcomes[i] = checkCredentials(*own, QStringLiteral("clerk"), QStringLiteral("wrong"), instant).outcome;
        });
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QCOMPARE(int(std::count(outcomes.begin(), outcomes.end(), LoginOutcome::WrongCredentials)), 1);
        QCOMPARE(int(std::count(outcomes.begin(), outcomes.end(), LoginOutcome::MustWait)), 3);
        QCOMPARE(reg->scalar(QStringLiteral("SELECT Fails FROM LOGINFAIL WHERE UserName = 'CLERK'")).toInt(), 11);
    }

    // The firm registration's own check before login (Alt+F4) counts and waits as the login does: an
    // administrator's right password within the wait is not let in.
    void firmSetupWaitsAlike()
    {
        auto reg = openRegistry();
        addUser(*reg, QStringLiteral("boss"), QStringLiteral("right"), userTypeFor(kLevelAdmin));
        int wait = -1;
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(firmSetupAccess(*reg, QStringLiteral("boss"), QStringLiteral("guess"), &wait), FirmSetupAccess::WrongCredentials);
        QCOMPARE(wait, 1);
        QCOMPARE(firmSetupAccess(*reg, QStringLiteral("boss"), QStringLiteral("right"), &wait), FirmSetupAccess::MustWait);
        QVERIFY(wait >= 1);
    }

    // Through the login window on each back end: five wrong passwords say the wait; a sixth and then
    // the right one at once are refused with the wait said, and the main window stays closed.
    void loginWindowSaysTheWait_data() { addBackendRows(); }
    void loginWindowSaysTheWait()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend);
        {
            auto reg = openRegistry();
            addUser(*reg, QStringLiteral("clerk"), QStringLiteral("pass1"), 3);
            grantRights(*reg, QStringLiteral("CLERK"), {QStringLiteral("&Extra")});
        }
        QVERIFY(Main());
        for (int i = 0; i < 5; ++i)
            login(QStringLiteral("clerk"), QStringLiteral("wrong"));
        QCOMPARE(Msg::lastText(), wrongPasswordMessage(1));
        login(QStringLiteral("clerk"), QStringLiteral("wrong")); // a sixth at once: held up, unchecked
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("Too many wrong passwords for this user ID.\nPlease wait ")),
                 qPrintable(Msg::lastText()));
        Msg::clearShown();
        login(QStringLiteral("clerk"), QStringLiteral("pass1"));
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("Too many wrong passwords for this user ID.\nPlease wait ")),
                 qPrintable(Msg::lastText()));
        QVERIFY(!shownMainWindow());
        QVERIFY(Login::current() && Login::current()->isVisible());
        QCOMPARE(session().userName, QString());
    }

    // The other prompts of a password, on each back end: twenty wrong passwords typed at once into
    // the Modify prompt, and into Change Password, and then the right one: it is told to wait and
    // lets nobody on; the login of the same ID waits too (one count).
    void everyPromptWaits_data() { addBackendRows(); }
    void everyPromptWaits()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend);
        session().registryDb = openRegistry();
        TRY_DB(session().catalogDb = firm.openCatalog());
        for (const char* id : {"CLERK", "CLERK2"})
            TRY_DB(addUser(session().registry(), QString::fromLatin1(id), QStringLiteral("right"), userTypeFor(kLevelUser1)));
        session().loginLevel = kLevelUser1;
        const QString waitSaid = QStringLiteral("Too many wrong passwords for this user ID.\nPlease wait ");

        // The Modify prompt.
        session().userName = QStringLiteral("CLERK");
        QWidget caller;
        caller.show();
        bool prompted = false, stayed = false;
        QStringList said;
        QObject guard;
        QTimer::singleShot(0, &guard, [&] {
            auto* prompt = qobject_cast<PassEntry*>(QApplication::activeModalWidget());
            prompted = prompt != nullptr;
            if (!prompt)
                return;
            for (int i = 0; i < 20; ++i)
                enter(prompt->TxtPass, QStringLiteral("wrong"));
            Msg::clearShown();
            enter(prompt->TxtPass, QStringLiteral("right"));
            said << Msg::lastText();
            stayed = prompt->isVisible();
            prompt->reject();
        });
        QVERIFY(!PassEntry::confirm(&caller, QStringLiteral("PLNTPUR")));
        QVERIFY(prompted && stayed);
        QVERIFY2(said.value(0).startsWith(waitSaid), qPrintable(said.value(0)));
        LoginCheck login;
        TRY_DB(login = checkCredentials(session().registry(), QStringLiteral("CLERK"), QStringLiteral("right")));
        QCOMPARE(login.outcome, LoginOutcome::MustWait);

        // Change Password.
        session().userName = QStringLiteral("CLERK2");
        auto* change = new ChangePass;
        change->setAttribute(Qt::WA_DeleteOnClose);
        change->show();
        for (int i = 0; i < 20; ++i)
            enter(change->TxtCPass, QStringLiteral("wrong"));
        enter(change->TxtCPass, QStringLiteral("right"));
        QVERIFY2(Msg::lastText().startsWith(waitSaid), qPrintable(Msg::lastText()));
        QCOMPARE(change->state(), ChangePass::State::AskCurrent);
        change->close();
        session().catalogDb.reset();
        session().registryDb.reset();
    }
};

QTEST_MAIN(TstLoginGuard)
#include "tst_login_guard.moc"
