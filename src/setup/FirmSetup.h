#pragma once
#include "platform/Db.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tarex {

class FirmEditor;

// Who may open the firm setup before anybody has logged in: a registry user of level ADMIN or
// SOFTADMIN, or the service account. The firm setup changes the server the next start connects to,
// so it is never open to whoever sits at the login window.
enum class FirmSetupAccess { Granted, WrongCredentials, NotAdministrator, MustWait };
// The login's own check, wrong passwords counted and waited for alike: `waitSeconds` gets the wait
// (before the next try after a wrong password, or what is left of it for MustWait).
FirmSetupAccess firmSetupAccess(Db& registry, const QString& userId, const QString& password, int* waitSeconds = nullptr);

// The firm registration window of the login window (Alt+F4 there), before login: borderless and
// centred, without a task-bar entry. The registration page (PicReg) and the options page (PicASO) lie
// on top of each other; "Next >>" and "<< Previous" switch between them. "&Close" puts the cursor back
// into the login window's user ID.
class FirmSetup : public QWidget {
    Q_OBJECT
public:
    explicit FirmSetup(QWidget* parent = nullptr);
    ~FirmSetup() override;

    // Alt+F4 of the login window: asks for an administrator's user ID and password; only once they
    // are given does the window open (or come to the front when it is open).
    static void openFromLogin();
    // Opens (or brings to the front) the window without asking: for a caller that has checked.
    static FirmSetup* showWindow();
    static FirmSetup* current();

    void showOptions();      // "Next >>"
    void showRegistration(); // "<< Previous"

    FirmEditor* editor;
    QLabel* LblHead;
    QStackedWidget* Pages;
    QWidget* PicReg;
    QWidget* PicASO;
    QPushButton* CmdSave;
    QPushButton* CmdClose;
    QPushButton* CmdNext;
    QPushButton* CmdPrevious;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The question before the firm setup opens: an administrator's user ID and password. Enter in the
// user ID goes to the password; Enter in the password (or "&OK") checks them; Escape or "&Cancel"
// closes it and nothing opens.
class FirmSetupGate : public QDialog {
    Q_OBJECT
public:
    explicit FirmSetupGate(QWidget* parent = nullptr);
    static FirmSetupGate* current();

    // Checks what was typed: the firm setup opens for an administrator; a wrong entry is told and
    // the password box emptied; a user below administrator is told and the question closes.
    void check();

    QLabel* LblHead;
    QLineEdit* TxtUserId;
    QLineEdit* TxtPassword;
    QPushButton* CmdOk;
    QPushButton* CmdCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};

} // namespace tarex
