#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tarex {

// The backups taken when the main window loads: Backup/<YearCode><SiteCode><yyyyMMdd><hhmm>.BAK.
QString loadBackupFileName(const QString& yearCode, const QString& siteCode, const QDateTime& serverNow);

// What is kept of them: of one catalog's (its year and site code), the newest kNewestKept and the
// newest of each month; each new one clears what falls outside that.
namespace LoginBackups {
inline constexpr int kNewestKept = 5;

// Of the file names given, the backups of the catalog that fall outside the bound, oldest first. Only
// a name of the backup's own pattern for that catalog counts (its stamp a real date and time); any
// other name is never among them.
QStringList beyondBound(const QStringList& names, const QString& yearCode, const QString& siteCode);

// Removes from `folder` the catalog's backups beyond the bound, and only those that are backups by
// their content too (isDbBackupFile), never one of `spared` (full paths: the backup the update
// scripts of this login took first). Returns the names removed; one that cannot be removed stays.
// The backup the update scripts of this login took before their first script ("" when none), set by
// the login: the bound never removes it, and no backup at load writes over it.
void setUpdateScriptsBackup(const QString& file);
QString updateScriptsBackup();

QStringList prune(const QString& folder, const QString& yearCode, const QString& siteCode, const QStringList& spared = {});
} // namespace LoginBackups

} // namespace tarex
