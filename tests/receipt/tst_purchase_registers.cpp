/*
 * Builds a small plant of known notes in a real database and checks four purchase registers
 * against it, row by row. Each test that needs data constructs a Plant, which fills the global
 * session, then opens a form, sets its boxes, clicks Show and compares the grid with expected
 * text; one test calls the row-filling function directly, without a form. Rows are flattened to
 * strings such as "L|1|3", where H or L marks heading or line, so that a whole register is
 * compared at once. The session is shared state: the Plant must exist before a form or query uses
 * it and must outlive them, and its destructor closes the screens before it drops the database.
 * The last test exports a grid and reads the workbook's parts back.
 */
#include "ReadBack.h"
#include "TestSupport.h"
#include "frame/ExportGridToExcel.h"
#include "frame/LineBoxes.h" // twipsToPixels
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/ReportGrid.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "receipt/PurchaseRegisterForms.h"
#include "receipt/PurchaseRegisters.h"
#include "receipt/ReceiptScreens.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tarex;
using namespace tarex::test;

namespace {

// The expected texts derive from this day: 10/06/24 itself, 12/06/24 for note 12 (two days on) and
// 15/06/24 for the return notes (five days on). Changing it means changing those strings too.
const QDate kJune(2024, 6, 10);

// A plant of the year 2024-2025 with three divisions (ZZ has no notes), an active supplier and a
// de-activated one, receipt notes of both bill types, two test requests for one line, and a goods
// return note and a goods transfer note.
struct Plant {
    // The firm is constructed first because the body opens the catalogue through it. Everything
    // after that works on the global session, which is also where db() and note() find their
    // database.
    explicit Plant(const QString& backend) : firm(backend)
    {
        Session& s = session();
        // Has to be set before the first insert: the reference taken below and the calls to note()
        // both dereference this pointer.
        s.catalogDb = firm.openCatalog();
        s.firm.siteCode = QStringLiteral("P01");
        s.firm.firmName = QStringLiteral("TAREX CHEMICALS");
        s.curYear = firm.years;
        s.yearCode = QStringLiteral("2425");
        s.userName = QStringLiteral("STORES");
        Db& db = *s.catalogDb;
        // PH is inserted before EX, yet the registers are expected to list EX first, so the order
        // must come from the query and not from insertion. The null name of ZZ gives the heading
        // "ZZ-".
        db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA'), ('EX', 'EXPORT'), ('ZZ', NULL)"));
        db.exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM) VALUES (1, 'PUNE')"));
        // The null STNo of the second supplier must come out as an empty cell, and his DAct of 1
        // keeps him out of the supplier list without hiding his notes.
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, CityCD, STNo, DAct) VALUES "
                               "('0000001', 'DPUR', 'ACME CHEMICALS', 1, '27AAACA1234A1Z5', 0), "
                               "('0000002', 'DPUR', 'OLD TRADERS', 1, NULL, 1)"));
        // These HSN codes are the fallback for a note line that has none: the second line of note
        // 3 shows 2918, while lines with their own code show 29181400.
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, HSNCode, IPack, DAct) VALUES "
                               "('RM0001', 'CITRIC ACID', 'RM', '2918', 'KG', 0), ('PM0001', 'CARTON', 'PM', '4819', 'NOS', 0)"));
        db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (5, 'ALPHA MFG')"));
        // Notes: division, bill type, number, date, supplier, bill number.
        note(QStringLiteral("PH"), QStringLiteral("RM"), 3, kJune, QStringLiteral("0000001"), QStringLiteral("INV3"));
        // Belongs to year 2425 but is dated outside it, so a listing by period skips note 5 while
        // the voucher range 5 to 9 finds it.
        note(QStringLiteral("PH"), QStringLiteral("RM"), 5, QDate(2020, 1, 15), QStringLiteral("0000001"), QStringLiteral("INV5"));
        note(QStringLiteral("PH"), QStringLiteral("RM"), 9, kJune, QStringLiteral("0000002"), QStringLiteral("INV9"));
        // A two-digit number beside 3 and 9 shows that vouchers sort as numbers; sorted as text,
        // 12 would come before 3.
        note(QStringLiteral("PH"), QStringLiteral("RM"), 12, kJune.addDays(2), QStringLiteral("0000001"), QStringLiteral("INV12"));
        // Must stay out of the RM listings, and must fall between notes 3 and 12 in the partywise
        // register, which takes both bill types.
        note(QStringLiteral("PH"), QStringLiteral("PM"), 4, kJune, QStringLiteral("0000001"), QStringLiteral("CH4"));
        note(QStringLiteral("EX"), QStringLiteral("RM"), 1, kJune, QStringLiteral("0000001"), QStringLiteral("INV1"));
        // Note 3 has a second line, without HSN code of its own, manufacturer or A.R. date.
        db.exec(QStringLiteral("INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, Batch, Exp, Mfg, "
                               "DQty, Qty, SRNNo, SRNDt, ARNo) VALUES ('PH', 'P01', 10, 2425, 3, 'RM', 2, 'RM0001', 'B2', "
                               "'12/2026', '01/2024', 50, 50, 3, ?, 'RM/0')"),
                {kJune});
        // Two requests for note 3's first line: the earlier one (number 6) is its T.R. number.
        for (const auto& [no, day] : QList<QPair<int, QDate>>{{8, kJune.addDays(3)}, {6, kJune.addDays(1)}})
            db.exec(QStringLiteral("INSERT INTO testreqgen (DepCD, TrnType, DivCD, AcYr, reqno, reqdt, billtype, srnno, srndt, ItmCD, batch) "
                                   "VALUES ('P01', 20, 'PH', 2425, ?, ?, 'RM', 3, ?, 'RM0001', 'B3')"),
                    {no, day, kJune});
        // A return note (1) and a transfer note (2) of division PH, RM.
        for (int no : {1, 2}) {
            // Transout is no - 1, so note 1 gets 0 (return) and note 2 gets 1 (transfer). The
            // return register has to list both.
            db.exec(QStringLiteral("INSERT INTO PurRetMPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, BillNo, BillDt, Accode, BillType, "
                                   "Net_Amt, DepCD, Transout) VALUES (15, 'PH', 2425, ?, ?, ?, ?, '0000001', 'RM', 236, 'P01', ?)"),
                    {no, kJune.addDays(5), QStringLiteral("RET%1").arg(no), kJune.addDays(5), no - 1});
            // The amounts agree with each other: 18 per cent of 200 is 36, and 200 + 36 gives the
            // 236 stored in the header row above. Both lines refer to receipt note 3 and its batch
            // B3.
            db.exec(QStringLiteral("INSERT INTO PurRetDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, Batch, Exp, Mfg, "
                                   "Rate, DQty, Qty, Gross_Amt, SRNNo, SRNDt, ARNo, Remark, IGstP, IGstR) VALUES "
                                   "('PH', 'P01', 15, 2425, ?, 'RM', 1, 'RM0001', 'B3', '12/2026', '01/2024', 20, 100, 10, 200, 3, ?, "
                                   "'RM/0', ?, 18, 36)"),
                    {no, kJune, QStringLiteral("REMARK %1").arg(no)});
        }
    }
    // The order matters: the screens are closed and pending events settled while the database is
    // still there, then the session lets go of it. The firm member is destroyed only after this
    // body has run.
    ~Plant()
    {
        Screens::closeAll();
        settle();
        session().catalogDb.reset();
    }

    // Writes one header row and one line row, with texts derived from the number: note 3 gets
    // batch B3 and RegNo G3. The session's database must already be open. EBillDt stays null,
    // which is why the expected cell "EINV3" ends with a line break and no date.
    void note(const QString& div, const QString& type, int no, const QDate& day, const QString& supplier, const QString& bill)
    {
        Db& db = *session().catalogDb;
        // The net amount is a fixed figure, not gross plus tax (1250 + 112.5 + 112.5 = 1475), so a
        // register showing 1180.5 must have taken it from this header.
        db.exec(QStringLiteral("INSERT INTO PurMPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, BillNo, BillDt, EBillNo, EBillDt, Accode, "
                               "BillType, RegNo, Net_Amt, DepCD) VALUES (10, ?, 2425, ?, ?, ?, ?, ?, NULL, ?, ?, ?, 1180.5, 'P01')"),
                {div, no, day, bill, day, QStringLiteral("E") + bill, supplier, type, QStringLiteral("G%1").arg(no)});
        // A type other than RM gets the carton, so the item always exists in MstItem for the two
        // types used here.
        const QString item = type == QStringLiteral("RM") ? QStringLiteral("RM0001") : QStringLiteral("PM0001");
        // The line carries its own HSN code for both items, so even the carton shows 29181400 in a
        // register and not the 4819 of its master row. The rate of 12.5 times DQty 100 gives the
        // gross 1250; Qty is 98.5.
        db.exec(QStringLiteral("INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, HSNCD, MfgCD, Batch, "
                               "Exp, Mfg, Rate, FrgRate, OthRate, LPRate, DQty, Qty, Gross_Amt, SRNNo, SRNDt, ARNo, ARDt, "
                               "SGstP, SGstR, CGstP, CGstR) VALUES (?, 'P01', 10, 2425, ?, ?, 1, ?, '29181400', 5, ?, '12/2026', "
                               "'01/2024', 12.5, 0.25, 0.125, 12.875, 100, 98.5, 1250, ?, ?, ?, ?, 9, 112.5, 9, 112.5)"),
                {div, no, type, item, QStringLiteral("B%1").arg(no), no, day, type + QStringLiteral("/0"), day});
    }

    // Holds the database of the chosen back end for the whole life of the Plant.
    RegisteredFirm firm;
};

