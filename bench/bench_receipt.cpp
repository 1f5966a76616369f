// Save and load of a 50-line goods receipt note on synthetic catalogs of different sizes, from an
// empty catalog up, on SQLite and (when TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL.
//
//   bench_receipt [--lines=0,1000000] [--rounds=30] [--backends=sqlite,postgres] [Google Benchmark flags]
//
// Each round saves one note through the store and writes the same rows bare, one after the other, so
// that both meet the machine in the same state, the one first in a round second in the next. Both
// clocks time the same work: the note numbered and written in one transaction. The bare write is what
// a database engineer would write: in one transaction the series' lock on a server (the save takes it
// there to number a note while other workstations save) and its next number, the header, then the
// lines and the reference rows each in one statement of 50 rows, and the lots summed per key first and
// added by one upsert, every statement prepared once. The ratio save/bare is taken round by round and
// printed as min/median/max.
//
// Goals: a 50-line save within 1.5x the bare write (the median round); its growth from the empty
// catalog to the largest within the bare write's growth x 1.2; on PostgreSQL a 50-row insert of
// receipt lines with the movement journal's triggers within 2x the same insert without them, each
// round's lines a note of their own in the block's transaction, rolled back after the block (printed
// on SQLite too; a savepoint rolled back there after a change of triggers read the schema again).
// The triggers are dropped for a block of rounds and are back for the next, alternately, never
// inside a round: a change to a table's triggers makes the server plan every statement on the table
// again, and the next insert paid that planning (the 50-row insert of 2,050 values), which a save
// never meets. Each block's first insert is untimed. The time the store takes to load the saved note back is printed too, as the note's
// reload (no goal). The figures are printed at the end with the machine's load (/proc/loadavg), each
// goal met or NOT met, with a profile of the rounds (Profile, BenchRun.h) where not; nothing here
// fails on them.
#include "BareRun.h"
#include "BenchRun.h"
#include "SyntheticCatalog.h"
#include "catalog/CatalogSchema.h"
#include "catalog/MovementJournal.h"
#include "receipt/ReceiptStore.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <QMap>
#include <map>
#include <memory>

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
        l.batch = QStringLiteral("N%1-%2").arg(serial).arg(i % 40); // a lot of its own for each line (the materials differ)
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

