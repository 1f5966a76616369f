/*
 * Works out the April-to-March accounting year from text such as "2015-2016", tests a proposed
 * working date against it and moves the working dates stored in MSys. closeDay does not test its
 * dates, so nextDateRefusal has to be asked beforehand. closeDay and undoDayEnd change the dates
 * and the bill locks in one transaction, and the dates go first because their UPDATE also detects
 * a change made elsewhere.
 */
#include "catalog/WorkingDays.h"
#include "catalog/Values.h"

namespace tarex::WorkingDays {

QDate yearEnd(const QString& curYear)
{
    bool ok = false;
    // "2015-2016" gives 2016, hence 31 March 2016. Text that is no number gives an invalid date,
    // which nextDateRefusal turns into a refusal.
    const int year = curYear.trimmed().right(4).toInt(&ok);
    return ok ? QDate(year, 3, 31) : QDate();
}

QDate yearStart(const QString& curYear)
{
    bool ok = false;
    const int year = curYear.trimmed().left(4).toInt(&ok);
    return ok ? QDate(year, 4, 1) : QDate();
}

QString nextDateRefusal(const QDate& next, const QDate& current, const QString& curYear)
{
    // The same day is refused as well.
    if (!next.isValid() || !current.isValid() || next <= current)
        return QString::fromLatin1(kNotAfterCurrent);
    const QDate last = yearEnd(curYear);
    // An unreadable year end is refused here, before the year's start is looked at.
    if (!last.isValid() || next > last)
        return QString::fromLatin1(kBeyondYear);
    const QDate first = yearStart(curYear);
    if (!first.isValid() || next < first)
        return QString::fromLatin1(kBeforeYear);
    return {};
}

DatesChangedElsewhere::DatesChangedElsewhere() : DbError(QString::fromLatin1(kChangedElsewhere)) {}

void startYear(Db& catalog, const QString& years, const QDate& firstDay)
{
    const QVariant day = dateParam(firstDay);
    catalog.exec(QStringLiteral("UPDATE MSys SET years = ?, prev_soft_dt = ?, curr_soft_dt = ?"), {years, day, day});
}

void closeDay(Db& catalog, const QDate& closed, const QDate& next)
{
    Transaction t(catalog);
    // The dates move on only from where this workstation read them.
    if (catalog.execCount(QStringLiteral("UPDATE MSys SET prev_soft_dt = ?, curr_soft_dt = ? WHERE curr_soft_dt = ?"),
                          {dateParam(closed), dateParam(next), dateParam(closed)})
        == 0)
        throw DatesChangedElsewhere();
    // No date condition is needed: bills locked by earlier day ends just keep their lock.
    catalog.exec(QStringLiteral("UPDATE SaleM SET DayEndLock = 1"));
    catalog.exec(QStringLiteral("UPDATE SaleRetM SET DayEndLock = 1"));
    t.commit();
}

void undoDayEnd(Db& catalog, const QDate& lastClosed, const QDate& current)
{
    const QVariant day = dateParam(lastClosed);
    Transaction t(catalog);
    if (catalog.execCount(QStringLiteral("UPDATE MSys SET prev_soft_dt = ?, curr_soft_dt = ? WHERE prev_soft_dt = ? AND curr_soft_dt = ?"),
                          {day, day, day, dateParam(current)})
        == 0)
        throw DatesChangedElsewhere();
    // Undoing the close of 10 June reopens bills dated 10 June or later; those of 9 June stay
    // locked.
    catalog.exec(QStringLiteral("UPDATE SaleM SET DayEndLock = 0 WHERE VrDate >= ?"), {day});
    catalog.exec(QStringLiteral("UPDATE SaleRetM SET DayEndLock = 0 WHERE VrDate >= ?"), {day});
    t.commit();
}

} // namespace tarex::WorkingDays
