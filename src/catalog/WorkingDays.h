#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QString>

namespace tarex {

// The depot's working days: the catalog's working dates (MSys prev_soft_dt and curr_soft_dt) and the
// day-end lock of the sales bills and sales returns (SaleM, SaleRetM DayEndLock).
namespace WorkingDays {

inline constexpr const char* kNotAfterCurrent = "Next working date is not less then the current date of software..";
inline constexpr const char* kBeyondYear = "Next working date is not more then the last date of accounting year..";
inline constexpr const char* kBeforeYear = "Next working date is not less then the first date of accounting year..";
// The working dates stored are no longer those read at login: another workstation closed a day or
// took one back meanwhile.
inline constexpr const char* kChangedElsewhere = "The working date was changed on another workstation; log in again.";

// A day end or its undo refused because the stored working dates are no longer those read at login;
// nothing was changed. Its message is kChangedElsewhere.
class DatesChangedElsewhere : public DbError {
public:
    DatesChangedElsewhere();
};

// The last day of the accounting year "2015-2016": 31 March of its second year (invalid when the
// text ends in no year).
QDate yearEnd(const QString& curYear);
// Its first day: 1 April of its first year (invalid when the text begins with no year).
QDate yearStart(const QString& curYear);
// Why `next` cannot be the next working date after `current` in the accounting year `curYear`, ""
// when it can: it must come after the current date and lie inside the year.
QString nextDateRefusal(const QDate& next, const QDate& current, const QString& curYear);

// The working dates of a catalog made for the year `years` ("2015-2016"): its system record names
// the year and both working dates are `firstDay`. In the caller's transaction.
void startYear(Db& catalog, const QString& years, const QDate& firstDay);

// The day end, in one transaction: the closed day becomes the previous working date and `next` the
// current one, and every sales bill and sales return is locked. `closed` is the current working date
// read at login: where the catalog no longer holds it, nothing changes (DatesChangedElsewhere).
void closeDay(Db& catalog, const QDate& closed, const QDate& next);
// Takes back the last day end, in one transaction: the bills and returns dated `lastClosed` or later
// open again and both working dates become `lastClosed`. `lastClosed` and `current` are the working
// dates read at login: where the catalog no longer holds both, nothing changes (DatesChangedElsewhere).
void undoDayEnd(Db& catalog, const QDate& lastClosed, const QDate& current);

} // namespace WorkingDays
} // namespace tarex
