#include "platform/UnfinishedCatalog.h"
#include "platform/DataFolder.h"
#include "platform/LockFile.h"
#include "platform/QueryRows.h"
#include "platform/ServerLease.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <cstring>

namespace tarex {

namespace {
const QString kWorkingMark = QStringLiteral("_mk");
const QString kMadeByComment = QStringLiteral("tarex-made-by:");
// The one-row table that holds what a whole, unregistered catalog was made from.
const QString kMadeFromTable = QStringLiteral("tarex_made_from");
} // namespace

quint32 newMakingAttempt()
{
    quint32 n = 0;
    while (n == 0)
        n = QRandomGenerator::system()->generate() & 0x7fffffffu; // an SQLite application id is signed
    return n;
}

QString workingCatalogName(const QString& catalog, quint32 attempt)
{
    return catalog + kWorkingMark + QStringLiteral("%1").arg(attempt, 8, 16, QLatin1Char('0'));
}

quint32 attemptOfWorkingName(const QString& catalog, const QString& working)
{
    const QString prefix = catalog + kWorkingMark;
    if (!working.startsWith(prefix, Qt::CaseInsensitive) || working.size() != prefix.size() + 8)
        return 0;
    bool ok = false;
    const quint32 n = working.mid(prefix.size()).toUInt(&ok, 16);
    return ok ? n : 0;
}

void markMadeByAttempt(const ServerSpec& server, const QString& catalog, quint32 attempt, const QByteArray& madeFrom)
{
    Db::requireValidName(catalog);
    {
        // What the catalog was made from goes in first: a catalog that carries an attempt's number
        // always carries it too.
        auto db = Db::openCatalog(server, catalog);
        Transaction t(*db);
        db->exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kMadeFromTable));
        if (attempt != 0 && !madeFrom.isEmpty()) {
            db->exec(QStringLiteral("CREATE TABLE %1 (Mark VARCHAR(128))").arg(kMadeFromTable));
            db->exec(QStringLiteral("INSERT INTO %1 (Mark) VALUES (?)").arg(kMadeFromTable), {QString::fromLatin1(madeFrom)});
        }
        t.commit();
        if (server.embedded()) {
            // A pragma takes no bound parameter; the number is written by this program.
            db->exec(QStringLiteral("PRAGMA application_id = %1").arg(qint32(attempt)));
            return;
        }
    }
    auto admin = Db::openServer(server);
    admin->exec(attempt == 0 ? QStringLiteral("COMMENT ON DATABASE %1 IS NULL").arg(Db::serverDatabase(catalog))
                             : QStringLiteral("COMMENT ON DATABASE %1 IS '%2%3'").arg(Db::serverDatabase(catalog), kMadeByComment).arg(attempt));
}

QByteArray madeFromMark(const ServerSpec& server, const QString& catalog)
{
    Db::requireValidName(catalog);
    auto db = Db::openCatalog(server, catalog);
    return db->hasTable(kMadeFromTable) ? db->scalar(QStringLiteral("SELECT Mark FROM %1").arg(kMadeFromTable)).toString().toLatin1()
                                        : QByteArray();
}

