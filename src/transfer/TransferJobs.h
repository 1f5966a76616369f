#pragma once
#include "platform/Db.h"
#include "platform/Ftp.h"
#include "transfer/MasterLoad.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace tarex {

// The jobs of the update wizard and the folder wizard, without their windows: the head office
// publishes its masters on the FTP account; a site takes them, and its extra schemes, from there or
// from a folder. Every job reports its steps through a Status and tells how it ended in its outcome.
namespace TransferJobs {

// The jobs of the update wizard, one per button.
enum class Job { MasterUpload, VersionUpload, ProgramUpload, MasterDownload, ExtSchemeDownload, BackupUpload };

bool isHeadOffice(const QString& siteType);
bool isHeadOfficeJob(Job job);
// Whether the job's button stands at a site of the type: the uploads at the head office only, the
// downloads and the backup upload everywhere else but the extra schemes not at a plant.
bool shownAt(Job job, const QString& siteType);
// Why the job does not run at a site of the type, "" when it does: a site's job at the head office
// would load the head office's masters over themselves, a head-office job at a site would replace the
// set every site takes.
QString refusalAt(Job job, const QString& siteType);
inline constexpr const char* kNotForHeadOffice = "It is not for HO Module";
inline constexpr const char* kOnlyForHeadOffice = "It is only for HO Module";
inline constexpr const char* kFileNotFound = "File not Found!...";

// What a job shows while it runs: the two step labels, the connection lamp, the bar over files with
// its label, and the bar over rows with the label of the table (MasterLoad's progress).
struct Status {
    std::function<void(const QString&)> step1, step2;
    std::function<void(bool)> connected;
    std::function<void(int)> filesRange, filesPosition;
    std::function<void(const QString&)> filesCaption;
    MasterLoad::Progress rows;
    // Whether the user asked the job to stop (the progress box's Cancel): a download stops within a
    // second and keeps nothing, a load is rolled back.
    std::function<bool()> cancelled;
    // How a command of the account runs (a login, a change of folder, a listing, a download, an
    // upload, a deletion): the window's runs it off the window's thread with its progress and Cancel
    // in the progress box; none runs it here, heeding `cancelled`.
    FtpRunner transfer;

