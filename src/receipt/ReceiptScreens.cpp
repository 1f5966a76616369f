#include "receipt/ReceiptScreens.h"
#include "frame/Screens.h"

namespace tarex {

void registerReceiptScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
}

} // namespace tarex
