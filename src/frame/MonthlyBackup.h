#pragma once
#include "catalog/Session.h"
#include "platform/BackupRoute.h"
#include "platform/Ftp.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QWidget;

namespace tarex {

class CancellableWait;

// What a monthly backup came to. Each step runs only once the one before has finished and been
// checked, and the first step that fails stops it with its reason.
struct MonthlyBackupResult {
    QString stem;         // <YearCode><SiteCode><MM>
    QString archive;      // TRXBackup/<stem>.zip
    bool archived = false; // the archive holds this backup and was read back whole
    bool uploaded = false; // the archive is on the account as /<stem>.zip
    QString error;        // why it stopped ("" once uploaded)
    bool noServer = false; // no FTP account is set: the archive stays in TRXBackup
    bool cancelled = false; // stopped at the user's word
    bool ok() const { return uploaded; }
    // One line saying how it ended, for a message or the timed backup's log.
    QString summary() const;
};

// The site's monthly backup on the FTP account: the catalog is backed up into the data folder as
// <stem>.BAK, the backup goes into TRXBackup/<stem>.zip in place of the month's earlier one, the
// archive is read back, the backup file is deleted and the archive is put on the account as
// /<stem>.zip (a put that fails leaves the account's earlier archive as it was). Nothing throws: a
// failure comes back in the result. One runs at a time in the program.
// The upload goes through `ftp` when given (a connection whose progress a box shows), else through
// a connection of its own. `stopped`, asked between the steps and while the backup, the archive and
// its check are written and read (between blocks), stops it within a moment: a backup cut off goes,
// the new archive is written and read back beside the month's earlier one and takes its place only
// then (stopped before, the earlier one stays byte for byte), and the upload is stopped by the
// connection's progress hook (which a caller wires to the same word).
MonthlyBackupResult backupAndUploadDatabase(Db& catalog, const QString& yearCode, const QString& siteCode,
                                            const QDate& serverDate, const FtpAccount& account, Ftp* ftp = nullptr,
                                            const std::function<bool()>& stopped = {});
// The same for the logged-in catalog, with the month of the server's clock and the saved account,
// run as a window's long work (backupAside): every step off the window's thread, under `wait`'s
// progress box, whose Cancel stops it within a second.
MonthlyBackupResult backupAndUploadDatabase(CancellableWait& wait);

// A backup's work on the logged-in catalog: the work's own connection and the word to stop.
using CatalogWork = std::function<void(Db& catalog, const std::function<bool()>& stopped)>;
// Runs a backup of the logged-in catalog as a window's long work: on a thread of its own, with a
// catalog connection of the work's own (the window's staying with its thread), under `wait`'s
// progress box reading `line`; `stopped` says when Cancel was pressed, and the work ends within a
// second of it. With `ftp`, its commands show in the box and Cancel cuts them off too. What the work
// throws is thrown here.
void backupAside(CancellableWait& wait, const QString& line, const CatalogWork& work, Ftp* ftp = nullptr);
// How a backup run so ended: stopped by Cancel, failed with a reason, or done.
struct BackupAsideEnd {
    bool cancelled = false;
    QString failure; // the reason ("" when done; the cancellation's text when cancelled)
    bool done() const { return !cancelled && failure.isEmpty(); }
};
// backupAside under a progress box of `owner`'s window (a box of its own when null), what the work
// throws caught: a DbError of the code Db::kCancelled is a cancellation.
BackupAsideEnd runBackupAside(QWidget* owner, const QString& line, const CatalogWork& work);

// A job's backup of `catalog` into `file` taken so, by a connection of its own to the same database,
// under a progress box of `owner`'s window (of its own when null): throws DbError of the code
// Db::kCancelled at Cancel, nothing of the file kept. The route a window installs (BackupRoute) for
// the backups its job's work takes through takeBackup.
void backupBesideWindow(QWidget* owner, Db& catalog, const QString& file);
BackupRoute::Take backupsBesideWindow(QWidget* owner);

// Whether this workstation hosts the firm's database server: an embedded firm (no server name) or a
// server reached on this machine (its host name in any letter case, "localhost", a loopback address
// or a socket folder).
bool isServerWorkstation(const QString& firmServer, const QString& hostName);
// The clock's timed backup: the slot it is due for ("yyyyMMddhhmm" of the server's 12:00 or 16:00),
// or "" when none is due. Due only on the server's workstation, with the firm's automatic backup on
// ("1" or empty), in the minute 12:00 or 16:00 of the server clock, and only once per slot.
QString timedBackupSlot(const Firm& firm, const QString& hostName, const QDateTime& serverNow, const QString& lastSlot);

// The main window's timed backup. On each tick of the clock it checks whether a backup is due and
// runs it on a worker thread with a catalog connection of its own, so the window keeps working; a tick
// while one runs starts nothing. Each outcome goes as one line into TRXBackup/AutoBackup.log (into
// the data folder's AutoBackup.log when TRXBackup cannot be written) and to finished(), which the
// main window shows when the backup failed. The slot last run is kept in the settings per catalog, so
// a program started again within the minute does not run it twice; a slot that failed is not run
// again, the next slot runs as any other.
class TimedBackup : public QObject {
    Q_OBJECT
public:
    explicit TimedBackup(QObject* parent = nullptr);
    ~TimedBackup() override; // waits for a backup under way

    // The check of one tick for the logged-in session; true when it started a backup.
    bool tick(const QDateTime& serverNow);
    bool running() const;
    void wait(); // until the backup under way (if any) has ended
    // Stops the backup under way within a second (what it had begun is cleared, as at Cancel).
    void cancel();

    static QString logFile();         // TRXBackup/AutoBackup.log
    static QString fallbackLogFile(); // <data folder>/AutoBackup.log
    // Whether the main window's clock runs the check (tests of other windows turn it off, so that a
    // test that happens to run at noon takes no backup).
    static bool onTheClock();
    static void setOnTheClock(bool on);

signals:
    // The outcome's log line; `ok` when the archive was made and uploaded, or made where no FTP
    // account is set.
    void finished(const QString& logLine, bool ok);

private:
    QThread* m_thread = nullptr;
    QString m_lastSlot;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
};

} // namespace tarex
