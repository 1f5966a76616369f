// The older stock statement (itemwise and batchwise, from CL_PLStk) built from the stock road's
// documents on both back ends against golden files, its agreement with the new statement, the party
// choice, and its screen (hidden in the menu, opened by name) on SQLite.
#include "Golden.h"
#include "ReadBack.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "frame/ExportGridToExcel.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "masters/OpeningStock.h"
#include "platform/Numbers.h"
#include "reports/ReportScreens.h"
#include "reports/StockMovements.h"
#include "reports/StockReportForms.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QDate kYearStart(2024, 4, 1), kYearEnd(2025, 3, 31);

// The road with a second material and two parties: B1 and LACTOSE's lot belong to ALPHA (77), the
// other lots of CITRIC ACID to BETA (78); LACTOSE's opening of 10 is written off in May, so it moved in
// the year but has no row in June.
void extendRoad(StockRoad& road)
{
    Db& db = road.db;
    db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (77, 'ALPHA'), (78, 'BETA'), (79, 'GAMMA')"));
    OpeningLine l;
    l.itemCode = QStringLiteral("RM0002");
    l.batch = QStringLiteral("L1");
    l.mfg = QStringLiteral("01/2024");
    l.exp = QStringLiteral("12/2026");
    l.rate = 12.3456;
    l.opening = 10;
    l.arNo = QStringLiteral("RM/230100");
    l.arDate = QDate(2024, 3, 20);
    OpeningStockStore(db, StockRoad::kSite).save({l});
    road.writeOff(QDate(2024, 5, 20),
                  LotStore(db, StockRoad::kSite).lots({.itemCode = QStringLiteral("RM0002")}).first().key);
    db.exec(QStringLiteral("UPDATE plntstock SET PartyCD = 78 WHERE ItmCD = 'RM0001'"));
    db.exec(QStringLiteral("UPDATE plntstock SET PartyCD = 77 WHERE Batch IN ('B1', 'L1')"));
}

struct Catalog {
    RoadCatalog road;
    Catalog(const QString& backend) : road(backend, QStringLiteral("old")) { extendRoad(road.road); }
    Db& db() { return road.db(); }
};

StockSelection selection(const QDate& from, const QDate& to)
{
    StockSelection s;
    s.from = from;
    s.to = to;
    s.yearStart = kYearStart;
    s.yearCode = StockRoad::kYear;
    s.site = StockRoad::kSite;
    s.materialType = QStringLiteral("RM");
    return s;
}

// The statement as CSV: the two heading rows, then per row its kind letter and every cell.
QStringList csv(const QList<StockRow>& rows, bool batchwise)
{
    QStringList heading{QStringLiteral("kind")}, sub{QString()};
    for (const StockColumn& c : olderStatementColumns(batchwise)) {
        heading << c.heading;
        sub << c.subHeading;
    }
    QStringList out{csvLine(heading), csvLine(sub)};
    for (const StockRow& r : rows)
        out << csvLine(QStringList{QString(QLatin1Char("DMLB"[r.kind]))} + r.cells);
    return out;
}

// The older statement's column of a heading pair.
int olderColumn(const QString& heading, const QString& sub = QStringLiteral("Qty"))
{
    const auto& cols = olderStatementColumns(true);
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].heading == heading && (cols[c].subHeading.isEmpty() || cols[c].subHeading == sub))
            return c;
    return -1;
}

const QStringList kPairs{QStringLiteral("Opening"), QStringLiteral("Received / Oth. Return"), QStringLiteral("Issue / Retest"),
                         QStringLiteral("Under Test / Goods Receipt"), QStringLiteral("Closing")};

} // namespace

class TstOlderStatement : public QObject {
    Q_OBJECT
private slots:
    void init() { Msg::setScripted(true); }

