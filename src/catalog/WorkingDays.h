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

// The last day of the accounting year "2015-2016": 31 March of its second year (invalid when the
// text ends in no year).
QDate yearEnd(const QString& curYear);
// Why `next` cannot be the next working date after `current` in the accounting year `curYear`, ""
// when it can: it must come after the current date and not after the year's last day.
QString nextDateRefusal(const QDate& next, const QDate& current, const QString& curYear);

// The day end, in one transaction: every sales bill and sales return is locked, the closed day
// becomes the previous working date and `next` the current one.
void closeDay(Db& catalog, const QDate& closed, const QDate& next);
// Takes back the last day end, in one transaction: the bills and returns dated `lastClosed` or later
// open again and both working dates become `lastClosed`.
void undoDayEnd(Db& catalog, const QDate& lastClosed);

} // namespace WorkingDays
} // namespace tarex
