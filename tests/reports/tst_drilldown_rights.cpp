#include "StockRoad.h"
#include "TestSupport.h"
#include "frame/DocumentForm.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "issue/IssueScreens.h"
#include "qc_analysis/QcAnalysisScreens.h"
#include "qc_requests/QcRequestScreens.h"
#include "qc_requests/TestRequest.h"
#include "receipt/ReceiptScreens.h"
#include "reports/LedgerScreens.h"
#include "reports/ReportScreens.h"

#include <QApplication>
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
        TRY_DB(firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("PLNT"), QStringLiteral("2024-2025")));
        Session& s = session();
        s.catalogDb = firm->openCatalog();
        s.firm.siteCode = StockRoad::kSite;
        s.firm.divCd = QStringLiteral("AL");
        s.curYear = QStringLiteral("2024-2025");
        s.yearCode = QStringLiteral("2425");
        TRY_DB(StockRoad(*s.catalogDb).run());
        s.userName = QStringLiteral("LEDGER");
        s.userLevel = QStringLiteral("USER_LVL_1");
        s.allRights = false;
        s.userRights = {QStringLiteral("M&IS Reports"), QStringLiteral("Stock Report"), QStringLiteral("RM/PM Material Ledger")};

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
        QCOMPARE(tableRows(*s.catalogDb, kWritten), before);

        // Holding the receipt's screen, the same line opens it whole.
        s.userRights << QStringLiteral("&Transaction") << QStringLiteral("MM Transaction") << QStringLiteral("Goods Receipt Note GST");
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
};

QTEST_MAIN(TstDrilldownRights)
#include "tst_drilldown_rights.moc"
