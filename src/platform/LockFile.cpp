#include "platform/LockFile.h"
#include "platform/DbError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QSysInfo>
#include <cstring>
#ifdef Q_OS_WIN
#include <QLockFile>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarex {

namespace {
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

QString heldBy(const QString& owner, const QString& path)
{
    return QStringLiteral("another program on this workstation (%1its lock file %2)")
        .arg(owner.isEmpty() ? QString() : owner + QStringLiteral("; "), shown(path));
}

// "<program>, process <n>" from the owner's lines, empty when they do not name one.
QString ownerOf(const QByteArray& lines)
{
    const QStringList l = QString::fromUtf8(lines).split(QLatin1Char('\n'));
    if (l.size() < 3 || l.at(0).toLongLong() <= 0)
        return {};
    return QStringLiteral("%1, process %2").arg(l.at(1), l.at(0));
}

DbError notAFile(const QString& path)
{
    return DbError(QStringLiteral("The lock file %1 is a folder or another thing that is not a file, so that no lock can be taken "
                                  "there; nothing was done. Remove it (no program uses it as a lock), then try again.")
                       .arg(shown(path)));
}
} // namespace

void LockFile::keep() const
{
    if (!held())
        throw DbError(QStringLiteral("The lock file %1 of this work was removed while it ran, so that another run may hold the lock now: "
                                     "this work stopped here and changed nothing more.")
                          .arg(shown(m_path)),
                      DbError::kLockLost);
}

#ifdef Q_OS_WIN
struct LockFile::Held {
    QLockFile file;
    explicit Held(const QString& path) : file(path) { file.setStaleLockTime(0); } // never stale by its age: a close runs for minutes
};

LockFile::LockFile(QString path) : m_path(std::move(path)) {}
LockFile::~LockFile() = default;

bool LockFile::take(QString* holder)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (const QFileInfo there(m_path); there.exists() && !there.isFile())
        throw notAFile(m_path);
    auto held = std::make_unique<Held>(m_path);
    bool taken = held->file.tryLock(0);
    qint64 pid = 0;
    QString host, app;
    // A file that names no owner is no live program's (a live one's file is held open and cannot be
    // removed): the system's refusal keeps a live one's.
    if (!taken && held->file.error() == QLockFile::LockFailedError && !held->file.getLockInfo(&pid, &host, &app)
        && held->file.removeStaleLockFile())
        taken = held->file.tryLock(0);
    if (taken) {
        m_held = std::move(held);
        return true;
    }
    if (held->file.error() != QLockFile::LockFailedError)
        throw DbError(QStringLiteral("The lock file %1 cannot be written.").arg(shown(m_path)));
    if (holder)
        *holder = heldBy(held->file.getLockInfo(&pid, &host, &app) ? QStringLiteral("%1, process %2").arg(app).arg(pid) : QString(), m_path);
    return false;
}

bool LockFile::held() const { return m_held && QFileInfo::exists(m_path); }
#else
struct LockFile::Held {
    int fd = -1;
};

LockFile::LockFile(QString path) : m_path(std::move(path)) {}

LockFile::~LockFile()
{
    if (!m_held)
        return;
    // Nobody can put another file in its place while it is locked: the name is still this one's.
    if (held())
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_held->fd);
}

namespace {
bool sameFile(int fd, const QByteArray& path)
{
    struct stat locked {}, named {};
    return ::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0 && locked.st_dev == named.st_dev
           && locked.st_ino == named.st_ino;
}

// A file of this run's own beside the lock file, its owner written in and locked; throws when it
// cannot be written.
int writeOwnLockedFile(const QString& path, QString* own)
{
    *own = QStringLiteral("%1.%2-%3.new").arg(path).arg(QCoreApplication::applicationPid())
               .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    const QByteArray lines = QStringLiteral("%1\n%2\n%3\n")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                                 .toUtf8();
    const int fd = ::open(QFile::encodeName(*own).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::write(fd, lines.constData(), size_t(lines.size())) == lines.size()
                         && ::fsync(fd) == 0;
    if (!written) {
        const int error = errno;
        if (fd >= 0) {
            ::unlink(QFile::encodeName(*own).constData());
            ::close(fd);
        }
        throw DbError(QStringLiteral("The lock file %1 cannot be written: %2.").arg(shown(*own), QString::fromLocal8Bit(std::strerror(error))));
    }
    return fd;
}

QByteArray readAll(int fd)
{
    char buffer[512];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
}
} // namespace

bool LockFile::take(QString* holder)
{
    if (m_held)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray target = QFile::encodeName(m_path);
    for (int round = 0; round < 20; ++round) {
        QString own;
        const int mine = writeOwnLockedFile(m_path, &own);
        const QByteArray ownName = QFile::encodeName(own);
        const auto dropOwn = [&] {
            ::unlink(ownName.constData());
            ::close(mine);
        };
        if (::link(ownName.constData(), target.constData()) == 0) {
            ::unlink(ownName.constData());
            m_held = std::make_unique<Held>(Held{mine});
            return true;
        }
        const int linkError = errno;
        if (linkError != EEXIST) {
            dropOwn();
            throw DbError(QStringLiteral("The lock file %1 cannot be written: %2.").arg(shown(m_path), QString::fromLocal8Bit(std::strerror(linkError))));
        }
        const int found = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
        if (found < 0) { // gone meanwhile: try again
            dropOwn();
            continue;
        }
        if (struct stat what {}; ::fstat(found, &what) == 0 && !S_ISREG(what.st_mode)) {
            ::close(found);
            dropOwn();
            throw notAFile(m_path);
        }
        if (::flock(found, LOCK_EX | LOCK_NB) != 0) {
            if (holder)
                *holder = heldBy(ownerOf(readAll(found)), m_path);
            ::close(found);
            dropOwn();
            return false;
        }
        // No live process holds it. This run's file takes its place while the old one is held, so
        // that no other run taking it over at the same time replaces this one's after it.
        if (sameFile(found, target) && ::rename(ownName.constData(), target.constData()) == 0) {
            ::close(found);
            m_held = std::make_unique<Held>(Held{mine});
            return true;
        }
        ::close(found);
        dropOwn();
    }
    throw DbError(QStringLiteral("The lock file %1 kept changing while it was being taken; nothing was done.").arg(shown(m_path)));
}

bool LockFile::held() const { return m_held && sameFile(m_held->fd, QFile::encodeName(m_path)); }
#endif

} // namespace tarex
