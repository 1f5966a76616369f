#include "TestSupport.h"
#include "frame/DivisionChooser.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginYear.h"
#include "frame/PassEntry.h"
#include "catalog/Users.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/MonthYearBox.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "receipt/PlntPurchaseBill.h"
#include "receipt/PlntPurchaseBillGST.h"
#include "receipt/ReceiptEntry.h"
#include "receipt/ReceiptScreens.h"
#include "frame/LookupGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace tarex;
using namespace tarex::test;

namespace {

// The financial year that holds today, as the login would have chosen it.
int firstYearOfToday()
{
    const QDate t = QDate::currentDate();
    return t.month() >= 4 ? t.year() : t.year() - 1;
}

QWidget* focused() { return QApplication::focusWidget(); }
// The cursor is in the control (a date box's own editor counts).
bool inside(QWidget* w) { return focused() == w || (focused() && w->isAncestorOf(focused())); }
void pressEnter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
// Lets the checks made when a box is left run.
void settleChecks() { QCoreApplication::processEvents(); }

// Closes the screen without its questions (a test may leave lines on it).
void closeScreen();

// A registered plant with a catalog of this year on the back end, logged in as an administrator of
// the firm's state 27, with masters and two earlier lots of citric acid.
struct Plant {
    explicit Plant(const QString& backend)
        : firm(backend, QStringLiteral("PLNT"),
               QStringLiteral("%1-%2").arg(firstYearOfToday()).arg(firstYearOfToday() + 1))
    {
        Session& s = session();
        s.catalogDb = firm.openCatalog();
        s.firm.siteCode = QStringLiteral("P01");
        s.firm.stateCd = QStringLiteral("27");
        s.firm.divCd = QStringLiteral("AL");
        const int y = firstYearOfToday();
        s.curYear = firm.years;
        s.yearCode = QStringLiteral("%1%2").arg(y % 100, 2, 10, QLatin1Char('0')).arg((y + 1) % 100, 2, 10, QLatin1Char('0'));
        logInUser(QStringLiteral("STORES"), QStringLiteral("ADMIN"));
        Db& db = *s.catalogDb;
        db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('EX', 'EXPORT'), ('PH', 'PHARMA')"));
        db.exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM) VALUES (1, 'PUNE')"));
        db.exec(QStringLiteral("INSERT INTO MstTrans (TransCD, TransNM) VALUES (4, 'ROAD LINES'), (6, 'AIR CARGO')"));
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, CityCD, StateCD, TransCD, DAct) VALUES "
                               "('0000001', 'DPUR', 'ACME CHEMICALS', 1, '27', 4, 0), "
                               "('0000002', 'DPUR', 'ZENITH EXPORTS', 1, '24', NULL, 0), "
                               "('0000003', 'DINT', 'QC LAB', 1, '27', NULL, 0)"));
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, HSNCode, IPack, OMat, SGst, CGst, IGst, DAct) VALUES "
                               "('RM0001', 'CITRIC ACID', 'RM', '2918', 'KG', 0, 9, 9, 18, 0), "
                               "('RM0002', 'LACTOSE', 'RM', '1702', 'KG', 0, 2.5, 2.5, 5, 0), "
                               "('RM0003', 'OWN API', 'RM', '2942', 'KG', 1, 6, 6, 12, 0), "
                               "('PM0001', 'CARTON', 'PM', '4819', 'NOS', 0, 6, 6, 12, 0)"));
        db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (-99, 'NONE'), (5, 'ALPHA MFG')"));
        db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF'), (2, 'LOAN LICENCE')"));
        // An unexpired lot and an expired one of citric acid from earlier receipts.
        db.exec(QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, PartyCD, Batch, Mfg, Exp, grrate, Rate, InStc, DepCD, "
                               "SRNNo, SRNDt, ARNo, ARDt) VALUES "
                               "('RM0001', 5, 2, 'B100', '01/2024', ?, 12, 12.346, 40, 'P01', 99, '2024-06-01', 'RM/0', '2024-06-01'), "
                               "('RM0001', 5, 1, 'B050', '01/2019', '01/2020', 9, 9.5, 10, 'P01', 98, '2019-06-01', 'RM/0', '2019-06-01')"),
                {QStringLiteral("12/%1").arg(y + 5)});
    }
    ~Plant() { closeScreen(); }
    Db& db() { return *session().catalogDb; }
    int count(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params).toInt(); }

    RegisteredFirm firm;
};

// Closes the screen without its questions (a test may leave lines on it).
void closeScreen()
{
    delete Screens::openInstance(QStringLiteral("PlntPurchaseBillGST"));
    delete Screens::openInstance(QStringLiteral("PlntPurchaseBill"));
    settle();
}

// Opens a screen as its menu item does: the division chooser with the mode word, then the division.
template <class Form>
Form* openByChooser(const QString& mode, const QString& formName, const QString& division)
{
    session().allRights = true; // opened by a user who holds the menu item
    PlntEnt* chooser = PlntEnt::open(mode, nullptr, false);
    if (!chooser)
        return nullptr;
    for (int i = 0; i < chooser->LstDivCD->count(); ++i)
        if (chooser->LstDivCD->item(i)->text().startsWith(division))
            chooser->LstDivCD->setCurrentRow(i);
    QTest::keyClick(chooser->LstDivCD, Qt::Key_Return);
    return qobject_cast<Form*>(Screens::openInstance(formName));
}

// The GST screen: "PURENTG".
PlntPurchaseBillGST* openThroughChooser(const QString& division)
{
    return openByChooser<PlntPurchaseBillGST>(QStringLiteral("PURENTG"), QStringLiteral("PlntPurchaseBillGST"), division);
}

// The screen before GST: "PURENT".
PlntPurchaseBill* openPreGst(const QString& division)
{
    return openByChooser<PlntPurchaseBill>(QStringLiteral("PURENT"), QStringLiteral("PlntPurchaseBill"), division);
}

// A line put in through the screen's own routines (the keyboard road is tested once, in full).
void addLine(PlntPurchaseBillGST* f, const QString& item, const QString& batch, const QString& qty, const QString& rate)
{
    f->TxtICode->setText(item);
    QVERIFY(f->lookupMaterial(false));
    f->TxtBatch->setText(batch);
    f->MskMfg->setText(QStringLiteral("01/2025"));
    f->MskExp->setText(QStringLiteral("12/2028"));
    f->TxtPRate->setText(rate);
    f->TxtQty->setText(qty);
    f->TxtDQty->setText(qty);
    QVERIFY(f->addReceiptLine());
}

// Three lines saved as note 1 of division PH: RM0001 B1 (10), RM0002 L1 (20), RM0003 N1 (5).
PlntPurchaseBillGST* threeLineNote()
{
    PlntPurchaseBillGST* f = openThroughChooser(QStringLiteral("PH"));
    if (!f)
        return nullptr;
    f->TxtPCode->setText(QStringLiteral("0000001"));
    if (!f->lookupSupplier())
        return nullptr;
    addLine(f, QStringLiteral("RM0001"), QStringLiteral("B1"), QStringLiteral("10"), QStringLiteral("5"));
    addLine(f, QStringLiteral("RM0002"), QStringLiteral("L1"), QStringLiteral("20"), QStringLiteral("3"));
    addLine(f, QStringLiteral("RM0003"), QStringLiteral("N1"), QStringLiteral("5"), QStringLiteral("100"));
    if (f->OGrid->lineCount() != 3 || !f->save())
        return nullptr;
    return f;
}

