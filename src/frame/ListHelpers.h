#pragma once
#include "catalog/Values.h"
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



// The hourglass for the life of the object (long work on the user-interface thread).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace tarex
