#include "BackendRows.h"
#include "TestSupport.h"
#include "catalog/FirmRegistry.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/Login.h"
#include "frame/Main.h"
#include "frame/Messages.h"
#include "setup/FirmSetup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QDateTime kStart(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
QDateTime at(double seconds) { return kStart.addMSecs(qint64(seconds * 1000)); }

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
};

QTEST_MAIN(TstLoginGuard)
#include "tst_login_guard.moc"
