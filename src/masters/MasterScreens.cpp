#include "masters/MasterScreens.h"
#include "frame/Screens.h"
#include "masters/PartyMaster.h"

namespace tarex {

void registerMasterScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
    Screens::add(QStringLiteral("PartyMaster"), [] { return new PartyMaster; });
}

} // namespace tarex
