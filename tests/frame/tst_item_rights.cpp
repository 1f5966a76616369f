// A screen that several menu items open is judged by the item it was opened as: Region and
// Transporter, Day End Process and Upgrade Software, the party master's three items, and a chooser's
// two modes of one screen. The right of that item, withdrawn while the screen is open, refuses every
// writing action with its reason and nothing is written, although the user keeps a sibling that
// opens the same screen; the sibling withdrawn instead, the screen writes.
#include "TestSupport.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/TarexMDI.h"
#include "masters/CodeListScreens.h"
#include "masters/MasterScreens.h"
#include "masters/PartyMaster.h"
#include "receipt/ReceiptScreens.h"
#include "transfer/DayEndFrame.h"
#include "transfer/TransferScreens.h"
#include "transfer/UpdateSoftware.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kUser = QStringLiteral("CLERK");
const QDate kCurrent(2015, 5, 10);

void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
}

// What the screen's writing actions leave in the catalog: the masters' rows and the working dates.
QStringList written(Db& db)
{
    return tableRows(db, {QStringLiteral("MstReg"), QStringLiteral("MstTrans"), QStringLiteral("MstAc"), QStringLiteral("MSys")});
}

QString withdrawnMessage(const QString& caption)
{
    return QStringLiteral("You no longer hold the right of \"%1\", so nothing is done.\nPlease contact software administrator")
        .arg(caption);
}
} // namespace

