#include "BackendRows.h"
#include "TestSupport.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginYear.h"
#include "frame/Login.h"
#include "frame/Main.h"
#include "frame/Messages.h"
#include "catalog/ServicePassword.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>

using namespace tarex;
using namespace tarex::test;

namespace {
bool mainWindowShown() { return shownMainWindow() != nullptr; }

// Types the credentials into the login window and presses Login.
void login(const QString& user, const QString& password)
{
    Login* l = Login::current();
    QVERIFY(l);
    l->TxtUserId->clear();
    QTest::keyClicks(l->TxtUserId, user);
    l->TxtPassWord->setText(password);
    QTest::mouseClick(l->CmdOk, Qt::LeftButton);
    settle();
}

bool shownText(const QString& text)
{
    for (const auto& m : Msg::shown())
        if (m.text == text)
            return true;
    return false;
}

const QString kWrong = QStringLiteral("User ID or password is wrong");
const QString kNoRights = QStringLiteral("No rights given to you\nPlease contact software administrator");
} // namespace

class TstLogin : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;

private slots:
    void initTestCase_data() { addBackendRows(); }
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
    }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        Msg::clearShown();
        firm = std::make_unique<RegisteredFirm>(backend);
        auto reg = openRegistry();
        addUser(*reg, QStringLiteral("clerk"), QStringLiteral("pass1"), 3);
        grantRights(*reg, QStringLiteral("CLERK"), {QStringLiteral("&Transaction"), QStringLiteral("MM Transaction")});
        addUser(*reg, QStringLiteral("NORIGHTS"), QStringLiteral("pass2"), 2);
        QVERIFY(Main());
    }
    void cleanup()
    {
        closeAllWindows();
        firm.reset();
    }

    // A wrong password empties both boxes and keeps the window; the year was prepared once (one
    // backup, one recorded script) and the right password then opens the main window.
    void wrongPasswordThenTheRightOne()
    {
        writeUpdateScript(QStringLiteral("VerP0001.sql"), QStringLiteral("CREATE TABLE upd_t (n INTEGER)"));
        login(QStringLiteral("clerk"), QStringLiteral("WRONG"));
        QVERIFY(shownText(kWrong));
        QVERIFY(shownText(QStringLiteral("VerP0001\nVersion Updation Complete")));
        Login* l = Login::current();
        QVERIFY(l && l->isVisible());
        QVERIFY(l->TxtUserId->text().isEmpty());
        QVERIFY(l->TxtPassWord->text().isEmpty());
        QVERIFY(!mainWindowShown());

        Msg::clearShown();
        login(QStringLiteral("clerk"), QStringLiteral("pass1")); // typed in lower case: passwords ignore case
        QVERIFY(!shownText(kWrong));
        QVERIFY(!Login::current());
        QVERIFY(mainWindowShown());
        QCOMPARE(shownMainWindow()->windowTitle(), QStringLiteral("PLANT [2024-2025] ver. ") + runningVersionPlain());
        Session& s = session();
        QCOMPARE(s.userName, QStringLiteral("CLERK"));
        QCOMPARE(s.loginLevel, QStringLiteral("USER_LVL_1"));
        QCOMPARE(s.userRights, (QStringList{"&Transaction", "MM Transaction"}));
        QVERIFY(!s.allRights);
        QCOMPARE(QDir(DataFolder::path(QStringLiteral("Backup"))).entryList(QDir::Files).size(), 1);
        QCOMPARE(s.registry().scalar(QStringLiteral("SELECT COUNT(*) FROM VERUPD")).toInt(), 1);
    }

    // After a year closed early the new year is registered beside the old: the login offers the year
    // the computer's date lies in while it is registered, else the last; a date outside the login year
    // is refused naming the year's first and last day.
    void defaultYearAfterAnEarlyClose()
    {
        Login* l = Login::current();
        QVERIFY(l);
        const QList<YearEntry> years{{QStringLiteral("2024-2025"), 1, {}}, {QStringLiteral("2025-2026"), 1, {}}};
        const struct {
            QDate today;
            QString offered;
        } cases[] = {{QDate(2024, 12, 15), QStringLiteral("2024-2025")}, // the close was in December
                     {QDate(2025, 3, 31), QStringLiteral("2024-2025")},
                     {QDate(2025, 4, 1), QStringLiteral("2025-2026")},
                     {QDate(2027, 1, 1), QStringLiteral("2025-2026")}, // no year of that date: the last
                     {QDate(2023, 6, 1), QStringLiteral("2025-2026")}};
        for (const auto& c : cases) {
            l->setYears(years, c.today);
            QCOMPARE(l->CmbYear->currentText(), c.offered);
            QVERIFY(!l->CmbYear->isEnabled());
        }
        QCOMPARE(outsideYearMessage(QDate(2024, 4, 1), QDate(2025, 3, 31)),
                 QStringLiteral("Not Valid Date for Accounting Year selected..\nThe year runs from 01/04/2024 to 31/03/2025."));
    }

    // A firm on a server that cannot be reached at start: the login says so where the server's clock
    // shows, never the workstation's clock in its place.
    void serverClockWhenTheServerIsDown()
    {
        {
            auto reg = openRegistry();
            reg->exec(QStringLiteral("UPDATE REGFIRM SET SVR = '127.0.0.1:1'"));
        }
        closeAllWindows();
        Msg::clearShown();
        QVERIFY(Main());
        Login* l = Login::current();
        QVERIFY(l);
        QTRY_VERIFY(!l->LblSvrDate->text().isEmpty());
        QCOMPARE(l->LblSvrDate->text(), QStringLiteral("Server Dt. & Time : not connected to the server 127.0.0.1:1"));
    }

    // The idle login window keeps the server's time it read at opening by this workstation's clock:
    // its seconds go on while the session that reads the server's clock runs no statement; the
    // support text keeps scrolling.
    void idleLoginWindowKeepsTheServersTime()
    {
        QFETCH_GLOBAL(QString, backend);
        Login* l = Login::current();
        QVERIFY(l);
        QTRY_VERIFY(l->LblSvrDate->text().contains(QLatin1Char('/')));
        Session& s = session();
        std::unique_ptr<Db> watcher;
        qint64 pid = 0;
        QDateTime lastStatement;
        const auto lastStatementOf = [&] {
            return watcher->scalar(QStringLiteral("SELECT query_start FROM pg_stat_activity WHERE pid = ?"), {pid}).toDateTime();
        };
        if (backend == QStringLiteral("postgres")) {
            QVERIFY(s.serverDb);
            pid = s.serverDb->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            TRY_DB(watcher = Db::openServer(s.serverSpec()));
            lastStatement = lastStatementOf();
            QVERIFY(lastStatement.isValid());
        }
        const QString shown = l->LblSvrDate->text();
        const int scrolled = l->LblDev->x();
        QTRY_VERIFY_WITH_TIMEOUT(l->LblSvrDate->text() != shown, 10000); // a second later, at least ten ticks
        QVERIFY(l->LblDev->x() != scrolled);
        if (watcher)
            QCOMPARE(lastStatementOf(), lastStatement);
    }

    // A user without rights is refused but leaves the main window loaded and hidden; a valid user in
    // the same window then gets it shown.
    void userWithoutRightsThenAValidUser()
    {
        login(QStringLiteral("norights"), QStringLiteral("pass2"));
        QVERIFY(shownText(kNoRights));
        QVERIFY(Login::current() && Login::current()->TxtUserId->text().isEmpty());
        QVERIFY(loadedMainWindow());
        QVERIFY(!mainWindowShown());
        login(QStringLiteral("CLERK"), QStringLiteral("PASS1"));
        QVERIFY(mainWindowShown());
        QCOMPARE(session().userName, QStringLiteral("CLERK"));
    }

    // The service account logs in only once its password is set (only the hash is kept, in an
    // owner-only file), in any case, with every right.
    void serviceAccountInLowerCase()
    {
        QVERIFY(!ServiceAccount::configured());
        login(QStringLiteral("tarex"), QStringLiteral("qwertyui"));
        QVERIFY(shownText(kWrong));

        TRY_DB(ServiceAccount::setPassword(QStringLiteral("QWERTYUI")));
        QVERIFY_THROWS_EXCEPTION(DbError, ServiceAccount::setPassword(QStringLiteral("SHORT")));
        QFile settings(Settings::file());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().toUpper().contains("QWERTYUI"));
        QCOMPARE(settings.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

        login(QStringLiteral("tarex"), QStringLiteral("qwertyui"));
        QVERIFY(mainWindowShown());
        Session& s = session();
        QCOMPARE(s.userName, QStringLiteral("TRX"));
        QCOMPARE(s.loginLevel, QStringLiteral("SOFTADMIN"));
        QVERIFY(s.allRights);
        QVERIFY(s.userRights.isEmpty());
    }

    // The switch of the program asks twice and keeps only the hash; what it stored then logs in. Two
    // different entries, or a password that is not eight letters, store nothing.
    void serviceAccountSwitchedOnFromTheTerminal_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("twice the same") << QByteArray("qwertyui\nqwertyui\n") << 0 << "switched on";
        QTest::newRow("entries differ") << QByteArray("QWERTYUI\nQWERTYUX\n") << 1 << "The two entries differ";
        QTest::newRow("too short") << QByteArray("SHORT\nSHORT\n") << 1 << "eight letters";
        QTest::newRow("input ends") << QByteArray("QWERTYUI\n") << 1 << "No password was given";
    }
    void serviceAccountSwitchedOnFromTheTerminal()
    {
        QFETCH(QByteArray, typed);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QByteArray outText(512, '\0'), errText(512, '\0');
        std::FILE* in = fmemopen(typed.data(), static_cast<size_t>(typed.size()), "r");
        std::FILE* out = fmemopen(outText.data(), static_cast<size_t>(outText.size()), "w");
        std::FILE* err = fmemopen(errText.data(), static_cast<size_t>(errText.size()), "w");
        QVERIFY(in && out && err);
        const int code = runServicePasswordSwitch(in, out, err);
        for (std::FILE* f : {in, out, err})
            std::fclose(f);
        QCOMPARE(code, exitCode);
        const QString shown = QString::fromUtf8(outText.constData()) + QString::fromUtf8(errText.constData());
        QVERIFY2(shown.contains(said), qPrintable(shown));
        QVERIFY(!shown.contains(QStringLiteral("QWERTY"), Qt::CaseInsensitive)); // the password is never echoed
        QCOMPARE(ServiceAccount::configured(), exitCode == 0);

        login(QStringLiteral("TAREX"), QStringLiteral("QWERTYUI"));
        QCOMPARE(mainWindowShown(), exitCode == 0);
        if (exitCode == 0) {
            QCOMPARE(session().loginLevel, QStringLiteral("SOFTADMIN"));
            QCOMPARE(QFile(Settings::file()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else {
            QVERIFY(shownText(kWrong));
        }
    }

    // The program itself takes the switch, without a display, and ends.
    void programTakesTheSwitch()
    {
        QProcess program;
        program.setProgram(QStringLiteral(TAREX_PROGRAM));
        program.setArguments({QString::fromLatin1(kServicePasswordSwitch)});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(env); // TAREX_HOME is this test's data folder
        program.start();
        QVERIFY(program.waitForStarted());
        program.write("asdfghjk\nasdfghjk\n");
        program.closeWriteChannel();
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
        QVERIFY(ServiceAccount::matches(QStringLiteral("TAREX"), QStringLiteral("ASDFGHJK")));
    }

    // The password box of the login follows every password box: "*", upper case, at most eight
    // characters, no apostrophe.
    void passwordBoxConvention()
    {
        QLineEdit* box = Login::current()->TxtPassWord;
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("ab'cdefghij"));
        QCOMPARE(box->text(), QStringLiteral("ABCDEFGH"));
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->displayText().size(), 8);
        QVERIFY(!box->displayText().contains(QStringLiteral("A")));
    }

    // Apostrophes are bound as values: they simply match no user.
    void apostrophesFailCleanly_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("in the user ID") << "CLERK' OR '1'='1" << "pass1";
        QTest::newRow("in the password") << "CLERK" << "' OR ''='";
    }
    void apostrophesFailCleanly()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        login(user, password);
        QCOMPARE(Msg::lastText(), kWrong);
        QVERIFY(!mainWindowShown());
        QCOMPARE(session().userName, QString());
    }

    // The level follows UserType; an unknown UserType logs nobody in.
    void levelsByUserType_data()
    {
        QTest::addColumn<QString>("userType");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("level");
        QTest::newRow("0") << "0" << int(LoginOutcome::User) << "SOFTADMIN";
        QTest::newRow("1") << "1" << int(LoginOutcome::User) << "ADMIN";
        QTest::newRow("2") << "2" << int(LoginOutcome::User) << "USER_LVL_2";
        QTest::newRow("3") << "3" << int(LoginOutcome::User) << "USER_LVL_1";
        QTest::newRow("unknown") << "7" << int(LoginOutcome::UnknownLevel) << "";
    }
    void levelsByUserType()
    {
        QFETCH(QString, userType);
        QFETCH(int, outcome);
        QFETCH(QString, level);
        Db& reg = session().registry();
        reg.exec(QStringLiteral("UPDATE USERMAS SET UserType = ? WHERE UserName = 'CLERK'"), {userType});
        const LoginCheck c = checkCredentials(reg, QStringLiteral("Clerk"), QStringLiteral("Pass1"));
        QCOMPARE(int(c.outcome), outcome);
        QCOMPARE(c.level, level);
        if (userType == QStringLiteral("7")) {
            login(QStringLiteral("CLERK"), QStringLiteral("PASS1"));
            QVERIFY(!mainWindowShown());
            QVERIFY(Msg::lastText().startsWith(QStringLiteral("The user CLERK has no valid user level.")));
        }
    }

    void passwordsAreKeptAsHashes()
    {
        Db& reg = session().registry();
        const QString stored = reg.scalar(QStringLiteral("SELECT Passwd FROM USERMAS WHERE UserName = 'CLERK'")).toString();
        QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!stored.toUpper().contains(QStringLiteral("PASS1")));
        QVERIFY(Passwords::verify(stored, QStringLiteral("pass1")));
        QVERIFY(!Passwords::verify(stored, QStringLiteral("pass12")));
        QVERIFY(!Passwords::verify(QStringLiteral("not a hash"), QStringLiteral("pass1")));
        QVERIFY_THROWS_EXCEPTION(DbError, addUser(reg, QStringLiteral("Clerk"), QStringLiteral("x"), 1));
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
