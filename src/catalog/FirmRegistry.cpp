/*
 * Keeps the workstation's registry of firms: opens its SQLite file and brings the schema up, reads
 * firms and their years, and weighs the running program's version against the one stored for a
 * firm. openRegistry runs ensureRegistrySchema at every opening; patchFirmRegistry is a separate
 * ladder that needs REGFIRM to be there already. The default firm is held only as the last letter
 * of FAct, written by chooseDefaultFirm and read by defaultFirm, whose Firm then carries the
 * ExeVer that applyVersionGate compares and renews.
 */
#include "catalog/FirmRegistry.h"
#include "platform/DataFolder.h"

#include <QFile>

namespace tarex {

namespace {
// Rows are looked up by lower-case column names, so callers may keep the schema's spelling. A
// missing or null column gives an empty string.
QString text(const QVariantMap& r, const char* col) { return r.value(QString::fromLatin1(col).toLower()).toString(); }

// The check makes a step repeatable: adding a column that is already there is an SQL error and
// would stop the step at every start.
void addColumnIfMissing(Db& db, const QString& table, const QString& column, const QString& definition)
{
    if (!db.hasColumn(table, column))
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, definition));
}

// There is no WHERE: each firm's row gets the number, which is why patchFirmRegistry may read it
// from one row.
void setStep(Db& db, int step) { db.exec(QStringLiteral("UPDATE REGFIRM SET LstFAdd = ?"), {step}); }

// The ladder's steps, each moving LstFAdd from its index to index + 1.
void runStep(Db& db, int step)
{
    switch (step) {
    case 0:
        addColumnIfMissing(db, QStringLiteral("REGFIRM"), QStringLiteral("LBTF"), QStringLiteral("INTEGER DEFAULT 0"));
        addColumnIfMissing(db, QStringLiteral("REGFIRM"), QStringLiteral("LBTFP"), QStringLiteral("NUMERIC DEFAULT 0"));
        db.exec(QStringLiteral("UPDATE REGFIRM SET LBTFP = 0"));
        break;
    case 1:
        addColumnIfMissing(db, QStringLiteral("REGFIRM"), QStringLiteral("OutStandChk"), QStringLiteral("INTEGER DEFAULT 0"));
        break;
    case 2:
        // MOB widened to 50 characters: registry text columns carry no width, nothing to change.
        break;
    case 3:
        // The server password column. No password is written into it: the catalog server's password
        // comes from its password file, and the default lives in the owner-only settings.
        addColumnIfMissing(db, QStringLiteral("REGFIRM"), QStringLiteral("PWD"), QStringLiteral("TEXT"));
        break;
    case 4:
        addColumnIfMissing(db, QStringLiteral("REGFIRM"), QStringLiteral("AutoBackUp"), QStringLiteral("TEXT DEFAULT '1'"));
        db.exec(QStringLiteral("UPDATE REGFIRM SET AutoBackUp = '1'"));
        break;
    default:
        break;
    }
    // Runs for the empty steps too, since a step that kept its number would be chosen again at the
    // next start and hold up the ones after it.
    setStep(db, step + 1);
}
} // namespace

QString builtInScript(const QString& resource)
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("The built-in script %1 is missing.").arg(resource));
    return QString::fromUtf8(f.readAll());
}

void ensureRegistrySchema(Db& registry)
{
    Transaction t(registry);
    // Runs at each opening, so the script must stand being run on a registry that already has its
    // tables. It comes first because the columns below need NEWCATALOG to exist.
    registry.execScript(builtInScript(QStringLiteral(":/sql/registry.sql")));
    // A registry of an earlier build noted a catalog being made by its name alone.
    addColumnIfMissing(registry, QStringLiteral("NEWCATALOG"), QStringLiteral("Working"), QStringLiteral("TEXT"));
    // The files an attempt at a catalog began to write (a close's head-office backup and its archive),
    // one a line: whoever removes the attempt removes them with it.
    addColumnIfMissing(registry, QStringLiteral("NEWCATALOG"), QStringLiteral("Files"), QStringLiteral("TEXT"));
    // The process that makes it (RunOwner): a note of a run still going is never settled by another.
    addColumnIfMissing(registry, QStringLiteral("NEWCATALOG"), QStringLiteral("Owner"), QStringLiteral("TEXT"));
    t.commit();
}

