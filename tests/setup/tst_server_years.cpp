#include "PasswordServer.h"
#include "RecordedProgress.h"
#include "TestSupport.h"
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
#include "platform/DataFolder.h"
#include "platform/UnfinishedCatalog.h"
#include "setup/YearClose.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
// A workstation of the site: a data folder of its own, its registry the session's while it is entered.
struct Workstation {
    QTemporaryDir dir;
    void enter()
    {
        Session& s = session();
        s.resetLogin();
        s.catalogDb.reset();
        s.otherYearDb.reset();
        s.serverDb.reset();
        s.registryDb.reset();
        qputenv("TAREX_HOME", dir.path().toUtf8());
        s.registryDb = openRegistry();
    }
};

FirstRunInput siteInput(const QString& server)
{
    FirstRunInput in;
    in.firmName = QStringLiteral("Tarex Chemicals");
    in.siteCode = QStringLiteral("Q01");
    in.siteType = QStringLiteral("PLNT");
    in.divCd = QStringLiteral("AL");
    in.stateCd = QStringLiteral("27");
    in.server = server;
    in.adminId = QStringLiteral("ADMIN");
    in.password = QStringLiteral("SECRET1");
    in.confirm = QStringLiteral("SECRET1");
    return in;
}

// How many sessions the server has had on a database, once none is left on it: a session's figures
// are counted by the time it has gone. -1 when sessions stay on it.
qint64 sessionsOn(Db& admin, const QString& database)
{
    const QString name = database.toLower();
    QElapsedTimer waited;
    waited.start();
    while (admin.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ?"), {name}).toInt() > 0) {
        if (waited.elapsed() > 30000)
            return -1;
        QTest::qWait(20);
    }
    return admin.scalar(QStringLiteral("SELECT sessions FROM pg_stat_database WHERE datname = ?"), {name}).toLongLong();
}

// The firm's name as the registry of the workstation entered keeps it.
QString registeredFirm() { return session().registry().scalar(QStringLiteral("SELECT FirmName FROM REGFIRM")).toString(); }

QStringList yearsOf(Db& registry)
{
    QStringList out;
    for (const YearEntry& y : firmYears(registry, 1))
        out << y.years + QLatin1Char(' ') + y.catalog;
    return out;
}
} // namespace

