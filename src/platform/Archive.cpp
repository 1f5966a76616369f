#include "platform/Archive.h"
#include "platform/Db.h"
#include "platform/DbError.h"
#include "platform/TransferNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace tarex::Archive {

namespace {

constexpr qint64 kBlock = 64 * 1024;
// An archive bounded by a ratio may always unpack to this much, however small it is.
constexpr qint64 kRatioFloor = qint64(16) << 20;

struct ReaderFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;
using Writer = std::unique_ptr<archive, WriterFree>;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// libarchive's reason, or the system's for its error number when it gave no text.
QString reasonOf(archive* a)
{
    if (!a)
        return QStringLiteral("unknown error");
    if (const char* s = archive_error_string(a))
        return QString::fromLocal8Bit(s);
    const int code = archive_errno(a);
    return code > 0 ? QString::fromLocal8Bit(std::strerror(code)) : QStringLiteral("unknown error");
}

[[noreturn]] void fail(archive* a, const QString& what, const QString& path)
{
    throw DbError(QStringLiteral("%1 %2: %3").arg(what, native(path), reasonOf(a)));
}

// Writes to a file (or commits it) with errno cleared first, so that a failure can give the system's
// own reason ("No space left on device"), which the file device does not always keep.
template <typename Op>
bool fileStep(QFileDevice& f, QString* why, Op op)
{
    errno = 0;
    if (op())
        return true;
    const int code = errno;
    *why = code ? QString::fromLocal8Bit(std::strerror(code)) : f.errorString();
    return false;
}

[[noreturn]] void unreadableFile(const QString& file, const QString& why)
{
    throw DbError(QStringLiteral("The file %1 cannot be read: %2").arg(native(file), why));
}

Reader openReader(const QString& path)
{
    Reader r(archive_read_new());
    archive_read_support_format_zip(r.get());
    archive_read_support_filter_none(r.get());
    if (archive_read_open_filename(r.get(), QFile::encodeName(path).constData(), size_t(kBlock)) != ARCHIVE_OK)
        fail(r.get(), QStringLiteral("The archive cannot be read:"), path);
    return r;
}

// The next entry's header (false at the end of the archive) and its name.
bool nextEntry(archive* r, const QString& archivePath, archive_entry** e, QString* name)
{
    const int rc = archive_read_next_header(r, e);
    if (rc == ARCHIVE_EOF)
        return false;
    if (rc != ARCHIVE_OK)
        fail(r, QStringLiteral("The archive cannot be read:"), archivePath);
    const char* utf8 = archive_entry_pathname_utf8(*e);
    *name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(*e));
    return true;
}

// Asked before each block: the word to stop ends the work here.
void checkStop(const Stop& stopped, const QString& archivePath)
{
    if (stopped && stopped())
        throw DbError(QStringLiteral("The work on the archive %1 was cancelled.").arg(native(archivePath)), Db::kCancelled);
}

// Hands the current entry's data to `take` block by block (nothing when `take` is null: the data is
// read through and checked all the same).
template <typename Take>
void readData(archive* r, const QString& archivePath, Take take, const Stop& stopped = {})
{
    std::unique_ptr<char[]> buf(new char[kBlock]);
    for (;;) {
        checkStop(stopped, archivePath);
        const la_ssize_t n = archive_read_data(r, buf.get(), size_t(kBlock));
        if (n < 0)
            fail(r, QStringLiteral("The archive cannot be read:"), archivePath);
        if (n == 0)
            return;
        take(buf.get(), qint64(n));
    }
}

// A new archive, written entry by entry beside its target and put in its place by commit(); dropped
// without commit it leaves the target as it was.
class ZipOut {
public:
    explicit ZipOut(const QString& archivePath, const Stop& stopped = {})
        : m_path(archivePath), m_stopped(stopped), m_out(archivePath), m_w(archive_write_new())
    {
        if (!m_out.open(QIODevice::WriteOnly))
            throw DbError(QStringLiteral("The archive %1 cannot be written: %2").arg(native(m_path), m_out.errorString()));
        archive_write_set_format_zip(m_w.get());
        if (archive_write_open2(m_w.get(), &m_out, nullptr, &ZipOut::onWrite, nullptr, nullptr) != ARCHIVE_OK)
            failWrite();
    }

