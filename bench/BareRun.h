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

// The database's own shell printing the statement's rows to `outFile`, as a database engineer times
// it: the sqlite3 shell on the catalog's file, or psql on the catalog on the connection's server,
// started as a process of its own with the statement on its input, run once untimed, then timed by
// the shell's own timer (shellRunKind says what it covers), not the shell's start: psql's to the
// thousandth of a ms; sqlite3's reads whole ms, so it times kShellRepeats runs as one and the time is
// their mean. rows: the lines it printed for one run. Throws DbError when the shell fails.
constexpr int kShellRepeats = 10;
BareTime shellRun(Db& db, const QString& sql, const QVariantList& params, const QString& outFile);
QString shellRunKind(const Db& db);

// The server's own timing of a statement on the connection's session (EXPLAIN (ANALYZE, SUMMARY)
// of its EXECUTE, its "Planning Time" and "Execution Time"), prepared with its values' types as the
// server infers them (as the program sends them, as text): planned for its values at every run
// (`unnamed`: as an unnamed statement is, its parse aside, as the program sent each report's
// statements at every Show before it kept them), and kept prepared, run kKeptRuns times first so
// that the server has chosen its plan for every later run (`kept`, as the program's kept statement
// then runs); and kept with the plan for any values (generic) and the plan for these values
// (custom) forced, to show whether the server's choice costs anything. `keptPlan` names the plan
// the server chose. Each the median of `times` runs. Throws DbError.
struct ServerTime {
    double planMs = 0, execMs = 0;
    double ms() const { return planMs + execMs; }
    QString text() const;
};
struct ServerTimes {
    ServerTime unnamed, kept, generic, custom;
    QString keptPlan;
    QString text() const; // "unnamed plan+exec ms, kept ..., generic ..., custom ..."
};
constexpr int kKeptRuns = 6;
ServerTimes serverTimes(Db& db, const QString& sql, const QVariantList& params, int times = 3);
// What the server's figures depend on: its shared buffers, its huge pages (the setting, and this
// machine's when the server runs here) and the size of the movement journal's key (plntlotmove_pkey;
// on the embedded database the journal's table, ordered by that key, and the catalog file), for a
// figure's line: "shared_buffers 128MB, huge_pages on (this machine's huge pages: Total 100, Free 30,
// Rsvd 10), journal key plntlotmove_pkey 48.1 MB".
QString serverSettings(Db& db);

// The machine's load over the last minute (/proc/loadavg), printed beside each figure: "machine load 4.35".
QString machineLoad();
// The same as a number (-1 when /proc/loadavg cannot be read).
double loadAverage();

} // namespace tarex::bench
