// Save and load of a 50-line goods receipt note on synthetic catalogs of different sizes, on SQLite
// and (when TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL.
//
//   bench_receipt [--lines=10000,1000000] [--backends=sqlite,postgres] [Google Benchmark flags]
//
// Goal: a 50-line save under 50 ms, growing no more than 1.3 times from the smallest catalog to the
// largest, and within 2 times its bare twin: the same header, line, reference and lot rows written by
// statements prepared once by hand, in one transaction, without the stores. The figures are printed,
// with the growth and the ratio, at the end; nothing here fails on them.
#include "BenchRun.h"
#include "SyntheticCatalog.h"
#include "catalog/CatalogSchema.h"
#include "receipt/ReceiptStore.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace tarex;

namespace {

const QString kSite = QStringLiteral("P01");
constexpr int kYear = 2425;

GoodsReceipt fiftyLines(int serial)
{
    GoodsReceipt n;
    n.division = QStringLiteral("PH");
    n.billType = QStringLiteral("RM");
    n.voucherDate = QDate(2024, 11, 15);
    n.supplier = QStringLiteral("S1");
    n.billNo = QStringLiteral("BENCH");
    n.freight = 500;
    n.other = 20;
    for (int i = 0; i < 50; ++i) {
        ReceiptLine l;
        l.itemCode = QStringLiteral("M%1").arg(i * 7 + 1);
        l.mfgCode = i % 5 + 1;
        l.partyCode = -99;
        l.batch = QStringLiteral("N%1-%2").arg(serial).arg(i % 40); // ten lines share a lot with another
        l.mfg = QStringLiteral("01/2024");
        l.exp = QStringLiteral("12/2026");
        l.rate = 10 + i;
        l.qty = l.docQty = 3 + i % 4;
        l.gst = {9, 9, 0};
        l.arNo = QStringLiteral("RM/0");
        l.arDate = n.voucherDate;
        n.lines << l;
    }
    return n;
}

// The bare twin of the store's save: statements prepared once, bound and run row by row.
class BareSave {
public:
    explicit BareSave(Db& db) : m_db(db.connection()), m_head(m_db), m_line(m_db), m_ref(m_db), m_lot(m_db)
    {
        prepare(m_head, "INSERT INTO PurMPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, BillNo, Accode, BillType, TaxType, TSr, "
                        "Tot_GrossAmt, Tot_SGstAmt, Tot_CGstAmt, Tot_IGstAmt, FreightType, Freight_Amt, OthPM_Amt, Net_Amt, "
                        "Add_By, Add_Dt, DepCD) VALUES (10, ?, ?, ?, ?, ?, ?, ?, 'V', -99, ?, ?, ?, ?, 'P', ?, ?, ?, "
                        "'BENCH', '', ?)");
        prepare(m_line, "INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, MfgCD, PartyCD, "
                        "Batch, Exp, Mfg, Rate, LPRate, DQty, Qty, Gross_Amt, SRNNo, SRNDt, ARNo, ARDt, SGstP, SGstR, "
                        "CGstP, CGstR, altlock) VALUES (?, ?, 10, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                        "?, ?, ?, ?, 0)");
        prepare(m_ref, "INSERT INTO invref (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, ItmCD, Batch, Exp, Mfg, Accode, "
                       "VRDate) VALUES (?, ?, 10, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        prepare(m_lot, "INSERT INTO plntstock (ItmCD, MfgCD, PartyCD, Batch, Mfg, Exp, grrate, Rate, InStc, DepCD, SRNNo, "
                       "SRNDt, ARNo, ARDt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (ItmCD, DepCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt) "
                       "DO UPDATE SET InStc = plntstock.InStc + excluded.InStc");
    }

    void save(GoodsReceipt& n, int number)
    {
        computeReceiptAmounts(n);
        if (!m_db.transaction())
            throw DbError(m_db.lastError().text());
        const NoteTotals& t = n.totals;
        run(m_head, {n.division, kYear, number, n.voucherDate, n.billNo, n.supplier, n.billType, t.gross, t.sgst, t.cgst,
                     t.igst, t.freight, t.other, t.net, kSite});
        int sr = 0;
        for (const ReceiptLine& l : n.lines) {
            run(m_line, {n.division, kSite, kYear, number, n.billType, ++sr, l.itemCode, l.mfgCode, l.partyCode, l.batch,
                         l.exp, l.mfg, l.rate, l.charges.landedRate, l.docQty, l.qty, l.amounts.amount, number,
                         n.voucherDate, l.arNo, l.arDate, l.gst.sgst, l.amounts.sgst, l.gst.cgst, l.amounts.cgst});
            run(m_ref, {n.division, kSite, kYear, number, n.billType, l.itemCode, l.batch, l.exp, l.mfg, n.supplier,
                        n.voucherDate});
            run(m_lot, {l.itemCode, l.mfgCode, l.partyCode, l.batch, l.mfg, l.exp, l.rate, l.charges.landedRate, l.qty,
                        kSite, number, n.voucherDate, l.arNo, l.arDate});
        }
        if (!m_db.commit())
            throw DbError(m_db.lastError().text());
    }

private:
    static void prepare(QSqlQuery& q, const char* sql)
    {
        if (!q.prepare(QString::fromLatin1(sql)))
            throw DbError(q.lastError().text());
    }
    void run(QSqlQuery& q, const QVariantList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec()) {
            const QString e = q.lastError().text();
            m_db.rollback();
            throw DbError(e);
        }
    }

