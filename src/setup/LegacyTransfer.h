#pragma once
#include "platform/Db.h"
#include "setup/SetupJob.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace tarex {

class LegacyDb;

// The change-over from the earlier accounting software ("Acconova"): its manufacturers, schemes and
// batch rates are first copied into the catalog's staging tables (TmpMstOrgMfg, TmpMScheme,
// TmpDScheme, TmpMStrate; TmpMstst is emptied), then each replaces its catalog master one step at a
// time. Only the new item codes of the code merge list (CodeMrg) reach the catalog. Every step runs
// in one transaction on the database it writes: a refused statement rolls the whole step back and
// throws DbError saying where it stopped. A step with nothing to write refuses (DbError) before it
// changes anything, so a master is never emptied by a step run too early.
namespace LegacyTransfer {

// The item codes the batch rates leave behind: the group whose codes begin with "02", and these.
extern const QStringList kExcludedRateItems;
// The lowest scheme number step 1 takes.
inline constexpr int kFirstScheme = 608;

// Step 1: empties the five staging tables and fills the first four from the earlier software's
// mstorgmfg, mscheme and dscheme (schemes numbered kFirstScheme and above) and mstrate (without the
// excluded items), then recodes the staged rates' item codes through CodeMrg, mapping by mapping in
// OCode order. Flags are staged as 1, 0 or NULL. Progress: each table's rows under its caption.
void stage(Db& legacy, Db& catalog, JobProgress& progress);

// Step 2: MScheme and DScheme replaced by the staged schemes: each header under its whole number,
// with its lines whose item code is a new code of CodeMrg, under the same number and numbered from 1
// (DDIS from allow_distr, DDST from allow_stk, the other classes 0). A header keeps its row without
// any such line. Refused when TmpMScheme is empty.
void updateSchemes(Db& catalog, const QString& user, JobProgress& progress);
// Step 3: MstRate replaced by the staged rates of new item codes, rows alike in every column once;
// a missing expiry or manufacture date is 1 January 1901, a missing manufacturer -99. Refused when
// no staged rate has a new item code.
void updateBatchRates(Db& catalog, JobProgress& progress);
// Step 4: MstOrgMfg replaced by the "none" manufacturer (-99, ".") and the staged ones, by the number
// of their code and their trimmed name. Refused when TmpMstOrgMfg is empty.
void updateManufacturers(Db& catalog, const QString& user, JobProgress& progress);
// "Update State": MstSt replaced, state by state (MstState), by the staged state taxes of new item
// codes, numbered from 1 in each state. Refused when no staged row qualifies (nothing in the system
// fills TmpMstst; a site that needs it fills it before).
void updateStateTaxes(Db& catalog, JobProgress& progress);

// "Add More Scheme": copies the earlier software's schemes numbered `from` to `to` (with their lines)
// inside its own database, under new numbers that follow the highest scheme number of the catalog's
// MScheme, each written as three blanks and the number ("   1"), valid from `validFrom` to `validTo`.
// Returns how many schemes were copied; refused when none is numbered in the range.
struct SchemeCopy {
    int from = 0, to = 0;
    QDate validFrom, validTo;
};
int copySchemes(Db& legacy, Db& catalog, const SchemeCopy& copy, JobProgress& progress);

// The account groups of a database's MstAc that the transfer frame compares: the direct parties
// (consignee "000", named "Direct Party") and each distributor consignee (type DDIS or DDIG), in code
// order, each with the name of its first account and its highest stockist number.
struct AccountGroup {
    QString code, name, last;
};
QList<AccountGroup> accountGroups(Db& db);

// The whole number of a scheme ("608", "   1"); -1 for a text that is none.
int schemeNumber(const QVariant& v);

// The jobs behind the frame's buttons, for the logged-in user and catalog. The source's names are
// read when the button is clicked.
struct LegacySource {
    QString database, server;
};
// The earlier software's database reopened on the source's names; DbError says which name is wrong.
Db& openSource(LegacyDb& legacy, const LegacySource& source);
SetupJob stageJob(LegacyDb& legacy, std::function<LegacySource()> source);
SetupJob updateSchemesJob();
SetupJob updateBatchRatesJob();
SetupJob updateManufacturersJob();
SetupJob updateStateTaxesJob();
SetupJob copySchemesJob(LegacyDb& legacy, std::function<LegacySource()> source, std::function<SchemeCopy()> copy);

} // namespace LegacyTransfer

} // namespace tarex
