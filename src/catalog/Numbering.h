#pragma once
#include "platform/Db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

namespace tarex {

// Document numbers and master codes: the highest number stored in a series plus one.
//
// A series is one column of one table under a fixed filter. lastNumber() reads the highest number
// (the "Last No-" labels); nextNumber() takes the next one and may only be called inside the save's
// transaction, which saveNumbered() runs. nextNumber() first takes the series' lock, held to the end of
// that transaction (Db::lockUntilEnd; on SQLite the transaction's write lock), so saves of one series
// from several workstations queue: the second waits until the first has committed and then reads the
// number the first wrote. A save waits at most Db::kLockWaitMs and is then refused with a message.
// Every numbered table also carries a unique key over its series' filter columns and the number
// column, the last guard: should two saves still take one number, the second one's insert fails and
// saveNumbered() rolls it back and runs it again with the following number.
//
// The unique keys the series below rely on:
//   voucherSeries          (DivCD, TrnType, billtype, AcYr, <number>)
//   divisionGroupSeries    analytical reports (no unique key: a report number is passed over when
//                          its A.R. number is taken)
//   billYearSeries         (billtype, AcYr, <number>)   test requests (testreqgen, lblprn), samples
//   codeListSeries         (Code, <number>)
//   groupSeries            (aryrmnt, <number>)
//   positiveSeries, partyKindSeries, modeSeries: the code column itself
struct Series {
    struct Condition {
        QString column;
        QVariantList values; // one value: "column = ?"; several: "column IN (?, ...)"
    };
    QString table;
    QString column;
    QList<Condition> conditions;
    bool positiveOnly = false; // only numbers above 0 count (codes such as -99 "none" are ignored)
    // Not empty: the column holds codes made of this prefix and a number ("RM0099"). Only the codes
    // that begin with the prefix count, and the highest number is the greatest of their numbers read
    // as numbers, so RM10000 comes after RM9999 (a text maximum would stop at RM9999).
    QString codePrefix;

    QString describe() const; // for messages: "PurMPlnt.VrNo"
};

// The year code of the session ("1415") as a number.
int sessionYearCode();

// The series of the system.
// Store voucher numbers per division, transaction type, bill type and year code (the site is not
// part of the filter).
Series voucherSeries(const QString& billType, const QString& division, int trnType, const QString& column,
                     const QString& table, int yearCode = sessionYearCode());
// Analytical report numbers per bill type and year code over the firm's division group (see
// qcDivisionGroup), whatever division the screen shows.
Series divisionGroupSeries(const QString& column, const QString& table, const QString& firmDivCd,
                           const QString& billType, int yearCode = sessionYearCode());
// The division group of a firm: "PH" and "EX" together for a firm that chooses its division per
// screen ("AL"); otherwise the firm's own division ("CP" for a firm without one).
QStringList qcDivisionGroup(const QString& firmDivCd);
// Master codes and serials over the whole table, counting only numbers above 0.
Series positiveSeries(const QString& column, const QString& table);
// Party codes per party kind: "S" counts the suppliers (Type 'DPUR'); "I" the series that internal
// departments and system accounts share (Type 'DINT' and 'SYAC' together, so neither kind is given a
// code the other already holds); any other kind throws DbError.
Series partyKindSeries(const QString& column, const QString& kind, const QString& table);
// Numbers per bill type and year, over every division: test requests (year code; the unique keys of
// testreqgen and lblprn span the same rows) and samples (calendar year).
Series billYearSeries(const QString& column, const QString& table, int year, const QString& billType);
// Values of one COMPDATA code list.
Series codeListSeries(const QString& column, int listNumber, const QString& table);
// Material codes per mode: the codes that begin with the mode's letters, numbered by what follows
// them. The filter is the code's own prefix, not the Mode column, because a material whose mode was
// changed keeps its code: a new code must never meet one that is already taken.
Series modeSeries(const QString& column, const QString& mode, const QString& table);
// Specification numbers per month group (aryrmnt, the server date as the text "yymm").
Series groupSeries(const QString& column, const QString& table, const QString& groupValue);

// The highest number of the series, 0 when it has none (or only a null).
int lastNumber(Db& db, const Series& series);
// lastNumber() + 1, taken inside the caller's save transaction under the series' lock (held until
// that transaction ends); throws DbError outside one, or when the lock stays taken too long.
int nextNumber(Db& db, const Series& series);

// True when a failed statement or commit means another workstation wrote the same key (or, on
// SQLite, wrote first while this save was under way): running the save again will take a new number.
bool isNumberClash(const DbError& e);
// True when the failure is a unique key refusing a row (a clash the retry of saveNumbered can only
// clear when the retry takes another number).
bool isUniqueViolation(const DbError& e);

namespace detail {
void pauseBeforeRetry(int attempt);
// The numbers nextNumber() took during the current attempt of saveNumbered ("series=number").
QStringList& numbersTaken();
// A unique key refused a row although the numbers taken did not change since the last attempt (or
// none were taken): running the save again cannot clear it. Names what happened.
DbError keyAlreadyStored(const DbError& e);
} // namespace detail

// Runs `save` in one transaction and commits it. When it fails because another workstation took the
// same number (isNumberClash), everything is rolled back and `save` runs again, up to `attempts`
// times; every other failure, and a clash on the last attempt, reaches the caller as DbError with
// nothing written. A unique key that refuses a row again while the save took the same numbers as
// before (or took none) is no clash a retry clears: it reaches the caller at once, named as a key
// already stored. `save` must therefore take its numbers with nextNumber() and change nothing
// outside the catalog until saveNumbered() has returned. Inside an enclosing transaction the save
// runs once (the enclosing save does the retrying).
template <class Save>
void saveNumbered(Db& db, Save&& save, int attempts = 8)
{
    const bool nested = db.transactionDepth() > 0;
    QStringList before;
    for (int attempt = 1;; ++attempt) {
        if (!nested)
            detail::numbersTaken().clear();
        try {
            Transaction t(db);
            save();
            t.commit();
            return;
        } catch (const DbError& e) {
            if (nested || !isNumberClash(e))
                throw;
            const QStringList taken = detail::numbersTaken();
            if (isUniqueViolation(e) && (taken.isEmpty() || taken == before))
                throw detail::keyAlreadyStored(e);
            before = taken;
            if (attempt >= attempts)
                throw DbError(QStringLiteral("Other workstations kept taking the same number; nothing was saved. "
                                             "Please save again.\n(%1)")
                                  .arg(e.message()),
                              e.nativeCode());
        }
        detail::pauseBeforeRetry(attempt);
    }
}

} // namespace tarex
