/*
 * Reads and changes the stock lots of plntstock, where a lot is one row named by ten columns:
 * site, item, manufacturer, batch, expiry, manufacture, receipt note and A.R. number with their
 * dates. Received goods enter through receive with no closing stock, drawSample books what the
 * laboratory takes, release adds the tested quantity and gives the lot its A.R. identity, and move
 * then takes stock out or puts it back. Lookups by key share lotWhere and lotParams, whose orders
 * must match. Most changes are single guarded UPDATEs: the row count tells success, and a second
 * query finds the reason for a refusal.
 */
#include "catalog/LotStore.h"
#include "catalog/Values.h" // dateParam
#include "catalog/Session.h" // formatDate
#include "catalog/MonthYear.h"
#include "catalog/StockMovementKinds.h"
#include "platform/Numbers.h"

#include <QHash>
#include <algorithm>
#include <tuple>

namespace tarex {

namespace {
using K = ColumnKind;

// Reads the column names as kLotSelect delivers them. The two joined names carry a lot_ prefix, so
// they cannot be taken for a column of plntstock itself.
StockLot lotFrom(const RowReader& r)
{
    StockLot l;
    l.key = lotKeyFrom(r);
    l.mfgName = r.text("lot_mfgnm");
    // A lot without a party reads as kNoneCode, the same default lotKeyFrom uses for a missing
    // manufacturer.
    l.partyCode = r.whole("partycd", kNoneCode);
    l.partyName = r.text("lot_partynm");
    l.invoiceRate = r.qty("grrate");
    l.rate = r.qty("rate");
    l.opening = r.qty("opstc");
    l.received = r.qty("instc");
    l.tested = r.qty("qcteststc");
    l.closing = r.qty("clstc");
    l.assay = r.amount("assay");
    l.lodWat = r.amount("lodwat");
    l.extra = r.amount("extra");
    l.sampleNo = r.whole("smpno");
    l.sampleDate = r.date("smpdt");
    l.revArNo = r.text("revarno");
    l.revision = r.whole("revision");
    l.decision = r.text("matstatus");
    return l;
}

// %1 takes the column list, which must carry the alias S. The LEFT JOINs keep a lot whose
// manufacturer or party has no master row; an inner join would hide its stock. The text ends in
// WHERE, so a caller has to append at least one condition.
const QString kLotSelect = QStringLiteral("SELECT %1, M.MfgNM AS lot_mfgnm, T.partynm AS lot_partynm FROM plntstock S "
                                          "LEFT JOIN MstOrgMfg M ON M.MfgCD = S.MfgCD "
                                          "LEFT JOIN mstthirdparty T ON T.partycd = S.PartyCD WHERE ");

// The result goes into move's SQL as a column name, which cannot be bound as a parameter; taking
// it from this fixed list keeps outside text out of the statement.
QString stockColumn(LotStock s)
{
    switch (s) {
    case LotStock::Received: return QStringLiteral("InStc");
    case LotStock::Tested: return QStringLiteral("QCTestStc");
    case LotStock::Closing: return QStringLiteral("ClStc");
    }
    return {};
}

// The key columns of a new lot row.
RowValues& setKey(RowValues& v, const LotKey& k)
{
    // MfgDt and Expiry are the date forms of the Mfg and Exp texts. They are written together from
    // one key here, so text and date of a new row agree; code that changes one must change the
    // other.
    return setLotColumns(v, k)
        .set("MfgDt", monthYearToSqlDate(k.mfg))
        .set("Expiry", monthYearToSqlDate(k.exp))
        .set("DepCD", k.site);
}
} // namespace

// Sets the lot columns without the site, which setKey adds for plntstock. The row is returned by
// reference so that further set calls can be chained onto it.
RowValues& setLotColumns(RowValues& row, const LotKey& lot)
{
    return row.set("ItmCD", lot.itemCode)
        .set("MfgCD", lot.mfgCode)
        .set("Batch", lot.batch)
        .set("Exp", lot.exp)
        .set("Mfg", lot.mfg)
        .set("SRNNo", lot.srnNo)
        .set("SRNDt", lot.srnDate)
        .set("ARNo", lot.arNo)
        .set("ARDt", lot.arDate);
}

QString documentLineName(int index, const LotKey& lot)
{
    return QStringLiteral("Line %1 (%2, batch %3)").arg(index + 1).arg(lot.itemCode, lot.batch);
}

// An A.R. number that stands for "no test yet". Blanks around it and letter case do not matter: "
// rm/0 " is untested, "RM/12" is not. The list must stay the same as in untestedArNoSql, or a lot
// offered by a query would be refused by released, or the other way round.
bool isUntestedArNo(const QString& arNo)
{
    const QString a = arNo.trimmed().toUpper();
    return a.isEmpty() || a == QLatin1String("0") || a == QLatin1String("RM/0") || a == QLatin1String("PM/0")
           || a == QLatin1String("FG/0");
}

// The SQL twin of isUntestedArNo. COALESCE makes a NULL number count as untested, as the empty
// text does; without it the test would yield NULL and NOT would drop the row from neither side
// clearly.
QString untestedArNoSql(const QString& column)
{
    return QStringLiteral("UPPER(TRIM(COALESCE(%1, ''))) IN ('', '0', 'RM/0', 'PM/0', 'FG/0')").arg(column);
}

// `use` completes "it cannot be ...", so it has to be a participle such as "issued".
QString untestedLotMessage(const LotKey& key, const QString& use)
{
    return QStringLiteral("The stock lot of %1 is still under test: it cannot be %2 before quality control releases it.")
        .arg(describeLot(key), use);
}

double requestIntoStock(double qty, double convRatio, double sample, bool retest)
{
    // A retest starts from stock that is already in issue units, so the ratio must not be applied
    // again: 10 with a sample of 0.2 gives 9.8.
    if (retest)
        return roundQty(roundQty(qty) - roundQty(sample));
    // A ratio that rounds to zero counts as 1; otherwise the whole quantity would vanish.
    // issueUnitRate makes the same choice, so quantity and rate stay in the same unit.
    const double ratio = roundQty(convRatio) == 0 ? 1.0 : convRatio;
    return roundQty(roundQty(roundQty(qty) * roundQty(ratio)) - roundQty(sample));
}

// The counterpart of requestIntoStock: the quantity is multiplied by the ratio, so the rate is
// divided by it and the value stays the same. A rate of 50 at a ratio of 2.5 gives 20 per issue
// unit. The zero test also prevents a division by zero.
double issueUnitRate(double landedRate, double convRatio)
{
    const double ratio = roundQty(convRatio) == 0 ? 1.0 : convRatio;
    return roundQty(landedRate / ratio);
}

LotKey lotKeyFrom(const RowReader& r)
{
    LotKey k;
    k.site = r.text("depcd");
    k.itemCode = r.text("itmcd");
    k.mfgCode = r.whole("mfgcd", kNoneCode);
    k.batch = r.rawText("batch"); // as stored: it names the lot
    k.exp = r.text("exp");
    k.mfg = r.text("mfg");
    k.srnNo = r.whole("srnno");
    k.srnDate = r.date("srndt");
    // Raw like the batch: lotWhere compares by equality, so an altered copy of the number could
    // miss its own row.
    k.arNo = r.rawText("arno");
    k.arDate = r.date("ardt");
    return k;
}

// The one description of plntstock for reading, binding and writing. Its text lengths are the
// limits that bind enforces, and its labels name the field in a refusal. Columns listed here are
// also selected by find and lots, so a catalog without one of them could not be read.
const ColumnTable& stockLotColumns()
{
    static const ColumnTable t(QStringLiteral("plntstock"),
                               {{QStringLiteral("ItmCD"), K::Text, 10, QStringLiteral("Code")},
                                {QStringLiteral("MfgCD"), K::Whole},
                                {QStringLiteral("PartyCD"), K::Whole},
                                {QStringLiteral("Batch"), K::Text, 30, QStringLiteral("Batch")},
                                {QStringLiteral("Mfg"), K::Text, 7, QStringLiteral("Mfg.")},
                                {QStringLiteral("MfgDt"), K::Date},
                                {QStringLiteral("Exp"), K::Text, 7, QStringLiteral("Exp.")},
                                {QStringLiteral("Expiry"), K::Date},
                                {QStringLiteral("grrate"), K::Qty},
                                {QStringLiteral("Rate"), K::Qty},
                                {QStringLiteral("InStc"), K::Qty},
                                {QStringLiteral("QCTestStc"), K::Qty},
                                {QStringLiteral("OPStc"), K::Qty},
                                {QStringLiteral("ClStc"), K::Qty},
                                {QStringLiteral("DepCD"), K::Text, 3, QStringLiteral("Site")},
                                {QStringLiteral("SRNNo"), K::Whole},
                                {QStringLiteral("SRNDt"), K::Date},
                                {QStringLiteral("ARNo"), K::Text, 20, QStringLiteral("A.R.No.")},
                                {QStringLiteral("ARDt"), K::Date},
                                {QStringLiteral("ARRetestDt"), K::Date},
                                {QStringLiteral("revarno"), K::Text, 20, QStringLiteral("Revised A.R. No.")},
                                {QStringLiteral("Assay"), K::Amount},
                                {QStringLiteral("LodWat"), K::Amount},
                                {QStringLiteral("Extra"), K::Amount},
                                {QStringLiteral("smpno"), K::Whole},
                                {QStringLiteral("smpdt"), K::Date},
                                {QStringLiteral("revision"), K::Whole},
                                {QStringLiteral("MatStatus"), K::Text, 30, QStringLiteral("Status")}});
    return t;
}

namespace {
// plntstock with the depot model's lot columns as well. Only the insert of a depot lot names them, so
// the lots of a catalog made before they were added are read as ever.
const ColumnTable& depotLotColumns()
{
    static const ColumnTable t(QStringLiteral("plntstock"),
                               stockLotColumns().columns()
                                   + QList<TableColumn>{{QStringLiteral("type"), K::Text, 2},
                                                        {QStringLiteral("Cat"), K::Text, 20, QStringLiteral("Category")},
                                                        {QStringLiteral("mrp"), K::Amount, 0, QStringLiteral("MRP")},
                                                        {QStringLiteral("BrStc"), K::Qty, 0, QStringLiteral("Breakage")}});
    return t;
}
} // namespace

// The ten conditions stand in the order in which lotParams delivers its values; change both
// together. Plain equality never matches NULL, so a row with a NULL in one of these columns is not
// found by key.
QString lotWhere()
{
    return QStringLiteral("DepCD = ? AND ItmCD = ? AND MfgCD = ? AND Batch = ? AND Exp = ? AND Mfg = ? "
                          "AND SRNNo = ? AND SRNDt = ? AND ARNo = ? AND ARDt = ?");
}

// The values for lotWhere, in its order. Both dates are required, so a method that binds its key
// here refuses an incomplete one before its statement runs.
QVariantList lotParams(const LotKey& k)
{
    if (!k.srnDate.isValid() || !k.arDate.isValid())
        throw DbError(QStringLiteral("The stock lot of material %1, batch %2 needs its receipt date and A.R. date.")
                          .arg(k.itemCode, k.batch));
    // The texts bound as their columns take them: one a column cannot hold is refused here, naming
    // the field, before any statement sees it.
    const ColumnTable& t = stockLotColumns();
    return {t.bind(QStringLiteral("DepCD"), k.site), t.bind(QStringLiteral("ItmCD"), k.itemCode), k.mfgCode,
            t.bind(QStringLiteral("Batch"), k.batch), t.bind(QStringLiteral("Exp"), k.exp),
            t.bind(QStringLiteral("Mfg"), k.mfg), k.srnNo, dateParam(k.srnDate), t.bind(QStringLiteral("ARNo"), k.arNo),
            dateParam(k.arDate)};
}

// A strict order over the same ten fields that name a lot. Because no field is left out, equal
// keys end up side by side after sorting, which hold needs for removing duplicates. Dates are
// compared as day numbers.
bool lotKeyBefore(const LotKey& a, const LotKey& b)
{
    const auto order = [](const LotKey& k) {
        return std::make_tuple(k.site, k.itemCode, k.mfgCode, k.batch, k.exp, k.mfg, k.srnNo, k.srnDate.toJulianDay(),
                               k.arNo, k.arDate.toJulianDay());
    };
    return order(a) < order(b);
}

QString describeLot(const LotKey& k)
{
    return QStringLiteral("material %1, batch %2 (receipt note %3 of %4, A.R. No. %5 of %6)")
        .arg(k.itemCode, k.batch)
        .arg(k.srnNo)
        .arg(formatDate(k.srnDate), k.arNo, formatDate(k.arDate));
}

// Turns the stored "MM/yyyy" text into "yyyyMM", so that comparing texts compares time: "03/2026"
// becomes "202603". As stored, "12/2025" would sort after "03/2026". A missing month or "00" gives
// "999999", so a lot without expiry passes any "not expired before" limit.
QString expiryKeySql(const QString& alias)
{
    const QString exp = alias.isEmpty() ? QStringLiteral("Exp") : alias + QStringLiteral(".Exp");
    return QStringLiteral("(CASE WHEN COALESCE(SUBSTR(%1, 1, 2), '00') IN ('00', '') THEN '999999' "
                          "ELSE SUBSTR(%1, 4, 4) || SUBSTR(%1, 1, 2) END)")
        .arg(exp);
}

// The same key as expiryKeySql computes, for a text held in memory. Both must give the same form,
// since notExpiredBefore is compared with the SQL key as text.
QString expiryKey(const QString& monthYear)
{
    if (monthYear.left(2) == QLatin1String("00") || monthYear.trimmed().isEmpty())
        return QStringLiteral("999999");
    return monthYear.mid(3, 4) + monthYear.left(2);
}

QString expiryKey(const QDate& day) { return day.toString(QStringLiteral("yyyyMM")); }

// What has moved on the lot since its opening, with its sign: opening 100 and closing 70 give -30.
double StockLot::movements() const { return roundQty(closing - opening); }

// Returns the lot as stored or throws. Existence is checked first, so a wrong key is reported as a
// lot not held, not as one under test.
StockLot LotStore::released(const LotKey& key, const QString& use)
{
    const std::optional<StockLot> lot = find(key);
    if (!lot)
        throw DbError(QStringLiteral("the stock lot is not held at this site.\nNothing was saved."));
    if (isUntestedArNo(key.arNo))
        throw DbError(untestedLotMessage(key, use) + QStringLiteral("\nNothing was saved."));
    return *lot;
}

// Adds the decision check to released: a lot can have an A.R. number and still have been rejected,
// so the number alone does not permit an issue.
StockLot LotStore::issuable(const LotKey& key)
{
    StockLot lot = released(key, QStringLiteral("issued"));
    if (lot.decision.trimmed() == kRejectedDecision)
        throw DbError(QStringLiteral("the stock lot was rejected (%1) and cannot be issued.\nNothing was saved.")
                          .arg(kRejectedDecision));
    return lot;
}

std::optional<StockLot> LotStore::find(const LotKey& key)
{
    // The joined tables also have columns such as MfgCD, so the bare names of lotWhere would be
    // ambiguous. The replacement reaches each name after an AND; the first one gets its "S." in
    // the statement below.
    QString where = lotWhere();
    where.replace(QStringLiteral(" AND "), QStringLiteral(" AND S."));
    const auto rows = m_db.rows(kLotSelect.arg(stockLotColumns().selectList(QStringLiteral("S"))) + QStringLiteral("S.")
                                    + where,
                                lotParams(key));
    if (rows.isEmpty())
        return std::nullopt;
    return lotFrom(RowReader(rows.first()));
}

// Builds the statement piece by piece. Each piece that adds a "?" adds its value at the same
// point, so the order of the parameters follows the order of the text; a new filter must keep to
// this.
QList<StockLot> LotStore::lots(const LotQuery& q)
{
    const QString expiry = expiryKeySql(QStringLiteral("S"));
    QString sql = kLotSelect.arg(stockLotColumns().selectList(QStringLiteral("S")));
    QVariantList params;
    if (q.allItems) {
        // A condition that is always true, so that the filters after it can all begin with AND.
        sql += QStringLiteral("1 = 1");
    } else {
        sql += QStringLiteral("S.ItmCD = ?");
        params << q.itemCode.trimmed();
    }
    if (!q.allSites) {
        sql += QStringLiteral(" AND S.DepCD = ?");
        params << textParam(m_site);
    }
    if (!q.notExpiredBefore.isEmpty()) {
        sql += QStringLiteral(" AND ") + expiry + QStringLiteral(" >= ?");
        params << q.notExpiredBefore;
    }
    // A null batch means no filter, while an empty one asks for the lots whose batch is empty.
    // Testing with isEmpty would lose that difference.
    if (!q.batch.isNull()) {
        sql += QStringLiteral(" AND S.Batch = ?");
        params << q.batch;
    }
    if (q.inStockOnly)
        sql += QStringLiteral(" AND S.ClStc > 0");
    if (q.issuableOnly) {
        // COALESCE keeps lots that have no decision yet: NULL <> ? is not true in SQL and would
        // drop them.
        sql += QStringLiteral(" AND COALESCE(S.MatStatus, '') <> ?");
        params << kRejectedDecision;
    }
    // NOT binds more loosely than IN, so it negates the whole test and needs no brackets.
    if (q.releasedOnly)
        sql += QStringLiteral(" AND NOT ") + untestedArNoSql(QStringLiteral("S.ARNo"));
    if (!q.arNos.isEmpty()) {
        for (const QString& a : q.arNos)
            params << textParam(a);
        sql += QStringLiteral(" AND S.ARNo IN (%1)").arg(paramMarks(q.arNos.size()));
    }
    // Lots without expiry have the key "999999", so they come first in the two descending orders
    // and last in EarliestExpiryFirst.
    switch (q.order) {
    case LotQuery::Order::ExpiryThenBatch:
        sql += QStringLiteral(" ORDER BY ") + expiry + QStringLiteral(" DESC, S.Batch, S.SRNDt, S.SRNNo, S.ARDt");
        break;
    case LotQuery::Order::ExpiryThenLatestReceipt:
        sql += QStringLiteral(" ORDER BY ") + expiry + QStringLiteral(" DESC, S.SRNDt DESC, S.SRNNo DESC, S.Batch");
        break;
    case LotQuery::Order::EarliestExpiryFirst:
        sql += QStringLiteral(" ORDER BY ") + expiry + QStringLiteral(", S.Batch, S.SRNDt, S.SRNNo, S.ARDt");
        break;
    case LotQuery::Order::ByBatch:
        sql += QStringLiteral(" ORDER BY S.Batch, S.SRNDt, S.SRNNo, S.ARDt");
        break;
    }
    QList<StockLot> out;
    // The prefix is compared here and not in SQL, so the case rule is the same on each database
    // and a "%" or "_" in a batch is an ordinary character.
    const QString prefix = q.batchPrefix.trimmed();
    for (const QVariantMap& m : m_db.rows(sql, params)) {
        StockLot l = lotFrom(RowReader(m));
        if (prefix.isEmpty() || l.key.batch.startsWith(prefix, Qt::CaseInsensitive))
            out.append(l);
    }
    return out;
}

// The row shared by both inserts. A closing stock that rounds below zero is refused here, before a
// statement is run.
RowValues LotStore::lotRow(const StockLot& l)
{
    RowValues v(stockLotColumns());
    setKey(v, l.key)
        .set("PartyCD", l.partyCode)
        .set("grrate", l.invoiceRate)
        .set("Rate", l.rate)
        .set("InStc", l.received)
        .set("QCTestStc", l.tested)
        .set("OPStc", l.opening)
        .set("ClStc", l.closing)
        .set("Assay", l.assay)
        .set("LodWat", l.lodWat)
        .set("Extra", l.extra)
        .set("smpno", l.sampleNo)
        .set("smpdt", l.sampleDate)
        .set("revarno", l.revArNo)
        .set("revision", l.revision);
    if (roundQty(l.closing) < 0)
        refuse(l.key, QStringLiteral("cannot start with a closing stock below zero"));
    return v;
}

void LotStore::insert(const StockLot& l)
{
    const RowValues v = lotRow(l);
    m_db.execCount(v.insertSql(), v.values());
}

void LotStore::insert(const StockLot& l, const DepotLotValues& depot)
{
    const RowValues lot = lotRow(l);
    RowValues v(depotLotColumns());
    // The row from lotRow belongs to the table description without the depot columns, so its
    // values are copied by name into a row that knows them. Both inserts thus take the common
    // columns from one place.
    for (qsizetype i = 0; i < lot.names().size(); ++i)
        v.set(lot.names().at(i), lot.values().at(i));
    v.set("type", depot.type).set("Cat", depot.category).set("mrp", depot.mrp).set("BrStc", depot.breakage);
    m_db.execCount(v.insertSql(), v.values());
}

// Books received goods. Two postings of 5 and 7 for one lot become one row with InStc 12; if the
// lot already holds 20, it ends at 32. An existing lot keeps its rates, assay and other values.
// Closing stock starts at 0, because received goods count there only once release adds them.
void LotStore::receive(const QList<LotPosting>& postings)
{
    // One row per lot: the postings of one lot add up, and the lot takes the values of the first.
    QList<LotPosting> lots;
    // Maps a lot's joined key values to its place in lots. Merging first matters because
    // PostgreSQL rejects an upsert that meets the same row twice in one statement.
    QHash<QString, int> index;
    for (const LotPosting& p : postings) {
        QStringList parts;
        for (const QVariant& v : lotParams(p.key))
            parts << v.toString();
        // The separator keeps neighbouring fields apart: without it "A1" and "2" would give the
        // same id as "A" and "12".
        const QString id = parts.join(QChar(0x1f));
        if (auto it = index.constFind(id); it != index.constEnd()) {
            lots[*it].qty += p.qty;
        } else {
            index.insert(id, int(lots.size()));
            lots << p;
        }
    }
    QList<RowValues> rows;
    rows.reserve(lots.size());
    for (const LotPosting& p : lots) {
        RowValues v(stockLotColumns());
        setKey(v, p.key)
            .set("PartyCD", p.values.partyCode)
            .set("grrate", p.values.invoiceRate)
            .set("Rate", p.values.landedRate)
            .set("InStc", p.qty)
            .set("QCTestStc", 0)
            .set("OPStc", 0)
            .set("ClStc", 0)
            .set("Assay", p.values.assay)
            .set("LodWat", p.values.lodWat)
            .set("Extra", p.values.extra)
            .set("smpno", 0)
            .set("smpdt", QDate())
            .set("revision", 0);
        rows << v;
    }
    // A new lot is inserted; an existing one only has its received stock raised, in the same statement.
    insertRows(m_db, rows,
               QStringLiteral(" ON CONFLICT (ItmCD, DepCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt) "
                              "DO UPDATE SET InStc = ROUND(plntstock.InStc + excluded.InStc, 3)"));
}

// Always throws. Callers rely on this and use it as the end of a branch, with no return after it.
void LotStore::refuse(const LotKey& key, const QString& what)
{
    throw DbError(QStringLiteral("The stock lot of %1 %2.\nNothing was saved.").arg(describeLot(key), what));
}

// Adds delta, which may be negative, to one stock figure in a single UPDATE, so two users moving
// the same lot cannot overwrite each other's change. Only the closing stock has a floor: with 3
// held, a delta of -5 gives -2, no row matches, and the lot is refused with the 5 it lacked.
void LotStore::move(const LotKey& key, LotStock stock, double delta)
{
    const QString column = stockColumn(stock);
    if (!figureFault(QString(), delta, kMaxQty).isEmpty())
        refuse(key, QStringLiteral("cannot move by %1").arg(QString::number(delta)));
    const double d = roundQty(delta);
    const QVariantList k = lotParams(key);
    QString sql = QStringLiteral("UPDATE plntstock SET %1 = ROUND(%1 + ?, 3) WHERE ").arg(column) + lotWhere();
    QVariantList params{d};
    params += k;
    if (stock == LotStock::Closing) {
        sql += QStringLiteral(" AND ROUND(ClStc + ?, 3) >= 0");
        params << d;
    }
    // Zero rows can mean a missing lot or the floor on the closing stock. The SELECT below tells
    // them apart; for the other two columns there is no floor, so only the missing lot remains.
    const int changed = m_db.execCount(sql, params);
    if (changed == 1)
        return;
    if (changed > 1)
        refuse(key, QStringLiteral("is held more than once in the catalog"));
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM plntstock WHERE ") + lotWhere(), k).isValid())
        refuse(key, d < 0 ? QStringLiteral("is no longer in the catalog, so its quantity cannot be taken back")
                          : QStringLiteral("is no longer in the catalog, so its quantity cannot be added"));
    refuse(key, QStringLiteral("holds less closing stock than the %1 to be taken out").arg(fixed(-d, 3)));
}

// Opening 100, closing 70 and a new opening of 120 give a closing of 70 + 120 - 100 = 90. A new
// opening of 20 would give -10 and is refused. False means that the lot does not exist, which
// leaves the caller free to insert it.
bool LotStore::setOpening(const LotKey& key, double opening)
{
    const double o = roundQty(opening);
    const QVariantList k = lotParams(key);
    // The closing stock moves by the change of the opening, read from the stored row itself (the
    // right-hand sides of an UPDATE see the row as it was), so nothing moved on the lot is lost.
    const int changed = m_db.execCount(QStringLiteral("UPDATE plntstock SET ClStc = ROUND(ClStc + ? - OPStc, 3), OPStc = ? "
                                                      "WHERE ")
                                           + lotWhere() + QStringLiteral(" AND ROUND(ClStc + ? - OPStc, 3) >= 0"),
                                       QVariantList{o, o} + k + QVariantList{o});
    if (changed == 1)
        return true;
    if (changed > 1)
        refuse(key, QStringLiteral("is held more than once in the catalog"));
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM plntstock WHERE ") + lotWhere(), k).isValid())
        return false;
    refuse(key, QStringLiteral("has already moved more than an opening stock of %1 would leave").arg(fixed(o, 3)));
}

// Gives a sampled lot its A.R. number and date, its test results and its released quantity, and
// returns the key under which it is found from then on. A key taken before the release no longer
// matches if number or date changed.
LotKey LotStore::release(const LotRelease& r)
{
    if (!r.srnDate.isValid() || !r.sampleDate.isValid() || !r.arDate.isValid())
        throw DbError(QStringLiteral("The stock lot of material %1, batch %2 cannot be released without its receipt "
                                     "date, sample date and A.R. date.\nNothing was saved.")
                          .arg(r.itemCode, r.batch));
    const ColumnTable& t = stockLotColumns();
    // The lot is looked up by sample number and date in place of the A.R. fields, since those are
    // what the update replaces.
    const QVariantList lot{t.bind(QStringLiteral("DepCD"), m_site), t.bind(QStringLiteral("ItmCD"), r.itemCode), r.mfgCode,
                           t.bind(QStringLiteral("Batch"), r.batch), t.bind(QStringLiteral("Exp"), r.exp),
                           t.bind(QStringLiteral("Mfg"), r.mfg), r.srnNo, dateParam(r.srnDate), r.sampleNo,
                           dateParam(r.sampleDate)};
    // This local text hides the function of the same name, so the clash check has to call
    // ::tarex::lotWhere() in full.
    const QString lotWhere = QStringLiteral("DepCD = ? AND ItmCD = ? AND MfgCD = ? AND Batch = ? AND Exp = ? AND Mfg = ? "
                                            "AND SRNNo = ? AND SRNDt = ? AND smpno = ? AND smpdt = ?");
    // The number is trimmed and bound before it goes into the key, so the returned key holds the
    // same text as the row.
    const LotKey after{m_site, r.itemCode, r.mfgCode, r.batch, r.exp, r.mfg, r.srnNo, r.srnDate,
                       t.bind(QStringLiteral("ARNo"), r.arNo.trimmed()).toString(), r.arDate};
    const QString what = QStringLiteral("material %1, batch %2 (receipt note %3 of %4, sample %5 of %6)")
                             .arg(r.itemCode, r.batch)
                             .arg(r.srnNo)
                             .arg(formatDate(r.srnDate))
                             .arg(r.sampleNo)
                             .arg(formatDate(r.sampleDate));
    const auto refusal = [&](const QString& why) {
        return DbError(QStringLiteral("The stock lot of %1 %2.\nNothing was saved.").arg(what, why));
    };

    // The A.R. number and date become part of the lot's identity: another lot of the site that holds
    // that identity already is refused, never merged into (their stocks were tested apart).
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE ") + ::tarex::lotWhere()
                        + QStringLiteral(" AND NOT (smpno = ? AND smpdt = ?)"),
                    lotParams(after) + QVariantList{r.sampleNo, dateParam(r.sampleDate)})
            .toInt()
        > 0)
        throw refusal(QStringLiteral("cannot take A.R. No. %1 of %2: another lot of that batch and receipt note "
                                     "already holds it")
                          .arg(after.arNo, formatDate(r.arDate)));

    // The release adds what its own request line brings (as the movement kinds count it), to the
    // closing stock as it stands, whatever moved on the lot meanwhile.
    const QString added = QStringLiteral("?");
    const QVariant addend = roundQty(r.added);
    QString sql = QStringLiteral("UPDATE plntstock SET ClStc = ROUND(ClStc + %1, 3), ").arg(added);
    QVariantList params{addend};
    // A retest leaves the rate alone; a first release sets it. The value is added exactly where
    // its "?" enters the text.
    if (!r.retest) {
        sql += QStringLiteral("Rate = ?, ");
        params << roundQty(r.rate);
    }
    sql += QStringLiteral("ARNo = ?, ARDt = ?, ARRetestDt = ?, revarno = ?, revision = ?, Assay = ?, LodWat = ?, "
                          "Extra = ?, MatStatus = ? WHERE ")
        + lotWhere + QStringLiteral(" AND ROUND(ClStc + %1, 3) >= 0").arg(added);
    params << after.arNo << dateParam(r.arDate) << dateParam(r.retestDate)
           << t.bind(QStringLiteral("revarno"), r.revArNo.trimmed()) << r.revision << roundAmount(r.assay)
           << roundAmount(r.lodWat) << roundAmount(r.extra) << t.bind(QStringLiteral("MatStatus"), r.decision);
    params += lot;
    // The addend is bound twice, first for the new closing stock and last for the check that it
    // stays at zero or above. With 5 held and -6 added no row matches, and the last refusal below
    // applies.
    params << addend;
    const int changed = m_db.execCount(sql, params);
    if (changed == 1)
        return after;
    if (changed > 1)
        throw refusal(QStringLiteral("is held more than once in the catalog"));
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE ") + lotWhere, lot).toInt() == 0)
        throw refusal(QStringLiteral("is not in the catalog, so nothing can be released into it"));
    throw refusal(QStringLiteral("would fall below zero closing stock"));
}

