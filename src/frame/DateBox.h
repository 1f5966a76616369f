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

// What is typed into a day-first date box, read as a whole date: "15/06/2027" (or with "-" or ".";
// one-digit day and month too) or "15062027", spaces around it aside. NotWhole while it has another
// shape (a two-digit year, six digits, more digits), NoSuchDay for a whole shape that names no day
// (29/02/2027, 31042027).
struct TypedDate {
    enum Kind { Whole, NoSuchDay, NotWhole };
    Kind kind = NotWhole;
    QDate date; // valid only for Whole
};
TypedDate readTypedDate(const QString& typed);

// A day-first date box ("dd/MM/yyyy") takes a date entered into it only whole, however it arrives:
// typed, pasted (Ctrl+V, Shift+Insert, the context menu), dropped or committed by an input method.
// What arrives shows as it is and is edited as in any text box (the arrows, Home, End, Delete,
// Backspace, the selection); it is judged whole as the box is left (Tab, Enter, the mouse, an access
// key or shortcut): taken when it reads as a whole, real date inside the dates the box takes
// (31/03/2028, 31032028), else refused with a message quoting all of it, and the box keeps its
// earlier date (Tab and Enter then leave the cursor in the box). Escape drops what was typed; another
// window taking the keyboard leaves it as it is. A date stepped or picked outside the dates the box
// takes is refused as the cursor leaves. One Tab leaves the box. Every date box of a key-filtered
// form has it (FieldKeys::attach), and every box the shared dateBox makes; installed once per box.
void takeTypedDates(QDateEdit* box);
// The dates a box takes, beside its own minimum and maximum, named in its refusal ("the login year
// 2027-2028"). Unlike a minimum and maximum, a date the program sets is not cut to them.
void setTypedDateRange(QDateEdit* box, const QDate& first, const QDate& last, const QString& name);
// A date a screen's own check refuses gives way to the earlier one: the date the box held when the
// cursor last came into it, or the one the program last set while the cursor was elsewhere.
void restoreEarlierDate(QDateEdit* box);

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
// session's report period and taking only dates of the login year (a date outside it is refused,
// naming the year's first and last day). Every report screen with a period takes it here.
void setupPeriodBoxes(QDateEdit* from, QDateEdit* to);
void showReportPeriod(QDateEdit* from, QDateEdit* to); // the session's default period and year again
// Whether a report may be read for the period its boxes hold: a date outside the login year (one
// stepped there and never left, a Show pressed by its access key) is refused as typing it is, the
// cursor put in its box.
bool reportPeriodTaken(QDateEdit* from, QDateEdit* to);

} // namespace tarex
