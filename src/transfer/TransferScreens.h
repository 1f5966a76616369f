#pragma once

namespace tarex {
// Registers the update wizard and the folder wizard with the screen registry (their menu items show
// from then on), and the extra-scheme upload window, which no menu item opens.
void registerTransferScreens();
} // namespace tarex
