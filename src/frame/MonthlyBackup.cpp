/*
 * Takes a catalog backup, zips it, reads the zip back, moves it into the backup folder and uploads
 * it by FTP, reporting through a result instead of an exception. Two paths lead into that core: a
 * window runs it beside its progress box, and a clock tick starts it on a worker thread, once for
 * a slot. Either way the work has its own database connection and is handed a function that says
 * when to stop. g_monthly lets one such run through at a time, and a run waiting for it can still
 * be stopped. The helpers for windows also carry other catalog work, such as a plain backup into a
 * given file.
 */
#include "frame/MonthlyBackup.h"
#include "frame/CancellableWait.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "platform/Settings.h"
#include "platform/TransferNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <mutex>

namespace tarex {

namespace {
// The clock's worker and a job of a window write the same month's archive: one at a time.
QMutex g_monthly;
// Separate from g_monthly because the log line is written after the backup has released that lock.
QMutex g_log;

// Only kept and handed out here: tick() does not look at it, so whoever drives the ticks has to.
std::atomic<bool> g_onTheClock{true};

const QString kLastSlotKey = QStringLiteral("AutoBackup/LastSlot_%1");

bool appendTo(const QString& file, const QString& line)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // A short write or a failed flush counts as a failure too, so appendLog() then turns to the
    // fallback file.
    return f.write(bytes) == bytes.size() && f.flush();
}

// The line goes into TRXBackup's log, or into the data folder's own when TRXBackup cannot be written.
void appendLog(const QString& line)
{
    QMutexLocker lock(&g_log);
    if (!appendTo(TimedBackup::logFile(), line))
        appendTo(TimedBackup::fallbackLogFile(), line);
}
} // namespace

QString MonthlyBackupResult::summary() const
{
    // The stem is still empty when the run ended before a name was formed, for example while
    // waiting for the lock or opening the connection.
    const QString name = stem.isEmpty() ? QStringLiteral("The monthly backup") : TransferNames::archiveName(stem);
    // An uploaded result has archived set as well, so uploaded has to be tested first.
    if (uploaded)
        return QStringLiteral("%1 backed up and uploaded.").arg(name);
    if (archived)
        return QStringLiteral("%1 backed up into TRXBackup but not uploaded: %2").arg(name, error);
    return QStringLiteral("%1 not backed up: %2").arg(name, error);
}

