#include "RestartingServer.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/TarexMDI.h"
#include "masters/CodeListScreens.h"
#include "masters/CodeValues.h"
#include "masters/MasterValues.h"
#include "masters/MasterScreens.h"
#include "masters/StateCityScreens.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

// The catalog of one test on one back end, made the session's catalog for the forms.
struct Catalog {
    ScratchCatalog scratch;
    explicit Catalog(const QString& backend) : scratch(backend, QStringLiteral("tstcl"))
    {
        CatalogSchema::build(scratch.db());
        session().catalogDb = Db::openCatalog(scratch.server(), scratch.name());
    }
    ~Catalog()
    {
        Screens::closeAll();
        session().catalogDb.reset();
    }
    Db& db() { return *session().catalogDb; }
};

void logIn(const QString& level, const QString& user = QStringLiteral("ANIL"))
{
    logInUser(user, level);
}

template <class Form>
std::unique_ptr<Form> shown()
{
    auto f = std::make_unique<Form>();
    f->show();
    QApplication::setActiveWindow(f.get());
    return f;
}

QString cell(QTableWidget* g, int row, int col) { return g->item(row, col) ? g->item(row, col)->text() : QString(); }

// The texts of one column of a list (without the empty last row).
QStringList column(QTableWidget* g, int col)
{
    QStringList out;
    for (int r = 0; r + 1 < g->rowCount(); ++r)
        out << cell(g, r, col);
    return out;
}

void pressEnter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

// A code list as stored: "number|text" in the order the values screen shows them.
QStringList storedValues(Db& db, int list)
{
    QStringList out;
    for (const CodeValues::Value& v : CodeValues::values(db, list))
        out << QStringLiteral("%1|%2").arg(v.srNo).arg(v.text);
    return out;
}

// The same as the values grid shows them, checking its empty last row.
QStringList shownValues(MasterValues* f)
{
    QStringList out;
    QTableWidget* g = f->ChlGrid;
    if (g->rowCount() == 0 || !cell(g, g->rowCount() - 1, 0).isEmpty())
        return {QStringLiteral("(no empty last row)")};
    for (int r = 0; r + 1 < g->rowCount(); ++r)
        out << cell(g, r, 0) + QLatin1Char('|') + cell(g, r, 1);
    return out;
}

} // namespace

