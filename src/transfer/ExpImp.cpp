/*
 * Lets the user pick a drive and folder, then loads a master transfer set from it or, at the head
 * office, writes one there. Choosing a drive or activating a row calls openFolder(), which lists
 * the subfolders, while merely moving to a row changes only the path in TxtFName. So m_path is the
 * folder listed and TxtFName the folder chosen, and folder() hands the latter to the transfer
 * jobs. The jobs run through the base window's runJob(), attempt and finish() helpers.
 */
#include "transfer/ExpImp.h"
#include "frame/Keyboard.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "platform/DbError.h"
#include "platform/Signature.h"
#include "platform/Volumes.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

namespace {
// Serves both as the text of the row that leads up and as the path part that entryPath() resolves.
const QString kUp = QStringLiteral("..");

} // namespace

ExpImp::ExpImp(QWidget* parent) : TransferWindow(parent)
{
    setObjectName(QStringLiteral("ExpImp"));
    setWindowTitle(QStringLiteral("Export / Import Wizard"));
    setStyleSheet(QStringLiteral("QDialog#ExpImp { background: white; border: 2px solid #000080; }"));

    LblHead = heading(QStringLiteral("Export / Import Wizard"), this);
    MyDrv = new QComboBox(this);
    MyDrv->setObjectName(QStringLiteral("MyDrv"));
    MyFold = new QListWidget(this);
    MyFold->setObjectName(QStringLiteral("MyFold"));
    MyFold->setMinimumHeight(150);
    TxtFName = new QLineEdit(this);
    TxtFName->setObjectName(QStringLiteral("TxtFName"));
    TxtFName->setReadOnly(true);
    TxtFName->setFocusPolicy(Qt::NoFocus);
    LblC = statusLabel(QStringLiteral("LblC"), this);
    PrgC = progressBar(QStringLiteral("PrgC"), this);
    LblD = statusLabel(QStringLiteral("LblD"), this);
    PrgD = progressBar(QStringLiteral("PrgD"), this);
    CmdExport = button(QStringLiteral("CmdExport"), QStringLiteral("&Export"));
    CmdImport = button(QStringLiteral("CmdImport"), QStringLiteral("&Import"));
    CmdClose = button(QStringLiteral("CmdClose"), QStringLiteral("&Close"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Select Drive :"), this), 0, 0);
    fields->addWidget(MyDrv, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Select Folder :"), this), 1, 0, Qt::AlignTop);
    fields->addWidget(MyFold, 1, 1);
    fields->addWidget(TxtFName, 2, 0, 1, 2);
    fields->setColumnStretch(1, 1);
    // At a site "&Import" stands where "&Export" would: the export is the head office's.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CmdExport);
    buttons->addWidget(CmdImport);
    buttons->addStretch(1);
    buttons->addWidget(CmdClose);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 8);
    body->addLayout(fields);
    body->addWidget(LblC);
    body->addWidget(PrgC);
    body->addWidget(LblD);
    body->addWidget(PrgD);
    body->addLayout(buttons);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(LblHead);
    box->addLayout(body);
    // The width is at least 460 and the height is what the layout asks for: a hint of 380 by 420
    // gives 460 by 420. It is taken before "&Export" may be hidden, so its room is counted.
    setFixedSize(QSize(460, 0).expandedTo(sizeHint()));

    CmdExport->setVisible(TransferJobs::isHeadOffice(session().firm.siteType));
    try {
        // Read once as the window opens; importSet() passes this number on.
        m_highest = MasterLoad::highestExtScheme(session().catalogConn());
    } catch (const DbError&) {
        m_highest = 0; // no catalog: the import says so when it runs
    }

    connect(MyDrv, &QComboBox::currentIndexChanged, this, [this] { openFolder(MyDrv->currentData().toString()); });
    // Enter or a double click opens a folder; moving to an entry chooses it.
    connect(MyFold, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { openFolder(entryPath(item)); });
    // The current item is null when the list has no current row. The slash added here is dropped
    // again by folder().
    connect(MyFold, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            TxtFName->setText(QDir::toNativeSeparators(entryPath(item) + QLatin1Char('/')));
    });
    connect(CmdImport, &QPushButton::clicked, this, &ExpImp::importSet);
    connect(CmdExport, &QPushButton::clicked, this, &ExpImp::exportSet);
    connect(CmdClose, &QPushButton::clicked, this, &TransferWindow::closeWindow);
    FieldKeys::install(this);
    // Comes after the widgets and connections, since it fills the drive box and opens the first
    // folder at once.
    setVolumes(Volumes::mounted(false));
    centreRaisedOnFirstShow(this);
}

void ExpImp::setVolumes(const QStringList& roots)
{
    // Clearing the box and adding the first drive both change the current index, and would open
    // folders while the box is half filled. The single call at the end replaces those signals.
    const QSignalBlocker block(MyDrv);
    MyDrv->clear();
    for (const QString& r : roots)
        MyDrv->addItem(QDir::toNativeSeparators(r), r);
    // With no drives, value(0) is an empty string, which leaves the list and the chosen folder
    // empty.
    openFolder(roots.value(0));
}

void ExpImp::openFolder(const QString& path)
{
    // The path has to be worked out before this call, because clear() deletes the items it came
    // from. Blocked signals leave the text field to this method alone while the list is rebuilt.
    const QSignalBlocker block(MyFold);
    MyFold->clear();
    m_path = path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath());
    TxtFName->setText(QDir::toNativeSeparators(m_path));
    if (m_path.isEmpty())
        return;
    const QString root = MyDrv->currentData().toString();
    // The way up ends at the selected drive, even where that is a mount point such as /media/usb
    // and not the root of the file system.
    if (QDir(m_path) != QDir(root) && !QDir(m_path).isRoot())
        MyFold->addItem(kUp);
    const QStringList subs = QDir(m_path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    MyFold->addItems(subs);
}

QString ExpImp::entryPath(const QListWidgetItem* item) const
{
    // From /media/usb/data, the ".." row gives /media/usb/data/.., which is cleaned to /media/usb.
    if (item->text() == kUp)
        return QDir::cleanPath(QDir(m_path).filePath(kUp));
    return QDir(m_path).filePath(item->text());
}

QString ExpImp::folder() const { return QDir::cleanPath(QDir::fromNativeSeparators(TxtFName->text())); }

void ExpImp::importSet()
{
    // The method is public, so a direct call has to meet the same conditions as a click.
    // isHidden() tells whether the button itself was hidden, and stays false for a window not yet
    // shown.
    if (CmdImport->isHidden() || !CmdImport->isEnabled())
        return;
    runJob({CmdImport, CmdClose}, [this] {
        finish(attemptWithCancel([this] {
            return TransferJobs::importFromFolder(session().catalogConn(), TransferJobs::loggedInSite(), folder(), m_highest,
                                                  status());
        }));
    });
}

void ExpImp::exportSet()
{
    if (CmdExport->isHidden() || !CmdExport->isEnabled())
        return;
    // Unlike the import, this runs through the plain attempt(), without the cancelling variant.
    runJob({CmdExport, CmdClose}, [this] {
        finish(attempt([this] {
            return TransferJobs::exportToFolder(session().catalogConn(), folder(), Signature::secretKey(), status());
        }));
    });
}

} // namespace tarex
