/*
 * Runs the screen that keeps the test specifications of materials: choosing a material lists its
 * specifications, loading one lists its tests, and the test fields edit one test at a time.
 * LblSrNo and LblTSrNo hold the numbers of the loaded specification and test; an empty label means
 * a new entry. m_specs, m_tests and m_listRows run row for row with MstGrid, DTAGrid and MstLGrid,
 * so a grid row indexes its list directly. Changes go through SpecificationStore, which may answer
 * with a new specification that the screen then loads. A frame laid over the screen lists all
 * specifications for printing.
 */
#include "qc_analysis/AnalyticalTestMst.h"
#include "frame/DateBox.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "masters/CodeListForm.h" // twipsToPixels
#include "masters/MasterRules.h"
#include "qc_analysis/QcForms.h"
#include "qc_analysis/SpecificationPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>

namespace tarex {

namespace {
QPushButton* button(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = named(new QPushButton(caption, parent), name);
    // In a dialog an auto-default button takes the Enter key pressed in a field. Switched off,
    // Enter is left to the field handling set up in buildControls.
    b->setAutoDefault(false);
    return b;
}

QPlainTextEdit* textArea(const char* name, QWidget* parent, int lines)
{
    auto* t = named(new QPlainTextEdit(parent), name);
    t->setTabChangesFocus(true); // Enter makes a new line, Tab goes on
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The height is fixed from the font: with a line spacing of 17 pixels, 3 lines give 17 * 3 +
    // 12 = 63 pixels. Longer text scrolls.
    t->setFixedHeight(t->fontMetrics().lineSpacing() * lines + 12);
    return t;
}

// Lays a grid out: headings, widths in twips (0 hides the column).
void layOut(QTableWidget* grid, const QStringList& headings, const QList<int>& twips)
{
    grid->setColumnCount(int(headings.size()));
    grid->setHorizontalHeaderLabels(headings);
    // Widths go with headings by position, so both lists must be changed together. A hidden column
    // keeps its place and its cells, which is why the row builders fill it too.
    for (int c = 0; c < twips.size(); ++c) {
        grid->setColumnHidden(c, twips[c] == 0);
        if (twips[c] > 0)
            grid->setColumnWidth(c, twipsToPixels(twips[c], grid));
    }
    grid->verticalHeader()->hide();
}

// Writes rows of cells, then the empty last row.
void fillRows(QTableWidget* grid, const QList<QStringList>& rows)
{
    grid->clearContents();
    // The extra row has no items and no entry in the list behind the grid. With 4 rows of data the
    // grid has 5, numbered 0 to 4, and row 4 is turned away by loadSpecification, loadTest and
    // markForPrint. Code that walks the cells must allow for item() giving null there.
    grid->setRowCount(int(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
}

// An invalid date becomes an empty cell.
QString shownDate(const QDate& d) { return d.isValid() ? formatDate(d) : QString(); }

QString testCount(int n) { return n == 1 ? QStringLiteral("1 test") : QStringLiteral("%1 tests").arg(n); }

// What a copy did, as the user reads it: how many tests were copied, and why none was.
QString copyMessage(const TestChange& c, const QString& from, const QString& to)
{
    const QString between = QStringLiteral("\n") + from + QStringLiteral("\n to \n") + to;
    // The two counts choose the text. 3 copied and 0 skipped say that all were copied; 3 and 2 add
    // that 2 were already there; 0 and 2 say that every test was there; 0 and 0 say that the
    // source has none. The order matters: the later cases rely on the earlier ones having
    // returned.
    if (c.copied > 0 && c.skipped == 0)
        return QStringLiteral("All Tests Successfully copy from ") + between + QStringLiteral("\n\n") + testCount(c.copied) +
               QStringLiteral(" copied.");
    if (c.copied > 0)
        return testCount(c.copied) + QStringLiteral(" copied from ") + between + QStringLiteral("\n\n") +
               testCount(c.skipped) + QStringLiteral(" already in the specification, not copied again.");
    if (c.skipped > 0)
        return QStringLiteral("No test copied from ") + between +
               QStringLiteral("\n\nEvery test is already in the specification.");
    return QStringLiteral("No test copied from ") + between + QStringLiteral("\n\nThe chosen specification has no tests.");
}
QString trueFalse(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Turns the test library into rows for TGrid. The keys are the names that TGrid's columns and its
// onChosen handler read in buildControls, so a key renamed here has to be renamed there too.
QList<QVariantMap> libraryRows(Db& db)
{
    QList<QVariantMap> out;
    for (const auto& t : TestLibrary::tests(db, true))
        out.append({{QStringLiteral("srno"), t.srNo},
                    {QStringLiteral("testnm"), t.name},
                    {QStringLiteral("hotcd"), t.heading},
                    {QStringLiteral("cd"), t.headingText},
                    {QStringLiteral("tnv"), t.limits}});
    return out;
}
} // namespace

AnalyticalTestMst::AnalyticalTestMst(Db* catalog, QWidget* parent) : QWidget(parent), m_db(catalog)
{
    setObjectName(QStringLiteral("AnalyticalTestMst"));
    setWindowTitle(QStringLiteral("Analytical Test Report Master"));
    buildControls();
    // Must follow buildControls, because it writes to the controls and look-up lists made there.
    // It also reads the server's date and the lists, so opening the screen already uses the
    // database.
    clearScreen();
}

// Asked at each use and not kept: a connection given to the constructor wins, and a null one means
// the session's catalog connection of that moment.
Db& AnalyticalTestMst::db() { return m_db ? *m_db : session().catalogConn(); }

// Reads the session's level at each call, so a changed level counts at the next check and not only
// when the screen is opened again.
bool AnalyticalTestMst::mayEdit() const { return MasterRules::mayEdit(sessionLevelNow()); }

// Makes the controls, places them, then connects them, and the order carries weight. The look-up
// lists come after the fields they attach to, the tab order after the widgets it names, and the
// Enter handling after the look-up lists it hides.
void AnalyticalTestMst::buildControls()
{
    // ---- header area
    TxtICode = named(new QLineEdit(this), "TxtICode");
    TxtIName = named(new QLineEdit(this), "TxtIName");
    for (QLineEdit* e : {TxtICode, TxtIName})
        upperCaseKeys(e);
    limitCharacters(TxtICode, 10);
    limitCharacters(TxtIName, 100);
    MstGrid = new QTableWidget(this);
    setupRowGrid(MstGrid, QStringLiteral("MstGrid"));
    // listMaterialSpecifications builds its rows in this column order. Code, Material Name and
    // De-Act have width 0 but still take their places.
    layOut(MstGrid,
           {QStringLiteral("Mst_No"), QStringLiteral("Code"), QStringLiteral("Material Name"), QStringLiteral("Type"),
            QStringLiteral("Active From"), QStringLiteral("De-Act"), QStringLiteral("De-Active on"),
            QStringLiteral("Specification No.")},
           {1000, 0, 0, 900, 1150, 0, 1150, 2500});
    MstGrid->horizontalHeader()->setStretchLastSection(true);
    MstGrid->setMinimumHeight(110);
    LblSrNo = named(new QLabel(this), "LblSrNo");
    MskActDt = named(new QLineEdit(this), "MskActDt");
    MskDActDt = named(new QLineEdit(this), "MskDActDt");
    for (QLineEdit* d : {MskActDt, MskDActDt}) {
        setupDateBox(d);
        d->setMaximumWidth(110);
    }
    ChkIA = named(new QCheckBox(QStringLiteral("De-Active Dt :"), this), "ChkIA");
    TxtMstRefno = named(new QLineEdit(this), "TxtMstRefno");
    limitCharacters(TxtMstRefno, SpecificationStore::kReferenceLength);
    LstTSub = named(new QListWidget(this), "LstTSub");
    LstTSub->setSelectionMode(QAbstractItemView::SingleSelection);
    LstTSub->setMaximumHeight(90);
    CmbPMode = named(new QComboBox(this), "CmbPMode");
    CmdNew = button(QStringLiteral("New"), "CmdNew", this);
    CmdModify = button(QStringLiteral("Modify"), "CmdModify", this);
    CmdSave = button(QStringLiteral("Save"), "CmdSave", this);
    CmdList = button(QStringLiteral("List"), "CmdList", this);
    CmdCopy = button(QStringLiteral("Copy"), "CmdCopy", this);
    TxtCICode = named(new QLineEdit(this), "TxtCICode");
    TxtCIName = named(new QLineEdit(this), "TxtCIName");
    for (QLineEdit* e : {TxtCICode, TxtCIName})
        upperCaseKeys(e);
    limitCharacters(TxtCICode, 10);
    CmbMst = named(new QComboBox(this), "CmbMst");
    // The entries made by fillCopySources are padded with blanks, which line up only in a font of
    // fixed pitch.
    QFont fixedPitch(QStringLiteral("Monospace"));
    fixedPitch.setStyleHint(QFont::TypeWriter);
    CmbMst->setFont(fixedPitch);
    CmbMst->setMinimumContentsLength(36);
    CmdClose = button(QStringLiteral("&Close"), "CmdClose", this);

    auto* head = new QGroupBox(this);
    auto* hg = new QGridLayout(head);
    hg->addWidget(new QLabel(QStringLiteral("RM/PM Material  :"), head), 0, 0, Qt::AlignRight);
    hg->addWidget(TxtICode, 0, 1);
    hg->addWidget(TxtIName, 0, 2, 1, 2);
    hg->addWidget(CmbPMode, 0, 4);
    hg->addWidget(new QLabel(QStringLiteral("Searching starts after 3 characters type"), head), 1, 2);
    hg->addWidget(new QLabel(QStringLiteral("Double click to load entry>>>"), head), 2, 0, Qt::AlignRight | Qt::AlignTop);
    hg->addWidget(MstGrid, 2, 1, 5, 3);
    hg->addWidget(new QLabel(QStringLiteral("Mst_No : "), head), 2, 4, Qt::AlignRight);
    hg->addWidget(LblSrNo, 2, 5);
    hg->addWidget(new QLabel(QStringLiteral("Specification No. : "), head), 3, 4, Qt::AlignRight);
    hg->addWidget(TxtMstRefno, 3, 5, 1, 2);
    hg->addWidget(new QLabel(QStringLiteral("Active From Dt : "), head), 4, 4, Qt::AlignRight);
    hg->addWidget(MskActDt, 4, 5);
    hg->addWidget(ChkIA, 5, 4, Qt::AlignRight);
    hg->addWidget(MskDActDt, 5, 5);
    hg->addWidget(LstTSub, 2, 7, 4, 1);
    auto* hb = new QHBoxLayout;
    for (QPushButton* b : {CmdNew, CmdModify, CmdSave, CmdList})
        hb->addWidget(b);
    hg->addLayout(hb, 6, 4, 1, 4);
    hg->addWidget(new QLabel(QStringLiteral("Copy From RM/PM Material  :"), head), 7, 0, Qt::AlignRight);
    hg->addWidget(TxtCICode, 7, 1);
    hg->addWidget(TxtCIName, 7, 2, 1, 2);
    hg->addWidget(CmbMst, 7, 4, 1, 3);
    hg->addWidget(CmdCopy, 7, 7);
    hg->setColumnStretch(2, 1);

    // ---- test area
    LblTSrNo = named(new QLabel(this), "LblTSrNo");
    // Hidden from the user, but it carries the number of the loaded test, which applyTestButtons,
    // saveTest and deleteTest read from it.
    LblTSrNo->hide();
    TxtSeq = named(new QLineEdit(this), "TxtSeq");
    digitKeysOnly(TxtSeq);
    limitCharacters(TxtSeq, 6);
    TxtMAN = named(new QLineEdit(this), "TxtMAN");
    TxtMAC = named(new QLineEdit(this), "TxtMAC");
    limitCharacters(TxtMAN, 100);
    limitCharacters(TxtMAC, 100);
    ChkBx = named(new QCheckBox(QStringLiteral("Big Box Open in Reporting"), this), "ChkBx");
    CmbHOT = named(new QComboBox(this), "CmbHOT");
    TxtTUnit = named(new QLineEdit(this), "TxtTUnit");
    limitCharacters(TxtTUnit, 50);
    TxtTName = named(new QLineEdit(this), "TxtTName");
    limitCharacters(TxtTName, TestLibrary::kNameLength);
    TxtTLL = named(new QLineEdit(this), "TxtTLL");
    TxtTUL = named(new QLineEdit(this), "TxtTUL");
    for (QLineEdit* l : {TxtTLL, TxtTUL}) {
        decimalKeysOnly(l);
        limitCharacters(l, 20);
    }
    TxtTDVR = textArea("TxtTDVR", this, 3);
    TxtTNVal = textArea("TxtTNVal", this, 3);
    TxtRem = textArea("TxtRem", this, 2);
    DTAGrid = new QTableWidget(this);
    setupRowGrid(DTAGrid, QStringLiteral("DTAGrid"));
    layOut(DTAGrid,
           {QStringLiteral("Sr"), QStringLiteral("SEQ"), QStringLiteral("HOTSr"), QStringLiteral("Heading"), QString(),
            QStringLiteral("Test Name"), QStringLiteral("Machine Name"), QStringLiteral("Machine Code"),
            QStringLiteral("Default value for result"), QStringLiteral("Unit"), QStringLiteral("Lower"),
            QStringLiteral("Upper"), QStringLiteral("Normal Result"), QStringLiteral("Big Text Box"),
            QStringLiteral("Remark")},
           {800, 500, 0, 1500, 0, 2500, 0, 0, 2500, 1000, 0, 0, 2500, 0, 1500});
    DTAGrid->horizontalHeader()->setStretchLastSection(true);
    DTAGrid->setMinimumHeight(140);
    CmdNDAT = button(QStringLiteral("&New"), "CmdNDAT", this);
    CmdMDAT = button(QStringLiteral("&Modify"), "CmdMDAT", this);
    CmdSDAT = button(QStringLiteral("&Save"), "CmdSDAT", this);
    CmdDDAT = button(QStringLiteral("&Delete"), "CmdDDAT", this);

    auto* tests = new QGroupBox(QStringLiteral("Detail Protocol Test Entry"), this);
    auto* tg = new QGridLayout(tests);
    tg->addWidget(new QLabel(QStringLiteral("Seq No :"), tests), 0, 0, Qt::AlignRight);
    tg->addWidget(TxtSeq, 0, 1);
    tg->addWidget(new QLabel(QStringLiteral("Machine Name :"), tests), 0, 2, Qt::AlignRight);
    tg->addWidget(TxtMAN, 0, 3);
    tg->addWidget(new QLabel(QStringLiteral("Machine Code :"), tests), 0, 4, Qt::AlignRight);
    tg->addWidget(TxtMAC, 0, 5);
    tg->addWidget(ChkBx, 0, 6);
    tg->addWidget(new QLabel(QStringLiteral("Heading of  Test :"), tests), 1, 0, Qt::AlignRight);
    tg->addWidget(CmbHOT, 1, 1, 1, 3);
    tg->addWidget(new QLabel(QStringLiteral("Unit :"), tests), 1, 4, Qt::AlignRight);
    tg->addWidget(TxtTUnit, 1, 5);
    tg->addWidget(new QLabel(QStringLiteral("Test Name :"), tests), 2, 0, Qt::AlignRight);
    tg->addWidget(TxtTName, 2, 1, 1, 3);
    tg->addWidget(new QLabel(QStringLiteral("Lower Limit :"), tests), 2, 4, Qt::AlignRight);
    tg->addWidget(TxtTLL, 2, 5);
    tg->addWidget(new QLabel(QStringLiteral("Upper Limit :"), tests), 2, 6, Qt::AlignRight);
    tg->addWidget(TxtTUL, 2, 7);
    auto* unitHint = new QLabel(QStringLiteral("Unit like as %, nm For Numerical Value like as 95.00 to 101.00 etc. From "
                                               "this you will see protocol test value hight or low"),
                                tests);
    unitHint->setWordWrap(true); // the screen fits a 1280-pixel display
    tg->addWidget(unitHint, 3, 4, 1, 4);
    tg->addWidget(new QLabel(QStringLiteral("Default Value for Result :\n* Shown in Analytical Test Report as Dropdown "
                                            "Help list"),
                             tests),
                  4, 0, 1, 2, Qt::AlignRight | Qt::AlignTop);
    tg->addWidget(TxtTDVR, 4, 2, 1, 2);
    tg->addWidget(new QLabel(QStringLiteral("Limit Value :"), tests), 4, 4, Qt::AlignRight | Qt::AlignTop);
    tg->addWidget(TxtTNVal, 4, 5, 1, 3);
    tg->addWidget(new QLabel(QStringLiteral("(Press Tab for go to next)"), tests), 5, 2);
    tg->addWidget(new QLabel(QStringLiteral("(Press Tab for go to next)"), tests), 5, 5);
    tg->addWidget(new QLabel(QStringLiteral("Remark :"), tests), 6, 0, Qt::AlignRight | Qt::AlignTop);
    tg->addWidget(TxtRem, 6, 1, 1, 5);
    auto* tb = new QHBoxLayout;
    for (QPushButton* b : {CmdNDAT, CmdMDAT, CmdSDAT, CmdDDAT})
        tb->addWidget(b);
    tg->addLayout(tb, 6, 6, 1, 2);
    tg->addWidget(new QLabel(QStringLiteral("Double click from bellow list to view in details"), tests), 7, 0, 1, 4);
    tg->addWidget(DTAGrid, 8, 0, 1, 8);
    tg->setColumnStretch(3, 1);
    tg->setColumnStretch(5, 1);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(head);
    outer->addWidget(tests, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(CmdClose);
    outer->addLayout(bottom);

    // ---- list frame, laid over the screen on demand
    FraList = named(new QGroupBox(QStringLiteral("Analytical Test Report Master List"), this), "FraList");
    // The frame is in no layout and covers the controls beneath it, so it has to paint its own
    // background or they would show through. showList gives it its place and size.
    FraList->setAutoFillBackground(true);
    TxtSeaName = named(new QLineEdit(FraList), "TxtSeaName");
    CmdRefresh = button(QStringLiteral("&Refresh List"), "CmdRefresh", FraList);
    CmdFraClose = button(QStringLiteral("X"), "CmdFraClose", FraList);
    MstLGrid = new QTableWidget(FraList);
    setupRowGrid(MstLGrid, QStringLiteral("MstLGrid"));
    // Other methods use these positions as plain numbers: column 3 is the name that searchList
    // colours, and column 8 takes the "Y" that markForPrint sets and printMarkedSpecification
    // reads. A column put in before them shifts both.
    layOut(MstLGrid,
           {QStringLiteral("Sr."), QStringLiteral("Mst_No"), QStringLiteral("Code"), QStringLiteral("Material Name"),
            QStringLiteral("Type"), QStringLiteral("Active From"), QStringLiteral("De-Act"),
            QStringLiteral("De-Active on"), QStringLiteral("Print"), QString()},
           {600, 1000, 1000, 6000, 1000, 1150, 0, 1150, 800, 0});
    CmdPrint = button(QStringLiteral("&Print"), "CmdPrint", FraList);
    LblARMstNo = named(new QLabel(FraList), "LblARMstNo");
    DTAPrnGrid = new QTableWidget(FraList);
    setupRowGrid(DTAPrnGrid, QStringLiteral("DTAPrnGrid"));
    layOut(DTAPrnGrid,
           {QStringLiteral("Sr"), QStringLiteral("SEQ"), QStringLiteral("HOTSr"), QStringLiteral("Heading"), QString(),
            QStringLiteral("Protocols of Test"), QStringLiteral("Machine Name"), QStringLiteral("Machine Code"), QString(),
            QStringLiteral("Observation"), QStringLiteral("Unit"), QStringLiteral("Lower"), QStringLiteral("Upper"),
            QStringLiteral("Limits"), QStringLiteral("Big Text Box"), QStringLiteral("Remark"), QString(), QString()},
           {600, 500, 0, 2000, 0, 3500, 0, 0, 0, 0, 1000, 0, 0, 4000, 0, 0, 0, 0});
    DTAPrnGrid->horizontalHeader()->setStretchLastSection(true);
    auto* fl = new QVBoxLayout(FraList);
    auto* fs = new QHBoxLayout;
    fs->addWidget(new QLabel(QStringLiteral("Search by name :"), FraList));
    fs->addWidget(TxtSeaName, 1);
    fs->addWidget(CmdRefresh);
    fs->addWidget(CmdPrint);
    fs->addWidget(CmdFraClose);
    fl->addLayout(fs);
    fl->addWidget(new QLabel(QStringLiteral("* Double click from list to select for print \"Y\" and press print"), FraList));
    fl->addWidget(MstLGrid, 2);
    auto* fp = new QHBoxLayout;
    fp->addWidget(new QLabel(QStringLiteral("Mst_No : "), FraList));
    fp->addWidget(LblARMstNo, 1);
    fl->addLayout(fp);
    fl->addWidget(DTAPrnGrid, 1);
    fillRows(DTAPrnGrid, {});
    FraList->hide();

    // ---- look-up lists
    const int px = twipsToPixels(1000, this);
    NGrid = new LookupGrid(QStringLiteral("NGrid"), this);
    NGrid->setColumns({{QString(), QStringLiteral("itmcd"), px}, {QString(), QStringLiteral("itmnm"), 5 * px}});
    NGrid->setSource([this](bool byName) { return SpecificationStore::materials(db(), byName); });
    NGrid->setKeyFields(QStringLiteral("itmcd"), QStringLiteral("itmnm"));
    // The 3 matches the hint beside the name field that searching starts after 3 characters; the
    // two belong together.
    NGrid->setNarrowing(LookupGrid::Match::Contains, 3);
    NGrid->attach(TxtICode, TxtIName);
    // The cursor moves on to the specifications only when the material was accepted. After an
    // unknown code lookUpMaterial has already put it back in the code box.
    NGrid->onChosen = [this](const QVariantMap& r) {
        if (chooseMaterial(variantText(r.value(QStringLiteral("itmcd")))))
            MstGrid->setFocus();
    };
    CNGrid = new LookupGrid(QStringLiteral("CNGrid"), this);
    CNGrid->setColumns({{QString(), QStringLiteral("itmcd"), px}, {QString(), QStringLiteral("itmnm"), 5 * px}});
    CNGrid->setSource([this](bool byName) { return SpecificationStore::materials(db(), byName); });
    CNGrid->setKeyFields(QStringLiteral("itmcd"), QStringLiteral("itmnm"));
    CNGrid->attach(TxtCICode, TxtCIName);
    CNGrid->onChosen = [this](const QVariantMap& r) {
        if (chooseCopySource(variantText(r.value(QStringLiteral("itmcd")))))
            CmbMst->setFocus();
    };
    TGrid = new LookupGrid(QStringLiteral("TGrid"), this);
    TGrid->setColumns({{QString(), QStringLiteral("testnm"), 3 * px}, {QString(), QStringLiteral("cd"), 2 * px},
                       {QString(), QStringLiteral("tnv"), 3 * px}});
    TGrid->setSource([this](bool) { return libraryRows(db()); });
    TGrid->setKeyFields(QString(), QStringLiteral("testnm"));
    // A test has no code box, so the list is attached to the name alone and its code key is left
    // empty.
    TGrid->attach(nullptr, TxtTName);
    TGrid->onChosen = [this](const QVariantMap& r) {
        // Type-ahead is off while the name is set, so that text written by the program is not
        // taken for typing. The textChanged signal still reaches applyTestButtons, which opens
        // Save for the chosen test. Limits and heading from the library are a starting point:
        // saveTest reads the fields, so the user can change them first.
        TGrid->setTypeAheadEnabled(false);
        TxtTName->setText(variantText(r.value(QStringLiteral("testnm"))));
        TGrid->setTypeAheadEnabled(true);
        TxtTNVal->setPlainText(variantText(r.value(QStringLiteral("tnv"))));
        selectByItemData(CmbHOT, r.value(QStringLiteral("hotcd")));
        TxtTDVR->setFocus();
    };

    // ---- tab order: header, copy area, test area
    const QList<QWidget*> order{TxtICode, TxtIName,  MstGrid,  TxtMstRefno, MskActDt, ChkIA,    MskDActDt, LstTSub,
                                CmbPMode, CmdNew,    CmdModify, CmdSave,    CmdList,  TxtCICode, TxtCIName, CmbMst,
                                CmdCopy,  TxtSeq,    TxtMAN,   TxtMAC,      ChkBx,    CmbHOT,   TxtTUnit,  TxtTName,
                                TxtTLL,   TxtTUL,    TxtTDVR,  TxtTNVal,    TxtRem,   CmdNDAT,  CmdMDAT,   CmdSDAT,
                                CmdDDAT,  DTAGrid,   CmdClose};
    // The chain is linked pair by pair from the first widget to the last, so a new field has to be
    // put into the list at its place to be reached in order.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // ---- actions
    connect(CmdNew, &QPushButton::clicked, this, [this] {
        clearScreen();
        TxtICode->setFocus();
    });
    connect(CmdModify, &QPushButton::clicked, this, &AnalyticalTestMst::modify);
    connect(CmdSave, &QPushButton::clicked, this, &AnalyticalTestMst::saveHeader);
    connect(CmdList, &QPushButton::clicked, this, &AnalyticalTestMst::showList);
    connect(CmdRefresh, &QPushButton::clicked, this, &AnalyticalTestMst::showList);
    connect(CmdFraClose, &QPushButton::clicked, this, &AnalyticalTestMst::hideList);
    connect(CmdPrint, &QPushButton::clicked, this, &AnalyticalTestMst::printMarkedSpecification);
    connect(CmdCopy, &QPushButton::clicked, this, &AnalyticalTestMst::copyTests);
    connect(CmdNDAT, &QPushButton::clicked, this, &AnalyticalTestMst::newTest);
    connect(CmdMDAT, &QPushButton::clicked, this, &AnalyticalTestMst::modifyTest);
    connect(CmdSDAT, &QPushButton::clicked, this, &AnalyticalTestMst::saveTest);
    connect(CmdDDAT, &QPushButton::clicked, this, &AnalyticalTestMst::deleteTest);
    connect(CmdClose, &QPushButton::clicked, this, [this] { closeScreen(this); });
    // Save follows the test name whether it is typed or set by the program.
    connect(TxtTName, &QLineEdit::textChanged, this, [this] { applyTestButtons(); });
    connect(MstGrid, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { loadSpecification(r); });
    connect(DTAGrid, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { loadTest(r); });
    connect(MstLGrid, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { markForPrint(r); });
    // A click leaves the clicked type chosen even if it was chosen before, because saveHeader
    // refuses to save without one.
    connect(LstTSub, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        LstTSub->clearSelection();
        item->setSelected(true);
    });
    // eventFilter gives the three main grids Enter as a double click, and the widgets of the list
    // frame Escape. Enter in TxtSeaName is handled by FieldKeys further down.
    for (QWidget* w : {static_cast<QWidget*>(MstGrid), static_cast<QWidget*>(DTAGrid), static_cast<QWidget*>(MstLGrid),
                       static_cast<QWidget*>(TxtSeaName), static_cast<QWidget*>(DTAPrnGrid)})
        w->installEventFilter(this);

    FieldKeys* keys = FieldKeys::install(this);
    keys->attach(LstTSub);
    // The two material boxes of the header and of the copy area, and the test name: a blank box
    // keeps the cursor with its message; a code is looked up; a name closes its look-up list.
    const auto codeEnter = [this, keys](QLineEdit* box, std::function<bool(const QString&)> choose) {
        // The handler's result decides whether the cursor may leave: false keeps it in the box.
        // Box and function are captured by value because the handler runs long after codeEnter has
        // returned; nameEnter copies its blank text for the same reason.
        keys->onEnter(box, [this, box, choose] {
            if (box->text().trimmed().isEmpty()) {
                Msg::warn(QStringLiteral("Material Code not blank"), this);
                return false;
            }
            return choose(box->text());
        });
    };
    const auto nameEnter = [this, keys](QLineEdit* box, LookupGrid* list, const QString& blank) {
        keys->onEnter(box, [this, box, list, blank] {
            if (box->text().trimmed().isEmpty()) {
                Msg::info(blank, this);
                return false;
            }
            list->hide();
            return true;
        });
    };
    codeEnter(TxtICode, [this](const QString& code) { return chooseMaterial(code); });
    codeEnter(TxtCICode, [this](const QString& code) { return chooseCopySource(code); });
    nameEnter(TxtIName, NGrid, QStringLiteral("Material Name is not Blank...!"));
    nameEnter(TxtCIName, CNGrid, QStringLiteral("Material Name is not Blank...!"));
    nameEnter(TxtTName, TGrid, QStringLiteral("Test Name is not Blank...!"));
    // The false keeps the cursor in the search box, so another name can be typed at once.
    keys->onEnter(TxtSeaName, [this] {
        searchList();
        return false;
    });

    resize(1240, 760);
}

void AnalyticalTestMst::fillLists()
{
    // Both lists are read in one try, headings first: if the headings fail, the types are not read
    // either, and one message covers both. The mode list below is fixed and is filled in any case.
    try {
        fillCompDataList(CmbHOT, db(), TestLibrary::kHeadingList);
        fillCompDataList(LstTSub, db(), TestLibrary::kTestTypeList);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The test headings and types could not be read.\n%1").arg(e.message()), this);
    }
    CmbHOT->setCurrentIndex(-1);
    CmbPMode->clear();
    CmbPMode->addItems({QStringLiteral("FG"), QStringLiteral("RM"), QStringLiteral("PM")});
    // Index 1 is "RM", the starting value. chooseMaterial replaces it with the material's own
    // mode.
    CmbPMode->setCurrentIndex(1);
}

// Brings the screen to the state for a new specification: at opening, on New and after a saved
// header. LblSrNo and m_loadedDeactivated are reset before clearTestFields at the end, because
// that call lists tests by the label and sets buttons by the flag. The fields of the copy area
// keep their contents, so a source stays chosen.
void AnalyticalTestMst::clearScreen()
{
    TxtICode->clear();
    NGrid->setTypeAheadEnabled(false);
    TxtIName->clear();
    NGrid->setTypeAheadEnabled(true);
    LblSrNo->clear();
    m_specs.clear();
    m_materialName.clear();
    fillRows(MstGrid, {});
    // fillRows leaves one empty row; with no material chosen the grid is to show none.
    MstGrid->setRowCount(0);
    try {
        // A new specification starts from the server's date. If the server cannot be asked, the
        // computer's date stands in without a message, so clearing the screen goes on.
        setDateBox(MskActDt, db().serverNow().date());
    } catch (const DbError&) {
        setDateBox(MskActDt, QDate::currentDate());
    }
    ChkIA->setChecked(false);
    MskDActDt->clear();
    TxtMstRefno->clear();
    fillLists();
    for (LookupGrid* g : {NGrid, CNGrid, TGrid})
        g->hide();
    m_modifyPressed = false;
    m_loadedDeactivated = false;
    const bool edit = mayEdit();
    CmdNew->setEnabled(true);
    CmdModify->setEnabled(false);
    // A new entry needs no Modify first, so Save opens for any level that may edit.
    CmdSave->setEnabled(edit);
    CmdCopy->setEnabled(edit);
    clearTestFields();
}

// Refills m_specs and MstGrid together for the code in TxtICode. m_materialName must be set
// before, since it goes into the rows. After a failed read the list is empty and the grid has only
// its empty row. References into m_specs do not survive this call.
void AnalyticalTestMst::listMaterialSpecifications()
{
    try {
        m_specs = SpecificationStore::ofMaterial(db(), TxtICode->text());
    } catch (const DbError& e) {
        m_specs.clear();
        Msg::error(QStringLiteral("The specifications could not be read.\n%1").arg(e.message()), this);
    }
    QList<QStringList> rows;
    for (const Specification& s : m_specs)
        rows.append({s.number, s.material, m_materialName, s.testType, shownDate(s.activeFrom), trueFalse(s.deactivated),
                     s.deactivated ? shownDate(s.deactivatedOn) : QString(), s.reference});
    fillRows(MstGrid, rows);
}

// Shared by the header and the copy area. An unknown code and a failed read both return nothing,
// but they treat the box differently: the unknown code is cleared and the cursor put back, while
// after a database error the text stays, so that Enter can try it again.
std::optional<QVariantMap> AnalyticalTestMst::lookUpMaterial(QLineEdit* box, const QString& code)
{
    std::optional<QVariantMap> item;
    try {
        item = SpecificationStore::material(db(), code);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The material could not be read.\n%1").arg(e.message()), this);
        return std::nullopt;
    }
    if (!item) {
        Msg::warn(QStringLiteral("Material code not valid."), this);
        box->clear();
        box->setFocus();
    }
    return item;
}

// Takes a code from NGrid or from Enter in the code box. On false nothing here has changed beyond
// what lookUpMaterial did to the box. On success the box shows the stored code, trimmed, and not
// the text as typed.
bool AnalyticalTestMst::chooseMaterial(const QString& code)
{
    const auto item = lookUpMaterial(TxtICode, code);
    if (!item)
        return false;
    const QString itmcd = variantText(item->value(QStringLiteral("itmcd"))).trimmed();
    // The specification loaded before belongs to the material it was loaded with: choosing another
    // material lets it go, so that no test can be saved into it under the new material's name.
    if (!LblSrNo->text().isEmpty() && itmcd != TxtICode->property("loaded").toString()) {
        LblSrNo->clear();
        m_loadedDeactivated = false;
        m_modifyPressed = false;
        CmdModify->setEnabled(false);
        CmdSave->setEnabled(mayEdit());
        clearTestFields();
    }
    TxtICode->setText(itmcd);
    m_materialName = variantText(item->value(QStringLiteral("itmnm")));
    // findText gives -1 for a mode that the list lacks, and the mode then stays as it was.
    const int mode = CmbPMode->findText(variantText(item->value(QStringLiteral("mode"))).trimmed());
    if (mode >= 0)
        CmbPMode->setCurrentIndex(mode);
    NGrid->setTypeAheadEnabled(false);
    TxtIName->setText(m_materialName);
    NGrid->setTypeAheadEnabled(true);
    NGrid->hide();
    listMaterialSpecifications();
    return true;
}

// Loads a row of m_specs into the header, for a double click, for Enter or after a replacement. s
// refers into m_specs and is used to the end, so nothing called from here may refill that list.
// LblSrNo and m_loadedDeactivated must be set before clearTestFields, which lists the tests by the
// one and sets the buttons by the other.
bool AnalyticalTestMst::loadSpecification(int row)
{
    if (row < 0 || row >= m_specs.size())
        return false; // the empty last row
    const Specification& s = m_specs[row];
    LblSrNo->setText(s.number);
    // Remembers the material of the loaded specification apart from the text in TxtICode, which
    // the user can overwrite. chooseMaterial compares with it: the same code keeps the loaded
    // specification, another lets it go.
    TxtICode->setProperty("loaded", s.material);
    setDateBox(MskActDt, s.activeFrom);
    ChkIA->setChecked(s.deactivated);
    TxtMstRefno->setText(s.reference);
    LstTSub->clearSelection();
    // The stored type is matched by its text. If the list lacks it, nothing is selected, and
    // saveHeader asks for a type before it saves.
    for (int i = 0; i < LstTSub->count(); ++i)
        if (LstTSub->item(i)->text() == s.testType) {
            LstTSub->item(i)->setSelected(true);
            LstTSub->setCurrentRow(i);
        }
    m_loadedDeactivated = s.deactivated;
    // Kept as read and handed back to the store when saveHeader changes or de-activates this
    // specification.
    m_loadedVersion = s.version;
    m_modifyPressed = false;
    // A de-activated specification is only for viewing: both header buttons go off here, and
    // testsOpen closes the test buttons through m_loadedDeactivated.
    if (s.deactivated) {
        setDateBox(MskDActDt, s.deactivatedOn);
        CmdModify->setEnabled(false);
        CmdSave->setEnabled(false);
    } else {
        MskDActDt->clear();
        const QString level = sessionLevelNow(); // one read of the registry for both buttons
        CmdModify->setEnabled(MasterRules::mayEdit(level));
        // Levels that must press Modify first get Save only through modify(); other editing levels
        // can save at once.
        CmdSave->setEnabled(MasterRules::mayEdit(level) && !MasterRules::mustModifyFirst(level));
    }
    clearTestFields();
    if (!s.deactivated)
        TxtSeq->setFocus();
    return true;
}

// Opens Save for the loaded specification and records the press, which saveHeader passes on to the
// store. The conditions are tested here as well as on the button, so a direct call does nothing
// for a reader, an empty number or a de-activated specification.
void AnalyticalTestMst::modify()
{
    if (!mayEdit() || LblSrNo->text().isEmpty() || m_loadedDeactivated)
        return;
    m_modifyPressed = true;
    CmdModify->setEnabled(false);
    CmdSave->setEnabled(true);
    TxtMstRefno->setFocus();
}

QString AnalyticalTestMst::selectedTestType() const
{
    const auto chosen = LstTSub->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->text();
}

// Checks the fields, then writes in one of three ways: without a loaded number it creates a
// specification, with the box ticked it de-activates the loaded one, and otherwise it changes the
// reference. For a loaded specification the material, type and active-from date are not sent to
// the store, though a type must still be selected. On false the entries stay on the screen to be
// corrected.
bool AnalyticalTestMst::saveHeader()
{
    if (!CmdSave->isEnabled())
        return false;
    if (TxtICode->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Please select the RM/PM material"), this);
        TxtIName->setFocus();
        return false;
    }
    if (TxtMstRefno->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Please fill the specification no."), this);
        TxtMstRefno->setFocus();
        return false;
    }
    if (ChkIA->isChecked() && !dateBoxDate(MskDActDt).isValid()) {
        Msg::info(QStringLiteral("Please enter proper date of de-activation."), this);
        MskDActDt->setFocus();
        return false;
    }
    if (selectedTestType().isEmpty()) {
        Msg::warn(QStringLiteral("Report type not selected!"), this);
        LstTSub->setFocus();
        return false;
    }
    const QString loaded = LblSrNo->text().trimmed();
    // Asked after the field checks and before the store is called, as in saveTest, deleteTest and
    // copyTests. A false ends the action with no message from this method.
    if (!mayWriteNow(this))
        return false;
    const CodeListEditor editor{sessionLevelNow(), session().userName, m_modifyPressed};
    try {
        if (loaded.isEmpty()) {
            // Only a new specification writes the active-from date, so only this branch demands a
            // valid one.
            if (!dateBoxDate(MskActDt).isValid()) {
                Msg::info(QStringLiteral("Please enter proper active from date."), this);
                MskActDt->setFocus();
                return false;
            }
            Specification s;
            s.material = TxtICode->text().trimmed();
            s.activeFrom = dateBoxDate(MskActDt);
            s.testType = selectedTestType();
            s.reference = TxtMstRefno->text();
            SpecificationStore::create(db(), s, editor);
        } else if (ChkIA->isChecked()) {
            SpecificationStore::deactivate(db(), loaded, m_loadedVersion, dateBoxDate(MskDActDt), TxtMstRefno->text(), editor);
        } else {
            SpecificationStore::changeReference(db(), loaded, m_loadedVersion, TxtMstRefno->text(), editor);
        }
    } catch (const QcRefusal& r) {
        Msg::warn(r.message(), this);
        return false;
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The specification was not saved.\n%1").arg(e.message()), this);
        return false;
    }
    // Empties LblSrNo too, so the next Save creates a specification and does not change this one
    // again.
    clearScreen();
    TxtICode->setFocus();
    return true;
}

// ---- test area

bool AnalyticalTestMst::testsOpen() const { return mayEdit() && !m_loadedDeactivated; }

// Works out the test buttons from the current state: the rights and the loaded specification
// through testsOpen, the loaded test through LblTSrNo, and the name field. New stays open to
// everyone because it only empties the fields. Save does not wait for Modify; the pressed flag
// only switches Modify off here. A method that changes any of this state has to call it
// afterwards.
void AnalyticalTestMst::applyTestButtons()
{
    const bool open = testsOpen();
    const bool row = !LblTSrNo->text().isEmpty();
    CmdNDAT->setEnabled(true);
    CmdSDAT->setEnabled(open && !TxtTName->text().trimmed().isEmpty());
    CmdMDAT->setEnabled(open && row && !m_testModifyPressed);
    CmdDDAT->setEnabled(open);
}

// Reads the tests of the specification in LblSrNo afresh, so it serves after a load, a save, a
// deletion or a copy. m_tests is emptied first: without a number, or after a failed read, the list
// and grid hold no tests and no old one can be loaded from them.
void AnalyticalTestMst::showSpecificationTests()
{
    m_tests.clear();
    const QString number = LblSrNo->text().trimmed();
    // The bold row of MstGrid shows which specification the tests below belong to.
    for (int r = 0; r < m_specs.size(); ++r)
        for (int c = 0; c < MstGrid->columnCount(); ++c)
            if (QTableWidgetItem* it = MstGrid->item(r, c)) {
                QFont f = it->font();
                f.setBold(!number.isEmpty() && m_specs[r].number == number);
                it->setFont(f);
            }
    if (!number.isEmpty()) {
        try {
            m_tests = SpecificationStore::tests(db(), number);
        } catch (const DbError& e) {
            Msg::error(QStringLiteral("The tests could not be read.\n%1").arg(e.message()), this);
        }
    }
    QList<QStringList> rows;
    for (int i = 0; i < m_tests.size(); ++i) {
        const SpecTest& t = m_tests[i];
        // The first cell is only the position in the list, counted from 1 at each refill. The
        // test's own number, t.srNo, stands in the hidden column 4.
        rows.append({QString::number(i + 1), QString::number(t.seq), QString::number(t.heading), t.headingText,
                     QString::number(t.srNo), t.name, t.machineName, t.machineCode, t.defaults, t.unit, t.lower, t.upper,
                     t.limits, trueFalse(t.bigBox), t.remark});
    }
    fillRows(DTAGrid, rows);
    DTAGrid->scrollToBottom();
}

// Leaves no test loaded, so that the next Save enters a new one. Clearing the name already runs
// applyTestButtons through its signal, before the Modify flag is reset; the call at the end
// settles the buttons.
void AnalyticalTestMst::clearTestFields()
{
    LblTSrNo->clear();
    try {
        // The headings are read again at each clearing, so one added in the meantime can be chosen
        // without opening the screen anew.
        fillCompDataList(CmbHOT, db(), TestLibrary::kHeadingList);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The test headings could not be read.\n%1").arg(e.message()), this);
    }
    CmbHOT->setCurrentIndex(-1);
    TGrid->setTypeAheadEnabled(false);
    for (QLineEdit* e : {TxtTName, TxtTUnit, TxtTLL, TxtTUL, TxtSeq, TxtMAN, TxtMAC})
        e->clear();
    TGrid->setTypeAheadEnabled(true);
    TGrid->hide();
    for (QPlainTextEdit* t : {TxtTDVR, TxtTNVal, TxtRem})
        t->clear();
    ChkBx->setChecked(false);
    m_testModifyPressed = false;
    showSpecificationTests();
    applyTestButtons();
}

void AnalyticalTestMst::newTest()
{
    clearTestFields();
    TxtSeq->setFocus();
}

// Fills the fields from m_tests without asking the database again, so they show the test as it was
// last listed. The version kept with it goes back to the store in saveTest or deleteTest.
bool AnalyticalTestMst::loadTest(int row)
{
    if (row < 0 || row >= m_tests.size())
        return false; // the empty last row
    const SpecTest& t = m_tests[row];
    LblTSrNo->setText(QString::number(t.srNo));
    m_testVersion = t.version;
    selectByItemData(CmbHOT, t.heading);
    TGrid->setTypeAheadEnabled(false);
    TxtTName->setText(t.name);
    TGrid->setTypeAheadEnabled(true);
    TxtTDVR->setPlainText(t.defaults);
    TxtTUnit->setText(t.unit);
    TxtTLL->setText(t.lower);
    TxtTUL->setText(t.upper);
    TxtTNVal->setPlainText(t.limits);
    TxtSeq->setText(QString::number(t.seq));
    TxtMAC->setText(t.machineCode);
    TxtMAN->setText(t.machineName);
    ChkBx->setChecked(t.bigBox);
    TxtRem->setPlainText(t.remark);
    m_testModifyPressed = false;
    applyTestButtons();
    TxtSeq->setFocus();
    return true;
}

void AnalyticalTestMst::modifyTest()
{
    m_testModifyPressed = true;
    applyTestButtons();
    // applyTestButtons keeps Save closed while the name is empty. Here it opens on the rights
    // alone, and saveTest then asks for the missing name with a message.
    CmdSDAT->setEnabled(testsOpen());
}

// The number comes from the last write and is not in m_specs yet, so the list is read again before
// the row is looked for. The argument must not refer into m_specs, because the first call replaces
// that list.
void AnalyticalTestMst::showSpecificationLoaded(const QString& number)
{
    listMaterialSpecifications();
    for (int r = 0; r < m_specs.size(); ++r)
        if (m_specs[r].number == number) {
            loadSpecification(r);
            return;
        }
}

// Tests of a specification used by reports stay as they are, and the change goes into a new
// specification instead. The screen must then move to it, or the next change would go to the
// de-activated one. Callers run this before their own refresh, so that the refresh finds the new
// number in LblSrNo. Without a replacement it does nothing.
void AnalyticalTestMst::reportReplacement(const TestChange& change)
{
    if (!change.newSpecification)
        return;
    Msg::info(QStringLiteral("The specification %1 is used by analytical reports, so its tests stay as they are.\n"
                             "The change was saved in the new specification %2, and %1 was de-activated.")
                  .arg(change.replaced, change.specification),
              this);
    showSpecificationLoaded(change.specification);
}

// Saves a new or a loaded test along the same path. The checks follow the order of work: material,
// specification, heading, name, each putting the cursor where the entry is missing. The button's
// state is asked first, so a direct call keeps to the same rights. After a refusal or a failed
// write the fields stay filled for another try.
bool AnalyticalTestMst::saveTest()
{
    if (!CmdSDAT->isEnabled())
        return false;
    if (TxtICode->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Please select the RM/PM material"), this);
        TxtIName->setFocus();
        return false;
    }
    if (LblSrNo->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Select Master No from list."), this);
        MstGrid->setFocus();
        return false;
    }
    const QVariant heading = selectedItemData(CmbHOT);
    if (heading.isNull()) {
        Msg::info(QStringLiteral("Select Head of Test"), this);
        CmbHOT->setFocus();
        return false;
    }
    if (TxtTName->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Enter test name"), this);
        TxtTName->setFocus();
        return false;
    }
    SpecTest t;
    // An empty label gives 0 for a new test, since toInt of an empty text is 0; a loaded test "12"
    // gives 12.
    t.srNo = LblTSrNo->text().toInt();
    t.version = m_testVersion;
    t.heading = heading.toInt();
    t.name = TxtTName->text();
    t.seq = int(leadingNumber(TxtSeq->text()));
    t.machineName = TxtMAN->text();
    t.machineCode = TxtMAC->text();
    t.defaults = TxtTDVR->toPlainText();
    t.unit = TxtTUnit->text();
    t.lower = TxtTLL->text();
    t.upper = TxtTUL->text();
    t.limits = TxtTNVal->toPlainText();
    t.bigBox = ChkBx->isChecked();
    t.remark = TxtRem->toPlainText();
    if (!mayWriteNow(this))
        return false;
    TestChange change;
    try {
        // The last value for the editor is a fixed true, where saveHeader passes m_modifyPressed,
        // so saving a test does not depend on the header's Modify button. deleteTest and copyTests
        // do the same.
        change = SpecificationStore::saveTest(db(), LblSrNo->text(), t, {sessionLevelNow(), session().userName, true});
    } catch (const QcRefusal& r) {
        Msg::info(r.message(), this);
        return false;
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The test was not saved.\n%1").arg(e.message()), this);
        return false;
    }
    reportReplacement(change);
    Msg::info(QStringLiteral("Test Saved Successfully"), this);
    // Empties the fields and lists the tests again, so that the saved one appears in DTAGrid and
    // the next can be entered at once.
    newTest();
    return true;
}

// Deletes the test loaded into the fields, not the row that happens to be current in DTAGrid: a
// test has to be loaded by double click or Enter first. The number and version sent to the store
// are the ones loadTest kept.
bool AnalyticalTestMst::deleteTest()
{
    if (LblTSrNo->text().isEmpty()) {
        Msg::info(QStringLiteral("Please select proper test to delete."), this);
        DTAGrid->setFocus();
        return false;
    }
    if (!Msg::ask(QStringLiteral("Are you sure to delete this test?"), this))
        return false;
    if (!mayWriteNow(this))
        return false;
    TestChange change;
    try {
        change = SpecificationStore::deleteTest(db(), LblSrNo->text(), LblTSrNo->text().toInt(), m_testVersion,
                                                {sessionLevelNow(), session().userName, true});
    } catch (const QcRefusal& r) {
        Msg::info(r.message(), this);
        return false;
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The test was not deleted.\n%1").arg(e.message()), this);
        return false;
    }
    reportReplacement(change);
    Msg::info(QStringLiteral("Test Deleted Successfully"), this);
    newTest();
    return true;
}

// ---- copy area

void AnalyticalTestMst::fillCopySources()
{
    // Emptied before the read, so a failed read leaves no entries of the material chosen before.
    CmbMst->clear();
    try {
        for (const Specification& s : SpecificationStore::ofMaterial(db(), TxtCICode->text())) {
            // Number 25 of type "IP" gives "25|IP", six blanks, "|" and the active-from date; a
            // de-activated one adds "-" and its end date. leftJustified pads to 8 characters and
            // does not cut a longer type. The number also goes along as item data, so copyTests
            // need not take the text apart.
            QString entry = s.number + QLatin1Char('|') + s.testType.leftJustified(8) + QLatin1Char('|') + shownDate(s.activeFrom);
            if (s.deactivated)
                entry += QLatin1Char('-') + shownDate(s.deactivatedOn);
            CmbMst->addItem(entry, s.number);
        }
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The specifications could not be read.\n%1").arg(e.message()), this);
    }
    // Offers the last specification of the list. With none the index is -1, nothing is chosen, and
    // copyTests returns without copying.
    CmbMst->setCurrentIndex(CmbMst->count() - 1);
}

// The counterpart of chooseMaterial for the source of a copy; it leaves the specification loaded
// in the header alone. m_copyName keeps the accepted name for the closing message, even if the
// name box is typed over later.
bool AnalyticalTestMst::chooseCopySource(const QString& code)
{
    const auto item = lookUpMaterial(TxtCICode, code);
    if (!item)
        return false;
    TxtCICode->setText(variantText(item->value(QStringLiteral("itmcd"))).trimmed());
    m_copyName = variantText(item->value(QStringLiteral("itmnm")));
    CNGrid->setTypeAheadEnabled(false);
    TxtCIName->setText(m_copyName);
    CNGrid->setTypeAheadEnabled(true);
    CNGrid->hide();
    fillCopySources();
    return true;
}

// Copies the tests of the specification chosen in CmbMst into the one loaded in the header. A
// chosen material is not enough: LblSrNo must hold the target's number.
bool AnalyticalTestMst::copyTests()
{
    if (TxtICode->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Please select the RM/PM material"), this);
        TxtIName->setFocus();
        return false;
    }
    if (LblSrNo->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Select Master No from list."), this);
        MstGrid->setFocus();
        return false;
    }
    const QString from = variantText(CmbMst->currentData()).trimmed();
    if (from.isEmpty())
        return false;
    if (!mayWriteNow(this))
        return false;
    TestChange change;
    try {
        change = SpecificationStore::copyTests(db(), from, LblSrNo->text(), {sessionLevelNow(), session().userName, true});
    } catch (const QcRefusal& r) {
        Msg::info(r.message(), this);
        return false;
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The tests were not copied.\n%1").arg(e.message()), this);
        return false;
    }
    reportReplacement(change);
    // When the copy went into the loaded specification itself, reportReplacement did nothing, and
    // this is where the new tests are read and shown.
    showSpecificationTests();
    Msg::info(copyMessage(change, m_copyName, TxtIName->text()), this);
    DTAGrid->setFocus();
    return true;
}

// ---- list frame

void AnalyticalTestMst::showList()
{
    // Serves both List and Refresh. The rows are built with an empty Print cell, so a mark set
    // before is gone after a refresh.
    try {
        m_listRows = SpecificationStore::all(db());
    } catch (const DbError& e) {
        m_listRows.clear();
        Msg::error(QStringLiteral("The specifications could not be read.\n%1").arg(e.message()), this);
    }
    QList<QStringList> rows;
    for (int i = 0; i < m_listRows.size(); ++i) {
        const Specification& s = m_listRows[i];
        rows.append({QString::number(i + 1), s.number, s.material, s.materialName, s.testType, shownDate(s.activeFrom),
                     trueFalse(s.deactivated), s.deactivated ? shownDate(s.deactivatedOn) : QString(), QString(),
                     s.materialMode});
    }
    fillRows(MstLGrid, rows);
    // The frame is placed by hand each time it is shown and does not follow a later resize. In a
    // window of 1240 by 760 it is at most 1240 - 16 = 1224 wide and 760 * 3 / 4 = 570 high.
    FraList->setGeometry(twipsToPixels(120, this), twipsToPixels(360, this),
                         qMin(width() - 16, twipsToPixels(14500, this)), height() * 3 / 4);
    FraList->show();
    FraList->raise();
    MstLGrid->setFocus();
    MstLGrid->setCurrentCell(0, 0);
}

void AnalyticalTestMst::hideList()
{
    FraList->hide();
    TxtICode->setFocus();
}

// Colours the matching names and hides no row, so the grid still runs level with m_listRows.
// "para" finds "PARACETAMOL", as case does not count. An empty search text matches nothing, and
// the same loop then turns all cells white again.
void AnalyticalTestMst::searchList()
{
    const QString text = TxtSeaName->text().trimmed();
    for (int r = 0; r < m_listRows.size(); ++r) {
        const bool match = !text.isEmpty() && m_listRows[r].materialName.contains(text, Qt::CaseInsensitive);
        for (int c = 0; c < MstLGrid->columnCount(); ++c)
            if (QTableWidgetItem* it = MstLGrid->item(r, c))
                it->setBackground(c == 3 && match ? QColor(254, 145, 42) : QColor(255, 255, 255));
    }
    MstLGrid->scrollToTop();
}

// Keeps at most one mark: choosing row 4 writes "Y" there and blanks a "Y" on row 2. The mark
// lives only in the text of the Print cell, where printMarkedSpecification looks for it.
bool AnalyticalTestMst::markForPrint(int row)
{
    if (row < 0 || row >= m_listRows.size())
        return false;
    for (int r = 0; r < m_listRows.size(); ++r)
        if (QTableWidgetItem* it = MstLGrid->item(r, 8))
            it->setText(r == row ? QStringLiteral("Y") : QString());
    return true;
}

// Looks for the marked row, loads its tests into the lower grid and opens the preview. m_printRow,
// LblARMstNo and the "mode" property hand the row over to the two methods called next, so they are
// set first. The mark is taken off whether or not there were tests; the result counts the
// specifications whose tests were loaded.
int AnalyticalTestMst::printMarkedSpecification()
{
    int printed = 0;
    for (int r = 0; r < m_listRows.size(); ++r) {
        QTableWidgetItem* mark = MstLGrid->item(r, 8);
        if (!mark || mark->text() != QLatin1String("Y"))
            continue;
        MstLGrid->setCurrentCell(r, 1);
        m_printRow = r;
        LblARMstNo->setText(m_listRows[r].number);
        CmdPrint->setProperty("mode", m_listRows[r].materialMode);
        if (loadSpecificationPrintTests()) {
            buildSpecificationPrint();
            ++printed;
        }
        mark->setText(QString());
    }
    return printed;
}

bool AnalyticalTestMst::loadSpecificationPrintTests()
{
    m_printTests.clear();
    fillRows(DTAPrnGrid, {});
    const QString number = LblARMstNo->text().trimmed();
    if (number.isEmpty())
        return false;
    try {
        m_printTests = SpecificationStore::tests(db(), number);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The tests could not be read.\n%1").arg(e.message()), this);
        return false;
    }
    // A specification without tests gives false, and printMarkedSpecification then opens no
    // preview for it.
    if (m_printTests.isEmpty()) {
        Msg::warn(QStringLiteral("Protocol tests not entered."), this);
        return false;
    }
    QList<QStringList> rows;
    for (int i = 0; i < m_printTests.size(); ++i) {
        const SpecTest& t = m_printTests[i];
        // The empty texts keep the cells level with the headings. They still make items, so the
        // shading below runs across the whole row without gaps.
        rows.append({QString::number(i + 1), QString::number(t.seq), QString::number(t.heading), t.headingText,
                     QString::number(t.srNo), t.name, t.machineName, t.machineCode, QString(), QString(), t.unit, t.lower,
                     t.upper, t.limits, trueFalse(t.bigBox), t.remark, QString(), QString()});
    }
    fillRows(DTAPrnGrid, rows);
    // Heading groups shaded in turn.
    bool shaded = false;
    // Each row is compared only with the one before it: headings 5, 5, 7, 5 come out white, white,
    // shaded, white. A heading that returns later therefore starts a new band.
    for (int r = 0; r < m_printTests.size(); ++r) {
        if (r > 0 && m_printTests[r].heading != m_printTests[r - 1].heading)
            shaded = !shaded;
        for (int c = 0; c < DTAPrnGrid->columnCount(); ++c)
            if (QTableWidgetItem* it = DTAPrnGrid->item(r, c))
                it->setBackground(shaded ? QColor(224, 236, 255) : QColor(255, 255, 255));
    }
    return true;
}

// Gathers the record from what the two methods before it left behind: the number in LblARMstNo,
// the row in m_printRow, the mode on CmdPrint and the tests in m_printTests. It relies on
// printMarkedSpecification having set them for the same row.
void AnalyticalTestMst::buildSpecificationPrint()
{
    SpecificationPrint p;
    p.number = LblARMstNo->text().trimmed();
    if (m_printRow >= 0 && m_printRow < m_listRows.size())
        p.materialName = m_listRows[m_printRow].materialName;
    p.mode = CmdPrint->property("mode").toString();
    p.userName = session().userName;
    p.siteCode = session().firm.siteCode;
    p.firmName = session().firm.firmName;
    p.tests = m_printTests;
    m_printLines = specificationPrintLines(p.tests);
    try {
        // The printout carries the server's time. If it cannot be read no preview opens; the
        // computer's clock does not stand in, unlike the date in clearScreen.
        p.generatedAt = formatClock(db().serverNow());
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The server's time could not be read.\n%1").arg(e.message()), this);
        return;
    }
    viewSpecificationPrint(this, p);
}

// Lets Enter on a grid act as a double click on its current row, and Escape close the list frame.
// Returning true ends the key press here, so the grid does not handle it as well. With no current
// cell currentRow() is -1, which the called methods turn away. All other events go on to QWidget.
bool AnalyticalTestMst::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && watched == MstGrid) {
            loadSpecification(MstGrid->currentRow());
            return true;
        }
        if (enter && watched == DTAGrid) {
            loadTest(DTAGrid->currentRow());
            return true;
        }
        if (enter && watched == MstLGrid) {
            markForPrint(MstLGrid->currentRow());
            return true;
        }
        if (k->key() == Qt::Key_Escape && (watched == MstLGrid || watched == TxtSeaName || watched == DTAPrnGrid)) {
            hideList();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarex
