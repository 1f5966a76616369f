/*
 * Runs a dialog that keeps one list of codes and names, shaped by a CodeListTable and a
 * CodeListScreen, with CodeListStore doing the reads and writes. A record comes in by typed code,
 * list row or the step buttons, and all of these end in loadRecord(). The text of LblSrNo is the
 * shared state: it holds the loaded record's code, and while it is empty save() stores a new
 * record. Fields added with addField() must be in place before ready(), which fixes the tab order
 * and fills the list for the first time.
 */
#include "masters/CodeListForm.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarex {

// Each entry shows code and name but keeps the bare code as its item data: code 3 with name NORTH
// shows as "3-NORTH" and is looked up as 3. The first entry is selected, or none when the table is
// empty.
void fillRegionEntries(QComboBox* box, Db& db)
{
    box->clear();
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT RegionCD, Regionnm FROM MstReg ORDER BY RegionCD"))) {
        const QString code = variantText(r.value(QStringLiteral("regioncd")));
        box->addItem(code + QLatin1Char('-') + variantText(r.value(QStringLiteral("regionnm"))), code);
    }
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

void selectEntryOrLast(QComboBox* box, const QVariant& code)
{
    // With no match, a box of three entries goes to index 2; an empty box gets -1, which is no
    // selection.
    if (!selectByItemData(box, code))
        box->setCurrentIndex(box->count() - 1);
}

// Whether there is a code box is settled here for the life of the form. setTable() can change
// texts, limits and columns later, but it never adds or removes TxtICode, so the other methods
// test that pointer before using it.
CodeListForm::CodeListForm(const CodeListTable& table, const CodeListScreen& screen, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_table(table), m_screen(screen)
{
    auto named = [this](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    LblHead = named(new QLabel(this), "LblHead");
    LblHead->setAlignment(Qt::AlignCenter);
    LblHead->setAutoFillBackground(true);
    LblHead->setStyleSheet(QStringLiteral("QLabel { background: #004080; color: white; font-weight: bold; padding: 6px; }"));
    QFont headFont = LblHead->font();
    headFont.setPointSizeF(headFont.pointSizeF() * 1.4);
    LblHead->setFont(headFont);

    LblCode = named(new QLabel(this), "LblCode");
    if (screen.codeBox) {
        TxtICode = named(new QLineEdit(this), "TxtICode");
        upperCaseKeys(TxtICode);
    }
    LblSrNo = named(new QLabel(this), "LblSrNo");
    LblSrNo->setMinimumWidth(twipsToPixels(1000, this));
    LblSrNo->setFrameShape(QFrame::StyledPanel);
    LblName = named(new QLabel(this), "LblName");
    TxtIName = named(new QLineEdit(this), "TxtIName");
    upperCaseKeys(TxtIName);
    TxtIName->setMinimumWidth(twipsToPixels(4000, this));

    CmdNew = named(new QPushButton(QStringLiteral("&New"), this), "CmdNew");
    CmdModify = named(new QPushButton(QStringLiteral("&Modify"), this), "CmdModify");
    CmdSave = named(new QPushButton(QStringLiteral("&Save"), this), "CmdSave");
    CmdPre = named(new QPushButton(QStringLiteral("<<"), this), "CmdPre");
    CmdNext = named(new QPushButton(QStringLiteral(">>"), this), "CmdNext");
    CmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "CmdClose");
    // Push buttons in a QDialog are auto-default, so Enter in a text box would otherwise press one
    // of them instead of moving through the fields.
    for (QPushButton* b : {CmdNew, CmdModify, CmdSave, CmdPre, CmdNext, CmdClose})
        b->setAutoDefault(false);

    LblList = named(new QLabel(this), "LblList");
    LGrid = new QTableWidget(this);
    setupRowGrid(LGrid, QStringLiteral("LGrid"));
    LGrid->verticalHeader()->hide();
    LGrid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    LGrid->setMinimumHeight(twipsToPixels(3000, this));
    // Lets eventFilter() see Enter and Escape before the grid handles them.
    LGrid->installEventFilter(this);

    LblA = named(new QLabel(this), "LblA");
    LblM = named(new QLabel(this), "LblM");

    auto* box = new QVBoxLayout(this);
    box->addWidget(LblHead);
    // Kept as a member because addField() appends its rows to this grid.
    m_fields = new QGridLayout;
    m_fields->addWidget(LblCode, 0, 0);
    auto* codeRow = new QHBoxLayout;
    if (TxtICode) {
        codeRow->addWidget(TxtICode);
        LblSrNo->hide(); // holds the loaded code; the code box shows it
    } else {
        codeRow->addWidget(LblSrNo);
    }
    codeRow->addStretch(1);
    m_fields->addLayout(codeRow, 0, 1);
    m_fields->addWidget(LblName, 1, 0);
    m_fields->addWidget(TxtIName, 1, 1);
    m_fields->setColumnStretch(1, 1);
    box->addLayout(m_fields);
    box->addWidget(LblList);
    box->addWidget(LGrid, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CmdNew, CmdModify, CmdSave, CmdPre, CmdNext, CmdClose})
        buttons->addWidget(b);
    box->addLayout(buttons);
    box->addWidget(LblA);
    box->addWidget(LblM);

    connect(CmdNew, &QPushButton::clicked, this, &CodeListForm::newRecord);
    connect(CmdModify, &QPushButton::clicked, this, &CodeListForm::modify);
    connect(CmdSave, &QPushButton::clicked, this, &CodeListForm::save);
    connect(CmdPre, &QPushButton::clicked, this, &CodeListForm::stepPrevious);
    connect(CmdNext, &QPushButton::clicked, this, &CodeListForm::stepNext);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(LGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { takeListRow(row); });

    // Comes last because setTable() writes to the labels, the name box and the list, which must
    // exist by then.
    setTable(table, screen);
}

