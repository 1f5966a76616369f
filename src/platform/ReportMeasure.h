#pragma once
// How the reports measure text: the reference device every text is measured and wrapped on, and
// its units (not for use outside src/platform).
#include <QImage>

namespace tarex::reportmeasure {

// Text is measured and wrapped once, on a reference device of this resolution, so that the preview,
// the printer and the PDF file break lines and pages alike.
constexpr double kRefDpi = 1200.0;
constexpr double kMmPerInch = 25.4;

const QImage& refDevice();

inline double pxToMm(double px) { return px * kMmPerInch / kRefDpi; }
inline double mmToPx(double mm) { return mm * kRefDpi / kMmPerInch; }

} // namespace tarex::reportmeasure
