#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarex {

struct UserWrite;
// The user screens' answer to a write refused because the actor is no longer a user of the registry
// (deleted meanwhile): he is told why and the screen closes, as nothing else is left to it. False,
// doing nothing, for any other outcome.
bool closedForGoneActor(QDialog* form, const UserWrite& written);

// The user master: adds, changes, lists and deletes the workstation's users with their password,
// level and module flags. The level rules live in the user store (Users.h), which checks them on
// every write; this screen maps its boxes to it. Passwords are stored as hashes and never shown: a
// loaded user's password boxes stay empty, and leaving them empty keeps his password.
class UserMaster : public QDialog {
    Q_OBJECT
public:
    explicit UserMaster(QWidget* parent = nullptr);

    QLineEdit* TxtUserId;
    QLineEdit* TxtPassword;
    QLineEdit* TxtRePass;
    QComboBox* CmbUserType;
    QCheckBox* ChkMM;
    QCheckBox* ChkQM;
    QCheckBox* ChkPP;
    QPushButton* CmdNew;
    QPushButton* CmdSave;
    QPushButton* CmdDelete;
    QPushButton* CmdList;
    QPushButton* CmdClose;
    QGroupBox* FraList;
    QTableWidget* LGrid;
    QLabel* LblSrNo; // hidden: the list serial of the loaded user, empty for a new one

    // Grid columns.
    enum Column { ColSr, ColUser, ColPassword, ColType, ColTypeText, ColMM, ColQM, ColPP, ColumnCount };

    // What the buttons and the grid do.
    void newUser();           // "&New"
    void listUsers();         // "&List" (administrators only)
    void loadRow(int row);    // a double click (or Enter) on a row of the list
    bool saveUser();          // "&Save"; true when the user was written
    bool deleteUser();        // "&Delete"; true when the user was deleted

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearEntry();
    void passwordLeft();
    void confirmationLeft(Qt::FocusReason reason);

    bool m_warning = false;
};

} // namespace tarex
