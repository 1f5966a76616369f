/*
 * Signs files and checks files against their signature files. A signature file is a short text
 * manifest (name, version, perhaps a subject, size and SHA-256) and a last line with the signature
 * over the manifest's bytes. Signing digests the file, builds the manifest and signs it. Checking
 * verifies the signature first, and only then takes the manifest's lines apart and compares them
 * with the contents at hand. The checks return the reason for a refusal, empty when there is none,
 * while signing throws DbError; the two switch functions at the end turn that into messages and a
 * result of 0 or 1.
 */
#include "platform/Signature.h"
#include "platform/DbError.h"
#include "platform/Settings.h"
#include "platform/TransferNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

#include <optional>

namespace tarex::Signature {

namespace {

// The public key of the maker's signing key; an installation may name its own in the settings file.
const char* const kShippedPublicKey = "BX5jCcauXNfpgcA4+XCLAtw3PamyCdvKkJ3JoVUknOQ=";

// Part of the file format: signing writes these bytes and readManifest looks for the same ones, so
// a change here makes it refuse signature files already written.
const QByteArray kHeading = "TarexERP signed file";
const QByteArray kSignatureField = "signature: ";

// sodium_init returns 1 when it has run before and a negative number only on failure, so this may
// be called any number of times.
void ensureSodium()
{
    if (sodium_init() < 0)
        throw DbError(QStringLiteral("The signature library cannot be started."));
}

// The key's bytes, empty when the text is not base64 of `size` bytes.
QByteArray keyBytes(const QString& text, int size)
{
    // Without the abort option Qt skips characters that are not base64, and a mistyped key could
    // still decode to something. With it a bad text gives no bytes, which the size test below
    // turns into the empty result.
    const QByteArray bytes = QByteArray::fromBase64(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return bytes.size() == size ? bytes : QByteArray();
}

struct Digest {
    qint64 size = 0;
    QByteArray sha256;
};

Digest digestOfBytes(const QByteArray& bytes)
{
    ensureSodium();
    QByteArray h(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(h.data()), reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    return {bytes.size(), h};
}

// The file's size and SHA-256, read in pieces; nullopt (with why) when it cannot be read.
std::optional<Digest> digestOfFile(const QString& path, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return std::nullopt;
    }
    // The size is counted from the bytes read, not asked of the file, so it belongs to the same
    // contents as the hash. A file of 600 KiB is read as 256, 256 and 88 KiB, and a read of 0 then
    // ends the loop.
    Reading reading;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(chunk.data(), chunk.size());
        if (n < 0) {
            *why = QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), f.errorString());
            return std::nullopt;
        }
        if (n == 0)
            break;
        reading.add(chunk.constData(), n);
    }
    return Digest{reading.size(), reading.sha256()};
}

