#pragma once
#include "platform/Db.h"

#include <QString>

namespace tarex {

// The structure of a catalog (one firm and financial year) and how it grows from build to build.
//
// A catalog records the number of its schema in the table SchemaVersion. A new catalog is built from
// the new-catalog script sql/catalog.sql and stamped with the newest number. A catalog made by an
// older build is brought up to date at login by the numbered migrations of CatalogSchema.cpp, each
// run in one transaction with the new number. (The site's update scripts, VerP/VerD, are a separate
// series: they are fetched by the site and run afterwards.)
//
// To add tables in a later build:
//   1. append their CREATE TABLE / CREATE INDEX / CREATE VIEW statements to sql/catalog.sql;
//   2. add the next numbered migration to kMigrations in CatalogSchema.cpp creating the same, with
//      the same types (use CREATE TABLE IF NOT EXISTS);
// tst_catalogschema then checks, on SQLite and PostgreSQL, that a catalog of every older number
// migrated to the newest equals a fresh one.
namespace CatalogSchema {

// The newest schema number this build knows.
int latestVersion();
// The catalog's recorded schema number; 0 for a catalog that records none (an empty one).
int versionOf(Db& catalog);
// Builds the new-catalog script into an empty catalog and records the newest number, in one
// transaction.
void build(Db& catalog);
// Runs the migrations above the catalog's number up to `target` (the newest by default), each in its
// own transaction. Returns how many ran. Throws DbError when the catalog is newer than this build or
// a migration fails (that migration is rolled back; the ones before it stay).
int upgrade(Db& catalog, int target = -1);

// Creates the catalog on the server (or as a file of this workstation) and builds its schema; a
// catalog left half-made by a failure is dropped again. Throws DbError.
void createCatalog(const ServerSpec& server, const QString& catalog);

} // namespace CatalogSchema

} // namespace tarex
