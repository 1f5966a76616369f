/*
 * Walks the program's start from the registry file to the first window: comparing versions,
 * bringing an old REGFIRM table up to date, picking the default firm, and what Main() shows or
 * refuses. Most tests write a registry, start or call one part of the start, then read the outcome
 * from the windows, the session, the recorded messages and the registry itself. The home folder,
 * the session and the message list are shared by the whole class, so a test sets up the registry
 * state it relies on, and handles opened for set-up are released before Main() runs.
 */
#include "BackendRows.h"
#include "PasswordServer.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "catalog/FirmRegistry.h"
#include "frame/FirstRun.h"
#include "frame/Login.h"
#include "frame/Main.h"
#include "frame/Messages.h"
#include "frame/RegForm.h"
#include "catalog/Session.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>

using namespace tarex;
using namespace tarex::test;

namespace {
// A registry as an early build wrote it: REGFIRM without the columns the ladder adds.
void writeOldRegistry(const QString& path, int lstFAdd /* -1: no column */)
{
    // The home outlives a single test, so a registry left by an earlier one must go first, or
    // CREATE TABLE would meet an existing REGFIRM.
    QFile::remove(path);
    auto db = Db::openSqliteFile(path);
    // With lstFAdd at -1 the %1 becomes nothing and the table has no LstFAdd at all, which is a
    // different starting point from a column holding 0.
    db->exec(QStringLiteral("CREATE TABLE REGFIRM (SrNo INTEGER PRIMARY KEY, FAct TEXT, CAA TEXT, FirmName TEXT, "
                            "SVR TEXT, PartyType TEXT, divcd TEXT, StateCD TEXT, MOB TEXT, ExeVer TEXT%1)")
                 .arg(lstFAdd >= 0 ? QStringLiteral(", LstFAdd INTEGER") : QString()));
    // Row 1 becomes AY with site code P01 and row 2 AN with P02, so one firm is the default and
    // the other is not.
    for (int i = 1; i <= 2; ++i)
        db->exec(QStringLiteral("INSERT INTO REGFIRM (SrNo, FAct, CAA, FirmName) VALUES (?, ?, ?, ?)"),
                 {i, i == 1 ? QStringLiteral("AY") : QStringLiteral("AN"), QStringLiteral("P0%1").arg(i),
                  QStringLiteral("FIRM %1").arg(i)});
    // There is no WHERE, so both firms stand on the same step before the ladder runs.
    if (lstFAdd >= 0)
        db->exec(QStringLiteral("UPDATE REGFIRM SET LstFAdd = ?"), {lstFAdd});
}

// The file's permission bits as the system keeps them.
int modeOf(const QString& file)
{
    // The mask drops the file type and keeps the permission and set-id bits. A file that cannot be
    // examined gives -1, which no comparison with 0600 can take for a pass.
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Reads the second firm on purpose: a ladder that wrote its step to the default firm's row alone
// would be noticed here.
int step(Db& db) { return db.scalar(QStringLiteral("SELECT LstFAdd FROM REGFIRM WHERE SrNo = 2")).toInt(); }

} // namespace

// One home serves all tests of the class. Files under it survive from test to test, while messages
// are cleared before and windows closed after each test function or data row.
class TstStartup : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Set before the first test, because the tests read what was said through Msg::shown() and
    // nobody is there to answer a dialog.
    void initTestCase() { Msg::setScripted(true); }
    void init() { Msg::clearShown(); }
    // Qt Test runs this even when a check has failed and left the test early, so a leftover window
    // is not taken for the next test's Login::current().
    void cleanup() { closeAllWindows(); }

