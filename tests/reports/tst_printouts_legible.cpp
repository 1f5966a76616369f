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

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarex;

namespace {

// A text of `length` characters made of the words given, blanks between them.
QString text(int length, const QString& words)
{
    QString out;
    while (out.size() < length)
        out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + words;
    return out.left(length).trimmed();
}

const QString kMaterial = text(100, QStringLiteral("MICROCRYSTALLINE CELLULOSE PH102 GRADE"));
const QString kParty = text(100, QStringLiteral("SHREE BALAJI PHARMACEUTICAL INDUSTRIES"));
const QString kMaker = text(100, QStringLiteral("औषधि निर्माण प्राइवेट लिमिटेड"));
const QString kAddress = text(50, QStringLiteral("PLOT NO. 14 MIDC INDUSTRIAL AREA"));
const QString kRemark = text(100, QStringLiteral("HDPE DRUMS WITH DOUBLE LINER"));
const QString kBatch = QStringLiteral("B24-0001/LONGBATCHNO-123456789"); // 30 characters, no blank
const QString kARNo = QStringLiteral("AR/RM/2425/000001234567890ABCD");  // 30
const QString kQty = QStringLiteral("1234567.891");
const QString kAmount = QStringLiteral("987654321.99");
const QString kDate = QStringLiteral("31/12/2024");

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

ReturnChallan longChallan(int lines)
{
    ReturnChallan d;
    d.siteHeading = true;
    d.unitName = QStringLiteral("UNIT-III");
    d.plantAddress = text(250, QStringLiteral("PLOT NO. 14, MIDC INDUSTRIAL AREA, SATPUR, NASHIK 422007 PHONE 0253-2350101"));
    d.headOfficeAddress = text(250, QStringLiteral("HEAD OFFICE: 5TH FLOOR, NARIMAN POINT, MUMBAI 400021 FAX 022-22830000"));
    d.siteCode = QStringLiteral("003");
    d.firmName = kParty;
    d.firmGstin = QStringLiteral("27AAACT1234M1ZX27AAACT1234");
    d.firmDl1 = text(25, QStringLiteral("MH-NSK-123456"));
    d.firmDl2 = d.firmDl1;
    d.firmDl3 = d.firmDl1;
    d.firmLines = QStringList(8, text(100, QStringLiteral("Goods once sold will not be taken back")));
    d.vouNo = QStringLiteral("TRX/B/PH/123456");
    d.vouDt = kDate;
    d.name = kParty;
    d.add1 = kAddress;
    d.add2 = kAddress;
    d.add3 = kAddress;
    d.city = text(25, QStringLiteral("CHHATRAPATI SAMBHAJINAGAR")) + QStringLiteral(" - ") + QStringLiteral("4310011234");
    d.gstin = QStringLiteral("27AAACT1234M1ZX27AAACT1234").left(25);
    d.dl1 = d.firmDl1;
    d.dl2 = d.firmDl1;
    d.dl3 = d.firmDl1;
    d.phone = QStringLiteral("+91987654321012");
    d.state = text(25, QStringLiteral("DADRA AND NAGAR HAVELI AND DAMAN"));
    d.stateCode = QStringLiteral("26");
    d.grsAmt = d.sTaxAmt = d.cTaxAmt = d.iTaxAmt = d.freightAmt = d.othPmAmt = d.netAmt = kAmount;
    d.rOff = QStringLiteral("-0.49");
    d.remark = QStringLiteral("Remark : ") + text(255, QStringLiteral("RETURNED AGAINST DEBIT NOTE FOR SHORT SUPPLY"));
    d.amtRupee = QStringLiteral("Ninty Eight Crore Seventy Six Lakh Fifty Four Thousand Three Hundred Twenty One and "
                                "Ninty Nine Paise Rupees Only");
    for (int i = 1; i <= lines; ++i) {
        ChallanLine l;
        l.sr = QString::number(i);
        l.prod = kMaterial;
        l.hsnCode = QStringLiteral("30049099");
        l.pack = QStringLiteral("NOS");
        l.mfg = i % 2 ? kMaker : kParty;
        l.batch = kBatch;
        l.mfgDt = QStringLiteral("03/24");
        l.exp = QStringLiteral("02/27");
        l.rate = QStringLiteral("99999999.99");
        l.qty = kQty;
        l.amt = kAmount;
        d.lines << l;
    }
    return d;
}

StoreReceiptNoteData longReceiptNote(int lines)
{
    StoreReceiptNoteData d;
    d.firmName = kParty;
    d.firmAdd1 = text(100, kAddress);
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
    d.supplierName = kParty;
    d.receivedBy = text(20, QStringLiteral("RAMCHANDRA KULKARNI"));
    d.printedAt = QStringLiteral("31/12/2024 23:59:59");
    for (int i = 1; i <= lines; ++i)
        d.lines.append({i, kMaterial, kBatch, i % 2 ? QStringLiteral("NOS") : QStringLiteral("KG"), 1234567.891,
                        i * 0.125, i % 3 ? kRemark : QString(), i % 3 == 1 ? QString() : kParty});
    return d;
}

} // namespace

