#pragma once
#include "platform/DbError.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct pg_result; // a result of the server's client library (libpq's PGresult)
struct pg_conn;   // a connection of that library (libpq's PGconn)

namespace tarex {

class AsideReader;
class SharedMoment;

enum class Backend { Sqlite, Postgres };

// Where a firm's catalogs live: an empty host means SQLite files in the data folder; otherwise a
// PostgreSQL server ("host", "host:port", or a socket directory "/path:port"). No password is held
// here: libpq takes it from the server's password file (PGPASSFILE) or peer authentication.
struct ServerSpec {
    QString host;
    int port = 0;
    QString user; // empty: libpq's default (PGUSER or the login name)

    bool embedded() const { return host.isEmpty(); }
    static ServerSpec parse(const QString& svr);
    QString display() const;
    // The user it logs in as: `user`, else as the client library takes it (PGUSER, else the name of
    // the system's user the program runs as).
    QString role() const;
};

// One connection to a catalog or to the registry, on SQLite or PostgreSQL. Every value is bound as a
// parameter; every failure throws DbError with the driver's message. Nothing outside this class asks
// which back end it is on, except through the few dialect points below.
class Db {
public:
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    static std::unique_ptr<Db> openSqliteFile(const QString& path);
    static std::unique_ptr<Db> openPostgres(const ServerSpec& server, const QString& database);
    // The catalog of a firm and year: Data/<catalog>.db, or the PostgreSQL database <catalog>.
    // The catalog must exist.
    static std::unique_ptr<Db> openCatalog(const ServerSpec& server, const QString& catalog);
    // The server itself, for its clock: on PostgreSQL the maintenance database, on SQLite none.
    static std::unique_ptr<Db> openServer(const ServerSpec& server);

    static bool catalogExists(const ServerSpec& server, const QString& catalog);
    // Whether the catalog of that name is there beside this connection's own database, read without
    // a connection of its own: on a server in the server's list of databases (read on this
    // connection), on this workstation in its data folder.
    bool hasCatalog(const QString& catalog);
    // The connections this program has opened to a database so far (one opened again after a loss
    // counts again).
    static int connectionsOpened();
    static void createCatalog(const ServerSpec& server, const QString& catalog);
    static void dropCatalog(const ServerSpec& server, const QString& catalog);
    // Gives a whole catalog its name in one step, never over a catalog that has that name: on a server
    // ALTER DATABASE ... RENAME (refused while a session is on it), on this workstation the file
    // renamed without replacing. DbError when `to` exists or the rename is refused; `from` then stays.
    static void renameCatalog(const ServerSpec& server, const QString& from, const QString& to);
    static bool validCatalogName(const QString& catalog);
    // DbError naming the catalog unless validCatalogName.
    static void requireValidName(const QString& catalog);
    // The database that holds a catalog on a server (its names are lower case there).
    static QString serverDatabase(const QString& catalog) { return catalog.toLower(); }
    // What a restore (restoreFrom) builds before it takes the catalog's place: a staging database on
    // a server, a copy beside the file on this workstation.
    static QString restoreStaging(const QString& database) { return database + QStringLiteral("_restore"); }
    static QString restoreCopyFile(const QString& file) { return file + QStringLiteral(".restore"); }

    // Another connection to this one's database, for a reader on another thread (a connection is used
    // only on the thread that opened it).
    std::unique_ptr<Db> openAlike() const;
    // Whether a reader on another connection runs beside this one's to any gain, for work that builds
    // much of its own: on a server. On the embedded database both readers share one file and one
    // process, and what the second thread built stays with the program once freed: the statement's
    // rates and receipt notes read beside took 25 MB more for a few hundredths of a second less.
    // Work that reads much and keeps little in room its caller made may still run beside
    // (ReadAside::Where::Always).
    bool readsBeside() const { return m_backend != Backend::Sqlite; }
    // A reader kept beside this connection on a server, taken for one work (ReadAside): a thread with
    // a connection of its own, opened for its first work and kept for the next, since opening a
    // connection to a server costs about as much as a material's ledger reads. Up to kKeptReaders
    // are kept; null when all are taken, and on the embedded database. They go with this connection,
    // and with the statements it keeps (a change of the schema, a restore).
    std::shared_ptr<AsideReader> takeKeptReader();
    // On a server, for a screen that reads beside as it opens: up to n readers kept beside this
    // connection (kKeptReaders at most) open their connections on their own threads, without being
    // taken, so that its first Show finds them open; a Show that comes first takes them as they are
    // and its work waits for their opening. `warm`, when given, runs on each connection newly opened
    // so (its failure dropped): the screen's statements read for nothing, so that the server has
    // parsed them and read what planning them needs before the Show. Nothing on the embedded
    // database. Not at login: a workstation would hold the readers' connections whether or not it
    // shows a report.
    void readyKeptReaders(int n, const std::function<void(Db&)>& warm = {});
    // How many readers kept beside have their connection open (for checks).
    int keptReadersOpen() const;
    static constexpr int kKeptReaders = 6; // a statement's four shares of sums and its lots' keys and rates at once

