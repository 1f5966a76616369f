// The first stock statement after the program started, as a user meets it on the synthetic
// movements catalog: each start is a process of its own (this program run again with --child), which
// opens the catalog connection as the login does, opens the statement screen and presses Show as soon
// as the screen has painted, and times the click to the end of the last paint it caused
// (ScreenClock.h). Then it presses Show on a new screen a few more times (the later Shows), each at
// once too, and as many times again on a screen opened after the memory rule's delay (Heap.h) since
// the last one closed, with the process's resident memory after each. On SQLite and (when TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL.
//
//   bench_first_statement [--movements=1000000] [--backends=sqlite,postgres] [--starts=7] [--later=3] [--reuse]
//                         [--arenas=N]   (up to N heaps, for threads allocating at once, in place of the program's choice)
//
// Goals (nothing here fails on them): the first Show after start <= 1 s on both back ends at a machine
// load <= 4, judged on the median start and on the slowest, and every later Show <= 1 s; the first
// Show as fast as a later one (its median within 1.1x the later Shows' median). Printed with the machine's load
// (/proc/loadavg); a statement opened after the memory rule's delay within 1.1x one opened at once
// (medians). And, where a goal is not met, the profile of the child's Shows (its CPU, page
// faults, waits).
// --reuse keeps the catalog for the next run and takes it up when it is there (with TAREX_HOME naming
// a lasting folder for SQLite); the catalog the other statement benches leave serves too.
#include "frame/GuardedApplication.h" // tunePaintingThreads
#include "BareRun.h"
#include "BenchRun.h"
#include "ScreenClock.h"
#include "SyntheticMovements.h"
#include "catalog/Session.h"
#include "frame/Messages.h"
#include "platform/Heap.h"
#include "reports/StockReportForms.h"

#include <QComboBox>
#include <QDateEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

using namespace tarex;

