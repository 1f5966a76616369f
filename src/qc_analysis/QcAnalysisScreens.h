#pragma once

namespace tarex {

// Registers the screens of analytical testing and release with the frame.
void registerQcAnalysisScreens();

} // namespace tarex
