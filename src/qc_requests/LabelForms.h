#pragma once
#include "qc_requests/LabelPrintForm.h"

namespace tarex {

// Quarantine labels ("QLBLENT2018"): the requests whose quarantine labels are still open, printed
// four across with their frame on the sheet QLblPrnLS2018.
class QuaLblPrn : public LabelPrintForm {
    Q_OBJECT
public:
    explicit QuaLblPrn(QWidget* parent = nullptr);

protected:
    LabelSheet sheet(const LabelRequest& request, int count, const QDate& printDate) override;
};

// Under-test labels ("UTLBLENT"): printed two across, values only, on the pre-printed stock of the
// sheet UTLblPrnLS2018. A print closes the request's quarantine labels and moves the request to
// "U-Material Undertest" while no sample was taken.
class UTLblPrn : public LabelPrintForm {
    Q_OBJECT
public:
    explicit UTLblPrn(QWidget* parent = nullptr);

protected:
    LabelSheet sheet(const LabelRequest& request, int count, const QDate& printDate) override;
};

} // namespace tarex
