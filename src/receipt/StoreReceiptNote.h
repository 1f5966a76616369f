#pragma once
#include "platform/Db.h"
#include "platform/Report.h"
#include "receipt/ReceiptStore.h"

#include <QDate>
#include <QList>
#include <QString>

class QPrintPreviewDialog;
class QWidget;

namespace tarex {

// The store receipt note: the printed record of a goods receipt note that the stores keep with the
// received material (firm heading, supplier, challan or invoice, gate entry, the note's number, one
// line per received lot with the quantity on the supplier's document and the quantity received, and
// the signature block). The View button of the receipt screen calls viewStoreReceiptNote:
//
//   viewStoreReceiptNote(this, session().catalogConn(), note, session().yearCode.toInt());
//
// which shows the preview (print from its tool bar), writes the PDF file into TRXSRNPDF of the data
// folder and tells the user whether the file was written (a note before GST is not written to a file). The layout has no limit on lines: a long
// note flows over pages, each with the note's heading.

// What the note prints, read once from the loaded note and the masters.
struct StoreReceiptNoteLine {
    int sr = 0;
    QString material;    // material name
    QString batch;
    QString pack;        // the material's pack (KG, NOS, ...)
    double docQty = 0;   // quantity on the supplier's document
    double qty = 0;      // quantity received
    QString boxPacking;  // the line's box packing text
    QString thirdParty;  // third party's name; empty for none
};

struct StoreReceiptNoteData {
    bool preGst = false;  // a note entered before GST: its own voucher detail, lines and signatures
    QString firmName, firmAdd1, firmCity, firmPin;
    QString division, billType;
    int number = 0;
    int yearCode = 0;     // 1415 for April 2014 to March 2015
    QDate voucherDate;
    QString billNo;       // the supplier's challan or invoice number
    QDate billDate;       // null when not given
    QString gateEntryNo;
    QString supplierName;
    QString receivedBy;
    QString printedAt;    // server time "dd/MM/yyyy hh:mm:ss" of the run
    QList<StoreReceiptNoteLine> lines;
};

// The note's number as printed: division/bill type/number (at least four digits)/year, for example
// PH/RM/0005/14-15.
QString storeReceiptNoteNumber(const QString& division, const QString& billType, int number, int yearCode);
// The PDF file's name: PH-RM-0005-14-15.PDF. Only letters and digits of the key fields are kept
// (anything else becomes "_"), so the name never leaves the folder.
QString storeReceiptNoteFileName(const QString& division, const QString& billType, int number, int yearCode);
// The file in TRXSRNPDF of the data folder (the folder is not created here).
QString storeReceiptNotePdfPath(const QString& division, const QString& billType, int number, int yearCode);

// Reads what the note prints besides the loaded note itself: the supplier's name and the third
// parties' names from the masters, the firm's heading from the session and the server time of the
// run (ReadServerDate). Material names and packs come with the loaded lines. Throws DbError.
StoreReceiptNoteData storeReceiptNoteData(Db& db, const GoodsReceipt& note, int yearCode);

// The voucher detail of a note before GST: year code, number and voucher date, "1415-7-03/01/2015".
QString preGstVoucherDetail(int yearCode, int number, const QDate& voucherDate);

// The printout (pure): heading on every page, one detail row per line, the signature block at the end.
// A note before GST (data.preGst) prints its voucher detail, the material's name without batch, the
// quantities without pack, no remark, and the signature block without preparer, form number and time.
Report storeReceiptNote(const StoreReceiptNoteData& data);
Report storeReceiptNoteGST(const StoreReceiptNoteData& data); // the same

// The View button: fills and lays out the note, shows the preview (not modal; the caller's window
// owns it, and it deletes itself when closed), writes the PDF file and shows "<name>.PDF generation
// completed" only when the file was really written, the reason when not. Returns the preview, or
// nullptr when the note could not be read (the user has been told why).
QPrintPreviewDialog* viewStoreReceiptNote(QWidget* parent, Db& db, const GoodsReceipt& note, int yearCode);
// The same for the note with that key in the session's site and year, read afresh from the catalog.
QPrintPreviewDialog* viewStoreReceiptNote(QWidget* parent, Db& db, const QString& division, const QString& billType,
                                          int number);

} // namespace tarex
