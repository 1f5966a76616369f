// The batch manufacturing record screen through the division chooser: a product and its stages give
// the requirement, lots are offered first expiring first (never a rejected or expired one), a lot's
// stock counts what is already listed from it, the save lowers the lots, and a found record is
// modified under Modify and gives back what its deleted line took.
#include "BmrFixture.h"
#include "TestSupport.h"
#include "frame/DivisionChooser.h"
#include "catalog/LoginYear.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "issue/IssueScreens.h"
#include "issue/PlntSaleBill.h"
#include "catalog/LotStore.h"
#include "receipt/ReceiptStore.h" // financialYear

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");

LotKey lotKey(const QString& item, const QString& batch, const QString& exp)
{
    const QDate recv = QDate::currentDate().addDays(-1);
    return {kSite, item, 7, batch, exp, QStringLiteral("01/2024"), 3, recv, QStringLiteral("RM/24/0001"), recv};
}
LotKey janLot() { return lotKey(QStringLiteral("RM0001"), QStringLiteral("L-JAN"), QStringLiteral("01/2090")); }
LotKey marLot() { return lotKey(QStringLiteral("RM0001"), QStringLiteral("L-MAR"), QStringLiteral("03/2090")); }

void seed(Db& db)
{
    db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')"));
    seedBmrFormula(db);
    addDecidedLot(db, marLot(), 40);
    addDecidedLot(db, janLot(), 20);
    addDecidedLot(db, lotKey(QStringLiteral("RM0001"), QStringLiteral("L-OLD"), QStringLiteral("01/2020")), 50);
    addDecidedLot(db, lotKey(QStringLiteral("RM0001"), QStringLiteral("L-REJ"), QStringLiteral("02/2089")), 90,
                  QStringLiteral("R-Material Rejected"));
}

double stock(Db& db, const LotKey& k)
{
    const auto l = LotStore(db, kSite).find(k);
    return l ? l->closing : -1;
}

QStringList offered(const PlntSaleBill* f)
{
    QStringList out;
    for (const StockLot& l : f->offeredLots())
        out << l.key.batch;
    return out;
}

// Types the material code, takes it with Enter and picks the offered lot of that batch with Enter.
void pickLot(PlntSaleBill* f, const QString& code, const QString& batch)
{
    f->TxtICode->setFocus();
    f->TxtICode->setText(code);
    QTest::keyClick(f->TxtICode, Qt::Key_Return);
    QVERIFY(f->BtcGrid->isVisible());
    const int row = int(offered(f).indexOf(batch));
    QVERIFY(row >= 0);
    f->BtcGrid->setCurrentCell(row, 0);
    QTest::keyClick(f->BtcGrid, Qt::Key_Return);
    QVERIFY(!f->BtcGrid->isVisible());
}

} // namespace

