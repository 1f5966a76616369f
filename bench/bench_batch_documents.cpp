// The documents of one batch (the view PrdBatchChk) over the synthetic movements catalog, on SQLite
// and (when TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL, and the time of one A.R.
// number correction of a batch record line with the recalculation of its material's lots.
//
//   bench_batch_documents [--movements=1000000] [--backends=sqlite,postgres] [Google Benchmark flags]
//
// Goal: one batch's documents under 50 ms. The figures are printed at the end; nothing here fails on
// them.
#include "BenchRun.h"
#include "SyntheticMovements.h"
#include "catalog/CatalogSchema.h"
#include "frame/PassEntry.h"
#include "catalog/Session.h"
#include "platform/Columns.h"
#include "reports/BatchDocuments.h"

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
// Upper bound on the lots: a catalog gets a quarter as many lots as movements until this cap is
// reached, so 100,000 movements give 25,000 lots and 1,000,000 give 50,000, not 250,000.
constexpr qint64 kLots = 50000;
} // namespace

// For each backend and size it builds a fresh catalog, times the listing of one lot's documents
// over repeated runs, then times a single correction. The correction comes last because it changes
// the data the listing reads.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::BenchArgs args = bench::parseBenchArgs(argc, argv, QStringLiteral("--movements="), {1000000});
    QTemporaryDir home;
    // A TAREX_HOME that is already set is kept; otherwise the temporary folder serves, and it
    // lasts until main returns.
    if (qEnvironmentVariableIsEmpty("TAREX_HOME"))
        qputenv("TAREX_HOME", home.path().toLocal8Bit());
    session().userName = session().loginLevel = QStringLiteral("ADMIN");
    const ModifyGrant grant = PassEntry::grant(nullptr, kARCorrectionTag);

    bench::Collector report;
    QStringList figures;
    for (const QString& backend : args.backends) {
        if (backend == QStringLiteral("postgres") && args.pg.isEmpty()) {
            std::fprintf(stderr, "postgres: set TAREX_BENCH_PG to a server\n");
            continue;
        }
        const ServerSpec server = backend == QStringLiteral("postgres") ? ServerSpec::parse(args.pg) : ServerSpec{};
        for (qint64 size : args.sizes) {
            const QString catalog = QStringLiteral("benchbdc%1").arg(size);
            try {
                // A run that ended in an error leaves its catalog behind, since the catch below
                // does not drop it; the name depends on the size alone, so it would be in the way
                // here.
                if (Db::catalogExists(server, catalog))
                    Db::dropCatalog(server, catalog);
                CatalogSchema::createCatalog(server, catalog);
                auto db = Db::openCatalog(server, catalog);
                const qint64 lots = bench::generateMovements(*db, size, kMaterials, kSite, kYear, std::min(kLots, size / 4));
                // The planner's statistics have to be gathered after the load to describe the rows
                // the queries will meet.
                db->exec(QStringLiteral("ANALYZE"));
                // The released lot with the most batch record lines (a lot under test has no A.R.
                // number to correct).
                const QList<QVariantMap> busiest = db->rows(QStringLiteral(
                    "SELECT Itmcd, Batch, Exp, Mfg, COUNT(*) AS n FROM SaleDPlnt "
                    "WHERE UPPER(TRIM(COALESCE(ARNo, ''))) NOT IN ('', '0', 'RM/0', 'PM/0', 'FG/0') "
                    "GROUP BY Itmcd, Batch, Exp, Mfg ORDER BY COUNT(*) DESC, Itmcd, Batch"));
                // Without a line that has a real A.R. number there is nothing to correct; the
                // throw gives up this size and the loops go on with the next.
                if (busiest.isEmpty())
                    throw DbError(QStringLiteral("no batch record lines generated"));
                const RowReader lot(busiest.first());
                const QString item = lot.text("itmcd");
                qint64 rows = 0;
                // For SQLite at a million movements this is "/sqlite/1000000". The benchmark's
                // name and the later lookup in report.ms both use it, so the two must stay alike.
                const std::string tag = QStringLiteral("/%1/%2").arg(backend).arg(size).toStdString();
                // The lambda holds references to db, item, lot and rows, which live in this try
                // block, so it must have run and been cleared before the block is left.
                benchmark::RegisterBenchmark(("batchDocuments" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        const QList<BatchDocument> docs =
                            ListBatchDocuments(*db, item, lot.rawText("batch"), lot.rawText("exp"), lot.rawText("mfg"));
                        rows = docs.size();
                        benchmark::DoNotOptimize(docs);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
                benchmark::RunSpecifiedBenchmarks(&report);
                benchmark::ClearRegisteredBenchmarks();

                BatchDocument out;
                for (const BatchDocument& d :
                     ListBatchDocuments(*db, item, lot.rawText("batch"), lot.rawText("exp"), lot.rawText("mfg")))
                    if (d.kind() == QStringLiteral("OUT")) {
                        out = d;
                        break;
                    }
                // Started after the document was found, so the listing above is not counted in the
                // correction's time.
                QElapsedTimer timer;
                timer.start();
                // The added X makes the new number differ from the old, so there is a real change
                // to carry through; the date stays as it was.
                const ARCorrectionResult r =
                    SaveARCorrection(*db, grant, QStringLiteral("ADMIN"), item, out, out.arNo + QStringLiteral("X"), out.arDate);
                const double correctionMs = timer.nsecsElapsed() / 1e6;
                const double documentsMs = report.ms["batchDocuments" + tag];
                // The arguments fill the markers by number, not by place in the text: the verdict
                // is %8 and so comes last in the chain, though it is printed before %6 and %7.
                figures << QStringLiteral("%1 %2 movements, %3 lots: one batch's documents %4 ms (%5 rows), goal under 50 ms: "
                                          "%8; one correction %6 ms (%7 tables changed), no goal stated")
                               .arg(backend)
                               .arg(size)
                               .arg(lots)
                               .arg(documentsMs, 0, 'f', 2)
                               .arg(rows)
                               .arg(correctionMs, 0, 'f', 1)
                               .arg(r.rows.size())
                               .arg(bench::met(documentsMs < 50));
                // The connection is closed first, as PostgreSQL refuses to drop a database that is
                // still in use.
                db.reset();
                Db::dropCatalog(server, catalog);
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s %lld: %s\n", qPrintable(backend), size, qPrintable(e.message()));
                // After a throw the benchmark may still be registered with references to locals
                // that are gone; left there, it would run again with the next size.
                benchmark::ClearRegisteredBenchmarks();
            }
        }
    }
    std::printf("\nGoal: one batch's documents under 50 ms.\n");
    for (const QString& f : figures)
        std::printf("%s\n", qPrintable(f));
    benchmark::Shutdown();
    return 0;
}
