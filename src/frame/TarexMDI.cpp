#include "frame/TarexMDI.h"
#include "frame/DivisionChooser.h"
#include "frame/CancellableWait.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginBackups.h"
#include "frame/Keyboard.h"
#include "frame/Main.h"
#include "frame/ProgramStart.h"
#include "frame/ListHelpers.h" // keepHeadingsWholeEverywhere
#include "frame/Messages.h"
#include "frame/MonthlyBackup.h"
#include "frame/Screens.h"
#include "frame/Waiting.h"
#include "catalog/Session.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"

#include <QAction>
#include <algorithm>
#include <functional>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

namespace tarex {

namespace {
QPointer<TarexMDI> g_mdi;
constexpr int kServerReadSecs = 60;
} // namespace

TarexMDI::TarexMDI(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TarexMDI"));
    setAttribute(Qt::WA_DeleteOnClose);
    keepHeadingsWholeEverywhere(); // every list's and grid's headings show whole
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIArea"));
    m_mdi->setBackground(QBrush(QColor(0x20, 0x38, 0x64)));
    setCentralWidget(m_mdi);

    for (const MenuItemDef& top : mainMenu()) {
        QMenu* menu = menuBar()->addMenu(top.caption);
        menu->menuAction()->setObjectName(top.caption);
        m_items.append({menu->menuAction(), &top});
        m_actions.insert(top.caption, menu->menuAction());
        buildMenu(menu, top.children);
        if (top.caption == QStringLiteral("&Windows")) {
            m_windowMenu = menu;
            connect(menu, &QMenu::aboutToShow, this, &TarexMDI::fillWindowMenu);
        }
    }

    StBar = statusBar();
    StBar->setObjectName(QStringLiteral("StBar"));
    m_helpText = QStringLiteral("For support call +91 22 4000 1234 or write to support@tarex.example");
    for (int i = 0; i < 6; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("StBarPanel%1").arg(i + 1));
        l->setFrameShape(QFrame::StyledPanel);
        l->setContentsMargins(4, 0, 4, 0);
        m_panels.append(l);
        if (i == 0) {
            l->setText(m_helpText);
            l->setToolTip(m_helpText);
            StBar->addWidget(l, 1);
        } else {
            l->setMinimumWidth(i == 1 ? 20 : 90);
            StBar->addPermanentWidget(l);
        }
    }

    m_timedBackup = new TimedBackup(this);
    connect(m_timedBackup, &TimedBackup::finished, this, &TarexMDI::showTimedBackup);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { refreshClock(false); });
    refreshClock(true);
    Timer1->start();
    resize(1200, 800);
    Screens::setChildHost(this, [this](QWidget* form, bool maximised) { showChild(form, maximised); });
}

TarexMDI::~TarexMDI() { Screens::dropChildHost(this); }

TarexMDI* TarexMDI::existing() { return g_mdi; }

TarexMDI* TarexMDI::instance()
{
    if (!g_mdi)
        g_mdi = new TarexMDI;
    return g_mdi;
}

void TarexMDI::buildMenu(QMenu* parent, const QList<MenuItemDef>& items)
{
    for (const MenuItemDef& d : items) {
        QAction* a = nullptr;
        if (d.isHeading()) {
            QMenu* sub = parent->addMenu(d.caption);
            a = sub->menuAction();
            buildMenu(sub, d.children);
        } else {
            a = parent->addAction(d.caption);
            const MenuItemDef* def = &d;
            connect(a, &QAction::triggered, this, [this, def] { run(*def); });
        }
        a->setObjectName(d.caption);
        if (!m_actions.contains(d.caption))
            m_actions.insert(d.caption, a);
        m_items.append({a, &d});
    }
}

QAction* TarexMDI::action(const QString& caption) const { return m_actions.value(caption); }

QString TarexMDI::panelText(int panel) const
{
    return panel >= 1 && panel <= m_panels.size() ? m_panels.at(panel - 1)->text() : QString();
}

void TarexMDI::applySession()
{
    const Session& s = session();
    setWindowTitle(mainWindowCaption());
    m_panels[2]->setText(s.userName);
    m_panels[3]->setText(s.loginLevel);
    applyRights();
}

