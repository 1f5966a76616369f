#pragma once
#include "transfer/TransferWindow.h"

class QComboBox;
class QFrame;
class QLineEdit;

namespace tarex {

// "Software Updation Wizard": the head office publishes its masters on the FTP account; a site takes
// the masters and its extra schemes from there and leaves its monthly backup there. Its online frame
// shows the buttons of the site's type; the day-end frame, when built, is the part "FraDayEnd".
class UpdateSoftware : public TransferWindow {
    Q_OBJECT
public:
    explicit UpdateSoftware(QWidget* parent = nullptr);

    // The highest extra-scheme number, read when the window opened.
    qlonglong highestExtScheme() const { return m_highest; }

    // The buttons' jobs.
    void masterUpload();
    void versionUpload();
    void programUpload();
    void masterDownload();
    void extSchemeDownload();
    void backupUpload();

    QFrame* FraOnline;
    QWidget* FraDayEnd = nullptr;
    QLabel* LblHead;
    QPushButton* CmdExport;
    QPushButton* CmdVerUpd;
    QPushButton* CmdExe;
    QPushButton* CmdImport;
    QPushButton* CmdExtSchImport;
    QPushButton* CmdBackupUpload;
    QPushButton* CmdClose;
    QComboBox* CmbVerUpd;
    QLineEdit* TxtFName;
    using TransferWindow::Lbl1;
    using TransferWindow::Lbl2;
    using TransferWindow::LblC;
    using TransferWindow::LblD;
    using TransferWindow::PrgC;
    using TransferWindow::PrgD;
    using TransferWindow::ShpConnect;
    using TransferWindow::ShpNotConnect;

private:
    QList<QPushButton*> headOfficeGroup() const;
    QList<QPushButton*> siteGroup() const;
    // Shows the job's refusal at this site; true when it may run.
    bool mayRun(TransferJobs::Job job);

    QString m_siteType;
    qlonglong m_highest = 0;
};

} // namespace tarex