// Valid only while a Plant is alive, since its destructor resets the pointer.
Db& db() { return *session().catalogDb; }

// The rows as "H|cell|cell" (heading) or "L|cell|..." of the chosen columns.
QStringList picture(const QList<RegisterRow>& rows, const QList<int>& columns)
{
    QStringList out;
    for (const RegisterRow& r : rows) {
        QStringList line{r.heading ? QStringLiteral("H") : QStringLiteral("L")};
        // A column index the row has no cell for yields an empty string, so a heading row still
        // gets one field per chosen column.
        for (int c : columns)
            line << r.cells.value(c);
        out << line.join(QLatin1Char('|'));
    }
    return out;
}

// The grid as the same picture, without the empty last row.
QStringList gridPicture(ReportGrid* g, const QList<int>& columns)
{
    const ReportModel* m = g->reportModel();
    QStringList out;
    // The bound r + 1 leaves out the grid's last row, which the register keeps empty; a grid of
    // one row or none gives an empty list.
    for (int r = 0; r + 1 < g->rowCount(); ++r) {
        // A heading is recognised by its colour in column 0, so a heading that lost its brown
        // background would appear as "L" and fail the comparison.
        const bool heading = m->background(r, 0) == QColor(128, 64, 0);
        QStringList line{heading ? QStringLiteral("H") : QStringLiteral("L")};
        for (int c : columns)
            line << m->text(r, c);
        out << line.join(QLatin1Char('|'));
    }
    return out;
}

