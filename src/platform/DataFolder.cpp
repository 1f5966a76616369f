/*
 * Settles where the program keeps its data, creates the folders and, on Unix, takes group and
 * other rights off what is in them. The path functions go through root, so the data folder exists
 * and has been narrowed before a path in it is handed out. Secret files found open on the way are
 * gathered in one locked list, which takeExposedSecrets empties.
 */
#include "platform/DataFolder.h"
#include "platform/DbError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace tarex::DataFolder {

namespace {
// Guards g_exposed. It is taken while makeOwnerOnly holds its own lock, so code under this one
// must not call root or path.
QMutex g_exposedLock;
QStringList g_exposed;

// Notes a file of secrets found open to others (once).
void noteExposed(const QString& file)
{
    QMutexLocker guard(&g_exposedLock);
    // The absolute path makes two spellings of one file count once.
    const QString f = QFileInfo(file).absoluteFilePath();
    if (!g_exposed.contains(f))
        g_exposed.append(f);
}

bool holdsSecrets(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    return name == QLatin1String("DRVIN.db") || name == QLatin1String("tarex-settings.ini");
}

// Folders and files of the data folder are narrowed once per process and folder.
void makeOwnerOnly(const QString& dir)
{
    static QMutex lock;
    static QSet<QString> done;
    // Held for the whole walk, so a second thread gets the folder only after the narrowing is
    // finished.
    QMutexLocker guard(&lock);
    if (done.contains(dir))
        return;
    done.insert(dir);
#ifdef Q_OS_UNIX
    ::umask(S_IRWXG | S_IRWXO);
    // The umask above covers files created from now on; this covers those already there.
    const auto narrow = [](const QString& path) {
        const QByteArray p = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(p.constData(), &st) != 0) // gone meanwhile; a link is left as it is
            return;
        if (S_ISDIR(st.st_mode))
            ::chmod(p.constData(), S_IRWXU);
        else if (S_ISREG(st.st_mode)) {
            // Judged by the mode as found: a DRVIN.db of 0644 is noted, then set to 0600.
            if ((st.st_mode & (S_IRWXG | S_IRWXO)) && holdsSecrets(path))
                noteExposed(path);
            ::chmod(p.constData(), S_IRUSR | S_IWUSR);
        }
    };
    narrow(dir);
    // Hidden is needed for dot files, which would otherwise be left out. Linked folders are not
    // entered.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        narrow(it.next());
#else
    Q_UNUSED(dir);
#endif
}
} // namespace

QString root()
{
    // TAREX_HOME wins, then the platform's place for application data, then .tarex in the home
    // folder.
    QString dir = qEnvironmentVariable("TAREX_HOME");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::home().filePath(QStringLiteral(".tarex"));
    QDir d(dir);
    if (!d.exists() && !d.mkpath(QStringLiteral(".")))
        throw DbError(QStringLiteral("The data folder %1 cannot be created.").arg(dir));
    makeOwnerOnly(d.absolutePath());
    return d.absolutePath();
}

// Creates nothing beneath the root; an absolute argument comes back unchanged.
QString path(const QString& relative) { return QDir(root()).filePath(relative); }

QString folder(const QString& relative)
{
    const QString p = path(relative);
    if (!QDir().mkpath(p))
        throw DbError(QStringLiteral("The folder %1 cannot be created.").arg(p));
    return p;
}

QString registryFile() { return path(QStringLiteral("DRVIN.db")); }

QString catalogFile(const QString& catalog)
{
    return QDir(folder(QStringLiteral("Data"))).filePath(catalog + QStringLiteral(".db"));
}

void ownerOnlyFile(const QString& file)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile f(file);
    if (!f.exists()) {
        // NewOnly fails on an existing file, and the rights are given at creation, so a new file
        // is not open to others even briefly.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
            f.close();
            return;
        }
        if (!f.exists()) // another process may have created it meanwhile: narrowed below
            throw DbError(QStringLiteral("The file %1 cannot be created: %2").arg(file, f.errorString()));
    }
    // A file an earlier build left open to others is narrowed where its owner may do so.
    if (QFileInfo(file).isFile()) {
        constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                    | QFileDevice::ReadOther | QFileDevice::WriteOther;
        if (f.permissions() & others)
            noteExposed(file);
        f.setPermissions(ownerOnly);
    }
}

QStringList takeExposedSecrets()
{
    QMutexLocker guard(&g_exposedLock);
    // Emptied in the same step under the lock, so a noted file is handed to one caller only.
    return std::exchange(g_exposed, {});
}

} // namespace tarex::DataFolder
