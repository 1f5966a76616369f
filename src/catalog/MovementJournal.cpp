#include "catalog/MovementJournal.h"
#include "catalog/StockMovementKinds.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tarex::MovementJournal {

int kindNumber(QStringView code)
{
    if (code.size() != 2 || !code[0].isLetter() || !code[1].isLetter() || code[0].unicode() > 127 || code[1].unicode() > 127)
        throw DbError(QStringLiteral("The movement kind %1 has no code of two letters the movement journal can keep.").arg(code));
    return code[0].unicode() * 256 + code[1].unicode();
}

QString kindCode(int number)
{
    const QChar first(char16_t(number / 256)), second(char16_t(number % 256));
    if (number < 0 || !first.isLetter() || !second.isLetter() || first.unicode() > 127 || second.unicode() > 127)
        return {};
    return QString(first) + second;
}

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
    static const QRegularExpression shape(QStringLiteral("^\\s*(\\w+)\\s+(\\w+)(?:\\s+JOIN\\s+(\\w+)\\s+(\\w+)\\s+ON\\s+(.+))?\\s*$"),
                                          QRegularExpression::DotMatchesEverythingOption
                                              | QRegularExpression::CaseInsensitiveOption);
    const auto m = shape.match(k.from);
    if (!m.hasMatch())
        throw DbError(QStringLiteral("The movement kind %1 reads its rows in a way the movement journal cannot follow: %2")
                          .arg(k.code, k.from));
    return {m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5)};
}

// Replaces the alias's columns ("L.qty") in an expression by the record's ("NEW.qty").
QString onRecord(const QString& expr, const QString& alias, const QString& record)
{
    QString out = expr;
    out.replace(QRegularExpression(QStringLiteral("\\b%1\\.(\\w+)").arg(alias)), record + QStringLiteral(".\\1"));
    return out;
}

// The columns of the alias an expression reads.
QSet<QString> columnsOf(const QString& expr, const QString& alias)
{
    QSet<QString> out;
    const QRegularExpression column(QStringLiteral("\\b%1\\.(\\w+)").arg(alias));
    for (auto m = column.globalMatch(expr); m.hasNext();)
        out.insert(m.next().captured(1).toLower());
    return out;
}

// The kind's rows as journal contributions: the lot's key, GNM, VrDate, AcYr and Qty (signed, times
// `factor`), from every row of its tables.
QString contributionColumns(const MovementKind& k, int factor)
{
    QStringList cols;
    for (const QString& c : keyNames())
        cols << QStringLiteral("L.%1 AS %1").arg(c);
    cols << QStringLiteral("%1 AS GNM").arg(kindNumber(k.code));
    cols << QStringLiteral("COALESCE(%1, '%2') AS VrDate").arg(k.date, kNoDate);
    cols << (k.year.isEmpty() ? QStringLiteral("0") : QStringLiteral("COALESCE(%1, 0)").arg(k.year)) + QStringLiteral(" AS AcYr");
    cols << QStringLiteral("CAST(ROUND((%1) * (%2) * %3) AS BIGINT) AS Qty")
                .arg(k.sign * factor)
                .arg(k.net.isEmpty() ? k.qty : k.net)
                .arg(kQtyScale);
    return cols.join(QStringLiteral(", "));
}

// The document a kind's row belongs to, as the change log keeps it: its type, division, number and
// date (the log's columns TrnType, DivCD, VrNo, VrDate).
QString documentColumns(const MovementKind& k)
{
    return QStringLiteral("%1, %2, %3, %4")
        .arg(k.trnType)
        .arg(k.division.isEmpty() ? QStringLiteral("''") : k.division, k.number.isEmpty() ? QStringLiteral("0") : k.number, k.date);
}
// Whether a kind's rows are logged as documents: the opening is a lot's, logged with the lot.
bool logsDocuments(const MovementKind& k) { return !k.opening && !k.date.isEmpty(); }
const QString kLoggedDocument = QStringLiteral("TrnType, DivCD, VrNo, VrDate");
const QString kWatchOn = QStringLiteral("EXISTS (SELECT 1 FROM %1)").arg(kChangeWatch);

