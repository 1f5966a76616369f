/*
 * Checks how preparing a login year brings its catalog up to date: prepareLoginYear opens the
 * catalog, runs the signed scripts that follow the last recorded number, and then makes or reads
 * the working-date record. A test registers a firm, adjusts the registry if needed, loads the
 * session with useDefaultFirm, writes scripts and calls prepare. The outcome is read in several
 * places that must agree: the returned PreparedYear, the session, CYEAR and VERUPD in the
 * registry, and MSys in the catalog. Script trouble leaves the login possible; a catalog that
 * cannot be opened does not.
 */
#include "TestSupport.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginYear.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/DataFolder.h"
#include "platform/Signature.h"
#include "TestFiles.h"

#include <QDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
// A fixed moment makes backup names, log stamps and working dates predictable. It falls in the
// financial year 2024-2025.
const QDateTime kNow(QDate(2024, 6, 10), QTime(9, 5, 30));

// The session as start-up leaves it for the registry's default firm.
void useDefaultFirm()
{
    // The order matters: the old login is dropped first, then the registry is opened, and the firm
    // is read through that new handle. A default firm must exist, as the result is dereferenced
    // unchecked.
    Session& s = session();
    s.resetLogin();
    s.registryDb = openRegistry();
    s.firm = *defaultFirm(*s.registryDb);
}

// Uses the fixed kNow and the firm's own year; a test that needs another day or year calls
// prepareLoginYear itself.
PreparedYear prepare(const RegisteredFirm& firm) { return prepareLoginYear(1, firm.years, kNow); }

// A folder that does not exist lists as empty, so a test for no backup holds whether or not the
// folder was ever made.
QStringList backups() { return QDir(DataFolder::path(QStringLiteral("Backup"))).entryList(QDir::Files); }

// There is no WHERE, so this relies on CYEAR holding a single year. A year with no script recorded
// reads as an empty string.
QString cyearLast() { return session().registry().scalar(QStringLiteral("SELECT LstQryUpd FROM CYEAR")).toString(); }
int verupdRows() { return session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM VERUPD")).toInt(); }
// Sorted by value, so the list tells which inserts took effect and not the order in which they
// ran. A catalog without upd_t makes the query itself fail.
QStringList numbers(Db& db)
{
    QStringList out;
    for (const auto& r : db.rows(QStringLiteral("SELECT n FROM upd_t ORDER BY n")))
        out << r.value(QStringLiteral("n")).toString();
    return out;
}
} // namespace

