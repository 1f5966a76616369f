#include "reports/ReportScreens.h"
#include "frame/Screens.h"
#include "reports/BatchRegisterScreen.h"
#include "reports/LedgerScreens.h"
#include "reports/MaterialStatusCheck.h"
#include "reports/StockReportForms.h"

namespace tarex {

void registerReportScreens()
{
    Screens::add(QStringLiteral("StockStatement"), [] { return new StockStatement; });
    // Its menu item is hidden for every user; the screen opens only by name.
    Screens::add(QStringLiteral("PlntStkStm"), [] { return new PlntStkStm; });
    Screens::add(QStringLiteral("PlntStockAsOnDt"), [] { return new PlntStockAsOnDt; });
    Screens::add(QStringLiteral("PlntItemLedger"), [] { return new PlntItemLedger; });
    Screens::add(QStringLiteral("BinCard"), [] { return new BinCard; });
    // Opened from the menu maximised inside the main window.
    Screens::add(QStringLiteral("PlntSaleReg"), [] { return new PlntSaleReg; }, {}, Screens::Opening::MaximisedChild);
    // The depot stock reports: registered, though no menu item opens them.
    Screens::add(QStringLiteral("OpeningStockRep"), [] { return new OpeningStockRep; });
    Screens::add(QStringLiteral("NrExpiryStockReport"), [] { return new NrExpiryStockReport; });
    Screens::add(QStringLiteral("PlntItemUpdate"), [] { return new PlntItemUpdate; });
}

} // namespace tarex
