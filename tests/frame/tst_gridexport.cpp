#include "ReadBack.h"
#include "TestSupport.h"
#include "frame/ExportGridToExcel.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "frame/Waiting.h"
#include "platform/DataFolder.h"
#include "platform/GridExport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

Q_DECLARE_METATYPE(tarex::XlsxValue::Kind)

namespace {

// A bin card as its screen shows it: a hidden code column, a column of no width, two neighbouring
// columns under one heading, a coloured division row and the empty row the grids keep at the end.
std::unique_ptr<QTableWidget> binCardGrid()
{
    auto grid = std::make_unique<QTableWidget>(5, 8);
    grid->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("A.R. No."), QStringLiteral("SECRET CODE"),
                                     QStringLiteral("Material"), QStringLiteral("Width0"), QStringLiteral("Quantity"),
                                     QStringLiteral("Quantity"), QStringLiteral("Amount")});
    const QStringList rows[] = {
        {QStringLiteral("PH - PHARMA"), {}, {}, {}, {}, {}, {}, {}},
        {QStringLiteral("05/04/2014"), QStringLiteral("RM/0"), QStringLiteral("SECRET1"), QStringLiteral("ACETONE"),
         QStringLiteral("X"), QStringLiteral("100.000"), QStringLiteral("1.250"), QStringLiteral("12.50")},
        {QStringLiteral("31/03/2015"), QStringLiteral("04/2014"), QStringLiteral("SECRET2"), QStringLiteral("0012"),
         QStringLiteral("Y"), QStringLiteral("1250"), QStringLiteral("12.5"), QStringLiteral("1,23,456.75")},
        {QStringLiteral("31/02/2014"), QStringLiteral("PM/0"), QStringLiteral("SECRET3"), QStringLiteral("LACTOSE"),
         QStringLiteral("Z"), QStringLiteral("0.000"), QStringLiteral("0.500"), QStringLiteral("0.00")},
        {},
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    grid->item(0, 0)->setBackground(QColor(0x80, 0x40, 0x00));
    grid->item(0, 0)->setForeground(Qt::white);
    grid->setColumnHidden(2, true);
    grid->setColumnWidth(4, 0);
    return grid;
}

// The sheet's cells by reference ("A6") with their type, value and style index.
struct Cell {
    QString type, value;
    int style = 0;
};
QMap<QString, Cell> sheetCells(const QByteArray& xml)
{
    QMap<QString, Cell> cells;
    static const QRegularExpression re(
        QStringLiteral("<c r=\"([A-Z]+\\d+)\"(?: s=\"(\\d+)\")?(?: t=\"(\\w+)\")?(?:/>|>(?:<v>([^<]*)</v>)?</c>)"));
    auto it = re.globalMatch(QString::fromUtf8(xml));
    while (it.hasNext()) {
        const auto m = it.next();
        cells.insert(m.captured(1), {m.captured(3), m.captured(4), m.captured(2).toInt()});
    }
    return cells;
}
QStringList sharedStrings(const QByteArray& xml)
{
    QStringList out;
    static const QRegularExpression re(QStringLiteral("<t(?: [^>]*)?>([^<]*)</t>"));
    auto it = re.globalMatch(QString::fromUtf8(xml));
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}
// The number format of each cell style (index of cellXfs to its format code; empty: general).
QStringList styleFormats(const QByteArray& xml)
{
    const QString s = QString::fromUtf8(xml);
    QMap<int, QString> codes;
    static const QRegularExpression numFmt(QStringLiteral("<numFmt numFmtId=\"(\\d+)\" formatCode=\"([^\"]*)\""));
    auto it = numFmt.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        codes.insert(m.captured(1).toInt(), m.captured(2));
    }
    const QString xfs = s.section(QStringLiteral("<cellXfs"), 1).section(QStringLiteral("</cellXfs>"), 0, 0);
    QStringList out;
    static const QRegularExpression xf(QStringLiteral("<xf numFmtId=\"(\\d+)\""));
    auto x = xf.globalMatch(xfs);
    while (x.hasNext())
        out << codes.value(x.next().captured(1).toInt());
    return out;
}

} // namespace

