#pragma once
#include "frame/Waiting.h"
#include "platform/Ftp.h"

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace tarex {

// The progress box of work that can be stopped: the window's box (Waiting) with a line of what is
// done of what under its bar and a Cancel button (objectName "CmdCancel"; Escape presses it too).
// While it lives the box alone takes the mouse and keys, every other window ignoring them, so that
// the work is not started twice; the windows repaint whenever the work calls refresh() or progress(),
// or all the time while aside() runs work on a thread of its own. The work asks cancelled() (or, on
// another thread, the flag) and stops within a second.
class CancellableWait {
public:
    explicit CancellableWait(QWidget* owner);
    ~CancellableWait();
    CancellableWait(const CancellableWait&) = delete;
    CancellableWait& operator=(const CancellableWait&) = delete;

    bool cancelled() const { return m_cancel->load(); }
    std::shared_ptr<std::atomic_bool> cancelFlag() const { return m_cancel; }
    // The bar at `done` of `total` (busy for a total of 0 or less) and the line under it ("" hides it).
    void progress(qint64 done, qint64 total, const QString& detail = {});
    // Lets the windows repaint and Cancel be pressed, when they have not for Waiting::kRepaintMs.
    void refresh();
    // Runs `work` on a thread of its own and returns once it has ended; what it throws is thrown here.
    // The work touches no widget: it reports through post() below.
    void aside(const std::function<void()>& work);
    // From any thread: shows a figure and line as progress() does, on the window's thread.
    void post(qint64 done, qint64 total, const QString& detail);
    // Runs `work`, which sends commands of `ftp` and touches no widget, as aside() does: each command
    // shows what it does in the box (a transfer its bytes of the bound and rate), and Cancel stops it
    // within a second.
    void ftpAside(Ftp& ftp, const std::function<void()>& work);
    // One command (or a few) of `ftp` so, with its result: the FtpRunner of a window's jobs.
    FtpResult ftpCommand(Ftp& ftp, const std::function<FtpResult()>& command);

    WaitingBox* box() const { return m_wait.box(); }
    static constexpr const char* kCancelName = "CmdCancel";

private:
    Waiting m_wait;
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
    QPushButton* m_button = nullptr;
    QLabel* m_detail = nullptr;
    std::unique_ptr<QObject> m_filter;
    QElapsedTimer m_sinceRepaint;
};

// "12,345 of 4,096,000 bytes, 2,048 bytes a second": a download's bytes of its bound and its rate.
QString transferFigures(qint64 done, qint64 bound, qint64 bytesPerSecond);
// The box's line for an FTP command: "TRXExp.zip: <figures>" for a transfer, "<command> ..." else.
QString transferLine(const FtpProgress& p);

} // namespace tarex