// A value that stands on one line of the manifest.
bool fitsOnALine(const QString& s)
{
    // A line break inside a value would begin a line of its own in the manifest: a version of
    // "1\nsize: 5" would add a second size line. Empty text passes.
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Five lines, or six with a subject, each ended by a newline. The signature covers exactly these
// bytes, so the order, the spacing and the last newline all matter to readManifest.
QByteArray manifestText(const Manifest& m)
{
    const QByteArray subject = m.subject.isEmpty() ? QByteArray() : "\nsubject: " + m.subject.toUtf8();
    return kHeading + "\nname: " + m.name.toUtf8() + "\nversion: " + m.version.toUtf8() + subject + "\nsize: "
        + QByteArray::number(m.size) + "\nsha256: " + m.sha256.toHex() + '\n';
}

// The manifest of the signature file when it is one and its signature verifies with the key;
// otherwise nullopt with the reason.
std::optional<Manifest> readManifest(const QString& name, const QString& signaturePath, const QString& publicKey, QString* why)
{
    ensureSodium();
    const QString sigName = QFileInfo(signaturePath).fileName();
    const QByteArray pk = keyBytes(publicKey, crypto_sign_PUBLICKEYBYTES);
    if (pk.isEmpty()) {
        *why = QStringLiteral("%1 was not checked: the public key in the settings is not a valid key.").arg(name);
        return std::nullopt;
    }
    QFile s(signaturePath);
    if (!s.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 is not signed: its signature %2 is missing.").arg(name, sigName);
        return std::nullopt;
    }
    // One byte more than the limit is asked for, so a file that is too long shows itself by its
    // size below without being read whole.
    const QByteArray text = s.read(kMaxSignatureFile + 1);
    const qsizetype at = text.lastIndexOf("\n" + kSignatureField);
    const QString notOne = QStringLiteral("%1 is not signed: %2 is not a signature of the head office's form.").arg(name, sigName);
    if (text.size() > kMaxSignatureFile || at < 0) {
        *why = notOne;
        return std::nullopt;
    }
    // The newline at `at` is the manifest's own last byte, so it belongs to the signed body. The
    // signature's text begins after it and the 11 characters of "signature: ".
    const QByteArray body = text.left(at + 1);
    const QByteArray sig = QByteArray::fromBase64(text.mid(at + 1 + kSignatureField.size()).trimmed(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // The verification reads crypto_sign_BYTES bytes whatever the array holds, so the size must be
    // right before it is called. Text that is not base64 decodes to nothing and ends here too.
    if (sig.size() != crypto_sign_BYTES) {
        *why = notOne;
        return std::nullopt;
    }
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                    reinterpret_cast<const unsigned char*>(body.constData()),
                                    static_cast<unsigned long long>(body.size()),
                                    reinterpret_cast<const unsigned char*>(pk.constData()))
        != 0) {
        *why = QStringLiteral("%1 is refused: its signature %2 was not made with the head office's key.").arg(name, sigName);
        return std::nullopt;
    }
    // Signed by the head office: the lines are those it wrote, in its order.
    QList<QByteArray> lines = body.chopped(1).split('\n');
    Manifest m;
    // The subject stands fourth when there is one. Once it is taken out, both forms have the same
    // five lines at the same places for the test below.
    if (lines.size() == 6 && lines.at(3).startsWith("subject: ")) {
        m.subject = QString::fromUtf8(lines.at(3).mid(9));
        lines.removeAt(3);
    }
    bool sizeOk = false;
    if (lines.size() == 5 && lines.at(0) == kHeading && lines.at(1).startsWith("name: ") && lines.at(2).startsWith("version: ")
        && lines.at(3).startsWith("size: ") && lines.at(4).startsWith("sha256: ")) {
        m.name = QString::fromUtf8(lines.at(1).mid(6));
        m.version = QString::fromUtf8(lines.at(2).mid(9));
        m.size = lines.at(3).mid(6).toLongLong(&sizeOk);
        m.sha256 = QByteArray::fromHex(lines.at(4).mid(8));
    }
    // sizeOk stays false when the lines above did not have the expected form, so this one test
    // refuses a wrong layout as well as a size that is no number.
    if (!sizeOk || m.sha256.size() != crypto_hash_sha256_BYTES) {
        *why = notOne;
        return std::nullopt;
    }
    return m;
}

// What the manifest says against the file at hand.
QString mismatch(const Manifest& m, const QString& name, const Digest& d)
{
    // The name is part of what was signed: without this test a genuine signature would also pass
    // for the same file offered under another name. The size comes before the hash because it
    // gives the plainer reason.
    if (m.name != name)
        return QStringLiteral("%1 is refused: its signature was made for %2, not for this name.").arg(name, m.name);
    if (m.size != d.size)
        return QStringLiteral("%1 is refused: it holds %2 bytes, its signature says %3; it is not the file the head office "
                              "published.")
            .arg(name)
            .arg(d.size)
            .arg(m.size);
    if (m.sha256 != d.sha256)
        return QStringLiteral("%1 is refused: its contents differ from those the head office signed.").arg(name);
    return {};
}

// Versions are compared as text, so "0042" and "42" are different.
QString versionMismatch(const QString& name, const Manifest& m, const QString& expected)
{
    if (m.version == expected)
        return {};
    return QStringLiteral("%1 is refused: its signature was made for version %2 of it, not %3.")
        .arg(name, m.version.isEmpty() ? QStringLiteral("(none)") : m.version, expected);
}

} // namespace

// Works on a bare name or a whole path, since it only appends: "VerP0123.sql" gives
// "VerP0123.sql.sig".
QString fileName(const QString& name) { return name + QStringLiteral(".sig"); }

struct Reading::State {
    crypto_hash_sha256_state sha;
};

Reading::Reading() : m_state(std::make_unique<State>())
{
    ensureSodium();
    crypto_hash_sha256_init(&m_state->sha);
}

