/*
 * Takes a login from a chosen firm and year to a catalog ready for work. prepareLoginYear drives
 * it: it reads the year's registry row into the shared session, opens the catalog and upgrades its
 * schema, settles the firm's state, runs the update scripts not yet applied and last reads or
 * creates the MSys row. The steps hand data on through session(), so their order matters: the
 * scripts need the open catalog and the last script's name, and a new MSys row takes the name the
 * scripts left behind.
 */
#include "catalog/LoginYear.h"
#include "catalog/LoginBackups.h"
#include "catalog/ServerYears.h"
#include "catalog/CatalogSchema.h"
#include "catalog/ClosedYear.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/BackupRoute.h"
#include "platform/DataFolder.h"
#include "platform/Signature.h"
#include "platform/TransferNames.h"
#include "platform/UnfinishedCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarex {

QString yearCodeOf(const QString& years)
{
    // Takes the last two digits of each year: "2024-2025" gives "2425". The code goes into backup
    // names and is matched against AcYr in SaleM, so its form must stay the same.
    return years.left(4).right(2) + years.right(4).right(2);
}

QString financialYearOf(const QDate& date)
{
    // The year starts on 1 April: 31 March 2025 falls in "2024-2025", 1 April 2025 in "2025-2026".
    const int first = date.month() >= 4 ? date.year() : date.year() - 1;
    return QStringLiteral("%1-%2").arg(first).arg(first + 1);
}

int defaultLoginYear(const QStringList& years, const QDate& today)
{
    const int at = int(years.indexOf(financialYearOf(today)));
    // When the current year is not listed the last entry is taken, which is the latest if the list
    // is sorted by year. An empty list gives -1, so the caller must check before using it as an
    // index.
    return at >= 0 ? at : int(years.size()) - 1;
}

QString outsideYearMessage(const QDate& firstDay, const QDate& lastDay)
{
    return QStringLiteral("Not Valid Date for Accounting Year selected..\nThe year runs from %1 to %2.")
        .arg(formatDate(firstDay), formatDate(lastDay));
}

QString updateFamily(const QString& siteType) { return TransferNames::scriptFamily(siteType); }

QString updateScriptPath(const QString& family, int number)
{
    return QDir(DataFolder::path(QStringLiteral("VerUpd"))).filePath(TransferNames::scriptStem(family, number) + QStringLiteral(".sql"));
}

int nextScriptNumber(const QString& lastQueryUpdate)
{
    // Only the last four characters count: a name ending in 0012 gives 13. An empty name, or one
    // whose end is no number, gives 1, so a year with no script recorded starts at the first.
    return lastQueryUpdate.trimmed().right(4).toInt() + 1;
}

ScriptError::ScriptError(const ScriptFailure& f)
    : DbError(QStringLiteral("%1, batch %2: %3").arg(f.script).arg(f.batch).arg(f.message)), failure(f)
{
}

namespace {
// The script's bytes; ScriptError when the file cannot be read.
QByteArray readScript(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ScriptError({QFileInfo(path).completeBaseName(), 0, 0, QStringLiteral("the file cannot be read (%1)").arg(f.errorString())});
    return f.readAll();
}

void runScriptBytes(Db& catalog, const QString& name, const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    // A byte order mark would otherwise become the first character of the first batch. It is taken
    // off the decoded text, so the bytes that were checked stay as they are.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList batches = Db::splitBatches(text);
    for (int i = 0; i < batches.size(); ++i) {
        try {
            catalog.execBatch(batches.at(i));
        } catch (const DbError& e) {
            // Batches are counted from 1, leaving 0 for failures outside them. Undoing the earlier
            // batches is up to the caller's transaction, as none is opened here.
            throw ScriptError({name, i + 1, int(batches.size()), e.message()});
        }
    }
}
} // namespace

void runSqlScript(Db& catalog, const QString& path)
{
    runScriptBytes(catalog, QFileInfo(path).completeBaseName(), readScript(path));
}