void TarexMDI::applyRights()
{
    const Session& s = session();
    // Items first; then headings, deepest first, so that a heading left with nothing to show is hidden.
    for (const auto& [a, d] : m_items) {
        if (d->isHeading())
            continue;
        const bool visible = menuItemGranted(d->caption, s.userRights, s.allRights) && !d->hiddenInDesign
                             && menuItemBuilt(*d);
        a->setEnabled(visible);
        a->setVisible(visible);
    }
    std::function<bool(QAction*, const MenuItemDef&)> heading = [&](QAction* a, const MenuItemDef& d) {
        bool anyChild = d.caption == QStringLiteral("&Windows"); // lists the open windows besides its items
        for (QAction* c : a->menu()->actions()) {
            const auto it = std::find_if(m_items.begin(), m_items.end(), [c](const auto& p) { return p.first == c; });
            if (it != m_items.end() && it->second->isHeading())
                heading(c, *it->second);
            anyChild = anyChild || (c->isVisible() && !c->isSeparator());
        }
        const bool visible = anyChild && menuItemGranted(d.caption, s.userRights, s.allRights) && !d.hiddenInDesign;
        a->setEnabled(visible);
        a->setVisible(visible);
        return visible;
    };
    for (const auto& [a, d] : m_items)
        if (d->isHeading() && a->menu())
            heading(a, *d); // idempotent: a nested heading is simply worked out again
}

void TarexMDI::trigger(const QString& caption)
{
    for (const auto& [a, d] : m_items)
        if (d->caption == caption && !d->isHeading()) {
            if (a->isEnabled())
                run(*d);
            return;
        }
}

void TarexMDI::run(const MenuItemDef& item)
{
    // However the item was reached (a click, its access key, trigger), it runs only for a user who
    // holds it with the headings above it.
    if (item.action != MenuAction::None)
        if (const QString refusal = itemRefusalNow(item); !refusal.isEmpty()) {
            Msg::warn(refusal, this);
            return;
        }
    switch (item.action) {
    case MenuAction::None:
        return;
    case MenuAction::Modal:
    case MenuAction::Child:
    case MenuAction::Window:
        openForm(item);
        return;
    case MenuAction::Chooser:
        PlntEnt::open(item.target, this, !Msg::scripted());
        return;
    case MenuAction::UpgradeMenu:
        upgradeMenu();
        return;
    case MenuAction::CascadeWindows:
        m_mdi->cascadeSubWindows();
        return;
    case MenuAction::TileHorizontally:
    case MenuAction::TileVertically: {
        const auto windows = m_mdi->subWindowList();
        if (windows.isEmpty())
            return;
        const QRect area = m_mdi->viewport()->rect();
        const bool horizontal = item.action == MenuAction::TileHorizontally;
        const int n = int(windows.size());
        for (int i = 0; i < n; ++i) {
            QMdiSubWindow* w = windows.at(i);
            w->showNormal();
            if (horizontal)
                w->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
            else
                w->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
        }
        return;
    }
    case MenuAction::Calculator: {
        for (const QString& prog : calculatorPrograms()) {
            const QString exe = QStandardPaths::findExecutable(prog);
            if (!exe.isEmpty() && QProcess::startDetached(exe, {}))
                return;
        }
        Msg::warn(QStringLiteral("No calculator program is installed on this workstation."), this);
        return;
    }
    case MenuAction::DayEnd:
        if (!Msg::ask(QStringLiteral("Please make sure internet connection is on...\nWill you agree for Day end process?"), this,
                      Msg::Icon::None))
            return;
        openForm(item);
        return;
    case MenuAction::Close:
        session().catalogDb.reset();
        Screens::closeAll();
        QCoreApplication::quit();
        return;
    case MenuAction::LoginOtherFirm:
        m_closingForRestart = true;
        Screens::closeAll();
        restartProgram();
        return;
    }
}

void TarexMDI::openForm(const MenuItemDef& item)
{
    if (const QString refusal = itemRefusalNow(item); !refusal.isEmpty()) {
        Msg::warn(refusal, this);
        return;
    }
    QWidget* form = Screens::instance(item.target);
    if (!form) {
        Msg::warn(QStringLiteral("This screen is not available."), this);
        return;
    }
    setOpenedAs(form, &item); // its writing actions ask this item's right
    if (item.prepare)
        item.prepare(form);
    switch (item.action) {
    case MenuAction::Child:
        showChild(form, Screens::openingOf(item.target) == Screens::Opening::MaximisedChild);
        return;
    case MenuAction::Modal:
    case MenuAction::DayEnd: // the update wizard with its day-end frame, modal as the wizard is
        if (!form->parentWidget()) {
            // A borderless window stays borderless.
            form->setParent(this, Qt::Dialog | (form->windowFlags() & Qt::FramelessWindowHint));
            keepOnScreenWhenShown(form);
        }
        form->setWindowModality(Qt::ApplicationModal);
        if (auto* dlg = qobject_cast<QDialog*>(form); dlg && !Msg::scripted()) {
            pressButtonMnemonics(form);
            placeOpeningCursor(form);
            dlg->exec();
            return;
        }
        bringToFront(form);
        return;
    default:
        if (!form->parentWidget()) {
            form->setParent(this, Qt::Window);
            keepOnScreenWhenShown(form);
        }
        bringToFront(form);
        return;
    }
}