    // A file under its own name.
    void addFile(const QString& name, const QString& file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            unreadableFile(file, in.errorString());
        header(name, in.size(), 0600, QFileInfo(file).lastModified().toSecsSinceEpoch());
        std::unique_ptr<char[]> buf(new char[kBlock]);
        for (;;) {
            checkStop(m_stopped, m_path);
            const qint64 n = in.read(buf.get(), kBlock);
            if (n < 0)
                unreadableFile(file, in.errorString());
            if (n == 0)
                break;
            put(buf.get(), n);
        }
    }

    // The entry the reader stands on, with its data.
    void copyEntry(archive* r, archive_entry* e, const QString& name, const QString& fromPath)
    {
        header(name, archive_entry_size_is_set(e) ? archive_entry_size(e) : -1, archive_entry_perm(e),
               archive_entry_mtime_is_set(e) ? qint64(archive_entry_mtime(e)) : -1);
        readData(r, fromPath, [this](const char* data, qint64 n) { put(data, n); }, m_stopped);
    }

    void commit()
    {
        checkStop(m_stopped, m_path);
        if (archive_write_close(m_w.get()) != ARCHIVE_OK)
            failWrite();
        QString why;
        if (!fileStep(m_out, &why, [this] { return m_out.commit(); }))
            throw DbError(QStringLiteral("The archive %1 cannot be written: %2").arg(native(m_path), why));
    }

private:
    // The file's own reason (a full disk says so) reaches libarchive's error text.
    static la_ssize_t onWrite(archive* a, void* client, const void* data, size_t n)
    {
        auto* f = static_cast<QSaveFile*>(client);
        QString why;
        if (!fileStep(*f, &why, [&] { return f->write(static_cast<const char*>(data), qint64(n)) == qint64(n); })) {
            archive_set_error(a, EIO, "%s", why.toLocal8Bit().constData());
            return -1;
        }
        return la_ssize_t(n);
    }

    [[noreturn]] void failWrite() { fail(m_w.get(), QStringLiteral("The archive cannot be written:"), m_path); }

    // `mtime`: the entry's time in seconds since 1970 (the file's last change); none when negative.
    void header(const QString& name, qint64 size, int perm, qint64 mtime)
    {
        std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
        archive_entry_set_pathname_utf8(e.get(), name.toUtf8().constData());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), perm ? perm : 0600);
        if (mtime >= 0)
            archive_entry_set_mtime(e.get(), time_t(mtime), 0);
        if (size >= 0)
            archive_entry_set_size(e.get(), size);
        if (archive_write_header(m_w.get(), e.get()) != ARCHIVE_OK)
            failWrite();
    }

    void put(const char* data, qint64 n)
    {
        if (archive_write_data(m_w.get(), data, size_t(n)) != n)
            failWrite();
    }

    QString m_path;
    Stop m_stopped;
    QSaveFile m_out;
    Writer m_w;
};

QString checkedFile(const QString& file)
{
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("The file %1 cannot be read: it does not exist.").arg(native(file)));
    return QFileInfo(file).fileName();
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// What two entry names are compared by: letter case and blanks aside ("MstDiv.xml " and "mstdiv.xml"
// are twins, and which of them a reader takes would be unclear).
QString twinKey(const QString& name)
{
    QString key;
    for (const QChar c : name)
        if (!c.isSpace())
            key.append(c.toLower());
    return key;
}

QString megabytes(qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }

} // namespace

void write(const QString& archivePath, const QStringList& files)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString& f : files) {
        const QString name = checkedFile(f);
        if (seen.contains(name.toLower()))
            throw DbError(QStringLiteral("Two files named %1 cannot go into one archive.").arg(name));
        seen.insert(name.toLower());
        names.append(name);
    }
    ZipOut out(archivePath);
    for (qsizetype i = 0; i < files.size(); ++i)
        out.addFile(names.at(i), files.at(i));
    out.commit();
}

