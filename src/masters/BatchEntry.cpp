/*
 * Edits the formula of a finished good, a list of stage, material and quantity lines, and stores
 * it as a whole. The screen works on a copy in m_lines: loadFormula() fills it, the entry row adds
 * or corrects lines through putLine(), and save() passes the complete list to
 * BatchFormula::replace. STGrid shows that list, so each change to it must be followed by
 * refresh(). m_editSr links the entry row to the line being corrected, with 0 meaning a new line,
 * and m_loadedVersion carries the version that was read through to the save.
 */
#include "masters/BatchEntry.h"
#include "frame/DocumentForm.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "masters/Material.h"
#include "platform/Numbers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

namespace {
// Widths of the entry row's boxes; the grid's columns follow them.
constexpr int kSrWidth = 44, kStageWidth = 210, kCodeWidth = kMaterialCodeWidth, kNameWidth = 270, kPackWidth = 70, kQtyWidth = 90;

// Rounds before formatting, with three decimals throughout, so 2.5 shows as 2.500 in both the grid
// and the entry box.
QString qtyText(double q) { return fixed(roundQty(q), 3); }

// Returns the pointer it was given, with its own type, so that a widget can be created, named and
// assigned in one expression.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}
} // namespace

// Builds the widgets first, then the layout, the keys and the connections, and fills the lists
// last, because filling them writes to nearly all of these widgets.
BatchEntry::BatchEntry(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BatchEntry"));
    setWindowTitle(QStringLiteral("BMR Master Entry"));

    LblDivCD = named(new QLabel(this), "LblDivCD");
    CmbDivCD = named(new QComboBox(this), "CmbDivCD");
    // The box is never shown; its current item is where the screen keeps the division, which
    // division() reads and setDivision() moves.
    CmbDivCD->hide();
    CmbItmCD = named(new QComboBox(this), "CmbItmCD");
    CmbItmName = named(new QComboBox(this), "CmbItmName");
    for (QComboBox* c : {CmbItmCD, CmbItmName}) {
        c->setEditable(true);
        // Typed text may search the list but must not become a new row: the code and name boxes
        // are matched row by row, and an extra row in one would break that.
        c->setInsertPolicy(QComboBox::NoInsert);
        upperCaseKeys(c->lineEdit());
    }
    CmbItmCD->setMinimumWidth(110);
    CmbItmName->setMinimumWidth(300);
    TxtBatch = named(new QLineEdit(this), "TxtBatch");
    limitCharacters(TxtBatch, BatchFormula::kBatchSizeLength);
    upperCaseKeys(TxtBatch);

    TxtOSrNo = named(new QLineEdit(this), "TxtOSrNo");
    TxtOSrNo->setReadOnly(true);
    CmbStage = named(new QComboBox(this), "CmbStage");
    CmbStage->setEditable(true);
    CmbStage->setInsertPolicy(QComboBox::NoInsert);
    limitCharacters(CmbStage->lineEdit(), BatchFormula::kStageLength);
    TxtICode = named(new QLineEdit(this), "TxtICode");
    limitCharacters(TxtICode, kMaterialCodeLength);
    upperCaseKeys(TxtICode);
    TxtIName = named(new QLineEdit(this), "TxtIName");
    limitCharacters(TxtIName, 50);
    upperCaseKeys(TxtIName);
    TxtPack = named(new QLineEdit(this), "TxtPack");
    TxtPack->setReadOnly(true);
    TxtQty = named(new QLineEdit(this), "TxtQty");
    TxtQty->setAlignment(Qt::AlignRight);
    decimalKeysOnly(TxtQty, 3);
    CmdOK = named(new QPushButton(QStringLiteral("^"), this), "CmdOK");
    // Display-only boxes take the cursor when clicked, but Enter and Tab pass them by.
    for (QLineEdit* e : {TxtOSrNo, TxtPack})
        e->setFocusPolicy(Qt::ClickFocus);

    // The same list sets the widths here and the left to right order of the entry row further
    // down.
    const QList<QPair<QWidget*, int>> entry{{TxtOSrNo, kSrWidth}, {CmbStage, kStageWidth}, {TxtICode, kCodeWidth},
                                            {TxtIName, kNameWidth}, {TxtPack, kPackWidth}, {TxtQty, kQtyWidth}};
    for (const auto& [w, width] : entry)
        w->setFixedWidth(width);

    STGrid = new LineGrid(QStringLiteral("STGrid"), this);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The grid is given the list once; later changes to m_lines appear through refresh() alone.
    // Each column is one less than its box above, such as 209 for the stage box of 210.
    STGrid->showLines(m_lines,
                      QList<LineColumn<FormulaLine>>{
                          {QStringLiteral("Sr"), kSrWidth - 1, [](const FormulaLine& l) { return QString::number(l.sr); },
                           false, right},
                          {QStringLiteral("Stage"), kStageWidth - 1, [](const FormulaLine& l) { return l.stage; }},
                          {QStringLiteral("Code"), kCodeWidth - 1, [](const FormulaLine& l) { return l.itmCd; }},
                          {QStringLiteral("Name"), kNameWidth - 1, [](const FormulaLine& l) { return l.itmNm; }},
                          {QStringLiteral("Packing"), kPackWidth - 1, [](const FormulaLine& l) { return l.pack; }},
                          {QStringLiteral("Qty"), kQtyWidth - 1, [](const FormulaLine& l) { return qtyText(l.rqty); },
                           false, right}});
    STGrid->horizontalHeader()->hide();
    STGrid->verticalHeader()->hide();

    IGrid = new LookupGrid(QStringLiteral("IGrid"), this);
    IGrid->setColumns({{QStringLiteral("Code"), QStringLiteral("itmcd"), kCodeWidth - 1},
                       {QStringLiteral("Name"), QStringLiteral("itmnm"), kNameWidth - 1},
                       {QStringLiteral("Packing"), QStringLiteral("opack"), kPackWidth + 20}});
    IGrid->horizontalHeader()->hide();
    // The division is read each time the list asks for rows, so a change of division needs no new
    // source.
    IGrid->setSource([this](bool byName) { return BatchFormula::materials(db(), division(), byName); });
    IGrid->setKeyFields(QStringLiteral("itmcd"), QStringLiteral("itmnm"));
    IGrid->attach(TxtICode, TxtIName);
    // The order matters: setMaterial() puts the chosen code into the box, and lookUpMaterial()
    // then reads the master by that code and moves the cursor to the quantity.
    IGrid->onChosen = [this](const QVariantMap& row) {
        setMaterial(row);
        lookUpMaterial();
    };

    CmdNew = named(new QPushButton(QStringLiteral("&New"), this), "CmdNew");
    CmdSave = named(new QPushButton(QStringLiteral("&Save"), this), "CmdSave");
    CmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "CmdClose");

    // Layout: the header, the entry row under its captions, the grid, the buttons.
    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("Finish Goods Detail :"), this), 0, 0);
    head->addWidget(CmbItmCD, 0, 1);
    head->addWidget(CmbItmName, 0, 2);
    head->addWidget(new QLabel(QStringLiteral("Batch Size :"), this), 1, 0);
    head->addWidget(TxtBatch, 1, 1);
    head->addWidget(LblDivCD, 1, 2);
    head->setColumnStretch(3, 1);

    auto* captions = new QHBoxLayout;
    captions->setSpacing(0);
    // Five captions stand over six boxes, the third spanning code and name. They line up only
    // because both rows have no spacing; a gap between items would add up differently in each row.
    const QList<QPair<QString, int>> heads{{QStringLiteral("Sr"), kSrWidth},
                                           {QStringLiteral("Stage"), kStageWidth},
                                           {QStringLiteral("Raw Material / Packing Material"), kCodeWidth + kNameWidth},
                                           {QStringLiteral("Packing"), kPackWidth},
                                           {QStringLiteral("Qty"), kQtyWidth}};
    for (const auto& [text, width] : heads) {
        auto* l = new QLabel(text, this);
        l->setFixedWidth(width);
        captions->addWidget(l);
    }
    captions->addStretch();
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (const auto& [w, width] : entry)
        row->addWidget(w);
    row->addWidget(CmdOK);
    row->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Stage have 50 characters only"), this));
    buttons->addStretch();
    for (QPushButton* b : {CmdNew, CmdSave, CmdClose})
        buttons->addWidget(b);

    auto* all = new QVBoxLayout(this);
    all->addLayout(head);
    all->addSpacing(8);
    all->addLayout(captions);
    all->addLayout(row);
    all->addWidget(STGrid, 1);
    all->addLayout(buttons);
    resize(kSrWidth + kStageWidth + kCodeWidth + kNameWidth + kPackWidth + kQtyWidth + 80, 460);

    // The order in which Enter moves on.
    const QList<QWidget*> order{CmbItmCD, CmbItmName, TxtBatch, CmbStage, TxtICode, TxtIName, TxtQty, CmdOK,
                                STGrid, CmdNew, CmdSave, CmdClose};
    // The serial number and packing boxes are left out of this chain because they are display
    // only.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A handler that returns true lets Enter move on along the order above. One that returns false
    // keeps the cursor where it is or where the handler has just put it.
    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(CmbItmCD, [this] { return chooseFinishedGood(CmbItmCD); });
    keys->onEnter(CmbItmName, [this] { return chooseFinishedGood(CmbItmName); });
    keys->onEnter(TxtBatch, [this] {
        if (!TxtBatch->text().trimmed().isEmpty())
            return true;
        Msg::info(QStringLiteral("Please enter batch size."), this);
        return false;
    });
    keys->onEnter(CmbStage, [this] {
        if (!CmbStage->currentText().trimmed().isEmpty())
            return true;
        Msg::info(QStringLiteral("Select stage."), this);
        return false;
    });
    // An empty code is not an error: the cursor goes to the name box, so the material can be
    // searched by name instead.
    keys->onEnter(TxtICode, [this] {
        if (TxtICode->text().trimmed().isEmpty()) {
            TxtIName->setFocus();
            return false;
        }
        lookUpMaterial();
        return false; // the lookup has put the cursor where it belongs
    });
    // With both boxes empty, Enter in the code box and then here leads to Save, which is the way
    // out of the entry row once all lines are in.
    keys->onEnter(TxtIName, [this] {
        if (!TxtIName->text().trimmed().isEmpty())
            return true;
        CmdSave->setFocus();
        return false;
    });
    for (QLineEdit* e : {TxtICode, TxtIName, TxtQty})
        e->installEventFilter(this);

    // Each box moves the other to the same row. This does not run in circles, since setting an
    // index that is already current emits no signal.
    connect(CmbItmCD, &QComboBox::currentIndexChanged, CmbItmName, &QComboBox::setCurrentIndex);
    connect(CmbItmName, &QComboBox::currentIndexChanged, CmbItmCD, &QComboBox::setCurrentIndex);
    connect(CmdOK, &QPushButton::clicked, this, &BatchEntry::putLine);
    connect(STGrid, &LineGrid::lineActivated, this, &BatchEntry::takeLineBack);
    connect(STGrid, &LineGrid::deleteRequested, this, &BatchEntry::deleteLine);
    connect(CmdSave, &QPushButton::clicked, this, &BatchEntry::save);
    connect(CmdNew, &QPushButton::clicked, this, &BatchEntry::newFormula);
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);

    // The divisions come first because clearFormula() fills the product list for the division
    // selected here.
    fillDivisions();
    clearFormula();
}

