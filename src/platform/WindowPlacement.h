#pragma once
#include <QRect>

class QWidget;

namespace tarex {

// A top-level window's rectangle with its title bar and borders as a desktop draws them: its frame
// geometry, taken at least as wide as a usual title bar (32 pixels) and borders (4 pixels), since a
// window manager reports its frame only some time after the window is shown (and some platforms draw
// none). A maximised or frameless window: its frame geometry.
QRect framedGeometry(const QWidget* w);
// The area a top-level window may take: the available area of the screen that holds the program's
// main window (the window of `w`'s parent, else the active window), else of `w`'s own screen.
QRect screenAreaFor(const QWidget* w);
// Puts a top-level window wholly on that area, title bar and borders included: a window larger than
// the area is shrunk to it (its layout then scrolls or squeezes), then moved the least way in (or to
// the area's left edge with `atLeftEdge`).
void placeWhollyOnScreen(QWidget* w, bool atLeftEdge = false);

} // namespace tarex
