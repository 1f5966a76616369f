#include "qc_requests/LabelForms.h"
#include "frame/Session.h"
#include "qc_requests/LabelSheets.h"

namespace tarex {

QuaLblPrn::QuaLblPrn(QWidget* parent)
    : LabelPrintForm(LabelFamily::Quarantine,
                     {QStringLiteral("Quarantine Label Printing"), QStringLiteral("Quarantine Label Print - "),
                      QStringLiteral("List of material pending for quarantine label printing"),
                      QStringLiteral("QLblPrnLS2018")},
                     parent)
{
    setObjectName(QStringLiteral("QuaLblPrn"));
    finishSetUp();
}

LabelSheet QuaLblPrn::sheet(const LabelRequest& request, int count, const QDate& printDate)
{
    const Firm& firm = session().firm;
    QuarantineFirmLines lines;
    lines.firmName = firm.firmName;
    lines.address = firm.add1 + QLatin1Char(' ') + firm.add2;
    return QLblPrnLS2018(quarantineLabel(request, printDate), count, lines);
}

UTLblPrn::UTLblPrn(QWidget* parent)
    : LabelPrintForm(LabelFamily::UnderTest,
                     {QStringLiteral("Under Test Label Printing"), QStringLiteral("Under Test Label Print - "),
                      QStringLiteral("List of material pending for under test label printing"),
                      QStringLiteral("UTLblPrnLS2018")},
                     parent)
{
    setObjectName(QStringLiteral("UTLblPrn"));
    finishSetUp();
}

LabelSheet UTLblPrn::sheet(const LabelRequest& request, int count, const QDate& printDate)
{
    return UTLblPrnLS2018(underTestLabel(request, printDate, session().userName), count);
}

} // namespace tarex
