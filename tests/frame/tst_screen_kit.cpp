#include "TestSupport.h"
#include "frame/DocumentForm.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/MonthYearBox.h"
#include "frame/ReportGrid.h"
#include "catalog/Numbering.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

#include <new>
#include <stdexcept>

using namespace tarex;
using namespace tarex::test;

namespace {
QColor backOf(QWidget* w) { return w->palette().color(QPalette::Active, QPalette::Base); }

// A small entry form: the fields in tab order, a display-only box and a button.
struct SmallForm : QWidget {
    QLineEdit* TxtCode = new QLineEdit(this);
    QComboBox* CmbType = new QComboBox(this);
    QDateEdit* DtpEDt = new QDateEdit(QDate(2014, 4, 1), this);
    QLineEdit* MskExp = new QLineEdit(this);
    QLineEdit* TxtNet = new QLineEdit(this); // display only
    QLineEdit* TxtQty = new QLineEdit(this);
    QPushButton* CmdSave = new QPushButton(QStringLiteral("&Save"), this);
    int saves = 0;

    SmallForm()
    {
        auto* l = new QFormLayout(this);
        for (QWidget* w : {static_cast<QWidget*>(TxtCode), static_cast<QWidget*>(CmbType), static_cast<QWidget*>(DtpEDt),
                           static_cast<QWidget*>(MskExp), static_cast<QWidget*>(TxtNet), static_cast<QWidget*>(TxtQty),
                           static_cast<QWidget*>(CmdSave)})
            l->addRow(w);
        CmbType->addItems({QStringLiteral("RM"), QStringLiteral("PM")});
        setupMonthYearBox(MskExp);
        TxtNet->setReadOnly(true);
        TxtNet->setFocusPolicy(Qt::NoFocus);
        decimalKeysOnly(TxtQty, 3);
        connect(CmdSave, &QPushButton::clicked, this, [this] { ++saves; });
        FieldKeys* keys = FieldKeys::install(this);
        // A month box keeps the cursor until its entry is valid.
        keys->onEnter(MskExp, [this] {
            if (isValidMonthYear(monthYearText(MskExp)))
                return true;
            Msg::info(monthYearMessage(MonthYearFault::Expiry), this);
            return false;
        });
    }
};

void pressEnter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

// The rows of a party list, as a catalog query would return them.
QList<QVariantMap> parties(bool byName)
{
    QList<QVariantMap> rows;
    const QList<QStringList> data{{"0000001", "ZENITH TRADERS", "PUNE"},
                                  {"0000002", "ABC CHEMICALS", "MUMBAI"},
                                  {"0000003", "ABACUS LABS", "NASIK"},
                                  {"0000004", "BETA PHARMA", "PUNE"}};
    for (const QStringList& d : data)
        rows.append({{"accode", d[0]}, {"name", d[1]}, {"citynm", d[2]}});
    if (byName)
        std::sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
            return a["name"].toString() < b["name"].toString();
        });
    return rows;
}

struct PartyForm : QWidget {
    QLineEdit* TxtPCode = new QLineEdit(this);
    QLineEdit* TxtName = new QLineEdit(this);
    QLineEdit* TxtRemark = new QLineEdit(this);
    LookupGrid* NGrid = new LookupGrid(QStringLiteral("NGrid"), this);
    QVariantMap chosen;
    int queries = 0;

    PartyForm()
    {
        resize(600, 420);
        auto* l = new QHBoxLayout(this);
        l->setAlignment(Qt::AlignTop);
        l->addWidget(TxtPCode);
        l->addWidget(TxtName);
        l->addWidget(TxtRemark);
        NGrid->setColumns({{"Code", "accode", 80}, {"Name", "name", 200}, {"City", "citynm", 100}});
        NGrid->setSource([this](bool byName) {
            ++queries;
            return parties(byName);
        });
        NGrid->setKeyFields(QStringLiteral("accode"), QStringLiteral("name"));
        NGrid->attach(TxtPCode, TxtName);
        NGrid->onChosen = [this](const QVariantMap& row) {
            chosen = row;
            TxtPCode->setText(row["accode"].toString());
            TxtName->setText(row["name"].toString());
        };
        FieldKeys::install(this);
    }
    QStringList shownCodes() const
    {
        QStringList out;
        for (int r = 0; r < NGrid->rowCountShown(); ++r)
            out << NGrid->item(r, 0)->text();
        return out;
    }
};

