#pragma once
// What every benchmark program shares: its command line (the catalog sizes, the back ends, Google
// Benchmark's own flags) and a reporter that keeps each run's mean times for the closing figures.
#include <QList>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <map>
#include <sys/resource.h>
#include <vector>

namespace tarex::bench {

struct Collector : benchmark::ConsoleReporter {
    std::map<std::string, double> ms, cpu; // mean real and CPU time per run name
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
                cpu[r.run_name.function_name] = r.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The least, the middle and the greatest of a run's figures (its rounds), printed as "min/median/max".
struct Spread {
    double min = 0, median = 0, max = 0;
    QString text(int decimals = 1) const
    {
        return QStringLiteral("%1/%2/%3").arg(min, 0, 'f', decimals).arg(median, 0, 'f', decimals).arg(max, 0, 'f', decimals);
    }
};
inline Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}
// Round by round, a / b.
inline std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        out.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return out;
}

// How a figure stands against its goal, printed beside it.
inline QString met(bool ok) { return ok ? QStringLiteral("met") : QStringLiteral("NOT met"); }

// Where a timed piece of work spent its time, round by round (getrusage of this process): the CPU
// it used here, the rest of the wall time waiting (on the database server, the disk, or the machine
// busy with other work), its minor page faults and the times it gave up or lost the processor.
// Printed beside a goal that is not met.
struct Profile {
    struct Usage {
        double cpuMs = 0, userMs = 0;
        qint64 faults = 0, waits = 0, preempted = 0;
        static Usage now()
        {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            const double user = double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3;
            return {user + double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3, user, u.ru_minflt, u.ru_nvcsw,
                    u.ru_nivcsw};
        }
    };
    std::vector<double> wallMs, cpuMs, userMs, faults, waits, preempted;
    // One round: its wall time, the usage before it and at its end.
    void add(double wall, const Usage& before, const Usage& after = Usage::now())
    {
        wallMs.push_back(wall);
        cpuMs.push_back(after.cpuMs - before.cpuMs);
        userMs.push_back(after.userMs - before.userMs);
        faults.push_back(double(after.faults - before.faults));
        waits.push_back(double(after.waits - before.waits));
        preempted.push_back(double(after.preempted - before.preempted));
    }
    QString text() const;
};

inline QString Profile::text() const
{
    std::vector<double> waiting, system;
    for (size_t i = 0; i < wallMs.size(); ++i) {
        waiting.push_back(std::max(0.0, wallMs[i] - cpuMs[i]));
        system.push_back(cpuMs[i] - userMs[i]);
    }
    const auto mid = [](const std::vector<double>& v) { return spread(v).median; };
    return QStringLiteral("profile (median round): wall %1 ms, CPU here %2 ms (user %3, system %4), not on this process's CPU "
                          "%5 ms, %6 minor page faults, %7 waits, %8 times preempted")
        .arg(mid(wallMs), 0, 'f', 2)
        .arg(mid(cpuMs), 0, 'f', 2)
        .arg(mid(userMs), 0, 'f', 2)
        .arg(mid(system), 0, 'f', 2)
        .arg(mid(waiting), 0, 'f', 2)
        .arg(mid(faults), 0, 'f', 0)
        .arg(mid(waits), 0, 'f', 0)
        .arg(mid(preempted), 0, 'f', 0);
}
// The profile after a verdict that is not met, nothing after one that is.
inline QString profileIfNot(bool ok, const Profile& p) { return ok ? QString() : QStringLiteral(" (") + p.text() + QStringLiteral(")"); }

struct BenchArgs {
    QList<qint64> sizes;
    QStringList backends; // "sqlite", and "postgres" when a server is named
    QString pg;           // TAREX_BENCH_PG, else TAREX_TEST_PG
};

// Reads `sizeFlag` (e.g. "--lines=") as a comma list of sizes and "--backends=", and hands the rest
// to Google Benchmark.
inline BenchArgs parseBenchArgs(int argc, char** argv, const QString& sizeFlag, const QList<qint64>& defaultSizes)
{
    BenchArgs out{defaultSizes, {QStringLiteral("sqlite")},
                  qEnvironmentVariable("TAREX_BENCH_PG", qEnvironmentVariable("TAREX_TEST_PG"))};
    if (!out.pg.isEmpty())
        out.backends << QStringLiteral("postgres");
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(sizeFlag)) {
            out.sizes.clear();
            for (const QString& part : a.mid(sizeFlag.size()).split(QLatin1Char(','), Qt::SkipEmptyParts))
                out.sizes << part.trimmed().toLongLong();
        } else if (a.startsWith(QStringLiteral("--backends="))) {
            out.backends = a.mid(11).split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    return out;
}

} // namespace tarex::bench
