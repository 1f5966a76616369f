/*
 * Has a user below administrator level type his own password again before a stored entry is opened
 * for change, and hands the caller a ModifyGrant as proof. The grant() call reads the user's
 * present level from the registry and gives leave at once for the levels asks() exempts. For the
 * others it runs the modal prompt, where Enter leads to checkPassword(), and only an accepted
 * prompt yields a filled grant.
 */
#include "frame/PassEntry.h"
#include "frame/Keyboard.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarex {

// The parent is the caller's top-level window, not the calling widget itself; without a caller the
// prompt has no parent.
PassEntry::PassEntry(QWidget* caller, const QString& tag)
    : QDialog(caller ? caller->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint), m_tag(tag)
{
    setObjectName(QStringLiteral("PassEntry"));
    setWindowTitle(session().appTitle);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog#PassEntry { border: 2px solid #203864; }"));
    LblHead = new QLabel(QStringLiteral("Enter password to edit entry"), this);
    LblHead->setObjectName(QStringLiteral("LblHead"));
    TxtPass = new QLineEdit(this);
    TxtPass->setObjectName(QStringLiteral("TxtPass"));
    passwordKeys(TxtPass);
    auto* box = new QVBoxLayout(this);
    box->addWidget(LblHead);
    box->addWidget(TxtPass);
    connect(TxtPass, &QLineEdit::returnPressed, this, &PassEntry::checkPassword);
}

bool PassEntry::asks(const QString& level) { return level != kLevelAdmin && level != kLevelSoftAdmin; }

void PassEntry::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreRaised(this);
    // The caret stands in the box at each showing, so the user can type at once.
    TxtPass->setFocus();
}

void PassEntry::checkPassword()
{
    PasswordCheck check = PasswordCheck::NoSuchUser;
    int wait = 0;
    try {
        check = checkUserPassword(session().registry(), session().userName, TxtPass->text(), &wait);
    } catch (const DbError& e) {
        // The prompt stays open with the typed text in place, so Enter can simply try again once
        // the registry answers.
        Msg::error(QStringLiteral("The password cannot be checked.\n%1").arg(e.message()), this);
        return;
    }
    switch (check) {
    case PasswordCheck::NoSuchUser:
        return;
    case PasswordCheck::Wrong:
    case PasswordCheck::MustWait:
        Msg::warn(passwordCheckMessage(check, wait, QStringLiteral("Wrong password")), this);
        TxtPass->clear();
        TxtPass->setFocus();
        return;
    case PasswordCheck::Right:
        // The box is emptied before the dialog closes, so the password does not stay in the
        // widget.
        TxtPass->clear();
        accept();
        return;
    }
}

bool PassEntry::confirm(QWidget* caller, const QString& tag) { return grant(caller, tag).granted(); }

ModifyGrant PassEntry::grant(QWidget* caller, const QString& tag)
{
    const Session& s = session();
    // Without a logged-in user there is no level to look up, so the empty grant goes back without
    // a message.
    if (s.userName.trimmed().isEmpty())
        return {};
    // His level as the registry holds it now, not as it was at his login.
    const Actor actor = sessionActor();
    ActorStanding now;
    try {
        now = actorStanding(session().registry(), actor);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("Your user level cannot be read, so the entry is not opened for change.\n%1").arg(e.message()),
                   caller);
        return {};
    }
    // An unreadable, missing or unknown level never falls through to the prompt: each one ends in
    // an empty grant.
    if (now.gone || now.level.isEmpty()) {
        Msg::warn(now.gone ? actorGone(actor).message
                           : QStringLiteral("Your user level in the registry is none of the four, so the entry is not "
                                            "opened for change. Please contact software administrator"),
                  caller);
        return {};
    }
    if (!asks(now.level))
        return ModifyGrant(s.userName, now.level, tag);
    PassEntry prompt(caller, tag);
    if (prompt.exec() == QDialog::Accepted)
        return ModifyGrant(s.userName, now.level, tag);
    // Reached only when the prompt closed without a right password. The search goes through the
    // caller's nested children too, and a caller without such a button keeps its focus as it is.
    if (caller)
        if (auto* modify = caller->findChild<QWidget*>(QStringLiteral("CmdModify")))
            modify->setFocus();
    return {};
}

} // namespace tarex
