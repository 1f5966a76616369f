/*
 * Loads, checks and saves goods receipt notes: the header in PurMPlnt, the lines in PurDPlnt, the
 * reference rows in invref and the quantities in the stock lots. A save works on a copy of the
 * note: it normalises the key texts, settles the number, checks the lines against the stored ones,
 * works the amounts out again and only then writes. A modification first takes the old lines'
 * quantities back out of their lots and then books its lines the way a new note does. Notes before
 * GST take their own branch for taxes, charges and closing stock. The functions on plain headers
 * and lines take the column table as a parameter and know nothing of receipts.
 */
#include "receipt/ReceiptStore.h"
#include "frame/DateBox.h" // dateParam
#include "catalog/MonthYear.h"
#include "catalog/Numbering.h"
#include "catalog/Session.h"
#include "catalog/Values.h"
#include "masters/MasterRules.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptTables.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace tarex {

namespace {

// The note's number and voucher date are part of the key, so one material and batch received on
// two notes makes two lots. The expiry month stands before the manufacturing month. rewrite builds
// the same key from the stored columns, so a change of fields or order here must be made there
// too.
LotKey lotOf(const QString& site, int number, const QDate& voucherDate, const ReceiptLine& l)
{
    return {site, l.itemCode, l.mfgCode, l.batch, l.exp, l.mfg, number, voucherDate, l.arNo, l.arDate};
}

// The key texts as the screen gives them: no blanks around them, codes and batch in upper case. Done
// once before the checks, so that every row written and every lot looked up names them alike.
void normaliseKeys(GoodsReceipt& n)
{
    normaliseHeaderKeys(n);
    for (ReceiptLine& l : n.lines) {
        l.itemCode = l.itemCode.trimmed().toUpper();
        l.batch = l.batch.trimmed().toUpper();
        l.mfg = l.mfg.trimmed();
        l.exp = l.exp.trimmed();
        // Trimmed but not put in upper case: carriedLines and sameReceiptLot compare A.R. numbers
        // with their case, so "a/1" and "A/1" are two different lots.
        l.arNo = l.arNo.trimmed();
    }
}

// The texts a save looks rows up by, checked before the first look-up: one that no catalog can keep
// (a NUL) is refused naming its field, never passed to a driver.
void checkKeyTexts(const GoodsReceipt& n)
{
    const ColumnTable& h = receiptHeaderColumns();
    for (const auto& [column, value] : {std::pair{"DivCD", n.division}, {"BillType", n.billType}, {"Accode", n.supplier}})
        checkText(h.column(QString::fromLatin1(column)).field(), value, 0);
    const ColumnTable& d = receiptLineColumns();
    for (const ReceiptLine& l : n.lines)
        for (const auto& [column, value] :
             {std::pair{"ItmCD", l.itemCode}, {"Batch", l.batch}, {"Exp", l.exp}, {"Mfg", l.mfg}, {"ARNo", l.arNo}})
            checkText(d.column(QString::fromLatin1(column)).field(), value, 0);
}

// The filter of one note's rows in PurMPlnt, PurDPlnt and invref, with its parameters.
const QString kNoteWhere = QStringLiteral("DivCD = ? AND billtype = ? AND AcYr = ? AND VRNo = ? AND DepCD = ?");

// The taxes of a note before GST (0 on a GST note). The kind itself (PreGST) is written once, with the
// new note's row, and never changed by a modification.
void setPreGstTaxes(RowValues& v, const GoodsReceipt& n)
{
    // A GST note writes zeros here even when its taxes still hold typed figures, so those never
    // reach the row.
    const PreGstTaxes t = n.preGst ? n.taxes : PreGstTaxes{};
    v.set("Tot_ExcR", t.excise)
        .set("Tot_EducR", t.educationCess)
        .set("Tot_OEducR", t.otherEducationCess)
        .set("Tot_CstAmt", t.cst)
        .set("Tot_VatAmt", t.vat);
}

// A lock that is not a clear 0 counts as set.
bool lockedLine(const RowReader& r) { return r.isNull("altlock") || r.whole("altlock") != 0; }

} // namespace

// "RM" gives "RM/0".
QString untestedArNo(const QString& billType) { return billType + QStringLiteral("/0"); }

namespace {
// A note before GST: line amounts without GST, the typed taxes, no charges spread into the lines.
void computePreGstFigures(GoodsReceipt& note, bool lineAmountsToo)
{
    QList<double> amounts;
    for (ReceiptLine& l : note.lines) {
        // The GST rates are emptied on both paths, so a line of such a note is written without GST
        // percentages whatever it held before.
        l.gst = {};
        // load comes here with false and keeps each amount as it was stored; save comes with true
        // and has the amount worked out again from rate and quantity.
        if (lineAmountsToo)
            l.amounts = computeLineAmounts(l.rate, l.qty, {});
        l.charges = {};
        amounts << l.amounts.amount;
    }
    note.totals = computePreGstTotals(amounts, note.taxes, note.freightType, note.freight, note.other);
}
} // namespace

