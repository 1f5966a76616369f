#pragma once
#include "platform/Db.h"
#include "platform/Heap.h"
#include "platform/ReadMoment.h"

#include <atomic>
#include <chrono>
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
    // Its thread ended, its connection closed on it. A work still running, or a connection still
    // opening, belongs to an owner that let the reader go (a change of login, the program's end): it
    // is cut off, so that a server that does not answer holds no one up, and the work fails (its
    // `done` still told). A connection being opened cannot be cut off: after half a second the thread is
    // left to end by itself once the opening returns (at the latest at the connection's timeout), and
    // the program's end (endAll) waits no longer for it.
    ~AsideReader();
    AsideReader(const AsideReader&) = delete;
    AsideReader& operator=(const AsideReader&) = delete;

    // Takes the reader for one work when no work holds it; false when one does.
    bool take();
    // Opens the reader's connection on its thread, when it has none, without taking the reader, and
    // runs `warm` on it once opened (a failure dropped, the connection with it): a work given
    // meanwhile waits for both (Db::readyKeptReaders).
    void ready(std::function<void(Db&)> warm = {});
    // Whether its connection is open (for the program's own checks).
    bool opened() const;
    // Runs `work` on the reader's thread with its connection (null when none opens); the work says
    // whether it went well. Then `done`, once the reader is free for another work. Only after take().
    void run(std::function<bool(Db*)> work, std::function<void()> done);

    // At the program's end: every reader's thread, those of readers still kept too, ended and
    // joined, those waiting on a server that does not answer cut off, by `deadline`. False when one
    // still waits for a connection to open by then (it is left running, and uses the database library
    // when its opening returns).
    static bool endAll(std::chrono::steady_clock::time_point deadline);

    struct State;

private:
    std::shared_ptr<State> m_state;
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
    HeapThread m_thread;
    std::shared_ptr<AsideReader> m_reader; // the kept reader running the work, if it does
    std::promise<void> m_ending;           // set when the kept reader is done with the work
    std::exception_ptr m_failure;
    bool m_unopened = false; // no second connection: the work is still to run, on the caller's
    std::promise<bool> m_opening; // set once the second connection is open (true) or is not (false)
    std::shared_future<bool> m_opened = m_opening.get_future().share();
    bool m_waited = false;
};

} // namespace tarex
