/*
 * Keeps sums of stock movements per lot, kind, day and year in step with the document tables by
 * means of database triggers. install() makes the tables, drops earlier triggers, rebuilds the
 * sums from the documents and then creates the triggers anew. One SELECT of contributions, built
 * from the expressions of each movement kind, serves both the rebuild and the triggers, so both
 * count a row alike. A trigger books the old state of a changed row with factor -1 and the new
 * state with factor 1. The code builds SQL text, with separate forms for SQLite and PostgreSQL
 * where they differ.
 */
#include "frame/MovementJournal.h"
#include "frame/StockMovementKinds.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tarex::MovementJournal {

namespace {

// The lot's key columns, as the key table holds them, with the value a bulk join compares in place of
// none and the one the key's unique index holds for it.
struct KeyColumn {
    QString name, type, empty, none;
};
const QList<KeyColumn> kKey{
    {QStringLiteral("ItmCD"), QStringLiteral("VARCHAR(100) NOT NULL"), QStringLiteral("''"), {}},
    {QStringLiteral("DepCD"), QStringLiteral("VARCHAR(100)"), QStringLiteral("''"), QStringLiteral("'~'")},
    {QStringLiteral("MfgCD"), QStringLiteral("INTEGER"), QStringLiteral("0"), QStringLiteral("-2147483647")},
    {QStringLiteral("Batch"), QStringLiteral("VARCHAR(100)"), QStringLiteral("''"), QStringLiteral("'~'")},
    {QStringLiteral("Exp"), QStringLiteral("VARCHAR(100)"), QStringLiteral("''"), QStringLiteral("'~'")},
    {QStringLiteral("Mfg"), QStringLiteral("VARCHAR(100)"), QStringLiteral("''"), QStringLiteral("'~'")},
    {QStringLiteral("SRNNo"), QStringLiteral("INTEGER"), QStringLiteral("0"), QStringLiteral("-2147483647")},
    {QStringLiteral("SRNDt"), QStringLiteral("DATE"), QStringLiteral("CAST('0001-01-01' AS DATE)"), QStringLiteral("'0001-01-01'")},
    {QStringLiteral("ARNo"), QStringLiteral("VARCHAR(100)"), QStringLiteral("''"), QStringLiteral("'~'")},
    {QStringLiteral("ARDt"), QStringLiteral("DATE"), QStringLiteral("CAST('0001-01-01' AS DATE)"), QStringLiteral("'0001-01-01'")}};

QStringList keyNames()
{
    QStringList out;
    for (const KeyColumn& c : kKey)
        out << c.name;
    return out;
}

// The tables of a kind: the first of its FROM with its alias, and the joined one with the join's
// condition, when there is one.
struct KindTables {
    QString table, alias, joined, joinedAlias, on;
};

KindTables tablesOf(const MovementKind& k)
{
    // Accepts "Line L" or "Line L JOIN Head H ON L.No = H.No", captured as table, alias, joined
    // table, its alias and the condition. "Line L LEFT JOIN ..." does not fit and ends in the
    // exception below.
    static const QRegularExpression shape(QStringLiteral("^\\s*(\\w+)\\s+(\\w+)(?:\\s+JOIN\\s+(\\w+)\\s+(\\w+)\\s+ON\\s+(.+))?\\s*$"),
                                          QRegularExpression::DotMatchesEverythingOption
                                              | QRegularExpression::CaseInsensitiveOption);
    const auto m = shape.match(k.from);
    // Stopping here is better than going on: a kind left out of the triggers would let its sums
    // drift from the documents unnoticed.
    if (!m.hasMatch())
        throw DbError(QStringLiteral("The movement kind %1 reads its rows in a way the movement journal cannot follow: %2")
                          .arg(k.code, k.from));
    // For a kind of one table the last three captures are empty, and callers test `joined` for
    // that.
    return {m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5)};
}

// Replaces the alias's columns ("L.qty") in an expression by the record's ("NEW.qty").
QString onRecord(const QString& expr, const QString& alias, const QString& record)
{
    QString out = expr;
    // With alias L and record NEW, "L.Qty * H.Rate" becomes "NEW.Qty * H.Rate". The word boundary
    // leaves "XL.Qty" alone. Case matters, so a kind has to write its alias the same way in all
    // its expressions.
    out.replace(QRegularExpression(QStringLiteral("\\b%1\\.(\\w+)").arg(alias)), record + QStringLiteral(".\\1"));
    return out;
}

