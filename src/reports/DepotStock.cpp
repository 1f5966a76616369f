/*
 * Builds the parameterised SQL that lists one division's batches at one site, each with a rate
 * looked up in the division's price list. Open_Stk and Cur_Stk choose the quantity columns and the
 * price condition, rateOf turns that condition into a subquery, and depotStock joins the parts and
 * lines up the bound values. Nothing is run here.
 */
#include "reports/DepotStock.h"
#include "frame/DateBox.h"     // dateParam
#include "frame/ListHelpers.h" // textParam

namespace tarex {

namespace {

// The rate of a batch (alias S) from the price list of the division: the first bound value is the
// rate kind, the second the division; `inForce` narrows the prices further.
QString rateOf(const QString& inForce)
{
    // An undated price is taken only when no dated one fits. The outer COALESCE gives 0 both when
    // no price fits and when the chosen price is null.
    return QStringLiteral("COALESCE((SELECT CASE WHEN ? = 'M' THEN R.MRP ELSE R.PTD END FROM MstItmRate R "
                          "WHERE R.DivCD = ? AND R.Itmcd = S.ItmCD AND COALESCE(R.DAct, 0) = 0%1 "
                          "ORDER BY CASE WHEN R.FDt IS NULL THEN 0 ELSE 1 END DESC, R.FDt DESC LIMIT 1), 0)")
        .arg(inForce);
}

MovementSql depotStock(const QString& columns, const QString& rate, const QVariantList& rateParams,
                       const QString& division, const QString& site)
{
    MovementSql out;
    out.sql = QStringLiteral("SELECT S.DepCD, S.ItmCD, S.Batch, S.Exp, S.Expiry, S.MRP, ") + rate +
              QStringLiteral(" AS Rate, ") + columns +
              QStringLiteral(" FROM Stock S JOIN MstItem I ON I.ItmCD = S.ItmCD WHERE I.DivCD = ? AND S.DepCD = ?");
    // Values bind by position and the rate stands before the WHERE, so its values go first:
    // Cur_Stk binds kind, division, last day, first day, then division and site.
    out.params = rateParams;
    out.params << textParam(division.trimmed()) << textParam(site.trimmed());
    return out;
}

} // namespace

MovementSql Open_Stk(const QString& rateKind, const QString& division, const QString& site)
{
    return depotStock(QStringLiteral("S.OPQty AS OpQty, S.OPFr AS OpFr, S.OPStc AS OpStc, S.BrQty, S.BrFr, S.BrStc"),
                      rateOf({}), {textParam(rateKind.trimmed()), textParam(division.trimmed())}, division, site);
}

MovementSql Cur_Stk(const QString& rateKind, const QString& division, const QString& month, const QString& site)
{
    const QDate first = QDate::fromString(month.trimmed() + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
    if (!first.isValid())
        throw DbError(QStringLiteral("The month %1 is not a month (yyyymm).").arg(month));
    // For 202402 the month runs from 2024-02-01 to 2024-02-29.
    const QDate last = first.addMonths(1).addDays(-1);
    return depotStock(QStringLiteral("S.ClStc, S.BrStc"),
                      rateOf(QStringLiteral(" AND (R.FDt IS NULL OR R.FDt <= ?) AND (R.TDt IS NULL OR R.TDt >= ?)")),
                      {textParam(rateKind.trimmed()), textParam(division.trimmed()), dateParam(last), dateParam(first)},
                      division, site);
}

} // namespace tarex
