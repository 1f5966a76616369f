#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace tarex {

// Persisted rowsets: one table held in one XML file, first the column descriptions (the schema
// "RowsetSchema", one s:AttributeType per column), then one z:row element per record whose
// attributes are its fields. A missing value is an attribute left out.
namespace RowsetXml {

// How a column's values are written and read back: text as is, numbers in the C locale, flags as
// "True"/"False", dates as "yyyy-mm-ddT00:00:00".
enum class Type { Text, Number, Integer, Boolean, Date };

struct Column {
    QString name;
    Type type = Type::Text;
    int maxLength = 0; // text width, 0 when not stated
    int precision = 0; // numbers: digits and decimals, 0 when not stated
    int scale = 0;
};

// Values are QString (Text), double (Number), qlonglong (Integer), bool (Boolean) and QDate (Date);
// an invalid QVariant stands for a missing value.
struct Rowset {
    QList<Column> columns;
    QList<QList<QVariant>> rows; // one value per column, in column order

    // The column of a field name in any letter case; -1 when the rowset has none.
    int indexOf(const QString& name) const;
    // The value of a row's field named in any letter case; invalid when missing or not a column.
    QVariant value(int row, const QString& name) const;
};

// The largest rowset file read: far above any master file (the whole set of a large head office is a
// few tens of megabytes), so that a file blown up by mistake or by design is refused before it is
// read into memory.
inline constexpr qint64 kMaxFileBytes = qint64(256) << 20;
// The most rows a file read may hold, and the memory its values may take once read (texts equal to
// one already held in their column are shared): far above any master table, so that a small file of
// many tiny rows is refused, named, before it fills memory.
inline constexpr qint64 kMaxRows = 1000000;
inline constexpr qint64 kMaxHeldBytes = qint64(192) << 20;
// The bounds of the file's markup, enforced on its bytes before the XML reader holds them: elements
// nested at most kMaxDepth deep (a rowset nests five), no name of an element or attribute longer than
// kMaxNameBytes (the longest in a rowset takes 15), no token longer than kMaxTokenBytes (a tag with
// its name and attributes, a text, a comment, a processing instruction, a CDATA section; the widest
// row of the master set, an account's 53 fields at their longest, takes about 2 KB, under 8 KB with
// every character escaped), and at most kMaxAttributes attributes in one element (that row's 53). A document type declaration, which no rowset has, is refused: its entities would let a
// few bytes stand for a text of any length.
inline constexpr int kMaxDepth = 32;
inline constexpr int kMaxNameBytes = 1024;
inline constexpr qint64 kMaxTokenBytes = qint64(1) << 20;
inline constexpr int kMaxAttributes = 1000;

// The first character of a text that an XML document cannot carry (a control character other than
// tab, line feed and carriage return, a lone surrogate half, U+FFFE, U+FFFF) as "U+000B"; "" when
// every character can be written.
QString unwritableCharacter(const QString& text);

// Reads a file as it comes, never whole. A file larger than kMaxFileBytes is refused unread, one of
// more than kMaxRows rows or whose rows would take more than kMaxHeldBytes when it reaches that bound,
// and one past a bound of its markup (kMaxDepth, kMaxNameBytes, kMaxTokenBytes, kMaxAttributes) at the first byte
// past it, naming the file and the bound. A file that is not a rowset (no such file, not XML, no schema, a row with a field
// the schema does not describe, a value that does not fit its column's type) throws a DbError whose
// message begins with the file's name and, for a value, names the row (from 1) and the field.
Rowset read(const QString& path);
// The same, handing every byte of the file to `seen` as it is read: the bytes past the document's end
// and past a refusal too (up to kMaxFileBytes), so that what was read can be held against a signature
// whether or not it was a rowset.
Rowset read(const QString& path, const std::function<void(const char* data, qint64 size)>& seen);
// The same from bytes; `name` is the name the messages give.
Rowset parse(const QByteArray& xml, const QString& name);

// Writes the rowset to a file, complete or not at all (written beside the target and renamed over
// it). A value that does not fit its column's type, a text holding a character XML cannot carry, or
// a row of the wrong width throws a DbError naming the file, the row and the field: nothing is
// written that would read back otherwise.
void write(const QString& path, const Rowset& set);
QByteArray serialize(const Rowset& set);

} // namespace RowsetXml

} // namespace tarex