// Points the form at a table and redoes the texts, limits and list columns. It reads no records;
// the list is filled by clearMaster().
void CodeListForm::setTable(const CodeListTable& table, const CodeListScreen& screen)
{
    m_table = table;
    m_screen = screen;
    setWindowTitle(screen.title);
    LblHead->setText(screen.heading);
    LblCode->setText(screen.codeLabel);
    LblName->setText(screen.nameLabel);
    LblList->setText(screen.listLabel);
    if (TxtICode) {
        limitCharacters(TxtICode, table.numbered ? 10 : table.codeLength);
        // Room for the limit plus two of the wide letter W: a limit of 10 gives a box twelve W
        // wide.
        TxtICode->setMaximumWidth(TxtICode->fontMetrics().horizontalAdvance(QLatin1Char('W')) * (characterLimit(TxtICode) + 2));
    }
    limitCharacters(TxtIName, table.nameLength);
    layOutList();
}

void CodeListForm::addField(QLabel* label, QWidget* field)
{
    // The code and name take rows 0 and 1, so the first added field lands in row 2. The order of
    // the calls is also the order in which Enter and Tab reach the fields.
    const int row = m_fields->rowCount();
    m_fields->addWidget(label, row, 0);
    m_fields->addWidget(field, row, 1);
    m_extraFields.append(field);
}

void CodeListForm::ready()
{
    FieldKeys* keys = FieldKeys::install(this);
    if (TxtICode)
        keys->onEnter(TxtICode, [this] {
            findCode(TxtICode->text());
            return true; // a loaded record has put the cursor in the name box already
        });
    // A name made only of blanks counts as empty: the message is shown and the cursor stays in the
    // box.
    keys->onEnter(TxtIName, [this] {
        if (!TxtIName->text().trimmed().isEmpty())
            return true;
        Msg::info(m_screen.blankNameMessage, this);
        TxtIName->setFocus();
        return false;
    });
    // Enter walks the fields to Save; the other buttons and the list follow.
    QList<QWidget*> order;
    if (TxtICode)
        order << TxtICode;
    order << TxtIName << m_extraFields << CmdSave << CmdNew << CmdModify << CmdClose << LGrid << CmdPre << CmdNext;
    // setTabOrder() links just two widgets, so the chain is built pair by pair from the front.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Sets the starting state: empty fields, the list read, and the buttons set for the user's
    // level.
    clearMaster();
}

Db& CodeListForm::database() { return session().catalogConn(); }

QString CodeListForm::level() const { return sessionLevelNow(); }

// The label serves as the flag even on screens where it is hidden behind the code box. Clearing it
// anywhere turns the next save into a new record.
bool CodeListForm::isLoaded() const { return !LblSrNo->text().isEmpty(); }

QWidget* CodeListForm::firstField() const { return TxtICode ? static_cast<QWidget*>(TxtICode) : TxtIName; }

