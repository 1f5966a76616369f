#include "masters/MasterScreens.h"
#include "frame/Screens.h"
#include "masters/BatchEntry.h"
#include "masters/OPStockEntryD.h"

namespace tarex {

void registerMasterScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
    Screens::add(QStringLiteral("BatchEntry"), [] { return new BatchEntry; });
    Screens::add(QStringLiteral("OPStockEntryD"), [] { return new OPStockEntryD; });
}

} // namespace tarex
