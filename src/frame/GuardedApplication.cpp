#include "frame/GuardedApplication.h"

#include "frame/Messages.h"
#include "platform/DbError.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QThreadPool>

namespace tarex {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    tunePaintingThreads();
}

void tunePaintingThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report(exceptionMessage());
        return false;
    }
}

QString laterFailuresMessage(int count, const QString& last)
{
    if (count == 1)
        return QStringLiteral("Another failure came while the last was shown:\n") + last;
    return QStringLiteral("%1 more failures came while the last was shown; the last of them:\n").arg(count) + last;
}

void GuardedApplication::report(const QString& message)
{
    if (m_showing) {
        ++m_later;
        m_lastLater = message;
        return;
    }
    m_showing = true;
    // The message box waits for the event loop: a box opened inside a paint or a key's handling
    // would run a loop of its own in the middle of it.
    QMetaObject::invokeMethod(this, [this, message] { showFailures(message); }, Qt::QueuedConnection);
}

void GuardedApplication::showFailures(QString message)
{
    const auto done = qScopeGuard([this] {
        m_showing = false;
        m_later = 0;
    });
    // Each box runs its own event loop: what fails meanwhile is counted here, not given a box over it.
    for (;;) {
        Msg::error(message);
        if (m_later == 0)
            return;
        message = laterFailuresMessage(m_later, m_lastLater);
        m_later = 0;
    }
}

} // namespace tarex
