#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

namespace tarex {

// Signatures of the program builds and update scripts the head office publishes. Each published file
// "<name>" has its signature beside it as "<name>.sig": a short text that names what a site must
// believe as one unit (the file's published name, its version, its size and the SHA-256 of its
// bytes), signed as a whole with the head office's Ed25519 key:
//
//     TarexERP signed file
//     name: VerP0002.sql
//     version: 0002
//     size: 1234
//     sha256: <64 hex digits>
//     signature: <base64 of the Ed25519 signature of the lines above>
//
// A file made for one firm (the master set) carries a further line "subject: <firm>" after the
// version, so that a set signed for one firm is not taken for another's.
//
// A copy of a signed file under another name, a depot script under a plant script's name, a file
// changed after it was signed and an older build announced as a newer one are each refused. Keys are
// written as base64 of libsodium's key bytes; a file is read in pieces, never held in memory whole.
namespace Signature {

inline constexpr const char* kPublicKeySetting = "Update/PublicKey";
inline constexpr const char* kSecretKeySetting = "Update/SigningKey";
// A signature file is a few hundred bytes; anything longer is not one (nor fetched whole).
inline constexpr qint64 kMaxSignatureFile = 4096;

// "<name>.sig".
QString fileName(const QString& name);

struct KeyPair {
    QString publicKey;
    QString secretKey;
};
KeyPair makeKeyPair();

// The public key sites verify with: the setting, else the shipped key.
QString publicKey();
QString shippedPublicKey();
// The head office's signing key; "" when its settings file holds none (nothing is then signed or
// uploaded).
QString secretKey();

// What a signature says of its file.
struct Manifest {
    QString name;      // the name the file is published under
    QString version;   // a build's version code, a script's four-digit number
    qint64 size = -1;
    QByteArray sha256; // 32 bytes
    QString subject;   // whom the file was made for (the master set: its firm); "" for everyone
};

// The size and SHA-256 of bytes handed in as they are read, so that a file read once for its use can
// be held against the signature it was checked by: what is used is then the very bytes checked.
class Reading {
public:
    Reading();
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    void add(const char* data, qint64 size);
    qint64 size() const { return m_size; }
    // The SHA-256 of the bytes handed in; nothing may be added after it.
    QByteArray sha256();
    // Whether the bytes handed in are those `m` names (its size and SHA-256).
    bool matches(const Manifest& m);

private:
    struct State;
    std::unique_ptr<State> m_state;
    qint64 m_size = 0;
    QByteArray m_sha256;
};

// The version a script's name gives it: the four digits of "VerP0002.sql" ("0002"); "" for a name
// that is no update script.
QString scriptVersion(const QString& name);

// Writes the signature of the file published as `name` with `version` to `signaturePath` (written
// whole or not at all). DbError when the key is not a secret key, the name is not a plain file name,
// or a file cannot be read or written.
// `subject`, when given, names whom the file was made for.
void signFile(const QString& file, const QString& name, const QString& version, const QString& signaturePath,
              const QString& secretKey, const QString& subject = {});
// A script signed under its own file name with the version its name gives it.
void signScript(const QString& file, const QString& signaturePath, const QString& secretKey);

// The checks a site makes. Each returns "" when the file is the one the head office signed, else why
// not, naming the file.
//
// The signature verifies with `publicKey`, names `name` and the file's size and SHA-256; the
// manifest read comes back in `read`.
QString refusal(const QString& file, const QString& name, const QString& signaturePath, const QString& publicKey,
                Manifest* read = nullptr);
// The same for bytes already read (a script checked and run from one reading).
QString refusalOfBytes(const QByteArray& bytes, const QString& name, const QString& signaturePath,
                       const QString& publicKey, Manifest* read = nullptr);
// An update script: signed for its own name, with the version its name gives it.
QString scriptRefusal(const QByteArray& bytes, const QString& name, const QString& signaturePath, const QString& publicKey);
QString scriptFileRefusal(const QString& file, const QString& signaturePath, const QString& publicKey);
// A program build: signed as the program archive, for a version newer than `runningCode`.
QString buildRefusal(const QString& file, const QString& signaturePath, const QString& publicKey, const QString& runningCode);

// The program's command-line switch that gives the head office its signing key: a new key pair is
// made, the secret key (and the public key, which this workstation then verifies with) kept in the
// owner-only settings file, and the public key printed for the sites' settings files. A settings file
// that already holds a signing key is left as it is: the sites trust the key they were given.
inline constexpr const char* kSigningKeySwitch = "--make-signing-key";
// Returns the program's exit code: 0 once the keys are stored, 1 when nothing was stored.
int runSigningKeySwitch(std::FILE* out, std::FILE* err);

// The switch that signs update scripts for a site that takes them by hand: each named script gets
// its signature "<script>.sig" beside it, made with the signing key of this workstation's settings.
inline constexpr const char* kSignScriptsSwitch = "--sign-scripts";
// 0 when every script was signed; 1 when there is no signing key, no script was named, or one could
// not be signed (it is named on `err`; the others are still signed).
int runSignScriptsSwitch(const QStringList& scripts, std::FILE* out, std::FILE* err);

} // namespace Signature

} // namespace tarex
