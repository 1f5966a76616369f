// The monthly backup of a catalog large enough to take seconds, run as a window's long work (off the
// window's thread under the progress box): Cancel pressed at points spread through the job (the copy
// of the catalog, the writing of the archive, its check) is to end it within a second, the window's
// timers are to run with no gap over 100 ms meanwhile, and a cancelled backup is to leave the month's
// earlier archive byte for byte. The same for the backup a job takes beside the window (the update
// scripts', the year close's). Printed; run by hand:
//   build/bench/bench_backup_cancel [--mb=300] [--points=8]
#include "frame/CancellableWait.h"
#include "frame/MonthlyBackup.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/Db.h"
#include "platform/DbError.h"
#include "platform/TransferNames.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

using namespace tarex;

namespace {
struct Run {
    MonthlyBackupResult result;
    qint64 totalMs = 0;
    qint64 endedAfterCancelMs = -1; // from the press to the work's end
    qint64 longestGapMs = 0;        // between two ticks of a 10 ms timer of the window's
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// While it stands: the window's 10 ms timer noting its longest stall, and Cancel of the window's box
// pressed `cancelAtMs` after it began (never when negative).
struct Watch {
    QElapsedTimer clock, sinceTick, sincePress;
    QTimer beat, press;
    qint64 longestGapMs = 0;
    Watch(QWidget& window, qint64 cancelAtMs)
    {
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [this] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
        press.setSingleShot(true);
        QObject::connect(&press, &QTimer::timeout, [this, &window] {
            sincePress.start();
            if (auto* cancel = WaitingBox::of(&window)->findChild<QPushButton*>(QString::fromLatin1(CancellableWait::kCancelName)))
                cancel->click();
        });
        if (cancelAtMs >= 0)
            press.start(int(cancelAtMs));
        clock.start();
        sinceTick.start();
        beat.start();
    }
    // The whole time, the time from the press to the end (-1 when not pressed) and the longest stall.
    void end(qint64& totalMs, qint64& endedAfterCancelMs, qint64& gapMs)
    {
        beat.stop();
        press.stop();
        totalMs = clock.elapsed();
        if (sincePress.isValid())
            endedAfterCancelMs = sincePress.elapsed();
        gapMs = longestGapMs;
    }
};

// One backup of the catalog file, Cancel pressed `cancelAtMs` after it began (never when negative).
Run backUp(QWidget& window, const QString& catalog, qint64 cancelAtMs)
{
    Run run;
    CancellableWait wait(&window);
    const auto flag = wait.cancelFlag();
    Watch watch(window, cancelAtMs);
    wait.aside([&] {
        std::unique_ptr<Db> db = Db::openSqliteFile(catalog);
        run.result = backupAndUploadDatabase(*db, QStringLiteral("2425"), QStringLiteral("P01"), QDate(2024, 11, 5), FtpAccount{},
                                             nullptr, [flag] { return flag->load(); });
    });
    watch.end(run.totalMs, run.endedAfterCancelMs, run.longestGapMs);
    return run;
}

// The backup a job's work takes through the window's route (the update scripts', the year close's,
// the carry-forward's), Cancel pressed `cancelAtMs` after it began (never when negative).
struct JobRun {
    qint64 totalMs = 0, endedAfterCancelMs = -1, longestGapMs = 0;
    bool cancelled = false, fileLeft = false;
};
JobRun jobBackup(QWidget& window, Db& catalog, const QString& file, qint64 cancelAtMs)
{
    JobRun run;
    Watch watch(window, cancelAtMs);
    try {
        backupBesideWindow(&window, catalog, file);
    } catch (const DbError& e) {
        run.cancelled = e.nativeCode() == Db::kCancelled;
    }
    watch.end(run.totalMs, run.endedAfterCancelMs, run.longestGapMs);
    run.fileLeft = run.cancelled && QFile::exists(file);
    return run;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int mb = 300, points = 8;
    for (const QString& a : app.arguments()) {
        if (a.startsWith(QStringLiteral("--mb=")))
            mb = std::max(8, a.mid(5).toInt());
        if (a.startsWith(QStringLiteral("--points=")))
            points = std::max(1, a.mid(9).toInt());
    }
    QTemporaryDir home;
    qputenv("TAREX_HOME", home.path().toUtf8());
    const QString catalog = DataFolder::path(QStringLiteral("bulk.db"));
    const QString archive = QDir(TransferNames::transferFolder(TransferNames::Folder::Backup)).filePath(QStringLiteral("2425P0111.zip"));
    const QString earlierFile = home.filePath(QStringLiteral("2425P0111.BAK"));
    try {
        auto db = Db::openSqliteFile(catalog);
        db->exec(QStringLiteral("CREATE TABLE bulk (n INTEGER PRIMARY KEY, b BLOB)"));
        db->exec(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
                                "INSERT INTO bulk SELECT n, randomblob(8192) FROM c"),
                 {mb * 128});
        QFile f(earlierFile);
        if (!f.open(QIODevice::WriteOnly) || f.write("the month's earlier backup") < 0)
            throw DbError(QStringLiteral("The earlier backup cannot be written."));
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    QWidget window;
    window.resize(400, 300);
    window.show();

    const Run whole = backUp(window, catalog, -1);
    if (!whole.result.archived) {
        std::fprintf(stderr, "the backup failed: %s\n", qPrintable(whole.result.error));
        return 1;
    }
    std::printf("catalog of %d MB: the whole backup took %lld ms, the window's longest stall %lld ms\n", mb, whole.totalMs,
                whole.longestGapMs);
    qint64 worstEnd = 0, worstGap = whole.longestGapMs;
    bool kept = true;
    for (int i = 1; i <= points; ++i) {
        Archive::write(archive, {earlierFile});
        const QByteArray before = bytesOf(archive);
        const qint64 at = whole.totalMs * i / (points + 1);
        const Run r = backUp(window, catalog, at);
        if (r.endedAfterCancelMs < 0) {
            std::printf("Cancel at %6lld ms: the backup had ended before\n", at);
            continue;
        }
        const bool same = r.result.archived || bytesOf(archive) == before;
        kept = kept && same && r.result.cancelled;
        worstEnd = std::max(worstEnd, r.endedAfterCancelMs);
        worstGap = std::max(worstGap, r.longestGapMs);
        std::printf("Cancel at %6lld ms: ended %4lld ms later, window's longest stall %3lld ms, %s; %s\n", at, r.endedAfterCancelMs,
                    r.longestGapMs, r.result.archived ? "the archive was complete" : "nothing kept",
                    same ? "the earlier archive as it was" : "THE EARLIER ARCHIVE CHANGED");
    }
    // The job's backup through the window's route.
    std::unique_ptr<Db> jobCatalog;
    try {
        jobCatalog = Db::openSqliteFile(catalog);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const QString jobFile = DataFolder::path(QStringLiteral("job.BAK"));
    const JobRun job = jobBackup(window, *jobCatalog, jobFile, -1);
    std::printf("a job's backup beside the window took %lld ms, the window's longest stall %lld ms\n", job.totalMs, job.longestGapMs);
    worstGap = std::max(worstGap, job.longestGapMs);
    for (int i = 1; i <= points; ++i) {
        const qint64 at = job.totalMs * i / (points + 1);
        const JobRun r = jobBackup(window, *jobCatalog, jobFile, at);
        if (r.endedAfterCancelMs < 0 || !r.cancelled) {
            std::printf("job's backup, Cancel at %6lld ms: the backup had ended before\n", at);
            continue;
        }
        kept = kept && !r.fileLeft;
        worstEnd = std::max(worstEnd, r.endedAfterCancelMs);
        worstGap = std::max(worstGap, r.longestGapMs);
        std::printf("job's backup, Cancel at %6lld ms: ended %4lld ms later, window's longest stall %3lld ms, %s\n", at,
                    r.endedAfterCancelMs, r.longestGapMs, r.fileLeft ? "A PART OF THE FILE WAS LEFT" : "nothing kept");
    }
    std::printf("goal: Cancel ends the backup within a second at any point: %s (worst %lld ms)\n", worstEnd < 1000 ? "met" : "NOT met",
                worstEnd);
    std::printf("goal: the window answers within 100 ms throughout: %s (worst %lld ms)\n", worstGap < 100 ? "met" : "NOT met",
                worstGap);
    std::printf("goal: a cancelled backup keeps nothing and the earlier archive byte for byte: %s\n", kept ? "met" : "NOT met");
    return 0;
}
