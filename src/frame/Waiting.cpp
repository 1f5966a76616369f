#include "frame/Waiting.h"
#include "frame/LineBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <QThread>
#include <QVBoxLayout>

#include <exception>

namespace tarex {

// ---- WaitingBox

// A window of the tool-tip kind: in front of every other, never in the task bar, and never given the
// activation, which would take the keyboard from the screen at work and have its every field painted
// again, once as inactive and once as active again, around the shortest fill.
WaitingBox::WaitingBox(QWidget* window) : QWidget(window, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Waiting"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    LblWait = new QLabel(QStringLiteral("Working please wait ..."), this);
    LblWait->setObjectName(QStringLiteral("LblWait"));
    LblWait->setAlignment(Qt::AlignCenter);
    QFont f = LblWait->font();
    f.setBold(true);
    LblWait->setFont(f);
    QPalette lp = LblWait->palette();
    lp.setColor(QPalette::WindowText, QColor(0, 0, 128));
    LblWait->setPalette(lp);

    PrgWork = new QProgressBar(this);
    PrgWork->setObjectName(QStringLiteral("PrgWork"));
    PrgWork->setTextVisible(false);
    PrgWork->setMaximumHeight(10);
    PrgWork->setRange(0, 0);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 6, 8, 6);
    box->addWidget(LblWait);
    box->addWidget(PrgWork);
    setMinimumSize(twipsToPixels(2115, this), twipsToPixels(630, this));

    TmrFront = new QTimer(this);
    TmrFront->setObjectName(QStringLiteral("TmrFront"));
    TmrFront->setInterval(100);
    connect(TmrFront, &QTimer::timeout, this, [this] { raise(); });
    adjustSize();
}

WaitingBox* WaitingBox::of(QWidget* window)
{
    if (!window)
        return nullptr;
    if (auto* kept = window->findChild<WaitingBox*>(QString(), Qt::FindDirectChildrenOnly))
        return kept;
    return new WaitingBox(window);
}

void WaitingBox::centreOnWindow()
{
    QRect area;
    if (QWidget* window = parentWidget())
        area = window->frameGeometry();
    else if (QScreen* screen = QApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

void WaitingBox::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

// ---- Waiting

Waiting::Waiting(QWidget* owner, int showAfterMs) : m_showAfterMs(showAfterMs)
{
    QWidget* window = owner ? owner->window() : QApplication::activeWindow();
    m_box = WaitingBox::of(window);
    if (!m_box) {
        m_own.reset(new WaitingBox(nullptr));
        m_box = m_own.get();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_sinceStart.start();
    m_sinceRepaint.start();
    if (showAfterMs <= 0)
        showBox();
}

void Waiting::showBox()
{
    m_showing = true;
    if (m_box->m_shown++ == 0) {
        m_box->m_cursor = QApplication::focusWidget();
        m_box->PrgWork->setRange(0, 0);
        m_box->PrgWork->hide(); // until the work has a figure to show
        m_box->centreOnWindow();
        m_box->show();
        m_box->raise();
        m_box->TmrFront->start();
    }
    m_sinceRepaint.restart();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

Waiting::~Waiting()
{
    QApplication::restoreOverrideCursor();
    // The box goes with its window when that is closed first.
    if (m_showing && m_box && --m_box->m_shown == 0) {
        m_box->TmrFront->stop();
        m_box->hide();
        // The cursor goes back where it was when the work began, should the box have taken it (or
        // the window's activation) away: the keyboard stays in the screen, and an Alt pressed next
        // reaches the screen, not a main window without a field that has the cursor.
        QWidget* cursor = m_box->m_cursor;
        QWidget* now = QApplication::focusWidget();
        if (cursor && cursor->isVisible() && cursor->isEnabled() && (!now || now == m_box || m_box->isAncestorOf(now))) {
            cursor->activateWindow();
            cursor->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
}

void Waiting::progress(qint64 done, qint64 total)
{
    if (!m_box)
        return;
    if (!m_showing && m_sinceStart.elapsed() >= m_showAfterMs)
        showBox();
    if (total > 0) {
        // The bar counts in thousandths so that counts beyond an int still show.
        m_box->PrgWork->setRange(0, 1000);
        m_box->PrgWork->setValue(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
        m_box->PrgWork->show();
    } else {
        m_box->PrgWork->setRange(0, 0);
    }
    refresh();
}

void Waiting::runAside(QWidget* owner, const std::function<void()>& work)
{
    Waiting wait(owner);
    wait.progress(0, 0);
    runOnThread(work, QEventLoop::ExcludeUserInputEvents);
}

void Waiting::runOnThread(const std::function<void()>& work, int flags)
{
    std::exception_ptr thrown;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
    }));
    // Queued: an end that comes before the loop runs still ends it.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec(QEventLoop::ProcessEventsFlags(flags));
    thread->wait();
    if (thrown)
        std::rethrow_exception(thrown);
}

void Waiting::refresh()
{
    if (!m_showing && m_box && m_sinceStart.elapsed() >= m_showAfterMs) {
        showBox();
        return;
    }
    // A build calls this for each of its rows: the events are run only when the screen has not been
    // repainted for a while, so that fifty thousand rows do not cost fifty thousand event loops.
    if (m_sinceRepaint.elapsed() < kRepaintMs)
        return;
    m_sinceRepaint.restart();
    // Paint and timers run; the keyboard and mouse wait, so that the work is not started twice.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace tarex
