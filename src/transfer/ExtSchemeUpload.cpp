/*
 * Sends the waiting extra-scheme files to the FTP account, each with a signature made just before
 * it goes, and provides the small window that starts this. UploadMsg::upload() runs
 * extSchemeUpload() and shows its Outcome; the job itself touches no widget and reports progress
 * through the Status it is given. Both sides take their file list from pendingExtSchemes(), which
 * reads the folder anew on each call. The upload folder is the only record of progress: a file
 * leaves it once it and its signature are on the account, so a later run resumes with whatever
 * remains.
 */
#include "transfer/ExtSchemeUpload.h"
#include "catalog/Session.h"
#include "frame/LineBoxes.h" // twipsToPixels
#include "frame/Messages.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "platform/Signature.h"
#include "platform/TransferNames.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tarex {

namespace TransferJobs {

QStringList pendingExtSchemes()
{
    // Signatures are made afresh as each file goes; one left in the folder is not a file to send.
    QStringList files = QDir(TransferNames::transferFolder(TransferNames::Folder::UpExtScheme)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The suffix is matched in any letter case, so "A.SIG" is dropped as well as "a.sig".
    files.removeIf([](const QString& f) { return f.endsWith(QStringLiteral(".sig"), Qt::CaseInsensitive); });
    return files;
}

Outcome extSchemeUpload(const FtpAccount& account, const QString& secretKey, const Status& status, QStringList* sent)
{
    const QDir folder(TransferNames::transferFolder(TransferNames::Folder::UpExtScheme));
    const QStringList files = pendingExtSchemes();
    status.setFilesRange(int(files.size()));
    // The key is demanded only when something waits: an empty folder passes this test and the
    // block below, opens no connection and ends in the success message.
    if (!files.isEmpty() && secretKey.isEmpty())
        return {false, QStringLiteral("No signing key is set in this workstation's settings: nothing was uploaded."), false};
    if (!files.isEmpty()) {
        // Signatures are written to a temporary folder of their own, never beside the waiting
        // files; its destructor deletes it with its contents on every way out of this block.
        QTemporaryDir signatures(DataFolder::path(QStringLiteral("ExtSchemeSign-XXXXXX")));
        if (!signatures.isValid())
            return {false, QStringLiteral("The extra schemes were not uploaded: %1").arg(signatures.errorString()), false};
        // From here on, each return has to call setConnected(false) first, or the status would go
        // on showing a connection.
        status.setConnected(true);
        Ftp ftp(account);
        const QString remoteFolder = QString::fromLatin1(TransferNames::kExtSchemeFolder);
        // The puts below give bare file names, so they rely on this step having made the remote
        // folder the current one.
        const FtpResult r = status.run(ftp, [&] { return enterFolder(ftp, remoteFolder); });
        if (!r) {
            status.setConnected(false);
            return {false, r.message(QStringLiteral("CD")), false};
        }
        int done = 0;
        for (const QString& f : files) {
            status.setFilesCaption(f);
            // Signed for its name and the time it goes, then the file and its signature put; the put
            // replaces a file of the same name only once the new one is whole on the account.
            const QString sig = QDir(signatures.path()).filePath(Signature::fileName(f));
            // Only signing is guarded here, since a failed put comes back as an FtpResult. The
            // message is taken inside the handler, while the exception is still the current one.
            try {
                // Stamped by the server's clock (the workstation's without a catalog open), in UTC.
                // Made for the head office's firm, as the master set is: a site of another firm refuses it.
                Signature::signFile(folder.filePath(f), f, exportStamp(session().serverNow()), sig, secretKey,
                                    firmSubject(session().firm.firmName));
            } catch (...) {
                status.setConnected(false);
                return {false, QStringLiteral("%1 was not uploaded.\n%2").arg(f, exceptionMessage()), false};
            }
            // One result serves both puts: the signature is tried only after the file went, and a
            // failure of either ends the run with the local file still in place, so the next run
            // signs and sends the pair again.
            FtpResult put = status.put(ftp, folder.filePath(f), f);
            if (put)
                put = status.put(ftp, sig, Signature::fileName(f));
            if (!put) {
                status.setConnected(false);
                return {false, QStringLiteral("%1 was not uploaded.\n%2").arg(f, put.message(QStringLiteral("FtpPutFile"))), false};
            }
            // remove() also fails when the file has already gone, which does no harm; only a file
            // still present stops the run.
            if (!QFile::remove(folder.filePath(f)) && QFile::exists(folder.filePath(f))) {
                status.setConnected(false);
                return {false,
                        QStringLiteral("%1 was uploaded but could not be removed from %2; it would be uploaded again.")
                            .arg(f, QDir::toNativeSeparators(folder.path())),
                        false};
            }
            // Reached only after the local file is gone, so the list and the position count
            // finished files.
            if (sent)
                sent->append(f);
            status.setFilesPosition(++done);
        }
        status.setConnected(false);
    }
    return {true, QStringLiteral("Files upload completed."), false};
}

} // namespace TransferJobs

namespace {
const QString kReady = QStringLiteral("Please click upload for file upload.");
} // namespace

UploadMsg::UploadMsg(QWidget* parent) : TransferWindow(parent)
{
    setObjectName(QStringLiteral("UploadMsg"));
    setWindowTitle(QStringLiteral("Tarex ERP - Extra Scheme Upload"));
    setStyleSheet(QStringLiteral("QDialog#UploadMsg { background: white; border: 2px solid #000080; }"));

    LblHead = heading(QStringLiteral("Tarex ERP - Extra Scheme Upload"), this);
    LblIcon = new QLabel(this);
    LblIcon->setObjectName(QStringLiteral("LblIcon"));
    LblIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
    Lbl1 = statusLabel(QStringLiteral("Lbl1"), this);
    Lbl1->setText(kReady);
    Lbl1->setWordWrap(true);
    CmdVerUpd = button(QStringLiteral("CmdVerUpd"), QStringLiteral("Upload"));
    CmdClose = button(QStringLiteral("CmdClose"), QStringLiteral("&Close"));
    CmbVerUpd = new QComboBox(this);
    CmbVerUpd->setObjectName(QStringLiteral("CmbVerUpd"));
    CmbVerUpd->hide();

    auto* message = new QHBoxLayout;
    message->addWidget(LblIcon, 0, Qt::AlignTop);
    message->addWidget(Lbl1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdVerUpd);
    buttons->addWidget(CmdClose);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 8);
    body->addLayout(message, 1);
    body->addLayout(buttons);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(LblHead);
    box->addLayout(body, 1);
    // A twip is 1/1440 inch, so at 96 dpi this is 311 by 127 pixels; expandedTo() lets a larger
    // layout win in either direction. The layouts must be complete before sizeHint() is asked.
    setFixedSize(QSize(twipsToPixels(4665, this), twipsToPixels(1905, this)).expandedTo(sizeHint()));
    // Centred on the screen, then raised a little.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Uses the size fixed above, so it has to follow it. The lift of 225 twips is 15 pixels at
        // 96 dpi.
        move(area.center().x() - width() / 2, area.center().y() - height() / 2 - twipsToPixels(225, this));
    }

    // A snapshot for the combo box alone: the job lists the folder itself, so a file that arrives
    // after the window opened is sent too.
    CmbVerUpd->addItems(TransferJobs::pendingExtSchemes());
    if (CmbVerUpd->count() > 0)
        CmbVerUpd->setCurrentIndex(0);
    setTabOrder(CmdVerUpd, CmdClose);
    CmdVerUpd->setFocus();

    connect(CmdVerUpd, &QPushButton::clicked, this, &UploadMsg::upload);
    connect(CmdClose, &QPushButton::clicked, this, &TransferWindow::closeWindow);
}

void UploadMsg::upload()
{
    // Declared outside the lambda so that the result outlives runJob().
    TransferJobs::Outcome out;
    runJob({CmdVerUpd, CmdClose}, [&] {
        Lbl1->setText(QStringLiteral("Please wait files are uploading..."));
        // Paints the text at once, as the job starts before control returns to the event loop.
        Lbl1->repaint();
        // Account and key are fetched inside the lambda, so each attempt asks for them again.
        out = attemptWithCancel([&] { return TransferJobs::extSchemeUpload(FtpAccount::load(), Signature::secretKey(), status()); });
    });
    // Refilled after a failure too, because the files sent before the failing one have already
    // left the folder.
    CmbVerUpd->clear();
    CmbVerUpd->addItems(TransferJobs::pendingExtSchemes());
    if (out.ok) {
        Lbl1->setText(out.message);
        CmdVerUpd->setEnabled(false); // the files are gone: nothing is left to upload
        CmdClose->setFocus();
    } else {
        // Puts the prompt back in place of the waiting text; the files still in the folder can be
        // sent with another click.
        Lbl1->setText(kReady);
        finish(out, false);
    }
}

} // namespace tarex
