#include "masters/MasterScreens.h"
#include "frame/Screens.h"
#include "masters/BatchEntry.h"

namespace tarex {

void registerMasterScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
    Screens::add(QStringLiteral("BatchEntry"), [] { return new BatchEntry; });
}

} // namespace tarex