namespace {

const QDate kFrom(2024, 7, 1), kTo(2024, 12, 31);

// The child: one start. Prints "first <ms> <cpu> <user> <faults> <waits> <preempted>" and a "later
// <ms> <cpu> <faults>" line per later Show.
int runChild(const QString& backend, const QString& pg, qint64 movements, int later, int arenas)
{
    using bench::Profile;
    Msg::setScripted(true);
    const ServerSpec server = backend == QLatin1String("sqlite") ? ServerSpec{} : ServerSpec::parse(pg);
    if (arenas <= 0)
        shareHeapAmongThreads(!server.embedded()); // as the program does for its firm
    Session& s = session();
    try {
        // The login: the catalog connection opened, the session's firm and year set.
        s.catalogDb = Db::openCatalog(server, bench::statementCatalogName(movements));
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    s.firm.siteCode = bench::kStatementSite;
    s.firm.divCd = QStringLiteral("PH");
    s.firm.firmName = QStringLiteral("BENCH");
    s.curYear = QStringLiteral("2024-2025");
    s.yearCode = QString::number(bench::kStatementYear);
    const auto showOnce = [](Profile::Usage* before) {
        auto* f = new StockStatement;
        f->dtpfrom->setDate(kFrom);
        f->dtpto->setDate(kTo);
        f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
        f->resize(1280, 800);
        f->show();
        bench::settleScreens(); // the screen has opened: Show is pressed at once
        if (before)
            *before = Profile::Usage::now();
        const double ms = bench::timedShowOf(f, [f] { f->ShowStatement(); });
        delete f;
        bench::settleScreens();
        return ms;
    };
    Profile::Usage before;
    const double first = showOnce(&before);
    const Profile::Usage after = Profile::Usage::now();
    std::printf("first %.3f %.3f %.3f %lld %lld %lld\n", first, after.cpuMs - before.cpuMs, after.userMs - before.userMs,
                after.faults - before.faults, after.waits - before.waits, after.preempted - before.preempted);
    for (int i = 0; i < later; ++i) {
        const double ms = showOnce(&before);
        const Profile::Usage end = Profile::Usage::now();
        std::printf("later %.3f %.3f %lld %.1f\n", ms, end.cpuMs - before.cpuMs, end.faults - before.faults, bench::residentMb());
    }
    // As many Shows again, each on a screen opened once the memory rule's delay has passed since the
    // last one closed (and the rule has run).
    for (int i = 0; i < later; ++i) {
        bench::waitEvents(kGiveBackAfterMs + 1000);
        const double ms = showOnce(&before);
        const Profile::Usage end = Profile::Usage::now();
        std::printf("delayed %.3f %.3f %lld %.1f\n", ms, end.cpuMs - before.cpuMs, end.faults - before.faults, bench::residentMb());
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    tarex::tuneHeap(); // as the program does
    // --arenas=N: up to N heaps, one a thread allocating beside another, in place of what the program
    // sets up (its setting against the allocator's own, on the statement's measure).
    int arenas = 0;
    for (int i = 0; i < argc; ++i)
        if (qstrncmp(argv[i], "--arenas=", 9) == 0)
            arenas = atoi(argv[i] + 9);
#if defined(__GLIBC__)
    if (arenas > 0)
        mallopt(M_ARENA_MAX, arenas);
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::ClockedApplication app(argc, argv);
    tarex::tunePaintingThreads(); // as the program does
    QApplication::setCursorFlashTime(0); // no blinking text cursor paints after a Show
    bool reuse = false;
    int starts = 7, later = 3;
    QString child;
    std::vector<char*> argsLeft;
    for (int i = 0; i < argc; ++i)
        if (qstrcmp(argv[i], "--reuse") == 0)
            reuse = true;
        else if (qstrncmp(argv[i], "--starts=", 9) == 0)
            starts = std::max(1, atoi(argv[i] + 9));
        else if (qstrncmp(argv[i], "--arenas=", 9) == 0)
            continue;
        else if (qstrncmp(argv[i], "--later=", 8) == 0)
            later = std::max(0, atoi(argv[i] + 8));
        else if (qstrncmp(argv[i], "--child=", 8) == 0)
            child = QString::fromLocal8Bit(argv[i] + 8);
        else
            argsLeft.push_back(argv[i]);
    const bench::BenchArgs args =
        bench::parseBenchArgs(int(argsLeft.size()), argsLeft.data(), QStringLiteral("--movements="), {1000000});
    if (!child.isEmpty())
        return runChild(child, args.pg, args.sizes.value(0), later, arenas);

    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("TAREX_HOME"))
        qputenv("TAREX_HOME", home.path().toLocal8Bit()); // the children's too
    QStringList lines;
    for (const QString& backend : args.backends) {
        if (backend == QStringLiteral("postgres") && args.pg.isEmpty()) {
            std::fprintf(stderr, "postgres: set TAREX_BENCH_PG to a server\n");
            continue;
        }
        const ServerSpec server = backend == QLatin1String("sqlite") ? ServerSpec{} : ServerSpec::parse(args.pg);
        for (const qint64 size : args.sizes) {
            QString settings; // what the figures depend on, printed beside them
            try {
                settings = bench::serverSettings(*bench::statementCatalog(server, backend, size, reuse).first); // closed again before the starts
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(backend), qPrintable(e.message()));
                continue;
            }
            std::vector<double> firsts, laters, laterCpu, laterFaults, laterMb, delayed, delayedFaults, delayedMb;
            bench::Profile profile;
            std::vector<double> loads;
            for (int i = 0; i < starts; ++i) {
                loads.push_back(bench::loadAverage());
                QProcess p;
                p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                p.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--child=") + backend, QStringLiteral("--movements=%1").arg(size),
                                                         QStringLiteral("--later=%1").arg(later), QStringLiteral("--arenas=%1").arg(arenas)});
                p.waitForFinished(-1);
                for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
                    const QList<QByteArray> f = line.split(' ');
                    if (f.value(0) == "first" && f.size() == 7) {
                        firsts.push_back(f[1].toDouble());
                        profile.wallMs.push_back(f[1].toDouble());
                        profile.cpuMs.push_back(f[2].toDouble());
                        profile.userMs.push_back(f[3].toDouble());
                        profile.faults.push_back(f[4].toDouble());
                        profile.waits.push_back(f[5].toDouble());
                        profile.preempted.push_back(f[6].toDouble());
                    } else if (f.value(0) == "later" && f.size() >= 2) {
                        laters.push_back(f[1].toDouble());
                        if (f.size() >= 4) {
                            laterCpu.push_back(f[2].toDouble());
                            laterFaults.push_back(f[3].toDouble());
                        }
                        if (f.size() >= 5)
                            laterMb.push_back(f[4].toDouble());
                    } else if (f.value(0) == "delayed" && f.size() >= 5) {
                        delayed.push_back(f[1].toDouble());
                        delayedFaults.push_back(f[3].toDouble());
                        delayedMb.push_back(f[4].toDouble());
                    }
                }
                if (p.exitCode() != 0)
                    std::fprintf(stderr, "%s: start %d ended with %d\n", qPrintable(backend), i + 1, p.exitCode());
            }
            if (firsts.empty())
                continue;
            const bench::Spread first = bench::spread(firsts), next = bench::spread(laters);
            const double load = bench::spread(loads).max;
            const bool firstOk = first.median <= 1000 && first.max <= 1000, laterOk = laters.empty() || next.max <= 1000;
            // The first Show against the later ones, by the medians: on the clock, and on the program's CPU
            // (which the machine's load moves less), with the page faults beside.
            QString againstLater;
            if (!laters.empty()) {
                const double wall = first.median / next.median;
                againstLater = QStringLiteral("; first against later Shows (medians): x%1 on the clock, goal as fast (<= x1.10): %2")
                                   .arg(wall, 0, 'f', 2)
                                   .arg(bench::met(wall <= 1.10));
                if (!laterCpu.empty())
                    againstLater += QStringLiteral(", CPU %1 against %2 ms, page faults %3 against %4")
                                        .arg(bench::spread(profile.cpuMs).median, 0, 'f', 0)
                                        .arg(bench::spread(laterCpu).median, 0, 'f', 0)
                                        .arg(bench::spread(profile.faults).median, 0, 'f', 0)
                                        .arg(bench::spread(laterFaults).median, 0, 'f', 0);
            }
            lines << QStringLiteral("%1 %2 movements, the statement of a division, Show pressed as soon as the screen opened after "
                                    "start: first Show %3 ms (min/median/max of %4 starts, each a new process), goal <= 1000 ms at "
                                    "load <= 4: median %5, slowest %12%6; later Shows %7 ms (%8 in all), goal each <= 1000 ms: %9%13; machine load %10 "
                                    "(the most at a start)%11")
                         .arg(backend)
                         .arg(size)
                         .arg(first.text())
                         .arg(firsts.size())
                         .arg(bench::met(first.median <= 1000))
                         .arg(bench::profileIfNot(firstOk, profile))
                         .arg(next.text())
                         .arg(laters.size())
                         .arg(bench::met(laterOk))
                         .arg(load, 0, 'f', 2)
                         .arg(load > 4 ? QStringLiteral(" (above 4: the goal's load not held)") : QString())
                         .arg(bench::met(first.max <= 1000))
                         .arg(againstLater)
                     + QStringLiteral("; ") + settings;
            if (!delayed.empty() && !laters.empty()) {
                const bench::Spread d = bench::spread(delayed), n = bench::spread(laters);
                const double ratio = d.median / n.median;
                lines << QStringLiteral("%1 %2 movements, the statement opened %3 s after the last closed (the memory rule's delay, "
                                        "then the rule run): %4 ms (min/median/max of %5) against %6 ms opened at once: x%7 (medians), "
                                        "goal <= x1.10: %8; slowest x%9; page faults %10 against %11; resident %12 MB after the "
                                        "delayed Shows, %13 MB after those at once (medians); machine load %14")
                             .arg(backend)
                             .arg(size)
                             .arg((kGiveBackAfterMs + 1000) / 1000)
                             .arg(d.text())
                             .arg(delayed.size())
                             .arg(n.text())
                             .arg(ratio, 0, 'f', 2)
                             .arg(bench::met(ratio <= 1.10))
                             .arg(d.max / n.median, 0, 'f', 2)
                             .arg(bench::spread(delayedFaults).median, 0, 'f', 0)
                             .arg(bench::spread(laterFaults).median, 0, 'f', 0)
                             .arg(bench::spread(delayedMb).median, 0, 'f', 0)
                             .arg(bench::spread(laterMb).median, 0, 'f', 0)
                             .arg(bench::spread(loads).max, 0, 'f', 2)
                         + QStringLiteral("; ") + settings;
                std::printf("%s\n", qPrintable(lines.at(lines.size() - 2)));
            }
            std::printf("%s\n", qPrintable(lines.last()));
            std::fflush(stdout);
            try {
                if (!reuse)
                    Db::dropCatalog(server, bench::statementCatalogName(size));
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(backend), qPrintable(e.message()));
            }
        }
    }
    std::printf("\nSummary:\n%s\n", qPrintable(lines.join(QLatin1Char('\n'))));
    return 0;
}
