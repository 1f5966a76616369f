#include "receipt/StoreReceiptNote.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "platform/WindowPlacement.h"
#include "platform/Numbers.h"

#include <QDir>
#include <QHash>
#include <QPointer>
#include <QPrintPreviewDialog>

namespace tarex {

namespace {

// The layout is drawn in twips (1/1440 inch) from the paper's left edge and from the top of each band.

constexpr double kBoxLeft = 540, kBoxRight = 11520; // the ruled frame of every band
constexpr double kHeadingHeight = 2085;               // heading band (the ruled box ends at 2070)
constexpr double kDetailHeight = 270;                 // one detail row at least
constexpr double kSignatureHeight = 2250;
constexpr double kPreGstSignatureHeight = 1650; // without the preparer, form number and print time
constexpr double kBodyPoints = 9;

// Detail columns: left edge and width.
struct Column {
    double left, width;
};
constexpr Column kSr{630, 450}, kProd{1080, 3780}, kDocQty{4950, 1530}, kQty{6570, 1530}, kRemark{8190, 3240};

QString yearText(int yearCode) { return QStringLiteral("%1").arg(yearCode, 4, 10, QLatin1Char('0')); }
QString numberText(int number) { return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')); }

// Letters and digits of a key field; anything else (a separator, a dot, a blank) becomes "_".
QString safePart(const QString& text)
{
    QString out;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        const bool plain = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        out += plain ? ch : QLatin1Char('_');
    }
    return out;
}

// The texts of one detail row: Sr, description, document quantity, received quantity, remarks, and
// the unit printed after each quantity. A note before GST prints the material's name and the two
// quantities only.
QStringList detailCells(const StoreReceiptNoteLine& l, bool preGst)
{
    if (preGst)
        return {QString::number(l.sr), l.material, fixed(roundQty(l.docQty), 3), fixed(roundQty(l.qty), 3), QString(),
                QString()};
    // "for <party>" under the packing only where a third party holds the line; no empty line before it.
    QStringList remark;
    if (!l.boxPacking.trimmed().isEmpty())
        remark << l.boxPacking;
    if (!l.thirdParty.trimmed().isEmpty())
        remark << QStringLiteral("for ") + l.thirdParty.trimmed();
    return {QString::number(l.sr), l.material + QStringLiteral("\nBatch No.: ") + l.batch, fixed(roundQty(l.docQty), 3),
            fixed(roundQty(l.qty), 3), remark.join(QLatin1Char('\n')), l.pack};
}

void drawHeading(ReportCanvas& c, const StoreReceiptNoteData& d, const QString& vouNo, const QString& refNo)
{
    const auto label = [&](const QRectF& box, const QString& text) { c.fitText(box, text, kBodyPoints, true); };

    // Left: the firm, then the supplier and the note's number.
    // Names shrink and wrap within their places; numbers and dates stand whole.
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    c.fitText(twipsBox(630, 0, 6390, 360), d.firmName, 11, true, left, 4);       // LblFirm
    c.fitText(twipsBox(630, 360, 6390, 270), d.firmAdd1, kBodyPoints, false, left, 4); // LblAdd1
    c.fitText(twipsBox(630, 630, 2340, 270), d.firmCity, kBodyPoints, false, left, 4); // LblCity
    c.fitWhole(twipsBox(3060, 630, 2430, 270), d.firmPin, kBodyPoints, false);   // LblPin
    label(twipsBox(630, 990, 1890, 270), QStringLiteral("Name of Supplier :"));
    c.fitText(twipsBox(2610, 990, 4410, 270), d.supplierName, kBodyPoints, false, left, 4);
    label(twipsBox(900, 1260, 1620, 270), d.preGst ? QStringLiteral("Voucher Detail : ") : QStringLiteral("SRN Detail :"));
    c.fitWhole(twipsBox(2610, 1260, 3240, 270), vouNo, kBodyPoints, true);

    // Right: the title and logo, the gate entry, the challan or invoice.
    c.fitText(twipsBox(7290, 0, 3510, 360), QStringLiteral("STORE RECEIPT NOTE"), 12, true);
    c.imageFile(twipsBox(10890, 90, 540, 540), firmLogoFile());
    label(twipsBox(7200, 630, 1800, 270), QStringLiteral("Gate Entry Detail :"));
    c.fitWhole(twipsBox(9090, 630, 2340, 270), d.gateEntryNo, kBodyPoints, false);
    if (d.preGst) {
        label(twipsBox(7200, 1080, 1800, 540), QStringLiteral("D.C. No./Invoice No. & Date :"));
        c.fitWhole(twipsBox(9090, 1080, 2340, 540), refNo, kBodyPoints, false);
    } else {
        label(twipsBox(7272, 1008, 1800, 576), QStringLiteral("D.C. No./Invoice No. & Date :"));
        c.fitWhole(twipsBox(9072, 1008, 2358, 576), refNo, kBodyPoints, false);
    }

    // Column headings, one line each, in the middle of their band.
    const auto heading = [&](const Column& col, const QString& text) {
        c.fitText(twipsBox(col.left, 1710, col.width, 270), text, kBodyPoints, true, Qt::AlignHCenter | Qt::AlignVCenter);
    };
    heading(kSr, QStringLiteral("Sr."));
    heading(kProd, QStringLiteral("Description of Goods"));
    heading(kDocQty, QStringLiteral("Qty As per Doc."));
    heading(kQty, QStringLiteral("Qty Received"));
    heading(kRemark, QStringLiteral("Remarks"));

    // Rules: the box, the supplier and heading lines, and the split between left and right.
    c.rect(QRectF(twips(kBoxLeft), 0, twips(kBoxRight - kBoxLeft), twips(2070)));
    c.hline(twips(990), twips(kBoxLeft), twips(kBoxRight));
    c.hline(twips(1620), twips(kBoxLeft), twips(kBoxRight));
    c.vline(twips(7110), 0, twips(1620));
}

void drawSignatures(ReportCanvas& c, const StoreReceiptNoteData& d)
{
    c.setFont(reportFont(kBodyPoints, true));
    c.text(twipsBox(540, 0, 3600, 270), QStringLiteral("Prepared By"), Qt::AlignHCenter | Qt::AlignVCenter);
    c.text(twipsBox(4140, 0, 3690, 270), QStringLiteral("Checked By"), Qt::AlignHCenter | Qt::AlignVCenter);
    c.text(twipsBox(7830, 0, 3690, 270), QStringLiteral("Authorised By"), Qt::AlignHCenter | Qt::AlignVCenter);
    c.setFont(reportFont(kBodyPoints));
    for (const double left : {630.0, 4230.0, 7920.0}) {
        c.text(twipsBox(left, 1080, 1260, 270), QStringLiteral("Initial :"), Qt::AlignLeft | Qt::AlignVCenter);
        c.text(twipsBox(left, 1350, 1260, 270), QStringLiteral("Date :"), Qt::AlignLeft | Qt::AlignVCenter);
    }
    c.rect(QRectF(twips(kBoxLeft), 0, twips(kBoxRight - kBoxLeft), twips(1620)));
    c.vline(twips(4140), 0, twips(1620));
    c.vline(twips(7830), 0, twips(1620));
    c.hline(twips(1080), twips(kBoxLeft), twips(kBoxRight));
    c.hline(twips(1350), twips(kBoxLeft), twips(kBoxRight));
    if (d.preGst)
        return;
    c.fitText(twipsBox(1944, 1080, 2088, 288), d.receivedBy, kBodyPoints, false);                // LblPreparedBy
    c.fitText(twipsBox(1944, 1368, 2088, 288), formatDate(d.voucherDate), kBodyPoints, false);   // LblPreparedDt
    c.setFont(reportFont(8));
    c.text(twipsBox(576, 1656, 2160, 288), QStringLiteral("F-GNS(XQ)-001-A"), Qt::AlignLeft | Qt::AlignVCenter);
    c.text(twipsBox(576, 1944, 8496, 288), QStringLiteral("Documents generation on ") + d.printedAt,  // LblPrnDt
           Qt::AlignLeft | Qt::AlignVCenter);

}

} // namespace

QString storeReceiptNoteNumber(const QString& division, const QString& billType, int number, int yearCode)
{
    const QString year = yearText(yearCode);
    return QStringLiteral("%1/%2/%3/%4-%5").arg(division, billType, numberText(number), year.left(2), year.mid(2));
}

QString storeReceiptNoteFileName(const QString& division, const QString& billType, int number, int yearCode)
{
    const QString year = safePart(yearText(yearCode));
    return QStringLiteral("%1-%2-%3-%4-%5.PDF")
        .arg(safePart(division), safePart(billType), numberText(number), year.left(2), year.mid(2));
}

QString storeReceiptNotePdfPath(const QString& division, const QString& billType, int number, int yearCode)
{
    return QDir(DataFolder::path(QStringLiteral("TRXSRNPDF")))
        .filePath(storeReceiptNoteFileName(division, billType, number, yearCode));
}

QString preGstVoucherDetail(int yearCode, int number, const QDate& voucherDate)
{
    return QStringLiteral("%1-%2-%3").arg(yearText(yearCode)).arg(number).arg(formatDate(voucherDate));
}

StoreReceiptNoteData storeReceiptNoteData(Db& db, const GoodsReceipt& note, int yearCode)
{
    Session& s = session();
    StoreReceiptNoteData d;
    d.preGst = note.preGst;
    d.firmName = s.firm.firmName;
    d.firmAdd1 = s.firm.add1;
    d.firmCity = s.firm.city;
    d.firmPin = s.firm.pin;
    d.division = note.division;
    d.billType = note.billType;
    d.number = note.number;
    d.yearCode = yearCode;
    d.voucherDate = note.voucherDate;
    d.billNo = note.billNo;
    d.billDate = note.billDate;
    d.gateEntryNo = note.gateEntryNo;
    d.receivedBy = note.receivedBy;
    d.supplierName = db.scalar(QStringLiteral("SELECT Name FROM MstAc WHERE Accode = ?"), {note.supplier}).toString();

    QHash<int, QString> parties;
    for (const ReceiptLine& l : note.lines) {
        if (l.partyCode != kNoneCode && !parties.contains(l.partyCode))
            parties.insert(l.partyCode,
                           db.scalar(QStringLiteral("SELECT partynm FROM mstthirdparty WHERE partycd = ?"), {l.partyCode})
                               .toString());
        StoreReceiptNoteLine out;
        out.sr = l.sr;
        out.material = l.itemName;
        out.batch = l.batch;
        out.pack = l.pack;
        out.docQty = l.docQty;
        out.qty = l.qty;
        out.boxPacking = l.remark;
        out.thirdParty = parties.value(l.partyCode);
        d.lines.append(out);
    }
    d.printedAt = formatClock(s.readServerDate());
    return d;
}

Report storeReceiptNoteGST(const StoreReceiptNoteData& d) { return storeReceiptNote(d); }

Report storeReceiptNote(const StoreReceiptNoteData& d)
{
    const QString vouNo = d.preGst ? preGstVoucherDetail(d.yearCode, d.number, d.voucherDate)
                                   : storeReceiptNoteNumber(d.division, d.billType, d.number, d.yearCode);
    const QString refNo = d.billNo.trimmed() + QLatin1Char('\n') + formatDate(d.billDate);

    Report r;
    r.title = QStringLiteral("Store Receipt Note ") + vouNo;
    r.page.margins = QMarginsF(0, 12.7, 0, 10);
    // The heading on every page, so that each page of a long note names its note.
    r.headerHeight = twips(kHeadingHeight);
    r.header = [d, vouNo, refNo](ReportCanvas& c, const PageInfo&) { drawHeading(c, d, vouNo, refNo); };
    r.footerHeight = 5;
    r.footer = [](ReportCanvas& c, const PageInfo& p) {
        if (p.pages < 2)
            return;
        c.setFont(reportFont(8));
        c.text(QRectF(twips(kBoxLeft), 1, twips(kBoxRight - kBoxLeft), 4), QStringLiteral("Page ") + p.nOfM(), Qt::AlignRight);
    };

    // A page the note runs on from closes its frame at the foot of the body, so that no table stands
    // open at a page break.
    const double footer = r.footerHeight;
    r.background = [footer](ReportCanvas& c, const PageInfo& p) {
        if (p.page >= p.pages)
            return;
        const double top = twips(2070), bottom = c.height() - footer;
        c.vline(twips(kBoxLeft), top, bottom);
        c.vline(twips(kBoxRight), top, bottom);
        c.hline(bottom, twips(kBoxLeft), twips(kBoxRight));
    };

    // One row per line, between the two side rules of the frame; a row grows with its text. A
    // quantity stands whole, right-aligned on its decimals, and its unit in a place of its own after
    // it, so that the decimals of every row line up whatever the unit.
    const QFont font = reportFont(kBodyPoints);
    const double pad = 0.4;
    const double unitWidth = twips(420);
    struct Cell {
        QRectF box; // top and height follow the row
        Qt::Alignment align;
    };
    const auto box = [&](const Column& col) { return QRectF(twips(col.left) + pad, pad, twips(col.width) - 2 * pad, 0); };
    const auto figure = [&](const Column& col) {
        QRectF b = box(col);
        b.setWidth(b.width() - unitWidth - 2 * pad);
        return b;
    };
    const auto unit = [&](const Column& col) {
        const QRectF b = box(col);
        return QRectF(b.right() - unitWidth, b.top(), unitWidth, 0);
    };
    const Qt::Alignment top = Qt::AlignTop;
    const QList<Cell> cells{{box(kSr), Qt::AlignLeft | top},
                            {box(kProd), Qt::AlignLeft | top},
                            {d.preGst ? box(kDocQty) : figure(kDocQty), Qt::AlignRight | top},
                            {d.preGst ? box(kQty) : figure(kQty), Qt::AlignRight | top},
                            {box(kRemark), Qt::AlignLeft | top}};
    const QList<QRectF> units{unit(kDocQty), unit(kQty)};
    for (const StoreReceiptNoteLine& line : d.lines) {
        const QStringList texts = detailCells(line, d.preGst);
        double height = twips(kDetailHeight);
        for (int i = 0; i < cells.size(); ++i)
            if (i != 2 && i != 3)
                height = qMax(height, ReportCanvas::textHeight(font, cells[i].box.width(), texts[i]) + 2 * pad);
        r.block(height, [texts, cells, units, height, font, pad](ReportCanvas& c) {
            c.vline(twips(kBoxLeft), -twips(kHeadingHeight - 2070), height);
            c.vline(twips(kBoxRight), -twips(kHeadingHeight - 2070), height);
            c.setFont(font);
            const double lh = ReportCanvas::lineHeight(font);
            for (int i = 0; i < cells.size(); ++i) {
                QRectF box = cells[i].box;
                if (i == 2 || i == 3) {
                    box.setHeight(lh);
                    c.fitWhole(box, texts[i], font, cells[i].align);
                    QRectF u = units[i - 2];
                    u.setHeight(lh);
                    c.fitWhole(u, texts[5], font, Qt::AlignLeft | Qt::AlignTop);
                    continue;
                }
                box.setHeight(height - 2 * pad);
                c.setFont(font);
                c.text(box, texts[i], cells[i].align);
            }
        });
    }
    r.keepWithNext(); // the signatures never stand alone under the captions of an empty page
    r.block(twips(d.preGst ? kPreGstSignatureHeight : kSignatureHeight), [d](ReportCanvas& c) { drawSignatures(c, d); });
    return r;
}

QPrintPreviewDialog* viewStoreReceiptNote(QWidget* parent, Db& db, const GoodsReceipt& note, int yearCode)
{
    ReportDocument doc;
    try {
        doc = storeReceiptNote(storeReceiptNoteData(db, note, yearCode)).layout();
    } catch (const DbError& e) {
        Msg::error(e.message(), parent);
        return nullptr;
    }

    QPointer<QWidget> owner(parent);
    QPrintPreviewDialog* preview =
        createPreview(doc, parent, [owner](const QString& message) { Msg::error(message, owner); });
    preview->setObjectName(note.preGst ? QStringLiteral("StoreReceiptNote") : QStringLiteral("StoreReceiptNoteGST"));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
    placeWhollyOnScreen(preview, true);
    if (note.preGst)
        return preview; // a note before GST is not kept as a file

    // The file of every run; the user hears of success only when it is really on disk.
    try {
        const QString path = storeReceiptNotePdfPath(note.division, note.billType, note.number, yearCode);
        writePdf(doc, path);
        Msg::info(pdfWrittenMessage(path), preview);
    } catch (const DbError& e) {
        Msg::error(e.message() + QStringLiteral("\nThe store receipt note was not saved as a PDF file."), preview);
    }
    return preview;
}

QPrintPreviewDialog* viewStoreReceiptNote(QWidget* parent, Db& db, const QString& division, const QString& billType,
                                          int number)
{
    Session& s = session();
    const int yearCode = s.yearCode.toInt();
    std::optional<GoodsReceipt> note;
    try {
        note = ReceiptStore(db, s.firm.siteCode, yearCode, s.userName).load(division, billType, number);
    } catch (const DbError& e) {
        Msg::error(e.message(), parent);
        return nullptr;
    }
    if (!note) {
        Msg::info(QStringLiteral("The goods receipt note %1 is not on file.")
                      .arg(storeReceiptNoteNumber(division, billType, number, yearCode)),
                  parent);
        return nullptr;
    }
    return viewStoreReceiptNote(parent, db, *note, yearCode);
}

} // namespace tarex
