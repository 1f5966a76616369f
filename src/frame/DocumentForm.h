#pragma once
#include "frame/LineGrid.h"
#include "frame/Screens.h"
#include "platform/Db.h"

#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace tarex {

// The find frame of a screen, as the document skeleton has it and a screen of its own lays it out: a
// frame floating over the screen with the number box and, behind it, the screen's Find button.
struct FindFrame {
    QWidget* frame;
    QLineEdit* number;
    QPushButton* findButton;
};
// A box floating in front of its screen, centred a little above the middle (the find frame, a prompt).
void placeCentred(QWidget* box);
// "&Find": the frame shown over the screen, the cursor in its number box.
void showFindFrame(const FindFrame& find);
// Enter in the number box: runs `load` (true when it found the document and put it on the screen);
// the number box is emptied and the frame hidden; a failure of any kind is told, or "No Record
// Exists", and the cursor goes back to Find. True when found.
bool runFind(const FindFrame& find, const std::function<bool()>& load, QWidget* parent);

// The skeleton of every document screen (receipts, returns, issues, quality documents):
//  - a header area PicHead and a detail area PicDet (the entry row above the lines grid OGrid), and
//    the button row PicFunc;
//  - three states: a new document (both areas and Save enabled), a stored document on view (read
//    only: areas and Save disabled, Modify enabled unless the document is locked, View enabled) and a
//    stored document being modified (areas and Save enabled, Modify and View disabled);
//  - the find frame FraFind with its bill type CmbSType and number box TxtNo: Enter loads that
//    document read-only; "<<" and ">>" step the number on show by one through the same find;
//  - Save runs the screen's write in one transaction, taking its number inside it under the series'
//    lock (another workstation's save of the series is waited for); after a save the screen is empty again.
//  - the division handed over by the division chooser (LblDivCD: code, "-", name) and its mode letter.
// A screen derives from it, lays out its own fields in PicHead and PicDet, fills in the hooks and
// ends its constructor with newDocument().
class DocumentForm : public QWidget, public DivisionScreen, public ViewOnlyScreen {
    Q_OBJECT
public:
    enum class State { New, Viewing, Modifying };

    // `billTypes`: the bill types of the screen's documents, as the find frame offers them.
    explicit DocumentForm(const QStringList& billTypes, QWidget* parent = nullptr);

    QWidget* PicHead;
    QWidget* PicDet;
    LineGrid* OGrid;
    QWidget* PicFunc;
    QLabel* LblDivCD; // the chosen division line, "PH-PHARMA"
    QLabel* LblSrNo; // the number of the stored document on screen, empty for a new one
    QLabel* LblLastCaption; // "Last No-"
    QLabel* LblLast; // the last number of the series, beside "Last No-"
    QPushButton* CmdNew;
    QPushButton* CmdModify;
    QPushButton* CmdSave;
    QPushButton* CmdFind;
    QPushButton* CmdPre;
    QPushButton* CmdNext;
    QPushButton* CmdView;
    QPushButton* CmdClose;
    QGroupBox* FraFind;
    QComboBox* CmbSType;
    QLineEdit* TxtNo;

    State state() const { return m_state; }
    // The division chooser hands over the chosen line and mode letter; the last number follows.
    // A document on view is cleared when another division or mode is handed over.
    void setDivision(const QString& line, const QString& modeLetter) override;
    // Another division or mode while a document is being entered or modified: asks whether to leave
    // it (Yes clears the screen), else refuses.
    bool acceptsDivision(const QString& line, const QString& modeLetter) override;
    QString division() const { return m_division; }         // "PH"
    QString divisionName() const { return m_divisionName; } // "PHARMA"
    QString modeLetter() const { return m_modeLetter; }
    int loadedNumber() const; // LblSrNo as a number; 0 when none
    // The division of the document on screen: the one it was found under while a stored document is
    // on view or modified, else the chosen division.
    QString documentDivision() const { return m_state == State::New ? m_division : m_loadedDivision; }
    QString findBillType() const; // the bill type chosen in the find frame

