#include "TestSupport.h"
#include "frame/ChangePass.h"
#include "catalog/FirmRegistry.h"
#include "frame/Messages.h"
#include "frame/PassEntry.h"
#include "catalog/Session.h"
#include "catalog/Users.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace tarex;
using namespace tarex::test;

namespace {
Db& reg() { return session().registry(); }

// A calling screen with its Modify button.
struct Caller : QWidget {
    QLineEdit* TxtICode = new QLineEdit(this);
    QPushButton* CmdModify = new QPushButton(QStringLiteral("&Modify"), this);
    Caller()
    {
        CmdModify->setObjectName(QStringLiteral("CmdModify"));
        CmdModify->move(0, 40);
        resize(200, 100);
    }
};

// Runs `answer` on the password prompt once it is up, then asks it; returns what confirm returned.
// A prompt still open after the answer is closed, so that a failing test cannot hang.
bool confirmAnswering(Caller& caller, std::function<void(PassEntry*)> answer, bool* prompted = nullptr)
{
    bool seen = false;
    QObject guard; // the answer is dropped when no prompt came up
    QTimer::singleShot(0, &guard, [&] {
        auto* prompt = qobject_cast<PassEntry*>(QApplication::activeModalWidget());
        seen = prompt != nullptr;
        if (!prompt)
            return;
        answer(prompt);
        if (prompt->isVisible())
            prompt->reject();
    });
    const bool ok = PassEntry::confirm(&caller, QStringLiteral("PLNTPUR"));
    if (prompted)
        *prompted = seen;
    return ok;
}

void enter(QLineEdit* box, const QString& text)
{
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}
} // namespace

