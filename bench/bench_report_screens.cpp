// The stock report screens as a user meets them, offscreen over the synthetic movements catalog, on
// SQLite and (when TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL: the figures these
// reports' goals are judged by (bench_statement times the builders alone and judges none). Each round
// opens the screen anew (its opening untimed), clicks Show as soon as the screen has painted, as a
// user who presses it at once does (whatever the screen started at its opening still running), and
// stops the clock at the end of the last paint the Show caused: the event loop runs on until no widget or window has had an event for a
// while (the rows built, the grid laid out, the update timers run and the paints ended), and the time
// is that of the end of the last paint. The bench first proves its clock on a widget whose paint
// takes a known time (it stops if the clock stops before that paint has ended). The material ledger
// and the bin card alternate two materials round by round, one with opening lots only and one whose
// lots came in by receipt (rows of several text lines, sized to their contents), and are timed a
// second time on one screen kept open, choosing the other material before each Show (what the choice
// painted is on the screen before the click, as it is for a user).
//
// References. The statements' and the stock as on date's bare queries are timed as a database
// engineer times them in the database's shell (BareRun.h: SQLite's own step loop through its C API,
// libpq as psql runs it) on the program's connection, in the same rounds as the Shows, in turn before
// the screen is opened and after its Show, so that neither always meets the machine as the other
// left it. The ledger's and the bin card's reference is what their screen does without the
// program: the database's shell (sqlite3, psql) started to print the same rows to a file (the bare
// query of BareLedger.h, the ledger's with its opening lines), plus a bare QTableView painting the same
// visible cells once; it runs in the same rounds, before the screen is opened in one round and after
// its Show in the next. The rows the screen shows and those of the bare query are counted and
// compared. Ratios are taken round by round; each figure is printed as min/median/max over the rounds,
// each goal judged on the median round and on the slowest, met or NOT met, with a profile of the
// Shows where not (the click's own work to its
// return, then this process's CPU, page faults and waits: Profile, BenchRun.h). Each screen's first
// Show in the process is one of the rounds judged (a user meets it), printed apart as well; the
// statement's is the first after the program started (each back end runs in a process of its own, on a
// catalog connection opened anew as at login). The machine's load
// (/proc/loadavg, the last minute) is printed beside each figure.
//
//   bench_report_screens [--movements=1000000] [--backends=sqlite,postgres] [--reuse] [--rounds=9]
//                        [--screens=statement,older,stock,ledger,bin]   (default: every screen) [--skew]
//
// --skew takes the skewed catalog (benchstmskew<movements>: M1 holds every tenth lot and about a
// tenth of the movements, SyntheticMovements.h) and the ledger and the bin card alternate M1 with a
// light material (M7); on a server each screen's line then gives, for each of the two materials, the
// server's planning and execution of the largest statement kept prepared with the generic plan
// against the custom plan (whether a plan made once for any material serves the heavy one).
//
// Goals (the median round and the slowest, each judged; nothing here fails on them):
//   - the division statement on screen <= 1 s on both back ends (its first Show after start among
//     the rounds; bench_first_statement starts a process for each first Show), and <= 1.5x the
//     statement's eleven sums per lot as one bare query (the journal's sum per lot printed beside
//     it); resident memory with it shown <= 150 MB. A large plant's year: at 3,000,000 movements
//     (150,000 lots) the same within 1 s and 1.5x, resident <= 250 MB; at 10,000,000 (500,000 lots)
//     <= 1.5x the eleven sums and resident <= 400 MB (its time printed, not judged against 1 s);
//   - the older statement, itemwise and batchwise, each <= 1 s;
//   - the stock as on date (its lots with stock, in the detail grid) <= 2x its bare query, resident
//     memory with it shown <= 150 MB;
//   - the material ledger and the bin card, on a newly opened screen and after choosing another
//     material: <= 20 ms on both back ends at load <= 4, and <= 1.5x their reference (the
//     shell printing the same rows to a file + a bare view painting the same visible cells once).
// A server's figures at 3,000,000 movements depend on whether its shared memory has huge pages
// (README: each new server process, a kept reader's first statement's, faults in the shared memory
// it touches page by page).
// --reuse keeps the catalog for the next run and takes it up when it is there (the catalog
// bench_statement --reuse leaves serves too; for SQLite, with TAREX_HOME naming a lasting folder).
#include "frame/GuardedApplication.h" // tunePaintingThreads
#include "BareLedger.h"
#include "BareRun.h"
#include "BenchRun.h"
#include "ScreenClock.h"
#include "SyntheticMovements.h"
#include "catalog/Session.h"
#include "frame/Messages.h"
#include "platform/Heap.h"
#include "reports/LedgerScreens.h"
#include "reports/ProductLedger.h"
#include "reports/StockReportForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QHeaderView>
#include <QMap>
#include <QRadioButton>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace tarex;