namespace {
// Ties a child window to the form it holds: the child window shows the form's caption; closing the
// child window closes the form first (the form may refuse, keeping both); a form that closes itself
// takes its child window with it.
class ChildTie : public QObject {
public:
    ChildTie(QWidget* form, QMdiSubWindow* sub) : QObject(sub), m_form(form)
    {
        form->installEventFilter(this);
        sub->installEventFilter(this);
        sub->setWindowTitle(form->windowTitle());
        connect(form, &QObject::destroyed, sub,
                [sub] { QMetaObject::invokeMethod(sub, "close", Qt::QueuedConnection); });
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_form && event->type() == QEvent::WindowTitleChange) {
            static_cast<QWidget*>(parent())->setWindowTitle(m_form->windowTitle());
        } else if (watched == parent() && event->type() == QEvent::Close && m_form && m_form->isVisible()) {
            if (!m_form->close()) {
                event->ignore();
                return true;
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_form;
};
} // namespace

void TarexMDI::showChild(QWidget* form, bool maximised)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(subWindowOf(form));
    const bool isNew = !sub;
    // The field the form gave its cursor to; moving the form into its child window forgets it.
    const QPointer<QWidget> chosen = form->focusWidget();
    pressButtonMnemonics(form);
    if (!sub) {
        if (form->isWindow() && form->isVisible())
            form->hide();
        auto* scroll = new QScrollArea;
        scroll->setObjectName(form->objectName() + QStringLiteral("Scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        form->setWindowFlags(Qt::Widget);
        scroll->setWidget(form);
        // The field that takes the cursor scrolls into view, however it got there (Enter, Tab, a
        // screen's own jump).
        connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
            if (now && scroll->widget() && scroll->widget()->isAncestorOf(now))
                scroll->ensureWidgetVisible(now, 8, 8);
        });
        sub = m_mdi->addSubWindow(scroll);
        sub->setObjectName(form->objectName() + QStringLiteral("Child"));
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(form->windowIcon());
        new ChildTie(form, sub);
        form->show();
    }
    if (maximised) {
        sub->showMaximized();
    } else if (isNew) {
        const QSize room = m_mdi->viewport()->size();
        // A report screen takes the whole area (opensLarge); another screen the size it needs, within it.
        if (opensLarge(form))
            sub->resize(room);
        else
            sub->resize((sub->sizeHint().expandedTo(form->sizeHint() + QSize(24, 48))).boundedTo(room));
        sub->move(qMax(0, (room.width() - sub->width()) / 2), qMax(0, (room.height() - sub->height()) / 2));
        sub->show();
    } else {
        sub->show();
    }
    m_mdi->setActiveSubWindow(sub);
    sub->raise();
    activateWindow(); // the screen opened from another window (the division chooser) takes the keys
    placeOpeningCursor(form, chosen);
}

void TarexMDI::upgradeMenu()
{
    try {
        writeMenuCatalogue(session().registry());
    } catch (...) {
        Msg::error(QStringLiteral("The menu list could not be written.\n%1").arg(exceptionMessage()), this);
        return;
    }
    Msg::info(QStringLiteral("Menu upgradation completed"), this);
}

void TarexMDI::refreshClock(bool readServer)
{
    const QDateTime local = QDateTime::currentDateTime();
    if (readServer || !m_lastServerRead.isValid() || m_lastServerRead.secsTo(local) >= kServerReadSecs) {
        try {
            const QDateTime server = session().serverNow();
            m_clockOffsetSecs = local.secsTo(server);
            m_serverUtcOffsetSecs = server.offsetFromUtc();
        } catch (...) {
            // keep the last offset; the clock goes on from the workstation's time
        }
        m_lastServerRead = local;
    }
    // The server's clock as the server's local time: the workstation's instant set right by the
    // clocks' difference, shown in the server's zone.
    const QDateTime shifted = local.addSecs(m_clockOffsetSecs);
    const QDateTime now = m_serverUtcOffsetSecs ? shifted.toOffsetFromUtc(*m_serverUtcOffsetSecs) : shifted;
    session().serverNowText = formatClock(now);
    if (TimedBackup::onTheClock())
        m_timedBackup->tick(now);
    m_panels[4]->setText(now.toString(QStringLiteral("dd/MM/yyyy")));
    m_panels[5]->setText(now.toString(QStringLiteral("hh:mm:ss")));
}

void TarexMDI::showTimedBackup(const QString& logLine, bool ok)
{
    QLabel* line = m_panels[0];
    if (ok) {
        if (line->property("backupFailure").toBool()) {
            line->setProperty("backupFailure", false);
            line->setStyleSheet(QString());
            line->setText(m_helpText);
            line->setToolTip(m_helpText);
        }
        return;
    }
    // A failure stays on the status line until a timed backup goes well.
    const QString text = QStringLiteral("Timed backup failed: %1").arg(logLine);
    line->setProperty("backupFailure", true);
    line->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    line->setText(text);
    line->setToolTip(text);
}

void TarexMDI::fillWindowMenu()
{
    for (QAction* a : m_windowListActions) {
        m_windowMenu->removeAction(a);
        a->deleteLater();
    }
    m_windowListActions.clear();
    const auto windows = m_mdi->subWindowList();
    if (windows.isEmpty())
        return;
    m_windowListActions.append(m_windowMenu->addSeparator());
    int i = 0;
    for (QMdiSubWindow* w : windows) {
        QAction* a = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(++i).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, w] { m_mdi->setActiveSubWindow(w); });
        m_windowListActions.append(a);
    }
}

