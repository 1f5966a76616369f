#include "ReadBack.h"
#include "SeededCatalog.h"
#include "TestSupport.h"
#include "catalog/AmountInWords.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/SitePrintTexts.h"
#include "receipt/ReturnChallan.h"

#include "platform/DbError.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

constexpr int kYear = 2425;

// A catalog with a supplier of full address, a city, a transporter, a manufacturer and two materials.
struct Catalog {
    explicit Catalog(const QString& backend)
        : seeded(backend, QStringLiteral("chl"), QStringLiteral("ACME CHEMICALS PVT LTD"),
                 {{QStringLiteral("RM0001"), QStringLiteral("CITRIC ACID")},
                  {QStringLiteral("RM0002"), QStringLiteral("LACTOSE"), QStringLiteral("NOS")}}),
          cat(seeded.scratch())
    {
        Db& d = db();
        d.exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM) VALUES (5, 'NASHIK')"));
        d.exec(QStringLiteral("INSERT INTO MstTrans (TransCD, TransNM) VALUES (3, 'SAFE ROADWAYS')"));
        d.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (7, 'MERCK LTD')"));
        d.exec(QStringLiteral("INSERT INTO MstState (StateCD, StateNM) VALUES ('27', 'MAHARASHTRA')"));
        d.exec(QStringLiteral("UPDATE MstAc SET Add1 = 'PLOT 9', Add2 = 'MIDC AMBAD', Add3 = NULL, CityCD = 5, "
                              "Pin = '422010', StateCD = '27', CellNo = '9822012345', STNo = '27AAACA1234B1Z5', "
                              "Drug_LIC1 = 'DL-20B/411', Drug_LIC2 = 'DL-21B/412', Drug_LIC3 = NULL "
                              "WHERE Accode = '0000001'"));
        d.exec(QStringLiteral("UPDATE MstItem SET HSNCode = '29181400' WHERE ItmCD = 'RM0001'"));
    }
    Db& db() { return cat.db(); }

    // A note at a site: its header with the given figures and `lines` lines (CITRIC ACID, then
    // LACTOSE, then CITRIC ACID again ...).
    void note(const QString& site, int number, int transout, int lines, const QString& freightType = QStringLiteral("P"),
              double freight = 0, double net = 1091)
    {
        db().exec(QStringLiteral(
                      "INSERT INTO PurRetMPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, BillNo, Accode, BillType, TaxType, "
                      "TSr, MSG, Tot_GrossAmt, Tot_SGstAmt, Tot_CGstAmt, Tot_IGstAmt, FreightType, Freight_Amt, "
                      "OthPM_Amt, Net_Amt, DepCD, Transout) "
                      "VALUES (15, 'PH', ?, ?, ?, 'INV/77', '0000001', 'RM', 'V', 3, 'RETURNED AS REJECTED', 1000, 45.25, "
                      "45.25, 0, ?, ?, 0, ?, ?, ?)"),
                  {kYear, number, QDate(2024, 6, 15), freightType, freight, net, site, transout});
        for (int sr = 1; sr <= lines; ++sr) {
            const bool first = sr % 2 == 1;
            db().exec(QStringLiteral("INSERT INTO PurRetDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, "
                                     "MfgCD, Batch, Mfg, Exp, Rate, Qty, Gross_Amt) "
                                     "VALUES ('PH', ?, 15, ?, ?, 'RM', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {site, kYear, number, sr, first ? QStringLiteral("RM0001") : QStringLiteral("RM0002"),
                       first ? 7 : -99, QStringLiteral("B%1").arg(sr), first ? QStringLiteral("07/2016") : QStringLiteral("03/2019"),
                       first ? QStringLiteral("06/2021") : QStringLiteral("02/2022"), first ? 40.0 : 12.5,
                       first ? 20.0 : 12.25, first ? 800.0 : 153.13});
        }
    }

    SeededCatalog seeded;
    ScratchCatalog& cat;
};

void setUpSession(const QString& site)
{
    Session& s = session();
    s.firm.firmName = QStringLiteral("TAREX CHEMICALS LTD");
    s.firm.cstNo = QStringLiteral("27AAATC9999K1Z1");
    s.firm.dlNo1 = QStringLiteral("FIRM-DL-1");
    s.firm.dlNo2 = QStringLiteral("FIRM-DL-2");
    s.firm.dlNo3 = QStringLiteral("FIRM-DL-3");
    s.firm.lines = {QStringLiteral("1. Goods once sent are not taken back."), QStringLiteral("L2 TEXT"),
                    QStringLiteral("L3 TEXT"), QStringLiteral("L4 TEXT"), QStringLiteral("L5 TEXT"),
                    QStringLiteral("L6 TEXT"), QStringLiteral("L7 TEXT"), QStringLiteral("L8 HIDDEN")};
    s.firm.siteCode = site;
    s.yearCode = QString::number(kYear);
}

