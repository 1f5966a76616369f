#pragma once
#include "platform/Db.h"
#include "setup/SetupJob.h"

#include <QString>
#include <functional>

namespace tarex {

// The financial year that follows a login year, and the name of the catalog made for it.
struct NextYear {
    QString years;    // "2015-2016"
    QString yearCode; // "1516"
    QString catalog;  // "TRXDIST0011516"
};

// A year code moved by whole years, each of its two two-digit years on its own and kept to two digits
// ("1415" by 1 gives "1516", "0809" gives "0910", "9900" gives "0001"); empty when the code is not
// four digits.
QString shiftYearCode(const QString& yearCode, int years);
// The catalogs the setup window makes and looks up: "TRXDIST", the site code and the year code.
QString depotCatalogName(const QString& siteCode, const QString& yearCode);
// The year after the login year "2014-2015" with the year code "1415" at the site: 2015-2016,
// TRXDIST<site>1516. Throws DbError when the year is not two following years "yyyy-yyyy" or the code
// is not that year's.
NextYear nextYearOf(const QString& curYear, const QString& yearCode, const QString& siteCode);

// The last update script applied to any catalog of the firm: its greatest VERUPD.LstQryUpd in text
// order; empty when the firm has none.
QString lastAppliedScript(Db& registry, int fsrNo);

// Where a new financial year goes: the firm (REGFIRM.SrNo), the server of its catalogs and the year.
struct YearTarget {
    int fsrNo = 0;
    ServerSpec server;
    NextYear year;
};

// Fills a newly created catalog on its own connection; throws DbError naming the step that failed.
using CatalogFill = std::function<void(Db& catalog, JobProgress& progress)>;

// Makes a further financial year of the firm: refuses, naming it and making nothing, a year already
// registered for the firm or a catalog that already exists and was not left unfinished by an attempt
// of this workstation; notes the catalog as being made (NEWCATALOG) and creates it (a file of this
// workstation or a database of the firm's server, never through the login catalog's connection);
// lets `fill` build it on a connection of its own, closed when it is done; and only then registers
// the year in CYEAR with the firm's last applied update script, in the transaction that takes the
// note away, so that the login offers it. Any failure after the catalog was created drops it again
// and writes no row; the DbError says which step failed (and when the half-made catalog could not be
// removed). A catalog an attempt that did not end left unfinished (a crash, a kill) is removed first,
// on a server after its sessions are ended, with its restore copy and `attemptFiles` (files such an
// attempt writes): the returned note says what was removed (empty when nothing was).
QString createRegisteredYear(Db& registry, const YearTarget& target, JobProgress& progress, const CatalogFill& fill,
                             const QStringList& attemptFiles = {});

// The next year's empty catalog: created, built from the new-catalog script and registered. Returns
// createRegisteredYear's note.
QString createNextYearCatalog(Db& registry, const YearTarget& target, JobProgress& progress);

// A job's end message with a note on a second line (none when the note is empty).
QString withNote(const QString& ending, const QString& note);

// "Create New Database for TarexERP" for the logged-in firm and year: the next year's empty catalog,
// ending with "New database creation completed" and no restart. `showName` is told the catalog's
// name as soon as it is known.
SetupJob newCatalogJob(std::function<void(const QString&)> showName);

} // namespace tarex
