#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tarex {

class Db;

// The progress line of the setup window that a job reports to: the number of rows to process, the
// phase in hand and the position of the row in hand.
class JobProgress {
public:
    virtual ~JobProgress() = default;
    virtual void setTotal(qint64 rows) = 0;
    virtual void setPlace(const QString& phase) = 0;
    virtual void setCurrent(qint64 row) = 0;
    virtual void clear() = 0; // all three empty
};

// Runs `write` for each of a step's rows with the progress line: the count and the caption once the
// rows are there, the position (from 1) before each row. No rows: the line stays as it was.
template <class Rows, class Write>
void forEachRow(const Rows& rows, const QString& caption, JobProgress& progress, Write&& write)
{
    if (rows.isEmpty())
        return;
    progress.setTotal(rows.size());
    progress.setPlace(caption);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        progress.setCurrent(i + 1);
        write(rows.at(i));
    }
}

// One job of the setup window (year close, new catalog, repairs, transfers). It starts on the click
// of its button without a question, runs to its end on this thread and tells its outcome once.
struct SetupJob {
    QString name; // how a failure names the job ("Year close")
    // The work: returns the message it ends with ("" for none); throws DbError at the first statement
    // the database refuses, leaving what was done before.
    std::function<QString(JobProgress&)> work;
    QStringList moreEndings;      // further messages shown, in order, after the work's own when it ends well
    bool clearsProgress = false;  // the progress line is emptied when the job ends
    bool restartsProgram = false; // a job that changes the year or working date starts the program over
    // Why the job cannot run now, "" when it can; a refusal is told and nothing runs.
    std::function<QString()> refusal;
};

// A job whose work runs on the logged-in catalog and ends with the message `ending`. A catalog below
// this build's schema is refused, named, before the work starts.
SetupJob catalogJob(const QString& name, const QString& ending, std::function<void(Db&, JobProgress&)> work,
                    bool clearsProgress = false);
// The same for work that returns its own end message.
SetupJob catalogJobEnding(const QString& name, std::function<QString(Db&, JobProgress&)> work, bool clearsProgress = false);

enum class JobOutcome { Refused, Failed, Done };

// Runs one named step of a job: a DbError it throws goes on as "<step> failed: <the database's
// message>", so that the job's failure says where it stopped.
void jobStep(const QString& step, const std::function<void()>& work);

// While one stands, each jobStep of this thread first calls `keep` with the step's name, which throws
// when the job may not go on (a lock held for its whole run was taken from it): that step fails and
// does nothing.
class StepGuard {
public:
    explicit StepGuard(std::function<void(const QString& step)> keep);
    ~StepGuard();
    StepGuard(const StepGuard&) = delete;
    StepGuard& operator=(const StepGuard&) = delete;

private:
    friend void jobStep(const QString&, const std::function<void()>&);
    std::function<void(const QString&)> m_keep;
    StepGuard* m_outer;
};

// A job's failure as a user is shown it: without the text of the statement the database refused
// (the line "[UPDATE ...]" the database layer ends it with).
QString withoutStatement(const QString& failure);

// The level the setup jobs need: SOFTADMIN (the service account logs in with it).
bool mayRunSetupJobs(const QString& userLevel);

// Runs a job for the logged-in user, whatever showed its button: a user below SOFTADMIN is refused
// and nothing runs. The progress box shows while it works; a failure is reported with the database's
// message (and neither the end message nor a restart follow); a job that ends well shows its end
// message and, when it says so, closes the main window and starts the program over. A refused
// statement is reported by the database's reason alone, without the statement's text.
JobOutcome runSetupJob(const SetupJob& job, JobProgress& progress, QWidget* parent);

} // namespace tarex