    // A read of one moment of the catalog on this connection (ReadMoment holds it): a transaction that
    // only reads and sees the catalog as it stood when it began; on a server REPEATABLE READ READ
    // ONLY, taking the moment of another connection's read when `joining` names it (momentId of that
    // connection); on the embedded database a read transaction, begun by reading. A connection the
    // server ends inside it is not opened again until it has ended: what it read belongs to the
    // moment. Not inside a transaction, and no transaction inside it.
    // With `named`, on a server, the read is begun and named in one round trip: *named is the name by
    // which another connection's read takes this one's moment, empty where the server gives none of
    // the expected shape (the read is then begun all the same); always empty on the embedded database.
    void beginMoment(const QString& joining = {}, QString* named = nullptr);
    // On a server the read's end is sent and not waited for: the server ends it before any later
    // statement of the connection, and its answer is read before that statement is sent.
    void endMoment() noexcept;
    bool inMoment() const { return m_inMoment; }
    // Whether the server ended this connection and it is yet to be opened again.
    bool connectionEnded() const { return m_lost; }

    Backend backend() const { return m_backend; }
    QString databaseName() const { return m_database; }
    ServerSpec server() const { return m_server; }
    QSqlDatabase& connection() { return m_db; }

    // Runs one statement with positional ("?") parameters and hands its own query to the caller;
    // throws on failure.
    QSqlQuery exec(const QString& sql, const QVariantList& params = {});
    // Rows affected by an INSERT, UPDATE or DELETE.
    int execCount(const QString& sql, const QVariantList& params = {});
    // execCount, scalar, rows and row keep each distinct statement with parameters prepared on this
    // connection and only bind it again when the same text comes back (one round trip on a server
    // instead of prepare, run and release); they read the result before they return. Writes that
    // run often therefore go through execCount.
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Every row as a map of lower-cased column name to value.
    QList<QVariantMap> rows(const QString& sql, const QVariantList& params = {});
    // The first row, or an empty map.
    QVariantMap row(const QString& sql, const QVariantList& params = {});
    // The kept statement of that text, bound to params and run, for a reader that steps through its
    // rows (QueryRows) and finishes it when done. While a reader holds it, that text is prepared
    // afresh for anyone else, so two readers of one text never share a statement.
    std::shared_ptr<QSqlQuery> keptForReading(const QString& sql, const QVariantList& params = {});
    // The kept statement of that text, prepared and not run, for a reader that binds and steps it
    // through the driver's own handle (QueryRows on SQLite); the same rule of one holder at a time.
    std::shared_ptr<QSqlQuery> keptPrepared(const QString& sql);

