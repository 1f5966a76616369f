#pragma once
#include <QString>

namespace tarex {

// The process that runs a piece of work, written down where the work leaves a note that outlives it
// (a catalog being made), so that a later run can tell a note of a work still running from one of a
// work that ended without taking it away: "<workstation>\n<process>\n<started>\n<program>\n".
// <started> tells the process from a later one of the same number (on Linux its start since the
// machine's boot, with the boot's id); empty where the system gives no such mark.
QString thisRunOwner();

enum class OwnerState {
    Ended,     // its process is gone (or the note names none)
    Running,   // its process runs on this workstation
    Elsewhere, // another workstation's process: it cannot be asked from here
};

// Whether the process `owner` (thisRunOwner of some run) still runs. A note of this very process is
// Running only while `ownRunning` says so: a work of this process that ended left it.
OwnerState ownerState(const QString& owner, bool ownRunning);

// The owner as a message names it: "tarex, process 812".
QString ownerShown(const QString& owner);

} // namespace tarex
