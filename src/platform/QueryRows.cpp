/*
 * Reads a query's rows by column position along one of three routes, chosen in the constructor: a
 * server's rows streamed through libpq (m_streamed), the driver's own query when the parameters
 * cannot be streamed (m_query alone), or SQLite's statement stepped directly (m_stmt, with m_query
 * keeping it alive). Each reader method tests for its route first and takes a short cut where the
 * stored type allows it; otherwise it goes through value(), which gives what the driver would
 * give. Columns are looked up with at(), and values may be read only after next() has returned
 * true.
 */
#include "platform/QueryRows.h"
#include "platform/Columns.h" // numberValue, dateValue
#include "platform/Numbers.h"

#include <QSqlDriver>
#include <QSqlRecord>
#include <QSqlResult>
#include <charconv>
#include <cmath>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace tarex {

namespace {

// Ends every SQLite failure. The message is taken first, because later calls on the connection may
// replace it. The statement is then reset and unbound here, since a throw from the constructor
// never reaches the destructor and the kept statement will be used again.
[[noreturn]] void sqliteFailed(sqlite3_stmt* stmt, int code, const QString& what, const QString& sql)
{
    sqlite3* handle = sqlite3_db_handle(stmt);
    const QString message = QStringLiteral("%1: %2\n[%3]").arg(what, QString::fromUtf8(sqlite3_errmsg(handle)), sql.simplified().left(300));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    throw DbError(message, QString::number(code));
}

// Whether the driver binds the value as NULL: an invalid or null variant, or a null text, byte array
// or date.
bool nullParam(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // In Qt 6 a variant holding a null QString or QDate is not itself null, so the value inside
    // has to be asked as well.
    switch (v.metaType().id()) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDate: return static_cast<const QDate*>(v.constData())->isNull();
    case QMetaType::QDateTime: return static_cast<const QDateTime*>(v.constData())->isNull();
    default: return false;
    }
}

