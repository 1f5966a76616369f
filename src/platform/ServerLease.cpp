#include "platform/ServerLease.h"
#include "platform/ProgramLog.h"
#include "platform/ReadAside.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace tarex {

const QString ServerLease::kDatabase = QStringLiteral("tarex_locks");

qint64 advisoryKey(const QString& name)
{
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    qint64 key = 0;
    std::memcpy(&key, digest.constData(), sizeof key);
    return key;
}

struct ServerLease::State {
    ServerSpec server;
    QString name, token;
    qint64 key = 0;
    std::mutex m;
    std::condition_variable cv;
    // Taking: the first answer is awaited. Held: this lease's lock, renewed. Retaking: its session
    // ended, it is being taken again. Refused, Failed: not taken. Lost: another took it over.
    enum class Phase { Taking, Held, Retaking, Refused, Failed, Lost } phase = Phase::Taking;
    QString said; // the holder (Refused), the failure (Failed)
    QString code; // the failure's code
    bool stop = false, ended = false;
    // The program ends: the thread gives up what it still tries (its row's removal) and its session
    // is cut off (link->cutOff()), so that it is joined at once.
    bool cut = false;
    Db* link = nullptr; // the thread's session while it has one
    quint64 asked = 0, answered = 0; // keep()'s asks, and the last the thread answered
    int waiting = 0;                 // keep()s waiting for the lock to be taken again
    std::thread thread;
};

namespace {
using Phase = ServerLease::State::Phase;
using Clock = std::chrono::steady_clock;

const QString kTable = QStringLiteral("tarex_lease");

std::mutex g_leasesMutex;
std::map<qint64, std::weak_ptr<ServerLease::State>> g_leases; // this process's, by key
// Let go while the server did not answer: their threads still remove their rows once it does, and are
// joined at the program's end (ServerLease::endAll) at the latest.
std::vector<std::shared_ptr<ServerLease::State>> g_ending;
const QString kLife = QStringLiteral("tarex_life");

// Where a process number means one process: this boot of this machine and its name space of process
// numbers. Empty where that cannot be told (then no holder is judged by its process number).
QString processSpace()
{
#ifdef Q_OS_LINUX
    static const QString space = [] {
        const QByteArray boot = QSysInfo::bootUniqueId();
        char ns[128] = {};
        const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
        if (boot.isEmpty() || n <= 0)
            return QString();
        return QString::fromLatin1(boot) + QLatin1Char('/') + QString::fromLatin1(ns, int(n));
    }();
    return space;
#else
    return {};
#endif
}

// Whether the process of that number in this process's space has surely ended.
bool processEnded(qint64 pid)
{
#ifdef Q_OS_UNIX
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

// The start of this life of the server: its start, or, after a crash of one of its processes (after
// which the server ends every session and starts again without a new start time), the first time a
// lease was asked after it. The mark is a row of an unlogged table, which the server's recovery from a
// crash empties.
const QString kLifeStart = QStringLiteral("GREATEST(pg_postmaster_start_time(), (SELECT started FROM tarex_life))");

void markLife(Db& db)
{
    db.exec(QStringLiteral("INSERT INTO %1 (one, started) VALUES (TRUE, clock_timestamp()) ON CONFLICT (one) DO NOTHING").arg(kLife));
}

} // namespace

// The lock database and its table, made by the first that needs them (the database by a user that
// may create databases, as a year close needs; the table by the database's owner, for every user).
void ServerLease::prepare(const ServerSpec& server)
{
    static std::mutex made;
    static QSet<QString> ready;
    const std::lock_guard<std::mutex> lock(made);
    const QString which = server.display() + QLatin1Char('|') + server.role();
    if (ready.contains(which))
        return;
    {
        auto admin = Db::openServer(server);
        const auto there = [&admin] {
            return admin->scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {ServerLease::kDatabase}).isValid();
        };
        if (!there()) {
            try {
                // A fixed name of this program's own.
                admin->exec(QStringLiteral("CREATE DATABASE %1").arg(ServerLease::kDatabase));
            } catch (const DbError& e) {
                // The server's own words are in the program's log (Db::fail).
                if (!there()) // another workstation may have made it just now
                    throw DbError(QStringLiteral("The server %1 keeps the locks of the site's work in its database %2, which is not there and "
                                                 "cannot be made by the user %3. Ask the server's administrator to grant that user "
                                                 "the right to create databases (CREATEDB) or to start this work once as a user that has "
                                                 "it, then try again. %4")
                                      .arg(server.display(), ServerLease::kDatabase, server.role(), ProgramLog::seeLog()),
                                  e.nativeCode(), e.detail());
            }
        }
    }
    auto db = Db::openPostgres(server, ServerLease::kDatabase);
    // Both tables, the lease's with its latest column (a site an earlier version made lacks them).
    const auto tablesThere = [&db] {
        return db->scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema() AND tablename IN (?, ?)) "
                                         "+ (SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = current_schema() "
                                         "AND table_name = ? AND column_name = 'space')"),
                          {kTable, kLife, kTable})
                   .toInt()
               == 3;
    };
    if (!tablesThere()) {
        try {
            Transaction t(*db);
            // The holder's process number means a process where its space (processSpace) is this one's.
            db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name VARCHAR(400) PRIMARY KEY, token VARCHAR(40) NOT NULL, host VARCHAR(255), "
                                    "pid BIGINT, program VARCHAR(255), since TIMESTAMPTZ NOT NULL, beat TIMESTAMPTZ NOT NULL, space VARCHAR(200))")
                         .arg(kTable));
            db->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS space VARCHAR(200)").arg(kTable)); // made before it had one
            db->exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO PUBLIC").arg(kTable));
            db->exec(QStringLiteral("CREATE UNLOGGED TABLE IF NOT EXISTS %1 (one BOOLEAN PRIMARY KEY, started TIMESTAMPTZ NOT NULL)").arg(kLife));
            db->exec(QStringLiteral("GRANT SELECT, INSERT ON %1 TO PUBLIC").arg(kLife));
            t.commit();
        } catch (const DbError& e) {
            if (!tablesThere()) // another made them at the same moment
                throw DbError(QStringLiteral("The server %1 keeps the locks of the site's work in its database %2, whose tables the user "
                                             "%3 cannot make or bring up to date. Ask the server's administrator to run this work once "
                                             "as the owner of that database, then try again. %4")
                                  .arg(server.display(), ServerLease::kDatabase, server.role(), ProgramLog::seeLog()),
                              e.nativeCode(), e.detail());
        }
    }
    ready.insert(which);
}

