#pragma once
#include <QDate>
#include <QString>
#include <QVariantList>

namespace tarex::bench {

// The material ledger's rows and columns written by hand against the documents' tables, one branch
// per kind of movement, each narrowed by the material and the period through the tables' own
// indexes; the names of manufacturer, party, supplier and product looked up once over all the
// branches: the bare query a ledger is measured against. Its parameters: bareLedgerParams().
const QString& bareLedgerSql();
QVariantList bareLedgerParams(const QString& item, const QDate& from, const QDate& to, int yearCode);

// `one` repeated `times` times.
QVariantList repeated(const QVariantList& one, int times);

} // namespace tarex::bench
