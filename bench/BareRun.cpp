/*
 * Times one SQL statement in several ways: through the database's C library on the program's own
 * connection, through the sqlite3 or psql shell as a separate process, and by PostgreSQL's own
 * EXPLAIN figures. The callers pass the same text with ? marks and the same list of values to
 * each; the marks are numbered where the receiver needs it. Failed statements come back as
 * DbError. The PostgreSQL paths change plan_cache_mode on the shared session and reset it
 * afterwards, so other work must not run on that connection meanwhile. The remaining functions
 * describe the measurements, the server and the machine's load in words for a report.
 */
#include "BareRun.h"
#include "catalog/MovementJournal.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace tarex::bench {

namespace {

// Counted in nanoseconds so that short runs keep their fraction: 1500000 ns is 1.5 ms.
double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Asked before paramText(), which has no way to tell a null from an empty text.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A parameter's text as the drivers bind it: a date as yyyy-MM-dd, a number as its digits.
QByteArray paramText(const QVariant& v)
{
    // Seventeen significant digits bring a double back exactly, at the price of a longer text: 0.1
    // is written 0.10000000000000001. serverParamText() writes reals and truths differently.
    switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QDateTime: return v.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool: return v.toBool() ? "1" : "0";
    default: return v.toString().toUtf8();
    }
}

// "?" marks outside quoted texts as $1, $2, ... (`mark` '$'), or ?1, ?2, ... ('?').
QByteArray numberedMarks(const QString& sql, QChar mark = QLatin1Char('$'))
{
    // Copies the text and replaces each mark as it meets it: "a = ? AND b = '?' AND c = ?" becomes
    // "a = $1 AND b = '?' AND c = $2".
    QString out;
    out.reserve(sql.size() + 64);
    int n = 0;
    bool quoted = false;
    for (const QChar c : sql) {
        // A doubled quote inside a text flips the flag twice and leaves it as it was, so 'it''s ?'
        // stays quoted to its end. Single quotes are all that is tracked.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c == QLatin1Char('?') && !quoted)
            out += mark + QString::number(++n);
        else
            out += c;
    }
    return out.toUtf8();
}

// The driver's handle of the connection, named by its type ("sqlite3*") or the struct it names.
template <typename Handle>
Handle* nativeHandle(Db& db, std::initializer_list<const char*> types)
{
    // The driver keeps ownership: the handle is borrowed and must not be closed here.
    const QVariant h = db.connection().driver()->handle();
    // The variant holds the pointer itself, so constData() is the address of a pointer and is read
    // through once more. The type name is compared first because that cast checks nothing.
    for (const char* type : types)
        if (h.isValid() && qstrcmp(h.typeName(), type) == 0)
            return *static_cast<Handle* const*>(h.constData());
    throw DbError(QStringLiteral("The bare run found no handle of the database's library on the connection (%1)")
                      .arg(QLatin1String(h.typeName())));
}

