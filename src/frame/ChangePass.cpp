/*
 * Lets the logged-in user replace his password in stages that are read from the widgets instead of
 * being stored. Enter in the current-password box runs checkCurrent(), which reveals the two new
 * boxes; each change in these re-decides whether Ok can be pressed, and Ok runs changePassword(),
 * which tests everything again before it writes. The two new entries are compared without regard
 * to case. The session must hold the user's name and the registry before the dialog is used.
 */
#include "frame/ChangePass.h"
#include "frame/Keyboard.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

namespace {
QLineEdit* passwordBox(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    passwordKeys(e);
    return e;
}

QLabel* hint(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #606060;"));
    return l;
}
} // namespace

ChangePass::ChangePass(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangePass"));
    setWindowTitle(QStringLiteral("Change Password"));

    LblHead = new QLabel(QStringLiteral("Change Password"), this);
    LblHead->setObjectName(QStringLiteral("LblHead"));
    LblHead->setAlignment(Qt::AlignCenter);
    LblHead->setStyleSheet(QStringLiteral("background: #203864; color: white; font-size: 14pt; font-weight: bold; padding: 4px;"));
    // Filled once from the session. The check and the change both read the user back from this
    // box, so it has to stay locked.
    TxtUserId = new QLineEdit(session().userName, this);
    TxtUserId->setObjectName(QStringLiteral("TxtUserId"));
    TxtUserId->setReadOnly(true);
    TxtUserId->setFocusPolicy(Qt::NoFocus);
    TxtCPass = passwordBox(this, "TxtCPass");
    // One container for both new boxes and their labels: showing or hiding it moves the dialog
    // between stages, and its hidden state is what the other methods test.
    FraNew = new QWidget(this);
    FraNew->setObjectName(QStringLiteral("FraNew"));
    TxtPassword = passwordBox(FraNew, "TxtPassword");
    TxtRePass = passwordBox(FraNew, "TxtRePass");
    CmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    CmdClose = new QPushButton(QStringLiteral("&Close"), this);
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    // A push button in a dialog is an auto-default one and would be pressed by Enter in a text
    // box; here Enter belongs to the check of the current password.
    for (QPushButton* b : {CmdOk, CmdClose})
        b->setAutoDefault(false);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("User Id :"), this), 0, 0);
    top->addWidget(TxtUserId, 0, 1);
    top->addWidget(hint(QStringLiteral("(Type User ID and press Enter)"), this), 0, 2);
    top->addWidget(new QLabel(QStringLiteral("Current Password :"), this), 1, 0);
    top->addWidget(TxtCPass, 1, 1);
    top->addWidget(hint(QStringLiteral("(Type Current Password & press Enter)"), this), 1, 2);
    auto* fresh = new QGridLayout(FraNew);
    fresh->setContentsMargins(0, 0, 0, 0);
    fresh->addWidget(new QLabel(QStringLiteral("New Password :"), FraNew), 0, 0);
    fresh->addWidget(TxtPassword, 0, 1);
    fresh->addWidget(hint(QStringLiteral("(Type New Password & press Enter)"), FraNew), 0, 2);
    fresh->addWidget(new QLabel(QStringLiteral("Confirm Password :"), FraNew), 1, 0);
    fresh->addWidget(TxtRePass, 1, 1);
    fresh->addWidget(hint(QStringLiteral("(Re-Enter Password & Click Ok)"), FraNew), 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdClose);
    auto* box = new QVBoxLayout(this);
    box->addWidget(LblHead);
    box->addLayout(top);
    box->addWidget(FraNew);
    box->addLayout(buttons);

    setTabOrder(TxtCPass, TxtPassword);
    setTabOrder(TxtPassword, TxtRePass);
    setTabOrder(TxtRePass, CmdOk);
    setTabOrder(CmdOk, CmdClose);

    FraNew->hide();
    CmdOk->setEnabled(false);

    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(TxtCPass, [this] {
        checkCurrent();
        return false; // the check puts the cursor where it belongs
    });
    // Needed for confirmationLeft(): the filter sees the focus leave this box together with the
    // reason.
    TxtRePass->installEventFilter(this);
    connect(TxtPassword, &QLineEdit::textChanged, this, &ChangePass::refreshOk);
    connect(TxtRePass, &QLineEdit::textChanged, this, &ChangePass::refreshOk);
    connect(CmdOk, &QPushButton::clicked, this, &ChangePass::changePassword);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::close);
    TxtCPass->setFocus();
    centreRaisedOnFirstShow(this);
}

