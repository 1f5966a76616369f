#pragma once
#include <QDate>
#include <QString>
#include <QVariant>

namespace tarex {

// Manufacturing and expiry months are typed as "MM/YYYY" in a masked box whose untyped positions
// show "_". They are stored as typed in the text columns and as the first day of the month in the
// date columns.

// A month not given: month "00" with every year position typed ("00/0000", or "00/2014", which
// names no month either). It is stored as typed in the text column and as no date.
bool isMonthNotGiven(const QString& text);
// True for a complete entry: month 01 to 12, "/", a four-digit year (1000 to 9999); and for a month
// not given. Anything with a placeholder left ("04/_014", "1_/2014") is refused.
bool isValidMonthYear(const QString& text);
// The first day of the month as a date parameter, or a null date for a month not given and for
// anything isValidMonthYear refuses.
QVariant monthYearToSqlDate(const QString& text);
// The same as a QDate (invalid for a month not given and for a refused entry).
QDate monthYearDate(const QString& text);
// True when both months are given and the expiry lies before the manufacturing month; a month not
// given is never before or after another.
bool expiryBeforeManufacturing(const QString& mfg, const QString& exp);

// The check the receipt and lot screens make on a manufacturing and an expiry month: each must be
// valid (a month not given is), and the expiry not before the manufacturing month when both are given.
enum class MonthYearFault { None, Manufacturing, Expiry, ExpiryBeforeManufacturing };
MonthYearFault checkMonthYears(const QString& mfg, const QString& exp);
// The message for a fault ("" for None):
//   "Please enter valid manufaturing month & year"
//   "Please enter valid expiry month & year"
//   "Expiry is not less than manufaturing month & year"
QString monthYearMessage(MonthYearFault fault);

} // namespace tarex
