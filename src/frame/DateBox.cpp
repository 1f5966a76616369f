#include "frame/DateBox.h"
#include "catalog/LoginYear.h"
#include "catalog/Session.h"
#include "catalog/WorkingDays.h"
#include "frame/Keyboard.h"
#include "frame/Messages.h"

#include <QApplication>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>
#include <QValidator>

#include <functional>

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
    const QString text = typed.trimmed();
    QRegularExpressionMatch m = parted.match(text);
    if (!m.hasMatch())
        m = digits.match(text);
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

// QWidget::focusNextPrevChild is what a Tab keystroke runs; asked of a container, it moves the cursor
// on from the control that has it, whatever steps that control takes within itself.
struct FocusStep : QWidget {
    static void from(QWidget* container, bool next) { (container->*(&FocusStep::focusNextPrevChild))(next); }
};

// Calls `press` for every mouse press of the program while it watches.
class PressWatch : public QObject {
public:
    PressWatch(QObject* parent, std::function<bool(QObject*, QMouseEvent*)> press) : QObject(parent), m_press(std::move(press)) {}
    void watch(bool on)
    {
        if (on)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return event->type() == QEvent::MouseButtonPress && m_press(watched, static_cast<QMouseEvent*>(event));
    }

private:
    std::function<bool(QObject*, QMouseEvent*)> m_press;
};

// Keys that only change what another key means (Shift, Ctrl, Alt, ...).
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_unknown;
}

bool isFocusAway(Qt::FocusReason reason) { return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason; }

// A key that types a character.
bool startsText(const QKeyEvent* k)
{
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    const QString t = k->text();
    return !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !t.isEmpty() && t.at(0).isPrint();
}

// A key that edits the text being typed, as in any text box: a character, the cursor and selection
// keys, Backspace and Delete, and the clipboard's and undo's.
bool isEditingKey(const QKeyEvent* k)
{
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (k->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
        return true;
    default: break;
    }
    for (QKeySequence::StandardKey s : {QKeySequence::Paste, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::SelectAll,
                                        QKeySequence::Undo, QKeySequence::Redo})
        if (k->matches(s))
            return true;
    return !(mods & Qt::ControlModifier) && startsText(k);
}

// What is typed into a day-first date box, by any route: keys, a paste (Ctrl+V, Shift+Insert or the
// context menu), a drop, an input method's commit. The box's own sections never see it, which would
// make a date of every key on the way (a day typed over its selection refused, a 31 cut to the month
// shown, a two-digit year read as the year 20, a pasted 31/04 made 30/04): while the typing lasts the
// box's text part is a plain text box, edited with the arrows, Home, End, Delete, Backspace, the
// selection and the clipboard, and the box's date stays the earlier one. The text is judged whole
// when the box is left (Tab, Enter, the mouse, a shortcut or access key pressed): taken when it
// reads as a whole, real date the box takes, else refused with all of it quoted and the earlier date
// kept. Another window taking the keyboard meanwhile leaves the typing as it is.
class TypedDates : public QObject {
public:
    explicit TypedDates(QDateEdit* box) : QObject(box), m_box(box), m_entered(box->date())
    {
        setObjectName(QLatin1String(kTypedDatesName));
        box->installEventFilter(this);
        box->setAcceptDrops(true);
        if (QLineEdit* text = textOf(box))
            text->installEventFilter(this);
        connect(box, &QDateTimeEdit::dateChanged, this, [this](const QDate& d) {
            if (m_typing)
                endTyping(); // the program set a date: what was typed is gone
            if (!m_inside)
                m_entered = d;
        });
    }

