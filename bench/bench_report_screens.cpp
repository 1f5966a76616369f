// The stock report screens filled offscreen over the synthetic movements catalog, on SQLite and (when
// TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL: for each screen the time from Show to a
// filled, painted grid, the program's resident memory before Show and with the grid shown, and in
// the same run the bare query that reads the same rows, every row fetched. A round ends when the event
// loop has painted the window once after Show, as it does for a user; what the last round left is run
// before the next one starts, outside its time. The bare query is timed in each round just before
// the Show, so that both meet the machine in the same state (its speed here changes from one second
// to the next by as much as the goals' margins).
//
//   bench_report_screens [--movements=1000000] [--backends=sqlite,postgres] [--reuse] [--rounds=9]
//                        [--screens=statement,older,stock,ledger,bin]   (default: every screen)
//
// Goals:
//   - the statement of a division on screen within 1 s on both back ends, and within 2x the bare
//     journal query in the same run; resident memory with it shown at most 150 MB;
//   - the older statement, itemwise and batchwise, each under 1 s at 1,000,000 movements;
//   - the material ledger on screen within 1.5x the bare union of its movements, and within 20 ms on
//     SQLite (the bin card is measured against the same goal).
// The stock as on date has no goal of its own; its figures (every lot listed, with or without stock)
// are printed beside its bare query. Each
// figure is the median of the rounds; nothing here fails on them. --reuse keeps the catalog for the
// next run and takes it up when it is there (the catalog bench_statement --reuse leaves serves too;
// for SQLite, with TAREX_HOME naming a lasting folder).
#include "BareLedger.h"
#include "BenchRun.h"
#include "SyntheticMovements.h"
#include "catalog/MovementJournal.h"
#include "catalog/Session.h"
#include "frame/DateBox.h"
#include "frame/Messages.h"
#include "reports/LedgerScreens.h"
#include "reports/ProductLedger.h"
#include "reports/StockReportForms.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace tarex;

namespace {

const QString& kSite = bench::kStatementSite;
constexpr int kYear = bench::kStatementYear;
const QString kItem = QStringLiteral("M7");
const QDate kFrom(2024, 7, 1), kTo(2024, 12, 31);
const QDate kYearStart(2024, 4, 1), kYearEnd(2025, 3, 31);

// The program's resident memory in MB.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Times `run` over the rounds (ms, the median).
double timed(int rounds, const std::function<void()>& run)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}

// Every row of a query fetched, none read.
qint64 fetchAll(Db& db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q = db.exec(sql, params);
    qint64 n = 0;
    while (q.next())
        ++n;
    return n;
}

// Runs what the last round left before the next one starts: the timers its grid started as it
// laid out its rows (the rows' heights, the scroll bars' ranges) and the repaints those post in
// turn. One pass of the event loop would leave the repaints it posts to the next round's Show. The
// passes follow one another without a pause, as a wait would let the processor slow down.
void settle()
{
    for (int pass = 0; pass < 10; ++pass)
        QApplication::processEvents();
}

// Counts the paints of a window's grids: a round is timed until its grid has been painted once after
// its Show, as the event loop paints it (a forced repaint only where none came).
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* w)
    {
        for (QAbstractItemView* grid : w->findChildren<QAbstractItemView*>())
            grid->viewport()->installEventFilter(this);
    }
    void reset() { m_paints = 0; }
    bool any() const { return m_paints > 0; }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    int m_paints = 0;
};

struct Figure {
    QString screen;
    double ms = 0, bareMs = 0, mbBefore = 0, mbAfter = 0;
    int rows = 0;
    double builderMs = 0; // the rows built without the screen
};

