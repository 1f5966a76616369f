#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

namespace tarex {

// The names that tie head office and sites together on the FTP account and in the data folder's
// transfer folders. All are pure functions of their arguments, apart from transferFolder().
namespace TransferNames {

// Remote layout: folders below the account's top folder and the names kept in the top folder.
inline constexpr const char* kVerUpdFolder = "VerUpd";
inline constexpr const char* kExtSchemeFolder = "ExtScheme";
QString masterArchive();   // "TRXExp.zip"
QString programArchive();  // "TarexERP.zip"

// The archive name of a stem: archives are zip files, so "TRXExp" gives "TRXExp.zip".
QString archiveName(const QString& stem);

// Version code: the major number, then the minor and the revision each formatted "00#" (a larger
// number keeps all its digits). Empty when a part is negative.
QString versionCode(int major, int minor, int revision);
// The code of a file version "major.minor.build.revision" (the build is not used); empty when the
// text is not four whole numbers separated by dots.
QString versionCodeOf(const QString& fileVersion);
// The numeric predecessor of a code (the code read as a number, less one); empty for a code that is
// not a positive number.
QString predecessorCode(const QString& code);
// "ExeVer<code>.txt" and its one line "File Ver : <code>" CR LF.
QString versionFileName(const QString& code);
QByteArray versionFileLine(const QString& code);
// The number in characters 7 to 16 of a listed name, read from their leading digits (0 when none).
qlonglong listedVersionNumber(const QString& name);
// Whether a listed name of the top folder is taken as a version file (its name ends in "TXT", any
// case, and it is a plain file name).
bool isVersionFileName(const QString& name);

// Monthly backup archive stem: year code, site code, the month of `serverDate` as two digits.
QString monthlyArchiveStem(const QString& yearCode, const QString& siteCode, const QDate& serverDate);

// A text made fit to stand in a file name: each character no file system takes in a name (/ \ : * ? " < >
// | and control characters) becomes "_", everything else (blanks included) stays. "A/B " gives "A_B ".
QString fileNameSafe(const QString& text);
// The head office's backup of a site's catalog: "HO-BK-", the first four characters of the firm's
// name made safe, "-", the site code, "-", the year code, ".BAK" ("Sun Pharma", "001", "1516" gives
// "HO-BK-Sun -001-1516.BAK").
QString headOfficeBackupName(const QString& firmName, const QString& siteCode, const QString& yearCode);

// Update scripts: "VerP" for plant and "DDIC" sites, "VerD" for "DDIS" and "DDIG" sites, empty for
// any other site type; a script's stem is the family and four digits, its file name the stem and
// ".sql".
QString scriptFamily(const QString& siteType);
QString scriptStem(const QString& family, int number);
// Whether a listed name is an update script of the family ("VerP" or "VerD", letters in any case).
bool isScriptName(const QString& name, const QString& family);

// Whether a listed extra-scheme file is meant for the site: its first three characters are the site
// code, and it is a plain file name.
bool isExtSchemeFor(const QString& name, const QString& siteCode);

// A plain file name: not empty, no folder part (neither "/" nor "\"), not "." or "..", no control
// character. Only such names ever become local file names.
bool isPlainFileName(const QString& name);

// Transfer folders of the data folder.
enum class Folder { Exp, Imp, Backup, DnExtScheme, UpExtScheme, VerUpd };
QString folderName(Folder f); // "TRXExp", "TRXImp", "TRXBackup", "TRXDNExtScheme", "TRXUPExtScheme", "VerUpd"
// The folder's path in the data folder, created (owner-only, as everything there) when missing.
QString transferFolder(Folder f);

} // namespace TransferNames

} // namespace tarex
