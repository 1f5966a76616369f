#pragma once
// What the files of the one class Db (Db.cpp and the Db*.cpp beside it, a concern each) share among
// themselves. Private to src/platform: included by none of the other folders.
#include "platform/Db.h"

#include <QString>

class QSqlError;

namespace tarex {

// The wording of failures (DbWording.cpp).
QString errorText(const QSqlError& err);
bool lostCode(const QString& code);
DbError busyError(Backend backend, const QString& where);
bool fullDisk(const QString& nativeCode, const QString& file);
// A failure the server's client library reports, in the driver's terms: its state code, and its words
// (the server's, else the library's), under `what`.
QSqlError serverError(pg_conn* conn, const pg_result* result, const QString& what);

// The holds that every commit of this thread asks first (Db.cpp; Db::CommitsUnder in DbLocks.cpp).
extern thread_local Db::CommitsUnder* g_commitsUnder;

} // namespace tarex
