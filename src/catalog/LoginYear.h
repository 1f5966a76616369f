#pragma once
#include "platform/Db.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace tarex {

// The year codes of a financial year text "2014-2015": "1415".
QString yearCodeOf(const QString& years);
// The financial year (1 April to 31 March) that holds the date: "2014-2015".
QString financialYearOf(const QDate& date);
// The year the login offers first among the registered years (texts "2014-2015", in order): the one
// the date lies in while it is registered (a year closed early stays the default until its last day),
// else the last; -1 when there is none.
int defaultLoginYear(const QStringList& years, const QDate& today);
// The refusal of a document date outside the login year, naming the year's first and last day.
QString outsideYearMessage(const QDate& firstDay, const QDate& lastDay);

// Update scripts: <data folder>/VerUpd/<family><four digits>.sql. The family follows the site type:
// "VerP" at "PLNT" and "DDIC" sites, "VerD" at "DDIS" and "DDIG" sites, none elsewhere.
QString updateFamily(const QString& siteType);
QString updateScriptPath(const QString& family, int number);
// The number that follows the last applied script ("VerP0012" gives 13, empty gives 1).
int nextScriptNumber(const QString& lastQueryUpdate);

// A script that failed: which batch (1-based) of how many, and the database's message.
struct ScriptFailure {
    QString script;
    int batch = 0;
    int batchCount = 0;
    QString message;
};

// Runs a script file batch by batch on the catalog; throws ScriptError at the first failing batch.
// The caller owns the transaction.
class ScriptError : public DbError {
public:
    explicit ScriptError(const ScriptFailure& f);
    ScriptFailure failure;
};
void runSqlScript(Db& catalog, const QString& path);

// What the update scripts of one login did.
struct UpdateRun {
    QStringList applied;     // script names in order ("VerP0001")
    QString backupFile;      // the backup taken before the first script; empty when none was needed
    QString backupError;     // the backup failed: no script ran
    bool backupCancelled = false; // the backup was cancelled (backupError says so): no script ran
    ScriptFailure failure;   // a script failed: it and the ones after it were not applied
    QString refusedScript;   // a script not signed by the head office for its name ("VerP0002"): it and
    QString refused;         // the ones after it were not run; `refused` says why
    bool failed() const { return !backupError.isEmpty() || !failure.script.isEmpty() || !refused.isEmpty(); }
    // The messages the login shows for this run (empty when nothing ran and nothing failed).
    QString completionMessage() const;
    QString failureMessage() const;
};

// What the preparation of the chosen year found; the session carries the rest.
struct PreparedYear {
    QString error;     // the year cannot be worked on (no such year, catalog not reachable or too new)
    QString notice;    // what the login tells before it goes on (the registry's state was not the site's)
    UpdateRun updates;
    bool ok() const { return error.isEmpty(); }
};

// PrepareLoginYear: the chosen year's globals into the session, the catalog connection (brought to
// this build's schema), the firm's state as the catalog records it (recordedSiteState: the session's and
// the registry's from then on), the registered workstations of regcomp, the site's update scripts (after one
// backup of the catalog) and, except at a head office, the MSys record. `now` is the server time read
// at the start of the login; every stamp of the login carries it.
PreparedYear prepareLoginYear(int fsrNo, const QString& yearText, const QDateTime& now);

// The update scripts of the session's site type, applied to the open catalog from the session's
// LastQueryUpdate on; each script in one transaction with its records in CYEAR, VERUPD and MSys.
// A script runs only when its signature "<script>.sig" beside it names it, its number, its size and
// its SHA-256 and verifies with the settings' public key; the first that does not stops the series
// before anything of it runs (and before the backup, when it is the first). The backup goes through
// takeBackup (beside the window where the login installed its route), asking `stopped`; cancelled,
// nothing of it is kept and no script runs.
UpdateRun applyUpdateScripts(const QDateTime& now, const std::function<bool()>& stopped = {});

} // namespace tarex
