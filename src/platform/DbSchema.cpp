#include "platform/Db.h"

#include <QRegularExpression>

namespace tarex {

// A line holding nothing but go, in either case and with blanks around it, ends a batch and is
// itself left out. Blank batches are dropped: "a;", "GO", "", "go", "b" as five lines give two
// batches, "a;" and "b".
QStringList Db::splitBatches(const QString& script)
{
    static const QRegularExpression goLine(QStringLiteral("^\\s*go\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList batches;
    QString current;
    const QStringList lines = QString(script).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (goLine.match(line).hasMatch()) {
            if (!current.trimmed().isEmpty())
                batches.append(current.trimmed());
            current.clear();
        } else {
            // The newline taken by the split is put back: splitStatements needs it to see where a
            // -- comment ends.
            current += line + QLatin1Char('\n');
        }
    }
    // The last batch needs no go line after it.
    if (!current.trimmed().isEmpty())
        batches.append(current.trimmed());
    return batches;
}

// Splits a batch into statements at semicolons outside quotes and comments (SQLite runs one
// statement per call; PostgreSQL accepts several, but one at a time gives precise errors).
static QStringList splitStatements(const QString& batch)
{
    QStringList out;
    QString cur;
    bool inSingle = false, inDouble = false, inLineComment = false;
    int blockDepth = 0;
    for (int i = 0; i < batch.size(); ++i) {
        const QChar c = batch.at(i);
        // Past the last character this is a null QChar, which matches none of the two-character
        // marks below.
        const QChar n = i + 1 < batch.size() ? batch.at(i + 1) : QChar();
        if (inLineComment) {
            // The newline stays in the statement, or the SQL on the next line would become part of
            // the comment.
            if (c == QLatin1Char('\n')) inLineComment = false;
            cur += c;
            continue;
        }
        if (blockDepth > 0) {
            // Both characters are taken at once, so the slash that closes this comment cannot also
            // open another one.
            if (c == QLatin1Char('*') && n == QLatin1Char('/')) { --blockDepth; cur += c; cur += n; ++i; continue; }
            cur += c;
            continue;
        }
        if (!inSingle && !inDouble) {
            if (c == QLatin1Char('-') && n == QLatin1Char('-')) { inLineComment = true; cur += c; continue; }
            if (c == QLatin1Char('/') && n == QLatin1Char('*')) { ++blockDepth; cur += c; cur += n; ++i; continue; }
            if (c == QLatin1Char(';')) {
                // The semicolon itself is not kept, and an empty piece is skipped: "a;;b" gives
                // "a" and "b".
                if (!cur.trimmed().isEmpty()) out.append(cur.trimmed());
                cur.clear();
                continue;
            }
        }
        // A doubled quote needs no case of its own: in 'it''s; x' the pair closes and reopens the
        // literal with nothing between, so the semicolon is still inside. Quotes in comments never
        // get here, so the apostrophe in "-- don't" opens nothing.
        if (c == QLatin1Char('\'') && !inDouble) inSingle = !inSingle;
        else if (c == QLatin1Char('"') && !inSingle) inDouble = !inDouble;
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out.append(cur.trimmed());
    // Drop pieces that are only comments.
    QStringList real;
    for (const QString& s : out) {
        QString t;
        for (const QString& l : s.split(QLatin1Char('\n')))
            if (!l.trimmed().startsWith(QStringLiteral("--"))) t += l;
        // The text without its comment lines only decides whether the piece is kept; what is kept
        // is the whole piece, comments included.
        if (!t.trimmed().isEmpty()) real.append(s);
    }
    return real;
}

// No transaction is begun here or in execBatch; a caller that wants the script to take effect as a
// whole has to open one around it.
void Db::execScript(const QString& script)
{
    for (const QString& batch : splitBatches(script))
        execBatch(batch);
}

void Db::execBatch(const QString& batch)
{
    // A script may change the tables a kept statement was planned on.
    dropKept();
    for (const QString& stmt : splitStatements(batch))
        exec(stmt);
}

QStringList Db::tables()
{
    // Asked as any statement is, never through the driver's own listing: a connection the server
    // ended is then opened again as for every other question, where the driver's listing answered
    // "no tables" on it.
    QStringList out;
    // The underscore is escaped because LIKE takes a bare one for any character, which would also
    // hide a table named sqlitex. Views are left out on both backends; on PostgreSQL the kinds r
    // and p are ordinary and partitioned tables.
    const QString sql = m_backend == Backend::Sqlite
                            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
                            : QStringLiteral("SELECT relname AS name FROM pg_class WHERE relnamespace = current_schema()::regnamespace "
                                             "AND relkind IN ('r', 'p')");
    for (const QVariantMap& r : rows(sql))
        out.append(r.value(QStringLiteral("name")).toString().toLower());
    return out;
}

// Works for views as well as tables, unlike tables(). An unknown name gives an empty list, not an
// error, so hasColumn answers false for it.
QStringList Db::columns(const QString& table)
{
    QStringList out;
    if (m_backend == Backend::Sqlite) {
        for (const auto& r : rows(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
            out.append(r.value(QStringLiteral("name")).toString().toLower());
        // Asks again under the spelling the catalog holds. The condition name <> ? leaves out the
        // spelling just tried, so the call cannot repeat itself with the same name.
        if (out.isEmpty()) // pragma_table_info matches the name exactly; try case-insensitively
            for (const QVariantMap& r : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                                                              "AND LOWER(name) = LOWER(?) AND name <> ?"),
                                             {table, table}))
                return columns(r.value(QStringLiteral("name")).toString());
    } else {
        // The name is lowered because PostgreSQL folds unquoted names to lower case when it stores
        // them.
        for (const auto& r : rows(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                                 "WHERE table_schema = current_schema() AND table_name = ? "
                                                 "ORDER BY ordinal_position"),
                                  {table.toLower()}))
            out.append(r.value(QStringLiteral("column_name")).toString().toLower());
    }
    return out;
}

bool Db::hasTable(const QString& table) { return tables().contains(table.toLower()); }

bool Db::hasColumn(const QString& table, const QString& column)
{
    return columns(table).contains(column.toLower());
}

// Gives one line for each column, view, index and trigger, such as "column orders.id integer not
// null key". The two backends word types and indexes differently, so descriptions compare only
// within one backend. Views and triggers appear by name, without their bodies.
QStringList Db::describeSchema()
{
    QStringList out;
    if (m_backend == Backend::Sqlite) {
        const auto tableRows = rows(QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
                                                   "AND name NOT LIKE 'sqlite_%'"));
        for (const auto& t : tableRows) {
            const QString table = t.value(QStringLiteral("name")).toString();
            const QString lt = table.toLower();
            if (t.value(QStringLiteral("type")).toString() == QStringLiteral("view"))
                out.append(QStringLiteral("view ") + lt);
            // "notnull" is quoted because it is also an SQLite operator. pk is the column's place
            // in the primary key, counted from 1, or 0 outside it, so each column of a compound
            // key is marked. One arg call fills every place in a single pass, so a default
            // containing "%1" is left as it is.
            for (const auto& c : rows(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"),
                                      {table}))
                out.append(QStringLiteral("column %1.%2 %3%4%5%6")
                               .arg(lt, c.value(QStringLiteral("name")).toString().toLower(),
                                    c.value(QStringLiteral("type")).toString().toLower(),
                                    c.value(QStringLiteral("notnull")).toInt() ? QStringLiteral(" not null") : QString(),
                                    c.value(QStringLiteral("dflt_value")).isNull()
                                        ? QString()
                                        : QStringLiteral(" default ") + c.value(QStringLiteral("dflt_value")).toString(),
                                    c.value(QStringLiteral("pk")).toInt() ? QStringLiteral(" key") : QString()));
            for (const auto& i : rows(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?)"), {table})) {
                QStringList cols;
                // The order by seqno matters: an index on (a,b) is not the same as one on (b,a).
                for (const auto& ic : rows(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"),
                                           {i.value(QStringLiteral("name"))}))
                    cols.append(ic.value(QStringLiteral("name")).toString().toLower());
                const QString name = i.value(QStringLiteral("name")).toString().toLower();
                // Indexes SQLite makes for keys carry generated names; describe them by their columns.
                out.append(QStringLiteral("index %1 %2(%3)%4")
                               .arg(name.startsWith(QStringLiteral("sqlite_autoindex")) ? QStringLiteral("(key)") : name,
                                    lt, cols.join(QLatin1Char(',')),
                                    i.value(QStringLiteral("unique")).toInt() ? QStringLiteral(" unique") : QString()));
            }
        }
        for (const auto& t : rows(QStringLiteral("SELECT tbl_name, name FROM sqlite_master WHERE type = 'trigger'")))
            out.append(QStringLiteral("trigger %1.%2").arg(t.value(QStringLiteral("tbl_name")).toString().toLower(),
                                                          t.value(QStringLiteral("name")).toString().toLower()));
    } else {
        for (const auto& c : rows(QStringLiteral(
                 "SELECT table_name, column_name, data_type, character_maximum_length, numeric_precision, "
                 "numeric_scale, is_nullable, column_default FROM information_schema.columns "
                 "WHERE table_schema = current_schema()"))) {
            // The size is added only where it was declared: "character varying(20)",
            // "numeric(10,2)". An integer also reports a precision, hence the test for numeric; a
            // numeric without one stays bare.
            QString type = c.value(QStringLiteral("data_type")).toString().toLower();
            if (!c.value(QStringLiteral("character_maximum_length")).isNull())
                type += QStringLiteral("(%1)").arg(c.value(QStringLiteral("character_maximum_length")).toInt());
            else if (type == QStringLiteral("numeric") && !c.value(QStringLiteral("numeric_precision")).isNull())
                type += QStringLiteral("(%1,%2)").arg(c.value(QStringLiteral("numeric_precision")).toInt())
                            .arg(c.value(QStringLiteral("numeric_scale")).toInt());
            out.append(QStringLiteral("column %1.%2 %3%4%5")
                           .arg(c.value(QStringLiteral("table_name")).toString().toLower(),
                                c.value(QStringLiteral("column_name")).toString().toLower(), type,
                                c.value(QStringLiteral("is_nullable")).toString() == QStringLiteral("NO")
                                    ? QStringLiteral(" not null") : QString(),
                                c.value(QStringLiteral("column_default")).isNull()
                                    ? QString()
                                    : QStringLiteral(" default ") + c.value(QStringLiteral("column_default")).toString()));
        }
        for (const auto& v : rows(QStringLiteral("SELECT table_name FROM information_schema.views "
                                                 "WHERE table_schema = current_schema()")))
            out.append(QStringLiteral("view ") + v.value(QStringLiteral("table_name")).toString().toLower());
        // The server's whole definition is used, so uniqueness and column order come with it, and
        // primary keys show here through their indexes.
        for (const auto& i : rows(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = current_schema()")))
            out.append(QStringLiteral("index ") + i.value(QStringLiteral("indexdef")).toString().toLower());
        // Internal triggers, which the server makes itself to enforce constraints such as foreign
        // keys, are left out.
        for (const auto& t : rows(QStringLiteral("SELECT c.relname AS tbl, t.tgname AS name FROM pg_trigger t JOIN pg_class c "
                                                 "ON c.oid = t.tgrelid WHERE NOT t.tgisinternal "
                                                 "AND c.relnamespace = current_schema()::regnamespace")))
            out.append(QStringLiteral("trigger %1.%2").arg(t.value(QStringLiteral("tbl")).toString().toLower(),
                                                          t.value(QStringLiteral("name")).toString().toLower()));
    }
    // The catalogs promise no order for these rows; sorting makes the result depend on the schema
    // alone.
    out.sort();
    return out;
}

} // namespace tarex
