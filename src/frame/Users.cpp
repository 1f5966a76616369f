/*
 * Keeps the users' passwords and menu rights in the registry and answers a login. A password is
 * stored only after passing through hash, and verify does the comparing. checkCredentials tries
 * the service account from the settings first, then the registry user, and adds his level and
 * granted captions. User IDs are trimmed and upper-cased on entry, so that writes and look-ups
 * meet on the same key.
 */
#include "frame/Users.h"
#include "platform/Settings.h"

#include <QRegularExpression>
#include <sodium.h>

namespace tarex {

namespace {
// Read by hash alone. A stored string carries its own cost and salt, so verify accepts hashes made
// under either setting.
bool g_minimalCost = false;

void initSodium()
{
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and this can run before each use.
    if (sodium_init() < 0)
        throw DbError(QStringLiteral("The password library cannot be initialised."));
}

const QString kServiceKey = QStringLiteral("ServiceAccount/PasswordHash");
const QString kEditKey = QStringLiteral("Catalog/DefaultEditPasswordHash");
} // namespace

namespace Passwords {

// Each call draws a new salt, so the same password gives a different string every time, and stored
// strings cannot be compared with each other. The upper-casing must stay the same as in verify, or
// passwords already stored would no longer match.
QString hash(const QString& password)
{
    initSodium();
    const QByteArray pw = password.toUpper().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const unsigned long long ops = g_minimalCost ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem = g_minimalCost ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()), ops, mem) != 0)
        throw DbError(QStringLiteral("The password cannot be stored: the system is out of memory."));
    return QString::fromLatin1(out);
}

