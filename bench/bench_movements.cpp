// One material's stock movements over synthetic catalogs of different sizes, on SQLite and (when
// TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL: the movement functions against the bare
// indexed queries that read the same rows and columns from the documents' tables by hand (checked once
// before the timing: a line says whether they agree).
//
//   bench_movements [--movements=10000,1000000] [--backends=sqlite,postgres] [--keep] [Google Benchmark flags]
//
// Goal: under 50 ms, and within 1.5 times the bare query on the same data. The figures are printed
// at the end; nothing here fails on them.
#include "BareLedger.h"
#include "BenchRun.h"
#include "SyntheticMovements.h"
#include "catalog/CatalogSchema.h"
#include "frame/DateBox.h"
#include "reports/StockMovements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <string_view>

using namespace tarex;

namespace {

const QString kSite = QStringLiteral("P01");
constexpr int kYear = 2425;
constexpr int kMaterials = 2000;
const QString kItem = QStringLiteral("M7");


// Every kind's signed quantity per lot of the material at the site, summed on the lot's full key.
const QString kLotKey = QStringLiteral("L.DepCD, L.ItmCD, L.MfgCD, L.Batch, L.Exp, L.Mfg, L.SRNNo, L.SRNDt, L.ARNo, L.ARDt");
const QString kBareLots =
    QStringLiteral("SELECT DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, SUM(Qty) AS SQTY FROM ("
                   "SELECT %1, L.OPStc AS Qty FROM plntstock L WHERE L.OPStc <> 0 AND L.ItmCD = ? AND L.DepCD = ? "
                   "UNION ALL SELECT %1, CASE WHEN L.remark = 'RE-TEST' THEN L.qty - L.sqty "
                   "ELSE ROUND(L.qty * COALESCE(NULLIF(L.crqty, 0), 1), 3) - L.sqty END FROM testreqgen L "
                   "WHERE COALESCE(L.trlock, 0) = 1 AND L.ItmCD = ? AND L.DepCD = ? "
                   "UNION ALL SELECT %1, L.ClQty FROM PurDPlnt L WHERE L.TrnType = 10 AND COALESCE(L.ClQty, 0) <> 0 "
                   "AND L.ItmCD = ? AND L.DepCD = ? "
                   "UNION ALL SELECT %1, L.RtnQty FROM SaleDPlnt L WHERE L.TrnType = 20 AND L.RtnQty <> 0 AND L.Itmcd = ? "
                   "AND L.DepCD = ? "
                   "UNION ALL SELECT %1, -L.Qty FROM SaleDPlnt L JOIN SaleMPlnt M ON M.DivCD = L.DivCD "
                   "AND M.TrnType = L.TrnType AND M.billtype = L.billtype AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo "
                   "WHERE L.TrnType = 20 AND L.Itmcd = ? AND L.DepCD = ? "
                   "UNION ALL SELECT %1, L.Qty FROM OthRtDPlnt L JOIN OthRtMPlnt M ON M.DivCD = L.DivCD "
                   "AND M.TrnType = L.TrnType AND M.BillType = L.billtype AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo "
                   "AND M.DepCD = L.DepCD WHERE L.TrnType = 25 AND L.ItmCD = ? AND L.DepCD = ? "
                   "UNION ALL SELECT %1, -L.Qty FROM OthIDPlnt L JOIN OthIMPlnt M ON M.DivCD = L.DivCD "
                   "AND M.TrnType = L.TrnType AND M.BillType = L.billtype AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo "
                   "AND M.DepCD = L.DepCD WHERE L.TrnType = 21 AND L.ItmCD = ? AND L.DepCD = ? "
                   "UNION ALL SELECT %1, -L.Qty FROM StockadjPlnt L WHERE L.TrnType = 31 AND L.ItmCD = ? AND L.DepCD = ? "
                   "UNION ALL SELECT %1, -L.Qty FROM retestplnt L WHERE L.TrnType = 11 AND L.ItmCD = ? AND L.DepCD = ?"
                   ") X GROUP BY DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt")
        .arg(kLotKey);
constexpr int kLotKinds = 9;


// A row as one text, numbers by their value whatever type the driver hands them in.
QString rowText(const QVariantMap& row)
{
    QStringList cells;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QVariant& v = it.value();
        QString cell;
        if (v.isNull()) {
            cell = QStringLiteral("<null>");
        } else {
            bool number = false;
            const double d = v.toDouble(&number);
            cell = number && v.typeId() != QMetaType::QString ? QString::number(d, 'f', 6) : v.toString();
        }
        cells << it.key() + QLatin1Char('=') + cell;
    }
    return cells.join(QLatin1Char('|'));
}

// Prints a line when the two results do not hold the same rows (ties of the order may come in
// either order, so the rows are compared as sorted lists).
void compareRows(const char* what, const QString& backend, const QList<QVariantMap>& function, const QList<QVariantMap>& bare)
{
    QStringList a, b;
    for (const QVariantMap& r : function)
        a << rowText(r);
    for (const QVariantMap& r : bare)
        b << rowText(r);
    a.sort();
    b.sort();
    if (a == b) {
        std::printf("%s %s: the function and the bare query return the same %lld rows\n", qPrintable(backend), what,
                    qlonglong(a.size()));
        return;
    }
    std::printf("%s %s: the function and the bare query DIFFER: %lld rows against %lld\n", qPrintable(backend), what,
                qlonglong(a.size()), qlonglong(b.size()));
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            std::printf("  function: %s\n  bare:     %s\n", qPrintable(a[i]), qPrintable(b[i]));
            break;
        }
}

using Query = std::function<QList<QVariantMap>()>;

