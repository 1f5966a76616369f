#pragma once
#include <functional>

class QString;

namespace tarex {

class Db;

// How a job's work takes a backup of a catalog that the work goes on from (the update scripts, the
// year close, the carry-forward). The plain route writes it on this thread, asking `stopped` as the
// copy goes: for work that runs on the catalog alone. A window installs its own route for as long as
// its job runs (BackupRoute), which takes the backup beside the window under the progress box with
// Cancel. Either way a backup cut off keeps nothing of its file and throws DbError of the code
// Db::kCancelled, and the work that needed it goes no further.
void takeBackup(Db& catalog, const QString& file, const std::function<bool()>& stopped = {});

// Installs a route for the backups of this thread's work while it stands.
class BackupRoute {
public:
    using Take = std::function<void(Db& catalog, const QString& file)>;
    explicit BackupRoute(Take take);
    ~BackupRoute();
    BackupRoute(const BackupRoute&) = delete;
    BackupRoute& operator=(const BackupRoute&) = delete;

private:
    friend void takeBackup(Db&, const QString&, const std::function<bool()>&);
    Take m_take;
    BackupRoute* m_outer;
};

} // namespace tarex
