#include "issue/IssueSlip.h"
#include "frame/Messages.h"
#include "platform/DbError.h"
#include "platform/Numbers.h"

#include <QPointer>
#include <QPrintPreviewDialog>

namespace tarex {

namespace {

// Drawn in twips (1/1440 inch) from the paper's corner, as the form was designed.
constexpr double kLeft = 300, kRight = 11740;         // the table between the side rules
constexpr double kRuleLeft = 244.8, kRuleRight = 11793.6; // the two side rules of every page
constexpr double kRuleTop = 734.4;
constexpr double kTopMargin = 720;
constexpr double kHeaderHeight = 2900;
constexpr double kFooterBlock = 1100;

QString qty3(double v) { return fixed(roundQty(v), 3); }

bool rawMaterial(const QString& billType) { return billType.trimmed().toUpper() == QLatin1String("RM"); }

void drawHeader(ReportCanvas& c, const IssueSlipHeader& h)
{
    const double w = twips(kRight - kLeft);
    const auto at = [](double left, double top, double width, double height) {
        return twipsBox(left - kLeft, top, width, height);
    };
    c.imageFile(at(kLeft, 0, 900, 700), firmLogoFile());
    c.fitText(at(1300, 0, 9000, 300), h.firmName, 13, true, Qt::AlignHCenter | Qt::AlignVCenter, 4);
    c.fitText(at(1300, 300, 9000, 240), h.firmAdd1, 9, false, Qt::AlignHCenter | Qt::AlignVCenter, 4);
    c.fitText(at(1300, 540, 9000, 240), (h.firmCity + QLatin1Char(' ') + h.firmPin).trimmed(), 9, false,
              Qt::AlignHCenter | Qt::AlignVCenter, 4);
    c.fitText(at(1300, 820, 9000, 300), issueSlipTitle(h.billType), 12, true, Qt::AlignHCenter | Qt::AlignVCenter);
    c.fitText(at(1300, 1120, 9000, 260), h.head, 10, true, Qt::AlignHCenter | Qt::AlignVCenter, 4);

    // A name wraps within its place; numbers, codes and dates stand whole.
    const auto field = [&](double left, double top, double capWidth, double valueWidth, const QString& caption,
                           const QString& value, bool name = false) {
        c.fitText(at(left, top, capWidth, 260), caption, 9, true);
        if (name)
            c.fitText(at(left + capWidth, top, valueWidth, 260), value, 9, false, Qt::AlignLeft | Qt::AlignVCenter, 4);
        else
            c.fitWhole(at(left + capWidth, top, valueWidth, 260), value, 9, false);
    };
    field(kLeft + 60, 1460, 2200, 4600, QStringLiteral("Requisition Slip No. :"), h.vouNo);
    field(7800, 1460, 1500, 2400, QStringLiteral("Date :"), h.vouDt);
    field(kLeft + 60, 1740, 2200, 5100, QStringLiteral("Product Name :"), h.name, true);
    field(7800, 1740, 1500, 2400, QStringLiteral("Batch No. :"), h.batNo);
    field(kLeft + 60, 2020, 2200, 1500, QStringLiteral("Batch Size :"), h.batSize);
    field(4300, 2020, 1300, 1400, QStringLiteral("Mfg. Date :"), h.mfgDt);
    field(7800, 2020, 1500, 2400, QStringLiteral("Exp. Date :"), h.expDt);
    field(kLeft + 60, 2300, 2200, 4600, QStringLiteral("Master Formula No. :"), h.mstFNo);
    c.hline(twips(1420), 0, w);
    c.hline(twips(2600), 0, w);
}

} // namespace

QString issueSlipTitle(const QString& billType)
{
    return rawMaterial(billType) ? QStringLiteral("RAW MATERIAL REQUISITION SLIP")
                                 : QStringLiteral("PACKING MATERIAL REQUISITION SLIP");
}

QString issueSlipFormNo(const QString& billType)
{
    return rawMaterial(billType) ? QStringLiteral("F-RMS-006-A") : QStringLiteral("F-PMS-002-B");
}

QList<IssueSlipRecord> issueSlipRecords(const QList<BmrLine>& lines, const QList<BmrItemTotal>& totals)
{
    QList<IssueSlipRecord> out;
    for (int i = 0; i < lines.size(); ++i) {
        const BmrLine& l = lines[i];
        IssueSlipRecord r;
        r.sr = QString::number(i + 1);
        r.prod = l.itemName;
        r.arNo = l.lot.arNo;
        r.unit = l.pack;
        r.isuQty = qty3(l.qty);
        // A material issued from several lots in a row shows its requirement once.
        if (out.isEmpty() || out.last().prod != l.itemName)
            r.stdQty = qty3(l.required);
        if (roundQty(l.returnedQty) != 0)
            r.rtnQtyDt = qty3(l.returnedQty) + QLatin1Char('\n') + l.returnDate.toString(QStringLiteral("dd/MM/yyyy"));
        out.append(r);
        // Where the material changes (the empty row after the last line counts as a change), the total
        // of this line's stage and material.
        const QString next = i + 1 < lines.size() ? lines[i + 1].itemName : QString();
        if (i == 0 || next == l.itemName)
            continue;
        for (const BmrItemTotal& t : totals)
            if (t.stage == l.stage && t.itemCode == l.lot.itemCode.trimmed()) {
                IssueSlipRecord total;
                total.sr = QStringLiteral(".");
                total.prod = QStringLiteral("Total");
                total.isuQty = qty3(t.total);
                out.append(total);
                break;
            }
    }
    return out;
}

Report issueSlip(const IssueSlipHeader& h, const QList<IssueSlipRecord>& records)
{
    Report r;
    r.title = QStringLiteral("Issue Slip");
    const double paperWidth = r.page.paper().width();
    r.page.margins = QMarginsF(twips(kLeft), twips(kTopMargin), paperWidth - twips(kRight), 10);
    const QPointF corner(twips(kLeft), twips(kTopMargin));
    constexpr double kFooterHeight = 5;
    // The two side rules on every page, placed from the paper's corner, down to the foot of the body
    // so that they frame every row the table puts on the page.
    r.background = [corner](ReportCanvas& c, const PageInfo&) {
        const double bottom = c.height() - kFooterHeight;
        c.vline(twips(kRuleLeft) - corner.x(), twips(kRuleTop) - corner.y(), bottom, 0.3);
        c.vline(twips(kRuleRight) - corner.x(), twips(kRuleTop) - corner.y(), bottom, 0.3);
    };
    r.headerHeight = twips(kHeaderHeight);
    r.header = [h](ReportCanvas& c, const PageInfo&) { drawHeader(c, h); };
    r.footerHeight = kFooterHeight;
    r.footer = [](ReportCanvas& c, const PageInfo& p) {
        if (p.pages < 2)
            return;
        c.setFont(reportFont(8));
        c.text(QRectF(0, 1, c.width(), 4), QStringLiteral("Page ") + p.nOfM(), Qt::AlignRight);
    };

    ReportTable t;
    // Figures, A.R. numbers and dates are never broken: they shrink to their column.
    const auto col = [](const QString& title, double width, Qt::Alignment align = Qt::AlignLeft, bool whole = false) {
        return ReportColumn{title, twips(width), align, -1, whole};
    };
    t.columns = {col(QStringLiteral("Sr."), 450, Qt::AlignHCenter, true),
                 col(QStringLiteral("Name of Material"), 2900),
                 col(QStringLiteral("A.R.No."), 1400, Qt::AlignLeft, true),
                 col(QStringLiteral("Unit"), 600, Qt::AlignHCenter),
                 col(QStringLiteral("Standard Qty"), 1100, Qt::AlignRight, true),
                 col(QStringLiteral("Issued Qty"), 1100, Qt::AlignRight, true),
                 col(QStringLiteral("Return Qty and Date"), 1250, Qt::AlignRight, true),
                 col(QStringLiteral("Issued By Store"), 880, Qt::AlignHCenter),
                 col(QStringLiteral("Checked by Prod."), 880, Qt::AlignHCenter),
                 col(QStringLiteral("Checked by Q.A."), 880, Qt::AlignHCenter)};
    t.headingFont = reportFont(8, true);
    t.bodyFont = reportFont(9);
    t.minRowHeight = twips(300);
    for (const IssueSlipRecord& rec : records)
        t.addRow({rec.sr, rec.prod, rec.arNo, rec.unit, rec.stdQty, rec.isuQty, rec.rtnQtyDt, {}, {}, {}});
    r.table(t);

    const QString formNo = issueSlipFormNo(h.billType);
    r.block(twips(kFooterBlock), [formNo](ReportCanvas& c) {
        c.setFont(reportFont(9, true));
        c.text(twipsBox(60, 300, 5000, 260), QStringLiteral("Counter Checked By :"));
        c.text(twipsBox(5800, 300, 5000, 260), QStringLiteral("Material Handed Over to :"));
        c.setFont(reportFont(8));
        c.text(twipsBox(60, 760, 3000, 240), formNo);
    });
    return r;
}

QPrintPreviewDialog* viewIssueSlip(QWidget* parent, const IssueSlipHeader& header, const QList<IssueSlipRecord>& records)
{
    QPointer<QWidget> owner(parent);
    return showPreview(issueSlip(header, records), parent, QStringLiteral("IssueSlip"),
                       [owner](const QString& message) { Msg::error(message, owner); });
}

} // namespace tarex