void replaceEntry(const QString& archivePath, const QString& file, const Stop& stopped)
{
    replaceEntryAs(archivePath, archivePath, file, stopped);
}

void replaceEntryAs(const QString& archivePath, const QString& newPath, const QString& file, const Stop& stopped)
{
    const QString added = checkedFile(file);
    ZipOut out(newPath, stopped);
    bool replaced = false;
    if (QFileInfo::exists(archivePath)) {
        Reader r = openReader(archivePath);
        archive_entry* e = nullptr;
        QString name;
        while (nextEntry(r.get(), archivePath, &e, &name)) {
            if (!replaced && sameName(name, added)) {
                out.addFile(added, file);
                replaced = true;
            } else {
                out.copyEntry(r.get(), e, name, archivePath);
            }
        }
    }
    if (!replaced)
        out.addFile(added, file);
    out.commit();
}

QStringList entries(const QString& archivePath)
{
    Reader r = openReader(archivePath);
    QStringList names;
    archive_entry* e = nullptr;
    QString name;
    while (nextEntry(r.get(), archivePath, &e, &name)) {
        readData(r.get(), archivePath, [](const char*, qint64) {});
        names.append(name);
    }
    return names;
}

void putInPlace(const QString& written, const QString& target)
{
    std::error_code failed;
    std::filesystem::rename(QFile::encodeName(written).toStdString(), QFile::encodeName(target).toStdString(), failed);
    if (!failed)
        return;
    // Another disk (a folder linked elsewhere): the copy is written beside the target and renamed there.
    QFile in(written);
    QSaveFile out(target);
    QString why;
    if (!in.open(QIODevice::ReadOnly))
        unreadableFile(written, in.errorString());
    if (!fileStep(out, &why, [&] { return out.open(QIODevice::WriteOnly); }))
        throw DbError(QStringLiteral("The file %1 cannot be written: %2").arg(native(target), why));
    std::unique_ptr<char[]> buf(new char[kBlock]);
    for (;;) {
        const qint64 n = in.read(buf.get(), kBlock);
        if (n < 0)
            unreadableFile(written, in.errorString());
        if (n == 0)
            break;
        if (!fileStep(out, &why, [&] { return out.write(buf.get(), n) == n; }))
            throw DbError(QStringLiteral("The file %1 cannot be written: %2").arg(native(target), why));
    }
    if (!fileStep(out, &why, [&] { return out.commit(); }))
        throw DbError(QStringLiteral("The file %1 cannot be written: %2").arg(native(target), why));
    in.close();
    QFile::remove(written);
}

void verify(const QString& archivePath, const QString& file, const Stop& stopped)
{
    const QString wanted = checkedFile(file);
    Reader r = openReader(archivePath);
    archive_entry* e = nullptr;
    QString name;
    bool found = false;
    while (nextEntry(r.get(), archivePath, &e, &name)) {
        if (found || !sameName(name, wanted)) {
            readData(r.get(), archivePath, [](const char*, qint64) {}, stopped);
            continue;
        }
        found = true;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            unreadableFile(file, in.errorString());
        std::unique_ptr<char[]> mine(new char[kBlock]);
        bool same = true;
        readData(r.get(), archivePath, [&](const char* data, qint64 n) {
            if (!same)
                return;
            const qint64 got = in.read(mine.get(), n);
            if (got < 0)
                unreadableFile(file, in.errorString());
            same = got == n && std::memcmp(mine.get(), data, size_t(n)) == 0;
        }, stopped);
        if (!same || !in.atEnd())
            throw DbError(QStringLiteral("The archive %1 does not hold %2 as it was written: the entry %3 differs from the file.")
                              .arg(native(archivePath), native(file), name));
    }
    if (!found)
        throw DbError(QStringLiteral("The archive %1 does not hold %2 after it was written.").arg(native(archivePath), wanted));
}

