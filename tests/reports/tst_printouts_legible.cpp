// Every printout filled with the longest texts its masters allow (names of a field's full length,
// Devanagari makers' names, amounts in crores, notes that run over pages) reads on paper: no text
// leaves its box or meets another, no figure, code or date is broken over two lines, a name is printed
// whole, and every page of a document that runs over pages names it and its page.

#include "issue/IssueSlip.h"
#include "platform/Report.h"
#include "qc_requests/LabelSheets.h"
#include "catalog/SitePrintTexts.h"
#include "qc_requests/TestRequestPrint.h"
#include "receipt/ReturnChallan.h"
#include "receipt/StoreReceiptNote.h"
#include "reports/ProductLedgerPrn.h"
#include "qc_analysis/AnalyticalReportPrint.h"
#include "qc_analysis/SpecificationPrint.h"
#include "qc_requests/TestRequestStore.h"
#include "PrintQueue.h"
#include "ReadBack.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QPrintDialog>
#include <QTimer>
#include <QToolBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <cmath>
#include <memory>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarex;
using namespace tarex::test;

namespace {

// A text of `length` characters made of the words given, blanks between them.
QString text(int length, const QString& words)
{
    QString out;
    while (out.size() < length)
        out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + words;
    return out.left(length).trimmed();
}

// The texts a printout is filled with: the longest its fields allow, or what a site's masters really
// hold (60-character names, 15-character batches, Devanagari makers, 120-character addresses, amounts
// in crores).
struct Texts {
    QString material, party, maker, address, firmAddress, siteAddress, remark, batch, arNo, qty, amount, person;
};

Texts longest()
{
    Texts t;
    t.material = text(100, QStringLiteral("MICROCRYSTALLINE CELLULOSE PH102 GRADE"));
    t.party = text(100, QStringLiteral("SHREE BALAJI PHARMACEUTICAL INDUSTRIES"));
    t.maker = text(100, QStringLiteral("औषधि निर्माण प्राइवेट लिमिटेड"));
    t.address = text(50, QStringLiteral("PLOT NO. 14 MIDC INDUSTRIAL AREA"));
    t.firmAddress = text(100, t.address);
    t.siteAddress = text(250, QStringLiteral("PLOT NO. 14, MIDC INDUSTRIAL AREA, SATPUR, NASHIK 422007 PHONE 0253-2350101"));
    t.remark = text(100, QStringLiteral("HDPE DRUMS WITH DOUBLE LINER"));
    t.batch = QStringLiteral("B24-0001/LONGBATCHNO-123456789"); // 30 characters, no blank
    t.arNo = QStringLiteral("AR/RM/2425/000001234567890ABCD");  // 30
    t.qty = QStringLiteral("1234567.891");
    t.amount = QStringLiteral("987654321.99");
    t.person = text(20, QStringLiteral("RAMCHANDRA KULKARNI"));
    return t;
}

Texts realistic()
{
    Texts t = longest();
    t.material = text(60, QStringLiteral("MICROCRYSTALLINE CELLULOSE PH102 GRADE"));
    t.party = text(60, QStringLiteral("SHREE BALAJI PHARMACEUTICAL INDUSTRIES"));
    t.maker = QStringLiteral("औषधि निर्माण प्राइवेट लिमिटेड");
    t.address = text(40, QStringLiteral("PLOT NO. 14 MIDC INDUSTRIAL AREA"));
    t.firmAddress = text(120, t.address);
    t.siteAddress = text(120, QStringLiteral("PLOT NO. 14, MIDC INDUSTRIAL AREA, SATPUR, NASHIK 422007 PHONE 0253-2350101"));
    t.remark = text(40, QStringLiteral("HDPE DRUMS WITH DOUBLE LINER"));
    t.batch = QStringLiteral("B24-0001/LX1234"); // 15
    t.arNo = QStringLiteral("PH/RM/240001/R01"); // a re-test's number, as numbering makes it
    return t;
}

const Texts kLong = longest();
const QString kMaterial = kLong.material;
const QString kParty = kLong.party;
const QString kMaker = kLong.maker;
const QString kAddress = kLong.address;
const QString kRemark = kLong.remark;
const QString kBatch = kLong.batch;
const QString kARNo = kLong.arNo;
const QString kQty = kLong.qty;
const QString kAmount = kLong.amount;
const QString kDate = QStringLiteral("31/12/2024");

// The site's address lines, as the printouts of a site read them from its printed texts.
void writeSiteTexts(const Texts& t)
{
    QFile f(sitePrintTextsFile());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
    f.write(QStringLiteral("[001]\nDivisionTitle=(PHARMA DIVISION)\nPlantAddress=%1\nHeadOfficeAddress=%2\n")
                .arg(t.siteAddress, text(t.siteAddress.size(),
                                         QStringLiteral("HEAD OFFICE: 5TH FLOOR, NARIMAN POINT, MUMBAI 400021 FAX 022-22830000")))
                .toUtf8());
}

struct Item {
    int page;
    ReportOp op;
};

// The lines of every text box on a page, joined with blanks, by box.
QStringList boxTexts(const ReportPage& page)
{
    QList<QRectF> boxes;
    QStringList texts;
    for (const ReportOp& op : page.ops) {
        if (op.kind != ReportOp::Kind::Text)
            continue;
        const qsizetype at = boxes.indexOf(op.box);
        if (at < 0) {
            boxes << op.box;
            texts << op.text;
        } else {
            texts[at] += QLatin1Char(' ') + op.text;
        }
    }
    return texts;
}

// No text item's drawn rectangle leaves its box or the paper, and none meets another's.
void checkLayout(const ReportDocument& doc, const QString& name)
{
    // TAREX_PRINTOUTS_PDF names a folder to keep the printouts in, to look at them.
    const QString keep = qEnvironmentVariable("TAREX_PRINTOUTS_PDF");
    if (!keep.isEmpty())
        writePdf(doc, QDir(keep).filePath(QString(name).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".pdf")));
    const QRectF paper(QPointF(0, 0), doc.page.paper());
    constexpr double eps = 0.02; // mm
    for (int p = 0; p < doc.pageCount(); ++p) {
        QList<ReportOp> texts;
        for (const ReportOp& op : doc.pages[p].ops)
            if (op.kind == ReportOp::Kind::Text)
                texts << op;
        for (int i = 0; i < texts.size(); ++i) {
            const ReportOp& a = texts[i];
            const QRectF r = a.drawnRect();
            const QString where = QStringLiteral("%1 page %2: \"%3\"").arg(name).arg(p + 1).arg(a.text);
            QVERIFY2(r.left() >= a.box.left() - eps && r.right() <= a.box.right() + eps && r.top() >= a.box.top() - eps &&
                         r.bottom() <= a.box.bottom() + eps,
                     qPrintable(where + QStringLiteral(" leaves its box")));
            QVERIFY2(paper.contains(r), qPrintable(where + QStringLiteral(" leaves the paper")));
            for (int j = i + 1; j < texts.size(); ++j) {
                const QRectF s = texts[j].drawnRect();
                const QRectF both = r.intersected(s);
                QVERIFY2(both.width() <= eps || both.height() <= eps,
                         qPrintable(where + QStringLiteral(" meets \"%1\" (%2,%3 %4x%5 / %6,%7 %8x%9)")
                                                .arg(texts[j].text)
                                                .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                                .arg(s.x()).arg(s.y()).arg(s.width()).arg(s.height())));
            }
        }
    }
}

// Each figure stands whole in one line of the document.
void checkWhole(const ReportDocument& doc, const QString& name, const QStringList& figures)
{
    for (const QString& figure : figures) {
        bool found = false;
        for (const ReportPage& page : doc.pages)
            for (const ReportOp& op : page.ops)
                found = found || (op.kind == ReportOp::Kind::Text && op.text.contains(figure));
        QVERIFY2(found, qPrintable(QStringLiteral("%1: \"%2\" is not printed whole on one line").arg(name, figure)));
    }
}

// Each name is printed whole within one box (wrapped, not cut).
void checkNames(const ReportDocument& doc, const QString& name, const QStringList& names)
{
    for (const QString& wanted : names) {
        bool found = false;
        for (const ReportPage& page : doc.pages)
            for (const QString& t : boxTexts(page))
                found = found || t.simplified().contains(wanted.simplified());
        QVERIFY2(found, qPrintable(QStringLiteral("%1: \"%2\" is not printed whole").arg(name, wanted)));
    }
}

// Every page carries the document's number and "Page n of m".
void checkPages(const ReportDocument& doc, const QString& name, const QString& number, bool atLeastTwo = true)
{
    if (atLeastTwo)
        QVERIFY2(doc.pageCount() > 1, qPrintable(name + QStringLiteral(" should run over pages")));
    const QStringList pages = doc.pageTexts();
    for (int p = 0; p < pages.size(); ++p) {
        const QString where = QStringLiteral("%1 page %2").arg(name).arg(p + 1);
        QVERIFY2(pages[p].contains(number), qPrintable(where + QStringLiteral(" does not name ") + number));
        QVERIFY2(pages[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())),
                 qPrintable(where + QStringLiteral(" has no page number")));
    }
}

