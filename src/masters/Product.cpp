/*
 * Runs the entry screen for raw and packing materials: it builds the controls in code, shows one
 * stored material or an empty form, and leaves loading and saving to MaterialStore. A code typed
 * in, a row of the lookup grid, a row of the list and the stepping buttons all lead to
 * loadMaterial, which passes the record to showMaterial. The loaded code in LblSrNo decides
 * between a new and an existing material, so clearScreen empties it before a new entry.
 * m_modifyPressed and the loaded version travel with the save, and a successful save clears the
 * screen and rereads the lists.
 */
#include "masters/Product.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "masters/MasterRules.h"
#include "platform/Numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <iterator>

namespace tarex {

namespace {
constexpr int kPx = 15; // twips per pixel

template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A number box: the key filter, and on leaving an empty box becomes zero and the value is shown with
// its decimals.
void numberBox(QLineEdit* box, int decimals, int maxLength)
{
    if (decimals > 0)
        decimalKeysOnly(box, decimals);
    else
        digitKeysOnly(box);
    limitCharacters(box, maxLength);
    box->setAlignment(Qt::AlignRight);
    // editingFinished comes from the user leaving the box or pressing Enter, not from setText, so
    // clearScreen and showMaterial write already formatted text themselves. With three decimals a
    // typed 2.5 becomes 2.500. The box is also the context object, so the connection ends with it.
    QObject::connect(box, &QLineEdit::editingFinished, box,
                     [box, decimals] { box->setText(fixed(leadingNumber(box->text()), decimals)); });
}

double valueOf(const QLineEdit* box) { return leadingNumber(box->text()); }

// Chooses the entry whose item data is `value`; a value the list does not hold is added as an entry
// of its own, so that saving the loaded record writes it back unchanged.
void chooseOrKeep(QComboBox* box, const QString& value, const QString& textIfNew)
{
    if (selectByItemData(box, value))
        return;
    box->addItem(textIfNew, value);
    box->setCurrentIndex(box->count() - 1);
}

// Reads the stored value of the entry, not its caption: with "RM-Raw Material" selected this gives
// "RM", the two letters fillLists put there as item data.
QString dataOf(const QComboBox* box) { return variantText(selectedItemData(box)).trimmed(); }

// Blank means either the store's own no-date text or nothing but spaces. Callers reading the date
// box pass displayText(), because text() of a masked box drops the placeholders and leaves only
// the slashes.
bool isBlankDate(const QString& text) { return text == QLatin1String(MaterialStore::kNoDate) || text.trimmed().isEmpty(); }
// QDate refuses dates that do not exist, so 31/02/2024 fails, and so does a half-filled mask such
// as 12/0_/2024.
bool isProperDate(const QString& text) { return QDate::fromString(text, QStringLiteral("dd/MM/yyyy")).isValid(); }
} // namespace

Product::Product(Db* catalog, QWidget* parent) : QDialog(parent), m_db(catalog)
{
    setObjectName(QStringLiteral("Product"));
    setWindowTitle(QStringLiteral("Raw Material / Packing Material Master"));
    buildControls();
    try {
        fillLists();
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The material lists could not be read.\n%1").arg(e.message()), this);
    }
    clearScreen();
}

// Without a given catalog the session is asked at each call, so the screen holds no connection
// pointer of its own. A given one is not deleted here.
Db& Product::db() { return m_db ? *m_db : session().catalogConn(); }

void Product::buildControls()
{
    TxtICode = named(new QLineEdit(this), "TxtICode");
    TxtIName = named(new QLineEdit(this), "TxtIName");
    CmbKOP = named(new QComboBox(this), "CmbKOP");
    CmbPMode = named(new QComboBox(this), "CmbPMode");
    CmbDiv = named(new QComboBox(this), "CmbDiv");
    TxtIUnit = named(new QLineEdit(this), "TxtIUnit");
    CmbIUnit = named(new QComboBox(this), "CmbIUnit");
    TxtOUnit = named(new QLineEdit(this), "TxtOUnit");
    CmbOUnit = named(new QComboBox(this), "CmbOUnit");
    TxtTestWeight = named(new QLineEdit(this), "TxtTestWeight");
    TxtReTest = named(new QLineEdit(this), "TxtReTest");
    ChkIA = named(new QCheckBox(QStringLiteral("De-Active"), this), "ChkIA");
    MskDActDt = named(new QLineEdit(this), "MskDActDt");
    ChkOMat = named(new QCheckBox(QStringLiteral("Own Material"), this), "ChkOMat");
    TxtMstFNo = named(new QLineEdit(this), "TxtMstFNo");
    TxtHSNCD = named(new QLineEdit(this), "TxtHSNCD");
    TxtSGstP = named(new QLineEdit(this), "TxtSGstP");
    TxtCGstP = named(new QLineEdit(this), "TxtCGstP");
    TxtIGstP = named(new QLineEdit(this), "TxtIGstP");
    CmdNew = named(new QPushButton(QStringLiteral("&New"), this), "CmdNew");
    CmdModify = named(new QPushButton(QStringLiteral("&Modify"), this), "CmdModify");
    CmdSave = named(new QPushButton(QStringLiteral("&Save"), this), "CmdSave");
    CmdDelete = named(new QPushButton(QStringLiteral("&Delete"), this), "CmdDelete");
    CmdList = named(new QPushButton(QStringLiteral("&List"), this), "CmdList");
    CmdPre = named(new QPushButton(QStringLiteral("<<"), this), "CmdPre");
    CmdNext = named(new QPushButton(QStringLiteral(">>"), this), "CmdNext");
    CmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "CmdClose");
    LblSrNo = named(new QLabel(this), "LblSrNo");
    LblAdd = named(new QLabel(this), "LblAdd");
    LblModify = named(new QLabel(this), "LblModify");
    CmbItmCD = named(new QComboBox(this), "CmbItmCD");
    CmbItmCD->hide();
    LblSrNo->hide();
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field would
    // then press one of them. Here Enter has to move through the fields.
    for (QPushButton* b : {CmdNew, CmdModify, CmdSave, CmdDelete, CmdList, CmdPre, CmdNext, CmdClose})
        b->setAutoDefault(false);

