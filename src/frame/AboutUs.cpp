/*
 * Shows the running version and the log of applied updates, then looks for an upgrade and installs
 * it on request. The constructor builds the box and fills the log; the first showEvent queues
 * lookUp, which creates the Ftp object and stores the offer that upgrade later uses. Both run
 * their transfers through CancellableWait, so the window's thread goes on handling events
 * meanwhile. After a successful fetch the box closes and the restart routine takes over.
 */
#include "frame/AboutUs.h"
#include "frame/CancellableWait.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/Waiting.h"
#include "catalog/FirmRegistry.h"
#include "catalog/Session.h"
#include "platform/DbError.h"
#include "platform/Signature.h"
#include "platform/TransferNames.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tarex {

namespace {
// Holds an empty function until setRestart fills it; upgrade then falls back to
// restartProgramFile. Being a local static, it is constructed on first use.
AboutUs::Restart& restartRoutine()
{
    static AboutUs::Restart r;
    return r;
}

void restartProgramFile(const QString& program)
{
    // The windows go before the catalog connection, since they may still be using it, and the
    // connection is released before the new process starts. quit() only asks the event loop to
    // end, so the caller still returns normally.
    Screens::closeAll();
    session().catalogDb.reset();
    QProcess::startDetached(program, {});
    QCoreApplication::quit();
}

QDate serverDate()
{
    // When the server gives no date, the workstation's own clock stands in, so an upgrade does not
    // fail for that reason.
    try {
        return session().serverNow().date();
    } catch (const DbError&) {
        return QDate::currentDate();
    }
}
} // namespace

void AboutUs::setRestart(Restart restart) { restartRoutine() = std::move(restart); }

AboutUs::AboutUs(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("AboutUs"));
    setWindowTitle(QStringLiteral("About Us"));
    setStyleSheet(QStringLiteral("QDialog#AboutUs { background: #f4f0e0; border: 2px solid #000080; }"));

    auto* title = new QLabel(QStringLiteral("Tarex ERP"), this);
    title->setStyleSheet(QStringLiteral("color: #000080; font-size: 16pt; font-weight: bold;"));
    LblFrom = new QLabel(QStringLiteral("Version : "), this);
    LblFrom->setObjectName(QStringLiteral("LblFrom"));
    LblVer = new QLabel(runningVersionText(), this);
    LblVer->setObjectName(QStringLiteral("LblVer"));
    LblVer->setProperty("tag", versionDigits(runningVersionText()));
    LblVer->setStyleSheet(QStringLiteral("font-weight: bold;"));

    RegGrid = new QTableWidget(0, 5, this);
    RegGrid->setObjectName(QStringLiteral("RegGrid"));
    RegGrid->setHorizontalHeaderLabels({QString(), QStringLiteral("Year"), QStringLiteral("Database"), QStringLiteral("Version"),
                                        QStringLiteral("Updation Dt.")});
    RegGrid->verticalHeader()->hide();
    RegGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RegGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The first three columns are filled by fillLog but stay hidden; only version and update date
    // are seen.
    for (int c = 0; c < 3; ++c)
        RegGrid->setColumnHidden(c, true);
    RegGrid->setColumnWidth(3, twipsToPixels(2000, this));
    RegGrid->setColumnWidth(4, twipsToPixels(2500, this));
    RegGrid->setMinimumWidth(twipsToPixels(4500, this) + 24);
    RegGrid->setMinimumHeight(160);

    CmbVerUpd = new QComboBox(this);
    CmbVerUpd->setObjectName(QStringLiteral("CmbVerUpd"));
    CmbVerUpd->hide();
    CmdUpgrade = new QPushButton(QStringLiteral("Upgrade Software"), this);
    CmdUpgrade->setObjectName(QStringLiteral("CmdUpgrade"));
    CmdUpgrade->hide();
    CmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    // Push buttons in a dialog are auto-default, so Enter would press whichever has the focus.
    // With that off, Enter goes to CmdOk.
    for (QPushButton* b : {CmdUpgrade, CmdOk})
        b->setAutoDefault(false);
    CmdOk->setDefault(true);
    Lbl1 = new QLabel(this);
    Lbl1->setObjectName(QStringLiteral("Lbl1"));
    Lbl1->setWordWrap(true);

    auto* version = new QHBoxLayout;
    version->addWidget(LblFrom);
    version->addWidget(LblVer);
    version->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CmdUpgrade);
    buttons->addStretch(1);
    buttons->addWidget(CmdOk);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    box->addWidget(title);
    box->addLayout(version);
    box->addWidget(RegGrid, 1);
    box->addWidget(Lbl1);
    box->addLayout(buttons);

    connect(CmdUpgrade, &QPushButton::clicked, this, &AboutUs::upgrade);
    connect(CmdOk, &QPushButton::clicked, this, &QDialog::accept);

    {
        WaitCursor busy;
        fillLog();
    }
    centreRaisedOnFirstShow(this);
}

