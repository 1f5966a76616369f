#pragma once
// The server sessions of the readers kept beside a connection, for tests that end them as a server's
// administrator or a restart would.
#include "platform/Db.h"
#include "platform/ReadAside.h"

#include <future>
#include <memory>
#include <vector>

namespace tarex::test {

// On a server: what `sql` (one value) gives on each of `works` reads run beside `db` at once
// (ReadAside), each held until all have read theirs; the first in the order of the readers kept
// beside `db`.
inline std::vector<QVariant> valuesBeside(Db& db, int works, const QString& sql)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::vector<QVariant> values(static_cast<size_t>(works));
    std::vector<std::unique_ptr<ReadAside>> running;
    for (int i = 0; i < works; ++i)
        running.push_back(std::make_unique<ReadAside>(db, [&values, &sql, released, i](Db& on) {
            values[size_t(i)] = on.scalar(sql);
            released.wait();
        }));
    release.set_value();
    for (auto& r : running)
        r->wait();
    return values;
}

// The sessions (pg_backend_pid) of `works` reads beside `db` at once, as valuesBeside.
inline std::vector<qint64> sessionsBeside(Db& db, int works)
{
    std::vector<qint64> pids;
    for (const QVariant& pid : valuesBeside(db, works, QStringLiteral("SELECT pg_backend_pid()")))
        pids.push_back(pid.toLongLong());
    return pids;
}

// Ends a server session (on `db`, a superuser's connection) and waits until it has ended.
inline void endSession(Db& db, qint64 pid)
{
    if (!db.scalar(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER), 10000)"), {pid}).toBool())
        throw DbError(QStringLiteral("session %1 did not end").arg(pid));
}

} // namespace tarex::test
