#include "qc_requests/LabelSheets.h"
#include "platform/Numbers.h"

namespace tarex {

namespace {

constexpr double inch(double v) { return v * 25.4; }
QRectF inches(double left, double top, double width, double height)
{
    return QRectF(inch(left), inch(top), inch(width), inch(height));
}
QString shown(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }
// Between a challan's number and its date.
const QString kDated = QStringLiteral(" Dtd.: ");

// ---------------------------------------------------------------------------------------------
// Quarantine labels: a framed label 2.75 by 2.55 inches, four to a row 2.59 inches high.

constexpr double kQWidth = 2.75, kQHeight = 2.55, kQRowPitch = 2.59;
constexpr double kCaptionPoints = 8.5;
constexpr double kCaptionLeft = 0.05, kCaptionWidth = 1.08;
constexpr double kColonLeft = 1.14, kValueLeft = 1.22, kValueWidth = kQWidth - kValueLeft - 0.04;
constexpr double kSmallest = 4; // the size down to which a long name shrinks before it is cut

// The challan number and its date on one line, or the date under the number where the two lines
// print larger (a long number on a sheet printed scaled down).
QString challanLines(const ReportCanvas& c, const QRectF& box, const QString& challan)
{
    const qsizetype dated = challan.lastIndexOf(kDated);
    if (dated <= 0)
        return challan;
    QString twoLines = challan;
    twoLines[dated] = QLatin1Char('\n');
    const QFont font = reportFont(kCaptionPoints);
    return c.wholeFont(box, twoLines, font).pointSizeF() > c.wholeFont(box, challan, font).pointSizeF() ? twoLines
                                                                                                       : challan;
}

void drawQuarantineLabel(ReportCanvas& c, const QuarantineLabel* v, const QuarantineFirmLines& firm)
{
    const QuarantineLabel empty;
    const QuarantineLabel& values = v ? *v : empty;
    c.rect(inches(0, 0, kQWidth, kQHeight), 0.3);
    double y = 0;
    const auto rule = [&] { c.hline(inch(y), 0, inch(kQWidth)); };

    c.fitText(inches(0, y, kQWidth, 0.22), QStringLiteral("QUARANTINE"), 18, true, Qt::AlignHCenter | Qt::AlignVCenter);
    y += 0.22;
    // The names and the packing may run to three lines and have the taller rows; figures, codes and
    // dates stand whole on one line, the challan's date on a second where it needs it.
    enum class Kind { Name, Whole, Challan, Signature };
    struct Line {
        QString caption, value;
        Kind kind;
    };
    const QList<Line> lines{
        {QStringLiteral("Material"), values.IName, Kind::Name},
        {QStringLiteral("Batch No. /Lot. No."), values.Batch, Kind::Whole},
        {QStringLiteral("Name of Mfr."), values.Mfg, Kind::Name},
        {QStringLiteral("Name of Supplier"), values.Sup, Kind::Name},
        {QStringLiteral("Quantity"), values.Qty, Kind::Whole},
        {QStringLiteral("No. of containers"), values.CPrn, Kind::Name},
        {QStringLiteral("Mfg. Date"), values.MfgDt, Kind::Whole},
        {QStringLiteral("Exp. Date"), values.ExpDt, Kind::Whole},
        {QStringLiteral("Challan No.& Date"), values.SRNDet, Kind::Challan},
        {QStringLiteral("T.R. No."), values.ReqDet, Kind::Whole},
        {QStringLiteral("Received By (Sign./Date)"), values.SmpBy, Kind::Signature},
    };
    for (const Line& line : lines) {
        const double height = line.kind == Kind::Name      ? 0.2025
                              : line.kind == Kind::Whole   ? 0.12
                              : line.kind == Kind::Challan ? 0.20
                                                           : 0.24;
        rule();
        c.fitText(inches(kCaptionLeft, y, kCaptionWidth, height), line.caption, kCaptionPoints, true,
                  Qt::AlignLeft | Qt::AlignVCenter, 5);
        c.fitText(inches(kColonLeft, y, 0.06, height), QStringLiteral(":"), kCaptionPoints, true,
                  Qt::AlignHCenter | Qt::AlignVCenter);
        const QRectF value = inches(kValueLeft, y, kValueWidth, height);
        if (line.kind == Kind::Whole)
            c.fitWhole(value, line.value, kCaptionPoints, false);
        else if (line.kind == Kind::Challan)
            c.fitWhole(value, challanLines(c, value, line.value), kCaptionPoints, false);
        else
            c.fitText(value, line.value, kCaptionPoints, false, Qt::AlignLeft | Qt::AlignVCenter, kSmallest);
        y += height;
    }
    rule();
    c.fitText(inches(0.04, y, kQWidth - 0.08, 0.17), firm.firmName, 12, true, Qt::AlignHCenter | Qt::AlignVCenter,
              kSmallest);
    y += 0.17;
    // The address has two lines' room at 5.9 pt: a firm's full address takes both.
    c.fitText(inches(0.04, y, kQWidth - 0.08, 0.19), firm.address, kCaptionPoints, true,
              Qt::AlignHCenter | Qt::AlignVCenter, kSmallest);
    y += 0.19;
    rule();
    const double last = kQHeight - y;
    c.fitText(inches(kCaptionLeft, y, 1.75, last), firm.formNo, kCaptionPoints, true, Qt::AlignLeft | Qt::AlignVCenter, 5);
    c.fitWhole(inches(1.85, y, kQWidth - 1.85 - 0.05, last), values.PrnDt, kCaptionPoints, false,
               Qt::AlignRight | Qt::AlignVCenter);
}

// ---------------------------------------------------------------------------------------------
// Under-test labels: the values alone on pre-printed stock, two to a row 2.79 inches high; the right
// label's fields stand 3.55 inches right of the left label's.

constexpr double kUTPitch = 3.55, kUTRowPitch = 2.79;
constexpr double kValuePoints = 9;

void drawUnderTestLabel(ReportCanvas& c, const UnderTestLabel& v)
{
    const auto field = [&](double left, double top, double width, double height, const QString& text) {
        c.fitText(inches(left, top, width, height), text, kValuePoints, false, Qt::AlignLeft | Qt::AlignVCenter, 4);
    };
    const auto whole = [&](double left, double top, double width, double height, const QString& text) {
        c.fitWhole(inches(left, top, width, height), ReportCanvas::oneLine(text), kValuePoints, false);
    };
    // Each field goes into the part of its box the printer reaches (the canvas's reach), 1:1.
    field(1.75, 1.0, 2.7, 0.2, v.IName);
    whole(1.75, 1.2, 2.7, 0.2, v.Batch);
    field(1.75, 1.4, 2.7, 0.2, v.Qty);
    whole(1.75, 1.6, 2.7, 0.2, v.SRNDt);
    whole(1.75, 1.85, 2.7, 0.2, v.ReqNo);
    field(1.75, 2.05, 2.7, 0.2, v.SmpBy);
    whole(3.45, 2.25, 1.0, 0.2, v.PrnDt);
}

// ---------------------------------------------------------------------------------------------
// Approved / rejected labels: the values alone on pre-printed stock, two to a row 1.5625 inches
// high under an empty band of 0.51 inch; each label's fields stand at their own places across.

constexpr double kARRowPitch = 1.5625, kARTopBand = 0.51;

void drawApprovalLabel(ReportCanvas& c, const ApprovalLabel& v, int column)
{
    const double names = column == 0 ? 1.1 : 5.05;   // name, months, batch, analysed by
    const double figures = column == 0 ? 3.15 : 7.05; // quantity, expiry, A.R. number and dates
    // Each field is as high as the room down to the field under it on the stock.
    const auto field = [&](double left, double top, double width, double height, const QString& text) {
        c.fitText(inches(left, top, width, height), text, kValuePoints, false, Qt::AlignLeft | Qt::AlignVCenter, 4);
    };
    const auto whole = [&](double left, double top, double width, double height, const QString& text) {
        c.fitWhole(inches(left, top, width, height), ReportCanvas::oneLine(text), kValuePoints, false);
    };
    // Each field goes into the part of its box the printer reaches (the canvas's reach), 1:1: the
    // right label's figures run to 207 mm, where a printer with 6.35 mm sides reaches 203.6 mm.
    field(names, 0.4, 1.35, 0.2, v.IName);
    whole(names, 0.6, 1.35, 0.15, v.MfgDt);
    whole(names, 0.75, 1.35, 0.2, v.Batch);
    field(names, 0.95, 1.35, 0.2, v.AnaBy);
    whole(figures, 0.4, 1.1, 0.15, v.Qty);
    whole(figures, 0.55, 1.1, 0.2, v.ExpDt);
    whole(figures, 0.75, 1.1, 0.2, v.ARNo);
    whole(figures, 0.95, 1.1, 0.15, v.ARDt);
    whole(figures, 1.1, 1.1, 0.2, v.ARReDt);
}

} // namespace

QString requestReference(const RequestLine& request)
{
    return QStringLiteral("%1/%2").arg(request.yearCode, 4, 10, QLatin1Char('0')).arg(request.requestNo);
}

QuarantineLabel quarantineLabel(const LabelRequest& r, const QDate& printDate)
{
    const RequestLine& q = r.request;
    QuarantineLabel l;
    l.IName = q.itemName;
    l.Batch = q.batch;
    l.Mfg = q.mfgName;
    l.Sup = q.supplierName;
    l.Qty = fixedTrimmed(q.qty, 1, 3) + QLatin1Char(' ') + q.pack;
    l.CPrn = q.remark;
    l.MfgDt = q.mfg;
    l.ExpDt = q.exp;
    l.SRNDet = q.refNo.trimmed() + kDated + shown(q.refDate);
    l.ReqDet = requestReference(q);
    l.PrnDt = shown(printDate);
    return l;
}

UnderTestLabel underTestLabel(const LabelRequest& r, const QDate& printDate, const QString& userName)
{
    const RequestLine& q = r.request;
    UnderTestLabel l;
    l.IName = q.itemName;
    l.Batch = q.batch;
    l.Qty = fixedTrimmed(q.qty, 1, 3) + QStringLiteral(" (") + q.remark + QLatin1Char(')');
    l.SRNDt = shown(q.srnDate);
    l.ReqNo = requestReference(q);
    l.SmpBy = userName;
    l.PrnDt = shown(printDate);
    return l;
}

LabelSheet QLblPrnLS2018(const QuarantineLabel& label, int count, const QuarantineFirmLines& firm)
{
    LabelSheet s;
    s.title = QStringLiteral("Quarantine Label Print");
    s.page.size = QPageSize(QPageSize::A4);
    s.page.orientation = QPageLayout::Landscape;
    s.page.margins = QMarginsF(3, 5, 3, 5);
    s.across = labelFamily(LabelFamily::Quarantine).across;
    s.down = 3;
    s.label = QSizeF(inch(kQWidth), inch(kQHeight));
    s.pitch = QSizeF(0, inch(kQRowPitch));
    s.columnX = {inch(0.2), inch(3.0), inch(5.8), inch(8.65)};
    s.count = qMax(0, count);
    // The frame, heading, captions and firm lines print at every position of a row; only the values
    // stay empty where the last row has fewer labels.
    s.fillLastRow = true;
    s.draw = [label, firm](ReportCanvas& c, const LabelSheet::Slot& slot) {
        drawQuarantineLabel(c, slot.index >= 0 ? &label : nullptr, firm);
    };
    return s;
}

LabelSheet UTLblPrnLS2018(const UnderTestLabel& label, int count)
{
    LabelSheet s;
    s.title = QStringLiteral("Under Test Label Print");
    s.page.size = QPageSize(QPageSize::A4);
    s.page.orientation = QPageLayout::Portrait;
    s.page.margins = QMarginsF(3, 5, 3, 5);
    s.across = labelFamily(LabelFamily::UnderTest).across;
    s.down = 4;
    s.label = QSizeF(inch(kUTPitch), inch(kUTRowPitch));
    s.count = qMax(0, count);
    s.preprinted = true;
    s.draw = [label](ReportCanvas& c, const LabelSheet::Slot&) { drawUnderTestLabel(c, label); };
    return s;
}

} // namespace tarex

namespace tarex {

LabelSheet ARAPRLblPrnLS2018(const ApprovalLabel& label, int count)
{
    LabelSheet s;
    s.title = QStringLiteral("Approved Label Print");
    s.page.size = QPageSize(QPageSize::A4);
    s.page.orientation = QPageLayout::Portrait;
    s.page.margins = QMarginsF(0, inch(kARTopBand), 0, 5);
    s.across = labelFamily(LabelFamily::ApprovedRejected).across;
    s.down = 7;
    // Both labels of a row span the row from the paper's left edge; each draws its own fields.
    s.label = QSizeF(inch(8.27), inch(kARRowPitch));
    s.columnX = {0, 0};
    s.count = qMax(0, count);
    s.preprinted = true;
    s.draw = [label](ReportCanvas& c, const LabelSheet::Slot& slot) { drawApprovalLabel(c, label, slot.column); };
    return s;
}

} // namespace tarex
