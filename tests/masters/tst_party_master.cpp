/*
 * Runs the party master against scratch catalogs at three levels: the store that saves and loads
 * parties, the list that steps through codes, and the form driven by key presses and clicks. A
 * test builds its own Catalog, places rows with put(), acts through PartyStore or the form, and
 * checks the raw row with stored(), so a fault in loading cannot hide one in saving. Form tests go
 * through openForm() and closeForm(), which share the global session: its connection and user must
 * be set before the form is built and the connection is released after it closes.
 */
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/DateBox.h"
#include "frame/LookupGrid.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "masters/MasterScreens.h"
#include "masters/PartyMaster.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <limits>

using namespace tarex;
using namespace tarex::test;

namespace {

// The level for saves that should pass without Modify. An ADMIN saving a loaded party with modify
// false is refused, as refusedSaves shows.
const QString kSoft = QStringLiteral("SOFTADMIN");

// A catalog with the schema, two cities, two states and two transporters.
struct Catalog {
    // Holds the scratch database. The store tests work on its own connection, while openForm()
    // opens another to the same server and name, so rows written here are what the form sees.
    ScratchCatalog cat;
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("party"))
    {
        CatalogSchema::build(cat.db());
        Db& db = cat.db();
        db.exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM) VALUES (1, 'PUNE'), (2, 'MUMBAI')"));
        db.exec(QStringLiteral("INSERT INTO MstState (StateCD, StateNM) VALUES ('MH', 'MAHARASHTRA'), ('GJ', 'GUJARAT')"));
        // Number 1 matters: a new form preselects transporter 1, and newParty() and put() both
        // point at city 1, state MH and transporter 1.
        db.exec(QStringLiteral("INSERT INTO MstTrans (TransCD, TransNM) VALUES (1, 'BY ROAD'), (2, 'VRL LOGISTICS')"));
    }
    Db& db() { return cat.db(); }
    // Inserts a row as another writer (the master import, an older build) would.
    void put(const QString& code, const QString& type, const QString& name, int city = 1)
    {
        // Goes round PartyStore, so neither code allotment nor checks apply. That lets a test
        // place a code of its choice, an unknown city such as 99, or a type for which it opens no
        // store.
        db().exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, CityCD, StateCD, TransCD) VALUES (?, ?, ?, ?, 'MH', 1)"),
                  {code, type, name, city});
    }
    // Reads the table itself because PartyStore::load() replaces some empty values, for example
    // null grace days by 1. Tests look the columns up in lower case, such as "citycd" for CityCD.
    QVariantMap stored(const QString& code)
    {
        return db().row(QStringLiteral("SELECT * FROM MstAc WHERE Accode = ?"), {code});
    }
    // Tells an update from an insert: a save of a loaded party must leave this number as it was.
    int count() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM MstAc")).toInt(); }
};

// The least a save accepts. accode stays empty, which makes it a new entry, and the four fields
// set here are ones refusedSaves blanks one at a time.
PartyRecord newParty(const QString& name)
{
    PartyRecord r;
    r.name = name;
    r.cityCd = 1;
    r.stateCd = QStringLiteral("MH");
    r.transCd = 1;
    return r;
}

// Returns the code the store allotted, which is what the series tests compare. modify is false
// because nothing was loaded.
QString saveNew(Db& db, PartyKind kind, const QString& name)
{
    return PartyStore(db, kind).save(newParty(name), kSoft, false, QStringLiteral("ANIL"));
}

// An absent key gives an invalid QVariant and counts as null too, so a misspelt column name would
// pass this check. Spell names as the row returns them.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// The menu item's preparation of the form (kind and captions), as the main window runs it.
void prepareAsMenu(QWidget* form, const QString& caption)
{
    // A std::function rather than auto, because the lambda has to call itself for submenus of any
    // depth.
    std::function<void(const QList<MenuItemDef>&)> walk = [&](const QList<MenuItemDef>& items) {
        for (const MenuItemDef& d : items) {
            // The caption alone is not enough, as another screen's item could carry the same one.
            // If nothing matches, the form stays unprepared and the caption checks in the tests
            // fail.
            if (d.caption == caption && d.target == QStringLiteral("PartyMaster") && d.prepare)
                d.prepare(form);
            walk(d.children);
        }
    };
    walk(mainMenu());
}

