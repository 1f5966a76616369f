#pragma once
#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace tarex {

class FieldKeys;

// The manufacturing and expiry month boxes of a line ("MM/YYYY", untyped positions "_") with the
// checks every lot entry makes on them:
//  - Enter in the manufacturing month wants a valid month; Enter in the expiry month a valid month
//    not before the manufacturing month;
//  - leaving either box by Tab or mouse makes the same check (going from one to the other is not a
//    leave: entering the expiry month checks the manufacturing month first), and a box left valid
//    turns yellow;
//  - the messages are those of monthYearMessage().
//
//   m_months = new MonthPair(this, MskMfg, MskExp);   // sets both boxes up
//   m_months->wire(FieldKeys::install(this));         // once the form's keys are installed
//   if (!m_months->check()) return false;             // before a line is taken
class MonthPair : public QObject {
    Q_OBJECT
public:
    MonthPair(QWidget* form, QLineEdit* mfgBox, QLineEdit* expBox);

    void wire(FieldKeys* keys);

    QString mfg() const;
    QString exp() const;
    // Both boxes "__/____" in their rest colours.
    void clear();
    // Shows a lot's months; a text that is no valid month leaves its box empty.
    void set(const QString& mfg, const QString& exp);
    // The check of a line: both months valid (or not given), the expiry not before the
    // manufacturing month. On a fault: its message and the cursor in the box at fault.
    bool check();

    QLineEdit* mfgBox() const { return m_mfg; }
    QLineEdit* expBox() const { return m_exp; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool enterMfg();
    bool enterExp();
    void leaveMfg(QWidget* now);
    void leaveExp(QWidget* now);

    QWidget* m_form;
    QLineEdit* m_mfg;
    QLineEdit* m_exp;
    FieldKeys* m_keys = nullptr;
};

// The same checks as a watch placed on two boxes, for a screen that keeps no MonthPair object.
// The checks of a manufacturing and an expiry month box on a form with the keyboard convention
// (FieldKeys installed):
//  - Enter in the manufacturing month moves on only with a valid month, else "Please enter valid
//    manufaturing month & year"; leaving it with a valid month paints it yellow, with an invalid one
//    says so and brings the cursor back.
//  - Enter in the expiry month moves on only when both months pass checkMonthYears (its message
//    otherwise, with the warning icon when the expiry lies before the manufacturing month).
//  - Leaving the expiry month for anywhere but the manufacturing month: an invalid expiry says so, an
//    expiry before the manufacturing month warns, and either brings the cursor back; a valid one is
//    painted yellow and `expiryAccepted(now)` runs (where the cursor went).
void watchMonthPair(QWidget* form, QLineEdit* mfg, QLineEdit* exp,
                    std::function<void(QWidget* now)> expiryAccepted = {});

} // namespace tarex
