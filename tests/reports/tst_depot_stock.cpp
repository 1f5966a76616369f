// The depot stock model's reports: Open_Stk and Cur_Stk over a small Stock and price list fixture,
// the opening and near-expiry builds on both back ends, and their two screens on SQLite.
#include "ReadBack.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/DateBox.h"
#include "frame/LookupGrid.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "reports/DepotStock.h"
#include "reports/FraSNGrd.h"
#include "reports/ReportScreens.h"
#include "reports/StockReportForms.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("D01");

// Two divisions; own-kind tablets AMLOTAB and BETATAB of PH and EXTAB of EX, a sample pack (mode PS)
// and a bought-in material (kind I) with stock that no report lists; prices of PH with an inactive,
// an older and a later one; batches of the site and one of another site.
void seedDepot(Db& db)
{
    db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA'), ('EX', 'EXPORT')"));
    db.exec(QStringLiteral(
        "INSERT INTO MstItem (ItmCD, ItmNM, KOP, Mode, DivCD, PrnPack, DAct) VALUES "
        "('TB0001', 'AMLOTAB', 'L', 'TB', 'PH', '10X10', 0), ('TB0002', 'BETATAB', 'L', 'TB', 'PH', '1X15', 0), "
        "('PS0001', 'AMLO SAMPLE', 'L', 'PS', 'PH', '1X2', 0), ('TB0003', 'CIPROTAB', 'I', 'TB', 'PH', '10X10', 0), "
        "('EX0001', 'EXTAB', 'L', 'TB', 'EX', '1X10', 0), ('TB0004', 'ZINCTAB', 'L', 'TB', 'PH', '1X10', 1)"));
    const QString rate = QStringLiteral("INSERT INTO MstItmRate (DivCD, Itmcd, MRP, PTD, PTS, PTR, DAct, FDt, TDt) "
                                        "VALUES (?, ?, ?, ?, 0, 0, ?, ?, ?)");
    const auto addRate = [&](const char* div, const char* item, double mrp, double ptd, int dact, const QDate& from,
                             const QDate& to) {
        db.exec(rate, {QString::fromLatin1(div), QString::fromLatin1(item), mrp, ptd, dact, dateParam(from), dateParam(to)});
    };
    addRate("PH", "TB0001", 50, 30, 0, QDate(2024, 4, 1), {});
    addRate("PH", "TB0001", 45, 25, 1, QDate(2024, 10, 1), {});                 // inactive
    addRate("PH", "TB0001", 40, 20, 0, QDate(2023, 4, 1), QDate(2024, 3, 31)); // older
    addRate("EX", "TB0001", 99, 99, 0, QDate(2024, 4, 1), {});                 // another division's
    addRate("PH", "TB0002", 12.5, 10, 0, {}, QDate(2025, 6, 30));
    addRate("PH", "TB0002", 13, 11, 0, QDate(2025, 7, 1), {});                 // from July 2025
    const QString stock = QStringLiteral("INSERT INTO Stock (DepCD, ItmCD, Batch, MRP, Exp, Expiry, OPQty, OPFr, OPStc, "
                                         "BrQty, BrFr, BrStc, ClStc) VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?)");
    const auto addStock = [&](const QString& site, const char* item, const char* batch, const char* exp, double opQty,
                              double opFr, double brQty, double clStc) {
        db.exec(stock, {site, QString::fromLatin1(item), QString::fromLatin1(batch), 50, QString::fromLatin1(exp), opQty,
                        opFr, opQty + opFr, brQty, 0, brQty, clStc});
    };
    addStock(kSite, "TB0001", "B1", "06/2025", 100, 10, 2, 80);
    addStock(kSite, "TB0001", "B2", "07/2025", 0, 0, 0, 40);  // no opening; a month too late
    addStock(kSite, "TB0001", "B3", "03/2025", 0, 0, 0, 0);   // no stock at all
    addStock(kSite, "TB0001", "B4", "00/0000", 0, 0, 0, 5);   // never expires
    addStock(kSite, "TB0002", "L1", "05/2025", 2.4, 0, 0, 2.4);
    addStock(kSite, "TB0002", "L2", "06/2025", 2.4, 0, 0, 2.4);
    addStock(kSite, "TB0003", "X1", "01/2025", 5, 0, 0, 5);   // kind I
    addStock(kSite, "PS0001", "P1", "01/2025", 5, 0, 0, 5);   // mode PS
    addStock(QStringLiteral("D02"), "TB0001", "B9", "01/2025", 7, 0, 0, 7);
    addStock(kSite, "EX0001", "E1", "02/2025", 3, 0, 0, 3);   // no price
}

