#pragma once
#include "platform/Db.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarex {

// The manual backup of the catalog to a volume of the user's choice: <volume>/TarexERPPlant/Backup
// holds the backup <name>.BAK and the archive <name>.zip that carries it.
namespace ManualBackup {
// This machine's mounted volumes that this user may write on, by their root folders.
QStringList writableVolumes();
QString folder(const QString& volume);                       // <volume>/TarexERPPlant/Backup
QString targetPath(const QString& volume, const QString& name); // folder/<name>, the name as typed
// A name the backup can take: something besides blanks, and none of ".", "/", "\" or a control
// character (outer blanks are kept as typed).
bool acceptableName(const QString& name);
// Takes the backup: the folders are made; the catalog is backed up by this workstation, and the
// archive takes it in place of an entry of the same name. When <name>.BAK was there before, the new
// backup and a new archive replace it and its archive; an archive without such a backup keeps its
// other entries. Both files are written and read back beside the old ones first, so a failure
// (DbError with the reason) leaves the earlier backup and archive as they were. `stopped`, asked
// between blocks of the copy, the archive and its check, stops it within a second: a DbError of the
// code Db::kCancelled, the earlier files as they were and nothing new left.
void take(Db& catalog, const QString& volume, const QString& name, const std::function<bool()>& stopped = {});
} // namespace ManualBackup

// "Backup Data", opened modally from the menu: the volume, the name, and "&Ok" that takes the backup.
class BackUp : public QDialog {
    Q_OBJECT
public:
    explicit BackUp(QWidget* parent = nullptr);

    // The volumes offered (the machine's writable volumes when the window opens).
    void setVolumes(const QStringList& roots);
    QString volume() const; // the chosen volume's root folder, "" when there is none
    // "&Ok": takes the backup; on success says "Back up Completed" and closes, otherwise says what
    // failed and stays open. True on success.
    bool takeBackup();

    QLabel* LblHead;
    QComboBox* MyDrv;
    QLabel* LblFPath;
    QLineEdit* TxtFName;
    QPushButton* CmdOk;
    QPushButton* CmdClose;

private:
    void showPath();
};

} // namespace tarex