Db& BatchEntry::db() { return session().catalogConn(); }

QString BatchEntry::division() const { return selectedItemData(CmbDivCD).toString(); }

void BatchEntry::fillDivisions()
{
    CmbDivCD->clear();
    try {
        for (const QVariantMap& r : db().rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD"))) {
            const QString cd = variantText(r.value(QStringLiteral("divcd")));
            CmbDivCD->addItem(cd, cd);
        }
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The division list cannot be read.\n%1").arg(e.message()), this);
    }
    // Starts on the last division in code order; with an empty list the index becomes -1, which
    // selects nothing.
    CmbDivCD->setCurrentIndex(CmbDivCD->count() - 1);
}

// The first two characters of the line are the division code, so a line beginning with "PH"
// selects PH. The division before and after is compared, so that choosing the same one again keeps
// the lines already entered.
void BatchEntry::setDivision(const QString& line, const QString&)
{
    LblDivCD->setText(line);
    const QString before = division();
    const QString wanted = line.left(2);
    if (!selectByItemData(CmbDivCD, wanted)) {
        fillDivisions(); // a division added since the screen opened
        selectByItemData(CmbDivCD, wanted);
    }
    // The working copy belongs to a finished good of the division it was made in.
    if (division() != before)
        clearFormula();
}

// Both product boxes are filled from the same rows in the same order, which is what lets one index
// serve for both.
void BatchEntry::fillFormulaLists()
{
    // Without the blockers, the first item added to the code box would become current and send its
    // index to the name box while the lists are still being filled.
    const QSignalBlocker b1(CmbItmCD), b2(CmbItmName);
    CmbItmCD->clear();
    CmbItmName->clear();
    CmbStage->clear();
    try {
        for (const QVariantMap& r : BatchFormula::finishedGoods(db(), division())) {
            CmbItmCD->addItem(variantText(r.value(QStringLiteral("itmcd"))));
            CmbItmName->addItem(variantText(r.value(QStringLiteral("itmnm"))));
        }
        CmbStage->addItems(BatchFormula::stages(db()));
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The lists of the formula screen cannot be read.\n%1").arg(e.message()), this);
    }
    // With signals blocked the boxes cannot follow each other, so both are set by hand. The first
    // product is only shown here; its formula is read when Enter chooses it.
    CmbItmCD->setCurrentIndex(CmbItmCD->count() > 0 ? 0 : -1);
    CmbItmName->setCurrentIndex(CmbItmCD->currentIndex());
    CmbStage->setCurrentIndex(-1);
    CmbStage->clearEditText();
}

