/*
 * Maintains the program's users in a dialog: an entry form above a grid of stored users, with
 * creating, changing, listing and deleting done through the session's registry. A grid row opened
 * by double click or Return fills the form and puts its serial in the hidden LblSrNo. A filled
 * LblSrNo makes the next save a change and an empty one makes it a creation, so clearing the entry
 * also ends the loaded state. Writes come back as a UserWrite whose result picks the message; when
 * it says the acting user is gone, the dialog closes.
 */
#include "frame/UserMaster.h"
#include "frame/LineBoxes.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarex {

namespace {
// Sets the object name and hands the same pointer back with its own type, so a widget can be
// created, named and assigned in one expression.
template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLineEdit* passwordBox(QWidget* parent, const char* name)
{
    auto* e = named(new QLineEdit(parent), name);
    passwordKeys(e);
    return e;
}

// A yes/no flag of the list: "R" (ticked) or "S" (crossed) as its value, shown as a box.
QTableWidgetItem* flagItem(bool on)
{
    auto* item = new QTableWidgetItem(on ? QStringLiteral("\u2611") : QStringLiteral("\u2612"));
    // loadRow reads the flag back from this value and not from the box character, so the two must
    // be set from the same argument.
    item->setData(Qt::UserRole, boolToRS(on));
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// Builds the widgets, then the layouts, tab order, event filters and signals, and ends with an
// empty entry. The list stays unread until the user presses List.
UserMaster::UserMaster(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserMaster"));
    setWindowTitle(QStringLiteral("User Master"));

    TxtUserId = named(new QLineEdit(this), "TxtUserId");
    limitCharacters(TxtUserId, kUserIdCharacters);
    upperCaseKeys(TxtUserId, true);
    TxtPassword = passwordBox(this, "TxtPassword");
    TxtRePass = passwordBox(this, "TxtRePass");
    CmbUserType = named(new QComboBox(this), "CmbUserType");
    const QStringList types = userTypeCaptions();
    // Each item's index and its data are both the level number: listUsers selects by index, while
    // saveUser and loadRow go by the data.
    for (int i = 0; i < types.size(); ++i)
        CmbUserType->addItem(types.at(i), i);
    ChkMM = named(new QCheckBox(QStringLiteral("Material Management (MM)"), this), "ChkMM");
    ChkQM = named(new QCheckBox(QStringLiteral("Quality Management (QM)"), this), "ChkQM");
    ChkPP = named(new QCheckBox(QStringLiteral("Production Planning (PP)"), this), "ChkPP");
    CmdNew = named(new QPushButton(QStringLiteral("&New"), this), "CmdNew");
    CmdSave = named(new QPushButton(QStringLiteral("&Save"), this), "CmdSave");
    CmdDelete = named(new QPushButton(QStringLiteral("&Delete"), this), "CmdDelete");
    CmdList = named(new QPushButton(QStringLiteral("&List"), this), "CmdList");
    CmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "CmdClose");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in a field
    // would then press one of them.
    for (QPushButton* b : {CmdNew, CmdSave, CmdDelete, CmdList, CmdClose})
        b->setAutoDefault(false);
    LblSrNo = named(new QLabel(this), "LblSrNo");
    LblSrNo->hide();

    FraList = named(new QGroupBox(QStringLiteral("User List"), this), "FraList");
    LGrid = new QTableWidget(0, ColumnCount, FraList);
    setupRowGrid(LGrid, QStringLiteral("LGrid"));
    LGrid->setHorizontalHeaderLabels({QStringLiteral("Sr"), QStringLiteral("UserName"), QStringLiteral("Password"),
                                      QString(), QStringLiteral("User Type"), QStringLiteral("MM"),
                                      QStringLiteral("QM"), QStringLiteral("PP")});
    LGrid->verticalHeader()->hide();
    LGrid->setWordWrap(false);
    // Widths are in twips, and 0 also hides the column. Hidden cells can still be read, which is
    // how loadRow gets the serial and the level number.
    const int widths[ColumnCount] = {0, 2500, 0, 0, 1500, 600, 600, 600};
    for (int c = 0; c < ColumnCount; ++c) {
        LGrid->setColumnWidth(c, twipsToPixels(widths[c]));
        LGrid->setColumnHidden(c, widths[c] == 0); // the serial, the level number and no password
    }
    // One blank row stands here before the first listing; it holds no items, so loadRow ignores
    // it.
    LGrid->setRowCount(1);
    auto* listBox = new QVBoxLayout(FraList);
    listBox->addWidget(LGrid);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("User Id :"), TxtUserId);
    form->addRow(QStringLiteral("Password :"), TxtPassword);
    form->addRow(QStringLiteral("Confirm Password :"), TxtRePass);
    form->addRow(QStringLiteral("User Type :"), CmbUserType);
    form->addRow(QString(), ChkMM);
    form->addRow(QString(), ChkQM);
    form->addRow(QString(), ChkPP);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CmdNew, CmdSave, CmdDelete, CmdList, CmdClose})
        buttons->addWidget(b);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
    box->addWidget(FraList, 1);
    resize(520, 520);

    setTabOrder(TxtUserId, TxtPassword);
    setTabOrder(TxtPassword, TxtRePass);
    setTabOrder(TxtRePass, CmbUserType);
    setTabOrder(CmbUserType, ChkMM);
    setTabOrder(ChkMM, ChkQM);
    setTabOrder(ChkQM, ChkPP);
    setTabOrder(ChkPP, CmdSave);

    FieldKeys::install(this);
    // Qt runs the filter installed last first, so eventFilter sees these widgets' events ahead of
    // any filter the line above put on the same widget.
    TxtPassword->installEventFilter(this);
    TxtRePass->installEventFilter(this);
    LGrid->installEventFilter(this);

    connect(CmdNew, &QPushButton::clicked, this, &UserMaster::newUser);
    connect(CmdSave, &QPushButton::clicked, this, &UserMaster::saveUser);
    connect(CmdDelete, &QPushButton::clicked, this, &UserMaster::deleteUser);
    connect(CmdList, &QPushButton::clicked, this, &UserMaster::listUsers);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(LGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { loadRow(row); });

    // Leaves Delete disabled and no user loaded. The level is not part of clearEntry, so it is set
    // separately.
    clearEntry();
    CmbUserType->setCurrentIndex(kLowestUserType);
    centreRaisedOnFirstShow(this);
}