// Columns `cols` of one changed row of `table` (the record `record`, NEW or OLD) as its kind reads it:
// the row itself for a kind of one table, the row with its partner rows of the other table for a
// kind of two; `more` is a further condition.
QString rowSelect(const MovementKind& k, const KindTables& t, const QString& table, const QString& record, const QString& cols,
                  const QString& more = {})
{
    QStringList where;
    if (!k.where.isEmpty())
        where << k.where;
    if (!more.isEmpty())
        where << more;
    QString from;
    QString alias;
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
    QString sql = QStringLiteral("SELECT ") + cols + from;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return onRecord(sql, alias, record);
}

// The contributions of one changed row, times `factor` (rowSelect).
QString rowContributions(const MovementKind& k, const KindTables& t, const QString& table, const QString& record, int factor)
{
    return rowSelect(k, t, table, record, contributionColumns(k, factor));
}

const KeyColumn& keyColumn(const QString& name)
{
    for (const KeyColumn& c : kKey)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    throw DbError(QStringLiteral("The movement journal's lot key has no column %1.").arg(name));
}

// The condition that a key column (`key`, e.g. "K.SRNDt") holds the same value as `value`, an empty
// value matching an empty one. On the server both sides are compared as the key's unique index
// writes its column, so that the look-up of one lot is a probe of that index (an OR of emptiness is
// not), and their emptiness apart.
QString sameValue(Backend backend, const QString& key, const QString& value)
{
    if (key.endsWith(QStringLiteral(".ItmCD")))
        return key + QStringLiteral(" = ") + value; // a material code is never empty
    if (backend == Backend::Sqlite)
        return key + QStringLiteral(" IS ") + value;
    const QString& none = keyColumn(key.section(QLatin1Char('.'), -1)).none;
    return QStringLiteral("COALESCE(%1, %3) = COALESCE(%2, %3) AND (%1 IS NULL) = (%2 IS NULL)").arg(key, value, none);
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

// The contributions of the rows of `table` one statement added (its transition table `rows`), times
// `factor`: each row as its kind reads it, with its partner rows of the other table for a kind of two.
// `firstSide`: the table is the kind's first.
QString setSelect(const MovementKind& k, const KindTables& t, bool firstSide, const QString& rows, const QString& cols,
                  const QString& more = {})
{
    QString sql = QStringLiteral("SELECT %1 FROM %2 %3").arg(cols, firstSide ? rows : t.table, t.alias);
    if (!t.joined.isEmpty())
        sql += QStringLiteral(" JOIN %1 %2 ON %3").arg(firstSide ? t.joined : rows, t.joinedAlias, t.on);
    QStringList where;
    if (!k.where.isEmpty())
        where << k.where;
    if (!more.isEmpty())
        where << more;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return sql;
}
QString setContributions(const MovementKind& k, const KindTables& t, bool firstSide, const QString& rows, int factor)
{
    return setSelect(k, t, firstSide, rows, contributionColumns(k, factor));
}

// Adds contributions (a SELECT of contributionColumns()) to the journal: their lots' keys first, then
// their quantities into the day's sums. `oneRow`: the SELECT gives one row at most (the changed row of
// a kind's first table), which needs no grouping, and a lot already kept is looked up first. Rows of a
// set go to the key's unique index alone, which passes over a lot already kept whatever the plan: the
// plan of a set's look-up, made once while a new catalog's tables were empty, would otherwise read
// every lot for each row once they have grown.
QStringList addStatements(Backend backend, const QString& contributions, bool oneRow)
{
    const QString same = sameKey(backend, QStringLiteral("K"), QStringLiteral("C"));
    return {QStringLiteral("INSERT INTO %1 (%2) SELECT %3%4 FROM (%5) C%6 ON CONFLICT DO NOTHING")
                .arg(kKeyTable, keyList(QString()), oneRow ? QString() : QStringLiteral("DISTINCT "), keyList(QStringLiteral("C.")),
                     contributions,
                     oneRow ? QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM %1 K WHERE %2)").arg(kKeyTable, same)
                            : QStringLiteral(" WHERE 1 = 1")),
            QStringLiteral("INSERT INTO %1 (LotID, GNM, VrDate, AcYr, Qty) SELECT (SELECT MIN(K.LotID) FROM %2 K WHERE %3), "
                           "C.GNM, C.VrDate, C.AcYr, %4 FROM (%5) C WHERE 1 = 1%6 "
                           "ON CONFLICT (LotID, GNM, VrDate, AcYr) DO UPDATE SET Qty = %1.Qty + excluded.Qty")
                .arg(kMoveTable, kKeyTable, same, oneRow ? QStringLiteral("C.Qty") : QStringLiteral("SUM(C.Qty)"), contributions,
                     oneRow ? QString()
                            : QStringLiteral(" GROUP BY ") + keyList(QStringLiteral("C.")) + QStringLiteral(", C.GNM, C.VrDate, C.AcYr"))};
}