// Writes the report's date, and its number if one is given, to the sampled lots of this site.
// COALESCE lets rows with NULL in a key column match the empty values of `lot`. Nothing is refused
// here: the number of rows changed goes back, and the caller must judge it.
int LotStore::recordReport(const SampledLot& lot, const QDate& arDate, const std::optional<QString>& arNo)
{
    QString sql = QStringLiteral("UPDATE plntstock SET ARDt = ?");
    QVariantList params{dateParam(arDate)};
    if (arNo) {
        sql += QStringLiteral(", ARNo = ?");
        params << stockLotColumns().bind(QStringLiteral("ARNo"), arNo->trimmed());
    }
    sql += QStringLiteral(" WHERE DepCD = ? AND ItmCD = ? AND COALESCE(MfgCD, -99) = ? AND COALESCE(Batch, '') = ? "
                          "AND COALESCE(Exp, '') = ? AND COALESCE(Mfg, '') = ? AND SRNNo = ? AND SRNDt = ? AND smpno = ?");
    params << textParam(m_site) << textParam(lot.itemCode) << lot.mfgCode << textParam(lot.batch) << textParam(lot.exp)
           << textParam(lot.mfg) << lot.srnNo << dateParam(lot.srnDate) << lot.sampleNo;
    return m_db.execCount(sql, params);
}