    // Widths of the columns of MstItem.
    limitCharacters(TxtICode, 10);
    limitCharacters(TxtIName, 100);
    limitCharacters(TxtMstFNo, 50);
    limitCharacters(TxtHSNCD, 20);
    upperCaseKeys(TxtICode);
    upperCaseKeys(TxtIName);
    for (QLineEdit* q : {TxtIUnit, TxtOUnit, TxtTestWeight})
        numberBox(q, 3, 14);
    for (QLineEdit* g : {TxtSGstP, TxtCGstP, TxtIGstP})
        numberBox(g, 2, 6);
    numberBox(TxtReTest, 0, 3);
    MskDActDt->setInputMask(QStringLiteral("99/99/9999;_"));
    for (QComboBox* c : {CmbIUnit, CmbOUnit})
        for (const QString& p : MaterialStore::packEntries())
            c->addItem(p, p);

    auto* grid = new QGridLayout;
    int row = 0;
    // Fills one grid row and moves on to the next. The trailing text takes column 3 behind a
    // second field and column 2 without one, as with "kg." after the test weight.
    auto line = [&](const QString& caption, QWidget* a, QWidget* b = nullptr, const QString& after = {}) {
        grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignRight);
        grid->addWidget(a, row, 1);
        if (b)
            grid->addWidget(b, row, 2);
        if (!after.isEmpty())
            grid->addWidget(new QLabel(after, this), row, b ? 3 : 2);
        ++row;
    };
    line(QStringLiteral("Code :"), TxtICode);
    grid->addWidget(new QLabel(QStringLiteral("Name :"), this), row, 0, Qt::AlignRight);
    grid->addWidget(TxtIName, row++, 1, 1, 3);
    line(QStringLiteral("Kind of Agent :"), CmbKOP);
    line(QStringLiteral("Mode :"), CmbPMode);
    line(QStringLiteral("Division :"), CmbDiv);
    line(QStringLiteral("Inward Unit :"), TxtIUnit, CmbIUnit);
    line(QStringLiteral("Outward Unit :"), TxtOUnit, CmbOUnit);
    grid->addWidget(new QLabel(QStringLiteral("Ex. Inward Unit : 1.00 kg. = Outward Unit : 1000.00 gm"), this), row++, 1, 1, 3);
    line(QStringLiteral("Material Used in testing :"), TxtTestWeight, nullptr, QStringLiteral("kg."));
    line(QStringLiteral("Re testing after :"), TxtReTest, nullptr, QStringLiteral("in month"));
    grid->addWidget(ChkIA, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Dt. :"), this), row, 2, Qt::AlignRight);
    grid->addWidget(MskDActDt, row++, 3);
    grid->addWidget(ChkOMat, row++, 1);
    line(QStringLiteral("Master Formula No. :"), TxtMstFNo);
    line(QStringLiteral("HSN Code :"), TxtHSNCD);
    line(QStringLiteral("SGST % :"), TxtSGstP);
    line(QStringLiteral("CGST % :"), TxtCGstP);
    line(QStringLiteral("IGST % :"), TxtIGstP);
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CmdNew, CmdModify, CmdSave, CmdDelete, CmdList, CmdPre, CmdNext, CmdClose})
        buttons->addWidget(b);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(LblAdd);
    outer->addWidget(LblModify);
    outer->addStretch();
    outer->addLayout(buttons);

    QWidget* order[] = {TxtICode, TxtIName,  CmbKOP,    CmbPMode,  CmbDiv,   TxtIUnit, CmbIUnit,  TxtOUnit,
                        CmbOUnit, TxtTestWeight, TxtReTest, ChkIA,  MskDActDt, ChkOMat, TxtMstFNo, TxtHSNCD,
                        TxtSGstP, TxtCGstP,  TxtIGstP,  CmdNew,    CmdModify, CmdSave, CmdDelete, CmdList,
                        CmdPre,   CmdNext,   CmdClose};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The lookup list of the code and name boxes: every material, de-activated ones too.
    NGrid = new LookupGrid(QStringLiteral("NGrid"), this);
    NGrid->setColumns({{QStringLiteral("Code"), QStringLiteral("itmcd"), 1000 / kPx},
                       {QStringLiteral("Name"), QStringLiteral("itmnm"), 5000 / kPx}});
    NGrid->setSource([this](bool byName) { return MaterialStore::allMaterials(db(), byName); });
    NGrid->setKeyFields(QStringLiteral("itmcd"), QStringLiteral("itmnm"));
    NGrid->attach(TxtICode, TxtIName);
    NGrid->onChosen = [this](const QVariantMap& r) { loadMaterial(variantText(r.value(QStringLiteral("itmcd")))); };

    // The material list.
    FraList = named(new QGroupBox(QStringLiteral("Product List"), this), "FraList");
    LGrid = new QTableWidget(FraList);
    setupRowGrid(LGrid, QStringLiteral("LGrid"));
    LGrid->setColumnCount(4);
    LGrid->setHorizontalHeaderLabels({QStringLiteral("Sr."), QStringLiteral("Code"), QStringLiteral("Name of Material"),
                                      QStringLiteral("Packing")});
    const int widths[] = {500, 1000, 5000, 1500};
    for (int c = 0; c < 4; ++c)
        LGrid->setColumnWidth(c, widths[c] / kPx);
    LGrid->verticalHeader()->hide();
    LGrid->installEventFilter(this);
    CmdFrmC = named(new QPushButton(QStringLiteral("X"), FraList), "CmdFrmC");
    CmdFrmC->setAutoDefault(false);
    auto* fl = new QVBoxLayout(FraList);
    fl->addWidget(CmdFrmC, 0, Qt::AlignRight);
    fl->addWidget(LGrid);
    FraList->setAutoFillBackground(true);
    FraList->hide();
    connect(LGrid, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { takeListRow(r); });
    connect(CmdFrmC, &QPushButton::clicked, this, [this] {
        hideList();
        TxtIName->setFocus();
    });

    connect(CmdNew, &QPushButton::clicked, this, [this] {
        clearScreen();
        TxtIName->setFocus();
    });
    connect(CmdModify, &QPushButton::clicked, this, &Product::modify);
    connect(CmdSave, &QPushButton::clicked, this, &Product::save);
    connect(CmdList, &QPushButton::clicked, this, &Product::showList);
    connect(CmdPre, &QPushButton::clicked, this, &Product::stepPrevious);
    connect(CmdNext, &QPushButton::clicked, this, &Product::stepNext);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::close);
    // A material ticked off by mouse gets its date box; ticked on again, the box is emptied.
    connect(ChkIA, &QCheckBox::toggled, this, [this](bool on) {
        MskDActDt->setEnabled(on);
        if (!on)
            MskDActDt->setText(QString());
    });

    // A handler that returns true lets Enter move on to the next field; false keeps the cursor
    // where it is or where the handler has put it.
    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(TxtICode, [this] { return enterCode(); });
    keys->onEnter(TxtIName, [this] {
        if (TxtIName->text().trimmed().isEmpty()) {
            Msg::info(QStringLiteral("Material Name is not Blank...!"), this);
            return false;
        }
        NGrid->hide();
        return true;
    });
    keys->onEnter(CmbIUnit, [this] {
        if (CmbIUnit->currentIndex() >= 0)
            return true;
        Msg::info(QStringLiteral("Select Material Category"), this);
        return false;
    });
    keys->onEnter(CmbOUnit, [this] {
        if (CmbOUnit->currentIndex() >= 0)
            return true;
        Msg::info(QStringLiteral("Select  Type"), this);
        return false;
    });
    keys->onEnter(ChkIA, [this] { return enterDeactivate(); });
    keys->onEnter(MskDActDt, [this] { return enterDate(); });
    // The last field: Enter goes on to Modify or Save, not round to New.
    keys->onEnter(TxtIGstP, [this] {
        focusModifyOrSave();
        return false;
    });

    resize(640, 560);
}