// One kind as a table's trigger sees it: the alias the table has in the kind, whether it is the kind's
// first table (whose changed row gives one contribution at most), and the columns whose change moves
// stock.
struct Watch {
    QString table;
    const MovementKind* kind = nullptr;
    KindTables tables;
    QString alias;
    bool first = true;
    QStringList columns;

    // The record's contributions taken out of the journal (factor -1) or put in.
    QStringList statements(Backend backend, const QString& record, int factor) const
    {
        return addStatements(backend, rowContributions(*kind, tables, table, record, factor), first);
    }
    // The contributions of the rows one statement added (the transition table `rows`).
    QString addedContributions(const QString& rows) const { return setContributions(*kind, tables, first, rows, 1); }
    // The record's document put in the change log while the catalog keeps one ("" : the kind logs none).
    QString logged(const QString& record) const
    {
        if (!logsDocuments(*kind))
            return {};
        return QStringLiteral("INSERT INTO %1 (%2) ").arg(kChangeTable, kLoggedDocument)
               + rowSelect(*kind, tables, table, record, documentColumns(*kind), kWatchOn);
    }
    // The documents of the rows one statement added, put in the change log ("" : none).
    QString addedLogged(const QString& rows) const
    {
        if (!logsDocuments(*kind))
            return {};
        return QStringLiteral("INSERT INTO %1 (%2) ").arg(kChangeTable, kLoggedDocument)
               + setSelect(*kind, tables, first, rows, documentColumns(*kind), kWatchOn);
    }
    // The kind's condition on the record alone ("" : none, or one that reads the other table too), so
    // that a row that moves no stock costs its trigger nothing.
    QString guard(const QString& record) const
    {
        const QString other = first ? tables.joinedAlias : tables.alias;
        if (kind->where.isEmpty() || (!other.isEmpty() && !columnsOf(kind->where, other).isEmpty()))
            return {};
        return onRecord(kind->where, alias, record);
    }
};

QList<Watch> watches()
{
    QList<Watch> out;
    for (const MovementKind& k : movementKinds()) {
        const KindTables t = tablesOf(k);
        const QStringList exprs{t.on, k.where, k.qty, k.net, k.date, k.year, k.number, k.division};
        QList<std::pair<QString, QString>> both{{t.table, t.alias}};
        if (!t.joined.isEmpty())
            both.append({t.joined, t.joinedAlias});
        for (const auto& [table, alias] : both) {
            QSet<QString> columns;
            for (const QString& e : exprs)
                columns += columnsOf(e, alias);
            if (alias == t.alias)
                for (const QString& c : keyNames())
                    columns.insert(c.toLower());
            QStringList sorted(columns.begin(), columns.end());
            sorted.sort();
            out.append({table, &k, t, alias, alias == t.alias, sorted});
        }
    }
    return out;
}

// On the server: the rows an INSERT added, as its statement's trigger reads them, and that trigger's
// event in its name.
const QString kAddedRows = QStringLiteral("plntlotmove_added");
const QString kInsertEvent = QStringLiteral("_ins");