// Empties the id, passwords and serial and takes away the "unchanged" hints of a loaded user. The
// level and the module boxes are not touched.
void UserMaster::clearEntry()
{
    TxtUserId->clear();
    TxtPassword->clear();
    TxtRePass->clear();
    TxtPassword->setPlaceholderText(QString());
    TxtRePass->setPlaceholderText(QString());
    // The empty serial is what makes saveUser create a user instead of changing one.
    LblSrNo->clear();
    // Delete is enabled again only by loadRow, so it needs a user picked from the list.
    CmdDelete->setEnabled(false);
}

void UserMaster::newUser()
{
    clearEntry();
    CmbUserType->setCurrentIndex(kLowestUserType); // a new user starts at the lowest level
    TxtUserId->setFocus();
}

// Returns true when the result was ActorGone, after telling the user and closing the form; the
// caller must then stop. Any other result shows nothing and returns false.
bool closedForGoneActor(QDialog* form, const UserWrite& written)
{
    if (written.result != UserWrite::ActorGone)
        return false;
    Msg::warn(written.message, form);
    form->close();
    return true;
}

// Refills the grid from the registry. The read is finished before the grid is touched, so a
// database error or a missing right leaves the earlier list standing.
void UserMaster::listUsers()
{
    QList<UserRecord> users;
    try {
        // The level the registry holds now, not the one of the login.
        const QString level = currentLevel(session().registry(), sessionActor());
        // An empty level is checked as a vanished acting user, through the same path as a write
        // that finds him gone.
        if (level.isEmpty() && closedForGoneActor(this, actorGone(sessionActor())))
            return;
        if (!mayListUsers(level))
            return;
        // The namespace is needed: inside the class the plain name finds this method itself.
        users = tarex::listUsers(session().registry());
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The users cannot be read.\n%1").arg(e.message()), this);
        return;
    }
    LGrid->setRowCount(0);
    for (const UserRecord& u : users) {
        const int row = LGrid->rowCount();
        LGrid->insertRow(row);
        LGrid->setItem(row, ColSr, new QTableWidgetItem(QString::number(row + 1)));
        LGrid->setItem(row, ColUser, new QTableWidgetItem(u.userId));
        LGrid->setItem(row, ColPassword, new QTableWidgetItem(QString()));
        LGrid->setItem(row, ColType, new QTableWidgetItem(u.userType < 0 ? QString() : QString::number(u.userType)));
        // The caption is read back from the combo box below, so the level has to be selected
        // first. A level below 0 selects nothing and leaves both type cells blank.
        if (u.userType >= 0)
            CmbUserType->setCurrentIndex(u.userType);
        LGrid->setItem(row, ColTypeText, new QTableWidgetItem(u.userType < 0 ? QString() : CmbUserType->currentText()));
        LGrid->setItem(row, ColMM, flagItem(u.mm));
        LGrid->setItem(row, ColQM, flagItem(u.qm));
        LGrid->setItem(row, ColPP, flagItem(u.pp));
    }
    LGrid->insertRow(LGrid->rowCount()); // the empty last row
    LGrid->resizeColumnToContents(ColTypeText);
}