// Defaulted here, where State is complete, because the unique_ptr needs the whole type to delete
// it.
Reading::~Reading() = default;

// The pieces must come in the order of the contents, and all before the first sha256(), which
// closes the hash state. The assertion checks the latter in debug builds only.
void Reading::add(const char* data, qint64 size)
{
    Q_ASSERT(m_sha256.isEmpty());
    crypto_hash_sha256_update(&m_state->sha, reinterpret_cast<const unsigned char*>(data), static_cast<unsigned long long>(size));
    m_size += size;
}

// The hash state can be finished only once, so the result is kept and later calls return it again.
QByteArray Reading::sha256()
{
    if (m_sha256.isEmpty()) {
        m_sha256 = QByteArray(crypto_hash_sha256_BYTES, Qt::Uninitialized);
        crypto_hash_sha256_final(&m_state->sha, reinterpret_cast<unsigned char*>(m_sha256.data()));
    }
    return m_sha256;
}

// Compares contents only, neither name nor version. When the sizes agree this finishes the hash,
// so nothing may be added afterwards; when they differ, sha256() is not reached.
bool Reading::matches(const Manifest& m) { return m.size == m_size && m.sha256 == sha256(); }

KeyPair makeKeyPair()
{
    ensureSodium();
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    QByteArray sk(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()), reinterpret_cast<unsigned char*>(sk.data()));
    KeyPair k{QString::fromLatin1(pk.toBase64()), QString::fromLatin1(sk.toBase64())};
    // Wipes the raw key bytes; the base64 text in the result still holds the secret, and the
    // caller has to deal with it.
    sodium_memzero(sk.data(), static_cast<size_t>(sk.size()));
    return k;
}

QString shippedPublicKey() { return QString::fromLatin1(kShippedPublicKey); }

// A setting that is absent or only blanks falls back to the shipped key.
QString publicKey()
{
    const QString set = Settings::value(QString::fromLatin1(kPublicKeySetting)).trimmed();
    return set.isEmpty() ? shippedPublicKey() : set;
}

QString secretKey() { return Settings::value(QString::fromLatin1(kSecretKeySetting)).trimmed(); }

// The four characters after the prefix, kept as text with their leading zeros: "VerP0123.sql"
// gives "0123". Empty for a name that is not a script's, which signScript takes as a reason to
// refuse.
QString scriptVersion(const QString& name)
{
    if (TransferNames::isScriptName(name, QStringLiteral("VerP")) || TransferNames::isScriptName(name, QStringLiteral("VerD")))
        return name.mid(4, 4);
    return {};
}

void signFile(const QString& file, const QString& name, const QString& version, const QString& signaturePath,
              const QString& secretKey, const QString& subject)
{
    ensureSodium();
    // The name is the one written into the manifest and need not be that of `file`. All three
    // values must stay on their lines, or the manifest could not be read back as it was meant.
    if (!TransferNames::isPlainFileName(name) || !fitsOnALine(version) || !fitsOnALine(subject))
        throw DbError(QStringLiteral("\"%1\" cannot be signed: it is not a plain file name and version.").arg(name));
    QString why;
    const std::optional<Digest> d = digestOfFile(file, &why);
    if (!d)
        throw DbError(why);
    QByteArray sk = keyBytes(secretKey, crypto_sign_SECRETKEYBYTES);
    if (sk.isEmpty())
        throw DbError(QStringLiteral("The signing key in the settings is not a valid key: nothing was signed."));
    const QByteArray body = manifestText({name, version, d->size, d->sha256, subject});
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.constData()),
                         static_cast<unsigned long long>(body.size()), reinterpret_cast<const unsigned char*>(sk.constData()));
    sodium_memzero(sk.data(), static_cast<size_t>(sk.size()));
    const QByteArray text = body + kSignatureField + QByteArray(reinterpret_cast<const char*>(sig), sizeof sig).toBase64() + '\n';

    // QSaveFile writes beside the target and puts the new file in its place at commit, so a failed
    // write leaves an earlier signature as it was.
    QSaveFile out(signaturePath);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        throw DbError(QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(signaturePath), out.errorString()));
}

void signScript(const QString& file, const QString& signaturePath, const QString& secretKey)
{
    const QString name = QFileInfo(file).fileName();
    const QString version = scriptVersion(name);
    if (version.isEmpty())
        throw DbError(QStringLiteral("%1 is not an update script (VerP or VerD, four digits, .sql): it was not signed.").arg(name));
    signFile(file, name, version, signaturePath, secretKey);
}

