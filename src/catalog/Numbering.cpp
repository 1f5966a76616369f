#include "catalog/Numbering.h"
#include "catalog/Values.h"
#include "catalog/Session.h"
#include "platform/Columns.h"

#include <QRandomGenerator>
#include <QThread>
#include <cmath>

namespace tarex {

QString Series::describe() const { return table + QLatin1Char('.') + column; }

int sessionYearCode() { return session().yearCode.toInt(); }

Series voucherSeries(const QString& billType, const QString& division, int trnType, const QString& column,
                     const QString& table, int yearCode)
{
    return {table,
            column,
            {{QStringLiteral("DivCD"), {division}},
             {QStringLiteral("TrnType"), {trnType}},
             {QStringLiteral("billtype"), {billType}},
             {QStringLiteral("AcYr"), {yearCode}}}};
}

QStringList qcDivisionGroup(const QString& firmDivCd)
{
    const QString div = firmDivCd.trimmed().toUpper();
    if (div == QStringLiteral("AL"))
        return {QStringLiteral("PH"), QStringLiteral("EX")};
    return {div.isEmpty() ? QStringLiteral("CP") : div};
}

Series divisionGroupSeries(const QString& column, const QString& table, const QString& firmDivCd,
                           const QString& billType, int yearCode)
{
    QVariantList divisions;
    for (const QString& d : qcDivisionGroup(firmDivCd))
        divisions.append(d);
    return {table,
            column,
            {{QStringLiteral("DivCD"), divisions},
             {QStringLiteral("billtype"), {billType}},
             {QStringLiteral("AcYr"), {yearCode}}}};
}

Series positiveSeries(const QString& column, const QString& table)
{
    Series s{table, column, {}};
    s.positiveOnly = true;
    return s;
}

Series partyKindSeries(const QString& column, const QString& kind, const QString& table)
{
    QVariantList types;
    if (kind == QStringLiteral("S"))
        types = {QStringLiteral("DPUR")};
    else if (kind == QStringLiteral("I"))
        types = {QStringLiteral("DINT"), QStringLiteral("SYAC")};
    else
        throw DbError(QStringLiteral("There is no code series for the party kind \"%1\".").arg(kind));
    return {table, column, {{QStringLiteral("Type"), types}}};
}

Series billYearSeries(const QString& column, const QString& table, int year, const QString& billType)
{
    return {table, column, {{QStringLiteral("billtype"), {billType}}, {QStringLiteral("AcYr"), {year}}}};
}

Series codeListSeries(const QString& column, int listNumber, const QString& table)
{
    return {table, column, {{QStringLiteral("Code"), {listNumber}}}};
}

Series modeSeries(const QString& column, const QString& mode, const QString& table)
{
    Series s{table, column, {}};
    s.codePrefix = mode.trimmed().toUpper();
    if (s.codePrefix.isEmpty())
        throw DbError(QStringLiteral("There is no code series without a mode."));
    return s;
}

Series groupSeries(const QString& column, const QString& table, const QString& groupValue)
{
    return {table, column, {{QStringLiteral("aryrmnt"), {groupValue}}}};
}

static DbError overrun(const Series& series)
{
    return DbError(QStringLiteral("The number series %1 has run past its largest number.").arg(series.describe()));
}

// The greatest number behind the prefix among the matching codes: its leading digits (a code whose
// tail does not begin with a digit counts as 0). Read in full, since a text maximum is no numeric one.
static int highestCodeNumber(Db& db, const Series& series, const QString& column, const QStringList& where,
                             const QVariantList& params)
{
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                            .arg(column, sqlName(series.table), where.join(QStringLiteral(" AND ")));
    const int skip = int(series.codePrefix.size());
    qint64 highest = 0;
    QSqlQuery q = db.exec(sql, params);
    while (q.next()) {
        const QString tail = q.value(0).toString().trimmed().mid(skip);
        qint64 n = 0;
        for (const QChar c : tail) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                break;
            n = n * 10 + (c.unicode() - '0');
            if (n > 2147483646)
                throw overrun(series);
        }
        highest = qMax(highest, n);
    }
    return int(highest);
}

