/*
 * Drives the three-step test request form through its widgets and checks the result both on screen
 * and in the tables. A test with a backend row builds a Plant, which opens a catalog, puts it into
 * the global session and inserts masters, one receipt line and six requests. The form is then
 * opened through the division chooser or by a direct key. Because the session and the open-screen
 * registry are shared, the Plant must exist before the form, and a form is deleted and settled
 * before the next mode is opened. The printing tests at the end need no catalog and work from a
 * fixed print record and the site text file.
 */
#include "ReadBack.h"
#include "TestSupport.h"
#include "frame/DivisionChooser.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/SitePrintTexts.h"
#include "platform/DataFolder.h"
#include "qc_requests/TestRequest.h"
#include "qc_requests/TestRequestPrint.h"
#include "qc_requests/QcRequestScreens.h"
#include "qc_requests/ThreeStepRequestStore.h"
#include "qc_requests/ThreeStepSave.h"
#include "catalog/LotStore.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

// The receipt line, the requests and the keys handed to showThreeStepRequest all carry this code,
// so changing it in one place alone would make lookups miss.
const QString kSite = QStringLiteral("001");

// The financial year runs from April to March and is named by its first calendar year: 15 February
// 2025 gives 2024, 1 April 2025 gives 2025.
int firstYearOfToday()
{
    const QDate t = QDate::currentDate();
    return t.month() >= 4 ? t.year() : t.year() - 1;
}

