#pragma once
#include "masters/PartyStore.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarex {

class LookupGrid;

// The party master: system accounts, suppliers and internal departments of the accounts table, one
// kind at a time. The menu item that opens it sets the kind in the form's "tag" property ("0" system
// accounts, "1" suppliers, "2" internal departments) and in the captions of LblTypeC and LblPartyHD;
// setting "tag" is enough, and setKind() does the same directly.
//
// A party is found by its code (Enter in TxtCode), by the lookup list NGrid (F1 in the code or name
// box, or typing a name), or by stepping through the codes of the kind with "<<" and ">>". Save
// inserts a new party under the next code of its series or updates the loaded one; the level rules
// of master screens apply (ADMIN presses Modify first; levels below ADMIN only look).
class PartyMaster : public QWidget {
    Q_OBJECT
public:
    explicit PartyMaster(QWidget* parent = nullptr);

    void setKind(PartyKind kind);
    PartyKind kind() const { return m_kind; }

    // Empties the screen for a new party of the kind (lists re-read, level rules applied).
    void clearParty();
    // Opens the party of the kind with this code; false (screen unchanged) when there is none.
    bool loadParty(const QString& code);
    // Checks and saves the party on screen; true when it was saved (the screen is then empty).
    bool saveParty();
    void modifyParty(); // "&Modify"
    void stepNext();    // ">>"
    void stepPrevious(); // "<<"
    bool partyLoaded() const;
    // The party as the fields now hold it.
    PartyRecord record() const;

    QLabel* LblPartyHD;
    QLabel* LblTypeC;
    QLabel* LblSrNo;
    QLabel* LblAdd;
    QLabel* LblModify;

    QLineEdit* TxtCode;
    QComboBox* CmbType;
    QCheckBox* ChkPLock;
    QLineEdit* TxtName;
    QLineEdit* TxtAdd1;
    QLineEdit* TxtAdd2;
    QLineEdit* TxtAdd3;
    QComboBox* CmbCity;
    QLineEdit* TxtPin;
    QComboBox* CmbState;
    QComboBox* CmbStateCD;
    QComboBox* CmbTrans;
    QLineEdit* TxtPhO;
    QLineEdit* TxtPhR;
    QLineEdit* TxtFax;
    QLineEdit* TxtEMail;
    QLineEdit* TxtContactPer;
    QLineEdit* TxtMob;
    QLineEdit* DtpBDt;
    QLineEdit* DtpADt;
    QLineEdit* TxtEccNo;
    QLineEdit* TxtCrDays;
    QLineEdit* TxtCrLimit;
    QLineEdit* TxtGrDays;
    QLineEdit* TxtOPCr;
    QLineEdit* TxtOPDr;
    QLineEdit* TxtVatNo;
    QLineEdit* DtpVatDt;
    QLineEdit* TxtCstNo;
    QLineEdit* DtpCstDt;
    QLineEdit* TxtGstNo;
    QLineEdit* DtpGstDt;
    std::array<QLineEdit*, 3> TxtDLNo;    // TxtDLNo1 .. TxtDLNo3
    std::array<QLineEdit*, 3> DtpDLNoDt;  // DtpDLNo1Dt .. DtpDLNo3Dt
    QCheckBox* ChkIA;
    QLineEdit* MskDActDt;

    QPushButton* CmdNew;
    QPushButton* CmdModify;
    QPushButton* CmdSave;
    QPushButton* CmdPre;
    QPushButton* CmdNext;
    QPushButton* CmdClear;
    QPushButton* CmdClose;

    LookupGrid* NGrid;
    QComboBox* CmbAcCode; // the codes of the kind, hidden; its current entry is the stepping position

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    PartyStore store() const;
    void buildFields();
    void wireKeys();
    void fillPartyLists();
    void refillCodeList();
    void showCodePosition();
    void stepTo(const std::optional<QString>& code);
    void showRecord(const PartyRecord& r);
    void applyButtons(bool afterLoad);
    void focusAfterDeactivation();
    void formatOnLeave(QLineEdit* box);
    QList<QLineEdit*> dateBoxes() const;

    PartyKind m_kind = PartyKind::Supplier;
    PartyCodeList m_codes;
    bool m_modifyPressed = false;
    int m_loadedVersion = 0;      // the version of the party on show as it was loaded
    bool m_filling = false;       // the screen itself is writing into its fields
    bool m_applyingKind = false;
};

} // namespace tarex
