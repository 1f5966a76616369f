// The stock destroy and adjustment screen through the division chooser: a lot taken by Enter in the
// batch box is written off by Save, a cleared screen saves nothing, a hand-changed line is refused,
// a found voucher is read only, and "<<" from voucher 1 ends with "No Record Exists".
#include "BmrFixture.h"
#include "TestSupport.h"
#include "catalog/LoginYear.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "issue/IssueScreens.h"
#include "issue/PlntStockAdjustment.h"
#include "catalog/LotStore.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");

LotKey lotKey(const QString& batch, const QString& exp)
{
    const QDate recv = QDate::currentDate().addDays(-1);
    return {kSite, QStringLiteral("RM0001"), 7, batch, exp, QStringLiteral("01/2024"), 3, recv, QStringLiteral("RM/24/0001"), recv};
}

double stock(Db& db, const LotKey& k)
{
    const auto l = LotStore(db, kSite).find(k);
    return l ? l->closing : -1;
}

QStringList offered(const PlntStockAdjustment* f)
{
    QStringList out;
    for (const StockLot& l : f->offeredLots())
        out << l.key.batch;
    return out;
}

int vouchers(Db& db) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM StockadjPlnt")).toInt(); }

} // namespace

class TstStockAdjustmentScreen : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        registerIssueScreens();
    }
    void cleanup()
    {
        delete Screens::openInstance(QStringLiteral("PlntStockAdjustment"));
        settle();
    }

    void writeOffFindAndStep_data() { addBackendRows(); }
    void writeOffFindAndStep()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend, QStringLiteral("PLNT"), financialYearOf(QDate::currentDate()));
        Session& ses = session();
        ses.catalogDb = firm.openCatalog();
        ses.firm.siteCode = kSite;
        ses.firm.divCd = QStringLiteral("AL");
        ses.curYear = firm.years;
        ses.yearCode = yearCodeOf(firm.years);
        logInUser(QStringLiteral("ADMIN"), QStringLiteral("ADMIN"));
        Db& db = *ses.catalogDb;
        const LotKey jan = lotKey(QStringLiteral("L-JAN"), QStringLiteral("01/2090"));
        const LotKey mar = lotKey(QStringLiteral("L-MAR"), QStringLiteral("03/2090"));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')")));
        TRY_DB(seedBmrFormula(db));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (7, 'OMEGA LABS'), (-99, 'NONE')")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF')")));
        TRY_DB(addDecidedLot(db, jan, 12.5));
        TRY_DB(addDecidedLot(db, mar, 40));

        auto* f = qobject_cast<PlntStockAdjustment*>(openThroughChooser(QStringLiteral("STKAPLNT"), QStringLiteral("PH")));
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("Stock Destroy / Adjustment - PHARMA"));
        QCOMPARE(f->LblLast->text(), QStringLiteral("0"));
        QCOMPARE(f->LblDay->text(), QLocale::c().dayName(f->DtpEDt->date().dayOfWeek()));

        // Save on a cleared screen (no manufacturer chosen) writes nothing and says nothing.
        Msg::clearShown();
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QCOMPARE(vouchers(db), 0);
        QVERIFY(Msg::shown().isEmpty());

        // The material's list A, then the batch typed: list C follows the typing, Enter takes the
        // first lot of that exact batch with every field.
        f->TxtICode->setFocus();
        f->TxtICode->setText(QStringLiteral("RM0001"));
        QTest::keyClick(f->TxtICode, Qt::Key_Return);
        QVERIFY(f->BtcGrid->isVisible());
        QCOMPARE(offered(f), (QStringList{QStringLiteral("L-MAR"), QStringLiteral("L-JAN")}));
        QCOMPARE(f->TxtIName->text(), QStringLiteral("PARACETAMOL"));
        QTest::keyClick(f->BtcGrid, Qt::Key_Escape);
        QVERIFY(!f->BtcGrid->isVisible());
        f->TxtBatch->setFocus();
        QTest::keyClicks(f->TxtBatch, QStringLiteral("l-j"));
        QCOMPARE(f->TxtBatch->text(), QStringLiteral("L-J"));
        QVERIFY(f->BtcGrid->isVisible());
        QCOMPARE(offered(f), QStringList{QStringLiteral("L-JAN")});
        QTest::keyClicks(f->TxtBatch, QStringLiteral("an"));
        QTest::keyClick(f->TxtBatch, Qt::Key_Return);
        QVERIFY(f->pickedLot().has_value());
        QCOMPARE(f->TxtQty->text(), QStringLiteral("12.500"));
        QVERIFY(f->TxtQty->isReadOnly());
        QCOMPARE(f->TxtRate->text(), QStringLiteral("2.00"));
        QCOMPARE(f->MskExp->text(), QStringLiteral("01/2090"));
        QCOMPARE(f->TxtARNo->text(), QStringLiteral("RM/24/0001"));
        QCOMPARE(f->CmbMfg->currentData().toInt(), 7);

        // A line changed by hand after the pick is refused.
        QTest::keyClick(f->TxtBatch, Qt::Key_Backspace);
        QVERIFY(!f->save());
        QCOMPARE(Msg::lastText(), QStringLiteral("Pick the lot to write off from the lot list."));
        QCOMPARE(vouchers(db), 0);
        QTest::keyClicks(f->TxtBatch, QStringLiteral("N"));
        QTest::keyClick(f->TxtBatch, Qt::Key_Return);

        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QCOMPARE(vouchers(db), 1);
        QCOMPARE(stock(db, jan), 0.0);
        QCOMPARE(stock(db, mar), 40.0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Qty FROM StockadjPlnt WHERE VRNo = 1")).toDouble(), 12.5);
        QCOMPARE(f->LblLast->text(), QStringLiteral("1"));
        QVERIFY(f->LblSrNo->text().isEmpty());
        QVERIFY(f->TxtICode->text().isEmpty());

        // Found again read only: shown as stored, never saved again.
        QVERIFY(f->find(1));
        QCOMPARE(f->state(), DocumentForm::State::Viewing);
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("1"));
        QCOMPARE(f->TxtBatch->text(), QStringLiteral("L-JAN"));
        QCOMPARE(f->TxtQty->text(), QStringLiteral("12.500"));
        QVERIFY(!f->PicDet->isEnabled() && !f->PicHead->isEnabled() && !f->CmdSave->isEnabled());
        QVERIFY(!f->save());
        QCOMPARE(vouchers(db), 1);

        // "<<" from voucher 1 asks for voucher 0; ">>" past the last finds none either.
        QVERIFY(!f->stepPrevious());
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));
        QVERIFY(!f->FraFind->isVisible());
        f->newDocument();
        QVERIFY(f->stepPrevious()); // none on show: the last number
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("1"));
        QVERIFY(!f->stepNext());
        QCOMPARE(Msg::lastText(), QStringLiteral("No Record Exists"));

        // A material without stock says so.
        f->newDocument();
        f->TxtICode->setFocus();
        f->TxtICode->setText(QStringLiteral("RM0002"));
        QTest::keyClick(f->TxtICode, Qt::Key_Return);
        QCOMPARE(Msg::lastText(), QStringLiteral("No stock available for this product"));
        QVERIFY(!f->BtcGrid->isVisible());
    }
};

QTEST_MAIN(TstStockAdjustmentScreen)
#include "tst_stock_adjustment_screen.moc"
