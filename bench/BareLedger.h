#pragma once
#include <QDate>
#include <QString>
#include <QVariantList>

namespace tarex::bench {

// The material ledger's rows and columns written by hand against the documents' tables, one branch
// per kind of movement, each narrowed by the material and the period through the tables' own
// indexes; the names of manufacturer, party, supplier and product looked up once over all the
// branches: the bare query a ledger is measured against. With `openingLines`, the rows the material
// ledger shows before its movements as well: one line per lot whose opening on the period's first
// day is not nothing, summed from the movement journal, first (the bin card shows none; without
// them, the movements alone, in the order the movement functions give them). Its parameters:
// bareLedgerParams() with the same `openingLines`.
const QString& bareLedgerSql(bool openingLines = false);
QVariantList bareLedgerParams(const QString& item, const QDate& from, const QDate& to, int yearCode, bool openingLines = false);

// The stock statement's bare queries over the movement journal, for the lots of a division's
// materials at a site: the journal summed per lot up to the period's end (one sum), and the
// statement's own eleven sums per lot (the opening on `from`, each column's movements of the period
// in the direction it names, the closing on `to`), one pass each, every row fetched by the caller.
struct BareStatement {
    QString sql;
    QVariantList params;
};
BareStatement bareJournalSum(const QString& division, const QString& site, const QDate& to);
BareStatement bareStatementSums(const QString& division, const QString& site, const QDate& from, const QDate& to, int yearCode);

// The stock as on date's bare query: the lots with stock of a division's materials at a site, in the
// report's order. Its parameters: division, site.
const QString& bareStockSql();

// `one` repeated `times` times.
QVariantList repeated(const QVariantList& one, int times);

} // namespace tarex::bench