ReturnChallan challan(const Texts& t, int lines)
{
    ReturnChallan d;
    d.siteHeading = true;
    d.unitName = QStringLiteral("UNIT-III");
    d.plantAddress = t.siteAddress;
    d.headOfficeAddress = text(t.siteAddress.size(), QStringLiteral("HEAD OFFICE: 5TH FLOOR, NARIMAN POINT, MUMBAI 400021 FAX 022-22830000"));
    d.siteCode = QStringLiteral("003");
    d.firmName = t.party;
    d.firmGstin = QStringLiteral("27AAACT1234M1ZX27AAACT1234");
    d.firmDl1 = text(25, QStringLiteral("MH-NSK-123456"));
    d.firmDl2 = d.firmDl1;
    d.firmDl3 = d.firmDl1;
    d.firmLines = QStringList(8, text(100, QStringLiteral("Goods once sold will not be taken back")));
    d.vouNo = QStringLiteral("TRX/B/PH/123456");
    d.vouDt = kDate;
    d.name = t.party;
    d.add1 = t.address;
    d.add2 = t.address;
    d.add3 = t.address;
    d.city = text(25, QStringLiteral("CHHATRAPATI SAMBHAJINAGAR")) + QStringLiteral(" - ") + QStringLiteral("4310011234");
    d.gstin = QStringLiteral("27AAACT1234M1ZX27AAACT1234").left(25);
    d.dl1 = d.firmDl1;
    d.dl2 = d.firmDl1;
    d.dl3 = d.firmDl1;
    d.phone = QStringLiteral("+91987654321012");
    d.state = text(25, QStringLiteral("DADRA AND NAGAR HAVELI AND DAMAN"));
    d.stateCode = QStringLiteral("26");
    d.grsAmt = d.sTaxAmt = d.cTaxAmt = d.iTaxAmt = d.freightAmt = d.othPmAmt = d.netAmt = t.amount;
    d.rOff = QStringLiteral("-0.49");
    d.remark = QStringLiteral("Remark : ") + text(255, QStringLiteral("RETURNED AGAINST DEBIT NOTE FOR SHORT SUPPLY"));
    d.amtRupee = QStringLiteral("Ninty Eight Crore Seventy Six Lakh Fifty Four Thousand Three Hundred Twenty One and "
                                "Ninty Nine Paise Rupees Only");
    for (int i = 1; i <= lines; ++i) {
        ChallanLine l;
        l.sr = QString::number(i);
        l.prod = t.material;
        l.hsnCode = QStringLiteral("30049099");
        l.pack = QStringLiteral("NOS");
        l.mfg = i % 2 ? t.maker : t.party;
        l.batch = t.batch;
        l.mfgDt = QStringLiteral("03/24");
        l.exp = QStringLiteral("02/27");
        l.rate = QStringLiteral("99999999.99");
        l.qty = t.qty;
        l.amt = t.amount;
        d.lines << l;
    }
    return d;
}

StoreReceiptNoteData receiptNote(const Texts& t, int lines)
{
    StoreReceiptNoteData d;
    d.firmName = t.party;
    d.firmAdd1 = t.firmAddress;
    d.firmCity = text(25, QStringLiteral("CHHATRAPATI SAMBHAJINAGAR"));
    d.firmPin = QStringLiteral("4310011234");
    d.division = QStringLiteral("PH");
    d.billType = QStringLiteral("PM");
    d.number = 123456;
    d.yearCode = 2425;
    d.voucherDate = QDate(2024, 12, 31);
    d.billNo = text(30, QStringLiteral("INV/2024-25/GST/000012345678"));
    d.billDate = QDate(2024, 12, 30);
    d.gateEntryNo = text(30, QStringLiteral("GE/2024-25/000000123456789012"));
    d.supplierName = t.party;
    d.receivedBy = t.person;
    d.printedAt = QStringLiteral("31/12/2024 23:59:59");
    for (int i = 1; i <= lines; ++i)
        d.lines.append({i, t.material, t.batch, i % 2 ? QStringLiteral("NOS") : QStringLiteral("KG"), t.qty.toDouble(),
                        i * 0.125, i % 3 ? t.remark : QString(), i % 3 == 1 ? QString() : t.party});
    return d;
}

IssueSlipHeader slipHeader(const Texts& t)
{
    IssueSlipHeader h;
    h.firmName = t.party;
    h.firmAdd1 = t.firmAddress;
    h.firmCity = text(25, QStringLiteral("CHHATRAPATI SAMBHAJINAGAR"));
    h.firmPin = QStringLiteral("431001");
    h.billType = QStringLiteral("PM");
    h.vouNo = QStringLiteral("PH/PM/123456/24-25");
    h.vouDt = kDate;
    h.mstFNo = text(30, QStringLiteral("MFR/PM/2024/000123456789"));
    h.head = text(100, QStringLiteral("BATCH MANUFACTURING RECORD"));
    h.name = t.material;
    h.batSize = t.qty;
    h.batNo = t.batch;
    h.expDt = QStringLiteral("12/2027");
    h.mfgDt = QStringLiteral("01/2025");
    return h;
}

QList<IssueSlipRecord> slipRecords(const Texts& t, int lines)
{
    QList<IssueSlipRecord> records;
    for (int i = 1; i <= lines; ++i)
        records.append({QString::number(i), t.material, t.arNo, QStringLiteral("NOS"), QStringLiteral("123456.789"),
                        QStringLiteral("123456.789"), QStringLiteral("123456.789\n") + kDate});
    return records;
}

QuarantineLabel quarantineLabel(const Texts& t)
{
    QuarantineLabel q;
    q.IName = t.material;
    q.Batch = t.batch;
    q.Mfg = t.maker;
    q.Sup = t.party;
    q.Qty = t.qty + QStringLiteral(" NOS");
    q.CPrn = t.remark;
    q.MfgDt = QStringLiteral("01/2025");
    q.ExpDt = QStringLiteral("12/2027");
    q.SRNDet = text(30, QStringLiteral("INV/2024-25/GST/000012345678")) + QStringLiteral(" Dtd.: ") + kDate;
    q.ReqDet = QStringLiteral("2425/123456");
    q.PrnDt = kDate;
    return q;
}
QuarantineFirmLines quarantineFirm(const Texts& t) { return {t.party, t.firmAddress}; }

UnderTestLabel underTestLabel(const Texts& t)
{
    UnderTestLabel u;
    u.IName = t.material;
    u.Batch = t.batch;
    u.Qty = t.qty + QStringLiteral(" (") + t.remark + QLatin1Char(')');
    u.SRNDt = kDate;
    u.ReqNo = QStringLiteral("2425/123456");
    u.SmpBy = t.person;
    u.PrnDt = kDate;
    return u;
}

ApprovalLabel approvalLabel(const Texts& t)
{
    ApprovalLabel a;
    a.IName = t.material;
    a.Batch = t.batch;
    a.Qty = t.qty + QStringLiteral(" NOS");
    a.MfgDt = QStringLiteral("01/2025");
    a.ExpDt = QStringLiteral("12/2027");
    a.ARDt = kDate;
    a.ARNo = t.arNo;
    a.AnaBy = t.person;
    a.ARReDt = kDate;
    return a;
}

TestRequestPrint requestPrint(const Texts& t)
{
    TestRequestPrint p;
    p.siteCode = QStringLiteral("001");
    p.firmName = t.party;
    p.materialName = t.material;
    p.batch = t.batch;
    p.sampleNo = QStringLiteral("123456");
    p.sampleDate = QDate(2024, 12, 31);
    p.manufacturerName = t.maker;
    p.mfg = QStringLiteral("01/2025");
    p.exp = QStringLiteral("12/2027");
    p.supplierName = t.party;
    p.qty = t.qty.toDouble();
    p.pack = QStringLiteral("NOS");
    p.sampleQty = 0.025;
    p.srnNo = QStringLiteral("PH/RM/123456/24-25");
    p.srnDate = QDate(2024, 12, 30);
    p.refNo = text(30, QStringLiteral("INV/2024-25/GST/000012345678"));
    p.refDate = QDate(2024, 12, 29);
    p.toBeTestedFor = text(255, QStringLiteral("ASSAY, WATER BY KF, RELATED SUBSTANCES AND MICROBIAL LIMITS"));
    p.sentBy = t.person;
    return p;
}

LedgerPrint ledgerPrint(const Texts& t, int lines)
{
    LedgerPrint p;
    p.firmName = t.party;
    p.address = t.firmAddress;
    p.city = text(25, QStringLiteral("CHHATRAPATI SAMBHAJINAGAR"));
    p.pin = QStringLiteral("4310011234");
    p.title = ledgerPrintTitle(t.material, QDate(2024, 4, 1), QDate(2025, 3, 31));
    for (int i = 0; i < lines; ++i)
        p.rows << QStringList{t.party, t.batch, t.qty, t.qty, text(50, QStringLiteral("ASSAY 99.5% LOD 0.2%")), t.arNo, kDate,
                              t.material, t.batch, t.qty, t.qty, t.qty, t.qty, t.qty};
    return p;
}

