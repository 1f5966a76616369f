#pragma once
#include "platform/Ftp.h"
#include "transfer/TransferWindow.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

namespace tarex {

namespace TransferJobs {
// The extra-scheme files waiting in the data folder's TRXUPExtScheme, in name order.
QStringList pendingExtSchemes();
// Every waiting extra-scheme file signed with the head office's key (for its name and the time it
// goes) and put with its signature "<file>.sig" into the account's ExtScheme folder (made when
// missing) in place of any file of that name; each local file is deleted only once the account took
// both. Nothing goes without a signing key. Stops at the first file the account does not take, which
// stays in the folder with those after it, and says why ("FtpPutFile Err: <reason>"). "Files upload
// completed." only when every file went (an empty folder sends nothing). `sent` receives the names
// uploaded.
Outcome extSchemeUpload(const FtpAccount& account, const QString& secretKey, const Status& status,
                        QStringList* sent = nullptr);
} // namespace TransferJobs

// "Tarex ERP - Extra Scheme Upload": a small borderless window that uploads the waiting extra-scheme
// files with one button. The account is the one of the settings. No menu item opens it.
class UploadMsg : public TransferWindow {
    Q_OBJECT
public:
    explicit UploadMsg(QWidget* parent = nullptr);

    void upload(); // "Upload"

    QLabel* LblHead;
    QLabel* LblIcon;
    using TransferWindow::Lbl1;
    QPushButton* CmdVerUpd;
    QPushButton* CmdClose;
    QComboBox* CmbVerUpd; // the files to upload, never shown
};

} // namespace tarex
