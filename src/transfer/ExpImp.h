#pragma once
#include "transfer/TransferWindow.h"

#include <QStringList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace tarex {

// "Export / Import Wizard": a site loads the head office's master transfer set from a folder it
// picks (a disk or a drive in place of the FTP account). At the head office the window also writes
// the set into the folder, when its "&Export" is enabled.
class ExpImp : public TransferWindow {
    Q_OBJECT
public:
    explicit ExpImp(QWidget* parent = nullptr);

    // The drives offered (this machine's readable volumes when the window opens); the first is chosen.
    void setVolumes(const QStringList& roots);
    // Opens a folder in the folder list: its subfolders are listed and it becomes the chosen folder.
    void openFolder(const QString& path);
    QString folder() const; // the chosen folder, as TxtFName holds it
    qlonglong highestExtScheme() const { return m_highest; }

    void importSet();
    void exportSet();

    QLabel* LblHead;
    QComboBox* MyDrv;
    QListWidget* MyFold;
    QLineEdit* TxtFName;
    QPushButton* CmdExport;
    QPushButton* CmdImport;
    QPushButton* CmdClose;
    using TransferWindow::LblC;
    using TransferWindow::LblD;
    using TransferWindow::PrgC;
    using TransferWindow::PrgD;

private:
    QString entryPath(const QListWidgetItem* item) const;

    QString m_path;
    qlonglong m_highest = 0;
};

} // namespace tarex
