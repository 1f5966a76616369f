#pragma once
#include "platform/Db.h"
#include "setup/SetupJob.h"

#include <QString>
#include <functional>
#include <memory>

namespace tarex {

// After a year close the depot works in the new year while entries may still be made in the closed
// one. These routines bring the closed year's results into the login catalog again: the account
// openings from its ledger balances, the depot purge and stock carry, and its pending customer
// receipts; and they repair the openings in place. Each runs in one transaction on the login
// catalog: a failure anywhere leaves the openings, receipts and depot tables as they were. The closed
// year's catalog is only read, on a connection of its own.

// The login year and where its catalogs are.
struct LoginYearContext {
    int fsrNo = 0;        // REGFIRM.SrNo of the firm
    ServerSpec server;    // the server of the firm's catalogs
    QString catalog;      // the login catalog
    QString curYear;      // "2015-2016"
    QString yearCode;     // "1516"
    QString siteCode;     // "001"
    QString firmName;
};
// The logged-in firm and year.
LoginYearContext loginYearContext();

// The financial year before "2015-2016": "2014-2015". Throws DbError when the year is not two
// following years.
QString previousYears(const QString& curYear);
// The name the catalog of the year before the login year is looked up under: TRXDIST, the site code
// and the year code before, two digits each (1516 at 001 gives TRXDIST0011415).
QString previousCatalogName(const QString& siteCode, const QString& yearCode);

// The catalog of the year before the login year: the one of its name when it exists, else the one
// the firm's CYEAR row of that year names (a first year named otherwise). Throws DbError, changing
// nothing, when there is neither or when it is the login catalog itself.
QString findPreviousCatalog(Db& registry, const LoginYearContext& year);

// The previous year's catalog, found and opened on a connection of its own.
std::unique_ptr<Db> openPreviousCatalog(Db& registry, const LoginYearContext& year);

// Replaces the login catalog's openings by the closing balances of the previous year's ledger: every
// opening row (TrnType -1) of the ledger and every AcOpenAmt row goes, then each account with ledger
// rows in the previous year gets its opening row (AcYr and 1 April of the login year), its MstAc
// openings and its AcOpenAmt row. An account without them keeps its MstAc openings. Progress:
// "Updating Accounts...", then the accounts as they are written. Runs in the caller's transaction.
void replaceAccountOpenings(Db& login, Db& previous, const LoginYearContext& year, JobProgress& progress);

// "Account Opening Update": the openings replaced, in one transaction.
void transferAccountOpenings(Db& registry, Db& login, const LoginYearContext& year, JobProgress& progress);

// "New Year Data Transfer": the openings replaced and the depot tables purged and carried, in one
// transaction; then the login catalog is backed up for the head office to
// HO-BK-<firm>-<site>-<year code>.BAK in `backupFolder`, replacing an earlier one. Returns that
// backup's path. A failed backup throws after the data work was saved and says so. Refused, changing
// nothing and naming the tables and their rows, when the purge would delete documents of the login
// year itself (purgedRowsOfYear): it is for what the year before left behind.
QString transferNewYearData(Db& registry, Db& login, const LoginYearContext& year, const QString& backupFolder,
                            JobProgress& progress);

// "Opening Update for Credit in (-)" without its check: credit openings entered below 0 turned
// positive in MstAc, in the ledger and in AcOpenAmt, in one transaction. Debits and positive credits
// stay.
void turnCreditOpeningsPositive(Db& login);

// "A/c Opening Update": AcOpenAmt rebuilt, in one transaction, from the MstAc openings of every
// account (a missing figure counts 0). Returns the number of accounts written.
int rebuildOpeningAmounts(Db& login);

// "Transfer voucher from last year to current year": the customer receipts of the previous year and
// earlier (AcYr up to its year code) replaced by the pending receipts (PendAmt not 0) of the previous
// catalog, whatever their year, then the openings replaced, all in one transaction. The login year's
// receipts stay. Progress: "Tranferring Vouchers...", then as the openings. Returns the number of
// receipts copied.
int transferPendingReceipts(Db& registry, Db& login, const LoginYearContext& year, JobProgress& progress);

// The buttons' jobs for the logged-in firm and year, with their end messages.
SetupJob newYearDataJob();   // "Data transfer completed", then the restart
SetupJob openingUpdateJob(); // "Succesfully added"
// With `fromPreviousYear` true at the click the openings come from the previous year, else the
// credits are turned positive; "Opening update done" either way, and the catalog stays open.
SetupJob creditOpeningJob(std::function<bool()> fromPreviousYear);
SetupJob acOpeningJob(); // no message
SetupJob voucherJob();   // "Succesfully added", then "Voucher update done"

} // namespace tarex
