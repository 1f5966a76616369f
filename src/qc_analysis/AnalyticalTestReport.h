#pragma once
#include "frame/Screens.h"
#include "qc_analysis/AnalyticalReportPrint.h"
#include "qc_analysis/ArWorkLists.h"
#include "qc_analysis/ResultsGrid.h"

#include <QList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrintPreviewDialog;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace tarex {

// The analytical test report screen (chooser word "ARENT"). Quality control works here in three
// stages: the analyst picks a sampled request from the pending list and enters the observations;
// the reviewer and the approver open saved reports from their lists (or by A.R. number in the find
// box). What a user may do follows his level (arRoleOfLevel): a level without a role sees no list.
//
// The lists keep their rows as records beside the grids; the header shows the picked request or the
// opened report, and the results grid holds the tests of that report's specification.
class AnalyticalTestReport : public QWidget, public DivisionScreen {
    Q_OBJECT
public:
    explicit AnalyticalTestReport(Db* db = nullptr, QWidget* parent = nullptr);

    void setDivision(const QString& line, const QString& modeLetter) override;
    // A report being entered or modified: another division asks first (Yes empties the form).
    bool acceptsDivision(const QString& line, const QString& modeLetter) override;
    QString division() const;
    ArRole role() const { return m_role; }

    // "&New": every field back to its start value, the grid empty, the role's list in front.
    void clearReport();
    // The list buttons: refills every list and brings this one to the front; false (nothing done)
    // when the role may not see it.
    bool showList(ArAction list);
    ArAction frontList() const { return m_front; }
    void fillWorkLists();
    const QList<QVariantMap>& pendingRows() const { return m_pending; }
    const QList<QVariantMap>& reviewRows() const { return m_review; }
    const QList<QVariantMap>& approvalRows() const { return m_approval; }
    // A double click on a pending request (index into pendingRows()); false when refused.
    bool pickSample(int index);
    // Enter in the find box: opens the saved report of that A.R. number read-only; false when none.
    bool openReport(const QString& arNo);
    // "&Modify" on an opened report, when the stage rule allows it.
    bool modify();
    bool reportOpen() const { return m_opened.has_value(); }
    // "&Save": checks the screen, asks for the two confirmations of a decision before anything is
    // written, then saves the report (and releases the lot) in one transaction and clears the
    // screen. False when refused, declined or failed: then nothing was written.
    bool saveReport();
    // The checks on leaving the A.R. date and the re-test date; false (after the warning) when the
    // date is refused.
    bool checkArDate();
    // What the printout shows of the report on screen (PrintAnalyticalReport's values).
    AnalyticalReportPrint printValues() const;
    // "&View" (and Yes to "Do you want to print/view report?" after a save): the printout's preview,
    // with the approver's PDF copy; nullptr for a material type that prints nothing.
    QPrintPreviewDialog* printReport();
    bool checkRetestDate();

    // The completed reports list: "&List" clears the screen and shows this month's reports; "Show"
    // lists the period again (the number of rows); the searches mark rows (the row found, or the
    // number of rows marked); opening a row opens its report and closes the list.
    void openCompletedList();
    int showCompleted();
    int searchCompletedNumber(const QString& arNo);
    int searchCompletedName(const QString& text);
    bool openCompleted(int row);
    const QList<QVariantMap>& completedRows() const { return m_completed; }

    QLabel* LblDivCD;
    QComboBox* CmbDivCD;
    QWidget* PicHead;
    QWidget* PicDet;
    QWidget* PicFunc;
    QLabel* LblARMstNo;
    QLabel* LblSrNo;
    QLabel* Lblsr;
    QDateEdit* DtpARTestDt;
    QDateEdit* DtpARDt;
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtBatch;
    QLineEdit* TxtQty;
    QLineEdit* TxtPack;
    QLineEdit* TxtCPPrnDes;
    QLabel* LblMfg;
    QLabel* LblExp;
    QComboBox* CmbTestType;
    QLineEdit* TxtMfgName;
    QLineEdit* TxtPartyName;
    QDateEdit* DtpSMPDt;
    QLineEdit* TxtPCode;
    QLineEdit* TxtName;
    QLineEdit* TxtSmpBy;
    QLineEdit* TxtSQty;
    QLineEdit* TxtOPack;
    QLineEdit* TxtAnalysedBy;
    QLabel* LblSMPNo;
    QLabel* LblSRNNo;
    QLabel* LblRefNo;
    QLabel* LblReqNo;
    QComboBox* CmbType;
    QLabel* LblReArNo;
    QLineEdit* TxtGRRate;
    QLineEdit* TxtRate;
    QLabel* LblAdd_By;
    QLabel* LblRAdd_By;
    QLabel* LblAAdd_By;
    ResultsGrid* DTAGrid;
    QComboBox* Cmbtestapproval;
    QLineEdit* TxtMstRefno;
    QComboBox* CmbSendToReview;
    QLineEdit* TxtConvRatio;
    QLineEdit* TxtAssay;
    QLineEdit* TxtLodWat;
    QLineEdit* TxtExtra;
    QCheckBox* ChkReTest;
    QDateEdit* DtpReTestDt;
    QComboBox* CmbMatSta;
    QLineEdit* TxtRem;
    QStackedWidget* Lists;
    QTableWidget* OGrid;
    QTableWidget* SGrid;
    QTableWidget* RGrid;
    QTableWidget* AGrid;
    QPushButton* CmdSampleList;
    QPushButton* CmdPendSendReview;
    QPushButton* CmdReviewList;
    QPushButton* CmdApprovalList;
    QPushButton* CmdNew;
    QPushButton* CmdModify;
    QPushButton* CmdFind;
    QPushButton* CmdClose;
    QPushButton* CmdSave;
    QPushButton* CmdList;
    QPushButton* CmdView;
    QGroupBox* FraFind;
    QLineEdit* TxtNo;
    QGroupBox* FraLList;
    QDateEdit* dtpLFrom;
    QDateEdit* dtpLTo;
    QComboBox* CmbRType;
    QPushButton* CmdReport;
    QPushButton* CmdDLCancel;
    QLineEdit* TxtSeLRegNo;
    QLineEdit* TxtSeaName;
    QTableWidget* LGrid;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Db& db();
    QDate serverDate();
    void fillCombos();
    void setEditable(bool on);
    void showRows(QTableWidget* grid, const QList<QVariantMap>& rows, const QStringList& fields);
    void setSpecification(const QString& number);
    void applyBillType(const QString& billType);
    void listActivated(QTableWidget* grid, int row);
    void formatFigure(QLineEdit* box);
    void stampStage(ArStage stage, const QString& user, const QDateTime& at);

    Db* m_db;
    ArRole m_role = ArRole::None;
    ArAction m_front = ArAction::ApprovalList;
    QString m_division;
    int m_retestMonths = 0;
    int m_earlierRevision = 0;
    QList<QVariantMap> m_pending, m_review, m_approval, m_completed;
    std::optional<QVariantMap> m_picked; // the pending request the new report is for
    std::optional<QVariantMap> m_opened; // the saved report on show
};

} // namespace tarex
