/*
 * Checks on each back end that a catalog ends up with the same schema whether it is built at once
 * or upgraded step by step, that a catalog with a higher version is refused, and that creating a
 * catalog never replaces an existing one. The tests drive the static CatalogSchema calls on
 * scratch catalogs and judge the result by the stored version and by describeSchema(). Each test
 * makes its own catalogs, so they share no data and can run in any order.
 */
#include "TestSupport.h"
#include "frame/CatalogSchema.h"

#include <QTest>

using namespace tarex;
using namespace tarex::test;

class TstCatalogSchema : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // A catalog made by any older build, migrated at login, has exactly the structure of a new one.
    void migratedCatalogEqualsFreshOne_data() { addBackendRows(); }
    void migratedCatalogEqualsFreshOne()
    {
        QFETCH(QString, backend);
        ScratchCatalog fresh(backend);
        TRY_DB(CatalogSchema::build(fresh.db()));
        QCOMPARE(CatalogSchema::versionOf(fresh.db()), CatalogSchema::latestVersion());
        const QStringList want = fresh.db().describeSchema();
        // Two empty descriptions would compare equal below, so this first proves that
        // describeSchema() reports columns for tables known to exist.
        for (const char* table : {"msys", "regcomp", "compdata"})
            QVERIFY2(want.filter(QStringLiteral("column %1.").arg(QLatin1String(table))).size() > 0, table);

        // From an empty catalog and from each step but the newest (the series may skip numbers).
        const QList<int> steps = CatalogSchema::versions();
        for (int i = 0; i < steps.size(); ++i) {
            // With steps 1, 2 and 4 the starts are 0, 1 and 2. From 1 the upgrade must then run 3
            // - 1 = 2 steps, namely 2 and 4.
            const int from = i == 0 ? 0 : steps.at(i - 1);
            ScratchCatalog old(backend);
            TRY_DB(CatalogSchema::upgrade(old.db(), from));
            QCOMPARE(CatalogSchema::versionOf(old.db()), from);
            int ran = -1;
            TRY_DB(ran = CatalogSchema::upgrade(old.db()));
            QCOMPARE(ran, int(steps.size()) - i);
            QCOMPARE(old.db().describeSchema(), want);
            // A second upgrade must find nothing to do, since an upgrade may meet a catalog that
            // is already current.
            TRY_DB(ran = CatalogSchema::upgrade(old.db()));
            QCOMPARE(ran, 0);
        }
    }

    void newerCatalogIsRefused_data() { addBackendRows(); }
    void newerCatalogIsRefused()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        TRY_DB(CatalogSchema::build(cat.db()));
        // One above the latest is the smallest version this build doesn't know.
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
            // The block drops this handle before createCatalog() is called again on the same name.
            auto db = Db::openCatalog(server, name);
            QCOMPARE(CatalogSchema::versionOf(*db), CatalogSchema::latestVersion());
            db->exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'ASSAY')"));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, CatalogSchema::createCatalog(server, name));
        {
            auto db = Db::openCatalog(server, name);
            // The row stored before the refused call is still there, so the refusal came before
            // anything was rebuilt.
            QCOMPARE(db->scalar(QStringLiteral("SELECT Data FROM COMPDATA WHERE Code = 101")).toString(), QStringLiteral("ASSAY"));
        }
        Db::dropCatalog(server, name);
    }
};

QTEST_GUILESS_MAIN(TstCatalogSchema)
#include "tst_catalogschema.moc"