// Adds a sample to the tested quantity, which may not exceed what was received: with 10 received
// and 9.5 drawn, a sample of 0.6 would come to 10.1 and is refused. A later sample adds its
// quantity but keeps the number and date of the first, by which release finds the lot.
void LotStore::drawSample(const LotKey& key, double qty, int sampleNo, const QDate& sampleDate)
{
    const double q = roundQty(qty);
    if (q < 0)
        refuse(key, QStringLiteral("cannot take a sample quantity below zero"));
    const QVariantList k = lotParams(key);
    // The right-hand sides see the row as it was: the stamp is written only over "no sample yet".
    const int changed = m_db.execCount(QStringLiteral("UPDATE plntstock SET QCTestStc = ROUND(QCTestStc + ?, 3), "
                                                      "smpdt = CASE WHEN COALESCE(smpno, 0) = 0 THEN ? ELSE smpdt END, "
                                                      "smpno = CASE WHEN COALESCE(smpno, 0) = 0 THEN ? ELSE smpno END "
                                                      "WHERE ")
                                           + lotWhere() + QStringLiteral(" AND ROUND(QCTestStc + ?, 3) <= InStc"),
                                       QVariantList{q, dateParam(sampleDate), sampleNo} + k + QVariantList{q});
    if (changed == 1)
        return;
    if (changed > 1)
        refuse(key, QStringLiteral("is held more than once in the catalog"));
    const auto rows = m_db.rows(QStringLiteral("SELECT InStc, QCTestStc FROM plntstock WHERE ") + lotWhere(), k);
    if (rows.isEmpty())
        refuse(key, QStringLiteral("is no longer in the catalog, so the sample cannot be booked"));
    const RowReader r(rows.first());
    refuse(key, QStringLiteral("received only %1; with this sample of %2 the samples drawn would come to %3")
                    .arg(fixed(r.qty("instc"), 3), fixed(q, 3), fixed(roundQty(r.qty("qcteststc") + q), 3)));
}

