// The stock statement and the present stock, built from the stock road's documents on both back
// ends, and their screens (the product range picker, the toggle and the export) on SQLite.
#include "ReadBack.h"
#include "StockRoad.h"
#include "ServerSessions.h"
#include "Golden.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/LotStore.h"
#include "frame/ExportGridToExcel.h"
#include "frame/LineBoxes.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "masters/OpeningStock.h"
#include "catalog/Session.h"
#include "platform/Heap.h"
#include "platform/Numbers.h"
#include "reports/FraSNGrd.h"
#include "reports/StockMovements.h"
#include "reports/StockReportForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMap>
#include <QScopeGuard>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kItem = QStringLiteral("RM0001");

StockSelection yearSelection(const QDate& from, const QDate& to)
{
    StockSelection s;
    s.from = from;
    s.to = to;
    s.yearStart = QDate(2024, 4, 1);
    s.yearCode = StockRoad::kYear;
    s.site = StockRoad::kSite;
    s.materialType = QStringLiteral("RM");
    return s;
}

// The statement's column of a heading pair ("Closing", "Qty").
int column(const QString& heading, const QString& sub = QStringLiteral("Qty"))
{
    const auto& cols = stockStatementColumns();
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].heading == heading && (cols[c].subHeading.isEmpty() || cols[c].subHeading == sub))
            return c;
    return -1;
}

// The quantity columns in the order of statementQtyColumns().
const QStringList kQtyHeadings{QStringLiteral("Opening"), QStringLiteral("Goods Received"), QStringLiteral("Under Test"),
                               QStringLiteral("In"), QStringLiteral("Other Return"), QStringLiteral("Tranfer without testing"),
                               QStringLiteral("Issue"), QStringLiteral("Other Issue"), QStringLiteral("Retest"),
                               QStringLiteral("Stock Adj."), QStringLiteral("Closing")};

double cellQty(const StockRow& r, const QString& heading) { return r.cells[column(heading)].toDouble(); }

// A table of the statement's figures per period: the back end, the period and one text per lot.
void addPeriodColumns()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("figures");
}
QTestData& periodRow(const QString& backend, const char* name, const QDate& from, const QDate& to)
{
    return QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(name))) << backend << from << to;
}

// The closing stock of the road's lot of that batch and A.R. number.
double lotClosing(Db& db, const QString& batch, const QString& arNo)
{
    return db.scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE ItmCD = ? AND Batch = ? AND ARNo = ?"), {kItem, batch, arNo})
        .toDouble();
}

// The rows of a lot (by batch), a row kind letter and the code or division otherwise.
QStringList picture(const QList<StockRow>& rows, int codeColumn, int nameColumn, int batchColumn)
{
    QStringList out;
    for (const StockRow& r : rows) {
        switch (r.kind) {
        case StockRow::Division: out << QStringLiteral("D ") + r.cells[nameColumn]; break;
        case StockRow::Material: out << QStringLiteral("M %1 %2").arg(r.cells[codeColumn], r.cells[batchColumn]).trimmed(); break;
        case StockRow::Lot: out << QStringLiteral("L ") + r.cells[batchColumn]; break;
        case StockRow::Blank:
        case StockRow::Total: out << QStringLiteral("-"); break;
        }
    }
    return out;
}

} // namespace

class TstStockStatement : public QObject {
    Q_OBJECT
private slots:
    // The statement's readers run on the threads kept with heaps of their own, as in a program whose
    // firm is on the embedded database (on a server too, for its threads that gather the rows).
    void initTestCase() { shareHeapAmongThreads(false); }
    void init() { Msg::setScripted(true); }

