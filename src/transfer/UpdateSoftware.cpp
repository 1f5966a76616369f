/*
 * Builds one window for both the head office and the sites, shows the buttons that fit the site's
 * type and runs the transfer job behind each. A click passes mayRun first, then runJob, then the
 * job itself under the progress box, and ends in a message. The uploads of the head office and the
 * master download return an Outcome that finish reports; the extra schemes and the backup have
 * results of their own and report them in their slots. The site type and the highest extra-scheme
 * number are read once, in the constructor, and serve the window for as long as it lives.
 */
#include "transfer/UpdateSoftware.h"
#include "frame/Keyboard.h"
#include "frame/Messages.h"
#include "frame/MonthlyBackup.h"
#include "frame/ProgramUpgrade.h"
#include "frame/Screens.h"
#include "catalog/FirmRegistry.h"
#include "catalog/Session.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "platform/Signature.h"
#include "platform/TransferNames.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

using TransferJobs::Job;

namespace {
// The corner radius of 7 is half the side of 14, which makes the square label a round lamp.
QLabel* lamp(const QString& name, const char* colour, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedSize(14, 14);
    l->setStyleSheet(QStringLiteral("background: %1; border: 1px solid black; border-radius: 7px;").arg(QLatin1String(colour)));
    return l;
}
} // namespace

UpdateSoftware::UpdateSoftware(QWidget* parent) : TransferWindow(parent)
{
    setObjectName(QStringLiteral("UpdateSoftware"));
    setWindowTitle(QStringLiteral("Software Updation Wizard"));
    setStyleSheet(QStringLiteral("QDialog#UpdateSoftware { background: white; border: 2px solid #000080; }"));

    FraOnline = new QFrame(this);
    FraOnline->setObjectName(QStringLiteral("FraOnline"));
    LblHead = heading(QStringLiteral("Tarex ERP Online Update"), FraOnline);

    CmdExport = button(QStringLiteral("CmdExport"), QStringLiteral("&Upload - Master"));
    CmdVerUpd = button(QStringLiteral("CmdVerUpd"), QStringLiteral("Upload - Version Update"));
    CmdExe = button(QStringLiteral("CmdExe"), QStringLiteral("Upload Tarex ERP Exe"));
    CmdImport = button(QStringLiteral("CmdImport"), QStringLiteral("Master Download"));
    CmdExtSchImport = button(QStringLiteral("CmdExtSchImport"), QStringLiteral("Extra Scheme Download"));
    CmdBackupUpload = button(QStringLiteral("CmdBackupUpload"), QStringLiteral("Backup Upload"));
    CmdClose = button(QStringLiteral("CmdClose"), QStringLiteral("&Close"));
    // button() makes its buttons children of the window. Moved into FraOnline they belong to that
    // frame, so hiding the frame hides them along with the labels and bars.
    for (QPushButton* b : {CmdExport, CmdVerUpd, CmdExe, CmdImport, CmdExtSchImport, CmdBackupUpload, CmdClose})
        b->setParent(FraOnline);

    Lbl1 = statusLabel(QStringLiteral("Lbl1"), FraOnline);
    Lbl2 = statusLabel(QStringLiteral("Lbl2"), FraOnline);
    LblD = statusLabel(QStringLiteral("LblD"), FraOnline);
    LblC = statusLabel(QStringLiteral("LblC"), FraOnline);
    PrgD = progressBar(QStringLiteral("PrgD"), FraOnline);
    PrgC = progressBar(QStringLiteral("PrgC"), FraOnline);
    ShpConnect = lamp(QStringLiteral("ShpConnect"), "#00c000", FraOnline);
    ShpNotConnect = lamp(QStringLiteral("ShpNotConnect"), "#e00000", FraOnline);
    // The window opens as not connected, with the red lamp alone; the status's connected callback
    // then swaps the two, so one of them shows at a time.
    ShpConnect->hide();

    // Kept out of sight: the names of the job's files and the data folder.
    CmbVerUpd = new QComboBox(this);
    CmbVerUpd->setObjectName(QStringLiteral("CmbVerUpd"));
    CmbVerUpd->hide();
    TxtFName = new QLineEdit(DataFolder::root(), this);
    TxtFName->setObjectName(QStringLiteral("TxtFName"));
    TxtFName->hide();

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {CmdExport, CmdVerUpd, CmdExe, CmdImport, CmdExtSchImport, CmdBackupUpload})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(CmdClose);
    auto* labels = new QVBoxLayout;
    labels->addWidget(Lbl1);
    labels->addWidget(Lbl2);
    labels->addSpacing(6);
    labels->addWidget(LblD);
    labels->addWidget(PrgD);
    labels->addWidget(LblC);
    labels->addWidget(PrgC);
    labels->addStretch(1);
    auto* lampRow = new QHBoxLayout;
    lampRow->addWidget(new QLabel(QStringLiteral(" Web Connection Status ..."), FraOnline));
    lampRow->addWidget(ShpConnect);
    lampRow->addWidget(ShpNotConnect);
    lampRow->addStretch(1);
    labels->addLayout(lampRow);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    body->addLayout(buttons);
    body->addSpacing(10);
    body->addLayout(labels, 1);
    auto* online = new QVBoxLayout(FraOnline);
    online->setContentsMargins(0, 0, 0, 0);
    online->addWidget(LblHead);
    online->addLayout(body);
    // Empty labels ask for hardly any width, and the window takes its size from its contents; the
    // minimum keeps room for the step texts before a job has written one.
    for (QLabel* l : {Lbl1, Lbl2, LblD, LblC})
        l->setMinimumWidth(260);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    // The window is held at its layout's size hint, so it shrinks around the buttons hidden for
    // the site's type and adapts when the day-end part is shown or hidden.
    box->setSizeConstraint(QLayout::SetFixedSize);
    box->addWidget(FraOnline);
    // The part comes through the registry, so this class needs no knowledge of DayEndFrame. The
    // factory casts the form to TransferWindow, which works this early because that base is fully
    // constructed by now. The result may be null and is checked before use.
    FraDayEnd = Screens::makePart(QStringLiteral("UpdateSoftware"), QStringLiteral("FraDayEnd"), this);
    if (FraDayEnd) {
        FraDayEnd->hide();
        box->addWidget(FraDayEnd);
    }

    // The buttons of the site's type: the uploads at the head office, the downloads and the backup
    // elsewhere.
    m_siteType = session().firm.siteType;
    const QList<std::pair<QPushButton*, Job>> shown = {
        {CmdExport, Job::MasterUpload},       {CmdVerUpd, Job::VersionUpload},           {CmdExe, Job::ProgramUpload},
        {CmdImport, Job::MasterDownload},     {CmdExtSchImport, Job::ExtSchemeDownload}, {CmdBackupUpload, Job::BackupUpload}};
    for (const auto& [b, job] : shown)
        b->setVisible(TransferJobs::shownAt(job, m_siteType));

    try {
        // Read when the window opens, not when a download starts: both downloads hand this same
        // number to their job, which takes extra-scheme rows above it.
        m_highest = MasterLoad::highestExtScheme(session().catalogConn());
    } catch (const DbError&) {
        m_highest = 0; // no catalog: every job says so when it runs
    }

    connect(CmdExport, &QPushButton::clicked, this, &UpdateSoftware::masterUpload);
    connect(CmdImport, &QPushButton::clicked, this, &UpdateSoftware::masterDownload);
    connect(CmdExtSchImport, &QPushButton::clicked, this, &UpdateSoftware::extSchemeDownload);
    connect(CmdBackupUpload, &QPushButton::clicked, this, &UpdateSoftware::backupUpload);
    connect(CmdVerUpd, &QPushButton::clicked, this, &UpdateSoftware::versionUpload);
    connect(CmdExe, &QPushButton::clicked, this, &UpdateSoftware::programUpload);
    connect(CmdClose, &QPushButton::clicked, this, &TransferWindow::closeWindow);
    FieldKeys::install(this);
    centreRaisedOnFirstShow(this);
}

