/*
 * Keeps a waiting box with progress and a Cancel button on screen while long work runs on another
 * thread. The constructor prepares the box and installs a filter for the whole application; the
 * destructor undoes both. ftpAside ties an Ftp object to the box and passes the work to aside,
 * which runs it on the thread. Cancel sets a shared flag that the progress hook reads, and figures
 * from the work reach the widgets only as queued calls.
 */
#include "frame/CancellableWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include <exception>

namespace tarex {

namespace {
// Keeps mouse and keys from every widget but the box; Escape anywhere presses Cancel. A window asked
// to close stays.
class InputToBox : public QObject {
public:
    InputToBox(WaitingBox* box, QPushButton* cancel) : m_box(box), m_cancel(cancel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                // Escape is swallowed even when the button is gone, so it cannot close a dialog
                // behind the box.
                if (m_cancel)
                    m_cancel->click();
                return true;
            }
            [[fallthrough]];
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel: {
            // The system hands the event first to the window it came to (not a widget), which passes
            // it on to the widget under the mouse or with the keyboard: the box's own window lets it
            // through, so that a click on Cancel reaches the button.
            if (auto* window = qobject_cast<QWindow*>(watched))
                return !(m_box && window == m_box->windowHandle());
            auto* w = qobject_cast<QWidget*>(watched);
            // Returning true swallows the event. Once the box no longer exists, this holds back
            // the input of every widget.
            return !(m_box && w && (w == m_box || m_box->isAncestorOf(w)));
        }
        case QEvent::Close: {
            auto* w = qobject_cast<QWidget*>(watched);
            // Child widgets and the box itself may close. For other windows the event is both
            // ignored, which tells Qt the close was refused, and swallowed, so that their own
            // handler does not run.
            if (!w || !w->isWindow() || w == m_box)
                return false;
            event->ignore();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Guarded pointers turn null if the box or button is destroyed while the filter is still
    // installed.
    QPointer<WaitingBox> m_box;
    QPointer<QPushButton> m_cancel;
};

template <typename T>
T* partOf(WaitingBox* box, const QString& name)
{
    // The box can outlast one wait, so a part made earlier is found by name and used again instead
    // of being added twice.
    if (auto* kept = box->findChild<T*>(name, Qt::FindDirectChildrenOnly))
        return kept;
    auto* made = new T(box);
    made->setObjectName(name);
    box->layout()->addWidget(made);
    return made;
}
} // namespace

QString transferFigures(qint64 done, qint64 bound, qint64 bytesPerSecond)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions); // grouped: 268,435,456
    return QStringLiteral("%1 of %2 bytes, %3 bytes a second").arg(c.toString(done), c.toString(bound), c.toString(bytesPerSecond));
}

QString transferLine(const FtpProgress& p)
{
    if (p.bound <= 0)
        return p.file + QStringLiteral(" ...");
    return p.file + QStringLiteral(": ") + transferFigures(p.done, p.bound, p.bytesPerSecond);
}

