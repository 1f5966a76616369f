#include "catalog/ServerYears.h"
#include "catalog/CatalogSchema.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginYear.h"
#include "catalog/NameRule.h"
#include "catalog/Values.h"
#include "platform/UnfinishedCatalog.h"

#include <QRegularExpression>
#include <QSet>

namespace tarex {

void writeCatalogOwner(Db& catalog, const CatalogOwner& owner)
{
    catalog.exec(QStringLiteral("DELETE FROM CatalogOf"));
    catalog.exec(QStringLiteral("INSERT INTO CatalogOf (FirmName, SiteCode, Years, MadeOn, StateCD) VALUES (?, ?, ?, ?, ?)"),
                 {owner.firmName.trimmed(), owner.siteCode.trimmed().toUpper(), owner.years, dateParam(owner.madeOn),
                  owner.stateCd.trimmed().toUpper()});
}

std::optional<CatalogOwner> catalogOwner(Db& catalog)
{
    if (!catalog.hasTable(QStringLiteral("CatalogOf")))
        return std::nullopt;
    // A catalog joined is read before any login has brought it to this build's schema.
    const bool withState = catalog.hasColumn(QStringLiteral("CatalogOf"), QStringLiteral("StateCD"));
    const QVariantMap m = catalog.row(withState ? QStringLiteral("SELECT FirmName, SiteCode, Years, MadeOn, StateCD FROM CatalogOf")
                                                : QStringLiteral("SELECT FirmName, SiteCode, Years, MadeOn FROM CatalogOf"));
    if (m.isEmpty())
        return std::nullopt;
    CatalogOwner o;
    o.firmName = m.value(QStringLiteral("firmname")).toString().trimmed();
    o.siteCode = m.value(QStringLiteral("sitecode")).toString().trimmed();
    o.years = m.value(QStringLiteral("years")).toString().trimmed();
    o.madeOn = m.value(QStringLiteral("madeon")).toDate();
    o.stateCd = m.value(QStringLiteral("statecd")).toString().trimmed().toUpper();
    return o;
}

QString recordedSiteState(Db& catalog, const CatalogOwner& owner)
{
    const QString state = owner.stateCd.trimmed().toUpper();
    if (!state.isEmpty()) {
        // Written only where none is recorded: a state another workstation recorded first stays.
        Transaction t(catalog);
        catalog.exec(QStringLiteral("UPDATE CatalogOf SET StateCD = ? WHERE StateCD IS NULL OR StateCD = ''"), {state});
        catalog.exec(QStringLiteral("INSERT INTO CatalogOf (FirmName, SiteCode, Years, MadeOn, StateCD) SELECT ?, ?, ?, NULL, ? "
                                    "WHERE NOT EXISTS (SELECT 1 FROM CatalogOf)"),
                     {owner.firmName.trimmed(), owner.siteCode.trimmed().toUpper(), owner.years, state});
        t.commit();
    }
    const auto recorded = catalogOwner(catalog);
    return recorded ? recorded->stateCd : QString();
}

bool nearFirmName(const QString& typed, const QString& firmName)
{
    const QString a = comparableName(typed), b = comparableName(firmName);
    const int allowed = qMin(a.size(), b.size()) < 8 ? 1 : 2;
    if (qAbs(a.size() - b.size()) > allowed)
        return false;
    // Edit distance, one row at a time.
    QList<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = qMin(qMin(above, row[j - 1]) + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1));
            diagonal = above;
        }
    }
    return row[b.size()] <= allowed;
}