void computeReceiptTotals(GoodsReceipt& note)
{
    if (note.preGst)
        computePreGstFigures(note, false);
    else
        computeNoteFigures(note, false);
}

void computeReceiptAmounts(GoodsReceipt& note)
{
    if (note.preGst)
        computePreGstFigures(note, true);
    else
        computeNoteFigures(note, true);
}

// Division and bill type go to upper case, while the supplier code keeps its case. checkNoteHeader
// compares the bill type exactly, so " rm" is accepted only once it has passed through here.
void normaliseHeaderKeys(NoteHeader& n)
{
    n.division = n.division.trimmed().toUpper();
    n.billType = n.billType.trimmed().toUpper();
    n.supplier = n.supplier.trimmed();
}

// Only the first two digits of the code are read. With today in 2025, 2425 gives 1 April 2024 to
// 31 March 2025; 9900 first gives 2099, which is more than 50 years ahead, so it becomes 1999 and
// runs to 31 March 2000.
std::pair<QDate, QDate> financialYear(int yearCode)
{
    const int first = yearCode / 100;
    const int century = QDate::currentDate().year() / 100 * 100;
    int year = century + first;
    if (year > QDate::currentDate().year() + 50)
        year -= 100;
    return {QDate(year, 4, 1), QDate(year + 1, 3, 31)};
}

// The reverse of financialYear, with the year starting in April: 15 February 2025 gives 2425 and 2
// April 2025 gives 2526. The second half wraps at the century, so February 2000 gives 9900. An
// invalid date gives 0.
int yearCodeOf(const QDate& date)
{
    if (!date.isValid())
        return 0;
    const int first = date.month() >= 4 ? date.year() : date.year() - 1;
    return (first % 100) * 100 + (first + 1) % 100;
}

// Tells for each line whether it stands in the stored note unchanged, wherever it stood there.
// Material, manufacturer, batch, months, quantities, A.R. number and date and sample number
// decide; rate and GST do not take part. With nothing stored, no line is carried.
QList<bool> carriedLines(const QList<ReceiptLine>& lines, const QList<ReceiptLine>& stored)
{
    // Quantities are compared after rounding, so a difference that roundQty drops does not turn a
    // stored line into a new one.
    const auto same = [](const ReceiptLine& a, const ReceiptLine& b) {
        return a.itemCode.trimmed().compare(b.itemCode.trimmed(), Qt::CaseInsensitive) == 0
               && a.batch.trimmed().compare(b.batch.trimmed(), Qt::CaseInsensitive) == 0
               && a.mfgCode == b.mfgCode && a.mfg.trimmed() == b.mfg.trimmed() && a.exp.trimmed() == b.exp.trimmed()
               && roundQty(a.qty) == roundQty(b.qty) && roundQty(a.docQty) == roundQty(b.docQty)
               && a.arNo.trimmed() == b.arNo.trimmed() && a.arDate == b.arDate && a.sampleNo == b.sampleNo;
    };
    QList<bool> carried(lines.size(), false);
    QList<bool> taken(stored.size(), false);
    for (int i = 0; i < lines.size(); ++i)
        for (int j = 0; j < stored.size(); ++j)
            if (!taken[j] && same(lines[i], stored[j])) {
                // A stored line is used up by its first match: if two equal lines are entered and
                // one such line was stored, the first is carried and the second counts as entered
                // now.
                carried[i] = taken[j] = true;
                break;
            }
    return carried;
}

// Returns the first fault found, in the order date, supplier, bill type, freight, other charges.
// The -1 says that the fault lies in the header and not on a line. Both end days of the year are
// accepted.
ReceiptCheck checkNoteHeader(const NoteHeader& note, const QDate& firstDay, const QDate& lastDay)
{
    using F = ReceiptCheck::Field;
    if (!note.voucherDate.isValid() || note.voucherDate < firstDay || note.voucherDate > lastDay)
        return {F::VoucherDate, -1, QStringLiteral("Not Valid Date for Accounting Year selected..")};
    if (note.supplier.trimmed().isEmpty())
        return {F::Supplier, -1, QStringLiteral("First Fill up the A/c Name")};
    if (note.billType != QStringLiteral("RM") && note.billType != QStringLiteral("PM"))
        return {F::BillType, -1, QStringLiteral("Please Select BillType")};
    if (const QString m = figuresFault({{"Freight + Insurance + Other Charges", note.freight, kMaxAmount}}); !m.isEmpty())
        return {F::Freight, -1, m};
    // The sign is tested on the rounded figure, so a negative so small that it rounds to zero
    // passes.
    if (roundAmount(note.freight) < 0)
        return {F::Freight, -1, QStringLiteral("Freight + Insurance + Other Charges should not be negative")};
    // No test of the sign follows here, because this figure may be added or taken off.
    if (const QString m = figuresFault({{"Other +/-", note.other, kMaxAmount}}); !m.isEmpty())
        return {F::Other, -1, m};
    return {};
}

