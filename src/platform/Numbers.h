#pragma once
#include <QString>

namespace tarex {

// Quantities carry three decimals and amounts two; every figure is rounded half away from zero on
// its decimal value (1111.05 / 100 is 11.1105, and 11.105 rounds to 11.11), never on the binary
// double's nearest neighbour.
double normalised(double v);                     // through 15 significant digits
double roundHalfAway(double v, int decimals);
inline double roundAmount(double v) { return roundHalfAway(v, 2); }
inline double roundQty(double v) { return roundHalfAway(v, 3); }
inline double roundRupees(double v) { return roundHalfAway(v, 0); }
// The number at the start of a text ("12.5kg" is 12.5, "abc" and "" are 0).
double leadingNumber(const QString& text);
// Fixed decimals, no thousands separator ("12345.68").
QString fixed(double v, int decimals);

} // namespace tarex