// The function and its bare query run in turn (each first every other round), for about two seconds:
// the median milliseconds of each. On a shared machine both meet the same load, so their ratio holds
// better than that of the means above, which were taken one after the other.
std::pair<double, double> alternating(const Query& function, const Query& bare, double pairMs)
{
    const int rounds = std::clamp(int(2000 / std::max(pairMs, 0.1)), 20, 2000);
    std::vector<double> a, b;
    QElapsedTimer t;
    const auto time = [&t](const Query& q, std::vector<double>& into) {
        t.start();
        auto rows = q();
        benchmark::DoNotOptimize(rows);
        into.push_back(t.nsecsElapsed() / 1e6);
    };
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            time(function, a);
            time(bare, b);
        } else {
            time(bare, b);
            time(function, a);
        }
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return {median(a), median(b)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // --keep leaves each catalog in place and the next run with --keep uses it again (on SQLite the
    // data folder must then be named in TAREX_HOME).
    bool keep = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--keep") {
            keep = true;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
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
                const bool reuse = keep && Db::catalogExists(server, catalog);
                if (!reuse && Db::catalogExists(server, catalog))
                    Db::dropCatalog(server, catalog);
                if (!reuse)
                    CatalogSchema::createCatalog(server, catalog);
                auto db = Db::openCatalog(server, catalog);
                QElapsedTimer timer;
                timer.start();
                const qint64 lots = reuse ? db->scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock")).toLongLong()
                                          : bench::generateMovements(*db, size, kMaterials, kSite, kYear);
                // A live server's tables are vacuumed by now: without it the first minute of timing
                // reads the heap behind every index entry, and then autovacuum changes the figures.
                if (!reuse && backend == QStringLiteral("postgres"))
                    db->exec(QStringLiteral("VACUUM ANALYZE"));
                const qint64 stored =
                    db->scalar(QStringLiteral("SELECT COUNT(*) FROM (") + PlntStk_UpDt({}).sql + QStringLiteral(") X")).toLongLong();
                const MovementFilter f{.itemCode = kItem};
                const qint64 mine = selectMovements(*db, PlntStk_UpDt(kItem)).size();
                std::printf("%s: generated %lld movements on %lld lots in %.1f s; %lld of material %s\n",
                            qPrintable(backend), stored, lots, timer.elapsed() / 1000.0, mine, qPrintable(kItem));
                std::fflush(stdout);

                const std::string tag = QStringLiteral("/%1/%2").arg(backend).arg(size).toStdString();
                // The ledger as the product ledger screen reads it, and the lots' sums as the lot
                // stock recalculation reads them.
                const auto ledger = [&] {
                    return selectMovements(*db, CL_PlntPLdj_New(from, to, kYear, f), QStringLiteral("ORDER BY VrDate, ORD, BatchNo, VrNo"));
                };
                const QVariantList ledgerParams = bench::bareLedgerParams(kItem, from, to, kYear);
                const auto ledgerBare = [&] { return db->rows(bench::bareLedgerSql(), ledgerParams); };
                const auto lotSums = [&] {
                    const MovementSql q = PlntStk_UpDt(kItem, kSite);
                    return db->rows(QStringLiteral("SELECT DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, "
                                                   "SUM(Qty) AS SQTY FROM (")
                                        + q.sql
                                        + QStringLiteral(") X GROUP BY DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, "
                                                         "ARNo, ARDt"),
                                    q.params);
                };
                const QVariantList lotParams = bench::repeated({kItem, kSite}, kLotKinds);
                const auto lotSumsBare = [&] { return db->rows(kBareLots, lotParams); };
                compareRows("ledger", backend, ledger(), ledgerBare());
                compareRows("lots", backend, lotSums(), lotSumsBare());
                std::fflush(stdout);

                const auto timed = [&](const std::string& name, auto query) {
                    benchmark::RegisterBenchmark((name + tag).c_str(), [query](benchmark::State& state) {
                        for (auto _ : state) {
                            auto rows = query();
                            benchmark::DoNotOptimize(rows);
                        }
                    })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
                };
                timed("ledger", ledger);
                timed("ledgerBare", ledgerBare);
                timed("lots", lotSums);
                timed("lotsBare", lotSumsBare);
                benchmark::RunSpecifiedBenchmarks(&report);
                benchmark::ClearRegisteredBenchmarks();
                const std::pair<const char*, std::pair<Query, Query>> pairs[] = {{"ledger", {ledger, ledgerBare}},
                                                                                  {"lots", {lotSums, lotSumsBare}}};
                for (const auto& [name, queries] : pairs) {
                    const double fn = report.ms[name + tag], bare = report.ms[std::string(name) + "Bare" + tag];
                    const auto [fnMedian, bareMedian] = alternating(queries.first, queries.second, fn + bare);
                    figures << QStringLiteral("%1 %2 movements, %3: function %4 ms, bare query %5 ms, x%6; alternating "
                                              "medians %7 and %8 ms, x%9; goal under 50 ms: %10, within x1.50: %11")
                                   .arg(backend)
                                   .arg(stored)
                                   .arg(QString::fromLatin1(name))
                                   .arg(fn, 0, 'f', 2)
                                   .arg(bare, 0, 'f', 2)
                                   .arg(bare > 0 ? fn / bare : 0, 0, 'f', 2)
                                   .arg(fnMedian, 0, 'f', 2)
                                   .arg(bareMedian, 0, 'f', 2)
                                   .arg(bareMedian > 0 ? fnMedian / bareMedian : 0, 0, 'f', 2)
                                   .arg(bench::met(fnMedian < 50))
                                   .arg(bench::met(bareMedian > 0 && fnMedian <= 1.5 * bareMedian));
                }
                db.reset();
                if (!keep)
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
