// A new installation used as a newcomer would: the firm registered at first run, every master the
// goods receipt needs entered through the screens the menu opens, a note saved and its store receipt
// note printed; the test request screen offers the test type the new catalog holds.
#include "ReadBack.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/DivisionChooser.h"
#include "catalog/FirmRegistry.h"
#include "frame/FirstRun.h"
#include "catalog/LoginYear.h"
#include "frame/Messages.h"
#include "catalog/Users.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "frame/TarexMDI.h"
#include "masters/CodeListScreens.h"
#include "masters/MasterScreens.h"
#include "masters/PartyMaster.h"
#include "masters/Product.h"
#include "masters/StateCityScreens.h"
#include "platform/DataFolder.h"
#include "qc_requests/QcRequestScreens.h"
#include "receipt/PlntPurchaseBillGST.h"
#include "receipt/ReceiptScreens.h"
#include "receipt/StoreReceiptNote.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <functional>

using namespace tarex;
using namespace tarex::test;

namespace {

// Opens a screen by its menu caption and fetches it by its registered form name; the two can
// differ, as with "Supplier" and "PartyMaster". The result is null when nothing is open under that
// name or the screen is not a Form, so callers check it. The main window must already exist,
// because existing() is asked for it here.
template <class Form>
Form* openFromMenu(const QString& caption, const QString& formName)
{
    TarexMDI::existing()->trigger(caption);
    auto* f = dynamic_cast<Form*>(Screens::openInstance(formName));
    if (f)
        QApplication::setActiveWindow(f->window());
    return f;
}

// QVERIFY2 returns from this helper alone: a missing text marks the test failed, but the caller
// runs on with the box unchanged.
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
}

} // namespace

