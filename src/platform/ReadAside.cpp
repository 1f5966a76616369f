#include "platform/ReadAside.h"

namespace tarex {

ReadAside::ReadAside(Db& db, std::function<void(Db&)> work, Where where) : m_db(db), m_work(std::move(work))
{
    if (db.transactionDepth() > 0 || (where == Where::WhereItGains && !db.readsBeside())) {
        m_unopened = true;
        m_opening.set_value(false);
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
            m_unopened = true;
            m_opening.set_value(false);
            return;
        }
        m_opening.set_value(true);
        try {
            m_work(*own);
        } catch (...) {
            m_failure = std::current_exception();
        }
    });
}

ReadAside::~ReadAside()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool ReadAside::runsAside() { return m_opened.get(); }

void ReadAside::wait()
{
    if (m_waited)
        return;
    m_waited = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_unopened)
        m_work(m_db);
    if (m_failure)
        std::rethrow_exception(m_failure);
}

} // namespace tarex
