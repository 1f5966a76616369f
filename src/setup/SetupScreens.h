#pragma once

namespace tarex {
// Registers the application setup window with the screen registry (its menu item shows from then
// on) and the firm setup with the login window's Alt+F4.
void registerSetupScreens();
} // namespace tarex
