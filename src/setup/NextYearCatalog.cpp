#include "setup/NextYearCatalog.h"
#include "catalog/CatalogSchema.h"
#include "catalog/LoginYear.h"
#include "catalog/Session.h"
#include "platform/UnfinishedCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarex {

namespace {
const QString kDepotPrefix = QStringLiteral("TRXDIST");

bool fourDigits(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}$"));
    return re.match(s).hasMatch();
}

QString registeredCatalog(Db& registry, int fsrNo, const QString& years)
{
    const QVariant dbn = registry.scalar(QStringLiteral("SELECT DBN FROM CYEAR WHERE FSrNo = ? AND Years = ?"), {fsrNo, years});
    return dbn.isValid() ? QStringLiteral(" (catalog %1)").arg(dbn.toString()) : QString();
}

bool yearRegistered(Db& registry, int fsrNo, const QString& years)
{
    return registry.scalar(QStringLiteral("SELECT COUNT(*) FROM CYEAR WHERE FSrNo = ? AND Years = ?"), {fsrNo, years}).toInt() > 0;
}

DbError yearRefused(Db& registry, const YearTarget& t)
{
    return DbError(QStringLiteral("The year %1 is already registered for this firm%2; nothing was created.")
                       .arg(t.year.years, registeredCatalog(registry, t.fsrNo, t.year.years)));
}
} // namespace

QString shiftYearCode(const QString& yearCode, int years)
{
    if (!fourDigits(yearCode))
        return {};
    auto shifted = [years](const QString& two) {
        const int n = ((two.toInt() + years) % 100 + 100) % 100;
        return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    };
    return shifted(yearCode.left(2)) + shifted(yearCode.right(2));
}

QString depotCatalogName(const QString& siteCode, const QString& yearCode) { return kDepotPrefix + siteCode + yearCode; }

NextYear nextYearOf(const QString& curYear, const QString& yearCode, const QString& siteCode)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{4})$"));
    const auto m = re.match(curYear.trimmed());
    if (!m.hasMatch() || m.captured(2).toInt() != m.captured(1).toInt() + 1)
        throw DbError(QStringLiteral("The financial year \"%1\" is not two following years such as 2014-2015.").arg(curYear));
    if (yearCode != yearCodeOf(curYear.trimmed()))
        throw DbError(QStringLiteral("The year code \"%1\" is not that of the financial year %2.").arg(yearCode, curYear));
    const int second = m.captured(2).toInt();
    NextYear n;
    n.years = QStringLiteral("%1-%2").arg(second).arg(second + 1);
    n.yearCode = shiftYearCode(yearCode, 1);
    n.catalog = depotCatalogName(siteCode.trimmed(), n.yearCode);
    return n;
}

QString withNote(const QString& ending, const QString& note) { return note.isEmpty() ? ending : ending + QLatin1Char('\n') + note; }

QString lastAppliedScript(Db& registry, int fsrNo)
{
    return registry.scalar(QStringLiteral("SELECT MAX(LstQryUpd) FROM VERUPD WHERE FSrNo = ?"), {fsrNo}).toString();
}

namespace {
bool markedUnfinished(Db& registry, int fsrNo, const QString& catalog)
{
    return registry.scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG WHERE FSrNo = ? AND DBN = ?"), {fsrNo, catalog}).toInt() > 0;
}

void unmark(Db& registry, int fsrNo, const QString& catalog)
{
    registry.exec(QStringLiteral("DELETE FROM NEWCATALOG WHERE FSrNo = ? AND DBN = ?"), {fsrNo, catalog});
}

// Removes what an attempt that did not end left of the catalog: the catalog with its restore copy
// and the files it wrote. Returns what was there, for the user to be told.
QStringList removeUnfinished(const YearTarget& t, const QStringList& attemptFiles)
{
    QStringList removed;
    jobStep(QStringLiteral("Removing the unfinished catalog %1 of an earlier attempt").arg(t.year.catalog), [&] {
        removed = dropUnfinishedCatalog(t.server, t.year.catalog);
        for (const QString& f : attemptFiles) {
            if (!QFileInfo::exists(f))
                continue;
            if (!QFile::remove(f))
                throw DbError(QStringLiteral("the file %1 cannot be removed.").arg(QDir::toNativeSeparators(f)));
            removed << QDir::toNativeSeparators(f);
        }
    });
    return removed;
}
} // namespace

