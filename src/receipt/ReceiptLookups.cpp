#include "receipt/ReceiptLookups.h"
#include "masters/PartyStore.h"
#include "platform/Numbers.h"

#include <QRegularExpression>
#include <cmath>

namespace tarex {

namespace {

QString text(const QVariantMap& r, const char* column) { return variantText(r.value(QLatin1String(column))).trimmed(); }
double number(const QVariantMap& r, const char* column) { return leadingNumber(variantText(r.value(QLatin1String(column)))); }
int code(const QVariantMap& r, const char* column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? kNoneCode : int(std::lround(leadingNumber(variantText(v))));
}

std::optional<SupplierInfo> supplierOf(const std::optional<PartyRecord>& p, bool activeOnly)
{
    if (!p || (activeOnly && p->dact))
        return std::nullopt;
    return SupplierInfo{p->accode.trimmed(), p->name.trimmed(), p->cityName.trimmed(), p->stateCd.trimmed(),
                        p->transCd.isNull() ? kNoneCode : p->transCd.toInt()};
}

// The expiry month of a lot as "yyyymm" text, the order and the filter of the lot lists.
const QString kExpiryKey = QStringLiteral("SUBSTR(S.Exp, 4, 4) || SUBSTR(S.Exp, 1, 2)");

} // namespace

int expiryMonthKey(const QString& monthYear)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{2})/([0-9]{4})$"));
    const auto m = form.match(monthYear.trimmed());
    return m.hasMatch() ? m.captured(2).toInt() * 100 + m.captured(1).toInt() : 0;
}

GstRates masterRates(const Material& m) { return {m.sgst, m.cgst, m.igst}; }

int monthKey(const QDate& date) { return date.isValid() ? date.year() * 100 + date.month() : 0; }

std::optional<SupplierInfo> ReceiptLookups::supplier(const QString& code)
{
    return supplierOf(PartyStore(m_db, PartyKind::Supplier).load(code), true);
}

std::optional<SupplierInfo> ReceiptLookups::party(const QString& code)
{
    return supplierOf(PartyStore(m_db, PartyKind::Supplier).load(code), false);
}

QList<QVariantMap> ReceiptLookups::suppliers(bool byName)
{
    return m_db.rows(QStringLiteral("SELECT M.Accode, M.Name, C.CityNM FROM MstAc M LEFT JOIN MstCity C ON C.CityCD = M.CityCD "
                                    "WHERE M.Type = 'DPUR' AND M.DAct = 0 ORDER BY ")
                     + (byName ? QStringLiteral("M.Name, M.Accode") : QStringLiteral("M.Accode")));
}

std::optional<Material> ReceiptLookups::material(const QString& itemCode)
{
    std::optional<Material> m = MaterialStore::load(m_db, itemCode);
    if (!m || m->deactivated)
        return std::nullopt;
    return m;
}

QList<QVariantMap> ReceiptLookups::materials(const QString& mode, bool byName)
{
    return m_db.rows(QStringLiteral("SELECT ItmCD, ItmNM, IPack, OMat FROM MstItem WHERE DAct = 0 AND Mode = ? ORDER BY ")
                         + (byName ? QStringLiteral("ItmNM, ItmCD") : QStringLiteral("ItmCD")),
                     {mode});
}

QList<ReceiptLot> ReceiptLookups::readLots(const QString& itemCode, int fromMonth, const QString& exactBatch)
{
    QString sql = QStringLiteral("SELECT S.*, M.MfgNM AS lot_mfgnm, T.partynm AS lot_partynm FROM plntstock S "
                                 "LEFT JOIN MstOrgMfg M ON M.MfgCD = S.MfgCD "
                                 "LEFT JOIN mstthirdparty T ON T.partycd = S.PartyCD WHERE S.ItmCD = ?");
    QVariantList params{itemCode.trimmed()};
    if (fromMonth > 0) {
        sql += QStringLiteral(" AND ") + kExpiryKey + QStringLiteral(" >= ?");
        params << QString::number(fromMonth).rightJustified(6, QLatin1Char('0'));
    }
    if (!exactBatch.isNull()) {
        sql += QStringLiteral(" AND S.Batch = ?");
        params << exactBatch;
    }
    sql += QStringLiteral(" ORDER BY ") + kExpiryKey + QStringLiteral(" DESC, S.SRNDt DESC, S.SRNNo DESC, S.Batch");

    QList<ReceiptLot> out;
    for (const QVariantMap& r : m_db.rows(sql, params)) {
        ReceiptLot l;
        l.site = text(r, "depcd");
        l.itemCode = text(r, "itmcd");
        l.mfgCode = code(r, "mfgcd");
        l.mfgName = text(r, "lot_mfgnm");
        l.batch = variantText(r.value(QStringLiteral("batch")));
        l.mfg = text(r, "mfg");
        l.exp = text(r, "exp");
        l.rate = number(r, "rate");
        l.invoiceRate = number(r, "grrate");
        l.partyCode = code(r, "partycd");
        l.partyName = text(r, "lot_partynm");
        l.srnNo = int(std::lround(number(r, "srnno")));
        l.srnDate = variantDate(r.value(QStringLiteral("srndt")));
        l.arNo = text(r, "arno");
        l.arDate = variantDate(r.value(QStringLiteral("ardt")));
        l.assay = number(r, "assay");
        l.lodWat = number(r, "lodwat");
        l.extra = number(r, "extra");
        l.received = number(r, "instc");
        l.closing = number(r, "clstc");
        out.append(l);
    }
    return out;
}

QList<ReceiptLot> ReceiptLookups::lotsOf(const QString& itemCode) { return readLots(itemCode, 0, QString()); }

QList<ReceiptLot> ReceiptLookups::unexpiredLots(const QString& itemCode, int currentMonth, const QString& batchPrefix)
{
    QList<ReceiptLot> lots = readLots(itemCode, currentMonth, QString());
    const QString prefix = batchPrefix.trimmed();
    if (!prefix.isEmpty())
        lots.removeIf([&](const ReceiptLot& l) { return !l.batch.startsWith(prefix, Qt::CaseInsensitive); });
    return lots;
}

QList<ReceiptLot> ReceiptLookups::unexpiredBatch(const QString& itemCode, const QString& batch, int currentMonth)
{
    return readLots(itemCode, currentMonth, batch.trimmed());
}

} // namespace tarex