// Setting m_editSr to 0 makes the next putLine() append a line instead of replacing one. The stage
// is left to the caller.
void BatchEntry::clearEntryRow()
{
    m_editSr = 0;
    TxtOSrNo->clear();
    TxtICode->clear();
    // Type-ahead is off while the program changes the name, so that the lookup list does not react
    // as if the user had typed; it must be switched on again afterwards.
    IGrid->setTypeAheadEnabled(false);
    TxtIName->clear();
    IGrid->setTypeAheadEnabled(true);
    TxtPack->clear();
    TxtQty->setText(qtyText(0));
}

void BatchEntry::clearFormula()
{
    clearEntryRow();
    IGrid->hide();
    m_lines.clear();
    STGrid->refresh();
    fillFormulaLists();
}

void BatchEntry::newFormula()
{
    clearFormula();
    // Marks the empty list as one that was not read from the database, so the version of the
    // previous formula is not carried into the next save.
    m_loadedVersion = kFormulaNotStored;
    TxtICode->setFocus();
}

// Returns the code as the list spells it, or an empty string when the text matches no row. The
// match ignores case, so "fg01" finds "FG01".
QString BatchEntry::finishedGood() const
{
    const QString text = CmbItmCD->currentText().trimmed();
    if (text.isEmpty())
        return {};
    // Typing in an editable combo box leaves the current index on the old row, so the index counts
    // only when its text is what the box shows.
    if (CmbItmCD->currentIndex() >= 0 && CmbItmCD->itemText(CmbItmCD->currentIndex()) == text)
        return text;
    const int i = CmbItmCD->findText(text, Qt::MatchFixedString);
    return i >= 0 ? CmbItmCD->itemText(i) : QString();
}

