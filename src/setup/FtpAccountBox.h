#pragma once
#include <QGroupBox>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarex {

// The FTP account as the setup window edits it: the boxes' texts, the password only when a new one
// is typed.
struct FtpAccountEntry {
    QString host;
    QString port = QStringLiteral("21");
    QString user;
    QString password; // empty: the stored password stays
};

// Whether a user of this level may see and change the FTP account: SOFTADMIN (the service account
// logs in with it). Any other user could send the catalog backup and the masters to a server of his
// own.
bool mayChangeFtpAccount(const QString& userLevel);

// Checks the entry and writes it into the settings for the logged-in user. Returns "" when saved,
// else the message that says why nothing was written (a user below SOFTADMIN, a server name with a
// folder or user part, a port outside 1 to 65535, a line break in the user or password, a settings
// file that cannot be written). An empty server name is allowed: it takes the account away (its user and
// password go from the settings file with it), and every
// transfer job then stops with "Please enter a server name!".
QString saveFtpAccount(const FtpAccountEntry& entry, const QString& userName, const QString& userLevel);

// The account group of the setup window's "Remote Setup" tab. It shows the server, port and user of
// the saved account to a system administrator, never the password: the password box only takes a new
// one and is emptied again once saved.
class FtpAccountBox : public QGroupBox {
    Q_OBJECT
public:
    explicit FtpAccountBox(QWidget* parent = nullptr);

    // Fills the boxes from the settings for the logged-in user (left empty for anybody else).
    void load();
    // "Save Account": saves and tells the outcome; true when saved.
    bool save();

    QLineEdit* TxtFtpServer;
    QLineEdit* TxtFtpPort;
    QLineEdit* TxtFtpUser;
    QLineEdit* TxtFtpPassword;
    QLabel* LblFtpPassword; // whether a password is stored, never what it is
    QPushButton* CmdFtpSave;
};

} // namespace tarex
