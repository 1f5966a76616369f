/*
 * Lets an administrator edit the firm registration before anybody has logged in. The gate dialog
 * takes a user ID and password, firmSetupAccess turns the login's credential check into a verdict,
 * and on Granted the dialog closes and the setup window opens. That window puts the two pages of a
 * FirmEditor into a stack, adds buttons and tab order, and leaves loading and saving to the
 * editor. Two guarded pointers keep it to one window and one question at a time. Closing the
 * window, or ending the question without access, hands the cursor back to the login window.
 */
#include "setup/FirmSetup.h"
#include "frame/Keyboard.h"
#include "frame/Login.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "setup/FirmEditor.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tarex {

namespace {
// Both widgets delete themselves when closed, and a QPointer turns null with its object. The tests
// on these two pointers therefore need no reset elsewhere.
QPointer<FirmSetup> g_setup;
QPointer<FirmSetupGate> g_gate;

QPushButton* button(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// The login window's user ID takes the cursor again.
void backToLogin()
{
    // Without a login window there is nothing to do. The window is activated before the focus is
    // set, since a box receives keys only in the active window.
    if (Login* l = Login::current()) {
        l->raise();
        l->activateWindow();
        l->TxtUserId->setFocus();
    }
}
} // namespace

FirmSetupAccess firmSetupAccess(Db& registry, const QString& userId, const QString& password, int* waitSeconds)
{
    const LoginCheck who = checkCredentials(registry, userId, password);
    // Handed out before the outcome is looked at, so the caller has the seconds for a wrong
    // password as well as for MustWait.
    if (waitSeconds)
        *waitSeconds = who.waitSeconds;
    switch (who.outcome) {
    case LoginOutcome::MustWait:
        return FirmSetupAccess::MustWait;
    // The service account is let in without a look at its level.
    case LoginOutcome::ServiceAccount:
        return FirmSetupAccess::Granted;
    case LoginOutcome::WrongCredentials:
        return FirmSetupAccess::WrongCredentials;
    case LoginOutcome::UnknownLevel:
        return FirmSetupAccess::NotAdministrator;
    // These two outcomes settle nothing by themselves; the level decides below. A user with the
    // outcome NoRights still gets in when the level is one of the two administrator levels.
    case LoginOutcome::User:
    case LoginOutcome::NoRights:
        break;
    }
    return who.level == kLevelAdmin || who.level == kLevelSoftAdmin ? FirmSetupAccess::Granted
                                                                    : FirmSetupAccess::NotAdministrator;
}

// ---- FirmSetup

FirmSetup::FirmSetup(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FirmSetup"));
    // Closing destroys the window together with anything typed and not saved; the next opening
    // builds a new one and loads the firm afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Application Setup "));
    setStyleSheet(QStringLiteral("QWidget#FirmSetup { border: 2px solid #203864; }"));

    LblHead = new QLabel(session().appTitle + QStringLiteral(" - Firm Registration Window"), this);
    LblHead->setObjectName(QStringLiteral("LblHead"));
    LblHead->setAlignment(Qt::AlignCenter);
    LblHead->setStyleSheet(QStringLiteral("font-size: 13pt; font-weight: bold; color: #203864;"));

    editor = new FirmEditor(this, FirmEditor::Phones::Plain);
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    PicReg = new QWidget(Pages);
    PicReg->setObjectName(QStringLiteral("PicReg"));
    PicASO = new QWidget(Pages);
    PicASO->setObjectName(QStringLiteral("PicASO"));
    CmdSave = button(QStringLiteral("CmdSave"), QStringLiteral("&Save"), PicReg);
    CmdClose = button(QStringLiteral("CmdClose"), QStringLiteral("&Close"), PicReg);
    CmdNext = button(QStringLiteral("CmdNext"), QStringLiteral("&Next >>"), PicReg);
    CmdPrevious = button(QStringLiteral("CmdPrevious"), QStringLiteral("<< &Previous"), PicASO);

    auto* regButtons = new QHBoxLayout;
    regButtons->addStretch(1);
    regButtons->addWidget(CmdSave);
    regButtons->addWidget(CmdClose);
    regButtons->addWidget(CmdNext);
    auto* reg = new QVBoxLayout(PicReg);
    reg->setContentsMargins(0, 0, 0, 0);
    // The editor made the page, but from here it lies inside PicReg, so a switch of the stack
    // hides it together with its buttons.
    editor->registrationPage()->setParent(PicReg);
    reg->addWidget(editor->registrationPage(), 1);
    reg->addLayout(regButtons);
    auto* asoButtons = new QHBoxLayout;
    asoButtons->addStretch(1);
    asoButtons->addWidget(CmdPrevious);
    auto* aso = new QVBoxLayout(PicASO);
    aso->setContentsMargins(0, 0, 0, 0);
    editor->optionsPage()->setParent(PicASO);
    aso->addWidget(editor->optionsPage(), 1);
    aso->addLayout(asoButtons);
    Pages->addWidget(PicReg);
    Pages->addWidget(PicASO);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(10, 8, 10, 8);
    box->addWidget(LblHead);
    box->addWidget(Pages, 1);

    // The entry order: the locked code and state code first, the registration page, then the buttons.
    QList<QWidget*> order = {editor->TxtAccCode, editor->TxtStateCD};
    order += editor->entryOrder();
    // The options page's controls join the same chain although they lie on the other page: Qt
    // passes over hidden widgets when Tab is pressed.
    order << CmdSave << CmdClose << CmdNext << editor->ChkAdVat << editor->ChkSurchg << editor->ChkLBTF
          << editor->TxtLBTFP << editor->ChkOSChk << CmdPrevious;
    // Each step puts a widget right behind its predecessor, so the pairs must be linked from front
    // to back. Qt wants both widgets in the same window, which is why the pages are placed before
    // this loop.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    FieldKeys* keys = FieldKeys::install(this);
    // The locked boxes take the editing colours and Enter like the others, and Enter stops in them.
    keys->stopInLocked(editor->TxtAccCode);
    keys->stopInLocked(editor->TxtStateCD);

    // The result of the save is not used here: the window stays open either way, and the pages
    // keep what was typed.
    connect(CmdSave, &QPushButton::clicked, editor, &FirmEditor::save);
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(CmdNext, &QPushButton::clicked, this, &FirmSetup::showOptions);
    connect(CmdPrevious, &QPushButton::clicked, this, &FirmSetup::showRegistration);

    // A firm that cannot be read is reported by the editor; the window is still built, with empty
    // pages.
    editor->load();
    Pages->setCurrentWidget(PicReg);
    resize(1150, sizeHint().height()); // room for the letterhead; kept within a smaller display
    centreRaisedOnFirstShow(this);
    keepOnScreenWhenShown(this);
}

FirmSetup::~FirmSetup() = default;

FirmSetup* FirmSetup::current() { return g_setup; }

FirmSetup* FirmSetup::showWindow()
{
    // The cursor is set to the first box of the entry order just for a new window; one that is
    // already open is simply brought to the front.
    if (!g_setup) {
        g_setup = new FirmSetup;
        g_setup->show();
        g_setup->editor->TxtAccCode->setFocus();
    }
    bringToFront(g_setup);
    return g_setup;
}

void FirmSetup::openFromLogin()
{
    // An open setup window is not asked for again, and a question still waiting for its answer is
    // brought forward instead of a second one being made.
    if (g_setup) {
        bringToFront(g_setup);
        return;
    }
    if (g_gate) {
        bringToFront(g_gate);
        return;
    }
    g_gate = new FirmSetupGate(Login::current());
    // open() returns at once, so the answer is dealt with in check and done and not here.
    g_gate->open();
}

void FirmSetup::showOptions()
{
    Pages->setCurrentWidget(PicASO);
    editor->ChkAdVat->setFocus();
}

void FirmSetup::showRegistration()
{
    Pages->setCurrentWidget(PicReg);
    // Coming back starts at the name, the first opening at the locked code box.
    editor->TxtRegName->setFocus();
}

void FirmSetup::closeEvent(QCloseEvent* event)
{
    // The close button is connected to close(), so it passes through here just as a close by the
    // window system does.
    backToLogin();
    QWidget::closeEvent(event);
}

// ---- FirmSetupGate

FirmSetupGate::FirmSetupGate(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FirmSetupGate"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(session().appTitle);
    LblHead = new QLabel(QStringLiteral("The firm registration opens for an administrator.\nUser ID and password:"), this);
    LblHead->setObjectName(QStringLiteral("LblHead"));
    TxtUserId = new QLineEdit(this);
    TxtUserId->setObjectName(QStringLiteral("TxtUserId"));
    upperCaseKeys(TxtUserId, true);
    TxtPassword = new QLineEdit(this);
    TxtPassword->setObjectName(QStringLiteral("TxtPassword"));
    passwordKeys(TxtPassword);
    CmdOk = button(QStringLiteral("CmdOk"), QStringLiteral("&OK"), this);
    CmdCancel = button(QStringLiteral("CmdCancel"), QStringLiteral("&Cancel"), this);
    // Push buttons in a QDialog are auto-default, so Enter in a text box would also press one of
    // them. With that off, Enter does just what the connections below give it.
    CmdOk->setAutoDefault(false);
    CmdCancel->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("User ID"), this), 0, 0);
    grid->addWidget(TxtUserId, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 0);
    grid->addWidget(TxtPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdCancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(LblHead);
    box->addLayout(grid);
    box->addLayout(buttons);

    connect(TxtUserId, &QLineEdit::returnPressed, this, [this] {
        // Enter in an empty user ID leaves the cursor where it is.
        if (!TxtUserId->text().isEmpty())
            TxtPassword->setFocus();
    });
    connect(TxtPassword, &QLineEdit::returnPressed, this, &FirmSetupGate::check);
    connect(CmdOk, &QPushButton::clicked, this, &FirmSetupGate::check);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

FirmSetupGate* FirmSetupGate::current() { return g_gate; }

void FirmSetupGate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreRaised(this);
    TxtUserId->setFocus();
}

