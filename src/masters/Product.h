#pragma once
#include "masters/Material.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarex {

class LookupGrid;

// "Raw Material / Packing Material Master": creates raw and packing materials under the next code of
// their mode, corrects any material, de-activates materials and lists them all. It never deletes a
// material. "ADMIN" and "SOFTADMIN" create and save (an ADMIN presses Modify before saving a loaded
// material); every other level only looks.
class Product : public QDialog {
    Q_OBJECT
public:
    // Works on the session's catalog unless given another one (which must outlive the screen).
    explicit Product(Db* catalog = nullptr, QWidget* parent = nullptr);

    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QComboBox* CmbKOP;
    QComboBox* CmbPMode;
    QComboBox* CmbDiv;
    QLineEdit* TxtIUnit;
    QComboBox* CmbIUnit;
    QLineEdit* TxtOUnit;
    QComboBox* CmbOUnit;
    QLineEdit* TxtTestWeight;
    QLineEdit* TxtReTest;
    QCheckBox* ChkIA;
    QLineEdit* MskDActDt;
    QCheckBox* ChkOMat;
    QLineEdit* TxtMstFNo;
    QLineEdit* TxtHSNCD;
    QLineEdit* TxtSGstP;
    QLineEdit* TxtCGstP;
    QLineEdit* TxtIGstP;
    QLabel* LblSrNo;   // the code of the loaded material; empty for a new one
    QLabel* LblAdd;
    QLabel* LblModify;
    QComboBox* CmbItmCD; // every code in code order, for "<<" and ">>" (not shown)
    LookupGrid* NGrid;
    QGroupBox* FraList;
    QTableWidget* LGrid;
    QPushButton* CmdFrmC;
    QPushButton* CmdNew;
    QPushButton* CmdModify;
    QPushButton* CmdSave;
    QPushButton* CmdDelete;
    QPushButton* CmdList;
    QPushButton* CmdPre;
    QPushButton* CmdNext;
    QPushButton* CmdClose;

    // What the buttons and keys do; tests call them directly.
    void clearScreen();                   // "&New" and after every save
    bool loadMaterial(const QString& code); // Enter in the code box; false when there is no such material
    void modify();                        // "&Modify"
    bool save();                          // "&Save"; true when the material was stored
    void showList();                      // "&List"
    void hideList();
    void stepPrevious();                  // "<<"
    void stepNext();                      // ">>"

    // The material on screen as the save would store it (code = the loaded code).
    Material materialOnScreen() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Db& db();
    void buildControls();
    void fillLists();
    void applyButtons(bool newOn, bool saveOn, bool modifyOn);
    void showMaterial(const Material& m);
    bool enterCode();
    bool enterDeactivate();
    bool enterDate();
    void focusModifyOrSave();
    void takeListRow(int row);
    void stepTo(int index);
    bool checkDeactivationDate();

    Db* m_db;
    int m_loadedVersion = 0; // the version of the material on show as it was loaded
    bool m_modifyPressed = false;
};

} // namespace tarex
