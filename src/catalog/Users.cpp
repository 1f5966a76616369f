/*
 * Keeps the user registry and its passwords: who may log in, at what level, with which menu
 * rights, and who may change whom. Passwords are hashed by libsodium, and every typed one goes
 * through countedCheck, which counts the try in LOGINFAIL before it looks at the password. The
 * write functions that take an Actor open a transaction, read his standing afresh, test the
 * request and return a UserWrite; addUser and grantRights test no actor and throw DbError instead.
 * Levels are compared as UserType numbers, where a smaller number is a higher level, and user IDs
 * are trimmed and put in capitals before they are stored or looked up.
 */
#include "catalog/Users.h"
#include "catalog/NameRule.h"
#include "catalog/Session.h"
#include "platform/Columns.h"
#include "platform/Settings.h"

#include <QRegularExpression>
#include <algorithm>
#include <sodium.h>

namespace tarex {

namespace {
// Read by hash and standInHash only. Verification needs no such switch, because a libsodium hash
// string carries its own cost and salt, so hashes made under either setting go on working.
bool g_minimalCost = false;

// May be called any number of times: sodium_init returns 1 when the library is already set up, and
// only a negative value is a failure. The functions below that use libsodium call it first.
void initSodium()
{
    if (sodium_init() < 0)
        throw DbError(QStringLiteral("The password library cannot be initialised."));
}

const QString kServiceKey = QStringLiteral("ServiceAccount/PasswordHash");
const QString kEditKey = QStringLiteral("Catalog/DefaultEditPasswordHash");
} // namespace

namespace Passwords {

// The password is put in capitals before it is hashed, so case does not count: "abc" and "ABC" are
// the same password. verify must fold it in the same way, or no stored password would match again.
// The salt is random, so two hashes of one password differ and can be compared only through
// verify.
QString hash(const QString& password)
{
    initSodium();
    const QByteArray pw = password.toUpper().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const unsigned long long ops = g_minimalCost ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem = g_minimalCost ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // Anything but 0 means that the memory for the hash could not be had; nothing usable is in the
    // buffer then, so the caller gets an exception and never a half-made hash.
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()), ops, mem) != 0)
        throw DbError(QStringLiteral("The password cannot be stored: the system is out of memory."));
    return QString::fromLatin1(out);
}