// The kind, mode and unit lists need no database and are done first; the divisions and codes do,
// and a DbError from them goes to the caller. After such an error the first three are ready and
// the list whose query failed is empty. This runs again at each clearScreen, so the old entries
// have to go first.
void Product::fillLists()
{
    CmbKOP->clear();
    const QStringList kinds = MaterialStore::kindEntries();
    // The item data is the first letter, which is what the save hands to the store: "In Active"
    // goes out as "I".
    for (const QString& k : kinds)
        CmbKOP->addItem(k, k.left(1));
    CmbKOP->setCurrentIndex(kinds.indexOf(QStringLiteral("In Active")));

    CmbPMode->clear();
    const QStringList modes = MaterialStore::modeEntries();
    for (const QString& m : modes)
        CmbPMode->addItem(m, m.left(2));
    CmbPMode->setCurrentIndex(modes.indexOf(QStringLiteral("RM-Raw Material")));

    for (QComboBox* c : {CmbIUnit, CmbOUnit}) {
        // The unit lists are trimmed rather than refilled: chooseOrKeep appends behind the fixed
        // entries, so whatever lies past their count came from a loaded material. With one such
        // unit the loop runs once and removes it.
        while (c->count() > MaterialStore::packEntries().size())
            c->removeItem(c->count() - 1); // an unlisted unit of the last material loaded
        c->setCurrentIndex(0);
    }

    CmbDiv->clear();
    for (const QVariantMap& d : db().rows(QStringLiteral("SELECT DivCD, Divnm FROM MstDiv ORDER BY DivCD"))) {
        const QString code = variantText(d.value(QStringLiteral("divcd"))).trimmed();
        CmbDiv->addItem(code + QLatin1Char('-') + variantText(d.value(QStringLiteral("divnm"))).trimmed(), code);
    }
    CmbDiv->setCurrentIndex(CmbDiv->count() > 0 ? 0 : -1);

    CmbItmCD->clear();
    for (const QString& c : MaterialStore::codes(db()))
        CmbItmCD->addItem(c, c);
    // Standing on the last code makes "<<" on an empty screen open the last material. With no
    // codes this is -1, which stepTo refuses.
    CmbItmCD->setCurrentIndex(CmbItmCD->count() - 1);
}