// Copies a grid row into the entry form and marks it as loaded. It reads only the grid, so the
// values are those of the last listing.
void UserMaster::loadRow(int row)
{
    auto text = [this, row](int column) {
        const QTableWidgetItem* item = LGrid->item(row, column);
        return item ? item->text() : QString();
    };
    // A missing cell counts as not ticked; otherwise the stored "R" or "S" decides, through
    // rsToBit.
    auto flag = [this, row](int column) {
        const QTableWidgetItem* item = LGrid->item(row, column);
        return item && rsToBit(item->data(Qt::UserRole).toString()).toInt() == 1;
    };
    // Return in a grid without a current cell passes row -1, so the range is tested before any
    // cell is read.
    if (row < 0 || row >= LGrid->rowCount() || text(ColUser).isEmpty())
        return; // the empty last row
    // From here on saveUser treats the entry as an existing user.
    LblSrNo->setText(text(ColSr));
    TxtUserId->setText(text(ColUser));
    // The stored password is a hash: the boxes stay empty, and empty keeps it.
    TxtPassword->clear();
    TxtRePass->clear();
    TxtPassword->setPlaceholderText(QStringLiteral("unchanged"));
    TxtRePass->setPlaceholderText(QStringLiteral("unchanged"));
    ChkMM->setChecked(flag(ColMM));
    ChkQM->setChecked(flag(ColQM));
    ChkPP->setChecked(flag(ColPP));
    // Matches the hidden level number against the item data, not the caption shown in the list.
    selectByItemData(CmbUserType, text(ColType));
    CmdSave->setEnabled(true);
    CmdDelete->setEnabled(true);
}

