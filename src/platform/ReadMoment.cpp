#include "platform/ReadMoment.h"

#include <sqlite3.h>

namespace tarex {

SharedMoment::SharedMoment(Db& db) : m_db(db)
{
    if (db.backend() == Backend::Postgres) {
        // A server that names no moment leaves its readers beside to read on this connection.
        db.beginMoment({}, &m_id);
        return;
    }
    const QByteArray file = db.databaseName().toUtf8();
    if (sqlite3_open_v2(file.constData(), &m_watch, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(m_watch);
        m_watch = nullptr;
    }
    try {
        for (int attempt = 0; attempt < ReadMoment::kTries; ++attempt) {
            const qint64 before = commitsSeen();
            db.beginMoment();
            if (before < 0)
                return; // no count: the moment is this connection's alone
            if (commitsSeen() == before) {
                m_commits = before;
                return;
            }
            db.endMoment();
        }
        db.beginMoment(); // commits kept coming: the moment is this connection's alone
    } catch (...) {
        // No moment begun: the destructor does not run, and the counting connection goes here.
        sqlite3_close(m_watch);
        m_watch = nullptr;
        throw;
    }
}

SharedMoment::~SharedMoment()
{
    m_db.endMoment();
    if (m_watch)
        sqlite3_close(m_watch);
}

qint64 SharedMoment::commitsSeen()
{
    if (!m_watch)
        return -1;
    std::lock_guard lock(m_watching);
    sqlite3_stmt* stmt = nullptr;
    qint64 seen = -1;
    if (sqlite3_prepare_v2(m_watch, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        seen = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return seen;
}

void SharedMoment::take(Db& side) { side.beginMoment(m_id); }

bool SharedMoment::join(Db& side)
{
    // On a server a named moment is taken by its name (take), its readers beside not waited for; an
    // unnamed one cannot be taken.
    if (m_db.backend() == Backend::Postgres)
        return false;
    if (m_commits < 0)
        return false;
    try {
        side.beginMoment();
    } catch (const DbError&) {
        return false;
    }
    if (commitsSeen() == m_commits)
        return true;
    side.endMoment();
    return false;
}

ReadMoment::ReadMoment(Db& db) : m_db(db)
{
    if (db.transactionDepth() > 0)
        return;
    m_shared = db.m_moment.lock();
    if (!m_shared) {
        m_shared = std::make_shared<SharedMoment>(db);
        db.m_moment = m_shared;
    }
}

ReadMoment::~ReadMoment() = default;

} // namespace tarex
