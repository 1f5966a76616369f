#include "platform/QueryRows.h"
#include "platform/Columns.h" // numberValue, dateValue
#include "platform/Numbers.h"

#include <QSqlDriver>
#include <QSqlRecord>
#include <QSqlResult>
#include <cmath>
#include <sqlite3.h>

namespace tarex {

namespace {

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
    QString name = raw;
    name.remove(QLatin1Char('"'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

} // namespace

QueryRows::QueryRows(Db& db, const QString& sql, const QVariantList& params) : m_sql(sql)
{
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
    m_stmt = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0 ? *static_cast<sqlite3_stmt* const*>(handle.constData())
                                                                                     : nullptr;
    if (!m_stmt)
        throw DbError(QStringLiteral("Statement cannot be prepared: the SQLite driver gave no statement\n[%1]").arg(sql.simplified().left(300)));
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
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
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    } else if (m_query) {
        m_query->finish();
    }
}

int QueryRows::at(const char* column) const
{
    const auto found = m_at.constFind(QString::fromLatin1(column).toLower());
    if (found == m_at.constEnd())
        throw DbError(QStringLiteral("The query has no column %1").arg(QLatin1String(column)));
    return *found;
}

bool QueryRows::next()
{
    if (!m_stmt)
        return m_query->next();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqliteFailed(m_stmt, rc, QStringLiteral("Statement failed"), m_sql);
}

bool QueryRows::isNull(int column) const
{
    return m_stmt ? sqlite3_column_type(m_stmt, column) == SQLITE_NULL : m_query->isNull(column);
}

QVariant QueryRows::value(int column) const
{
    if (!m_stmt)
        return m_query->value(column);
    // As the driver reads it: whole numbers as 64 bits, reals as doubles, blobs as bytes, else text.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL: return QVariant(QMetaType(QMetaType::QString));
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB: {
        const char* b = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(b, sqlite3_column_bytes(m_stmt, column)));
    }
    default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, column)));
    }
    }
}

QString QueryRows::rawText(int column) const
{
    if (m_stmt && sqlite3_column_type(m_stmt, column) == SQLITE_TEXT) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, column));
    }
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

QByteArrayView QueryRows::bytes(int column) const
{
    if (m_stmt) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return t ? QByteArrayView(t, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
    }
    const QVariant v = m_query->value(column);
    QByteArray& b = m_bytes[column];
    b = v.isNull() ? QByteArray()
        : v.metaType().id() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toLatin1()
                                                : v.toString().toUtf8();
    return b;
}

double QueryRows::number(int column) const
{
    if (m_stmt)
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_NULL: return 0;
        case SQLITE_INTEGER: return double(sqlite3_column_int64(m_stmt, column));
        case SQLITE_FLOAT: return sqlite3_column_double(m_stmt, column);
        default: break;
        }
    return numberValue(value(column));
}

int QueryRows::whole(int column, int ifNull) const { return isNull(column) ? ifNull : int(std::llround(number(column))); }

qint64 QueryRows::integer(int column, qint64 ifNull) const
{
    if (m_stmt && sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER)
        return sqlite3_column_int64(m_stmt, column);
    return isNull(column) ? ifNull : qint64(std::llround(number(column)));
}

double QueryRows::qty(int column) const { return roundQty(number(column)); }

QDate QueryRows::date(int column) const
{
    if (m_stmt && sqlite3_column_type(m_stmt, column) == SQLITE_TEXT) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        if (const int day = isoDayNumber(QByteArrayView(t, sqlite3_column_bytes(m_stmt, column))); day >= 0)
            if (const QDate d(day / 10000, day / 100 % 100, day % 100); d.isValid())
                return d;
    }
    return dateValue(value(column));
}

} // namespace tarex
