// A server that stops answering (every process of it stopped) holds the window's thread no longer
// than a second at a change of login or at the program's end: the closed year's kept reader and a
// lease reconnecting to it are cut off or left, not waited for. A server recovering from a crash is
// said to be so. A site whose lock database an earlier version made is brought up to date by the
// step the README names.
#include "RestartingServer.h"
#include "TestSupport.h"
#include "catalog/Session.h"
#include "frame/Messages.h"
#include "platform/ReadAside.h"
#include "platform/ServerLease.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kClosedYear = QStringLiteral("TRXDISTQ011415");

// The catalog's of the test's own server, for the session's kept reader.
void makeCatalog(const RestartingServer& pg, const QString& catalog) { Db::createCatalog(pg.server(), catalog); }

// A work for the session's kept reader of `catalog` that reads until its connection fails, as the
// login's check does on a server that stops answering; `reading` set once its connection is open.
// Its future is set when the reader is done with it (true: it failed, as it must once cut off).
std::future<bool> readUntilCut(const QString& catalog, std::promise<void>& reading)
{
    auto ended = std::make_shared<std::promise<bool>>();
    std::future<bool> result = ended->get_future();
    auto failed = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<AsideReader> reader = session().otherYearReader(catalog);
    if (!reader) {
        ended->set_value(false);
        return result;
    }
    reader->run(
        [&reading, failed](Db* own) {
            if (!own)
                return false;
            try {
                own->scalar(QStringLiteral("SELECT 1"));
                reading.set_value();
                for (;;)
                    own->scalar(QStringLiteral("SELECT pg_sleep(0.02)"));
            } catch (const DbError&) {
                *failed = true;
            }
            return false;
        },
        [ended, failed] { ended->set_value(*failed); });
    return result;
}