// A plant at site 001 logged in for this financial year, with the masters, one receipt line still
// waiting for its test request, and three-step requests of division PH:
//   this calendar year, RM: 1, 15 and 16 sent for testing (A.R. placeholder), 2 decided (approved,
//   A.R. "AR/0002"), 3 decided and transferred; last calendar year, RM 7 decided and transferred.
struct Plant {
    // The firm is built in the initialiser list, before the body asks it for the catalog. Its year
    // text spans two calendar years, for example "2024-2025".
    explicit Plant(const QString& backend)
        : firm(backend, QStringLiteral("PLNT"),
               QStringLiteral("%1-%2").arg(firstYearOfToday()).arg(firstYearOfToday() + 1))
    {
        // This is the global session, not a copy. Whatever is set here is what the form, the
        // stores and the db() helper see for the rest of the test.
        Session& s = session();
        s.catalogDb = firm.openCatalog();
        s.firm.siteCode = kSite;
        s.firm.firmName = QStringLiteral("TAREX CHEMICALS");
        // The session's division differs from PH, the division of the receipt and the requests, so
        // a form showing PH must have got it from the chooser or the key.
        s.firm.divCd = QStringLiteral("AL");
        const int y = firstYearOfToday();
        s.curYear = firm.years;
        // Two digits for each year, padded with zero: 2024 gives "2425" and 2009 gives "0910". The
        // receipt rows store this as a number in AcYr.
        s.yearCode = QStringLiteral("%1%2").arg(y % 100, 2, 10, QLatin1Char('0')).arg((y + 1) % 100, 2, 10, QLatin1Char('0'));
        // The calendar year, which differs from the financial year's first year from January to
        // March. In February 2025 it is 2025 while yearCode is "2425". Requests are keyed by this
        // one.
        s.serverYear = QDate::currentDate().year();
        logInUser(QStringLiteral("STORES"), QStringLiteral("ADMIN"));
        Db& db = *s.catalogDb;
        db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('EX', 'EXPORT'), ('PH', 'PHARMA')"));
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, DAct) VALUES ('0000001', 'DPUR', 'ACME CHEMICALS', 0)"));
        // TestWeight 0.25 is the sample quantity proposed when the pending line is picked, and it
        // explains the stock of 39.75 checked after the transfer.
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, IPack, IUnit, OPack, OUnit, TestWeight, DAct) VALUES "
                               "('RM0001', 'CITRIC ACID', 'RM', 'KG', 25, 'DRUM', 4, 0.25, 0)"));
        db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (5, 'ALPHA MFG')"));
        db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF')"));
        db.exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (102, 1, 'IP'), (102, 2, 'BP')"));

        // The receipt line waiting for its request (note 12, supplier's bill INV-77).
        const QDate today = QDate::currentDate();
        // The header must agree with the line below in DivCD, bill type, AcYr, TrnType, VRNo and
        // DepCD, since the view joins on all six. The bill date lies two days back so that it can
        // be told from the receipt date.
        db.exec(QStringLiteral("INSERT INTO PurMPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, BillNo, BillDt, Accode, BillType, DepCD) "
                               "VALUES (10, 'PH', ?, 12, ?, 'INV-77', ?, '0000001', 'RM', ?)"),
                {s.yearCode.toInt(), today, today.addDays(-2), kSite});
        // altlock 0 is what keeps the line in the pending view. Rate 12.5 and LPRate 12.75 differ
        // on purpose: the view gives LPRate out as Rate and Rate as grrate, so a mix-up of the two
        // shows in the form's rate field.
        db.exec(QStringLiteral("INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, MfgCD, PartyCD, "
                               "Batch, Exp, Mfg, Rate, LPRate, DQty, Qty, SRNNo, SRNDt, smpno, smpdt, ARNo, ARDt, Remark, "
                               "LblReq, altlock) VALUES ('PH', ?, 10, ?, 12, 'RM', 1, 'RM0001', 5, 1, 'B100', '12/2027', "
                               "'01/2025', 12.5, 12.75, 40, 40, 12, ?, 0, ?, 'RM/0', ?, '4 DRUMS', 3, 0)"),
                {kSite, s.yearCode.toInt(), today, today, today});
        // The view is created only when the name is found neither as a table nor by its columns,
        // so a backend that already has it keeps its own. Header and line are joined strictly, but
        // the masters with LEFT JOIN, so a line with a missing material or supplier would still be
        // listed, with empty names.
        if (!db.hasTable(QStringLiteral("TReqInwView")) && db.columns(QStringLiteral("TReqInwView")).isEmpty())
            db.exec(QStringLiteral(
                "CREATE VIEW TReqInwView AS SELECT D.DivCD AS divcd, D.billtype AS billtype, D.VRNo AS vrno, "
                "M.VRDate AS vrdate, D.SRNNo AS srnno, D.SRNDt AS srndt, M.BillNo AS BillNo, M.BillDt AS BillDt, "
                "D.smpno AS smpno, D.smpdt AS smpdt, D.ARNo AS arno, D.ARDt AS ardt, M.Accode AS accode, A.Name AS Name, "
                "D.ItmCD AS itmcd, I.ItmNM AS ItmNm, I.IPack AS IPack, I.IUnit AS IUnit, I.OPack AS OPack, "
                "I.OUnit AS OUnit, D.MfgCD AS mfgcd, G.MfgNM AS MfgNM, D.PartyCD AS partycd, P.partynm AS PartyNM, "
                "D.Batch AS Batch, D.Mfg AS Mfg, D.Exp AS Exp, D.Qty AS Qty, I.TestWeight AS testweight, "
                "D.Remark AS Remark, D.Rate AS grrate, D.LPRate AS Rate, D.LblReq AS lblreq "
                "FROM PurDPlnt D JOIN PurMPlnt M ON M.DivCD = D.DivCD AND M.BillType = D.billtype AND M.AcYr = D.AcYr "
                "AND M.TrnType = D.TrnType AND M.VRNo = D.VRNo AND M.DepCD = D.DepCD "
                "LEFT JOIN MstItem I ON I.ItmCD = D.ItmCD LEFT JOIN MstAc A ON A.Accode = M.Accode "
                "LEFT JOIN MstOrgMfg G ON G.MfgCD = D.MfgCD LEFT JOIN mstthirdparty P ON P.partycd = D.PartyCD "
                "WHERE D.altlock = 0"));

        // Requests count their years by calendar, so the current year is taken from the session
        // and not from firstYearOfToday().
        const int cy = s.serverYear;
        request(cy, 1, QStringLiteral("RM/0"), QStringLiteral("U-Material Undertest"), 0);
        request(cy, 15, QStringLiteral("RM/0"), QStringLiteral("U-Material Undertest"), 0);
        request(cy, 16, QStringLiteral("RM/0"), QStringLiteral("U-Material Undertest"), 0);
        request(cy, 2, QStringLiteral("AR/0002"), QStringLiteral("A-Material Approved"), 0);
        request(cy, 3, QStringLiteral("AR/0003"), QStringLiteral("R-Material Rejected"), 1);
        // Shares division, site and bill type with the others and differs in its year, which makes
        // it the row to test access across years with.
        request(cy - 1, 7, QStringLiteral("AR/0007"), QStringLiteral("A-Material Approved"), 1);
    }
    // The body runs before the firm member is destroyed, so the form goes while its catalog still
    // exists. Deleting a null pointer does nothing, so a test that has already closed the form
    // ends cleanly too.
    ~Plant()
    {
        delete Screens::openInstance(QStringLiteral("TestRequest"));
        settle();
    }
    // Inserts one request whose texts and dates follow from its number and year, so that a test
    // can tell which row was loaded. Sample 15 gets batch B15, reference INV-15 and receipt number
    // 115. It is dated 20 March, with the A.R. date on the 25th, the receipt on the 17th and the
    // reference on the 16th. The material, supplier and quantities are the same for all requests.
    void request(int year, int sample, const QString& arNo, const QString& status, int transferred)
    {
        const QDate smp = QDate(year, 3, 20);
        db().exec(QStringLiteral("INSERT INTO testreq (DepCD, TrnType, DivCD, AcYr, billtype, smpno, smpdt, arno, ardt, srnno, "
                                 "srndt, refno, refdt, Accode, ItmCD, mfgcd, partycd, batch, exp, mfg, qty, crqty, sqty, "
                                 "assay, lodwat, extra, remark, matstatus, trlock, StrToQcQa, SendBy, QcQaToStr, TestBy, "
                                 "Add_By, Add_Dt, grrate, rate, lblreq, armstno, testtype) VALUES (?, 22, 'PH', ?, 'RM', ?, "
                                 "?, ?, ?, ?, ?, ?, ?, '0000001', 'RM0001', 5, 1, ?, '12/2027', '01/2025', 40, 1, 0.5, "
                                 "99.5, 0.25, 0, 'DRUMS', ?, ?, 'ASSAY AND LOD', 'RAMESH', '', '', 'STORES', "
                                 "'20/03/2024 10:00', 12.5, 12.75, 3, ' 0', 'IP')"),
                  {kSite, year, sample, smp, arNo, smp.addDays(5), 100 + sample, smp.addDays(-3),
                   QStringLiteral("INV-%1").arg(sample), smp.addDays(-4), QStringLiteral("B%1").arg(sample), status,
                   transferred});
    }
    // Reads the pointer from the session at each call, so it is usable only once the constructor
    // has stored the catalog there.
    Db& db() { return *session().catalogDb; }
    RegisteredFirm firm;
};

