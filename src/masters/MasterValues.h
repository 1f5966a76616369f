#pragma once
#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarex {

class Db;

// "Master Values": the values of the code lists 101 to 114. A list chosen in MstGrid (a click, or
// Enter on its row) shows its values in ChlGrid, ordered by their text, with an empty row at the end,
// and puts the cursor into TxtChild; a value taken from ChlGrid (a double click, or Enter on its row)
// comes into TxtChild with its number as the box's tag. Enter in TxtChild changes that value, or adds
// the text as the list's next value when no value was taken (CodeValues). No menu item opens it.
class MasterValues : public QDialog {
    Q_OBJECT
public:
    explicit MasterValues(QWidget* parent = nullptr);

    QTableWidget* MstGrid;  // "Code", "Masters"
    QGroupBox* FraValues;   // "Values List"
    QTableWidget* ChlGrid;  // the number (hidden), the text
    QLineEdit* TxtChild;
    QPushButton* CmdClose;

    // What the mouse and keys do; tests call them directly.
    bool chooseList(int row); // a row of MstGrid: false for no such row
    bool takeValue(int row);  // a row of ChlGrid: false for the empty last row or no such row
    void enterChild();        // Enter in TxtChild
    int chosenList() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Db& db();
    void showValues();
    void appendValueRow(int srNo, const QString& text, int version);
    void emptyChild();

    int m_list = 0;         // the chosen list; 0 before one is chosen
    int m_takenVersion = 0; // the version of the value taken into TxtChild
};

} // namespace tarex
