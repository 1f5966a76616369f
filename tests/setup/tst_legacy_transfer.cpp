/*
 * Runs the transfer of an earlier software's masters into this program's catalog, one step at a
 * time, against scratch databases. Data goes from the source tables through stage() into the Tmp
 * staging tables, and from there the update steps write the master tables; copySchemes() instead
 * writes back into the source. Most cases repeat for the rows of a backend list, build their own
 * source and catalog, run a step and read the tables back as joined text. The later cases cover
 * refusals, rollback after a failed insert, and the buttons of the setup frame that start the same
 * steps. Steps depend on staging having run first, so a case either calls stage() or fills the Tmp
 * tables itself.
 */
#include "LegacyCatalog.h"
#include "RecordedProgress.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "catalog/Values.h"
#include "frame/Messages.h"
#include "platform/Columns.h"
#include "platform/Settings.h"
#include "setup/LegacyDb.h"
#include "setup/LegacyTransfer.h"
#include "setup/SoftwareSetup.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>

using namespace tarex;
using namespace tarex::test;
using namespace tarex::LegacyTransfer;

namespace {
// Handed to the steps that stamp Add_By, so the expected rows of schemes and manufacturers end in
// "/SOFT".
const QString kUser = QStringLiteral("SOFT");

// A catalog of this build's schema with a code merge list: old 010001 becomes 110001; 110002 and
// 110003 are new codes that stay.
struct Catalog {
    // Declared before everything that uses db(), which hands out a reference into it; the
    // reference is good while this Catalog lives.
    ScratchCatalog cat;
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("lt"))
    {
        // The tables must exist before the merge rows below can be inserted.
        CatalogSchema::build(cat.db());
        // A code counts as new when it stands on the right-hand side. 110002 and 110003 are
        // therefore listed as merging into themselves; without those rows the update steps would
        // drop their lines as old codes.
        const char* const merges[][2] = {{"010001", "110001"}, {"110002", "110002"}, {"110003", "110003"}};
        for (const auto& m : merges)
            db().exec(QStringLiteral("INSERT INTO CodeMrg (OCode, NCode) VALUES (?, ?)"), {QString::fromLatin1(m[0]), QString::fromLatin1(m[1])});
    }
    Db& db() { return cat.db(); }
    // The table name is put into the statement text because SQL takes no placeholder for a table;
    // callers pass plain literals.
    int count(const QString& table) { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
    // Writes straight into the staging table, so the batch rate step can be tried without a source
    // database. A null date stands for a rate whose date is missing.
    void stageRate(const QString& item, const QString& batch, double mrp, const QDate& exp, const QDate& mfg, const QString& maker)
    {
        db().exec(QStringLiteral("INSERT INTO TmpMStrate (itemcd, batch, mrp, expdate, mfgdate, orgmfgcd) VALUES (?, ?, ?, ?, ?, ?)"),
                  {item, batch, mrp, dateParam(exp), dateParam(mfg), maker});
    }
    // Only state, item and Vat vary. The fixed values differ from one another where it matters, so
    // a swapped column shows: cst 2 must arrive as WICST, cstwocf 4 as WOCST, SC 0.5 as Sur_Chg.
    void stageStateTax(const QString& state, const QString& item, double vat)
    {
        db().exec(QStringLiteral("INSERT INTO TmpMstst (statecd, itemcd, cst, cstwocf, allowcst, taxonfree, Vat, AdVat, SC) "
                                 "VALUES (?, ?, 2, 4, 1, 0, ?, 1, 0.5)"),
                  {state, item, vat});
    }
};

// The earlier software's masters the cases share: schemes 607 (left behind), 608 (two new-code lines
// and one old), 1000 (lines of no new code) and "   700" (a number written with blanks); rates of the
// excluded items and of two kept ones; two manufacturers.
void fillSource(LegacyCatalog& src)
{
    const QDate from(2013, 4, 1), to(2014, 3, 31);
    src.scheme(QStringLiteral("27"), QStringLiteral("607"), from, to);
    src.scheme(QStringLiteral("27"), QStringLiteral("608"), from, to);
    // No end date: the transferred header must keep this as null.
    src.scheme(QStringLiteral("24"), QStringLiteral("1000"), from, {});
    // The leading blanks check that scheme numbers are read as numbers: this one must be staged as
    // "700" and fall inside a range of 608 to 999.
    src.scheme(QStringLiteral("27"), QStringLiteral("   700"), from, to);
    src.schemeLine(QStringLiteral("607"), QStringLiteral("110002"), 10, 1, 1, {true});
    // The figures are quantity 10, discount 2.5 and line number 9. The line numbers of scheme 608
    // run against its item codes (110003 has 5, 110002 has 9), so the order in which a step
    // renumbers them can be seen.
    src.schemeLine(QStringLiteral("608"), QStringLiteral("110002"), 10, 2.5, 9, {true, true, true, true, true, true, false});
    src.schemeLine(QStringLiteral("608"), QStringLiteral("010001"), 5, 0, 4, {true});
    src.schemeLine(QStringLiteral("608"), QStringLiteral("110003"), 12, 0, 5, {false, false, false, false, false, false, true});
    // The first flag is null and the second false, to tell "not given" from "no" after staging.
    src.schemeLine(QStringLiteral("1000"), QStringLiteral("010001"), 1, 0, 1, {QVariant(), false});
    src.schemeLine(QStringLiteral("   700"), QStringLiteral("110003"), 3, 1, 2);
    // This item and the next are the excluded ones; they must not reach TmpMStrate.
    src.rate(QStringLiteral("020001"), QStringLiteral("B1"), 10, QDate(2015, 6, 1), QDate(2013, 6, 1), QStringLiteral("3"));
    src.rate(QStringLiteral("010004"), QStringLiteral("B1"), 10, QDate(2015, 6, 1), QDate(2013, 6, 1), QStringLiteral("3"));
    src.rate(QStringLiteral("010001"), QStringLiteral("B1"), 12.5, QDate(2015, 6, 1), QDate(2013, 6, 1), QStringLiteral("3"));
    // A rate without dates or manufacturer, as the batch rate step has to fill them with defaults.
    src.rate(QStringLiteral("110002"), QStringLiteral("B7"), 20, {}, {}, QVariant());
    // Blanks on both sides: staging drops the trailing one and the manufacturer step drops the
    // leading one.
    src.manufacturer(QStringLiteral("3"), QStringLiteral(" ACME LABS "));
    src.manufacturer(QStringLiteral("12"), QVariant());
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot ending in _data
// first to supply the rows for the slot of the same name.
class TstLegacyTransfer : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Runs once before the cases. The frame case reads the messages back through Msg::shown() and
    // Msg::lastText() instead of having someone answer them.
    void initTestCase() { Msg::setScripted(true); }

    // The earlier software's database is named in boxes: only plain names reach the Db layer, and a
    // database missing on this workstation is said to be so; a failed open leaves nothing open.
    void legacyDbChecksItsNames_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << QString() << QString() << QStringLiteral("Please enter the name of the Acconova database.");
        QTest::newRow("digit first") << QStringLiteral("1314DRUG") << QString() << QStringLiteral("is not a valid database name");
        QTest::newRow("statement") << QStringLiteral("a;drop") << QString() << QStringLiteral("is not a valid database name");
        // The database name is a plain one here, so the refusal can come from the server text
        // alone.
        QTest::newRow("server with options") << QStringLiteral("MST") << QStringLiteral("host password=x")
                                             << QStringLiteral("is not a valid server name");
        // This name passes the check of its form; it fails later, because no such database exists.
        // The empty server means this workstation.
        QTest::newRow("missing here") << QStringLiteral("NOSUCHDB") << QString()
                                      << QStringLiteral("The Acconova database NOSUCHDB is not on this workstation");
    }
    void legacyDbChecksItsNames()
    {
        QFETCH(QString, database);
        QFETCH(QString, server);
        QFETCH(QString, message);
        // One backend is enough, since the names are checked before a database is reached; the
        // last row needs a missing database on this workstation.
        LegacyCatalog src(QStringLiteral("sqlite"));
        LegacyDb legacy;
        // A good database is opened first. Without it the final isOpen() check would hold
        // trivially and would not show that a failed reopen also closes the earlier connection.
        TRY_DB(legacy.reopen(src.name(), {}));
        QVERIFY(legacy.isOpen());
        const QString why = failureOf([&] { legacy.reopen(database, server); });
        QVERIFY2(why.contains(message), qPrintable(why));
        QVERIFY(!legacy.isOpen());
    }

