#include "platform/QueryRows.h"
#include "platform/Columns.h" // numberValue, dateValue
#include "platform/Numbers.h"

#include <QSqlRecord>
#include <cmath>

namespace tarex {

QueryRows::QueryRows(Db& db, const QString& sql, const QVariantList& params) : m_query(db.keptForReading(sql, params))
{
    const QSqlRecord r = m_query->record();
    m_at.reserve(r.count());
    for (int i = 0; i < r.count(); ++i)
        m_at.insert(r.fieldName(i).toLower(), i);
}

QueryRows::~QueryRows() { m_query->finish(); }

int QueryRows::at(const char* column) const
{
    const auto found = m_at.constFind(QString::fromLatin1(column).toLower());
    if (found == m_at.constEnd())
        throw DbError(QStringLiteral("The query has no column %1").arg(QLatin1String(column)));
    return *found;
}

QString QueryRows::rawText(int column) const
{
    const QVariant v = m_query->value(column);
    return v.isNull() ? QString() : v.toString();
}

int QueryRows::whole(int column, int ifNull) const
{
    const QVariant v = m_query->value(column);
    return v.isNull() ? ifNull : int(std::llround(numberValue(v)));
}

double QueryRows::number(int column) const { return numberValue(m_query->value(column)); }
double QueryRows::qty(int column) const { return roundQty(number(column)); }
QDate QueryRows::date(int column) const { return dateValue(m_query->value(column)); }

} // namespace tarex
