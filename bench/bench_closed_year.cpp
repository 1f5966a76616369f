// A year close at a million movements and the login to the year it made, on the benches' synthetic
// catalog (bench_statement's "benchstm<movements>", site P01, 2024-2025), on SQLite and (when
// TAREX_BENCH_PG or TAREX_TEST_PG names a server) PostgreSQL:
//
//   bench_closed_year [--movements=1000000] [--backends=sqlite,postgres] [--rounds=5] [--closes=1] [--reuse]
//
// - the close by the program's own close job (closeYearIntoNewCatalog): its time and peak memory
//   (the process's peak resident size during it, counted from its start), beside the close without
//   its record of what the new catalog was made from (the close's time less that of the record, the
//   record timed again on its own in the same run). Goals: peak within 300 MB; time within 1.2 times
//   the close without the record.
// - the new year's login check of the closed year (Login::tellClosedYears: closedYearLoginNotice,
//   on the session's connections), with the closed year unchanged and with 1 and with 100 of its lots
//   changed: as a process's first check (each a process of its own, this program run again with
//   --first-check, after its login to the new year) and as later checks of one process, beside the
//   login to the closed year itself (prepareLoginYear) and beside the bare check (the check's own
//   statements run bare, BareRun.h, on connections open already). Goals: the check adds at most 50 ms
//   to the login, first or later, changed lots or not, and at most 50 MB of memory; it opens no
//   connection after the process's first check, and at most one (to the closed year) at it. The
//   connections each check opened are printed (Db::connectionsOpened).
// Each goal is printed as met or NOT met with the machine's load, median and slowest; a figure taken
// with the load above 4 says so. Nothing here fails on a figure.
#include "BareRun.h"
#include "BenchRun.h"
#include "SyntheticMovements.h"
#include "catalog/CatalogSchema.h"
#include "catalog/ClosedYear.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginYear.h"
#include "catalog/MovementJournal.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "setup/NextYearCatalog.h"
#include "setup/YearClose.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tarex;

namespace {

const QString kClosedYear = QStringLiteral("2024-2025");
const QString kNewYear = QStringLiteral("2025-2026");
const QString kYearCode = QStringLiteral("2425");

// A figure of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}
// Starts the process's peak resident size afresh at its present size.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct Figures {
    std::vector<double> ms, mb;
};

QString loadNote(double load)
{
    return load > 4 ? QStringLiteral("machine load %1 (above 4: the figure is not a clean measure)").arg(load, 0, 'f', 2)
                    : QStringLiteral("machine load %1").arg(load, 0, 'f', 2);
}

class NoProgress : public JobProgress {
public:
    void setTotal(qint64) override {}
    void setPlace(const QString&) override {}
    void setCurrent(qint64) override {}
    void clear() override {}
};

// The session as the program's start leaves it for the firm of the synthetic catalog (registry open,
// firm read): the bench's process and each first check's process alike.
Session& benchSession(const QString& backend, const QString& pg)
{
    Session& s = session();
    s.resetLogin();
    if (!s.registryDb)
        s.registryDb = openRegistry();
    s.firm.srNo = 1;
    s.firm.server = backend == QStringLiteral("postgres") ? pg : QString();
    s.firm.siteCode = bench::kStatementSite;
    s.firm.firmName = QStringLiteral("Bench Chemicals");
    s.firm.siteType = QStringLiteral("PLNT");
    return s;
}

const QString kBenchUser = QStringLiteral("BENCHUSER"), kBenchPassword = QStringLiteral("BENCHPASS");

// A login to that year of the session's firm, as the login window's OK does before it shows the main
// window: the year prepared (which starts the check of the closed year beside it), then the user's
// password checked at the program's hashing cost.
void logIn(const QString& years)
{
    const PreparedYear y = prepareLoginYear(1, years, QDateTime::currentDateTime());
    if (!y.ok())
        throw DbError(y.error);
    const LoginOutcome o = checkCredentials(session().registry(), kBenchUser, kBenchPassword).outcome;
    if (o != LoginOutcome::User && o != LoginOutcome::NoRights)
        throw DbError(QStringLiteral("the bench's user cannot log in."));
}

