/*
 * Lets the user enter, look up and change the tests of a library, with input boxes above and the
 * list of stored tests below. The constructor builds and wires the widgets and ends in clearTest,
 * which reloads headings and list and opens the boxes for a new test. loadRow copies a listed test
 * into the boxes and shuts Save; modify opens it again; save gathers the boxes into one record,
 * hands it to TestLibrary and returns to clearTest. The flags m_loaded and m_modifyPressed carry
 * the state between these steps, and the enabled state of the Save button doubles as the gate that
 * save itself checks.
 */
#include "qc_analysis/TestMst.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "masters/CodeListForm.h" // twipsToPixels
#include "masters/MasterRules.h"
#include "qc_analysis/QcForms.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarex {

TestMst::TestMst(Db* catalog, QWidget* parent) : QWidget(parent), m_db(catalog)
{
    setObjectName(QStringLiteral("TestMst"));
    setWindowTitle(QStringLiteral("Protocol Test Master"));

    LblDSrNo = named(new QLabel(this), "LblDSrNo");
    CmbHOT = named(new QComboBox(this), "CmbHOT");
    CmbHOT->setEditable(true);
    // Without this, Enter would append the typed text as an item with no number behind it. New
    // headings are meant to come in through addHeading, which stores them first.
    CmbHOT->setInsertPolicy(QComboBox::NoInsert);
    CmbHOT->setMaxVisibleItems(12);
    TxtTName = named(new QLineEdit(this), "TxtTName");
    limitCharacters(TxtTName, TestLibrary::kNameLength);
    TxtTNVal = named(new QPlainTextEdit(this), "TxtTNVal");
    // Tab has to leave this box, as the hint below it promises, instead of putting a tab character
    // into the limit text.
    TxtTNVal->setTabChangesFocus(true);
    TxtTNVal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CmdNDAT = named(new QPushButton(QStringLiteral("&New"), this), "CmdNDAT");
    CmdModify = named(new QPushButton(QStringLiteral("&Modify"), this), "CmdModify");
    CmdSDAT = named(new QPushButton(QStringLiteral("&Save"), this), "CmdSDAT");
    CmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "CmdClose");
    for (QPushButton* b : {CmdNDAT, CmdModify, CmdSDAT, CmdClose})
        b->setAutoDefault(false);

    auto* detail = new QGroupBox(QStringLiteral("Detail about Protocol Test"), this);
    auto* g = new QGridLayout(detail);
    g->addWidget(new QLabel(QStringLiteral("Sr No :"), detail), 0, 0, Qt::AlignRight);
    g->addWidget(LblDSrNo, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Heading of  Test :"), detail), 1, 0, Qt::AlignRight);
    g->addWidget(CmbHOT, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("(If not found in list then write and press F2 to add in list)"), detail), 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Test Name :"), detail), 2, 0, Qt::AlignRight);
    g->addWidget(TxtTName, 2, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Limit Value :"), detail), 3, 0, Qt::AlignRight | Qt::AlignTop);
    g->addWidget(TxtTNVal, 3, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("(Press Tab for go to next)"), detail), 4, 1);
    g->setColumnStretch(2, 1);

    auto* listBox = new QGroupBox(QStringLiteral("Protocol Test Details"), this);
    DTAGrid = new QTableWidget(listBox);
    setupRowGrid(DTAGrid, QStringLiteral("DTAGrid"));
    DTAGrid->verticalHeader()->hide();
    DTAGrid->setColumnCount(6);
    DTAGrid->setHorizontalHeaderLabels({QStringLiteral("Sr."), QString(), QStringLiteral("Main Test Name"), QString(),
                                        QStringLiteral("Test Name"), QStringLiteral("Normal Result")});
    // A width of 0 marks a hidden column: 1 holds the heading's number and 3 the test's serial
    // number. The other widths are twips, 1440 to the inch, so 2500 is about 1.7 inches.
    const int twips[] = {800, 0, 2500, 0, 2500, 2500};
    for (int c = 0; c < 6; ++c) {
        if (twips[c] == 0)
            DTAGrid->setColumnHidden(c, true);
        else
            DTAGrid->setColumnWidth(c, twipsToPixels(twips[c], this));
    }
    // The last column takes the space left over, so its 2500 above does not fix its width.
    DTAGrid->horizontalHeader()->setStretchLastSection(true);
    auto* lb = new QVBoxLayout(listBox);
    lb->addWidget(DTAGrid);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CmdNDAT, CmdModify, CmdSDAT, CmdClose})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(detail);
    outer->addLayout(buttons);
    outer->addWidget(listBox, 1);

    // Each call links one pair, so the calls must follow the chain from first widget to last.
    setTabOrder(CmbHOT, TxtTName);
    setTabOrder(TxtTName, TxtTNVal);
    setTabOrder(TxtTNVal, CmdNDAT);
    setTabOrder(CmdNDAT, CmdModify);
    setTabOrder(CmdModify, CmdSDAT);
    setTabOrder(CmdSDAT, CmdClose);
    setTabOrder(CmdClose, DTAGrid);

    // clearTest leaves the focus alone because the constructor and save use it too; the button
    // moves it to the heading here.
    connect(CmdNDAT, &QPushButton::clicked, this, [this] {
        clearTest();
        CmbHOT->setFocus();
    });
    connect(CmdModify, &QPushButton::clicked, this, &TestMst::modify);
    connect(CmdSDAT, &QPushButton::clicked, this, &TestMst::save);
    connect(CmdClose, &QPushButton::clicked, this, [this] { closeScreen(this); });
    // Runs for setText and clear in code as well as for typing. While a loaded test is merely
    // looked at, typing must not open Save, hence the test of both flags. Code that changes the
    // name has to set the button's final state afterwards.
    connect(TxtTName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_loaded || m_modifyPressed)
            CmdSDAT->setEnabled(mayEdit() && !text.trimmed().isEmpty());
    });
    connect(DTAGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { loadRow(row); });
    DTAGrid->installEventFilter(this);
    // The filter sits on the combo box and on its inner line edit, so F2 is caught whichever of
    // them receives the key.
    CmbHOT->installEventFilter(this);
    if (CmbHOT->lineEdit())
        CmbHOT->lineEdit()->installEventFilter(this);

    FieldKeys::install(this);
    resize(900, 600);

    // Comes last because it touches nearly all widgets made above and already reads from the
    // database.
    clearTest();
}