// One scenario, run once for each back end, whose steps build on the records of the steps before:
// the state needs the region, the city the head quarter, the supplier the city, and the note the
// supplier and material. Moving a step up breaks those that follow.
class TstFirstUse : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        // Messages are recorded instead of waiting for a user; the checks read them through
        // Msg::shown() and Msg::lastText().
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
        // Registration comes before any menu item is triggered, since the screens are found by
        // their registered names. closeMainWindow walks the same list.
        registerMasterScreens();
        registerReceiptScreens();
        registerQcRequestScreens();
    }

    void freshInstallReachesAPrintedReceipt_data() { addBackendRows(); }
    void freshInstallReachesAPrintedReceipt()
    {
        QFETCH(QString, backend);
        Msg::clearShown();
        Session& s = session();
        // Logs out and lets go of the registry before the data folder is deleted, so that no open
        // connection carries the previous row's state into this one.
        s.resetLogin();
        s.registryDb.reset();
        QDir(DataFolder::root()).removeRecursively();

        // First run: the firm of state 27, every division.
        FirstRunInput in;
        in.firmName = QStringLiteral("NEW PLANT");
        // Two digits from the process id, padded with zero: process 12307 gives "F07". The site
        // code is part of the catalog name, which helps keep test processes on one server apart.
        in.siteCode = QStringLiteral("F%1").arg(QCoreApplication::applicationPid() % 100, 2, 10, QLatin1Char('0'));
        in.siteType = QStringLiteral("PLNT");
        in.divCd = QStringLiteral("AL");
        in.stateCd = QStringLiteral("27");
        // An empty server is what the other back end registers with; for postgres the address
        // comes from the environment.
        in.server = backend == QStringLiteral("postgres") ? qEnvironmentVariable("TAREX_TEST_PG") : QString();
        in.adminId = QStringLiteral("ADMIN");
        in.password = in.confirm = QStringLiteral("SECRET1");
        const ServerSpec spec = serverFor(backend);
        // The name is worked out before registration so that a catalog left under it by an
        // interrupted run can be dropped first. The same name serves for the second workstation's
        // check and the final drop.
        const QString catalog = catalogNameFor(in.siteType, in.siteCode.toUpper(), yearCodeOf(financialYearOf(QDate::currentDate())));
        Db::dropCatalog(spec, catalog);
        FirstRunResult r;
        {
            // The inner block ends the life of this connection before the session opens its own to
            // the same registry.
            auto reg = openRegistry();
            TRY_DB(r = registerFirstFirm(*reg, in));
        }
        s.registryDb = openRegistry();
        s.firm = *defaultFirm(*s.registryDb);
        const PreparedYear y = prepareLoginYear(r.srNo, r.years, QDateTime::currentDateTime());
        QVERIFY2(y.ok(), qPrintable(y.error));
        logInUser(QStringLiteral("ADMIN"), QStringLiteral("SOFTADMIN"));
        s.allRights = true;
        // instance() brings up the main window that openFromMenu later expects from existing().
        // The login and its rights are set before applySession() so that the window takes them
        // over.
        TarexMDI* mdi = TarexMDI::instance();
        mdi->applySession();
        mdi->showMaximized();
        // A reference to the session's own connection: it is good until resetLogin(), and the
        // closing checks therefore open the catalog anew.
        Db& db = s.catalogConn();

        // What the new catalog brings of the head office's masters.
        QVERIFY(CatalogSchema::standaloneMasters(db));
        // The state given at first run has reached the starter head quarter. The city is entered
        // under that head quarter below and takes its state from it.
        QCOMPARE(db.scalar(QStringLiteral("SELECT StateCD FROM MstHQ")).toString(), QStringLiteral("27"));
        // The test request screen must offer this same value at the end.
        QCOMPARE(db.scalar(QStringLiteral("SELECT Data FROM COMPDATA WHERE Code = 102")).toString(), QStringLiteral("IP"));

        // Division, region, the firm's state, a city under the new head quarter, a transporter.
        // A code-list screen from the menu: the code (where typed) and name saved, the screen closed.
        const auto enterCodeList = [](const QString& caption, const QString& formName, const QString& code,
                                      const QString& name, const std::function<void(CodeListForm*)>& more = {}) {
            auto* f = openFromMenu<CodeListForm>(caption, formName);
            if (!f)
                return false;
            // The box is null on screens that have no typed code; the calls for those pass an
            // empty code.
            if (f->TxtICode)
                f->TxtICode->setText(code);
            f->TxtIName->setText(name);
            // Runs once the code and name are in and before the save, so it can fill or check
            // boxes that only this screen has. A failed check inside leaves the callback alone;
            // the save still follows.
            if (more)
                more(f);
            const bool saved = f->save();
            // Closed even when the save failed: Region and Transporter both open under the form
            // name "Region", and a screen left open could be taken for the next one.
            f->close();
            return saved;
        };
        QVERIFY(enterCodeList(QStringLiteral("Division"), QStringLiteral("Division"), QStringLiteral("PH"), QStringLiteral("PHARMA")));
        QVERIFY(enterCodeList(QStringLiteral("Region"), QStringLiteral("Region"), QStringLiteral("W"), QStringLiteral("WEST")));
        QVERIFY(enterCodeList(QStringLiteral("State"), QStringLiteral("State"), QStringLiteral("27"),
                              QStringLiteral("MAHARASHTRA"), [](CodeListForm* f) {
                                  // The region is not chosen here: the box must already stand on
                                  // the only region entered, shown as code and name. The cast
                                  // holds because the form was opened as "State".
                                  QCOMPARE(static_cast<State*>(f)->CmbRegion->currentText(), QStringLiteral("W-WEST"));
                              }));
        QVERIFY(enterCodeList(QStringLiteral("City"), QStringLiteral("City"), {}, QStringLiteral("PUNE"), [](CodeListForm* f) {
            auto* city = static_cast<City*>(f);
            choose(city->CmbHQ, CatalogSchema::starterHeadQuarterName(QStringLiteral("27")));
            // Derives the state from the chosen head quarter, which carries code 27, the state
            // saved just above under this name.
            city->showHeadQuarterState();
            QCOMPARE(city->CmbState->currentText(), QStringLiteral("MAHARASHTRA"));
        }));
        QVERIFY(enterCodeList(QStringLiteral("Transporter"), QStringLiteral("Region"), QStringLiteral("1"),
                              QStringLiteral("BY ROAD")));
        QVERIFY(enterCodeList(QStringLiteral("Manufacture Master"), QStringLiteral("MfgMaster"), {}, QStringLiteral("ALPHA MFG")));
        QVERIFY(enterCodeList(QStringLiteral("Third Party Master"), QStringLiteral("ThirdPartyMaster"), {}, QStringLiteral("SELF")));
        settle();
        // The city is listed under its head quarter, state and region.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstCity C, MstHQ H, MstState S, MstReg R WHERE C.HQCD = H.HQCD "
                                          "AND H.StateCD = S.StateCD AND S.RegCD = R.RegionCD"))
                     .toInt(),
                 1);

        // The supplier.
        auto* supplier = openFromMenu<PartyMaster>(QStringLiteral("Supplier"), QStringLiteral("PartyMaster"));
        QVERIFY(supplier);
        supplier->TxtName->setText(QStringLiteral("ACME CHEMICALS"));
        choose(supplier->CmbCity, QStringLiteral("PUNE"));
        choose(supplier->CmbState, QStringLiteral("MAHARASHTRA"));
        // Nothing chose this transporter; the box must come up with the only one there is.
        QCOMPARE(supplier->CmbTrans->currentText(), QStringLiteral("BY ROAD"));
        QVERIFY(supplier->saveParty());
        supplier->close();
        settle();

        // A raw material, and the finished product a batch formula will need.
        auto* material = openFromMenu<Product>(QStringLiteral("Material Master Detail"), QStringLiteral("Product"));
        QVERIFY(material);
        // No mode is chosen for the first item, so it must default to raw material. Codes are not
        // typed either: the checks below expect them numbered within each mode, RM0001 here and
        // FG0001 for the finished product.
        material->TxtIName->setText(QStringLiteral("CITRIC ACID"));
        material->TxtHSNCD->setText(QStringLiteral("2918"));
        material->TxtSGstP->setText(QStringLiteral("9"));
        material->TxtCGstP->setText(QStringLiteral("9"));
        material->TxtIGstP->setText(QStringLiteral("18"));
        QVERIFY(material->save());
        material->TxtIName->setText(QStringLiteral("PARACETAMOL TABLETS"));
        choose(material->CmbPMode, QStringLiteral("FG-Finish Goods"));
        QVERIFY(material->save());
        // The messages were last cleared at the start of the row, so this also proves that the
        // masters entered earlier raised none.
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        material->close();
        settle();
        QCOMPARE(db.scalar(QStringLiteral("SELECT ItmNM FROM MstItem WHERE ItmCD = 'RM0001'")).toString(), QStringLiteral("CITRIC ACID"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT ItmNM FROM MstItem WHERE ItmCD = 'FG0001'")).toString(),
                 QStringLiteral("PARACETAMOL TABLETS"));

        // The goods receipt note: through the division chooser, inside the main window. The supplier
        // is of the firm's state: CGST and SGST.
        // Saves a note of 10 kg of citric acid from the supplier; empty when saved, else what failed.
        PlntPurchaseBillGST* note = nullptr;
        // Failures come back as text because QVERIFY leaves with a plain return, which a lambda
        // returning a value does not allow. The main window is a parameter since it is built again
        // for each login, and note is captured by reference so the caller can examine the screen
        // afterwards.
        const auto receiveCitricAcid = [&note](TarexMDI* mdi, const QString& bill, const QString& batch) -> QString {
            mdi->trigger(QStringLiteral("Goods Receipt Note GST"));
            PlntEnt* chooser = nullptr;
            // The list of top-level widgets includes hidden ones, so only a visible chooser
            // counts.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* c = qobject_cast<PlntEnt*>(w); c && c->isVisible())
                    chooser = c;
            if (!chooser)
                return QStringLiteral("no division chooser");
            // The first row must be PH, the division entered above; the receipt note is later
            // fetched under that division.
            chooser->LstDivCD->setCurrentRow(0);
            QTest::keyClick(chooser->LstDivCD, Qt::Key_Return);
            note = qobject_cast<PlntPurchaseBillGST*>(Screens::openInstance(QStringLiteral("PlntPurchaseBillGST")));
            if (!note)
                return QStringLiteral("no note screen");
            // No code was typed for the supplier; this is the number the first party of a new
            // catalog must have received.
            note->TxtPCode->setText(QStringLiteral("0000001"));
            if (!note->lookupSupplier())
                return QStringLiteral("supplier not found: ") + Msg::lastText();
            // This option marks a supplier of the firm's own state and is stored as tax type "V".
            if (!note->OptVAT->isChecked())
                return QStringLiteral("taxed across states");
            note->TxtBillNo->setText(bill);
            note->TxtICode->setText(QStringLiteral("RM0001"));
            if (!note->lookupMaterial(false))
                return QStringLiteral("material not found: ") + Msg::lastText();
            // The material carries 9 + 9 and 18. Within the state the line takes SGST 9.00 and
            // IGST 0.00; across states it would take the 18 as IGST.
            if (note->TxtSGstP->text() != QStringLiteral("9.00") || note->TxtIGstP->text() != QStringLiteral("0.00"))
                return QStringLiteral("rates SGST %1, IGST %2").arg(note->TxtSGstP->text(), note->TxtIGstP->text());
            // The batch goes in before the quantity, because the screen sets a quantity entered
            // without a batch back to zero.
            note->TxtBatch->setText(batch);
            note->MskMfg->setText(QStringLiteral("01/2026"));
            note->MskExp->setText(QStringLiteral("12/2030"));
            note->TxtPRate->setText(QStringLiteral("100"));
            note->TxtQty->setText(QStringLiteral("10"));
            note->TxtDQty->setText(QStringLiteral("10"));
            // The save is tried only if the line was accepted, so the last message belongs to
            // whichever step refused.
            return note->addReceiptLine() && note->save() ? QString() : QStringLiteral("not saved: ") + Msg::lastText();
        };
        const QString received = receiveCitricAcid(mdi, QStringLiteral("INV/1"), QStringLiteral("C1"));
        QVERIFY2(received.isEmpty(), qPrintable(received));
        auto* sub = qobject_cast<QMdiSubWindow*>(subWindowOf(note));
        QVERIFY(sub && sub->isMaximized() && sub->mdiArea() == mdi->mdiArea());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT TaxType FROM PurMPlnt")).toString(), QStringLiteral("V"));
        const QVariantMap lot = db.row(QStringLiteral("SELECT * FROM plntstock"));
        QCOMPARE(lot.value(QStringLiteral("itmcd")).toString(), QStringLiteral("RM0001"));
        QCOMPARE(lot.value(QStringLiteral("instc")).toDouble(), 10.0);

        // Its store receipt note, shown and written as PDF.
        Msg::clearShown();
        QVERIFY(viewStoreReceiptNote(note, db, QStringLiteral("PH"), QStringLiteral("RM"), 1));
        QVERIFY2(Msg::lastText().contains(QStringLiteral("PDF generation completed\nFolder: ")), qPrintable(Msg::lastText()));
        // The data folder was emptied at the start of the row, so exactly one file means that this
        // viewing alone wrote it.
        const QStringList pdfs = QDir(DataFolder::path(QStringLiteral("TRXSRNPDF"))).entryList({QStringLiteral("*.PDF")});
        QCOMPARE(pdfs.size(), 1);
        const QStringList pages = pdfPages(DataFolder::path(QStringLiteral("TRXSRNPDF/") + pdfs.first()));
        // value(0) gives an empty text when the PDF has no page, so the check fails instead of
        // reading past the list.
        QVERIFY(pages.value(0).contains(QStringLiteral("CITRIC ACID")));
        QVERIFY(pages.value(0).contains(QStringLiteral("ACME CHEMICALS")));

        // The test request screen offers the new catalog's test type.
        mdi->trigger(QStringLiteral("Test Request Generation"));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<PlntEnt*>(w); c && c->isVisible()) {
                c->LstDivCD->setCurrentRow(0);
                QTest::keyClick(c->LstDivCD, Qt::Key_Return);
            }
        // Null when no chooser appeared, as the loop above then does nothing.
        QWidget* request = Screens::openInstance(QStringLiteral("TestRequest2018"));
        QVERIFY(request);
        // Found by object name, so the test does not depend on the class of the request screen.
        auto* testType = request->findChild<QComboBox*>(QStringLiteral("CmbTestType"));
        QVERIFY(testType);
        QCOMPARE(testType->currentText(), QStringLiteral("IP"));

        // Deletes the screens before the window that holds them. Names with no open screen yield
        // null, which delete ignores. Afterwards note and mdi point to nothing usable until they
        // are assigned again.
        const auto closeMainWindow = [] {
            for (const QString& form : Screens::registered()) // without their closing questions
                delete Screens::openInstance(form);
            delete TarexMDI::existing();
            settle();
        };
        closeMainWindow();
        s.resetLogin();
        s.registryDb.reset();

        // A second workstation of the site that typed another state at its first run is asked, and
        // joins with the catalog's; one whose registry says another state all the same (as an earlier
        // build's join left one) is told at its login: either taxes the same supplier as the first.
        if (backend == QStringLiteral("postgres")) {
            // A data folder of its own stands for the second machine: its registry starts empty
            // while the catalog on the server stays.
            TempHome second;
            s.registryDb = openRegistry();
            FirstRunInput typo = in;
            typo.stateCd = QStringLiteral("29");
            QStringList asked;
            // The callback notes each question and answers yes. One question is expected, and the
            // registry must then hold the catalog's 27, not the typed 29.
            TRY_DB(registerFirstFirm(*s.registryDb, typo, [&asked](const QString& q) {
                asked << q;
                return true;
            }));
            QCOMPARE(asked.size(), 1);
            QCOMPARE(s.registryDb->scalar(QStringLiteral("SELECT StateCD FROM REGFIRM")).toString(), QStringLiteral("27"));
            for (const char* registered : {"27", "29"}) {
                s.registryDb->exec(QStringLiteral("UPDATE REGFIRM SET StateCD = ?"), {QString::fromLatin1(registered)});
                // Read again after the update, since the session's copy of the firm still has the
                // earlier state.
                s.firm = *defaultFirm(*s.registryDb);
                const PreparedYear joined = prepareLoginYear(r.srNo, r.years, QDateTime::currentDateTime());
                QVERIFY2(joined.ok(), qPrintable(joined.error));
                // The notice must be empty for 27 and filled for 29. The QByteArray makes this a
                // comparison of text, not of pointers.
                QCOMPARE(joined.notice.isEmpty(), QByteArray(registered) == "27");
                logInUser(QStringLiteral("ADMIN"), QStringLiteral("SOFTADMIN"));
                s.allRights = true;
                mdi = TarexMDI::instance();
                mdi->applySession();
                mdi->showMaximized();
                // Bill and batch carry the state code, which keeps the two notes apart. The checks
                // inside the call also prove that a registry saying 29 still taxes the supplier
                // within the state.
                const QString there = receiveCitricAcid(mdi, QStringLiteral("INV/2-") + QLatin1String(registered),
                                                        QStringLiteral("C2-") + QLatin1String(registered));
                QVERIFY2(there.isEmpty(), qPrintable(there));
                closeMainWindow();
                s.resetLogin();
            }
            auto shared = Db::openCatalog(spec, catalog);
            // One note from the first workstation and two from the loop, all taxed within the
            // state.
            QCOMPARE(shared->scalar(QStringLiteral("SELECT COUNT(*) FROM PurMPlnt WHERE TaxType = 'V'")).toInt(), 3);
            // Released before the drop below, so that this connection no longer holds the catalog.
            shared.reset();
            s.registryDb.reset();
        }
        Db::dropCatalog(spec, catalog);
    }
};

QTEST_MAIN(TstFirstUse)
#include "tst_first_use.moc"
