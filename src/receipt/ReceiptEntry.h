#pragma once
#include "receipt/ReceiptStore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarex {

// The entry rules of the goods receipt note screen that need no window: the columns of its lines
// grid and how a receipt line is written into and read back from a grid row, and the checks of its
// header dates.

namespace ReceiptGrid {
// The 36 columns of the lines grid. The store receipt note, the modification of a note and the
// totals read the same columns.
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

// A line as a grid row. Rates and quantities carry three decimals, amounts and percentages two,
// dates read "dd/MM/yyyy"; the serial is the line's `sr`. The names of the manufacturer and third
// party are shown beside their codes.
QStringList row(const ReceiptLine& line, const QString& mfgName, const QString& partyName);
// The line a grid row holds (the inverse of row()). A sample date counts only with a sample number;
// a lock that is not a clear "0" counts as set.
ReceiptLine line(const QStringList& row);
} // namespace ReceiptGrid

// The voucher date of a note lies within the financial year and not after the server's date.
enum class VoucherDateFault { None, OutsideYear, AfterServerDate };
VoucherDateFault checkVoucherDate(const QDate& date, const QDate& firstDay, const QDate& lastDay, const QDate& serverDate);
// "Not Valid Date for Accounting Year selected.." / "Voucher Date is greater then current date"
QString voucherDateMessage(VoucherDateFault fault);

// The supplier's challan date and excise invoice date may not be later than the voucher date.
inline const QString kChallanDateMessage = QStringLiteral("Ref.Dt must be older than Voucher date");
inline const QString kExciseDateMessage = QStringLiteral("Excise Inv. Dt must be older than Voucher date");

} // namespace tarex
