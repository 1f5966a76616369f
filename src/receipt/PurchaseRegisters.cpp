/*
 * Turns stored receipt and return lines into the rows of four registers. fillRegister drives it:
 * registerDivisions gives the divisions of the range, linesOf reads one division's lines, and the
 * cell builder of the kind turns each line into texts that follow the division's heading row.
 * registerLayout describes the columns those texts fall under. Cells and columns are matched by
 * position alone, so a change to a cell builder needs the same change in its column list. Nothing
 * is kept between calls, and database errors pass through to the caller.
 */
#include "receipt/PurchaseRegisters.h"
#include "frame/ListHelpers.h"
#include "platform/Numbers.h"

#include <QVariantMap>

namespace tarex {

namespace {

const QString kBreak = QStringLiteral("\n");
const QString kRule = QStringLiteral("---------");
const QString kLongRule = QStringLiteral("---------------");

// Column names are given in lower case here, whatever their case in the SQL: DivCD is read as
// divcd.
QString text(const QVariantMap& r, const char* column) { return variantText(r.value(QString::fromLatin1(column))).trimmed(); }

QString shortDate(const QVariantMap& r, const char* column)
{
    const QDate d = variantDate(r.value(QString::fromLatin1(column)));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QString();
}

// A column the query does not return counts as null too and gives 0.0, so a misspelt name shows up
// as zeros and not as an error.
double number(const QVariantMap& r, const char* column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

// Whole numbers (voucher, receipt note and request numbers) as the grid shows them; a missing one is 0.
QString whole(const QVariantMap& r, const char* column) { return QString::number(qRound64(number(r, column))); }

// The year is padded to four digits: 910 becomes 0910, while 2526 stays as it is.
QString yearCode(const QVariantMap& r)
{
    return QStringLiteral("%1").arg(qRound64(number(r, "acyr")), 4, 10, QLatin1Char('0'));
}

QString qty(const QVariantMap& r, const char* column) { return fixedTrimmed(number(r, column), 1, 3); }
QString amount(const QVariantMap& r, const char* column) { return fixedTrimmed(number(r, column), 1, 2); }

// Empty parts keep their line: bill number 123 without a date gives 123 and an empty second line,
// so the parts stay in their places.
QString joined(const QStringList& parts) { return parts.join(kBreak); }

// Builds 32 cells in the order of receiptColumns, those under columns of width 0 included. The
// fifth joins bill type, year and number: RM, 2526 and 17 give RM/2526/17. The two registers
// differ in the last cell alone, remark for a return and regno for a receipt.
QStringList receiptOrReturnCells(const QVariantMap& r, int serial, bool isReturn)
{
    return {QString::number(serial),
            text(r, "divcd"),
            yearCode(r),
            whole(r, "vrno"),
            text(r, "billtype") + QLatin1Char('/') + yearCode(r) + QLatin1Char('/') + whole(r, "vrno"),
            shortDate(r, "vrdate"),
            joined({text(r, "billno"), shortDate(r, "billdt")}),
            joined({text(r, "ebillno"), shortDate(r, "ebilldt")}),
            text(r, "accode"),
            text(r, "fullname"),
            text(r, "stno"),
            text(r, "hsncode"),
            text(r, "itmcd"),
            text(r, "itmnm"),
            text(r, "ipack"),
            text(r, "batch"),
            joined({text(r, "mfg"), kRule, text(r, "exp")}),
            qty(r, "dqty"),
            qty(r, "qty"),
            qty(r, "rate"),
            qty(r, "frgrate"),
            qty(r, "othrate"),
            qty(r, "lprate"),
            amount(r, "gross_amt"),
            amount(r, "igstp"),
            amount(r, "igstr"),
            amount(r, "sgstp"),
            amount(r, "sgstr"),
            amount(r, "cgstp"),
            amount(r, "cgstr"),
            amount(r, "net_amt"),
            isReturn ? text(r, "remark") : text(r, "regno")};
}

// The first columns of the material inward and partywise registers, up to the document quantity.
QStringList inwardLeadingCells(const QVariantMap& r, int serial)
{
    return {QString::number(serial),
            text(r, "divcd"),
            yearCode(r),
            whole(r, "vrno"),
            text(r, "divcd") + QLatin1Char('/') + yearCode(r) + QLatin1Char('/') + whole(r, "vrno"),
            shortDate(r, "vrdate"),
            text(r, "hsncode"),
            text(r, "itmcd"),
            text(r, "itmnm"),
            text(r, "batch"),
            joined({text(r, "mfg"), kRule, text(r, "exp")}),
            qty(r, "dqty")};
}

QStringList inwardCells(const QVariantMap& r, int serial)
{
    // whole would turn a null into 0, so a line without a test request is recognised first and its
    // cell left blank.
    const QVariant trNo = r.value(QStringLiteral("trno"));
    return inwardLeadingCells(r, serial) + QStringList{
            joined({qty(r, "qty"), kRule, text(r, "dpack")}),
            joined({text(r, "billno"), shortDate(r, "billdt")}),
            joined({text(r, "ebillno"), shortDate(r, "ebilldt")}),
            text(r, "accode"),
            joined({text(r, "fullname"), kLongRule, text(r, "mfgnm")}),
            trNo.isNull() ? QString() : whole(r, "trno"),
            whole(r, "srnno"),
            joined({text(r, "arno"), kRule, shortDate(r, "ardt")}),
            text(r, "regno")};
}

// Adds eight cells to the twelve shared ones, 20 in all. The last is empty yet must stay, since it
// fills the place of the Remark column.
QStringList partywiseCells(const QVariantMap& r, int serial)
{
    return inwardLeadingCells(r, serial) + QStringList{
            qty(r, "qty"),
            joined({text(r, "billno"), shortDate(r, "billdt")}),
            joined({text(r, "ebillno"), shortDate(r, "ebilldt")}),
            text(r, "accode"),
            text(r, "fullname"),
            whole(r, "srnno"),
            text(r, "arno"),
            QString()};
}

// The test request of a line: the earliest request raised for its material, batch, bill type and
// receipt note, read with the line.
const char* kRequestOfLine =
    "(SELECT T.reqno FROM testreqgen T WHERE T.ItmCD = M.ItmCD AND T.batch = M.Batch AND T.billtype = M.BillType "
    "AND T.srnno = M.SRNNo AND T.srndt = M.SRNDt ORDER BY T.reqdt, T.reqno LIMIT 1) AS TRNo";

// The view is chosen from two fixed names before it goes into the SQL text. Values from the screen
// are bound, and must stand in the order of the question marks.
QList<QVariantMap> linesOf(Db& db, RegisterKind kind, const RegisterSelection& s, const QString& division)
{
    const QString order = QStringLiteral(" ORDER BY M.VrNo, M.BillType, M.DepCD, M.Sr");
    switch (kind) {
    case RegisterKind::GoodsReceipt:
    case RegisterKind::GoodsReturn: {
        const QString view = kind == RegisterKind::GoodsReceipt ? QStringLiteral("PlntInRegFView") : QStringLiteral("PlntRtnRegFView");
        return db.rows(QStringLiteral("SELECT M.* FROM %1 M WHERE M.BillType = ? AND M.DivCD = ? AND M.VRDate BETWEEN ? AND ?").arg(view) + order,
                       {s.billType, division, s.from, s.to});
    }
    case RegisterKind::MaterialInward: {
        // The subquery gives at most one request, so a line with several requests still appears
        // once. A line without a match gets a null TRNo, which inwardCells shows as blank.
        const QString select = QStringLiteral("SELECT M.*, ") + QString::fromLatin1(kRequestOfLine) +
                               QStringLiteral(" FROM PlntInRegSView M WHERE M.BillType = ? AND M.DivCD = ? AND ");
        // A voucher range replaces the period: with 10 to 20 the dates are not looked at. One
        // number alone would also take this branch, but ShowRegister refuses that beforehand.
        if (s.fromVoucher != 0 || s.toVoucher != 0)
            return db.rows(select + QStringLiteral("M.VrNo >= ? AND M.VrNo <= ?") + order,
                           {s.billType, division, s.fromVoucher, s.toVoucher});
        return db.rows(select + QStringLiteral("M.VRDate BETWEEN ? AND ?") + order, {s.billType, division, s.from, s.to});
    }
    case RegisterKind::Partywise:
        // Bill type is not tested, because the partywise screen has no box for it; a supplier's
        // lines of different bill types come together.
        return db.rows(QStringLiteral("SELECT M.* FROM PlntInRegSView M WHERE M.Accode = ? AND M.DivCD = ? AND M.VRDate BETWEEN ? AND ?") + order,
                       {s.supplier, division, s.from, s.to});
    }
    return {};
}

// Positions in receiptColumns counted from 0: 13 is Material and 15 is Batch No. A column inserted
// before them moves them, and these numbers must follow.
constexpr int kReceiptMaterialColumn = 13, kReceiptBatchColumn = 15;

// Entries without a heading, such as the supplier and material codes, have width 0 but keep the
// place of their cell. For a return two headings change: Document Qty becomes Act.Rec.Qty and
// Received Qty becomes Return Qty.
QList<RegisterColumn> receiptColumns(bool isReturn)
{
    return {{QStringLiteral("Sr. No."), 500},
            {QString(), 0},
            {QStringLiteral("A/c Yr"), 0},
            {QStringLiteral("Vr.No"), 0},
            {QStringLiteral("Vou.No"), 1400},
            {QStringLiteral("Received Dt."), 1000},
            {QStringLiteral("Inv. No. & Dt."), 1500},
            {QStringLiteral("GST_Inv. No. & Dt."), 1500},
            {QString(), 0},
            {QStringLiteral("Supplier's  Name"), 3500},
            {QStringLiteral("GST No"), 2000, true},
            {QStringLiteral("HSN_Code"), 1500},
            {QString(), 0},
            {QStringLiteral("Material"), 3500},
            {QStringLiteral("Pack"), 800},
            {QStringLiteral("Batch No."), 1500, true},
            {QStringLiteral("Mfg.Dt. & Exp.Dt"), 800},
            {isReturn ? QStringLiteral("Act.Rec.Qty") : QStringLiteral("Document Qty"), 1200},
            {isReturn ? QStringLiteral("Return Qty") : QStringLiteral("Received Qty"), 1200},
            {QStringLiteral("Rate"), 1200},
            {QStringLiteral("Freight_Rt."), 1200},
            {QStringLiteral("Oth_Chg_Rt"), 1200},
            {QStringLiteral("Landed_Rt"), 1200},
            {QStringLiteral("Amt."), 1800},
            {QStringLiteral("IGST %"), 800},
            {QStringLiteral("IGST Rs."), 1200},
            {QStringLiteral("SGST %"), 800},
            {QStringLiteral("SGST Rs."), 1200},
            {QStringLiteral("CGST %"), 800},
            {QStringLiteral("CGST Rs."), 1200},
            {QStringLiteral("Net Amt."), 1800},
            {QStringLiteral("Remark"), 1500}};
}

} // namespace

namespace {
// Declared ahead because registerLayout calls it before its definition further down; the unnamed
// namespace blocks of one file are the same namespace, so both name one function.
RegisterLayout layoutOf(RegisterKind kind);
} // namespace

RegisterLayout registerLayout(RegisterKind kind)
{
    RegisterLayout layout = layoutOf(kind);
    // Quantities with three decimals, rates, amounts and taxes with two.
    for (RegisterColumn& c : layout.columns) {
        const QString& h = c.heading;
        // The format hangs on the end of the heading text: Act.Rec.Qty gets 3, Landed_Rt and IGST
        // % get 2, and Batch No. matches nothing and keeps its default. Rewording a heading can
        // therefore change how its figures are shown.
        if (h.endsWith(QLatin1String("Qty")))
            c.decimals = 3;
        else if (h == QLatin1String("Rate") || h.endsWith(QLatin1String("_Rt.")) || h.endsWith(QLatin1String("_Rt"))
                 || h.endsWith(QLatin1String("Amt.")) || h.endsWith(QLatin1String("Rs.")) || h.endsWith(QLatin1String("%")))
            c.decimals = 2;
    }
    // The number, voucher, date, material and batch of a receipt line; the number, date, material and
    // batch of an inward line.
    const bool receipt = kind == RegisterKind::GoodsReceipt || kind == RegisterKind::GoodsReturn;
    // Six columns reach Received Dt. at position 5 of a receipt line; ten reach Batch No. at
    // position 9 of an inward line. On a receipt the material and batch stand farther right, so
    // they are named separately.
    layout.frozenColumns = receipt ? 6 : 10;
    if (receipt)
        layout.frozenMore = {kReceiptMaterialColumn, kReceiptBatchColumn};
    return layout;
}

namespace {
// The number after the columns is divisionColumn, where fillRegister writes a division's heading
// text: 9 is the supplier's name in the receipt and return layouts, 8 the material in the inward
// ones. It should stay on a wide column, as one of width 0 leaves the heading no room.
RegisterLayout layoutOf(RegisterKind kind)
{
    switch (kind) {
    case RegisterKind::GoodsReceipt:
        return {QStringLiteral("Goods Receipt Register"), receiptColumns(false), 9, GridExportKind::GoodsReceiptRegister};
    case RegisterKind::GoodsReturn:
        return {QStringLiteral("Goods Return Register"), receiptColumns(true), 9, GridExportKind::GoodsReturnRegister};
    case RegisterKind::MaterialInward:
        return {QStringLiteral("Material Inward Register"),
                {{QStringLiteral("Sr. No."), 500},
                 {QString(), 0},
                 {QStringLiteral("A/c Yr"), 0},
                 {QStringLiteral("Vr.No"), 0},
                 {QStringLiteral("Vou.No"), 0},
                 {QStringLiteral("Received Dt."), 900},
                 {QStringLiteral("HSN_Code"), 0},
                 {QString(), 0},
                 {QStringLiteral("Material"), 3500},
                 {QStringLiteral("Batch No."), 1500, true},
                 {QStringLiteral("Mfg.Dt. & Exp.Dt"), 800},
                 {QStringLiteral("Document Qty"), 1500},
                 {QStringLiteral("Received Qty"), 1500},
                 {QStringLiteral("Challan/ Inv. No. & Dt."), 2500},
                 {QStringLiteral("Ex. Inv. No. & Dt."), 2500},
                 {QString(), 0},
                 {QStringLiteral("Supplier's  Name\nManufacturer's Name"), 3500},
                 {QStringLiteral("T.R. No."), 900},
                 {QStringLiteral("SRN No."), 900},
                 {QStringLiteral("A.R. No. & A.R. Dt."), 1500},
                 {QStringLiteral("Remark"), 1500}},
                8, GridExportKind::PurchaseRegister};
    case RegisterKind::Partywise:
        return {QStringLiteral("Partywise Material Inward Register"),
                {{QStringLiteral("Sr. No."), 500},
                 {QString(), 0},
                 {QStringLiteral("A/c Yr"), 0},
                 {QStringLiteral("Vr.No"), 0},
                 {QStringLiteral("Vou.No"), 0},
                 {QStringLiteral("Received Dt."), 900},
                 {QStringLiteral("HSN_Code"), 1500},
                 {QString(), 0},
                 {QStringLiteral("Material"), 3500},
                 {QStringLiteral("Batch No."), 1500, true},
                 {QStringLiteral("Mfg.Dt. & Exp.Dt"), 800},
                 {QStringLiteral("Document Qty"), 1200},
                 {QStringLiteral("Received Qty"), 1200},
                 {QStringLiteral("Challan/ Inv. No. & Dt."), 1500},
                 {QStringLiteral("Ex. Inv. No. & Dt."), 1500},
                 {QString(), 0},
                 {QStringLiteral("Manufacturer's Name\nSupplier's  Name"), 3500},
                 {QStringLiteral("SRN No."), 900},
                 {QStringLiteral("A.R. No."), 900},
                 {QStringLiteral("Remark"), 1500}},
                8, GridExportKind::PurchaseRegister};
    }
    return {};
}
} // namespace

// An empty side takes the other's code, so empty and 03 become 03 to 03. Two empty sides stay
// empty, which means no limit.
void completeDivisionRange(QString& fromDivision, QString& toDivision)
{
    fromDivision = fromDivision.trimmed();
    toDivision = toDivision.trimmed();
    if (fromDivision.isEmpty())
        fromDivision = toDivision;
    else if (toDivision.isEmpty())
        toDivision = fromDivision;
}

QList<QPair<QString, QString>> registerDivisions(Db& db, const QString& fromDivision, const QString& toDivision)
{
    // Completing a full range again changes nothing, and a caller may pass one side alone. A from
    // above to finds no division, so the register comes out empty.
    QString from = fromDivision, to = toDivision;
    completeDivisionRange(from, to);
    const QList<QVariantMap> rows =
        from.isEmpty() ? db.rows(QStringLiteral("SELECT DivCD, Divnm FROM MstDiv ORDER BY DivCD"))
                       : db.rows(QStringLiteral("SELECT DivCD, Divnm FROM MstDiv WHERE DivCD >= ? AND DivCD <= ? ORDER BY DivCD"),
                                 {from, to});
    QList<QPair<QString, QString>> out;
    for (const QVariantMap& r : rows)
        out.append({text(r, "divcd"), text(r, "divnm")});
    return out;
}

// An empty text means accepted: both numbers are given or both are 0, and in the second case
// linesOf goes by the dates.
QString voucherRangeMessage(int fromVoucher, int toVoucher)
{
    if (fromVoucher != 0 && toVoucher == 0)
        return QStringLiteral("Fillup To Vou. No.");
    if (fromVoucher == 0 && toVoucher != 0)
        return QStringLiteral("Fillup From Vou. No.");
    return {};
}

// The first of April of the year in the first four characters: a text starting with 2025 gives 1
// April 2025. Without a number there toInt gives 0 and the date is invalid, as QDate has no year
// 0.
QDate registerDefaultFrom(const QString& curYear)
{
    return QDate(curYear.left(4).toInt(), 4, 1);
}

QString registerDivisionText(const QString& fromDivision, const QString& toDivision)
{
    if (fromDivision.isEmpty() && toDivision.isEmpty())
        return QStringLiteral("All Division");
    return fromDivision + QLatin1Char('-') + toDivision;
}

// One query finds the divisions and one more runs for each of them. A division gets its heading
// row even when it has no lines. After a database error the rows gathered so far are lost, since
// the list is returned only at the end.
QList<RegisterRow> fillRegister(Db& db, RegisterKind kind, const RegisterSelection& selection, const std::function<void()>& tick)
{
    const RegisterLayout layout = registerLayout(kind);
    const int columns = int(layout.columns.size());
    QList<RegisterRow> out;
    for (const auto& [code, name] : registerDivisions(db, selection.fromDivision, selection.toDivision)) {
        // Called before a division's query and again before each of its lines, so the caller's
        // progress box is refreshed during a long fill; an empty function is allowed.
        if (tick)
            tick();
        RegisterRow heading{true, QStringList()};
        // The heading needs its empty cells first, because writing through the index at
        // divisionColumn requires that position to exist.
        for (int c = 0; c < columns; ++c)
            heading.cells << QString();
        heading.cells[layout.divisionColumn] = code + QLatin1Char('-') + name;
        out.append(heading);
        // Numbering starts again in each division and skips the heading row, so a division's first
        // line is 1.
        int serial = 0;
        for (const QVariantMap& r : linesOf(db, kind, selection, code)) {
            if (tick)
                tick();
            ++serial;
            switch (kind) {
            case RegisterKind::GoodsReceipt: out.append({false, receiptOrReturnCells(r, serial, false)}); break;
            case RegisterKind::GoodsReturn: out.append({false, receiptOrReturnCells(r, serial, true)}); break;
            case RegisterKind::MaterialInward: out.append({false, inwardCells(r, serial)}); break;
            case RegisterKind::Partywise: out.append({false, partywiseCells(r, serial)}); break;
            }
        }
    }
    return out;
}

} // namespace tarex