QString triggerName(const QString& table, const QString& code, const QString& event)
{
    return QStringLiteral("plntlotmove_%1%2%3").arg(table.toLower(), code.isEmpty() ? QString() : QStringLiteral("_") + code.toLower(),
                                                     event);
}

} // namespace

void createTables(Db& db)
{
    const bool sqlite = db.backend() == Backend::Sqlite;
    QStringList cols{sqlite ? QStringLiteral("LotID INTEGER PRIMARY KEY")
                            : QStringLiteral("LotID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")};
    for (const KeyColumn& c : kKey)
        cols << c.name + QLatin1Char(' ') + c.type;
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(kKeyTable, cols.join(QStringLiteral(", "))));
    // The embedded database finds a lot by its columns as they are (IS compares empty with empty); the
    // server by the unique index below, which a lot added would otherwise write a third index for.
    if (sqlite)
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_Lot ON %1 (%2)").arg(kKeyTable, keyList(QString())));
    else
        db.exec(QStringLiteral("DROP INDEX IF EXISTS %1_Lot").arg(kKeyTable));
    // One row per lot, also when two workstations add the same new lot at once (an empty key column
    // stands as a value no document holds).
    QStringList unique;
    for (const KeyColumn& c : kKey)
        unique << (c.name == QLatin1String("ItmCD") ? c.name : QStringLiteral("(COALESCE(%1, %2))").arg(c.name, c.none));
    db.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_Key ON %1 (%2)").arg(kKeyTable, unique.join(QStringLiteral(", "))));
    // A server hands a division's lots to the statement in the order it shows them (material, receipt
    // note's date, batch, A.R. number, the texts in the order of their bytes) from this index, as they
    // come, where it sorted every lot of the catalog first: at 150,000 lots 0.25-0.41 s against
    // 0.63-0.79 s, the sort taking 25 MB that each statement's server process took afresh.
    if (!sqlite)
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_Shown ON %1 (ItmCD COLLATE \"C\", SRNDt, Batch COLLATE \"C\", "
                               "ARNo COLLATE \"C\")")
                    .arg(kKeyTable));
    // The journal's rows in its key's order: on the embedded database the table is its key; on a
    // server the key carries the quantity too, so that a statement sums a range of lots from the key
    // alone, lot after lot, without the table's rows (kept in the order they were booked).
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (LotID %2 NOT NULL, GNM SMALLINT NOT NULL, VrDate DATE NOT NULL, "
                           "AcYr INTEGER NOT NULL, Qty DOUBLE PRECISION NOT NULL, PRIMARY KEY (LotID, GNM, VrDate, AcYr)%3)%4")
                .arg(kMoveTable, sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT"),
                     sqlite ? QString() : QStringLiteral(" INCLUDE (Qty)"), sqlite ? QStringLiteral(" WITHOUT ROWID") : QString()));
    // The change log: a changed document (its type, division, number and date) or lot (its key) a row.
    // A log that is kept loses no entry, so the embedded database's next row number always follows the
    // last one written.
    QStringList logged{sqlite ? QStringLiteral("Seq INTEGER PRIMARY KEY")
                              : QStringLiteral("Seq BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"),
                       QStringLiteral("TrnType INTEGER"), QStringLiteral("DivCD VARCHAR(100)"), QStringLiteral("VrNo VARCHAR(100)"),
                       QStringLiteral("VrDate DATE")};
    for (const KeyColumn& c : kKey)
        logged << c.name + QLatin1Char(' ') + QString(c.type).remove(QStringLiteral(" NOT NULL"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(kChangeTable, logged.join(QStringLiteral(", "))));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (StartedOn VARCHAR(16), LogFrom BIGINT)").arg(kChangeWatch));
}

