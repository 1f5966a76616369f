/*
 * Records which stock lots were issued to make a batch of a finished product, and moves the
 * closing stock of those lots to match. The product's formula in bmrrec is scaled to the batch
 * size to give the required quantities; these, with the lots on offer and the lines already
 * entered, yield the quantity to propose for each lot. A record is one header in SaleMPlnt and its
 * lines in SaleDPlnt, found by division, bill type, site, year code and number. Saving checks a
 * copy first, then either adds the record or rewrites it: a rewrite claims the version that was
 * loaded, gives back what the stored lines took, and writes the new lines, which take again. The
 * stock, the header and the lines must change together, so the steps inside a save depend on their
 * order.
 */
#include "issue/BmrStore.h"
#include "frame/DateBox.h" // dateParam
#include "catalog/LoginYear.h" // yearCodeOf, financialYearOf
#include "catalog/MonthYear.h"
#include "catalog/Numbering.h"
#include "catalog/Session.h"
#include "catalog/Values.h"
#include "masters/MasterRules.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptStore.h" // financialYear

#include <QHash>
#include <algorithm>

namespace tarex {

namespace {
using K = ColumnKind;

// Stands in RtnVrDt for a line without a return. readLines puts it where the column is null and
// save where the date is invalid, and save does not accept it as the date of a quantity that was
// returned.
const QDate kNoReturnDate(2001, 1, 1);

// The one list of header columns behind load's SELECT, save's INSERT and rewrite's UPDATE. The
// version column is listed too, because load must read it for the later claim in rewrite.
const ColumnTable& headerColumns()
{
    static const ColumnTable t(QStringLiteral("SaleMPlnt"),
                               {{QStringLiteral("DepCD"), K::Text, 3},
                                {QStringLiteral("TrnType"), K::Whole},
                                {QStringLiteral("billtype"), K::Text, 2, QStringLiteral("Bill Type")},
                                {QStringLiteral("DivCD"), K::Text, 2, QStringLiteral("Division")},
                                {QStringLiteral("AcYr"), K::Whole},
                                {QStringLiteral("VRNo"), K::Whole},
                                {QStringLiteral("VRDate"), K::Date},
                                {QStringLiteral("FItmCD"), K::Text, 10, QStringLiteral("Finish Product")},
                                {QStringLiteral("BatchNo"), K::Text, 30, QStringLiteral("Batch No.")},
                                {QStringLiteral("BatchSize"), K::Qty},
                                {QStringLiteral("FMfgDt"), K::Text, 7, QStringLiteral("Mfg. Dt.")},
                                {QStringLiteral("FExpDt"), K::Text, 7, QStringLiteral("Exp. Dt.")},
                                {QStringLiteral("Head"), K::Text, 100, QStringLiteral("Heading")},
                                {QStringLiteral("ReqSlipNo"), K::Text, 30, QStringLiteral("Requisition Slip No.")},
                                {QStringLiteral("MstFNo"), K::Text, 30, QStringLiteral("Master Formula No.")},
                                {QStringLiteral("Msg"), K::Text, 255, QStringLiteral("Note")},
                                {QStringLiteral("Add_By"), K::Text, 20},
                                {QStringLiteral("Add_Dt"), K::Text, 16},
                                {QStringLiteral("Mod_By"), K::Text, 20},
                                {QStringLiteral("Mod_Dt"), K::Text, 16},
                                {QStringLiteral("altlock"), K::Whole},
                                {QString::fromLatin1(kVersionColumn), K::Whole}});
    return t;
}

// Used for writing only: insertLines fills it, while readLines selects with its own joined SQL and
// names the columns itself. A column added here therefore has to be added in readLines too, or a
// modification, which deletes and rewrites the lines, would lose its value.
const ColumnTable& lineColumns()
{
    static const ColumnTable t(QStringLiteral("SaleDPlnt"),
                               {{QStringLiteral("TrnType"), K::Whole},
                                {QStringLiteral("billtype"), K::Text, 2},
                                {QStringLiteral("DivCD"), K::Text, 2},
                                {QStringLiteral("AcYr"), K::Whole},
                                {QStringLiteral("VRNo"), K::Whole},
                                {QStringLiteral("SR"), K::Whole},
                                {QStringLiteral("Stage"), K::Text, 50, QStringLiteral("Stage")},
                                {QStringLiteral("Itmcd"), K::Text, 10, QStringLiteral("Code")},
                                {QStringLiteral("MfgCD"), K::Whole},
                                {QStringLiteral("PartyCD"), K::Whole},
                                {QStringLiteral("Batch"), K::Text, 30, QStringLiteral("Batch")},
                                {QStringLiteral("Exp"), K::Text, 7},
                                {QStringLiteral("Expiry"), K::Date},
                                {QStringLiteral("Mfg"), K::Text, 7},
                                {QStringLiteral("MfgDt"), K::Date},
                                {QStringLiteral("Qty"), K::Qty},
                                {QStringLiteral("Rate"), K::Qty},
                                {QStringLiteral("SRNNo"), K::Whole},
                                {QStringLiteral("SRNDt"), K::Date},
                                {QStringLiteral("ARNo"), K::Text, 30, QStringLiteral("A.R.No.")},
                                {QStringLiteral("ARDt"), K::Date},
                                {QStringLiteral("Assay"), K::Amount},
                                {QStringLiteral("LodWat"), K::Amount},
                                {QStringLiteral("Extra"), K::Amount},
                                {QStringLiteral("Remark"), K::Text, 100, QStringLiteral("Weighed By")},
                                {QStringLiteral("DepCD"), K::Text, 3},
                                {QStringLiteral("RtnAcYr"), K::Whole},
                                {QStringLiteral("RtnVrDt"), K::Date},
                                {QStringLiteral("RtnQty"), K::Qty}});
    return t;
}

// One record's rows in SaleMPlnt and SaleDPlnt, with keyParams' values.
const QString kKeyWhere =
    QStringLiteral("DivCD = ? AND TrnType = 20 AND billtype = ? AND DepCD = ? AND AcYr = ? AND VRNo = ?");

// Joins all parts of the lot but its site into one text for comparing. The separator keeps
// neighbouring parts apart: batch "1" with expiry "12" would otherwise read the same as batch "11"
// with expiry "2". Parts are compared as they stand, so a difference in case or spacing makes
// another lot, and two lots without a date agree on that date because an invalid date gives an
// empty text.
QString lotId(const LotKey& k)
{
    return QStringList{k.itemCode, QString::number(k.mfgCode), k.batch, k.exp, k.mfg, QString::number(k.srnNo),
                       k.srnDate.toString(Qt::ISODate), k.arNo, k.arDate.toString(Qt::ISODate)}
        .join(QChar(0x1f));
}

bool sameLot(const LotKey& a, const LotKey& b) { return lotId(a) == lotId(b); }

QString lineName(int i, const BmrLine& l) { return documentLineName(i, l.lot); }

// The header's columns a modification rewrites: the batch and the slip's texts.
RowValues& setBatchValues(RowValues& v, const Bmr& b)
{
    // Returns the row itself so that the caller can chain its own stamps: save adds the entry
    // stamps for a new record, rewrite the modification stamps.
    return v.set("BatchNo", b.batchNo)
        .set("BatchSize", b.batchSize)
        .set("FMfgDt", b.mfgMonth)
        .set("FExpDt", b.expMonth)
        .set("Head", b.heading)
        .set("ReqSlipNo", b.reqSlipNo)
        .set("MstFNo", b.mstFNo)
        .set("Msg", b.note);
}

} // namespace

// What the line really costs its lot, and the figure used for each stock movement: 10 issued with
// 2.5 returned takes 7.5. Taking and giving back must both use it, or a modification would leave a
// difference in the stock.
double BmrLine::takes() const { return roundQty(qty - returnedQty); }

// ---------------------------------------------------------------------------------------------------
// Rules

void BmrRules::scale(QList<RequirementRow>& rows, double batchSize)
{
    // No batch size yet: nothing is required yet (the save refuses such a record).
    if (!(batchSize > 0)) {
        // The balance becomes the issued quantity with a minus sign, 5 issued giving -5, so
        // proposedQty, which cuts at 0, proposes nothing until a batch size is entered.
        for (RequirementRow& r : rows) {
            r.required = 0;
            r.balance = roundQty(-r.issued);
        }
        return;
    }
    // Recomputes from the master quantity each time, never from an earlier result, so it can run
    // again whenever the batch size changes. The issued quantity is kept and only read.
    for (RequirementRow& r : rows) {
        // The formula's batch size is the divisor below, so 0 must be stopped here. The exception
        // leaves the rows before this one already scaled.
        if (!(r.formulaBatchSize > 0))
            throw DbError(QStringLiteral("The formula of stage %1 holds no batch size above 0 for material %2.")
                              .arg(r.stage, r.itemCode));
        // A formula that needs 2 for a batch of 100 needs 2 * 250 / 100 = 5 for a batch of 250;
        // with 1 already issued the balance is 4.
        r.required = roundQty(r.masterQty * batchSize / r.formulaBatchSize);
        r.balance = roundQty(r.required - r.issued);
    }
}

// Books a quantity as issued on the rows of this material. Only the code is compared, not the
// stage, so a material required in two stages gets the quantity on both rows. It may run before or
// after scale, since both work out the balance from required and issued.
void BmrRules::addIssued(QList<RequirementRow>& rows, const QString& itemCode, double qty)
{
    for (RequirementRow& r : rows)
        if (r.itemCode == itemCode.trimmed()) {
            r.issued = roundQty(r.issued + qty);
            r.balance = roundQty(r.required - r.issued);
        }
}

// Proposes what is still to be issued, but no more than the lot holds and never less than 0: a
// balance of 4 and a lot of 2.5 give 2.5, a balance of -1 gives 0. When several rows hold the
// material the last one decides. With no matching row the result is 0 and `required` is left as it
// was, so the caller must set it beforehand.
double BmrRules::proposedQty(const QList<RequirementRow>& rows, const QString& itemCode, double lotStock,
                             double* required)
{
    double proposed = 0;
    for (const RequirementRow& r : rows)
        if (r.itemCode == itemCode.trimmed()) {
            proposed = std::max(0.0, std::min(r.balance, lotStock));
            if (required)
                *required = r.required;
        }
    return roundQty(proposed);
}

// How much of the lot can still be issued while a record is being edited. The closing stock has
// already been lowered by the record's stored lines, so these are added back before the lines now
// on the screen are taken off: closing 10, stored 4 and listed 6 leave 8. The result is negative
// when the listed lines take more than there is.
double BmrRules::issuable(const LotKey& lot, double closing, const QList<BmrLine>& listed,
                          const QList<BmrLine>& stored)
{
    double q = closing;
    for (const BmrLine& l : stored)
        if (sameLot(l.lot, lot))
            q += l.takes();
    for (const BmrLine& l : listed)
        if (sameLot(l.lot, lot))
            q -= l.takes();
    return roundQty(q);
}

// Totals for materials that stand on more than one line of the same stage; a material on a single
// line is left out, as its total would only repeat the line. Lines of 2 and 3 for one material and
// 1 for another give a single total of 5. Totals come in order of first appearance and add the
// issued quantities, without taking off returns.
QList<BmrItemTotal> BmrRules::itemTotals(const QList<BmrLine>& lines)
{
    QList<BmrItemTotal> out;
    // Runs parallel to `out`: entry i counts the lines added into out[i], so the two lists must
    // grow together.
    QList<int> count;
    for (const BmrLine& l : lines) {
        const QString code = l.lot.itemCode.trimmed();
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const BmrItemTotal& t) { return t.stage == l.stage && t.itemCode == code; });
        if (it == out.end()) {
            out.append({l.stage, code, 0});
            count.append(0);
            // Appending may move the list's storage, so the iterator found before is no longer
            // valid and is taken anew.
            it = out.end() - 1;
        }
        it->total = roundQty(it->total + l.qty);
        count[int(it - out.begin())] += 1;
    }
    QList<BmrItemTotal> kept;
    for (int i = 0; i < out.size(); ++i)
        if (count[i] > 1)
            kept.append(out[i]);
    return kept;
}

