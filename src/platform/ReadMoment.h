#pragma once
#include "platform/Db.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;

namespace tarex {

// The moment a report's connections read, while a ReadMoment holds it (below).
class SharedMoment {
public:
    explicit SharedMoment(Db& db);
    ~SharedMoment(); // ends the read on the connection it began on
    SharedMoment(const SharedMoment&) = delete;
    SharedMoment& operator=(const SharedMoment&) = delete;

    bool join(Db& side); // where the moment has no name (see ReadMoment::join)
    // On a server: begins `side`'s read at the moment's name; throws what the server said when it cannot.
    void take(Db& side);
    bool named() const { return !m_id.isEmpty(); }
    std::atomic_bool lost{false}; // a connection of the moment ended inside it

private:
    // The embedded database's count of the commits another connection made, as the watching connection
    // last read it; -1 when it cannot be read.
    qint64 commitsSeen();
    Db& m_db;
    QString m_id;               // on a server: the moment's name, empty when it is not shared
    sqlite3* m_watch = nullptr; // on the embedded database: a connection that only counts commits
    qint64 m_commits = -1;      // its count around the moment's beginning; -1: the moment is not shared
    std::mutex m_watching;      // the watching connection, asked from the readers' threads
};

// Every connection a report reads on reads one moment of the catalog: its own and every reader
// beside it (ReadAside joins the moment open on the connection it reads beside, or opens one for its
// own time). The first ReadMoment made on a connection begins a read of one moment there (Db::
// beginMoment), and the last to go ends it, after every reader beside has ended (each holds one):
// a transfer saved while the report reads is counted in all of its figures or in none.
// - On a server the readers beside take the moment of the connection's read (its exported
//   snapshot), which stays open until they have all taken it.
// - On the embedded database, whose library here offers no way to take another connection's moment,
//   a reader beside begins its own read and is let read only when no commit came between the
//   moment's beginning and its own: a connection that only counts commits (its data_version) is read
//   before and after the moment's read began (begun again, up to kTries times, while commits come
//   between) and again once the reader's read has begun.
// A reader that cannot take the moment (a commit came between, or no name of it given) reads nothing
// on its own connection: its work runs on the moment's connection (ReadAside), never at a moment of
// its own. On a server a reader takes a named moment while the caller reads on: when it cannot (the
// connection that holds the moment lost) the read fails, and runs again at a new moment (read()).
// Inside a transaction there is no moment to share, and every reader beside reads on the
// transaction's connection.
class ReadMoment {
public:
    explicit ReadMoment(Db& db);
    ~ReadMoment();
    ReadMoment(const ReadMoment&) = delete;
    ReadMoment& operator=(const ReadMoment&) = delete;

    static constexpr int kTries = 3;

    // On a reader beside, on its own thread, where the moment has no name: begins `side`'s read at
    // this moment; false (nothing begun on it) when it cannot (on a server always). leave() ends it.
    bool join(Db& side) const { return m_shared && m_shared->join(side); }
    // On a server whose moment has a name: begins `side`'s read at it, else throws (the moment's
    // connection lost); no need to wait for it before the caller reads on.
    bool named() const { return m_shared && m_shared->named(); }
    void take(Db& side) const { m_shared->take(side); }
    static void leave(Db& side) noexcept { side.endMoment(); }
    // Told when a reader's connection ended inside the moment.
    void lose() const
    {
        if (m_shared)
            m_shared->lost = true;
    }
    // Whether a connection of the moment ended inside it (the caller's one too).
    bool lost() const { return m_db.connectionEnded() || (m_shared && m_shared->lost); }

    // `read` (a report's whole reading, which returns what it read) at one moment of `db`'s catalog;
    // read again once, at a new moment, when a connection of the first ended inside it, as a lost
    // connection's read runs again.
    template <class Read>
    static auto read(Db& db, Read&& read) -> decltype(read())
    {
        for (int attempt = 1;; ++attempt) {
            std::optional<ReadMoment> moment(std::in_place, db);
            try {
                auto result = read();
                moment.reset();
                return result;
            } catch (const DbError&) {
                const bool again = attempt == 1 && moment->lost();
                moment.reset();
                if (!again)
                    throw;
            }
        }
    }

private:
    Db& m_db;
    std::shared_ptr<SharedMoment> m_shared; // null inside a transaction
};

} // namespace tarex
