#pragma once
#include "catalog/Values.h"
#include <QDate>
#include <QString>
#include <QVariant>

class QDateEdit;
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

// The period a report screen opens with, inside the login year `curYear` ("2026-2027"): from the
// year's first day to `today`, or to the year's last day when today lies outside the year (a year
// already closed, or one opened before the calendar reaches it). A year text without a year gives
// the financial year that holds today, up to today.
struct DatePeriod {
    QDate from, to;
};
DatePeriod reportPeriod(const QString& curYear, const QDate& today);
// Today by the server's clock, the workstation's when the server cannot be reached.
QDate sessionToday();
// A report screen's pair of period boxes: shown as "dd/MM/yyyy" with a calendar, holding the
// session's report period. Every report screen with a period takes its default here.
void setupPeriodBoxes(QDateEdit* from, QDateEdit* to);
void showReportPeriod(QDateEdit* from, QDateEdit* to); // the session's default period again

} // namespace tarex
