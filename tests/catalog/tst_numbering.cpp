#include "TestSupport.h"
#include "catalog/Numbering.h"

#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThread>
#include <atomic>

using namespace tarex;
using namespace tarex::test;

namespace {
// A store voucher header as the numbered document tables keep it: the series key and the number are
// one unique key.
void createVoucherTable(Db& db)
{
    db.exec(QStringLiteral("CREATE TABLE VchM (DepCD VARCHAR(3), DivCD VARCHAR(2) NOT NULL, TrnType INTEGER NOT NULL, "
                           "billtype VARCHAR(2) NOT NULL, AcYr INTEGER NOT NULL, VRNo INTEGER NOT NULL, "
                           "Remark VARCHAR(40) NOT NULL)"));
    db.exec(QStringLiteral("CREATE UNIQUE INDEX VchM_key ON VchM (DivCD, TrnType, billtype, AcYr, VRNo)"));
}

void insertVoucher(Db& db, const QString& div, int trn, const QString& bill, int year, int no,
                   const QString& site = QStringLiteral("P01"))
{
    db.exec(QStringLiteral("INSERT INTO VchM (DepCD, DivCD, TrnType, billtype, AcYr, VRNo, Remark) "
                           "VALUES (?, ?, ?, ?, ?, ?, 'x')"),
            {site, div, trn, bill, year, no});
}

Series vch(const QString& div = QStringLiteral("PH"), const QString& bill = QStringLiteral("RM"))
{
    return voucherSeries(bill, div, 10, QStringLiteral("VRNo"), QStringLiteral("VchM"), 1415);
}
} // namespace

