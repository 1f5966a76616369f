/*
 * Checks what drawing a QC sample does to a request, its receipt line, its lot and its label,
 * first through SampleStore alone and then through the SmpCollect screen. A store test builds a
 * fresh Catalog, gets an entry from sample(), hands it to save() and reads the tables back with
 * plain SQL, so the result does not rest on the store's own reading. An entry has to be built
 * while its request is still pending, because sample() looks it up in the pending list. The screen
 * test goes through the global session instead, which it must fill before the chooser opens the
 * form.
 */
#include "QcFixture.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/DivisionChooser.h"
#include "catalog/LoginYear.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "qc_requests/QcRequestScreens.h"
#include "qc_requests/SampleStore.h"
#include "qc_requests/TestRequestStore.h"
#include "qc_requests/SmpCollect.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
// Year code of 2024-25. kDay must fall inside this year, or the plain saves would be refused for
// their date.
constexpr int kYear = 2425;
// Receipts and requests carry this date; sample() dates its entries one day later, 11 June 2024.
const QDate kDay(2024, 6, 10);

// A catalog of this build's schema with the QC masters and one receipt note in PH whose lines have
// their test requests (each line 50 received, the materials' test weight 0.5).
struct Catalog {
    // The steps build on each other: the schema first, then the masters the receipt refers to,
    // then the receipt, then the requests raised from its lines.
    Catalog(const QString& backend, const QList<std::pair<QString, QString>>& lines) : cat(backend, QStringLiteral("smp"))
    {
        CatalogSchema::build(db());
        seedQcMasters(db());
        // The pairs themselves choose the route: kOneLotTwice holds ('RM0001', 'B1') twice and
        // goes in here, while kTwoLots differs in both fields and takes the else branch.
        if (lines.size() == 2 && lines[0] == lines[1]) {
            // Two lines of one lot, as an older build let a note hold them: each line requested.
            note = receiveOneLotTwice(db(), kSite, kYear, QStringLiteral("STORES"), QStringLiteral("PH"), lines[0].first,
                                      lines[0].second, kDay);
            TestRequestStore requests(db(), kSite, kYear, QStringLiteral("STORES"), QStringLiteral("AL"));
            // pending() is called once, before the first save, so raising requests inside the loop
            // does not call for the list again.
            for (const RequestLine& l : requests.pending(QStringLiteral("PH"))) {
                GeneratedRequest r = requestFromLine(l, kDay);
                r.sentBy = QStringLiteral("STORES");
                requests.save(r);
            }
        } else {
            note = receiveAndRequest(db(), kSite, kYear, QStringLiteral("STORES"), QStringLiteral("PH"), lines, kDay);
        }
    }
    Db& db() { return cat.db(); }
    // Makes a new store on the same connection at each call. Its user is QC, which differs on
    // purpose from the ANALYST of sample(), so a test can tell who entered a sample from who drew
    // it.
    SampleStore store() { return SampleStore(db(), kSite, kYear, QStringLiteral("QC")); }
    // Searches the pending list, not the table, so a request that is already sampled comes back as
    // an empty RequestLine with no error. Use requestRow() to look at a request after its sample.
    RequestLine request(int reqNo)
    {
        for (const RequestLine& r : store().pending(QStringLiteral("PH")))
            if (r.requestNo == reqNo)
                return r;
        return {};
    }
    // Overwrites only the quantity to be saved; the proposed one stays in s.request.sampleQty. For
    // sample(1, 0.75) the entry holds qty 0.75 beside a proposal of 0.5.
    SampleEntry sample(int reqNo, double qty)
    {
        SampleEntry s = sampleFromRequest(request(reqNo), kDay.addDays(1), QStringLiteral("ANALYST"));
        s.qty = qty;
        return s;
    }
    QVariantMap requestRow(int reqNo) { return db().row(QStringLiteral("SELECT * FROM testreqgen WHERE reqno = ?"), {reqNo}); }
    // Looks the lot up by batch alone, which is enough here because two different lots in these
    // tests never share a batch. A null would also read as 0.
    double tested(const QString& batch)
    {
        return db().scalar(QStringLiteral("SELECT QCTestStc FROM plntstock WHERE Batch = ?"), {batch}).toDouble();
    }
    // Returns the first value of the query as a number, so it serves for reading a single column
    // such as smpno as well as for COUNT(*).
    int count(const QString& sql) { return db().scalar(sql).toInt(); }
    ScratchCatalog cat;
    int note = 0;
};