namespace {

// The lot table's own triggers for the change log: every row added, changed or gone, by its key.
const QString kLotTable = QStringLiteral("plntstock");
const QString kLotLogCode = QStringLiteral("lg");

QString loggedLot(const QString& record)
{
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(kChangeTable, keyList(QString()), keyList(record + QLatin1Char('.')));
}

void createLotLogTriggers(Db& db)
{
    if (db.backend() == Backend::Sqlite) {
        const QList<std::pair<QString, QStringList>> events{{QStringLiteral("INSERT"), {QStringLiteral("NEW")}},
                                                            {QStringLiteral("UPDATE"), {QStringLiteral("OLD"), QStringLiteral("NEW")}},
                                                            {QStringLiteral("DELETE"), {QStringLiteral("OLD")}}};
        for (const auto& [event, records] : events) {
            QStringList body;
            for (const QString& r : records)
                body << loggedLot(r) + QLatin1Char(';');
            db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 WHEN %4 BEGIN %5 END")
                        .arg(triggerName(kLotTable, kLotLogCode, QLatin1Char('_') + event.left(3).toLower()), event, kLotTable, kWatchOn,
                             body.join(QLatin1Char(' '))));
        }
        return;
    }
    const QString name = triggerName(kLotTable, kLotLogCode, {});
    db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF %2 THEN "
                           "IF TG_OP <> 'INSERT' THEN %3; END IF; IF TG_OP <> 'DELETE' THEN %4; END IF; "
                           "END IF; RETURN NULL; END $$")
                .arg(name, kWatchOn, loggedLot(QStringLiteral("OLD")), loggedLot(QStringLiteral("NEW"))));
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION %1()")
                .arg(name, kLotTable));
}

void createTriggers(Db& db)
{
    const Backend backend = db.backend();
    const QList<Watch> all = watches();
    if (backend == Backend::Sqlite) {
        // Three triggers per table and kind, each run only for rows of the kind.
        const auto body = [](const QStringList& statements) { return statements.join(QStringLiteral("; ")) + QLatin1Char(';'); };
        const auto when = [](const QStringList& guards) {
            for (const QString& g : guards)
                if (g.isEmpty())
                    return QString();
            return QStringLiteral(" WHEN (") + guards.join(QStringLiteral(") OR (")) + QLatin1Char(')');
        };
        for (const Watch& w : all) {
            const QString oldGuard = w.guard(QStringLiteral("OLD")), newGuard = w.guard(QStringLiteral("NEW"));
            QStringList removeOld = w.statements(backend, QStringLiteral("OLD"), -1);
            QStringList addNew = w.statements(backend, QStringLiteral("NEW"), 1);
            if (const QString logOld = w.logged(QStringLiteral("OLD")); !logOld.isEmpty()) {
                removeOld << logOld;
                addNew << w.logged(QStringLiteral("NEW"));
            }
            db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2%3 BEGIN %4 END")
                        .arg(triggerName(w.table, w.kind->code, QStringLiteral("_ins")), w.table, when({newGuard}), body(addNew)));
            db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3%4 BEGIN %5 END")
                        .arg(triggerName(w.table, w.kind->code, QStringLiteral("_upd")), w.columns.join(QStringLiteral(", ")), w.table,
                             when({oldGuard, newGuard}), body(removeOld + addNew)));
            db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2%3 BEGIN %4 END")
                        .arg(triggerName(w.table, w.kind->code, QStringLiteral("_del")), w.table, when({oldGuard}), body(removeOld)));
        }
        createLotLogTriggers(db);
        return;
    }
    // Per table, one trigger function for the rows a statement adds, run once for the statement over
    // all its rows and every kind they move (a document's lines come in one statement: the journal is
    // then written in two statements, not two per line and kind), and one for each row changed or
    // deleted, each kind's part run only for rows of the kind.
    QStringList tables;
    for (const Watch& w : all)
        if (!tables.contains(w.table, Qt::CaseInsensitive))
            tables << w.table;
    for (const QString& table : tables) {
        QStringList removeOld, addNew, added, addedLogs;
        QSet<QString> columns;
        const auto part = [&](const Watch& w, const QString& record, int factor) {
            QStringList all = w.statements(Backend::Postgres, record, factor);
            if (const QString log = w.logged(record); !log.isEmpty())
                all << log;
            const QString statements = all.join(QStringLiteral("; ")) + QLatin1Char(';');
            const QString guard = w.guard(record);
            return guard.isEmpty() ? statements : QStringLiteral("IF %1 THEN %2 END IF;").arg(guard, statements);
        };
        for (const Watch& w : all) {
            if (w.table.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            removeOld << part(w, QStringLiteral("OLD"), -1);
            addNew << part(w, QStringLiteral("NEW"), 1);
            added << w.addedContributions(kAddedRows);
            if (const QString log = w.addedLogged(kAddedRows); !log.isEmpty())
                addedLogs << log + QLatin1Char(';');
            for (const QString& c : w.columns)
                columns.insert(c);
        }
        QStringList of(columns.begin(), columns.end());
        of.sort();
        const QString name = triggerName(table, {}, {});
        // The look-ups of lots are probes of the key's index whatever the tables' sizes were when the
        // function's plans were made: plans kept from a new catalog's empty tables would read every lot
        // of the key table for each row once it has grown.
        db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SET enable_seqscan = off AS $$ BEGIN "
                               "%2 IF TG_OP = 'UPDATE' THEN %3 END IF; "
                               "RETURN NULL; END $$")
                    .arg(name, removeOld.join(QLatin1Char(' ')), addNew.join(QLatin1Char(' '))));
        db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE OR UPDATE OF %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                    .arg(name, of.join(QStringLiteral(", ")), table));
        const QString onInsert = triggerName(table, {}, kInsertEvent);
        db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SET enable_seqscan = off AS $$ BEGIN %2 "
                               "RETURN NULL; END $$")
                    .arg(onInsert, addStatements(Backend::Postgres, added.join(QStringLiteral(" UNION ALL ")), false)
                                             .join(QStringLiteral("; "))
                                         + QLatin1Char(';') + QLatin1Char(' ') + addedLogs.join(QLatin1Char(' '))));
        db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 REFERENCING NEW TABLE AS %3 FOR EACH STATEMENT EXECUTE FUNCTION %1()")
                    .arg(onInsert, table, kAddedRows));
    }
    createLotLogTriggers(db);
}

} // namespace


