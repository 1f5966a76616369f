#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tarex {

// "Change Password": the logged-in user replaces his own password. Three states: the current
// password is asked (the new-password part hidden); the new password is typed ("&Ok" disabled); the
// new password is confirmed ("&Ok" enabled). Only the last writes, and the write checks the current
// password again.
class ChangePass : public QDialog {
    Q_OBJECT
public:
    explicit ChangePass(QWidget* parent = nullptr);

    enum class State { AskCurrent, TypingNew, Confirmed };
    State state() const;

    QLabel* LblHead;
    QLineEdit* TxtUserId;  // the logged-in user, locked
    QLineEdit* TxtCPass;   // "Current Password :"
    QWidget* FraNew;       // the new-password part
    QLineEdit* TxtPassword;
    QLineEdit* TxtRePass;
    QPushButton* CmdOk;
    QPushButton* CmdClose;

    bool checkCurrent(); // Enter in TxtCPass; true when the current password is right
    bool changePassword(); // "&Ok"; true when the password was changed

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshOk();
    void confirmationLeft(Qt::FocusReason reason);

    bool m_warning = false;
};

} // namespace tarex
