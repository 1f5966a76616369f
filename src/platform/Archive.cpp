#include "platform/Archive.h"
#include "platform/DbError.h"
#include "platform/TransferNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace tarex::Archive {

namespace {

struct ReaderFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;
using Writer = std::unique_ptr<archive, WriterFree>;

[[noreturn]] void fail(archive* a, const QString& what, const QString& path)
{
    const char* s = a ? archive_error_string(a) : nullptr;
    throw DbError(QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path),
                                                 s ? QString::fromLocal8Bit(s) : QStringLiteral("unknown error")));
}

Reader openReader(const QString& path)
{
    Reader r(archive_read_new());
    archive_read_support_format_zip(r.get());
    archive_read_support_filter_none(r.get());
    if (archive_read_open_filename(r.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK)
        fail(r.get(), QStringLiteral("The archive cannot be read:"), path);
    return r;
}

// One entry to write: its name and either its data or the file that holds it.
struct Item {
    QString name;
    QByteArray data;
    QString file;
};

void writeItems(const QString& archivePath, const QList<Item>& items)
{
    // Written to a temporary file beside the target, renamed over it once complete.
    QSaveFile out(archivePath);
    if (!out.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("The archive %1 cannot be written: %2")
                          .arg(QDir::toNativeSeparators(archivePath), out.errorString()));
    Writer w(archive_write_new());
    archive_write_set_format_zip(w.get());
    auto onWrite = [](archive*, void* client, const void* data, size_t n) -> la_ssize_t {
        auto* f = static_cast<QSaveFile*>(client);
        return f->write(static_cast<const char*>(data), qint64(n));
    };
    if (archive_write_open2(w.get(), &out, nullptr, onWrite, nullptr, nullptr) != ARCHIVE_OK)
        fail(w.get(), QStringLiteral("The archive cannot be written:"), archivePath);
    for (const Item& it : items) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
        const QByteArray name = it.name.toUtf8();
        archive_entry_set_pathname_utf8(e.get(), name.constData());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0600);
        QFile in(it.file);
        if (!it.file.isEmpty() && !in.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("The file %1 cannot be read: %2").arg(QDir::toNativeSeparators(it.file), in.errorString()));
        archive_entry_set_size(e.get(), it.file.isEmpty() ? it.data.size() : in.size());
        if (archive_write_header(w.get(), e.get()) != ARCHIVE_OK)
            fail(w.get(), QStringLiteral("The archive cannot be written:"), archivePath);
        const auto put = [&](const QByteArray& chunk) {
            if (!chunk.isEmpty() && archive_write_data(w.get(), chunk.constData(), size_t(chunk.size())) != chunk.size())
                fail(w.get(), QStringLiteral("The archive cannot be written:"), archivePath);
        };
        if (it.file.isEmpty())
            put(it.data);
        else
            while (!in.atEnd()) {
                const QByteArray chunk = in.read(1 << 20);
                if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                    throw DbError(QStringLiteral("The file %1 cannot be read: %2").arg(QDir::toNativeSeparators(it.file), in.errorString()));
                put(chunk);
            }
    }
    if (archive_write_close(w.get()) != ARCHIVE_OK)
        fail(w.get(), QStringLiteral("The archive cannot be written:"), archivePath);
    if (!out.commit())
        throw DbError(QStringLiteral("The archive %1 cannot be written: %2")
                          .arg(QDir::toNativeSeparators(archivePath), out.errorString()));
}

Item itemOf(const QString& file)
{
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("The file %1 cannot be read: it does not exist.").arg(QDir::toNativeSeparators(file)));
    return {QFileInfo(file).fileName(), {}, file};
}

// Every entry of an archive with its data; `check` runs on each name before its data is read.
template <typename Check>
QList<Item> readItems(const QString& archivePath, Check check)
{
    Reader r = openReader(archivePath);
    QList<Item> items;
    archive_entry* e = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(r.get(), &e);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK)
            fail(r.get(), QStringLiteral("The archive cannot be read:"), archivePath);
        const char* utf8 = archive_entry_pathname_utf8(e);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(e));
        check(name, archive_entry_filetype(e));
        QByteArray data;
        char buf[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(r.get(), buf, sizeof buf);
            if (n < 0)
                fail(r.get(), QStringLiteral("The archive cannot be read:"), archivePath);
            if (n == 0)
                break;
            data.append(buf, qsizetype(n));
        }
        items.append({name, data});
    }
    return items;
}

} // namespace

void write(const QString& archivePath, const QStringList& files)
{
    QList<Item> items;
    QSet<QString> names;
    for (const QString& f : files) {
        Item it = itemOf(f);
        if (names.contains(it.name.toLower()))
            throw DbError(QStringLiteral("Two files named %1 cannot go into one archive.").arg(it.name));
        names.insert(it.name.toLower());
        items.append(it);
    }
    writeItems(archivePath, items);
}

void replaceEntry(const QString& archivePath, const QString& file)
{
    const Item added = itemOf(file);
    QList<Item> items;
    if (QFileInfo::exists(archivePath))
        items = readItems(archivePath, [](const QString&, unsigned) {});
    bool replaced = false;
    for (Item& it : items) {
        if (it.name.compare(added.name, Qt::CaseInsensitive) == 0 && !replaced) {
            it = added;
            replaced = true;
        }
    }
    if (!replaced)
        items.append(added);
    writeItems(archivePath, items);
}

QStringList entries(const QString& archivePath)
{
    QStringList names;
    for (const Item& it : readItems(archivePath, [](const QString&, unsigned) {}))
        names.append(it.name);
    return names;
}

QStringList extract(const QString& archivePath, const QString& folder)
{
    // Every name is checked and every entry read before the first file is written.
    const QList<Item> items = readItems(archivePath, [&](const QString& name, unsigned type) {
        if (!TransferNames::isPlainFileName(name) || QDir::isAbsolutePath(name))
            throw DbError(QStringLiteral("The archive %1 holds the entry \"%2\", which names a folder; nothing was extracted.")
                              .arg(QDir::toNativeSeparators(archivePath), name));
        if (type != AE_IFREG)
            throw DbError(QStringLiteral("The archive %1 holds the entry \"%2\", which is no plain file; nothing was extracted.")
                              .arg(QDir::toNativeSeparators(archivePath), name));
    });
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder)));
    QStringList written;
    for (const Item& it : items) {
        QSaveFile out(QDir(folder).filePath(it.name));
        if (!out.open(QIODevice::WriteOnly) || out.write(it.data) != it.data.size() || !out.commit())
            throw DbError(QStringLiteral("The file %1 cannot be written: %2")
                              .arg(QDir::toNativeSeparators(QDir(folder).filePath(it.name)), out.errorString()));
        written.append(it.name);
    }
    return written;
}

} // namespace tarex::Archive