int LotStore::holdLots(const QString& itemCode)
{
    // Held without a write, so that a recalculation that finds every lot true writes nothing: on a
    // server the rows are locked as an update would lock them; on the embedded database the
    // transaction holds the catalog's write lock from its start.
    const QString lots = QStringLiteral("SELECT 1 FROM plntstock WHERE ItmCD = ? AND DepCD = ?");
    const QVariantList params{textParam(itemCode.trimmed()), textParam(m_site)};
    // PostgreSQL does not allow FOR UPDATE together with an aggregate, so the rows are locked in
    // the inner query and counted outside it.
    if (m_db.backend() == Backend::Postgres)
        return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM (") + lots + QStringLiteral(" FOR UPDATE) held"), params).toInt();
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM (") + lots + QStringLiteral(") held"), params).toInt();
}

// Sets the closing stock to zero and returns what was there. The transaction is required because
// the lock taken by the first UPDATE would otherwise end with that statement, and stock moved
// before the second one would be wiped out without being counted.
double LotStore::writeOff(const LotKey& key)
{
    if (m_db.transactionDepth() == 0)
        throw DbError(QStringLiteral("A stock lot is written off only inside a save's transaction."));
    const QVariantList k = lotParams(key);
    // Taking hold of the row first: what is read next is what the update below writes off.
    const auto guardOne = [&](int changed) {
        if (changed > 1)
            refuse(key, QStringLiteral("is held more than once in the catalog"));
        if (changed == 0)
            refuse(key, QStringLiteral("is not held at this site, so nothing can be written off"));
    };
    guardOne(m_db.execCount(QStringLiteral("UPDATE plntstock SET ClStc = ClStc WHERE ") + lotWhere(), k));
    const double held = RowReader(m_db.row(QStringLiteral("SELECT ClStc FROM plntstock WHERE ") + lotWhere(), k)).qty("clstc");
    guardOne(m_db.execCount(QStringLiteral("UPDATE plntstock SET ClStc = 0 WHERE ") + lotWhere(), k));
    return roundQty(held);
}

