#pragma once
#include "frame/Screens.h"
#include "masters/BatchFormula.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarex {

class LineGrid;
class LookupGrid;

// "BMR Master Entry": the batch manufacturing formula of a finished good, stage by stage. Opened
// through the division chooser; the division chosen there filters the finished goods and the
// material lists. The lines grid is the working copy of one formula; Save replaces the stored formula
// of the chosen finished good as a whole.
class BatchEntry : public QWidget, public DivisionScreen {
    Q_OBJECT
public:
    explicit BatchEntry(QWidget* parent = nullptr);

    void setDivision(const QString& line, const QString& modeLetter) override;
    QString division() const; // the division selected in CmbDivCD

    // What the keys and buttons do; tests call them directly.
    bool chooseFinishedGood(QComboBox* from); // Enter in CmbItmCD / CmbItmName
    void loadFormula();                       // LoadBMR for the chosen finished good
    bool lookUpMaterial();                    // Enter on a non-blank code in TxtICode
    bool putLine();                           // "^"
    void takeLineBack(int row);               // double click / Enter on a line of the grid
    void deleteLine(int row);                 // Delete on a line of the grid
    bool save();                              // "&Save"
    void newFormula();                        // "&New"
    void clearFormula();

    // The chosen finished good's code, or empty when the code box names none of the list.
    QString finishedGood() const;
    // The formula's lines as they stand on the screen.
    const QList<FormulaLine>& lines() const { return m_lines; }
    bool correcting() const { return m_editSr > 0; }

    QLabel* LblDivCD;
    QComboBox* CmbDivCD;
    QComboBox* CmbItmCD;
    QComboBox* CmbItmName;
    QLineEdit* TxtBatch;
    QLineEdit* TxtOSrNo;
    QComboBox* CmbStage;
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtPack;
    QLineEdit* TxtQty;
    QPushButton* CmdOK;
    LineGrid* STGrid;
    LookupGrid* IGrid;
    QPushButton* CmdNew;
    QPushButton* CmdSave;
    QPushButton* CmdClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Db& db();
    void fillDivisions();
    void fillFormulaLists();
    void clearEntryRow();
    void setMaterial(const QVariantMap& row);
    bool readMaterial(); // the code box's material into the entry row; a message when there is none

    QList<FormulaLine> m_lines; // the lines the grid shows
    int m_loadedVersion = kFormulaNotStored; // the version of the formula on show as it was loaded
    int m_editSr = 0; // the Sr of the line taken back for correction; 0 while a new line is typed
};

} // namespace tarex