// Opens the form as the (hidden) menu item would: the chooser with the mode word, then division PH.
TestRequest* openThroughChooser(const QString& modeWord)
{
    session().allRights = true; // opened by a user who holds the (hidden) menu item
    // The chooser may come back null. The null is passed on, and callers check the result with
    // QVERIFY before they touch the form.
    PlntEnt* chooser = PlntEnt::open(modeWord, nullptr, false);
    if (!chooser)
        return nullptr;
    // Matches on the start of the text because the entries carry the division name after the code,
    // as in "PH-PHARMA". There is no break, so the last match would win.
    for (int i = 0; i < chooser->LstDivCD->count(); ++i)
        if (chooser->LstDivCD->item(i)->text().startsWith(QStringLiteral("PH")))
            chooser->LstDivCD->setCurrentRow(i);
    // The Return key takes the selected division and leads to the form, so the row has to be set
    // first.
    QTest::keyClick(chooser->LstDivCD, Qt::Key_Return);
    // The cast gives null both when no form is registered under this name and when the registered
    // window is of another type.
    return qobject_cast<TestRequest*>(Screens::openInstance(QStringLiteral("TestRequest")));
}

// Joins the numbers in list order, so comparing with "1,15,16" checks the order as well as the
// content. An empty list gives an empty text, while a pending line appears as "0".
QString sampleNumbers(const TestRequest& f)
{
    QStringList out;
    for (const auto& r : f.listModel().rows())
        out.append(r.sampleNo);
    return out.join(QLatin1Char(','));
}

// Gives one letter per column from 3 to 8. "SS----" means 3 and 4 are shown and 5 to 8 hidden,
// "----SS" that only 7 and 8 of them are shown.
QString columnsShown(const TestRequest& f)
{
    QString out;
    for (int c = 3; c <= 8; ++c)
        out += f.OGrid->isColumnHidden(c) ? QLatin1Char('-') : QLatin1Char('S');
    return out;
}

// Composite widgets such as a date edit may hand the focus to an inner line edit, so a focused
// descendant counts as well. With no focused widget the answer is false.
bool inside(QWidget* w)
{
    QWidget* f = QApplication::focusWidget();
    return f == w || (f && w->isAncestorOf(f));
}

// Replaces the whole file. The QFile closes when the function returns, so the text is on disk
// before the caller prints. A failing QVERIFY leaves only this helper; the calling test runs on
// with the failure recorded.
void writeSiteTexts(const QString& text)
{
    QFile f(sitePrintTextsFile());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    f.write(text.toUtf8());
}

