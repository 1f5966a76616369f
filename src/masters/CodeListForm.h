#pragma once
#include "frame/LineBoxes.h" // twipsToPixels
#include "masters/CodeListStore.h"
#include "masters/MasterRules.h"

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarex {

// The region entries of the state and city screens: "code-name" per MstReg row in code order, the
// code as item data, the first entry selected.
void fillRegionEntries(QComboBox* box, Db& db);
// Selects the entry whose item data equals the code; when none does, the last entry.
void selectEntryOrLast(QComboBox* box, const QVariant& code);

// What a code-list screen shows: its captions, whether it has a code box, its list's columns.
struct CodeListScreen {
    struct Column {
        QString heading;
        QString field;  // lower-cased column of the list's rows
        int twips = 0;  // 0: a hidden column
    };
    QString title;            // window caption
    QString heading;          // LblHead
    QString codeLabel = QStringLiteral("Code :");
    QString nameLabel;
    QString listLabel;
    QString blankNameMessage; // Enter on a blank name
    bool codeBox = false;     // TxtICode (typed codes, and transporters); otherwise the code shows in LblSrNo
    QList<Column> columns;
};

// The life cycle every code-list screen shares:
//  - clear (on opening, New and after a save): empty boxes and audit lines, the list refilled, the
//    buttons set by the user's level;
//  - find: Enter on a code in the code box, or Enter / a double click on a row of the list; a found
//    record loads with its audit lines ("Add By : ..", "Last Modify By : .."); an "ADMIN" then presses
//    Modify before Save is enabled, a "SOFTADMIN" saves at once, lower levels only look;
//  - save: the list's checks with their messages, then the store inserts (Add_By/Add_Dt, a numbered
//    code taken inside the save's transaction) or updates the loaded record (Mod_By/Mod_Dt), checking
//    the level again; a refused save leaves the screen as it was;
//  - keyboard: codes and names upper case as typed, Enter moves on (a blank name is refused with the
//    screen's message), Enter on the name goes to Save, Escape in the list returns to the name box;
//  - "<<" and ">>" step through the list.
// A screen derives from it, adds its own fields with addField() and ends its constructor with ready().
class CodeListForm : public QDialog {
    Q_OBJECT
public:
    QLabel* LblHead;
    QLabel* LblCode;
    QLineEdit* TxtICode = nullptr; // screens with a code box only
    QLabel* LblSrNo;               // the code of the loaded record; empty for a new one
    QLabel* LblName;
    QLineEdit* TxtIName;
    QLabel* LblList;
    QTableWidget* LGrid;
    QPushButton* CmdNew;
    QPushButton* CmdModify;
    QPushButton* CmdSave;
    QPushButton* CmdPre;
    QPushButton* CmdNext;
    QPushButton* CmdClose;
    QLabel* LblA;
    QLabel* LblM;

    bool isLoaded() const;
    const CodeListTable& table() const { return m_table; }

    // What the buttons and keys do; tests call them directly.
    void clearMaster();
    void newRecord();                      // "&New"
    bool findCode(const QString& code);    // Enter in the code box: true when a record was loaded
    bool loadCode(const QVariant& code);   // loads the record of that code: false when there is none
    bool takeListRow(int row);             // Enter or a double click on a row of the list
    void modify();                         // "&Modify"
    bool save();                           // "&Save"
    bool stepPrevious();                   // "<<"
    bool stepNext();                       // ">>"
    int listRowCount() const;              // rows of the list (without the empty last one)

protected:
    CodeListForm(const CodeListTable& table, const CodeListScreen& screen, QWidget* parent = nullptr);

    // Adds a labelled field below the name box.
    void addField(QLabel* label, QWidget* field);
    // Ends construction: the keyboard convention, the tab order, and the first clear.
    void ready();
    // Switches the list the screen keeps (the region screen's two modes).
    void setTable(const CodeListTable& table, const CodeListScreen& screen);

    virtual Db& database();
    // The screen's own fields: emptied on clear, filled from a loaded record, read into a record to save.
    virtual void clearExtra() {}
    virtual void loadExtra(const CodeListRecord&) {}
    virtual void readExtra(CodeListRecord&) {}
    // The box of an extra column (where the cursor goes when its check fails).
    virtual QWidget* extraField(const QString& column) { return nullptr; }
    // Where the cursor goes after a save (the name box by default).
    virtual QWidget* afterSaveField();
    // The first entry field of a new record.
    QWidget* firstField() const;
    QString level() const;

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyButtons(const MasterRules::Buttons& b);
    void fillList();
    void layOutList();
    void loadRecord(const CodeListRecord& r);
    int rowOfLoaded() const;
    bool stepTo(int row);

    CodeListTable m_table;
    int m_loadedVersion = 0; // the version of the record on show as it was found
    CodeListScreen m_screen;
    QGridLayout* m_fields;
    QList<QWidget*> m_extraFields;
    bool m_modifyPressed = false;
};

} // namespace tarex
