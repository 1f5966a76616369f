/*
 * Sets up two small code-list screens, State and City, on top of CodeListForm. Each constructor
 * hands the base a description of captions and columns, adds its own fields and then calls
 * ready(). clearExtra fills the extra boxes, loadExtra shows a record's value in them, and
 * readExtra writes the choice into the record's extra map. A state hands over a region code; a
 * city hands over only a head quarter code, from which its state and region are looked up for
 * display.
 */
#include "masters/StateCityScreens.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

namespace tarex {

namespace {
CodeListScreen stateScreen()
{
    CodeListScreen s;
    s.title = s.heading = QStringLiteral("State");
    s.nameLabel = QStringLiteral("State :");
    s.listLabel = QStringLiteral("State List :");
    s.blankNameMessage = QStringLiteral("State is not Blank...!");
    s.codeBox = true;
    s.columns = {{QStringLiteral("Code"), QStringLiteral("statecd"), 800},
                 {QStringLiteral("State Name"), QStringLiteral("statenm"), 3000},
                 {QStringLiteral("Region"), QStringLiteral("regcd"), 0},
                 {QStringLiteral("Region Name"), QStringLiteral("regionnm"), 2000}};
    return s;
}

CodeListScreen cityScreen()
{
    CodeListScreen s;
    s.title = s.heading = QStringLiteral("City");
    s.codeLabel = QStringLiteral("Reg. No. :");
    s.nameLabel = QStringLiteral("City Name :");
    s.listLabel = QStringLiteral("City List :"); // the list holds cities
    s.blankNameMessage = QStringLiteral("City is not Blank...!");
    s.columns = {{QStringLiteral("Code"), QStringLiteral("citycd"), 0},
                 {QStringLiteral("City Name"), QStringLiteral("citynm"), 2000},
                 {QStringLiteral("H.Q."), QStringLiteral("hqcd"), 0},
                 {QStringLiteral("H.Q. Name"), QStringLiteral("hqnm"), 2500},
                 {QStringLiteral("State"), QStringLiteral("statecd"), 0},
                 {QStringLiteral("State Name"), QStringLiteral("statenm"), 2000},
                 {QStringLiteral("Region Name"), QStringLiteral("regionletter"), 425}};
    return s;
}

QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QComboBox* combo(const char* name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

const QString kSelectHeadQuarter = QStringLiteral("Select Head Quarter Name");
} // namespace

// ---- State ----

State::State(QWidget* parent) : CodeListForm(CodeLists::states(), stateScreen(), parent)
{
    setObjectName(QStringLiteral("State"));
    TxtICode->setAlignment(Qt::AlignRight);
    LblRegion = label(QStringLiteral("Region :"), "LblRegion", this);
    CmbRegion = combo("CmbRegion", this);
    addField(LblRegion, CmbRegion);
    // Comes last, when the region controls exist and virtual calls already reach State. Neither is
    // true yet while the base constructor runs.
    ready();
}

void State::clearExtra()
{
    try {
        fillRegionEntries(CmbRegion, database());
    } catch (const DbError& e) {
        CmbRegion->clear();
        Msg::error(QStringLiteral("The region list cannot be read.\n%1").arg(e.message()), this);
    }
}

void State::loadExtra(const CodeListRecord& r) { selectEntryOrLast(CmbRegion, r.extra.value(QStringLiteral("regcd"))); }

void State::readExtra(CodeListRecord& r)
{
    const QVariant code = selectedItemData(CmbRegion);
    // No choice is handed over as a null value, not as an empty text, and the key is put in either
    // way.
    r.extra.insert(QStringLiteral("regcd"), variantText(code).isEmpty() ? QVariant() : QVariant(variantText(code)));
}

QWidget* State::extraField(const QString&) { return CmbRegion; }

QWidget* State::afterSaveField() { return TxtICode; }

// ---- City ----

City::City(QWidget* parent) : CodeListForm(CodeLists::cities(), cityScreen(), parent)
{
    setObjectName(QStringLiteral("City"));
    LblHQ = label(QStringLiteral("Head Quarter :"), "LblHQ", this);
    CmbHQ = combo("CmbHQ", this);
    CmbHQ->setEditable(true);
    // Text typed into the editable box never becomes a list entry; chosenHeadQuarter decides
    // whether it names one.
    CmbHQ->setInsertPolicy(QComboBox::NoInsert);
    upperCaseKeys(CmbHQ->lineEdit());
    LblState = label(QStringLiteral("State :"), "LblState", this);
    CmbState = combo("CmbState", this);
    // A hidden twin of CmbState: fillLists adds to both in the same loop, so one index fits both,
    // and the code found here picks the name there.
    CmbStateCD = combo("CmbStateCD", this);
    CmbStateCD->hide();
    LblRegion = label(QStringLiteral("Region :"), "LblRegion", this);
    CmbRegion = combo("CmbRegion", this);
    // The state and region follow from the head quarter; the save does not read them.
    CmbState->setEnabled(false);
    CmbRegion->setEnabled(false);
    addField(LblHQ, CmbHQ);
    addField(LblState, CmbState);
    addField(LblRegion, CmbRegion);
    CmbHQ->installEventFilter(this);
    // In an editable combo box the typing focus lies in its line edit, so both objects are
    // watched.
    CmbHQ->lineEdit()->installEventFilter(this);
    // activated comes only from a choice by the user, so loadExtra calls showHeadQuarterState
    // itself.
    connect(CmbHQ, &QComboBox::activated, this, [this] { showHeadQuarterState(); });
    ready();
    FieldKeys::of(this)->onEnter(CmbHQ, [this] {
        if (!checkHeadQuarter())
            return false;
        showHeadQuarterState();
        return true;
    });
}

void City::fillLists()
{
    Db& db = database();
    CmbHQ->clear();
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT HQCD, HQNM FROM MstHQ ORDER BY HQNM, HQCD")))
        CmbHQ->addItem(variantText(r.value(QStringLiteral("hqnm"))), r.value(QStringLiteral("hqcd")));
    // Adding the first entry to an empty combo box selects it, so the choice and the text are set
    // back to blank.
    CmbHQ->setCurrentIndex(-1);
    CmbHQ->setEditText(QString());
    CmbState->clear();
    CmbStateCD->clear();
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT StateCD, StateNM FROM MstState ORDER BY StateNM, StateCD"))) {
        const QString code = variantText(r.value(QStringLiteral("statecd")));
        CmbState->addItem(variantText(r.value(QStringLiteral("statenm"))), code);
        CmbStateCD->addItem(code, code);
    }
    fillRegionEntries(CmbRegion, db);
}

void City::clearExtra()
{
    try {
        fillLists();
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The lists of head quarters, states and regions cannot be read.\n%1").arg(e.message()), this);
    }
}

QVariant City::chosenHeadQuarter() const
{
    const QString text = CmbHQ->currentText().trimmed();
    if (text.isEmpty())
        return {};
    // The text decides, not the current index, since the user may have typed it. The match is on
    // the whole name without regard to case: "north" finds "NORTH", "nor" does not. A null result
    // means no head quarter.
    const int i = CmbHQ->findText(text, Qt::MatchFixedString);
    return i < 0 ? QVariant() : CmbHQ->itemData(i);
}

void City::showHeadQuarterState()
{
    const QVariant hq = chosenHeadQuarter();
    if (hq.isNull())
        return;
    HeadQuarterPlace place;
    try {
        place = headQuarterPlace(database(), hq);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return;
    }
    const int i = CmbStateCD->findData(place.stateCd);
    // A state code not in the list falls to the last entry: with five states, index 4. An empty
    // list gives -1, no choice.
    const int at = i >= 0 ? i : CmbStateCD->count() - 1;
    CmbStateCD->setCurrentIndex(at);
    CmbState->setCurrentIndex(at);
    selectEntryOrLast(CmbRegion, place.regionCd);
}

void City::loadExtra(const CodeListRecord& r)
{
    // A head quarter missing from the list blanks the box, so that the one of the city shown
    // before is not taken for this city's.
    if (!selectByItemData(CmbHQ, r.extra.value(QStringLiteral("hqcd")))) {
        CmbHQ->setCurrentIndex(-1);
        CmbHQ->setEditText(QString());
    }
    showHeadQuarterState();
}

void City::readExtra(CodeListRecord& r) { r.extra.insert(QStringLiteral("hqcd"), chosenHeadQuarter()); }

QWidget* City::extraField(const QString&) { return CmbHQ; }

bool City::checkHeadQuarter()
{
    if (!chosenHeadQuarter().isNull())
        return true;
    Msg::info(kSelectHeadQuarter, this);
    CmbHQ->setFocus();
    return false;
}

bool City::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the head-quarter box without a head quarter is refused, except for the buttons that
    // do not keep what is typed (New, Close), Save (which checks it itself) and the list (a city
    // taken from it brings its own head quarter).
    if ((watched == CmbHQ || watched == CmbHQ->lineEdit()) && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // The focus widget is already the new one when FocusOut arrives, so this tells where the
        // focus is going.
        QWidget* now = QApplication::focusWidget();
        // Moving between the box, its line edit and its drop-down list does not count as leaving.
        const bool withinBox = now && (now == CmbHQ || CmbHQ->isAncestorOf(now) || now == CmbHQ->view());
        // Other reasons, such as the drop-down opening or another window becoming active, are let
        // through.
        const bool leaves = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason ||
                             reason == Qt::ShortcutFocusReason) &&
                            now && now->window() == window() && !withinBox;
        const bool exempt = now == CmdNew || now == CmdClose || now == CmdSave || now == LGrid ||
                            now == CmdPre || now == CmdNext || (now && LGrid->isAncestorOf(now));
        // The exemption holds for a click or a shortcut, not for Tab: clicking New passes, while
        // tabbing to it is still checked.
        if (leaves && !(exempt && reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)) {
            if (chosenHeadQuarter().isNull()) {
                if (!m_hqCheckPending) {
                    m_hqCheckPending = true;
                    // The message and the return of the focus wait until the running focus change
                    // is finished. The flag folds several FocusOut events into one message, and
                    // the box is tested again because its content may have changed meanwhile.
                    QTimer::singleShot(0, this, [this] {
                        m_hqCheckPending = false;
                        if (chosenHeadQuarter().isNull())
                            checkHeadQuarter();
                    });
                }
            } else {
                showHeadQuarterState();
            }
        }
    }
    return CodeListForm::eventFilter(watched, event);
}

} // namespace tarex
