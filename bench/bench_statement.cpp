// The stock statement's and the present stock's builders (StockStatements.h) over the synthetic
// movements catalog, on SQLite and (when TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL:
// the rows of a division's statements built from the stock functions, every cell turned into its
// text, without a screen. This is not what a user meets: a screen asks a row for its texts only as
// it paints it. The goals of these reports (the statement on screen within 1 s, the older statement
// likewise, the stock as on date within 2x its bare query) are judged on the screens by
// bench_report_screens, and this program prints no verdict on them: its figures tell where a
// screen's time goes, and compare two versions of the builders.
//
//   bench_statement [--movements=1000000,3000000] [--backends=sqlite,postgres] [--reuse] [--rounds=9]
//                   [Google Benchmark flags]
//
// By default at 1,000,000 movements on 50,000 lots and 3,000,000 on 150,000 (a large plant's year;
// 10,000,000 makes 500,000 lots): each size prints the statement's cost per lot, its time over the
// lots, and the part of it above its eleven bare sums over the lots.
//
// Each builder is timed with the lot query it stands on (CL_PLStk_New over the period, and for the
// older statement over the year as well: the query alone, every row fetched), in runs of its own:
// no figure is derived from another run's by subtraction. The statement's bare queries are printed
// beside it (the journal summed per lot, and its eleven sums per lot as one query), run as a database
// engineer times them (BareRun.h: SQLite's own step loop through its C API, libpq as psql runs a
// statement); the stock as on date's builder and its bare query are timed one after the other in
// each round, the ratio taken round by round (min/median/max). Before all of them, the builder's
// first four calls on a newly opened connection, as after a program's start: the time of each, with
// the minor page faults of this process and of the server's processes serving the catalog (/proc)
// during it. The machine's load (/proc/loadavg) stands beside each figure. --dump=<folder> writes
// every builder's rows there first (one file per back end and builder, one line per row), to
// compare two versions' outputs. --reuse keeps the generated catalog for the next run and takes it
// up when it is there (for SQLite, with TAREX_HOME naming a lasting folder).
#include "BareLedger.h"
#include "BareRun.h"
#include "BenchRun.h"
#include "SyntheticMovements.h"
#include "catalog/CatalogSchema.h"
#include "reports/StockMovements.h"
#include "reports/StockStatements.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>

using namespace tarex;

namespace {
const QString& kSite = bench::kStatementSite;
constexpr int kYear = bench::kStatementYear;

qint64 ownMinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The minor page faults of the server's processes serving `database` so far (their /proc entries:
// the server runs on this machine in the benchmarks), 0 on the embedded database.
qint64 serverMinorFaults(Db& db)
{
    if (db.backend() == Backend::Sqlite)
        return 0;
    qint64 faults = 0;
    QSqlQuery q = db.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database()"));
    while (q.next()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(q.value(0).toLongLong()));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The fields after the command's name in brackets: state is the 3rd, minflt the 10th.
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 7)
            faults += f[7].toLongLong();
    }
    return faults;
}