class TstBmrScreen : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        registerIssueScreens();
    }
    void init() { Msg::clearShown(); }
    void cleanup()
    {
        delete Screens::openInstance(QStringLiteral("PlntSaleBill"));
        settle();
    }

    void issueSaveFindAndModify_data() { addBackendRows(); }
    void issueSaveFindAndModify()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend, QStringLiteral("PLNT"), financialYearOf(QDate::currentDate()));
        Session& ses = session();
        ses.catalogDb = firm.openCatalog();
        // On a server its date a day off this workstation's: the defaults below are the server's.
        if (backend == u"postgres")
            QVERIFY(reopenWithServerDateOff(firm));
        ses.firm.siteCode = kSite;
        ses.firm.divCd = QStringLiteral("AL");
        ses.curYear = firm.years;
        ses.yearCode = yearCodeOf(firm.years);
        logInUser(QStringLiteral("ADMIN"), QStringLiteral("ADMIN"));
        Db& db = *ses.catalogDb;
        TRY_DB(seed(db));

        auto* f = qobject_cast<PlntSaleBill*>(openThroughChooser(QStringLiteral("BMRREC"), QStringLiteral("PH")));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->windowTitle(), QStringLiteral("Material Issue - PHARMA"));
        QCOMPARE(f->division(), QStringLiteral("PH"));
        openThroughChooser(QStringLiteral("BMRREC"), QStringLiteral("PH"));
        QCOMPARE(Screens::openInstance(QStringLiteral("PlntSaleBill")), f);
        QCOMPARE(Msg::lastText(), QStringLiteral("BMR window already open...!"));

        // The product, its stages and the requirement scaled to the batch.
        f->TxtPCode->setFocus();
        f->TxtPCode->setText(QStringLiteral("FG0001"));
        QTest::keyClick(f->TxtPCode, Qt::Key_Return);
        QCOMPARE(f->TxtName->text(), QStringLiteral("PARACETAMOL TABLETS"));
        QCOMPARE(f->TxtMBatchsize->text(), QStringLiteral("100 KG"));
        QCOMPARE(f->LstStage->count(), 2); // GRANULATION, PACKING
        f->TxtBatchNo->setText(QStringLiteral("T-101"));
        f->TxtBatchSize->setText(QStringLiteral("250"));
        f->LstStage->item(0)->setSelected(true);
        QCOMPARE(f->requirement().size(), 2);
        QCOMPARE(f->requirement().at(0).required, 31.25);
        // Typing or clearing the batch size says nothing: an empty size requires nothing yet.
        Msg::clearShown();
        f->TxtBatchSize->setFocus();
        f->TxtBatchSize->selectAll();
        QTest::keyClick(f->TxtBatchSize, Qt::Key_Backspace);
        QCOMPARE(f->requirement().at(0).required, 0.0);
        QTest::keyClicks(f->TxtBatchSize, QStringLiteral("250"));
        QCOMPARE(f->requirement().at(0).required, 31.25);
        QVERIFY(Msg::shown().isEmpty());

        // Lots first expiring first; the expired and the rejected lot are never offered.
        f->CmbStage->setCurrentText(QStringLiteral("GRANULATION"));
        pickLot(f, QStringLiteral("RM0001"), QStringLiteral("L-JAN"));
        QCOMPARE(offered(f), (QStringList{QStringLiteral("L-JAN"), QStringLiteral("L-MAR")}));
        QCOMPARE(f->TxtQty->text(), QStringLiteral("20.000")); // the lot's stock below the balance
        f->TxtWeighedBy->setText(QStringLiteral("RAM"));
        QTest::keyClick(f->TxtWeighedBy, Qt::Key_Return);
        QCOMPARE(f->lines().size(), 1);
        QCOMPARE(f->requirement().at(0).balance, 11.25);

        // The same lot again: what is listed from it counts, so nothing more can be taken.
        pickLot(f, QStringLiteral("RM0001"), QStringLiteral("L-JAN"));
        QCOMPARE(f->lotStock(), 0.0);
        f->TxtQty->setText(QStringLiteral("5"));
        QVERIFY(!f->addLine());
        QCOMPARE(Msg::lastText(), QStringLiteral("Require qty is not more than stock qty"));
        QCOMPARE(f->lines().size(), 1);

        pickLot(f, QStringLiteral("RM0001"), QStringLiteral("L-MAR"));
        QCOMPARE(f->TxtQty->text(), QStringLiteral("11.250")); // the balance below the lot's stock
        QVERIFY(f->addLine());
        QCOMPARE(f->OGrid->lineCount(), 2);
        QVERIFY(f->TxtPCode->isReadOnly()); // the product stays while lines are listed
        // The line list's columns: what a line is read by, with the lot's third party.
        QStringList titles;
        for (int c = 0; c < f->OGrid->model()->columnCount(); ++c)
            titles << f->OGrid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Sr", "Stage", "Ingredients", "Packing", "Batch", "Exp.", "A.R.No.", "Qty",
                                      "Weighed By", "Third Party"}));
        // A date outside the year is refused on the date box, kept as typed, the cursor left there.
        const QDate typed = f->DtpEDt->date();
        const auto [first, last] = financialYear(session().yearCode.toInt());
        const QDate outside = last.addDays(1);
        f->DtpEDt->setDate(outside);
        QVERIFY(!f->save());
        QCOMPARE(Msg::lastText(), outsideYearMessage(first, last));
        QCOMPARE(f->DtpEDt->date(), outside);
        QCOMPARE(QApplication::focusWidget(), f->DtpEDt);
        f->DtpEDt->setDate(typed);
        // Three packing-material records of another day: "Last No RM" and "PM" show both series.
        for (int n = 1; n <= 3; ++n)
            db.exec(QStringLiteral("INSERT INTO SaleMPlnt (DepCD, TrnType, billtype, DivCD, AcYr, VRNo, VRDate, FItmCD) "
                                   "VALUES (?, 20, 'PM', 'PH', ?, ?, ?, 'FG0001')"),
                    {kSite, ses.yearCode.toInt(), n, typed});

        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QCOMPARE(f->OGrid->lineCount(), 0);
        QCOMPARE(stock(db, janLot()), 0.0);
        QCOMPARE(stock(db, marLot()), 28.75);
        QCOMPARE(f->LblRMLast->text(), QStringLiteral("1"));
        QCOMPARE(f->LblPMLast->text(), QStringLiteral("3"));
        f->CmbType->setCurrentText(QStringLiteral("PM")); // the header's bill type changes: both stay
        QCOMPARE(f->LblRMLast->text(), QStringLiteral("1"));
        QCOMPARE(f->LblPMLast->text(), QStringLiteral("3"));
        f->CmbType->setCurrentText(QStringLiteral("RM"));
        // A save with no lines writes nothing and says nothing.
        f->TxtPCode->setFocus();
        f->TxtPCode->setText(QStringLiteral("FG0001"));
        QTest::keyClick(f->TxtPCode, Qt::Key_Return);
        Msg::clearShown();
        QVERIFY(!f->save());
        QVERIFY(Msg::shown().isEmpty());

        // Found again read only, with its lines counted as issued.
        QVERIFY(f->find(1));
        QCOMPARE(f->state(), DocumentForm::State::Viewing);
        QCOMPARE(f->lines().size(), 2);
        QCOMPARE(f->TxtBatchNo->text(), QStringLiteral("T-101"));
        QCOMPARE(f->requirement().at(0).issued, 31.25);
        QCOMPARE(f->itemTotals().size(), 1);
        QVERIFY(f->CmdModify->isEnabled());
        QVERIFY(!f->CmdSave->isEnabled());

        // Modify: the lot of a deleted line may give again what the stored line took; the save
        // gives it back.
        QVERIFY(f->modify());
        f->deleteLine(1);
        pickLot(f, QStringLiteral("RM0001"), QStringLiteral("L-MAR"));
        QCOMPARE(f->lotStock(), 40.0);
        f->clearLineFields();
        QVERIFY(f->save());
        QCOMPARE(stock(db, marLot()), 40.0);
        QCOMPARE(stock(db, janLot()), 0.0);
        QVERIFY(f->find(1));
        QCOMPARE(f->lines().size(), 1);

        QVERIFY(!f->find(2));
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));

        // The hidden lists: the division every record is read under, the lot's manufacturer and party.
        QVERIFY(!f->CmbDivCD->isVisible());
        QCOMPARE(f->CmbDivCD->currentText(), QStringLiteral("PH"));
        QVERIFY(!f->CmbMfg->isVisible() && !f->CmbParty->isVisible());

        // << and >> step to the stored neighbours: << on a new screen shows the highest, >> past it none.
        f->newDocument();
        QVERIFY(f->stepPrevious());
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("1"));
        QVERIFY(!f->stepNext());
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("1"));

        // Returns: F3 opens the frame only on a line of a record opened with Modify.
        const auto f3 = [&](int row) {
            f->OGrid->setFocus();
            f->OGrid->setCurrentCell(row, 0);
            QTest::keyClick(f->OGrid, Qt::Key_F3);
            return f->FraRDet->isVisible();
        };
        QVERIFY(!f3(0)); // read only
        QVERIFY(f->modify());
        QVERIFY(!f3(1)); // the empty row
        QVERIFY(f3(0));
        QCOMPARE(f->FraRDet->title(), QStringLiteral("Return for ") + f->lines().at(0).itemName);
        QCOMPARE(f->TxtRQty->text(), QStringLiteral("0.000"));
        QCOMPARE(f->DTPRDt->date(), db.serverNow().date()); // nothing returned yet: the server's today
        f->TxtRQty->setText(QStringLiteral("2.5"));
        QTest::keyClick(f->TxtRQty, Qt::Key_Escape); // closes unchanged
        QVERIFY(!f->FraRDet->isVisible());
        QCOMPARE(f->lines().at(0).returnedQty, 0.0);
        QVERIFY(f3(0));
        f->TxtRQty->setText(QStringLiteral("25")); // 20 were issued
        QTest::keyClick(f->TxtRQty, Qt::Key_Return);
        QCOMPARE(Msg::lastText(), QStringLiteral("Return qty is not more than issue qty"));
        QCOMPARE(f->TxtRQty->text(), QStringLiteral("0.000"));
        f->TxtRQty->setText(QStringLiteral("2.5"));
        // A return is dated inside the login year (15 February of it).
        const QDate returnDay(financialYear(session().yearCode.toInt()).second.year(), 2, 15);
        f->DTPRDt->setDate(returnDay);
        QTest::mouseClick(f->CmdReturn, Qt::LeftButton);
        QVERIFY(!f->FraRDet->isVisible());
        QCOMPARE(f->lines().at(0).returnedQty, 2.5);
        QCOMPARE(f->lines().at(0).returnYear, session().yearCode.toInt());
        QCOMPARE(f->lines().at(0).returnDate, returnDay);
        QVERIFY(f->save());
        QCOMPARE(stock(db, janLot()), 2.5);
        QVERIFY(!f3(0)); // a new record: F3 does nothing

        // View shows the requisition slip of the record on screen, with the return.
        QVERIFY(f->find(1));
        QCOMPARE(f->slipRecords().size(), 1);
        QCOMPARE(f->slipRecords().at(0).rtnQtyDt, QStringLiteral("2.500\n") + returnDay.toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(f->slipHeader().batNo, QStringLiteral("T-101"));
        QTest::mouseClick(f->CmdView, Qt::LeftButton);
        auto* slip = f->findChild<QWidget*>(QStringLiteral("IssueSlip"));
        QVERIFY(slip && slip->isVisible());
        slip->close();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));

        // A month box left with a valid month turns yellow; an invalid one keeps the cursor.
        f->newDocument();
        f->MskFMfgDt->setFocus();
        f->TxtBatchNo->setFocus();
        QTRY_COMPARE(f->MskFMfgDt->palette().color(QPalette::Base), QColor(255, 255, 0));
        f->MskFExpDt->setFocus();
        f->MskFExpDt->setText(QStringLiteral("13/2020"));
        f->TxtHead->setFocus();
        QTRY_COMPARE(Msg::lastText(), QStringLiteral("Please enter valid expiry month & year"));
        QCOMPARE(QApplication::focusWidget(), f->MskFExpDt);
    }
};

QTEST_MAIN(TstBmrScreen)
#include "tst_bmr_screen.moc"
