#pragma once

namespace tarex {

// Makes the three-step test request form known to the menu and the division chooser.
void registerThreeStepRequestScreens();

} // namespace tarex