// Locks the rows with an update that changes nothing. All savers take them in the order of
// lotKeyBefore, so two saves that share lots wait for each other and do not deadlock. A lot that
// does not exist is passed over here.
void LotStore::hold(QList<LotKey> keys)
{
    std::sort(keys.begin(), keys.end(), lotKeyBefore);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const LotKey& k : keys)
        if (k.srnDate.isValid() && k.arDate.isValid()) // an incomplete key is refused by the move that follows
            m_db.execCount(QStringLiteral("UPDATE plntstock SET ClStc = ClStc WHERE ") + lotWhere(), lotParams(k));
}

// Replaces the closing stock with a computed figure, unlike move, which adds to it.
void LotStore::setClosing(const LotKey& key, double closing)
{
    const double c = roundQty(closing);
    if (c < 0)
        refuse(key, QStringLiteral("cannot take a closing stock of %1: its documents give out more than it took in")
                        .arg(fixed(c, 3)));
    // Counted beforehand because the update below also changes zero rows when the figure is
    // already right, so its count could not show a missing lot.
    const int held = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE ") + lotWhere(), lotParams(key)).toInt();
    if (held > 1)
        refuse(key, QStringLiteral("is held more than once in the catalog"));
    if (held == 0)
        refuse(key, QStringLiteral("is not in the catalog, so its closing stock cannot be set"));
    // A lot that holds the figure already is not written.
    m_db.execCount(QStringLiteral("UPDATE plntstock SET ClStc = ? WHERE ") + lotWhere() + QStringLiteral(" AND ClStc IS DISTINCT FROM ?"),
                   QVariantList{c} + lotParams(key) + QVariantList{c});
}