// Prepares, binds, steps and finalizes within the timed span; making the values' texts is left
// outside it.
BareTime sqliteRun(Db& db, const QString& sql, const QVariantList& params)
{
    sqlite3* handle = nativeHandle<sqlite3>(db, {"sqlite3*"});
    const QByteArray text = sql.toUtf8();
    // Texts are bound with SQLITE_STATIC, which makes SQLite read these bytes in place, so the
    // vector must outlive the statement. It has an entry for each parameter, numbers and nulls
    // too, so that one index serves both lists.
    std::vector<QByteArray> values;
    values.reserve(size_t(params.size()));
    for (const QVariant& v : params)
        values.push_back(paramText(v));
    BareTime out;
    QElapsedTimer clock;
    clock.start();
    sqlite3_stmt* stmt = nullptr;
    // A failed prepare leaves stmt null, so there is nothing to finalize before the throw.
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw DbError(QStringLiteral("Bare statement cannot be prepared: %1").arg(QString::fromUtf8(sqlite3_errmsg(handle))));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        // SQLite counts parameters from 1, the list from 0.
        const int at = i + 1;
        // Whole numbers and reals are bound as such, the rest, dates among them, as text.
        if (isNull(v))
            sqlite3_bind_null(stmt, at);
        else if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong)
            sqlite3_bind_int64(stmt, at, v.toLongLong());
        else if (v.metaType().id() == QMetaType::Double)
            sqlite3_bind_double(stmt, at, v.toDouble());
        else
            sqlite3_bind_text(stmt, at, values[size_t(i)].constData(), int(values[size_t(i)].size()), SQLITE_STATIC);
    }
    // As the shell's loop: each value of each row as its text, in SQLite's own buffer.
    const int columns = sqlite3_column_count(stmt);
    // Kept outside the loop so that the last step's result is still there after the statement is
    // finalized.
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++out.rows;
        // The pointer is dropped on purpose: asking for the text makes SQLite convert the value,
        // which is part of the work being timed.
        for (int c = 0; c < columns; ++c)
            sqlite3_column_text(stmt, c);
    }
    sqlite3_finalize(stmt);
    out.ms = msSince(clock);
    // Checked after finalizing, so a failed run releases its statement too. Any end other than
    // SQLITE_DONE is a failure, and its rows and time are discarded.
    if (rc != SQLITE_DONE)
        throw DbError(QStringLiteral("Bare statement failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(handle))));
    return out;
}

BareTime postgresRun(Db& db, const QString& sql, const QVariantList& params)
{
    // Two names for one type, as the variant may carry the typedef's name or that of the struct
    // behind it.
    PGconn* conn = nativeHandle<PGconn>(db, {"PGconn*", "pg_conn*"});
    const QByteArray text = numberedMarks(sql);
    // `pointers` refers into these texts, so both must live until PQexecParams returns. A null
    // pointer means SQL NULL to libpq, which keeps it apart from an empty text.
    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
    values.reserve(size_t(params.size()));
    for (const QVariant& v : params) {
        values.push_back(isNull(v) ? QByteArray() : paramText(v));
        pointers.push_back(isNull(v) ? nullptr : values.back().constData());
    }
    BareTime out;
    // Planned for its values, as on psql's own session: the program's sessions plan once for any
    // values, an unnamed statement too.
    PQclear(PQexec(conn, "SET plan_cache_mode = force_custom_plan"));
    // Started after the SET and read before the RESET, so neither round trip is counted.
    QElapsedTimer clock;
    clock.start();
    // No parameter types are given, so the server infers them from the statement. The call returns
    // once the whole result has arrived, and the last 0 asks for values as text.
    PGresult* r = PQexecParams(conn, text.constData(), int(params.size()), nullptr, pointers.data(), nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
    out.rows = PQntuples(r);
    // Copied before PQclear, which frees the message with the result.
    const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    out.ms = msSince(clock);
    // Done before the failure is thrown, so that an error does not leave the session on forced
    // custom plans.
    PQclear(PQexec(conn, "RESET plan_cache_mode"));
    if (!ok)
        throw DbError(QStringLiteral("Bare statement failed: %1").arg(error));
    return out;
}

// A parameter as an SQL literal in a shell's script: a number as its digits, NULL, else a quoted text.
QByteArray literal(const QVariant& v)
{
    // Quotes inside a text are doubled: D'or becomes 'D''or'. Dates are quoted too, since unquoted
    // 2024-04-01 would be a subtraction.
    if (isNull(v))
        return "NULL";
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool: return paramText(v);
    default: return "'" + paramText(v).replace('\'', "''") + "'";
    }
}

} // namespace