    // Both forms over the year and over May and June, compared with the golden files: the same files
    // on every back end.
    void golden_data() { addBackendRows(); }
    void golden()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Catalog> c;
        TRY_DB(c = std::make_unique<Catalog>(backend));
        const QList<std::pair<QDate, QDate>> periods{
            {kYearStart, kYearEnd}, {QDate(2024, 5, 1), QDate(2024, 5, 31)}, {QDate(2024, 6, 1), QDate(2024, 6, 30)}};
        for (const bool batchwise : {false, true}) {
            QStringList lines;
            for (const auto& [from, to] : periods) {
                QList<StockRow> rows;
                TRY_DB(rows = batchwise ? buildBatchwiseStatement(c->db(), selection(from, to))
                                        : buildItemwiseStatement(c->db(), selection(from, to)));
                lines << QStringLiteral("# %1 - %2").arg(formatDate(from), formatDate(to)) << csv(rows, batchwise);
            }
            const QString diff = goldenDiff(batchwise ? QStringLiteral("reports/golden/older_batchwise.csv")
                                                      : QStringLiteral("reports/golden/older_itemwise.csv"),
                                            lines);
            QVERIFY2(diff.isEmpty(), qPrintable(backend + QStringLiteral(": ") + diff));
        }
    }

    // The function and both forms agree with the new statement: per lot, opening + in + goods booked
    // straight into stock (which the older statement shows under test, UTqty) - out = closing
    // and the closing is the new statement's; the itemwise sums are the batchwise lots summed per material.
    void agreement_data() { addBackendRows(); }
    void agreement()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Catalog> c;
        TRY_DB(c = std::make_unique<Catalog>(backend));
        for (const auto& [from, to] : QList<std::pair<QDate, QDate>>{{kYearStart, kYearEnd}, {QDate(2024, 5, 1), QDate(2024, 7, 31)}}) {
            QList<QVariantMap> older, newer;
            TRY_DB(older = selectMovements(c->db(), CL_PLStk(from, to, QStringLiteral("PH"), StockRoad::kYear, StockRoad::kSite),
                                           QStringLiteral("ORDER BY ItmCD, Batch")));
            TRY_DB(newer = selectMovements(c->db(), CL_PLStk_New(from, to, QStringLiteral("PH"), StockRoad::kYear, StockRoad::kSite),
                                           QStringLiteral("ORDER BY ItmCD, Batch")));
            QCOMPARE(older.size(), newer.size());
            for (int i = 0; i < older.size(); ++i) {
                const QVariantMap& o = older[i];
                const auto n = [&](const char* col) { return o.value(QString::fromLatin1(col)).toDouble(); };
                QCOMPARE(o.value(QStringLiteral("batch")), newer[i].value(QStringLiteral("batch")));
                QCOMPARE(n("clqty"), newer[i].value(QStringLiteral("clqty")).toDouble());
                // Goods received straight into stock (a pre-GST own material's line) stand in UTqty beside
                // the goods under test, not in Inqty, and are part of the new statement's goods received
                // (which counts goods received into quarantine too): opening + in + what was booked
                // straight into stock - out = closing.
                const double booked = roundQty(n("utqty") - newer[i].value(QStringLiteral("utqty")).toDouble());
                QVERIFY(booked >= 0 && booked <= newer[i].value(QStringLiteral("grqty")).toDouble());
                QCOMPARE(roundQty(n("opqty") + n("inqty") + booked - n("outqty")), n("clqty"));
                QVERIFY(qAbs(n("clamt") - roundHalfAway(n("clqty") * n("srate"), 2)) < 0.006);
            }

            QList<StockRow> items, lots, statement;
            TRY_DB(items = buildItemwiseStatement(c->db(), selection(from, to)));
            TRY_DB(lots = buildBatchwiseStatement(c->db(), selection(from, to)));
            TRY_DB(statement = buildStockStatement(c->db(), selection(from, to)));
            QHash<QString, double> newClosing;
            const auto& cols = stockStatementColumns();
            int newBatch = -1, newClose = -1;
            for (int k = 0; k < cols.size(); ++k) {
                if (cols[k].heading == QLatin1String("Batch"))
                    newBatch = k;
                if (cols[k].heading == QLatin1String("Closing") && cols[k].subHeading == QLatin1String("Qty"))
                    newClose = k;
            }
            // A batch can hold more than one lot (a re-tested lot and its new lot): closings agree per batch.
            int newLots = 0;
            for (const StockRow& r : statement)
                if (r.kind == StockRow::Material || r.kind == StockRow::Lot) {
                    ++newLots;
                    newClosing[r.cells[newBatch]] = roundQty(newClosing.value(r.cells[newBatch]) + r.cells[newClose].toDouble());
                }
            QHash<QString, double> olderClosing;
            QHash<QString, QList<double>> perMaterial;
            QString material;
            int lotRows = 0;
            for (const StockRow& r : lots) {
                if (r.kind == StockRow::Material)
                    material = r.cells[0];
                if ((r.kind != StockRow::Material && r.kind != StockRow::Lot) || r.cells[olderColumn(QStringLiteral("Batch"))].isEmpty())
                    continue;
                ++lotRows;
                const QString batch = r.cells[olderColumn(QStringLiteral("Batch"))];
                QVERIFY2(newClosing.contains(batch), qPrintable(batch));
                olderClosing[batch] = roundQty(olderClosing.value(batch) + r.cells[olderColumn(QStringLiteral("Closing"))].toDouble());
                QList<double>& sums = perMaterial[material];
                sums.resize(kPairs.size());
                for (int p = 0; p < kPairs.size(); ++p)
                    sums[p] = roundQty(sums[p] + r.cells[olderColumn(kPairs[p])].toDouble());
            }
            QCOMPARE(lotRows, newLots);
            QCOMPARE(olderClosing, newClosing);
            int materials = 0;
            for (const StockRow& r : items) {
                if (r.kind != StockRow::Material)
                    continue;
                ++materials;
                const QList<double> sums = perMaterial.value(r.cells[0], QList<double>(kPairs.size(), 0.0));
                for (int p = 0; p < kPairs.size(); ++p)
                    QCOMPARE(r.cells[olderColumn(kPairs[p])].toDouble(), sums[p]);
            }
            QCOMPARE(materials, 2); // CITRIC ACID and LACTOSE, by name
        }
    }

    // A party: each of its materials once with its own sums; a party without lots lists no material;
    // a material of the year's list without rows in the period keeps its row, quantities empty.
    void party_data() { addBackendRows(); }
    void party()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Catalog> c;
        TRY_DB(c = std::make_unique<Catalog>(backend));
        const auto itemRows = [&](StockSelection s) {
            QStringList out;
            for (const StockRow& r : buildItemwiseStatement(c->db(), s))
                out << (r.kind == StockRow::Division ? r.cells[1]
                                                     : QStringList{r.cells[0], r.cells[11], r.cells[12], r.cells[13], r.cells[15],
                                                                   r.cells[17], r.cells[19], r.cells[20]}
                                                           .join(QLatin1Char(' ')));
            return out;
        };
        StockSelection s = selection(kYearStart, kYearEnd);
        QStringList rows;
        TRY_DB(rows = itemRows(s));
        QCOMPARE(rows, (QStringList{QStringLiteral("EX-EXPORT"), QStringLiteral("PH-PHARMA"),
                                    QStringLiteral("RM0001 40.0 120 173.0 120.0 0.0 93.0 713"),
                                    QStringLiteral("RM0002 10.0 123 0.0 10.0 0.0 0.0 0")}));
        s.party = 77;
        TRY_DB(rows = itemRows(s));
        QCOMPARE(rows, (QStringList{QStringLiteral("EX-EXPORT"), QStringLiteral("PH-PHARMA"),
                                    QStringLiteral("RM0001 0.0 0 118.5 75.0 0.0 43.5 218"),
                                    QStringLiteral("RM0002 10.0 123 0.0 10.0 0.0 0.0 0")}));
        s.party = 78;
        TRY_DB(rows = itemRows(s));
        QCOMPARE(rows, (QStringList{QStringLiteral("EX-EXPORT"), QStringLiteral("PH-PHARMA"),
                                    QStringLiteral("RM0001 40.0 120 54.5 45.0 0.0 49.5 495")}));
        // Batchwise: the party's lots only.
        QStringList batches;
        TRY_DB(for (const StockRow& r : buildBatchwiseStatement(c->db(), s)) batches << r.cells[4]);
        batches.removeAll(QString());
        batches.sort();
        QCOMPARE(batches, (QStringList{QStringLiteral("B2"), QStringLiteral("OB1")}));
        s.party = 79;
        TRY_DB(rows = itemRows(s));
        QCOMPARE(rows, (QStringList{QStringLiteral("EX-EXPORT"), QStringLiteral("PH-PHARMA")}));
        // June: LACTOSE moved in the year, not in the period.
        s = selection(QDate(2024, 6, 1), QDate(2024, 6, 30));
        TRY_DB(rows = itemRows(s));
        QCOMPARE(rows.last(), QStringLiteral("RM0002       "));
    }

    // A lot without receipt and A.R. dates (one carried in from an older catalog) still finds its
    // own party and rate: LACTOSE's second opening lot belongs to GAMMA at 7 a kilo; held twice by
    // plntstock, it is still one lot.
    void lotWithoutDates_data() { addBackendRows(); }
    void lotWithoutDates()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Catalog> c;
        TRY_DB(c = std::make_unique<Catalog>(backend));
        OpeningLine l;
        l.itemCode = QStringLiteral("RM0002");
        l.partyCode = 79;
        l.batch = QStringLiteral("L2");
        l.mfg = QStringLiteral("01/2024");
        l.exp = QStringLiteral("12/2026");
        l.rate = 7;
        l.opening = 5;
        l.arDate = QDate(2024, 3, 25);
        TRY_DB(OpeningStockStore(c->db(), StockRoad::kSite).save({l}));
        c->db().exec(QStringLiteral("UPDATE plntstock SET SRNDt = NULL, ARDt = NULL WHERE Batch = 'L2'"));
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE Batch = 'L2' AND SRNDt IS NULL AND ARDt IS NULL")).toInt(), 1);
        StockSelection s = selection(kYearStart, kYearEnd);
        s.party = 79;
        QList<StockRow> rows;
        TRY_DB(rows = buildBatchwiseStatement(c->db(), s));
        QCOMPARE(rows.size(), 4); // both divisions, LACTOSE with its lot, a blank row
        const StockRow& lot = rows[2];
        QCOMPARE((QStringList{lot.cells[0], lot.cells[4], lot.cells[6], lot.cells[8], lot.cells[10], lot.cells[11], lot.cells[12],
                              lot.cells[21]}),
                 (QStringList{QStringLiteral("RM0002"), QStringLiteral("L2"), QStringLiteral("7.0"), QString(), QString(),
                              QStringLiteral("5.0"), QStringLiteral("35"), QStringLiteral("GAMMA")}));
        TRY_DB(rows = buildItemwiseStatement(c->db(), s));
        QCOMPARE(rows.size(), 3);
        QCOMPARE((QStringList{rows[2].cells[0], rows[2].cells[11], rows[2].cells[12], rows[2].cells[19], rows[2].cells[20]}),
                 (QStringList{QStringLiteral("RM0002"), QStringLiteral("5.0"), QStringLiteral("35"), QStringLiteral("5.0"),
                              QStringLiteral("35")}));

        // Without dates the lot index lets plntstock hold the lot twice, its opening now 5 + 5: the
        // lot is still one lot, its party and rate those of the first.
        c->db().exec(QStringLiteral("INSERT INTO plntstock SELECT * FROM plntstock WHERE Batch = 'L2'"));
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE Batch = 'L2'")).toInt(), 2);
        TRY_DB(rows = buildBatchwiseStatement(c->db(), s));
        QCOMPARE(rows.size(), 4);
        QCOMPARE((QStringList{rows[2].cells[4], rows[2].cells[6], rows[2].cells[11], rows[2].cells[12], rows[2].cells[21]}),
                 (QStringList{QStringLiteral("L2"), QStringLiteral("7.0"), QStringLiteral("10.0"), QStringLiteral("70"),
                              QStringLiteral("GAMMA")}));
        TRY_DB(rows = buildItemwiseStatement(c->db(), s));
        QCOMPARE(rows.size(), 3);
        QCOMPARE((QStringList{rows[2].cells[11], rows[2].cells[12], rows[2].cells[19], rows[2].cells[20]}),
                 (QStringList{QStringLiteral("10.0"), QStringLiteral("70"), QStringLiteral("10.0"), QStringLiteral("70")}));
    }

    // The screen: registered and opened by name while its menu item stays hidden; "Itemwise" on
    // opening; the batch columns appear at the next Show after "Batchwise"; the export.
    void screen()
    {
        RegisteredFirm firm(QStringLiteral("sqlite"));
        Session& s = roadSession(firm, QStringLiteral("AL"), extendRoad);
        registerReportScreens();
        QVERIFY(Screens::available(QStringLiteral("PlntStkStm")));
        auto* f = qobject_cast<PlntStkStm*>(Screens::instance(QStringLiteral("PlntStkStm")));
        QVERIFY(f);
        f->show();
        QCOMPARE(f->windowTitle(), QStringLiteral("Stock Statement"));
        QVERIFY(f->OptItm->isChecked() && !f->OptBatch->isChecked());
        QCOMPARE(f->CmbFDiv->currentText(), QString()); // division "AL": every division
        QCOMPARE(f->SGrid->columnCount(), 22);
        QVERIFY(f->SGrid->isColumnHidden(4) && f->SGrid->isColumnHidden(21) && !f->SGrid->isColumnHidden(11));
        f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
        f->dtpto->setDate(kYearEnd);

        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        // The Qty/Value row, EX, PH, two materials and the empty row.
        QCOMPARE(f->SGrid->rowCount(), 1 + 2 + 2 + 1);
        QVERIFY(f->SGrid->isVisible());
        QCOMPARE(f->SGrid->reportModel()->text(2, 1), QStringLiteral("PH-PHARMA"));
        QCOMPARE(f->SGrid->reportModel()->background(2, 1), QColor(128, 64, 0));
        QCOMPARE(f->SGrid->reportModel()->text(3, 0), QStringLiteral("RM0001"));
        QCOMPARE(f->SGrid->reportModel()->text(3, 19), QStringLiteral("93.000")); // quantities with three decimals

        // "Batchwise" changes nothing until Show.
        f->OptBatch->setChecked(true);
        QVERIFY(f->SGrid->isColumnHidden(4));
        QTest::mouseClick(f->CmdPrint, Qt::LeftButton); // does nothing
        QCOMPARE(f->SGrid->rowCount(), 6);
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        QVERIFY(!f->SGrid->isColumnHidden(4) && !f->SGrid->isColumnHidden(21) && f->SGrid->isColumnHidden(14));
        // Qty/Value, EX, PH, RM0001 with four lots (a re-tested lot's new lot among them) and a blank
        // row, RM0002 with its lot and a blank row, empty row.
        QCOMPARE(f->SGrid->rowCount(), 1 + 2 + 4 + 1 + 1 + 1 + 1);
        QCOMPARE(f->SGrid->reportModel()->text(8, 4), QStringLiteral("L1"));
        QCOMPARE(f->SGrid->reportModel()->text(8, 6), QStringLiteral("12.35"));
        QCOMPARE(f->SGrid->reportModel()->text(8, 21), QStringLiteral("ALPHA"));

        // A party: its materials only.
        f->CmbParty->setCurrentIndex(f->CmbParty->findText(QStringLiteral("GAMMA")));
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        QCOMPARE(f->SGrid->rowCount(), 1 + 2 + 1);
        f->CmbParty->setCurrentIndex(-1);
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.xlsx"));
        setGridExportPrompt([&](QWidget*, const QString&) { return path; });
        setGridExportOpener([](const QString&) { return true; });
        QCOMPARE(f->exportGrid(), path);
        QVERIFY(zipEntry(path, QStringLiteral("xl/workbook.xml")).contains("name=\"StockStm\""));
        const QString strings = QString::fromUtf8(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
        QVERIFY(strings.contains(QStringLiteral("Stock Statement")));
        QVERIFY(strings.contains(QStringLiteral("Division : All Division Product : All Prodcut Run On Dt. : ")));
        QVERIFY(strings.contains(QStringLiteral("From Dt. : 01/04/2024 To Dt. : 31/03/2025")));
        QVERIFY(strings.contains(QStringLiteral("Received / Oth. Return")));
        QVERIFY(strings.contains(QStringLiteral("ALPHA")));
        setGridExportPrompt({});
        setGridExportOpener({});
        f->close();
        settle();
        Screens::closeAll();
        s.catalogDb.reset();
    }
};

QTEST_MAIN(TstOlderStatement)
#include "tst_older_statement.moc"