    void setStep1(const QString& t) const { if (step1) step1(t); }
    void setStep2(const QString& t) const { if (step2) step2(t); }
    void setConnected(bool on) const { if (connected) connected(on); }
    void setFilesRange(int n) const { if (filesRange) filesRange(n); }
    void setFilesPosition(int n) const { if (filesPosition) filesPosition(n); }
    void setFilesCaption(const QString& t) const { if (filesCaption) filesCaption(t); }
    bool isCancelled() const { return cancelled && cancelled(); }
    // Throws DbError (kCancelled) once the user asked the job to stop.
    void stopIfCancelled() const;
    // Every command a job sends to the account goes through `transfer`.
    FtpResult run(Ftp& ftp, const std::function<FtpResult()>& command) const;
    // A file fetched from the account into `local` (at most `bound` bytes).
    FtpResult get(Ftp& ftp, const QString& remote, const QString& local, qint64 bound) const;
    FtpResult put(Ftp& ftp, const QString& local, const QString& remote) const;
};
inline constexpr const char* kCancelled = "The job was cancelled.";

struct Outcome {
    bool ok = false;
    QString message;          // the closing message on success, else why the job stopped
    bool filesMissing = false; // a set lacked files: nothing was loaded
};

// The master set is signed as the head office exports it: each of its 28 files has its signature
// "<file>.sig" beside it (Signature), made for the file's name with the set's time of export as its
// version, and the archive TRXExp.zip on the account has its own, TRXExp.zip.sig. A site loads a set
// only when the archive's signature (online, before it is unpacked) and every file's verify with the
// public key of its settings, all name one time of export and the site's firm, and that time is not
// more than a day ahead of the site's clock nor before the export of the set it loaded last (kept in
// the catalog with the masters, and for the firm in the workstation's registry).
//
// The firm a signed file is made for as its signature names it: the registered name in Unicode's
// composed form (NFC), blanks evened out.
QString firmSubject(const QString& firm);
// Why a file whose signature names `subject` may not load at a site of the firm, "" when it may: a
// file signed for another firm (the names compared as namesMatch compares them), or for none or a
// blank name (whatever the site's firm is called), is refused, both names given.
QString subjectRefusal(const QString& name, const QString& subject, const QString& firm);

// The time of export as the signatures carry it: yyyyMMddHHmmss, UTC.
QString exportStamp(const QDateTime& at);
// The time a stamp names (Qt::UTC); invalid when the text is not a stamp.
QDateTime exportStampTime(const QString& stamp);
bool isExportStamp(const QString& stamp);
// Signs the set's 28 files in the folder for the export time. DbError when a file is missing or
// cannot be signed.
// Every signature names the firm the set is made for (its registered name), which a site must share.
void signSet(const QString& folder, const QString& stamp, const QString& secretKey, const QString& firm = {});
// Why the folder's set is not one the head office signed, "" when it is; `stamp` receives its time
// of export. Names the file and the reason: no signature, another key, a file changed after it was
// signed or named otherwise, files of two exports, a set made for another firm than `firm`.
// `checked`, when given, receives what each file's signature names, by the set's file name, for the
// load to hold the bytes it reads against (MasterLoad::Options::checked).
QString setRefusal(const QString& folder, const QString& publicKey, QString* stamp, const QString& firm = {},
                   QHash<QString, Signature::Manifest>* checked = nullptr);

// Goes into a folder below the account's top folder, made first when it is missing.
FtpResult enterFolder(Ftp& ftp, const QString& folder);

// The site of the logged-in firm.
MasterLoad::Site loggedInSite();

// Head office: the set is written into TRXExp (made afresh) and checked as the sites would load it
// (a set they would refuse stops the job, naming file, row and reason, before anything is packed),
// signed with the head office's key for the time of export (the server's clock), packed into
// TRXExp.zip in the data folder (written afresh and read back) and the archive signed; the archive,
// then its signature, put on the account's top folder in place of the earlier ones. Nothing is
// exported without a signing key. "Upload completed..." only once the account took both.
Outcome masterUpload(Db& catalog, const QString& siteType, const QString& secretKey, const FtpAccount& account,
                     const Status& status);

// Head office: publishes the running build. ExeVer<code>.txt is written for the build's own version,
// the program file zipped as TarexERP.zip and signed with the head office's key for that version code; the archive and its
// signature go up before the version file (no site sees a version without its archive), then the
// predecessor version file is deleted from the account. Nothing is uploaded without a signing key.
// "Upload completed..." once all three are on the account; a failed put ends the job with
// "FtpPutFile Err: <reason>".
Outcome programUpload(const QString& siteType, const QString& programFile, const QString& versionCode,
                      const QString& secretKey, const FtpAccount& account, const Status& status);

// Head office: every file of the VerUpd folder (but signatures kept there), signed for its name and
// the number its name gives a script, put with its signature ("<f>.sig") into the account's VerUpd
// folder (made when missing), in name order. "Upload completed." at the end (an
// empty folder sends nothing); a failed put ends the job with "FtpPutFile Err: <reason>".
// The files the version update upload publishes, in name order.
QStringList versionUploadFiles();
Outcome versionUpload(const QString& siteType, const QString& secretKey, const FtpAccount& account, const Status& status);

// A site: TRXImp is emptied, TRXExp.zip and its signature fetched from the account, the signature
// verified and the set's time of export checked against the last set loaded, the archive extracted
// into TRXImp (bounded in bytes and in ratio to its size) and deleted, the 28 files and their
// signatures checked and the set loaded all or nothing (with the openings at a "DDIS" site).
// "Importing Completed..." on success; a fetch, a signature, an older set, an extraction or a load
// that fails, and a missing file, each stop the job with their reason, nothing loaded.
Outcome masterDownload(Db& catalog, const MasterLoad::Site& site, const FtpAccount& account, qlonglong highestExtScheme,
                       const Status& status);

// What the extra-scheme download came to.
struct ExtSchemeOutcome {
    QString error;        // the account could not be listed: nothing was fetched
    QStringList listed;   // the site's files on the account, in listing order
    QStringList loaded;   // loaded and deleted from the account
    QStringList failures; // "<file>: <reason>" for each file fetched or loaded in vain (it stays on the account)
    QStringList notDeleted; // loaded, but the account kept it: "<file>: <reason>"
    // "Importing Completed..." when the site had files, "No file available for importing." when not.
    QString closingText() const;
};
// A "DDIS" site: the account's ExtScheme files named for its code, each fetched into TRXDNExtScheme
// with its signature "<file>.sig", loaded on its own only when the head office signed it under that
// name (rows above the highest extra-scheme number the window read) and only then deleted from the
// account with its signature; the local copies go either way. Another site type lists nothing.
ExtSchemeOutcome extSchemeDownload(Db& catalog, const MasterLoad::Site& site, const FtpAccount& account,
                                   qlonglong highestExtScheme, const Status& status);

// The folder wizard's import: the 28 files and their signatures copied into the job's own folder
// (bounded as the online set), that copy checked as the online set's (older, future and other firms'
// sets refused, the folder named) and loaded all or nothing by the folder's rules
// (MasterLoad::Route::Folder), with the openings at a "DDIS" site.
Outcome importFromFolder(Db& catalog, const MasterLoad::Site& site, const QString& folder, qlonglong highestExtScheme,
                         const Status& status);

// The folder wizard's export: the set into "<folder>/Export" (made afresh), checked and signed as the
// upload's (nothing without a signing key), packed into "<folder>/Export.zip" beside it. The message
// is one summary line per file, a line break and "Export on Drive/Folder <folder>/Export".
Outcome exportToFolder(Db& catalog, const QString& folder, const QString& secretKey, const Status& status);

} // namespace TransferJobs

} // namespace tarex
