#pragma once
#include <QString>

namespace tarex {

// The hand-over points of the program's start. Firm registration, the firm list and the login window
// pass the program on through these without knowing the start routine (Main) itself, which sets
// itself here whenever it runs.
using StartRoutine = bool (*)();
void setStartRoutine(StartRoutine routine);
// Runs the start routine again; false when none is set or it showed nothing.
bool runStartRoutine();

// Ends the program when no window is left open (checked after pending window changes settle).
void quitWhenNoWindowLeft();

// Loads the main window hidden (first touch asks the backup question); idempotent.
void prepareMainWindow();
// Shows the main window for the logged-in session (caption, user panels, rights filter).
void showMainWindow();
// The main window's caption: FirmName [year] ver. major.minor.revision.
QString mainWindowCaption();
// Closes the main window, if loaded (restart).
void closeMainWindow();

} // namespace tarex
