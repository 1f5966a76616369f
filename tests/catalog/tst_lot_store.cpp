// The lot store: every movement a guarded relative update on one lot's full key.
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/LotStore.h"

#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
const QDate kDay(2024, 6, 10);

// Only batch, receipt number and site vary between the test lots; the other parts are fixed, so
// two keys differ in exactly what the caller passes.
LotKey key(const QString& batch, int srnNo = 3, const QString& site = kSite)
{
    return {site, QStringLiteral("RM0001"), 7, batch, QStringLiteral("12/2026"), QStringLiteral("01/2024"), srnNo, kDay,
            QStringLiteral("RM/0"), kDay};
}

// Each lot starts with 1e6 received, so a test can take from that figure without touching the
// closing stock.
StockLot lot(const LotKey& k, double closing)
{
    StockLot l;
    l.key = k;
    l.partyCode = 2;
    l.rate = 12.5;
    l.received = 1e6;
    l.closing = closing;
    return l;
}

// Five lots on a scratch catalog, built anew for each test and back end, so one test's movements
// never reach another.
struct Catalog {
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("lots"))
    {
        CatalogSchema::build(cat.db());
        LotStore s = store();
        s.insert(lot(key(QStringLiteral("B1")), 100));
        s.insert(lot(key(QStringLiteral("B1"), 4), 300000)); // shares all but the receipt number
        s.insert(lot(key(QStringLiteral("B1"), 3, QStringLiteral("P02")), 50)); // another site
        StockLot expired = lot(key(QStringLiteral("C9")), 0);
        expired.key.exp = QStringLiteral("05/2020");
        s.insert(expired);
        StockLot noExpiry = lot(key(QStringLiteral("N0")), 5); // a packing material without expiry never expires
        noExpiry.key.exp = QStringLiteral("00/0000");
        s.insert(noExpiry);
    }
    LotStore store() { return LotStore(cat.db(), kSite); }
    // A lot that isn't found comes back as a default StockLot, so a test that must tell absence
    // from zero stock should call find itself.
    StockLot get(const LotKey& k)
    {
        auto l = store().find(k);
        return l ? *l : StockLot{};
    }
    ScratchCatalog cat;
};

} // namespace

class TstLotStore : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Adds the rows that QFETCH reads as "backend", so the test body runs once for each of them.
    void movements_data() { addBackendRows(); }
    void movements()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        LotStore s = c.store();
        TRY_DB(s.move(key(QStringLiteral("B1")), LotStock::Closing, -99.999));
        TRY_DB(s.move(key(QStringLiteral("B1")), LotStock::Tested, 12.5));
        TRY_DB(s.move(key(QStringLiteral("B1")), LotStock::Received, -1e5));
        const StockLot b1 = c.get(key(QStringLiteral("B1")));
        // Plain double arithmetic gives 100 - 99.999 an error near 5e-15, too much for QCOMPARE's
        // relative tolerance of 1e-12 at this size, so the stored result has to be rounded.
        QCOMPARE(b1.closing, 0.001);
        QCOMPARE(b1.tested, 12.5);
        QCOMPARE(b1.received, 9e5);
        // The lots sharing part of the key are untouched.
        QCOMPARE(c.get(key(QStringLiteral("B1"), 4)).closing, 300000.0);
        QCOMPARE(c.get(key(QStringLiteral("B1"), 3, QStringLiteral("P02"))).closing, 50.0);

        // The closing stock never goes below zero; a lot that is not there cannot move.
        try {
            // Taking 0.002 from 0.001 would leave -0.001. The message is checked as well, because
            // a missing lot also throws DbError.
            s.move(key(QStringLiteral("B1")), LotStock::Closing, -0.002);
            QFAIL("the closing stock went below zero");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("holds less closing stock")), qPrintable(e.message()));
        }
        // The refused movement must leave the row as it was.
        QCOMPARE(c.get(key(QStringLiteral("B1"))).closing, 0.001);
        try {
            s.move(key(QStringLiteral("B7")), LotStock::Received, -1);
            QFAIL("a missing lot moved");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("no longer in the catalog")), qPrintable(e.message()));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, s.insert(lot(key(QStringLiteral("B1")), 1))); // already there

        // The opening moves the closing stock by its change, and may not take it below zero.
        TRY_DB(QVERIFY(s.setOpening(key(QStringLiteral("B1"), 4), 1e6)));
        // The opening rises from 0 to 1e6, so the closing stock goes from 300000 to 1300000.
        QCOMPARE(c.get(key(QStringLiteral("B1"), 4)).closing, 1300000.0);
        QVERIFY_THROWS_EXCEPTION(DbError, s.setOpening(key(QStringLiteral("B1")), -1));
        // For a missing lot setOpening returns false, where move throws.
        QVERIFY(!s.setOpening(key(QStringLiteral("B8")), 5));

        // A lot with nothing left is removed only when it holds no stock of any kind.
        QVERIFY(!s.removeIfUnused(key(QStringLiteral("B1"))));
    }

    void reads_data() { addBackendRows(); }
    void reads()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        LotStore s = c.store();
        // Writes each lot as site/batch/receipt number, so one comparison checks both which lots
        // were found and their order.
        auto batches = [](const QList<StockLot>& lots) {
            QStringList out;
            for (const StockLot& l : lots)
                out << QStringLiteral("%1/%2/%3").arg(l.key.site, l.key.batch).arg(l.key.srnNo);
            return out;
        };
        QList<StockLot> found;
        TRY_DB(found = s.lots({.itemCode = QStringLiteral("RM0001")}));
        // With no filter set, the expired and empty C9 is still listed, but the P02 lot is not: a
        // query keeps to the store's own site.
        QCOMPARE(batches(found), (QStringList{"P01/N0/3", "P01/B1/3", "P01/B1/4", "P01/C9/3"}));
        // The limit is year then month, while lots keep month/year. C9, 05/2020, falls before
        // 202406 and drops out; N0 stays despite its 00/0000.
        TRY_DB(found = s.lots({.itemCode = QStringLiteral("RM0001"), .notExpiredBefore = QStringLiteral("202406")}));
        QCOMPARE(batches(found), (QStringList{"P01/N0/3", "P01/B1/3", "P01/B1/4"}));
        // The lower-case prefix must match B1 on every back end: two lots at P01 and one at P02.
        TRY_DB(found = s.lots({.itemCode = QStringLiteral("RM0001"), .allSites = true, .batchPrefix = QStringLiteral("b")}));
        QCOMPARE(found.size(), 3);
        TRY_DB(found = s.lots({.itemCode = QStringLiteral("RM0001"), .inStockOnly = true,
                               .order = LotQuery::Order::ExpiryThenLatestReceipt}));
        // C9 goes because its closing stock is 0. Both B1 lots share expiry and receipt date, so
        // the higher receipt number, 4, comes first.
        QCOMPARE(batches(found), (QStringList{"P01/N0/3", "P01/B1/4", "P01/B1/3"}));
        const StockLot b1 = c.get(key(QStringLiteral("B1"), 4));
        QCOMPARE(b1.received, 1e6);
        QCOMPARE(b1.rate, 12.5);
        QCOMPARE(b1.partyCode, 2);
        QCOMPARE(b1.key, key(QStringLiteral("B1"), 4));
    }
};

QTEST_MAIN(TstLotStore)
#include "tst_lot_store.moc"