int BmrRules::returnYearCode(const QDate& date)
{
    return yearCodeOf(financialYearOf(date)).toInt();
}

// ---------------------------------------------------------------------------------------------------
// Store

BmrStore::BmrStore(Db& db, const QString& site, int yearCode, const QString& user)
    : VoucherStore(db, site, yearCode, user, QStringLiteral("SaleMPlnt"), kBmrTrnType)
{
}

BmrStore BmrStore::forSession() { return sessionStore<BmrStore>(); }

// Finds the next record in one direction, or the end of the list when `number` is 0 or less. With
// records 3, 5 and 9, going before 5 gives 3 and after 5 gives 9; from 0, before gives the last
// record, 9, and after gives the first, 3.
int BmrStore::neighbour(const QString& division, const QString& billType, int number, bool before)
{
    QString sql = QStringLiteral("SELECT %1(VRNo) FROM SaleMPlnt WHERE DivCD = ? AND TrnType = 20 AND billtype = ? "
                                 "AND DepCD = ? AND AcYr = ?")
                      .arg(before ? QStringLiteral("MAX") : QStringLiteral("MIN"));
    QVariantList p{textParam(division), textParam(billType), textParam(m_site), m_yearCode};
    if (number > 0) {
        sql += before ? QStringLiteral(" AND VRNo < ?") : QStringLiteral(" AND VRNo > ?");
        p << number;
    }
    return int(numberValue(m_db.scalar(sql, p)));
}