class TstGridExport : public QObject {
    Q_OBJECT
    TempHome home;
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        session().firm.firmName = QStringLiteral("TAREX CHEMICALS");
    }
    void init() { Msg::clearShown(); }
    void cleanup()
    {
        setGridExportPrompt({});
        setGridExportOpener({});
    }

    void cellTyping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<XlsxValue::Kind>("kind");
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("number");
        using K = XlsxValue::Kind;
        QTest::newRow("date") << "05/04/2014" << K::Date << "dd/mm/yy" << 0.0;
        QTest::newRow("short date") << "05/04/14" << K::Date << "dd/mm/yy" << 0.0;
        QTest::newRow("no such day") << "31/02/2014" << K::Text << "" << 0.0;
        QTest::newRow("month and year") << "04/2014" << K::Text << "" << 0.0;
        QTest::newRow("untested lot") << "RM/0" << K::Text << "" << 0.0;
        QTest::newRow("one decimal") << "12.5" << K::Number << "" << 12.5;
        QTest::newRow("amount") << "12.50" << K::Number << "###0.00" << 12.5;
        QTest::newRow("quantity") << "1.250" << K::Number << "###0.000" << 1.25;
        QTest::newRow("negative quantity") << "-0.125" << K::Number << "###0.000" << -0.125;
        QTest::newRow("whole") << "1250" << K::Number << "" << 1250.0;
        QTest::newRow("grouped") << "1,23,456.75" << K::Number << "###0.00" << 123456.75;
        QTest::newRow("code with zeros") << "0012" << K::Text << "" << 0.0;
        QTest::newRow("long reference") << "1234567890123456" << K::Text << "" << 0.0;
        QTest::newRow("dot in text") << "ABC.DE" << K::Text << "" << 0.0;
        QTest::newRow("empty") << "  " << K::Blank << "" << 0.0;
    }
    void cellTyping()
    {
        QFETCH(QString, text);
        QFETCH(XlsxValue::Kind, kind);
        QFETCH(QString, format);
        QFETCH(double, number);
        const XlsxValue v = classifyCellText(text);
        QCOMPARE(v.kind, kind);
        QCOMPARE(v.format, format);
        if (kind == XlsxValue::Kind::Number)
            QCOMPARE(v.number, number);
        if (kind == XlsxValue::Kind::Date)
            QVERIFY(v.date.isValid() && v.date.year() == 2014 && v.date.month() == 4 && v.date.day() == 5);
    }

    // The bin card's sheet: title block merged across the shown columns, headings merged where equal,
    // typed cells, no hidden or zero-width column, colours, borders and frozen headings.
    void exportedSheetReadsBack()
    {
        auto grid = binCardGrid();
        GridExportRequest req;
        req.kind = GridExportKind::BinCard;
        req.subtitle1 = QStringLiteral("From Dt. : 01/04/2014 To Dt. : 31/03/2015");
        req.subtitle2 = QStringLiteral(" Run On Dt. : 02/04/2015 10:11:12");
        const QString path = dir.filePath(QStringLiteral("bincard.xlsx"));
        TRY_DB(writeGridExport(*grid, req, path));

        const QByteArray xml = zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QStringList strings = sharedStrings(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
        const QStringList formats = styleFormats(zipEntry(path, QStringLiteral("xl/styles.xml")));
        const QMap<QString, Cell> cells = sheetCells(xml);
        auto text = [&](const QString& ref) {
            const Cell c = cells.value(ref);
            return c.type == QStringLiteral("s") ? strings.value(c.value.toInt()) : QString();
        };
        auto format = [&](const QString& ref) { return formats.value(cells.value(ref).style); };

        QVERIFY(zipEntry(path, QStringLiteral("xl/workbook.xml")).contains("name=\"BinCard\""));
        // Six shown columns, A to F: the hidden and the zero-width columns close up.
        QCOMPARE(text(QStringLiteral("A1")), QStringLiteral("TAREX CHEMICALS"));
        QCOMPARE(text(QStringLiteral("A2")), QStringLiteral("Bin Card"));
        QCOMPARE(text(QStringLiteral("A3")), req.subtitle1);
        QCOMPARE(text(QStringLiteral("A4")), req.subtitle2);
        for (const char* merge : {"A1:F1", "A2:F2", "A3:F3", "A4:F4", "D5:E5"})
            QVERIFY2(xml.contains(QByteArray("<mergeCell ref=\"") + merge + "\"/>"), merge);
        QCOMPARE(xml.count("<mergeCell "), 5);
        QCOMPARE(text(QStringLiteral("C5")), QStringLiteral("Material"));
        QCOMPARE(text(QStringLiteral("D5")), QStringLiteral("Quantity"));
        QCOMPARE(text(QStringLiteral("F5")), QStringLiteral("Amount"));
        QVERIFY(!xml.contains("SECRET") && !strings.join(QString()).contains(QStringLiteral("SECRET")));
        QVERIFY(!strings.contains(QStringLiteral("X")) && !strings.contains(QStringLiteral("Width0")));
        QVERIFY(!cells.contains(QStringLiteral("G6")));

        // Row 6 is the coloured division row, rows 7 to 9 the lots; the grid's empty last row is left out.
        QCOMPARE(text(QStringLiteral("A6")), QStringLiteral("PH - PHARMA"));
        QVERIFY(!xml.contains("<row r=\"10\""));
        const double serial = QDate(1899, 12, 30).daysTo(QDate(2014, 4, 5));
        QCOMPARE(cells.value(QStringLiteral("A7")).type, QString());
        QCOMPARE(cells.value(QStringLiteral("A7")).value.toDouble(), serial);
        QCOMPARE(format(QStringLiteral("A7")), QStringLiteral("dd/mm/yy"));
        QCOMPARE(text(QStringLiteral("A9")), QStringLiteral("31/02/2014"));
        QCOMPARE(text(QStringLiteral("B7")), QStringLiteral("RM/0"));
        QCOMPARE(text(QStringLiteral("B8")), QStringLiteral("04/2014"));
        QCOMPARE(text(QStringLiteral("C8")), QStringLiteral("0012"));
        QCOMPARE(cells.value(QStringLiteral("D7")).value.toDouble(), 100.0);
        QCOMPARE(format(QStringLiteral("D7")), QStringLiteral("###0.000"));
        QCOMPARE(cells.value(QStringLiteral("E7")).value.toDouble(), 1.25);
        QCOMPARE(format(QStringLiteral("E7")), QStringLiteral("###0.000"));
        QCOMPARE(format(QStringLiteral("F7")), QStringLiteral("###0.00"));
        QCOMPARE(cells.value(QStringLiteral("F8")).value.toDouble(), 123456.75);
        QCOMPARE(cells.value(QStringLiteral("D8")).value.toDouble(), 1250.0);
        QCOMPARE(format(QStringLiteral("E8")), QString());

        // Headings frozen below row 5; the division row's own colours; orange headings.
        QVERIFY(xml.contains("ySplit=\"5\"") && xml.contains("state=\"frozen\""));
        const QByteArray styles = zipEntry(path, QStringLiteral("xl/styles.xml"));
        QVERIFY(styles.contains("rgb=\"FF804000\""));
        QVERIFY(styles.contains("rgb=\"FFE46D0A\""));
        QVERIFY(styles.contains("<left style=\"thin\""));
    }

    // The Export button: the save prompt starts in the data folder's Exports folder, the file is
    // written and opened; a cancelled prompt writes nothing; a file that cannot be written is said.
    void exportButtonSavesAndOpens()
    {
        auto grid = binCardGrid();
        QString suggested, opened;
        const QString chosen = dir.filePath(QStringLiteral("chosen"));
        setGridExportPrompt([&](QWidget*, const QString& s) {
            suggested = s;
            return chosen;
        });
        setGridExportOpener([&](const QString& p) {
            opened = p;
            return true;
        });
        GridExportRequest req;
        req.kind = GridExportKind::GoodsReceiptRegister;
        req.titleSuffix = QStringLiteral("RM");
        const QString written = ExportGridToExcel(grid.get(), req);
        QCOMPARE(written, chosen + QStringLiteral(".xlsx"));
        QCOMPARE(opened, written);
        QVERIFY(QFile::exists(written));
        QVERIFY(Msg::shown().isEmpty());
        QCOMPARE(QFileInfo(suggested).absolutePath(), QDir(DataFolder::path(QStringLiteral("Exports"))).absolutePath());
        QVERIFY(suggested.endsWith(QStringLiteral(".xlsx")) && QFileInfo(suggested).fileName().startsWith(QStringLiteral("GDSRecReg-")));
        QVERIFY(sharedStrings(zipEntry(written, QStringLiteral("xl/sharedStrings.xml")))
                    .contains(QStringLiteral("Goods Receipt Register - RM")));

        // Cancelled.
        opened.clear();
        setGridExportPrompt([](QWidget*, const QString&) { return QString(); });
        QCOMPARE(ExportGridToExcel(grid.get(), req), QString());
        QVERIFY(opened.isEmpty() && Msg::shown().isEmpty());

        // A folder in the way: a clear message, nothing opened.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setGridExportPrompt([&](QWidget*, const QString&) { return blocker.fileName() + QStringLiteral("/out.xlsx"); });
        QCOMPARE(ExportGridToExcel(grid.get(), req), QString());
        QVERIFY(opened.isEmpty());
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().at(0).icon, Msg::Icon::Critical);
        QVERIFY2(Msg::lastText().contains(QStringLiteral("cannot be written")), qPrintable(Msg::lastText()));

        // Written, but nothing on the desktop opens .xlsx files: the user learns where it is.
        Msg::clearShown();
        setGridExportPrompt([&](QWidget*, const QString&) { return chosen + QStringLiteral("2.xlsx"); });
        setGridExportOpener([](const QString&) { return false; });
        QCOMPARE(ExportGridToExcel(grid.get(), req), chosen + QStringLiteral("2.xlsx"));
        QVERIFY(Msg::lastText().contains(QDir::toNativeSeparators(chosen + QStringLiteral("2.xlsx"))));
    }

    // A stock statement has two heading rows: both are headings and frozen, only the first merges.
    void twoHeadingRowsAndNoFit()
    {
        QTableWidget grid(3, 3);
        grid.setHorizontalHeaderLabels({QStringLiteral("Material"), QStringLiteral("Stock"), QStringLiteral("Stock")});
        const QStringList second{QStringLiteral(""), QStringLiteral("Qty"), QStringLiteral("Qty")};
        for (int c = 0; c < 3; ++c) {
            grid.setItem(0, c, new QTableWidgetItem(second[c]));
            grid.setItem(1, c, new QTableWidgetItem(c == 0 ? QStringLiteral("ACETONE") : QStringLiteral("5.000")));
        }
        GridExportRequest req;
        req.kind = GridExportKind::StockStatement;
        req.fitColumns = false;
        const QString path = dir.filePath(QStringLiteral("stock.xlsx"));
        TRY_DB(writeGridExport(grid, req, path));
        const QByteArray xml = zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(xml.contains("<mergeCell ref=\"B5:C5\"/>"));
        QVERIFY(!xml.contains("<mergeCell ref=\"B6:C6\"/>"));
        QVERIFY(xml.contains("ySplit=\"6\""));
        QVERIFY(zipEntry(path, QStringLiteral("xl/styles.xml")).contains("wrapText=\"1\""));
        QVERIFY(zipEntry(path, QStringLiteral("xl/workbook.xml")).contains("name=\"StockStm\""));
    }

    // The progress box: in front of its owner and centred on it, never the active window; a double
    // click leaves it (and the program) alone; it shows how far the work is and gives the
    // cursor back when it goes. The window keeps one box: shown again, and inside another, it is the
    // same box, up until the outer one goes; it goes with its window.
    void progressBox()
    {
        auto* owner = new QMainWindow;
        owner->setGeometry(100, 100, 800, 600);
        owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner));
        QPointer<WaitingBox> kept;
        {
            Waiting shown(owner);
            WaitingBox* wait = shown.box();
            kept = wait;
            QVERIFY(wait->isVisible());
            QCOMPARE(wait->objectName(), QStringLiteral("Waiting"));
            QVERIFY(wait->windowFlags() & Qt::FramelessWindowHint);
            QCOMPARE(wait->windowFlags() & Qt::WindowType_Mask, Qt::ToolTip);
            QVERIFY(!wait->isActiveWindow()); // the box never takes the activation
            QCOMPARE(wait->LblWait->text(), QStringLiteral("Working please wait ..."));
            QVERIFY(qAbs(wait->geometry().center().x() - owner->frameGeometry().center().x()) <= 2);
            QVERIFY(qAbs(wait->geometry().center().y() - owner->frameGeometry().center().y()) <= 2);
            QVERIFY(QApplication::overrideCursor());

            QTest::mouseDClick(wait, Qt::LeftButton);
            QTest::mouseDClick(wait->LblWait, Qt::LeftButton);
            QTest::qWait(250);
            QVERIFY(wait->isVisible());
            QVERIFY(!QCoreApplication::closingDown());

            QVERIFY(wait->PrgWork->isHidden()); // the one line alone until a figure comes
            shown.progress(250, 1000);
            QVERIFY(!wait->PrgWork->isHidden());
            QCOMPARE(wait->PrgWork->value(), 250);
            shown.progress(3'000'000'000LL, 6'000'000'000LL);
            QCOMPARE(wait->PrgWork->value(), 500);
            {
                Waiting inner(owner);
                QCOMPARE(inner.box(), wait);
            }
            QVERIFY(wait->isVisible());
            QVERIFY(QApplication::overrideCursor());
            shown.progress(0, 0);
            QCOMPARE(wait->PrgWork->maximum(), 0);
        }
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(owner->isVisible());
        QVERIFY(kept && !kept->isVisible());
        {
            Waiting again(owner);
            QCOMPARE(again.box(), kept.data());
            QVERIFY(kept->isVisible());
            QCOMPARE(kept->PrgWork->maximum(), 0);
            QVERIFY(kept->PrgWork->isHidden()); // no figure yet
        }
        // A box that waits for long work: hidden while the work is short, up at the first refresh
        // once the work has run that long, and down again after it.
        {
            constexpr int kAfterMs = Waiting::kLongWorkMs;
            Waiting delayed(owner, kAfterMs);
            QVERIFY(QApplication::overrideCursor());
            QVERIFY(!kept->isVisible() && !delayed.boxShown());
            delayed.refresh();
            delayed.progress(1, 10);
            QVERIFY(!kept->isVisible());
            QTest::qWait(kAfterMs + 10);
            delayed.refresh();
            QVERIFY(kept->isVisible() && delayed.boxShown());
        }
        QVERIFY(!kept->isVisible());
        QVERIFY(!QApplication::overrideCursor());
        delete owner;
        QVERIFY(!kept);
    }
};

QTEST_MAIN(TstGridExport)
#include "tst_gridexport.moc"
