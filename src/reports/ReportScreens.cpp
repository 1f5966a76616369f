#include "reports/ReportScreens.h"
#include "frame/Screens.h"
#include "reports/LedgerScreens.h"
#include "reports/MaterialStatusCheck.h"
#include "reports/StockReportForms.h"

namespace tarex {

void registerReportScreens()
{
    Screens::add(QStringLiteral("StockStatement"), [] { return new StockStatement; });
    Screens::add(QStringLiteral("PlntStockAsOnDt"), [] { return new PlntStockAsOnDt; });
    Screens::add(QStringLiteral("PlntItemLedger"), [] { return new PlntItemLedger; });
    Screens::add(QStringLiteral("BinCard"), [] { return new BinCard; });
    Screens::add(QStringLiteral("PlntItemUpdate"), [] { return new PlntItemUpdate; });
}

} // namespace tarex