namespace {
// Narrows a material query to names that begin with `prefix` (none when it is blank).
void addNamePrefix(QString& sql, QVariantList& p, const QString& prefix)
{
    const QString typed = prefix.trimmed();
    if (typed.isEmpty())
        return;
    // Adds a further AND condition, so it must be called while the query still ends in its WHERE
    // part, before any GROUP BY or ORDER BY, and after the parameters of the earlier marks are in
    // the list.
    sql += QStringLiteral(" AND UPPER(i.ItmNM) LIKE ? ESCAPE '\\'");
    // Makes the typed text match literally: 5%_a becomes 5\%\_A followed by the wildcard. The
    // backslash has to be doubled first, or the ones put before % and _ would be doubled as well
    // and stop escaping them.
    QString pat = typed.toUpper();
    pat.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1String("%"), QLatin1String("\\%"))
        .replace(QLatin1String("_"), QLatin1String("\\_"));
    p << pat + QLatin1Char('%');
}
} // namespace

QList<BmrProduct> BmrStore::products(const QString& namePrefix, bool byName)
{
    // The join leaves out finished goods that have no formula. The grouping folds the formula's
    // many rows into one for each batch size text, so a product whose formula holds two different
    // batch sizes is listed twice.
    QString sql = QStringLiteral("SELECT i.ItmCD AS code, i.ItmNM AS name, f.batchsize AS bs FROM MstItem i "
                                 "JOIN bmrrec f ON f.fitmcd = i.ItmCD WHERE i.Mode = 'FG'");
    QVariantList p;
    addNamePrefix(sql, p, namePrefix);
    sql += QStringLiteral(" GROUP BY i.ItmCD, i.ItmNM, f.batchsize ORDER BY ")
        + (byName ? QStringLiteral("i.ItmNM, i.ItmCD") : QStringLiteral("i.ItmCD"));
    QList<BmrProduct> out;
    for (const QVariantMap& m : m_db.rows(sql, p)) {
        const RowReader r(m);
        // The master formula number and the stages stay empty here; product() fills them for a
        // single code.
        out.append({r.text("code"), r.text("name"), r.text("bs"), {}, {}});
    }
    return out;
}