void TarexMDI::closeEvent(QCloseEvent* event)
{
    // A timed backup under way ends before its window does; the user is told why the window stays.
    // It runs on its own thread; the window repaints meanwhile, and Cancel in the progress box stops
    // it within a second.
    if (m_timedBackup->running()) {
        Msg::info(QString::fromLatin1(kClosingWaitsForBackup), this);
        CancellableWait wait(this);
        wait.progress(0, 0, QStringLiteral("The timed backup ..."));
        while (m_timedBackup->running()) {
            if (wait.cancelled())
                m_timedBackup->cancel();
            wait.refresh();
            QThread::msleep(20);
        }
    }
    m_timedBackup->wait();
    m_mdi->closeAllSubWindows();
    QMainWindow::closeEvent(event);
    if (g_mdi == this)
        g_mdi = nullptr; // a later login loads a fresh window
    if (!m_closingForRestart) {
        session().catalogDb.reset();
        QCoreApplication::quit();
    }
}

void offerBackupAtLoad(QWidget* parent)
{
    if (!Msg::ask(QStringLiteral("Do you want to take backup?"), parent))
        return;
    const Session& s = session();
    const QString yearCode = s.yearCode, siteCode = s.firm.siteCode;
    const QString spared = LoginBackups::updateScriptsBackup();
    // Taken off the window's thread under the progress box, whose Cancel stops it within a second;
    // before the main window shows, the box stands on its own.
    const BackupAsideEnd end = runBackupAside(
        parent && parent->isVisible() ? parent : nullptr, QStringLiteral("Backing up %1 ...").arg(s.catalog),
        [&](Db& db, const std::function<bool()>& stopped) {
            const QDir folder(DataFolder::folder(QStringLiteral("Backup")));
            const QDateTime at = db.serverNow();
            QString file = folder.filePath(loadBackupFileName(yearCode, siteCode, at));
            // Without a site code the update scripts' backup of this login may bear the same name in
            // its minute: that one is not written over, this one takes the next minute's name.
            if (!spared.isEmpty() && QFileInfo(file).absoluteFilePath() == QFileInfo(spared).absoluteFilePath())
                file = folder.filePath(loadBackupFileName(yearCode, siteCode, at.addSecs(60)));
            db.backupTo(file, stopped);
            LoginBackups::prune(folder.path(), yearCode, siteCode, {spared});
        });
    if (end.cancelled) {
        Msg::info(QStringLiteral("The backup was cancelled; nothing of it was kept."), parent);
        return;
    }
    if (!end.done()) {
        Msg::error(QStringLiteral("The backup could not be taken.\n%1").arg(end.failure), parent);
        return;
    }
    Msg::info(QStringLiteral("Back up Completed"), parent);
}

QStringList calculatorPrograms()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("mate-calc"), QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")};
}

void prepareMainWindow()
{
    if (TarexMDI::existing())
        return;
    TarexMDI* mdi = TarexMDI::instance();
    // Only a user who may take a backup through the menu is offered one (a login that ends with no
    // rights is not).
    if (userHoldsScreen(QStringLiteral("BackUp")))
        offerBackupAtLoad(mdi);
}

QString mainWindowCaption()
{
    const Session& s = session();
    return QStringLiteral("%1 [%2] ver. %3").arg(s.firm.firmName, s.curYear, runningVersionPlain());
}

void closeMainWindow()
{
    if (TarexMDI* mdi = TarexMDI::existing()) {
        mdi->m_closingForRestart = true;
        mdi->close();
    }
}

void showMainWindow()
{
    prepareMainWindow();
    TarexMDI* mdi = TarexMDI::instance();
    mdi->applySession();
    mdi->showMaximized();
    mdi->raise();
    mdi->activateWindow();
}

} // namespace tarex
