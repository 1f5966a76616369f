// One material's stock movements over synthetic catalogs of different sizes, on SQLite and (when
// TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL: the movement functions against the bare
// indexed queries that read the same rows from the documents' tables by hand.
//
//   bench_movements [--movements=10000,1000000] [--backends=sqlite,postgres] [Google Benchmark flags]
//
// Goal: under 50 ms, and within 1.5 times the bare query on the same data. The figures are printed
// at the end; nothing here fails on them.
#include "BenchRun.h"
#include "SyntheticMovements.h"
#include "frame/CatalogSchema.h"
#include "frame/DateBox.h"
#include "reports/StockMovements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace tarex;

namespace {

const QString kSite = QStringLiteral("P01");
constexpr int kYear = 2425;
constexpr int kMaterials = 2000;
const QString kItem = QStringLiteral("M7");

// The same movements read straight from the documents' tables, with only what the figures need.
const QString kBareLedger = QStringLiteral(
    "SELECT d, o, b, q FROM ("
    "SELECT L.srndt AS d, 1 AS o, L.batch AS b, ROUND(L.qty * L.crqty, 3) - L.sqty AS q FROM testreqgen L "
    "WHERE L.ItmCD = ? AND L.trlock = 1 AND L.AcYr = ? AND L.srndt >= ? AND L.srndt <= ? "
    "UNION ALL SELECT L.RtnVrDt, 2, L.Batch, L.RtnQty FROM SaleDPlnt L "
    "WHERE L.Itmcd = ? AND L.RtnQty <> 0 AND L.AcYr = ? AND L.RtnVrDt >= ? AND L.RtnVrDt <= ? "
    "UNION ALL SELECT M.VRDate, 3, L.Batch, -L.Qty FROM SaleDPlnt L JOIN SaleMPlnt M ON M.DivCD = L.DivCD "
    "AND M.TrnType = L.TrnType AND M.billtype = L.billtype AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo "
    "WHERE L.Itmcd = ? AND L.AcYr = ? AND M.VRDate >= ? AND M.VRDate <= ? "
    "UNION ALL SELECT M.VRDate, 2, L.Batch, L.Qty FROM OthRtDPlnt L JOIN OthRtMPlnt M ON M.DivCD = L.DivCD "
    "AND M.TrnType = L.TrnType AND M.BillType = L.billtype AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo AND M.DepCD = L.DepCD "
    "WHERE L.ItmCD = ? AND L.AcYr = ? AND M.VRDate >= ? AND M.VRDate <= ? "
    "UNION ALL SELECT M.VRDate, 4, L.Batch, -L.Qty FROM OthIDPlnt L JOIN OthIMPlnt M ON M.DivCD = L.DivCD "
    "AND M.TrnType = L.TrnType AND M.BillType = L.billtype AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo AND M.DepCD = L.DepCD "
    "WHERE L.ItmCD = ? AND L.AcYr = ? AND M.VRDate >= ? AND M.VRDate <= ? "
    "UNION ALL SELECT L.VRDate, 5, L.Batch, -L.Qty FROM StockadjPlnt L "
    "WHERE L.ItmCD = ? AND L.AcYr = ? AND L.VRDate >= ? AND L.VRDate <= ?) X ORDER BY d, o, b");
const QString kBareLots = QStringLiteral(
    "SELECT Batch, SRNNo, ARNo, SUM(q) AS q FROM ("
    "SELECT Batch, SRNNo, ARNo, OPStc AS q FROM plntstock WHERE ItmCD = ? AND DepCD = ? AND OPStc <> 0 "
    "UNION ALL SELECT batch, srnno, arno, ROUND(qty * crqty, 3) - sqty FROM testreqgen WHERE ItmCD = ? AND DepCD = ? "
    "AND trlock = 1 "
    "UNION ALL SELECT Batch, SRNNo, ARNo, RtnQty - Qty FROM SaleDPlnt WHERE Itmcd = ? AND DepCD = ? "
    "UNION ALL SELECT Batch, SRNNo, ARNo, Qty FROM OthRtDPlnt WHERE ItmCD = ? AND DepCD = ? "
    "UNION ALL SELECT Batch, SRNNo, ARNo, -Qty FROM OthIDPlnt WHERE ItmCD = ? AND DepCD = ? "
    "UNION ALL SELECT Batch, SRNNo, ARNo, -Qty FROM StockadjPlnt WHERE ItmCD = ? AND DepCD = ?) X "
    "GROUP BY Batch, SRNNo, ARNo");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::BenchArgs args = bench::parseBenchArgs(argc, argv, QStringLiteral("--movements="), {10000, 1000000});
    const QString& pg = args.pg;
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("TAREX_HOME"))
        qputenv("TAREX_HOME", home.path().toLocal8Bit());

    bench::Collector report;
    QStringList figures;
    const QDate from(2024, 4, 1), to(2025, 3, 31);
    for (const QString& backend : args.backends) {
        if (backend == QStringLiteral("postgres") && pg.isEmpty()) {
            std::fprintf(stderr, "postgres: set TAREX_BENCH_PG to a server\n");
            continue;
        }
        const ServerSpec server = backend == QStringLiteral("postgres") ? ServerSpec::parse(pg) : ServerSpec{};
        for (qint64 size : args.sizes) {
            const QString catalog = QStringLiteral("benchmove%1").arg(size);
            try {
                if (Db::catalogExists(server, catalog))
                    Db::dropCatalog(server, catalog);
                CatalogSchema::createCatalog(server, catalog);
                auto db = Db::openCatalog(server, catalog);
                QElapsedTimer timer;
                timer.start();
                const qint64 lots = bench::generateMovements(*db, size, kMaterials, kSite, kYear);
                const qint64 stored =
                    db->scalar(QStringLiteral("SELECT COUNT(*) FROM (") + PlntStk_UpDt({}).sql + QStringLiteral(") X")).toLongLong();
                const MovementFilter f{.itemCode = kItem};
                const qint64 mine = selectMovements(*db, PlntStk_UpDt(kItem)).size();
                std::printf("%s: generated %lld movements on %lld lots in %.1f s; %lld of material %s\n",
                            qPrintable(backend), stored, lots, timer.elapsed() / 1000.0, mine, qPrintable(kItem));
                std::fflush(stdout);

                const std::string tag = QStringLiteral("/%1/%2").arg(backend).arg(size).toStdString();
                benchmark::RegisterBenchmark(("ledger" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        auto rows = selectMovements(*db, CL_PlntPLdj_New(from, to, kYear, f),
                                                    QStringLiteral("ORDER BY VrDate, ORD, BatchNo, VrNo"));
                        benchmark::DoNotOptimize(rows);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
                benchmark::RegisterBenchmark(("ledgerBare" + tag).c_str(), [&](benchmark::State& state) {
                    const QVariantList one{kItem, kYear, dateParam(from), dateParam(to)};
                    for (auto _ : state) {
                        auto rows = db->rows(kBareLedger, one + one + one + one + one + one);
                        benchmark::DoNotOptimize(rows);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
                benchmark::RegisterBenchmark(("lots" + tag).c_str(), [&](benchmark::State& state) {
                    const MovementSql q = PlntStk_UpDt(kItem, kSite);
                    const QString sql = QStringLiteral("SELECT DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, "
                                                       "SUM(Qty) AS SQTY FROM (")
                                        + q.sql
                                        + QStringLiteral(") X GROUP BY DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, "
                                                         "ARNo, ARDt");
                    for (auto _ : state) {
                        auto rows = db->rows(sql, q.params);
                        benchmark::DoNotOptimize(rows);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
                benchmark::RegisterBenchmark(("lotsBare" + tag).c_str(), [&](benchmark::State& state) {
                    const QVariantList one{kItem, kSite};
                    for (auto _ : state) {
                        auto rows = db->rows(kBareLots, one + one + one + one + one + one);
                        benchmark::DoNotOptimize(rows);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
                benchmark::RunSpecifiedBenchmarks(&report);
                benchmark::ClearRegisteredBenchmarks();
                for (const char* name : {"ledger", "lots"}) {
                    const double fn = report.ms[name + tag], bare = report.ms[std::string(name) + "Bare" + tag];
                    figures << QStringLiteral("%1 %2 movements, %3: function %4 ms, bare query %5 ms, x%6")
                                   .arg(backend)
                                   .arg(stored)
                                   .arg(QString::fromLatin1(name))
                                   .arg(fn, 0, 'f', 2)
                                   .arg(bare, 0, 'f', 2)
                                   .arg(bare > 0 ? fn / bare : 0, 0, 'f', 2);
                }
                db.reset();
                Db::dropCatalog(server, catalog);
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s %lld: %s\n", qPrintable(backend), size, qPrintable(e.message()));
                benchmark::ClearRegisteredBenchmarks();
            }
        }
    }
    std::printf("\nGoal: one material's movements under 50 ms and within x1.50 of the bare indexed query.\n");
    for (const QString& f : figures)
        std::printf("%s\n", qPrintable(f));
    benchmark::Shutdown();
    return 0;
}