QStringList BmrStore::stages()
{
    QStringList out;
    for (const QVariantMap& m : m_db.rows(QStringLiteral("SELECT stage FROM bmrrec GROUP BY stage ORDER BY stage")))
        out << RowReader(m).text("stage");
    return out;
}

namespace {
// Ends inside its WHERE part so that callers can add conditions, and needs kStageMaterialGroup
// after them. The first mark takes the bill type, which is matched with the item's Mode.
const QString kStageMaterialSql = QStringLiteral(
    "SELECT f.stage AS stage, i.ItmCD AS itmcd, i.ItmNM AS itmnm, i.OPack AS opack FROM bmrrec f "
    "JOIN MstItem i ON i.ItmCD = f.itmcd WHERE i.Mode = ? AND i.DAct = 0");
// The same material in the same stage appears in the formulas of many products; grouping brings it
// down to one row.
const QString kStageMaterialGroup = QStringLiteral(" GROUP BY f.stage, i.ItmCD, i.ItmNM, i.OPack");

QVariantMap stageMaterialRow(const QVariantMap& m)
{
    const RowReader r(m);
    return {{QStringLiteral("stage"), r.text("stage")},
            {QStringLiteral("itmcd"), r.text("itmcd")},
            {QStringLiteral("itmnm"), r.text("itmnm")},
            {QStringLiteral("opack"), r.text("opack")}};
}
} // namespace

QList<QVariantMap> BmrStore::stageMaterials(const QString& billType, const QStringList& stages, const QStringList& codes,
                                            const QString& namePrefix, bool byName)
{
    QList<QVariantMap> out;
    // An empty list would produce IN (), which is not valid SQL, and nothing could match it
    // anyway.
    if (stages.isEmpty() || codes.isEmpty())
        return out;
    QString sql = kStageMaterialSql + QStringLiteral(" AND f.stage IN (") + paramMarks(stages.size()) +
                  QStringLiteral(") AND i.ItmCD IN (") + paramMarks(codes.size()) + QStringLiteral(")");
    // The values must follow the order of the marks in the text: bill type, stages, codes, then
    // the name prefix.
    QVariantList p{textParam(billType.trimmed().toUpper())};
    for (const QString& s : stages)
        p << textParam(s);
    for (const QString& c : codes)
        p << textParam(c);
    addNamePrefix(sql, p, namePrefix);
    sql += kStageMaterialGroup + (byName ? QStringLiteral(" ORDER BY i.ItmNM, f.stage") : QStringLiteral(" ORDER BY i.ItmCD, f.stage"));
    for (const QVariantMap& m : m_db.rows(sql, p))
        out.append(stageMaterialRow(m));
    return out;
}

std::optional<QVariantMap> BmrStore::stageMaterial(const QString& code, const QString& stage, const QString& billType)
{
    const auto rows = m_db.rows(kStageMaterialSql + QStringLiteral(" AND i.ItmCD = ? AND f.stage = ?") + kStageMaterialGroup,
                                {textParam(billType.trimmed().toUpper()), textParam(code.trimmed().toUpper()), textParam(stage)});
    if (rows.isEmpty())
        return std::nullopt;
    return stageMaterialRow(rows.first());
}