// Compares the parts of the lot key that a line brings itself. Site, note number and voucher date
// are left out because both lines belong to one note, and quantities because they are no part of a
// lot's identity.
bool sameReceiptLot(const ReceiptLine& a, const ReceiptLine& b)
{
    return a.itemCode.trimmed().compare(b.itemCode.trimmed(), Qt::CaseInsensitive) == 0
           && a.batch.trimmed().compare(b.batch.trimmed(), Qt::CaseInsensitive) == 0 && a.mfgCode == b.mfgCode
           && a.mfg.trimmed() == b.mfg.trimmed() && a.exp.trimmed() == b.exp.trimmed() && a.arNo.trimmed() == b.arNo.trimmed()
           && a.arDate == b.arDate;
}

// Checks the header, then the taxes of a note before GST, then the lines from the top, and returns
// the first fault with the index of its line. `stored` holds the lines as the database has them
// and is empty for a new note, so that every line is then checked in full.
ReceiptCheck checkReceipt(const GoodsReceipt& note, const QDate& firstDay, const QDate& lastDay,
                          const QList<ReceiptLine>& stored)
{
    const QList<bool> carried = carriedLines(note.lines, stored);
    using F = ReceiptCheck::Field;
    if (ReceiptCheck header = checkNoteHeader(note, firstDay, lastDay); !header.ok())
        return header;
    if (note.preGst) {
        const PreGstTaxes& t = note.taxes;
        if (const QString m = figuresFault({{"Excise", t.excise, kMaxAmount}, {"Edu. Cess", t.educationCess, kMaxAmount},
                                            {"Oth. Edu. Cess", t.otherEducationCess, kMaxAmount},
                                            {"C.S.T.", t.cst, kMaxAmount}, {"V.A.T.", t.vat, kMaxAmount}});
            !m.isEmpty())
            return {F::Taxes, -1, m};
    }
    for (int i = 0; i < note.lines.size(); ++i) {
        const ReceiptLine& l = note.lines[i];
        if (l.itemCode.trimmed().isEmpty())
            return {F::Line, i, QStringLiteral("Select Product")};
        // The limits hold for carried lines too, since a save works out and writes every line
        // again, also the untouched ones.
        if (const QString m = figuresFault({{"Rate", l.rate, kMaxRate}, {"Doc.Qty", l.docQty, kMaxQty},
                                            {"Rec.Qty", l.qty, kMaxQty}, {"SGST", l.gst.sgst, kMaxPercent},
                                            {"CGST", l.gst.cgst, kMaxPercent}, {"IGST", l.gst.igst, kMaxPercent},
                                            {"Assay", l.assay, kMaxPercent}, {"LOD/Water", l.lodWat, kMaxPercent},
                                            {"Extra", l.extra, kMaxPercent}});
            !m.isEmpty())
            return {F::Line, i, QStringLiteral("Line %1: %2").arg(i + 1).arg(m)};
        // One lot, one line: the lot's test request and release take the whole line, and a release
        // renames the lot (its A.R. number is part of its key), so a lot cannot take two reports.
        for (int j = 0; j < i; ++j)
            if (sameReceiptLot(note.lines[j], l))
                return {F::Line, i,
                        QStringLiteral("Lines %1 and %2 are one stock lot (material %3, batch %4, months %5 and %6): enter its "
                                       "whole quantity on one line.")
                            .arg(j + 1)
                            .arg(i + 1)
                            .arg(l.itemCode.trimmed().toUpper(), l.batch.trimmed().toUpper(), l.mfg.trimmed(), l.exp.trimmed())};
        // A line that was stored like this skips the tests below, so an old note can still be
        // modified when one of its untouched lines would not pass them today, for example for want
        // of an A.R. date.
        if (carried[i])
            continue;
        // Rounded as a quantity and not as an amount, because rates are read from the database
        // with the quantity decimals too (see readNoteLine).
        if (roundQty(l.rate) < 0)
            return {F::Line, i, QStringLiteral("Line %1: Rate should not be negative").arg(i + 1)};
        if (roundAmount(l.gst.sgst) < 0 || roundAmount(l.gst.cgst) < 0 || roundAmount(l.gst.igst) < 0)
            return {F::Line, i, QStringLiteral("Line %1: GST % should not be negative").arg(i + 1)};
        if (const MonthYearFault fault = checkMonthYears(l.mfg.trimmed(), l.exp.trimmed()); fault != MonthYearFault::None)
            return {F::Line, i, QStringLiteral("Line %1: %2").arg(i + 1).arg(monthYearMessage(fault))};
        if (roundQty(l.qty) < 0)
            return {F::Line, i, QStringLiteral("Qty should not be negative")};
        // Tested after rounding, so a quantity too small to survive roundQty is refused as zero.
        // The document quantity below may be zero; only the received one must be above it.
        if (roundQty(l.qty) == 0)
            return {F::Line, i, QStringLiteral("Qty should not be zero")};
        if (roundQty(l.docQty) < 0)
            return {F::Line, i, QStringLiteral("Doc.Qty should not be negative")};
        // The A.R. date is part of the lot's key, so a line without one could not name its lot
        // properly.
        if (!l.arDate.isValid())
            return {F::Line, i, QStringLiteral("Line %1 has no A.R. date.").arg(i + 1)};
    }
    return {};
}

