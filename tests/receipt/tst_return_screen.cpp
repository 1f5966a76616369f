#include "TestSupport.h"
#include "frame/DivisionChooser.h"
#include "catalog/FirmRegistry.h"
#include "frame/LookupGrid.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "receipt/ApprovedRequest.h"
#include "receipt/PlntPurchaseReturnGST.h"
#include "receipt/ReceiptScreens.h"
#include "receipt/ReceiptStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTest>
#include <functional>

using namespace tarex;
using namespace tarex::test;

namespace {

int yearOfToday()
{
    const QDate t = QDate::currentDate();
    return t.month() >= 4 ? t.year() : t.year() - 1;
}

void closeScreen()
{
    delete Screens::openInstance(QStringLiteral("PlntPurchaseReturnGST"));
    settle();
}

// A plant logged in as an administrator, with a supplier, two materials, two rejected test requests
// of citric acid (expiring 11/2020 and 03/2021) and two goods receipt notes of untested lots of it:
// note 1 batch T1 (40) and note 2 batch T2 (25).
struct ReturnPlant {
    explicit ReturnPlant(const QString& backend)
        : firm(backend, QStringLiteral("PLNT"), QStringLiteral("%1-%2").arg(yearOfToday()).arg(yearOfToday() + 1))
    {
        Session& s = session();
        s.catalogDb = firm.openCatalog();
        s.firm.siteCode = QStringLiteral("P01");
        s.firm.stateCd = QStringLiteral("27");
        s.firm.divCd = QString();
        const int y = yearOfToday();
        s.curYear = firm.years;
        s.yearCode = QStringLiteral("%1%2").arg(y % 100, 2, 10, QLatin1Char('0')).arg((y + 1) % 100, 2, 10, QLatin1Char('0'));
        logInUser(QStringLiteral("STORES"), QStringLiteral("ADMIN"));
        Db& d = db();
        d.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')"));
        d.exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM) VALUES (1, 'PUNE')"));
        d.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, CityCD, StateCD, DAct) VALUES "
                              "('0000001', 'DPUR', 'ACME CHEMICALS', 1, '27', 0)"));
        d.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, HSNCode, IPack, OMat, SGst, CGst, IGst, DAct, "
                              "testweight) VALUES ('RM0001', 'CITRIC ACID', 'RM', '2918', 'KG', 0, 9, 9, 18, 0, 0.25), "
                              "('RM0003', 'OWN API', 'RM', '2942', 'KG', 1, 6, 6, 12, 0, 0.1)"));
        d.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (-99, 'NONE'), (5, 'ALPHA MFG')"));
        d.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF'), (2, 'LOAN LICENCE')"));
        rejected(1, QStringLiteral("R1"), QStringLiteral("11/2020"), 10, 0);
        rejected(2, QStringLiteral("R2"), QStringLiteral("03/2021"), 100, 0.5);
        receive(QStringLiteral("T1"), 40);
        receive(QStringLiteral("T2"), 25);
    }
    ~ReturnPlant() { closeScreen(); }
    Db& db() { return *session().catalogDb; }
    int count(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params).toInt(); }

    void rejected(int reqNo, const QString& batch, const QString& exp, double qty, double sample)
    {
        db().exec(QStringLiteral("INSERT INTO testreqgen (DepCD, TrnType, DivCD, AcYr, reqno, reqdt, billtype, srnno, "
                                 "srndt, ItmCD, mfgcd, partycd, batch, exp, mfg, qty, sqty, grrate, matstatus, arno, ardt) "
                                 "VALUES ('P01', 22, 'PH', ?, ?, ?, 'RM', ?, ?, 'RM0001', 5, 2, ?, ?, '01/2019', ?, ?, "
                                 "12.5, 'R-Material Rejected', ?, ?)"),
                  {session().yearCode.toInt(), reqNo, QDate(2019, 6, 1), 90 + reqNo, QDate(2019, 6, 1), batch, exp, qty,
                   sample, QStringLiteral("AR/%1").arg(reqNo), QDate(2019, 7, 1)});
    }
    void receive(const QString& batch, double qty)
    {
        GoodsReceipt r;
        r.division = QStringLiteral("PH");
        r.billType = QStringLiteral("RM");
        r.voucherDate = session().serverNow().date();
        r.supplier = QStringLiteral("0000001");
        ReceiptLine l;
        l.itemCode = QStringLiteral("RM0001");
        l.mfgCode = 5;
        l.partyCode = 1;
        l.batch = batch;
        l.mfg = QStringLiteral("01/2025");
        l.exp = QStringLiteral("12/2029");
        l.rate = 20;
        l.docQty = qty;
        l.qty = qty;
        l.gst = {9, 9, 0};
        l.arNo = QStringLiteral("RM/0");
        l.arDate = r.voucherDate;
        r.lines = {l};
        ReceiptStore::forSession().save(r);
    }

    RegisteredFirm firm;
};

