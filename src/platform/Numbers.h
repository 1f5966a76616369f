#pragma once
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <utility>

namespace tarex {

// Quantities carry three decimals and amounts two; every figure is rounded half away from zero on
// its decimal value (1111.05 / 100 is 11.1105, and 11.105 rounds to 11.11), never on the binary
// double's nearest neighbour.
double normalised(double v);                     // through 15 significant digits
double roundHalfAway(double v, int decimals);
// roundHalfAway to 0-3 decimals as whole units of the last place, when the rounding is beyond doubt:
// false when the figure lies so near a half that reading it to 15 significant digits could move it
// across (or is too large, infinite or not a number); roundHalfAway then takes the long way.
bool roundedUnits(double v, int decimals, qint64& units);
inline double roundAmount(double v) { return roundHalfAway(v, 2); }
inline double roundQty(double v) { return roundHalfAway(v, 3); }
inline double roundRupees(double v) { return roundHalfAway(v, 0); }
// The numeric reading of a text: its leading number (sign, digits, one point), blanks before it
// skipped; 0 when it does not begin with one. "12.5kg" reads 12.5, "0099" 99, "RM" 0.
double leadingNumber(const QString& text);
// The message refusing the first figure that is not a number or is infinite, by the name its screen
// gives it ("Rate is not a valid number."); empty when every figure is finite. Stores check what they
// are about to write with it: the database would keep such a value as 0, or refuse it with its own text.
QString nonFiniteMessage(std::initializer_list<std::pair<const char*, double>> figures);
// The bounds of what a figure may hold, one for each kind, well inside what the catalog's columns
// (18 digits, 3 or 2 of them decimals) and the movement journal's whole thousandths keep alike on
// both back ends. A figure beyond its bound, either way, is refused by the stores.
inline constexpr double kMaxQty = 99999999999.999;    // quantities (three decimals)
inline constexpr double kMaxRate = 99999999999.999;   // rates per unit (three decimals)
inline constexpr double kMaxAmount = 9999999999999.99; // amounts (two decimals)
inline constexpr double kMaxPercent = 1000.0;         // percentages and assay figures (two decimals)
// The message refusing a figure that is not a number, is infinite, or lies beyond `max` either way,
// by the name its screen gives it; empty when the figure may be stored.
//   "Rate is not a valid number."   "Qty may be at most 99999999999.999 (1e+15 given)."
//   "Qty may be at least -99999999999.999 (-1e+12 given)."
QString figureFault(const QString& field, double value, double max);
// The first of the figures' faults (name, value, bound), in the order given; empty when none has one.
//   figuresFault({{"Rate", l.rate, kMaxRate}, {"Qty", l.qty, kMaxQty}})
struct BoundedFigure {
    const char* name;
    double value;
    double max;
};
QString figuresFault(std::initializer_list<BoundedFigure> figures);
// Fixed decimals, no thousands separator ("12345.68").
QString fixed(double v, int decimals);
// Between minDecimals and maxDecimals decimals: rounded to maxDecimals, trailing zeros dropped down
// to minDecimals (the screens' "####0.##0" is (1, 3): 12 shows "12.0", 12.5 "12.5", 0.125 "0.125").
QString fixedTrimmed(double v, int minDecimals, int maxDecimals);
// A number written by a picture such as "####0.##0": rounded to as many decimals as the picture has
// places after the point; a place marked "0" is always written, a place marked "#" only when the
// digit there is no leading zero of the whole part and no trailing zero of the decimals; no digit
// grouping. "####0.##0" writes 1.234 as "1.234", 1.5 as "1.50", 2 as "2.0"; "#0.#0" 98.5 as "98.50".
QString pictureNumber(double v, const QString& picture);

} // namespace tarex
