#pragma once
#include "platform/Db.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tarex {

// User passwords are kept only as libsodium crypto_pwhash strings (Argon2id, interactive limits) of
// the upper-cased password, so passwords are not case-sensitive and nothing reversible is stored.
namespace Passwords {
QString hash(const QString& password);
// True when the stored hash is of this password (upper-cased); false for anything else, a stored
// text that is no hash included.
bool verify(const QString& stored, const QString& password);
// Random capital letters from the system's secure generator.
QString randomCapitals(int length);
// Tests lower the hashing cost to libsodium's minimum so that they stay fast.
void setMinimalCostForTests(bool on);
} // namespace Passwords

// The levels, by USERMAS.UserType 0 to 3.
inline const QString kLevelSoftAdmin = QStringLiteral("SOFTADMIN");
inline const QString kLevelAdmin = QStringLiteral("ADMIN");
inline const QString kLevelUser2 = QStringLiteral("USER_LVL_2");
inline const QString kLevelUser1 = QStringLiteral("USER_LVL_1");
// The level of a UserType ("0" .. "3"); empty for any other value.
QString userLevelFor(const QVariant& userType);

// The UserType of a level (SOFTADMIN 0 .. USER_LVL_1 3); -1 for any other text.
int userTypeFor(const QString& level);
// A new user gets the lowest level unless the administrator chooses another.
constexpr int kLowestUserType = 3;
// The texts of the levels as the user screens show them, by UserType.
QStringList userTypeCaptions();

// Users of the workstation's registry (USERMAS, USERRIGHTS). User IDs are upper-cased.
// The IDs of the service account (TAREX, and TRX, the name it works under) belong to it alone: no user
// of the registry is given one, and a row of that name left by an earlier build never logs in. IDs
// are compared as namesMatch compares names, by how they are drawn: "TAREX" with a zero-width space,
// with a fullwidth "X", with a Greek Alpha or a Cherokee or Lisu letter is the service account's
// too, and a new ID that is drawn as an existing one is taken; a new ID is compared both as typed
// and as it is stored (in capitals). An ID that shows nothing
// (blankName) is none.
bool reservedUserId(const QString& userId);
// The most characters a user ID holds (the User Master's box holds as many).
constexpr int kUserIdCharacters = 20;
// Why a new user ID cannot be stored, "" when it can: blank, longer than kUserIdCharacters, holding
// a character that is not drawn as one of its own (a bidirectional control that turns "KRELC" into
// CLERK on screen, another format character, a control such as NUL, newline or ESC: hiddenCharacter),
// or the service account's. Every route that adds a user asks it.
QString userIdRefusal(const QString& userId);
// Adds a user without any rights check (first run, tests); throws DbError when the ID is taken or
// refused (userIdRefusal).
void addUser(Db& registry, const QString& userId, const QString& password, int userType,
             bool mm = false, bool qm = false, bool pp = false);
// Replaces the user's granted menu captions in one transaction without any rights check (first run,
// tests): either every caption is written or the old rights stay. Throws DbError when the user ID is
// empty or names no user.
void grantRights(Db& registry, const QString& userId, const QStringList& menuCaptions);
QStringList grantedRights(Db& registry, const QString& userId);

// Who works on the users and their rights: the logged-in user, by his user ID, or the service
// account. What he may do is never taken from his login: every store call below reads his row in the
// registry in the transaction of its change, so a user lowered or deleted meanwhile (from another
// workstation) acts at his present level, and a deleted one does nothing. The service account stands
// above every level and holds every menu item; anybody else holds the items the registry grants him.
struct Actor {
    explicit Actor(const QString& userId = {}, bool serviceAccount = false) : userId(userId), serviceAccount(serviceAccount) {}
    QString userId;
    bool serviceAccount = false;
};
// The session's logged-in user.
Actor sessionActor();
// The actor's level as the registry holds it now: SOFTADMIN for the service account, "" when he is
// no longer a user of the registry (or his stored level is none of the four).
QString currentLevel(Db& registry, const Actor& actor);
// What the actor holds as the registry has it at this moment, read in one go: gone when no user of
// the registry has his ID; his level ("" for a stored level that is none of the four) and the menu
// captions granted to him. The service account holds every item (allRights) and is never gone.
struct ActorStanding {
    bool gone = false;
    QString level;
    QStringList rights;
    bool allRights = false;
};
ActorStanding actorStanding(Db& registry, const Actor& actor);
// The logged-in user (sessionActor) as the session's registry holds him at this moment, and why he
// can do nothing at all ("" when he can): no longer a user of the registry, a stored level none of the
// four, or a registry that cannot be read. Every decision a screen takes by his level or rights reads
// this at the moment he acts; the session keeps only what his login read, to show it.
struct SessionStanding {
    ActorStanding now;
    QString refusal;
};
SessionStanding sessionStandingNow();
// His level as the registry holds it now (SOFTADMIN for the service account); "" when he can do
// nothing, and then `why`, when given, says why.
QString sessionLevelNow(QString* why = nullptr);

// The user master's and the rights screen's work, each step checking the actor itself:
//  - listing users: ADMIN and SOFTADMIN;
//  - adding a user: any level, but never with a level above the adder's own;
//  - changing a user: ADMIN and SOFTADMIN (and the service account), only for a user below their
//    own level, and never raising him above it (nobody takes over an account of his own level or
//    above by resetting its password or lowering it);
//  - deleting a user (with his rights): ADMIN only, and only a user below his level;
//  - changing a user's rights: only for a user below the actor's level, and granting only items the
//    actor holds himself;
//  - the last user of ADMIN level or above is never deleted nor given a lower level.
bool mayListUsers(const QString& level);
bool mayDeleteUsers(const QString& level);