QString UpdateRun::completionMessage() const
{
    if (applied.isEmpty())
        return {};
    QString m;
    for (const QString& s : applied)
        m += s + QLatin1Char('\n');
    return m + QStringLiteral("Version Updation Complete");
}

QString UpdateRun::failureMessage() const
{
    if (!refused.isEmpty())
        return QStringLiteral("The update script %1 was not run, nor the scripts after it: it is not the one the head office "
                              "signed.\n%2").arg(refusedScript, refused);
    // A cancelled backup fills backupError too, so this test has to come before that one, or
    // cancelling would be reported as a failed backup.
    if (backupCancelled)
        return QStringLiteral("The backup before the update scripts was cancelled: nothing of it was kept and no update "
                              "script was applied. They are applied, after a backup, at the next login.");
    if (!backupError.isEmpty())
        return QStringLiteral("The catalog could not be backed up before the update scripts, so no update script "
                              "was applied.\n%1").arg(backupError);
    if (failure.script.isEmpty())
        return {};
    if (failure.batch == 0)
        return QStringLiteral("The update script %1 was not applied: %2").arg(failure.script, failure.message);
    return QStringLiteral("The update script %1 failed in batch %2 of %3 and was rolled back; it and the scripts "
                          "after it were not applied.\n%4")
        .arg(failure.script)
        .arg(failure.batch)
        .arg(failure.batchCount)
        .arg(failure.message);
}

UpdateRun applyUpdateScripts(const QDateTime& now, const std::function<bool()>& stopped)
{
    UpdateRun run;
    Session& s = session();
    const QString family = updateFamily(s.firm.siteType);
    if (family.isEmpty())
        return run;
    Db& reg = s.registry();
    Db& cat = s.catalogConn();
    const QString stamp = formatStamp(now);
    // The loop ends at the first number without a file or at the first failure. With 12 recorded
    // and files 13, 14 and 16 present, 13 and 14 run and 16 waits until there is a 15.
    for (int n = nextScriptNumber(s.lastQueryUpdate);; ++n) {
        const QString path = updateScriptPath(family, n);
        if (!QFileInfo(path).isFile())
            break;
        const QString name = TransferNames::scriptStem(family, n);
        // The script is read once: the bytes checked against their signature are the bytes that run.
        QByteArray bytes;
        try {
            bytes = readScript(path);
        } catch (const ScriptError& e) {
            run.failure = e.failure;
            break;
        }
        // Checked before the backup is taken, so a refused first script does not cost one.
        if (const QString why = Signature::scriptRefusal(bytes, QFileInfo(path).fileName(), Signature::fileName(path),
                                                         Signature::publicKey());
            !why.isEmpty()) {
            run.refusedScript = name;
            run.refused = why;
            break;
        }
        if (run.backupFile.isEmpty()) {
            // One backup of the catalog before the first script of this login; none runs without it.
            try {
                const QString file = QDir(DataFolder::folder(QStringLiteral("Backup")))
                                         .filePath(s.firm.siteCode + s.yearCode + now.toString(QStringLiteral("yyyyMMddhhmm"))
                                                   + QStringLiteral(".BAK"));
                takeBackup(cat, file, stopped);
                // Set only once takeBackup has returned, so a filled backupFile means the backup
                // exists and later rounds skip this block.
                run.backupFile = file;
            } catch (const DbError& e) {
                run.backupError = e.message();
                run.backupCancelled = e.nativeCode() == Db::kCancelled;
                break;
            }
        }
        try {
            // The script and its records commit together: the catalog first, the registry right after.
            Transaction regWork(reg);
            Transaction catWork(cat);
            runScriptBytes(cat, name, bytes);
            // At a year's first login MSys may have no row yet and this changes nothing;
            // readOrCreateMSys then stores the script's name from the session.
            cat.exec(QStringLiteral("UPDATE MSys SET lstqryupd = ?, last_import_dt = ? WHERE FSrNo = ? AND years = ?"),
                     {name, stamp, s.fsrNo, s.curYear});
            reg.exec(QStringLiteral("UPDATE CYEAR SET LstQryUpd = ? WHERE FSrNo = ? AND Years = ?"), {name, s.fsrNo, s.curYear});
            reg.exec(QStringLiteral("INSERT INTO VERUPD (FSrNo, Years, DBN, LstQryUpd, UpDt) VALUES (?, ?, ?, ?, ?)"),
                     {s.fsrNo, s.curYear, s.catalog, name, stamp});
            catWork.commit();
            regWork.commit();
        } catch (const ScriptError& e) {
            run.failure = e.failure;
            break;
        } catch (const DbError& e) {
            // Reached when something other than a batch failed, such as a record or a commit,
            // hence batch 0. ScriptError derives from DbError, so its handler must stay above this
            // one to keep the batch numbers.
            run.failure = {name, 0, 0, e.message()};
            break;
        }
        s.lastQueryUpdate = name;
        run.applied.append(name);
    }
    return run;
}