namespace {

bool tryLock(Db& db, qint64 key) { return db.scalar(QStringLiteral("SELECT pg_try_advisory_lock(?)"), {key}).toBool(); }
qint64 sessionOf(Db& db) { return db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong(); }

// Whether the lease row of that token was left by a holder shown ended on this side: its process, in
// this process's space, has ended, or it is one of this process's own leases let go while the server
// did not answer.
bool endedHere(const QVariantMap& row)
{
    if (row.isEmpty())
        return false;
    const QString token = row.value(QStringLiteral("token")).toString();
    {
        const std::lock_guard<std::mutex> registry(g_leasesMutex);
        for (const auto& s : g_ending)
            if (s->token == token)
                return true;
    }
    const QString space = processSpace();
    return !space.isEmpty() && row.value(QStringLiteral("space")).toString() == space
           && processEnded(row.value(QStringLiteral("pid")).toLongLong());
}

// Who holds it, for a refusal. A holder not seen since this life of the server began is said so, with
// the time from which the lock is free unless it takes it again.
QString holderOf(Db& db, const ServerLease::State& s)
{
    QVariantMap m;
    // A taker holds the server's lock a moment before its row is written: the row is waited for.
    for (int tries = 0; tries < 20; ++tries) {
        m = db.row(QStringLiteral("SELECT host, pid, program, since, beat < %2 AS unseen, GREATEST(beat, %2) + ? * INTERVAL '1 millisecond' AS free "
                                  "FROM %1 WHERE name = ?")
                       .arg(kTable, kLifeStart),
                   {ServerLease::kBoundMs, s.name});
        if (!m.isEmpty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (m.isEmpty())
        return QStringLiteral("another workstation of %1").arg(s.server.display());
    const auto shown = [&m](const char* field) {
        return m.value(QLatin1String(field)).toDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    };
    QString said = QStringLiteral("the program %1 on the workstation %2 (process %3), holding it since %4")
                       .arg(m.value(QStringLiteral("program")).toString(), m.value(QStringLiteral("host")).toString(),
                            m.value(QStringLiteral("pid")).toString(), shown("since"));
    if (m.value(QStringLiteral("unseen")).toBool())
        said += QStringLiteral("; it has not renewed it since the server was restarted, and unless it does, the lock is free from %1")
                    .arg(shown("free"));
    return said;
}

void answer(ServerLease::State& s, Phase phase, const QString& said = {}, const QString& code = {})
{
    const std::lock_guard<std::mutex> lock(s.m);
    if (s.phase != Phase::Lost)
        s.phase = phase;
    s.said = said;
    s.code = code;
    s.cv.notify_all();
}

// Taken: the lock free, and the lease new, or one whose holder is shown ended: no renewal for
// kBoundMs while the server was up in this life of it, or its process ended on this side (endedHere).
bool take(Db& db, ServerLease::State& s, qint64* session)
{
    markLife(db);
    if (!tryLock(db, s.key))
        return false;
    *session = sessionOf(db);
    const QVariantMap before = db.row(QStringLiteral("SELECT token, host, pid, program, space, beat FROM %1 WHERE name = ?").arg(kTable), {s.name});
    const QString ended = endedHere(before) ? before.value(QStringLiteral("token")).toString() : QString();
    const QVariant got = db.scalar(
        QStringLiteral("INSERT INTO %1 (name, token, host, pid, program, space, since, beat) VALUES (?, ?, ?, ?, ?, ?, clock_timestamp(), "
                       "clock_timestamp()) "
                       "ON CONFLICT (name) DO UPDATE SET token = EXCLUDED.token, host = EXCLUDED.host, pid = EXCLUDED.pid, "
                       "program = EXCLUDED.program, space = EXCLUDED.space, since = EXCLUDED.since, beat = EXCLUDED.beat "
                       "WHERE %1.token = ? OR clock_timestamp() >= GREATEST(%1.beat, %2) + ? * INTERVAL '1 millisecond' "
                       "RETURNING token")
            .arg(kTable, kLifeStart),
        {s.name, s.token, QSysInfo::machineHostName(), QCoreApplication::applicationPid(), QCoreApplication::applicationName(),
         processSpace(), ended, ServerLease::kBoundMs});
    if (!got.isValid()) {
        db.scalar(QStringLiteral("SELECT pg_advisory_unlock(?)"), {s.key});
        return false;
    }
    if (!before.isEmpty())
        ProgramLog::write(QStringLiteral("The lock \"%1\" on %2 was taken over from %3 (process %4 of %5, last renewed %6): that holder has ended.")
                              .arg(s.name, s.server.display(), before.value(QStringLiteral("program")).toString(),
                                   before.value(QStringLiteral("pid")).toString(), before.value(QStringLiteral("host")).toString(),
                                   before.value(QStringLiteral("beat")).toDateTime().toString(Qt::ISODate)));
    return true;
}

// The thread's session, opened where there is none; none once the program ends (cut).
Db* linkOf(std::unique_ptr<Db>& db, ServerLease::State& s)
{
    if (db)
        return db.get();
    {
        const std::lock_guard<std::mutex> lock(s.m);
        if (s.cut)
            throw DbError(QStringLiteral("The program ends."));
    }
    auto opened = Db::openPostgres(s.server, ServerLease::kDatabase);
    const std::lock_guard<std::mutex> lock(s.m);
    if (s.cut)
        throw DbError(QStringLiteral("The program ends."));
    db = std::move(opened);
    s.link = db.get();
    return db.get();
}

void unlink(std::unique_ptr<Db>& db, ServerLease::State& s)
{
    {
        const std::lock_guard<std::mutex> lock(s.m);
        s.link = nullptr;
    }
    db.reset();
}

// One renewal: the lock taken again first when its session is a new one (the server restarted, or
// ended the connection), then the lease renewed. Held, Retaking (not now: the server does not answer,
// or another holds the lock for a moment while the lease is still this one's), or Lost.
Phase renew(std::unique_ptr<Db>& db, ServerLease::State& s, qint64* session)
{
    try {
        Db& link = *linkOf(db, s);
        const qint64 now = sessionOf(link);
        const auto ours = [&] {
            return link.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE name = ? AND token = ?").arg(kTable), {s.name, s.token}).isValid();
        };
        if (now != *session) {
            markLife(link); // the first after a crash of the server marks the start of its new life
            if (!tryLock(link, s.key))
                return ours() ? Phase::Retaking : Phase::Lost;
            *session = now;
            ProgramLog::write(QStringLiteral("The lock \"%1\" on %2 was taken again after its session ended.").arg(s.name, s.server.display()));
        }
        if (link.execCount(QStringLiteral("UPDATE %1 SET beat = clock_timestamp() WHERE name = ? AND token = ?").arg(kTable), {s.name, s.token}) == 1)
            return Phase::Held;
        link.scalar(QStringLiteral("SELECT pg_advisory_unlock(?)"), {s.key});
        *session = 0;
        return Phase::Lost;
    } catch (...) {
        return Phase::Retaking; // the server does not answer now: asked again at the next beat
    }
}

// A clean end: only its own row goes (closing the session frees the lock). While the server does not
// answer it is tried again at each beat, until the program ends.
void removeRow(std::unique_ptr<Db>& db, ServerLease::State& s)
{
    for (;;) {
        try {
            linkOf(db, s)->execCount(QStringLiteral("DELETE FROM %1 WHERE name = ? AND token = ?").arg(kTable), {s.name, s.token});
            return;
        } catch (...) {
        }
        std::unique_lock<std::mutex> lock(s.m);
        if (s.cut || s.cv.wait_for(lock, std::chrono::milliseconds(ServerLease::kBeatMs), [&] { return s.cut; }))
            return;
    }
}

void watch(const std::shared_ptr<ServerLease::State>& s)
{
    std::unique_ptr<Db> db;
    qint64 session = 0;
    try {
        ServerLease::prepare(s->server);
        Db& link = *linkOf(db, *s);
        if (take(link, *s, &session))
            answer(*s, Phase::Held);
        else
            answer(*s, Phase::Refused, holderOf(link, *s));
    } catch (const DbError& e) {
        answer(*s, Phase::Failed, e.message(), e.nativeCode());
    } catch (...) {
        answer(*s, Phase::Failed, QStringLiteral("The lock \"%1\" could not be taken on %2.").arg(s->name, s->server.display()));
    }
    bool holding = false;
    {
        std::unique_lock<std::mutex> lock(s->m);
        holding = s->phase == Phase::Held;
    }
    while (holding) {
        quint64 asked = 0;
        {
            std::unique_lock<std::mutex> lock(s->m);
            // While a holder waits for its lock to be taken again, the server is asked every tenth of a
            // second, so that the work goes on as soon as the server answers.
            const int pause = s->phase == Phase::Retaking && s->waiting > 0 ? ServerLease::kBeatMs / 10 : ServerLease::kBeatMs;
            s->cv.wait_for(lock, std::chrono::milliseconds(pause), [&] { return s->stop || s->asked > s->answered; });
            if (s->stop)
                break;
            asked = s->asked;
        }
        const Phase p = renew(db, *s, &session);
        {
            const std::lock_guard<std::mutex> lock(s->m);
            if (s->phase != Phase::Lost)
                s->phase = p;
            s->answered = asked;
            s->cv.notify_all();
            holding = p != Phase::Lost;
        }
        if (p == Phase::Lost)
            ProgramLog::write(QStringLiteral("The lock \"%1\" on %2 was taken over by another while its session was ended.").arg(s->name, s->server.display()));
    }
    if (holding)
        removeRow(db, *s);
    unlink(db, *s);
    const std::lock_guard<std::mutex> lock(s->m);
    s->ended = true;
    s->cv.notify_all();
}

void keepState(ServerLease::State& s)
{
    std::unique_lock<std::mutex> lock(s.m);
    const quint64 ask = ++s.asked;
    ++s.waiting;
    s.cv.notify_all();
    s.cv.wait_until(lock, Clock::now() + std::chrono::milliseconds(ServerLease::kBoundMs + 2 * ServerLease::kBeatMs),
                    [&] { return s.phase == Phase::Lost || (s.answered >= ask && s.phase == Phase::Held); });
    --s.waiting;
    if (s.phase == Phase::Held && s.answered >= ask)
        return;
    const QString lost = s.phase == Phase::Lost ? QStringLiteral("another workstation holds that lock now")
                                                : QStringLiteral("it could not be taken again within %1 seconds, so another workstation "
                                                                 "may hold it now")
                                                      .arg((ServerLease::kBoundMs + 2 * ServerLease::kBeatMs) / 1000);
    throw DbError(QStringLiteral("The connection to the server %1 ended (the server was restarted or stopped, or the network failed), and "
                                 "with it the lock by which this work runs only once at a time; %2. This work stopped here and changed "
                                 "nothing more: run it again once the other has ended.")
                      .arg(s.server.display(), lost),
                  DbError::kLockLost);
}

// Its thread told to give up at once: its session cut off, so that a statement waiting on a server
// that does not answer returns.
void cutOff(ServerLease::State& s)
{
    const std::lock_guard<std::mutex> lock(s.m);
    s.stop = s.cut = true;
    if (s.link)
        s.link->cutOff();
    s.cv.notify_all();
}
} // namespace

std::unique_ptr<ServerLease> ServerLease::take(const ServerSpec& server, const QString& name, QString* holder)
{
    // At the latest as the application object goes, before the libraries' finalisers run.
    static std::once_flag atEnd;
    std::call_once(atEnd, [] { qAddPostRoutine([] { ServerLease::endAll(); }); });
    auto s = std::make_shared<State>();
    s->server = server;
    s->name = name;
    s->key = advisoryKey(QStringLiteral("lease:") + name);
    s->token = QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16) + '-'
                                   + QByteArray::number(QRandomGenerator::system()->generate64(), 16));
    s->thread = std::thread([s] { watch(s); });
    std::unique_lock<std::mutex> lock(s->m);
    // The thread's statements are bounded by the connection's timeouts (connecting, lock_timeout).
    s->cv.wait(lock, [&] { return s->phase != Phase::Taking; });
    const Phase phase = s->phase;
    const QString said = s->said, code = s->code;
    lock.unlock();
    if (phase != Phase::Held) {
        s->thread.join(); // it has ended
        if (phase == Phase::Failed)
            throw DbError(said, code);
        if (holder)
            *holder = said;
        return nullptr;
    }
    {
        const std::lock_guard<std::mutex> registry(g_leasesMutex);
        g_leases[s->key] = s;
    }
    return std::unique_ptr<ServerLease>(new ServerLease(s));
}

