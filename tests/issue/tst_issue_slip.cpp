// The requisition slip: its rows from the record's lines (the required quantity once per run of lots,
// a "Total" where the material changes, by stage and material; the return on two lines; no cap on
// rows) and the printout read back from its PDF.
#include "ReadBack.h"
#include "TestSupport.h"
#include "issue/IssueSlip.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

// A line of material `code` (named after it) issued `qty` at a stage, required 31.25.
BmrLine line(const QString& code, double qty, const QString& stage = QStringLiteral("S1"))
{
    BmrLine l;
    l.stage = stage;
    l.lot.itemCode = code;
    l.itemName = QStringLiteral("NAME ") + code;
    l.pack = QStringLiteral("KG");
    l.lot.arNo = QStringLiteral("AR-") + code;
    l.qty = qty;
    l.required = 31.25;
    // Each line carries a return date although nothing is returned on it, so returnsAndEveryLine()
    // can show that a date without a returned quantity prints nothing.
    l.returnDate = QDate(2001, 1, 1);
    return l;
}

// The rows as "sr prod std isu" for a compact comparison.
QStringList shown(const QList<IssueSlipRecord>& records)
{
    QStringList out;
    // The last word of the product text is the item code, as line() names the item "NAME B", or
    // "Total" on a total row. An empty required quantity still takes its place in the join, hence
    // the two spaces in "3 B  11.250".
    for (const IssueSlipRecord& r : records)
        out << QStringList{r.sr, r.prod.section(QLatin1Char(' '), -1), r.stdQty, r.isuQty}.join(QLatin1Char(' '));
    return out;
}

} // namespace

