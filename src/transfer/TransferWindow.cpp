/*
 * Carries a transfer job from a button press to its closing message while the window stays
 * painted. runJob is the outer layer: it bars a second job, disables the buttons and afterwards
 * carries out a close asked for meanwhile. Inside it withCancel puts up the progress box and keeps
 * it in m_wait. The callbacks built by status() look at m_wait whenever they are called, so the
 * same status works with the box or without it. finish then turns the outcome into a message.
 */
#include "transfer/TransferWindow.h"

#include "frame/CancellableWait.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "platform/DbError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace tarex {

namespace {
// Lets labels and bars redraw in the middle of a job. User input is held back until events are
// next processed without this flag, so a click cannot start something inside the running job.
void repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void setText(QLabel* l, const QString& text)
{
    if (l) {
        l->setText(text);
        repaint();
    }
}
} // namespace

TransferWindow::TransferWindow(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    setAutoFillBackground(true);
}

QPushButton* TransferWindow::button(const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // An auto-default button in a dialog can be pressed by Enter, which could start a job by
    // accident.
    b->setAutoDefault(false);
    return b;
}

QLabel* TransferWindow::heading(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("LblHead"));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("background: #000080; color: white; font-size: 13pt; font-weight: bold; padding: 4px;"));
    return l;
}

QLabel* TransferWindow::statusLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setMinimumHeight(18);
    l->setStyleSheet(QStringLiteral("color: #000080;"));
    return l;
}

QProgressBar* TransferWindow::progressBar(const QString& name, QWidget* parent)
{
    auto* b = new QProgressBar(parent);
    b->setObjectName(name);
    b->setRange(0, 1);
    b->setValue(0);
    b->setTextVisible(false);
    b->setFixedHeight(14);
    return b;
}

TransferJobs::Outcome TransferWindow::attempt(const std::function<TransferJobs::Outcome()>& job)
{
    try {
        return job();
    } catch (...) {
        TransferJobs::Outcome out;
        out.message = exceptionMessage();
        return out;
    }
}

void TransferWindow::withCancel(const std::function<void()>& work)
{
    CancellableWait wait(this);
    // The box lives on this stack frame, so m_wait must be cleared on both ways out; status
    // callbacks would otherwise use a destroyed object.
    m_wait = &wait;
    try {
        work();
    } catch (...) {
        m_wait = nullptr;
        throw;
    }
    m_wait = nullptr;
}

TransferJobs::Outcome TransferWindow::attemptWithCancel(const std::function<TransferJobs::Outcome()>& job)
{
    TransferJobs::Outcome out;
    try {
        withCancel([&] { out = job(); });
    } catch (...) {
        // Starts from a blank outcome, so ok is false even when the failure comes after the job
        // returned its result.
        out = {};
        out.message = exceptionMessage();
    }
    return out;
}

void TransferWindow::finish(const TransferJobs::Outcome& out, bool closeOnSuccess)
{
    if (out.ok) {
        Msg::info(out.message, this);
        if (closeOnSuccess)
            closeWindow();
    } else if (out.filesMissing) {
        Msg::warn(out.message, this);
    } else {
        Msg::error(out.message, this);
    }
}

TransferJobs::Status TransferWindow::status()
{
    TransferJobs::Status s;
    s.step1 = [this](const QString& t) { setText(Lbl1, t); };
    s.step2 = [this](const QString& t) { setText(Lbl2, t); };
    s.filesCaption = [this](const QString& t) { setText(LblD, t); };
    s.connected = [this](bool on) {
        if (ShpConnect && ShpNotConnect) {
            ShpConnect->setVisible(on);
            ShpNotConnect->setVisible(!on);
            repaint();
        }
    };
    s.filesRange = [this](int n) {
        if (PrgD) {
            // A range of 0 to 0 turns a QProgressBar into a busy indicator, so a count of 0 gets
            // the range 0 to 1 and stands at 0.
            PrgD->setRange(0, qMax(n, 1));
            PrgD->setValue(0);
        }
    };
    s.filesPosition = [this](int n) {
        if (PrgD) {
            // QProgressBar ignores a value outside its range; capped, position 7 of 5 shows a full
            // bar instead of leaving the old value.
            PrgD->setValue(qMin(n, PrgD->maximum()));
            repaint();
        }
    };
    s.cancelled = [this] {
        if (!m_wait)
            return false;
        m_wait->refresh();
        return m_wait->cancelled();
    };
    s.transfer = [this](Ftp& ftp, const std::function<FtpResult()>& command) {
        if (!m_wait)
            return command();
        return m_wait->ftpCommand(ftp, command);
    };
    s.rows.caption = [this](const QString& t) { setText(LblC, t); };
    s.rows.range = [this](int n) {
        if (PrgC) {
            PrgC->setRange(0, qMax(n, 1));
            PrgC->setValue(0);
        }
    };
    s.rows.position = [this](int n) {
        if (PrgC) {
            PrgC->setValue(qMin(n, PrgC->maximum()));
            // Without the box the window repaints only at positions divisible by 64 (0, 64, 128),
            // as processing events at every row would slow a long load.
            if (m_wait)
                m_wait->refresh();
            else if (n % 64 == 0)
                repaint();
        }
    };
    return s;
}

void TransferWindow::runJob(const QList<QPushButton*>& group, const std::function<void()>& job)
{
    if (m_running || !mayWriteNow(this))
        return;
    m_running = true;
    for (QPushButton* b : group)
        b->setEnabled(false);
    // Whatever the job lets through is reported here, once the busy cursor is gone: the window stays
    // usable and the program runs on.
    Msg::guarded(
        [&] {
            WaitCursor busy;
            repaint();
            job();
        },
        this);
    // Cleared before the close below, since closeEvent turns a close away while this is set.
    m_running = false;
    for (QPushButton* b : group)
        b->setEnabled(true);
    if (m_closeAfterJob) {
        m_closeAfterJob = false;
        close();
    }
}

void TransferWindow::closeWindow()
{
    // finish calls this from inside a job, where m_running is still set; the close then waits for
    // the end of runJob.
    if (m_running)
        m_closeAfterJob = true;
    else
        close();
}

void TransferWindow::keyPressEvent(QKeyEvent* event)
{
    // Only the window's own buttons close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TransferWindow::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace tarex
