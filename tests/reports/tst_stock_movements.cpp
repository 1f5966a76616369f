#include "StockRoad.h"
#include "TestSupport.h"
#include "frame/CatalogSchema.h"
#include "masters/StockLot.h"
#include "reports/LotStockRecalc.h"
#include "reports/StockMovements.h"

#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kItem = QStringLiteral("RM0001");

struct LedgerCatalog : RoadCatalog {
    explicit LedgerCatalog(const QString& backend) : RoadCatalog(backend, QStringLiteral("stk")) {}
    double closing(const QString& batch)
    {
        return db().scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE ItmCD = ? AND Batch = ?"), {kItem, batch}).toDouble();
    }
    // "batch A.R.No. closing" of each of the site's lots of the material, sorted.
    QStringList closings(const QString& andWhere = {})
    {
        QStringList out;
        for (const QVariantMap& m : db().rows(QStringLiteral("SELECT Batch, ARNo, ClStc FROM plntstock WHERE ItmCD = ? AND DepCD = ? ")
                                                  + andWhere,
                                              {kItem, StockRoad::kSite})) {
            const RowReader r(m);
            out << QStringLiteral("%1 %2 %3").arg(r.rawText("batch"), r.rawText("arno"), fixed(r.qty("clstc"), 3));
        }
        out.sort();
        return out;
    }
    // The sum of the material's movements on the lot, as the recalculation groups them.
    double moved(const LotKey& k)
    {
        return sumMovements(db(), PlntStk_UpDt(kItem), lotWhere(), lotParams(k));
    }
};
} // namespace

class TstStockMovements : public QObject {
    Q_OBJECT
private slots:
    // After the road through every stock-moving document, each lot's movements add up to the closing
    // stock the stores left, the figures worked out by hand; the recalculation changes nothing, and
    // mends a wrong figure (a lot without movements gets 0) at this site only.
    void roadInvariant_data() { addBackendRows(); }
    void roadInvariant()
    {
        QFETCH(QString, backend);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        // B1 twice: the lot the re-test took 20 from, and the re-tested lot (20 less the sample of 1).
        const QStringList expected{QStringLiteral("B1 RM/240001 24.500"), QStringLiteral("B1 RM/240001/R01 19.000"),
                                   QStringLiteral("B2 RM/240002 49.500"), QStringLiteral("OB1 RM/230099 0.000")};
        const auto lots = LotStore(c->db(), StockRoad::kSite).lots({.itemCode = kItem});
        QCOMPARE(lots.size(), 4);
        for (const StockLot& l : lots) {
            double moved = 0;
            TRY_DB(moved = c->moved(l.key));
            QCOMPARE(moved, l.closing);
        }
        QCOMPARE(c->closings(), expected);

        int set = 0;
        TRY_DB(set = RecalcLotStock(c->db(), StockRoad::kSite, kItem));
        QCOMPARE(set, 4);
        QCOMPARE(c->closings(), expected);

        // Wrong figures, a lot no document names, and a lot of another site.
        LotKey idle = c->road.lot(QStringLiteral("B2"));
        idle.batch = QStringLiteral("IDLE");
        StockLot extra;
        extra.key = idle;
        extra.closing = 7;
        TRY_DB(LotStore(c->db(), StockRoad::kSite).insert(extra));
        extra.key.site = QStringLiteral("P02");
        TRY_DB(LotStore(c->db(), QStringLiteral("P02")).insert(extra));
        c->db().exec(QStringLiteral("UPDATE plntstock SET ClStc = 999, InStc = 123 WHERE Batch IN ('OB1', 'B1')"));
        TRY_DB(set = RecalcLotStock(c->db(), StockRoad::kSite, QStringLiteral(" RM0001 ")));
        QCOMPARE(set, 5);
        QCOMPARE(c->closings(QStringLiteral("AND Batch <> 'IDLE'")), expected);
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE Batch = 'IDLE' AND DepCD = 'P01'")).toDouble(), 0.0);
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE Batch = 'IDLE' AND DepCD = 'P02'")).toDouble(), 7.0);
        // Only the closing stock is the recalculation's.
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT InStc FROM plntstock WHERE Batch = 'OB1'")).toDouble(), 123.0);
    }

