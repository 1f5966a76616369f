#pragma once
#include "qc_analysis/AnalyticalReportForm.h"
#include "qc_analysis/Specification.h"

#include <QList>
#include <QString>

class QPrintPreviewDialog;
class QWidget;

namespace tarex {

// The printed specification: a blank analytical test report form carrying the specification's tests
// under their headings, the unit in the observation column and the limits, the material's name, the
// compliance sentence the analyst completes by hand, and the report's own fields left empty. A raw
// material prints on RMLabMstPrint, any other kind on the packing layout PMLabMstPrint. The
// printout is filled from this record and never reads a screen:
//
//   SpecificationPrint p;
//   p.number = "2404/001"; p.materialName = ...; p.mode = "RM";
//   p.tests = SpecificationStore::tests(db, p.number);
//   viewSpecificationPrint(this, p);
//
// The address lines and the form number "F-QC-016-B" are printed at a site that has an entry in
// the site's printed texts (sitePrintTexts); another site prints neither.
struct SpecificationPrint {
    QString number;       // the specification's number (Mst_No)
    QString materialName;
    QString mode;         // the material's kind: "RM", "PM", ...
    QString userName;     // printed as "Sampled by"
    QString siteCode;
    QString firmName;
    QString generatedAt;  // the server's time "dd/MM/yyyy hh:mm:ss"
    QList<SpecTest> tests; // in their order (seq)
};

inline const QString kSpecificationFormNumber = QStringLiteral("F-QC-016-B");

// The table's lines of a specification: its tests with the unit as observation and their limits.
QList<PrintLine> specificationPrintLines(const QList<SpecTest>& tests);
// The sentence under the tests: the raw material's, or the packing material's for any other kind.
QString complianceSentence(const QString& mode);

Report RMLabMstPrint(const SpecificationPrint& print);
Report PMLabMstPrint(const SpecificationPrint& print);
// RMLabMstPrint for "RM", PMLabMstPrint for any other kind.
Report specificationPrintout(const SpecificationPrint& print);

// Lays the printout out and shows its preview in front, not modal (it deletes itself when closed);
// print from its tool bar. Returns the preview; nullptr after a failure, which the user was told.
QPrintPreviewDialog* viewSpecificationPrint(QWidget* parent, const SpecificationPrint& print);

} // namespace tarex
