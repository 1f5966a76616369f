#include "setup/SetupJob.h"
#include "frame/Main.h"
#include "frame/Messages.h"
#include "frame/MonthlyBackup.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/Waiting.h"
#include "platform/DbError.h"

namespace tarex {

SetupJob catalogJob(const QString& name, const QString& ending, std::function<void(Db&, JobProgress&)> work,
                    bool clearsProgress)
{
    return catalogJobEnding(
        name,
        [ending, work = std::move(work)](Db& catalog, JobProgress& progress) {
            work(catalog, progress);
            return ending;
        },
        clearsProgress);
}

SetupJob catalogJobEnding(const QString& name, std::function<QString(Db&, JobProgress&)> work, bool clearsProgress)
{
    SetupJob job;
    job.name = name;
    job.clearsProgress = clearsProgress;
    job.work = [name, work = std::move(work)](JobProgress& progress) {
        Db& catalog = session().catalogConn();
        // A catalog that was not brought up to date at login lacks what the job reads: say so, not
        // which column the first statement missed.
        CatalogSchema::requireStep(catalog, CatalogSchema::latestVersion(), name);
        return work(catalog, progress);
    };
    return job;
}

QString withoutStatement(const QString& failure)
{
    // The database layer closes a refused statement's failure with its text on a line of its own,
    // between brackets; the steps only put their names before it.
    const qsizetype at = failure.lastIndexOf(QStringLiteral("\n["));
    return at >= 0 && failure.endsWith(QLatin1Char(']')) ? failure.left(at) : failure;
}

bool mayRunSetupJobs(const QString& userLevel) { return userLevel == kLevelSoftAdmin; }

namespace {
thread_local StepGuard* t_guard = nullptr;
} // namespace

StepGuard::StepGuard(std::function<void(const QString&)> keep) : m_keep(std::move(keep)), m_outer(t_guard) { t_guard = this; }
StepGuard::~StepGuard() { t_guard = m_outer; }

void jobStep(const QString& step, const std::function<void()>& work)
{
    try {
        for (StepGuard* g = t_guard; g; g = g->m_outer)
            g->m_keep(step);
        work();
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("%1 failed: %2").arg(step, e.message()), e.nativeCode());
    }
}

namespace {
// The window's progress line, with the progress box following it.
class WatchedProgress : public JobProgress {
public:
    WatchedProgress(JobProgress& line, Waiting& box) : m_line(line), m_box(box) {}
    void setTotal(qint64 rows) override
    {
        m_total = rows;
        m_line.setTotal(rows);
        m_box.progress(m_current, m_total);
    }
    void setPlace(const QString& phase) override
    {
        m_line.setPlace(phase);
        m_box.refresh();
    }
    void setCurrent(qint64 row) override
    {
        m_current = row;
        m_line.setCurrent(row);
        m_box.progress(m_current, m_total);
    }
    void clear() override { m_line.clear(); }

private:
    JobProgress& m_line;
    Waiting& m_box;
    qint64 m_total = 0, m_current = 0;
};
} // namespace

JobOutcome runSetupJob(const SetupJob& job, JobProgress& progress, QWidget* parent)
{
    const Session& s = session();
    QString why;
    const QString level = sessionLevelNow(&why);
    if (!s.userName.trimmed().isEmpty() && !why.isEmpty()) {
        Msg::warn(why, parent);
        return JobOutcome::Refused;
    }
    if (s.userName.trimmed().isEmpty() || !mayRunSetupJobs(level)) {
        Msg::warn(QStringLiteral("Only a system administrator may run \"%1\".").arg(job.name), parent);
        return JobOutcome::Refused;
    }
    if (job.refusal) {
        const QString why = job.refusal();
        if (!why.isEmpty()) {
            Msg::warn(why, parent);
            return JobOutcome::Refused;
        }
    }
    QString failure, ending;
    {
        Waiting wait(parent);
        WatchedProgress watched(progress, wait);
        // The backups the work takes run beside the window, under the box with Cancel.
        const BackupRoute backups(backupsBesideWindow(parent));
        try {
            ending = job.work ? job.work(watched) : QString();
        } catch (const DbError& e) {
            failure = withoutStatement(e.message());
        } catch (...) {
            failure = exceptionMessage(); // memory running out or any other failure: told, the program runs on
        }
    }
    if (job.clearsProgress)
        progress.clear();
    if (!failure.isEmpty()) {
        Msg::error(QStringLiteral("%1 stopped.\n%2").arg(job.name, failure), parent);
        return JobOutcome::Failed;
    }
    if (!ending.isEmpty())
        Msg::info(ending, parent);
    for (const QString& more : job.moreEndings)
        Msg::info(more, parent);
    if (job.restartsProgram)
        restartProgram();
    return JobOutcome::Done;
}

} // namespace tarex