QString createRegisteredYear(Db& registry, const YearTarget& t, JobProgress& progress, const CatalogFill& fill,
                             const QStringList& attemptFiles)
{
    const QString& name = t.year.catalog;
    if (!Db::validCatalogName(name))
        throw DbError(QStringLiteral("\"%1\" cannot name a catalog (letters, digits and \"_\" only); nothing was created.").arg(name));
    if (yearRegistered(registry, t.fsrNo, t.year.years))
        throw yearRefused(registry, t);
    QString note;
    if (markedUnfinished(registry, t.fsrNo, name)) {
        const QStringList removed = removeUnfinished(t, attemptFiles);
        if (!removed.isEmpty())
            note = QStringLiteral("An earlier attempt that did not end had left the catalog %1 unfinished; it was removed (%2) "
                                  "and made again.")
                       .arg(name, removed.join(QStringLiteral(", ")));
    } else {
        bool exists = false;
        jobStep(QStringLiteral("Looking for the catalog %1 on %2").arg(name, t.server.display()),
                [&] { exists = Db::catalogExists(t.server, name); });
        if (exists)
            throw DbError(QStringLiteral("The catalog %1 already exists on %2; nothing was created.").arg(name, t.server.display()));
        // From here until its year is registered the catalog is an unfinished one: an attempt that
        // does not end leaves it to the next one to remove.
        jobStep(QStringLiteral("Noting the catalog %1 as being made").arg(name), [&] {
            Transaction tr(registry);
            registry.exec(QStringLiteral("INSERT INTO NEWCATALOG (FSrNo, DBN) VALUES (?, ?)"), {t.fsrNo, name});
            tr.commit();
        });
    }

    try {
        jobStep(QStringLiteral("Creating the catalog %1").arg(name), [&] { Db::createCatalog(t.server, name); });
    } catch (...) {
        // Not made by this attempt (another may have made it meanwhile): never removed on its behalf.
        try {
            unmark(registry, t.fsrNo, name);
        } catch (...) {
        }
        throw;
    }
    try {
        {
            std::unique_ptr<Db> catalog;
            jobStep(QStringLiteral("Opening the new catalog %1").arg(name), [&] { catalog = Db::openCatalog(t.server, name); });
            if (fill)
                fill(*catalog, progress);
        } // the new catalog's connection is closed before the year is offered (and before a drop)
        jobStep(QStringLiteral("Registering the year %1").arg(t.year.years), [&] {
            Transaction tr(registry);
            if (yearRegistered(registry, t.fsrNo, t.year.years))
                throw yearRefused(registry, t);
            registry.exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN, LstQryUpd) VALUES (?, ?, ?, ?)"),
                          {t.fsrNo, t.year.years, name, lastAppliedScript(registry, t.fsrNo)});
            unmark(registry, t.fsrNo, name); // finished: from now on never removed
            tr.commit();
        });
    } catch (const DbError& e) {
        QString message = e.message();
        try {
            dropUnfinishedCatalog(t.server, name);
            unmark(registry, t.fsrNo, name);
        } catch (const DbError& dropped) {
            message += QStringLiteral("\nThe half-made catalog %1 could not be removed: %2\nIt is removed when the same work "
                                      "is run again.")
                           .arg(name, dropped.message());
        }
        throw DbError(message, e.nativeCode());
    } catch (...) {
        try {
            dropUnfinishedCatalog(t.server, name);
            unmark(registry, t.fsrNo, name);
        } catch (...) {
        }
        throw;
    }
    return note;
}

QString createNextYearCatalog(Db& registry, const YearTarget& target, JobProgress& progress)
{
    return createRegisteredYear(registry, target, progress, [&target](Db& catalog, JobProgress&) {
        jobStep(QStringLiteral("Building the tables of the catalog %1").arg(target.year.catalog),
                [&] { CatalogSchema::build(catalog); });
    });
}

SetupJob newCatalogJob(std::function<void(const QString&)> showName)
{
    SetupJob job;
    job.name = QStringLiteral("New database creation");
    job.work = [showName = std::move(showName)](JobProgress& progress) {
        Session& s = session();
        YearTarget t;
        t.fsrNo = s.firm.srNo;
        t.server = s.serverSpec();
        t.year = nextYearOf(s.curYear, s.yearCode, s.firm.siteCode);
        if (showName)
            showName(t.year.catalog);
        const QString note = createNextYearCatalog(s.registry(), t, progress);
        return withNote(QStringLiteral("New database creation completed"), note);
    };
    return job;
}

} // namespace tarex