// Printed texts for sites 001 to 005: the challan prints them only at 001 to 004.
void writeSiteTexts()
{
    QFile f(sitePrintTextsFile());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
    for (int i = 1; i <= 5; ++i)
        f.write(QStringLiteral("[00%1]\nPlantAddress=PLANT %1 ADDRESS\nHeadOfficeAddress=HEAD OFFICE %1\n\n")
                    .arg(i)
                    .toUtf8());
}

int count(const QString& text, const QString& what) { return int(text.count(what)); }

// pdftotext keeps the layout's gaps (one blank for any run of them here) and gives "ff" and "fi" as
// ligatures.
QString squeezed(QString text)
{
    text.replace(QChar(0xFB00), QStringLiteral("ff")).replace(QChar(0xFB01), QStringLiteral("fi"));
    return text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
}

} // namespace

class TstReturnChallan : public QObject {
    Q_OBJECT
    TempHome home;

    QStringList printed(const ReturnChallan& c, const QString& name)
    {
        const QString pdf = QDir(home.path()).filePath(name);
        try {
            writePdf(PlntSBPrnLSGST3(c), pdf);
        } catch (const DbError& e) {
            qWarning("%s", qPrintable(e.message()));
            return {};
        }
        QStringList pages;
        for (const QString& p : pdfPages(pdf))
            pages << squeezed(p);
        return pages;
    }

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        setUpSession(QStringLiteral("001"));
        writeSiteTexts();
    }
    void cleanup() { closeAllWindows(); }

    // The challan number and the heading by site: prefixes at 001 to 003, the number alone elsewhere;
    // unit name and address lines at 001 to 004 only (005 has printed texts, which stay off).
    void numberAndHeadingBySite_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("heading");
        QTest::addColumn<QString>("unit");
        QTest::newRow("001") << "001" << "TRX/R/PH/12" << true << "UNIT-I";
        QTest::newRow("002") << "002" << "TRX/P/PH/12" << true << "UNIT-II";
        QTest::newRow("003") << "003" << "TRX/B/PH/12" << true << "UNIT-III";
        QTest::newRow("004") << "004" << "12" << true << "";
        QTest::newRow("005") << "005" << "12" << false << "";
    }
    void numberAndHeadingBySite()
    {
        QFETCH(QString, site);
        QFETCH(QString, number);
        QFETCH(bool, heading);
        QFETCH(QString, unit);
        QCOMPARE(challanNumber(site, QStringLiteral("PH"), 12), number);

        Catalog cat(QStringLiteral("sqlite"));
        cat.note(site, 12, 0, 1);
        cat.note(site == QLatin1String("001") ? QStringLiteral("002") : QStringLiteral("001"), 12, 0, 2); // another site's note 12
        setUpSession(site);
        std::optional<ReturnChallan> c;
        TRY_DB(c = fillChallanRecords(cat.db(), QStringLiteral("PH"), kYear, QStringLiteral("RM"), 12));
        setUpSession(QStringLiteral("001"));
        QVERIFY(c);
        QCOMPARE(c->vouNo, number);
        QCOMPARE(c->lines.size(), 1);
        QCOMPARE(c->siteHeading, heading);
        QCOMPARE(c->unitName, unit);
        QCOMPARE(c->plantAddress, heading ? QStringLiteral("PLANT %1 ADDRESS").arg(site.right(1)) : QString());
        QCOMPARE(c->headOfficeAddress, heading ? QStringLiteral("HEAD OFFICE %1").arg(site.right(1)) : QString());

        const QString page = printed(*c, QStringLiteral("site.pdf")).value(0);
        QCOMPARE(page.contains(QStringLiteral("PLANT")), heading);
        QVERIFY(page.contains(QStringLiteral("Challan No. : ") + number));
    }

    // Round-off: net less the unrounded sum, freight added for P, subtracted for T, left out for N
    // and for any other type.
    void roundOff_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("freight");
        QTest::addColumn<double>("net");
        QTest::addColumn<double>("other");
        QTest::addColumn<double>("roundOff");
        // gross 1000, SGST 90, CGST 90 (IGST 0) in every row
        QTest::newRow("to pay, exact") << "T" << 100.0 << 1080.0 << 0.0 << 0.0;
        QTest::newRow("paid") << "P" << 100.0 << 1280.0 << 0.0 << 0.0;
        QTest::newRow("not applicable") << "N" << 100.0 << 1180.0 << 0.0 << 0.0;
        QTest::newRow("other charges, rounded up") << "P" << 0.0 << 1181.0 << 0.55 << 0.45;
        QTest::newRow("rounded down") << "N" << 0.0 << 1180.0 << 0.49 << -0.49;
        QTest::newRow("unknown type leaves freight out") << "X" << 100.0 << 1180.0 << 0.0 << 0.0;
        QTest::newRow("empty type leaves freight out") << "" << 100.0 << 1180.0 << 0.0 << 0.0;
    }
    void roundOff()
    {
        QFETCH(QString, type);
        QFETCH(double, freight);
        QFETCH(double, net);
        QFETCH(double, other);
        QFETCH(double, roundOff);
        QCOMPARE(challanRoundOff(net, 1000, 90, 90, 0, other, type, freight), roundOff);
    }
    void roundOffOfRoundedNet()
    {
        // Net 1091.00 against 1000 + 45.25 + 45.25 + 0.13 other = 1090.63.
        QCOMPARE(challanRoundOff(1091, 1000, 45.25, 45.25, 0, 0.13, QStringLiteral("P"), 0), 0.37);
        QCOMPARE(challanMonth(QStringLiteral("07/2016")), QStringLiteral("07/16"));
    }

    // The view gives one row per line with the note's, party's and line's columns, the same on both
    // back ends; the challan's records read from it.
    void viewRows_data() { addBackendRows(); }
    void viewRows()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        cat.note(QStringLiteral("001"), 12, 1, 2, QStringLiteral("T"), 100, 1091);
        QList<QVariantMap> rows;
        TRY_DB(rows = cat.db().rows(QStringLiteral(
                   "SELECT NAME, ADD1, add2, add3, pin, CellNo, STNO, DRUG_LIC1, DRUG_LIC2, DRUG_LIC3, citynm, DivCD, "
                   "TrnType, ACYr, VRNo, VRDate, BillType, MSG, Tot_GrossAmt, Tot_SGSTAmt, Tot_CGSTAmt, Tot_IGSTAmt, "
                   "FreightType, Freight_Amt, OthPM_Amt, Net_Amt, DepCD, TransNM, Transout, Sr, ItmNm, HSNCode, IPack, "
                   "MfgNM, Batch, Mfg, Exp, Rate, Qty, Gross_Amt FROM PlntSBPrnViewGST "
                   "WHERE TrnType = ? AND DivCD = ? AND AcYr = ? AND VRNo = ? AND BillType = ? ORDER BY Sr"),
               {15, QStringLiteral("PH"), kYear, 12, QStringLiteral("RM")}));
        QCOMPARE(rows.size(), 2);
        QStringList got;
        for (const QVariantMap& r : rows) {
            QStringList cells;
            for (const char* col : {"name", "add1", "add2", "add3", "pin", "cellno", "stno", "drug_lic1", "drug_lic2",
                                    "drug_lic3", "citynm", "divcd", "billtype", "msg", "freighttype", "depcd", "transnm",
                                    "itmnm", "hsncode", "ipack", "mfgnm", "batch", "mfg", "exp"})
                cells << r.value(QString::fromLatin1(col)).toString();
            for (const char* col : {"trntype", "acyr", "vrno", "transout", "sr", "tot_grossamt", "tot_sgstamt",
                                    "tot_cgstamt", "tot_igstamt", "freight_amt", "othpm_amt", "net_amt", "rate", "qty",
                                    "gross_amt"})
                cells << QString::number(r.value(QString::fromLatin1(col)).toDouble());
            cells << r.value(QStringLiteral("vrdate")).toDate().toString(Qt::ISODate);
            got << cells.join(QLatin1Char('|'));
        }
        QCOMPARE(got[0], QStringLiteral("ACME CHEMICALS PVT LTD|PLOT 9|MIDC AMBAD||422010|9822012345|27AAACA1234B1Z5|"
                                        "DL-20B/411|DL-21B/412||NASHIK|PH|RM|RETURNED AS REJECTED|T|001|SAFE ROADWAYS|"
                                        "CITRIC ACID|29181400|KG|MERCK LTD|B1|07/2016|06/2021|"
                                        "15|2425|12|1|1|1000|45.25|45.25|0|100|0|1091|40|20|800|2024-06-15"));
        QCOMPARE(got[1], QStringLiteral("ACME CHEMICALS PVT LTD|PLOT 9|MIDC AMBAD||422010|9822012345|27AAACA1234B1Z5|"
                                        "DL-20B/411|DL-21B/412||NASHIK|PH|RM|RETURNED AS REJECTED|T|001|SAFE ROADWAYS|"
                                        "LACTOSE||NOS||B2|03/2019|02/2022|"
                                        "15|2425|12|1|2|1000|45.25|45.25|0|100|0|1091|12.5|12.25|153.13|2024-06-15"));

        // The records: the party and the note's figures in every record, the round-off against the
        // freight to pay, the months short.
        std::optional<ReturnChallan> c;
        TRY_DB(c = fillChallanRecords(cat.db(), QStringLiteral("PH"), kYear, QStringLiteral("RM Raw Material"), 12));
        QVERIFY(c);
        QCOMPARE(c->vouNo, QStringLiteral("TRX/R/PH/12"));
        QCOMPARE(c->vouDt, QStringLiteral("15/06/2024"));
        QCOMPARE(c->city, QStringLiteral("NASHIK - 422010"));
        QCOMPARE(c->state, QStringLiteral("MAHARASHTRA")); // the party's state and its code
        QCOMPARE(c->stateCode, QStringLiteral("27"));
        QCOMPARE(c->grsAmt, QStringLiteral("1000.00"));
        QCOMPARE(c->freightAmt, QStringLiteral("100.00"));
        QCOMPARE(c->rOff, QStringLiteral("100.50")); // 1091 - (1090.50 - 100)
        QCOMPARE(c->netAmt, QStringLiteral("1091.00"));
        QCOMPARE(c->remark, QStringLiteral("Remark : RETURNED AS REJECTED"));
        QCOMPARE(c->amtRupee, amountInWords(1091).trimmed() + QStringLiteral(" Rupees Only")); // one blank before it
        QCOMPARE(c->lines.size(), 2);
        QCOMPARE(c->lines[0].mfgDt, QStringLiteral("07/16"));
        QCOMPARE(c->lines[0].exp, QStringLiteral("06/21"));
        QCOMPARE(c->lines[1].qty, QStringLiteral("12.25"));
        QCOMPARE(c->lines[1].rate, QStringLiteral("12.50"));
        QCOMPARE(c->lines[0].qty, QStringLiteral("20"));

        // Nothing for a note that is not there, nor for another bill type or year.
        TRY_DB(QVERIFY(!fillChallanRecords(cat.db(), QStringLiteral("PH"), kYear, QStringLiteral("PM"), 12)));
        TRY_DB(QVERIFY(!fillChallanRecords(cat.db(), QStringLiteral("PH"), kYear + 101, QStringLiteral("RM"), 12)));
        TRY_DB(QVERIFY(!fillChallanRecords(cat.db(), QStringLiteral("PH"), kYear, QStringLiteral("RM"), 13)));
    }

    // The PDF read back: title, party, both lines, short months, the totals and the words; a return
    // and a transfer note print alike.
    void printedChallan_data()
    {
        QTest::addColumn<int>("transout");
        QTest::newRow("return note") << 0;
        QTest::newRow("transfer note") << 1;
    }
    void printedChallan()
    {
        QFETCH(int, transout);
        Catalog cat(QStringLiteral("sqlite"));
        cat.note(QStringLiteral("001"), 12, transout, 2);
        std::optional<ReturnChallan> c;
        TRY_DB(c = fillChallanRecords(cat.db(), QStringLiteral("PH"), kYear, QStringLiteral("RM"), 12));
        QVERIFY(c);
        const QStringList pages = printed(*c, QStringLiteral("challan.pdf"));
        QCOMPARE(pages.size(), 1);
        const QString page = pages.first();
        // The title's letters stand apart on the page; pdftotext reads them as one word.
        QVERIFY(PlntSBPrnLSGST3(*c).layout().pageTexts().first().contains(QStringLiteral("C H A L L A N")));
        QVERIFY(page.contains(QStringLiteral("CHALLAN")) || page.contains(QStringLiteral("C H A L L A N")));
        const QString words = squeezed(amountInWords(1091)).trimmed();
        for (const QString& t :
             {QStringLiteral("TAREX CHEMICALS LTD"), QStringLiteral("UNIT-I"),
              QStringLiteral("ACME CHEMICALS PVT LTD"), QStringLiteral("PLOT 9"), QStringLiteral("NASHIK - 422010"),
              QStringLiteral("9822012345"), QStringLiteral("27AAACA1234B1Z5"), QStringLiteral("DL-20B/411"),
              QStringLiteral("27AAATC9999K1Z1"), QStringLiteral("FIRM-DL-3"), QStringLiteral("Challan No. : TRX/R/PH/12"),
              QStringLiteral("Challan Date : 15/06/2024"), QStringLiteral("CITRIC ACID"), QStringLiteral("29181400"),
              QStringLiteral("LACTOSE"), QStringLiteral("MERCK LTD"), QStringLiteral("07/16"), QStringLiteral("06/21"),
              QStringLiteral("03/19"), QStringLiteral("02/22"), QStringLiteral("800.00"), QStringLiteral("153.13"),
              QStringLiteral("12.25"), QStringLiteral("Total : \u20B9 1000.00"), QStringLiteral("Net Total : \u20B9 1091.00"),
              QStringLiteral("Round Off : \u20B9 0.50"), QStringLiteral("MAHARASHTRA"), QStringLiteral("State Code : 27"), QStringLiteral("Remark : RETURNED AS REJECTED"),
              QStringLiteral("Challan Value (In Words)"), words + QStringLiteral(" Rupees Only"),
              QStringLiteral("1. Goods once sent are not taken back."), QStringLiteral("L7 TEXT"),
              QStringLiteral("Authorised Signatory"), QStringLiteral("Page 1 of 1")})
            QVERIFY2(page.contains(t), qPrintable(QStringLiteral("%1 missing in:\n%2").arg(t, page)));
        QVERIFY(!page.contains(QStringLiteral("L8 HIDDEN")));
        QVERIFY(!page.contains(QStringLiteral("07/2016")));
        QVERIFY(!page.contains(QStringLiteral("SAFE ROADWAYS"))); // the transporter is not printed
    }

    // A note longer than a page: every line once, the totals and "Page n of m" on every page; the
    // records are read afresh at each filling.
    void longChallan()
    {
        Catalog cat(QStringLiteral("sqlite"));
        cat.note(QStringLiteral("001"), 12, 0, 25);
        std::optional<ReturnChallan> c;
        TRY_DB(c = fillChallanRecords(cat.db(), QStringLiteral("PH"), kYear, QStringLiteral("RM"), 12));
        QVERIFY(c);
        QCOMPARE(c->lines.size(), 25);
        TRY_DB(c = fillChallanRecords(cat.db(), QStringLiteral("PH"), kYear, QStringLiteral("RM"), 12));
        QCOMPARE(c->lines.size(), 25);

        const QStringList pages = printed(*c, QStringLiteral("long.pdf"));
        QCOMPARE(pages.size(), 2);
        const QString all = pages.join(QLatin1Char('\n'));
        for (int sr = 1; sr <= 25; ++sr)
            QVERIFY2(count(all, QStringLiteral(" B%1\n").arg(sr)) + count(all, QStringLiteral(" B%1 ").arg(sr)) == 1,
                     qPrintable(QStringLiteral("B%1").arg(sr)));
        for (int p = 0; p < 2; ++p) {
            QVERIFY(pages[p].contains(QStringLiteral("Net Total : \u20B9 1091.00")));
            QVERIFY(pages[p].contains(QStringLiteral("Total : \u20B9 1000.00")));
            // Each page names its challan and party and carries the column captions.
            QVERIFY(pages[p].contains(QStringLiteral("Challan No. : TRX/R/PH/12")));
            QVERIFY(pages[p].contains(QStringLiteral("ACME CHEMICALS PVT LTD")));
            QVERIFY(pages[p].contains(QStringLiteral("Description of Goods")));
            QVERIFY(pages[p].contains(QStringLiteral(" Rupees Only")));
            QVERIFY(pages[p].contains(QStringLiteral("Page %1 of 2").arg(p + 1)));
        }
        QCOMPARE(count(all, QStringLiteral("CHALLAN")) + count(all, QStringLiteral("C H A L L A N")), 2);
    }
};

QTEST_MAIN(TstReturnChallan)
#include "tst_return_challan.moc"
