#pragma once
#include "frame/ListHelpers.h" // kNoneCode
#include "masters/Material.h"
#include "catalog/LotStore.h"
#include "platform/Db.h"
#include "receipt/ReceiptAmounts.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tarex {

// The read-only look-ups of the goods receipt screens: suppliers, materials and the stock lots
// offered for a batch. Each is one parameterised query on the catalog; failures throw DbError.
//
//   ReceiptLookups look(db);
//   if (auto s = look.supplier("0000001")) ...       // an active supplier, or nothing
//   auto m = look.material("RM0001");                // an active material of any mode
//   GstRates r = ratesForSupplier(s->stateCd, firmStateCd, masterRates(*m));
//   auto lots = look.lotsOf("RM0001");               // every lot, latest expiry first
//   auto fresh = look.unexpiredLots("RM0001", monthKey(today));

// A party of MstAc as the receipt screens show it.
struct SupplierInfo {
    QString code;    // Accode
    QString name;    // trimmed
    QString city;    // CityNM ("" without a city)
    QString stateCd; // decides SGST + CGST or IGST
    int transport = kNoneCode; // TransCD, the supplier's usual transporter
};

// The GST rates of the material master.
GstRates masterRates(const Material& m);

// "MM/YYYY" as the number yyyymm (lots are ordered and compared by it); 0 for anything else.
int expiryMonthKey(const QString& monthYear);
// The month of a date as yyyymm.
int monthKey(const QDate& date);

class ReceiptLookups {
public:
    explicit ReceiptLookups(Db& db) : m_db(db) {}

    // An active supplier (type "DPUR", not de-activated) by code; nothing when there is none.
    std::optional<SupplierInfo> supplier(const QString& code);
    // A supplier by code, de-activated or not: the supplier of a saved note, shown again.
    std::optional<SupplierInfo> party(const QString& code);
    // The active suppliers for the lookup list, in code or name order: accode, name, citynm.
    QList<QVariantMap> suppliers(bool byName);

    // An active material by code, whatever its mode.
    std::optional<Material> material(const QString& code);
    // The active materials of one mode (the note's bill type) for the lookup list, in code or name
    // order: itmcd, itmnm, ipack, omat.
    QList<QVariantMap> materials(const QString& mode, bool byName);

    // Every lot of the material, at every site and expired ones too, latest expiry first.
    QList<StockLot> lotsOf(const QString& itemCode);
    // The lots whose expiry month is not before `currentMonth` (yyyymm), latest expiry first;
    // only those whose batch begins with `batchPrefix` (any case) when it is given.
    QList<StockLot> unexpiredLots(const QString& itemCode, int currentMonth, const QString& batchPrefix = {});
    // The unexpired lots of exactly that batch, latest expiry first.
    QList<StockLot> unexpiredBatch(const QString& itemCode, const QString& batch, int currentMonth);

private:
    QList<StockLot> readLots(const QString& itemCode, int fromMonth, const QString& exactBatch,
                             const QString& batchPrefix = {});

    Db& m_db;
};

} // namespace tarex
