#include "platform/ServerLease.h"
#include "platform/ProgramLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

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
                if (!there()) // another workstation may have made it just now
                    throw DbError(QStringLiteral("The server %1 keeps the locks of the site's work in its database %2, which is not there and "
                                                 "cannot be made by the user %3: %4 Ask the server's administrator to grant that user "
                                                 "the right to create databases (CREATEDB) or to start this work once as a user that has "
                                                 "it, then try again.")
                                      .arg(server.display(), ServerLease::kDatabase, server.role(), e.message()),
                                  e.nativeCode());
            }
        }
    }
    auto db = Db::openPostgres(server, ServerLease::kDatabase);
    const auto tableThere = [&db] {
        return db->scalar(QStringLiteral("SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND tablename = ?"), {kTable}).isValid();
    };
    if (!tableThere()) {
        try {
            Transaction t(*db);
            db->exec(QStringLiteral("CREATE TABLE %1 (name VARCHAR(400) PRIMARY KEY, token VARCHAR(40) NOT NULL, host VARCHAR(255), "
                                    "pid BIGINT, program VARCHAR(255), since TIMESTAMPTZ NOT NULL, beat TIMESTAMPTZ NOT NULL)")
                         .arg(kTable));
            db->exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO PUBLIC").arg(kTable));
            t.commit();
        } catch (const DbError&) {
            if (!tableThere()) // another made it at the same moment
                throw;
        }
    }
    ready.insert(which);
}

namespace {

QString holderOf(Db& db, const ServerLease::State& s)
{
    const QVariantMap m = db.row(QStringLiteral("SELECT host, pid, program, since FROM %1 WHERE name = ?").arg(kTable), {s.name});
    if (m.isEmpty())
        return QStringLiteral("another workstation of %1").arg(s.server.display());
    return QStringLiteral("the program %1 on the workstation %2 (process %3), holding it since %4")
        .arg(m.value(QStringLiteral("program")).toString(), m.value(QStringLiteral("host")).toString(),
             m.value(QStringLiteral("pid")).toString(),
             m.value(QStringLiteral("since")).toDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
}

bool tryLock(Db& db, qint64 key) { return db.scalar(QStringLiteral("SELECT pg_try_advisory_lock(?)"), {key}).toBool(); }
qint64 sessionOf(Db& db) { return db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong(); }

void answer(ServerLease::State& s, Phase phase, const QString& said = {}, const QString& code = {})
{
    const std::lock_guard<std::mutex> lock(s.m);
    if (s.phase != Phase::Lost)
        s.phase = phase;
    s.said = said;
    s.code = code;
    s.cv.notify_all();
}

// Taken: the lock free, and the lease new, or one whose holder has ended (see ServerLease).
bool take(Db& db, ServerLease::State& s, qint64* session)
{
    if (!tryLock(db, s.key))
        return false;
    *session = sessionOf(db);
    const QVariantMap before = db.row(QStringLiteral("SELECT host, pid, program, since, beat FROM %1 WHERE name = ?").arg(kTable), {s.name});
    const QVariant got = db.scalar(
        QStringLiteral("INSERT INTO %1 (name, token, host, pid, program, since, beat) VALUES (?, ?, ?, ?, ?, clock_timestamp(), clock_timestamp()) "
                       "ON CONFLICT (name) DO UPDATE SET token = EXCLUDED.token, host = EXCLUDED.host, pid = EXCLUDED.pid, "
                       "program = EXCLUDED.program, since = EXCLUDED.since, beat = EXCLUDED.beat "
                       "WHERE %1.beat >= pg_postmaster_start_time() "
                       "OR clock_timestamp() >= pg_postmaster_start_time() + ? * INTERVAL '1 millisecond' "
                       "RETURNING token")
            .arg(kTable),
        {s.name, s.token, QSysInfo::machineHostName(), QCoreApplication::applicationPid(), QCoreApplication::applicationName(),
         ServerLease::kBoundMs});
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

// One renewal: the lock taken again first when its session is a new one (the server restarted, or
// ended the connection), then the lease renewed. Held, Retaking (not now: the server does not answer,
// or another holds the lock for a moment while the lease is still this one's), or Lost.
Phase renew(std::unique_ptr<Db>& db, ServerLease::State& s, qint64* session)
{
    try {
        if (!db)
            db = Db::openPostgres(s.server, ServerLease::kDatabase);
        const qint64 now = sessionOf(*db);
        const auto ours = [&] {
            return db->scalar(QStringLiteral("SELECT 1 FROM %1 WHERE name = ? AND token = ?").arg(kTable), {s.name, s.token}).isValid();
        };
        if (now != *session) {
            if (!tryLock(*db, s.key))
                return ours() ? Phase::Retaking : Phase::Lost;
            *session = now;
            ProgramLog::write(QStringLiteral("The lock \"%1\" on %2 was taken again after its session ended.").arg(s.name, s.server.display()));
        }
        if (db->execCount(QStringLiteral("UPDATE %1 SET beat = clock_timestamp() WHERE name = ? AND token = ?").arg(kTable), {s.name, s.token}) == 1)
            return Phase::Held;
        db->scalar(QStringLiteral("SELECT pg_advisory_unlock(?)"), {s.key});
        *session = 0;
        return Phase::Lost;
    } catch (...) {
        return Phase::Retaking; // the server does not answer now: asked again at the next beat
    }
}

void watch(const std::shared_ptr<ServerLease::State>& s)
{
    std::unique_ptr<Db> db;
    qint64 session = 0;
    try {
        ServerLease::prepare(s->server);
        db = Db::openPostgres(s->server, ServerLease::kDatabase);
        if (take(*db, *s, &session))
            answer(*s, Phase::Held);
        else
            answer(*s, Phase::Refused, holderOf(*db, *s));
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
    if (holding && db) {
        // A clean end: only its own row goes; closing the session frees the lock.
        try {
            db->execCount(QStringLiteral("DELETE FROM %1 WHERE name = ? AND token = ?").arg(kTable), {s->name, s->token});
        } catch (...) {
        }
    }
    db.reset();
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
} // namespace

std::unique_ptr<ServerLease> ServerLease::take(const ServerSpec& server, const QString& name, QString* holder)
{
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
    {
        const std::lock_guard<std::mutex> registry(g_leasesMutex);
        const auto it = g_leases.find(m_state->key);
        if (it != g_leases.end() && it->second.lock() == m_state)
            g_leases.erase(it);
    }
    std::unique_lock<std::mutex> lock(m_state->m);
    m_state->stop = true;
    m_state->cv.notify_all();
    // A server that does not answer is not waited for long: the thread then ends on its own.
    const bool ended = m_state->cv.wait_for(lock, std::chrono::seconds(2), [this] { return m_state->ended; });
    lock.unlock();
    if (ended)
        m_state->thread.join();
    else
        m_state->thread.detach();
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
