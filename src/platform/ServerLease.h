#pragma once
#include "platform/Db.h"

#include <QString>
#include <memory>

namespace tarex {

// A lock of the site's server that a restart of the server does not free for another. The lock is an
// advisory lock of a session of its own, on a thread of its own, in the site's lock database
// (kDatabase, made by the first workstation that needs it), and a row of its holder there (its
// workstation, process, program and since when, and the server's time of its last sign of life), the
// lease. The thread renews the lease every kBeatMs and, once the server accepts connections again
// after a restart, takes its lock again. One who takes the free lock while a lease of another is
// there takes it over only when that lease's holder is shown to have ended:
// - its process, on this very machine (the same boot and space of process numbers), has ended; or
// - it was not renewed for kBoundMs while the server was up in this life of it, counted from its last
//   renewal or from the start of this life, whichever is later.
// A lease's session ends for other reasons than its holder's end (the server restarted, or crashed in
// one of its processes and ended every session, an administrator or the network ended it), and a
// living holder takes its lock again within a beat or two of the server answering: so a session that
// ended shows nothing, and a holder on another workstation is shown ended only by its silence. This
// life of the server begins at its start or, after a crash of one of its processes (which starts the
// server again without a new start time), at the first lease asked after it: a row of an unlogged
// table that the server's recovery from a crash empties.
class ServerLease {
public:
    static constexpr int kBeatMs = 1000;
    static constexpr int kBoundMs = 10000;
    static const QString kDatabase;

    // Makes the lock database and its table where they are not yet (the database needs a user that may
    // create databases). DbError, saying what to ask for, when that cannot be done.
    static void prepare(const ServerSpec& server);

    // Takes the lock `name` of the server; null while another holds it, `holder` then naming it
    // ("the program tarex on the workstation ws3 (process 812), holding it since 16/12/2026 10:02:11").
    // DbError when the server cannot be asked.
    static std::unique_ptr<ServerLease> take(const ServerSpec& server, const QString& name, QString* holder);
    // Lets it go: its lease row removed (only its own) and its lock freed, without waiting for a server
    // that does not answer beyond kEndMs: its thread then removes the row once the server answers, and until
    // then another of this process takes the lock over at once.
    ~ServerLease();
    // At the program's end, before main returns: every lease's thread, and every reader beside another
    // connection (AsideReader), ended and joined within kEndMs, those that wait on a server that does
    // not answer cut off, so that none uses the database library afterwards. False when one still
    // waits for a connection to such a server to open, which cannot be cut off: it is left running,
    // and the program ends without waiting for it (nor running what would meet it afterwards).
    static constexpr int kEndMs = 800;
    static bool endAll();
    ServerLease(const ServerLease&) = delete;
    ServerLease& operator=(const ServerLease&) = delete;

    // The lock is still this one's: asks the thread to renew it now and waits for its answer, while
    // it takes the lock again after a restart at most kBoundMs and a little more. DbError with
    // DbError::kLockLost, saying so, when another took it over or it could not be taken again in time.
    void keep();
    // The number by which this process knows it (keepLease).
    qint64 key() const;

    struct State;

private:
    explicit ServerLease(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

// keep() of this process's lease of that key; nothing when there is none.
void keepLease(qint64 key);

// The server's advisory lock key of a lock's name.
qint64 advisoryKey(const QString& name);

// A hold of Db::tryHold on a server: its lease.
struct LeasedHold : Db::Hold {
    std::unique_ptr<ServerLease> lease;
};

} // namespace tarex
