#pragma once
#include "platform/Report.h"
#include "qc_requests/LabelLog.h"

#include <QDate>
#include <QString>

namespace tarex {

// The label sheets of the quarantine and under-test families. Every label of one print shows the
// same values; a sheet holds count labels, `across` to a label row, the last row filled from the
// left. Each sheet is filled from its own set of print values, never from a screen.

// The quarantine label, four across on plain paper with its printed frame, heading, captions and
// the firm's lines; the receiver signs in the empty "Received By" line.
struct QuarantineLabel {
    QString IName;  // material name
    QString Batch;
    QString Mfg;    // manufacturer's name
    QString Sup;    // supplier's name
    QString Qty;    // "50.0 KG"
    QString CPrn;   // packing (the request's remark)
    QString MfgDt;  // "01/2025"
    QString ExpDt;
    QString SRNDet; // challan: "INV/9 Dtd.: 08/06/2024"
    QString ReqDet; // test request: "2425/5"
    QString SmpBy;  // always empty
    QString PrnDt;  // "10/06/2024"
};

// The fixed lines printed on every quarantine label.
struct QuarantineFirmLines {
    QString firmName;
    QString address;   // first address line, a blank, second address line
    QString formNo = QStringLiteral("Format No.:  F-RMS-015-A");
};

// The under-test label: values only, two across, on pre-printed label stock.
struct UnderTestLabel {
    QString IName;
    QString Batch;
    QString Qty;    // "50.0 (2 DRUMS)"
    QString SRNDt;
    QString ReqNo;  // "2425/5"
    QString SmpBy;  // the user who prints
    QString PrnDt;
};

// The approved or rejected label: values only, two across, on pre-printed label stock; approved
// and rejected lots print the same fields.
struct ApprovalLabel {
    QString IName;
    QString Batch;
    QString Qty;    // "50.000 KG(2 DRUMS)"
    QString MfgDt;
    QString ExpDt;
    QString ARDt;   // "01/06/2024"
    QString ARNo;
    QString AnaBy;  // the user who prints
    QString ARReDt; // the re-test date
};

// The print values of a chosen request, printed on `printDate`.
QuarantineLabel quarantineLabel(const LabelRequest& request, const QDate& printDate);
UnderTestLabel underTestLabel(const LabelRequest& request, const QDate& printDate, const QString& userName);
// The request as its labels name it: year code "/" number, "2425/5".
QString requestReference(const RequestLine& request);

// The sheets (pure layouts). A count of 0 gives a sheet without pages.
LabelSheet QLblPrnLS2018(const QuarantineLabel& label, int count, const QuarantineFirmLines& firm);
LabelSheet UTLblPrnLS2018(const UnderTestLabel& label, int count);
LabelSheet ARAPRLblPrnLS2018(const ApprovalLabel& label, int count);

} // namespace tarex