QByteArray contentMark(Db& db)
{
    static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_.]*$"));
    QStringList tables = db.tables();
    tables.removeAll(kMadeFromTable);
    tables.sort();
    QCryptographicHash mark(QCryptographicHash::Sha256);
    // One snapshot: the rows are read in one transaction (on a server in one statement too).
    Transaction snapshot(db);
    mark.addData(QByteArray::number(db.scalar(db.backend() == Backend::Sqlite ? QStringLiteral("PRAGMA user_version")
                                                                               : QStringLiteral("SELECT 0")).toLongLong()));
    for (const QString& line : db.describeSchema())
        mark.addData(line.toUtf8().append('\n'));
    for (const QString& t : std::as_const(tables))
        if (!plainName.match(t).hasMatch())
            throw DbError(QStringLiteral("The table \"%1\" cannot be read for the catalog's mark.").arg(t));
    if (db.backend() == Backend::Postgres) {
        // Each row's text hashed on the server and the hashes summed: the same rows in any order give
        // the same sum, and a row changed, added or gone changes it. Table names come from the catalog
        // and were checked against a strict pattern above. A row is ROW(r.*), its columns by the
        // table's alias: a bare r would be a column of that name where the table has one.
        QStringList parts;
        for (const QString& t : std::as_const(tables))
            parts << QStringLiteral("SELECT '%1' AS t, COUNT(*)::text AS n, "
                                    "COALESCE(SUM(('x' || SUBSTR(MD5(ROW(r.*)::text), 1, 15))::bit(60)::bigint::numeric), 0)::text "
                                    "AS h FROM %1 r")
                         .arg(t);
        if (!parts.isEmpty())
            for (const QVariantMap& m : db.rows(parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1")))
                mark.addData(QStringLiteral("%1|%2|%3\n")
                                 .arg(m.value(QStringLiteral("t")).toString(), m.value(QStringLiteral("n")).toString(),
                                      m.value(QStringLiteral("h")).toString())
                                 .toUtf8());
        return mark.result().toHex();
    }
    // Each row's values with their kinds (SQLite's own: typeof), hashed, and the hashes summed: the
    // rows in any order. Read through the connection's statements like every other read.
    static const QHash<QByteArray, char> kinds = {{"integer", char('0' + 1)}, {"real", char('0' + 2)}, {"text", char('0' + 3)},
                                                  {"blob", char('0' + 4)}, {"null", char('0' + 5)}};
    QCryptographicHash row(QCryptographicHash::Md5);
    for (const QString& t : std::as_const(tables)) {
        QStringList read;
        for (const QString& c : db.columns(t)) {
            if (!plainName.match(c).hasMatch())
                throw DbError(QStringLiteral("The column \"%1\" of the table %2 cannot be read for the catalog's mark.").arg(c, t));
            read << QStringLiteral("typeof(%1)").arg(c) << c;
        }
        QueryRows rows(db, QStringLiteral("SELECT %1 FROM %2").arg(read.join(QStringLiteral(", ")), t));
        quint64 sum = 0, count = 0;
        while (rows.next()) {
            row.reset();
            for (int c = 0; c + 1 < rows.columnCount(); c += 2) {
                const char kind = kinds.value(rows.bytes(c).toByteArray(), '?');
                row.addData(QByteArrayView(&kind, 1));
                if (kind == '0' + 1) {
                    const qint64 v = rows.value(c + 1).toLongLong();
                    row.addData(QByteArrayView(reinterpret_cast<const char*>(&v), sizeof v));
                } else if (kind == '0' + 2) {
                    const double v = rows.number(c + 1);
                    row.addData(QByteArrayView(reinterpret_cast<const char*>(&v), sizeof v));
                } else if (kind != '0' + 5) {
                    const QByteArrayView b = rows.bytes(c + 1);
                    const qint64 size = b.size();
                    row.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
                    row.addData(b);
                }
            }
            quint64 h = 0;
            std::memcpy(&h, row.resultView().constData(), sizeof h);
            sum += h;
            ++count;
        }
        mark.addData(QStringLiteral("%1|%2|%3\n").arg(t).arg(count).arg(sum).toUtf8());
    }
    return mark.result().toHex();
}

void clearMarkOfRegistered(Db& catalog)
{
    const bool embedded = catalog.backend() == Backend::Sqlite;
    const bool table = catalog
                           .scalar(embedded ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND LOWER(name) = ?")
                                            : QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                                                             "AND table_name = ?"),
                                   {kMadeFromTable})
                           .isValid();
    const QString attempt = embedded ? catalog.scalar(QStringLiteral("PRAGMA application_id")).toString()
                                     : catalog.scalar(QStringLiteral("SELECT shobj_description(oid, 'pg_database') FROM pg_database "
                                                                     "WHERE datname = current_database()"))
                                           .toString();
    const bool numbered = embedded ? attempt.toLongLong() != 0 : attempt.startsWith(kMadeByComment);
    if (!table && !numbered)
        return;
    {
        Transaction t(catalog);
        catalog.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kMadeFromTable));
        t.commit();
    }
    if (embedded)
        catalog.exec(QStringLiteral("PRAGMA application_id = 0"));
    else if (numbered) // the name is the server's own, of a catalog checked against a strict pattern when it was opened
        catalog.exec(QStringLiteral("COMMENT ON DATABASE %1 IS NULL").arg(catalog.databaseName()));
}

quint32 madeByAttempt(const ServerSpec& server, const QString& catalog)
{
    Db::requireValidName(catalog);
    if (server.embedded()) {
        auto db = Db::openCatalog(server, catalog);
        return quint32(db->scalar(QStringLiteral("PRAGMA application_id")).toInt());
    }
    auto admin = Db::openServer(server);
    const QString comment =
        admin->scalar(QStringLiteral("SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = ?"), {Db::serverDatabase(catalog)})
            .toString();
    return comment.startsWith(kMadeByComment) ? comment.mid(kMadeByComment.size()).toUInt() : 0;
}

