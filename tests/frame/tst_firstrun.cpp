/*
 * Takes a workstation with an empty data folder through its first run: the entries are checked,
 * the firm, year and administrator go into the registry, the year's catalog is made or joined, and
 * the login follows. Some tests drive the windows and others call registerFirstFirm directly, then
 * open the year with prepareLoginYear as a login does. They share the global session, the data
 * folder and the list of shown messages, which init() clears before each test. A catalog on a
 * server is not in that folder, so tests that use the shared server drop theirs by name before and
 * after. Emptying the folder between two registrations therefore plays a second workstation that
 * meets the same server.
 */
#include "PasswordServer.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/FirmRegistry.h"
#include "frame/FirstRun.h"
#include "frame/Login.h"
#include "catalog/LoginYear.h"
#include "catalog/ServerYears.h"
#include "frame/Main.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/DataFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
// Entries that pass every check, with an empty server for the local back end. Some are in mixed
// case on purpose: the site code q01 must become Q01 in the catalog's name, and Secret1 confirmed
// as SECRET1 must count as the same password.
FirstRunInput plantInput(const QString& server = {})
{
    FirstRunInput in;
    in.firmName = QStringLiteral("TAREX CHEMICALS PLANT");
    in.siteCode = QStringLiteral("q01");
    in.siteType = QStringLiteral("PLNT");
    in.divCd = QStringLiteral("AL");
    in.stateCd = QStringLiteral("27");
    in.server = server;
    in.adminId = QStringLiteral("admin");
    in.password = QStringLiteral("Secret1");
    in.confirm = QStringLiteral("SECRET1");
    return in;
}

// Every test starts from an empty data folder.
void emptyDataFolder()
{
    // The session lets go of its login and its registry before the folder is removed. An open
    // database file cannot be deleted on Windows, and elsewhere the session would go on working
    // with a file that is no longer in the folder.
    Session& s = session();
    s.resetLogin();
    s.registryDb.reset();
    QDir(DataFolder::root()).removeRecursively();
}
} // namespace

