#pragma once
#include <QString>
#include <cstdio>

namespace tarex {

// Detached Ed25519 signatures of the program builds and update scripts on the FTP account. Each
// published file "<name>" has its signature beside it as "<name>.sig" (64 bytes). The head office
// signs with the secret key of its settings file; a site installs a file only when its signature
// verifies against the public key of the settings (the shipped key unless the file names another).
// Keys are written as base64 of libsodium's key bytes. A file is signed as a whole, read in pieces
// (Ed25519ph), so a large program archive is never held in memory.
namespace Signature {

inline constexpr const char* kPublicKeySetting = "Update/PublicKey";
inline constexpr const char* kSecretKeySetting = "Update/SigningKey";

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

// Writes the signature of the file to `signaturePath` (written whole or not at all). DbError when
// the key is not a secret key or a file cannot be read or written.
void signFile(const QString& file, const QString& signaturePath, const QString& secretKey);
// True only when `signaturePath` holds a signature of the file's bytes made with the secret key of
// `publicKey`; otherwise false with the reason in `why`.
bool verifyFile(const QString& file, const QString& signaturePath, const QString& publicKey, QString* why = nullptr);

// The program's command-line switch that gives the head office its signing key: a new key pair is
// made, the secret key (and the public key, which this workstation then verifies with) kept in the
// owner-only settings file, and the public key printed for the sites' settings files. A settings file
// that already holds a signing key is left as it is: the sites trust the key they were given.
inline constexpr const char* kSigningKeySwitch = "--make-signing-key";
// Returns the program's exit code: 0 once the keys are stored, 1 when nothing was stored.
int runSigningKeySwitch(std::FILE* out, std::FILE* err);

} // namespace Signature

} // namespace tarex
