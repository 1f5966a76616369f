#include "receipt/ReceiptScreens.h"
#include "frame/Screens.h"
#include "receipt/PlntPurchaseBillGST.h"

namespace tarex {

void registerReceiptScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
    Screens::add(QStringLiteral("PlntPurchaseBillGST"), [] { return new PlntPurchaseBillGST; });
}

} // namespace tarex