namespace {
QStringList sessionsOnDatabase(Db& admin, const QString& database)
{
    QStringList out;
    for (const QVariantMap& m : admin.rows(QStringLiteral("SELECT pid, usename, application_name, client_addr, backend_start "
                                                          "FROM pg_stat_activity WHERE datname = ? AND pid <> pg_backend_pid() "
                                                          "ORDER BY pid"),
                                           {database})) {
        const QString program = m.value(QStringLiteral("application_name")).toString();
        const QString from = m.value(QStringLiteral("client_addr")).toString();
        out << QStringLiteral("process %1 of user %2%3 %4, since %5")
                   .arg(m.value(QStringLiteral("pid")).toString(), m.value(QStringLiteral("usename")).toString(),
                        program.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(program),
                        from.isEmpty() ? QStringLiteral("on the server itself") : QStringLiteral("from ") + from,
                        m.value(QStringLiteral("backend_start")).toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    }
    return out;
}
} // namespace

QStringList sessionsOn(const ServerSpec& server, const QString& catalog)
{
    Db::requireValidName(catalog);
    if (server.embedded())
        return {};
    auto admin = Db::openServer(server);
    return sessionsOnDatabase(*admin, Db::serverDatabase(catalog));
}

QStringList dropUnfinishedCatalog(const ServerSpec& server, const QString& catalog)
{
    Db::requireValidName(catalog);
    QStringList removed;
    if (server.embedded()) {
        const QString file = DataFolder::catalogFile(catalog);
        for (const QString& f : {file, Db::restoreCopyFile(file)})
            if (QFile::exists(f))
                removed << QDir::toNativeSeparators(f);
        for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"), file + QStringLiteral("-journal"),
                                 Db::restoreCopyFile(file)})
            if (QFile::exists(f) && !QFile::remove(f))
                throw DbError(QStringLiteral("The catalog file %1 cannot be removed.").arg(f));
        return removed;
    }
    auto admin = Db::openServer(server);
    const QStringList names{Db::serverDatabase(catalog), Db::restoreStaging(Db::serverDatabase(catalog))};
    QStringList present;
    for (const QString& name : names)
        if (admin->scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {name}).isValid())
            present << name;
    // A stopped program's sessions end on their own within moments (the server sees its connection
    // gone); any other session keeps the catalog, named, and nothing is dropped.
    QStringList sessions;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        sessions.clear();
        for (const QString& name : std::as_const(present))
            for (const QString& s : sessionsOnDatabase(*admin, name))
                sessions << QStringLiteral("%1: %2").arg(name, s);
        if (sessions.isEmpty() || waited.elapsed() >= Db::kLockWaitMs)
            break;
        QThread::msleep(100);
    }
    if (!sessions.isEmpty())
        throw DbError(QStringLiteral("The unfinished catalog %1 was not removed: sessions are still on it (%2). End them, then run "
                                     "this again.")
                          .arg(catalog, sessions.join(QStringLiteral("; "))));
    for (const QString& name : std::as_const(present)) {
        // A database name cannot be a bound parameter; it was checked against a strict pattern above.
        // Without FORCE: the server refuses while a session is on it.
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        removed << name;
    }
    return removed;
}

struct CatalogMakingLock::Held {
    std::unique_ptr<LockFile> file; // on this workstation
    std::unique_ptr<Db> admin;      // on a server: the connection whose hold (a lease) it is
    std::unique_ptr<Db::Hold> hold;
    ~Held()
    {
        hold.reset(); // before its session goes
    }
};

std::unique_ptr<CatalogMakingLock> CatalogMakingLock::take(const ServerSpec& server, const QString& catalog, QString* holder)
{
    Db::requireValidName(catalog);
    auto held = std::make_unique<Held>();
    if (server.embedded()) {
        held->file = std::make_unique<LockFile>(DataFolder::catalogFile(catalog) + QStringLiteral(".making.lock"));
        if (!held->file->take(holder))
            return nullptr;
    } else {
        // One name for every run: the lock of the server's maintenance database.
        held->admin = Db::openServer(server);
        held->hold = held->admin->tryHold(QStringLiteral("tarex catalog making %1").arg(Db::serverDatabase(catalog)), holder);
        if (!held->hold)
            return nullptr;
    }
    std::unique_ptr<CatalogMakingLock> lock(new CatalogMakingLock);
    lock->m_held = std::move(held);
    return lock;
}

void CatalogMakingLock::keep()
{
    // On a server the lease renewed now, after a restart once its thread took it again; here the lock
    // file still in place (Db::Hold::keep).
    if (m_held->hold)
        m_held->hold->keep();
    else
        m_held->file->keep();
}

CatalogMakingLock::~CatalogMakingLock() = default;

} // namespace tarex