bool BatchEntry::chooseFinishedGood(QComboBox* from)
{
    const QString text = from->currentText().trimmed();
    // The current row is tried before the search because names can repeat: if the user picked the
    // second of two equal names, findText() would return the first.
    int i = from->currentIndex();
    if (i < 0 || from->itemText(i).compare(text, Qt::CaseInsensitive) != 0)
        i = text.isEmpty() ? -1 : from->findText(text, Qt::MatchFixedString);
    if (i < 0) {
        Msg::info(QStringLiteral("Select finish goods detail."), this);
        from->setFocus();
        return false;
    }
    // Moving the index also moves the other box through the connections, which matters when the
    // name was chosen, since loadFormula() takes the product from the code box.
    from->setCurrentIndex(i);
    from->setEditText(from->itemText(i));
    loadFormula();
    return true;
}

void BatchEntry::loadFormula()
{
    // Everything of the previous product is dropped before the read. If the read fails, its lines
    // and version cannot end up saved under the new code.
    m_lines.clear();
    STGrid->refresh();
    m_editSr = 0;
    TxtOSrNo->clear();
    m_loadedVersion = kFormulaNotStored;
    std::optional<Formula> f;
    try {
        f = BatchFormula::load(db(), finishedGood());
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The formula cannot be read.\n%1").arg(e.message()), this);
        return;
    }
    if (!f)
        return; // no formula yet: the batch size box keeps its text
    TxtBatch->setText(f->batchSize);
    m_lines = f->lines;
    m_loadedVersion = f->version;
    STGrid->refresh();
}

