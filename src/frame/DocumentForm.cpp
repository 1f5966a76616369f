/*
 * Runs the cycle of a numbered document screen: a new entry, finding or stepping to a stored
 * document, modifying it and saving. setState() decides which areas and buttons are enabled, and
 * its New state clears the number shown. Finding, both step buttons and openDocument() all end in
 * find(), which loads through runFind() and moves to Viewing; modify() leads on to Modifying, and
 * a successful save() returns to an empty New. Reading and writing the document itself is left to
 * calls such as loadDocument(), checkDocument() and writeDocument(). A view-only screen overrides
 * whatever the state would allow.
 */
#include "frame/DocumentForm.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "catalog/Numbering.h"
#include "catalog/Session.h"
#include "platform/DbError.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

// ---- DocumentForm

namespace {
QPushButton* button(const QString& name, const QString& caption, QWidget* parent, QLayout* layout)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // In a dialog Qt lets Enter press an auto-default button; these buttons must not take the
    // Enter that moves through the fields.
    b->setAutoDefault(false);
    layout->addWidget(b);
    return b;
}
} // namespace

DocumentForm::DocumentForm(const QStringList& billTypes, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);

    PicHead = new QWidget(this);
    PicHead->setObjectName(QStringLiteral("PicHead"));
    outer->addWidget(PicHead);

    auto* numbers = m_numbers = new QHBoxLayout;
    LblDivCD = new QLabel(this);
    LblDivCD->setObjectName(QStringLiteral("LblDivCD"));
    LblDivCD->hide();
    auto* lastCaption = LblLastCaption = new QLabel(QStringLiteral("Last No-"), this);
    LblLastCaption->setObjectName(QStringLiteral("LblLastCaption"));
    LblLast = new QLabel(this);
    LblLast->setObjectName(QStringLiteral("LblLast"));
    LblSrNo = new QLabel(this);
    LblSrNo->setObjectName(QStringLiteral("LblSrNo"));
    numbers->addWidget(lastCaption);
    numbers->addWidget(LblLast);
    numbers->addStretch(1);
    numbers->addWidget(LblSrNo);
    outer->addLayout(numbers);

    PicDet = new QWidget(this);
    PicDet->setObjectName(QStringLiteral("PicDet"));
    m_detailLayout = new QVBoxLayout(PicDet);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    OGrid = new LineGrid(QStringLiteral("OGrid"), PicDet);
    m_detailLayout->addWidget(OGrid, 1);
    outer->addWidget(PicDet, 1);

    PicFunc = new QWidget(this);
    PicFunc->setObjectName(QStringLiteral("PicFunc"));
    auto* buttons = new QHBoxLayout(PicFunc);
    buttons->setContentsMargins(0, 0, 0, 0);
    CmdNew = button(QStringLiteral("CmdNew"), QStringLiteral("&New"), PicFunc, buttons);
    CmdModify = button(QStringLiteral("CmdModify"), QStringLiteral("&Modify"), PicFunc, buttons);
    CmdSave = button(QStringLiteral("CmdSave"), QStringLiteral("&Save"), PicFunc, buttons);
    CmdPre = button(QStringLiteral("CmdPre"), QStringLiteral("<<"), PicFunc, buttons);
    CmdNext = button(QStringLiteral("CmdNext"), QStringLiteral(">>"), PicFunc, buttons);
    CmdFind = button(QStringLiteral("CmdFind"), QStringLiteral("&Find"), PicFunc, buttons);
    CmdView = button(QStringLiteral("CmdView"), QStringLiteral("&View"), PicFunc, buttons);
    CmdClose = button(QStringLiteral("CmdClose"), QStringLiteral("&Close"), PicFunc, buttons);
    outer->addWidget(PicFunc);

    // The find frame floats over the screen, hidden until "&Find".
    FraFind = new QGroupBox(QStringLiteral("Enter Entry No For Find "), this);
    FraFind->setObjectName(QStringLiteral("FraFind"));
    auto* findRow = new QHBoxLayout(FraFind);
    CmbSType = new QComboBox(FraFind);
    CmbSType->setObjectName(QStringLiteral("CmbSType"));
    CmbSType->addItems(billTypes);
    TxtNo = new QLineEdit(FraFind);
    TxtNo->setObjectName(QStringLiteral("TxtNo"));
    digitKeysOnly(TxtNo);
    findRow->addWidget(CmbSType);
    findRow->addWidget(TxtNo);
    // The frame is in no layout and lies over other widgets; without a filled background they
    // would show through it.
    FraFind->setAutoFillBackground(true);
    FraFind->hide();

    connect(CmdNew, &QPushButton::clicked, this, [this] { newDocument(); });
    connect(CmdModify, &QPushButton::clicked, this, [this] { modify(); });
    connect(CmdSave, &QPushButton::clicked, this, [this] { save(); });
    connect(CmdFind, &QPushButton::clicked, this, [this] { showFind(); });
    connect(CmdPre, &QPushButton::clicked, this, [this] {
        if (!viewOnly())
            stepPrevious();
    });
    connect(CmdNext, &QPushButton::clicked, this, [this] {
        if (!viewOnly())
            stepNext();
    });
    connect(CmdView, &QPushButton::clicked, this, [this] { viewDocument(); });
    connect(CmdClose, &QPushButton::clicked, this, [this] { close(); });

    FieldKeys* keys = FieldKeys::install(this);
    // An empty box converts to 0, so Enter on it searches for number 0 like any other.
    keys->onEnter(TxtNo, [this] {
        find(int(TxtNo->text().trimmed().toLongLong()));
        return false;
    });
    keys->keepColours(TxtNo);
    TxtNo->installEventFilter(this);
}

