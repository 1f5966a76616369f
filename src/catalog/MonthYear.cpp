/*
 * Reads "MM/YYYY" text through two anchored patterns, one for real months and one for month "00".
 * The validity, order and SQL date functions all build on these two, so they agree on what counts
 * as a month.
 */
#include "catalog/MonthYear.h"

#include <QRegularExpression>

namespace tarex {

QDate monthYearDate(const QString& text)
{
    // The year cannot begin with 0: "04/2024" gives 1 April 2024, "04/0999" no date.
    static const QRegularExpression form(QStringLiteral("^(0[1-9]|1[0-2])/([1-9][0-9]{3})$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(2).toInt(), m.captured(1).toInt(), 1);
}

bool isMonthNotGiven(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^00/[0-9]{4}$"));
    return form.match(text).hasMatch();
}

bool isValidMonthYear(const QString& text) { return isMonthNotGiven(text) || monthYearDate(text).isValid(); }

bool expiryBeforeManufacturing(const QString& mfg, const QString& exp)
{
    const QDate m = monthYearDate(mfg), e = monthYearDate(exp);
    // Equal months pass, since both dates are the first of the month.
    return m.isValid() && e.isValid() && e < m;
}

QVariant monthYearToSqlDate(const QString& text)
{
    const QDate d = monthYearDate(text);
    // The null keeps the QDate type, so the parameter is still a date.
    return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
}

MonthYearFault checkMonthYears(const QString& mfg, const QString& exp)
{
    if (!isValidMonthYear(mfg))
        return MonthYearFault::Manufacturing;
    if (!isValidMonthYear(exp))
        return MonthYearFault::Expiry;
    // Both entries are valid by now, so only a month "00" can lack a date here.
    if (expiryBeforeManufacturing(mfg, exp))
        return MonthYearFault::ExpiryBeforeManufacturing;
    return MonthYearFault::None;
}

QString monthYearMessage(MonthYearFault fault)
{
    switch (fault) {
    case MonthYearFault::Manufacturing: return QStringLiteral("Please enter valid manufaturing month & year");
    case MonthYearFault::Expiry: return QStringLiteral("Please enter valid expiry month & year");
    case MonthYearFault::ExpiryBeforeManufacturing: return QStringLiteral("Expiry is not less than manufaturing month & year");
    case MonthYearFault::None: break;
    }
    return {};
}

} // namespace tarex
