/*
 * Takes a manual backup of the catalog and provides the dialog that asks for its drive and name.
 * The dialog copies both values from its widgets and passes them to ManualBackup::take through
 * runBackupAside, which supplies the database connection and the stop check. take() builds and
 * verifies the backup and its archive in a temporary folder, and only then moves them over the
 * earlier files. Failures and cancellation travel as DbError exceptions inside take(), and the
 * dialog turns the outcome it gets back into a message. One character rule serves both the name
 * box and take().
 */
#include "setup/BackUp.h"
#include "frame/Keyboard.h"
#include "frame/MonthlyBackup.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "platform/Archive.h"
#include "platform/DbError.h"
#include "platform/Volumes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QValidator>
#include <QVBoxLayout>

namespace tarex {

namespace {
// Shared by the name box and acceptableName(), so both refuse the same names. Without separators a
// name cannot lead out of the backup folder; control characters such as a tab are refused too.
bool refusedCharacter(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
}

// The name box refuses ".", "/" and "\" whether typed or pasted: the edit is turned away whole, with a beep.
class BackupNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Empty text passes as Acceptable, so the box can be cleared; the Ok button and takeBackup()
    // deal with a blank name.
    State validate(QString& input, int&) const override
    {
        for (const QChar c : input)
            if (refusedCharacter(c)) {
                QApplication::beep();
                return Invalid;
            }
        return Acceptable;
    }
};

// `what` is the sentence up to the path, including any colon; the path and the full stop are added
// here.
[[noreturn]] void failFile(const QString& what, const QString& path)
{
    throw DbError(QStringLiteral("%1 %2.").arg(what, QDir::toNativeSeparators(path)));
}
} // namespace

namespace ManualBackup {

QStringList writableVolumes() { return Volumes::mounted(true); }

// An empty volume would give a path relative to the working directory, so take() checks the volume
// before it uses this.
QString folder(const QString& volume) { return QDir(volume).filePath(QStringLiteral("TarexERPPlant/Backup")); }

QString targetPath(const QString& volume, const QString& name) { return folder(volume) + QLatin1Char('/') + name; }

bool acceptableName(const QString& name)
{
    // Trimming serves only this test: " May " is accepted and keeps its blanks in the file names.
    if (name.trimmed().isEmpty())
        return false;
    for (const QChar c : name)
        if (refusedCharacter(c))
            return false;
    return true;
}

void take(Db& catalog, const QString& volume, const QString& name, const std::function<bool()>& stopped)
{
    // The drive may have gone since the list was filled, so it is looked up again here.
    if (volume.isEmpty() || !QFileInfo(volume).isDir())
        throw DbError(QStringLiteral("Please select a drive."));
    // Checked again because take() can be called without the name box and its validator.
    if (!acceptableName(name))
        throw DbError(QStringLiteral("Please enter a file name without \".\", \"/\" or \"\\\"."));
    const QString dir = folder(volume);
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(dir))
        failFile(QStringLiteral("The folder cannot be created:"), dir);
    const QString bak = targetPath(volume, name) + QStringLiteral(".BAK");
    const QString zip = targetPath(volume, name) + QStringLiteral(".zip");

    // The new files are made in a working folder beside the old ones and moved in once checked.
    QTemporaryDir work(QDir(dir).filePath(QStringLiteral(".backup-XXXXXX")));
    // The temporary folder deletes itself and its contents when `work` goes out of scope, so every
    // throw below also clears the half-made files.
    if (!work.isValid())
        failFile(QStringLiteral("No working folder can be made in"), dir);
    const QString newBak = work.filePath(name + QStringLiteral(".BAK"));
    const QString newZip = work.filePath(name + QStringLiteral(".zip"));
    catalog.backupTo(newBak, stopped);
    // An archive without a backup of this name keeps its other entries; one whose backup is being
    // replaced goes with it.
    const bool keepsEntries = !QFileInfo::exists(bak) && QFileInfo::exists(zip);
    // For the name "May": with May.zip but no May.BAK, the existing May.zip is the source and its
    // entries carry over. With May.BAK present, or neither file, the source is the new path, where
    // nothing exists yet, so the archive starts fresh.
    Archive::replaceEntryAs(keepsEntries ? zip : newZip, newZip, newBak, stopped);
    Archive::verify(newZip, newBak, stopped);
    // The last point where a stop is honoured; the moves below do not ask. `stopped` may be empty,
    // and calling an empty std::function throws, hence the first test.
    if (stopped && stopped())
        throw DbError(QStringLiteral("The backup was cancelled."), Db::kCancelled);

    Archive::putInPlace(newBak, bak);
    Archive::putInPlace(newZip, zip);
}

} // namespace ManualBackup

