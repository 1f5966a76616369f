#pragma once
#include "platform/Db.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

struct sqlite3_stmt;
struct pg_result;

namespace tarex {

// The rows of a query read by position, each column's place found by its name once: for the reports
// that read thousands of values, where a map per row (Db::rows and RowReader) makes a string for every
// look-up. The values read as RowReader reads them. The statement is the connection's kept one for
// that text (prepared once, bound again each time), finished when the reader goes. On the embedded
// database the reader steps SQLite's statement itself and reads each value where SQLite holds it,
// only the values asked for and without a QVariant each; on a server it takes each row from the
// server's client library as it arrives and reads its values there (Db::startRows), and reads the
// driver's rows only for values the library is not given (Db::streams).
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
    int columnCount() const { return int(m_at.size()); }
    // The next row; false after the last. Throws DbError when the database fails on the way.
    bool next();

    bool isNull(int column) const;
    QString rawText(int column) const; // as stored; "" for NULL
    QString text(int column) const { return rawText(column).trimmed(); }
    int whole(int column, int ifNull = 0) const;
    qint64 integer(int column, qint64 ifNull = 0) const; // rounded to a whole number
    double number(int column) const; // as stored; 0 for NULL
    double qty(int column) const;    // rounded to 3 decimals
    QDate date(int column) const;    // null for NULL
    // The value's text as UTF-8 (a date's as yyyy-MM-dd; empty for NULL), valid until the next row
    // or the next bytes() of that column: for codes and days compared as they are stored.
    QByteArrayView bytes(int column) const;
    // The value as the driver gives it, for a caller that keeps it as it is.
    QVariant value(int column) const;

private:
    // The next row of the server's stream taken ahead (m_ahead).
    void takeAhead();
    // The server's value of a column as the driver reads it.
    QVariant serverValue(int column) const;

    std::shared_ptr<QSqlQuery> m_query;
    sqlite3_stmt* m_stmt = nullptr; // the kept statement's own, stepped here (the embedded database)
    Db* m_streamed = nullptr;       // on a server, the connection the rows come from (Db::startRows)
    quint64 m_stream = 0;           // the rows' stream there
    pg_result* m_row = nullptr;     // the row being read (the first until next() is first called)
    pg_result* m_ahead = nullptr;   // the row after it, taken ahead: at the last row the statement is done
    bool m_first = true;
    std::vector<unsigned> m_types;  // the server's type of each column
    QString m_sql;
    QHash<QString, int> m_at; // lower-cased name -> place
    mutable QList<QByteArray> m_bytes; // bytes() of a server's values, by column
};

} // namespace tarex