class TstItemRights : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
        registerMasterScreens();
        registerReceiptScreens();
        registerTransferScreens();
    }
    void init() { Msg::clearShown(); }
    void cleanup()
    {
        if (TarexMDI* mdi = TarexMDI::existing()) {
            mdi->setAttribute(Qt::WA_DeleteOnClose, false);
            delete mdi;
        }
        Screens::closeAll();
        closeAllWindows();
        settle();
        session().catalogDb.reset();
        firm.reset();
    }

    void rightOfTheItemOpenedAs_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("item"); // the menu item it is opened as (a chooser's: "chooser:WORD")
        QTest::addColumn<QStringList>("siblings"); // the other items that open the same screen
        const QStringList parties{QStringLiteral("System Accounts"), QStringLiteral("Supplier"), QStringLiteral("Internal Department")};
        for (const QString& b : backends()) {
            const auto row = [&](const QString& form, const QString& as, const QStringList& siblings) {
                QTest::addRow("%s: %s as %s", qPrintable(b), qPrintable(form), qPrintable(as)) << b << form << as << siblings;
            };
            row(QStringLiteral("Region"), QStringLiteral("Region"), {QStringLiteral("Transporter")});
            row(QStringLiteral("Region"), QStringLiteral("Transporter"), {QStringLiteral("Region")});
            for (const QString& p : parties) {
                QStringList others = parties;
                others.removeOne(p);
                row(QStringLiteral("PartyMaster"), p, others);
            }
            row(QStringLiteral("UpdateSoftware"), QStringLiteral("Day End Process"), {QStringLiteral("Upgrade Software")});
            row(QStringLiteral("UpdateSoftware"), QStringLiteral("Upgrade Software"), {QStringLiteral("Day End Process")});
            row(QStringLiteral("PlntPurchaseReturnGST"), QStringLiteral("chooser:TRANSOUTG"), {QStringLiteral("Goods Return Note")});
            row(QStringLiteral("PlntPurchaseReturnGST"), QStringLiteral("chooser:PURRETG"), {QStringLiteral("Goods Transfer Note")});
        }
    }
    void rightOfTheItemOpenedAs()
    {
        QFETCH(QString, backend);
        QFETCH(QString, form);
        QFETCH(QString, item);
        QFETCH(QStringList, siblings);

        // A depot's year (the day end is a depot's) with what the masters' lists offer.
        firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("DDIS"), QStringLiteral("2015-2016"));
        const QString refused = logInSetupAdmin(*firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        Session& s = session();
        s.firm.divCd = QStringLiteral("AL");
        s.prevSoftDate = kCurrent.addDays(-1);
        s.currSoftDate = kCurrent;
        Db& db = s.catalogConn();
        TRY_DB(db.exec(QStringLiteral("UPDATE MSys SET prev_soft_dt = ?, curr_soft_dt = ?"), {s.prevSoftDate, s.currSoftDate}));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM) VALUES (1, 'PUNE')")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstState (StateCD, StateNM) VALUES ('MH', 'MAHARASHTRA')")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstTrans (TransCD, TransNM) VALUES (1, 'BY ROAD')")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')")));
        logInUser(kUser, kLevelSoftAdmin);
        const QStringList everything = mainMenuCaptions();

        // Opened as the item, by the menu or by the chooser of its mode.
        QString caption = item;
        QWidget* screen = nullptr;
        TarexMDI* mdi = TarexMDI::instance();
        mdi->applySession();
        if (item.startsWith(QStringLiteral("chooser:"))) {
            const QString word = item.mid(8);
            const MenuItemDef* chosen = chooserItem(word);
            QVERIFY(chosen);
            caption = chosen->caption;
            screen = openThroughChooser(word, QStringLiteral("PH"));
        } else {
            if (item == QStringLiteral("Day End Process"))
                Msg::queueReplies({true});
            mdi->trigger(item);
            screen = Screens::openInstance(form);
        }
        QVERIFY2(screen, qPrintable(Msg::lastText()));
        QCOMPARE(openedAs(screen), menuItemCalled(caption));

        // Every writing action of the screen, with what it needs typed in; true when it wrote.
        const auto act = [&]() -> QList<bool> {
            if (auto* region = qobject_cast<Region*>(screen)) {
                region->TxtICode->setText(QStringLiteral("7"));
                region->TxtIName->setText(QStringLiteral("WESTERN"));
                return {region->save()};
            }
            if (auto* party = qobject_cast<PartyMaster*>(screen)) {
                party->TxtName->setText(QStringLiteral("ACME CHEMICALS"));
                choose(party->CmbCity, QStringLiteral("PUNE"));
                choose(party->CmbState, QStringLiteral("MAHARASHTRA"));
                choose(party->CmbTrans, QStringLiteral("BY ROAD"));
                return {party->saveParty()};
            }
            return {mayWriteNow(screen)};
        };

        // The item withdrawn from another workstation, its sibling kept.
        QStringList kept = everything;
        kept.removeAll(caption);
        TRY_DB(grantRights(s.registry(), kUser, kept));
        const QStringList before = written(db);
        if (auto* update = qobject_cast<UpdateSoftware*>(screen)) {
            // The day end, and a job of the window's own.
            auto* dayEnd = update->findChild<DayEndFrame*>();
            QVERIFY(dayEnd);
            Msg::clearShown();
            dayEnd->CmdDayEnd->click();
            QCOMPARE(Msg::lastText(), withdrawnMessage(caption));
            Msg::clearShown();
            update->CmdBackupUpload->click();
            QCOMPARE(Msg::lastText(), withdrawnMessage(caption));
            QVERIFY(!mayWriteNow(dayEnd));
        } else {
            Msg::clearShown();
            for (bool wrote : act())
                QVERIFY(!wrote);
            QCOMPARE(Msg::lastText(), withdrawnMessage(caption));
        }
        QCOMPARE(written(db), before);

        // Given back, with every sibling withdrawn instead: the screen writes.
        kept = everything;
        for (const QString& sibling : siblings)
            kept.removeAll(sibling);
        TRY_DB(grantRights(s.registry(), kUser, kept));
        Msg::clearShown();
        if (auto* update = qobject_cast<UpdateSoftware*>(screen)) {
            QVERIFY(mayWriteNow(update->findChild<DayEndFrame*>()));
            QVERIFY(mayWriteNow(update));
            return;
        }
        for (bool wrote : act())
            QVERIFY2(wrote, qPrintable(Msg::lastText()));
        if (form != QStringLiteral("PlntPurchaseReturnGST"))
            QVERIFY(written(db) != before);
    }

    // Opened again as a sibling, the open screen is judged by the sibling from then on.
    void openedAgainAsTheSibling()
    {
        firm = std::make_unique<RegisteredFirm>(QStringLiteral("sqlite"));
        const QString refused = logInSetupAdmin(*firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        logInUser(kUser, kLevelSoftAdmin);
        TarexMDI* mdi = TarexMDI::instance();
        mdi->applySession();
        mdi->trigger(QStringLiteral("System Accounts"));
        QWidget* screen = Screens::openInstance(QStringLiteral("PartyMaster"));
        QVERIFY(screen);
        mdi->trigger(QStringLiteral("Supplier"));
        QCOMPARE(Screens::openInstance(QStringLiteral("PartyMaster")), screen);
        QCOMPARE(openedAs(screen), menuItemCalled(QStringLiteral("Supplier")));
        QStringList kept = mainMenuCaptions();
        kept.removeAll(QStringLiteral("System Accounts"));
        TRY_DB(grantRights(session().registry(), kUser, kept));
        QVERIFY(mayWriteNow(screen));
        kept.removeAll(QStringLiteral("Supplier"));
        TRY_DB(grantRights(session().registry(), kUser, kept));
        QVERIFY(!mayWriteNow(screen));
        QCOMPARE(Msg::lastText(), withdrawnMessage(QStringLiteral("Supplier")));
    }
};

QTEST_MAIN(TstItemRights)
#include "tst_item_rights.moc"