// The columns of the alias an expression reads.
QSet<QString> columnsOf(const QString& expr, const QString& alias)
{
    QSet<QString> out;
    static QMap<QString, QRegularExpression> patterns;
    auto it = patterns.find(alias);
    if (it == patterns.end())
        it = patterns.insert(alias, QRegularExpression(QStringLiteral("\\b%1\\.(\\w+)").arg(alias)));
    // Lower case makes "Qty" and "qty" one entry; PostgreSQL refuses a column listed twice in
    // UPDATE OF.
    for (auto m = it->globalMatch(expr); m.hasNext();)
        out.insert(m.next().captured(1).toLower());
    return out;
}

// The kind's rows as journal contributions: the lot's key, GNM, VrDate, AcYr and Qty (signed, times
// `factor`), from every row of its tables.
QString contributionColumns(const MovementKind& k, int factor)
{
    QStringList cols;
    // The key is read through the fixed alias L, so each kind has to give that alias to the table
    // that holds the lot's columns.
    for (const QString& c : keyNames())
        cols << QStringLiteral("L.%1 AS %1").arg(c);
    cols << QStringLiteral("'%1' AS GNM").arg(k.code);
    // Date and year are part of the journal's primary key and NOT NULL there, so a missing one
    // needs a fixed value.
    cols << QStringLiteral("COALESCE(%1, '%2') AS VrDate").arg(k.date, kNoDate);
    cols << (k.year.isEmpty() ? QStringLiteral("0") : QStringLiteral("COALESCE(%1, 0)").arg(k.year)) + QStringLiteral(" AS AcYr");
    // Whole numbers make a removal cancel exactly what was added, which floating-point sums would
    // not promise. If the scale were 1000, a quantity of 2.5 with sign -1 would be booked as
    // -2500, and taken out again with factor -1 as 2500.
    cols << QStringLiteral("CAST(ROUND((%1) * (%2) * %3) AS BIGINT) AS Qty")
                .arg(k.sign * factor)
                .arg(k.net.isEmpty() ? k.qty : k.net)
                .arg(kQtyScale);
    return cols.join(QStringLiteral(", "));
}

// The contributions of one changed row of `table` (the record `record`, NEW or OLD), times `factor`:
// the row itself for a kind of one table, the row with its partner rows of the other table for a
// kind of two.
QString rowContributions(const MovementKind& k, const KindTables& t, const QString& table, const QString& record, int factor)
{
    const QString cols = contributionColumns(k, factor);
    QStringList where;
    if (!k.where.isEmpty())
        where << k.where;
    QString from;
    QString alias;
    // The changed row stands in for its own table, and only the other table is left in FROM. With
    // "Line L JOIN Head H ON L.No = H.No", a changed Line row reads "FROM Head H WHERE NEW.No =
    // H.No" and a changed Head row "FROM Line L WHERE L.No = NEW.No". When a line and its head are
    // inserted one after the other, the first finds no partner and the second books the pair, so
    // it counts once.
    if (table.compare(t.table, Qt::CaseInsensitive) == 0) {
        alias = t.alias;
        if (!t.joined.isEmpty()) {
            from = QStringLiteral(" FROM %1 %2").arg(t.joined, t.joinedAlias);
            where.prepend(t.on);
        }
    } else {
        alias = t.joinedAlias;
        from = QStringLiteral(" FROM %1 %2").arg(t.table, t.alias);
        where.prepend(t.on);
    }
    // For a kind of one table there is no FROM at all: the record alone gives one row, or none
    // when the kind's condition fails.
    QString sql = QStringLiteral("SELECT ") + cols + from;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return onRecord(sql, alias, record);
}

QString keyList(const QString& prefix)
{
    QStringList out;
    for (const QString& c : keyNames())
        out << prefix + c;
    return out.join(QStringLiteral(", "));
}

QString sameKey(Backend backend, const QString& keyAlias, const QString& valueAlias)
{
    QStringList out;
    for (const QString& c : keyNames())
        out << sameValue(backend, keyAlias + QLatin1Char('.') + c, valueAlias + QLatin1Char('.') + c);
    return out.join(QStringLiteral(" AND "));
}

