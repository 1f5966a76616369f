#pragma once
#include "platform/Db.h"
#include "setup/SetupJob.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tarex {

// The plant's repairs, run by the system administrator from the setup window: each walks the
// catalog's plant documents, lots or materials and puts one kind of figure right. Every one runs in
// one transaction on the catalog it is given, all values bound: a statement the catalog refuses
// stops it with the step named and nothing it did stays. None asks a question; each may run as
// often as wanted and gives the same result on unchanged data.

// "Rate Update": the rates of every receipt line go onto the rows of the same receipt (rows with the
// line's material, batch, months and receipt note number and date), each in the unit the row is kept
// in. The test requests (testreq) take the invoice rate (Rate) and the landed rate (LPRate), both per
// receipt unit; the lots the invoice rate, and as their rate the landed rate while untested and the
// rate per issue unit their release gives them once released (issueUnitRate: the landed rate divided
// by the conversion ratio of the line's own first test request, 1 when there is none); the batch
// record, other issue, other return, re-test and adjustment lines that rate per issue unit. A line
// without a landed rate (0 or empty, as before GST) or booked straight into its lot's closing stock
// leaves its rows as they are. Then each lot no receipt line names (an opening lot) and that has a
// rate gives it to the rows of its receipt: the test requests take its rate and its invoice rate
// (kept when the lot has none), the batch record and other issue lines its rate. Returns the
// receipt lines read.
int updateReceiptRates(Db& db, JobProgress& progress);

// What the inward check did.
struct InwardCheck {
    int inserted = 0; // test requests entered for sampled receipt lines that had none
    int ratios = 0;   // requests whose conversion ratio was set from their material
    // The sampled lines left without a request, their request number of the year being another
    // sample's: one text each, naming the sample, its material and batch and the other sample.
    QStringList skipped;
};
// "Inward to TR Check": every sampled receipt line (smpno not 0) whose sample (number, date and bill
// type) has no three-step test request, nor its A.R. number when it has one, gets one, entered as a release already made: transferred
// (trlock 1, so the three-step transfer never takes it), its four remark and name columns "-", the
// year the calendar year of the sample date, the sample quantity the material's test weight. It
// carries the decision the lot's own request (testreqgen, found by the line's receipt identity) was
// given, approved or rejected, and "U-Material Undertest" when none was: no decision is made here.
// A line whose request number of the year another sample's request holds (both request series start
// at 1 every year) gets none and is listed in `skipped`. Then the conversion ratio of every request
// neither transferred nor decided by quality control (its A.R. number still a placeholder, no QC user
// on it), and of every such release row, is set to its material's OUnit; a material whose OUnit is 0
// or empty leaves its requests alone, and a request already transferred or passed keeps its ratio.
// `user` stamps the rows.
InwardCheck checkInwardRequests(Db& db, const QString& user, JobProgress& progress);

// "Plant Stock Update": the closing stock (ClStc) of every lot of every material that is not finished
// goods (mode "FG"), at every site, set to the sum of its movements per full lot key. A lot without
// movements keeps its closing stock. Stops, nothing changed, when a lot's documents give out more
// than it took in. Progress: "Updating Stock...", then "Updating Plant Stock of <name>" per material.
// Returns the number of materials.
int updatePlantStock(Db& db, JobProgress& progress);

// The plant catalogs the capsule distributor's stock is verified from, and their server.
struct CapsuleSources {
    ServerSpec server;
    QStringList catalogs;
};
// From the settings CapsuleStock/Catalogs (names separated by commas; by default TRXPLNT0011314,
// TRXPLNT0011415, TRXPLNT0021314 and TRXPLNT0021415, in that order) and CapsuleStock/Server (unset:
// the server of the firm's own catalogs).
CapsuleSources capsuleSources();
// "Capsule Distributor Stock Varification": the category and print description of the capsule
// distributor's batch record lines (those whose record was made out to account 0000364 or 2010000)
// in each source catalog, in order, are gathered into TmpSale and copied onto the receipt lines, lots
// and batch record lines of the same material, batch and expiry; where two pairs are found for one
// batch, the last in the order of material, batch, expiry, category and print description stays.
// Every catalog is opened and read before anything is written: one that will not open or read, or
// that is below the schema step that gave it the category and print description, stops
// the job, named. Returns the rows gathered.
int verifyCapsuleStock(Db& db, const CapsuleSources& sources, JobProgress& progress);

// A capsule's colours and size as its name gives them: "RED/YELLOW-2" is colour 1 RED, colour 2
// YELLOW and size 2. Colour 1 is the text before the first "/"; in the rest, the text before the first
// "#" (or, when there is none, the first "-") is colour 2 and the text after it the size. Each part
// trimmed; a part the name does not give is not set.
struct CapsuleName {
    std::optional<QString> color1, color2, size;
};
CapsuleName capsuleName(const QString& name);
// "Capsule Division CP Color1 / Color2 / Size Update": Color1, Color2 and Size of every material of
// division "CP" set from its name as capsuleName() cuts it; what the name does not give stays.
// Returns the materials changed.
int updateCapsuleColours(Db& db, JobProgress& progress);

// "Rate Update for Capsule Distributor": DivRt holds, for every material with a receipt line, the
// invoice rate of its last line in the order of material, receipt note date, year, number and line.
// Returns the materials written.
int updateCapsuleRates(Db& db, JobProgress& progress);

// The buttons' jobs on the logged-in catalog, with their end messages.
SetupJob rateUpdateJob();      // "Updates done"
// "Updates done", followed by the samples the check left without a request.
QString inwardCheckEnding(const InwardCheck& done);
SetupJob inwardCheckJob();     // inwardCheckEnding
SetupJob plantStockJob();      // "Stock Update Successfully....", the progress line emptied
SetupJob capsuleStockJob();    // "Process of Capsule Distributor Stock Varification completed.", emptied
SetupJob capsuleColourJob();   // "Process Completed"
SetupJob capsuleRateJob();     // "Updation Completed"

} // namespace tarex
