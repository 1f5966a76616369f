#pragma once
#include "frame/Screens.h"
#include "platform/Report.h"
#include "qc_requests/LabelLog.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarex {

class LineGrid;

// The one screen of the label families: the requests pending for the family's labels in the list
// OGrid on the right, the chosen request's fields on the left, and the buttons New, Modify, Print,
// Refresh List and Close at the bottom. A double click (or Enter) on a listed request shows it with
// its labels required as the count to print; a request printed before is reprinted through Modify,
// which opens the reason box. Print first decides what would refuse the print on the printer the
// preview prints on (no printer; fields of pre-printed stock it cannot reach, asked about): a refusal
// says so, records nothing and leaves the screen as it is. Otherwise it records the run in the label
// log through LabelLogStore and only then shows the family's sheet; afterwards the screen is empty
// again with a fresh list.
//
// A family's form derives from it, names its family, caption and list title, builds its sheet from
// the chosen request (sheet()), and ends its constructor with finishSetUp(). A form with fields of
// its own adds them to fieldsLayout() before that and fills them in requestShown().
//
// The listed requests are LabelRequest records kept beside the grid; the grid only shows them.
class LabelPrintForm : public QWidget, public DivisionScreen {
    Q_OBJECT
public:
    struct Texts {
        QString heading;     // "Quarantine Label Printing"
        QString caption;     // "Quarantine Label Print - " (the division name follows)
        QString listTitle;   // "List of material pending for quarantine label printing"
        QString sheetName;   // "QLblPrnLS2018"
    };
    LabelPrintForm(LabelFamily family, const Texts& texts, QWidget* parent = nullptr);

    // Where a printed sheet goes once its run is recorded: by default its preview window, in front.
    // Tests catch it instead (the printer is chosen in the print dialog and the print decided on it
    // all the same).
    using SheetViewer = std::function<void(LabelPrintForm& form, const LabelSheet& sheet)>;
    static void setSheetViewer(SheetViewer viewer);

    // The division chooser hands over "PH-PHARMA" (LblDivCD): the list of that division follows.
    // Another division empties the form: a chosen request stays in its own division.
    void setDivision(const QString& line, const QString& modeLetter) override;
    // With a request chosen, another division asks first (Yes empties the form).
    bool acceptsDivision(const QString& line, const QString& modeLetter) override;

    LabelFamily family() const { return m_family; }
    QString division() const;
    const QList<LabelRequest>& listed() const { return m_rows; }
    const std::optional<LabelRequest>& chosen() const { return m_chosen; }
    // The sheet name of the family ("QLblPrnLS2018").
    QString sheetName() const { return m_texts.sheetName; }

    // What the buttons and keys do; tests call them through the buttons.
    void clearText();            // Clear_Text: no request chosen, Print enabled, Modify disabled
    void showPendingList();      // ShowPendingList
    bool loadRow(int index);     // a double click on a listed request (index into listed())
    void modify();               // "&Modify"
    bool print();                // "&Print": printer chosen, print decided, run recorded, sheet shown
    void newEntry();             // "&New"

    QLabel* LblHead;
    QLabel* LblDivCD;
    QLabel* LblDisplay;
    QLabel* LblD;
    QLabel* LblR;
    QComboBox* CmbDivCD;
    QComboBox* CmbType;
    QDateEdit* DtpPrnDt;
    QLabel* LblReqNo;
    QDateEdit* DtpReqDt;
    QLabel* LblSRNNo;
    QDateEdit* DtpSRNDt;
    QLabel* LblRefNo;
    QDateEdit* DtpRefDt;
    QLineEdit* TxtPCode;
    QLineEdit* TxtName;
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtBatch;
    QComboBox* CmbMfg;
    QComboBox* CmbParty;
    QLabel* LblMfg;
    QLabel* LblExp;
    QLineEdit* TxtQty;
    QLineEdit* TxtPack;
    QLineEdit* TxtCPPrnDes;
    QLineEdit* TxtLblReq;
    QLineEdit* TxtLblPrinted;
    QLineEdit* TxtLblPrn;
    QPlainTextEdit* TxtRemark;
    QLineEdit* TxtRePrint;
    QLineEdit* TxtIUnit;
    QLineEdit* TxtOPack;
    QLineEdit* TxtOUnit;
    QLineEdit* TxtGRRate;
    QLineEdit* TxtRate;
    LineGrid* OGrid;
    QPushButton* CmdNew;
    QPushButton* CmdModify;
    QPushButton* CmdSave;
    QPushButton* CmdList;
    QPushButton* CmdClose;

protected:
    // The family's sheet of `count` labels for the chosen request, printed on `printDate`.
    virtual LabelSheet sheet(const LabelRequest& request, int count, const QDate& printDate) = 0;
    // After the common fields show a chosen request (a family's own fields).
    virtual void requestShown(const LabelRequest&) {}
    // The left area's grid of captions and fields: a family's own fields join it before finishSetUp().
    QGridLayout* fieldsLayout() const { return m_fields; }
    // A date box that only shows its date, as the form's own shown dates.
    static QDateEdit* shownDateBox(const char* name, QWidget* parent);
    // Fills the lists and empties the screen; the last line of a family's constructor.
    void finishSetUp();

    void closeEvent(QCloseEvent* event) override;

private:
    LabelLogStore store() const;
    void layOutList();
    void showRequest(const LabelRequest& r);
    void showLetters();
    bool checkPrintDate();
    QDate serverDate() const;

    LabelFamily m_family;
    Texts m_texts;
    QGridLayout* m_fields = nullptr;
    QList<LabelRequest> m_rows;
    std::optional<LabelRequest> m_chosen;
};

} // namespace tarex
