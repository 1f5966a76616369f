#pragma once
#include "frame/ListHelpers.h" // kNoneCode
#include "platform/Db.h"

#include <QDate>
#include <QString>
#include <QVariantList>

namespace tarex {

// The identity of a stock lot: one plntstock row per site, material, manufacturer, batch, months,
// receipt note number and date, and A.R. number and date (a unique index holds it). Every statement
// that changes one lot names it by all ten columns, so a lot sharing part of the key with another is
// never touched by the other's change.
struct LotKey {
    QString site;      // DepCD
    QString itemCode;  // ItmCD
    int mfgCode = kNoneCode;
    QString batch;
    QString exp, mfg;  // "MM/YYYY" as typed
    int srnNo = 0;     // the receipt note's number; 0 for an opening lot
    QDate srnDate;     // the receipt note's date; the A.R. date for an opening lot
    QString arNo;      // "RM/0" / "PM/0" while untested; the typed number for own material
    QDate arDate;

    bool operator==(const LotKey&) const = default;
};

// "DepCD = ? AND ItmCD = ? ... AND ARDt = ?": the condition on one lot, for lotParams' values.
QString lotWhere();
// The ten values of the condition, in its order. Throws DbError when the receipt date or the A.R.
// date is missing: a lot cannot be named without them.
QVariantList lotParams(const LotKey& key);

// Lots are listed latest expiry first on this key: the "MM/YYYY" expiry text as "YYYYMM".
QString expiryKeySql(); // an SQL expression over the column Exp
QString expiryKey(const QString& monthYear);
QString expiryKey(const QDate& day); // the "YYYYMM" of a day's month

} // namespace tarex
