#pragma once
#include "platform/Db.h"
#include "setup/NextYearCatalog.h"
#include "setup/SetupJob.h"

#include <QString>
#include <functional>

namespace tarex {

struct Session;

// The files a year close leaves in a backup folder (the data folder's Backup).
struct YearCloseFiles {
    QString safety;     // TRXDIST<site><year code>.BAK: the closed year's catalog as the close found it
    QString transfer;   // <new catalog>.BAK: the copy the new catalog is restored from
    QString headOffice; // HO-BK-<firm>-<site>-<next code>.BAK: the new catalog for the head office
    QString archive;    // the head-office backup's zip archive beside it
};
YearCloseFiles yearCloseFiles(const QString& folder, const QString& firmName, const QString& siteCode,
                              const QString& yearCode, const NextYear& next);

// A close of the login year: the firm and site, the year and the catalog it closes.
struct YearCloseRequest {
    YearTarget target; // the firm, its server and the next year with its catalog
    QString firmName;
    QString siteCode;
    QString curYear;  // "2014-2015"
    QString yearCode; // "1415"
    // Asked while its backups are written (takeBackup): a close on the catalog alone stops at it as at
    // the Cancel of a window's route.
    std::function<bool()> stopped;
};

// Closes the year into a catalog of its own for the next year. The current catalog is only read: its
// safety backup is taken and copied as the transfer backup, the new catalog is created, the transfer backup
// restored into it and checked; then, in one transaction on the new catalog, the account ledger and
// its openings are emptied and the openings of the next year written from the closed year's balances,
// and the depot tables are purged and carried, and the new catalog records whose it is and what it
// was made from (ClosedYear.h); then, once it has its own name, it is backed up for the head office
// under that name and the backup archived and read back; the year is registered in CYEAR last. The new catalog's
// system record names the new year, whose first day becomes both working dates, in the transaction
// of the openings. A next year or a finished catalog that already exists is refused by name before
// anything is made. Any failure drops the new catalog, writes no year, removes the head-office files
// it wrote and throws DbError naming the step; the current year stays as it was and the close can
// simply be run again. A backup of the close cancelled (the request's stop, or Cancel of the route a
// window installed) stops it so too: nothing of that backup is kept, no year is made, and the DbError
// of the code Db::kCancelled says so. A second close or new catalog of the same catalog is refused while this one
// runs. A close that did not end (killed, a crash) left its catalog under its attempt's own name:
// the next close, or a new catalog of the year, removes it with the head-office files it noted first.
// A whole catalog it left is registered by the next close only while the closed year still holds
// exactly what that close read (every row and the structure, contentMark); otherwise it is removed
// with its files and the year closed again. The close returns a note saying what it found (empty
// when there was nothing to settle).
QString closeYearIntoNewCatalog(Db& registry, Db& current, const YearCloseRequest& request, JobProgress& progress);

// The close of the logged-in year: its firm, site, year and the next year's catalog.
YearCloseRequest closeOfTheLoginYear(const Session& session);

// "Current year closing + New year creation" for the logged-in firm and year: ends with "New year
// creation completed" and the restart, after which the login offers the new year first.
SetupJob yearCloseJob();

} // namespace tarex