PlntPurchaseReturnGST* open(const QString& modeWord)
{
    auto* f = qobject_cast<PlntPurchaseReturnGST*>(openThroughChooser(modeWord, QStringLiteral("PH")));
    if (f && !QTest::qWaitForWindowActive(f))
        return nullptr;
    return f;
}

// The supplier by code, then the material by its Enter: the picker opens on the lots of the mode.
void supplierAndItem(PlntPurchaseReturnGST* f, const QString& item)
{
    f->TxtPCode->setText(QStringLiteral("0000001"));
    QVERIFY(f->lookupSupplier());
    f->TxtICode->setFocus();
    f->TxtICode->setText(item);
    QTest::keyClick(f->TxtICode, Qt::Key_Return);
}

// Picks the picker's lot of that batch with Enter.
void pickBatch(PlntPurchaseReturnGST* f, const QString& batch)
{
    QVERIFY(f->BtcGrid->isVisible());
    for (int r = 0; r < f->BtcGrid->rowCountShown(); ++r)
        if (f->BtcGrid->rowAt(r).value(QStringLiteral("batch")).toString() == batch) {
            f->BtcGrid->setCurrentCell(r, 2);
            QTest::keyClick(f->BtcGrid, Qt::Key_Return);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no lot %1 in the picker").arg(batch)));
}

// From the quantity to the line: Enter in the quantity and in the box packing.
void enterLine(PlntPurchaseReturnGST* f)
{
    QCOMPARE(QApplication::focusWidget(), f->TxtQty);
    QTest::keyClick(f->TxtQty, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->TxtCPPrnDes);
    QTest::keyClick(f->TxtCPPrnDes, Qt::Key_Return);
}

} // namespace

class TstReturnScreen : public QObject {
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

    void menuItemsAreBuilt()
    {
        QStringList found;
        std::function<void(const QList<MenuItemDef>&)> walk = [&](const QList<MenuItemDef>& items) {
            for (const MenuItemDef& i : items) {
                if (i.caption == QStringLiteral("Goods Return Note") || i.caption == QStringLiteral("Goods Transfer Note")) {
                    QVERIFY2(menuItemBuilt(i), qPrintable(i.caption));
                    found << i.caption;
                }
                walk(i.children);
            }
        };
        walk(mainMenu());
        QCOMPARE(found.size(), 2);
    }

    // Both notes through the chooser: a return of a rejected lot, then on the transfer screen an
    // untested lot; each is in the catalog, and the transfer locks its receipt line.
    void bothModes_data() { addBackendRows(); }
    void bothModes()
    {
        QFETCH(QString, backend);
        ReturnPlant plant(backend);
        PlntPurchaseReturnGST* f = open(QStringLiteral("PURRETG"));
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("Goods Return Note - GST"));
        QCOMPARE(f->LblInv->text(), QStringLiteral("Goods Return Note - GST"));
        QVERIFY(!f->ChkTransout->isChecked());
        QVERIFY(f->LblHD->text().contains(QStringLiteral("Return Qty")));
        QCOMPARE(f->OGrid->columnCount(), 34);
        QCOMPARE(f->OGrid->rowCount(), 1);

