#pragma once

namespace tarex {
// Registers the production issue screens with the screen registry.
void registerIssueScreens();
} // namespace tarex