// A store voucher screen built on the document skeleton: a remark in the header, an entry row of
// item and quantity, lines in the grid.
class TestVoucher : public DocumentForm {
public:
    explicit TestVoucher(Db& db) : DocumentForm({QStringLiteral("RM"), QStringLiteral("PM")}), m_db(db)
    {
        auto* head = new QHBoxLayout(PicHead);
        TxtRemark->setObjectName(QStringLiteral("TxtRemark"));
        head->addWidget(TxtRemark);
        auto* entry = new QHBoxLayout;
        TxtItem->setObjectName(QStringLiteral("TxtItem"));
        TxtQty->setObjectName(QStringLiteral("TxtQty"));
        decimalKeysOnly(TxtQty, 3);
        entry->addWidget(TxtItem);
        entry->addWidget(TxtQty);
        entry->addWidget(CmdOK);
        detailLayout()->insertLayout(0, entry);
        OGrid->setColumns({QStringLiteral("Item"), QStringLiteral("Qty")}, {150, 80});
        connect(CmdOK, &QPushButton::clicked, this, [this] {
            OGrid->addLine({TxtItem->text(), QString::number(TxtQty->text().toDouble(), 'f', 3)});
            TxtItem->clear();
            TxtQty->clear();
            TxtItem->setFocus();
        });
        resize(700, 500);
        setDivision(QStringLiteral("PH-PHARMA"), QString());
        newDocument();
    }

    QLineEdit* TxtRemark = new QLineEdit(PicHead);
    QLineEdit* TxtItem = new QLineEdit(PicDet);
    QLineEdit* TxtQty = new QLineEdit(PicDet);
    QPushButton* CmdOK = new QPushButton(QStringLiteral("OK"), PicDet);
    bool locked = false;
    bool allowModify = true;
    bool runOutOfMemory = false; // the save fails half-way, not in the database

    Series series() const { return voucherSeries(QStringLiteral("RM"), division(), 10, "VRNo", "VchM", 1415); }

protected:
    Db& database() override { return m_db; }
    void clearDocument() override
    {
        TxtRemark->clear();
        TxtItem->clear();
        TxtQty->clear();
    }
    bool loadDocument(int number) override
    {
        const QVariantMap head = m_db.row(
            QStringLiteral("SELECT Remark FROM VchM WHERE DivCD = ? AND TrnType = 10 AND billtype = ? AND AcYr = 1415 AND VRNo = ?"),
            {division(), findBillType(), number});
        if (head.isEmpty())
            return false;
        TxtRemark->setText(head.value("remark").toString());
        OGrid->clearLines();
        for (const QVariantMap& l : m_db.rows(QStringLiteral("SELECT Item, Qty FROM VchD WHERE VRNo = ? ORDER BY LineNo"), {number}))
            OGrid->addLine({l.value("item").toString(), QString::number(l.value("qty").toDouble(), 'f', 3)});
        return true;
    }
    bool checkDocument() override
    {
        if (OGrid->lineCount() == 0) {
            Msg::info(QStringLiteral("No line entered"), this);
            TxtItem->setFocus();
            return false;
        }
        return true;
    }
    int writeDocument(Db& db) override
    {
        int no = loadedNumber();
        if (state() == State::Modifying) {
            db.exec(QStringLiteral("UPDATE VchM SET Remark = ? WHERE DivCD = ? AND TrnType = 10 AND billtype = 'RM' "
                                   "AND AcYr = 1415 AND VRNo = ?"),
                    {TxtRemark->text(), division(), no});
            db.exec(QStringLiteral("DELETE FROM VchD WHERE VRNo = ?"), {no});
        } else {
            no = nextNumber(db, series());
            db.exec(QStringLiteral("INSERT INTO VchM (DivCD, TrnType, billtype, AcYr, VRNo, Remark) VALUES (?, 10, 'RM', 1415, ?, ?)"),
                    {division(), no, TxtRemark->text()});
            if (runOutOfMemory)
                throw std::bad_alloc();
        }
        for (int r = 0; r < OGrid->lineCount(); ++r)
            db.exec(QStringLiteral("INSERT INTO VchD (VRNo, LineNo, Item, Qty) VALUES (?, ?, ?, ?)"),
                    {no, r + 1, OGrid->cell(r, 0), OGrid->cell(r, 1).toDouble()});
        return no;
    }
    int lastNumber() override { return tarex::lastNumber(m_db, series()); }
    bool mayModify() override { return allowModify; }
    bool isLocked() override { return locked; }
    QWidget* firstField() override { return TxtRemark; }
    QWidget* modifyField() override { return TxtItem; }

private:
    Db& m_db;
};

void createVoucherTables(Db& db)
{
    db.exec(QStringLiteral("CREATE TABLE VchM (DivCD VARCHAR(2) NOT NULL, TrnType INTEGER NOT NULL, billtype VARCHAR(2) NOT NULL, "
                           "AcYr INTEGER NOT NULL, VRNo INTEGER NOT NULL, Remark VARCHAR(40))"));
    db.exec(QStringLiteral("CREATE UNIQUE INDEX VchM_key ON VchM (DivCD, TrnType, billtype, AcYr, VRNo)"));
    db.exec(QStringLiteral("CREATE TABLE VchD (VRNo INTEGER NOT NULL, LineNo INTEGER NOT NULL, Item VARCHAR(20) NOT NULL, "
                           "Qty NUMERIC(18,3) NOT NULL)"));
}

