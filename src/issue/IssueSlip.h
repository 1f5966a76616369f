#pragma once
#include "issue/BmrStore.h"
#include "platform/Report.h"

#include <QList>
#include <QString>

class QPrintPreviewDialog;
class QWidget;

namespace tarex {

// The requisition slip: the printed form of a batch manufacturing record, against which the stores
// issue and production checks the material. It is built from the record on the screen (its header
// boxes, its lines and the per-item totals), not read again from the catalog:
//
//   IssueSlipHeader h = ...;                                  // the screen's boxes
//   auto records = issueSlipRecords(lines, BmrRules::itemTotals(lines));
//   showPreview(issueSlip(h, records), this, "IssueSlip");  // or writePdf(...)
//
// Every line prints (there is no cap on rows); a long record flows over pages, each with the heading.

struct IssueSlipHeader {
    QString firmName, firmAdd1, firmCity, firmPin;
    QString billType;        // "RM" prints the raw material slip, anything else the packing one
    QString vouNo;           // the requisition slip number
    QString vouDt;           // "dd/MM/yyyy"
    QString mstFNo, head, name, batSize, batNo;
    QString expDt, mfgDt;    // the batch's months "MM/YYYY"
};

// One printed detail row; a total row fills only sr ("."), prod ("Total") and isuQty.
struct IssueSlipRecord {
    QString sr, prod, arNo, unit, stdQty, isuQty, rtnQtyDt;
    bool operator==(const IssueSlipRecord&) const = default;
};

QString issueSlipTitle(const QString& billType);  // "RAW MATERIAL REQUISITION SLIP" / "PACKING ..."
QString issueSlipFormNo(const QString& billType); // "F-RMS-006-A" / "F-PMS-002-B"

// The detail rows (pure): one per line in list order, the required quantity printed once per run of
// lines of one material, the return as quantity and date on two lines; and where the material
// changes after a line other than the first, a "Total" row with the total of the line's stage and
// material when it was issued on more than one line.
QList<IssueSlipRecord> issueSlipRecords(const QList<BmrLine>& lines, const QList<BmrItemTotal>& totals);

// The printout (pure).
Report issueSlip(const IssueSlipHeader& header, const QList<IssueSlipRecord>& records);

// The View button: lays the slip out and shows its preview (printed from the preview's tool bar; not
// modal, deleted when closed). Returns the preview, or nullptr when it could not be laid out (the
// user has been told why).
QPrintPreviewDialog* viewIssueSlip(QWidget* parent, const IssueSlipHeader& header, const QList<IssueSlipRecord>& records);

} // namespace tarex