class TstCodeLists : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase() { Msg::setScripted(true); }
    void init()
    {
        Msg::clearShown();
        logIn(QStringLiteral("SOFTADMIN"));
    }

    // What the user may do is read from the registry at the save, not kept from the screen's opening:
    // changed from another workstation while the division master is open, his next save is judged
    // by the change (a right withdrawn, a level lowered, the user deleted refuse it with the reason
    // and write nothing; a user raised saves).
    void levelReadAtTheSave_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("openedAs");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("said"); // the start of what the save says; empty when it saves
        for (const QString& b : backends()) {
            const QByteArray tag = b.toLatin1();
            QTest::newRow(tag + " right withdrawn") << b << "SOFTADMIN" << "withdrawn"
                                                    << "You no longer hold the right of \"Division\"";
            QTest::newRow(tag + " lowered") << b << "SOFTADMIN" << "lowered" << "Your user level (USER_LVL_1) may not change masters.";
            QTest::newRow(tag + " deleted") << b << "SOFTADMIN" << "deleted" << "Your user ID ANIL is no longer in the registry";
            QTest::newRow(tag + " raised") << b << "USER_LVL_1" << "raised" << "";
        }
    }
    void levelReadAtTheSave()
    {
        QFETCH(QString, backend);
        QFETCH(QString, openedAs);
        QFETCH(QString, change);
        QFETCH(QString, said);
        Catalog cat(backend);
        registerMasterScreens();
        logIn(openedAs);
        auto* f = qobject_cast<Division*>(Screens::instance(QStringLiteral("Division")));
        QVERIFY(f);
        f->show();
        f->TxtICode->setText(QStringLiteral("CP"));
        f->TxtIName->setText(QStringLiteral("CHEMICALS"));

        Db& reg = session().registry();
        // The other workstation's administrator (so he is not the last one).
        if (!userIds(reg).contains(QStringLiteral("BOSS")))
            TRY_DB(addUser(reg, QStringLiteral("BOSS"), QStringLiteral("bosspw"), userTypeFor(kLevelAdmin)));
        const Actor other(ServiceAccount::kUserName, true);
        UserWrite w;
        if (change == QStringLiteral("withdrawn")) {
            TRY_DB(grantRights(reg, QStringLiteral("ANIL"), {QStringLiteral("&Master")}));
        } else if (change == QStringLiteral("deleted")) {
            // Lowered below the administrator, then deleted by him.
            TRY_DB(w = changeUser(reg, other, UserEntry{QStringLiteral("ANIL"), QString(), userTypeFor(kLevelUser1)}));
            QVERIFY2(w.done(), qPrintable(w.message));
            TRY_DB(w = deleteUser(reg, Actor(QStringLiteral("BOSS")), QStringLiteral("ANIL")));
        } else
            TRY_DB(w = changeUser(reg, other, UserEntry{QStringLiteral("ANIL"), QString(),
                                                        userTypeFor(change == QStringLiteral("raised") ? kLevelSoftAdmin : kLevelUser1)}));
        QVERIFY2(w.message.isEmpty() || w.done(), qPrintable(w.message));

        Msg::clearShown();
        const bool saved = f->save();
        const int rows = cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM MstDiv")).toInt();
        if (said.isEmpty()) {
            QVERIFY2(saved, qPrintable(Msg::lastText()));
            QCOMPARE(rows, 1);
            return;
        }
        QVERIFY(!saved);
        QVERIFY2(Msg::lastText().startsWith(said), qPrintable(Msg::lastText()));
        QCOMPARE(rows, 0);
        QCOMPARE(f->TxtIName->text(), QStringLiteral("CHEMICALS")); // what was typed stays
    }

    // Who may create, who presses Modify first, who only looks; the save refuses on its own as well.
    void levelRules_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("mayEdit");
        QTest::addColumn<bool>("modifyFirst");
        for (const QString& b : backends()) {
            const QByteArray tag = b.toLatin1();
            QTest::newRow(tag + " USER_LVL_1 views only") << b << "USER_LVL_1" << false << false;
            QTest::newRow(tag + " USER_LVL_2 views only") << b << "USER_LVL_2" << false << false;
            QTest::newRow(tag + " ADMIN presses Modify first") << b << "ADMIN" << true << true;
            QTest::newRow(tag + " SOFTADMIN saves at once") << b << "SOFTADMIN" << true << false;
        }
    }
    void levelRules()
    {
        QFETCH(QString, backend);
        QFETCH(QString, level);
        QFETCH(bool, mayEdit);
        QFETCH(bool, modifyFirst);
        Catalog cat(backend);
        TRY_DB(cat.db().exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')")));
        logIn(level);
        auto f = shown<Division>();

        QCOMPARE(f->CmdNew->isEnabled(), mayEdit);
        QCOMPARE(f->CmdSave->isEnabled(), mayEdit);
        QVERIFY(!f->CmdModify->isEnabled());

        QVERIFY(f->findCode(QStringLiteral("ph")));
        QCOMPARE(f->TxtIName->text(), QStringLiteral("PHARMA"));
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("PH"));
        QCOMPARE(f->CmdSave->isEnabled(), mayEdit && !modifyFirst);
        QCOMPARE(f->CmdModify->isEnabled(), modifyFirst);

        // Save as the keys would, whatever the buttons show: only an editing level that pressed
        // Modify where it must gets through.
        f->TxtIName->setText(QStringLiteral("PHARMA ONE"));
        QCOMPARE(f->save(), mayEdit && !modifyFirst);
        const QString stored = cat.db().scalar(QStringLiteral("SELECT Divnm FROM MstDiv WHERE DivCD = 'PH'")).toString();
        if (!mayEdit) {
            QCOMPARE(stored, QStringLiteral("PHARMA"));
            QVERIFY(Msg::lastText().contains(QStringLiteral("may not change masters")));
            f->modify(); // disabled: does nothing
            QVERIFY(!f->save());
            QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM MstDiv")).toInt(), 1);
            return;
        }
        if (modifyFirst) {
            QCOMPARE(stored, QStringLiteral("PHARMA"));
            QCOMPARE(Msg::lastText(), QStringLiteral("Press Modify before saving a loaded record."));
            QCOMPARE(f->TxtIName->text(), QStringLiteral("PHARMA ONE")); // nothing typed is lost
            f->modify();
            QVERIFY(f->CmdSave->isEnabled());
            QVERIFY(!f->CmdModify->isEnabled());
            QVERIFY(f->save());
        }
        const QVariantMap row = cat.db().row(QStringLiteral("SELECT * FROM MstDiv WHERE DivCD = 'PH'"));
        QCOMPARE(row.value("divnm").toString(), QStringLiteral("PHARMA ONE"));
        QCOMPARE(row.value("mod_by").toString(), QStringLiteral("ANIL"));
        QVERIFY(row.value("add_by").isNull()); // an update never writes the add stamp
        QVERIFY(!f->isLoaded());
        QVERIFY(f->TxtIName->text().isEmpty());
    }

    // Names travel as bound values: apostrophes and SQL metacharacters are stored and read back as typed.
    void namesRoundTrip_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("name");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + " apostrophe")) << b << QStringLiteral("D'SOUZA & SON'S");
            QTest::newRow(qPrintable(b + " statement")) << b << QStringLiteral("X'); DROP TABLE MSTDIV; --");
            QTest::newRow(qPrintable(b + " wildcards")) << b << QStringLiteral("50% \"A_B\" \\ ;");
        }
    }
    void namesRoundTrip()
    {
        QFETCH(QString, backend);
        QFETCH(QString, name);
        Catalog cat(backend);
        const QString typed = name.toLower(); // the boxes turn it to upper case

        auto div = shown<Division>();
        div->TxtICode->setText(QStringLiteral("q'"));
        QTest::keyClicks(div->TxtIName, typed.left(25));
        QVERIFY(div->save());
        QVERIFY(div->findCode(QStringLiteral("Q'")));
        QCOMPARE(div->TxtIName->text(), name.left(25));

        auto mfg = shown<MfgMaster>();
        QTest::keyClicks(mfg->TxtIName, typed);
        QVERIFY(mfg->save());
        QCOMPARE(column(mfg->LGrid, 1), QStringList{name});
        QVERIFY(mfg->takeListRow(0));
        QCOMPARE(mfg->TxtIName->text(), name);
        QCOMPARE(mfg->LblSrNo->text(), QStringLiteral("1"));

        QVERIFY(cat.db().hasTable(QStringLiteral("MstDiv")));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT Divnm FROM MstDiv")).toString(), name.left(25));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT MfgNM FROM MstOrgMfg")).toString(), name);
    }

    // Numbered codes: the highest code above 0 plus one, whatever else the table or the code box holds.
    void numberedCodes_data() { addBackendRows(); }
    void numberedCodes()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        TRY_DB(cat.db().exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (-99, '.'), (0, 'ZERO')")));
        auto mfg = shown<MfgMaster>();
        for (const char* n : {"ALPHA LABS", "BETA LABS"}) {
            mfg->TxtIName->setText(QString::fromLatin1(n));
            QVERIFY(mfg->save());
        }
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT MfgCD FROM MstOrgMfg WHERE MfgNM = 'BETA LABS'")).toInt(), 2);
        QCOMPARE(column(mfg->LGrid, 1), (QStringList{".", "ALPHA LABS", "BETA LABS", "ZERO"}));

        // A transporter takes the next number whatever code was typed.
        TRY_DB(cat.db().exec(QStringLiteral("INSERT INTO MstTrans (TransCD, TransNM) VALUES (7, 'ROADWAYS')")));
        auto tr = shown<Region>();
        tr->setMode(QStringLiteral("T"));
        tr->TxtICode->setText(QStringLiteral("3"));
        tr->TxtIName->setText(QStringLiteral("SKY CARGO"));
        QVERIFY(tr->save());
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT TransCD FROM MstTrans WHERE TransNM = 'SKY CARGO'")).toInt(), 8);
        const QVariantMap added = cat.db().row(QStringLiteral("SELECT * FROM MstTrans WHERE TransCD = 8"));
        QCOMPARE(added.value("add_by").toString(), QStringLiteral("ANIL"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$")).match(added.value("add_dt").toString()).hasMatch());
        QCOMPARE(added.value("add_dt").toString().left(10), formatDate(cat.db().serverNow().date()));
        QVERIFY(added.value("mod_by").isNull());
        QVERIFY(added.value("mod_dt").isNull());

        // A typed code finds a transporter; the update keeps its code.
        QVERIFY(tr->findCode(QStringLiteral("7")));
        QVERIFY(tr->LblA->text().startsWith(QStringLiteral("Add By :  on Dt. : ")));
        tr->TxtIName->setText(QStringLiteral("ROADWAYS INDIA"));
        QVERIFY(tr->save());
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT TransNM FROM MstTrans WHERE TransCD = 7")).toString(),
                 QStringLiteral("ROADWAYS INDIA"));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM MstTrans")).toInt(), 2);

        // The list ends at 32767.
        TRY_DB(cat.db().exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (32767, 'LAST')")));
        mfg->TxtIName->setText(QStringLiteral("ONE TOO MANY"));
        QVERIFY(!mfg->save());
        QVERIFY(Msg::lastText().contains(QStringLiteral("end at 32767")));
        QCOMPARE(mfg->TxtIName->text(), QStringLiteral("ONE TOO MANY"));
    }

    // Typed codes: a code already in the list is refused with a clear message; a loaded record is
    // updated under its own code even when the code box was changed.
    void typedCodes_data() { addBackendRows(); }
    void typedCodes()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        TRY_DB(cat.db().exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')")));
        auto f = shown<Division>();
        f->TxtICode->setText(QStringLiteral("PH")); // typed, not looked up
        f->TxtIName->setText(QStringLiteral("OTHER"));
        QVERIFY(!f->save());
        QVERIFY(Msg::lastText().startsWith(QStringLiteral("Division code \"PH\" already exists (PHARMA)")));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT Divnm FROM MstDiv WHERE DivCD = 'PH'")).toString(), QStringLiteral("PHARMA"));

        QVERIFY(f->findCode(QStringLiteral("PH")));
        f->TxtICode->setText(QStringLiteral("ZZ"));
        f->TxtIName->setText(QStringLiteral("PHARMACEUTICALS"));
        QVERIFY(f->save());
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT Divnm FROM MstDiv WHERE DivCD = 'PH'")).toString(),
                 QStringLiteral("PHARMACEUTICALS"));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM MstDiv")).toInt(), 1);

        // A code looked up and not found lets go of the record on show: the save adds it.
        QVERIFY(f->findCode(QStringLiteral("PH")));
        f->TxtICode->setText(QStringLiteral("EX"));
        QVERIFY(!f->findCode(f->TxtICode->text()));
        QVERIFY(!f->isLoaded());
        QVERIFY(f->LblA->text().isEmpty());
        f->TxtIName->setText(QStringLiteral("EXPORT"));
        QVERIFY(f->save());
        QCOMPARE(column(f->LGrid, 0), (QStringList{"EX", "PH"}));
        QCOMPARE(column(f->LGrid, 1), (QStringList{"EXPORT", "PHARMACEUTICALS"}));

        // The checks in the screen's order, with the cursor on the box at fault.
        auto r = shown<Region>();
        r->TxtICode->setText(QStringLiteral("NOR"));
        QVERIFY(!r->save());
        QCOMPARE(Msg::lastText(), QStringLiteral("First Fill up the Name"));
        r->TxtICode->clear();
        r->TxtIName->setText(QStringLiteral("NORTH"));
        QVERIFY(!r->save());
        QCOMPARE(Msg::lastText(), QStringLiteral("First Fill up the Code"));
        QCOMPARE(QApplication::focusWidget(), r->TxtICode);
        r->TxtICode->setText(QStringLiteral("NOR"));
        QVERIFY(r->save());
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT Regionnm FROM MstReg WHERE RegionCD = 'NOR'")).toString(),
                 QStringLiteral("NORTH"));

        // A character the master set cannot carry to the sites is refused at the save, the field named.
        QVERIFY(r->findCode(QStringLiteral("NOR")));
        r->TxtIName->setText(QStringLiteral("NOR\vTH"));
        QVERIFY(!r->save());
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("Name holds a character the master transfer to the sites cannot carry")),
                 qPrintable(Msg::lastText()));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT Regionnm FROM MstReg WHERE RegionCD = 'NOR'")).toString(),
                 QStringLiteral("NORTH"));
    }

    // A city shows its head quarter, that one's state and the state's region; a state keeps its region.
    void cityAndState_data() { addBackendRows(); }
    void cityAndState()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        TRY_DB(cat.db().execScript(QStringLiteral(
            "INSERT INTO MstReg (RegionCD, Regionnm) VALUES ('NOR', 'NORTH'), ('W', 'WEST')\nGO\n"
            "INSERT INTO MstState (StateCD, StateNM, RegCD) VALUES ('DL', 'DELHI', 'NOR'), ('MH', 'MAHARASHTRA', 'W')\nGO\n"
            "INSERT INTO MstHQ (HQCD, HQNM, StateCD) VALUES (1, 'NEW DELHI', 'DL'), (2, 'PUNE HQ', 'MH'), (3, 'GHOST HQ', 'ZZ')\nGO\n")));

        // A state with a three-letter region, and one whose region the catalog does not know.
        auto st = shown<State>();
        QCOMPARE(st->CmbRegion->currentText(), QStringLiteral("NOR-NORTH"));
        st->TxtICode->setText(QStringLiteral("hr"));
        st->TxtIName->setText(QStringLiteral("HARYANA"));
        QVERIFY(st->save());
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT RegCD FROM MstState WHERE StateCD = 'HR'")).toString(), QStringLiteral("NOR"));
        QCOMPARE(QApplication::focusWidget(), st->TxtICode);
        TRY_DB(cat.db().exec(QStringLiteral("INSERT INTO MstState (StateCD, StateNM, RegCD) VALUES ('GA', 'GOA', 'XX')")));
        st->newRecord();
        QCOMPARE(column(st->LGrid, 0), (QStringList{"DL", "HR", "MH"}));
        QCOMPARE(column(st->LGrid, 3), (QStringList{"NORTH", "NORTH", "WEST"}));
        QVERIFY(st->findCode(QStringLiteral("GA")));
        QCOMPARE(st->CmbRegion->currentText(), QStringLiteral("W-WEST")); // the last entry
        st->close();

        auto city = shown<City>();
        QCOMPARE(city->CmbHQ->count(), 3);
        // No head quarter: refused on Save and on leaving the box by Tab.
        city->TxtIName->setText(QStringLiteral("PUNE"));
        QVERIFY(!city->save());
        QCOMPARE(Msg::lastText(), QStringLiteral("Select Head Quarter Name"));
        QCOMPARE(QApplication::focusWidget(), city->CmbHQ);
        Msg::clearShown();
        QTest::keyClick(city->CmbHQ, Qt::Key_Tab);
        QTRY_COMPARE(Msg::lastText(), QStringLiteral("Select Head Quarter Name"));
        QTRY_COMPARE(QApplication::focusWidget(), city->CmbHQ);

        // Choosing by typing the name and Enter shows its state and region.
        QTest::keyClicks(city->CmbHQ->lineEdit(), QStringLiteral("pune hq"));
        pressEnter();
        QCOMPARE(city->CmbState->currentText(), QStringLiteral("MAHARASHTRA"));
        QCOMPARE(city->CmbStateCD->currentText(), QStringLiteral("MH"));
        QCOMPARE(city->CmbRegion->currentText(), QStringLiteral("W-WEST"));
        QVERIFY(city->save());
        const QVariantMap pune = cat.db().row(QStringLiteral("SELECT CityCD, HQCD FROM MstCity WHERE CityNM = 'PUNE'"));
        QCOMPARE(pune.value("citycd").toInt(), 1);
        QCOMPARE(pune.value("hqcd").toInt(), 2);

        // A city under a head quarter whose state is unknown is saved but not listed.
        city->TxtIName->setText(QStringLiteral("NOWHERE"));
        city->CmbHQ->setEditText(QStringLiteral("GHOST HQ"));
        city->showHeadQuarterState();
        QCOMPARE(city->CmbState->currentText(), QStringLiteral("MAHARASHTRA")); // the last state of the list
        QVERIFY(city->save());
        QCOMPARE(city->listRowCount(), 1);
        QCOMPARE(cell(city->LGrid, 0, 1), QStringLiteral("PUNE"));
        QCOMPARE(cell(city->LGrid, 0, 3), QStringLiteral("PUNE HQ"));
        QCOMPARE(cell(city->LGrid, 0, 5), QStringLiteral("MAHARASHTRA"));
        QCOMPARE(cell(city->LGrid, 0, 6), QStringLiteral("W"));

        // Taken from the list, the city comes back with its head quarter, state and region.
        QVERIFY(city->takeListRow(0));
        QCOMPARE(city->LblSrNo->text(), QStringLiteral("1"));
        QCOMPARE(city->CmbHQ->currentText(), QStringLiteral("PUNE HQ"));
        QCOMPARE(city->CmbState->currentText(), QStringLiteral("MAHARASHTRA"));
        QCOMPARE(city->CmbRegion->currentText(), QStringLiteral("W-WEST"));
        QVERIFY(!city->takeListRow(1)); // the empty last row
        QVERIFY(city->LblA->text().startsWith(QStringLiteral("Add By : ANIL on Dt. : ")));
    }

    // Enter in the values box of "Master Values": no list chosen, a blank box, a value taken and
    // changed, a new value (numbered after the highest of its list, also in an empty spare list).
    void masterValuesEnter_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("listRow");  // row of MstGrid clicked; -1 none
        QTest::addColumn<int>("valueRow"); // row of ChlGrid double-clicked; -1 none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("list");     // the list checked afterwards
        QTest::addColumn<QStringList>("after");
        const QStringList headings{"1|ASSAY", "3|DESCRIPTION", "2|IDENTIFICATION"};
        for (const QString& b : backends()) {
            const QByteArray tag = b.toLatin1();
            QTest::newRow(tag + " no list chosen") << b << -1 << -1 << "WATER" << "Please select term First" << 101 << headings;
            QTest::newRow(tag + " blank box") << b << 0 << -1 << "   " << "You Must fill it" << 101 << headings;
            QTest::newRow(tag + " value changed") << b << 0 << 1 << " Description by eye " << "Update Successfully" << 101
                                                  << QStringList{"1|ASSAY", "3|Description by eye", "2|IDENTIFICATION"};
            QTest::newRow(tag + " value added") << b << 0 << -1 << "WATER" << "" << 101
                                                << QStringList{"1|ASSAY", "3|DESCRIPTION", "2|IDENTIFICATION", "4|WATER"};
            QTest::newRow(tag + " first value of a spare list") << b << 13 << -1 << "SPARE" << "" << 114 << QStringList{"1|SPARE"};
        }
    }
    void masterValuesEnter()
    {
        QFETCH(QString, backend);
        QFETCH(int, listRow);
        QFETCH(int, valueRow);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, list);
        QFETCH(QStringList, after);
        Catalog cat(backend);
        for (const char* text : {"ASSAY", "IDENTIFICATION", "DESCRIPTION"})
            TRY_DB(CodeValues::add(cat.db(), 101, QString::fromLatin1(text)));
        TRY_DB(CodeValues::add(cat.db(), 102, QStringLiteral("IP")));
        auto f = shown<MasterValues>();
        QCOMPARE(f->MstGrid->rowCount(), 14);
        QCOMPARE(cell(f->MstGrid, 0, 0) + cell(f->MstGrid, 0, 1), QStringLiteral("101Heading of Test"));
        QCOMPARE(cell(f->MstGrid, 13, 0) + cell(f->MstGrid, 13, 1), QStringLiteral("114"));
        QVERIFY(f->ChlGrid->isColumnHidden(0));

        if (listRow >= 0) {
            QTest::mouseClick(f->MstGrid->viewport(), Qt::LeftButton, {},
                              f->MstGrid->visualRect(f->MstGrid->model()->index(listRow, 1)).center());
            QCOMPARE(f->chosenList(), 101 + listRow);
            QCOMPARE(QApplication::focusWidget(), f->TxtChild);
            const QStringList expected =
                listRow == 0 ? QStringList{"1|ASSAY", "3|DESCRIPTION", "2|IDENTIFICATION"} : QStringList{};
            QCOMPARE(shownValues(f.get()), expected);
        }
        if (valueRow >= 0) {
            QVERIFY(!f->takeValue(f->ChlGrid->rowCount() - 1)); // the empty last row takes nothing
            QVERIFY(f->takeValue(valueRow));
            QCOMPARE(f->TxtChild->property("tag").toInt(), 3);
            QCOMPARE(f->TxtChild->text(), QStringLiteral("DESCRIPTION"));
        }
        f->TxtChild->setFocus();
        f->TxtChild->selectAll();
        QTest::keyClicks(f->TxtChild, typed);
        pressEnter();
        QCOMPARE(Msg::lastText(), message);
        QCOMPARE(storedValues(cat.db(), list), after);
        QCOMPARE(storedValues(cat.db(), 102), QStringList{"1|IP"});
        if (listRow < 0) {
            QCOMPARE(QApplication::focusWidget(), f->MstGrid);
            QCOMPARE(f->TxtChild->text(), typed); // nothing typed is lost
            return;
        }
        QCOMPARE(QApplication::focusWidget(), f->TxtChild);
        QCOMPARE(shownValues(f.get()), after); // a new value is appended, a change reloads the list
        if (message != QLatin1String("You Must fill it")) {
            QVERIFY(f->TxtChild->text().isEmpty());
            QVERIFY(!f->TxtChild->property("tag").isValid());
        }
    }

    // A value changed on another workstation since the screen showed it is refused, with the text
    // typed kept; taken again it changes. Lists outside 101 to 114 and over-long texts are refused.
    void masterValuesRefuseAStaleValue_data() { addBackendRows(); }
    void masterValuesRefuseAStaleValue()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        TRY_DB(CodeValues::add(cat.db(), 101, QStringLiteral("ASSAY")));
        auto f = shown<MasterValues>();
        QVERIFY(f->chooseList(0));
        QVERIFY(f->takeValue(0));

        auto other = Db::openCatalog(cat.scratch.server(), cat.scratch.name());
        TRY_DB(CodeValues::change(*other, 101, 1, 0, QStringLiteral("ASSAY BY HPLC")));
        f->TxtChild->setText(QStringLiteral("ASSAY BY GC"));
        pressEnter();
        QCOMPARE(Msg::lastText(),
                 QStringLiteral("Value 1 of list 101 was changed on another workstation since you opened it; open it again."));
        QCOMPARE(storedValues(cat.db(), 101), QStringList{"1|ASSAY BY HPLC"});
        QCOMPARE(shownValues(f.get()), QStringList{"1|ASSAY BY HPLC"});
        QCOMPARE(f->TxtChild->text(), QStringLiteral("ASSAY BY GC"));

        QVERIFY(f->takeValue(0));
        f->TxtChild->setText(QStringLiteral("ASSAY BY GC"));
        pressEnter();
        QCOMPARE(Msg::lastText(), QStringLiteral("Update Successfully"));
        QCOMPARE(storedValues(cat.db(), 101), QStringList{"1|ASSAY BY GC"});

        // Two workstations changing the value they both read: one of them is refused.
        const QStringList refused = runSides(backend, 2, [&](int) {
            auto db = Db::openCatalog(cat.scratch.server(), cat.scratch.name());
            CodeValues::change(*db, 101, 1, 2, QStringLiteral("ASSAY BY TITRATION"));
        });
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().contains(QStringLiteral("changed on another workstation")), qPrintable(refused.first()));

        for (int list : {100, 115})
            QVERIFY_THROWS_EXCEPTION(DbError, CodeValues::add(cat.db(), list, QStringLiteral("X")));
        // The one check of free texts, naming the field and its limit.
        for (const auto& [text, refusal] :
             QList<QPair<QString, QString>>{{QString(201, QLatin1Char('X')), "Value may hold at most 200 characters (201 given). Nothing was saved."},
                                            {QStringLiteral("ASSAY") + QChar(0) + QStringLiteral("GC"),
                                             "Value holds a character that cannot be stored (NUL). Nothing was saved."}}) {
            try {
                CodeValues::add(cat.db(), 101, text);
                QFAIL("the value was stored");
            } catch (const DbError& e) {
                QCOMPARE(e.message(), refusal);
            }
            QVERIFY_THROWS_EXCEPTION(DbError, CodeValues::change(cat.db(), 101, 1, 3, text));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, CodeValues::change(cat.db(), 101, 9, 0, QStringLiteral("GONE")));
        QCOMPARE(storedValues(cat.db(), 101), QStringList{"1|ASSAY BY TITRATION"});
    }

    // The menu opens every code list; Region becomes Transporter by the menu's mode. A whole entry by keyboard.
    // The server restarted under the running program: a screen opened after it shows its list, a
    // save through it saves, and its list shows what was saved, each at the first try, with nothing
    // said; the connection is the same object, opened again.
    void serverRestartUnderTheScreens()
    {
        RestartingServer pg;
        if (!pg.started())
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + pg.why()));
        const QByteArray oldServer = qgetenv("TAREX_TEST_PG"), oldUser = qgetenv("PGUSER");
        qputenv("TAREX_TEST_PG", pg.spec().toUtf8());
        qputenv("PGUSER", "postgres");
        {
            Catalog cat(QStringLiteral("postgres"));
            Msg::clearShown();
            TRY_DB(cat.db().exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (1, 'ALPHA LABS')")));
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            auto mfg = shown<MfgMaster>();
            QCOMPARE(column(mfg->LGrid, 1), QStringList{QStringLiteral("ALPHA LABS")});
            QVERIFY2(pg.restart(), qPrintable(pg.why()));
            mfg->TxtIName->setText(QStringLiteral("BETA LABS"));
            QVERIFY2(mfg->save(), qPrintable(Msg::lastText()));
            QCOMPARE(column(mfg->LGrid, 1), (QStringList{QStringLiteral("ALPHA LABS"), QStringLiteral("BETA LABS")}));
            QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        }
        qputenv("TAREX_TEST_PG", oldServer);
        qputenv("PGUSER", oldUser);
    }

    void menuAndKeyboard()
    {
        Catalog cat(QStringLiteral("sqlite"));
        registerMasterScreens();
        if (TarexMDI* old = TarexMDI::existing()) {
            old->setAttribute(Qt::WA_DeleteOnClose, false);
            delete old;
        }
        session().allRights = true;
        TarexMDI* mdi = TarexMDI::instance();
        mdi->applySession();
        for (const char* caption : {"Division", "Region", "State", "City", "Transporter", "Manufacture Master",
                                    "Third Party Master"}) {
            QAction* a = mdi->action(QString::fromLatin1(caption));
            QVERIFY2(a && a->isVisible() && a->isEnabled(), caption);
        }

        mdi->trigger(QStringLiteral("Transporter"));
        auto* region = qobject_cast<Region*>(Screens::openInstance(QStringLiteral("Region")));
        QVERIFY(region);
        QCOMPARE(region->mode(), QStringLiteral("T"));
        QCOMPARE(region->windowTitle(), QStringLiteral("Transporter"));
        QCOMPARE(region->table().table, QStringLiteral("MstTrans"));
        QVERIFY(region->isModal());
        region->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mdi->trigger(QStringLiteral("Region"));
        region = qobject_cast<Region*>(Screens::openInstance(QStringLiteral("Region")));
        QVERIFY(region);
        QCOMPARE(region->table().table, QStringLiteral("MstReg"));
        region->close();

        // Division by keyboard alone: code, Enter, name, Enter to Save, Enter.
        mdi->trigger(QStringLiteral("Division"));
        auto* div = qobject_cast<Division*>(Screens::openInstance(QStringLiteral("Division")));
        QVERIFY(div);
        QApplication::setActiveWindow(div);
        div->TxtICode->setFocus();
        QTest::keyClicks(div->TxtICode, QStringLiteral("ex"));
        pressEnter();
        QCOMPARE(QApplication::focusWidget(), div->TxtIName);
        pressEnter(); // a blank name stays
        QCOMPARE(Msg::lastText(), QStringLiteral("Division is not Blank...!"));
        QCOMPARE(QApplication::focusWidget(), div->TxtIName);
        QTest::keyClicks(div->TxtIName, QStringLiteral("export"));
        pressEnter();
        QCOMPARE(QApplication::focusWidget(), div->CmdSave);
        pressEnter();
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT Divnm FROM MstDiv WHERE DivCD = 'EX'")).toString(), QStringLiteral("EXPORT"));
        QCOMPARE(QApplication::focusWidget(), div->TxtIName);

        // The list: Enter takes a row, Escape returns to the name box.
        div->LGrid->setFocus();
        div->LGrid->setCurrentCell(0, 0);
        pressEnter();
        QCOMPARE(div->LblSrNo->text(), QStringLiteral("EX"));
        QCOMPARE(QApplication::focusWidget(), div->TxtIName);
        div->LGrid->setFocus();
        QTest::keyClick(div->LGrid, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), div->TxtIName);
        QVERIFY(div->isVisible()); // Escape never closes the screen
        div->close();
        delete mdi;
        Screens::clearRegistrations();
    }
};

QTEST_MAIN(TstCodeLists)
#include "tst_codelists.moc"
