// Backups of a catalog larger than the memory a backup may take: the monthly backup (twice in the
// month, so that its archive's entry is replaced) and the manual backup stream the catalog through,
// so that the program's peak memory grows by far less than the catalog, and the archive on the
// account, unpacked, restores to the same catalog.
#include "FtpServer.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "frame/MonthlyBackup.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "setup/BackUp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kPassword = QStringLiteral("Big-B4ckup");
// Rows of 1 MB: a catalog of some 64 MB, twice what the backups may add to the program's peak
// memory, so that one holding the catalog, or its archive, fails; a streaming one adds some 13 MB
// whatever the catalog's size (the same for 48 and 160 rows).
constexpr int kRows = 64;
constexpr qint64 kRowBytes = 1 << 20;
constexpr qint64 kMemoryLimit = 32 << 20; // what the backups may add to the program's peak memory

// This process's resident memory and its peak, in bytes, from the kernel's account; the peak can be
// set back to the present.
qint64 statusField(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Rows of 1 MB of random text, which neither back end's storage nor its backup packs much smaller.
void fillBulk(Db& db)
{
    db.exec(QStringLiteral("CREATE TABLE bulkdata (n INTEGER PRIMARY KEY, data TEXT NOT NULL)"));
    QRandomGenerator random(101);
    Transaction t(db);
    QList<quint32> words(kRowBytes * 3 / 4 / 4);
    for (int n = 1; n <= kRows; ++n) {
        random.fillRange(words.data(), words.size());
        const QByteArray row = QByteArray(reinterpret_cast<const char*>(words.constData()), words.size() * 4).toBase64();
        db.exec(QStringLiteral("INSERT INTO bulkdata (n, data) VALUES (?, ?)"), {n, QString::fromLatin1(row)});
    }
    t.commit();
}

// A digest of the bulk rows, read a few at a time.
QByteArray bulkDigest(Db& db)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (int from = 1; from <= kRows; from += 8)
        for (const QVariantMap& r : db.rows(QStringLiteral("SELECT n, data FROM bulkdata WHERE n >= ? AND n < ? ORDER BY n"), {from, from + 8})) {
            h.addData(r.value(QStringLiteral("n")).toString().toUtf8());
            h.addData(r.value(QStringLiteral("data")).toString().toUtf8());
        }
    return h.result().toHex();
}

QStringList otherTables(Db& db)
{
    QStringList t = db.tables();
    t.removeIf([](const QString& name) { return name.compare(QStringLiteral("bulkdata"), Qt::CaseInsensitive) == 0; });
    return t;
}
} // namespace

class TstLargeBackup : public QObject {
    Q_OBJECT
    TempHome home;
    FtpServer server;

private slots:
    void initTestCase()
    {
        server.addUser(QStringLiteral("site"), kPassword);
        QVERIFY2(server.start(), qPrintable(server.error()));
        if (statusField("VmHWM:") < 0 || !resetPeak())
            QSKIP("This system does not report the peak memory of a process.");
    }

    void streamsAndRestores_data() { addBackendRows(); }
    void streamsAndRestores()
    {
        QFETCH(QString, backend);
        RoadCatalog source(backend, QStringLiteral("big"));
        TRY_DB(fillBulk(source.db()));
        const FtpAccount account = server.account(QStringLiteral("site"), kPassword);
        QTemporaryDir volume;
        QTemporaryDir out;

        QVERIFY(resetPeak());
        const qint64 before = statusField("VmRSS:");
        for (const QDate& day : {QDate(2024, 7, 5), QDate(2024, 7, 25)}) {
            const MonthlyBackupResult r = backupAndUploadDatabase(source.db(), QStringLiteral("2425"), StockRoad::kSite, day, account);
            QVERIFY2(r.ok(), qPrintable(r.error));
        }
        TRY_DB(ManualBackup::take(source.db(), volume.path(), QStringLiteral("JULY")));
        const QString uploaded = QDir(server.root()).filePath(QStringLiteral("2425P0107.zip"));
        QStringList unpacked;
        TRY_DB(unpacked = Archive::extract(uploaded, out.path(), qint64(1) << 30));
        const qint64 growth = statusField("VmHWM:") - before;
        qInfo("peak memory grew by %lld MB", growth >> 20);
        QVERIFY2(growth < kMemoryLimit, qPrintable(QStringLiteral("peak memory grew by %1 MB for a catalog of %2 MB")
                                                        .arg(growth >> 20).arg(kRows * kRowBytes >> 20)));
        QCOMPARE(unpacked, QStringList{QStringLiteral("2425P0107.BAK")});
        QVERIFY(QFileInfo(out.filePath(unpacked.first())).size() > kRows * kRowBytes / 2);
        const QString manual = ManualBackup::targetPath(volume.path(), QStringLiteral("JULY"));
        TRY_DB(Archive::verify(manual + QStringLiteral(".zip"), manual + QStringLiteral(".BAK")));

        ScratchCatalog copy(backend, QStringLiteral("bigcopy"));
        TRY_DB(copy.db().restoreFrom(out.filePath(unpacked.first())));
        QCOMPARE(copy.db().describeSchema(), source.db().describeSchema());
        QCOMPARE(tableRows(copy.db(), otherTables(copy.db())), tableRows(source.db(), otherTables(source.db())));
        QCOMPARE(bulkDigest(copy.db()), bulkDigest(source.db()));
    }
};

QTEST_MAIN(TstLargeBackup)
#include "tst_large_backup.moc"
