/*
 * Turns a table's column descriptions into SQL text and checked, rounded parameters, and reads
 * result values back by kind. The descriptions come from a list in code or, through declared, from
 * the catalog itself. On the way out RowValues::set looks the column up and has bind convert the
 * value, then insertSql, updateSql or insertRows puts the names into a statement; a refused text
 * or figure throws DbError while the row is put together, before its statement runs. On the way in
 * RowReader leans on numberValue and dateValue. claimVersion belongs at the start of a save's
 * transaction, ahead of its other writes.
 */
#include "platform/Columns.h"
#include "platform/Numbers.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tarex {

ColumnTable::ColumnTable(QString table, std::initializer_list<TableColumn> columns)
    : ColumnTable(std::move(table), QList<TableColumn>(columns))
{
}

ColumnTable::ColumnTable(QString table, QList<TableColumn> columns)
    : m_table(std::move(table)), m_columns(std::move(columns))
{
    // Keys are lower-cased, so "ItmCD" and "itmcd" reach one column; were a name listed twice, the
    // later position would take the entry.
    for (int i = 0; i < m_columns.size(); ++i)
        m_index.insert(m_columns[i].name.toLower(), i);
}

// The reference points into the table's own list, so it holds only while the ColumnTable lives.
const TableColumn& ColumnTable::column(const QString& name) const
{
    const auto it = m_index.constFind(name.toLower());
    if (it == m_index.constEnd())
        throw DbError(QStringLiteral("The table %1 has no column %2.").arg(m_table, name));
    return m_columns[*it];
}

QString ColumnTable::selectList(const QString& alias) const
{
    QStringList out;
    for (const TableColumn& c : m_columns)
        out << (alias.isEmpty() ? c.name : alias + QLatin1Char('.') + c.name);
    return out.join(QStringLiteral(", "));
}

QString ColumnTable::selectSql(const QString& where) const
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(selectList(), m_table, where);
}

QString ColumnTable::insertHead(const QStringList& columns) const
{
    // Names become part of the statement's text and cannot be bound as parameters, so the lookup
    // is made just for its throw on an unknown one.
    for (const QString& c : columns)
        column(c); // every name must be one of the table's
    return QStringLiteral("INSERT INTO %1 (%2)").arg(m_table, columns.join(QStringLiteral(", ")));
}

