// Zip archives: written without folder names, an entry replaced, read back, extracted; entries that
// would reach outside the target folder are refused.
#include "TestFiles.h"
#include "TestSupport.h"
#include "platform/Archive.h"
#include "platform/DbError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
        TRY_DB(written = Archive::extract(zip, out));
        QCOMPARE(written.size(), 4);
        QCOMPARE(readBytes(out + "/MstItem.xml"), allBytes());
        QCOMPARE(readBytes(out + "/MstDiv.xml"), QByteArray("<div>new</div>"));
        QCOMPARE(readBytes(out + "/Empty.xml"), QByteArray());
        QCOMPARE(readBytes(out + "/MstCity.xml"), QByteArray("<city/>"));

        // A new archive over the old one holds only its own files.
        TRY_DB(Archive::write(zip, {added}));
        QCOMPARE(Archive::entries(zip), QStringList({"MstCity.xml"}));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("parent folder") << QStringList({"ok.xml", "../x"});
        QTest::newRow("absolute path") << QStringList({"/tmp/x"});
        QTest::newRow("folder part") << QStringList({"sub/x"});
        QTest::newRow("backslash parent") << QStringList({"..\\x"});
    }
    // A hostile entry is refused before any file is written: the folder stays as it was.
    void refusals()
    {
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        const QString zip = dir.filePath("bad.zip");
        writeRawZip(zip, names);
        const QString out = dir.filePath("out/in");
        QVERIFY_THROWS_EXCEPTION(DbError, Archive::extract(zip, out));
        QVERIFY(!QFile::exists(dir.filePath("out/x")));
        QVERIFY(!QFile::exists(out + "/ok.xml"));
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
