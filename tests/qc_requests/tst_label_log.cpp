#include "QcFixture.h"
#include "ReadBack.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "qc_requests/LabelLog.h"
#include "qc_requests/LabelSheets.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
constexpr int kYear = 2425;
const QDate kDay(2024, 6, 10);
const QString kUser = QStringLiteral("QC'USER");

// A catalog with this build's schema, the QC masters, and two requests in PH (CITRIC ACID B1 and
// LACTOSE B2, request numbers 1 and 2) and one in EX.
struct Catalog {
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("lbl"))
    {
        CatalogSchema::build(cat.db());
        seedQcMasters(cat.db());
        receiveAndRequest(cat.db(), kSite, kYear, QStringLiteral("STORES"), QStringLiteral("PH"),
                          {{QStringLiteral("RM0001"), QStringLiteral("B1")}, {QStringLiteral("RM0002"), QStringLiteral("B2")}},
                          kDay);
        receiveAndRequest(cat.db(), kSite, kYear, QStringLiteral("STORES"), QStringLiteral("EX"),
                          {{QStringLiteral("RM0001"), QStringLiteral("E1")}}, kDay);
    }
    Db& db() { return cat.db(); }
    LabelLogStore store(LabelFamily f) { return LabelLogStore(cat.db(), kSite, kUser, f); }
    QVariantMap log(int reqNo)
    {
        return cat.db().row(QStringLiteral("SELECT * FROM lblprn WHERE ReqNo = ?"), {reqNo});
    }
    QString status(int reqNo)
    {
        return cat.db().scalar(QStringLiteral("SELECT matstatus FROM testreqgen WHERE reqno = ?"), {reqNo}).toString();
    }
    ScratchCatalog cat;
};

std::optional<LabelRequest> requestOf(const QList<LabelRequest>& list, int reqNo)
{
    for (const LabelRequest& r : list)
        if (r.request.requestNo == reqNo)
            return r;
    return std::nullopt;
}

int num(const QVariantMap& row, const char* column) { return row.value(QLatin1String(column)).toInt(); }
QString txt(const QVariantMap& row, const char* column) { return row.value(QLatin1String(column)).toString(); }

// "12 Label print on 10/06/24 14:05"
const QRegularExpression kFirstLine(QStringLiteral("^(\\d+) Label print on \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d$"));
const QRegularExpression kReprintLine(QStringLiteral("^(\\d+) Label Re-Print on \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d$"));

int occurrences(const QStringList& pages, const QString& word)
{
    int n = 0;
    for (const QString& p : pages)
        n += int(p.count(word));
    return n;
}

} // namespace