namespace {
// The steps of one monthly backup into `r`; a failure on the way throws (or stops with r.error set).
void monthlyBackup(MonthlyBackupResult& r, Db& catalog, const QString& yearCode, const QString& siteCode,
                   const QDate& serverDate, const FtpAccount& account, Ftp* given, const std::function<bool()>& stopped)
{
    // Does more than ask: at a stop it also fills in `r`, with a text that depends on how far the
    // run came. An empty `stopped` means that this run cannot be stopped here.
    const auto cancelled = [&] {
        if (!stopped || !stopped())
            return false;
        r.cancelled = true;
        r.error = r.archived ? QStringLiteral("The upload was cancelled.") : QStringLiteral("The backup was cancelled; nothing of it was kept.");
        return true;
    };
    r.stem = TransferNames::monthlyArchiveStem(yearCode, siteCode, serverDate);
    // The stem becomes a file name on disk and on the account, so codes that would not give a
    // plain name are refused before anything is written. A colon is refused too, as Windows reads
    // it as a drive or stream separator.
    if (!serverDate.isValid() || !TransferNames::isPlainFileName(r.stem) || r.stem.contains(QLatin1Char(':'))) {
        r.error = QStringLiteral("The year code \"%1\" and site code \"%2\" give no archive name.").arg(yearCode, siteCode);
        return;
    }
    const QString remote = TransferNames::archiveName(r.stem);
    const QString bakName = r.stem + QStringLiteral(".BAK");
    {
        // The end of this block deletes the working folder, so the uncompressed backup is gone
        // before the upload begins.
        r.archive = QDir(TransferNames::transferFolder(TransferNames::Folder::Backup)).filePath(remote);
        // The backup file is written in a folder of its own in the data folder, so that two programs
        // backing up the same month never write one file; it goes with the folder on every exit.
        QTemporaryDir work(DataFolder::path(QStringLiteral(".backup-XXXXXX")));
        if (!work.isValid())
            throw DbError(QStringLiteral("No working folder can be made in the data folder: %1").arg(work.errorString()));
        const QString bak = work.filePath(bakName);
        try {
            catalog.backupTo(bak, stopped);
        } catch (...) {
            // The exception may come from the stop or from a real failure. Asking for the stop
            // first keeps a cancelled run from being reported as a failed backup.
            if (cancelled())
                return;
            r.error = QStringLiteral("The backup could not be taken: %1").arg(exceptionMessage());
            return;
        }
        // The stop may also have come too late for backupTo() to notice it, so it is asked for
        // again before the zip is begun.
        if (cancelled())
            return;
        // The new archive is written and read back in the working folder, and takes the earlier one's
        // place only then: stopped on the way, the month's archive stays as it was.
        const QString written = work.filePath(remote);
        try {
            Archive::replaceEntryAs(r.archive, written, bak, stopped);
            Archive::verify(written, bak, stopped);
        } catch (...) {
            if (cancelled())
                return;
            // Goes up to backupAndUploadDatabase(), which turns it into the result's error.
            throw;
        }
        Archive::putInPlace(written, r.archive);
        // From here on a stop or a failed upload leaves the new archive in place, and this flag
        // makes the texts say so.
        r.archived = true;
    }
    if (cancelled())
        return;
    std::unique_ptr<Ftp> own;
    // A connection passed in is only borrowed; otherwise `own` keeps a new one alive until this
    // function returns.
    Ftp& ftp = given ? *given : *(own = std::make_unique<Ftp>(account));
    const FtpResult put = ftp.put(r.archive, remote);
    if (!put) {
        // put.cancelled covers a stop through the progress hook, cancelled() one that was asked
        // for while the put failed in another way. In both cases the connection's reason replaces
        // the text cancelled() may have set.
        if (put.cancelled || cancelled()) {
            r.cancelled = true;
            r.error = put.reason;
            return;
        }
        r.error = put.message(QStringLiteral("FtpPutFile"));
        r.noServer = put.noServer;
        return;
    }
    r.uploaded = true;
}
} // namespace

MonthlyBackupResult backupAndUploadDatabase(Db& catalog, const QString& yearCode, const QString& siteCode,
                                            const QDate& serverDate, const FtpAccount& account, Ftp* ftp,
                                            const std::function<bool()>& stopped)
{
    MonthlyBackupResult r;
    // Waiting for another backup of the program (the clock's, a window's), it still stops at the word.
    while (!g_monthly.tryLock(100))
        if (stopped && stopped()) {
            r.cancelled = true;
            r.error = QStringLiteral("The backup was cancelled; nothing of it was kept.");
            return r;
        }
    // tryLock() has already taken the mutex, so the guard adopts it; locking it again would block
    // this thread for good.
    const std::unique_lock<QMutex> lock(g_monthly, std::adopt_lock);
    try {
        monthlyBackup(r, catalog, yearCode, siteCode, serverDate, account, ftp, stopped);
    } catch (...) {
        // What was set before the exception stays, so an archive already in place is still
        // reported as archived.
        r.error = exceptionMessage();
    }
    return r;
}

namespace {
// The one way a window's backup runs: `open` gives the work its own connection on the work's thread
// (the window's staying with the window's thread), and the box's Cancel is the work's stop.
void catalogWorkAside(CancellableWait& wait, const QString& line, const std::function<std::unique_ptr<Db>()>& open,
                      const CatalogWork& work, Ftp* ftp)
{
    // The stop function below holds its own share of the flag, so it stays valid however long the
    // work keeps a copy.
    const std::shared_ptr<std::atomic_bool> flag = wait.cancelFlag();
    // Captures by reference, so the wait must not return before the work has ended.
    const auto aside = [&] {
        wait.post(0, 0, line);
        std::unique_ptr<Db> db = open();
        work(*db, [flag] { return flag->load(); });
    };
    if (ftp)
        wait.ftpAside(*ftp, aside);
    else
        wait.aside(aside);
}

} // namespace