void typeInto(QLineEdit* box, const QString& text)
{
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

class TstPurchaseBillGst : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        registerReceiptScreens();
    }
    void init() { Msg::clearShown(); }
    void cleanup() { closeScreen(); }

    void menuItemIsBuilt()
    {
        QVERIFY(Screens::available(QStringLiteral("PlntPurchaseBillGST")));
        bool found = false;
        std::function<void(const QList<MenuItemDef>&)> walk = [&](const QList<MenuItemDef>& items) {
            for (const MenuItemDef& i : items) {
                if (i.caption == QStringLiteral("Goods Receipt Note GST")) {
                    found = true;
                    QVERIFY(menuItemBuilt(i));
                    QCOMPARE(menuItemForm(i), QStringLiteral("PlntPurchaseBillGST"));
                }
                walk(i.children);
            }
        };
        walk(mainMenu());
        QVERIFY(found);
    }

    // A store keeper records a note by keyboard alone: supplier by code, a line whose lot is picked
    // from the material's lots, a line whose material comes from its list; the note and its lots
    // are in the catalog; it is found again and stepped through.
    void keyboardRoad_data() { addBackendRows(); }
    void keyboardRoad()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        PlntPurchaseBillGST* f = openThroughChooser(QStringLiteral("PH"));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->windowTitle(), QStringLiteral("Goods Receipt Note - PHARMA"));
        QCOMPARE(f->LblInv->text(), QStringLiteral("Goods Receipt Note - PHARMA"));
        QCOMPARE(f->CmbDivCD->currentText(), QStringLiteral("PH"));
        QCOMPARE(f->LblLast->text(), QStringLiteral("0"));
        QCOMPARE(f->OGrid->columnCount(), 36);
        QCOMPARE(focused(), f->TxtPCode);

        // Header.
        type(QStringLiteral("0000001"));
        pressEnter();
        QCOMPARE(f->TxtName->text(), QStringLiteral("ACME CHEMICALS"));
        QVERIFY(f->OptVAT->isChecked());
        QCOMPARE(f->CmbTrans->currentText(), QStringLiteral("ROAD LINES"));
        QVERIFY(inside(f->DtpEDt));
        pressEnter();
        QCOMPARE(focused(), f->CmbType);
        pressEnter();
        QCOMPARE(focused(), f->TxtBillNo);
        pressEnter(); // a challan number is required
        QCOMPARE(Msg::lastText(), QStringLiteral("Bill Not Blank"));
        QCOMPARE(focused(), f->TxtBillNo);
        type(QStringLiteral("INV/77"));
        pressEnter();
        QVERIFY(inside(f->DtpBDt));
        pressEnter();
        QCOMPARE(focused(), f->TxtEBillNo);
        pressEnter();
        pressEnter();
        QCOMPARE(focused(), f->TxtGRNo);
        type(QStringLiteral("G-12"));
        pressEnter();
        QCOMPARE(focused(), f->CmbTrans);
        pressEnter();
        QCOMPARE(focused(), f->TxtLRNo);
        pressEnter();
        QCOMPARE(focused(), f->TxtRecN);
        type(QStringLiteral("ramesh"));
        QCOMPARE(f->TxtRecN->text(), QStringLiteral("RAMESH"));
        pressEnter();
        QCOMPARE(focused(), f->TxtOthDetail);
        pressEnter();
        QCOMPARE(focused(), f->TxtICode);
        settleChecks();

        // Line 1: citric acid by its code; its lots are offered, latest expiry first, expired too.
        type(QStringLiteral("rm0001"));
        pressEnter();
        QCOMPARE(f->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        QCOMPARE(f->TxtSGstP->text(), QStringLiteral("9.00"));
        QCOMPARE(f->TxtIGstP->text(), QStringLiteral("0.00"));
        QCOMPARE(f->TxtHSNCD->text(), QStringLiteral("2918"));
        QVERIFY(f->BtcGrid->isVisible());
        QCOMPARE(f->BtcGrid->rowCountShown(), 2);
        QCOMPARE(f->BtcGrid->rowAt(0).value("batch").toString(), QStringLiteral("B100"));
        QCOMPARE(f->BtcGrid->rowAt(1).value("batch").toString(), QStringLiteral("B050"));
        QCOMPARE(focused(), f->BtcGrid);
        pressEnter(); // takes lot B100 with its manufacturer, third party, months and rate
        QVERIFY(!f->BtcGrid->isVisible());
        QCOMPARE(f->TxtBatch->text(), QStringLiteral("B100"));
        QCOMPARE(f->CmbMfg->currentText(), QStringLiteral("ALPHA MFG"));
        QCOMPARE(f->CmbParty->currentText(), QStringLiteral("LOAN LICENCE"));
        QCOMPARE(monthYearText(f->MskMfg), QStringLiteral("01/2024"));
        QCOMPARE(f->TxtPRate->text(), QStringLiteral("12.346"));
        QCOMPARE(focused(), f->TxtPRate);
        type(QStringLiteral("12.5"));
        pressEnter();
        QCOMPARE(focused(), f->TxtDQty);
        type(QStringLiteral("10"));
        pressEnter();
        QCOMPARE(f->TxtDQty->text(), QStringLiteral("10.000"));
        QCOMPARE(focused(), f->TxtQty);
        type(QStringLiteral("10"));
        QCOMPARE(f->TxtAmount->text(), QStringLiteral("125.00"));
        pressEnter();
        QCOMPARE(focused(), f->TxtCPPrnDes);
        type(QStringLiteral("2 BAGS"));
        pressEnter();
        QVERIFY(f->FraLbl->isVisible());
        QCOMPARE(focused(), f->TxtLblReq);
        pressEnter(); // the line OK
        QCOMPARE(f->OGrid->lineCount(), 1);
        QCOMPARE(focused(), f->TxtIName);
        QVERIFY(!f->FraLbl->isVisible());
        QCOMPARE(f->TxtTGrossAmt->text(), QStringLiteral("125.00"));
        QVERIFY(f->TxtHSNCD->text().isEmpty()); // cleared with the rest of the entry row

        // Line 2: lactose from the list narrowed by its name; a new batch, its months typed.
        type(QStringLiteral("LAC"));
        QVERIFY(f->IGrid->isVisible());
        QTest::keyClick(focused(), Qt::Key_Down);
        QCOMPARE(focused(), f->IGrid);
        pressEnter();
        QCOMPARE(f->TxtICode->text(), QStringLiteral("RM0002"));
        QCOMPARE(focused(), f->CmbMfg); // the lot picker stays closed
        QVERIFY(!f->BtcGrid->isVisible());
        pressEnter();
        QVERIFY(f->FraTP->isVisible());
        QCOMPARE(focused(), f->CmbParty);
        pressEnter();
        QVERIFY(!f->FraTP->isVisible());
        QCOMPARE(focused(), f->TxtBatch);
        type(QStringLiteral("l-77"));
        QCOMPARE(f->TxtBatch->text(), QStringLiteral("L-77"));
        pressEnter(); // no lot of that batch: on to the months
        QCOMPARE(focused(), f->MskMfg);
        type(QStringLiteral("012025"));
        pressEnter();
        QCOMPARE(focused(), f->MskExp);
        settleChecks();
        type(QStringLiteral("122027"));
        pressEnter();
        QCOMPARE(focused(), f->TxtPRate);
        settleChecks();
        type(QStringLiteral("50"));
        pressEnter();
        type(QStringLiteral("5"));
        pressEnter();
        type(QStringLiteral("5"));
        pressEnter();
        pressEnter();
        pressEnter();
        QCOMPARE(f->OGrid->lineCount(), 2);
        QVERIFY(Msg::shown().size() == 1); // only "Bill Not Blank"

        // Footer: freight and other charges, then Save.
        QTest::keyClick(focused(), Qt::Key_Escape);
        QCOMPARE(focused(), f->TxtFreight);
        type(QStringLiteral("100"));
        pressEnter();
        QCOMPARE(focused(), f->TxtOthpm);
        type(QStringLiteral("10"));
        pressEnter();
        QCOMPARE(focused(), f->CmdSave);
        // 125.00 + 250.00 gross; GST 11.25 + 11.25 + 6.25 + 6.25; freight at 9 + 9 %: 9.00 + 9.00.
        QCOMPARE(f->TxtTSGstAmt->text(), QStringLiteral("26.50"));
        QCOMPARE(f->TxtFrgSGSTP->text(), QStringLiteral("9.00"));
        QCOMPARE(f->TxtNetAmt->text(), QStringLiteral("538.00"));
        QCOMPARE(f->LblROff->text(), QStringLiteral("0.00"));
        QCOMPARE(f->OGrid->cell(0, ReceiptGrid::LandedRate), QStringLiteral("19.834")); // 12.500 + 6.667 + 0.667
        pressEnter();

        // The catalog holds the note, its lines and its lots; the screen is empty again.
        QCOMPARE(f->LblLast->text(), QStringLiteral("1"));
        QCOMPARE(f->OGrid->lineCount(), 0);
        QCOMPARE(focused(), f->TxtPCode);
        // The blank note has no lines: its freight GST rates are 0, not those of the note saved.
        for (QLineEdit* rate : {f->TxtFrgSGSTP, f->TxtFrgCGSTP, f->TxtFrgIGSTP})
            QCOMPARE(rate->text(), QStringLiteral("0.00"));
        const QVariantMap h = plant.db().row(QStringLiteral("SELECT * FROM PurMPlnt"));
        QCOMPARE(h.value("vrno").toInt(), 1);
        QCOMPARE(h.value("divcd").toString(), QStringLiteral("PH"));
        QCOMPARE(h.value("billtype").toString(), QStringLiteral("RM"));
        QCOMPARE(h.value("accode").toString(), QStringLiteral("0000001"));
        QCOMPARE(h.value("billno").toString(), QStringLiteral("INV/77"));
        QCOMPARE(h.value("recn").toString(), QStringLiteral("RAMESH"));
        QCOMPARE(h.value("tsr").toInt(), 4);
        QCOMPARE(h.value("taxtype").toString(), QStringLiteral("V"));
        QCOMPARE(h.value("depcd").toString(), QStringLiteral("P01"));
        QCOMPARE(leadingNumber(h.value("net_amt").toString()), 538.0);
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt WHERE VRNo = 1")), 2);
        const QVariantMap lot = plant.db().row(QStringLiteral("SELECT * FROM plntstock WHERE Batch = 'B100' AND SRNNo = 1"));
        QCOMPARE(leadingNumber(lot.value("instc").toString()), 10.0);
        QCOMPARE(lot.value("arno").toString(), QStringLiteral("RM/0"));
        QCOMPARE(lot.value("partycd").toInt(), 2);
        QCOMPARE(leadingNumber(lot.value("clstc").toString()), 0.0);
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE Batch = 'L-77' AND ItmCD = 'RM0002' "
                                            "AND Mfg = '01/2025' AND Exp = '12/2027'")),
                 1);
        // The earlier lot of the same batch is untouched.
        QCOMPARE(leadingNumber(plant.db().scalar(QStringLiteral("SELECT InStc FROM plntstock WHERE SRNNo = 99")).toString()), 40.0);

        // A second note, then find, previous and next.
        f->TxtPCode->setText(QStringLiteral("0000002"));
        QVERIFY(f->lookupSupplier());
        QVERIFY(f->OptCST->isChecked());
        f->TxtBillNo->setText(QStringLiteral("Z-1"));
        addLine(f, QStringLiteral("RM0001"), QStringLiteral("Z9"), QStringLiteral("4"), QStringLiteral("10"));
        QCOMPARE(f->OGrid->cell(0, ReceiptGrid::IgstRate), QStringLiteral("18.00")); // another state: IGST
        QVERIFY(f->save());
        QCOMPARE(f->LblLast->text(), QStringLiteral("2"));

        f->CmdFind->click();
        QCOMPARE(focused(), f->TxtNo);
        type(QStringLiteral("1"));
        pressEnter();
        QCOMPARE(f->state(), DocumentForm::State::Viewing);
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("1"));
        QCOMPARE(f->TxtName->text(), QStringLiteral("ACME CHEMICALS"));
        QCOMPARE(f->TxtBillNo->text(), QStringLiteral("INV/77"));
        QCOMPARE(f->OGrid->lineCount(), 2);
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::Batch), QStringLiteral("L-77"));
        QCOMPARE(f->OGrid->cell(0, ReceiptGrid::MfgName), QStringLiteral("ALPHA MFG"));
        QCOMPARE(f->TxtNetAmt->text(), QStringLiteral("538.00"));
        QVERIFY(!f->PicHead->isEnabled() && !f->CmdSave->isEnabled());
        QVERIFY(f->CmdModify->isEnabled() && f->CmdView->isEnabled());
        QVERIFY(f->stepNext());
        QCOMPARE(f->TxtName->text(), QStringLiteral("ZENITH EXPORTS"));
        QVERIFY(!f->stepNext());
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
        f->newDocument();
        QVERIFY(f->stepPrevious()); // the number shown in "Last No-"
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("2"));
        QVERIFY(f->stepPrevious());
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("1"));
        QVERIFY(!f->stepPrevious());
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));

        // "Last No-" follows the bill type.
        f->newDocument();
        f->CmbType->setCurrentText(QStringLiteral("PM"));
        QCOMPARE(f->LblLast->text(), QStringLiteral("0"));
        f->CmbType->setCurrentText(QStringLiteral("RM"));
        QCOMPARE(f->LblLast->text(), QStringLiteral("2"));
    }

    // Date rules: leaving the voucher date outside the financial year puts the server date back;
    // after the server's date it keeps the date; the challan and excise dates follow the voucher date.
    void dateRules_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("days");   // from today, or
        QTest::addColumn<QString>("fixedDate"); // a date relative to the year ("first", "last", "before", "after")
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reset"); // the box is set back (server date / voucher date)
        const int year = firstYearOfToday();
        const QString outside = outsideYearMessage(QDate(year, 4, 1), QDate(year + 1, 3, 31));
        const QString later = QStringLiteral("Voucher Date is greater then current date");
        QTest::newRow("voucher today") << "DtpEDt" << 0 << "" << "" << false;
        QTest::newRow("voucher first day of the year") << "DtpEDt" << 0 << "first" << "" << false;
        QTest::newRow("voucher tomorrow") << "DtpEDt" << 1 << "" << later << false;
        QTest::newRow("voucher before the year") << "DtpEDt" << 0 << "before" << outside << true;
        QTest::newRow("voucher after the year") << "DtpEDt" << 0 << "after" << outside << true;
        QTest::newRow("challan on the voucher date") << "DtpBDt" << 0 << "" << "" << false;
        QTest::newRow("challan earlier") << "DtpBDt" << -3 << "" << "" << false;
        QTest::newRow("challan later") << "DtpBDt" << 1 << "" << QStringLiteral("Ref.Dt must be older than Voucher date") << true;
        QTest::newRow("excise later") << "DtpEBDt" << 2 << "" << QStringLiteral("Excise Inv. Dt must be older than Voucher date") << true;
    }
    void dateRules()
    {
        QFETCH(QString, box);
        QFETCH(int, days);
        QFETCH(QString, fixedDate);
        QFETCH(QString, message);
        QFETCH(bool, reset);
        Plant plant(QStringLiteral("sqlite"));
        PlntPurchaseBillGST* f = openThroughChooser(QStringLiteral("PH"));
        QVERIFY(QTest::qWaitForWindowActive(f));
        const QDate today = session().serverNow().date();
        const int y = firstYearOfToday();
        QDate date = today.addDays(days);
        if (fixedDate == QStringLiteral("first"))
            date = QDate(y, 4, 1);
        else if (fixedDate == QStringLiteral("before"))
            date = QDate(y, 3, 31);
        else if (fixedDate == QStringLiteral("after"))
            date = QDate(y + 1, 4, 1);
        if (fixedDate.isEmpty() && date > QDate(y + 1, 3, 31))
            QSKIP("tomorrow is in the next financial year");
        auto* dateBox = f->findChild<QDateEdit*>(box);
        QVERIFY(dateBox);
        dateBox->setFocus();
        dateBox->setDate(date);
        f->TxtGRNo->setFocus(Qt::TabFocusReason); // leave the box
        settleChecks();
        QCOMPARE(Msg::lastText(), message);
        QCOMPARE(dateBox->date(), reset ? today : date);
        QCOMPARE(inside(dateBox), !message.isEmpty());
        if (box == QStringLiteral("DtpEDt") && message.isEmpty())
            QCOMPARE(f->LblDay->text(), date.toString(QStringLiteral("dddd")));
        if (box == QStringLiteral("DtpEDt"))
            QCOMPARE(f->DtpBDt->date(), dateBox->date()); // the challan date follows the voucher date
    }

    // The rules of the entry row.
    void lineEntry_data() { addBackendRows(); }
    void lineEntry()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        PlntPurchaseBillGST* f = openThroughChooser(QStringLiteral("PH"));
        QVERIFY(QTest::qWaitForWindowActive(f));

        // Suppliers that are not active suppliers.
        f->TxtPCode->setText(QStringLiteral("0000003"));
        f->TxtName->setText(QStringLiteral("stale"));
        QVERIFY(!f->lookupSupplier());
        QCOMPARE(Msg::lastText(), QStringLiteral("Party code does not exists."));
        QVERIFY(f->TxtName->text().isEmpty());
        QCOMPARE(focused(), f->TxtPCode);

        // Before any supplier the material brings IGST.
        f->TxtICode->setFocus();
        type(QStringLiteral("RM0001"));
        pressEnter();
        QCOMPARE(f->TxtIGstP->text(), QStringLiteral("18.00"));
        QTest::keyClick(f->BtcGrid, Qt::Key_Escape);
        QCOMPARE(focused(), f->CmbMfg);

        // A quantity before the batch goes back to zero and the cursor to the batch.
        f->TxtQty->setFocus();
        type(QStringLiteral("5"));
        QCOMPARE(f->TxtQty->text(), QStringLiteral("0.000"));
        QCOMPARE(focused(), f->TxtBatch);
        // A batch that exists only as an expired lot takes nothing.
        type(QStringLiteral("B050"));
        QVERIFY(!f->BtcGrid->isVisible()); // typing offers unexpired lots only
        pressEnter();
        QCOMPARE(focused(), f->MskMfg);
        QVERIFY(f->TxtPRate->text() == QStringLiteral("0.000"));
        // F1 in the batch offers the unexpired lots.
        f->TxtBatch->setFocus();
        QTest::keyClick(f->TxtBatch, Qt::Key_F1);
        QCOMPARE(f->BtcGrid->rowCountShown(), 1);
        QCOMPARE(focused(), f->BtcGrid);
        QTest::keyClick(f->BtcGrid, Qt::Key_Escape);
        // Enter on a typed batch of an unexpired lot takes it without its third party.
        f->CmbParty->setCurrentIndex(f->CmbParty->findText(QStringLiteral("SELF")));
        f->TxtBatch->setFocus();
        f->TxtBatch->selectAll();
        type(QStringLiteral("B1"));
        QVERIFY(f->BtcGrid->isVisible());
        QCOMPARE(focused(), f->TxtBatch);
        f->TxtBatch->setText(QStringLiteral("B100"));
        pressEnter();
        QCOMPARE(f->CmbMfg->currentText(), QStringLiteral("ALPHA MFG"));
        QCOMPARE(f->CmbParty->currentText(), QStringLiteral("SELF"));
        QCOMPARE(focused(), f->TxtDQty);

        // Months: an expiry before manufacturing is refused, the same month passes.
        f->MskMfg->setText(QStringLiteral("04/2024"));
        f->MskExp->setText(QStringLiteral("03/2024"));
        f->MskExp->setFocus();
        settleChecks();
        pressEnter();
        QCOMPARE(Msg::lastText(), QStringLiteral("Expiry is not less than manufaturing month & year"));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Warning);
        QCOMPARE(focused(), f->MskExp);
        // An expiry not given beside a given manufacturing month passes both on Enter and on leaving.
        f->MskExp->setText(QStringLiteral("00/0000"));
        pressEnter();
        QCOMPARE(focused(), f->TxtPRate);
        settleChecks();
        QCOMPARE(focused(), f->TxtPRate);
        f->MskExp->setFocus();
        settleChecks();
        f->MskExp->setText(QStringLiteral("04/2024"));
        pressEnter();
        QCOMPARE(focused(), f->TxtPRate);
        settleChecks();

        // The line OK: no zero quantity; no material.
        QVERIFY(!f->addReceiptLine());
        QCOMPARE(Msg::lastText(), QStringLiteral("Qty should not be zero"));
        QCOMPARE(focused(), f->TxtQty);
        f->TxtPRate->setText(QStringLiteral("10"));
        f->TxtQty->setFocus();
        type(QStringLiteral("2"));
        QCOMPARE(f->TxtAmount->text(), QStringLiteral("20.00"));

        // Another material recomputes the line's taxes at once (same supplier state: IGST).
        f->TxtICode->setText(QStringLiteral("RM0002"));
        QVERIFY(f->lookupMaterial(false));
        QCOMPARE(f->TxtIGstP->text(), QStringLiteral("5.00"));
        QVERIFY(!f->TxtHSNCD->text().isEmpty());
        QVERIFY(f->addReceiptLine());
        // The entry row is cleared whole for the next line, its HSN code with it.
        for (QLineEdit* box : {f->TxtICode, f->TxtHSNCD, f->TxtIName, f->TxtBatch})
            QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName() + QStringLiteral(": ") + box->text()));
        QCOMPARE(f->OGrid->cell(0, ReceiptGrid::IgstAmount), QStringLiteral("1.00"));
        QCOMPARE(f->OGrid->cell(0, ReceiptGrid::Code), QStringLiteral("RM0002"));

        QVERIFY(!f->addReceiptLine());
        QCOMPARE(Msg::lastText(), QStringLiteral("Select Product"));
        QCOMPARE(focused(), f->TxtICode);
        // A code typed without its lookup is looked up by the line OK.
        f->TxtICode->setText(QStringLiteral("XX01"));
        QVERIFY(!f->addReceiptLine());
        QCOMPARE(Msg::lastText(), QStringLiteral("Invalid Product Code"));
        QCOMPARE(f->OGrid->lineCount(), 1);

        // An own material is received untested like any other: bill type and "/0", never "0".
        f->TxtPCode->setText(QStringLiteral("0000001"));
        QVERIFY(f->lookupSupplier());
        addLine(f, QStringLiteral("RM0003"), QStringLiteral("API-1"), QStringLiteral("3"), QStringLiteral("100"));
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::ArNo), QStringLiteral("RM/0"));
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::OwnMaterial), QStringLiteral("1"));
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::SgstRate), QStringLiteral("6.00"));
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::Sr), QStringLiteral("2"));
        QCOMPARE(f->OGrid->rowCount(), 3);

        // Alt+Z abandons the entry row; the grid keeps its lines.
        f->TxtICode->setText(QStringLiteral("RM0001"));
        QVERIFY(f->lookupMaterial(false));
        f->TxtICode->setFocus();
        QTest::keyClick(f->TxtICode, Qt::Key_Z, Qt::AltModifier);
        QVERIFY(f->TxtICode->text().isEmpty());
        QCOMPARE(f->OGrid->lineCount(), 2);

        QVERIFY(f->save());
        const QVariantMap own = plant.db().row(QStringLiteral("SELECT * FROM PurDPlnt WHERE ItmCD = 'RM0003'"));
        QCOMPARE(own.value("arno").toString(), QStringLiteral("RM/0"));
        QCOMPARE(own.value("omat").toInt(), 1);
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE ItmCD = 'RM0003' AND ARNo = 'RM/0' "
                                            "AND ClStc = 0")),
                 1);

        // F1 in the batch of a material without an unexpired lot.
        f->TxtICode->setText(QStringLiteral("RM0002"));
        QVERIFY(f->lookupMaterial(false));
        f->TxtBatch->setFocus();
        QTest::keyClick(f->TxtBatch, Qt::Key_F1);
        QCOMPARE(Msg::lastText(), QStringLiteral("Batch not exist"));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Warning);
        QCOMPARE(focused(), f->TxtBatch);
        f->clearLineFields();

        // A PM note marks its lines "PM/0".
        f->TxtPCode->setText(QStringLiteral("0000001"));
        QVERIFY(f->lookupSupplier());
        f->CmbType->setCurrentText(QStringLiteral("PM"));
        addLine(f, QStringLiteral("PM0001"), QStringLiteral("C1"), QStringLiteral("100"), QStringLiteral("2"));
        QCOMPARE(f->OGrid->cell(0, ReceiptGrid::ArNo), QStringLiteral("PM/0"));
    }

    // Who may modify a saved note and which of its lines may then change. The second line is free,
    // sampled (it cannot be deleted, it can be edited) or locked (the note cannot be modified at all).
    void lockRules_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("altlock");
        QTest::addColumn<int>("smpno");
        QTest::addColumn<QString>("answer"); // in the password prompt: "right", "wrong", "escape"
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("modifies");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("admin, free line") << kLevelAdmin << 0 << 0 << "" << false << true << true;
        QTest::newRow("softadmin, sampled line") << kLevelSoftAdmin << 0 << 4 << "" << false << true << false;
        QTest::newRow("level 1, free line, right password") << kLevelUser1 << 0 << 0 << "right" << true << true << true;
        QTest::newRow("level 2, sampled line, right password") << kLevelUser2 << 0 << 4 << "right" << true << true << false;
        QTest::newRow("level 1, wrong password then Escape") << kLevelUser1 << 0 << 0 << "wrong" << true << false << false;
        QTest::newRow("level 1, Escape") << kLevelUser1 << 0 << 0 << "escape" << true << false << false;
        QTest::newRow("admin, locked line") << kLevelAdmin << 1 << 4 << "" << false << false << false;
        QTest::newRow("level 1, locked line") << kLevelUser1 << 1 << 0 << "right" << false << false << false;
    }
    void lockRules()
    {
        QFETCH(QString, level);
        QFETCH(int, altlock);
        QFETCH(int, smpno);
        QFETCH(QString, answer);
        QFETCH(bool, prompt);
        QFETCH(bool, modifies);
        QFETCH(bool, deletes);
        Plant plant(QStringLiteral("sqlite"));
        Passwords::setMinimalCostForTests(true);
        session().registryDb = openRegistry();
        session().registry().exec(QStringLiteral("DELETE FROM USERMAS"));
        addUser(session().registry(), QStringLiteral("STORES"), QStringLiteral("SECRET"), userTypeFor(level));
        PlntPurchaseBillGST* f = threeLineNote();
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        plant.db().exec(QStringLiteral("UPDATE PurDPlnt SET altlock = ?, smpno = ?, smpdt = ? WHERE Sr = 2"),
                        {altlock, smpno, smpno ? QVariant(QDate::currentDate()) : QVariant()});
        // At work as STORES, who holds the note's menu item: Modify reads his level from the registry.
        TRY_DB(logInUser(QStringLiteral("STORES"), level,
                         {QStringLiteral("&Transaction"), QStringLiteral("MM Transaction"), QStringLiteral("Goods Receipt Note GST")}));
        Msg::clearShown();

        QVERIFY(f->find(1));
        QCOMPARE(f->CmdModify->isEnabled(), altlock == 0);
        bool prompted = false;
        const bool opened = modifyAnswering(f, [&](PassEntry* p) {
            QCOMPARE(p->tag(), QStringLiteral("PLNTPUR"));
            if (answer == QStringLiteral("right")) {
                typeInto(p->TxtPass, QStringLiteral("secret"));
            } else if (answer == QStringLiteral("wrong")) {
                typeInto(p->TxtPass, QStringLiteral("guess"));
                QCOMPARE(Msg::lastText(), QStringLiteral("Wrong password"));
                QVERIFY(p->TxtPass->text().isEmpty());
                QVERIFY(p->isVisible());
                QTest::keyClick(p->TxtPass, Qt::Key_Escape);
            } else {
                QTest::keyClick(p->TxtPass, Qt::Key_Escape);
            }
        }, &prompted);
        QCOMPARE(prompted, prompt);
        QCOMPARE(opened, modifies);
        QCOMPARE(f->state() == DocumentForm::State::Modifying, modifies);
        QCOMPARE(f->modifyGrant().granted(), modifies);
        if (!modifies) {
            QVERIFY(!f->PicDet->isEnabled());
            QVERIFY(!f->CmdSave->isEnabled());
            if (altlock == 0)
                QCOMPARE(f->focusWidget(), f->CmdModify);
            QVERIFY(!f->deleteLine(1));
            QVERIFY(!f->editLine(1));
            QCOMPARE(f->OGrid->lineCount(), 3);
            return;
        }
        QCOMPARE(f->focusWidget(), f->TxtICode);
        // The voucher date and the bill type name the stored note: they stay as loaded.
        QVERIFY(!f->DtpEDt->isEnabled());
        QVERIFY(!f->CmbType->isEnabled());
        QVERIFY(f->TxtPCode->isEnabled());

        Msg::clearShown();
        QCOMPARE(f->deleteLine(1), deletes);
        QCOMPARE(f->OGrid->lineCount(), deletes ? 2 : 3);
        if (!deletes) {
            QCOMPARE(Msg::lastText(), QStringLiteral("It's used for Test/ Issued! You may not alter it."));
            // A sampled line may still be edited, and keeps its sample.
            QVERIFY(f->editLine(1));
            f->TxtQty->setText(QStringLiteral("18"));
            QVERIFY(f->addReceiptLine());
            QCOMPARE(f->OGrid->cell(1, ReceiptGrid::SampleNo), QString::number(smpno));
        }
        QVERIFY(f->save());
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt WHERE VRNo = 1")), deletes ? 2 : 3);
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt WHERE smpno = ?"), {smpno}), smpno ? (deletes ? 0 : 1) : (deletes ? 2 : 3));
        QVERIFY(f->DtpEDt->isEnabled());
        QVERIFY(f->CmbType->isEnabled());
    }

    // Editing a line rewrites that same line, with the master's GST rates of today, and keeps what
    // quality control wrote on it; deleting another line during the edit cannot make the line OK
    // write over a different line.
    void editAndDeleteDuringEdit()
    {
        Plant plant(QStringLiteral("sqlite"));
        PlntPurchaseBillGST* f = threeLineNote();
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        // Quality control sampled the third line; the master's rates of its material changed since.
        plant.db().exec(QStringLiteral("UPDATE PurDPlnt SET smpno = 7, smpdt = ? WHERE Sr = 3"), {QDate::currentDate()});
        plant.db().exec(QStringLiteral("UPDATE MstItem SET SGst = 2.5, CGst = 2.5, IGst = 5 WHERE ItmCD = 'RM0003'"));
        const QVariantMap before = plant.db().row(QStringLiteral("SELECT ARNo, ARDt FROM PurDPlnt WHERE Sr = 3"));
        QVERIFY(f->find(1));
        QVERIFY(f->modify());

        // Enter on a line opens it for edit, as a double click does.
        f->OGrid->setFocus();
        f->OGrid->setCurrentCell(2, ReceiptGrid::Code);
        QTest::keyClick(f->OGrid, Qt::Key_Return);
        QCOMPARE(f->editRow(), 2);
        QCOMPARE(f->TxtOSrNo->text(), QStringLiteral("3"));
        QCOMPARE(f->TxtICode->text(), QStringLiteral("RM0003"));
        QCOMPARE(f->TxtBatch->text(), QStringLiteral("N1"));
        QCOMPARE(f->TxtSGstP->text(), QStringLiteral("2.50"));
        QCOMPARE(f->TxtPRate->text(), QStringLiteral("100.000"));
        QCOMPARE(focused(), f->TxtQty);

        // The Delete key on the first line: the rest are numbered 1, 2 and the edit follows its line.
        f->OGrid->setFocus();
        f->OGrid->setCurrentCell(0, ReceiptGrid::Code);
        QTest::keyClick(f->OGrid, Qt::Key_Delete);
        QCOMPARE(f->OGrid->lineCount(), 2);
        QCOMPARE(f->OGrid->cell(0, ReceiptGrid::Sr), QStringLiteral("1"));
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::Sr), QStringLiteral("2"));
        QCOMPARE(f->editRow(), 1);
        QCOMPARE(f->TxtOSrNo->text(), QStringLiteral("2"));
        QCOMPARE(focused(), f->TxtICode);
        QCOMPARE(f->TxtTGrossAmt->text(), QStringLiteral("560.00")); // 20 x 3 + 5 x 100

        f->TxtQty->setText(QStringLiteral("6"));
        QVERIFY(f->addReceiptLine());
        QCOMPARE(f->editRow(), -1);
        QCOMPARE(f->OGrid->lineCount(), 2);
        QCOMPARE(f->OGrid->cell(0, ReceiptGrid::Code), QStringLiteral("RM0002"));
        QCOMPARE(f->OGrid->cell(0, ReceiptGrid::Qty), QStringLiteral("20.000"));
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::Code), QStringLiteral("RM0003"));
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::Sr), QStringLiteral("2"));
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::Qty), QStringLiteral("6.000"));
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::SgstRate), QStringLiteral("2.50"));
        QCOMPARE(f->OGrid->cell(1, ReceiptGrid::SampleNo), QStringLiteral("7"));
        QCOMPARE(f->TxtTGrossAmt->text(), QStringLiteral("660.00"));

        // Delete on the empty last row removes nothing and puts the cursor on the material code.
        f->OGrid->setFocus();
        f->OGrid->setCurrentCell(2, ReceiptGrid::Code);
        QTest::keyClick(f->OGrid, Qt::Key_Delete);
        QCOMPARE(f->OGrid->lineCount(), 2);
        QCOMPARE(focused(), f->TxtICode);

        // Deleting the line being edited ends the edit: the next line OK adds a line.
        QVERIFY(f->editLine(0));
        QVERIFY(f->deleteLine(0));
        QCOMPARE(f->editRow(), -1);
        QVERIFY(f->TxtICode->text().isEmpty());
        QCOMPARE(f->OGrid->lineCount(), 1);
        QCOMPARE(f->OGrid->cell(0, ReceiptGrid::Sr), QStringLiteral("1"));

        QVERIFY(f->save());
        const auto rows = plant.db().rows(QStringLiteral("SELECT * FROM PurDPlnt WHERE VRNo = 1"));
        QCOMPARE(rows.size(), 1);
        const QVariantMap r = rows.first();
        QCOMPARE(r.value("itmcd").toString(), QStringLiteral("RM0003"));
        QCOMPARE(r.value("sr").toInt(), 1);
        QCOMPARE(r.value("qty").toDouble(), 6.0);
        QCOMPARE(r.value("smpno").toInt(), 7);
        QCOMPARE(r.value("arno").toString(), before.value("arno").toString());
        QCOMPARE(r.value("ardt").toString(), before.value("ardt").toString());
        // The changed quantity moved within the lot it went to; the removed lines left theirs.
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE ItmCD = 'RM0003'")), 1);
        QCOMPARE(plant.db().scalar(QStringLiteral("SELECT InStc FROM plntstock WHERE ItmCD = 'RM0003'")).toDouble(), 6.0);
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE SRNNo = 1 AND InStc <> 0")), 1);
    }

    // Save, List and Close: the messages of the screen.
    void buttons()
    {
        Plant plant(QStringLiteral("sqlite"));
        PlntPurchaseBillGST* f = openThroughChooser(QStringLiteral("EX"));
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->windowTitle(), QStringLiteral("Goods Receipt Note - EXPORT"));

        QVERIFY(!f->save());
        QCOMPARE(Msg::lastText(), QStringLiteral("First Fill up the A/c Name"));
        QCOMPARE(focused(), f->TxtPCode);
        // A typed supplier code is checked before a save.
        f->TxtPCode->setText(QStringLiteral("0000009"));
        QVERIFY(!f->save());
        QCOMPARE(Msg::lastText(), QStringLiteral("Party code does not exists."));
        // A blank note is saved only on Yes.
        f->TxtPCode->setText(QStringLiteral("0000001"));
        Msg::queueReplies({false});
        QVERIFY(!f->save());
        QCOMPARE(Msg::lastText(), QStringLiteral("Do you want to save blank Invoice ?"));
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM PurMPlnt")), 0);
        f->CmbTrans->setCurrentIndex(-1);
        Msg::queueReplies({true});
        QVERIFY(f->save());
        QCOMPARE(plant.db().scalar(QStringLiteral("SELECT TSr FROM PurMPlnt WHERE DivCD = 'EX'")).toInt(), -99);

        f->CmdList->click();
        QCOMPARE(Msg::lastText(), QStringLiteral("Under Development"));

        // Modify of a loaded note (the levels and the password prompt: lockRules).
        QVERIFY(f->find(1));
        QVERIFY(f->modify());
        QCOMPARE(focused(), f->TxtICode);
        // The modified note keeps its number and takes the lines now on the grid.
        addLine(f, QStringLiteral("RM0002"), QStringLiteral("M1"), QStringLiteral("2.5"), QStringLiteral("4"));
        QVERIFY(f->save());
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM PurMPlnt")), 1);
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt WHERE VRNo = 1 AND DivCD = 'EX'")), 1);
        QCOMPARE(plant.db().scalar(QStringLiteral("SELECT Mod_By FROM PurMPlnt")).toString(), QStringLiteral("STORES"));

        f->newDocument();
        addLine(f, QStringLiteral("RM0002"), QStringLiteral("L1"), QStringLiteral("1"), QStringLiteral("1"));
        Msg::queueReplies({false});
        QVERIFY(!f->close());
        QCOMPARE(Msg::lastText(), QStringLiteral("Are You Sure, Entry is Loaded..."));
        f->newDocument();
        QVERIFY(f->close());
    }

    // The screen before GST: "Not Applicable" freight at first; a bought line is received untested
    // (A.R. "RM/0" of 01/01/1901), an own material's with the A.R. details typed, and booked into the
    // closing stock; the net from the typed taxes. Each screen modifies only its own kind of note.
    // A note found and being modified keeps its division: the chooser asks before another division
    // is taken (No keeps the modification, Yes drops it), a note on view leaves the screen when
    // another division comes, and no switch writes one division's lines into the other's note.
    void divisionSwitchKeepsLoadedNote_data() { addBackendRows(); }
    void divisionSwitchKeepsLoadedNote()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        PlntPurchaseBillGST* f = threeLineNote();
        QVERIFY(f);
        QCOMPARE(openThroughChooser(QStringLiteral("EX")), f); // nothing entered: no question
        QCOMPARE(f->division(), QStringLiteral("EX"));
        f->TxtPCode->setText(QStringLiteral("0000001"));
        QVERIFY(f->lookupSupplier());
        addLine(f, QStringLiteral("RM0002"), QStringLiteral("E1"), QStringLiteral("7"), QStringLiteral("2"));
        // A line entered: the switch asks; No keeps the entry and the division.
        Msg::queueReplies({false});
        QCOMPARE(openThroughChooser(QStringLiteral("PH")), f);
        QCOMPARE(Msg::lastText(), leaveEntryQuestion(QStringLiteral("PH-PHARMA")));
        QCOMPARE(f->division(), QStringLiteral("EX"));
        QCOMPARE(f->OGrid->lineCount(), 1);
        QVERIFY(f->save());
        const QString notes = QStringLiteral("SELECT COUNT(*) FROM PurMPlnt WHERE DivCD = ? AND VRNo = 1");
        QCOMPARE(plant.count(notes, {QStringLiteral("EX")}), 1);

        QCOMPARE(openThroughChooser(QStringLiteral("PH")), f);
        QVERIFY(f->find(1));
        QVERIFY(f->modify());
        const QStringList before =
            tableRows(plant.db(), {QStringLiteral("PurMPlnt"), QStringLiteral("PurDPlnt"), QStringLiteral("plntstock")});
        Msg::clearShown();
        Msg::queueReplies({false});
        QCOMPARE(openThroughChooser(QStringLiteral("EX")), f);
        QCOMPARE(Msg::lastText(), leaveEntryQuestion(QStringLiteral("EX-EXPORT")));
        QCOMPARE(f->division(), QStringLiteral("PH"));
        QVERIFY(f->state() == DocumentForm::State::Modifying);
        QCOMPARE(f->currentNote().division, QStringLiteral("PH"));
        Msg::queueReplies({true});
        QCOMPARE(openThroughChooser(QStringLiteral("EX")), f);
        QCOMPARE(f->division(), QStringLiteral("EX"));
        QVERIFY(f->state() == DocumentForm::State::New);
        QCOMPARE(f->OGrid->lineCount(), 0);
        QVERIFY(!f->currentNote().loaded);

        // On view: another division takes the note off the screen, without a question.
        QCOMPARE(openThroughChooser(QStringLiteral("PH")), f);
        QVERIFY(f->find(1));
        Msg::clearShown();
        QCOMPARE(openThroughChooser(QStringLiteral("EX")), f);
        QVERIFY(Msg::shown().isEmpty());
        QVERIFY(f->state() == DocumentForm::State::New);
        QVERIFY(f->LblSrNo->text().isEmpty());
        QCOMPARE(tableRows(plant.db(), {QStringLiteral("PurMPlnt"), QStringLiteral("PurDPlnt"), QStringLiteral("plntstock")}),
                 before);

        // What the screen saves carries the key it loaded: moved to EX behind the screen's back, the
        // store refuses it.
        QCOMPARE(openThroughChooser(QStringLiteral("PH")), f);
        QVERIFY(f->find(1));
        QVERIFY(f->modify());
        GoodsReceipt moved = f->currentNote();
        QCOMPARE(moved.loaded->division, QStringLiteral("PH"));
        moved.division = QStringLiteral("EX");
        const Session& s = session();
        ReceiptStore store(plant.db(), s.firm.siteCode, s.yearCode.toInt(), s.userName);
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(moved, adminLeave(s.userName, kReceiptModifyTag)));
        QCOMPARE(tableRows(plant.db(), {QStringLiteral("PurMPlnt"), QStringLiteral("PurDPlnt"), QStringLiteral("plntstock")}),
                 before);
    }

    // Before GST the rate has two decimals: the box is written so when it is left and the amount is
    // worked out from that rate; the cleared box shows "0.00". Escape in the material name goes to
    // the taxes, a tax box is written as an amount when it is left, and a line keeps the label count.
    void preGstRateAndBoxes_data() { addBackendRows(); }
    void preGstRateAndBoxes()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        PlntPurchaseBill* f = openPreGst(QStringLiteral("PH"));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->TxtPRate->text(), QStringLiteral("0.00"));
        f->TxtPCode->setText(QStringLiteral("0000001"));
        QVERIFY(f->lookupSupplier());
        f->TxtICode->setText(QStringLiteral("RM0001"));
        QVERIFY(f->lookupMaterial());
        f->TxtBatch->setText(QStringLiteral("B9"));
        f->MskMfg->setText(QStringLiteral("01/2025"));
        f->MskExp->setText(QStringLiteral("12/2028"));
        f->TxtQty->setText(QStringLiteral("10"));
        f->TxtDQty->setText(QStringLiteral("10"));
        f->TxtPRate->setFocus();
        f->TxtPRate->setText(QStringLiteral("12.345"));
        f->TxtDQty->setFocus();
        settleChecks();
        QCOMPARE(f->TxtPRate->text(), QStringLiteral("12.35"));
        QCOMPARE(f->TxtAmount->text(), QStringLiteral("123.50"));
        f->enterBoxPacking();
        QCOMPARE(f->OGrid->lineCount(), 1);
        QCOMPARE(f->OGrid->cell(0, PreGstGrid::Rate), QStringLiteral("12.35"));
        QCOMPARE(f->OGrid->cell(0, PreGstGrid::Amount), QStringLiteral("123.50"));
        QCOMPARE(f->TxtPRate->text(), QStringLiteral("0.00"));

        f->TxtIName->setFocus();
        QTest::keyClick(f->TxtIName, Qt::Key_Escape);
        QCOMPARE(focused(), f->TxtTExcAmt);
        f->TxtTExcAmt->setText(QStringLiteral("8.5"));
        f->TxtTEducAmt->setFocus();
        settleChecks();
        QCOMPARE(f->TxtTExcAmt->text(), QStringLiteral("8.50"));

        QVERIFY(f->save());
        QCOMPARE(plant.count(QStringLiteral("SELECT LblReq FROM PurDPlnt WHERE Batch = 'B9'")), 1);
        QCOMPARE(plant.db().scalar(QStringLiteral("SELECT Gross_Amt FROM PurDPlnt WHERE Batch = 'B9'")).toDouble(), 123.5);
    }

    void preGstScreen_data() { addBackendRows(); }
    void preGstScreen()
    {
        QFETCH(QString, backend);
        Plant plant(backend);
        PlntPurchaseBill* f = openPreGst(QStringLiteral("PH"));
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("Goods Receipt Note - PHARMA"));
        QCOMPARE(f->CmbFreightT->currentText(), QStringLiteral("Not Applicable"));
        f->TxtFreight->setText(QStringLiteral("100.00"));
        f->computeTotals();
        QCOMPARE(f->TxtFreight->text(), QStringLiteral("0.00"));
        QCOMPARE(f->TxtNetAmt->text(), QStringLiteral("0.00"));
        QVERIFY(!f->TxtSGstP->isVisible() && !f->TxtTIGstAmt->isVisible());
        // Escape in the material code goes down to the excise box; a tax box drops a letter.
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->TxtICode->setFocus();
        QTest::keyClick(f->TxtICode, Qt::Key_Escape);
        QCOMPARE(focused(), f->TxtTExcAmt);
        f->TxtTExcAmt->clear();
        QTest::keyClicks(f->TxtTExcAmt, QStringLiteral("8a0"));
        QCOMPARE(f->TxtTExcAmt->text(), QStringLiteral("80"));
        f->TxtTExcAmt->setText(QStringLiteral("0.00"));

        f->TxtPCode->setText(QStringLiteral("0000001"));
        QVERIFY(f->lookupSupplier());
        const auto entry = [&](const QString& item, const QString& batch, const QString& qty, const QString& rate) {
            f->TxtICode->setText(item);
            QVERIFY(f->lookupMaterial());
            f->TxtBatch->setText(batch);
            f->MskMfg->setText(QStringLiteral("01/2025"));
            f->MskExp->setText(QStringLiteral("12/2028"));
            f->TxtPRate->setText(rate);
            f->TxtQty->setText(qty);
            f->TxtDQty->setText(qty);
            f->enterBoxPacking();
        };
        entry(QStringLiteral("RM0001"), QStringLiteral("B1"), QStringLiteral("10"), QStringLiteral("12.3"));
        QCOMPARE(f->OGrid->lineCount(), 1); // added at once
        QCOMPARE(f->OGrid->cell(0, PreGstGrid::Rate), QStringLiteral("12.30"));
        QCOMPARE(f->OGrid->cell(0, PreGstGrid::Amount), QStringLiteral("123.00"));
        QCOMPARE(f->OGrid->cell(0, PreGstGrid::ArNo), QStringLiteral("RM/0"));
        QCOMPARE(f->OGrid->cell(0, PreGstGrid::ArDate), QStringLiteral("01/01/1901"));
        QCOMPARE(f->OGrid->cell(0, PreGstGrid::SampleNo), QStringLiteral("0"));
        QCOMPARE(f->TxtTGrossAmt->text(), QStringLiteral("123.00"));

        entry(QStringLiteral("RM0003"), QStringLiteral("N1"), QStringLiteral("5"), QStringLiteral("100"));
        QCOMPARE(f->OGrid->lineCount(), 1);
        QVERIFY(f->FraAR->isVisible()); // own material: the A.R. details first
        f->TxtARNo->setText(QStringLiteral("AR/7"));
        f->TxtAssay->setText(QStringLiteral("99.5"));
        QVERIFY(f->addReceiptLine());
        QCOMPARE(f->OGrid->lineCount(), 2);
        QCOMPARE(f->OGrid->cell(1, PreGstGrid::ArNo), QStringLiteral("AR/7"));
        QCOMPARE(f->OGrid->cell(1, PreGstGrid::OwnMaterial), QStringLiteral("1"));

        // Gross 623.00, taxes 104.04, freight 50.00 paid: 777.04, shown 777.00 with -0.04.
        for (auto [box, text] : {std::pair{f->TxtTExcAmt, "80"}, {f->TxtTEducAmt, "1.60"}, {f->TxtTOEducAmt, "0.80"},
                                 {f->TxtTCstAmt, "21.64"}})
            box->setText(QLatin1String(text));
        f->CmbFreightT->setCurrentIndex(1);
        f->TxtFreight->setText(QStringLiteral("50"));
        f->computeTotals();
        QCOMPARE(f->TxtNetAmt->text(), QStringLiteral("777.00"));
        QCOMPARE(f->LblROff->text(), QStringLiteral("-0.04"));
        QVERIFY(f->save());

        Db& db = plant.db();
        QCOMPARE(plant.count(QStringLiteral("SELECT PreGST FROM PurMPlnt WHERE VRNo = 1")), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Net_Amt FROM PurMPlnt WHERE VRNo = 1")).toDouble(), 777.0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE Batch = 'N1'")).toDouble(), 5.0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE Batch = 'B1'")).toDouble(), 0.0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT ARDt FROM plntstock WHERE Batch = 'B1'")).toDate(), QDate(1901, 1, 1));
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM invref")), 0);

        // Quality control samples the bought line: it is not deleted, and its change keeps the sample.
        const QDate sampled = QDate::currentDate();
        db.exec(QStringLiteral("UPDATE PurDPlnt SET smpno = 5, smpdt = ? WHERE Sr = 1"), {sampled});
        QVERIFY(f->find(1));
        QCOMPARE(f->TxtTExcAmt->text(), QStringLiteral("80.00"));
        QVERIFY(f->modify());
        Msg::clearShown();
        QVERIFY(!f->deleteLine(0));
        QCOMPARE(Msg::lastText(), kLineInUseMessage);
        QVERIFY(!f->editLine(1)); // a tested line stays as it is
        QVERIFY(f->editLine(0));
        f->TxtQty->setText(QStringLiteral("12"));
        QVERIFY(f->addReceiptLine());
        QCOMPARE(f->OGrid->cell(0, PreGstGrid::SampleNo), QStringLiteral("5"));
        QVERIFY(f->save());
        QCOMPARE(db.scalar(QStringLiteral("SELECT Qty FROM PurDPlnt WHERE Sr = 1")).toDouble(), 12.0);
        QCOMPARE(plant.count(QStringLiteral("SELECT smpno FROM PurDPlnt WHERE Sr = 1")), 5);
        QCOMPARE(db.scalar(QStringLiteral("SELECT smpdt FROM PurDPlnt WHERE Sr = 1")).toDate(), sampled);
        QCOMPARE(db.scalar(QStringLiteral("SELECT InStc FROM plntstock WHERE Batch = 'B1'")).toDouble(), 12.0);

        // The GST screen views the note but does not modify it; this screen does not modify a GST note.
        PlntPurchaseBillGST* gst = threeLineNote();
        QVERIFY(gst);
        QVERIFY(gst->find(1));
        Msg::clearShown();
        QVERIFY(!gst->modify());
        QCOMPARE(Msg::lastText(), kPreGstNoteMessage);
        QVERIFY(f->find(2));
        QVERIFY(!f->modify());
        QCOMPARE(Msg::lastText(), kGstNoteMessage);
        QVERIFY(!f->CmdSave->isEnabled());
    }
};

QTEST_MAIN(TstPurchaseBillGst)
#include "tst_purchase_bill_gst.moc"
