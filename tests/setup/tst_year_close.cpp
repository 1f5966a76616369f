#include "QcFixture.h"
#include "SetupFixture.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "frame/Login.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/TransferNames.h"
#include "setup/DepotCarry.h"
#include "setup/SoftwareSetup.h"
#include "setup/YearClose.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kLoginYear = QStringLiteral("2014-2015");
const QString kNextYear = QStringLiteral("2015-2016");
const QString kNextCatalog = QStringLiteral("TRXDIST0011516");
const QString kSite = QStringLiteral("001");

QString backupFile(const QString& name) { return QDir(DataFolder::path(QStringLiteral("Backup"))).filePath(name); }

int yearRows(const QString& years)
{
    return session().registry().scalar(QStringLiteral("SELECT COUNT(*) FROM CYEAR WHERE FSrNo = 1 AND Years = ?"), {years}).toInt();
}

// The tables the close writes in the new catalog; every other table reaches it as it stood.
const QStringList kCarriedTables = {
    QStringLiteral("mstac"),    QStringLiteral("amttrans"), QStringLiteral("acopenamt"), QStringLiteral("mstcvouent"),
    QStringLiteral("chlcvouent"), QStringLiteral("extscheme"), QStringLiteral("mbatchchg"), QStringLiteral("dbatchchg"),
    QStringLiteral("purm"),     QStringLiteral("purd"),     QStringLiteral("purretm"),   QStringLiteral("purretd"),
    QStringLiteral("salem"),    QStringLiteral("saled"),    QStringLiteral("saleretm"),  QStringLiteral("saleretd"),
    QStringLiteral("slsrcnadj"), QStringLiteral("stkinwm"), QStringLiteral("stkinwd"),   QStringLiteral("stktram"),
    QStringLiteral("stktrad"),  QStringLiteral("stockadjm"), QStringLiteral("stockadjd"), QStringLiteral("speccn"),
    QStringLiteral("specdn"),   QStringLiteral("stock")};

QStringList plantTables(Db& db)
{
    QStringList out;
    for (const QString& t : db.tables())
        if (!kCarriedTables.contains(t.toLower()))
            out << t;
    return out;
}

} // namespace