void backupAside(CancellableWait& wait, const QString& line, const CatalogWork& work, Ftp* ftp)
{
    Session& s = session();
    // Server and catalog name are copied on the calling thread, so opening the connection does not
    // read the session from the work's thread.
    const ServerSpec server = s.serverSpec();
    const QString catalog = s.catalog;
    catalogWorkAside(wait, line, [&] { return Db::openCatalog(server, catalog); }, work, ftp);
}

BackupAsideEnd runBackupAside(QWidget* owner, const QString& line, const CatalogWork& work)
{
    BackupAsideEnd end;
    CancellableWait wait(owner);
    try {
        backupAside(wait, line, work);
    } catch (const DbError& e) {
        // A cancellation fills in `failure` as well, so test `cancelled` before showing it as an
        // error.
        end.cancelled = e.nativeCode() == Db::kCancelled;
        end.failure = e.message();
    } catch (...) {
        end.failure = exceptionMessage();
    }
    return end;
}

void backupBesideWindow(QWidget* owner, Db& catalog, const QString& file)
{
    // Connects like the catalog passed in, not like the session, so it need not be the logged-in
    // one. Unlike runBackupAside() it lets exceptions through to the job that asked for the
    // backup.
    CancellableWait wait(owner);
    catalogWorkAside(
        wait, QStringLiteral("Backing up to %1 ...").arg(QFileInfo(file).fileName()), [&] { return catalog.openAlike(); },
        [&](Db& db, const std::function<bool()>& stopped) { db.backupTo(file, stopped); }, nullptr);
}

BackupRoute::Take backupsBesideWindow(QWidget* owner)
{
    // The returned function may outlive the window. The QPointer turns null when the widget is
    // destroyed, and the progress box then has no owner.
    const QPointer<QWidget> window(owner);
    return [window](Db& catalog, const QString& file) { backupBesideWindow(window.data(), catalog, file); };
}

MonthlyBackupResult backupAndUploadDatabase(CancellableWait& wait)
{
    const Session& s = session();
    const QString yearCode = s.yearCode, siteCode = s.firm.siteCode;
    MonthlyBackupResult r;
    try {
        const FtpAccount account = FtpAccount::load();
        Ftp ftp(account);
        backupAside(
            wait, QStringLiteral("Backing up %1 ...").arg(s.catalog),
            [&](Db& db, const std::function<bool()>& stopped) {
                // Runs on the work's thread, while `r` belongs to the caller's; it is read only
                // once backupAside() has returned.
                r = backupAndUploadDatabase(db, yearCode, siteCode, db.serverNow().date(), account, &ftp, stopped);
            },
            &ftp);
    } catch (...) {
        // The inner call reports its own failures in `r`. What arrives here comes from around it,
        // such as loading the account, connecting or asking for the server's time.
        r.error = exceptionMessage();
    }
    return r;
}