// Gives false, not an error, for a stored value that is empty or that cannot be a hash.
bool verify(const QString& stored, const QString& password)
{
    initSodium();
    const QByteArray s = stored.toLatin1();
    // The libsodium constant counts the closing zero byte, so a real hash string is always shorter
    // than it; a text of that length or more cannot have come from hash.
    if (s.isEmpty() || s.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray pw = password.toUpper().toUtf8();
    return crypto_pwhash_str_verify(s.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

// A length of 0 or less gives an empty string.
QString randomCapitals(int length)
{
    initSodium();
    QString out;
    // randombytes_uniform draws 0 to 25 with equal chance, which a remainder of a random number
    // would not: 0 gives A and 25 gives Z.
    for (int i = 0; i < length; ++i)
        out += QChar(u'A' + static_cast<char16_t>(randombytes_uniform(26)));
    return out;
}

void setMinimalCostForTests(bool on) { g_minimalCost = on; }

} // namespace Passwords

namespace {
// A hash of a password nobody types, made once with the cost of the stored ones: a user ID that
// names no user is checked against it, so that it costs what a known one does.
const QString& standInHash()
{
    // One slot for each cost setting. With a single one, switching the test cost after the first
    // use would leave a hash whose checking time no longer matches that of the stored ones.
    static QString made[2];
    QString& h = made[g_minimalCost ? 1 : 0];
    if (h.isEmpty())
        h = Passwords::hash(Passwords::randomCapitals(16));
    return h;
}
} // namespace

// The type is compared as text after trimming, so the number 1 and the text "1 " both give ADMIN.
// A null, "4" or "02" gives the empty string, which callers take as no valid level.
QString userLevelFor(const QVariant& userType)
{
    const QString t = userType.toString().trimmed();
    if (t == QStringLiteral("0")) return kLevelSoftAdmin;
    if (t == QStringLiteral("1")) return kLevelAdmin;
    if (t == QStringLiteral("2")) return kLevelUser2;
    if (t == QStringLiteral("3")) return kLevelUser1;
    return {};
}

// The way back from userLevelFor; -1 stands for any text that is none of the four levels, the
// empty one included.
int userTypeFor(const QString& level)
{
    const QString l = level.trimmed();
    if (l == kLevelSoftAdmin) return 0;
    if (l == kLevelAdmin) return 1;
    if (l == kLevelUser2) return 2;
    if (l == kLevelUser1) return 3;
    return -1;
}

// The position of a caption is its UserType, from 0 to 3, so the order must stay in step with
// userTypeFor.
QStringList userTypeCaptions()
{
    return {QStringLiteral("SYSTEM ADMINISTRATOR"), QStringLiteral("ADMINISTRATOR"),
            QStringLiteral("USER_LVL_2-OPERATIONAL"), QStringLiteral("USER_LVL_1-DATA ENTRY")};
}

namespace {
// The form in which IDs are stored. A lookup that skips it would miss the row of a user who typed
// small letters or a space at the end.
QString normalId(const QString& userId) { return userId.trimmed().toUpper(); }

// The stored row of a user, empty when there is none.
QVariantMap userRow(Db& registry, const QString& id)
{
    // The keys of the returned map are read in small letters throughout ("usertype", "passwd"),
    // whatever the case in the SELECT.
    return registry.row(QStringLiteral("SELECT UserName, Passwd, UserType, MM, QM, PP FROM USERMAS WHERE UserName = ?"), {id});
}

// Goes through the level and back, so that a stored value outside the four levels comes out as -1
// and a padded one as its plain number.
int storedType(const QVariantMap& row) { return userTypeFor(userLevelFor(row.value(QStringLiteral("usertype")))); }

bool validType(int t) { return t >= 0 && t <= kLowestUserType; }

UserWrite outcome(UserWrite::Result result, const QString& message) { return UserWrite{result, message}; }
UserWrite noSuchUser(const QString& id)
{
    return outcome(UserWrite::NoSuchUser, QStringLiteral("User %1 does not exist; nothing was changed").arg(id));
}
const QString kAboveOwnLevel = QStringLiteral("You have no rights to give a user a level above your own");

QString reservedMessage(const QString& id)
{
    return QStringLiteral("The user ID %1 belongs to the service account; please choose another").arg(id);
}

// The stored level of a user; one that is none of 0 to 3 counts as the lowest, so that it can be mended.
int storedRank(const QVariantMap& row) { return storedType(row) < 0 ? kLowestUserType : storedType(row); }

// True when the user of this row is the last one of ADMIN level or above.
bool lastAdministrator(Db& registry, const QVariantMap& row)
{
    // Someone below ADMIN can be lowered or deleted without changing the number of administrators,
    // so no count is needed for him.
    if (storedRank(row) > 1)
        return false;
    // The user of the row is counted too, so 1 means that he stands alone. The callers ask inside
    // their transaction, together with the write that depends on the answer.
    return registry.scalar(QStringLiteral("SELECT COUNT(*) FROM USERMAS WHERE UserType IN ('0', '1')")).toInt() <= 1;
}
} // namespace

namespace {
// An ID is compared as typed and as stored (in capitals): a small letter whose capital is drawn as
// another letter ("ν", stored "Ν") is still taken for the letter it was typed as.
QStringList comparableForms(const QString& userId)
{
    return {comparableName(userId), comparableName(normalId(userId))};
}
} // namespace

bool reservedUserId(const QString& userId)
{
    // Both the ID and the display name of the service account are kept from users, each compared
    // with the ID as typed and as stored.
    const QStringList reserved{comparableName(ServiceAccount::kUserId), comparableName(ServiceAccount::kUserName)};
    for (const QString& form : comparableForms(userId))
        if (reserved.contains(form))
            return true;
    return false;
}

namespace {
// The user ID of the registry that reads as `userId` does (namesMatch, as typed or as stored), ""
// when none does.
QString lookAlikeUserId(Db& registry, const QString& userId)
{
    // The whole user list is read and compared here, because the look-alike rule is C++ code that
    // an SQL condition cannot apply. The ID found is returned as stored.
    const QStringList wanted = comparableForms(userId);
    for (const QVariantMap& r : registry.rows(QStringLiteral("SELECT UserName FROM USERMAS")))
        if (const QString taken = r.value(QStringLiteral("username")).toString(); wanted.contains(comparableName(taken)))
            return taken;
    return {};
}
} // namespace

Actor sessionActor()
{
    const Session& s = session();
    return Actor(s.userName, s.allRights);
}

// Returns the reason why an ID cannot be given to a new user, or an empty string when it can.
// Whether the ID is already taken is not asked here; that needs the registry and is left to
// lookAlikeUserId.
QString userIdRefusal(const QString& userId)
{
    const QString id = normalId(userId);
    if (blankName(id))
        return QStringLiteral("Please Enter UserId");
    if (const qsizetype n = characterCount(id); n > kUserIdCharacters)
        return QStringLiteral("A user ID may hold at most %1 characters (%2 given); please choose a shorter one")
            .arg(kUserIdCharacters)
            .arg(n);
    if (const QString hidden = hiddenCharacterRefusal(id, QStringLiteral("The user ID")); !hidden.isEmpty())
        return hidden;
    // Takes the ID as typed, not the normalised one: comparableForms needs the typed letters,
    // which are lost once they are in capitals.
    if (reservedUserId(userId))
        return reservedMessage(id);
    return {};
}

// Expects a caller that has checked the actor, the password and the type, as createUser does; only
// the ID itself is tested here. Fails with DbError, in contrast to the functions that return a
// UserWrite.
void addUser(Db& registry, const QString& userId, const QString& password, int userType, bool mm, bool qm, bool pp)
{
    const QString id = normalId(userId);
    if (const QString refusal = userIdRefusal(userId); !refusal.isEmpty())
        throw DbError(refusal);
    Transaction t(registry);
    if (!lookAlikeUserId(registry, userId).isEmpty())
        throw DbError(QStringLiteral("User already exists"));
    registry.exec(QStringLiteral("INSERT INTO USERMAS (UserName, Passwd, UserType, MM, QM, PP) VALUES (?, ?, ?, ?, ?, ?)"),
                  {id, Passwords::hash(password), QString::number(userType), int(mm), int(qm), int(pp)});
    t.commit();
}

// Replaces the whole set of rights: captions missing from the list are taken away, and an empty
// list leaves the user with none, after which checkCredentials answers NoRights. Who may grant
// what is decided before, in changeRights.
void grantRights(Db& registry, const QString& userId, const QStringList& menuCaptions)
{
    const QString id = normalId(userId);
    if (id.isEmpty())
        throw DbError(QStringLiteral("Please select a user"));
    Transaction t(registry);
    if (userRow(registry, id).isEmpty())
        throw DbError(QStringLiteral("User %1 does not exist").arg(id));
    // Removal and new rows share one transaction, so that a failure halfway does not leave the
    // user with part of his rights.
    registry.exec(QStringLiteral("DELETE FROM USERRIGHTS WHERE UserName = ?"), {id});
    for (const QString& caption : menuCaptions)
        registry.exec(QStringLiteral("INSERT INTO USERRIGHTS (UserName, MenuName) VALUES (?, ?)"), {id, caption});
    t.commit();
}

QStringList grantedRights(Db& registry, const QString& userId)
{
    QStringList out;
    for (const auto& r : registry.rows(QStringLiteral("SELECT MenuName FROM USERRIGHTS WHERE UserName = ?"),
                                       {normalId(userId)}))
        out.append(r.value(QStringLiteral("menuname")).toString());
    return out;
}

bool mayListUsers(const QString& level) { return level == kLevelAdmin || level == kLevelSoftAdmin; }

bool mayDeleteUsers(const QString& level) { return level == kLevelAdmin; }

// An empty result covers a blank ID, an ID without a row and a stored type that is none of the
// four. Callers that must tell these apart use actorStanding.
QString currentLevel(Db& registry, const Actor& actor)
{
    if (actor.serviceAccount)
        return kLevelSoftAdmin;
    const QString id = normalId(actor.userId);
    return id.isEmpty() ? QString() : userLevelFor(userRow(registry, id).value(QStringLiteral("usertype")));
}

namespace {
// The actor as the registry holds him at this moment, read in the caller's transaction: his place
// among the levels (the service account above SOFTADMIN at -1, then the UserType of his level, kNoRank
// for a stored level that is none of the four), or gone when no user of the registry has his ID.
constexpr int kNoRank = 99;
struct ActorNow {
    bool gone = false;
    int rank = kNoRank;
    QString level;
};
// Called after the caller has opened its transaction, so that a level changed or a user deleted
// since login counts at once, not only at the next login.
ActorNow actorNow(Db& registry, const Actor& a)
{
    if (a.serviceAccount)
        return {false, -1, kLevelSoftAdmin};
    const QString id = normalId(a.userId);
    const QVariantMap row = id.isEmpty() ? QVariantMap() : userRow(registry, id);
    if (row.isEmpty())
        return {true, kNoRank, {}};
    const int t = storedType(row);
    return {false, t < 0 ? kNoRank : t, userLevelFor(row.value(QStringLiteral("usertype")))};
}

} // namespace

// Level and rights as stored now, not as they were at login. The service account is answered
// without a query, since it has no row in the registry.
ActorStanding actorStanding(Db& registry, const Actor& actor)
{
    if (actor.serviceAccount)
        return {false, kLevelSoftAdmin, {}, true};
    const ActorNow who = actorNow(registry, actor);
    if (who.gone)
        return {true, {}, {}, false};
    return {false, who.level, grantedRights(registry, actor.userId), false};
}

UserWrite actorGone(const Actor& a)
{
    return outcome(UserWrite::ActorGone,
                   QStringLiteral("Your user ID %1 is no longer in the registry (deleted by an administrator): nothing "
                                  "was changed, and this window can only be closed.")
                       .arg(normalId(a.userId).isEmpty() ? QStringLiteral("(none)") : normalId(a.userId)));
}

// An empty refusal means that the session may go on; in every other case it holds the text to
// show. A registry that cannot be read ends in a refusal too, so an error never counts as
// permission.
SessionStanding sessionStandingNow()
{
    const Actor actor = sessionActor();
    SessionStanding out;
    if (actor.serviceAccount) {
        out.now = {false, kLevelSoftAdmin, {}, true};
        return out;
    }
    if (normalId(actor.userId).isEmpty()) {
        out.now.gone = true;
        out.refusal = QStringLiteral("Nobody is logged in, so nothing is done.");
        return out;
    }
    // Fetching the registry stands inside the try as well, so that a DbError from that step
    // becomes a refusal in the same way as one from the query.
    try {
        out.now = actorStanding(session().registry(), actor);
    } catch (const DbError& e) {
        out.refusal = QStringLiteral("Your user level and rights cannot be read, so nothing is done.\n%1").arg(e.message());
        return out;
    }
    if (out.now.gone)
        out.refusal = actorGone(actor).message;
    else if (out.now.level.isEmpty())
        out.refusal = QStringLiteral("Your user level in the registry is none of the four, so nothing is done.\nPlease "
                                     "contact software administrator");
    return out;
}

// Gives the level only when nothing speaks against the session; otherwise it is empty and the
// reason goes to why, which may be null.
QString sessionLevelNow(QString* why)
{
    const SessionStanding s = sessionStandingNow();
    if (why)
        *why = s.refusal;
    return s.refusal.isEmpty() ? s.now.level : QString();
}

QList<UserRecord> listUsers(Db& registry)
{
    QList<UserRecord> out;
    for (const auto& r : registry.rows(QStringLiteral("SELECT UserName, UserType, MM, QM, PP FROM USERMAS ORDER BY UserName"))) {
        UserRecord u;
        u.userId = r.value(QStringLiteral("username")).toString();
        // -1 for a stored type outside the four levels; the user is still listed, so that his
        // level can be set again.
        u.userType = storedType(r);
        u.mm = r.value(QStringLiteral("mm")).toInt() != 0;
        u.qm = r.value(QStringLiteral("qm")).toInt() != 0;
        u.pp = r.value(QStringLiteral("pp")).toInt() != 0;
        out.append(u);
    }
    return out;
}

// Refusals come back as results, not exceptions, and leave before the commit. The actor is tested
// before the entry, so someone without a level learns nothing about the IDs already in use.
UserWrite createUser(Db& registry, const Actor& actor, const UserEntry& entry)
{
    const QString id = normalId(entry.userId);
    Transaction t(registry);
    const ActorNow who = actorNow(registry, actor);
    if (who.gone)
        return actorGone(actor);
    if (who.rank == kNoRank)
        return outcome(UserWrite::Refused, QStringLiteral("You have no rights to add users"));
    if (const QString refusal = userIdRefusal(entry.userId); !refusal.isEmpty())
        return outcome(UserWrite::Refused, refusal);
    if (entry.password.trimmed().isEmpty())
        return outcome(UserWrite::Refused, QStringLiteral("Please Enter Password"));
    if (!validType(entry.userType))
        return outcome(UserWrite::Refused, QStringLiteral("Please select the User Type"));
    // Equal is allowed: an ADMIN (1) may create another 1, or a 2 or 3, but not a 0. The service
    // account has rank -1, so this never stops it.
    if (entry.userType < who.rank)
        return outcome(UserWrite::Refused, kAboveOwnLevel);
    // addUser asks the same again, but would throw; asked here, it becomes the AlreadyExists
    // result.
    if (!lookAlikeUserId(registry, entry.userId).isEmpty())
        return outcome(UserWrite::AlreadyExists, QStringLiteral("User already exists"));
    addUser(registry, entry.userId, entry.password, entry.userType, entry.mm, entry.qm, entry.pp);
    t.commit();
    return outcome(UserWrite::Done, QStringLiteral("User saved successfully"));
}

// Two limits by level apply: the user as he is stored must stand below the actor, and the new
// level may not lie above the actor's.
UserWrite changeUser(Db& registry, const Actor& actor, const UserEntry& entry)
{
    const QString id = normalId(entry.userId);
    Transaction t(registry);
    const ActorNow who = actorNow(registry, actor);
    if (who.gone)
        return actorGone(actor);
    if (!actor.serviceAccount && !mayListUsers(who.level))
        return outcome(UserWrite::Refused, QStringLiteral("You have no rights to change users"));
    if (!validType(entry.userType))
        return outcome(UserWrite::Refused, QStringLiteral("Please select the User Type"));
    if (id.isEmpty())
        return outcome(UserWrite::Refused, QStringLiteral("Please Enter UserId"));
    const QVariantMap row = userRow(registry, id);
    if (row.isEmpty())
        return noSuchUser(id);
    // An ADMIN (1) may change users of type 2 and 3 but not 0 or 1, which also bars him from his
    // own row. A damaged stored type counts as the lowest level, so he can mend it.
    if (storedRank(row) <= who.rank)
        return outcome(UserWrite::Refused, QStringLiteral("You have no rights to change a user of your own level or above"));
    if (entry.userType < who.rank)
        return outcome(UserWrite::Refused, kAboveOwnLevel);
    // Matters only when the new type is below ADMIN. The service account is not in the count, so
    // even it cannot take the level from the only administrator.
    if (entry.userType > 1 && lastAdministrator(registry, row))
        return outcome(UserWrite::Refused, QStringLiteral("%1 is the last administrator: his level stays").arg(id));
    // An empty password in the entry means that the old one stays, so the stored hash is written
    // back unchanged.
    const QString passwd = entry.password.isEmpty() ? row.value(QStringLiteral("passwd")).toString()
                                                    : Passwords::hash(entry.password);
    registry.exec(QStringLiteral("UPDATE USERMAS SET UserType = ?, Passwd = ?, MM = ?, QM = ?, PP = ? WHERE UserName = ?"),
                  {QString::number(entry.userType), passwd, int(entry.mm), int(entry.qm), int(entry.pp), id});
    t.commit();
    return outcome(UserWrite::Done, QStringLiteral("User updated successfully"));
}

UserWrite deleteUser(Db& registry, const Actor& actor, const QString& userId)
{
    const QString id = normalId(userId);
    Transaction t(registry);
    const ActorNow who = actorNow(registry, actor);
    if (who.gone)
        return actorGone(actor);
    if (actor.serviceAccount || !mayDeleteUsers(who.level))
        return outcome(UserWrite::Refused, QStringLiteral("You have no rights to delete user"));
    if (id.isEmpty())
        return outcome(UserWrite::Refused, QStringLiteral("Please Enter UserId"));
    const QVariantMap row = userRow(registry, id);
    if (row.isEmpty())
        return noSuchUser(id);
    // With an actor of rank 1 this leaves only types 2 and 3 to delete, and never the actor
    // himself.
    if (storedRank(row) <= who.rank)
        return outcome(UserWrite::Refused, QStringLiteral("You have no rights to delete a user of your own level or above"));
    if (lastAdministrator(registry, row))
        return outcome(UserWrite::Refused, QStringLiteral("%1 is the last administrator and cannot be deleted").arg(id));
    registry.exec(QStringLiteral("DELETE FROM USERMAS WHERE UserName = ?"), {id});
    // The rights go in the same transaction; left behind, they would pass to the next user created
    // under this ID.
    registry.exec(QStringLiteral("DELETE FROM USERRIGHTS WHERE UserName = ?"), {id});
    t.commit();
    return outcome(UserWrite::Done, QStringLiteral("User Deleted successfully"));
}

// For the service account the list is the full menu and all is set to true; for others it is what
// the registry grants now. The pointer may be null.
QStringList heldCaptions(Db& registry, const Actor& actor, bool* all)
{
    if (all)
        *all = actor.serviceAccount;
    if (actor.serviceAccount) {
        QStringList out;
        for (const MenuCaption& m : menuCatalogue(registry))
            out.append(m.caption);
        return out;
    }
    return actor.userId.trimmed().isEmpty() ? QStringList() : grantedRights(registry, actor.userId);
}

// Replaces the rights of a user who stands below the actor, within what the actor himself may hand
// on.
UserWrite changeRights(Db& registry, const Actor& actor, const QString& userId, const QStringList& menuCaptions)
{
    const QString id = normalId(userId);
    Transaction t(registry);
    const ActorNow who = actorNow(registry, actor);
    if (who.gone)
        return actorGone(actor);
    if (id.isEmpty())
        return outcome(UserWrite::Refused, QStringLiteral("Please select a user"));
    const QVariantMap row = userRow(registry, id);
    if (row.isEmpty())
        return noSuchUser(id);
    if (who.rank == kNoRank || storedRank(row) <= who.rank)
        return outcome(UserWrite::Refused,
                       QStringLiteral("You have no rights to change the rights of a user of your own level or above"));
    // What the user had may stay or go; what is added must be the actor's own, as the registry
    // grants it now.
    bool all = false;
    const QStringList held = heldCaptions(registry, actor, &all);
    const QStringList had = grantedRights(registry, id);
    // If the user had A and B and the actor holds only C, the list A, C passes: A stays, B goes
    // and C is added. A list with D is refused as a whole, and nothing is written.
    for (const QString& c : menuCaptions)
        if (!all && !had.contains(c) && !held.contains(c))
            return outcome(UserWrite::Refused, QStringLiteral("You have no rights to grant \"%1\", which you do not hold yourself").arg(c));
    grantRights(registry, id, menuCaptions);
    t.commit();
    return outcome(UserWrite::Done, QStringLiteral("User rights saved"));
}

QList<MenuCaption> menuCatalogue(Db& registry)
{
    QList<MenuCaption> out;
    for (const auto& r : registry.rows(QStringLiteral("SELECT menuof, srno, MenuCap FROM USERMENUS ORDER BY menuof, srno")))
        out.append({r.value(QStringLiteral("srno")).toInt(), r.value(QStringLiteral("menucap")).toString()});
    return out;
}

QStringList userIds(Db& registry)
{
    QStringList out;
    for (const auto& r : registry.rows(QStringLiteral("SELECT UserName FROM USERMAS ORDER BY UserName")))
        out.append(r.value(QStringLiteral("username")).toString());
    return out;
}

namespace ServiceAccount {

bool configured() { return !Settings::value(kServiceKey).isEmpty(); }

// Never true while no service password is set, so an empty setting does not open the account.
bool matches(const QString& userId, const QString& password)
{
    if (userId.trimmed().toUpper() != kUserId)
        return false;
    const QString stored = Settings::value(kServiceKey);
    return !stored.isEmpty() && Passwords::verify(stored, password);
}

void setPassword(const QString& password)
{
    static const QRegularExpression eightLetters(QStringLiteral("^[A-Za-z]{8}$"));
    // Tested before the setting is touched, so after a refusal the former password still holds.
    if (!eightLetters.match(password).hasMatch())
        throw DbError(QStringLiteral("The service password must be eight letters."));
    Settings::setValue(kServiceKey, Passwords::hash(password));
}

} // namespace ServiceAccount

// On first use a random password is made and only its hash is kept; the password itself is
// dropped, so nobody knows it. Later calls return the same stored hash.
QString defaultEditPasswordHash()
{
    QString h = Settings::value(kEditKey);
    if (h.isEmpty()) {
        h = Passwords::hash(Passwords::randomCapitals(6));
        Settings::setValue(kEditKey, h);
    }
    return h;
}

// The first waits after the free tries are 1, 2, 4, 8, 16 and 32 seconds, then 60 from there on.
int loginWaitSeconds(int wrongPasswords)
{
    if (wrongPasswords < kFreeWrongPasswords)
        return 0;
    const int doublings = wrongPasswords - kFreeWrongPasswords;
    // The test for 6 comes before the shift, because a large count would shift 1 beyond the width
    // of an int; 1 << 6 would be 64 and so over the limit anyway.
    return doublings >= 6 ? 60 : std::min(60, 1 << doublings);
}

namespace {
QString seconds(int n) { return n == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(n); }
} // namespace

QString wrongPasswordMessage(int waitSeconds)
{
    return passwordCheckMessage(PasswordCheck::Wrong, waitSeconds, QStringLiteral("User ID or password is wrong"));
}

QString mustWaitMessage(int waitSeconds)
{
    return QStringLiteral("Too many wrong passwords for this user ID.\nPlease wait %1 before trying again.")
        .arg(seconds(waitSeconds));
}

// The text for wrong is used only when the password was looked at; during a wait the message says
// nothing about whether it was right. The wait is added once the free tries are used up.
QString passwordCheckMessage(PasswordCheck check, int waitSeconds, const QString& wrong)
{
    if (check == PasswordCheck::MustWait)
        return mustWaitMessage(waitSeconds);
    if (waitSeconds <= 0)
        return wrong;
    return wrong + QStringLiteral("\nToo many wrong passwords: the next try must wait %1.").arg(seconds(waitSeconds));
}

namespace {
struct WrongPasswords {
    int count = 0;
    qint64 lastMs = 0; // UTC, milliseconds since the epoch
};
// An ID without a row has no wrong tries; the ID need not belong to a user, so tries on unknown
// IDs are counted alike.
WrongPasswords wrongPasswordsOf(Db& registry, const QString& id)
{
    const QVariantMap r = registry.row(QStringLiteral("SELECT Fails, LastFail FROM LOGINFAIL WHERE UserName = ?"), {id});
    if (r.isEmpty())
        return {};
    return {r.value(QStringLiteral("fails")).toInt(), r.value(QStringLiteral("lastfail")).toLongLong()};
}

// Delete and insert serve both a first and a later try. The two statements belong inside the
// transaction and lock of countTry, or another try could come between them.
void writeWrongPasswords(Db& registry, const QString& id, const WrongPasswords& w)
{
    registry.exec(QStringLiteral("DELETE FROM LOGINFAIL WHERE UserName = ?"), {id});
    registry.exec(QStringLiteral("INSERT INTO LOGINFAIL (UserName, Fails, LastFail) VALUES (?, ?, ?)"), {id, w.count, w.lastMs});
}

// A try of the ID at `now`, counted and checked in one step, so that tries at the same instant (on
// this workstation or another one of the registry) take their turns: while the wait after the wrong
// passwords so far lasts, the try is refused (the milliseconds left returned) and not counted;
// otherwise it is counted as a wrong password before the password is looked at, and 0 returned. A
// last wrong try that lies ahead of `now` (the clock was set back) counts as made now: no wait
// outlasts the rule's, whichever way the clock moved.
qint64 countTry(Db& registry, const QString& id, qint64 now, int* countedWrong)
{
    Transaction t(registry);
    // Taken before the count is read. Otherwise two tries at once could both read 5 and both write
    // 6, and one of them would go uncounted.
    registry.lockUntilEnd(QStringLiteral("LOGINFAIL"));
    WrongPasswords w = wrongPasswordsOf(registry, id);
    if (const int wait = loginWaitSeconds(w.count); wait > 0) {
        if (w.lastMs > now) {
            w.lastMs = now;
            writeWrongPasswords(registry, id, w);
        }
        // With a wait of 4 seconds, a last wrong try at 10000 and now at 11500, left is 10000 +
        // 4000 - 11500 = 2500 milliseconds.
        if (const qint64 left = w.lastMs + qint64(wait) * 1000 - now; left > 0) {
            // Committed although the try is refused, so that a last time moved back to now is
            // kept; otherwise each new try would start the wait afresh.
            t.commit();
            return left;
        }
    }
    // The count goes on from the old one even when its wait has run out, so the next wrong
    // password brings a longer wait; only a right one starts it again from nothing.
    w = {w.count + 1, now};
    writeWrongPasswords(registry, id, w);
    t.commit();
    *countedWrong = w.count;
    return 0;
}
} // namespace

namespace {
// A password typed for `id` at `nowUtc`, counted and held to the wait (countTry) before it is looked
// at, as every prompt of a password checks it. The service account's password counts for its own ID;
// the service account's IDs never name a user of the registry; an ID that names no user costs one
// hash as a known one does. A right password clears the count.
struct CountedCheck {
    // With mustWait the password was not looked at, so right being false says nothing about it
    // then.
    bool mustWait = false;
    bool right = false;
    bool serviceAccount = false;
    int waitSeconds = 0; // mustWait: what is left of the wait; wrong: the wait before the next try
    QVariantMap user;    // the registry's row of the ID, empty when none
};
CountedCheck countedCheck(Db& registry, const QString& id, const QString& password, const QDateTime& nowUtc)
{
    CountedCheck c;
    int counted = 0;
    if (const qint64 left = countTry(registry, id, nowUtc.toMSecsSinceEpoch(), &counted); left > 0) {
        c.mustWait = true;
        // Rounded up to whole seconds: 2500 milliseconds give 3 and 1 gives 1, so the message
        // never names a time that is too short.
        c.waitSeconds = int((left + 999) / 1000);
        return c;
    }
    if (ServiceAccount::matches(id, password)) {
        c.right = c.serviceAccount = true;
    } else {
        if (!reservedUserId(id))
            c.user = userRow(registry, id);
        const QString stored = c.user.isEmpty() ? standInHash() : c.user.value(QStringLiteral("passwd")).toString();
        // The verification stands first on purpose: with the test for an empty row in front, an
        // unknown ID would skip the hash and answer faster than a known one.
        c.right = Passwords::verify(stored, password) && !c.user.isEmpty();
    }
    // The try was counted as a wrong password; a right one clears the count.
    if (!c.right) {
        // The count already includes this try, so the wait told is the one that the next countTry
        // will apply.
        c.waitSeconds = loginWaitSeconds(counted);
        return c;
    }
    registry.exec(QStringLiteral("DELETE FROM LOGINFAIL WHERE UserName = ?"), {id});
    return c;
}
} // namespace

PasswordCheck checkUserPassword(Db& registry, const QString& userId, const QString& password, int* waitSeconds,
                                const QDateTime& nowUtc)
{
    const CountedCheck c = countedCheck(registry, normalId(userId), password, nowUtc);
    if (waitSeconds)
        *waitSeconds = c.waitSeconds;
    if (c.mustWait)
        return PasswordCheck::MustWait;
    // Asked before right, because the service account has no row: even its right password ends as
    // NoSuchUser here, and only checkCredentials lets it in.
    if (c.user.isEmpty())
        return PasswordCheck::NoSuchUser;
    return c.right ? PasswordCheck::Right : PasswordCheck::Wrong;
}

void changeOwnPassword(Db& registry, const QString& userId, const QString& currentPassword, const QString& newPassword)
{
    if (newPassword.trimmed().isEmpty())
        throw DbError(QStringLiteral("Password not blank"));
    // Counted before the transaction below, so that a wrong password stays counted when it ends in a
    // refusal.
    int wait = 0;
    if (const PasswordCheck check = checkUserPassword(registry, userId, currentPassword, &wait); check != PasswordCheck::Right)
        throw DbError(passwordCheckMessage(check, wait, QStringLiteral("Wrong Password")));
    Transaction t(registry);
    // Read and verified again inside the transaction, since the row may have been changed or
    // deleted after the counted check. This second look is not counted as a try.
    const QVariantMap row = userRow(registry, normalId(userId));
    if (row.isEmpty() || !Passwords::verify(row.value(QStringLiteral("passwd")).toString(), currentPassword))
        throw DbError(QStringLiteral("Wrong Password"));
    registry.exec(QStringLiteral("UPDATE USERMAS SET Passwd = ? WHERE UserName = ?"),
                  {Passwords::hash(newPassword), normalId(userId)});
    t.commit();
}

// The check at login. A wrong password and an unknown ID leave by the same return, with only the
// wait filled in, so the caller cannot tell them apart.
LoginCheck checkCredentials(Db& registry, const QString& userId, const QString& password, const QDateTime& nowUtc)
{
    LoginCheck c;
    const QString id = normalId(userId);
    const CountedCheck counted = countedCheck(registry, id, password, nowUtc);
    c.waitSeconds = counted.waitSeconds;
    if (counted.mustWait) {
        c.outcome = LoginOutcome::MustWait;
        return c;
    }
    if (!counted.right)
        return c;
    if (counted.serviceAccount) {
        c.outcome = LoginOutcome::ServiceAccount;
        c.userName = ServiceAccount::kUserName;
        c.level = kLevelSoftAdmin;
        return c;
    }
    c.userName = counted.user.value(QStringLiteral("username")).toString();
    c.level = userLevelFor(counted.user.value(QStringLiteral("usertype")));
    // From here on the password was right and the count is cleared; UnknownLevel and NoRights are
    // refusals for the state of the user's row, not wrong tries.
    if (c.level.isEmpty()) {
        c.outcome = LoginOutcome::UnknownLevel;
        return c;
    }
    c.rights = grantedRights(registry, id);
    c.outcome = c.rights.isEmpty() ? LoginOutcome::NoRights : LoginOutcome::User;
    return c;
}

} // namespace tarex
