#pragma once
#include "platform/Db.h"

#include <QString>

namespace tarex::MovementJournal {

// The movement journal: every kind of stock movement (frame/StockMovementKinds.h) summed per lot,
// kind, day and year, kept by triggers on the documents' tables, so that it always holds what the
// kinds' own queries over the documents give. The stock statements read it in place of a million
// document lines.
//
//   PlntLotKey  (LotID, DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt): a lot's key.
//   PlntLotMove (LotID, GNM, VrDate, AcYr, Qty): the signed quantity (into stock positive) of the
//               kind's movements of the lot on that day in that year, in thousandths of the unit
//               (kQtyScale: the documents' three decimals as whole numbers, which a double holds and
//               sums exactly up to 2^53, and both back ends sum fast).
//               A movement without a date is dated kNoDate (after every period); a kind without a
//               year has year 0. The kind is kept as a number (kindNumber), which a statement
//               compares a dozen times a row at less cost than a text.
//
// A trigger on each table a kind reads takes the changed row's old contribution out of the journal
// and puts its new one in, computed by the kind's own expressions from the row and the other table
// of the kind's join. A lot has one LotID. On the server the rows an INSERT adds are put in once for
// the statement, all together.
//
// A schema step that adds a kind, or changes what a kind reads, installs the journal again.

// The change log, written by the same triggers while the catalog keeps one (a year being closed, and
// closed): StockChanges (Seq, TrnType, DivCD, VrNo, VrDate, and the lot's key columns) takes a row for
// each stock document a changed row belongs to (its type, division, number and date, as the kind reads
// them; the opening excepted) and for each lot added, changed or gone (its key, the rest empty), old
// and new alike, in the order written. The log is kept while StockChangeWatch (StartedOn, LogFrom: the
// last entry before it began) holds a row; with none, a trigger costs one look at that empty table.
inline const QString kChangeTable = QStringLiteral("StockChanges");
inline const QString kChangeWatch = QStringLiteral("StockChangeWatch");

inline const QString kKeyTable = QStringLiteral("PlntLotKey");
inline const QString kMoveTable = QStringLiteral("PlntLotMove");
inline const QString kNoDate = QStringLiteral("9999-12-31");
inline constexpr int kQtyScale = 1000;

// A kind's two-letter code as the journal keeps it: the first letter's character code times 256 plus
// the second's ("OU" is 79 * 256 + 85). Throws DbError for a code that is not two ASCII letters.
int kindNumber(QStringView code);
// The code of a kind's number ("" for a number no code gives).
QString kindCode(int number);

// Creates the journal's tables and indexes that are missing; changes no row. Runs in the caller's
// transaction.
void createTables(Db& db);
// Creates the tables when missing, (re)creates the triggers and sums every kind's movements into the
// journal again. Runs in the caller's transaction.
void install(Db& db);
// Drops the triggers, for a bulk load of documents that then calls install().
void removeTriggers(Db& db);
// Whether a statement reads the journal's rows and sums them as they come (the embedded database,
// where a row read costs less than SQL's own summing of it) rather than asking the database for the
// sums (a server, which sums them where they lie, on a connection of their own).
bool sumsAsItReads(Db& db);

// Empties the journal and sums every kind's movements into it again (one material's lots only, when
// a code is given).
void refill(Db& db, const QString& itemCode = {});

// The check: the lots (of one material, when a code is given) whose journal differs from what the
// kinds' own queries sum from the documents, per kind, day and year; one text per lot naming the lot
// and its first difference, sorted. Empty when the journal is true.
QStringList differences(Db& db, const QString& itemCode = {});
// Rebuilds the journal from the documents (one material's lots only, when a code is given) in one
// transaction: a damaged journal is made true again.
void rebuild(Db& db, const QString& itemCode = {});

// The journal's triggers the catalog lacks (a table copied to widen a column loses its triggers, and
// an update script may drop them): their names, sorted; empty when every one exists.
QStringList missingTriggers(Db& db);
// Run when a catalog is opened: when any trigger is missing, installs the journal again (tables,
// triggers, and the journal summed again from the documents, which moved unseen meanwhile) in one
// transaction. Returns the names that were missing.
QStringList ensureTriggers(Db& db);

} // namespace tarex::MovementJournal
