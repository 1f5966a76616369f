#pragma once
#include "frame/ListHelpers.h" // kNoneCode
#include "catalog/LotStore.h"
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tarex {

// The opening stock of a site: the stock lots a plant holds when it starts using the system, and
// later corrections of their opening quantity.
//
//   OpeningStockStore store = OpeningStockStore::forSession();  // or OpeningStockStore(db, site)
//   auto item = store.material("RM0001");                      // offered materials only
//   QList<StockLot> lots = store.lots("RM0001");               // this site's lots, latest expiry first
//   OpeningLine line = openingLineFrom(lots.first());          // a picked lot, opening to be corrected
//   line.opening = 80;
//   store.save({line});                                        // one transaction; throws DbError
//
// The save changes the opening quantity of the one lot a line names and moves its closing stock by
// the same difference (ClStc = ClStc + new - old, worked out by the database inside the save), so
// what receipts, tests and issues have already moved on that lot stays; a line naming no stored lot
// becomes a new opening lot.

// Materials offered for opening stock: of the division "PH", not finished goods, active.
struct OpeningMaterial {
    QString code, name, pack; // ItmCD, ItmNM, IPack
};

// One line of the screen: a lot and its opening quantity.
struct OpeningLine {
    QString itemCode;
    int partyCode = 1;        // mstthirdparty code
    int mfgCode = kNoneCode;  // MstOrgMfg code, -99 for none
    QString batch;
    QString mfg, exp;         // "MM/YYYY"
    double rate = 0;
    double opening = 0;
    QString arNo = QStringLiteral("0");
    QDate arDate;
    double assay = 0, lodWat = 0, extra = 0;

    // The lot picked into the line, when one was. While the line still names it (same material,
    // manufacturer, batch, months and A.R. number and date) the save changes that lot; otherwise the
    // line names the opening lot of its values (receipt number 0, receipt date = A.R. date).
    std::optional<LotKey> picked;
    double pickedMovements = 0; // movements() of the picked lot when it was picked

    // What the screen shows beside the codes (not stored with the line).
    QString itemName, pack, partyName, mfgName;
};

// The manufacture month a line shows for a stored lot that has none.
inline const QString kNoManufactureMonth = QStringLiteral("01/1901");

// The line's values taken from a stored lot (its opening quantity included).
OpeningLine openingLineFrom(const StockLot& lot);
// The lot a line names at `site` (see OpeningLine::picked).
LotKey lotOfLine(const OpeningLine& line, const QString& site);
// The closing stock the line will leave when its lot still stands as it was picked: the new opening
// plus the movements of the picked lot (0 when none was picked). Shown on the screen; the save
// works it out from the stored lot itself.
double expectedClosing(const OpeningLine& line);

// The checks a line passes before it joins the list and again at the save, in this order: a
// material ("Select Product"), a batch ("Select From Batch"), valid months with the expiry not
// before the manufacture, an A.R. date, figures that are numbers (refused by name) and an opening
// that is not negative.
struct OpeningLineCheck {
    enum class Field { None, Code, Batch, Mfg, Exp, ARDate, Rate, Opening, Analysis };
    Field field = Field::None;
    QString message;
    bool ok() const { return field == Field::None; }
};
OpeningLineCheck checkOpeningLine(const OpeningLine& line);

class OpeningStockStore {
public:
    OpeningStockStore(Db& db, const QString& site);
    static OpeningStockStore forSession(); // the session's catalog and site code

    Db& db() { return m_db; }
    QString site() const { return m_site; }

    // The offered material of that code, or nothing.
    std::optional<OpeningMaterial> material(const QString& code);
    // Every offered material, in code or in name order.
    QList<OpeningMaterial> materials(bool byName);

    // This site's lots of the material, latest expiry first; with `notExpiredIn` valid, only lots
    // whose expiry month is not before that day's month.
    QList<StockLot> lots(const QString& itemCode, const QDate& notExpiredIn = {});
    // The unexpired lots whose batch begins with `prefix` (any case), latest expiry first.
    QList<StockLot> lotsWithBatchPrefix(const QString& itemCode, const QString& prefix, const QDate& today);
    // The unexpired lots of exactly that batch (blanks around it and case aside), latest expiry first.
    QList<StockLot> lotsWithBatch(const QString& itemCode, const QString& batch, const QDate& today);

    // Writes every line in one transaction, in order (the key texts of each line without blanks around
    // them, its material code in upper case): the lot a line names gets the line's opening
    // quantity and its closing stock moved by the change of the opening; a lot not stored yet is
    // inserted as an opening lot (received and tested 0, closing = opening, receipt number 0, receipt
    // date = A.R. date). Rate, third party and analytical values of a stored lot stay as they are.
    // Throws DbError with a message for the user; nothing is written then.
    void save(const QList<OpeningLine>& lines);

private:
    Db& m_db;
    QString m_site;
};

} // namespace tarex
