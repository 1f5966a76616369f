#pragma once
#include "platform/Db.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarex {

struct Session;

// A year close carries the closed year's documents into the new year only as they stood at the
// close. The new catalog keeps what it was made from for good (ClosedFrom): the closed year, its
// catalog, the mark of its contents (contentMark) and which entries of the closed year's change log
// (MovementJournal::kChangeTable) its copy already held (ClosedFromLog), so that a later change of a
// stock document or lot of the closed year is told, never lost unseen. The closed catalog itself
// carries the mark of its close (ClosedInto), which every save in it reads.
struct ClosedFromRecord {
    QString years;    // the closed year, "2014-2015"
    QString catalog;  // its catalog, "TRXDISTQ011415"
    QByteArray mark;  // contentMark of the closed year as the close read it
    QString closedOn; // "dd/MM/yyyy hh:mm" of the server's clock
    // The last entry of the closed year's change log before the close began to keep it; none for a
    // close by an earlier build, which kept digests of the closed year's documents and lots.
    std::optional<qint64> logFrom;
};

// How long a close on a server waits for the saves under way in the closing year.
inline constexpr int kClosingWaitMs = 30000;
// Makes the closing year keep its change log, before the close backs it up, noting where the log
// begins; true when it turned the log on, false when the year kept one already (since an earlier
// close, a stopped one too: its log is kept on then). Every save that the backup does not hold is in
// the log: on a server it waits for the saves under way (at most kClosingWaitMs, then DbError), on
// this workstation they queue before it.
bool watchClosingYear(Db& closing, const QString& startedOn);
// Turns the log off again, after a close that turned it on failed.
void unwatchClosingYear(Db& closing);

// Writes the record into the new catalog with where the closed year's change log began and the
// entries after that `asClosed` holds (the closed year as the close read it: the new catalog itself, restored and not
// yet changed), and makes the new catalog a year that keeps no log and carries no mark of a close. In
// the caller's transaction on `newCatalog`. Reads the log's entries only, never the year's rows.
void recordClosedFrom(Db& newCatalog, Db& asClosed, const ClosedFromRecord& record);
// The record a catalog made by a close keeps; none for any other.
std::optional<ClosedFromRecord> closedFrom(Db& catalog);

// The mark a close leaves in the catalog it closed.
struct ClosedIntoMark {
    QString years;    // the year it was closed into, "2015-2016"
    QString catalog;  // that year's catalog
    QString closedOn; // "dd/MM/yyyy hh:mm" of the server's clock
    QString closedBy; // the workstation that closed it
};
// Writes the mark into the closed catalog, in a transaction of its own, and notes that this connection
// wrote it (markedOn).
void markClosedInto(Db& closed, const ClosedIntoMark& mark);
// How many marks the running program has written so far: a login notes it, so that markedOn tells
// the marks written on its connection from then on.
qsizetype closeMarksWritten();
// Whether the mark was written on this very connection since `since` (closeMarksWritten at its login):
// the close of the workstation logged in on it, which its own saves are not told of.
bool markedOn(const Db& connection, const ClosedIntoMark& mark, qsizetype since);
// The mark of a close the catalog carries; none while it has not been closed. One row read.
std::optional<ClosedIntoMark> closedInto(Db& catalog);
// This workstation's name, as a mark of a close gives it.
QString thisWorkstation();

// How the closed year differs now from what the new year was made from.
struct ClosedYearChanges {
    bool changed = false; // its contents' mark differs
    int documents = 0;    // stock documents added, changed or gone since the close
    int lots = 0;         // lots added, changed or gone
    QStringList named;    // the first few of them, as a user finds them ("GR 12 of 05/03/2015, division AL")
};
// Compares the closed year's catalog now with the record the new catalog keeps: reads the entries of
// the closed year's change log written since the close (a count of them when there are none), without
// any lock. A record of an earlier build's close reads every row of the closed year (the digests only
// when its mark differs).
ClosedYearChanges closedYearChanges(Db& newCatalog, Db& closedYear);
// What the new year's login tells when the closed year has changed; empty when it has not.
QString closedYearNotice(const ClosedFromRecord& record, const ClosedYearChanges& changes, const QString& newYears);
// The login's check of the year the session's year was closed from, on connections the session
// holds: it starts as soon as the login has opened the catalog (prepareLoginYear), reading the record
// and whether the closed year's catalog is still there on the catalog's connection and the closed
// year on the session's kept reader of it (Session::otherYearReader), beside the rest of the login;
// closedYearLoginNotice (Login::tellClosedYears) then takes its notice (closedYearNotice), empty when
// the year was made by no close, its closed year is gone or unchanged. Throws DbError.
void startClosedYearCheck(Session& s);
QString closedYearLoginNotice(Session& s);
// How long the notice waits for the closed year's reading.
constexpr int kClosedYearCheckWaitMs = 30000;

// The later year of the firm a year was closed into: the next year registered after `years` whose
// catalog was made by a close of `catalog`; empty when there is none.
QString closedIntoYear(Db& registry, const ServerSpec& server, int fsrNo, const QString& years, const QString& catalog);
// What a save in such a year tells, once per login; with when and where it was closed, when known.
QString closedYearSaveNotice(const QString& years, const QString& newYears, const QString& closedOn = {},
                             const QString& closedBy = {});

} // namespace tarex