// A heading row's picture: `count` columns chosen, the division's text in the chosen column `at`.
QString heading(int count, int at, const QString& division)
{
    // Position `at` counts within the chosen columns, not the grid's: heading(3, 1, "X") gives
    // "H||X|". An empty division gives bars only, one fewer than `count` after the first.
    QStringList cells;
    for (int c = 0; c < count; ++c)
        cells << (c == at ? division : QString());
    return QStringLiteral("H|") + cells.join(QLatin1Char('|'));
}

// Covers the whole year from 1 April to 31 March and sets no division, so the selection takes in
// every division.
RegisterSelection period(const QString& type = QStringLiteral("RM"))
{
    RegisterSelection s;
    s.from = QDate(2024, 4, 1);
    s.to = QDate(2025, 3, 31);
    s.billType = type;
    return s;
}

// Null when the named screen is not a Form, so the result needs a check before use. The caller
// does not own the form; Plant closes it through Screens.
template <typename Form>
Form* open(const QString& name)
{
    auto* f = qobject_cast<Form*>(Screens::instance(name));
    if (f)
        f->show();
    return f;
}

} // namespace

// Qt Test runs the private slots and pairs each test with the function of the same name ending in
// _data, which repeats it once per back end. A test without such a function runs once. No test
// depends on rows left by another, as each builds its own Plant.
class TstPurchaseRegisters : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. Messages are scripted because nobody is there to answer a box,
    // and the screens must be registered before one is asked for by name.
    void initTestCase()
    {
        Msg::setScripted(true);
        registerReceiptScreens();
    }
    // Runs before each test and each data row, so Msg::lastText() cannot return a message left by
    // an earlier one.
    void init() { Msg::clearShown(); }

    // Needs no Plant: only the screen registry and functions that work on their arguments are
    // asked.
    void registersOpenMaximisedFromTheirMenuItems()
    {
        for (const char* name : {"GoodsReceiptReg", "GoodsReturnReg", "PlntPurchaseReg", "PlntPartyPurchaseReg"}) {
            QVERIFY2(Screens::available(QString::fromLatin1(name)), name);
            QVERIFY2(Screens::openingOf(QString::fromLatin1(name)) == Screens::Opening::MaximisedChild, name);
        }
        QCOMPARE(registerDefaultFrom(QStringLiteral("2019-2020")), QDate(2019, 4, 1));
        // Zero counts as not filled, and the message names the missing end: (5, 0) asks for To,
        // (0, 9) for From. Both filled or both zero gives no message, the latter meaning that no
        // voucher range is wanted.
        QCOMPARE(voucherRangeMessage(5, 0), QStringLiteral("Fillup To Vou. No."));
        QCOMPARE(voucherRangeMessage(0, 9), QStringLiteral("Fillup From Vou. No."));
        QCOMPARE(voucherRangeMessage(5, 9), QString());
        QCOMPARE(voucherRangeMessage(0, 0), QString());
        QCOMPARE(registerDivisionText(QString(), QString()), QStringLiteral("All Division"));
        QCOMPARE(registerDivisionText(QStringLiteral("EX"), QStringLiteral("PH")), QStringLiteral("EX-PH"));
    }

    // The full cells of the receipt register, the same on both back ends: one row per line, numbers
    // as the grid shows them, nulls as 0 or empty, two- and three-part cells.
    void receiptRegisterLines_data() { addBackendRows(); }
    // Bypasses the form and checks the rows that fillRegister returns, so a failure here points at
    // the query or the cell texts and not at the widgets.
    void receiptRegisterLines()
    {
        QFETCH(QString, backend);
        Plant p(backend);
        QList<RegisterRow> rows;
        TRY_DB(rows = fillRegister(db(), RegisterKind::GoodsReceipt, period()));
        // The division text is the sixth chosen column, which is grid column 9. Serials restart at
        // 1 in each division, and the note's net amount repeats on both lines of note 3. Note 5 is
        // missing because of its 2020 date.
        QCOMPARE(picture(rows, {0, 4, 5, 6, 7, 9, 10, 11, 13, 14, 16, 17, 18, 19, 22, 23, 24, 26, 30, 31}),
                 QStringList({
                     heading(20, 5, QStringLiteral("EX-EXPORT")),
                     QStringLiteral("L|1|RM/2425/1|10/06/24|INV1\n10/06/24|EINV1\n|ACME CHEMICALS|27AAACA1234A1Z5|29181400|CITRIC ACID|KG|01/2024\n---------\n12/2026|100.0|98.5|12.5|12.875|1250.0|0.0|9.0|1180.5|G1"),
                     heading(20, 5, QStringLiteral("PH-PHARMA")),
                     QStringLiteral("L|1|RM/2425/3|10/06/24|INV3\n10/06/24|EINV3\n|ACME CHEMICALS|27AAACA1234A1Z5|29181400|CITRIC ACID|KG|01/2024\n---------\n12/2026|100.0|98.5|12.5|12.875|1250.0|0.0|9.0|1180.5|G3"),
                     QStringLiteral("L|2|RM/2425/3|10/06/24|INV3\n10/06/24|EINV3\n|ACME CHEMICALS|27AAACA1234A1Z5|2918|CITRIC ACID|KG|01/2024\n---------\n12/2026|50.0|50.0|0.0|0.0|0.0|0.0|0.0|1180.5|G3"),
                     QStringLiteral("L|3|RM/2425/9|10/06/24|INV9\n10/06/24|EINV9\n|OLD TRADERS||29181400|CITRIC ACID|KG|01/2024\n---------\n12/2026|100.0|98.5|12.5|12.875|1250.0|0.0|9.0|1180.5|G9"),
                     QStringLiteral("L|4|RM/2425/12|12/06/24|INV12\n12/06/24|EINV12\n|ACME CHEMICALS|27AAACA1234A1Z5|29181400|CITRIC ACID|KG|01/2024\n---------\n12/2026|100.0|98.5|12.5|12.875|1250.0|0.0|9.0|1180.5|G12"),
                     heading(20, 5, QStringLiteral("ZZ-")),
                 }));
    }

    // Division range on the receipt register: both empty, only To, one division without lines, and a
    // From date after the To date.
    void divisionRange_data()
    {
        // The order of these columns must match the order in which the rows below stream their
        // values.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fromDiv");
        QTest::addColumn<QString>("toDiv");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QString>("shownFrom");
        QTest::addColumn<QStringList>("expected");
        for (const QString& b : backends()) {
            // Prefixes the back end to the tag to keep row names distinct and streams it as the
            // first value, so each use adds just the remaining five.
            auto row = [&](const char* tag) -> QTestData& { return QTest::newRow(qPrintable(b + QLatin1Char(':') + QLatin1String(tag))) << b; };
            row("both empty") << QString() << QString() << false << QString()
                              << QStringList{"H|EX-EXPORT", "L|1", "H|PH-PHARMA", "L|1", "L|2", "L|3", "L|4", "H|ZZ-"};
            // With only To given, From is filled with the same division, and EX alone is listed.
            row("only To EX") << QString() << QStringLiteral("EX") << false << QStringLiteral("EX")
                              << QStringList{"H|EX-EXPORT", "L|1"};
            row("EX to PH") << QStringLiteral("EX") << QStringLiteral("PH") << false << QStringLiteral("EX")
                            << QStringList{"H|EX-EXPORT", "L|1", "H|PH-PHARMA", "L|1", "L|2", "L|3", "L|4"};
            // With only From given, To follows it. A division without notes still gets its
            // heading.
            row("no lines") << QStringLiteral("ZZ") << QString() << false << QStringLiteral("ZZ") << QStringList{"H|ZZ-"};
            // No date lies in a period that ends before it starts, so the headings remain without
            // lines: they come from the divisions, not from the notes found.
            row("From after To") << QString() << QString() << true << QString()
                                 << QStringList{"H|EX-EXPORT", "H|PH-PHARMA", "H|ZZ-"};
        }
    }
    void divisionRange()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fromDiv);
        QFETCH(QString, toDiv);
        QFETCH(bool, reversed);
        QFETCH(QString, shownFrom);
        QFETCH(QStringList, expected);
        Plant p(backend);
        auto* f = open<GoodsReceiptReg>(QStringLiteral("GoodsReceiptReg"));
        QVERIFY(f);
        QCOMPARE(f->dtpfrom->date(), QDate(2024, 4, 1));
        // The form starts on PM, so each test that wants the RM notes has to choose RM before
        // clicking Show.
        QCOMPARE(f->CmbType->currentText(), QStringLiteral("PM"));
        f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
        f->CmbFDiv->setCurrentIndex(f->CmbFDiv->findText(fromDiv));
        f->CmbTDiv->setCurrentIndex(f->CmbTDiv->findText(toDiv));
        f->dtpto->setDate(QDate(2025, 3, 31));
        if (reversed) {
            f->dtpfrom->setDate(QDate(2025, 3, 31));
            f->dtpto->setDate(QDate(2024, 6, 30));
        }
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        QStringList got;
        // Column 9 holds the division in a heading but the supplier in a line. The heading
        // "H||EX-EXPORT" is cut to "H|EX-EXPORT", and a line keeps only its serial, as in "L|1".
        for (const QString& r : gridPicture(f->AGrid, {0, 9}))
            got << (r.startsWith(QLatin1Char('H')) ? QStringLiteral("H|") + r.section(QLatin1Char('|'), 2, 2) : r.section(QLatin1Char('|'), 0, 1));
        QCOMPARE(got, expected);
        // Show writes the completed range back into the boxes: an empty end takes the value of the
        // other, and two empty ends stay empty.
        QCOMPARE(f->CmbFDiv->currentText(), shownFrom);
        QCOMPARE(f->CmbTDiv->currentText(), toDiv.isEmpty() ? shownFrom : toDiv);
        // The heading row is coloured across, in white; every line row is 700 twips high.
        const ReportModel* m = f->AGrid->reportModel();
        QCOMPARE(m->foreground(0), QColor(Qt::white));
        QCOMPARE(m->background(0, 3), QColor(128, 64, 0));
        // The last row must have neither text nor colour; gridPicture relies on this when it drops
        // the row unseen.
        const int last = f->AGrid->rowCount() - 1;
        QVERIFY(m->text(last, 0).isEmpty() && !m->background(last, 0).isValid());
        for (int r = 0; r < last; ++r)
            QCOMPARE(f->AGrid->rowHeight(r), twipsToPixels(m->isHeading(r) ? 500 : 700, f->AGrid));
    }

    // The material inward register: the voucher range replaces the period, its two messages, the
    // T.R. number of the earliest matching request; the received quantity in the quantities' format
    // above its unit.
    void materialInwardRegister_data() { addBackendRows(); }
    void materialInwardRegister()
    {
        QFETCH(QString, backend);
        Plant p(backend);
        auto* f = open<PlntPurchaseReg>(QStringLiteral("PlntPurchaseReg"));
        QVERIFY(f);
        f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
        f->CmbFDiv->setCurrentIndex(f->CmbFDiv->findText(QStringLiteral("PH")));
        // Both voucher boxes are still empty, so this first listing goes by period and omits note
        // 5.
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        // The first line shows request 6, dated 11 June, although request 8 of 13 June was
        // inserted first. The second line has batch B2, which no request matches, so its T.R. cell
        // is empty. A missing manufacturer or A.R. date leaves the separator with nothing below
        // it.
        QCOMPARE(gridPicture(f->AGrid, {0, 3, 8, 9, 12, 16, 17, 18, 19, 20}),
                 QStringList({
                     heading(10, 2, QStringLiteral("PH-PHARMA")),
                     QStringLiteral("L|1|3|CITRIC ACID|B3|98.500\n---------\nKG|ACME CHEMICALS\n---------------\nALPHA MFG|6|3|RM/0\n---------\n10/06/24|G3"),
                     QStringLiteral("L|2|3|CITRIC ACID|B2|50.000\n---------\nKG|ACME CHEMICALS\n---------------\n||3|RM/0\n---------\n|G3"),
                     QStringLiteral("L|3|9|CITRIC ACID|B9|98.500\n---------\nKG|OLD TRADERS\n---------------\nALPHA MFG||9|RM/0\n---------\n10/06/24|G9"),
                     QStringLiteral("L|4|12|CITRIC ACID|B12|98.500\n---------\nKG|ACME CHEMICALS\n---------------\nALPHA MFG||12|RM/0\n---------\n12/06/24|G12"),
                 }));
        // Row 0 is the heading, so row 1 is the first line. This register writes the note as
        // division, year and number, where the receipt register starts with the bill type.
        QCOMPARE(f->AGrid->reportModel()->text(1, 4), QStringLiteral("PH/2425/3"));

        // 5 to 9: those numbers whatever their dates (note 5 is of 2020).
        f->TxtFVou->setText(QStringLiteral("5"));
        f->TxtTVou->setText(QStringLiteral("9"));
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        // Kept for the two refused attempts below, which must leave the grid exactly like this.
        const QStringList range = gridPicture(f->AGrid, {0, 3});
        QCOMPARE(range, QStringList({QStringLiteral("H||"), QStringLiteral("L|1|5"), QStringLiteral("L|2|9")}));

        // From alone: the message, the cursor in To, and the grid as it was.
        f->TxtTVou->clear();
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Fillup To Vou. No."));
        QCOMPARE(gridPicture(f->AGrid, {0, 3}), range);
        // A typed 0 is treated like an empty box, so the message now asks for the From number.
        f->TxtFVou->setText(QStringLiteral("0"));
        f->TxtTVou->setText(QStringLiteral("9"));
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Fillup From Vou. No."));
        QCOMPARE(gridPicture(f->AGrid, {0, 3}), range);
        // An apostrophe cannot reach the boxes: only digits are taken.
        f->TxtFVou->clear();
        // Keys are sent one by one because setText() bypasses a line edit's validator; only typing
        // shows which characters the box accepts.
        QTest::keyClicks(f->TxtFVou, QStringLiteral("1'2"));
        QCOMPARE(f->TxtFVou->text(), QStringLiteral("12"));
    }

    // The return register lists return and transfer lines with its own quantity captions and the
    // line's remark.
    void returnRegister_data() { addBackendRows(); }
    void returnRegister()
    {
        QFETCH(QString, backend);
        Plant p(backend);
        auto* f = open<GoodsReturnReg>(QStringLiteral("GoodsReturnReg"));
        QVERIFY(f);
        // The captions are read before Show, so they must be set when the form is built. Column 31
        // carries the remark here, while the receipt register has the RegNo there.
        QCOMPARE(f->AGrid->reportModel()->headerData(17, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Act.Rec.Qty"));
        QCOMPARE(f->AGrid->reportModel()->headerData(18, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Return Qty"));
        QCOMPARE(f->AGrid->reportModel()->headerData(31, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Remark"));
        f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
        f->CmbFDiv->setCurrentIndex(f->CmbFDiv->findText(QStringLiteral("PH")));
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        // Quantities shown with three decimals, the tax's rate and amounts with two.
        QCOMPARE(gridPicture(f->AGrid, {0, 4, 6, 17, 18, 24, 25, 30, 31}),
                 QStringList({heading(9, 0, QString()),
                              QStringLiteral("L|1|RM/2425/1|RET1\n15/06/24|100.000|10.000|18.00|36.00|236.00|REMARK 1"),
                              QStringLiteral("L|2|RM/2425/2|RET2\n15/06/24|100.000|10.000|18.00|36.00|236.00|REMARK 2")}));
    }

    // The partywise register: one supplier's RM and PM lines by voucher number; a de-activated
    // supplier is offered by no list, but his code typed lists his lines.
    void partywiseRegister_data() { addBackendRows(); }
    void partywiseRegister()
    {
        QFETCH(QString, backend);
        Plant p(backend);
        auto* f = open<PlntPartyPurchaseReg>(QStringLiteral("PlntPartyPurchaseReg"));
        QVERIFY(f);
        // This form has no bill type box, hence a null pointer, and its listing mixes RM and PM
        // notes.
        QVERIFY(!f->CmbType);
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Please select Purchaser Party"));

        f->NGrid->openAll(false);
        // Only the active supplier is offered; the one with DAct 1 is absent from the list.
        QCOMPARE(f->NGrid->rowCountShown(), 1);
        QCOMPARE(f->NGrid->rowAt(0).value(QStringLiteral("accode")).toString(), QStringLiteral("0000001"));
        f->NGrid->enter();
        // Taking the current row copies its code and name into the form's boxes and hides the
        // list.
        QVERIFY(f->NGrid->takeCurrent());
        QCOMPARE(f->TxtPCode->text(), QStringLiteral("0000001"));
        QCOMPARE(f->TxtName->text(), QStringLiteral("ACME CHEMICALS"));
        QVERIFY(!f->NGrid->isVisible());

        f->CmbFDiv->setCurrentIndex(f->CmbFDiv->findText(QStringLiteral("PH")));
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        // Note 4 of type PM stands between notes 3 and 12, which shows one numeric order across
        // both types. Note 9 is absent because it belongs to the other supplier, note 5 because of
        // its date.
        QCOMPARE(gridPicture(f->AGrid, {0, 3, 6, 8, 16, 17, 18}),
                 QStringList({heading(7, 3, QStringLiteral("PH-PHARMA")),
                              QStringLiteral("L|1|3|29181400|CITRIC ACID|ACME CHEMICALS|3|RM/0"),
                              QStringLiteral("L|2|3|2918|CITRIC ACID|ACME CHEMICALS|3|RM/0"),
                              QStringLiteral("L|3|4|29181400|CARTON|ACME CHEMICALS|4|PM/0"),
                              QStringLiteral("L|4|12|29181400|CITRIC ACID|ACME CHEMICALS|12|RM/0")}));

        // Setting the code directly goes round the list, so the de-activated supplier's note 9 can
        // still be shown.
        f->TxtPCode->setText(QStringLiteral("0000002"));
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        QCOMPARE(gridPicture(f->AGrid, {0, 3}), QStringList({QStringLiteral("H||"), QStringLiteral("L|1|9")}));
        // A code of no supplier, with an apostrophe: heading rows only.
        f->TxtPCode->setText(QStringLiteral("00'1"));
        // An apostrophe would end a string literal if the code were pasted into the SQL text. The
        // lone heading of PH shows that the query ran and matched no supplier.
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        QCOMPARE(gridPicture(f->AGrid, {0}), QStringList({QStringLiteral("H|")}));
    }

    // Export read back: title with the bill type, subtitles, sheet name, two-line cells.
    void exportReadBack()
    {
        // The export starts from a filled grid, so one back end is enough here.
        Plant p(QStringLiteral("sqlite"));
        QTemporaryDir dir;
        auto* f = open<GoodsReceiptReg>(QStringLiteral("GoodsReceiptReg"));
        QVERIFY(f);
        f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
        // Only To is set; Show copies it to From, and EX is the one division in the exported
        // sheet.
        f->CmbTDiv->setCurrentIndex(f->CmbTDiv->findText(QStringLiteral("EX")));
        f->dtpto->setDate(QDate(2025, 3, 31));
        QTest::mouseClick(f->CmdShow, Qt::LeftButton);
        const QString path = dir.filePath(QStringLiteral("grn.xlsx"));
        // Answers in place of the file dialog, and the opener below reports success without
        // starting a program. The lambda refers to the local path, so it must be removed again
        // before this function returns.
        setGridExportPrompt([&](QWidget*, const QString&) { return path; });
        setGridExportOpener([](const QString&) { return true; });
        QTest::mouseClick(f->CmdExport, Qt::LeftButton);
        setGridExportPrompt({});
        setGridExportOpener({});
        QVERIFY(QFile::exists(path));
        // An xlsx file is a zip archive: sheet names are in workbook.xml, cell texts in
        // sharedStrings.xml.
        QVERIFY(zipEntry(path, QStringLiteral("xl/workbook.xml")).contains("name=\"GDSRecReg\""));
        const QString strings = QString::fromUtf8(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
        QVERIFY(strings.contains(QStringLiteral("Goods Receipt Register - RM")));
        // Only the caption is compared, because the date after it changes with the day of the run.
        QVERIFY(strings.contains(QStringLiteral("Run On Dt. : ")));
        QVERIFY(strings.contains(QStringLiteral("From Dt. : 01/04/2024 To Dt. : 31/03/2025")));
        QVERIFY(strings.contains(QStringLiteral("EX-EXPORT")));
        QVERIFY(strings.contains(QStringLiteral("INV1\n10/06/24")));
        QVERIFY(strings.contains(QStringLiteral("01/2024\n---------\n12/2026")));

        auto* m = open<PlntPurchaseReg>(QStringLiteral("PlntPurchaseReg"));
        // The request is built without clicking Show or writing a file. No division has been
        // chosen, so the subtitle reads "All Division".
        const GridExportRequest r = m->exportRequest();
        QVERIFY(r.subtitle1.startsWith(QStringLiteral("Division : All Division Run On Dt. : ")));
        QCOMPARE(gridExportTitle(r.kind).sheetName, QStringLiteral("PURReg"));
    }
};

// The test class is defined in this source file, so its moc code must be included here, after the
// class, for the slots to be found.
QTEST_MAIN(TstPurchaseRegisters)
#include "tst_purchase_registers.moc"
