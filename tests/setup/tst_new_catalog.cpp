#include "TestFiles.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/FirmRegistry.h"
#include "frame/Login.h"
#include "platform/DataFolder.h"
#include "catalog/LoginYear.h"
#include "frame/Main.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/UnfinishedCatalog.h"
#include "setup/NextYearCatalog.h"
#include "setup/YearClose.h"
#include "setup/SoftwareSetup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kLoginYear = QStringLiteral("2014-2015");
const QString kNextYear = QStringLiteral("2015-2016");
const QString kNextCatalog = QStringLiteral("TRXDISTP011516"); // the fixture firm's site code is P01

class QuietProgress : public JobProgress {
public:
    void setTotal(qint64) override {}
    void setPlace(const QString&) override {}
    void setCurrent(qint64) override {}
    void clear() override {}
};

int yearRows(const QString& years)
{
    return session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM CYEAR WHERE FSrNo = 1 AND Years = ?"), {years}).toInt();
}

// What the login's catalog connection reads: the catalog it was opened on and the mark put into it.
QString loginCatalogMark()
{
    return session().catalogConn().scalar(QStringLiteral("SELECT Data FROM COMPDATA WHERE Code = 101 AND SrNo = 99")).toString();
}
} // namespace

class TstNewCatalog : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;
    QuietProgress quiet;

    // The depot firm of the fixture logged in to 2014-2015; its catalog carries a mark.
    void logIn(const QString& backend)
    {
        firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("DDIS"), kLoginYear);
        const QString refused = logInSetupAdmin(*firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        session().catalogConn().exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 99, 'LOGIN YEAR')"));
    }

    YearTarget target() const
    {
        return {1, firm->server, nextYearOf(kLoginYear, QStringLiteral("1415"), QStringLiteral("P01"))};
    }

    bool nextCatalogExists() const { return Db::catalogExists(firm->server, kNextCatalog); }

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
    }
    void init() { Msg::clearShown(); }
    void cleanup()
    {
        closeAllWindows();
        if (firm) {
            session().catalogDb.reset();
            try {
                Db::dropCatalog(firm->server, kNextCatalog);
            } catch (const DbError&) {
            }
        }
        firm.reset();
    }

    // The next year's name: "TRXDIST", the site code and the two years one on, two digits each; a
    // login year that is not two following years, or whose code is not its own, makes no name.
    void nextYearNames_data()
    {
        QTest::addColumn<QString>("curYear");
        QTest::addColumn<QString>("yearCode");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("years");    // empty: refused
        QTest::addColumn<QString>("catalog");
        QTest::newRow("1415 at 001") << "2014-2015" << "1415" << "001" << "2015-2016" << "TRXDIST0011516";
        QTest::newRow("0809 keeps two digits") << "2008-2009" << "0809" << "001" << "2009-2010" << "TRXDIST0010910";
        QTest::newRow("0910") << "2009-2010" << "0910" << "D01" << "2010-2011" << "TRXDISTD011011";
        QTest::newRow("the century turns") << "2099-2100" << "9900" << "001" << "2100-2101" << "TRXDIST0010001";
        QTest::newRow("not following years") << "2014-2016" << "1416" << "001" << "" << "";
        QTest::newRow("code of another year") << "2014-2015" << "1516" << "001" << "" << "";
        QTest::newRow("short year") << "14-15" << "1415" << "001" << "" << "";
    }
    void nextYearNames()
    {
        QFETCH(QString, curYear);
        QFETCH(QString, yearCode);
        QFETCH(QString, site);
        QFETCH(QString, years);
        QFETCH(QString, catalog);
        if (years.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(DbError, nextYearOf(curYear, yearCode, site));
            return;
        }
        const NextYear n = nextYearOf(curYear, yearCode, site);
        QCOMPARE(n.years, years);
        QCOMPARE(n.catalog, catalog);
        QCOMPARE(n.yearCode, yearCodeOf(years));
        // The year before, as the openings look it up, is the same rule backwards.
        QCOMPARE(shiftYearCode(n.yearCode, -1), yearCode);
    }

    // The next year's catalog equals a new one, is registered with the firm's last applied update
    // script (empty without one), is offered among the firm's years, and the login's connection
    // still reads the login catalog.
    void createsAndRegistersTheNextYear_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("scripts");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" with scripts"))) << b << true;
            QTest::newRow(qPrintable(b + QStringLiteral(" without scripts"))) << b << false;
        }
    }
    void createsAndRegistersTheNextYear()
    {
        QFETCH(QString, backend);
        QFETCH(bool, scripts);
        logIn(backend);
        Db& reg = session().registry();
        if (scripts) {
            for (const char* applied : {"VerD0003", "VerD0012", "VerD0009"})
                reg.exec(QStringLiteral("INSERT INTO VERUPD (FSrNo, Years, DBN, LstQryUpd) VALUES (1, '2013-2014', 'OLD', ?)"),
                         {QString::fromLatin1(applied)});
            reg.exec(QStringLiteral("INSERT INTO VERUPD (FSrNo, Years, DBN, LstQryUpd) VALUES (2, '2014-2015', 'X', 'VerD0099')"));
        }
        const QString loginDb = session().catalogConn().databaseName();

        QString shown;
        const SetupJob job = newCatalogJob([&shown](const QString& name) { shown = name; });
        QString ending;
        TRY_DB(ending = job.work(quiet));
        QCOMPARE(ending, QStringLiteral("New database creation completed"));
        QCOMPARE(shown, kNextCatalog);
        QVERIFY(!job.restartsProgram);

        {
            ScratchCatalog fresh(backend);
            TRY_DB(CatalogSchema::build(fresh.db()));
            auto made = Db::openCatalog(firm->server, kNextCatalog);
            QCOMPARE(made->describeSchema(), fresh.db().describeSchema());
            QCOMPARE(made->scalar(QStringLiteral("SELECT COUNT(*) FROM COMPDATA")).toInt(), 0);
        }
        const QVariantMap row =
            reg.row(QStringLiteral("SELECT DBN, LstQryUpd FROM CYEAR WHERE FSrNo = 1 AND Years = ?"), {kNextYear});
        QCOMPARE(row.value(QStringLiteral("dbn")).toString(), kNextCatalog);
        QCOMPARE(row.value(QStringLiteral("lstqryupd")).toString(), scripts ? QStringLiteral("VerD0012") : QString());
        const QList<YearEntry> years = firmYears(reg, 1);
        QCOMPARE(years.size(), 2);
        QCOMPARE(years.last().years, kNextYear);
        QCOMPARE(session().catalogConn().databaseName(), loginDb);
        QCOMPARE(loginCatalogMark(), QStringLiteral("LOGIN YEAR"));

        // A second click is refused by the catalog's name; the year keeps one row and its catalog.
        try {
            job.work(quiet);
            QFAIL("a second creation of the next year was not refused");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(kNextYear), qPrintable(e.message()));
        }
        QCOMPARE(yearRows(kNextYear), 1);
        QCOMPARE(CatalogSchema::versionOf(*Db::openCatalog(firm->server, kNextCatalog)), CatalogSchema::latestVersion());
    }

    // A failure anywhere after the catalog was created, in its build or in the registration, drops
    // it again, writes no year and says which step failed; the login catalog is untouched.
    void failureLeavesNoCatalogAndNoYear_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("step");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" build"))) << b << "build" << "Building the tables";
            QTest::newRow(qPrintable(b + QStringLiteral(" after the build"))) << b << "after build" << "injected";
            QTest::newRow(qPrintable(b + QStringLiteral(" registration"))) << b << "registration" << "Registering the year 2015-2016";
        }
    }
    void failureLeavesNoCatalogAndNoYear()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        QFETCH(QString, step);
        logIn(backend);
        Db& reg = session().registry();
        try {
            if (fault == QStringLiteral("registration")) {
                refuseInsert(reg, QStringLiteral("CYEAR"), QStringLiteral("Years"), kNextYear);
                createNextYearCatalog(reg, target(), quiet);
            } else {
                const bool broken = fault == QStringLiteral("build");
                createRegisteredYear(reg, target(), quiet, [&](Db& db, JobProgress&, MakingAttempt&) {
                    if (broken) // a table already there stops the new-catalog script halfway
                        db.exec(QStringLiteral("CREATE TABLE MstHQ (HQCD INTEGER)"));
                    jobStep(QStringLiteral("Building the tables of the catalog"), [&] { CatalogSchema::build(db); });
                    throw DbError(QStringLiteral("injected"));
                });
            }
            QFAIL("the failure was not reported");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(step), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QStringLiteral("could not be removed")), qPrintable(e.message()));
        }
        QVERIFY(!nextCatalogExists());
        QCOMPARE(yearRows(kNextYear), 0);
        QCOMPARE(loginCatalogMark(), QStringLiteral("LOGIN YEAR"));
    }

    // A year already registered, or a catalog already on the server (not registered here), is refused
    // by its name before anything is made, and what was there stays.
    void existingYearOrCatalogIsRefused_data() { addBackendRows(); }
    void existingYearOrCatalogIsRefused()
    {
        QFETCH(QString, backend);
        logIn(backend);
        Db& reg = session().registry();
        reg.exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN, LstQryUpd) VALUES (1, ?, 'TRXELSEWHERE', '')"), {kNextYear});
        try {
            createNextYearCatalog(reg, target(), quiet);
            QFAIL("a registered year was made again");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(kNextYear) && e.message().contains(QStringLiteral("TRXELSEWHERE")), qPrintable(e.message()));
        }
        QVERIFY(!nextCatalogExists());
        QCOMPARE(yearRows(kNextYear), 1);

        reg.exec(QStringLiteral("DELETE FROM CYEAR WHERE Years = ?"), {kNextYear});
        TRY_DB(CatalogSchema::createCatalog(firm->server, kNextCatalog));
        Db::openCatalog(firm->server, kNextCatalog)->exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'KEPT')"));
        try {
            createNextYearCatalog(reg, target(), quiet);
            QFAIL("an existing catalog was made again");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(kNextCatalog), qPrintable(e.message()));
        }
        QCOMPARE(Db::openCatalog(firm->server, kNextCatalog)->scalar(QStringLiteral("SELECT Data FROM COMPDATA")).toString(),
                 QStringLiteral("KEPT"));
        QCOMPARE(yearRows(kNextYear), 0);
    }

    // A new catalog whose making did not end (the program stopped with the catalog half built under
    // its attempt's own name, noted as being made) is removed by the next attempt, which says so and
    // makes it again; the note goes with the registration. A note an earlier build wrote (the
    // catalog's name alone) in a registry of that build's shape never removes a catalog of the name:
    // the registry opens, and the catalog is refused by name and kept.
    void unfinishedCatalogIsMadeAgain_data() { addBackendRows(); }
    void unfinishedCatalogIsMadeAgain()
    {
        QFETCH(QString, backend);
        logIn(backend);
        Db& reg = session().registry();
        const QString working = workingCatalogName(kNextCatalog, 0x1234abcd);
        Db::createCatalog(firm->server, working);
        Db::openCatalog(firm->server, working)->exec(QStringLiteral("CREATE TABLE MstHQ (HQCD INTEGER)"));
        reg.exec(QStringLiteral("INSERT INTO NEWCATALOG (FSrNo, DBN, Working) VALUES (1, ?, ?)"), {kNextCatalog, working});
        QString ending;
        TRY_DB(ending = newCatalogJob({}).work(quiet));
        QVERIFY2(ending.startsWith(QStringLiteral("New database creation completed\nAn earlier attempt that did not end had left "
                                                  "the catalog TRXDISTP011516 unfinished")),
                 qPrintable(ending));
        QCOMPARE(yearRows(kNextYear), 1);
        QCOMPARE(reg.scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG")).toInt(), 0);
        QVERIFY(!Db::catalogExists(firm->server, working));
        ScratchCatalog fresh(backend);
        TRY_DB(CatalogSchema::build(fresh.db()));
        QCOMPARE(Db::openCatalog(firm->server, kNextCatalog)->describeSchema(), fresh.db().describeSchema());
        QCOMPARE(loginCatalogMark(), QStringLiteral("LOGIN YEAR"));

        // An earlier build's registry and note.
        reg.exec(QStringLiteral("DELETE FROM CYEAR WHERE Years = ?"), {kNextYear});
        Db::openCatalog(firm->server, kNextCatalog)->exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'KEPT')"));
        reg.exec(QStringLiteral("DROP TABLE NEWCATALOG"));
        reg.exec(QStringLiteral("CREATE TABLE NEWCATALOG (FSrNo INTEGER, DBN TEXT)"));
        reg.exec(QStringLiteral("INSERT INTO NEWCATALOG (FSrNo, DBN) VALUES (1, ?)"), {kNextCatalog});
        session().registryDb.reset();
        TRY_DB(session().registryDb = openRegistry());
        QVERIFY(session().registry().hasColumn(QStringLiteral("NEWCATALOG"), QStringLiteral("Working")));
        try {
            newCatalogJob({}).work(quiet);
            QFAIL("a catalog an earlier build noted was made again");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(kNextCatalog) && e.message().contains(QStringLiteral("already exists")), qPrintable(e.message()));
        }
        QCOMPARE(Db::openCatalog(firm->server, kNextCatalog)->scalar(QStringLiteral("SELECT Data FROM COMPDATA WHERE Code = 101 AND SrNo = 1")).toString(),
                 QStringLiteral("KEPT"));
        QCOMPARE(session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG")).toInt(), 0);
        QCOMPARE(yearRows(kNextYear), 0);
    }

    // A run that removes what an earlier attempt left (its catalog under the attempt's name and the
    // file it noted) and then finds a catalog of the name that another made is refused by name, and
    // says what it removed; the other's catalog stays.
    void leftoverRemovedThenRefusedSaysSo_data() { addBackendRows(); }
    void leftoverRemovedThenRefusedSaysSo()
    {
        QFETCH(QString, backend);
        logIn(backend);
        Db& reg = session().registry();
        const QString working = workingCatalogName(kNextCatalog, 0x0badcafe);
        Db::createCatalog(firm->server, working);
        // The head-office backup a close of the year into this catalog writes.
        const Session& s = session();
        const QString noted = yearCloseFiles(DataFolder::folder(QStringLiteral("Backup")), s.firm.firmName, s.firm.siteCode.trimmed(),
                                             s.yearCode, nextYearOf(s.curYear, s.yearCode, s.firm.siteCode))
                                  .headOffice;
        writeBytes(noted, "a backup of the attempt's catalog");
        reg.exec(QStringLiteral("INSERT INTO NEWCATALOG (FSrNo, DBN, Working, Files) VALUES (1, ?, ?, ?)"), {kNextCatalog, working, noted});
        TRY_DB(CatalogSchema::createCatalog(firm->server, kNextCatalog));
        Db::openCatalog(firm->server, kNextCatalog)->exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'OTHERS')"));

        try {
            newCatalogJob({}).work(quiet);
            QFAIL("a catalog another made was made again");
        } catch (const DbError& e) {
            const QString m = e.message();
            QVERIFY2(m.contains(QStringLiteral("already exists")) && m.contains(QStringLiteral("nothing was created")), qPrintable(m));
            QVERIFY2(m.contains(QStringLiteral("An earlier attempt")) && m.contains(QStringLiteral("removed")) && m.contains(working, Qt::CaseInsensitive)
                         && m.contains(QDir::toNativeSeparators(noted)),
                     qPrintable(m));
        }
        QVERIFY(!Db::catalogExists(firm->server, working));
        QVERIFY(!QFileInfo::exists(noted));
        QCOMPARE(reg.scalar(QStringLiteral("SELECT COUNT(*) FROM NEWCATALOG")).toInt(), 0);
        QCOMPARE(yearRows(kNextYear), 0);
        QCOMPARE(Db::openCatalog(firm->server, kNextCatalog)->scalar(QStringLiteral("SELECT Data FROM COMPDATA WHERE Code = 101 AND SrNo = 1")).toString(),
                 QStringLiteral("OTHERS"));
    }

    // A whole catalog takes its name only where nothing has it: a catalog of the name, or on this
    // workstation a link to nothing under the catalog file's name, refuses the rename, and both stay
    // as they were (nothing written where the link points).
    void renameNeverReplaces_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("link");
        for (const QString& b : backends())
            QTest::newRow(qPrintable(b + QStringLiteral(" a catalog of the name"))) << b << false;
        QTest::newRow("sqlite a link to nothing") << QStringLiteral("sqlite") << true;
    }
    void renameNeverReplaces()
    {
        QFETCH(QString, backend);
        QFETCH(bool, link);
        logIn(backend);
        const QString working = workingCatalogName(kNextCatalog, 0x00c0ffee);
        TRY_DB(CatalogSchema::createCatalog(firm->server, working));
        Db::openCatalog(firm->server, working)->exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'MADE')"));
        const QString pointsTo = QDir(home.path()).filePath(QStringLiteral("nowhere.db"));
        if (link)
            QVERIFY(QFile::link(pointsTo, DataFolder::catalogFile(kNextCatalog)));
        else {
            TRY_DB(CatalogSchema::createCatalog(firm->server, kNextCatalog));
            Db::openCatalog(firm->server, kNextCatalog)->exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'OTHERS')"));
        }
        try {
            Db::renameCatalog(firm->server, working, kNextCatalog);
            QFAIL("the rename replaced what had the name");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(kNextCatalog, Qt::CaseInsensitive) && e.message().contains(QStringLiteral("exists")), qPrintable(e.message()));
        }
        QCOMPARE(Db::openCatalog(firm->server, working)->scalar(QStringLiteral("SELECT Data FROM COMPDATA")).toString(), QStringLiteral("MADE"));
        if (link) {
            QVERIFY(QFileInfo(DataFolder::catalogFile(kNextCatalog)).isSymLink());
            QVERIFY(!QFileInfo::exists(pointsTo));
            QFile::remove(DataFolder::catalogFile(kNextCatalog));
        } else {
            QCOMPARE(Db::openCatalog(firm->server, kNextCatalog)->scalar(QStringLiteral("SELECT Data FROM COMPDATA")).toString(),
                     QStringLiteral("OTHERS"));
        }
        TRY_DB(dropUnfinishedCatalog(firm->server, working));
    }

    // Through the window: the button shows the name, ends with its message, and the next start's
    // login offers the new year, preselected.
    void buttonCreatesTheYearTheLoginOffers()
    {
        logIn(QStringLiteral("sqlite"));
        SoftwareSetup w;
        QCOMPARE(w.CmdNewDB->text().remove(QLatin1Char('&')), QStringLiteral("Create New Database for TarexERP"));
        QVERIFY(w.TxtCrtDB->isReadOnly());
        w.TxtCrtDB->setText(QStringLiteral("OLD TEXT"));
        QTest::mouseClick(w.CmdNewDB, Qt::LeftButton);
        QCOMPARE(w.TxtCrtDB->text(), kNextCatalog);
        QCOMPARE(Msg::lastText(), QStringLiteral("New database creation completed"));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Information);
        QCOMPARE(loginCatalogMark(), QStringLiteral("LOGIN YEAR")); // no restart

        QTest::mouseClick(w.CmdNewDB, Qt::LeftButton);
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QVERIFY2(Msg::lastText().contains(kNextCatalog) || Msg::lastText().contains(kNextYear), qPrintable(Msg::lastText()));
        QCOMPARE(yearRows(kNextYear), 1);

        QVERIFY(Main());
        Login* login = Login::current();
        QVERIFY(login);
        QCOMPARE(login->CmbYear->count(), 2);
        QCOMPARE(login->CmbYear->currentText(), kNextYear);
    }
};

QTEST_MAIN(TstNewCatalog)
#include "tst_new_catalog.moc"
