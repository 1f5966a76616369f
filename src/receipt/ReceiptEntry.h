#pragma once
#include "frame/LineGrid.h"
#include "receipt/ReceiptStore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarex {

// The entry rules of the goods receipt note screen that need no window: the columns of its lines
// grid and how they show a receipt line, and the checks of its header dates.

namespace ReceiptGrid {
// The 36 columns of the lines grid.
enum Column : int {
    Sr, Code, Hsn, Name, Pack, MfgCode, MfgName, Batch, Mfg, Exp, Rate, DocQty, Qty,
    SgstRate, SgstAmount, CgstRate, CgstAmount, IgstRate, IgstAmount, Remark, Amount,
    SampleNo, SampleDate, ArNo, ArDate, Assay, LodWat, Extra, OwnMaterial, PartyCode, PartyName,
    FreightPerUnit, OtherPerUnit, LandedRate, Labels, Lock,
    ColumnCount
};

// Captions of the columns ("" for a hidden column) and their widths (0 for a hidden column).
QStringList headings();
QList<int> widths();

// What a column shows of a line. Rates and quantities carry three decimals, amounts and percentages
// two, dates read "dd/MM/yyyy"; the serial is the line's `sr`; the names of the manufacturer and
// third party stand beside their codes.
QString text(const ReceiptLine& line, Column column);
// What a column shows of what every note's line holds (the columns 0 to 33 other than the sample,
// the manufacturer's and third party's names); "" for the others. The return note's grid shares it.
QString noteLineText(const NoteLine& line, int column);
// Every column's text of a line.
QStringList row(const ReceiptLine& line);
// The grid's columns over a list of lines.
QList<LineColumn<ReceiptLine>> columns();
} // namespace ReceiptGrid

// The lines grid of the goods receipt note screen before GST: 24 columns, no caption row (the
// captions stand in a label above the grid, header()).
namespace PreGstGrid {
enum Column : int {
    Sr, Code, Name, Pack, MfgCode, MfgName, Batch, Mfg, Exp, Rate, DocQty, Qty, Remark, Amount,
    SampleNo, SampleDate, ArNo, ArDate, Assay, LodWat, Extra, OwnMaterial, PartyCode, PartyName,
    ColumnCount
};
// What a column shows of a line: the rate and amount with two decimals, quantities with three.
QString text(const ReceiptLine& line, Column column);
QList<LineColumn<ReceiptLine>> columns();
QString header();
} // namespace PreGstGrid

// The grid headings of the goods return note and of the goods transfer note (the return screen shows
// one or the other as its "transfer out" box is ticked).
QString returnNoteHeader();
QString transferNoteHeader();

// The voucher date of a note lies within the financial year and not after the server's date.
enum class VoucherDateFault { None, OutsideYear, AfterServerDate };
VoucherDateFault checkVoucherDate(const QDate& date, const QDate& firstDay, const QDate& lastDay, const QDate& serverDate);
// "Not Valid Date for Accounting Year selected.." with the year's first and last day (outsideYearMessage)
// / "Voucher Date is greater then current date"
QString voucherDateMessage(VoucherDateFault fault, const QDate& firstDay, const QDate& lastDay);

// The supplier's challan date and excise invoice date may not be later than the voucher date.
inline const QString kChallanDateMessage = QStringLiteral("Ref.Dt must be older than Voucher date");
inline const QString kExciseDateMessage = QStringLiteral("Excise Inv. Dt must be older than Voucher date");

} // namespace tarex
