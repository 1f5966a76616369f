/*
 * Lets a test stop a child process at a chosen point, with a marker file as the only signal
 * between them. Both sides poll for it every 20 ms.
 */
#include "HeldChild.h"
#include "TestFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace tarex::test {

void stopAt(const QString& reached, const QString& places, const QString& held)
{
    static QStringList heldAt;
    const QStringList list = places.split(QLatin1Char(';'));
    // Only the first matching place counts, even if it was used already.
    const auto at = std::find_if(list.begin(), list.end(), [&reached](const QString& p) { return reached.startsWith(p); });
    if (at == list.end() || heldAt.contains(*at))
        return;
    // Noted before stopping, so a later match passes by once the child is released.
    heldAt << *at;
    if (held.isEmpty())
        ::kill(::getpid(), SIGKILL);
    writeBytes(held, "held");
    while (QFileInfo::exists(held))
        QThread::msleep(20);
}

bool childHolds(const QProcess& child, const QString& held)
{
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(held) && child.state() != QProcess::NotRunning && waited.elapsed() < 120000)
        QThread::msleep(20);
    // Looked up again, because the loop also ends when the child exits or time runs out.
    return QFileInfo::exists(held);
}

} // namespace tarex::test
