#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace tarex {

// The progress box of long fills, exports and backups (objectName "Waiting"): a small borderless
// white box, centred on the window that shows it and kept in front of it, reading "Working please
// wait ..." over a progress bar. Each window keeps one box, made the first time it shows one and
// gone with the window, so that a screen shown again and again does not open a new window each time.
// A double click on it does nothing. It is shown and hidden by Waiting, below.
class WaitingBox : public QWidget {
    Q_OBJECT
public:
    // The box kept by `window` (a window of its own when null), made when it has none.
    static WaitingBox* of(QWidget* window);

    QLabel* LblWait = nullptr;
    QProgressBar* PrgWork = nullptr;
    QTimer* TmrFront = nullptr;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    explicit WaitingBox(QWidget* window);
    void centreOnWindow();
    friend class Waiting;
    int m_shown = 0; // the Waitings showing it now
    QPointer<QWidget> m_cursor; // the field that had the cursor when the box was shown
};

// Shows the progress box of the window of `owner` (else of the active window) for as long as it
// lives. It does no work of its own: create it on the stack around the work. It shows the busy
// cursor at once and the box at once too, or, given `showAfterMs`, only at the first progress() or
// refresh() once the work has run that long (work that is mostly over by then, a ledger of a few
// hundred lines, is not held up by a box shown and hidden again around it); it hides the box when it
// is destroyed. One inside another keeps the box up until the outer one goes.
//
//     Waiting wait(this);
//     for (int i = 0; i < n; ++i) { ...; wait.progress(i + 1, n); }
class Waiting {
public:
    explicit Waiting(QWidget* owner = nullptr, int showAfterMs = 0);
    // How long work runs before its box comes up where the box waits for it: about when a user
    // begins to wonder whether the click was taken.
    static constexpr int kLongWorkMs = 300;
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

    // Shows how far the work is and lets the screen repaint. The box shows its one line alone until
    // the first figure comes; a total of 0 or less then makes the bar a busy bar.
    void progress(qint64 done, qint64 total);
    // Lets the screen repaint without a new figure, when it has not for kRepaintMs (and shows the box
    // when it waits and its time has come): cheap enough to call for every row of a long build.
    void refresh();
    static constexpr int kRepaintMs = 40;

    WaitingBox* box() const { return m_box; }
    bool boxShown() const { return m_showing; }

    // Runs `work` on a thread of its own while the progress box of `owner`'s window shows a busy bar,
    // and returns once it has ended: the windows repaint and their timers run meanwhile, keyboard and
    // mouse wait. The work touches no widget (it posts to one instead); what it throws is thrown here.
    static void runAside(QWidget* owner, const std::function<void()>& work);
    // Runs `work` on a thread of its own and returns once it has ended, the event loop running meanwhile
    // with `flags`; what the work throws is thrown here. The one routine of runAside and of Cancel's box.
    static void runOnThread(const std::function<void()>& work, int flags);

private:
    std::unique_ptr<WaitingBox> m_own; // the box when there is no window to keep it
    QPointer<WaitingBox> m_box;
    QElapsedTimer m_sinceRepaint, m_sinceStart;
    int m_showAfterMs = 0;
    bool m_showing = false; // this one counts among the box's showers
    void showBox();
};

} // namespace tarex