struct DepotCatalog {
    ScratchCatalog cat;
    DepotCatalog(const QString& backend) : cat(backend, QStringLiteral("dep"))
    {
        CatalogSchema::build(cat.db());
        seedDepot(cat.db());
    }
    Db& db() { return cat.db(); }
};

StockSelection depotSelection(const QString& from, const QString& to, const QString& rateKind)
{
    StockSelection s;
    s.fromDivision = from;
    s.toDivision = to;
    s.site = kSite;
    s.rateKind = rateKind;
    s.expiryMonth = QStringLiteral("202506");
    s.rateMonth = QStringLiteral("202506");
    return s;
}

// The rows as "kind code batch | cells from `from` on", a division row as its name.
QStringList picture(const QList<StockRow>& rows, int from)
{
    QStringList out;
    for (const StockRow& r : rows) {
        const QString tail = r.cells.mid(from).join(QLatin1Char(' ')).trimmed();
        switch (r.kind) {
        case StockRow::Division: out << QStringLiteral("D ") + r.cells[1]; break;
        case StockRow::Material: out << QStringLiteral("M %1 | %2").arg(r.cells[0], tail); break;
        case StockRow::Lot: out << QStringLiteral("L %1 | %2").arg(r.cells[3], tail); break;
        case StockRow::Blank: out << QStringLiteral("-"); break;
        case StockRow::Total:
            out << QStringLiteral("T %1 %2 | %3").arg(r.cells[0], r.cells[1], r.cells.mid(qMax(from, 2)).join(QLatin1Char(' ')).trimmed());
            break;
        }
    }
    return out;
}

} // namespace

class TstDepotStock : public QObject {
    Q_OBJECT
private slots:
    void init() { Msg::setScripted(true); }

    // The functions: this site's batches of the division's materials with the batch's MRP and the
    // price of the kind chosen (the latest active one; for the current stock, the one in force in
    // the month), and the stored quantities.
    void functions_data() { addBackendRows(); }
    void functions()
    {
        QFETCH(QString, backend);
        std::unique_ptr<DepotCatalog> c;
        TRY_DB(c = std::make_unique<DepotCatalog>(backend));
        const auto rows = [&](const MovementSql& f) {
            QStringList out;
            for (const QVariantMap& r :
                 selectMovements(c->db(), f, QStringLiteral("WHERE X.ItmCD IN ('TB0001', 'TB0002') ORDER BY X.ItmCD, X.Batch"))) {
                QStringList cells{r.value(QStringLiteral("batch")).toString(), r.value(QStringLiteral("exp")).toString()};
                for (const char* col : {"mrp", "rate", "opqty", "opfr", "opstc", "brqty", "brfr", "brstc", "clstc"})
                    if (r.contains(QString::fromLatin1(col)))
                        cells << QString::number(r.value(QString::fromLatin1(col)).toDouble());
                out << cells.join(QLatin1Char(' '));
            }
            return out;
        };
        QStringList open;
        TRY_DB(open = rows(Open_Stk(QStringLiteral("D"), QStringLiteral("PH"), kSite)));
        QCOMPARE(open, (QStringList{QStringLiteral("B1 06/2025 50 30 100 10 110 2 0 2"), QStringLiteral("B2 07/2025 50 30 0 0 0 0 0 0"),
                                    QStringLiteral("B3 03/2025 50 30 0 0 0 0 0 0"), QStringLiteral("B4 00/0000 50 30 0 0 0 0 0 0"),
                                    QStringLiteral("L1 05/2025 50 11 2.4 0 2.4 0 0 0"),
                                    QStringLiteral("L2 06/2025 50 11 2.4 0 2.4 0 0 0")}));
        TRY_DB(open = rows(Open_Stk(QStringLiteral("M"), QStringLiteral("PH"), kSite)));
        QCOMPARE(open.first(), QStringLiteral("B1 06/2025 50 50 100 10 110 2 0 2"));
        QCOMPARE(open.last(), QStringLiteral("L2 06/2025 50 13 2.4 0 2.4 0 0 0"));
        // Another division lists only its own materials.
        TRY_DB(open = rows(Open_Stk(QStringLiteral("D"), QStringLiteral("EX"), kSite)));
        QCOMPARE(open, QStringList());

        QStringList now;
        TRY_DB(now = rows(Cur_Stk(QStringLiteral("D"), QStringLiteral("PH"), QStringLiteral("202506"), kSite)));
        QCOMPARE(now.mid(4), (QStringList{QStringLiteral("L1 05/2025 50 10 0 2.4"), QStringLiteral("L2 06/2025 50 10 0 2.4")}));
        QCOMPARE(now.first(), QStringLiteral("B1 06/2025 50 30 2 80"));
        TRY_DB(now = rows(Cur_Stk(QStringLiteral("M"), QStringLiteral("PH"), QStringLiteral("202507"), kSite)));
        QCOMPARE(now.last(), QStringLiteral("L2 06/2025 50 13 0 2.4"));
        QVERIFY_THROWS_EXCEPTION(DbError, Cur_Stk(QStringLiteral("D"), QStringLiteral("PH"), QStringLiteral("2025-6"), kSite));

        // Codes are bound values: a division carrying SQL is a code that matches nothing.
        TRY_DB(open = rows(Open_Stk(QStringLiteral("D"), QStringLiteral("PH' OR '1'='1"), kSite)));
        QCOMPARE(open, QStringList());
    }

