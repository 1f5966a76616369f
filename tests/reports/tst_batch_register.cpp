/*
 * Checks the finished goods batch register from its built rows, through the screen's grid, to the
 * exported workbook. A small seed of issue records has amounts that can be summed by hand, and the
 * register turns them into heading, issue, return, blank and total rows. One test compares those
 * rows with reference files; the others load the same records through the global session and
 * follow a row into its record, the export or the grid's colours. Screens have to be registered
 * before they are asked for by name, and are closed after each test so that the next starts with
 * none open.
 */
#include "ReadBack.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/ExportGridToExcel.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "issue/IssueScreens.h"
#include "issue/PlntSaleBill.h"
#include "reports/BatchRegister.h"
#include "reports/BatchRegisterScreen.h"
#include "reports/ReportScreens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

// Two finished products sharing the batch number B100, a second batch A200, raw and packing
// material records, returns on two lines, and one supplier's receipt reference for lot L1:
//   RM 1 (10/05/2024) FG0001 B100: RM0001 L1 10 x 2.5 (2 handed back on 20/05), RM0002 S1 4 x 1.125
//   RM 2 (12/05/2024) FG0001 B100: RM0001 L1 5 x 2.5 and 3 x 2.5 (with RM 1: one lot issued three times)
//   PM 1 (15/05/2024) FG0001 B100: PM0001 F1 100 x 0.333 (10 handed back on 25/05)
//   RM 3 (01/06/2024) FG0002 B100: RM0002 S1 2 x 1.125, 1 handed back on 05/06
//   RM 4 (02/06/2024) FG0001 A200: RM0001 L1 1 x 2.5
void seedBatches(Db& db)
{
    // The catalog may hold the division already, so it is added only when absent.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstDiv WHERE DivCD = 'PH'")).toInt() == 0)
        db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')"));
    for (const auto& [code, name, mode] :
         QList<std::tuple<QString, QString, QString>>{{"FG0001", "PARACETAMOL TABLETS", "FG"},
                                                      {"FG0002", "IBUPROFEN TABLETS", "FG"},
                                                      {"FG0003", "NEVER MADE", "FG"},
                                                      {"RM0001", "PARACETAMOL", "RM"},
                                                      {"RM0002", "STARCH", "RM"},
                                                      {"PM0001", "FOIL", "PM"}}) {
        // Deleting first lets the seed replace an item that is already there. FG0003 gets an item
        // row but no batch record, which the refusal checks rely on.
        db.exec(QStringLiteral("DELETE FROM MstItem WHERE ItmCD = ?"), {code});
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DAct) VALUES (?, ?, ?, 0)"), {code, name, mode});
    }
    // ACME CHEMICALS sorts before ZETA TRADERS, but the reference to S0002 is inserted first
    // below, so finding ACME shows that the name decides and not the order of insertion.
    db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, DAct) VALUES ('S0001', 'DPUR', 'ACME CHEMICALS', 0), "
                           "('S0002', 'DPUR', 'ZETA TRADERS', 0)"));
    // Two references of one receipt line: the first name in order is taken.
    db.exec(QStringLiteral("INSERT INTO invref (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, ItmCD, Batch, Exp, Mfg, Accode, VRDate) "
                           "VALUES ('PH', 'P01', 10, 2425, 7, 'RM', 'RM0001', 'L1', '03/2027', '03/2024', 'S0002', ?), "
                           "('PH', 'P01', 10, 2425, 7, 'RM', 'RM0001', 'L1', '03/2027', '03/2024', 'S0001', ?)"),
            {QDate(2024, 4, 5), QDate(2024, 4, 5)});
    // Division, year and transaction type are the same for all records, so bill type and number
    // together tell them apart: RM 1 and PM 1 are two records.
    const auto header = [&](const QString& type, int no, const QDate& day, const QString& product, const QString& batch,
                            double size, const QString& mfg, const QString& exp, const QString& head) {
        db.exec(QStringLiteral("INSERT INTO SaleMPlnt (DepCD, TrnType, billtype, DivCD, AcYr, VRNo, VRDate, FItmCD, BatchNo, BatchSize, "
                               "FMfgDt, FExpDt, Head) VALUES ('P01', 20, ?, 'PH', 2425, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {type, no, day, product, batch, size, mfg, exp, head});
    };
    const auto line = [&](const QString& type, int no, int sr, const QString& item, const QString& lot, double qty, double rate,
                          int srn, const QDate& srnDate, double returned, const QDate& returnDate) {
        // The A.R. number is made from the receipt number padded to four digits, so 7 gives
        // RM/240007, dated ten days after the receipt. With nothing handed back, the return year
        // is 0 and the return date 01/01/2001.
        db.exec(QStringLiteral("INSERT INTO SaleDPlnt (TrnType, billtype, DivCD, AcYr, VRNo, SR, Stage, Itmcd, MfgCD, PartyCD, Batch, "
                               "Exp, Mfg, Qty, Rate, SRNNo, SRNDt, ARNo, ARDt, DepCD, RtnAcYr, RtnVrDt, RtnQty) "
                               "VALUES (20, ?, 'PH', 2425, ?, ?, 'MIXING', ?, 1, -99, ?, '03/2027', '03/2024', ?, ?, ?, ?, ?, ?, "
                               "'P01', ?, ?, ?)"),
                {type, no, sr, item, lot, qty, rate, srn, srnDate, QStringLiteral("RM/24%1").arg(srn, 4, 10, QLatin1Char('0')),
                 srnDate.addDays(10), returned > 0 ? 2425 : 0, returned > 0 ? returnDate : QDate(2001, 1, 1), returned});
    };
    // rec and the number 7 agree with the two receipt references entered for lot L1 above. none is
    // passed for lines with nothing handed back.
    const QDate rec(2024, 4, 5), none(2001, 1, 1);
    header("RM", 1, {2024, 5, 10}, "FG0001", "B100", 100, "05/2024", "04/2027", "GRANULATION");
    // 10 x 2.5 = 25 issued, and 2 x 2.5 = 5 handed back.
    line("RM", 1, 1, "RM0001", "L1", 10, 2.5, 7, rec, 2, {2024, 5, 20});
    line("RM", 1, 2, "RM0002", "S1", 4, 1.125, 8, {2024, 4, 6}, 0, none);
    header("RM", 2, {2024, 5, 12}, "FG0001", "B100", 100, "05/2024", "04/2027", "GRANULATION II");
    // This line and the next take the same lot at the same rate. With the 10 from RM 1 they make
    // 18 in the grouped register, which at 2.5 is 45.
    line("RM", 2, 1, "RM0001", "L1", 5, 2.5, 7, rec, 0, none);
    line("RM", 2, 2, "RM0001", "L1", 3, 2.5, 7, rec, 0, none);
    header("PM", 1, {2024, 5, 15}, "FG0001", "B100", 100, "05/2024", "04/2027", "PACKING");
    // 100 x 0.333 = 33.30 issued, and 10 x 0.333 = 3.33 handed back.
    line("PM", 1, 1, "PM0001", "F1", 100, 0.333, 9, {2024, 4, 7}, 10, {2024, 5, 25});
    // The same batch number under another product. Choosing B100 takes these lines in as well, and
    // the expected 75.59 includes them.
    header("RM", 3, {2024, 6, 1}, "FG0002", "B100", 50, "06/2024", "05/2026", "GRANULATION");
    // The return of 1 x 1.125 lies halfway between two shown amounts, so it reveals whether the
    // total is built from rounded or unrounded figures.
    line("RM", 3, 1, "RM0002", "S1", 2, 1.125, 8, {2024, 4, 6}, 1, {2024, 6, 5});
    // The one record outside B100; its 2.5 is the whole difference between the two expected
    // totals.
    header("RM", 4, {2024, 6, 2}, "FG0001", "A200", 100, "06/2024", "05/2027", "GRANULATION");
    line("RM", 4, 1, "RM0001", "L1", 1, 2.5, 7, rec, 0, none);
}

// The register as CSV: the row kind, then the twenty cells, quoted where needed.
QString csvOf(const BatchRegister& r)
{
    // Indexed by the number of the row kind, so the order here must follow that of BatchRowKind; a
    // kind added there needs its name here.
    static const char* kinds[] = {"heading", "issue", "return", "blank", "total"};
    QStringList out;
    for (const BatchRegisterRow& row : r.rows) {
        QStringList cells{QString::fromLatin1(kinds[int(row.kind)])};
        for (QString c : row.cells) {
            // A cell with a comma, a quote or a line break is wrapped in quotes and its own quotes
            // are doubled, so a\"b becomes \"a\"\"b\". The loop takes each cell by value because
            // replace() changes it in place.
            if (c.contains(QLatin1Char(',')) || c.contains(QLatin1Char('"')) || c.contains(QLatin1Char('\n')))
                c = QLatin1Char('"') + c.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            cells << c;
        }
        out << cells.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Compares with the reference file; TAREX_UPDATE_GOLDEN=1 rewrites it instead.
void compareGolden(const QString& csv, const QString& name)
{
    // The folder comes from the environment, so TAREX_SOURCE_DIR must name the source tree when
    // the tests run.
    const QString path = qEnvironmentVariable("TAREX_SOURCE_DIR") + QStringLiteral("/tests/reports/golden/") + name;
    QFile f(path);
    // Being set is enough, whatever the value. In that mode the file is written and nothing is
    // compared, so the run says nothing about whether the register is right.
    if (qEnvironmentVariableIsSet("TAREX_UPDATE_GOLDEN")) {
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(csv.toUtf8());
        return;
    }
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    const QString expected = QString::fromUtf8(f.readAll());
    if (csv != expected) {
        const QStringList got = csv.split(QLatin1Char('\n')), want = expected.split(QLatin1Char('\n'));
        // value(i) gives an empty string past the end, so when one text is shorter the missing
        // line is reported as empty instead of being read out of range. The line number in the
        // message counts from one.
        for (int i = 0; i < std::max(got.size(), want.size()); ++i)
            if (got.value(i) != want.value(i))
                QFAIL(qPrintable(QStringLiteral("%1 line %2:\n got  %3\n want %4").arg(name).arg(i + 1).arg(got.value(i), want.value(i))));
    }
}

// A registered firm whose session catalog holds the batches.
struct BatchSession {
    RegisteredFirm firm;
    explicit BatchSession(const QString& backend) : firm(backend, QStringLiteral("PLNT"), QStringLiteral("2024-2025"))
    {
        Session& ses = session();
        ses.catalogDb = firm.openCatalog();
        ses.firm.siteCode = QStringLiteral("P01");
        // Deliberately unlike the records' division PH: drillDown() expects the opened record to
        // show PH, so it must come from the row and not from the session.
        ses.firm.divCd = QStringLiteral("AL");
        ses.curYear = QStringLiteral("2024-2025");
        // Equal to the AcYr that the seeded records carry.
        ses.yearCode = QStringLiteral("2425");
        ses.userName = ses.loginLevel = QStringLiteral("ADMIN");
        seedBatches(*ses.catalogDb);
    }
    Db& db() { return *session().catalogDb; }
};

// Finds the first row of a kind, optionally with a given voucher number, or gives -1 when there is
// none.
int rowOf(const BatchRegister& r, BatchRowKind kind, const QString& voucher = {})
{
    for (int i = 0; i < r.rows.size(); ++i)
        if (r.rows[i].kind == kind && (voucher.isEmpty() || r.rows[i].cells[kBatchVoucherColumn] == voucher))
            return i;
    return -1;
}

} // namespace

// golden() works on the builder alone; the other tests go through the screen and so need the
// session that BatchSession sets up.
class TstBatchRegister : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        // Screens::instance() finds a screen by its name, so both sets are registered once, before
        // any test asks for one.
        registerIssueScreens();
        registerReportScreens();
    }
    // Qt Test calls this after every test function and data row, also after a failed one, so a
    // screen left open does not change what the next one sees.
    void cleanup()
    {
        Screens::closeAll();
        settle();
    }

    // The register against its reference files, lines and grouped, every batch and a chosen one;
    // the total is issues less returns as shown; a batch number is bound, not pasted.
    void golden_data() { addBackendRows(); }
    void golden()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend, QStringLiteral("breg"));
        // The tables must exist before the seed can fill them, hence the order of the two calls.
        TRY_DB(CatalogSchema::build(cat.db()); seedBatches(cat.db()));
        // An empty batch number takes every record. The spaces around one B100 check that it is
        // trimmed, and both B100 runs must reach the same total.
        for (const auto& [batch, grouped, file] : QList<std::tuple<QString, bool, QString>>{
                 {QString(), false, QStringLiteral("batchreg_all_lines.csv")},
                 {QString(), true, QStringLiteral("batchreg_all_grouped.csv")},
                 {QStringLiteral(" B100 "), false, QStringLiteral("batchreg_b100_lines.csv")},
                 {QStringLiteral("B100"), true, QStringLiteral("batchreg_b100_grouped.csv")}}) {
            BatchRegister r;
            // The total is built from the amounts as shown: 87.55 issued less 9.46 returned gives
            // 78.09, whereas the unrounded 1.125 would give 78.095. Without the 2.5 of A200 it is
            // 75.59.
            TRY_DB(r = BuildBatchRegister(cat.db(), {.batchNo = batch, .grouped = grouped}));
            compareGolden(csvOf(r), file);
            // Issues 25 + 4.5 + 20 + 33.3 + 2.25 + 2.5 less returns 5 + 3.33 + 1.125 (shown 1.13).
            QCOMPARE(r.total, batch.isEmpty() ? 78.09 : 75.59);
        }
        // A lot issued three times at one rate: one grouped line of 18 for 45.
        BatchRegister g;
        TRY_DB(g = BuildBatchRegister(cat.db(), {.batchNo = QStringLiteral("B100"), .grouped = true}));
        // Cell 9 holds the lot. The lines of 10, 5 and 3 must have become a single issue row.
        const auto l1 = std::count_if(g.rows.begin(), g.rows.end(), [](const BatchRegisterRow& r) {
            return r.kind == BatchRowKind::Issue && r.cells[9] == QLatin1String("L1");
        });
        QCOMPARE(l1, 1);
        BatchRegister none;
        // Taken as one value, this text equals no batch number and selects nothing; taken as SQL,
        // its OR would match every record.
        TRY_DB(none = BuildBatchRegister(cat.db(), {.batchNo = QStringLiteral("B100' OR '1'='1"), .grouped = false}));
        QCOMPARE(none.rows.size(), 2); // the blank and total rows
        QCOMPARE(none.rows.last().cells[kBatchAmountColumn], QStringLiteral("0.0"));

        // The product's batch numbers; a product without records is refused.
        std::optional<ProductBatches> p;
        // The result is empty when the product has no batch records. FG0001 has three records for
        // B100 and one for A200, and each batch number appears once, in order.
        TRY_DB(p = FillBatchNumbers(cat.db(), QStringLiteral("FG0001")));
        QVERIFY(p);
        QCOMPARE(p->batches, (QStringList{"A200", "B100"}));
        QCOMPARE(p->name, QStringLiteral("PARACETAMOL TABLETS"));
        TRY_DB(p = FillBatchNumbers(cat.db(), QStringLiteral("FG0003")));
        QVERIFY(!p);
        QList<QVariantMap> fg;
        // All three finished products are returned, FG0003 included although nothing was made of
        // it.
        TRY_DB(fg = finishedProducts(cat.db(), true));
        QCOMPARE(fg.size(), 3);
    }

    // Drill-down: headings, return lines, grouped lines and the total open nothing; an issue line of
    // a packing material record opens that record; while the record screen is open, the message.
    void drillDown_data() { addBackendRows(); }
    void drillDown()
    {
        QFETCH(QString, backend);
        // Held by a pointer outside TRY_DB so that the firm and its catalog last for the whole
        // test while their making is still covered by the macro.
        std::unique_ptr<BatchSession> s;
        TRY_DB(s = std::make_unique<BatchSession>(backend));
        auto* f = qobject_cast<PlntSaleReg*>(Screens::instance(QStringLiteral("PlntSaleReg")));
        QVERIFY(f);
        f->show();
        QVERIFY(f->takeProduct(QStringLiteral("FG0001")));
        QCOMPARE(f->TxtName->text(), QStringLiteral("PARACETAMOL TABLETS"));
        QCOMPARE(f->CmbBatchNo->count(), 2);
        f->CmbBatchNo->setEditText(QStringLiteral("B100"));
        QVERIFY(f->showRegister());
        // A reference into the form, so it describes the register now shown; the grouped part
        // further down reads result() again.
        const BatchRegister& r = f->result();
        // The grid has one empty row after the register's rows, so the total stands at rows.size()
        // - 1. Its 75.59 includes FG0002's share of B100 although FG0001 was chosen.
        QCOMPARE(f->AGrid->rowCount(), int(r.rows.size()) + 1);
        QCOMPARE(f->AGrid->reportModel()->text(int(r.rows.size()) - 1, kBatchAmountColumn), QStringLiteral("75.59"));

        struct Case {
            const char* what;
            int row;
        };
        // Besides the row kinds without a record, the list tries both edges: the grid's empty last
        // row, whose index is one past the register's rows, and -1.
        for (const Case& c : {Case{"heading", rowOf(r, BatchRowKind::Heading)}, Case{"return", rowOf(r, BatchRowKind::Return)},
                              Case{"blank", rowOf(r, BatchRowKind::Blank)}, Case{"total", rowOf(r, BatchRowKind::Total)},
                              Case{"empty last row", int(r.rows.size())}, Case{"before the grid", -1}}) {
            QVERIFY2(c.row >= -1, c.what);
            QVERIFY2(!f->openBatchRecord(c.row), c.what);
            QVERIFY2(!Screens::isOpen(QStringLiteral("PlntSaleBill")), c.what);
        }
        // The packing material record: column 3 holds its bill type.
        int pm = -1;
        for (int i = 0; i < r.rows.size(); ++i)
            if (r.rows[i].kind == BatchRowKind::Issue && r.rows[i].cells[3] == QLatin1String("PM"))
                pm = i;
        QVERIFY(pm >= 0);
        // RM 1 and PM 1 share the number 1, so the number alone does not prove that the right
        // record opened; the bill type checked below does.
        QVERIFY(f->openBatchRecord(pm));
        auto* bmr = qobject_cast<PlntSaleBill*>(Screens::openInstance(QStringLiteral("PlntSaleBill")));
        QVERIFY(bmr);
        QCOMPARE(bmr->loadedNumber(), 1);
        QCOMPARE(bmr->division(), QStringLiteral("PH"));
        QCOMPARE(bmr->CmbSType->currentText(), QStringLiteral("PM"));
        // Open already: the message, nothing reloaded.
        const int rm2 = rowOf(r, BatchRowKind::Issue, QStringLiteral("2"));
        QVERIFY(rm2 >= 0);
        QVERIFY(!f->openBatchRecord(rm2));
        QCOMPARE(Msg::lastText(), kBatchRecordOpenMessage);
        QCOMPARE(bmr->loadedNumber(), 1);
        // Deleting the screen has to clear it from the open screens as well; otherwise the next
        // openBatchRecord() would be refused like the one before.
        delete bmr; // the record screen gone
        settle();
        QVERIFY(!Screens::isOpen(QStringLiteral("PlntSaleBill")));
        QVERIFY(f->openBatchRecord(rm2));
        bmr = qobject_cast<PlntSaleBill*>(Screens::openInstance(QStringLiteral("PlntSaleBill")));
        QVERIFY(bmr);
        QCOMPARE(bmr->loadedNumber(), 2);
        QCOMPARE(bmr->CmbSType->currentText(), QStringLiteral("RM"));
        // Closes the register too, which is why f is fetched again before the grouped part.
        Screens::closeAll();
        settle();

        // Grouped: no voucher number, nothing opens.
        f = qobject_cast<PlntSaleReg*>(Screens::instance(QStringLiteral("PlntSaleReg")));
        f->CmbBatchNo->setEditText(QStringLiteral("B100"));
        f->ChkGroup->setChecked(true);
        QVERIFY(f->showRegister());
        QVERIFY(f->AGrid->isColumnHidden(5));
        // Every row is tried, issue rows included: a grouped line can stand for several records,
        // so there is no single one to open.
        for (int i = 0; i < f->result().rows.size(); ++i)
            QVERIFY(!f->openBatchRecord(i));
        QVERIFY(!Screens::isOpen(QStringLiteral("PlntSaleBill")));

        // A code without batch records.
        QVERIFY(!f->takeProduct(QStringLiteral("FG0003")));
        QCOMPARE(Msg::lastText(), kNoFinishedProductMessage);
        QVERIFY(f->TxtName->text().isEmpty());
    }

    // The export read back: sheet "BatchReg", title and subtitles, the register's cells.
    void exportReadBack()
    {
        // Not repeated per backend: it runs on sqlite only, as does the grid test after it.
        BatchSession s(QStringLiteral("sqlite"));
        auto* f = qobject_cast<PlntSaleReg*>(Screens::instance(QStringLiteral("PlntSaleReg")));
        QVERIFY(f);
        QVERIFY(f->takeProduct(QStringLiteral("FG0001")));
        QVERIFY(f->showRegister());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("batchreg.xlsx"));
        // These two hooks answer in place of the user, one with the file to write and the other by
        // reporting that it was opened. The first holds a reference to the local path.
        setGridExportPrompt([&](QWidget*, const QString&) { return path; });
        setGridExportOpener([](const QString&) { return true; });
        const QString written = f->exportGrid();
        // Both hooks are taken back before the first check, since a failing check returns at once
        // and would leave a hook that refers to a path no longer there.
        setGridExportPrompt({});
        setGridExportOpener({});
        QCOMPARE(written, path);
        // An xlsx file is a zip archive: the sheet name stands in the workbook part, and the cell
        // texts are looked for in the shared strings.
        QVERIFY(zipEntry(path, QStringLiteral("xl/workbook.xml")).contains("name=\"BatchReg\""));
        const QString strings = QString::fromUtf8(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
        QVERIFY(strings.contains(QStringLiteral("Finish Goods Batch Register")));
        QVERIFY(strings.contains(QStringLiteral(" Run On Dt. : ")));
        QVERIFY(strings.contains(QStringLiteral("PARACETAMOL TABLETS")));
        // No batch was chosen, so A200 is in the export; its dates are those of the header of RM
        // 4.
        QVERIFY(strings.contains(QStringLiteral("Batch No. : A200 [MfgDt-06/2024] [ExpDt-05/2027]")));
        QVERIFY(strings.contains(QStringLiteral("ACME CHEMICALS")));
        QVERIFY(strings.contains(QStringLiteral("Total")));
    }
    // The grid shows the register's rows cell for cell as the export reads them: a batch's heading
    // on its light ground, the total white on brown, other rows in the grid's own colours.
    void gridShowsTheRows()
    {
        BatchSession s(QStringLiteral("sqlite"));
        auto* f = qobject_cast<PlntSaleReg*>(Screens::instance(QStringLiteral("PlntSaleReg")));
        QVERIFY(f);
        QVERIFY(f->takeProduct(QStringLiteral("FG0001")));
        QVERIFY(f->showRegister());
        const BatchRegister& r = f->result();
        const QList<XlsxRow> cells = visibleGridCells(*f->AGrid);
        // The column headings take index 0, so register row i is found at cells[1 + i].
        QCOMPARE(cells.size(), 1 + r.rows.size() + 1); // the heading, the rows, the empty row
        bool heading = false, total = false;
        for (int i = 0; i < r.rows.size(); ++i) {
            const BatchRegisterRow& row = r.rows[i];
            heading = heading || row.kind == BatchRowKind::Heading;
            total = total || row.kind == BatchRowKind::Total;
            // An invalid QColor stands for the grid's own colour, so ordinary rows must carry no
            // colour of their own.
            const QColor back = row.kind == BatchRowKind::Heading ? QColor(255, 224, 192)
                                : row.kind == BatchRowKind::Total ? QColor(128, 64, 0)
                                                                   : QColor();
            const QColor fore = row.kind == BatchRowKind::Total ? QColor(Qt::white) : QColor();
            // cells holds visible columns only, so it needs a counter of its own; c keeps running
            // over hidden and collapsed columns too.
            int shown = 0;
            for (int c = 0; c < f->AGrid->columnCount(); ++c) {
                if (f->AGrid->isColumnHidden(c) || f->AGrid->columnWidth(c) <= 1)
                    continue;
                const XlsxCell& cell = cells[1 + i][shown++];
                // The quantity shown with three decimals, the rate and amount with two.
                QString expected = row.cells.value(c);
                const int decimals = f->AGrid->reportModel()->columns()[c].decimals;
                bool figure = false;
                // Text that is not a number, an empty cell included, is compared as it stands. A
                // quantity of 10 is expected as 10.000 and a rate of 2.5 as 2.50; heading rows are
                // never reformatted.
                const double value = expected.toDouble(&figure);
                if (decimals >= 0 && figure && row.kind != BatchRowKind::Heading)
                    expected = QString::number(value, 'f', decimals);
                QCOMPARE(cell.text, expected);
                QCOMPARE(cell.background, back);
                QCOMPARE(cell.foreground, fore);
            }
            // Shows that the row has no further visible cells that the loop did not compare.
            QCOMPARE(shown, cells[1 + i].size());
        }
        // Without a heading and a total among the rows, the colour checks above would have passed
        // without testing either colour.
        QVERIFY(heading && total);
    }
};

// The test class is defined in this source file, so its moc output is included below it.
QTEST_MAIN(TstBatchRegister)
#include "tst_batch_register.moc"
