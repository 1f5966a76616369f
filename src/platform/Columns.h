#pragma once
#include "platform/Db.h"

#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <initializer_list>

namespace tarex {

// What a column holds, and so how a value is bound to it and read back from it.
//   Text    a text of at most `length` characters (0: no limit), bound as "" rather than NULL
//   Whole   an integer
//   Qty     a quantity, rounded to 3 decimals when written and read
//   Amount  an amount (also rates in percent, assay figures), rounded to 2 decimals
//   Date    a DATE, bound as NULL when not given
//   ShownDate  a day kept in a text column as the screens show it, "dd/mm/yyyy" (shownDateValue),
//           NULL for no day
enum class ColumnKind { Text, Whole, Qty, Amount, Date, ShownDate };

struct TableColumn {
    QString name;         // as in the catalog script
    ColumnKind kind = ColumnKind::Text;
    int length = 0;       // the declared length of a text column
    QString caption;      // how a message names the field ("" : the column name)
    double max = 0;       // a figure's bound where the column keeps less than its kind's (0: the kind's)

    QString field() const { return caption.isEmpty() ? name : caption; }
};

// A table's columns, described once. The column lists of the statements and the bound values are
// made from it, so that what a store writes always matches what the catalog declares.
//
//   static const ColumnTable kLots(QStringLiteral("plntstock"), {
//       {QStringLiteral("ItmCD"), ColumnKind::Text, 10, QStringLiteral("Item Code")},
//       {QStringLiteral("InStc"), ColumnKind::Qty}, ...});
//   RowValues v(kLots);
//   v.set("ItmCD", code).set("InStc", qty);           // checks the text, rounds the quantity
//   db.exec(v.insertSql(), v.values());                 // INSERT INTO plntstock (ItmCD, InStc) VALUES (?, ?)
class ColumnTable {
public:
    ColumnTable(QString table, std::initializer_list<TableColumn> columns);
    // For tables that share a run of columns with another table (list built once, extended).
    ColumnTable(QString table, QList<TableColumn> columns);

    const QString& name() const { return m_table; }
    const QList<TableColumn>& columns() const { return m_columns; }
    // The column of that name (any case); throws DbError for a name the table does not describe.
    const TableColumn& column(const QString& name) const;
    bool has(const QString& name) const { return m_index.contains(name.toLower()); }

    // The columns of a table as the catalog declares them: a VARCHAR(n) a text of n, an INTEGER a
    // whole number, a NUMERIC(p,3) a quantity and any other NUMERIC an amount (each bounded by the
    // digits the column keeps), a DATE a date; any other type a text without limit. Throws DbError
    // for a table the catalog lacks.
    static ColumnTable declared(Db& db, const QString& table);

    // "a, b, c" of every column, each with "alias." before it when an alias is given.
    QString selectList(const QString& alias = {}) const;
    // "SELECT <every column> FROM table WHERE where".
    QString selectSql(const QString& where) const;
    // "INSERT INTO table (a, b) VALUES (?, ?)" for the named columns.
    QString insertSql(const QStringList& columns) const;
    // "INSERT INTO table (a, b)" for the named columns, for a statement of several rows.
    QString insertHead(const QStringList& columns) const;
    // "UPDATE table SET a = ?, b = ? WHERE where" for the named columns.
    QString updateSql(const QStringList& columns, const QString& where) const;

    // The value bound for `v` in that column: texts never NULL, quantities and amounts rounded,
    // dates NULL when not valid, wholes as integers. Throws DbError, naming the field, for a text
    // longer than the column's declared length or holding a NUL character: the back ends treat
    // those differently (one keeps the text whole, the other refuses it or cuts it at the NUL).
    QVariant bind(const TableColumn& c, const QVariant& v) const;
    QVariant bind(const QString& column, const QVariant& v) const { return bind(this->column(column), v); }
    // As bind, but a NULL stays NULL (typed for the column's kind), in a text column too: a value
    // carried over from another catalog or a transfer file as it was.
    QVariant bindOrNull(const TableColumn& c, const QVariant& v) const;

private:
    QString m_table;
    QList<TableColumn> m_columns;
    QHash<QString, int> m_index; // lower-cased name -> position
};

// A day as the screens show it in a text column: "dd/mm/yyyy" for a date, a "dd/mm/yyyy" text or an
// ISO "yyyy-mm-dd" text (a time after it ignored); a typed NULL for a missing value or a text that
// holds no digit (empty, or the untouched mask "__/__/____"). Anything else sets *ok false.
QVariant shownDateValue(const QVariant& v, bool* ok);

// Checks a text for a column of that declared length (0: no limit), counted in characters
// (characterCount); throws DbError naming `field`.
void checkText(const QString& field, const QString& text, int length);
// A free text a user typed, as a statement parameter that is never NULL, after checkText.
QVariant checkedText(const QString& field, const QString& text, int length = 0);
// The characters of a text as a length limit counts them, alike on both back ends: each Unicode
// character once, also one outside the basic plane (an emoji) that the text keeps as two halves.
qsizetype characterCount(const QString& text);
// The first `count` characters of a text, counted as characterCount counts them (a character is never cut in two).
QString leftCharacters(const QString& text, qsizetype count);

// The values of one row for some of a table's columns, in the order they were first set (a column
// set again takes the later value).
class RowValues {
public:
    explicit RowValues(const ColumnTable& table) : m_table(&table) {}

