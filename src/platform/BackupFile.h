#pragma once
#include <QString>

namespace tarex {

// Whether the file begins as a backup that Db::backupTo writes does (an SQLite database, or pg_dump's
// custom format): what shows, by the file itself, that a file of a backup's name is one.
bool isDbBackupFile(const QString& file);

} // namespace tarex
