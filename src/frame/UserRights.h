#pragma once
#include <QDialog>
#include <QStringList>

class QGroupBox;
class QListWidget;
class QPushButton;

namespace tarex {

// The user rights: grants menu items to a user by ticking their captions, as "Upgrade Menu" last
// listed them. A save replaces the chosen user's rights in one transaction.
class UserRights : public QDialog {
    Q_OBJECT
public:
    explicit UserRights(QWidget* parent = nullptr);

    QGroupBox* FraUsers;
    QListWidget* LstUsers;   // "Users List"
    QGroupBox* FraRights;
    QListWidget* LstRights;  // "Rights List": captions with their srno as item data, ticked when granted
    QPushButton* CmdSelectAll;
    QPushButton* CmdRemoveAll;
    QPushButton* CmdSave;
    QPushButton* CmdClose;

    void fillLists();
    void showRightsOf(const QString& userId); // a click on a user
    void tickAll(bool on);                    // "Select &All", "&Remove All"
    QStringList tickedCaptions() const;       // in list order
    QString chosenUser() const;
    bool saveRights();                        // "&Save"; true when the rights were written
};

} // namespace tarex
