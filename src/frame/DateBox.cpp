#include "frame/DateBox.h"
#include "catalog/LoginYear.h"
#include "catalog/Session.h"
#include "catalog/WorkingDays.h"
#include "frame/Keyboard.h"
#include "frame/Messages.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>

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

TypedDate readTypedDate(const QString& typed)
{
    static const QRegularExpression parted(QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    QRegularExpressionMatch m = parted.match(typed);
    if (!m.hasMatch())
        m = digits.match(typed);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return date.isValid() ? TypedDate{TypedDate::Whole, date} : TypedDate{TypedDate::NoSuchDay, {}};
}

namespace {
const char* const kTypedDatesName = "tarexTypedDates";
const char* const kRangeFirst = "tarexTypedFirst";
const char* const kRangeLast = "tarexTypedLast";
const char* const kRangeName = "tarexTypedRange";

// The first and last of the dates a box takes: its own range within its minimum and maximum.
QDate firstTaken(const QDateEdit* box)
{
    const QDate own = box->property(kRangeFirst).toDate();
    return own.isValid() && own > box->minimumDate() ? own : box->minimumDate();
}
QDate lastTaken(const QDateEdit* box)
{
    const QDate own = box->property(kRangeLast).toDate();
    return own.isValid() && own < box->maximumDate() ? own : box->maximumDate();
}
bool takesDate(const QDateEdit* box, const QDate& d) { return d >= firstTaken(box) && d <= lastTaken(box); }
QString outsideRangeOf(const QDateEdit* box, const QString& typed)
{
    QString name = box->property(kRangeName).toString();
    if (name.isEmpty())
        name = QStringLiteral("the dates this box takes");
    return QStringLiteral("\"%1\" lies outside %2: enter a date from %3 to %4.")
        .arg(typed, name, formatDate(firstTaken(box)), formatDate(lastTaken(box)));
}

// What is typed into a day-first date box since the cursor came into it or the last date was taken.
// The keys never reach the box's own sections, which would make a date of every key on the way (a
// day typed over its selection refused, a 31 cut to the month shown, a two-digit year read as the
// year 20): the box shows the text as typed, and takes it only as a whole date.
class TypedDates : public QObject {
public:
    explicit TypedDates(QDateEdit* box) : QObject(box), m_box(box), m_entered(box->date())
    {
        setObjectName(QLatin1String(kTypedDatesName));
        box->installEventFilter(this);
        if (QLineEdit* text = textOf(box))
            text->installEventFilter(this); // a click in the text
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched != m_box || type == QEvent::MouseButtonPress) {
            if (type == QEvent::MouseButtonPress && !m_typed.isEmpty())
                finishTyping(true);
            return false;
        }
        if (type == QEvent::FocusIn) {
            // Back from the box's own calendar (or from another window), the date it had before is
            // still the earlier one.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                m_entered = m_box->date();
            return false;
        }
        if (type == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (!m_typed.isEmpty())
                finishTyping(true);
            else if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                checkLeaving(true);
            return false;
        }
        if (type != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(event);
        if (m_box->displayFormat() != QLatin1String("dd/MM/yyyy") || m_box->isReadOnly() || !m_box->isEnabled()) {
            m_typed.clear();
            return false;
        }
        const bool plain = !(k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
        const QString t = k->text();
        if (plain && t.size() == 1 && (t[0].isDigit() || QStringLiteral("/-.").contains(t[0]))) {
            if (m_typed.isEmpty())
                m_earlier = m_box->date();
            m_typed += t;
            if (readTypedDate(m_typed).kind != TypedDate::NotWhole || m_typed.size() >= 10)
                finishTyping(false);
            else
                showText(m_typed);
            return true;
        }
        const bool leaving = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab || k->key() == Qt::Key_Return ||
                             k->key() == Qt::Key_Enter;
        if (m_typed.isEmpty())
            return leaving && !checkLeaving(false);
        if (plain && k->key() == Qt::Key_Backspace) {
            m_typed.chop(1);
            if (m_typed.isEmpty())
                showDate(m_earlier);
            else
                showText(m_typed);
            return true;
        }
        if (plain && k->key() == Qt::Key_Escape) { // what was typed is dropped
            m_typed.clear();
            showDate(m_earlier);
            return true;
        }
        // Any other key ends the typing; a refusal keeps the key, and the cursor, in the box.
        return !finishTyping(false);
    }

private:
    static QLineEdit* textOf(QDateEdit* box) { return box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly); }

    void showText(const QString& text)
    {
        if (QLineEdit* e = textOf(m_box)) {
            const QSignalBlocker quiet(e); // the box reads its text only when a date is set
            e->setText(text);
            e->setCursorPosition(int(text.size()));
        }
    }
    void showDate(const QDate& date)
    {
        m_box->setDate(date);
        showText(m_box->date().toString(m_box->displayFormat()));
    }

    bool inRange(const QDate& d) const { return takesDate(m_box, d); }
    QString outsideRange(const QString& typed) const { return outsideRangeOf(m_box, typed); }

    // Takes what was typed when it is a whole date the box takes; else refuses it and shows the
    // earlier date again. True when taken.
    bool finishTyping(bool later)
    {
        const QString typed = m_typed;
        m_typed.clear();
        const TypedDate read = readTypedDate(typed);
        QString refusal;
        if (read.kind == TypedDate::NotWhole)
            refusal = QStringLiteral("\"%1\" is not a whole date: type the day, the month and the year in four digits "
                                     "(31/03/2028 or 31032028).")
                          .arg(typed);
        else if (read.kind == TypedDate::NoSuchDay)
            refusal = QStringLiteral("\"%1\" is not a date: there is no such day.").arg(typed);
        else if (!inRange(read.date))
            refusal = outsideRange(typed);
        if (refusal.isEmpty()) {
            showDate(read.date);
            return true;
        }
        showDate(m_earlier);
        refuse(refusal, later);
        return false;
    }

    // A date stepped or picked outside the dates the box takes is refused as the cursor leaves; the
    // box goes back to the date it held when the cursor came in. True when the box may be left.
    bool checkLeaving(bool later)
    {
        const QDate d = m_box->date();
        if (d == m_entered || inRange(d) || m_box->isReadOnly() || !m_box->isEnabled())
            return true;
        m_earlier = m_entered;
        showDate(m_entered);
        refuse(outsideRange(formatDate(d)), later);
        return false;
    }

    // The message, with the date kept; `later` once the focus change under way is done.
    void refuse(const QString& refusal, bool later)
    {
        const QString message = refusal + QStringLiteral(" The date stays %1.").arg(formatDate(m_earlier));
        if (!later) {
            Msg::warn(message, m_box);
            return;
        }
        QTimer::singleShot(0, m_box, [box = QPointer<QDateEdit>(m_box), message] { Msg::warn(message, box); });
    }

    QDateEdit* m_box;
    QString m_typed;
    QDate m_earlier; // the date before the typing began
    QDate m_entered; // the date when the cursor came into the box
};
} // namespace

void takeTypedDates(QDateEdit* box)
{
    if (!box)
        return;
    if (auto* filter = box->findChild<QObject*>(QLatin1String(kTypedDatesName), Qt::FindDirectChildrenOnly))
        box->installEventFilter(filter); // again: the box's first filter, before the form's keys
    else
        new TypedDates(box);
}

void setTypedDateRange(QDateEdit* box, const QDate& first, const QDate& last, const QString& name)
{
    box->setProperty(kRangeFirst, first);
    box->setProperty(kRangeLast, last);
    box->setProperty(kRangeName, name);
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
    const QString year = session().curYear;
    const DatePeriod p = reportPeriod(year, sessionToday());
    const QDate first = WorkingDays::yearStart(year), last = WorkingDays::yearEnd(year);
    const bool known = first.isValid() && last.isValid() && first <= last;
    for (QDateEdit* d : {from, to})
        setTypedDateRange(d, known ? first : QDate(), known ? last : QDate(),
                          known ? QStringLiteral("the login year ") + year : QString());
    from->setDate(p.from);
    to->setDate(p.to);
}

bool reportPeriodTaken(QDateEdit* from, QDateEdit* to)
{
    for (QDateEdit* d : {from, to})
        if (!takesDate(d, d->date())) {
            Msg::warn(outsideRangeOf(d, formatDate(d->date())), d);
            d->setFocus(Qt::OtherFocusReason);
            return false;
        }
    return true;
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