// The buttons runJob disables while a job runs. Close belongs to both groups, so it cannot be
// clicked during a job; a new job button must join its group here or it stays enabled.
QList<QPushButton*> UpdateSoftware::headOfficeGroup() const { return {CmdExport, CmdVerUpd, CmdExe, CmdClose}; }
QList<QPushButton*> UpdateSoftware::siteGroup() const { return {CmdImport, CmdExtSchImport, CmdBackupUpload, CmdClose}; }

bool UpdateSoftware::mayRun(Job job)
{
    // Asked again although unsuitable buttons are hidden, because the slot itself does not depend
    // on a button being visible. It comes before runJob, so a refusal only shows its text and
    // leaves the buttons and labels alone.
    const QString refusal = TransferJobs::refusalAt(job, m_siteType);
    if (refusal.isEmpty())
        return true;
    Msg::info(refusal, this);
    return false;
}

void UpdateSoftware::masterUpload()
{
    if (!mayRun(Job::MasterUpload))
        return;
    runJob(headOfficeGroup(), [this] {
        // The catalog connection, the signing key and the account are fetched inside the lambda,
        // so a failure in getting them becomes the outcome's message just like a failure of the
        // job.
        const TransferJobs::Outcome out = attemptWithCancel([this] {
            return TransferJobs::masterUpload(session().catalogConn(), m_siteType, Signature::secretKey(), FtpAccount::load(),
                                              status());
        });
        // After a failure the labels keep their last texts, which show the step the job had
        // reached.
        if (out.ok) {
            Lbl2->clear();
            LblC->clear();
        }
        finish(out, false); // the head office's window stays open for its next job
    });
}

