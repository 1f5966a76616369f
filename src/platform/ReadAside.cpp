#include "platform/ReadAside.h"

#include <stdexcept>

namespace tarex {

// ---- AsideReader

AsideReader::AsideReader(std::function<std::unique_ptr<Db>()> open) : m_open(std::move(open))
{
    m_thread = std::thread([this] { serve(); });
}

AsideReader::~AsideReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

bool AsideReader::take()
{
    bool free = false;
    return m_taken.compare_exchange_strong(free, true);
}

void AsideReader::run(std::function<bool(Db*)> work, std::function<void()> done)
{
    {
        std::lock_guard lock(m_mutex);
        m_work = std::move(work);
        m_done = std::move(done);
    }
    m_wake.notify_one();
}

void AsideReader::serve()
{
    for (;;) {
        std::function<bool(Db*)> work;
        std::function<void()> done;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_work; });
            if (!m_work)
                break; // stopped, with no work left
            work = std::move(m_work);
            done = std::move(m_done);
            m_work = nullptr;
            m_done = nullptr;
        }
        // A session the server ended meanwhile (an administrator's, a restart's) shows only when the
        // connection is next used: its first statement opens it again (Db::reopenIfLost and the
        // statements' run again), so that the work does not fail on it and waits for no asking first.
        if (!m_own) {
            try {
                m_own = m_open();
            } catch (...) {
                m_own.reset();
            }
        }
        // A connection whose work failed may be broken: the next work opens another.
        if (!work(m_own.get()))
            m_own.reset();
        m_taken = false;
        done();
    }
    m_own.reset();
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
    m_thread = std::thread([this] {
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
