/*
 * Checks that an analytical report is saved completely or not at all, and that an approver's
 * decision on it releases the received lot into stock exactly once. Road seeds a catalog with one
 * sampled lot waiting for its report, and Road::input builds what a stage would save. The tests
 * pass that to ArStore, or drive the AnalyticalTestReport screen, then read the request, label
 * log, lot and notifications back from the database. A save carries the version its report was
 * opened at, so the moment input is called matters. The session and the scripted messages are
 * shared by the tests and set up again before each one.
 */
#include "SpecCatalog.h"
#include "TestSupport.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "catalog/LotStore.h"
#include "qc_analysis/AnalyticalReport.h"
#include "qc_analysis/AnalyticalTestReport.h"
#include "qc_analysis/TestLibrary.h"
#include "qc_requests/SampleStore.h"
#include "qc_requests/TestRequestStore.h"
#include "receipt/ReceiptStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>

using namespace tarex;
using namespace tarex::test;

namespace {
// The whole text, letter and dash included, is what is written to matstatus and compared with it.
// The first two count as decisions for ArRules::isDecision, the third leaves the report open.
const QString kApproved = QStringLiteral("A-Material Approved");
const QString kRejected = QStringLiteral("R-Material Rejected");
const QString kUnder = QStringLiteral("U-Material Undertest");

// Division PH of site P01, year 2425, firm division AL: LACTOSE (RM0001) received on receipt note 40
// as 100 units (conversion ratio 2, landed rate 50 per received unit), 0.5 drawn for testing as
// sample 5, waiting for its report as test request 1 with its label log, its receipt line and its lot
// (closing stock 0); three registered workstations.
struct Road : SpecCatalog {
    // Written to the request's armstno and to the report's specification, so both name the same
    // one. The screen shows it in LblARMstNo once a sample is picked.
    QString spec;
    // The defaults lead to a closing stock of 100 x 2 - 0.5 = 199.5, the figure expected in
    // several tests. Only the request takes qty: the receipt line and the lot stay at 100, so a
    // test that passes another quantity has to adjust the lot's InStc itself. The sample goes both
    // to the request and to the lot's QCTestStc. The remark RE-TEST makes the release follow the
    // re-test rule.
    explicit Road(const QString& backend, const QString& remark = QString(), double qty = 100, double crqty = 2,
                  double sqty = 0.5)
        : SpecCatalog(backend)
    {
        spec = create(QStringLiteral("RM0001"), QStringLiteral("IP"));
        SpecTest t = specRow(2, {}, QStringLiteral("Assay"), 1);
        // The assays saved by the tests, 99.5, 99.8 and 100.25, lie within 98 to 102.
        t.lower = QStringLiteral("98");
        t.upper = QStringLiteral("102");
        addTest(spec, t);
        addTest(spec, specRow(1, {}, QStringLiteral("Description"), 2));
        // The placeholders are bound in the order specification, quantity, ratio, sample, remark.
        // The arno '0' marks a request without a report, which checkUntouched looks for. The rate
        // 50 and the grrate 48 differ on purpose of the result: a lot rate of 25 can only come
        // from 50 / 2, as 48 / 2 would give 24.
        db.exec(QStringLiteral("INSERT INTO testreqgen (DepCD, TrnType, DivCD, AcYr, reqno, reqdt, armstno, testtype, billtype, "
                               "srnno, srndt, ItmCD, mfgcd, partycd, batch, exp, mfg, qty, crqty, sqty, remark, matstatus, "
                               "smpno, smpdt, arno, rate, grrate, revarno, revision, trlock) VALUES ('P01', 22, 'PH', 2425, 1, "
                               "'2024-05-02', ?, 'IP', 'RM', 40, '2024-05-01', 'RM0001', -99, -99, 'B1', '12/2099', '01/2024', "
                               "?, ?, ?, ?, 'U-Material Undertest', 5, '2024-05-03', '0', 50, 48, '', 0, 0)"),
                {spec, qty, crqty, sqty, remark});
        // The lock columns are not given here, so they start at their defaults. checkUntouched
        // counts on altlock reading as 0, and release() on the decision setting it to 1.
        db.exec(QStringLiteral("INSERT INTO lblprn (DivCD, DepCD, billtype, RAcYr, ReqNo, ReqDt, SRNNo, ItmCD, MfgCD, Batch, Exp, "
                               "Mfg, MatStatus) VALUES ('PH', 'P01', 'RM', 2425, 1, '2024-05-02', 40, 'RM0001', -99, 'B1', "
                               "'12/2099', '01/2024', 'U-Material Undertest')"));
        // The receipt line starts with 'RM/0' as its A.R. number. The first saved report replaces
        // it, decided or not, so it tells whether a save reached this table.
        db.exec(QStringLiteral("INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, MfgCD, Batch, Exp, "
                               "Mfg, Qty, SRNNo, SRNDt, smpno, smpdt, ARNo, ARDt, altlock) VALUES ('PH', 'P01', 10, 2425, 40, "
                               "'RM', 1, 'RM0001', -99, 'B1', '12/2099', '01/2024', 100, 40, '2024-05-01', 5, '2024-05-03', "
                               "'RM/0', '2024-05-01', 1)"));
        // ClStc starts at 0, so the closing stock read after a release is exactly what the release
        // added, and a release that ran twice would show as 399 instead of 199.5.
        db.exec(QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, Batch, Mfg, Exp, Rate, InStc, QCTestStc, OPStc, ClStc, DepCD, "
                               "SRNNo, SRNDt, ARNo, ARDt, smpno, smpdt) VALUES ('RM0001', -99, 'B1', '01/2024', '12/2099', 50, "
                               "100, ?, 0, 0, 'P01', 40, '2024-05-01', 'RM/0', '2024-05-01', 5, '2024-05-03')"),
                {sqty});
        db.exec(QStringLiteral("INSERT INTO regcomp (compname, compip) VALUES ('QC1', '10.0.0.1'), ('QC2', '10.0.0.2'), "
                               "('STORE', '10.0.0.3')"));
    }

