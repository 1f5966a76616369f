#include "catalog/LoginBackups.h"
#include "platform/BackupFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace tarex {

namespace {
QString g_updateBackup;
const QString kStampFormat = QStringLiteral("yyyyMMddhhmm");
const QString kSuffix = QStringLiteral(".BAK");

// The stamp of a backup name of the catalog ("" when the name is not one).
QString stampOf(const QString& name, const QString& prefix)
{
    if (!name.startsWith(prefix) || !name.endsWith(kSuffix) || name.size() != prefix.size() + 12 + kSuffix.size())
        return {};
    const QString stamp = name.mid(prefix.size(), 12);
    for (const QChar c : stamp)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    return QDateTime::fromString(stamp, kStampFormat).isValid() ? stamp : QString();
}
} // namespace

QString loadBackupFileName(const QString& yearCode, const QString& siteCode, const QDateTime& serverNow)
{
    return yearCode + siteCode + serverNow.toString(kStampFormat) + kSuffix;
}

namespace LoginBackups {

QStringList beyondBound(const QStringList& names, const QString& yearCode, const QString& siteCode)
{
    const QString prefix = yearCode + siteCode;
    QMap<QString, QString> byStamp; // stamp -> name, oldest first
    for (const QString& n : names)
        if (const QString stamp = stampOf(n, prefix); !stamp.isEmpty())
            byStamp.insert(stamp, n);
    QSet<QString> kept;
    QMap<QString, QString> newestOfMonth; // yyyyMM -> stamp
    for (auto it = byStamp.cbegin(); it != byStamp.cend(); ++it)
        newestOfMonth[it.key().left(6)] = it.key();
    for (const QString& stamp : std::as_const(newestOfMonth))
        kept.insert(stamp);
    int newest = 0;
    for (auto it = byStamp.cend(); it != byStamp.cbegin() && newest < kNewestKept; ++newest)
        kept.insert((--it).key());
    QStringList out;
    for (auto it = byStamp.cbegin(); it != byStamp.cend(); ++it)
        if (!kept.contains(it.key()))
            out.append(it.value());
    return out;
}

void setUpdateScriptsBackup(const QString& file) { g_updateBackup = file; }
QString updateScriptsBackup() { return g_updateBackup; }

QStringList prune(const QString& folder, const QString& yearCode, const QString& siteCode, const QStringList& spared)
{
    const QDir dir(folder);
    QSet<QString> keep;
    for (const QString& s : spared)
        if (!s.isEmpty())
            keep.insert(QFileInfo(s).absoluteFilePath());
    // Only the catalog's backups that are plain files (no links) of the backup's name and are backups
    // by their content count, the spared ones among them (so that they take their places in the bound).
    const QString prefix = yearCode + siteCode;
    QStringList names;
    for (const QString& n : dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden))
        if (!stampOf(n, prefix).isEmpty() && isDbBackupFile(dir.filePath(n)))
            names.append(n);
    QStringList removed;
    for (const QString& n : beyondBound(names, yearCode, siteCode)) {
        const QString path = dir.filePath(n);
        if (keep.contains(QFileInfo(path).absoluteFilePath()))
            continue;
        if (QFile::remove(path))
            removed.append(n);
    }
    return removed;
}

} // namespace LoginBackups

} // namespace tarex
