/*
 * Pairs each of four form names with a factory that holds no state and constructs a new window
 * every time it is called.
 */
#include "frame/FrameScreens.h"
#include "frame/AboutUs.h"
#include "frame/ChangePass.h"
#include "frame/Screens.h"
#include "frame/UserMaster.h"
#include "frame/UserRights.h"

namespace tarex {

void registerFrameScreens()
{
    // The factories pass no parent and return a raw pointer, so nothing here arranges the window's
    // deletion.
    Screens::add(QStringLiteral("UserMaster"), [] { return new UserMaster; });
    Screens::add(QStringLiteral("UserRights"), [] { return new UserRights; });
    Screens::add(QStringLiteral("ChangePass"), [] { return new ChangePass; });
    Screens::add(QStringLiteral("AboutUs"), [] { return new AboutUs; });
}

} // namespace tarex