ChangePass::State ChangePass::state() const
{
    // isHidden() follows the explicit hide() and show() of the part, so the answer also holds
    // before the dialog is on the screen, when isVisible() would be false.
    if (FraNew->isHidden())
        return State::AskCurrent;
    return CmdOk->isEnabled() ? State::Confirmed : State::TypingNew;
}

// When the registry cannot be read the typed password stays in its box for another try; an answer
// other than Right clears it.
bool ChangePass::checkCurrent()
{
    PasswordCheck check = PasswordCheck::NoSuchUser;
    int wait = 0;
    try {
        check = checkUserPassword(session().registry(), TxtUserId->text(), TxtCPass->text(), &wait);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The password cannot be checked.\n%1").arg(e.message()), this);
        return false;
    }
    if (check != PasswordCheck::Right) {
        Msg::info(passwordCheckMessage(check, wait, QStringLiteral("Wrong Password")), this);
        TxtCPass->clear();
        TxtCPass->setFocus();
        return false;
    }
    // Emptying a filled box runs refreshOk(), which disables Ok. Checking the current password
    // again therefore drops a new one already typed.
    TxtPassword->clear();
    TxtRePass->clear();
    FraNew->show();
    TxtPassword->setFocus();
    return true;
}

// Ok is offered only while both new boxes hold the same password (either box changing re-decides it).
void ChangePass::refreshOk()
{
    // "Abc1" and "aBC1" count as the same; two empty boxes do not enable Ok.
    CmdOk->setEnabled(!FraNew->isHidden() && !TxtPassword->text().isEmpty()
                      && TxtPassword->text().toUpper() == TxtRePass->text().toUpper());
}

// Judges the confirmation as the cursor leaves it: a match moves on to Ok, a mismatch gives a
// message and brings the cursor back.
void ChangePass::confirmationLeft(Qt::FocusReason reason)
{
    // m_warning is set while the message is up, so focus changes it causes do not raise a second
    // one. Going to another window or a popup does not count as leaving.
    if (m_warning || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    // Relies on focusWidget() already naming the control that gains the focus while the old one is
    // told of its loss.
    if (reason == Qt::MouseFocusReason && QApplication::focusWidget() == CmdClose)
        return; // leaving the screen
    TxtRePass->setText(TxtRePass->text().toUpper());
    if (TxtRePass->text() == TxtPassword->text().toUpper()) {
        // Two empty boxes match as well, but Ok is then disabled and the focus goes where it was
        // heading. After a mouse click it stays on what was clicked.
        if (CmdOk->isEnabled() && reason != Qt::MouseFocusReason)
            CmdOk->setFocus();
        return;
    }
    m_warning = true;
    Msg::info(QStringLiteral("Password and Confirm Password not matched"), this);
    TxtRePass->setFocus();
    m_warning = false;
}

// Can be called without the button, so it repeats the conditions of refreshOk() instead of relying
// on Ok being enabled.
bool ChangePass::changePassword()
{
    if (FraNew->isHidden()) {
        Msg::info(QStringLiteral("Password not blank"), this);
        return false;
    }
    // Blanks alone, such as three spaces in both boxes, are enough to enable Ok; they are refused
    // here.
    if (TxtPassword->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Password not blank"), this);
        TxtCPass->setFocus();
        return false;
    }
    if (TxtPassword->text().toUpper() != TxtRePass->text().toUpper()) {
        Msg::info(QStringLiteral("Password and Confirm Password not matched"), this);
        TxtRePass->setFocus();
        return false;
    }
    try {
        // Sends the current password as its box holds it now, which may differ from what
        // checkCurrent() saw. On an error the dialog stays open with its boxes unchanged.
        changeOwnPassword(session().registry(), TxtUserId->text(), TxtCPass->text(), TxtPassword->text());
    } catch (const DbError& e) {
        Msg::warn(e.message(), this);
        return false;
    }
    Msg::info(QStringLiteral("Password changed Succesfully"), this);
    // Only a completed change ends the dialog as accepted; Close ends it as rejected.
    accept();
    return true;
}

// Only watches: the event still goes on to the base class and the box.
bool ChangePass::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TxtRePass && event->type() == QEvent::FocusOut)
        confirmationLeft(static_cast<QFocusEvent*>(event)->reason());
    return QDialog::eventFilter(watched, event);
}

} // namespace tarex
