/*
 * Puts fixed rows into a catalog for batch tests. seedBmrFormula() writes the items and the
 * formula lines that refer to them by code, and addDecidedLot() adds one lot of stock at a time
 * under the key it is given.
 */
#include "BmrFixture.h"

namespace tarex::test {

void seedBmrFormula(Db& db)
{
    // The lambda's arguments are only what differs between items; all four share unit KG, DAct 0
    // and the same MstFNo.
    const auto item = [&](const QString& code, const QString& name, const QString& mode) {
        db.execCount(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DAct, OPack, MstFNo) VALUES (?, ?, ?, 0, 'KG', 'MF-7')"),
                     {code, name, mode});
    };
    item(QStringLiteral("FG0001"), QStringLiteral("PARACETAMOL TABLETS"), QStringLiteral("FG"));
    item(QStringLiteral("RM0001"), QStringLiteral("PARACETAMOL"), QStringLiteral("RM"));
    item(QStringLiteral("RM0002"), QStringLiteral("STARCH"), QStringLiteral("RM"));
    item(QStringLiteral("PM0001"), QStringLiteral("FOIL"), QStringLiteral("PM"));
    const auto formula = [&](int sr, const QString& stage, const QString& material, double qty) {
        db.execCount(QStringLiteral("INSERT INTO bmrrec (fitmcd, batchsize, sr, stage, itmcd, rqty) VALUES ('FG0001', '100 KG', ?, ?, ?, ?)"),
                     {sr, stage, material, qty});
    };
    formula(1, QStringLiteral("GRANULATION"), QStringLiteral("RM0001"), 12.5);
    formula(2, QStringLiteral("GRANULATION"), QStringLiteral("RM0002"), 4);
    formula(3, QStringLiteral("PACKING"), QStringLiteral("PM0001"), 10);
}

void addDecidedLot(Db& db, const LotKey& key, double closing, const QString& decision)
{
    StockLot l;
    l.key = key;
    l.received = closing;
    l.closing = closing;
    l.rate = 2;
    LotStore(db, key.site).insert(l);
    // The decision goes in by a second statement on the row just inserted. Its value stands first
    // in the list because its placeholder comes before those of lotWhere().
    db.execCount(QStringLiteral("UPDATE plntstock SET MatStatus = ? WHERE ") + lotWhere(), QVariantList{decision} + lotParams(key));
}

} // namespace tarex::test
