#pragma once
#include <QString>

namespace tarex {

// The program's log in the data folder: what a message to the user leaves out (a server's or a
// driver's own text, its error code, the statement that failed) is written here, and the message
// names the file. Owner-only, like everything in the data folder; no bound value or password is ever
// written to it.
namespace ProgramLog {
QString file(); // <data folder>/tarex.log
// Appends one entry, stamped with the workstation's time and the process; a log that cannot be
// written loses the entry and nothing else. Past 4 MB the log is kept as tarex.log.1 and begun anew.
void write(const QString& entry);
// The sentence a message ends with to send the reader to the log.
QString seeLog();
} // namespace ProgramLog

} // namespace tarex
