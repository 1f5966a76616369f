#pragma once
#include "platform/Db.h"
#include "setup/SetupJob.h"

#include <QDate>
#include <QString>
#include <functional>

namespace tarex {

class LegacyDb;

// A site changing over from the earlier accounting software ("Acconova") takes last year's open
// items over once: the pending bills and credit notes, the batch stock and every account's opening
// (depot sites), or the opening stock lots (the plant); and the item codes of the code merge list
// (CodeMrg) replace the old ones. Each transfer writes the catalog in one transaction: a refusal or a
// failed statement leaves the catalog as it was and throws DbError saying where it stopped.
namespace LastYearTransfer {

// The year the site changes over from: the year before the login year.
struct ChangeOver {
    int acYr = 0;          // its year code: 1314 for the login year 2014-2015
    QDate cutOff;          // the day before it began: 31/03/2013
    int loginYearCode = 0; // 1415
    QDate openingDay;      // the first day of the login year, the date of the account openings
    QString site;          // the site code the rows are written under
};
// The change-over of the login year ("2014-2015") at a site. Throws DbError for a year that is not
// two following years.
ChangeOver changeOverOf(const QString& curYear, const QString& siteCode);

// The number of an earlier software's voucher: the whole number after its first character ("A123"
// gives 123, blanks around it ignored); -1 when the rest is no whole number.
int voucherNumber(const QString& vrNo);

// The depot transfer:
// - each pending bill (LYearOS) with each adjustment line that refers to it: one bill of SaleM in the
//   change-over year, pending by the line's unadjusted amount;
// - in the earlier software, every credit-note line (book "6A") takes its header's date (adjdocm);
// - each credit-note line dated after the cut-off: one credit note "CNN" of SaleRetM in that year;
// - each opening stock row (opstok): one batch stock row of Stock (no expiry: 01/1901), rows of one
//   site, material, batch, expiry month and MRP added up on one row;
// - each account of MstAc: one opening row in AmtTrans of the login year, its debit or credit the
//   difference of its pending bills and pending credit notes of SaleM and SaleRetM (all of them);
// - then the item recode.
// The credit-note dates are written in one transaction of the earlier software's database, which
// ends with the catalog's. Refused, writing nothing, when a run went before (a second one would double
// the bills, the stock and the openings): SaleM or SaleRetM holds bills or credit notes of the
// change-over year, AmtTrans the change-over's account openings of the login year, or Stock a batch
// stock row of the source's (same item, batch and expiry month at the site); and when a voucher
// number is none (named). `user` and `stamp` fill Add_By and Add_Dt.
// Progress: "Account information transferring...", "CN information transferring...",
// "Transferring stock...", then the recode's.
void transferDepot(Db& legacy, Db& catalog, const ChangeOver& year, const QString& user, const QString& stamp,
                   JobProgress& progress);

// The plant transfer: each opening stock row with a batch rate (mstrate of its item and batch) gives
// an opening lot of this site in plntstock, manufactured in the month of its rates; rows of one lot
// add up, and a row counts once however many rates its batch has. The lot takes the kind "P", the
// category "--", the row's MRP and no breakage; its manufacturer is none (-99), its receipt note 0
// and A.R. number empty, its receipt note and A.R. dates the cut-off day. Returns the number of lots
// written (0, and nothing done, when no row has a batch rate). Refused, writing nothing, when the
// rates of a batch differ in their manufacturing month, or when a lot exists already (a second run).
// Progress: "Transferring stock...", one position a lot.
int transferPlant(Db& legacy, Db& catalog, const ChangeOver& year, JobProgress& progress);

// The item recode: each mapping of CodeMrg, in OCode order, gives its new code (NCode) to the rows of
// the old one in TmpMStrate, Stock, plntstock, SaleD, PurD and SaleRetD, all in one transaction (the
// caller's, when it has one). Refused, naming the mapping and changing nothing, when it would make
// two stock lots or two batch stock rows one, or when the plant's documents name the old code. An
// empty code merge list changes nothing. Returns the number of mappings; progress
// "Update in proccessing...", one position a mapping.
int recodeItems(Db& catalog, JobProgress& progress);

// The frame's buttons, for the logged-in user, firm and year; `database` is read at the click and
// opened on the firm's own server.
SetupJob depotJob(LegacyDb& legacy, std::function<QString()> database);  // "Transfer completed."
SetupJob plantJob(LegacyDb& legacy, std::function<QString()> database);  // no message
SetupJob recodeJob();                                                    // no message

} // namespace LastYearTransfer

} // namespace tarex