// Takes a line of a two-character code, one separator and the name: "01-Main" gives division "01"
// and name "Main". The members are set before newDocument(), so the last number it reads is asked
// for with the new division already in place. In the New state the lines already entered stay; a
// caller that must not carry them over asks acceptsDivision() first.
void DocumentForm::setDivision(const QString& line, const QString& modeLetter)
{
    const bool other = line.left(2) != m_division || modeLetter != m_modeLetter;
    LblDivCD->setText(line);
    m_division = line.left(2);
    m_divisionName = line.mid(3);
    m_modeLetter = modeLetter;
    // A stored document stays under the division it was found in: it leaves the screen.
    if (other && m_state != State::New)
        newDocument();
    divisionChosen();
}

// The same division and mode are accepted without a question. After a yes the entry is dropped at
// once, so the setDivision() that follows starts from an empty New state.
bool DocumentForm::acceptsDivision(const QString& line, const QString& modeLetter)
{
    if ((line.left(2) == m_division && modeLetter == m_modeLetter) || !hasUnsavedEntry())
        return true;
    if (!Msg::ask(leaveEntryQuestion(line), this))
        return false;
    newDocument();
    return true;
}

// Modifying counts as unsaved even before anything is changed. A new document counts only once the
// grid has a line, so values in the head alone raise no question.
bool DocumentForm::hasUnsavedEntry() const
{
    return m_state == State::Modifying || (m_state == State::New && OGrid->lineCount() > 0);
}

Db& DocumentForm::database() { return session().catalogConn(); }

int DocumentForm::loadedNumber() const { return LblSrNo->text().trimmed().toInt(); }

QString DocumentForm::findBillType() const { return CmbSType->currentText(); }

// Every change of state goes through here, so that the buttons and m_state agree. It reads
// isLocked() and viewOnly(), which must therefore already hold for the document being shown.
// stateChanged() runs after the general rules so a screen can adjust them, but the view-only block
// comes last and wins.
void DocumentForm::setState(State state)
{
    m_state = state;
    const bool editable = state != State::Viewing && !viewOnly();
    PicHead->setEnabled(editable);
    PicDet->setEnabled(editable);
    CmdSave->setEnabled(editable);
    CmdModify->setEnabled(state == State::Viewing && !viewOnly() && !isLocked());
    CmdView->setEnabled(state == State::Viewing);
    for (QPushButton* b : {CmdNew, CmdFind, CmdPre, CmdNext})
        b->setEnabled(!viewOnly());
    // An empty number is what the step functions take as "nothing loaded".
    if (state == State::New)
        LblSrNo->clear();
    stateChanged(state);
    if (viewOnly()) // whatever the screen's own state enabled
        for (QWidget* w : {PicHead, PicDet, static_cast<QWidget*>(CmdSave), static_cast<QWidget*>(CmdModify)})
            w->setEnabled(false);
}

