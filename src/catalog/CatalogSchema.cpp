#include "catalog/CatalogSchema.h"
#include "catalog/FirmRegistry.h"
#include "catalog/MovementJournal.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tarex::CatalogSchema {

namespace {

struct Step {
    int version;
    QString sql; // batches separated by lines holding only GO
};

// The numbered steps of the new-catalog script, oldest first: each begins at a line "-- @schema N".
QList<Step> schemaSteps()
{
    static const QList<Step> steps = [] {
        static const QRegularExpression marker(QStringLiteral("^--\\s*@schema\\s+(\\d+)\\s*$"));
        QList<Step> out;
        const QStringList lines = builtInScript(QStringLiteral(":/sql/catalog.sql")).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const auto m = marker.match(line.trimmed());
            if (m.hasMatch()) {
                const int n = m.captured(1).toInt();
                if (!out.isEmpty() && n <= out.last().version)
                    throw DbError(QStringLiteral("The catalog script's schema steps are out of order at %1.").arg(n));
                out.append({n, QString()});
            } else if (!out.isEmpty()) {
                out.last().sql += line + QLatin1Char('\n');
            }
        }
        if (out.isEmpty())
            throw DbError(QStringLiteral("The catalog script holds no schema step."));
        return out;
    }();
    return steps;
}

const QString kVersionTable = QStringLiteral("SchemaVersion");

// A step holding this line installs the movement journal (its triggers are made from the movement
// kinds, in each back end's own trigger language) after its own statements.
const QString kInstallJournal = QStringLiteral("-- @install movement journal");
// A step holding this line makes the journal's tables and indexes that are missing (a new index in
// the back end's own form), leaving its rows and triggers as they are.
const QString kJournalTables = QStringLiteral("-- @make movement journal tables");

void runStep(Db& catalog, const QString& sql)
{
    catalog.execScript(sql);
    if (sql.contains(kInstallJournal))
        MovementJournal::install(catalog);
    else if (sql.contains(kJournalTables))
        MovementJournal::createTables(catalog);
}

void ensureVersionTable(Db& db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SchemaVersion (Version INTEGER NOT NULL)"));
}

void recordVersion(Db& db, int version)
{
    ensureVersionTable(db);
    db.exec(QStringLiteral("DELETE FROM SchemaVersion"));
    db.exec(QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (?)"), {version});
}

} // namespace

int latestVersion() { return schemaSteps().last().version; }

QList<int> versions()
{
    QList<int> out;
    for (const Step& s : schemaSteps())
        out << s.version;
    return out;
}

int versionOf(Db& catalog)
{
    if (!catalog.hasTable(kVersionTable))
        return 0;
    const QVariant v = catalog.scalar(QStringLiteral("SELECT MAX(Version) FROM SchemaVersion"));
    return v.isNull() ? 0 : v.toInt();
}

QString displayName(Db& catalog) { return QFileInfo(catalog.databaseName()).completeBaseName().toUpper(); }

QString outOfDateMessage(const QString& catalogName, const QString& what, const QString& job)
{
    return QStringLiteral("The catalog %1 needs bringing up to date (%2): log in to its firm and year once with this build, "
                          "then run \"%3\" again. Nothing was changed.")
        .arg(catalogName, what, job);
}

void requireStep(Db& catalog, int step, const QString& job)
{
    const int have = versionOf(catalog);
    if (have < step)
        throw DbError(outOfDateMessage(displayName(catalog),
                                       QStringLiteral("it is at schema step %1, and \"%2\" needs step %3").arg(have).arg(job).arg(step),
                                       job));
}

void build(Db& catalog)
{
    Transaction t(catalog);
    runStep(catalog, builtInScript(QStringLiteral(":/sql/catalog.sql")));
    recordVersion(catalog, latestVersion());
    t.commit();
}

int upgrade(Db& catalog, int target)
{
    if (target < 0)
        target = latestVersion();
    const int from = versionOf(catalog);
    if (from > latestVersion())
        throw DbError(QStringLiteral("The catalog %1 was made by a newer build of the program (schema %2; this "
                                     "build knows up to %3).\nPlease upgrade software version!...")
                          .arg(catalog.databaseName())
                          .arg(from)
                          .arg(latestVersion()));
    int ran = 0;
    for (const Step& m : schemaSteps()) {
        if (m.version <= from || m.version > target)
            continue;
        try {
            Transaction t(catalog);
            runStep(catalog, m.sql);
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
    // Every catalog opened at the newest schema has the whole movement journal: a trigger lost since
    // (a table copied to widen a column, an update script) is put back and the journal summed again.
    if (versionOf(catalog) == latestVersion() && catalog.hasTable(MovementJournal::kMoveTable))
        MovementJournal::ensureTriggers(catalog);
    return ran;
}

namespace {
// The audit name of the starter masters: they are written by the catalog's creation, not by a user.
const QString kStarterBy = QStringLiteral("NEW CATALOG");
} // namespace

QString starterHeadQuarterName(const QString& stateCd)
{
    return QStringLiteral("HEAD QUARTER ") + stateCd.trimmed().toUpper();
}

void writeStarterMasters(Db& catalog, const QString& ownStateCd)
{
    const QString stamp = catalog.serverNow().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    const QString state = ownStateCd.trimmed().toUpper();
    catalog.exec(QStringLiteral("INSERT INTO MstHQ (HQCD, HQNM, StateCD, Add_By, Add_Dt) VALUES (?, ?, ?, ?, ?)"),
                 {kStarterHeadQuarter, starterHeadQuarterName(state), state, kStarterBy, stamp});
    catalog.exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (102, 1, 'IP')"));
}

bool standaloneMasters(Db& catalog)
{
    return catalog.scalar(QStringLiteral("SELECT COUNT(*) FROM MstHQ WHERE HQCD = ? AND Add_By = ?"),
                          {kStarterHeadQuarter, kStarterBy})
               .toInt() > 0;
}

void createCatalog(const ServerSpec& server, const QString& catalog, const QString& standaloneStateCd)
{
    Db::createCatalog(server, catalog);
    try {
        auto db = Db::openCatalog(server, catalog);
        build(*db);
        if (!standaloneStateCd.trimmed().isEmpty()) {
            Transaction t(*db);
            writeStarterMasters(*db, standaloneStateCd);
            t.commit();
        }
    } catch (const DbError&) {
        try {
            Db::dropCatalog(server, catalog);
        } catch (const DbError&) {
        }
        throw;
    }
}

} // namespace tarex::CatalogSchema
