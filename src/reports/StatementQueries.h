#pragma once
// The statement's queries that its readers (StatementReaders.cpp) build on (not for use outside
// src/reports).
#include "reports/StockMovements.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace tarex::statementsql {

// How the statement counts each kind of movement.
struct StatementKind {
    const MovementKind* kind = nullptr;
    QString code;
    bool opening = false; // counted before every period, whatever its date
    bool stock = false;   // moves the closing stock (not a memo)
    int column = -1;      // its column among statementQtyColumns() within a period (-1: none)
    bool outward = false; // counted positive as it takes stock out
    bool yearly = false;  // counted in the older statement's in, out or under-test columns
    bool anyYear = false; // counted whatever the year it was booked in (the kind has no year)
};

QList<StatementKind> statementKinds();

// The condition that a lot of the journal's key table (alias K) is of the division's materials (the
// material table as `items`) at the site (empty: every site), with its parameters.
QString divisionLotCondition(const QString& items, const QString& division, const QString& site, QVariantList& params);

// The LotIDs of the division's lots at the site (empty: every site), of the share, with its parameters.
QString divisionLotIds(const QString& division, const QString& site, const StatementLots::Share& share, QVariantList& params);

// The last day a statement counts movements of: the period's end (the day before `from` when the
// period is empty) or, over a year, the year's end when that is later.
QDate lastCountedDay(const QDate& from, const QDate& to, const std::optional<std::pair<QDate, QDate>>& year);

// The division's lots' keys in PlntLotKey K, with the material's HSN code: the columns a statement
// row starts with.
extern const QString kStatementKeyColumns;

// Each of the statement's columns of quantities summed on its own.
const QList<QStringList>& eachStatementColumn();

// CL_PLStk_New's sums per lot, straight from the journal's rows: LotID and the statement's columns of
// quantities in thousandths (none: 0), or with `groups` each group of those columns summed as one, in
// the groups' order; with `year`, read over the financial year as well, with PeriodRows and YearMoved
// (see CL_PLStk_NewOverYear).
MovementSql journalSums(const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site,
                        const std::optional<std::pair<QDate, QDate>>& year,
                        const StatementLots::Share& share = {}, const QList<QStringList>& groups = eachStatementColumn());

} // namespace tarex::statementsql
