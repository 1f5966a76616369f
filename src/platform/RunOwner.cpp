#include "platform/RunOwner.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QSysInfo>
#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#endif

namespace tarex {

namespace {
struct Owner {
    QString host, started, program;
    qint64 pid = 0;
};

Owner parsed(const QString& owner)
{
    const QStringList l = owner.split(QLatin1Char('\n'));
    Owner o;
    if (l.size() < 4)
        return o;
    o.host = l.at(0);
    o.pid = l.at(1).toLongLong();
    o.started = l.at(2);
    o.program = l.at(3);
    return o;
}

// The start of process `pid` as its own mark: on Linux the boot's id and the process's start in clock
// ticks since that boot (the 22nd field of /proc/<pid>/stat, after the name in parentheses, which may
// hold blanks); empty where there is no such file.
QString startOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid)), boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!stat.open(QIODevice::ReadOnly) || !boot.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' '); // from the 3rd field on
    if (fields.size() < 20)
        return {};
    return QString::fromLatin1(boot.readAll().trimmed() + '/' + fields.at(19));
}

bool processAlive(qint64 pid)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pid);
    return false; // not asked on this system: a note is taken as left by a run that ended
#else
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#endif
}
} // namespace

QString thisRunOwner()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("%1\n%2\n%3\n%4\n").arg(QSysInfo::machineHostName()).arg(pid).arg(startOf(pid), QCoreApplication::applicationName());
}

OwnerState ownerState(const QString& owner, bool ownRunning)
{
    const Owner o = parsed(owner);
    if (o.pid <= 0)
        return OwnerState::Ended;
    if (o.host != QSysInfo::machineHostName())
        return OwnerState::Elsewhere;
    if (o.pid == QCoreApplication::applicationPid() && o.started == startOf(o.pid))
        return ownRunning ? OwnerState::Running : OwnerState::Ended;
    if (!processAlive(o.pid))
        return OwnerState::Ended;
    // Alive: the same process only when it started when the owner did (a number is used again).
    const QString started = startOf(o.pid);
    return o.started.isEmpty() || started.isEmpty() || started == o.started ? OwnerState::Running : OwnerState::Ended;
}

QString ownerShown(const QString& owner)
{
    const Owner o = parsed(owner);
    return QStringLiteral("%1, process %2").arg(o.program).arg(o.pid);
}

} // namespace tarex
