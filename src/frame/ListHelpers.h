#pragma once
#include "catalog/Values.h"
#include "platform/Numbers.h" // leadingNumber
#include "platform/Db.h"

#include <QDate>
#include <QString>
#include <QVariant>

class QAbstractItemModel;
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
// a time, Tab leaves it. Its headings are kept whole (keepHeadingsWhole).
void setupRowGrid(QTableView* grid, const QString& objectName);

// The rule of every list and grid: a shown column (not hidden, wider than nothing) is never narrower
// than the longest line of its heading, which the heading row would otherwise cut at both ends
// ("ame of Materia"). Applied now and kept as the grid's columns, headings and widths change; a grid
// whose heading row is hidden is left as it is. The first time, the grid gets the program's heading
// row (HeadingRow), which reads a heading partly out of sight whole or cut short with "…".
void keepHeadingsWhole(QTableView* grid);
// The same for every grid the program shows, each as it is first shown (the main window and the
// grid kit call it; once is enough).
void keepHeadingsWholeEverywhere();
// A model's heading that stands over several columns (a report's "Opening" over its "Qty" and
// "Value") says so through this role of headerData: the number of columns it spans from the first
// (1, or no value: its own column only), 0 for a column that a heading at its left spans.
constexpr int kHeadingSpanRole = Qt::UserRole + 0x5350;
int headingSpan(const QAbstractItemModel* model, int column);
// The least width that shows a column's heading whole (0 for a column with no heading). A heading
// over several columns is measured once, for them together: the least width of their sum, given
// for its first column (0 for the others).
int headingWidth(const QTableView* grid, int column);
// Keeps one shown column (not hidden, wider than nothing) at least as wide as its heading; a heading
// over several columns widens them together, the room it lacks shared out among those shown.
void keepHeadingWhole(QTableView* grid, int column);
// Sets each shown column of a list to its widest text and its heading, so that neither is cut and
// no column takes more than that: a list of a few hundred rows at most, filled by its screen.
void fitColumnsToTexts(QTableView* grid);



// The hourglass for the life of the object (long work on the user-interface thread).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace tarex
