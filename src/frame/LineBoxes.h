#pragma once
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace tarex {

// The boxes of a document screen's header and entry row, each named (objectName) as the screen
// names its member, so that tests and the keyboard convention find them.

// A box the user types in; maxLength 0 leaves the length open.
QLineEdit* lineBox(const QString& name, QWidget* parent, int maxLength = 0);
// A box only the screen writes (amounts, totals, rates), right-aligned; it still takes the cursor.
QLineEdit* shownBox(const QString& name, QWidget* parent, const QString& text);
// A box only the screen writes that the cursor passes by (names, packs, figures worked out).
QLineEdit* displayBox(const QString& name, QWidget* parent);
// A date picked or typed as "dd/MM/yyyy".
QDateEdit* dateBox(const QString& name, QWidget* parent);
QComboBox* comboBox(const QString& name, QWidget* parent);

// The caption over a box of an entry row.
QLabel* entryCaption(const QString& text, QWidget* parent);
// Lays a line-entry row out on `row`: each box under its caption (or the boxes alone without
// captions), at its width (50 where none is given) or more, column `stretch` taking the room left;
// a row short of room gives way down to two thirds of each width, so it stays in sight whole.
// Returns the row's grid, for parts a screen adds below.
QGridLayout* layEntryRow(QWidget* row, const QList<QPair<QString, QWidget*>>& columns, const QList<int>& widths,
                         bool captions = true, int stretch = 1);

// Twips (1/1440 inch) as pixels at the widget's resolution, or at the usual 96 dots an inch
// (15 twips a pixel) without one.
int twipsToPixels(int twips, const QWidget* widget = nullptr);

} // namespace tarex
