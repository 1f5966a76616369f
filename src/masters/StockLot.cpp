/*
 * Builds the SQL condition that picks out one stock lot and the values bound to it, and turns
 * expiry months into year-first keys whose text order is date order.
 */
#include "masters/StockLot.h"
#include "frame/DateBox.h" // dateParam

namespace tarex {

QString lotWhere()
{
    return QStringLiteral("DepCD = ? AND ItmCD = ? AND MfgCD = ? AND Batch = ? AND Exp = ? AND Mfg = ? "
                          "AND SRNNo = ? AND SRNDt = ? AND ARNo = ? AND ARDt = ?");
}

QVariantList lotParams(const LotKey& k)
{
    if (!k.srnDate.isValid() || !k.arDate.isValid())
        throw DbError(QStringLiteral("The stock lot of material %1, batch %2 needs its receipt date and A.R. date.")
                          .arg(k.itemCode, k.batch));
    // Values bind by position, so this order must match the placeholders in lotWhere.
    return {textParam(k.site), textParam(k.itemCode), k.mfgCode,        textParam(k.batch), textParam(k.exp),
            textParam(k.mfg),  k.srnNo,               dateParam(k.srnDate), textParam(k.arNo), dateParam(k.arDate)};
}

// SUBSTR counts from 1 and mid below from 0, so both cut the same characters: "03/2026" gives
// "202603".
QString expiryKeySql() { return QStringLiteral("(SUBSTR(Exp, 4, 4) || SUBSTR(Exp, 1, 2))"); }

QString expiryKey(const QString& monthYear) { return monthYear.mid(3, 4) + monthYear.left(2); }

QString expiryKey(const QDate& day) { return day.toString(QStringLiteral("yyyyMM")); }

} // namespace tarex
