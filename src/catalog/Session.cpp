/*
 * Keeps the process's one login state together with its database connections. The first call of
 * session() creates it and registers the closing of the connections with Qt. Two accessors throw
 * DbError when their connection is not open, while the clock falls back from one source to the
 * next. The reader of another year's catalog is kept under a text key and replaced when the key
 * changes.
 */
#include "catalog/Session.h"

#include "platform/ReadAside.h"

#include <QCoreApplication>

namespace tarex {

namespace {
// Connections must close while the SQL drivers still exist, that is before static destruction.
void closeConnections()
{
    Session& s = session();
    s.closedYearCheck.reset();
    s.catalogDb.reset();
    s.otherYearDb.reset();
    s.serverDb.reset();
    s.registryDb.reset();
}
} // namespace

Session& session()
{
    // Never deleted, so no destructor runs at static destruction; the post routine closes the
    // connections when the application object is destroyed.
    static Session* s = [] {
        qAddPostRoutine(closeConnections);
        return new Session;
    }();
    return *s;
}

Db& Session::registry()
{
    if (!registryDb)
        throw DbError(QStringLiteral("The firm registry is not open."));
    return *registryDb;
}

Db& Session::catalogConn()
{
    if (!catalogDb)
        throw DbError(QStringLiteral("No catalog is open."));
    return *catalogDb;
}

QDateTime Session::serverNow()
{
    if (serverDb)
        return serverDb->serverNow();
    if (catalogDb)
        return catalogDb->serverNow();
    QDateTime now = QDateTime::currentDateTime();
    // Drops the milliseconds: 10:15:42.730 becomes 10:15:42.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

QDateTime Session::readServerDate()
{
    const QDateTime t = serverNow();
    serverNowText = formatClock(t);
    return t;
}

namespace {
QString otherYearKeyOf(const ServerSpec& server, const QString& catalog)
{
    // Trimmed and in capitals, so "trxplntq011516" and "TRXPLNTQ011516" share one reader; another
    // role on the same server gets its own.
    return QStringList{server.display(), server.role(), catalog.trimmed().toUpper()}.join(QLatin1Char('|'));
}
} // namespace

std::shared_ptr<AsideReader> Session::otherYearReader(const QString& catalog)
{
    const ServerSpec server = serverSpec();
    const QString key = otherYearKeyOf(server, catalog);
    if (!otherYearDb || otherYearKey != key) {
        // Released before its successor is made. Should that fail, the null pointer, tested before
        // the key, makes the next call try again.
        otherYearDb.reset();
        otherYearDb = std::make_shared<AsideReader>([server, catalog] { return Db::openCatalog(server, catalog); });
        otherYearKey = key;
    }
    return otherYearDb->take() ? otherYearDb : nullptr;
}

void Session::dropOtherYear(const QString& catalog)
{
    // Gives up only the session's share: a caller still holding the reader keeps it alive.
    if (otherYearDb && otherYearKey == otherYearKeyOf(serverSpec(), catalog)) {
        otherYearDb.reset();
        otherYearKey.clear();
    }
}

// The firm, the registry and server connections and the other year's reader stay, as they do not
// depend on the login.
void Session::resetLogin()
{
    closedYearCheck.reset();
    catalogDb.reset();
    fsrNo = 0;
    curYear.clear();
    yearCode.clear();
    serverYear = 0;
    catalog.clear();
    lastQueryUpdate.clear();
    registeredIps.clear();
    prevSoftDate = currSoftDate = QDate();
    userName.clear();
    loginLevel.clear();
    userRights.clear();
    allRights = false;
}

QString formatDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }
QString formatStamp(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString(); }
QString formatClock(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString(); }

} // namespace tarex
