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
// - the new year's login check of the closed year (what Login::tellClosedYears reads: the record,
//   the closed catalog opened, its changes), with the closed year unchanged and with one lot of it
//   changed, beside the login to the closed year itself (prepareLoginYear). Goals: the check adds at
//   most 50 ms to the login, changed lot or not, and at most 50 MB of memory.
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
#include "setup/NextYearCatalog.h"
#include "setup/YearClose.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool reuse = false;
    int rounds = 5, closes = 1;
    std::vector<char*> argsLeft;
    for (int i = 0; i < argc; ++i)
        if (qstrcmp(argv[i], "--reuse") == 0)
            reuse = true;
        else if (qstrncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, atoi(argv[i] + 9));
        else if (qstrncmp(argv[i], "--closes=", 9) == 0)
            closes = std::max(1, atoi(argv[i] + 9));
        else
            argsLeft.push_back(argv[i]);
    const bench::BenchArgs args = bench::parseBenchArgs(int(argsLeft.size()), argsLeft.data(), QStringLiteral("--movements="), {1000000});
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("TAREX_HOME"))
        qputenv("TAREX_HOME", home.path().toLocal8Bit());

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
                Session& s = session();
                s.resetLogin();
                if (!s.registryDb)
                    s.registryDb = openRegistry();
                s.firm.srNo = 1;
                s.firm.server = backend == QStringLiteral("postgres") ? args.pg : QString();
                s.firm.siteCode = bench::kStatementSite;
                s.firm.firmName = QStringLiteral("Bench Chemicals");
                s.firm.siteType = QStringLiteral("PLNT");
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
                const QDateTime now = QDateTime::currentDateTime();
                const auto logIn = [&](const QString& years) {
                    const PreparedYear y = prepareLoginYear(1, years, now);
                    if (!y.ok())
                        throw DbError(y.error);
                };
                QString told;
                const auto check = [&] {
                    Db& cat = s.catalogConn();
                    const auto rec = closedFrom(cat);
                    if (!rec || !Db::catalogExists(server, rec->catalog))
                        throw DbError(QStringLiteral("the new year keeps no record of the closed year."));
                    auto closed = Db::openCatalog(server, rec->catalog);
                    told = closedYearNotice(*rec, closedYearChanges(cat, *closed), s.curYear);
                };
                const auto measure = [&](const std::function<void()>& work, Figures& f) {
                    const double before = statusMb("VmRSS:");
                    resetPeak();
                    QElapsedTimer timer;
                    timer.start();
                    work();
                    f.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
                    f.mb.push_back(statusMb("VmHWM:") - before);
                };
                Figures ownLogin, unchangedLogin, unchangedCheck, changedCheck;
                double loginLoad = 0;
                bool toldUnchanged = false, toldChanged = true;
                for (int i = 0; i < rounds; ++i) {
                    measure([&] { logIn(kClosedYear); }, ownLogin);
                    measure([&] { logIn(kNewYear); }, unchangedLogin);
                    measure(check, unchangedCheck);
                    toldUnchanged = toldUnchanged || !told.isEmpty();
                    loginLoad = std::max(loginLoad, bench::loadAverage());
                }
                // One lot of the closed year changed, as a save in it changes it.
                const QVariantMap lot = closing->row(QStringLiteral("SELECT ItmCD, Batch, SRNNo FROM plntstock ORDER BY ItmCD, Batch, SRNNo LIMIT 1"));
                closing->exec(QStringLiteral("UPDATE plntstock SET Assay = COALESCE(Assay, 0) + 1 WHERE ItmCD = ? AND Batch = ? AND SRNNo = ?"),
                              {lot.value(QStringLiteral("itmcd")), lot.value(QStringLiteral("batch")), lot.value(QStringLiteral("srnno"))});
                for (int i = 0; i < rounds; ++i) {
                    logIn(kNewYear);
                    measure(check, changedCheck);
                    toldChanged = toldChanged && told.contains(QStringLiteral("0 stock documents and 1 lot differ"))
                                  && told.contains(QStringLiteral("lot of ") + lot.value(QStringLiteral("itmcd")).toString());
                    loginLoad = std::max(loginLoad, bench::loadAverage());
                }
                s.resetLogin();
                const bench::Spread own = bench::spread(ownLogin.ms), un = bench::spread(unchangedCheck.ms),
                                    ch = bench::spread(changedCheck.ms), unLogin = bench::spread(unchangedLogin.ms);
                const double memory = std::max(bench::spread(unchangedCheck.mb).max, bench::spread(changedCheck.mb).max);
                verdicts << QStringLiteral("%1: the closed year's own login %2 ms median, %3 ms slowest; the new year's login %4 ms / %5 ms")
                                .arg(tag)
                                .arg(own.median, 0, 'f', 1)
                                .arg(own.max, 0, 'f', 1)
                                .arg(unLogin.median, 0, 'f', 1)
                                .arg(unLogin.max, 0, 'f', 1);
                verdicts << QStringLiteral("%1: the new year's check, closed year unchanged, adds %2 ms median, %3 ms slowest (told nothing: "
                                           "%4), within 50 ms: %5; %6")
                                .arg(tag)
                                .arg(un.median, 0, 'f', 1)
                                .arg(un.max, 0, 'f', 1)
                                .arg(toldUnchanged ? QStringLiteral("no") : QStringLiteral("yes"), bench::met(un.max <= 50 && !toldUnchanged),
                                     loadNote(loginLoad));
                verdicts << QStringLiteral("%1: the new year's check, one lot changed, adds %2 ms median, %3 ms slowest (named the lot: %4), "
                                           "within 50 ms: %5; %6")
                                .arg(tag)
                                .arg(ch.median, 0, 'f', 1)
                                .arg(ch.max, 0, 'f', 1)
                                .arg(toldChanged ? QStringLiteral("yes") : QStringLiteral("no"), bench::met(ch.max <= 50 && toldChanged),
                                     loadNote(loginLoad));
                verdicts << QStringLiteral("%1: the check's memory beyond the login, at most %2 MB, within 50 MB: %3")
                                .arg(tag)
                                .arg(memory, 0, 'f', 1)
                                .arg(bench::met(memory <= 50));
                if (!toldChanged)
                    std::printf("%s: told after the changed lot: %s\n", qPrintable(tag), qPrintable(told));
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