// Adds contributions (a SELECT of contributionColumns()) to the journal: their lots' keys first, then
// their quantities into the day's sums.
QStringList addStatements(Backend backend, const QString& contributions)
{
    // The second statement looks up the LotID that the first makes sure of, so their order is
    // fixed. NOT EXISTS skips known lots, and ON CONFLICT DO NOTHING covers a lot another
    // workstation adds in between. In the second, a stored 12 and a contribution of -5 give 7; a
    // sum that comes down to 0 keeps its row. Its WHERE 1 = 1 is for SQLite, whose parser could
    // otherwise take ON CONFLICT after a SELECT for the ON of a join.
    const QString keys = keyList(QString());
    return {QStringLiteral("INSERT INTO %1 (%2) SELECT DISTINCT %3 FROM (%4) C WHERE NOT EXISTS (SELECT 1 FROM %1 K WHERE %5) "
                           "ON CONFLICT DO NOTHING")
                .arg(kKeyTable, keys, keyList(QStringLiteral("C.")), contributions, sameKey(backend, QStringLiteral("K"), QStringLiteral("C"))),
            QStringLiteral("INSERT INTO %1 (LotID, GNM, VrDate, AcYr, Qty) SELECT (SELECT MIN(K.LotID) FROM %2 K WHERE %3), "
                           "C.GNM, C.VrDate, C.AcYr, SUM(C.Qty) FROM (%4) C WHERE 1 = 1 GROUP BY %5, C.GNM, C.VrDate, C.AcYr "
                           "ON CONFLICT (LotID, GNM, VrDate, AcYr) DO UPDATE SET Qty = %1.Qty + excluded.Qty")
                .arg(kMoveTable, kKeyTable, sameKey(backend, QStringLiteral("K"), QStringLiteral("C")), contributions,
                     keyList(QStringLiteral("C.")))};
}

// Each table the kinds read, with the kinds that read it and the columns whose change moves stock.
struct Watched {
    QString table;
    // The pointers lead into the list of movementKinds(), which has to outlive this struct.
    QList<std::pair<const MovementKind*, KindTables>> kinds;
    QSet<QString> columns;
};

QList<Watched> watchedTables()
{
    QList<Watched> out;
    // Finds the table's entry in any letter case or appends one. The reference holds only until
    // the next append, so it must not be kept across calls.
    const auto entry = [&](const QString& table) -> Watched& {
        for (Watched& w : out)
            if (w.table.compare(table, Qt::CaseInsensitive) == 0)
                return w;
        out.append({table, {}, {}});
        return out.last();
    };
    for (const MovementKind& k : movementKinds()) {
        const KindTables t = tablesOf(k);
        const QStringList exprs{t.on, k.where, k.qty, k.net, k.date, k.year};
        QList<std::pair<QString, QString>> both{{t.table, t.alias}};
        if (!t.joined.isEmpty())
            both.append({t.joined, t.joinedAlias});
        // A kind of two tables is entered under both, so a change on either side fires a trigger.
        for (const auto& [table, alias] : both) {
            Watched& w = entry(table);
            w.kinds.append({&k, t});
            for (const QString& e : exprs)
                w.columns += columnsOf(e, alias);
            // The key columns do not appear in the kind's expressions, so they are added here for
            // its first table. Without them, moving a line to another batch would leave its
            // quantity booked on the old lot.
            if (alias == t.alias)
                for (const QString& c : keyNames())
                    w.columns.insert(c.toLower());
        }
    }
    return out;
}

QString triggerName(const QString& table, const QString& event)
{
    // removeTriggers() searches for this prefix, so the two must change together. A table "Lines"
    // with "_ins" gives "plntlotmove_lines_ins".
    return QStringLiteral("plntlotmove_%1%2").arg(table.toLower(), event);
}

// The statements that take the record's contributions out of the journal (factor -1) or put them in.
QStringList recordStatements(Backend backend, const Watched& w, const QString& record, int factor)
{
    QStringList out;
    // Each kind adds two statements, so an update of a table that three kinds read runs twelve:
    // six to take the old row out and six to put the new one in.
    for (const auto& [k, t] : w.kinds)
        out += addStatements(backend, rowContributions(*k, t, w.table, record, factor));
    return out;
}