void UpdateSoftware::versionUpload()
{
    if (!mayRun(Job::VersionUpload))
        return;
    runJob(headOfficeGroup(), [this] {
        TxtFName->setText(DataFolder::root());
        CmbVerUpd->clear();
        // The job is not handed this list, so changing the combo box does not change what is
        // uploaded. The listing runs outside attemptWithCancel; an exception from it is shown by
        // runJob, and the upload is not started.
        CmbVerUpd->addItems(TransferJobs::versionUploadFiles());
        LblC->clear();
        finish(attemptWithCancel([this] {
                   return TransferJobs::versionUpload(m_siteType, Signature::secretKey(), FtpAccount::load(), status());
               }),
               false);
    });
}

void UpdateSoftware::programUpload()
{
    if (!mayRun(Job::ProgramUpload))
        return;
    runJob(headOfficeGroup(), [this] {
        LblC->clear();
        finish(attemptWithCancel([this] {
                   // The file and the version code both come from the running program, so the
                   // upload publishes the build that is open at the head office.
                   return TransferJobs::programUpload(m_siteType, ProgramUpgrade::programFile(), versionDigits(runningVersionText()),
                                                      Signature::secretKey(), FtpAccount::load(), status());
               }),
               false);
    });
}

void UpdateSoftware::masterDownload()
{
    if (!mayRun(Job::MasterDownload))
        return;
    runJob(siteGroup(), [this] {
        // finish closes the window on success here. As the job is still running at that point,
        // closeWindow only notes the wish and runJob closes once the buttons are enabled again.
        // After a failure the window stays open for another try.
        finish(attemptWithCancel([this] {
            return TransferJobs::masterDownload(session().catalogConn(), TransferJobs::loggedInSite(), FtpAccount::load(),
                                                m_highest, status());
        }));
    });
}

void UpdateSoftware::extSchemeDownload()
{
    if (!mayRun(Job::ExtSchemeDownload))
        return;
    runJob(siteGroup(), [this] {
        TransferJobs::ExtSchemeOutcome out;
        // attemptWithCancel returns an Outcome and cannot carry the lists of this job, so the same
        // catch is written out here. If the job throws, out was not assigned: its lists are empty
        // and only the error is shown.
        try {
            withCancel([&] {
                out = TransferJobs::extSchemeDownload(session().catalogConn(), TransferJobs::loggedInSite(), FtpAccount::load(),
                                                      m_highest, status());
            });
        } catch (...) {
            out.error = exceptionMessage();
        }
        // An error ends the slot with the window open; single files that failed do not count as
        // one and are reported below.
        if (!out.error.isEmpty()) {
            Msg::error(out.error, this);
            return;
        }
        CmbVerUpd->clear();
        CmbVerUpd->addItems(out.listed);
        // The two lists mean different things for the site: these files were not loaded, those in
        // the next warning were loaded but remain on the account. With three files listed, one
        // failed and one not deleted, both warnings appear, then the closing text, and the window
        // closes.
        if (!out.failures.isEmpty())
            Msg::warn(QStringLiteral("These extra-scheme files were not imported and stay on the account:\n%1")
                          .arg(out.failures.join(QLatin1Char('\n'))),
                      this);
        if (!out.notDeleted.isEmpty())
            Msg::warn(QStringLiteral("These extra-scheme files were imported, but the account still holds them:\n%1")
                          .arg(out.notDeleted.join(QLatin1Char('\n'))),
                      this);
        const QString text = out.closingText();
        Lbl2->setText(text);
        LblC->setText(text);
        Msg::info(text, this);
        closeWindow();
    });
}

void UpdateSoftware::backupUpload()
{
    if (!mayRun(Job::BackupUpload))
        return;
    runJob(siteGroup(), [this] {
        Lbl1->setText(QStringLiteral("Intialize Session..."));
        Lbl2->setText(QStringLiteral("Backup is uploading..."));
        status().setConnected(true);
        MonthlyBackupResult r;
        // The backup is taken and goes up off the window's thread, in the progress box with Cancel.
        withCancel([&] { r = backupAndUploadDatabase(*cancellableWait()); });
        status().setConnected(false);
        // A backup that fails without throwing reports itself through the result. The step text is
        // cleared so that it no longer says the backup is uploading, and the window stays open.
        if (!r.ok()) {
            Lbl2->clear();
            Msg::error(r.summary(), this);
            return;
        }
        Lbl2->setText(QStringLiteral("Backup upload completed..."));
        LblC->clear();
        Msg::info(QStringLiteral("Backup upload completed..."), this);
        closeWindow();
    });
}

} // namespace tarex
