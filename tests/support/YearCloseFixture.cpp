/*
 * Builds the logged-in depot year that the year-close tests start from, and reads back what a
 * close leaves behind. One form of logInWithAYear registers the firm, logs in and seeds the
 * catalog through the session's connection; the other does that work inside a template fill and
 * then registers a firm on a copy. Both go through logInToTheYear and leave the shared session
 * logged in. The remaining functions query the registry, a catalog, the server or the data folder.
 */
#include "YearCloseFixture.h"
#include "QcFixture.h"
#include "SetupFixture.h"
#include "catalog/Session.h"
#include "platform/DataFolder.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace tarex::test {

QString backupFile(const QString& name) { return QDir(DataFolder::path(QStringLiteral("Backup"))).filePath(name); }

// Asks the registry, not the firm's catalog. A year that is not registered gives 0, and a result
// above 1 shows a duplicate row.
int yearRows(const QString& years)
{
    return session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM CYEAR WHERE FSrNo = 1 AND Years = ?"), {years}).toInt();
}

// Entries must be lower-case: tablesBut lowers the catalog's names but not these, so a mixed-case
// entry would never match and its table would be listed by plantTables.
const QStringList kCarriedTables = {
    QStringLiteral("msys"),     QStringLiteral("mstac"),    QStringLiteral("amttrans"), QStringLiteral("acopenamt"), QStringLiteral("mstcvouent"),
    QStringLiteral("chlcvouent"), QStringLiteral("extscheme"), QStringLiteral("mbatchchg"), QStringLiteral("dbatchchg"),
    QStringLiteral("purm"),     QStringLiteral("purd"),     QStringLiteral("purretm"),   QStringLiteral("purretd"),
    QStringLiteral("salem"),    QStringLiteral("saled"),    QStringLiteral("saleretm"),  QStringLiteral("saleretd"),
    QStringLiteral("slsrcnadj"), QStringLiteral("stkinwm"), QStringLiteral("stkinwd"),   QStringLiteral("stktram"),
    QStringLiteral("stktrad"),  QStringLiteral("stockadjm"), QStringLiteral("stockadjd"), QStringLiteral("speccn"),
    QStringLiteral("specdn"),   QStringLiteral("stock"),    QStringLiteral("catalogof"), QStringLiteral("closedfrom"),
    QStringLiteral("closedfromrows"), QStringLiteral("closedfromlog"), QStringLiteral("closedinto"), QStringLiteral("stockchanges"),
    QStringLiteral("stockchangewatch")};

// The names returned keep the catalog's own spelling; only the comparison is lower-case.
QStringList tablesBut(Db& db, const QStringList& left)
{
    QStringList out;
    for (const QString& t : db.tables())
        if (!left.contains(t.toLower()))
            out << t;
    return out;
}

QStringList plantTables(Db& db) { return tablesBut(db, kCarriedTables); }

// A null date becomes an empty string, so the separating spaces remain.
QString dates(Db& db)
{
    const QVariantMap m = db.row(QStringLiteral("SELECT years, prev_soft_dt, curr_soft_dt FROM MSys"));
    return QStringLiteral("%1 %2 %3")
        .arg(m.value(QStringLiteral("years")).toString(), m.value(QStringLiteral("prev_soft_dt")).toDate().toString(Qt::ISODate),
             m.value(QStringLiteral("curr_soft_dt")).toDate().toString(Qt::ISODate));
}

QString logInToTheYear(const RegisteredFirm& firm)
{
    const QString refused = logInSetupAdmin(firm);
    // Set after the login and even when it was refused, so callers must test the returned text.
    session().firm.siteCode = kSite;
    session().firm.firmName = QStringLiteral("Delta Pharma");
    return refused;
}

std::unique_ptr<RegisteredFirm> logInWithAYear(const QString& backend)
{
    auto firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("DDIS"), kLoginYear);
    const QString refused = logInToTheYear(*firm);
    if (!refused.isEmpty()) {
        // qFail records the failure but does not leave the function, hence the null that callers
        // must check.
        QTest::qFail(qPrintable(refused), __FILE__, __LINE__);
        return nullptr;
    }
    Session& s = session();
    Db& db = s.catalogConn();
    seedQcMasters(db);
    receiveAndRequest(db, kSite, 1415, s.userName, QStringLiteral("PH"), {{QStringLiteral("RM0001"), QStringLiteral("B1")},
                                                                           {QStringLiteral("PM0001"), QStringLiteral("C1")}},
                      QDate(2014, 6, 2));
    seedDepotYear(db, 1415, kSite);
    return firm;
}

std::unique_ptr<RegisteredFirm> logInWithAYear(const QString& backend, CatalogTemplates& templates)
{
    const QString filled = templates.get(serverFor(backend), QStringLiteral("depot year"), [&backend](const QString& name) {
        const std::unique_ptr<RegisteredFirm> firm = logInWithAYear(backend);
        if (!firm)
            return;
        // The session's connection is closed first, so it is not open on the catalog being copied.
        session().catalogDb.reset();
        copyCatalog(firm->server, firm->catalog, name);
    });
    // No failure is recorded here; a login refused during the fill was already reported by the
    // other overload.
    if (filled.isEmpty())
        return nullptr;
    auto firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("DDIS"), kLoginYear, filled);
    // The copy brings only catalog contents, so the session still needs its own login, site and
    // firm name.
    const QString refused = logInToTheYear(*firm);
    if (!refused.isEmpty()) {
        QTest::qFail(qPrintable(refused), __FILE__, __LINE__);
        return nullptr;
    }
    return firm;
}

QStringList attemptsLeft(const ServerSpec& server)
{
    QStringList out;
    if (server.embedded()) {
        // The underscore keeps the finished catalog out: "TRXDIST0011516_1" would count,
        // "TRXDIST0011516" does not. No extension is checked, so files written beside an attempt
        // count too.
        for (const QString& f : QDir(QFileInfo(DataFolder::catalogFile(kNextCatalog)).absolutePath()).entryList(QDir::Files))
            if (f.startsWith(kNextCatalog + QStringLiteral("_"), Qt::CaseInsensitive))
                out << f;
    } else {
        // The backslash makes the underscore literal; bare, LIKE would let it match any single
        // character. LIKE is case-sensitive in PostgreSQL, hence the lower-case name.
        for (const QVariantMap& m : Db::openServer(server)->rows(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE ?"),
                                                                 {kNextCatalog.toLower() + QStringLiteral("\\_%")}))
            out << m.value(QStringLiteral("datname")).toString();
    }
    return out;
}

} // namespace tarex::test
