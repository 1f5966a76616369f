#pragma once

namespace tarex {
// Registers the update wizard and the folder wizard with the screen registry (their menu items show
// from then on).
void registerTransferScreens();
} // namespace tarex
