#pragma once
#include "RestartingServer.h"
#include "TestSupport.h"
#include "platform/Db.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarex::test {

// The depot firm "Delta Pharma" at site 001, its year 2014-2015 and the catalog its close makes.
inline const QString kLoginYear = QStringLiteral("2014-2015");
inline const QString kNextYear = QStringLiteral("2015-2016");
inline const QString kNextCatalog = QStringLiteral("TRXDIST0011516");
inline const QString kSite = QStringLiteral("001");

// A file of the data folder's backup folder.
QString backupFile(const QString& name);

// The firm's registered rows of the year `years`.
int yearRows(const QString& years);

// The tables the close writes in the new catalog; every other table reaches it as it stood.
extern const QStringList kCarriedTables;
// The catalog's tables but `left` (lower-case names).
QStringList tablesBut(Db& db, const QStringList& left);
QStringList plantTables(Db& db);

// The year and its working dates as MSys holds them: "2015-2016 2015-04-01 2015-04-01".
QString dates(Db& db);

// Logs the firm's system administrator in to 2014-2015 as "Delta Pharma" at site 001; why it was
// refused, empty when it was not.
QString logInToTheYear(const RegisteredFirm& firm);
// Registers "Delta Pharma" on `backend`, logs in to 2014-2015 and fills its catalog: plant lots and
// documents, accounts with their ledger, and one open and one settled row of each depot kind. Null
// (the test failed) when the login was refused.
std::unique_ptr<RegisteredFirm> logInWithAYear(const QString& backend);
// The same, its catalog a copy of the one filled so the first time on that back end's server.
std::unique_ptr<RegisteredFirm> logInWithAYear(const QString& backend, CatalogTemplates& templates);

// The catalogs of the server, or the files of the data folder's catalogs, whose names show an
// attempt at making the next year's catalog.
QStringList attemptsLeft(const ServerSpec& server);

} // namespace tarex::test