// Binds a parameter as the SQLite driver binds it: whole numbers and doubles as such, a byte array as
// a blob, a date and time in ISO form with milliseconds, anything else as its text.
int bindParam(sqlite3_stmt* stmt, int place, const QVariant& v)
{
    if (nullParam(v))
        return sqlite3_bind_null(stmt, place);
    const auto bindText = [&](const QString& t) {
        // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite take its
        // own copy, needed because the text is often a temporary that is gone before the statement
        // is stepped.
        return sqlite3_bind_text16(stmt, place, t.utf16(), int(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    };
    switch (v.metaType().id()) {
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob(stmt, place, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool: return sqlite3_bind_int(stmt, place, v.toInt());
    case QMetaType::Double: return sqlite3_bind_double(stmt, place, v.toDouble());
    // An unsigned value goes in as 64 bits because 4000000000, for one, does not fit a signed
    // 32-bit int.
    case QMetaType::UInt:
    case QMetaType::LongLong: return sqlite3_bind_int64(stmt, place, v.toLongLong());
    case QMetaType::QDateTime: return bindText(v.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime: return bindText(v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    default: return bindText(v.toString());
    }
}

// A column's name as the driver gives it: without quotes, and without a table's name before it.
QString columnName(const QString& raw)
{
    // The quotes go first, then everything up to the last point: a."Qty" becomes Qty.
    QString name = raw;
    name.remove(QLatin1Char('"'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

// The server's types of columns (pg_type's numbers) that the row readers tell apart.
enum ServerType : unsigned {
    kBool = 16, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
    kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184,
    kNumeric = 1700
};

bool textType(unsigned t) { return t == kText || t == kVarchar || t == kBpchar || t == kName || t == kChar; }
bool wholeType(unsigned t) { return t == kInt2 || t == kInt4 || t == kInt8 || t == kOid; }
bool numberType(unsigned t) { return wholeType(t) || t == kFloat4 || t == kFloat8 || t == kNumeric; }

} // namespace

// The name map is filled with lower-cased names, which is what makes at() blind to case. Where two
// columns share a name, the later one replaces the earlier in the map.
QueryRows::QueryRows(Db& db, const QString& sql, const QVariantList& params) : m_sql(sql)
{
    if (db.backend() != Backend::Sqlite && Db::streams(params)) {
        m_row = db.startRows(sql, params, &m_stream);
        m_streamed = &db;
        // Any other status here means the query gave no rows. The result still describes its
        // columns, so at() works on an empty answer too.
        if (PQresultStatus(m_row) == PGRES_SINGLE_TUPLE)
            takeAhead();
        const int n = PQnfields(m_row);
        m_at.reserve(n);
        m_types.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            m_at.insert(QString::fromUtf8(PQfname(m_row, i)).toLower(), i);
            m_types.push_back(PQftype(m_row, i));
        }
        // One slot for each column, which bytes() fills by index. The SQLite route needs none, as
        // bytes() returns SQLite's own memory there.
        m_bytes.resize(n);
        return;
    }
    if (db.backend() != Backend::Sqlite) {
        m_query = db.keptForReading(sql, params);
        const QSqlRecord r = m_query->record();
        m_at.reserve(r.count());
        for (int i = 0; i < r.count(); ++i)
            m_at.insert(r.fieldName(i).toLower(), i);
        m_bytes.resize(r.count());
        return;
    }
    m_query = db.keptPrepared(sql);
    const QVariant handle = m_query->result()->handle();
    // The handle is a variant holding the driver's statement pointer; its type name is compared
    // before the cast, since reading another type through it would be undefined.
    m_stmt = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0 ? *static_cast<sqlite3_stmt* const*>(handle.constData())
                                                                                     : nullptr;
    if (!m_stmt)
        throw DbError(QStringLiteral("Statement cannot be prepared: the SQLite driver gave no statement\n[%1]").arg(sql.simplified().left(300)));
    // The statement is shared by successive readers of the same text. SQLite refuses to bind to
    // one that is still being stepped, and bindings left from before would otherwise stay in
    // force.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    // SQLite itself would take a parameter left unbound as NULL and run on, so the count is
    // compared here.
    if (sqlite3_bind_parameter_count(m_stmt) != params.size()) {
        sqlite3_reset(m_stmt);
        throw DbError(QStringLiteral("Statement failed: parameter count mismatch\n[%1]").arg(sql.simplified().left(300)));
    }
    for (int i = 0; i < params.size(); ++i)
        if (const int rc = bindParam(m_stmt, i + 1, params.at(i)); rc != SQLITE_OK)
            sqliteFailed(m_stmt, rc, QStringLiteral("Statement failed"), sql);
    const int n = sqlite3_column_count(m_stmt);
    m_at.reserve(n);
    for (int i = 0; i < n; ++i)
        m_at.insert(columnName(QString::fromUtf8(sqlite3_column_name(m_stmt, i))).toLower(), i);
}

QueryRows::~QueryRows()
{
    // m_stmt is tested before m_query because both are set on SQLite. The two results are released
    // before the stream is ended; PQclear accepts null, which m_ahead is at the last row.
    if (m_streamed) {
        PQclear(m_row);
        PQclear(m_ahead);
        m_streamed->endRows(m_stream);
    } else if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    } else if (m_query) {
        m_query->finish();
    }
}

// Builds a string and hashes it at each call, so look places up once before the loop rather than
// for each row.
int QueryRows::at(const char* column) const
{
    const auto found = m_at.constFind(QString::fromLatin1(column).toLower());
    if (found == m_at.constEnd())
        throw DbError(QStringLiteral("The query has no column %1").arg(QLatin1String(column)));
    return *found;
}

bool QueryRows::next()
{
    if (m_streamed) {
        // The constructor has already fetched the first row, so the first call only hands it over.
        // With rows A, B and C: A is held with B ahead; the second call frees A, moves B up and
        // fetches C; the third moves C up and finds nothing more; the fourth returns false. On an
        // empty result the first call falls through and finds m_ahead null.
        if (std::exchange(m_first, false) && m_row && PQresultStatus(m_row) == PGRES_SINGLE_TUPLE)
            return true;
        PQclear(m_row);
        m_row = std::exchange(m_ahead, nullptr);
        if (!m_row)
            return false;
        takeAhead();
        return true;
    }
    if (!m_stmt)
        return m_query->next();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Does not return, so no value is needed after it.
    sqliteFailed(m_stmt, rc, QStringLiteral("Statement failed"), m_sql);
}

void QueryRows::takeAhead()
{
    try {
        m_ahead = m_streamed->nextRow(m_stream);
    } catch (...) {
        // The current row is freed here because a throw out of the constructor skips the
        // destructor. Setting m_row to null keeps the destructor from freeing it a second time
        // when the throw comes out of next().
        PQclear(std::exchange(m_row, nullptr));
        throw;
    }
}

bool QueryRows::isNull(int column) const
{
    if (m_streamed)
        return PQgetisnull(m_row, 0, column);
    return m_stmt ? sqlite3_column_type(m_stmt, column) == SQLITE_NULL : m_query->isNull(column);
}

QVariant QueryRows::serverValue(int column) const
{
    // As the driver reads it: whole numbers of 4 bytes or less as int, of 8 as 64 bits, the other
    // numbers as doubles, days as dates, truths as bools; a NULL as a null value of the type.
    const unsigned type = m_types[size_t(column)];
    const bool null = PQgetisnull(m_row, 0, column);
    const char* v = PQgetvalue(m_row, 0, column);
    const QByteArrayView text(v, PQgetlength(m_row, 0, column));
    switch (type) {
    // The server writes truth values as "t" and "f".
    case kBool: return null ? QVariant(QMetaType(QMetaType::Bool)) : QVariant(text == "t");
    case kInt2:
    case kInt4: return null ? QVariant(QMetaType(QMetaType::Int)) : QVariant(text.toInt());
    case kOid: return null ? QVariant(QMetaType(QMetaType::UInt)) : QVariant(text.toUInt());
    case kInt8: return null ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(text.toLongLong());
    case kFloat4:
    case kFloat8:
    case kNumeric: return null ? QVariant(QMetaType(QMetaType::Double)) : QVariant(number(column));
    case kDate: return null ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(QDate::fromString(QString::fromLatin1(text), Qt::ISODate));
    case kTime: return null ? QVariant(QMetaType(QMetaType::QTime)) : QVariant(QTime::fromString(QString::fromLatin1(text), Qt::ISODate));
    case kTimestamp:
    case kTimestampTz: {
        if (null)
            return QVariant(QMetaType(QMetaType::QDateTime));
        const QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
        // A timestamp with a zone names a fixed moment, so it is turned into the workstation's
        // time; one without a zone is kept as read.
        return type == kTimestampTz ? t.toLocalTime() : t;
    }
    default: return null ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString::fromUtf8(text));
    }
}

QVariant QueryRows::value(int column) const
{
    if (m_streamed)
        return serverValue(column);
    if (!m_stmt)
        return m_query->value(column);
    // As the driver reads it: whole numbers as 64 bits, reals as doubles, blobs as bytes, else text.
    switch (sqlite3_column_type(m_stmt, column)) {
    // SQLite's NULL carries no type of its own, so it becomes a null text whatever the column was
    // declared as.
    case SQLITE_NULL: return QVariant(QMetaType(QMetaType::QString));
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB: {
        const char* b = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(b, sqlite3_column_bytes(m_stmt, column)));
    }
    default: {
        // The text is asked for before its length: sqlite3_column_bytes counts the form the value
        // was last converted to, and here that must be UTF-8.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, column)));
    }
    }
}

// Text columns are read straight from the library's memory, without a QVariant; other types go
// through value() and take the form QVariant gives them.
QString QueryRows::rawText(int column) const
{
    if (m_streamed && textType(m_types[size_t(column)]))
        return QString::fromUtf8(PQgetvalue(m_row, 0, column), PQgetlength(m_row, 0, column)); // "" for NULL
    if (m_stmt && sqlite3_column_type(m_stmt, column) == SQLITE_TEXT) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, column));
    }
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

// The view points into SQLite's or libpq's own row memory where it can, which is why it ends with
// the row.
QByteArrayView QueryRows::bytes(int column) const
{
    if (m_stmt) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return t ? QByteArrayView(t, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
    }
    if (m_streamed && (textType(m_types[size_t(column)]) || m_types[size_t(column)] == kDate))
        return QByteArrayView(PQgetvalue(m_row, 0, column), PQgetlength(m_row, 0, column)); // empty for NULL
    const QVariant v = value(column);
    // The converted text would vanish with this call, so it is kept in the column's slot. Views of
    // different columns can therefore be held side by side, while a second call for the same
    // column replaces the first.
    QByteArray& b = m_bytes[column];
    b = v.isNull() ? QByteArray()
        : v.metaType().id() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toLatin1()
                                                : v.toString().toUtf8();
    return b;
}

double QueryRows::number(int column) const
{
    if (m_streamed && numberType(m_types[size_t(column)])) {
        if (PQgetisnull(m_row, 0, column))
            return 0;
        const char* v = PQgetvalue(m_row, 0, column);
        const char* end = v + PQgetlength(m_row, 0, column);
        double d = 0;
        if (const auto [at, failed] = std::from_chars(v, end, d); failed == std::errc() && at == end)
            return d;
        return QByteArrayView(v, end - v).toDouble(); // NaN, Infinity
    }
    if (m_stmt)
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_NULL: return 0;
        case SQLITE_INTEGER: return double(sqlite3_column_int64(m_stmt, column));
        case SQLITE_FLOAT: return sqlite3_column_double(m_stmt, column);
        // A text or blob in SQLite is left to numberValue below.
        default: break;
        }
    return numberValue(value(column));
}

