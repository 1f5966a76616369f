#include "receipt/ReceiptLookups.h"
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

SupplierInfo supplierOf(const QVariantMap& r)
{
    return {text(r, "accode"), text(r, "name"), text(r, "citynm"), text(r, "statecd"), code(r, "transcd")};
}

const QString kPartySelect = QStringLiteral("SELECT M.Accode, M.Name, M.StateCD, M.TransCD, C.CityNM FROM MstAc M "
                                            "LEFT JOIN MstCity C ON C.CityCD = M.CityCD WHERE M.Accode = ?");
const QString kSupplierFilter = QStringLiteral(" AND M.Type = 'DPUR' AND M.DAct = 0");

// The expiry month of a lot as "yyyymm" text, the order and the filter of the lot lists.
const QString kExpiryKey = QStringLiteral("SUBSTR(S.Exp, 4, 4) || SUBSTR(S.Exp, 1, 2)");

} // namespace

int expiryKey(const QString& monthYear)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{2})/([0-9]{4})$"));
    const auto m = form.match(monthYear.trimmed());
    return m.hasMatch() ? m.captured(2).toInt() * 100 + m.captured(1).toInt() : 0;
}

int monthKey(const QDate& date) { return date.isValid() ? date.year() * 100 + date.month() : 0; }

QDate variantDate(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

std::optional<SupplierInfo> ReceiptLookups::supplier(const QString& code)
{
    const QVariantMap r = m_db.row(kPartySelect + kSupplierFilter, {code.trimmed()});
    if (r.isEmpty())
        return std::nullopt;
    return supplierOf(r);
}

std::optional<SupplierInfo> ReceiptLookups::party(const QString& code)
{
    const QVariantMap r = m_db.row(kPartySelect, {code.trimmed()});
    if (r.isEmpty())
        return std::nullopt;
    return supplierOf(r);
}

QList<QVariantMap> ReceiptLookups::suppliers(bool byName)
{
    return m_db.rows(QStringLiteral("SELECT M.Accode, M.Name, C.CityNM FROM MstAc M LEFT JOIN MstCity C ON C.CityCD = M.CityCD "
                                    "WHERE M.Type = 'DPUR' AND M.DAct = 0 ORDER BY ")
                     + (byName ? QStringLiteral("M.Name, M.Accode") : QStringLiteral("M.Accode")));
}

std::optional<MaterialInfo> ReceiptLookups::material(const QString& itemCode)
{
    const QVariantMap r = m_db.row(QStringLiteral("SELECT ItmCD, ItmNM, HSNCode, IPack, OMat, Mode, SGst, CGst, IGst "
                                                  "FROM MstItem WHERE ItmCD = ? AND DAct = 0"),
                                   {itemCode.trimmed()});
    if (r.isEmpty())
        return std::nullopt;
    MaterialInfo m;
    m.code = text(r, "itmcd");
    m.name = text(r, "itmnm");
    m.hsnCode = text(r, "hsncode");
    m.pack = text(r, "ipack");
    m.mode = text(r, "mode");
    m.ownMaterial = number(r, "omat") != 0;
    m.masterRates = {number(r, "sgst"), number(r, "cgst"), number(r, "igst")};
    return m;
}

QList<QVariantMap> ReceiptLookups::materials(const QString& mode, bool byName)
{
    return m_db.rows(QStringLiteral("SELECT ItmCD, ItmNM, IPack, OMat FROM MstItem WHERE DAct = 0 AND Mode = ? ORDER BY ")
                         + (byName ? QStringLiteral("ItmNM, ItmCD") : QStringLiteral("ItmCD")),
                     {mode});
}

QList<StockLot> ReceiptLookups::readLots(const QString& itemCode, int fromMonth, const QString& exactBatch)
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

    QList<StockLot> out;
    for (const QVariantMap& r : m_db.rows(sql, params)) {
        StockLot l;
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

QList<StockLot> ReceiptLookups::lotsOf(const QString& itemCode) { return readLots(itemCode, 0, QString()); }

QList<StockLot> ReceiptLookups::unexpiredLots(const QString& itemCode, int currentMonth, const QString& batchPrefix)
{
    QList<StockLot> lots = readLots(itemCode, currentMonth, QString());
    const QString prefix = batchPrefix.trimmed();
    if (!prefix.isEmpty())
        lots.removeIf([&](const StockLot& l) { return !l.batch.startsWith(prefix, Qt::CaseInsensitive); });
    return lots;
}

QList<StockLot> ReceiptLookups::unexpiredBatch(const QString& itemCode, const QString& batch, int currentMonth)
{
    return readLots(itemCode, currentMonth, batch.trimmed());
}

} // namespace tarex
