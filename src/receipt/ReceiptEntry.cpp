/*
 * Supplies what the note entry grids display and checks a voucher's date. A column number is the
 * key throughout: it selects the caption and width from a table and the cell text from a switch,
 * and columns() binds these into one LineColumn per column. ReceiptGrid::text handles some columns
 * itself and passes the others to noteLineText. PreGstGrid has its own column set and widths but
 * takes nearly all its cell texts from ReceiptGrid, so a change of format there shows in both
 * grids.
 */
#include "receipt/ReceiptEntry.h"
#include "catalog/Session.h"
#include "catalog/LoginYear.h"
#include "platform/Numbers.h"

#include <QHash>


namespace tarex {

namespace ReceiptGrid {

namespace {
// One entry of kColumns, found by position: entry c describes Column(c), and text() fills the same
// column. Inserting or moving a Column therefore needs the same change in the table, or captions
// stand above the wrong values. Entries missing at the end would have width 0 and so be hidden.
struct ColumnDef {
    const char* caption;
    int width;
};
// Captioned columns are as wide as the entry box above them; hidden columns have width 0.
const ColumnDef kColumns[ColumnCount] = {
    {"Sr.", 35},      {"Code", 70},     {"HSN", 70},     {"Name of Material", 220},
    {"Pack", 50},     {"", 0},          {"Mfg. Name", 140}, {"Batch", 100},
    {"Mfg.Dt", 65},   {"Exp.Dt", 65},   {"Rate", 80},    {"Doc.Qty", 80},
    {"Rec.Qty", 80},  {"SGST", 50},     {"", 0},         {"CGST", 50},
    {"", 0},          {"IGST", 50},     {"", 0},         {"Remark", 110},
    {"Amount", 90},   {"", 0},          {"", 0},         {"", 0},
    {"", 0},          {"", 0},          {"", 0},         {"", 0},
    {"", 0},          {"", 0},          {"Third Party Name", 130}, {"", 0},
    {"", 0},          {"", 0},          {"No. of Labels to Print", 70}, {"", 0},
};

QString qty3(double v) { return fixed(v, 3); }
QString amt2(double v) { return fixed(v, 2); }
} // namespace

// Covers the columns whose values a NoteLine holds. It returns an empty text for the others, which
// text() has to answer before it falls back to this function.
QString noteLineText(const NoteLine& l, int c)
{
    switch (c) {
    case Sr: return QString::number(l.sr);
    case Code: return l.itemCode;
    case Hsn: return l.hsnCode;
    case Name: return l.itemName;
    case Pack: return l.pack;
    case MfgCode: return QString::number(l.mfgCode);
    case Batch: return l.batch;
    case Mfg: return l.mfg;
    case Exp: return l.exp;
    case Rate: return qty3(l.rate);
    case DocQty: return qty3(l.docQty);
    case Qty: return qty3(l.qty);
    case SgstRate: return amt2(l.gst.sgst);
    case SgstAmount: return amt2(l.amounts.sgst);
    case CgstRate: return amt2(l.gst.cgst);
    case CgstAmount: return amt2(l.amounts.cgst);
    case IgstRate: return amt2(l.gst.igst);
    case IgstAmount: return amt2(l.amounts.igst);
    case Remark: return l.remark;
    case Amount: return amt2(l.amounts.amount);
    case ArNo: return l.arNo;
    case ArDate: return formatDate(l.arDate);
    case Assay: return amt2(l.assay);
    case LodWat: return amt2(l.lodWat);
    case Extra: return amt2(l.extra);
    // Flags travel as "1" and "0", the same form text() gives the lock column.
    case OwnMaterial: return l.ownMaterial ? QStringLiteral("1") : QStringLiteral("0");
    case PartyCode: return QString::number(l.partyCode);
    case FreightPerUnit: return qty3(l.charges.freightPerUnit);
    case OtherPerUnit: return qty3(l.charges.otherPerUnit);
    case LandedRate: return qty3(l.charges.landedRate);
    default: return {};
    }
}

QStringList headings()
{
    QStringList out;
    for (const ColumnDef& c : kColumns)
        out << QString::fromLatin1(c.caption);
    return out;
}

QList<int> widths()
{
    QList<int> out;
    for (const ColumnDef& c : kColumns)
        out << c.width;
    return out;
}

// Columns without a case here go on to noteLineText. A new column given a case in neither switch
// compiles and simply shows blank cells.
QString text(const ReceiptLine& l, Column c)
{
    switch (c) {
    case MfgName: return l.mfgName;
    case SampleNo: return QString::number(l.sampleNo);
    case SampleDate: return formatDate(l.sampleDate);
    case PartyName: return l.partyName;
    case Labels: return QString::number(l.labels);
    case Lock: return l.locked ? QStringLiteral("1") : QStringLiteral("0");
    default: return noteLineText(l, c);
    }
}

// Includes the hidden columns, so a cell's index in the list equals its Column number and
// row(l)[Batch] is the batch.
QStringList row(const ReceiptLine& l)
{
    QStringList r;
    r.reserve(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c)
        r << text(l, Column(c));
    return r;
}

QList<LineColumn<ReceiptLine>> columns()
{
    QList<LineColumn<ReceiptLine>> out;
    for (int c = 0; c < ColumnCount; ++c) {
        // Of the figures, only the rate, the two quantities and the amount are set to the right;
        // the serial number and the GST percentages stay on the left.
        const bool right = c == Rate || c == DocQty || c == Qty || c == Amount;
        // The lambda captures c by value because it is called after the loop has ended. Width 0
        // also sets the hidden flag, so giving a column a width in kColumns is enough to show it.
        out.append({QString::fromLatin1(kColumns[c].caption), kColumns[c].width,
                    [c](const ReceiptLine& l) { return text(l, Column(c)); }, kColumns[c].width == 0,
                    right ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter});
    }
    return out;
}

} // namespace ReceiptGrid

namespace PreGstGrid {
namespace {
// Shown columns and their widths; the others are hidden.
const QHash<int, int>& shownWidths()
{
    // Built once, on first use. A column not listed here gets width 0 from value(c, 0) in
    // columns() and is thereby hidden, so hiding or showing a column is a change to this table
    // alone.
    static const QHash<int, int> w{{Sr, 35},   {Code, 70},   {Name, 220},   {Pack, 50},    {MfgName, 140},
                                   {Batch, 100}, {Mfg, 65},  {Exp, 65},     {Rate, 80},    {DocQty, 80},
                                   {Qty, 80},  {Remark, 110}, {Amount, 90}, {PartyName, 130}};
    return w;
}
} // namespace

// The two grids have separate Column enums whose numbers need not agree, so each case names its
// counterpart; casting the number across could fetch another column's text.
QString text(const ReceiptLine& l, Column c)
{
    using G = ReceiptGrid::Column;
    switch (c) {
    case Sr: return ReceiptGrid::text(l, G::Sr);
    case Code: return ReceiptGrid::text(l, G::Code);
    case Name: return ReceiptGrid::text(l, G::Name);
    case Pack: return ReceiptGrid::text(l, G::Pack);
    case MfgCode: return ReceiptGrid::text(l, G::MfgCode);
    case MfgName: return ReceiptGrid::text(l, G::MfgName);
    case Batch: return ReceiptGrid::text(l, G::Batch);
    case Mfg: return ReceiptGrid::text(l, G::Mfg);
    case Exp: return ReceiptGrid::text(l, G::Exp);
    // The one cell formatted here: this grid shows the rate with two decimals, where ReceiptGrid
    // gives three.
    case Rate: return fixed(l.rate, 2);
    case DocQty: return ReceiptGrid::text(l, G::DocQty);
    case Qty: return ReceiptGrid::text(l, G::Qty);
    case Remark: return ReceiptGrid::text(l, G::Remark);
    case Amount: return ReceiptGrid::text(l, G::Amount);
    case SampleNo: return ReceiptGrid::text(l, G::SampleNo);
    case SampleDate: return ReceiptGrid::text(l, G::SampleDate);
    case ArNo: return ReceiptGrid::text(l, G::ArNo);
    case ArDate: return ReceiptGrid::text(l, G::ArDate);
    case Assay: return ReceiptGrid::text(l, G::Assay);
    case LodWat: return ReceiptGrid::text(l, G::LodWat);
    case Extra: return ReceiptGrid::text(l, G::Extra);
    case OwnMaterial: return ReceiptGrid::text(l, G::OwnMaterial);
    case PartyCode: return ReceiptGrid::text(l, G::PartyCode);
    case PartyName: return ReceiptGrid::text(l, G::PartyName);
    // Listed in place of a default, so that a compiler that checks switches over enums can report
    // a new column left without a case.
    case ColumnCount: break;
    }
    return {};
}

QList<LineColumn<ReceiptLine>> columns()
{
    QList<LineColumn<ReceiptLine>> out;
    for (int c = 0; c < ColumnCount; ++c) {
        const int width = shownWidths().value(c, 0);
        const bool right = c == Rate || c == DocQty || c == Qty || c == Amount;
        // The captions are left empty because header() gives the titles of this grid as one
        // string.
        out.append({QString(), width, [c](const ReceiptLine& l) { return text(l, Column(c)); }, width == 0,
                    right ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter});
    }
    return out;
}

QString header()
{
    // The 14 titles go with the 14 entries of shownWidths(), and the one for Remark reads "Box
    // Packing". Showing or hiding a column there calls for the same change here.
    return QStringLiteral(" Sr |  Code  |            Product Name            | Pack |   Manufacturer   |    Batch    | "
                          " Mfg.  |  Exp.  |   Rate   | Doc.Qty  | Rec.Qty  | Box Packing |   Amt.   | Third Party");
}
} // namespace PreGstGrid

QString returnNoteHeader()
{
    return QStringLiteral("   Sr  |    Code     |               Product Name                                |Pack|        "
                          "Manufacturer       |             Batch            |   Mfg.  |   Exp.  |     Rate       "
                          "|A.Rec.Qty|Return Qty|  SGST   |  CGST  |   IGST  |  Box Packing | Amt.");
}

// Differs from returnNoteHeader() only in "Trans. Qty" for "Return Qty". Both are ten characters
// long, so the bars stand at the same places in the two headers.
QString transferNoteHeader()
{
    return QStringLiteral("   Sr  |    Code     |               Product Name                                |Pack|        "
                          "Manufacturer       |             Batch            |   Mfg.  |   Exp.  |     Rate       "
                          "|A.Rec.Qty|Trans. Qty|  SGST   |  CGST  |   IGST  |  Box Packing | Amt.");
}

// Both ends of the year are allowed, and so is the server's own day. For a year from 1 April to 31
// March and a server date of 10 June, 10 June passes, 11 June is AfterServerDate and the next 1
// April is OutsideYear, since the year is tested first.
VoucherDateFault checkVoucherDate(const QDate& date, const QDate& firstDay, const QDate& lastDay, const QDate& serverDate)
{
    if (!date.isValid() || date < firstDay || date > lastDay)
        return VoucherDateFault::OutsideYear;
    // An invalid server date skips this test, leaving the year as the only limit.
    if (serverDate.isValid() && date > serverDate)
        return VoucherDateFault::AfterServerDate;
    return VoucherDateFault::None;
}

// The two days are used only in the text for OutsideYear. None gives an empty string, so a caller
// can take an empty result as no fault.
QString voucherDateMessage(VoucherDateFault fault, const QDate& firstDay, const QDate& lastDay)
{
    switch (fault) {
    case VoucherDateFault::OutsideYear: return outsideYearMessage(firstDay, lastDay);
    case VoucherDateFault::AfterServerDate: return QStringLiteral("Voucher Date is greater then current date");
    case VoucherDateFault::None: break;
    }
    return {};
}

} // namespace tarex
