#include "transfer/TransferJobs.h"
#include "catalog/FirmRegistry.h"
#include "catalog/Session.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "platform/LockFile.h"
#include "platform/Signature.h"
#include "platform/TransferNames.h"
#include "platform/Volumes.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <optional>
#include <algorithm>

namespace tarex::TransferJobs {

namespace {
const QString kTotalImporting = QStringLiteral("Total Importing...");
const QString kImportingCompleted = QStringLiteral("Importing Completed...");
// What a master set's archive may unpack to: many times the largest head office's set, far less than
// a disk, so that an archive made to unpack without end is refused.
constexpr qint64 kMasterSetBytes = qint64(256) << 20;
// How many times its own size the set's archive may unpack to: rowset files pack to a tenth or a
// twentieth of their size; one that unpacks to hundreds of times its size was made to.
constexpr int kMasterSetRatio = 200;
// What an extra-scheme file fetched from the account may hold: one table of a set.
constexpr qint64 kExtSchemeBytes = qint64(64) << 20;

QString siteTypeOf(const QString& siteType) { return siteType.trimmed().toUpper(); }

Outcome failed(const QString& message, bool filesMissing = false) { return {false, message, filesMissing}; }

const QString kNoSigningKey = QStringLiteral("No signing key is set in this workstation's settings: nothing was uploaded.");

// "<what>" and the FTP failure: the server's reason, or only "Please enter a server name!" when no
// account is set.
QString ftpFailure(const QString& what, const FtpResult& r, const QString& call)
{
    return r.noServer ? r.reason : what + QLatin1Char('\n') + r.message(call);
}

// A folder's files packed into a new archive, read back and checked to hold every one of them.
void packFolder(const QString& folder, const QString& archive)
{
    const QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList files;
    for (const QString& n : names)
        files.append(dir.filePath(n));
    Archive::write(archive, files);
    QStringList held = Archive::entries(archive);
    held.sort();
    names.sort();
    if (held != names)
        throw DbError(QStringLiteral("The archive %1 does not hold the files of %2 after it was written.")
                          .arg(QDir::toNativeSeparators(archive), QDir::toNativeSeparators(folder)));
}

// A folder emptied of its files, or made; the folder itself stays.
void emptyFolder(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        throw DbError(QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder)));
    for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!dir.remove(n))
            throw DbError(QStringLiteral("The file %1 cannot be deleted.").arg(QDir::toNativeSeparators(dir.filePath(n))));
}

// A folder made afresh: removed with everything in it, then made again.
void remakeFolder(const QString& folder)
{
    QDir dir(folder);
    if (dir.exists() && !dir.removeRecursively())
        throw DbError(QStringLiteral("The folder %1 cannot be deleted.").arg(QDir::toNativeSeparators(folder)));
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder)));
}

// The workstation's registry for a job: the session's, else opened for the job.
struct JobRegistry {
    std::unique_ptr<Db> own;
    Db* db = session().registryDb.get();
    JobRegistry()
    {
        if (!db) {
            own = openRegistry();
            db = own.get();
        }
    }
};

// The importers' common end: the 28 files checked, then the set loaded all or nothing, the bar over
// files advancing with each. `options.source` names the set in messages.
Outcome loadChecked(Db& catalog, const MasterLoad::Site& site, const QString& folder, const MasterLoad::Options& options,
                    const Status& status)
{
    const QStringList missing = MasterLoad::missingFiles(folder);
    if (!missing.isEmpty())
        return failed(QString::fromLatin1(kFileNotFound) + QLatin1Char('\n') + missing.join(QStringLiteral(", ")), true);
    // Every file the head office's, of one export, and not older than the set loaded last: checked
    // before a row is read.
    MasterLoad::Options signedOptions = options;
    const QString source = options.source.isEmpty() ? QDir::toNativeSeparators(folder) : options.source;
    try {
        QString stamp;
        QString why = setRefusal(folder, Signature::publicKey(), &stamp, site.firm, &signedOptions.checked);
        if (why.isEmpty() && !options.setStamp.isEmpty() && stamp != options.setStamp)
            why = QStringLiteral("The set in %1 was not exported with the archive that brought it (%2, the archive %3).")
                      .arg(source, stamp, options.setStamp);
        if (why.isEmpty())
            why = MasterLoad::setStampRefusal(catalog, source, stamp, options);
        if (!why.isEmpty())
            return failed(QStringLiteral("The masters were not imported; nothing was changed.\n%1").arg(why));
        signedOptions.setStamp = stamp;
    } catch (...) {
        return failed(QStringLiteral("The masters were not imported; nothing was changed.\n%1").arg(exceptionMessage()));
    }
    const int count = int(MasterLoad::setFiles().size());
    status.setFilesRange(count);
    status.setFilesCaption(kTotalImporting);
    MasterLoad::Progress progress = status.rows;
    progress.fileDone = [&status](int done) {
        status.setFilesCaption(kTotalImporting);
        status.setFilesPosition(done);
        status.stopIfCancelled();
    };
    // Cancel is heeded at every row: the load's transaction is rolled back, nothing loaded.
    progress.position = [&status, position = status.rows.position](int row) {
        if (position)
            position(row);
        status.stopIfCancelled();
    };
    QStringList notes;
    signedOptions.notes = &notes;
    try {
        status.stopIfCancelled();
        MasterLoad::loadSet(catalog, site, folder, progress, signedOptions);
    } catch (...) {
        status.setFilesPosition(0);
        return failed(QStringLiteral("The masters were not imported; nothing was changed.\n%1").arg(exceptionMessage()));
    }
    status.setStep2(kImportingCompleted);
    if (status.rows.caption)
        status.rows.caption(kImportingCompleted);
    return {true, notes.isEmpty() ? kImportingCompleted : kImportingCompleted + QLatin1Char('\n') + notes.join(QLatin1Char('\n'))};
}
} // namespace

