/*
 * Tests the analytical report screen together with the role rules and work lists behind it. A
 * Fixture fills a catalog with requests and reports at different stages, sets the site and year in
 * the session and logs in a user of a chosen level. The tests then either query ArWorkLists
 * directly or build the screen, give it a division and pick, open, modify or save a report through
 * it. The session, the scripted messages and the screen registry are shared by all tests, so the
 * fixture sets up the first two and cleanup() closes screens after each test.
 */
#include "ReadBack.h"
#include "SpecCatalog.h"
#include "TestSupport.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "qc_analysis/AnalyticalReport.h"
#include "qc_analysis/AnalyticalReportPrint.h"
#include "qc_analysis/AnalyticalTestReport.h"
#include "qc_analysis/ArWorkLists.h"
#include "qc_analysis/QcAnalysisScreens.h"
#include "qc_analysis/Specification.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
// Division PH of site P01 in year 2425: a raw material with a re-test period of 12 months and two
// specifications (IP with two tests, BP with one), sampled requests and saved reports in each stage.
struct Fixture : SpecCatalog {
    // ip is the specification of RM0001 with two tests, and bp the one of PM0001 with a single
    // test. The requests below refer to them, so both must exist first.
    QString ip, bp;
    // Serial of the Assay test, kept so that the stored observation of RM/240001 can be tied to
    // it.
    int assaySr = 0;
    // The order matters: items and specifications come first, then the requests and reports that
    // carry their numbers, and the login last. A screen must be built after the fixture, because
    // the fixture sets the session's site, year and level.
    explicit Fixture(const QString& backend, const QString& level = QStringLiteral("ADMIN")) : SpecCatalog(backend)
    {
        // The re-test period of 12 months gives pickAndClear its expected re-test date. PM0001 has
        // none, stored as NULL.
        db.exec(QStringLiteral("UPDATE MstItem SET ReTestAfter = 12, IPack = 'KG' WHERE ItmCD = 'RM0001'"));
        db.exec(QStringLiteral("UPDATE MstItem SET ReTestAfter = NULL WHERE ItmCD = 'PM0001'"));
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Name, Type) VALUES ('S000001', 'ACME CHEMICALS', 'DPUR')"));
        ip = spec(QStringLiteral("RM0001"), QStringLiteral("IP"));
        assaySr = test(ip, 2, QStringLiteral("Assay"), 1, QStringLiteral("98"), QStringLiteral("102"));
        test(ip, 1, QStringLiteral("Description"), 2, {}, {});
        bp = spec(QStringLiteral("PM0001"), QStringLiteral("IP"));
        test(bp, 1, QStringLiteral("Dimensions"), 1, {}, {});
        // Requests: sampled and waiting (5, 7), sampled expired RM (6), expired PM (8), not sampled (9),
        // another division (10), reported already (11).
        request(1, QStringLiteral("PH"), QStringLiteral("RM"), ip, 5, QStringLiteral("12/2099"), QStringLiteral("0"));
        request(2, QStringLiteral("PH"), QStringLiteral("RM"), ip, 6, QStringLiteral("01/2020"), QStringLiteral("0"));
        // A null number is stored as NULL and the others as "0"; the pending list has to read both
        // as not yet reported.
        request(3, QStringLiteral("PH"), QStringLiteral("RM"), ip, 7, QStringLiteral("12/2099"), QString());
        // Its expiry is as old as that of sample 6, but it is packing material, which shows that
        // the expiry check looks at the bill type.
        request(4, QStringLiteral("PH"), QStringLiteral("PM"), bp, 8, QStringLiteral("01/2020"), QStringLiteral("0"));
        // Sample number 0 means not sampled: the request gets no sampling date and must stay out
        // of the pending list.
        request(5, QStringLiteral("PH"), QStringLiteral("RM"), ip, 0, QStringLiteral("12/2099"), QStringLiteral("0"));
        request(6, QStringLiteral("EX"), QStringLiteral("RM"), ip, 10, QStringLiteral("12/2099"), QStringLiteral("0"));
        // This request carries the number of the first report. It is therefore no longer pending,
        // and it is the row that report is joined with when opened.
        request(7, QStringLiteral("PH"), QStringLiteral("RM"), ip, 11, QStringLiteral("12/2099"), QStringLiteral("RM/240001"));
        // Reports: 1 sent and not reviewed, 2 not sent, 3 sent and reviewed, 4 released.
        report(1, QStringLiteral("RM/240001"), QStringLiteral("YES"), {}, 0);
        report(2, QStringLiteral("RM/240002"), QStringLiteral("NO"), QStringLiteral("RAVI"), 0);
        report(3, QStringLiteral("RM/240003"), QStringLiteral("YES"), QStringLiteral("RAVI"), 0);
        // It was sent and has no reviewer, just like the first report, so the release flag alone
        // is what keeps it out of the review list.
        report(4, QStringLiteral("RM/240004"), QStringLiteral("YES"), {}, 1);
        db.exec(QStringLiteral("UPDATE testreqgen SET matstatus = 'U-Material Undertest' WHERE arno = 'RM/240001'"));
        // 97.1 is below the lower limit of 98, so a report opened with it must show the marker for
        // below.
        db.exec(QStringLiteral("INSERT INTO artestentdet (depcd, srno, divcd, acyr, billtype, arno, armstno, gsr, tsrno, tdvr) "
                               "VALUES ('P01', 1, 'PH', 2425, 'RM', 'RM/240001', ?, 1, ?, '97.1')"),
                {ip, assaySr});
        session().firm.siteCode = QStringLiteral("P01");
        session().yearCode = QStringLiteral("2425");
        logInUser(QStringLiteral("MEERA"), level);
        // Messages are answered by the script from here on instead of waiting for a user, and what
        // earlier tests showed is cleared so that lastText() speaks of this test.
        Msg::setScripted(true);
        Msg::clearShown();
    }
    // The session outlives the fixture, so the level is cleared here; otherwise the next test
    // could start with the rights of this one.
    ~Fixture() { session().loginLevel.clear(); }
    // Adds a master reference made from the item code, STP/RM0001 for the raw material, which the
    // screen is later expected to show.
    QString spec(const QString& item, const QString& type)
    {
        const QString number = create(item, type);
        db.exec(QStringLiteral("UPDATE artestmst SET mstrefno = ? WHERE armstno = ?"), {QStringLiteral("STP/") + item, number});
        return number;
    }
    int test(const QString& spec, int heading, const QString& name, int seq, const QString& lower, const QString& upper)
    {
        SpecTest t = specRow(heading, {}, name, seq);
        t.lower = lower;
        t.upper = upper;
        return addTest(spec, t);
    }
    // One sampling request. The bill type decides the item: RM is RM0001, anything else PM0001.
    // The batch comes from the request number, so request 1 has B1. Quantity, supplier and remarks
    // are the same for all, and pickAndClear checks them on the screen.
    void request(int reqNo, const QString& div, const QString& bill, const QString& spec, int smpNo, const QString& exp,
                 const QString& arNo)
    {
        db.exec(QStringLiteral("INSERT INTO testreqgen (DepCD, TrnType, DivCD, AcYr, reqno, reqdt, armstno, testtype, billtype, "
                               "srnno, srndt, refno, Accode, ItmCD, mfgcd, partycd, batch, exp, mfg, qty, crqty, sqty, remark, "
                               "matstatus, smpno, smpdt, arno, SmpBy, QcQaToStr, revarno, revision) VALUES ('P01', 22, ?, 2425, ?, "
                               "'2024-05-02', ?, 'IP', ?, 40, '2024-05-01', 'INV-9', 'S000001', ?, -99, -99, ?, ?, '01/2024', "
                               "500, 1, 0.25, 'URGENT', 'U-Material Undertest', ?, ?, ?, 'SUNIL', 'Check the colour', '', 0)"),
                {div, reqNo, spec, bill, bill == QStringLiteral("RM") ? QStringLiteral("RM0001") : QStringLiteral("PM0001"),
                 QStringLiteral("B%1").arg(reqNo), exp, smpNo, smpNo ? QVariant(QDate(2024, 5, 3)) : QVariant(QMetaType(QMetaType::QDate)),
                 arNo.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(arNo)});
    }
    // One saved report of division PH. srNo serves as serial and as report number, released goes
    // into altlock, and an empty reviewer is stored as NULL, which is how a report not yet
    // reviewed looks.
    void report(int srNo, const QString& arNo, const QString& sent, const QString& reviewer, int released)
    {
        db.exec(QStringLiteral("INSERT INTO artestentmst (depcd, srno, divcd, acyr, billtype, arno, repno, ardt, artestdt, "
                               "retestdt, armstno, itmcd, batch, exp, mfg, testapproval, mstrefno, CRQty, Assay, analysedby, remark, "
                               "altlock, revarno, send_to_review, RAdd_By, Mod_By, Mod_Dt) VALUES ('P01', ?, 'PH', 2425, 'RM', ?, "
                               "?, '2024-05-10', '2024-05-09', '2025-05-10', ?, 'RM0001', 'B7', '12/2099', '01/2024', 'complies', "
                               "'STP/RM0001', 1, 99.5, 'MEERA', 'Fine', ?, ?, ?, ?, 'MEERA', '10/05/2024 11:00')"),
                {srNo, arNo, srNo, ip, released, arNo, sent, reviewer.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(reviewer)});
    }
};