using Lines = QList<std::pair<QString, QString>>;
// The lines differ in material and batch, so a change to request 1 that spills over to request 2
// or its lot can be seen.
const Lines kTwoLots{{QStringLiteral("RM0001"), QStringLiteral("B1")}, {QStringLiteral("RM0002"), QStringLiteral("B2")}};
// Two lines of one lot on one note: one lot of 100 with two requests.
const Lines kOneLotTwice{{QStringLiteral("RM0001"), QStringLiteral("B1")}, {QStringLiteral("RM0001"), QStringLiteral("B1")}};

} // namespace

// Qt Test runs a slot once for every row its _data partner adds, with init() and cleanup() around
// each row, so no row sees the messages or the open screen of the one before.
class TstSampleCollection : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Scripted messages are recorded and answered from queued replies, which lets the tests run
    // without a user. The screens are registered here because the chooser and openInstance() go by
    // their names.
    void initTestCase()
    {
        Msg::setScripted(true);
        registerQcRequestScreens();
    }
    void init() { Msg::clearShown(); }
    // Deletes the screen instead of closing it, since close() asks a question and may be turned
    // down. With no screen open this deletes a null pointer, which does nothing.
    void cleanup()
    {
        delete Screens::openInstance(QStringLiteral("SmpCollect"));
        settle();
    }

    // A sample stamps the request, its receipt line and its lot, raises the lot's stock under test
    // once and closes the under-test labels; the request leaves the list, and a second save of it
    // (another workstation's, say) is refused and moves nothing.
    void sampleStampsRequestLineAndLot_data() { addBackendRows(); }
    void sampleStampsRequestLineAndLot()
    {
        QFETCH(QString, backend);
        Catalog c(backend, kTwoLots);
        SampleStore store = c.store();
        QCOMPARE(store.pending(QStringLiteral("PH")).size(), 2);
        QVERIFY(store.pending(QStringLiteral("EX")).isEmpty());
        // Kept for the second save further down: once request 1 is sampled, c.sample(1, ...) would
        // no longer find it in the pending list.
        const SampleEntry s = c.sample(1, 0.75);
        QCOMPARE(s.request.sampleQty, 0.5); // proposed from the test weight
        TRY_DB(store.save(s));

        const QVariantMap r = c.requestRow(1);
        QCOMPARE(r.value(QStringLiteral("smpno")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("sacyr")).toInt(), kYear);
        QCOMPARE(variantDate(r.value(QStringLiteral("smpdt"))), kDay.addDays(1));
        // The quantity typed, not the 0.5 proposed.
        QCOMPARE(r.value(QStringLiteral("sqty")).toDouble(), 0.75);
        QCOMPARE(r.value(QStringLiteral("smpby")).toString(), QStringLiteral("ANALYST"));
        // The store's user, while smpby above holds the name given in the entry.
        QCOMPARE(r.value(QStringLiteral("qadd_by")).toString(), QStringLiteral("QC"));
        QCOMPARE(c.requestRow(2).value(QStringLiteral("smpno")).toInt(), 0);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt WHERE smpno = 1 AND Batch = 'B1'")), 1);
        // The line of request 2 must still hold 0, the mark of a line without a sample.
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt WHERE smpno = 0")), 1);
        QCOMPARE(c.tested(QStringLiteral("B1")), 0.75);
        QCOMPARE(c.tested(QStringLiteral("B2")), 0.0);
        QCOMPARE(c.count(QStringLiteral("SELECT smpno FROM plntstock WHERE Batch = 'B1'")), 1);
        QCOMPARE(c.count(QStringLiteral("SELECT UTLblLock FROM lblprn WHERE ReqNo = 1")), 1);
        QCOMPARE(c.count(QStringLiteral("SELECT UTLblLock FROM lblprn WHERE ReqNo = 2")), 0);

        const QList<RequestLine> left = store.pending(QStringLiteral("PH"));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].requestNo, 2);
        // The same entry again, still describing the request as pending. The refusal must
        // therefore come from what the database holds now, not from the entry.
        try {
            store.save(s);
            QFAIL("a request was sampled twice");
        } catch (const SampleRefused& e) {
            QCOMPARE(e.message(), kAlreadySampledMessage);
        }
        // Still 0.75; a second addition would have made it 1.5.
        QCOMPARE(c.tested(QStringLiteral("B1")), 0.75);

        // Found by its sample number; 0 finds a request not sampled yet.
        std::optional<RequestLine> found;
        TRY_DB(found = store.find(QStringLiteral("PH"), 1));
        QVERIFY(found);
        QCOMPARE(found->sampleQty, 0.75);
        QCOMPARE(found->sampledBy, QStringLiteral("ANALYST"));
        // Request 2 is the one request left without a sample, so 0 can only mean that one.
        QCOMPARE(store.find(QStringLiteral("PH"), 0)->requestNo, 2);
        // Sample 1 exists, but in PH: the search stays within the division it is given.
        QVERIFY(!store.find(QStringLiteral("EX"), 1));

        // A request with an analytical report is never listed.
        c.db().exec(QStringLiteral("UPDATE testreqgen SET arno = 'RM/1' WHERE reqno = 2"));
        QVERIFY(store.pending(QStringLiteral("PH")).isEmpty());
    }

    // What a save refuses; nothing is written then.
    void refusedSamplesWriteNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("qty");
        // Days counted from kDay: 1 gives 11 June 2024, and -80 gives 22 March 2024, which lies
        // before the year begins in April.
        QTest::addColumn<int>("dayOffset");
        QTest::addColumn<bool>("noSupplier");
        QTest::addColumn<QString>("message"); // empty: saved
        for (const QString& b : backends()) {
            // The backend goes into the row name, so a failure tells which database it came from.
            const QByteArray p = b.toLatin1() + ' ';
            // The upper limit itself is allowed: the lot received 50, so 50.0 is saved and 50.001
            // below is refused.
            QTest::newRow(p + "all received") << b << 50.0 << 1 << false << QString();
            // Zero is a valid quantity: the request gets its sample number although the lot's
            // stock under test does not rise.
            QTest::newRow(p + "nothing") << b << 0.0 << 1 << false << QString();
            QTest::newRow(p + "more than received") << b << 50.001 << 1 << false << QStringLiteral("received only 50.000");
            QTest::newRow(p + "negative") << b << -1.0 << 1 << false << kNegativeSampleMessage;
            QTest::newRow(p + "before the year") << b << 0.5 << -80 << false << kDateOutsideYearMessage;
            QTest::newRow(p + "no supplier") << b << 0.5 << 1 << true << kNoSupplierMessage;
        }
    }
    void refusedSamplesWriteNothing()
    {
        QFETCH(QString, backend);
        QFETCH(double, qty);
        QFETCH(int, dayOffset);
        QFETCH(bool, noSupplier);
        QFETCH(QString, message);
        Catalog c(backend, kTwoLots);
        SampleEntry s = c.sample(1, qty);
        // Replaces the date sample() set, so the offset of the row decides whether the date is in
        // the year.
        s.date = kDay.addDays(dayOffset);
        if (noSupplier)
            s.request.supplier.clear();
        // Stays empty when the save goes through, which is what the rows with an empty message
        // expect.
        QString refused;
        try {
            c.store().save(s);
        } catch (const DbError& e) {
            refused = e.message();
        }
        // For the zero row the quantity check alone would also pass if nothing had been saved; the
        // sample number shows that it was.
        if (message.isEmpty()) {
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
            QCOMPARE(c.tested(QStringLiteral("B1")), qty);
            QCOMPARE(c.requestRow(1).value(QStringLiteral("smpno")).toInt(), 1);
            return;
        }
        // Searches within the text, because a row may give just a part of it, such as the quantity
        // received.
        QVERIFY2(refused.contains(message), qPrintable(refused));
        QCOMPARE(c.requestRow(1).value(QStringLiteral("smpno")).toInt(), 0);
        // These counts take in both lines, lots and labels of the fresh catalog, so a partial
        // write to the wrong row would show up too.
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt WHERE smpno <> 0")), 0);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE QCTestStc <> 0 OR smpno <> 0")), 0);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM lblprn WHERE UTLblLock <> 0")), 0);
    }

    // Two requests of one lot (two lines of it on one note): each sample stamps its own line and both
    // add to the lot, which keeps the first sample's number; together they may not draw more than the
    // lot received.
    void samplesOfOneLotAddUp_data() { addBackendRows(); }
    // The limit is the lot's 100, not the 50 of a line. A first sample of 60 passes; 40.5 more
    // would make 100.5 and is refused; 40 more makes exactly 100 and passes.
    void samplesOfOneLotAddUp()
    {
        QFETCH(QString, backend);
        Catalog c(backend, kOneLotTwice);
        // Both receipt lines must have gone into one stock row, or the shared limit below would
        // not be tested.
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM plntstock")), 1);
        TRY_DB(c.store().save(c.sample(1, 60)));
        try {
            c.store().save(c.sample(2, 40.5));
            QFAIL("the samples drew more than the lot received");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("would come to 100.500")), qPrintable(e.message()));
        }
        QCOMPARE(c.requestRow(2).value(QStringLiteral("smpno")).toInt(), 0);
        // The refusal left request 2 pending, so sample() finds it again and a smaller quantity
        // can be saved.
        TRY_DB(c.store().save(c.sample(2, 40)));
        QCOMPARE(c.tested(QStringLiteral("B1")), 100.0);
        QCOMPARE(c.count(QStringLiteral("SELECT smpno FROM plntstock")), 1);
        QCOMPARE(c.count(QStringLiteral("SELECT smpno FROM PurDPlnt WHERE Sr = 1")), 1);
        QCOMPARE(c.count(QStringLiteral("SELECT smpno FROM PurDPlnt WHERE Sr = 2")), 2);
    }

    // Two workstations sample the two requests of one lot at the same moment, each trying both: every
    // request is sampled once, and the lot counts both samples.
    void concurrentSamplesBothCount_data() { addBackendRows(); }
    void concurrentSamplesBothCount()
    {
        QFETCH(QString, backend);
        Catalog c(backend, kOneLotTwice);
        // Built before the workers start, while both requests are pending. Built inside them, an
        // entry could come out empty because the other worker had already sampled its request.
        const QList<SampleEntry> samples{c.sample(1, 0.3), c.sample(2, 0.7)};
        std::atomic<int> made{0}, refused{0};
        // The argument sets the order: 0 tries request 1 and then 2, the other value 2 and then 1,
        // so the workers start on different requests of the same lot.
        const QStringList failures = runAtOnce(2, [&](int reverse) {
            // A connection for each worker, as two workstations would have; the catalog's own
            // connection stays with the main thread.
            auto db = Db::openCatalog(c.cat.server(), c.cat.name());
            SampleStore s(*db, kSite, kYear, QStringLiteral("QC"));
            for (int i = 0; i < samples.size(); ++i) {
                try {
                    s.save(samples[reverse ? samples.size() - 1 - i : i]);
                    ++made;
                } catch (const SampleRefused&) {
                    // An expected outcome: the other worker was first with this request.
                    ++refused;
                }
            }
        });
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
        // Four attempts on two requests: two succeed and two are refused, whichever worker wins.
        QCOMPARE(made.load(), 2);
        QCOMPARE(refused.load(), 2);
        // 0.3 + 0.7. If one worker overwrote the other's total, 0.3 or 0.7 would be left.
        QCOMPARE(c.tested(QStringLiteral("B1")), 1.0);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(DISTINCT smpno) FROM PurDPlnt WHERE smpno > 0")), 2);
        // Holds in whatever order the requests were sampled: the sample number equals the request
        // number.
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM testreqgen WHERE smpno = reqno")), 2);
    }

    // Through the screen: the chooser opens it for a division (a second opening is refused), a
    // request is taken from the list, the sample typed and saved, and found again read only.
    void sampleThroughTheScreen_data() { addBackendRows(); }
    void sampleThroughTheScreen()
    {
        QFETCH(QString, backend);
        // Uses the financial year of today, because the receipt below is dated today and has to
        // fall inside the firm's year.
        RegisteredFirm firm(backend, QStringLiteral("PLNT"), financialYearOf(QDate::currentDate()));
        Session& ses = session();
        ses.catalogDb = firm.openCatalog();
        ses.firm.siteCode = kSite;
        ses.firm.divCd = QStringLiteral("AL");
        ses.curYear = firm.years;
        ses.yearCode = yearCodeOf(firm.years);
        ses.userName = QStringLiteral("ANALYST");
        // Refers to the connection the session owns, so it is valid only until the reset at the
        // end of the test.
        Db& db = *ses.catalogDb;
        seedQcMasters(db);
        receiveAndRequest(db, kSite, ses.yearCode.toInt(), QStringLiteral("STORES"), QStringLiteral("PH"), kTwoLots,
                          QDate::currentDate());

        QCOMPARE(chooserRoute(QStringLiteral("TSMPENT"))->targetForm, QStringLiteral("SmpCollect"));
        auto* f = qobject_cast<SmpCollect*>(openThroughChooser(QStringLiteral("TSMPENT"), QStringLiteral("PH")));
        QVERIFY(f);
        // Focus and key checks need an active window, so wait for it before going on.
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->windowTitle(), QStringLiteral("Sample Collection - PHARMA"));
        QCOMPARE(f->LblDisplay->text(), QStringLiteral("List of pending material for sampling"));
        const QSize least = f->minimumSizeHint();
        QVERIFY2(least.width() <= 1280 && least.height() <= 760,
                 qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
        QCOMPARE(f->OGrid->lineCount(), 2);
        QVERIFY(!f->lampOn(1));
        QVERIFY(!f->CmdModify->isEnabled());

        // The first window must stay as the one instance, and the message tells the user why no
        // other came up.
        openThroughChooser(QStringLiteral("TSMPENT"), QStringLiteral("PH"));
        QCOMPARE(Screens::openInstance(QStringLiteral("SmpCollect")), f);
        QCOMPARE(Msg::lastText(), QStringLiteral("Test request window already open...!"));

        f->OGrid->setCurrentCell(0, 0);
        f->OGrid->setFocus();
        QTest::keyClick(f->OGrid, Qt::Key_Return);
        QCOMPARE(f->LblReqNo->text(), QStringLiteral("1"));
        QVERIFY(f->lampOn(1));
        QVERIFY(!f->lampOn(2));
        QCOMPARE(f->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        QCOMPARE(f->CmbMfg->currentText(), QStringLiteral("ALPHA MFG"));
        QCOMPARE(f->TxtSQty->text(), QStringLiteral("0.500"));
        QCOMPARE(f->TxtSmpBy->text(), QStringLiteral("ANALYST"));
        QCOMPARE(f->CmbMatSta->currentText(), kStatusUnderTest);
        QCOMPARE(QApplication::focusWidget(), f->TxtSQty);

        // Selects the proposed 0.500 first, so that the typed 1.25 replaces it.
        f->TxtSQty->selectAll();
        QTest::keyClicks(f->TxtSQty, QStringLiteral("1.25"));
        QTest::keyClick(f->TxtSQty, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f->TxtSmpBy);
        f->TxtSmpBy->selectAll();
        // The apostrophe checks that a name with a quote reaches the table unchanged.
        QTest::keyClicks(f->TxtSmpBy, QStringLiteral("R. D'SOUZA"));
        QTest::keyClick(f->TxtSmpBy, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f->CmdSave);
        // Drops the earlier messages, such as the one about the open window, so an empty last text
        // proves that the save raised none.
        Msg::clearShown();
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QVERIFY2(Msg::lastText().isEmpty(), qPrintable(Msg::lastText()));

        const QVariantMap r = db.row(QStringLiteral("SELECT * FROM testreqgen WHERE reqno = 1"));
        QCOMPARE(r.value(QStringLiteral("smpno")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("sqty")).toDouble(), 1.25);
        QCOMPARE(r.value(QStringLiteral("smpby")).toString(), QStringLiteral("R. D'SOUZA"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT QCTestStc FROM plntstock WHERE Batch = 'B1'")).toDouble(), 1.25);
        // The screen is empty again and the list holds the other request.
        QVERIFY(f->LblReqNo->text().isEmpty());
        QCOMPARE(f->listed().size(), 1);
        QCOMPARE(f->listed()[0].requestNo, 2);

        // Found by its sample number: shown, not to be saved again.
        QVERIFY(f->find(1));
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("1"));
        QVERIFY(f->lampOn(2));
        QCOMPARE(f->TxtSQty->text(), QStringLiteral("1.250"));
        QCOMPARE(f->TxtSmpBy->text(), QStringLiteral("R. D'SOUZA"));
        QVERIFY(!f->CmdSave->isEnabled());
        QVERIFY(!f->CmdModify->isEnabled());
        // There is no sample 7: find() returns false and leaves a message.
        QVERIFY(!f->find(7));
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));

        // Closing always asks.
        Msg::queueReplies({false});
        // The queued reply answers the question with no, so the window has to stay open.
        f->close();
        QVERIFY(f->isVisible());
        QCOMPARE(Msg::lastText(), QStringLiteral("Are You Sure, Entry is Loaded..."));
        // Lets go of the connection while firm, a local of this test, still exists. The screen
        // outlives this line and is deleted in cleanup().
        ses.catalogDb.reset();
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// below it.
QTEST_MAIN(TstSampleCollection)
#include "tst_sample_collection.moc"
