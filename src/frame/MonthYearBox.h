#pragma once
#include "catalog/MonthYear.h"

#include <QString>

class QLineEdit;

namespace tarex {

// The box a manufacturing or expiry month is typed in; the month's rules are in catalog/MonthYear.h.

// The mask of a month-and-year box; an untouched box reads "__/____".
inline constexpr const char* kMonthYearMask = "99/9999;_";
void setupMonthYearBox(QLineEdit* box); // the mask, and the box emptied to "__/____"
QString monthYearText(const QLineEdit* box); // the text as shown, placeholders included

} // namespace tarex
