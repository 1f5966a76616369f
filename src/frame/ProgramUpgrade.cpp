/*
 * Finds out what the FTP account offers this workstation and installs it after checking
 * signatures. The caller first gets an Offer from lookUp(), which lists the account and leaves the
 * comparing to offerFrom(), and then passes it to fetch() with a Target. Build and scripts are
 * each staged in a folder next to their destination, verified there and moved into place by
 * renames. Failures do not throw out of the fetch steps shown here as results: they are gathered
 * as texts in Fetched::problems, beside what was installed.
 */
#include "frame/ProgramUpgrade.h"
#include "catalog/FirmRegistry.h"
#include "platform/Archive.h"
#include "platform/DbError.h"
#include "platform/Signature.h"
#include "platform/TransferNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

namespace tarex::ProgramUpgrade {

namespace {

// What the program's archive may unpack to: many times a build, far less than a disk.
constexpr qint64 kProgramArchiveBytes = qint64(1) << 30;
// What is fetched at most: the program's archive (a build packs to tens of MB) and an update
// script (SQL text of some hundred KB); a signature is a few hundred bytes.
constexpr qint64 kProgramDownloadBytes = qint64(256) << 20;
constexpr qint64 kScriptDownloadBytes = qint64(16) << 20;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// A folder that goes with everything in it when the fetch ends.
struct StageFolder {
    // An empty path must be skipped, because QDir takes it as the current directory, which would
    // then be removed with its contents.
    QString path;
    ~StageFolder()
    {
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

// Fetches a published file (of at most `maxBytes`) and its signature into the folder; "" when both
// came, else why not.
QString fetchWithSignature(Ftp& ftp, const QString& name, const QString& folder, qint64 maxBytes)
{
    const QString sigName = Signature::fileName(name);
    if (const FtpResult r = ftp.get(name, QDir(folder).filePath(name), maxBytes); !r)
        return QStringLiteral("%1 could not be fetched. %2").arg(name, r.message(QStringLiteral("FtpGetFile")));
    // A signature that is not on the account is told apart from one that failed in transfer, since
    // only the second may be cured by trying again.
    if (const FtpResult r = ftp.get(sigName, QDir(folder).filePath(sigName), Signature::kMaxSignatureFile); !r)
        return (r.notFound ? QStringLiteral("%1 has no signature on the account. %2")
                           : QStringLiteral("The signature of %1 could not be fetched. %2"))
            .arg(name, r.message(QStringLiteral("FtpGetFile")));
    return {};
}

// Works in strict order: stage, fetch, verify, extract, then swap. Until the first rename the
// installed program is untouched, so each earlier return only has to record its problem.
void fetchBuild(Ftp& ftp, const Target& t, Fetched& out)
{
    const QFileInfo program(t.programFile);
    const QDir dir = program.absoluteDir();
    // Staging inside the program's own folder keeps the later swap a rename within that folder
    // tree. The destructor clears the stage on every return below.
    StageFolder stage{dir.filePath(QStringLiteral("TarexERP-upgrade"))};
    // Leftovers of a run that was cut off before its cleanup must not mix with the new files.
    QDir(stage.path).removeRecursively();
    if (!QDir().mkpath(stage.path) || !QFileInfo(stage.path).isWritable()) {
        out.problems.append(QStringLiteral("The program folder %1 cannot be written: the program was not upgraded.")
                                .arg(native(dir.absolutePath())));
        return;
    }
    const QString archive = TransferNames::programArchive();
    if (const FtpResult r = ftp.cd(QString()); !r) {
        out.problems.append(r.message(QStringLiteral("CD")));
        return;
    }
    QString refused = fetchWithSignature(ftp, archive, stage.path, kProgramDownloadBytes);
    // The signature is checked before the archive is unpacked, so a refused archive is never
    // extracted.
    if (refused.isEmpty())
        refused = Signature::buildRefusal(QDir(stage.path).filePath(archive), QDir(stage.path).filePath(Signature::fileName(archive)),
                                          t.publicKey, t.runningCode);
    if (!refused.isEmpty()) {
        out.problems.append(QStringLiteral("The program was not upgraded. ") + refused);
        return;
    }
    const QString unpacked = QDir(stage.path).filePath(QStringLiteral("new"));
    try {
        Archive::extract(QDir(stage.path).filePath(archive), unpacked, kProgramArchiveBytes);
    } catch (const DbError& e) {
        out.problems.append(QStringLiteral("The program was not upgraded. ") + e.message());
        return;
    }
    const QString fresh = QDir(unpacked).filePath(program.fileName());
    // The symlink test is needed as well, because isFile() follows links and would accept a link
    // to a file elsewhere.
    if (!QFileInfo(fresh).isFile() || QFileInfo(fresh).isSymLink()) {
        out.problems.append(QStringLiteral("The program was not upgraded: %1 does not hold %2.").arg(archive, program.fileName()));
        return;
    }
    // The new file takes over the old program's permissions, with read and execute for the owner
    // added in any case, so that it can be started.
    QFile::setPermissions(fresh, QFile::permissions(t.programFile) | QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    const QString kept = keptProgramName(t.programFile, t.serverDate, [](const QString& p) { return QFileInfo::exists(p); });
    QFile current(t.programFile);
    // The old program has to move away first, since QFile::rename does not overwrite an existing
    // file. Windows lets a running program file be renamed, though not replaced.
    if (!current.rename(kept)) {
        out.problems.append(QStringLiteral("The program was not upgraded: %1 cannot be renamed (%2).")
                                .arg(native(t.programFile), current.errorString()));
        return;
    }
    QFile next(fresh);
    if (!next.rename(t.programFile)) {
        const QString why = next.errorString();
        QFile::rename(kept, t.programFile); // the old program goes back into place
        out.problems.append(QStringLiteral("The program was not upgraded: the new program cannot take the place of %1 (%2).")
                                .arg(native(t.programFile), why));
        return;
    }
    // Set only after both renames, so applied() does not count a swap that was rolled back.
    out.programReplaced = true;
    out.keptAs = kept;
}

// Reads the four characters after the four-letter family: a name beginning "VerP0012" gives 12.
// Text that is not a number gives 0.
int scriptNumber(const QString& name) { return name.mid(4, 4).toInt(); }

// Takes the scripts one at a time, each through fetch, check and move, and stops at the first
// failure. Scripts already moved stay in the folder and are listed in scriptsApplied.
void fetchScripts(Ftp& ftp, QStringList scripts, const Target& t, Fetched& out)
{
    // The offer comes sorted by name, but the order that counts is the number; the stable sort
    // keeps scripts of equal number in the order they came.
    std::stable_sort(scripts.begin(), scripts.end(),
                     [](const QString& a, const QString& b) { return scriptNumber(a) < scriptNumber(b); });
    const QDir folder(t.verUpdFolder);
    if (!QDir().mkpath(folder.absolutePath())) {
        out.problems.append(QStringLiteral("The folder %1 cannot be made: no script was fetched.").arg(native(folder.absolutePath())));
        return;
    }
    // Staged beside the scripts folder, so that a verified script moves into it by a rename.
    QTemporaryDir stage(QFileInfo(folder.absolutePath()).absolutePath() + QStringLiteral("/VerUpdStage-XXXXXX"));
    if (!stage.isValid()) {
        out.problems.append(QStringLiteral("No script was fetched: %1").arg(stage.errorString()));
        return;
    }
    FtpResult r = ftp.cd(QString());
    if (r)
        r = ftp.cd(QString::fromLatin1(TransferNames::kVerUpdFolder));
    if (!r) {
        out.problems.append(QStringLiteral("No script was fetched. ") + r.message(QStringLiteral("CD")));
        return;
    }
    for (const QString& name : scripts) {
        const QString staged = QDir(stage.path()).filePath(name);
        const QString sigName = Signature::fileName(name);
        QString why = fetchWithSignature(ftp, name, stage.path(), kScriptDownloadBytes);
        if (why.isEmpty())
            why = Signature::scriptFileRefusal(staged, QDir(stage.path()).filePath(sigName), t.publicKey);
        if (why.isEmpty()) {
            // The signature goes with the script: the login checks it again before it runs the script.
            QFile sig(QDir(stage.path()).filePath(sigName));
            QFile script(staged);
            // An older signature of the same name would make the rename below fail, as
            // QFile::rename does not overwrite.
            QFile::remove(folder.filePath(sigName));
            // The signature moves first, so the script does not appear in the folder before its
            // signature is there.
            if (!sig.rename(folder.filePath(sigName)))
                why = QStringLiteral("%1 cannot be moved into %2 (%3).").arg(sigName, native(folder.absolutePath()), sig.errorString());
            else if (!script.rename(folder.filePath(name))) {
                why = QStringLiteral("%1 cannot be moved into %2 (%3).").arg(name, native(folder.absolutePath()), script.errorString());
                // Without its script the signature is of no use, so it is taken out again.
                QFile::remove(folder.filePath(sigName));
            }
        }
        if (!why.isEmpty()) {
            // Scripts run in number order: one that is missing holds back the ones after it.
            out.problems.append(why);
            // The failed script is already named, so it is not counted again: with five scripts,
            // two applied and the third failing, 5 - 2 - 1 leaves 2.
            const qsizetype left = scripts.size() - out.scriptsApplied.size() - 1;
            if (left > 0)
                out.problems.append(QStringLiteral("%1 later script(s) were not fetched.").arg(left));
            return;
        }
        // Added only once both files are in the folder; the count of the remaining scripts relies
        // on this.
        out.scriptsApplied.append(name);
    }
}

QString& standInProgram()
{
    static QString path;
    return path;
}

QString& standInCode()
{
    static QString code;
    return code;
}

} // namespace

QString runningCode() { return standInCode().isEmpty() ? versionDigits(runningVersionText()) : standInCode(); }
void setRunningCode(const QString& code) { standInCode() = code; }

QString programFile() { return standInProgram().isEmpty() ? QCoreApplication::applicationFilePath() : standInProgram(); }
void setProgramFile(const QString& path) { standInProgram() = path; }

QString offeredFamily(const QString& siteType)
{
    // Spaces around the type and its letter case do not matter: " plnt " gives "VerP".
    const QString type = siteType.trimmed().toUpper();
    if (type == u"PLNT")
        return QStringLiteral("VerP");
    if (type == u"DDIS")
        return QStringLiteral("VerD");
    return {};
}

// Works on the listings alone, without touching account or disk. The build is decided first, as
// the script part extends its tag.
Offer offerFrom(const QStringList& topNames, const QStringList& verUpdNames, const QString& runningCode,
                const QString& siteType, const QStringList& localScripts)
{
    Offer o;
    // The codes are compared as numbers, not as text; a code that is not a number counts as 0.
    const qlonglong running = runningCode.toLongLong();
    for (const QString& n : topNames)
        if (TransferNames::isVersionFileName(n) && TransferNames::listedVersionNumber(n) > running)
            o.tag = QStringLiteral("E");
    const QString family = offeredFamily(siteType);
    // A site without a family can still be offered a build, so the tag found above goes back as it
    // is.
    if (family.isEmpty())
        return o;
    QSet<QString> have;
    for (const QString& n : localScripts)
        have.insert(n.toLower());
    for (const QString& n : verUpdNames) {
        if (TransferNames::isScriptName(n, family) && !have.contains(n.toLower())) {
            // Remembering the name also drops a second listing of it that differs only in letter
            // case.
            have.insert(n.toLower());
            o.scripts.append(n);
        }
    }
    o.scripts.sort(Qt::CaseInsensitive);
    // The tag still holds the build's answer here, so "E" becomes "EV" and an empty tag becomes
    // "V".
    if (!o.scripts.isEmpty())
        o.tag = o.build() ? QStringLiteral("EV") : QStringLiteral("V");
    return o;
}

// Lists the folder the connection stands in first, then the scripts folder below it, so the caller
// must hand over a connection that stands at the top folder.
LookUp lookUp(Ftp& ftp, const QString& runningCode, const QString& siteType, const QString& localVerUpdFolder)
{
    LookUp out;
    QStringList top;
    if (const FtpResult r = ftp.list(&top); !r) {
        out.error = r.message(QStringLiteral("DIR"));
        return out;
    }
    QStringList scripts;
    if (!offeredFamily(siteType).isEmpty()) {
        FtpResult r = ftp.cd(QString::fromLatin1(TransferNames::kVerUpdFolder));
        if (r)
            r = ftp.list(&scripts);
        // There is no return here: a build found in the top listing is still offered, with the
        // error beside it.
        if (!r)
            out.error = r.message(QStringLiteral("DIR"));
    }
    // Hidden files count as present too. A folder that does not exist gives an empty list, so
    // every script of the family then counts as missing.
    const QStringList local = QDir(localVerUpdFolder).entryList(QDir::Files | QDir::Hidden);
    out.offer = offerFrom(top, scripts, runningCode, siteType, local);
    return out;
}

// Tries the plain dated name first and adds a number from the second round on: if
// "TarexERP05072014.exe" is taken, n is 2 and the name ends in "-2.exe". The loop ends only when
// `taken` answers false; without a `taken` function the first name is returned unchecked.
QString keptProgramName(const QString& programFile, const QDate& date, const std::function<bool(const QString&)>& taken)
{
    const QFileInfo fi(programFile);
    const QString dated = fi.completeBaseName() + date.toString(QStringLiteral("ddMMyyyy"));
    const QString ext = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    for (int n = 1;; ++n) {
        const QString path = fi.absoluteDir().filePath(dated + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + ext);
        if (!taken || !taken(path))
            return path;
    }
}

// The two halves are independent: a build that fails leaves its problem in the result, and the
// scripts are still fetched. The `step` function may be empty; otherwise it is called once, before
// the work begins.
Fetched fetch(Ftp& ftp, const Offer& offer, const Target& target, const std::function<void(const QString&)>& step)
{
    Fetched out;
    if (step)
        step(QStringLiteral("Upgradation running..."));
    if (offer.build())
        fetchBuild(ftp, target, out);
    if (!offer.scripts.isEmpty())
        fetchScripts(ftp, offer.scripts, target, out);
    return out;
}

} // namespace tarex::ProgramUpgrade
