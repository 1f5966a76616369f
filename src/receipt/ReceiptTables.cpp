/*
 * Describes the columns of five goods receipt and return tables: for each column its name and
 * kind, and for a text also its length and caption. Each public function keeps its ColumnTable in
 * a local static, built on the first call and handed out by const reference, so callers share one
 * list that lives until the program ends. The two headers start from one common list and add a
 * column each. The two line tables are written out in full, so a change that concerns both has to
 * be made twice.
 */
#include "receipt/ReceiptTables.h"

namespace tarex {

namespace {
using K = ColumnKind;
// Name and caption are read as Latin-1, one character per byte, so a caption saved as UTF-8 with
// accented letters would come out garbled.
TableColumn text(const char* name, int length, const char* caption)
{
    return {QString::fromLatin1(name), K::Text, length, QString::fromLatin1(caption)};
}
// Length 0 and an empty caption go with every column made here, so a text column has to go through
// text() to keep its limit and its caption.
TableColumn col(const char* name, ColumnKind kind) { return {QString::fromLatin1(name), kind, 0, {}}; }

// The goods receipt header's columns; the return header has the same ones and Transout.
QList<TableColumn> noteHeaderColumns()
{
    // A new list is returned by value at each call, so each header can append to its own copy
    // without changing the other's.
    return {col("TrnType", K::Whole), text("DivCD", 2, "Division"), col("AcYr", K::Whole), col("VRNo", K::Whole),
            col("VRDate", K::Date), text("BillNo", 30, "Challan/ Inv. No."), col("BillDt", K::Date),
            text("EBillNo", 30, "Ex. Inv. No."), col("EBillDt", K::Date), text("Accode", 7, "Acc Name"),
            text("BillType", 2, "Bill Type"), text("TaxType", 1, "Tax Type"), text("RegNo", 50, "Gate Entry No."),
            text("RecN", 50, "Received by"), text("LRNo", 30, "L.R. No."), col("TSr", K::Whole),
            text("MSG", 255, "Remark"), col("Tot_GrossAmt", K::Amount), col("Tot_ExcR", K::Amount),
            col("Tot_EducR", K::Amount), col("Tot_OEducR", K::Amount), col("Tot_CstAmt", K::Amount),
            col("Tot_VatAmt", K::Amount), col("Tot_IGstAmt", K::Amount), col("Tot_CGstAmt", K::Amount),
            col("Tot_SGstAmt", K::Amount), text("FreightType", 1, "Freight type"), col("Freight_Amt", K::Amount),
            col("Freight_SGST", K::Amount), col("Freight_CGST", K::Amount), col("Freight_IGST", K::Amount),
            col("OthPM_Amt", K::Amount), col("Net_Amt", K::Amount), text("ROP", 10, "ROP"),
            text("Add_By", 20, "User"), text("Add_Dt", 16, "Entry time"), text("Mod_By", 20, "User"),
            text("Mod_Dt", 16, "Modification time"), text("DepCD", 3, "Site"), col(kVersionColumn, K::Whole)};
}
} // namespace

const ColumnTable& receiptHeaderColumns()
{
    // PreGST is appended here and not in the common list, so the return header does not get it. It
    // stands after the version column, as the common list is complete before the append.
    static const ColumnTable t(QStringLiteral("PurMPlnt"), noteHeaderColumns() << col("PreGST", ColumnKind::Whole));
    return t;
}

const ColumnTable& returnHeaderColumns()
{
    // The initialiser runs once, even if two threads make the first call together.
    static const ColumnTable t(QStringLiteral("PurRetMPlnt"), noteHeaderColumns() << col("Transout", ColumnKind::Whole));
    return t;
}

const ColumnTable& returnLineColumns()
{
    // Up to OMat these are the columns of receiptLineColumns in the same order, with one
    // difference in length: ARNo takes 30 characters here and 20 there.
    static const ColumnTable t(
        QStringLiteral("PurRetDPlnt"),
        {text("DivCD", 2, "Division"), text("DepCD", 3, "Site"), col("TrnType", K::Whole), col("AcYr", K::Whole),
         col("VRNo", K::Whole), text("billtype", 2, "Bill Type"), col("Sr", K::Whole), text("ItmCD", 10, "Code"),
         text("HSNCD", 20, "HSN_Code"), col("MfgCD", K::Whole), col("PartyCD", K::Whole), text("Batch", 30, "Batch"),
         text("Exp", 7, "Exp."), text("Mfg", 7, "Mfg."), col("Rate", K::Qty), col("FrgRate", K::Qty),
         col("OthRate", K::Qty), col("LPRate", K::Qty), col("DQty", K::Qty), col("Qty", K::Qty),
         col("Gross_Amt", K::Amount), col("SRNNo", K::Whole), col("SRNDt", K::Date), col("smpno", K::Whole),
         col("smpdt", K::Date), text("ARNo", 30, "A.R.No."), col("ARDt", K::Date), col("Assay", K::Amount),
         col("LodWat", K::Amount), col("Extra", K::Amount), text("Remark", 100, "Box Packing"),
         col("SGstP", K::Amount), col("SGstR", K::Amount), col("CGstP", K::Amount), col("CGstR", K::Amount),
         col("IGstP", K::Amount), col("IGstR", K::Amount), col("OMat", K::Whole)});
    return t;
}

const ColumnTable& receiptLineColumns()
{
    // After OMat come three columns that the return lines lack: LblReq, altlock and ClQty. The
    // rates are of kind Qty like the quantities, while the tax figures and Gross_Amt are of kind
    // Amount.
    static const ColumnTable t(
        QStringLiteral("PurDPlnt"),
        {text("DivCD", 2, "Division"), text("DepCD", 3, "Site"), col("TrnType", K::Whole), col("AcYr", K::Whole),
         col("VRNo", K::Whole), text("billtype", 2, "Bill Type"), col("Sr", K::Whole), text("ItmCD", 10, "Code"),
         text("HSNCD", 20, "HSN_Code"), col("MfgCD", K::Whole), col("PartyCD", K::Whole), text("Batch", 30, "Batch"),
         text("Exp", 7, "Exp."), text("Mfg", 7, "Mfg."), col("Rate", K::Qty), col("FrgRate", K::Qty),
         col("OthRate", K::Qty), col("LPRate", K::Qty), col("DQty", K::Qty), col("Qty", K::Qty),
         col("Gross_Amt", K::Amount), col("SRNNo", K::Whole), col("SRNDt", K::Date), col("smpno", K::Whole),
         col("smpdt", K::Date), text("ARNo", 20, "A.R.No."), col("ARDt", K::Date), col("Assay", K::Amount),
         col("LodWat", K::Amount), col("Extra", K::Amount), text("Remark", 100, "Box Packing"),
         col("SGstP", K::Amount), col("SGstR", K::Amount), col("CGstP", K::Amount), col("CGstR", K::Amount),
         col("IGstP", K::Amount), col("IGstR", K::Amount), col("OMat", K::Whole), col("LblReq", K::Whole),
         col("altlock", K::Whole), col("ClQty", K::Qty)});
    return t;
}

const ColumnTable& receiptRefColumns()
{
    // There is no Sr here, so a row is tied to its note, item and batch and not to a line number.
    // The lengths repeat those of the other lists, such as ItmCD 10, Batch 30 and Accode 7, and
    // have to change together with them.
    static const ColumnTable t(
        QStringLiteral("invref"),
        {text("DivCD", 2, "Division"), text("DepCD", 3, "Site"), col("TrnType", K::Whole), col("AcYr", K::Whole),
         col("VRNo", K::Whole), text("billtype", 2, "Bill Type"), text("ItmCD", 10, "Code"),
         text("Batch", 30, "Batch"), text("Exp", 7, "Exp."), text("Mfg", 7, "Mfg."), text("Accode", 7, "Acc Name"),
         col("VRDate", K::Date)});
    return t;
}

} // namespace tarex
