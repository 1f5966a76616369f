#pragma once
#include "qc_requests/RequestForm.h"
#include "qc_requests/SampleStore.h"

#include <optional>

namespace tarex {

// Sample Collection Centre (chooser word "TSMPENT", mode "S").
//
// Lists the test requests of the division that have no sample and no analytical report; a double
// click (or Enter) on one shows it with the sample proposed (the material's test weight, the server
// date, the logged-in user), and Save records the sample through the sample store. Find loads a
// request by its sample number, read only. A recorded sample is not changed here: Modify stays
// disabled.
class SmpCollect : public RequestForm {
    Q_OBJECT
public:
    explicit SmpCollect(QWidget* parent = nullptr);

    void refreshList(); // "&List"
    const QList<RequestLine>& listed() const { return m_rows; }
    // A double click or Enter on a list row (index into listed()).
    bool loadRow(int index);
    const std::optional<RequestLine>& shown() const { return m_shown; }
    bool lampOn(int step) const; // 1 T.R., 2 sample: true is green

protected:
    void clearDocument() override;
    bool loadDocument(int number) override;
    bool checkDocument() override;
    int writeDocument(Db& db) override;
    bool isLocked() override { return true; }
    bool mayModify() override { return false; }
    bool mayClose() override;
    QWidget* firstField() override { return OGrid; }
    void stateChanged(State state) override;
    void divisionChosen() override;

private:
    void showSample(const RequestLine& l, bool fromList);
    void updateLamps();
    SampleEntry entry() const;

    bool m_clearing = false;
    QList<RequestLine> m_rows;
    std::optional<RequestLine> m_shown;
};

} // namespace tarex