// The child's part of the end's test: the session's kept reader of the closed year reads, and a lock
// of the server "spec" is held; each line on its input moves it on: "end" lets the lock go and ends
// as the program does (the time of the end said on its output, "end N ms").
int endChild(const QString& spec)
{
    Session& s = session();
    s.firm.server = spec;
    const ServerSpec server = s.serverSpec();
    std::promise<void> reading;
    std::future<bool> read = readUntilCut(kClosedYear, reading);
    if (reading.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return 2;
    std::unique_ptr<Db> db;
    std::unique_ptr<Db::Hold> held;
    try {
        db = Db::openPostgres(server, QStringLiteral("postgres"));
        held = db->tryHold(QStringLiteral("Job"));
    } catch (const DbError& e) {
        std::printf("%s\n", qPrintable(e.message()));
        return 3;
    }
    if (!held)
        return 4;
    std::printf("held\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 5;
    QElapsedTimer ending;
    ending.start();
    held.reset();
    const qint64 letGo = ending.elapsed();
    ending.restart();
    // As the program's main ends.
    const bool ended = ServerLease::endAll();
    std::printf("let go %lld ms, end %lld ms, reader cut %d\n", static_cast<long long>(letGo), static_cast<long long>(ending.elapsed()),
                read.wait_for(std::chrono::seconds(0)) == std::future_status::ready && read.get() ? 1 : 0);
    std::fflush(stdout);
    if (!ended)
        std::_Exit(0);
    return 0;
}

// Lets the stopped server go on after a few seconds whatever happens meanwhile: what waits for it
// then fails the test instead of holding it.
class ThawLater {
public:
    explicit ThawLater(RestartingServer& pg)
        : m_thread([&pg, never = m_cancel.get_future()] {
              if (never.wait_for(std::chrono::seconds(5)) == std::future_status::timeout)
                  pg.thaw();
          })
    {
    }
    ~ThawLater()
    {
        m_cancel.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_cancel;
    std::thread m_thread;
};

// A server of one answer on 127.0.0.1: each connection is refused with a fatal error of that state
// code and text, as a server starting or recovering refuses one.
class RefusingServer {
public:
    RefusingServer(const QByteArray& code, const QByteArray& text) : m_code(code), m_text(text)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RefusingServer()
    {
        if (m_listener >= 0) {
            ::shutdown(m_listener, SHUT_RDWR);
            ::close(m_listener);
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }

private:
    static bool readAll(int fd, char* into, size_t n)
    {
        for (size_t got = 0; got < n;) {
            const ssize_t r = ::read(fd, into + got, n - got);
            if (r <= 0)
                return false;
            got += size_t(r);
        }
        return true;
    }
    static quint32 number(const char* p) { return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) | quint8(p[3]); }
    void serve()
    {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            // Requests for encryption are declined; the start-up message gets the error.
            for (;;) {
                char head[8];
                if (!readAll(fd, head, sizeof head))
                    break;
                const quint32 length = number(head), request = number(head + 4);
                if (length == 8 && (request == 80877103 || request == 80877104)) {
                    if (::write(fd, "N", 1) != 1)
                        break;
                    continue;
                }
                QByteArray rest(int(length) - 8, '\0');
                if (length < 8 || !readAll(fd, rest.data(), size_t(rest.size())))
                    break;
                QByteArray fields = "SFATAL" + QByteArray(1, '\0') + "VFATAL" + QByteArray(1, '\0') + "C" + m_code + QByteArray(1, '\0') + "M"
                                    + m_text + QByteArray(1, '\0') + QByteArray(1, '\0');
                QByteArray message("E");
                const quint32 size = quint32(fields.size() + 4);
                for (int shift = 24; shift >= 0; shift -= 8)
                    message.append(char((size >> shift) & 0xff));
                message += fields;
                if (::write(fd, message.constData(), size_t(message.size())) != message.size())
                    break;
                break;
            }
            ::close(fd);
        }
    }
    QByteArray m_code, m_text;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace

class TstServerStates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Msg::setScripted(true); }

    // The closed year's kept reader reads when every process of the server is stopped: a login to
    // the closed year (its reader dropped) and a login to another firm's year (another reader in its
    // place) each cut it off within a second, its work failing; the next reader opens once the server
    // answers again.
    void aLoginChangeCutsTheReaderOff()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        TRY_DB(makeCatalog(pg, kClosedYear));
        Session& s = session();
        s.firm.server = pg.spec();
        const auto cutWithin = [&](const std::function<void()>& change, const char* what) {
            std::promise<void> reading;
            std::future<bool> read = readUntilCut(kClosedYear, reading);
            QVERIFY2(reading.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready, what);
            QVERIFY(pg.freeze());
            QThread::msleep(300); // the reader's statement sent and waiting
            QElapsedTimer took;
            took.start();
            {
                const ThawLater bound(pg);
                change();
            }
            const qint64 ms = took.elapsed();
            QVERIFY(pg.thaw());
            QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1 took %2 ms").arg(QLatin1String(what)).arg(ms)));
            qInfo("%s: %lld ms", what, static_cast<long long>(ms));
            QVERIFY2(read.wait_for(std::chrono::seconds(10)) == std::future_status::ready && read.get(), what);
        };
        cutWithin([&] { s.dropOtherYear(kClosedYear); }, "a login to the closed year");
        QVERIFY(!s.otherYearDb);
        cutWithin([&] { QVERIFY(s.otherYearReader(QStringLiteral("TRXDISTQ021415"))); }, "a login to another firm's year");
        s.otherYearDb.reset();

        // Its connection opening when the server stopped: a login to the closed year waits no longer.
        std::promise<void> reading;
        std::future<bool> read = readUntilCut(kClosedYear, reading);
        QVERIFY(reading.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        s.otherYearDb.reset();
        read.wait();
        QVERIFY(pg.freeze());
        std::promise<void> never;
        read = readUntilCut(kClosedYear, never);
        QThread::msleep(300); // opening
        QElapsedTimer took;
        took.start();
        {
            const ThawLater bound(pg);
            s.dropOtherYear(kClosedYear);
        }
        const qint64 ms = took.elapsed();
        QVERIFY(pg.thaw());
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("a reader opening held the login %1 ms").arg(ms)));
        qInfo("a login to the closed year while its reader opened: %lld ms", static_cast<long long>(ms));
        QVERIFY(read.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QVERIFY(ServerLease::endAll());
    }

    // The program's end while the closed year's reader reads and a lease, whose session the server
    // ended, opens its connection again, every process of the server stopped: the lock is let go and
    // the program ends within a second each, the reader cut off, with no crash.
    void theEndWaitsForNoSilentServer()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        TRY_DB(makeCatalog(pg, kClosedYear));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAREX_SILENT_CHILD"), pg.spec());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForReadyRead(30000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("held"));
        // The lease's session ended, and the server stopped before its thread opens it again.
        TRY_DB(Db::openServer(pg.server())->exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ?"),
                                                  {ServerLease::kDatabase}));
        QVERIFY(pg.freeze());
        QThread::msleep(2 * ServerLease::kBeatMs); // the lease's thread opening its connection
        child.write("end\n");
        const bool ended = child.waitForFinished(60000);
        QVERIFY(pg.thaw());
        QVERIFY(ended);
        const QString said = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QStringLiteral("exit %1: %2 %3").arg(child.exitCode()).arg(said, QString::fromLocal8Bit(child.readAllStandardError()))));
        static const QRegularExpression times(QStringLiteral("^let go (\\d+) ms, end (\\d+) ms, reader cut 1$"));
        const QRegularExpressionMatch m = times.match(said);
        QVERIFY2(m.hasMatch(), qPrintable(said));
        QVERIFY2(m.captured(1).toInt() < 1000 && m.captured(2).toInt() < 1000, qPrintable(said));
        qInfo("%s", qPrintable(said));
    }

    // A site whose lock database an earlier version made, as another role (its lease table without
    // the holder's process space, no table of the server's life): a workstation that logs in as a
    // role that is not its owner is refused a lock and told to ask for the owner's step; once the
    // owner ran the statements the README names, it takes it.
    void anUpgradedSitesLocksTakeTheOwnersStep()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        QFile readme(qEnvironmentVariable("TAREX_SOURCE_DIR") + QStringLiteral("/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
        QStringList step;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(QStringLiteral("psql -d tarex_locks"))) {
                for (qsizetype j = i + 1; j < lines.size() && (lines[j].isEmpty() || lines[j].startsWith(QStringLiteral("    "))); ++j)
                    if (!lines[j].trimmed().isEmpty())
                        step << lines[j].trimmed();
                break;
            }
        QCOMPARE(step.size(), 3);
        try {
            const ServerSpec owner = pg.siteRole();
            Db::openServer(owner)->exec(QStringLiteral("CREATE DATABASE %1").arg(ServerLease::kDatabase));
            {
                auto locks = Db::openPostgres(owner, ServerLease::kDatabase);
                locks->exec(QStringLiteral("CREATE TABLE tarex_lease (name VARCHAR(400) PRIMARY KEY, token VARCHAR(40) NOT NULL, host VARCHAR(255), "
                                           "pid BIGINT, program VARCHAR(255), since TIMESTAMPTZ NOT NULL, beat TIMESTAMPTZ NOT NULL)"));
                locks->exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON tarex_lease TO PUBLIC"));
            }
            Db::openServer(pg.server())->exec(QStringLiteral("CREATE ROLE tarex_other LOGIN"));
            ServerSpec other = pg.server();
            other.user = QStringLiteral("tarex_other");
            auto db = Db::openPostgres(other, QStringLiteral("postgres"));
            QString m;
            try {
                db->tryHold(QStringLiteral("Job"));
            } catch (const DbError& e) {
                m = e.message();
            }
            QVERIFY2(m.contains(QStringLiteral("cannot make or bring up to date")) && m.contains(QStringLiteral("as the owner of that database")),
                     qPrintable(m));
            auto locks = Db::openPostgres(owner, ServerLease::kDatabase);
            for (QString statement : step)
                locks->exec(statement.remove(QRegularExpression(QStringLiteral(";$"))));
            QString holder;
            QVERIFY2(db->tryHold(QStringLiteral("Job"), &holder), qPrintable(holder));
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A server starting, or recovering after one of its processes crashed, refuses a connection (a
    // save's connection opened again after the crash) saying so: the user is told it is starting or
    // recovering and to try again in a moment, not that it cannot be reached.
    void aRecoveringServerIsSaidSo_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("recovery") << QByteArray("the database system is in recovery mode");
        QTest::newRow("start") << QByteArray("the database system is starting up");
        QTest::newRow("not yet consistent") << QByteArray("the database system is not yet accepting connections");
    }
    void aRecoveringServerIsSaidSo()
    {
        QFETCH(QByteArray, text);
        RefusingServer server("57P03", text);
        QVERIFY(server.port() > 0);
        QString m;
        try {
            Db::openServer(ServerSpec::parse(QStringLiteral("127.0.0.1:%1").arg(server.port())));
        } catch (const DbError& e) {
            m = e.message();
        }
        QVERIFY2(m.contains(QStringLiteral("is starting, or recovering from a fault")) && m.contains(QStringLiteral("Try again in a moment"))
                     && !m.contains(QStringLiteral("cannot be reached")),
                 qPrintable(m));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TAREX_SILENT_CHILD"))
        return endChild(qEnvironmentVariable("TAREX_SILENT_CHILD"));
    TstServerStates test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_server_states.moc"
