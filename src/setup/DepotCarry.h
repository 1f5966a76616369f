#pragma once
#include "platform/Db.h"
#include "setup/SetupJob.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tarex {

// What a year's accounts and depot documents leave to the year after: the account openings taken
// from the balances of the depot account ledger (AmtTrans), and the depot tables thinned to what is
// still open, with the batch stock carried. The year close runs them on its new catalog, the
// carry-forward buttons again on the login catalog. Each runs inside its caller's transaction.

// An account's balance over its ledger rows: debits less credits, to two decimals.
struct AccountBalance {
    QString accode;
    double balance = 0;
};
// Every account that has ledger rows in the catalog, in code order, with its balance over all of
// them (every type and year the catalog holds).
QList<AccountBalance> accountBalances(Db& ledger);

// How a balance opens the next year: a credit balance (below 0) as its credit, a debit balance as its
// debit, both 0 for none; to two decimals (a balance that rounds to 0 opens with nothing).
struct OpeningAmounts {
    double credit = 0;
    double debit = 0;
};
OpeningAmounts openingAmounts(double balance);

// The CusSrNo of an opening row: the whole number that the account code begins with, without its
// leading zeros ("0001234" gives "1234", "12AB" "12"); "0" when it does not begin with a digit.
QString openingCusSrNo(const QString& accode);

// The year that the openings open: AcYr (its year code as a number), the date of the opening rows
// (1 April, its first day) and the site that writes them.
struct OpeningYear {
    int acYr = 0;
    QDate firstDay;
    QString siteCode;
};
// The opening year of a financial year "2015-2016" at a site: AcYr 1516, 2015-04-01. Throws DbError
// when the year is not two following years.
OpeningYear openingYearOf(const QString& years, const QString& siteCode);

// Writes the openings of the balances, account by account: the ledger's opening row (TrnType -1,
// division PH, voucher 0, "OPENING BALANCE", "OB"), the account's MstAc.OPCr and OPDr, and its
// AcOpenAmt row. The old openings are the caller's to remove first (the year close empties the whole
// ledger, the carry-forward only its opening rows). Progress: the number of accounts, "Account
// information transferring..." and the account in hand; nothing when there are no balances. A
// refused statement throws DbError naming the account.
void writeAccountOpenings(Db& catalog, const QList<AccountBalance>& balances, const OpeningYear& year,
                          JobProgress& progress);

// The depot purge and carry, in this order, each phase announced as its statements start: receipts
// kept only while pending, voucher entries, extra schemes, batch changes, purchases and their returns
// emptied; paid sales bills, sales returns and special notes deleted (unpaid headers stay, every sales
// and return line goes) with the credit note adjustments; stock inward, transfer and adjustment
// entries emptied; and the batch stock carried (OPQty and OPStc take ClStc, BrQty takes BrStc, OPFr
// and BrFr 0). A refused statement throws DbError naming the phase.
void purgeAndCarryDepotTables(Db& catalog, JobProgress& progress);

// The rows of the year `year` itself that the purge would delete (those with its year code, or dated
// inside it where a table has no year code): one text per table that holds any, "SaleD: 2 rows", in
// the purge's order; empty when there are none. The purge is for what earlier years left behind.
QStringList purgedRowsOfYear(Db& catalog, const OpeningYear& year);

} // namespace tarex
