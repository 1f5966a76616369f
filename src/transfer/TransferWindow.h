#pragma once
#include "transfer/TransferJobs.h"

#include <QDialog>
#include <QList>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarex {

class CancellableWait;

// What the transfer wizards share: a borderless window that closes only through its own buttons
// (Escape does nothing, and nothing closes it while a job runs), the labels and bars a job reports
// on, and the job's own run with the busy pointer and its group of buttons disabled.
class TransferWindow : public QDialog {
    Q_OBJECT
public:
    explicit TransferWindow(QWidget* parent = nullptr);

    bool jobRunning() const { return m_running; }
    // Closes the window (once the job under way has ended).
    void closeWindow();

protected:
    // The status the jobs report through, on whichever of the labels and bars the window has.
    TransferJobs::Status status();
    // Runs a job with the busy pointer and the buttons disabled, enabling them again afterwards; any
    // failure the job lets through is shown as an error, and the window stays usable.
    void runJob(const QList<QPushButton*>& group, const std::function<void()>& job);
    // Runs a job's logic; any failure it lets through (a database error, memory running out, anything
    // thrown) comes back as its outcome.
    static TransferJobs::Outcome attempt(const std::function<TransferJobs::Outcome()>& job);
    // Runs work that can be stopped (a download, a load, an import) with the progress box and its
    // Cancel up: the status's downloads run off the window's thread, their bytes and rate shown in
    // the box, and the status's cancelled() answers Cancel; the windows repaint meanwhile.
    void withCancel(const std::function<void()>& work);
    TransferJobs::Outcome attemptWithCancel(const std::function<TransferJobs::Outcome()>& job);
    // The progress box of the work withCancel runs (null outside it).
    CancellableWait* cancellableWait() const { return m_wait; }
    // Tells how a job ended: its closing message (information) and the window closed, or why it
    // stopped (a missing file with the warning icon, anything else as an error) with the window open.
    void finish(const TransferJobs::Outcome& out, bool closeOnSuccess = true);
    // The parts the wizards share.
    QPushButton* button(const QString& name, const QString& caption);
public:
    // The wizards' heading: white on dark blue across the frame.
    static QLabel* heading(const QString& text, QWidget* parent);
protected:
    QLabel* statusLabel(const QString& name, QWidget* parent);
    QProgressBar* progressBar(const QString& name, QWidget* parent);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    QLabel* Lbl1 = nullptr;
    QLabel* Lbl2 = nullptr;
    QLabel* LblD = nullptr;
    QProgressBar* PrgD = nullptr;
    QLabel* LblC = nullptr;
    QProgressBar* PrgC = nullptr;
    QLabel* ShpConnect = nullptr;
    QLabel* ShpNotConnect = nullptr;

private:
    bool m_running = false;
    CancellableWait* m_wait = nullptr; // while work that can be stopped runs
    bool m_closeAfterJob = false;
};

} // namespace tarex
