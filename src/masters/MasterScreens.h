#pragma once

namespace tarex {

// Registers the master screens with the frame, so that the main menu and the division chooser can
// open them by form name.
void registerMasterScreens();

} // namespace tarex
