#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace tarex {

// Zip archives of the transfer jobs and backups, written and read with libarchive. Entries carry file
// names only, never folder names. Data goes through in blocks, so the memory taken does not grow with
// the size of a file or an archive. Every failure throws a DbError with libarchive's or the system's
// message.
namespace Archive {
// Writes a new archive holding the files under their file names; the archive appears complete or
// not at all (it is written beside the target and renamed over it). Two files of one name are
// refused.
void write(const QString& archivePath, const QStringList& files);
// What stops a long write or check: asked between blocks, true stops it within a moment with a DbError
// of the code Db::kCancelled (no archive is changed then, nothing half-written is left).
using Stop = std::function<bool()>;

// Adds the file to an existing archive (or a new one), replacing an entry of the same name; the
// other entries are kept byte for byte. Stopped, the archive stays as it was.
void replaceEntry(const QString& archivePath, const QString& file, const Stop& stopped = {});
// The same, the new archive written at `newPath` (the archive at `archivePath`, when there is one, is
// only read): so that it can be checked before it takes the old one's place (putInPlace).
void replaceEntryAs(const QString& archivePath, const QString& newPath, const QString& file, const Stop& stopped = {});
// Puts a written and checked file in the place of `target` in one step: a crash or a failure leaves
// the old file or the new one, never a part of either. The written file is gone afterwards.
void putInPlace(const QString& written, const QString& target);
// The entry names of an archive, in archive order, after reading every entry's data through (so a
// damaged archive is refused here).
QStringList entries(const QString& archivePath);
// Reads the archive back whole and compares the entry named as the file with the file, byte for
// byte: throws when the archive is damaged, lacks the entry or holds other bytes.
void verify(const QString& archivePath, const QString& file, const Stop& stopped = {});
// Extracts every entry into the folder (created when missing) and returns the names written. An entry
// with an absolute path, a ".." part or a folder part is refused before anything is written, and so
// is an archive whose entries come to more than `maxBytes` unpacked (what a header promises is
// checked first, what the data brings as it comes), so that an archive made to unpack without end
// fills neither memory nor disk. With `maxRatio` the archive may also unpack to no more than that
// many times its own size (16 MB at least): a small archive that unpacks to a great deal was made so.
// Two entries of one name, or of names that differ only in letter case, are refused, named: which of
// them a reader would take is unclear. A refused extraction writes nothing; the files are put in
// place only once every entry has come whole.
QStringList extract(const QString& archivePath, const QString& folder, qint64 maxBytes, int maxRatio = 0);
} // namespace Archive

} // namespace tarex
