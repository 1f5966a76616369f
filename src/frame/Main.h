#pragma once
#include "frame/ProgramStart.h"

#include <QString>
#include <QStringList>

namespace tarex {

// The start and restart routine: opens the registry, upgrades it by one step, takes the default firm,
// applies the version gate, fills the session with the firm, connects to its server and shows the
// login window with the firm's years. Returns false when nothing was shown (the program then ends).
bool Main();

// Closes the open windows and the catalog and runs Main again (Login with Other Firm, year close,
// day end). Ends the program when Main shows nothing.
void restartProgram();

} // namespace tarex