        supplierAndItem(f, QStringLiteral("RM0001"));
        QCOMPARE(f->BtcGrid->rowCountShown(), 2);
        QCOMPARE(f->BtcGrid->rowAt(0).value(QStringLiteral("exp")).toString(), QStringLiteral("03/2021"));
        QCOMPARE(f->BtcGrid->rowAt(0).value(QStringLiteral("retqty")).toString(), QStringLiteral("99.500"));
        pickBatch(f, QStringLiteral("R2"));
        QCOMPARE(f->TxtQty->text(), QStringLiteral("99.500"));
        QCOMPARE(f->TxtDQty->text(), QStringLiteral("100.000"));
        QCOMPARE(f->TxtPRate->text(), QStringLiteral("12.500"));
        QCOMPARE(f->TxtARNo->text(), QStringLiteral("AR/2"));
        QCOMPARE(f->CmbParty->currentText(), QStringLiteral("LOAN LICENCE"));
        enterLine(f);
        QCOMPARE(f->OGrid->lineCount(), 1);
        QCOMPARE(f->OGrid->cell(0, ReturnGrid::Sr), QStringLiteral("1"));
        QCOMPARE(f->OGrid->cell(0, ReturnGrid::Amount), QStringLiteral("1243.75"));
        QCOMPARE(f->OGrid->cell(0, ReturnGrid::SrnNo), QStringLiteral("92"));
        QVERIFY(f->save());
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM PurRetMPlnt WHERE Transout = 0 AND VRNo = 1")), 1);
        QCOMPARE(plant.db().scalar(QStringLiteral("SELECT Qty FROM PurRetDPlnt WHERE Batch = 'R2'")).toDouble(), 99.5);
        QCOMPARE(f->LblLast->text(), QStringLiteral("1"));