// The check as the login runs it, timed: its ms, the connections it opened, what it told.
struct Check {
    double ms = 0;
    double mb = 0; // the process's peak resident size during the check beyond its size before it
    int opened = 0;
    QString told;
};
// The login to the new year, then the check's notice taken as the login does once it has shown the
// main window (Login::tellClosedYears), timed: what the check adds after the login. The connections
// counted are the login's and its check's.
Check loginAndCheck(Session& s)
{
    Check c;
    const int before = Db::connectionsOpened();
    logIn(kNewYear);
    const double resident = statusMb("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    c.told = closedYearLoginNotice(s);
    c.ms = double(timer.nsecsElapsed()) / 1e6;
    c.mb = statusMb("VmHWM:") - resident;
    c.opened = Db::connectionsOpened() - before;
    return c;
}

// A process's first check: the login to the new year, then the check, timed. Prints
// "first <ms> <connections the login and check opened> <load>" and the notice on a "told " line (its lines joined by |).
int runFirstCheck(const QString& backend, const QString& pg)
{
    try {
        Session& s = benchSession(backend, pg);
        const Check c = loginAndCheck(s);
        std::printf("first %.3f %d %.2f\ntold %s\n", c.ms, c.opened, bench::loadAverage(),
                    qPrintable(QString(c.told).replace(QLatin1Char('\n'), QLatin1Char('|'))));
        std::fflush(stdout);
        s.resetLogin();
        return 0;
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

// The first checks of `rounds` processes of their own (this program with --first-check).
Figures firstChecks(const QString& backend, const QStringList& args, int rounds, QStringList& told, std::vector<int>& opened,
                    double& load)
{
    Figures f;
    for (int i = 0; i < rounds; ++i) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--first-check=") + backend} + args);
        p.waitForFinished(-1);
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (line.startsWith("first ")) {
                const QList<QByteArray> v = line.split(' ');
                f.ms.push_back(v.value(1).toDouble());
                opened.push_back(v.value(2).toInt());
                load = std::max(load, v.value(3).toDouble());
            } else if (line.startsWith("told ")) {
                told << QString::fromUtf8(line.mid(5)).replace(QLatin1Char('|'), QLatin1Char('\n'));
            }
        }
        if (p.exitCode() != 0)
            std::fprintf(stderr, "%s: first check %d ended with %d: %s\n", qPrintable(backend), i + 1, p.exitCode(),
                         p.readAllStandardError().constData());
    }
    return f;
}

// The check's own statements run bare on connections open already, as the check runs them: the
// closed catalog's presence and the record on the new year's, the entries written since the close on
// the closed year's (all of them when there are more than the copy held). The time (ms).
double bareCheckMs(Db& newCatalog, Db& closedYear, const QString& closedName, qint64 logFrom)
{
    using namespace MovementJournal;
    double ms = 0;
    if (newCatalog.backend() == Backend::Postgres)
        ms += bench::bareRun(newCatalog, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {Db::serverDatabase(closedName)}).ms;
    ms += bench::bareRun(newCatalog, QStringLiteral("SELECT Years, CatalogName, Mark, ClosedOn, LogFrom FROM ClosedFrom")).ms;
    const bench::BareTime held = bench::bareRun(newCatalog, QStringLiteral("SELECT Seq FROM ClosedFromLog"));
    ms += held.ms;
    ms += bench::bareRun(closedYear, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Seq > ?").arg(kChangeTable), {logFrom}).ms;
    const bench::BareTime since = bench::bareRun(closedYear, QStringLiteral("SELECT * FROM %1 WHERE Seq > ?").arg(kChangeTable), {logFrom});
    if (since.rows > held.rows)
        ms += since.ms;
    return ms;
}

QString connectionsText(const std::vector<int>& opened)
{
    const int most = opened.empty() ? 0 : *std::max_element(opened.begin(), opened.end());
    const int least = opened.empty() ? 0 : *std::min_element(opened.begin(), opened.end());
    return least == most ? QString::number(most) : QStringLiteral("%1 to %2").arg(least).arg(most);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool reuse = false;
    int rounds = 5, closes = 1;
    QString firstCheck;
    std::vector<char*> argsLeft;
    for (int i = 0; i < argc; ++i)
        if (qstrcmp(argv[i], "--reuse") == 0)
            reuse = true;
        else if (qstrncmp(argv[i], "--first-check=", 14) == 0)
            firstCheck = QString::fromLocal8Bit(argv[i] + 14);
        else if (qstrncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, atoi(argv[i] + 9));
        else if (qstrncmp(argv[i], "--closes=", 9) == 0)
            closes = std::max(1, atoi(argv[i] + 9));
        else
            argsLeft.push_back(argv[i]);
    const bench::BenchArgs args = bench::parseBenchArgs(int(argsLeft.size()), argsLeft.data(), QStringLiteral("--movements="), {1000000});
    if (!firstCheck.isEmpty())
        return runFirstCheck(firstCheck, args.pg);
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("TAREX_HOME"))
        qputenv("TAREX_HOME", home.path().toLocal8Bit()); // the first checks' processes' too

    QStringList verdicts;
    for (const QString& backend : args.backends) {
        if (backend == QStringLiteral("postgres") && args.pg.isEmpty()) {
            std::fprintf(stderr, "postgres: set TAREX_BENCH_PG to a server\n");
            continue;
        }
        const ServerSpec server = backend == QStringLiteral("postgres") ? ServerSpec::parse(args.pg) : ServerSpec{};
        for (const qint64 movements : args.sizes) {
            try {
                auto [closing, lots] = bench::statementCatalog(server, backend, movements, reuse);
                const QString closedName = QStringLiteral("benchstm%1").arg(movements);
                Session& s = benchSession(backend, args.pg);
                if (!userIds(s.registry()).contains(kBenchUser))
                    addUser(s.registry(), kBenchUser, kBenchPassword, 3);
                Db& registry = s.registry();
                YearCloseRequest r;
                r.target.fsrNo = 1;
                r.target.server = server;
                r.target.year = nextYearOf(kClosedYear, kYearCode, bench::kStatementSite);
                r.firmName = s.firm.firmName;
                r.siteCode = bench::kStatementSite;
                r.curYear = kClosedYear;
                r.yearCode = kYearCode;
                const QString tag = QStringLiteral("%1 %2 movements, %3 lots").arg(backend).arg(movements).arg(lots);

                // Each close starts from the same closing year: no new year, no log, no mark.
                const auto undoClose = [&] {
                    registry.exec(QStringLiteral("DELETE FROM CYEAR WHERE FSrNo = 1"));
                    registry.exec(QStringLiteral("DELETE FROM NEWCATALOG"));
                    registry.exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN, LstQryUpd) VALUES (1, ?, ?, '')"),
                                  {kClosedYear, closedName});
                    if (Db::catalogExists(server, r.target.year.catalog))
                        Db::dropCatalog(server, r.target.year.catalog);
                    Transaction t(*closing);
                    closing->exec(QStringLiteral("DELETE FROM ClosedInto"));
                    closing->exec(QStringLiteral("DELETE FROM %1").arg(MovementJournal::kChangeWatch));
                    closing->exec(QStringLiteral("DELETE FROM %1").arg(MovementJournal::kChangeTable));
                    t.commit();
                };

                Figures close, record, without;
                double closeLoad = 0;
                for (int i = 0; i < closes; ++i) {
                    undoClose();
                    NoProgress progress;
                    const double before = statusMb("VmRSS:");
                    resetPeak();
                    QElapsedTimer timer;
                    timer.start();
                    closeYearIntoNewCatalog(registry, *closing, r, progress);
                    const double ms = double(timer.nsecsElapsed()) / 1e6;
                    close.ms.push_back(ms);
                    close.mb.push_back(statusMb("VmHWM:"));
                    closeLoad = std::max(closeLoad, bench::loadAverage());
                    // The record on its own, as the close wrote it, in a transaction taken back.
                    auto made = Db::openCatalog(server, r.target.year.catalog);
                    const auto kept = closedFrom(*made);
                    timer.restart();
                    {
                        Transaction t(*made);
                        recordClosedFrom(*made, *closing, *kept);
                    }
                    const double recordMs = double(timer.nsecsElapsed()) / 1e6;
                    record.ms.push_back(recordMs);
                    without.ms.push_back(ms - recordMs);
                    std::printf("%s: close %.0f ms (its record %.1f ms), peak %.0f MB (%.0f MB before it), %s\n", qPrintable(tag), ms,
                                recordMs, close.mb.back(), before, qPrintable(bench::machineLoad()));
                    std::fflush(stdout);
                }
                const bench::Spread c = bench::spread(close.ms), w = bench::spread(without.ms), m = bench::spread(close.mb);
                const bench::Spread ratio = bench::spread(bench::ratios(close.ms, without.ms));
                verdicts << QStringLiteral("%1: close peak memory %2 MB (median/slowest %3/%4) within 300 MB: %5; %6")
                                .arg(tag)
                                .arg(m.max, 0, 'f', 0)
                                .arg(m.median, 0, 'f', 0)
                                .arg(m.max, 0, 'f', 0)
                                .arg(bench::met(m.max <= 300), loadNote(closeLoad));
                verdicts << QStringLiteral("%1: close %2 ms median, %3 ms slowest, beside %4 ms / %5 ms without its record: %6x median, %7x "
                                           "slowest, within 1.2x: %8; %9")
                                .arg(tag)
                                .arg(c.median, 0, 'f', 0)
                                .arg(c.max, 0, 'f', 0)
                                .arg(w.median, 0, 'f', 0)
                                .arg(w.max, 0, 'f', 0)
                                .arg(ratio.median, 0, 'f', 3)
                                .arg(ratio.max, 0, 'f', 3)
                                .arg(bench::met(ratio.max <= 1.2), loadNote(closeLoad));

                // The logins: the closed year's own, and the new year's with its check of the closed year.
                const auto measure = [&](const std::function<void()>& work, Figures& f) {
                    const double before = statusMb("VmRSS:");
                    resetPeak();
                    QElapsedTimer timer;
                    timer.start();
                    work();
                    f.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
                    f.mb.push_back(statusMb("VmHWM:") - before);
                };
                s.otherYearDb.reset(); // the bench's process starts as a new one would: no kept connection yet
                Figures ownLogin, newLogin;
                int ownOpened = 0; // by the closed year's own login, which checks no other year
                for (int i = 0; i < rounds; ++i) {
                    const int before = Db::connectionsOpened();
                    measure([&] { logIn(kClosedYear); }, ownLogin);
                    ownOpened = Db::connectionsOpened() - before;
                    measure([&] { logIn(kNewYear); }, newLogin);
                }
                s.otherYearDb.reset();
                const bench::Spread own = bench::spread(ownLogin.ms), nl = bench::spread(newLogin.ms);
                verdicts << QStringLiteral("%1: the closed year's own login %2 ms median, %3 ms slowest; the new year's login %4 ms / %5 ms "
                                           "(to its check's notice, not taken)")
                                .arg(tag)
                                .arg(own.median, 0, 'f', 1)
                                .arg(own.max, 0, 'f', 1)
                                .arg(nl.median, 0, 'f', 1)
                                .arg(nl.max, 0, 'f', 1);

                // The closed year as it was closed, then with 1 lot changed, then with 100 (as saves in it change them).
                const QList<QVariantMap> lots100 =
                    closing->rows(QStringLiteral("SELECT ItmCD, Batch, SRNNo FROM plntstock ORDER BY ItmCD, Batch, SRNNo LIMIT 100"));
                const auto changeLots = [&](qsizetype from, qsizetype to) {
                    for (qsizetype i = from; i < to && i < lots100.size(); ++i) {
                        const QVariantMap& lot = lots100.at(i);
                        closing->exec(QStringLiteral("UPDATE plntstock SET Assay = COALESCE(Assay, 0) + 1 WHERE ItmCD = ? AND Batch = ? AND SRNNo = ?"),
                                      {lot.value(QStringLiteral("itmcd")), lot.value(QStringLiteral("batch")), lot.value(QStringLiteral("srnno"))});
                    }
                };
                struct State {
                    int lots;
                    QString expected; // what the notice says; empty: nothing told
                };
                const QList<State> states{{0, QString()},
                                          {1, QStringLiteral("0 stock documents and 1 lot differ")},
                                          {100, QStringLiteral("0 stock documents and 100 lots differ")}};
                const QString firstLot = QStringLiteral("lot of ") + lots100.value(0).value(QStringLiteral("itmcd")).toString();
                QStringList sizeArgs{QStringLiteral("--movements=%1").arg(movements)};
                for (const State& st : states) {
                    changeLots(st.lots == 100 ? 1 : 0, st.lots);
                    const auto toldRight = [&](const QString& told) {
                        return st.expected.isEmpty() ? told.isEmpty() : told.contains(st.expected) && told.contains(firstLot);
                    };
                    const QString state = st.lots == 0 ? QStringLiteral("closed year unchanged")
                                                       : QStringLiteral("%1 lot%2 of it changed").arg(st.lots).arg(st.lots == 1 ? "" : "s");
                    // A process's first check, each in a process of its own.
                    QStringList toldFirst;
                    std::vector<int> openedFirst;
                    double firstLoad = bench::loadAverage();
                    const Figures first = firstChecks(backend, sizeArgs, rounds, toldFirst, openedFirst, firstLoad);
                    bool firstRight = !toldFirst.isEmpty() && toldFirst.size() == qsizetype(first.ms.size());
                    for (const QString& t : toldFirst)
                        firstRight = firstRight && toldRight(t);
                    // Later checks in this process: the first of this process untimed, as the program's first.
                    loginAndCheck(s);
                    Figures later;
                    std::vector<int> openedLater;
                    std::vector<double> bare, startMs;
                    double laterLoad = bench::loadAverage();
                    bool laterRight = true;
                    const auto record = closedFrom(s.catalogConn());
                    auto closedConn = Db::openCatalog(server, closedName); // the bare check's
                    for (int i = 0; i < rounds; ++i) {
                        const Check c = loginAndCheck(s);
                        later.ms.push_back(c.ms);
                        later.mb.push_back(c.mb);
                        openedLater.push_back(c.opened - ownOpened);
                        laterRight = laterRight && toldRight(c.told);
                        if (!laterRight && i == 0)
                            std::printf("%s: told, %s: %s\n", qPrintable(tag), qPrintable(state), qPrintable(c.told));
                        // The check's start on the login's thread, as the login makes it (its reading of the
                        // closed year beside, waited for untimed).
                        QElapsedTimer started;
                        started.start();
                        startClosedYearCheck(s);
                        startMs.push_back(double(started.nsecsElapsed()) / 1e6);
                        closedYearLoginNotice(s);
                        bare.push_back(bareCheckMs(s.catalogConn(), *closedConn, closedName, record ? record->logFrom.value_or(0) : 0));
                        laterLoad = std::max(laterLoad, bench::loadAverage());
                    }
                    const bench::Spread f = bench::spread(first.ms), l = bench::spread(later.ms), b = bench::spread(bare);
                    const double mb = bench::spread(later.mb).max;
                    for (int& n : openedFirst)
                        n -= ownOpened; // the check's own, beyond the login's
                    const bool firstConnOk = !openedFirst.empty() && *std::max_element(openedFirst.begin(), openedFirst.end()) <= 1;
                    const bool laterConnOk = !openedLater.empty() && *std::max_element(openedLater.begin(), openedLater.end()) == 0;
                    const double start = bench::spread(startMs).median;
                    verdicts << QStringLiteral("%1, %2: a process's first check adds %3 ms median, %4 ms slowest (%5 processes; its wait after "
                                               "the login, plus its start in the login, %11 ms median in the later checks), within 50 ms: "
                                               "%6; told right: %7; connections it opened %8 (at most the closed year's one: %9); %10")
                                    .arg(tag, state)
                                    .arg(f.median + start, 0, 'f', 1)
                                    .arg(f.max + start, 0, 'f', 1)
                                    .arg(first.ms.size())
                                    .arg(bench::met(!first.ms.empty() && f.max + start <= 50), firstRight ? QStringLiteral("yes") : QStringLiteral("NO"),
                                         connectionsText(openedFirst), bench::met(firstConnOk), loadNote(firstLoad))
                                    .arg(start, 0, 'f', 2);
                    verdicts << QStringLiteral("%1, %2: a later check adds %3 ms median, %4 ms slowest (its wait after the login plus its "
                                               "start), within 50 ms: %5; the bare check %6 ms "
                                               "median (%7x); told right: %8; connections it opened %9 (none: %10); memory beyond the "
                                               "login's (the process's peak during the check) at most %11 MB, within 50 MB: %12; %13")
                                    .arg(tag, state)
                                    .arg(l.median + start, 0, 'f', 1)
                                    .arg(l.max + start, 0, 'f', 1)
                                    .arg(bench::met(l.max + start <= 50))
                                    .arg(b.median, 0, 'f', 2)
                                    .arg(b.median > 0 ? (l.median + start) / b.median : 0, 0, 'f', 1)
                                    .arg(laterRight ? QStringLiteral("yes") : QStringLiteral("NO"), connectionsText(openedLater),
                                         bench::met(laterConnOk))
                                    .arg(mb, 0, 'f', 1)
                                    .arg(bench::met(mb <= 50), loadNote(laterLoad));
                    std::printf("%s\n%s\n", qPrintable(verdicts.at(verdicts.size() - 2)), qPrintable(verdicts.last()));
                    std::fflush(stdout);
                }
                s.resetLogin();
                s.otherYearDb.reset();
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(backend), qPrintable(e.message()));
                verdicts << QStringLiteral("%1: failed, NOT met: %2").arg(backend, e.message());
            }
        }
    }
    std::printf("\n");
    for (const QString& v : verdicts)
        std::printf("%s\n", qPrintable(v));
    return 0;
}
