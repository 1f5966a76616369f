#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace tarex {

// The progress box of long fills, exports and backups: a small borderless white box, centred on the
// window that shows it and kept in front of it, reading "Working please wait ..." over a progress bar.
// It does no work of its own. Create it on the stack around the work: it shows itself at once (with
// the busy cursor) and goes when it is destroyed. A double click on it does nothing.
//
//     Waiting wait(this);
//     for (int i = 0; i < n; ++i) { ...; wait.progress(i + 1, n); }
class Waiting : public QWidget {
    Q_OBJECT
public:
    explicit Waiting(QWidget* owner = nullptr);
    ~Waiting() override;

    // Shows how far the work is (a busy bar while total is 0 or less) and lets the screen repaint.
    void progress(qint64 done, qint64 total);
    // Lets the screen repaint without a new figure, when it has not for kRepaintMs: cheap enough to
    // call for every row of a long build.
    void refresh();
    static constexpr int kRepaintMs = 40;

    QLabel* LblWait = nullptr;
    QProgressBar* PrgWork = nullptr;
    QTimer* TmrFront = nullptr;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void tick();
    void centreOnOwner();

    QPointer<QWidget> m_owner;
    QElapsedTimer m_sinceRepaint;
    bool m_cursor = false;
};

} // namespace tarex