void removeTriggers(Db& db)
{
    if (db.backend() == Backend::Sqlite) {
        for (const QVariantMap& r : db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'plntlotmove%'")))
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(r.value(QStringLiteral("name")).toString()));
        return;
    }
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT t.tgname AS name, c.relname AS tbl FROM pg_trigger t JOIN pg_class c "
                                                       "ON c.oid = t.tgrelid WHERE t.tgname LIKE 'plntlotmove%' "
                                                       "AND c.relnamespace = current_schema()::regnamespace")))
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                    .arg(r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("tbl")).toString()));
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT p.proname AS name FROM pg_proc p WHERE p.proname LIKE 'plntlotmove%' "
                                                       "AND p.pronamespace = current_schema()::regnamespace")))
        db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(r.value(QStringLiteral("name")).toString()));
}

namespace {

// Every kind's rows as journal contributions (one material's, when a code is given), with their
// parameters.
std::pair<QString, QVariantList> allContributions(const QString& itemCode)
{
    QStringList all;
    QVariantList params;
    for (const MovementKind& k : movementKinds()) {
        QString sql = QStringLiteral("SELECT ") + contributionColumns(k, 1) + QStringLiteral(" FROM ") + k.from;
        QStringList where;
        if (!k.where.isEmpty())
            where << k.where;
        if (!itemCode.isEmpty()) {
            where << QStringLiteral("L.ItmCD = ?");
            params << itemCode;
        }
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        all << sql;
    }
    return {all.join(QStringLiteral(" UNION ALL ")), params};
}

} // namespace

bool sumsAsItReads(Db& db) { return db.backend() == Backend::Sqlite; }

