/*
 * Lists the mounted volumes a user can read from or write on, and words the message for a failed
 * write so that a full disk is told from other causes.
 */
#include "platform/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

namespace tarex::Volumes {

QStringList mounted(bool writable)
{
    QStringList roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        if (!v.isValid() || !v.isReady() || !QFileInfo(root).isReadable())
            continue;
        if (writable && (v.isReadOnly() || !QFileInfo(root).isWritable()))
            continue;
        bool system = false;
        // The slash is added before the prefix test, so /run/media is left out while a root named
        // /running stays.
        for (const char* prefix : {"/proc", "/sys", "/dev", "/run"})
            system = system || root == QLatin1String(prefix) || root.startsWith(QLatin1String(prefix) + QLatin1Char('/'));
        if (!system && !roots.contains(root))
            roots << root;
    }
    return roots;
}

QString writeFailure(const QString& file, const QString& why, qint64 attempted)
{
    const QString shown = QDir::toNativeSeparators(file);
    // The disk of the file's folder (the file itself may be gone with its failed write).
    QStorageInfo disk(QFileInfo(file).absolutePath());
    const bool saysFull = why.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)), Qt::CaseInsensitive);
    // A zero `attempted` still asks for 1 byte, so a disk with nothing left counts as full even
    // when `why` does not say so.
    if (!disk.isValid() || !(saysFull || disk.bytesAvailable() < qMax<qint64>(attempted, 1)))
        return QStringLiteral("%1 cannot be written: %2").arg(shown, why);
    QString name = QDir::toNativeSeparators(disk.rootPath());
    const QString device = QString::fromLocal8Bit(disk.device());
    if (!device.isEmpty() && device != name)
        name += QStringLiteral(" (%1)").arg(device);
    QLocale c = QLocale::c();
    // The C locale leaves out group separators; the default options bring them back, so 1234567
    // shows as 1,234,567.
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return QStringLiteral("%1 cannot be written: the disk %2 is full (%3 bytes free).")
        .arg(shown, name, c.toString(qMax<qint64>(disk.bytesAvailable(), 0)));
}

} // namespace tarex::Volumes
