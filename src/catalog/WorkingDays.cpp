#include "catalog/WorkingDays.h"
#include "catalog/Values.h"

namespace tarex::WorkingDays {

QDate yearEnd(const QString& curYear)
{
    bool ok = false;
    const int year = curYear.trimmed().right(4).toInt(&ok);
    return ok ? QDate(year, 3, 31) : QDate();
}

QString nextDateRefusal(const QDate& next, const QDate& current, const QString& curYear)
{
    if (!next.isValid() || !current.isValid() || next <= current)
        return QString::fromLatin1(kNotAfterCurrent);
    const QDate last = yearEnd(curYear);
    if (!last.isValid() || next > last)
        return QString::fromLatin1(kBeyondYear);
    return {};
}

void closeDay(Db& catalog, const QDate& closed, const QDate& next)
{
    Transaction t(catalog);
    catalog.exec(QStringLiteral("UPDATE SaleM SET DayEndLock = 1"));
    catalog.exec(QStringLiteral("UPDATE SaleRetM SET DayEndLock = 1"));
    catalog.exec(QStringLiteral("UPDATE MSys SET prev_soft_dt = ?, curr_soft_dt = ?"), {dateParam(closed), dateParam(next)});
    t.commit();
}

void undoDayEnd(Db& catalog, const QDate& lastClosed)
{
    const QVariant day = dateParam(lastClosed);
    Transaction t(catalog);
    catalog.exec(QStringLiteral("UPDATE SaleM SET DayEndLock = 0 WHERE VrDate >= ?"), {day});
    catalog.exec(QStringLiteral("UPDATE SaleRetM SET DayEndLock = 0 WHERE VrDate >= ?"), {day});
    catalog.exec(QStringLiteral("UPDATE MSys SET prev_soft_dt = ?, curr_soft_dt = ?"), {day, day});
    t.commit();
}

} // namespace tarex::WorkingDays