    // What the screen saves for the request: a new report (arNo empty) or the opened one, with the
    // version it was opened at.
    ArSave input(ArStage stage, const QString& status, const QString& arNo = {}) const
    {
        ArSave in;
        ArReport& r = in.report;
        r.site = QStringLiteral("P01");
        r.division = QStringLiteral("PH");
        r.billType = QStringLiteral("RM");
        r.specification = spec;
        r.yearCode = 2425;
        r.arDate = QDate(2024, 6, 1);
        r.testDate = QDate(2024, 5, 30);
        r.retestDate = QDate(2025, 6, 1);
        r.sampleYear = 2425;
        r.sampleNo = 5;
        r.sampleDate = QDate(2024, 5, 3);
        r.itemCode = QStringLiteral("RM0001");
        r.batch = QStringLiteral("B1");
        r.exp = QStringLiteral("12/2099");
        r.mfg = QStringLiteral("01/2024");
        // Equal to the default ratio of the request. A test that seeds another ratio sets this one
        // too, as release() does, because the saved ratio also replaces the one on the request.
        r.convRatio = 2;
        r.assay = 99.5;
        r.lodWat = 0.4;
        r.testType = QStringLiteral("IP");
        r.approval = QStringLiteral("complies");
        r.analysedBy = QStringLiteral("MEERA");
        r.remark = QStringLiteral("Fine");
        r.status = status;
        r.sendToReview = QStringLiteral("YES");
        // The series the A.R. number is drawn from. In a new catalog the first number of this
        // series is RM/240001, which the tests expect literally.
        in.numbering = {QStringLiteral("AL"), QStringLiteral("PH"), QStringLiteral("RM"), QStringLiteral("2425"), {}, 0};
        in.arNo = arNo;
        // The version is read when input is called, not when the save runs. Two inputs built
        // before either is saved therefore hold the same version, as with two users who have the
        // report open together, while an input built after a save holds the current one. A new
        // report has version 0.
        in.version = arNo.isEmpty() ? 0 : ArStore::version(db, arNo);
        in.reqNo = 1;
        in.reqDate = QDate(2024, 5, 2);
        in.srnNo = 40;
        in.itemName = QStringLiteral("LACTOSE");
        // One observation for each of the two tests the constructor added, so a saved report has
        // two rows in artestentdet.
        in.rows = {{1, 1, QStringLiteral("99.5"), {}}, {2, 2, QStringLiteral("White"), {}}};
        in.stage = stage;
        // The user follows the stage, so the stamps in the header show which stage wrote them.
        // Tests that need a second person at the same stage overwrite it.
        in.user = stage == ArStage::Approver ? QStringLiteral("ANIL") : QStringLiteral("MEERA");
        in.now = QDateTime(QDate(2024, 6, 1), QTime(10, 30));
        // True only for an approver with an approved or rejected status. An approver saving
        // 'U-Material Undertest' gets false and the report stays open. The store refuses a
        // decision that comes without this flag, which stages() provokes by clearing it.
        in.release = ArRules::isDecision(status) && stage == ArStage::Approver;
        return in;
    }

    // Sample 5 picks out the lot of this Road even when a test adds another lot with a different
    // sample number. The tests look the values up by lower-case column names, however the SQL
    // spells them. QVariantMap is case-sensitive and returns an invalid value for an unknown key,
    // so a misspelled name reads as 0 or as empty text rather than failing.
    QVariantMap lot() { return db.row(QStringLiteral("SELECT * FROM plntstock WHERE smpno = 5")); }
    QVariantMap request() { return db.row(QStringLiteral("SELECT * FROM testreqgen WHERE reqno = 1")); }
    QVariantMap labels() { return db.row(QStringLiteral("SELECT * FROM lblprn WHERE ReqNo = 1")); }
    QVariantMap header(const QString& arNo) { return db.row(QStringLiteral("SELECT * FROM artestentmst WHERE arno = ?"), {arNo}); }
    // Gives 0 as well when the lot is missing, because the invalid value converts to 0. The "lot
    // missing" row of failedSaveWritesNothing relies on that.
    double closing() { return lot().value(QStringLiteral("clstc")).toDouble(); }