// Writes a script for the backend's shell, feeds it on standard input, then reads the time from
// what the shell printed and the rows from `outFile`. The shell opens its own connection or file,
// so it does not see uncommitted work of `db`. Both programs must be found on the PATH.
BareTime shellRun(Db& db, const QString& sql, const QVariantList& params, const QString& outFile)
{
    const QSqlDatabase& c = db.connection();
    QString program;
    QStringList args;
    QByteArray script;
    // The statement run into nothing first (the shell reads the catalog's schema and meets its pages),
    // then into the file under the shell's own timer: on SQLite kShellRepeats times on one input line,
    // which the shell times as one, since its timer reads whole milliseconds.
    const bool sqlite = db.backend() == Backend::Sqlite;
    // -bail ends the shell at the first error with a failing exit code, which the check after the
    // run relies on.
    if (sqlite) {
        program = QStringLiteral("sqlite3");
        args << QStringLiteral("-batch") << QStringLiteral("-bail") << c.databaseName();
        for (int i = 0; i < params.size(); ++i)
            script += ".parameter set ?" + QByteArray::number(i + 1) + " " + literal(params[i]) + "\n";
        // Line breaks become spaces because all the repeats have to stand on one input line to be
        // timed as one.
        const QByteArray statement = numberedMarks(sql, QLatin1Char('?')).replace('\n', ' ') + ";";
        // The timer is switched on after the first run, so that run prints no time that could be
        // matched by mistake.
        script += ".output /dev/null\n" + statement + "\n.output " + outFile.toUtf8() + "\n.timer on\n"
                  + statement.repeated(kShellRepeats) + "\n";
    } else {
        // -X skips the user's startup file, whose settings could change the output; ON_ERROR_STOP
        // makes a failed statement show in the exit code. The password is not among the arguments,
        // so psql has to get it by its own means.
        program = QStringLiteral("psql");
        args << QStringLiteral("-X") << QStringLiteral("-q") << QStringLiteral("-v") << QStringLiteral("ON_ERROR_STOP=1")
             << QStringLiteral("-h") << c.hostName() << QStringLiteral("-d") << c.databaseName();
        // Without a port set on the connection the option is left out and psql uses its default;
        // the user name is treated alike.
        if (c.port() > 0)
            args << QStringLiteral("-p") << QString::number(c.port());
        if (!c.userName().isEmpty())
            args << QStringLiteral("-U") << c.userName();
        QByteArrayList values;
        for (const QVariant& v : params)
            values << literal(v);
        // The values are written out as literals, since EXECUTE takes expressions and not bound
        // parameters.
        const QByteArray statement = "EXECUTE bare_rows(" + values.join(", ") + ");\n";
        // \timing is switched on after the first run, so a single time is printed, that of the
        // second.
        script = "PREPARE bare_rows AS " + numberedMarks(sql) + ";\n\\o /dev/null\n" + statement + "\\o " + outFile.toUtf8()
                 + "\n\\timing on\n" + statement;
    }
    QProcess shell;
    shell.start(program, args);
    shell.write(script);
    // Ends the shell's input. Without it the shell would wait for more, and the wait below has no
    // time limit.
    shell.closeWriteChannel();
    const bool done = shell.waitForFinished(-1);
    const QString said = QString::fromLocal8Bit(shell.readAllStandardOutput());
    // A program that could not be started also ends here: waitForFinished() returns false and
    // errorString() says why.
    if (!done || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        throw DbError(QStringLiteral("%1 did not print the rows: %2 %3")
                          .arg(program, shell.errorString(), QString::fromLocal8Bit(shell.readAllStandardError())));
    // "Run Time: real 0.006 user ..." (seconds) or "Time: 5.612 ms".
    static const QRegularExpression sqliteTime(QStringLiteral("Run Time: real ([0-9.]+)")),
        psqlTime(QStringLiteral("Time: ([0-9.]+) ms"));
    // Takes the first time in the output, which is why the first run must go untimed.
    const QRegularExpressionMatch m = (db.backend() == Backend::Sqlite ? sqliteTime : psqlTime).match(said);
    if (!m.hasMatch())
        throw DbError(QStringLiteral("%1 printed no time: %2").arg(program, said.left(200)));
    BareTime out;
    // SQLite reports seconds for all repeats together: 0.060 s over 10 repeats would be 0.060 *
    // 1000 / 10 = 6 ms. psql's figure is already one run in milliseconds.
    out.ms = sqlite ? m.captured(1).toDouble() * 1000 / kShellRepeats : m.captured(1).toDouble();
    // The sqlite3 file holds the rows once per repeat, so 1200 lines from 10 repeats would be 120
    // rows. A file that cannot be opened is not an error; the row count then keeps its starting
    // value.
    QFile printed(outFile);
    if (printed.open(QIODevice::ReadOnly))
        out.rows = printed.readAll().count('\n') / (sqlite ? kShellRepeats : 1);
    return out;
}

// Describes what shellRun() does, so a change to its script or options must be carried over here.
// The single arg() fills both places marked %1.
QString shellRunKind(const Db& db)
{
    return db.backend() == Backend::Sqlite
               ? QStringLiteral("the sqlite3 shell on the catalog's file printing the rows to a file (its list format, "
                                "the values bound by .parameter), after a first run the statement %1 times on one line "
                                "as its .timer reports them (to the ms), divided by %1: the statement run and its rows "
                                "printed")
                     .arg(kShellRepeats)
               : QStringLiteral("psql on the catalog printing the rows to a file (its aligned table; the statement "
                                "prepared, then executed with the values), its second run as its \\timing reports it: "
                                "from sending the statement to its last row received, before psql prints them");
}

BareTime bareRun(Db& db, const QString& sql, const QVariantList& params)
{
    return db.backend() == Backend::Sqlite ? sqliteRun(db, sql, params) : postgresRun(db, sql, params);
}

// Each run prepares the statement anew. A count of 0 or less still gives one run, so there is a
// middle value to take.
double bareMedianMs(Db& db, const QString& sql, const QVariantList& params, int times)
{
    std::vector<double> ms;
    for (int i = 0; i < std::max(1, times); ++i)
        ms.push_back(bareRun(db, sql, params).ms);
    std::sort(ms.begin(), ms.end());
    // With an even count this is the upper of the two middle values: 1, 2, 3 and 9 ms give index
    // 2, so 3 ms. One slow run does not shift it as it would a mean.
    return ms[ms.size() / 2];
}

QString bareRunKind(const Db& db)
{
    // Must be kept in step with sqliteRun() and postgresRun(), whose timed steps it names.
    return db.backend() == Backend::Sqlite
               ? QStringLiteral("bare: the sqlite3 shell's loop through the C API (prepare, bind, step every row, each "
                                "value as its text in SQLite's buffer) on the program's connection")
               : QStringLiteral("bare: libpq's PQexecParams as psql runs a statement (planned for its values, the whole "
                                "result received, no value read) on the program's connection");
}

namespace {
// The value as the program sends it to the server (Db::startRows): a truth as true or false, a real
// at its shortest.
QByteArray serverParamText(const QVariant& v)
{
    // Differs from paramText() in two types: true is "true" and not "1", and 0.1 is "0.1" and not
    // its 17 digits.
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: return paramText(v);
    }
}

// The values in the form libpq takes. The pointers refer into `values`, so the object must live
// through every call that uses them; serverTimes() builds one and uses it throughout.
struct Sent {
    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
    explicit Sent(const QVariantList& params)
    {
        values.reserve(size_t(params.size()));
        for (const QVariant& v : params) {
            values.push_back(isNull(v) ? QByteArray() : serverParamText(v));
            pointers.push_back(isNull(v) ? nullptr : values.back().constData());
        }
    }
};

// Runs one statement on `conn`, its rows' first column in `lines` (when given); throws its failure.
void serverRun(PGconn* conn, const QByteArray& text, const Sent& sent, QStringList* lines = nullptr)
{
    PGresult* r = PQexecParams(conn, text.constData(), int(sent.pointers.size()), nullptr, sent.pointers.data(), nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
    // Reads a NULL as an empty text, as PQgetvalue returns that for it.
    if (ok && lines)
        for (int i = 0; i < PQntuples(r); ++i)
            *lines << QString::fromUtf8(PQgetvalue(r, i, 0));
    const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(r));
    // The rows and the message have been copied out by now; both are freed with the result.
    PQclear(r);
    if (!ok)
        throw DbError(QStringLiteral("The server's timing of a statement failed: %1").arg(error.trimmed()));
}

// EXPLAIN ANALYZE really runs the statement and discards its rows, so sending them to the client
// is not in the figures. `text` is explained at least once, even for a count of 0.
ServerTime explained(PGconn* conn, const QByteArray& text, const Sent& sent, int times)
{
    static const QRegularExpression planning(QStringLiteral("^Planning Time: ([0-9.]+) ms")),
        execution(QStringLiteral("^Execution Time: ([0-9.]+) ms"));
    std::vector<double> plan, exec;
    for (int i = 0; i < std::max(1, times); ++i) {
        QStringList lines;
        serverRun(conn, "EXPLAIN (ANALYZE, SUMMARY) " + text, sent, &lines);
        // Set back for each run; a line the server does not print counts as 0.
        double p = 0, e = 0;
        // The plan comes as one row per line, and the two figures stand in lines such as "Planning
        // Time: 0.312 ms".
        for (const QString& l : std::as_const(lines)) {
            if (const auto m = planning.match(l.trimmed()); m.hasMatch())
                p = m.captured(1).toDouble();
            if (const auto m = execution.match(l.trimmed()); m.hasMatch())
                e = m.captured(1).toDouble();
        }
        plan.push_back(p);
        exec.push_back(e);
    }
    // The two lists are sorted apart, so the medians may come from different runs.
    std::sort(plan.begin(), plan.end());
    std::sort(exec.begin(), exec.end());
    return {plan[plan.size() / 2], exec[exec.size() / 2]};
}
} // namespace

