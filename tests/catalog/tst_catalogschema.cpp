#include "TestSupport.h"
#include "catalog/CatalogSchema.h"

#include <QElapsedTimer>
#include <QTest>

#include <optional>

using namespace tarex;
using namespace tarex::test;

namespace {
// A new catalog, and one that an earlier build brought up to schema step `step`, on one back end.
struct NewAndOlder {
    ScratchCatalog made, older;
    NewAndOlder(const QString& backend, int step) : made(backend), older(backend)
    {
        CatalogSchema::build(made.db());
        CatalogSchema::upgrade(older.db(), step);
    }
};
} // namespace

class TstCatalogSchema : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // A catalog made by any older build, migrated at login, has exactly the structure of a new one.
    // A migration runs each step in a transaction of its own from the version the catalog records,
    // so a catalog left at any step and migrated later goes the way of one catalog taken a step at a
    // time: one catalog goes from empty to the newest in one call, another from empty a step at a
    // time (each call from the step before runs that step alone, and then none), and both end with a
    // new catalog's structure. The work grows with the steps, not with their square.
    void migratedCatalogEqualsFreshOne_data() { addBackendRows(); }
    void migratedCatalogEqualsFreshOne()
    {
        QFETCH(QString, backend);
        QElapsedTimer clock;
        clock.start();
        ScratchCatalog fresh(backend);
        TRY_DB(CatalogSchema::build(fresh.db()));
        QCOMPARE(CatalogSchema::versionOf(fresh.db()), CatalogSchema::latestVersion());
        const QStringList want = fresh.db().describeSchema();
        for (const char* table : {"msys", "regcomp", "compdata"})
            QVERIFY2(want.filter(QStringLiteral("column %1.").arg(QLatin1String(table))).size() > 0, table);
        const QList<int> steps = CatalogSchema::versions(); // the series may skip numbers
        QCOMPARE(steps.last(), CatalogSchema::latestVersion());

        int ran = -1;
        ScratchCatalog whole(backend);
        TRY_DB(ran = CatalogSchema::upgrade(whole.db()));
        QCOMPARE(ran, int(steps.size()));
        QCOMPARE(whole.db().describeSchema(), want);

        ScratchCatalog stepped(backend);
        Db& db = stepped.db();
        for (const int step : steps) {
            TRY_DB(ran = CatalogSchema::upgrade(db, step));
            QVERIFY2(ran == 1, qPrintable(QStringLiteral("to %1: %2 steps").arg(step).arg(ran)));
            QCOMPARE(CatalogSchema::versionOf(db), step);
            TRY_DB(ran = CatalogSchema::upgrade(db, step));
            QCOMPARE(ran, 0);
        }
        QCOMPARE(db.describeSchema(), want);
        TRY_DB(ran = CatalogSchema::upgrade(db));
        QCOMPARE(ran, 0);
        qInfo("%lld steps on %s in %lld ms", qint64(steps.size()), qPrintable(backend), qint64(clock.elapsed()));
    }

    // A catalog an earlier build brought to step 52 (on a server its lots' keys lack the index of the
    // statement's order) gains what the newest schema has, and its journal is left as it was: not
    // summed again from the documents, which takes minutes at a large plant's first login.
    void journalTablesStepKeepsTheJournal_data() { addBackendRows(); }
    void journalTablesStepKeepsTheJournal()
    {
        constexpr int kBeforeShownOrder = 52;
        QFETCH(QString, backend);
        std::optional<NewAndOlder> c;
        TRY_DB(c.emplace(backend, kBeforeShownOrder));
        Db& db = c->older.db();
        TRY_DB(db.exec(QStringLiteral("DROP INDEX IF EXISTS PlntLotKey_Shown")));
        // A row no document holds: summing the journal again would drop it.
        TRY_DB(db.exec(QStringLiteral("INSERT INTO PlntLotMove (LotID, GNM, VrDate, AcYr, Qty) VALUES (7, 1, ?, 2425, 1500)"),
                       {QDate(2024, 5, 2)}));
        const QStringList journal = tableRows(db, {QStringLiteral("PlntLotMove")});
        QCOMPARE(journal.size(), 1);
        int ran = -1;
        TRY_DB(ran = CatalogSchema::upgrade(db));
        QVERIFY(ran >= 1);
        QCOMPARE(db.describeSchema(), c->made.db().describeSchema());
        QCOMPARE(tableRows(db, {QStringLiteral("PlntLotMove")}), journal);
    }

    // A catalog of the schema before the depot tables, its depot batch stock (Stock) holding rows,
    // comes level with a new one with its rows as they were; the depot tables then keep what they
    // are given, in their final form: hierarchy names 30 wide, tax bases 2 wide, sales documents
    // open for the day end until it locks them.
    void depotTablesJoinAnOlderCatalog_data() { addBackendRows(); }
    void depotTablesJoinAnOlderCatalog()
    {
        constexpr int kBeforeDepotTables = 32;
        QFETCH(QString, backend);
        std::optional<NewAndOlder> c;
        TRY_DB(c.emplace(backend, kBeforeDepotTables));
        Db& db = c->older.db();
        QVERIFY(!db.hasTable(QStringLiteral("SaleM")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO Stock (DepCD, ItmCD, Batch, MRP, Exp, Expiry, OPQty, OPFr, OPStc, BrQty, "
                                      "BrFr, BrStc, ClStc) VALUES ('D01', 'ITM01', 'B-7', 12.5, '03/2026', ?, 10, 2, 12, "
                                      "1, 0.5, 1.5, 7.125)"),
                       {QDate(2026, 3, 1)}));
        const QStringList stock = tableRows(db, {QStringLiteral("Stock")});
        TRY_DB(CatalogSchema::upgrade(db));
        QCOMPARE(db.describeSchema(), c->made.db().describeSchema());
        QCOMPARE(tableRows(db, {QStringLiteral("Stock")}), stock);

        const QString name30 = QStringLiteral("ZM-MANAGER OF THE WESTERN ZONE");
        QCOMPARE(name30.size(), 30);
        TRY_DB(db.exec(QStringLiteral("INSERT INTO SaleM (TrnType, DivCD, AcYr, VrNo, VrDate, DepCD, ZMNM, Pend_Amt, ROP) "
                                      "VALUES (20, 'PH', 1415, 123, ?, 'D01', ?, 1500.75, 'PEND')"),
                       {QDate(2015, 3, 31), name30}));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO SaleRetD (DivCD, DepCD, TrnType, AcYr, VrNo, ItmCD, Batch, Exp, MRP, Qty, "
                                      "Rea, Gross_Amt, TB) VALUES ('PH', 'D01', 25, 1415, 7, 'ITM01', 'B-7', '03/2026', 12.5, "
                                      "4.125, 'BR', 51.56, 'VN')")));
        const QVariantMap bill = db.row(QStringLiteral("SELECT ZMNM, DayEndLock, Pend_Amt, VrDate FROM SaleM"));
        QCOMPARE(bill.value(QStringLiteral("zmnm")).toString(), name30);
        QCOMPARE(bill.value(QStringLiteral("dayendlock")).toInt(), 0);
        QCOMPARE(bill.value(QStringLiteral("pend_amt")).toDouble(), 1500.75);
        QCOMPARE(bill.value(QStringLiteral("vrdate")).toDate(), QDate(2015, 3, 31));
        const QVariantMap line = db.row(QStringLiteral("SELECT Qty, MRP, TB FROM SaleRetD"));
        QCOMPARE(line.value(QStringLiteral("qty")).toDouble(), 4.125);
        QCOMPARE(line.value(QStringLiteral("mrp")).toDouble(), 12.5);
        QCOMPARE(line.value(QStringLiteral("tb")).toString(), QStringLiteral("VN"));
    }

    // The de-activation days of materials and accounts come out of an older catalog as the screens
    // read them: the untouched mask and empty texts as NULL, an imported "yyyy-mm-dd" turned round.
    void deactivationDaysTakeTheScreensForm_data() { addBackendRows(); }
    void deactivationDaysTakeTheScreensForm()
    {
        constexpr int kBeforeShownDays = 43;
        QFETCH(QString, backend);
        ScratchCatalog old(backend);
        Db& db = old.db();
        TRY_DB(CatalogSchema::upgrade(db, kBeforeShownDays));
        const struct {
            const char* code;
            const char* stored;
            const char* read; // nullptr: NULL
        } days[] = {{"0000001", "__/__/____", nullptr}, {"0000002", "", nullptr}, {"0000003", "  /  /    ", nullptr},
                    {"0000004", "2026-05-15", "15/05/2026"}, {"0000005", "15/05/2026", "15/05/2026"}};
        for (const auto& d : days) {
            TRY_DB(db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DAct_Dt) VALUES (?, 'M', ?)"),
                           {QString::fromLatin1(d.code), QString::fromLatin1(d.stored)}));
            TRY_DB(db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Name, DActDt) VALUES (?, 'A', ?)"),
                           {QString::fromLatin1(d.code), QString::fromLatin1(d.stored)}));
        }
        TRY_DB(CatalogSchema::upgrade(db));
        for (const auto& d : days)
            for (const char* sql : {"SELECT DAct_Dt FROM MstItem WHERE ItmCD = ?", "SELECT DActDt FROM MstAc WHERE Accode = ?"}) {
                const QVariant v = db.scalar(QLatin1String(sql), {QString::fromLatin1(d.code)});
                QVERIFY2(d.read ? v.toString() == QLatin1String(d.read) : v.isNull(), qPrintable(QLatin1String(d.code) + v.toString()));
            }
    }

    void newerCatalogIsRefused_data() { addBackendRows(); }
    void newerCatalogIsRefused()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        TRY_DB(CatalogSchema::build(cat.db()));
        TRY_DB(cat.db().exec(QStringLiteral("UPDATE SchemaVersion SET Version = ?"), {CatalogSchema::latestVersion() + 1}));
        try {
            CatalogSchema::upgrade(cat.db());
            QFAIL("a catalog of a newer build was accepted");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("newer build")), qPrintable(e.message()));
        }
    }

    // Creating a catalog builds its schema; an existing catalog is refused and left as it was.
    void createCatalogBuildsTheSchema_data() { addBackendRows(); }
    void createCatalogBuildsTheSchema()
    {
        QFETCH(QString, backend);
        const ServerSpec server = serverFor(backend);
        const QString name = uniqueCatalog(QStringLiteral("newcat"));
        TRY_DB(CatalogSchema::createCatalog(server, name));
        {
            auto db = Db::openCatalog(server, name);
            QCOMPARE(CatalogSchema::versionOf(*db), CatalogSchema::latestVersion());
            db->exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'ASSAY')"));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, CatalogSchema::createCatalog(server, name));
        {
            auto db = Db::openCatalog(server, name);
            QCOMPARE(db->scalar(QStringLiteral("SELECT Data FROM COMPDATA WHERE Code = 101")).toString(), QStringLiteral("ASSAY"));
        }
        Db::dropCatalog(server, name);
    }
};

QTEST_GUILESS_MAIN(TstCatalogSchema)
#include "tst_catalogschema.moc"
