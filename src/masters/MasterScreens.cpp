/*
 * Gives the frame one factory for each master form, filed under the form's class name. A factory
 * creates its form without a parent and hands back the bare pointer, so nothing here keeps or
 * deletes a form. A new master screen needs its header above and its own line in the function.
 */
#include "masters/MasterScreens.h"
#include "frame/Screens.h"
#include "masters/BatchEntry.h"
#include "masters/CodeListScreens.h"
#include "masters/MasterValues.h"
#include "masters/OPStockEntryD.h"
#include "masters/Product.h"
#include "masters/PartyMaster.h"
#include "masters/StateCityScreens.h"

namespace tarex {

void registerMasterScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
    Screens::add(QStringLiteral("BatchEntry"), [] { return new BatchEntry; });
    Screens::add(QStringLiteral("Product"), [] { return new Product; });
    Screens::add(QStringLiteral("PartyMaster"), [] { return new PartyMaster; });
    Screens::add(QStringLiteral("Division"), [] { return new Division; });
    Screens::add(QStringLiteral("Region"), [] { return new Region; });
    Screens::add(QStringLiteral("MfgMaster"), [] { return new MfgMaster; });
    Screens::add(QStringLiteral("ThirdPartyMaster"), [] { return new ThirdPartyMaster; });
    Screens::add(QStringLiteral("State"), [] { return new State; });
    Screens::add(QStringLiteral("City"), [] { return new City; });
    Screens::add(QStringLiteral("OPStockEntryD"), [] { return new OPStockEntryD; });
    // The dialog also sets this same text as its object name.
    Screens::add(QStringLiteral("MasterValues"), [] { return new MasterValues; }); // no menu item opens it
}

} // namespace tarex