QStringList extract(const QString& archivePath, const QString& folder, qint64 maxBytes, int maxRatio)
{
    // What the archive may unpack to: the caller's bound, and with a ratio no more than that many
    // times its own size (a small archive may always unpack to kRatioFloor).
    qint64 bound = maxBytes;
    bool byRatio = false;
    if (maxRatio > 0) {
        const qint64 byItsSize = qMax(kRatioFloor, QFileInfo(archivePath).size() * maxRatio);
        if (byItsSize < bound) {
            bound = byItsSize;
            byRatio = true;
        }
    }
    const auto tooLarge = [&](const QString& name) {
        if (byRatio)
            return DbError(QStringLiteral("The archive %1 unpacks to more than %2 times its own size (%3 MB, at the entry \"%4\"), "
                                          "far more than any set it carries; nothing was extracted.")
                               .arg(native(archivePath))
                               .arg(maxRatio)
                               .arg(megabytes(bound), name));
        return DbError(QStringLiteral("The archive %1 unpacks to more than %2 MB (at the entry \"%3\"), more than it can hold; "
                                      "nothing was extracted.")
                           .arg(native(archivePath), megabytes(maxBytes), name));
    };
    // Every name, and the sizes the headers give, are checked before the first file is written.
    {
        Reader r = openReader(archivePath);
        archive_entry* e = nullptr;
        QString name;
        qint64 promised = 0;
        QSet<QString> seen; // twinKey of each name: the set's files are found in any letter case
        while (nextEntry(r.get(), archivePath, &e, &name)) {
            if (!TransferNames::isPlainFileName(name) || QDir::isAbsolutePath(name))
                throw DbError(QStringLiteral("The archive %1 holds the entry \"%2\", which names a folder; nothing was extracted.")
                                  .arg(native(archivePath), name));
            if (archive_entry_filetype(e) != AE_IFREG)
                throw DbError(QStringLiteral("The archive %1 holds the entry \"%2\", which is no plain file; nothing was extracted.")
                                  .arg(native(archivePath), name));
            if (seen.contains(twinKey(name)))
                throw DbError(QStringLiteral("The archive %1 holds the entry \"%2\" twice (names compared in any letter case "
                                             "and without blanks), so which one counts is unclear; nothing was extracted.")
                                  .arg(native(archivePath), name));
            seen.insert(twinKey(name));
            if (archive_entry_size_is_set(e)) {
                promised += archive_entry_size(e);
                if (archive_entry_size(e) < 0 || promised > bound)
                    throw tooLarge(name);
            }
            if (archive_read_data_skip(r.get()) != ARCHIVE_OK)
                fail(r.get(), QStringLiteral("The archive cannot be read:"), archivePath);
        }
    }
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("The folder %1 cannot be created.").arg(native(folder)));
    // Each file is written beside its name and put in place only once every entry has come whole; a
    // failure on the way drops them all.
    std::vector<std::unique_ptr<QSaveFile>> files;
    QStringList written;
    Reader r = openReader(archivePath);
    archive_entry* e = nullptr;
    QString name;
    qint64 total = 0;
    QString why;
    const auto cannotWrite = [&](const QSaveFile& f) {
        return DbError(QStringLiteral("The file %1 cannot be written: %2").arg(native(f.fileName()), why));
    };
    while (nextEntry(r.get(), archivePath, &e, &name)) {
        auto out = std::make_unique<QSaveFile>(QDir(folder).filePath(name));
        QSaveFile& f = *out;
        if (!fileStep(f, &why, [&] { return f.open(QIODevice::WriteOnly); }))
            throw cannotWrite(f);
        readData(r.get(), archivePath, [&](const char* data, qint64 n) {
            total += n;
            if (total > bound)
                throw tooLarge(name);
            if (!fileStep(f, &why, [&] { return f.write(data, n) == n; }))
                throw cannotWrite(f);
        });
        if (!fileStep(f, &why, [&] { return f.flush(); }))
            throw cannotWrite(f);
        files.push_back(std::move(out));
        written.append(name);
    }
    for (const auto& f : files)
        if (!fileStep(*f, &why, [&] { return f->commit(); }))
            throw cannotWrite(*f);
    return written;
}

} // namespace tarex::Archive
