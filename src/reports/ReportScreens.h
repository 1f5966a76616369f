#pragma once

namespace tarex {
// Registers the stock report screens with the screen registry.
void registerReportScreens();
} // namespace tarex
