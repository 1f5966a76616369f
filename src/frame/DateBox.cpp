#include "frame/DateBox.h"
#include "catalog/LoginYear.h"
#include "catalog/Session.h"
#include "catalog/WorkingDays.h"
#include "frame/Keyboard.h"

#include <QDateEdit>

#include <QLineEdit>
#include <QRegularExpression>

namespace tarex {

void setupDateBox(QLineEdit* box)
{
    box->setInputMask(QString::fromLatin1(kDateMask));
    box->clear();
}

QString dateBoxText(const QLineEdit* box) { return box->displayText(); }

bool dateBoxBlank(const QLineEdit* box)
{
    static const QRegularExpression typed(QStringLiteral("[0-9]"));
    return !box->displayText().contains(typed);
}

QDate dateBoxDate(const QLineEdit* box) { return parseShownDate(box->displayText()); }

bool dateBoxAcceptable(const QLineEdit* box) { return dateBoxBlank(box) || dateBoxDate(box).isValid(); }

void setDateBox(QLineEdit* box, const QDate& date)
{
    if (date.isValid())
        box->setText(formatDate(date));
    else
        box->clear();
}

DatePeriod reportPeriod(const QString& curYear, const QDate& today)
{
    QDate first = WorkingDays::yearStart(curYear);
    QDate last = WorkingDays::yearEnd(curYear);
    if (!first.isValid() || !last.isValid() || last < first) {
        first = WorkingDays::yearStart(financialYearOf(today));
        return {first.isValid() ? first : today, today};
    }
    return {first, today >= first && today <= last ? today : last};
}

QDate sessionToday()
{
    try {
        return session().serverNow().date();
    } catch (const DbError&) {
        return QDate::currentDate();
    }
}

void showReportPeriod(QDateEdit* from, QDateEdit* to)
{
    const DatePeriod p = reportPeriod(session().curYear, sessionToday());
    from->setDate(p.from);
    to->setDate(p.to);
}

void setupPeriodBoxes(QDateEdit* from, QDateEdit* to)
{
    for (QDateEdit* d : {from, to}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
        takeTypedDates(d);
    }
    showReportPeriod(from, to);
}

} // namespace tarex
