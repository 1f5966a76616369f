// What the write-off and re-test screens share from the lot voucher kit, driven by the keys on both:
// F1 in the batch box offers the material's lots with the cursor on the first (none: "Batch not
// exist"), Escape hides them; Enter in the batch box copies that batch's lot onto the screen (an
// unknown batch copies nothing); "&New" clears the material and every lot box.
#include "BmrFixture.h"
#include "BackendRows.h"
#include "TestSupport.h"
#include "frame/DocumentForm.h"
#include "catalog/LoginYear.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "issue/IssueScreens.h"
#include "catalog/LotStore.h"
#include "qc_analysis/QcAnalysisScreens.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");

QString textOf(QWidget* form, const char* name)
{
    QWidget* w = form->findChild<QWidget*>(QString::fromLatin1(name));
    return w ? w->property("text").toString() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

} // namespace

class TstLotVoucherScreens : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;

    // This year's catalog on the back end with a formula, a maker, two third parties and two lots of
    // RM0001, made afresh whenever the back end changes.
    void openFirm(const QString& backend)
    {
        session().catalogDb.reset();
        firm.reset();
        firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("PLNT"),
                                                financialYearOf(QDate::currentDate()));
        Session& s = session();
        s.catalogDb = firm->openCatalog();
        s.firm.siteCode = kSite;
        s.firm.divCd = QStringLiteral("AL");
        s.curYear = firm->years;
        s.yearCode = yearCodeOf(firm->years);
        s.userName = QStringLiteral("ADMIN");
        Db& db = *s.catalogDb;
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')")));
        TRY_DB(seedBmrFormula(db));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (7, 'OMEGA LABS')")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF'), (2, 'TOLL')")));
        const QDate recv = QDate::currentDate().addDays(-1);
        TRY_DB(addDecidedLot(db, {kSite, QStringLiteral("RM0001"), 7, QStringLiteral("L-JAN"), QStringLiteral("01/2090"),
                                  QStringLiteral("01/2024"), 3, recv, QStringLiteral("RM/24/0001"), recv},
                             100));
        TRY_DB(addDecidedLot(db, {kSite, QStringLiteral("RM0001"), 7, QStringLiteral("L-FEB"), QStringLiteral("02/2090"),
                                  QStringLiteral("02/2024"), 4, recv, QStringLiteral("RM/24/0002"), recv},
                             50));
    }

private slots:
    void initTestCase_data() { addBackendRows(); }
    void initTestCase()
    {
        Msg::setScripted(true);
        registerIssueScreens();
        registerQcAnalysisScreens();
    }
    void init()
    {
        if (!firm || firm->backend != globalBackend())
            openFirm(globalBackend());
    }
    void cleanupTestCase()
    {
        session().catalogDb.reset();
        firm.reset();
    }
    void cleanup()
    {
        for (const char* form : {"PlntStockAdjustment", "PlntRetest"})
            delete Screens::openInstance(QString::fromLatin1(form));
        settle();
    }

    void batchKeysAndClear_data()
    {
        QTest::addColumn<QString>("modeWord");
        QTest::addColumn<QString>("arNoBox");
        QTest::newRow("write-off") << QStringLiteral("STKAPLNT") << QStringLiteral("TxtARNo");
        QTest::newRow("re-test") << QStringLiteral("RTENT") << QStringLiteral("LblARNo");
    }
    void batchKeysAndClear()
    {
        QFETCH(QString, modeWord);
        QFETCH(QString, arNoBox);
        auto* f = qobject_cast<DocumentForm*>(openThroughChooser(modeWord, QStringLiteral("PH")));
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f->window()));
        const auto box = [f](const char* name) { return f->findChild<QLineEdit*>(QString::fromLatin1(name)); };
        auto* grid = f->findChild<LineGrid*>(QStringLiteral("BtcGrid"));
        auto* maker = f->findChild<QComboBox*>(QStringLiteral("CmbMfg"));
        auto* party = f->findChild<QComboBox*>(QStringLiteral("CmbParty"));
        QLineEdit* batch = box("TxtBatch");
        const QByteArray arNo = arNoBox.toLatin1();

        // F1 with no material: no lot, the cursor stays in the batch box.
        batch->setFocus();
        Msg::clearShown();
        QTest::keyClick(batch, Qt::Key_F1);
        QCOMPARE(Msg::lastText(), QStringLiteral("Batch not exist"));
        QCOMPARE(QApplication::focusWidget(), batch);

        box("TxtICode")->setFocus();
        QTest::keyClicks(box("TxtICode"), QStringLiteral("RM0001"));
        QTest::keyClick(box("TxtICode"), Qt::Key_Return);
        QVERIFY(grid->isVisible());
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!grid->isVisible());
        QCOMPARE(QApplication::focusWidget(), maker);

        // F1 in the batch box: both lots, the cursor on the first; Escape hides them.
        batch->setFocus();
        QTest::keyClick(batch, Qt::Key_F1);
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->lineCount(), 2);
        QCOMPARE(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_Escape);

        // Enter on an unknown batch copies nothing; on a known one its lot comes onto the screen.
        batch->setFocus();
        QTest::keyClicks(batch, QStringLiteral("L-MAR"));
        QTest::keyClick(batch, Qt::Key_Return);
        QVERIFY(!grid->isVisible());
        QCOMPARE(box("TxtSRNNo")->text(), QString());
        QCOMPARE(box("TxtQty")->text(), QStringLiteral("0.000"));
        batch->setFocus();
        batch->clear();
        QTest::keyClicks(batch, QStringLiteral("L-FEB"));
        QTest::keyClick(batch, Qt::Key_Return);
        QVERIFY(!grid->isVisible());
        QCOMPARE(maker->currentData().toInt(), 7);
        QCOMPARE(party->currentData().toInt(), 1);
        QCOMPARE(box("MskMfg")->text(), QStringLiteral("02/2024"));
        QCOMPARE(box("MskExp")->text(), QStringLiteral("02/2090"));
        QCOMPARE(box("TxtSRNNo")->text(), QStringLiteral("4"));
        QCOMPARE(textOf(f, arNo.constData()), QStringLiteral("RM/24/0002"));
        QCOMPARE(box("TxtQty")->text(), QStringLiteral("50.000"));
        QCOMPARE(box("TxtRate")->text(), QStringLiteral("2.00"));

        // "&New": the material and every lot box cleared.
        party->setCurrentIndex(party->findData(2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        for (const char* name : {"TxtICode", "TxtIName", "TxtPack", "TxtBatch", "TxtSRNNo"})
            QVERIFY2(box(name)->text().isEmpty(), name);
        QCOMPARE(box("MskMfg")->displayText(), QStringLiteral("__/____"));
        QCOMPARE(textOf(f, arNo.constData()), QString());
        QCOMPARE(box("TxtQty")->text(), QStringLiteral("0.000"));
        QCOMPARE(box("TxtRate")->text(), QStringLiteral("0.00"));
        QCOMPARE(maker->currentIndex(), -1);
        QCOMPARE(party->currentData().toInt(), 1);
        QVERIFY(!grid->isVisible());
        QCOMPARE(grid->lineCount(), 0);
    }
};

QTEST_MAIN(TstLotVoucherScreens)
#include "tst_lot_voucher_screens.moc"
