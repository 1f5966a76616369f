/*
 * Turns rates, quantities and charges into rounded line amounts, taxes and note totals. On the GST
 * path, ratesForSupplier picks the rates, computeLineAmounts applies them, and computeNoteTotals
 * sums the lines, each carried in a ChargeLine. Notes from before GST enter at computePreGstTotals
 * with ready line amounts and typed taxes. Both paths end in settleNet, which reads the gross,
 * freight and other charges already stored in the NoteTotals, so these must be set first.
 */
#include "receipt/ReceiptAmounts.h"
#include "platform/Numbers.h"

namespace tarex {

GstRates ratesForSupplier(const QString& supplierStateCd, const QString& firmStateCd, const GstRates& item)
{
    // The rates not chosen stay 0, so computeLineAmounts yields no tax for them: an item at 9, 9
    // and 18 gives 9, 9, 0 within the state and 0, 0, 18 otherwise.
    GstRates r;
    if (!supplierStateCd.isEmpty() && supplierStateCd == firmStateCd) {
        r.sgst = roundAmount(item.sgst);
        r.cgst = roundAmount(item.cgst);
    } else {
        r.igst = roundAmount(item.igst);
    }
    return r;
}

QString taxTypeFor(const QString& supplierStateCd, const QString& firmStateCd)
{
    return !supplierStateCd.isEmpty() && supplierStateCd != firmStateCd ? QStringLiteral("C") : QStringLiteral("V");
}

// The rate is a percentage: 250.00 at 9 makes 2250, then 22.50.
static double taxOf(double amount, double ratePercent) { return roundAmount(normalised(amount * ratePercent) / 100.0); }

LineAmounts computeLineAmounts(double rate, double qty, const GstRates& rates)
{
    LineAmounts a;
    a.amount = roundAmount(rate * qty);
    a.sgst = taxOf(a.amount, rates.sgst);
    a.cgst = taxOf(a.amount, rates.cgst);
    a.igst = taxOf(a.amount, rates.igst);
    return a;
}

QString freightTypeCode(FreightType t)
{
    switch (t) {
    case FreightType::NotApplicable: return QStringLiteral("N");
    case FreightType::ToPay: return QStringLiteral("T");
    default: return QStringLiteral("P");
    }
}

FreightType freightTypeFromCode(const QString& code)
{
    // Leading blanks and case don't matter, so " to pay" is read as "T"; an empty code falls
    // through to Paid.
    const QString c = code.trimmed().left(1).toUpper();
    if (c == QStringLiteral("N"))
        return FreightType::NotApplicable;
    if (c == QStringLiteral("T"))
        return FreightType::ToPay;
    return FreightType::Paid;
}

void settleNet(NoteTotals& t, FreightType freightType, double taxes)
{
    double base = t.gross + taxes;
    if (freightType == FreightType::Paid)
        base += t.freight;
    else if (freightType == FreightType::ToPay)
        base -= t.freight; // the receiver pays the carrier and deducts it from the bill
    // With gross 1000, taxes 180, freight 50 and other 0.40, a paid freight gives 1230.40, net
    // 1230 and round-off -0.40; a freight to pay gives 1130.40 and net 1130.
    t.unroundedNet = roundAmount(base + t.other);
    t.net = roundRupees(t.unroundedNet);
    t.roundOff = roundAmount(t.net - t.unroundedNet);
}

double PreGstTaxes::total() const { return roundAmount(excise + educationCess + otherEducationCess + cst + vat); }

NoteTotals computePreGstTotals(const QList<double>& lineAmounts, const PreGstTaxes& taxes, FreightType freightType,
                               double freight, double other)
{
    NoteTotals t;
    t.freight = freightType == FreightType::NotApplicable ? 0.0 : roundAmount(freight);
    t.other = roundAmount(other);
    for (double a : lineAmounts)
        t.gross = roundAmount(t.gross + a);
    settleNet(t, freightType, taxes.total());
    return t;
}

NoteTotals computeNoteTotals(const QList<ChargeLine>& lines, FreightType freightType, double freight, double other)
{
    NoteTotals t;
    t.freight = freightType == FreightType::NotApplicable ? 0.0 : roundAmount(freight);
    t.other = roundAmount(other);

    // Freight GST follows the first line with the highest total rate.
    if (freightType == FreightType::Paid) {
        double best = 0;
        // The strict comparison keeps the earlier line on a tie. If no line has a rate above 0,
        // freightRates stays 0 and the freight bears no GST.
        for (const ChargeLine& l : lines)
            if (l.rates.total() > best) {
                best = l.rates.total();
                t.freightRates = l.rates;
            }
        t.freightSgst = taxOf(t.freight, t.freightRates.sgst);
        t.freightCgst = taxOf(t.freight, t.freightRates.cgst);
        t.freightIgst = taxOf(t.freight, t.freightRates.igst);
    }

    for (const ChargeLine& l : lines) {
        t.gross = roundAmount(t.gross + l.amounts.amount);
        t.sgst = roundAmount(t.sgst + l.amounts.sgst);
        t.cgst = roundAmount(t.cgst + l.amounts.cgst);
        t.igst = roundAmount(t.igst + l.amounts.igst);
        t.totalQty = roundQty(t.totalQty + l.qty);
    }
    // Freight GST joins the totals only here, after the lines, so the line amounts themselves
    // never include it.
    t.sgst = roundAmount(t.sgst + t.freightSgst);
    t.cgst = roundAmount(t.cgst + t.freightCgst);
    t.igst = roundAmount(t.igst + t.freightIgst);

    settleNet(t, freightType, t.igst + t.cgst + t.sgst);

    for (const ChargeLine& l : lines) {
        LineCharges c;
        // Guards the division. For 20 units in all, freight 50 and other 10 add 2.5 and 0.5 per
        // unit, so a rate of 100 lands at 103. Freight to pay is spread as well, and negative
        // other charges lower the landed rate.
        if (t.totalQty != 0) {
            c.freightPerUnit = roundQty(t.freight / t.totalQty);
            c.otherPerUnit = roundQty(t.other / t.totalQty);
        }
        c.landedRate = roundQty(l.rate + c.freightPerUnit + c.otherPerUnit);
        t.lines.append(c);
    }
    return t;
}

} // namespace tarex
