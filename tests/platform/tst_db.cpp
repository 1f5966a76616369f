            // A connection that ends with a warm in flight.
#include "ServerSessions.h"
#include "TestSupport.h"
#include "platform/Columns.h" // RowReader
#include "RestartingServer.h"
#include "PasswordServer.h"
#include "TestFiles.h"
#include "catalog/CatalogSchema.h"
#include "platform/PasswordFile.h"
#include "platform/DataFolder.h"
#include "platform/Db.h"
#include "platform/ProgramLog.h"
#include "platform/QueryRows.h"
#include "platform/UnfinishedCatalog.h"
#include "platform/ReadAside.h"
#include "platform/ServerLease.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <cstdio>
#include <future>
#include <set>
#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

using namespace tarex;
using namespace tarex::test;

namespace {
// The child's part of fullDiskAtOpenIsSaid, run in a mount namespace of its own: a small disk is
// mounted at `dir`, a catalog file written on it and closed, the disk filled, and the file opened
// again. Prints what the opening said; exit code 3 when no disk could be mounted.
int fullDiskChild(const QString& dir)
{
#ifdef Q_OS_LINUX
    if (mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=512k") != 0)
        return 3;
    const QString file = dir + QStringLiteral("/DRVIN.db");
    try {
        {
            auto db = Db::openSqliteFile(file);
            db->exec(QStringLiteral("CREATE TABLE t (a VARCHAR(10))"));
            db->exec(QStringLiteral("INSERT INTO t (a) VALUES ('x')"));
        }
        QFile filler(dir + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return 4;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        auto again = Db::openSqliteFile(file);
        again->scalar(QStringLiteral("SELECT COUNT(*) FROM t"));
        std::printf("opened\n");
    } catch (const DbError& e) {
        std::printf("%s\n", qPrintable(e.message()));
    }
    return 0;
#else
    Q_UNUSED(dir);
    return 3;
#endif
}
// The child's part of the lease tests: holds the lock "Job" of the server "spec|user" until a line
// comes on its input, then lets it go and ends as the program does (the application object goes last).
int leaseChild(const QString& what)
{
    ServerSpec server = ServerSpec::parse(what.section(QLatin1Char('|'), 0, 0));
    server.user = what.section(QLatin1Char('|'), 1);
    try {
        auto db = Db::openPostgres(server, QStringLiteral("postgres"));
        QString holder;
        auto held = db->tryHold(QStringLiteral("Job"), &holder);
        if (!held) {
            std::printf("refused: %s\n", qPrintable(holder));
            return 2;
        }
        std::printf("held\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 3;
    } catch (const DbError& e) {
        std::printf("%s\n", qPrintable(e.message()));
        return 4;
    }
    return 0;
}

// CTest runs this program in parts at once (testPart; tests/CMakeLists.txt gives it four): the part
// of each test function that runs apart from part 1. The long ones start servers of their own, restart
// them or wait out a lease or a lock.
const QHash<QString, int> kPartOf{
    {QStringLiteral("leaseOfAnEndedHolder"), 2},
    {QStringLiteral("heldRecordsStopASaveInTime"), 3},
    {QStringLiteral("anEndWithAHoldAndAServerThatDoesNotAnswer"), 3},
    {QStringLiteral("leasesAcrossACrash"), 4},
    {QStringLiteral("listingsAfterARestart"), 4},
    {QStringLiteral("serverRestartUnderARunningProgram"), 4},
};
} // namespace

class TstDb : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void init()
    {
        if (testPart().elsewhere(kPartOf))
            QSKIP("runs in another part of this program");
    }

    // A lock held without waiting is refused while another connection holds it and taken once it
    // is let go; a lock's wait inside a transaction bounds that lock alone, the rest of the
    // transaction keeping the timeout it had.
    void namedLocks_data() { addBackendRows(); }
    void namedLocks()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        auto other = Db::openCatalog(cat.server(), cat.name());
        {
            const auto held = cat.db().tryHold(QStringLiteral("Job"));
            QVERIFY(held);
            QVERIFY(!other->tryHold(QStringLiteral("Job")));
            QVERIFY(other->tryHold(QStringLiteral("Another job")));
        }
        QVERIFY(other->tryHold(QStringLiteral("Job")));
        if (backend == u"postgres") {
            Transaction t(cat.db());
            cat.db().exec(QStringLiteral("SET LOCAL lock_timeout = '7s'"));
            cat.db().lockUntilEnd(QStringLiteral("Job"));
            QCOMPARE(cat.db().scalar(QStringLiteral("SHOW lock_timeout")).toString(), QStringLiteral("7s"));
        }
    }

    void transactionRollsBackOnEveryExit_data() { addBackendRows(); }
    void transactionRollsBackOnEveryExit()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40))")));
        bool thrown = false;
        try {
            Transaction t(db);
            db.exec(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {1, QStringLiteral("A")});
            db.exec(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {1, QStringLiteral("dup")});
            t.commit();
        } catch (const DbError& e) {
            thrown = true;
            QVERIFY2(!e.message().isEmpty(), "the driver's message reaches the caller");
        }
        QVERIFY(thrown);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
        QCOMPARE(db.transactionDepth(), 0);

        // A nested unit rolled back leaves the outer one's work to commit.
        {
            Transaction outer(db);
            db.exec(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {1, QStringLiteral("kept")});
            try {
                Transaction inner(db);
                db.exec(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {2, QStringLiteral("gone")});
                throw DbError(QStringLiteral("abandoned"));
            } catch (const DbError&) {
            }
            outer.commit();
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT name FROM t WHERE id = ?"), {1}).toString(), QStringLiteral("kept"));
    }

    void boundValuesRoundTrip_data() { addBackendRows(); }
    void boundValuesRoundTrip()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE p (name VARCHAR(60), d DATE, q NUMERIC(18,3))")));
        const QString nasty = QStringLiteral("O'BRIEN'); DROP TABLE p; --");
        TRY_DB(db.exec(QStringLiteral("INSERT INTO p (name, d, q) VALUES (?, ?, ?)"),
                       {nasty, QDate(2015, 3, 31), 12.345}));
        const QVariantMap r = db.row(QStringLiteral("SELECT name, d, q FROM p WHERE name = ?"), {nasty});
        QCOMPARE(r.value(QStringLiteral("name")).toString(), nasty);
        QCOMPARE(r.value(QStringLiteral("d")).toDate(), QDate(2015, 3, 31));
        QCOMPARE(r.value(QStringLiteral("q")).toDouble(), 12.345);
        QVERIFY(db.hasColumn(QStringLiteral("P"), QStringLiteral("Q")));
    }

    // A failing statement is said in plain words, without the driver's text, its state code or the
    // statement, and names the program's log, which holds all three.
    void failuresAreSaidInPlainWords_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("said");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" no table"))) << b << "SELECT * FROM no_such_table" << "could not carry out|lacks a table";
            QTest::newRow(qPrintable(b + QStringLiteral(" same key"))) << b << "INSERT INTO t (id) VALUES (1)" << "same key";
            QTest::newRow(qPrintable(b + QStringLiteral(" bad text"))) << b << "SELEC id FROM t" << "could not carry out";
        }
    }
    void failuresAreSaidInPlainWords()
    {
        QFETCH(QString, backend);
        QFETCH(QString, sql);
        QFETCH(QString, said);
        ScratchCatalog cat(backend);
        cat.db().exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
        cat.db().exec(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
        QFile::remove(ProgramLog::file());
        {
            try {
                cat.db().exec(sql);
                QFAIL("no error");
            } catch (const DbError& e) {
                const QString m = e.message();
                QVERIFY2(QRegularExpression(said).match(m).hasMatch(), qPrintable(m));
                QVERIFY2(!e.detail().isEmpty() && !m.contains(e.detail()), qPrintable(m));
                for (const QString& driverWords : {QStringLiteral("QPSQL"), QStringLiteral("QSQLITE"), QStringLiteral("Unable to"),
                                                   QStringLiteral("SELEC"), QStringLiteral("INSERT"), QStringLiteral("no_such_table")})
                    QVERIFY2(!m.contains(driverWords), qPrintable(m));
                if (backend == QStringLiteral("postgres"))
                    QVERIFY2(!e.nativeCode().isEmpty() && !m.contains(e.nativeCode())
                                 && (said == QStringLiteral("same key") || m.contains(cat.server().display())),
                             qPrintable(m));
                QVERIFY2(m.contains(QDir::toNativeSeparators(ProgramLog::file())), qPrintable(m));
                QFile log(ProgramLog::file());
                QVERIFY(log.open(QIODevice::ReadOnly));
                const QString logged = QString::fromUtf8(log.readAll());
                QVERIFY2(logged.contains(sql.left(12)) && logged.contains(e.detail().left(40).trimmed())
                             && logged.contains(QStringLiteral("[code %1]").arg(e.nativeCode())),
                         qPrintable(logged));
            }
        }
    }

    // The server restarted under a running program: each use after it opens the connection again,
    // once, with the connection's settings: a read reads (plain or kept), a save saves; a save whose
    // transaction was open at the restart is said in plain words, naming the server, not to have been
    // saved, nothing of it written, and the next save works; a write outside a transaction is said
    // not done, never run a second time.
    void serverRestartUnderARunningProgram()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        try {
            auto db = Db::openPostgres(pg.server(), QStringLiteral("postgres"));
            db->exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v VARCHAR(10))"));
            db->exec(QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'a')"));
            const auto ids = [&db] {
                QStringList out;
                for (const QVariantMap& m : db->rows(QStringLiteral("SELECT id FROM t ORDER BY id")))
                    out << m.value(QStringLiteral("id")).toString();
                return out.join(QLatin1Char(','));
            };
            const auto plainAndNaming = [&pg](const QString& m) {
                return m.contains(pg.server().display()) && !m.contains(QStringLiteral("QPSQL")) && !m.contains(QStringLiteral("57P01"))
                       && !m.contains(QStringLiteral("INSERT")) && !m.contains(QStringLiteral("terminating"));
            };

            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            QCOMPARE(db->scalar(QStringLiteral("SELECT v FROM t WHERE id = 1")).toString(), QStringLiteral("a"));
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            QCOMPARE(db->scalar(QStringLiteral("SELECT v FROM t WHERE id = ?"), {1}).toString(), QStringLiteral("a"));
            QCOMPARE(db->scalar(QStringLiteral("SHOW work_mem")).toString(), QStringLiteral("32MB"));

            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            {
                Transaction t(*db);
                db->execCount(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {2, QStringLiteral("b")});
                t.commit();
            }
            try {
                Transaction t(*db);
                db->execCount(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {3, QStringLiteral("c")});
                QVERIFY2(pg.restart(), qPrintable(pg.why()));
                db->execCount(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {4, QStringLiteral("d")});
                t.commit();
                QFAIL("saved across the restart");
            } catch (const DbError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("nothing of it was saved. Please do it again")) && plainAndNaming(e.message()),
                         qPrintable(e.message()));
            }
            QCOMPARE(ids(), QStringLiteral("1,2"));
            // Ended before the commit was sent: the commit is said not to have been saved, never "may or may not".
            try {
                Transaction t(*db);
                db->execCount(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {3, QStringLiteral("c")});
                QVERIFY2(pg.restart(), qPrintable(pg.why()));
                t.commit();
                QFAIL("committed across the restart");
            } catch (const DbError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("nothing of it was saved")) && !e.message().contains(QStringLiteral("may or may not"))
                             && plainAndNaming(e.message()),
                         qPrintable(e.message()));
            }
            QCOMPARE(ids(), QStringLiteral("1,2"));
            {
                Transaction t(*db);
                db->execCount(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {3, QStringLiteral("c")});
                t.commit();
            }

            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            try {
                db->exec(QStringLiteral("INSERT INTO t (id, v) VALUES (5, 'e')"));
                QFAIL("a write outside a transaction said nothing");
            } catch (const DbError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("this was not done")) && plainAndNaming(e.message()), qPrintable(e.message()));
            }
            QCOMPARE(ids(), QStringLiteral("1,2,3"));
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Right after a restart every question reaches the catalog as it stands, each the first after a
    // restart of its own: its tables, a table's columns, a look-up of a table and of a column, the
    // schema version read through the listing, and the catalog's mark.
    void listingsAfterARestart()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        try {
            auto db = Db::openPostgres(pg.server(), QStringLiteral("postgres"));
            CatalogSchema::build(*db);
            const auto sorted = [](QStringList l) {
                l.sort();
                return l;
            };
            const QStringList tables = sorted(db->tables());
            const QStringList columns = db->columns(QStringLiteral("PlntStock"));
            const QByteArray mark = contentMark(*db);
            QVERIFY(tables.contains(QStringLiteral("plntstock")) && tables.contains(QStringLiteral("schemaversion")));
            QVERIFY(columns.contains(QStringLiteral("clstc")));

            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            QCOMPARE(sorted(db->tables()), tables);
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            QCOMPARE(db->columns(QStringLiteral("PlntStock")), columns);
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            QVERIFY(db->hasTable(QStringLiteral("ARTestMst")));
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            QVERIFY(db->hasColumn(QStringLiteral("PlntStock"), QStringLiteral("ClStc")));
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            QCOMPARE(CatalogSchema::versionOf(*db), CatalogSchema::latestVersion());
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            QCOMPARE(contentMark(*db), mark);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A lock of the server across a restart: its lease's thread takes it again as soon as the server
    // answers, before its holder uses the server again, and another is refused it, naming the holder;
    // the holder goes on. When another took the lease over, the holder's next use stops with
    // DbError::kLockLost in plain words, and its letting go removes nothing of the other's. The lock
    // of a catalog's making likewise, asked before each step (keep).
    void sessionLocksAcrossARestart()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        const auto lostLock = [&pg](const std::function<void()>& use) {
            try {
                use();
                return QStringLiteral("went on without its lock");
            } catch (const DbError& e) {
                const QString m = e.message();
                return e.lockLost() && m.contains(pg.server().display()) && m.contains(QStringLiteral("holds that lock now"))
                               && m.contains(QStringLiteral("changed nothing more"))
                           ? QString()
                           : m;
            }
        };
        try {
            auto a = Db::openPostgres(pg.server(), QStringLiteral("postgres"));
            auto b = Db::openPostgres(pg.server(), QStringLiteral("postgres"));
            auto held = a->tryHold(QStringLiteral("Job"));
            QVERIFY(held);
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            auto locks = Db::openPostgres(pg.server(), ServerLease::kDatabase);
            // Taken again with no use of the holder's: a lock of the lock database's, renewed since the start.
            QTRY_VERIFY_WITH_TIMEOUT(locks->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks l JOIN tarex_lease e ON e.beat > "
                                                                  "pg_postmaster_start_time() WHERE l.locktype = 'advisory' AND l.granted "
                                                                  "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())"))
                                             .toInt()
                                         == 1,
                                     ServerLease::kBoundMs);
            QString holder;
            QVERIFY(!b->tryHold(QStringLiteral("Job"), &holder));
            QVERIFY2(holder.contains(QStringLiteral("on the workstation %1 (process %2), holding it since ")
                                         .arg(QSysInfo::machineHostName())
                                         .arg(QCoreApplication::applicationPid())),
                     qPrintable(holder));
            QCOMPARE(a->scalar(QStringLiteral("SELECT 1")).toInt(), 1);

            // Another took the lease over (its holder seen as ended).
            locks->exec(QStringLiteral("UPDATE tarex_lease SET token = 'another'"));
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            const QString said = lostLock([&a] { a->scalar(QStringLiteral("SELECT 1")); });
            QVERIFY2(said.isEmpty(), qPrintable(said));
            QCOMPARE(a->scalar(QStringLiteral("SELECT 1")).toInt(), 1); // the connection itself works
            held.reset();
            QCOMPARE(locks->scalar(QStringLiteral("SELECT token FROM tarex_lease")).toString(), QStringLiteral("another"));
            locks->exec(QStringLiteral("DELETE FROM tarex_lease"));

            const QString catalog = QStringLiteral("TRXDIST0011516");
            auto making = CatalogMakingLock::take(pg.server(), catalog, &holder);
            QVERIFY(making);
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            QVERIFY(!CatalogMakingLock::take(pg.server(), catalog, &holder));
            making->keep();
            QVERIFY(!CatalogMakingLock::take(pg.server(), catalog, &holder));
            locks->scalar(QStringLiteral("SELECT 1")); // opened again after the restart
            locks->exec(QStringLiteral("UPDATE tarex_lease SET token = 'another'"));
            const QString stopped = lostLock([&making] { making->keep(); });
            QVERIFY2(stopped.isEmpty(), qPrintable(stopped));
            making.reset();
            QCOMPARE(locks->scalar(QStringLiteral("SELECT COUNT(*) FROM tarex_lease WHERE token = 'another'")).toInt(), 1);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A crash of one of the server's processes ends every session and starts the server again without
    // a new start time. From the first instant the server answers, another is refused a job's lock and
    // a catalog's making lock, naming their holder, and the holder goes on: it commits under its lock
    // and keeps the making lock. As a user without superuser, three crashes in a row.
    void leasesAcrossACrash()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        try {
            const ServerSpec site = pg.siteRole();
            const QString catalog = QStringLiteral("TRXCRASH0011516"), next = QStringLiteral("TRXCRASH0011617");
            Db::createCatalog(site, catalog);
            auto a = Db::openCatalog(site, catalog);
            a->exec(QStringLiteral("CREATE TABLE t (id INTEGER)"));
            auto job = a->tryHold(QStringLiteral("MstSetLoad"));
            QVERIFY(job);
            QString holder;
            auto making = CatalogMakingLock::take(site, next, &holder);
            QVERIFY2(making, qPrintable(holder));
            const QString ours = QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid());
            for (int round = 1; round <= 3; ++round) {
                QVERIFY2(pg.crash(), qPrintable(pg.why()));
                auto b = Db::openCatalog(site, catalog);
                QElapsedTimer asking;
                asking.start();
                while (asking.elapsed() < 1500) {
                    QVERIFY(!b->tryHold(QStringLiteral("MstSetLoad"), &holder));
                    QVERIFY2(holder.contains(ours), qPrintable(holder));
                    QVERIFY(!CatalogMakingLock::take(site, next, &holder));
                    QVERIFY2(holder.contains(ours), qPrintable(holder));
                }
                making->keep();
                Transaction t(*a);
                a->exec(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {round});
                t.commit();
            }
            QCOMPARE(a->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 3);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A lease whose holder has ended leaves its row. A program that ended cleanly while the server was
    // stopped (a child process) leaves its lock to the next run the moment the server is back; so does
    // a lock of this program let go meanwhile. A holder elsewhere is refused, named, while it renewed
    // within ServerLease::kBoundMs, and taken over once it was silent that long while the server was up:
    // after a restart counted from the start, the refusal saying until when.
    void leaseOfAnEndedHolder()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        try {
            const ServerSpec site = pg.siteRole();
            auto a = Db::openPostgres(site, QStringLiteral("postgres"));
            { QVERIFY(a->tryHold(QStringLiteral("Job"))); } // made the lock database, and a clean end
            auto locks = Db::openPostgres(site, ServerLease::kDatabase);
            QCOMPARE(locks->scalar(QStringLiteral("SELECT COUNT(*) FROM tarex_lease")).toInt(), 0);

            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TAREX_LEASE_CHILD"), pg.spec() + QLatin1Char('|') + site.user);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForReadyRead(30000));
            QCOMPARE(child.readLine().trimmed(), QByteArray("held"));
            auto mine = a->tryHold(QStringLiteral("Mine"));
            QVERIFY(mine);
            QVERIFY2(pg.down(), qPrintable(pg.why()));
            child.write("end\n");
            QVERIFY(child.waitForFinished(60000));
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAllStandardError().constData());
            QVERIFY2(pg.up(), qPrintable(pg.why()));
            QString holder;
            auto taken = a->tryHold(QStringLiteral("Job"), &holder);
            QVERIFY2(taken, qPrintable(holder));
            QVERIFY2(pg.down(), qPrintable(pg.why()));
            mine.reset();
            QVERIFY2(pg.up(), qPrintable(pg.why()));
            mine = a->tryHold(QStringLiteral("Mine"), &holder);
            QVERIFY2(mine, qPrintable(holder));
            taken.reset();
            mine.reset();

            const auto leaveRow = [&locks](const QString& beat) {
                locks->scalar(QStringLiteral("SELECT 1")); // opened again after a restart
                locks->exec(QStringLiteral("DELETE FROM tarex_lease"));
                locks->exec(QStringLiteral("INSERT INTO tarex_lease (name, token, host, pid, program, space, since, beat) VALUES "
                                           "('postgres:Job', 'elsewhere', 'ws9', 4242, 'tarex', 'another machine', %1, %1)")
                                .arg(beat));
            };
            const QString named = QStringLiteral("the program tarex on the workstation ws9 (process 4242), holding it since ");
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            leaveRow(QStringLiteral("pg_postmaster_start_time() - INTERVAL '1 hour'"));
            QVERIFY(!a->tryHold(QStringLiteral("Job"), &holder));
            QVERIFY2(holder.startsWith(named) && holder.contains(QStringLiteral("has not renewed it since the server was restarted, and "
                                                                                "unless it does, the lock is free from ")),
                     qPrintable(holder));
            QCOMPARE(locks->scalar(QStringLiteral("SELECT token FROM tarex_lease")).toString(), QStringLiteral("elsewhere"));
            QTRY_VERIFY_WITH_TIMEOUT(a->tryHold(QStringLiteral("Job")) != nullptr, 3 * ServerLease::kBoundMs);
            QVERIFY(locks->scalar(QStringLiteral("SELECT clock_timestamp() >= pg_postmaster_start_time() + ? * INTERVAL '1 millisecond'"),
                                  {ServerLease::kBoundMs})
                        .toBool());
            QCOMPARE(locks->scalar(QStringLiteral("SELECT COUNT(*) FROM tarex_lease")).toInt(), 0);

            // The server up longer than the bound: a holder renewing is refused, one silent that long taken over.
            leaveRow(QStringLiteral("clock_timestamp()"));
            QVERIFY(!a->tryHold(QStringLiteral("Job"), &holder));
            QVERIFY2(holder.startsWith(named) && !holder.contains(QStringLiteral("restarted")), qPrintable(holder));
            leaveRow(QStringLiteral("clock_timestamp() - %1 * INTERVAL '1 millisecond'").arg(ServerLease::kBoundMs + 1000));
            QVERIFY(a->tryHold(QStringLiteral("Job")));
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // The program's end while it held a lock of a server that no longer answers (every process of it
    // stopped, and going on while the child lets its lock go, while it ends, or after): the child ends
    // with its work done and no crash, no thread of its using the database library after main returns.
    // Each child's lock is taken over by the next.
    void anEndWithAHoldAndAServerThatDoesNotAnswer()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        ServerSpec site;
        TRY_DB(site = pg.siteRole());
        for (int round = 0; round < 3; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TAREX_LEASE_CHILD"), pg.spec() + QLatin1Char('|') + site.user);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForReadyRead(30000));
            const QByteArray said = child.readLine().trimmed();
            QVERIFY2(said == "held", said.constData());
            QVERIFY(pg.freeze());
            child.write("end\n");
            // The server answers again while the child lets its lock go, while it ends, or not before it
            // ended (each within ServerLease::kEndMs).
            if (round < 2)
                child.waitForFinished(ServerLease::kEndMs / 2 + ServerLease::kEndMs * round);
            QVERIFY(pg.thaw());
            const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(60000);
            QVERIFY(ended);
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     qPrintable(QStringLiteral("exit %1 (%2): %3")
                                    .arg(child.exitCode())
                                    .arg(child.exitStatus() == QProcess::NormalExit ? QStringLiteral("normal") : QStringLiteral("crashed"),
                                         QString::fromLocal8Bit(child.readAllStandardError()))));
        }
    }

    // A role whose connections are all in use: the server is said to have no free connection, with
    // how many this workstation holds, not as one that cannot be reached, and with no note about the
    // password file; nor is that note added to a user the server does not know.
    void aFullServerIsSaidAsFull()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        try {
            const ServerSpec site = pg.siteRole();
            Db::openServer(pg.server())->exec(QStringLiteral("ALTER ROLE tarex_site CONNECTION LIMIT 2"));
            auto one = Db::openServer(site);
            auto two = Db::openServer(site);
            const int held = Db::serverConnectionsHeld();
            QString m;
            try {
                Db::openServer(site);
            } catch (const DbError& e) {
                m = e.message();
            }
            QVERIFY2(m.contains(QStringLiteral("has no free connection: its user tarex_site has all the connections the server allows "
                                               "that user, and this workstation holds %1 of them")
                                    .arg(held))
                         && !m.contains(QStringLiteral("reached")),
                     qPrintable(m));
            QCOMPARE(passwordFileNote(site, m), QString());
            ServerSpec nobody = pg.server();
            nobody.user = QStringLiteral("tarex_nobody");
            try {
                Db::openServer(nobody);
            } catch (const DbError& e) {
                m = e.message();
            }
            QVERIFY2(m.contains(QStringLiteral("knows no user tarex_nobody")), qPrintable(m));
            QCOMPARE(passwordFileNote(nobody, m), QString());
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A save that needs records another session holds waits a bounded time, then says that another
    // holds them and that nothing was saved; nothing of it is written, and once they are let go it
    // saves. On this workstation the other holds the catalog's write lock (a save, or a reading of
    // the whole catalog).
    void heldRecordsStopASaveInTime_data() { addBackendRows(); }
    void heldRecordsStopASaveInTime()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        try {
            cat.db().exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v VARCHAR(10))"));
            cat.db().exec(QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'a')"));
            auto other = Db::openCatalog(cat.server(), cat.name());
            auto holding = std::make_unique<Transaction>(*other);
            other->exec(QStringLiteral("UPDATE t SET v = 'held' WHERE id = 1"));
            const auto save = [&cat] {
                Transaction t(cat.db());
                cat.db().exec(QStringLiteral("INSERT INTO t (id, v) VALUES (2, 'b')"));
                cat.db().exec(QStringLiteral("UPDATE t SET v = 'mine' WHERE id = 1"));
                t.commit();
            };
            try {
                save();
                QFAIL("saved over held records");
            } catch (const DbError& e) {
                const QString m = e.message();
                QVERIFY2(m.contains(QStringLiteral("nothing was saved")) && !m.contains(QStringLiteral("their saves"))
                             && (backend == u"sqlite" ? m.contains(QStringLiteral("kept the catalog")) && m.contains(QStringLiteral("reading"))
                                                      : m.contains(QStringLiteral("Another workstation held records"))),
                         qPrintable(m));
            }
            holding.reset();
            QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);
            save();
            QCOMPARE(cat.db().scalar(QStringLiteral("SELECT v FROM t WHERE id = 1")).toString(), QStringLiteral("mine"));
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // The failures of connecting and of rights name their true cause: a catalog that is not on the
    // server, a wrong password for the user PGUSER names, a user the server does not know, a user
    // without the right to create databases making a catalog (naming it and the right), and the
    // password file's note naming the system's user where neither the firm, PGUSER nor USER names one.
    void connectingFailuresNameTheirCause()
    {
        PasswordServer server;
        if (!server.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + server.why()));
        const auto failure = [](const std::function<void()>& use) {
            try {
                use();
            } catch (const DbError& e) {
                return e.message();
            }
            return QStringLiteral("(no failure)");
        };
        const ServerSpec tcp = ServerSpec::parse(server.tcp());
        QString m;
        {
            PasswordServer::SiteRole role(server, server.passwordFile());
            m = failure([&] { Db::openCatalog(tcp, QStringLiteral("TRXNONE0011516")); });
            QVERIFY2(m.contains(QStringLiteral("The catalog trxnone0011516 is not on the server %1").arg(server.tcp()))
                         && !m.contains(QStringLiteral("reached")),
                     qPrintable(m));
        }
        {
            QTemporaryDir dir;
            const QString wrong = dir.filePath(QStringLiteral("pgpass"));
            writeBytes(wrong, QStringLiteral("*:*:*:%1:not-the-password\n").arg(PasswordServer::siteRole()).toUtf8());
            QFile::setPermissions(wrong, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            PasswordServer::SiteRole role(server, wrong);
            m = failure([&] { Db::openServer(tcp); });
            QVERIFY2(m.contains(QStringLiteral("password of its user %1 was not supplied or not accepted").arg(PasswordServer::siteRole()))
                         && !m.contains(QStringLiteral("login name")) && !m.contains(QStringLiteral("reached")),
                     qPrintable(m));
        }
        {
            ServerSpec nobody = server.superuser();
            nobody.user = QStringLiteral("tarex_nobody");
            m = failure([&] { Db::openServer(nobody); });
            QVERIFY2(m.contains(QStringLiteral("knows no user tarex_nobody")), qPrintable(m));
        }
        {
            TRY_DB(Db::openServer(server.superuser())->exec(QStringLiteral("CREATE ROLE tarex_reader LOGIN")));
            ServerSpec reader = server.superuser();
            reader.user = QStringLiteral("tarex_reader");
            m = failure([&] { Db::createCatalog(reader, QStringLiteral("TRXNEW0011516")); });
            QVERIFY2(m.contains(QStringLiteral("The catalog TRXNEW0011516 cannot be made on the server"))
                         && m.contains(QStringLiteral("tarex_reader")) && m.contains(QStringLiteral("CREATEDB")),
                     qPrintable(m));
        }
        {
            QTemporaryDir dir;
            const QString other = dir.filePath(QStringLiteral("pgpass"));
            writeBytes(other, QByteArrayLiteral("elsewhere:5432:*:someone:secret\n"));
            QFile::setPermissions(other, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const QByteArray user = qgetenv("USER"), pgUser = qgetenv("PGUSER"), passFile = qgetenv("PGPASSFILE");
            qunsetenv("USER");
            qunsetenv("PGUSER");
            qputenv("PGPASSFILE", QFile::encodeName(other));
            const QString note = passwordFileNote(tcp, QStringLiteral("password authentication failed"));
            const QString system = ServerSpec{}.role();
            qputenv("USER", user);
            for (const auto& [name, value] : {std::pair{"PGUSER", pgUser}, std::pair{"PGPASSFILE", passFile}})
                if (value.isEmpty())
                    qunsetenv(name);
                else
                    qputenv(name, value);
            QVERIFY(!system.isEmpty());
            QVERIFY2(note.contains(QStringLiteral("the user %1 ").arg(system)) && !note.contains(QStringLiteral("user  ")), qPrintable(note));
        }
    }

    // A catalog's mark changes with any column of a row, a column named as the mark's own reading of
    // the row included, and comes back with the row.
    void contentMarkSeesEveryColumn_data() { addBackendRows(); }
    void contentMarkSeesEveryColumn()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        try {
            db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, r VARCHAR(10), v VARCHAR(10))"));
            db.exec(QStringLiteral("INSERT INTO t (id, r, v) VALUES (1, 'x', 'a')"));
            const QByteArray before = contentMark(db);
            db.exec(QStringLiteral("UPDATE t SET v = 'b'"));
            QVERIFY(contentMark(db) != before);
            db.exec(QStringLiteral("UPDATE t SET v = 'a'"));
            QCOMPARE(contentMark(db), before);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Every lock a file of this workstation holds (the making of a catalog, a job's hold of an embedded
    // catalog): taken where there is no lock file, an empty or garbled one, one naming a process that
    // has ended, or one naming a live process that holds no lock; the file then names this process;
    // while held, a second taking is refused naming the holder and the lock file; the file goes with
    // the lock.
    void lockFiles_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QByteArray>("left");
        for (const QString& lock : {QStringLiteral("making"), QStringLiteral("job")}) {
            const QByteArray l = lock.toLatin1() + ' ';
            QTest::newRow(l + "none") << lock << QByteArray();
            QTest::newRow(l + "empty") << lock << QByteArray("");
            QTest::newRow(l + "ended process") << lock << QByteArray("ENDED\ntarex\nhost\n");
            QTest::newRow(l + "live, not holding") << lock << QByteArray("1\ninit\nhost\n");
            QTest::newRow(l + "garbled") << lock << QByteArray("\x01\x02 not a lock");
        }
    }
    void lockFiles()
    {
        QFETCH(QString, lock);
        QFETCH(QByteArray, left);
        const QString catalog = QStringLiteral("TRXLOCK0011516");
        std::unique_ptr<Db> db, other;
        QString file = DataFolder::catalogFile(catalog) + QStringLiteral(".making.lock");
        if (lock == u"job") {
            QDir().mkpath(QFileInfo(DataFolder::catalogFile(catalog)).absolutePath());
            TRY_DB(db = Db::openSqliteFile(DataFolder::catalogFile(catalog)));
            TRY_DB(other = Db::openSqliteFile(DataFolder::catalogFile(catalog)));
            file = DataFolder::catalogFile(catalog) + QStringLiteral(".MstSetLoad.lock");
        }
        // Takes the lock through `on` (the job's) or as the making of the catalog; null when refused.
        const auto take = [&](Db* on, QString* holder) -> std::shared_ptr<void> {
            if (lock == u"job")
                return std::shared_ptr<void>(on->tryHold(QStringLiteral("MstSetLoad"), holder));
            return std::shared_ptr<void>(CatalogMakingLock::take(ServerSpec{}, catalog, holder));
        };
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile::remove(file);
        if (!QByteArray(QTest::currentDataTag()).endsWith("none")) {
            if (left.startsWith("ENDED")) {
                QProcess ended;
                ended.start(QStringLiteral("true"), {});
                QVERIFY(ended.waitForStarted());
                const qint64 pid = ended.processId();
                QVERIFY(ended.waitForFinished());
                left.replace("ENDED", QByteArray::number(pid));
            }
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(left);
        }
        QString holder;
        std::shared_ptr<void> held;
        TRY_DB(held = take(db.get(), &holder));
        QVERIFY2(held, qPrintable(holder));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(f.readAll().startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'), qPrintable(file));
        }
        QVERIFY(!take(other.get(), &holder));
        QVERIFY2(holder.contains(QDir::toNativeSeparators(file)) && holder.contains(QString::number(QCoreApplication::applicationPid())),
                 qPrintable(holder));
        held.reset();
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral("*.new")}, QDir::Files), QStringList());
        TRY_DB(held = take(other.get(), &holder));
        QVERIFY2(held, qPrintable(holder));
    }

    // A folder standing where a lock file goes is said so, naming it, and nothing is taken.
    void aFolderInPlaceOfALockFile()
    {
        const QString catalog = QStringLiteral("TRXLOCKDIR0011516");
        const QString file = DataFolder::catalogFile(catalog) + QStringLiteral(".making.lock");
        QVERIFY(QDir().mkpath(file));
        QString m;
        try {
            CatalogMakingLock::take(ServerSpec{}, catalog, nullptr);
        } catch (const DbError& e) {
            m = e.message();
        }
        QVERIFY2(m.contains(QStringLiteral("The lock file %1 is a folder").arg(QDir::toNativeSeparators(file))), qPrintable(m));
        QVERIFY(QDir(file).removeRecursively());
    }

    void serverClock_data() { addBackendRows(); }
    void serverClock()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        QDateTime t;
        TRY_DB(t = cat.db().serverNow());
        QVERIFY(t.isValid());
        QCOMPARE(t.time().msec(), 0);
        QVERIFY(qAbs(t.secsTo(QDateTime::currentDateTime())) < 120);
    }

    // The server's clock read by a workstation in another zone than the server's: the UTC time is the
    // instant now, and the local time is the server's wall clock with its offset (a server's local
    // time was taken for the workstation's, off by the zones' difference).
    void serverClockInAnotherZone_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QByteArray>("programZone");
        QTest::addColumn<QByteArray>("serverZone"); // empty: the server is the workstation (SQLite)
        for (const QString& b : backends()) {
            const QByteArray p = b.toLatin1() + "/";
            if (b == u"sqlite") {
                QTest::newRow(p + "Kolkata") << b << QByteArray("Asia/Kolkata") << QByteArray();
                QTest::newRow(p + "New York") << b << QByteArray("America/New_York") << QByteArray();
                continue;
            }
            QTest::newRow(p + "Kolkata, server UTC") << b << QByteArray("Asia/Kolkata") << QByteArray("UTC");
            QTest::newRow(p + "New York, server UTC") << b << QByteArray("America/New_York") << QByteArray("UTC");
            QTest::newRow(p + "UTC, server Kolkata") << b << QByteArray("UTC") << QByteArray("Asia/Kolkata");
            QTest::newRow(p + "New York, server Kolkata") << b << QByteArray("America/New_York") << QByteArray("Asia/Kolkata");
        }
    }
    void serverClockInAnotherZone()
    {
        QFETCH(QString, backend);
        QFETCH(QByteArray, programZone);
        QFETCH(QByteArray, serverZone);
        ScratchCatalog cat(backend);
        if (!serverZone.isEmpty()) {
            TRY_DB(cat.db().exec(QStringLiteral("ALTER DATABASE %1 SET timezone TO '%2'").arg(cat.name(), QString::fromLatin1(serverZone))));
            TRY_DB(cat.reopen());
        }
        const ProgramZone zone(programZone);
        const QTimeZone programTz(programZone);
        QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), programTz.offsetFromUtc(QDateTime::currentDateTimeUtc()));

        QDateTime utc, local;
        TRY_DB(utc = cat.db().serverNowUtc());
        TRY_DB(local = cat.db().serverNow());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(utc.timeSpec(), Qt::UTC);
        QVERIFY2(qAbs(utc.secsTo(now)) <= 5, qPrintable(utc.toString(Qt::ISODate) + QStringLiteral(" against ") + now.toString(Qt::ISODate)));
        QVERIFY(qAbs(local.secsTo(utc)) <= 5);
        QCOMPARE(local.time().msec(), 0);
        // Its date and time of day are the server's wall clock, with the server's offset.
        const QTimeZone serverTz(serverZone.isEmpty() ? programZone : serverZone);
        const QDateTime wall = now.toTimeZone(serverTz);
        const auto fields = [](const QDateTime& t) { return QDateTime(t.date(), t.time(), Qt::UTC); };
        QVERIFY2(qAbs(fields(local).secsTo(fields(wall))) <= 5,
                 qPrintable(local.toString(Qt::ISODate) + QStringLiteral(" against ") + wall.toString(Qt::ISODate)));
        QCOMPARE(local.offsetFromUtc(), serverTz.offsetFromUtc(local));
    }

    void backupThenRestoreGivesTheSameRows_data() { addBackendRows(); }
    void backupThenRestoreGivesTheSameRows()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE lot (id INTEGER PRIMARY KEY, batch VARCHAR(20), q NUMERIC(18,3))")));
        for (int i = 1; i <= 3; ++i)
            TRY_DB(db.exec(QStringLiteral("INSERT INTO lot VALUES (?, ?, ?)"), {i, QStringLiteral("B'%1").arg(i), i * 1.5}));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cat.bak"));
        TRY_DB(db.backupTo(file));

        TRY_DB(db.exec(QStringLiteral("DELETE FROM lot WHERE id = 2")));
        TRY_DB(db.exec(QStringLiteral("UPDATE lot SET q = 99 WHERE id = 1")));
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE extra (x INTEGER)")));
        TRY_DB(db.restoreFrom(file));

        QList<QVariantMap> rows;
        TRY_DB(rows = db.rows(QStringLiteral("SELECT id, batch, q FROM lot ORDER BY id")));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).value(QStringLiteral("q")).toDouble(), 1.5);
        QCOMPARE(rows.at(1).value(QStringLiteral("batch")).toString(), QStringLiteral("B'2"));
        QVERIFY(!db.hasTable(QStringLiteral("extra")));
        // The connection opened afresh keeps its own settings.
        if (backend == QLatin1String("postgres"))
            QCOMPARE(db.scalar(QStringLiteral("SHOW jit")).toString(), QStringLiteral("off"));
        else
            QCOMPARE(db.scalar(QStringLiteral("PRAGMA cache_size")).toInt(), -16384);
    }

    // Rows are maps of lower-cased names whatever order the columns come in; a name given twice holds
    // the later column.
    void rowsMapEveryColumnByItsName_data() { addBackendRows(); }
    void rowsMapEveryColumnByItsName()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        QList<QVariantMap> rows;
        TRY_DB(rows = cat.db().rows(QStringLiteral("SELECT n * 10 AS Zeta, 'b' || CAST(n AS VARCHAR(5)) AS alpha, 1 AS Mid, "
                                                   "n AS MID FROM (SELECT 1 AS n UNION ALL SELECT 2) X ORDER BY n")));
        QCOMPARE(rows.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QVariantMap& r = rows.at(i);
            QCOMPARE(r.keys(), QStringList({QStringLiteral("alpha"), QStringLiteral("mid"), QStringLiteral("zeta")}));
            QCOMPARE(r.value(QStringLiteral("zeta")).toInt(), (i + 1) * 10);
            QCOMPARE(r.value(QStringLiteral("alpha")).toString(), QStringLiteral("b%1").arg(i + 1));
            QCOMPARE(r.value(QStringLiteral("mid")).toInt(), i + 1);
        }
    }

    // A reader steps through the connection's kept statement: while it holds it, the same text read
    // again (by another reader, by rows) runs on a statement of its own and leaves the first reader's
    // place alone; the next reader of that text gets its own parameters' rows. (PostgreSQL's driver
    // reads a forward-only result row by row and a second statement ends the first, so there the
    // second reader comes once the first has read its rows.)
    void readersOfOneTextKeepTheirPlace_data() { addBackendRows(); }
    void readersOfOneTextKeepTheirPlace()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        const QString sql = QStringLiteral("SELECT n FROM (SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) X "
                                           "WHERE n >= ? ORDER BY n");
        const int readAgainAfter = backend == QLatin1String("sqlite") ? 2 : 4;
        try {
            QList<int> outer, inner;
            {
                QueryRows r(db, sql, {1});
                while (r.next()) {
                    outer << r.whole(0);
                    if (outer.size() == readAgainAfter) {
                        QueryRows again(db, sql, {3});
                        while (again.next())
                            inner << again.whole(0);
                        QCOMPARE(db.rows(sql, {4}).size(), 1);
                    }
                }
            }
            QCOMPARE(outer, QList<int>({1, 2, 3, 4}));
            QCOMPARE(inner, QList<int>({3, 4}));
            QueryRows later(db, sql, {2});
            QVERIFY(later.next());
            QCOMPARE(later.whole(0), 2);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // On a server a reader's statement is prepared on its connection the first time its text comes
    // and only bound at each later run (the server's own count of its runs goes up, its time of
    // preparing stays); another connection keeps its own; a connection the server ended prepares it
    // again once opened again, and a change of the schema lets it go, its next run reading the
    // table as it now stands. It is planned once, for any values, from its first run. One that ran
    // long is planned for its values at each later run, the session's setting set back as its rows
    // end or are dropped.
    void keptStatementPreparedOncePerConnection()
    {
        if (!backends().contains(QStringLiteral("postgres")))
            QSKIP("no server (TAREX_TEST_PG)");
        ScratchCatalog cat(QStringLiteral("postgres"));
        Db& db = cat.db();
        const QString sql = QStringLiteral("SELECT * FROM t WHERE n >= ? ORDER BY n");
        const QString serverText = QStringLiteral("SELECT * FROM t WHERE n >= $1 ORDER BY n");
        const auto read = [&sql](Db& on, int from) {
            QList<int> out;
            QueryRows r(on, sql, {from});
            while (r.next())
                out << r.whole(r.at("n"));
            return out;
        };
        // This connection's statements of that text: how many, their runs and when each was prepared.
        const auto keptOn = [&serverText](Db& on) {
            return on.rows(QStringLiteral("SELECT generic_plans + custom_plans AS runs, custom_plans AS custom, "
                                          "CAST(prepare_time AS VARCHAR(40)) AS at FROM pg_prepared_statements WHERE statement = ?"),
                           {serverText});
        };
        try {
            db.exec(QStringLiteral("CREATE TABLE t (n INTEGER PRIMARY KEY)"));
            db.exec(QStringLiteral("INSERT INTO t (n) VALUES (1), (2), (3)"));
            QVERIFY(db.serverKeptName(sql).isEmpty());
            QCOMPARE(read(db, 2), QList<int>({2, 3}));
            const QList<QVariantMap> once = keptOn(db);
            QCOMPARE(once.size(), 1);
            QCOMPARE(once.at(0).value(QStringLiteral("runs")).toInt(), 1);
            QCOMPARE(read(db, 1), QList<int>({1, 2, 3}));
            QCOMPARE(read(db, 3), QList<int>({3}));
            const QList<QVariantMap> thrice = keptOn(db);
            QCOMPARE(thrice.size(), 1);
            QCOMPARE(thrice.at(0).value(QStringLiteral("runs")).toInt(), 3);
            QCOMPARE(thrice.at(0).value(QStringLiteral("at")), once.at(0).value(QStringLiteral("at")));
            QCOMPARE(thrice.at(0).value(QStringLiteral("custom")).toInt(), 0);

            auto other = db.openAlike();
            QVERIFY(keptOn(*other).isEmpty());
            QCOMPARE(read(*other, 2), QList<int>({2, 3}));
            QCOMPARE(keptOn(*other).size(), 1);

            // The server ends this connection: the next read opens it again and prepares anew.
            const qint64 pid = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            endSession(*other, pid);
            const int opened = Db::connectionsOpened();
            QCOMPARE(read(db, 2), QList<int>({2, 3}));
            QCOMPARE(Db::connectionsOpened(), opened + 1);
            QVERIFY(db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong() != pid);
            const QList<QVariantMap> anew = keptOn(db);
            QCOMPARE(anew.size(), 1);
            QCOMPARE(anew.at(0).value(QStringLiteral("runs")).toInt(), 1);
            QCOMPARE(read(db, 1), QList<int>({1, 2, 3}));
            QCOMPARE(keptOn(db).at(0).value(QStringLiteral("runs")).toInt(), 2);
            QCOMPARE(keptOn(db).at(0).value(QStringLiteral("custom")).toInt(), 0);

            // A statement that runs long is planned for its values at each later run: its kept one
            // runs no more, and each run reads the setting it ran under.
            const QString slow =
                QStringLiteral("SELECT n, current_setting('plan_cache_mode') AS planned FROM t, pg_sleep(0.15) WHERE n >= ? ORDER BY n");
            const auto slowRuns = [&db] {
                return db.scalar(
                    QStringLiteral("SELECT generic_plans + custom_plans FROM pg_prepared_statements WHERE statement = ?"),
                    {QStringLiteral("SELECT n, current_setting('plan_cache_mode') AS planned FROM t, pg_sleep(0.15) WHERE n >= $1 ORDER BY n")});
            };
            const auto sessionPlans = [&db] { return db.scalar(QStringLiteral("SHOW plan_cache_mode")).toString(); };
            QCOMPARE(sessionPlans(), QString(Db::kPlanOnce));
            for (const QLatin1String planned : {Db::kPlanOnce, Db::kPlanEachRun}) {
                QueryRows r(db, slow, {3});
                QVERIFY(r.next());
                QCOMPARE(r.whole(0), 3);
                QCOMPARE(r.text(1), QString(planned));
                QVERIFY(!r.next());
                QCOMPARE(sessionPlans(), QString(Db::kPlanOnce));
            }
            QCOMPARE(slowRuns().toInt(), 1);
            // Its rows left part read, or dropped by another statement: the setting is set back
            // all the same, before that statement runs.
            {
                QueryRows r(db, slow, {1});
                QVERIFY(r.next());
                QCOMPARE(r.text(1), QString(Db::kPlanEachRun));
            }
            QCOMPARE(sessionPlans(), QString(Db::kPlanOnce));
            {
                QueryRows r(db, slow, {1});
                QVERIFY(r.next());
                QCOMPARE(sessionPlans(), QString(Db::kPlanOnce));
                QCOMPARE(read(db, 3), QList<int>({3}));
            }
            // Inside a transaction the change goes and comes back with it, committed or not.
            for (const bool keep : {true, false}) {
                db.begin();
                {
                    QueryRows r(db, slow, {2});
                    QVERIFY(r.next());
                    QCOMPARE(r.text(1), QString(Db::kPlanEachRun));
                }
                keep ? db.commit() : db.rollback();
                QCOMPARE(sessionPlans(), QString(Db::kPlanOnce));
            }
            // A scope that plans for the values: nested ones and a long statement's end leave it so.
            {
                const Db::PlannedForValues outer(db);
                QCOMPARE(sessionPlans(), QString(Db::kPlanEachRun));
                {
                    const Db::PlannedForValues inner(db);
                }
                QCOMPARE(sessionPlans(), QString(Db::kPlanEachRun));
                {
                    QueryRows r(db, slow, {3});
                    QVERIFY(r.next());
                    QCOMPARE(r.text(1), QString(Db::kPlanEachRun));
                    QVERIFY(!r.next());
                }
                QCOMPARE(sessionPlans(), QString(Db::kPlanEachRun));
            }
            QCOMPARE(sessionPlans(), QString(Db::kPlanOnce));

            // A script changes the table: the kept statement goes with the driver's, and the next
            // read has the new column.
            db.execScript(QStringLiteral("ALTER TABLE t ADD COLUMN m INTEGER"));
            QVERIFY(keptOn(db).isEmpty());
            {
                QueryRows r(db, sql, {3});
                QVERIFY(r.next());
                QCOMPARE(r.columnCount(), 2);
            }
            // The same change made by another connection: the kept statement, planned for the old
            // rows, is prepared again on its own and the read says nothing of it.
            other->exec(QStringLiteral("ALTER TABLE t ADD COLUMN k INTEGER"));
            {
                QueryRows r(db, sql, {3});
                QVERIFY(r.next());
                QCOMPARE(r.columnCount(), 3);
            }
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A statement planned ahead (sent, not waited for) is prepared once on its connection and the
    // later run of its text reuses it; whatever runs next on the connection, through the client
    // library or the driver, in a read or a transaction, gets its own rows, never the warm's. A warm
    // in flight when the server ends the session leaves the connection usable and nothing kept that
    // the new session lacks; one in flight as its connection ends leaves nothing open.
    void statementPlannedAheadIsTheOneRun()
    {
        if (!backends().contains(QStringLiteral("postgres")))
            QSKIP("no server (TAREX_TEST_PG)");
        ScratchCatalog cat(QStringLiteral("postgres"));
        Db& db = cat.db();
        const QString sql = QStringLiteral("SELECT n FROM t WHERE n >= ? ORDER BY n");
        const QString serverText = QStringLiteral("SELECT n FROM t WHERE n >= $1 ORDER BY n");
        const auto read = [](Db& on, const QString& text, int from) {
            QList<int> out;
            QueryRows r(on, text, {from});
            while (r.next())
                out << r.whole(0);
            return out;
        };
        // This connection's statements of that text, with their runs.
        const auto keptRuns = [&serverText](Db& on) {
            QList<int> runs;
            for (const QVariantMap& m : on.rows(QStringLiteral("SELECT generic_plans + custom_plans AS runs FROM pg_prepared_statements "
                                                              "WHERE statement = ?"),
                                               {serverText}))
                runs << m.value(QStringLiteral("runs")).toInt();
            return runs;
        };
        try {
            db.exec(QStringLiteral("CREATE TABLE t (n INTEGER PRIMARY KEY)"));
            db.exec(QStringLiteral("INSERT INTO t (n) VALUES (1), (2), (3)"));

            // Its run reads rows (a screen's reads none), so that they would show where they do not belong.
            db.planAhead(sql, {1});
            QCOMPARE(read(db, sql, 3), QList<int>({3}));
            QVERIFY(!db.serverKeptName(sql).isEmpty());
            QCOMPARE(keptRuns(db), QList<int>({2})); // prepared once: the warm's run and the read's
            db.planAhead(sql, {1}); // kept already: nothing sent
            QCOMPARE(keptRuns(db), QList<int>({2}));

            // The next statement of every kind, each after a warm of its own text.
            const QStringList texts{QStringLiteral("SELECT n FROM t WHERE n <= ? ORDER BY n"),
                                    QStringLiteral("SELECT n * 10 AS n FROM t WHERE n <= ? ORDER BY n"),
                                    QStringLiteral("SELECT n + 100 AS n FROM t WHERE n <= ? ORDER BY n"),
                                    QStringLiteral("SELECT n - 100 AS n FROM t WHERE n <= ? ORDER BY n")};
            db.planAhead(texts.at(0), {3});
            QCOMPARE(db.scalar(QStringLiteral("SELECT 7")).toInt(), 7); // the driver's, unprepared
            db.planAhead(texts.at(1), {3});
            QCOMPARE(db.scalar(QStringLiteral("SELECT n FROM t WHERE n = ?"), {2}).toInt(), 2); // the driver's, kept
            db.planAhead(texts.at(2), {3});
            {
                const ReadMoment moment(db);
                QCOMPARE(read(db, sql, 2), QList<int>({2, 3}));
                db.planAhead(texts.at(3), {3}); // not inside a read
            }
            QVERIFY(db.serverKeptName(texts.at(3)).isEmpty());
            db.planAhead(texts.at(3), {3});
            {
                Transaction tx(db);
                QCOMPARE(db.execCount(QStringLiteral("UPDATE t SET n = n WHERE n = ?"), {1}), 1);
                tx.commit();
            }
            for (const QString& text : texts)
                QVERIFY2(!db.serverKeptName(text).isEmpty(), qPrintable(text));
            QCOMPARE(read(db, texts.at(2), 1), QList<int>({101}));

            // The server ends the session while a warm is in flight: the next read opens it again,
            // reads right and prepares the text on the new session, once.
            auto other = db.openAlike();
            const QString fresh = QStringLiteral("SELECT n FROM t WHERE n >= ? AND n < 3 ORDER BY n");
            db.planAhead(fresh, {0});
            endSession(*other, db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
            QCOMPARE(read(db, fresh, 2), QList<int>({2}));
            QCOMPARE(read(db, fresh, 1), QList<int>({1, 2}));
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE ?"),
                               {QStringLiteral("%n < 3%")})
                         .toInt(),
                     1);
            QCOMPARE(keptRuns(db), QList<int>()); // the old session's went with it
            // The session ends after the warm's answer came, unread.
            db.planAhead(sql, {1});
            QTest::qWait(200);
            endSession(*other, db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
            QCOMPARE(read(db, sql, 2), QList<int>({2, 3}));
            QCOMPARE(keptRuns(db), QList<int>({1}));

            // The connection lets its statements go (a change of the schema) with a warm in flight,
            // and a connection ends with one.
            db.planAhead(texts.at(0), {3});
            db.execScript(QStringLiteral("ALTER TABLE t ADD COLUMN m INTEGER"));
            QCOMPARE(read(db, texts.at(0), 2), QList<int>({1, 2}));
            const int held = Db::serverConnectionsHeld();
            {
                auto alike = db.openAlike();
                alike->planAhead(sql, {1});
            }
            QCOMPARE(Db::serverConnectionsHeld(), held);
            QCOMPARE(read(db, sql, 3), QList<int>({3}));
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A reader gives each value as a map of the driver's rows gives it (on SQLite it reads SQLite's
    // own values, not the driver's): none, whole numbers, reals, texts beyond ASCII, days stored as
    // text, a number kept as text; its parameters bound as the driver binds them (none, a day, whole
    // numbers, a real, a text); a column found by its alias or bare name; and a statement that fails
    // says so.
    void readerReadsAsTheDriver_data() { addBackendRows(); }
    void readerReadsAsTheDriver()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        try {
            db.exec(QStringLiteral("CREATE TABLE t (id INTEGER, code VARCHAR(20), day DATE, qty DOUBLE PRECISION, txt VARCHAR(20))"));
            db.exec(QStringLiteral("INSERT INTO t (id, code, day, qty, txt) VALUES (1, ' Ä-1 ', '2024-07-01', 12.3456, '7.5'), "
                                   "(2, NULL, NULL, NULL, NULL), (3, 'B', '2025-03-31', -2, '')"));
            const QString sql = QStringLiteral("SELECT t.id, t.code AS Code, t.day, t.qty, t.txt, ? AS p1, ? AS p2, ? AS p3, ? AS p4, "
                                               "? AS p5 FROM t WHERE t.id <> ? ORDER BY t.id");
            const QVariantList params{QVariant(QMetaType(QMetaType::QString)), QVariant(QDate(2024, 4, 1)), QVariant(qlonglong(9000000000)),
                                      QVariant(2.5), QVariant(QStringLiteral("é")), QVariant(0)};
            const QList<QVariantMap> mapped = db.rows(sql, params);
            QueryRows r(db, sql, params);
            QCOMPARE(r.at("ID"), 0);
            QCOMPARE(r.at("code"), 1);
            QCOMPARE(r.columnCount(), 10);
            int n = 0;
            while (r.next()) {
                const RowReader m(mapped.at(n++));
                for (const char* c : {"id", "code", "day", "qty", "txt", "p1", "p2", "p3", "p4", "p5"}) {
                    const int at = r.at(c);
                    QCOMPARE(r.isNull(at), m.isNull(c));
                    QCOMPARE(r.text(at), m.text(c));
                    QCOMPARE(r.number(at), m.number(c));
                    QCOMPARE(r.qty(at), m.qty(c));
                    QCOMPARE(r.date(at), m.date(c));
                    QCOMPARE(r.whole(at, -1), m.isNull(c) ? -1 : m.whole(c));
                }
                QCOMPARE(r.integer(r.at("p3")), qint64(9000000000));
                QCOMPARE(r.bytes(r.at("p5")), QByteArrayView("\xc3\xa9"));
            }
            QCOMPARE(n, 3);
            QCOMPARE(mapped.at(0).value(QStringLiteral("code")).toString(), QStringLiteral(" Ä-1 "));
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
        // Days read by their stored text.
        QueryRows days(db, QStringLiteral("SELECT day FROM t WHERE day IS NOT NULL ORDER BY day"));
        QStringList read;
        while (days.next())
            read << QString::fromLatin1(days.bytes(0));
        QCOMPARE(read, QStringList({QStringLiteral("2024-07-01"), QStringLiteral("2025-03-31")}));
        QVERIFY_THROWS_EXCEPTION(DbError, QueryRows(db, QStringLiteral("SELECT nothing FROM t")));
        QVERIFY_THROWS_EXCEPTION(DbError, QueryRows(db, QStringLiteral("SELECT id FROM t WHERE id = ?"), {1, 2}));
    }

    // A read aside sees the catalog's committed rows on a connection of its own while the caller goes
    // on with its own (on a server; on SQLite it runs on the caller's connection when waited for);
    // inside a transaction it runs on the caller's connection, so it sees what the transaction wrote;
    // what the work throws reaches the caller at wait(), and an aside never waited for leaves quietly.
    // Work on the caller's connection is refused on a thread that does not own it.
    void readAside_data() { addBackendRows(); }
    void readAside()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        try {
            db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40))"));
            for (int i = 1; i <= 3; ++i)
                db.exec(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {i, QStringLiteral("n%1").arg(i)});
            const auto counted = [](Db& on, int& count, Db*& where) {
                count = on.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt();
                where = &on;
            };

            int count = 0;
            Db* where = nullptr;
            {
                ReadAside aside(db, [&](Db& on) { counted(on, count, where); });
                QCOMPARE(aside.runsAside(), db.readsBeside());
                QCOMPARE(db.scalar(QStringLiteral("SELECT MAX(id) FROM t")).toInt(), 3); // the caller's own read meanwhile
                aside.wait();
            }
            QCOMPARE(count, 3);
            QCOMPARE(where == &db, !db.readsBeside());
            // Work asked to run beside on any database does so on the embedded one too.
            {
                where = nullptr;
                ReadAside aside(db, [&](Db& on) { counted(on, count, where); }, ReadAside::Where::Always);
                QVERIFY(aside.runsAside());
                aside.wait();
                QCOMPARE(count, 3);
                QVERIFY(where && where != &db);
            }

            for (const ReadAside::Where kind : {ReadAside::Where::WhereItGains, ReadAside::Where::Always}) {
                Transaction t(db);
                db.exec(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {4, QStringLiteral("n4")});
                ReadAside aside(db, [&](Db& on) { counted(on, count, where); }, kind);
                QVERIFY(!aside.runsAside());
                aside.wait();
                QCOMPARE(count, 4);
                QVERIFY(where == &db);
            }
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 3);

            // Work left to the caller's connection runs only on the thread that owns that connection.
            {
                Transaction t(db);
                bool ran = false;
                ReadAside aside(db, [&ran](Db&) { ran = true; });
                QVERIFY_THROWS_EXCEPTION(std::logic_error, std::async(std::launch::async, [&aside] { aside.wait(); }).get());
                QVERIFY(!ran);
            }

            ReadAside failing(db, [](Db& on) { on.exec(QStringLiteral("SELECT no_such_column FROM t")); });
            QVERIFY_THROWS_EXCEPTION(DbError, failing.wait());
            ReadAside unasked(db, [](Db& on) { on.exec(QStringLiteral("SELECT no_such_column FROM t")); });
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // On a server the readers beside keep their connections for the next work: one work after
    // another comes on one connection; works at once each on a kept connection, as many as are kept,
    // and the next on one of its own. A work that failed closes its connection and the next opens
    // another; so does a work that finds its session ended by the server. The kept connections go
    // with the catalog's: the catalog can then be restored and dropped.
    void readersKeptBeside_data() { addBackendRows(); }
    void readersKeptBeside()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        if (!db.readsBeside()) {
            QVERIFY(!db.takeKeptReader());
            return;
        }
        try {
            db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
            // The connections of works run at once, each held until all have read theirs.
            const auto atOnce = [&db](int works) { return sessionsBeside(db, works); };
            const qint64 own = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            const qint64 first = atOnce(1).at(0);
            QVERIFY(first != 0 && first != own);
            QCOMPARE(atOnce(1).at(0), first);

            const std::vector<qint64> kept = atOnce(Db::kKeptReaders);
            const std::vector<qint64> again = atOnce(Db::kKeptReaders + 1);
            QCOMPARE(std::set<qint64>(kept.begin(), kept.end()).size(), size_t(Db::kKeptReaders));
            QVERIFY(std::find(kept.begin(), kept.end(), first) != kept.end());
            QVERIFY(std::find(kept.begin(), kept.end(), own) == kept.end());
            QCOMPARE(std::vector<qint64>(again.begin(), again.end() - 1), kept);
            QVERIFY(std::find(kept.begin(), kept.end(), again.back()) == kept.end() && again.back() != own);

            {
                ReadAside failing(db, [](Db& on) { on.exec(QStringLiteral("SELECT no_such_column FROM t")); });
                QVERIFY_THROWS_EXCEPTION(DbError, failing.wait());
            }
            const qint64 after = atOnce(1).at(0);
            QVERIFY(after != first && after != own);
            QCOMPARE(atOnce(1).at(0), after);

            // Kept connections whose sessions the server ended (an administrator's, a restart's) open
            // again for the next works, which read without a word.
            for (const qint64 pid : atOnce(Db::kKeptReaders))
                endSession(db, pid);
            const std::vector<qint64> reopened = atOnce(Db::kKeptReaders);
            for (const qint64 pid : reopened)
                QVERIFY(pid != 0 && pid != own && std::find(kept.begin(), kept.end(), pid) == kept.end() && pid != after);
            QCOMPARE(atOnce(Db::kKeptReaders), reopened);

            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("cat.bak"));
            db.backupTo(file);
            db.restoreFrom(file);
            QVERIFY(db.hasTable(QStringLiteral("t")));
            QVERIFY(atOnce(1).at(0) != after);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Readers made ready (a report screen's opening) open their connections on their own threads and
    // are the ones the next works take: no connection more. A work given before one has opened waits
    // for that opening instead of opening another; a connection let go while its readers open (a
    // screen closed at once, a change of login) leaves no session behind.
    void readiedReadersAreTheOnesTaken_data() { addBackendRows(); }
    void readiedReadersAreTheOnesTaken()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        db.readyKeptReaders(2);
        if (!db.readsBeside()) {
            QCOMPARE(db.keptReadersOpen(), 0);
            return;
        }
        try {
            const QString sessions = QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                                    "AND pid <> pg_backend_pid()");
            const auto others = [&db, &sessions] {
                std::set<qint64> out;
                for (const QVariantMap& r : db.rows(sessions))
                    out.insert(r.value(QStringLiteral("pid")).toLongLong());
                return out;
            };
            QTRY_COMPARE_WITH_TIMEOUT(db.keptReadersOpen(), 2, 30000);
            const std::set<qint64> readied = others();
            QCOMPARE(readied.size(), size_t(2));
            const std::vector<qint64> taken = sessionsBeside(db, 2);
            QCOMPARE(std::set<qint64>(taken.begin(), taken.end()), readied);
            db.readyKeptReaders(2); // open already: nothing more
            QCOMPARE(others(), readied);

            // Worked on at once, before its reader has opened: the work waits for that one connection.
            std::unique_ptr<Db> other = db.openAlike();
            const qint64 otherPid = other->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            other->readyKeptReaders(1);
            const qint64 first = sessionsBeside(*other, 1).at(0);
            QCOMPARE(sessionsBeside(*other, 1).at(0), first);
            std::set<qint64> expected = readied;
            expected.insert({otherPid, first});
            QCOMPARE(others(), expected);

            // Let go at once, its readers still opening: nothing hangs, and their sessions end.
            other->readyKeptReaders(Db::kKeptReaders);
            other.reset();
            QTRY_COMPARE_WITH_TIMEOUT(others(), readied, 30000);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void badBackupsAndNamesAreRefused()
    {
        ScratchCatalog cat(QStringLiteral("sqlite"));
        QTemporaryDir dir;
        const QString junk = dir.filePath(QStringLiteral("junk.bak"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a database");
        f.close();
        TRY_DB(cat.db().exec(QStringLiteral("CREATE TABLE keep (x INTEGER)")));
        QVERIFY_THROWS_EXCEPTION(DbError, cat.db().restoreFrom(junk));
        QVERIFY(cat.db().hasTable(QStringLiteral("keep")));
        QVERIFY_THROWS_EXCEPTION(DbError, cat.db().restoreFrom(dir.filePath(QStringLiteral("missing.bak"))));
        QVERIFY_THROWS_EXCEPTION(DbError, Db::createCatalog({}, QStringLiteral("x; DROP DATABASE y")));
        QVERIFY_THROWS_EXCEPTION(DbError, Db::createCatalog({}, cat.name()));
        QVERIFY_THROWS_EXCEPTION(DbError, Db::openCatalog({}, QStringLiteral("NOSUCHCATALOG")));
    }

    void scriptBatches_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("batches");
        QTest::newRow("GO alone") << "A\nGO\nB\nGO\n" << QStringList{"A", "B"};
        QTest::newRow("lower-case go") << "A\ngo\nB" << QStringList{"A", "B"};
        QTest::newRow("blanks around GO") << "A\n  GO  \r\nB\n\tGo\t\n" << QStringList{"A", "B"};
        QTest::newRow("word holding GO") << "SELECT CATEGORY FROM GOODS\nGO" << QStringList{"SELECT CATEGORY FROM GOODS"};
        QTest::newRow("no final GO") << "A\nGO\nB" << QStringList{"A", "B"};
        QTest::newRow("empty batches") << "GO\n\nGO\nA" << QStringList{"A"};
    }
    void scriptBatches()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, batches);
        QCOMPARE(Db::splitBatches(script), batches);
    }

    void scriptsRunEveryStatement_data() { addBackendRows(); }
    void scriptsRunEveryStatement()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        TRY_DB(cat.db().execScript(QStringLiteral(
            "-- two tables\nCREATE TABLE a (x INTEGER);\nCREATE TABLE b (y VARCHAR(10));\nGO\n"
            "INSERT INTO b VALUES ('x;y');\nINSERT INTO a VALUES (1)")));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT y FROM b")).toString(), QStringLiteral("x;y"));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM a")).toInt(), 1);
    }

    // Opening a catalog file on a full disk says that the disk is full (SQLite itself speaks of an
    // I/O error when it cannot make room for its shared-memory file).
    void fullDiskAtOpenIsSaid()
    {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            QSKIP("unshare is not installed: no small disk can be mounted for this test");
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAREX_FULL_DISK_DIR"), dir.path());
        child.setProcessEnvironment(env);
        child.start(unshare, {QStringLiteral("-rm"), QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        const QString error = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
        if (child.exitStatus() == QProcess::NormalExit
            && (child.exitCode() == 3 || (child.exitCode() == 1 && error.startsWith(QStringLiteral("unshare")))))
            QSKIP(qPrintable(QStringLiteral("this machine cannot mount a small disk for the test %1").arg(error)));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(error));
        QVERIFY2(said.contains(QStringLiteral("is full")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("DRVIN.db")), qPrintable(said));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TAREX_FULL_DISK_DIR"))
        return fullDiskChild(qEnvironmentVariable("TAREX_FULL_DISK_DIR"));
    if (qEnvironmentVariableIsSet("TAREX_LEASE_CHILD"))
        return leaseChild(qEnvironmentVariable("TAREX_LEASE_CHILD"));
    TstDb test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_db.moc"
