#pragma once
#include "platform/Db.h"

#include <QString>

namespace tarex {

// The structure of a catalog (one firm and financial year) and how it grows from build to build.
//
// The new-catalog script sql/catalog.sql is a series of numbered schema steps, each opened by a line
// "-- @schema N". A new catalog runs them all and records the newest number in the table
// SchemaVersion; a catalog made by an older build runs, at login, the steps above the number it
// records, each in one transaction with its number. (The site's update scripts, VerP/VerD, are a
// separate series: they are fetched by the site and run afterwards.)
//
// To change the schema in a later build, append a new step at the end of sql/catalog.sql (CREATE
// TABLE, ALTER TABLE ... ADD COLUMN, CREATE INDEX ...); never edit a step that has shipped.
// tst_catalogschema checks, on SQLite and PostgreSQL, that a catalog of every older number brought up
// to date equals a new one.
namespace CatalogSchema {

// The newest schema number this build knows.
int latestVersion();
// Every schema number this build knows, oldest first (the series may skip a number).
QList<int> versions();
// The catalog's recorded schema number; 0 for a catalog that records none (an empty one).
int versionOf(Db& catalog);
// The catalog's name as a user knows it ("TRXPLNT0011314"), whatever the back end keeps it under.
QString displayName(Db& catalog);
// What to tell a user whose catalog lacks what a job needs: "The catalog X needs bringing up to date
// (<what>): log in to its firm and year once with this build, then run <job> again."
QString outOfDateMessage(const QString& catalogName, const QString& what, const QString& job);
// Throws DbError (outOfDateMessage) when the catalog records a schema number below `step`, the step
// that gave it what `job` reads or writes.
void requireStep(Db& catalog, int step, const QString& job);

// Builds the new-catalog script into an empty catalog and records the newest number, in one
// transaction.
void build(Db& catalog);
// Runs the migrations above the catalog's number up to `target` (the newest by default), each in its
// own transaction; a catalog then at the newest number gets every missing movement journal trigger
// back (MovementJournal::ensureTriggers). Returns how many migrations ran. Throws DbError when the catalog is newer than this build or
// a migration fails (that migration is rolled back; the ones before it stay).
int upgrade(Db& catalog, int target = -1);

// Creates the catalog on the server (or as a file of this workstation) and builds its schema; a
// catalog left half-made by a failure is dropped again. Throws DbError. With the firm's state code,
// the catalog is a standalone one and also gets its starter masters (below).
void createCatalog(const ServerSpec& server, const QString& catalog, const QString& standaloneStateCd = {});

// The starter masters of a standalone catalog: what the head office's master import brings to a
// site, and what no screen creates, in the least form a single installation needs to work through
// the screens alone. The master import replaces them with the head office's rows.
//  - one head quarter (MstHQ) in the firm's own state, so that the city screen can save cities;
//  - the test type "IP" (COMPDATA list 102), which the test request, sample and report screens offer.
// Written in the caller's transaction.
void writeStarterMasters(Db& catalog, const QString& ownStateCd);
// The head quarter of the starter masters: its code, and the name it is given for a state.
inline constexpr int kStarterHeadQuarter = 1;
QString starterHeadQuarterName(const QString& stateCd);
// True while the catalog's masters are the ones written at its creation as a standalone catalog,
// that is no head office's master import has replaced them: the starter head quarter is still there.
// A catalog without it (fed by a head office, or made by an earlier build) keeps to the head office's
// rules: finished products come only with the master import.
bool standaloneMasters(Db& catalog);

} // namespace CatalogSchema

} // namespace tarex