void DocumentForm::setViewOnly(bool on)
{
    if (on == viewOnly())
        return;
    // The flag is set before setState(), which reads it to enable the areas. A document being
    // modified falls back to Viewing, so the screen never stays in Modifying across the switch.
    ViewOnlyScreen::setViewOnly(on);
    FraFind->hide();
    setState(m_state == State::Modifying ? State::Viewing : m_state);
}

void DocumentForm::newDocument()
{
    clearDocument();
    OGrid->clearLines();
    CmbSType->setCurrentIndex(0);
    // The state comes before the focus: after Viewing the head and detail areas are disabled, and
    // a disabled field cannot take the focus.
    setState(State::New);
    refreshLastNumber();
    if (QWidget* f = firstField())
        f->setFocus(Qt::OtherFocusReason);
}

void DocumentForm::showLastNumbers() { LblLast->setText(QString::number(lastNumber())); }

void DocumentForm::refreshLastNumber()
{
    try {
        showLastNumbers();
    } catch (...) {
        // An empty label is shown rather than the number of an earlier read; the new entry itself
        // goes on.
        LblLast->clear();
        Msg::error(exceptionMessage(), this);
    }
}

// Centres the box in its parent, which must exist, at least 260 wide and 15 above the middle but
// never above the top edge. In a parent of 800 x 600, a box wanting 200 x 60 becomes 260 x 60 at
// (270, 255).
void placeCentred(QWidget* box)
{
    const QWidget* screen = box->parentWidget();
    box->adjustSize();
    const QSize s = box->sizeHint().expandedTo(QSize(260, 0));
    box->setGeometry((screen->width() - s.width()) / 2, qMax(0, (screen->height() - s.height()) / 2 - 15), s.width(),
                     s.height());
}

void showFindFrame(const FindFrame& find)
{
    placeCentred(find.frame);
    find.frame->show();
    find.frame->raise();
    find.number->setFocus(Qt::OtherFocusReason);
}