int lastNumber(Db& db, const Series& series)
{
    const QString column = sqlName(series.column);
    QStringList where;
    QVariantList params;
    for (const Series::Condition& c : series.conditions) {
        if (c.values.isEmpty())
            throw DbError(QStringLiteral("The number series %1 has an empty filter on %2.").arg(series.describe(), c.column));
        if (c.values.size() == 1) {
            where << sqlName(c.column) + QStringLiteral(" = ?");
        } else {
            where << sqlName(c.column) + QStringLiteral(" IN (") + paramMarks(c.values.size()) + QLatin1Char(')');
        }
        params += c.values;
    }
    if (series.positiveOnly)
        where << column + QStringLiteral(" > 0");
    if (!series.codePrefix.isEmpty()) {
        where << QStringLiteral("SUBSTR(%1, 1, %2) = ?").arg(column).arg(series.codePrefix.size());
        params << series.codePrefix;
        return highestCodeNumber(db, series, column, where, params);
    }
    QString sql = QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, sqlName(series.table));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));

    const QVariant v = db.scalar(sql, params);
    if (!v.isValid() || v.isNull())
        return 0;
    // Read as a number whatever form the driver hands it in (a double, or a decimal as text, exponent
    // and all); a text column's value that is no whole number gives its leading digits.
    const double n = std::round(numberValue(v));
    if (n > 2147483646.0 || n < -2147483648.0)
        throw overrun(series);
    return int(n);
}

// The name of the series' lock: the same for every workstation that takes numbers of it.
static QString lockName(const Series& series)
{
    QStringList parts{QStringLiteral("number series"), series.table.toLower(), series.column.toLower()};
    for (const Series::Condition& c : series.conditions) {
        QStringList values;
        for (const QVariant& v : c.values)
            values << v.toString().trimmed();
        values.sort();
        parts << c.column.toLower() + QLatin1Char('=') + values.join(QLatin1Char(','));
    }
    if (series.positiveOnly)
        parts << QStringLiteral(">0");
    if (!series.codePrefix.isEmpty())
        parts << QStringLiteral("prefix=") + series.codePrefix;
    return parts.join(QLatin1Char('|'));
}

int nextNumber(Db& db, const Series& series)
{
    if (db.transactionDepth() == 0)
        throw DbError(QStringLiteral("The next number of %1 can only be taken inside the save that uses it.")
                          .arg(series.describe()));
    const QString name = lockName(series);
    db.lockUntilEnd(name);
    const int number = lastNumber(db, series) + 1;
    detail::numbersTaken().append(name + QLatin1Char('=') + QString::number(number));
    return number;
}

bool isUniqueViolation(const DbError& e)
{
    const QString code = e.nativeCode().trimmed();
    if (code == QStringLiteral("23505") || code == QStringLiteral("2067") || code == QStringLiteral("1555"))
        return true;
    return code == QStringLiteral("19") && e.detail().contains(QStringLiteral("UNIQUE constraint failed"), Qt::CaseInsensitive);
}

bool isNumberClash(const DbError& e)
{
    const QString code = e.nativeCode().trimmed();
    if (code.isEmpty())
        return false;
    // PostgreSQL: unique violation, serialization failure, deadlock.
    if (code == QStringLiteral("23505") || code == QStringLiteral("40001") || code == QStringLiteral("40P01"))
        return true;
    bool numeric = false;
    const int n = code.toInt(&numeric);
    if (!numeric)
        return false;
    switch (n) {
    case 2067: // SQLITE_CONSTRAINT_UNIQUE
    case 1555: // SQLITE_CONSTRAINT_PRIMARYKEY
        return true;
    case 19: // SQLITE_CONSTRAINT without the extended code: only a uniqueness failure counts
        return e.detail().contains(QStringLiteral("UNIQUE constraint failed"), Qt::CaseInsensitive);
    default:
        break;
    }
    // SQLite: another connection holds or has just committed the write lock (SQLITE_BUSY and its
    // extended forms such as SQLITE_BUSY_SNAPSHOT; SQLITE_LOCKED).
    const int primary = n & 0xff;
    return primary == 5 || primary == 6;
}

namespace detail {
QStringList& numbersTaken()
{
    thread_local QStringList taken;
    return taken;
}

DbError keyAlreadyStored(const DbError& e)
{
    // No native code: an enclosing save must not take it for a clash to retry.
    return DbError(QStringLiteral("A stored record already has this key (a unique key of the catalog refused the "
                                  "row); saving again will not help. Nothing was saved.\n(%1)")
                       .arg(e.message()));
}

void pauseBeforeRetry(int attempt)
{
    // A short random pause, growing with the attempts, so that two workstations that clashed do not
    // keep meeting at the same moment.
    const int upTo = 10 * attempt * attempt;
    QThread::msleep(5 + QRandomGenerator::global()->bounded(upTo));
}
} // namespace detail

} // namespace tarex
