#pragma once
#include "qc_analysis/TestLibrary.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tarex {

// "Protocol Test Master": the test library. New tests are entered under a heading (a heading not in
// the list is typed and added with F2), a test is loaded from the list by Enter or a double click,
// and after Modify its name and limit text change. "ADMIN" and "SOFTADMIN" edit; other levels look.
class TestMst : public QWidget {
    Q_OBJECT
public:
    // Works on the session's catalog unless given another one (which must outlive the screen).
    explicit TestMst(Db* catalog = nullptr, QWidget* parent = nullptr);

    QLabel* LblDSrNo;
    QComboBox* CmbHOT;
    QLineEdit* TxtTName;
    QPlainTextEdit* TxtTNVal;
    QTableWidget* DTAGrid;
    QPushButton* CmdNDAT;
    QPushButton* CmdModify;
    QPushButton* CmdSDAT;
    QPushButton* CmdClose;

    // What the buttons and keys do; tests call them directly.
    void clearTest();            // "&New" and after every save
    bool addHeading();           // F2 in the heading box
    bool save();                 // "&Save"
    bool loadRow(int row);       // Enter or a double click on a row of the list
    void modify();               // "&Modify"
    const QList<TestLibrary::ProtocolTest>& listed() const { return m_tests; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Db& db();
    void fillHeadings();
    void listTests();
    int chosenHeading() const;
    bool mayEdit() const;
    CodeListEditor editor() const;

    Db* m_db;
    QList<TestLibrary::ProtocolTest> m_tests; // the rows of DTAGrid, in order
    bool m_modifyPressed = false;
    bool m_loaded = false;
    int m_loadedVersion = 0; // of the loaded test
};

} // namespace tarex
