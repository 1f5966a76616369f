#pragma once
#include "qc_analysis/AnalyticalReportForm.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

class QPrintPreviewDialog;
class QWidget;

namespace tarex {

// The printed analytical test report: the report form of quality control filled with one report's
// header, observations, conclusion and stage stamps. A raw material prints on RMLabNewPrint (form
// "F-QC-016-B"), a packing material on PMLabNewPrint (form "F-QC-119-C"); any other kind prints
// nothing. The printout is filled from this record and never reads a screen:
//
//   AnalyticalReportPrint p;   // filled by the analytical report screen
//   viewAnalyticalReport(this, p, sessionLevelNow());
//
// An approver's view of a decided report also keeps a PDF copy in the data folder:
// TRXRMPDF (raw material) or TRXPMPDF (packing material) / <A.R. date ddMMyyyy> / <A.R. number>.PDF.
// Analysts and reviewers (USER_LVL_1, USER_LVL_2) only view: no PDF, and the preview cannot print.
struct AnalyticalReportPrint {
    QString billType; // "RM" or "PM"
    QString arNo;
    QString status; // "A-Material Approved", "R-Material Rejected", "U-Material Undertest"
    QDate arDate, retestDate, testDate, sampleDate;
    QString materialName, batch;
    QString quantity;     // quantity, " " and pack
    QString mfgMonth, expMonth;
    QString mfgName, supplierName;
    QString sampleQuantity; // sample quantity, " " and pack
    QString sampledBy, analysedBy;
    QString conclusion;    // the conclusion words: "complies", "of Standard Quality", ...
    QString specReference; // the specification reference (mstrefno)
    QString remark;
    QString specNo;
    QString analysedDate, reviewedBy, reviewedDate, approvedBy, approvedDate; // the stage stamps as shown
    QString siteCode, firmName;
    QString generatedAt; // the server's time "dd/MM/yyyy hh:mm:ss"
    QList<PrintTest> tests; // the results in their order
};

inline const QString kRawReportFormNumber = QStringLiteral("F-QC-016-B");
inline const QString kPackingReportFormNumber = QStringLiteral("F-QC-119-C");

// The sentence under the results with the conclusion words and the specification reference.
QString conclusionSentence(const QString& billType, const QString& conclusion, const QString& reference);
// Levels that may print a report and keep its PDF: the approver's (ADMIN, SOFTADMIN), as the screen decides them.
bool mayPrintReports(const QString& userLevel);

Report RMLabNewPrint(const AnalyticalReportPrint& p);
Report PMLabNewPrint(const AnalyticalReportPrint& p);
// The layout of the bill type; nothing for a bill type other than "RM" and "PM".
std::optional<Report> analyticalReportPrintout(const AnalyticalReportPrint& p);

// The PDF copy's file name: the A.R. number's letters, digits, "-" and "_" (every other character,
// "/" included, left out) and ".PDF"; empty when nothing of the number is left.
QString reportPdfFileName(const QString& arNo);
// The full path of the PDF copy in the data folder; empty for a report that keeps no copy (a bill
// type other than "RM" and "PM", an undecided report, a number that leaves no file name).
QString reportPdfPath(const AnalyticalReportPrint& p);
// Writes the PDF copy (folders created when missing) and returns its path; throws DbError when it
// cannot be written, or when the path would leave its folder. Empty (nothing written) as above.
QString writeReportPdf(const AnalyticalReportPrint& p);

// PrintAnalyticalReport: shows the preview in front (not modal, it deletes itself when closed), its
// print tool only for the levels that may print; for those levels a decided report's PDF copy is
// written and "<file> .PDF generation completed" is said with its folder (pdfWrittenMessage). Nothing for another bill type. Returns the
// preview, or nullptr (after telling the user of a failure).
QPrintPreviewDialog* viewAnalyticalReport(QWidget* parent, const AnalyticalReportPrint& p, const QString& userLevel);

} // namespace tarex
