#include "platform/Volumes.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace tarex::Volumes {

QStringList mounted(bool writable)
{
    QStringList roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        if (!v.isValid() || !v.isReady() || !QFileInfo(root).isReadable())
            continue;
        if (writable && (v.isReadOnly() || !QFileInfo(root).isWritable()))
            continue;
        bool system = false;
        for (const char* prefix : {"/proc", "/sys", "/dev", "/run"})
            system = system || root == QLatin1String(prefix) || root.startsWith(QLatin1String(prefix) + QLatin1Char('/'));
        if (!system && !roots.contains(root))
            roots << root;
    }
    return roots;
}

} // namespace tarex::Volumes