// Leaves the totals alone: load has them worked out once the lines are read, from the freight
// type, freight and other charges taken here. The Add and Mod stamps are kept as plain text.
void readNoteHeader(const RowReader& h, NoteHeader& n)
{
    n.division = h.text("divcd");
    n.billType = h.text("billtype");
    n.number = h.whole("vrno");
    n.site = h.text("depcd");
    n.voucherDate = h.date("vrdate");
    n.billNo = h.text("billno");
    n.billDate = h.date("billdt");
    n.exciseBillNo = h.text("ebillno");
    n.exciseBillDate = h.date("ebilldt");
    n.supplier = h.text("accode");
    // Anything but "C" is read as "V", so an empty or unknown tax type also becomes "V".
    n.taxType = h.text("taxtype") == QStringLiteral("C") ? QStringLiteral("C") : QStringLiteral("V");
    n.gateEntryNo = h.text("regno");
    n.receivedBy = h.text("recn");
    n.lrNo = h.text("lrno");
    n.transport = h.whole("tsr", kNoneCode);
    n.remark = h.text("msg");
    n.freightType = freightTypeFromCode(h.text("freighttype"));
    n.freight = h.amount("freight_amt");
    n.other = h.amount("othpm_amt");
    n.addedBy = h.text("add_by");
    n.addedAt = h.text("add_dt");
    n.modifiedBy = h.text("mod_by");
    n.modifiedAt = h.text("mod_dt");
}

// Holds just the header columns that a new note and a modified one both write. Key, voucher date
// and entry stamp are left to newNoteHeaderValues, so an update built from this cannot change
// them. Freight and other charges are taken from the totals and not from the typed fields, so the
// totals must have been worked out before the call.
RowValues noteHeaderValues(const ColumnTable& table, const NoteHeader& n)
{
    const NoteTotals& t = n.totals;
    RowValues v(table);
    v.set("Accode", n.supplier)
        .set("BillNo", n.billNo)
        .set("BillDt", n.billDate)
        .set("EBillNo", n.exciseBillNo)
        .set("EBillDt", n.exciseBillDate)
        .set("RegNo", n.gateEntryNo)
        .set("ROP", "")
        .set("TaxType", n.taxType)
        .set("RecN", n.receivedBy)
        .set("LRNo", n.lrNo)
        .set("TSr", n.transport)
        .set("MSG", n.remark)
        .set("Tot_GrossAmt", t.gross)
        .set("Tot_IGstAmt", t.igst)
        .set("Tot_CGstAmt", t.cgst)
        .set("Tot_SGstAmt", t.sgst)
        .set("FreightType", freightTypeCode(n.freightType))
        .set("Freight_Amt", t.freight)
        .set("OthPM_Amt", t.other)
        .set("Freight_SGST", t.freightRates.sgst)
        .set("Freight_CGST", t.freightRates.cgst)
        .set("Freight_IGST", t.freightRates.igst)
        .set("Net_Amt", t.net);
    return v;
}

// The LEFT JOIN keeps a line whose material is no longer in the master. The m_ aliases keep the
// master's columns apart from the line's own, above all the two ItmCD. The parameters are expected
// in the order of kNoteWhere, so load can use one key list for header and lines.
QString noteLinesSql(const ColumnTable& table)
{
    return QStringLiteral("SELECT %1, i.ItmNM AS m_itmnm, i.IPack AS m_ipack, i.DAct AS m_dact, i.ItmCD AS m_itmcd "
                          "FROM %2 d LEFT JOIN MstItem i ON i.ItmCD = d.ItmCD WHERE d.DivCD = ? AND d.billtype = ? "
                          "AND d.AcYr = ? AND d.VRNo = ? AND d.DepCD = ? ORDER BY d.Sr")
        .arg(table.selectList(QStringLiteral("d")), table.name());
}