namespace {

const QString& kSite = bench::kStatementSite;
constexpr int kYear = bench::kStatementYear;
// Lot i of the synthetic catalog is of material i % 2000 + 1: the even lots have an opening, the odd
// ones came in by receipt and were released, so M7 has openings only and M8 receipts only.
const QStringList kItems{QStringLiteral("M7"), QStringLiteral("M8")};
// On the skewed catalog: the heavy material and a light one whose lots, as the heavy one's, have openings.
const QStringList kSkewItems{bench::kHeavyMaterial, QStringLiteral("M7")};
const QDate kFrom(2024, 7, 1), kTo(2024, 12, 31);
const QDate kYearStart(2024, 4, 1), kYearEnd(2025, 3, 31);

using bench::residentMb;

using bench::ClockedApplication;
ClockedApplication* clocked() { return ClockedApplication::instance(); }
void settle() { bench::settleScreens(); }

// A screen opened and settled (untimed), ready for its Show.
void open(QWidget* w)
{
    w->resize(1280, 800);
    w->show();
    settle();
}

double timedShow(QWidget* w, const std::function<void()>& show, double* returnedMs = nullptr)
{
    return bench::timedShowOf(w, show, returnedMs);
}

// A widget whose paint takes `paintMs`, the clock's proof: a click that asks for its paint must
// stop the clock after the paint has ended.
class SlowPaint : public QWidget {
public:
    explicit SlowPaint(int paintMs) : m_paintMs(paintMs) {}
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QThread::msleep(m_paintMs);
        QPainter(this).drawText(rect(), Qt::AlignCenter, QString::number(++paints));
    }

private:
    int m_paintMs;
};

// The clock on a widget painting 40 ms, three rounds: each must stop between the paint's end and a
// little after it. Prints the rounds; false when a round does not.
bool clockProven()
{
    constexpr int kPaintMs = 40;
    QWidget window;
    auto* slow = new SlowPaint(kPaintMs);
    auto* box = new QVBoxLayout(&window);
    box->addWidget(slow);
    window.resize(400, 300);
    window.show();
    settle();
    QStringList rounds;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        const int before = slow->paints;
        const double ms = timedShow(&window, [slow] { slow->update(); });
        ok = ok && slow->paints > before && ms >= kPaintMs && ms < kPaintMs + 30;
        rounds << QString::number(ms, 'f', 1);
    }
    std::printf("clock check: a widget whose paint takes %d ms, updated by the click: %s ms in 3 rounds (%s); %s\n", kPaintMs,
                qPrintable(rounds.join(QStringLiteral(", "))), qPrintable(bench::machineLoad()),
                ok ? "the clock stops after the paint" : "the clock does NOT stop after the paint: no figures taken");
    std::fflush(stdout);
    return ok;
}

// One screen's rounds.
struct Rounds {
    QString screen;
    std::vector<double> ms, bareMs, otherBareMs; // per round; otherBareMs: a second bare query
    std::vector<double> returnedMs;                // per round: the Show's click to its return
    bench::Profile profile;                        // per round: the Show's
    double firstMs = 0;                            // the first Show of the screen in this process
    double mbBefore = 0, mbShown = 0;              // before the first Show; the most with one shown
    int rows = 0;
    QString load;                                  // the machine's, once the rounds are done
    // On a server, the statements the Shows ran through the server's client library (Db::startRows),
    // by text: the values of the last run and each run's time to its first row.
    struct Statement {
        QVariantList params;
        QList<QVariantList> paramSets; // each run's values, each once
        std::vector<double> firstRowMs;
    };
    QHash<QString, Statement> statements;
    bench::Spread spread() const { return bench::spread(ms); }
    bench::Spread ratio() const { return bench::spread(bench::ratios(ms, bareMs)); }
    // Where the Shows' time went, printed beside a goal that is not met.
    QString profileText() const
    {
        return QStringLiteral("profile: the click's own work to its return (the rows built) %1 ms, the layouts and paints "
                              "after it the rest; %2")
            .arg(bench::spread(returnedMs).text(), profile.text());
    }
    QString profileIfNot(bool ok) const { return ok ? QString() : QStringLiteral(" (") + profileText() + QStringLiteral(")"); }
};