AnalyticalReportPrint analyticalReport(const Texts& t, int tests)
{
    AnalyticalReportPrint p;
    p.billType = QStringLiteral("RM");
    p.arNo = t.arNo;
    p.status = kStatusApproved;
    p.arDate = p.testDate = p.sampleDate = QDate(2024, 12, 31);
    p.retestDate = QDate(2025, 12, 31);
    p.materialName = t.material;
    p.batch = t.batch;
    p.quantity = t.qty + QStringLiteral(" NOS");
    p.mfgMonth = QStringLiteral("01/2025");
    p.expMonth = QStringLiteral("12/2027");
    p.mfgName = t.maker;
    p.supplierName = t.party;
    p.sampleQuantity = QStringLiteral("0.025 NOS");
    p.sampledBy = p.analysedBy = p.reviewedBy = p.approvedBy = t.person;
    p.conclusion = QStringLiteral("complies");
    p.specReference = QStringLiteral("IP 2022");
    p.remark = t.remark;
    p.specNo = QStringLiteral("2404/001");
    p.analysedDate = p.reviewedDate = p.approvedDate = kDate;
    p.siteCode = QStringLiteral("001");
    p.firmName = t.party;
    p.generatedAt = QStringLiteral("31/12/2024 23:59:59");
    for (int i = 0; i < tests; ++i)
        p.tests.append({i / 4 + 1, QStringLiteral("RELATED SUBSTANCES %1").arg(i / 4 + 1),
                        text(60, QStringLiteral("IMPURITY BY HPLC METHOD")), QString(), QStringLiteral("0.125 %"),
                        QStringLiteral("NMT 0.5 %")});
    return p;
}

SpecificationPrint specification(const Texts& t, int tests)
{
    SpecificationPrint p;
    p.number = QStringLiteral("2404/001");
    p.materialName = t.material;
    p.mode = QStringLiteral("RM");
    p.userName = t.person;
    p.siteCode = QStringLiteral("001");
    p.firmName = t.party;
    p.generatedAt = QStringLiteral("31/12/2024 23:59:59");
    for (int i = 0; i < tests; ++i) {
        SpecTest s;
        s.heading = i / 4 + 1;
        s.headingText = QStringLiteral("RELATED SUBSTANCES %1").arg(i / 4 + 1);
        s.name = text(60, QStringLiteral("IMPURITY BY HPLC METHOD"));
        s.unit = QStringLiteral("%");
        s.limits = QStringLiteral("NMT 0.5 %");
        p.tests.append(s);
    }
    return p;
}

// Every printout filled with the texts given, by name. The site's printed texts are written first.
QList<std::pair<QString, ReportDocument>> printouts(const Texts& t)
{
    writeSiteTexts(t);
    const int lines = 64; // a long note: 55 to 73 lines
    return {
        {QStringLiteral("challan"), PlntSBPrnLSGST3(challan(t, lines)).layout()},
        {QStringLiteral("store receipt note"), storeReceiptNoteGST(receiptNote(t, lines)).layout()},
        {QStringLiteral("issue slip"), issueSlip(slipHeader(t), slipRecords(t, lines)).layout()},
        {QStringLiteral("quarantine label"), QLblPrnLS2018(quarantineLabel(t), 9, quarantineFirm(t)).layout()},
        {QStringLiteral("under-test label"), UTLblPrnLS2018(underTestLabel(t), 9).layout()},
        {QStringLiteral("approved label"), ARAPRLblPrnLS2018(approvalLabel(t), 15).layout()},
        {QStringLiteral("test request"), TRPrnLS(requestPrint(t)).layout()},
        {QStringLiteral("ledger"), ProductLedgerPrn(ledgerPrint(t, lines)).layout()},
        {QStringLiteral("analytical report"), analyticalReportPrintout(analyticalReport(t, lines)).value().layout()},
        {QStringLiteral("specification"), specificationPrintout(specification(t, lines)).layout()},
    };
}

// The smallest size any text of the document is drawn in, and that text.
double smallestPoints(const ReportDocument& doc)
{
    double smallest = 1000;
    for (const ReportPage& page : doc.pages)
        for (const ReportOp& op : page.ops)
            if (op.kind == ReportOp::Kind::Text && !op.text.trimmed().isEmpty())
                smallest = qMin(smallest, op.font.pointSizeF());
    return smallest;
}
// The texts drawn smaller than `points`, and the boxes they were given (mm).
QString textsBelow(const ReportDocument& doc, double points)
{
    QStringList out;
    for (const ReportPage& page : doc.pages)
        for (const ReportOp& op : page.ops)
            if (op.kind == ReportOp::Kind::Text && !op.text.trimmed().isEmpty() && op.font.pointSizeF() < points - 1e-9) {
                const QString t = QStringLiteral("\"%1\" %2 pt in %3,%4 %5x%6")
                                      .arg(op.text).arg(op.font.pointSizeF()).arg(op.box.x()).arg(op.box.y())
                                      .arg(op.box.width()).arg(op.box.height());
                if (!out.contains(t))
                    out << t;
            }
    return out.join(QLatin1Char('\n'));
}

// The test queues' printer: it prints nothing within 6.35 mm of the paper's left and right edges and
// 12.7 mm of its top and bottom (tests/support/print/UnequalMargins.ppd), on its own A4 of 595 x 842
// pt or on Letter; its pages come out upright, a landscape page turned on them.
const QString kA4Queue = QStringLiteral("tarex_a4");         // A4 by default
const QString kLetterQueue = QStringLiteral("tarex_letter"); // Letter by default
// A printer that prints nothing within 4.23 mm of any edge (NarrowMargins.ppd), and an inkjet whose A4
// is 595.44 x 841.68 pt, printing nothing within 3.2 mm of its top and sides and 16.9 mm of its
// bottom (InkjetMargins.ppd); both A4 by default.
const QString kNarrowQueue = QStringLiteral("tarex_narrow");
const QString kInkjetQueue = QStringLiteral("tarex_inkjet");
constexpr double kMm = 25.4 / 72.0; // mm a point
QSizeF queuePaper(QPageSize::PageSizeId paper) // upright, mm
{
    return paper == QPageSize::A4 ? QSizeF(595 * kMm, 842 * kMm) : QSizeF(612 * kMm, 792 * kMm);
}
// What the queue prints of the paper upright (mm from its top left corner).
QRectF queuePrintable(QPageSize::PageSizeId paper)
{
    const QSizeF p = queuePaper(paper);
    return QRectF(QPointF(18 * kMm, 36 * kMm), QPointF(p.width() - 18 * kMm, p.height() - 36 * kMm));
}

// What a queue prints of A4 upright (mm from its top left corner).
QRectF queueUpright(const QString& queue)
{
    if (queue == kNarrowQueue)
        return QRectF(QPointF(12 * kMm, 12 * kMm), QPointF(583 * kMm, 830 * kMm));
    if (queue == kInkjetQueue)
        return QRectF(QPointF(9 * kMm, 9 * kMm), QPointF(586.44 * kMm, 793.68 * kMm));
    return queuePrintable(QPageSize::A4);
}

// The box of every dark pixel of a page, in mm; null when the page is blank.
QRectF inkBox(const QImage& page, int dpi)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (line[x] < 200) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    }
    if (right < 0)
        return {};
    const double mm = 25.4 / dpi;
    return QRectF(QPointF(left * mm, top * mm), QPointF((right + 1) * mm, (bottom + 1) * mm));
}

QString shownRect(const QRectF& r) { return QStringLiteral("%1,%2 %3x%4 mm").arg(r.x(), 0, 'f', 2).arg(r.y(), 0, 'f', 2).arg(r.width(), 0, 'f', 2).arg(r.height(), 0, 'f', 2); }

} // namespace

