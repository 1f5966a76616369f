/*
 * Each schema button is a SetupJob whose work either looks for columns and views in the logged-in
 * catalog or, for one button, rewrites the tax base of the sales lines. The checks meet in
 * requireColumns, which throws at the first gap; checkJob wraps such a check so that its ending is
 * returned only when nothing was thrown. The refill goes through catalogJob instead, which
 * compares the catalog's schema step before the work starts. Failures travel as DbError to
 * runSetupJob, which shows them in place of the ending.
 */
#include "setup/SchemaButtons.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "platform/DbError.h"

#include <QStringList>

namespace tarex {

namespace SchemaButtons {

namespace {
// Throws DbError naming the first of the table's columns the catalog lacks, or the view when it
// lacks the view or a column of it, and saying that the catalog needs bringing up to date.
void requireColumns(Db& catalog, const QString& table, const QStringList& columns, const QString& job, bool view = false)
{
    // The order of the list decides which gap is reported. A view is asked for column by column
    // under its own name, and its message names the view alone.
    for (const QString& c : columns)
        if (!catalog.hasColumn(table, c))
            throw DbError(CatalogSchema::outOfDateMessage(
                CatalogSchema::displayName(catalog),
                view ? QStringLiteral("it lacks the view %1 as this build defines it").arg(table)
                     : QStringLiteral("it lacks the column %1.%2").arg(table, c),
                job));
}
} // namespace

void requireMfgName(Db& catalog)
{
    requireColumns(catalog, QStringLiteral("MstRate"), {QStringLiteral("MfgName")}, QStringLiteral("Mfg. Name Field Add"));
}

void requireHierarchyNames(Db& catalog)
{
    requireColumns(catalog, QStringLiteral("SaleM"),
                   {QStringLiteral("MRNM"), QStringLiteral("AMNM"), QStringLiteral("DMNM"), QStringLiteral("RMNM"), QStringLiteral("ZMNM")},
                   QStringLiteral("Update MR Field Size"));
}

void requireHeadQuarter(Db& catalog)
{
    const QString job = QStringLiteral("Add Head Quarter");
    requireColumns(catalog, QStringLiteral("MstAc"), {QStringLiteral("HQCD")}, job);
    // Both views are held to this one list, so a column added here must exist in each of them.
    const QStringList viewColumns{QStringLiteral("HD"),     QStringLiteral("hqcd"),  QStringLiteral("hqnm"),  QStringLiteral("Citycd"),
                                  QStringLiteral("Citynm"), QStringLiteral("Accode"), QStringLiteral("Name"), QStringLiteral("DivCD"),
                                  QStringLiteral("AcYr"),   QStringLiteral("VRNo"),  QStringLiteral("VRDate"), QStringLiteral("SGAmt"),
                                  QStringLiteral("SNAmt"),  QStringLiteral("SRSAmt"), QStringLiteral("SRNAmt"), QStringLiteral("DepCD")};
    requireColumns(catalog, QStringLiteral("HQSLView"), viewColumns, job, true);
    requireColumns(catalog, QStringLiteral("HQSRView"), viewColumns, job, true);
}

void requireSchemeFlags(Db& catalog)
{
    requireColumns(catalog, QStringLiteral("DScheme"),
                   {QStringLiteral("DDIS"), QStringLiteral("DDST"), QStringLiteral("DDHO"), QStringLiteral("DIRS"),
                    QStringLiteral("DHOS"), QStringLiteral("DOEM"), QStringLiteral("DEXP"), QStringLiteral("DSUP")},
                   QStringLiteral("Scheme Field Add"));
}

int refillTaxBase(Db& catalog, const QString& state)
{
    Transaction tx(catalog);
    // The check precedes the updates so that the refusal can name a material; with several
    // offenders the ordering picks the lowest code.
    const QVariantMap tooLong = catalog.row(
        QStringLiteral("SELECT ItmCD, TaxBase FROM MstSt WHERE StateCD = ? AND LENGTH(TaxBase) > 1 ORDER BY ItmCD"), {state});
    if (!tooLong.isEmpty())
        throw DbError(QStringLiteral("The tax base \"%1\" of the material %2 in the state %3 is longer than one character: the "
                                     "sales lines' tax base (two characters with its N or T) cannot hold it. Nothing was changed.")
                          .arg(tooLong.value(QStringLiteral("taxbase")).toString(), tooLong.value(QStringLiteral("itmcd")).toString(),
                               state));
    int filled = 0;
    for (const char* table : {"SaleD", "SaleRetD"}) {
        const QString t = QLatin1String(table);
        jobStep(QStringLiteral("Refilling the tax base of %1").arg(t), [&] {
            // With TaxBase "M", TOF 0 gives "MN" and TOF 1 gives "MT"; a null TOF falls to ELSE
            // and also gives "T". There is no outer WHERE, so a line without a match loses its old
            // value. The subselect counts on one MstSt row at most per material and state.
            catalog.exec(QStringLiteral("UPDATE %1 SET TB = (SELECT S.TaxBase || CASE WHEN S.TOF = 0 THEN 'N' ELSE 'T' END "
                                        "FROM MstSt S WHERE S.ItmCD = %1.ItmCD AND S.StateCD = ?)")
                             .arg(t),
                         {state});
            // The update has just rewritten every row, so the non-null ones are exactly those
            // filled now: 120 in SaleD and 5 in SaleRetD return 125.
            filled += catalog.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TB IS NOT NULL").arg(t)).toInt();
        });
    }
    for (const char* table : {"TSaleD", "TSaleRetD"})
        jobStep(QStringLiteral("Emptying the tax base of %1").arg(QLatin1String(table)),
                [&] { catalog.exec(QStringLiteral("UPDATE %1 SET TB = NULL").arg(QLatin1String(table))); });
    // An exception from any step above skips this commit, so the two refills and the emptied
    // staging copies stand or fall together.
    tx.commit();
    return filled;
}

namespace {
SetupJob checkJob(const QString& name, void (*require)(Db&), const QString& ending)
{
    SetupJob job;
    job.name = name;
    // The catalog is looked up when the button's work runs, not when the job is built; the
    // captures are copies because the job outlives this call.
    job.work = [require, ending](JobProgress&) {
        require(session().catalogConn());
        return ending;
    };
    return job;
}
} // namespace

// The empty ending makes runSetupJob show no message box on success.
SetupJob mfgNameJob() { return checkJob(QStringLiteral("Mfg. Name Field Add"), requireMfgName, {}); }

SetupJob hierarchyWidthJob()
{
    return checkJob(QStringLiteral("Update MR Field Size"), requireHierarchyNames, QStringLiteral("Updation Complete"));
}

SetupJob headQuarterJob()
{
    return checkJob(QStringLiteral("Add Head Quarter"), requireHeadQuarter,
                    QStringLiteral("The head quarter code (HQCD) of the accounts and the views HQSLView and HQSRView are "
                                   "already in this catalog."));
}

SetupJob schemeFlagsJob()
{
    // This text repeats the columns requireSchemeFlags tests; change both together.
    return checkJob(QStringLiteral("Scheme Field Add"), requireSchemeFlags,
                    QStringLiteral("The scheme fields DDIS, DDST, DDHO, DIRS, DHOS, DOEM, DEXP and DSUP are already in this catalog."));
}

SetupJob taxBaseJob()
{
    // The state is read at run time and trimmed, since the SQL compares StateCD for equality. The
    // count of filled lines is dropped here.
    return catalogJob(QStringLiteral("D-Update Sale"), QStringLiteral("Process Completed"),
                      [](Db& db, JobProgress&) { refillTaxBase(db, session().firm.stateCd.trimmed()); });
}

} // namespace SchemaButtons

} // namespace tarex
