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

} // namespace tarex
