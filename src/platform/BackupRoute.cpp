#include "platform/BackupRoute.h"
#include "platform/Db.h"

#include <QFile>

namespace tarex {

namespace {
thread_local BackupRoute* t_route = nullptr;
} // namespace

BackupRoute::BackupRoute(Take take) : m_take(std::move(take)), m_outer(t_route) { t_route = this; }

BackupRoute::~BackupRoute() { t_route = m_outer; }

void takeBackup(Db& catalog, const QString& file, const std::function<bool()>& stopped)
{
    // The work's own stop is heard before the copy begins and once it is written too: a backup taken
    // after the word goes, as one cut off in the middle does.
    const auto cancelled = [&] {
        return DbError(QStringLiteral("Backup of %1 was cancelled.").arg(catalog.databaseName()), Db::kCancelled);
    };
    if (stopped && stopped())
        throw cancelled();
    if (t_route && t_route->m_take)
        t_route->m_take(catalog, file); // the route's own Cancel stops it too
    else
        catalog.backupTo(file, stopped);
    if (stopped && stopped()) {
        QFile::remove(file);
        throw cancelled();
    }
}

} // namespace tarex