// The bare write of a note, beside the store's save: statements prepared once, each writing all of its
// table's rows at once, with every column the save writes for a line and a lot.
class BareSave {
public:
    explicit BareSave(Db& db)
        : m_db(db.connection()), m_server(db.backend() != Backend::Sqlite), m_lock(m_db), m_number(m_db), m_head(m_db), m_lines(m_db),
          m_refs(m_db)
    {
        // The series' lock, with the bound on its wait, and its last number, by the columns of its
        // unique key, as the save reads it.
        if (m_server)
            prepare(m_lock, QStringLiteral("SELECT set_config('lock_timeout', '5000', true), pg_advisory_xact_lock(?)"));
        prepare(m_number, QStringLiteral("SELECT MAX(VRNo) FROM PurMPlnt WHERE DivCD = ? AND TrnType = 10 AND billtype = ? AND AcYr = ?"));
        prepare(m_head, QStringLiteral("INSERT INTO PurMPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, BillNo, Accode, BillType, "
                                       "TaxType, TSr, Tot_GrossAmt, Tot_SGstAmt, Tot_CGstAmt, Tot_IGstAmt, FreightType, "
                                       "Freight_Amt, OthPM_Amt, Net_Amt, Add_By, Add_Dt, DepCD) VALUES (10, ?, ?, ?, ?, ?, ?, ?, "
                                       "'V', -99, ?, ?, ?, ?, 'P', ?, ?, ?, 'BENCH', '', ?)"));
        // Every column the note's line holds, as the save writes it.
        prepare(m_lines, QStringLiteral("INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, HSNCD, MfgCD, "
                                        "PartyCD, Batch, Exp, Mfg, Rate, FrgRate, OthRate, LPRate, DQty, Qty, Gross_Amt, ARNo, ARDt, "
                                        "Assay, LodWat, Extra, Remark, SGstP, SGstR, CGstP, CGstR, IGstP, IGstR, OMat, SRNNo, SRNDt, "
                                        "smpno, smpdt, LblReq, altlock, ClQty) VALUES ")
                               + values(QStringLiteral("(?, ?, 10, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                                        kLines));
        prepare(m_refs, QStringLiteral("INSERT INTO invref (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, ItmCD, Batch, Exp, Mfg, "
                                       "Accode, VRDate) VALUES ")
                              + values(QStringLiteral("(?, ?, 10, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), kLines));
    }

    // Numbers the note and writes it in one transaction; returns its number.
    int save(GoodsReceipt& n)
    {
        computeReceiptAmounts(n);
        if (!m_db.transaction())
            throw DbError(m_db.lastError().text());
        if (m_server) {
            run(m_lock, {qint64(0x7e5e7a11)});
            m_lock.finish();
        }
        run(m_number, {n.division, n.billType, kYear});
        const int number = (m_number.next() ? m_number.value(0).toInt() : 0) + 1;
        m_number.finish();
        const NoteTotals& t = n.totals;
        run(m_head, {n.division, kYear, number, n.voucherDate, n.billNo, n.supplier, n.billType, t.gross, t.sgst, t.cgst, t.igst,
                     t.freight, t.other, t.net, kSite});
        lines(n, number);
        QVariantList refs;
        for (const ReceiptLine& l : n.lines)
            refs << n.division << kSite << kYear << number << n.billType << l.itemCode << l.batch << l.exp << l.mfg << n.supplier
                 << n.voucherDate;
        run(m_refs, refs);
        // The lots, each once with the lines' quantities summed.
        QMap<QString, std::pair<const ReceiptLine*, double>> lots;
        for (const ReceiptLine& l : n.lines) {
            auto& lot = lots[QStringList{l.itemCode, QString::number(l.mfgCode), l.batch, l.exp, l.mfg, l.arNo}.join(QChar(0x1f))];
            lot = {&l, lot.second + l.qty};
        }
        QVariantList lotValues;
        for (const auto& [l, qty] : lots)
            lotValues << l->itemCode << l->mfgCode << l->partyCode << l->batch << l->mfg << l->exp << l->rate << l->charges.landedRate
                      << qty << kSite << number << n.voucherDate << l->arNo << l->arDate << l->assay << l->lodWat << l->extra;
        QSqlQuery& upsert = lotsOf(int(lots.size()));
        run(upsert, lotValues);
        if (!m_db.commit())
            throw DbError(m_db.lastError().text());
        return number;
    }

    // The note's lines alone, in the caller's transaction: one statement of 50 rows.
    void lines(const GoodsReceipt& n, int number)
    {
        QVariantList v;
        int sr = 0;
        for (const ReceiptLine& l : n.lines)
            v << n.division << kSite << kYear << number << n.billType << ++sr << l.itemCode << l.hsnCode << l.mfgCode << l.partyCode
              << l.batch << l.exp << l.mfg << l.rate << l.charges.freightPerUnit << l.charges.otherPerUnit << l.charges.landedRate
              << l.docQty << l.qty << l.amounts.amount << l.arNo << l.arDate << l.assay << l.lodWat << l.extra << l.remark
              << l.gst.sgst << l.amounts.sgst << l.gst.cgst << l.amounts.cgst << l.gst.igst << l.amounts.igst
              << (l.ownMaterial ? 1 : 0) << number << n.voucherDate << l.sampleNo << n.voucherDate << l.labels;
        run(m_lines, v);
    }

    static constexpr int kLines = 50;

private:
    static QString values(const QString& row, int count)
    {
        QStringList rows;
        for (int i = 0; i < count; ++i)
            rows << row;
        return rows.join(QStringLiteral(", "));
    }
    void prepare(QSqlQuery& q, const QString& sql)
    {
        if (!q.prepare(sql))
            throw DbError(q.lastError().text());
    }
    // The lots' upsert for `count` lots, prepared once for each count.
    QSqlQuery& lotsOf(int count)
    {
        auto& q = m_lots[count];
        if (!q) {
            q = std::make_unique<QSqlQuery>(m_db);
            // Every column a new lot holds, as the save writes it.
            prepare(*q, QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, PartyCD, Batch, Mfg, Exp, grrate, Rate, InStc, DepCD, "
                                       "SRNNo, SRNDt, ARNo, ARDt, Assay, LodWat, Extra, QCTestStc, OPStc, ClStc, smpno, smpdt, "
                                       "revision) VALUES ")
                            + values(QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, NULL, 0)"), count)
                            + QStringLiteral(" ON CONFLICT (ItmCD, DepCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt) "
                                             "DO UPDATE SET InStc = ROUND(plntstock.InStc + excluded.InStc, 3)"));
        }
        return *q;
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
    bool m_server;
    QSqlQuery m_lock, m_number, m_head, m_lines, m_refs;
    std::map<int, std::unique_ptr<QSqlQuery>> m_lots;
};

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 30;
    std::vector<char*> argsLeft;
    for (int i = 0; i < argc; ++i)
        if (qstrncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(3, atoi(argv[i] + 9));
        else
            argsLeft.push_back(argv[i]);
    const bench::BenchArgs args =
        bench::parseBenchArgs(int(argsLeft.size()), argsLeft.data(), QStringLiteral("--lines="), {0, 1000000});
    const QList<qint64>& sizes = args.sizes;

    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("TAREX_HOME"))
        qputenv("TAREX_HOME", home.path().toLocal8Bit());

    bench::Collector report;
    QStringList figures;
    for (const QString& backend : args.backends) {
        const ServerSpec server = backend == QStringLiteral("postgres") ? ServerSpec::parse(args.pg) : ServerSpec{};
        if (backend == QStringLiteral("postgres") && args.pg.isEmpty()) {
            std::fprintf(stderr, "postgres: set TAREX_BENCH_PG to a server\n");
            continue;
        }
        double firstSave = 0, firstBare = 0;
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
                std::printf("%s: generated %lld lines in %lld notes with their lots in %.1f s\n", qPrintable(backend), lines, notes,
                            timer.elapsed() / 1000.0);
                std::fflush(stdout);

                ReceiptStore store(*db, kSite, kYear, QStringLiteral("BENCH"));
                BareSave bare(*db);
                int serial = 0;
                GoodsReceipt saved = fiftyLines(serial++);
                store.save(saved);
                {
                    GoodsReceipt n = fiftyLines(serial++);
                    bare.save(n); // both warm before the first round
                }
                const std::string tag = QStringLiteral("/%1/%2").arg(backend).arg(lines).toStdString();
                // Each a note of its own, numbered in its transaction (the bare write takes the series'
                // next number as the store does); the save first in even rounds, the bare write in odd.
                std::vector<double> saveMs, bareMs;
                bench::Profile saveProfile, bareProfile;
                int round = 0;
                // A new note written by `write`, timed into `ms` and `profile`.
                const auto timed = [&](const std::function<void(GoodsReceipt&)>& write, std::vector<double>& ms,
                                       bench::Profile& profile) {
                    GoodsReceipt n = fiftyLines(serial++);
                    const auto usage = bench::Profile::Usage::now();
                    QElapsedTimer t;
                    t.start();
                    write(n);
                    ms.push_back(msSince(t));
                    profile.add(ms.back(), usage);
                };
                const auto timeSave = [&] { timed([&](GoodsReceipt& n) { store.save(n); }, saveMs, saveProfile); };
                const auto timeBare = [&] { timed([&](GoodsReceipt& n) { bare.save(n); }, bareMs, bareProfile); };
                benchmark::RegisterBenchmark(("save50_and_bare50_in_turn" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        if (round++ % 2 == 0) {
                            timeSave();
                            timeBare();
                        } else {
                            timeBare();
                            timeSave();
                        }
                        state.SetIterationTime(saveMs.back() / 1000.0);
                    }
                })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds);
                // The lines alone, with the journal's triggers and without them, in blocks of rounds:
                // the triggers dropped in a block's transaction, which is rolled back after it; each
                // round's lines a note of their own; the block's first insert untimed.
                std::vector<double> withTriggers, withoutTriggers;
                bench::Profile triggerProfile;
                constexpr int kBlock = 5;
                const auto block = [&](bool triggers, int count) {
                    Transaction outer(*db);
                    if (!triggers)
                        MovementJournal::removeTriggers(*db);
                    for (int i = 0; i <= count; ++i) {
                        const GoodsReceipt n = fiftyLines(serial++);
                        const auto usage = bench::Profile::Usage::now();
                        QElapsedTimer clock;
                        clock.start();
                        bare.lines(n, 990000 + i);
                        if (i > 0)
                            (triggers ? withTriggers : withoutTriggers).push_back(msSince(clock));
                        if (i > 0 && triggers)
                            triggerProfile.add(withTriggers.back(), usage);
                    }
                };
                benchmark::RegisterBenchmark(("insert50_with_then_without_triggers" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        block(true, kBlock);
                        block(false, kBlock);
                        state.SetIterationTime(withTriggers.back() / 1000.0);
                    }
                })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(std::max(1, rounds / kBlock));
                benchmark::RegisterBenchmark(("load50" + tag).c_str(), [&](benchmark::State& state) {
                    for (auto _ : state) {
                        auto n = store.load(QStringLiteral("PH"), QStringLiteral("RM"), saved.number);
                        benchmark::DoNotOptimize(n);
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
                benchmark::RunSpecifiedBenchmarks(&report);
                benchmark::ClearRegisteredBenchmarks();

                const bench::Spread save = bench::spread(saveMs), bareSave = bench::spread(bareMs);
                const bench::Spread ratio = bench::spread(bench::ratios(saveMs, bareMs));
                const bench::Spread triggerRatio = bench::spread(bench::ratios(withTriggers, withoutTriggers));
                if (firstSave == 0) {
                    firstSave = save.median;
                    firstBare = bareSave.median;
                }
                const double growth = firstSave > 0 ? save.median / firstSave : 0;
                const double bareGrowth = firstBare > 0 ? bareSave.median / firstBare : 0;
                const bool saveMet = ratio.median <= 1.5, triggersMet = triggerRatio.median <= 2;
                QString line = QStringLiteral("%1 %2 lines, %3 rounds (min/median/max), the save and the bare write in turn: "
                                              "a 50-line note's save %4 ms, its bare write %5 ms (each numbered in its "
                                              "transaction), save/bare x%6, goal <= 1.5x: %7%8; "
                                              "50-row insert of receipt lines with the journal's triggers %9 ms, without %10 ms, "
                                              "x%11, goal <= 2x%12: %13%14; the note's reload by the store %15 ms (no goal); %16")
                                   .arg(backend)
                                   .arg(lines)
                                   .arg(rounds)
                                   .arg(save.text(2), bareSave.text(2), ratio.text(2), bench::met(saveMet),
                                        saveMet ? QString()
                                                : QStringLiteral(" (the save's %1; the bare write's %2)").arg(saveProfile.text(), bareProfile.text()))
                                   .arg(bench::spread(withTriggers).text(2), bench::spread(withoutTriggers).text(2),
                                        triggerRatio.text(2),
                                        backend == QLatin1String("postgres") ? QString() : QStringLiteral(", stated for PostgreSQL"),
                                        bench::met(triggersMet), bench::profileIfNot(triggersMet, triggerProfile))
                                   .arg(report.ms["load50" + tag], 0, 'f', 2)
                                   .arg(bench::machineLoad());
                if (lines != sizes.first()) {
                    const bool growthMet = growth <= bareGrowth * 1.2;
                    line += QStringLiteral("; growth of the save from %1 lines: x%2, of the bare write x%3, goal <= bare x 1.2 = x%4: %5%6")
                                .arg(sizes.first())
                                .arg(growth, 0, 'f', 2)
                                .arg(bareGrowth, 0, 'f', 2)
                                .arg(bareGrowth * 1.2, 0, 'f', 2)
                                .arg(bench::met(growthMet), bench::profileIfNot(growthMet, saveProfile));
                }
                figures << line;
                db.reset();
                Db::dropCatalog(server, catalog);
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s %lld: %s\n", qPrintable(backend), lines, qPrintable(e.message()));
                benchmark::ClearRegisteredBenchmarks();
            }
        }
    }
    std::printf("\nGoals: a 50-line save <= 1.5x the multi-row bare write of the same rows, each numbered in its transaction, "
                "timed in turn; its growth from an empty catalog to 1,000,000 lines <= the bare write's growth x 1.2; a 50-row "
                "insert on PostgreSQL with the journal's triggers <= 2x without.\n");
    for (const QString& f : figures)
        std::printf("%s\n", qPrintable(f));
    benchmark::Shutdown();
    return 0;
}