class TstLabelLog : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // The quarantine list of a division, a first print and a reprint with its reason: the counters,
    // the print date, the stamps and the three lines of the log; the count is logged as typed.
    void firstPrintAndReprintAreLogged_data() { addBackendRows(); }
    void firstPrintAndReprintAreLogged()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        LabelLogStore q = c.store(LabelFamily::Quarantine);
        QList<LabelRequest> listed;
        TRY_DB(listed = q.pending(QStringLiteral("PH")));
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].request.requestNo, 1);
        QCOMPARE(listed[0].request.itemName, QStringLiteral("CITRIC ACID"));
        QCOMPARE(listed[0].request.supplierName, QStringLiteral("ACME CHEMICALS"));
        QCOMPARE(listed[0].request.mfgName, QStringLiteral("ALPHA MFG"));
        QCOMPARE(listed[0].request.refNo, QStringLiteral("INV/9"));
        QCOMPARE(listed[0].request.labels, 2);
        QCOMPARE(listed[0].request.yearCode, kYear);
        QCOMPARE(listed[0].innerUnit, 25.0);
        QCOMPARE(listed[0].outerPack, QStringLiteral("DRUM"));
        QVERIFY(!listed[0].printedBefore());
        QCOMPARE(q.pending(QStringLiteral("EX")).size(), 1);

        const LabelRequest first = listed[0];
        QDateTime at;
        TRY_DB(at = q.print(first, {12, QStringLiteral("12"), {}}));
        QVariantMap row = c.log(1);
        QCOMPARE(num(row, "qlblprn"), 12);
        QCOMPARE(num(row, "qlblprnc"), 1);
        QCOMPARE(variantDate(row.value(QStringLiteral("qlblprndt"))), at.date());
        QCOMPARE(txt(row, "qlblrpremark"), firstPrintLog(QStringLiteral("12"), at));
        QVERIFY(kFirstLine.match(txt(row, "qlblrpremark")).hasMatch());
        QCOMPARE(txt(row, "qlbladd_by"), kUser);
        QCOMPARE(txt(row, "qlbladd_dt"), formatStamp(at));
        QVERIFY(row.value(QStringLiteral("qlblmod_by")).isNull());
        // Nothing else moved: the other request, the other families, the request's status.
        QCOMPARE(num(c.log(2), "qlblprn"), 0);
        QCOMPARE(num(row, "utlblprn"), 0);
        QCOMPARE(num(row, "qlbllock"), 0);
        QCOMPARE(c.status(1), kStatusQuarantine);

        // The list shows the print; a reprint needs its reason, and is added to the counts and the log.
        const LabelRequest printed = *requestOf(q.pending(QStringLiteral("PH")), 1);
        QCOMPARE(printed.printed, 12);
        QCOMPARE(printed.runs, 1);
        QVERIFY(printed.nextIsReprint());
        QCOMPARE(q.check(printed, {2, QStringLiteral("2"), QStringLiteral("   ")}), kReprintReasonMessage);
        try {
            q.print(printed, {2, QStringLiteral("2"), {}});
            QFAIL("a reprint without a reason was recorded");
        } catch (const LabelRefused& e) {
            QCOMPARE(e.message(), kReprintReasonMessage);
        }
        QCOMPARE(num(c.log(1), "qlblprn"), 12);

        QDateTime again;
        TRY_DB(again = q.print(printed, {7, QStringLiteral("07"), QStringLiteral("Drum's label torn")}));
        row = c.log(1);
        QCOMPARE(num(row, "qlblprn"), 19);
        QCOMPARE(num(row, "qlblprnc"), 2);
        QCOMPARE(txt(row, "qlbladd_by"), kUser);
        QCOMPARE(txt(row, "qlblmod_by"), kUser);
        QCOMPARE(txt(row, "qlblmod_dt"), formatStamp(again));
        const QStringList lines = txt(row, "qlblrpremark").split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(kFirstLine.match(lines[0]).captured(1), QStringLiteral("12"));
        QCOMPARE(kReprintLine.match(lines[1]).captured(1), QStringLiteral("07"));
        QCOMPARE(lines[2], QStringLiteral(" Reason : Drum's label torn"));
    }

    // A reprint's reason and the count as typed pass the one check of free texts: a NUL or a text
    // longer than its box is refused naming the field and its limit, the log row untouched, alike on
    // both back ends; other control characters are logged as given.
    void reprintTexts_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("countText");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("refusal"); // "" : logged as given
        const QString nul(QChar(0));
        for (const QString& b : backends()) {
            const auto row = [&b](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable(b + QStringLiteral(": ") + QLatin1String(what))) << b;
            };
            row("a NUL in the reason") << "2" << QStringLiteral("torn") + nul + QStringLiteral("label")
                                       << "Reason for Reprint holds a character that cannot be stored (NUL). Nothing was saved.";
            row("a reason of 10,000 characters") << "2" << QString(10000, QLatin1Char('R'))
                                                 << "Reason for Reprint may hold at most 50 characters (10000 given). Nothing was saved.";
            row("a count text too long") << "000002" << "torn" << "To be Print may hold at most 5 characters (6 given). Nothing was saved.";
            row("control characters") << "2" << QStringLiteral("torn\x01\tlabel\x1F") << "";
            row("a reason of 50 characters") << "2" << QString(50, QLatin1Char('R')) << "";
        }
    }
    void reprintTexts()
    {
        QFETCH(QString, backend);
        QFETCH(QString, countText);
        QFETCH(QString, reason);
        QFETCH(QString, refusal);
        Catalog c(backend);
        LabelLogStore q = c.store(LabelFamily::Quarantine);
        TRY_DB(q.print(*requestOf(q.pending(QStringLiteral("PH")), 1), {1, QStringLiteral("1"), {}}));
        const LabelRequest printed = *requestOf(q.pending(QStringLiteral("PH")), 1);
        const QVariantMap before = c.log(1);
        if (!refusal.isEmpty()) {
            try {
                q.print(printed, {2, countText, reason});
                QFAIL("the reprint was recorded");
            } catch (const DbError& e) {
                QCOMPARE(e.message(), refusal);
            }
            QCOMPARE(c.log(1), before);
            return;
        }
        TRY_DB(q.print(printed, {2, countText, reason}));
        QVERIFY(txt(c.log(1), "qlblrpremark").endsWith(QStringLiteral("\r\n Reason : ") + reason));
    }

    // The label count and the reason, checked before anything is written (the families' limits:
    // a 16-bit count, 20,000 labels on a two-across sheet).
    void printChecks_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("printedBefore");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        const int Q = int(LabelFamily::Quarantine), UT = int(LabelFamily::UnderTest);
        QTest::newRow("none") << Q << 0 << false << QString() << kLabelCountMessage;
        QTest::newRow("negative") << Q << -3 << false << QString() << kLabelCountMessage;
        QTest::newRow("one") << Q << 1 << false << QString() << QString();
        QTest::newRow("16-bit most") << Q << 32767 << false << QString() << QString();
        QTest::newRow("past 16 bits") << Q << 32768 << false << QString() << tooManyLabelsMessage(32767);
        QTest::newRow("two-across most") << UT << 20000 << false << QString() << QString();
        QTest::newRow("past two-across") << UT << 20001 << false << QString() << tooManyLabelsMessage(20000);
        QTest::newRow("reprint, no reason") << UT << 2 << true << QString() << kReprintReasonMessage;
        QTest::newRow("reprint, reason") << UT << 2 << true << QStringLiteral("lost") << QString();
        QTest::newRow("reprint of none") << UT << 0 << true << QStringLiteral("lost") << kLabelCountMessage;
    }
    void printChecks()
    {
        QFETCH(int, family);
        QFETCH(int, count);
        QFETCH(bool, printedBefore);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        ScratchCatalog cat(QStringLiteral("sqlite"), QStringLiteral("lblchk"));
        LabelLogStore store(cat.db(), kSite, kUser, LabelFamily(family));
        LabelRequest r;
        r.request.supplier = QStringLiteral("0000001");
        r.request.requestNo = 1;
        r.printed = printedBefore ? 4 : 0;
        r.runs = printedBefore ? 1 : 0;
        QCOMPARE(store.check(r, {count, QString::number(count), reason}), message);
        QCOMPARE(store.check(LabelRequest{}, {1, {}, {}}), kNoRequestChosenMessage);
    }

    // The under-test print closes the quarantine family and moves the request to "U-Material
    // Undertest"; quarantine labels are refused afterwards, even from a list filled before. A request
    // that never had quarantine labels is closed all the same, its quarantine counters left at 0.
    void underTestPrintClosesQuarantine_data() { addBackendRows(); }
    void underTestPrintClosesQuarantine()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        LabelLogStore q = c.store(LabelFamily::Quarantine);
        LabelLogStore ut = c.store(LabelFamily::UnderTest);
        TRY_DB(q.print(*requestOf(q.pending(QStringLiteral("PH")), 1), {4, {}, {}}));
        const QList<LabelRequest> staleQuarantine = q.pending(QStringLiteral("PH"));

        QList<LabelRequest> underTest;
        TRY_DB(underTest = ut.pending(QStringLiteral("PH")));
        QCOMPARE(underTest.size(), 2);
        QCOMPARE(underTest[0].printed, 0); // the under-test counters, not the quarantine ones
        TRY_DB(ut.print(*requestOf(underTest, 1), {3, {}, {}}));
        TRY_DB(ut.print(*requestOf(underTest, 2), {1, {}, {}}));
        QVariantMap one = c.log(1), two = c.log(2);
        QCOMPARE(num(one, "qlbllock"), 1);
        QCOMPARE(num(one, "qlblprn"), 4);
        QCOMPARE(num(one, "utlblprn"), 3);
        QCOMPARE(num(one, "utlblprnc"), 1);
        QCOMPARE(num(one, "utlbllock"), 0);
        QVERIFY(kFirstLine.match(txt(one, "utlblrpremark")).hasMatch());
        QCOMPARE(num(two, "qlbllock"), 1);
        QCOMPARE(num(two, "qlblprn"), 0);
        QCOMPARE(num(two, "qlblprnc"), 0);
        QCOMPARE(c.status(1), kStatusUnderTest);
        QCOMPARE(c.status(2), kStatusUnderTest);
        QCOMPARE(c.status(3), kStatusQuarantine); // the EX request

        QVERIFY(q.pending(QStringLiteral("PH")).isEmpty());
        for (int reqNo : {1, 2}) {
            try {
                q.print(*requestOf(staleQuarantine, reqNo), {reqNo == 1 ? 2 : 1, {}, QStringLiteral("again")});
                QFAIL("quarantine labels were recorded after the under-test print");
            } catch (const LabelRefused& e) {
                QCOMPARE(e.message(), familyClosedMessage(q.family()));
            }
        }
        QCOMPARE(c.log(1), one);
        QCOMPARE(c.log(2), two);

        // Under-test reprints stay open until the sample: a sampled request leaves the list and a
        // print from an older list is refused, its status untouched.
        const LabelRequest before = *requestOf(ut.pending(QStringLiteral("PH")), 2);
        c.db().exec(QStringLiteral("UPDATE testreqgen SET smpno = reqno, matstatus = ? WHERE reqno = 2"),
                    {QStringLiteral("X-PROBE")});
        c.db().exec(QStringLiteral("UPDATE lblprn SET UTLblLock = 1 WHERE ReqNo = 2"));
        QCOMPARE(ut.pending(QStringLiteral("PH")).size(), 1);
        try {
            ut.print(before, {2, {}, QStringLiteral("again")});
            QFAIL("under-test labels were recorded after the sample");
        } catch (const LabelRefused& e) {
            QCOMPARE(e.message(), familyClosedMessage(ut.family()));
        }
        QCOMPARE(c.status(2), QStringLiteral("X-PROBE"));
        QCOMPARE(num(c.log(2), "utlblprn"), 1);
    }

    // The log row is the request's own: a second request of the same receipt line (same division,
    // site, bill type, SRN, material and batch) keeps its counts; a print chosen from a list that
    // another workstation's print has made stale is refused and changes nothing.
    void onlyTheRequestsOwnRowCounts_data() { addBackendRows(); }
    void onlyTheRequestsOwnRowCounts()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        c.db().exec(QStringLiteral("INSERT INTO lblprn (DivCD, DepCD, billtype, RAcYr, ReqNo, ReqDt, SRNNo, SRNDt, ItmCD, Batch, "
                                   "LblReq, QLblPrn, QLblPrnC, QLblLock, UTLblPrn, UTLblPrnC, UTLblLock, AltLock) "
                                   "SELECT DivCD, DepCD, billtype, RAcYr, 90, ReqDt, SRNNo, SRNDt, ItmCD, Batch, LblReq, "
                                   "0, 0, 0, 0, 0, 0, 0 FROM lblprn WHERE ReqNo = 1"));
        LabelLogStore q = c.store(LabelFamily::Quarantine);
        const QList<LabelRequest> listed = q.pending(QStringLiteral("PH"));
        QCOMPARE(listed.size(), 3);
        TRY_DB(q.print(*requestOf(listed, 1), {5, {}, {}}));
        QCOMPARE(num(c.log(1), "qlblprn"), 5);
        QCOMPARE(num(c.log(90), "qlblprn"), 0);
        QCOMPARE(num(c.log(90), "qlblprnc"), 0);

        // The same stale choice again: labels were printed meanwhile.
        try {
            q.print(*requestOf(listed, 1), {5, {}, {}});
            QFAIL("a first print was recorded over an earlier one");
        } catch (const LabelRefused& e) {
            QCOMPARE(e.message(), kPrintedMeanwhileMessage);
        }
        QCOMPARE(num(c.log(1), "qlblprn"), 5);
        QCOMPARE(num(c.log(1), "qlblprnc"), 1);
    }

    // Four across with the printed frame: 9 labels fill two rows and the left position of a third;
    // the frame, heading and captions print at all twelve positions, the values at nine. Three rows
    // fill an A4 landscape page, so 13 labels take a second page.
    void quarantineSheetFourAcross()
    {
        LabelRequest r;
        r.request.itemName = QStringLiteral("CITRICACID");
        r.request.batch = QStringLiteral("B1");
        r.request.mfgName = QStringLiteral("ALPHA MFG");
        r.request.supplierName = QStringLiteral("ACME CHEMICALS");
        r.request.qty = 50;
        r.request.pack = QStringLiteral("KG");
        r.request.remark = QStringLiteral("2 DRUMS");
        r.request.mfg = QStringLiteral("01/2025");
        r.request.exp = QStringLiteral("12/2028");
        r.request.refNo = QStringLiteral("INV/9");
        r.request.refDate = QDate(2024, 6, 8);
        r.request.yearCode = 2425;
        r.request.requestNo = 5;
        const QuarantineLabel label = quarantineLabel(r, QDate(2024, 6, 10));
        QCOMPARE(label.Qty, QStringLiteral("50.0 KG"));
        QCOMPARE(label.SRNDet, QStringLiteral("INV/9 Dtd.: 08/06/2024"));
        QCOMPARE(label.ReqDet, QStringLiteral("2425/5"));
        QCOMPARE(label.PrnDt, QStringLiteral("10/06/2024"));
        QVERIFY(label.SmpBy.isEmpty());
        QuarantineFirmLines firm;
        firm.firmName = QStringLiteral("TAREX PLANT");
        firm.address = QStringLiteral("PLOT 12 MIDC");

        const QString pdf = home.path() + QStringLiteral("/q9.pdf");
        TRY_DB(writePdf(QLblPrnLS2018(label, 9, firm), pdf));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(occurrences(pages, QStringLiteral("QUARANTINE")), 12);
        QCOMPARE(occurrences(pages, QStringLiteral("TAREX PLANT")), 12);
        QCOMPARE(occurrences(pages, QStringLiteral("F-RMS-015-A")), 12);
        QCOMPARE(occurrences(pages, QStringLiteral("Received By")), 12);
        QCOMPARE(occurrences(pages, QStringLiteral("CITRICACID")), 9);
        QCOMPARE(occurrences(pages, QStringLiteral("2425/5")), 9);
        QCOMPARE(occurrences(pages, QStringLiteral("INV/9 Dtd.: 08/06/2024")), 9); // a short challan on one line
        QCOMPARE(occurrences(pages, QStringLiteral("10/06/2024")), 9);

        // Where the values stand: four columns 2.8 inches apart, the ninth at the left of the third row.
        QList<QPointF> names;
        for (const PdfWord& w : pdfWords(pdf))
            if (w.text == QStringLiteral("CITRICACID"))
                names << w.box.topLeft();
        QCOMPARE(names.size(), 9);
        std::sort(names.begin(), names.end(), [](const QPointF& a, const QPointF& b) {
            return qRound(a.y()) != qRound(b.y()) ? a.y() < b.y() : a.x() < b.x();
        });
        const double left = names[0].x();
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(names[i].x() - left - (i == 3 ? 8.45 : 2.8 * i) * 72) < 3, qPrintable(QString::number(names[i].x())));
        QVERIFY(qAbs(names[4].y() - names[0].y() - 2.59 * 72) < 3);
        QVERIFY(qAbs(names[8].y() - names[0].y() - 2 * 2.59 * 72) < 3);
        QVERIFY(qAbs(names[8].x() - left) < 3);

        TRY_DB(writePdf(QLblPrnLS2018(label, 13, firm), pdf));
        const QStringList two = pdfPages(pdf);
        QCOMPARE(two.size(), 2);
        QCOMPARE(occurrences(two, QStringLiteral("CITRICACID")), 13);
        QCOMPARE(occurrences(two, QStringLiteral("QUARANTINE")), 16); // the fourth row: one label and three empty ones
        QCOMPARE(QLblPrnLS2018(label, 0, firm).layout().pageCount(), 0);
    }

    // Two across, values only: 3 labels make a full row and a left label; no caption or frame text;
    // four rows to an A4 page, so 9 labels take three rows more on a second page.
    void underTestSheetTwoAcross()
    {
        LabelRequest r;
        r.request.itemName = QStringLiteral("LACTOSE");
        r.request.batch = QStringLiteral("B2");
        r.request.qty = 12.5;
        r.request.remark = QStringLiteral("2 DRUMS");
        r.request.srnNo = 4;
        r.request.srnDate = QDate(2024, 6, 9);
        r.request.yearCode = 2425;
        r.request.requestNo = 2;
        const UnderTestLabel label = underTestLabel(r, QDate(2024, 6, 11), QStringLiteral("ANALYST"));
        QCOMPARE(label.Qty, QStringLiteral("12.5 (2 DRUMS)"));
        QCOMPARE(label.SRNDt, QStringLiteral("09/06/2024"));
        QCOMPARE(label.ReqNo, QStringLiteral("2425/2"));
        QCOMPARE(label.SmpBy, QStringLiteral("ANALYST"));

        const QString pdf = home.path() + QStringLiteral("/ut3.pdf");
        TRY_DB(writePdf(UTLblPrnLS2018(label, 3), pdf));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(occurrences(pages, QStringLiteral("LACTOSE")), 3);
        QCOMPARE(occurrences(pages, QStringLiteral("ANALYST")), 3);
        QCOMPARE(occurrences(pages, QStringLiteral("11/06/2024")), 3);
        QCOMPARE(occurrences(pages, QStringLiteral("UNDER")), 0);
        QCOMPARE(occurrences(pages, QStringLiteral("Batch")), 0);

        QList<QPointF> names;
        for (const PdfWord& w : pdfWords(pdf))
            if (w.text == QStringLiteral("LACTOSE"))
                names << w.box.topLeft();
        std::sort(names.begin(), names.end(), [](const QPointF& a, const QPointF& b) {
            return qRound(a.y()) != qRound(b.y()) ? a.y() < b.y() : a.x() < b.x();
        });
        QCOMPARE(names.size(), 3);
        QVERIFY(qAbs(names[1].x() - names[0].x() - 3.55 * 72) < 3);
        QVERIFY(qAbs(names[1].y() - names[0].y()) < 1);
        QVERIFY(qAbs(names[2].y() - names[0].y() - 2.79 * 72) < 3);
        QVERIFY(qAbs(names[2].x() - names[0].x()) < 3);
        // The material name stands 1.75 inches into the row (the page's left margin is 3 mm).
        QVERIFY(qAbs(names[0].x() - (1.75 * 72 + 3 / 25.4 * 72)) < 3);

        TRY_DB(writePdf(UTLblPrnLS2018(label, 9), pdf));
        const QStringList two = pdfPages(pdf);
        QCOMPARE(two.size(), 2);
        QCOMPARE(int(two[0].count(QStringLiteral("LACTOSE"))), 8);
        QCOMPARE(int(two[1].count(QStringLiteral("LACTOSE"))), 1);
    }
};

QTEST_MAIN(TstLabelLog)
#include "tst_label_log.moc"
