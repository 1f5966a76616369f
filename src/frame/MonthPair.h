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
//   m_months->onExpiryAccepted([](QWidget* now) {...}); // optional: runs when the expiry is left valid
class MonthPair : public QObject {
    Q_OBJECT
public:
    MonthPair(QWidget* form, QLineEdit* mfgBox, QLineEdit* expBox);

    void wire(FieldKeys* keys);
    // Runs after the expiry box was left with both months valid (`now`: where the cursor went).
    void onExpiryAccepted(std::function<void(QWidget* now)> accepted) { m_expiryAccepted = std::move(accepted); }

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
    std::function<void(QWidget*)> m_expiryAccepted;
};

} // namespace tarex