void refill(Db& db, const QString& itemCode)
{
    const Backend backend = db.backend();
    const QString code = itemCode.trimmed();
    if (code.isEmpty()) {
        db.exec(QStringLiteral("DELETE FROM ") + kMoveTable);
        db.exec(QStringLiteral("DELETE FROM ") + kKeyTable);
    } else {
        db.exec(QStringLiteral("DELETE FROM %1 WHERE LotID IN (SELECT K.LotID FROM %2 K WHERE K.ItmCD = ?)").arg(kMoveTable, kKeyTable),
                {code});
        db.exec(QStringLiteral("DELETE FROM %1 WHERE ItmCD = ?").arg(kKeyTable), {code});
    }
    const auto [rows, params] = allContributions(code);
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT DISTINCT %2 FROM (%3) C").arg(kKeyTable, keyList(QString()), rows), params);
    // A bulk join on the key: each column compared as a value with the empty one standing in for
    // none, and emptiness compared apart (so that a hash join can do it on PostgreSQL).
    QStringList on;
    for (const KeyColumn& c : kKey) {
        if (backend == Backend::Sqlite || c.name == QLatin1String("ItmCD"))
            on << sameValue(backend, QStringLiteral("K.") + c.name, QStringLiteral("C.") + c.name);
        else
            on << QStringLiteral("COALESCE(K.%1, %2) = COALESCE(C.%1, %2) AND (K.%1 IS NULL) = (C.%1 IS NULL)").arg(c.name, c.empty);
    }
    db.exec(QStringLiteral("INSERT INTO %1 (LotID, GNM, VrDate, AcYr, Qty) SELECT K.LotID, C.GNM, C.VrDate, C.AcYr, SUM(C.Qty) "
                           "FROM (%2) C JOIN %3 K ON %4 GROUP BY K.LotID, C.GNM, C.VrDate, C.AcYr")
                .arg(kMoveTable, rows, kKeyTable, on.join(QStringLiteral(" AND "))),
            params);
}

namespace {

// A value of a key or movement column as one text: a date as yyyy-MM-dd, none as "~".
QString cellText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QStringLiteral("~");
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate().toString(Qt::ISODate);
    const QString t = v.toString();
    // A date a back end hands back as text ("2024-04-10" or "2024-04-10T00:00:00").
    static const QRegularExpression day(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:[T ]00:00:00(?:\\.0+)?)?$"));
    if (const auto m = day.match(t); m.hasMatch())
        return m.captured(1);
    return t;
}

// The sums per lot key, kind, day and year of a SELECT with the key columns, GNM, VrDate, AcYr and
// Qty: (lot text, movement text) -> thousandths.
QHash<QString, QHash<QString, qint64>> sumsOf(Db& db, const QString& select, const QVariantList& params)
{
    const QString cols = keyList(QString()) + QStringLiteral(", GNM, VrDate, AcYr");
    QHash<QString, QHash<QString, qint64>> out;
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT %1, SUM(Qty) AS Qty FROM (%2) X GROUP BY %1").arg(cols, select), params)) {
        QStringList lot;
        for (const QString& c : keyNames())
            lot << cellText(m.value(c.toLower()));
        const QString move = QStringList{kindCode(m.value(QStringLiteral("gnm")).toInt()), cellText(m.value(QStringLiteral("vrdate"))),
                                         cellText(m.value(QStringLiteral("acyr")))}
                                 .join(QLatin1Char(' '));
        const qint64 q = qRound64(m.value(QStringLiteral("qty")).toDouble());
        if (q != 0)
            out[lot.join(QChar(0x1f))][move] += q;
    }
    return out;
}

QString lotText(const QString& key)
{
    const QStringList v = key.split(QChar(0x1f));
    QStringList named;
    const QStringList names = keyNames();
    for (int i = 0; i < names.size() && i < v.size(); ++i)
        named << names[i] + QLatin1Char(' ') + v[i];
    return named.join(QStringLiteral(", "));
}

QString thousandths(qint64 q) { return QString::number(double(q) / kQtyScale, 'f', 3); }

} // namespace