std::optional<BmrProduct> BmrStore::product(const QString& code)
{
    // Gives one row for each stage and batch size of the formula. The left join still finds a
    // product that has a formula but no longer stands in MstItem.
    const auto rows = m_db.rows(QStringLiteral("SELECT f.fitmcd AS code, i.ItmNM AS name, f.batchsize AS bs, f.stage AS stage, "
                                               "i.MstFNo AS mstfno FROM bmrrec f LEFT JOIN MstItem i ON i.ItmCD = f.fitmcd "
                                               "WHERE f.fitmcd = ? GROUP BY f.fitmcd, i.ItmNM, f.batchsize, f.stage, i.MstFNo "
                                               "ORDER BY f.stage"),
                                {textParam(code.trimmed().toUpper())});
    if (rows.isEmpty())
        return std::nullopt;
    const RowReader first(rows.first());
    BmrProduct p{first.text("code"), first.text("name"), first.text("bs"), first.text("mstfno"), {}};
    for (const QVariantMap& m : rows) {
        const QString s = RowReader(m).text("stage");
        // A stage comes back once for each different batch size, so repeats are dropped while the
        // order by stage is kept.
        if (!p.stages.contains(s))
            p.stages << s;
    }
    return p;
}

QList<RequirementRow> BmrStore::requirement(const QString& productCode, const QStringList& stages,
                                            const QString& billType, double batchSize)
{
    QList<RequirementRow> rows;
    // One query for each stage keeps the rows in the order in which the caller listed the stages,
    // and by formula serial within each. A stage listed twice would bring its rows twice.
    for (const QString& stage : stages) {
        const auto found = m_db.rows(QStringLiteral("SELECT f.sr, f.stage, f.itmcd, i.ItmNM AS itmnm, f.rqty, f.batchsize "
                                                    "FROM bmrrec f JOIN MstItem i ON i.ItmCD = f.itmcd "
                                                    "WHERE f.fitmcd = ? AND f.stage = ? AND i.Mode = ? ORDER BY f.sr"),
                                     {textParam(productCode.trimmed()), textParam(stage), textParam(billType)});
        for (const QVariantMap& m : found) {
            const RowReader r(m);
            RequirementRow row;
            row.sr = r.whole("sr");
            row.stage = r.text("stage");
            row.itemCode = r.text("itmcd");
            row.itemName = r.text("itmnm");
            row.masterQty = r.qty("rqty");
            // The formula holds its batch size as text, so only the number at its start is used
            // for scaling.
            row.formulaBatchSize = leadingNumber(r.text("batchsize"));
            rows.append(row);
        }
    }
    // Throws when a row found above has no usable formula batch size, so the caller gets either
    // the whole scaled list or none. Quantities already issued are not counted in yet; that is the
    // work of addIssued.
    BmrRules::scale(rows, batchSize);
    return rows;
}

QList<StockLot> BmrStore::offerLots(const QString& itemCode, const QString& billType, const QDate& today)
{
    LotQuery q;
    q.itemCode = itemCode.trimmed();
    q.inStockOnly = true;
    q.issuableOnly = true; // a rejected lot is never issued to production
    q.releasedOnly = true; // nor one under test
    // Only for bill type RM does the expiry count: lots expired before `today` are left out and
    // those that expire first are offered first. Other bill types are listed by batch and `today`
    // plays no part.
    if (billType == QLatin1String("RM")) {
        q.notExpiredBefore = expiryKey(today);
        q.order = LotQuery::Order::EarliestExpiryFirst;
    } else {
        q.order = LotQuery::Order::ByBatch;
    }
    return lotStore().lots(q);
}

std::optional<std::pair<QString, QString>> BmrStore::batchMonths(const QString& productCode, const QString& batchNo)
{
    // Looks across divisions, bill types, sites and years, since the same batch may be issued by
    // several records. The batch number is put in capitals because save stores it that way. If the
    // records disagree, the first pair in text order is returned.
    const auto rows = m_db.rows(QStringLiteral("SELECT DISTINCT FMfgDt, FExpDt FROM SaleMPlnt WHERE FItmCD = ? AND BatchNo = ? "
                                               "ORDER BY FMfgDt, FExpDt"),
                                {textParam(productCode.trimmed()), textParam(batchNo.trimmed().toUpper())});
    if (rows.isEmpty())
        return std::nullopt;
    const RowReader r(rows.first());
    return std::make_pair(r.text("fmfgdt"), r.text("fexpdt"));
}