    QSqlDatabase& m_db;
    QSqlQuery m_head, m_line, m_ref, m_lot;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::BenchArgs args = bench::parseBenchArgs(argc, argv, QStringLiteral("--lines="), {10000, 1000000});
    const QList<qint64>& sizes = args.sizes;
    const QString& pg = args.pg;
    const QStringList& backends = args.backends;

    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("TAREX_HOME"))
        qputenv("TAREX_HOME", home.path().toLocal8Bit());

    bench::Collector report;
    QStringList figures;
    for (const QString& backend : backends) {
        const ServerSpec server = backend == QStringLiteral("postgres") ? ServerSpec::parse(pg) : ServerSpec{};
        if (backend == QStringLiteral("postgres") && pg.isEmpty()) {
            std::fprintf(stderr, "postgres: set TAREX_BENCH_PG to a server\n");
            continue;
        }
        double firstSave = 0, firstCpu = 0;
        for (qint64 lines : sizes) {
            const QString catalog = QStringLiteral("benchrcpt%1").arg(lines);
            try {
                if (Db::catalogExists(server, catalog))
                    Db::dropCatalog(server, catalog);
                CatalogSchema::createCatalog(server, catalog);
                auto db = Db::openCatalog(server, catalog);
                QElapsedTimer timer;
                timer.start();
                bench::SyntheticSize size;
                size.lines = lines;
                const qint64 notes = bench::generateCatalog(*db, size, kSite, kYear);
                std::printf("%s: generated %lld lines in %lld notes with their lots in %.1f s\n", qPrintable(backend),
                            lines, notes, timer.elapsed() / 1000.0);
                std::fflush(stdout);

                ReceiptStore store(*db, kSite, kYear, QStringLiteral("BENCH"));
                int serial = 0;
                GoodsReceipt saved = fiftyLines(serial++);
                store.save(saved);
                const std::string tag = QStringLiteral("/%1/%2").arg(backend).arg(lines).toStdString();
                benchmark::RegisterBenchmark(("save50" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        GoodsReceipt n = fiftyLines(serial++);
                        store.save(n);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                BareSave bare(*db);
                int bareNumber = 900000;
                benchmark::RegisterBenchmark(("bare50" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        GoodsReceipt n = fiftyLines(serial++);
                        bare.save(n, bareNumber++);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                benchmark::RegisterBenchmark(("load50" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        auto n = store.load(QStringLiteral("PH"), QStringLiteral("RM"), saved.number);
                        benchmark::DoNotOptimize(n);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
                benchmark::RunSpecifiedBenchmarks(&report);
                benchmark::ClearRegisteredBenchmarks();

                const double save = report.ms["save50" + tag];
                const double saveCpu = report.cpu["save50" + tag];
                const double load = report.ms["load50" + tag];
                const double bareSave = report.ms["bare50" + tag];
                if (firstSave == 0) {
                    firstSave = save;
                    firstCpu = saveCpu;
                }
                figures << QStringLiteral("%1 %2 lines: save %3 ms (CPU %4 ms), bare twin %5 ms, save/bare x%6; load %7 ms; "
                                          "save growth x%8 (CPU x%9)")
                               .arg(backend)
                               .arg(lines)
                               .arg(save, 0, 'f', 2)
                               .arg(saveCpu, 0, 'f', 2)
                               .arg(bareSave, 0, 'f', 2)
                               .arg(bareSave > 0 ? save / bareSave : 0, 0, 'f', 2)
                               .arg(load, 0, 'f', 2)
                               .arg(firstSave > 0 ? save / firstSave : 0, 0, 'f', 2)
                               .arg(firstCpu > 0 ? saveCpu / firstCpu : 0, 0, 'f', 2);
                db.reset();
                Db::dropCatalog(server, catalog);
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s %lld: %s\n", qPrintable(backend), lines, qPrintable(e.message()));
                benchmark::ClearRegisteredBenchmarks();
            }
        }
    }
    std::printf("\nGoal: a 50-line save under 50 ms, growing no more than x1.30 from the small catalog to the large, "
                "and within x2.00 of its bare twin.\n");
    for (const QString& f : figures)
        std::printf("%s\n", qPrintable(f));
    benchmark::Shutdown();
    return 0;
}
