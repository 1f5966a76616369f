#include "reports/ReportScreens.h"
#include "frame/Screens.h"
#include "reports/StockReportForms.h"

namespace tarex {

void registerReportScreens()
{
    Screens::add(QStringLiteral("StockStatement"), [] { return new StockStatement; });
    Screens::add(QStringLiteral("PlntStockAsOnDt"), [] { return new PlntStockAsOnDt; });
}

} // namespace tarex