class TstPasswords : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
        session().registryDb = openRegistry();
    }
    void init()
    {
        Msg::clearShown();
        reg().exec(QStringLiteral("DELETE FROM USERMAS"));
        reg().exec(QStringLiteral("DELETE FROM LOGINFAIL"));
        addUser(reg(), QStringLiteral("CLERK"), QStringLiteral("SECRET"), 3);
        session().userName = QStringLiteral("CLERK");
        session().loginLevel = kLevelUser1;
    }
    void cleanup() { closeAllWindows(); }

    // Administrators modify at once; other levels are asked. The level is the registry's at the
    // moment of Modify, whatever the login left in the session (lowered or raised since); a stored
    // level that is none of the four is told so and lets nothing on.
    void whoIsAsked_data()
    {
        QTest::addColumn<int>("stored"); // UserType in the registry now
        QTest::addColumn<QString>("loggedInAs");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("granted");
        QTest::newRow("softadmin") << 0 << kLevelUser1 << false << true;
        QTest::newRow("admin") << 1 << kLevelUser1 << false << true;
        QTest::newRow("level 2") << 2 << kLevelAdmin << true << true;
        QTest::newRow("level 1") << 3 << kLevelSoftAdmin << true << true;
        QTest::newRow("no level") << 7 << kLevelAdmin << false << false;
    }
    void whoIsAsked()
    {
        QFETCH(int, stored);
        QFETCH(QString, loggedInAs);
        QFETCH(bool, asked);
        QFETCH(bool, granted);
        reg().exec(QStringLiteral("DELETE FROM USERMAS"));
        addUser(reg(), QStringLiteral("CLERK"), QStringLiteral("SECRET"), qMin(stored, kLowestUserType));
        if (stored > kLowestUserType)
            reg().exec(QStringLiteral("UPDATE USERMAS SET UserType = ? WHERE UserName = 'CLERK'"), {QString::number(stored)});
        session().loginLevel = loggedInAs;
        Caller caller;
        caller.show();
        bool prompted = false;
        const bool ok = confirmAnswering(caller, [](PassEntry* p) { enter(p->TxtPass, QStringLiteral("secret")); }, &prompted);
        QCOMPARE(prompted, asked);
        QCOMPARE(ok, granted); // the right password (typed in lower case) or no question at all
        if (!granted)
            QVERIFY2(Msg::lastText().contains(QStringLiteral("none of the four")), qPrintable(Msg::lastText()));
    }

    // A wrong password is refused and emptied, the prompt stays; the right one then lets the caller on.
    void wrongThenRight()
    {
        Caller caller;
        caller.show();
        QString tag;
        bool stayed = false, emptied = false;
        const bool ok = confirmAnswering(caller, [&](PassEntry* p) {
            tag = p->tag();
            enter(p->TxtPass, QStringLiteral("secrex"));
            stayed = p->isVisible();
            emptied = p->TxtPass->text().isEmpty();
            enter(p->TxtPass, QStringLiteral("SECRET"));
        });
        QVERIFY(ok);
        QCOMPARE(tag, QStringLiteral("PLNTPUR"));
        QVERIFY(stayed && emptied);
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().first().text, QStringLiteral("Wrong password"));
        QCOMPARE(Msg::shown().first().icon, Msg::Icon::Warning);
    }

    // Escape gives up and puts the cursor on the caller's Modify; a user without a stored row is not let in.
    void escapeAndUnknownUser()
    {
        Caller caller;
        caller.show();
        QApplication::setActiveWindow(&caller);
        QVERIFY(!confirmAnswering(caller, [](PassEntry* p) { QTest::keyClick(p->TxtPass, Qt::Key_Escape); }));
        QCOMPARE(caller.focusWidget(), caller.CmdModify);

        // A user no longer in the registry (deleted since his login) is told so and not asked.
        session().userName = QStringLiteral("GONE");
        bool prompted = true;
        QVERIFY(!confirmAnswering(caller, [&](PassEntry* p) { enter(p->TxtPass, QStringLiteral("SECRET")); }, &prompted));
        QVERIFY(!prompted);
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("Your user ID GONE is no longer in the registry")),
                 qPrintable(Msg::lastText()));
    }

    // The three states of the password change, its messages, and the change itself.
    void changeOwnPasswordThroughTheScreen()
    {
        auto* f = new ChangePass;
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->show();
        QApplication::setActiveWindow(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->TxtUserId->text(), QStringLiteral("CLERK"));
        QVERIFY(f->TxtUserId->isReadOnly());
        QCOMPARE(f->state(), ChangePass::State::AskCurrent);
        QVERIFY(!f->changePassword());
        QCOMPARE(Msg::lastText(), QStringLiteral("Password not blank"));

        enter(f->TxtCPass, QStringLiteral("wrong"));
        QCOMPARE(Msg::lastText(), QStringLiteral("Wrong Password"));
        QVERIFY(f->TxtCPass->text().isEmpty());
        QCOMPARE(f->state(), ChangePass::State::AskCurrent);

        enter(f->TxtCPass, QStringLiteral("secret"));
        QCOMPARE(f->state(), ChangePass::State::TypingNew);
        QCOMPARE(QApplication::focusWidget(), f->TxtPassword);

        // Leaving the confirmation empty while the new password is empty moves on, Ok stays off.
        f->TxtRePass->setFocus();
        Msg::clearShown();
        QTest::keyClick(f->TxtRePass, Qt::Key_Tab);
        QVERIFY(Msg::shown().isEmpty());
        QCOMPARE(f->state(), ChangePass::State::TypingNew);

        f->TxtPassword->setFocus();
        QTest::keyClicks(f->TxtPassword, QStringLiteral("newpass"));
        QTest::keyClick(f->TxtPassword, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f->TxtRePass);
        QTest::keyClicks(f->TxtRePass, QStringLiteral("newpasz"));
        QTest::keyClick(f->TxtRePass, Qt::Key_Return);
        QCOMPARE(Msg::lastText(), QStringLiteral("Password and Confirm Password not matched"));
        QCOMPARE(QApplication::focusWidget(), f->TxtRePass);
        QCOMPARE(f->state(), ChangePass::State::TypingNew);

        f->TxtRePass->clear();
        QTest::keyClicks(f->TxtRePass, QStringLiteral("NEWPASS"));
        QCOMPARE(f->state(), ChangePass::State::Confirmed);
        // A new password edited after its confirmation takes Ok away again.
        QTest::keyClick(f->TxtPassword, Qt::Key_X);
        QCOMPARE(f->state(), ChangePass::State::TypingNew);
        f->TxtPassword->setText(QStringLiteral("NEWPASS"));
        QCOMPARE(f->state(), ChangePass::State::Confirmed);
        QTest::keyClick(f->TxtRePass, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f->CmdOk);

        QVERIFY(f->changePassword());
        QCOMPARE(Msg::lastText(), QStringLiteral("Password changed Succesfully"));
        QCOMPARE(checkUserPassword(reg(), QStringLiteral("CLERK"), QStringLiteral("newpass")), PasswordCheck::Right);
        QCOMPARE(checkUserPassword(reg(), QStringLiteral("CLERK"), QStringLiteral("secret")), PasswordCheck::Wrong);
    }

    // The write itself checks the current password and refuses a blank one.
    void changeChecksAgainInTheWrite()
    {
        QVERIFY_THROWS_EXCEPTION(DbError, changeOwnPassword(reg(), QStringLiteral("clerk"), QStringLiteral("bad"), QStringLiteral("NEW")));
        QVERIFY_THROWS_EXCEPTION(DbError, changeOwnPassword(reg(), QStringLiteral("clerk"), QStringLiteral("secret"), QStringLiteral("  ")));
        QVERIFY_THROWS_EXCEPTION(DbError, changeOwnPassword(reg(), QStringLiteral("TRX"), QStringLiteral("secret"), QStringLiteral("NEW")));
        QCOMPARE(checkUserPassword(reg(), QStringLiteral("CLERK"), QStringLiteral("SECRET")), PasswordCheck::Right);
        TRY_DB(changeOwnPassword(reg(), QStringLiteral("clerk"), QStringLiteral("secret"), QStringLiteral("other")));
        QCOMPARE(checkUserPassword(reg(), QStringLiteral("CLERK"), QStringLiteral("OTHER")), PasswordCheck::Right);
    }

    // Every check of a password meets the login's count and wait, on the one count the registry
    // keeps: of twenty wrong passwords at one instant five reach the password, the rest are told to
    // wait, and so is the right one then; the login waits alike; after the wait the right one passes
    // and clears the count.
    void everyCheckIsCounted()
    {
        const QDateTime start(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
        QList<PasswordCheck> answers;
        int wait = -1;
        for (int i = 0; i < 20; ++i) {
            TRY_DB(answers << checkUserPassword(reg(), QStringLiteral("clerk"), QStringLiteral("guess"), &wait, start));
            if (i == 4)
                QCOMPARE(wait, 1); // the fifth wrong one says the wait before the next try
        }
        QCOMPARE(answers.count(PasswordCheck::Wrong), kFreeWrongPasswords);
        QCOMPARE(answers.count(PasswordCheck::MustWait), 20 - kFreeWrongPasswords);
        PasswordCheck right = PasswordCheck::NoSuchUser;
        TRY_DB(right = checkUserPassword(reg(), QStringLiteral("CLERK"), QStringLiteral("secret"), &wait, start));
        QCOMPARE(right, PasswordCheck::MustWait);
        QCOMPARE(passwordCheckMessage(right, wait, QStringLiteral("Wrong password")), mustWaitMessage(1));
        LoginCheck login;
        TRY_DB(login = checkCredentials(reg(), QStringLiteral("CLERK"), QStringLiteral("secret"), start));
        QCOMPARE(login.outcome, LoginOutcome::MustWait);
        TRY_DB(right = checkUserPassword(reg(), QStringLiteral("CLERK"), QStringLiteral("secret"), &wait, start.addMSecs(1100)));
        QCOMPARE(right, PasswordCheck::Right);
        QCOMPARE(reg().scalar(QStringLiteral("SELECT COUNT(*) FROM LOGINFAIL")).toInt(), 0);
    }

    // Change Password's write counts its check as well: after twenty wrong current passwords the
    // right one is told to wait, and the password stays.
    void changeOwnPasswordIsCounted()
    {
        QStringList said;
        for (int i = 0; i < 20; ++i)
            try {
                changeOwnPassword(reg(), QStringLiteral("clerk"), QStringLiteral("guess"), QStringLiteral("MINE"));
                QFAIL("a wrong password changed the password");
            } catch (const DbError& e) {
                said << e.message();
            }
        QCOMPARE(said.first(), QStringLiteral("Wrong Password"));
        QVERIFY2(said.last().startsWith(QStringLiteral("Too many wrong passwords for this user ID.")), qPrintable(said.last()));
        QVERIFY_THROWS_EXCEPTION(DbError, changeOwnPassword(reg(), QStringLiteral("clerk"), QStringLiteral("secret"), QStringLiteral("MINE")));
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(120);
        QCOMPARE(checkUserPassword(reg(), QStringLiteral("CLERK"), QStringLiteral("secret"), nullptr, later), PasswordCheck::Right);
    }
};

QTEST_MAIN(TstPasswords)
#include "tst_passwords.moc"