ServerLease::~ServerLease()
{
    std::unique_lock<std::mutex> lock(m_state->m);
    m_state->stop = true;
    m_state->cv.notify_all();
    // A server that does not answer is not waited for long: the thread then goes on trying to remove
    // the row, and is joined at the program's end at the latest (endAll).
    const bool ended = m_state->cv.wait_for(lock, std::chrono::milliseconds(kEndMs), [this] { return m_state->ended; });
    lock.unlock();
    const std::lock_guard<std::mutex> registry(g_leasesMutex);
    const auto it = g_leases.find(m_state->key);
    if (it != g_leases.end() && it->second.lock() == m_state)
        g_leases.erase(it);
    if (ended && m_state->thread.joinable())
        m_state->thread.join();
    else if (!ended)
        g_ending.push_back(m_state);
}

bool ServerLease::endAll()
{
    std::vector<std::shared_ptr<State>> ending;
    {
        const std::lock_guard<std::mutex> registry(g_leasesMutex);
        ending.swap(g_ending);
        for (auto& [key, held] : g_leases)
            if (auto s = held.lock())
                ending.push_back(s);
    }
    // Each lets its lease go as at a clean end, a little while; then what still waits on the server is
    // cut off, and what waits for a connection to open (which cannot be cut off) is left by the end.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kEndMs);
    const auto grace = Clock::now() + std::chrono::milliseconds(kEndMs / 2);
    for (const auto& s : ending) {
        std::unique_lock<std::mutex> lock(s->m);
        s->stop = true;
        s->cv.notify_all();
        if (!s->cv.wait_until(lock, grace, [&] { return s->ended; })) {
            lock.unlock();
            cutOff(*s);
        }
    }
    // The readers beside other connections, by the same time.
    bool allEnded = AsideReader::endAll(deadline);
    std::vector<std::shared_ptr<State>> left;
    for (const auto& s : ending) {
        std::unique_lock<std::mutex> lock(s->m);
        if (!s->cv.wait_until(lock, deadline, [&] { return s->ended; }))
            left.push_back(s);
    }
    // Joined here, but those still held: their holders join them when they go. One still opening a
    // connection goes on alone: its thread, holding its state, ends when the opening returns.
    const std::lock_guard<std::mutex> registry(g_leasesMutex);
    for (const auto& s : ending) {
        bool held = false;
        for (auto& [key, w] : g_leases)
            held = held || w.lock() == s;
        if (std::find(left.begin(), left.end(), s) != left.end()) {
            allEnded = false;
            if (!held && s->thread.joinable())
                s->thread.detach();
        } else if (!held && s->thread.joinable()) {
            s->thread.join();
        }
    }
    return allEnded;
}

void ServerLease::keep() { keepState(*m_state); }

qint64 ServerLease::key() const { return m_state->key; }

void keepLease(qint64 key)
{
    std::shared_ptr<ServerLease::State> s;
    {
        const std::lock_guard<std::mutex> registry(g_leasesMutex);
        const auto it = g_leases.find(key);
        if (it != g_leases.end())
            s = it->second.lock();
    }
    if (s)
        keepState(*s);
}

} // namespace tarex