std::unique_ptr<Db> openRegistry()
{
    // Users, their rights and password hashes live here: the file is its owner's alone.
    const QString file = DataFolder::registryFile();
    DataFolder::ownerOnlyFile(file);
    auto db = Db::openSqliteFile(file);
    ensureRegistrySchema(*db);
    return db;
}

LadderResult patchFirmRegistry(Db& db)
{
    LadderResult r;
    int step = -1;
    try {
        const bool hadColumn = db.hasColumn(QStringLiteral("REGFIRM"), QStringLiteral("LstFAdd"));
        // The new column is committed by itself: if the step below then fails, the column and its
        // 0 remain and the next start tries step 0 again.
        if (!hadColumn) {
            Transaction t(db);
            db.exec(QStringLiteral("ALTER TABLE REGFIRM ADD COLUMN LstFAdd INTEGER"));
            setStep(db, 0);
            t.commit();
        }
        const QVariant first = db.scalar(QStringLiteral("SELECT LstFAdd FROM REGFIRM ORDER BY SrNo"));
        if (!first.isValid())
            return r; // no firm rows: nothing to upgrade
        // A null number counts as step 0. With 2 stored, runStep(2) runs and stores 3, giving from
        // 2 and to 3; a registry at 0 thus needs five starts to reach the top.
        step = first.isNull() ? 0 : first.toInt();
        r.from = hadColumn ? step : -1;
        r.to = step;
        if (step >= kFirmRegistryTopStep)
            return r;
        Transaction t(db);
        runStep(db, step);
        t.commit();
        r.to = step + 1;
    } catch (const DbError& e) {
        // step is still negative when the failure came before the number was read, so the message
        // names the column instead.
        r.error = QStringLiteral("The firm registry could not be upgraded (step %1): %2")
                      .arg(step < 0 ? QStringLiteral("LstFAdd") : QString::number(step), e.message());
    }
    return r;
}

static Firm firmFromRow(const QVariantMap& r)
{
    Firm f;
    f.srNo = r.value(QStringLiteral("srno")).toInt();
    f.fact = text(r, "FAct");
    f.siteCode = text(r, "CAA");
    f.firmName = text(r, "FirmName");
    f.server = text(r, "SVR");
    f.password = text(r, "PWD");
    f.siteType = text(r, "PartyType");
    f.divCd = text(r, "divcd");
    f.stateCd = text(r, "StateCD");
    f.add1 = text(r, "Add1");
    f.add2 = text(r, "Add2");
    f.city = text(r, "City");
    f.pin = text(r, "Pin");
    f.cstNo = text(r, "CstNo");
    f.dlNo1 = text(r, "DLNo1");
    f.dlNo2 = text(r, "DLNo2");
    f.dlNo3 = text(r, "DLNo3");
    // Empty lines are appended too, so that entry i - 1 is column Li whatever the row holds.
    for (int i = 1; i <= 8; ++i)
        f.lines.append(r.value(QStringLiteral("l%1").arg(i)).toString());
    const QVariant ab = r.value(QStringLiteral("autobackup"));
    f.autoBackUp = ab.isNull() ? QStringLiteral("1") : ab.toString();
    const QVariant ev = r.value(QStringLiteral("exever"));
    f.exeVer = ev.isNull() ? QStringLiteral("0") : ev.toString();
    return f;
}

std::optional<Firm> defaultFirm(Db& db)
{
    const auto rows = db.rows(QStringLiteral("SELECT * FROM REGFIRM WHERE %1 ORDER BY SrNo").arg(kDefaultFirmWhere));
    if (rows.isEmpty())
        return std::nullopt;
    return firmFromRow(rows.first());
}

QString firmNameForm(const QString& name) { return name.normalized(QString::NormalizationForm_C).simplified(); }

bool sameFirmName(const QString& a, const QString& b) { return namesMatch(a, b); }