QString exportStamp(const QDateTime& at) { return at.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")); }

QDateTime exportStampTime(const QString& stamp)
{
    // Read as UTC: read as the workstation's local time, a stamp in the hour its clock skips in spring
    // would be no time at all.
    if (stamp.size() != 14 || !std::all_of(stamp.begin(), stamp.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return {};
    const QDate day = QDate::fromString(stamp.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(stamp.mid(8), QStringLiteral("HHmmss"));
    return day.isValid() && time.isValid() ? QDateTime(day, time, Qt::UTC) : QDateTime();
}

bool isExportStamp(const QString& stamp) { return exportStampTime(stamp).isValid(); }

void Status::stopIfCancelled() const
{
    if (isCancelled())
        throw DbError(QString::fromLatin1(kCancelled));
}

FtpResult Status::run(Ftp& ftp, const std::function<FtpResult()>& command) const
{
    if (transfer)
        return transfer(ftp, command);
    const std::function<bool()> stop = cancelled;
    ftp.setProgress([stop](const FtpProgress&) { return !(stop && stop()); });
    const FtpResult r = command();
    ftp.setProgress({});
    return r;
}

FtpResult Status::get(Ftp& ftp, const QString& remote, const QString& local, qint64 bound) const
{
    return run(ftp, [&] { return ftp.get(remote, local, bound); });
}

FtpResult Status::put(Ftp& ftp, const QString& local, const QString& remote) const
{
    return run(ftp, [&] { return ftp.put(local, remote); });
}

QString firmSubject(const QString& firm) { return firmNameForm(firm); }

QString subjectRefusal(const QString& name, const QString& subject, const QString& firm)
{
    // A file signed for no firm is refused whatever the site's firm is called: the firm's name binds
    // what it loads only if every file names one.
    const QString mine = firmSubject(firm), theirs = firmSubject(subject);
    if (!blankName(theirs) && sameFirmName(theirs, mine))
        return {};
    const auto shown = [](const QString& f) { return f.isEmpty() ? QStringLiteral("(no firm)") : QLatin1Char('"') + f + QLatin1Char('"'); };
    return QStringLiteral("%1 is refused: it was made for the firm %2, not for this site's firm %3.").arg(name, shown(theirs), shown(mine));
}

namespace {
// The firm a set is signed for, as the signature carries it.
QString setSubject(const QString& firm) { return firmSubject(firm); }

// Why a file is not one the head office signed under its name for an export of the set made for the
// firm, "" when it is; `stamp` then receives the export's time, and `read` what the signature names.
QString stampedRefusal(const QString& file, const QString& name, const QString& signature, const QString& publicKey,
                       const QString& firm, QString& stamp, Signature::Manifest* read = nullptr)
{
    Signature::Manifest own;
    Signature::Manifest& m = read ? *read : own;
    if (QString why = Signature::refusal(file, name, signature, publicKey, &m); !why.isEmpty())
        return why;
    if (!isExportStamp(m.version))
        return QStringLiteral("%1 is refused: its signature names no time of export.").arg(name);
    if (QString why = subjectRefusal(name, m.subject, firm); !why.isEmpty())
        return why;
    stamp = m.version;
    return {};
}
} // namespace

void signSet(const QString& folder, const QString& stamp, const QString& secretKey, const QString& firm)
{
    const QDir dir(folder);
    for (const QString& file : MasterLoad::setFiles()) {
        const QStringList found = dir.entryList({file}, QDir::Files); // the name filter ignores letter case
        if (found.size() != 1)
            throw DbError(QStringLiteral("%1 is not once in %2: the set was not signed.").arg(file, QDir::toNativeSeparators(folder)));
        Signature::signFile(dir.filePath(found.first()), found.first(), stamp, dir.filePath(Signature::fileName(found.first())),
                            secretKey, setSubject(firm));
    }
}

QString setRefusal(const QString& folder, const QString& publicKey, QString* stamp, const QString& firm,
                   QHash<QString, Signature::Manifest>* checked)
{
    const QDir dir(folder);
    QString common;
    for (const QString& file : MasterLoad::setFiles()) {
        const QStringList found = dir.entryList({file}, QDir::Files);
        if (found.size() != 1)
            return QStringLiteral("%1 is not once in %2.").arg(file, QDir::toNativeSeparators(folder));
        const QString name = found.first();
        const QStringList sigs = dir.entryList({Signature::fileName(name)}, QDir::Files);
        const QString sig = dir.filePath(sigs.size() == 1 ? sigs.first() : Signature::fileName(name));
        QString version;
        Signature::Manifest m;
        if (QString why = stampedRefusal(dir.filePath(name), name, sig, publicKey, firm, version, &m); !why.isEmpty())
            return why;
        if (checked)
            checked->insert(file, m);
        if (common.isEmpty())
            common = version;
        else if (version != common)
            return QStringLiteral("%1 is refused: it was signed with another export of the set (%2) than the files before it (%3); "
                                  "files of two sets do not load together.")
                .arg(name, version, common);
    }
    if (stamp)
        *stamp = common;
    return {};
}

bool isHeadOffice(const QString& siteType) { return siteTypeOf(siteType) == u"HOFF"; }

bool isHeadOfficeJob(Job job)
{
    return job == Job::MasterUpload || job == Job::VersionUpload || job == Job::ProgramUpload;
}

bool shownAt(Job job, const QString& siteType)
{
    if (isHeadOffice(siteType))
        return isHeadOfficeJob(job);
    if (isHeadOfficeJob(job))
        return false;
    return job != Job::ExtSchemeDownload || siteTypeOf(siteType) != u"PLNT";
}

QString refusalAt(Job job, const QString& siteType)
{
    if (isHeadOffice(siteType) != isHeadOfficeJob(job))
        return QString::fromLatin1(isHeadOfficeJob(job) ? kOnlyForHeadOffice : kNotForHeadOffice);
    return {};
}

MasterLoad::Site loggedInSite()
{
    const Firm& f = session().firm;
    return {f.siteType, f.siteCode, f.divCd, f.firmName};
}

QString ExtSchemeOutcome::closingText() const
{
    return listed.isEmpty() ? QStringLiteral("No file available for importing.") : kImportingCompleted;
}

Outcome masterUpload(Db& catalog, const QString& siteType, const QString& secretKey, const FtpAccount& account,
                     const Status& status)
{
    if (const QString refusal = refusalAt(Job::MasterUpload, siteType); !refusal.isEmpty())
        return failed(refusal);
    if (secretKey.isEmpty())
        return failed(kNoSigningKey);
    status.setStep1(QStringLiteral("Master export running..."));
    const QString archive = DataFolder::path(TransferNames::masterArchive());
    const QString signature = Signature::fileName(archive);
    try {
        const QString stamp = exportStamp(catalog.serverNowUtc());
        const QString folder = DataFolder::path(TransferNames::folderName(TransferNames::Folder::Exp));
        remakeFolder(folder);
        MasterLoad::writeSet(catalog, folder, status.rows);
        // A set a site would refuse does not leave: refused here, naming the file, row and reason.
        MasterLoad::checkSet(catalog, folder);
        signSet(folder, stamp, secretKey, session().firm.firmName);
        packFolder(folder, archive);
        Signature::signFile(archive, TransferNames::masterArchive(), stamp, signature, secretKey,
                            setSubject(session().firm.firmName));
    } catch (...) {
        return failed(QStringLiteral("The masters were not exported.\n%1").arg(exceptionMessage()));
    }
    status.setStep1(QStringLiteral("Master export completed..."));
    if (status.rows.caption)
        status.rows.caption({});
    status.setStep2(QStringLiteral("Master upload running..."));
    status.setConnected(true);
    Ftp ftp(account);
    // The archive first, then its signature: a site that comes between the two finds them unmatched
    // and loads nothing.
    FtpResult put = status.put(ftp, archive, TransferNames::masterArchive());
    if (put)
        put = status.put(ftp, signature, Signature::fileName(TransferNames::masterArchive()));
    status.setConnected(false);
    status.setStep2({});
    if (!put)
        return failed(ftpFailure(QStringLiteral("%1 was not uploaded.").arg(TransferNames::masterArchive()), put, QStringLiteral("FtpPutFile")));
    status.setStep1(QStringLiteral("Master upload completed..."));
    return {true, QStringLiteral("Upload completed...")};
}

namespace {

// A put, or the outcome that ends the job: "FtpPutFile Err: <reason>".
bool putOrFail(Ftp& ftp, const QString& local, const QString& remote, Outcome* failure, const Status& status)
{
    const FtpResult r = status.put(ftp, local, remote);
    if (!r)
        *failure = failed(r.message(QStringLiteral("FtpPutFile")));
    return bool(r);
}

// Files of the job that go when it ends, however it ends.
struct JobFiles {
    QStringList paths;
    ~JobFiles()
    {
        for (const QString& p : paths)
            QFile::remove(p);
    }
};
} // namespace

Outcome programUpload(const QString& siteType, const QString& programFile, const QString& versionCode,
                      const QString& secretKey, const FtpAccount& account, const Status& status)
{
    if (const QString refusal = refusalAt(Job::ProgramUpload, siteType); !refusal.isEmpty())
        return failed(refusal);
    if (secretKey.isEmpty())
        return failed(kNoSigningKey);
    const QString predecessor = TransferNames::predecessorCode(versionCode);
    if (predecessor.isEmpty())
        return failed(QStringLiteral("The program's version code %1 is not a number: nothing was uploaded.").arg(versionCode));
    if (!QFileInfo(programFile).isFile())
        return failed(QStringLiteral("The program file %1 is missing: nothing was uploaded.").arg(QDir::toNativeSeparators(programFile)));

    const QString versionFile = DataFolder::path(TransferNames::versionFileName(versionCode));
    const QString archive = DataFolder::path(TransferNames::programArchive());
    const QString signature = Signature::fileName(archive);
    JobFiles job{{versionFile, archive, signature}};
    status.setStep1(QStringLiteral("Exe upload running..."));
    if (status.rows.caption)
        status.rows.caption({});
    try {
        QFile::remove(DataFolder::path(TransferNames::versionFileName(predecessor)));
        QSaveFile v(versionFile);
        if (!v.open(QIODevice::WriteOnly) || v.write(TransferNames::versionFileLine(versionCode)) < 0 || !v.commit())
            throw DbError(Volumes::writeFailure(versionFile, v.errorString()));
        Archive::write(archive, {programFile});
        if (Archive::entries(archive) != QStringList{QFileInfo(programFile).fileName()})
            throw DbError(QStringLiteral("%1 does not hold the program file after it was written.").arg(TransferNames::programArchive()));
        Signature::signFile(archive, TransferNames::programArchive(), versionCode, signature, secretKey);
    } catch (const DbError& e) {
        return failed(QStringLiteral("The program was not uploaded.\n%1").arg(e.message()));
    }

    status.setStep2(QStringLiteral("Exe upload running..."));
    status.setConnected(true);
    Ftp ftp(account);
    Outcome failure;
    const bool sent = putOrFail(ftp, archive, TransferNames::programArchive(), &failure, status)
        && putOrFail(ftp, signature, Signature::fileName(TransferNames::programArchive()), &failure, status)
        && putOrFail(ftp, versionFile, TransferNames::versionFileName(versionCode), &failure, status);
    if (sent) // there or not, the upload stands
        status.run(ftp, [&] { return ftp.remove(TransferNames::versionFileName(predecessor)); });
    status.setConnected(false);
    if (!sent)
        return failure;
    status.setStep1(QStringLiteral("Exe upload completed."));
    status.setStep2({});
    return {true, QStringLiteral("Upload completed...")};
}

FtpResult enterFolder(Ftp& ftp, const QString& folder)
{
    FtpResult r = ftp.cd(folder);
    if (!r && !r.noServer && ftp.makeFolder(folder))
        r = ftp.cd(folder);
    return r;
}

QStringList versionUploadFiles()
{
    // Signatures kept beside the scripts are not published themselves: each script is signed afresh.
    QStringList files = QDir(TransferNames::transferFolder(TransferNames::Folder::VerUpd)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    files.removeIf([](const QString& f) { return f.endsWith(QStringLiteral(".sig"), Qt::CaseInsensitive); });
    return files;
}

Outcome versionUpload(const QString& siteType, const QString& secretKey, const FtpAccount& account, const Status& status)
{
    if (const QString refusal = refusalAt(Job::VersionUpload, siteType); !refusal.isEmpty())
        return failed(refusal);
    if (secretKey.isEmpty())
        return failed(kNoSigningKey);
    const QDir folder(TransferNames::transferFolder(TransferNames::Folder::VerUpd));
    const QStringList files = versionUploadFiles();
    status.setStep1(QStringLiteral("Version update upload running..."));
    status.setStep2(QStringLiteral("Version update upload running..."));
    if (status.rows.caption)
        status.rows.caption({});
    if (!files.isEmpty()) {
        QTemporaryDir signatures(DataFolder::path(QStringLiteral("VerUpdSign-XXXXXX")));
        if (!signatures.isValid())
            return failed(QStringLiteral("The scripts were not uploaded: %1").arg(signatures.errorString()));
        status.setConnected(true);
        Ftp ftp(account);
        const QString remoteFolder = QString::fromLatin1(TransferNames::kVerUpdFolder);
        const FtpResult r = status.run(ftp, [&] { return enterFolder(ftp, remoteFolder); });
        if (!r) {
            status.setConnected(false);
            return failed(r.message(QStringLiteral("rcd")));
        }
        for (const QString& f : files) {
            status.setStep2(QStringLiteral("%1 upload running...").arg(f));
            const QString sig = QDir(signatures.path()).filePath(Signature::fileName(f));
            try {
                Signature::signFile(folder.filePath(f), f, Signature::scriptVersion(f), sig, secretKey);
            } catch (const DbError& e) {
                status.setConnected(false);
                return failed(QStringLiteral("%1 was not uploaded.\n%2").arg(f, e.message()));
            }
            Outcome failure;
            if (!putOrFail(ftp, folder.filePath(f), f, &failure, status)
                || !putOrFail(ftp, sig, Signature::fileName(f), &failure, status)) {
                status.setConnected(false);
                return failure;
            }
        }
        status.setConnected(false);
    }
    status.setStep1(QStringLiteral("Version update upload completed."));
    status.setStep2({});
    return {true, QStringLiteral("Upload completed.")};
}

Outcome masterDownload(Db& catalog, const MasterLoad::Site& site, const FtpAccount& account, qlonglong highestExtScheme,
                       const Status& status)
{
    if (const QString refusal = refusalAt(Job::MasterDownload, site.type); !refusal.isEmpty())
        return failed(refusal);
    status.setStep1(QStringLiteral("Intialize Session..."));
    const QString folder = DataFolder::path(TransferNames::folderName(TransferNames::Folder::Imp));
    const QString archive = DataFolder::path(TransferNames::masterArchive());
    const QString signature = Signature::fileName(archive);
    JobFiles job{{archive, signature}};
    try {
        emptyFolder(folder);
        for (const QString& f : {archive, signature})
            if (QFileInfo::exists(f) && !QFile::remove(f))
                throw DbError(QStringLiteral("The file %1 cannot be deleted.").arg(QDir::toNativeSeparators(f)));
    } catch (...) {
        return failed(exceptionMessage());
    }

    status.setStep1(QStringLiteral("Downloading Running..."));
    status.setConnected(true);
    Ftp ftp(account);
    FtpResult got = status.get(ftp, TransferNames::masterArchive(), archive, kMasterSetBytes);
    QString fetched = TransferNames::masterArchive();
    if (got) {
        fetched = Signature::fileName(TransferNames::masterArchive());
        got = status.get(ftp, fetched, signature, Signature::kMaxSignatureFile);
    }
    status.setConnected(false);
    if (!got)
        return failed(ftpFailure(QStringLiteral("%1 could not be downloaded.").arg(fetched), got, QStringLiteral("FtpGetFile")));
    // The head office's, and not older than the set loaded last, before anything is unpacked.
    MasterLoad::Options options{MasterLoad::Route::Online, highestExtScheme, {}};
    options.source = TransferNames::masterArchive();
    std::optional<JobRegistry> registry;
    try {
        registry.emplace();
        options.registry = registry->db;
        options.firmNo = session().firm.srNo;
        QString stamp;
        QString why = stampedRefusal(archive, TransferNames::masterArchive(), signature, Signature::publicKey(), site.firm, stamp);
        if (why.isEmpty())
            why = MasterLoad::setStampRefusal(catalog, TransferNames::masterArchive(), stamp, options);
        if (!why.isEmpty())
            return failed(QStringLiteral("The masters were not imported; nothing was changed.\n%1").arg(why));
        options.setStamp = stamp;
        Archive::extract(archive, folder, kMasterSetBytes, kMasterSetRatio);
    } catch (...) {
        return failed(QStringLiteral("%1 could not be extracted.\n%2").arg(TransferNames::masterArchive(), exceptionMessage()));
    }
    QFile::remove(archive);
    status.setStep1(QStringLiteral("Downloading Completed..."));
    status.setStep2(QStringLiteral("Import Running..."));
    Outcome out = loadChecked(catalog, site, folder, options, status);
    if (!out.ok && status.isCancelled()) {
        try {
            emptyFolder(folder); // a cancelled job leaves nothing of the set behind
        } catch (...) {
            out.message += QLatin1Char('\n') + exceptionMessage();
        }
    }
    return out;
}

ExtSchemeOutcome extSchemeDownload(Db& catalog, const MasterLoad::Site& site, const FtpAccount& account,
                                   qlonglong highestExtScheme, const Status& status)
{
    ExtSchemeOutcome out;
    const QString nothing = QStringLiteral("Nothing to importing.");
    if (!refusalAt(Job::ExtSchemeDownload, site.type).isEmpty()) {
        out.error = refusalAt(Job::ExtSchemeDownload, site.type);
        return out;
    }
    // Extra schemes are made for "DDIS" depots only: any other site takes none.
    if (siteTypeOf(site.type) != u"DDIS") {
        status.setFilesCaption(nothing);
        return out;
    }
    status.setConnected(true);
    Ftp ftp(account);
    QStringList names;
    const FtpResult r = status.run(ftp, [&] {
        FtpResult listed = ftp.cd(QString::fromLatin1(TransferNames::kExtSchemeFolder));
        return listed ? ftp.list(&names) : listed;
    });
    if (!r) {
        status.setConnected(false);
        out.error = ftpFailure(QStringLiteral("The extra schemes on the account could not be listed."), r, QStringLiteral("DIR"));
        return out;
    }
    // Each file's signature lies beside it, "<file>.sig".
    for (const QString& n : names)
        if (TransferNames::isExtSchemeFor(n, site.code.trimmed()) && !n.endsWith(QStringLiteral(".sig"), Qt::CaseInsensitive))
            out.listed.append(n);
    if (out.listed.isEmpty()) {
        status.setConnected(false);
        status.setFilesCaption(nothing);
        return out;
    }

    status.setStep1(QStringLiteral("Upgradation running..."));
    const QDir folder(TransferNames::transferFolder(TransferNames::Folder::DnExtScheme));
    status.setFilesRange(int(out.listed.size()));
    int done = 0;
    for (const QString& name : out.listed) {
        status.setFilesCaption(kTotalImporting);
        const QString local = folder.filePath(name);
        const QString localSig = folder.filePath(Signature::fileName(name));
        JobFiles fetched{{local, localSig}};
        FtpResult got = status.get(ftp, name, local, kExtSchemeBytes);
        if (got)
            got = status.get(ftp, Signature::fileName(name), localSig, Signature::kMaxSignatureFile);
        if (got.cancelled) {
            out.failures.append(name + QStringLiteral(": ") + got.reason);
            break;
        }
        if (!got) {
            out.failures.append(name + QStringLiteral(": ") + got.message(QStringLiteral("FtpGetFile")));
        } else {
            try {
                // Loaded only when the head office signed it under this name: nothing else is read.
                Signature::Manifest m;
                QString why = Signature::refusal(local, name, localSig, Signature::publicKey(), &m);
                if (why.isEmpty())
                    why = subjectRefusal(name, m.subject, site.firm);
                if (!why.isEmpty())
                    throw DbError(why);
                MasterLoad::Options options{MasterLoad::Route::Online, highestExtScheme, {}};
                options.checked.insert(QStringLiteral("ExtScheme.xml"), m);
                MasterLoad::loadFile(catalog, site, local, name, status.rows, options);
                const FtpResult gone = status.run(ftp, [&] {
                    const FtpResult removed = ftp.remove(name);
                    if (removed)
                        ftp.remove(Signature::fileName(name)); // there or not, the file is loaded and gone
                    return removed;
                });
                if (gone) {
                    out.loaded.append(name);
                } else {
                    out.notDeleted.append(name + QStringLiteral(": ") + gone.message(QStringLiteral("FtpDeleteFile")));
                }
            } catch (...) {
                out.failures.append(name + QStringLiteral(": ") + exceptionMessage());
            }
        }
        status.setFilesPosition(++done);
    }
    status.setConnected(false);
    return out;
}

namespace {
// Opens a file of a set's folder for reading only when it is a plain file, judged on the file actually
// opened (a link is followed to it): opened without waiting, as a pipe's open would wait for a writer
// for good, then looked at; anything else is refused by name.
void openPlainFile(QFile& in, const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw DbError(QStringLiteral("%1 cannot be read: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw DbError(QStringLiteral("%1 is not a plain file (a pipe, a device or a folder, or a link to one): a set is read "
                                     "only from plain files. Nothing was imported.")
                          .arg(shown));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw DbError(QStringLiteral("%1 cannot be read: %2").arg(shown, in.errorString()));
    }
#else
    in.setFileName(path);
    if (!QFileInfo(path).isFile() || !in.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("%1 cannot be read as a plain file.").arg(shown));
#endif
}

// The folder an import copies its set into, "TRXFolderImp-" and six letters or digits in the data
// folder, holds this lock file (LockFile), held for as long as the import runs: a copy whose lock no
// live process holds was left by an import that was killed.
const QString kCopyStart = QStringLiteral("TRXFolderImp-");
const QString kCopyLock = QStringLiteral("TRXFolderImp.lock");

// Clears the copies earlier imports left when they were killed: a folder of the copies' name that
// holds the copy's lock file, which no running import holds, and nothing but files of a set and their
// signatures. Anything else in the data folder is left alone; a copy that cannot be cleared stays.
void clearKilledCopies()
{
    static const QRegularExpression copyName(QStringLiteral("^TRXFolderImp-[A-Za-z0-9]{6}$"));
    static const QRegularExpression lockBeingWritten(QStringLiteral("^") + QRegularExpression::escape(kCopyLock)
                                                     + QStringLiteral("\\.[0-9]+-[0-9a-f]{8}\\.new$"));
    QStringList setNames;
    for (const QString& f : MasterLoad::setFiles())
        setNames << f.toLower() << Signature::fileName(f).toLower();
    const QDir data(DataFolder::root());
    for (const QFileInfo& copy : data.entryInfoList({kCopyStart + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (copy.isSymLink() || !copyName.match(copy.fileName()).hasMatch())
            continue;
        const QDir dir(copy.absoluteFilePath());
        const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The lock file's own: it, and one its taking was writing when the import was killed.
        const auto lockFile = [](const QString& name) { return name == kCopyLock || lockBeingWritten.match(name).hasMatch(); };
        const bool proven = std::all_of(entries.begin(), entries.end(), [&](const QFileInfo& e) {
            return !e.isSymLink() && e.isFile() && (lockFile(e.fileName()) || setNames.contains(e.fileName().toLower()));
        }) && std::any_of(entries.begin(), entries.end(), [](const QFileInfo& e) { return e.fileName() == kCopyLock; });
        if (!proven)
            continue;
        {
            LockFile held(dir.filePath(kCopyLock));
            try {
                if (!held.take(nullptr))
                    continue; // a running import's
            } catch (const DbError&) {
                continue; // cannot be written here: it stays
            }
            for (const QFileInfo& e : entries)
                if (e.fileName() != kCopyLock)
                    QFile::remove(e.absoluteFilePath());
        } // the lock file goes with the lock
        QDir().rmdir(dir.path());
    }
}

// Copies the set's files found in `from` (names in any letter case) and their signatures into `to`,
// under their names there, in all no more than a set's bound: a file that would pass it stops the
// copy before it is held, named. A file the folder lacks is not copied (the check of the copy names it).
void copySet(const QString& from, const QString& to, const Status& status)
{
    const QDir source(from), target(to);
    qint64 room = kMasterSetBytes;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // The folder is read once for all the set's names (it may hold many other files); pipes and
    // devices are listed too, to be refused by name below.
    QSet<QString> wanted;
    for (const QString& file : MasterLoad::setFiles())
        wanted << file.toLower() << Signature::fileName(file).toLower();
    QHash<QString, QStringList> found; // by the name in small letters, as the folder spells it
    for (QDirIterator it(from, QDir::Files | QDir::System); it.hasNext();) {
        it.next();
        if (const QString name = it.fileName(); wanted.contains(name.toLower()))
            found[name.toLower()].append(name);
    }
    for (const QString& file : MasterLoad::setFiles()) {
        QStringList names = found.value(file.toLower());
        names.sort();
        QStringList signatures = found.value(Signature::fileName(file).toLower());
        signatures.sort();
        names += signatures;
        for (const QString& name : names) {
            status.stopIfCancelled();
            QFile in;
            QFile out(target.filePath(name));
            openPlainFile(in, source.filePath(name));
            if (!out.open(QIODevice::WriteOnly))
                throw DbError(Volumes::writeFailure(out.fileName(), out.errorString()));
            for (;;) {
                const qint64 n = in.read(chunk.data(), chunk.size());
                if (n < 0)
                    throw DbError(QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(in.fileName()), in.errorString()));
                if (n == 0)
                    break;
                room -= n;
                if (room < 0)
                    throw DbError(QStringLiteral("The set in %1 holds more than the %2 MB a master set may hold (at %3).")
                                      .arg(QDir::toNativeSeparators(from))
                                      .arg(kMasterSetBytes >> 20)
                                      .arg(name));
                if (out.write(chunk.constData(), n) != n)
                    throw DbError(Volumes::writeFailure(out.fileName(), out.errorString(), n));
                status.stopIfCancelled();
            }
        }
    }
}
} // namespace

Outcome importFromFolder(Db& catalog, const MasterLoad::Site& site, const QString& folder, qlonglong highestExtScheme,
                         const Status& status)
{
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return failed(QString::fromLatin1(kFileNotFound) + QLatin1Char('\n') + QDir::toNativeSeparators(folder), true);
    // A folder may change while it is read (a shared folder, a stick): the set is copied into the
    // job's own folder first, and that copy is checked and loaded, so the bytes loaded are those checked.
    clearKilledCopies();
    QTemporaryDir copy(DataFolder::path(kCopyStart + QStringLiteral("XXXXXX")));
    LockFile inUse(QDir(copy.path()).filePath(kCopyLock));
    MasterLoad::Options options{MasterLoad::Route::Folder, highestExtScheme};
    options.source = QDir::toNativeSeparators(QDir::cleanPath(folder));
    std::optional<JobRegistry> registry;
    try {
        if (!copy.isValid())
            throw DbError(QStringLiteral("The job's folder cannot be made: %1").arg(copy.errorString()));
        if (QString holder; !inUse.take(&holder))
            throw DbError(QStringLiteral("The job's folder %1 is held by %2.").arg(QDir::toNativeSeparators(copy.path()), holder));
        copySet(QDir::cleanPath(folder), copy.path(), status);
        registry.emplace();
        options.registry = registry->db;
        options.firmNo = session().firm.srNo;
    } catch (...) {
        return failed(QStringLiteral("The masters were not imported; nothing was changed.\n%1").arg(exceptionMessage()));
    }
    return loadChecked(catalog, site, copy.path(), options, status);
}

Outcome exportToFolder(Db& catalog, const QString& folder, const QString& secretKey, const Status& status)
{
    const QString base = QDir::cleanPath(folder);
    if (folder.trimmed().isEmpty() || !QFileInfo(base).isDir())
        return failed(QStringLiteral("Please select a folder."));
    if (secretKey.isEmpty())
        return failed(QStringLiteral("No signing key is set in this workstation's settings: nothing was exported."));
    const QString target = QDir(base).filePath(QStringLiteral("Export"));
    try {
        const QString stamp = exportStamp(catalog.serverNowUtc());
        remakeFolder(target);
        MasterLoad::writeSet(catalog, target, status.rows);
        MasterLoad::checkSet(catalog, target);
        signSet(target, stamp, secretKey, session().firm.firmName);
        if (status.rows.caption)
            status.rows.caption(QStringLiteral("Exporting Completed..."));
        packFolder(target, QDir(base).filePath(QStringLiteral("Export.zip")));
    } catch (...) {
        return failed(QStringLiteral("The masters were not exported.\n%1").arg(exceptionMessage()));
    }
    QStringList lines;
    for (const QString& file : MasterLoad::setFiles()) {
        const QString table = QFileInfo(file).completeBaseName();
        if (table == u"ExtScheme")
            lines.append(QStringLiteral("Export of Extra Scheme Complete."));
        else if (table == u"MSys")
            lines.append(QStringLiteral("Export of System file complete."));
        else
            lines.append(QStringLiteral("Export of %1 Complete.").arg(table));
    }
    return {true, lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nExport on Drive/Folder ") + QDir::toNativeSeparators(target)};
}

} // namespace tarex::TransferJobs