    // The servers come from the settings file; flags as the earlier software's tables give them.
    void serversAndFlags()
    {
        Settings::setValue(QStringLiteral("LegacyDb/Servers"), QString());
        // SchemeServer takes precedence over the list, so it has to be empty while the list is
        // being tried.
        Settings::setValue(QStringLiteral("LegacyDb/SchemeServer"), QString());
        QCOMPARE(schemeCopyServer(), QString());
        // With a single server the scheme copy uses that one; with the two below it uses the
        // second.
        Settings::setValue(QStringLiteral("LegacyDb/Servers"), QStringLiteral("ACC1"));
        QCOMPARE(schemeCopyServer(), QStringLiteral("ACC1"));
        // Blanks around the names are cut and the trailing comma adds no empty third entry.
        Settings::setValue(QStringLiteral("LegacyDb/Servers"), QStringLiteral(" ACC1 , ACC2,"));
        QCOMPARE(legacyServers(), (QStringList{"ACC1", "ACC2"}));
        QCOMPARE(schemeCopyServer(), QStringLiteral("ACC2"));
        // The explicit setting wins over ACC2 from the list and comes back with its port
        // unchanged.
        Settings::setValue(QStringLiteral("LegacyDb/SchemeServer"), QStringLiteral("ACC9:5433"));
        QCOMPARE(schemeCopyServer(), QStringLiteral("ACC9:5433"));

        // Only clear yes or no values give a flag; 2, "yes" and nulls give nothing. The null of
        // type Bool is listed apart because QVariant::toBool() would turn it into false, making an
        // unknown flag look like a refusal.
        const std::pair<QVariant, std::optional<bool>> flags[] = {
            {true, true}, {false, false}, {qlonglong(1), true}, {0, false}, {2, std::nullopt},
            {QStringLiteral("True"), true}, {QStringLiteral("False"), false}, {QStringLiteral("yes"), std::nullopt},
            {QVariant(QMetaType(QMetaType::Bool)), std::nullopt}, {QVariant(), std::nullopt}};
        // The value goes into the failure text because this loop has no data row to name the
        // failing entry.
        for (const auto& [value, flag] : flags)
            QVERIFY2(legacyFlag(value) == flag, qPrintable(value.toString()));
    }