    // On a server: runs a statement through the server's client library on this connection's own
    // session, its rows handed one at a time as they arrive, for a reader of many rows that reads
    // each value where the library holds it (QueryRows on a server), not a value made for every cell
    // by the driver. Only values the driver writes as text, numbers, truths or days (streams()).
    // Each text is kept prepared on the connection, under a name of its own, the first time it
    // comes (and again on a connection opened again): the server parses and plans a report's
    // statements once per connection, for any values, at their first run, not at every Show
    // (planning was the larger part of a ledger's time on the server), and each later run only binds
    // the values. A text whose run took 100 ms or more to its first row is planned for its values at
    // each later run instead, on that connection (the server's plan for any values ran the stock
    // statement's sums slower), under kPlanEachRun set for its run alone. Returns the first
    // row, or the empty result after the last row (the columns' names and types are in either), and the
    // stream's number in `stream`; a lost connection is opened again and the statement run again,
    // as for every call. Throws DbError.
    // Then nextRow() up to its null, or endRows() to leave the rest. A statement run on the
    // connection while rows are still coming drops those not read: nextRow() then fails, saying so.
    static bool streams(const QVariantList& params);
    pg_result* startRows(const QString& sql, const QVariantList& params, quint64* stream);
    // For benchmarks that time the server's share of a screen: told of each statement startRows
    // runs (on any connection, from any thread: the watch guards itself), with its values and the
    // time from its sending to its first row; none when empty. Set while no statement runs.
    using StatementWatch = std::function<void(const QString& sql, const QVariantList& params, double firstRowMs)>;
    static void setStatementWatch(StatementWatch watch);
    static StatementWatch statementWatch();
    // On a server, for a screen whose Show is to run `sql` on this connection: the statement is kept
    // prepared (as startRows keeps it) and run once for `params` (values that read nothing), both
    // sent together and not waited for, so that the server parses and plans it, reading what its
    // planning needs, while the user picks what to show; the answers are read and dropped before the
    // connection's next statement, which then finds the text kept. A new session's first planning
    // of a report's statement takes more than half again as long as its later ones. Nothing on the
    // embedded database, inside a transaction or a read, while rows are coming, or for a text kept
    // already; a failure is dropped (a connection lost meanwhile is opened again at its next use).
    void planAhead(const QString& sql, const QVariantList& params);
    // The name of the statement kept prepared on the server for that text on this connection, empty
    // when none is (yet, or any more): for the benchmarks and tests that look it up on the server.
    QByteArray serverKeptName(const QString& sql) const { return m_serverKept.value(sql); }
    // The next row of that stream (the caller's, to PQclear), null after the last.
    pg_result* nextRow(quint64 stream);
    // The stream's rows not read dropped; the connection free for the next statement.
    void endRows(quint64 stream);

    // A script of batches separated by lines that hold only GO (any case, blanks around it); the text
    // after the last GO is a batch too. Blank batches are skipped.
    static QStringList splitBatches(const QString& script);
    // Runs every batch; statements inside one batch are split at ";" ends of line on SQLite.
    void execScript(const QString& script);
    // Runs one batch of a script: its statements one after the other.
    void execBatch(const QString& batch);

    QStringList tables();
    QStringList columns(const QString& table); // lower-cased
    bool hasTable(const QString& table);
    bool hasColumn(const QString& table, const QString& column);
    // The user tables, their columns (type, nullability, default) and indexes as sorted lines of
    // text, so that two catalogs can be compared for the same structure.
    QStringList describeSchema(); // tables' columns, views, indexes and triggers, one text each, sorted

    // The server's clock (the workstation's on SQLite), to the second, as the server's local time: its
    // date and time of day are the server's wall clock (for document dates and "dd/MM/yyyy hh:mm"
    // stamps), and it carries the server's offset from UTC, so that it is the exact instant too.
    QDateTime serverNow();
    // The same instant in UTC (Qt::UTC), for what is compared between sites: the master set's time of export.
    QDateTime serverNowUtc();

    // Backups: SQLite writes a consistent copy of the open file; PostgreSQL runs pg_dump -Fc.
    // `stopped`, asked several times a second while the copy is written, ends it within a moment
    // when it says so: a DbError of the code kCancelled, and nothing of the file left.
    void backupTo(const QString& file, const std::function<bool()>& stopped = {});
    static inline const QString kCancelled = QStringLiteral("TAREX-CANCELLED");
    // Replaces the catalog's contents by those of a backup taken with backupTo.
    void restoreFrom(const QString& file);

    // How long a save waits for a lock another workstation holds before it gives up and says so.
    static constexpr int kLockWaitMs = 5000;

    // The server's setting for how a statement is planned: once for any values, the sessions' start
    // value here (kept statements plan at their first run and not again), or for its values at each
    // run (a statement that runs long, and one a caller sets it for around its run).
    static constexpr QLatin1String kPlanModeSetting{"plan_cache_mode"};
    static constexpr QLatin1String kPlanOnce{"force_generic_plan"};
    static constexpr QLatin1String kPlanEachRun{"force_custom_plan"};
    // For a scope, on a server: the statements this connection runs are planned for their values at
    // each run, and once for any values again as the outermost such scope ends (nothing on the
    // embedded database). For a statement whose plan for any values runs it slower than its run
    // warrants planning, and for reads for no values that plan would run as for many.
    class PlannedForValues {
    public:
        explicit PlannedForValues(Db& db);
        ~PlannedForValues();
        PlannedForValues(const PlannedForValues&) = delete;
        PlannedForValues& operator=(const PlannedForValues&) = delete;

    private:
        Db& m_db;
    };

