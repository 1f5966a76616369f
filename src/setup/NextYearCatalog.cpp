#include "setup/NextYearCatalog.h"
#include "catalog/CatalogSchema.h"
#include "catalog/LoginYear.h"
#include "catalog/ServerYears.h"
#include "catalog/Session.h"
#include "platform/DataFolder.h"
#include "platform/RunOwner.h"
#include "platform/UnfinishedCatalog.h"
#include "setup/YearClose.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace tarex {

namespace {
const QString kDepotPrefix = QStringLiteral("TRXDIST");

bool fourDigits(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}$"));
    return re.match(s).hasMatch();
}

QString registeredCatalog(Db& registry, int fsrNo, const QString& years)
{
    const QVariant dbn = registry.scalar(QStringLiteral("SELECT DBN FROM CYEAR WHERE FSrNo = ? AND Years = ?"), {fsrNo, years});
    return dbn.isValid() ? QStringLiteral(" (catalog %1)").arg(dbn.toString()) : QString();
}

bool yearRegistered(Db& registry, int fsrNo, const QString& years)
{
    return registry.scalar(QStringLiteral("SELECT COUNT(*) FROM CYEAR WHERE FSrNo = ? AND Years = ?"), {fsrNo, years}).toInt() > 0;
}

DbError yearRefused(Db& registry, const YearTarget& t)
{
    return DbError(QStringLiteral("The year %1 is already registered for this firm%2; nothing was created.")
                       .arg(t.year.years, registeredCatalog(registry, t.fsrNo, t.year.years)));
}
} // namespace

QString shiftYearCode(const QString& yearCode, int years)
{
    if (!fourDigits(yearCode))
        return {};
    auto shifted = [years](const QString& two) {
        const int n = ((two.toInt() + years) % 100 + 100) % 100;
        return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    };
    return shifted(yearCode.left(2)) + shifted(yearCode.right(2));
}

QString depotCatalogName(const QString& siteCode, const QString& yearCode) { return kDepotPrefix + siteCode + yearCode; }

NextYear nextYearOf(const QString& curYear, const QString& yearCode, const QString& siteCode)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{4})$"));
    const auto m = re.match(curYear.trimmed());
    if (!m.hasMatch() || m.captured(2).toInt() != m.captured(1).toInt() + 1)
        throw DbError(QStringLiteral("The financial year \"%1\" is not two following years such as 2014-2015.").arg(curYear));
    if (yearCode != yearCodeOf(curYear.trimmed()))
        throw DbError(QStringLiteral("The year code \"%1\" is not that of the financial year %2.").arg(yearCode, curYear));
    const int second = m.captured(2).toInt();
    NextYear n;
    n.years = QStringLiteral("%1-%2").arg(second).arg(second + 1);
    n.yearCode = shiftYearCode(yearCode, 1);
    n.catalog = depotCatalogName(siteCode.trimmed(), n.yearCode);
    return n;
}

QString withNote(const QString& ending, const QString& note) { return note.isEmpty() ? ending : ending + QLatin1Char('\n') + note; }

QString lastAppliedScript(Db& registry, int fsrNo)
{
    return registry.scalar(QStringLiteral("SELECT MAX(LstQryUpd) FROM VERUPD WHERE FSrNo = ?"), {fsrNo}).toString();
}

