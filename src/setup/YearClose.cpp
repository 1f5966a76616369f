#include "setup/YearClose.h"
#include "catalog/CatalogSchema.h"
#include "catalog/ClosedYear.h"
#include "catalog/ServerYears.h"
#include "catalog/Session.h"
#include "catalog/WorkingDays.h"
#include "platform/Archive.h"
#include "platform/BackupRoute.h"
#include "platform/DataFolder.h"
#include "platform/TransferNames.h"
#include "platform/UnfinishedCatalog.h"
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

// The new catalog backed up for the head office and archived, each file noted with the attempt before
// it is written: when the close fails, now or killed, the file goes with the catalog, so that no
// backup of a catalog that was dropped is ever sent on.
void takeHeadOfficeBackup(Db& next, const YearCloseFiles& f, MakingAttempt& attempt, const std::function<bool()>& stopped)
{
    attempt.notesFile(f.headOffice);
    jobStep(QStringLiteral("Backing up the new catalog for the head office to %1").arg(shown(f.headOffice)),
            [&] { takeBackup(next, f.headOffice, stopped); });
    attempt.notesFile(f.archive);
    jobStep(QStringLiteral("Archiving the head-office backup into %1").arg(shown(f.archive)), [&] {
        Archive::write(f.archive, {f.headOffice});
        const QString entry = QFileInfo(f.headOffice).fileName();
        if (!Archive::entries(f.archive).contains(entry))
            throw DbError(QStringLiteral("the archive does not hold %1 after it was written.").arg(entry));
    });
}
} // namespace

YearCloseRequest closeOfTheLoginYear(const Session& s)
{
    YearCloseRequest r;
    r.target.fsrNo = s.firm.srNo;
    r.target.server = s.serverSpec();
    r.target.year = nextYearOf(s.curYear, s.yearCode, s.firm.siteCode);
    r.firmName = s.firm.firmName;
    r.siteCode = s.firm.siteCode.trimmed();
    r.curYear = s.curYear;
    r.yearCode = s.yearCode;
    return r;
}

QString closeYearIntoNewCatalog(Db& registry, Db& current, const YearCloseRequest& r, JobProgress& progress)
{
    const NextYear& next = r.target.year;
    const OpeningYear opening = openingYearOf(next.years, r.siteCode);
    const YearCloseFiles files =
        yearCloseFiles(DataFolder::folder(QStringLiteral("Backup")), r.firmName, r.siteCode, r.yearCode, next);
    progress.setPlace(QStringLiteral("Taking Backup..."));
    // What the new catalog is made from: the closed year's catalog, every row of it. A retry after a
    // kill registers a whole catalog only while the year still gives the mark the restore gave.
    const SourceMark closingYear = [&current] { return contentMark(current); };
    YearTarget target = r.target;
    target.files = {files.headOffice, files.archive};
    bool logStarted = false;
    const auto fill = [&](Db& catalog, JobProgress& p, MakingAttempt& attempt) {
        // From here on the year logs its changed stock documents and lots: what its backup does not
        // hold, the new year's login finds there.
        jobStep(QStringLiteral("Starting the change log of the year %1").arg(r.curYear),
                [&] { logStarted = watchClosingYear(current, formatStamp(current.serverNow())); });
        jobStep(QStringLiteral("Backing up the year %1 to %2").arg(r.curYear, shown(files.safety)),
                [&] { takeBackup(current, files.safety, r.stopped); });
        // The new catalog is made from a copy of that very backup: the safety copy holds exactly what
        // the new year was made from, and the year is read once.
        jobStep(QStringLiteral("Copying the backup of the year %1 for the new catalog to %2").arg(r.curYear, shown(files.transfer)), [&] {
            if (QFileInfo::exists(files.transfer) && !QFile::remove(files.transfer))
                throw DbError(QStringLiteral("the earlier file %1 cannot be replaced.").arg(shown(files.transfer)));
            if (!QFile::copy(files.safety, files.transfer))
                throw DbError(QStringLiteral("%1 cannot be copied to %2.").arg(shown(files.safety), shown(files.transfer)));
        });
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
        // The year exactly as it was backed up and restored, before the close changes anything in it.
        jobStep(QStringLiteral("Marking what the new catalog %1 was made from").arg(next.catalog),
                [&] { attempt.madeFrom = contentMark(catalog); });

        Transaction work(catalog);
        // Whose catalog it is, and what it was made from, kept for good: the new year's login tells
        // when the closed year changes after this.
        jobStep(QStringLiteral("Recording what the new catalog %1 was made from").arg(next.catalog), [&] {
            const QDateTime now = catalog.serverNow();
            // The firm's state goes on as the closed year recorded it.
            const auto closedOwner = catalogOwner(catalog);
            writeCatalogOwner(catalog, {r.firmName, r.siteCode, next.years, now.date(), closedOwner ? closedOwner->stateCd : QString()});
            // The closed year's catalog by the name the firm's years are registered with.
            QString closedName =
                registry.scalar(QStringLiteral("SELECT DBN FROM CYEAR WHERE FSrNo = ? AND Years = ?"), {r.target.fsrNo, r.curYear}).toString().trimmed();
            if (closedName.isEmpty())
                closedName = CatalogSchema::displayName(current);
            recordClosedFrom(catalog, catalog, {r.curYear, closedName, attempt.madeFrom, formatStamp(now)});
        });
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
    };
    QString note;
    try {
        note = createRegisteredYear(registry, target, progress, fill, closingYear, [&](Db& named, MakingAttempt& attempt) {
            // Under the catalog's own name: a restore of the backup that makes its database makes this one.
            takeHeadOfficeBackup(named, files, attempt, r.stopped);
        });
    } catch (const DbError& e) {
        // The catalog this run made is gone again: the year needs no log for it.
        if (logStarted)
            try {
                unwatchClosingYear(current);
            } catch (const DbError&) {
            }
        if (e.nativeCode() == Db::kCancelled)
            throw DbError(QStringLiteral("The backup was cancelled, so the year %1 was not closed: nothing of that backup was "
                                         "kept, no catalog of the year %2 was made and the year %1 is as it was.\n(%3)")
                              .arg(r.curYear, next.years, e.message()),
                          Db::kCancelled);
        throw;
    }
    // The year is registered: the closed catalog says so to every save in it from now on.
    try {
        jobStep(QStringLiteral("Marking the year %1 as closed into %2").arg(r.curYear, next.years), [&] {
            markClosedInto(current, {next.years, next.catalog, formatStamp(current.serverNow()), thisWorkstation()});
        });
    } catch (const DbError& e) {
        return withNote(note, QStringLiteral("The year %1 is closed, but its catalog could not be marked so (%2): a workstation "
                                             "logged in to %1 is told at its first save only after its next login.")
                                  .arg(r.curYear, e.message()));
    }
    return note;
}

SetupJob yearCloseJob()
{
    SetupJob job;
    job.name = QStringLiteral("Year close");
    job.clearsProgress = true;
    job.restartsProgram = true;
    job.work = [](JobProgress& progress) {
        Session& s = session();
        const QString note = closeYearIntoNewCatalog(s.registry(), s.catalogConn(), closeOfTheLoginYear(s), progress);
        return withNote(QStringLiteral("New year creation completed"), note);
    };
    return job;
}

} // namespace tarex
