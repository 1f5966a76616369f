#pragma once
#include "frame/Screens.h"
#include "qc_requests/ThreeStepRequestList.h"
#include "qc_requests/TestRequestPrint.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrintPreviewDialog;
class QPushButton;
class QTableView;

namespace tarex {

class Db;

// The three-step test request form ("Test Request "): request entry (mode T), QC pass (mode Q) and
// stock transfer (mode A), opened through the division chooser with "TREQENT", "TQCENT" or
// "AMATENT". Each mode lists its working list, or with the list switch on what it has passed on;
// a row picked from the list or a request found fills the fields, and View prints the test request.
// The ledgers open one request read-only by its key (showThreeStepRequest), without a mode.
// Modify is never enabled: a request is not changed on this form.
class TestRequest : public QWidget, public DivisionScreen, public ViewOnlyScreen {
    Q_OBJECT
public:
    explicit TestRequest(QWidget* parent = nullptr);

    // Another division or mode empties the form (a picked line or request stays in its own division).
    void setDivision(const QString& line, const QString& modeLetter) override;
    // With a line or request picked, another division or mode asks first (Yes empties the form).
    bool acceptsDivision(const QString& line, const QString& modeLetter) override;
    // View-only: nothing but View and Close to press, and Save and the A.R. number write nothing.
    void setViewOnly(bool on) override;
    QString mode() const { return m_mode; }
    bool listSwitchOn() const { return m_switchOn; }
    const ThreeStepRequestList& listModel() const { return *m_list; }

    // What the buttons and keys do; tests call them directly.
    void newForm();                       // "&New"
    void toggleList();                    // "&List On" / "&List Off"
    void applyStepMode();                 // ApplyStepMode: lays the list out and fills it for the mode
    void pickRow(int row);                // double click (or Enter) on a list row, from 0
    void showFind();                      // "&Find"
    bool find(const QString& typed);      // Enter in TxtNo
    bool stepPrevious();                  // "<<"
    bool stepNext();                      // ">>"
    QPrintPreviewDialog* view();          // "&View"
    bool checkSampleDate();               // the sample date lies in the financial year
    void save();                          // "&Save": the step of the mode (request, QC pass, transfer)
    void recordArNumber();                // Enter in TxtARNo
    void closeArBox();                    // Escape in TxtARNo, CmdCls
    // The request or line on show as a record: the picked row with the form's fields over it.
    ThreeStepRequestRow formRecord() const;
    // The ledgers' drill-down: the request of that key, read-only, whatever the form's mode and year.
    bool openRequest(const ThreeStepRequestKey& key);
    // The print record of the request on show.
    TestRequestPrint printRecord() const;
    // The request year of the picked request (the acyr of a row with an A.R. number).
    QString requestYear() const { return m_requestYear; }
    int sourceKind() const { return m_sourceKind; }

    QLabel* LblHead;
    QLabel* LblDivCD;
    QComboBox* CmbDivCD;
    QComboBox* CmbType;
    QLabel* LblLast;
    QWidget* PicHead;
    QLabel* LblSMPNo;
    QDateEdit* DtpSMPDt;
    QLabel* LblARNo;
    QDateEdit* DtpARDt;
    QLabel* LblSRNNo;
    QDateEdit* DtpSRNDt;
    QLabel* LblRefNo;
    QDateEdit* DtpRefDt;
    QLineEdit* TxtPCode;
    QLineEdit* TxtName;
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtBatch;
    QComboBox* CmbMfg;
    QComboBox* CmbParty;
    QLabel* LblMfg;
    QLabel* LblExp;
    QLineEdit* TxtConvRatio;
    QLineEdit* TxtSQty;
    QLineEdit* TxtQty;
    QLineEdit* TxtPack;
    QLineEdit* TxtOPack;
    QLineEdit* TxtCPPrnDes;
    QLineEdit* TxtLblReq;
    QComboBox* CmbTestType;
    QLineEdit* TxtStrToQcQa;
    QLineEdit* TxtSendBy;
    QLineEdit* TxtAssay;
    QLineEdit* TxtLodWat;
    QLineEdit* TxtExtra;
    QComboBox* CmbMatSta;
    QLineEdit* TxtQcQaToStr;
    QLineEdit* TxtTestBy;
    QLineEdit* TxtGRRate;
    QLineEdit* TxtRate;
    QLabel* LblDisplay;
    QTableView* OGrid;
    QPushButton* CmdNew;
    QPushButton* CmdModify;
    QPushButton* CmdSave;
    QPushButton* CmdView;
    QPushButton* CmdPre;
    QPushButton* CmdNext;
    QPushButton* CmdFind;
    QPushButton* CmdList;
    QPushButton* CmdClose;
    QGroupBox* FraFind;
    QLineEdit* TxtNo;
    QGroupBox* FraARNo;
    QLineEdit* TxtARNo;
    QPushButton* CmdCls;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Db& db();
    QDate serverDate();
    void buildForm();
    void clearForm();       // Clear_Text
    void layOutList(const StepListPlan& plan);
    void setEditableByMode();
    void refreshLastNumber();
    void showRequest(const ThreeStepRequestRow& r); // what a find fills
    void setDate(QDateEdit* box, const QDate& date);
    void afterStep();       // clears the form and refills the mode's list
    bool findNumber(double number);

    ThreeStepRequestList* m_list;
    QString m_mode;
    bool m_switchOn = false;
    ThreeStepRequestRow m_shown; // the row picked or found
    QString m_requestYear;  // tag of LblSMPNo
    int m_sourceKind = 10;  // tag of LblRefNo
    double m_packUnit = 0, m_outerUnit = 0; // tags of TxtPack and TxtOPack
};

// Shows the request of that key, read-only, in the form when it is not open, else in a window of its
// own (the open form keeps its mode, division and entry); nullptr when the request is not in the
// catalog (the user has been told "No Record Exists").
// viewOnly (a user who does not hold the form's right): the request opens on a form of its own with
// nothing but View and Close to press.
TestRequest* showThreeStepRequest(const ThreeStepRequestKey& key, QWidget* parent = nullptr, bool viewOnly = false);

} // namespace tarex