// The signature is checked before the file is digested, so an unsigned file is refused without
// reading it through. `read` may be null; it is filled before the comparison with the file, so a
// caller should rely on it only when the result is empty.
QString refusal(const QString& file, const QString& name, const QString& signaturePath, const QString& publicKey, Manifest* read)
{
    QString why;
    const std::optional<Manifest> m = readManifest(name, signaturePath, publicKey, &why);
    if (!m)
        return why;
    const std::optional<Digest> d = digestOfFile(file, &why);
    if (!d)
        return why;
    if (read)
        *read = *m;
    return mismatch(*m, name, *d);
}

// Judges the bytes the caller already holds, so a change of the file on disk after they were read
// plays no part in the answer.
QString refusalOfBytes(const QByteArray& bytes, const QString& name, const QString& signaturePath, const QString& publicKey,
                       Manifest* read)
{
    QString why;
    const std::optional<Manifest> m = readManifest(name, signaturePath, publicKey, &why);
    if (!m)
        return why;
    if (read)
        *read = *m;
    return mismatch(*m, name, digestOfBytes(bytes));
}

QString scriptRefusal(const QByteArray& bytes, const QString& name, const QString& signaturePath, const QString& publicKey)
{
    Manifest m;
    if (QString why = refusalOfBytes(bytes, name, signaturePath, publicKey, &m); !why.isEmpty())
        return why;
    // The script's name carries its version as well, and the two must agree: VerP0123.sql needs a
    // signature made for version "0123".
    return versionMismatch(name, m, scriptVersion(name));
}

QString scriptFileRefusal(const QString& file, const QString& signaturePath, const QString& publicKey)
{
    const QString name = QFileInfo(file).fileName();
    Manifest m;
    if (QString why = refusal(file, name, signaturePath, publicKey, &m); !why.isEmpty())
        return why;
    return versionMismatch(name, m, scriptVersion(name));
}

QString buildRefusal(const QString& file, const QString& signaturePath, const QString& publicKey, const QString& runningCode)
{
    // The signature must be made for the program archive's fixed name, whatever `file` is called
    // on disk.
    const QString name = TransferNames::programArchive();
    Manifest m;
    if (QString why = refusal(file, name, signaturePath, publicKey, &m); !why.isEmpty())
        return why;
    bool ok = false;
    const qlonglong signedCode = m.version.toLongLong(&ok);
    if (!ok)
        return QStringLiteral("%1 is refused: its signature names no version code.").arg(name);
    // An older build has a genuine signature too, so the signature alone would not stop a step
    // back. With build 120 running, 119 and 120 are refused and 121 passes.
    if (signedCode <= runningCode.toLongLong())
        return QStringLiteral("%1 is refused: it holds the build %2, which is not newer than the running build %3.")
            .arg(name, m.version, runningCode);
    return {};
}

int runSigningKeySwitch(std::FILE* out, std::FILE* err)
{
    // A key already there is never replaced: sites that hold its public key would refuse whatever
    // a new one signs.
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

int runSignScriptsSwitch(const QStringList& scripts, std::FILE* out, std::FILE* err)
{
    const QString key = secretKey();
    if (key.isEmpty()) {
        std::fprintf(err, "%s holds no signing key (make one with %s): nothing was signed.\n", qPrintable(Settings::file()),
                     kSigningKeySwitch);
        return 1;
    }
    if (scripts.isEmpty()) {
        std::fprintf(err, "Name the update scripts to sign after %s.\n", kSignScriptsSwitch);
        return 1;
    }
    int failed = 0;
    // Each script has its own try, so one failure does not stop the rest. Of three scripts with a
    // bad second one, the first and third are signed and the result is still 1.
    for (const QString& script : scripts) {
        const QString sig = fileName(script);
        try {
            signScript(script, sig, key);
            std::fprintf(out, "%s signed: copy %s beside it into the site's VerUpd folder.\n",
                         qPrintable(QDir::toNativeSeparators(script)), qPrintable(QFileInfo(sig).fileName()));
        } catch (const DbError& e) {
            std::fprintf(err, "%s\n", qPrintable(e.message()));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

} // namespace tarex::Signature
