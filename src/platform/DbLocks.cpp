#include "platform/DbInternal.h"
#include "platform/LockFile.h"
#include "platform/ServerLease.h"

namespace tarex {

void Db::lockUntilEnd(const QString& name)
{
    if (m_depth == 0)
        throw DbError(QStringLiteral("The lock \"%1\" can only be taken inside a transaction.").arg(name));
    if (m_backend == Backend::Sqlite)
        return;
    // Waited for as for any row the save needs: at most the session's lock_timeout (setUp).
    scalar(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {advisoryKey(name)});
}

struct SessionHold : LeasedHold {
    Db* db;
    qint64 key;
    SessionHold(Db* d, std::unique_ptr<ServerLease> l) : db(d), key(l->key()) { lease = std::move(l); }
    ~SessionHold() override
    {
        db->m_sessionLocks.removeOne(key);
        db->m_holds.removeOne(this);
        lease.reset(); // its row removed and its lock let go, on the lease's own session
    }
    void keep() override { lease->keep(); }
};

struct FileHold : Db::Hold {
    Db* db;
    LockFile file;
    FileHold(Db* d, const QString& path) : db(d), file(path) {}
    ~FileHold() override { db->m_holds.removeOne(this); }
    void keep() override { file.keep(); }
};

std::unique_ptr<Db::Hold> Db::tryHold(const QString& name, QString* holder)
{
    if (m_backend == Backend::Sqlite) {
        auto hold = std::make_unique<FileHold>(this, m_database + QLatin1Char('.') + name + QStringLiteral(".lock"));
        if (!hold->file.take(holder))
            return nullptr;
        m_holds.append(hold.get());
        return hold;
    }
    // The lock and its lease on the server's lock database, kept by a thread of its own, so that a restart of
    // the server frees it for no one else while its holder runs.
    auto lease = ServerLease::take(m_server, m_database + QLatin1Char(':') + name, holder);
    if (!lease)
        return nullptr;
    auto hold = std::make_unique<SessionHold>(this, std::move(lease));
    m_sessionLocks.append(hold->key);
    m_holds.append(hold.get());
    return hold;
}

Db::CommitsUnder::CommitsUnder(Hold& hold) : m_hold(&hold), m_outer(g_commitsUnder) { g_commitsUnder = this; }
Db::CommitsUnder::~CommitsUnder() { g_commitsUnder = m_outer; }

void Db::holdSessionLocksAgain()
{
    // Each lease's thread takes its lock again once the server answers; this waits for it, or stops.
    for (const qint64 key : QList<qint64>(m_sessionLocks)) {
        try {
            keepLease(key);
        } catch (const DbError& e) {
            if (e.lockLost()) {
                m_sessionLocks.removeOne(key);
                m_lost = false; // the connection itself is open
            }
            throw;
        }
    }
}

} // namespace tarex