void Product::applyButtons(bool newOn, bool saveOn, bool modifyOn)
{
    CmdNew->setEnabled(newOn);
    CmdSave->setEnabled(saveOn);
    CmdModify->setEnabled(modifyOn);
}

// Turns the screen into an empty form. Emptying LblSrNo is what makes save treat the next entry as
// new, and rereading the lists brings a code just saved within reach of "<<" and ">>". Anything
// typed is dropped without a question.
void Product::clearScreen()
{
    for (QLabel* l : {LblSrNo, LblAdd, LblModify})
        l->clear();
    for (QLineEdit* e : {TxtICode, TxtIName, TxtMstFNo, TxtHSNCD})
        e->clear();
    for (QLineEdit* q : {TxtIUnit, TxtOUnit, TxtTestWeight})
        q->setText(QStringLiteral("0.000"));
    for (QLineEdit* g : {TxtSGstP, TxtCGstP, TxtIGstP})
        g->setText(QStringLiteral("0.00"));
    TxtReTest->setText(QStringLiteral("0"));
    ChkIA->setChecked(false);
    ChkOMat->setChecked(false);
    MskDActDt->setText(QString());
    MskDActDt->setEnabled(false);
    m_modifyPressed = false;

    const auto b = MasterRules::afterClear(sessionLevelNow());
    applyButtons(b.newEnabled, b.saveEnabled, b.modifyEnabled);
    CmdDelete->setEnabled(false);

    try {
        fillLists();
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The material lists could not be read.\n%1").arg(e.message()), this);
    }
    NGrid->dismiss();
    NGrid->clearContents();
}

