// A start of a workstation whose firm keeps its catalogs on a server: the program's start routine
// (Main) from the registry to the login window shown, for a site with one year on the server and for
// a site with ten, every year registered by an earlier start. The two sites' starts alternate round
// by round in one process, each with a data folder of its own; the first start of each site (which
// registers its years) is not timed. Also counted: the sessions the server had on the ten-year site's
// catalogs during its timed starts (none is to be opened).
//
//   TAREX_BENCH_PG=<server> build/bench/bench_server_start [--rounds=15]
//
// Goal (nothing here fails on it): a start with 10 registered years within 1.2x of a start with one,
// judged on the median start and on the slowest. Printed with the machine's load (/proc/loadavg).
#include "BareRun.h"
#include "BenchRun.h"
#include "catalog/CatalogSchema.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginYear.h"
#include "catalog/ServerYears.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/FirstRun.h"
#include "frame/Login.h"
#include "frame/Main.h"
#include "frame/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tarex;

namespace {

// One site's workstation: its data folder, its firm and the catalogs of its years on the server.
struct Site {
    int years = 1;
    QString siteCode;
    QTemporaryDir home;
    QStringList catalogs;
    std::vector<double> startMs;

    void enter() const
    {
        Session& s = session();
        s.resetLogin();
        s.catalogDb.reset();
        s.serverDb.reset();
        s.registryDb.reset();
        qputenv("TAREX_HOME", home.path().toUtf8());
    }
};

QString yearsBefore(const QString& years, int back)
{
    const int from = years.left(4).toInt() - back;
    return QStringLiteral("%1-%2").arg(from).arg(from + 1);
}

// The site's first run (its current year's catalog made on the server) and the catalogs of its
// earlier years, as a close elsewhere would have left them; then one start registers them all.
void makeSite(Site& site, const ServerSpec& server, const QString& pg)
{
    site.enter();
    FirstRunInput in;
    in.firmName = QStringLiteral("Bench Site %1").arg(site.siteCode);
    in.siteCode = site.siteCode;
    in.siteType = QStringLiteral("PLNT");
    in.divCd = QStringLiteral("AL");
    in.stateCd = QStringLiteral("27");
    in.server = pg;
    in.adminId = QStringLiteral("ADMIN");
    in.password = in.confirm = QStringLiteral("SECRET1");
    const QString current = financialYearOf(QDate::currentDate());
    for (int back = 0; back < site.years; ++back)
        site.catalogs << QStringLiteral("TRXPLNT%1%2").arg(site.siteCode, yearCodeOf(yearsBefore(current, back)));
    for (const QString& c : site.catalogs)
        Db::dropCatalog(server, c); // a run stopped earlier
    session().registryDb = openRegistry();
    const FirstRunResult first = registerFirstFirm(session().registry(), in);
    for (int back = 1; back < site.years; ++back) {
        const QString years = yearsBefore(current, back);
        CatalogSchema::createCatalog(server, site.catalogs.at(back), in.stateCd);
        auto db = Db::openCatalog(server, site.catalogs.at(back));
        Transaction t(*db);
        writeCatalogOwner(*db, {in.firmName, in.siteCode, years, QDate::currentDate()});
        t.commit();
    }
    if (!Main())
        throw DbError(QStringLiteral("the start of site %1 showed no login: %2").arg(site.siteCode, Msg::lastText()));
    const int registered = int(firmYears(session().registry(), first.srNo).size());
    if (registered != site.years)
        throw DbError(QStringLiteral("site %1 registered %2 years of %3").arg(site.siteCode).arg(registered).arg(site.years));
}

void closeLogin()
{
    if (Login* l = Login::current())
        l->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The sessions the server has had on the catalogs, once none is left on them.
qint64 sessionsOn(Db& server, const QStringList& catalogs)
{
    qint64 total = 0;
    for (const QString& c : catalogs) {
        const QString name = c.toLower();
        for (int i = 0; i < 500 && server.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ?"), {name}).toInt() > 0; ++i)
            QThread::msleep(20);
        total += server.scalar(QStringLiteral("SELECT sessions FROM pg_stat_database WHERE datname = ?"), {name}).toLongLong();
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 15;
    for (const QString& a : app.arguments())
        if (a.startsWith(QStringLiteral("--rounds=")))
            rounds = std::max(1, a.mid(9).toInt());
    const QString pg = qEnvironmentVariable("TAREX_BENCH_PG", qEnvironmentVariable("TAREX_TEST_PG"));
    if (pg.isEmpty()) {
        std::fprintf(stderr, "set TAREX_BENCH_PG to a server: the years of a site are found on its server\n");
        return 1;
    }
    Msg::setScripted(true);
    Passwords::setMinimalCostForTests(true); // the administrator made at the first runs; no login is timed
    const ServerSpec server = ServerSpec::parse(pg);

    Site one, ten;
    one.siteCode = QStringLiteral("S01");
    ten.siteCode = QStringLiteral("S10");
    ten.years = 10;
    try {
        makeSite(one, server, pg);
        closeLogin();
        makeSite(ten, server, pg);
        closeLogin();
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }

    std::vector<double> loads;
    qint64 opened = -1;
    try {
        auto watch = Db::openServer(server);
        const qint64 before = sessionsOn(*watch, ten.catalogs);
        for (int round = 0; round < rounds; ++round)
            for (Site* site : {&one, &ten}) {
                loads.push_back(bench::loadAverage());
                site->enter();
                QElapsedTimer t;
                t.start();
                const bool shown = Main() && Login::current();
                site->startMs.push_back(t.nsecsElapsed() / 1e6);
                if (!shown)
                    throw DbError(QStringLiteral("a start of site %1 showed no login: %2").arg(site->siteCode, Msg::lastText()));
                if (Login::current()->CmbYear->count() != site->years)
                    throw DbError(QStringLiteral("a start of site %1 offered %2 years").arg(site->siteCode).arg(Login::current()->CmbYear->count()));
                closeLogin();
            }
        session().serverDb.reset();
        opened = sessionsOn(*watch, ten.catalogs) - before;
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    }

    const bench::Spread a = bench::spread(one.startMs), b = bench::spread(ten.startMs);
    const double load = bench::spread(loads).max;
    const double medianRatio = a.median > 0 ? b.median / a.median : 0, slowestRatio = a.max > 0 ? b.max / a.max : 0;
    std::printf("start of a workstation on a server (Main to the login window shown), %d rounds each, alternating:\n"
                "  1 year on the server:              %s ms (min/median/max)\n"
                "  10 registered years on the server: %s ms (min/median/max)\n"
                "  sessions opened on the 10 years' catalogs during their starts: %lld\n"
                "goal: a start with 10 registered years within 1.2x of a start with one: median %.2fx %s, slowest %.2fx %s; "
                "machine load %.2f (the most at a start)\n",
                int(one.startMs.size()), qPrintable(a.text(2)), qPrintable(b.text(2)), static_cast<long long>(opened), medianRatio,
                qPrintable(bench::met(medianRatio <= 1.2)), slowestRatio, qPrintable(bench::met(slowestRatio <= 1.2)), load);

    for (Site* site : {&one, &ten}) {
        site->enter();
        for (const QString& c : site->catalogs) {
            try {
                Db::dropCatalog(server, c);
            } catch (const DbError& e) {
                std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            }
        }
    }
    return 0;
}
