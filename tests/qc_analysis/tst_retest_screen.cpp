// The re-test note screen through the division chooser: a lot picked from the material's list is
// proposed whole, a quantity above its stock is refused, part of it is saved; a found note is read
// only; "&List" is not built; F9 is refused to a user who is no approver and to an unsampled note.
#include "BmrFixture.h"
#include "TestSupport.h"
#include "catalog/LoginYear.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "catalog/LotStore.h"
#include "qc_analysis/PlntRetest.h"
#include "qc_analysis/QcAnalysisScreens.h"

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
// The count has no filter on site or division, so an unchanged number proves that a refused save
// added no row to the table at all.
int notes(Db& db) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM retestplnt")).toInt(); }
} // namespace

// One test carries the whole story in one database, so its steps depend on each other: the save of
// 40 creates note 1, which the read-only check and both F9 checks then work on.
class TstRetestScreen : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        registerQcAnalysisScreens();
    }
    void cleanup()
    {
        // QtTest runs this after each backend row, also when a check has ended the test early, so
        // the next row opens a new screen instead of meeting the old one.
        delete Screens::openInstance(QStringLiteral("PlntRetest"));
        settle();
    }

    void pickSaveFindAndF9_data() { addBackendRows(); }
    void pickSaveFindAndF9()
    {
        QFETCH(QString, backend);
        // The accounting year comes from today's date. With a fixed year the save would be refused
        // once today fell outside it.
        RegisteredFirm firm(backend, QStringLiteral("PLNT"), financialYearOf(QDate::currentDate()));
        Session& ses = session();
        ses.catalogDb = firm.openCatalog();
        ses.firm.siteCode = kSite;
        ses.firm.divCd = QStringLiteral("AL");
        ses.curYear = firm.years;
        ses.yearCode = yearCodeOf(firm.years);
        logInUser(QStringLiteral("ADMIN"), kLevelAdmin);
        Db& db = *ses.catalogDb;
        const QDate recv = QDate::currentDate().addDays(-1);
        // The expiry of 01/2090 keeps the lot from running out while the test is in use.
        // Manufacturer 7 must match the MstOrgMfg row inserted below, because the manufacturer box
        // is later checked for that number.
        const LotKey lot{kSite, QStringLiteral("RM0001"), 7, QStringLiteral("L-JAN"), QStringLiteral("01/2090"),
                         QStringLiteral("01/2024"), 3, recv, QStringLiteral("RM/24/0001"), recv};
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')")));
        TRY_DB(seedBmrFormula(db));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (7, 'OMEGA LABS')")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF')")));
        TRY_DB(addDecidedLot(db, lot, 100));

        // The cast gives null when the chooser opened nothing or another kind of screen, and the
        // check after it stops the test before the pointer is used.
        auto* f = qobject_cast<PlntRetest*>(openThroughChooser(QStringLiteral("RTENT"), QStringLiteral("PH")));
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("Re-Test Note - PHARMA"));
        QCOMPARE(f->LblLast->text(), QStringLiteral("0"));

        // Save on a cleared screen (no manufacturer chosen) writes nothing and says nothing.
        Msg::clearShown();
        QTest::mouseClick(f->CmdSave, Qt::LeftButton);
        QCOMPARE(notes(db), 0);
        QVERIFY(Msg::shown().isEmpty());

        f->TxtICode->setFocus();
        f->TxtICode->setText(QStringLiteral("RM0001"));
        QTest::keyClick(f->TxtICode, Qt::Key_Return);
        QVERIFY(f->BtcGrid->isVisible());
        QCOMPARE(f->offeredLots().size(), 1);
        QVERIFY(f->pickLot(0));
        QVERIFY(!f->BtcGrid->isVisible());
        QCOMPARE(f->TxtQty->text(), QStringLiteral("100.000"));
        QCOMPARE(f->LblARNo->text(), QStringLiteral("RM/24/0001"));
        // No receipt names this lot, so the note shows the all-zero supplier code and a fixed text
        // where the name would be.
        QCOMPARE(f->TxtPCode->text(), QStringLiteral("0000000"));
        QCOMPARE(f->TxtName->text(), QStringLiteral("RE-TEST Entry"));
        QCOMPARE(f->CmbMfg->currentData().toInt(), 7);

        // The field shows three decimals, so 100.001 is the smallest visible step above the
        // closing stock of 100.
        f->TxtQty->setText(QStringLiteral("100.001"));
        QVERIFY(!f->save());
        QVERIFY(Msg::lastText().startsWith(QStringLiteral("The quantity for re-test must be above 0")));
        f->TxtQty->setText(QStringLiteral("40"));
        QVERIFY(f->save());
        QCOMPARE(notes(db), 1);
        // 100 less the 40 taken for re-test leaves 60 on the old lot. The last number moves on to
        // 1 while the note's own number is blank again, ready for the next entry.
        QCOMPARE(LotStore(db, kSite).find(lot)->closing, 60.0);
        QCOMPARE(f->LblLast->text(), QStringLiteral("1"));
        QVERIFY(f->LblSrNo->text().isEmpty());

        // Found again read only.
        QVERIFY(f->find(1));
        QCOMPARE(f->state(), DocumentForm::State::Viewing);
        QCOMPARE(f->TxtQty->text(), QStringLiteral("40.000"));
        QCOMPARE(f->LblSMPNo->text(), QStringLiteral("0"));
        QCOMPARE(f->TxtName->text(), QStringLiteral("RE-TEST Entry"));
        QVERIFY(!f->CmdSave->isEnabled());
        // Called directly, because a disabled button alone would not show that the method itself
        // refuses a note being viewed.
        QVERIFY(!f->save());
        QCOMPARE(notes(db), 1);

        QTest::mouseClick(f->CmdView, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Under Development"));

        // F9: an approver on an unsampled note, then a user of level 1.
        QVERIFY(!f->rebuildRequest());
        QCOMPARE(Msg::lastText(), kRetestNotSampled);
        // The name stays the same and the level alone changes. The note is still unsampled, yet
        // the message is now the one about approval, so the level is tested before the sample.
        logInUser(QStringLiteral("ADMIN"), kLevelUser1);
        QTest::keyClick(f, Qt::Key_F9);
        QCOMPARE(Msg::lastText(), kApprovedRequestRefused);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM testreq")).toInt(), 0);
        logInUser(QStringLiteral("ADMIN"), kLevelAdmin);
    }
};

QTEST_MAIN(TstRetestScreen)
#include "tst_retest_screen.moc"