QList<BmrLine> BmrStore::readLines(const QString& division, const QString& billType, int number, const QString& product)
{
    // Every stored line, also one whose stage or material left the formula (it still took stock, and a
    // modification must give back exactly that): formula order first, such lines after them.
    const QString formulaSr = QStringLiteral("(SELECT MIN(f.sr) FROM bmrrec f WHERE f.fitmcd = ? AND f.stage = d.Stage "
                                             "AND f.itmcd = d.Itmcd)");
    // The formula position occurs twice in the ORDER BY, so `product` is passed twice, after the
    // key values. The CASE puts lines without a formula position last explicitly, because
    // databases differ on where they sort nulls.
    const auto rows = m_db.rows(
        QStringLiteral("SELECT d.*, i.ItmNM AS l_itmnm, i.OPack AS l_opack, m.MfgNM AS l_mfgnm, t.partynm AS l_partynm "
                       "FROM SaleDPlnt d LEFT JOIN MstItem i ON i.ItmCD = d.Itmcd "
                       "LEFT JOIN MstOrgMfg m ON m.MfgCD = d.MfgCD LEFT JOIN mstthirdparty t ON t.partycd = d.PartyCD "
                       "WHERE d.DivCD = ? AND d.TrnType = 20 AND d.billtype = ? AND d.DepCD = ? AND d.AcYr = ? AND d.VRNo = ? "
                       "ORDER BY CASE WHEN %1 IS NULL THEN 1 ELSE 0 END, %1, d.SR")
            .arg(formulaSr),
        {textParam(division), textParam(billType), textParam(m_site), m_yearCode, number, textParam(product),
         textParam(product)});
    QList<BmrLine> out;
    for (const QVariantMap& m : rows) {
        const RowReader r(m);
        BmrLine l;
        l.stage = r.text("stage");
        l.itemName = r.text("l_itmnm");
        l.pack = r.text("l_opack");
        l.lot = LotKey{m_site,          r.text("itmcd"),    r.whole("mfgcd", kNoneCode), r.rawText("batch"),
                       r.text("exp"),   r.text("mfg"),      r.whole("srnno"),            r.date("srndt"),
                       r.rawText("arno"), r.date("ardt")};
        l.mfgName = r.text("l_mfgnm");
        l.partyCode = r.whole("partycd", kNoneCode);
        l.partyName = r.text("l_partynm");
        l.rate = r.qty("rate");
        l.assay = r.amount("assay");
        l.lodWat = r.amount("lodwat");
        l.extra = r.amount("extra");
        l.qty = r.qty("qty");
        l.weighedBy = r.text("remark");
        l.returnedQty = r.qty("rtnqty");
        l.returnYear = r.whole("rtnacyr");
        // Gives the line a valid date in either case, so that a line without a return can go
        // through save again unchanged.
        l.returnDate = r.isNull("rtnvrdt") ? kNoReturnDate : r.date("rtnvrdt");
        out.append(l);
    }
    return out;
}

std::optional<Bmr> BmrStore::load(const QString& division, const QString& billType, int number)
{
    const auto rows = m_db.rows(headerColumns().selectSql(kKeyWhere),
                                {textParam(division), textParam(billType), textParam(m_site), m_yearCode, number});
    if (rows.isEmpty())
        return std::nullopt;
    const RowReader r(rows.first());
    Bmr b;
    b.division = r.text("divcd");
    b.billType = r.text("billtype");
    b.number = r.whole("vrno");
    b.voucherDate = r.date("vrdate");
    b.productCode = r.text("fitmcd");
    b.productName = m_db.scalar(QStringLiteral("SELECT ItmNM FROM MstItem WHERE ItmCD = ?"), {textParam(b.productCode)})
                        .toString()
                        .trimmed();
    b.batchNo = r.text("batchno");
    b.batchSize = r.qty("batchsize");
    b.mfgMonth = r.text("fmfgdt");
    b.expMonth = r.text("fexpdt");
    b.heading = r.text("head");
    b.reqSlipNo = r.text("reqslipno");
    b.mstFNo = r.text("mstfno");
    b.note = r.text("msg");
    b.locked = r.whole("altlock") != 0;
    b.addedBy = r.text("add_by");
    b.addedAt = r.text("add_dt");
    b.modifiedBy = r.text("mod_by");
    b.modifiedAt = r.text("mod_dt");
    b.lines = readLines(b.division, b.billType, b.number, b.productCode);
    // Marks the record as stored: save then modifies instead of adding, storedLines knows which
    // lines to read, and rewrite can tell by the version whether the record was changed in the
    // meantime.
    b.loaded = BmrKey{b.division, b.billType, b.number, 0, r.whole("rowver")};
    return b;
}

QList<BmrLine> BmrStore::storedLines(const Bmr& bmr)
{
    // A new record has taken no stock, so there is nothing to add back in issuable. For a stored
    // one the key comes from `loaded`, not from the fields, which may have been edited since.
    if (!bmr.loaded)
        return {};
    return readLines(bmr.loaded->division, bmr.loaded->billType, bmr.loaded->number, bmr.productCode);
}

