#pragma once
// The server sessions of the readers kept beside a connection, for tests that end them as a server's
// administrator or a restart would.
#include "platform/Db.h"
#include "platform/ReadAside.h"

#include <future>
#include <memory>
#include <vector>

namespace tarex::test {

// On a server: the sessions (pg_backend_pid) of `works` reads run beside `db` at once (ReadAside),
// each held until all have read theirs; the first in the order of the readers kept beside `db`.
inline std::vector<qint64> sessionsBeside(Db& db, int works)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::vector<qint64> pids(size_t(works), 0);
    std::vector<std::unique_ptr<ReadAside>> running;
    for (int i = 0; i < works; ++i)
        running.push_back(std::make_unique<ReadAside>(db, [&pids, released, i](Db& on) {
            pids[size_t(i)] = on.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            released.wait();
        }));
    release.set_value();
    for (auto& r : running)
        r->wait();
    return pids;
}

// Ends a server session (on `db`, a superuser's connection) and waits until it has ended.
inline void endSession(Db& db, qint64 pid)
{
    if (!db.scalar(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER), 10000)"), {pid}).toBool())
        throw DbError(QStringLiteral("session %1 did not end").arg(pid));
}

} // namespace tarex::test