    // Opening, in, out and closing of a period from the two period functions, against figures worked
    // out by hand from the road; and the lines of May in the ledger's order.
    void periodFigures_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("year");
        QTest::addColumn<double>("opening");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        for (const QString& b : backends()) {
            const QByteArray t = b.toLatin1();
            QTest::newRow(t + " April: the releases") << b << QDate(2024, 4, 1) << QDate(2024, 4, 30) << 2425 << 40.0 << 149.0 << 0.0;
            QTest::newRow(t + " May: issues and a return") << b << QDate(2024, 5, 1) << QDate(2024, 5, 31) << 2425 << 189.0 << 2.0
                                                          << 40.0;
            QTest::newRow(t + " one day: the return") << b << QDate(2024, 5, 20) << QDate(2024, 5, 20) << 2425 << 149.0 << 2.0
                                                      << 0.0;
            QTest::newRow(t + " June") << b << QDate(2024, 6, 1) << QDate(2024, 6, 30) << 2425 << 151.0 << 0.0 << 20.0;
            QTest::newRow(t + " July and August: other notes and a write-off")
                << b << QDate(2024, 7, 1) << QDate(2024, 8, 31) << 2425 << 131.0 << 3.0 << 40.0;
            QTest::newRow(t + " September: the re-test and its release") << b << QDate(2024, 9, 1) << QDate(2024, 9, 30) << 2425
                                                                          << 94.0 << 19.0 << 20.0;
            QTest::newRow(t + " the year") << b << QDate(2024, 4, 1) << QDate(2025, 3, 31) << 2425 << 40.0 << 173.0 << 120.0;
            QTest::newRow(t + " another year code: the opening only") << b << QDate(2024, 4, 1) << QDate(2025, 3, 31) << 2324
                                                                      << 40.0 << 0.0 << 0.0;
        }
    }
    void periodFigures()
    {
        QFETCH(QString, backend);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, year);
        QFETCH(double, opening);
        QFETCH(double, in);
        QFETCH(double, out);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        const MovementFilter f{.itemCode = kItem};
        double open = -1, closeNext = -1;
        QList<QVariantMap> lines;
        TRY_DB(open = sumMovements(c->db(), OP_PlntPLdj_New(from, year, f)));
        TRY_DB(lines = selectMovements(c->db(), CL_PlntPLdj_New(from, to, year, f), QStringLiteral("ORDER BY VrDate, ORD, BatchNo, VrNo, Batch")));
        TRY_DB(closeNext = sumMovements(c->db(), OP_PlntPLdj(to.addDays(1), year, f)));
        double ins = 0, outs = 0;
        for (const QVariantMap& m : lines) {
            const RowReader r(m);
            QVERIFY(r.qty("qty") > 0);
            const double net = r.qty("netqty");
            (net > 0 ? ins : outs) += std::abs(net);
            QVERIFY(r.text("gnm") != QLatin1String("OP"));
        }
        QCOMPARE(open, opening);
        QCOMPARE(roundQty(ins), in);
        QCOMPARE(roundQty(outs), out);
        // The next day's opening is this period's closing (the year code aside, where it differs).
        if (year == StockRoad::kYear)
            QCOMPARE(closeNext, roundQty(opening + in - out));

        if (from == QDate(2024, 5, 1)) {
            QStringList seen;
            for (const QVariantMap& m : lines) {
                const RowReader r(m);
                seen << QStringLiteral("%1 %2 %3 %4 %5").arg(r.text("gnm"), r.date("vrdate").toString(Qt::ISODate), r.rawText("batch"),
                                                              fixed(r.qty("qty"), 3), r.text("fitmcd"));
                QCOMPARE(r.whole("trntype"), 20);
            }
            QCOMPARE(seen, (QStringList{QStringLiteral("OU 2024-05-10 B1 30.000 FG0001"),
                                        QStringLiteral("OU 2024-05-10 OB1 10.000 FG0001"),
                                        QStringLiteral("SR 2024-05-20 OB1 2.000 FG0001")}));
        }
        if (from == QDate(2024, 7, 1)) {
            QStringList seen;
            for (const QVariantMap& m : lines) {
                const RowReader r(m);
                seen << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(r.text("gnm"), r.date("vrdate").toString(Qt::ISODate), r.rawText("batch"), fixed(r.qty("qty"), 3),
                                 fixed(r.qty("netqty"), 3), QString::number(r.whole("trntype")), r.text("fullname"));
            }
            QCOMPARE(seen, (QStringList{QStringLiteral("IU 2024-07-10 B1 5.000 -5.000 21 MAINTENANCE"),
                                        QStringLiteral("RN 2024-07-25 OB1 3.000 3.000 25 MAINTENANCE"),
                                        QStringLiteral("SA 2024-08-20 OB1 35.000 -35.000 31 ")}));
        }
        if (from == QDate(2024, 9, 1)) {
            QStringList seen;
            for (const QVariantMap& m : lines) {
                const RowReader r(m);
                seen << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(r.text("gnm"), r.date("vrdate").toString(Qt::ISODate), r.rawText("arno"), fixed(r.qty("qty"), 3),
                                 fixed(r.qty("netqty"), 3), QString::number(r.whole("trntype")), QString::number(r.whole("vrno")));
            }
            // The withdrawal from the old lot, and the new lot entering by its release, both on the note's date.
            QCOMPARE(seen, (QStringList{QStringLiteral("IN 2024-09-10 RM/240001/R01 20.000 19.000 10 1"),
                                        QStringLiteral("RT 2024-09-10 RM/240001 20.000 -20.000 11 1")}));
        }
        if (from == QDate(2024, 4, 1) && to == QDate(2024, 4, 30)) {
            QCOMPARE(lines.size(), 2);
            const RowReader b1(lines.first().value(QStringLiteral("batch")).toString() == QLatin1String("B1") ? lines.first()
                                                                                                          : lines.last());
            QCOMPARE(b1.text("gnm"), QStringLiteral("IN"));
            QCOMPARE(b1.whole("trntype"), 10);
            QCOMPARE(b1.qty("qty"), 50.0);
            QCOMPARE(b1.qty("crqty"), 2.0);
            QCOMPARE(b1.qty("sqty"), 0.5);
            QCOMPARE(b1.qty("netqty"), 99.5);
            QCOMPARE(b1.date("vrdate"), QDate(2024, 4, 10));
            QCOMPARE(b1.text("fullname"), QStringLiteral("ACME CHEMICALS"));
            QVERIFY(b1.rawText("arno").startsWith(QStringLiteral("RM/")));
        }
    }

    // Refusals: no material; a lot whose documents give out more than it took in, or that documents
    // name while the catalog does not hold it: the lot is named and no lot changes.
    void refusals_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        for (const QString& b : backends()) {
            const QByteArray t = b.toLatin1();
            QTest::newRow(t + " issued above the lot") << b << QStringLiteral("UPDATE SaleDPlnt SET Qty = 100 WHERE Batch = 'OB1'")
                                                       << QStringLiteral("batch OB1 (receipt note 0 of 15/03/2024, A.R. No. "
                                                                         "RM/230099 of 15/03/2024) give out 90.000 more");
            QTest::newRow(t + " a lot gone") << b << QStringLiteral("DELETE FROM plntstock WHERE Batch = 'B2'")
                                             << QStringLiteral("Documents move 49.500 on the stock lot of material RM0001, batch B2");
        }
    }
    void refusals()
    {
        QFETCH(QString, backend);
        QFETCH(QString, damage);
        QFETCH(QString, message);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        QVERIFY_THROWS_EXCEPTION(RecalcRefused, RecalcLotStock(c->db(), StockRoad::kSite, QStringLiteral("  ")));
        try {
            RecalcLotStock(c->db(), StockRoad::kSite, QString());
            QFAIL("an empty code was taken");
        } catch (const RecalcRefused& e) {
            QCOMPARE(e.message(), kSelectProductMessage);
        }
        c->db().exec(damage);
        c->db().exec(QStringLiteral("UPDATE plntstock SET ClStc = 999 WHERE Batch = 'B1'"));
        try {
            RecalcLotStock(c->db(), StockRoad::kSite, kItem);
            QFAIL("the recalculation was not refused");
        } catch (const RecalcRefused& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("Nothing was changed.")));
        }
        QCOMPARE(c->closing(QStringLiteral("B1")), 999.0);
        QCOMPARE(c->db().transactionDepth(), 0);
    }
};

QTEST_GUILESS_MAIN(TstStockMovements)
#include "tst_stock_movements.moc"