QString ServerTime::text() const
{
    // The three numbers are rounded to two decimals one by one, so the last digit of the total
    // need not match the printed parts.
    return QStringLiteral("%1+%2=%3 ms").arg(planMs, 0, 'f', 2).arg(execMs, 0, 'f', 2).arg(ms(), 0, 'f', 2);
}

QString ServerTimes::text() const
{
    return QStringLiteral("server's planning+execution: unnamed %1, kept prepared (%2 plan) %3; kept with the generic plan %4, "
                          "with the custom plan %5")
        .arg(unnamed.text(), keptPlan, kept.text(), generic.text(), custom.text());
}

// Prepares the statement once under a name, then explains its EXECUTE under four settings: custom
// plans forced, the server's own choice after some runs, generic forced, custom forced. The
// session must be free of other work, since its plan mode changes along the way. `times` is the
// number of runs behind each median.
ServerTimes serverTimes(Db& db, const QString& sql, const QVariantList& params, int times)
{
    ServerTimes out;
    // Other backends get the result as it was created, with no figures measured.
    if (db.backend() != Backend::Postgres)
        return out;
    PGconn* conn = nativeHandle<PGconn>(db, {"PGconn*", "pg_conn*"});
    const QByteArray text = numberedMarks(sql);
    const Sent sent(params);
    // Counts over the whole program, so a name is not used twice on a session: bench_timed1, then
    // bench_timed2.
    static int named = 0;
    const QByteArray name = "bench_timed" + QByteArray::number(++named);
    // No parameter types are given; the server works them out, and they are read back below.
    PGresult* r = PQprepare(conn, name.constData(), text.constData(), 0, nullptr);
    const bool prepared = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString error = QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    // Thrown before the try block, as there is no prepared statement to drop yet.
    if (!prepared)
        throw DbError(QStringLiteral("The server's timing of a statement failed: %1").arg(error.trimmed()));
    const Sent none(QVariantList{});
    try {
        // EXPLAIN takes no parameters of its own: the values go into its EXECUTE as the server's
        // quoted literals, of the types the server gave the statement's places.
        QStringList types;
        // unnest keeps the array's order, so entry 0 is the type of $1.
        serverRun(conn, "SELECT unnest(parameter_types)::text FROM pg_prepared_statements WHERE name = '" + name + "'", none, &types);
        QStringList places;
        for (size_t i = 0; i < sent.pointers.size(); ++i) {
            QString value = QStringLiteral("NULL");
            // PQescapeLiteral adds the quotes itself and allocates its result, which has to go
            // back through PQfreemem.
            if (const char* v = sent.pointers[i]) {
                char* quoted = PQescapeLiteral(conn, v, std::strlen(v));
                value = QString::fromUtf8(quoted);
                PQfreemem(quoted);
            }
            // A date goes in as CAST('2024-04-01' AS date), so the literal has the type the plan
            // was made for. If the server listed fewer types than there are values, the rest are
            // cast to text.
            places << QStringLiteral("CAST(%1 AS %2)").arg(value, types.value(int(i), QStringLiteral("text")));
        }
        // EXECUTE with empty brackets is a syntax error, so without values they are left out.
        const QByteArray execute = "EXECUTE " + name + (places.isEmpty() ? QByteArray() : "(" + places.join(QStringLiteral(", ")).toUtf8() + ")");
        // Planned for its values at every run, as an unnamed statement is (its parse aside).
        serverRun(conn, "SET plan_cache_mode = force_custom_plan", none);
        out.unnamed = explained(conn, execute, none, times);
        // Gives the choice back to the session's own mode, which the kept runs below are meant to
        // show.
        serverRun(conn, "RESET plan_cache_mode", none);
        // In its automatic mode PostgreSQL uses custom plans for the first five executions and
        // then compares their cost with a generic plan, so the statement is run before the kept
        // figures are taken.
        for (int i = 0; i < kKeptRuns; ++i) {
            PGresult* run = PQexecPrepared(conn, name.constData(), int(sent.pointers.size()), sent.pointers.data(), nullptr, nullptr, 0);
            PQclear(run);
        }
        QStringList generic;
        serverRun(conn, "SELECT generic_plans FROM pg_prepared_statements WHERE name = '" + name + "'", none, &generic);
        out.kept = explained(conn, execute, none, times);
        QStringList genericAfter;
        serverRun(conn, "SELECT generic_plans FROM pg_prepared_statements WHERE name = '" + name + "'", none, &genericAfter);
        // The counter is read on both sides of the timed runs: 3 before and 8 after means generic,
        // 3 and 3 means custom. One generic plan among the runs is enough for the first name.
        out.keptPlan = genericAfter.value(0).toInt() > generic.value(0).toInt() ? QStringLiteral("generic") : QStringLiteral("custom");
        serverRun(conn, "SET plan_cache_mode = force_generic_plan", none);
        out.generic = explained(conn, execute, none, times);
        serverRun(conn, "SET plan_cache_mode = force_custom_plan", none);
        out.custom = explained(conn, execute, none, times);
        serverRun(conn, "RESET plan_cache_mode", none);
    } catch (...) {
        // Plain PQexec with its result dropped, because a throw from the clean-up would replace
        // the failure being reported.
        PQclear(PQexec(conn, "RESET plan_cache_mode"));
        PQclear(PQexec(conn, ("DEALLOCATE " + name).constData()));
        throw;
    }
    PQclear(PQexec(conn, ("DEALLOCATE " + name).constData()));
    return out;
}