    // Transactions nest: the outermost is a real transaction, inner ones are savepoints. On SQLite the
    // outermost takes the catalog's write lock as it begins, waiting up to kLockWaitMs for another
    // connection's transaction to end: every transaction is a save, and one that read first and wrote
    // later would fail when another connection committed in between, where this way it waits its turn.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }
    // Told after each outermost transaction that committed (a save); none when empty.
    void setCommitWatch(std::function<void()> watch) { m_commitWatch = std::move(watch); }
    // Holds the lock called `name` until the transaction ends: another connection asking for the same
    // name waits until then, at most kLockWaitMs (then DbError, nothing written). Only inside a
    // transaction. On PostgreSQL a transaction-scoped advisory lock on a hash of the name; on SQLite
    // the write lock the transaction already holds covers it.
    void lockUntilEnd(const QString& name);

    // A lock of the catalog held until the object goes.
    class Hold {
    public:
        virtual ~Hold() = default;
        // The one check that the lock is still this one's, asked before every commit of the connection
        // that holds it and before each step of a job under it: on a server its lease renewed now
        // (after a restart once its thread took it again), on this workstation its lock file still the
        // one in place. DbError with DbError::kLockLost, saying so, when it is not.
        virtual void keep() = 0;
    };
    // Takes the lock called `name` of this catalog without waiting, outside or inside a transaction,
    // until the returned hold goes; null when another connection (of this or any workstation) holds
    // it, so that a job that must not run twice at once can say so at once, `holder` then saying who
    // as far as is known (on SQLite naming the lock file, on a server the holder's program,
    // workstation and since when). On PostgreSQL a ServerLease named by this database and the name,
    // kept by a thread of its own, which a restart of the server frees for no one while its holder
    // runs: a connection the server ended is opened again only once the lease's thread has taken its
    // lock again, and the use that opens it fails with DbError::kLockLost, saying so, when another
    // took it over by then. On SQLite a LockFile beside the catalog's file. Every commit of this
    // connection asks each of its holds (Hold::keep) first: one whose lock is no longer its own
    // commits nothing and says why.
    std::unique_ptr<Hold> tryHold(const QString& name, QString* holder = nullptr);
    // While it stands, every commit on this thread, of whichever connection, asks `hold` first
    // (Hold::keep): for a job whose lock is held apart from the connections it writes with (the
    // making of a catalog).
    class CommitsUnder {
    public:
        explicit CommitsUnder(Hold& hold);
        ~CommitsUnder();
        CommitsUnder(const CommitsUnder&) = delete;
        CommitsUnder& operator=(const CommitsUnder&) = delete;

    private:
        friend class Db;
        Hold* m_hold;
        CommitsUnder* m_outer;
    };

    // The one call another thread may make on a connection: cuts it off for good, so that a statement
    // waiting on a server that does not answer returns (failing), and it is not opened again.
    void cutOff();
    // The connections to a server this process holds open now.
    static int serverConnectionsHeld();

private:
    Db(Backend backend, const QString& connectionName, const ServerSpec& server, const QString& database);
    void open();
    // The connection's own settings, on opening and again when a restore opened it afresh.
    void setUp();
    void beginWriting();
    // Throws the failure in plain words (plainReason) and writes the driver's text, its code and the
    // statement to the program's log.
    [[noreturn]] void fail(const QString& what, const QSqlError& err, const QString& sql = {});
    QString plainReason(const QSqlError& err) const;
    // Whether the server ended this connection (a restart, an administrator, the network): its state
    // code says so, or, with none, the connection no longer answers.
    bool connectionLost(const QSqlError& err);
    // After a failure: true when the connection was lost and has been opened again (at most once per
    // use) and what failed is to run again: a read, or what had not run (`ran` false). Otherwise fail
    // is to report it; a connection lost inside a transaction is opened again at its next use once
    // the transaction has ended, never in the middle of it.
    bool runAgainAfter(const QSqlError& err, const QString& sql, bool ran = true);
    void reopen();
    void reopenIfLost();
    // On a connection opened again: each lock it holds (tryHold on a server) still its own, its lease
    // taken again by the lease's thread (keepLease); throws DbError::kLockLost, those that another
    // took over no longer held, when one is not.
    void holdSessionLocksAgain();
    friend struct SessionHold;
    friend struct FileHold;
    std::shared_ptr<QSqlQuery> prepareKept(const QString& sql, QSqlError* failed);
    // The kept statement of that text, bound to params and run; the caller finishes it.
    QSqlQuery& runKept(const QString& sql, const QVariantList& params);
    std::shared_ptr<QSqlQuery> kept(const QString& sql, const QVariantList& params); // runKept's, shared
    void dropKept();

