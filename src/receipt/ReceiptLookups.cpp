/*
 * Answers the receipt screens' questions about suppliers, materials and stock lots by reading
 * through m_db. The supplier searches by code share supplierOf, which turns a master record into
 * the trimmed fields shown; the lot searches share readLots and differ in the month bound and
 * batch filter they pass. Months travel as yyyymm numbers, with 0 standing for no month.
 */
#include "receipt/ReceiptLookups.h"
#include "masters/PartyStore.h"
#include "platform/Numbers.h"

#include <QRegularExpression>

namespace tarex {

namespace {

std::optional<SupplierInfo> supplierOf(const std::optional<PartyRecord>& p, bool activeOnly)
{
    if (!p || (activeOnly && p->dact))
        return std::nullopt;
    // A null transporter becomes kNoneCode here; toInt() on it would give 0, which could be taken
    // for a real code.
    return SupplierInfo{p->accode.trimmed(), p->name.trimmed(), p->cityName.trimmed(), p->stateCd.trimmed(),
                        p->transCd.isNull() ? kNoneCode : p->transCd.toInt()};
}

} // namespace

int expiryMonthKey(const QString& monthYear)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{2})/([0-9]{4})$"));
    const auto m = form.match(monthYear.trimmed());
    // Year times 100 plus month keeps calendar order in a plain number: "03/2026" gives 2026 * 100
    // + 3 = 202603, which is above 202512.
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
    // A de-activated material is answered like an unknown one, so callers cannot tell the two
    // apart.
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

QList<StockLot> ReceiptLookups::readLots(const QString& itemCode, int fromMonth, const QString& exactBatch,
                                         const QString& batchPrefix)
{
    LotQuery q;
    q.itemCode = itemCode;
    q.allSites = true;
    // A month of 0 sets no bound, which is how lotsOf gets expired lots too. Otherwise the number
    // goes into the query as six-digit text.
    if (fromMonth > 0)
        q.notExpiredBefore = QString::number(fromMonth).rightJustified(6, QLatin1Char('0'));
    q.batch = exactBatch;
    q.batchPrefix = batchPrefix;
    q.order = LotQuery::Order::ExpiryThenLatestReceipt;
    return LotStore(m_db, QString()).lots(q);
}

QList<StockLot> ReceiptLookups::lotsOf(const QString& itemCode) { return readLots(itemCode, 0, QString()); }

QList<StockLot> ReceiptLookups::unexpiredLots(const QString& itemCode, int currentMonth, const QString& batchPrefix)
{
    return readLots(itemCode, currentMonth, QString(), batchPrefix);
}

QList<StockLot> ReceiptLookups::unexpiredBatch(const QString& itemCode, const QString& batch, int currentMonth)
{
    return readLots(itemCode, currentMonth, batch.trimmed());
}

} // namespace tarex
