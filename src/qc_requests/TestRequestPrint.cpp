#include "qc_requests/TestRequestPrint.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/SitePrintTexts.h"
#include "platform/DbError.h"
#include "platform/Numbers.h"

#include <QPointer>
#include <QPrintPreviewDialog>

namespace tarex {

namespace {

// Positions in twips from the top left of the printed area; the second copy repeats every element
// kCopyOffset lower.
constexpr double kLeft = 360, kRight = 11610;
constexpr double kCopyHeight = 7470, kCopyOffset = 7830;
constexpr double kRowHeight = 270;
constexpr double kBodyPoints = 9;

QString shownDate(const QDate& d) { return d.isValid() ? formatDate(d) : QString(); }

void drawCopy(ReportCanvas& c, double top, const TestRequestFields& f, const TestRequestPrint& p)
{
    const auto box = [&](double left, double y, double width, double height = kRowHeight) {
        return twipsBox(left, top + y, width, height);
    };
    const auto caption = [&](double left, double y, double width, const QString& text) {
        c.fitText(box(left, y, width), text, kBodyPoints, true);
    };
    // A field may take two lines at the smaller sizes: the row is 270 twips with 270 more before the
    // next row.
    const auto field = [&](double left, double y, double width, const QString& text) {
        c.fitText(box(left, y, width, 2 * kRowHeight - 30), text, kBodyPoints, false, Qt::AlignLeft | Qt::AlignTop, 5);
    };
    const auto whole = [&](double left, double y, double width, const QString& text) {
        c.fitWhole(box(left, y, width), ReportCanvas::oneLine(text), kBodyPoints, false);
    };

    // Heading: the firm's logo and name in place of the heading picture, the division title and the
    // two address lines of the site.
    c.imageFile(box(450, 90, 1170, 1170), firmLogoFile());
    c.fitText(box(1710, 180, 6480, 450), p.firmName, 16, true, Qt::AlignLeft | Qt::AlignVCenter, 8);
    // LblISOHead stays empty. The division title stands right of the firm's name, clear of the
    // address lines under it, which run the whole width.
    c.fitText(box(8280, 720, kRight - 8280 - 90, 270), f.LblDivHead, 10, true);
    // The address lines stand 180 twips apart, in a smaller face.
    c.fitText(box(1710, 990, kRight - 1710 - 90, 180), f.LblAdd1, 8, false, Qt::AlignLeft | Qt::AlignVCenter, 4);
    c.fitText(box(1710, 1170, kRight - 1710 - 90, 180), f.LblAdd2, 8, false, Qt::AlignLeft | Qt::AlignVCenter, 4);

    c.fitText(box(kLeft, 1350, kRight - kLeft), QStringLiteral("TEST REQUEST"), 11, true,
              Qt::AlignHCenter | Qt::AlignVCenter);
    c.fitText(box(kLeft + 90, 1620, kRight - kLeft - 180),
              QStringLiteral("From : Raw Material Store / Packing Material Store                                  "
                             "To : Quality Control / Quality Assurance Department"),
              kBodyPoints, true, Qt::AlignHCenter | Qt::AlignVCenter);

    struct Row {
        QString leftCaption, leftValue, rightCaption, rightValue;
    };
    const QList<Row> rows = {
        {QStringLiteral("Name of Material :"), f.LblIName, QStringLiteral("Dt. of Sampling :"), f.LblSMPDt},
        {QStringLiteral("Batch No./Lot No. :"), f.LblBatch, QStringLiteral("Sample No. :"), f.LblSMPNo},
        {QStringLiteral("Manufactured by :"), f.LblMfgName, QStringLiteral("Exp. Date :"), f.LblExp},
        {QStringLiteral("Mfg. Date :"), f.LblMfg, QStringLiteral("Qty. Purchased :"), f.LblQty},
        {QStringLiteral("Supplied by :"), f.LblPName, QStringLiteral("Sampled Qty :"), f.LblSQty},
        {QStringLiteral("Ref. No. :"), f.LblRefNo, QStringLiteral("Inv. No. :"), f.LblSRNNo},
        {QStringLiteral("Date :"), f.LblRefDt, QStringLiteral("Date :"), f.LblSRNDt},
    };
    for (int i = 0; i < rows.size(); ++i) {
        const double y = 1980 + 540 * i;
        caption(450, y, 1750, rows[i].leftCaption);
        // Names wrap; the batch, dates and references stand whole.
        if (i == 0 || i == 2 || i == 4)
            field(2250, y, 4950, rows[i].leftValue);
        else
            whole(2250, y, 4950, rows[i].leftValue);
        caption(7290, y, 1660, rows[i].rightCaption);
        whole(9000, y, kRight - 9000 - 90, rows[i].rightValue);
    }

    caption(450, 5670, 4000, QStringLiteral("TO BE TESTED FOR :"));
    c.fitText(box(630, 5940, 10890, 540), f.LblStrToQcQa, kBodyPoints, false, Qt::AlignLeft | Qt::AlignTop, 5);
    caption(450, 6750, 2100, QStringLiteral("(STORE DEPARTMENT)"));
    c.fitText(box(2610, 6750, 4500), f.LblSendBy, kBodyPoints, false, Qt::AlignLeft | Qt::AlignVCenter, 5);
    caption(9270, 6750, kRight - 9270 - 90, QStringLiteral("(Q.C./Q.A. DEPT.)"));
    c.setFont(reportFont(8));
    c.text(box(450, 7110, 4000), QStringLiteral(" F-RMS(XQ)-002-A"), Qt::AlignLeft | Qt::AlignVCenter);

    // The frame of the copy and its rules.
    c.rect(twipsBox(kLeft, top, kRight - kLeft, kCopyHeight));
    for (const double y : {1350.0, 1620.0, 1890.0, 5580.0})
        c.hline(twips(top + y), twips(kLeft), twips(kRight));
}

} // namespace

TestRequestFields testRequestFields(const TestRequestPrint& p)
{
    TestRequestFields f;
    f.LblIName = p.materialName;
    f.LblBatch = p.batch;
    f.LblSMPNo = p.sampleNo;
    f.LblSMPDt = shownDate(p.sampleDate);
    f.LblMfgName = p.manufacturerName;
    f.LblMfg = p.mfg;
    f.LblExp = p.exp;
    f.LblPName = p.supplierName;
    f.LblQty = fixedTrimmed(p.qty, 1, 3) + QLatin1Char(' ') + p.pack;
    f.LblSQty = fixed(roundQty(p.sampleQty), 3) + QLatin1Char(' ') + p.pack; // as the stores weigh it
    f.LblSRNNo = p.srnNo;
    f.LblSRNDt = shownDate(p.srnDate);
    f.LblRefNo = p.refNo;
    f.LblRefDt = shownDate(p.refDate);
    f.LblStrToQcQa = p.toBeTestedFor;
    f.LblSendBy = p.sentBy;
    if (const auto site = sitePrintTexts(p.siteCode)) {
        f.LblDivHead = site->divisionTitle;
        f.LblAdd1 = site->plantAddress;
        f.LblAdd2 = site->headOfficeAddress;
    }
    return f;
}

Report TRPrnLS(const TestRequestPrint& print)
{
    Report r;
    r.title = QStringLiteral("Test Request");
    r.page.margins = QMarginsF(0, 10, 0, 10);
    const TestRequestFields fields = testRequestFields(print);
    r.block(twips(kCopyOffset + kCopyHeight), [fields, print](ReportCanvas& c) {
        drawCopy(c, 0, fields, print);
        drawCopy(c, kCopyOffset, fields, print);
    });
    return r;
}

QPrintPreviewDialog* viewTestRequest(QWidget* parent, const TestRequestPrint& print)
{
    QPointer<QWidget> owner(parent);
    return showPreview(TRPrnLS(print), parent, QStringLiteral("TRPrnLS"),
                       [owner](const QString& failure) { Msg::error(failure, owner); });
}

} // namespace tarex