    void versionGate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("running");
        QTest::addColumn<int>("gate");
        // A registry with no version recorded counts as older than the running program, so the
        // first start can record one.
        QTest::newRow("null ExeVer") << QString() << "1.000.000" << int(VersionGate::ProgramNewer);
        // The versions differ only in the last group: 1002010 against 1002009 once the dots are
        // gone.
        QTest::newRow("older program") << "1.002.010" << "1.002.009" << int(VersionGate::ProgramOlder);
        QTest::newRow("same") << "1.002.010" << "1.002.010" << int(VersionGate::Same);
        QTest::newRow("newer program") << "1.002.010" << "1.003.000" << int(VersionGate::ProgramNewer);
    }
    void versionGate()
    {
        QFETCH(QString, stored);
        QFETCH(QString, running);
        QFETCH(int, gate);
        QCOMPARE(int(compareVersions(stored, running)), gate);
        // Only the dots are dropped and the zeros stay: 1.002.005 becomes 1002005. Groups of equal
        // width keep their order when read as one number.
        QCOMPARE(versionDigits(QStringLiteral("1.002.005")), QStringLiteral("1002005"));
        QCOMPARE(versionDigits(QString()), QString());
    }

    void versionGateWritesNewerVersionOnly()
    {
        // The firm's fields come in the order serial number, site code, name and FAct; the second
        // argument lists the years, none here.
        writeRegistry({{1, QStringLiteral("P01"), QStringLiteral("PLANT"), QStringLiteral("AY")}}, {});
        auto reg = openRegistry();
        reg->exec(QStringLiteral("UPDATE REGFIRM SET ExeVer = '1.002.010'"));
        auto firm = defaultFirm(*reg);
        QVERIFY(firm);
        // An older program is told so and leaves the stored 1.002.010 alone; writing its own
        // 1.002.009 would hide from later starts that a newer one had been used.
        QCOMPARE(applyVersionGate(*reg, *firm, QStringLiteral("1.002.009")), VersionGate::ProgramOlder);
        QCOMPARE(reg->scalar(QStringLiteral("SELECT ExeVer FROM REGFIRM")).toString(), QStringLiteral("1.002.010"));
        QCOMPARE(applyVersionGate(*reg, *firm, QStringLiteral("1.003.000")), VersionGate::ProgramNewer);
        QCOMPARE(reg->scalar(QStringLiteral("SELECT ExeVer FROM REGFIRM")).toString(), QStringLiteral("1.003.000"));
    }

    // Calls the ladder once for each imagined start and follows LstFAdd from no column through 1,
    // 2, 3, 4 and 5, then once more to see that it stays at 5.
    void ladderFromNoColumnOneStepPerStart()
    {
        const QString path = DataFolder::registryFile();
        writeOldRegistry(path, -1);
        auto db = Db::openSqliteFile(path);
        LadderResult r = patchFirmRegistry(*db);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // A registry without the column reports -1 as its starting step, which keeps it apart from
        // one that stands at step 0.
        QCOMPARE(r.from, -1);
        QCOMPARE(step(*db), 1); // the column added, and step 0 in the same start
        QVERIFY(db->hasColumn(QStringLiteral("REGFIRM"), QStringLiteral("LBTFP")));
        // Four more starts, one step each. The error is checked inside the loop so that a failing
        // step shows at its own number instead of as a wrong final count.
        for (int expected = 2; expected <= 5; ++expected) {
            r = patchFirmRegistry(*db);
            QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
            QCOMPARE(step(*db), expected);
        }
        // These columns are looked for only at the top of the ladder, so the test does not tie
        // them to a particular step.
        QVERIFY(db->hasColumn(QStringLiteral("REGFIRM"), QStringLiteral("OutStandChk")));
        QVERIFY(db->hasColumn(QStringLiteral("REGFIRM"), QStringLiteral("PWD")));
        QCOMPARE(db->scalar(QStringLiteral("SELECT AutoBackUp FROM REGFIRM WHERE SrNo = 1")).toString(), QStringLiteral("1"));
        // At the top a further start changes nothing, and the result still gives 5 as the step
        // reached.
        r = patchFirmRegistry(*db);
        QCOMPARE(r.to, 5);
        QCOMPARE(step(*db), 5);
    }

    // Starting at 4 leaves only the last step to run, and it must fill AutoBackUp in both existing
    // rows, hence the count of 2.
    void ladderFromFour()
    {
        const QString path = DataFolder::registryFile();
        writeOldRegistry(path, 4);
        auto db = Db::openSqliteFile(path);
        const LadderResult r = patchFirmRegistry(*db);
        QCOMPARE(r.from, 4);
        QCOMPARE(r.to, 5);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGFIRM WHERE AutoBackUp = '1'")).toInt(), 2);
    }

    void failingStepKeepsItsNumberAndIsReported()
    {
        const QString path = DataFolder::registryFile();
        writeOldRegistry(path, 0);
        auto db = Db::openSqliteFile(path);
        // The trigger refuses only updates of LstFAdd, so it is the recording of the step that
        // fails, not the change of the table. It is created after writeOldRegistry, whose own
        // update of LstFAdd it would refuse.
        db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF LstFAdd ON REGFIRM "
                                "BEGIN SELECT RAISE(ABORT, 'registry is read-only'); END"));
        LadderResult r = patchFirmRegistry(*db);
        QVERIFY(r.error.contains(QStringLiteral("read-only")));
        QCOMPARE(step(*db), 0);
        // The new column and the step number must stand or fall together; a column kept under the
        // old number would have the next start repeat a step that was already half done.
        QVERIFY2(!db->hasColumn(QStringLiteral("REGFIRM"), QStringLiteral("LBTF")), "the step's work is rolled back");
        db->exec(QStringLiteral("DROP TRIGGER refuse"));
        r = patchFirmRegistry(*db); // the same step is tried again at the next start
        QVERIFY(r.error.isEmpty());
        QCOMPARE(step(*db), 1);
    }

    // The second letter of FAct marks the default firm. ONE (AY) and TWO (NY) both carry the Y
    // here, and the first of them wins.
    void defaultFirmIsTheFirstMarkedRow()
    {
        writeRegistry({{1, QStringLiteral("P01"), QStringLiteral("ONE"), QStringLiteral("AY")},
                       {2, QStringLiteral("P02"), QStringLiteral("TWO"), QStringLiteral("NY")},
                       {3, QStringLiteral("P00"), QStringLiteral("THREE"), QStringLiteral("N")}},
                      {});
        auto reg = openRegistry();
        QCOMPARE(defaultFirm(*reg)->firmName, QStringLiteral("ONE"));
        // Both address lines reach the login state.
        reg->exec(QStringLiteral("UPDATE REGFIRM SET Add1 = 'PLOT 14, MIDC', Add2 = 'TALOJA 410208' WHERE SrNo = 1"));
        QCOMPARE(defaultFirm(*reg)->add1, QStringLiteral("PLOT 14, MIDC"));
        QCOMPARE(defaultFirm(*reg)->add2, QStringLiteral("TALOJA 410208"));

        const auto list = firmList(*reg);
        QCOMPARE(list.first().siteCode, QStringLiteral("P00")); // ordered by site code
        // In site code order the list is P00, P01, P02, so TWO stands at position 2 counted from
        // 0; its serial number happens to be 2 as well.
        chooseDefaultFirm(*reg, list, 2);
        const auto facts = reg->rows(QStringLiteral("SELECT FAct FROM REGFIRM ORDER BY SrNo"));
        // Choosing a firm rewrites only the second letter: AY becomes AN, NY stays, and the single
        // N is filled up to NN. The first letter belongs to something else and must survive.
        QCOMPARE(facts.at(0).value(QStringLiteral("fact")).toString(), QStringLiteral("AN"));
        QCOMPARE(facts.at(1).value(QStringLiteral("fact")).toString(), QStringLiteral("NY"));
        QCOMPARE(facts.at(2).value(QStringLiteral("fact")).toString(), QStringLiteral("NN"));
        QCOMPARE(defaultFirm(*reg)->firmName, QStringLiteral("TWO"));
    }

    // A firm whose catalogs are on a server connects to it at the start.
    void startShowsLoginWithYears_data() { addBackendRows(); }
    void startShowsLoginWithYears()
    {
        QFETCH(QString, backend);
        // The years are given newest first, so the ascending order found in the box below is the
        // login's doing and not that of the input.
        writeRegistry({{1, QStringLiteral("P01"), QStringLiteral("TAREX PLANT"), QStringLiteral("AY"), QStringLiteral("PLNT"),
                        firmServer(backend)}},
                      {QStringLiteral("2015-2016"), QStringLiteral("2014-2015")});
        QVERIFY(Main());
        Login* login = Login::current();
        QVERIFY(login);
        QVERIFY(login->isVisible());
        QCOMPARE(login->CmbYear->count(), 2);
        QCOMPARE(login->CmbYear->itemText(0), QStringLiteral("2014-2015"));
        QCOMPARE(login->CmbYear->itemText(1), QStringLiteral("2015-2016"));
        // The latest year is preselected and the box stays locked until CmdYrC is clicked, so
        // another year is a deliberate choice.
        QCOMPARE(login->CmbYear->currentText(), QStringLiteral("2015-2016"));
        QCOMPARE(login->CmbYear->currentData().toInt(), 1);
        QVERIFY(!login->CmbYear->isEnabled());
        QCOMPARE(login->LblSoftName->text(), QStringLiteral("TAREX PLANT"));
        QTest::mouseClick(login->CmdYrC, Qt::LeftButton);
        QVERIFY(login->CmbYear->isEnabled());
        QCOMPARE(session().firm.siteCode, QStringLiteral("P01"));
        // The session holds a server connection only for the PostgreSQL row; a firm on SQLite
        // starts with none.
        QCOMPARE(session().serverDb != nullptr, backend == QLatin1String("postgres"));
        QVERIFY(Msg::shown().isEmpty());
    }

    // A firm on a server that refuses the workstation's password: the start says the server refused
    // the password of its user, never that the server cannot be reached, and the login shows it is
    // not connected where the server's clock would be.
    void aRefusedPasswordIsSaidAsSuch()
    {
        PasswordServer server;
        // Without a server of its own the test is skipped with the reason, since it has nothing
        // that could refuse a password.
        if (!server.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + server.why()));
        const QString wrong = QDir(home.path()).filePath(QStringLiteral("wrong-pgpass"));
        // A libpq password file line reads host:port:database:user:password. The three stars match
        // any server and database, so this wrong password is the one offered for the site role.
        writeBytes(wrong, QStringLiteral("*:*:*:%1:not-the-password\n").arg(PasswordServer::siteRole()).toUtf8());
        // libpq ignores a password file that group or others can read. The password would then not
        // be sent at all, and the test would no longer show one being refused.
        QFile::setPermissions(wrong, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Kept in scope to the end of the test, so that the start and the later login attempt run
        // under the same role and password file.
        PasswordServer::SiteRole role(server, wrong);
        writeRegistry({{1, QStringLiteral("P01"), QStringLiteral("TAREX PLANT"), QStringLiteral("AY"), QStringLiteral("PLNT"), server.tcp()}},
                      {QStringLiteral("2015-2016")});
        // A refused connection does not stop the start: Main() succeeds and the login opens, with
        // the trouble told in a message.
        QVERIFY(Main());
        QVERIFY(!Msg::shown().isEmpty());
        const QString said = Msg::shown().first().text;
        QVERIFY2(said.startsWith(QStringLiteral("The program could not connect to the database server %1.\n").arg(server.tcp()))
                     && said.contains(QStringLiteral("password of its user %1 was not supplied or not accepted").arg(PasswordServer::siteRole())),
                 qPrintable(said));
        for (const Msg::Shown& m : Msg::shown())
            QVERIFY2(!m.text.contains(QStringLiteral("reach")), qPrintable(m.text));
        Login* login = Login::current();
        QVERIFY(login);
        // Waits for the text instead of reading it once, because the label may be filled only
        // after Main() has returned.
        QTRY_COMPARE(login->LblSvrDate->text(), QStringLiteral("Server Dt. & Time : not connected to the server %1").arg(server.tcp()));
        // Drops the start's messages, so that the loop below judges only what the login attempt
        // says.
        Msg::clearShown();
        login->TxtUserId->setText(QStringLiteral("SOFT"));
        login->TxtPassWord->setText(QStringLiteral("x"));
        QTest::mouseClick(login->CmdOk, Qt::LeftButton);
        QVERIFY(!Msg::shown().isEmpty());
        for (const Msg::Shown& m : Msg::shown())
            QVERIFY2(m.text.contains(QStringLiteral("password of its user %1 was not supplied or not accepted").arg(PasswordServer::siteRole()))
                         && !m.text.contains(QStringLiteral("reach")),
                     qPrintable(m.text));
    }

    void firmListChoosesAnotherFirmAndStartsAgain_data() { addBackendRows(); }
    void firmListChoosesAnotherFirmAndStartsAgain()
    {
        QFETCH(QString, backend);
        // Only SECOND is given a site type and a server, so a server connection at the end can
        // have come only from the change of firm.
        writeRegistry({{1, QStringLiteral("P01"), QStringLiteral("FIRST"), QStringLiteral("AY")},
                       {2, QStringLiteral("P02"), QStringLiteral("SECOND"), QStringLiteral("AN"), QStringLiteral("PLNT"),
                        firmServer(backend)}},
                      {QStringLiteral("2015-2016")});
        {
            // The inner block releases this handle before Main() opens the registry. The added
            // year 2016-2017 belongs to firm 2 alone and shows later whose years the login lists.
            auto reg = openRegistry();
            reg->exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN) VALUES (2, '2016-2017', 'TRXPLNTP021617')"));
        }
        QVERIFY(Main());
        QTest::mouseDClick(Login::current()->LblSoftName, Qt::LeftButton);
        RegForm* list = RegForm::current();
        QVERIFY(list);
        QCOMPARE(list->RegGrid->rowCount(), 3); // two firms and the empty row
        QCOMPARE(list->RegGrid->currentRow(), 0);
        // Row 1 is SECOND, as P02 follows P01. The Return key takes the row and starts again from
        // within the key press, so Main() is not called a second time here.
        list->RegGrid->setCurrentCell(1, 2);
        QTest::keyClick(list->RegGrid, Qt::Key_Return);
        QCOMPARE(session().firm.firmName, QStringLiteral("SECOND"));
        QCOMPARE(session().serverDb != nullptr, backend == QLatin1String("postgres"));
        // The login is fetched anew because the restart may have replaced the window that was
        // double-clicked.
        QVERIFY(Login::current());
        QCOMPARE(Login::current()->CmbYear->currentText(), QStringLiteral("2016-2017"));
        auto reg = openRegistry();
        QCOMPARE(reg->scalar(QStringLiteral("SELECT FAct FROM REGFIRM WHERE SrNo = 1")).toString(), QStringLiteral("AN"));
    }

    // The registry (users, rights, password hashes) and the settings file are their owner's alone:
    // created so, and an older file open to others is narrowed when the program opens it.
    void secretFilesAreOwnerOnly()
    {
        // The session must let go of the registry first, or it would keep working on the removed
        // file while a new one is created.
        session().registryDb.reset();
        const QString registry = DataFolder::registryFile();
        QFile::remove(registry);
        // With the mask at 0 the system takes no permission away, so 0600 can only come from the
        // program. The mask holds for the whole process and is put back at once.
        const mode_t before = ::umask(0);
        auto reg = openRegistry();
        ::umask(before);
        QCOMPARE(modeOf(registry), 0600);
        reg->exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN) VALUES (9, '2030-2031', 'X')"));
        QCOMPARE(modeOf(registry), 0600);
        reg.reset();
        // Opens the file to group and others (0644) while no handle is held, so the next
        // openRegistry() is a real opening that has to narrow it.
        QVERIFY(QFile::setPermissions(registry, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
        openRegistry();
        QCOMPARE(modeOf(registry), 0600);

        QFile::remove(Settings::file());
        ::umask(0);
        Settings::setValue(QStringLiteral("Test/Value"), QStringLiteral("1"));
        ::umask(before);
        QCOMPARE(modeOf(Settings::file()), 0600);
        Settings::setValue(QStringLiteral("Test/Value"), QStringLiteral("2")); // a rewrite keeps it
        QCOMPARE(modeOf(Settings::file()), 0600);
    }

    void unreadableRegistryIsReported()
    {
        const QString path = DataFolder::registryFile();
        QFile::remove(path);
        // SQLite cannot open a folder as a database, so the start fails at its first step,
        // whatever rights the user running the test has.
        QVERIFY(QDir().mkpath(path)); // a folder where the registry file should be
        QVERIFY(!Main());
        QVERIFY(Msg::lastText().contains(QStringLiteral("firm registry")));
        // The folder must go, or later tests could not create their registry at this path.
        QVERIFY(QDir(path).removeRecursively());
    }

    // A newer program records its version in the registry at start; when the registry refuses the
    // write, the message says it cannot be written (it could be read).
    void unwritableRegistryIsReported()
    {
        writeRegistry({{1, QStringLiteral("P01"), QStringLiteral("PLANT"), QStringLiteral("AY")}}, {QStringLiteral("2015-2016")});
        {
            auto reg = openRegistry();
            // A version below the running one makes the gate try to write. This comes before the
            // trigger, which would refuse it too.
            reg->exec(QStringLiteral("UPDATE REGFIRM SET ExeVer = '0.000.001'"));
            reg->exec(QStringLiteral("CREATE TRIGGER read_only BEFORE UPDATE OF ExeVer ON REGFIRM "
                                     "BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
        }
        QVERIFY(!Main());
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("The firm registry cannot be written.")),
                 qPrintable(Msg::lastText()));
        // A start that fails here leaves no login window behind, so nobody can work on with a
        // registry that takes no writes.
        QVERIFY(!Login::current());
    }

    // No firm yet: the first-run window opens; a registry that cannot take a firm says so instead.
    void emptyRegistry()
    {
        writeRegistry({}, {});
        QVERIFY(Main());
        QVERIFY(FirstRun::current() && FirstRun::current()->isVisible());
        // Closes the window of the first start, so that the last check speaks of the second start
        // alone.
        closeAllWindows();

        // The registry can still be opened and read; only a new firm is refused. Main() has to
        // find this out before it offers a form whose result could not be saved.
        openRegistry()->exec(QStringLiteral("CREATE TRIGGER read_only BEFORE INSERT ON REGFIRM "
                                            "BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
        QVERIFY(!Main());
        QCOMPARE(Msg::lastText(), QStringLiteral("No firm is registered on this workstation."));
        QVERIFY(!FirstRun::current());
    }
};

// Makes a full QApplication, which the windows need. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