void Product::showMaterial(const Material& m)
{
    // The grid is attached to both the code and the name box, so type-ahead is off while the two
    // are filled by code and not by the user.
    NGrid->setTypeAheadEnabled(false);
    LblAdd->setText(MasterRules::addedLine(m.addBy, m.addAt));
    LblModify->setText(MasterRules::modifiedLine(m.modBy, m.modAt));
    LblSrNo->setText(m.code);
    // Kept from the read, so that materialOnScreen can hand the store the version this editing
    // started from.
    m_loadedVersion = m.version;
    TxtICode->setText(m.code);
    TxtMstFNo->setText(m.formulaNo);
    TxtHSNCD->setText(m.hsnCode);
    TxtIName->setText(m.name);
    NGrid->setTypeAheadEnabled(true);
    NGrid->hide();

    chooseOrKeep(CmbPMode, m.mode, m.mode);
    chooseOrKeep(CmbKOP, m.kind, m.kind);
    TxtIUnit->setText(fixed(m.inwardUnits, 3));
    TxtOUnit->setText(fixed(m.outwardUnits, 3));
    // An empty unit is looked up as "no.", and from then on "no." is what dataOf returns for it.
    chooseOrKeep(CmbIUnit, m.inwardPack.isEmpty() ? QStringLiteral("no.") : m.inwardPack, m.inwardPack);
    chooseOrKeep(CmbOUnit, m.outwardPack.isEmpty() ? QStringLiteral("no.") : m.outwardPack, m.outwardPack);
    // A division no longer in the division list stays the material's division.
    chooseOrKeep(CmbDiv, m.division, m.division + QStringLiteral("-(not in the division list)"));
    TxtTestWeight->setText(fixed(m.testWeight, 3));
    TxtReTest->setText(QString::number(m.retestMonths));
    TxtSGstP->setText(fixed(m.sgst, 2));
    TxtCGstP->setText(fixed(m.cgst, 2));
    TxtIGstP->setText(fixed(m.igst, 2));

    // The tick comes before the date, because unticking runs the toggled handler, which empties
    // the date box. A date is shown only for a de-activated material that has one; otherwise the
    // mask stays empty.
    ChkIA->setChecked(m.deactivated);
    ChkOMat->setChecked(m.ownMaterial);
    MskDActDt->setText(m.deactivated && !isBlankDate(m.deactivatedOn) ? m.deactivatedOn : QString());
    MskDActDt->setEnabled(m.deactivated);
}

// Reads the material first and touches the screen only once it is there, so a failed read or an
// unknown code leaves the fields as they were. Both give false; the failed read also shows a
// message, the unknown code does not.
bool Product::loadMaterial(const QString& code)
{
    std::optional<Material> m;
    try {
        m = MaterialStore::load(db(), code);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The material could not be read.\n%1").arg(e.message()), this);
        return false;
    }
    if (!m)
        return false;
    showMaterial(*m);
    m_modifyPressed = false;
    const auto b = MasterRules::afterLoad(sessionLevelNow());
    applyButtons(b.newEnabled, b.saveEnabled, b.modifyEnabled);
    // "<<" and ">>" go on from the material on screen.
    const int at = CmbItmCD->findData(m->code);
    if (at >= 0)
        CmbItmCD->setCurrentIndex(at);
    TxtIName->setFocus();
    return true;
}