void AboutUs::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The account is looked up once the box is up, not while it is being made: the box shows its
    // version and log at once, the progress box with Cancel over it while the account answers.
    if (!m_lookUpAsked) {
        // A box that is hidden and shown again gets another show event; the flag keeps it to one
        // look-up.
        m_lookUpAsked = true;
        QTimer::singleShot(0, this, &AboutUs::lookUp);
    }
}

// Defined here because the header only forward-declares Ftp, and unique_ptr needs the complete
// type to delete it.
AboutUs::~AboutUs() = default;

void AboutUs::fillLog()
{
    QList<QVariantMap> rows;
    try {
        // A failed query leaves the list empty: the reason goes to Lbl1 and the grid keeps just
        // its blank row.
        rows = session().registry().rows(
            QStringLiteral("SELECT FSrNo, Years, DBN, LstQryUpd, UpDt FROM VERUPD ORDER BY LstQryUpd DESC"));
    } catch (const DbError& e) {
        Lbl1->setText(e.message());
    }
    RegGrid->setRowCount(int(rows.size()) + 1); // and the empty last row
    // The keys stand in the order of the grid's columns, so the index c serves both.
    const char* columns[] = {"fsrno", "years", "dbn", "lstqryupd", "updt"};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 5; ++c)
            RegGrid->setItem(r, c, new QTableWidgetItem(rows.at(r).value(QLatin1String(columns[c])).toString()));
}

void AboutUs::lookUp()
{
    CmdUpgrade->setProperty("tag", QString());
    // Kept as a member because upgrade fetches the offered files through the same object.
    m_ftp = std::make_unique<Ftp>(FtpAccount::load());
    // The account is read off the window's thread: a slow or stalled server does not freeze the
    // windows, and the progress box shows meanwhile.
    ProgramUpgrade::LookUp found;
    Ftp& ftp = *m_ftp;
    // These values are read on the window's thread before the work starts, so the work itself does
    // not touch the session.
    const QString running = ProgramUpgrade::runningCode(), siteType = session().firm.siteType;
    const QString scripts = TransferNames::transferFolder(TransferNames::Folder::VerUpd);
    {
        // Each listing shows in the progress box, whose Cancel (or Escape) stops it.
        CancellableWait wait(this);
        // The work writes found on its own thread; it is read only after ftpAside has returned.
        wait.ftpAside(ftp, [&] { found = ProgramUpgrade::lookUp(ftp, running, siteType, scripts); });
    }
    m_offer = found.offer;
    CmbVerUpd->clear();
    CmbVerUpd->addItems(m_offer.scripts);
    if (CmbVerUpd->count())
        CmbVerUpd->setCurrentIndex(0);
    CmdUpgrade->setProperty("tag", m_offer.tag);
    CmdUpgrade->setVisible(m_offer.anything());
    // An error does not discard the offer: whatever was found is already shown, and the message
    // stands beside it.
    if (!found.error.isEmpty())
        Lbl1->setText(QStringLiteral("The update account cannot be read: ") + found.error);
    // Set last, and after an error too, so lookedUp() tells that the look-up has ended, not that
    // it succeeded.
    m_lookedUp = true;
}

void AboutUs::upgrade()
{
    // This method is public and can be called without the button. Offers come only from lookUp,
    // which also creates m_ftp, so the dereference below relies on this check.
    if (!m_offer.anything())
        return;
    ProgramUpgrade::Fetched done;
    {
        WaitCursor busy;
        // Events are still handled during the fetch; with both buttons hidden, neither a second
        // upgrade nor Ok can be clicked.
        CmdUpgrade->hide();
        CmdOk->hide();
        const ProgramUpgrade::Target target{ProgramUpgrade::programFile(), TransferNames::transferFolder(TransferNames::Folder::VerUpd),
                                            serverDate(), Signature::publicKey(),
                                            ProgramUpgrade::runningCode()};
        QLabel* status = Lbl1;
        Ftp& ftp = *m_ftp;
        // Each download shows its bytes and rate in the progress box, whose Cancel stops it.
        CancellableWait wait(this);
        wait.ftpAside(ftp, [&] {
            done = ProgramUpgrade::fetch(ftp, m_offer, target, [status](const QString& t) {
                // The status callback comes from the working thread, while widgets belong to the
                // window's thread. The queued call carries its own copy of the text and sets it
                // there.
                QMetaObject::invokeMethod(status, [status, t] { status->setText(t); }, Qt::QueuedConnection);
            });
        });
        CmdUpgrade->show();
        CmdOk->show();
    }
    // Problems and success do not exclude each other: some parts may be installed although others
    // failed, so the warning comes first and applied() decides whether to go on.
    if (!done.problems.isEmpty())
        Msg::warn(done.problems.join(QLatin1Char('\n')), this);
    if (!done.applied()) {
        Lbl1->setText(QStringLiteral("Nothing was upgraded."));
        return;
    }
    Lbl1->setText(QStringLiteral("Upgradation completed..."));
    Msg::info(QStringLiteral("Upgradation completed..."), this);
    const QString program = ProgramUpgrade::programFile();
    accept();
    if (restartRoutine())
        restartRoutine()(program);
    else
        restartProgramFile(program);
}

} // namespace tarex
