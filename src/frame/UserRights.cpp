/*
 * Builds the dialog in which menu captions are granted to a user, and moves them between the
 * registry and the ticks of a list. fillLists loads the users and the menu catalogue on
 * construction and leaves no user chosen. Choosing one runs showRightsOf, which clears the ticks
 * and sets those of his granted captions; a save collects the ticked captions and hands them, with
 * the user and the session's actor, to changeRights. The ticks are the only state between loading
 * and saving, so choosing another user drops changes that were not saved.
 */
#include "frame/UserRights.h"
#include "frame/UserMaster.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

namespace {
QPushButton* button(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in one of the
    // lists would then press one.
    b->setAutoDefault(false);
    return b;
}
} // namespace

UserRights::UserRights(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserRights"));
    setWindowTitle(QStringLiteral("User Rights"));

    FraUsers = new QGroupBox(QStringLiteral("Users List"), this);
    FraUsers->setObjectName(QStringLiteral("FraUsers"));
    LstUsers = new QListWidget(FraUsers);
    LstUsers->setObjectName(QStringLiteral("LstUsers"));
    FraRights = new QGroupBox(QStringLiteral("Rights List"), this);
    FraRights->setObjectName(QStringLiteral("FraRights"));
    LstRights = new QListWidget(FraRights);
    LstRights->setObjectName(QStringLiteral("LstRights"));
    CmdSelectAll = button(QStringLiteral("Select &All"), "CmdSelectAll", this);
    CmdRemoveAll = button(QStringLiteral("&Remove All"), "CmdRemoveAll", this);
    CmdSave = button(QStringLiteral("&Save"), "CmdSave", this);
    CmdClose = button(QStringLiteral("&Close"), "CmdClose", this);

    (new QVBoxLayout(FraUsers))->addWidget(LstUsers);
    (new QVBoxLayout(FraRights))->addWidget(LstRights);
    auto* lists = new QHBoxLayout;
    lists->addWidget(FraUsers, 1);
    lists->addWidget(FraRights, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CmdSelectAll, CmdRemoveAll, CmdSave, CmdClose})
        buttons->addWidget(b);
    auto* box = new QVBoxLayout(this);
    box->addLayout(lists, 1);
    box->addLayout(buttons);
    resize(620, 520);

    // The item is null when no user is current; the empty ID then only clears the ticks.
    connect(LstUsers, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        showRightsOf(item ? item->text() : QString());
    });
    connect(CmdSelectAll, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(CmdRemoveAll, &QPushButton::clicked, this, [this] { tickAll(false); });
    connect(CmdSave, &QPushButton::clicked, this, &UserRights::saveRights);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::close);

    fillLists();
    centreRaisedOnFirstShow(this);
}

void UserRights::fillLists()
{
    // Emptying and refilling the list can move its current item; blocked, this does not call
    // showRightsOf while the rights are still being built.
    const QSignalBlocker quiet(LstUsers);
    LstUsers->clear();
    LstRights->clear();
    try {
        Db& reg = session().registry();
        LstUsers->addItems(userIds(reg));
        // An item the user does not hold himself cannot be ticked here (the save refuses it too).
        bool all = false;
        // When all is set, the held captions are not looked at and every item stays open to
        // ticking.
        const QStringList held = heldCaptions(reg, sessionActor(), &all);
        for (const MenuCaption& m : menuCatalogue(reg)) {
            auto* item = new QListWidgetItem(m.caption, LstRights);
            item->setData(Qt::UserRole, m.srNo);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            if (!all && !held.contains(m.caption))
                item->setFlags(item->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
            // An item shows a box only once it has a check state, so the disabled items get one
            // too.
            item->setCheckState(Qt::Unchecked);
        }
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The users and menu items cannot be read.\n%1").arg(e.message()), this);
    }
    // Still under the blocker. With no current item chosenUser is empty, so a save asks for a user
    // first.
    LstUsers->setCurrentRow(-1);
}

// Ticks are set here without looking at the flags: a right the user has but the actor does not
// hold shows ticked and disabled, and tickedCaptions passes it on at a save. A granted caption
// that is absent from the list shows nowhere and is not passed on.
void UserRights::showRightsOf(const QString& userId)
{
    // Done before the read, so that a failed read does not leave the former user's ticks beside
    // the new one.
    tickAll(false);
    if (userId.isEmpty())
        return;
    QStringList granted;
    try {
        granted = grantedRights(session().registry(), userId);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The rights of %1 cannot be read.\n%2").arg(userId, e.message()), this);
        return;
    }
    for (int i = 0; i < LstRights->count(); ++i)
        if (granted.contains(LstRights->item(i)->text())) // exact, "&" included
            LstRights->item(i)->setCheckState(Qt::Checked);
}

// Ticking passes over the items that are not checkable, while unticking reaches every item. With
// three items of which one is disabled, ticking sets two and leaves the third as it was, ticked if
// it was granted before.
void UserRights::tickAll(bool on)
{
    for (int i = 0; i < LstRights->count(); ++i)
        if (!on || (LstRights->item(i)->flags() & Qt::ItemIsUserCheckable)) // what he does not hold is never ticked here
            LstRights->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Goes by the tick alone, disabled items included. With nothing ticked the result is an empty
// list, which a save passes on like any other.
QStringList UserRights::tickedCaptions() const
{
    QStringList out;
    for (int i = 0; i < LstRights->count(); ++i)
        if (LstRights->item(i)->checkState() == Qt::Checked)
            out.append(LstRights->item(i)->text());
    return out;
}

QString UserRights::chosenUser() const
{
    const QListWidgetItem* item = LstUsers->currentItem();
    return item ? item->text() : QString();
}

// A write can fail in two ways: by a DbError, or by a result that is not done and whose message
// says why. The ticks are left alone in both cases.
bool UserRights::saveRights()
{
    const QString user = chosenUser();
    if (user.isEmpty()) {
        Msg::info(QStringLiteral("Please select a user"), this);
        LstUsers->setFocus();
        return false;
    }
    UserWrite written;
    try {
        written = changeRights(session().registry(), sessionActor(), user, tickedCaptions());
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The rights could not be saved; %1 keeps his earlier rights.\n%2").arg(user, e.message()), this);
        return false;
    }
    // Asked before done(): the general branch below would only warn and leave the screen open for
    // an actor who no longer exists.
    if (closedForGoneActor(this, written))
        return false;
    if (!written.done()) {
        Msg::warn(written.message, this);
        return false;
    }
    Msg::info(written.message, this);
    return true;
}

} // namespace tarex