bool Product::enterCode()
{
    const QString code = TxtICode->text().trimmed().toUpper();
    TxtICode->setText(code);
    if (code.isEmpty()) {
        Msg::warn(QStringLiteral("Material Code not blank"), this);
        return false;
    }
    loadMaterial(code); // no such material: a new one is being entered, the cursor moves on
    return true;
}

// Marks the material as opened for change, which save passes to the store together with the user's
// level. Nothing is read again here.
void Product::modify()
{
    m_modifyPressed = true;
    const auto b = MasterRules::afterModify(sessionLevelNow());
    applyButtons(b.newEnabled, b.saveEnabled, b.modifyEnabled);
    CmdModify->setEnabled(false);
    CmdDelete->setEnabled(b.saveEnabled);
    TxtIName->setFocus();
}

// Gathers the record from the controls without checking it, so save runs its checks first. The
// code comes from LblSrNo and not from the code box: typing over the code of a loaded material
// does not turn the save towards another one. For a new material the code is empty.
Material Product::materialOnScreen() const
{
    Material m;
    m.code = LblSrNo->text().trimmed();
    m.version = m_loadedVersion;
    m.name = TxtIName->text().trimmed().toUpper();
    m.kind = dataOf(CmbKOP);
    m.mode = dataOf(CmbPMode);
    m.division = dataOf(CmbDiv);
    m.inwardUnits = valueOf(TxtIUnit);
    m.inwardPack = dataOf(CmbIUnit);
    m.outwardUnits = valueOf(TxtOUnit);
    m.outwardPack = dataOf(CmbOUnit);
    m.testWeight = valueOf(TxtTestWeight);
    m.retestMonths = int(valueOf(TxtReTest));
    m.deactivated = ChkIA->isChecked();
    m.deactivatedOn = m.deactivated ? MskDActDt->displayText() : QString::fromLatin1(MaterialStore::kNoDate);
    m.ownMaterial = ChkOMat->isChecked();
    m.formulaNo = TxtMstFNo->text();
    m.hsnCode = TxtHSNCD->text();
    m.sgst = valueOf(TxtSGstP);
    m.cgst = valueOf(TxtCGstP);
    m.igst = valueOf(TxtIGstP);
    return m;
}

// An unticked material passes, a blank date is filled with the server's date, a valid one is kept,
// and anything else stops the save with the cursor in the date box. The server call may throw
// DbError, which save catches.
bool Product::checkDeactivationDate()
{
    if (!ChkIA->isChecked())
        return true;
    const QString shown = MskDActDt->displayText();
    if (isBlankDate(shown)) {
        MskDActDt->setText(formatDate(db().serverNow().date())); // ticked by mouse: dated today
        return true;
    }
    if (isProperDate(shown))
        return true;
    Msg::info(QStringLiteral("Entry Proper Date"), this);
    MskDActDt->setFocus();
    return false;
}

// Works in a fixed order: name, permission, mode, date, then the store. The date check comes
// before materialOnScreen because it may write today's date into the box that is read there. A
// refusal or an error returns false with the entries still on screen, so the user can correct them
// and try again.
bool Product::save()
{
    if (TxtIName->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("First Fill up the Name"), this);
        TxtIName->setFocus();
        return false;
    }
    if (!mayWriteNow(this))
        return false;
    const bool isNew = LblSrNo->text().trimmed().isEmpty();
    const QString mode = dataOf(CmbPMode);
    // Taken before the stored code overwrites the box, so that the two can be compared at the end.
    const QString typedCode = TxtICode->text().trimmed().toUpper();
    QString code;
    try {
        // Only a new material is held to the modes that can be created here; a loaded one passes
        // this test whatever its mode.
        if (isNew && !MaterialStore::createsMode(db(), mode)) {
            Msg::info(MaterialStore::notCreatedHereMessage(mode), this);
            CmbPMode->setFocus();
            return false;
        }
        if (!checkDeactivationDate())
            return false;
        code = MaterialStore::save(db(), materialOnScreen(), {session().userName, sessionLevelNow(), m_modifyPressed});
        TxtICode->setText(code);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The material was not saved.\n%1").arg(e.message()), this);
        return false;
    }
    // A new material takes the next code of its mode; a different code typed for it is not kept
    // without a word.
    if (isNew && !typedCode.isEmpty() && typedCode != code)
        Msg::info(MaterialStore::codeGivenMessage(typedCode, code), this);
    clearScreen();
    TxtIName->setFocus();
    return true;
}

