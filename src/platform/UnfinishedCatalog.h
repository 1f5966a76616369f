#pragma once
#include "platform/Db.h"

#include <QString>
#include <QStringList>

namespace tarex {

// Removes what an interrupted making of a catalog left: on a server, after ending every session still
// on it, the catalog and the staging copy a restore into it makes (Db::restoreFrom); on this
// workstation the catalog's file and the restore's copy beside it. Returns the names of those that
// were there.
QStringList dropUnfinishedCatalog(const ServerSpec& server, const QString& catalog);

} // namespace tarex
