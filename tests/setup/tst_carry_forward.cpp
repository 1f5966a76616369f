#include "SetupFixture.h"
#include "SlowBackup.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/Login.h"
#include "frame/Messages.h"
#include "platform/Columns.h"
#include "platform/DataFolder.h"
#include "setup/CarryForward.h"
#include "setup/SoftwareSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kLoginYear = QStringLiteral("2015-2016");
const QString kPreviousYear = QStringLiteral("2014-2015");
const QString kPreviousByName = QStringLiteral("TRXDIST0011415");
const QString kSite = QStringLiteral("001");

QString backupFile(const QString& name) { return QDir(DataFolder::path(QStringLiteral("Backup"))).filePath(name); }

// The openings the closed year 2014-2015 of the fixture gives 2015-2016: 0001500 opens with 1500.75
// in credit, B000700 square; C000001 has no ledger row there.
const QStringList kOpeningRows = {
    QStringLiteral("AmtTrans|accode=0001500|acyr=1516|bankname=-|cqno=-|credit=1500.75|currdt=2015-04-01|cussrno=1500|debit=0|"
                   "depcd=001|divcd=PH|msg=OPENING BALANCE|othamt=0|othmsg=OB|trntype=-1|vrno=0"),
    QStringLiteral("AmtTrans|accode=B000700|acyr=1516|bankname=-|cqno=-|credit=0|currdt=2015-04-01|cussrno=0|debit=0|"
                   "depcd=001|divcd=PH|msg=OPENING BALANCE|othamt=0|othmsg=OB|trntype=-1|vrno=0")};
const QStringList kOpeningAmounts = {QStringLiteral("AcOpenAmt|accode=0001500|opcr=1500.75|opdr=0"),
                                     QStringLiteral("AcOpenAmt|accode=B000700|opcr=0|opdr=0")};

QString figure(const QVariantMap& row, const char* column) { return QString::number(numberValue(row.value(QString::fromLatin1(column)))); }

// Every account as "code:credit/debit" of its MstAc openings.
QStringList accountOpenings(Db& db)
{
    QStringList out;
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT Accode, OPCr, OPDr FROM MstAc ORDER BY Accode")))
        out << r.value(QStringLiteral("accode")).toString() + QLatin1Char(':') + figure(r, "opcr") + QLatin1Char('/') + figure(r, "opdr");
    return out;
}

// Every receipt as "year/voucher:pending".
QStringList receipts(Db& db)
{
    QStringList out;
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT AcYr, VrNo, PendAmt FROM MstCVouEnt ORDER BY AcYr, VrNo")))
        out << figure(r, "acyr") + QLatin1Char('/') + figure(r, "vrno") + QLatin1Char(':') + figure(r, "pendamt");
    return out;
}

// The fixture's rows of the login year that the depot purge would delete, named as the refusal
// names them.
const QString kOwnDocuments = QStringLiteral("MstCVouEnt: 1 row, PurM: 1 row, SaleM: 1 row, SaleD: 2 rows, SpecCN: 1 row");

// Those rows turned into what the closed year 2014-2015 left behind in the login catalog (a close
// copies its depot tables), so that the purge finds nothing of the login year itself.
void leaveOnlyEarlierDocuments(Db& login)
{
    for (const char* rows : {"MstCVouEnt SET AcYr = 1415 WHERE PendAmt = 0 AND", "SaleM SET AcYr = 1415 WHERE ROP = 'PAID' AND",
                             "SaleD SET AcYr = 1415 WHERE", "PurM SET AcYr = 1415 WHERE", "SpecCN SET AcYr = 1415 WHERE ROP = 'PAID' AND"})
        login.exec(QStringLiteral("UPDATE %1 AcYr = 1516").arg(QLatin1String(rows)));
}
} // namespace