QWidget* CodeListForm::afterSaveField() { return TxtIName; }

void CodeListForm::applyButtons(const MasterRules::Buttons& b)
{
    CmdNew->setEnabled(b.newEnabled);
    CmdSave->setEnabled(b.saveEnabled);
    CmdModify->setEnabled(b.modifyEnabled);
}

void CodeListForm::layOutList()
{
    // clear() removes the headings along with the cells, so they are set again below.
    LGrid->clear();
    LGrid->setColumnCount(m_screen.columns.size());
    QStringList headings;
    for (const auto& c : m_screen.columns)
        headings << c.heading;
    LGrid->setHorizontalHeaderLabels(headings);
    for (int i = 0; i < m_screen.columns.size(); ++i) {
        // A column of width 0 is hidden but still filled, so the code can sit in column 0 without
        // being shown.
        LGrid->setColumnHidden(i, m_screen.columns[i].twips == 0);
        if (m_screen.columns[i].twips > 0)
            LGrid->setColumnWidth(i, twipsToPixels(m_screen.columns[i].twips, this));
    }
    keepHeadingsWhole(LGrid); // each column never narrower than its heading
    LGrid->setRowCount(1);
}

// Leaves only the empty last row when the read fails, so listRowCount() is 0 and stepping finds
// nothing to load.
void CodeListForm::fillList()
{
    LGrid->clearContents();
    LGrid->setRowCount(1); // the empty last row
    QList<QVariantMap> rows;
    try {
        rows = CodeListStore(database(), m_table).list();
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The list cannot be read.\n%1").arg(e.message()), this);
        return;
    }
    // Five records make six rows; listRowCount() takes the empty one off again.
    LGrid->setRowCount(rows.size() + 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < m_screen.columns.size(); ++c) {
            const QVariant v = rows[r].value(m_screen.columns[c].field);
            auto* item = new QTableWidgetItem(variantText(v));
            // Keeps the value as the store returned it, not its text, for takeListRow() and
            // rowOfLoaded(). The first column of the screen's list must therefore be the code.
            if (c == 0)
                item->setData(Qt::UserRole, v);
            LGrid->setItem(r, c, item);
        }
}

int CodeListForm::listRowCount() const { return qMax(0, LGrid->rowCount() - 1); }

// Empties the form for a new record and reads the list again, so a record just saved appears in
// it. The buttons and the modify flag go back to their starting state along with the fields.
void CodeListForm::clearMaster()
{
    LblSrNo->clear();
    if (TxtICode)
        TxtICode->clear();
    TxtIName->clear();
    LblA->clear();
    LblM->clear();
    clearExtra();
    fillList();
    applyButtons(MasterRules::afterClear(level()));
    m_modifyPressed = false;
}

void CodeListForm::newRecord()
{
    clearMaster();
    firstField()->setFocus();
}

// Returns true only when a record was loaded. A blank code changes nothing, not even a record
// already on show.
bool CodeListForm::findCode(const QString& code)
{
    if (code.trimmed().isEmpty())
        return false;
    if (loadCode(code))
        return true;
    // A code not in the list starts a new record under it: a record loaded before is let go, so the
    // save cannot overwrite it.
    if (isLoaded()) {
        // The name and the extra fields keep their contents, which then go into the new record.
        LblSrNo->clear();
        LblA->clear();
        LblM->clear();
        applyButtons(MasterRules::afterClear(level()));
        m_modifyPressed = false;
    }
    return false;
}