namespace {
// The server's huge_pages setting and, when the server runs on this machine (a local socket or a
// loopback address), this machine's huge pages, from which whether it got them shows: pages taken
// (Total less Free) or reserved (Rsvd) while it runs.
QString hugePages(Db& db)
{
    // The setting is what the server was told, not whether it got the pages; that is why the
    // machine's counts are added where they can be read.
    QString out = QStringLiteral("huge_pages ") + db.scalar(QStringLiteral("SHOW huge_pages")).toString();
    // inet_server_addr() is NULL over a local socket, which arrives here as an empty text.
    const QString address = db.scalar(QStringLiteral("SELECT COALESCE(host(inet_server_addr()), '')")).toString();
    // For a server elsewhere this machine's counts would say nothing about it, so the setting goes
    // out alone.
    if (!(address.isEmpty() || address == QStringLiteral("::1") || address.startsWith(QStringLiteral("127."))))
        return out;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return out;
    // "HugePages_" is 10 characters long, so "HugePages_Total:" loses its colon and that prefix
    // and is shown as "Total" with its count.
    QStringList pages;
    for (const QByteArray& line : meminfo.readAll().split('\n'))
        for (const char* field : {"HugePages_Total:", "HugePages_Free:", "HugePages_Rsvd:"})
            if (line.startsWith(field))
                pages << QString::fromLatin1(field).chopped(1).mid(10) + QLatin1Char(' ') + QString::fromLatin1(line.mid(qsizetype(strlen(field)))).trimmed();
    if (!pages.isEmpty())
        out += QStringLiteral(" (this machine's huge pages: ") + pages.join(QStringLiteral(", ")) + QLatin1Char(')');
    return out;
}
} // namespace

