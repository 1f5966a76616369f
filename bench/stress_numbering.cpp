// Numbering under load: several workstations (processes) saving goods receipt notes of ONE series
// (division PH, bill type RM, one year) back to back into one catalog, on SQLite (one file) and, when
// TAREX_BENCH_PG or TAREX_TEST_PG names a server, PostgreSQL.
//
//   stress_numbering [--processes=4] [--notes=1200] [--lines=3] [--backends=sqlite,postgres]
//
// Goal: no failed save, no duplicate number, the numbers 1..N without a gap, and the lots holding
// exactly what the lines booked. Printed at the end; nothing here fails on them (exit code 0 unless
// the run itself could not be made).
#include "catalog/CatalogSchema.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace tarex;

namespace {

const QString kSite = QStringLiteral("P01");
constexpr int kYear = 2425;
const QString kCatalog = QStringLiteral("stressnumbering");

// Gives the text after "--name=" of the first argument that has that prefix, so "--notes=50"
// yields "50". A bare "--notes" does not match and takes the fallback, while "--notes=" yields an
// empty text, which toInt then reads as 0.
QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString& a : args)
        if (a.startsWith(prefix))
            return a.mid(prefix.size());
    return fallback;
}

// Any name other than "postgres" gets a default-built spec and pg is ignored, so runBackend can
// hand the server text to each workstation without looking at the back end.
ServerSpec serverFor(const QString& backend, const QString& pg)
{
    return backend == QStringLiteral("postgres") ? ServerSpec::parse(pg) : ServerSpec{};
}

// The note depends on its arguments alone, and worker with serial makes the bill number unique in
// the run (worker 2, serial 17 gives "W2-17"). No note number is set here; the check reads it back
// from the catalog as VRNo.
GoodsReceipt noteOf(int worker, int serial, int lines)
{
    GoodsReceipt n;
    n.division = QStringLiteral("PH");
    n.billType = QStringLiteral("RM");
    n.voucherDate = QDate(2024, 11, 15);
    n.supplier = QStringLiteral("S1");
    n.billNo = QStringLiteral("W%1-%2").arg(worker).arg(serial);
    n.freight = 50;
    for (int i = 0; i < lines; ++i) {
        ReceiptLine l;
        l.itemCode = QStringLiteral("M%1").arg(i + 1);
        l.partyCode = -99;
        l.batch = QStringLiteral("B%1").arg(i % 2); // each note's lots; lines of one batch share one
        l.mfg = QStringLiteral("01/2024");
        l.exp = QStringLiteral("12/2026");
        l.rate = 10 + i;
        // Quantities rise by line, so a note of three lines carries 1 + 2 + 3 = 6, and a line
        // booked wrongly or left out shifts the sums that runBackend compares.
        l.qty = l.docQty = 1 + i;
        l.gst = {9, 9, 0};
        l.arNo = QStringLiteral("RM/0");
        l.arDate = n.voucherDate;
        n.lines << l;
    }
    return n;
}

// One workstation: saves `notes` notes and prints "RESULT <saved> <failed> <slowest ms> <total ms>".
int runWorkstation(const QStringList& args)
{
    const QString backend = option(args, QStringLiteral("backend"), QStringLiteral("sqlite"));
    const QString pg = option(args, QStringLiteral("server"), QString());
    const int worker = option(args, QStringLiteral("worker"), QStringLiteral("0")).toInt();
    const int notes = option(args, QStringLiteral("notes"), QStringLiteral("1200")).toInt();
    const int lines = option(args, QStringLiteral("lines"), QStringLiteral("3")).toInt();
    int saved = 0, failed = 0;
    qint64 slowest = 0;
    QElapsedTimer all;
    all.start();
    try {
        // One connection and one store serve all the notes of this workstation. If the opening
        // throws, the outer catch returns 2 and no RESULT line is printed, which runBackend counts
        // as a workstation that broke off.
        auto db = Db::openCatalog(serverFor(backend, pg), kCatalog);
        ReceiptStore store(*db, kSite, kYear, QStringLiteral("WS%1").arg(worker));
        for (int i = 0; i < notes; ++i) {
            // The note is made before the clock starts, so the time measured is that of the save
            // alone.
            GoodsReceipt n = noteOf(worker, i, lines);
            QElapsedTimer one;
            one.start();
            try {
                store.save(n);
                ++saved;
            } catch (const DbError& e) {
                // A failed save is counted and the loop goes on with the next note; only the first
                // three messages are printed, so that a run failing throughout does not flood the
                // error output.
                if (++failed <= 3)
                    std::fprintf(stderr, "workstation %d, note %d: %s\n", worker, i, qPrintable(e.message()));
            }
            // Failed saves are timed too, so a long wait that ends in an error still shows as the
            // slowest.
            slowest = std::max(slowest, one.elapsed());
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "workstation %d: %s\n", worker, qPrintable(e.message()));
        return 2;
    }
    // runBackend finds this line by the word RESULT and reads the fields by position, so their
    // order must stay the same on both sides. The exit code is 0 even when saves failed, because
    // the parent takes failures from the second field.
    std::printf("RESULT %d %d %lld %lld\n", saved, failed, slowest, all.elapsed());
    return 0;
}

