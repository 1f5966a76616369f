/*
 * Supplies what sets three label printing screens apart: the label family, the window texts and
 * the way a request becomes a printable sheet. Each constructor passes family and texts to
 * LabelPrintForm, names the screen and calls finishSetUp last. The sheet overrides then turn a
 * chosen request and a label count into a LabelSheet; two of them build it from the request, while
 * the third prints what its boxes show.
 */
#include "qc_requests/LabelForms.h"
#include "catalog/Session.h"
#include "qc_requests/LabelSheets.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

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

// The firm's lines are read from the session for each sheet. The two address parts are joined by
// one blank, which stays even if the second part is empty.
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

// The signed-in user's name goes onto the label, taken when the sheet is made.
LabelSheet UTLblPrn::sheet(const LabelRequest& request, int count, const QDate& printDate)
{
    return UTLblPrnLS2018(underTestLabel(request, printDate, session().userName), count);
}

ARLblPrn::ARLblPrn(QWidget* parent)
    : LabelPrintForm(LabelFamily::ApprovedRejected,
                     {QStringLiteral("Approved / Rejected Label Printing"),
                      QStringLiteral("Approved / Rejected Label Printing - "),
                      QStringLiteral("List of material pending for approveed/rejected label printing"),
                      QStringLiteral("ARAPRLblPrnLS2018")},
                     parent)
{
    setObjectName(QStringLiteral("ARLblPrn"));
    // The extra boxes take the layout's own widget as parent, so they sit and are destroyed with
    // the base's fields.
    QGridLayout* fields = fieldsLayout();
    QWidget* left = fields->parentWidget();
    LblARNo = new QLabel(left);
    LblARNo->setObjectName(QStringLiteral("LblARNo"));
    DtpARDt = shownDateBox("DtpARDt", left);
    DtpReTestDt = shownDateBox("DtpReTestDt", left);
    // rowCount is the first row after those in use: if rows 0 to 4 are taken, the report number
    // goes to row 5 and the dates to row 6.
    const int row = fields->rowCount();
    fields->addWidget(new QLabel(QStringLiteral("Analytical Report No. :"), left), row, 0);
    fields->addWidget(LblARNo, row, 1);
    fields->addWidget(new QLabel(QStringLiteral("Dt. of A. R. :"), left), row + 1, 0);
    auto* dates = new QHBoxLayout;
    dates->addWidget(DtpARDt, 1);
    dates->addWidget(new QLabel(QStringLiteral("RE-Test Dt. :"), left));
    dates->addWidget(DtpReTestDt, 1);
    fields->addLayout(dates, row + 1, 1);
    // Called after the three report boxes exist, because requestShown writes to them without a
    // null check.
    finishSetUp();
}

// Fills the boxes that sheet reads later; the report number is blanked when the request has none,
// so the former lot's number cannot remain.
void ARLblPrn::requestShown(const LabelRequest& r)
{
    LblARNo->setText(r.request.hasArNo() ? r.request.arNo : QString());
    if (r.request.arDate.isValid())
        DtpARDt->setDate(r.request.arDate);
    if (r.retestDate.isValid())
        DtpReTestDt->setDate(r.retestDate);
}

// Ignores the request and print date passed in: the label repeats the text on the screen, so the
// boxes must be filled before this is called.
LabelSheet ARLblPrn::sheet(const LabelRequest&, int count, const QDate&)
{
    ApprovalLabel l;
    l.IName = TxtIName->text();
    l.Batch = TxtBatch->text();
    // For example 50, KG and 2 DRUMS give "50 KG(2 DRUMS)". The blank and the brackets are added
    // even around empty boxes.
    l.Qty = TxtQty->text() + QLatin1Char(' ') + TxtPack->text() + QLatin1Char('(') + TxtCPPrnDes->text() + QLatin1Char(')');
    l.MfgDt = LblMfg->text();
    l.ExpDt = LblExp->text();
    // Capital MM is the month, as mm would give minutes; 5 March 2024 becomes 05/03/2024.
    l.ARDt = DtpARDt->date().toString(QStringLiteral("dd/MM/yyyy"));
    l.ARNo = LblARNo->text();
    l.AnaBy = session().userName;
    l.ARReDt = DtpReTestDt->date().toString(QStringLiteral("dd/MM/yyyy"));
    return ARAPRLblPrnLS2018(l, count);
}

} // namespace tarex