        // The same screen turned into the transfer screen: return note 1 is not found there.
        QCOMPARE(open(QStringLiteral("TRANSOUTG")), f);
        QCOMPARE(f->windowTitle(), QStringLiteral("Goods Transfer Note - Without Testing"));
        QVERIFY(f->ChkTransout->isChecked());
        QVERIFY(f->LblHD->text().contains(QStringLiteral("Trans. Qty")));
        QVERIFY(!f->find(1));
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));

        supplierAndItem(f, QStringLiteral("RM0001"));
        QCOMPARE(f->BtcGrid->rowCountShown(), 2); // the untested lots T1 and T2, not the rejected ones
        pickBatch(f, QStringLiteral("T2"));
        QCOMPARE(f->TxtQty->text(), QStringLiteral("25.000"));
        QCOMPARE(f->TxtSRNNo->text(), QStringLiteral("2"));
        enterLine(f);
        QVERIFY(f->save());
        QCOMPARE(plant.count(QStringLiteral("SELECT COUNT(*) FROM PurRetMPlnt WHERE Transout = 1 AND VRNo = 2")), 1);
        QCOMPARE(plant.count(QStringLiteral("SELECT altlock FROM PurDPlnt WHERE Batch = 'T2'")), 1);
        QCOMPARE(plant.count(QStringLiteral("SELECT altlock FROM PurDPlnt WHERE Batch = 'T1'")), 0);
        // Found again on the transfer screen, read only; View previews its challan.
        QVERIFY(f->find(2));
        QCOMPARE(f->OGrid->lineCount(), 1);
        QVERIFY(f->CmdModify->isEnabled());
        const int shown = int(Msg::shown().size());
        f->CmdView->click();
        QCOMPARE(int(Msg::shown().size()), shown);
        auto* preview = f->findChild<QPrintPreviewDialog*>(QStringLiteral("PlntSBPrnLSGST3"));
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QCOMPARE(preview->windowTitle(), QStringLiteral("Sales Bill Print"));
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        QVERIFY(pages);
        QTRY_COMPARE(pages->pageCount(), 1);
        preview->close();
    }

    // Lines: an edited line keeps its own receipt note and A.R. details, also after another lot was
    // picked; a delete during an edit makes the OK write the line being edited; a tested line and an
    // "RM/0" line on a PM note do not open; a mode switch keeps the lines.
    void lineRules()
    {
        ReturnPlant plant(QStringLiteral("sqlite"));
        PlntPurchaseReturnGST* f = open(QStringLiteral("PURRETG"));
        QVERIFY(f);
        supplierAndItem(f, QStringLiteral("RM0001"));
        pickBatch(f, QStringLiteral("R2"));
        enterLine(f);

        QCOMPARE(open(QStringLiteral("TRANSOUTG")), f);
        QCOMPARE(f->OGrid->lineCount(), 1);
        QVERIFY(f->LblHD->text().contains(QStringLiteral("Trans. Qty")));
        for (const QString& batch : {QStringLiteral("T1"), QStringLiteral("T2")}) {
            supplierAndItem(f, QStringLiteral("RM0001"));
            pickBatch(f, batch);
            enterLine(f);
        }
        QCOMPARE(f->OGrid->lineCount(), 3);

        Msg::clearShown();
        QVERIFY(!f->editLine(0)); // the rejected lot's A.R. number: kept, silently
        QVERIFY(Msg::shown().isEmpty());

        // Another lot picked in the entry row, then line 2 (T1 of receipt note 1) opened and changed.
        supplierAndItem(f, QStringLiteral("RM0001"));
        pickBatch(f, QStringLiteral("T2"));
        QVERIFY(f->editLine(1));
        QCOMPARE(f->TxtSRNNo->text(), QStringLiteral("1"));
        QCOMPARE(f->TxtARNo->text(), QStringLiteral("RM/0"));
        f->TxtQty->setText(QStringLiteral("30"));
        QVERIFY(f->addReturnLine());
        QCOMPARE(f->lines().at(1).batch, QStringLiteral("T1"));
        QCOMPARE(f->lines().at(1).srnNo, 1);
        QCOMPARE(f->lines().at(1).qty, 30.0);

        // Line 3 opened, line 1 deleted: the OK writes back line 3, now line 2.
        QVERIFY(f->editLine(2));
        QVERIFY(f->deleteLine(0));
        QCOMPARE(f->editRow(), 1);
        QCOMPARE(f->TxtOSrNo->text(), QStringLiteral("2"));
        f->TxtQty->setText(QStringLiteral("5"));
        QVERIFY(f->addReturnLine());
        QCOMPARE(f->OGrid->lineCount(), 2);
        QCOMPARE(f->lines().at(0).batch, QStringLiteral("T1"));
        QCOMPARE(f->lines().at(1).batch, QStringLiteral("T2"));
        QCOMPARE(f->lines().at(1).qty, 5.0);
        QCOMPARE(f->OGrid->cell(1, ReturnGrid::Sr), QStringLiteral("2"));

        f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("PM")));
        QVERIFY(!f->editLine(0)); // "RM/0" on a PM note
        QCOMPARE(f->editRow(), -1);

        // A material marked own opens the A.R. frame at the box packing; Enter in Extra adds the line.
        f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
        supplierAndItem(f, QStringLiteral("RM0003"));
        QCOMPARE(QApplication::focusWidget(), f->CmbMfg); // no lot of it
        f->TxtBatch->setText(QStringLiteral("OWN1"));
        f->TxtQty->setText(QStringLiteral("2"));
        f->TxtCPPrnDes->setFocus();
        QTest::keyClick(f->TxtCPPrnDes, Qt::Key_Return);
        QVERIFY(f->FraAR->isVisible());
        QCOMPARE(QApplication::focusWidget(), f->TxtARNo);
        f->TxtExtra->setFocus();
        QTest::keyClick(f->TxtExtra, Qt::Key_Return);
        QCOMPARE(f->OGrid->lineCount(), 3);
        QVERIFY(f->FraAR->isVisible());

        // Close asks while lines are on the screen; No keeps it.
        Msg::queueReplies({false});
        QVERIFY(!f->close());
        QCOMPARE(Msg::lastText(), QStringLiteral("Are You Sure, Entry is Loaded..."));
    }

    // F9 on a line of a stored transfer note being modified, as a table of users and cases.
    void approvedRequestByF9_data() { addBackendRows(); }
    void approvedRequestByF9()
    {
        QFETCH(QString, backend);
        ReturnPlant plant(backend);
        PlntPurchaseReturnGST* f = open(QStringLiteral("TRANSOUTG"));
        QVERIFY(f);
        for (const QString& batch : {QStringLiteral("T1"), QStringLiteral("T2")}) {
            supplierAndItem(f, QStringLiteral("RM0001"));
            pickBatch(f, batch);
            enterLine(f);
        }
        QVERIFY(f->save());
        // Receipt note 2 (T2's) already has a request of another lot under its key (the note's year code).
        const int year = yearCodeOf(session().serverNow().date());
        plant.db().exec(QStringLiteral("INSERT INTO testreq (DepCD, TrnType, DivCD, AcYr, billtype, smpno, smpdt, ItmCD, "
                                       "mfgcd, batch, matstatus, trlock) VALUES ('P01', 22, 'PH', ?, 'RM', 2, ?, 'RM0003', "
                                       "5, 'X9', 'U-Material Undertest', 0)"),
                        {year, session().serverNow().date()});
        auto rows = [&] { return tableRows(plant.db(), {QStringLiteral("testreq")}); };
        const QStringList other = tableRows(plant.db(), {QStringLiteral("testreq")}, QStringLiteral("batch = 'X9'"));

        QVERIFY(f->find(1));
        QVERIFY(f->modify());
        struct Case { QString level; int line; bool yes; bool written; QString message; int rowsAfter; };
        const QList<Case> cases{
            {QStringLiteral("USER_LVL_1"), 0, true, false, kApprovedRequestRefused, 1},
            {QStringLiteral("ADMIN"), 0, false, false, {}, 1}, // answered No
            {QStringLiteral("ADMIN"), 0, true, true, kApprovedRequestDone, 2},
            {QStringLiteral("SOFTADMIN"), 0, true, true, kApprovedRequestDone, 2},
            {QStringLiteral("ADMIN"), 1, true, false, {}, 2}, // T2: the key holds another lot's request
        };
        for (const Case& c : cases) {
            logInUser(QStringLiteral("STORES"), c.level);
            Msg::clearShown();
            Msg::queueReplies({c.yes});
            QCOMPARE(f->postApprovedLine(c.line), c.written);
            if (!c.message.isEmpty())
                QCOMPARE(Msg::lastText(), c.message);
            QCOMPARE(rows().size(), c.rowsAfter);
        }
        QVERIFY(Msg::lastText().contains(QStringLiteral("another entry")));
        QCOMPARE(tableRows(plant.db(), {QStringLiteral("testreq")}, QStringLiteral("batch = 'X9'")), other);
        const QVariantMap r = plant.db().row(QStringLiteral("SELECT * FROM testreq WHERE batch = 'T1'"));
        QCOMPARE(r.value(QStringLiteral("matstatus")).toString(), kApprovedStatus);
        QCOMPARE(r.value(QStringLiteral("acyr")).toInt(), year);
        QCOMPARE(r.value(QStringLiteral("sqty")).toDouble(), 0.25);

        // On a new note nothing is written.
        logInUser(QStringLiteral("STORES"), QStringLiteral("ADMIN"));
        f->newDocument();
        supplierAndItem(f, QStringLiteral("RM0001"));
        pickBatch(f, QStringLiteral("T1"));
        enterLine(f);
        const QStringList before = rows();
        Msg::queueReplies({true});
        QVERIFY(!f->postApprovedLine(0));
        QCOMPARE(Msg::lastText(), kApprovedRequestNoLine);
        QCOMPARE(rows(), before);
    }
};

QTEST_MAIN(TstReturnScreen)
#include "tst_return_screen.moc"