// Checks the entry, writes it as a new or changed user, and returns true only when the write was
// done. A failed check puts the cursor in the box at fault.
bool UserMaster::saveUser()
{
    auto refuse = [this](const QString& message, QWidget* box) {
        Msg::info(message, this);
        box->setFocus();
        return false;
    };
    const bool loaded = !LblSrNo->text().isEmpty();
    UserEntry entry;
    entry.userId = TxtUserId->text().trimmed().toUpper();
    // Passwords are compared and stored without regard to case: "abc" becomes "ABC". Unlike the
    // user id, they are not trimmed.
    const QString password = TxtPassword->text().toUpper();
    const QString confirmation = TxtRePass->text().toUpper();
    if (entry.userId.isEmpty())
        return refuse(QStringLiteral("Please Enter UserId"), TxtUserId);
    // Only a loaded user with both boxes empty skips the password checks, and entry.password then
    // stays empty. If just one box is filled, say the password without its confirmation, the
    // checks apply and ask for the other.
    if (!(loaded && password.isEmpty() && confirmation.isEmpty())) {
        if (password.isEmpty())
            return refuse(QStringLiteral("Please Enter Password"), TxtPassword);
        if (confirmation.isEmpty())
            return refuse(QStringLiteral("Please Re-Enter Password"), TxtRePass);
        if (password != confirmation)
            return refuse(QStringLiteral("Password not matched"), TxtRePass);
        entry.password = password;
    }
    entry.userType = CmbUserType->currentData().toInt();
    entry.mm = ChkMM->isChecked();
    entry.qm = ChkQM->isChecked();
    entry.pp = ChkPP->isChecked();

    UserWrite written;
    try {
        written = loaded ? changeUser(session().registry(), sessionActor(), entry)
                         : createUser(session().registry(), sessionActor(), entry);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The user could not be saved; nothing was changed.\n%1").arg(e.message()), this);
        return false;
    }
    if (closedForGoneActor(this, written))
        return false;
    switch (written.result) {
    case UserWrite::ActorGone:
    // A taken id clears the whole entry for a fresh start, whereas the refusals below keep what
    // was typed so that it can be corrected.
    case UserWrite::AlreadyExists:
        Msg::info(written.message, this);
        clearEntry();
        TxtUserId->setFocus();
        return false;
    case UserWrite::Refused:
    case UserWrite::NoSuchUser:
        Msg::warn(written.message, this);
        return false;
    case UserWrite::Done:
        break;
    }
    Msg::info(written.message, this);
    // Clears the serial too, so the next save creates a user instead of changing this one again.
    newUser();
    return true;
}

// Deletes the user named in the id box and returns true only when that was done; on a failure the
// entry stays as it is.
bool UserMaster::deleteUser()
{
    UserWrite written;
    try {
        written = tarex::deleteUser(session().registry(), sessionActor(), TxtUserId->text());
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The user could not be deleted; nothing was changed.\n%1").arg(e.message()), this);
        return false;
    }
    if (closedForGoneActor(this, written))
        return false;
    if (!written.done()) {
        Msg::show(written.message, written.result == UserWrite::Refused ? Msg::Icon::Information : Msg::Icon::Warning, this);
        return false;
    }
    Msg::info(written.message, this);
    clearEntry();
    return true;
}

void UserMaster::passwordLeft() { TxtPassword->setText(TxtPassword->text().toUpper()); }

// Compares the two passwords when the cursor leaves the confirmation box. On a match the cursor
// goes on to the user type; on a mismatch the user is told and brought back. saveUser makes the
// comparison again, so leaving early by one of the exits here does not skip it.
void UserMaster::confirmationLeft(Qt::FocusReason reason)
{
    // The focus went to another window (a message box), or a click on a button that leaves the entry.
    if (m_warning || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    // Qt has already moved the focus when FocusOut arrives, so this is the widget being entered.
    QWidget* to = QApplication::focusWidget();
    if (reason == Qt::MouseFocusReason && (to == CmdClose || to == CmdNew))
        return;
    TxtRePass->setText(TxtRePass->text().toUpper());
    // Both sides are in capitals, so "abc" matches "ABC"; two empty boxes match as well.
    if (TxtRePass->text() == TxtPassword->text().toUpper()) {
        // After a mouse click the cursor stays where the user put it.
        if (reason != Qt::MouseFocusReason)
            CmbUserType->setFocus();
        return;
    }
    // An empty confirmation is let go without a message here; saveUser asks for it.
    if (TxtRePass->text().isEmpty())
        return;
    // The message box and the return of the cursor cause focus changes of their own; the flag
    // keeps them from starting a second warning.
    m_warning = true;
    Msg::info(QStringLiteral("Password and ConfirmPassword not matched"), this);
    TxtRePass->setFocus();
    m_warning = false;
}

// Watches the password boxes for losing the cursor and the grid for Return. Focus events are
// passed on after the work, since the boxes must still handle them.
bool UserMaster::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (watched == TxtPassword)
            passwordLeft();
        else if (watched == TxtRePass)
            confirmationLeft(reason);
    } else if (watched == LGrid && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            loadRow(LGrid->currentRow());
            // The key ends here, so neither the grid nor the dialog acts on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tarex
