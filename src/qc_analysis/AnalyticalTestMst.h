#pragma once
#include "qc_analysis/AnalyticalReportForm.h"
#include "qc_analysis/Specification.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tarex {

class LookupGrid;

// "Analytical Test Report Master": the specifications of raw and packing materials. The header area
// chooses a material, lists its specifications, creates one (material, test type, active-from date,
// specification no.), changes its specification no. or de-activates it; the test area below holds
// the test rows of the loaded specification, picked from the test library and completed with limits;
// the copy area adds the tests of another material's specification; the list frame shows every
// specification and prints the one marked "Y" as a blank analytical report form (SpecificationPrint).
// "ADMIN" and "SOFTADMIN" edit (an ADMIN presses Modify before saving a loaded
// specification); other levels look. The tests of a specification that analytical reports use are
// not changed in place: a change makes its replacement (see SpecificationStore).
class AnalyticalTestMst : public QWidget {
    Q_OBJECT
public:
    explicit AnalyticalTestMst(Db* catalog = nullptr, QWidget* parent = nullptr);

    // Header area.
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    LookupGrid* NGrid;
    QTableWidget* MstGrid;
    QLabel* LblSrNo;
    QLineEdit* MskActDt;
    QCheckBox* ChkIA;
    QLineEdit* MskDActDt;
    QLineEdit* TxtMstRefno;
    QListWidget* LstTSub;
    QComboBox* CmbPMode;
    QPushButton* CmdNew;
    QPushButton* CmdModify;
    QPushButton* CmdSave;
    QPushButton* CmdList;
    QPushButton* CmdCopy;
    QLineEdit* TxtCICode;
    QLineEdit* TxtCIName;
    LookupGrid* CNGrid;
    QComboBox* CmbMst;
    QPushButton* CmdClose;
    // Test area.
    QLabel* LblTSrNo;
    QLineEdit* TxtSeq;
    QLineEdit* TxtMAN;
    QLineEdit* TxtMAC;
    QCheckBox* ChkBx;
    QComboBox* CmbHOT;
    QLineEdit* TxtTUnit;
    QLineEdit* TxtTName;
    LookupGrid* TGrid;
    QLineEdit* TxtTLL;
    QLineEdit* TxtTUL;
    QPlainTextEdit* TxtTDVR;
    QPlainTextEdit* TxtTNVal;
    QPlainTextEdit* TxtRem;
    QTableWidget* DTAGrid;
    QPushButton* CmdNDAT;
    QPushButton* CmdMDAT;
    QPushButton* CmdSDAT;
    QPushButton* CmdDDAT;
    // List frame.
    QGroupBox* FraList;
    QLineEdit* TxtSeaName;
    QPushButton* CmdRefresh;
    QPushButton* CmdFraClose;
    QTableWidget* MstLGrid;
    QLabel* LblARMstNo;     // the specification being printed
    QPushButton* CmdPrint;  // "&Print"; its tag ("mode" property) the kind of the material printed
    QTableWidget* DTAPrnGrid; // the tests of the specification being printed

    // What the buttons and keys do; tests call them directly.
    void clearScreen();                      // "New"
    bool chooseMaterial(const QString& code); // Enter in the material code box
    bool loadSpecification(int row);          // Enter or a double click on a row of MstGrid
    void modify();                            // "Modify"
    bool saveHeader();                        // "Save"
    void newTest();                           // "&New" of the test area
    bool loadTest(int row);                   // Enter or a double click on a row of DTAGrid
    void modifyTest();                        // "&Modify" of the test area
    bool saveTest();                          // "&Save" of the test area
    bool deleteTest();                        // "&Delete"
    bool chooseCopySource(const QString& code); // Enter in the copy-from code box
    bool copyTests();                         // "Copy"
    void showList();                          // "List" and "&Refresh List"
    void hideList();                          // "X"
    void searchList();                        // Enter in the search box
    bool markForPrint(int row);               // a double click on a row of the list
    void showSpecificationTests();            // fills DTAGrid with the tests of LblSrNo
    // "&Print" of the list frame: every row marked "Y" is printed (LoadSpecificationPrintTests, then
    // BuildSpecificationPrint when it found tests) and its mark removed. Returns how many printed.
    int printMarkedSpecification();
    bool loadSpecificationPrintTests();       // DTAPrnGrid from LblARMstNo; the print flag
    void buildSpecificationPrint();           // the print lines and the preview

    const QList<Specification>& specifications() const { return m_specs; }
    const QList<SpecTest>& testRows() const { return m_tests; }
    const QList<Specification>& listRows() const { return m_listRows; }
    const QList<PrintLine>& printLines() const { return m_printLines; } // the lines last printed

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Db& db();
    void buildControls();
    void fillLists();
    void listMaterialSpecifications();
    void clearTestFields();
    void fillCopySources();
    bool mayEdit() const;
    bool testsOpen() const;
    void applyTestButtons();
    QString selectedTestType() const;
    void showSpecificationLoaded(const QString& number);
    void reportReplacement(const TestChange& change);
    // The RM or PM material of a code; none, with the message given and the box emptied.
    std::optional<QVariantMap> lookUpMaterial(QLineEdit* box, const QString& code);

    Db* m_db;
    QList<Specification> m_specs;    // rows of MstGrid
    QList<SpecTest> m_tests;         // rows of DTAGrid
    QList<Specification> m_listRows; // rows of MstLGrid
    QList<SpecTest> m_printTests;    // rows of DTAPrnGrid
    QList<PrintLine> m_printLines;   // the print lines handed to the printout
    int m_printRow = -1;             // the row of MstLGrid being printed
    QString m_materialName;
    QString m_copyName;
    bool m_loadedDeactivated = false;
    int m_loadedVersion = 0; // of the loaded specification
    int m_testVersion = 0;   // of the loaded test row
    bool m_modifyPressed = false;
    bool m_testModifyPressed = false;
};

} // namespace tarex
