#pragma once
#include "platform/Db.h"
#include "setup/SetupJob.h"

#include <QString>

namespace tarex {

// The schema upgrade buttons. The changes they once made in place (the manufacturer's name on batch
// rates, sale bills' hierarchy names 30 wide, the head quarter code of accounts with the head-quarter
// sales views, the tax base of sales lines, the eight customer-class flags of scheme lines) are steps
// of the catalog schema, which every catalog has been brought up to at login. The buttons check that
// their change is there, say so, and change nothing; only "D-Update Sale" still does work: the tax
// base refilled from the state taxes.
namespace SchemaButtons {

// What each schema change consists of: the columns (table.column) and views it needs. A catalog that
// lacks one of them throws DbError naming it.
void requireMfgName(Db& catalog);      // MstRate.MfgName
void requireHierarchyNames(Db& catalog); // the five name columns of SaleM
void requireHeadQuarter(Db& catalog);  // MstAc.HQCD, the views HQSLView and HQSRView
void requireSchemeFlags(Db& catalog);  // DScheme.DDIS .. DSUP

// The tax base of every sales line (SaleD) and sales return line (SaleRetD) refilled from the state
// tax of its material in `state` (MstSt): its TaxBase followed by "N" when tax on free goods (TOF) is
// 0 and "T" otherwise; NULL when the state has no row for the material. The staging copies (TSaleD,
// TSaleRetD) are left with TB NULL. One transaction. A tax base longer than one character, which the
// two characters of TB cannot hold with its letter, refuses the refill (DbError naming the material)
// before anything changes. Returns the lines given a tax base.
int refillTaxBase(Db& catalog, const QString& state);

// The buttons' jobs on the logged-in catalog.
SetupJob mfgNameJob();         // no message
SetupJob hierarchyWidthJob();  // "Updation Complete"
SetupJob headQuarterJob();     // says the code and the views are already there
SetupJob taxBaseJob();         // "Process Completed"
SetupJob schemeFlagsJob();     // says the flags are already there

} // namespace SchemaButtons

} // namespace tarex
