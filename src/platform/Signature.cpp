#include "platform/Signature.h"
#include "platform/DbError.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

namespace tarex::Signature {

namespace {

// The public key of the maker's signing key; an installation may name its own in the settings file.
const char* const kShippedPublicKey = "BX5jCcauXNfpgcA4+XCLAtw3PamyCdvKkJ3JoVUknOQ=";

void ensureSodium()
{
    if (sodium_init() < 0)
        throw DbError(QStringLiteral("The signature library cannot be started."));
}

// The key's bytes, empty when the text is not base64 of `size` bytes.
QByteArray keyBytes(const QString& text, int size)
{
    const QByteArray bytes = QByteArray::fromBase64(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return bytes.size() == size ? bytes : QByteArray();
}

// Feeds the whole file into the signing state; false when it cannot be read.
bool hashFile(crypto_sign_state* state, const QString& path, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(chunk.data(), chunk.size());
        if (n < 0) {
            if (why)
                *why = QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), f.errorString());
            return false;
        }
        if (n == 0)
            return true;
        crypto_sign_update(state, reinterpret_cast<const unsigned char*>(chunk.constData()), static_cast<unsigned long long>(n));
    }
}

} // namespace

QString fileName(const QString& name) { return name + QStringLiteral(".sig"); }

KeyPair makeKeyPair()
{
    ensureSodium();
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    QByteArray sk(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()), reinterpret_cast<unsigned char*>(sk.data()));
    KeyPair k{QString::fromLatin1(pk.toBase64()), QString::fromLatin1(sk.toBase64())};
    sodium_memzero(sk.data(), static_cast<size_t>(sk.size()));
    return k;
}

QString shippedPublicKey() { return QString::fromLatin1(kShippedPublicKey); }

QString publicKey()
{
    const QString set = Settings::value(QString::fromLatin1(kPublicKeySetting)).trimmed();
    return set.isEmpty() ? shippedPublicKey() : set;
}

QString secretKey() { return Settings::value(QString::fromLatin1(kSecretKeySetting)).trimmed(); }

void signFile(const QString& file, const QString& signaturePath, const QString& secretKey)
{
    ensureSodium();
    QByteArray sk = keyBytes(secretKey, crypto_sign_SECRETKEYBYTES);
    if (sk.isEmpty())
        throw DbError(QStringLiteral("The signing key in the settings is not a valid key: nothing was signed."));
    crypto_sign_state state;
    crypto_sign_init(&state);
    QString why;
    if (!hashFile(&state, file, &why)) {
        sodium_memzero(sk.data(), static_cast<size_t>(sk.size()));
        throw DbError(why);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_final_create(&state, sig, nullptr, reinterpret_cast<const unsigned char*>(sk.constData()));
    sodium_memzero(sk.data(), static_cast<size_t>(sk.size()));

    QSaveFile out(signaturePath);
    if (!out.open(QIODevice::WriteOnly) || out.write(reinterpret_cast<const char*>(sig), sizeof sig) != qint64(sizeof sig)
        || !out.commit())
        throw DbError(QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(signaturePath), out.errorString()));
}

bool verifyFile(const QString& file, const QString& signaturePath, const QString& publicKey, QString* why)
{
    ensureSodium();
    const QByteArray pk = keyBytes(publicKey, crypto_sign_PUBLICKEYBYTES);
    if (pk.isEmpty()) {
        if (why)
            *why = QStringLiteral("The public key in the settings is not a valid key.");
        return false;
    }
    QFile s(signaturePath);
    if (!s.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("The signature %1 is missing.").arg(QFileInfo(signaturePath).fileName());
        return false;
    }
    const QByteArray sig = s.read(crypto_sign_BYTES + 1);
    if (sig.size() != crypto_sign_BYTES) {
        if (why)
            *why = QStringLiteral("The signature %1 is not a signature.").arg(QFileInfo(signaturePath).fileName());
        return false;
    }
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!hashFile(&state, file, why))
        return false;
    if (crypto_sign_final_verify(&state, reinterpret_cast<const unsigned char*>(sig.constData()),
                                 reinterpret_cast<const unsigned char*>(pk.constData()))
        != 0) {
        if (why)
            *why = QStringLiteral("The signature of %1 does not match: the file is not the one the head office published.")
                       .arg(QFileInfo(file).fileName());
        return false;
    }
    return true;
}

int runSigningKeySwitch(std::FILE* out, std::FILE* err)
{
    if (!secretKey().isEmpty()) {
        std::fprintf(err, "%s already holds a signing key; nothing was changed.\n", qPrintable(Settings::file()));
        return 1;
    }
    try {
        KeyPair k = makeKeyPair();
        Settings::setValue(QString::fromLatin1(kSecretKeySetting), k.secretKey);
        Settings::setValue(QString::fromLatin1(kPublicKeySetting), k.publicKey);
        k.secretKey.fill(QLatin1Char('0'));
        std::fprintf(out,
                     "A new signing key is kept in %s.\nSites verify the builds and scripts it signs with the public key\n"
                     "%s\nwhich their settings files name as %s.\n",
                     qPrintable(Settings::file()), qPrintable(k.publicKey), kPublicKeySetting);
        return 0;
    } catch (const DbError& e) {
        std::fprintf(err, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace tarex::Signature
