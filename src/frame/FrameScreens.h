#pragma once

namespace tarex {

// Registers the frame's own screens (users, rights, password change) with the screen registry, so
// that the main menu can open them by form name.
void registerFrameScreens();

} // namespace tarex
