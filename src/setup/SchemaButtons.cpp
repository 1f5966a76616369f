#include "setup/SchemaButtons.h"
#include "catalog/Session.h"
#include "platform/DbError.h"

#include <QStringList>

namespace tarex {

namespace SchemaButtons {

namespace {
// Throws DbError naming the first of the table's columns (or the view's) the catalog lacks.
void requireColumns(Db& catalog, const QString& table, const QStringList& columns)
{
    for (const QString& c : columns)
        if (!catalog.hasColumn(table, c))
            throw DbError(QStringLiteral("The catalog lacks %1.%2: it has not been brought up to this version's schema.").arg(table, c));
}
} // namespace

void requireMfgName(Db& catalog) { requireColumns(catalog, QStringLiteral("MstRate"), {QStringLiteral("MfgName")}); }

void requireHierarchyNames(Db& catalog)
{
    requireColumns(catalog, QStringLiteral("SaleM"),
                   {QStringLiteral("MRNM"), QStringLiteral("AMNM"), QStringLiteral("DMNM"), QStringLiteral("RMNM"), QStringLiteral("ZMNM")});
}

void requireHeadQuarter(Db& catalog)
{
    requireColumns(catalog, QStringLiteral("MstAc"), {QStringLiteral("HQCD")});
    const QStringList viewColumns{QStringLiteral("HD"),     QStringLiteral("hqcd"),  QStringLiteral("hqnm"),  QStringLiteral("Citycd"),
                                  QStringLiteral("Citynm"), QStringLiteral("Accode"), QStringLiteral("Name"), QStringLiteral("DivCD"),
                                  QStringLiteral("AcYr"),   QStringLiteral("VRNo"),  QStringLiteral("VRDate"), QStringLiteral("SGAmt"),
                                  QStringLiteral("SNAmt"),  QStringLiteral("SRSAmt"), QStringLiteral("SRNAmt"), QStringLiteral("DepCD")};
    requireColumns(catalog, QStringLiteral("HQSLView"), viewColumns);
    requireColumns(catalog, QStringLiteral("HQSRView"), viewColumns);
}

void requireSchemeFlags(Db& catalog)
{
    requireColumns(catalog, QStringLiteral("DScheme"),
                   {QStringLiteral("DDIS"), QStringLiteral("DDST"), QStringLiteral("DDHO"), QStringLiteral("DIRS"),
                    QStringLiteral("DHOS"), QStringLiteral("DOEM"), QStringLiteral("DEXP"), QStringLiteral("DSUP")});
}

int refillTaxBase(Db& catalog, const QString& state)
{
    Transaction tx(catalog);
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
            catalog.exec(QStringLiteral("UPDATE %1 SET TB = (SELECT S.TaxBase || CASE WHEN S.TOF = 0 THEN 'N' ELSE 'T' END "
                                        "FROM MstSt S WHERE S.ItmCD = %1.ItmCD AND S.StateCD = ?)")
                             .arg(t),
                         {state});
            filled += catalog.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TB IS NOT NULL").arg(t)).toInt();
        });
    }
    for (const char* table : {"TSaleD", "TSaleRetD"})
        jobStep(QStringLiteral("Emptying the tax base of %1").arg(QLatin1String(table)),
                [&] { catalog.exec(QStringLiteral("UPDATE %1 SET TB = NULL").arg(QLatin1String(table))); });
    tx.commit();
    return filled;
}

namespace {
SetupJob checkJob(const QString& name, void (*require)(Db&), const QString& ending)
{
    SetupJob job;
    job.name = name;
    job.work = [require, ending](JobProgress&) {
        require(session().catalogConn());
        return ending;
    };
    return job;
}
} // namespace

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
    return checkJob(QStringLiteral("Scheme Field Add"), requireSchemeFlags,
                    QStringLiteral("The scheme fields DDIS, DDST, DDHO, DIRS, DHOS, DOEM, DEXP and DSUP are already in this catalog."));
}

SetupJob taxBaseJob()
{
    SetupJob job;
    job.name = QStringLiteral("D-Update Sale");
    job.work = [](JobProgress&) {
        refillTaxBase(session().catalogConn(), session().firm.stateCd.trimmed());
        return QStringLiteral("Process Completed");
    };
    return job;
}

} // namespace SchemaButtons

} // namespace tarex
