/*
 * Turns a specification record into a blank test report form and shows it in a preview. One step
 * fills what both layouts share; the raw material or packing layout then adds its heading and
 * field pairs and hands the form to analyticalReportForm. The material's mode picks the layout,
 * the compliance sentence and the preview's name through the same test, so the three agree when
 * the form is made by specificationPrintout.
 */
#include "qc_analysis/SpecificationPrint.h"
#include "frame/Messages.h"
#include "catalog/SitePrintTexts.h"

#include <QPointer>
#include <QWidget>

namespace tarex {

namespace {

// Outer blanks are ignored but case counts: " RM " is a raw material, while "rm" or an empty mode
// falls to the packing side.
bool rawMaterial(const QString& mode) { return mode.trimmed() == QLatin1String("RM"); }

// What both layouts share: the lines, the sentence, the footer and the site's texts.
AnalyticalReportForm blankForm(const SpecificationPrint& p)
{
    AnalyticalReportForm f;
    f.title = QStringLiteral("Specification ") + p.number;
    f.firmName = p.firmName;
    if (const auto site = sitePrintTexts(p.siteCode)) {
        f.address1 = site->plantAddress;
        f.address2 = site->headOfficeAddress;
        f.formNumber = kSpecificationFormNumber;
    }
    f.lines = specificationPrintLines(p.tests);
    // The sentence follows p.mode, not the layout function: RMLabMstPrint called directly with
    // mode "PM" would print the packing sentence under the raw material heading.
    f.remark = complianceSentence(p.mode);
    f.analysed.caption = QStringLiteral("Analysed by");
    f.reviewed.caption = QStringLiteral("Reviewed by");
    f.approved.caption = QStringLiteral("Approved by");
    f.mstNo = p.number;
    f.generatedOn = QStringLiteral("Documents generation on ") + p.generatedAt;
    return f;
}

// A caption with an empty value, to be completed by hand; a bare {} in the field lists has no
// caption either.
AnalyticalFormField blank(const char* caption) { return {QLatin1String(caption), QString()}; }

} // namespace

QList<PrintLine> specificationPrintLines(const QList<SpecTest>& tests)
{
    QList<PrintTest> rows;
    rows.reserve(tests.size());
    // Rows keep the order they come in, so the caller must pass the tests already sorted by seq.
    for (const SpecTest& t : tests)
        rows.append({t.heading, t.headingText, t.name, QString(), t.unit, t.limits});
    return analyticalPrintLines(rows);
}

QString complianceSentence(const QString& mode)
{
    return rawMaterial(mode)
               ? QStringLiteral("The above material complies/does not comply with the prescribed standards of quality "
                                "with respect to the above respect as per ___________")
               : QStringLiteral("The sample is of Standard Quality / not of Standard Quality as per ___________ "
                                "specification.");
}

Report RMLabMstPrint(const SpecificationPrint& p)
{
    AnalyticalReportForm f = blankForm(p);
    f.drugsAct = true;
    f.heading = QStringLiteral("RAW MATERIAL");
    // Each row is a pair of fields; {} holds the place of an absent one, so the other stays in its
    // position.
    f.fields = {
        {{}, blank("Analytical Report No.")},
        {{QStringLiteral("Name of Product"), p.materialName}, {}},
        {blank("Batch No."), blank("Batch Size")},
        {blank("Name of Manufacturers"), blank("Mfg. Date")},
        {blank("Name of Supplier"), blank("Exp. Date")},
        {blank("Qty of Sample"), blank("Date of Testing ")},
        {blank("Date of Sampling"), blank("Date of Completion")},
        {{QStringLiteral("Sampled by"), p.userName}, blank("Date of RE-Test")},
    };
    return analyticalReportForm(f);
}

Report PMLabMstPrint(const SpecificationPrint& p)
{
    AnalyticalReportForm f = blankForm(p);
    f.heading = QStringLiteral("PACKING MATERIAL");
    f.fields = {
        {{}, blank("Analytical Report No.")},
        {{QStringLiteral("Material"), p.materialName}, {}},
        {blank("Name of Manufacturers"), blank("Qty. Recd.")},
        {blank("Name of Supplier"), {}},
        {blank("Qty of Sample"), blank("Date of Testing ")},
        {blank("Date of Sampling"), blank("Date of Completion")},
        {{QStringLiteral("Sampled by"), p.userName}, blank("Date of RE-Test")},
    };
    return analyticalReportForm(f);
}

Report specificationPrintout(const SpecificationPrint& p)
{
    return rawMaterial(p.mode) ? RMLabMstPrint(p) : PMLabMstPrint(p);
}

QPrintPreviewDialog* viewSpecificationPrint(QWidget* parent, const SpecificationPrint& p)
{
    // The preview is not modal and may outlive the parent. The guarded pointer turns null when the
    // parent is destroyed, where a raw pointer captured by the failure handler would dangle.
    QPointer<QWidget> owner(parent);
    return showPreview(specificationPrintout(p), parent,
                       rawMaterial(p.mode) ? QStringLiteral("RMLabMstPrint") : QStringLiteral("PMLabMstPrint"),
                       [owner](const QString& failure) { Msg::error(failure, owner); });
}

} // namespace tarex
