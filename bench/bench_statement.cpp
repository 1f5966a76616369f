// The stock statement and the present stock of one division over the synthetic movements catalog,
// on SQLite and (when TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL: the rows the
// screens show, built from the stock functions, without the grid.
//
//   bench_statement [--movements=1000000] [--backends=sqlite,postgres] [Google Benchmark flags]
//
// Goal: the statement of a division under 1 s, and each form of the older statement (itemwise,
// batchwise) likewise. The figures are printed at the end; nothing here
// fails on them.
#include "BenchRun.h"
#include "SyntheticMovements.h"
#include "frame/CatalogSchema.h"
#include "reports/StockStatements.h"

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
constexpr qint64 kLots = 50000;
} // namespace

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
            const QString catalog = QStringLiteral("benchstm%1").arg(size);
            try {
                if (Db::catalogExists(server, catalog))
                    Db::dropCatalog(server, catalog);
                CatalogSchema::createCatalog(server, catalog);
                auto db = Db::openCatalog(server, catalog);
                QElapsedTimer timer;
                timer.start();
                const qint64 lots = bench::generateMovements(*db, size, kMaterials, kSite, kYear, std::min(kLots, size / 4));
                // One division holds every material; a second, empty one is listed too.
                db->exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA'), ('EX', 'EXPORT')"));
                db->exec(QStringLiteral("UPDATE MstItem SET DivCD = 'PH'"));
                db->exec(QStringLiteral("ANALYZE"));
                std::printf("%s: generated %lld movements on %lld lots of %d materials in %.1f s\n", qPrintable(backend), size,
                            lots, kMaterials, timer.elapsed() / 1000.0);
                std::fflush(stdout);

                StockSelection s;
                s.yearStart = QDate(2024, 4, 1);
                s.from = QDate(2024, 7, 1);
                s.to = QDate(2024, 12, 31);
                s.yearCode = kYear;
                s.site = kSite;
                s.fromDivision = s.toDivision = QStringLiteral("PH");
                s.materialType = QStringLiteral("RM");
                qint64 statementRows = 0, detailRows = 0;
                const std::string tag = QStringLiteral("/%1/%2").arg(backend).arg(size).toStdString();
                benchmark::RegisterBenchmark(("statement" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        const QList<StockRow> rows = buildStockStatement(*db, s);
                        statementRows = rows.size();
                        benchmark::DoNotOptimize(rows);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                benchmark::RegisterBenchmark(("currentStock" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        const CurrentStock now = buildCurrentStock(*db, s);
                        detailRows = now.detail.size();
                        benchmark::DoNotOptimize(now);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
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
                figures << QStringLiteral("%1 %2 movements, %3 lots: statement of a division %4 ms (%5 rows), "
                                          "stock as on date %6 ms (%7 detail rows)")
                               .arg(backend)
                               .arg(size)
                               .arg(lots)
                               .arg(report.ms["statement" + tag], 0, 'f', 1)
                               .arg(statementRows)
                               .arg(report.ms["currentStock" + tag], 0, 'f', 1)
                               .arg(detailRows)
                           + QStringLiteral(", older statement itemwise %1 ms (%2 rows), batchwise %3 ms (%4 rows)")
                                 .arg(report.ms["itemwise" + tag], 0, 'f', 1)
                                 .arg(itemRows)
                                 .arg(report.ms["batchwise" + tag], 0, 'f', 1)
                                 .arg(batchRows);
                db.reset();
                Db::dropCatalog(server, catalog);
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s %lld: %s\n", qPrintable(backend), size, qPrintable(e.message()));
                benchmark::ClearRegisteredBenchmarks();
            }
        }
    }
    std::printf("\nGoal: the statement of a division, and each form of the older one, under 1 s.\n");
    for (const QString& f : figures)
        std::printf("%s\n", qPrintable(f));
    benchmark::Shutdown();
    return 0;
}
