/*
 * Shows the stored FTP account in a group box and saves changes to it, for users of one level.
 * Filling the box reads the account, or empties the fields for any other level; saving hands the
 * typed texts to saveFtpAccount, which checks the level and the entries and then writes. That
 * function touches no widget and answers with a message, empty on success, which the box displays.
 * The stored password is not put into its field: a label tells whether there is one, and an empty
 * field keeps it.
 */
#include "setup/FtpAccountBox.h"
#include "frame/LineBoxes.h"
#include "frame/Keyboard.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/DbError.h"
#include "platform/Ftp.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tarex {

namespace {
// Looks for Unicode control characters, line breaks and tabs among them. FTP sends the user name
// and the password as command lines, where a line break would end the command early.
bool hasControl(const QString& s)
{
    for (const QChar c : s)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

QString passwordState(bool stored)
{
    return stored ? QStringLiteral("A password is stored; type a new one to change it.")
                  : QStringLiteral("No password is stored.");
}
} // namespace

bool mayChangeFtpAccount(const QString& userLevel) { return userLevel == kLevelSoftAdmin; }

QString saveFtpAccount(const FtpAccountEntry& entry, const QString& userName, const QString& userLevel)
{
    // Checked here as well as in the box's load: emptied fields do not stop the button from being
    // pressed. A blank user name is refused whatever the level.
    if (userName.trimmed().isEmpty() || !mayChangeFtpAccount(userLevel))
        return QStringLiteral("Only a system administrator may change the FTP account.");
    // Blanks around the name are dropped first, blanks inside it are refused. A full address fails
    // on its slashes and a user@server form on the @. An empty name passes this loop.
    const QString host = entry.host.trimmed();
    for (const QChar c : host)
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('@') || c.category() == QChar::Other_Control)
            return QStringLiteral("The server name \"%1\" is not valid: give the server's name or address alone.").arg(host);
    bool ok = false;
    // An empty entry means 21, the standard FTP port. `ok` stays false then, so the check below
    // tests for an empty entry first. "70000" converts but is out of range; "21a" does not
    // convert.
    const int port = entry.port.trimmed().isEmpty() ? 21 : entry.port.trimmed().toInt(&ok);
    if (!entry.port.trimmed().isEmpty() && (!ok || port < 1 || port > 65535))
        return QStringLiteral("Please enter a port from 1 to 65535!");
    if (hasControl(entry.user))
        return QStringLiteral("The user name is not valid.");
    if (hasControl(entry.password))
        return QStringLiteral("The password is not valid.");
    // The stored account is the starting point, so an empty password entry leaves the old password
    // in place.
    FtpAccount account = FtpAccount::load();
    account.host = host;
    account.port = port;
    account.user = entry.user.trimmed();
    // Unlike the user name, the password is not trimmed: blanks are part of it, and a single blank
    // counts as a new password.
    if (!entry.password.isEmpty())
        account.password = entry.password;
    try {
        account.save();
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

FtpAccountBox::FtpAccountBox(QWidget* parent) : QGroupBox(QStringLiteral("FTP Account"), parent)
{
    setObjectName(QStringLiteral("FraFtp"));
    TxtFtpServer = lineBox(QStringLiteral("TxtFtpServer"), this, 255);
    TxtFtpPort = lineBox(QStringLiteral("TxtFtpPort"), this, 5);
    setKeyValidator(TxtFtpPort, new QIntValidator(1, 65535, TxtFtpPort));
    TxtFtpPort->setMaximumWidth(70);
    TxtFtpUser = lineBox(QStringLiteral("TxtFtpUser"), this, 128);
    TxtFtpPassword = lineBox(QStringLiteral("TxtFtpPassword"), this, 128);
    TxtFtpPassword->setEchoMode(QLineEdit::Password);
    LblFtpPassword = new QLabel(this);
    LblFtpPassword->setObjectName(QStringLiteral("LblFtpPassword"));
    LblFtpPassword->setWordWrap(true);
    CmdFtpSave = new QPushButton(QStringLiteral("Save &Account"), this);
    CmdFtpSave->setObjectName(QStringLiteral("CmdFtpSave"));

    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Server :"), this), 0, 0);
    g->addWidget(TxtFtpServer, 0, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Port :"), this), 1, 0);
    g->addWidget(TxtFtpPort, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("User :"), this), 2, 0);
    g->addWidget(TxtFtpUser, 2, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Password :"), this), 3, 0);
    g->addWidget(TxtFtpPassword, 3, 1, 1, 3);
    g->addWidget(LblFtpPassword, 4, 1, 1, 2);
    g->addWidget(CmdFtpSave, 4, 3, Qt::AlignRight);
    g->setColumnStretch(2, 1);

    connect(CmdFtpSave, &QPushButton::clicked, this, &FtpAccountBox::save);
    load();
}

void FtpAccountBox::load()
{
    // Cleared for every level and before anything else, so a password just saved does not stay in
    // the field.
    TxtFtpPassword->clear();
    if (!mayChangeFtpAccount(sessionLevelNow())) {
        for (QLineEdit* b : {TxtFtpServer, TxtFtpPort, TxtFtpUser})
            b->clear();
        LblFtpPassword->clear();
        return;
    }
    const FtpAccount a = FtpAccount::load();
    TxtFtpServer->setText(a.host);
    TxtFtpPort->setText(QString::number(a.port));
    TxtFtpUser->setText(a.user);
    LblFtpPassword->setText(passwordState(!a.password.isEmpty()));
}

bool FtpAccountBox::save()
{
    const Session& s = session();
    const QString refusal = saveFtpAccount({TxtFtpServer->text(), TxtFtpPort->text(), TxtFtpUser->text(), TxtFtpPassword->text()},
                                           s.userName, sessionLevelNow());
    // A refusal leaves the fields as typed, so the entry can be corrected.
    if (!refusal.isEmpty()) {
        Msg::warn(refusal, this);
        return false;
    }
    // Reading the account back shows what was stored: an empty port appears as 21, blanks around
    // the server name are gone, and the label reports the new password.
    load();
    Msg::info(QStringLiteral("FTP account saved."), this);
    return true;
}

} // namespace tarex