// The conditions are part of the DELETE, so nothing can be booked between check and removal. False
// means that the lot is missing or still carries a quantity or sample number; a NULL in one of
// these columns also keeps it.
bool LotStore::removeIfUnused(const LotKey& key)
{
    return m_db.execCount(QStringLiteral("DELETE FROM plntstock WHERE ") + lotWhere()
                              + QStringLiteral(" AND InStc = 0 AND OPStc = 0 AND QCTestStc = 0 AND ClStc = 0 AND smpno = 0"),
                          lotParams(key))
        > 0;
}

namespace {
// No rate becomes a NULL of type double, which COALESCE in setReceiptRates turns into "keep the
// stored rate".
QVariant rateParam(std::optional<double> rate)
{
    return rate ? QVariant(roundQty(*rate)) : QVariant(QMetaType(QMetaType::Double));
}

// Only a null text becomes NULL; an empty one is stored as empty.
QVariant textOrNull(const QString& s) { return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }
} // namespace

// Corrects the rates of the lots of one receipt line. Lots still under test take receivedRate, the
// others releasedRate, and a rate not given leaves its column as it is. Site, manufacturer and
// A.R. fields of the key are not compared, so the line's lots are reached wherever they stand and
// whether tested or not.
int LotStore::setReceiptRates(const LotKey& receipt, std::optional<double> invoiceRate, std::optional<double> receivedRate,
                              std::optional<double> releasedRate)
{
    // Only lots whose rates differ are written.
    const QString rate = QStringLiteral("CASE WHEN %1 THEN COALESCE(?, Rate) ELSE COALESCE(?, Rate) END").arg(untestedArNoSql(QStringLiteral("ARNo")));
    // The three values are bound twice in this order, for the SET and again for the comparison:
    // the invoice rate first, then the two branches of the CASE.
    const QVariantList rates{rateParam(invoiceRate), rateParam(receivedRate), rateParam(releasedRate)};
    return m_db.execCount(QStringLiteral("UPDATE plntstock SET grrate = COALESCE(?, grrate), Rate = %1 "
                                         "WHERE ItmCD = ? AND Batch = ? AND Exp = ? AND Mfg = ? AND SRNNo = ? AND SRNDt = ? "
                                         "AND (grrate IS DISTINCT FROM COALESCE(?, grrate) OR Rate IS DISTINCT FROM %1)")
                              .arg(rate),
                          rates
                              + QVariantList{receipt.itemCode, receipt.batch, receipt.exp, receipt.mfg, receipt.srnNo,
                                             dateParam(receipt.srnDate)}
                              + rates);
}