class TestPrintoutsLegible : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QList<std::pair<QString, ReportDocument>> m_longest, m_realistic;
    PrintQueue m_cups;

    // Skips the test where the machine has no CUPS server (the tests' own is started from it).
    static bool haveQueues() { return PrintQueue::installed(); }
    // The page printed on the test queue, read back from the queue's file.
    QString printed(const QString& queue, const QString& name)
    {
        const QString pdf = m_home.filePath(name + QStringLiteral("-printed.pdf"));
        if (!m_cups.takePrinted(queue, pdf))
            qWarning("%s", qPrintable(m_cups.error()));
        return pdf;
    }

    // The printouts filled with the longest texts or with realistic ones, laid out once.
    const QList<std::pair<QString, ReportDocument>>& documents(bool longestTexts)
    {
        auto& docs = longestTexts ? m_longest : m_realistic;
        if (docs.isEmpty())
            docs = printouts(longestTexts ? kLong : realistic());
        return docs;
    }
    const ReportDocument& document(const QString& name, bool longestTexts)
    {
        for (const auto& [n, doc] : documents(longestTexts))
            if (n == name)
                return doc;
        qFatal("no printout %s", qPrintable(name));
    }
    // Where a printout printed on a paper is written: TAREX_PRINTOUTS_PDF names a folder to keep
    // them in, to look at them; else the test's own folder.
    QString printedFile(const QString& name, QPageSize::PageSizeId paper, double margin) const
    {
        const QString keep = qEnvironmentVariable("TAREX_PRINTOUTS_PDF");
        const QDir dir(keep.isEmpty() ? m_home.path() : keep);
        return dir.filePath(QStringLiteral("%1-%2-%3mm.pdf")
                                .arg(QString(name).replace(QLatin1Char(' '), QLatin1Char('-')),
                                     paper == QPageSize::A4 ? QStringLiteral("A4") : QStringLiteral("Letter"))
                                .arg(margin));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("TAREX_HOME", m_home.path().toUtf8());
        writeSiteTexts(kLong); // the site's address lines of their longest
        // The tests' own print server, before any printer is looked up. Without cupsd the tests on
        // its queues are skipped; where it is installed it must run.
        if (PrintQueue::installed()) {
            QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
            QVERIFY2(m_cups.addQueue(kA4Queue, QStringLiteral("UnequalMargins.ppd"), QStringLiteral("A4")), qPrintable(m_cups.error()));
            QVERIFY2(m_cups.addQueue(kLetterQueue, QStringLiteral("UnequalMargins.ppd"), QStringLiteral("Letter")),
                     qPrintable(m_cups.error()));
            QVERIFY2(m_cups.addQueue(kNarrowQueue, QStringLiteral("NarrowMargins.ppd"), QStringLiteral("A4")),
                     qPrintable(m_cups.error()));
            QVERIFY2(m_cups.addQueue(kInkjetQueue, QStringLiteral("InkjetMargins.ppd"), QStringLiteral("A4")),
                     qPrintable(m_cups.error()));
        }
    }

    // The report layer's rules on one box: a name shrinks, wraps at blanks and is cut only when even
    // that does not fit; a figure shrinks and never breaks. Neither goes below 5 pt where the
    // condensed face holds it at 5 pt or more; what fits the regular face keeps it.
    void fitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("lines");      // lines drawn
        QTest::addColumn<bool>("cut");       // the last ends with an ellipsis
        QTest::addColumn<bool>("condensed"); // drawn in the condensed face
        QTest::addColumn<double>("atLeast"); // points
        const QString name = text(60, QStringLiteral("MICROCRYSTALLINE CELLULOSE PH102 GRADE"));
        QTest::newRow("short name, one line") << QStringLiteral("ACETONE") << 40.0 << 5.0 << false << 1 << false << false << 9.0;
        QTest::newRow("long name wraps at blanks") << kMaterial << 40.0 << 10.0 << false << -1 << false << false << 5.0;
        QTest::newRow("60 characters fitting at 5 pt: regular face") << name << 37.85 << 5.4 << false << 2 << false << false
                                                                     << 5.0;
        QTest::newRow("60 characters in two lines' room: condensed") << name << 34.29 << 5.08 << false << 2 << false << true
                                                                     << 5.0;
        // Where even the condensed face needs less than 5 pt, the regular face shrinks.
        QTest::newRow("too long for either face: regular, smaller") << kMaterial << 34.29 << 5.08 << false << -1 << false
                                                                    << false << 4.0;
        QTest::newRow("name in a low box is cut") << kMaterial << 20.0 << 2.5 << false << 1 << true << false << 0.0;
        QTest::newRow("box lower than a line") << kMaterial << 20.0 << 1.0 << false << 1 << true << false << 0.0;
        QTest::newRow("figure fitting at 5 pt: regular face") << kQty << 12.0 << 5.0 << true << 1 << false << false << 5.0;
        QTest::newRow("figure shrinks on one line") << QStringLiteral("123456.789") << 8.0 << 5.0 << true << 1 << false
                                                    << true << 5.0;
        QTest::newRow("reference on one line: condensed") << QStringLiteral("INV/2024-25/GST/000012345678 I Dtd.: 31/12/2024")
                                                          << 37.85 << 3.05 << true << 1 << false << true << 5.0;
        QTest::newRow("batch shrinks on one line") << kBatch << 20.0 << 5.0 << true << 1 << false << false << 0.0;
        QTest::newRow("quantity and date, two lines") << QStringLiteral("123456.789\n31/12/2024") << 8.0 << 6.0 << true << 2
                                                      << false << true << 5.0;
    }
    void fitting()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, whole);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        QFETCH(bool, condensed);
        QFETCH(double, atLeast);
        ReportPage page;
        ReportCanvas c(page, QPointF(10, 10), 190, 270);
        const QRectF box(5, 5, width, height);
        if (whole)
            c.fitWhole(box, text, 9, false);
        else
            c.fitText(box, text, 9, false, Qt::AlignLeft | Qt::AlignVCenter, 4);
        QVERIFY(!page.ops.isEmpty());
        if (lines > 0)
            QCOMPARE(page.ops.size(), lines);
        QStringList drawn;
        for (const ReportOp& op : page.ops) {
            QVERIFY2(op.box.contains(op.drawnRect().adjusted(0.01, 0.01, -0.01, -0.01)), qPrintable(op.text));
            QCOMPARE(op.box, box.translated(10, 10));
            QCOMPARE(op.font.families() == reportNarrowFont(9).families(), condensed);
            QVERIFY2(op.font.pointSizeF() >= atLeast - 1e-9, qPrintable(QString::number(op.font.pointSizeF())));
            drawn << op.text;
        }
        QCOMPARE(drawn.last().endsWith(QChar(0x2026)), cut);
        if (whole)
            QCOMPARE(drawn.join(QLatin1Char('\n')), text);
        else if (!cut)
            QCOMPARE(drawn.join(QLatin1Char(' ')), text);
    }

    // Text breaks at blanks; inside a word only where the word alone is wider than the line.
    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("at the blank, not the hyphen or slash")
            << QStringLiteral("LOT B24-0001/X") << 22.0 << QStringList{QStringLiteral("LOT"), QStringLiteral("B24-0001/X")};
        QTest::newRow("a word wider than the line") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") << 15.0
                                                    << QStringList{};
        QTest::newRow("leading blanks kept") << QStringLiteral(" F-RMS(XQ)-002-A") << 80.0
                                             << QStringList{QStringLiteral(" F-RMS(XQ)-002-A")};
    }
    void wrapping()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(QStringList, expected);
        const QFont font = reportFont(9);
        const QStringList lines = ReportCanvas::wrap(font, width, text);
        if (!expected.isEmpty()) {
            QCOMPARE(lines, expected);
            return;
        }
        QVERIFY(lines.size() > 1);
        QCOMPARE(lines.join(QString()), text);
        for (const QString& line : lines)
            QVERIFY(ReportCanvas::textWidth(font, line) <= width + 1e-6);
    }

    void returnChallan()
    {
        const ReportDocument doc = PlntSBPrnLSGST3(challan(kLong, 64)).layout();
        checkLayout(doc, QStringLiteral("challan"));
        checkWhole(doc, QStringLiteral("challan"), {kBatch, kQty, kAmount, QStringLiteral("99999999.99"), QStringLiteral("03/24"),
                                                     QStringLiteral("TRX/B/PH/123456"), QStringLiteral("30049099")});
        checkNames(doc, QStringLiteral("challan"), {kMaterial, kParty, kMaker, kAddress});
        checkPages(doc, QStringLiteral("challan"), QStringLiteral("TRX/B/PH/123456"));
        // Each later page names the party and carries the column captions.
        const QStringList pages = doc.pageTexts();
        for (int p = 1; p < pages.size(); ++p) {
            QVERIFY(pages[p].contains(QStringLiteral("Description of Goods")));
            QVERIFY(pages[p].contains(QStringLiteral("Mfg. By")));
        }
        QVERIFY(boxTexts(doc.pages[1]).join(QLatin1Char('|')).contains(QStringLiteral("To : ") + kParty.left(20)));
        // The party's state and its code; the rupee sign beside the amounts; one blank before "Rupees".
        QVERIFY(pages[0].contains(QStringLiteral("DADRA AND NAGAR HAVELI")));
        QVERIFY(pages[0].contains(QStringLiteral("\n26\n")));
        QVERIFY(pages[0].contains(QChar(0x20B9)));
        QVERIFY(!pages[0].contains(QStringLiteral("\nR\n")));
    }

    void storeReceiptNote()
    {
        const StoreReceiptNoteData d = receiptNote(kLong, 64);
        const ReportDocument doc = storeReceiptNoteGST(d).layout();
        checkLayout(doc, QStringLiteral("store receipt note"));
        checkWhole(doc, QStringLiteral("store receipt note"), {QStringLiteral("1234567.891"), kBatch, d.gateEntryNo, d.billNo});
        checkNames(doc, QStringLiteral("store receipt note"), {kMaterial, kParty, QStringLiteral("for ") + kParty});
        checkPages(doc, QStringLiteral("store receipt note"), QStringLiteral("PH/PM/123456/24-25"));

        // A quantity's decimals line up whatever its unit: the figures end where the unit's place begins.
        QList<double> rightEdges;
        for (const ReportOp& op : doc.pages[0].ops)
            if (op.kind == ReportOp::Kind::Text && op.text == QStringLiteral("1234567.891"))
                rightEdges << op.drawnRect().right();
        QVERIFY(rightEdges.size() > 4);
        for (double r : rightEdges)
            QVERIFY(qAbs(r - rightEdges.first()) < 0.01);
        // A remark of a third party without packing starts on the row's first line.
        int alone = 0;
        for (const ReportOp& op : doc.pages[0].ops)
            if (op.kind == ReportOp::Kind::Text && op.text.startsWith(QStringLiteral("for ")) &&
                op.rect.top() < op.box.top() + 0.01)
                ++alone;
        QVERIFY(alone > 0);
        // Each page but the last closes its table with a rule across the frame.
        for (int p = 0; p + 1 < doc.pageCount(); ++p) {
            double lowestText = 0, lowestRule = 0;
            for (const ReportOp& op : doc.pages[p].ops) {
                if (op.kind == ReportOp::Kind::Text && op.rect.top() > 30 && !op.text.startsWith(QStringLiteral("Page ")))
                    lowestText = qMax(lowestText, op.rect.bottom());
                if (op.kind == ReportOp::Kind::Line && qAbs(op.line.dy()) < 1e-6 && op.line.length() > 150)
                    lowestRule = qMax(lowestRule, op.line.y1());
            }
            QVERIFY2(lowestRule >= lowestText - 0.01 && lowestRule < 290, qPrintable(QString::number(p + 1)));
        }
    }

    void issueSlip()
    {
        const IssueSlipHeader h = slipHeader(kLong);
        const QList<IssueSlipRecord> records = slipRecords(kLong, 66);
        const ReportDocument doc = tarex::issueSlip(h, records).layout();
        checkLayout(doc, QStringLiteral("issue slip"));
        checkWhole(doc, QStringLiteral("issue slip"), {QStringLiteral("123456.789"), kARNo, kBatch, kDate, h.mstFNo});
        checkNames(doc, QStringLiteral("issue slip"), {kMaterial});
        checkPages(doc, QStringLiteral("issue slip"), h.vouNo);
        // The side rules run down to the last row of every page.
        for (const ReportPage& page : doc.pages) {
            double lowestText = 0, ruleBottom = 0;
            for (const ReportOp& op : page.ops) {
                if (op.kind == ReportOp::Kind::Text && !op.text.startsWith(QStringLiteral("Page ")))
                    lowestText = qMax(lowestText, op.rect.bottom());
                if (op.kind == ReportOp::Kind::Line && qAbs(op.line.dx()) < 1e-6 && op.line.x1() < 6)
                    ruleBottom = qMax(ruleBottom, qMax(op.line.y1(), op.line.y2()));
            }
            QVERIFY2(ruleBottom >= lowestText, qPrintable(QStringLiteral("%1 < %2").arg(ruleBottom).arg(lowestText)));
        }
    }

    void labels()
    {
        const QuarantineLabel q = quarantineLabel(kLong);
        const QuarantineFirmLines firm = quarantineFirm(kLong);
        const ReportDocument quarantine = QLblPrnLS2018(q, 9, firm).layout();
        checkLayout(quarantine, QStringLiteral("quarantine label"));
        // A 30-character challan number has its date under it, each whole.
        checkWhole(quarantine, QStringLiteral("quarantine label"),
                   {kBatch, q.Qty, q.SRNDet.section(QStringLiteral(" Dtd.: "), 0, 0), QStringLiteral("Dtd.: ") + kDate,
                    q.ReqDet, kDate});
        checkNames(quarantine, QStringLiteral("quarantine label"), {kMaterial, kMaker, kParty, kRemark});
        QVERIFY(quarantine.pageTexts().first().contains(QStringLiteral("Format No.:  F-RMS-015-A")));

        const UnderTestLabel u = underTestLabel(kLong);
        const ReportDocument underTest = UTLblPrnLS2018(u, 9).layout();
        checkLayout(underTest, QStringLiteral("under-test label"));
        checkWhole(underTest, QStringLiteral("under-test label"), {kBatch, kDate, u.ReqNo, kQty});
        checkNames(underTest, QStringLiteral("under-test label"), {kMaterial});

        const ApprovalLabel a = approvalLabel(kLong);
        const ReportDocument approved = ARAPRLblPrnLS2018(a, 15).layout();
        checkLayout(approved, QStringLiteral("approved label"));
        checkWhole(approved, QStringLiteral("approved label"), {kBatch, kARNo, a.Qty, kDate, a.MfgDt, a.ExpDt});
        checkNames(approved, QStringLiteral("approved label"), {kMaterial});
    }

    void testRequest()
    {
        writeSiteTexts(kLong); // the division title must stay clear of the longest address lines
        const TestRequestPrint p = requestPrint(kLong);
        TestRequestFields f = testRequestFields(p);
        QCOMPARE(f.LblSQty, QStringLiteral("0.025 NOS"));
        const ReportDocument doc = TRPrnLS(p).layout();
        checkLayout(doc, QStringLiteral("test request"));
        checkWhole(doc, QStringLiteral("test request"), {kBatch, QStringLiteral("1234567.891 NOS"), QStringLiteral("0.025 NOS"),
                                                          p.srnNo, p.refNo, QStringLiteral("31/12/2024")});
        checkNames(doc, QStringLiteral("test request"), {kMaterial, kMaker, kParty});
        QVERIFY(doc.pageTexts().first().contains(QStringLiteral(" F-RMS(XQ)-002-A")));
        QVERIFY(doc.pageTexts().first().contains(QStringLiteral("(PHARMA DIVISION)")));
        checkNames(doc, QStringLiteral("test request"), {f.LblAdd1.left(80)});
    }

    void ledger()
    {
        const LedgerPrint p = ledgerPrint(kLong, 70);
        const ReportDocument doc = ProductLedgerPrn(p).layout();
        checkLayout(doc, QStringLiteral("ledger"));
        checkWhole(doc, QStringLiteral("ledger"), {kBatch, kARNo, kQty, kDate, QStringLiteral("70")});
        checkNames(doc, QStringLiteral("ledger"), {p.title, kParty, kMaterial});
    }

    // The layouts' face is the Arial they were measured for, or one with its widths: ten digits at
    // 10 pt are 10 x 0.556 em wide (a wider face shrinks every figure).
    void faceHasArialWidths()
    {
        const double digits = ReportCanvas::textWidth(reportFont(10), QStringLiteral("0123456789"));
        QVERIFY2(qAbs(digits - 10 * 0.556 * 10 * 25.4 / 72) < 0.1, qPrintable(QFontInfo(reportFont(10)).family()));
        QVERIFY2(qAbs(ReportCanvas::textWidth(reportFont(10, true), QStringLiteral("0123456789")) - digits) < 0.1,
                 qPrintable(QFontInfo(reportFont(10, true)).family()));
    }

    // The printer set up for the document on a paper whose outer `margin` mm it cannot print.
    static void setUpPaper(QPrinter& printer, const ReportDocument& doc, int paper, double margin)
    {
        setUpPrinter(doc, printer);
        printer.setPageSize(QPageSize(QPageSize::PageSizeId(paper)));
        printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
    }
    static void addPapers(const QString& name)
    {
        for (const auto paper : {QPageSize::A4, QPageSize::Letter})
            for (const double margin : {0.0, 4.2, 6.35})
                QTest::addRow("%s, %s, %.2f mm", qPrintable(name), paper == QPageSize::A4 ? "A4" : "Letter", margin)
                    << name << int(paper) << margin;
    }

    // Every printout printed on A4 and on Letter by printers that cannot print the outer 0, 4.2 or
    // 6.35 mm of the paper: each page comes out whole inside what the printer prints, by the drawing's
    // own rectangles and by the ink of the page as printed. Pre-printed stock prints at its own size
    // from the paper's corner, and every field the printer cannot reach is named.
    void onPaper_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("margin");
        for (const auto& [name, doc] : documents(true))
            addPapers(name);
    }
    void onPaper()
    {
        QFETCH(QString, name);
        QFETCH(int, paper);
        QFETCH(double, margin);
        const ReportDocument& doc = document(name, true);
        const QString pdf = printedFile(name, QPageSize::PageSizeId(paper), margin);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        setUpPaper(printer, doc, paper, margin);
        const QRectF area = printableArea(printer);
        const QSizeF sheet = QPageSize(QPageSize::PageSizeId(paper)).size(QPageSize::Millimeter);
        const QSizeF oriented = doc.page.orientation == QPageLayout::Landscape ? sheet.transposed() : sheet;
        QCOMPARE(area, QRectF(QPointF(margin, margin), oriented).adjusted(0, 0, -2 * margin, -2 * margin));
        QList<QList<QRectF>> drawn;
        TRY_DB(printReport(doc, printer, &drawn));
        QCOMPARE(drawn.size(), doc.pageCount());
        constexpr double eps = 0.01; // mm
        if (doc.preprinted) {
            // At its own size from the paper's corner, each field in the part of its box the printer
            // reaches where it fits there: what it cannot reach even so is named.
            const ReportDocument fitted = doc.fittedTo(area);
            checkLayout(fitted, name + QStringLiteral(" fitted"));
            const QStringList named = fitted.unreachable(area);
            for (int p = 0; p < fitted.pageCount(); ++p)
                for (const ReportOp& op : fitted.pages[p].ops)
                    if (op.kind == ReportOp::Kind::Text && !op.text.trimmed().isEmpty() &&
                        !area.adjusted(-eps, -eps, eps, eps).contains(op.drawnRect()))
                        QVERIFY2(named.contains(QStringLiteral("\"%1\" on page %2").arg(op.text.trimmed()).arg(p + 1)),
                                 qPrintable(op.text));
            QCOMPARE(doc.placement(area).scale, 1.0);
            QCOMPARE(doc.placement(area).offset, QPointF());
            return;
        }
        for (int p = 0; p < drawn.size(); ++p)
            for (const QRectF& r : drawn[p])
                QVERIFY2(area.adjusted(-eps, -eps, eps, eps).contains(r),
                         qPrintable(QStringLiteral("page %1: %2,%3 %4x%5 outside the printable area")
                                        .arg(p + 1).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        // A layout that fits its own paper is printed at its size where nothing keeps the printer from it.
        const ReportDocument fitted = doc.fittedTo(area); // as printReport lays it out for this paper
        const PagePlacement at = fitted.placement(area);
        if (margin == 0 && paper == QPageSize::A4)
            QCOMPARE(at.scale, 1.0);

        // The ink: none in the strip the printer does not print (a pixel of antialiasing aside).
        constexpr int dpi = 50;
        const QList<QImage> pages = pdfImages(pdf, dpi);
        QCOMPARE(pages.size(), doc.pageCount());
        const int strip = int(std::floor(margin * dpi / 25.4)) - 1;
        for (int p = 0; p < pages.size(); ++p) {
            const QImage& img = pages[p];
            QVERIFY(qAbs(img.width() - oriented.width() * dpi / 25.4) <= 1);
            QVERIFY(qAbs(img.height() - oriented.height() * dpi / 25.4) <= 1);
            for (int y = 0; strip > 0 && y < img.height(); ++y) {
                const bool across = y < strip || y >= img.height() - strip;
                for (int x = 0; x < img.width(); x = across || x >= img.width() - strip || x + 1 < strip ? x + 1 : img.width() - strip)
                    if (qGray(img.pixel(x, y)) < 250)
                        QFAIL(qPrintable(QStringLiteral("page %1: ink at %2,%3 px").arg(p + 1).arg(x).arg(y)));
            }
        }
        // The ledger's Open, In, Out and Close quantities as printed on this paper.
        for (const ReportPage& page : fitted.pages)
            for (const ReportOp& op : page.ops)
                if (op.kind == ReportOp::Kind::Text && op.text == kQty && op.font.families().contains(QStringLiteral("Liberation Sans Narrow")))
                    QVERIFY2(op.font.pointSizeF() * at.scale >= 5.5, qPrintable(QString::number(op.font.pointSizeF() * at.scale)));
        qInfo("%s: scale %.3f, smallest text %.2f pt as printed", qPrintable(name), at.scale, smallestPoints(fitted) * at.scale);
    }

    // Filled with what a site's masters really hold, every text prints at 5 pt or more, and a ledger's
    // or bin card's quantity up to 1234567.891 in its Open, In, Out and Close columns at 5.5 pt or more.
    void smallestSizes_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto& [name, doc] : documents(false))
            QTest::newRow(qPrintable(name)) << name;
    }
    void smallestSizes()
    {
        QFETCH(QString, name);
        const ReportDocument& doc = document(name, false);
        const QString keep = qEnvironmentVariable("TAREX_PRINTOUTS_PDF"); // to look at them
        if (!keep.isEmpty())
            TRY_DB(writePdf(doc, printedFile(name + QStringLiteral("-realistic"), QPageSize::A4, 0)));
        const double smallest = smallestPoints(doc);
        qInfo("%s: smallest text %.2f pt", qPrintable(name), smallest);
        QVERIFY2(smallest >= 5.0 - 1e-9, qPrintable(textsBelow(doc, 5.0)));
        if (name == QLatin1String("ledger")) {
            int figures = 0;
            for (const ReportPage& page : doc.pages)
                for (const ReportOp& op : page.ops)
                    if (op.kind == ReportOp::Kind::Text && op.text == kQty) {
                        ++figures;
                        QVERIFY2(op.font.pointSizeF() >= 5.5, qPrintable(QString::number(op.font.pointSizeF())));
                    }
            QVERIFY(figures > 64 * 6);
        }
    }

    // As printed, where a layout wider or taller than what the printer prints is scaled down to fit
    // (the quarantine labels always are, four across reach 11.4 inches), every realistic text still
    // prints at 5 pt or more, on A4 and Letter with margins of 0, 4.2 and 6.35 mm.
    void smallestAsPrinted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("margin");
        for (const auto& [name, doc] : documents(false))
            addPapers(name);
    }
    void smallestAsPrinted()
    {
        QFETCH(QString, name);
        QFETCH(int, paper);
        QFETCH(double, margin);
        const ReportDocument& doc = document(name, false);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        setUpPaper(printer, doc, paper, margin);
        // Laid out for the scale it prints at, as printReport lays it out.
        const QRectF area = printableArea(printer);
        const ReportDocument fitted = doc.fittedTo(area);
        const double scale = fitted.placement(area).scale;
        const double printed = smallestPoints(fitted) * scale;
        qInfo("%s: scale %.3f, smallest text %.2f pt as printed", qPrintable(name), scale, printed);
        QVERIFY2(printed >= 5.0 - 1e-9, qPrintable(textsBelow(fitted, 5.0 / scale)));
    }

    // The PDF file is the printer's page of a printer that prints the whole paper, pixel for pixel;
    // the preview draws what the printer prints, on whatever paper and margins it has.
    void pdfAndPreviewArePrintersPage()
    {
        for (const QString& name : {QStringLiteral("challan"), QStringLiteral("ledger")}) {
            const ReportDocument& doc = document(name, true);
            const QString file = m_home.filePath(name + QStringLiteral(".pdf"));
            TRY_DB(writePdf(doc, file));
            const QString printed = printedFile(name, QPageSize::A4, 0);
            {
                QPrinter printer(QPrinter::HighResolution);
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(printed);
                setUpPrinter(doc, printer);
                TRY_DB(printReport(doc, printer));
            }
            const QList<QImage> a = pdfImages(file, 100), b = pdfImages(printed, 100);
            QCOMPARE(a.size(), doc.pageCount());
            QCOMPARE(b.size(), a.size());
            for (int p = 0; p < a.size(); ++p)
                QVERIFY2(a[p] == b[p], qPrintable(QStringLiteral("%1 page %2").arg(name).arg(p + 1)));

            // The preview's printer set to Letter with 6.35 mm it cannot print: printing from the
            // preview gives the pages the printer gives.
            std::unique_ptr<QPrintPreviewDialog> preview(createPreview(doc, nullptr));
            QPrinter* shown = preview->printer();
            const QString fromPreview = m_home.filePath(name + QStringLiteral("-preview.pdf"));
            shown->setOutputFormat(QPrinter::PdfFormat);
            shown->setOutputFileName(fromPreview);
            shown->setPageSize(QPageSize(QPageSize::Letter));
            shown->setPageMargins(QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
            auto* view = preview->findChild<QPrintPreviewWidget*>();
            QVERIFY(view);
            view->updatePreview();
            QCOMPARE(view->pageCount(), doc.pageCount());
            view->print();
            const QString direct = printedFile(name + QStringLiteral("-direct"), QPageSize::Letter, 6.35);
            {
                QPrinter printer(QPrinter::HighResolution);
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(direct);
                setUpPrinter(doc, printer);
                printer.setPageSize(QPageSize(QPageSize::Letter));
                printer.setPageMargins(QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
                TRY_DB(printReport(doc, printer));
            }
            const QList<QImage> c = pdfImages(fromPreview, 100), d = pdfImages(direct, 100);
            QCOMPARE(c.size(), doc.pageCount());
            QCOMPARE(d.size(), c.size());
            for (int p = 0; p < c.size(); ++p)
                QVERIFY2(c[p] == d[p], qPrintable(QStringLiteral("%1 preview page %2").arg(name).arg(p + 1)));
        }
    }

    // Every printout printed through the test queue, whose side and top margins differ, upright and
    // turned, on A4 and Letter, read back from the file the queue printed: the page is the paper
    // chosen, every page's ink lies inside what the printer prints of it and is the drawing as
    // placed there, and on the page as laid out the smallest realistic text prints at 5 pt or more.
    // Pre-printed stock stands
    // on its own paper upright, and names the fields the printer cannot reach (its own test below).
    void onQueue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("turned");
        for (const auto& [name, doc] : documents(true))
            for (const auto paper : {QPageSize::A4, QPageSize::Letter})
                for (const bool turned : {false, true})
                    if (!doc.preprinted)
                        QTest::addRow("%s, %s%s", qPrintable(name), paper == QPageSize::A4 ? "A4" : "Letter",
                                      turned ? ", turned" : "")
                            << name << int(paper) << turned;
    }
    void onQueue()
    {
        if (!haveQueues())
            QSKIP("no CUPS server (cupsd) on this machine");
        QFETCH(QString, name);
        QFETCH(int, paper);
        QFETCH(bool, turned);
        const auto paperId = QPageSize::PageSizeId(paper);
        const ReportDocument& doc = document(name, true);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(kA4Queue);
        QVERIFY(printer.isValid());
        setUpPrinter(doc, printer);
        printer.setPageSize(QPageSize(paperId));
        const bool landscape = (doc.page.orientation == QPageLayout::Landscape) != turned;
        printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);

        // What the queue prints, in the page's own orientation and on its own size of the paper, half
        // a point in from each edge (the driver's paper may be a fraction of a point off).
        const QRectF upright = queuePrintable(paperId);
        const QSizeF sheet = queuePaper(paperId);
        const QRectF expected = (landscape ? QRectF(upright.top(), upright.left(), upright.height(), upright.width()) : upright)
                                    .adjusted(0.5 * kMm, 0.5 * kMm, -0.5 * kMm, -0.5 * kMm);
        const QRectF area = printableArea(printer);
        QVERIFY2(qAbs(area.left() - expected.left()) < 0.01 && qAbs(area.top() - expected.top()) < 0.01 &&
                     qAbs(area.right() - expected.right()) < 0.01 && qAbs(area.bottom() - expected.bottom()) < 0.01,
                 qPrintable(shownRect(area) + QStringLiteral(" where the queue prints ") + shownRect(expected)));

        QList<QList<QRectF>> drawn;
        TRY_DB(printReport(doc, printer, &drawn));
        constexpr int dpi = 100;
        const QList<QImage> pages = m_cups.takePrintedPages(kA4Queue, dpi);
        QVERIFY2(!pages.isEmpty(), qPrintable(m_cups.error()));
        QCOMPARE(pages.size(), drawn.size());
        const QRectF reach = upright.adjusted(-0.26, -0.26, 0.26, 0.26); // a pixel
        for (int p = 0; p < pages.size(); ++p) {
            const QString where = QStringLiteral("page %1: ").arg(p + 1);
            QVERIFY2(qAbs(pages[p].width() - sheet.width() * dpi / 25.4) <= 1 &&
                         qAbs(pages[p].height() - sheet.height() * dpi / 25.4) <= 1,
                     qPrintable(where + QStringLiteral("printed on %1 x %2 px").arg(pages[p].width()).arg(pages[p].height())));
            const QRectF ink = inkBox(pages[p], dpi);
            QVERIFY2(!ink.isNull(), qPrintable(where + QStringLiteral("blank")));
            QVERIFY2(reach.contains(ink), qPrintable(where + QStringLiteral("ink at ") + shownRect(ink) +
                                                     QStringLiteral(", the printer prints ") + shownRect(upright)));
            // The ink is the drawing as placed (turned with the page): a text's line is taller than
            // its letters, a rule's ink as wide as its pen.
            QRectF drawing;
            for (const QRectF& r : drawn[p])
                drawing = drawing.united(r);
            const QSizeF size = landscape ? drawing.size().transposed() : drawing.size();
            QVERIFY2(ink.width() <= size.width() + 0.6 && ink.width() >= size.width() - 3 &&
                         ink.height() <= size.height() + 0.6 && ink.height() >= size.height() - 3,
                     qPrintable(where + QStringLiteral("ink %1 x %2 mm, drawing %3 x %4 mm")
                                            .arg(ink.width()).arg(ink.height()).arg(size.width()).arg(size.height())));
        }
        // The realistic texts as printed on this paper of this printer, the page as its layout has it
        // (a sheet of four labels across turned upright prints at two thirds of its size).
        if (turned)
            return;
        const ReportDocument fitted = document(name, false).fittedTo(area);
        const double scale = fitted.placement(area).scale;
        const double smallest = smallestPoints(fitted) * scale;
        qInfo("%s: scale %.3f, smallest text %.2f pt as printed", qPrintable(name), scale, smallest);
        QVERIFY2(smallest >= 5.0 - 1e-9, qPrintable(textsBelow(fitted, 5.0 / scale)));
    }

    // The paper chosen in the preview is the paper printed, through the real print dialog: Letter
    // on a queue whose default is A4, and A4 on one whose default is Letter.
    void previewPaperIsPrinted_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<int>("paper");
        QTest::newRow("Letter on an A4 queue") << kA4Queue << int(QPageSize::Letter);
        QTest::newRow("A4 on a Letter queue") << kLetterQueue << int(QPageSize::A4);
    }
    void previewPaperIsPrinted()
    {
        if (!haveQueues())
            QSKIP("no CUPS server (cupsd) on this machine");
        QFETCH(QString, queue);
        QFETCH(int, paper);
        const ReportDocument& doc = document(QStringLiteral("issue slip"), false);
        QString failure;
        std::unique_ptr<QPrintPreviewDialog> preview(createPreview(doc, nullptr, [&failure](const QString& m) { failure = m; }));
        QPrinter* shown = preview->printer();
        shown->setPrinterName(queue);
        setUpPrinter(doc, *shown);
        shown->setPageSize(QPageSize(QPageSize::PageSizeId(paper))); // as the page set-up sets it
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        QVERIFY(view);
        preview->show();
        view->updatePreview();
        const int pagesShown = view->pageCount();
        QAction* print = previewPrintAction(preview.get());
        QVERIFY(print);
        bool asked = false;
        acceptPrintDialogWhenShown(&asked);
        print->trigger();
        QVERIFY(asked);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QList<QImage> pages = pdfImages(printed(queue, QStringLiteral("preview")), 50);
        QCOMPARE(pages.size(), pagesShown);
        const QSizeF sheet = queuePaper(QPageSize::PageSizeId(paper));
        QVERIFY2(qAbs(pages.first().width() - sheet.width() * 50 / 25.4) <= 1 &&
                     qAbs(pages.first().height() - sheet.height() * 50 / 25.4) <= 1,
                 qPrintable(QStringLiteral("printed on %1 x %2 px").arg(pages.first().width()).arg(pages.first().height())));
    }

    // Pre-printed stock prints at its own size from the paper's corner, each field in the part of its
    // box the printer reaches: with what a site's labels really hold (a 60-character name,
    // "1250.000 KG(50 DRUMS)", "RM/24-25/0001234"), the under-test and approved sheets print whole
    // on printers with 6.35 mm and 4.2 mm sides without a question: every field inside what the
    // printer prints and in its box, starting where its box on the stock starts, at 5 pt or more,
    // read back from what the queue printed.
    void preprintedStock_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("queue");
        for (const char* sheet : {"under-test", "approved"}) {
            QTest::addRow("%s, 6.35 mm sides", sheet) << QString::fromLatin1(sheet) << kA4Queue;
            QTest::addRow("%s, 4.2 mm sides", sheet) << QString::fromLatin1(sheet) << kNarrowQueue;
        }
    }
    void preprintedStock()
    {
        if (!haveQueues())
            QSKIP("no CUPS server (cupsd) on this machine");
        QFETCH(QString, sheet);
        QFETCH(QString, queue);
        const QString name = realistic().material; // 60 characters
        const QString qty = QStringLiteral("1250.000 KG(50 DRUMS)");
        const QString number = QStringLiteral("RM/24-25/0001234");
        ReportDocument doc;
        if (sheet == QLatin1String("approved")) {
            ApprovalLabel label = approvalLabel(realistic());
            label.IName = name;
            label.Qty = qty;
            label.ARNo = number;
            doc = ARAPRLblPrnLS2018(label, 2).layout();
        } else {
            UnderTestLabel label = underTestLabel(realistic());
            label.IName = name;
            label.Qty = qty;
            label.Batch = number;
            doc = UTLblPrnLS2018(label, 2).layout();
        }
        QVERIFY(doc.preprinted);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue);
        setUpPrinter(doc, printer);
        const QRectF area = printableArea(printer);
        const ReportDocument fitted = doc.fittedTo(area);
        // Nothing left to ask about, and nothing of the stock's places moved or scaled.
        const QStringList beyond = fitted.unreachable(area);
        QVERIFY2(beyond.isEmpty(), qPrintable(beyond.join(QLatin1Char('\n'))));
        QCOMPARE(fitted.placement(area).scale, 1.0);
        QCOMPARE(fitted.placement(area).offset, QPointF());
        checkLayout(fitted, sheet + QStringLiteral(" on ") + queue);
        checkWhole(fitted, sheet, {qty, number});
        checkNames(fitted, sheet, {name});
        QList<QPointF> corners, fittedCorners;
        for (const ReportOp& op : doc.pages.first().ops)
            if (op.kind == ReportOp::Kind::Text && !corners.contains(op.box.topLeft()))
                corners << op.box.topLeft();
        for (const ReportOp& op : fitted.pages.first().ops) {
            if (op.kind != ReportOp::Kind::Text)
                continue;
            QVERIFY2(area.contains(op.drawnRect()), qPrintable(op.text + QStringLiteral(" at ") + shownRect(op.drawnRect())));
            QVERIFY2(op.font.pointSizeF() >= 5.0 - 1e-9, qPrintable(op.text));
            if (!fittedCorners.contains(op.box.topLeft()))
                fittedCorners << op.box.topLeft();
        }
        QCOMPARE(fittedCorners, corners);

        TRY_DB(printReport(doc, printer));
        const QString pdf = printed(queue, sheet + QStringLiteral("-") + queue);
        // The ink inside what the queue prints (a pixel of antialiasing aside).
        const QList<QImage> pages = pdfImages(pdf, 100);
        QCOMPARE(pages.size(), 1);
        const QRectF reach = queueUpright(queue).adjusted(-0.26, -0.26, 0.26, 0.26);
        QVERIFY2(reach.contains(inkBox(pages.first(), 100)), qPrintable(shownRect(inkBox(pages.first(), 100))));
        // The printer's fonts keep no text to read back (Ghostscript's Type 3): each field is found by
        // a printed word as wide as its text, starting where its box on the stock starts.
        const QList<PdfWord> words = pdfWords(pdf);
        int found = 0;
        for (const ReportOp& op : fitted.pages.first().ops) {
            if (op.kind != ReportOp::Kind::Text || op.text.contains(QLatin1Char(' ')))
                continue;
            const QRectF stock = op.drawnRect();
            bool there = false;
            for (const PdfWord& w : words) {
                const QRectF ink(w.box.topLeft() * kMm, w.box.size() * kMm);
                there = there || (qAbs(ink.left() - stock.left()) < 0.3 && qAbs(ink.width() - stock.width()) < 0.5 &&
                                  qAbs(ink.center().y() - stock.center().y()) < 1.0);
            }
            QVERIFY2(there, qPrintable(op.text + QStringLiteral(" is not printed at its box on the stock, ") + shownRect(stock)));
            ++found;
        }
        QVERIFY2(found >= 4, qPrintable(QString::number(found)));
    }

    // On Letter the approved sheet's last row is past the printer's reach even in part: its fields
    // are named before anything prints from the preview: without a question nothing prints; with
    // one, the answer decides.
    void preprintedBeyondReach()
    {
        if (!haveQueues())
            QSKIP("no CUPS server (cupsd) on this machine");
        const ApprovalLabel label = approvalLabel(realistic());
        const ReportDocument sheet = ARAPRLblPrnLS2018(label, 14).layout();
        for (const int answer : {-1, 0, 1}) {
            QString failure, asked;
            UnreachableQuestion question;
            if (answer >= 0)
                question = [&asked, answer](const QString& q) {
                    asked = q;
                    return answer == 1;
                };
            std::unique_ptr<QPrintPreviewDialog> preview(
                createPreview(sheet, nullptr, [&failure](const QString& m) { failure = m; }, question));
            preview->printer()->setPrinterName(kLetterQueue);
            setUpPrinter(sheet, *preview->printer());
            preview->printer()->setPageSize(QPageSize(QPageSize::Letter));
            preview->show();
            bool shown = false;
            acceptPrintDialogWhenShown(&shown);
            previewPrintAction(preview.get())->trigger();
            QVERIFY(shown);
            const QString named = answer < 0 ? failure : asked;
            QVERIFY2(named.contains(label.Batch) && named.contains(QStringLiteral("page 1")), qPrintable(named));
            if (answer < 0)
                QVERIFY(named.contains(QStringLiteral("Nothing was printed")));
            const bool out = m_cups.takePrinted(kLetterQueue, m_home.filePath(QStringLiteral("letter.pdf")));
            QCOMPARE(out, answer == 1);
        }
    }

    // A bill number pasted from a spreadsheet with its tabs: each tab is one blank, and the store
    // receipt note stays its own size (nothing shrinks the whole page).
    void tabbedBillNumber()
    {
        StoreReceiptNoteData d = receiptNote(realistic(), 3);
        d.billNo = QStringLiteral("INV\t2024\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t0012");
        const ReportDocument doc = storeReceiptNoteGST(d).layout();
        QCOMPARE(doc.placement(QRectF(QPointF(0, 0), doc.page.paper())).scale, 1.0);
        QString bill;
        for (const ReportOp& op : doc.pages.first().ops)
            if (op.kind == ReportOp::Kind::Text && op.text.startsWith(QStringLiteral("INV")))
                bill = op.text;
        QCOMPARE(bill, QString(d.billNo).replace(QLatin1Char('\t'), QLatin1Char(' ')));
        if (!haveQueues())
            return;
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(kA4Queue);
        setUpPrinter(doc, printer);
        QCOMPARE(doc.fittedTo(printableArea(printer)).pageCount(), doc.pageCount());
    }

    // A bill number with a line break in it (pasted with its CR LF, or a CR inside): one line on the
    // test request, a blank for the break inside, in the size the bare number has.
    void lineBreakInBillNumber()
    {
        const auto billText = [](const QString& refNo) {
            TestRequestPrint p = requestPrint(realistic());
            p.refNo = refNo;
            const ReportDocument doc = TRPrnLS(p).layout();
            for (const ReportOp& op : doc.pages.first().ops)
                if (op.kind == ReportOp::Kind::Text && op.text.startsWith(QStringLiteral("INV/24-25")))
                    return std::pair(op.text, op.font.pointSizeF());
            return std::pair(QString(), 0.0);
        };
        const auto plain = billText(QStringLiteral("INV/24-25/0012"));
        QCOMPARE(plain.first, QStringLiteral("INV/24-25/0012"));
        QCOMPARE(billText(QStringLiteral("INV/24-25/0012\r\n")), plain);
        QCOMPARE(billText(QStringLiteral("INV/24-25\r0012")).first, QStringLiteral("INV/24-25 0012"));
        QCOMPARE(billText(QStringLiteral("INV/24-25\r\n0012")).first, QStringLiteral("INV/24-25 0012"));
        QCOMPARE(billText(QStringLiteral("INV/24-25\r0012")).second, plain.second);
    }

    // The ledger's balance of crores, 12345678.901, in its Open, In, Out and Close columns prints at
    // 5 pt or more on A4 and Letter: through the test queues (6.35 mm sides, 4.2 mm sides, the
    // inkjet's 16.9 mm bottom) and on PDF printers with margins of 0, 4.2 and 6.35 mm.
    void ledgerBalanceAsPrinted()
    {
        LedgerPrint p = ledgerPrint(realistic(), 3);
        const QString balance = QStringLiteral("12345678.901");
        for (QStringList& row : p.rows)
            for (int c = 10; c <= 13; ++c)
                row[c] = balance;
        const ReportDocument doc = ProductLedgerPrn(p).layout();
        QList<std::pair<QString, QRectF>> areas;
        for (const auto paper : {QPageSize::A4, QPageSize::Letter}) {
            const QString paperName = paper == QPageSize::A4 ? QStringLiteral("A4") : QStringLiteral("Letter");
            for (const double margin : {0.0, 4.2, 6.35}) {
                QPrinter printer(QPrinter::HighResolution);
                printer.setOutputFormat(QPrinter::PdfFormat);
                setUpPaper(printer, doc, int(paper), margin);
                areas.append({QStringLiteral("PDF %1 %2 mm").arg(paperName).arg(margin), printableArea(printer)});
            }
            if (haveQueues())
                for (const QString& queue : {kA4Queue, kNarrowQueue, kInkjetQueue}) {
                    QPrinter printer(QPrinter::HighResolution);
                    printer.setPrinterName(queue);
                    setUpPrinter(doc, printer);
                    printer.setPageSize(QPageSize(paper));
                    areas.append({queue + QLatin1Char(' ') + paperName, printableArea(printer)});
                }
        }
        for (const auto& [where, area] : areas) {
            const ReportDocument fitted = doc.fittedTo(area);
            const double scale = fitted.placement(area).scale;
            int figures = 0;
            for (const ReportPage& page : fitted.pages)
                for (const ReportOp& op : page.ops)
                    if (op.kind == ReportOp::Kind::Text && op.text == balance) {
                        ++figures;
                        QVERIFY2(op.font.pointSizeF() * scale >= 5.0 - 1e-9,
                                 qPrintable(QStringLiteral("%1: %2 pt").arg(where).arg(op.font.pointSizeF() * scale)));
                    }
            QCOMPARE(figures, 3 * 4);
        }
    }

    // On the inkjet, whose A4 is not whole points (595.44 x 841.68), a rule at the top of the page,
    // with the printer's least margins, prints inside what the printer prints, read back at 300 dots
    // an inch. (This server's filters set the page at the paper's top; a driver that sets it at the
    // bottom moved such a rule 0.11 mm above the printable top, which the half point kept from every
    // edge of the printable area covers.)
    void ruleOnFractionalPaper()
    {
        if (!haveQueues())
            QSKIP("no CUPS server (cupsd) on this machine");
        Report r;
        r.page.margins = QMarginsF(0, 0, 0, 0);
        r.block(20, [](ReportCanvas& c) {
            c.hline(0, 0, c.width(), 0.3);
            c.text(QRectF(0, 5, c.width(), 6), QStringLiteral("TOP RULE"));
        });
        const ReportDocument doc = r.layout();
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(kInkjetQueue);
        setUpPrinter(doc, printer);
        // Printed as near the top as the printer allows.
        printer.setPageMargins(printer.pageLayout().minimumMargins(), printer.pageLayout().units());
        TRY_DB(printReport(doc, printer));
        constexpr int dpi = 300;
        const QList<QImage> pages = pdfImages(printed(kInkjetQueue, QStringLiteral("rule")), dpi);
        QCOMPARE(pages.size(), 1);
        const QRectF ink = inkBox(pages.first(), dpi);
        const QRectF reach = queueUpright(kInkjetQueue);
        constexpr double px = 25.4 / dpi / 2; // half a pixel of antialiasing
        QVERIFY2(!ink.isNull() && ink.top() >= reach.top() - px && ink.left() >= reach.left() - px &&
                     ink.right() <= reach.right() + px,
                 qPrintable(QStringLiteral("ink at %1, the printer prints %2").arg(shownRect(ink), shownRect(reach))));
    }

    // The store receipt note's signature block stays with the note's last row, whatever number of
    // rows brings the page to its end.
    void signaturesStayWithTheLastRow()
    {
        int checked = 0;
        for (int lines = 1; lines <= 40; ++lines) {
            const ReportDocument doc = storeReceiptNoteGST(receiptNote(kLong, lines)).layout();
            const ReportPage& last = doc.pages.last();
            bool signatures = false, row = false;
            for (const ReportOp& op : last.ops) {
                signatures = signatures || (op.kind == ReportOp::Kind::Text && op.text == QStringLiteral("Prepared By"));
                row = row || (op.kind == ReportOp::Kind::Text && op.text == kQty);
            }
            QVERIFY2(signatures && row, qPrintable(QStringLiteral("%1 lines").arg(lines)));
            checked += doc.pageCount() > 1;
        }
        QVERIFY(checked > 10);
    }

    // An A.R. number of 29 or 30 characters stands on one line of the analytical report.
    void arNumberOnOneLine()
    {
        for (const QString& number : {kARNo, kARNo.left(29)}) {
            Texts t = realistic();
            t.arNo = number;
            const ReportDocument doc = analyticalReportPrintout(analyticalReport(t, 4)).value().layout();
            QVERIFY2(doc.pageTexts().first().split(QLatin1Char('\n')).contains(number), qPrintable(number));
        }
    }

    // The challan's first captions stand clear of each other.
    void challanCaptionsApart()
    {
        const ReportDocument doc = PlntSBPrnLSGST3(challan(realistic(), 2)).layout();
        QRectF sNo, goods;
        for (const ReportOp& op : doc.pages.first().ops) {
            if (op.kind != ReportOp::Kind::Text)
                continue;
            if (op.text == QStringLiteral("S.No"))
                sNo = op.drawnRect();
            if (op.text.startsWith(QStringLiteral("Description of")))
                goods = op.drawnRect();
        }
        QVERIFY(!sNo.isNull() && !goods.isNull());
        QVERIFY2(goods.left() - sNo.right() >= 2.0, qPrintable(QString::number(goods.left() - sNo.right())));
    }
};

QTEST_MAIN(TestPrintoutsLegible)
#include "tst_printouts_legible.moc"

