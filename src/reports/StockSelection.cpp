/*
 * Words a stock selection for display, gives the near-expiry report its starting month, and reads
 * the materials a product picker offers. The functions share no state and can be called in any
 * order; the texts show both ends of a range as given, while the picker's query completes a
 * half-empty one first.
 */
#include "reports/StockStatements.h"
#include "platform/QueryRows.h"
#include "frame/DateBox.h"     // dateParam
#include "frame/ListHelpers.h" // variantText, variantDate, blankIfZero, textParam
#include "catalog/Session.h"     // formatDate
#include "platform/Numbers.h"
#include "receipt/PurchaseRegisters.h" // completeDivisionRange, registerDivisions
#include "catalog/LotStore.h" // expiryKeySql
#include "reports/DepotStock.h"
#include "reports/StockMovements.h"


namespace tarex {

// QDate keeps to the month's end when the day does not exist there: 30 September gives 28 or 29
// February.
QDate nearExpiryDefaultMonth(const QDate& today) { return today.addMonths(5); }

QString stockDivisionText(const QString& fromDivision, const QString& toDivision)
{
    if (fromDivision.isEmpty() && toDivision.isEmpty())
        return QStringLiteral("All Division");
    // One empty side stays empty, so "A" and "" give "A-".
    return fromDivision + QLatin1Char('-') + toDivision;
}

QString stockProductText(const QString& fromCode, const QString& toCode, const QString& fromDivision,
                         const QString& toDivision)
{
    if (!fromCode.isEmpty() || !toCode.isEmpty())
        return fromCode + QLatin1Char('-') + toCode;
    // The second spelling is the one the exported sheets have always carried.
    return fromDivision.isEmpty() && toDivision.isEmpty() ? QStringLiteral("All Prodcut") : QStringLiteral("All Product");
}

QList<QVariantMap> productRangeChoices(Db& db, ProductPickerKind kind, const QString& fromDivision,
                                       const QString& toDivision, bool byName)
{
    QString from = fromDivision, to = toDivision;
    // With either side given both are filled, so testing `from` alone below is enough.
    completeDivisionRange(from, to);
    QString sql = QStringLiteral("SELECT I.ItmCD, I.ItmNM, I.PrnPack FROM MstItem I WHERE ");
    QVariantList params;
    if (kind == ProductPickerKind::OpeningOrExpiry)
        sql += QStringLiteral("I.KOP = 'L' AND I.Mode <> 'PS' AND ");
    if (!from.isEmpty()) {
        sql += QStringLiteral("I.DivCD >= ? AND I.DivCD <= ? AND ");
        params << textParam(from) << textParam(to);
    }
    // Each condition above ends in AND, so this one must come last to close the WHERE; the code
    // settles the order of equal names.
    sql += byName ? QStringLiteral("I.DAct = 0 ORDER BY I.ItmNM, I.ItmCD") : QStringLiteral("I.DAct = 0 ORDER BY I.ItmCD");
    QList<QVariantMap> rows = db.rows(sql, params);
    // Row keys are lower case, whatever the SELECT's spelling.
    if (kind == ProductPickerKind::Statement)
        for (QVariantMap& r : rows)
            r.remove(QStringLiteral("prnpack"));
    return rows;
}

} // namespace tarex
