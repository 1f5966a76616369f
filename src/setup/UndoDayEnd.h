#pragma once
#include "setup/SetupJob.h"

namespace tarex {

// "Undo Day End": takes back the last day end of the logged-in depot. The bills and returns dated on
// or after the day it closed (the previous working date read at login) open again, both working dates
// go back to that day, and the program starts over. Refused where the login read no working date
// (the head office keeps none), since there is no day end to take back.
SetupJob undoDayEndJob();

} // namespace tarex