// A report's rows given as texts.
struct TextRows : ReportRows {
    explicit TextRows(QList<QStringList> rows) : texts(std::move(rows)) {}
    int count() const override { return int(texts.size()); }
    QString cell(int row, int column) const override { return texts.at(row).value(column); }
    bool isHeading(int) const override { return false; }
    QList<QStringList> texts;
};

// A report grid of two columns of one width, the first left-aligned, the second at the right, and
// its picture with `rows`.
QImage reportGridPicture(ReportGrid& grid, const QList<QStringList>& rows)
{
    grid.showRows(std::make_shared<TextRows>(rows));
    return grid.grab().toImage();
}

void layOutTwoColumns(ReportGrid& grid)
{
    grid.resize(400, 200);
    grid.layoutColumns({ReportGridColumn{QStringLiteral("Left"), {}, 1500, true, {}},
                        ReportGridColumn{QStringLiteral("Right"), {}, 1500, false, {}}});
}

void addLine(TestVoucher& f, const QString& item, const QString& qty)
{
    f.TxtItem->setFocus();
    QTest::keyClicks(f.TxtItem, item);
    f.TxtQty->setFocus();
    QTest::keyClicks(f.TxtQty, qty);
    f.CmdOK->click();
}
} // namespace

class TstScreenKit : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase() { Msg::setScripted(true); }
    void init() { Msg::clearShown(); }

    void enterMovesAcrossAForm()
    {
        SmallForm f;
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.TxtCode->setText(QStringLiteral("RM0001"));
        f.TxtQty->setFocus(Qt::OtherFocusReason);
        f.TxtCode->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), f.TxtCode);
        // The box being edited: white on dark blue, its text selected.
        QCOMPARE(backOf(f.TxtCode), kEditBack);
        QCOMPARE(f.TxtCode->palette().color(QPalette::Active, QPalette::Text), kEditText);
        QCOMPARE(f.TxtCode->selectedText(), QStringLiteral("RM0001"));

        pressEnter();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.CmbType));
        QCOMPARE(backOf(f.TxtCode), kRestBack); // left: back to rest colours
        QCOMPARE(backOf(f.CmbType), kEditBack);
        pressEnter();
        QVERIFY(f.DtpEDt->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == f.DtpEDt);
        QCOMPARE(backOf(f.DtpEDt), kEditBack);
        pressEnter();
        QCOMPARE(QApplication::focusWidget(), f.MskExp);

        // The month box's own Enter refuses an incomplete month and keeps the cursor.
        QTest::keyClicks(f.MskExp, QStringLiteral("04"));
        pressEnter();
        QCOMPARE(QApplication::focusWidget(), f.MskExp);
        QCOMPARE(Msg::lastText(), QStringLiteral("Please enter valid expiry month & year"));
        QTest::keyClicks(f.MskExp, QStringLiteral("2016"));
        QCOMPARE(monthYearText(f.MskExp), QStringLiteral("04/2016"));
        pressEnter();
        // The display-only box is passed over.
        QCOMPARE(QApplication::focusWidget(), f.TxtQty);
        QTest::keyClicks(f.TxtQty, QStringLiteral("12.5"));
        pressEnter();
        QCOMPARE(QApplication::focusWidget(), f.CmdSave);
        // Enter on a button presses it.
        pressEnter();
        QCOMPARE(f.saves, 1);
        QCOMPARE(backOf(f.TxtNet), QApplication::palette().color(QPalette::Active, QPalette::Base));
    }

    // The find frame's flow, the same for every screen that has one: what the load lets through, a
    // database's error or any other, is told, and the frame is closed with the cursor on Find.
    void findFlow_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("found") << 0 << QString();
        QTest::newRow("none") << 1 << QStringLiteral("No Record Exists");
        QTest::newRow("database") << 2 << QStringLiteral("the catalog refused it");
        QTest::newRow("memory") << 3 << QStringLiteral("There is not enough memory to go on.");
        QTest::newRow("other") << 4 << QStringLiteral("a routine gave up");
    }
    void findFlow()
    {
        QFETCH(int, outcome);
        QFETCH(QString, message);
        Msg::clearShown();
        QWidget screen;
        screen.resize(600, 400);
        auto* find = new QPushButton(QStringLiteral("&Find"), &screen);
        auto* frame = new QGroupBox(&screen);
        auto* number = new QLineEdit(frame);
        screen.show();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        showFindFrame({frame, number, find});
        QVERIFY(frame->isVisible());
        QCOMPARE(QApplication::focusWidget(), number);
        QTest::keyClicks(number, QStringLiteral("12"));
        const bool found = runFind({frame, number, find}, [&]() -> bool {
            switch (outcome) {
            case 2: throw DbError(QStringLiteral("the catalog refused it"));
            case 3: throw std::bad_alloc();
            case 4: throw std::runtime_error("a routine gave up");
            default: return outcome == 0;
            }
        }, &screen);
        QCOMPARE(found, outcome == 0);
        QVERIFY(!frame->isVisible());
        QVERIFY(number->text().isEmpty());
        QCOMPARE(Msg::lastText(), message);
        if (!found)
            QCOMPARE(QApplication::focusWidget(), find);
    }

    void lookupGrid()
    {
        PartyForm f;
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.TxtPCode->setFocus();

        // F1 in the code box: all rows in code order, and one empty row at the end.
        QTest::keyClick(f.TxtPCode, Qt::Key_F1);
        QVERIFY(f.NGrid->isVisible());
        QCOMPARE(f.shownCodes(), (QStringList{"0000001", "0000002", "0000003", "0000004"}));
        QCOMPARE(f.NGrid->rowCount(), 5);
        QVERIFY(!f.NGrid->horizontalHeader()->isVisible()); // no heading row
        // Escape in the list returns to the name box, though the code box opened it.
        QTest::keyClick(f.TxtPCode, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.NGrid));
        QTest::keyClick(f.NGrid, Qt::Key_Escape);
        QVERIFY(!f.NGrid->isVisible());
        QCOMPARE(QApplication::focusWidget(), f.TxtName);
        // Escape in the box closes it.
        f.TxtPCode->setFocus();
        QTest::keyClick(f.TxtPCode, Qt::Key_F1);
        QTest::keyClick(f.TxtPCode, Qt::Key_Escape);
        QVERIFY(!f.NGrid->isVisible());

        // Typing in the name box narrows to the names that begin with the typed text, by name.
        f.TxtName->setFocus();
        QTest::keyClicks(f.TxtName, QStringLiteral("ab"));
        QVERIFY(f.NGrid->isVisible());
        QCOMPARE(f.shownCodes(), (QStringList{"0000003", "0000002"}));
        QTest::keyClicks(f.TxtName, QStringLiteral("c"));
        QCOMPARE(f.shownCodes(), (QStringList{"0000002"}));
        // A text that begins no name hides the list.
        QTest::keyClicks(f.TxtName, QStringLiteral("x"));
        QVERIFY(!f.NGrid->isVisible());
        // The box emptied again refills the list with every row, by name.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(f.TxtName, Qt::Key_Backspace);
        QCOMPARE(f.TxtName->text(), QString());
        QVERIFY(f.NGrid->isVisible());
        QCOMPARE(f.shownCodes(), (QStringList{"0000003", "0000002", "0000004", "0000001"}));
        QTest::keyClick(f.TxtName, Qt::Key_Escape);
        f.TxtName->clear();

        // F1 in the name box: all rows by name; Down enters on the first row; Enter takes the row.
        QTest::keyClick(f.TxtName, Qt::Key_F1);
        QCOMPARE(f.shownCodes(), (QStringList{"0000003", "0000002", "0000004", "0000001"}));
        QTest::keyClick(f.TxtName, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.NGrid));
        QCOMPARE(f.NGrid->currentRow(), 0);
        QTest::keyClick(f.NGrid, Qt::Key_Down);
        QTest::keyClick(f.NGrid, Qt::Key_Return);
        QVERIFY(!f.NGrid->isVisible());
        QCOMPARE(f.chosen.value("accode").toString(), QStringLiteral("0000002"));
        QCOMPARE(f.TxtName->text(), QStringLiteral("ABC CHEMICALS"));
        QCOMPARE(QApplication::focusWidget(), f.TxtName);

        // Enter on the empty last row takes nothing; Escape in the grid returns to the box.
        f.chosen.clear();
        QTest::keyClick(f.TxtName, Qt::Key_F1);
        QTest::keyClick(f.TxtName, Qt::Key_Down);
        f.NGrid->setCurrentCell(f.NGrid->rowCount() - 1, 0);
        QTest::keyClick(f.NGrid, Qt::Key_Return);
        QVERIFY(f.chosen.isEmpty());
        QVERIFY(f.NGrid->isVisible());
        QTest::keyClick(f.NGrid, Qt::Key_Escape);
        QVERIFY(!f.NGrid->isVisible());
        QCOMPARE(QApplication::focusWidget(), f.TxtName);

        // Moving on to another field closes the list.
        QTest::keyClick(f.TxtName, Qt::Key_F1);
        QVERIFY(f.NGrid->isVisible());
        pressEnter();
        QCOMPARE(QApplication::focusWidget(), f.TxtRemark);
        QVERIFY(!f.NGrid->isVisible());
    }

    // The lookup list reads its rows from the catalog through bound parameters.
    void lookupGridFromCatalog()
    {
        ScratchCatalog cat(QStringLiteral("sqlite"));
        Db& db = cat.db();
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE MstAc (Accode VARCHAR(7), Name VARCHAR(40), Type VARCHAR(4))")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstAc VALUES ('0000001', 'O''NEIL & SONS', 'DPUR'), "
                                      "('0000002', 'OMEGA', 'DPUR'), ('0000003', 'OASIS', 'DINT')")));
        PartyForm f;
        f.NGrid->setSource(db, QStringLiteral("SELECT Accode, Name FROM MstAc WHERE Type = ? ORDER BY Accode"),
                           QStringLiteral("SELECT Accode, Name FROM MstAc WHERE Type = ? ORDER BY Name"), {QStringLiteral("DPUR")});
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.TxtName->setFocus();
        QTest::keyClicks(f.TxtName, QStringLiteral("O'"));
        QCOMPARE(f.shownCodes(), QStringList{"0000001"});
        f.NGrid->openAll(true);
        QCOMPARE(f.shownCodes(), (QStringList{"0000001", "0000002"}));
    }

    // The grid keeps the texts it has laid out across its rows and their replacement: it paints
    // every cell as a grid that never showed other rows does, and a text kept for one alignment is
    // not reused for another.
    void reportGridPaintsItsRows()
    {
        const QList<QStringList> before{{QStringLiteral("12.500"), QStringLiteral("12.500")},
                                        {QStringLiteral("ALPHA"), QStringLiteral("7.000")}};
        const QList<QStringList> after{{QStringLiteral("7.000"), QStringLiteral("ALPHA")},
                                       {QStringLiteral("12.500"), QStringLiteral("BRAVO CHARLIE")}};
        ReportGrid shown(QStringLiteral("Shown"), nullptr);
        layOutTwoColumns(shown);
        const QImage first = reportGridPicture(shown, before);
        ReportGrid fresh(QStringLiteral("Fresh"), nullptr);
        layOutTwoColumns(fresh);
        QCOMPARE(reportGridPicture(shown, after), reportGridPicture(fresh, after));
        QVERIFY(first != reportGridPicture(fresh, after));

        // "12.500" at the left, then at the right of a column of the same width: the right-hand
        // cell is painted as in a grid that has only that one.
        ReportGrid both(QStringLiteral("Both"), nullptr), right(QStringLiteral("Right"), nullptr);
        layOutTwoColumns(both);
        layOutTwoColumns(right);
        const QImage withBoth = reportGridPicture(both, {{QStringLiteral("12.500"), QStringLiteral("12.500")}});
        const QImage rightOnly = reportGridPicture(right, {{QString(), QStringLiteral("12.500")}});
        const QRect cell = both.visualRect(both.model()->index(0, 1)).translated(both.viewport()->pos());
        QVERIFY(cell.isValid());
        QCOMPARE(withBoth.copy(cell), rightOnly.copy(cell));
        QVERIFY(withBoth.copy(cell) != withBoth.copy(cell.translated(-cell.width(), 0)));
    }

    // New rows that widen the columns (and with them the frozen columns beside) are painted once,
    // with the columns and the scroll bars as they end: not once and again when the view's answer
    // to the widened columns comes round. The grid then looks as one laid out at leisure.
    void reportGridPaintsNewRowsOnce()
    {
        struct Paints : QObject {
            QWidget* viewport = nullptr;
            int count = 0;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (o == viewport && e->type() == QEvent::Paint)
                    ++count;
                return false;
            }
        } paints;
        QList<QStringList> rows;
        for (int i = 0; i < 40; ++i)
            rows << QStringList{QStringLiteral("MATERIAL NAMED AT LENGTH %1").arg(i), QStringLiteral("%1,234,567.500").arg(i)};
        ReportGrid grid(QStringLiteral("Grid"), nullptr), calm(QStringLiteral("Calm"), nullptr);
        for (ReportGrid* g : {&grid, &calm}) {
            layOutTwoColumns(*g);
            g->setFrozenColumns(1);
            g->show();
            QVERIFY(QTest::qWaitForWindowExposed(g));
        }
        QTest::qWait(20);
        paints.viewport = grid.viewport();
        grid.viewport()->installEventFilter(&paints);
        grid.showRows(std::make_shared<TextRows>(rows));
        QTest::qWait(50);
        QCOMPARE(paints.count, 1);
        calm.showRows(std::make_shared<TextRows>(rows));
        QTest::qWait(50);
        QCOMPARE(grid.grab().toImage(), calm.grab().toImage());
    }

    // The grid fills its lines where the view draws them with its own pen: a grid at its start, and
    // scrolled down and to the right, looks as it does with the view's lines.
    void reportGridLines()
    {
        QList<QStringList> rows;
        for (int i = 0; i < 60; ++i)
            rows << QStringList{QString::number(i), QStringLiteral("%1.500").arg(i)};
        ReportGrid filled(QStringLiteral("Filled"), nullptr), drawn(QStringLiteral("Drawn"), nullptr);
        drawn.setGridStyle(Qt::SolidLine);
        for (ReportGrid* g : {&filled, &drawn}) {
            layOutTwoColumns(*g);
            g->resize(260, 200); // the second column runs past the right edge
            g->showRows(std::make_shared<TextRows>(rows));
            g->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&filled) && QTest::qWaitForWindowExposed(&drawn));
        QCOMPARE(filled.grab().toImage(), drawn.grab().toImage());
        for (ReportGrid* g : {&filled, &drawn}) {
            g->verticalScrollBar()->setValue(7);
            g->horizontalScrollBar()->setValue(13);
            QApplication::processEvents();
        }
        QCOMPARE(filled.viewport()->grab().toImage(), drawn.viewport()->grab().toImage());
    }

    // The grid paints its cells as the style paints them, in a grid whose every cell the view hands
    // to a plain delegate: plain cells of both alignments, a column's colour, a heading row's, an
    // empty cell, a text too wide for its column, the selected row and the current cell; at the start
    // and scrolled. (The sub-heading row is a line of the heading, painted by the grid in both.)
    void reportGridPaintsAsTheStyle()
    {
        struct Rows : TextRows {
            using TextRows::TextRows;
            bool isHeading(int row) const override { return row == 2; }
        };
        QList<QStringList> texts{{QStringLiteral("ALPHA"), QStringLiteral("12.500"), QStringLiteral("Mid")},
                                 {QString(), QStringLiteral("7.000"), QString()},
                                 {QStringLiteral("DIVISION PH"), QString(), QString()},
                                 {QStringLiteral("A NAME FAR TOO WIDE FOR ITS COLUMN"), QStringLiteral("1.000"), QStringLiteral("x")}};
        for (int i = 0; i < 40; ++i)
            texts << QStringList{QStringLiteral("ROW %1").arg(i), QStringLiteral("%1.250").arg(i), QString::number(i)};
        const QList<ReportGridColumn> columns{
            ReportGridColumn{QStringLiteral("Left"), QStringLiteral("L"), 1500, true, {}},
            ReportGridColumn{QStringLiteral("Right"), QStringLiteral("R"), 1200, false, QColor(255, 255, 192)},
            ReportGridColumn{QStringLiteral("Centre"), QString(), 1000, false, {}, Qt::AlignHCenter}};
        QStyledItemDelegate styled;
        ReportGrid own(QStringLiteral("Own"), nullptr), byStyle(QStringLiteral("ByStyle"), nullptr);
        byStyle.setGridStyle(Qt::SolidLine); // its lines drawn by the view too
        for (ReportGrid* g : {&own, &byStyle}) {
            g->resize(320, 220);
            g->layoutColumns(columns);
            g->showRows(std::make_shared<Rows>(texts));
            g->show();
        }
        for (int c = 0; c < columns.size(); ++c)
            byStyle.setItemDelegateForColumn(c, &styled);
        byStyle.setItemDelegateForRow(0, byStyle.itemDelegate());
        QVERIFY(QTest::qWaitForWindowExposed(&own) && QTest::qWaitForWindowExposed(&byStyle));
        QCOMPARE(own.grab().toImage(), byStyle.grab().toImage());
        // Each in turn the active window, so that its current cell shows its focus.
        QImage pictures[2];
        for (ReportGrid* g : {&own, &byStyle}) {
            g->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(g));
            g->setFocus();
            g->selectRow(5);
            g->selectionModel()->setCurrentIndex(g->model()->index(2, 1), QItemSelectionModel::NoUpdate);
            g->verticalScrollBar()->setValue(1);
            g->horizontalScrollBar()->setValue(9);
            QApplication::processEvents();
            QVERIFY(g->hasFocus() && g->selectionModel()->isRowSelected(5, {}));
            pictures[g == &own ? 0 : 1] = g->viewport()->grab().toImage();
        }
        QCOMPARE(pictures[0], pictures[1]);
    }

    // A heading row that grows to its texts' lines is measured again when the columns are laid out
    // anew, not kept from the last layout.
    void reportGridHeadingHeight()
    {
        ReportGrid grid(QStringLiteral("Grown"), nullptr, false);
        grid.resize(400, 200);
        const auto heightWith = [&grid](const QString& heading) {
            grid.layoutColumns({ReportGridColumn{heading, {}, 1500, true, {}}});
            grid.showRows(std::make_shared<TextRows>(QList<QStringList>{{QStringLiteral("x")}}));
            QApplication::processEvents();
            return grid.horizontalHeader()->height();
        };
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const int one = heightWith(QStringLiteral("Qty."));
        const int three = heightWith(QStringLiteral("Assay & \nWater/\nL.O.D."));
        QVERIFY(three > one);
        QCOMPARE(heightWith(QStringLiteral("Rate")), one);
        QCOMPARE(heightWith(QStringLiteral("A\nB\nC")), three);
    }

    void documentSkeleton_data() { addBackendRows(); }
    void documentSkeleton()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        TRY_DB(createVoucherTables(cat.db()));
        // A screen no menu item opens writes for a user who stands logged in.
        logInUser(QStringLiteral("CLERK"), QStringLiteral("USER_LVL_1"));
        TestVoucher f(cat.db());
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));

        // A new voucher: everything open for entry, nothing to modify or view.
        QCOMPARE(f.state(), DocumentForm::State::New);
        QCOMPARE(f.LblLast->text(), QStringLiteral("0"));
        QVERIFY(f.PicHead->isEnabled() && f.PicDet->isEnabled() && f.CmdSave->isEnabled());
        QVERIFY(!f.CmdModify->isEnabled() && !f.CmdView->isEnabled());
        QCOMPARE(QApplication::focusWidget(), f.TxtRemark);
        QCOMPARE(f.OGrid->rowCount(), 1); // only the empty row

        // Save refuses an empty voucher and writes nothing.
        QVERIFY(!f.save());
        QCOMPARE(Msg::lastText(), QStringLiteral("No line entered"));

        QTest::keyClicks(f.TxtRemark, QStringLiteral("FIRST"));
        addLine(f, QStringLiteral("RM0001"), QStringLiteral("12.5"));
        addLine(f, QStringLiteral("RM0002"), QStringLiteral("3"));
        QCOMPARE(f.OGrid->lineCount(), 2);
        QCOMPARE(f.OGrid->rowCount(), 3);
        QVERIFY(f.OGrid->cell(2, 0).isEmpty());
        QVERIFY(f.save());
        QCOMPARE(f.LblLast->text(), QStringLiteral("1"));
        QCOMPARE(f.state(), DocumentForm::State::New);
        QCOMPARE(f.OGrid->lineCount(), 0);
        QVERIFY(f.TxtRemark->text().isEmpty());

        QTest::keyClicks(f.TxtRemark, QStringLiteral("SECOND"));
        addLine(f, QStringLiteral("RM0003"), QStringLiteral("1"));
        QVERIFY(f.save());
        QCOMPARE(f.LblLast->text(), QStringLiteral("2"));

        // The find frame: Enter loads the voucher read-only.
        f.CmdFind->click();
        QVERIFY(f.FraFind->isVisible());
        QCOMPARE(QApplication::focusWidget(), f.TxtNo);
        QTest::keyClicks(f.TxtNo, QStringLiteral("1"));
        QTest::keyClick(f.TxtNo, Qt::Key_Return);
        QVERIFY(!f.FraFind->isVisible());
        QCOMPARE(f.state(), DocumentForm::State::Viewing);
        QCOMPARE(f.LblSrNo->text(), QStringLiteral("1"));
        QCOMPARE(f.TxtRemark->text(), QStringLiteral("FIRST"));
        QCOMPARE(f.OGrid->lineCount(), 2);
        QCOMPARE(f.OGrid->cell(0, 1), QStringLiteral("12.500"));
        QVERIFY(!f.PicHead->isEnabled() && !f.PicDet->isEnabled() && !f.CmdSave->isEnabled());
        QVERIFY(f.CmdModify->isEnabled() && f.CmdView->isEnabled());
        QCOMPARE(QApplication::focusWidget(), f.CmdModify);
        QVERIFY(!f.save()); // nothing is saved from the view

        // Next and previous step the number on show; past the ends: "No Record Exists".
        QVERIFY(f.stepNext());
        QCOMPARE(f.TxtRemark->text(), QStringLiteral("SECOND"));
        QVERIFY(!f.stepNext());
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
        QCOMPARE(QApplication::focusWidget(), f.CmdFind);
        f.newDocument();
        QVERIFY(f.stepPrevious()); // without a voucher on show: the last number
        QCOMPARE(f.LblSrNo->text(), QStringLiteral("2"));
        QVERIFY(f.stepPrevious());
        QCOMPARE(f.LblSrNo->text(), QStringLiteral("1"));
        Msg::clearShown();
        QVERIFY(!f.stepPrevious());
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
        f.newDocument();
        QVERIFY(f.stepNext()); // without a voucher on show: number 1
        QCOMPARE(f.LblSrNo->text(), QStringLiteral("1"));

        // The find runs for the bill type chosen in the find frame.
        f.CmdFind->click();
        f.CmbSType->setCurrentText(QStringLiteral("PM"));
        QTest::keyClicks(f.TxtNo, QStringLiteral("1"));
        QTest::keyClick(f.TxtNo, Qt::Key_Return);
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
        // Escape closes the find frame.
        f.CmdFind->click();
        QTest::keyClick(f.TxtNo, Qt::Key_Escape);
        QVERIFY(!f.FraFind->isVisible());

        // Modify: refused while the voucher is locked or the check says no; then the lines are
        // replaced and the number kept.
        f.CmbSType->setCurrentText(QStringLiteral("RM"));
        QVERIFY(f.find(1));
        f.allowModify = false;
        QVERIFY(!f.modify());
        QCOMPARE(f.state(), DocumentForm::State::Viewing);
        f.allowModify = true;
        f.locked = true;
        QVERIFY(f.find(1));
        QVERIFY(!f.CmdModify->isEnabled());
        QVERIFY(!f.modify());
        f.locked = false;
        QVERIFY(f.find(1));
        QVERIFY(f.modify());
        QCOMPARE(f.state(), DocumentForm::State::Modifying);
        QVERIFY(f.PicHead->isEnabled() && f.CmdSave->isEnabled() && !f.CmdModify->isEnabled() && !f.CmdView->isEnabled());
        QCOMPARE(QApplication::focusWidget(), f.TxtItem);
        f.OGrid->removeLine(0);
        QCOMPARE(f.OGrid->lineCount(), 1);
        addLine(f, QStringLiteral("RM0009"), QStringLiteral("7.25"));
        QVERIFY(f.save());
        Db& db = cat.db();
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM VchM")).toInt(), 2);
        const auto lines = db.rows(QStringLiteral("SELECT Item FROM VchD WHERE VRNo = 1 ORDER BY LineNo"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value("item").toString(), QStringLiteral("RM0002"));
        QCOMPARE(lines[1].value("item").toString(), QStringLiteral("RM0009"));
        QCOMPARE(f.LblLast->text(), QStringLiteral("2"));

        // A save that fails otherwise than in the database (memory running out half-way) is told
        // alike, writes nothing and keeps the screen; the program runs on.
        QTest::keyClicks(f.TxtRemark, QStringLiteral("HALF"));
        addLine(f, QStringLiteral("RM0005"), QStringLiteral("1"));
        f.runOutOfMemory = true;
        QVERIFY(!f.save());
        QCOMPARE(Msg::lastText(), QStringLiteral("The document was not saved.\nThere is not enough memory to go on."));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM VchM")).toInt(), 2);
        QCOMPARE(f.TxtRemark->text(), QStringLiteral("HALF"));
        QCOMPARE(f.OGrid->lineCount(), 1);
        f.runOutOfMemory = false;
        f.TxtRemark->clear();
        f.OGrid->clearLines();

        // A save that fails writes nothing and keeps what was typed on the screen.
        TRY_DB(db.exec(QStringLiteral("DROP TABLE VchD")));
        QTest::keyClicks(f.TxtRemark, QStringLiteral("THIRD"));
        addLine(f, QStringLiteral("RM0004"), QStringLiteral("2"));
        QVERIFY(!f.save());
        QVERIFY(Msg::lastText().startsWith(QStringLiteral("The document was not saved.")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM VchM")).toInt(), 2);
        QCOMPARE(f.TxtRemark->text(), QStringLiteral("THIRD"));
        QCOMPARE(f.OGrid->lineCount(), 1);
        QCOMPARE(f.state(), DocumentForm::State::New);

        // Another division from the chooser: its own series.
        f.setDivision(QStringLiteral("EX-EXPORT"), QStringLiteral("T"));
        QCOMPARE(f.division(), QStringLiteral("EX"));
        QCOMPARE(f.divisionName(), QStringLiteral("EXPORT"));
        QCOMPARE(f.modeLetter(), QStringLiteral("T"));
        QCOMPARE(f.LblDivCD->text(), QStringLiteral("EX-EXPORT"));
        QCOMPARE(f.LblLast->text(), QStringLiteral("0"));

        // Closing with lines on the grid asks first; No keeps the screen open.
        Msg::queueReplies({false});
        QVERIFY(!f.close());
        QCOMPARE(Msg::lastText(), QStringLiteral("Are You Sure, Entry is Loaded..."));
        QVERIFY(f.isVisible());
        Msg::queueReplies({true});
        QVERIFY(f.close());
    }
};

QTEST_MAIN(TstScreenKit)
#include "tst_screen_kit.moc"