int LotStore::setCapsuleLabel(const QString& itemCode, const QString& batch, const QString& exp, const QString& category,
                              const QString& printDescription)
{
    // Both may be NULL, hence IS DISTINCT FROM in the statement: with <> a change from or to NULL
    // would go unnoticed. The count returned covers only rows that really changed.
    const QVariant cat = textOrNull(category), prnDes = textOrNull(printDescription);
    return m_db.execCount(QStringLiteral("UPDATE plntstock SET Cat = ?, PrnDes = ? WHERE ItmCD = ? AND Batch = ? AND Exp = ? "
                                         "AND (Cat IS DISTINCT FROM ? OR PrnDes IS DISTINCT FROM ?)"),
                          {cat, prnDes, itemCode, batch, exp, cat, prnDes});
}

namespace {
// The tables of the documents that move lots, each naming its lots by their columns (the lot rows
// themselves left out).
QStringList lotDocumentTables()
{
    QStringList out;
    for (const MovementKind& k : movementKinds()) {
        // `from` may carry an alias after the table name, so only its first word is taken. Several
        // kinds can share a table, which is listed once.
        const QString table = k.from.section(QLatin1Char(' '), 0, 0);
        if (table.compare(QLatin1String("plntstock"), Qt::CaseInsensitive) != 0 && !out.contains(table, Qt::CaseInsensitive))
            out << table;
    }
    return out;
}

// Equal, or both missing.
QString sameDate(const QString& column) { return QStringLiteral("(N.%1 = O.%1 OR (N.%1 IS NULL AND O.%1 IS NULL))").arg(column); }
} // namespace