    // Step 1 stages schemes from 608 on, every line of theirs, the rates but the excluded items,
    // recoded through the code merge list, and the manufacturers; the state taxes are emptied.
    void stagesTheEarlierMasters_data() { addBackendRows(); }
    void stagesTheEarlierMasters()
    {
        QFETCH(QString, backend);
        LegacyCatalog src(backend);
        fillSource(src);
        Catalog cat(backend);
        // Rows left from an earlier staging. Neither may survive: stage() empties the staging
        // tables before filling them, and it has nothing to fill the state taxes with.
        cat.stageStateTax(QStringLiteral("27"), QStringLiteral("110002"), 5);
        cat.stageRate(QStringLiteral("999999"), QStringLiteral("OLD"), 1, {}, {}, {});
        LegacyDb legacy;
        RecordedProgress p;
        // reopen() returns the open source, which stage() reads while it writes to the catalog.
        TRY_DB(stage(legacy.reopen(src.name(), src.serverText()), cat.db(), p));

        // The limit is compared as a number: 607 is left out and 1000 stays, though as text "1000"
        // would come before "608". The query has no ORDER BY and the expected list is in text
        // order, so these lists say nothing about the order in which rows were written.
        QCOMPARE(columnValues(cat.db(), QStringLiteral("SELECT sch_id FROM TmpMScheme")),
                 (QStringList{"1000", "608", "700"}));
        // Scheme lines keep their old codes here, as 010001 shows; unlike the rates they are not
        // recoded, and the scheme step later drops such lines.
        QCOMPARE(columnValues(cat.db(), QStringLiteral("SELECT sch_id || '/' || itemcd FROM TmpDScheme")),
                 (QStringList{"1000/010001", "608/010001", "608/110002", "608/110003", "700/110003"}));
        // Flags as 1, 0 or nothing.
        const QVariantMap line = cat.db().row(QStringLiteral("SELECT allow_distr, allow_hosp, allow_stk, srno FROM TmpDScheme "
                                                             "WHERE sch_id = '1000'"));
        // A missing flag stays null in staging instead of becoming 0.
        QVERIFY(line.value(QStringLiteral("allow_distr")).isNull());
        QCOMPARE(line.value(QStringLiteral("allow_hosp")).toInt(), 0);
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT allow_hosp FROM TmpDScheme WHERE itemcd = '110002'")).toInt(), 1);
        // 010001 has become 110001 through the merge list, 110002 maps to itself, and 020001 and
        // 010004 are gone.
        QCOMPARE(columnValues(cat.db(), QStringLiteral("SELECT itemcd || '/' || batch FROM TmpMStrate")),
                 (QStringList{"110001/B1", "110002/B7"}));
        // "12=" shows that the null name was staged as empty text: in SQL, joining a null would
        // have made the whole value null.
        QCOMPARE(columnValues(cat.db(), QStringLiteral("SELECT code || '=' || name FROM TmpMstOrgMfg")),
                 (QStringList{"12=", "3= ACME LABS"}));
        QCOMPARE(cat.count(QStringLiteral("TmpMstst")), 0);
        // Fixes the order of the work as well: manufacturers, scheme headers, scheme lines, rates,
        // then the closing pass. The texts are compared letter for letter, so they must be spelled
        // as stage() reports them.
        QCOMPARE(p.places, (QStringList{"MstOrgMfg Transferring information...", "MScheme Transferring information...",
                                        "DScheme Transfering information...", "MstRate Transferring information...",
                                        "Update in proccessing..."}));
        // The count has run to its end: current has caught up with total.
        QCOMPARE(p.total, 3);
        QCOMPARE(p.current, 3);

        // A source table without rows leaves its staging table empty and no caption for it.
        src.db().exec(QStringLiteral("DELETE FROM mstorgmfg"));
        RecordedProgress again;
        // A second run over the same catalog. Three schemes afterwards, not six, show that staging
        // replaces its rows and can be repeated.
        TRY_DB(stage(legacy.reopen(src.name(), src.serverText()), cat.db(), again));
        QCOMPARE(cat.count(QStringLiteral("TmpMstOrgMfg")), 0);
        QVERIFY(!again.places.contains(QStringLiteral("MstOrgMfg Transferring information...")));
        QCOMPARE(cat.count(QStringLiteral("TmpMScheme")), 3);
    }