class TstYearClose : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;

    // A depot firm "Delta Pharma" at site 001 logged in to 2014-2015, its catalog holding plant lots
    // and documents, accounts with their ledger, and one open and one settled row of each depot kind.
    void logInWithAYear(const QString& backend)
    {
        firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("DDIS"), kLoginYear);
        const QString refused = logInSetupAdmin(*firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        Session& s = session();
        s.firm.siteCode = kSite;
        s.firm.firmName = QStringLiteral("Delta Pharma");

        Db& db = s.catalogConn();
        seedQcMasters(db);
        receiveAndRequest(db, kSite, 1415, s.userName, QStringLiteral("PH"), {{QStringLiteral("RM0001"), QStringLiteral("B1")},
                                                                               {QStringLiteral("PM0001"), QStringLiteral("C1")}},
                          QDate(2014, 6, 2));
        seedDepotYear(db, 1415, kSite);
    }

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
        settle();
        if (firm) {
            session().catalogDb.reset();
            try {
                Db::dropCatalog(firm->server, kNextCatalog);
            } catch (const DbError&) {
            }
        }
        firm.reset();
        QDir(DataFolder::path(QStringLiteral("Backup"))).removeRecursively();
    }

    // The head-office backup's name keeps four characters of the firm's name, only those that cannot
    // stand in a file name turned into "_".
    void headOfficeBackupNames_data()
    {
        QTest::addColumn<QString>("firmName");
        QTest::addColumn<QString>("name");
        QTest::newRow("Delta") << "Delta Pharma" << "HO-BK-Delt-001-1516.BAK";
        QTest::newRow("blank kept") << "Sun Pharma" << "HO-BK-Sun -001-1516.BAK";
        QTest::newRow("slash") << "A/B Labs" << "HO-BK-A_B -001-1516.BAK";
        QTest::newRow("every refused mark") << QStringLiteral("\\:*?\"<>|\t") << "HO-BK-____-001-1516.BAK";
        QTest::newRow("others stay") << "R&D.Co" << "HO-BK-R&D.-001-1516.BAK";
        QTest::newRow("short name") << "AB" << "HO-BK-AB-001-1516.BAK";
        QTest::newRow("characters, not units") << QStringLiteral("A\U0001D11EBCD") << QStringLiteral("HO-BK-A\U0001D11EBC-001-1516.BAK");
    }
    void headOfficeBackupNames()
    {
        QFETCH(QString, firmName);
        QFETCH(QString, name);
        QCOMPARE(TransferNames::headOfficeBackupName(firmName, kSite, QStringLiteral("1516")), name);
        QCOMPARE(TransferNames::fileNameSafe(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j\x01k\x7f")),
                 QStringLiteral("a_b_c_d_e_f_g_h_i_j_k_"));
    }

    // How a balance opens the next year, and the customer number of its opening row.
    void openingAmountsOfBalances_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("credit");
        QTest::addColumn<double>("debit");
        QTest::newRow("credit balance") << -1500.75 << 1500.75 << 0.0;
        QTest::newRow("debit balance") << 980.4 << 0.0 << 980.4;
        QTest::newRow("nets to zero") << 0.0 << 0.0 << 0.0;
        QTest::newRow("a float's dust is nothing") << -0.004 << 0.0 << 0.0;
        QTest::newRow("to two decimals") << 0.125 << 0.0 << 0.13;
    }
    void openingAmountsOfBalances()
    {
        QFETCH(double, balance);
        QFETCH(double, credit);
        QFETCH(double, debit);
        const OpeningAmounts o = openingAmounts(balance);
        QCOMPARE(o.credit, credit);
        QCOMPARE(o.debit, debit);
        QCOMPARE(openingCusSrNo(QStringLiteral("0001500")), QStringLiteral("1500"));
        QCOMPARE(openingCusSrNo(QStringLiteral("12AB")), QStringLiteral("12"));
        QCOMPARE(openingCusSrNo(QStringLiteral("B000700")), QStringLiteral("0"));
        QCOMPARE(openingCusSrNo(QStringLiteral("0000000")), QStringLiteral("0"));
    }

    // 2014-2015 at site 001 of "Delta Pharma" closes into TRXDIST0011516: the backups under their
    // names, the year registered, the openings from the balances, the depot tables thinned and the
    // stock carried, the plant's tables as they stood; the closed year itself is not changed, and a
    // second close is refused by name.
    void closesTheYearIntoANewCatalog_data() { addBackendRows(); }
    void closesTheYearIntoANewCatalog()
    {
        QFETCH(QString, backend);
        logInWithAYear(backend);
        if (QTest::currentTestFailed())
            return;
        Db& cur = session().catalogConn();
        const QStringList before = tableRows(cur, cur.tables());

        // Files of an earlier close of this year are replaced, never added to.
        const QByteArray stale("an earlier close's file");
        for (const char* f : {"TRXDIST0011415.BAK", "TRXDIST0011516.BAK", "HO-BK-Delt-001-1516.BAK"})
            writeBytes(backupFile(QString::fromLatin1(f)), stale);

        RecordedProgress progress;
        const SetupJob job = yearCloseJob();
        QVERIFY(job.restartsProgram && job.clearsProgress);
        QString ending;
        TRY_DB(ending = job.work(progress));
        QCOMPARE(ending, QStringLiteral("New year creation completed"));

        // Files and registration.
        for (const char* f : {"TRXDIST0011415.BAK", "TRXDIST0011516.BAK", "HO-BK-Delt-001-1516.BAK", "HO-BK-Delt-001-1516.zip"})
            QVERIFY2(QFileInfo(backupFile(QString::fromLatin1(f))).isFile() && readBytes(backupFile(QString::fromLatin1(f))) != stale, f);
        QCOMPARE(Archive::entries(backupFile(QStringLiteral("HO-BK-Delt-001-1516.zip"))), QStringList{QStringLiteral("HO-BK-Delt-001-1516.BAK")});
        QCOMPARE(session().registry().scalar(QStringLiteral("SELECT DBN FROM CYEAR WHERE FSrNo = 1 AND Years = ?"), {kNextYear}).toString(),
                 kNextCatalog);
        QStringList places{QStringLiteral("Taking Backup..."), QStringLiteral("Working please wait..."),
                           QStringLiteral("Updating Accounts..."), QStringLiteral("Account information transferring...")};
        for (const char* p : {"Updating Voucher entry...", "Updating Extra scheme entry...", "Updating Batch change entry...",
                              "Updating Purchase entry...", "Updating Purchase return entry...", "Updating Sales...",
                              "Updating Sales Return...", "Updating Stock inward...", "Updating Stock Transfer...",
                              "Updating Stock Adjust...", "Updating Special Credit Note...", "Updating Special Debit Note...",
                              "Updating Stock..."})
            places << QString::fromLatin1(p);
        QCOMPARE(progress.places, places);
        QCOMPARE(progress.total, qint64(2));
        QCOMPARE(progress.current, qint64(2));

        auto next = Db::openCatalog(firm->server, kNextCatalog);
        // Openings: the ledger holds only them, AcYr 1516 dated 2015-04-01.
        QCOMPARE(tableRows(*next, {QStringLiteral("AmtTrans")}),
                 QStringList({QStringLiteral("AmtTrans|accode=0001500|acyr=1516|bankname=-|cqno=-|credit=1500.75|currdt=2015-04-01|"
                                             "cussrno=1500|debit=0|depcd=001|divcd=PH|msg=OPENING BALANCE|othamt=0|othmsg=OB|"
                                             "trntype=-1|vrno=0"),
                              QStringLiteral("AmtTrans|accode=B000700|acyr=1516|bankname=-|cqno=-|credit=0|currdt=2015-04-01|"
                                             "cussrno=0|debit=0|depcd=001|divcd=PH|msg=OPENING BALANCE|othamt=0|othmsg=OB|"
                                             "trntype=-1|vrno=0")}));
        struct Opening {
            const char* accode;
            double opCr, opDr;
            bool row; // an AcOpenAmt row (with the same figures)
        };
        for (const Opening& o : {Opening{"0001500", 1500.75, 0, true}, Opening{"B000700", 0, 0, true}, Opening{"C000001", 10, 20, false}}) {
            const QString code = QString::fromLatin1(o.accode);
            const QVariantMap m = next->row(QStringLiteral("SELECT OPCr, OPDr FROM MstAc WHERE Accode = ?"), {code});
            QCOMPARE(m.value(QStringLiteral("opcr")).toDouble(), o.opCr);
            QCOMPARE(m.value(QStringLiteral("opdr")).toDouble(), o.opDr);
            const QVariantMap a = next->row(QStringLiteral("SELECT OPCr, OPDr FROM AcOpenAmt WHERE Accode = ?"), {code});
            QCOMPARE(!a.isEmpty(), o.row);
            if (o.row) {
                QCOMPARE(a.value(QStringLiteral("opcr")).toDouble(), o.opCr);
                QCOMPARE(a.value(QStringLiteral("opdr")).toDouble(), o.opDr);
            }
        }
        QCOMPARE(next->scalar(QStringLiteral("SELECT COUNT(*) FROM AcOpenAmt")).toInt(), 2);

        // Depot tables: what is still open stays, the rest goes; the stock is carried.
        const auto keys = [&](const QString& table) {
            QStringList out;
            for (const QVariantMap& r : next->rows(QStringLiteral("SELECT VrNo FROM %1 ORDER BY VrNo").arg(table)))
                out << r.value(QStringLiteral("vrno")).toString();
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(keys(QStringLiteral("SaleM")), QStringLiteral("1"));
        QCOMPARE(keys(QStringLiteral("SaleD")), QString());
        QCOMPARE(keys(QStringLiteral("MstCVouEnt")), QStringLiteral("1"));
        QCOMPARE(keys(QStringLiteral("SpecCN")), QStringLiteral("1"));
        QCOMPARE(keys(QStringLiteral("PurM")), QString());
        QCOMPARE(keys(QStringLiteral("ExtScheme")), QString());
        QCOMPARE(tableRows(*next, {QStringLiteral("Stock")}),
                 QStringList{QStringLiteral("Stock|batch=X1|brfr=0|brqty=3|brstc=3|clstc=40|depcd=001|exp=03/2016|expiry=|itmcd=FG1|"
                                            "mrp=12.5|opfr=0|opqty=40|opstc=40")});

        // The plant's tables equal the closed year's row for row, and the closed year is unchanged.
        const QStringList plant = plantTables(cur);
        QVERIFY(plant.contains(QStringLiteral("plntstock"), Qt::CaseInsensitive));
        QVERIFY(cur.scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock")).toInt() > 0);
        QCOMPARE(tableRows(*next, plant), tableRows(cur, plant));
        QCOMPARE(next->describeSchema(), cur.describeSchema());
        QCOMPARE(tableRows(cur, cur.tables()), before);

        // The head-office backup holds the new catalog with its openings.
        {
            ScratchCatalog copy(backend);
            TRY_DB(copy.db().restoreFrom(backupFile(QStringLiteral("HO-BK-Delt-001-1516.BAK"))));
            QCOMPARE(tableRows(copy.db(), {QStringLiteral("AmtTrans"), QStringLiteral("SaleM"), QStringLiteral("Stock")}),
                     tableRows(*next, {QStringLiteral("AmtTrans"), QStringLiteral("SaleM"), QStringLiteral("Stock")}));
        }
        next.reset();

        // A second close is refused by the year's name; the new year keeps its one row and catalog.
        const QString refused = jobFailure(job, progress);
        QVERIFY2(refused.contains(kNextYear), qPrintable(refused));
        QCOMPARE(yearRows(kNextYear), 1);
        QCOMPARE(Db::openCatalog(firm->server, kNextCatalog)->scalar(QStringLiteral("SELECT COUNT(*) FROM AmtTrans")).toInt(), 2);
    }

    // A failure in the purge or in the archive leaves no new catalog, no year and no head-office
    // backup, names its step, and leaves the closed year as it was; the close then runs again.
    void failureLeavesNothingOfTheNewYear_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("step");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" purge"))) << b << "purge" << "Updating Sales...";
            QTest::newRow(qPrintable(b + QStringLiteral(" archive"))) << b << "archive" << "Archiving the head-office backup";
        }
    }
    void failureLeavesNothingOfTheNewYear()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        QFETCH(QString, step);
        logInWithAYear(backend);
        if (QTest::currentTestFailed())
            return;
        Db& cur = session().catalogConn();
        const QString blocked = backupFile(QStringLiteral("HO-BK-Delt-001-1516.zip"));
        if (fault == QStringLiteral("purge"))
            refuseDelete(cur, QStringLiteral("SaleD")); // travels into the new catalog with the restore
        else
            QVERIFY(QDir().mkpath(blocked + QStringLiteral("/in the way")));
        const QStringList before = tableRows(cur, cur.tables());

        RecordedProgress progress;
        const QString failure = jobFailure(yearCloseJob(), progress);
        QVERIFY2(failure.contains(step), qPrintable(failure));
        QVERIFY2(!failure.contains(QStringLiteral("could not be removed")), qPrintable(failure));
        QVERIFY(!Db::catalogExists(firm->server, kNextCatalog));
        QCOMPARE(yearRows(kNextYear), 0);
        QVERIFY(!QFileInfo::exists(backupFile(QStringLiteral("HO-BK-Delt-001-1516.BAK"))));
        QCOMPARE(tableRows(cur, cur.tables()), before);

        // Once the fault is gone the same close goes through.
        if (fault == QStringLiteral("purge"))
            cur.exec(QStringLiteral("DROP TRIGGER keep_saled%1").arg(backend == QStringLiteral("sqlite") ? QString() : QStringLiteral(" ON SaleD")));
        else
            QVERIFY(QDir(blocked).removeRecursively());
        TRY_DB(yearCloseJob().work(progress));
        QCOMPARE(yearRows(kNextYear), 1);
        QVERIFY(QFileInfo(blocked).isFile());
    }

    // Through the window: the button on tab 1 closes the year, says so and starts over; the login then
    // offers the new year first.
    void buttonClosesTheYearAndTheLoginOffersTheNext()
    {
        logInWithAYear(QStringLiteral("sqlite"));
        if (QTest::currentTestFailed())
            return;
        SoftwareSetup w;
        QCOMPARE(w.CmdYearClose->text(), QStringLiteral("Current year closing + New year creation"));
        QVERIFY(w.Frame2->isAncestorOf(w.CmdYearClose) && w.SSTApp->indexOf(w.Frame2) == 1);
        QTest::mouseClick(w.CmdYearClose, Qt::LeftButton);
        settle();
        QCOMPARE(Msg::lastText(), QStringLiteral("New year creation completed"));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Information);
        QVERIFY(w.LblPlace->text().isEmpty() && w.LblTotal->text().isEmpty() && w.LblCurrent->text().isEmpty());
        Login* login = Login::current();
        QVERIFY(login);
        QCOMPARE(login->CmbYear->count(), 2);
        QCOMPARE(login->CmbYear->currentText(), kNextYear);
    }
};

QTEST_MAIN(TstYearClose)
#include "tst_year_close.moc"
