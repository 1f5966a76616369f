#pragma once

namespace tarex {

// Registers the goods receipt and return screens with the frame.
void registerReceiptScreens();

} // namespace tarex