int BmrStore::save(Bmr& bmr, const ModifyGrant& grant)
{
    // All changes are made on a copy that is handed back only at the end, so a refused or failed
    // save leaves the caller's record as it was.
    Bmr work = bmr;
    work.division = work.division.trimmed().toUpper();
    work.billType = work.billType.trimmed().toUpper();
    work.productCode = work.productCode.trimmed().toUpper();
    work.batchNo = work.batchNo.trimmed().toUpper();
    work.number = numberToSave(work.loaded, work.division, work.billType, work.number, grant, kBmrModifyTag,
                               QStringLiteral("record"));

    // Both days belong to the year: a voucher on the first or the last day is accepted.
    const auto [firstDay, lastDay] = financialYear(m_yearCode);
    if (!work.voucherDate.isValid() || work.voucherDate < firstDay || work.voucherDate > lastDay)
        throw DbError(QStringLiteral("Not valid date for accounting year selected.."));
    if (work.productCode.isEmpty())
        throw DbError(QStringLiteral("First select finish goods product."));
    work.mfgMonth = work.mfgMonth.trimmed();
    work.expMonth = work.expMonth.trimmed();
    if (const MonthYearFault fault = checkMonthYears(work.mfgMonth, work.expMonth); fault != MonthYearFault::None)
        throw DbError(monthYearMessage(fault));
    // A record without lines is not an error: 0 is returned, nothing is written and the caller's
    // record stays unchanged. The checks above have run by then, those below have not.
    if (work.lines.isEmpty())
        return 0;
    // Tested after rounding, so a size so small that it rounds to 0 is refused too.
    if (!(roundQty(work.batchSize) > 0))
        throw DbError(QStringLiteral("The batch size must be above 0."));
    for (int i = 0; i < work.lines.size(); ++i) {
        BmrLine& l = work.lines[i];
        // A line is issued from the site of this store, whatever site its lot came with.
        l.lot.site = m_site;
        l.lot.itemCode = l.lot.itemCode.trimmed().toUpper();
        if (l.lot.itemCode.isEmpty())
            throw DbError(QStringLiteral("Line %1: Select Product").arg(i + 1));
        // The line stores and its lot moves by the same rounded figures.
        if (const QString m = figuresFault({{"Qty", l.qty, kMaxQty}, {"Return Qty", l.returnedQty, kMaxQty}}); !m.isEmpty())
            throw DbError(QStringLiteral("%1: %2").arg(lineName(i, l), m));
        l.qty = roundQty(l.qty);
        l.returnedQty = roundQty(l.returnedQty);
        if (!(roundQty(l.qty) > 0))
            throw DbError(QStringLiteral("%1: Enter Qty").arg(lineName(i, l)));
        // Returning everything is allowed: 10 issued and 10 returned takes 0. Returning 11 of 10
        // would make the line add stock, and is refused.
        if (roundQty(l.returnedQty) < 0 || l.takes() < 0)
            throw DbError(QStringLiteral("%1: the quantity returned cannot exceed the quantity issued.").arg(lineName(i, l)));
        if (l.returnedQty > 0 && (!l.returnDate.isValid() || l.returnDate == kNoReturnDate))
            throw DbError(QStringLiteral("%1: enter the date of the return.").arg(lineName(i, l)));
        // Reached with an invalid date only when nothing was returned, as the check before has
        // refused the other case.
        if (!l.returnDate.isValid())
            l.returnDate = kNoReturnDate;
        // A return counts in the closing stock at once and in the statement of its own year: it is
        // dated inside the login year, or the year's statement would miss it.
        if (roundQty(l.returnedQty) != 0 && (l.returnDate < firstDay || l.returnDate > lastDay))
            throw DbError(QStringLiteral("%1: the return date %2 is outside the accounting year (%3 to %4).\nNothing was saved.")
                              .arg(lineName(i, l), formatDate(l.returnDate), formatDate(firstDay), formatDate(lastDay)));
    }

    // Comes before the write because both branches below store the stamps they find in `work`.
    MasterRules::stampSave(m_db, m_user, work, !work.loaded);
    const int version = saveVoucher(
        !work.loaded,
        [&] {
            // The number must be settled before the header is filled, as the lines are written
            // with the same one.
            work.number = takeNumber(work.division, work.billType);
            RowValues v(headerColumns());
            v.set("DepCD", m_site)
                .set("TrnType", kBmrTrnType)
                .set("billtype", work.billType)
                .set("DivCD", work.division)
                .set("AcYr", m_yearCode)
                .set("VRNo", work.number)
                .set("VRDate", work.voucherDate)
                .set("FItmCD", work.productCode);
            setBatchValues(v, work)
                .set("Add_By", work.addedBy)
                .set("Add_Dt", work.addedAt)
                .set("altlock", 0);
            m_db.execCount(v.insertSql(), v.values());
            // All lots are held before the first line moves one. Taken line by line instead, two
            // saves that list the same lots in opposite order could each wait for the other.
            lotStore().hold(lotsOf(work.lines));
            insertLines(work);
        },
        [&] { return rewrite(work); });
    // From here on the record counts as stored under its new version, so saving it again modifies
    // it instead of adding a second one.
    work.loaded = BmrKey{work.division, work.billType, work.number, 0, version};
    bmr = work;
    return bmr.number;
}

