#pragma once
#include "setup/LegacyDb.h"
#include "setup/SetupJob.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QBoxLayout;
class QGridLayout;
class QTableWidget;

namespace tarex {

class FirmEditor;
class FtpAccountBox;

// The application setup window, a maximised child window of the main window. Tab 0 holds the firm
// registration page, tab 2 its options page (both saved by "&Save" outside the tabs); tab 1, shown to
// SOFTADMIN alone, holds the site's jobs in the groups "HO", "PLANT" and "DISTRIBUTOR" under the
// progress line, the FTP account group, and the hidden frame of the transfer from the earlier
// accounting software, which a double click on "HO" shows and its "X" hides again.
class SoftwareSetup : public QWidget, public JobProgress {
    Q_OBJECT
public:
    explicit SoftwareSetup(QWidget* parent = nullptr);
    ~SoftwareSetup() override;

    // Where a job's button stands on tab 1: in one of the groups' columns, on the distributor group's
    // row of its own (after the next year's catalog name), or in the hidden frame.
    enum class JobArea { HeadOffice, Plant, DistributorMiddle, DistributorRight, DistributorRow, HiddenFrame };
    // Places a job's button; its click runs the job through runJob.
    QPushButton* addJob(JobArea area, const QString& name, const QString& caption, SetupJob job);
    // Puts a control on the row of a job's button, after it.
    void besideButton(QPushButton* button, QWidget* beside);
    // Runs a job as its button does (the level is checked by the job's runner, not by the tab).
    JobOutcome runJob(const SetupJob& job);

    void showHiddenFrame(); // a double click on "HO"
    void hideHiddenFrame(); // "X"

    // The progress line.
    void setTotal(qint64 rows) override;
    void setPlace(const QString& phase) override;
    void setCurrent(qint64 row) override;
    void clear() override;

    FirmEditor* editor;
    QLabel* LblAppHead;
    QTabWidget* SSTApp;
    QWidget* Frame1;
    QLabel* LblRegHead;
    QWidget* Frame2;
    QWidget* Frame3;
    QPushButton* CmdSave;
    QPushButton* CmdClose;

    QLabel* LblCurrent;
    QLabel* LblTotal;
    QLabel* LblPlace;
    QLabel* LblHO;
    QLabel* LblPlant;
    QLabel* LblDistributor;
    FtpAccountBox* FraFtp;
    QLabel* LblCrtDB;
    QLineEdit* TxtCrtDB; // the name of the catalog "Create New Database for TarexERP" makes; display only
    QPushButton* CmdNewDB;
    QPushButton* CmdYearClose; // "Current year closing + New year creation"
    // The openings and carry-forward from the year before.
    QPushButton* CmdAcOpenUp;     // "A/c Opening Update"
    QPushButton* CmdAcOpenUpdate; // "Opening Update for Credit in (-)"
    QCheckBox* Chk1;              // beside it: take the openings from the year before instead
    QPushButton* CmdNewYearData;  // "New Year Data Transfer"
    QPushButton* CmdVoucherEnt;   // "Transfer voucher from last year to current year"
    QPushButton* CmdOpenUpdate;   // "Account Opening Update"

    QFrame* FrameHide;
    QLabel* LblHideHead;
    QLineEdit* TxtDBName;
    QLineEdit* TxtDBN;
    QLineEdit* TxtTraStSchBat;
    QLineEdit* TxtFNo;
    QLineEdit* TxtTNo;
    QComboBox* CmbServer;
    QDateEdit* dtpfrom;
    QDateEdit* dtpto;
    QTableWidget* AcconovaGrid;
    QTableWidget* TRXGrid;
    QPushButton* CmdFraClose;
    QPushButton* CmdSchemeChg;    // "Add More Scheme"
    QPushButton* CmdTraStSchBat;  // "1. Transfer State, Scheme, Batch, Mfg. Company "
    QPushButton* CmdUDScheme;     // "2. Update Scheme"
    QPushButton* CmdUDMstst;      // "Update State"
    QPushButton* CmdUDBatch;      // "3. Update Batch"
    QPushButton* CmdMfg;          // "4. Update Mfg. Company"
    QPushButton* CmdRefreshAcconovaTRX; // "Refresh Data"
    // Last year's balances from the earlier software's database named in TxtDBName.
    QPushButton* CmdLastYearCls;  // "2. Acconova Last year transfer to Tarex ERP-Distributor"
    QPushButton* CmdLastYearCls2; // "3. Acconova Last year transfer to Tarex ERP-Plant"
    QPushButton* CmdImport;       // "4. Update Code"

    // The earlier accounting software's database the transfer buttons read; it stays open between clicks.
    LegacyDb legacy;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void placeHiddenFrame();
    void addTransferJobs(QGridLayout* left);
    void addLastYearJobs();
    void refreshAccountGroups();

    QWidget* m_jobs = nullptr; // the groups of tab 1 under the hidden frame
    QBoxLayout* m_areas[6] = {}; // DistributorRow runs across, the others down
    QGridLayout* m_grids = nullptr; // the hidden frame's two account-group grids
};

} // namespace tarex
