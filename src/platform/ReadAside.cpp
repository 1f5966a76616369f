#include "platform/ReadAside.h"

namespace tarex {

ReadAside::ReadAside(Db& db, std::function<void(Db&)> work) : m_db(db), m_work(std::move(work))
{
    if (db.transactionDepth() > 0 || !db.readsBeside()) {
        m_unopened = true;
        m_opening.set_value(false);
        return;
    }
    m_thread = std::thread([this] {
        std::unique_ptr<Db> own;
        try {
            own = m_db.openAlike();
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
