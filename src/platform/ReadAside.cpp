#include "platform/ReadAside.h"

#include <stdexcept>
#include <vector>

namespace tarex {

// ---- AsideReader

struct AsideReader::State {
    std::function<std::unique_ptr<Db>()> open;
    std::mutex m;
    std::condition_variable wake, ending;
    std::function<bool(Db*)> work;
    std::function<void()> done;
    // stop: the thread ends after the work given, if any. cut: what it runs is cut off, and it opens
    // no connection. busy: a work runs (its connection perhaps opening), or a reader made ready opens
    // its connection and warms it. ended: the thread is done.
    bool stop = false, cut = false, busy = false, ended = false;
    bool readying = false; // its connection to open before any work is given (ready)
    std::function<void(Db&)> warm; // run on the connection opened so
    std::atomic_bool taken{false};
    Db* link = nullptr; // the thread's connection while it has one
    std::thread thread;
};

namespace {
using ReaderState = AsideReader::State;

// How long a reader let go waits for its thread to end (its connection to close) before it leaves it.
constexpr int kLetGoMs = 500;

std::mutex g_readersMutex;
std::vector<std::weak_ptr<ReaderState>> g_readers; // every reader's, for the program's end
// Let go while their thread still waited for a connection to open: joined once ended.
std::vector<std::shared_ptr<ReaderState>> g_left;

// Those let go whose thread has ended, joined (under g_readersMutex).
void joinLeft()
{
    std::erase_if(g_left, [](const std::shared_ptr<ReaderState>& s) {
        {
            const std::lock_guard lock(s->m);
            if (!s->ended)
                return false;
        }
        s->thread.join();
        return true;
    });
}

// Told to stop; a work given or running cut off (under s.m).
void stopReader(ReaderState& s)
{
    s.stop = true;
    if (s.busy || s.work) {
        s.cut = true;
        if (s.link)
            s.link->cutOff();
    }
    s.wake.notify_all();
}

void serve(const std::shared_ptr<ReaderState>& s)
{
    std::unique_ptr<Db> own; // opened, used and closed on this thread only
    const auto unlink = [&] {
        {
            const std::lock_guard lock(s->m);
            s->link = nullptr;
        }
        own.reset();
    };
    const auto openOwn = [&] {
        try {
            std::unique_ptr<Db> opened = s->open();
            const std::lock_guard lock(s->m);
            own = std::move(opened);
            s->link = own.get();
            if (s->cut) // let go while it opened
                own->cutOff();
        } catch (...) {
            own.reset();
        }
    };
    for (;;) {
        std::function<bool(Db*)> work;
        std::function<void()> done;
        bool cut = false;
        {
            std::unique_lock lock(s->m);
            s->wake.wait(lock, [&] { return s->stop || s->work || s->readying; });
            if (s->readying && !s->work && !s->stop) {
                // Made ready before any work: the connection opens now, and a work given meanwhile
                // waits for it (it is the one connection this reader has).
                s->readying = false;
                const std::function<void(Db&)> warm = std::move(s->warm);
                s->warm = nullptr;
                if (own)
                    continue;
                s->busy = true;
                lock.unlock();
                openOwn();
                bool warmed = true;
                if (own && warm) {
                    try {
                        warm(*own);
                    } catch (...) {
                        warmed = false;
                    }
                }
                if (!warmed)
                    unlink(); // as after a failed work: the next opens another
                lock.lock();
                s->busy = false;
                continue;
            }
            s->readying = false;
            s->warm = nullptr;
            if (!s->work)
                break; // stopped, with no work left
            work = std::move(s->work);
            done = std::move(s->done);
            s->work = nullptr;
            s->done = nullptr;
            s->busy = true;
            cut = s->cut;
        }
        // A session the server ended meanwhile (an administrator's, a restart's) shows only when the
        // connection is next used: its first statement opens it again (Db::reopenIfLost and the
        // statements' run again), so that the work does not fail on it and waits for no asking first.
        // One made ready that failed to open tries again for its work.
        if (!own && !cut)
            openOwn();
        // A connection whose work failed may be broken: the next work opens another.
        if (!work(own.get()))
            unlink();
        {
            const std::lock_guard lock(s->m);
            s->busy = false;
        }
        s->taken = false;
        done();
    }
    unlink();
    const std::lock_guard lock(s->m);
    s->ended = true;
    s->ending.notify_all();
}
} // namespace

AsideReader::AsideReader(std::function<std::unique_ptr<Db>()> open) : m_state(std::make_shared<State>())
{
    m_state->open = std::move(open);
    {
        const std::lock_guard registry(g_readersMutex);
        std::erase_if(g_readers, [](const std::weak_ptr<State>& w) { return w.expired(); });
        joinLeft();
        g_readers.push_back(m_state);
    }
    m_state->thread = std::thread([s = m_state] { serve(s); });
}

AsideReader::~AsideReader()
{
    std::unique_lock lock(m_state->m);
    stopReader(*m_state);
    const bool ended = m_state->ending.wait_for(lock, std::chrono::milliseconds(kLetGoMs), [this] { return m_state->ended; });
    lock.unlock();
    if (ended) {
        m_state->thread.join();
        return;
    }
    const std::lock_guard registry(g_readersMutex);
    g_left.push_back(m_state);
}

bool AsideReader::endAll(std::chrono::steady_clock::time_point deadline)
{
    std::vector<std::shared_ptr<State>> all;
    {
        const std::lock_guard registry(g_readersMutex);
        for (const std::weak_ptr<State>& w : g_readers)
            if (std::shared_ptr<State> s = w.lock())
                all.push_back(s);
    }
    for (const std::shared_ptr<State>& s : all) {
        const std::lock_guard lock(s->m);
        stopReader(*s);
    }
    bool allEnded = true;
    for (const std::shared_ptr<State>& s : all) {
        std::unique_lock lock(s->m);
        allEnded = s->ending.wait_until(lock, deadline, [&] { return s->ended; }) && allEnded;
    }
    // Those still kept are joined by their owners as they go.
    const std::lock_guard registry(g_readersMutex);
    joinLeft();
    return allEnded;
}

bool AsideReader::take()
{
    bool free = false;
    return m_state->taken.compare_exchange_strong(free, true);
}

void AsideReader::ready(std::function<void(Db&)> warm)
{
    {
        std::lock_guard lock(m_state->m);
        if (m_state->stop)
            return;
        m_state->readying = true;
        m_state->warm = std::move(warm);
    }
    m_state->wake.notify_one();
}

bool AsideReader::opened() const
{
    std::lock_guard lock(m_state->m);
    return m_state->link != nullptr;
}

void AsideReader::run(std::function<bool(Db*)> work, std::function<void()> done)
{
    {
        std::lock_guard lock(m_state->m);
        m_state->work = std::move(work);
        m_state->done = std::move(done);
    }
    m_state->wake.notify_one();
}

// ---- ReadAside

ReadAside::ReadAside(Db& db, std::function<void(Db&)> work, Where where)
    : m_db(db), m_moment(db), m_work(std::move(work)), m_owner(std::this_thread::get_id())
{
    if (db.transactionDepth() > 0 || (where == Where::WhereItGains && !db.readsBeside())) {
        m_unopened = true;
        m_opening.set_value(false);
        return;
    }
    if (std::shared_ptr<AsideReader> reader = db.takeKeptReader()) {
        m_reader = reader;
        reader->run([this](Db* own) { return runOn(own); },
                    [this] { m_ending.set_value(); }); // the last the reader touches of this ReadAside
        return;
    }
    m_thread = HeapThread([this] {
        std::unique_ptr<Db> own;
        try {
            own = m_db.openAlike();
            // A reader beside reads each page once: the embedded database's own 2 MB of pages do.
            if (own->backend() == Backend::Sqlite)
                own->exec(QStringLiteral("PRAGMA cache_size = -2048"));
        } catch (...) {
            own.reset();
        }
        runOn(own.get());
    });
}

bool ReadAside::runOn(Db* own)
{
    if (own && m_moment.named()) {
        // On a server the moment is taken by its name while the caller goes on with its own reading:
        // it cannot be refused but with the moment's connection lost, whose reading then fails too,
        // and the whole read runs again (ReadMoment::read). Then too this connection is opened again.
        m_opening.set_value(true);
        try {
            m_moment.take(*own);
        } catch (...) {
            m_failure = std::current_exception();
            m_moment.lose();
            return false;
        }
    } else {
        // A connection that cannot take the caller's moment reads nothing at a moment of its own.
        if (own && !m_moment.join(*own))
            own = nullptr;
        if (!own) {
            m_unopened = true;
            m_opening.set_value(false);
            return true;
        }
        m_opening.set_value(true);
    }
    try {
        m_work(*own);
    } catch (...) {
        m_failure = std::current_exception();
        if (own->connectionEnded())
            m_moment.lose();
        ReadMoment::leave(*own);
        return false;
    }
    ReadMoment::leave(*own);
    return true;
}

ReadAside::~ReadAside()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_reader && !m_waited)
        m_ending.get_future().wait();
}

bool ReadAside::runsAside() { return m_opened.get(); }

void ReadAside::wait()
{
    if (m_waited)
        return;
    m_waited = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_reader)
        m_ending.get_future().wait();
    if (m_unopened) {
        // The caller's connection belongs to the thread that made this; another would use it beside.
        if (std::this_thread::get_id() != m_owner)
            throw std::logic_error("a read beside waited for on a thread that does not own its connection");
        m_work(m_db);
    }
    if (m_failure)
        std::rethrow_exception(m_failure);
}

} // namespace tarex