class TstServerYears : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
    }
    void cleanup() { closeAllWindows(); }

    // On a server where the site's role (LOGIN, CREATEDB, no superuser) logs in with a password from
    // its password file: one workstation closes the year; a second registered before the close offers
    // the new year at its next start and opens it, one registered after the close offers it from its
    // first run, and neither offers a catalog of another firm or site code, or one the program did not
    // make. A second close while the first holds the year is refused naming the other workstation;
    // the head office's backup of the new year restores under the new catalog's own name.
    void everyWorkstationReachesEveryYear()
    {
        PasswordServer server;
        if (!server.started())
            QSKIP(qPrintable(QStringLiteral("no throw-away server: ") + server.why()));
        PasswordServer::SiteRole role(server, server.passwordFile());
        const ServerSpec spec = ServerSpec::parse(server.tcp());
        const FirstRunInput in = siteInput(server.tcp());

        Workstation a, b, c;
        a.enter();
        FirstRunResult first;
        TRY_DB(first = registerFirstFirm(session().registry(), in));
        QVERIFY(first.catalogCreated);
        b.enter();
        FirstRunResult joined;
        TRY_DB(joined = registerFirstFirm(session().registry(), in));
        QVERIFY(!joined.catalogCreated);
        QCOMPARE(joined.otherYears, QStringList());

        // Beside the firm's catalogs: one of another site code, one of the site's name that the program
        // did not make, and one of another firm under the site's code.
        const QString code = yearCodeOf(first.years);
        auto later = [&](int n) { return shiftYearCode(code, n); };
        TRY_DB(CatalogSchema::createCatalog(spec, QStringLiteral("TRXDISTQ09") + later(1)));
        TRY_DB(Db::createCatalog(spec, QStringLiteral("TRXDISTQ01") + later(3)));
        TRY_DB({
            CatalogSchema::createCatalog(spec, QStringLiteral("TRXDISTQ01") + later(4));
            auto other = Db::openCatalog(spec, QStringLiteral("TRXDISTQ01") + later(4));
            writeCatalogOwner(*other, {QStringLiteral("Other Firm"), QStringLiteral("Q01"), QString(), QDate(2020, 4, 1)});
        });

        // The close on the first workstation.
        a.enter();
        YearCloseRequest r;
        r.target.fsrNo = first.srNo;
        r.target.server = spec;
        r.target.year = nextYearOf(first.years, code, in.siteCode);
        r.firmName = in.firmName;
        r.siteCode = in.siteCode;
        r.curYear = first.years;
        r.yearCode = code;
        auto current = Db::openCatalog(spec, first.catalog);
        RecordedProgress progress;
        {
            // Another workstation holds the close of the year: refused, naming its program, workstation and process.
            std::unique_ptr<CatalogMakingLock> held;
            TRY_DB(held = CatalogMakingLock::take(spec, r.target.year.catalog, nullptr));
            QVERIFY(held);
            try {
                closeYearIntoNewCatalog(session().registry(), *current, r, progress);
                QFAIL("a second close ran");
            } catch (const DbError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("The program %1 on the workstation %2 (process %3), holding it since ")
                                                    .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                                                    .arg(QCoreApplication::applicationPid()))
                             && e.message().contains(QStringLiteral(" is closing this year")),
                         qPrintable(e.message()));
            }
        }
        TRY_DB(closeYearIntoNewCatalog(session().registry(), *current, r, progress));
        current.reset();
        const QString newYear = r.target.year.years + QLatin1Char(' ') + r.target.year.catalog;
        const QStringList both{first.years + QLatin1Char(' ') + first.catalog, newYear};
        QCOMPARE(yearsOf(session().registry()), both);

        // The head office's backup makes the catalog's own database when restored with its creation.
        const YearCloseFiles files = yearCloseFiles(DataFolder::folder(QStringLiteral("Backup")), r.firmName, r.siteCode, code, r.target.year);
        QProcess restore;
        restore.start(findPgProgram(QStringLiteral("pg_restore")), {QStringLiteral("-C"), QStringLiteral("-f"), QStringLiteral("-"), files.headOffice});
        QVERIFY(restore.waitForFinished(60000));
        const QString script = QString::fromUtf8(restore.readAllStandardOutput());
        QVERIFY2(script.contains(QStringLiteral("CREATE DATABASE %1 ").arg(r.target.year.catalog.toLower())), qPrintable(script.left(2000)));
        // Nor does it carry the marks of the catalog's making.
        QVERIFY(!script.contains(QStringLiteral("_mk")));
        QVERIFY(!script.contains(QStringLiteral("tarex_made_from")) && !script.contains(QStringLiteral("COMMENT ON DATABASE")));

        // The second workstation at its next start: the login offers the new year, which opens.
        b.enter();
        QCOMPARE(yearsOf(session().registry()), QStringList{both.first()});
        QVERIFY(Main());
        Login* login = Login::current();
        QVERIFY2(login, qPrintable(Msg::lastText()));
        QVERIFY(login->CmbYear->findText(r.target.year.years) >= 0);
        QCOMPARE(yearsOf(session().registry()), both);
        const PreparedYear opened = prepareLoginYear(1, r.target.year.years, QDateTime::currentDateTime());
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        QCOMPARE(session().catalog, r.target.year.catalog);
        closeAllWindows();

        // A workstation that joins after the close: both years from its first run.
        c.enter();
        FirstRunResult after;
        TRY_DB(after = registerFirstFirm(session().registry(), in));
        QVERIFY(!after.catalogCreated);
        QCOMPARE(after.otherYears, QStringList{r.target.year.years});
        QCOMPARE(yearsOf(session().registry()), both);
        QVERIFY(firstRunOutcome(after).contains(r.target.year.years));
        const PreparedYear joinedNew = prepareLoginYear(1, r.target.year.years, QDateTime::currentDateTime());
        QVERIFY2(joinedNew.ok(), qPrintable(joinedNew.error));
        session().resetLogin();
        session().catalogDb.reset();
    }
    // A second workstation's first run on the server of a site, each field mistyped in turn: each is
    // asked about naming the catalog of the site (the site type, site code or the firm's name, alone
    // or together, an accent left out as another letter, the firm's state), and on No nothing is made
    // on the server or registered. A name alike but for letter case, blanks and composed letters
    // joins without a question, under the catalog's name; a firm of its own (another site code and
    // type, a name not alike) is made unasked. On Yes a mistyped state or name joins with the
    // catalog's. After the first workstation's close job, the workstation that joined offers the new
    // year at its next start, which opens the new catalog only and leaves the registered year's unread.
    void mistypedFirstRunsAreAskedAbout()
    {
        PasswordServer server;
        if (!server.started())
            QSKIP(qPrintable(QStringLiteral("no throw-away server: ") + server.why()));
        PasswordServer::SiteRole role(server, server.passwordFile());
        FirstRunInput in = siteInput(server.tcp());
        in.firmName = QStringLiteral("Nova Ch\u00E9m Labs");
        in.siteCode = QStringLiteral("NC1");
        const ServerSpec spec = ServerSpec::parse(server.tcp());
        const auto catalogsOnServer = [&spec] {
            QStringList out;
            for (const QVariantMap& m : Db::openServer(spec)->rows(
                     QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE 'trx%' ORDER BY datname")))
                out << m.value(QStringLiteral("datname")).toString();
            return out;
        };

        Workstation a, b;
        a.enter();
        FirstRunResult first;
        TRY_DB(first = registerFirstFirm(session().registry(), in));
        QVERIFY(first.catalogCreated);
        const QStringList made = catalogsOnServer();

        b.enter();
        const QString siteCatalog = first.catalog + QStringLiteral(" (site NC1, ") + first.years;
        const QString ofTheFirm = QStringLiteral(", of the firm \"Nova Ch\u00E9m Labs\")");
        const QString joinedName = QStringLiteral("The catalog %1 on %2 is of the firm \"Nova Ch\u00E9m Labs\", not \"%3\" as typed.");
        const struct {
            const char* what;
            QString siteCode, siteType, firmName, stateCd;
            QStringList asked; // texts of the question
            QString recheck;   // the box named on No
        } mistakes[] = {
            {"site type", QStringLiteral("NC1"), QStringLiteral("DDIS"), in.firmName, QStringLiteral("27"), {siteCatalog, ofTheFirm},
             QStringLiteral("TxtSiteCode")},
            {"firm name", QStringLiteral("NC1"), QStringLiteral("PLNT"), QStringLiteral("Nova Ch\u00E9m Lab"), QStringLiteral("27"),
             {joinedName.arg(first.catalog, server.tcp(), QStringLiteral("Nova Ch\u00E9m Lab"))}, QStringLiteral("TxtFirmName")},
            {"state", QStringLiteral("NC1"), QStringLiteral("PLNT"), in.firmName, QStringLiteral("29"),
             {QStringLiteral("The catalog %1 on %2 records the firm's state as 27, not 29 as typed.").arg(first.catalog, server.tcp())},
             QStringLiteral("TxtStateCd")},
            {"name with site type", QStringLiteral("NC1"), QStringLiteral("DDIS"), QStringLiteral("Nova Ch\u00E9m Lab"),
             QStringLiteral("27"), {siteCatalog, ofTheFirm}, QStringLiteral("TxtSiteCode")},
            {"name with site code", QStringLiteral("NC2"), QStringLiteral("PLNT"), QStringLiteral("Nova Ch\u00E9m Lab"),
             QStringLiteral("27"), {siteCatalog, ofTheFirm}, QStringLiteral("TxtSiteCode")},
            {"name with site code and type", QStringLiteral("NC7"), QStringLiteral("DDIS"), QStringLiteral("nova chem lab"),
             QStringLiteral("27"), {siteCatalog, ofTheFirm}, QStringLiteral("TxtSiteCode")},
            {"accent left out", QStringLiteral("NC1"), QStringLiteral("PLNT"), QStringLiteral("Nova Chem Labs"), QStringLiteral("27"),
             {joinedName.arg(first.catalog, server.tcp(), QStringLiteral("Nova Chem Labs"))}, QStringLiteral("TxtFirmName")},
            {"accent left out, with site code", QStringLiteral("NC2"), QStringLiteral("PLNT"), QStringLiteral("Nova Chem Labs"),
             QStringLiteral("27"), {siteCatalog, ofTheFirm}, QStringLiteral("TxtSiteCode")},
        };
        for (const auto& m : mistakes) {
            FirstRunInput typo = in;
            typo.siteCode = m.siteCode;
            typo.siteType = m.siteType;
            typo.firmName = m.firmName;
            typo.stateCd = m.stateCd;
            QStringList asked;
            FirstRunResult r;
            TRY_DB(r = registerFirstFirm(session().registry(), typo, [&asked](const QString& q) {
                asked << q;
                return false;
            }));
            QVERIFY2(r.declined && r.recheck == m.recheck, m.what);
            QVERIFY2(asked.size() == 1, m.what);
            for (const QString& part : m.asked)
                QVERIFY2(asked.first().contains(part), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(m.what), asked.first())));
            QVERIFY2(!anyFirmRegistered(session().registry()), m.what);
            QCOMPARE(catalogsOnServer(), made);
        }

        // Alike but for case, blanks and the accent as a letter and a combining mark: no question.
        {
            Workstation c;
            c.enter();
            FirstRunInput alike = in;
            alike.firmName = QStringLiteral(" nova  che\u0301m LABS");
            FirstRunResult joined;
            TRY_DB(joined = registerFirstFirm(session().registry(), alike, [](const QString& q) -> bool {
                qWarning("asked: %s", qPrintable(q));
                return false;
            }));
            QVERIFY(!joined.declined && !joined.catalogCreated);
            QCOMPARE(registeredFirm(), in.firmName);
        }
        // Another firm of its own site (a name not alike, another site code and type): made unasked.
        {
            Workstation own;
            own.enter();
            FirstRunInput other = in;
            other.firmName = QStringLiteral("Nova Labs Pune");
            other.siteCode = QStringLiteral("NP2");
            other.siteType = QStringLiteral("DDIS");
            FirstRunResult ownRun;
            TRY_DB(ownRun = registerFirstFirm(session().registry(), other, [](const QString& q) -> bool {
                qWarning("asked: %s", qPrintable(q));
                return false;
            }));
            QVERIFY(ownRun.catalogCreated && !ownRun.declined);
            session().registryDb.reset();
            TRY_DB(Db::dropCatalog(spec, ownRun.catalog));
        }
        // The mistyped state, answered Yes: joined with the catalog's state, and told so.
        {
            Workstation d;
            d.enter();
            FirstRunInput typo = in;
            typo.stateCd = QStringLiteral("29");
            FirstRunResult joined;
            TRY_DB(joined = registerFirstFirm(session().registry(), typo, [](const QString&) { return true; }));
            QVERIFY(!joined.catalogCreated);
            QCOMPARE(session().registry().scalar(QStringLiteral("SELECT StateCD FROM REGFIRM")).toString(), QStringLiteral("27"));
            QVERIFY2(firstRunOutcome(joined).contains(QStringLiteral("The firm's state is registered as 27, as the catalog records it.")),
                     qPrintable(firstRunOutcome(joined)));
        }

        // The mistyped name, answered Yes: told which firm it is registered as.
        b.enter();
        FirstRunInput typo = in;
        typo.firmName = QStringLiteral("Nova Ch\u00E9m Lab");
        FirstRunResult joined;
        TRY_DB(joined = registerFirstFirm(session().registry(), typo, [](const QString&) { return true; }));
        QVERIFY(!joined.catalogCreated);
        QCOMPARE(registeredFirm(), in.firmName);
        QVERIFY2(firstRunOutcome(joined).contains(QStringLiteral("The firm is registered as \"%1\", as the catalog records it.").arg(in.firmName)),
                 qPrintable(firstRunOutcome(joined)));

        // The first workstation closes the year with the program's close job.
        a.enter();
        Session& s = session();
        s.firm = *defaultFirm(s.registry());
        const PreparedYear open = prepareLoginYear(first.srNo, first.years, QDateTime::currentDateTime());
        QVERIFY2(open.ok(), qPrintable(open.error));
        RecordedProgress progress;
        TRY_DB(yearCloseJob().work(progress));
        const NextYear next = nextYearOf(first.years, yearCodeOf(first.years), in.siteCode);
        s.resetLogin();

        // The second workstation's next start: the new year offered, its catalog opened, the year it had
        // registered not.
        b.enter();
        auto admin = Db::openPostgres(server.superuser(), QStringLiteral("postgres"));
        const qint64 registeredBefore = sessionsOn(*admin, first.catalog), newBefore = sessionsOn(*admin, next.catalog);
        QVERIFY(registeredBefore >= 0 && newBefore >= 0);
        QVERIFY(Main());
        Login* login = Login::current();
        QVERIFY2(login, qPrintable(Msg::lastText()));
        QVERIFY(login->CmbYear->findText(next.years) >= 0);
        closeAllWindows();
        QCOMPARE(yearsOf(session().registry()),
                 (QStringList{first.years + QLatin1Char(' ') + first.catalog, next.years + QLatin1Char(' ') + next.catalog}));
        QVERIFY(sessionsOn(*admin, next.catalog) > newBefore);
        QCOMPARE(sessionsOn(*admin, first.catalog), registeredBefore);
        const PreparedYear opened = prepareLoginYear(1, next.years, QDateTime::currentDateTime());
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        session().resetLogin();
    }

    // A year close names the year it makes as a depot's at every site: the first run of a plant's
    // workstation in that year (the server's clock in it) joins it, asking nothing and making no
    // plant's catalog of the year beside it.
    void aPlantsFirstRunJoinsTheYearACloseMade()
    {
        PasswordServer server;
        if (!server.started())
            QSKIP(qPrintable(QStringLiteral("no throw-away server: ") + server.why()));
        PasswordServer::SiteRole role(server, server.passwordFile());
        const FirstRunInput in = siteInput(server.tcp());
        const ServerSpec spec = ServerSpec::parse(in.server);
        QString years, closed;
        TRY_DB({
            years = financialYearOf(Db::openServer(spec)->serverNow().date());
            closed = catalogNameFor(QStringLiteral("DEPO"), in.siteCode, yearCodeOf(years));
            CatalogSchema::createCatalog(spec, closed);
            auto made = Db::openCatalog(spec, closed);
            writeCatalogOwner(*made, {in.firmName, in.siteCode, years, QDate::fromString(years.left(4) + QStringLiteral("-04-01"), Qt::ISODate),
                                      in.stateCd});
        });
        Workstation w;
        w.enter();
        QStringList asked;
        FirstRunResult r;
        TRY_DB(r = registerFirstFirm(session().registry(), in, [&asked](const QString& q) {
            asked << q;
            return false;
        }));
        QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char('\n'))));
        QVERIFY(!r.catalogCreated);
        QCOMPARE(r.catalog, closed);
        QCOMPARE(yearsOf(session().registry()), QStringList{years + QLatin1Char(' ') + closed});
        QVERIFY(!Db::catalogExists(spec, catalogNameFor(in.siteType, in.siteCode, yearCodeOf(years))));
        session().resetLogin();
        session().catalogDb.reset();
    }
};

QTEST_MAIN(TstServerYears)
#include "tst_server_years.moc"
