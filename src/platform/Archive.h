#pragma once
#include <QString>
#include <QStringList>

namespace tarex {

// Zip archives of the transfer jobs, written and read with libarchive. Entries carry file names
// only, never folder names. Every failure throws a DbError with libarchive's or the system's message.
namespace Archive {
// Writes a new archive holding the files under their file names; the archive appears complete or
// not at all (it is written beside the target and renamed over it). Two files of one name are
// refused.
void write(const QString& archivePath, const QStringList& files);
// Adds the file to an existing archive (or a new one), replacing an entry of the same name; the
// other entries are kept byte for byte.
void replaceEntry(const QString& archivePath, const QString& file);
// The entry names of an archive, in archive order, after reading every entry's data through (so a
// damaged archive is refused here).
QStringList entries(const QString& archivePath);
// Extracts every entry into the folder (created when missing) and returns the names written. An entry
// with an absolute path, a ".." part or a folder part is refused before anything is written.
QStringList extract(const QString& archivePath, const QString& folder);
} // namespace Archive

} // namespace tarex