class TstCarryForward : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;
    QString previous; // the catalog of 2014-2015

    // A depot firm "Delta Pharma" at site 001 logged in to 2015-2016, its catalog holding the year's
    // own documents, a stale opening for each account and receipts of earlier years; the closed year
    // 2014-2015 in a catalog of its own, named TRXDIST0011415, or otherwise and found through CYEAR.
    void logInWithTwoYears(const QString& backend, bool namedByYear = true)
    {
        firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("DDIS"), kLoginYear);
        const QString refused = logInSetupAdmin(*firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        Session& s = session();
        s.firm.siteCode = kSite;
        s.firm.firmName = QStringLiteral("Delta Pharma");
        Db& login = s.catalogConn();
        seedDepotYear(login, 1516, kSite);
        login.exec(QStringLiteral("UPDATE MstAc SET OPCr = 11, OPDr = 22 WHERE Accode = 'C000001'"));
        login.exec(QStringLiteral("INSERT INTO AmtTrans (TrnType, AcYr, DivCD, VrNo, Accode, Credit, Debit, DepCD) VALUES "
                                  "(-1, 1516, 'PH', 0, 'C000001', 99, 0, '001')"));
        login.exec(QStringLiteral("INSERT INTO AcOpenAmt (Accode, OPCr, OPDr) VALUES ('0001500', 99, 0)"));
        login.exec(QStringLiteral("INSERT INTO MstCVouEnt (DivCD, TrnType, AcYr, VrNo, Accode, PendAmt, DepCD) VALUES "
                                  "('PH', 30, 1415, 9, 'B000700', 5, '001'), ('PH', 30, 1314, 3, 'B000700', 7, '001')"));

        previous = namedByYear ? kPreviousByName : uniqueCatalog(QStringLiteral("old"));
        TRY_DB(CatalogSchema::createCatalog(firm->server, previous));
        if (!namedByYear)
            s.registry().exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN) VALUES (1, ?, ?)"), {kPreviousYear, previous});
        auto prev = Db::openCatalog(firm->server, previous);
        seedDepotYear(*prev, 1415, kSite);
        prev->exec(QStringLiteral("INSERT INTO MstCVouEnt (DivCD, TrnType, AcYr, VrNo, VrDate, Accode, Bank, CqNo, CqDt, VT, PAccode, "
                                  "RecAmt, RSetAmt, BSetAmt, PendAmt, MSG, Remark, DepCD) VALUES "
                                  "('PH', 30, 1314, 7, ?, '0001500', NULL, 'CQ77', ?, 'CQ', '0001500', 80.5, 50.25, 0, 30.25, "
                                  "'OLD RECEIPT', NULL, '001')"),
                   {QDate(2014, 3, 20), QDate(2014, 3, 18)});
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
                Db::dropCatalog(firm->server, previous);
            } catch (const DbError&) {
            }
        }
        firm.reset();
        QDir(DataFolder::path(QStringLiteral("Backup"))).removeRecursively();
    }

    void previousCatalogNames()
    {
        QCOMPARE(previousCatalogName(kSite, QStringLiteral("1516")), kPreviousByName);
        QCOMPARE(previousCatalogName(QStringLiteral("012"), QStringLiteral("0910")), QStringLiteral("TRXDIST0120809"));
        QCOMPARE(previousYears(kLoginYear), kPreviousYear);
        for (const char* bad : {"", "151", "15-16"}) {
            QString refused;
            try {
                previousCatalogName(kSite, QString::fromLatin1(bad));
            } catch (const DbError& e) {
                refused = e.message();
            }
            QVERIFY2(!refused.isEmpty(), bad);
        }
    }

    // In 2015-2016 the catalog of 2014-2015 is found by its name, or through the firm's CYEAR row when
    // it is named otherwise; the openings are replaced by its balances (AcYr 1516, 1 April 2015), an
    // account without ledger rows there keeps its MstAc openings and loses its AcOpenAmt row; the
    // year's own postings and the closed year stay as they were; a second run gives the same.
    void accountOpeningsFromThePreviousYear_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("namedByYear");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" by name"))) << b << true;
            QTest::newRow(qPrintable(b + QStringLiteral(" through CYEAR"))) << b << false;
        }
    }
    void accountOpeningsFromThePreviousYear()
    {
        QFETCH(QString, backend);
        QFETCH(bool, namedByYear);
        logInWithTwoYears(backend, namedByYear);
        if (QTest::currentTestFailed())
            return;
        Db& login = session().catalogConn();
        auto prev = Db::openCatalog(firm->server, previous);
        const QStringList closedYear = tableRows(*prev, prev->tables());
        const QStringList postings = tableRows(login, {QStringLiteral("AmtTrans")}, QStringLiteral("TrnType <> -1"));

        TRY_DB(QCOMPARE(findPreviousCatalog(session().registry(), loginYearContext()), previous));
        RecordedProgress progress;
        QString ending;
        TRY_DB(ending = openingUpdateJob().work(progress));
        QCOMPARE(ending, QStringLiteral("Succesfully added"));
        QCOMPARE(progress.places, QStringList({QStringLiteral("Updating Accounts..."), QStringLiteral("Account information transferring...")}));
        QCOMPARE(progress.total, qint64(2));

        QCOMPARE(tableRows(login, {QStringLiteral("AmtTrans")}, QStringLiteral("TrnType = -1")), kOpeningRows);
        QCOMPARE(tableRows(login, {QStringLiteral("AmtTrans")}, QStringLiteral("TrnType <> -1")), postings);
        QCOMPARE(tableRows(login, {QStringLiteral("AcOpenAmt")}), kOpeningAmounts);
        QCOMPARE(accountOpenings(login), QStringList({QStringLiteral("0001500:1500.75/0"), QStringLiteral("B000700:0/0"),
                                                      QStringLiteral("C000001:11/22")}));
        QCOMPARE(tableRows(*prev, prev->tables()), closedYear);

        const QStringList once = tableRows(login, login.tables());
        TRY_DB(openingUpdateJob().work(progress));
        QCOMPARE(tableRows(login, login.tables()), once);
    }

    // Without a catalog of the year before, by name or registered (other than the login catalog), the
    // buttons say so and change nothing.
    void withoutThePreviousYearNothingChanges_data() { addBackendRows(); }
    void withoutThePreviousYearNothingChanges()
    {
        QFETCH(QString, backend);
        logInWithTwoYears(backend);
        if (QTest::currentTestFailed())
            return;
        Db::dropCatalog(firm->server, kPreviousByName);
        // A registered year whose catalog is gone does not count either.
        session().registry().exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN) VALUES (1, ?, 'TRXGONE1415')"), {kPreviousYear});
        Db& login = session().catalogConn();
        const QStringList before = tableRows(login, login.tables());
        RecordedProgress progress;
        for (const SetupJob& job : {openingUpdateJob(), newYearDataJob(), voucherJob(), creditOpeningJob([] { return true; })}) {
            const QString refused = jobFailure(job, progress);
            QVERIFY2(refused.contains(QStringLiteral("TRXDIST0011415")) && refused.contains(QStringLiteral("nothing was changed")),
                     qPrintable(refused));
        }
        QCOMPARE(tableRows(login, login.tables()), before);
        QVERIFY(!QFileInfo::exists(backupFile(QStringLiteral("HO-BK-Delt-001-1516.BAK"))));

        // Nor is a year before registered under the login catalog itself.
        session().registry().exec(QStringLiteral("UPDATE CYEAR SET DBN = ? WHERE Years = ?"), {firm->catalog, kPreviousYear});
        const QString refused = jobFailure(openingUpdateJob(), progress);
        QVERIFY2(refused.contains(QStringLiteral("login catalog itself")), qPrintable(refused));
        QCOMPARE(tableRows(login, login.tables()), before);
    }

    // Without the check a credit opening of -200 becomes 200 in MstAc, in its ledger rows and in
    // AcOpenAmt; positive credits and all debits stay. "A/c Opening Update" rebuilds AcOpenAmt from
    // MstAc (a missing figure as 0) and leaves it empty when there is no account.
    void openingsRepairedInPlace_data() { addBackendRows(); }
    void openingsRepairedInPlace()
    {
        QFETCH(QString, backend);
        logInWithTwoYears(backend);
        if (QTest::currentTestFailed())
            return;
        Db& login = session().catalogConn();
        login.exec(QStringLiteral("UPDATE MstAc SET OPCr = -200, OPDr = -3 WHERE Accode = '0001500'"));
        login.exec(QStringLiteral("UPDATE AmtTrans SET Credit = -200, Debit = -3 WHERE Accode = '0001500' AND TrnType = -1"));
        login.exec(QStringLiteral("UPDATE AcOpenAmt SET OPCr = -200, OPDr = -3 WHERE Accode = '0001500'"));
        login.exec(QStringLiteral("INSERT INTO AcOpenAmt (Accode, OPCr, OPDr) VALUES ('B000700', 4, 0)"));
        const QStringList others = tableRows(login, {QStringLiteral("AmtTrans")}, QStringLiteral("Accode <> '0001500' OR TrnType <> -1"));

        RecordedProgress progress;
        QString ending;
        TRY_DB(ending = creditOpeningJob([] { return false; }).work(progress));
        QCOMPARE(ending, QStringLiteral("Opening update done"));
        QCOMPARE(accountOpenings(login), QStringList({QStringLiteral("0001500:200/-3"), QStringLiteral("B000700:0/7"),
                                                      QStringLiteral("C000001:11/22")}));
        const QVariantMap opening = login.row(QStringLiteral("SELECT Credit, Debit FROM AmtTrans WHERE Accode = '0001500' AND TrnType = -1"));
        QCOMPARE(figure(opening, "credit") + QLatin1Char('/') + figure(opening, "debit"), QStringLiteral("200/-3"));
        QCOMPARE(tableRows(login, {QStringLiteral("AmtTrans")}, QStringLiteral("Accode <> '0001500' OR TrnType <> -1")), others);
        QCOMPARE(tableRows(login, {QStringLiteral("AcOpenAmt")}), QStringList({QStringLiteral("AcOpenAmt|accode=0001500|opcr=200|opdr=-3"),
                                                                               QStringLiteral("AcOpenAmt|accode=B000700|opcr=4|opdr=0"),
                                                                               QStringLiteral("AcOpenAmt|accode=C000001|opcr=10|opdr=20")}));

        login.exec(QStringLiteral("INSERT INTO MstAc (Accode, Name) VALUES ('D000002', 'NO FIGURES')"));
        login.exec(QStringLiteral("UPDATE MstAc SET OPCr = NULL, OPDr = NULL WHERE Accode = 'D000002'"));
        int written = 0;
        TRY_DB(written = rebuildOpeningAmounts(login));
        QCOMPARE(written, 4);
        QCOMPARE(tableRows(login, {QStringLiteral("AcOpenAmt")}),
                 QStringList({QStringLiteral("AcOpenAmt|accode=0001500|opcr=200|opdr=-3"), QStringLiteral("AcOpenAmt|accode=B000700|opcr=0|opdr=7"),
                              QStringLiteral("AcOpenAmt|accode=C000001|opcr=11|opdr=22"), QStringLiteral("AcOpenAmt|accode=D000002|opcr=0|opdr=0")}));

        login.exec(QStringLiteral("DELETE FROM MstAc"));
        TRY_DB(QCOMPARE(acOpeningJob().work(progress), QString()));
        QCOMPARE(login.scalar(QStringLiteral("SELECT COUNT(*) FROM AcOpenAmt")).toInt(), 0);
    }

    // The login year's receipts stay; those of the year before and earlier are replaced by the
    // previous catalog's pending receipts, whatever their year, copied exactly; then the openings.
    void pendingReceiptsReplaceEarlierOnes_data() { addBackendRows(); }
    void pendingReceiptsReplaceEarlierOnes()
    {
        QFETCH(QString, backend);
        logInWithTwoYears(backend);
        if (QTest::currentTestFailed())
            return;
        Db& login = session().catalogConn();
        RecordedProgress progress;
        QString ending;
        TRY_DB(ending = voucherJob().work(progress));
        QCOMPARE(ending, QStringLiteral("Succesfully added"));
        QCOMPARE(voucherJob().moreEndings, QStringList{QStringLiteral("Voucher update done")});
        QCOMPARE(progress.places.value(0), QStringLiteral("Tranferring Vouchers..."));
        QCOMPARE(progress.places.value(1), QStringLiteral("Updating Accounts..."));

        QCOMPARE(receipts(login), QStringList({QStringLiteral("1314/7:30.25"), QStringLiteral("1415/1:250"),
                                               QStringLiteral("1516/1:250"), QStringLiteral("1516/2:0")}));
        auto prev = Db::openCatalog(firm->server, previous);
        QCOMPARE(tableRows(login, {QStringLiteral("MstCVouEnt")}, QStringLiteral("AcYr < 1516")),
                 tableRows(*prev, {QStringLiteral("MstCVouEnt")}, QStringLiteral("PendAmt <> 0")));
        const QVariantMap old = login.row(QStringLiteral("SELECT Bank, Remark, VrDate, CqDt FROM MstCVouEnt WHERE AcYr = 1314"));
        QVERIFY(old.value(QStringLiteral("bank")).isNull() && old.value(QStringLiteral("remark")).isNull());
        QCOMPARE(dateValue(old.value(QStringLiteral("vrdate"))), QDate(2014, 3, 20));
        QCOMPARE(dateValue(old.value(QStringLiteral("cqdt"))), QDate(2014, 3, 18));
        QCOMPARE(tableRows(login, {QStringLiteral("AmtTrans")}, QStringLiteral("TrnType = -1")), kOpeningRows);
    }

    // "New Year Data Transfer": the openings, the purge and carry on the login catalog, its head-office
    // backup under HO-BK-Delt-001-1516.BAK (an earlier one replaced), and the restart. The purge is
    // for what the closed year left: while the login catalog holds documents of its own year that it
    // would delete, it is refused, naming them, and nothing changes.
    void newYearDataTransfer_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("ownDocuments");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b)) << b << false;
            QTest::newRow(qPrintable(b + QStringLiteral(" documents of the login year"))) << b << true;
        }
    }
    void newYearDataTransfer()
    {
        QFETCH(QString, backend);
        QFETCH(bool, ownDocuments);
        logInWithTwoYears(backend);
        if (QTest::currentTestFailed())
            return;
        Db& login = session().catalogConn();
        const QString backup = backupFile(QStringLiteral("HO-BK-Delt-001-1516.BAK"));
        QVERIFY(QDir().mkpath(QFileInfo(backup).absolutePath()));
        {
            QFile stale(backup);
            QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("an earlier run's backup") > 0);
        }
        RecordedProgress progress;
        const SetupJob job = newYearDataJob();
        QVERIFY(job.restartsProgram);
        if (ownDocuments) {
            const QStringList before = tableRows(login, login.tables());
            const QString failure = jobFailure(job, progress);
            QVERIFY2(failure.contains(kOwnDocuments) && failure.contains(kLoginYear), qPrintable(failure));
            QCOMPARE(tableRows(login, login.tables()), before);
            QCOMPARE(readBytes(backup), QByteArray("an earlier run's backup"));
            return;
        }
        TRY_DB(leaveOnlyEarlierDocuments(login));
        QString ending;
        TRY_DB(ending = job.work(progress));
        QCOMPARE(ending, QStringLiteral("Data transfer completed"));
        QCOMPARE(progress.places.first(), QStringLiteral("Updating Accounts..."));
        QCOMPARE(progress.places.last(), QStringLiteral("Updating Stock..."));
        QCOMPARE(progress.places.size(), 15);

        QCOMPARE(tableRows(login, {QStringLiteral("AmtTrans")}, QStringLiteral("TrnType = -1")), kOpeningRows);
        QCOMPARE(tableRows(login, {QStringLiteral("AcOpenAmt")}), kOpeningAmounts);
        QCOMPARE(receipts(login), QStringList({QStringLiteral("1314/3:7"), QStringLiteral("1415/9:5"), QStringLiteral("1516/1:250")}));
        QCOMPARE(columnValues(login, QStringLiteral("SELECT VrNo FROM SaleM")), QStringList{QStringLiteral("1")});
        QCOMPARE(login.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleD")).toInt(), 0);
        QCOMPARE(tableRows(login, {QStringLiteral("Stock")}),
                 QStringList{QStringLiteral("Stock|batch=X1|brfr=0|brqty=3|brstc=3|clstc=40|depcd=001|exp=03/2016|expiry=|itmcd=FG1|"
                                            "mrp=12.5|opfr=0|opqty=40|opstc=40")});

        ScratchCatalog copy(backend);
        TRY_DB(copy.db().restoreFrom(backup));
        QCOMPARE(tableRows(copy.db(), {QStringLiteral("AmtTrans"), QStringLiteral("AcOpenAmt"), QStringLiteral("Stock")}),
                 tableRows(login, {QStringLiteral("AmtTrans"), QStringLiteral("AcOpenAmt"), QStringLiteral("Stock")}));
    }

    // Cancel in the box while "New Year Data Transfer" takes its head-office backup beside the setup
    // window: the job stops saying what is true (the openings and depot tables saved, the backup not),
    // nothing of the backup is kept and the program is not started over.
    void newYearDataBackupCancelled_data() { addBackendRows(); }
    void newYearDataBackupCancelled()
    {
        QFETCH(QString, backend);
        logInWithTwoYears(backend);
        if (QTest::currentTestFailed())
            return;
        Db& login = session().catalogConn();
        TRY_DB(leaveOnlyEarlierDocuments(login));
        TRY_DB(makeBackupSlow(login));
        QWidget owner;
        owner.show();
        RecordedProgress progress;
        CancelWhenShown cancel;
        QCOMPARE(runSetupJob(newYearDataJob(), progress, &owner), JobOutcome::Failed);
        QVERIFY(cancel.pressed);
        const QString backup = backupFile(QStringLiteral("HO-BK-Delt-001-1516.BAK"));
        QCOMPARE(Msg::lastText(),
                 QStringLiteral("New year data transfer stopped.\nThe account openings and the depot tables were saved, but the "
                                "backup of the catalog for the head office to %1 was cancelled: nothing of it was kept, and "
                                "the head office has no backup of this transfer until it is run again.")
                     .arg(QDir::toNativeSeparators(backup)));
        QVERIFY(!QFileInfo::exists(backup));
        QCOMPARE(tableRows(login, {QStringLiteral("AmtTrans")}, QStringLiteral("TrnType = -1")), kOpeningRows);
        QVERIFY(shownMainWindow() == nullptr);
    }

    // A failure half-way through a button leaves the login catalog as it was: its openings, receipts
    // and depot tables, and no head-office backup is written.
    void failureLeavesTheOpeningsAsTheyWere_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("step");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" openings"))) << b << "openings" << "B000700";
            QTest::newRow(qPrintable(b + QStringLiteral(" new year"))) << b << "new year" << "Updating Sales...";
            QTest::newRow(qPrintable(b + QStringLiteral(" vouchers"))) << b << "vouchers" << "B000700";
            QTest::newRow(qPrintable(b + QStringLiteral(" with the check"))) << b << "check" << "B000700";
        }
    }
    void failureLeavesTheOpeningsAsTheyWere()
    {
        QFETCH(QString, backend);
        QFETCH(QString, button);
        QFETCH(QString, step);
        logInWithTwoYears(backend);
        if (QTest::currentTestFailed())
            return;
        Db& login = session().catalogConn();
        SetupJob job;
        if (button == QStringLiteral("new year")) {
            TRY_DB(leaveOnlyEarlierDocuments(login));
            refuseDelete(login, QStringLiteral("SaleD"));
            job = newYearDataJob();
        } else {
            // The second account's opening is refused after the first one was written.
            refuseInsert(login, QStringLiteral("AcOpenAmt"), QStringLiteral("Accode"), QStringLiteral("B000700"));
            job = button == QStringLiteral("openings")   ? openingUpdateJob()
                  : button == QStringLiteral("vouchers") ? voucherJob()
                                                         : creditOpeningJob([] { return true; });
        }
        const QStringList before = tableRows(login, login.tables());
        RecordedProgress progress;
        const QString failure = jobFailure(job, progress);
        QVERIFY2(failure.contains(step), qPrintable(failure));
        QCOMPARE(tableRows(login, login.tables()), before);
        QVERIFY(!QFileInfo::exists(backupFile(QStringLiteral("HO-BK-Delt-001-1516.BAK"))));
        QCOMPARE(login.transactionDepth(), 0);
    }

    // Through the window: the buttons on tab 1 with their messages; after the checked opening update
    // the screens still read the login catalog; "New Year Data Transfer" ends with the login window.
    void buttonsOfTheSetupWindow()
    {
        logInWithTwoYears(QStringLiteral("sqlite"));
        if (QTest::currentTestFailed())
            return;
        const QString loginCatalog = session().catalog;
        // The restart closes the shown window: it is the program's to delete.
        QPointer<SoftwareSetup> window = new SoftwareSetup;
        SoftwareSetup& w = *window;
        w.resize(1280, 800);
        w.show();
        w.SSTApp->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        struct Button {
            QPushButton* button;
            const char* caption;
        };
        for (const Button& b : {Button{w.CmdNewYearData, "New Year Data Transfer"}, Button{w.CmdOpenUpdate, "Account Opening Update"},
                                Button{w.CmdAcOpenUpdate, "Opening Update for Credit in (-)"}, Button{w.CmdAcOpenUp, "A/c Opening Update"},
                                Button{w.CmdVoucherEnt, "Transfer voucher from last year to current year"}}) {
            QCOMPARE(b.button->text().remove(QLatin1Char('&')), QString::fromLatin1(b.caption));
            QVERIFY(w.Frame2->isAncestorOf(b.button) && b.button->isVisible());
        }
        QVERIFY(w.Chk1->isVisible() && w.Chk1->text().isEmpty());
        QVERIFY(qAbs(w.Chk1->geometry().center().y() - w.CmdAcOpenUpdate->geometry().center().y()) < w.CmdAcOpenUpdate->height());
        QVERIFY(w.Chk1->geometry().left() > w.CmdAcOpenUpdate->geometry().right());

        w.Chk1->setChecked(true);
        QTest::mouseClick(w.CmdAcOpenUpdate, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Opening update done"));
        QVERIFY(session().catalogDb);
        Db& login = session().catalogConn();
        QVERIFY(login.databaseName().contains(loginCatalog));
        QCOMPARE(tableRows(login, {QStringLiteral("AcOpenAmt")}), kOpeningAmounts);

        Msg::clearShown();
        QTest::mouseClick(w.CmdVoucherEnt, Qt::LeftButton);
        QStringList texts;
        for (const Msg::Shown& m : Msg::shown())
            texts << m.text;
        QCOMPARE(texts, QStringList({QStringLiteral("Succesfully added"), QStringLiteral("Voucher update done")}));

        Msg::clearShown();
        QTest::mouseClick(w.CmdAcOpenUp, Qt::LeftButton);
        QVERIFY(Msg::shown().isEmpty());
        QCOMPARE(login.scalar(QStringLiteral("SELECT COUNT(*) FROM AcOpenAmt")).toInt(), 3);

        TRY_DB(leaveOnlyEarlierDocuments(login));
        QTest::mouseClick(w.CmdNewYearData, Qt::LeftButton);
        settle();
        QCOMPARE(Msg::lastText(), QStringLiteral("Data transfer completed"));
        QVERIFY(Login::current());
        QVERIFY(!window);
        QVERIFY(QFileInfo(backupFile(QStringLiteral("HO-BK-Delt-001-1516.BAK"))).isFile());
    }
};

QTEST_MAIN(TstCarryForward)
#include "tst_carry_forward.moc"