    RowValues& set(const QString& column, const QVariant& value);
    RowValues& set(const char* column, const QVariant& value) { return set(QLatin1String(column), value); }
    RowValues& set(const char* column, const QString& value) { return set(QLatin1String(column), QVariant(value)); }
    RowValues& set(const char* column, const char* value) { return set(QLatin1String(column), QVariant(QString::fromUtf8(value))); }
    RowValues& set(const char* column, const QDate& value) { return set(QLatin1String(column), QVariant(value)); }
    RowValues& set(const char* column, double value) { return set(QLatin1String(column), QVariant(value)); }
    RowValues& set(const char* column, int value) { return set(QLatin1String(column), QVariant(value)); }
    RowValues& set(const char* column, bool value) { return set(QLatin1String(column), QVariant(value ? 1 : 0)); }

    const QStringList& names() const { return m_names; }
    const QVariantList& values() const { return m_values; }
    QString insertSql() const { return m_table->insertSql(m_names); }
    // "UPDATE table SET <the set columns> WHERE where"; bind values() followed by the condition's.
    QString updateSql(const QString& where) const { return m_table->updateSql(m_names, where); }

private:
    const ColumnTable* m_table;
    QStringList m_names;
    QVariantList m_values;
};

// Inserts rows that set the same columns, several to a statement:
// "INSERT INTO table (a, b) VALUES (?, ?), (?, ?) ... tail". Throws DbError.
void insertRows(Db& db, const QList<RowValues>& rows, const QString& tail = {});

// Numbers as read from a result: every back end's own number (an integer, a double, or the exact
// decimal text some drivers give) taken as a number, never through a formatted text; a NULL or a
// value that is no number reads 0.
double numberValue(const QVariant& v);
// A date as read from a result: a DATE, a timestamp's day, or an ISO text; null for NULL.
QDate dateValue(const QVariant& v);
// A stored day's first ten characters, yyyy-MM-dd, as the number yyyymmdd (days compare as these
// numbers do); -1 when they are not ten such characters. Read without making a text.
int isoDayNumber(QByteArrayView text);

// Figures are bound only when finite and within their kind's bound (kMaxQty for quantity columns,
// which also hold rates; kMaxAmount for amount columns, which also hold percentages; a whole number
// within the integer columns); otherwise DbError naming the field.

// The version a row that screens load and save again carries (column RowVer): 0 when the row is
// first written, one more with every modification.
inline constexpr const char* kVersionColumn = "RowVer";
// The refusal of a modification of `what` ("Document 12", "Material RM0001") that another
// workstation saved since it was opened: "<what> was changed on another workstation since you
// opened it; open it again."
QString changedElsewhereMessage(const QString& what);
// The first write of a modification, inside its transaction: the stored row of `table` matching
// `where` (with `params`) takes the next version where it still holds `loadedVersion`, and on a
// server stays locked against other workstations' saves until the transaction ends. Returns the new
// version, or -1 when no such row is stored (the caller says so in its own words). Throws DbError
// with changedElsewhereMessage(what) when the row holds another version: nothing may be written then.
int claimVersion(Db& db, const QString& table, const QString& where, const QVariantList& params, int loadedVersion,
                 const QString& what);

// One row of a result (as Db::rows gives it: lower-cased column names) read by kind.
//
//   for (const QVariantMap& m : db.rows(sql, params)) {
//       const RowReader r(m);
//       line.qty = r.qty("qty");                 // rounded to 3 decimals
//       line.batch = r.rawText("batch");         // as stored
//       line.mfgCode = r.whole("mfgcd", kNoneCode);
//   }
class RowReader {
public:
    explicit RowReader(const QVariantMap& row) : m_row(row) {}

    bool has(const char* column) const;
    bool isNull(const char* column) const;
    QVariant value(const char* column) const;

    // The text without blanks around it; "" for NULL.
    QString text(const char* column) const;
    // The text as stored, blanks and all; "" for NULL.
    QString rawText(const char* column) const;
    // A whole number; `ifNull` for NULL.
    int whole(const char* column, int ifNull = 0) const;
    double qty(const char* column) const;    // rounded to 3 decimals
    double amount(const char* column) const; // rounded to 2 decimals
    double number(const char* column) const; // as stored
    // A flag: a non-zero number or "true"; false for NULL.
    bool flag(const char* column) const;
    // A date (null for NULL or no date).
    QDate date(const char* column) const;

private:
    QVariantMap m_row; // a shared copy: a reader may outlive the row it was given (a temporary)
};

} // namespace tarex