class TstUpdateScripts : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // A new working-date record stores an argon2 hash, which is slow by design; the low cost keeps
    // the many fresh catalogs quick.
    void initTestCase() { Passwords::setMinimalCostForTests(true); }
    // Runs after failed tests too, so no login state or connection is carried into the next firm.
    void cleanup() { session().resetLogin(); }

    // Two waiting scripts run in order after one backup; each is recorded; the last batch of a script
    // without a final GO runs, and GO inside a word does not split it.
    void seriesRunsInOrderAfterOneBackup_data() { addBackendRows(); }
    void seriesRunsInOrderAfterOneBackup()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend);
        useDefaultFirm();
        writeUpdateScript(QStringLiteral("VerP0001.sql"), QStringLiteral("CREATE TABLE upd_t (n INTEGER)\nGO\nINSERT INTO upd_t VALUES (1)"));
        // Tries the other spellings of the separator: lower case, with blanks around it, and with
        // CRLF line ends. CATEGORY and GOODS contain the letters GO and must stay whole.
        writeUpdateScript(QStringLiteral("VerP0002.sql"),
                          QStringLiteral("INSERT INTO upd_t VALUES (2)\r\n  go  \r\nCREATE TABLE CATEGORY (GOODS VARCHAR(10))\r\nGO\r\n"));
        PreparedYear y;
        TRY_DB(y = prepare(firm));
        QVERIFY2(y.ok(), qPrintable(y.error));
        QCOMPARE(y.updates.applied, (QStringList{"VerP0001", "VerP0002"}));
        QCOMPARE(y.updates.completionMessage(), QStringLiteral("VerP0001\nVerP0002\nVersion Updation Complete"));
        QVERIFY(y.updates.failureMessage().isEmpty());
        // One file for two scripts. The name is made of site code P01, year code 2425 and the time
        // 202406100905, to the minute; the 30 seconds of kNow are dropped.
        QCOMPARE(backups(), QStringList{QStringLiteral("P012425202406100905.BAK")});

        Session& s = session();
        // The session and the registry must name the same last script, since the next attempt
        // counts on from there.
        QCOMPARE(s.lastQueryUpdate, QStringLiteral("VerP0002"));
        QCOMPARE(cyearLast(), QStringLiteral("VerP0002"));
        const auto log = s.registry().rows(QStringLiteral("SELECT FSrNo, Years, DBN, LstQryUpd, UpDt FROM VERUPD ORDER BY LstQryUpd"));
        QCOMPARE(log.size(), 2);
        // Row keys are in lower case, however the query spells the column.
        QCOMPARE(log.at(0).value(QStringLiteral("lstqryupd")).toString(), QStringLiteral("VerP0001"));
        QCOMPARE(log.at(1).value(QStringLiteral("dbn")).toString(), firm.catalog);
        QCOMPARE(log.at(1).value(QStringLiteral("updt")).toString(), QStringLiteral("10/06/2024 09:05"));
        QCOMPARE(numbers(s.catalogConn()), (QStringList{"1", "2"}));
        // PostgreSQL folds the unquoted CATEGORY to lower case and SQLite ignores case, so the
        // lower-case name finds the table on both.
        QVERIFY(s.catalogConn().hasTable(QStringLiteral("category")));

        // The working-date record is made after the scripts, carrying the last one.
        const QVariantMap msys = s.catalogConn().row(QStringLiteral("SELECT * FROM MSys"));
        QCOMPARE(msys.value(QStringLiteral("lstqryupd")).toString(), QStringLiteral("VerP0002"));
        QCOMPARE(msys.value(QStringLiteral("curr_soft_dt")).toDate(), kNow.date());
        QCOMPARE(msys.value(QStringLiteral("last_import_dt")).toString(), QStringLiteral("10/06/2024 09:05"));
        // The password is kept as an argon2 hash and not as plain text.
        QVERIFY(msys.value(QStringLiteral("edt_pass")).toString().startsWith(QStringLiteral("$argon2")));
        QCOMPARE(s.currSoftDate, kNow.date());

        if (backend == QStringLiteral("sqlite")) { // the backup holds the catalog as it was before the scripts
            auto copy = Db::openSqliteFile(DataFolder::path(QStringLiteral("Backup/") + backups().first()));
            QVERIFY(copy->hasTable(QStringLiteral("msys")));
            QVERIFY(!copy->hasTable(QStringLiteral("upd_t")));
        }

        // The next attempt in the same window finds nothing new: no backup, no record, MSys read back.
        QDir(DataFolder::path(QStringLiteral("Backup"))).removeRecursively();
        TRY_DB(y = prepareLoginYear(1, firm.years, kNow.addDays(1)));
        QVERIFY(y.ok());
        QVERIFY(y.updates.applied.isEmpty());
        QVERIFY(backups().isEmpty());
        QCOMPARE(verupdRows(), 2);
        // The second attempt runs a day later, yet the previous date is still 10 June: it was read
        // from MSys and not taken from the new time.
        QCOMPARE(s.prevSoftDate, kNow.date());
    }

    // After VerP0002 the next number is 3. As VerP0003 is absent, VerP0004 waits, and this counts
    // as nothing to do and not as a failure: no message, no backup, no record.
    void seriesStopsAtTheFirstMissingNumber()
    {
        RegisteredFirm firm(QStringLiteral("sqlite"));
        openRegistry()->exec(QStringLiteral("UPDATE CYEAR SET LstQryUpd = 'VerP0002'"));
        useDefaultFirm();
        writeUpdateScript(QStringLiteral("VerP0004.sql"), QStringLiteral("CREATE TABLE upd_t (n INTEGER)"));
        const PreparedYear y = prepare(firm);
        QVERIFY(y.ok());
        QVERIFY(y.updates.applied.isEmpty());
        QVERIFY(y.updates.completionMessage().isEmpty());
        QVERIFY(backups().isEmpty());
        QCOMPARE(verupdRows(), 0);
        QVERIFY(!session().catalogConn().hasTable(QStringLiteral("upd_t")));
    }

    // The family follows the site type; a head office runs none and has no working-date record.
    void familyBySiteType_data()
    {
        QTest::addColumn<QString>("siteType");
        QTest::addColumn<QStringList>("applied");
        QTest::addColumn<bool>("msys");
        QTest::newRow("plant") << "PLNT" << QStringList{"VerP0001"} << true;
        // DDIC shares its first letters with the two types below but runs the plant's scripts, so
        // the family cannot be told from the DD alone.
        QTest::newRow("DDIC runs VerP") << "DDIC" << QStringList{"VerP0001"} << true;
        QTest::newRow("DDIG runs VerD") << "DDIG" << QStringList{"VerD0001"} << true;
        QTest::newRow("DDIS runs VerD") << "DDIS" << QStringList{"VerD0001"} << true;
        QTest::newRow("head office") << "HOFF" << QStringList{} << false;
    }
    void familyBySiteType()
    {
        QFETCH(QString, siteType);
        QFETCH(QStringList, applied);
        QFETCH(bool, msys);
        RegisteredFirm firm(QStringLiteral("sqlite"), siteType);
        useDefaultFirm();
        // Both families offer a number 1, so only the site type decides which one runs.
        writeUpdateScript(QStringLiteral("VerP0001.sql"), QStringLiteral("CREATE TABLE from_p (n INTEGER)"));
        writeUpdateScript(QStringLiteral("VerD0001.sql"), QStringLiteral("CREATE TABLE from_d (n INTEGER)"));
        const PreparedYear y = prepare(firm);
        QVERIFY2(y.ok(), qPrintable(y.error));
        QCOMPARE(y.updates.applied, applied);
        Db& cat = session().catalogConn();
        // The head office's catalog does have the MSys table, as the count would fail without it;
        // it just holds no row.
        QCOMPARE(cat.scalar(QStringLiteral("SELECT COUNT(*) FROM MSys")).toInt(), msys ? 1 : 0);
        QCOMPARE(session().currSoftDate.isValid(), msys);
        // A plant starts on the current day, a depot without sales on the first day of its
        // financial year, which for 2024-2025 is 1 April 2024.
        if (msys && siteType != QStringLiteral("PLNT")) // no depot sales yet: 1 April of the year
            QCOMPARE(session().currSoftDate, QDate(2024, 4, 1));
    }

    // A failing script is rolled back whole and not recorded; the ones before it stay applied, the
    // ones after it wait; the user learns which script and batch failed. Mended, it runs next time.
    void failingScriptStopsTheSeries_data() { addBackendRows(); }
    void failingScriptStopsTheSeries()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend);
        useDefaultFirm();
        writeUpdateScript(QStringLiteral("VerP0001.sql"), QStringLiteral("CREATE TABLE upd_t (n INTEGER)\nGO\nINSERT INTO upd_t VALUES (1)\nGO"));
        // The first two batches succeed, one changing data and one making a table, so the rollback
        // has both kinds of work to undo. The value 20 would stand out from the 2 that the mended
        // script inserts.
        writeUpdateScript(QStringLiteral("VerP0002.sql"),
                          QStringLiteral("INSERT INTO upd_t VALUES (20)\nGO\nCREATE TABLE half_done (n INTEGER)\nGO\n"
                                         "INSERT INTO no_such_table VALUES (1)\nGO\n"));
        // This script is sound, but running it over the gap left by VerP0002 would break the order
        // of the series.
        writeUpdateScript(QStringLiteral("VerP0003.sql"), QStringLiteral("INSERT INTO upd_t VALUES (3)"));
        PreparedYear y;
        TRY_DB(y = prepare(firm));
        QVERIFY(y.ok()); // the login goes on
        QCOMPARE(y.updates.applied, QStringList{QStringLiteral("VerP0001")});
        QCOMPARE(y.updates.failure.script, QStringLiteral("VerP0002"));
        // Batches are counted from 1. The text after the last GO is blank and does not count, so
        // the total is 3 and not 4.
        QCOMPARE(y.updates.failure.batch, 3);
        QCOMPARE(y.updates.failure.batchCount, 3);
        QVERIFY2(y.updates.failureMessage().contains(QStringLiteral("VerP0002 failed in batch 3 of 3")),
                 qPrintable(y.updates.failureMessage()));
        // The database's own words go to the program's log, which the message names.
        QVERIFY2(y.updates.failureMessage().contains(QStringLiteral("program's log")), qPrintable(y.updates.failureMessage()));

        Session& s = session();
        // Only the 1 of the first script is left; neither the 20 nor the table half_done outlived
        // the failed script.
        QCOMPARE(numbers(s.catalogConn()), QStringList{QStringLiteral("1")});
        QVERIFY(!s.catalogConn().hasTable(QStringLiteral("half_done")));
        QCOMPARE(s.lastQueryUpdate, QStringLiteral("VerP0001"));
        QCOMPARE(cyearLast(), QStringLiteral("VerP0001"));
        QCOMPARE(verupdRows(), 1);
        // The working-date record is made even after a failure and carries the last script that
        // succeeded.
        QCOMPARE(s.catalogConn().scalar(QStringLiteral("SELECT lstqryupd FROM MSys")).toString(), QStringLiteral("VerP0001"));

        // The last recorded script is VerP0001, so the mended VerP0002 is tried again and VerP0003
        // follows in the same attempt.
        writeUpdateScript(QStringLiteral("VerP0002.sql"), QStringLiteral("INSERT INTO upd_t VALUES (2)"));
        TRY_DB(y = prepare(firm));
        QCOMPARE(y.updates.applied, (QStringList{"VerP0002", "VerP0003"}));
        QCOMPARE(numbers(s.catalogConn()), (QStringList{"1", "2", "3"}));
        QCOMPARE(verupdRows(), 3);
    }

    // A script runs only as the head office signed it: for its own name and number, with the bytes it
    // signed, with its key. Each replay below is refused before anything of it runs (no backup, no
    // record, no table), and the login names the script and the reason; the signed script then runs.
    void unsignedOrReplayedScriptsDoNotRun_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        // The second text is the exact end of the message the user sees, so a change of wording in
        // the program has to be made here too.
        const QList<QPair<const char*, const char*>> cases{
            {"unsigned script", "VerP0002.sql is not signed: its signature VerP0002.sql.sig is missing."},
            {"renamed signed script", "VerP0002.sql is refused: its signature was made for VerP0001.sql, not for this name."},
            {"depot script under a plant name", "VerP0002.sql is refused: its signature was made for VerD0002.sql, not for this name."},
            {"signed script edited after download", "VerP0002.sql is refused: its contents differ from those the head office signed."},
            {"script signed with another key", "VerP0002.sql is refused: its signature VerP0002.sql.sig was not made with the head office's key."},
        };
        // Crosses the kinds of damage with the available backends; a row is then called, for
        // example, "sqlite unsigned script".
        for (const QString& backend : backends())
            for (const auto& [damage, reason] : cases)
                QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(damage))) << backend << QString::fromLatin1(damage)
                                                                                          << QString::fromLatin1(reason);
    }
    void unsignedOrReplayedScriptsDoNotRun()
    {
        QFETCH(QString, backend);
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        RegisteredFirm firm(backend);
        // Makes VerP0002 the next script due. With nothing recorded the series would look for
        // VerP0001, stop there, and the signature would not come into question.
        openRegistry()->exec(QStringLiteral("UPDATE CYEAR SET LstQryUpd = 'VerP0001'"));
        useDefaultFirm();
        const QString create = QStringLiteral("CREATE TABLE upd_t (n INTEGER)\nGO\nINSERT INTO upd_t VALUES (1)");
        const QString script = DataFolder::path(QStringLiteral("VerUpd/VerP0002.sql"));
        const QString signature = Signature::fileName(script);
        // A script signed as `signedAs`, with its signature, under the name VerP0002.sql.
        const auto signedUnderOurName = [&](const QString& signedAs) {
            // The script is signed properly under its other name, and then both files are renamed.
            // Key and contents are right, so only the name inside the signature can give it away.
            writeUpdateScript(signedAs, create);
            const QString other = DataFolder::path(QStringLiteral("VerUpd/") + signedAs);
            QVERIFY(QFile::rename(other, script));
            QVERIFY(QFile::rename(Signature::fileName(other), signature));
        };
        if (damage == u"unsigned script") {
            writeUpdateScript(QStringLiteral("VerP0002.sql"), create);
            // writeUpdateScript leaves a signature beside the script, so the unsigned case has to
            // take it away again.
            QVERIFY(QFile::remove(signature));
        } else if (damage == u"renamed signed script")
            signedUnderOurName(QStringLiteral("VerP0001.sql"));
        else if (damage == u"depot script under a plant name")
            signedUnderOurName(QStringLiteral("VerD0002.sql"));
        else if (damage == u"signed script edited after download") {
            writeUpdateScript(QStringLiteral("VerP0002.sql"), create);
            QByteArray bytes = readBytes(script);
            bytes.replace("VALUES (1)", "VALUES (9)"); // the same size, other contents
            writeBytes(script, bytes);
        } else {
            writeUpdateScript(QStringLiteral("VerP0002.sql"), create);
            // Replaces the good signature with one from a fresh key pair. It fits the name and the
            // bytes, and only the key is wrong.
            TRY_DB(Signature::signScript(script, signature, Signature::makeKeyPair().secretKey));
        }
        PreparedYear y;
        TRY_DB(y = prepare(firm));
        QVERIFY2(y.ok(), qPrintable(y.error)); // the login goes on
        QVERIFY(y.updates.applied.isEmpty());
        // A refused script is reported apart from a failed one: nothing of it has run, so there is
        // no batch to name.
        QCOMPARE(y.updates.refusedScript, QStringLiteral("VerP0002"));
        QVERIFY2(y.updates.failureMessage().startsWith(QStringLiteral("The update script VerP0002 was not run")),
                 qPrintable(y.updates.failureMessage()));
        QVERIFY2(y.updates.failureMessage().endsWith(reason), qPrintable(y.updates.failureMessage()));
        QVERIFY(backups().isEmpty());
        QCOMPARE(verupdRows(), 0);
        QCOMPARE(cyearLast(), QStringLiteral("VerP0001"));
        QVERIFY(!session().catalogConn().hasTable(QStringLiteral("upd_t")));

        // Signed as published, it runs at the next login.
        writeUpdateScript(QStringLiteral("VerP0002.sql"), create);
        TRY_DB(y = prepare(firm));
        QCOMPARE(y.updates.applied, QStringList{QStringLiteral("VerP0002")});
        // The 1 comes from the published text; a 9 would mean that the edited script had been run.
        QCOMPARE(numbers(session().catalogConn()), QStringList{QStringLiteral("1")});
    }

    void noScriptRunsWithoutItsBackup()
    {
        RegisteredFirm firm(QStringLiteral("sqlite"));
        useDefaultFirm();
        writeUpdateScript(QStringLiteral("VerP0001.sql"), QStringLiteral("CREATE TABLE upd_t (n INTEGER)"));
        { // a file where the backup folder belongs
            // A plain file under the folder's name keeps the folder from being made, so the backup
            // must fail. Leaving the block closes it.
            QFile blocker(DataFolder::path(QStringLiteral("Backup")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const PreparedYear y = prepare(firm);
        // Removed before the checks, because a failing check leaves the test at once and the file
        // would then block the backups of later tests.
        QFile::remove(DataFolder::path(QStringLiteral("Backup")));
        QVERIFY(y.ok());
        QVERIFY(y.updates.applied.isEmpty());
        QVERIFY2(y.updates.failureMessage().startsWith(QStringLiteral("The catalog could not be backed up")),
                 qPrintable(y.updates.failureMessage()));
        QVERIFY(!session().catalogConn().hasTable(QStringLiteral("upd_t")));
        QCOMPARE(verupdRows(), 0);
        // The script was sound but is still unrecorded, so it remains due at the next login.
        QCOMPARE(cyearLast(), QString());
    }

    // A year whose catalog is gone stops the login with the reason.
    void missingCatalogStopsTheLogin()
    {
        RegisteredFirm firm(QStringLiteral("sqlite"));
        useDefaultFirm();
        // Dropped after the session is set up but before prepare, which is the step that opens the
        // catalog.
        Db::dropCatalog(firm.server, firm.catalog);
        const PreparedYear y = prepare(firm);
        QVERIFY(!y.ok());
        QVERIFY2(y.error.startsWith(QStringLiteral("The catalog %1 of the year 2024-2025 cannot be opened.").arg(firm.catalog)),
                 qPrintable(y.error));
        // A failed opening leaves no connection in the session, so later code can tell that no
        // year is open.
        QVERIFY(!session().catalogDb);
        QVERIFY(!prepareLoginYear(1, QStringLiteral("2030-2031"), kNow).ok());
    }

    void yearCodesAndScriptNumbers()
    {
        // The code joins the last two digits of both years: 2014-2015 gives 1415, and 1999-2000
        // gives 9900 with its zeros kept.
        QCOMPARE(yearCodeOf(QStringLiteral("2014-2015")), QStringLiteral("1415"));
        QCOMPARE(yearCodeOf(QStringLiteral("1999-2000")), QStringLiteral("9900"));
        // The financial year turns on 1 April, so 31 March 2025 still belongs to 2024-2025 and the
        // next day opens 2025-2026.
        QCOMPARE(financialYearOf(QDate(2025, 3, 31)), QStringLiteral("2024-2025"));
        QCOMPARE(financialYearOf(QDate(2025, 4, 1)), QStringLiteral("2025-2026"));
        // Without a recorded script the series begins at 1; otherwise it is the recorded number
        // plus one, so VerD0012 leads to 13.
        QCOMPARE(nextScriptNumber(QString()), 1);
        QCOMPARE(nextScriptNumber(QStringLiteral("VerD0012")), 13); // whatever the prefix
        QCOMPARE(updateFamily(QStringLiteral("HOFF")), QString());
    }
};

// No window is opened in these tests, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TstUpdateScripts)
#include "tst_updatescripts.moc"
