/*
 * Checks by user level which buttons the master rules enable and which saves they accept: a row of
 * levels_data() gives the expected answers, and levels() compares them without a database or
 * window.
 */
#include "masters/MasterRules.h"

#include <QTest>

using namespace tarex;
using namespace tarex::MasterRules;

class TstMasterRules : public QObject {
    Q_OBJECT
private slots:
    void levels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("clearSave");
        QTest::addColumn<bool>("loadSave");
        QTest::addColumn<bool>("loadModify");
        QTest::addColumn<bool>("savesLoadedWithoutModify");
        QTest::newRow("view only") << "USER_LVL_1" << false << false << false << false;
        QTest::newRow("reviewer views only") << "USER_LVL_2" << false << false << false << false;
        QTest::newRow("Modify first") << "ADMIN" << true << false << true << false;
        QTest::newRow("saves at once") << "SOFTADMIN" << true << true << false << true;
        QTest::newRow("unknown level") << "" << false << false << false << false;
    }
    void levels()
    {
        QFETCH(QString, level);
        QFETCH(bool, clearSave);
        QFETCH(bool, loadSave);
        QFETCH(bool, loadModify);
        QFETCH(bool, savesLoadedWithoutModify);
        QCOMPARE(afterClear(level).saveEnabled, clearSave);
        QCOMPARE(afterLoad(level).saveEnabled, loadSave);
        QCOMPARE(afterLoad(level).modifyEnabled, loadModify);
        bool refused = false;
        try {
            // A loaded record with Modify not pressed; refusal comes as a DbError, so it is caught
            // and kept as a flag.
            checkMaySave(level, true, false);
        } catch (const DbError&) {
            refused = true;
        }
        // The column states permission, the flag refusal: ADMIN expects false, so the call must
        // have thrown.
        QCOMPARE(!refused, savesLoadedWithoutModify);
        // These calls pass by not throwing; the second is a new record, which needs no Modify.
        if (mayEdit(level)) {
            checkMaySave(level, true, true); // after Modify every editing level saves
            checkMaySave(level, false, false);
        }
    }
};

QTEST_GUILESS_MAIN(TstMasterRules)
#include "tst_master_rules.moc"
