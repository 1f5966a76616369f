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
    // The firm's state ("27"): the one every workstation of the site taxes by; empty where a catalog
    // made by an earlier build records none.
    QString stateCd;
};
// Replaces the catalog's row, in the caller's transaction.
void writeCatalogOwner(Db& catalog, const CatalogOwner& owner);
std::optional<CatalogOwner> catalogOwner(Db& catalog);

// The firm's state as the catalog records it, which every login of a workstation of the site takes
// in place of its registry's. A catalog that records none yet (one made by an earlier build) is given
// `owner`'s state (the registry's of the workstation that logs in first), unless another workstation
// has given it one meanwhile; one that holds no owner row at all gets `owner` as its row. Returns the
// state recorded; empty when `owner` has none either.
QString recordedSiteState(Db& catalog, const CatalogOwner& owner);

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
// The catalogs on the server under a name of another site than `catalog`'s (another site code, or the
// same code of the other kind, TRXPLNT or TRXDIST) that a first run making `catalog` may be mistaken
// for, whatever else differs: each of `catalog`'s site code, and each whose owner row names a firm
// alike in name (nearFirmName). None on this workstation's files.
QList<ServerCatalog> otherSiteCatalogs(const ServerSpec& server, const QString& firmName, const QString& catalog);
// Whether a typed firm name may be a mistyping of a firm's: the same name (sameFirmName), or one that
// differs from it by at most two letters typed, left out or changed (one in a name of fewer than eight).
bool nearFirmName(const QString& typed, const QString& firmName);
// One line naming a catalog found: "TRXPLNTP022526 (site P02, 2025-2026, made 01/04/2025, of the firm
// "Tarex Chemicals")".
QString describeServerCatalog(const ServerCatalog& c);

// Registers for the firm (REGFIRM.SrNo) every year of its site found on its server and not
// registered yet, in one transaction, each with the last update script its catalog records: a
// catalog of the site code whose owner row names the firm (sameFirmName) or no firm. A catalog whose
// name or year the firm has registered already is not opened: the server's list of databases is all
// that is read of it. Returns the years registered. Nothing on this workstation's files.
QStringList registerServerYears(Db& registry, int fsrNo, const ServerSpec& server, const QString& siteCode,
                                const QString& firmName);

} // namespace tarex
