#pragma once
#include "platform/Db.h"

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

// Users of the workstation's registry (USERMAS, USERRIGHTS). User IDs are upper-cased.
// Adds a user; throws DbError when the ID is taken or empty.
void addUser(Db& registry, const QString& userId, const QString& password, int userType,
             bool mm = false, bool qm = false, bool pp = false);
// Replaces the user's granted menu captions.
void grantRights(Db& registry, const QString& userId, const QStringList& menuCaptions);
QStringList grantedRights(Db& registry, const QString& userId);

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
};
struct LoginCheck {
    LoginOutcome outcome = LoginOutcome::WrongCredentials;
    QString userName;
    QString level;
    QStringList rights;
};
LoginCheck checkCredentials(Db& registry, const QString& userId, const QString& password);

} // namespace tarex
