#pragma once
#include "setup/FirmRegistration.h"

#include <QObject>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace tarex {

// The firm registration editor: its registration page (letterhead, numbers, server, document foot
// lines, printer) and its options page (register columns and checks), the load of the default firm
// into them and their save. Both windows that edit the firm place these two pages: the firm setup
// of the login window and the tabs of the application setup window. The controls carry the names
// the windows document; the window lays the pages out and chooses what comes before and after the
// registration page's entry order.
class FirmEditor : public QObject {
    Q_OBJECT
public:
    // The setup window labels the phones as office phones.
    enum class Phones { Plain, Office };
    FirmEditor(QWidget* owner, Phones phones);

    QWidget* registrationPage() const { return m_reg; }
    QWidget* optionsPage() const { return m_options; }

    // Reads the default firm into the pages; a firm that cannot be read is reported and leaves the
    // pages empty (nothing can be saved then).
    void load();
    void show(const FirmRecord& r);
    // The record as the pages hold it: the loaded row's key and shown-only columns, the boxes'
    // texts as typed, the leading number of each figure box. A date box holding something that is no
    // date gives no record: `problem` says which, and `box` is that box.
    std::optional<FirmRecord> record(QString* problem = nullptr, QWidget** box = nullptr) const;
    // "&Save": writes the pages into the default firm's row; true when it was written. Whatever
    // happens the pages keep what was typed.
    bool save();
    // A double click on "Sr No :": lines 1 to 7 take the standard invoice lines; line 8 stays and
    // nothing is written until a save.
    void fillStandardLines();

    // The registration page's entry order: the invoice label through the printing list.
    QList<QWidget*> entryOrder() const;
    QList<QLineEdit*> lineBoxes() const;
    QList<QLineEdit*> dateBoxes() const;

    QLabel* LabelSr;
    QLabel* LblSrNo;
    QLineEdit* TxtAccCode;
    QLineEdit* TxtStateCD;
    QLineEdit* TxtInvLbl;
    QLineEdit* TxtPrefix;
    QLineEdit* TxtRegName;
    QLineEdit* TxtAdCap;
    QLineEdit* TxtAdd1;
    QLineEdit* TxtAdd2;
    QLineEdit* TxtAdd3;
    QLineEdit* TxtCity;
    QLineEdit* TxtPin;
    QLineEdit* TxtDist;
    QLineEdit* TxtState;
    QLineEdit* TxtPh1;
    QLineEdit* TxtPh2;
    QLineEdit* TxtFax;
    QLineEdit* TxtMob;
    QLineEdit* TxtEccNo;
    QLineEdit* TxtVatNo;
    QLineEdit* DtpVatDt;
    QLineEdit* TxtCstNo;
    QLineEdit* DtpCstDt;
    QLineEdit* TxtGstNo;
    QLineEdit* DtpGstDt;
    QLineEdit* TxtDLNo1;
    QLineEdit* DtpDLNo1Dt;
    QLineEdit* TxtDLNo2;
    QLineEdit* DtpDLNo2Dt;
    QLineEdit* TxtDLNo3;
    QLineEdit* DtpDLNo3Dt;
    QLineEdit* TxtReplAdjP;
    QLineEdit* TxtServer;
    QLineEdit* TxtL1;
    QLineEdit* TxtL2;
    QLineEdit* TxtL3;
    QLineEdit* TxtL4;
    QLineEdit* TxtL5;
    QLineEdit* TxtL6;
    QLineEdit* TxtL7;
    QLineEdit* TxtL8;
    QComboBox* CmbPS;

    QCheckBox* ChkAdVat;
    QCheckBox* ChkSurchg;
    QCheckBox* ChkLBTF;
    QLineEdit* TxtLBTFP;
    QCheckBox* ChkOSChk;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QLineEdit*> footLines() const;

    QWidget* m_owner;
    QWidget* m_reg;
    QWidget* m_options;
    std::optional<FirmRecord> m_loaded;
};

} // namespace tarex
