/*
 * Brings the closed year's results into the login catalog, either as a set or piece by piece, and
 * wraps each routine as a job for a button. The transfer routines share one path: a
 * LoginYearContext taken from the session names the catalog of the year before, that catalog is
 * found and opened on its own connection, and only then does a transaction start on the login
 * catalog. Inside it the openings are replaced through replaceAccountOpenings, alone or together
 * with the depot purge or the pending receipts, and a single commit ends the work. The two repairs
 * of openings need no previous catalog and work on the login catalog alone.
 */
#include "setup/CarryForward.h"
#include "platform/BackupRoute.h"
#include "catalog/Session.h"
#include "platform/Columns.h"
#include "platform/DataFolder.h"
#include "platform/TransferNames.h"
#include "setup/DepotCarry.h"
#include "setup/NextYearCatalog.h"

#include <QDir>

namespace tarex {

namespace {
// Customer receipt vouchers, as the carry copies them from one catalog into another.
const ColumnTable kReceipts(QStringLiteral("MstCVouEnt"),
                            {{QStringLiteral("DivCD"), ColumnKind::Text, 2},    {QStringLiteral("TrnType"), ColumnKind::Whole},
                             {QStringLiteral("AcYr"), ColumnKind::Whole},       {QStringLiteral("VrNo"), ColumnKind::Whole},
                             {QStringLiteral("VrDate"), ColumnKind::Date},      {QStringLiteral("Accode"), ColumnKind::Text, 7},
                             {QStringLiteral("Bank"), ColumnKind::Text, 50},    {QStringLiteral("CqNo"), ColumnKind::Text, 20},
                             {QStringLiteral("CqDt"), ColumnKind::Date},        {QStringLiteral("VT"), ColumnKind::Text, 10},
                             {QStringLiteral("PAccode"), ColumnKind::Text, 7},  {QStringLiteral("RecAmt"), ColumnKind::Amount},
                             {QStringLiteral("RSetAmt"), ColumnKind::Amount},   {QStringLiteral("BSetAmt"), ColumnKind::Amount},
                             {QStringLiteral("PendAmt"), ColumnKind::Amount},   {QStringLiteral("MSG"), ColumnKind::Text, 255},
                             {QStringLiteral("Remark"), ColumnKind::Text, 100}, {QStringLiteral("DepCD"), ColumnKind::Text, 3}});

// Column layout of the rows that rebuildOpeningAmounts inserts. The year transfer does not use it:
// writeAccountOpenings has an INSERT of its own for the same three columns, so a change to the
// table has to reach both places.
const ColumnTable kOpeningAmounts(QStringLiteral("AcOpenAmt"), {{QStringLiteral("Accode"), ColumnKind::Text, 7},
                                                                {QStringLiteral("OPCr"), ColumnKind::Amount},
                                                                {QStringLiteral("OPDr"), ColumnKind::Amount}});

// A name that does not pass validCatalogName counts as a catalog that is not there, and the server
// is not asked. A malformed name in a CYEAR row thus ends in the "not found" message of
// findPreviousCatalog.
bool catalogThere(const ServerSpec& server, const QString& name)
{
    if (!Db::validCatalogName(name))
        return false;
    bool exists = false;
    jobStep(QStringLiteral("Looking for the catalog %1 on %2").arg(name, server.display()),
            [&] { exists = Db::catalogExists(server, name); });
    return exists;
}

// Saves a button's work: the outermost transaction on the login catalog.
void save(Transaction& work, const QString& what)
{
    jobStep(QStringLiteral("Saving %1").arg(what), [&] { work.commit(); });
}
} // namespace

// Copies the values out of the session, so that the routines below depend on their arguments and
// not on the login. The site code is trimmed here because it becomes part of catalog and backup
// names and is written into the opening rows.
LoginYearContext loginYearContext()
{
    Session& s = session();
    LoginYearContext y;
    y.fsrNo = s.firm.srNo;
    y.server = s.serverSpec();
    y.catalog = s.catalog;
    y.curYear = s.curYear;
    y.yearCode = s.yearCode;
    y.siteCode = s.firm.siteCode.trimmed();
    y.firmName = s.firm.firmName;
    return y;
}

QString previousYears(const QString& curYear)
{
    // Only the first day is needed, so the site stays empty. For "2015-2016" it is 2015-04-01,
    // first is 2015 and the result is "2014-2015".
    const int first = openingYearOf(curYear, {}).firstDay.year();
    return QStringLiteral("%1-%2").arg(first - 1).arg(first);
}

QString previousCatalogName(const QString& siteCode, const QString& yearCode)
{
    // An empty result is how shiftYearCode reports a code it cannot shift. Throwing here keeps a
    // catalog name without a year from being looked up.
    const QString before = shiftYearCode(yearCode, -1);
    if (before.isEmpty())
        throw DbError(QStringLiteral("The year code \"%1\" is not four digits such as 1516.").arg(yearCode));
    return depotCatalogName(siteCode.trimmed(), before);
}

QString findPreviousCatalog(Db& registry, const LoginYearContext& year)
{
    // Worked out before any lookup, so that a bad year code or financial year throws before the
    // server or the registry is asked.
    const QString byName = previousCatalogName(year.siteCode, year.yearCode);
    const QString years = previousYears(year.curYear);
    QString found;
    if (catalogThere(year.server, byName)) {
        found = byName;
    } else {
        // The registered name is only the second choice and has to exist on the server too. A
        // blank DBN is treated like no registration.
        const QString registered =
            registry.scalar(QStringLiteral("SELECT DBN FROM CYEAR WHERE FSrNo = ? AND Years = ?"), {year.fsrNo, years}).toString().trimmed();
        if (!registered.isEmpty() && catalogThere(year.server, registered))
            found = registered;
    }
    if (found.isEmpty())
        throw DbError(QStringLiteral("The catalog of the year %1 was not found: there is no catalog %2 on %3, and no catalog of "
                                     "that year registered for this firm; nothing was changed.")
                          .arg(years, byName, year.server.display()));
    // Compared without regard to case, so that a registration differing only in case is still
    // recognised. Past this point the login catalog would serve as its own previous year, and its
    // current balances would become its openings.
    if (found.compare(year.catalog, Qt::CaseInsensitive) == 0)
        throw DbError(QStringLiteral("The catalog %1 registered for the year %2 is the login catalog itself; nothing was changed.")
                          .arg(found, years));
    return found;
}

// The caller owns the connection and has to keep it for as long as it reads from the previous
// year. The routines here call this before they start their transaction, so a missing catalog
// stops them with nothing begun.
std::unique_ptr<Db> openPreviousCatalog(Db& registry, const LoginYearContext& year)
{
    const QString name = findPreviousCatalog(registry, year);
    std::unique_ptr<Db> previous;
    jobStep(QStringLiteral("Opening the catalog %1 of the year before").arg(name),
            [&] { previous = Db::openCatalog(year.server, name); });
    return previous;
}

// The balances are read in full before the first delete, so a failed read costs no openings. Only
// ledger rows with TrnType -1 go, which leaves the login year's own entries in place. The deletes
// must come before writeAccountOpenings, which only adds rows: without them a second run would
// give each account two opening rows. If the previous ledger is empty, the deletes still run and
// no opening is written.
void replaceAccountOpenings(Db& login, Db& previous, const LoginYearContext& year, JobProgress& progress)
{
    const OpeningYear opening = openingYearOf(year.curYear, year.siteCode);
    progress.setPlace(QStringLiteral("Updating Accounts..."));
    QList<AccountBalance> balances;
    jobStep(QStringLiteral("Reading the account balances of the year %1").arg(previousYears(year.curYear)),
            [&] { balances = accountBalances(previous); });
    jobStep(QStringLiteral("Removing the openings of the year %1").arg(year.curYear), [&] {
        login.exec(QStringLiteral("DELETE FROM AmtTrans WHERE TrnType = -1"));
        login.exec(QStringLiteral("DELETE FROM AcOpenAmt"));
    });
    writeAccountOpenings(login, balances, opening, progress);
}

void transferAccountOpenings(Db& registry, Db& login, const LoginYearContext& year, JobProgress& progress)
{
    const auto previous = openPreviousCatalog(registry, year);
    Transaction work(login);
    replaceAccountOpenings(login, *previous, year, progress);
    save(work, QStringLiteral("the account openings"));
}

QString transferNewYearData(Db& registry, Db& login, const LoginYearContext& year, const QString& backupFolder,
                            JobProgress& progress)
{
    {
        // The inner block ends the transaction and closes the previous catalog before the backup
        // starts, so the backup holds the committed result.
        const auto previous = openPreviousCatalog(registry, year);
        Transaction work(login);
        // The purge and the stock carry are for what the year before left in the catalog: the year's
        // own documents are never deleted, nor their stock folded into the openings.
        QStringList own;
        // This check has to come before the first delete. The purge itself has no year condition,
        // so in the catalog of 1516 it would remove rows with AcYr 1516 just as it removes those
        // of 1415.
        jobStep(QStringLiteral("Looking for documents of the year %1").arg(year.curYear),
                [&] { own = purgedRowsOfYear(login, openingYearOf(year.curYear, year.siteCode)); });
        if (!own.isEmpty())
            throw DbError(QStringLiteral("The catalog %1 holds documents of its own year %2, which the purge would delete: %3. "
                                         "Nothing was changed.")
                              .arg(year.catalog, year.curYear, own.join(QStringLiteral(", "))));
        // Both parts share the transaction, so a purge that fails also takes back the openings
        // just written.
        replaceAccountOpenings(login, *previous, year, progress);
        purgeAndCarryDepotTables(login, progress);
        save(work, QStringLiteral("the account openings and the carried depot tables"));
    }
    const QString file =
        QDir(backupFolder).filePath(TransferNames::headOfficeBackupName(year.firmName, year.siteCode, year.yearCode));
    // The data work is committed by now and cannot be undone here, so both messages begin by
    // saying that it was saved. The native code is passed on, which lets the caller still tell a
    // cancelled backup from a failed one.
    try {
        takeBackup(login, file);
    } catch (const DbError& e) {
        if (e.nativeCode() == Db::kCancelled)
            throw DbError(QStringLiteral("The account openings and the depot tables were saved, but the backup of the catalog for "
                                         "the head office to %1 was cancelled: nothing of it was kept, and the head office has no "
                                         "backup of this transfer until it is run again.")
                              .arg(QDir::toNativeSeparators(file)),
                          Db::kCancelled);
        throw DbError(QStringLiteral("The account openings and the depot tables were saved, but backing up the catalog for the "
                                     "head office to %1 failed: %2")
                          .arg(QDir::toNativeSeparators(file), e.message()),
                      e.nativeCode());
    }
    return file;
}

// An opening of -500 becomes 500. The "< 0" conditions make a second run harmless, since the first
// leaves nothing below zero, and they pass over null figures. The three tables change in one
// transaction so that they do not end up with different signs for the same opening.
void turnCreditOpeningsPositive(Db& login)
{
    Transaction work(login);
    jobStep(QStringLiteral("Turning the credit openings positive"), [&] {
        login.exec(QStringLiteral("UPDATE MstAc SET OPCr = -OPCr WHERE OPCr < 0"));
        login.exec(QStringLiteral("UPDATE AmtTrans SET Credit = -Credit WHERE Credit < 0"));
        login.exec(QStringLiteral("UPDATE AcOpenAmt SET OPCr = -OPCr WHERE OPCr < 0"));
    });
    save(work, QStringLiteral("the credit openings"));
}

// MstAc is the source and is only read; AcOpenAmt is emptied and filled again from it. The list of
// rows is declared outside the step because its size is the return value after the commit.
int rebuildOpeningAmounts(Db& login)
{
    Transaction work(login);
    QList<RowValues> rows;
    jobStep(QStringLiteral("Rebuilding the opening amounts from the accounts"), [&] {
        login.exec(QStringLiteral("DELETE FROM AcOpenAmt"));
        for (const QVariantMap& m : login.rows(QStringLiteral("SELECT Accode, OPCr, OPDr FROM MstAc ORDER BY Accode"))) {
            RowValues v(kOpeningAmounts);
            // The result maps have lower-cased column names as keys, while RowValues takes the
            // names as kOpeningAmounts spells them.
            v.set("Accode", m.value(QStringLiteral("accode"))).set("OPCr", m.value(QStringLiteral("opcr"))).set("OPDr", m.value(QStringLiteral("opdr")));
            rows << v;
        }
        insertRows(login, rows);
    });
    save(work, QStringLiteral("the opening amounts"));
    return int(rows.size());
}

int transferPendingReceipts(Db& registry, Db& login, const LoginYearContext& year, JobProgress& progress)
{
    progress.setPlace(QStringLiteral("Tranferring Vouchers..."));
    // Not checked here: openPreviousCatalog on the next line throws for a year code that cannot be
    // shifted. The delete below therefore never runs with an empty code, which toInt would turn
    // into 0.
    const QString before = shiftYearCode(year.yearCode, -1);
    const auto previous = openPreviousCatalog(registry, year);
    QList<QVariantMap> pending;
    // Read completely before the transaction starts. A receipt whose PendAmt is null does not
    // satisfy "<> 0" and is not copied.
    jobStep(QStringLiteral("Reading the pending receipts of the year %1").arg(previousYears(year.curYear)),
            [&] { pending = previous->rows(kReceipts.selectSql(QStringLiteral("PendAmt <> 0 ORDER BY AcYr, DivCD, TrnType, VrNo"))); });

    Transaction work(login);
    // Must run before the copying. With login year 1516 it removes AcYr 1415 and below, including
    // the copies an earlier run brought in, so that repeating the transfer does not double them;
    // rows of 1516 are not touched.
    jobStep(QStringLiteral("Removing the receipts of the year %1 and earlier").arg(before),
            [&] { login.execCount(QStringLiteral("DELETE FROM MstCVouEnt WHERE AcYr <= ?"), {before.toInt()}); });
    QStringList names;
    // The names and the values below both follow the order of kReceipts.columns(), which is what
    // pairs each value with its placeholder. A column added to kReceipts is thereby read, inserted
    // and bound without further changes here.
    for (const TableColumn& c : kReceipts.columns())
        names << c.name;
    const QString insert = kReceipts.insertSql(names);
    for (const QVariantMap& row : pending) {
        QVariantList values;
        for (const TableColumn& c : kReceipts.columns())
            values << kReceipts.bindOrNull(c, row.value(c.name.toLower()));
        jobStep(QStringLiteral("Copying the receipt %1 of the year %2")
                    .arg(row.value(QStringLiteral("vrno")).toString(), row.value(QStringLiteral("acyr")).toString()),
                [&] { login.execCount(insert, values); });
    }
    // Still inside the transaction that replaced the receipts, so receipts and openings are saved
    // together or not at all.
    replaceAccountOpenings(login, *previous, year, progress);
    save(work, QStringLiteral("the receipts and the account openings"));
    return int(pending.size());
}

SetupJob newYearDataJob()
{
    SetupJob job;
    job.name = QStringLiteral("New year data transfer");
    job.restartsProgram = true;
    // The session is read when the work runs, not when the job is built, so the job works on the
    // firm and year logged in at that moment. The same holds for the other jobs below.
    job.work = [](JobProgress& progress) {
        Session& s = session();
        transferNewYearData(s.registry(), s.catalogConn(), loginYearContext(), DataFolder::folder(QStringLiteral("Backup")), progress);
        return QStringLiteral("Data transfer completed");
    };
    return job;
}

SetupJob openingUpdateJob()
{
    SetupJob job;
    job.name = QStringLiteral("Account opening update");
    job.work = [](JobProgress& progress) {
        Session& s = session();
        transferAccountOpenings(s.registry(), s.catalogConn(), loginYearContext(), progress);
        return QStringLiteral("Succesfully added");
    };
    return job;
}

SetupJob creditOpeningJob(std::function<bool()> fromPreviousYear)
{
    SetupJob job;
    job.name = QStringLiteral("Opening update");
    job.work = [fromPreviousYear = std::move(fromPreviousYear)](JobProgress& progress) {
        Session& s = session();
        // An empty function counts as "no" and leads to the sign repair. The function is asked
        // when the work starts, so its answer is the one valid then.
        if (fromPreviousYear && fromPreviousYear())
            transferAccountOpenings(s.registry(), s.catalogConn(), loginYearContext(), progress);
        else
            turnCreditOpeningsPositive(s.catalogConn());
        return QStringLiteral("Opening update done");
    };
    return job;
}

SetupJob acOpeningJob()
{
    SetupJob job;
    job.name = QStringLiteral("A/c opening update");
    job.work = [](JobProgress&) {
        rebuildOpeningAmounts(session().catalogConn());
        // The empty text stands for no end message; the number of accounts written is dropped.
        return QString();
    };
    return job;
}

SetupJob voucherJob()
{
    SetupJob job;
    job.name = QStringLiteral("Voucher transfer");
    job.moreEndings = {QStringLiteral("Voucher update done")};
    job.work = [](JobProgress& progress) {
        Session& s = session();
        transferPendingReceipts(s.registry(), s.catalogConn(), loginYearContext(), progress);
        return QStringLiteral("Succesfully added");
    };
    return job;
}

} // namespace tarex
