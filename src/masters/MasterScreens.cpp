#include "masters/MasterScreens.h"
#include "frame/Screens.h"

namespace tarex {

void registerMasterScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
}

} // namespace tarex