void FirmSetupGate::check()
{
    FirmSetupAccess access = FirmSetupAccess::WrongCredentials;
    int wait = 0;
    try {
        access = firmSetupAccess(session().registry(), TxtUserId->text(), TxtPassword->text(), &wait);
    } catch (const DbError& e) {
        // A registry that cannot be read says nothing about the password, so the entry stays and
        // the user can try again with "&OK".
        Msg::error(QStringLiteral("The users cannot be read.\n%1").arg(e.message()), this);
        return;
    }
    // Emptied before any of the answers below is shown, whatever the verdict is.
    TxtPassword->clear();
    switch (access) {
    case FirmSetupAccess::WrongCredentials:
    case FirmSetupAccess::MustWait:
        // The two cases differ in their message alone; both get the seconds that the check left in
        // `wait`. The dialog stays open and the user ID is selected, so typing replaces it.
        Msg::info(access == FirmSetupAccess::MustWait ? mustWaitMessage(wait) : wrongPasswordMessage(wait), this);
        TxtUserId->setFocus();
        TxtUserId->selectAll();
        return;
    case FirmSetupAccess::NotAdministrator:
        Msg::warn(QStringLiteral("Only an administrator may change the firm registration."), this);
        reject();
        return;
    case FirmSetupAccess::Granted:
        // The dialog is accepted before the window opens: done then skips the return to the login
        // window, which would otherwise compete with the new window for the cursor.
        accept();
        FirmSetup::showWindow();
        return;
    }
}

// accept, reject and Escape all end here, so the password box is emptied on each of these ways
// out. The login window gets the cursor after the base class has hidden the dialog, and not when
// access was granted.
void FirmSetupGate::done(int result)
{
    TxtPassword->clear();
    QDialog::done(result);
    if (result != QDialog::Accepted)
        backToLogin();
}

} // namespace tarex