// The builder's first four calls on a newly opened connection (a program just started): the time of
// each, and the minor page faults of this process and of the server's during it.
QString firstCalls(const ServerSpec& server, const QString& catalog, const StockSelection& s)
{
    auto db = Db::openCatalog(server, catalog);
    QStringList calls;
    for (int call = 1; call <= 4; ++call) {
        const qint64 own = ownMinorFaults(), served = serverMinorFaults(*db);
        QElapsedTimer t;
        t.start();
        const QList<StockRow> rows = buildStockStatement(*db, s);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        calls << QStringLiteral("%1 ms (faults: here %2, server %3)")
                     .arg(ms, 0, 'f', 1)
                     .arg(ownMinorFaults() - own)
                     .arg(serverMinorFaults(*db) - served);
    }
    return QStringLiteral("the statement's first four calls on a new connection: ") + calls.join(QStringLiteral(", "));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool reuse = false;
    int rounds = 9;
    QString dump;
    std::vector<char*> argsLeft;
    for (int i = 0; i < argc; ++i)
        if (qstrcmp(argv[i], "--reuse") == 0)
            reuse = true;
        else if (qstrncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, atoi(argv[i] + 9));
        else if (qstrncmp(argv[i], "--dump=", 7) == 0)
            dump = QString::fromLocal8Bit(argv[i] + 7);
        else
            argsLeft.push_back(argv[i]);
    const bench::BenchArgs args =
        bench::parseBenchArgs(int(argsLeft.size()), argsLeft.data(), QStringLiteral("--movements="), {1000000, 3000000});
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("TAREX_HOME"))
        qputenv("TAREX_HOME", home.path().toLocal8Bit());

    bench::Collector report;
    QStringList figures;
    for (const QString& backend : args.backends) {
        if (backend == QStringLiteral("postgres") && args.pg.isEmpty()) {
            std::fprintf(stderr, "postgres: set TAREX_BENCH_PG to a server\n");
            continue;
        }
        const ServerSpec server = backend == QStringLiteral("postgres") ? ServerSpec::parse(args.pg) : ServerSpec{};
        for (qint64 size : args.sizes) {
            const QString catalog = QStringLiteral("benchstm%1").arg(size);
            try {
                auto [db, lots] = bench::statementCatalog(server, backend, size, reuse);
                StockSelection s;
                s.yearStart = QDate(2024, 4, 1);
                s.from = QDate(2024, 7, 1);
                s.to = QDate(2024, 12, 31);
                s.yearCode = kYear;
                s.site = kSite;
                s.fromDivision = s.toDivision = QStringLiteral("PH");
                s.materialType = QStringLiteral("RM");
                if (!dump.isEmpty()) {
                    const auto write = [&](const char* name, const QList<StockRow>& rows) {
                        QFile f(QDir(dump).filePath(QStringLiteral("%1-%2.txt").arg(backend, QLatin1String(name))));
                        if (!f.open(QIODevice::WriteOnly))
                            return;
                        for (const StockRow& r : rows)
                            f.write((QString::number(r.kind) + QLatin1Char(' ') + QString::number(r.heightTwips) + QLatin1Char('|')
                                     + r.cells.join(QLatin1Char('|')) + QLatin1Char('\n'))
                                        .toUtf8());
                    };
                    QDir().mkpath(dump);
                    write("statement", buildStockStatement(*db, s));
                    const CurrentStock now = buildCurrentStock(*db, s);
                    write("detail", now.detail);
                    write("summary", now.summary);
                    write("itemwise", buildItemwiseStatement(*db, s));
                    write("batchwise", buildBatchwiseStatement(*db, s));
                    // The generated lots all belong to party -99.
                    StockSelection party = s;
                    party.party = -99;
                    write("statement-party", buildStockStatement(*db, party));
                    write("itemwise-party", buildItemwiseStatement(*db, party));
                    write("batchwise-party", buildBatchwiseStatement(*db, party));
                }
                const QString first = firstCalls(server, catalog, s) + QStringLiteral("; ") + bench::machineLoad();
                std::printf("%s %lld movements, %s\n", qPrintable(backend), size, qPrintable(first));
                std::fflush(stdout);
                qint64 statementRows = 0, detailRows = 0;
                const std::string tag = QStringLiteral("/%1/%2").arg(backend).arg(size).toStdString();
                // The lot query alone, over the period and over the year: every row fetched, none read.
                const auto lotQuery = [&](const QDate& from, const QDate& to) {
                    return [&db, &s, from, to](benchmark::State& state) {
                        for (auto _ : state) {
                            const MovementSql q = CL_PLStk_New(from, to, s.fromDivision, s.yearCode, s.site);
                            QSqlQuery rows = db->exec(QStringLiteral("SELECT * FROM (") + q.sql + QStringLiteral(") X"), q.params);
                            qint64 n = 0;
                            while (rows.next())
                                ++n;
                            benchmark::DoNotOptimize(n);
                        }
                    };
                };
                benchmark::RegisterBenchmark(("periodQuery" + tag).c_str(), lotQuery(s.from, s.to))
                    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                benchmark::RegisterBenchmark(("yearQuery" + tag).c_str(), lotQuery(s.yearStart, s.yearStart.addYears(1).addDays(-1)))
                    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                benchmark::RegisterBenchmark(("statement" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        const QList<StockRow> rows = buildStockStatement(*db, s);
                        statementRows = rows.size();
                        benchmark::DoNotOptimize(rows);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                // The statement's bare queries: the journal summed per lot, and its eleven sums per lot.
                const auto fetched = [&db](const bench::BareStatement& q) {
                    return [&db, q](benchmark::State& state) {
                        for (auto _ : state)
                            benchmark::DoNotOptimize(bench::bareRun(*db, q.sql, q.params).rows);
                    };
                };
                benchmark::RegisterBenchmark(("bareJournalSum" + tag).c_str(), fetched(bench::bareJournalSum(s.fromDivision, kSite, s.to)))
                    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                benchmark::RegisterBenchmark(("bareElevenSums" + tag).c_str(),
                                             fetched(bench::bareStatementSums(s.fromDivision, kSite, s.from, s.to, kYear)))
                    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                // The stock as on date (the lots with stock, as the screen opens) and its bare query, one
                // after the other in each round.
                std::vector<double> stockMs, stockBareMs;
                benchmark::RegisterBenchmark(("currentStock_then_bare" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        QElapsedTimer t;
                        t.start();
                        const CurrentStock now = buildCurrentStock(*db, s);
                        stockMs.push_back(double(t.nsecsElapsed()) / 1e6);
                        detailRows = now.detail.size();
                        benchmark::DoNotOptimize(now);
                        stockBareMs.push_back(bench::bareRun(*db, bench::bareStockSql(), {s.fromDivision, kSite}).ms);
                        state.SetIterationTime(stockMs.back() / 1000.0);
                    }
                })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds);
                // The older statement, both forms.
                qint64 itemRows = 0, batchRows = 0;
                benchmark::RegisterBenchmark(("itemwise" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        const QList<StockRow> rows = buildItemwiseStatement(*db, s);
                        itemRows = rows.size();
                        benchmark::DoNotOptimize(rows);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                benchmark::RegisterBenchmark(("batchwise" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        const QList<StockRow> rows = buildBatchwiseStatement(*db, s);
                        batchRows = rows.size();
                        benchmark::DoNotOptimize(rows);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                benchmark::RunSpecifiedBenchmarks(&report);
                benchmark::ClearRegisteredBenchmarks();
                // A builder's time with the lot queries it stands on, each timed in runs of its own.
                const double period = report.ms["periodQuery" + tag], year = report.ms["yearQuery" + tag];
                const auto split = [&](const std::string& name, const QString& queries) {
                    return QStringLiteral("%1 ms (the lot query alone: %2)").arg(report.ms[name + tag], 0, 'f', 1).arg(queries);
                };
                const QString periodQuery = QStringLiteral("over the period %1 ms").arg(period, 0, 'f', 1);
                const QString bothQueries = periodQuery + QStringLiteral(", over the year %1 ms").arg(year, 0, 'f', 1);
                const bench::Spread stock = bench::spread(stockMs), stockBare = bench::spread(stockBareMs);
                const bench::Spread stockRatio = bench::spread(bench::ratios(stockMs, stockBareMs));
                figures << QStringLiteral("%1 %2 movements, %3").arg(backend).arg(size).arg(first);
                figures << QStringLiteral("%1 %2 movements, %3 lots, the builders (every cell as text, no screen): statement of a "
                                          "division %4, %5 rows; its bare queries: the journal's sum per lot %6 ms, the eleven sums "
                                          "per lot %7 ms; stock as on date (min/median/max of %8 rounds) %9 ms (%10 detail rows), "
                                          "its bare query %11 ms, builder/bare x%12")
                               .arg(backend)
                               .arg(size)
                               .arg(lots)
                               .arg(split("statement", periodQuery))
                               .arg(statementRows)
                               .arg(report.ms["bareJournalSum" + tag], 0, 'f', 1)
                               .arg(report.ms["bareElevenSums" + tag], 0, 'f', 1)
                               .arg(rounds)
                               .arg(stock.text())
                               .arg(detailRows)
                               .arg(stockBare.text(), stockRatio.text(2))
                           + QStringLiteral("; the statement per lot %1 us, above its eleven sums %2 us")
                                 .arg(report.ms["statement" + tag] * 1000 / double(std::max<qint64>(lots, 1)), 0, 'f', 2)
                                 .arg((report.ms["statement" + tag] - report.ms["bareElevenSums" + tag]) * 1000
                                          / double(std::max<qint64>(lots, 1)),
                                      0, 'f', 2)
                           + QStringLiteral("; older statement itemwise %1, %2 rows; batchwise %3, %4 rows")
                                 .arg(split("itemwise", bothQueries))
                                 .arg(itemRows)
                                 .arg(split("batchwise", bothQueries))
                                 .arg(batchRows)
                           + QStringLiteral("; %1; %2").arg(bench::bareRunKind(*db), bench::machineLoad());
                db.reset();
                if (!reuse)
                    Db::dropCatalog(server, catalog);
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s %lld: %s\n", qPrintable(backend), size, qPrintable(e.message()));
                benchmark::ClearRegisteredBenchmarks();
            }
        }
    }
    std::printf("\nThe builders' times, each cell of each row turned into text, without a screen: no goal is judged here. "
                "The statement's, the older statement's and the stock as on date's goals are judged on the screens, as a user "
                "meets them: bench_report_screens.\n");
    for (const QString& f : figures)
        std::printf("%s\n", qPrintable(f));
    benchmark::Shutdown();
    return 0;
}
