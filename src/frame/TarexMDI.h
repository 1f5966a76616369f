#pragma once
#include "frame/MainMenu.h"
#include "catalog/LoginBackups.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <optional>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QStatusBar;
class QTimer;

namespace tarex {
class TimedBackup;
}

namespace tarex {

// The main window: the menu through which every screen opens, child windows, and the status bar
// with the user, his level and the server's date and time.
class TarexMDI : public QMainWindow {
    Q_OBJECT
public:
    explicit TarexMDI(QWidget* parent = nullptr);
    ~TarexMDI() override;

    // The one main window, created on first use.
    static TarexMDI* instance();
    static TarexMDI* existing();

    // Caption, user panels and the rights filter for the logged-in session.
    void applySession();
    // Shows or hides the menu items by the session's rights and by which screens are built.
    void applyRights();
    // Runs a menu item as the user's click would.
    void trigger(const QString& caption);
    QAction* action(const QString& caption) const;
    QString panelText(int panel) const; // panels 1 to 6

    // "Upgrade Menu": rewrites USERMENUS with every caption in menu order.
    void upgradeMenu();
    // Opens a form as the menu item describes.
    void openForm(const MenuItemDef& item);
    // Shows a form as a child window of this window, maximised or at the form's own size (within the
    // window). The form sits in a scroll area, so that a main window smaller than the form's layout
    // scrolls instead of cutting it off; the child window takes the form's caption and closes with
    // the form.
    void showChild(QWidget* form, bool maximised);

    QMdiArea* mdiArea() const { return m_mdi; }
    TimedBackup* timedBackup() const { return m_timedBackup; }
    QStatusBar* StBar;
    QTimer* Timer1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu(QMenu* parent, const QList<MenuItemDef>& items);
    void run(const MenuItemDef& item);
    void refreshClock(bool readServer);
    void fillWindowMenu();
    // A timed backup's outcome: a failure takes the status line (panel 1) until one goes well.
    void showTimedBackup(const QString& logLine, bool ok);

    QMdiArea* m_mdi;
    QList<QLabel*> m_panels;
    QString m_helpText; // panel 1's own text
    QHash<QString, QAction*> m_actions;             // caption -> action (first of that caption)
    QList<QPair<QAction*, const MenuItemDef*>> m_items; // every item in menu order
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowListActions;
    qint64 m_clockOffsetSecs = 0;            // the server's clock less the workstation's
    std::optional<int> m_serverUtcOffsetSecs; // the server's zone, once read
    QDateTime m_lastServerRead;
    TimedBackup* m_timedBackup = nullptr; // the clock's backup at 12:00 and 16:00
    bool m_closingForRestart = false;
    friend void closeMainWindow();
};

// What closing the main window while the timed backup runs says: the window waits for it, or for
// Cancel, which stops it at any step within a second.
inline constexpr const char* kClosingWaitsForBackup =
    "The timed backup is under way: the program closes once it has ended, or within a second when you press "
    "Cancel. A backup cancelled before its archive is complete keeps nothing, and the month's earlier archive "
    "stays as it was.";

// Asks "Do you want to take backup?" and on Yes takes Backup/<YearCode><SiteCode><yyyyMMdd><hhmm>.BAK
// (loadBackupFileName) off the window's thread under the progress box, whose Cancel stops it within a
// second, keeping nothing; then keeps the catalog's backups at load within their bound
// (LoginBackups::prune). Reports the outcome.
void offerBackupAtLoad(QWidget* parent);

// The calculator programs tried, in order.
QStringList calculatorPrograms();

} // namespace tarex