bool isServerWorkstation(const QString& firmServer, const QString& hostName)
{
    const ServerSpec spec = ServerSpec::parse(firmServer);
    if (spec.embedded() || spec.host.startsWith(QLatin1Char('/')))
        return true;
    if (spec.host.compare(hostName, Qt::CaseInsensitive) == 0 || spec.host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Parses literal addresses only and looks no name up, so another host name leaves it null and
    // answers false. So does this machine's own network address, as it is not a loopback one.
    const QHostAddress address(spec.host);
    return !address.isNull() && address.isLoopback();
}

QString timedBackupSlot(const Firm& firm, const QString& hostName, const QDateTime& serverNow, const QString& lastSlot)
{
    if (!serverNow.isValid() || !firm.autoBackUpOn() || !isServerWorkstation(firm.server, hostName))
        return {};
    const QTime t = serverNow.time();
    if (t.minute() != 0 || (t.hour() != 12 && t.hour() != 16))
        return {};
    // Without an AM/PM part in the format, hh counts to 23, so the afternoon slot ends in "1600".
    // All ticks within the minute give the same text, which is how `lastSlot` keeps out a second
    // run.
    const QString slot = serverNow.toString(QStringLiteral("yyyyMMddhh")) + QStringLiteral("00");
    return slot == lastSlot ? QString() : slot;
}

TimedBackup::TimedBackup(QObject* parent) : QObject(parent) {}

// The worker holds `this` and emits finished() at its end, so the object must not go before it.
// Calling cancel() first shortens the wait.
TimedBackup::~TimedBackup() { wait(); }

QString TimedBackup::logFile()
{
    return QDir(TransferNames::transferFolder(TransferNames::Folder::Backup)).filePath(QStringLiteral("AutoBackup.log"));
}

QString TimedBackup::fallbackLogFile() { return DataFolder::path(QStringLiteral("AutoBackup.log")); }

bool TimedBackup::onTheClock() { return g_onTheClock; }
void TimedBackup::setOnTheClock(bool on) { g_onTheClock = on; }

bool TimedBackup::running() const { return m_thread && m_thread->isRunning(); }

// Reaches only the run that shares this flag: tick() makes a new one for each run, so a late
// cancel does not stop the next slot.
void TimedBackup::cancel() { m_stop->store(true); }

void TimedBackup::wait()
{
    if (m_thread) {
        // QThread::create() leaves the thread object to its caller. A finished one stays until
        // this is called, by the next run or the destructor.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

bool TimedBackup::tick(const QDateTime& serverNow)
{
    Session& s = session();
    if (s.catalog.isEmpty() || running())
        return false;
    const QString slot = timedBackupSlot(s.firm, QHostInfo::localHostName(), serverNow, m_lastSlot);
    if (slot.isEmpty())
        return false;
    // Set before the settings are asked, so when the slot ran before a restart, the further ticks
    // of this minute already end at the check above.
    m_lastSlot = slot;
    const QString key = kLastSlotKey.arg(s.catalog);
    if (Settings::value(key) == slot)
        return false; // this slot ran already, before the program was started again
    try {
        // Stamped before the run and not after it, so a program that ends halfway does not begin
        // the same slot again.
        Settings::setValue(key, slot);
    } catch (const DbError&) {
        // the stamp in memory still keeps this program from a second run
    }
    wait(); // the thread of the slot before
    // What the worker needs from the session is copied here and captured by value, as the window
    // may change the session meanwhile.
    const ServerSpec server = s.serverSpec();
    const QString catalog = s.catalog, yearCode = s.yearCode, siteCode = s.firm.siteCode;
    const FtpAccount account = FtpAccount::load();
    const QDateTime at = serverNow;
    m_stop = std::make_shared<std::atomic_bool>(false);
    m_thread = QThread::create([this, server, catalog, yearCode, siteCode, account, at, stop = m_stop] {
        // Nothing may escape the worker: it would end the program.
        MonthlyBackupResult r;
        QString line;
        try {
            try {
                std::unique_ptr<Db> db = Db::openCatalog(server, catalog);
                Ftp ftp(account);
                // The upload can be stopped only through this hook, since the `stopped` function
                // is not handed to put().
                ftp.setProgress([stop](const FtpProgress&) { return !stop->load(); });
                r = backupAndUploadDatabase(*db, yearCode, siteCode, at.date(), account, &ftp, [stop] { return stop->load(); });
            } catch (...) {
                r.error = exceptionMessage();
            }
            QString text = r.summary();
            // Without an account the archive alone counts as success, so the text drops the error
            // and the signal below reports ok.
            if (r.noServer)
                text = QStringLiteral("%1 backed up into TRXBackup; no FTP account is set, so it was not uploaded.")
                           .arg(TransferNames::archiveName(r.stem));
            line = at.toString(QStringLiteral("dd/MM/yyyy hh:mm")) + QStringLiteral("  ") + text;
            appendLog(line);
        } catch (...) {
            r.error = exceptionMessage();
            // A line already built is kept when only the logging failed; an empty one means the
            // failure came earlier.
            if (line.isEmpty())
                line = QStringLiteral("The timed backup failed: %1").arg(r.error);
        }
        // Emitted on the worker's thread: under Qt's default connection type, a receiver living in
        // another thread gets it through its event loop.
        Q_EMIT finished(line, r.ok() || (r.archived && r.noServer));
    });
    m_thread->start();
    return true;
}

} // namespace tarex
