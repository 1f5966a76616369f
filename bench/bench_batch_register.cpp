// The finished-goods batch register over the synthetic movements catalog, on SQLite and (when
// TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL: the register of one batch, and of every
// batch (a blank batch box), lines and grouped, built from the register views without the grid.
//
//   bench_batch_register [--movements=1000000] [--backends=sqlite,postgres] [Google Benchmark flags]
//
// Goal: the register of one batch under 50 ms. The figures are printed at the end; nothing here
// fails on them.
#include "BenchRun.h"
#include "SyntheticMovements.h"
#include "catalog/CatalogSchema.h"
#include "reports/BatchRegister.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace tarex;

namespace {
const QString kSite = QStringLiteral("P01");
constexpr int kYear = 2425;
constexpr int kMaterials = 2000;
// Cap on the lots, reached from 200,000 movements upwards; below that there is one lot to four
// movements.
constexpr qint64 kLots = 50000;
} // namespace

// Each catalog gets its movements and supplier references first, then three benchmarks are
// registered, run together and read back by name into one line of figures. The catalog is dropped
// before the next size begins.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::BenchArgs args = bench::parseBenchArgs(argc, argv, QStringLiteral("--movements="), {1000000});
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
            const QString catalog = QStringLiteral("benchbreg%1").arg(size);
            try {
                if (Db::catalogExists(server, catalog))
                    Db::dropCatalog(server, catalog);
                CatalogSchema::createCatalog(server, catalog);
                auto db = Db::openCatalog(server, catalog);
                // Runs through the generation, the supplier rows, ANALYZE and the count of
                // batches, so the seconds printed below cover all of these.
                QElapsedTimer timer;
                timer.start();
                const qint64 lots = bench::generateMovements(*db, size, kMaterials, kSite, kYear, std::min(kLots, size / 4));
                // The released lots' receipt references, with their suppliers, for the supplier column.
                db->exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, DAct) VALUES ('S0001', 'DPUR', 'SUPPLIER', 0)"));
                // Gives every lot with a receipt number a reference to the one supplier inserted
                // above, so that the register's supplier lookup finds rows to join. The year is
                // bound as a parameter; the rest is copied from the lot.
                db->exec(QStringLiteral("INSERT INTO invref (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, ItmCD, Batch, Exp, Mfg, "
                                        "Accode, VRDate) SELECT 'PH', DepCD, 10, ?, SRNNo, 'RM', ItmCD, Batch, Exp, Mfg, 'S0001', "
                                        "SRNDt FROM plntstock WHERE SRNNo <> 0"),
                         {kYear});
                // Placed after the reference rows as well as the movements, so that the statistics
                // take in both.
                db->exec(QStringLiteral("ANALYZE"));
                const qint64 batches = db->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMPlnt")).toLongLong();
                std::printf("%s: generated %lld movements on %lld lots, %lld batches, in %.1f s\n", qPrintable(backend), size, lots,
                            batches, timer.elapsed() / 1000.0);
                // Shows the line before the long benchmarks start, even when the output goes to a
                // pipe or a file.
                std::fflush(stdout);

                // A batch in the middle of the year.
                const QString batch = QStringLiteral("FB%1").arg(batches / 2);
                // Both one-batch benchmarks write oneRows. The grouped one is registered last and
                // runs last, so the count printed is that of the grouped register.
                qint64 oneRows = 0, allRows = 0;
                const std::string tag = QStringLiteral("/%1/%2").arg(backend).arg(size).toStdString();
                for (const bool grouped : {false, true}) {
                    const std::string mode = grouped ? "grouped" : "lines";
                    // grouped is captured by value because the benchmark runs after this loop has
                    // ended; the other captures are references to locals that outlast the run.
                    benchmark::RegisterBenchmark(("oneBatch/" + mode + tag).c_str(), [&, grouped](benchmark::State& state) {
                        for (auto _ : state) {
                            const BatchRegister r = BuildBatchRegister(*db, {.batchNo = batch, .grouped = grouped});
                            oneRows = r.rows.size();
                            benchmark::DoNotOptimize(r);
                        }
                    })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
                }
                // Set to a single iteration, unlike the one-batch benchmarks, which repeat for at
                // least a second; its figure is therefore one reading, not an average.
                benchmark::RegisterBenchmark(("everyBatch/lines" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        // The empty batch number stands for the blank batch box and asks for all
                        // batches.
                        const BatchRegister r = BuildBatchRegister(*db, {.batchNo = {}, .grouped = false});
                        allRows = r.rows.size();
                        benchmark::DoNotOptimize(r);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
                benchmark::RunSpecifiedBenchmarks(&report);
                benchmark::ClearRegisteredBenchmarks();
                // The keys repeat the registered names, such as "oneBatch/lines/sqlite/1000000"; a
                // name changed above must be changed here too.
                const double lines = report.ms["oneBatch/lines" + tag], grouped = report.ms["oneBatch/grouped" + tag];
                // The verdict is marker %9, printed ahead of %7 and %8, and needs both modes under
                // the goal: 40 ms for lines with 55 ms grouped counts as not met.
                figures << QStringLiteral("%1 %2 movements, %3 batches: one batch %4 ms lines, %5 ms grouped (%6 rows), "
                                          "goal under 50 ms: %9; every batch %7 ms (%8 rows), no goal stated")
                               .arg(backend)
                               .arg(size)
                               .arg(batches)
                               .arg(lines, 0, 'f', 1)
                               .arg(grouped, 0, 'f', 1)
                               .arg(oneRows)
                               .arg(report.ms["everyBatch/lines" + tag], 0, 'f', 1)
                               .arg(allRows)
                               .arg(bench::met(lines < 50 && grouped < 50));
                // Closes the connection so that the server lets the database be dropped.
                db.reset();
                Db::dropCatalog(server, catalog);
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s %lld: %s\n", qPrintable(backend), size, qPrintable(e.message()));
                // Clears what a failure left registered, since those lambdas refer to this size's
                // locals and would otherwise run with the next size's benchmarks.
                benchmark::ClearRegisteredBenchmarks();
            }
        }
    }
    // The figures are held back until now so that they stand together below the benchmark
    // library's own output.
    std::printf("\nGoal: the register of one batch under 50 ms.\n");
    for (const QString& f : figures)
        std::printf("%s\n", qPrintable(f));
    benchmark::Shutdown();
    // A failed backend or a missed goal does not change the exit code; the messages and figures
    // have to be read.
    return 0;
}