namespace {
std::function<void(const QString&)> g_stepWatch;

// One named step of the making of a catalog. Told to a test's watch as it begins: the steps taken
// under the making's lock (every jobStep of its run) by the guard of the lock, once it is kept.
void makingStep(const QString& step, const std::function<void()>& work)
{
    jobStep(step, work);
}

// An attempt noted in the registry: the catalog and the name it was being made under (empty: noted
// by an earlier build, under the catalog's own name), and the files it began to write.
struct NotedAttempt {
    QString working;
    quint32 attempt = 0;
    QStringList files;
    QString owner; // the process that made it (RunOwner); empty: noted by an earlier build
};

// The attempts this process is making now (their working names): a note of this process names a run
// still going only while it is here.
QSet<QString>& runningHere()
{
    static QSet<QString> running;
    return running;
}

// The refusal of a run while another makes the catalog, `holder` saying who.
DbError makingRefused(const QString& holder, const QString& catalog)
{
    return DbError(QStringLiteral("%1 is closing this year. A close of the year into the catalog %2, or its making as a new "
                                  "catalog, is running; nothing was done. Run this again once it has ended.")
                       .arg(holder.left(1).toUpper() + holder.mid(1), catalog));
}

QStringList fileList(const QVariant& noted) { return noted.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

QList<NotedAttempt> notedAttempts(Db& registry, int fsrNo, const QString& catalog)
{
    QList<NotedAttempt> out;
    for (const QVariantMap& m :
         registry.rows(QStringLiteral("SELECT Working, Files, Owner FROM NEWCATALOG WHERE FSrNo = ? AND DBN = ?"), {fsrNo, catalog})) {
        NotedAttempt a;
        a.working = m.value(QStringLiteral("working")).toString().trimmed();
        a.attempt = attemptOfWorkingName(catalog, a.working);
        a.files = fileList(m.value(QStringLiteral("files")));
        a.owner = m.value(QStringLiteral("owner")).toString();
        out << a;
    }
    return out;
}

QString noteWhere() { return QStringLiteral(" WHERE FSrNo = ? AND DBN = ? AND Working = ?"); }

// The files an attempt noted before it began to write them.
QStringList notedFiles(Db& registry, const YearTarget& t, const QString& working)
{
    return fileList(registry.scalar(QStringLiteral("SELECT Files FROM NEWCATALOG") + noteWhere(), {t.fsrNo, t.year.catalog, working}));
}

// Adds a file to the attempt's note, in a transaction of its own, before the file is written.
void noteFile(Db& registry, const YearTarget& t, const QString& working, const QString& file)
{
    Transaction tr(registry);
    QStringList files = notedFiles(registry, t, working);
    if (!files.contains(file)) {
        files << file;
        if (registry.execCount(QStringLiteral("UPDATE NEWCATALOG SET Files = ?") + noteWhere(),
                               {files.join(QLatin1Char('\n')), t.fsrNo, t.year.catalog, working})
            != 1)
            throw DbError(QStringLiteral("The note of the catalog %1 being made is gone; the file %2 was not written.")
                              .arg(t.year.catalog, QDir::toNativeSeparators(file)));
    }
    tr.commit();
}

void unmark(Db& registry, int fsrNo, const QString& catalog)
{
    registry.exec(QStringLiteral("DELETE FROM NEWCATALOG WHERE FSrNo = ? AND DBN = ?"), {fsrNo, catalog});
}

void registerYear(Db& registry, const YearTarget& t)
{
    makingStep(QStringLiteral("Registering the year %1").arg(t.year.years), [&] {
        Transaction tr(registry);
        if (yearRegistered(registry, t.fsrNo, t.year.years))
            throw yearRefused(registry, t);
        registry.exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN, LstQryUpd) VALUES (?, ?, ?, ?)"),
                      {t.fsrNo, t.year.years, t.year.catalog, lastAppliedScript(registry, t.fsrNo)});
        unmark(registry, t.fsrNo, t.year.catalog); // finished: from now on never removed
        tr.commit();
    });
    // Registered, the catalog needs its attempt's marks no longer; one left there names no noted
    // attempt, and one that a stop right here leaves is cleared when the year is next logged in to.
    makingStep(QStringLiteral("Clearing the mark of the attempt from the catalog %1").arg(t.year.catalog), [&] {
        try {
            markMadeByAttempt(t.server, t.year.catalog, 0);
        } catch (const DbError&) {
        }
    });
}

// Whether a file named in an attempt's note is one that a making of this catalog writes: exactly one
// of `made` (the head office's backup of this catalog or its archive), right inside the data folder's
// backup folder, named there by its full path with no way round ("..", a link). Another year's or
// another firm's backup that a note names is never one.
bool writtenByMaking(const QString& noted, const QStringList& made)
{
    const QString f = QDir::fromNativeSeparators(noted);
    const QFileInfo info(f);
    const QString backups = QFileInfo(DataFolder::folder(QStringLiteral("Backup"))).canonicalFilePath();
    return QDir::isAbsolutePath(f) && QDir::cleanPath(f) == f && !backups.isEmpty()
           && QFileInfo(info.absolutePath()).canonicalFilePath() == backups && !info.isSymLink()
           && std::any_of(made.begin(), made.end(), [&f](const QString& m) { return QDir::fromNativeSeparators(m) == f; });
}

// Removes the noted files that a making of the catalog writes (writtenByMaking of `made`); any other
// name in the note is left as it is and added to `kept`, as shown.
QStringList removeFiles(const QStringList& files, const QStringList& made, QStringList* kept = nullptr)
{
    QStringList removed;
    for (const QString& f : files) {
        if (!writtenByMaking(f, made)) {
            if (kept)
                *kept << QDir::toNativeSeparators(f);
            continue;
        }
        if (!QFileInfo(f).isFile())
            continue; // none, or a folder in its way that the attempt never wrote
        if (!QFile::remove(f))
            throw DbError(QStringLiteral("the file %1 cannot be removed.").arg(QDir::toNativeSeparators(f)));
        removed << QDir::toNativeSeparators(f);
    }
    return removed;
}

// Runs `whenNamed` on the catalog under its own name, on a connection of its own, the files it writes
// noted with the attempt `working`.
void runWhenNamed(Db& registry, const YearTarget& t, const QString& working, const NamedStep& whenNamed)
{
    MakingAttempt named;
    named.notesFile = [&](const QString& file) {
        jobStep(QStringLiteral("Noting the file %1 with the catalog %2 being made").arg(QDir::toNativeSeparators(file), t.year.catalog),
                [&] { noteFile(registry, t, working, file); });
    };
    std::unique_ptr<Db> catalog;
    makingStep(QStringLiteral("Opening the catalog %1 under its name").arg(t.year.catalog),
               [&] { catalog = Db::openCatalog(t.server, t.year.catalog); });
    whenNamed(*catalog, named);
}

// What settling the earlier attempts at a catalog found and did.
struct Settled {
    QString catalog;
    bool registered = false; // a whole catalog of an attempt, still of what it was made from: its year registered
    bool changed = false;    // a whole catalog of an attempt whose source no longer gives its mark: removed
    // Of those: one made from a year where an empty catalog is asked for now, or the other way round.
    bool otherKind = false, madeEmpty = false;
    QStringList removed;     // what was removed, as shown
    QStringList kept;        // files named in a note that no making writes: left, as shown

    // What to tell: `madeAgain` when this run then made the catalog.
    QString note(bool madeAgain) const
    {
        const QString keptNote = kept.isEmpty() ? QString()
                                                : QStringLiteral("%1Files named in the note of an earlier attempt that it does not write "
                                                                 "were left as they are: %2.")
                                                      .arg(removed.isEmpty() && !registered ? QString() : QStringLiteral(" "),
                                                           kept.join(QStringLiteral(", ")));
        const QString list = removed.join(QStringLiteral(", "));
        if (registered)
            return QStringLiteral("An earlier attempt that did not end had made the catalog %1 whole, of its year as it still stands, "
                                  "without registering its year; the year is registered now.%2")
                       .arg(catalog, removed.isEmpty() ? QString() : QStringLiteral(" What other attempts left was removed (%1).").arg(list))
                   + keptNote;
        if (removed.isEmpty())
            return keptNote;
        const QString ending = madeAgain ? QStringLiteral(" and made again.") : QStringLiteral(".");
        if (otherKind)
            return QStringLiteral("An earlier attempt that did not end had made the catalog %1 whole %2; it was removed (%3)%4")
                       .arg(catalog,
                            madeEmpty ? QStringLiteral("and empty, where the close of its year is asked for now")
                                      : QStringLiteral("from the year before it, where an empty catalog is asked for now"),
                            list, ending)
                   + keptNote;
        if (changed)
            return QStringLiteral("An earlier attempt that did not end had made the catalog %1 whole from its year as it stood then, "
                                  "which has changed since; it was removed (%2)%3")
                       .arg(catalog, list, ending)
                   + keptNote;
        return QStringLiteral("An earlier attempt that did not end had left the catalog %1 unfinished; it was removed (%2)%3")
                   .arg(catalog, list, ending)
               + keptNote;
    }
};

// What the earlier attempts noted here for the catalog left, settled before this one begins: what is
// left under an attempt's own name is removed with the files it noted. A whole catalog that carries a
// noted attempt's number is that attempt's: its year is registered when what it was made from still
// gives the mark it carries, and otherwise it is removed with its files. A catalog under the
// catalog's name that no noted attempt marked is never touched: the normal check refuses it by name.
// Every note is taken away once settled. A failure on the way says what was removed before it.
void settleNotedAttempts(Db& registry, const YearTarget& t, const SourceMark& sourceNow, const NamedStep& whenNamed, Settled& s)
{
    const QString& name = t.year.catalog;
    s.catalog = name;
    QList<NotedAttempt> noted;
    makingStep(QStringLiteral("Reading the notes of earlier attempts at the catalog %1").arg(name),
               [&] { noted = notedAttempts(registry, t.fsrNo, name); });
    if (noted.isEmpty())
        return;
    // The lock is this run's, and yet the attempt's process may still run: a restart of the server
    // ended its lock, which it takes again only at its next step. What it made is its own.
    for (const NotedAttempt& a : std::as_const(noted))
        if (ownerState(a.owner, runningHere().contains(a.working)) == OwnerState::Running)
            throw makingRefused(QStringLiteral("another program on this workstation (%1)").arg(ownerShown(a.owner)), name);
    bool whole = false;
    QString wholeWorking; // the note of the attempt whose whole catalog is registered
    try {
        makingStep(QStringLiteral("Removing what an earlier attempt left of the catalog %1").arg(name), [&] {
            for (const NotedAttempt& a : std::as_const(noted)) {
                if (a.attempt == 0)
                    continue; // an earlier build's note: it cannot tell its own catalog from another's
                const QStringList left = dropUnfinishedCatalog(t.server, a.working);
                if (left.isEmpty() && Db::catalogExists(t.server, name) && madeByAttempt(t.server, name) == a.attempt) {
                    bool same = false;
                    makingStep(QStringLiteral("Comparing the catalog %1 with what it was made from").arg(name), [&] {
                        const QByteArray madeFrom = madeFromMark(t.server, name);
                        same = madeFrom == (sourceNow ? sourceNow() : QByteArray());
                        s.madeEmpty = madeFrom.isEmpty();
                        s.otherKind = s.madeEmpty == bool(sourceNow);
                    });
                    if (same) {
                        whole = true; // its files are the registered catalog's
                        wholeWorking = a.working;
                        continue;
                    }
                    s.changed = true;
                    s.removed << dropUnfinishedCatalog(t.server, name);
                }
                s.removed << left << removeFiles(a.files, t.files, &s.kept);
            }
        });
        if (whole) {
            // What the attempt did with the named catalog may not have ended: done again.
            if (whenNamed)
                runWhenNamed(registry, t, wholeWorking, whenNamed);
            registerYear(registry, t);
            s.registered = true;
            return;
        }
        makingStep(QStringLiteral("Taking away the notes of earlier attempts at the catalog %1").arg(name), [&] {
            Transaction tr(registry);
            unmark(registry, t.fsrNo, name);
            tr.commit();
        });
    } catch (const DbError& e) {
        if (s.removed.isEmpty() && s.kept.isEmpty())
            throw;
        throw DbError(e.message() + QLatin1Char('\n') + s.note(false), e.nativeCode());
    }
}

// Drops this attempt's catalog after a failure, under whichever of its names it has now, with the
// files it noted; the note goes once nothing of it is left.
void removeOwnAttempt(Db& registry, const YearTarget& t, const QString& working, quint32 attempt)
{
    removeFiles(notedFiles(registry, t, working), t.files);
    dropUnfinishedCatalog(t.server, working);
    if (Db::catalogExists(t.server, t.year.catalog) && madeByAttempt(t.server, t.year.catalog) == attempt)
        Db::dropCatalog(t.server, t.year.catalog); // named but not registered: refused while a session is on it
    Transaction tr(registry);
    registry.exec(QStringLiteral("DELETE FROM NEWCATALOG") + noteWhere(), {t.fsrNo, t.year.catalog, working});
    tr.commit();
}
// Makes the catalog under a name of this attempt's own, noted first, and registers its year: an
// attempt that does not end leaves it to the next one to remove, and nothing else ever has that name.
void makeNamedCatalog(Db& registry, const YearTarget& t, JobProgress& progress, const CatalogFill& fill, const NamedStep& whenNamed)
{
    const QString& name = t.year.catalog;
    bool exists = false;
    makingStep(QStringLiteral("Looking for the catalog %1 on %2").arg(name, t.server.display()),
               [&] { exists = Db::catalogExists(t.server, name); });
    if (exists)
        throw DbError(QStringLiteral("The catalog %1 already exists on %2; nothing was created.").arg(name, t.server.display()));

    const quint32 attempt = newMakingAttempt();
    const QString working = workingCatalogName(name, attempt);
    makingStep(QStringLiteral("Noting the catalog %1 as being made").arg(name), [&] {
        Transaction tr(registry);
        registry.exec(QStringLiteral("INSERT INTO NEWCATALOG (FSrNo, DBN, Working, Owner) VALUES (?, ?, ?, ?)"),
                      {t.fsrNo, name, working, thisRunOwner()});
        tr.commit();
    });
    runningHere().insert(working);
    const struct Ended {
        QString working;
        ~Ended() { runningHere().remove(working); }
    } ended{working};
    try {
        makingStep(QStringLiteral("Creating the catalog %1").arg(name), [&] { Db::createCatalog(t.server, working); });
        MakingAttempt made;
        made.notesFile = [&](const QString& file) {
            jobStep(QStringLiteral("Noting the file %1 with the catalog %2 being made").arg(QDir::toNativeSeparators(file), name),
                    [&] { noteFile(registry, t, working, file); });
        };
        {
            std::unique_ptr<Db> catalog;
            makingStep(QStringLiteral("Opening the new catalog %1").arg(name), [&] { catalog = Db::openCatalog(t.server, working); });
            if (fill)
                fill(*catalog, progress, made);
        } // the new catalog's connection is closed before it takes its name (and before a drop)
        makingStep(QStringLiteral("Marking the catalog %1 as whole").arg(name),
                   [&] { markMadeByAttempt(t.server, working, attempt, made.madeFrom); });
        makingStep(QStringLiteral("Naming the catalog %1").arg(name), [&] { Db::renameCatalog(t.server, working, name); });
        if (whenNamed)
            runWhenNamed(registry, t, working, whenNamed);
        registerYear(registry, t);
    } catch (const DbError& e) {
        if (e.lockLost())
            throw; // what this attempt made is left to the run that holds the lock now
        QString message = e.message();
        try {
            removeOwnAttempt(registry, t, working, attempt);
        } catch (const DbError& dropped) {
            message += QStringLiteral("\nThe half-made catalog %1 could not be removed: %2\nIt is removed when the same work "
                                      "is run again.")
                           .arg(name, dropped.message());
        }
        throw DbError(message, e.nativeCode());
    } catch (...) {
        try {
            removeOwnAttempt(registry, t, working, attempt);
        } catch (...) {
        }
        throw;
    }
}
} // namespace

void watchCatalogMakingSteps(std::function<void(const QString&)> watch) { g_stepWatch = std::move(watch); }

QString createRegisteredYear(Db& registry, const YearTarget& t, JobProgress& progress, const CatalogFill& fill,
                             const SourceMark& sourceNow, const NamedStep& whenNamed)
{
    const QString& name = t.year.catalog;
    if (!Db::validCatalogName(name) || !Db::validCatalogName(workingCatalogName(name, 1)))
        throw DbError(QStringLiteral("\"%1\" cannot name a catalog (letters, digits and \"_\" only); nothing was created.").arg(name));
    // One run at a time makes this catalog, on this workstation and on the server: the lock is held
    // until this returns.
    std::unique_ptr<CatalogMakingLock> lock;
    QString holder;
    const QString taking = QStringLiteral("Taking the lock of the catalog %1 on %2").arg(name, t.server.display());
    if (g_stepWatch)
        g_stepWatch(taking);
    makingStep(taking, [&] { lock = CatalogMakingLock::take(t.server, name, &holder); });
    if (!lock)
        throw makingRefused(holder, name);
    // Every step from here on runs only while the lock is still this run's, and every commit asks it.
    const Db::CommitsUnder underLock(*lock);
    const StepGuard held([&lock](const QString& step) {
        lock->keep();
        if (g_stepWatch)
            g_stepWatch(step);
    });
    if (yearRegistered(registry, t.fsrNo, t.year.years))
        throw yearRefused(registry, t);
    Settled settled;
    settleNotedAttempts(registry, t, sourceNow, whenNamed, settled);
    if (settled.registered)
        return settled.note(false);
    try {
        makeNamedCatalog(registry, t, progress, fill, whenNamed);
    } catch (const DbError& e) {
        if (settled.removed.isEmpty() && settled.kept.isEmpty())
            throw;
        throw DbError(e.message() + QLatin1Char('\n') + settled.note(false), e.nativeCode());
    }
    return settled.note(true);
}

QString createNextYearCatalog(Db& registry, const YearTarget& target, JobProgress& progress)
{
    return createRegisteredYear(registry, target, progress, [&target, &registry](Db& catalog, JobProgress&, MakingAttempt&) {
        jobStep(QStringLiteral("Building the tables of the catalog %1").arg(target.year.catalog),
                [&] { CatalogSchema::build(catalog); });
        jobStep(QStringLiteral("Recording whose catalog %1 is").arg(target.year.catalog), [&] {
            const QVariantMap firm = registry.row(QStringLiteral("SELECT FirmName, CAA, StateCD FROM REGFIRM WHERE SrNo = ?"), {target.fsrNo});
            Transaction t(catalog);
            writeCatalogOwner(catalog, {firm.value(QStringLiteral("firmname")).toString(), firm.value(QStringLiteral("caa")).toString(),
                                        target.year.years, catalog.serverNow().date(),
                                        target.stateCd.isEmpty() ? firm.value(QStringLiteral("statecd")).toString() : target.stateCd});
            t.commit();
        });
    });
}

SetupJob newCatalogJob(std::function<void(const QString&)> showName)
{
    SetupJob job;
    job.name = QStringLiteral("New database creation");
    job.work = [showName = std::move(showName)](JobProgress& progress) {
        Session& s = session();
        YearTarget t;
        t.fsrNo = s.firm.srNo;
        t.server = s.serverSpec();
        t.year = nextYearOf(s.curYear, s.yearCode, s.firm.siteCode);
        t.stateCd = s.firm.stateCd; // the site's, as the login read it from the year's catalog
        // A close of the year that did not end may have written these.
        const YearCloseFiles closed = yearCloseFiles(DataFolder::folder(QStringLiteral("Backup")), s.firm.firmName,
                                                     s.firm.siteCode.trimmed(), s.yearCode, t.year);
        t.files = {closed.headOffice, closed.archive};
        if (showName)
            showName(t.year.catalog);
        const QString note = createNextYearCatalog(s.registry(), t, progress);
        return withNote(QStringLiteral("New database creation completed"), note);
    };
    return job;
}

} // namespace tarex
