#pragma once
#include "catalog/Values.h"
#include <QDate>
#include <QString>
#include <QVariant>

class QLineEdit;

namespace tarex {

// A date typed as "dd/mm/yyyy" in a masked box that may also stay empty: an untouched box reads
// "__/__/____". Used where a date is optional (a licence date, a de-activation date), so that a
// record never receives a date nobody entered.

inline constexpr const char* kDateMask = "99/99/9999;_";
inline constexpr const char* kBlankDateText = "__/__/____";

void setupDateBox(QLineEdit* box);          // the mask, and the box emptied
QString dateBoxText(const QLineEdit* box);  // the text as shown, placeholders included
bool dateBoxBlank(const QLineEdit* box);    // nothing typed
// The date in the box; invalid when it is blank or not a real date.
QDate dateBoxDate(const QLineEdit* box);
// Blank, or a real date.
bool dateBoxAcceptable(const QLineEdit* box);
// Shows a date; a null date empties the box.
void setDateBox(QLineEdit* box, const QDate& date);

} // namespace tarex
