#pragma once
#include "platform/Report.h"

#include <QDate>
#include <QString>

class QPrintPreviewDialog;
class QWidget;

namespace tarex {

// The test request form TRPrnLS, which goes with the sample from the stores to quality control: one
// page carries two identical copies, one above the other. The printout is filled from a print record
// and never reads a screen. Both test request screens print it through viewTestRequest:
//
//   TestRequestPrint p;
//   p.siteCode = session().firm.siteCode;
//   p.firmName = session().firm.firmName;
//   p.materialName = ...;                 // every field of the request as the screen shows it
//   viewTestRequest(this, p);
//
// The division title and the two address lines come from the site's printed texts
// (sitePrintTexts of the site code); a site without an entry prints neither. The firm's logo is
// printed in the heading when the data folder holds one.
struct TestRequestPrint {
    QString siteCode;
    QString firmName;
    QString materialName;
    QString batch;
    QString sampleNo;         // as the screen shows it ("0" before the sample is taken)
    QDate sampleDate;
    QString manufacturerName;
    QString mfg, exp;         // months "mm/yyyy"
    QString supplierName;
    double qty = 0;
    QString pack;             // the pack unit printed after the quantity
    double sampleQty = 0;
    QString srnNo;
    QDate srnDate;
    QString refNo;
    QDate refDate;
    QString toBeTestedFor;    // the store's remark
    QString sentBy;
};

// The texts of the fields of one copy, by their names on the form (LblIName, LblSMPDt, LblQty, ...;
// the second copy's fields carry the same texts).
struct TestRequestFields {
    QString LblIName, LblBatch, LblSMPNo, LblSMPDt, LblMfgName, LblMfg, LblExp, LblPName, LblQty, LblSQty,
        LblSRNNo, LblSRNDt, LblRefNo, LblRefDt, LblStrToQcQa, LblSendBy;
    QString LblDivHead, LblAdd1, LblAdd2;
};
TestRequestFields testRequestFields(const TestRequestPrint& print);

// The laid-out printout (pure, apart from reading the site's texts and the logo file).
Report TRPrnLS(const TestRequestPrint& print);

// View: lays the printout out and shows its preview at the left edge of the screen, in front and not
// modal (it deletes itself when closed). Print from its tool bar. Returns the preview; nullptr after
// a failure, which the user has been told.
QPrintPreviewDialog* viewTestRequest(QWidget* parent, const TestRequestPrint& print);

} // namespace tarex
