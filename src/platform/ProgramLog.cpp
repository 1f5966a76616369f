/*
 * Appends stamped entries to one text file in the data folder and sets the file aside once it has
 * grown too large.
 */
#include "platform/ProgramLog.h"
#include "platform/DataFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace tarex {

namespace ProgramLog {

QString file() { return DataFolder::path(QStringLiteral("tarex.log")); }

void write(const QString& entry)
{
    // One lock covers the size test, the renaming and the append, so threads cannot rename under
    // each other.
    static QMutex one;
    const QMutexLocker locked(&one);
    const QString path = file();
    constexpr qint64 kKept = 4 * 1024 * 1024;
    if (QFileInfo(path).size() > kKept) {
        // QFile::rename does not overwrite, so the older copy must go first.
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    // The entry is filled in last, so a "%1" inside it stays as written.
    log.write(QStringLiteral("%1 [%2] %3\n")
                  .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs))
                  .arg(QCoreApplication::applicationPid())
                  .arg(QString(entry).replace(QLatin1Char('\n'), QStringLiteral("\n    ")))
                  .toUtf8());
}

QString seeLog() { return QStringLiteral("The details are in the program's log, %1.").arg(QDir::toNativeSeparators(file())); }

} // namespace ProgramLog

} // namespace tarex