QString serverSettings(Db& db)
{
    // The journal's key: its primary key's index on a server (the statement sums from it alone), the
    // table itself on the embedded database (one without row numbers, ordered by its key).
    const QString table = MovementJournal::kMoveTable.toLower();
    // PostgreSQL folds unquoted names to lower case and names a primary key's index after the
    // table with _pkey, hence the lowered name.
    if (db.backend() == Backend::Postgres) {
        const QString buffers = db.scalar(QStringLiteral("SHOW shared_buffers")).toString();
        const QString key = table + QStringLiteral("_pkey");
        // The size comes in bytes and is divided by 1048576: 52428800 is 50.0 MB.
        const double keyMb = db.scalar(QStringLiteral("SELECT pg_relation_size(CAST(? AS regclass))"), {key}).toDouble() / (1 << 20);
        return QStringLiteral("shared_buffers %1, %2, journal key %3 %4 MB").arg(buffers, hugePages(db), key).arg(keyMb, 0, 'f', 1);
    }
    // Pages times page size gives the file's size: 25600 pages of 4096 bytes are 100.0 MB.
    const double pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toDouble();
    const double fileMb = db.scalar(QStringLiteral("PRAGMA page_count")).toDouble() * pageSize / (1 << 20);
    // Stays "?" when dbstat cannot be queried, so that a missing figure does not stop the report.
    QString keyText = QStringLiteral("?");
    try {
        keyText = QString::number(db.scalar(QStringLiteral("SELECT SUM(pgsize) FROM dbstat WHERE lower(name) = ?"), {table}).toDouble() / (1 << 20),
                                  'f', 1);
    } catch (const DbError&) { // SQLite built without its page statistics
    }
    // The page cache figure is fixed text and is not asked of the connection.
    return QStringLiteral("page cache 16 MB, journal key %1 %2 MB, catalog file %3 MB").arg(MovementJournal::kMoveTable, keyText).arg(fileMb, 0, 'f', 1);
}

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    // The first number in the file is the one-minute average: "0.52 0.58 0.59 1/389 4242" gives
    // 0.52. A load cannot be negative, so -1 stands for a file that cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

QString machineLoad()
{
    const double load = loadAverage();
    // Turns that -1 into a question mark, so a report does not show it as a measured load.
    return load < 0 ? QStringLiteral("machine load ?") : QStringLiteral("machine load %1").arg(load, 0, 'f', 2);
}

} // namespace tarex::bench