    Backend m_backend;
    QString m_connectionName;
    ServerSpec m_server;
    QString m_database; // SQLite: file path; PostgreSQL: database name
    QSqlDatabase m_db;
    int m_depth = 0;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_kept; // prepared statements by their text
    // The statements startRows keeps prepared on the server: each text's name there, and the names given.
    QHash<QString, QByteArray> m_serverKept;
    quint64 m_serverKeptNames = 0;
    // The texts whose run took kPlannedEachRunMs or more to its first row: planned for their values
    // at each run from then on, on this connection (startRows).
    QSet<QString> m_plannedEachRun;
    static constexpr double kPlannedEachRunMs = 100;
    // The name of the statement kept for `sql` (as the server numbers its places: `text`), prepared
    // on `conn` when it is not kept yet; empty, with the failure, when the server refuses it.
    QByteArray serverKept(pg_conn* conn, const QString& sql, const QByteArray& text, QSqlError* failed);
    // Forgets the statements kept on the server; with `release`, on a connection that still answers
    // and is idle, the server lets them go too (one round trip). The connection's own end, or its
    // loss, lets them go on the server without it.
    void dropServerKept(bool release);
    std::vector<std::shared_ptr<AsideReader>> m_keptReaders;
    std::shared_ptr<AsideReader> newKeptReader(); // on a server, not yet open
    bool m_inMoment = false;
    std::weak_ptr<SharedMoment> m_moment; // the moment read on this connection, while a ReadMoment holds it
    friend class ReadMoment;
    std::function<void()> m_commitWatch;
    QList<qint64> m_sessionLocks; // the keys of the leases of the locks held (tryHold on a server)
    QList<Hold*> m_holds;         // the locks held (tryHold), asked before each commit
    // The server's connection as the client library has it (for cutOff), and whether it was cut off.
    std::mutex m_linkMutex;
    void* m_link = nullptr;
    std::atomic<bool> m_cut{false};
    void setLink(bool open);
    bool m_lost = false;      // the server ended the connection: opened again at its next use outside a transaction
    // The server's connection as the client library has it; null on the embedded database.
    pg_conn* serverLink() const;
    // What was sent on the connection without waiting for its answer, a read's end (endMoment) or a
    // statement planned ahead (planAhead, in the client library's pipeline mode until settled); read
    // by settleSent, which every statement's way to the server passes first (reopenIfLost).
    struct Sent {
        pg_conn* on = nullptr;
        QString keptSql;     // planned ahead: the text,
        QByteArray keptName; // kept under this name once the server took it
    } m_sent;
    void settleSent();
    // startRows()'s rows: the stream still coming (0: none), the last whose rows another statement
    // dropped, the numbers given so far, and the statement, for a failure's report.
    quint64 m_streaming = 0, m_streamCut = 0, m_streams = 0;
    QString m_streamSql;
    // The stream's statement is planned for its values at each run: the session's setting was
    // changed for it, and is set back as its rows end (dropStream).
    bool m_streamPlansEachRun = false;
    int m_plannedForValues = 0; // the PlannedForValues scopes open
    // The rows still coming dropped (true when there were any), and a setting changed for the
    // stream's statement set back.
    bool dropStream();
    // Before a statement of this connection's own goes: another statement's rows still coming are
    // dropped, and that statement fails when it is read on (nextRow), as the driver's would.
    void cutStream();
    // Opening the connection, the first time or again (its settings run on it): a failure is one of
    // reaching the server or of being let in, and no loss is looked for.
    bool m_opening = false;
    struct Opening { // for a scope
        Db& db;
        explicit Opening(Db& d) : db(d) { db.m_opening = true; }
        ~Opening() { db.m_opening = false; }
    };
    // How the failure being reported came of a lost connection, for its message.
    enum class Loss { None, InTransaction, InMoment, AtCommit, NotRun } m_loss = Loss::None;
};

// One unit of work: commits only when told, rolls back on every other exit.
class Transaction {
public:
    explicit Transaction(Db& db) : m_db(db) { m_db.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try { m_db.rollback(); } catch (...) {}
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() { m_db.commit(); m_done = true; }

private:
    Db& m_db;
    bool m_done = false;
};

// Finds a PostgreSQL client program (pg_dump, pg_restore) on PATH or in the server's bin folders.
QString findPgProgram(const QString& name);

} // namespace tarex
