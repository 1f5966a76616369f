/*
 * Keeps a manufacturing month box and an expiry month box of one form valid and in order. After
 * wire(), the key handler calls the enter and leave checks as the user moves, and an event filter
 * catches focus arriving in the expiry box by other ways. check() tests both boxes at once and
 * needs no wiring. A failed check shows a message, and the leave checks, the filter and check()
 * also put the focus back.
 */
#include "frame/MonthPair.h"
#include "frame/Keyboard.h"
#include "frame/Messages.h"
#include "frame/MonthYearBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>

namespace tarex {

MonthPair::MonthPair(QWidget* form, QLineEdit* mfgBox, QLineEdit* expBox)
    : QObject(form), m_form(form), m_mfg(mfgBox), m_exp(expBox)
{
    setupMonthYearBox(m_mfg);
    setupMonthYearBox(m_exp);
}

void MonthPair::wire(FieldKeys* keys)
{
    m_keys = keys;
    keys->onEnter(m_mfg, [this] { return enterMfg(); });
    keys->onEnter(m_exp, [this] { return enterExp(); });
    keys->onLeave(m_mfg, [this](QWidget* now) { leaveMfg(now); });
    keys->onLeave(m_exp, [this](QWidget* now) { leaveExp(now); });
    m_exp->installEventFilter(this);
}

QString MonthPair::mfg() const { return monthYearText(m_mfg); }
QString MonthPair::exp() const { return monthYearText(m_exp); }

void MonthPair::clear()
{
    m_mfg->clear();
    m_exp->clear();
    focusOff(m_mfg);
    focusOff(m_exp);
}

// Loads both boxes without any message. Text that is not a valid month leaves its box empty, and
// the order of the two months is not tested.
void MonthPair::set(const QString& mfg, const QString& exp)
{
    auto show = [](QLineEdit* box, const QString& text) {
        if (isValidMonthYear(text.trimmed()))
            box->setText(text.trimmed());
        else
            box->clear();
    };
    show(m_exp, exp);
    show(m_mfg, mfg);
}

bool MonthPair::check()
{
    const MonthYearFault fault = checkMonthYears(mfg(), exp());
    if (fault == MonthYearFault::None)
        return true;
    // Both remaining faults, a bad expiry and an expiry before manufacturing, send the user to the
    // expiry box.
    QLineEdit* box = fault == MonthYearFault::Manufacturing ? m_mfg : m_exp;
    if (fault == MonthYearFault::ExpiryBeforeManufacturing)
        Msg::warn(monthYearMessage(fault), m_form);
    else
        Msg::info(monthYearMessage(fault), m_form);
    box->setFocus(Qt::OtherFocusReason);
    return false;
}

bool MonthPair::enterMfg()
{
    if (isValidMonthYear(mfg()))
        return true;
    Msg::info(monthYearMessage(MonthYearFault::Manufacturing), m_form);
    return false;
}

bool MonthPair::enterExp()
{
    if (!isValidMonthYear(exp())) {
        Msg::info(monthYearMessage(MonthYearFault::Expiry), m_form);
        return false;
    }
    if (expiryBeforeManufacturing(mfg(), exp())) {
        Msg::warn(monthYearMessage(MonthYearFault::ExpiryBeforeManufacturing), m_form);
        return false;
    }
    return true;
}

void MonthPair::leaveMfg(QWidget* now)
{
    if (now == m_exp)
        return; // entering the expiry month checks the manufacturing month
    if (isValidMonthYear(mfg())) {
        setBoxColours(m_mfg, kCheckedMonth, Qt::black);
        return;
    }
    Msg::info(monthYearMessage(MonthYearFault::Manufacturing), m_form);
    m_mfg->setFocus(Qt::OtherFocusReason);
}

// Moving back to the manufacturing box is let through unchecked, so the user can correct it.
// Otherwise the manufacturing month is tested first, as the expiry is compared with it, and the
// callback runs only when every test has passed.
void MonthPair::leaveExp(QWidget* now)
{
    if (now == m_mfg)
        return;
    if (!isValidMonthYear(mfg())) {
        Msg::info(monthYearMessage(MonthYearFault::Manufacturing), m_form);
        m_mfg->setFocus(Qt::OtherFocusReason);
    } else if (expiryBeforeManufacturing(mfg(), exp())) {
        Msg::warn(monthYearMessage(MonthYearFault::ExpiryBeforeManufacturing), m_form);
        m_exp->setFocus(Qt::OtherFocusReason);
    } else if (!isValidMonthYear(exp())) {
        Msg::info(monthYearMessage(MonthYearFault::Expiry), m_form);
        m_exp->setFocus(Qt::OtherFocusReason);
    } else {
        setBoxColours(m_exp, kCheckedMonth, Qt::black);
        if (m_expiryAccepted)
            m_expiryAccepted(now);
    }
}

bool MonthPair::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_exp && event->type() == QEvent::FocusIn && m_keys) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus that returns because the window was activated again or a popup closed is no move
        // by the user. Counting it would repeat the message whenever a message box closes.
        const bool byUser = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (byUser && !isValidMonthYear(mfg())) {
            // Put off so that no message box opens in the middle of the focus change. The focus is
            // tested again then, as it may have moved on.
            m_keys->afterward([this] {
                if (QApplication::focusWidget() != m_exp)
                    return;
                Msg::info(monthYearMessage(MonthYearFault::Manufacturing), m_form);
                m_mfg->setFocus(Qt::OtherFocusReason);
            });
        }
    }
    // The event is passed on in each case, so the box still handles its own focus.
    return QObject::eventFilter(watched, event);
}

} // namespace tarex