void readNoteLine(const RowReader& r, NoteLine& l)
{
    l.sr = r.whole("sr");
    l.itemCode = r.text("itmcd");
    l.hsnCode = r.text("hsncd");
    l.mfgCode = r.whole("mfgcd", kNoneCode);
    l.partyCode = r.whole("partycd", kNoneCode);
    l.batch = r.rawText("batch");
    l.mfg = r.text("mfg");
    l.exp = r.text("exp");
    l.rate = r.qty("rate");
    l.docQty = r.qty("dqty");
    l.qty = r.qty("qty");
    l.gst = {r.amount("sgstp"), r.amount("cgstp"), r.amount("igstp")};
    l.amounts = {r.amount("gross_amt"), r.amount("sgstr"), r.amount("cgstr"), r.amount("igstr")};
    l.remark = r.text("remark");
    l.arNo = r.text("arno");
    l.arDate = r.date("ardt");
    l.assay = r.amount("assay");
    l.lodWat = r.amount("lodwat");
    l.extra = r.amount("extra");
    l.ownMaterial = r.whole("omat") != 0;
    l.itemName = r.text("m_itmnm");
    l.pack = r.text("m_ipack");
    // A missing m_itmcd means that the join found no material; such a line is shown as inactive,
    // just like one whose material is switched off.
    l.itemInactive = r.isNull("m_itmcd") || r.whole("m_dact") != 0;
}

// Writes the columns common to note lines and returns `d`, so that the caller can chain its own.
// The three charge rates come from l.charges and the amounts from l.amounts, so both must be
// worked out before this is called.
RowValues& setNoteLineValues(RowValues& d, const NoteLine& l)
{
    return d.set("Sr", l.sr)
        .set("ItmCD", l.itemCode)
        .set("HSNCD", l.hsnCode)
        .set("MfgCD", l.mfgCode)
        .set("PartyCD", l.partyCode)
        .set("Batch", l.batch)
        .set("Exp", l.exp)
        .set("Mfg", l.mfg)
        .set("Rate", l.rate)
        .set("FrgRate", l.charges.freightPerUnit)
        .set("OthRate", l.charges.otherPerUnit)
        .set("LPRate", l.charges.landedRate)
        .set("DQty", l.docQty)
        .set("Qty", l.qty)
        .set("Gross_Amt", l.amounts.amount)
        .set("ARNo", l.arNo)
        .set("ARDt", l.arDate)
        .set("Assay", l.assay)
        .set("LodWat", l.lodWat)
        .set("Extra", l.extra)
        .set("Remark", l.remark)
        .set("SGstP", l.gst.sgst)
        .set("SGstR", l.amounts.sgst)
        .set("CGstP", l.gst.cgst)
        .set("CGstR", l.amounts.cgst)
        .set("IGstP", l.gst.igst)
        .set("IGstR", l.amounts.igst)
        .set("OMat", l.ownMaterial);
}

// For the first insert only: adds the key, the voucher date and the entry stamp to the common
// columns, so number, addedBy and addedAt must be set already. The five taxes from before GST
// start at 0, and a receipt sets them again through setPreGstTaxes.
RowValues newNoteHeaderValues(const ColumnTable& table, const NoteHeader& n, int trnType, int yearCode)
{
    RowValues v = noteHeaderValues(table, n);
    v.set("TrnType", trnType)
        .set("DivCD", n.division)
        .set("AcYr", yearCode)
        .set("VRNo", n.number)
        .set("VRDate", n.voucherDate)
        .set("BillType", n.billType)
        .set("Tot_ExcR", 0)
        .set("Tot_EducR", 0)
        .set("Tot_OEducR", 0)
        .set("Tot_CstAmt", 0)
        .set("Tot_VatAmt", 0)
        .set("Add_By", n.addedBy)
        .set("Add_Dt", n.addedAt)
        .set("DepCD", n.site);
    return v;
}

ReceiptStore::ReceiptStore(Db& db, const QString& site, int yearCode, const QString& user)
    : VoucherStore(db, site, yearCode, user, QStringLiteral("PurMPlnt"), kReceiptTrnType)
{
}

ReceiptStore ReceiptStore::forSession() { return sessionStore<ReceiptStore>(); }

