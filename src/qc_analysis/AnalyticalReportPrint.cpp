/*
 * Fills the printed analytical report of a raw or packing material from one record, shows it in a
 * preview and keeps a PDF copy of decided reports. analyticalReportPrintout picks the layout by
 * bill type, and both layouts start from filledForm and add their own heading and table of fields.
 * pdfPlace holds the one rule for whether and where a copy is kept; reportPdfPath and
 * writeReportPdf both follow it. viewAnalyticalReport joins the two halves: the preview comes
 * first, then the PDF when the user's level may print.
 */
#include "qc_analysis/AnalyticalReportPrint.h"
#include "qc_analysis/ArWorkLists.h"
#include "frame/Messages.h"
#include "catalog/SitePrintTexts.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "qc_analysis/AnalyticalReport.h"
#include "qc_requests/TestRequestStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QWidget>

namespace tarex {

namespace {

bool isDecidedReport(const QString& status) { return ArRules::isDecision(status); }
QString printedArNumber(const AnalyticalReportPrint& p) { return ArRules::printedArNumber(p.arNo, p.status); }

// Blanks around the type are ignored, here and in conclusionSentence, but the case must match: "
// RM " counts as raw material, "rm" does not.
bool rawMaterial(const AnalyticalReportPrint& p) { return p.billType.trimmed() == QLatin1String("RM"); }
bool packingMaterial(const AnalyticalReportPrint& p) { return p.billType.trimmed() == QLatin1String("PM"); }
QString shown(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// Until the report is decided the date stays blank on paper, even when the record already holds
// one.
QString arDateShown(const AnalyticalReportPrint& p) { return isDecidedReport(p.status) ? shown(p.arDate) : QString(); }
QString retestShown(const AnalyticalReportPrint& p)
{
    // An approved report shows its retest date, a rejected one "NA", and an undecided one leaves
    // the place empty.
    if (p.status == kStatusApproved)
        return shown(p.retestDate);
    return p.status == kStatusRejected ? QStringLiteral("NA") : QString();
}

AnalyticalFormField field(const char* caption, const QString& value) { return {QLatin1String(caption), value}; }
// A number, batch, quantity or date: printed whole on one line.
AnalyticalFormField figure(const char* caption, const QString& value) { return {QLatin1String(caption), value, true}; }

// What both layouts share: the lines, the sentence, the stamps, the site's texts and the form number.
AnalyticalReportForm filledForm(const AnalyticalReportPrint& p, const QString& formNumber)
{
    AnalyticalReportForm f;
    f.title = QStringLiteral("Analytical Report ") + printedArNumber(p);
    f.firmName = p.firmName;
    // A site without texts leaves both address lines empty, and the report still prints.
    if (const auto site = sitePrintTexts(p.siteCode)) {
        f.address1 = site->plantAddress;
        f.address2 = site->headOfficeAddress;
    }
    f.formNumber = formNumber;
    f.lines = analyticalPrintLines(p.tests);
    if (!p.remark.trimmed().isEmpty())
        f.remark = QStringLiteral("Remark : ") + p.remark;
    f.note = conclusionSentence(p.billType, p.conclusion, p.specReference);
    f.analysed = {p.analysedBy, QStringLiteral("Analysed by"), p.analysedDate};
    f.reviewed = {p.reviewedBy, QStringLiteral("Reviewed by"), p.reviewedDate};
    // An undecided report gets no caption here, while the name and date beside it go in as the
    // record has them.
    const QString decision = p.status == kStatusApproved   ? QStringLiteral("Approved by")
                             : p.status == kStatusRejected ? QStringLiteral("Rejected by")
                                                     : QString();
    f.approved = {p.approvedBy, decision, p.approvedDate};
    f.mstNo = p.specNo;
    f.generatedOn = QStringLiteral("Documents generation on ") + p.generatedAt;
    return f;
}

} // namespace

// With "complies" and "IP" a raw material reads "The above material complies with the prescribed
// standards ... as per IP". For any other type, "of Standard Quality" gives "The sample is of
// Standard Quality as per IP specification."
QString conclusionSentence(const QString& billType, const QString& conclusion, const QString& reference)
{
    if (billType.trimmed() == QLatin1String("RM"))
        return QStringLiteral("The above material ") + conclusion +
               QStringLiteral(" with the prescribed standards of quality with respect to the above respect as per ") +
               reference;
    return QStringLiteral("The sample is ") + conclusion + QStringLiteral(" as per ") + reference +
           QStringLiteral(" specification.");
}

bool mayPrintReports(const QString& userLevel)
{
    // The screen's own allow-list: a level it does not know prints nothing.
    return arRoleOfLevel(userLevel) == ArRole::Approver;
}

Report RMLabNewPrint(const AnalyticalReportPrint& p)
{
    AnalyticalReportForm f = filledForm(p, kRawReportFormNumber);
    f.drugsAct = true;
    f.heading = QStringLiteral("RAW MATERIAL");
    f.fields = {
        {{}, figure("Analytical Report No.", printedArNumber(p))},
        {field("Name of Product", p.materialName), {}},
        {figure("Batch No.", p.batch), figure("Batch Size", p.quantity)},
        {field("Name of Mfg.", p.mfgName), figure("Mfg. Date", p.mfgMonth)},
        {field("Name of Supplier", p.supplierName), figure("Exp. Date", p.expMonth)},
        {figure("Qty of Sample", p.sampleQuantity), figure("Date of Testing ", shown(p.testDate))},
        {figure("Date of Sampling", shown(p.sampleDate)), figure("Date of Completion", arDateShown(p))},
        {field("Sampled by", p.sampledBy), figure("Date of RE-Test", retestShown(p))},
    };
    return analyticalReportForm(f);
}

Report PMLabNewPrint(const AnalyticalReportPrint& p)
{
    AnalyticalReportForm f = filledForm(p, kPackingReportFormNumber);
    f.heading = QStringLiteral("PACKING MATERIAL");
    // A packing material has no batch, manufacturing or expiry entries. The A.R. date that a raw
    // material shows as "Date of Completion" stands here as "Date of Release".
    f.fields = {
        {{}, figure("Analytical Report No.", printedArNumber(p))},
        {field("Material", p.materialName), {}},
        {field("Name of Mfg.", p.mfgName), figure("Qty. Recd.", p.quantity)},
        {field("Name of Supplier", p.supplierName), {}},
        {figure("Qty of Sample", p.sampleQuantity), figure("Date of Analysis ", shown(p.testDate))},
        {figure("Date of Sampling", shown(p.sampleDate)), figure("Date of Release", arDateShown(p))},
        {field("Sampled by", p.sampledBy), figure("Date of RE-Test", retestShown(p))},
    };
    return analyticalReportForm(f);
}

std::optional<Report> analyticalReportPrintout(const AnalyticalReportPrint& p)
{
    if (rawMaterial(p))
        return RMLabNewPrint(p);
    if (packingMaterial(p))
        return PMLabNewPrint(p);
    return std::nullopt;
}

QString reportPdfFileName(const QString& arNo)
{
    QString name;
    // The ranges are spelled out so that only unaccented letters and plain digits pass.
    // "RM/24-25/001" becomes "RM24-25001.PDF", and a number made of slashes alone gives an empty
    // name.
    for (const QChar c : arNo)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_'))
            name += c;
    return name.isEmpty() ? QString() : name + QStringLiteral(".PDF");
}

namespace {

// The PDF copy's folder and file name; empty for a report that keeps no copy.
std::pair<QString, QString> pdfPlace(const AnalyticalReportPrint& p)
{
    // The A.R. date must be valid because the folder is named after it. Callers need to test only
    // the file name, since folder and file are either both filled or both empty.
    if ((!rawMaterial(p) && !packingMaterial(p)) || !isDecidedReport(p.status) || !p.arDate.isValid())
        return {};
    const QString file = reportPdfFileName(p.arNo);
    if (file.isEmpty())
        return {};
    const QString base = rawMaterial(p) ? QStringLiteral("TRXRMPDF") : QStringLiteral("TRXPMPDF");
    // A raw material dated 5 March 2024 goes to TRXRMPDF/05032024 in the data folder.
    return {DataFolder::path(base + QLatin1Char('/') + p.arDate.toString(QStringLiteral("ddMMyyyy"))), file};
}

} // namespace

QString reportPdfPath(const AnalyticalReportPrint& p)
{
    const auto [folder, file] = pdfPlace(p);
    return file.isEmpty() ? QString() : folder + QLatin1Char('/') + file;
}

QString writeReportPdf(const AnalyticalReportPrint& p)
{
    const auto [folder, file] = pdfPlace(p);
    if (file.isEmpty())
        return {};
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + file);
    // The name is made of safe characters only; the file must still stand in the dated folder itself.
    if (QFileInfo(path).absolutePath() != QDir::cleanPath(QDir(folder).absolutePath()))
        throw DbError(QStringLiteral("The PDF copy of A.R. No. %1 cannot be written: its name leaves its folder.").arg(p.arNo));
    // The printout can be dereferenced without a test: pdfPlace gives a file name only for the two
    // bill types that have a layout.
    writePdf(*analyticalReportPrintout(p), path);
    return path;
}

QPrintPreviewDialog* viewAnalyticalReport(QWidget* parent, const AnalyticalReportPrint& p, const QString& userLevel)
{
    const auto report = analyticalReportPrintout(p);
    if (!report)
        return nullptr;
    // The preview stays open after this method returns and keeps the failure handler. QPointer
    // turns null if the parent is destroyed in the meantime, so the handler never holds a dangling
    // widget.
    QPointer<QWidget> owner(parent);
    const auto failed = [owner](const QString& failure) { Msg::error(failure, owner); };
    ReportDocument doc;
    try {
        // The layout is done before the preview is made, so a report that cannot be laid out ends
        // in a message and not in an empty window.
        doc = report->layout();
    } catch (const DbError& e) {
        failed(e.message());
        return nullptr;
    }
    QPrintPreviewDialog* preview =
        showPreview(doc, parent, rawMaterial(p) ? QStringLiteral("RMLabNewPrint") : QStringLiteral("PMLabNewPrint"), failed);
    const bool approver = mayPrintReports(userLevel);
    setPreviewPrintEnabled(preview, approver);
    // The PDF comes after the preview and has its own catch: when writing fails the user is told,
    // and the open preview is still returned.
    if (approver && isDecidedReport(p.status)) {
        try {
            const QString path = writeReportPdf(p);
            if (!path.isEmpty())
                Msg::info(pdfWrittenMessage(path), parent);
        } catch (const DbError& e) {
            failed(e.message());
        }
    }
    return preview;
}

} // namespace tarex
