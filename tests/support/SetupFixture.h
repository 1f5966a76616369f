#pragma once
#include "RecordedProgress.h"
#include "platform/Db.h"
#include "setup/SetupJob.h"

#include <QStringList>

namespace tarex::test {

// A depot year's accounts and documents in a catalog, at the site, under the year code `acYr`:
// - accounts 0001500 (MstAc openings credit 5), B000700 (debit 7) and C000001 (10 and 20, with its
//   AcOpenAmt row and no ledger row);
// - ledger rows that leave 0001500 with 1500.75 in credit and B000700 square;
// - one unpaid and one paid sales bill with a line each, one pending and one settled receipt, one
//   open and one paid special credit note, a purchase and an extra scheme;
// - one batch stock row of FG1 (opening 10 and 12, closing 40).
void seedDepotYear(Db& db, int acYr, const QString& siteCode);

// Runs a setup job's work without a window; returns the message of the DbError it stopped with,
// empty when it ended well.
QString jobFailure(const SetupJob& job, JobProgress& progress);

} // namespace tarex::test