// Finds the note within the store's own year and site, and returns nothing when there is no header
// row. The literal TrnType 10 here and in rewrite must stay equal to kReceiptTrnType, which the
// inserts write.
std::optional<GoodsReceipt> ReceiptStore::load(const QString& division, const QString& billType, int number)
{
    const QVariantList key{textParam(division), textParam(billType), m_yearCode, number, textParam(m_site)};
    const QVariantMap head = m_db.row(receiptHeaderColumns().selectSql(QStringLiteral("TrnType = 10 AND ") + kNoteWhere), key);
    if (head.isEmpty())
        return std::nullopt;

    const RowReader h(head);
    GoodsReceipt n;
    readNoteHeader(h, n);
    // Must be known before the totals are worked out below, because it picks the branch they take.
    n.preGst = h.whole("pregst") != 0;
    if (n.preGst)
        n.taxes = {h.amount("tot_excr"), h.amount("tot_educr"), h.amount("tot_oeducr"), h.amount("tot_cstamt"),
                   h.amount("tot_vatamt")};

    // Every stored line, whether or not its material is still active.
    for (const QVariantMap& m : m_db.rows(noteLinesSql(receiptLineColumns()), key)) {
        const RowReader r(m);
        ReceiptLine l;
        readNoteLine(r, l);
        l.sampleNo = r.whole("smpno");
        l.sampleDate = r.date("smpdt");
        l.labels = r.whole("lblreq", 1);
        l.locked = lockedLine(r);
        l.closingQty = r.qty("clqty");
        n.lines.append(l);
    }
    // Totals only: the line amounts stay as stored, even where rate times quantity would give
    // another figure today.
    computeReceiptTotals(n);
    // The row version goes with the note to the screen and back, and rewrite hands it to
    // claimVoucher to notice that someone else has changed the note meanwhile.
    n.loaded = VoucherKey{n.division, n.billType, n.number, m_yearCode, h.whole("rowver")};
    return n;
}

// Answers from the locks as they were when the note was loaded; rewrite reads them again before it
// touches a lot. One locked line locks the whole note.
bool ReceiptStore::isLocked(const GoodsReceipt& note) const
{
    for (const ReceiptLine& l : note.lines)
        if (l.locked)
            return true;
    return false;
}

// Returns the note's number and throws DbError when the save is refused. The caller's note is
// replaced only at the very end, so a refused or failed save leaves it as it was typed.
int ReceiptStore::save(GoodsReceipt& note, const ModifyGrant& grant)
{
    GoodsReceipt work = note;
    work.site = m_site;
    normaliseKeys(work);
    checkKeyTexts(work);
    // 0 means a new note, which gets its number later, inside saveNumbered; any other number sends
    // the save to rewrite.
    work.number = numberToSave(work.loaded, work.division, work.billType, work.number, grant, kReceiptModifyTag);
    const auto [firstDay, lastDay] = financialYear(m_yearCode);
    // A modification carries the lines it did not touch as they were stored.
    QList<ReceiptLine> stored;
    // If the note cannot be found, `stored` stays empty and every line is checked as if entered
    // now.
    if (work.number != 0)
        if (const std::optional<GoodsReceipt> before = load(work.division, work.billType, work.number)) {
            // Comes before the checks, so that a note of the wrong kind is refused for that and
            // not for some fault on a line.
            refuseOtherKind(work, before->preGst);
            stored = before->lines;
        }
    const ReceiptCheck check = checkReceipt(work, firstDay, lastDay, stored);
    if (!check.ok())
        throw DbError(check.message);
    // A line entered now names a material of the master (a carried line may keep one removed since).
    const QList<bool> carried = carriedLines(work.lines, stored);
    // A set, so a material standing on three lines is asked for once. Both this set and the test
    // below pass the code through textParam, so the two sides compare in the same form.
    QSet<QString> entered;
    for (int i = 0; i < work.lines.size(); ++i)
        if (!carried[i])
            entered.insert(textParam(work.lines[i].itemCode).toString());
    QSet<QString> known;
    // When all lines are carried there is nothing to ask, and an IN list without entries would not
    // be a valid query.
    if (!entered.isEmpty())
        for (const QVariantMap& r : m_db.rows(QStringLiteral("SELECT ItmCD FROM MstItem WHERE ItmCD IN (%1)").arg(paramMarks(entered.size())),
                                              QVariantList(entered.cbegin(), entered.cend())))
            known.insert(r.value(QStringLiteral("itmcd")).toString());
    for (int i = 0; i < work.lines.size(); ++i)
        if (!carried[i] && !known.contains(textParam(work.lines[i].itemCode).toString()))
            throw DbError(QStringLiteral("Line %1: the material %2 is not in the material master. Nothing was saved.")
                              .arg(i + 1)
                              .arg(work.lines[i].itemCode));
    // The lines are numbered by their place in the list, whatever numbers they came with; loading
    // sorts by this column.
    for (int i = 0; i < work.lines.size(); ++i)
        work.lines[i].sr = i + 1;
    // Whatever amounts the screen had put in the lines are replaced here. It must come before the
    // writing, since insertLines takes the charges and the landed rate of each line from the
    // result.
    computeReceiptAmounts(work);

    const MasterRules::Stamp stamp = MasterRules::stampNow(m_db, m_user);
    int version = 0;
    if (work.number == 0) {
        work.addedBy = stamp.user;
        work.addedAt = stamp.at;
        // A line entered without a sample date takes the server's date of this save (before GST it
        // stays without one).
        const QDate serverToday = m_db.serverNow().date();
        for (ReceiptLine& l : work.lines)
            if (!l.sampleDate.isValid() && !work.preGst)
                l.sampleDate = serverToday;
        // `work` is captured by reference, so the number taken here reaches the header row, the
        // lines, the lot keys and the key put into `loaded` afterwards.
        saveNumbered(m_db, [&] {
            work.number = takeNumber(work.division, work.billType);
            RowValues v = newNoteHeaderValues(receiptHeaderColumns(), work, kReceiptTrnType, m_yearCode);
            setPreGstTaxes(v, work);
            v.set("PreGST", work.preGst ? 1 : 0);
            m_db.execCount(v.insertSql(), v.values());
            insertLines(work);
        });
    } else {
        work.modifiedBy = stamp.user;
        work.modifiedAt = stamp.at;
        saveNumbered(m_db, [&] { version = rewrite(work); });
    }
    // From here on the note counts as a saved one: saving the same object again goes through
    // rewrite instead of taking another number.
    work.loaded = VoucherKey{work.division, work.billType, work.number, m_yearCode, version};
    note = work;
    return note.number;
}

