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

// Approved / rejected labels ("ARLBLENT"): the released lots whose approved or rejected labels may
// print (ARLblPrnView), two across, values only, on the sheet ARAPRLblPrnLS2018 with the analytical
// report's number and dates. A print closes the request's under-test labels. The three report
// fields keep the last chosen lot's values when the screen is cleared.
class ARLblPrn : public LabelPrintForm {
    Q_OBJECT
public:
    explicit ARLblPrn(QWidget* parent = nullptr);

    QLabel* LblARNo;
    QDateEdit* DtpARDt;
    QDateEdit* DtpReTestDt;

protected:
    LabelSheet sheet(const LabelRequest& request, int count, const QDate& printDate) override;
    void requestShown(const LabelRequest& request) override;
};

} // namespace tarex
