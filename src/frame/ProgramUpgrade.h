#pragma once
#include "platform/Ftp.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace tarex {

// The About box's upgrade without its window: what the FTP account offers this workstation (a newer
// program build, update scripts of its family it has not fetched), and the fetch that installs only
// what the head office signed.
namespace ProgramUpgrade {

// The program file an upgrade replaces and the head office publishes: the running program unless a
// stand-in is set ("" puts the running program back).
QString programFile();
void setProgramFile(const QString& path);
// The version code the account's builds are compared with: the running program's unless a stand-in
// is set ("" puts the running program's back).
QString runningCode();
void setRunningCode(const QString& code);

// The scripts the About box offers: "VerP" at a plant, "VerD" at a "DDIS" depot, none elsewhere (a
// "DDIC" or "DDIG" depot takes its scripts into its folder by other means).
QString offeredFamily(const QString& siteType);

struct Offer {
    QString tag;         // "E" a newer build, "V" scripts, "EV" both, "" nothing
    QStringList scripts; // script files to fetch, sorted by name
    bool build() const { return tag.contains(QLatin1Char('E')); }
    bool anything() const { return !tag.isEmpty(); }
};

// The offer from the two listings: a name of the top folder ending in "TXT" whose number (characters
// 7 to 16) is above the running version code offers the build; a name of the account's VerUpd folder
// that is a script of the site's family and missing (in any letter case) from the local scripts is
// offered for fetching.
Offer offerFrom(const QStringList& topNames, const QStringList& verUpdNames, const QString& runningCode,
                const QString& siteType, const QStringList& localScripts);

// The offer read from the account; `error` tells why the account could not be read (what was read
// before the failure still stands).
struct LookUp {
    Offer offer;
    QString error;
};
LookUp lookUp(Ftp& ftp, const QString& runningCode, const QString& siteType, const QString& localVerUpdFolder);

// Where a fetch installs: the running program file (replaced), the folder the login applies scripts
// from, the server's date (the kept program's name), the key the files must be signed with and the
// running build's version code (a build is installed only when it is signed for a newer one).
struct Target {
    QString programFile;
    QString verUpdFolder;
    QDate serverDate;
    QString publicKey;
    QString runningCode;
};

// The path the replaced program file is kept under, in its folder: its name with the date "ddMMyyyy" before the
// extension ("TarexERP.exe", 05/07/2014 gives "TarexERP05072014.exe"); when that name is taken, "-2",
// "-3" ... follows the date.
QString keptProgramName(const QString& programFile, const QDate& date, const std::function<bool(const QString&)>& taken);

struct Fetched {
    bool programReplaced = false;
    QString keptAs;             // the old program file's new path
    QStringList scriptsApplied; // moved into the scripts folder, in number order
    QStringList problems;       // what was not installed, and why
    bool applied() const { return programReplaced || !scriptsApplied.isEmpty(); }
};

// The program build (an "E" offer): the archive and its signature fetched into a staging folder
// beside the program file, verified (signed as the program archive, for a build newer than the
// running one), extracted and checked to hold a file of the program file's name;
// then the program file is renamed to its kept name and the new one renamed into place. Any failure
// leaves, or puts back, the old program file. The scripts (a "V" offer): each fetched with its
// signature, verified (signed for its own name and number) and moved with its signature into the
// scripts folder in number order, up to the first that fails.
Fetched fetch(Ftp& ftp, const Offer& offer, const Target& target, const std::function<void(const QString&)>& step = {});

} // namespace ProgramUpgrade

} // namespace tarex
