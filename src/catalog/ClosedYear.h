#pragma once
#include "platform/Db.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarex {

// A year close carries the closed year's documents into the new year only as they stood at the
// close. The new catalog keeps what it was made from for good (ClosedFrom, ClosedFromRows): the
// closed year, its catalog, the mark of its contents (contentMark) and a digest of each of its stock
// documents and lots, so that a later change of the closed year is told, never lost unseen.
struct ClosedFromRecord {
    QString years;    // the closed year, "2014-2015"
    QString catalog;  // its catalog, "TRXDISTQ011415"
    QByteArray mark;  // contentMark of the closed year as the close read it
    QString closedOn; // "dd/MM/yyyy hh:mm" of the server's clock
};

// Writes the record into the new catalog, with the digests of the stock documents and lots that
// `asClosed` holds (the closed year as the close read it: the new catalog itself, restored and not
// yet changed). In the caller's transaction on `newCatalog`.
void recordClosedFrom(Db& newCatalog, Db& asClosed, const ClosedFromRecord& record);
// The record a catalog made by a close keeps; none for any other.
std::optional<ClosedFromRecord> closedFrom(Db& catalog);

// How the closed year differs now from what the new year was made from.
struct ClosedYearChanges {
    bool changed = false; // its contents' mark differs
    int documents = 0;    // stock documents added, changed or gone since the close
    int lots = 0;         // lots added, changed or gone
    QStringList named;    // the first few of them, as a user finds them ("GR 12 of 05/03/2015, division AL")
};
// Compares the closed year's catalog now with the record the new catalog keeps. Reads every row of the
// closed year once (the digests only when its mark differs).
ClosedYearChanges closedYearChanges(Db& newCatalog, Db& closedYear);
// What the new year's login tells when the closed year has changed; empty when it has not.
QString closedYearNotice(const ClosedFromRecord& record, const ClosedYearChanges& changes, const QString& newYears);

// The later year of the firm a year was closed into: the next year registered after `years` whose
// catalog was made by a close of `catalog`; empty when there is none.
QString closedIntoYear(Db& registry, const ServerSpec& server, int fsrNo, const QString& years, const QString& catalog);
// What a save in such a year tells, once per login.
QString closedYearSaveNotice(const QString& years, const QString& newYears);

} // namespace tarex