    // Nothing of a report was written: no header, no observation, no notification, the request,
    // its label log, its receipt line and its lot as they were.
    void checkUntouched()
    {
        // A failing QCOMPARE in a helper returns from the helper only. The test is marked as
        // failed, but its caller goes on with the next statement.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM artestentmst")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM artestentdet")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM popupmsg")), 0);
        const QVariantMap q = request();
        QCOMPARE(q.value(QStringLiteral("arno")).toString(), QStringLiteral("0"));
        QCOMPARE(q.value(QStringLiteral("matstatus")).toString(), kUnder);
        QCOMPARE(q.value(QStringLiteral("trlock")).toInt(), 0);
        QCOMPARE(labels().value(QStringLiteral("matstatus")).toString(), kUnder);
        QCOMPARE(labels().value(QStringLiteral("altlock")).toInt(), 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT ARNo FROM PurDPlnt")).toString(), QStringLiteral("RM/0"));
        // Counting in SQL checks in one step that the lot still exists, has no closing stock and
        // has kept its first A.R. number. Reading closing() alone could not tell a lot with 0 from
        // a deleted one.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE ClStc = 0 AND ARNo = 'RM/0'")), 1);
    }
};
} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows. Tests with a backend column run once per row, and each run builds its
// own catalog, so rows do not see each other's reports or numbers.
class TstArRelease : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test and every data row. The session is global, so its values are set
    // again here instead of relying on what the previous test left.
    void init()
    {
        session().firm.siteCode = QStringLiteral("P01");
        session().firm.divCd = QStringLiteral("AL");
        session().yearCode = QStringLiteral("2425");
        session().userName = QStringLiteral("ANIL");
        // With scripted messages, questions are answered from the replies queued by the test, and
        // the texts are kept for Msg::shown and Msg::lastText. Clearing them keeps a message of an
        // earlier test from satisfying a check.
        Msg::setScripted(true);
        Msg::clearShown();
    }
    // Also runs after a failed test, so open screens and the login level do not reach the next
    // one.
    void cleanup()
    {
        Screens::closeAll();
        session().loginLevel.clear();
    }

    // The pure texts of the decision.
    void decisionTexts()
    {
        // The question drops only the letter and keeps the dash, so 'A-Material Approved' becomes
        // '-Material Approved'. The notice below drops both, giving 'Material Rejected', and
        // writes its date as day/month/year.
        QCOMPARE(ArRules::decisionQuestion(kApproved), QStringLiteral("Are you sure -Material Approved ?"));
        QCOMPARE(ArRules::decisionQuestion(kRejected), QStringLiteral("Are you sure -Material Rejected ?"));
        QVERIFY(ArRules::isDecision(kApproved) && ArRules::isDecision(kRejected) && !ArRules::isDecision(kUnder));
        QCOMPARE(ArRules::decisionNotice(QStringLiteral("LACTOSE"), QStringLiteral("B1"), kRejected,
                                         QStringLiteral("RM/240001"), QDate(2024, 6, 1)),
                 QStringLiteral("LACTOSE Batch : B1 Material Rejected under A.R.No. : RM/240001 Date : 01/06/2024"));
    }

    // An approver creates and decides a report in one save: the closing stock grows once by the
    // tested quantity, the same for an approved and a rejected lot (a rejected one is kept out of
    // the issuing screens' lists); a re-tested lot grows by its re-test quantity less the sample
    // and keeps its rate.
    void release_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("crqty");
        QTest::addColumn<double>("sqty");
        QTest::addColumn<double>("closing");
        QTest::addColumn<double>("rate");
        for (const QString& b : backends()) {
            const QByteArray tag = b.toLatin1();
            // Closing stock 100 x 2 - 0.5 = 199.5, and rate 50 / 2 = 25, as one received unit
            // becomes two stock units.
            QTest::newRow(tag + " approved: 100 x 2 - 0.5") << b << kApproved << QString() << 100.0 << 2.0 << 0.5 << 199.5 << 25.0;
            QTest::newRow(tag + " rejected alike") << b << kRejected << QString() << 100.0 << 2.0 << 0.5 << 199.5 << 25.0;
            // Closing stock 37.5 x 1.5 - 0.125 = 56.25 - 0.125 = 56.125. The rate 50 / 1.5 is
            // expected as 33.333: QCOMPARE allows doubles only a tiny relative difference, so an
            // unrounded 33.3333... would not pass.
            QTest::newRow(tag + " partial: 37.5 x 1.5 - 0.125") << b << kApproved << QString() << 37.5 << 1.5 << 0.125
                                                                << 56.125 << 33.333;
            // The ratio 3 is there to show that a re-test ignores it: 40 - 0.25 = 39.75 and the
            // rate stays 50. Had it been applied, the closing stock would be 119.75 and the rate
            // 16.667.
            QTest::newRow(tag + " re-test 40 - 0.25") << b << kApproved << QStringLiteral("RE-TEST") << 40.0 << 3.0 << 0.25
                                                      << 39.75 << 50.0;
        }
    }
    void release()
    {
        QFETCH(QString, backend);
        QFETCH(QString, status);
        QFETCH(QString, remark);
        QFETCH(double, qty);
        QFETCH(double, crqty);
        QFETCH(double, sqty);
        QFETCH(double, closing);
        QFETCH(double, rate);
        Road road(backend, remark, qty, crqty, sqty);
        if (qty != 100) // the lot received what the request tests
            road.db.exec(QStringLiteral("UPDATE plntstock SET InStc = ?"), {qty});
        ArSave in = road.input(ArStage::Approver, status);
        // input() always fills in 2, so the ratio of the row has to be put in before the save.
        // Otherwise the partial row would release 37.5 x 2 - 0.125 = 74.875.
        in.report.convRatio = crqty;
        // The source kind goes with the remark: 11 for the re-test row, 10 for the rows without a
        // remark.
        in.sourceKind = remark.isEmpty() ? 10 : 11;
        ArSaved saved;
        TRY_DB(saved = ArStore::save(road.db, in));
        // The first number of a new catalog. The decision is made in the same save that creates
        // the report, so there is no earlier save to take a number.
        QCOMPARE(saved.numbers.arNo, QStringLiteral("RM/240001"));
        QVERIFY(saved.released);

        // Read once after the save, so the checks below describe a single state of the lot.
        // Number, dates and assay come from the report; the closing stock and the rate are worked
        // out by the release.
        const QVariantMap lot = road.lot();
        QCOMPARE(lot.value(QStringLiteral("clstc")).toDouble(), closing);
        QCOMPARE(lot.value(QStringLiteral("rate")).toDouble(), rate);
        QCOMPARE(lot.value(QStringLiteral("arno")).toString(), QStringLiteral("RM/240001"));
        QCOMPARE(lot.value(QStringLiteral("ardt")).toDate(), QDate(2024, 6, 1));
        QCOMPARE(lot.value(QStringLiteral("arretestdt")).toDate(), QDate(2025, 6, 1));
        QCOMPARE(lot.value(QStringLiteral("revarno")).toString(), QStringLiteral("RM/240001"));
        QCOMPARE(lot.value(QStringLiteral("assay")).toDouble(), 99.5);
        QCOMPARE(lot.value(QStringLiteral("matstatus")).toString(), status);
        // Locks and labels.
        QCOMPARE(road.request().value(QStringLiteral("trlock")).toInt(), 1);
        QCOMPARE(road.request().value(QStringLiteral("matstatus")).toString(), status);
        QCOMPARE(road.header(saved.numbers.arNo).value(QStringLiteral("altlock")).toInt(), 1);
        const QVariantMap l = road.labels();
        QCOMPARE(l.value(QStringLiteral("matstatus")).toString(), status);
        QCOMPARE(l.value(QStringLiteral("qlbllock")).toInt(), 1);
        QCOMPARE(l.value(QStringLiteral("utlbllock")).toInt(), 1);
        // The only one of these lock columns that a decision leaves at 0.
        QCOMPARE(l.value(QStringLiteral("arlbllock")).toInt(), 0);
        QCOMPARE(l.value(QStringLiteral("altlock")).toInt(), 1);
        // One notification per workstation, alike.
        QList<QVariantMap> notes;
        TRY_DB(notes = road.db.rows(QStringLiteral("SELECT * FROM popupmsg ORDER BY compip")));
        // One row for each workstation registered by Road. They are sorted by address, so the last
        // is 10.0.0.3.
        QCOMPARE(notes.size(), 3);
        QCOMPARE(notes.at(2).value(QStringLiteral("compip")).toString(), QStringLiteral("10.0.0.3"));
        for (const QVariantMap& n : notes) {
            QCOMPARE(n.value(QStringLiteral("msg_type")).toString(), QStringLiteral("AR"));
            // The time of generation is the save's own 'now', not the clock, which is why it can
            // be compared literally.
            QCOMPARE(n.value(QStringLiteral("msg_gen_dt")).toString(), QStringLiteral("2024-06-01 10:30:00"));
            QCOMPARE(n.value(QStringLiteral("msg")).toString(),
                     ArRules::decisionNotice(QStringLiteral("LACTOSE"), QStringLiteral("B1"), status, saved.numbers.arNo,
                                             QDate(2024, 6, 1)));
        }
        // A rejected lot never reaches a list of lots to issue.
        QList<StockLot> issuable;
        // The approved and the rejected lot have the same closing stock of 199.5, so inStockOnly
        // lets both through. It is the decision that keeps the rejected one out.
        TRY_DB(issuable = LotStore(road.db, QStringLiteral("P01"))
                              .lots({.itemCode = QStringLiteral("RM0001"), .inStockOnly = true, .issuableOnly = true}));
        QCOMPARE(issuable.size(), status == kRejected ? 0 : 1);
        if (!issuable.isEmpty())
            QCOMPARE(issuable.first().decision, status);
    }

    // A release runs once: the report is locked, a second save of it is refused and a second
    // release finds nothing; the lot's stock moved exactly once.
    void releaseRunsOnce_data() { addBackendRows(); }
    // Takes the two ways a second release can come about: one after the other on the first Road,
    // and at the same moment on the second.
    void releaseRunsOnce()
    {
        QFETCH(QString, backend);
        Road road(backend);
        ArSaved first;
        // An approver may save without deciding. This creates the report and leaves the lot alone,
        // so the next save is the one that releases it.
        TRY_DB(first = ArStore::save(road.db, road.input(ArStage::Approver, kUnder)));
        TRY_DB(ArStore::save(road.db, road.input(ArStage::Approver, kApproved, first.numbers.arNo)));
        QCOMPARE(road.closing(), 199.5);
        // input() runs inside the lambda and so reads the version left by the release. The save is
        // refused because the report is released, not because its version is old.
        QCOMPARE(qcRefusalOf([&] { ArStore::save(road.db, road.input(ArStage::Approver, kApproved, first.numbers.arNo)); }),
                 QStringLiteral("A.R. No. RM/240001 has been released, so it can no longer be changed.\nNothing was saved."));
        // Starts as true, so the false checked below can only come from releaseLot. Called
        // directly for a released report, it reports that there was nothing to do instead of
        // throwing, and neither the stock nor the notifications change.
        bool again = true;
        TRY_DB(again = ArStore::releaseLot(road.db, {QStringLiteral("P01"), QStringLiteral("PH"), QStringLiteral("RM"), 5,
                                                     first.numbers.arNo, 1, QDate(2024, 5, 2), QDate(2025, 6, 1), 99.5, 0,
                                                     0, kApproved}));
        QVERIFY(!again);
        QCOMPARE(road.closing(), 199.5);
        QCOMPARE(road.count(QStringLiteral("SELECT COUNT(*) FROM popupmsg")), 3);

        // Two approvers who opened the same report before either saved, saving at once (on a server
        // truly at once, each on its own connection): one save releases the lot, the other writes
        // nothing.
        Road two(backend);
        ArSaved made;
        TRY_DB(made = ArStore::save(two.db, two.input(ArStage::Approver, kUnder)));
        // Both decisions are built before either is saved, so both carry the version of the
        // undecided report. Building the second one later would give it a fresh version and no
        // longer test two approvers with the same report open.
        const QList<ArSave> decisions{two.input(ArStage::Approver, kApproved, made.numbers.arNo),
                                      two.input(ArStage::Approver, kRejected, made.numbers.arNo)};
        // Atomic because the two sides may run on different threads. It is raised only when save
        // returns, so a side whose save throws counts as a refusal and not as a release.
        std::atomic<int> released{0};
        const QStringList refusals = runSides(backend, 2, [&](int w) {
            // Each side opens its own connection to the same catalog, so the saves meet in the
            // database and not inside a shared connection.
            auto db = Db::openCatalog(two.cat.server(), two.cat.name());
            ArStore::save(*db, decisions[w]);
            ++released;
        });
        QCOMPARE(released.load(), 1);
        QCOMPARE(refusals.size(), 1);
        QCOMPARE(two.closing(), 199.5);
        // Either approver may win, so the test accepts both decisions but requires the request and
        // the lot to hold the same one. Three notifications, not six, show that the losing side
        // left none behind.
        const QString decided = two.request().value(QStringLiteral("matstatus")).toString();
        QVERIFY(decided == kApproved || decided == kRejected);
        QCOMPARE(two.lot().value(QStringLiteral("matstatus")).toString(), decided);
        QCOMPARE(two.count(QStringLiteral("SELECT COUNT(*) FROM popupmsg")), 3);
    }

    // A release that cannot be made in full undoes the whole save, the report and its number included.
    void failedSaveWritesNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        for (const QString& b : backends()) {
            const QByteArray tag = b.toLatin1();
            // The report itself could be written, but the release finds no lot with the sample.
            // The DELETE leaves the request, label log and receipt line in place.
            QTest::newRow(tag + " lot missing") << b << QStringLiteral("DELETE FROM plntstock")
                                                << QStringLiteral("is not in the catalog");
            // The added lot has the same item, maker, batch and receipt note and already holds
            // RM/240001, the number this save is about to draw. Giving the released lot that
            // number would leave two lots with one identity. Its sample number is 9, so road.lot()
            // still finds the original.
            QTest::newRow(tag + " identity taken") << b
                << QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, Batch, Mfg, Exp, InStc, QCTestStc, OPStc, ClStc, DepCD, "
                                  "SRNNo, SRNDt, ARNo, ARDt, smpno, smpdt) VALUES ('RM0001', -99, 'B1', '01/2024', '12/2099', "
                                  "10, 0, 0, 10, 'P01', 40, '2024-05-01', 'RM/240001', '2024-06-01', 9, '2024-05-09')")
                << QStringLiteral("another lot of that batch and receipt note already holds it");
            // The release adds what its request brings (its quantity x ratio less its sample).
            QTest::newRow(tag + " sample above what the request brings")
                << b << QStringLiteral("UPDATE testreqgen SET sqty = 500") << QStringLiteral("below zero");
            // The notifications are written in the release's transaction: one that fails undoes it.
            QTest::newRow(tag + " a notification refused") << b << QString() << QStringLiteral("row refused");
        }
    }
    void failedSaveWritesNothing()
    {
        QFETCH(QString, backend);
        QFETCH(QString, damage);
        QFETCH(QString, message);
        Road road(backend);
        if (damage.isEmpty())
            refuseInsert(road.db, QStringLiteral("popupmsg"), QStringLiteral("compip"), QStringLiteral("10.0.0.2"));
        else
            road.db.exec(damage);
        try {
            // The save both creates the report and decides it, so the failure has to take back the
            // header, the observations, the number and the changes to request, labels and receipt
            // line.
            ArStore::save(road.db, road.input(ArStage::Approver, kApproved));
            QFAIL("the save went through");
        } catch (const DbError& e) {
            // The row gives only a part of the message, as the full text also carries details of
            // the case.
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(road.count(QStringLiteral("SELECT COUNT(*) FROM artestentmst")), 0);
        QCOMPARE(road.count(QStringLiteral("SELECT COUNT(*) FROM artestentdet")), 0);
        QCOMPARE(road.count(QStringLiteral("SELECT COUNT(*) FROM popupmsg")), 0);
        QCOMPARE(road.request().value(QStringLiteral("arno")).toString(), QStringLiteral("0"));
        QCOMPARE(road.request().value(QStringLiteral("trlock")).toInt(), 0);
        QCOMPARE(road.labels().value(QStringLiteral("matstatus")).toString(), kUnder);
        QCOMPARE(road.db.scalar(QStringLiteral("SELECT ARNo FROM PurDPlnt")).toString(), QStringLiteral("RM/0"));
        // Reads 0 in the "lot missing" row too, where there is no lot to read.
        QCOMPARE(road.closing(), 0.0);
        // The number was not used up: the next save takes it.
        road.db.exec(QStringLiteral("DELETE FROM plntstock WHERE smpno = 9"));
        // This save leaves the lot undecided, so it needs neither the lot nor a notification and
        // goes through although the other damage is still in place. Getting RM/240001 shows that
        // the failed save left no gap. The DELETE before it touches only the lot added by the
        // "identity taken" row.
        ArSaved saved;
        TRY_DB(saved = ArStore::save(road.db, road.input(ArStage::Analyst, kUnder)));
        QCOMPARE(saved.numbers.arNo, QStringLiteral("RM/240001"));
    }

    // The three stages on one report: stamps by stage, the reviewer writing the same values into the
    // header and the request, a conversion ratio of 0 kept as 1, the receipt line and label log
    // following, and a request reported once only.
    void stages_data() { addBackendRows(); }
    void stages()
    {
        QFETCH(QString, backend);
        Road road(backend);
        ArSave analyst = road.input(ArStage::Analyst, kUnder);
        // The request was seeded with ratio 2, so finding 1 in both the header and the request
        // shows that the 0 was replaced and then written to both places.
        analyst.report.convRatio = 0;
        ArSaved saved;
        TRY_DB(saved = ArStore::save(road.db, analyst));
        const QString ar = saved.numbers.arNo;
        QVariantMap h = road.header(ar);
        // Creating a report fills the modification time as well. The stamps are text in the form
        // day/month/year hour:minute, taken from the save's 'now'.
        QCOMPARE(h.value(QStringLiteral("add_by")).toString(), QStringLiteral("MEERA"));
        QCOMPARE(h.value(QStringLiteral("mod_dt")).toString(), QStringLiteral("01/06/2024 10:30"));
        QCOMPARE(h.value(QStringLiteral("artime")).toString(), QStringLiteral("10:30"));
        QCOMPARE(h.value(QStringLiteral("crqty")).toDouble(), 1.0);
        QCOMPARE(road.request().value(QStringLiteral("crqty")).toDouble(), 1.0);
        QCOMPARE(road.request().value(QStringLiteral("arno")).toString(), ar);
        QCOMPARE(road.request().value(QStringLiteral("revarno")).toString(), ar);
        QCOMPARE(road.db.scalar(QStringLiteral("SELECT ARNo FROM PurDPlnt")).toString(), ar);
        // The observations are tied to the header by number, serial and year together, so all
        // three are in the condition.
        QCOMPARE(road.count(QStringLiteral("SELECT COUNT(*) FROM artestentdet WHERE arno = ? AND srno = ? AND acyr = 2425"),
                            {ar, saved.numbers.serial}),
                 2);
        // A report without a decision updates the request and the receipt line but brings no
        // stock.
        QCOMPARE(road.closing(), 0.0);
        // The request has its report: another new report for it is refused.
        QVERIFY(qcRefusalOf([&] { ArStore::save(road.db, road.input(ArStage::Analyst, kUnder)); })
                    .contains(QStringLiteral("no longer waiting for a report")));

        ArSave reviewer = road.input(ArStage::Reviewer, kUnder, ar);
        reviewer.user = QStringLiteral("RAVI");
        reviewer.report.assay = 100.25;
        reviewer.report.remark = QStringLiteral("Checked");
        // The observation is changed along with the assay, so that the later check can tell that
        // the review replaced the analyst's 99.5 in artestentdet as well.
        reviewer.rows = {{1, 1, QStringLiteral("100.25"), {}}, {2, 2, QStringLiteral("White"), {}}};
        TRY_DB(ArStore::save(road.db, reviewer));
        // A second reviewer opens the report after the first one's save.
        reviewer.version = ArStore::version(road.db, ar);
        reviewer.now = reviewer.now.addSecs(3600);
        reviewer.user = QStringLiteral("RAJ");
        TRY_DB(ArStore::save(road.db, reviewer));
        h = road.header(ar);
        // The first review fills radd_by and radd_dt. The second, an hour later, fills rmod_by and
        // rmod_dt and leaves the first pair alone.
        QCOMPARE(h.value(QStringLiteral("radd_by")).toString(), QStringLiteral("RAVI"));
        QCOMPARE(h.value(QStringLiteral("radd_dt")).toString(), QStringLiteral("01/06/2024 10:30"));
        QCOMPARE(h.value(QStringLiteral("rmod_by")).toString(), QStringLiteral("RAJ"));
        QCOMPARE(h.value(QStringLiteral("rmod_dt")).toString(), QStringLiteral("01/06/2024 11:30"));
        QCOMPARE(h.value(QStringLiteral("assay")).toDouble(), 100.25);
        QCOMPARE(road.request().value(QStringLiteral("assay")).toDouble(), 100.25);
        QCOMPARE(h.value(QStringLiteral("remark")).toString(), QStringLiteral("Checked"));
        // The report's remark is stored on the request under another column, qcqatostr.
        QCOMPARE(road.request().value(QStringLiteral("qcqatostr")).toString(), QStringLiteral("Checked"));
        QCOMPARE(road.db.scalar(QStringLiteral("SELECT tdvr FROM artestentdet WHERE arno = ? AND gsr = 1"), {ar}).toString(),
                 QStringLiteral("100.25"));
        // Neither the analyst nor the reviewer decides.
        QVERIFY(qcRefusalOf([&] { ArStore::save(road.db, road.input(ArStage::Reviewer, kApproved, ar)); })
                    .contains(QStringLiteral("Only an approver")));
        // Without an A.R. number this would be a new report, which a reviewer cannot start.
        QVERIFY(qcRefusalOf([&] { ArStore::save(road.db, road.input(ArStage::Reviewer, kUnder)); })
                    .contains(QStringLiteral("reviewer")));

        ArSave unconfirmed = road.input(ArStage::Approver, kApproved, ar);
        // input() has set the flag for this approver and status. Clearing it stands for a decision
        // that was never confirmed as a release.
        unconfirmed.release = false;
        QVERIFY(qcRefusalOf([&] { ArStore::save(road.db, unconfirmed); }).contains(QStringLiteral("only with the release")));
        // Built from input() again, so it brings back the assay 99.5 and the ratio 2. Both matter
        // for the last two checks.
        ArSave approver = road.input(ArStage::Approver, kUnder, ar);
        TRY_DB(ArStore::save(road.db, approver));
        approver.version = ArStore::version(road.db, ar);
        approver.now = approver.now.addSecs(7200);
        approver.user = QStringLiteral("ADMIN2");
        approver.report.status = kApproved;
        approver.release = true;
        TRY_DB(ArStore::save(road.db, approver));
        h = road.header(ar);
        // For the approver the name and the time go different ways: aadd_by ends up with the later
        // approver, ADMIN2, although ANIL saved first, while aadd_dt keeps the first time, 10:30.
        // The later time, two hours on, is in amod_dt. The reviewer's first name, by contrast,
        // stays.
        QCOMPARE(h.value(QStringLiteral("aadd_by")).toString(), QStringLiteral("ADMIN2"));
        QCOMPARE(h.value(QStringLiteral("aadd_dt")).toString(), QStringLiteral("01/06/2024 10:30"));
        QCOMPARE(h.value(QStringLiteral("amod_dt")).toString(), QStringLiteral("01/06/2024 12:30"));
        QCOMPARE(h.value(QStringLiteral("add_by")).toString(), QStringLiteral("MEERA"));
        // 100 x 2 - 0.5, with the ratio 2 from the later saves. The analyst's ratio of 1 would
        // have given 99.5.
        QCOMPARE(road.closing(), 199.5);
        // The lot takes the assay of the save that releases it, not the reviewer's 100.25.
        QCOMPARE(road.lot().value(QStringLiteral("assay")).toDouble(), 99.5);
    }

    // The screen: the decision is asked twice before anything is written; No at the first question
    // asks no second one and writes nothing; Yes twice saves, releases and clears the screen. The
    // date checks and the completed reports list.
    void screen_data() { addBackendRows(); }
    void screen()
    {
        QFETCH(QString, backend);
        Road road(backend);
        road.db.exec(QStringLiteral("UPDATE MstItem SET ReTestAfter = 12 WHERE ItmCD = 'RM0001'"));
        logInUser(QStringLiteral("ANIL"), kLevelAdmin);
        AnalyticalTestReport screen(&road.db);
        screen.setDivision(QStringLiteral("PH-PHARMA"), {});
        QCOMPARE(screen.pendingRows().size(), 1);
        // Saving before a sample is picked stops at the first check, with a message and no
        // question.
        QVERIFY(!screen.saveReport());
        QCOMPARE(Msg::lastText(), QStringLiteral("Select Product"));
        QVERIFY(screen.pickSample(0));
        screen.TxtAssay->setText(QStringLiteral("99.5"));
        screen.CmbMatSta->setCurrentText(kApproved);

        // Dates: completion before testing, re-test after the expiry month.
        screen.DtpARTestDt->setDate(screen.DtpARDt->date().addDays(1));
        QVERIFY(!screen.saveReport());
        QCOMPARE(Msg::lastText(), QStringLiteral("Date of completion (A.R. Date) is not less than the date of testing."));
        screen.DtpARTestDt->setDate(screen.DtpARDt->date());
        // The lot expires in 12/2099, so the first day of 2100 is refused and the last day of
        // December 2099 is allowed.
        screen.DtpReTestDt->setDate(QDate(2100, 1, 1));
        QVERIFY(!screen.checkRetestDate());
        QCOMPARE(Msg::lastText(), QStringLiteral("Date of RE-Test is not less than the expiry date of material."));
        screen.DtpReTestDt->setDate(QDate(2099, 12, 31));
        QVERIFY(screen.checkRetestDate());

        Msg::clearShown();
        // Only one reply is queued, and exactly one message is shown: the No ends the save before
        // the second question.
        Msg::queueReplies({false});
        QVERIFY(!screen.saveReport());
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().first().text, QStringLiteral("Are you sure -Material Approved ?"));
        road.checkUntouched();
        QCOMPARE(screen.LblARMstNo->text(), road.spec); // the screen as it was

        Msg::clearShown();
        // Yes to the first question alone does not write anything either.
        Msg::queueReplies({true, false});
        QVERIFY(!screen.saveReport());
        QCOMPARE(Msg::shown().size(), 2);
        road.checkUntouched();

        Msg::clearShown();
        Msg::queueReplies({true, true});
        QVERIFY(screen.saveReport());
        QCOMPARE(road.closing(), 199.5);
        QCOMPARE(road.request().value(QStringLiteral("matstatus")).toString(), kApproved);
        QCOMPARE(road.db.scalar(QStringLiteral("SELECT assay FROM artestentmst")).toDouble(), 99.5);
        // After the release the screen is empty, and the request is in neither the list of samples
        // waiting nor the list of reports to approve.
        QVERIFY(screen.LblARMstNo->text().isEmpty());
        QVERIFY(screen.pendingRows().isEmpty());
        QVERIFY(screen.approvalRows().isEmpty());

        // The completed reports list of the month of the A.R. date.
        screen.CmdList->click();
        // The report gets the date of the day the test runs, so the range is wide enough to hold
        // it whenever that is.
        screen.dtpLFrom->setDate(QDate(2000, 1, 1));
        screen.dtpLTo->setDate(QDate(2100, 1, 1));
        QCOMPARE(screen.showCompleted(), 1);
        QCOMPARE(screen.LGrid->item(0, 3)->text(), QStringLiteral("RM/240001"));
        QCOMPARE(screen.LGrid->item(0, 9)->text(), QStringLiteral("ANIL"));
        QCOMPARE(screen.searchCompletedNumber(QStringLiteral("rm/240001")), 0);
        // Part of the name is enough and case does not matter: 'lact' finds LACTOSE. The row found
        // is shown by a coloured background, checked in the next line.
        QCOMPARE(screen.searchCompletedName(QStringLiteral("lact")), 1);
        QCOMPARE(screen.LGrid->item(0, 6)->background().color(), QColor(254, 145, 42));
        QVERIFY(screen.openCompleted(0));
        QCOMPARE(screen.LblSrNo->text(), QStringLiteral("RM/240001"));
        // A released report opens for reading only, the screen's side of the refusal that
        // ArStore::save gives in releaseRunsOnce.
        QVERIFY(!screen.CmdModify->isEnabled()); // released
        QVERIFY(!screen.CmdSave->isEnabled());
        // The range now ends long before the report, so the list is empty and the user is told so.
        screen.dtpLFrom->setDate(QDate(2001, 1, 1));
        screen.dtpLTo->setDate(QDate(2001, 1, 31));
        QCOMPARE(screen.showCompleted(), 0);
        QCOMPARE(Msg::lastText(), QStringLiteral("No reports entry found"));
    }

    // The checks run when the cursor leaves the field: the A.R. date before the testing date and a
    // raw material's re-test month after its expiry month are refused and the cursor goes back; the
    // analytical figures are shown with two decimals.
    void leavingFields()
    {
        // Focus handling does not depend on the database, so one backend is enough.
        Road road(QStringLiteral("sqlite"));
        logInUser(QStringLiteral("ANIL"), kLevelAdmin);
        AnalyticalTestReport screen(&road.db);
        screen.setDivision(QStringLiteral("PH-PHARMA"), {});
        screen.show();
        // Qt gives keyboard focus only within an active window. Without this wait the focus checks
        // below could fail at random.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QVERIFY(screen.pickSample(0));
        // Messages are cleared after the first field has the focus and before it is left, so what
        // is found afterwards was caused by leaving it. The short wait lets the event loop deliver
        // a focus change that the check has queued.
        auto leave = [&](QWidget* from, QWidget* to) {
            from->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), from);
            Msg::clearShown();
            to->setFocus();
            QTest::qWait(50);
        };
        screen.DtpARTestDt->setDate(screen.DtpARDt->date().addDays(2));
        leave(screen.DtpARDt, screen.TxtRem);
        QCOMPARE(Msg::lastText(), QStringLiteral("Date of completion (A.R. Date) is not less than the date of testing."));
        // Waits for the cursor to come back, as the return may be carried out after the focus
        // event that asked for it.
        QTRY_COMPARE(QApplication::focusWidget(), screen.DtpARDt);
        // Puts the dates right again, so the next steps meet only the check they are about.
        screen.DtpARTestDt->setDate(screen.DtpARDt->date());

        screen.DtpReTestDt->setDate(QDate(2100, 1, 1));
        leave(screen.DtpReTestDt, screen.TxtRem);
        QCOMPARE(Msg::lastText(), QStringLiteral("Date of RE-Test is not less than the expiry date of material."));
        QTRY_COMPARE(QApplication::focusWidget(), screen.DtpReTestDt);
        screen.DtpReTestDt->setDate(QDate(2099, 12, 1)); // the expiry month itself passes
        leave(screen.DtpReTestDt, screen.TxtRem);
        QVERIFY(Msg::shown().isEmpty());

        screen.TxtAssay->setText(QStringLiteral("99.5"));
        leave(screen.TxtAssay, screen.TxtRem);
        QCOMPARE(screen.TxtAssay->text(), QStringLiteral("99.50"));

        // Enter through the decision area: the re-test date only while it applies.
        for (bool applies : {true, false}) {
            screen.ChkReTest->setChecked(applies);
            screen.TxtMstRefno->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(QApplication::focusWidget(), screen.TxtConvRatio);
            screen.ChkReTest->setFocus();
            QTest::keyClick(screen.ChkReTest, Qt::Key_Return);
            // Enter moves on from the check box without changing it. Only the state set above
            // decides the next field.
            QCOMPARE(screen.ChkReTest->isChecked(), applies);
            // The cast is needed because the two branches are pointers to different widget
            // classes, and the conditional operator finds no common type unless one of them is
            // already a QWidget pointer.
            QTRY_COMPARE(QApplication::focusWidget(), applies ? static_cast<QWidget*>(screen.DtpReTestDt) : screen.CmbMatSta);
        }
        QTest::keyClick(screen.CmbMatSta, Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), screen.TxtRem);

        // The re-test date is stored whether or not it applies: past the expiry it is refused either way.
        screen.ChkReTest->setChecked(false);
        screen.DtpReTestDt->setDate(QDate(2100, 1, 1));
        Msg::clearShown();
        // No replies are queued, since the date check refuses the save before any question is
        // asked.
        QVERIFY(!screen.saveReport());
        QCOMPARE(Msg::lastText(), QStringLiteral("Date of RE-Test is not less than the expiry date of material."));
        QCOMPARE(road.count(QStringLiteral("SELECT COUNT(*) FROM artestentmst")), 0);
    }

    // The road of one received lot through the stores and the report screen: receipt, test request,
    // sample, report and approval; the lot's closing stock is then the tested quantity, once.
    void wholeRoad_data() { addBackendRows(); }
    void wholeRoad()
    {
        QFETCH(QString, backend);
        // Starts from the bare catalog instead of Road, so receipt line, request, sample and lot
        // are made by the stores themselves and not by inserted rows.
        SpecCatalog c(backend);
        Db& db = c.db;
        const QString spec = c.create(QStringLiteral("RM0001"), QStringLiteral("IP"));
        c.addTest(spec, specRow(2, {}, QStringLiteral("Assay"), 1));
        db.exec(QStringLiteral("UPDATE MstItem SET IPack = 'KG', TestWeight = 0.25, ReTestAfter = 12 WHERE ItmCD = 'RM0001'"));
        // The supplier, the maker and the party have to exist under the codes that the receipt
        // below uses: 0000001, 7 and 1.
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, StateCD, DAct) VALUES ('0000001', 'DPUR', 'ACME', '27', 0)"));
        db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (7, 'MAKER ONE')"));
        db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'LOAN LICENSEE')"));
        const QDate day(2024, 6, 10); // in the year 2425

        GoodsReceipt n;
        n.division = QStringLiteral("PH");
        n.billType = QStringLiteral("RM");
        n.voucherDate = day;
        n.billNo = QStringLiteral("INV/77");
        n.billDate = day;
        n.supplier = QStringLiteral("0000001");
        n.transport = -99;
        ReceiptLine line;
        line.itemCode = QStringLiteral("RM0001");
        line.mfgCode = 7;
        line.partyCode = 1;
        line.batch = QStringLiteral("B1");
        line.mfg = QStringLiteral("01/2024");
        line.exp = QStringLiteral("12/2099");
        line.rate = 12.5;
        line.docQty = line.qty = 100;
        line.labels = 2;
        // Takes the number of an untested lot from the shared function, so the receipt starts as a
        // real one does. The release replaces it at the end.
        line.arNo = untestedArNo(QStringLiteral("RM"));
        line.arDate = day;
        n.lines << line;
        TRY_DB(ReceiptStore(db, QStringLiteral("P01"), 2425, QStringLiteral("STORES")).save(n));

        TestRequestStore requests(db, QStringLiteral("P01"), 2425, QStringLiteral("STORES"), QStringLiteral("AL"));
        QList<RequestLine> pending;
        TRY_DB(pending = requests.pending(QStringLiteral("PH")));
        QCOMPARE(pending.size(), 1);
        // Each step is built from the pending list that the step before has filled, so a receipt
        // or request that was not passed on stops the test at a list size of 0.
        GeneratedRequest request = requestFromLine(pending.first(), day);
        TRY_DB(requests.save(request));

        // The sample, through the sample store as the sampling screen saves it: its number on the
        // request, the receipt line and the lot, and the quantity drawn moved to the lot's tested stock.
        const double drawn = 0.25;
        // Read from the generated request instead of being written here, so the expected closing
        // stock follows the ratio the stores have worked out.
        const double ratio = db.scalar(QStringLiteral("SELECT crqty FROM testreqgen")).toDouble();
        SampleStore samples(db, QStringLiteral("P01"), 2425, QStringLiteral("ANALYST"));
        QList<RequestLine> toSample;
        TRY_DB(toSample = samples.pending(QStringLiteral("PH")));
        QCOMPARE(toSample.size(), 1);
        SampleEntry sample = sampleFromRequest(toSample.first(), day, QStringLiteral("ANALYST"));
        sample.qty = drawn;
        TRY_DB(samples.save(sample));
        QCOMPARE(db.scalar(QStringLiteral("SELECT QCTestStc FROM plntstock")).toDouble(), drawn);

        logInUser(QStringLiteral("ANIL"), kLevelSoftAdmin);
        AnalyticalTestReport screen(&db);
        screen.setDivision(QStringLiteral("PH-PHARMA"), {});
        QCOMPARE(screen.pendingRows().size(), 1);
        QVERIFY(screen.pickSample(0));
        screen.TxtAssay->setText(QStringLiteral("99.8"));
        screen.CmbMatSta->setCurrentText(kApproved);
        Msg::queueReplies({true, true});
        QVERIFY(screen.saveReport());

        QList<StockLot> lots;
        TRY_DB(lots = LotStore(db, QStringLiteral("P01"))
                          .lots({.itemCode = QStringLiteral("RM0001"), .inStockOnly = true, .issuableOnly = true}));
        QCOMPARE(lots.size(), 1);
        // The received 100 times the ratio, less the 0.25 drawn. With a ratio of 2, for example,
        // that is 199.75.
        QCOMPARE(lots.first().closing, 100 * ratio - drawn);
        QCOMPARE(lots.first().key.arNo, QStringLiteral("RM/240001"));
        // The A.R. date is the database server's current date, not the day of the receipt, so it
        // is compared with the server's clock.
        QCOMPARE(lots.first().key.arDate, db.serverNow().date());
        QCOMPARE(lots.first().assay, 99.8);
        QCOMPARE(lots.first().decision, kApproved);
        QCOMPARE(db.scalar(QStringLiteral("SELECT ARNo FROM PurDPlnt")).toString(), QStringLiteral("RM/240001"));
    }
};

// With the widgets module in use, this main creates a QApplication, which the screens need. The
// moc file is included below because a class with Q_OBJECT that is defined in a .cpp file needs
// its generated code in the same unit.
QTEST_MAIN(TstArRelease)
#include "tst_ar_release.moc"
