#pragma once
#include "qc_requests/RequestForm.h"
#include "qc_requests/TestRequestPrint.h"
#include "qc_requests/TestRequestStore.h"

#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarex {

// Test request generation (mode "T", chooser word "TREQENT2018") and the list of decided requests
// (mode "A", "AMATENT2018").
//
// Mode T lists the lines waiting for a test request ("&List On") or the generated requests ("&List
// Off"); a double click (or Enter) on a pending line shows it, and Save raises its request through
// the test request store. Mode A lists the decided requests and finds them by A.R. number. A saved
// request is never changed here: Modify stays disabled.
//
// The list rows are RequestLine records kept beside the grid; the grid only shows them.
class TestRequest2018 : public RequestForm {
    Q_OBJECT
public:
    explicit TestRequest2018(QWidget* parent = nullptr);

    // What View does with the request on show; by default it previews the test request printout.
    using Viewer = std::function<void(TestRequest2018&)>;
    static void setViewer(Viewer viewer);

    QLabel* Stp3;
    QLineEdit* TxtAssay;
    QLineEdit* TxtLodWat;
    QLineEdit* TxtExtra;
    QLineEdit* TxtQcQaToStr;

    // The list switch: off lists the pending lines, on the generated requests (mode T).
    bool listOn() const { return m_listOn; }
    void toggleList();          // "&List On" / "&List Off"
    void refreshList();         // lays the list out again and refills it for the mode and switch
    const QList<RequestLine>& listed() const { return m_rows; }
    // A double click or Enter on a list row (index into listed()).
    bool loadRow(int index);
    // The line or request on show, if any.
    const std::optional<RequestLine>& shown() const { return m_shown; }
    // The lamps' colours: true is green.
    bool lampOn(int step) const;
    // The test request printout of the request on show (a saved request); nothing for a pending line.
    std::optional<TestRequestPrint> printRecord() const;

protected:
    void clearDocument() override;
    bool loadDocument(int number) override;
    bool checkDocument() override;
    int writeDocument(Db& db) override;
    int lastNumber() override;
    bool isLocked() override { return true; }
    bool mayModify() override { return false; }
    bool mayClose() override;
    void viewDocument() override;
    QWidget* firstField() override;
    void stateChanged(State state) override;
    void divisionChosen() override;

private:
    TestRequestStore store();
    void layOutList();
    void showLine(const RequestLine& l);
    void updateLamps();

    QString m_mode = QStringLiteral("T");
    bool m_listOn = false;
    bool m_clearing = false; // a clear is under way: the list is refilled once the state is New
    QList<RequestLine> m_rows;
    std::optional<RequestLine> m_shown;
    GeneratedRequest m_request; // the request being written by a save
};

} // namespace tarex