QString ColumnTable::insertSql(const QStringList& columns) const
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return insertHead(columns) + QStringLiteral(" VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The SET marks stand before those in `where`, so the set values must be bound first and the
// condition's after them.
QString ColumnTable::updateSql(const QStringList& columns, const QString& where) const
{
    QStringList sets;
    for (const QString& c : columns)
        sets << column(c).name + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(m_table, sets.join(QStringLiteral(", ")), where);
}

qsizetype characterCount(const QString& text)
{
    // Both counters step together and a surrogate pair moves i once more: "a" plus an emoji is 3
    // units and counts 2. A half without its partner counts as one.
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return n;
}

QString leftCharacters(const QString& text, qsizetype count)
{
    // i is a position in units, n a count of characters. For "a", an emoji and "b" with count 2, i
    // goes 1, then 3, and left(3) keeps the emoji whole. A count of 0 or less gives "".
    qsizetype i = 0;
    for (qsizetype n = 0; n < count && i < text.size(); ++n)
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    return text.left(i);
}

void checkText(const QString& field, const QString& text, int length)
{
    if (text.contains(QChar(0)))
        throw DbError(QStringLiteral("%1 holds a character that cannot be stored (NUL). Nothing was saved.").arg(field));
    // Characters as the user sees them and as the server counts them: a character outside the basic
    // plane (an emoji) is one, not the two halves it takes in the text.
    if (const qsizetype characters = characterCount(text); length > 0 && characters > length)
        throw DbError(QStringLiteral("%1 may hold at most %2 characters (%3 given). Nothing was saved.")
                          .arg(field)
                          .arg(length)
                          .arg(characters));
}

QVariant checkedText(const QString& field, const QString& text, int length)
{
    // A text that is too long is refused rather than shortened; a null one passes the check and is
    // bound as "" below.
    checkText(field, text, length);
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

namespace {
// A figure's bound in the column: the kind's, or the column's own where it keeps less.
double bound(const TableColumn& c, double kindMax) { return c.max > 0 ? std::min(c.max, kindMax) : kindMax; }

// A figure the column can keep alike on both back ends, or DbError naming the field.
double checkedFigure(const TableColumn& c, double v, double max)
{
    // An empty answer from figureFault means the figure may be kept. The test is on the figure as
    // given, before bind rounds it.
    if (const QString fault = figureFault(c.field(), v, max); !fault.isEmpty())
        throw DbError(fault + QStringLiteral(" Nothing was saved."));
    return v;
}
} // namespace

// Missing values differ by kind: a text becomes "", a whole number or a day stays NULL, and a
// quantity or an amount becomes 0 through numberValue. Use bindOrNull where a NULL must survive.
QVariant ColumnTable::bind(const TableColumn& c, const QVariant& v) const
{
    switch (c.kind) {
    case ColumnKind::Text: {
        const QString s = v.isNull() ? QString() : v.toString();
        checkText(c.field(), s, c.length);
        return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
    }
    case ColumnKind::Whole:
        if (v.isNull() || !v.isValid())
            return QVariant(QMetaType(QMetaType::Int));
        // The bound is checked before llround, whose result is unspecified for a figure beyond its
        // range. Halves go away from zero: 2.5 is bound as 3, -2.5 as -3.
        return QVariant(qlonglong(std::llround(checkedFigure(c, numberValue(v), bound(c, 2147483647.0)))));
    case ColumnKind::Qty:
        return roundQty(checkedFigure(c, numberValue(v), bound(c, kMaxQty)));
    case ColumnKind::Amount:
        return roundAmount(checkedFigure(c, numberValue(v), bound(c, kMaxAmount)));
    case ColumnKind::Date: {
        // A timestamp loses its time of day. What gives no valid date is bound as NULL without an
        // error, unlike ShownDate below, which refuses it.
        const QDate d = v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
    }
    case ColumnKind::ShownDate: {
        bool ok = false;
        const QVariant day = shownDateValue(v, &ok);
        if (!ok)
            throw DbError(QStringLiteral("%1 \"%2\" is not a date (dd/mm/yyyy). Nothing was saved.").arg(c.field(), v.toString()));
        return day;
    }
    }
    return v;
}

QVariant ColumnTable::bindOrNull(const TableColumn& c, const QVariant& v) const
{
    if (!v.isNull() && v.isValid())
        return bind(c, v);
    // The NULL carries a type so that the driver knows what kind of parameter it is; quantities
    // and amounts share the Double one at the end.
    switch (c.kind) {
    case ColumnKind::Text:
    case ColumnKind::ShownDate:
        return QVariant(QMetaType(QMetaType::QString));
    case ColumnKind::Whole:
        return QVariant(QMetaType(QMetaType::Int));
    case ColumnKind::Date:
        return QVariant(QMetaType(QMetaType::QDate));
    case ColumnKind::Qty:
    case ColumnKind::Amount:
        break;
    }
    return QVariant(QMetaType(QMetaType::Double));
}

QVariant shownDateValue(const QVariant& v, bool* ok)
{
    *ok = true;
    const QVariant none(QMetaType(QMetaType::QString));
    if (!v.isValid() || v.isNull())
        return none;
    QDate d;
    if (v.metaType().id() == QMetaType::QDate || v.metaType().id() == QMetaType::QDateTime) {
        d = v.metaType().id() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
    } else {
        const QString s = v.toString().trimmed();
        // Only blanks, underscores and slashes mean no day was entered. A half-filled "12/__/____"
        // has digits and "n/a" has letters, so both go on to the parsing and are refused there.
        if (!std::any_of(s.begin(), s.end(), [](QChar ch) { return ch.isDigit(); })
            && std::all_of(s.begin(), s.end(), [](QChar ch) { return ch == u'_' || ch == u'/' || ch == u' '; }))
            return none;
        d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
        // The ISO form is taken alone or with a time set off by T or a blank: "2024-03-05T10:15"
        // becomes "05/03/2024", while "2024-03-0512" is refused instead of being cut to a day.
        if (!d.isValid() && (s.size() == 10 || (s.size() > 10 && (s.at(10) == u'T' || s.at(10) == u' '))))
            d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    }
    if (!d.isValid()) {
        *ok = false;
        return {};
    }
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Both back ends are first read into the same Declared list, and the kinds are then chosen from it
// in one place.
ColumnTable ColumnTable::declared(Db& db, const QString& table)
{
    struct Declared {
        QString name, type;
        int length = 0, precision = 0, scale = 0;
    };
    QList<Declared> found;
    if (db.backend() == Backend::Sqlite) {
        // SQLite hands back the type as it was written, so the sizes are taken out of the text:
        // "numeric(12,3)" gives the type numeric, precision 12 and scale 3, and "varchar(20)" the
        // length 20. A type without brackets does not match and keeps sizes of 0.
        static const QRegularExpression sized(QStringLiteral("^\\s*([A-Za-z ]+?)\\s*\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
        for (const QString& t : db.tables()) {
            if (t.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            for (const QVariantMap& r : db.rows(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {t})) {
                Declared d{r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("type")).toString().toLower()};
                if (const auto m = sized.match(d.type); m.hasMatch()) {
                    d.type = m.captured(1).toLower();
                    // The first number is a text's length or a numeric's precision; both are
                    // filled, and the type decides later which one is used.
                    d.length = d.precision = m.captured(2).toInt();
                    d.scale = m.captured(3).toInt();
                }
                found.append(d);
            }
            break;
        }
    } else {
        // The name is lower-cased because PostgreSQL folds unquoted names that way and this
        // comparison minds case. Sizes that do not apply to a type come back NULL and read as 0.
        for (const QVariantMap& r : db.rows(QStringLiteral("SELECT column_name, data_type, character_maximum_length, numeric_precision, "
                                                           "numeric_scale FROM information_schema.columns WHERE table_schema = "
                                                           "current_schema() AND table_name = ? ORDER BY ordinal_position"),
                                            {table.toLower()}))
            found.append({r.value(QStringLiteral("column_name")).toString(), r.value(QStringLiteral("data_type")).toString().toLower(),
                          r.value(QStringLiteral("character_maximum_length")).toInt(),
                          r.value(QStringLiteral("numeric_precision")).toInt(), r.value(QStringLiteral("numeric_scale")).toInt()});
    }
    // A table that is not there raises no error in either query; it just yields no columns.
    if (found.isEmpty())
        throw DbError(QStringLiteral("The catalog has no table %1.").arg(table));
    QList<TableColumn> columns;
    for (const Declared& d : found) {
        TableColumn c{d.name};
        if (d.type.contains(u"char")) {
            c.length = d.length;
        } else if (d.type.contains(u"int")) {
            c.kind = ColumnKind::Whole;
            if (d.type == u"smallint")
                c.max = 32767;
        } else if (d.type == u"numeric" || d.type == u"decimal") {
            // NUMERIC(12,3) is a quantity up to 999999999.999, NUMERIC(5,0) a whole number up to
            // 99999 and NUMERIC(7,2) an amount up to 99999.99. A bare NUMERIC has precision 0, so
            // it is an amount with no bound of its own, and bind uses the kind's.
            c.kind = d.scale == 3 ? ColumnKind::Qty : d.scale == 0 && d.precision > 0 ? ColumnKind::Whole : ColumnKind::Amount;
            // The whole digits the column keeps, less the rounding's last unit.
            if (d.precision > d.scale)
                c.max = std::pow(10.0, d.precision - d.scale) - std::pow(10.0, -d.scale);
        } else if (d.type == u"date") {
            c.kind = ColumnKind::Date;
        }
        columns.append(c);
    }
    return ColumnTable(table, columns);
}

RowValues& RowValues::set(const QString& column, const QVariant& value)
{
    // The table's own spelling of the name is stored, so setting "itmcd" after "ItmCD" finds the
    // earlier entry instead of adding a second.
    const TableColumn& c = m_table->column(column);
    // A column set again takes the later value.
    if (const qsizetype at = m_names.indexOf(c.name); at >= 0) {
        // Replacing in place keeps the column's first position, which insertRows relies on when it
        // compares the names of rows.
        m_values[at] = m_table->bind(c, value);
        return *this;
    }
    m_names << c.name;
    m_values << m_table->bind(c, value);
    return *this;
}

// With 30 columns a statement takes 4000 / 30 = 133 rows, so 300 rows go as 133, 133 and 34.
// Several statements are one unit only inside a transaction of the caller's.
void insertRows(Db& db, const QList<RowValues>& rows, const QString& tail)
{
    if (rows.isEmpty())
        return;
    const QStringList& names = rows.first().names();
    const int columns = int(names.size());
    // Up to about 4,000 parameters a statement: a document's lines go in one statement (on a server one
    // round trip), and the movement journal's trigger of added rows runs once for them all; on the
    // embedded database too, a 50-line receipt is written in half the time of a statement per row.
    const int perStatement = qMax(1, 4000 / qMax(1, columns));
    // One row's marks, "(?, ?, ?)" for three columns, made once and repeated for each row.
    QString group = QStringLiteral("(?");
    for (int c = 1; c < columns; ++c)
        group += QStringLiteral(", ?");
    group += QLatin1Char(')');
    // The head is made from the table of the first row; every row must set the same columns.
    for (int from = 0; from < rows.size(); from += perStatement) {
        const int to = qMin(int(rows.size()), from + perStatement);
        QStringList groups;
        QVariantList params;
        params.reserve((to - from) * columns);
        for (int r = from; r < to; ++r) {
            // The order of the names counts too: parameters are matched by position, so a row set
            // as b, a under a head of a, b would put its values in the wrong columns.
            if (rows[r].names() != names)
                throw DbError(QStringLiteral("The rows of one insert must set the same columns."));
            groups << group;
            params += rows[r].values();
        }
        // insertSql ends in the marks of a single row; it is cut before VALUES and the groups of
        // this batch are put there. The tail is joined on as it is, so it must bring its own
        // leading blank.
        const QString head = rows.first().insertSql();
        const QString into = head.left(head.indexOf(QStringLiteral(" VALUES (")));
        db.execCount(into + QStringLiteral(" VALUES ") + groups.join(QStringLiteral(", ")) + tail, params);
    }
}

QString changedElsewhereMessage(const QString& what)
{
    return QStringLiteral("%1 was changed on another workstation since you opened it; open it again.").arg(what);
}

// `where` stands in brackets in the UPDATE so that an OR inside it cannot bypass the version test.
// Its parameters come first and the version last, as the marks do.
int claimVersion(Db& db, const QString& table, const QString& where, const QVariantList& params, int loadedVersion,
                 const QString& what)
{
    // On a server a second workstation's claim of the same row waits here for the first one's
    // transaction, then finds the version it wrote and changes nothing.
    const int changed = db.execCount(QStringLiteral("UPDATE %1 SET %2 = %2 + 1 WHERE (%3) AND %2 = ?")
                                         .arg(table, QLatin1String(kVersionColumn), where),
                                     QVariantList(params) << loadedVersion);
    // With version 4 loaded and 4 stored, the row now holds 5 and 5 is returned for the next save.
    // With 5 stored already, no row matches.
    if (changed > 0)
        return loadedVersion + 1;
    // No change has two causes, told apart here without the version test: no such row gives -1, a
    // row with another version throws.
    if (!db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table, where), params).isValid())
        return -1;
    throw DbError(changedElsewhereMessage(what));
}

double numberValue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        break;
    }
    // A decimal given as text (exact numerics of some drivers, or a number SQLite keeps as text):
    // the whole text, exponent and all, read as one number.
    bool ok = false;
    const QString t = v.toString().trimmed();
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d))
        return d;
    return leadingNumber(t);
}