class TstIssueSlip : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void records_data()
    {
        QTest::addColumn<QList<BmrLine>>("lines");
        QTest::addColumn<QStringList>("expected");
        // The second B row leaves the required quantity out, as it belongs to the same run. The
        // total is 20 + 11.25 = 31.250; A and C have one line each and get no total row.
        QTest::newRow("second material from two lots in a row")
            << QList<BmrLine>{line("A", 1), line("B", 20), line("B", 11.25), line("C", 3)}
            << QStringList{"1 A 31.250 1.000", "2 B 31.250 20.000", "3 B  11.250", ". Total  31.250", "4 C 31.250 3.000"};
        // Both totals show 2 + 4 = 6.000, the sum over all lines of the material and not only over
        // the run just ended. The second run of B also prints its required quantity again.
        QTest::newRow("a material on lines 2 and 4: a total after each")
            << QList<BmrLine>{line("A", 1), line("B", 2), line("C", 3), line("B", 4), line("D", 5)}
            << QStringList{"1 A 31.250 1.000", "2 B 31.250 2.000", ". Total  6.000", "3 C 31.250 3.000",
                           "4 B 31.250 4.000", ". Total  6.000", "5 D 31.250 5.000"};
        QTest::newRow("the first two lines of one material: one total")
            << QList<BmrLine>{line("B", 2), line("B", 4), line("C", 3)}
            << QStringList{"1 B 31.250 2.000", "2 B  4.000", ". Total  6.000", "3 C 31.250 3.000"};
        // Totals are kept by stage and material: X gives 5 + 3 = 8 in S1 and 4 + 6 = 10 in S2.
        // Summed by material alone, both would read 18.
        QTest::newRow("one material in two stages: each stage's own total")
            << QList<BmrLine>{line("X", 5), line("X", 3), line("Y", 1), line("X", 4, "S2"), line("X", 6, "S2")}
            << QStringList{"1 X 31.250 5.000", "2 X  3.000", ". Total  8.000", "3 Y 31.250 1.000",
                           "4 X 31.250 4.000", "5 X  6.000", ". Total  10.000"};
        // No change of material follows the last B, so the end of the list has to bring out the
        // total 2 + 3 = 5.
        QTest::newRow("the last line closes its run")
            << QList<BmrLine>{line("A", 1), line("B", 2), line("B", 3)}
            << QStringList{"1 A 31.250 1.000", "2 B 31.250 2.000", "3 B  3.000", ". Total  5.000"};
    }
    void records()
    {
        QFETCH(QList<BmrLine>, lines);
        QFETCH(QStringList, expected);
        QCOMPARE(shown(issueSlipRecords(lines, BmrRules::itemTotals(lines))), expected);
    }

    void returnsAndEveryLine()
    {
        BmrLine returned = line("A", 10);
        returned.returnedQty = 2.5;
        returned.returnDate = QDate(2015, 2, 15);
        // No totals are handed over and each material has one line, so no "Total" row comes
        // between and the row indexes below match the line indexes.
        auto recs = issueSlipRecords({returned, line("B", 1)}, {});
        QCOMPARE(recs[0].rtnQtyDt, QStringLiteral("2.500\n15/02/2015"));
        QCOMPARE(recs[1].rtnQtyDt, QString()); // nothing returned: empty
        QCOMPARE(recs[0].arNo, QStringLiteral("AR-A"));
        QCOMPARE(recs[0].unit, QStringLiteral("KG"));

        // Every line prints, however many.
        QList<BmrLine> many;
        // Each code is different, so no total rows are added and 520 lines must give exactly 520
        // rows, the last one named M519.
        for (int i = 0; i < 520; ++i)
            many << line(QStringLiteral("M%1").arg(i), 1);
        recs = issueSlipRecords(many, BmrRules::itemTotals(many));
        QCOMPARE(recs.size(), 520);
        const ReportDocument doc = issueSlip({}, recs).layout();
        QVERIFY(doc.pageCount() > 1);
        QVERIFY(doc.pageTexts().last().contains(QStringLiteral("NAME M519")));
        QCOMPARE(issueSlipTitle(QStringLiteral("RM")), QStringLiteral("RAW MATERIAL REQUISITION SLIP"));
        QCOMPARE(issueSlipFormNo(QStringLiteral("RM")), QStringLiteral("F-RMS-006-A"));
    }

    void packingSlipPdf()
    {
        IssueSlipHeader h;
        h.firmName = QStringLiteral("TAREX PHARMA LTD");
        h.billType = QStringLiteral("PM");
        h.vouNo = QStringLiteral("RS-77");
        h.vouDt = QStringLiteral("15/01/2025");
        h.name = QStringLiteral("PARACETAMOL TABLETS");
        h.batNo = QStringLiteral("T-101");
        h.batSize = QStringLiteral("250");
        h.mfgDt = QStringLiteral("01/2025");
        h.expDt = QStringLiteral("12/2026");
        h.mstFNo = QStringLiteral("MF-7");
        BmrLine returned = line("P1", 10);
        returned.returnedQty = 2.5;
        returned.returnDate = QDate(2015, 2, 15);
        // P1 comes on two lines, 10 + 4, which brings out the "Total" row with 14.000 that the
        // text search below looks for; P2 alone gets none.
        const QList<BmrLine> lines{returned, line("P1", 4), line("P2", 1)};
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("slip.pdf"));
        TRY_DB(writePdf(issueSlip(h, issueSlipRecords(lines, BmrRules::itemTotals(lines))), pdf));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        for (const char* text : {"PACKING MATERIAL REQUISITION SLIP", "F-PMS-002-B", "Total", "14.000", "RS-77",
                                 "Requisition Slip No. :", "Name of Material", "Counter Checked By :",
                                 "Material Handed Over to :", "PARACETAMOL TABLETS", "MF-7"})
            QVERIFY2(pages[0].contains(QLatin1String(text)), text);
        // The packing title does not contain these words, so finding them would mean that the raw
        // material heading was printed for bill type PM.
        QVERIFY(!pages[0].contains(QStringLiteral("RAW MATERIAL")));
        // The return: its quantity, and its date on the line below in the same column.
        const QList<PdfWord> words = pdfWords(pdf);
        // Gives the box of the first word with exactly this text whose left edge lies right of
        // minX, or a null rectangle when there is none, which the callers check before using it.
        const auto find = [&](const QString& t, double minX) {
            for (const PdfWord& w : words)
                if (w.text == t && w.box.left() > minX)
                    return w.box;
            return QRectF();
        };
        const QRectF date = find(QStringLiteral("15/02/2015"), 0);
        QVERIFY(!date.isNull());
        // The search starts a little left of the date, so that the same number printed in a column
        // further left is not taken for the returned quantity.
        const QRectF qty = find(QStringLiteral("2.500"), date.left() - 40);
        QVERIFY(!qty.isNull());
        // Positions grow down the page: the date must start where the quantity ends, with half a
        // unit of overlap allowed.
        QVERIFY(date.top() >= qty.bottom() - 0.5);
        // Equal right edges, within 2 units, show that both lines stand right-aligned in one
        // column.
        QVERIFY(std::abs(date.right() - qty.right()) < 2);
    }
};

QTEST_MAIN(TstIssueSlip)
#include "tst_issue_slip.moc"