void createTables(Db& db)
{
    const bool sqlite = db.backend() == Backend::Sqlite;
    QStringList cols{sqlite ? QStringLiteral("LotID INTEGER PRIMARY KEY")
                            : QStringLiteral("LotID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")};
    for (const KeyColumn& c : kKey)
        cols << c.name + QLatin1Char(' ') + c.type;
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(kKeyTable, cols.join(QStringLiteral(", "))));
    // The lookups of sameKey() compare the bare columns, which the unique index below, built on
    // COALESCE expressions, does not offer.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_Lot ON %1 (%2)").arg(kKeyTable, keyList(QString())));
    // One row per lot, also when two workstations add the same new lot at once (an empty key column
    // stands as a value no document holds).
    QStringList unique;
    for (const KeyColumn& c : kKey)
        unique << (c.name == QLatin1String("ItmCD") ? c.name : QStringLiteral("(COALESCE(%1, %2))").arg(c.name, c.none));
    db.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_Key ON %1 (%2)").arg(kKeyTable, unique.join(QStringLiteral(", "))));
    // The primary key is the conflict target named in addStatements(), so the two column lists
    // have to stay the same.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (LotID %2 NOT NULL, GNM VARCHAR(2) NOT NULL, VrDate DATE NOT NULL, "
                           "AcYr INTEGER NOT NULL, Qty BIGINT NOT NULL, PRIMARY KEY (LotID, GNM, VrDate, AcYr))%3")
                .arg(kMoveTable, sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT"),
                     sqlite ? QStringLiteral(" WITHOUT ROWID") : QString()));
}

void createTriggers(Db& db)
{
    const Backend backend = db.backend();
    for (const Watched& w : watchedTables()) {
        QStringList columns(w.columns.begin(), w.columns.end());
        columns.sort();
        // An update that names none of these columns fires nothing, so a column that affects a
        // contribution must be in the list.
        const QString of = columns.join(QStringLiteral(", "));
        // An update books both lists. For a kind with sign 1, changing a quantity from 5 to 8
        // books -5 and then 8, a net 3; changing the batch takes the amount from one lot and gives
        // it to the other.
        const QStringList removeOld = recordStatements(backend, w, QStringLiteral("OLD"), -1);
        const QStringList addNew = recordStatements(backend, w, QStringLiteral("NEW"), 1);
        if (backend == Backend::Sqlite) {
            // SQLite wants a semicolon after every statement of a trigger body, the last one
            // included, which join() alone would not give.
            const auto body = [](const QStringList& statements) { return statements.join(QStringLiteral("; ")) + QLatin1Char(';'); };
            db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
                        .arg(triggerName(w.table, QStringLiteral("_ins")), w.table, body(addNew)));
            db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 END")
                        .arg(triggerName(w.table, QStringLiteral("_upd")), of, w.table, body(removeOld + addNew)));
            db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
                        .arg(triggerName(w.table, QStringLiteral("_del")), w.table, body(removeOld)));
        } else {
            const QString name = triggerName(w.table, {});
            // A PostgreSQL trigger calls a function, so one function serves all three events. OLD
            // has no row at an INSERT and NEW none at a DELETE, hence the two TG_OP tests.
            db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                   "IF TG_OP <> 'INSERT' THEN %2; END IF; IF TG_OP <> 'DELETE' THEN %3; END IF; "
                                   "RETURN NULL; END $$")
                        .arg(name, removeOld.join(QStringLiteral("; ")), addNew.join(QStringLiteral("; "))));
            db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE OF %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                        .arg(name, of, w.table));
        }
    }
}

} // namespace

QString sameValue(Backend backend, const QString& key, const QString& value)
{
    // The test relies on the alias in front of the name; a bare "ItmCD" would get the longer form
    // below.
    if (key.endsWith(QStringLiteral(".ItmCD")))
        return key + QStringLiteral(" = ") + value; // a material code is never empty
    // IS takes two NULLs as equal. With a plain = the comparison would give NULL, and a lot
    // without a batch would never find its own key row.
    if (backend == Backend::Sqlite)
        return key + QStringLiteral(" IS ") + value;
    return QStringLiteral("(%1 = %2 OR (%1 IS NULL AND %2 IS NULL))").arg(key, value);
}

