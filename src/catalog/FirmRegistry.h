#pragma once
#include "catalog/NameRule.h"
#include "catalog/Session.h"
#include "platform/Db.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace tarex {

// Opens (creating when missing) the workstation's registry DRVIN.db and makes sure its tables exist.
std::unique_ptr<Db> openRegistry();
void ensureRegistrySchema(Db& registry);
// The text of a script built into the program (":/sql/registry.sql", ":/sql/catalog.sql").
QString builtInScript(const QString& resource);

// The REGFIRM schema ladder: at most one step per start (adding LstFAdd, when missing, does not count
// as that step). Each step runs in one transaction and records its new number only when all of its
// statements succeeded.
struct LadderResult {
    int from = -1;    // LstFAdd before this start (-1: the column was missing)
    int to = -1;      // LstFAdd after this start
    QString error;    // the failing step's message, empty when all went well
};
LadderResult patchFirmRegistry(Db& registry);
constexpr int kFirmRegistryTopStep = 5;

// The default firm: the first REGFIRM row (by SrNo) whose FAct ends in "Y"; the condition that marks it.
inline const QString kDefaultFirmWhere = QStringLiteral("substr(FAct, length(FAct), 1) = 'Y'");
std::optional<Firm> defaultFirm(Db& registry);
bool anyFirmRegistered(Db& registry);
// A firm's name is never blank (blankName: nothing but blanks and characters that show nothing): it
// names the firm every signed set the site loads must be made for.
inline constexpr const char* kFirmNameNeeded = "Please enter the firm name.";
// Why a firm's name cannot be stored, "" when it can: blank (kFirmNameNeeded), or holding a character
// that is not drawn as one of its own, by the rule of user IDs (hiddenCharacterRefusal): a
// bidirectional control would draw "SBAL MEHC AVON" as "NOVA CHEM LABS" in a list and turn the
// caption built from the name. Every route that stores a firm's name asks it.
QString firmNameRefusal(const QString& name);
// A firm's name as a signature carries it: in Unicode's composed form (NFC), its blanks evened out.
QString firmNameForm(const QString& name);
// Whether two names are of one firm (a signed set and the site's firm, a catalog's recorded firm and
// the one typed at a first run): namesMatch, the one rule for names as they read.
bool sameFirmName(const QString& a, const QString& b);

struct YearEntry {
    QString years;
    int fsrNo = -999;
    QString catalog;
};
QList<YearEntry> firmYears(Db& registry, int srNo); // ordered by Years

// Firm list rows as RegForm shows them (ordered by CAA).
struct FirmListRow {
    int srNo = 0;
    QString siteCode, firmName, fact;
};
QList<FirmListRow> firmList(Db& registry);
// Makes the given firm the only default: every row's FAct becomes its first character and "Y" or "N".
void chooseDefaultFirm(Db& registry, const QList<FirmListRow>& rows, int chosenSrNo);

// Program version, the registry's ExeVer form ("1.002.005") and the gate.
QString versionDigits(const QString& text);
QString runningVersionText(); // major.minor(00#).revision(00#)
QString runningVersionPlain(); // major.minor.revision
enum class VersionGate { ProgramOlder, Same, ProgramNewer };
VersionGate compareVersions(const QString& storedExeVer, const QString& runningText);
// Applies the gate for the firm: writes ExeVer when the program is newer.
VersionGate applyVersionGate(Db& registry, const Firm& firm, const QString& runningText = runningVersionText());

} // namespace tarex