BackUp::BackUp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BackUp"));
    setWindowTitle(QStringLiteral("Backup Data"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QDialog#BackUp { background: white; }"));

    LblHead = new QLabel(QStringLiteral("Backup Data"), this);
    LblHead->setObjectName(QStringLiteral("LblHead"));
    LblHead->setAlignment(Qt::AlignCenter);
    LblHead->setStyleSheet(QStringLiteral("background: #000080; color: white; font-size: 13pt; font-weight: bold; padding: 4px;"));
    MyDrv = new QComboBox(this);
    MyDrv->setObjectName(QStringLiteral("MyDrv"));
    MyDrv->setMinimumWidth(260);
    LblFPath = new QLabel(this);
    LblFPath->setObjectName(QStringLiteral("LblFPath"));
    LblFPath->setWordWrap(true);
    LblFPath->setMinimumHeight(36);
    TxtFName = new QLineEdit(this);
    TxtFName->setObjectName(QStringLiteral("TxtFName"));
    TxtFName->setAlignment(Qt::AlignCenter);
    setKeyValidator(TxtFName, new BackupNameValidator(TxtFName));
    limitCharacters(TxtFName, 100);
    TxtFName->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(244, 179, 0); font-family: Verdana; }"));
    CmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    // Matches the empty name box; the textChanged handler below enables it once something besides
    // blanks is typed.
    CmdOk->setEnabled(false);
    CmdClose = new QPushButton(QStringLiteral("&Close"), this);
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    // Push buttons in a QDialog are auto-default, so Enter in the name box could otherwise click
    // one of them.
    for (QPushButton* b : {CmdOk, CmdClose})
        b->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Select Drive :"), this), 0, 0);
    fields->addWidget(MyDrv, 0, 1);
    fields->addWidget(LblFPath, 1, 0, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Enter File Name :"), this), 2, 0);
    fields->addWidget(TxtFName, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CmdOk);
    buttons->addStretch(1);
    buttons->addWidget(CmdClose);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 8);
    box->addWidget(LblHead);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 0);
    body->addLayout(fields);
    body->addLayout(buttons);
    box->addLayout(body);

    connect(MyDrv, &QComboBox::currentIndexChanged, this, &BackUp::showPath);
    connect(TxtFName, &QLineEdit::textChanged, this, [this](const QString& text) {
        CmdOk->setEnabled(!text.trimmed().isEmpty());
        showPath();
    });
    connect(CmdOk, &QPushButton::clicked, this, &BackUp::takeBackup);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::reject);
    FieldKeys::install(this);
    // Filled after the connections are made and before the size is taken, so the drive labels
    // count in the size hint.
    setVolumes(ManualBackup::writableVolumes());
    // The larger of each dimension wins: a hint of 400 x 220 becomes 460 x 220, the zero leaving
    // the height alone.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
    centreRaisedOnFirstShow(this);
}

void BackUp::setVolumes(const QStringList& roots)
{
    MyDrv->clear();
    for (const QString& r : roots) {
        const QStorageInfo info(r);
        const QString label = info.displayName().isEmpty() || info.displayName() == r
                                  ? QDir::toNativeSeparators(r)
                                  : QStringLiteral("%1  (%2)").arg(QDir::toNativeSeparators(r), info.displayName());
        // The root travels as item data, so volume() returns the plain path and not the label.
        MyDrv->addItem(label, r);
    }
    // Needed when the list was empty and stays empty: the index does not change then, and no
    // signal refreshes the path.
    showPath();
}

QString BackUp::volume() const { return MyDrv->currentData().toString(); }

// The volume alone until a name is typed, then the full target path as it grows.
void BackUp::showPath()
{
    const QString name = TxtFName->text();
    LblFPath->setText(QDir::toNativeSeparators(name.trimmed().isEmpty() ? volume() : ManualBackup::targetPath(volume(), name)));
}

bool BackUp::takeBackup()
{
    // Name and drive are copied out before the work starts, as widgets may be read only on the
    // window's thread. The work captures the copies by reference, so it must be over when
    // runBackupAside returns.
    const QString name = TxtFName->text();
    if (name.trimmed().isEmpty())
        return false;
    // Off the window's thread, under the progress box whose Cancel stops it within a second.
    const QString drive = volume();
    const BackupAsideEnd end = runBackupAside(this, QStringLiteral("Backing up %1 ...").arg(session().catalog),
                                              [&](Db& db, const std::function<bool()>& stopped) {
                                                  ManualBackup::take(db, drive, name, stopped);
                                              });
    // Both this branch and the failure below leave the window open with its drive and name, so Ok
    // can be pressed again.
    if (end.cancelled) {
        Msg::info(QStringLiteral("The backup was cancelled; the earlier backup and archive are as they were."), this);
        return false;
    }
    if (!end.done()) {
        Msg::error(QStringLiteral("The backup was not taken.\n%1").arg(end.failure), this);
        return false;
    }
    Msg::info(QStringLiteral("Back up Completed"), this);
    accept();
    return true;
}

} // namespace tarex