void removeTriggers(Db& db)
{
    if (db.backend() == Backend::Sqlite) {
        // Searches by name and not through watchedTables(), so a trigger on a table that no kind
        // reads any more goes too.
        for (const QVariantMap& r : db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'plntlotmove%'")))
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(r.value(QStringLiteral("name")).toString()));
        return;
    }
    // PostgreSQL trigger names belong to a table, so DROP TRIGGER needs the table as well. The
    // schema test leaves the triggers of other schemas in the same database alone.
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT t.tgname AS name, c.relname AS tbl FROM pg_trigger t JOIN pg_class c "
                                                       "ON c.oid = t.tgrelid WHERE t.tgname LIKE 'plntlotmove%' "
                                                       "AND c.relnamespace = current_schema()::regnamespace")))
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                    .arg(r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("tbl")).toString()));
    // The functions go after the triggers, because PostgreSQL refuses to drop a function that a
    // trigger still uses.
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT p.proname AS name FROM pg_proc p WHERE p.proname LIKE 'plntlotmove%' "
                                                       "AND p.pronamespace = current_schema()::regnamespace")))
        db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(r.value(QStringLiteral("name")).toString()));
}

void refill(Db& db)
{
    const Backend backend = db.backend();
    // The keys are deleted and numbered anew as well, so a LotID read before a refill may mean
    // another lot, or none, afterwards.
    db.exec(QStringLiteral("DELETE FROM ") + kMoveTable);
    db.exec(QStringLiteral("DELETE FROM ") + kKeyTable);
    QStringList all;
    for (const MovementKind& k : movementKinds()) {
        QString sql = QStringLiteral("SELECT ") + contributionColumns(k, 1) + QStringLiteral(" FROM ") + k.from;
        if (!k.where.isEmpty())
            sql += QStringLiteral(" WHERE ") + k.where;
        all << sql;
    }
    // UNION ALL and not UNION: two lines with the same lot, day and quantity of 5 are two
    // movements and have to give 10, while UNION would merge them into one 5.
    const QString rows = all.join(QStringLiteral(" UNION ALL "));
    // DISTINCT takes NULLs as equal, so lines without a batch that agree in the other columns
    // share one key row.
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT DISTINCT %2 FROM (%3) C").arg(kKeyTable, keyList(QString()), rows));
    // A bulk join on the key: each column compared as a value with the empty one standing in for
    // none, and emptiness compared apart (so that a hash join can do it on PostgreSQL).
    QStringList on;
    // For the columns in the COALESCE form, a batch of NULL and one of '' both compare as ''. The
    // IS NULL test then tells them apart, so they remain two lots, just as in the comparison the
    // triggers use.
    for (const KeyColumn& c : kKey) {
        if (backend == Backend::Sqlite || c.name == QLatin1String("ItmCD"))
            on << sameValue(backend, QStringLiteral("K.") + c.name, QStringLiteral("C.") + c.name);
        else
            on << QStringLiteral("COALESCE(K.%1, %2) = COALESCE(C.%1, %2) AND (K.%1 IS NULL) = (C.%1 IS NULL)").arg(c.name, c.empty);
    }
    // No ON CONFLICT is needed: the table was emptied above, and the GROUP BY columns are exactly
    // its primary key.
    db.exec(QStringLiteral("INSERT INTO %1 (LotID, GNM, VrDate, AcYr, Qty) SELECT K.LotID, C.GNM, C.VrDate, C.AcYr, SUM(C.Qty) "
                           "FROM (%2) C JOIN %3 K ON %4 GROUP BY K.LotID, C.GNM, C.VrDate, C.AcYr")
                .arg(kMoveTable, rows, kKeyTable, on.join(QStringLiteral(" AND "))));
}

void install(Db& db)
{
    // The tables come first because the refill and the trigger bodies write to them. The old
    // triggers have to be gone before createTriggers(), as CREATE TRIGGER fails on a name in use.
    // Running this again rebuilds everything, which is also how a changed movement kind reaches
    // the sums and the triggers.
    createTables(db);
    removeTriggers(db);
    refill(db);
    createTriggers(db);
}

} // namespace tarex::MovementJournal
