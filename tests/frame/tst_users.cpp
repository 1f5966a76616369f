/*
 * Tests who may add, change, delete and grant rights to users, both in the store functions that
 * write the registry and in the two screens that call them. Every test starts from the same four
 * users, one per level, and a session logged in as BOSS. A typical test takes a snapshot of a
 * table, makes one store call or drives one screen, then compares the result code, the message and
 * the table with what it expects. Screens and sessionActor() read the one shared session, so a
 * test sets the session before it opens a form or acts. The store judges the actor by the
 * registry, and several tests let session and registry drift apart to prove it.
 */
#include "TestSupport.h"
#include "catalog/FirmRegistry.h"
#include "frame/FrameScreens.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "frame/TarexMDI.h"
#include "frame/UserMaster.h"
#include "frame/UserRights.h"
#include "catalog/Users.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/uspoof.h>

using namespace tarex;
using namespace tarex::test;

namespace {
// Fetched through the session on each call, so it may be used only after initTestCase() has opened
// the registry into the session.
Db& reg() { return session().registry(); }

// Every user row as "ID|type|mm|qm|pp|hash", in ID order.
QStringList usersTable()
{
    // Serves as a before and after snapshot. Because the password hash is part of each line, a
    // password written again shows up as a difference just as a changed level or flag does.
    QStringList out;
    // The fixed order by ID makes two snapshots comparable as plain lists. The values are fetched
    // by lower-case column names although the statement spells them in mixed case.
    for (const auto& r : reg().rows(QStringLiteral("SELECT UserName, UserType, MM, QM, PP, Passwd FROM USERMAS ORDER BY UserName")))
        out.append(QStringList{r.value("username").toString(), r.value("usertype").toString(), r.value("mm").toString(),
                               r.value("qm").toString(), r.value("pp").toString(), r.value("passwd").toString()}
                       .join('|'));
    return out;
}
QString storedType(const QString& id)
{
    // For an ID without a row this gives an empty string, which the tests use as the sign that a
    // user was deleted or was never written.
    return reg().scalar(QStringLiteral("SELECT UserType FROM USERMAS WHERE UserName = ?"), {id}).toString();
}
// Used where the order of captions does not matter. Duplicates vanish in a set too, so a caption
// stored twice would go unnoticed by such a comparison.
QSet<QString> asSet(const QStringList& l) { return QSet<QString>(l.begin(), l.end()); }

// The levels of the four users every test starts with, by user ID.
const QList<QPair<QString, int>> kUsers = {{"SOFT", 0}, {"BOSS", 1}, {"CHECKER", 2}, {"CLERK", 3}};

// The user of each level (the service account for "SERVICE"), as a store call names its actor.
Actor actorOf(const QString& level)
{
    // The service account has no row in the table of test users, so it is named by its constant.
    // The second argument marks the actor as that account.
    if (level == QStringLiteral("SERVICE"))
        return Actor(ServiceAccount::kUserName, true);
    // Each level occurs once in the list, so the match is unique: "ADMIN" gives BOSS, whose type 1
    // maps to that level, and "USER_LVL_1" gives CLERK with type 3.
    for (const auto& [id, type] : kUsers)
        if (userLevelFor(type) == level)
            return Actor(id);
    // Text that is no known level is taken as a user ID as it stands. The "ODD" row of
    // levelRules() relies on this: its actor is the user ODD, whom that test adds itself.
    return Actor(level);
}

// The user master as the user of this ID opens it, logged in at his stored level.
UserMaster* openUserMaster(const QString& userId)
{
    // The session is filled before the form exists, so the form sees the right user from its
    // constructor on. The level comes from the registry, not from the caller, so the user must
    // already have a row.
    session().userName = userId;
    session().loginLevel = currentLevel(session().registry(), Actor(userId));
    auto* form = new UserMaster;
    // The form frees itself when closed, either by its own action or by cleanup(), so a test must
    // not delete it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    QApplication::setActiveWindow(form);
    return form;
}

// A click on a user of the rights screen.
void selectUser(UserRights* f, const QString& id)
{
    // A failed QVERIFY returns from this helper alone. The test that called it is marked as failed
    // but runs on with the earlier selection.
    const auto found = f->LstUsers->findItems(id, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    f->LstUsers->setCurrentItem(found.first());
}

// Types into a box as the user does.
void type(QLineEdit* box, const QString& text)
{
    // Real key events pass through the box's own key handling and validation, which setText() can
    // bypass. The old text goes first, since keyClicks() inserts at the cursor and does not
    // replace.
    box->clear();
    QTest::keyClicks(box, text);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and around each data row of it. The temporary home is a member, so it exists before
// initTestCase() opens the registry and outlives cleanupTestCase().
class TstUsers : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        // Messages are recorded rather than answered by a person. The tests read them back with
        // Msg::lastText() and Msg::shown().
        Msg::setScripted(true);
        // Every test creates at least four users and everyLookAlikeLetter() makes a create call
        // per letter, so password hashing at full cost would dominate the run.
        Passwords::setMinimalCostForTests(true);
        session().registryDb = openRegistry();
    }
    // Rebuilds the starting state for each test and each data row, so no row depends on what an
    // earlier one wrote. Tables other than the two emptied here, such as USERMENUS, keep what a
    // test put into them.
    void init()
    {
        Msg::clearShown();
        reg().exec(QStringLiteral("DELETE FROM USERMAS"));
        reg().exec(QStringLiteral("DELETE FROM USERRIGHTS"));
        // The password is the ID in lower case followed by "pw", so BOSS logs in with "bosspw".
        // Tests that log in build the password by the same rule.
        for (const auto& [id, level] : kUsers) {
            addUser(reg(), id, id.toLower() + QStringLiteral("pw"), level);
            // One right per user gives the tests something to lose: an unwanted deletion or
            // overwrite of rights is visible for any of the four.
            grantRights(reg(), id, {QStringLiteral("&Extra")});
        }
        session().userName = QStringLiteral("BOSS");
        session().loginLevel = kLevelAdmin;
        // Reset here because grantedRightsReachTheMenu() turns it on, and the session outlives a
        // single test.
        session().allRights = false;
    }
    // Also runs after a failed check, so a window left open by a test that returned early does not
    // take the focus from the next one.
    void cleanup() { closeAllWindows(); }
    void cleanupTestCase()
    {
        // The main window exists only if a test asked for it. It goes before the screen
        // registrations are cleared, so it never stands without them.
        if (TarexMDI* m = TarexMDI::existing())
            delete m;
        Screens::clearRegistrations();
    }

    // Who may add, change and delete which user, checked by the store itself whatever the screen did.
    void levelRules_data()
    {
        // One table serves three store calls. The actor is given as a level and turned into a user
        // by actorOf(), while the target is a user ID.
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("op");     // create, change, delete
        QTest::addColumn<QString>("target"); // user ID
        // The stored type counts downwards: 0 is SOFTADMIN, 1 ADMIN, 2 USER_LVL_2 and 3
        // USER_LVL_1, so a smaller number is a higher level. "level 2 adds level 1" therefore has
        // type 3 here. For a delete the value is not checked.
        QTest::addColumn<int>("newType");
        // The enum is carried as an int, because a type of its own would first have to be made
        // known to Qt's meta-type system to be a test column.
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        const QString above = QStringLiteral("You have no rights to give a user a level above your own");
        const QString noDelete = QStringLiteral("You have no rights to delete user");
        // In adding, an actor may give his own level but none above it: ADMIN may add type 1 and
        // not type 0, USER_LVL_2 may add type 3 and not type 1.
        QTest::newRow("softadmin adds a softadmin") << "SOFTADMIN" << "create" << "NEW" << 0 << int(UserWrite::Done) << "User saved successfully";
        QTest::newRow("admin adds an admin") << "ADMIN" << "create" << "NEW" << 1 << int(UserWrite::Done) << "User saved successfully";
        QTest::newRow("admin adds a softadmin") << "ADMIN" << "create" << "NEW" << 0 << int(UserWrite::Refused) << above;
        QTest::newRow("level 2 adds level 1") << "USER_LVL_2" << "create" << "NEW" << 3 << int(UserWrite::Done) << "User saved successfully";
        QTest::newRow("level 2 adds an admin") << "USER_LVL_2" << "create" << "NEW" << 1 << int(UserWrite::Refused) << above;
        QTest::newRow("level 1 adds level 2") << "USER_LVL_1" << "create" << "NEW" << 2 << int(UserWrite::Refused) << above;
        QTest::newRow("no level adds anyone") << "ODD" << "create" << "NEW" << 3 << int(UserWrite::Refused) << "You have no rights to add users";
        // The target is in lower case on purpose: "clerk" must collide with the stored CLERK.
        QTest::newRow("existing ID") << "SOFTADMIN" << "create" << "clerk" << 3 << int(UserWrite::AlreadyExists) << "User already exists";
        // The valid types end at 3, so 4 is the first value past the range. The actor has the
        // highest user level, which leaves the range as the only ground for refusal.
        QTest::newRow("type out of range") << "SOFTADMIN" << "create" << "NEW" << 4 << int(UserWrite::Refused) << "Please select the User Type";

        QTest::newRow("admin lowers level 2 to 1") << "ADMIN" << "change" << "CHECKER" << 3 << int(UserWrite::Done) << "User updated successfully";
        QTest::newRow("admin raises level 2 to admin") << "ADMIN" << "change" << "CHECKER" << 1 << int(UserWrite::Done) << "User updated successfully";
        QTest::newRow("admin raises level 2 to softadmin") << "ADMIN" << "change" << "CHECKER" << 0 << int(UserWrite::Refused) << above;
        // Two conditions apply to a change: the target must stand below the actor, and the new
        // level may not be above the actor's. A target on the same level is refused even if
        // nothing about his level would change.
        const QString notBelow = QStringLiteral("You have no rights to change a user of your own level or above");
        QTest::newRow("admin resets a softadmin") << "ADMIN" << "change" << "SOFT" << 0 << int(UserWrite::Refused) << notBelow;
        QTest::newRow("admin demotes a softadmin") << "ADMIN" << "change" << "SOFT" << 3 << int(UserWrite::Refused) << notBelow;
        // There is one ADMIN among the test users, so actor and target are both BOSS here. The row
        // also shows that an administrator cannot reset his own password by this route.
        QTest::newRow("admin resets an admin") << "ADMIN" << "change" << "BOSS" << 1 << int(UserWrite::Refused) << notBelow;
        QTest::newRow("admin demotes an admin") << "ADMIN" << "change" << "BOSS" << 3 << int(UserWrite::Refused) << notBelow;
        QTest::newRow("softadmin resets a softadmin") << "SOFTADMIN" << "change" << "SOFT" << 0 << int(UserWrite::Refused) << notBelow;
        // The new level may equal the actor's own: BOSS stands below SOFT, so SOFT may raise him
        // to type 0. After that, SOFT could no longer change him.
        QTest::newRow("softadmin raises an admin") << "SOFTADMIN" << "change" << "BOSS" << 0 << int(UserWrite::Done) << "User updated successfully";
        // The service account stands outside the ladder of levels and may change a SOFTADMIN. BOSS
        // remains an administrator, so the rule tested in lastAdministratorStays() does not stop
        // this.
        QTest::newRow("service account demotes a softadmin") << "SERVICE" << "change" << "SOFT" << 3 << int(UserWrite::Done)
                                                             << "User updated successfully";
        QTest::newRow("reserved ID") << "SOFTADMIN" << "create" << "tarex" << 3 << int(UserWrite::Refused)
                                     << "The user ID TAREX belongs to the service account; please choose another";
        // The blanks around the name must not hide it: it is recognised as TRX, and the message
        // shows it without them and in capitals.
        QTest::newRow("service account's name") << "SERVICE" << "create" << " trx " << 3 << int(UserWrite::Refused)
                                                << "The user ID TRX belongs to the service account; please choose another";
        // CLERK stands below the actor and keeps his type, so neither condition on levels is
        // broken. USER_LVL_2 may add a user of level 1 but may not change one.
        QTest::newRow("level 2 changes level 1") << "USER_LVL_2" << "change" << "CLERK" << 3 << int(UserWrite::Refused) << "You have no rights to change users";
        QTest::newRow("change of an unknown ID") << "ADMIN" << "change" << "GHOST" << 3 << int(UserWrite::NoSuchUser)
                                                 << "User GHOST does not exist; nothing was changed";

        // Deleting belongs to ADMIN alone. It is not inherited upwards, so the rows below expect
        // SOFTADMIN and the service account to be refused as well.
        QTest::newRow("admin deletes") << "ADMIN" << "delete" << "checker" << 0 << int(UserWrite::Done) << "User Deleted successfully";
        const QString deleteNotBelow = QStringLiteral("You have no rights to delete a user of your own level or above");
        QTest::newRow("admin deletes a softadmin") << "ADMIN" << "delete" << "SOFT" << 0 << int(UserWrite::Refused) << deleteNotBelow;
        QTest::newRow("admin deletes himself") << "ADMIN" << "delete" << "boss" << 0 << int(UserWrite::Refused) << deleteNotBelow;
        QTest::newRow("service account deletes") << "SERVICE" << "delete" << "CLERK" << 0 << int(UserWrite::Refused) << noDelete;
        QTest::newRow("softadmin deletes") << "SOFTADMIN" << "delete" << "CLERK" << 0 << int(UserWrite::Refused) << noDelete;
        QTest::newRow("level 2 deletes") << "USER_LVL_2" << "delete" << "CLERK" << 0 << int(UserWrite::Refused) << noDelete;
        QTest::newRow("delete of an unknown ID") << "ADMIN" << "delete" << "GHOST" << 0 << int(UserWrite::NoSuchUser)
                                                 << "User GHOST does not exist; nothing was changed";
        // An empty ID is caught as missing input and does not reach the search for a user, which
        // would have answered that the user does not exist.
        QTest::newRow("delete of no ID") << "ADMIN" << "delete" << "" << 0 << int(UserWrite::Refused) << "Please Enter UserId";
    }
    void levelRules()
    {
        QFETCH(QString, actor);
        QFETCH(QString, op);
        QFETCH(QString, target);
        QFETCH(int, newType);
        QFETCH(int, result);
        QFETCH(QString, message);
        // The user is added with a valid type first, then the type is overwritten directly in the
        // table. The store's own functions are thus not asked to write a level that does not
        // exist.
        if (actor == QStringLiteral("ODD")) { // a user whose stored level is none of the four
            addUser(reg(), actor, QStringLiteral("pw"), 3);
            reg().exec(QStringLiteral("UPDATE USERMAS SET UserType = '7' WHERE UserName = 'ODD'"));
        }
        // Taken after ODD was added. Otherwise his row would count as a difference in the check
        // that a refusal writes nothing.
        const QStringList before = usersTable();
        // IDs are stored in capitals, so the direct lookups below need this form, while the store
        // calls receive the target as the row spells it.
        const QString id = target.toUpper();
        const Actor who = actorOf(actor);
        // The three flags are MM, QM and PP in that order: MM set, QM clear, PP set. A mixed
        // pattern lets the check at the end notice two flags that were swapped.
        UserEntry e{target, QStringLiteral("newpw"), newType, true, false, true};
        UserWrite w;
        TRY_DB(w = op == "create" ? createUser(reg(), who, e)
                   : op == "change" ? changeUser(reg(), who, e)
                                    : deleteUser(reg(), who, target));
        QCOMPARE(int(w.result), result);
        QCOMPARE(w.message, message);
        if (result != int(UserWrite::Done)) {
            QCOMPARE(usersTable(), before); // a refusal writes nothing
            return;
        }
        if (op == "delete") {
            // A delete must remove both the row and the rights. Rights left behind would pass to
            // the next user who is given the same ID.
            QVERIFY(storedType(id).isEmpty());
            QVERIFY(grantedRights(reg(), id).isEmpty());
            QCOMPARE(usersTable().size(), before.size() - 1);
            return;
        }
        QCOMPARE(storedType(id), QString::number(newType));
        // The password was given as "newpw" and is checked as "NEWPW", so this also holds the rule
        // that case does not count in passwords.
        QCOMPARE(checkUserPassword(reg(), id, QStringLiteral("NEWPW")), PasswordCheck::Right);
        // Folds three flags into one number, a decimal digit each: MM 1, QM 0 and PP 1 give 1 + 0
        // + 100 = 101. QM swapped with MM would give 110.
        QCOMPARE(reg().scalar(QStringLiteral("SELECT MM + 10 * QM + 100 * PP FROM USERMAS WHERE UserName = ?"), {id}).toInt(), 101);
    }

    // A user logged in (his window open, his session as the login left it) is changed from another
    // workstation; what he then asks the stores is judged by his level and existence as the
    // registry holds them at that moment. Lowered to level 1, the administrator can no longer raise
    // a user to ADMIN, add an ADMIN, undo his own demotion, delete or grant; deleted, he is told so
    // at each of them; a user raised to ADMIN meanwhile may do what an ADMIN does. Nothing is
    // written by a refusal.
    void actorsChangedWhileTheirWindowIsOpen_data()
    {
        QTest::addColumn<QString>("actor");  // who is logged in
        QTest::addColumn<QString>("change"); // lowered, deleted, raised: done meanwhile by another administrator
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        const QString gone = QStringLiteral("Your user ID BOSS is no longer in the registry (deleted by an administrator): "
                                            "nothing was changed, and this window can only be closed.");
        const QString noChange = QStringLiteral("You have no rights to change users");
        // One entry gives up to three rows, for an actor who was lowered, deleted or raised. An
        // empty raised text means that the action makes no sense for a raised user, and that row
        // is left out.
        const struct {
            const char* action;
            int loweredResult;
            QString lowered;
            QString raised;
        } actions[] = {
            {"raise CLERK to ADMIN with a new password", int(UserWrite::Refused), noChange, QStringLiteral("User updated successfully")},
            {"add an ADMIN", int(UserWrite::Refused), QStringLiteral("You have no rights to give a user a level above your own"),
             QStringLiteral("User saved successfully")},
            {"undo his own demotion", int(UserWrite::Refused), noChange, {}},
            {"delete CLERK", int(UserWrite::Refused), QStringLiteral("You have no rights to delete user"),
             QStringLiteral("User Deleted successfully")},
            {"grant CLERK rights", int(UserWrite::Refused),
             QStringLiteral("You have no rights to change the rights of a user of your own level or above"),
             QStringLiteral("User rights saved")},
        };
        // The refusals of a lowered actor differ by action. Changing is closed to level 1 as such,
        // whereas adding an ADMIN fails because the new user's level would be above his own.
        for (const auto& a : actions) {
            QTest::addRow("lowered: %s", a.action) << "BOSS" << "lowered" << a.action << a.loweredResult << a.lowered;
            QTest::addRow("deleted: %s", a.action) << "BOSS" << "deleted" << a.action << int(UserWrite::ActorGone) << gone;
            if (!a.raised.isEmpty())
                QTest::addRow("raised: %s", a.action) << "CHECKER" << "raised" << a.action << int(UserWrite::Done) << a.raised;
        }
    }
    void actorsChangedWhileTheirWindowIsOpen()
    {
        QFETCH(QString, actor);
        QFETCH(QString, change);
        QFETCH(QString, action);
        QFETCH(int, result);
        QFETCH(QString, message);
        // Logged in as the login leaves it.
        LoginCheck login;
        // Goes through the real credential check, so the session gets exactly what a login would
        // give it. The password follows the rule in init(): BOSS with "bosspw".
        TRY_DB(login = checkCredentials(reg(), actor, actor.toLower() + QStringLiteral("pw")));
        session().userName = login.userName;
        session().loginLevel = login.level;
        session().allRights = false;
        // Another administrator (the other workstation) changes him.
        TRY_DB(addUser(reg(), QStringLiteral("OTHER"), QStringLiteral("otherpw"), userTypeFor(kLevelAdmin)));
        const Actor other(QStringLiteral("OTHER"));
        UserWrite meanwhile;
        // A delete takes two steps. An ADMIN may not delete another ADMIN, and a SOFTADMIN may not
        // delete at all, so SOFT first lowers BOSS to level 1 and then OTHER, an ADMIN, deletes
        // him. The empty password in the entry keeps the stored one.
        if (change == QStringLiteral("lowered") || change == QStringLiteral("deleted"))
            TRY_DB(meanwhile = changeUser(reg(), actorOf(kLevelSoftAdmin), UserEntry{actor, QString(), userTypeFor(kLevelUser1)}));
        if (change == QStringLiteral("deleted"))
            TRY_DB(meanwhile = deleteUser(reg(), other, actor));
        // OTHER may do this as CHECKER stands below him and the new level equals his own.
        if (change == QStringLiteral("raised"))
            TRY_DB(meanwhile = changeUser(reg(), other, UserEntry{actor, QString(), userTypeFor(kLevelAdmin)}));
        // Without this check, a failed preparation would leave the actor unchanged, and the
        // refusals expected below would be tested against the wrong state.
        QVERIFY2(meanwhile.done(), qPrintable(meanwhile.message));
        QCOMPARE(session().loginLevel, login.level); // his session still says what the login read

        // Taken after the other administrator's change, so what is compared later is the effect of
        // the actor's own call alone.
        const QStringList before = usersTable();
        const QStringList rightsBefore = tableRows(reg(), {QStringLiteral("USERRIGHTS")});
        // Built from the session, which still holds the old level. A store that believed the
        // session would let a lowered BOSS through.
        const Actor me = sessionActor();
        const int admin = userTypeFor(kLevelAdmin);
        UserWrite w;
        // The first word of the action chooses the call, and anything that matches none of the
        // four words is the granting of rights. The caption granted is one that init() gave to
        // BOSS and CHECKER alike, so a refusal can come only from the actor's level or absence.
        if (action.startsWith(QStringLiteral("raise")))
            TRY_DB(w = changeUser(reg(), me, UserEntry{QStringLiteral("CLERK"), QStringLiteral("mine"), admin}));
        else if (action.startsWith(QStringLiteral("add")))
            TRY_DB(w = createUser(reg(), me, UserEntry{QStringLiteral("NEWADMIN"), QStringLiteral("mine"), admin}));
        else if (action.startsWith(QStringLiteral("undo")))
            TRY_DB(w = changeUser(reg(), me, UserEntry{actor, QString(), admin}));
        else if (action.startsWith(QStringLiteral("delete")))
            TRY_DB(w = deleteUser(reg(), me, QStringLiteral("CLERK")));
        else
            TRY_DB(w = changeRights(reg(), me, QStringLiteral("CLERK"), {QStringLiteral("&Extra")}));
        QCOMPARE(w.message, message);
        QCOMPARE(int(w.result), result);
        if (!w.done()) {
            QCOMPARE(usersTable(), before);
            QCOMPARE(tableRows(reg(), {QStringLiteral("USERRIGHTS")}), rightsBefore);
        }
    }

    // A deleted user's open user screens tell him why at his next action and close: nothing is left
    // to them.
    void deletedUsersWindowsClose()
    {
        TRY_DB(addUser(reg(), QStringLiteral("OTHER"), QStringLiteral("otherpw"), userTypeFor(kLevelAdmin)));
        UserMaster* master = openUserMaster(QStringLiteral("BOSS"));
        auto* rights = new UserRights;
        rights->setAttribute(Qt::WA_DeleteOnClose);
        rights->show();
        // Chosen while BOSS still exists. With no user chosen, the save would stop at "Please
        // select a user" and never ask the store.
        selectUser(rights, QStringLiteral("CLERK"));
        UserWrite w;
        // Lowered before he is deleted, for the same reason as above: OTHER is an ADMIN and can
        // delete only users below his own level.
        TRY_DB(w = changeUser(reg(), actorOf(kLevelSoftAdmin), UserEntry{QStringLiteral("BOSS"), QString(), userTypeFor(kLevelUser2)}));
        QVERIFY(w.done());
        TRY_DB(w = deleteUser(reg(), Actor(QStringLiteral("OTHER")), QStringLiteral("BOSS")));
        QVERIFY(w.done());
        const QStringList before = usersTable();

        // All three boxes are filled validly, so the form's own checks pass and the answer comes
        // from the store.
        type(master->TxtUserId, QStringLiteral("new"));
        type(master->TxtPassword, QStringLiteral("x"));
        type(master->TxtRePass, QStringLiteral("x"));
        QVERIFY(!master->saveUser());
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("Your user ID BOSS is no longer in the registry")), qPrintable(Msg::lastText()));
        // Reading the pointer after the close is possible because Qt deletes such a window later,
        // from the event loop, and not inside close(). Letting events run before this line would
        // leave the pointer dangling.
        QVERIFY(!master->isVisible());
        // Clears the record so that the text read next can have come only from the rights screen.
        Msg::clearShown();
        QVERIFY(!rights->saveRights());
        QVERIFY2(Msg::lastText().endsWith(QStringLiteral("this window can only be closed.")), qPrintable(Msg::lastText()));
        QVERIFY(!rights->isVisible());
        QCOMPARE(usersTable(), before);
    }

    // IDs are compared as they are drawn, not as they are typed: the service account's IDs (TAREX,
    // TRX) and the registry's (CLERK) drawn with letters of another script (Greek, Cyrillic,
    // Cherokee, Lisu, small capitals, fullwidth forms, a lunate sigma) are taken. An ID that holds a
    // mark turning the direction of writing (drawn as CLERK or TAREX while stored as KRELC or XERAT),
    // a control (NUL, newline, ESC) or any other character not drawn as one is refused, as is one
    // longer than the box; an ID that shows nothing is none. Another ID, an accented one too, is
    // added. Through the store and the first-run route alike.
    void lookAlikeIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message"); // a part of it
        const int refused = int(UserWrite::Refused);
        const int taken = int(UserWrite::AlreadyExists);
        const QString reserved = QStringLiteral("belongs to the service account");
        const QString exists = QStringLiteral("User already exists");
        // The expected text stops before the code point, and each row appends its own, so a row
        // also proves which character was named.
        const QString bidi = QStringLiteral("The user ID holds a mark that turns the direction of writing (U+");
        const QString hidden = QStringLiteral("The user ID holds a character that is not drawn as one (U+");
        const QString blank = QStringLiteral("Please Enter UserId");
        const QString saved = QStringLiteral("User saved successfully");
        // Marks and controls.
        QTest::newRow("right-to-left override, KRELC") << QStringLiteral("\u202EKRELC") << refused << bidi + "202E)";
        QTest::newRow("right-to-left override, XERAT") << QStringLiteral("\u202EXERAT") << refused << bidi + "202E)";
        QTest::newRow("a left-to-right mark inside CLERK") << QStringLiteral("CL\u200EERK") << refused << bidi + "200E)";
        // Two marks are present, and the first one in the text, U+2067, is the one reported.
        QTest::newRow("TAREX in a right-to-left isolate") << QStringLiteral("\u2067TAREX\u2069") << refused << bidi + "2067)";
        QTest::newRow("NUL") << QStringLiteral("CLE") + QChar(0) + QStringLiteral("RK2") << refused << hidden + "0000:";
        QTest::newRow("newline") << QStringLiteral("NEW\nUSER") << refused << hidden + "000A:";
        // The hexadecimal escape ends at the bracket, since that is not a hexadecimal digit. What
        // is stored is one control character followed by ordinary text.
        QTest::newRow("ESC") << QStringLiteral("\x1B[2JBOSS2") << refused << hidden + "001B:";
        QTest::newRow("TAREX and a zero-width space") << QStringLiteral("TAREX\u200B") << refused << hidden + "200B:";
        QTest::newRow("CLERK and a soft hyphen") << QStringLiteral("CLE\u00ADRK") << refused << hidden + "00AD:";
        // The word joiner in front is reported, not the tag at the end, so here too the first
        // offending character decides.
        QTest::newRow("TRX behind a word joiner and a tag") << QStringLiteral("\u2060TRX\U000E0020") << refused << hidden + "2060:";
        // An ID with nothing visible in it counts as missing input. The message about hidden
        // characters is for IDs that show at least something else.
        QTest::newRow("a zero-width space alone") << QStringLiteral("\u200B") << refused << blank;
        // Unicode classes this character as a letter although it is drawn blank, so a test for
        // letters alone would accept it.
        QTest::newRow("a Hangul filler") << QStringLiteral("\u3164") << refused << blank;
        // Length: the box holds 20.
        QTest::newRow("21 characters") << QString(21, QLatin1Char('A')) << refused
                                       << "A user ID may hold at most 20 characters (21 given)";
        // The longest ID that is accepted. Together with the row above it pins the limit from both
        // sides, 21 refused and 20 added.
        QTest::newRow("20 characters") << QString(20, QLatin1Char('B')) << int(UserWrite::Done) << saved;
        // Look-alikes of TAREX, TRX and CLERK.
        QTest::newRow("Greek: T, Alpha, REX") << QStringLiteral("T\u0391REX") << refused << reserved;
        // A look-alike of a reserved name is Refused, while a look-alike of a registered user is
        // AlreadyExists. The two results keep the comparison with the service account apart from
        // the one with the table.
        QTest::newRow("Cyrillic: tr, small ha") << QStringLiteral("tr\u0445") << refused << reserved;
        QTest::newRow("Cyrillic: Es, LERK") << QStringLiteral("\u0421LERK") << taken << exists;
        QTest::newRow("Cherokee: TARE, X") << QStringLiteral("\u13A2\u13AA\u13D2\u13ACX") << refused << reserved;
        QTest::newRow("Cherokee: TRX") << QStringLiteral("\u13A2\u13D2X") << refused << reserved;
        QTest::newRow("Lisu: TAREX") << QStringLiteral("\uA4D4\uA4EE\uA4E3\uA4F0\uA4EB") << refused << reserved;
        QTest::newRow("Lisu: TRX") << QStringLiteral("\uA4D4\uA4E3\uA4EB") << refused << reserved;
        QTest::newRow("small capitals: trx") << QStringLiteral("\u1D1B\u0280x") << refused << reserved;
        QTest::newRow("small capitals: clerk") << QStringLiteral("\u1D04\u029F\u1D07\u0280\u1D0B") << taken << exists;
        QTest::newRow("fullwidth TAREX") << QStringLiteral("\uFF34\uFF21\uFF32\uFF25\uFF38") << refused << reserved;
        QTest::newRow("fullwidth clerk") << QStringLiteral("\uFF43\uFF4C\uFF45\uFF52\uFF4B") << taken << exists;
        QTest::newRow("lunate sigma: CLERK") << QStringLiteral("\u03F9LERK") << taken << exists;
        // Letters drawn as small ones, which have no capital of their own or one drawn otherwise.
        QTest::newRow("script small l: CLERK") << QStringLiteral("C\u2113ERK") << taken << exists;
        QTest::newRow("mathematical bold a: TAREX") << QStringLiteral("T\U0001D41AREX") << refused << reserved;
        QTest::newRow("Latin alpha: tarex") << QStringLiteral("t\u0251rex") << refused << reserved;
        QTest::newRow("its capital: TAREX") << QStringLiteral("T\u2C6DREX") << refused << reserved;
        // The order of steps matters here. The small letter resembles r but its capital does not
        // resemble R, so comparing the capital form alone would miss it.
        QTest::newRow("Cyrillic small ghe, drawn as r, stored as Ghe: CLERK") << QStringLiteral("CLE\u0433K") << taken << exists;
        // Not drawn as any of them.
        QTest::newRow("another ID") << QStringLiteral("CLERK2") << int(UserWrite::Done) << saved;
        // The comparison must not go so far as to strip accents: an ID with an accented E is drawn
        // differently from CLERK and is a user of its own.
        QTest::newRow("an accent is a letter") << QStringLiteral("CL\u00C9RK") << int(UserWrite::Done) << saved;
    }
    void lookAlikeIds()
    {
        QFETCH(QString, id);
        QFETCH(int, result);
        QFETCH(QString, message);
        const QStringList before = usersTable();
        UserWrite w;
        // The actor has the highest user level and the new type is the lowest, so only the ID
        // itself can cause a refusal.
        TRY_DB(w = createUser(reg(), actorOf(kLevelSoftAdmin), UserEntry{id, QStringLiteral("pw"), 3}));
        QCOMPARE(int(w.result), result);
        QVERIFY2(w.message.contains(message), qPrintable(w.message));
        if (result == int(UserWrite::Done)) {
            QCOMPARE(usersTable().size(), before.size() + 1);
            return;
        }
        QCOMPARE(usersTable(), before);
        // addUser() takes no actor and reports through an exception instead of a result. It must
        // apply the same rules to the ID, since it writes to the same table.
        QVERIFY_THROWS_EXCEPTION(DbError, addUser(reg(), id, QStringLiteral("pw"), 3));
        QCOMPARE(usersTable(), before);
    }

    // Every letter beyond ASCII that Unicode's confusables draw as one Latin letter, small or capital,
    // typed in place of that letter of an existing ID, is taken for it through the store, and nothing
    // is added: a small letter's look-alike ("\u2113", "\U0001D41A") as much as a capital's.
    void everyLookAlikeLetter()
    {
        // Between them the words contain all 26 letters, so whatever Latin letter a look-alike
        // resolves to, there is an ID that holds it.
        const QStringList words{QStringLiteral("THE"), QStringLiteral("QUICK"), QStringLiteral("BROWN"), QStringLiteral("FOX"),
                                QStringLiteral("JUMPS"), QStringLiteral("OVER"), QStringLiteral("LAZY"), QStringLiteral("DOG")};
        for (const QString& w : words)
            TRY_DB(addUser(reg(), w, QStringLiteral("pw"), 3));
        const QStringList before = usersTable();
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* checker = uspoof_open(&status);
        QVERIFY(U_SUCCESS(status));
        QStringList passed;
        int letters = 0, small = 0;
        // Starts just past ASCII and ends at the last code point of Unicode. Surrogates are not
        // alphabetic, so the filter below drops them before they could be encoded.
        for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
            if (!u_isalpha(c))
                continue;
            UChar in[2];
            int32_t n = 0;
            // Writes one UTF-16 unit, or two for a code point above U+FFFF: U+1D41A becomes D835
            // DC1A and n ends at 2, which is why the buffer holds two.
            U16_APPEND_UNSAFE(in, n, c);
            UChar drawn[8];
            // Reset in every round, because ICU functions return at once when handed a status that
            // already reports an error. One skeleton too long for the buffer would otherwise
            // silence the rest of the loop.
            status = U_ZERO_ERROR;
            // Keeps only characters whose skeleton is exactly one ASCII letter. Letters that
            // resemble a pair of letters, a digit or a non-Latin letter are outside this test.
            if (uspoof_getSkeleton(checker, 0, in, n, drawn, 8, &status) != 1 || U_FAILURE(status) || drawn[0] >= 0x80
                || !QChar::isLetter(drawn[0]))
                continue;
            const QChar latin(drawn[0]);
            ++letters;
            small += latin.isLower() ? 1 : 0;
            // The word is copied because it is edited. The first word with the letter is used:
            // U+2113 resolves to l, the first word with an L is LAZY, and the ID tried is that
            // word with U+2113 in place of the L.
            for (QString id : words)
                if (const qsizetype at = id.indexOf(latin.toUpper()); at >= 0) {
                    const char32_t letter = char32_t(c);
                    // A letter above U+FFFF takes two units in the string, so the ID may become
                    // one unit longer than the word it imitates.
                    id.replace(at, 1, QString::fromUcs4(&letter, 1));
                    UserWrite w;
                    TRY_DB(w = createUser(reg(), actorOf(kLevelSoftAdmin), UserEntry{id, QStringLiteral("pw"), 3}));
                    // Collected instead of checked on the spot, so a failing run lists every
                    // letter that got through and not just the first.
                    if (w.result != UserWrite::AlreadyExists)
                        passed << QStringLiteral("U+%1 %2").arg(uint(c), 4, 16, QLatin1Char('0')).arg(id);
                    // One word per look-alike is enough, and it keeps the number of create calls
                    // down to one for each letter found.
                    break;
                }
        }
        // Closed ahead of the checks, as a failed one returns from the function and would skip
        // this call.
        uspoof_close(checker);
        // Guards against a loop that tested nothing, or only one kind: at least one look-alike of
        // a small letter and one of a capital must have been found.
        QVERIFY(small > 0 && letters > small);
        QVERIFY2(passed.isEmpty(), qPrintable(QStringLiteral("%1 of %2 passed: ").arg(passed.size()).arg(letters) + passed.join(QStringLiteral(", "))));
        QCOMPARE(usersTable(), before);
    }

    // The last user of ADMIN level or above keeps his level and his row, whoever asks; with another
    // administrator beside him he may be lowered.
    void lastAdministratorStays()
    {
        // The service account asks because no user could: once SOFT is lowered, BOSS is the
        // highest user left, and no one may change a user of his own level. The refusal below
        // therefore comes from the rule on the last administrator.
        const Actor service = actorOf(QStringLiteral("SERVICE"));
        UserWrite w;
        TRY_DB(w = changeUser(reg(), service, UserEntry{QStringLiteral("SOFT"), QString(), 2}));
        QVERIFY(w.done()); // BOSS is still an administrator
        const QStringList before = usersTable();
        TRY_DB(w = changeUser(reg(), service, UserEntry{QStringLiteral("BOSS"), QString(), 3}));
        QCOMPARE(int(w.result), int(UserWrite::Refused));
        QCOMPARE(w.message, QStringLiteral("BOSS is the last administrator: his level stays"));
        QCOMPARE(usersTable(), before);
        TRY_DB(w = changeUser(reg(), service, UserEntry{QStringLiteral("BOSS"), QString(), 0})); // raised, he stays one
        QVERIFY(w.done());
        QCOMPARE(storedType(QStringLiteral("BOSS")), QStringLiteral("0"));
    }

    // Who may change whose rights, and grant what: the store itself refuses, whatever the screen let
    // through, and a refusal leaves every user's rights as they were.
    void rightsRules_data()
    {
        // Unlike in levelRules_data(), the actor is a user ID here. The rights each actor holds
        // matter as much as his level, and rightsRules() sets them for CHECKER and CLERK.
        QTest::addColumn<QString>("actor"); // user ID, or SERVICE
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        const QString notBelow = QStringLiteral("You have no rights to change the rights of a user of your own level or above");
        const QString done = QStringLiteral("User rights saved");
        // CLERK holds the User Rights item in this test, so he could reach the screen. His level
        // still keeps him from his own row.
        QTest::newRow("level 1 grants himself User Master")
            << "CLERK" << "CLERK" << QStringList{"&Extra", "User Rights", "&Supervisor", "User Master"} << int(UserWrite::Refused) << notBelow;
        QTest::newRow("level 1 takes an admin's rights") << "CLERK" << "BOSS" << QStringList{} << int(UserWrite::Refused) << notBelow;
        QTest::newRow("level 2 changes level 2 (himself)") << "CHECKER" << "CHECKER" << QStringList{"&Extra"} << int(UserWrite::Refused) << notBelow;
        // Only captions that are added are weighed against the actor's own rights. CHECKER lacks
        // Backup Data, but CLERK has it already, so it may stay. Change Password is new to CLERK,
        // and CHECKER holds it.
        QTest::newRow("level 2 grants level 1 what he holds")
            << "CHECKER" << "CLERK" << QStringList{"&Extra", "Backup Data", "Change Password"} << int(UserWrite::Done) << done;
        QTest::newRow("level 2 grants level 1 what he does not hold")
            << "CHECKER" << "CLERK" << QStringList{"&Extra", "User Master"} << int(UserWrite::Refused)
            << "You have no rights to grant \"User Master\", which you do not hold yourself";
        // The list given is the complete new set, so Backup Data disappears from CLERK's rights.
        // Taking a right away does not require holding it.
        QTest::newRow("level 2 takes away what he does not hold") << "CHECKER" << "CLERK" << QStringList{"&Extra"} << int(UserWrite::Done) << done;
        QTest::newRow("admin changes a softadmin") << "BOSS" << "SOFT" << QStringList{} << int(UserWrite::Refused) << notBelow;
        QTest::newRow("service account grants anything")
            << "SERVICE" << "SOFT" << QStringList{"User Master", "Application Setup"} << int(UserWrite::Done) << done;
        QTest::newRow("unknown user") << "BOSS" << "GHOST" << QStringList{} << int(UserWrite::NoSuchUser)
                                      << "User GHOST does not exist; nothing was changed";
    }
    void rightsRules()
    {
        QFETCH(QString, actor);
        QFETCH(QString, target);
        QFETCH(QStringList, captions);
        QFETCH(int, result);
        QFETCH(QString, message);
        // grantRights() replaces the whole list, so each of the two ends with exactly the four
        // captions given here. They differ in one: CHECKER has Change Password where CLERK has
        // Backup Data.
        grantRights(reg(), QStringLiteral("CHECKER"),
                    {QStringLiteral("&Extra"), QStringLiteral("Change Password"), QStringLiteral("&Supervisor"),
                     QStringLiteral("User Rights")});
        grantRights(reg(), QStringLiteral("CLERK"),
                    {QStringLiteral("&Extra"), QStringLiteral("Backup Data"), QStringLiteral("&Supervisor"),
                     QStringLiteral("User Rights")});
        const QStringList before = tableRows(reg(), {QStringLiteral("USERRIGHTS")});
        const Actor who = actor == "SERVICE" ? actorOf(actor) : Actor(actor);
        UserWrite w;
        TRY_DB(w = changeRights(reg(), who, target, captions));
        QCOMPARE(w.message, message);
        QCOMPARE(int(w.result), result);
        // After a refusal the whole rights table is compared, so a change to some other user's
        // rights would show as well.
        if (!w.done())
            QCOMPARE(tableRows(reg(), {QStringLiteral("USERRIGHTS")}), before);
        else
            QCOMPARE(asSet(grantedRights(reg(), target)), asSet(captions));
    }

    // The rights screen offers only what the user holds: the rest cannot be ticked, Select All
    // leaves it, and the save of a user of his own level is refused with nothing written.
    void rightsScreenOffersWhatIsHeld()
    {
        // The rights screen takes its list of captions from the stored menu catalogue, so that
        // must be written before the form is opened.
        writeMenuCatalogue(reg());
        grantRights(reg(), QStringLiteral("CHECKER"), {QStringLiteral("&Supervisor"), QStringLiteral("User Rights"), QStringLiteral("&Extra")});
        session().userName = QStringLiteral("CHECKER");
        session().loginLevel = kLevelUser2;
        auto* f = new UserRights;
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->show();
        selectUser(f, QStringLiteral("CLERK"));
        f->tickAll(true);
        // Select All was asked for over the full menu, yet only the three captions CHECKER holds
        // end up ticked.
        QCOMPARE(asSet(f->tickedCaptions()), asSet({QStringLiteral("&Supervisor"), QStringLiteral("User Rights"), QStringLiteral("&Extra")}));
        QVERIFY(f->saveRights());
        QCOMPARE(asSet(grantedRights(reg(), QStringLiteral("CLERK"))), asSet(f->tickedCaptions()));

        selectUser(f, QStringLiteral("BOSS"));
        QVERIFY(!f->saveRights());
        QCOMPARE(Msg::lastText(), QStringLiteral("You have no rights to change the rights of a user of your own level or above"));
        // The right that init() gave BOSS is still his only one.
        QCOMPARE(grantedRights(reg(), QStringLiteral("BOSS")), QStringList{QStringLiteral("&Extra")});
    }

    // A change with empty password boxes keeps the stored password; a user's level that is none of
    // the four can still be mended.
    void changeKeepsPasswordWhenLeftEmpty()
    {
        const QString oldHash = reg().scalar(QStringLiteral("SELECT Passwd FROM USERMAS WHERE UserName = 'CLERK'")).toString();
        UserWrite w;
        // A null password in the entry means that the stored one stays. The ID is in lower case
        // and must still find CLERK.
        TRY_DB(w = changeUser(reg(), Actor(QStringLiteral("BOSS")), UserEntry{QStringLiteral("clerk"), QString(), 2}));
        QVERIFY(w.done());
        QCOMPARE(reg().scalar(QStringLiteral("SELECT Passwd FROM USERMAS WHERE UserName = 'CLERK'")).toString(), oldHash);
        QCOMPARE(storedType(QStringLiteral("CLERK")), QStringLiteral("2"));

        // Type 7 belongs to no level. An administrator must still count as standing above such a
        // user, or the row could never be repaired through the store.
        reg().exec(QStringLiteral("UPDATE USERMAS SET UserType = '7' WHERE UserName = 'CLERK'"));
        TRY_DB(w = changeUser(reg(), Actor(QStringLiteral("BOSS")), UserEntry{QStringLiteral("CLERK"), QString(), 3}));
        QVERIFY(w.done());
        QCOMPARE(storedType(QStringLiteral("CLERK")), QStringLiteral("3"));
    }

    // A new user starts at the lowest level, also after a list left the type on another level.
    void newUserDefaultsToLowestLevel()
    {
        // The form is opened and never told to start a new entry, so the first checks cover its
        // state straight after construction.
        UserMaster* f = openUserMaster(QStringLiteral("BOSS"));
        QCOMPARE(f->CmbUserType->currentData().toInt(), kLowestUserType);
        QCOMPARE(f->CmbUserType->currentText(), QStringLiteral("USER_LVL_1-DATA ENTRY"));
        QVERIFY(!f->CmdDelete->isEnabled());
        type(f->TxtUserId, QStringLiteral("new'bie"));
        QCOMPARE(f->TxtUserId->text(), QStringLiteral("NEWBIE")); // upper case, no apostrophe
        type(f->TxtPassword, QStringLiteral("abc"));
        // The confirmation differs from the password in case only and must still be accepted.
        type(f->TxtRePass, QStringLiteral("ABC"));
        QVERIFY(f->saveUser());
        QCOMPARE(Msg::lastText(), QStringLiteral("User saved successfully"));
        QCOMPARE(storedType(QStringLiteral("NEWBIE")), QStringLiteral("3"));
        QCOMPARE(checkUserPassword(reg(), QStringLiteral("newbie"), QStringLiteral("abc")), PasswordCheck::Right);

        f->listUsers(); // ends on the last listed user's level (SOFT ... the list is by ID)
        // Without the reset in newUser(), the next user saved would get whatever level the list
        // left selected, which could be an administrator's.
        f->newUser();
        QCOMPARE(f->CmbUserType->currentData().toInt(), kLowestUserType);
        type(f->TxtUserId, QStringLiteral("second"));
        type(f->TxtPassword, QStringLiteral("x"));
        type(f->TxtRePass, QStringLiteral("x"));
        QVERIFY(f->saveUser());
        QCOMPARE(storedType(QStringLiteral("SECOND")), QStringLiteral("3"));
    }

    // The list shows every user with his level and flags, never a password or its hash; a loaded
    // user saved without a change keeps his level and password.
    void listLoadAndSaveUnchanged()
    {
        // Sets a single flag directly in the table, so the grid must show one flag set and another
        // clear for the same user.
        reg().exec(QStringLiteral("UPDATE USERMAS SET QM = 1 WHERE UserName = 'CHECKER'"));
        UserMaster* f = openUserMaster(QStringLiteral("BOSS"));
        f->listUsers();
        QCOMPARE(f->LGrid->rowCount(), kUsers.size() + 1); // and the empty last row
        int checkerRow = -1;
        for (int r = 0; r < f->LGrid->rowCount(); ++r) {
            // Looks for the hash's prefix and for "PW", the ending of the four test passwords in
            // capitals. None of the test IDs contains those letters, so a match can only be a
            // leak.
            for (int c = 0; c < f->LGrid->columnCount(); ++c)
                if (const QTableWidgetItem* item = f->LGrid->item(r, c))
                    QVERIFY2(!item->text().contains(QStringLiteral("$argon2")) && !item->text().contains(QStringLiteral("PW")),
                             qPrintable(item->text()));
            if (f->LGrid->item(r, UserMaster::ColUser) && f->LGrid->item(r, UserMaster::ColUser)->text() == QStringLiteral("CHECKER"))
                checkerRow = r;
        }
        QVERIFY(checkerRow >= 0);
        QCOMPARE(f->LGrid->item(checkerRow, UserMaster::ColTypeText)->text(), QStringLiteral("USER_LVL_2-OPERATIONAL"));
        // The flag's letter is kept in the item's user data: R for a set flag, S for a clear one.
        // QM was set above, while MM was left as addUser() writes it.
        QCOMPARE(f->LGrid->item(checkerRow, UserMaster::ColQM)->data(Qt::UserRole).toString(), QStringLiteral("R"));
        QCOMPARE(f->LGrid->item(checkerRow, UserMaster::ColMM)->data(Qt::UserRole).toString(), QStringLiteral("S"));

        // The last row stands for a new entry. Loading it must leave the serial label empty, and
        // that label is what shows whether an existing user is loaded.
        f->loadRow(f->LGrid->rowCount() - 1); // the empty row loads nothing
        QVERIFY(f->LblSrNo->text().isEmpty());
        f->loadRow(checkerRow);
        QCOMPARE(f->TxtUserId->text(), QStringLiteral("CHECKER"));
        QVERIFY(f->TxtPassword->text().isEmpty());
        QCOMPARE(f->CmbUserType->currentText(), QStringLiteral("USER_LVL_2-OPERATIONAL"));
        QVERIFY(f->ChkQM->isChecked() && !f->ChkMM->isChecked());
        QVERIFY(f->CmdDelete->isEnabled());
        const QStringList before = usersTable();
        // Both password boxes are empty, which is allowed for a loaded user although a new one
        // needs a password. The snapshot comparison below includes the hash, so it proves that the
        // password was not rewritten.
        QVERIFY(f->saveUser());
        QCOMPARE(Msg::lastText(), QStringLiteral("User updated successfully"));
        QCOMPARE(usersTable(), before);
        QVERIFY(f->LblSrNo->text().isEmpty()); // back to a new entry
        QVERIFY(!f->CmdDelete->isEnabled());

        // Lowered to level 2 (from another workstation) since the login, his list does nothing.
        TRY_DB(changeUser(reg(), actorOf(QStringLiteral("SERVICE")), UserEntry{QStringLiteral("BOSS"), QString(), 2}));
        // One row is a marker that listing would destroy: a list that ran would bring the grid to
        // five rows. The session still says ADMIN, so staying at one shows that the registry's
        // level decided.
        f->LGrid->setRowCount(1);
        f->listUsers();
        QCOMPARE(f->LGrid->rowCount(), 1);
    }

    // The checks of Save in their order, each keeping what was typed.
    void saveChecks_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("pw");
        QTest::addColumn<QString>("re");
        QTest::addColumn<QString>("message");
        // The object name of the box that must have the focus after the refusal. An empty name
        // means that the row does not check it.
        QTest::addColumn<QString>("focus");
        QTest::newRow("no ID") << "" << "a" << "a" << "Please Enter UserId" << "TxtUserId";
        // The confirmation differs from the empty password, yet the message is about the missing
        // password, so that check comes before the comparison of the two.
        QTest::newRow("no password") << "X" << "" << "a" << "Please Enter Password" << "TxtPassword";
        QTest::newRow("no confirmation") << "X" << "a" << "" << "Please Re-Enter Password" << "TxtRePass";
        QTest::newRow("different") << "X" << "ab" << "abc" << "Password not matched" << "TxtRePass";
        QTest::newRow("taken") << "clerk" << "a" << "a" << "User already exists" << "TxtUserId";
        QTest::newRow("above own level") << "X" << "a" << "a" << "You have no rights to give a user a level above your own" << "";
    }
    void saveChecks()
    {
        QFETCH(QString, id);
        QFETCH(QString, pw);
        QFETCH(QString, re);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        UserMaster* f = openUserMaster(QStringLiteral("BOSS"));
        // Qt reports a focus widget only for an active window, so the focus check at the end needs
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->TxtUserId->setText(id);
        f->TxtPassword->setText(pw);
        f->TxtRePass->setText(re);
        // The first entry of the type list is above BOSS's own level. The other rows keep the
        // default type, which he may give.
        if (message.startsWith(QStringLiteral("You have")))
            f->CmbUserType->setCurrentIndex(0);
        const QStringList before = usersTable();
        QVERIFY(!f->saveUser());
        QCOMPARE(Msg::lastText(), message);
        QCOMPARE(usersTable(), before);
        if (!focus.isEmpty())
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // A taken ID is the exception to keeping the input: the box is emptied so that another ID
        // can be typed.
        if (message == QStringLiteral("User already exists"))
            QVERIFY(f->TxtUserId->text().isEmpty());
        else
            QCOMPARE(f->TxtUserId->text(), id);
    }

    // Leaving the confirmation box: a different text is refused there, the same one moves on to the type.
    void leavingTheConfirmation()
    {
        UserMaster* f = openUserMaster(QStringLiteral("BOSS"));
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->TxtPassword->setFocus();
        QTest::keyClicks(f->TxtPassword, QStringLiteral("abc"));
        QTest::keyClick(f->TxtPassword, Qt::Key_Return);
        // The box itself turns the text into capitals, so the confirmation typed in either case
        // ends up comparable.
        QCOMPARE(f->TxtPassword->text(), QStringLiteral("ABC"));
        QCOMPARE(QApplication::focusWidget(), f->TxtRePass);
        QTest::keyClicks(f->TxtRePass, QStringLiteral("abd"));
        QTest::keyClick(f->TxtRePass, Qt::Key_Return);
        // The text differs from the one Save gives for the same mismatch, so it shows that the
        // refusal came from leaving the box.
        QCOMPARE(Msg::lastText(), QStringLiteral("Password and ConfirmPassword not matched"));
        QCOMPARE(QApplication::focusWidget(), f->TxtRePass);
        Msg::clearShown();
        f->TxtRePass->clear();
        QTest::keyClicks(f->TxtRePass, QStringLiteral("abc"));
        // Leaves by Tab this time, where the refused attempt used Return, so both ways out of the
        // box are covered.
        QTest::keyClick(f->TxtRePass, Qt::Key_Tab);
        QVERIFY(Msg::shown().isEmpty());
        QCOMPARE(QApplication::focusWidget(), f->CmbUserType);
    }

    // Delete through the screen: only an ADMIN, with the user's rights; a user deleted meanwhile is
    // reported, not saved back.
    void deleteThroughTheScreen()
    {
        UserMaster* f = openUserMaster(QStringLiteral("SOFT"));
        f->listUsers();
        // The list is in ID order, BOSS, CHECKER, CLERK, SOFT, which makes BOSS row 0 and CHECKER
        // row 1.
        f->loadRow(0); // BOSS
        QVERIFY(!f->deleteUser());
        QCOMPARE(Msg::lastText(), QStringLiteral("You have no rights to delete user"));
        QVERIFY(!storedType(QStringLiteral("BOSS")).isEmpty());

        // The session changes user under the open form. The same form then succeeds, so it takes
        // the actor at the moment of the action and not when it was opened.
        session().userName = QStringLiteral("BOSS");
        session().loginLevel = kLevelAdmin;
        f->loadRow(1); // CHECKER
        QCOMPARE(f->TxtUserId->text(), QStringLiteral("CHECKER"));
        QVERIFY(f->deleteUser());
        QCOMPARE(Msg::lastText(), QStringLiteral("User Deleted successfully"));
        QVERIFY(f->TxtUserId->text().isEmpty() && f->LblSrNo->text().isEmpty());
        QVERIFY(grantedRights(reg(), QStringLiteral("CHECKER")).isEmpty());

        // Deleting does not refresh the grid, so row 1 still shows CHECKER. This is the state of a
        // second workstation whose list is out of date.
        f->loadRow(1); // the stale row of CHECKER
        // The save must be treated as a change of a missing user and not as a new entry, otherwise
        // a deleted user would come back.
        QVERIFY(!f->saveUser());
        QCOMPARE(Msg::lastText(), QStringLiteral("User CHECKER does not exist; nothing was changed"));
        QVERIFY(storedType(QStringLiteral("CHECKER")).isEmpty());
        QVERIFY(!f->deleteUser());
        QCOMPARE(Msg::lastText(), QStringLiteral("User CHECKER does not exist; nothing was changed"));
    }

    // Rights ticked and saved are exactly what the login hands to the menu: those items (and the
    // headings above them) show, nothing else does.
    void grantedRightsReachTheMenu()
    {
        registerFrameScreens();
        // With this session the screen offers the whole menu, although the registry gives BOSS
        // nothing but one caption. The full Select All below depends on that.
        session().loginLevel = kLevelSoftAdmin;
        session().allRights = true;
        TarexMDI* mdi = TarexMDI::instance();
        mdi->upgradeMenu();
        // The upgrade must have stored every caption of the menu, since the rights screen can
        // offer only what is in the catalogue.
        QCOMPARE(menuCatalogue(reg()).size(), mainMenuCaptions().size());

        auto* f = new UserRights;
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->show();
        QCOMPARE(f->LstUsers->count(), kUsers.size());
        QCOMPARE(f->LstRights->count(), mainMenuCaptions().size());
        // Headings are captions like any other and carry a right of their own, so they are listed
        // next to the items below them.
        const QStringList ticked = {QStringLiteral("&Supervisor"), QStringLiteral("User Master"), QStringLiteral("&Extra"),
                                    QStringLiteral("Change Password"), QStringLiteral("E&xit"), QStringLiteral("&Close")};
        selectUser(f, QStringLiteral("CLERK"));
        QCOMPARE(f->tickedCaptions(), QStringList{QStringLiteral("&Extra")}); // his rights so far
        f->tickAll(true);
        QCOMPARE(f->tickedCaptions().size(), f->LstRights->count());
        f->tickAll(false);
        for (int i = 0; i < f->LstRights->count(); ++i)
            if (ticked.contains(f->LstRights->item(i)->text()))
                f->LstRights->item(i)->setCheckState(Qt::Checked);
        QVERIFY(f->saveRights());
        QCOMPARE(Msg::lastText(), QStringLiteral("User rights saved"));

        // Another user shows his own ticks; back on CLERK the saved ones.
        f->LstUsers->setCurrentRow(0);
        QCOMPARE(f->tickedCaptions(), QStringList{QStringLiteral("&Extra")});
        // Reads CLERK's rights anew after another user was shown, so the ticks come from the
        // registry and not from what was left on the screen.
        f->showRightsOf(QStringLiteral("CLERK"));
        QCOMPARE(asSet(f->tickedCaptions()), asSet(ticked));

        // ID and password are both typed in the opposite case from the one used in init(), and the
        // login must still succeed.
        const LoginCheck who = checkCredentials(reg(), QStringLiteral("clerk"), QStringLiteral("CLERKPW"));
        QCOMPARE(who.outcome, LoginOutcome::User);
        QCOMPARE(asSet(who.rights), asSet(ticked));
        // Copies the login's result into the session by hand, with allRights turned off again.
        // Left on, it would open the whole menu and hide a missing right.
        session().userName = who.userName;
        session().loginLevel = who.level;
        session().userRights = who.rights;
        session().allRights = false;
        mdi->applySession();
        for (const QString& caption : mainMenuCaptions()) {
            QAction* a = mdi->action(caption);
            QVERIFY2(a, qPrintable(caption));
            // Works in both directions over the whole menu: a granted caption must be visible and
            // enabled, and a caption not granted must fail at least one of the two.
            QCOMPARE(a->isVisible() && a->isEnabled(), ticked.contains(caption));
        }
    }

    // A rights save that fails half-way leaves the earlier rights; no user chosen saves nothing.
    void failedRightsSaveKeepsTheOldRights()
    {
        grantRights(reg(), QStringLiteral("CLERK"), {QStringLiteral("&Extra"), QStringLiteral("Change Password")});
        // Replaces the catalogue by four captions in a known order, so the list positions used
        // below are fixed: 2 is Broken and 3 is E&xit.
        reg().exec(QStringLiteral("DELETE FROM USERMENUS"));
        int n = 0;
        for (const char* c : {"&Extra", "Change Password", "Broken", "E&xit"})
            reg().exec(QStringLiteral("INSERT INTO USERMENUS (menuof, srno, MenuCap) VALUES ('MM', ?, ?)"), {++n, QString::fromUtf8(c)});
        // The administrator who saves holds what he grants.
        grantRights(reg(), QStringLiteral("BOSS"), {QStringLiteral("&Extra"), QStringLiteral("Broken"), QStringLiteral("E&xit")});
        // The registry refuses one caption, after the old rows are gone and the first new row is written.
        reg().exec(QStringLiteral("CREATE TRIGGER refuse_broken BEFORE INSERT ON USERRIGHTS WHEN NEW.MenuName = 'Broken' "
                                  "BEGIN SELECT RAISE(ABORT, 'caption refused'); END"));
        auto* f = new UserRights;
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->show();
        // Nobody has been selected yet, so the save must stop with a message before it touches the
        // table.
        QVERIFY(!f->saveRights());
        QCOMPARE(Msg::lastText(), QStringLiteral("Please select a user"));

        selectUser(f, QStringLiteral("CLERK"));
        // Removes the ticks of CLERK's present rights. The new set then shares nothing with the
        // old one, and a half-finished save could not be mistaken for an untouched one.
        f->tickAll(false);
        f->LstRights->item(3)->setCheckState(Qt::Checked); // E&xit
        f->LstRights->item(2)->setCheckState(Qt::Checked); // Broken
        QVERIFY(!f->saveRights());
        // Dropped before the remaining checks, because a failed check returns at once and the
        // trigger would survive the DELETE statements in init().
        reg().exec(QStringLiteral("DROP TRIGGER refuse_broken"));
        QVERIFY(Msg::lastText().startsWith(QStringLiteral("The rights could not be saved; CLERK keeps his earlier rights.")));
        QCOMPARE(asSet(grantedRights(reg(), QStringLiteral("CLERK"))),
                 asSet({QStringLiteral("&Extra"), QStringLiteral("Change Password")}));
        // Expects 4 + 3 = 7 rows: three for BOSS, two for CLERK and one each for SOFT and CHECKER.
        // A leftover row of the failed save would raise the count.
        QCOMPARE(reg().scalar(QStringLiteral("SELECT COUNT(*) FROM USERRIGHTS")).toInt(), kUsers.size() + 3);

        // Rights of a user who is gone are not written.
        QVERIFY_THROWS_EXCEPTION(DbError, grantRights(reg(), QStringLiteral("GHOST"), {QStringLiteral("&Extra")}));
        QVERIFY(grantedRights(reg(), QStringLiteral("GHOST")).isEmpty());
    }
};

// Supplies main() with the application object that the widgets need. The moc output has to be
// included after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TstUsers)
#include "tst_users.moc"