class TstNumbering : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void seriesScopes_data() { addBackendRows(); }
    void seriesScopes()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(createVoucherTable(db));

        // A series without rows starts at 1.
        QCOMPARE(lastNumber(db, vch()), 0);
        TRY_DB(insertVoucher(db, "PH", 10, "RM", 1415, 4));
        TRY_DB(insertVoucher(db, "PH", 10, "RM", 1415, 9, "P02")); // the site is not part of the series
        TRY_DB(insertVoucher(db, "PH", 10, "PM", 1415, 30));
        TRY_DB(insertVoucher(db, "EX", 10, "RM", 1415, 50));
        TRY_DB(insertVoucher(db, "PH", 15, "RM", 1415, 70));
        TRY_DB(insertVoucher(db, "PH", 10, "RM", 1314, 90));
        QCOMPARE(lastNumber(db, vch()), 9);
        QCOMPARE(lastNumber(db, vch("PH", "PM")), 30);
        QCOMPARE(lastNumber(db, vch("EX")), 50);
        QCOMPARE(lastNumber(db, vch("CP")), 0);

        // Test requests and analytical reports: one series per bill type and year over the firm's
        // division group, whatever division the screen shows.
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE testreqgen (DivCD VARCHAR(2), BillType VARCHAR(2), AcYr INTEGER, reqno INTEGER)")));
        const QList<std::tuple<const char*, const char*, int, int>> requests{
            {"PH", "RM", 1415, 3}, {"EX", "RM", 1415, 8}, {"CP", "RM", 1415, 20}, {"PH", "PM", 1415, 40},
            {"EX", "RM", 1516, 60}, {"QA", "RM", 1415, 11}};
        for (const auto& [div, bill, year, no] : requests)
            TRY_DB(db.exec(QStringLiteral("INSERT INTO testreqgen VALUES (?, ?, ?, ?)"),
                           {QString::fromLatin1(div), QString::fromLatin1(bill), year, no}));
        auto req = [&](const QString& firmDiv, const QString& bill) {
            return lastNumber(db, divisionGroupSeries(QStringLiteral("reqno"), QStringLiteral("testreqgen"), firmDiv, bill, 1415));
        };
        QCOMPARE(req("AL", "RM"), 8);
        QCOMPARE(req("AL", "PM"), 40);
        QCOMPARE(req("CP", "RM"), 20);
        QCOMPARE(req("QA", "RM"), 11); // a firm fixed to another division counts its own requests
        QCOMPARE(qcDivisionGroup(QStringLiteral("AL")), (QStringList{"PH", "EX"}));
        QCOMPARE(qcDivisionGroup(QString()), QStringList{"CP"});

        // Master codes: only numbers above 0 count (-99 is the "none" code).
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE MstOrgMfg (MfgCD INTEGER, MfgNm VARCHAR(40))")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstOrgMfg VALUES (-99, 'N.A.')")));
        QCOMPARE(lastNumber(db, positiveSeries(QStringLiteral("MfgCD"), QStringLiteral("MstOrgMfg"))), 0);
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstOrgMfg VALUES (12, 'A'), (0, 'B')")));
        QCOMPARE(lastNumber(db, positiveSeries(QStringLiteral("MfgCD"), QStringLiteral("MstOrgMfg"))), 12);

        // Party codes per kind, stored as zero-padded text.
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE MstAc (Accode VARCHAR(7), Type VARCHAR(4))")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstAc VALUES ('0000041', 'DPUR'), ('0000007', 'DINT'), ('0000009', 'SYAC')")));
        QCOMPARE(lastNumber(db, partyKindSeries(QStringLiteral("Accode"), QStringLiteral("S"), QStringLiteral("MstAc"))), 41);
        // Internal departments and system accounts share one series.
        QCOMPARE(lastNumber(db, partyKindSeries(QStringLiteral("Accode"), QStringLiteral("I"), QStringLiteral("MstAc"))), 9);
        QVERIFY_THROWS_EXCEPTION(DbError, partyKindSeries(QStringLiteral("Accode"), QStringLiteral("X"), QStringLiteral("MstAc")));

        // Sample numbers per bill type and calendar year; a null maximum counts as none.
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE testreq (billtype VARCHAR(2), AcYr INTEGER, smpno INTEGER)")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO testreq VALUES ('RM', 2014, NULL)")));
        QCOMPARE(lastNumber(db, billYearSeries(QStringLiteral("smpno"), QStringLiteral("testreq"), 2014, QStringLiteral("RM"))), 0);
        TRY_DB(db.exec(QStringLiteral("INSERT INTO testreq VALUES ('RM', 2014, 5), ('RM', 2015, 8), ('PM', 2014, 9)")));
        QCOMPARE(lastNumber(db, billYearSeries(QStringLiteral("smpno"), QStringLiteral("testreq"), 2014, QStringLiteral("RM"))), 5);

        // Code list values.
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE COMPDATA (Code INTEGER, SrNo INTEGER, Data VARCHAR(40))")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO COMPDATA VALUES (101, 4, 'A'), (102, 9, 'B')")));
        QCOMPARE(lastNumber(db, codeListSeries(QStringLiteral("SrNo"), 101, QStringLiteral("COMPDATA"))), 4);

        // Material codes: the greatest number behind the mode's letters, read as a number; a code
        // keeps its letters when its material changes mode, and still counts in its letters' series.
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE MstItem (ItmCD VARCHAR(8), Mode VARCHAR(2))")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstItem VALUES ('RM0099', 'RM'), ('RM0100', 'RM'), ('PM0007', 'PM'), "
                                      "('PKAB12', 'PK'), ('PM0041', 'RM')")));
        QCOMPARE(lastNumber(db, modeSeries(QStringLiteral("ItmCD"), QStringLiteral("RM"), QStringLiteral("MstItem"))), 100);
        QCOMPARE(lastNumber(db, modeSeries(QStringLiteral("ItmCD"), QStringLiteral("PM"), QStringLiteral("MstItem"))), 41);
        QCOMPARE(lastNumber(db, modeSeries(QStringLiteral("ItmCD"), QStringLiteral("PK"), QStringLiteral("MstItem"))), 0);
        QCOMPARE(lastNumber(db, modeSeries(QStringLiteral("ItmCD"), QStringLiteral("FG"), QStringLiteral("MstItem"))), 0);
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstItem VALUES ('RM9999', 'RM'), ('RM10000', 'RM')")));
        QCOMPARE(lastNumber(db, modeSeries(QStringLiteral("ItmCD"), QStringLiteral("RM"), QStringLiteral("MstItem"))), 10000);

        // Specification numbers per month group.
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE artestmst (aryrmnt VARCHAR(4), arsrno INTEGER)")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO artestmst VALUES ('1404', 3), ('1405', 1), ('0904', 7)")));
        QCOMPARE(lastNumber(db, groupSeries(QStringLiteral("arsrno"), QStringLiteral("artestmst"), QStringLiteral("1404"))), 3);
        QCOMPARE(lastNumber(db, groupSeries(QStringLiteral("arsrno"), QStringLiteral("artestmst"), QStringLiteral("1406"))), 0);
        QCOMPARE(lastNumber(db, groupSeries(QStringLiteral("arsrno"), QStringLiteral("artestmst"), QStringLiteral("0904"))), 7);

        // A series kept in a floating column reads its highest number as a number, however large.
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE bigvch (vrno REAL)")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO bigvch VALUES (99999), (12000000)")));
        QCOMPARE(lastNumber(db, positiveSeries(QStringLiteral("vrno"), QStringLiteral("bigvch"))), 12000000);

        // Names that are not plain names never reach the catalog.
        QVERIFY_THROWS_EXCEPTION(DbError, lastNumber(db, positiveSeries(QStringLiteral("MfgCD) FROM x; --"), QStringLiteral("MstOrgMfg"))));
    }

    void numbersOnlyInsideASave_data() { addBackendRows(); }
    void numbersOnlyInsideASave()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(createVoucherTable(db));
        QVERIFY_THROWS_EXCEPTION(DbError, nextNumber(db, vch()));

        int taken = 0;
        TRY_DB(saveNumbered(db, [&] {
            taken = nextNumber(db, vch());
            insertVoucher(db, "PH", 10, "RM", 1415, taken);
        }));
        QCOMPARE(taken, 1);

        // A failure that is no clash is not tried again, and leaves nothing behind.
        int runs = 0;
        QVERIFY_THROWS_EXCEPTION(DbError, saveNumbered(db, [&] {
            ++runs;
            insertVoucher(db, "PH", 10, "RM", 1415, nextNumber(db, vch()));
            db.exec(QStringLiteral("INSERT INTO VchM (DivCD, TrnType, billtype, AcYr, VRNo, Remark) "
                                   "VALUES ('PH', 10, 'RM', 1415, 99, NULL)"));
        }));
        QCOMPARE(runs, 1);
        QCOMPARE(lastNumber(db, vch()), 1);
    }

    // A unique key wider than the series (here it leaves the division out) refuses the series' next
    // number for ever: the save is not run again and again and reported as "please save again", it
    // stops at its second run with the key named. A key refusal without any number taken (a
    // modification) stops at the first run.
    void keyOutsideTheSeriesIsNamed_data() { addBackendRows(); }
    void keyOutsideTheSeriesIsNamed()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(createVoucherTable(db));
        TRY_DB(db.exec(QStringLiteral("CREATE UNIQUE INDEX VchM_nodiv ON VchM (TrnType, billtype, AcYr, VRNo)")));
        TRY_DB(insertVoucher(db, "CP", 10, "RM", 1415, 1));
        int runs = 0;
        try {
            saveNumbered(db, [&] {
                ++runs;
                insertVoucher(db, "PH", 10, "RM", 1415, nextNumber(db, vch()));
            });
            QFAIL("saved over the key");
        } catch (const DbError& e) {
            QVERIFY2(!e.message().contains(QStringLiteral("Please save again")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("already has this key")), qPrintable(e.message()));
            QVERIFY(!isNumberClash(e));
        }
        QCOMPARE(runs, 2);
        runs = 0;
        QVERIFY_THROWS_EXCEPTION(DbError, saveNumbered(db, [&] {
            ++runs;
            insertVoucher(db, "EX", 10, "RM", 1415, 1);
        }));
        QCOMPARE(runs, 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM VchM")).toInt(), 1);
    }

    // A workstation taking a number while another one's save holds the series waits until that save
    // has committed, then takes the following number: its save runs once, nothing is tried again.
    // A save kept waiting longer than the limit is refused with a message and writes nothing.
    void aSecondSaveWaitsItsTurn_data() { addBackendRows(); }
    void aSecondSaveWaitsItsTurn()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        TRY_DB(createVoucherTable(cat.db()));
        std::unique_ptr<Db> first, second;
        TRY_DB(first = Db::openCatalog(cat.server(), cat.name()));
        TRY_DB(second = Db::openCatalog(cat.server(), cat.name()));

        QSemaphore holding;
        QString firstFailure;
        int firstNo = 0;
        std::unique_ptr<QThread> other(QThread::create([&] {
            try {
                saveNumbered(*first, [&] {
                    firstNo = nextNumber(*first, vch());
                    insertVoucher(*first, "PH", 10, "RM", 1415, firstNo);
                    holding.release();
                    QThread::msleep(300); // still writing when the other workstation asks
                });
            } catch (const DbError& e) {
                firstFailure = e.message();
                holding.release();
            }
        }));
        other->start();
        holding.acquire();
        int runs = 0, mine = 0;
        TRY_DB(saveNumbered(*second, [&] {
            ++runs;
            mine = nextNumber(*second, vch());
            insertVoucher(*second, "PH", 10, "RM", 1415, mine);
        }));
        QVERIFY(other->wait(30000));
        QVERIFY2(firstFailure.isEmpty(), qPrintable(firstFailure));
        QCOMPARE(firstNo, 1);
        QCOMPARE(mine, 2);
        QCOMPARE(runs, 1);

        // The series stays taken by an open save on this connection: another one gives up in time.
        QString refused;
        {
            Transaction holder(*second);
            TRY_DB(nextNumber(*second, vch()));
            std::unique_ptr<QThread> waiter(QThread::create([&] {
                try {
                    saveNumbered(*first, [&] { insertVoucher(*first, "PH", 10, "RM", 1415, nextNumber(*first, vch())); });
                } catch (const DbError& e) {
                    refused = e.message();
                }
            }));
            waiter->start();
            QVERIFY(waiter->wait(30000));
        }
        // SQLite says the catalog was kept busy; a server names the records another session held.
        QVERIFY2((refused.contains(QStringLiteral("busy")) || refused.contains(QStringLiteral("held records")))
                     && refused.contains(QStringLiteral("nothing was saved")),
                 qPrintable(refused));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM VchM")).toInt(), 2);

        // Should two saves still meet on one number, the last guard holds: inside an enclosing
        // transaction the duplicate reaches the enclosing save, which tries again.
        Transaction outer(*second);
        QVERIFY_THROWS_EXCEPTION(DbError, saveNumbered(*second, [&] { insertVoucher(*second, "PH", 10, "RM", 1415, 2); }));
    }

    // Four connections taking numbers in one series at once, for real: every save goes through at its
    // first run (a clash waits rather than fails), with numbers unique and without a gap.
    void concurrentSavesNeverDuplicate_data() { addBackendRows(); }
    void concurrentSavesNeverDuplicate()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        TRY_DB(createVoucherTable(cat.db()));
        constexpr int perWorkstation = 30;
        std::atomic<int> retries{0};
        QStringList failures;
        QMutex failuresLock;
        auto workstation = [&] {
            try {
                auto db = Db::openCatalog(cat.server(), cat.name());
                for (int i = 0; i < perWorkstation; ++i) {
                    int runs = 0;
                    saveNumbered(*db, [&] {
                        if (++runs > 1)
                            ++retries;
                        const int no = nextNumber(*db, vch());
                        QThread::usleep(200); // widen the window between reading and writing
                        insertVoucher(*db, "PH", 10, "RM", 1415, no);
                    });
                }
            } catch (const DbError& e) {
                QMutexLocker lock(&failuresLock);
                failures << e.message();
            }
        };
        constexpr int workstations = 4;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < workstations; ++i)
            threads.emplace_back(QThread::create(workstation));
        for (auto& t : threads)
            t->start();
        for (auto& t : threads)
            QVERIFY(t->wait(120000));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
        QCOMPARE(retries.load(), 0);

        const auto rows = cat.db().rows(QStringLiteral("SELECT VRNo FROM VchM ORDER BY VRNo"));
        QCOMPARE(rows.size(), workstations * perWorkstation);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].value(QStringLiteral("vrno")).toInt(), i + 1);
    }
};

QTEST_MAIN(TstNumbering)
#include "tst_numbering.moc"
