#include "setup/SetupScreens.h"
#include "frame/Login.h"
#include "frame/Screens.h"
#include "setup/FirmSetup.h"
#include "setup/SoftwareSetup.h"

namespace tarex {

void registerSetupScreens()
{
    Screens::add(QStringLiteral("SoftwareSetup"), [] { return new SoftwareSetup; }, {}, Screens::Opening::MaximisedChild);
    Login::setFirmSetupOpener(&FirmSetup::openFromLogin);
}

} // namespace tarex
