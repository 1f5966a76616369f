#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarex {

// Whose catalog this is (its CatalogOf row): written when a catalog is made (first run, new catalog,
// year close); a catalog made by an earlier build holds none.
struct CatalogOwner {
    QString firmName;
    QString siteCode;
    QString years; // "2015-2016"
    QDate madeOn;
};
// Replaces the catalog's row, in the caller's transaction.
void writeCatalogOwner(Db& catalog, const CatalogOwner& owner);
std::optional<CatalogOwner> catalogOwner(Db& catalog);

// A catalog of a firm found on its server: a database named as the program names catalogs
// ("TRXPLNT" or "TRXDIST", the site code and a four-digit year code) that the program made (its
// schema number and system record are there, and no unfinished making marks it), whose owner row,
// where it has one, names the firm and site.
struct ServerCatalog {
    QString name;      // as the registry keeps it: "TRXDISTQ011516"
    QString siteCode;
    QString years;     // from its owner row or system record, else from its year code
    QString firmName;  // empty when it holds no owner row
    QDate madeOn;      // invalid when it holds no owner row
    QString lastScript; // the last update script its system record names
};
// The catalogs on the server whose owner row names the firm (sameFirmName) under a name of another
// site than `catalog`'s: another site code, or the same code of the other kind (TRXPLNT, TRXDIST).
// None on this workstation's files.
QList<ServerCatalog> otherSiteCatalogs(const ServerSpec& server, const QString& firmName, const QString& catalog);
// One line naming a catalog found: "TRXPLNTP022526 (site P02, 2025-2026, made 01/04/2025)".
QString describeServerCatalog(const ServerCatalog& c);

// Registers for the firm (REGFIRM.SrNo) every year of its site found on its server and not
// registered yet, in one transaction, each with the last update script its catalog records: a
// catalog of the site code whose owner row names the firm (sameFirmName) or no firm. A catalog whose
// name or year the firm has registered already is not opened: the server's list of databases is all
// that is read of it. Returns the years registered. Nothing on this workstation's files.
QStringList registerServerYears(Db& registry, int fsrNo, const ServerSpec& server, const QString& siteCode,
                                const QString& firmName);

} // namespace tarex