    // What the buttons and keys do; screens and tests call them directly.
    void newDocument();    // "&New": empties the screen for a new document
    void showFind();       // "&Find"
    bool find(int number); // Enter in TxtNo
    // The reports' drill-down: shows the document of that division, bill type and number (of the
    // catalog's year), as Find would, whatever division and series the screen had on show.
    bool openDocument(const QString& division, const QString& billType, int number);
    // "<<" and ">>": by default the number on show less or plus one (without one, the last number or
    // 1); a screen whose series may have gaps steps to the stored neighbour instead.
    virtual bool stepPrevious(); // "<<"
    virtual bool stepNext();     // ">>"
    bool modify();         // "&Modify"
    bool save();           // "&Save"
    // A document opened for a user who does not hold the screen's right (a report's drill-down)
    // shows that one document only: New, Modify, Save, Find, "<<" and ">>" stay disabled and do
    // nothing, whatever the screen's state, until the screen is handed over with the right again;
    // every other action of the screen that writes asks mayWrite() (ViewOnlyScreen).
    void setViewOnly(bool on) override;
    void refreshLastNumber();

protected:
    // The catalog the screen works on (the session's catalog unless a screen says otherwise).
    virtual Db& database();
    // Empties the header, the entry row and anything else of the screen (the lines grid is emptied
    // by the skeleton).
    virtual void clearDocument() = 0;
    // Loads the stored document of that number (of the bill type findBillType()) onto the screen;
    // false when there is none. Reads only.
    virtual bool loadDocument(int number) = 0;
    // Checks before a save; shows its own message, puts the cursor on the field and returns false to stop.
    virtual bool checkDocument() { return true; }
    // Writes the document inside the save transaction and returns its number. A new document takes
    // its number with nextNumber(); a modified one keeps loadedNumber() and replaces its stored lines.
    // It may run more than once (after a clash with another workstation) and must change nothing on
    // the screen.
    virtual int writeDocument(Db& db) = 0;
    // After a successful save, before the screen is emptied (printing, for instance).
    virtual void documentSaved(int number) {}
    // The last number of the series for "Last No-" (0 when the screen shows none).
    virtual int lastNumber() { return 0; }
    // Shows the last numbers (by default lastNumber() in LblLast); may throw DbError.
    virtual void showLastNumbers();
    // The row of "Last No-", its number and the document number on show.
    QHBoxLayout* numbersRow() const { return m_numbers; }
    // Modify: true lets the stored document on show be changed (a password prompt, a rights check).
    virtual bool mayModify() { return true; }
    // A stored document that may no longer be modified (locked by a later step).
    virtual bool isLocked() { return false; }
    // Close: by default asks "Are You Sure, Entry is Loaded..." when the grid holds a line.
    virtual bool mayClose();
    // True while work on screen would be lost by clearing it: a modification, or a new document
    // with a line.
    virtual bool hasUnsavedEntry() const;
    virtual void viewDocument() {}
    // Where the cursor goes on a new document and when a modification begins.
    virtual QWidget* firstField() { return nullptr; }
    virtual QWidget* modifyField() { return firstField(); }
    virtual void stateChanged(State) {}
    // After a division was handed over (the default shows the division's last number).
    virtual void divisionChosen() { refreshLastNumber(); }

    // The detail area's layout: the entry row goes above the grid (insert at 0).
    QVBoxLayout* detailLayout() const { return m_detailLayout; }
    void setState(State state);
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FindFrame findFrame() const { return {FraFind, TxtNo, CmdFind}; }

    State m_state = State::New;
    QString m_division, m_divisionName, m_modeLetter;
    QString m_loadedDivision; // the division the stored document on screen was found under
    QVBoxLayout* m_detailLayout = nullptr;
    QHBoxLayout* m_numbers = nullptr;
    bool m_keysInstalled = false;
};

} // namespace tarex