class TstFirstRun : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        // Messages are recorded and answered from the queued replies, so no test stops at a
        // message box that waits for a click.
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
    }
    void init()
    {
        // Tests look at the last message and at the number of messages, so what an earlier test
        // has shown must not be counted.
        Msg::clearShown();
        emptyDataFolder();
    }
    // A window left open would be found by FirstRun::current() or Login::current() in the next
    // test.
    void cleanup() { closeAllWindows(); }

    // An empty data folder opens the first-run window; registering ends in the login window, and the
    // administrator logs in to the main window with every right.
    void emptyDataFolderEndsInALogin()
    {
        // With no firm registered, Main() opens the first-run window in place of the login.
        QVERIFY(Main());
        FirstRun* f = FirstRun::current();
        QVERIFY(f && f->isVisible());
        // The server box's hint shows whole: the box's room for text (less its frame and margins) holds it.
        const int hint = f->TxtServer->fontMetrics().horizontalAdvance(f->TxtServer->placeholderText());
        // The frame is taken off on both sides, and 4 pixels more for the inner margins. A longer
        // hint or a narrower box fails here and not on a user's screen.
        const int room = f->TxtServer->contentsRect().width() - 2 * f->TxtServer->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
        QVERIFY2(hint <= room, qPrintable(QStringLiteral("%1 of %2").arg(hint).arg(room)));
        QTest::keyClicks(f->TxtFirmName, QStringLiteral("TAREX CHEMICALS PLANT"));
        QTest::keyClicks(f->TxtSiteCode, QStringLiteral("p01"));
        // The code is typed in small letters and the box itself shows capitals, before anything is
        // registered.
        QCOMPARE(f->TxtSiteCode->text(), QStringLiteral("P01"));
        QTest::keyClicks(f->TxtStateCd, QStringLiteral("27"));
        QTest::keyClicks(f->TxtUserId, QStringLiteral("admin"));
        QTest::keyClicks(f->TxtPassword, QStringLiteral("secret1"));
        QTest::keyClicks(f->TxtRePass, QStringLiteral("nomatch"));
        // The first click is made with a confirmation that differs. It must end in a message and
        // leave the registry empty, with the window still open for the second try.
        QTest::mouseClick(f->CmdOk, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Password not matched"));
        QVERIFY(!anyFirmRegistered(session().registry()));
        // keyClicks adds to the text that is there, so the wrong confirmation has to be cleared
        // first.
        f->TxtRePass->clear();
        QTest::keyClicks(f->TxtRePass, QStringLiteral("secret1"));
        QTest::mouseClick(f->CmdOk, Qt::LeftButton);
        settle();

        // The year is worked out from today's date, as the program does it, so the expected names
        // stay right whenever the test is run.
        const QString years = financialYearOf(QDate::currentDate());
        // The name is put together by hand here instead of by catalogNameFor, so the window's
        // result is checked against the form itself: for the year code 2425 it is TRXPLNTP012425.
        const QString catalog = QStringLiteral("TRXPLNTP01") + yearCodeOf(years);
        Login* l = Login::current();
        QVERIFY2(l && l->isVisible(), qPrintable(Msg::lastText()));
        // The first-run window must be gone once the login is up; the two are not open together.
        QVERIFY(!FirstRun::current());
        QCOMPARE(l->LblSoftName->text(), QStringLiteral("TAREX CHEMICALS PLANT"));
        QCOMPARE(l->CmbYear->currentText(), years);

        Db& reg = session().registry();
        const QVariantMap firm = reg.row(QStringLiteral("SELECT * FROM REGFIRM"));
        QCOMPARE(firm.value(QStringLiteral("fact")).toString().right(1), QStringLiteral("Y"));
        QCOMPARE(firm.value(QStringLiteral("partytype")).toString(), QStringLiteral("PLNT"));
        QCOMPARE(reg.scalar(QStringLiteral("SELECT DBN FROM CYEAR WHERE Years = ?"), {years}).toString(), catalog);
        // The ID was typed as admin and is stored in capitals.
        QCOMPARE(reg.scalar(QStringLiteral("SELECT UserType FROM USERMAS WHERE UserName = 'ADMIN'")).toString(), QStringLiteral("0"));
        // The administrator holds one right for each caption of the main menu. A caption added to
        // the menu has to be granted at registration too, or this count differs.
        QCOMPARE(grantedRights(reg, QStringLiteral("ADMIN")).size(), mainMenuCaptions().size());
        QCOMPARE(reg.scalar(QStringLiteral("SELECT COUNT(*) FROM USERMENUS WHERE menuof = 'MM'")).toInt(),
                 mainMenuCaptions().size());
        QVERIFY(Db::catalogExists({}, catalog));

        QTest::keyClicks(l->TxtUserId, QStringLiteral("admin"));
        // Registered as secret1 and entered as SECRET1: the case of the letters does not matter at
        // the login.
        l->TxtPassWord->setText(QStringLiteral("SECRET1"));
        QTest::mouseClick(l->CmdOk, Qt::LeftButton);
        settle();
        QVERIFY2(shownMainWindow(), qPrintable(Msg::lastText()));
        QCOMPARE(session().loginLevel, QStringLiteral("SOFTADMIN"));
        QCOMPARE(session().userRights, mainMenuCaptions());
        // The query goes through the session's own catalog connection, so it shows that the login
        // has opened the year's catalog and that its MSys holds a single row.
        QCOMPARE(session().catalogConn().scalar(QStringLiteral("SELECT COUNT(*) FROM MSys")).toInt(), 1);
    }

    // The catalog is made on the firm's back end; a second workstation registering the same firm on
    // the same server takes the catalog that is already there.
    void catalogOnEitherBackEnd_data() { addBackendRows(); }
    void catalogOnEitherBackEnd()
    {
        QFETCH(QString, backend);
        // An empty server means the local back end; for postgres the address comes from the
        // environment of the test run.
        const QString server = backend == QStringLiteral("postgres") ? qEnvironmentVariable("TAREX_TEST_PG") : QString();
        FirstRunInput in = plantInput(server);
        // The process number makes the site code, and with it the catalog's name, differ between
        // runs that share a server. Process 12305 gives Z05: two digits padded with a zero, so the
        // code keeps the three characters it must have.
        in.siteCode = QStringLiteral("Z%1").arg(QCoreApplication::applicationPid() % 100, 2, 10, QLatin1Char('0'));
        const ServerSpec spec = serverFor(backend);
        const QString catalog = catalogNameFor(in.siteType, in.siteCode, yearCodeOf(financialYearOf(QDate::currentDate())));
        // A run that broke off may have left a catalog of this name. It would be joined instead of
        // created, and the check of catalogCreated below would fail.
        Db::dropCatalog(spec, catalog);

        auto reg = openRegistry();
        FirstRunResult r;
        TRY_DB(r = registerFirstFirm(*reg, in));
        QCOMPARE(r.catalog, catalog);
        QVERIFY(r.catalogCreated);
        {
            // Opened in a block of its own, so this connection is closed before the session opens
            // the catalog and before it is dropped.
            auto cat = Db::openCatalog(spec, catalog);
            QCOMPARE(CatalogSchema::versionOf(*cat), CatalogSchema::latestVersion());
            // A standalone catalog: a head quarter of the firm's state and the test type "IP".
            QVERIFY(CatalogSchema::standaloneMasters(*cat));
            const QVariantMap hq = cat->row(QStringLiteral("SELECT * FROM MstHQ"));
            QCOMPARE(hq.value(QStringLiteral("hqcd")).toInt(), CatalogSchema::kStarterHeadQuarter);
            QCOMPARE(hq.value(QStringLiteral("statecd")).toString(), QStringLiteral("27"));
            QCOMPARE(cat->scalar(QStringLiteral("SELECT Data FROM COMPDATA WHERE Code = 102 AND SrNo = 1")).toString(),
                     QStringLiteral("IP"));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, registerFirstFirm(*reg, in)); // one first run per registry

        if (backend == QStringLiteral("postgres")) {
            // emptyDataFolder() closes the session's registry but knows nothing of this local one,
            // so it is closed here before its file is removed.
            reg.reset();
            emptyDataFolder();
            auto other = openRegistry();
            // r is overwritten on purpose: the year is opened below with the firm number and year
            // of the registration that the present registry holds.
            TRY_DB(r = registerFirstFirm(*other, in));
            QVERIFY(!r.catalogCreated);
        }

        // The year opens for work on that catalog.
        Session& s = session();
        s.registryDb = openRegistry();
        // The firm is dereferenced unchecked, which holds because a registration has just
        // succeeded in this registry.
        s.firm = *defaultFirm(*s.registryDb);
        const PreparedYear y = prepareLoginYear(r.srNo, r.years, QDateTime::currentDateTime());
        QVERIFY2(y.ok(), qPrintable(y.error));
        QCOMPARE(s.catalogConn().scalar(QStringLiteral("SELECT COUNT(*) FROM MSys")).toInt(), 1);
        // The session has the catalog open from the query above, so its login is ended before the
        // catalog is dropped.
        s.resetLogin();
        Db::dropCatalog(spec, catalog);
    }

    // On a server where the site's role logs in with a password from its password file: the first
    // workstation creates the catalog and says so; a second with the same entries joins it and says
    // which catalog, where and made when; a third whose site code differs is asked, naming the firm's
    // catalog, and on No nothing is made or registered; without its password file the failure names
    // the file the program looked for.
    void aSiteOnAPasswordServer()
    {
        PasswordServer server;
        // Where the throw-away server cannot be started the test is skipped with the reason, not
        // failed.
        if (!server.started())
            QSKIP(qPrintable(QStringLiteral("no throw-away server: ") + server.why()));
        // The role and its password file hold for the rest of the test, except in the block near
        // the end where a second SiteRole without a password file takes over.
        PasswordServer::SiteRole role(server, server.passwordFile());
        const ServerSpec spec = ServerSpec::parse(server.tcp());
        const FirstRunInput in = plantInput(server.tcp());

        FirstRunResult created, joined, declined;
        // The registry is a temporary that lives until the end of this statement, so it is closed
        // by the time emptyDataFolder() removes its file.
        TRY_DB(created = registerFirstFirm(*openRegistry(), in));
        QVERIFY(created.catalogCreated);
        QCOMPARE(firstRunOutcome(created), QStringLiteral("Created the catalog %1 on %2 for the year %3.")
                                               .arg(created.catalog, server.tcp(), created.years));
        emptyDataFolder();
        TRY_DB(joined = registerFirstFirm(*openRegistry(), in));
        QVERIFY(!joined.catalogCreated);
        // Checked before the next comparison, which prints this date as part of the text expected
        // for the second workstation.
        QVERIFY(created.madeOn.isValid());
        QCOMPARE(firstRunOutcome(joined), QStringLiteral("Joined the catalog %1 on %2, made %3.")
                                              .arg(created.catalog, server.tcp(), created.madeOn.toString(QStringLiteral("dd/MM/yyyy"))));

        emptyDataFolder();
        FirstRunInput typo = in;
        // One digit off: Q02 is a valid code and leads to a catalog name that does not exist yet.
        // Without the question a slip like this would make a second, empty catalog beside the
        // firm's own.
        typo.siteCode = QStringLiteral("Q02");
        const QString typoCatalog = catalogNameFor(typo.siteType, typo.siteCode, yearCodeOf(created.years));
        QStringList asked;
        {
            auto reg = openRegistry();
            // The callback stands for the user: it keeps the question and returns false for No. A
            // refusal comes back in the result's declined flag and not as an exception, which is
            // why the call is inside TRY_DB.
            TRY_DB(declined = registerFirstFirm(*reg, typo, [&asked](const QString& q) {
                asked << q;
                return false;
            }));
            QVERIFY(!anyFirmRegistered(*reg));
        }
        QVERIFY(declined.declined);
        QCOMPARE(asked.size(), 1);
        // The question has to name both catalogs, the one found with its site and the one the
        // entries would make, so the user can see which code is wrong.
        QVERIFY2(asked.first().contains(created.catalog + QStringLiteral(" (site Q01, ")) && asked.first().contains(typoCatalog),
                 qPrintable(asked.first()));
        QVERIFY(!Db::catalogExists(spec, typoCatalog));

        emptyDataFolder();
        QString failure;
        {
            PasswordServer::SiteRole none(server, {});
            try {
                // There is no QFAIL after this call: if the registration went through, failure
                // would stay empty and the check below would fail on it.
                registerFirstFirm(*openRegistry(), in);
            } catch (const DbError& e) {
                failure = firstRunFailure(in, e.message());
            }
        }
        // The variable is read after the block above has ended, so only its folder is compared:
        // section() with 0 and -2 turns /tmp/x/pass into /tmp/x.
        QVERIFY2(failure.contains(QStringLiteral("The server's password is read from the password file"))
                     && failure.contains(QStringLiteral("PGPASSFILE names the file ") + qEnvironmentVariable("PGPASSFILE").section(QLatin1Char('/'), 0, -2))
                     && failure.contains(QStringLiteral("which does not exist")),
                 qPrintable(failure));
    }

    // The firm's state is the site's, as its catalog records it. Through the first-run window on a
    // server, a workstation that joins typing another state is asked, naming both: on No nothing is
    // registered and it names the state box; on Yes it registers the catalog's state. A registry that
    // says another state (as an earlier build's join left one) is told at its login and made to agree,
    // and the session taxes by the catalog's; a catalog that records none yet (an earlier build's)
    // takes the state of the first workstation that logs in to it.
    void siteStateIsTheCatalogs_data() { addBackendRows(); }
    void siteStateIsTheCatalogs()
    {
        QFETCH(QString, backend);
        const bool onServer = backend == QStringLiteral("postgres");
        FirstRunInput in = plantInput(onServer ? qEnvironmentVariable("TAREX_TEST_PG") : QString());
        // The first letter differs from the one in catalogOnEitherBackEnd, so the two tests do not
        // use the same catalog within one run.
        in.siteCode = QStringLiteral("S%1").arg(QCoreApplication::applicationPid() % 100, 2, 10, QLatin1Char('0'));
        const ServerSpec spec = serverFor(backend);
        const QString catalog = catalogNameFor(in.siteType, in.siteCode, yearCodeOf(financialYearOf(QDate::currentDate())));
        Db::dropCatalog(spec, catalog);
        FirstRunResult first;
        TRY_DB(first = registerFirstFirm(*openRegistry(), in));
        {
            // The state is read from the catalog and not from the registry, since the catalog's
            // record is what the later workstations are measured against.
            auto cat = Db::openCatalog(spec, catalog);
            const auto owner = catalogOwner(*cat);
            QVERIFY(owner);
            QCOMPARE(owner->stateCd, QStringLiteral("27"));
        }

        Session& s = session();
        // Joining needs a catalog that outlasts the emptied data folder, so this part runs for the
        // server alone. The local back end goes on below with the registry of the first
        // registration.
        if (onServer) {
            emptyDataFolder();
            QVERIFY(Main());
            FirstRun* f = FirstRun::current();
            QVERIFY(f);
            QTest::keyClicks(f->TxtFirmName, in.firmName);
            QTest::keyClicks(f->TxtSiteCode, in.siteCode);
            QTest::keyClicks(f->TxtStateCd, QStringLiteral("29"));
            QTest::keyClicks(f->TxtServer, in.server);
            QTest::keyClicks(f->TxtUserId, in.adminId);
            QTest::keyClicks(f->TxtPassword, in.password);
            QTest::keyClicks(f->TxtRePass, in.password);
            const QString question = QStringLiteral("The catalog %1 on %2 records the firm's state as 27, not 29 as typed.")
                                         .arg(catalog, ServerSpec::parse(in.server).display());
            // The reply is queued before the click, because the question is asked and answered
            // while the click is being handled.
            Msg::queueReplies({false});
            QTest::mouseClick(f->CmdOk, Qt::LeftButton);
            // Two messages on No: the question, and then the notice that nothing was registered.
            QCOMPARE(Msg::shown().size(), 2);
            QVERIFY2(Msg::shown().first().text.startsWith(question), qPrintable(Msg::shown().first().text));
            QCOMPARE(Msg::lastText(), QStringLiteral("Nothing was created or registered. Check the state code."));
            QVERIFY(!anyFirmRegistered(s.registry()));

            // The list is emptied so that positions 0 and 1 below belong to the second try. The
            // window has kept its entries, so 29 is still typed there and the same question comes
            // again.
            Msg::clearShown();
            Msg::queueReplies({true});
            QTest::mouseClick(f->CmdOk, Qt::LeftButton);
            settle();
            // The size is tested first, so that at(0) and at(1) are not reached with too short a
            // list.
            QVERIFY2(Msg::shown().size() >= 2 && Msg::shown().at(0).text.startsWith(question)
                         && Msg::shown().at(1).text.endsWith(QStringLiteral("\nThe firm's state is registered as 27, as the catalog records it.")),
                     qPrintable(Msg::lastText()));
            QVERIFY(Login::current());
            // The catalog's 27 is registered and not the 29 typed: Yes accepts the catalog's
            // state, it does not change it.
            QCOMPARE(s.registry().scalar(QStringLiteral("SELECT StateCD FROM REGFIRM")).toString(), QStringLiteral("27"));
            closeAllWindows();
        }
        // Both back ends arrive here with one firm registered, and the session gets a new
        // connection to that registry.
        s.registryDb = openRegistry();
        // One login as the program makes it: the firm is read from the registry each time, so a
        // state changed there by a statement or by the login before is what this login starts
        // from. It returns the notice, empty when there is nothing to tell.
        const auto logIn = [&s, &first] {
            s.firm = *defaultFirm(s.registry());
            const PreparedYear y = prepareLoginYear(s.firm.srNo, first.years, QDateTime::currentDateTime());
            // QVERIFY returns without a value and so cannot be used in a lambda that returns a
            // string. An error is printed instead, and the comparisons after the call show the
            // failure.
            if (!y.ok())
                qWarning("%s", qPrintable(y.error));
            return y.notice;
        };

        s.registry().exec(QStringLiteral("UPDATE REGFIRM SET StateCD = '29'")); // as an earlier build's join left it
        const QString told = logIn();
        QVERIFY2(told.startsWith(QStringLiteral("This workstation had registered the firm's state as 29, but the catalog %1 of the "
                                                "site records 27: documents here are taxed as of the state 27")
                                     .arg(catalog)),
                 qPrintable(told));
        // After the login the session and the registry both hold 27, so documents are taxed by the
        // catalog's state from this login on.
        QCOMPARE(s.firm.stateCd, QStringLiteral("27"));
        QCOMPARE(s.registry().scalar(QStringLiteral("SELECT StateCD FROM REGFIRM")).toString(), QStringLiteral("27"));
        // The first login has corrected the registry, so the second finds no difference and has no
        // notice.
        QCOMPARE(logIn(), QString()); // told once

        // A catalog that records no state yet takes the registry's at the first login.
        s.catalogConn().exec(QStringLiteral("UPDATE CatalogOf SET StateCD = NULL"));
        // 24 is neither the 27 nor the 29 used so far, so finding it in the catalog afterwards
        // proves that it came from the registry.
        s.registry().exec(QStringLiteral("UPDATE REGFIRM SET StateCD = '24'"));
        // Filling in a state that was missing is no disagreement, so the user is told nothing.
        QCOMPARE(logIn(), QString());
        QCOMPARE(s.firm.stateCd, QStringLiteral("24"));
        QCOMPARE(catalogOwner(s.catalogConn())->stateCd, QStringLiteral("24"));
        s.resetLogin();
        Db::dropCatalog(spec, catalog);
    }

    // A registry failure after the catalog was made leaves neither rows nor catalog behind.
    void failedRegistrationLeavesNothing()
    {
        auto reg = openRegistry();
        // The trigger makes the insert of the year fail inside the registration, as a full disk
        // might. RAISE(ABORT) undoes just that statement, so clearing the other rows and the
        // catalog is left to the program.
        reg->exec(QStringLiteral("CREATE TRIGGER no_years BEFORE INSERT ON CYEAR BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        const FirstRunInput in = plantInput();
        QVERIFY_THROWS_EXCEPTION(DbError, registerFirstFirm(*reg, in));
        QVERIFY(!anyFirmRegistered(*reg));
        // The administrator is counted as well as the firm, since a user left without a firm would
        // be a half-done registration.
        QCOMPARE(reg->scalar(QStringLiteral("SELECT COUNT(*) FROM USERMAS")).toInt(), 0);
        // The name is asked for with Q01 in capitals, the form in which the code q01 of plantInput
        // is used.
        QVERIFY(!Db::catalogExists({}, catalogNameFor(QStringLiteral("PLNT"), QStringLiteral("Q01"),
                                                      yearCodeOf(financialYearOf(QDate::currentDate())))));
    }

    // Each row replaces one entry of plantInput and leaves the others good, so the message
    // expected is the one for that entry.
    void inputIsChecked_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("no firm name") << "firmName" << " " << "Please enter the firm name.";
        // A no-break space and a zero-width space. The second does not count as a space in Qt, so
        // trimming alone would leave a name that looks empty but is not.
        QTest::newRow("firm name of marks that show nothing") << "firmName" << "\u00A0\u200B" << "Please enter the firm name.";
        QTest::newRow("short site code") << "siteCode" << "P1" << "The site code must be three letters or digits.";
        // Three characters long, so the length is right and the refusal must come from the kind of
        // character.
        QTest::newRow("apostrophe in site code") << "siteCode" << "P'1" << "The site code must be three letters or digits.";
        QTest::newRow("unknown site type") << "siteType" << "SHOP" << "Please choose the site type.";
        QTest::newRow("bad division") << "divCd" << "A1" << "The division must be two letters (AL for every division).";
        QTest::newRow("no state") << "stateCd" << "" << "The state code must be two letters or digits.";
        QTest::newRow("no user") << "adminId" << "" << "Please Enter UserId";
        // The message gives the mark's code point because the mark itself cannot be seen in the
        // box.
        QTest::newRow("user ID drawn right to left") << "adminId" << "\u202EXERAT"
                                                     << "The user ID holds a mark that turns the direction of writing (U+202E), "
                                                        "so that it is drawn other than it is stored; please type it without";
        // The ID is written in another script and still refused as the service account's, so
        // comparing it character by character with the account's name would not be enough.
        QTest::newRow("the service account in Lisu") << "adminId" << "\uA4D4\uA4EE\uA4E3\uA4F0\uA4EB"
                                                     << "The user ID \uA4D4\uA4EE\uA4E3\uA4F0\uA4EB belongs to the service account; please choose another";
        QTest::newRow("no password") << "password" << "" << "Please Enter Password";
        // Nine characters, one over the limit. The confirmation still holds SECRET1, so the length
        // has to be checked before the two are compared, or the message would be that they do not
        // match.
        QTest::newRow("long password") << "password" << "NINECHARS" << "The password can have at most 8 characters.";
        QTest::newRow("no confirmation") << "confirm" << "" << "Please Re-Enter Password";
        QTest::newRow("confirmation differs") << "confirm" << "SECRET2" << "Password not matched";
    }
    void inputIsChecked()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        FirstRunInput in = plantInput();
        // The untouched entries must pass first; otherwise a row could get its message from a
        // fault in plantInput.
        QCOMPARE(checkFirstRun(in).message, QString());
        // A field name not listed here falls through to the confirmation, so a row for a new field
        // needs its own branch in this chain.
        QString* target = field == "firmName" ? &in.firmName : field == "siteCode" ? &in.siteCode
                        : field == "siteType" ? &in.siteType : field == "divCd" ? &in.divCd
                        : field == "stateCd" ? &in.stateCd : field == "adminId" ? &in.adminId
                        : field == "password" ? &in.password : &in.confirm;
        *target = value;
        QCOMPARE(checkFirstRun(in).message, message);
        auto reg = openRegistry();
        // The registration makes the checks itself and throws, so a caller that has not gone
        // through checkFirstRun cannot register bad entries either.
        QVERIFY_THROWS_EXCEPTION(DbError, registerFirstFirm(*reg, in));
        QVERIFY(!anyFirmRegistered(*reg));
    }

    void catalogNames()
    {
        // The name is TRX, the site type, the site code and the year code, joined without
        // separators: PLNT, 001 and 1415 give TRXPLNT0011415.
        QCOMPARE(catalogNameFor(QStringLiteral("PLNT"), QStringLiteral("001"), QStringLiteral("1415")), QStringLiteral("TRXPLNT0011415"));
        // The type is not taken over letter by letter for every site: DDIS appears as DIST in the
        // name.
        QCOMPARE(catalogNameFor(QStringLiteral("DDIS"), QStringLiteral("D01"), QStringLiteral("2425")), QStringLiteral("TRXDISTD012425"));
    }
};

// The test makes real windows, so the main function has to set up a QApplication, which QTEST_MAIN
// does when the widgets module is in use.
QTEST_MAIN(TstFirstRun)
#include "tst_firstrun.moc"