CancellableWait::CancellableWait(QWidget* owner) : m_wait(owner)
{
    WaitingBox* b = m_wait.box();
    m_detail = partOf<QLabel>(b, QStringLiteral("LblDone"));
    m_detail->setAlignment(Qt::AlignCenter);
    // A reused label may still hold the text of an earlier wait.
    m_detail->clear();
    m_detail->hide();
    m_button = partOf<QPushButton>(b, QString::fromLatin1(kCancelName));
    m_button->setText(QStringLiteral("&Cancel"));
    m_button->setAutoDefault(false);
    m_button->setEnabled(true);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->show();
    // The handler holds the flag itself and a guarded box pointer, not this object, so it does not
    // depend on the wait's lifetime.
    QObject::connect(m_button, &QPushButton::clicked, m_button, [flag = m_cancel, b = QPointer<WaitingBox>(b)] {
        flag->store(true);
        if (b)
            b->LblWait->setText(QStringLiteral("Cancelling ..."));
    });
    b->adjustSize();
    m_filter = std::make_unique<InputToBox>(b, m_button);
    qApp->installEventFilter(m_filter.get());
    m_sinceRepaint.start();
    // Lets the box paint at once, while clicks and keys remain queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

CancellableWait::~CancellableWait()
{
    qApp->removeEventFilter(m_filter.get());
    if (WaitingBox* b = m_wait.box()) {
        if (m_button) {
            // The button may stay in the box for the next wait; without this, each wait would
            // leave another handler on it.
            QObject::disconnect(m_button, &QPushButton::clicked, m_button, nullptr);
            m_button->hide();
        }
        if (m_detail)
            m_detail->hide();
        b->LblWait->setText(QStringLiteral("Working please wait ..."));
        b->adjustSize();
    }
}

void CancellableWait::progress(qint64 done, qint64 total, const QString& detail)
{
    if (WaitingBox* b = m_wait.box()) {
        if (total > 0) {
            b->PrgWork->setRange(0, 1000);
            // The bar counts in thousandths: 50 of 200 gives 250. The bound keeps it within range
            // when more arrives than was announced.
            b->PrgWork->setValue(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
        } else {
            // An empty range makes the bar show activity without a percentage.
            b->PrgWork->setRange(0, 0);
        }
        b->PrgWork->show();
        m_detail->setText(detail);
        m_detail->setVisible(!detail.isEmpty());
        b->adjustSize();
    }
    refresh();
}

void CancellableWait::post(qint64 done, qint64 total, const QString& detail)
{
    // Using the button as context runs the call on the window's thread. The call holds this
    // object, so aside has to remove pending ones before the wait can end.
    QMetaObject::invokeMethod(
        m_button, [this, done, total, detail] { progress(done, total, detail); }, Qt::QueuedConnection);
}

void CancellableWait::refresh()
{
    // Frequent progress calls would otherwise spend their time on repainting.
    if (m_sinceRepaint.elapsed() < Waiting::kRepaintMs)
        return;
    m_sinceRepaint.restart();
    // The filter lets only the box's input through.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CancellableWait::aside(const std::function<void()>& work)
{
    struct DropPosted { // what the work posted and has not been shown yet goes with it, also on a throw
        QObject* button;
        ~DropPosted() { QCoreApplication::removePostedEvents(button, QEvent::MetaCall); }
    } drop{m_button};
    // All events are handled during the work, so a click on Cancel gets through.
    Waiting::runOnThread(work, QEventLoop::AllEvents);
}

void CancellableWait::ftpAside(Ftp& ftp, const std::function<void()>& work)
{
    // The hook runs with the transfer: it posts the figures, and its false result asks the
    // transfer to stop.
    ftp.setProgress([this, flag = m_cancel](const FtpProgress& p) {
        post(p.done, p.bound, transferLine(p));
        return !flag->load();
    });
    // Cancel cuts off the command under way at once, its hook then saying why.
    const QMetaObject::Connection cut = QObject::connect(m_button, &QPushButton::clicked, m_button, [&ftp] { ftp.interrupt(); });
    // The hook and the connection refer to this call's objects, so both are removed on every way
    // out, including a throw. aside has dropped its posted calls by then.
    struct Unhook {
        Ftp& ftp;
        QMetaObject::Connection cut;
        ~Unhook()
        {
            QObject::disconnect(cut);
            ftp.setProgress({});
        }
    } unhook{ftp, cut};
    // After an earlier Cancel the bar is not reset. The work is still started, and the hook
    // answers false at its first call.
    if (!cancelled())
        progress(0, 0);
    aside(work);
}

FtpResult CancellableWait::ftpCommand(Ftp& ftp, const std::function<FtpResult()>& command)
{
    FtpResult r;
    // The result is written on the working thread and read only after ftpAside has returned.
    ftpAside(ftp, [&] { r = command(); });
    return r;
}

} // namespace tarex
