#include "BackendRows.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "masters/MasterScreens.h"
#include "masters/Product.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
QWidget* focused() { return QApplication::focusWidget(); }
void pressEnter() { QTest::keyClick(focused(), Qt::Key_Return); }

// A catalog with two divisions and a few materials, and the screen on it.
struct Fixture {
    ScratchCatalog cat{globalBackend()};
    Db& db = cat.db();
    std::unique_ptr<Product> form;

    explicit Fixture(const QString& level)
    {
        CatalogSchema::build(db);
        db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('CP', 'CAPSULE'), ('PH', 'PHARMA')"));
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, KOP, Mode, DivCD, IPack, OPack, DAct, DAct_Dt) VALUES "
                               "('RM0001', 'LACTOSE', 'A', 'RM', 'PH', 'kg.', 'gm.', 0, '__/__/____'), "
                               "('RM0002', 'MAIZE STARCH', 'I', 'RM', 'PH', 'kg.', 'kg.', 1, '01/06/2024'), "
                               "('PM0001', 'AMBER BOTTLE', 'P', 'PM', 'CP', 'no.', 'no.', 0, '__/__/____')"));
        logInUser(QStringLiteral("MEERA"), level);
        Msg::setScripted(true);
        Msg::clearShown();
        form = std::make_unique<Product>(&db);
        form->show();
        form->activateWindow();
    }
    ~Fixture()
    {
        form.reset();
        session().loginLevel.clear();
    }
    QVariantMap row(const QString& code)
    {
        return db.row(QStringLiteral("SELECT * FROM MstItem WHERE ItmCD = ?"), {code});
    }
    int count() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstItem")).toInt(); }
};

void chooseEntry(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
}
} // namespace

class TstProductForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { addBackendRows(); }
    // A new packing material typed from the keyboard: its code, units, rates and stamps are stored,
    // and the screen is empty again for the next one.
    void newMaterialFromTheKeyboard()
    {
        Fixture f(QStringLiteral("SOFTADMIN"));
        Product& p = *f.form;
        QVERIFY(QTest::qWaitForWindowActive(&p));
        QCOMPARE(p.windowTitle(), QStringLiteral("Raw Material / Packing Material Master"));
        QCOMPARE(p.CmbPMode->currentText(), QStringLiteral("RM-Raw Material"));
        QCOMPARE(p.CmbKOP->currentText(), QStringLiteral("In Active"));
        QCOMPARE(p.CmbDiv->currentText(), QStringLiteral("CP-CAPSULE"));
        QCOMPARE(p.TxtIUnit->text(), QStringLiteral("0.000"));
        QCOMPARE(p.TxtSGstP->text(), QStringLiteral("0.00"));
        QVERIFY(!p.CmdDelete->isEnabled());
        QVERIFY(!p.MskDActDt->isEnabled());

        p.TxtIName->setFocus();
        QTest::keyClicks(p.TxtIName, QStringLiteral("flip-off cap's"));
        QCOMPARE(p.TxtIName->text(), QStringLiteral("FLIP-OFF CAP'S"));
        pressEnter();
        QCOMPARE(focused(), p.CmbKOP);
        chooseEntry(p.CmbKOP, QStringLiteral("Secondary"));
        pressEnter();
        chooseEntry(p.CmbPMode, QStringLiteral("PM-Packing Material"));
        pressEnter();
        chooseEntry(p.CmbDiv, QStringLiteral("PH-PHARMA"));
        pressEnter();
        QCOMPARE(focused(), p.TxtIUnit);
        QTest::keyClicks(p.TxtIUnit, QStringLiteral("1"));
        pressEnter();
        QCOMPARE(p.TxtIUnit->text(), QStringLiteral("1.000"));
        chooseEntry(p.CmbIUnit, QStringLiteral("roll"));
        pressEnter();
        QTest::keyClicks(p.TxtOUnit, QStringLiteral("500x.5"));  // the letter is refused
        pressEnter();
        QCOMPARE(p.TxtOUnit->text(), QStringLiteral("500.500"));
        chooseEntry(p.CmbOUnit, QStringLiteral("no."));
        pressEnter();
        QTest::keyClicks(p.TxtTestWeight, QStringLiteral("2"));
        pressEnter();
        QTest::keyClicks(p.TxtReTest, QStringLiteral("1-2"));  // the minus sign is refused
        pressEnter();
        QCOMPARE(p.TxtReTest->text(), QStringLiteral("12"));
        QCOMPARE(focused(), p.ChkIA);
        pressEnter(); // not ticked: the cursor passes over the date box to the fields below
        QCOMPARE(focused(), p.ChkOMat);
        QTest::keyClick(p.ChkOMat, Qt::Key_Space);
        pressEnter();
        QCOMPARE(focused(), p.TxtMstFNo);
        pressEnter();
        QCOMPARE(focused(), p.TxtHSNCD);
        QTest::keyClicks(p.TxtHSNCD, QStringLiteral("39235010"));
        pressEnter();
        for (auto [box, rate] : {std::pair{p.TxtSGstP, "9"}, std::pair{p.TxtCGstP, "9"}, std::pair{p.TxtIGstP, "18"}}) {
            QCOMPARE(focused(), box);
            QTest::keyClicks(box, QString::fromLatin1(rate));
            pressEnter();
        }
        QCOMPARE(focused(), p.CmdSave); // after IGST: Save, not New
        pressEnter();

        QVERIFY(Msg::shown().isEmpty());
        const QVariantMap r = f.row(QStringLiteral("PM0002"));
        QVERIFY(!r.isEmpty());
        QCOMPARE(r.value("itmnm").toString(), QStringLiteral("FLIP-OFF CAP'S"));
        QCOMPARE(r.value("kop").toString(), QStringLiteral("S"));
        QCOMPARE(r.value("mode").toString(), QStringLiteral("PM"));
        QCOMPARE(r.value("divcd").toString(), QStringLiteral("PH"));
        QCOMPARE(r.value("iunit").toDouble(), 1.0);
        QCOMPARE(r.value("ipack").toString(), QStringLiteral("roll"));
        QCOMPARE(r.value("ounit").toDouble(), 500.5);
        QCOMPARE(r.value("opack").toString(), QStringLiteral("no."));
        QCOMPARE(r.value("testweight").toDouble(), 2.0);
        QCOMPARE(r.value("retestafter").toInt(), 12);
        QCOMPARE(r.value("dact").toInt(), 0);
        QVERIFY(r.value("dact_dt").isNull()); // in use: no day
        QCOMPARE(r.value("omat").toInt(), 1);
        QCOMPARE(r.value("hsncode").toString(), QStringLiteral("39235010"));
        QCOMPARE(r.value("igst").toDouble(), 18.0);
        QCOMPARE(r.value("add_by").toString(), QStringLiteral("MEERA"));

        QVERIFY(p.LblSrNo->text().isEmpty());
        QVERIFY(p.TxtIName->text().isEmpty());
        QCOMPARE(focused(), p.TxtIName);
        QCOMPARE(p.CmbItmCD->currentText(), QStringLiteral("RM0002")); // the last code of the walk
        QCOMPARE(p.CmbItmCD->count(), 4);
    }

    // A code typed for a new material is not kept: the save says which code the material got.
    void typedCodeOfANewMaterial()
    {
        Fixture f(QStringLiteral("SOFTADMIN"));
        Product& p = *f.form;
        QVERIFY(QTest::qWaitForWindowActive(&p));
        p.TxtICode->setFocus();
        QTest::keyClicks(p.TxtICode, QStringLiteral("rm0050"));
        pressEnter(); // not in the master: a new material
        QCOMPARE(focused(), p.TxtIName);
        QTest::keyClicks(p.TxtIName, QStringLiteral("TALC"));
        QVERIFY(p.save());
        QCOMPARE(Msg::shown().size(), 1);
        QVERIFY2(Msg::lastText().contains(QStringLiteral("RM0050")) && Msg::lastText().contains(QStringLiteral("RM0003")),
                 qPrintable(Msg::lastText()));
        QCOMPARE(f.row(QStringLiteral("RM0003")).value("itmnm").toString(), QStringLiteral("TALC"));
    }

    // A name pasted with a vertical tab in it, which the master transfer could not carry to the sites:
    // the save says which field holds it, writes nothing and keeps what was typed.
    void nameTheSitesCannotTakeIsRefused()
    {
        Fixture f(QStringLiteral("SOFTADMIN"));
        Product& p = *f.form;
        QVERIFY(QTest::qWaitForWindowActive(&p));
        p.TxtIName->setText(QStringLiteral("TALC\vPOWDER"));
        QVERIFY(!p.save());
        QCOMPARE(Msg::shown().size(), 1);
        QVERIFY2(Msg::lastText().contains(QStringLiteral("Name holds a character the master transfer to the sites cannot carry (U+000B)")),
                 qPrintable(Msg::lastText()));
        QCOMPARE(f.count(), 3);
        QCOMPARE(p.TxtIName->text(), QStringLiteral("TALC\vPOWDER"));
    }

    // In a standalone catalog (no head office feeds it) the batch formula's finished products are
    // created here; the user sees no difference from a raw material.
    void finishedGoodsOfAStandaloneCatalog()
    {
        Fixture f(QStringLiteral("SOFTADMIN"));
        TRY_DB(CatalogSchema::writeStarterMasters(f.db, QStringLiteral("27")));
        Product& p = *f.form;
        QVERIFY(QTest::qWaitForWindowActive(&p));
        p.TxtIName->setText(QStringLiteral("PARACETAMOL TABLETS"));
        chooseEntry(p.CmbPMode, QStringLiteral("FG-Finish Goods"));
        p.TxtMstFNo->setText(QStringLiteral("MFR/12"));
        QVERIFY(p.save());
        QVERIFY(Msg::shown().isEmpty());
        QCOMPARE(f.row(QStringLiteral("FG0001")).value("mstfno").toString(), QStringLiteral("MFR/12"));
    }

    // A finished product cannot be created here: the user is told, nothing is written and nothing
    // typed is lost.
    void finishedGoodsAreRefused()
    {
        Fixture f(QStringLiteral("SOFTADMIN"));
        Product& p = *f.form;
        QVERIFY(QTest::qWaitForWindowActive(&p));
        p.TxtIName->setText(QStringLiteral("PARACETAMOL TABLETS"));
        chooseEntry(p.CmbPMode, QStringLiteral("FG-Finish Goods"));
        QVERIFY(!p.save());
        QCOMPARE(Msg::shown().size(), 1);
        QVERIFY(Msg::lastText().contains(QStringLiteral("not created on this screen")));
        QCOMPARE(f.count(), 3);
        QCOMPARE(p.TxtIName->text(), QStringLiteral("PARACETAMOL TABLETS"));

        // An empty name is refused before anything else.
        Msg::clearShown();
        p.TxtIName->clear();
        QVERIFY(!p.save());
        QCOMPARE(Msg::lastText(), QStringLiteral("First Fill up the Name"));
        QCOMPARE(focused(), p.TxtIName);
    }

    // Loading by code: every field shows; the levels decide Save and Modify.
    void loadAndLevels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("saveAfterLoad");
        QTest::addColumn<bool>("modifyAfterLoad");
        QTest::addColumn<bool>("newOn");
        QTest::newRow("SOFTADMIN saves at once") << "SOFTADMIN" << true << false << true;
        QTest::newRow("ADMIN presses Modify first") << "ADMIN" << false << true << true;
        QTest::newRow("USER_LVL_1 only looks") << "USER_LVL_1" << false << false << false;
    }
    void loadAndLevels()
    {
        QFETCH(QString, level);
        QFETCH(bool, saveAfterLoad);
        QFETCH(bool, modifyAfterLoad);
        QFETCH(bool, newOn);
        Fixture f(level);
        Product& p = *f.form;
        QVERIFY(QTest::qWaitForWindowActive(&p));
        QCOMPARE(p.CmdNew->isEnabled(), newOn);

        p.TxtICode->setFocus();
        pressEnter();
        QCOMPARE(Msg::lastText(), QStringLiteral("Material Code not blank"));
        QCOMPARE(focused(), p.TxtICode);

        QTest::keyClicks(p.TxtICode, QStringLiteral("rm0002"));
        pressEnter();
        QCOMPARE(p.LblSrNo->text(), QStringLiteral("RM0002"));
        QCOMPARE(p.TxtIName->text(), QStringLiteral("MAIZE STARCH"));
        QCOMPARE(focused(), p.TxtIName);
        QVERIFY(!p.NGrid->isVisible());
        QVERIFY(p.ChkIA->isChecked());
        QCOMPARE(p.MskDActDt->displayText(), QStringLiteral("01/06/2024"));
        QCOMPARE(p.CmbIUnit->currentText(), QStringLiteral("kg."));
        QCOMPARE(p.CmbDiv->currentText(), QStringLiteral("PH-PHARMA"));
        QCOMPARE(p.CmbKOP->currentText(), QStringLiteral("In Active"));
        QCOMPARE(p.TxtReTest->text(), QStringLiteral("0"));
        QVERIFY(p.LblAdd->text().startsWith(QStringLiteral("Add By : ")));
        QCOMPARE(p.CmdSave->isEnabled(), saveAfterLoad);
        QCOMPARE(p.CmdModify->isEnabled(), modifyAfterLoad);
        QVERIFY(!p.CmdDelete->isEnabled());

        if (level == QStringLiteral("ADMIN")) {
            QTest::mouseClick(p.CmdModify, Qt::LeftButton);
            QVERIFY(p.CmdSave->isEnabled());
            QVERIFY(p.CmdDelete->isEnabled());
            QVERIFY(!p.CmdModify->isEnabled());
            QTest::mouseClick(p.CmdDelete, Qt::LeftButton); // does nothing
            QCOMPARE(f.count(), 3);
        }
        // The mode changes; the code keeps its letters.
        chooseEntry(p.CmbPMode, QStringLiteral("PM-Packing Material"));
        p.TxtIName->setText(QStringLiteral("MAIZE STARCH IP"));
        const bool saved = p.save();
        QCOMPARE(saved, level != QStringLiteral("USER_LVL_1"));
        const QVariantMap r = f.row(QStringLiteral("RM0002"));
        QCOMPARE(r.value("mode").toString(), saved ? QStringLiteral("PM") : QStringLiteral("RM"));
        QCOMPARE(r.value("itmnm").toString(), saved ? QStringLiteral("MAIZE STARCH IP") : QStringLiteral("MAIZE STARCH"));
        QCOMPARE(r.value("mod_by").toString(), saved ? QStringLiteral("MEERA") : QString());
        QCOMPARE(r.value("dact_dt").toString(), QStringLiteral("01/06/2024"));
        QCOMPARE(f.count(), 3);
    }

    // Ticking "De-Active" dates it today; unticking empties the date; the material leaves and
    // re-enters what documents offer.
    void deactivation()
    {
        Fixture f(QStringLiteral("SOFTADMIN"));
        Product& p = *f.form;
        QVERIFY(QTest::qWaitForWindowActive(&p));
        QVERIFY(p.loadMaterial(QStringLiteral("RM0001")));
        p.ChkIA->setFocus();
        p.ChkIA->setChecked(true);
        pressEnter();
        const QString today = formatDate(f.db.serverNow().date());
        QCOMPARE(p.MskDActDt->displayText(), today);
        QVERIFY(p.MskDActDt->isEnabled());
        QCOMPARE(focused(), p.MskDActDt);

        // A date that is no date keeps the cursor.
        p.MskDActDt->setText(QStringLiteral("31/02/2024"));
        pressEnter();
        QCOMPARE(Msg::lastText(), QStringLiteral("Entry Proper Date"));
        QCOMPARE(focused(), p.MskDActDt);
        QVERIFY(!p.save());
        QCOMPARE(f.row("RM0001").value("dact").toInt(), 0);

        p.MskDActDt->setText(QStringLiteral("02/03/2024"));
        pressEnter();
        QCOMPARE(focused(), p.ChkOMat);
        QVERIFY(p.save());
        QCOMPARE(f.row("RM0001").value("dact").toInt(), 1);
        QCOMPARE(f.row("RM0001").value("dact_dt").toString(), QStringLiteral("02/03/2024"));
        QVERIFY(!MaterialStore::findActive(f.db, "RM0001", "RM"));

        QVERIFY(p.loadMaterial(QStringLiteral("RM0001")));
        p.ChkIA->setFocus();
        p.ChkIA->setChecked(false);
        pressEnter();
        QCOMPARE(p.MskDActDt->displayText(), QStringLiteral("__/__/____"));
        QVERIFY(!p.MskDActDt->isEnabled());
        QCOMPARE(focused(), p.ChkOMat);
        QVERIFY(p.save());
        QCOMPARE(f.row("RM0001").value("dact").toInt(), 0);
        QVERIFY(f.row("RM0001").value("dact_dt").isNull());
        QVERIFY(MaterialStore::findActive(f.db, "RM0001", "RM"));

        // Ticked by mouse and saved at once: dated by the server, not stored undated.
        QVERIFY(p.loadMaterial(QStringLiteral("PM0001")));
        QTest::mouseClick(p.ChkIA, Qt::LeftButton);
        QVERIFY(p.save());
        QCOMPARE(f.row("PM0001").value("dact_dt").toString(), today);
    }

    // The lookup list of the code and name boxes, the material list and the walk in code order.
    void lookupListAndWalk()
    {
        Fixture f(QStringLiteral("SOFTADMIN"));
        Product& p = *f.form;
        QVERIFY(QTest::qWaitForWindowActive(&p));

        // Typing in the name box narrows to the names that begin with it, de-activated ones too.
        p.TxtIName->setFocus();
        QTest::keyClicks(p.TxtIName, QStringLiteral("ma"));
        QVERIFY(p.NGrid->isVisible());
        QCOMPARE(p.NGrid->rowCountShown(), 1);
        QTest::keyClick(p.TxtIName, Qt::Key_Down);
        QCOMPARE(focused(), p.NGrid);
        pressEnter();
        QCOMPARE(p.LblSrNo->text(), QStringLiteral("RM0002"));
        QVERIFY(!p.NGrid->isVisible());

        // F1 in the code box: every material in code order; Escape returns to the box.
        p.TxtICode->setFocus();
        QTest::keyClick(p.TxtICode, Qt::Key_F1);
        QCOMPARE(p.NGrid->rowCountShown(), 3);
        QCOMPARE(p.NGrid->item(0, 0)->text(), QStringLiteral("PM0001"));
        QCOMPARE(p.NGrid->rowCount(), 4); // the empty last row
        QTest::keyClick(p.TxtICode, Qt::Key_Escape);
        QVERIFY(!p.NGrid->isVisible());

        // The list: a running number, the code, the name and the pack; Enter loads the row.
        QTest::mouseClick(p.CmdList, Qt::LeftButton);
        QVERIFY(p.FraList->isVisible());
        QCOMPARE(p.FraList->title(), QStringLiteral("Product List"));
        QCOMPARE(p.LGrid->rowCount(), 4);
        QCOMPARE(p.LGrid->item(2, 0)->text(), QStringLiteral("3"));
        QCOMPARE(p.LGrid->item(2, 1)->text(), QStringLiteral("RM0002"));
        QCOMPARE(p.LGrid->item(2, 3)->text(), QStringLiteral("kg."));
        p.LGrid->setCurrentCell(3, 1);
        QTest::keyClick(p.LGrid, Qt::Key_Return); // the empty row: nothing
        QVERIFY(p.FraList->isVisible());
        p.LGrid->setCurrentCell(0, 1);
        QTest::keyClick(p.LGrid, Qt::Key_Return);
        QVERIFY(!p.FraList->isVisible());
        QCOMPARE(p.LblSrNo->text(), QStringLiteral("PM0001"));

        // "<<" and ">>" go on from the material on screen and stop at the ends.
        p.stepNext();
        QCOMPARE(p.LblSrNo->text(), QStringLiteral("RM0001"));
        p.stepNext();
        p.stepNext();
        QCOMPARE(p.LblSrNo->text(), QStringLiteral("RM0002"));
        p.stepPrevious();
        QCOMPARE(p.LblSrNo->text(), QStringLiteral("RM0001"));
        // With nothing loaded ">>" takes the first code and "<<" the last.
        p.clearScreen();
        p.stepPrevious();
        QCOMPARE(p.LblSrNo->text(), QStringLiteral("RM0002"));
        p.clearScreen();
        p.stepNext();
        QCOMPARE(p.LblSrNo->text(), QStringLiteral("PM0001"));
        p.stepPrevious();
        QCOMPARE(p.LblSrNo->text(), QStringLiteral("PM0001"));
    }

    // Imported values the lists do not offer (mode "PS", kind "L", an unknown unit or division) are
    // written back unchanged when another field is corrected.
    void importedValuesSurviveASave()
    {
        Fixture f(QStringLiteral("SOFTADMIN"));
        f.db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, KOP, Mode, DivCD, IPack, OPack, DAct) VALUES "
                                 "('PS0003', 'SAMPLE PACK', 'L', 'PS', 'ZZ', 'box', NULL, 0)"));
        Product& p = *f.form;
        QVERIFY(p.loadMaterial(QStringLiteral("PS0003")));
        QCOMPARE(p.CmbOUnit->currentText(), QStringLiteral("no."));
        p.TxtHSNCD->setText(QStringLiteral("3004"));
        QVERIFY(p.save());
        const QVariantMap r = f.row(QStringLiteral("PS0003"));
        QCOMPARE(r.value("mode").toString(), QStringLiteral("PS"));
        QCOMPARE(r.value("kop").toString(), QStringLiteral("L"));
        QCOMPARE(r.value("divcd").toString(), QStringLiteral("ZZ"));
        QCOMPARE(r.value("ipack").toString(), QStringLiteral("box"));
        QCOMPARE(r.value("hsncode").toString(), QStringLiteral("3004"));
        // After the save the lists hold their own entries again.
        QCOMPARE(p.CmbPMode->count(), 3);
        QCOMPARE(p.CmbIUnit->count(), 6);
        QCOMPARE(p.CmbDiv->count(), 2);
    }

    // The main menu's "Material Master Detail" opens the registered screen on the session's catalog.
    void registeredWithTheFrame()
    {
        ScratchCatalog cat(globalBackend());
        TRY_DB(CatalogSchema::build(cat.db()));
        session().catalogDb = Db::openCatalog(cat.server(), cat.name());
        Screens::clearRegistrations();
        registerMasterScreens();
        QVERIFY(Screens::available(QStringLiteral("Product")));
        auto* p = qobject_cast<Product*>(Screens::instance(QStringLiteral("Product")));
        QVERIFY(p);
        QCOMPARE(p->objectName(), QStringLiteral("Product"));
        Screens::closeAll();
        settle();
        session().catalogDb.reset();
    }
};

QTEST_MAIN(TstProductForm)
#include "tst_product_form.moc"
