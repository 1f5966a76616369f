#pragma once
#include "platform/Db.h"
#include "setup/SetupJob.h"

#include <QString>
#include <functional>

namespace tarex {

class LegacyDb;

// Repairs of the depot's sales, account, stock and tax tables and of the account master. The plant's
// own screens never write these tables; the buttons act on whatever rows the year close and the
// transfers from the earlier software put there, and each can run again at any time. Every repair
// runs in one transaction on the catalog: a statement the catalog refuses rolls the whole repair back
// and throws DbError saying where it stopped.
namespace DepotRepairs {

// A sale bill's replacement adjustment as it is written on the credit note it adjusts:
// "[SL/<division>/<year>/<bill>][REPL Bill Amt. <amount>] [<kind>/<division>/<note>][<note text>]".
struct Replacement {
    QString division;
    int acYr = 0, vrNo = 0;
    double amount = 0;
    QString kind; // the note's kind: "RNM", "RNR", "RMM" or "RMR"
    int noteVrNo = 0;
    QString noteText;
};
QString replacementText(const Replacement& r);

// "RNM/RMM/RMR": each sale bill of the year `acYr` that adjusts a replacement credit note ("RNM",
// "RNR", "RMM", "RMR") marks that note, the one of the bill's division and site (a head office holds
// several sites' bills), of its kind, year and number, paid by the bill, with the adjustment text. For "RNM" and "RMM" the amount and text are
// the bill's ReplMBL and ReplMCN, for the other two ReplRBL and ReplRCN. Returns the notes marked.
int markReplacementNotes(Db& catalog, int acYr);

// "New CN Update": each sale bill that adjusts an ordinary credit note ("CNN", "CNS") still held on
// the bill is paired with that note (the bill's division and site, the note's kind, type 25, year
// and number) in SLSRCNAdj, under the bill's site, and both documents are cleared of the adjustment. A bill whose note is not
// there stays as it is. Returns the pairs written; a second run finds none.
int moveCreditNoteAdjustments(Db& catalog, JobProgress& progress);

// "HQ - MR Update in Sale": the five sales-hierarchy codes of every sale bill and credit note from
// its account (NULL for a document whose account is not in MstAc).
void stampSalesHierarchy(Db& catalog);

// "Purhcase Update": purchase account 0010000 becomes 0040000 and 0020000 becomes 0050000 in the
// purchase headers and the purchase ledger lines (TrnType 10), the purchase side's CusSrNo too.
void recodePurchaseAccounts(Db& catalog);

// "Stock Update": the closing stock of every key of Stock (site, material, batch, expiry, MRP),
// material by material, set to the sum of its movements (Stk_UpDt). A key found on several rows is
// put on one, holding their openings and breakage added up and the key's closing stock, so that it
// is never counted twice. Returns the rows set.
int recalcDepotStock(Db& catalog, JobProgress& progress);

// The state whose tax structure "Update Tax Structure" copies.
inline constexpr const char* kTaxState = "28";
// "Update Tax Structure": one MstSt row of the state for each material whose division has a tax
// structure (DetStTax) for it, when the state is in MstState and MstSt has no row of that state and
// material yet; rows already there stay as they are. Returns the rows added.
int addStateTaxRows(Db& catalog, const QString& state, JobProgress& progress);

// "Update A/c From Acconova": each account of the earlier software's MstAc (but consignees 049 and
// 111), by consignee and stockist, copies its name, addresses, phones, licences, tax numbers and
// dates, credit days, CST exemption and state onto the catalog's accounts of the same consignee and
// stockist. Texts are trimmed, a missing text written empty and a missing date 1 January 1900; a
// missing name keeps the catalog's. Returns the source accounts read.
int updateAccountsFromLegacy(Db& legacy, Db& catalog, JobProgress& progress);

// The buttons' jobs on the logged-in catalog, with their end messages.
SetupJob replacementJob();        // "Updation completed."
SetupJob creditNoteJob();         // "CN Updation completed."
SetupJob salesHierarchyJob();     // "Sales & Sales Return Updation completed."
SetupJob purchaseAccountsJob();   // "Updatation Done."
SetupJob depotStockJob();         // "Stock Update Successfully...."
SetupJob stateTaxJob();           // "Process completed succesfully"
// The source's database and server are read from the frame's boxes when the button is clicked.
struct AccountSource {
    QString database, server;
};
SetupJob accountsJob(LegacyDb& legacy, std::function<AccountSource()> source); // "Process completed."

} // namespace DepotRepairs

} // namespace tarex