int BmrStore::rewrite(Bmr& work)
{
    // The order must match the marks in kKeyWhere, which every statement on this record below
    // uses.
    const QVariantList key{textParam(work.division), textParam(work.billType), textParam(m_site), m_yearCode, work.number};
    // The header first: on a server its row lock makes a second workstation modifying the same record
    // wait here until this one is done, and then find the record changed and write nothing.
    const int version = claimStored(kKeyWhere, key, work.number, work.loaded->version);
    RowValues v(headerColumns());
    setBatchValues(v, work)
        .set("Mod_By", work.modifiedBy)
        .set("Mod_Dt", work.modifiedAt);
    // The lock is tested in the UPDATE itself, so a lock set after the record was loaded is
    // noticed too; no row changed means it is locked. The new values come before the key because
    // SET stands before WHERE.
    if (m_db.execCount(v.updateSql(kKeyWhere + QStringLiteral(" AND COALESCE(altlock, 0) = 0")), v.values() + key) == 0)
        throw DbError(QStringLiteral("Record %1 is locked and cannot be modified.").arg(work.number));
    // The voucher date, the product and the entry stamps stay as first saved.
    const QVariantMap storedHead =
        m_db.row(QStringLiteral("SELECT VRDate, FItmCD, Add_By, Add_Dt FROM SaleMPlnt WHERE ") + kKeyWhere, key);
    const RowReader st(storedHead);
    // The fields of `work` are overwritten with the stored ones, so an edited date or product is
    // dropped and the caller gets back what the table really holds.
    work.voucherDate = st.date("vrdate");
    work.productCode = st.text("fitmcd");
    work.addedBy = st.text("add_by");
    work.addedAt = st.text("add_dt");

    // Every stored line gives back exactly what it took, then the lines are replaced and take again.
    LotStore lots = lotStore();
    // Read afresh after the claim rather than taken from the caller, since these figures decide
    // how much stock is given back.
    const QList<BmrLine> stored = readLines(work.division, work.billType, work.number, work.productCode);
    // Every lot the modification moves is taken in one order first, its stored lines' and its new ones'.
    lots.hold(lotsOf(stored) + lotsOf(work.lines));
    // Giving back comes first so that the record can use its own quantity again: a lot at 0 whose
    // stored line took 8 rises to 8, and a new line of 8 then fits. Taking first would be refused.
    giveBackLines(int(stored.size()), [&](int i) { return lineName(i, stored[i]); },
                  [&](int i) { lots.move(stored[i].lot, LotStock::Closing, stored[i].takes()); });
    // insertLines numbers its lines from 1 again, so the old ones must be gone or the record would
    // hold both sets.
    m_db.execCount(QStringLiteral("DELETE FROM SaleDPlnt WHERE ") + kKeyWhere, key);
    insertLines(work);
    return version;
}

void BmrStore::insertLines(const Bmr& b)
{
    LotStore lots = lotStore();
    writeLines(int(b.lines.size()), [&](int i) { return lineName(i, b.lines[i]); }, [&](int i) {
        const BmrLine& l = b.lines[i];
        // Only a released lot that was not rejected is issued (an untested lot's release would
        // rename it; a rejected one never goes to production).
        lots.issuable(l.lot);
        // SR follows the order of the list, from 1. Expiry and MfgDt hold as dates the same months
        // that the lot carries as texts.
        RowValues d(lineColumns());
        d.set("TrnType", kBmrTrnType)
            .set("billtype", b.billType)
            .set("DivCD", b.division)
            .set("AcYr", m_yearCode)
            .set("VRNo", b.number)
            .set("SR", i + 1)
            .set("Stage", l.stage)
            .set("PartyCD", l.partyCode)
            .set("Expiry", monthYearToSqlDate(l.lot.exp))
            .set("MfgDt", monthYearToSqlDate(l.lot.mfg))
            .set("Qty", l.qty)
            .set("Rate", l.rate)
            .set("Assay", l.assay)
            .set("LodWat", l.lodWat)
            .set("Extra", l.extra)
            .set("Remark", l.weighedBy)
            .set("DepCD", m_site)
            .set("RtnAcYr", l.returnYear)
            .set("RtnVrDt", l.returnDate)
            .set("RtnQty", l.returnedQty);
        // Fills the columns that identify the lot, such as the item code and batch, which the
        // chain above leaves out. They must be those of the lot moved below, because a later
        // modification gives the stock back to the lot it reads from this row.
        setLotColumns(d, l.lot);
        m_db.execCount(d.insertSql(), d.values());
        // Refused when the lot is gone or holds less than the line takes: nothing is saved then.
        lots.move(l.lot, LotStock::Closing, -l.takes());
    });
}

} // namespace tarex
