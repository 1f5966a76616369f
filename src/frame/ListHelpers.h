#pragma once
#include "platform/Numbers.h" // leadingNumber
#include "platform/Db.h"

#include <QDate>
#include <QString>
#include <QVariant>

class QComboBox;
class QListWidget;
class QTableView;
class QTableWidget;
class QWidget;

namespace tarex {

// A table or column name that goes into a statement as written (names cannot be bound). Only plain
// names pass: a letter or "_", then letters, digits or "_". Anything else throws DbError, so no text
// typed by a user can ever become part of a statement.
QString sqlName(const QString& name);

// List and combo fillers. Each empties the box first, then adds one entry per row in the order the
// catalog returns them: the text (empty for a null) and the row's code as item data (Qt::UserRole).
// No entry is selected afterwards. A failing query throws DbError and leaves the box empty.
//
// fillList: "select <code> as SN, <name> as NM from <table> order by <name>".
void fillList(QComboBox* box, Db& db, const QString& nameColumn, const QString& codeColumn, const QString& table);
void fillList(QListWidget* box, Db& db, const QString& nameColumn, const QString& codeColumn, const QString& table);
// fillCompDataList: the values of one code list of COMPDATA (Data as text, SrNo as item data),
// ordered by Data.
void fillCompDataList(QComboBox* box, Db& db, int listNumber);
void fillCompDataList(QListWidget* box, Db& db, int listNumber);

// Selects the first entry whose item data equals the value (numbers compare by value, so 5, "5" and
// 5.0 are equal). Returns false and leaves the selection as it was when no entry carries it.
bool selectByItemData(QComboBox* box, const QVariant& value);
bool selectByItemData(QListWidget* box, const QVariant& value);
// The item data of the selected entry, or a null QVariant when nothing is selected.
QVariant selectedItemData(const QComboBox* box);

// A grid that shows rows rather than takes entries: not edited in place, whole rows selected one at
// a time, Tab leaves it.
void setupRowGrid(QTableView* grid, const QString& objectName);

// The "none" code for a numeric code column with nothing chosen.
constexpr int kNoneCode = -99;

// Small converters of values read from the catalog or a form.
QString variantText(const QVariant& v);      // "" for a null, else the value's text
QDate variantDate(const QVariant& v);        // a DATE column (a date or ISO text); null for a null
QString blankIfZero(const QString& text);    // "" for "", "0", "0.000" and anything beginning "-"
QVariant boolToBit(const QVariant& v);       // 1 for true/"True", 0 for false/"False", else null
QString boolToRS(const QVariant& v);         // "R" (ticked) for true/"True", "S" for false/"False", else ""
QVariant rsToBit(const QString& text);       // 1 for "R", 0 for "S", else null
QString codeOrMinus99(const QString& text);  // the text, or "-99" when it is empty
int nonZeroOrMinus99(int n);                 // the number, or -99 when it is 0
// A text as a statement parameter that is never NULL (a null text binds as ""); dates: dateParam
// of DateBox.h.
QVariant textParam(const QString& s);


// The hourglass for the life of the object (long work on the user-interface thread).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace tarex
