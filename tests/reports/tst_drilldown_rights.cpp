#include "StockRoad.h"
#include "TestSupport.h"
#include "frame/DocumentForm.h"
#include "frame/Messages.h"
#include "frame/PassEntry.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "issue/IssueScreens.h"
#include "issue/PlntSaleBill.h"
#include "qc_analysis/PlntRetest.h"
#include "qc_analysis/QcAnalysisScreens.h"
#include "receipt/ApprovedRequest.h"
#include "reports/BatchRegisterScreen.h"
#include "qc_requests/QcRequestScreens.h"
#include "qc_requests/TestRequest.h"
#include "receipt/ReceiptScreens.h"
#include "reports/LedgerScreens.h"
#include "reports/ReportScreens.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kItem = QStringLiteral("RM0001");

// The tables a document screen's save or modification writes.
const QStringList kWritten{QStringLiteral("PurMPlnt"),   QStringLiteral("PurDPlnt"),  QStringLiteral("SaleMPlnt"),
                           QStringLiteral("SaleDPlnt"),  QStringLiteral("retestplnt"), QStringLiteral("testreqgen"),
                           QStringLiteral("plntstock")};

// The screen a ledger line's document opens on.
QString formOf(int trnType)
{
    switch (trnType) {
    case 10: return QStringLiteral("PlntPurchaseBillGST");
    case 20: return QStringLiteral("PlntSaleBill");
    case 11: return QStringLiteral("PlntRetest");
    case 22: return QStringLiteral("TestRequest");
    default: return {};
    }
}

// The open request form that is not the registered one's (a view-only request has a form of its own).
TestRequest* shownRequest()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<TestRequest*>(w); r && r->isVisible())
            return r;
    return nullptr;
}

// A registered firm whose catalog the stock road went through (and, with `threeStep`, a request of
// the three-step flow), the session logged in to it.
void openRoad(std::unique_ptr<RegisteredFirm>& firm, const QString& backend, bool threeStep)
{
    TRY_DB(firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("PLNT"), QStringLiteral("2024-2025")));
    Session& s = session();
    s.catalogDb = firm->openCatalog();
    s.firm.siteCode = StockRoad::kSite;
    s.firm.divCd = QStringLiteral("AL");
    s.curYear = QStringLiteral("2024-2025");
    s.yearCode = QStringLiteral("2425");
    StockRoad road(*s.catalogDb);
    TRY_DB(road.run());
    if (threeStep)
        TRY_DB(road.threeStep(QStringLiteral("T1"), QStringLiteral("RM/3S0001"), QDate(2024, 10, 5)));
}

void doubleClickFirstRow(QAbstractItemView* grid)
{
    if (grid->model() && grid->model()->rowCount() > 0)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
}

void contextMenuOn(QWidget* w)
{
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w, &e);
}

// Every action of a document screen that could write, as a person (or a script) would start it:
// its buttons, their access keys, the function keys and shortcuts of the screens, a double click,
// Delete and a context menu on the lines, and the routines behind them called straight.
struct WritingAction {
    QString name;
    std::function<void(DocumentForm*)> run;
};
QList<WritingAction> writingActions()
{
    const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](DocumentForm* d) {
            QTest::keyClick(d, Qt::Key(k), m);
            if (QWidget* f = d->focusWidget(); f && f != d)
                QTest::keyClick(f, Qt::Key(k), m);
        };
    };
    return {
        {QStringLiteral("New"), [](DocumentForm* d) { QTest::mouseClick(d->CmdNew, Qt::LeftButton); }},
        {QStringLiteral("Modify"), [](DocumentForm* d) { QTest::mouseClick(d->CmdModify, Qt::LeftButton); }},
        {QStringLiteral("Save"), [](DocumentForm* d) { QTest::mouseClick(d->CmdSave, Qt::LeftButton); }},
        {QStringLiteral("Alt+N"), key(Qt::Key_N, Qt::AltModifier)},
        {QStringLiteral("Alt+M"), key(Qt::Key_M, Qt::AltModifier)},
        {QStringLiteral("Alt+S"), key(Qt::Key_S, Qt::AltModifier)},
        {QStringLiteral("Alt+Z"), key(Qt::Key_Z, Qt::AltModifier)},
        {QStringLiteral("F9"), key(Qt::Key_F9)},
        {QStringLiteral("F9 on the lines"), [](DocumentForm* d) { QTest::keyClick(d->OGrid, Qt::Key_F9); }},
        {QStringLiteral("F3 on the lines"), [](DocumentForm* d) { QTest::keyClick(d->OGrid, Qt::Key_F3); }},
        {QStringLiteral("Delete on the lines"), [](DocumentForm* d) { QTest::keyClick(d->OGrid, Qt::Key_Delete); }},
        {QStringLiteral("double click on a line"), [](DocumentForm* d) { doubleClickFirstRow(d->OGrid); }},
        {QStringLiteral("context menu on the lines"), [](DocumentForm* d) { contextMenuOn(d->OGrid->viewport()); }},
        {QStringLiteral("modify()"), [](DocumentForm* d) { d->modify(); }},
        {QStringLiteral("save()"), [](DocumentForm* d) { d->save(); }},
        {QStringLiteral("rebuildRequest()"), [](DocumentForm* d) {
             if (auto* r = qobject_cast<PlntRetest*>(d))
                 QVERIFY(!r->rebuildRequest());
         }},
        {QStringLiteral("openReturn()"), [](DocumentForm* d) {
             if (auto* b = qobject_cast<PlntSaleBill*>(d))
                 QVERIFY(!b->openReturn(0));
         }},
    };
}
} // namespace

