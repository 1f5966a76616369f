// The data folder and everything in it are its owner's alone: on first run and when an earlier
// build's folder is opened again.
#include "TestSupport.h"
#include "platform/DataFolder.h"
#include "platform/Db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace tarex;
using namespace tarex::test;

namespace {
// The permission bits of a path ("0600"), not following a link.
QString modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("0%1").arg(st.st_mode & 07777, 3, 8, QLatin1Char('0'));
}

void writeFile(const QString& path, int mode)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Points TAREX_HOME at a folder for the life of the object.
class Home {
public:
    explicit Home(const QString& dir) : m_old(qgetenv("TAREX_HOME")) { qputenv("TAREX_HOME", QFile::encodeName(dir)); }
    ~Home() { qputenv("TAREX_HOME", m_old); }

private:
    QByteArray m_old;
};
} // namespace

class TstDataFolder : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    // A new data folder: the folder, a catalog with its journal files, a backup and a PDF.
    void firstRunIsOwnerOnly()
    {
        const QString root = tmp.filePath(QStringLiteral("fresh"));
        Home home(root);
        QCOMPARE(DataFolder::root(), QDir(root).absolutePath());
        TRY_DB(Db::createCatalog(ServerSpec{}, QStringLiteral("fresh2425")));
        const QString catalog = DataFolder::catalogFile(QStringLiteral("fresh2425"));
        {
            std::unique_ptr<Db> db;
            TRY_DB(db = Db::openCatalog(ServerSpec{}, QStringLiteral("fresh2425")));
            TRY_DB(db->exec(QStringLiteral("CREATE TABLE t (n INTEGER)")));
            TRY_DB(db->exec(QStringLiteral("INSERT INTO t (n) VALUES (1)")));
            TRY_DB(db->backupTo(DataFolder::folder(QStringLiteral("Backup")) + QStringLiteral("/fresh.db")));
            // The journal files beside the catalog while it is open.
            for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
                if (QFile::exists(catalog + side))
                    QCOMPARE(modeOf(catalog + side), QStringLiteral("0600"));
        }
        QFile pdf(DataFolder::folder(QStringLiteral("PDF")) + QStringLiteral("/report.pdf"));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.close();

        for (const QString& dir : {root, root + QStringLiteral("/Data"), root + QStringLiteral("/Backup"),
                                   root + QStringLiteral("/PDF")})
            QCOMPARE(modeOf(dir), QStringLiteral("0700"));
        for (const QString& file : {catalog, root + QStringLiteral("/Backup/fresh.db"), pdf.fileName()})
            QCOMPARE(modeOf(file), QStringLiteral("0600"));
    }

    // A folder an earlier build left open to others is narrowed when it is first reached.
    void upgradeNarrowsWhatIsThere()
    {
        const QString root = tmp.filePath(QStringLiteral("older"));
        for (const QString& dir : {QStringLiteral("Data"), QStringLiteral("Backup/2024"), QStringLiteral("PDF")}) {
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + dir));
        }
        const QStringList files{QStringLiteral("Data/old2324.db"), QStringLiteral("Data/old2324.db-wal"),
                                QStringLiteral("Backup/2024/old.zip"), QStringLiteral("PDF/ar.pdf"),
                                QStringLiteral("DRVIN.db")};
        for (const QString& f : files)
            writeFile(root + QLatin1Char('/') + f, 0644);
        for (const QString& dir : {QString(), QStringLiteral("/Data"), QStringLiteral("/Backup"),
                                   QStringLiteral("/Backup/2024"), QStringLiteral("/PDF")})
            QCOMPARE(::chmod(QFile::encodeName(root + dir).constData(), 0755), 0);

        Home home(root);
        DataFolder::root();
        for (const QString& dir : {QString(), QStringLiteral("/Data"), QStringLiteral("/Backup"),
                                   QStringLiteral("/Backup/2024"), QStringLiteral("/PDF")})
            QCOMPARE(modeOf(root + dir), QStringLiteral("0700"));
        for (const QString& f : files)
            QCOMPARE(modeOf(root + QLatin1Char('/') + f), QStringLiteral("0600"));
        // Of these, the registry keeps secrets: it is named once for the start-up to say so.
        QCOMPARE(DataFolder::takeExposedSecrets(), QStringList{QDir(root).absoluteFilePath(QStringLiteral("DRVIN.db"))});
        QVERIFY(DataFolder::takeExposedSecrets().isEmpty());
    }

    // A settings file found open to others when it is next written is narrowed and named once; one
    // that was owner-only is not named.
    void exposedSettingsAreNamed()
    {
        const QString root = tmp.filePath(QStringLiteral("settings"));
        QVERIFY(QDir().mkpath(root));
        Home home(root);
        DataFolder::root();
        DataFolder::takeExposedSecrets();
        const QString settings = root + QStringLiteral("/tarex-settings.ini");
        writeFile(settings, 0640);
        TRY_DB(DataFolder::ownerOnlyFile(settings));
        QCOMPARE(modeOf(settings), QStringLiteral("0600"));
        QCOMPARE(DataFolder::takeExposedSecrets(), QStringList{QFileInfo(settings).absoluteFilePath()});
        TRY_DB(DataFolder::ownerOnlyFile(settings));
        QVERIFY(DataFolder::takeExposedSecrets().isEmpty());
    }
};

QTEST_MAIN(TstDataFolder)
#include "tst_data_folder.moc"