QStringList differences(Db& db, const QString& itemCode)
{
    const QString code = itemCode.trimmed();
    const auto [rows, params] = allContributions(code);
    const auto documents = sumsOf(db, rows, params);
    QString journal = QStringLiteral("SELECT %1, J.GNM AS GNM, J.VrDate AS VrDate, J.AcYr AS AcYr, J.Qty AS Qty FROM %2 J JOIN %3 K "
                                     "ON K.LotID = J.LotID")
                          .arg(keyList(QStringLiteral("K.")), kMoveTable, kKeyTable);
    QVariantList journalParams;
    if (!code.isEmpty()) {
        journal += QStringLiteral(" WHERE K.ItmCD = ?");
        journalParams << code;
    }
    const auto kept = sumsOf(db, journal, journalParams);
    QSet<QString> lots;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it)
        lots.insert(it.key());
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        lots.insert(it.key());
    QStringList out;
    QSet<QString> named; // the lots named for their journal
    for (const QString& lot : lots) {
        const QHash<QString, qint64> d = documents.value(lot), j = kept.value(lot);
        QStringList moves = d.keys() + j.keys();
        moves.sort();
        moves.removeDuplicates();
        for (const QString& move : moves) {
            if (d.value(move) == j.value(move))
                continue;
            out << QStringLiteral("The movement journal differs from the documents on the lot of %1: %2 journal %3, documents %4.")
                       .arg(lotText(lot), move, thousandths(j.value(move)), thousandths(d.value(move)));
            named.insert(lot);
            break;
        }
    }
    out.sort();
    return out;
}

void rebuild(Db& db, const QString& itemCode)
{
    Transaction t(db);
    createTables(db);
    refill(db, itemCode);
    t.commit();
}

namespace {
// The triggers the journal needs, by the names the catalog lists them under (lower case).
QStringList expectedTriggers(Backend backend)
{
    QStringList out;
    for (const Watch& w : watches()) {
        if (backend == Backend::Sqlite) {
            for (const char* event : {"_ins", "_upd", "_del"})
                out << triggerName(w.table, w.kind->code, QLatin1String(event));
        } else {
            for (const QString& event : {QString(), kInsertEvent})
                out << triggerName(w.table, {}, event) + QLatin1Char('@') + w.table.toLower();
        }
    }
    if (backend == Backend::Sqlite) {
        for (const char* event : {"_ins", "_upd", "_del"})
            out << triggerName(kLotTable, kLotLogCode, QLatin1String(event));
    } else {
        out << triggerName(kLotTable, kLotLogCode, {}) + QLatin1Char('@') + kLotTable;
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

QSet<QString> presentTriggers(Db& db)
{
    QSet<QString> out;
    if (db.backend() == Backend::Sqlite) {
        for (const QVariantMap& r : db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'")))
            out.insert(r.value(QStringLiteral("name")).toString().toLower());
        return out;
    }
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT t.tgname AS name, c.relname AS tbl FROM pg_trigger t JOIN pg_class c "
                                                       "ON c.oid = t.tgrelid WHERE NOT t.tgisinternal "
                                                       "AND c.relnamespace = current_schema()::regnamespace")))
        out.insert(r.value(QStringLiteral("name")).toString().toLower() + QLatin1Char('@')
                   + r.value(QStringLiteral("tbl")).toString().toLower());
    return out;
}
} // namespace

QStringList missingTriggers(Db& db)
{
    const QSet<QString> present = presentTriggers(db);
    QStringList out;
    for (const QString& name : expectedTriggers(db.backend()))
        if (!present.contains(name))
            out << name.section(QLatin1Char('@'), 0, 0);
    return out;
}

QStringList ensureTriggers(Db& db)
{
    const QStringList missing = missingTriggers(db);
    if (missing.isEmpty())
        return missing;
    Transaction t(db);
    install(db);
    t.commit();
    return missing;
}

void install(Db& db)
{
    // The journal is summed again below in any case: made afresh, it has the columns this program
    // writes (a catalog of an earlier version kept the kind as its text), and a server's table keeps
    // no room of the rows it held, which every statement would read past.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kMoveTable);
    createTables(db);
    removeTriggers(db);
    // The running balances the embedded database once kept beside the journal (per lot, kind and year,
    // and per day), which the statements no longer read.
    for (const char* retired : {"PlntLotRun", "PlntLotBal"})
        db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(retired)));
    refill(db);
    createTriggers(db);
}

} // namespace tarex::MovementJournal