// The figures of one back end, or an empty text when the run could not be made.
QString runBackend(const QString& backend, const QString& pg, int processes, int notes, int lines)
{
    const ServerSpec server = serverFor(backend, pg);
    // A run that ended early by an error leaves its catalog behind. It is dropped first, since the
    // check expects the numbers to start at 1 and the sums to cover this run alone.
    if (Db::catalogExists(server, kCatalog))
        Db::dropCatalog(server, kCatalog);
    CatalogSchema::createCatalog(server, kCatalog);

    QList<QProcess*> children;
    QElapsedTimer timer;
    // The clock starts before the first process does, so the total time and the saves a second
    // include starting the programs and opening their connections.
    timer.start();
    for (int w = 1; w <= processes; ++w) {
        auto* p = new QProcess;
        // With the channels apart, error messages cannot end up inside the RESULT line.
        p->setProcessChannelMode(QProcess::SeparateChannels);
        // Each workstation is this same program started again; the switch "--workstation" sends it
        // into runWorkstation.
        p->setProgram(QCoreApplication::applicationFilePath());
        p->setArguments({QStringLiteral("--workstation"), QStringLiteral("--backend=") + backend,
                         QStringLiteral("--server=") + pg, QStringLiteral("--worker=%1").arg(w),
                         QStringLiteral("--notes=%1").arg(notes), QStringLiteral("--lines=%1").arg(lines)});
        // start() does not wait for the child to finish, so the workstations run side by side and
        // compete for the same series.
        p->start();
        children << p;
    }
    int saved = 0, failed = 0, broken = 0;
    qint64 slowest = 0;
    for (QProcess* p : children) {
        // Waits without a time limit, in the order of starting. By the end of the loop all
        // children are done, so the clock then shows the slowest one's finish.
        p->waitForFinished(-1);
        const QString out = QString::fromLocal8Bit(p->readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p->readAllStandardError()).trimmed();
        if (!err.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(err));
        const int at = int(out.indexOf(QStringLiteral("RESULT ")));
        // A program that could not be started has printed nothing and is caught by the missing
        // RESULT. Notes stored by a workstation that broke off are absent from the saved figure
        // but still counted in the catalog, so the two can differ.
        if (p->exitCode() != 0 || at < 0) {
            ++broken;
        } else {
            // Skips the seven characters of "RESULT ": "RESULT 1198 2 85 40213" gives 1198 saved,
            // 2 failed and 85 ms as the slowest. The fourth field is not used here.
            const QStringList f = out.mid(at + 7).trimmed().split(QLatin1Char(' '));
            saved += f.value(0).toInt();
            failed += f.value(1).toInt();
            slowest = std::max(slowest, f.value(2).toLongLong());
        }
        delete p;
    }
    const double seconds = timer.elapsed() / 1000.0;

    auto db = Db::openCatalog(server, kCatalog);
    const QVariantMap n = db->row(QStringLiteral("SELECT COUNT(*) AS c, COUNT(DISTINCT VRNo) AS d, MIN(VRNo) AS lo, "
                                                 "MAX(VRNo) AS hi FROM PurMPlnt WHERE DivCD = 'PH' AND billtype = 'RM'"));
    const int count = n.value(QStringLiteral("c")).toInt();
    const int distinct = n.value(QStringLiteral("d")).toInt();
    const int lo = n.value(QStringLiteral("lo")).toInt(), hi = n.value(QStringLiteral("hi")).toInt();
    // All three conditions are needed: the numbers 1, 2, 2, 4 have lo 1, hi 4 and count 4, and
    // only distinct = 3 gives them away. An empty table counts as contiguous.
    const bool contiguous = count == 0 || (lo == 1 && hi == count && distinct == count);
    const double booked = leadingNumber(db->scalar(QStringLiteral("SELECT SUM(Qty) FROM PurDPlnt")).toString());
    const double held = leadingNumber(db->scalar(QStringLiteral("SELECT SUM(InStc) FROM plntstock")).toString());
    // The connection is closed first, so that this process does not hold the catalog open while it
    // is dropped.
    db.reset();
    Db::dropCatalog(server, kCatalog);

    // Each arg() fills the lowest marker still open, so the calls must stay in the order of the
    // numbers; the one with two texts fills %13 and %14. The lots count as equal within 0.0005,
    // half of the last decimal shown.
    return QStringLiteral("%1: %2 processes x %3 notes of one series: %4 saved, %5 failed%6; %7 notes stored, "
                          "%8 duplicate numbers, numbers %9..%10 %11; lots %12 the lines (%13 / %14); %15 s in all "
                          "(%16 saves a second), slowest save %17 ms")
        .arg(backend)
        .arg(processes)
        .arg(notes)
        .arg(saved)
        .arg(failed)
        .arg(broken ? QStringLiteral(", %1 workstations broke off").arg(broken) : QString())
        .arg(count)
        .arg(count - distinct)
        .arg(lo)
        .arg(hi)
        .arg(contiguous ? QStringLiteral("without a gap") : QStringLiteral("WITH GAPS"))
        .arg(qAbs(booked - held) < 0.0005 ? QStringLiteral("equal") : QStringLiteral("DIFFER FROM"))
        .arg(fixed(held, 3), fixed(booked, 3))
        .arg(seconds, 0, 'f', 1)
        .arg(seconds > 0 ? saved / seconds : 0, 0, 'f', 0)
        .arg(slowest);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Must come before the rest of main, or each child would start back ends and workstations of
    // its own.
    if (args.contains(QStringLiteral("--workstation")))
        return runWorkstation(args);

    // Lives until main returns, so the folder outlasts all the children that work in it; its
    // destructor then removes it.
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("TAREX_HOME"))
        qputenv("TAREX_HOME", home.path().toLocal8Bit()); // the children inherit it
    const QString pg = qEnvironmentVariable("TAREX_BENCH_PG", qEnvironmentVariable("TAREX_TEST_PG"));
    QStringList backends{QStringLiteral("sqlite")};
    if (!pg.isEmpty())
        backends << QStringLiteral("postgres");
    backends = option(args, QStringLiteral("backends"), backends.join(QLatin1Char(','))).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int processes = option(args, QStringLiteral("processes"), QStringLiteral("4")).toInt();
    const int notes = option(args, QStringLiteral("notes"), QStringLiteral("1200")).toInt();
    const int lines = option(args, QStringLiteral("lines"), QStringLiteral("3")).toInt();

    QStringList figures;
    for (const QString& backend : backends) {
        // Reached when --backends asks for postgres and no server is named; the back end is
        // skipped and the exit code stays 0.
        if (backend == QStringLiteral("postgres") && pg.isEmpty()) {
            std::fprintf(stderr, "postgres: set TAREX_BENCH_PG to a server\n");
            continue;
        }
        try {
            figures << runBackend(backend, pg, processes, notes, lines);
            std::printf("%s\n", qPrintable(figures.last()));
            std::fflush(stdout);
        } catch (const DbError& e) {
            // An error here ends the whole run: back ends still to come are not tried and the
            // closing summary is not printed.
            std::fprintf(stderr, "%s: %s\n", qPrintable(backend), qPrintable(e.message()));
            return 1;
        }
    }
    std::printf("\nGoal: 0 failed saves, 0 duplicate numbers, numbers without a gap, lots equal to the lines.\n");
    for (const QString& f : figures)
        std::printf("%s\n", qPrintable(f));
    return 0;
}