    // Step 2: each header under its whole number, with its lines of new codes under the same number,
    // numbered from 1; a header without such lines keeps its row.
    void updatesSchemes_data() { addBackendRows(); }
    void updatesSchemes()
    {
        QFETCH(QString, backend);
        LegacyCatalog src(backend);
        fillSource(src);
        Catalog cat(backend);
        // Scheme 5 is not in the source. Its absence from the list below shows that the step
        // replaces the master and does not add to it.
        cat.db().exec(QStringLiteral("INSERT INTO MScheme (StateCD, Sch_ID) VALUES ('27', '5')"));
        LegacyDb legacy;
        RecordedProgress p;
        TRY_DB(stage(legacy.reopen(src.name(), src.serverText()), cat.db(), p));
        // Needs the staging of the line before; called on empty Tmp tables the step would refuse.
        TRY_DB(updateSchemes(cat.db(), kUser, p));

        // All three headers arrive, 1000 included, although its one line has an old code and is
        // dropped.
        QCOMPARE(columnValues(cat.db(), QStringLiteral("SELECT Sch_ID || '/' || StateCD || '/' || Add_By FROM MScheme")),
                 (QStringList{"1000/24/SOFT", "608/27/SOFT", "700/27/SOFT"}));
        const QVariantMap h = cat.db().row(QStringLiteral("SELECT SchFDt, SchTDt FROM MScheme WHERE Sch_ID = '1000'"));
        // row() is read with lower-case keys, whatever case the query used for the columns.
        QCOMPARE(dateValue(h.value(QStringLiteral("schfdt"))), QDate(2013, 4, 1));
        // A scheme without an end date stays open; no default date is put in, unlike the batch
        // rates.
        QVERIFY(h.value(QStringLiteral("schtdt")).isNull());
        // In 608 the line of 010001 is dropped and the rest are renumbered without a gap: 110003
        // (source number 5) becomes 1 and 110002 (source number 9) becomes 2. Of the eight flags
        // just the first two are carried, distributor-side DDIS and DDST; the other six come out 0
        // even for 110002, whose allow_hosp was staged as 1.
        QCOMPARE(columnValues(cat.db(), QStringLiteral("SELECT Sch_ID || '/' || SrNo || '/' || ItmCD || '/' || DDIS || DDST || "
                                                       "DDHO || DIRS || DHOS || DOEM || DEXP || DSUP FROM DScheme")),
                 (QStringList{"608/1/110003/01000000", "608/2/110002/10000000", "700/1/110003/00000000"}));
        const QVariantMap l = cat.db().row(QStringLiteral("SELECT Sch_Qty, Sch_Disc FROM DScheme WHERE ItmCD = '110002'"));
        QCOMPARE(numberValue(l.value(QStringLiteral("sch_qty"))), 10.0);
        QCOMPARE(numberValue(l.value(QStringLiteral("sch_disc"))), 2.5);
        QCOMPARE(p.total, 3);
    }

    // Step 3: equal rows once, only new codes, defaults for the missing dates and manufacturer.
    void updatesBatchRates_data() { addBackendRows(); }
    void updatesBatchRates()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        const QDate exp(2016, 5, 1), mfg(2014, 5, 1);
        cat.stageRate(QStringLiteral("110001"), QStringLiteral("B1"), 12.5, exp, mfg, QStringLiteral("3"));
        // The same row again in all its columns, to be written once.
        cat.stageRate(QStringLiteral("110001"), QStringLiteral("B1"), 12.5, exp, mfg, QStringLiteral("3"));
        // Differs in the price alone, which is enough to make it a row of its own; that is why
        // "110001/B1" stands twice in the expected list.
        cat.stageRate(QStringLiteral("110001"), QStringLiteral("B1"), 13, exp, mfg, QStringLiteral("3"));
        // Blanks round the batch are cut, null dates become 1 January 1901, and the empty
        // manufacturer becomes -99, the code of the "none" row that the manufacturer step writes.
        cat.stageRate(QStringLiteral("110002"), QStringLiteral(" B2 "), 7, {}, {}, QString());
        // Recoding belongs to stage(). An old code found here is dropped, not turned into 110001.
        cat.stageRate(QStringLiteral("010001"), QStringLiteral("B9"), 7, exp, mfg, QStringLiteral("3")); // an old code
        RecordedProgress p;
        TRY_DB(updateBatchRates(cat.db(), p));