// Takes a row of the lookup list or one from BatchFormula::material; both must carry itmcd, itmnm
// and opack.
void BatchEntry::setMaterial(const QVariantMap& row)
{
    TxtICode->setText(variantText(row.value(QStringLiteral("itmcd"))));
    IGrid->setTypeAheadEnabled(false);
    TxtIName->setText(variantText(row.value(QStringLiteral("itmnm"))));
    IGrid->setTypeAheadEnabled(true);
    TxtPack->setText(variantText(row.value(QStringLiteral("opack"))));
}

// Replaces the code, name and packing in the boxes by what the master holds. On false the user has
// already been told why, so callers simply return.
bool BatchEntry::readMaterial()
{
    QVariantMap row;
    try {
        row = BatchFormula::material(db(), TxtICode->text());
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The material cannot be read.\n%1").arg(e.message()), this);
        return false;
    }
    if (row.isEmpty()) {
        Msg::info(QStringLiteral("Invalid Product Code"), this);
        TxtICode->setFocus();
        TxtICode->selectAll();
        return false;
    }
    setMaterial(row);
    return true;
}

// Serves Enter in the code box and a choice in the lookup list. putLine() calls readMaterial()
// directly because it must not move the cursor to the quantity.
bool BatchEntry::lookUpMaterial()
{
    if (!readMaterial())
        return false;
    IGrid->hide();
    TxtQty->setFocus();
    return true;
}

bool BatchEntry::putLine()
{
    const QString stage = CmbStage->currentText().trimmed().left(BatchFormula::kStageLength);
    if (stage.isEmpty()) {
        Msg::info(QStringLiteral("Select stage."), this);
        CmbStage->setFocus();
        return false;
    }
    // The line keeps the material as the master names it; a code never looked up is checked here.
    if (!readMaterial())
        return false;

    const QList<FormulaLine>& lines = m_lines;
    int editRow = -1;
    QList<int> numbers;
    for (int r = 0; r < lines.size(); ++r) {
        numbers << lines[r].sr;
        if (m_editSr > 0 && lines[r].sr == m_editSr)
            editRow = r;
    }
    // editRow is passed so that the line under correction does not count as its own duplicate when
    // only its quantity changes.
    if (BatchFormula::findLine(lines, stage, TxtICode->text(), editRow) >= 0) {
        Msg::error(QStringLiteral("Material already entered."), this);
        TxtICode->setFocus();
        return false;
    }

    FormulaLine l;
    l.stage = stage;
    l.itmCd = TxtICode->text().trimmed();
    l.itmNm = TxtIName->text();
    l.pack = TxtPack->text();
    // Rounded as qtyText() rounds it, so the stored quantity is the one the grid shows.
    l.rqty = roundQty(leadingNumber(TxtQty->text()));
    if (editRow >= 0) {
        l.sr = m_editSr; // a corrected line keeps its number
        m_lines[editRow] = l;
    } else {
        l.sr = BatchFormula::nextLineNumber(numbers);
        m_lines.append(l);
    }
    STGrid->refresh();
    clearEntryRow();
    CmbStage->setCurrentIndex(-1);
    CmbStage->clearEditText();
    CmbStage->setFocus();
    return true;
}

