/*
 * Hands the frame two screen factories, each building a new window when called, and gives the
 * login window the function that opens firm setup.
 */
#include "setup/SetupScreens.h"
#include "frame/Login.h"
#include "frame/Screens.h"
#include "setup/BackUp.h"
#include "setup/FirmSetup.h"
#include "setup/SoftwareSetup.h"

namespace tarex {

void registerSetupScreens()
{
    Screens::add(QStringLiteral("BackUp"), [] { return new BackUp; });
    Screens::add(QStringLiteral("SoftwareSetup"), [] { return new SoftwareSetup; }, {}, Screens::Opening::MaximisedChild);
    Login::setFirmSetupOpener(&FirmSetup::openFromLogin);
}

} // namespace tarex