bool RowReader::has(const char* column) const { return m_row.contains(QLatin1String(column)); }

// Names are matched by exact case against lower-cased keys, so pass them in lower case. A column
// not in the result gives an invalid value and reads like a NULL; has tells the two apart.
QVariant RowReader::value(const char* column) const { return m_row.value(QLatin1String(column)); }

bool RowReader::isNull(const char* column) const
{
    const QVariant v = value(column);
    return !v.isValid() || v.isNull();
}

QString RowReader::rawText(const char* column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

QString RowReader::text(const char* column) const { return rawText(column).trimmed(); }

int RowReader::whole(const char* column, int ifNull) const
{
    if (isNull(column))
        return ifNull;
    // Rounds rather than cuts, as bind does for whole numbers: a stored 2.6 reads 3.
    return int(std::llround(numberValue(value(column))));
}

double RowReader::number(const char* column) const { return numberValue(value(column)); }
double RowReader::qty(const char* column) const { return roundQty(number(column)); }
double RowReader::amount(const char* column) const { return roundAmount(number(column)); }

bool RowReader::flag(const char* column) const
{
    if (isNull(column))
        return false;
    const QVariant v = value(column);
    // Compared as text first, since a Boolean result also turns into "true"; what is left is
    // judged as a number.
    if (v.toString().trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    return numberValue(v) != 0;
}

QDate RowReader::date(const char* column) const { return dateValue(value(column)); }

QDate dateValue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Ten characters drop the time of an ISO timestamp text. A "dd/mm/yyyy" text is not ISO and
    // gives a null date, so a ShownDate column cannot be read this way.
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

int isoDayNumber(QByteArrayView t)
{
    // The length is tested first because the indexes below go up to 9.
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        return -1;
    int v = 0;
    // Skips the dashes at 4 and 7: "2024-03-05" builds up 2, 20, 202, 2024 and ends at 20240305.
    // Only digits are checked, not the calendar, so "2024-13-45" gives 20241345.
    for (const int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (t[i] < '0' || t[i] > '9')
            return -1;
        v = v * 10 + (t[i] - '0');
    }
    return v;
}

} // namespace tarex