bool verify(const QString& stored, const QString& password)
{
    initSodium();
    const QByteArray s = stored.toLatin1();
    // The size constant counts the closing null, so a string made by hash is always shorter. Empty
    // or longer text is turned away before libsodium sees it.
    if (s.isEmpty() || s.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray pw = password.toUpper().toUtf8();
    return crypto_pwhash_str_verify(s.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

QString randomCapitals(int length)
{
    initSodium();
    QString out;
    // randombytes_uniform(26) gives 0 to 25 with equal chance, 0 becoming A and 25 becoming Z. A
    // length of 0 or less gives an empty text.
    for (int i = 0; i < length; ++i)
        out += QChar(u'A' + static_cast<char16_t>(randombytes_uniform(26)));
    return out;
}

void setMinimalCostForTests(bool on) { g_minimalCost = on; }

} // namespace Passwords

// Compared as text after trimming: " 2 " gives USER_LVL_2, while "02" and a null value give the
// empty level. Note the crossed numbers: 2 is USER_LVL_2, but 3 is USER_LVL_1.
QString userLevelFor(const QVariant& userType)
{
    const QString t = userType.toString().trimmed();
    if (t == QStringLiteral("0")) return kLevelSoftAdmin;
    if (t == QStringLiteral("1")) return kLevelAdmin;
    if (t == QStringLiteral("2")) return kLevelUser2;
    if (t == QStringLiteral("3")) return kLevelUser1;
    return {};
}

void addUser(Db& registry, const QString& userId, const QString& password, int userType, bool mm, bool qm, bool pp)
{
    const QString id = userId.trimmed().toUpper();
    if (id.isEmpty())
        throw DbError(QStringLiteral("Please Enter UserId"));
    // The look-up and the insert share one transaction, and the commit is reached only when the ID
    // was free. The normalised ID is looked up, so " ab1 " is refused when AB1 exists.
    Transaction t(registry);
    if (registry.scalar(QStringLiteral("SELECT UserName FROM USERMAS WHERE UserName = ?"), {id}).isValid())
        throw DbError(QStringLiteral("User already exists"));
    registry.exec(QStringLiteral("INSERT INTO USERMAS (UserName, Passwd, UserType, MM, QM, PP) VALUES (?, ?, ?, ?, ?, ?)"),
                  {id, Passwords::hash(password), QString::number(userType), int(mm), int(qm), int(pp)});
    t.commit();
}

// The delete and the inserts are committed together, so the old captions do not go without the new
// ones arriving. An empty list takes away every right, after which checkCredentials answers
// NoRights.
void grantRights(Db& registry, const QString& userId, const QStringList& menuCaptions)
{
    const QString id = userId.trimmed().toUpper();
    Transaction t(registry);
    registry.exec(QStringLiteral("DELETE FROM USERRIGHTS WHERE UserName = ?"), {id});
    for (const QString& caption : menuCaptions)
        registry.exec(QStringLiteral("INSERT INTO USERRIGHTS (UserName, MenuName) VALUES (?, ?)"), {id, caption});
    t.commit();
}

// An unknown user and one without rights both give an empty list. The query asks for no order, so
// callers cannot count on one.
QStringList grantedRights(Db& registry, const QString& userId)
{
    QStringList out;
    for (const auto& r : registry.rows(QStringLiteral("SELECT MenuName FROM USERRIGHTS WHERE UserName = ?"),
                                       {userId.trimmed().toUpper()}))
        out.append(r.value(QStringLiteral("menuname")).toString());
    return out;
}

namespace ServiceAccount {

bool configured() { return !Settings::value(kServiceKey).isEmpty(); }

bool matches(const QString& userId, const QString& password)
{
    // Tested first, so that other users' logins do not pay for a slow password hash here.
    if (userId.trimmed().toUpper() != kUserId)
        return false;
    const QString stored = Settings::value(kServiceKey);
    return !stored.isEmpty() && Passwords::verify(stored, password);
}

void setPassword(const QString& password)
{
    static const QRegularExpression eightLetters(QStringLiteral("^[A-Za-z]{8}$"));
    // Lower case passes because hash upper-cases: abcdefgh and ABCDEFGH set the same password.
    if (!eightLetters.match(password).hasMatch())
        throw DbError(QStringLiteral("The service password must be eight letters."));
    Settings::setValue(kServiceKey, Passwords::hash(password));
}

} // namespace ServiceAccount

QString defaultEditPasswordHash()
{
    QString h = Settings::value(kEditKey);
    // Once stored, the same string is returned on each call; hashing again would give a different
    // one even for the same password.
    if (h.isEmpty()) {
        h = Passwords::hash(Passwords::randomCapitals(6));
        Settings::setValue(kEditKey, h);
    }
    return h;
}

LoginCheck checkCredentials(Db& registry, const QString& userId, const QString& password)
{
    LoginCheck c;
    // When this does not match, the check goes on to the registry, even for the service account's
    // ID.
    if (ServiceAccount::matches(userId, password)) {
        c.outcome = LoginOutcome::ServiceAccount;
        c.userName = ServiceAccount::kUserName;
        c.level = kLevelSoftAdmin;
        return c;
    }
    const QString id = userId.trimmed().toUpper();
    const QVariantMap user = registry.row(QStringLiteral("SELECT UserName, Passwd, UserType FROM USERMAS WHERE UserName = ?"), {id});
    // An unknown ID and a wrong password both leave with the default outcome, so the caller cannot
    // tell them apart.
    if (user.isEmpty() || !Passwords::verify(user.value(QStringLiteral("passwd")).toString(), password))
        return c;
    c.userName = user.value(QStringLiteral("username")).toString();
    c.level = userLevelFor(user.value(QStringLiteral("usertype")));
    // The name is already filled in when the login is turned down here or for lack of rights, so
    // callers must go by the outcome and not by userName.
    if (c.level.isEmpty()) {
        c.outcome = LoginOutcome::UnknownLevel;
        return c;
    }
    c.rights = grantedRights(registry, id);
    c.outcome = c.rights.isEmpty() ? LoginOutcome::NoRights : LoginOutcome::User;
    return c;
}

} // namespace tarex
