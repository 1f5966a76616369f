/*
 * Creates the tables of a catalog and keeps the number of its schema in a one-row table beside
 * them. An empty catalog gets the whole script and the newest number at once; an older one goes
 * through the numbered steps above its own number. In both cases the number is written in the same
 * transaction as the tables it stands for, so the two cannot drift apart.
 */
#include "frame/CatalogSchema.h"
#include "frame/FirmRegistry.h"

namespace tarex::CatalogSchema {

namespace {

struct Migration {
    int version;
    const char* sql; // batches separated by lines holding only GO
};

// Numbered migrations, oldest first. Each brings a catalog of the number before it to its own number
// and creates exactly what sql/catalog.sql gained at that number. Never change a migration that has
// shipped: add a new one.
const Migration kMigrations[] = {
    {1, R"sql(
CREATE TABLE IF NOT EXISTS MSys (
    FSrNo INTEGER,
    years VARCHAR(9),
    lstqryupd VARCHAR(20),
    last_import_dt VARCHAR(16),
    last_export_dt VARCHAR(16),
    prev_soft_dt DATE,
    curr_soft_dt DATE,
    edt_pass VARCHAR(255)
);
GO
CREATE TABLE IF NOT EXISTS regcomp (
    compname VARCHAR(50),
    compip VARCHAR(50)
);
GO
CREATE TABLE IF NOT EXISTS COMPDATA (
    Code INTEGER NOT NULL,
    SrNo INTEGER NOT NULL,
    Data VARCHAR(200),
    PRIMARY KEY (Code, SrNo)
);
GO
)sql"},
};

const QString kVersionTable = QStringLiteral("SchemaVersion");

void ensureVersionTable(Db& db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SchemaVersion (Version INTEGER NOT NULL)"));
}

// Deletes before it inserts, so one row is left whatever was there. Call it inside a transaction:
// stopped between the two statements, the catalog would read as schema 0.
void recordVersion(Db& db, int version)
{
    ensureVersionTable(db);
    db.exec(QStringLiteral("DELETE FROM SchemaVersion"));
    db.exec(QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (?)"), {version});
}

} // namespace

// Takes the last entry of the array, so the migrations must stand in ascending order.
int latestVersion() { return std::end(kMigrations)[-1].version; }

int versionOf(Db& catalog)
{
    if (!catalog.hasTable(kVersionTable))
        return 0;
    const QVariant v = catalog.scalar(QStringLiteral("SELECT MAX(Version) FROM SchemaVersion"));
    // MAX over an empty table gives NULL, which counts as 0 just like a missing table.
    return v.isNull() ? 0 : v.toInt();
}

void build(Db& catalog)
{
    Transaction t(catalog);
    catalog.execScript(builtInScript(QStringLiteral(":/sql/catalog.sql")));
    recordVersion(catalog, latestVersion());
    t.commit();
}

int upgrade(Db& catalog, int target)
{
    if (target < 0)
        target = latestVersion();
    const int from = versionOf(catalog);
    // Tested before anything is written, and whatever `target` was asked for.
    if (from > latestVersion())
        throw DbError(QStringLiteral("The catalog %1 was made by a newer build of the program (schema %2; this "
                                     "build knows up to %3).\nPlease upgrade software version!...")
                          .arg(catalog.databaseName())
                          .arg(from)
                          .arg(latestVersion()));
    int ran = 0;
    for (const Migration& m : kMigrations) {
        // From 0 with a target of 1, migration 1 runs; from 1 it is skipped and upgrade() returns
        // 0.
        if (m.version <= from || m.version > target)
            continue;
        try {
            Transaction t(catalog);
            catalog.execScript(QString::fromUtf8(m.sql));
            recordVersion(catalog, m.version);
            t.commit();
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("The catalog %1 could not be brought up to schema %2: %3")
                              .arg(catalog.databaseName())
                              .arg(m.version)
                              .arg(e.message()));
        }
        ++ran;
    }
    return ran;
}

void createCatalog(const ServerSpec& server, const QString& catalog)
{
    // Stands outside the try: when the creation itself fails, nothing is dropped.
    Db::createCatalog(server, catalog);
    try {
        auto db = Db::openCatalog(server, catalog);
        build(*db);
    } catch (const DbError&) {
        // A failed drop is swallowed so that the caller gets the error that stopped the build.
        try {
            Db::dropCatalog(server, catalog);
        } catch (const DbError&) {
        }
        throw;
    }
}

} // namespace tarex::CatalogSchema
