#include "frame/GuardedApplication.h"

#include "frame/Messages.h"
#include "platform/DbError.h"

#include <QMetaObject>

namespace tarex {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The message box waits for the event loop: a box opened inside a paint or a key's handling
        // would run a loop of its own in the middle of it.
        const QString message = exceptionMessage();
        QMetaObject::invokeMethod(this, [message] { Msg::error(message); }, Qt::QueuedConnection);
        return false;
    }
}

} // namespace tarex