    // For every lot of the road, per period: opening + ins - outs = closing (each kind in its column
    // with the kind's sign), and goods received what the period's receipt note received, against
    // figures worked out by hand; over the year the closing is the lot's closing stock, and the
    // closing value is quantity x landed rate, rounded to rupees.
    void statementFigures_data()
    {
        // batch: opening, goods received, in, return, issue, closing
        addPeriodColumns();
        for (const QString& b : backends()) {
            periodRow(b, "the year", QDate(2024, 4, 1), QDate(2025, 3, 31))
                << QStringList{QStringLiteral("OB1 40 0 0 5 10 0"), QStringLiteral("B1 0 50 99.5 0 50 24.5"),
                               QStringLiteral("B1 0 0 19 0 0 19"), QStringLiteral("B2 0 50 49.5 0 0 49.5")};
            periodRow(b, "May", QDate(2024, 5, 1), QDate(2024, 5, 31))
                << QStringList{QStringLiteral("OB1 40 0 0 2 10 32"), QStringLiteral("B1 99.5 0 0 0 30 69.5"),
                               QStringLiteral("B2 49.5 0 0 0 0 49.5")};
            periodRow(b, "June", QDate(2024, 6, 1), QDate(2024, 6, 30))
                << QStringList{QStringLiteral("OB1 32 0 0 0 0 32"), QStringLiteral("B1 69.5 0 0 0 20 49.5"),
                               QStringLiteral("B2 49.5 0 0 0 0 49.5")};
        }
    }
    void statementFigures()
    {
        QFETCH(QString, backend);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, figures);
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("stm")));
        QList<StockRow> rows;
        TRY_DB(rows = buildStockStatement(c->db(), yearSelection(from, to)));
        // Both divisions, the material that moved (LACTOSE never did), its lots and a blank row; the
        // re-tested lot of B1 moves in September only.
        const int batch = column(QStringLiteral("Batch"));
        QStringList shape = picture(rows, 0, 2, batch);
        QVERIFY2(shape.size() == (to == QDate(2025, 3, 31) ? 7 : 6), qPrintable(shape.join(QLatin1Char('|'))));
        QCOMPARE(shape.mid(0, 2), (QStringList{QStringLiteral("D EX-EXPORT"), QStringLiteral("D PH-PHARMA")}));
        QVERIFY(shape[2].startsWith(QStringLiteral("M RM0001 ")));
        QCOMPARE(shape.last(), QStringLiteral("-"));
        QCOMPARE(rows[2].cells[2], QStringLiteral("CITRIC ACID"));

        const QStringList qtyColumns = statementQtyColumns();
        QStringList seen;
        for (const StockRow& r : rows) {
            if (r.kind != StockRow::Material && r.kind != StockRow::Lot)
                continue;
            // The invariant, from the table of movement kinds: each column whose kinds all move stock
            // counts once, with its kinds' sign. A column with a memo stands outside it (goods
            // received too: the road books no receipt straight into stock; its lots come in with
            // their release).
            double moved = cellQty(r, QStringLiteral("Opening"));
            QStringList counted, memos;
            for (const MovementKind& k : movementKinds())
                if (k.memo)
                    memos << k.statement;
            for (const MovementKind& k : movementKinds())
                if (!k.statement.isEmpty() && !counted.contains(k.statement) && !memos.contains(k.statement)) {
                    counted << k.statement;
                    moved += k.sign * cellQty(r, kQtyHeadings[qtyColumns.indexOf(k.statement)]);
                }
            QCOMPARE(roundQty(moved), cellQty(r, QStringLiteral("Closing")));
            seen << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                        .arg(r.cells[batch])
                        .arg(cellQty(r, QStringLiteral("Opening")))
                        .arg(cellQty(r, QStringLiteral("Goods Received")))
                        .arg(cellQty(r, QStringLiteral("In")))
                        .arg(cellQty(r, QStringLiteral("Other Return")))
                        .arg(cellQty(r, QStringLiteral("Issue")))
                        .arg(cellQty(r, QStringLiteral("Closing")));
            if (to == QDate(2025, 3, 31))
                QCOMPARE(cellQty(r, QStringLiteral("Closing")), lotClosing(c->db(), r.cells[batch], r.cells[column(QStringLiteral("ARNo."))]));
            if (r.cells[batch] == QLatin1String("OB1")) { // landed rate 3
                QCOMPARE(r.cells[column(QStringLiteral("Rate"))], QStringLiteral("3.0"));
                QCOMPARE(r.cells[column(QStringLiteral("Closing"), QStringLiteral("Value"))],
                         fixed(roundRupees(cellQty(r, QStringLiteral("Closing")) * 3), 0));
                QCOMPARE(r.cells[column(QStringLiteral("ARNo."))], QStringLiteral("RM/230099"));
            }
        }
        seen.sort();
        figures.sort();
        QCOMPARE(seen, figures);
    }

    // Goods received are what the period's goods receipt notes received, at the invoice rate (10):
    // lots received into quarantine and approved (B1), rejected (B2) or still under test (B3), and a
    // pre-GST own material's line booked straight into stock (G1). Only the booked line moves the
    // closing stock by what it received; the others come in with their release (In) or stand under
    // test. The older statement's under test counts the booked line and the lot under test only.
    void goodsReceived_data()
    {
        // batch: goods received (qty, value), under test, in, closing, the older statement's under test
        addPeriodColumns();
        for (const QString& b : backends()) {
            periodRow(b, "the year", QDate(2024, 4, 1), QDate(2025, 3, 31))
                << QStringList{QStringLiteral("OB1 0 0 0 0 0 0"), QStringLiteral("B1 50 500 0 99.5 24.5 0"),
                               QStringLiteral("B1 0 0 0 19 19 0"), QStringLiteral("B2 50 500 0 49.5 49.5 0"),
                               QStringLiteral("B3 50 500 50 0 0 50"), QStringLiteral("G1 30 300 0 0 30 30")};
            periodRow(b, "April", QDate(2024, 4, 1), QDate(2024, 4, 30))
                << QStringList{QStringLiteral("OB1 0 0 0 0 40 0"), QStringLiteral("B1 50 500 0 99.5 99.5 0"),
                               QStringLiteral("B2 50 500 0 49.5 49.5 0")};
            periodRow(b, "October", QDate(2024, 10, 1), QDate(2024, 10, 31))
                << QStringList{QStringLiteral("B1 0 0 0 0 24.5 0"), QStringLiteral("B1 0 0 0 0 19 0"),
                               QStringLiteral("B2 0 0 0 0 49.5 0"), QStringLiteral("B3 50 500 50 0 0 50"),
                               QStringLiteral("G1 30 300 0 0 30 30")};
        }
    }
    void goodsReceived()
    {
        QFETCH(QString, backend);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, figures);
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("stm")));
        TRY_DB(c->road.receive({QStringLiteral("B3")}, QDate(2024, 10, 5)));
        TRY_DB(c->road.preGstOwnMaterial(QStringLiteral("G1"), 30, QStringLiteral("RM/OWN01"), QDate(2024, 10, 12)));
        QStringList wrong;
        TRY_DB(wrong = c->road.truth());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

        // The older statement's under test, by batch and A.R. number.
        QHash<QString, double> olderUnderTest;
        QList<QVariantMap> older;
        TRY_DB(older = selectMovements(c->db(), CL_PLStk(from, to, StockRoad::kDivision, StockRoad::kYear, StockRoad::kSite)));
        for (const QVariantMap& m : older) {
            const RowReader r(m);
            olderUnderTest[r.text("batch") + QLatin1Char(' ') + r.text("arno")] += r.qty("utqty");
        }
        QList<StockRow> rows;
        TRY_DB(rows = buildStockStatement(c->db(), yearSelection(from, to)));
        const int batch = column(QStringLiteral("Batch")), arNo = column(QStringLiteral("ARNo."));
        QStringList seen;
        for (const StockRow& r : rows) {
            if (r.kind != StockRow::Material && r.kind != StockRow::Lot)
                continue;
            seen << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                        .arg(r.cells[batch])
                        .arg(cellQty(r, QStringLiteral("Goods Received")))
                        .arg(r.cells[column(QStringLiteral("Goods Received"), QStringLiteral("Value"))].toDouble())
                        .arg(cellQty(r, QStringLiteral("Under Test")))
                        .arg(cellQty(r, QStringLiteral("In")))
                        .arg(cellQty(r, QStringLiteral("Closing")))
                        .arg(olderUnderTest.value(r.cells[batch] + QLatin1Char(' ') + r.cells[arNo]));
            if (to == QDate(2025, 3, 31))
                QCOMPARE(cellQty(r, QStringLiteral("Closing")), lotClosing(c->db(), r.cells[batch], r.cells[arNo]));
        }
        seen.sort();
        figures.sort();
        QCOMPARE(seen, figures);
    }

    // The present stock of every lot is its closing stock: the detail lists the lots with stock (all
    // of them when asked, a lot without stock or below nothing showing blank), the summary the
    // material's total (a material without stock keeps a blank row).
    void currentStock_data() { addBackendRows(); }
    void currentStock()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("stm")));
        c->db().exec(QStringLiteral("UPDATE MstItem SET Mode = 'FG', DivCD = 'PH' WHERE ItmCD = 'FG0001'"));
        StockSelection s = yearSelection({}, {});
        s.toDivision = QStringLiteral("PH");
        CurrentStock now;
        TRY_DB(now = buildCurrentStock(c->db(), s));
        QCOMPARE(picture(now.detail, 0, 1, 3),
                 (QStringList{QStringLiteral("D PH-PHARMA"), QStringLiteral("M RM0001 B1"), QStringLiteral("L B1"),
                              QStringLiteral("L B2")})); // OB1 written off; B1 and its re-tested lot
        QCOMPARE(picture(now.summary, 0, 1, 0), (QStringList{QStringLiteral("D PH-PHARMA"), QStringLiteral("M RM0001 RM0001"),
                                                             QStringLiteral("M RM0002 RM0002")}));
        double total = 0;
        for (const StockRow& r : now.detail) {
            if (r.kind == StockRow::Division)
                continue;
            const double stock = c->db()
                                     .scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE ItmCD = ? AND Batch = ? AND ARNo = ?"),
                                             {kItem, r.cells[3], r.cells[5]})
                                     .toDouble();
            QCOMPARE(r.cells[9].toDouble(), stock);
            total += stock;
        }
        QCOMPARE(now.summary[1].cells[3].toDouble(), total);
        QCOMPARE(now.summary[1].cells[3], QStringLiteral("93.0"));
        QCOMPARE(now.summary[2].cells[3], QString());

        // A lot emptied and one below nothing; with lots without stock.
        c->db().exec(QStringLiteral("UPDATE plntstock SET ClStc = 0 WHERE Batch = 'B2'"));
        c->db().exec(QStringLiteral("UPDATE plntstock SET ClStc = -5 WHERE Batch = 'OB1'"));
        TRY_DB(now = buildCurrentStock(c->db(), s));
        QCOMPARE(picture(now.detail, 0, 1, 3).mid(1),
                 (QStringList{QStringLiteral("M RM0001 OB1"), QStringLiteral("L B1"), QStringLiteral("L B1")}));
        QCOMPARE(now.detail[1].cells[9], QString());
        QCOMPARE(now.summary[1].cells[3], QStringLiteral("38.5"));
        s.withZeroStock = true;
        TRY_DB(now = buildCurrentStock(c->db(), s));
        QCOMPARE(picture(now.detail, 0, 1, 3).mid(1),
                 (QStringList{QStringLiteral("M RM0001 OB1"), QStringLiteral("L B1"), QStringLiteral("L B1"),
                              QStringLiteral("L B2")}));
        QCOMPARE(now.detail[4].cells[9], QString());
    }

    // The party is a bound value: a party holding no lot lists no material under any division; the
    // party of the road's lots lists them; a party code carrying SQL is only a number that matches none.
    void partyFilter_data() { addBackendRows(); }
    void partyFilter()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("stm")));
        c->db().exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (77, 'NOBODY')"));
        StockSelection s = yearSelection(QDate(2024, 4, 1), QDate(2025, 3, 31));
        s.party = 77;
        QList<StockRow> rows;
        TRY_DB(rows = buildStockStatement(c->db(), s));
        QCOMPARE(picture(rows, 0, 2, 4), (QStringList{QStringLiteral("D EX-EXPORT"), QStringLiteral("D PH-PHARMA")}));

        s.party = c->db().scalar(QStringLiteral("SELECT PartyCD FROM plntstock WHERE Batch = 'B1'")).toInt();
        TRY_DB(rows = buildStockStatement(c->db(), s));
        const QStringList listed = picture(rows, 0, 2, 4);
        QVERIFY2(listed.size() >= 4 && listed[2].startsWith(QStringLiteral("M RM0001")), qPrintable(listed.join(QLatin1Char('|'))));
        // A material range that leaves the material out.
        s.fromCode = QStringLiteral("RM0002");
        TRY_DB(rows = buildStockStatement(c->db(), s));
        QCOMPARE(rows.size(), 2);
    }

    // On a server, the statement's readers beside its connection: with their sessions ended by the
    // server they open again and the next statement shows its rows; with the sums' readers ended and
    // the role at its connection limit (the lots' readers still open), and with every reader ended and
    // no connection to spare, the sums run on the connection's own thread and the statement shows
    // the same rows. A role of its own: a superuser passes any connection limit.
    void readersWhoseSessionsEnded()
    {
        if (!backends().contains(QStringLiteral("postgres")))
            QSKIP("needs a server (TAREX_TEST_PG)");
        const auto shown = [](const QList<StockRow>& rows) {
            QStringList out;
            for (const StockRow& r : rows)
                out << QString::number(int(r.kind)) + QLatin1Char('|') + r.cells.join(QLatin1Char('|'));
            return out;
        };
        const StockSelection s = yearSelection(QDate(2024, 4, 1), QDate(2025, 3, 31));
        // The sums in shares, as a large catalog's are.
        const qint64 splitFrom = StatementLots::splitFromLots;
        const auto restore = qScopeGuard([splitFrom] { StatementLots::splitFromLots = splitFrom; });
        StatementLots::splitFromLots = 0;
        try {
            // Dropped after the catalog, whatever the test's end.
            struct Role {
                std::unique_ptr<Db> server = Db::openServer(serverFor(QStringLiteral("postgres")));
                QString name = uniqueCatalog(QStringLiteral("stmr")).toLower();
                ~Role()
                {
                    try {
                        server->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name));
                    } catch (...) {
                    }
                }
            } role;
            role.server->exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role.name));
            role.server->exec(QStringLiteral("GRANT pg_read_all_data TO %1").arg(role.name));
            const auto limit = [&role](int connections) {
                role.server->exec(QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT %2").arg(role.name).arg(connections));
            };
            RoadCatalog c(QStringLiteral("postgres"), QStringLiteral("stmr"));
            const QStringList expected = shown(buildStockStatement(c.db(), s));
            QVERIFY(expected.size() > 4);
            ServerSpec limited = c.cat.server();
            limited.user = role.name;
            auto db = Db::openCatalog(limited, c.cat.name());
            QCOMPARE(shown(buildStockStatement(*db, s)), expected);
            // What the sums set on their readers' sessions is set back: a kept reader serves the
            // next report as the server's settings say, as the connection itself does.
            const QString planning = QStringLiteral(
                "SELECT current_setting('enable_hashjoin') || ' ' || current_setting('enable_hashagg') || ' ' || "
                "current_setting('max_parallel_workers_per_gather') || ' ' || current_setting('min_parallel_table_scan_size') || ' ' || "
                "current_setting('plan_cache_mode')");
            const QVariant asTheServerSays = db->scalar(planning);
            for (const QVariant& reader : valuesBeside(*db, Db::kKeptReaders, planning))
                QCOMPARE(reader, asTheServerSays);
            for (const qint64 pid : sessionsBeside(*db, Db::kKeptReaders))
                endSession(c.db(), pid);
            QCOMPARE(shown(buildStockStatement(*db, s)), expected);

            // The sums take the first readers kept, one a share, the lots' keys and rates the other two.
            const std::vector<qint64> readers = sessionsBeside(*db, Db::kKeptReaders);
            QCOMPARE(readers.size(), size_t(StatementLots::kServerShares + 2));
            for (int i = 0; i < StatementLots::kServerShares; ++i)
                endSession(c.db(), readers[size_t(i)]);
            limit(2);
            QCOMPARE(shown(buildStockStatement(*db, s)), expected);

            limit(-1);
            for (const qint64 pid : sessionsBeside(*db, Db::kKeptReaders))
                endSession(c.db(), pid);
            limit(1);
            QCOMPARE(shown(buildStockStatement(*db, s)), expected);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // On a server the statement screen opens the readers kept beside the connection as it opens and
    // runs on each what a Show asks of a reader, for a division no material has (a Show pressed at
    // once waits for no reading of rows); they stay open for its Show, which reads as it would
    // without.
    void screenReadiesItsReaders()
    {
        if (!backends().contains(QStringLiteral("postgres")))
            QSKIP("needs a server (TAREX_TEST_PG)");
        RegisteredFirm firm(QStringLiteral("postgres"));
        Session& s = roadSession(firm, QStringLiteral("PH"));
        Db& db = s.catalogConn();
        const QString others = QStringLiteral("SELECT pid, query FROM pg_stat_activity WHERE datname = current_database() "
                                              "AND pid <> pg_backend_pid() ORDER BY pid");
        const auto readers = [&] {
            QMap<qint64, QString> out;
            for (const QVariantMap& r : db.rows(others))
                out.insert(r.value(QStringLiteral("pid")).toLongLong(), r.value(QStringLiteral("query")).toString());
            return out;
        };
        {
            StockStatement f;
            f.CmbType->setCurrentIndex(f.CmbType->findText(QStringLiteral("RM")));
            f.dtpto->setDate(QDate(2025, 3, 31));
            // The readers' last statement: their planning set back, after the receipt notes' suppliers,
            // the last a reader reads.
            const QString setBack = QStringLiteral("RESET %1").arg(Db::kPlanModeSetting);
            QTRY_VERIFY_WITH_TIMEOUT(readers().size() == Db::kKeptReaders
                                         && std::ranges::all_of(readers(), [&setBack](const QString& q) { return q == setBack; }),
                                     30000);
            const QMap<qint64, QString> opened = readers();
            f.ShowStatement();
            const auto cells = [&f] {
                QStringList out;
                for (int r = 0; r < f.SGrid->rowCount(); ++r)
                    for (int c = 0; c < f.SGrid->reportModel()->columnCount(); ++c)
                        out << f.SGrid->reportModel()->text(r, c);
                return out;
            };
            QVERIFY(f.SGrid->rowCount() > 3);
            const QStringList readied = cells();
            const QMap<qint64, QString> after = readers();
            for (const qint64 pid : opened.keys())
                QVERIFY2(after.contains(pid), qPrintable(QString::number(pid)));
            // The same Show on readers the Show opens again, without their warm-up.
            for (const qint64 pid : after.keys())
                endSession(db, pid);
            f.ShowStatement();
            QCOMPARE(cells(), readied);
        }
        s.catalogDb.reset();
    }

    // The picker offers the active materials of the division range in code or name order.
    void pickerChoices_data() { addBackendRows(); }
    void pickerChoices()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("stm")));
        c->db().exec(QStringLiteral("UPDATE MstItem SET DAct = 1 WHERE ItmCD = 'RM0002'"));
        c->db().exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DivCD, DAct, KOP, PrnPack) VALUES "
                                    "('RM0003', 'ACETONE', 'RM', 'PH', 0, 'L', '25 KG'), ('RM0004', 'BORAX', 'PS', 'PH', 0, 'L', NULL), "
                                    "('EX0001', 'WAX', 'RM', 'EX', 0, 'I', NULL)"));
        const auto codes = [&](ProductPickerKind kind, const QString& from, const QString& to, bool byName) {
            QStringList out;
            for (const QVariantMap& r : productRangeChoices(c->db(), kind, from, to, byName))
                out << r.value(QStringLiteral("itmcd")).toString();
            return out.join(QLatin1Char(' '));
        };
        QCOMPARE(codes(ProductPickerKind::Statement, {}, QStringLiteral("PH"), false), QStringLiteral("RM0001 RM0003 RM0004"));
        QCOMPARE(codes(ProductPickerKind::AsOnDate, QStringLiteral("EX"), QStringLiteral("PH"), true),
                 QStringLiteral("RM0003 RM0004 RM0001 EX0001"));
        QCOMPARE(codes(ProductPickerKind::OpeningOrExpiry, {}, {}, false), QStringLiteral("RM0003"));
        QVERIFY(!productRangeChoices(c->db(), ProductPickerKind::Statement, {}, {}, false).first().contains(QStringLiteral("prnpack")));
    }

    // The statement's own number texts are those of the general routines, figure for figure: halves
    // on every place (written exactly and as the binary neighbours a sum leaves), signs, zeros, large
    // and non-finite figures, and a spread of products of quantities and rates.
    void numberTexts()
    {
        QList<double> figures{0.0, -0.0, 1.0, -1.0, 12.5, 0.125, 2.675, 1.0005, -1.0005, 0.0005, -0.0005, 0.0004999,
                              0.005, 0.015, 0.5, 1.5, -2.5, 1111.05 / 100, 0.1 + 0.2, 97.0 * 10, 91.75 * 10.005,
                              123456789.4565, 999999999999.9995, 1e15, -1e15, 1e17, 4.35 * 100, 1.015 * 3,
                              std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
        for (int units = -3000; units <= 3000; ++units) // every half of the third, second and first place
            for (const double scale : {2000.0, 200.0, 20.0, 2.0})
                figures << (2 * units + 1) / scale;
        QRandomGenerator random(34);
        for (int i = 0; i < 20000; ++i) {
            const double qty = double(random.bounded(2000000)) / 1000, rate = double(random.bounded(100000)) / 1000;
            figures << qty * rate << -qty * rate << qty / 7 << std::nextafter(qty + 0.0005, 0.0) << qty + 0.0005;
        }
        for (const double v : figures) {
            const QByteArray at = QByteArray::number(v, 'g', 17);
            QVERIFY2(statementQtyText(v) == fixedTrimmed(v, 1, 3), at.constData());
            QVERIFY2(statementRateText(v) == fixedTrimmed(v, 1, 2), at.constData());
            QVERIFY2(statementRupeesText(v) == fixed(roundRupees(v), 0), at.constData());
        }
    }

    void exportTexts_data()
    {
        QTest::addColumn<QString>("fromDiv");
        QTest::addColumn<QString>("toDiv");
        QTest::addColumn<QString>("fromCode");
        QTest::addColumn<QString>("toCode");
        QTest::addColumn<QString>("division");
        QTest::addColumn<QString>("product");
        QTest::newRow("nothing") << "" << "" << "" << "" << "All Division" << "All Prodcut";
        QTest::newRow("a division") << "PH" << "PH" << "" << "" << "PH-PH" << "All Product";
        QTest::newRow("one side") << "" << "PH" << "RM0001" << "" << "-PH" << "RM0001-";
        QTest::newRow("a range") << "EX" << "PH" << "RM0001" << "RM0009" << "EX-PH" << "RM0001-RM0009";
    }
    void exportTexts()
    {
        QFETCH(QString, fromDiv);
        QFETCH(QString, toDiv);
        QFETCH(QString, fromCode);
        QFETCH(QString, toCode);
        QFETCH(QString, division);
        QFETCH(QString, product);
        QCOMPARE(stockDivisionText(fromDiv, toDiv), division);
        QCOMPARE(stockProductText(fromCode, toCode, fromDiv, toDiv), product);
    }

    // The screens: defaults, the picker, Show, the toggle and the export of the grid on show.
    void screens()
    {
        RegisteredFirm firm(QStringLiteral("sqlite"));
        Session& s = roadSession(firm, QStringLiteral("PH"));
        QTemporaryDir dir;
        {
            StockStatement f;
            f.show();
            // A firm fixed to its division: both lists show it and offer no empty choice.
            QCOMPARE(f.CmbFDiv->currentText(), QStringLiteral("PH"));
            QCOMPARE(f.CmbFDiv->findText(QString()), -1);
            QCOMPARE(f.CmbType->currentText(), QStringLiteral("PM"));
            QCOMPARE(f.dtpfrom->date(), QDate(2024, 4, 1));
            QCOMPARE(f.CmbParty->currentIndex(), -1);
            f.CmbType->setCurrentIndex(f.CmbType->findText(QStringLiteral("RM")));
            f.dtpto->setDate(QDate(2025, 3, 31));

            // F1 in the To box opens the picker at the From box, marked "TP"; a taken row goes to To only.
            f.TxtTICode->setFocus();
            QTest::keyClick(f.TxtTICode, Qt::Key_F1);
            QVERIFY(f.Picker->isVisible());
            QCOMPARE(f.Picker->marker(), QStringLiteral("TP"));
            QCOMPARE(f.Picker->x(), f.TxtFICode->mapTo(&f, QPoint(0, 0)).x());
            QVERIFY(f.Picker->IGrid->rowCountShown() >= 2);
            f.Picker->IGrid->enter();
            QVERIFY(f.Picker->IGrid->takeCurrent());
            QCOMPARE(f.TxtTICode->text(), QStringLiteral("RM0001"));
            QCOMPARE(f.TxtFICode->text(), QString());
            QVERIFY(!f.Picker->isVisible());
            // From the From box: both boxes.
            QTest::keyClick(f.TxtFICode, Qt::Key_F1);
            QCOMPARE(f.Picker->marker(), QStringLiteral("FP"));
            f.Picker->IGrid->enter();
            QVERIFY(f.Picker->IGrid->takeCurrent());
            QCOMPARE(f.TxtFICode->text(), QStringLiteral("RM0001"));
            QCOMPARE(f.TxtTICode->text(), QStringLiteral("RM0001"));

            QTest::mouseClick(f.CmdShow, Qt::LeftButton);
            // Two heading rows (the header and the Qty/Value row), the division, the material's four
            // lots (B1 and its re-tested lot), a blank row and the empty last row.
            QCOMPARE(f.SGrid->rowCount(), 1 + 1 + 4 + 1 + 1);
            QCOMPARE(f.SGrid->reportModel()->text(2, 0), QStringLiteral("RM0001"));
            QCOMPARE(f.SGrid->reportModel()->text(1, 2), QStringLiteral("PH-PHARMA"));
            QCOMPARE(f.SGrid->reportModel()->background(1, 2), QColor(128, 64, 0));

            const QString path = dir.filePath(QStringLiteral("stm.xlsx"));
            setGridExportPrompt([&](QWidget*, const QString&) { return path; });
            setGridExportOpener([](const QString&) { return true; });
            QCOMPARE(f.exportGrid(), path);
            QVERIFY(zipEntry(path, QStringLiteral("xl/workbook.xml")).contains("name=\"StockStm\""));
            const QString strings = QString::fromUtf8(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
            QVERIFY(strings.contains(QStringLiteral("Division : PH-PH Product : RM0001-RM0001 Run On Dt. : ")));
            QVERIFY(strings.contains(QStringLiteral("From Dt. : 01/04/2024 To Dt. : 31/03/2025")));
            QVERIFY(strings.contains(QStringLiteral("CITRIC ACID")));
        }
        {
            s.firm.divCd = QStringLiteral("PH"); // still every division offered, none chosen
            PlntStockAsOnDt f;
            f.show();
            QCOMPARE(f.CmbFDiv->currentText(), QString());
            QVERIFY(f.CmbFDiv->findText(QStringLiteral("EX")) >= 0);
            QCOMPARE(f.exportedGrid(), f.SGrid); // before any Show: the empty detail grid
            QTest::mouseClick(f.CmdShow, Qt::LeftButton);
            QCOMPARE(f.CmdND->text(), QStringLiteral("Detail"));
            QVERIFY(f.CGrid->isVisible() && !f.SGrid->isVisible());
            QCOMPARE(f.exportedGrid(), f.CGrid);
            // EX, PH, RM0001, RM0002 and the empty row.
            QCOMPARE(f.CGrid->rowCount(), 5);
            QCOMPARE(f.CGrid->reportModel()->text(2, 3), QStringLiteral("93.000")); // quantities with three decimals
            QTest::mouseClick(f.CmdND, Qt::LeftButton);
            QCOMPARE(f.CmdND->text(), QStringLiteral("Summary"));
            QVERIFY(f.SGrid->isVisible() && !f.CGrid->isVisible());
            QCOMPARE(f.exportedGrid(), f.SGrid);
            QCOMPARE(f.SGrid->rowCount(), 2 + 3 + 1); // B1, its re-tested lot and B2
            const QString path = dir.filePath(QStringLiteral("cur.xlsx"));
            setGridExportPrompt([&](QWidget*, const QString&) { return path; });
            QCOMPARE(f.exportGrid(), path);
            QVERIFY(zipEntry(path, QStringLiteral("xl/workbook.xml")).contains("name=\"CurStk\""));
            const QString strings = QString::fromUtf8(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
            QVERIFY(strings.contains(QStringLiteral("Division : All Division Product : All Prodcut")));
            QVERIFY(strings.contains(QStringLiteral("B2")));
            QTest::mouseClick(f.CmdND, Qt::LeftButton);
            QCOMPARE(f.CmdND->text(), QStringLiteral("Detail"));
            QVERIFY(f.CGrid->isVisible());
        }
        setGridExportPrompt({});
        setGridExportOpener({});
        s.catalogDb.reset();
    }

    // Every row and cell of the statement (and each row's height), over the year, May and November,
    // for every party and for one, against the golden file: the same on both back ends. The road with
    // every kind of document, and generated opening lots of three more materials whose batches share
    // their texts with the road's and with each other's ("B1", "OB1", "G0" to "G3"), each lot with a
    // rate and a party of its own. Also read as a large catalog is: on a server the lots summed in four
    // ranges, on the embedded database in three shares, with the rates read beside the keys.
    void goldenRows_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("large");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b)) << b << false;
            QTest::newRow(qPrintable(b + QStringLiteral(", as a large catalog"))) << b << true;
        }
    }
    void goldenRows()
    {
        QFETCH(QString, backend);
        QFETCH(bool, large);
        const qint64 splitFrom = StatementLots::splitFromLots;
        const auto restore = qScopeGuard([splitFrom] { StatementLots::splitFromLots = splitFrom; });
        if (large)
            StatementLots::splitFromLots = 0;
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("gld")));
        Db& db = c->db();
        const auto generate = [&] {
            for (const StockRoad::Step& step : c->road.everyKindSteps())
                step.second();
            db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (77, 'ALPHA'), (78, 'BETA')"));
            const QStringList codes{QStringLiteral("RM0101"), QStringLiteral("RM0102"), QStringLiteral("RM0103")};
            db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DAct, OPack, IPack, DivCD, HSNCode) VALUES "
                                   "('RM0101', 'BORIC ACID', 'RM', 0, 'KG', 'BAG', 'PH', '2810'), "
                                   "('RM0102', 'ACETONE', 'RM', 0, 'LTR', 'DRUM', 'PH', '2914'), "
                                   "('RM0103', 'ZINC OXIDE', 'RM', 0, 'KG', 'BAG', 'PH', '2817')"));
            QList<OpeningLine> lines;
            for (int i = 0; i < 18; ++i) {
                OpeningLine l;
                l.itemCode = codes[i % 3];
                l.partyCode = i % 2 == 0 ? 77 : 78;
                l.mfgCode = 5;
                l.batch = i < 3 ? QStringLiteral("B1") : i < 6 ? QStringLiteral("OB1") : QStringLiteral("G%1").arg(i % 4);
                l.mfg = QStringLiteral("01/2024");
                l.exp = QStringLiteral("%1/2027").arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
                l.rate = 2.5 + i * 1.125;
                l.opening = 10 + i;
                l.arNo = QStringLiteral("RM/24%1").arg(i, 4, 10, QLatin1Char('0'));
                l.arDate = QDate(2024, 3, 1).addDays(i);
                lines << l;
            }
            OpeningStockStore(db, StockRoad::kSite).save(lines);
            c->road.otherIssue(QDate(2024, 5, 14), LotStore(db, StockRoad::kSite).lots({.itemCode = codes[0]}).first().key, 4);
        };
        TRY_DB(generate());
        QStringList lines;
        const QList<std::pair<QDate, QDate>> periods{
            {QDate(2024, 4, 1), QDate(2025, 3, 31)}, {QDate(2024, 5, 1), QDate(2024, 5, 31)}, {QDate(2024, 11, 1), QDate(2024, 11, 30)}};
        for (const auto& [from, to] : periods)
            for (const std::optional<int> party : {std::optional<int>(), std::optional<int>(77)}) {
                StockSelection sel = yearSelection(from, to);
                sel.party = party;
                QList<StockRow> rows;
                TRY_DB(rows = buildStockStatement(db, sel));
                lines << QStringLiteral("# %1 - %2%3").arg(formatDate(from), formatDate(to),
                                                          party ? QStringLiteral(" party %1").arg(*party) : QString());
                for (const StockRow& r : rows)
                    lines << csvLine(QStringList{QString::number(r.kind), QString::number(r.heightTwips)} + r.cells);
            }
        const QString diff = goldenDiff(QStringLiteral("reports/golden/statement.csv"), lines);
        QVERIFY2(diff.isEmpty(), qPrintable(backend + QStringLiteral(": ") + diff));

        // The columns' texts and figures that size the grid, gathered in one run over the rows and
        // in a few at once, are the same: among texts guessed as wide the first rows' are kept.
        const auto gathered = [&db](size_t runsFrom) {
            const size_t before = statementGatherRunsFromRows;
            const auto restoreRuns = qScopeGuard([before] { statementGatherRunsFromRows = before; });
            statementGatherRunsFromRows = runsFrom;
            QStringList out;
            const auto report = stockStatementReport(db, yearSelection(QDate(2024, 4, 1), QDate(2025, 3, 31)));
            for (const ColumnTexts& c : *report->columnTexts())
                out << QStringLiteral("%1 %2 %3").arg(c.largest).arg(c.negative).arg(c.texts.join(QLatin1Char('|')));
            return out;
        };
        QStringList inOne, inRuns;
        TRY_DB(inOne = gathered(std::numeric_limits<size_t>::max()));
        TRY_DB(inRuns = gathered(0));
        QCOMPARE(inRuns, inOne);
    }

    // The grids show the rows the builders give, cell for cell (a column's figures in its one format),
    // and the export reads the same cells:
    // the statement (two heading rows), both forms of the older one and the present stock's detail,
    // division rows in white on brown across every shown column, a material without lots taller.
    void gridsShowTheRows()
    {
        RegisteredFirm firm(QStringLiteral("sqlite"));
        Session& s = roadSession(firm, QStringLiteral("AL"));
        // A figure as its column shows it: with the column's decimals, where it has them.
        const auto inColumnFormat = [](const QString& text, int decimals) {
            bool figure = false;
            const double v = text.toDouble(&figure);
            return decimals >= 0 && figure ? fixed(v, decimals) : text;
        };
        const auto expected = [&inColumnFormat](const QList<StockRow>& rows, const ReportGrid& grid) {
            QList<XlsxRow> out;
            for (const StockRow& r : rows) {
                XlsxRow row;
                for (int c = 0; c < grid.columnCount(); ++c)
                    if (!grid.isColumnHidden(c))
                        row.append({inColumnFormat(r.cells.value(c), r.kind == StockRow::Division ? -1 : grid.reportModel()->columns()[c].decimals),
                                    r.kind == StockRow::Division ? QColor(Qt::white) : QColor(),
                                    r.kind == StockRow::Division ? QColor(128, 64, 0) : QColor()});
                out.append(row);
            }
            return out;
        };
        const auto compare = [&](const ReportGrid& grid, const QList<StockRow>& rows, int headingRows) {
            const QList<XlsxRow> cells = visibleGridCells(grid);
            QCOMPARE(cells.size(), headingRows + rows.size() + 1); // and the empty last row
            const QList<XlsxRow> shown = cells.mid(headingRows, rows.size());
            const QList<XlsxRow> built = expected(rows, grid);
            for (int r = 0; r < rows.size(); ++r) {
                QCOMPARE(shown[r].size(), built[r].size());
                for (int c = 0; c < built[r].size(); ++c) {
                    QCOMPARE(shown[r][c].text, built[r][c].text);
                    QCOMPARE(shown[r][c].background, built[r][c].background);
                    QCOMPARE(shown[r][c].foreground, built[r][c].foreground);
                }
                QCOMPARE(grid.rowHeight(headingRows - 1 + r), twipsToPixels(rows[r].heightTwips, &grid));
            }
        };
        StockSelection sel = yearSelection(QDate(2024, 4, 1), QDate(2025, 3, 31));
        {
            StockStatement f;
            f.show();
            f.CmbType->setCurrentIndex(f.CmbType->findText(QStringLiteral("RM")));
            f.dtpto->setDate(sel.to);
            f.ShowStatement();
            QList<StockRow> rows;
            TRY_DB(rows = buildStockStatement(s.catalogConn(), sel));
            compare(*f.SGrid, rows, 2);
            QCOMPARE(f.SGrid->reportModel()->text(0, column(QStringLiteral("Closing"), QStringLiteral("Value"))), QStringLiteral("Value"));
        }
        for (const bool batchwise : {false, true}) {
            PlntStkStm f;
            f.show();
            f.CmbType->setCurrentIndex(f.CmbType->findText(QStringLiteral("RM")));
            f.dtpto->setDate(sel.to);
            (batchwise ? f.OptBatch : f.OptItm)->setChecked(true);
            f.ShowStatement();
            QList<StockRow> rows;
            TRY_DB(rows = batchwise ? buildBatchwiseStatement(s.catalogConn(), sel) : buildItemwiseStatement(s.catalogConn(), sel));
            compare(*f.SGrid, rows, 2);
        }
        {
            PlntStockAsOnDt f;
            f.show();
            f.BuildCurrentStock();
            f.ToggleDetailSummary();
            CurrentStock now;
            TRY_DB(now = buildCurrentStock(s.catalogConn(), f.selection()));
            compare(*f.SGrid, now.detail, 1);
            compare(*f.CGrid, now.summary, 1);
        }
        s.catalogDb.reset();
    }

};

QTEST_MAIN(TstStockStatement)
#include "tst_stock_statement.moc"