// keyClick() delivers to w whether or not it has focus. Focus is set first so that a later
// focusWidget() check shows whether Return moved on or stayed.
void enter(QWidget* w)
{
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
}

} // namespace

// Tests do not depend on each other's rows, since each creates its own Catalog. What they do share
// is the session, the message record and the screen registrations, so a test that changes these
// has to put them back.
class TstPartyMaster : public QObject {
    Q_OBJECT

    TempHome home;

    // The form on a catalog connection of the session.
    PartyMaster* openForm(Catalog& c, const QString& level, const QString& menuItem = QStringLiteral("Supplier"))
    {
        // The connection and the user come before the constructor, because the form works on the
        // session's catalog and its buttons depend on the level.
        session().catalogDb = Db::openCatalog(c.cat.server(), c.cat.name());
        logInUser(QStringLiteral("ANIL"), level);
        auto* f = new PartyMaster;
        // The form deletes itself once closed, so callers must not touch the pointer after
        // closeForm().
        f->setAttribute(Qt::WA_DeleteOnClose);
        prepareAsMenu(f, menuItem);
        f->show();
        // QApplication::focusWidget() reports a widget of the active window only; without this the
        // focus checks could find none.
        QApplication::setActiveWindow(f);
        return f;
    }
    void closeForm(PartyMaster* f)
    {
        // Deletion on close is deferred to the event loop, so the form may outlive close(). The
        // connection is therefore dropped last, after settle().
        f->close();
        settle();
        session().catalogDb.reset();
    }

private slots:
    // Set once for the run, while init() empties the record before each test, so that
    // Msg::shown().isEmpty() is not upset by messages of an earlier one.
    void initTestCase() { Msg::setScripted(true); }
    void init() { Msg::clearShown(); }

    // Qt Test calls the function ending in _data first, then runs the test once for each row it
    // added, here one per backend.
    void codesPerKind_data() { addBackendRows(); }
    void codesPerKind()
    {
        QFETCH(QString, backend);
        {
            // The inner block ends this catalog's life before the second one is created under the
            // same name, so the second part starts without parties.
            Catalog c(backend);
            Db& db = c.db();
            QCOMPARE(saveNew(db, PartyKind::Supplier, QStringLiteral("FIRST SUPPLIER")), QStringLiteral("0000001"));
            for (int i = 2; i <= 9; ++i)
                c.put(PartyStore::formatCode(i), QStringLiteral("DPUR"), QStringLiteral("S%1").arg(i));
            // With 1 to 9 taken the next code is 10, still padded to seven digits. Without the
            // padding, "9" would sort after "10" as text and the highest code would be misjudged.
            QCOMPARE(saveNew(db, PartyKind::Supplier, QStringLiteral("TENTH")), QStringLiteral("0000010"));
            const QVariantMap s = c.stored(QStringLiteral("0000010"));
            QCOMPARE(s.value(QStringLiteral("type")).toString(), QStringLiteral("DPUR"));
            QCOMPARE(s.value(QStringLiteral("name")).toString(), QStringLiteral("TENTH"));
            QCOMPARE(s.value(QStringLiteral("add_by")).toString(), QStringLiteral("ANIL"));
            // Only the length is checked, as the stamp itself changes with the clock.
            QCOMPARE(s.value(QStringLiteral("add_dt")).toString().size(), 16);
            QVERIFY(isNull(s.value(QStringLiteral("mod_by"))));
        }
        Catalog c(backend);
        Db& db = c.db();
        for (int i = 1; i <= 4; ++i)
            c.put(PartyStore::formatCode(i), QStringLiteral("DINT"), QStringLiteral("D%1").arg(i));
        // Departments and system accounts share one series: neither is given the other's code.
        QCOMPARE(saveNew(db, PartyKind::SystemAccount, QStringLiteral("CASH")), QStringLiteral("0000005"));
        // CASH took 5 after departments 1 to 4, so this department gets 6 although the highest
        // department code is still 4.
        QCOMPARE(saveNew(db, PartyKind::InternalDepartment, QStringLiteral("STORES")), QStringLiteral("0000006"));
        QCOMPARE(saveNew(db, PartyKind::SystemAccount, QStringLiteral("BANK")), QStringLiteral("0000007"));
        QCOMPARE(c.stored(QStringLiteral("0000005")).value(QStringLiteral("type")).toString(), QStringLiteral("SYAC"));
        // The code is the key of the whole table: a series reaching a code another kind holds (the
        // other series, an imported account) passes over it.
        QCOMPARE(saveNew(db, PartyKind::Supplier, QStringLiteral("FIRST SUPPLIER")), QStringLiteral("0000008"));
        // The supplier series was empty and would have begun at 1, but 1 to 7 were taken, hence 8
        // above. The next would be 9, which this row now occupies, so the second supplier gets 10.
        c.put(QStringLiteral("0000009"), QStringLiteral("DDIS"), QStringLiteral("DEPOT"));
        QCOMPARE(saveNew(db, PartyKind::Supplier, QStringLiteral("SECOND SUPPLIER")), QStringLiteral("0000010"));
        // Four departments placed directly, three from the shared series, two suppliers and the
        // depot make ten: no save overwrote a row.
        QCOMPARE(c.count(), 10);
    }

