#include "receipt/ReceiptEntry.h"
#include "frame/Session.h"
#include "platform/Numbers.h"

#include <cmath>

namespace tarex {

namespace ReceiptGrid {

namespace {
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
double num(const QStringList& row, int column) { return leadingNumber(row.value(column)); }
int whole(const QStringList& row, int column) { return int(std::lround(num(row, column))); }
QDate date(const QStringList& row, int column)
{
    return QDate::fromString(row.value(column).trimmed(), QStringLiteral("dd/MM/yyyy"));
}
} // namespace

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

QStringList row(const ReceiptLine& l, const QString& mfgName, const QString& partyName)
{
    QStringList r;
    r.reserve(ColumnCount);
    for (int i = 0; i < ColumnCount; ++i)
        r << QString();
    r[Sr] = QString::number(l.sr);
    r[Code] = l.itemCode;
    r[Hsn] = l.hsnCode;
    r[Name] = l.itemName;
    r[Pack] = l.pack;
    r[MfgCode] = QString::number(l.mfgCode);
    r[MfgName] = mfgName;
    r[Batch] = l.batch;
    r[Mfg] = l.mfg;
    r[Exp] = l.exp;
    r[Rate] = qty3(l.rate);
    r[DocQty] = qty3(l.docQty);
    r[Qty] = qty3(l.qty);
    r[SgstRate] = amt2(l.gst.sgst);
    r[SgstAmount] = amt2(l.amounts.sgst);
    r[CgstRate] = amt2(l.gst.cgst);
    r[CgstAmount] = amt2(l.amounts.cgst);
    r[IgstRate] = amt2(l.gst.igst);
    r[IgstAmount] = amt2(l.amounts.igst);
    r[Remark] = l.remark;
    r[Amount] = amt2(l.amounts.amount);
    r[SampleNo] = QString::number(l.sampleNo);
    r[SampleDate] = formatDate(l.sampleDate);
    r[ArNo] = l.arNo;
    r[ArDate] = formatDate(l.arDate);
    r[Assay] = amt2(l.assay);
    r[LodWat] = amt2(l.lodWat);
    r[Extra] = amt2(l.extra);
    r[OwnMaterial] = l.ownMaterial ? QStringLiteral("1") : QStringLiteral("0");
    r[PartyCode] = QString::number(l.partyCode);
    r[PartyName] = partyName;
    r[FreightPerUnit] = qty3(l.charges.freightPerUnit);
    r[OtherPerUnit] = qty3(l.charges.otherPerUnit);
    r[LandedRate] = qty3(l.charges.landedRate);
    r[Labels] = QString::number(l.labels);
    r[Lock] = l.locked ? QStringLiteral("1") : QStringLiteral("0");
    return r;
}

ReceiptLine line(const QStringList& r)
{
    ReceiptLine l;
    l.sr = whole(r, Sr);
    l.itemCode = r.value(Code).trimmed();
    l.hsnCode = r.value(Hsn).trimmed();
    l.itemName = r.value(Name);
    l.pack = r.value(Pack);
    l.mfgCode = r.value(MfgCode).trimmed().isEmpty() ? kNoneCode : whole(r, MfgCode);
    l.batch = r.value(Batch);
    l.mfg = r.value(Mfg);
    l.exp = r.value(Exp);
    l.rate = num(r, Rate);
    l.docQty = num(r, DocQty);
    l.qty = num(r, Qty);
    l.gst = {num(r, SgstRate), num(r, CgstRate), num(r, IgstRate)};
    l.amounts = {num(r, Amount), num(r, SgstAmount), num(r, CgstAmount), num(r, IgstAmount)};
    l.remark = r.value(Remark);
    l.sampleNo = whole(r, SampleNo);
    l.sampleDate = l.sampleNo != 0 ? date(r, SampleDate) : QDate();
    l.arNo = r.value(ArNo).trimmed();
    l.arDate = date(r, ArDate);
    l.assay = num(r, Assay);
    l.lodWat = num(r, LodWat);
    l.extra = num(r, Extra);
    l.ownMaterial = r.value(OwnMaterial).trimmed() == QStringLiteral("1");
    l.partyCode = r.value(PartyCode).trimmed().isEmpty() ? kNoneCode : whole(r, PartyCode);
    l.charges = {num(r, FreightPerUnit), num(r, OtherPerUnit), num(r, LandedRate)};
    l.labels = whole(r, Labels);
    l.locked = r.value(Lock).trimmed() != QStringLiteral("0");
    return l;
}

} // namespace ReceiptGrid

VoucherDateFault checkVoucherDate(const QDate& date, const QDate& firstDay, const QDate& lastDay, const QDate& serverDate)
{
    if (!date.isValid() || date < firstDay || date > lastDay)
        return VoucherDateFault::OutsideYear;
    if (serverDate.isValid() && date > serverDate)
        return VoucherDateFault::AfterServerDate;
    return VoucherDateFault::None;
}

QString voucherDateMessage(VoucherDateFault fault)
{
    switch (fault) {
    case VoucherDateFault::OutsideYear: return QStringLiteral("Not Valid Date for Accounting Year selected..");
    case VoucherDateFault::AfterServerDate: return QStringLiteral("Voucher Date is greater then current date");
    case VoucherDateFault::None: break;
    }
    return {};
}

} // namespace tarex