    QDate entered() const { return m_entered; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        QLineEdit* edit = textOf(m_box);
        if (!edit || (watched != m_box && watched != edit))
            return false;
        if (type == QEvent::ContextMenu)
            return !m_inMenu && takesTyping() && showMenu(static_cast<QContextMenuEvent*>(event));
        if (watched != m_box)
            return false; // a click in the text moves the cursor within it
        switch (type) {
        case QEvent::FocusIn: return focusIn(static_cast<QFocusEvent*>(event), edit);
        case QEvent::FocusOut: return focusOut(static_cast<QFocusEvent*>(event), edit);
        case QEvent::ShortcutOverride: return shortcutOverride(static_cast<QKeyEvent*>(event));
        case QEvent::KeyPress: return keyPress(static_cast<QKeyEvent*>(event), edit);
        case QEvent::InputMethod: {
            auto* im = static_cast<QInputMethodEvent*>(event);
            if (!takesTyping() || (!m_typing && im->commitString().isEmpty() && im->preeditString().isEmpty()))
                return false;
            if (!m_typing)
                beginTyping(QString());
            QCoreApplication::sendEvent(edit, im);
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (!takesTyping() || !drag->mimeData()->hasText())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: return drop(static_cast<QDropEvent*>(event), edit);
        case QEvent::MouseButtonPress: // the calendar's button: what was typed is judged first
            return m_typing && !finishTyping(true);
        case QEvent::Wheel: return m_typing; // no step from a date nobody sees
        default: return false;
        }
    }

private:
    static QLineEdit* textOf(QDateEdit* box) { return box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly); }

    bool takesTyping() const
    {
        return m_box->displayFormat() == QLatin1String("dd/MM/yyyy") && !m_box->isReadOnly() && m_box->isEnabled();
    }

    bool focusIn(QFocusEvent* e, QLineEdit* edit)
    {
        if (m_inside && isFocusAway(e->reason())) {
            // Back from the calendar, a menu or another window: the earlier date is still the earlier
            // one, and what was being typed is still there to go on with.
            if (!m_typing)
                return false;
            static_cast<QObject*>(edit)->event(e);
            return true;
        }
        m_inside = true; // also as its window opens or is activated with the cursor in the box
        m_entered = m_box->date();
        return false;
    }

    bool focusOut(QFocusEvent* e, QLineEdit* edit)
    {
        if (isFocusAway(e->reason())) {
            if (!m_typing)
                return false;
            static_cast<QObject*>(edit)->event(e); // the box would show its date again
            return true;
        }
        m_inside = false;
        if (m_typing)
            finishTyping(true);
        else
            checkLeaving(true);
        return false;
    }

    // Keys that would run a shortcut (an access key, a menu's key) judge what was typed first, and run
    // only when it was taken; the keys that edit go to the typing.
    bool shortcutOverride(QKeyEvent* k)
    {
        if (!m_typing || isModifierKey(k->key()))
            return false;
        const int key = k->key();
        const bool typingKey = isEditingKey(k) || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
                               key == Qt::Key_Enter || key == Qt::Key_Escape;
        if (typingKey || !finishTyping(true)) {
            k->accept();
            return true;
        }
        return false;
    }