namespace {
// "TRXPLNT" or "TRXDIST", a site code of three letters or digits and a year code.
const QRegularExpression kCatalogName(QStringLiteral("^trx(?:plnt|dist)([a-z0-9]{3})(\\d{4})$"));

// "1516" as "2015-2016"; empty when the two years do not follow each other.
QString yearsOfCode(const QString& code)
{
    const int first = code.left(2).toInt(), second = code.right(2).toInt();
    if ((first + 1) % 100 != second)
        return {};
    const int from = 2000 + first;
    return QStringLiteral("%1-%2").arg(from).arg(from + 1);
}

// A database on the server named as the program names catalogs.
struct NamedCatalog {
    QString name;     // as the server lists it, "trxplntq011516"
    QString siteCode; // "q01"
    QString yearCode; // "1516"
    // The name without its year code: the same for every year of one site code and kind.
    QString site() const { return name.left(name.size() - 4); }
};

// What the catalog of that name says of itself; none when the program did not make it (no schema
// number or system record), an unfinished making still marks it, or it cannot be read.
std::optional<ServerCatalog> readCatalog(const ServerSpec& server, const NamedCatalog& named)
{
    ServerCatalog c;
    c.name = named.name.toUpper();
    c.siteCode = named.siteCode.toUpper();
    try {
        if (madeByAttempt(server, c.name) != 0)
            return std::nullopt; // whole but not yet registered by the run making it
        auto db = Db::openCatalog(server, c.name);
        if (!db->hasTable(QStringLiteral("SchemaVersion")) || !db->hasTable(QStringLiteral("MSys"))
            || CatalogSchema::versionOf(*db) < 1)
            return std::nullopt;
        const QVariantMap sys = db->row(QStringLiteral("SELECT years, lstqryupd FROM MSys"));
        c.lastScript = sys.value(QStringLiteral("lstqryupd")).toString().trimmed();
        c.years = sys.value(QStringLiteral("years")).toString().trimmed();
        if (const auto owner = catalogOwner(*db)) {
            if (!owner->siteCode.isEmpty() && owner->siteCode.compare(c.siteCode, Qt::CaseInsensitive) != 0)
                return std::nullopt;
            c.firmName = owner->firmName;
            c.madeOn = owner->madeOn;
            if (!owner->years.isEmpty())
                c.years = owner->years;
        }
    } catch (const DbError&) {
        return std::nullopt;
    }
    if (c.years.isEmpty())
        c.years = yearsOfCode(named.yearCode);
    if (c.years.isEmpty() || yearCodeOf(c.years) != named.yearCode)
        return std::nullopt; // not the year its name says
    return c;
}

// The catalogs named as the program names them on the server, ordered by name: one listing of the
// server's databases, none of them opened.
QList<NamedCatalog> namedCatalogs(const ServerSpec& server)
{
    QList<NamedCatalog> out;
    if (server.embedded())
        return out;
    auto admin = Db::openServer(server);
    for (const QVariantMap& m : admin->rows(QStringLiteral("SELECT datname FROM pg_database WHERE NOT datistemplate "
                                                           "AND datname LIKE 'trx%' ORDER BY datname"))) {
        const QString name = m.value(QStringLiteral("datname")).toString();
        const auto match = kCatalogName.match(name);
        if (match.hasMatch())
            out.append({name, match.captured(1), match.captured(2)});
    }
    return out;
}

bool ofSiteCode(const NamedCatalog& c, const QString& siteCode)
{
    return c.siteCode.compare(siteCode.trimmed(), Qt::CaseInsensitive) == 0;
}
} // namespace

QList<ServerCatalog> otherSiteCatalogs(const ServerSpec& server, const QString& firmName, const QString& catalog)
{
    QList<ServerCatalog> out;
    const QString site = catalog.left(catalog.size() - 4);
    const auto own = kCatalogName.match(catalog.toLower());
    const QString siteCode = own.hasMatch() ? own.captured(1) : QString();
    for (const NamedCatalog& named : namedCatalogs(server)) {
        if (named.site().compare(site, Qt::CaseInsensitive) == 0)
            continue;
        const auto c = readCatalog(server, named);
        if (c && (ofSiteCode(named, siteCode) || (!c->firmName.isEmpty() && nearFirmName(firmName, c->firmName))))
            out << *c;
    }
    return out;
}

QString describeServerCatalog(const ServerCatalog& c)
{
    return QStringLiteral("%1 (site %2, %3%4%5)")
        .arg(c.name, c.siteCode, c.years,
             c.madeOn.isValid() ? QStringLiteral(", made ") + c.madeOn.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
             c.firmName.isEmpty() ? QString() : QStringLiteral(", of the firm \"%1\"").arg(c.firmName));
}

QStringList registerServerYears(Db& registry, int fsrNo, const ServerSpec& server, const QString& siteCode,
                                const QString& firmName)
{
    if (server.embedded())
        return {};
    // What the registry holds already, by catalog and by year: such a catalog is not opened at all.
    QSet<QString> knownNames, knownYears;
    for (const QVariantMap& m : registry.rows(QStringLiteral("SELECT Years, DBN FROM CYEAR WHERE FSrNo = ?"), {fsrNo})) {
        knownNames << m.value(QStringLiteral("dbn")).toString().trimmed().toUpper();
        knownYears << yearCodeOf(m.value(QStringLiteral("years")).toString().trimmed());
    }
    QList<ServerCatalog> found;
    for (const NamedCatalog& named : namedCatalogs(server)) {
        if (!ofSiteCode(named, siteCode) || knownNames.contains(named.name.toUpper()) || knownYears.contains(named.yearCode))
            continue;
        const auto c = readCatalog(server, named);
        if (c && (c->firmName.isEmpty() || sameFirmName(c->firmName, firmName)) && !knownYears.contains(yearCodeOf(c->years))) {
            found << *c;
            knownYears << yearCodeOf(c->years);
        }
    }
    QStringList added;
    if (found.isEmpty())
        return added;
    Transaction t(registry);
    for (const ServerCatalog& c : found) {
        // Another start of this workstation may have registered it meanwhile.
        if (registry
                .scalar(QStringLiteral("SELECT COUNT(*) FROM CYEAR WHERE FSrNo = ? AND (Years = ? OR UPPER(DBN) = ?)"),
                        {fsrNo, c.years, c.name})
                .toInt()
            > 0)
            continue;
        registry.exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN, LstQryUpd) VALUES (?, ?, ?, ?)"),
                      {fsrNo, c.years, c.name, c.lastScript});
        added << c.years;
    }
    t.commit();
    return added;
}

} // namespace tarex
