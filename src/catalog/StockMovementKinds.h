#pragma once
#include <QList>
#include <QString>
#include <utility>

namespace tarex {

// The documents that move a lot's closing stock (ClStc), one kind each: where its rows come from and
// how it moves stock. The stock functions of the reports and the movement journal (the catalog's
// per-lot sums, see MovementJournal.h) are both built from this table, so a document that starts
// moving stock adds its row here and nothing else of the reports.

// The remark that marks a test request raised by a re-test note.
inline const QString kRetestRemark = QStringLiteral("RE-TEST");
// The mark in StrToQcQa, SendBy, QcQaToStr and TestBy of a test request row a note's F9 posts: a
// record of a lot its analytical report released already, never a transfer of its own.
inline const QString kPostedRequestMark = QStringLiteral("-");
// The condition on a testreq row (columns read from `alias`, "" : none) that holds for such a record.
QString postedRequestSql(const QString& alias = {});

// One kind of movement: where its rows come from and how it moves stock.
struct MovementKind {
    QString code;      // GNM: "OP", "IN", "TS", "GR", "SR", "OU", "RN", "IU", "SA", "RT"; memos "UT", "GQ", "TO"
    int trnType = 0;   // the document type a double click opens (10 receipt, 20 batch record, ...)
    int order = 0;     // ORD: the order of the kinds within one day
    int sign = 1;      // +1 into stock, -1 out of it
    bool opening = false; // the year's opening: counted before every period, never inside one
    // The rows: "FROM" tables and joins (the lot's columns DepCD, ItmCD, MfgCD, PartyCD, Batch, Mfg,
    // Exp, SRNNo, SRNDt, ARNo and ARDt are read from the alias L) and the condition that makes a row
    // a movement of this kind ("" : every row).
    QString from, where;
    // Joins that only the columns of `more` read (left out where only the lot and quantity are asked).
    QString details;
    QString qty;       // the quantity as the document holds it (Qty)
    QString net;       // its effect on the closing stock before the sign ("" : the quantity)
    QString date, number, division, year; // VrDate, VrNo, DivCD, AcYr ("" for the year: any year)
    // The other output columns the kind fills, as (column, expression); the rest are empty.
    QList<std::pair<QString, QString>> more;
    // The stock statement's column that counts the kind within a period ("" : the opening only).
    QString statement;
    // A memo: a quantity the statement shows in its column that does not move the closing stock (goods
    // under test, goods received into quarantine, goods transferred out untested). Kept in the journal
    // and counted in its statement column only: never in an opening, a closing, the ledger or the
    // recalculation.
    bool memo = false;
};

// The year code ("2425" as 2425) of the financial year (1 April to 31 March) a date falls in, as an SQL
// expression over the date expression given (both back ends, and the journal's triggers).
QString financialYearCodeSql(const QString& date);

// The kinds, in the order their rows are listed.
const QList<MovementKind>& movementKinds();
// The kind of that code, or null.
const MovementKind* movementKind(const QString& code);

} // namespace tarex