// NULL is tested first, since number() would turn it into 0 and ifNull would never be seen. Halves
// round away from zero: 2.5 gives 3 and -2.5 gives -3.
int QueryRows::whole(int column, int ifNull) const { return isNull(column) ? ifNull : int(std::llround(number(column))); }

qint64 QueryRows::integer(int column, qint64 ifNull) const
{
    // Whole numbers are read without passing through a double, which holds only 53 bits exactly:
    // 9007199254740993 would come back as 9007199254740992. Only the other types take the rounding
    // path at the end.
    if (m_streamed && wholeType(m_types[size_t(column)])) {
        if (PQgetisnull(m_row, 0, column))
            return ifNull;
        const char* v = PQgetvalue(m_row, 0, column);
        qint64 n = 0;
        std::from_chars(v, v + PQgetlength(m_row, 0, column), n);
        return n;
    }
    if (m_stmt && sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER)
        return sqlite3_column_int64(m_stmt, column);
    return isNull(column) ? ifNull : qint64(std::llround(number(column)));
}

// The rounding works on the decimal value, so a stored 1.2345 reads as 1.235.
double QueryRows::qty(int column) const { return roundQty(number(column)); }

QDate QueryRows::date(int column) const
{
    if (m_streamed && m_types[size_t(column)] == kDate) {
        // isoDayNumber packs the day into one number, taken apart here: 20240315 gives 2024, 3 and
        // 15. A negative number, or a day the calendar lacks such as 20240231, falls through to
        // dateValue at the end.
        if (const int day = isoDayNumber(bytes(column)); day >= 0)
            if (const QDate d(day / 10000, day / 100 % 100, day % 100); d.isValid())
                return d;
    }
    if (m_stmt && sqlite3_column_type(m_stmt, column) == SQLITE_TEXT) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        if (const int day = isoDayNumber(QByteArrayView(t, sqlite3_column_bytes(m_stmt, column))); day >= 0)
            if (const QDate d(day / 10000, day / 100 % 100, day % 100); d.isValid())
                return d;
    }
    return dateValue(value(column));
}

} // namespace tarex