        // Exp and Mfg are text in the form month/year, kept beside the real dates in Expiry and
        // MfgDt, which are checked next.
        QCOMPARE(columnValues(cat.db(), QStringLiteral("SELECT ItmCD || '/' || Batch || '/' || Exp || '/' || Mfg || '/' || MfgCD FROM MstRate")),
                 (QStringList{"110001/B1/05/2016/05/2014/3", "110001/B1/05/2016/05/2014/3", "110002/B2/01/1901/01/1901/-99"}));
        const QVariantMap none = cat.db().row(QStringLiteral("SELECT Expiry, MfgDt FROM MstRate WHERE ItmCD = '110002'"));
        QCOMPARE(dateValue(none.value(QStringLiteral("expiry"))), QDate(1901, 1, 1));
        QCOMPARE(dateValue(none.value(QStringLiteral("mfgdt"))), QDate(1901, 1, 1));
        // The price 13 picks out the third staged row, whose given date must be stored unchanged.
        QCOMPARE(dateValue(cat.db().scalar(QStringLiteral("SELECT Expiry FROM MstRate WHERE MRP = 13"))), exp);
    }

    // Step 4: the "none" manufacturer first, then the staged ones by the number of their code.
    void updatesManufacturers_data() { addBackendRows(); }
    void updatesManufacturers()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        // Not among the staged makers, so it must be gone after the step.
        cat.db().exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (77, 'GONE')"));
        // Covers blanks to trim, an empty name that still gets its row, a code with leading zeros
        // that becomes 40, and an apostrophe that must pass through unharmed.
        const char* const makers[][2] = {{"3", " ACME LABS "}, {"12", ""}, {"0040", "O'NEIL & CO"}};
        for (const auto& m : makers)
            cat.db().exec(QStringLiteral("INSERT INTO TmpMstOrgMfg (code, name) VALUES (?, ?)"),
                          {QString::fromLatin1(m[0]), QString::fromLatin1(m[1])});
        RecordedProgress p;
        TRY_DB(updateManufacturers(cat.db(), kUser, p));
        // The "none" manufacturer has the name "." and is stamped with the user like the others.
        // The list is in text order, so 12 stands before 3.
        QCOMPARE(columnValues(cat.db(), QStringLiteral("SELECT MfgCD || '=' || MfgNM || '/' || Add_By FROM MstOrgMfg")),
                 (QStringList{"-99=./SOFT", "12=/SOFT", "3=ACME LABS/SOFT", "40=O'NEIL & CO/SOFT"}));
        // Add_Dt is text, so it is parsed back with the exact pattern; a date without its time
        // would fail.
        const QString first = cat.db().scalar(QStringLiteral("SELECT Add_Dt FROM MstOrgMfg WHERE MfgCD = -99")).toString();
        QVERIFY2(QDateTime::fromString(first, QStringLiteral("dd/MM/yyyy hh:mm")).isValid(), qPrintable(first));
        // Counts the three staged makers; the added -99 row makes four in the table but is not
        // part of the progress.
        QCOMPARE(p.total, 3);
    }

    // "Update State": per state, the staged taxes of new codes numbered from 1.
    void updatesStateTaxes_data() { addBackendRows(); }
    void updatesStateTaxes()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        // The step goes through MstState, so the states must be there for their taxes to be
        // written.
        for (const char* s : {"24", "27"})
            cat.db().exec(QStringLiteral("INSERT INTO MstState (StateCD, StateNM) VALUES (?, 'S')"), {QString::fromLatin1(s)});
        // 110003 is staged ahead of 110002 yet must get number 2, which shows that numbering
        // follows the item code and not the order of staging.
        cat.stageStateTax(QStringLiteral("27"), QStringLiteral("110003"), 5);
        cat.stageStateTax(QStringLiteral("27"), QStringLiteral("110002"), 12.5);
        cat.stageStateTax(QStringLiteral("27"), QStringLiteral("010001"), 4); // an old code
        cat.stageStateTax(QStringLiteral("24"), QStringLiteral("110002"), 4);
        RecordedProgress p;
        TRY_DB(updateStateTaxes(cat.db(), p));
        // Numbering starts again at 1 for state 24 and state 27. The "10" at the end is ACST 1
        // followed by TOF 0, from allowcst and taxonfree.
        QCOMPARE(columnValues(cat.db(), QStringLiteral("SELECT StateCD || '/' || SrNo || '/' || ItmCD || '/' || ACST || TOF FROM MstSt")),
                 (QStringList{"24/1/110002/10", "27/1/110002/10", "27/2/110003/10"}));
        const QVariantMap r = cat.db().row(QStringLiteral("SELECT Vat, WICST, WOCST, ADVat, Sur_Chg FROM MstSt WHERE StateCD = '27' AND SrNo = 1"));
        QCOMPARE(numberValue(r.value(QStringLiteral("vat"))), 12.5);
        QCOMPARE(numberValue(r.value(QStringLiteral("wicst"))), 2.0);
        QCOMPARE(numberValue(r.value(QStringLiteral("wocst"))), 4.0);
        QCOMPARE(numberValue(r.value(QStringLiteral("sur_chg"))), 0.5);
        QCOMPARE(p.total, 2); // states
    }

    // A step with nothing to write refuses and leaves its master as it was.
    void nothingStagedIsRefused_data()
    {
        QTest::addColumn<QString>("backend");
        // Index into the array of steps in the test. Numbers 1 and 2 run the same step; they
        // differ in whether a rate of an old code is staged first.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("target");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + "/schemes")) << b << 0 << QStringLiteral("MScheme");
            QTest::newRow(qPrintable(b + "/rates")) << b << 1 << QStringLiteral("MstRate");
            QTest::newRow(qPrintable(b + "/rates of old codes only")) << b << 2 << QStringLiteral("MstRate");
            QTest::newRow(qPrintable(b + "/manufacturers")) << b << 3 << QStringLiteral("MstOrgMfg");
            QTest::newRow(qPrintable(b + "/state taxes")) << b << 4 << QStringLiteral("MstSt");
        }
    }
    void nothingStagedIsRefused()
    {
        QFETCH(QString, backend);
        QFETCH(int, step);
        QFETCH(QString, target);
        Catalog cat(backend);
        // Gives the state tax step a state to work on, so its refusal is about the missing taxes.
        cat.db().exec(QStringLiteral("INSERT INTO MstState (StateCD) VALUES ('27')"));
        // One row in each master, so that a step clearing its table before noticing that nothing
        // is staged would be caught.
        cat.db().exec(QStringLiteral("INSERT INTO MScheme (StateCD, Sch_ID) VALUES ('27', '5')"));
        cat.db().exec(QStringLiteral("INSERT INTO MstRate (ItmCD, Batch) VALUES ('110001', 'KEEP')"));
        cat.db().exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (5, 'KEEP')"));
        cat.db().exec(QStringLiteral("INSERT INTO MstSt (StateCD, ItmCD) VALUES ('27', '110001')"));
        // Here the staging table is not empty, but nothing in it carries a new code, so the step
        // would still write no row. It must refuse on what it can write, not on the bare row
        // count.
        if (step == 2)
            cat.stageRate(QStringLiteral("010001"), QStringLiteral("B1"), 1, {}, {}, {});
        const QStringList before = tableRows(cat.db(), {target});
        RecordedProgress p;
        // The order must match the step numbers in the data rows.
        const std::function<void()> steps[] = {
            [&] { updateSchemes(cat.db(), kUser, p); },    [&] { updateBatchRates(cat.db(), p); },
            [&] { updateBatchRates(cat.db(), p); },         [&] { updateManufacturers(cat.db(), kUser, p); },
            [&] { updateStateTaxes(cat.db(), p); }};
        const QString why = failureOf(steps[step]);
        QVERIFY2(why.contains(target + QStringLiteral(" was left as it is.")), qPrintable(why));
        QCOMPARE(tableRows(cat.db(), {target}), before);
        // No caption was reported, so the refusal comes before the step shows any progress.
        QVERIFY(p.places.isEmpty());
    }

    // "Add More Scheme" copies the range inside the earlier software's database under the numbers
    // after the catalog's highest scheme.
    void copiesSchemes_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("catalogSchemes");
        QTest::addColumn<QStringList>("copies");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + "/empty MScheme")) << b << QString() << QStringList{"   1", "   2"};
            // The highest must be found by number: 1000, giving 1001 and 1002. Compared as text,
            // "99" would beat "608". The copies are stored with three blanks in front of the
            // number, whatever its length.
            QTest::newRow(qPrintable(b + "/numbers read as numbers")) << b << QStringLiteral("99,608,  1000,-99")
                                                                      << QStringList{"   1001", "   1002"};
        }
    }
    void copiesSchemes()
    {
        QFETCH(QString, backend);
        QFETCH(QString, catalogSchemes);
        QFETCH(QStringList, copies);
        LegacyCatalog src(backend);
        fillSource(src);
        Catalog cat(backend);
        // The parts are not trimmed, so "  1000" goes into MScheme with its blanks.
        for (const QString& id : catalogSchemes.split(QLatin1Char(','), Qt::SkipEmptyParts))
            cat.db().exec(QStringLiteral("INSERT INTO MScheme (StateCD, Sch_ID) VALUES ('27', ?)"), {id});
        LegacyDb legacy;
        RecordedProgress p;
        // The range takes in 608 and "   700" and leaves out 607 and 1000. The dates become the
        // validity of the copies.
        const SchemeCopy copy{608, 999, QDate(2014, 4, 1), QDate(2014, 9, 30)};
        int copied = 0;
        TRY_DB(copied = copySchemes(legacy.reopen(src.name(), src.serverText()), cat.db(), copy, p));
        QCOMPARE(copied, 2); // 608 and 700
        QCOMPARE(p.places, QStringList{"MScheme Transferring information..."});
        QStringList ids;
        // The source schemes start on 1 April 2013, so the new start date selects the copies and
        // leaves out the originals.
        for (const QVariantMap& r : src.db().rows(QStringLiteral("SELECT Sch_ID, StateCD, SCH_FRDATE, SCH_TODATE FROM mscheme "
                                                                 "WHERE SCH_FRDATE = ?"),
                                                  {copy.validFrom})) {
            ids << r.value(QStringLiteral("sch_id")).toString();
            QCOMPARE(dateValue(r.value(QStringLiteral("sch_todate"))), copy.validTo);
            QCOMPARE(r.value(QStringLiteral("statecd")).toString(), QStringLiteral("27"));
        }
        // The query promises no order, and a list comparison needs one.
        ids.sort();
        QCOMPARE(ids, copies);
        // The copy of 608 carries its three lines with their flags and numbers.
        QCOMPARE(src.count(QStringLiteral("dscheme"), QStringLiteral("Sch_ID = ?"), {copies.first()}), 3);
        const QVariantMap l = src.db().row(QStringLiteral("SELECT ALLOW_DISTR, ALLOW_STK, SrNo, Sch_Disc FROM dscheme "
                                                          "WHERE Sch_ID = ? AND itemcd = '110002'"),
                                           {copies.first()});
        // Read through legacyFlag() because the way a source column returns a flag may differ
        // between backends.
        QVERIFY(legacyFlag(l.value(QStringLiteral("allow_distr"))) == std::optional<bool>(true));
        QVERIFY(legacyFlag(l.value(QStringLiteral("allow_stk"))) == std::optional<bool>(false));
        // The line keeps its source number 9; the copy does not renumber as the scheme step does.
        QCOMPARE(l.value(QStringLiteral("srno")).toInt(), 9);
        QCOMPARE(numberValue(l.value(QStringLiteral("sch_disc"))), 2.5);
        // The later number belongs to the copy of 700, with its single line: copies are numbered
        // in the order of their originals.
        QCOMPARE(src.count(QStringLiteral("dscheme"), QStringLiteral("Sch_ID = ?"), {copies.last()}), 1);

        // A range holding no scheme copies nothing.
        const QStringList before = tableRows(src.db(), {QStringLiteral("mscheme"), QStringLiteral("dscheme")});
        // Uses the connection that reopen() left open. The dates can stay null, since the range is
        // refused before they matter.
        const QString why = failureOf([&] { copySchemes(legacy.db(), cat.db(), SchemeCopy{5000, 6000, {}, {}}, p); });
        QVERIFY2(why.contains(QStringLiteral("5000 to 6000")), qPrintable(why));
        QCOMPARE(tableRows(src.db(), {QStringLiteral("mscheme"), QStringLiteral("dscheme")}), before);
    }

    // A statement refused in the middle of a step rolls the whole step back: what it writes stays as it was.
    void failureMidStepLeavesTargetAsItWas_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("step");
        // Listed in the same order as the cases array in the test, which the row's number indexes;
        // a new case needs its name here and a higher loop limit.
        const char* const names[] = {"staging", "schemes", "rates", "manufacturers", "state taxes", "scheme copies"};
        for (const QString& b : backends())
            for (int i = 0; i < 6; ++i)
                QTest::newRow(qPrintable(b + QLatin1Char('/') + QLatin1String(names[i]))) << b << i;
    }
    void failureMidStepLeavesTargetAsItWas()
    {
        QFETCH(QString, backend);
        QFETCH(int, step);
        LegacyCatalog src(backend);
        fillSource(src);
        Catalog cat(backend);
        LegacyDb legacy;
        RecordedProgress p;
        Db& source = legacy.reopen(src.name(), src.serverText());
        // Fills the staging tables for the steps that follow. Without it they would refuse for
        // having nothing staged, and the failing insert would never be reached.
        TRY_DB(stage(source, cat.db(), p));
        Db& db = cat.db();
        db.exec(QStringLiteral("INSERT INTO MstState (StateCD) VALUES ('27')"));
        // Must come after stage(), which empties TmpMstst. Two items are staged so that the first
        // can be written before the second is refused.
        cat.stageStateTax(QStringLiteral("27"), QStringLiteral("110002"), 5);
        cat.stageStateTax(QStringLiteral("27"), QStringLiteral("110003"), 5);
        // These rows are not in the staged data. A step removes them before writing, so finding
        // them again afterwards proves that the removal was rolled back too.
        db.exec(QStringLiteral("INSERT INTO MScheme (StateCD, Sch_ID) VALUES ('27', '5')"));
        db.exec(QStringLiteral("INSERT INTO DScheme (Sch_ID, ItmCD, SrNo) VALUES ('5', '110001', '1')"));
        db.exec(QStringLiteral("INSERT INTO MstRate (ItmCD, Batch) VALUES ('110001', 'KEEP')"));
        db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (77, 'KEEP')"));
        db.exec(QStringLiteral("INSERT INTO MstSt (StateCD, ItmCD) VALUES ('27', '999999')"));

        // db is the database whose tables are compared and where the insert is refused: the
        // catalog for five cases, the source for the scheme copies.
        struct Case {
            Db* db;
            QStringList tables;
            QString table, column, value; // the insert refused
            std::function<void()> run;
        };
        // Each refused value is picked so that other work comes first: stage() has filled other
        // tables before the rates, and the scheme step writes headers as well as lines. For
        // manufacturers the value is the trimmed "ACME LABS", as the step writes it, not the
        // staged form with its leading blank.
        const Case cases[] = {
            {&db,
             {"TmpMstOrgMfg", "TmpMScheme", "TmpDScheme", "TmpMStrate", "TmpMstst"},
             "TmpMStrate", "itemcd", "110002",
             [&] { stage(source, db, p); }},
            {&db, {"MScheme", "DScheme"}, "DScheme", "ItmCD", "110002", [&] { updateSchemes(db, kUser, p); }},
            {&db, {"MstRate"}, "MstRate", "ItmCD", "110002", [&] { updateBatchRates(db, p); }},
            {&db, {"MstOrgMfg"}, "MstOrgMfg", "MfgNM", "ACME LABS", [&] { updateManufacturers(db, kUser, p); }},
            {&db, {"MstSt"}, "MstSt", "ItmCD", "110003", [&] { updateStateTaxes(db, p); }},
            {&source, {"mscheme", "dscheme"}, "dscheme", "itemcd", "110003",
             [&] { copySchemes(source, db, SchemeCopy{608, 608, QDate(2014, 4, 1), QDate(2014, 4, 30)}, p); }},
        };
        const Case& c = cases[step];
        const QStringList before = tableRows(*c.db, c.tables);
        // Comparing two empty lists would prove nothing.
        QVERIFY(!before.isEmpty());
        // Set up after the fixture rows and the snapshot, as the staging above itself inserts the
        // values that are refused from here on.
        refuseInsert(*c.db, c.table, c.column, c.value);
        const QString why = failureOf(c.run);
        // Makes sure the step failed at the planned insert and not earlier for some other reason.
        QVERIFY2(why.contains(QStringLiteral("row refused")), qPrintable(why));
        QCOMPARE(tableRows(*c.db, c.tables), before);
    }

    // The frame's buttons: the source named in its boxes, the grids of both account lists, a step
    // that ends with "Process completed." and empties the progress line, a refused one that does not.
    void frameButtons_data() { addBackendRows(); }
    void frameButtons()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend, QStringLiteral("DDIS"));
        // Returns an empty text on success. It has to come first, because the case takes the
        // catalog connection from the session.
        const QString refused = logInSetupAdmin(firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        LegacyCatalog src(backend);
        fillSource(src);
        // Two accounts in each of groups 000 and 105: number 0001 and a higher one. The group 200
        // has one of type DPUR and must not be listed.
        src.account(QStringLiteral("000"), QStringLiteral("0001"), QStringLiteral("SYAC"), QStringLiteral("CASH"));
        src.account(QStringLiteral("000"), QStringLiteral("0042"), QStringLiteral("DPUR"), QStringLiteral("PARTY"));
        src.account(QStringLiteral("105"), QStringLiteral("0001"), QStringLiteral("DDIS"), QStringLiteral("NORTH AGENCIES"));
        src.account(QStringLiteral("105"), QStringLiteral("0017"), QStringLiteral("DDIS"), QStringLiteral("NORTH BRANCH"));
        src.account(QStringLiteral("200"), QStringLiteral("0001"), QStringLiteral("DPUR"), QStringLiteral("NOT A GROUP"));
        Db& catalog = session().catalogConn();
        catalog.exec(QStringLiteral("INSERT INTO MstAc (Accode, Consignee, Stockist, Type, Name) VALUES "
                                    "('1070001', '107', '0001', 'DDIG', 'WEST'), ('1070009', '107', '0009', 'DDIG', 'WEST 2')"));
        // Staging started from the button recodes the rates through this list, as in the other
        // cases.
        catalog.exec(QStringLiteral("INSERT INTO CodeMrg (OCode, NCode) VALUES ('010001', '110001')"));

        SoftwareSetup w;
        // Looks the buttons up by object name inside the frame, so it checks both the name and the
        // place of each.
        for (const char* name : {"CmdSchemeChg", "CmdTraStSchBat", "CmdUDScheme", "CmdUDMstst", "CmdUDBatch", "CmdMfg",
                                 "CmdRefreshAcconovaTRX"})
            QVERIFY2(w.FrameHide->findChild<QPushButton*>(QLatin1String(name)), name);
        // The keys follow the frame's rows: a button, then the boxes beside it.
        QCOMPARE(w.CmdSchemeChg->nextInFocusChain(), w.TxtDBN);
        QCOMPARE(w.CmdMfg->nextInFocusChain(), w.TxtDBName);
        w.TxtTraStSchBat->setText(src.name());
        // The server text need not be among the listed ones, so it is set as typed text.
        w.CmbServer->setEditText(src.serverText());
        // Emptied before the click, so that an empty list afterwards means that this click raised
        // no message.
        Msg::clearShown();
        w.CmdRefreshAcconovaTRX->click();
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        // Joins a grid's cells row by row; a cell without an item counts as empty text, so a blank
        // row of three columns reads "||".
        auto cells = [](QTableWidget* g) {
            QStringList out;
            for (int r = 0; r < g->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < g->columnCount(); ++c)
                    row << (g->item(r, c) ? g->item(r, c)->text() : QString());
                out << row.join(QLatin1Char('|'));
            }
            return out;
        };
        // One row for each group: its code, its name and the highest account number, 0042 of 0001
        // and 0042. Group 105 takes its name from account 0001, while 000 is shown as "Direct
        // Party" and not as CASH. Both grids end with a blank row.
        QCOMPARE(cells(w.AcconovaGrid), (QStringList{"000|Direct Party|0042", "105|NORTH AGENCIES|0017", "||"}));
        QCOMPARE(cells(w.TRXGrid), (QStringList{"107|WEST|0009", "||"}));
        QCOMPARE(w.AcconovaGrid->horizontalHeaderItem(1)->text(), QStringLiteral("A/c Name"));

        // Staging has to come before the manufacturer button, which writes what was staged.
        w.CmdTraStSchBat->click();
        QCOMPARE(Msg::lastText(), QStringLiteral("Process completed."));
        w.CmdMfg->click();
        QCOMPARE(Msg::lastText(), QStringLiteral("Process completed."));
        QVERIFY(w.LblTotal->text().isEmpty() && w.LblPlace->text().isEmpty());
        // The two makers of the source, 3 and 12, and the "none" row with -99.
        QCOMPARE(catalog.scalar(QStringLiteral("SELECT COUNT(*) FROM MstOrgMfg")).toInt(), 3);

        // Nothing fills the state taxes: "Update State" is refused, and says so.
        Msg::clearShown();
        // The staging above emptied TmpMstst and put nothing in it, so the step has no taxes to
        // write.
        w.CmdUDMstst->click();
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QVERIFY2(Msg::lastText().contains(QStringLiteral("TmpMstst is empty")), qPrintable(Msg::lastText()));

        // A database name that is no plain name is refused before anything is opened.
        w.TxtTraStSchBat->setText(QStringLiteral("x; DROP TABLE MstAc"));
        Msg::clearShown();
        w.CmdTraStSchBat->click();
        QVERIFY2(Msg::lastText().contains(QStringLiteral("is not a valid database name")), qPrintable(Msg::lastText()));
        QVERIFY(!w.legacy.isOpen());
    }
};

// Supplies the application object that the widgets in the frame case need. The moc file is
// included after it because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TstLegacyTransfer)
#include "tst_legacy_transfer.moc"