    // The argument tells whether an entry is on show. With false a step starts from an end of the
    // list; with true it moves one place from the current position.
    void codeListSteps()
    {
        PartyCodeList l;
        QVERIFY(!l.next(false) && !l.previous(false)); // a kind without parties: nothing to show
        l.refill({"0000001", "0000003", "0000007"});
        QCOMPARE(*l.previous(false), QStringLiteral("0000007")); // "<<" on a new entry: the highest code
        l.refill(l.codes());
        QCOMPARE(*l.next(false), QStringLiteral("0000001")); // ">>" on a new entry: the lowest
        // From position 0 the steps go to 1 and 2. A refused step returns nothing and must not
        // move the position, otherwise the next step back would skip or repeat a code.
        QCOMPARE(*l.next(true), QStringLiteral("0000003"));
        QCOMPARE(*l.next(true), QStringLiteral("0000007"));
        QVERIFY(!l.next(true)); // past the last: nothing, the position stays
        QCOMPARE(l.position(), 2);
        QCOMPARE(*l.previous(true), QStringLiteral("0000003"));
        QCOMPARE(*l.previous(true), QStringLiteral("0000001"));
        QVERIFY(!l.previous(true));
        QCOMPARE(l.position(), 0);
    }

    // Dates nobody typed stay empty through any number of saves; the stamps and the code follow the
    // insert/update rule; a stored party without grace days shows 1.
    void resaveKeepsEmptyDates_data() { addBackendRows(); }
    void resaveKeepsEmptyDates()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        PartyStore store(c.db(), PartyKind::Supplier);
        PartyRecord r = newParty(QStringLiteral("  abc chemicals "));
        // The array counts from 0 and the columns from 1, so licDate[1] is stored as lic_date2.
        // One date is filled to show that it survives while its neighbours stay empty.
        r.licDate[1] = QDate(2023, 5, 17);
        const QString code = store.save(r, kSoft, false, QStringLiteral("ANIL"));

        // lic_date2 is left out because it is the one date that was given.
        const QStringList dates{"birthdt", "aniversarydt", "vatdate", "cstdate", "stdate", "lic_date1", "lic_date3"};
        auto loaded = store.load(code);
        QVERIFY(loaded);
        QCOMPARE(loaded->name, QStringLiteral("ABC CHEMICALS"));
        QCOMPARE(loaded->licDate[1], QDate(2023, 5, 17));
        QVERIFY(!loaded->birthDt.isValid() && !loaded->stDate.isValid() && !loaded->licDate[0].isValid());
        // newParty() sets neither value, so 21 and 7 are the defaults of a new party. They differ
        // from what a stored null gives at the end of this test.
        QCOMPARE(loaded->crDays, 21);
        QCOMPARE(loaded->grDays, 7);
        // The de-activation day travels as text, so an empty one is the blank mask and not an
        // invalid QDate.
        QCOMPARE(loaded->dactDt, QStringLiteral("__/__/____"));