    // The opening stock: own-kind materials of the division by name, their lots with opening or
    // breakage stock, values at the rate, the quantities summed exactly (two lots of 2.4 are 4.8),
    // and the value totals of every column.
    void openingStock_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("rateKind");
        QTest::addColumn<QStringList>("detail");
        QTest::addColumn<QStringList>("summary");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" PTD")))
                << b << QStringLiteral("D")
                << QStringList{QStringLiteral("D PH-PHARMA"),
                               QStringLiteral("M TB0001 | B1 06/25 50.0 30.0 100 3000.0 10 300.0 110 3300.0 2 60.0  0.0 2 60.0"),
                               QStringLiteral("M TB0002 | L1 05/25 50.0 11.0 2.4 26.40  0.0 2.4 26.40  0.0  0.0  0.0"),
                               QStringLiteral("L L2 | L2 06/25 50.0 11.0 2.4 26.40  0.0 2.4 26.40  0.0  0.0  0.0"), QStringLiteral("-"),
                               QStringLiteral("T . Total | 3052.80  300.0  3352.80  60.0  0.0  60.0")}
                << QStringList{QStringLiteral("D PH-PHARMA"), QStringLiteral("M TB0001 | AMLOTAB 10X10 110 3300.0 2 60.0"),
                               QStringLiteral("M TB0002 | BETATAB 1X15 4.8 52.80  0.0"), QStringLiteral("M TB0004 | ZINCTAB 1X10  0.0  0.0"), QStringLiteral("-"),
                               QStringLiteral("T . Total | 3352.80  60.0")};
            QTest::newRow(qPrintable(b + QStringLiteral(" MRP")))
                << b << QStringLiteral("M")
                << QStringList{QStringLiteral("D PH-PHARMA"),
                               QStringLiteral("M TB0001 | B1 06/25 50.0 50.0 100 5000.0 10 500.0 110 5500.0 2 100.0  0.0 2 100.0"),
                               QStringLiteral("M TB0002 | L1 05/25 50.0 13.0 2.4 31.20  0.0 2.4 31.20  0.0  0.0  0.0"),
                               QStringLiteral("L L2 | L2 06/25 50.0 13.0 2.4 31.20  0.0 2.4 31.20  0.0  0.0  0.0"), QStringLiteral("-"),
                               QStringLiteral("T . Total | 5062.40  500.0  5562.40  100.0  0.0  100.0")}
                << QStringList{QStringLiteral("D PH-PHARMA"), QStringLiteral("M TB0001 | AMLOTAB 10X10 110 5500.0 2 100.0"),
                               QStringLiteral("M TB0002 | BETATAB 1X15 4.8 62.40  0.0"), QStringLiteral("M TB0004 | ZINCTAB 1X10  0.0  0.0"), QStringLiteral("-"),
                               QStringLiteral("T . Total | 5562.40  100.0")};
        }
    }
    void openingStock()
    {
        QFETCH(QString, backend);
        QFETCH(QString, rateKind);
        QFETCH(QStringList, detail);
        QFETCH(QStringList, summary);
        std::unique_ptr<DepotCatalog> c;
        TRY_DB(c = std::make_unique<DepotCatalog>(backend));
        CurrentStock built;
        TRY_DB(built = buildOpeningStockReport(c->db(), depotSelection(QStringLiteral("PH"), QString(), rateKind)));
        QCOMPARE(picture(built.detail, 3), detail);
        QCOMPARE(picture(built.summary, 1), summary);
        for (const StockRow& r : built.detail)
            QCOMPARE(r.cells.size(), openingStockDetailColumns().size());
    }

    // The near expiry: lots with closing stock expiring up to the month (one a month later, one
    // without stock and one that never expires are left out), every division when none is chosen,
    // priced in force in the server's month; a material of a code range only.
    void nearExpiry_data() { addBackendRows(); }
    void nearExpiry()
    {
        QFETCH(QString, backend);
        std::unique_ptr<DepotCatalog> c;
        TRY_DB(c = std::make_unique<DepotCatalog>(backend));
        StockSelection s = depotSelection({}, {}, QStringLiteral("D"));
        CurrentStock built;
        TRY_DB(built = buildNearExpiryReport(c->db(), s));
        QCOMPARE(picture(built.detail, 3),
                 (QStringList{QStringLiteral("D EX-EXPORT"), QStringLiteral("M EX0001 | E1 02/25 50.0 0.0 3 0.0  0.0"),
                              QStringLiteral("D PH-PHARMA"), QStringLiteral("M TB0001 | B1 06/25 50.0 30.0 80 2400.0 2 60.0"),
                              QStringLiteral("M TB0002 | L1 05/25 50.0 10.0 2.4 24.0  0.0"),
                              QStringLiteral("L L2 | L2 06/25 50.0 10.0 2.4 24.0  0.0"), QStringLiteral("-"),
                              QStringLiteral("T . Total | 2448.0  60.0")}));
        QCOMPARE(picture(built.summary, 1),
                 (QStringList{QStringLiteral("D EX-EXPORT"), QStringLiteral("M EX0001 | EXTAB 1X10 3 0.0  0.0"),
                              QStringLiteral("D PH-PHARMA"), QStringLiteral("M TB0001 | AMLOTAB 10X10 80 2400.0 2 60.0"),
                              QStringLiteral("M TB0002 | BETATAB 1X15 4.8 48.0  0.0"), QStringLiteral("M TB0004 | ZINCTAB 1X10  0.0  0.0"), QStringLiteral("-"),
                              QStringLiteral("T . Total | 2448.0  60.0")}));

        // A month on: the July lot joins; a code range keeps its material only, with its
        // division's other materials out of both grids.
        s.expiryMonth = QStringLiteral("202507");
        s.fromDivision = s.toDivision = QStringLiteral("PH");
        s.fromCode = QStringLiteral("TB0001");
        TRY_DB(built = buildNearExpiryReport(c->db(), s));
        QCOMPARE(picture(built.detail, 3).mid(1, 2), (QStringList{QStringLiteral("M TB0001 | B1 06/25 50.0 30.0 80 2400.0 2 60.0"),
                                                                  QStringLiteral("L B2 | B2 07/25 50.0 30.0 40 1200.0  0.0")}));
        QCOMPARE(built.summary.size(), 1 + 1 + 2); // PH, TB0001, the blank row and the total

        // A catalog without depot stock: division headings and materials without figures only.
        c->db().exec(QStringLiteral("DELETE FROM Stock"));
        TRY_DB(built = buildNearExpiryReport(c->db(), depotSelection(QStringLiteral("PH"), QStringLiteral("PH"), QStringLiteral("D"))));
        QCOMPARE(picture(built.detail, 3), (QStringList{QStringLiteral("D PH-PHARMA"), QStringLiteral("-"),
                                                        QStringLiteral("T . Total | 0.0  0.0")}));
        QCOMPARE(picture(built.summary, 1)[1], QStringLiteral("M TB0001 | AMLOTAB 10X10  0.0  0.0"));
    }

    void defaultExpiryMonth()
    {
        QCOMPARE(nearExpiryDefaultMonth(QDate(2025, 1, 15)), QDate(2025, 6, 15));
        QCOMPARE(nearExpiryDefaultMonth(QDate(2025, 9, 30)), QDate(2026, 2, 28));
    }

    // Both screens, opened through the screen registry as no menu item opens them: the division
    // lists on PH with PTD, the picker's materials, Show, the toggle and both exports.
    void screens()
    {
        RegisteredFirm firm(QStringLiteral("sqlite"));
        Session& s = session();
        s.catalogDb = firm.openCatalog();
        s.firm.siteCode = kSite;
        s.firm.firmName = QStringLiteral("TAREX DEPOT");
        s.firm.divCd = QStringLiteral("AL");
        s.curYear = firm.years;
        s.yearCode = QStringLiteral("2425");
        seedDepot(*s.catalogDb);
        registerReportScreens();
        // No menu item opens either screen.
        std::function<void(const QList<MenuItemDef>&)> walk = [&](const QList<MenuItemDef>& items) {
            for (const MenuItemDef& i : items) {
                walk(i.children);
                QVERIFY(menuItemForm(i) != QLatin1String("OpeningStockRep") && menuItemForm(i) != QLatin1String("NrExpiryStockReport"));
            }
        };
        walk(mainMenu());
        QTemporaryDir dir;
        setGridExportOpener([](const QString&) { return true; });
        const QDate today = s.serverNow().date();
        {
            std::unique_ptr<QWidget> w(Screens::instance(QStringLiteral("OpeningStockRep")));
            auto* f = qobject_cast<OpeningStockRep*>(w.get());
            QVERIFY(f);
            f->show();
            QCOMPARE(f->windowTitle(), QStringLiteral("Opening Stock Report"));
            QCOMPARE(f->CmbFDiv->currentText(), QStringLiteral("PH"));
            QCOMPARE(f->CmbTDiv->currentText(), QStringLiteral("PH"));
            QVERIFY(f->CmbFDiv->findText(QString()) >= 0);
            QVERIFY(f->OptPTD->isChecked());
            QCOMPARE(f->SGrid->columnCount(), 19);
            QCOMPARE(f->CGrid->columnCount(), 7);

            // The picker: own-kind materials of PH not of mode PS, active ones.
            QTest::keyClick(f->TxtFICode, Qt::Key_F1);
            QVERIFY(f->Picker->isVisible());
            QStringList offered;
            for (int r = 0; r < f->Picker->IGrid->rowCountShown(); ++r)
                offered << f->Picker->IGrid->rowAt(r).value(QStringLiteral("itmcd")).toString();
            QCOMPARE(offered, (QStringList{QStringLiteral("TB0001"), QStringLiteral("TB0002")}));
            f->Picker->hide();

            QTest::mouseClick(f->CmdShow, Qt::LeftButton);
            QCOMPARE(f->CmdND->text(), QStringLiteral("Detail"));
            QVERIFY(f->CGrid->isVisible() && !f->SGrid->isVisible());
            // PH, three materials (ZINCTAB inactive, without stock), the blank row, the total and the
            // empty last row.
            QCOMPARE(f->CGrid->rowCount(), 7);
            QCOMPARE(f->CGrid->reportModel()->text(2, 3), QStringLiteral("4.800")); // quantities with three decimals
            QCOMPARE(f->CGrid->reportModel()->text(5, 4), QStringLiteral("3352.80"));
            QTest::mouseClick(f->CmdND, Qt::LeftButton);
            QCOMPARE(f->exportedGrid(), f->SGrid);
            const QString path = dir.filePath(QStringLiteral("open.xlsx"));
            setGridExportPrompt([&](QWidget*, const QString&) { return path; });
            QCOMPARE(f->exportGrid(), path);
            QVERIFY(zipEntry(path, QStringLiteral("xl/workbook.xml")).contains("name=\"OPStk\""));
            const QString strings = QString::fromUtf8(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
            QVERIFY(strings.contains(QStringLiteral("Open Stock")));
            QVERIFY(strings.contains(QStringLiteral("Division : PH-PH Product : All Product")));
            QVERIFY(strings.contains(QStringLiteral(">Run On Dt. : ")));
            QVERIFY(strings.contains(QStringLiteral("Total OPen Qty")));
            QVERIFY(strings.contains(QStringLiteral("BETATAB")));
        }
        {
            std::unique_ptr<QWidget> w(Screens::instance(QStringLiteral("NrExpiryStockReport")));
            auto* f = qobject_cast<NrExpiryStockReport*>(w.get());
            QVERIFY(f);
            f->show();
            QCOMPARE(f->windowTitle(), QStringLiteral("Near Expirty Stock Report"));
            QCOMPARE(f->CmbFDiv->currentText(), QStringLiteral("PH"));
            QCOMPARE(f->CmbTDiv->currentText(), QStringLiteral("PH"));
            QVERIFY(f->OptPTD->isChecked());
            QCOMPARE(f->dtpfrom->date().toString(QStringLiteral("MM/yyyy")),
                     today.addMonths(5).toString(QStringLiteral("MM/yyyy")));
            QCOMPARE(f->SGrid->columnCount(), 11);
            f->dtpfrom->setDate(QDate(2025, 6, 1));
            f->OptMRP->setChecked(true);
            f->CmbFDiv->setCurrentIndex(f->CmbFDiv->findText(QString()));
            f->CmbTDiv->setCurrentIndex(f->CmbTDiv->findText(QString()));
            QTest::mouseClick(f->CmdShow, Qt::LeftButton);
            QVERIFY(f->CGrid->isVisible());
            QCOMPARE(f->exportedGrid(), f->CGrid);
            // EX, EXTAB, PH, AMLOTAB, BETATAB, ZINCTAB, the blank row, the total and the empty last row.
            QCOMPARE(f->CGrid->rowCount(), 9);
            QCOMPARE(f->CGrid->reportModel()->text(3, 3), QStringLiteral("80.000"));
            QCOMPARE(f->CGrid->reportModel()->text(3, 4), QStringLiteral("4000.00")); // a value with two decimals
            const QString path = dir.filePath(QStringLiteral("exp.xlsx"));
            setGridExportPrompt([&](QWidget*, const QString&) { return path; });
            QCOMPARE(f->exportGrid(), path);
            QVERIFY(zipEntry(path, QStringLiteral("xl/workbook.xml")).contains("name=\"NrExpRep\""));
            const QString strings = QString::fromUtf8(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
            QVERIFY(strings.contains(QStringLiteral("Near Expiry Stock Report")));
            QVERIFY(strings.contains(QStringLiteral("Division : All Division Product : All Prodcut")));
            QVERIFY(strings.contains(QStringLiteral("Expiry as on : 06/2025 Run On Dt. : ")));
            QVERIFY(strings.contains(QStringLiteral("AMLOTAB")));
        }
        // Without PH among the divisions nothing is chosen; without divisions the lists are empty.
        s.catalogDb->exec(QStringLiteral("DELETE FROM MstDiv WHERE DivCD = 'PH'"));
        {
            OpeningStockRep f;
            QCOMPARE(f.CmbFDiv->currentIndex(), -1);
            QCOMPARE(f.CmbFDiv->count(), 2);
        }
        s.catalogDb->exec(QStringLiteral("DELETE FROM MstDiv"));
        {
            NrExpiryStockReport f;
            QCOMPARE(f.CmbFDiv->count(), 0);
            QCOMPARE(f.CmbTDiv->currentIndex(), -1);
        }
        setGridExportPrompt({});
        setGridExportOpener({});
        s.catalogDb.reset();
    }
};

QTEST_MAIN(TstDepotStock)
#include "tst_depot_stock.moc"
