#pragma once
#include "platform/Db.h"

#include <QString>
#include <QVariantList>

namespace tarex::bench {

// A statement run bare, as a database engineer times it in the database's own shell, on the
// connection's own handle (the same session, settings and cache as the program's): on SQLite the
// sqlite3 shell's loop through the C API (prepare, bind, sqlite3_step to the last row, finalize, each
// value taken as its text in SQLite's own buffer as the shell takes it to print), on PostgreSQL a
// statement as psql sends it through libpq (PQexecParams, planned for its values, the whole result
// received as text into libpq's buffer). No value becomes an object of ours. The time (ms) from the
// prepare to the last row, and the rows.
struct BareTime {
    double ms = 0;
    qint64 rows = 0;
};
BareTime bareRun(Db& db, const QString& sql, const QVariantList& params = {});
// The middle of `times` bare runs: a warm statement's time.
double bareMedianMs(Db& db, const QString& sql, const QVariantList& params, int times = 3);
// What bareRun does on the connection's back end, for the printouts.
QString bareRunKind(const Db& db);

// The machine's load over the last minute (/proc/loadavg), printed beside each figure: "load 4.35".
QString machineLoad();

} // namespace tarex::bench