class TstDrilldownRights : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        registerReceiptScreens();
        registerQcRequestScreens();
        registerQcAnalysisScreens();
        registerIssueScreens();
        registerReportScreens();
    }
    void cleanup()
    {
        Screens::closeAll();
        closeAllWindows();
        settle();
    }

    // A user granted only the ledger opens every document it drills into for viewing alone: no New,
    // Modify or Save, and pressing them writes nothing. A user who holds the document's screen gets
    // it whole.
    void ledgerDrillDown_data() { addBackendRows(); }
    void ledgerDrillDown()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RegisteredFirm> firm;
        openRoad(firm, backend, false);
        if (QTest::currentTestFailed())
            return;
        Session& s = session();
        const QStringList ledgerOnly{QStringLiteral("M&IS Reports"), QStringLiteral("Stock Report"),
                                     QStringLiteral("RM/PM Material Ledger")};
        TRY_DB(logInUser(QStringLiteral("LEDGER"), kLevelUser1, ledgerOnly));

        auto* ledger = qobject_cast<LedgerScreen*>(Screens::instance(QStringLiteral("PlntItemLedger")));
        QVERIFY(ledger);
        ledger->show();
        ledger->dtpfrom->setDate(QDate(2024, 4, 1));
        ledger->dtpto->setDate(QDate(2025, 3, 31));
        QVERIFY(ledger->takeMaterial(kItem));
        QVERIFY(ledger->showLedger());
        QHash<int, int> rowOfKind; // a line of each kind of document
        for (int r = 0; r < ledger->result().lines.size(); ++r)
            if (const int t = ledger->result().lines.at(r).link.trnType; !formOf(t).isEmpty() && !rowOfKind.contains(t))
                rowOfKind.insert(t, r);
        QVERIFY2(rowOfKind.contains(10) && rowOfKind.contains(20) && rowOfKind.contains(11),
                 "the road lists a receipt, a batch record and a re-test note");

        const QStringList before = tableRows(*s.catalogDb, kWritten);
        for (auto it = rowOfKind.cbegin(); it != rowOfKind.cend(); ++it) {
            const QString form = formOf(it.key());
            QVERIFY2(ledger->openSourceDocument(it.value()), qPrintable(form));
            if (it.key() == 22) {
                TestRequest* req = shownRequest();
                QVERIFY(req);
                for (QPushButton* b : {req->CmdNew, req->CmdModify, req->CmdSave, req->CmdList, req->CmdFind})
                    QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
                QVERIFY(req->CmdView->isEnabled());
                req->close();
                continue;
            }
            auto* doc = qobject_cast<DocumentForm*>(Screens::openInstance(form));
            QVERIFY2(doc, qPrintable(form));
            QCOMPARE(doc->state(), DocumentForm::State::Viewing);
            QVERIFY(doc->viewOnly());
            for (QPushButton* b : {doc->CmdNew, doc->CmdModify, doc->CmdSave, doc->CmdFind, doc->CmdPre, doc->CmdNext})
                QVERIFY2(!b->isEnabled(), qPrintable(form + QLatin1Char(' ') + b->objectName()));
            QVERIFY(doc->CmdView->isEnabled());
            QVERIFY(!doc->PicHead->isEnabled());
            // Pressed anyway (a key, a script): nothing opens for entry.
            QVERIFY(!doc->modify());
            QCOMPARE(doc->state(), DocumentForm::State::Viewing);
            QVERIFY(!doc->save());
            QTest::mouseClick(doc->CmdNew, Qt::LeftButton);
            QCOMPARE(doc->state(), DocumentForm::State::Viewing);
        }
        // The ledger's Update rebuilds lot stock: holding the ledger alone does not let him.
        auto* itemLedger = qobject_cast<PlntItemLedger*>(ledger);
        QVERIFY(itemLedger);
        QVERIFY(!itemLedger->update());
        QCOMPARE(Msg::lastText(), noRightToUpdateLotStock());
        QVERIFY(Msg::lastText().contains(QStringLiteral("\"Material Status Check\"")));
        QCOMPARE(tableRows(*s.catalogDb, kWritten), before);
        // Nor is it offered to him; granted the right, the window offers it as it shows again.
        QVERIFY(!itemLedger->CmdUpdate->isEnabled());
        TRY_DB(logInUser(QStringLiteral("LEDGER"), kLevelUser1, ledgerOnly + QStringList{QStringLiteral("Material Status Check")}));
        itemLedger->hide();
        itemLedger->show();
        QVERIFY(itemLedger->CmdUpdate->isEnabled());

        // Holding the receipt's screen, the same line opens it whole.
        TRY_DB(logInUser(QStringLiteral("LEDGER"), kLevelUser1,
                         ledgerOnly + QStringList{QStringLiteral("&Transaction"), QStringLiteral("MM Transaction"),
                                                  QStringLiteral("Goods Receipt Note GST")}));
        QVERIFY(ledger->openSourceDocument(rowOfKind.value(10)));
        auto* grn = qobject_cast<DocumentForm*>(Screens::openInstance(QStringLiteral("PlntPurchaseBillGST")));
        QVERIFY(grn);
        QVERIFY(!grn->viewOnly());
        QVERIFY(grn->CmdNew->isEnabled() && grn->CmdFind->isEnabled() && grn->CmdNext->isEnabled());
        // The batch record is still not his.
        QVERIFY(ledger->openSourceDocument(rowOfKind.value(20)));
        auto* bmr = qobject_cast<DocumentForm*>(Screens::openInstance(QStringLiteral("PlntSaleBill")));
        QVERIFY(bmr && bmr->viewOnly() && !bmr->CmdModify->isEnabled());

        Screens::closeAll();
        settle();
        s.catalogDb.reset();
    }

    // What the user holds is read from the registry at each writing action, not kept from his login
    // or from the opening of the screen: the receipt's right withdrawn, or the user deleted, by
    // another workstation while his receipts are on screen, Modify of a stored receipt and Save of a
    // new one are refused with the reason and nothing is written. Given back, Save reaches the
    // screen's own checks again. (Modify's password prompt by the registry's level: tst_passwords.)
    void changedWhileTheScreenIsOpen_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal"); // what Modify and Save say
        const QString gone = QStringLiteral("Your user ID WORKER is no longer in the registry (deleted by an "
                                            "administrator): nothing was changed, and this window can only be closed.");
        const QString withdrawn = QStringLiteral("You no longer hold the right of \"Goods Receipt Note GST\", so nothing is "
                                                 "done.\nPlease contact software administrator");
        for (const QString& backend : backends()) {
            QTest::addRow("%s: right withdrawn", qPrintable(backend)) << backend << "withdrawn" << withdrawn;
            QTest::addRow("%s: deleted", qPrintable(backend)) << backend << "deleted" << gone;
        }
    }
    void changedWhileTheScreenIsOpen()
    {
        QFETCH(QString, backend);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        std::unique_ptr<RegisteredFirm> firm;
        openRoad(firm, backend, false);
        if (QTest::currentTestFailed())
            return;
        Session& s = session();
        const QString user = QStringLiteral("WORKER");
        const QStringList ledgerOnly{QStringLiteral("M&IS Reports"), QStringLiteral("Stock Report"),
                                     QStringLiteral("RM/PM Material Ledger")};
        const QStringList whole = ledgerOnly + QStringList{QStringLiteral("&Transaction"), QStringLiteral("MM Transaction"),
                                                           QStringLiteral("Goods Receipt Note GST")};
        TRY_DB(logInUser(user, kLevelAdmin, whole));
        // The other workstation's administrator.
        TRY_DB(addUser(s.registry(), QStringLiteral("OTHER"), QStringLiteral("otherpw"), userTypeFor(kLevelAdmin)));
        const auto changeHim = [&] {
            if (change == QStringLiteral("withdrawn")) {
                TRY_DB(grantRights(s.registry(), user, ledgerOnly));
                return;
            }
            UserWrite w;
            TRY_DB(w = changeUser(s.registry(), Actor(ServiceAccount::kUserName, true),
                                  UserEntry{user, QString(), userTypeFor(kLevelUser1)}));
            QVERIFY2(w.done(), qPrintable(w.message));
            TRY_DB(w = deleteUser(s.registry(), Actor(QStringLiteral("OTHER")), user));
            QVERIFY2(w.done(), qPrintable(w.message));
        };

        // His receipt, opened whole from the ledger while he held it.
        auto* ledger = qobject_cast<LedgerScreen*>(Screens::instance(QStringLiteral("PlntItemLedger")));
        QVERIFY(ledger);
        ledger->show();
        ledger->dtpfrom->setDate(QDate(2024, 4, 1));
        ledger->dtpto->setDate(QDate(2025, 3, 31));
        QVERIFY(ledger->takeMaterial(kItem));
        QVERIFY(ledger->showLedger());
        int receiptRow = -1;
        for (int r = 0; r < ledger->result().lines.size() && receiptRow < 0; ++r)
            if (ledger->result().lines.at(r).link.trnType == 10)
                receiptRow = r;
        QVERIFY(receiptRow >= 0);
        QVERIFY(ledger->openSourceDocument(receiptRow));
        auto* grn = qobject_cast<DocumentForm*>(Screens::openInstance(QStringLiteral("PlntPurchaseBillGST")));
        QVERIFY(grn && !grn->viewOnly());
        QCOMPARE(grn->state(), DocumentForm::State::Viewing);
        const QStringList before = tableRows(*s.catalogDb, kWritten);

        // Changed meanwhile: Modify meets the registry as it is now.
        changeHim();
        Msg::clearShown();
        bool prompted = false;
        QVERIFY(!modifyAnswering(grn, [](PassEntry* p) { p->reject(); }, &prompted));
        QVERIFY(!prompted);
        QCOMPARE(Msg::lastText(), refusal);
        QCOMPARE(grn->state(), DocumentForm::State::Viewing);
        // So does Save of a new receipt.
        grn->newDocument();
        Msg::clearShown();
        QVERIFY(!grn->save());
        QCOMPARE(Msg::lastText(), refusal);
        QCOMPARE(tableRows(*s.catalogDb, kWritten), before);
        // The ledger's Update tells a deleted user why, not that the right is missing.
        if (change == QStringLiteral("deleted")) {
            auto* itemLedger = qobject_cast<PlntItemLedger*>(ledger);
            QVERIFY(itemLedger);
            Msg::clearShown();
            QVERIFY(!itemLedger->update());
            QCOMPARE(Msg::lastText(), refusal);
        }

        // Given back, Save is the screen's again: its own check of the empty receipt answers.
        TRY_DB(logInUser(user, kLevelAdmin, whole));
        Msg::clearShown();
        QVERIFY(!grn->save());
        QVERIFY(!Msg::lastText().isEmpty());
        QVERIFY2(Msg::lastText() != refusal, qPrintable(Msg::lastText()));
        QCOMPARE(tableRows(*s.catalogDb, kWritten), before);

        Screens::closeAll();
        settle();
        s.catalogDb.reset();
    }

    // An administrator who holds only the reports opens each document of the ledger, the bin card
    // and the batch register for viewing; every action of the screen that could write meets the one
    // view-only check, whatever the question it would ask is answered: no row changes (F9 on the
    // re-test note posted its test request before), and the screen stays on view.
    void viewOnlyDocumentsWriteNothing_data() { addBackendRows(); }
    void viewOnlyDocumentsWriteNothing()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RegisteredFirm> firm;
        openRoad(firm, backend, true);
        if (QTest::currentTestFailed())
            return;
        Session& s = session();
        // An administrator: he may post approved test requests where he holds the screen.
        TRY_DB(logInUser(QStringLiteral("REPORTS"), kLevelAdmin,
                         {QStringLiteral("M&IS Reports"), QStringLiteral("Stock Report"), QStringLiteral("RM/PM Material Ledger"),
                          QStringLiteral("Financial Reports"), QStringLiteral("Bin Card"),
                          QStringLiteral("Finish Goods Batch Register")}));
        const QStringList tables = kWritten + QStringList{QStringLiteral("testreq"), QStringLiteral("lblprn")};
        const QStringList before = tableRows(*s.catalogDb, tables);

        int met = 0;
        QSet<QString> forms;
        // Opens the document behind a line, runs every action on it and closes it again.
        const auto meetActions = [&](const std::function<bool()>& open, int trnType, const QString& where) {
            Msg::clearShown();
            Msg::queueReplies(QList<bool>(200, true)); // every question would be answered Yes
            QVERIFY2(open(), qPrintable(where));
            if (trnType == 22) {
                TestRequest* req = shownRequest();
                QVERIFY2(req && req->viewOnly(), qPrintable(where));
                for (QPushButton* b : {req->CmdNew, req->CmdSave, req->CmdList, req->CmdFind})
                    QTest::mouseClick(b, Qt::LeftButton);
                QTest::keyClick(req->OGrid, Qt::Key_Return);
                doubleClickFirstRow(req->OGrid);
                req->save();
                req->TxtARNo->setText(QStringLiteral("RM/9999"));
                req->recordArNumber();
                req->close();
            } else {
                auto* doc = qobject_cast<DocumentForm*>(Screens::openInstance(formOf(trnType)));
                QVERIFY2(doc && doc->viewOnly(), qPrintable(where));
                forms << doc->objectName();
                for (const WritingAction& a : writingActions()) {
                    a.run(doc);
                    const QString what = where + QLatin1Char(' ') + a.name;
                    QCOMPARE(doc->state(), DocumentForm::State::Viewing);
                    QVERIFY2(doc->viewOnly() && !doc->PicHead->isEnabled(), qPrintable(what));
                }
                doc->close();
            }
            settle();
            for (const Msg::Shown& m : Msg::shown())
                QVERIFY2(m.text != kApprovedRequestDone, qPrintable(where));
            QCOMPARE(tableRows(*s.catalogDb, tables), before);
            ++met;
        };

        for (const QString& form : {QStringLiteral("PlntItemLedger"), QStringLiteral("BinCard")}) {
            auto* ledger = qobject_cast<LedgerScreen*>(Screens::instance(form));
            QVERIFY(ledger);
            ledger->show();
            ledger->dtpfrom->setDate(QDate(2024, 4, 1));
            ledger->dtpto->setDate(QDate(2025, 3, 31));
            QVERIFY(ledger->takeMaterial(kItem));
            QVERIFY(ledger->showLedger());
            QSet<int> kinds;
            for (int r = 0; r < ledger->result().lines.size(); ++r) {
                const int t = ledger->result().lines.at(r).link.trnType;
                if (formOf(t).isEmpty() || kinds.contains(t))
                    continue;
                kinds.insert(t);
                meetActions([ledger, r] { return ledger->openSourceDocument(r); }, t,
                            form + QStringLiteral(" line %1").arg(r));
            }
            QVERIFY2(kinds.contains(10) && kinds.contains(20) && kinds.contains(11), qPrintable(form));
            Screens::closeAll();
            settle();
        }
        auto* reg = qobject_cast<PlntSaleReg*>(Screens::instance(QStringLiteral("PlntSaleReg")));
        QVERIFY(reg);
        reg->show();
        QVERIFY(reg->takeProduct(QStringLiteral("FG0001")));
        QVERIFY(reg->CmbBatchNo->count() > 0);
        reg->CmbBatchNo->setCurrentIndex(0);
        QVERIFY(reg->showRegister());
        int opened = 0;
        for (int r = 0; r < reg->result().rows.size() && opened == 0; ++r) {
            Msg::clearShown();
            if (!reg->openBatchRecord(r))
                continue;
            ++opened;
            meetActions([] { return true; }, 20, QStringLiteral("batch register line %1").arg(r));
        }
        QCOMPARE(opened, 1);
        QCOMPARE(forms, (QSet<QString>{QStringLiteral("PlntPurchaseBillGST"), QStringLiteral("PlntSaleBill"),
                                       QStringLiteral("PlntRetest")}));
        QVERIFY2(met >= 7, qPrintable(QString::number(met)));

        Screens::closeAll();
        settle();
        s.catalogDb.reset();
    }
};

QTEST_MAIN(TstDrilldownRights)
#include "tst_drilldown_rights.moc"