// Moves the lots of one item code to another, at every site. Both checks come before the UPDATE,
// so a refusal leaves the lots unchanged. Returns the number of lots recoded, 0 when both codes
// are the same.
int recodeLots(Db& db, const QString& oldCode, const QString& newCode)
{
    const ColumnTable& t = stockLotColumns();
    const QVariant from = t.bind(QStringLiteral("ItmCD"), oldCode), to = t.bind(QStringLiteral("ItmCD"), newCode);
    if (from == to)
        return 0;
    for (const QString& table : lotDocumentTables())
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ItmCD = ?").arg(sqlName(table)), {from}).toInt() > 0)
            throw DbError(QStringLiteral("material %1 is named on lines of the plant's documents (%2), which would lose "
                                         "their stock lots")
                              .arg(oldCode, table));
    // Pairs each lot of the old code (O) with a lot of the new code (N) that agrees in the rest of
    // the key. Such a pair would have one identity after the change. Only the first clash is
    // named, in a fixed order.
    const QList<QVariantMap> clashes = db.rows(
        QStringLiteral("SELECT O.DepCD, O.ItmCD, O.MfgCD, O.Batch, O.Exp, O.Mfg, O.SRNNo, O.SRNDt, O.ARNo, O.ARDt "
                       "FROM plntstock O JOIN plntstock N ON N.ItmCD = ? AND N.DepCD = O.DepCD AND N.MfgCD = O.MfgCD "
                       "AND N.Batch = O.Batch AND N.Exp = O.Exp AND N.Mfg = O.Mfg AND N.SRNNo = O.SRNNo AND N.ARNo = O.ARNo AND ")
            + sameDate(QStringLiteral("SRNDt")) + QStringLiteral(" AND ") + sameDate(QStringLiteral("ARDt"))
            + QStringLiteral(" WHERE O.ItmCD = ? ORDER BY O.DepCD, O.Batch, O.Exp"),
        {to, from});
    if (!clashes.isEmpty())
        throw DbError(QStringLiteral("the stock lot of %1 would become one with the lot of material %2 of the same key")
                          .arg(describeLot(lotKeyFrom(RowReader(clashes.first()))), newCode));
    return db.execCount(QStringLiteral("UPDATE plntstock SET ItmCD = ? WHERE ItmCD = ?"), {to, from});
}

} // namespace tarex
