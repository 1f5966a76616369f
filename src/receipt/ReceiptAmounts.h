#pragma once
#include <QList>
#include <QString>

namespace tarex {

// Amounts and GST of goods receipt, return and transfer notes. Pure figures: the screens show what
// these return and the save stores it; nothing here touches the catalog.

struct GstRates {
    double sgst = 0, cgst = 0, igst = 0;
    double total() const { return sgst + cgst + igst; }
};

// A supplier of the firm's own state pays SGST and CGST; any other state, or no supplier yet, IGST.
GstRates ratesForSupplier(const QString& supplierStateCd, const QString& firmStateCd, const GstRates& itemRates);
// "C" when the supplier is of another state, "V" otherwise (also while no supplier is found).
QString taxTypeFor(const QString& supplierStateCd, const QString& firmStateCd);

struct LineAmounts {
    double amount = 0;
    double sgst = 0, cgst = 0, igst = 0;
};
// Amount = rate x quantity (2 decimals); each tax = amount x rate / 100 (2 decimals).
LineAmounts computeLineAmounts(double rate, double qty, const GstRates& rates);

enum class FreightType { NotApplicable, Paid, ToPay };
QString freightTypeCode(FreightType t);       // "N", "P", "T"
FreightType freightTypeFromCode(const QString& code); // by the first letter; anything else: Paid

struct ChargeLine {
    double rate = 0;   // invoice rate per unit
    double qty = 0;    // received quantity
    GstRates rates;
    LineAmounts amounts;
};

struct LineCharges {
    double freightPerUnit = 0; // FrgRate
    double otherPerUnit = 0;   // OthRate
    double landedRate = 0;     // LPRate, the lot's Rate
};

struct NoteTotals {
    double gross = 0, sgst = 0, cgst = 0, igst = 0; // taxes include the freight GST
    double totalQty = 0;
    GstRates freightRates;
    double freightSgst = 0, freightCgst = 0, freightIgst = 0;
    double freight = 0; // 0 when freight is not applicable
    double other = 0;
    double unroundedNet = 0;
    double net = 0;      // whole rupees
    double roundOff = 0; // net - unroundedNet
    QList<LineCharges> lines;
};

// Totals of a note: freight GST at the rates of the first line with the highest total rate (only when
// freight is paid), net rounded to whole rupees, and freight and other charges spread per unit of
// received quantity into each line's landed rate. A note whose total quantity is 0 spreads nothing.
NoteTotals computeNoteTotals(const QList<ChargeLine>& lines, FreightType freightType, double freight, double other);

// The net of a note from its gross total and `taxes`: plus the freight when it is paid, less it when it
// is to pay (the receiver pays the carrier), plus the other charges (which may be negative); rounded to
// whole rupees, with the round-off (net less the exact figure). t.gross, t.freight (0 when not
// applicable) and t.other must be set.
void settleNet(NoteTotals& t, FreightType freightType, double taxes);

// The taxes of a note entered before GST, typed as totals for the whole note.
struct PreGstTaxes {
    double excise = 0;             // Tot_ExcR
    double educationCess = 0;      // Tot_EducR
    double otherEducationCess = 0; // Tot_OEducR
    double cst = 0;                // Tot_CstAmt
    double vat = 0;                // Tot_VatAmt
    double total() const;
};
// Totals of a note before GST: the gross is the sum of the line amounts, the taxes are the typed ones,
// no GST, and no charges are spread into the lines.
NoteTotals computePreGstTotals(const QList<double>& lineAmounts, const PreGstTaxes& taxes, FreightType freightType,
                               double freight, double other);

} // namespace tarex