namespace {

// The working date of a new MSys row away from a plant: the latest sale of the site in the year,
// else 1 April of the year.
QDate depotWorkingDate(Db& cat, const Session& s)
{
    const QDate firstApril(s.curYear.left(4).toInt(), 4, 1);
    try {
        if (!cat.hasTable(QStringLiteral("SaleM")))
            return firstApril;
        const QDate d = cat.scalar(QStringLiteral("SELECT MAX(VrDate) FROM SaleM WHERE DepCD = ? AND AcYr = ?"),
                                   {s.firm.siteCode, s.yearCode})
                            .toDate();
        // MAX over no sales is null and so no valid date. That case, a missing table and a failed
        // query all end at 1 April, so finding this date does not stop a login.
        return d.isValid() ? d : firstApril;
    } catch (const DbError&) {
        return firstApril;
    }
}

void readOrCreateMSys(const QDateTime& now)
{
    Session& s = session();
    Db& cat = s.catalogConn();
    const QVariantMap row = cat.row(QStringLiteral("SELECT prev_soft_dt, curr_soft_dt FROM MSys"));
    if (!row.isEmpty()) {
        s.prevSoftDate = row.value(QStringLiteral("prev_soft_dt")).toDate();
        s.currSoftDate = row.value(QStringLiteral("curr_soft_dt")).toDate();
        return;
    }
    // Reached only when MSys has no row. A plant starts at today's date, another site at its
    // latest sale of the year, and both soft dates begin alike.
    const QDate working = s.firm.siteType == QStringLiteral("PLNT") ? now.date() : depotWorkingDate(cat, s);
    const QString editPassword = defaultEditPasswordHash();
    const QString stamp = formatStamp(now);
    Transaction t(cat);
    cat.exec(QStringLiteral("INSERT INTO MSys (FSrNo, years, lstqryupd, last_import_dt, last_export_dt, prev_soft_dt, "
                            "curr_soft_dt, edt_pass) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {s.fsrNo, s.curYear, s.lastQueryUpdate, stamp, stamp, working, working, editPassword});
    t.commit();
    s.prevSoftDate = s.currSoftDate = working;
}

} // namespace

PreparedYear prepareLoginYear(int fsrNo, const QString& yearText, const QDateTime& now)
{
    PreparedYear r;
    Session& s = session();
    // The path outlives a login, so one left by an earlier login of this process is cleared before
    // any step can fail.
    LoginBackups::setUpdateScriptsBackup({});
    QString registeredState;
    try {
        const QVariantMap y = s.registry().row(
            QStringLiteral("SELECT DBN, LstQryUpd FROM CYEAR WHERE FSrNo = ? AND Years = ?"), {fsrNo, yearText});
        if (y.isEmpty()) {
            r.error = QStringLiteral("The year %1 is not registered for %2.").arg(yearText, s.firm.firmName);
            return r;
        }
        // The session changes only once the year is known to be registered; an unknown year leaves
        // it as it was. s.firm must already hold the firm of fsrNo, since only its state is
        // settled here.
        s.fsrNo = fsrNo;
        s.curYear = yearText;
        s.yearCode = yearCodeOf(yearText);
        s.serverYear = now.date().year();
        s.catalog = y.value(QStringLiteral("dbn")).toString();
        s.lastQueryUpdate = y.value(QStringLiteral("lstqryupd")).toString();
        // Trimmed and upper-cased so that blanks or case in the registry do not pass for a
        // different state below.
        registeredState = s.registry().scalar(QStringLiteral("SELECT StateCD FROM REGFIRM WHERE SrNo = ?"), {fsrNo})
                              .toString().trimmed().toUpper();
    } catch (const DbError& e) {
        r.error = QStringLiteral("The firm registry cannot be read.\n%1").arg(e.message());
        return r;
    }

    // The old connection goes first: the session already names the new catalog, and a failed
    // opening must not leave that name paired with the previous catalog's connection.
    s.catalogDb.reset();
    try {
        s.dropOtherYear(s.catalog); // a login to a closed year keeps no second connection to it
        s.catalogDb = Db::openCatalog(s.serverSpec(), s.catalog);
        CatalogSchema::upgrade(*s.catalogDb);
        // A year close stopped just after it registered this year left its attempt's mark here.
        try {
            clearMarkOfRegistered(*s.catalogDb);
        } catch (const DbError&) {
            // Harmless where it stays: tried again at the next login.
        }
    } catch (const DbError& e) {
        s.catalogDb.reset();
        r.error = QStringLiteral("The catalog %1 of the year %2 cannot be opened.\n%3").arg(s.catalog, yearText, e.message());
        return r;
    }
    // The check of the year this one was closed from reads that year beside the rest of the login.
    try {
        startClosedYearCheck(s);
    } catch (const DbError&) {
        // Tried again, and reported, when the login takes its notice.
    }

    try {
        const auto comps = s.catalogDb->rows(QStringLiteral("SELECT compip FROM regcomp ORDER BY compname"));
        if (!comps.isEmpty()) {
            s.registeredIps.clear();
            for (const auto& c : comps)
                s.registeredIps.append(c.value(QStringLiteral("compip")).toString());
        }

        // The firm's state is the site's: every document of every workstation of it is taxed by the
        // catalog's. A registry that holds another is told, and made to agree.
        const QString siteState = recordedSiteState(*s.catalogDb, {s.firm.firmName, s.firm.siteCode, yearText, {}, registeredState});
        // With AA in the registry and BB in the catalog, the firm works as BB, REGFIRM is set to
        // BB and a notice is given. A registry without a state gets no notice and is not written;
        // a catalog without one leaves the registry's in use.
        s.firm.stateCd = siteState.isEmpty() ? registeredState : siteState;
        if (!siteState.isEmpty()) {
            if (!registeredState.isEmpty() && siteState != registeredState) {
                QString registry = QStringLiteral("the registry now says %1 too.").arg(siteState);
                try {
                    s.registry().exec(QStringLiteral("UPDATE REGFIRM SET StateCD = ? WHERE SrNo = ?"), {siteState, fsrNo});
                } catch (const DbError& e) {
                    registry = QStringLiteral("the registry cannot be made to say so (%1): this is told again at the next login.")
                                   .arg(e.message());
                }
                r.notice = QStringLiteral("This workstation had registered the firm's state as %1, but the catalog %2 of the "
                                          "site records %3: documents here are taxed as of the state %3, as on every "
                                          "workstation of the site, and %4")
                               .arg(registeredState, s.catalog, siteState, registry);
            }
        }

        // A script that is refused or fails is reported in r.updates, not in r.error, and the
        // preparation goes on. This must come before readOrCreateMSys, which writes
        // lastQueryUpdate into a new row.
        r.updates = applyUpdateScripts(now);
        LoginBackups::setUpdateScriptsBackup(r.updates.backupFile);

        // For a HOFF site no MSys row is read or made here, so the soft dates in the session stay
        // as they were.
        if (s.firm.siteType != QStringLiteral("HOFF"))
            readOrCreateMSys(now);
    } catch (const DbError& e) {
        r.error = QStringLiteral("The catalog %1 cannot be prepared for work.\n%2").arg(s.catalog, e.message());
    }
    return r;
}

} // namespace tarex