// Keeps the order of the rows, so comparing its result checks the order of a list as well as what
// is in it.
QStringList arNumbers(const QList<QVariantMap>& rows)
{
    QStringList out;
    for (const QVariantMap& r : rows)
        out << r.value(QStringLiteral("arno")).toString();
    return out;
}
} // namespace

class TstAnalyticalReportScreen : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this after each test function and each data row, also after a failed one, so a
    // screen opened by one test is not still open in the next.
    void cleanup() { Screens::closeAll(); }

    // Each level's actions, by an explicit list; a level the list does not name may do nothing.
    void roles_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("allowed"); // P pending, S send list, R review, A approval, K pick, O open, T status, V review box
        QTest::newRow("analyst") << "USER_LVL_1" << "PSKOV";
        QTest::newRow("reviewer") << "USER_LVL_2" << "RO";
        QTest::newRow("administrator") << "ADMIN" << "PSRAKOT";
        QTest::newRow("service account") << "SOFTADMIN" << "PSRAKOT";
        // The level looks like the two real ones, so a check by prefix or by default would wrongly
        // give it rights.
        QTest::newRow("unknown level") << "USER_LVL_3" << "";
        QTest::newRow("empty level") << "" << "";
    }
    void roles()
    {
        QFETCH(QString, level);
        QFETCH(QString, allowed);
        const ArRole role = arRoleOfLevel(level);
        const QList<std::pair<QChar, ArAction>> actions{
            {u'P', ArAction::PendingList}, {u'S', ArAction::SendForReviewList}, {u'R', ArAction::ReviewList},
            {u'A', ArAction::ApprovalList}, {u'K', ArAction::PickSample},       {u'O', ArAction::OpenReport},
            {u'T', ArAction::ChooseStatus}, {u'V', ArAction::ChooseReview}};
        // Letters are added in the order of the action list, so the expected strings must keep
        // that order too: PSKOV, not POSKV.
        QString got;
        for (const auto& [letter, action] : actions)
            if (arAllowed(role, action))
                got += letter;
        QCOMPARE(got, allowed);
        // Modify of an opened report: the approver until the release, the others only while under test.
        QCOMPARE(arMayModify(role, false, QStringLiteral("A-Material Approved")), allowed.contains(QChar(u'T')));
        // Once released, a report is closed to every role, the approver included, whatever its
        // status says.
        QCOMPARE(arMayModify(role, true, QStringLiteral("U-Material Undertest")), false);
        // While under test, every role with any action at all may modify; a level that is not on
        // the list still may not.
        QCOMPARE(arMayModify(role, false, QStringLiteral("U-Material Undertest")), !allowed.isEmpty());
    }

    // The three lists of a division from the catalog's views.
    void workLists_data() { addBackendRows(); }
    void workLists()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        QList<QVariantMap> pending;
        TRY_DB(pending = ArWorkLists::pending(f.db, QStringLiteral("PH"), QStringLiteral("P01")));
        QStringList samples;
        for (const QVariantMap& r : pending)
            samples << r.value(QStringLiteral("smpno")).toString();
        // Left out are request 5 (not sampled), request 6 (division EX) and request 7 (already
        // reported). Sample 6 is listed though expired: the expiry is checked on picking, not
        // here.
        QCOMPARE(samples, (QStringList{"5", "6", "7", "8"}));
        // The item and supplier names are not in the request, which holds only codes; the list has
        // to bring them in from their master tables.
        QCOMPARE(pending.first().value(QStringLiteral("itmnm")).toString(), QStringLiteral("LACTOSE"));
        QCOMPARE(pending.first().value(QStringLiteral("name")).toString(), QStringLiteral("ACME CHEMICALS"));
        QCOMPARE(pending.first().value(QStringLiteral("testweight")).toDouble(), 0.25);
        // Of the four reports, the second was not sent, the third is already reviewed and the
        // fourth is released, which leaves the first.
        TRY_DB(QCOMPARE(arNumbers(ArWorkLists::review(f.db, QStringLiteral("PH"), QStringLiteral("P01"))), QStringList{"RM/240001"}));
        QList<QVariantMap> approval;
        TRY_DB(approval = ArWorkLists::approval(f.db, QStringLiteral("PH"), QStringLiteral("P01")));
        // Approval takes every report not yet released, sent or not; the shade is what tells the
        // approver how far each one has come.
        QCOMPARE(arNumbers(approval), (QStringList{"RM/240001", "RM/240002", "RM/240003"}));
        QCOMPARE(ArWorkLists::approvalShade(approval.at(0)), ArWorkLists::ApprovalShade::AwaitingReview);
        QCOMPARE(ArWorkLists::approvalShade(approval.at(1)), ArWorkLists::ApprovalShade::NotSent); // even when reviewed
        QCOMPARE(ArWorkLists::approvalShade(approval.at(2)), ArWorkLists::ApprovalShade::Reviewed);
        TRY_DB(QVERIFY(ArWorkLists::review(f.db, QStringLiteral("EX"), QStringLiteral("P01")).isEmpty()));
        // A report is found in its division, site and year only.
        std::optional<QVariantMap> r;
        // The number is given in lower case on purpose: the search must find the report however
        // the user types it.
        TRY_DB(r = ArWorkLists::report(f.db, QStringLiteral("PH"), QStringLiteral("P01"), 2425, QStringLiteral("rm/240001")));
        QVERIFY(r.has_value());
        // The request number is not in the report. It comes from the request whose arno is
        // RM/240001, which is request 7.
        QCOMPARE(r->value(QStringLiteral("reqno")).toInt(), 7);
        QCOMPARE(r->value(QStringLiteral("matstatus")).toString(), QStringLiteral("U-Material Undertest"));
        QCOMPARE(r->value(QStringLiteral("ardt")).toDate(), QDate(2024, 5, 10));
        // Each of these three calls changes just one of year, division and site, so each condition
        // is shown to count by itself.
        TRY_DB(QVERIFY(!ArWorkLists::report(f.db, QStringLiteral("PH"), QStringLiteral("P01"), 2526, QStringLiteral("RM/240001"))));
        TRY_DB(QVERIFY(!ArWorkLists::report(f.db, QStringLiteral("EX"), QStringLiteral("P01"), 2425, QStringLiteral("RM/240001"))));
        TRY_DB(QVERIFY(!ArWorkLists::report(f.db, QStringLiteral("PH"), QStringLiteral("P02"), 2425, QStringLiteral("RM/240001"))));

        // In a catalog another site shares, each site's lists hold only its own requests and reports.
        f.db.exec(QStringLiteral("UPDATE testreqgen SET DepCD = 'P02' WHERE smpno = 7"));
        f.db.exec(QStringLiteral("UPDATE artestentmst SET depcd = 'P02' WHERE arno = 'RM/240002'"));
        samples.clear();
        TRY_DB(pending = ArWorkLists::pending(f.db, QStringLiteral("PH"), QStringLiteral("P01")));
        for (const QVariantMap& r : pending)
            samples << r.value(QStringLiteral("smpno")).toString();
        QCOMPARE(samples, (QStringList{"5", "6", "8"}));
        TRY_DB(QCOMPARE(arNumbers(ArWorkLists::approval(f.db, QStringLiteral("PH"), QStringLiteral("P01"))),
                        (QStringList{"RM/240001", "RM/240003"})));
        TRY_DB(QCOMPARE(arNumbers(ArWorkLists::approval(f.db, QStringLiteral("PH"), QStringLiteral("P02"))),
                        QStringList{"RM/240002"}));

        // The completed reports of the division, site and year only.
        f.db.exec(QStringLiteral("UPDATE artestentmst SET acyr = 2526 WHERE arno = 'RM/240003'"));
        f.db.exec(QStringLiteral("UPDATE artestentmst SET divcd = 'EX' WHERE arno = 'RM/240004'"));
        TRY_DB(QCOMPARE(arNumbers(ArStore::completedReports(f.db, QStringLiteral("PH"), QStringLiteral("P01"), 2425,
                                                            QDate(2024, 5, 1), QDate(2024, 5, 31), QStringLiteral("RM"))),
                        QStringList{"RM/240001"}));
    }

    // Each level gets its own list in front and only its own list buttons.
    void eachLevelSeesItsList_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("front");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("review");
        QTest::addColumn<int>("approval");
        // The counts come from the fixture: four samples waiting, one report to review and three
        // to approve. A list the level may not see has to stay empty, not merely hidden.
        QTest::newRow("analyst") << "USER_LVL_1" << int(ArAction::PendingList) << 4 << 0 << 0;
        QTest::newRow("reviewer") << "USER_LVL_2" << int(ArAction::ReviewList) << 0 << 1 << 0;
        QTest::newRow("approver") << "ADMIN" << int(ArAction::ApprovalList) << 4 << 1 << 3;
    }
    void eachLevelSeesItsList()
    {
        QFETCH(QString, level);
        QFETCH(int, front);
        QFETCH(int, pending);
        QFETCH(int, review);
        QFETCH(int, approval);
        Fixture f(QStringLiteral("sqlite"), level);
        AnalyticalTestReport screen(&f.db);
        // The division is given as code and name: PH selects the rows, and the name after the
        // hyphen goes into the title.
        screen.setDivision(QStringLiteral("PH-PHARMA"), {});
        QCOMPARE(screen.windowTitle(), QStringLiteral("Analytical Test Report - PHARMA"));
        QCOMPARE(int(screen.frontList()), front);
        QCOMPARE(screen.pendingRows().size(), pending);
        QCOMPARE(screen.reviewRows().size(), review);
        QCOMPARE(screen.approvalRows().size(), approval);
        QCOMPARE(screen.AGrid->rowCount(), approval);
        const ArRole role = arRoleOfLevel(level);
        QCOMPARE(screen.CmdReviewList->isEnabled(), arAllowed(role, ArAction::ReviewList));
        QCOMPARE(screen.CmdApprovalList->isEnabled(), arAllowed(role, ArAction::ApprovalList));
        QCOMPARE(screen.CmdSampleList->isEnabled(), arAllowed(role, ArAction::PendingList));
        // A list the level may not see does nothing, even when asked for directly.
        QCOMPARE(screen.showList(ArAction::ApprovalList), arAllowed(role, ArAction::ApprovalList));
        QCOMPARE(screen.showList(ArAction::PendingList), arAllowed(role, ArAction::PendingList));
        // Only the approver's table has rows; for the others item(1, 1) would be null. Row 1 is
        // RM/240002, the report not sent, which is shown in light red.
        if (approval)
            QCOMPARE(screen.AGrid->item(1, 1)->background().color(), QColor(255, 192, 192));
    }

    // Picking a sampled request: an expired raw material is refused, packing material is not; the
    // header, the re-test date and the results grid follow the request; a second pick asks to clear.
    // Clearing leaves no value of the previous report.
    void pickAndClear()
    {
        Fixture f(QStringLiteral("sqlite"), QStringLiteral("USER_LVL_1"));
        AnalyticalTestReport screen(&f.db);
        screen.setDivision(QStringLiteral("PH-PHARMA"), {});
        // The argument is the place in the pending list, not the sample number: the list runs 5,
        // 6, 7, 8, so index 1 is sample 6.
        QVERIFY(!screen.pickSample(1)); // sample 6, raw material expired 01/2020
        QCOMPARE(Msg::lastText(), ArWorkLists::kExpiredMessage);
        // A refused pick must not leave half a report behind: the specification number is still
        // empty.
        QVERIFY(screen.LblARMstNo->text().isEmpty());
        QVERIFY(screen.pickSample(3)); // sample 8, packing material expired 01/2020: no check
        QCOMPARE(screen.DTAGrid->rows().size(), 1);
        // Sample 5 is a good one and is refused only because sample 8 is on the screen. After
        // clearReport() the same pick succeeds.
        QVERIFY(!screen.pickSample(0));
        QCOMPARE(Msg::lastText(), ArWorkLists::kClearFirstMessage);
        screen.clearReport();

        QVERIFY(screen.pickSample(0));
        // The expected day comes from the database, as the screen's dates do, so a workstation
        // clock that differs does not matter.
        const QDate today = f.db.serverNow().date();
        QCOMPARE(screen.LblARMstNo->text(), f.ip);
        QCOMPARE(screen.TxtIName->text(), QStringLiteral("LACTOSE"));
        QCOMPARE(screen.TxtName->text(), QStringLiteral("ACME CHEMICALS"));
        QCOMPARE(screen.TxtAnalysedBy->text(), QStringLiteral("MEERA"));
        QCOMPARE(screen.TxtSmpBy->text(), QStringLiteral("SUNIL"));
        QCOMPARE(screen.TxtRem->text(), QStringLiteral("Check the colour"));
        QCOMPARE(screen.TxtCPPrnDes->text(), QStringLiteral("URGENT"));
        // The request holds 0.25, and quantities are shown with three decimals.
        QCOMPARE(screen.TxtSQty->text(), QStringLiteral("0.250"));
        QCOMPARE(screen.TxtMstRefno->text(), QStringLiteral("STP/RM0001"));
        QCOMPARE(screen.DtpARDt->date(), today);
        // RM0001 has a re-test period of 12 months, counted from the A.R. date, which is today.
        QCOMPARE(screen.DtpReTestDt->date(), today.addMonths(12));
        QCOMPARE(screen.DTAGrid->rows().size(), 2);
        // The report number stays empty until the save: picking a sample must not use one up.
        QVERIFY(screen.LblSrNo->text().isEmpty());

        // Values typed for the report, then New.
        screen.DTAGrid->resultsModel().setObservation(0, QStringLiteral("99"));
        screen.TxtAssay->setText(QStringLiteral("99.10"));
        screen.TxtLodWat->setText(QStringLiteral("0.40"));
        screen.TxtExtra->setText(QStringLiteral("1.00"));
        screen.TxtConvRatio->setText(QStringLiteral("2.000"));
        screen.ChkReTest->setChecked(false);
        screen.CmbSendToReview->setCurrentText(QStringLiteral("YES"));
        screen.CmdNew->click();
        // The object name is given as the failure message, since the line alone would not tell
        // which box of the loop still had text.
        for (QLineEdit* b : {screen.TxtICode, screen.TxtIName, screen.TxtBatch, screen.TxtName, screen.TxtPCode,
                             screen.TxtSmpBy, screen.TxtAnalysedBy, screen.TxtRem, screen.TxtCPPrnDes, screen.TxtMstRefno,
                             screen.TxtMfgName, screen.TxtPartyName, screen.TxtGRRate, screen.TxtRate})
            QVERIFY2(b->text().isEmpty(), qPrintable(b->objectName()));
        for (QLabel* l : {screen.LblARMstNo, screen.LblSrNo, screen.LblReqNo, screen.LblSMPNo, screen.LblExp, screen.LblMfg,
                          screen.LblReArNo, screen.LblSRNNo})
            QVERIFY2(l->text().isEmpty(), qPrintable(l->objectName()));
        QCOMPARE(screen.TxtAssay->text(), QStringLiteral("0.00"));
        QCOMPARE(screen.TxtLodWat->text(), QStringLiteral("0.00"));
        QCOMPARE(screen.TxtExtra->text(), QStringLiteral("0.00"));
        // The conversion ratio goes back to 1.000, unlike the other figures, which go back to
        // zero.
        QCOMPARE(screen.TxtConvRatio->text(), QStringLiteral("1.000"));
        QCOMPARE(screen.TxtQty->text(), QStringLiteral("0.000"));
        QVERIFY(screen.ChkReTest->isChecked());
        QCOMPARE(screen.CmbSendToReview->currentText(), QStringLiteral("NO"));
        QCOMPARE(screen.CmbMatSta->currentText(), QStringLiteral("U-Material Undertest"));
        QCOMPARE(screen.DtpARDt->date(), today);
        QCOMPARE(screen.DtpReTestDt->date(), today);
        QVERIFY(screen.DTAGrid->rows().isEmpty());
        // Clearing drops only what was on the screen. Nothing had been saved, so all four samples
        // are still waiting.
        QCOMPARE(screen.pendingRows().size(), 4);
    }

    // A report opens read-only by its number with its observations on their tests; Modify follows the
    // stage rule; another report replaces everything, the grid included.
    void openByNumber()
    {
        Fixture f(QStringLiteral("sqlite"), QStringLiteral("ADMIN"));
        AnalyticalTestReport screen(&f.db);
        screen.setDivision(QStringLiteral("PH-PHARMA"), {});
        QVERIFY(!screen.openReport(QStringLiteral("RM/249999")));
        QCOMPARE(Msg::lastText(), ArWorkLists::kNoRecordMessage);

        // The grid now has one row from another specification, so the two rows found after opening
        // show that it was replaced.
        QVERIFY(screen.pickSample(3)); // a packing-material request with its one-test grid on show
        screen.CmdFind->click();
        // The screen is never shown in this test, so isVisible() would be false for any child.
        // isVisibleTo() asks whether the panel would show if the screen did.
        QVERIFY(screen.FraFind->isVisibleTo(&screen));
        QVERIFY(screen.openReport(QStringLiteral("RM/240001")));
        QVERIFY(!screen.FraFind->isVisibleTo(&screen));
        QCOMPARE(screen.LblSrNo->text(), QStringLiteral("RM/240001"));
        // Opening is for viewing: both panels stay locked until modify() succeeds.
        QVERIFY(!screen.PicHead->isEnabled());
        QVERIFY(!screen.PicDet->isEnabled());
        QCOMPARE(screen.LblReqNo->text(), QStringLiteral("7"));
        QCOMPARE(screen.TxtAssay->text(), QStringLiteral("99.50"));
        QCOMPARE(screen.TxtIName->text(), QStringLiteral("LACTOSE"));
        QCOMPARE(screen.DTAGrid->rows().size(), 2);
        // The stored 97.1 carries the serial of Assay and so lands on row 0, where the limits 98
        // to 102 mark it as below.
        QCOMPARE(screen.DTAGrid->rows().at(0).observation, QStringLiteral("97.1"));
        QCOMPARE(screen.DTAGrid->rows().at(0).marker(), ArRules::Marker::Below);
        QVERIFY(screen.CmdModify->isEnabled());
        // modify() unlocks the details and also starts the entry, so the editor is already open on
        // the first test.
        QVERIFY(screen.modify());
        QVERIFY(screen.PicDet->isEnabled());
        QCOMPARE(screen.DTAGrid->editingRow(), 0);
        // Enter in the observation box stores the value and moves on (the screen's Enter rule leaves it alone).
        screen.DTAGrid->TxtValue->setText(QStringLiteral("100"));
        // The key must reach the grid's own handling: 100 is stored, the marker goes because it
        // lies between 98 and 102, and the editor moves to row 1.
        QTest::keyClick(screen.DTAGrid->TxtValue, Qt::Key_Return);
        QCOMPARE(screen.DTAGrid->rows().at(0).observation, QStringLiteral("100"));
        QCOMPARE(screen.DTAGrid->rows().at(0).marker(), ArRules::Marker::None);
        QCOMPARE(screen.DTAGrid->editingRow(), 1);

        // A released report opens for viewing, Modify stays off.
        QVERIFY(screen.openReport(QStringLiteral("RM/240004")));
        QVERIFY(!screen.CmdModify->isEnabled());
        // The button being off is not enough; a direct call must refuse a released report too.
        QVERIFY(!screen.modify());
        QVERIFY(screen.DTAGrid->rows().at(0).observation.isEmpty()); // no observation of the report before
    }

    // A report opened by its number carries its manufacturer and third party, so the approver's
    // printout names the maker.
    void openedReportNamesItsMaker()
    {
        TempHome home;
        Fixture f(QStringLiteral("sqlite"), QStringLiteral("ADMIN"));
        f.db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (7, 'OMEGA LABS')"));
        f.db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (3, 'BETA PHARMA')"));
        // The report holds only the codes 7 and 3. The names are in the two master tables, so they
        // appear only if opening the report looks them up.
        f.db.exec(QStringLiteral("UPDATE artestentmst SET mfgCD = 7, partycd = 3 WHERE arno = 'RM/240001'"));
        f.db.exec(QStringLiteral("UPDATE testreqgen SET matstatus = 'A-Material Approved' WHERE arno = 'RM/240001'"));
        AnalyticalTestReport screen(&f.db);
        screen.setDivision(QStringLiteral("PH-PHARMA"), {});
        QVERIFY(screen.openReport(QStringLiteral("RM/240001")));
        QCOMPARE(screen.TxtMfgName->text(), QStringLiteral("OMEGA LABS"));
        QCOMPARE(screen.TxtPartyName->text(), QStringLiteral("BETA PHARMA"));
        // The printout takes its values from the screen, so a name not loaded on opening would be
        // missing on paper too.
        const AnalyticalReportPrint p = screen.printValues();
        QCOMPARE(p.mfgName, QStringLiteral("OMEGA LABS"));
        QString pdf;
        TRY_DB(pdf = writeReportPdf(p));
        QVERIFY(!pdf.isEmpty());
        // The pages are joined before the search because the test does not depend on which page
        // the maker is printed on.
        QVERIFY(pdfPages(pdf).join(QLatin1Char(' ')).contains(QStringLiteral("OMEGA LABS")));
    }

    void analystCannotModifyADecision()
    {
        Fixture f(QStringLiteral("sqlite"), QStringLiteral("USER_LVL_1"));
        // The decision is stored in the request, not in the report, so that is the row to change.
        // The report is not released, which leaves the status as the only reason to refuse.
        f.db.exec(QStringLiteral("UPDATE testreqgen SET matstatus = 'A-Material Approved' WHERE arno = 'RM/240001'"));
        AnalyticalTestReport screen(&f.db);
        screen.setDivision(QStringLiteral("PH-PHARMA"), {});
        QVERIFY(screen.openReport(QStringLiteral("RM/240001")));
        QVERIFY(!screen.CmdModify->isEnabled());
    }

    // The stage a report is saved at is the user's as the registry holds him at the save: an analyst
    // raised to approver (or deleted) from another workstation while his report is on screen saves
    // nothing, told why, rather than saving at the stage the screen was made ready for.
    void levelChangedMeanwhileSavesNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("said");
        QTest::newRow("raised") << "raised" << "Your user level has changed since this screen was made ready";
        QTest::newRow("deleted") << "deleted" << "Your user ID MEERA is no longer in the registry";
    }
    void levelChangedMeanwhileSavesNothing()
    {
        QFETCH(QString, change);
        QFETCH(QString, said);
        Fixture f(QStringLiteral("sqlite"), QStringLiteral("USER_LVL_1"));
        AnalyticalTestReport screen(&f.db);
        screen.setDivision(QStringLiteral("PH-PHARMA"), {});
        QVERIFY(screen.pickSample(0));
        // The report must be one that could be saved, so that the changed level is what stops it.
        screen.DTAGrid->resultsModel().setObservation(0, QStringLiteral("99"));
        // A picture of all rows in the three tables a save would write. Comparing it afterwards
        // also finds a save that stopped halfway.
        const QStringList before = tableRows(f.db, {QStringLiteral("artestentmst"), QStringLiteral("artestentdet"),
                                                    QStringLiteral("testreqgen")});
        Db& reg = session().registry();
        if (change == QStringLiteral("raised")) {
            // A second login as administrator raises the level in the registry but also in the
            // session; the next line puts the session back to what the analyst's own login had
            // read.
            TRY_DB(logInUser(QStringLiteral("MEERA"), kLevelAdmin));
            session().loginLevel = kLevelUser1; // his session still says what his login read
        } else {
            // Someone else has to delete MEERA, so an administrator is needed as the actor. He is
            // added only if he is not yet there, since the registry may already have him.
            if (!userIds(reg).contains(QStringLiteral("BOSS")))
                TRY_DB(addUser(reg, QStringLiteral("BOSS"), QStringLiteral("bosspw"), userTypeFor(kLevelAdmin)));
            UserWrite w;
            TRY_DB(w = deleteUser(reg, Actor(QStringLiteral("BOSS")), QStringLiteral("MEERA")));
            QVERIFY2(w.done(), qPrintable(w.message));
        }
        Msg::clearShown();
        // The queued yes answers make sure that a question left unanswered is not the reason why
        // the save returns false.
        Msg::queueReplies({true, true, true});
        QVERIFY(!screen.saveReport());
        // Only the start of the message is compared, so its later wording can change without
        // touching this test.
        QVERIFY2(Msg::lastText().startsWith(said), qPrintable(Msg::lastText()));
        QCOMPARE(tableRows(f.db, {QStringLiteral("artestentmst"), QStringLiteral("artestentdet"), QStringLiteral("testreqgen")}),
                 before);
    }

    // The chooser refuses a second opening with the screen's message.
    void secondOpeningRefused()
    {
        Fixture f(QStringLiteral("sqlite"));
        // The registry is shared by the whole program, so it is emptied first: what is available
        // afterwards comes from registerQcAnalysisScreens() alone.
        Screens::clearRegistrations();
        registerQcAnalysisScreens();
        QVERIFY(Screens::available(QStringLiteral("AnalyticalTestReport")));
        // With no instance open, the refusal text is empty, which means the screen may be opened.
        // The same question gives the message once instance() has made one.
        QVERIFY(Screens::refusalOfSecondOpening(QStringLiteral("AnalyticalTestReport")).isEmpty());
        QVERIFY(Screens::instance(QStringLiteral("AnalyticalTestReport")));
        QCOMPARE(Screens::refusalOfSecondOpening(QStringLiteral("AnalyticalTestReport")), ArWorkLists::kAlreadyOpenMessage);
    }
};

QTEST_MAIN(TstAnalyticalReportScreen)
#include "tst_analytical_report_screen.moc"
