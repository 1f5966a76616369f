#pragma once
#include <QDate>
#include <QString>
#include <QVariant>

class QLineEdit;

namespace tarex {

// Manufacturing and expiry months are typed as "MM/YYYY" in a masked box whose untyped positions
// show "_". They are stored as typed in the text columns and as the first day of the month in the
// date columns.

// The mask of a month-and-year box; an untouched box reads "__/____".
inline constexpr const char* kMonthYearMask = "99/9999;_";
void setupMonthYearBox(QLineEdit* box); // the mask, and the box emptied to "__/____"
QString monthYearText(const QLineEdit* box); // the text as shown, placeholders included

// True only for a complete entry: month 01 to 12, "/", a four-digit year (1000 to 9999).
bool isValidMonthYear(const QString& text);
// The first day of the month as a date parameter, or a null date for anything isValidMonthYear
// refuses (an entry without a month, "00/0000" among them, is stored as no date).
QVariant monthYearToSqlDate(const QString& text);
// The same as a QDate (invalid for a refused entry).
QDate monthYearDate(const QString& text);

// The check the receipt and lot screens make on a manufacturing and an expiry month.
enum class MonthYearFault { None, Manufacturing, Expiry, ExpiryBeforeManufacturing };
MonthYearFault checkMonthYears(const QString& mfg, const QString& exp);
// The message for a fault ("" for None):
//   "Please enter valid manufaturing month & year"
//   "Please enter valid expiry month & year"
//   "Expiry is not less than manufaturing month & year"
QString monthYearMessage(MonthYearFault fault);

} // namespace tarex
