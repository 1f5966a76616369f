#include "frame/MonthPair.h"
#include "frame/Keyboard.h"
#include "frame/Messages.h"
#include "frame/MonthYear.h"

#include <QLineEdit>

namespace tarex {

void watchMonthPair(QWidget* form, QLineEdit* mfg, QLineEdit* exp, std::function<void(QWidget* now)> expiryAccepted)
{
    FieldKeys* keys = FieldKeys::install(form);
    keys->onEnter(mfg, [form, mfg] {
        if (isValidMonthYear(monthYearText(mfg)))
            return true;
        Msg::info(monthYearMessage(MonthYearFault::Manufacturing), form);
        return false;
    });
    keys->onEnter(exp, [form, mfg, exp] {
        const MonthYearFault f = checkMonthYears(monthYearText(mfg), monthYearText(exp));
        if (f == MonthYearFault::None)
            return true;
        Msg::show(monthYearMessage(f), f == MonthYearFault::ExpiryBeforeManufacturing ? Msg::Icon::Warning : Msg::Icon::Information,
                  form);
        return false;
    });
    keys->onLeave(mfg, [form, mfg](QWidget*) {
        if (isValidMonthYear(monthYearText(mfg))) {
            setBoxColours(mfg, kCheckedMonth, Qt::black);
            return;
        }
        Msg::info(monthYearMessage(MonthYearFault::Manufacturing), form);
        mfg->setFocus(Qt::OtherFocusReason);
    });
    keys->onLeave(exp, [form, mfg, exp, expiryAccepted](QWidget* now) {
        if (now == mfg)
            return;
        const QString text = monthYearText(exp);
        if (!isValidMonthYear(text)) {
            Msg::info(monthYearMessage(MonthYearFault::Expiry), form);
            exp->setFocus(Qt::OtherFocusReason);
        } else if (expiryBeforeManufacturing(monthYearText(mfg), text)) {
            Msg::warn(monthYearMessage(MonthYearFault::ExpiryBeforeManufacturing), form);
            exp->setFocus(Qt::OtherFocusReason);
        } else {
            setBoxColours(exp, kCheckedMonth, Qt::black);
            if (expiryAccepted)
                expiryAccepted(now);
        }
    });
}

} // namespace tarex
