#pragma once
// What every benchmark program shares: its command line (the catalog sizes, the back ends, Google
// Benchmark's own flags) and a reporter that keeps each run's mean times for the closing figures.
#include <QList>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <map>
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
