#include "platform/DataFolder.h"
#include "platform/DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarex::DataFolder {

QString root()
{
    QString dir = qEnvironmentVariable("TAREX_HOME");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::home().filePath(QStringLiteral(".tarex"));
    QDir d(dir);
    if (!d.exists() && !d.mkpath(QStringLiteral(".")))
        throw DbError(QStringLiteral("The data folder %1 cannot be created.").arg(dir));
    return d.absolutePath();
}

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
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
            f.close();
            return;
        }
        if (!f.exists()) // another process may have created it meanwhile: narrowed below
            throw DbError(QStringLiteral("The file %1 cannot be created: %2").arg(file, f.errorString()));
    }
    // A file an earlier build left open to others is narrowed where its owner may do so.
    if (QFileInfo(file).isFile())
        f.setPermissions(ownerOnly);
}

} // namespace tarex::DataFolder
