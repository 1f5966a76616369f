#pragma once
#include <functional>

class QLineEdit;
class QWidget;

namespace tarex {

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
