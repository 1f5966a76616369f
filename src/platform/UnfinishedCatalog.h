#pragma once
#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tarex {

// A catalog is made under a name that belongs to the attempt making it, "<catalog>_mk<8 hex digits>",
// and takes its own name only once it is whole: a catalog under its own name is never a half-made
// one, and what an attempt left is found by the name it noted.
quint32 newMakingAttempt();                                              // a random number, never 0
QString workingCatalogName(const QString& catalog, quint32 attempt);    // "TRXDIST0011516_mk0a1b2c3d"
quint32 attemptOfWorkingName(const QString& catalog, const QString& working); // 0 when it is not one of catalog's

// The attempt that made a whole catalog, kept in the catalog itself from just before it takes its
// name until its year is registered (PostgreSQL: the database's comment; SQLite: the file's
// application id): an attempt that stopped between the two finds its own catalog by it. With it the
// catalog carries what it was made from (`madeFrom`, a contentMark; none for a catalog made from
// nothing), in a one-row table of its own. 0 clears both, and madeByAttempt gives 0 and madeFromMark
// nothing when there is none.
void markMadeByAttempt(const ServerSpec& server, const QString& catalog, quint32 attempt, const QByteArray& madeFrom = {});
quint32 madeByAttempt(const ServerSpec& server, const QString& catalog);
QByteArray madeFromMark(const ServerSpec& server, const QString& catalog);
// Clears both from a catalog whose year is registered, on its own connection, where a run stopped
// between registering the year and clearing them left them; nothing when it carries neither.
void clearMarkOfRegistered(Db& catalog);

// What a catalog holds, as a mark (hex text): its schema version, its structure and every row of
// every table, in any order. A catalog and one restored from its backup give the same mark, and a
// write that leaves a row changed, added or gone changes it. Read in one transaction (on SQLite it
// holds the catalog's write lock while it reads). Costs one read of every row (hashed on the server
// on PostgreSQL).
QByteArray contentMark(Db& catalog);

// The sessions connected to a catalog of a server, each described for a message (process, user,
// program, address, since when); none on this workstation's files.
QStringList sessionsOn(const ServerSpec& server, const QString& catalog);

// Removes what an interrupted making of a catalog left under a name of its own attempt: the catalog
// and the staging copy a restore into it makes (Db::restoreFrom) on a server, the catalog's file and
// the restore's copy beside it on this workstation. A catalog with sessions on it is never removed:
// after a short wait for sessions of a stopped program to end, DbError names them and nothing is
// dropped. Returns the names of those that were there.
QStringList dropUnfinishedCatalog(const ServerSpec& server, const QString& catalog);

// Held by the one run that makes a catalog (a year close, a new catalog) for its whole run: on a
// server a lock of the server (Db::tryHold, a ServerLease) named by the catalog, which a restart of
// the server frees for no other run while this one runs; on this workstation a lock file beside the
// catalog in the data folder (LockFile). A stopped program leaves either to the next (on a server at
// once to a run on the same machine, to others once it was silent ServerLease::kBoundMs while the
// server was up). take gives null, and `holder` what is known of the run that holds it, while
// another run holds it.
class CatalogMakingLock : public Db::Hold {
public:
    static std::unique_ptr<CatalogMakingLock> take(const ServerSpec& server, const QString& catalog, QString* holder);
    // Asked before each step of the run: the lock is still this run's. After a restart of the server
    // the lease's thread has taken it again (waited for here); DbError with DbError::kLockLost,
    // saying so, when another run took it over by then, or when the lock file was removed. Every
    // commit of the run asks it too (Db::CommitsUnder).
    void keep() override;
    ~CatalogMakingLock() override;
    CatalogMakingLock(const CatalogMakingLock&) = delete;
    CatalogMakingLock& operator=(const CatalogMakingLock&) = delete;

private:
    CatalogMakingLock() = default;
    struct Held;
    std::unique_ptr<Held> m_held;
};

} // namespace tarex
