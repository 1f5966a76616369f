/*
 * Checks the receipt arithmetic: rounding and its text form, the amounts and GST of one line, and
 * the totals of whole notes under GST and before it. Most tests are tables, where a slot ending in
 * _data declares typed columns and rows and the slot of the same name fetches them by column name
 * and compares. The note tests build their lines through one helper, which runs the line
 * calculation first, so a wrong line amount can also surface as a wrong total. No test leaves
 * state for the next, so they can run in any order.
 */
#include "platform/Numbers.h"
#include "receipt/ReceiptAmounts.h"

#include <QTest>

using namespace tarex;

namespace {
// The amounts are computed from the same rate, quantity and GST rates that the line stores, so the
// inputs and the result of a test line cannot disagree.
ChargeLine line(double rate, double qty, GstRates r)
{
    ChargeLine l;
    l.rate = rate;
    l.qty = qty;
    l.rates = r;
    l.amounts = computeLineAmounts(rate, qty, r);
    return l;
}
} // namespace

class TstReceiptAmounts : public QObject {
    Q_OBJECT
private slots:
    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("expected");
        // 11.105 has no exact binary form, yet it must round as the decimal half it is written as,
        // up to 11.11.
        QTest::newRow("decimal half up") << 11.105 << 2 << 11.11;
        // The quotient is about 11.1105: its third decimal is 0, so the result stays at 11.11.
        QTest::newRow("tax of 1111.05") << 1111.05 / 100 << 2 << 11.11;
        // -0.125 is exact in binary, so this is a true tie. Away from zero gives -0.13, where
        // rounding to even would give -0.12.
        QTest::newRow("half away, negative") << -0.125 << 2 << -0.13;
        QTest::newRow("rupees up") << 1090.50 << 0 << 1091.0;
        QTest::newRow("rupees down") << 1090.49 << 0 << 1090.0;
        QTest::newRow("quantity") << 2.0005 << 3 << 2.001;
        QTest::newRow("integer digits kept") << 12345.678 << 2 << 12345.68;
        // Figures away from a half, and those the short way leaves to the long one.
        QTest::newRow("thirds") << 2.0 / 3 << 3 << 0.667;
        // This is the last double below 3.
        QTest::newRow("a hair under a whole") << 2.9999999999999996 << 3 << 3.0;
        QTest::newRow("negative, under a half") << -2.4 << 0 << -2.0;
        QTest::newRow("negative, over a half") << -2.6 << 0 << -3.0;
        QTest::newRow("four decimals") << 1.23455 << 4 << 1.2346;
        QTest::newRow("many digits") << 123456789012.3456 << 3 << 123456789012.346;
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, expected);
        // QCOMPARE on doubles accepts a relative difference of about one part in 10^12, so noise
        // in the last bits passes while 11.10 against 11.11 fails.
        QCOMPARE(roundHalfAway(value, decimals), expected);
        // These two checks do not use the row. A number is read up to the first character that
        // cannot belong to it, and text that starts with none gives 0.
        QCOMPARE(leadingNumber(QStringLiteral("12.5kg")), 12.5);
        QCOMPARE(leadingNumber(QStringLiteral("kg")), 0.0);
    }

    // Fixed decimals read as the text of the rounded figure does, over figures of every size and
    // sign, halves and figures a hair away from them.
    void fixedDecimals()
    {
        QCOMPARE(fixed(0, 3), QStringLiteral("0.000"));
        // A figure that rounds to zero loses its minus sign, while -0.05 below keeps it because a
        // digit remains.
        QCOMPARE(fixed(-0.0004, 3), QStringLiteral("0.000"));
        QCOMPARE(fixed(-0.05, 3), QStringLiteral("-0.050"));
        QCOMPARE(fixed(12345.675, 2), QStringLiteral("12345.68"));
        QCOMPARE(fixed(7, 0), QStringLiteral("7"));
        QCOMPARE(fixed(-1090.5, 0), QStringLiteral("-1091"));
        // 9.9995 at three decimals and 99.99949 at two carry into a new integer digit, giving
        // 10.000 and 100.00.
        const QList<double> figures{0.0005, 0.004999, 1.0, 9.9995, 10.0, 99.99949, 123.4565, 1e9 + 0.0015, 987654321012.3456};
        // Nine figures in four variants at five settings make 180 comparisons. Dividing by 7 and
        // multiplying by -3.3 adds fractions with no tidy decimal end.
        for (int decimals = 0; decimals <= 4; ++decimals)
            for (const double figure : figures)
                for (const double v : {figure, -figure, figure / 7, -figure * 3.3})
                    QCOMPARE(fixed(v, decimals), QString::number(roundHalfAway(v, decimals), 'f', decimals));
    }

    void lineAmountAndRatesBySupplierState()
    {
        // 12.345 x 10 is 123.45, and 9 % of that is 11.1105, rounded to 11.11 for SGST and CGST
        // separately.
        const LineAmounts a = computeLineAmounts(12.345, 10.0, {9, 9, 0});
        QCOMPARE(a.amount, 123.45);
        QCOMPARE(a.sgst, 11.11);
        QCOMPARE(a.cgst, 11.11);
        QCOMPARE(a.igst, 0.0);

        const GstRates item{6, 6, 12};
        // The first state is the supplier's, the second the firm's. Equal states drop IGST;
        // different ones, as below, drop SGST and keep IGST.
        const GstRates same = ratesForSupplier(QStringLiteral("27"), QStringLiteral("27"), item);
        QCOMPARE(same.sgst, 6.0);
        QCOMPARE(same.igst, 0.0);
        const GstRates other = ratesForSupplier(QStringLiteral("24"), QStringLiteral("27"), item);
        QCOMPARE(other.sgst, 0.0);
        QCOMPARE(other.igst, 12.0);
        QCOMPARE(ratesForSupplier(QString(), QStringLiteral("27"), item).igst, 12.0); // no supplier yet
        // With no supplier state the tax type is that of the firm's own state, although the rates
        // just above fall to IGST. The two functions treat an empty state differently, so neither
        // can stand in for the other.
        QCOMPARE(taxTypeFor(QString(), QStringLiteral("27")), QStringLiteral("V"));
        QCOMPARE(taxTypeFor(QStringLiteral("24"), QStringLiteral("27")), QStringLiteral("C"));
        QCOMPARE(taxTypeFor(QStringLiteral("27"), QStringLiteral("27")), QStringLiteral("V"));
    }

    void noteTotals_data()
    {
        QTest::addColumn<QList<ChargeLine>>("lines");
        // The enum travels as an int column and is cast back in the test.
        QTest::addColumn<int>("freightType");
        QTest::addColumn<double>("freight");
        QTest::addColumn<double>("other");
        QTest::addColumn<double>("frgSgstRate");
        QTest::addColumn<double>("frgIgstRate");
        QTest::addColumn<double>("sgstTotal");
        QTest::addColumn<double>("net");
        QTest::addColumn<double>("roundOff");

        // gross 100 + 200 = 300; taxes 5+5 and 18+18; freight 100 paid at 9+9 -> 9 + 9 freight GST
        const QList<ChargeLine> mixed{line(10, 10, {5, 5, 0}), line(20, 10, {9, 9, 0})};
        // The second line's 18 % in total beats the first line's 10 %, so freight takes 9 + 9.
        // SGST is 5 + 18 + 9 = 32 with as much CGST, and the net is 300 + 100 + 64 = 464.
        QTest::newRow("paid: highest-rate line") << mixed << int(FreightType::Paid) << 100.0 << 0.0 << 9.0 << 0.0
                                                 << 32.0 << 464.0 << 0.0;
        const QList<ChargeLine> equal{line(10, 10, {9, 9, 0}), line(10, 10, {0, 0, 18})};
        // Both lines total 18 %, so the order of the lines decides: freight takes 9 + 9 and no
        // IGST. The net is 200 + 36 line tax + 100 + 18 freight tax = 354.
        QTest::newRow("paid: equal totals, earlier wins") << equal << int(FreightType::Paid) << 100.0 << 0.0 << 9.0
                                                          << 0.0 << 18.0 << 354.0 << 0.0;
        // Without lines there is no rate to borrow, so freight enters the net untaxed.
        QTest::newRow("paid: no lines") << QList<ChargeLine>{} << int(FreightType::Paid) << 100.0 << 0.0 << 0.0 << 0.0
                                        << 0.0 << 100.0 << 0.0;
        // 300 + 46 tax - 100 freight = 246.
        QTest::newRow("to pay: freight deducted, no GST") << mixed << int(FreightType::ToPay) << 100.0 << 0.0 << 0.0
                                                          << 0.0 << 23.0 << 246.0 << 0.0;
        QTest::newRow("not applicable") << mixed << int(FreightType::NotApplicable) << 100.0 << 0.0 << 0.0 << 0.0
                                        << 23.0 << 346.0 << 0.0;
        // The round-off is the rounded net less the exact one: 1091 - 1090.5 = 0.5. It is negative
        // when the net goes down, as in the next row.
        QTest::newRow("round off up") << QList<ChargeLine>{line(1090.5, 1, {0, 0, 0})} << int(FreightType::NotApplicable)
                                      << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 1091.0 << 0.5;
        QTest::newRow("round off down") << QList<ChargeLine>{line(1000, 1, {0, 0, 0})} << int(FreightType::NotApplicable)
                                        << 0.0 << 90.49 << 0.0 << 0.0 << 0.0 << 1090.0 << -0.49;
    }
    void noteTotals()
    {
        QFETCH(QList<ChargeLine>, lines);
        QFETCH(int, freightType);
        QFETCH(double, freight);
        QFETCH(double, other);
        QFETCH(double, frgSgstRate);
        QFETCH(double, frgIgstRate);
        QFETCH(double, sgstTotal);
        QFETCH(double, net);
        QFETCH(double, roundOff);
        const NoteTotals t = computeNoteTotals(lines, FreightType(freightType), freight, other);
        QCOMPARE(t.freightRates.sgst, frgSgstRate);
        QCOMPARE(t.freightRates.igst, frgIgstRate);
        QCOMPARE(t.sgst, sgstTotal);
        QCOMPARE(t.net, net);
        QCOMPARE(t.roundOff, roundOff);
        // One result per line in every case, also for the empty note.
        QCOMPARE(t.lines.size(), lines.size());
    }

    void chargesSpreadIntoLandedRate()
    {
        const QList<ChargeLine> lines{line(10, 5, {}), line(20, 20, {})};
        // Charges are shared by quantity, not by value: 100 / 25 = 4 and 50 / 25 = 2 on each unit,
        // so the rates 10 and 20 land at 16 and 26.
        NoteTotals t = computeNoteTotals(lines, FreightType::Paid, 100, 50);
        QCOMPARE(t.totalQty, 25.0);
        QCOMPARE(t.lines.at(0).freightPerUnit, 4.0);
        QCOMPARE(t.lines.at(0).otherPerUnit, 2.0);
        QCOMPARE(t.lines.at(0).landedRate, 16.0);
        QCOMPARE(t.lines.at(1).landedRate, 26.0);

        t = computeNoteTotals(lines, FreightType::ToPay, 100, 0); // to pay still lands on the rate
        QCOMPARE(t.lines.at(0).landedRate, 14.0);
        // Freight that does not apply is zeroed in the totals, and none of the 100 passed in
        // reaches the lines.
        t = computeNoteTotals(lines, FreightType::NotApplicable, 100, 0);
        QCOMPARE(t.freight, 0.0);
        QCOMPARE(t.lines.at(0).freightPerUnit, 0.0);

        // A note whose quantities are all zero spreads nothing instead of dividing by zero.
        t = computeNoteTotals({line(10, 0, {})}, FreightType::Paid, 100, 50);
        QCOMPARE(t.lines.at(0).freightPerUnit, 0.0);
        QCOMPARE(t.lines.at(0).landedRate, 10.0);
    }

    // A note before GST: the five typed taxes in place of GST; freight added when paid, deducted when
    // to pay, dropped when not applicable; the net in whole rupees.
    void preGstNet_data()
    {
        QTest::addColumn<int>("freightType");
        QTest::addColumn<double>("freight");
        QTest::addColumn<double>("other");
        QTest::addColumn<double>("freightKept");
        QTest::addColumn<double>("exact");
        QTest::addColumn<double>("net");
        QTest::addColumn<double>("roundOff");
        QTest::newRow("paid") << int(FreightType::Paid) << 50.0 << 0.0 << 50.0 << 1154.04 << 1154.0 << -0.04;
        // The kept freight stays a positive 50 though it is subtracted: 1104.04 - 50 = 1054.04.
        QTest::newRow("to pay") << int(FreightType::ToPay) << 50.0 << 0.0 << 50.0 << 1054.04 << 1054.0 << -0.04;
        QTest::newRow("not applicable") << int(FreightType::NotApplicable) << 100.0 << 0.0 << 0.0 << 1104.04 << 1104.0
                                        << -0.04;
        QTest::newRow("other minus") << int(FreightType::Paid) << 50.0 << -25.0 << 50.0 << 1129.04 << 1129.0 << -0.04;
        // 1104.04 + 50.46 is exactly half a rupee over 1154, and a half goes up.
        QTest::newRow("rounds up") << int(FreightType::Paid) << 50.46 << 0.0 << 50.46 << 1154.50 << 1155.0 << 0.5;
    }
    void preGstNet()
    {
        QFETCH(int, freightType);
        QFETCH(double, freight);
        QFETCH(double, other);
        QFETCH(double, freightKept);
        QFETCH(double, exact);
        QFETCH(double, net);
        QFETCH(double, roundOff);
        // The taxes add up to 104.04, so a gross of 1000 comes to 1104.04 before freight and other
        // charges.
        const PreGstTaxes taxes{80, 1.60, 0.80, 21.64, 0};
        // Gross 1000 from two lines: 123.00 (12.30 x 10) and 877.00.
        const QList<double> amounts{computeLineAmounts(12.3, 10, {}).amount, 877};
        // Takes bare line amounts instead of charge lines, since neither quantities nor GST rates
        // play a part before GST.
        const NoteTotals t = computePreGstTotals(amounts, taxes, FreightType(freightType), freight, other);
        QCOMPARE(amounts.first(), 123.0);
        QCOMPARE(t.gross, 1000.0);
        QCOMPARE(t.freight, freightKept);
        QCOMPARE(t.unroundedNet, exact);
        QCOMPARE(t.net, net);
        QCOMPARE(t.roundOff, roundOff);
        QCOMPARE(t.sgst + t.cgst + t.igst, 0.0);
        QVERIFY(t.lines.isEmpty()); // nothing spread into the lines
    }
};

// Nothing here needs a window system, so the runner starts without a GUI application.
QTEST_GUILESS_MAIN(TstReceiptAmounts)
#include "tst_receipt_amounts.moc"