struct UserRecord {
    QString userId;
    int userType = kLowestUserType; // -1 when the stored value is none of 0 to 3
    bool mm = false, qm = false, pp = false;
};
// Every user by user ID. Passwords are not part of it: only their hashes are stored.
QList<UserRecord> listUsers(Db& registry);

struct UserEntry {
    QString userId;
    QString password; // on a change, empty keeps the stored password
    int userType = kLowestUserType;
    bool mm = false, qm = false, pp = false;
};
// The outcome of a write, with what the user is told.
struct UserWrite {
    // ActorGone: the actor is no longer a user of the registry; his window can only be closed.
    enum Result { Done, Refused, AlreadyExists, NoSuchUser, ActorGone };
    Result result = Done;
    QString message;
    bool done() const { return result == Done; }
};
// What a store call answers an actor who is no longer a user of the registry.
UserWrite actorGone(const Actor& actor);
// Each runs in one transaction on the registry; database failures throw DbError.
UserWrite createUser(Db& registry, const Actor& actor, const UserEntry& entry);
UserWrite changeUser(Db& registry, const Actor& actor, const UserEntry& entry);
UserWrite deleteUser(Db& registry, const Actor& actor, const QString& userId);
// Replaces a user's granted menu captions as the rights screen saves them.
UserWrite changeRights(Db& registry, const Actor& actor, const QString& userId, const QStringList& menuCaptions);
// The menu captions the actor holds and so may grant: every caption for the service account.
// `all` is set when he holds every item.
QStringList heldCaptions(Db& registry, const Actor& actor, bool* all = nullptr);

// Checks a user's password (upper-cased, as every password) as the login does: the try is counted
// and held to the same wait, on the same count kept in the registry (LOGINFAIL), so that no prompt
// lets more guesses through than the login. MustWait: the password was not looked at;
// `waitSeconds` tells what is left of the wait (MustWait), or the wait before the next try (Wrong).
enum class PasswordCheck { NoSuchUser, Wrong, Right, MustWait };
PasswordCheck checkUserPassword(Db& registry, const QString& userId, const QString& password, int* waitSeconds = nullptr,
                                const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());
// What a password prompt says of a check that was not Right: `wrong` (the prompt's own words) with
// the wait before the next try once there is one, or the wait that refused the try.
QString passwordCheckMessage(PasswordCheck check, int waitSeconds, const QString& wrong);
// A user replaces his own password: the current one is checked (counted, as checkUserPassword) and
// checked again in the transaction that writes the new one. Throws DbError with what the user is told
// ("Wrong Password" with the wait, the wait itself, "Password not blank").
void changeOwnPassword(Db& registry, const QString& userId, const QString& currentPassword,
                       const QString& newPassword);

// The menu captions that can be granted, as "Upgrade Menu" last listed them (USERMENUS), in order.
struct MenuCaption {
    int srNo = 0;
    QString caption;
};
QList<MenuCaption> menuCatalogue(Db& registry);
// Every user ID in order.
QStringList userIds(Db& registry);

// The maker's service account: user ID "TAREX", every menu item, level SOFTADMIN. Its password (eight
// capital letters) is not in the program: only its hash is kept, in the owner-only settings file.
// Without that setting the service account cannot log in.
namespace ServiceAccount {
inline const QString kUserId = QStringLiteral("TAREX");
inline const QString kUserName = QStringLiteral("TRX");
bool configured();
bool matches(const QString& userId, const QString& password);
// Throws DbError unless the password is eight letters.
void setPassword(const QString& password);
} // namespace ServiceAccount

// The edit password that a new MSys row receives, as a hash. The value (six capital letters) is
// drawn once per data folder and only its hash is kept in the settings.
QString defaultEditPasswordHash();

// The credentials check of the login, after the year is prepared.
enum class LoginOutcome {
    ServiceAccount,   // every right
    User,             // a user with at least one granted caption
    WrongCredentials, // no such user, or the password does not match
    UnknownLevel,     // the user's UserType is none of 0 to 3: nobody is logged in
    NoRights,         // the user exists but has no granted caption
    MustWait,         // too many wrong passwords for this ID: the password was not looked at
};
struct LoginCheck {
    LoginOutcome outcome = LoginOutcome::WrongCredentials;
    QString userName;
    QString level;
    QStringList rights;
    int waitSeconds = 0; // MustWait: what is left of the wait; WrongCredentials: the wait before the next try
};
// Guessing is slowed per user ID typed, known or not: after kFreeWrongPasswords wrong passwords in a
// row, each further try must wait loginWaitSeconds after the last wrong one (1 s, doubling up to a
// minute). The count and the time of the last wrong password are kept in the registry (LOGINFAIL),
// so a restart does not clear them; a right password does. Each try is counted and checked against
// the wait in one step before its password is looked at, so tries at the same instant take their
// turns and no more of them reach the password than the rule lets through. A last wrong password
// that lies ahead of the clock (set back since) counts as made now: no wait is longer than the
// rule's longest, whichever way the clock moved. An unknown ID costs one password hash as a known
// one does, so the time of the answer does not tell which IDs exist. `nowUtc` is the workstation's
// clock (tests give their own).
constexpr int kFreeWrongPasswords = 5;
int loginWaitSeconds(int wrongPasswords);
// What the login says: a wrong password (with the wait before the next try, once there is one), and
// a try refused while the wait lasts.
QString wrongPasswordMessage(int waitSeconds);
QString mustWaitMessage(int waitSeconds);
LoginCheck checkCredentials(Db& registry, const QString& userId, const QString& password,
                            const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());

} // namespace tarex
