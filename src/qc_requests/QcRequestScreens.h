#pragma once

namespace tarex {

// Registers the test request, sampling and label screens with the frame.
void registerQcRequestScreens();

} // namespace tarex
