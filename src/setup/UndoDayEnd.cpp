/*
 * Builds the setup job that takes back a day end; its refusal and its work read the login session
 * when they are called, not when the job is built.
 */
#include "setup/UndoDayEnd.h"
#include "catalog/Session.h"
#include "catalog/WorkingDays.h"

namespace tarex {

SetupJob undoDayEndJob()
{
    SetupJob job;
    job.name = QStringLiteral("Undo Day End");
    job.restartsProgram = true;
    job.refusal = [] {
        // An empty string means there is no refusal.
        return session().prevSoftDate.isValid()
                   ? QString()
                   : QStringLiteral("No working date was read at login, so there is no day end to take back.");
    };
    job.work = [](JobProgress&) {
        Session& s = session();
        WorkingDays::undoDayEnd(s.catalogConn(), s.prevSoftDate, s.currSoftDate);
        return QStringLiteral("Undo process of day-end completed.\nFor better result software will restart..");
    };
    return job;
}

} // namespace tarex