// Enter on "De-Active" and in its date box moves on through the fields below them (own material,
// formula number, HSN code, GST), so that the keyboard road reaches every field before Save.
bool Product::enterDeactivate()
{
    if (ChkIA->isChecked()) {
        if (isBlankDate(MskDActDt->displayText())) {
            // This runs from the Enter key and not inside save, so it catches DbError itself and
            // keeps the cursor on the tick box.
            try {
                MskDActDt->setText(formatDate(db().serverNow().date()));
            } catch (const DbError& e) {
                Msg::error(QStringLiteral("The server date could not be read.\n%1").arg(e.message()), this);
                return false;
            }
        }
        MskDActDt->setEnabled(true);
        return true;
    }
    MskDActDt->setText(QString());
    MskDActDt->setEnabled(false); // the cursor passes over the date box
    return true;
}

// Stricter than checkDeactivationDate: a blank date is refused here, since enterDeactivate has
// already filled one in when Enter brings the cursor to this box.
bool Product::enterDate()
{
    if (!isProperDate(MskDActDt->displayText())) {
        Msg::info(QStringLiteral("Entry Proper Date"), this);
        return false;
    }
    return true;
}

void Product::focusModifyOrSave()
{
    // A loaded material goes to Modify while that button is on; once Modify has been pressed, or
    // for a new material, Enter goes to Save.
    if (!LblSrNo->text().isEmpty() && CmdModify->isEnabled())
        CmdModify->setFocus();
    else
        CmdSave->setFocus();
}

void Product::showList()
{
    QList<QVariantMap> rows;
    try {
        rows = MaterialStore::allMaterials(db(), false);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The material list could not be read.\n%1").arg(e.message()), this);
        return;
    }
    LGrid->clearContents();
    // One row more than there are materials: three materials give four rows, the last without
    // items. With no materials that row is the only one, so the current cell set below still
    // exists.
    LGrid->setRowCount(int(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells{QString::number(r + 1), variantText(rows[r].value(QStringLiteral("itmcd"))).trimmed(),
                                variantText(rows[r].value(QStringLiteral("itmnm"))),
                                variantText(rows[r].value(QStringLiteral("ipack")))};
        for (int c = 0; c < cells.size(); ++c)
            LGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // The frame is in no layout, so it is placed by hand over the fields. Its columns add up to
    // 8000 twips, 533 pixels, and 40 more make 573; a screen narrower than that limits the list to
    // its own width.
    FraList->setGeometry(0, 0, qMin(width(), (500 + 1000 + 5000 + 1500) / kPx + 40), height() * 3 / 4);
    FraList->show();
    FraList->raise();
    LGrid->setFocus();
    LGrid->setCurrentCell(0, 0);
}

void Product::hideList()
{
    FraList->setAutoFillBackground(true);
    FraList->hide();
    NGrid->hide();
}

void Product::takeListRow(int row)
{
    const QTableWidgetItem* code = LGrid->item(row, 1);
    if (!code || code->text().isEmpty())
        return; // the empty last row
    hideList();
    loadMaterial(code->text());
}

void Product::stepTo(int index)
{
    if (index < 0 || index >= CmbItmCD->count())
        return; // before the first or past the last code: the screen stays as it is
    CmbItmCD->setCurrentIndex(index);
    loadMaterial(CmbItmCD->itemData(index).toString());
}

// On an empty screen the position itself is opened, which fillLists put on the last code;
// otherwise the one before it. With ten codes that is index 9 first, then 8.
void Product::stepPrevious()
{
    const int at = CmbItmCD->currentIndex();
    stepTo(LblSrNo->text().isEmpty() ? at : at - 1);
}

// On an empty screen this starts at the first code, whatever the position. On the last code the
// index becomes equal to the count, and stepTo leaves the screen alone.
void Product::stepNext()
{
    stepTo(LblSrNo->text().isEmpty() ? 0 : CmbItmCD->currentIndex() + 1);
}

bool Product::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LGrid && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            takeListRow(LGrid->currentRow());
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            hideList();
            TxtIName->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog would close on Escape and press a default button on Enter, so these keys are accepted
// here and go no further.
void Product::keyPressEvent(QKeyEvent* event)
{
    // Escape closes lists, never the screen; Enter belongs to the fields.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tarex