// False means either that no record has this code or that the read failed; only a failed read
// shows a message.
bool CodeListForm::loadCode(const QVariant& code)
{
    std::optional<CodeListRecord> r;
    try {
        r = CodeListStore(database(), m_table).find(code);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    if (!r)
        return false;
    loadRecord(*r);
    return true;
}

void CodeListForm::loadRecord(const CodeListRecord& r)
{
    const QString code = variantText(r.code);
    if (TxtICode)
        TxtICode->setText(code);
    // The code box can be typed over after loading, while this label keeps the code the record was
    // loaded under; save() needs both.
    LblSrNo->setText(code);
    // Handed back to the store by save() along with the edited fields.
    m_loadedVersion = r.version;
    TxtIName->setText(r.name);
    LblA->setText(MasterRules::addedLine(r.addBy, r.addDt));
    LblM->setText(MasterRules::modifiedLine(r.modBy, r.modDt));
    loadExtra(r);
    applyButtons(MasterRules::afterLoad(level()));
    m_modifyPressed = false;
    TxtIName->setFocus();
}

// With a code box, the row goes through findCode() just as a typed code does, so a code no longer
// stored also lets go of the record on show. Without one, the kept value goes straight to
// loadCode().
bool CodeListForm::takeListRow(int row)
{
    // Refuses the empty last row, and -1 from a grid without a current cell.
    if (row < 0 || row >= listRowCount() || !LGrid->item(row, 0))
        return false;
    LGrid->setCurrentCell(row, 0);
    const QVariant code = LGrid->item(row, 0)->data(Qt::UserRole);
    if (TxtICode) {
        TxtICode->setText(variantText(code));
        if (findCode(TxtICode->text()))
            return true;
        TxtIName->setFocus();
        return false;
    }
    if (loadCode(code))
        return true;
    FieldKeys::moveOn(LGrid);
    return false;
}

void CodeListForm::modify()
{
    // A disabled button sends no click, but modify() can also be called directly, so the button's
    // state is tested here as well.
    if (!CmdModify->isEnabled() || !isLoaded())
        return;
    applyButtons(MasterRules::afterModify(level()));
    m_modifyPressed = true;
    TxtIName->setFocus();
}

// Checks the input, asks whether writing is allowed, then stores. The form is cleared only after
// the store succeeds, so any refusal leaves what was typed in place.
bool CodeListForm::save()
{
    const bool loaded = isLoaded();
    CodeListRecord rec;
    // Without a code box the record's code stays unset.
    if (TxtICode)
        rec.code = TxtICode->text();
    rec.name = TxtIName->text();
    rec.version = m_loadedVersion;
    readExtra(rec);
    CodeListStore store(database(), m_table);
    if (const auto fault = store.firstFault(rec, !loaded)) {
        Msg::info(fault->message, this);
        // The cursor goes to the field at fault, and to the name box when an extra column has no
        // field on the form.
        QWidget* box = TxtIName;
        if (fault->field == CodeListCheck::Field::Code)
            box = firstField();
        else if (fault->field == CodeListCheck::Field::Extra && extraField(fault->extraColumn))
            box = extraField(fault->extraColumn);
        box->setFocus();
        return false;
    }
    if (!mayWriteNow(this))
        return false;
    try {
        // rec.code holds the code as typed now, while this argument is the code the record was
        // loaded under; an empty value marks a new record.
        store.save(rec, loaded ? QVariant(LblSrNo->text()) : QVariant(),
                   {level(), session().userName, m_modifyPressed});
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    // Also empties LblSrNo, so a second Save cannot write to the record just stored.
    clearMaster();
    afterSaveField()->setFocus();
    return true;
}

int CodeListForm::rowOfLoaded() const
{
    if (!isLoaded())
        return -1;
    // Compared as text because the label holds only text. The result is -1 when nothing is loaded
    // or the loaded code is not in the list.
    for (int r = 0; r < listRowCount(); ++r)
        if (LGrid->item(r, 0) && variantText(LGrid->item(r, 0)->data(Qt::UserRole)) == LblSrNo->text())
            return r;
    return -1;
}

bool CodeListForm::stepTo(int row)
{
    // Stepping stops at both ends and does not wrap round; the record on show stays.
    if (row < 0 || row >= listRowCount())
        return false;
    return takeListRow(row);
}

bool CodeListForm::stepPrevious()
{
    const int at = rowOfLoaded();
    // With nothing loaded, stepping back starts at the last record: row 4 of five. From row 0 it
    // asks for -1, which stepTo() refuses.
    return stepTo(at < 0 ? listRowCount() - 1 : at - 1);
}

bool CodeListForm::stepNext()
{
    const int at = rowOfLoaded();
    // With nothing loaded it starts at row 0; from row 4 of five it asks for row 5, which stepTo()
    // refuses.
    return stepTo(at < 0 ? 0 : at + 1);
}

void CodeListForm::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close the screen: what is typed stays until New, Save or Close.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returning true consumes the key, so neither the grid nor the dialog acts on it again. Enter
// loads the current row and Escape leaves the list for the name box.
bool CodeListForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            takeListRow(LGrid->currentRow());
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            TxtIName->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tarex