RowValues ReceiptStore::headerValues(const GoodsReceipt& n) const
{
    RowValues v = noteHeaderValues(receiptHeaderColumns(), n);
    setPreGstTaxes(v, n);
    return v;
}

// A note keeps the kind it was first saved with, in both directions. save asks this with the copy
// it loads for the checks, and rewrite asks again with the row it reads after claiming the note.
void ReceiptStore::refuseOtherKind(const GoodsReceipt& n, bool storedPreGst) const
{
    if (storedPreGst && !n.preGst)
        throw DbError(kPreGstNoteMessage);
    if (!storedPreGst && n.preGst)
        throw DbError(kGstNoteMessage);
}

int ReceiptStore::rewrite(GoodsReceipt& work)
{
    const QVariantList key{textParam(work.division), textParam(work.billType), m_yearCode, work.number, textParam(m_site)};
    // The header first: on a server its row lock makes a second workstation modifying the same note
    // wait here until this one is done, and then find the note changed and write nothing.
    const QString headWhere = QStringLiteral("TrnType = 10 AND ") + kNoteWhere;
    const int version = claimVoucher(headWhere, key, work.number, work.loaded->version);
    if (version < 0)
        throw DbError(QStringLiteral("No Record Exists"));
    RowValues v = headerValues(work);
    v.set("Mod_By", work.modifiedBy).set("Mod_Dt", work.modifiedAt);
    // The values come before the key because the marks of SET stand before those of WHERE.
    m_db.execCount(v.updateSql(headWhere), v.values() + key);

    // Read after the update, yet still the original values: headerValues contains none of these
    // four columns.
    const QVariantMap stored = m_db.row(QStringLiteral("SELECT VRDate, Add_By, Add_Dt, PreGST FROM PurMPlnt WHERE "
                                                       "TrnType = 10 AND ")
                                            + kNoteWhere,
                                        key);
    const RowReader st(stored);
    refuseOtherKind(work, st.whole("pregst") != 0);
    const QDate storedDate = st.date("vrdate");
    // Every lot of the note has this date in its key, so another date would book the lines into
    // different lots.
    if (storedDate != work.voucherDate)
        throw DbError(QStringLiteral("The voucher date of a saved note cannot be changed (note %1 is dated %2).")
                          .arg(work.number)
                          .arg(formatDate(storedDate)));
    // Puts the stored entry stamp into the note, so that the caller gets back who first entered
    // it, whatever the screen had sent.
    work.addedBy = st.text("add_by");
    work.addedAt = st.text("add_dt");

    // Take every stored line back out of the lot it went to, with the quantity it booked.
    const auto old = m_db.rows(QStringLiteral("SELECT ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, Qty, "
                                              "ClQty, altlock FROM PurDPlnt WHERE ")
                                   + kNoteWhere + QStringLiteral(" ORDER BY Sr"),
                               key);
    // All lines are tested before the first lot is moved. One line in use refuses the whole
    // modification, even when only other lines were changed.
    for (const QVariantMap& m : old)
        if (lockedLine(RowReader(m)))
            throw DbError(kLineInUseMessage);
    // Old quantities go out in full and new ones come in in full, not as a difference: a line
    // changed from 50 to 60 takes 50 out here and insertLines receives 60. That also works when
    // the line now names another batch or material.
    LotStore lots(m_db, m_site);
    for (const QVariantMap& m : old) {
        const RowReader r(m);
        // The key texts as the line stored them.
        const LotKey lot{m_site, r.rawText("itmcd"), r.whole("mfgcd"), r.rawText("batch"), r.rawText("exp"),
                         r.rawText("mfg"), r.whole("srnno"), r.date("srndt"), r.rawText("arno"), r.date("ardt")};
        // Take back the quantity the line booked; a lot left with no stock of any kind and never
        // sampled goes, so that rewriting a note leaves the lots as saving its new lines afresh would.
        lots.move(lot, LotStock::Received, -r.qty("qty"));
        // What the line booked into the closing stock, as the line recorded it (whatever the
        // material master says today).
        if (const double closing = r.qty("clqty"); closing != 0)
            lots.move(lot, LotStock::Closing, -closing);
        // Has to follow both moves, because only then does the lot show what is left in it without
        // this line.
        lots.removeIfUnused(lot);
    }
    // insertLines writes every line as a new row, so the old rows must be gone first or the note
    // would hold both sets. Their contents are no longer needed, since the lots were emptied from
    // `old`.
    m_db.execCount(QStringLiteral("DELETE FROM PurDPlnt WHERE ") + kNoteWhere, key);
    m_db.execCount(QStringLiteral("DELETE FROM invref WHERE TrnType = 10 AND ") + kNoteWhere, key);
    insertLines(work);
    return version;
}