// Runs the load and reports its outcome; true only when a document was loaded. The frame is
// emptied and hidden before either message, and this does no harm when it was never open, as when
// stepping. After a failure or an empty result the focus goes to the find button for another try.
bool runFind(const FindFrame& find, const std::function<bool()>& load, QWidget* parent)
{
    bool found = false;
    QString failure;
    try {
        found = load();
    } catch (...) {
        // The text is fetched inside the handler, while the exception is still current, and shown
        // only after the frame is gone.
        failure = exceptionMessage();
    }
    find.number->clear();
    find.frame->hide();
    if (!failure.isEmpty()) {
        Msg::error(failure, parent);
        find.findButton->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!found) {
        Msg::info(QStringLiteral("No Record Exists"), parent);
        find.findButton->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void DocumentForm::showFind()
{
    if (!viewOnly())
        showFindFrame(findFrame());
}

// Opens a document from outside the find frame, keeping the current mode letter. Returns false
// when the user keeps the unsaved entry, when the bill type is not in the list, or when the load
// does not succeed.
bool DocumentForm::openDocument(const QString& division, const QString& billType, int number)
{
    const QString name =
        database().scalar(QStringLiteral("SELECT Divnm FROM MstDiv WHERE DivCD = ?"), {division}).toString().trimmed();
    const QString line = division + QLatin1Char('-') + name;
    // The screen's own entry is never dropped without asking, whatever division it is in.
    if (hasUnsavedEntry() && !Msg::ask(leaveEntryQuestion(line), this))
        return false;
    setDivision(line, modeLetter());
    const int type = CmbSType->findText(billType);
    if (type < 0)
        return false;
    // Chosen only after setDivision(), which may call newDocument() and so set the box back to its
    // first type.
    CmbSType->setCurrentIndex(type);
    return find(number);
}

bool DocumentForm::find(int number)
{
    if (!runFind(findFrame(), [&] { return loadDocument(number); }, this))
        return false;
    // Number and division are recorded before setState(), so stateChanged() finds them up to date.
    // setState() in turn settles whether Modify is enabled, which decides the button that gets the
    // focus. When the load does not succeed, none of this is touched.
    LblSrNo->setText(QString::number(number));
    m_loadedDivision = m_division;
    setState(State::Viewing);
    (CmdModify->isEnabled() ? CmdModify : CmdNew)->setFocus(Qt::OtherFocusReason);
    return true;
}

bool DocumentForm::stepPrevious()
{
    if (viewOnly())
        return false;
    int number = loadedNumber();
    // With no number shown the step goes to the last number itself; with 12 shown it goes to 11.
    if (LblSrNo->text().trimmed().isEmpty()) {
        try {
            number = lastNumber();
        } catch (...) {
            Msg::error(exceptionMessage(), this);
            return false;
        }
    } else {
        --number;
    }
    return find(number);
}

bool DocumentForm::stepNext()
{
    if (viewOnly())
        return false;
    const bool loaded = !LblSrNo->text().trimmed().isEmpty();
    // With no number shown the step starts at 1; with 12 shown it goes to 13.
    return find(loaded ? loadedNumber() + 1 : 1);
}

bool DocumentForm::modify()
{
    // The conditions are checked here as well as on the button, because the method can be called
    // without it. mayModify() is asked last, only for a document that could otherwise be changed.
    if (m_state != State::Viewing || !mayWrite() || isLocked())
        return false;
    if (!mayModify()) {
        CmdModify->setFocus(Qt::OtherFocusReason);
        return false;
    }
    setState(State::Modifying);
    if (QWidget* f = modifyField())
        f->setFocus(Qt::OtherFocusReason);
    return true;
}

bool DocumentForm::save()
{
    // The order matters: checkDocument() runs only for an entry that may be written at all.
    if (m_state == State::Viewing || !mayWrite() || !checkDocument())
        return false;
    int number = 0;
    try {
        Db& db = database();
        // The number is assigned inside the callback and used only after saveNumbered() has
        // returned. If anything throws, the state and the entry stay as they are, so the user can
        // save again.
        saveNumbered(db, [&] { number = writeDocument(db); });
    } catch (...) {
        Msg::error(QStringLiteral("The document was not saved.\n") + exceptionMessage(), this);
        return false;
    }
    // Called before newDocument(), while the saved entry is still on the screen.
    documentSaved(number);
    newDocument();
    return true;
}

// Goes by the grid lines alone, not by the state: a stored document that is merely viewed also
// raises the question once it has lines.
bool DocumentForm::mayClose()
{
    if (OGrid->lineCount() == 0)
        return true;
    return Msg::ask(QStringLiteral("Are You Sure, Entry is Loaded..."), this);
}

void DocumentForm::closeEvent(QCloseEvent* event)
{
    if (mayClose())
        event->accept();
    else
        event->ignore();
}

bool DocumentForm::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the find frame closes it.
    if (watched == TxtNo && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        TxtNo->clear();
        FraFind->hide();
        CmdFind->setFocus(Qt::OtherFocusReason);
        // Consumes the key, so Escape goes no further than closing the frame.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DocumentForm::showEvent(QShowEvent* event)
{
    // The screen's own fields exist by now: give them the keyboard convention.
    if (!m_keysInstalled) {
        FieldKeys::install(this);
        // A screen can be shown many times; the flag keeps this second installation to the first
        // showing. The one in the constructor ran before a derived screen had built its fields.
        m_keysInstalled = true;
    }
    QWidget::showEvent(event);
}

} // namespace tarex