// The cells a report grid shows, taken to be painted by a bare view: every row's texts, the grid's
// headings, column widths, row heights, font and size.
struct GridCells {
    QList<QStringList> rows;
    QStringList headings;
    QList<int> widths, heights;
    QFont font;
    QSize size;
    bool rowHeadings = false;
};
GridCells cellsOf(const QTableView* grid)
{
    GridCells g;
    const QAbstractItemModel* m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c) {
        g.headings << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        g.widths << (grid->isColumnHidden(c) ? 0 : grid->columnWidth(c));
    }
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList texts;
        for (int c = 0; c < m->columnCount(); ++c)
            texts << m->data(m->index(r, c), Qt::DisplayRole).toString();
        g.rows << texts;
        g.heights << grid->rowHeight(r);
    }
    g.font = grid->font();
    g.size = grid->size();
    g.rowHeadings = grid->verticalHeader()->isVisible();
    return g;
}

// A bare QTableView of Qt's own model and delegate, shown with the same cells at the same sizes (a
// window that takes no activation, as a tool tip, so that the screen stays the active window), and
// painting them once: the time (ms) from asking for the paint to its end.
double barePaintMs(const GridCells& g)
{
    QStandardItemModel model(int(g.rows.size()), int(g.headings.size()));
    model.setHorizontalHeaderLabels(g.headings);
    for (int r = 0; r < g.rows.size(); ++r)
        for (int c = 0; c < g.rows[r].size(); ++c)
            model.setItem(r, c, new QStandardItem(g.rows[r][c]));
    QTableView view;
    view.setWindowFlags(Qt::ToolTip);
    view.setFont(g.font);
    view.setModel(&model);
    view.verticalHeader()->setVisible(g.rowHeadings);
    for (int c = 0; c < g.widths.size(); ++c)
        view.setColumnWidth(c, g.widths[c]);
    for (int r = 0; r < g.heights.size(); ++r)
        view.setRowHeight(r, g.heights[r]);
    view.resize(g.size);
    view.show();
    settle();
    const double ms = timedShow(&view, [&view] { view.viewport()->update(); });
    view.hide();
    settle();
    return ms;
}

using bench::met;

// A goal judged on the median round and on the slowest: "median met, slowest NOT met".
QString judged(const bench::Spread& s, double goal)
{
    return QStringLiteral("median %1, slowest %2").arg(met(s.median <= goal), met(s.max <= goal));
}
bool allMet(const bench::Spread& s, double goal) { return s.median <= goal && s.max <= goal; }