// Gives line and reference rows the same note key, the one kNoteWhere later finds them by. The
// site is the store's own and not the one in the note.
RowValues& ReceiptStore::setNoteKey(RowValues& v, const GoodsReceipt& n) const
{
    return v.set("DivCD", n.division)
        .set("DepCD", m_site)
        .set("TrnType", kReceiptTrnType)
        .set("AcYr", m_yearCode)
        .set("VRNo", n.number)
        .set("billtype", n.billType);
}

// Books all lines of a note, new or modified, as fresh rows and lot postings. Everything is
// collected first and written after the loop. The note must already have its number, line numbers
// and worked-out charges.
void ReceiptStore::insertLines(const GoodsReceipt& n)
{
    QList<RowValues> lines, refs;
    QList<LotPosting> lots;
    QList<std::pair<LotKey, double>> closing; // own material before GST: straight into closing stock
    for (const ReceiptLine& l : n.lines) {
        // Before GST an own material's line is usable at once: it books its quantity into the lot's
        // closing stock too, and records that it did.
        const double booked = n.preGst && l.ownMaterial ? l.qty : 0.0;
        RowValues d(receiptLineColumns());
        setNoteLineValues(setNoteKey(d, n), l)
            .set("SRNNo", n.number)
            .set("SRNDt", n.voucherDate)
            .set("smpno", l.sampleNo)
            .set("smpdt", l.sampleDate)
            .set("LblReq", l.labels)
            .set("altlock", 0)
            .set("ClQty", booked);
        // Replaces the HSN code that setNoteLineValues has just set; such a note stores none.
        if (n.preGst)
            d.set("HSNCD", QString());
        lines << d;
        if (booked != 0)
            closing.append({lotOf(m_site, n.number, n.voucherDate, l), booked});
        if (n.preGst) {
            // No reference row; the lot's rate is the invoice rate (there are no charges to spread).
            lots << LotPosting{lotOf(m_site, n.number, n.voucherDate, l),
                               {l.partyCode, l.rate, l.rate, l.assay, l.lodWat, l.extra}, l.qty};
            continue;
        }
        RowValues r(receiptRefColumns());
        setNoteKey(r, n)
            .set("ItmCD", l.itemCode)
            .set("Batch", l.batch)
            .set("Exp", l.exp)
            .set("Mfg", l.mfg)
            .set("Accode", n.supplier)
            .set("VRDate", n.voucherDate);
        refs << r;
        // Here the two rates differ in source: the first is the invoice rate of the line, the
        // second the landed rate from its share of the charges.
        lots << LotPosting{lotOf(m_site, n.number, n.voucherDate, l),
                           {l.partyCode, l.rate, l.charges.landedRate, l.assay, l.lodWat, l.extra}, l.qty};
    }
    // For a note before GST `refs` is empty, as the loop leaves such lines before it builds a
    // reference row.
    insertRows(m_db, lines);
    insertRows(m_db, refs);
    LotStore store(m_db, m_site);
    store.receive(lots);
    // Comes after receive, so that the lot is already there when its closing stock is raised.
    for (const auto& [key, qty] : closing)
        store.move(key, LotStock::Closing, qty);
}

} // namespace tarex