class TestPrintoutsLegible : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("TAREX_HOME", m_home.path().toUtf8());
        // The site's address lines of their longest: the division title must stay clear of them.
        QFile f(sitePrintTextsFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
        f.write(QStringLiteral("[001]\nDivisionTitle=(PHARMA DIVISION)\nPlantAddress=%1\nHeadOfficeAddress=%2\n")
                    .arg(text(250, QStringLiteral("PLOT NO. 14, MIDC INDUSTRIAL AREA, SATPUR, NASHIK 422007 PHONE 0253-2350101")),
                         text(250, QStringLiteral("HEAD OFFICE: 5TH FLOOR, NARIMAN POINT, MUMBAI 400021 FAX 022-22830000")))
                    .toUtf8());
    }

    // The report layer's rules on one box: a name shrinks, wraps at blanks and is cut only when even
    // that does not fit; a figure shrinks and never breaks.
    void fitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("lines");     // lines drawn
        QTest::addColumn<bool>("cut");      // the last ends with an ellipsis
        QTest::newRow("short name, one line") << QStringLiteral("ACETONE") << 40.0 << 5.0 << false << 1 << false;
        QTest::newRow("long name wraps at blanks") << kMaterial << 40.0 << 10.0 << false << -1 << false;
        QTest::newRow("name in a low box is cut") << kMaterial << 20.0 << 2.5 << false << 1 << true;
        QTest::newRow("box lower than a line") << kMaterial << 20.0 << 1.0 << false << 1 << true;
        QTest::newRow("figure shrinks on one line") << QStringLiteral("123456.789") << 8.0 << 5.0 << true << 1 << false;
        QTest::newRow("batch shrinks on one line") << kBatch << 20.0 << 5.0 << true << 1 << false;
        QTest::newRow("quantity and date, two lines") << QStringLiteral("123456.789\n31/12/2024") << 8.0 << 6.0 << true << 2
                                                      << false;
    }
    void fitting()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, whole);
        QFETCH(int, lines);
        QFETCH(bool, cut);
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
        const ReportDocument doc = PlntSBPrnLSGST3(longChallan(64)).layout();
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
        const StoreReceiptNoteData d = longReceiptNote(64);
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
        IssueSlipHeader h;
        h.firmName = kParty;
        h.firmAdd1 = text(100, kAddress);
        h.firmCity = text(25, QStringLiteral("CHHATRAPATI SAMBHAJINAGAR"));
        h.firmPin = QStringLiteral("431001");
        h.billType = QStringLiteral("PM");
        h.vouNo = QStringLiteral("PH/PM/123456/24-25");
        h.vouDt = kDate;
        h.mstFNo = text(30, QStringLiteral("MFR/PM/2024/000123456789"));
        h.head = text(100, QStringLiteral("BATCH MANUFACTURING RECORD"));
        h.name = kMaterial;
        h.batSize = QStringLiteral("1234567.891");
        h.batNo = kBatch;
        h.expDt = QStringLiteral("12/2027");
        h.mfgDt = QStringLiteral("01/2025");
        QList<IssueSlipRecord> records;
        for (int i = 1; i <= 66; ++i)
            records.append({QString::number(i), kMaterial, kARNo, QStringLiteral("NOS"), QStringLiteral("123456.789"),
                            QStringLiteral("123456.789"), QStringLiteral("123456.789\n") + kDate});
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
        QuarantineLabel q;
        q.IName = kMaterial;
        q.Batch = kBatch;
        q.Mfg = kMaker;
        q.Sup = kParty;
        q.Qty = kQty + QStringLiteral(" NOS");
        q.CPrn = kRemark;
        q.MfgDt = QStringLiteral("01/2025");
        q.ExpDt = QStringLiteral("12/2027");
        q.SRNDet = text(30, QStringLiteral("INV/2024-25/GST/000012345678")) + QStringLiteral(" Dtd.: ") + kDate;
        q.ReqDet = QStringLiteral("2425/123456");
        q.PrnDt = kDate;
        const QuarantineFirmLines firm{kParty, kAddress + QLatin1Char(' ') + kAddress};
        const ReportDocument quarantine = QLblPrnLS2018(q, 9, firm).layout();
        checkLayout(quarantine, QStringLiteral("quarantine label"));
        checkWhole(quarantine, QStringLiteral("quarantine label"), {kBatch, q.Qty, q.SRNDet, q.ReqDet, kDate});
        checkNames(quarantine, QStringLiteral("quarantine label"), {kMaterial, kMaker, kParty, kRemark});
        QVERIFY(quarantine.pageTexts().first().contains(QStringLiteral("Format No.:  F-RMS-015-A")));

        UnderTestLabel u;
        u.IName = kMaterial;
        u.Batch = kBatch;
        u.Qty = kQty + QStringLiteral(" (") + kRemark + QLatin1Char(')');
        u.SRNDt = kDate;
        u.ReqNo = QStringLiteral("2425/123456");
        u.SmpBy = text(20, QStringLiteral("RAMCHANDRA KULKARNI"));
        u.PrnDt = kDate;
        const ReportDocument underTest = UTLblPrnLS2018(u, 9).layout();
        checkLayout(underTest, QStringLiteral("under-test label"));
        checkWhole(underTest, QStringLiteral("under-test label"), {kBatch, kDate, u.ReqNo, kQty});
        checkNames(underTest, QStringLiteral("under-test label"), {kMaterial});

        ApprovalLabel a;
        a.IName = kMaterial;
        a.Batch = kBatch;
        a.Qty = kQty + QStringLiteral(" NOS");
        a.MfgDt = QStringLiteral("01/2025");
        a.ExpDt = QStringLiteral("12/2027");
        a.ARDt = kDate;
        a.ARNo = kARNo;
        a.AnaBy = u.SmpBy;
        a.ARReDt = kDate;
        const ReportDocument approved = ARAPRLblPrnLS2018(a, 15).layout();
        checkLayout(approved, QStringLiteral("approved label"));
        checkWhole(approved, QStringLiteral("approved label"), {kBatch, kARNo, a.Qty, kDate, a.MfgDt, a.ExpDt});
        checkNames(approved, QStringLiteral("approved label"), {kMaterial});
    }

    void testRequest()
    {
        TestRequestPrint p;
        p.siteCode = QStringLiteral("001");
        p.firmName = kParty;
        p.materialName = kMaterial;
        p.batch = kBatch;
        p.sampleNo = QStringLiteral("123456");
        p.sampleDate = QDate(2024, 12, 31);
        p.manufacturerName = kMaker;
        p.mfg = QStringLiteral("01/2025");
        p.exp = QStringLiteral("12/2027");
        p.supplierName = kParty;
        p.qty = 1234567.891;
        p.pack = QStringLiteral("NOS");
        p.sampleQty = 0.025;
        p.srnNo = QStringLiteral("PH/RM/123456/24-25");
        p.srnDate = QDate(2024, 12, 30);
        p.refNo = text(30, QStringLiteral("INV/2024-25/GST/000012345678"));
        p.refDate = QDate(2024, 12, 29);
        p.toBeTestedFor = text(255, QStringLiteral("ASSAY, WATER BY KF, RELATED SUBSTANCES AND MICROBIAL LIMITS"));
        p.sentBy = text(20, QStringLiteral("RAMCHANDRA KULKARNI"));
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
        LedgerPrint p;
        p.firmName = kParty;
        p.address = text(100, kAddress);
        p.city = text(25, QStringLiteral("CHHATRAPATI SAMBHAJINAGAR"));
        p.pin = QStringLiteral("4310011234");
        p.title = ledgerPrintTitle(kMaterial, QDate(2024, 4, 1), QDate(2025, 3, 31));
        for (int i = 0; i < 70; ++i)
            p.rows << QStringList{kParty, kBatch, kQty, kQty, text(50, QStringLiteral("ASSAY 99.5% LOD 0.2%")), kARNo, kDate,
                                  kMaterial, kBatch, kQty, kQty, kQty, kQty, kQty};
        const ReportDocument doc = ProductLedgerPrn(p).layout();
        checkLayout(doc, QStringLiteral("ledger"));
        checkWhole(doc, QStringLiteral("ledger"), {kBatch, kARNo, kQty, kDate, QStringLiteral("70")});
        checkNames(doc, QStringLiteral("ledger"), {p.title, kParty, kMaterial});
    }
};

QTEST_MAIN(TestPrintoutsLegible)
#include "tst_printouts_legible.moc"
