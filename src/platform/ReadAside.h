#pragma once
#include "platform/Db.h"
#include "platform/ReadMoment.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace tarex {

// A thread with a connection of its own beside another connection (Db::takeKeptReader): the connection
// opens for the first work and stays open for the next; a work that fails closes it, and the next
// opens another, as does a work that finds the kept one no longer answering (its session ended on
// the server). One work at a time.
class AsideReader {
public:
    explicit AsideReader(std::function<std::unique_ptr<Db>()> open);
    ~AsideReader(); // after the work running, if any; closes the connection on its thread
    AsideReader(const AsideReader&) = delete;
    AsideReader& operator=(const AsideReader&) = delete;

    // Takes the reader for one work when no work holds it; false when one does.
    bool take();
    // Runs `work` on the reader's thread with its connection (null when none opens); the work says
    // whether it went well. Then `done`, once the reader is free for another work. Only after take().
    void run(std::function<bool(Db*)> work, std::function<void()> done);

private:
    void serve();
    std::function<std::unique_ptr<Db>()> m_open;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<bool(Db*)> m_work;
    std::function<void()> m_done;
    bool m_stop = false;
    std::atomic_bool m_taken{false};
    std::unique_ptr<Db> m_own; // opened, used and closed on the reader's thread only
    std::thread m_thread;
};

// Reads on a second connection to a catalog, on a thread of its own, while the caller goes on with
// its connection: for a report whose queries do not wait for each other. The work fills what it was
// given and may not touch anything the caller uses meanwhile. Inside a transaction (another
// connection would not see what this one wrote), where the database does not read beside itself
// for this kind of work, or when no second connection opens, the work runs on the caller's
// connection instead, when it is waited for: wait() then belongs to the thread that made the
// ReadAside (the one that owns the caller's connection), and refuses on any other. On a server the
// work goes to the reader kept beside the caller's connection that is free, else to a thread and
// connection of its own. The work reads the moment the caller's connection reads (ReadMoment): the
// one open there, else one held for the ReadAside's own time; where its connection cannot take that
// moment, it runs on the caller's connection as above (on a server, where the moment has a name, the
// caller reads on without waiting for it to be taken, and the work fails when it cannot be).
class ReadAside {
public:
    enum class Where {
        // Where the database reads beside itself to any gain (Db::readsBeside): work that builds
        // much of its own, since on the embedded database the thread's freed memory stays behind.
        WhereItGains,
        // On any database, the embedded one too: work that reads much and keeps little (it fills
        // room the caller made), each page once (the connection keeps few of them).
        Always,
    };
    ReadAside(Db& db, std::function<void(Db&)> work, Where where = Where::WhereItGains);
    ~ReadAside(); // waits for the work; a failure not asked for with wait() is dropped
    ReadAside(const ReadAside&) = delete;
    ReadAside& operator=(const ReadAside&) = delete;

    // Whether the work runs on a connection of its own, so that the caller's connection is free for
    // its own reading until wait(); waits only until that connection has opened or failed to open.
    bool runsAside();
    // Waits for the work to end; throws what it threw.
    void wait();
    // Runs the work now when it runs on the caller's connection: before the caller opens a result it
    // reads row by row there, which a server's driver would end when the work runs its statements.
    void waitIfHere()
    {
        if (!runsAside())
            wait();
    }

private:
    // Runs the work on its own connection (null: none opened, the work is left to wait()); false when
    // the work failed.
    bool runOn(Db* own);
    Db& m_db;
    ReadMoment m_moment; // held until the work has ended
    std::function<void(Db&)> m_work;
    std::thread::id m_owner; // the thread that owns m_db
    std::thread m_thread;
    std::shared_ptr<AsideReader> m_reader; // the kept reader running the work, if it does
    std::promise<void> m_ending;           // set when the kept reader is done with the work
    std::exception_ptr m_failure;
    bool m_unopened = false; // no second connection: the work is still to run, on the caller's
    std::promise<bool> m_opening; // set once the second connection is open (true) or is not (false)
    std::shared_future<bool> m_opened = m_opening.get_future().share();
    bool m_waited = false;
};

} // namespace tarex