    bool keyPress(QKeyEvent* k, QLineEdit* edit)
    {
        if (!takesTyping()) {
            if (m_typing)
                endTyping();
            return false;
        }
        const int key = k->key();
        if (isModifierKey(key))
            return false;
        const bool plain = !(k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
        const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (!m_typing) {
            if (startsText(k) || k->matches(QKeySequence::Paste)) {
                beginTyping(QString());
                QCoreApplication::sendEvent(edit, k);
                return true;
            }
            if (tab) {
                if (checkLeaving(false))
                    leave(key == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
                return true;
            }
            return enter && !checkLeaving(false);
        }
        if (plain && key == Qt::Key_Escape) { // what was typed is dropped
            endTyping();
            showDate(m_earlier);
            return true;
        }
        if (tab) {
            if (finishTyping(false))
                leave(key == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (!enter && isEditingKey(k)) {
            QCoreApplication::sendEvent(edit, k);
            return true;
        }
        // Enter and any other key judge the typing; a refusal keeps the key, and the cursor, in the box.
        return !finishTyping(false);
    }

    bool drop(QDropEvent* e, QLineEdit* edit)
    {
        if (!takesTyping() || !e->mimeData()->hasText())
            return false;
        if (!m_box->hasFocus())
            m_box->setFocus(Qt::MouseFocusReason); // judged as the cursor leaves it again
        if (!m_typing) {
            beginTyping(e->mimeData()->text());
        } else {
            edit->setCursorPosition(edit->cursorPositionAt(edit->mapFrom(m_box, e->position().toPoint())));
            edit->insert(e->mimeData()->text());
        }
        e->acceptProposedAction();
        return true;
    }

    // The text box's own menu, without the box's steps; its Paste replaces the whole date when nothing
    // is being typed, as a paste by the keys does.
    bool showMenu(QContextMenuEvent* e)
    {
        QLineEdit* edit = textOf(m_box);
        const bool wasTyping = m_typing;
        const QString shown = edit->text();
        if (!wasTyping) {
            beginTyping(shown);
            edit->selectAll();
        }
        m_inMenu = true;
        QPointer<QMenu> menu = edit->createStandardContextMenu();
        const QPoint at = e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : m_box->mapToGlobal(m_box->rect().center());
        menu->exec(at);
        delete menu.data();
        m_inMenu = false;
        if (!wasTyping && m_typing && edit->text() == shown)
            endTyping();
        return true;
    }

    void beginTyping(const QString& start)
    {
        QLineEdit* edit = textOf(m_box);
        m_typing = true;
        m_earlier = m_box->date();
        m_validator = edit->validator();
        // The box reads its text part through its validator and the text's signals: neither sees the typing.
        edit->blockSignals(true);
        edit->setValidator(nullptr);
        edit->setText(start);
        edit->setCursorPosition(int(start.size()));
        m_watch->watch(true);
    }

    void endTyping()
    {
        if (!m_typing)
            return;
        m_typing = false;
        m_watch->watch(false);
        if (QLineEdit* edit = textOf(m_box)) {
            edit->setValidator(m_validator);
            edit->blockSignals(false);
        }
    }

    // A press of the mouse on another part of the box's window leaves the box: what was typed is
    // judged before the press reaches what it was made on, which a refusal keeps from it.
    bool pressElsewhere(QObject* watched, QMouseEvent* e)
    {
        if (!m_typing)
            return false;
        QWidget* target = nullptr;
        if (watched->isWidgetType())
            target = static_cast<QWidget*>(watched);
        else if (watched->isWindowType())
            target = QApplication::widgetAt(e->globalPosition().toPoint());
        if (!target || target->window() != m_box->window() || target == m_box || m_box->isAncestorOf(target))
            return false;
        return !finishTyping(true);
    }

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

    void leave(bool forward)
    {
        if (QWidget* container = m_box->parentWidget())
            FocusStep::from(container, forward);
    }

    bool inRange(const QDate& d) const { return takesDate(m_box, d); }
    // A date to show how one is typed, that the box then takes: the last day of its own dates (the
    // login year's), else the date it holds, else today, else the first it takes.
    QDate exampleDate() const
    {
        if (m_box->property(kRangeLast).toDate().isValid())
            return lastTaken(m_box);
        for (const QDate& d : {m_earlier, QDate::currentDate()})
            if (d.isValid() && inRange(d))
                return d;
        return firstTaken(m_box);
    }
    QString outsideRange(const QString& typed) const { return outsideRangeOf(m_box, typed); }

    // Takes what was typed when it is a whole date the box takes; else refuses it, all of it quoted,
    // and shows the earlier date again. True when taken (or nothing is left typed).
    bool finishTyping(bool later)
    {
        const QString typed = textOf(m_box)->text();
        endTyping();
        if (typed.trimmed().isEmpty()) {
            showDate(m_earlier);
            return true;
        }
        const TypedDate read = readTypedDate(typed);
        QString refusal;
        if (read.kind == TypedDate::NotWhole) {
            const QDate example = exampleDate();
            refusal = QStringLiteral("\"%1\" is not a whole date: type the day, the month and the year in four digits "
                                     "(%2 or %3).")
                          .arg(typed, formatDate(example), example.toString(QStringLiteral("ddMMyyyy")));
        }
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
    bool m_typing = false;
    bool m_inside = false; // the cursor is in the box (or away in its calendar, a menu, another window)
    bool m_inMenu = false;
    QPointer<const QValidator> m_validator; // the box's own, set aside while typing
    PressWatch* m_watch = new PressWatch(this, [this](QObject* o, QMouseEvent* e) { return pressElsewhere(o, e); });
    QDate m_earlier; // the date before the typing began
    QDate m_entered; // the date when the cursor came into the box, or the program last set it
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

void restoreEarlierDate(QDateEdit* box)
{
    if (auto* filter = box ? box->findChild<QObject*>(QLatin1String(kTypedDatesName), Qt::FindDirectChildrenOnly) : nullptr)
        box->setDate(static_cast<TypedDates*>(filter)->entered());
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