// Runs each back end in a process of its own, so that each meets its first Show as a program just
// started does; returns whether it did.
bool runEachBackendApart(int argc, char** argv, const QStringList& backends)
{
    if (backends.size() < 2)
        return false;
    for (const QString& backend : backends) {
        QStringList args;
        for (int i = 1; i < argc; ++i)
            if (qstrncmp(argv[i], "--backends=", 11) != 0)
                args << QString::fromLocal8Bit(argv[i]);
        args << QStringLiteral("--backends=") + backend;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), args);
        child.waitForFinished(-1);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    tarex::tuneHeap(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ClockedApplication app(argc, argv);
    tarex::tunePaintingThreads(); // as the program does
    QApplication::setCursorFlashTime(0); // no blinking text cursor paints after a Show
    bool reuse = false, skew = false;
    int rounds = 9;
    QStringList only;
    std::vector<char*> argsLeft;
    for (int i = 0; i < argc; ++i)
        if (qstrcmp(argv[i], "--reuse") == 0)
            reuse = true;
        else if (qstrcmp(argv[i], "--skew") == 0)
            skew = true;
        else if (qstrncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(2, atoi(argv[i] + 9));
        else if (qstrncmp(argv[i], "--screens=", 10) == 0)
            only = QString::fromLocal8Bit(argv[i] + 10).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            argsLeft.push_back(argv[i]);
    const bench::BenchArgs args =
        bench::parseBenchArgs(int(argsLeft.size()), argsLeft.data(), QStringLiteral("--movements="), {1000000});
    if (runEachBackendApart(argc, argv, args.backends))
        return 0;
    if (!clockProven())
        return 1;
    QTemporaryDir home;
    const QString printed = home.filePath(QStringLiteral("printed-rows.txt")); // where a shell prints the rows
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
        const bool sqlite = backend == QLatin1String("sqlite");
        const ServerSpec server = sqlite ? ServerSpec{} : ServerSpec::parse(args.pg);
        shareHeapAmongThreads(!server.embedded()); // as the program does for its firm
        for (const qint64 size : args.sizes) {
            const QString catalog = bench::statementCatalogName(size, skew);
            try {
                Session& s = session();
                // The program's catalog connection is opened at login: one of its own, not the one
                // that generated (or looked over) the catalog and read its tables.
                bench::statementCatalog(server, backend, size, reuse, skew);
                s.catalogDb = Db::openCatalog(server, catalog);
                s.firm.siteCode = kSite;
                s.firm.divCd = QStringLiteral("PH");
                s.firm.firmName = QStringLiteral("BENCH");
                s.curYear = QStringLiteral("2024-2025");
                s.yearCode = QString::number(kYear);
                Db& db = s.catalogConn();
                lines << backend + QStringLiteral(" ") + bench::bareRunKind(db) + QStringLiteral("; shell: ")
                             + bench::shellRunKind(db);
                std::printf("%s\n", qPrintable(lines.last()));

                // What the figures depend on, printed beside each: the server's shared buffers and the
                // journal key's size (on the embedded database its page cache and file).
                const QString settings = bench::serverSettings(db);
                // On a server: the server's own planning and execution time of the screen's largest
                // statement (the one slowest to its first row, by the median of the Shows) and of its
                // bare statement, each planned for its values (unnamed) and kept prepared.
                const auto serverShare = [&](const Rounds& r, const QString& bareSql, const QVariantList& bareParams) -> QString {
                    if (sqlite || r.statements.isEmpty())
                        return {};
                    QString largest;
                    double largestMs = -1;
                    for (auto it = r.statements.cbegin(); it != r.statements.cend(); ++it)
                        if (const double median = bench::spread(it->firstRowMs).median; median > largestMs) {
                            largest = it.key();
                            largestMs = median;
                        }
                    try {
                        const Rounds::Statement& st = r.statements.value(largest);
                        QString out = QStringLiteral("; its largest statement (%1 runs, to the first row %2 ms): %3")
                                          .arg(st.firstRowMs.size())
                                          .arg(bench::spread(st.firstRowMs).text(),
                                               bench::serverTimes(db, largest, st.params).text());
                        if (!bareSql.isEmpty())
                            out += QStringLiteral("; the bare statement's %1").arg(bench::serverTimes(db, bareSql, bareParams).text());
                        // On the skewed catalog, the largest statement for each material the rounds took:
                        // the generic plan against the custom one.
                        for (const QString& material : skew ? kSkewItems : QStringList{}) {
                            const auto values = std::find_if(st.paramSets.cbegin(), st.paramSets.cend(), [&](const QVariantList& p) {
                                return p.contains(QVariant(material));
                            });
                            if (values == st.paramSets.cend())
                                continue;
                            const bench::ServerTimes t = bench::serverTimes(db, largest, *values);
                            out += QStringLiteral("; %1%2: generic %3 against custom %4 ms (x%5), kept prepared (%6 plan) %7 ms")
                                       .arg(material, material == bench::kHeavyMaterial ? QStringLiteral(" (heavy)") : QStringLiteral(" (light)"))
                                       .arg(t.generic.ms(), 0, 'f', 2)
                                       .arg(t.custom.ms(), 0, 'f', 2)
                                       .arg(t.custom.ms() > 0 ? t.generic.ms() / t.custom.ms() : 0, 0, 'f', 2)
                                       .arg(t.keptPlan)
                                       .arg(t.kept.ms(), 0, 'f', 2);
                        }
                        return out;
                    } catch (const DbError& e) {
                        return QStringLiteral("; the server's timing failed: ") + e.message();
                    }
                };

                QList<Rounds> all;
                // `rounds` rounds of a screen made by `make` each time (with `keep`, one screen for all
                // of them), `prepare` choosing round i's selection, `show` clicking Show, `bare` timing
                // round i's reference (and `otherBare` a second one, when given), `after` looking at the
                // screen after the Show (untimed). The Show is pressed as soon as the screen has painted
                // (and, with `prepare`, the selection chosen has painted). The references run before the
                // screen is made and its selection chosen in the even rounds and after the Show in the
                // odd ones, and after the Show in the first Show's round, which is judged with the others.
                const auto measure = [&](const QString& name, const std::function<QWidget*()>& make,
                                         const std::function<void(QWidget*, int)>& prepare, const std::function<void(QWidget*)>& show,
                                         const std::function<int(QWidget*)>& rowCount, const std::function<double(int)>& bare,
                                         const std::function<double(int)>& otherBare, bool keep,
                                         const std::function<void(QWidget*, int)>& after = {}) {
                    Rounds r;
                    r.screen = name;
                    r.mbBefore = residentMb();
                    std::mutex watched;
                    if (!sqlite)
                        Db::setStatementWatch([&r, &watched](const QString& sql, const QVariantList& params, double ms) {
                            const std::lock_guard<std::mutex> lock(watched);
                            Rounds::Statement& st = r.statements[sql];
                            st.params = params;
                            if (!st.paramSets.contains(params))
                                st.paramSets << params;
                            st.firstRowMs.push_back(ms);
                        });
                    QWidget* w = nullptr;
                    for (int i = 0; i < rounds + 1; ++i) { // the first Show, then the rounds
                        double bareMs = 0, otherMs = 0;
                        const auto references = [&] {
                            bareMs = bare(i);
                            otherMs = otherBare ? otherBare(i) : 0;
                            settle();
                        };
                        const bool referencesFirst = i > 0 && i % 2 == 0;
                        if (referencesFirst)
                            references();
                        if (!w) {
                            w = make();
                            open(w);
                        }
                        prepare(w, i);
                        // What choosing the selection painted is on the screen before the user clicks.
                        settle();
                        const auto usage = bench::Profile::Usage::now();
                        double returned = 0;
                        const double ms = timedShow(w, [&] { show(w); }, &returned);
                        r.profile.add(ms, usage, clocked()->lastPaintUsage());
                        r.mbShown = std::max(r.mbShown, residentMb());
                        r.rows = rowCount(w);
                        if (after)
                            after(w, i);
                        if (!referencesFirst)
                            references();
                        if (i == 0)
                            r.firstMs = ms;
                        r.ms.push_back(ms);
                        r.returnedMs.push_back(returned);
                        r.bareMs.push_back(bareMs);
                        r.otherBareMs.push_back(otherMs);
                        if (!keep) {
                            delete w;
                            w = nullptr;
                            settle();
                        }
                    }
                    delete w;
                    settle();
                    Db::setStatementWatch({});
                    r.load = bench::machineLoad() + QStringLiteral("; ") + settings;
                    all << r;
                    return r;
                };

                StockSelection selection;
                selection.yearStart = kYearStart;
                selection.from = kFrom;
                selection.to = kTo;
                selection.yearCode = kYear;
                selection.site = kSite;
                selection.fromDivision = selection.toDivision = QStringLiteral("PH");
                selection.materialType = QStringLiteral("RM");
                const bench::BareStatement journalSum = bench::bareJournalSum(QStringLiteral("PH"), kSite, kTo);
                const bench::BareStatement elevenSums = bench::bareStatementSums(QStringLiteral("PH"), kSite, kFrom, kTo, kYear);
                const auto statementScreen = [](bool older, bool batchwise) {
                    return [older, batchwise]() -> QWidget* {
                        StockStatement* f = older ? new PlntStkStm : new StockStatement;
                        f->dtpfrom->setDate(kFrom);
                        f->dtpto->setDate(kTo);
                        f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
                        if (older)
                            (batchwise ? static_cast<PlntStkStm*>(f)->OptBatch : static_cast<PlntStkStm*>(f)->OptItm)->setChecked(true);
                        return f;
                    };
                };
                const auto noPrepare = [](QWidget*, int) {};
                const auto clickShow = [](QWidget* w) { static_cast<StockStatement*>(w)->ShowStatement(); };
                const auto gridRows = [](QWidget* w) { return static_cast<StockStatement*>(w)->SGrid->rowCount(); };
                const auto bareElevenSums = [&](int) { return bench::bareRun(db, elevenSums.sql, elevenSums.params).ms; };
                const auto bareJournalSum = [&](int) { return bench::bareRun(db, journalSum.sql, journalSum.params).ms; };

                if (wanted("statement")) {
                    const Rounds r = measure(QStringLiteral("statement"), statementScreen(false, false), noPrepare, clickShow,
                                             gridRows, bareElevenSums, bareJournalSum, false);
                    const bench::Spread ratio = r.ratio();
                    const bench::Spread journalRatio = bench::spread(bench::ratios(r.ms, r.otherBareMs));
                    // Up to a million movements 150 MB; a large plant's year 250 MB at 3 million, 400 MB
                    // beyond, where 1 s is no goal.
                    const double mbGoal = size <= 1000000 ? 150 : size <= 3000000 ? 250 : 400;
                    const bool timeJudged = size <= 3000000;
                    lines << QStringLiteral("%1 %2 movements, statement of a division (%3 rows): %5 rounds on a new screen, the "
                                            "first Show after start among them (min/median/max) %6 ms, the first %4 ms; bare eleven "
                                            "sums per lot %7 ms, x%8; bare journal sum per lot %9 ms, x%10; resident %11 MB before, "
                                            "%12 MB shown; goal %13, <= 1.5x the eleven sums: %14, <= %15 MB shown: %16")
                                 .arg(backend)
                                 .arg(size)
                                 .arg(r.rows)
                                 .arg(r.firstMs, 0, 'f', 1)
                                 .arg(rounds + 1)
                                 .arg(r.spread().text(), bench::spread(r.bareMs).text(), ratio.text(2),
                                      bench::spread(r.otherBareMs).text(), journalRatio.text(2))
                                 .arg(r.mbBefore, 0, 'f', 1)
                                 .arg(r.mbShown, 0, 'f', 1)
                                 .arg(timeJudged ? QStringLiteral("<= 1000 ms: ") + judged(r.spread(), 1000)
                                                 : QStringLiteral("of 1000 ms not set at this size"),
                                      judged(ratio, 1.5))
                                 .arg(mbGoal, 0, 'f', 0)
                                 .arg(met(r.mbShown <= mbGoal));
                    lines.last() += serverShare(r, elevenSums.sql, elevenSums.params);
                    lines.last() += r.profileIfNot((!timeJudged || allMet(r.spread(), 1000)) && allMet(ratio, 1.5)) + QStringLiteral("; ")
                                    + r.load;
                    std::printf("%s\n", qPrintable(lines.last()));
                    std::fflush(stdout);
                }
                for (const bool batchwise : {false, true}) {
                    if (!wanted("older"))
                        break;
                    const Rounds r = measure(batchwise ? QStringLiteral("older batchwise") : QStringLiteral("older itemwise"),
                                             statementScreen(true, batchwise), noPrepare, clickShow, gridRows, bareJournalSum, {},
                                             false);
                    lines << QStringLiteral("%1 %2 movements, %3 (%4 rows): %6 rounds on a new screen, the first Show among "
                                            "them (min/median/max) %7 ms, the first %5 ms; bare journal sum per lot %8 ms; goal <= "
                                            "1000 ms: %9")
                                 .arg(backend)
                                 .arg(size)
                                 .arg(r.screen)
                                 .arg(r.rows)
                                 .arg(r.firstMs, 0, 'f', 1)
                                 .arg(rounds + 1)
                                 .arg(r.spread().text(), bench::spread(r.bareMs).text(), judged(r.spread(), 1000));
                    lines.last() += serverShare(r, journalSum.sql, journalSum.params);
                    lines.last() += r.profileIfNot(allMet(r.spread(), 1000)) + QStringLiteral("; ") + r.load;
                    std::printf("%s\n", qPrintable(lines.last()));
                    std::fflush(stdout);
                }
                if (wanted("stock")) {
                    const Rounds r = measure(
                        QStringLiteral("stock as on date"),
                        [] {
                            auto* f = new PlntStockAsOnDt;
                            f->CmbFDiv->setCurrentIndex(f->CmbFDiv->findText(QStringLiteral("PH")));
                            f->CmbTDiv->setCurrentIndex(f->CmbTDiv->findText(QStringLiteral("PH")));
                            return f;
                        },
                        noPrepare,
                        [](QWidget* w) {
                            auto* f = static_cast<PlntStockAsOnDt*>(w);
                            f->BuildCurrentStock();
                            f->ToggleDetailSummary(); // the detail, one row per lot
                        },
                        [](QWidget* w) { return static_cast<PlntStockAsOnDt*>(w)->SGrid->rowCount(); },
                        [&](int) { return bench::bareRun(db, bench::bareStockSql(), {QStringLiteral("PH"), kSite}).ms; }, {}, false);
                    const bench::Spread ratio = r.ratio();
                    lines << QStringLiteral("%1 %2 movements, stock as on date (%3 detail rows, the lots with stock): %5 rounds "
                                            "on a new screen, the first Show among them (min/median/max) %6 ms, the first %4 ms; "
                                            "bare query %7 ms, x%8; "
                                            "resident %9 MB before, %10 MB shown; goal <= 2x bare: %11, <= 150 MB shown: %12")
                                 .arg(backend)
                                 .arg(size)
                                 .arg(r.rows)
                                 .arg(r.firstMs, 0, 'f', 1)
                                 .arg(rounds + 1)
                                 .arg(r.spread().text(), bench::spread(r.bareMs).text(), ratio.text(2))
                                 .arg(r.mbBefore, 0, 'f', 1)
                                 .arg(r.mbShown, 0, 'f', 1)
                                 .arg(judged(ratio, 2), met(r.mbShown <= 150));
                    lines.last() += serverShare(r, bench::bareStockSql(), {QStringLiteral("PH"), kSite});
                    lines.last() += r.profileIfNot(allMet(ratio, 2)) + QStringLiteral("; ") + r.load;
                    std::printf("%s\n", qPrintable(lines.last()));
                    std::fflush(stdout);
                }
                for (const bool binCard : {false, true}) {
                    if (!wanted(binCard ? "bin" : "ledger"))
                        continue;
                    const QString name = binCard ? QStringLiteral("bin card") : QStringLiteral("material ledger");
                    const QStringList& items = skew ? kSkewItems : kItems;
                    const auto item = [&items](int round) { return items[round % items.size()]; };
                    // The ledger's rows begin with its lots' opening lines; the bin card shows none.
                    const bool openingLines = !binCard;
                    const QString& bareSql = bench::bareLedgerSql(openingLines);
                    const auto bareParams = [openingLines](const QString& material) {
                        return bench::bareLedgerParams(material, kYearStart, kYearEnd, kYear, openingLines);
                    };
                    QMap<QString, qint64> bareRows; // each material's, from the bare query once
                    for (const QString& material : items)
                        bareRows.insert(material, bench::bareRun(db, bareSql, bareParams(material)).rows);
                    for (const bool keep : {false, true}) {
                        QMap<QString, GridCells> cells; // each material's grid as its first Show left it
                        QMap<QString, qint64> screenLines;
                        std::vector<double> shellMs, paintMs;
                        const Rounds r = measure(
                            name,
                            [binCard]() -> QWidget* {
                                LedgerScreen* f = binCard ? static_cast<LedgerScreen*>(new BinCard) : new PlntItemLedger;
                                f->dtpfrom->setDate(kYearStart);
                                f->dtpto->setDate(kYearEnd);
                                return f;
                            },
                            [&](QWidget* w, int round) { static_cast<LedgerScreen*>(w)->takeMaterial(item(round)); },
                            [](QWidget* w) { static_cast<LedgerScreen*>(w)->showLedger(); },
                            [](QWidget* w) { return int(static_cast<LedgerScreen*>(w)->result().lines.size()); },
                            [&](int round) {
                                // The shell printing the same rows to a file, and a bare view painting the
                                // same visible cells once.
                                const QString material = item(round);
                                shellMs.push_back(bench::shellRun(db, bareSql, bareParams(material), printed).ms);
                                paintMs.push_back(barePaintMs(cells.value(material)));
                                return shellMs.back() + paintMs.back();
                            },
                            {}, keep,
                            [&](QWidget* w, int round) {
                                const auto* f = static_cast<LedgerScreen*>(w);
                                screenLines.insert(item(round), f->result().lines.size());
                                if (!cells.contains(item(round)))
                                    cells.insert(item(round), cellsOf(f->PGrid));
                            });
                        const double load = bench::loadAverage();
                        const bench::Spread ratio = r.ratio();
                        const bool ratioMet = allMet(ratio, 1.5), timeMet = allMet(r.spread(), 20);
                        QStringList counts;
                        for (const QString& material : items) {
                            const qint64 shown = screenLines.value(material), bare = bareRows.value(material);
                            counts << QStringLiteral("%1 %2 lines on screen (with the totals line), the bare query %3 rows: %4")
                                          .arg(material)
                                          .arg(shown)
                                          .arg(bare)
                                          .arg(shown == bare + 1 ? QStringLiteral("the same rows") : QStringLiteral("they DIFFER"));
                        }
                        lines << QStringLiteral("%1 %2 movements, %3, %4, %5 and %6 in turn: %8 rounds, the first Show among "
                                                "them (min/median/max) %9 ms, the first %7 ms; the reference in the same rounds, in turn before and "
                                                "after the Show: the shell printing the same rows to a file %10 ms + a bare "
                                                "QTableView painting the same visible cells once %11 ms = %12 ms; x%13, goal <= 1.5x "
                                                "the reference: %14")
                                     .arg(backend)
                                     .arg(size)
                                     .arg(name)
                                     .arg(keep ? QStringLiteral("one screen choosing another material each time")
                                               : QStringLiteral("a newly opened screen each time"),
                                          items[0], items[1])
                                     .arg(r.firstMs, 0, 'f', 1)
                                     .arg(rounds + 1)
                                     .arg(r.spread().text(), bench::spread(shellMs).text(), bench::spread(paintMs).text(),
                                          bench::spread(r.bareMs).text(), ratio.text(2), judged(ratio, 1.5));
                        lines.last() += QStringLiteral("; goal <= 20 ms at load <= 4: %1%2")
                                                .arg(judged(r.spread(), 20),
                                                     load > 4 ? QStringLiteral(" (measured at load %1, above the goal's 4)").arg(load, 0, 'f', 2)
                                                              : QString());
                        lines.last() += serverShare(r, bareSql, bareParams(item(rounds)));
                        lines.last() += r.profileIfNot(ratioMet && timeMet);
                        lines.last() += QStringLiteral("; rows: ") + counts.join(QStringLiteral(", ")) + QStringLiteral("; ") + r.load;
                        std::printf("%s\n", qPrintable(lines.last()));
                        std::fflush(stdout);
                    }
                }
                s.catalogDb.reset();
                if (!reuse)
                    Db::dropCatalog(server, catalog);
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s %lld: %s\n", qPrintable(backend), size, qPrintable(e.message()));
            }
        }
    }
    std::printf("\nGoals (each Show pressed as soon as the screen has painted; the median round and the slowest judged): "
                "each screen's first Show among the rounds judged; "
                "the division statement on screen <= 1 s on both back ends (the first Show after start in a process of its "
                "own for each: bench_first_statement), <= 1.5x its eleven sums per lot as one bare query, <= 150 MB resident "
                "with it shown (at 3,000,000 movements <= 1 s, <= 1.5x, <= 250 MB; at 10,000,000 <= 1.5x, <= 400 MB); the older statement, "
                "both forms, <= 1 s; the stock as on date <= 2x its bare query, <= 150 MB shown; the ledger and the bin card "
                "on a new screen and after choosing another material <= 20 ms on both back ends at load <= 4 and "
                "<= 1.5x (the shell printing the same rows to a file + a bare QTableView painting the same visible cells "
                "once).\n");
    for (const QString& l : lines)
        std::printf("%s\n", qPrintable(l));
    return 0;
}
