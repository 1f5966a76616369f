#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace tarex {

// The rows of a query read by position, each column's place found by its name once: for the reports
// that read thousands of values, where a map per row (Db::rows and RowReader) makes a string for every
// look-up. The values read as RowReader reads them. The statement is the connection's kept one for
// that text (prepared once, bound again each time), finished when the reader goes.
//
//   QueryRows rows(db, sql, params);
//   const int kind = rows.at("GNM"), qty = rows.at("Qty");
//   while (rows.next())
//       use(rows.text(kind), rows.qty(qty));
class QueryRows {
public:
    // Runs the statement; throws DbError.
    QueryRows(Db& db, const QString& sql, const QVariantList& params = {});
    ~QueryRows();
    QueryRows(const QueryRows&) = delete;
    QueryRows& operator=(const QueryRows&) = delete;

    // The place of a column (any case); throws DbError naming it when the query has none.
    int at(const char* column) const;
    bool next() { return m_query->next(); }

    bool isNull(int column) const { return m_query->isNull(column); }
    QString rawText(int column) const; // as stored; "" for NULL
    QString text(int column) const { return rawText(column).trimmed(); }
    int whole(int column, int ifNull = 0) const;
    double number(int column) const; // as stored; 0 for NULL
    double qty(int column) const;    // rounded to 3 decimals
    QDate date(int column) const;    // null for NULL

private:
    std::shared_ptr<QSqlQuery> m_query;
    QHash<QString, int> m_at; // lower-cased name -> place
};

} // namespace tarex
