#pragma once
#include "platform/Db.h"

#include <QList>
#include <QString>

namespace tarex {

// The values of the catalog's numbered code lists (COMPDATA): list 101 holds the test headings,
// 102 the test types, 103 to 114 are spare. A value is numbered within its list (SrNo) and carries
// its text (Data) and a version (RowVer, one more with every change).
namespace CodeValues {

inline constexpr int kFirstList = 101;
inline constexpr int kLastList = 114;
inline constexpr int kTextLength = 200; // characters, as the Data column holds them

struct List {
    int number = 0;
    QString name; // "" for the unnamed lists
};
// The lists 101 to 114 in order; only 101 has a name ("Heading of Test").
QList<List> lists();

struct Value {
    int srNo = 0;
    QString text;
    int version = 0; // as read: a change saves over only that version
};

// Messages of the values screen, used as they stand.
inline constexpr const char* kNoListChosen = "Please select term First";
inline constexpr const char* kBlankText = "You Must fill it";
inline constexpr const char* kUpdated = "Update Successfully";

// The values of one list ordered by their text (then number). Throws DbError for a number outside
// 101 to 114.
QList<Value> values(Db& db, int list);
// Adds a value with the list's next number (the highest stored plus one, taken in the save's
// transaction under the series' lock) and returns it as stored. The text is stored without blanks
// around it. Throws DbError (nothing written) for a number outside the lists, a blank text
// (kBlankText), or a text checkText refuses (a NUL, longer than kTextLength characters).
Value add(Db& db, int list, const QString& text);
// Changes the text of value `srNo` of the list in one transaction, only while it still holds
// `version` (another workstation's change since it was read refuses this one), and returns it as
// stored. Throws DbError as add() does, and when the value is no longer in the list.
Value change(Db& db, int list, int srNo, int version, const QString& text);

} // namespace CodeValues

} // namespace tarex