        loaded->add1 = QStringLiteral("PLOT 7 ");
        // A second user makes the stamps distinguishable: add_by must keep ANIL while mod_by takes
        // RAVI. The same code coming back shows an update.
        QCOMPARE(store.save(*loaded, QStringLiteral("ADMIN"), true, QStringLiteral("RAVI")), code);
        const QVariantMap s = c.stored(code);
        for (const QString& d : dates)
            QVERIFY2(isNull(s.value(d)), qPrintable(d));
        QCOMPARE(s.value(QStringLiteral("lic_date2")).toDate(), QDate(2023, 5, 17));
        QCOMPARE(s.value(QStringLiteral("add1")).toString(), QStringLiteral("PLOT 7"));
        QCOMPARE(s.value(QStringLiteral("add_by")).toString(), QStringLiteral("ANIL"));
        QCOMPARE(s.value(QStringLiteral("mod_by")).toString(), QStringLiteral("RAVI"));
        QCOMPARE(s.value(QStringLiteral("mod_dt")).toString().size(), 16);
        QCOMPARE(c.count(), 1);

        // Written directly, since a save would store numbers. Null grace days load as 1, null
        // credit days as 0.
        c.db().exec(QStringLiteral("UPDATE MstAc SET GR_Days = NULL, CR_Days = NULL WHERE Accode = ?"), {code});
        loaded = store.load(code);
        QCOMPARE(loaded->grDays, 1);
        QCOMPARE(loaded->crDays, 0);
    }

    // A party whose city is missing from the city list is listed and opens; saved again (with a city
    // chosen) it is updated, not added a second time.
    void partyWithoutKnownCity_data() { addBackendRows(); }
    void partyWithoutKnownCity()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        // No MstCity row has number 99. A query that demanded a matching city would drop this
        // party from the list, and a save could then take it for a new one.
        c.put(QStringLiteral("0000003"), QStringLiteral("DPUR"), QStringLiteral("LOST CITY TRADERS"), 99);
        PartyStore store(c.db(), PartyKind::Supplier);
        QCOMPARE(store.list(false).size(), 1);
        // The blanks around the code must be trimmed before the lookup.
        auto r = store.load(QStringLiteral(" 0000003 "));
        QVERIFY(r);
        // The name is empty but the number 99 is kept, so the record still shows what was stored.
        QCOMPARE(r->cityName, QString());
        QCOMPARE(r->cityCd.toInt(), 99);
        r->cityCd = 2;
        store.save(*r, kSoft, false, QStringLiteral("ANIL"));
        QCOMPARE(c.count(), 1);
        QCOMPARE(c.stored(QStringLiteral("0000003")).value(QStringLiteral("citycd")).toInt(), 2);
        // Another kind's code does not open on this screen, nor is it overwritten by it.
        QVERIFY(!PartyStore(c.db(), PartyKind::InternalDepartment).load(QStringLiteral("0000003")));
        // The record still carries the supplier's code. The store must compare the stored type
        // with its own kind before updating; the check after this confirms that the row remained
        // DPUR.
        QVERIFY_THROWS_EXCEPTION(DbError, PartyStore(c.db(), PartyKind::InternalDepartment)
                                              .save(*r, kSoft, false, QStringLiteral("ANIL")));
        QCOMPARE(c.stored(QStringLiteral("0000003")).value(QStringLiteral("type")).toString(), QStringLiteral("DPUR"));
    }

    // Each row departs in one respect from a save that would pass, so the message can be traced to
    // a single cause. Some rows use a loaded party to show that updates are checked like new
    // entries.
    void refusedSaves_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("modify");
        QTest::addColumn<int>("fault"); // 0 name, 1 city, 2 state, 3 transport, 4 de-activation date, 5 credit limit, 6 opening debit, 7 long address, 8 NUL, 9-10 not for the sites, -1 none
        QTest::addColumn<QString>("message");
        QTest::newRow("data entry level") << "USER_LVL_1" << false << false << -1 << "may not change masters";
        QTest::newRow("ADMIN without Modify") << "ADMIN" << true << false << -1 << "Press Modify";
        QTest::newRow("blank name") << kSoft << false << false << 0 << "First Fill up the Name";
        QTest::newRow("no city") << kSoft << false << false << 1 << "Select City";
        QTest::newRow("no state") << kSoft << false << false << 2 << "Select State";
        QTest::newRow("no transporter") << kSoft << false << false << 3 << "Select Transport";
        QTest::newRow("de-activated without a date") << kSoft << false << false << 4 << "Entry Proper Date";
        QTest::newRow("infinite credit limit") << kSoft << false << false << 5 << "Credit Limit is not a valid number.";
        QTest::newRow("NaN opening debit") << kSoft << true << true << 6 << "Opening Balance Debit is not a valid number.";
        QTest::newRow("over-long address") << kSoft << false << false << 7 << "Address 2 may hold at most 50 characters";
        QTest::newRow("NUL in the e-mail") << kSoft << true << true << 8 << "E-Mail holds a character that cannot be stored";
        // What the master transfer could not carry to the sites is refused at the save, by its field.
        QTest::newRow("vertical tab in the name") << kSoft << false << false << 9
                                                  << "Party Name holds a character the master transfer to the sites cannot carry (U+000B)";
        QTest::newRow("control character in an address") << kSoft << true << true << 10
                                                         << "Address 3 holds a character the master transfer to the sites cannot carry (U+0001)";
    }
    void refusedSaves()
    {
        QFETCH(QString, level);
        QFETCH(bool, loaded);
        QFETCH(bool, modify);
        QFETCH(int, fault);
        QFETCH(QString, message);
        // One backend is enough here, as the rows vary the record and the level rather than the
        // database.
        Catalog c(QStringLiteral("sqlite"));
        c.put(QStringLiteral("0000001"), QStringLiteral("DPUR"), QStringLiteral("KEEP"));
        PartyRecord r = newParty(QStringLiteral("NEW NAME"));
        // A code makes save() take the update path; without one it would insert. The two checks at
        // the end cover both.
        if (loaded)
            r.accode = QStringLiteral("0000001");
        switch (fault) {
        // Blanks only, so the name has to be trimmed before it is tested for being empty.
        case 0: r.name = QStringLiteral("  "); break;
        case 1: r.cityCd = QVariant(); break;
        case 2: r.stateCd.clear(); break;
        case 3: r.transCd = QVariant(); break;
        // Has the right shape but February has no 31st, so a check of the format alone would let
        // it through.
        case 4: r.dact = true; r.dactDt = QStringLiteral("31/02/2024"); break;
        case 5: r.crLimit = std::numeric_limits<double>::infinity(); break;
        case 6: r.opDr = std::numeric_limits<double>::quiet_NaN(); break;
        // One character over the limit of 50.
        case 7: r.add2 = QString(51, QLatin1Char('A')); break;
        // Joined on as a QChar, so the string really has three characters with the zero in the
        // middle and does not end at it.
        case 8: r.email = QStringLiteral("A") + QChar(0) + QStringLiteral("B"); break;
        case 9: r.name = QStringLiteral("ABC\vCHEMICALS"); break;
        case 10: r.add3 = QStringLiteral("PLOT 7") + QChar(1) + QStringLiteral("MIDC"); break;
        default: break;
        }
        try {
            PartyStore(c.db(), PartyKind::Supplier).save(r, level, modify, QStringLiteral("ANIL"));
            // Reached only if save() threw nothing. QFAIL leaves the function, so the checks below
            // run only after a refusal.
            QFAIL("saved");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(c.count(), 1);
        QCOMPARE(c.stored(QStringLiteral("0000001")).value(QStringLiteral("name")).toString(), QStringLiteral("KEEP"));
    }

    // A new supplier entered through the keys: the typed code is ignored, empty credit days become 21,
    // an opening credit empties the debit, de-activation stamps the server date, apostrophes pass in
    // the name and e-mail and are refused where they do not belong.
    void enterSupplierThroughTheForm_data() { addBackendRows(); }
    // Follows one entry from the empty form to the stored row and back. The order matters: the
    // fields are filled before saveParty(), which empties the form, and the reload then starts
    // from a new entry.
    void enterSupplierThroughTheForm()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        // Makes 0000005 the next supplier code, which the stored row is looked up by further down.
        c.put(QStringLiteral("0000004"), QStringLiteral("DPUR"), QStringLiteral("EARLIER"));
        PartyMaster* f = openForm(c, kSoft);
        QCOMPARE(f->CmbType->currentText(), QStringLiteral("DPUR-Supplier"));
        QCOMPARE(f->LblTypeC->text(), QStringLiteral("1"));
        QCOMPARE(f->CmbTrans->currentText(), QStringLiteral("BY ROAD")); // transporter 1 by default
        QVERIFY(dateBoxBlank(f->DtpBDt) && dateBoxBlank(f->DtpGstDt));

        // The box turns letters into capitals and accepts the apostrophe, since codes may hold
        // one. No party has this code, and the save allots its own instead.
        QTest::keyClicks(f->TxtCode, QStringLiteral("x'9"));
        QCOMPARE(f->TxtCode->text(), QStringLiteral("X'9"));
        enter(f->TxtCode); // no such party: stays a new entry and moves on
        QVERIFY(f->LblSrNo->text().isEmpty());
        QVERIFY(Msg::shown().isEmpty());

        enter(f->TxtName);
        QCOMPARE(Msg::lastText(), QStringLiteral("Party Name is not Blank...!"));
        QCOMPARE(QApplication::focusWidget(), f->TxtName);
        QTest::keyClicks(f->TxtName, QStringLiteral("d'souza & sons"));
        QCOMPARE(f->TxtName->text(), QStringLiteral("D'SOUZA & SONS"));
        QTest::keyClicks(f->TxtEMail, QStringLiteral("o'neil@dsouza.in"));
        // The phone box drops the apostrophe as it is typed, unlike the name and e-mail boxes.
        QTest::keyClicks(f->TxtPhO, QStringLiteral("020'4455"));
        QCOMPARE(f->TxtPhO->text(), QStringLiteral("0204455"));
        f->CmbCity->setCurrentIndex(f->CmbCity->findText(QStringLiteral("PUNE")));
        // Choosing the state's code must bring its name along in the other box.
        f->CmbStateCD->setCurrentIndex(f->CmbStateCD->findText(QStringLiteral("GJ")));
        QCOMPARE(f->CmbState->currentText(), QStringLiteral("GUJARAT"));

        // The empty field gets focus and loses it again, because the 21 is expected once the user
        // has moved on, without Return being pressed.
        f->TxtCrDays->clear();
        f->TxtCrDays->setFocus();
        f->TxtOPCr->setFocus();
        QTest::keyClicks(f->TxtOPCr, QStringLiteral("150.5"));
        QCOMPARE(f->TxtCrDays->text(), QStringLiteral("21"));
        // Set by program after the credit was typed, so both sides hold an amount. Return in the
        // credit box then has to zero the debit and show 150.5 with two decimals.
        f->TxtOPDr->setText(QStringLiteral("20.00"));
        enter(f->TxtOPCr);
        QCOMPARE(f->TxtOPDr->text(), QStringLiteral("0.00"));
        QCOMPARE(f->TxtOPCr->text(), QStringLiteral("150.50"));

        f->DtpGstDt->setFocus();
        // Only digits are typed; the box supplies the separators. 31022024 reads as 31/02/2024,
        // which does not exist, so the message appears and focus stays.
        QTest::keyClicks(f->DtpGstDt, QStringLiteral("31022024"));
        enter(f->DtpGstDt);
        QCOMPARE(Msg::lastText(), QStringLiteral("Entry Proper Date"));
        QCOMPARE(QApplication::focusWidget(), f->DtpGstDt);
        // The rejected text must go first, or the new digits would meet a filled box. 01072017 is
        // 1 July 2017 and ends up in the stdate column.
        f->DtpGstDt->clear();
        QTest::keyClicks(f->DtpGstDt, QStringLiteral("01072017"));

        f->ChkIA->setFocus();
        QTest::keyClick(f->ChkIA, Qt::Key_Space);
        // Compared with the server's day rather than the local clock, as the two machines may
        // differ.
        QCOMPARE(dateBoxDate(f->MskDActDt), session().serverNow().date());
        QVERIFY(f->MskDActDt->isEnabled());

        QVERIFY(f->saveParty());
        QVERIFY(f->TxtName->text().isEmpty() && f->LblSrNo->text().isEmpty());
        const QVariantMap s = c.stored(QStringLiteral("0000005"));
        QCOMPARE(s.value(QStringLiteral("name")).toString(), QStringLiteral("D'SOUZA & SONS"));
        QCOMPARE(s.value(QStringLiteral("email")).toString(), QStringLiteral("o'neil@dsouza.in"));
        QCOMPARE(s.value(QStringLiteral("statecd")).toString(), QStringLiteral("GJ"));
        QCOMPARE(s.value(QStringLiteral("transcd")).toInt(), 1);
        QCOMPARE(s.value(QStringLiteral("cr_days")).toInt(), 21);
        QCOMPARE(s.value(QStringLiteral("opcr")).toDouble(), 150.5);
        QCOMPARE(s.value(QStringLiteral("opdr")).toDouble(), 0.0);
        QCOMPARE(s.value(QStringLiteral("stdate")).toDate(), QDate(2017, 7, 1));
        QVERIFY(isNull(s.value(QStringLiteral("birthdt"))));
        QCOMPARE(s.value(QStringLiteral("dact")).toInt(), 1);
        // This column holds text in the screen's date format, whereas stdate above is read as a
        // date.
        QCOMPARE(s.value(QStringLiteral("dactdt")).toString(), formatDate(session().serverNow().date()));
        QCOMPARE(c.count(), 2);

        // Opened again by its code: the apostrophes come back as typed.
        QTest::keyClicks(f->TxtCode, QStringLiteral("0000005"));
        enter(f->TxtCode);
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("0000005"));
        QCOMPARE(f->TxtEMail->text(), QStringLiteral("o'neil@dsouza.in"));
        QCOMPARE(QApplication::focusWidget(), f->TxtName);
        QVERIFY(f->LblAdd->text().startsWith(QStringLiteral("Add By : ANIL")));
        QVERIFY(f->ChkIA->isChecked());
        closeForm(f);
    }

    // A code holding an apostrophe (written by another program) opens by its code and saves back.
    void apostropheInCode()
    {
        Catalog c(QStringLiteral("sqlite"));
        c.put(QStringLiteral("AB'0001"), QStringLiteral("DPUR"), QStringLiteral("O'BRIEN"));
        PartyMaster* f = openForm(c, kSoft);
        // Typed in small letters; the box makes it AB'0001, which matches the stored code.
        QTest::keyClicks(f->TxtCode, QStringLiteral("ab'0001"));
        enter(f->TxtCode);
        QCOMPARE(f->TxtName->text(), QStringLiteral("O'BRIEN"));
        f->TxtName->setText(QStringLiteral("O'BRIEN & CO"));
        QVERIFY(f->saveParty());
        QCOMPARE(c.stored(QStringLiteral("AB'0001")).value(QStringLiteral("name")).toString(), QStringLiteral("O'BRIEN & CO"));
        QCOMPARE(c.count(), 1);
        closeForm(f);
    }

    // Finding: the type-ahead lists only the kind's parties beginning with the typed letters; "<<" and
    // ">>" step through the codes of the kind; an ADMIN presses Modify before saving; a data-entry
    // user only looks.
    void findStepAndLevels_data() { addBackendRows(); }
    // Uses one set of four rows for finding, for the Modify rule and for stepping. The system
    // account and the unused code 4 lie between suppliers, so a step has something to pass over.
    void findStepAndLevels()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        c.put(QStringLiteral("0000001"), QStringLiteral("DPUR"), QStringLiteral("ABBOTT"));
        c.put(QStringLiteral("0000002"), QStringLiteral("DPUR"), QStringLiteral("BAYER"));
        c.put(QStringLiteral("0000003"), QStringLiteral("SYAC"), QStringLiteral("ABSORPTION A/C"));
        c.put(QStringLiteral("0000005"), QStringLiteral("DPUR"), QStringLiteral("ABC LABS"));
        c.db().exec(QStringLiteral("UPDATE MstAc SET DAct = 1, DActDt = '01/04/2020' WHERE Accode = '0000005'"));

        PartyMaster* f = openForm(c, QStringLiteral("ADMIN"));
        QTest::keyClicks(f->TxtName, QStringLiteral("AB"));
        QVERIFY(f->NGrid->isVisible());
        // Three names begin with AB, but ABSORPTION A/C is a system account, and BAYER does not
        // match. That leaves two, in order of name.
        QCOMPARE(f->NGrid->rowCountShown(), 2);
        QCOMPARE(f->NGrid->rowAt(0).value(QStringLiteral("name")).toString(), QStringLiteral("ABBOTT"));
        QCOMPARE(f->NGrid->rowAt(1).value(QStringLiteral("name")).toString(), QStringLiteral("ABC LABS"));
        // The first Down is pressed in the name box, the second in the list itself, so Return
        // picks the second row, ABC LABS.
        QTest::keyClick(f->TxtName, Qt::Key_Down);
        QTest::keyClick(f->NGrid, Qt::Key_Down);
        QTest::keyClick(f->NGrid, Qt::Key_Return);
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("0000005"));
        QVERIFY(!f->NGrid->isVisible());
        QCOMPARE(f->MskDActDt->text(), QStringLiteral("01/04/2020"));

        // ADMIN: Modify first.
        QVERIFY(!f->CmdSave->isEnabled());
        QVERIFY(f->CmdModify->isEnabled());
        QTest::mouseClick(f->CmdModify, Qt::LeftButton);
        QVERIFY(f->CmdSave->isEnabled());
        // Clearing the tick must also clear the day loaded from the row, otherwise 01/04/2020
        // would be stored with an active party.
        f->ChkIA->setChecked(false); // re-activated
        QVERIFY(f->saveParty());
        QVERIFY(c.stored(QStringLiteral("0000005")).value(QStringLiteral("dactdt")).isNull()); // no day
        QCOMPARE(c.stored(QStringLiteral("0000005")).value(QStringLiteral("dact")).toInt(), 0);

        // Stepping, from a new entry: "<<" shows the highest supplier code, ">>" the lowest.
        QTest::mouseClick(f->CmdPre, Qt::LeftButton);
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("0000005"));
        // 0000003 belongs to a system account, so the step down from 5 lands on 2.
        QTest::mouseClick(f->CmdPre, Qt::LeftButton);
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("0000002"));
        QTest::mouseClick(f->CmdPre, Qt::LeftButton);
        QTest::mouseClick(f->CmdPre, Qt::LeftButton); // no entry before the first: the party stays
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("0000001"));
        // Returns to a new entry. Without it ">>" would step on from 0000001 and show 0000002.
        QTest::mouseClick(f->CmdClear, Qt::LeftButton);
        QTest::mouseClick(f->CmdNext, Qt::LeftButton);
        QCOMPARE(f->LblSrNo->text(), QStringLiteral("0000001"));

        // The menu switches the open screen to system accounts: the loaded supplier is let go.
        prepareAsMenu(f, QStringLiteral("System Accounts"));
        QCOMPARE(f->CmbType->currentText(), QStringLiteral("SYAC-System Account"));
        QCOMPARE(f->LblPartyHD->text(), QStringLiteral("System Accounts"));
        QVERIFY(f->LblSrNo->text().isEmpty());
        // The code list was refilled for the new kind: only ABSORPTION A/C is a system account.
        QCOMPARE(f->CmbAcCode->count(), 1);
        closeForm(f);

        // A new form on a new connection, as the first deleted itself on closing. This level may
        // only look, so all three buttons stay disabled.
        f = openForm(c, QStringLiteral("USER_LVL_1"), QStringLiteral("Internal Department"));
        QVERIFY(!f->CmdSave->isEnabled() && !f->CmdNew->isEnabled() && !f->CmdModify->isEnabled());
        QCOMPARE(f->LblPartyHD->text(), QStringLiteral("Internal Department Use"));
        QCOMPARE(f->CmbType->currentText(), QStringLiteral("DINT-Internal Use"));
        QCOMPARE(f->CmbAcCode->count(), 0); // no department stored
        closeForm(f);
    }

    void registeredForTheMenu()
    {
        registerMasterScreens();
        QVERIFY(Screens::available(QStringLiteral("PartyMaster")));
        // Registrations are global to the program, so they are removed again for whatever runs
        // afterwards.
        Screens::clearRegistrations();
    }
};

// Supplies main() with an application object for the widgets. The moc include below it is needed
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TstPartyMaster)
#include "tst_party_master.moc"