using bench::met;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool reuse = false;
    // A screen's first Show lays out its texts and takes its memory for the first time, and its
    // second finds the first one's rows still held: both are slower than the Shows after them, and
    // with few rounds the median falls on one of them or on a slow spell of the machine.
    int rounds = 9;
    QStringList only;
    std::vector<char*> argsLeft;
    for (int i = 0; i < argc; ++i)
        if (qstrcmp(argv[i], "--reuse") == 0)
            reuse = true;
        else if (qstrncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, atoi(argv[i] + 9));
        else if (qstrncmp(argv[i], "--screens=", 10) == 0)
            only = QString::fromLocal8Bit(argv[i] + 10).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            argsLeft.push_back(argv[i]);
    const bench::BenchArgs args =
        bench::parseBenchArgs(int(argsLeft.size()), argsLeft.data(), QStringLiteral("--movements="), {1000000});
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("TAREX_HOME"))
        qputenv("TAREX_HOME", home.path().toLocal8Bit());
    Msg::setScripted(true);
    const auto wanted = [&only](const char* screen) { return only.isEmpty() || only.contains(QLatin1String(screen)); };

    QStringList lines;
    for (const QString& backend : args.backends) {
        if (backend == QStringLiteral("postgres") && args.pg.isEmpty()) {
            std::fprintf(stderr, "postgres: set TAREX_BENCH_PG to a server\n");
            continue;
        }
        const ServerSpec server = backend == QStringLiteral("postgres") ? ServerSpec::parse(args.pg) : ServerSpec{};
        for (const qint64 size : args.sizes) {
            const QString catalog = QStringLiteral("benchstm%1").arg(size);
            try {
                Session& s = session();
                s.catalogDb = bench::statementCatalog(server, backend, size, reuse).first;
                s.firm.siteCode = kSite;
                s.firm.divCd = QStringLiteral("PH");
                s.firm.firmName = QStringLiteral("BENCH");
                s.curYear = QStringLiteral("2024-2025");
                s.yearCode = QString::number(kYear);
                Db& db = s.catalogConn();

                // The bare queries: the division's journal summed per lot up to the period's end; the
                // division's lots with stock; the material's movements of the year.
                const QString bareJournal =
                    QStringLiteral("SELECT J.LotID, SUM(J.Qty) FROM %1 J WHERE J.LotID IN (SELECT K.LotID FROM %2 K JOIN MstItem D "
                                   "ON D.ItmCD = K.ItmCD WHERE D.DivCD = ? AND K.DepCD = ?) AND J.VrDate <= ? GROUP BY J.LotID")
                        .arg(MovementJournal::kMoveTable, MovementJournal::kKeyTable);
                const QVariantList journalParams{QStringLiteral("PH"), kSite, dateParam(kTo)};
                const auto bareStatement = [&] { fetchAll(db, bareJournal, journalParams); };
                const QString bareStock =
                    QStringLiteral("SELECT L.DepCD, L.ItmCD, L.MfgCD, L.PartyCD, L.Batch, L.Mfg, L.Exp, L.SRNNo, L.SRNDt, L.ARNo, "
                                   "L.ARDt, L.ClStc FROM plntstock L JOIN MstItem I ON I.ItmCD = L.ItmCD WHERE I.DivCD = ? "
                                   "AND L.DepCD = ? ORDER BY L.ItmCD, L.SRNDt, L.Batch, L.ARNo");
                const QVariantList ledgerParams = bench::bareLedgerParams(kItem, kYearStart, kYearEnd, kYear);

                QList<Figure> figures;
                StockSelection selection;
                selection.yearStart = kYearStart;
                selection.from = kFrom;
                selection.to = kTo;
                selection.yearCode = kYear;
                selection.site = kSite;
                selection.fromDivision = selection.toDivision = QStringLiteral("PH");
                selection.materialType = QStringLiteral("RM");
                // A screen opened, its grid filled by `show` and painted, the rounds' median; in each
                // round before the Show, `bare` timed `bareRuns` times (the median of all of them); the
                // memory read before the first Show and with the last one's grid shown; then the same
                // rows built by `build` alone, without the screen.
                const auto screen = [&](const QString& name, QWidget* w, const std::function<void()>& show,
                                        const std::function<int()> rowCount, const std::function<void()>& bare, int bareRuns,
                                        const std::function<void()>& build) {
                    w->resize(1280, 800);
                    w->show();
                    QApplication::processEvents();
                    Figure f{name, 0, 0, residentMb(), 0, 0, 0};
                    PaintCount painted(w);
                    std::vector<double> ms, bareMs;
                    for (int i = 0; i < rounds; ++i) {
                        for (int b = 0; b < bareRuns; ++b)
                            bareMs.push_back(timed(1, bare));
                        settle(); // what the last round left, untimed
                        painted.reset();
                        QElapsedTimer t;
                        t.start();
                        show();
                        QApplication::processEvents(); // the window painted as the event loop paints it
                        if (!painted.any())
                            w->repaint();
                        ms.push_back(double(t.nsecsElapsed()) / 1e6);
                    }
                    f.ms = median(ms);
                    f.bareMs = median(bareMs);
                    f.mbAfter = residentMb();
                    f.rows = rowCount();
                    delete w;
                    QApplication::processEvents();
                    f.builderMs = timed(rounds, build);
                    figures << f;
                };

                if (wanted("statement")) {
                    auto* f = new StockStatement;
                    f->dtpfrom->setDate(kFrom);
                    f->dtpto->setDate(kTo);
                    f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
                    screen(QStringLiteral("statement"), f, [f] { f->ShowStatement(); }, [f] { return f->SGrid->rowCount(); },
                           bareStatement, 1, [&] { stockStatementReport(db, selection); });
                }
                for (const bool batchwise : {false, true}) {
                    if (!wanted("older"))
                        break;
                    auto* f = new PlntStkStm;
                    f->dtpfrom->setDate(kFrom);
                    f->dtpto->setDate(kTo);
                    f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
                    (batchwise ? f->OptBatch : f->OptItm)->setChecked(true);
                    screen(batchwise ? QStringLiteral("older batchwise") : QStringLiteral("older itemwise"), f,
                           [f] { f->ShowStatement(); }, [f] { return f->SGrid->rowCount(); }, bareStatement, 1, [&] {
                               batchwise ? batchwiseStatementReport(db, selection) : itemwiseStatementReport(db, selection);
                           });
                }
                if (wanted("stock")) {
                    auto* f = new PlntStockAsOnDt;
                    f->CmbFDiv->setCurrentIndex(f->CmbFDiv->findText(QStringLiteral("PH")));
                    f->CmbTDiv->setCurrentIndex(f->CmbTDiv->findText(QStringLiteral("PH")));
                    f->ChkW0->setChecked(true); // the generated lots' closing stock is not kept: every lot listed
                    const auto bare = [&] { fetchAll(db, bareStock, {QStringLiteral("PH"), kSite}); };
                    StockSelection now = selection;
                    now.withZeroStock = true;
                    screen(QStringLiteral("stock as on date"), f,
                           [f] {
                               f->BuildCurrentStock();
                               f->ToggleDetailSummary(); // the detail, one row per lot
                           },
                           [f] { return f->SGrid->rowCount(); }, bare, 1, [&] { buildCurrentStock(db, now); });
                }
                for (const bool binCard : {false, true}) {
                    if (!wanted(binCard ? "bin" : "ledger"))
                        continue;
                    LedgerScreen* f = binCard ? static_cast<LedgerScreen*>(new BinCard) : new PlntItemLedger;
                    f->takeMaterial(kItem);
                    f->dtpfrom->setDate(kYearStart);
                    f->dtpto->setDate(kYearEnd);
                    const auto bare = [&] { fetchAll(db, bench::bareLedgerSql(), ledgerParams); };
                    const LedgerRequest request{.itemCode = kItem, .from = kYearStart, .to = kYearEnd, .yearCode = kYear, .lot = {}};
                    screen(binCard ? QStringLiteral("bin card") : QStringLiteral("material ledger"), f, [f] { f->showLedger(); },
                           [f] { return int(f->result().lines.size()); }, bare, 3,
                           [&] { binCard ? BuildBinCard(db, request) : BuildProductLedger(db, request); });
                }

                for (const Figure& f : figures) {
                    const double ratio = f.bareMs > 0 ? f.ms / f.bareMs : 0;
                    QString goal;
                    if (f.screen == QLatin1String("statement"))
                        goal = QStringLiteral("goal <= 1000 ms: %1; <= 2x bare: %2; <= 150 MB shown: %3")
                                   .arg(met(f.ms <= 1000), met(ratio <= 2), met(f.mbAfter <= 150));
                    else if (f.screen.startsWith(QLatin1String("older")))
                        goal = QStringLiteral("goal under 1000 ms: %1").arg(met(f.ms < 1000));
                    else if (f.screen == QLatin1String("material ledger") || f.screen == QLatin1String("bin card"))
                        goal = QStringLiteral("goal <= 1.5x bare: %1%2")
                                   .arg(met(ratio <= 1.5),
                                        backend == QLatin1String("sqlite") ? QStringLiteral("; <= 20 ms on SQLite: ") + met(f.ms <= 20)
                                                                           : QString());
                    else
                        goal = QStringLiteral("no goal stated");
                    lines << QStringLiteral("%1 %2 movements, %3: %4 ms to a filled grid (%5 rows; the rows alone %11 ms), "
                                            "bare query %6 ms, x%7; resident %8 MB before, %9 MB shown; %10")
                                 .arg(backend)
                                 .arg(size)
                                 .arg(f.screen)
                                 .arg(f.ms, 0, 'f', 1)
                                 .arg(f.rows)
                                 .arg(f.bareMs, 0, 'f', 1)
                                 .arg(ratio, 0, 'f', 2)
                                 .arg(f.mbBefore, 0, 'f', 1)
                                 .arg(f.mbAfter, 0, 'f', 1)
                                 .arg(goal)
                                 .arg(f.builderMs, 0, 'f', 1);
                    std::printf("%s\n", qPrintable(lines.last()));
                    std::fflush(stdout);
                }
                s.catalogDb.reset();
                if (!reuse)
                    Db::dropCatalog(server, catalog);
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s %lld: %s\n", qPrintable(backend), size, qPrintable(e.message()));
            }
        }
    }
    std::printf("\nGoals: the division statement on screen <= 1 s on both back ends and <= 2x the bare journal query, "
                "<= 150 MB resident with it shown; the older statement, both forms, under 1 s at 1,000,000 movements; "
                "the ledger on screen <= 1.5x the bare union of its movements, <= 20 ms on SQLite.\n");
    for (const QString& l : lines)
        std::printf("%s\n", qPrintable(l));
    return 0;
}