// Copies a line into the entry row but leaves it in the list until putLine() replaces it, so an
// abandoned correction loses nothing.
void BatchEntry::takeLineBack(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    const FormulaLine& l = m_lines[row];
    m_editSr = l.sr;
    TxtOSrNo->setText(QString::number(l.sr));
    // The text is set rather than an index, because a stage may be free text that the list does
    // not contain.
    CmbStage->setEditText(l.stage);
    TxtICode->setText(l.itmCd);
    IGrid->setTypeAheadEnabled(false);
    TxtIName->setText(l.itmNm);
    IGrid->setTypeAheadEnabled(true);
    TxtPack->setText(l.pack);
    TxtQty->setText(qtyText(l.rqty));
    TxtICode->setFocus();
}

void BatchEntry::deleteLine(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    // Compared before the removal, while row still points at this line. Deleting another line does
    // not disturb a correction, because m_editSr holds a line number and not a row.
    if (m_editSr > 0 && m_lines[row].sr == m_editSr) {
        // The line under correction is gone: what stays in the entry row becomes a new line.
        m_editSr = 0;
        TxtOSrNo->clear();
    }
    // The other lines keep their numbers: removing 2 from 1, 2 and 3 leaves 1 and 3.
    m_lines.removeAt(row);
    STGrid->refresh();
    TxtICode->setFocus();
}

// Runs its checks before any write, and each one that concerns a box puts the cursor there. After
// a failed write the lines stay on the screen, so the user can try again; after a successful one
// the screen is emptied for the next formula.
bool BatchEntry::save()
{
    if (!mayWriteNow(this))
        return false;
    if (m_lines.isEmpty()) {
        Msg::info(QStringLiteral("Please enter detail."), this);
        return false;
    }
    const QString fitmCd = finishedGood();
    if (fitmCd.isEmpty()) {
        Msg::info(QStringLiteral("Select finish goods detail."), this);
        CmbItmCD->setFocus();
        return false;
    }
    // The batch manufacturing record divides by the batch size's number.
    if (leadingNumber(TxtBatch->text()) <= 0) {
        Msg::info(QStringLiteral("Please enter batch size."), this);
        TxtBatch->setFocus();
        return false;
    }
    // The version read by loadFormula() goes along with the lines, or kFormulaNotStored when the
    // product had no formula.
    const Formula f{fitmCd, TxtBatch->text(), m_lines, m_loadedVersion};
    try {
        WaitCursor wait;
        BatchFormula::replace(db(), f, session().userName);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The formula could not be saved; the stored formula is unchanged.\n%1").arg(e.message()),
                   this);
        return false;
    }
    newFormula();
    return true;
}

bool BatchEntry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == TxtICode || watched == TxtIName)) {
        auto* k = static_cast<QKeyEvent*>(event);
        // With the lookup list open, Escape is passed on instead; only when the list is hidden
        // does it leave the entry row for Save.
        if (k->key() == Qt::Key_Escape && !IGrid->isVisible()) {
            CmdSave->setFocus();
            return true;
        }
    }
    // Shows the quantity as it will be stored, 2.5 becoming 2.500. The event is not consumed, so
    // the box still handles its loss of focus.
    if (event->type() == QEvent::FocusOut && watched == TxtQty)
        TxtQty->setText(qtyText(leadingNumber(TxtQty->text())));
    return QWidget::eventFilter(watched, event);
}

} // namespace tarex