// The session's connection is looked up at each call and not stored, so m_db stays null unless a
// catalog was given.
Db& TestMst::db() { return m_db ? *m_db : session().catalogConn(); }

bool TestMst::mayEdit() const { return MasterRules::mayEdit(sessionLevelNow()); }

// Built afresh for each save, so it carries the level and user of that moment and whether Modify
// was pressed.
CodeListEditor TestMst::editor() const { return {sessionLevelNow(), session().userName, m_modifyPressed}; }

// Ends with no heading chosen, even after a failed read. Since chosenHeading then gives 0, save
// refuses until the user picks one.
void TestMst::fillHeadings()
{
    try {
        fillCompDataList(CmbHOT, db(), TestLibrary::kHeadingList);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The test headings could not be read.\n%1").arg(e.message()), this);
    }
    CmbHOT->setCurrentIndex(-1);
    CmbHOT->setEditText(QString());
}

// Grid row r must stay m_tests[r], because loadRow uses the row as index; sorting the grid would
// load the wrong test. A failed read empties m_tests so both still agree. One blank row follows
// the tests: 3 tests give 4 rows.
void TestMst::listTests()
{
    try {
        m_tests = TestLibrary::tests(db());
    } catch (const DbError& e) {
        m_tests.clear();
        Msg::error(QStringLiteral("The test library could not be read.\n%1").arg(e.message()), this);
    }
    DTAGrid->clearContents();
    DTAGrid->setRowCount(int(m_tests.size()) + 1);
    for (int r = 0; r < m_tests.size(); ++r) {
        const auto& t = m_tests[r];
        // The visible "Sr." is just the position in the list; the stored serial number goes into
        // hidden column 3.
        const QStringList cells{QString::number(r + 1), QString::number(t.heading), t.headingText, QString::number(t.srNo),
                                t.name, t.limits};
        for (int c = 0; c < cells.size(); ++c)
            DTAGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

// Emptying the name can fire its textChanged handler, which disables Save. The buttons are
// therefore set after the boxes are cleared.
void TestMst::clearTest()
{
    LblDSrNo->clear();
    TxtTName->clear();
    TxtTNVal->clear();
    fillHeadings();
    m_loaded = false;
    m_modifyPressed = false;
    CmdNDAT->setEnabled(true);
    CmdModify->setEnabled(false);
    CmdSDAT->setEnabled(mayEdit());
    listTests();
}

// Looks up the text and not the current index, since typing need not move the index. The match
// ignores case, so "assay" finds "Assay"; empty or unlisted text gives 0, which save treats as no
// heading.
int TestMst::chosenHeading() const
{
    const int at = CmbHOT->findText(CmbHOT->currentText(), Qt::MatchFixedString);
    if (at < 0 || CmbHOT->currentText().isEmpty())
        return 0;
    return CmbHOT->itemData(at).toInt();
}

// A refusal or failure returns before the list is refilled, so the typed text stays in the box for
// correction.
bool TestMst::addHeading()
{
    const QString text = CmbHOT->currentText();
    int srNo = 0;
    if (!mayWriteNow(this))
        return false;
    try {
        // The flag is a fixed false: a heading is added as new even while a test is being
        // modified.
        srNo = TestLibrary::addHeading(db(), text, {sessionLevelNow(), session().userName, false});
    } catch (const QcRefusal& r) {
        Msg::info(r.message(), this);
        CmbHOT->setFocus();
        return false;
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The heading was not added.\n%1").arg(e.message()), this);
        return false;
    }
    // The refill empties the box and brings in the new heading with its number, so the selection
    // has to follow it.
    fillHeadings();
    selectByItemData(CmbHOT, srNo);
    FieldKeys::moveOn(CmbHOT);
    return true;
}

bool TestMst::save()
{
    if (!CmdSDAT->isEnabled())
        return false;
    TestLibrary::ProtocolTest t;
    // An empty label reads as 0, which marks a new test; loadRow puts the stored number there.
    t.srNo = LblDSrNo->text().trimmed().toInt();
    t.version = m_loadedVersion;
    t.heading = chosenHeading();
    t.name = TxtTName->text();
    t.limits = TxtTNVal->toPlainText();
    if (t.heading <= 0) {
        Msg::info(QStringLiteral("Select Head of Test"), this);
        CmbHOT->setFocus();
        return false;
    }
    if (!mayWriteNow(this))
        return false;
    try {
        // The order of the conditions matters: a changed test skips the name lookup, and the
        // question comes up just for a new test whose name is taken. Answering no leaves the boxes
        // as they are.
        if (t.srNo <= 0 && TestLibrary::nameTaken(db(), t.name) &&
            !Msg::ask(QStringLiteral("Test Code already exists! Do you want to add again?"), this))
            return false;
        TestLibrary::saveTest(db(), t, editor());
    } catch (const QcRefusal& r) {
        Msg::info(r.message(), this);
        return false;
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The test was not saved.\n%1").arg(e.message()), this);
        return false;
    }
    Msg::info(QStringLiteral("Test Saved Successfully"), this);
    clearTest();
    CmbHOT->setFocus();
    return true;
}

// Row -1, which the grid reports when no cell is current, is turned away like the blank last row.
bool TestMst::loadRow(int row)
{
    if (row < 0 || row >= m_tests.size())
        return false; // the empty last row
    const auto& t = m_tests[row];
    LblDSrNo->setText(QString::number(t.srNo));
    m_loadedVersion = t.version;
    selectByItemData(CmbHOT, t.heading);
    TxtTName->setText(t.name);
    TxtTNVal->setPlainText(t.limits);
    m_loaded = true;
    m_modifyPressed = false;
    CmdModify->setEnabled(mayEdit());
    // Must come after setText above, whose handler may have enabled Save while m_loaded was still
    // false.
    CmdSDAT->setEnabled(false);
    if (mayEdit())
        CmdModify->setFocus();
    return true;
}

// Expects a loaded test; the button that leads here is enabled by loadRow alone. From now on the
// name's handler governs Save again.
void TestMst::modify()
{
    if (!mayEdit())
        return;
    m_modifyPressed = true;
    CmdModify->setEnabled(false);
    CmdSDAT->setEnabled(!TxtTName->text().trimmed().isEmpty());
    TxtTName->setFocus();
}

// Returning true swallows the key, even when addHeading or loadRow did nothing, so the widget does
// not act on it as well. Key_Enter is the keypad's key.
bool TestMst::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((watched == CmbHOT || watched == CmbHOT->lineEdit()) && k->key() == Qt::Key_F2) {
            addHeading();
            return true;
        }
        if (watched == DTAGrid && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            loadRow(DTAGrid->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarex
