#pragma once
#include "platform/Db.h"
#include "setup/SetupJob.h"

#include <QString>
#include <functional>

namespace tarex {

// The financial year that follows a login year, and the name of the catalog made for it.
struct NextYear {
    QString years;    // "2015-2016"
    QString yearCode; // "1516"
    QString catalog;  // "TRXDIST0011516"
};

// A year code moved by whole years, each of its two two-digit years on its own and kept to two digits
// ("1415" by 1 gives "1516", "0809" gives "0910", "9900" gives "0001"); empty when the code is not
// four digits.
QString shiftYearCode(const QString& yearCode, int years);
// The catalogs the setup window makes and looks up: "TRXDIST", the site code and the year code.
QString depotCatalogName(const QString& siteCode, const QString& yearCode);
// The year after the login year "2014-2015" with the year code "1415" at the site: 2015-2016,
// TRXDIST<site>1516. Throws DbError when the year is not two following years "yyyy-yyyy" or the code
// is not that year's.
NextYear nextYearOf(const QString& curYear, const QString& yearCode, const QString& siteCode);

// The last update script applied to any catalog of the firm: its greatest VERUPD.LstQryUpd in text
// order; empty when the firm has none.
QString lastAppliedScript(Db& registry, int fsrNo);

// Where a new financial year goes: the firm (REGFIRM.SrNo), the server of its catalogs and the year.
struct YearTarget {
    int fsrNo = 0;
    ServerSpec server;
    NextYear year;
    // The firm's state the new catalog records (its site's, as the year logged in to records it); empty:
    // the registry's.
    QString stateCd;
    // The files, by full path, that a making of this catalog writes (the head office's backup and its
    // archive, yearCloseFiles): the only names in a note of an attempt at it that go with the attempt.
    QStringList files;
};

// What a fill tells the making of its catalog while it works.
struct MakingAttempt {
    // Notes a file the attempt is about to write (a backup of the catalog being made), before its
    // first byte: whoever removes the attempt (this run after a failure, a later one after a kill)
    // removes the file with it, if it is one that a making of this very catalog writes (one of
    // YearTarget::files, in the data folder's backup folder); any other name is left and named.
    // Throws DbError when the note cannot be written.
    std::function<void(const QString& file)> notesFile;
    // What the catalog was made from, as the fill read it (contentMark of the year restored into
    // it); none for a catalog made from nothing. The whole catalog carries it until its year is
    // registered.
    QByteArray madeFrom;
};

// Fills a newly created catalog on its own connection; throws DbError naming the step that failed.
using CatalogFill = std::function<void(Db& catalog, JobProgress& progress, MakingAttempt& attempt)>;
// Work on the whole catalog once it has its own name and before its year is registered (a backup
// that must carry the catalog's name), on a connection of its own; it writes no row of the catalog.
// A run that registers a whole catalog an earlier attempt left does it again.
using NamedStep = std::function<void(Db& catalog, MakingAttempt& attempt)>;
// What the catalog is made from as it stands now, marked as its fill marks what it read
// (contentMark); none for a catalog made from nothing.
using SourceMark = std::function<QByteArray()>;

// Makes a further financial year of the firm, holding the lock of its catalog (CatalogMakingLock)
// for the whole run: a second run of the same catalog, here or on another workstation of the server,
// is refused ("A close of ... is running") and does nothing. Refuses, naming it and making nothing, a
// year already registered for the firm or a catalog of the name that exists and is not a whole one of
// an attempt noted here. Notes the attempt (NEWCATALOG, with the name of its own it works under and
// the process that makes it, RunOwner),
// creates the catalog under that name (a file of this workstation or a database of the firm's
// server, never through the login catalog's connection), lets `fill` build it on a connection of its
// own, closed when it is done, marks it with the attempt's number and what it was made from and gives
// it its name, then runs `whenNamed` on it; only then it registers the year in CYEAR with the firm's last applied update script,
// in the transaction that takes the note away, so that the login offers it. Any failure after the
// catalog was created drops it again with the files the attempt noted and writes no row; the DbError
// says which step failed (and when the half-made catalog could not be removed). What an attempt noted
// here that did not end (a crash, a kill) left is settled first, unless its process still runs on
// this workstation (a restart of the server ended the lock under it): then this run is refused as
// above and removes nothing. Its catalog under its own name is
// removed with its restore copy and the files it noted, never while a session is on it (refused,
// naming them); a whole catalog it marked is registered only while what it was made from still gives
// the mark it carries (`sourceNow`; a catalog made from nothing only by a run that makes one from
// nothing), and otherwise removed with its files and made again. The returned note says what was
// found and removed (empty when nothing was); a run that removed something and then fails or is
// refused says it in its DbError too.
QString createRegisteredYear(Db& registry, const YearTarget& target, JobProgress& progress, const CatalogFill& fill,
                             const SourceMark& sourceNow = {}, const NamedStep& whenNamed = {});

// The next year's empty catalog: created, built from the new-catalog script and registered. Returns
// createRegisteredYear's note.
QString createNextYearCatalog(Db& registry, const YearTarget& target, JobProgress& progress);

// A job's end message with a note on a second line (none when the note is empty).
QString withNote(const QString& ending, const QString& note);

// For tests: told the name of each step of createRegisteredYear as it begins (a test stops or holds
// the program there); none when empty.
void watchCatalogMakingSteps(std::function<void(const QString&)> watch);

// "Create New Database for TarexERP" for the logged-in firm and year: the next year's empty catalog,
// ending with "New database creation completed" and no restart. `showName` is told the catalog's
// name as soon as it is known.
SetupJob newCatalogJob(std::function<void(const QString&)> showName);

} // namespace tarex
