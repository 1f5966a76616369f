#include "setup/YearClose.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "catalog/WorkingDays.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/TransferNames.h"
#include "setup/DepotCarry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarex {

YearCloseFiles yearCloseFiles(const QString& folder, const QString& firmName, const QString& siteCode,
                              const QString& yearCode, const NextYear& next)
{
    const QDir dir(folder);
    YearCloseFiles f;
    f.safety = dir.filePath(depotCatalogName(siteCode, yearCode) + QStringLiteral(".BAK"));
    f.transfer = dir.filePath(next.catalog + QStringLiteral(".BAK"));
    const QString headOffice = TransferNames::headOfficeBackupName(firmName, siteCode, next.yearCode);
    f.headOffice = dir.filePath(headOffice);
    f.archive = dir.filePath(QFileInfo(headOffice).completeBaseName() + QStringLiteral(".zip"));
    return f;
}

namespace {
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The head-office backup and its archive, as far as this close wrote them; removed again when the
// close fails, so that no backup of a catalog that was dropped is ever sent on.
struct HeadOfficeFiles {
    const YearCloseFiles& files;
    bool backup = false;
    bool archive = false;
    void removeWritten() const
    {
        if (backup)
            QFile::remove(files.headOffice);
        if (archive)
            QFile::remove(files.archive);
    }
};

void takeHeadOfficeBackup(Db& next, HeadOfficeFiles& written)
{
    const YearCloseFiles& f = written.files;
    written.backup = true; // the backup replaces an earlier file of its name from its first step on
    jobStep(QStringLiteral("Backing up the new catalog for the head office to %1").arg(shown(f.headOffice)),
            [&] { next.backupTo(f.headOffice); });
    jobStep(QStringLiteral("Archiving the head-office backup into %1").arg(shown(f.archive)), [&] {
        Archive::write(f.archive, {f.headOffice});
        written.archive = true;
        const QString entry = QFileInfo(f.headOffice).fileName();
        if (!Archive::entries(f.archive).contains(entry))
            throw DbError(QStringLiteral("the archive does not hold %1 after it was written.").arg(entry));
    });
}
} // namespace

QString closeYearIntoNewCatalog(Db& registry, Db& current, const YearCloseRequest& r, JobProgress& progress)
{
    const NextYear& next = r.target.year;
    const OpeningYear opening = openingYearOf(next.years, r.siteCode);
    const YearCloseFiles files =
        yearCloseFiles(DataFolder::folder(QStringLiteral("Backup")), r.firmName, r.siteCode, r.yearCode, next);
    HeadOfficeFiles written{files};
    progress.setPlace(QStringLiteral("Taking Backup..."));
    try {
        return createRegisteredYear(registry, r.target, progress, [&](Db& catalog, JobProgress& p) {
            jobStep(QStringLiteral("Backing up the year %1 to %2").arg(r.curYear, shown(files.safety)),
                    [&] { current.backupTo(files.safety); });
            jobStep(QStringLiteral("Backing up the year %1 for the new catalog to %2").arg(r.curYear, shown(files.transfer)),
                    [&] { current.backupTo(files.transfer); });
            p.setPlace(QStringLiteral("Working please wait..."));
            jobStep(QStringLiteral("Restoring %1 into the new catalog %2").arg(shown(files.transfer), next.catalog),
                    [&] {
                        catalog.restoreFrom(files.transfer);
                        const int restored = CatalogSchema::versionOf(catalog), closed = CatalogSchema::versionOf(current);
                        if (restored != closed)
                            throw DbError(QStringLiteral("the restored catalog records schema %1 where the closed year records %2.")
                                              .arg(restored)
                                              .arg(closed));
                    });

            Transaction work(catalog);
            p.setPlace(QStringLiteral("Updating Accounts..."));
            // The balances come from the restored copy: the closed year's ledger exactly as it was backed up.
            QList<AccountBalance> balances;
            jobStep(QStringLiteral("Reading the account balances of the year %1").arg(r.curYear),
                    [&] { balances = accountBalances(catalog); });
            jobStep(QStringLiteral("Emptying the account ledger of the new catalog %1").arg(next.catalog), [&] {
                catalog.exec(QStringLiteral("DELETE FROM AmtTrans"));
                catalog.exec(QStringLiteral("DELETE FROM AcOpenAmt"));
            });
            writeAccountOpenings(catalog, balances, opening, p);
            purgeAndCarryDepotTables(catalog, p);
            // The working dates belong to the year: the new one starts on its first day.
            jobStep(QStringLiteral("Setting the working date of the new catalog %1 to %2")
                        .arg(next.catalog, opening.firstDay.toString(QStringLiteral("dd/MM/yyyy"))),
                    [&] { WorkingDays::startYear(catalog, next.years, opening.firstDay); });
            jobStep(QStringLiteral("Saving the openings of the new catalog %1").arg(next.catalog), [&] { work.commit(); });

            takeHeadOfficeBackup(catalog, written);
        }, {files.headOffice, files.archive});
    } catch (...) {
        written.removeWritten();
        throw;
    }
}

SetupJob yearCloseJob()
{
    SetupJob job;
    job.name = QStringLiteral("Year close");
    job.clearsProgress = true;
    job.restartsProgram = true;
    job.work = [](JobProgress& progress) {
        Session& s = session();
        YearCloseRequest r;
        r.target.fsrNo = s.firm.srNo;
        r.target.server = s.serverSpec();
        r.target.year = nextYearOf(s.curYear, s.yearCode, s.firm.siteCode);
        r.firmName = s.firm.firmName;
        r.siteCode = s.firm.siteCode.trimmed();
        r.curYear = s.curYear;
        r.yearCode = s.yearCode;
        const QString note = closeYearIntoNewCatalog(s.registry(), s.catalogConn(), r, progress);
        return withNote(QStringLiteral("New year creation completed"), note);
    };
    return job;
}

} // namespace tarex