// Uses fixed dates instead of today's, so the printed texts such as "20/03/2024" are known in
// advance. Only the site varies, and it selects the title and address lines.
TestRequestPrint samplePrint(const QString& site)
{
    TestRequestPrint p;
    p.siteCode = site;
    p.firmName = QStringLiteral("TAREX CHEMICALS");
    p.materialName = QStringLiteral("CITRIC ACID MONOHYDRATE");
    p.batch = QStringLiteral("B100");
    p.sampleNo = QStringLiteral("15");
    p.sampleDate = QDate(2024, 3, 20);
    p.manufacturerName = QStringLiteral("ALPHA MFG");
    p.mfg = QStringLiteral("01/2025");
    p.exp = QStringLiteral("12/2027");
    p.supplierName = QStringLiteral("ACME CHEMICALS");
    p.qty = 40;
    p.pack = QStringLiteral("KG");
    p.sampleQty = 0.25;
    p.srnNo = QStringLiteral("12");
    p.srnDate = QDate(2024, 3, 17);
    p.refNo = QStringLiteral("INV-77");
    p.refDate = QDate(2024, 3, 16);
    p.toBeTestedFor = QStringLiteral("ASSAY AND LOD");
    p.sentBy = QStringLiteral("RAMESH");
    return p;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named with _data first to fill the rows
// for its partner. Tests that need a catalog build their own Plant for each row, so they don't
// depend on what another test saved.
class TstThreeStepRequest : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Runs once before all tests. Scripted messages let a test queue its answers and read the
    // texts, and the screens have to be registered before the chooser can open one.
    void initTestCase()
    {
        Msg::setScripted(true);
        registerQcRequestScreens();
    }
    // Qt Test calls this before each data row. Checks that expect an empty last message depend on
    // it, since the shown messages are kept globally.
    void init() { Msg::clearShown(); }

    // Each mode word opens the form in its mode; the list, its title and columns 3 to 8 follow the
    // mode and the list switch; Modify stays disabled.
    void listsByModeAndSwitch_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("modeWord");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("samples");
        QTest::addColumn<QString>("columns"); // columns 3 to 8: S shown, - hidden
        // Six cases for each backend, so a failing row names both the database and the mode.
        for (const QString& b : backends()) {
            // Returns a pointer because QTestData can't be copied; the row itself stays in Qt's
            // table. The callers dereference it to stream the values in the order of the columns
            // above.
            const auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + QStringLiteral(" ") + QLatin1String(name))); };
            *row("T pending") << b << "TREQENT" << false << "T" << "Test Request Generation"
                              << "List of material pending for testing" << "0" << "SS----";
            *row("T sent") << b << "TREQENT" << true << "T" << "Test Request Generation"
                           << "List of material sent for testing" << "1,15,16" << "----SS";
            *row("Q came") << b << "TQCENT" << false << "Q" << "Test Request QC Entry"
                           << "List of material came for testing" << "1,15,16" << "----SS";
            *row("Q sent") << b << "TQCENT" << true << "Q" << "Test Request QC Entry"
                           << "List of material sent for further process" << "2" << "----SS";
            *row("A off") << b << "AMATENT" << false << "A" << "Approved Material Stock Transfer"
                          << "List of material came for further process" << "2" << "----SS";
            *row("A on") << b << "AMATENT" << true << "A" << "Approved Material Stock Transfer"
                         << "List of material came for further process" << "2" << "----SS";
        }
    }
    // Checks everything that depends on the mode in a single pass, with the switch moved before
    // the list is read.
    void listsByModeAndSwitch()
    {
        QFETCH(QString, backend);
        QFETCH(QString, modeWord);
        QFETCH(bool, switchOn);
        QFETCH(QString, mode);
        QFETCH(QString, heading);
        QFETCH(QString, display);
        QFETCH(QString, samples);
        QFETCH(QString, columns);
        Plant plant(backend);
        TestRequest* f = openThroughChooser(modeWord);
        QVERIFY(f);
        QCOMPARE(f->mode(), mode);
        QCOMPARE(f->LblHead->text(), heading);
        QCOMPARE(f->windowTitle(), QStringLiteral("Test Request - PHARMA"));
        QCOMPARE(f->CmbDivCD->currentText(), QStringLiteral("PH"));
        // Counts hidden columns too. columnsShown() addresses columns by index, so an inserted
        // column would shift its result.
        QCOMPARE(f->listModel().columnCount(), 43);
        // A new form starts with the switch off, so one toggle is enough to reach the other list.
        if (switchOn)
            f->toggleList();
        QCOMPARE(f->CmdList->text(), switchOn ? QStringLiteral("&List Off") : QStringLiteral("&List On"));
        QCOMPARE(f->LblDisplay->text(), display);
        QCOMPARE(sampleNumbers(*f), samples);
        QCOMPARE(columnsShown(*f), columns);
        // "1,15,16" splits into three parts, so four rows are expected. Splitting an empty text
        // also gives one part, so this formula would not suit a case with an empty list.
        QCOMPARE(f->listModel().rowCount(), int(samples.split(QLatin1Char(',')).size()) + 1); // the empty last row
        QVERIFY(!f->CmdModify->isEnabled());
        // 16 is the highest sample number of this calendar year in the seeded rows; the next
        // request saved becomes 17.
        if (mode == QStringLiteral("T"))
            QCOMPARE(f->LblLast->text(), QStringLiteral("16"));
    }

    // Without a mode (the ledger's road) the form lists nothing; the direct call opens a request of
    // last calendar year read-only, which the typed find cannot reach.
    void directCallOpensOtherYear_data() { addBackendRows(); }
    void directCallOpensOtherYear()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        const int lastYear = session().serverYear - 1;
        // The key is made of division, site, calendar year, bill type and sample number, and all
        // five are needed to name one request.
        TestRequest* f = showThreeStepRequest({QStringLiteral("PH"), kSite, lastYear, QStringLiteral("RM"), 7});
        QVERIFY(f);
        QCOMPARE(f->mode(), QString());
        QCOMPARE(f->listModel().rows().size(), 0);
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("7"));
        QCOMPARE(f->LblARNo->text(), QStringLiteral("AR/0007"));
        QCOMPARE(f->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        QCOMPARE(f->DtpSMPDt->date(), QDate(lastYear, 3, 20));
        QCOMPARE(f->requestYear(), QString::number(lastYear));
        // A request opened by key can be viewed and printed, but not saved or modified.
        QVERIFY(!f->CmdSave->isEnabled());
        QVERIFY(!f->CmdModify->isEnabled());
        QVERIFY(f->CmdView->isEnabled());
        // The typed find looks in this calendar year only.
        QVERIFY(!f->find(QStringLiteral("AR/0007")));
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
        // A key that is not in the catalog opens nothing.
        Msg::clearShown();
        // Only the bill type differs from the key that worked above. The messages are cleared
        // first because the failed find left the same text behind, which would satisfy the next
        // check by itself.
        QVERIFY(!showThreeStepRequest({QStringLiteral("PH"), kSite, lastYear, QStringLiteral("PM"), 7}));
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
    }

    // The ledger's drill-down while the form is open with a picked line: the request opens in a
    // window of its own, and the open form keeps its mode, division and line.
    void openFormKeepsItsEntry_data() { addBackendRows(); }
    void openFormKeepsItsEntry()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        TestRequest* f = openThroughChooser(QStringLiteral("TREQENT"));
        QVERIFY(f);
        // Picking the line puts an unsaved entry into the form, which is what the second window
        // must not disturb.
        f->pickRow(0);
        QCOMPARE(f->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        const int lastYear = session().serverYear - 1;
        TestRequest* shown = showThreeStepRequest({QStringLiteral("PH"), kSite, lastYear, QStringLiteral("RM"), 7});
        QVERIFY(shown);
        QVERIFY(shown != f);
        QCOMPARE(shown->LblSMPNo->text(), QStringLiteral("7"));
        QVERIFY(!shown->CmdSave->isEnabled());
        QCOMPARE(f->mode(), QStringLiteral("T"));
        QCOMPARE(f->CmbDivCD->currentText(), QStringLiteral("PH"));
        QCOMPARE(f->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        // Still "0", the number of the pending line. A 7 here would mean that the drill-down had
        // loaded its request into this form.
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("0"));
        shown->close();

        // Another division handed over asks first: No keeps everything, Yes empties the form.
        Msg::clearShown();
        // One queued reply answers one question, so it is queued right before the call that asks.
        Msg::queueReplies({false});
        QVERIFY(!f->acceptsDivision(QStringLiteral("EX-EXPORT"), QStringLiteral("T")));
        QCOMPARE(Msg::lastText(), leaveEntryQuestion(QStringLiteral("EX-EXPORT")));
        QCOMPARE(f->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        QVERIFY(f->acceptsDivision(QStringLiteral("PH-PHARMA"), QStringLiteral("T"))); // its own: no question
        // Had the call for the form's own division asked something, the message would have come
        // without a queued reply, which is why this one is queued only now.
        Msg::queueReplies({true});
        QVERIFY(f->acceptsDivision(QStringLiteral("EX-EXPORT"), QStringLiteral("T")));
        QVERIFY(f->TxtIName->text().isEmpty());
    }

    // Find: by sample number in mode T (">>" then looks for the next sample), by A.R. number in
    // the other modes; a typed text is a bound value.
    void find_data() { addBackendRows(); }
    // Goes through the find box with real key presses once, then calls find() directly for the
    // remaining cases.
    void find()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        TestRequest* f = openThroughChooser(QStringLiteral("TREQENT"));
        QVERIFY(f);
        f->showFind();
        QVERIFY(f->FraFind->isVisible());
        QTest::keyClicks(f->TxtNo, QStringLiteral("15"));
        QTest::keyClick(f->TxtNo, Qt::Key_Return);
        QVERIFY(!f->FraFind->isVisible());
        QCOMPARE(f->TxtNo->text(), QString());
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("15"));
        QCOMPARE(f->TxtBatch->text(), QStringLiteral("B15"));
        QCOMPARE(f->LblRefNo->text(), QStringLiteral("INV-15"));
        QCOMPARE(f->CmbMfg->currentText(), QStringLiteral("ALPHA MFG"));
        // The stored sample quantity of the request, not the material's test weight of 0.25, which
        // is proposed only for a pending line.
        QCOMPARE(f->TxtSQty->text(), QStringLiteral("0.5"));
        QCOMPARE(f->TxtAssay->text(), QStringLiteral("99.5"));
        QCOMPARE(f->TxtStrToQcQa->text(), QStringLiteral("ASSAY AND LOD"));
        QVERIFY(!f->CmdSave->isEnabled());
        QVERIFY(f->CmdView->isEnabled());
        // Steps by sample number from 15 to 16 and back, both of which exist this year.
        QVERIFY(f->stepNext());
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("16"));
        QVERIFY(f->stepPrevious());
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("15"));
        QVERIFY(!f->find(QStringLiteral("99")));
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("15")); // nothing changed

        // The old form has to be gone before the chooser is used again, so that the lookup of the
        // open instance returns the new form in its new mode.
        delete f;
        settle();
        f = openThroughChooser(QStringLiteral("TQCENT"));
        QVERIFY(f);
        QVERIFY(f->find(QStringLiteral("AR/0002")));
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("2"));
        QCOMPARE(f->CmbMatSta->currentText(), QStringLiteral("A-Material Approved"));
        Msg::clearShown();
        QVERIFY(!f->find(QStringLiteral("15"))); // a sample number is no A.R. number in mode Q
        // Placed directly into the statement, this text would make the condition true for every
        // row. As a bound value it is compared as a whole and equals no A.R. number.
        QVERIFY(!f->find(QStringLiteral("AR/0002' OR '1'='1")));
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
        // ">>" in mode Q types the next number with its leading blank and looks it up as an A.R. number.
        QVERIFY(f->find(QStringLiteral("AR/0002")));
        // Sample 3 does exist, but the step from sample 2 searches for " 3" among the A.R.
        // numbers, where that request is stored as "AR/0003". So nothing is found.
        QVERIFY(!f->stepNext());
    }

    // A pick fills the fields and places the cursor by mode; a pick from the done list disables
    // Save, the same request picked from the working list leaves it enabled.
    void pick_data() { addBackendRows(); }
    void pick()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        TestRequest* f = openThroughChooser(QStringLiteral("TREQENT"));
        QVERIFY(f);
        // The focus checks below need an active window, since QApplication reports no focus widget
        // for an inactive application.
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->pickRow(0); // the pending receipt line
        QCOMPARE(f->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        QCOMPARE(f->TxtName->text(), QStringLiteral("ACME CHEMICALS"));
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("0"));
        QCOMPARE(f->LblSRNNo->text(), QStringLiteral("12"));
        QCOMPARE(f->LblRefNo->text(), QStringLiteral("INV-77"));
        QCOMPARE(f->DtpRefDt->date(), QDate::currentDate().addDays(-2));
        QCOMPARE(f->TxtSQty->text(), QStringLiteral("0.25")); // the material's test weight
        QCOMPARE(f->TxtQty->text(), QStringLiteral("40.0"));
        QCOMPARE(f->TxtPack->text(), QStringLiteral("KG"));
        QCOMPARE(f->TxtOPack->text(), QStringLiteral("DRUM"));
        // Taken from LPRate of the receipt line; 12.5 would be its Rate.
        QCOMPARE(f->TxtRate->text(), QStringLiteral("12.75"));
        QCOMPARE(f->TxtCPPrnDes->text(), QStringLiteral("4 DRUMS"));
        QCOMPARE(f->TxtLblReq->text(), QStringLiteral("3"));
        QCOMPARE(f->CmbTestType->currentText(), QStringLiteral("IP"));
        QCOMPARE(f->CmbMatSta->currentText(), QStringLiteral("U-Material Undertest"));
        QCOMPARE(f->CmbParty->currentText(), QStringLiteral("SELF"));
        // Matches the transaction type 10 of the receipt line. The seeded requests are stored with
        // type 22.
        QCOMPARE(f->sourceKind(), 10);
        // Mode T starts at the sample date, mode Q at the A.R. date and mode A at Save, each being
        // the first thing to deal with in that step.
        QVERIFY(inside(f->DtpSMPDt));
        QVERIFY(f->CmdSave->isEnabled());
        QVERIFY(!f->CmdModify->isEnabled());
        // The print record is what the form shows.
        const TestRequestFields printed = testRequestFields(f->printRecord());
        QCOMPARE(printed.LblQty, QStringLiteral("40.0 KG"));
        QCOMPARE(printed.LblIName, QStringLiteral("CITRIC ACID"));
        QCOMPARE(printed.LblSMPNo, QStringLiteral("0"));

        // The list now holds samples 1, 15 and 16, so index 1 is sample 15.
        f->toggleList(); // what mode T has sent for testing
        f->pickRow(1);   // sample 15
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("15"));
        QVERIFY(!f->CmdSave->isEnabled());
        QVERIFY(!f->CmdModify->isEnabled());
        QVERIFY(f->CmdView->isEnabled());
        // view() returns while the preview is still open, so the test can check its name and close
        // it before the form is deleted.
        QPrintPreviewDialog* preview = f->view();
        QVERIFY(preview);
        QCOMPARE(preview->objectName(), QStringLiteral("TRPrnLS"));
        preview->close();
        delete f;
        settle();

        f = openThroughChooser(QStringLiteral("TQCENT"));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        // The same request that was locked against saving when picked in mode T. Here it is work
        // still to be done, so Save stays enabled.
        f->pickRow(1); // sample 15 from the working list
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("15"));
        QCOMPARE(f->LblARNo->text(), QStringLiteral("RM/0"));
        QVERIFY(inside(f->DtpARDt));
        QVERIFY(f->CmdSave->isEnabled());
        QVERIFY(!f->CmbTestType->isEnabled()); // a sampled request keeps its test type
        QVERIFY(!f->TxtAssay->isReadOnly());
        QVERIFY(f->TxtStrToQcQa->isReadOnly());
        delete f;
        settle();

        f = openThroughChooser(QStringLiteral("AMATENT"));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->pickRow(0); // sample 2, decided
        QCOMPARE(f->LblARNo->text(), QStringLiteral("AR/0002"));
        QCOMPARE(f->requestYear(), QString::number(session().serverYear));
        QVERIFY(inside(f->CmdSave));
        // The heading row or the empty last row picks nothing.
        f->pickRow(1);
        QCOMPARE(f->LblARNo->text(), QStringLiteral("AR/0002"));
    }

    // The three steps through the screen: Save of mode T requests the pending line (sample 17 of the
    // year) and refills the list; Save of mode Q refuses a status still under test, then asks for the
    // A.R. number in its box (typed upper case), Enter records it; Save of mode A transfers it, and a
    // second transfer is refused with a message.
    void stepsThroughTheScreen_data() { addBackendRows(); }
    void stepsThroughTheScreen()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        // Finds the list position of a sample, or -1 when it isn't listed. It is looked up anew
        // after each save because the list may have been refilled.
        const auto rowOf = [](TestRequest* f, const QString& sample) {
            const auto rows = f->listModel().rows();
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i].sampleNo == sample)
                    return i;
            return -1;
        };
        // Reads one column of the request with number 17 straight from the table. The column name
        // is put into the text because names can't be bound, and trimming lets values from
        // space-padded columns compare equal.
        const auto request = [&](const QString& column) {
            return plant.db()
                .scalar(QStringLiteral("SELECT %1 FROM testreq WHERE smpno = 17 AND AcYr = ?").arg(column),
                        {session().serverYear})
                .toString()
                .trimmed();
        };
        const QDate today = QDate::currentDate();
        // The received line's lot, untested.
        TRY_DB(LotStore(plant.db(), kSite)
                   .receive({LotPosting{{kSite, QStringLiteral("RM0001"), 5, QStringLiteral("B100"), QStringLiteral("12/2027"),
                                         QStringLiteral("01/2025"), 12, today, QStringLiteral("RM/0"), today},
                                        {},
                                        40}}));
        TestRequest* f = openThroughChooser(QStringLiteral("TREQENT"));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->pickRow(0);
        // Fills in a value the receipt line doesn't have, so finding it in the table shows that
        // the save took it from the screen.
        f->TxtSendBy->setText(QStringLiteral("RAMESH"));
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        // No message at all, which relies on the messages having been cleared in init().
        QCOMPARE(Msg::lastText(), QString());
        QCOMPARE(request(QStringLiteral("sendby")), QStringLiteral("RAMESH"));
        QCOMPARE(request(QStringLiteral("sqty")).toDouble(), 0.25);
        // Setting altlock to 1 is what takes the line out of the pending view, as the view selects
        // altlock 0. The empty list checked below follows from it.
        QCOMPARE(plant.db().scalar(QStringLiteral("SELECT altlock FROM PurDPlnt WHERE VRNo = 12")).toInt(), 1);
        // One more than 16, the highest number of the year. The label keeps the new number
        // although the other fields are cleared.
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("17"));
        QCOMPARE(f->TxtICode->text(), QString()); // cleared
        QCOMPARE(sampleNumbers(*f), QString());   // nothing pending any more
        delete f;
        settle();

        f = openThroughChooser(QStringLiteral("TQCENT"));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->pickRow(rowOf(f, QStringLiteral("17")));
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        // The picked request still carries "U-Material Undertest", so Save stops before the A.R.
        // box appears.
        QCOMPARE(Msg::lastText(), kSelectStatusMessage);
        QVERIFY(f->FraARNo->isHidden());
        f->CmbMatSta->setCurrentIndex(f->CmbMatSta->findText(QStringLiteral("A-Material Approved")));
        f->TxtAssay->setText(QStringLiteral("99.40"));
        // With a status chosen, this Save opens the A.R. box and puts the cursor there; the number
        // typed next completes the step.
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QVERIFY(f->FraARNo->isVisible());
        QVERIFY(inside(f->TxtARNo));
        QTest::keyClicks(f->TxtARNo, QStringLiteral("ar/0017"));
        QCOMPARE(f->TxtARNo->text(), QStringLiteral("AR/0017"));
        QTest::keyClick(f->TxtARNo, Qt::Key_Return);
        QCOMPARE(request(QStringLiteral("arno")), QStringLiteral("AR/0017"));
        QCOMPARE(request(QStringLiteral("matstatus")), QStringLiteral("A-Material Approved"));
        // Compared as a number, since "99.40" typed on the screen may come back without its last
        // zero.
        QCOMPARE(request(QStringLiteral("assay")).toDouble(), 99.4);
        QCOMPARE(f->LblARNo->text(), QStringLiteral("AR/0017"));
        QVERIFY(f->FraARNo->isHidden());
        // Once decided, the request no longer belongs to the working list of mode Q, so the search
        // gives -1.
        QCOMPARE(rowOf(f, QStringLiteral("17")), -1);
        delete f;
        settle();

        f = openThroughChooser(QStringLiteral("AMATENT"));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        const int row = rowOf(f, QStringLiteral("17"));
        f->pickRow(row);
        // The message about the status from mode Q is still the last one and would spoil the check
        // for no message below.
        Msg::clearShown();
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QString());
        QCOMPARE(request(QStringLiteral("trlock")).toInt(), 1);
        // The lot was received with 40, and the sample of 0.25 has been taken from it: 40 - 0.25 =
        // 39.75.
        QCOMPARE(plant.db().scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE Batch = 'B100'")).toDouble(), 39.75);
        f->pickRow(rowOf(f, QStringLiteral("17")));
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), kAlreadyTransferredMessage);
    }

    // The sample date must lie in the financial year, both ends included; Close asks first.
    void sampleDateAndClose_data() { addBackendRows(); }
    void sampleDateAndClose()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        TestRequest* f = openThroughChooser(QStringLiteral("TREQENT"));
        QVERIFY(f);
        const int y = firstYearOfToday();
        // The last day still allowed. For a financial year starting in 2024 this is 31 March 2025.
        f->DtpSMPDt->setDate(QDate(y + 1, 3, 31));
        QVERIFY(f->checkSampleDate());
        // A valid date has to pass without any message, not just return true.
        QVERIFY(Msg::shown().isEmpty());
        f->window()->activateWindow();
        // hasFocus() is true only in an active window, so the test waits for it before it moves
        // the cursor to the date.
        QVERIFY(QTest::qWaitForWindowActive(f->window()));
        f->DtpSMPDt->setEnabled(true); // as a request picked from the list leaves it
        f->DtpSMPDt->setFocus(Qt::TabFocusReason);
        QVERIFY(f->DtpSMPDt->hasFocus());
        f->DtpSMPDt->setDate(QDate(y + 1, 4, 1)); // stepped past the year's end
        // 1 April is one day past the end, so the check must fail, show the year's limits and put
        // the earlier date back.
        QVERIFY(!f->checkSampleDate());
        QCOMPARE(Msg::lastText(), QStringLiteral("Not Valid Date for Accounting Year selected..\nThe year runs from 01/04/%1 to 31/03/%2.")
                                      .arg(y).arg(y + 1));
        QCOMPARE(f->DtpSMPDt->date(), QDate(y + 1, 3, 31)); // the earlier date, not the server's today

        Msg::queueReplies({false});
        // With the answer No, close() returns false and the form stays registered as open.
        QVERIFY(!f->close());
        QCOMPARE(Msg::lastText(), QStringLiteral("Are You Sure, Entry is Loaded..."));
        QVERIFY(Screens::isOpen(QStringLiteral("TestRequest")));
        Msg::queueReplies({true});
        QVERIFY(f->close());
        // The registry is asked only after settle(), when the closing of the window has been
        // worked through.
        settle();
        QVERIFY(!Screens::isOpen(QStringLiteral("TestRequest")));
    }

    // The pending list statement names its columns and gives the fallbacks for the columns the
    // pending view lacks.
    void pendingStatementFallbacks_data() { addBackendRows(); }
    void pendingStatementFallbacks()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        const QString sql = ThreeStepRequests::pendingStatement(plant.db());
        // With named columns the reading of the rows doesn't depend on the order or number of
        // columns in a backend's view.
        QVERIFY(!sql.contains(QLatin1Char('*')));
        QVERIFY(sql.contains(QStringLiteral("'U-Material Undertest' AS MatStatus")));
        QVERIFY(sql.contains(QStringLiteral("'IP' AS testtype")));
        const auto rows = ThreeStepRequests::list(plant.db(), StepList::Pending, QStringLiteral("PH"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, QStringLiteral("U-Material Undertest"));
        QCOMPARE(rows.first().testType, QStringLiteral("IP"));
        QCOMPARE(rows.first().qty, 40.0);
        // The view created by Plant has no ratio column, so a neutral 1 keeps quantities unchanged
        // when multiplied.
        QCOMPARE(rows.first().convRatio, 1.0);
        // EX exists in the division master but has no receipt, so the filter by division must give
        // an empty list and not the line of PH.
        QVERIFY(ThreeStepRequests::list(plant.db(), StepList::Pending, QStringLiteral("EX")).isEmpty());
    }

    // The printout: two copies per page with the same values at the same places, the division title
    // and address lines of the site's entry, nothing for a site without one.
    void printout_data()
    {
        // The rows vary by site and not by backend, because the print takes its values from
        // samplePrint() and the text file. They cover a full entry, one with a title only and none
        // at all.
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("addresses");
        QTest::newRow("001") << "001" << "(PHARMA DIVISION)" << true;
        QTest::newRow("002") << "002" << "(CAPSULE DIVISION)" << false;
        QTest::newRow("005") << "005" << "" << false;
    }
    void printout()
    {
        QFETCH(QString, site);
        QFETCH(QString, title);
        QFETCH(bool, addresses);
        // One section per site code. Site 002 leaves out both address keys and site 005 has no
        // section, which gives the three cases of the data rows.
        writeSiteTexts(QStringLiteral("; site texts\n[001]\nDivisionTitle=(PHARMA DIVISION)\n"
                                      "PlantAddress=Plot 12, MIDC Pune, Tel. 020-27120000\n"
                                      "HeadOfficeAddress=Regd. Address: 4 Park Street, Mumbai\n\n"
                                      "[002]\nDivisionTitle=(CAPSULE DIVISION)\n"));
        // The site is part of the file name, so the rows don't overwrite each other's output.
        const QString pdf = DataFolder::path(QStringLiteral("tr-%1.pdf").arg(site));
        TRY_DB(writePdf(TRPrnLS(samplePrint(site)), pdf));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        const QString text = pages.first();
        // Both copies are on the same page, so each value must occur exactly twice; one occurrence
        // would mean that a copy lacks it.
        for (const QString& v : {QStringLiteral("TEST REQUEST"), QStringLiteral("CITRIC ACID MONOHYDRATE"),
                                 QStringLiteral("ALPHA MFG"), QStringLiteral("40.0 KG"), QStringLiteral("20/03/2024"),
                                 QStringLiteral("INV-77"), QStringLiteral("ASSAY AND LOD"), QStringLiteral("RAMESH"),
                                 QStringLiteral("F-RMS(XQ)-002-A")})
            QCOMPARE(text.count(v), 2);
        // Both titles are counted for every site. Site 001 expects 2 and 0, site 002 expects 0 and
        // 2, and site 005 expects 0 for both, so a title of the wrong site is noticed.
        QCOMPARE(text.count(QStringLiteral("(PHARMA DIVISION)")), title == QStringLiteral("(PHARMA DIVISION)") ? 2 : 0);
        QCOMPARE(text.count(QStringLiteral("(CAPSULE DIVISION)")), title == QStringLiteral("(CAPSULE DIVISION)") ? 2 : 0);
        QCOMPARE(text.count(QStringLiteral("Plot 12, MIDC Pune")), addresses ? 2 : 0);
        QCOMPARE(text.count(QStringLiteral("Regd. Address: 4 Park Street")), addresses ? 2 : 0);

        // The second copy holds the same words at the same places, 7830 twips (391.5 points) lower.
        const QList<PdfWord> words = pdfWords(pdf);
        QStringList first, second;
        // A twip is a twentieth of a point, and the PDF word boxes are measured in points.
        const double offset = 7830.0 / 20.0;
        // Works out as 28.35 + 391.5 - 5 = 414.85. Words whose top lies below this line on the
        // page belong to the second copy.
        const double split = 28.35 + offset - 5; // below the first copy's frame
        for (const PdfWord& w : words) {
            const bool lower = w.box.top() > split;
            // Moves a word of the second copy up to where its twin should be: a top of 420.5
            // becomes 29. Left and top are then rounded to whole points, so tiny differences in
            // placement don't count.
            const double top = lower ? w.box.top() - offset : w.box.top();
            (lower ? second : first)
                .append(QStringLiteral("%1@%2,%3").arg(w.text).arg(qRound(w.box.left())).arg(qRound(top)));
        }
        // Two empty lists would be equal as well, so the first copy must have a fair number of
        // words before the comparison means anything.
        QVERIFY(first.size() > 40);
        // The words needn't come out of the PDF in the same order for both copies, so both lists
        // are sorted before they are compared.
        first.sort();
        second.sort();
        QCOMPARE(second, first);
    }

    // Without the file, the installation's texts are written with the two division titles.
    void siteTextsDefaults()
    {
        // The printout test leaves its own version of this file behind, with addresses in it, so
        // the file must be removed to get the defaults.
        QFile::remove(sitePrintTextsFile());
        const auto pharma = sitePrintTexts(QStringLiteral("001"));
        QVERIFY(pharma);
        QCOMPARE(pharma->divisionTitle, QStringLiteral("(PHARMA DIVISION)"));
        QCOMPARE(pharma->plantAddress, QString());
        // Asking for one site's texts was enough to write the file; no separate step creates it.
        QVERIFY(QFile::exists(sitePrintTextsFile()));
        QCOMPARE(sitePrintTexts(QStringLiteral("002"))->divisionTitle, QStringLiteral("(CAPSULE DIVISION)"));
        // An unknown or empty site code gives no entry at all, not the texts of some other site.
        QVERIFY(!sitePrintTexts(QStringLiteral("005")));
        QVERIFY(!sitePrintTexts(QString()));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TstThreeStepRequest)
#include "tst_three_step_request.moc"
