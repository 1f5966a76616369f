// Zip archives: written without folder names, an entry replaced, read back, extracted; entries that
// would reach outside the target folder are refused.
#include "TestFiles.h"
#include "TestSupport.h"
#include "platform/Archive.h"
#include "platform/Db.h"
#include "platform/DbError.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include <archive.h>
#include <archive_entry.h>

using namespace tarex;
using namespace tarex::test;

namespace {
QByteArray allBytes() { return allByteValues().repeated(20); }

// A zip written by another tool, with whatever entry names it chose.
void writeRawZip(const QString& path, const QStringList& names)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, QFile::encodeName(path).constData());
    for (const QString& n : names) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, n.toUtf8().constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, 1);
        archive_write_header(a, e);
        archive_write_data(a, "x", 1);
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}
// A file of that many zero bytes, which takes no room on disk and next to none in an archive.
QString zeros(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
        qFatal("%s cannot be made", qPrintable(path));
    return path;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}
} // namespace

class TstArchive : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void writeReplaceExtract()
    {
        QTemporaryDir dir;
        const QString a = writeBytes(dir.filePath("src/one/MstItem.xml"), allBytes());
        const QString b = writeBytes(dir.filePath("src/two/MstDiv.xml"), "<div/>");
        const QString empty = writeBytes(dir.filePath("src/Empty.xml"), {});
        const QString zip = dir.filePath("TRXExp.zip");
        TRY_DB(Archive::write(zip, {a, b, empty}));
        QCOMPARE(Archive::entries(zip), QStringList({"MstItem.xml", "MstDiv.xml", "Empty.xml"}));

        // The entry of the same name is replaced in place; the others keep their bytes.
        const QString b2 = writeBytes(dir.filePath("src/three/MstDiv.xml"), "<div>new</div>");
        TRY_DB(Archive::replaceEntry(zip, b2));
        const QString added = writeBytes(dir.filePath("src/MstCity.xml"), "<city/>");
        TRY_DB(Archive::replaceEntry(zip, added));
        QCOMPARE(Archive::entries(zip), QStringList({"MstItem.xml", "MstDiv.xml", "Empty.xml", "MstCity.xml"}));
        QCOMPARE(QDir(dir.path()).entryList({"*.zip*"}, QDir::Files), QStringList({"TRXExp.zip"})); // nothing left beside

        const QString out = dir.filePath("TRXImp");
        QStringList written;
        TRY_DB(written = Archive::extract(zip, out, 1 << 20));
        QCOMPARE(written.size(), 4);
        QCOMPARE(readBytes(out + "/MstItem.xml"), allBytes());
        QCOMPARE(readBytes(out + "/MstDiv.xml"), QByteArray("<div>new</div>"));
        QCOMPARE(readBytes(out + "/Empty.xml"), QByteArray());
        QCOMPARE(readBytes(out + "/MstCity.xml"), QByteArray("<city/>"));

        // A new archive over the old one holds only its own files.
        TRY_DB(Archive::write(zip, {added}));
        QCOMPARE(Archive::entries(zip), QStringList({"MstCity.xml"}));
    }

    // Every entry is dated by its file's last change, also one kept when another is replaced (not by
    // 1980-01-01, a zip entry with no time).
    // Writing and checking an archive stop at the word between blocks, early or late: a DbError of
    // the cancelled code, the archive there before left byte for byte, nothing half-written beside it.
    void stopsBetweenBlocks_data()
    {
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("after"); // the stop's answers before it says yes
        QTest::newRow("write, at once") << false << 0;
        QTest::newRow("write, midway") << false << 40;
        QTest::newRow("check, at once") << true << 0;
        QTest::newRow("check, midway") << true << 40;
    }
    void stopsBetweenBlocks()
    {
        QFETCH(bool, check);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString archive = dir.filePath("out/Backup.zip");
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        QByteArray big(8 << 20, Qt::Uninitialized); // 128 blocks
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(QRandomGenerator::global()->bounded(256));
        const QString bak = writeBytes(dir.filePath("src/Catalog.BAK"), big);
        TRY_DB(Archive::write(archive, {writeBytes(dir.filePath("src/Other.xml"), "<other/>")}));
        if (check)
            TRY_DB(Archive::replaceEntry(archive, bak));
        const QByteArray before = readBytes(archive);
        int asked = 0;
        const auto stop = [&] { return ++asked > after; };
        try {
            if (check)
                Archive::verify(archive, bak, stop);
            else
                Archive::replaceEntry(archive, bak, stop);
            QFAIL("not stopped");
        } catch (const DbError& e) {
            QCOMPARE(e.nativeCode(), Db::kCancelled);
        }
        QVERIFY2(asked > after && asked <= after + 1, qPrintable(QString::number(asked))); // stopped at its first yes
        QCOMPARE(readBytes(archive), before);
        QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"Backup.zip"});
    }

    void entriesCarryTheFilesTimes()
    {
        QTemporaryDir dir;
        const QDateTime first(QDate(2025, 3, 31), QTime(17, 42, 10), Qt::UTC);
        const QDateTime second(QDate(2026, 4, 1), QTime(9, 5, 20), Qt::UTC);
        const QString a = writeBytes(dir.filePath("src/HO-BK.BAK"), "backup");
        const QString b = writeBytes(dir.filePath("src/MstDiv.xml"), "<div/>");
        for (const auto& [file, time] : {std::pair{a, first}, std::pair{b, second}}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(time, QFileDevice::FileModificationTime));
        }
        const QString zip = dir.filePath("HO-BK.zip");
        TRY_DB(Archive::write(zip, {a}));
        TRY_DB(Archive::replaceEntry(zip, b));
        QHash<QString, QDateTime> times;
        archive* r = archive_read_new();
        archive_read_support_format_zip(r);
        QCOMPARE(archive_read_open_filename(r, QFile::encodeName(zip).constData(), 10240), ARCHIVE_OK);
        archive_entry* e = nullptr;
        while (archive_read_next_header(r, &e) == ARCHIVE_OK)
            times.insert(QString::fromUtf8(archive_entry_pathname(e)),
                         archive_entry_mtime_is_set(e) ? QDateTime::fromSecsSinceEpoch(archive_entry_mtime(e), Qt::UTC) : QDateTime());
        archive_read_free(r);
        QCOMPARE(times.value("HO-BK.BAK"), first);
        QCOMPARE(times.value("MstDiv.xml"), second);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("named");
        QTest::newRow("parent folder") << QStringList({"ok.xml", "../x"}) << "\"../x\"";
        QTest::newRow("absolute path") << QStringList({"/tmp/x"}) << "\"/tmp/x\"";
        QTest::newRow("folder part") << QStringList({"sub/x"}) << "\"sub/x\"";
        QTest::newRow("backslash parent") << QStringList({"..\\x"}) << "which names a folder"; // the reader turns it to "../x"
        QTest::newRow("one name twice") << QStringList({"ok.xml", "MstDiv.xml", "MstDiv.xml"}) << "\"MstDiv.xml\" twice";
        QTest::newRow("names differing in case") << QStringList({"ok.xml", "MstDiv.xml", "MSTDIV.XML"}) << "\"MSTDIV.XML\" twice";
        QTest::newRow("names differing in blanks") << QStringList({"ok.xml", "MstDiv.xml", "MstDiv.xml "}) << "\"MstDiv.xml \" twice";
    }
    // A hostile entry, or two entries of which a reader could take either, is refused, named, before
    // any file is written: the folder stays as it was.
    void refusals()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QString zip = dir.filePath("bad.zip");
        writeRawZip(zip, names);
        const QString out = dir.filePath("out/in");
        try {
            Archive::extract(zip, out, 1 << 20);
            QFAIL("extracted");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(dir.filePath("out/x")));
        QVERIFY(!QFile::exists(out + "/ok.xml"));
    }

    // Bounded by a ratio, a small archive that unpacks to far more than its size is refused before
    // anything is written, whatever bound of bytes it keeps within; an archive of ordinary ratio, or
    // one that stays within the floor, unpacks.
    void ratioBound_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<bool>("refused");
        const qint64 mb = 1 << 20;
        QTest::newRow("20 MB of zeros, ratio 200") << 20 * mb << 200 << true;
        QTest::newRow("20 MB of zeros, no ratio") << 20 * mb << 0 << false;
        QTest::newRow("8 MB of zeros, within the floor") << 8 * mb << 200 << false;
    }
    void ratioBound()
    {
        QFETCH(qint64, size);
        QFETCH(int, ratio);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("TRXExp.zip"));
        TRY_DB(Archive::write(zip, {zeros(dir.filePath(QStringLiteral("MstReg.xml")), size)}));
        const QString out = dir.filePath(QStringLiteral("TRXImp"));
        try {
            Archive::extract(zip, out, qint64(256) << 20, ratio);
            QVERIFY(!refused);
            QCOMPARE(QFileInfo(QDir(out).filePath(QStringLiteral("MstReg.xml"))).size(), size);
        } catch (const DbError& e) {
            QVERIFY2(refused, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("more than 200 times its own size")), qPrintable(e.message()));
            QCOMPARE(filesIn(out), QStringList());
        }
    }

    // Entries that unpack to more than the caller allows (one entry, or all together) are refused
    // with a message before anything is written; within the bound they come out whole.
    void unpackBound_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<bool>("refused");
        const qint64 mb = 1 << 20;
        QTest::newRow("one entry of 64 MB, bound 16 MB") << QList<qint64>{1000, 64 * mb} << 16 * mb << true;
        QTest::newRow("three of 6 MB, bound 16 MB") << QList<qint64>{6 * mb, 6 * mb, 6 * mb} << 16 * mb << true;
        QTest::newRow("exactly the bound") << QList<qint64>{8 * mb, 8 * mb} << 16 * mb << false;
    }
    void unpackBound()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(qint64, bound);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        QStringList files;
        for (qsizetype i = 0; i < sizes.size(); ++i)
            files << zeros(dir.filePath(QStringLiteral("MstItem%1.xml").arg(i)), sizes.at(i));
        const QString zip = dir.filePath(QStringLiteral("TRXExp.zip"));
        TRY_DB(Archive::write(zip, files));
        QVERIFY(QFileInfo(zip).size() < 1 << 20);
        const QString out = dir.filePath(QStringLiteral("TRXImp"));
        try {
            const QStringList written = Archive::extract(zip, out, bound);
            QVERIFY(!refused);
            QCOMPARE(written.size(), sizes.size());
            for (qsizetype i = 0; i < sizes.size(); ++i)
                QCOMPARE(QFileInfo(QDir(out).filePath(written.at(i))).size(), sizes.at(i));
        } catch (const DbError& e) {
            QVERIFY2(refused, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("unpacks to more than 16 MB")), qPrintable(e.message()));
            QCOMPARE(filesIn(out), QStringList());
        }
    }

    // The read-back compares the entry with its file byte for byte and reads the whole archive: a
    // changed file, a missing entry and damaged data are each refused.
    void verify()
    {
        QTemporaryDir dir;
        QByteArray data(3 << 20, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        const QString bak = writeBytes(dir.filePath(QStringLiteral("2425P0107.BAK")), data);
        const QString other = writeBytes(dir.filePath(QStringLiteral("Notes.txt")), "notes");
        const QString zip = dir.filePath(QStringLiteral("2425P0107.zip"));
        TRY_DB(Archive::write(zip, {other, bak}));
        TRY_DB(Archive::verify(zip, bak));

        QByteArray changed = data;
        changed[changed.size() - 1] = char(changed.back() ^ 1);
        writeBytes(bak, changed);
        QVERIFY_THROWS_EXCEPTION(DbError, Archive::verify(zip, bak));
        writeBytes(bak, data + "x");
        QVERIFY_THROWS_EXCEPTION(DbError, Archive::verify(zip, bak));
        writeBytes(bak, data);
        QVERIFY_THROWS_EXCEPTION(DbError, Archive::verify(zip, writeBytes(dir.filePath(QStringLiteral("Else.BAK")), data)));

        QByteArray bytes = readBytes(zip);
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x55);
        const QString damaged = writeBytes(dir.filePath(QStringLiteral("damaged.zip")), bytes);
        QVERIFY_THROWS_EXCEPTION(DbError, Archive::verify(damaged, bak));
        QVERIFY_THROWS_EXCEPTION(DbError, Archive::entries(damaged));
    }

    // A write the file system refuses half-way (here a file size limit; a full disk alike) fails with
    // the system's reason and leaves the archive that was there as it was.
    void refusedWriteGivesTheReason()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("2425P0107.zip"));
        const QString small = writeBytes(dir.filePath(QStringLiteral("small.BAK")), "small");
        TRY_DB(Archive::write(zip, {small}));
        const QByteArray before = readBytes(zip);
        QByteArray data(4 << 20, Qt::Uninitialized);
        QRandomGenerator(9).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        const QString big = writeBytes(dir.filePath(QStringLiteral("2425P0107.BAK")), data);

        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = 1 << 20;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        QString message;
        try {
            Archive::replaceEntry(zip, big);
        } catch (const DbError& e) {
            message = e.message();
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
        QVERIFY(!message.contains(QStringLiteral("unknown error")));
        QCOMPARE(readBytes(zip), before);
        QCOMPARE(filesIn(dir.path()), (QStringList{QStringLiteral("2425P0107.BAK"), QStringLiteral("2425P0107.zip"), QStringLiteral("small.BAK")}));
    }

    void badInput()
    {
        QTemporaryDir dir;
        const QString notZip = writeBytes(dir.filePath("x.zip"), "this is no archive");
        QVERIFY_THROWS_EXCEPTION(DbError, Archive::entries(notZip));
        QVERIFY_THROWS_EXCEPTION(DbError, Archive::entries(dir.filePath("missing.zip")));
        QVERIFY_THROWS_EXCEPTION(DbError, Archive::write(dir.filePath("y.zip"), {dir.filePath("missing.xml")}));
        QVERIFY(!QFile::exists(dir.filePath("y.zip")));
        const QString a = writeBytes(dir.filePath("a/Same.xml"), "1");
        const QString b = writeBytes(dir.filePath("b/Same.xml"), "2");
        QVERIFY_THROWS_EXCEPTION(DbError, Archive::write(dir.filePath("y.zip"), {a, b}));
    }
};

QTEST_GUILESS_MAIN(TstArchive)
#include "tst_archive.moc"
