#pragma once
#include "platform/Db.h"
#include "platform/Report.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QPrintPreviewDialog;
class QWidget;

namespace tarex {

class PlntPurchaseReturnGST;

// The challan that travels with the material of a goods return or transfer note: the firm's heading
// with the site's unit and address lines, "C H A L L A N", the party, the challan number and date, one
// line per lot, and on every page the note's totals with round-off, the value in words, the firm's
// lines and the signature block. A return note and a transfer note print alike.
//
//   std::optional<ReturnChallan> c = fillChallanRecords(db, "PH", 2425, "RM", 12); // nothing: no lines
//   Report r = PlntSBPrnLSGST3(*c);        // writePdf(r, path), or viewReturnChallan(form) for View
//
// Everything is read afresh at every showing, from the view PlntSBPrnViewGST with bound values.

// One printed line.
struct ChallanLine {
    QString sr, prod, hsnCode, pack, mfg, batch;
    QString mfgDt, exp; // "MM/YY"
    QString rate, qty, amt;
};

// What the challan prints: the heading's labels, the note's values (the same on every page) and its lines.
struct ReturnChallan {
    // Heading: set by site code for sites 001 to 004 only.
    bool siteHeading = false;
    QString unitName, plantAddress, headOfficeAddress;
    QString siteCode, firmName, firmGstin, firmDl1, firmDl2, firmDl3;
    QStringList firmLines; // L1 .. L8

    QString vouNo, vouDt;
    QString name, add1, add2, add3, city, gstin, dl1, dl2, dl3, phone, transporter;
    QString state, stateCode; // the party's state and its code
    QString grsAmt, freightAmt, sTaxAmt, cTaxAmt, iTaxAmt, othPmAmt, rOff, netAmt, remark;
    QString amtRupee; // the net amount in words followed by " Rupees Only"

    QList<ChallanLine> lines;
};

// The challan number of note `number` of `division` at a site: "TRX/R/", "TRX/P/" or "TRX/B/" for
// sites 001, 002 and 003, then the division, "/" and the number (TRX/R/PH/12); the number alone at
// any other site.
QString challanNumber(const QString& siteCode, const QString& division, int number);

// The round-off printed under the totals: the net amount less the unrounded sum of gross, the three
// taxes and the other charges, with the freight added for freight type "P", subtracted for "T" and
// left out for "N" or any other type; rounded to paise.
double challanRoundOff(double net, double gross, double sgst, double cgst, double igst, double other,
                       const QString& freightType, double freight);

// "MM/YYYY" as the challan prints a month: "MM/YY".
QString challanMonth(const QString& month);

// The challan of the return or transfer note of this division, year code, bill type (its first two
// characters) and number, at the session's site, with the session's firm texts; nothing when the view
// has no line of it. Throws DbError.
std::optional<ReturnChallan> fillChallanRecords(Db& db, const QString& division, int yearCode, const QString& billType,
                                                int number);

// The printout (pure): the heading once, the lines flowing over as many pages as they need, each later
// page opening with the challan's number, date and party and the column captions, the footer with
// the totals and "Page n of m" on every page.
Report PlntSBPrnLSGST3(const ReturnChallan& challan);

// View of the return screen: the challan of the note on show as a preview (print from its tool bar).
// Returns the preview, or nullptr when there was nothing to show (the user has been told why).
QPrintPreviewDialog* viewReturnChallan(PlntPurchaseReturnGST& form);

} // namespace tarex