QString firmNameRefusal(const QString& name)
{
    if (blankName(name))
        return QString::fromLatin1(kFirmNameNeeded);
    return hiddenCharacterRefusal(name, QStringLiteral("The firm's name"));
}

bool anyFirmRegistered(Db& db) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM REGFIRM")).toInt() > 0; }

QList<YearEntry> firmYears(Db& db, int srNo)
{
    QList<YearEntry> out;
    for (const auto& r : db.rows(QStringLiteral("SELECT FSrNo, Years, DBN FROM CYEAR WHERE FSrNo = ? ORDER BY Years"), {srNo})) {
        YearEntry y;
        y.years = r.value(QStringLiteral("years")).toString();
        const QVariant f = r.value(QStringLiteral("fsrno"));
        y.fsrNo = f.isNull() ? -999 : f.toInt();
        y.catalog = r.value(QStringLiteral("dbn")).toString();
        out.append(y);
    }
    return out;
}

QList<FirmListRow> firmList(Db& db)
{
    QList<FirmListRow> out;
    for (const auto& r : db.rows(QStringLiteral("SELECT SrNo, CAA, FirmName, FAct FROM REGFIRM ORDER BY CAA, SrNo")))
        out.append({r.value(QStringLiteral("srno")).toInt(), text(r, "CAA"), text(r, "FirmName"), text(r, "FAct")});
    return out;
}

void chooseDefaultFirm(Db& db, const QList<FirmListRow>& rows, int chosenSrNo)
{
    Transaction t(db);
    // Only the rows handed in are rewritten, so the list has to be the full one: a firm left out
    // could keep its "Y" beside the new default. For the chosen firm "AN" becomes "AY", for
    // another "AY" becomes "AN". A chosenSrNo found in no row leaves no default firm.
    for (const FirmListRow& row : rows) {
        const QString first = row.fact.left(1);
        const QString mark = row.srNo == chosenSrNo ? QStringLiteral("Y") : QStringLiteral("N");
        db.exec(QStringLiteral("UPDATE REGFIRM SET FAct = ? WHERE SrNo = ?"), {first + mark, row.srNo});
    }
    t.commit();
}

QString versionDigits(const QString& text) { return QString(text).remove(QLatin1Char('.')); }

QString runningVersionText()
{
    // Minor and patch are padded to three digits because compareVersions drops the dots: 1, 2 and
    // 5 give "1.002.005".
    return QStringLiteral("%1.%2.%3")
        .arg(TAREX_VERSION_MAJOR)
        .arg(TAREX_VERSION_MINOR, 3, 10, QLatin1Char('0'))
        .arg(TAREX_VERSION_PATCH, 3, 10, QLatin1Char('0'));
}

QString runningVersionPlain()
{
    return QStringLiteral("%1.%2.%3").arg(TAREX_VERSION_MAJOR).arg(TAREX_VERSION_MINOR).arg(TAREX_VERSION_PATCH);
}

VersionGate compareVersions(const QString& storedExeVer, const QString& runningText)
{
    const QString storedText = storedExeVer.trimmed().isEmpty() ? QStringLiteral("0") : storedExeVer.trimmed();
    // Without dots the versions compare as whole numbers: "1.002.005" is 1002005, above
    // "1.001.010", 1001010. This holds only for the padded form with minor and patch below 1000; a
    // plain "1.2.5" would be 125. Stored text that is blank or no number counts as 0.
    const qlonglong stored = versionDigits(storedText).toLongLong();
    const qlonglong running = versionDigits(runningText).toLongLong();
    if (running < stored)
        return VersionGate::ProgramOlder;
    if (running > stored)
        return VersionGate::ProgramNewer;
    return VersionGate::Same;
}

VersionGate applyVersionGate(Db& db, const Firm& firm, const QString& runningText)
{
    const VersionGate g = compareVersions(firm.exeVer, runningText);
    // An older program leaves the higher number in place, so later starts are still measured
    // against the newest version seen. The Firm passed in keeps its old exeVer.
    if (g == VersionGate::ProgramNewer)
        db.exec(QStringLiteral("UPDATE REGFIRM SET ExeVer = ? WHERE SrNo = ?"), {runningText, firm.srNo});
    return g;
}

} // namespace tarex
