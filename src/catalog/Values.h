#pragma once
#include <QDate>
#include <QString>
#include <QVariant>

namespace tarex {

// Values as they go into the catalog's statements and come back out of them.

// A table or column name that goes into a statement as written (names cannot be bound). Only plain
// names pass: a letter or "_", then letters, digits or "_". Anything else throws DbError, so no text
// typed by a user can ever become part of a statement.
QString sqlName(const QString& name);

// The "none" code for a numeric code column with nothing chosen.
constexpr int kNoneCode = -99;

// Small converters of values read from the catalog or a form.
QString variantText(const QVariant& v);      // "" for a null, else the value's text
QDate variantDate(const QVariant& v);        // a DATE column (a date or ISO text); null for a null
QString blankIfZero(const QString& text);    // "" for "", "0", "0.000" and anything beginning "-"
QVariant boolToBit(const QVariant& v);       // 1 for true/"True", 0 for false/"False", else null
QString boolToRS(const QVariant& v);         // "R" (ticked) for true/"True", "S" for false/"False", else ""
QVariant rsToBit(const QString& text);       // 1 for "R", 0 for "S", else null
QString codeOrMinus99(const QString& text);  // the text, or "-99" when it is empty
int nonZeroOrMinus99(int n);                 // the number, or -99 when it is 0
// A text as a statement parameter that is never NULL (a null text binds as ""); dates: dateParam.
QVariant textParam(const QString& s);
// The parameter marks of an IN list of `n` values: "?, ?, ?".
QString paramMarks(qsizetype n);

// A complete "dd/mm/yyyy" text that names a real day (31/02/2024 does not); otherwise invalid.
QDate parseShownDate(const QString& text);
// A date as a statement parameter: the date, or a typed null for an invalid one.
QVariant dateParam(const QDate& date);

} // namespace tarex
