/*
 * Repairs the data of a depot catalog in place: marks on credit notes, adjustments, sales codes,
 * purchase accounts, closing stock, state tax rows and account details. The repairs follow one
 * pattern: open a transaction, write in named steps, commit at the end, so that a failing step
 * leaves no half repair. Those that go item by item first read their whole work list and then loop
 * over it. Many of the statements skip rows that already hold the new values, which makes the
 * returned counts mean real changes and a repeated run cheap. The functions at the end wrap the
 * repairs as jobs with their titles and end messages.
 */
#include "setup/DepotRepairs.h"
#include "catalog/Session.h"
#include "catalog/Values.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "reports/StockMovements.h"
#include "setup/LegacyDb.h"

namespace tarex {

namespace DepotRepairs {

namespace {
// Nulls that still carry a type, so that a missing value is bound as a null text or a null number
// rather than as an untyped one.
const QVariant kNoText{QMetaType(QMetaType::QString)};
const QVariant kNoNumber{QMetaType(QMetaType::Int)};

// The login's year code, as the repairs take it.
int loginYear() { return session().yearCode.trimmed().toInt(); }
} // namespace

// The placeholders are filled by a single arg call, so a "%1" that happens to stand in the note's
// text is not replaced in turn. The division is used twice: bill 42 of PH in 1516 with note 7 of
// kind RNM starts "[SL/PH/1516/42]" and goes on with "[RNM/PH/7]" after the amount.
QString replacementText(const Replacement& r)
{
    return QStringLiteral("[SL/%1/%2/%3][REPL Bill Amt. %4] [%5/%1/%6][%7]")
        .arg(r.division, QString::number(r.acYr), QString::number(r.vrNo), fixedTrimmed(r.amount, 0, 2), r.kind,
             QString::number(r.noteVrNo), r.noteText);
}

// Goes from the bills of one year to the notes they name. The note's year comes from the bill's
// AdjAcYr and may differ from acYr. A bill whose note does not exist changes nothing and adds
// nothing to the count.
int markReplacementNotes(Db& catalog, int acYr)
{
    Transaction tx(catalog);
    int marked = 0;
    const auto bills = catalog.rows(QStringLiteral("SELECT DivCD, DepCD, AcYr, VrNo, AdjType, AdjAcYr, AdjVrNo, ReplMBL, ReplMCN, ReplRBL, "
                                                   "ReplRCN FROM SaleM WHERE AcYr = ? AND AdjType IN ('RNM', 'RNR', 'RMM', 'RMR') "
                                                   "ORDER BY AcYr, VrNo"),
                                    {acYr});
    for (const QVariantMap& m : bills) {
        const RowReader b(m);
        Replacement r;
        r.division = b.text("divcd");
        r.acYr = b.whole("acyr");
        r.vrNo = b.whole("vrno");
        r.kind = b.text("adjtype");
        r.noteVrNo = b.whole("adjvrno");
        // The kind decides which pair of bill columns is read: RNM and RMM take ReplMBL and
        // ReplMCN, while RNR and RMR take ReplRBL and ReplRCN.
        const bool onMain = r.kind == u"RNM" || r.kind == u"RMM";
        r.amount = b.amount(onMain ? "replmbl" : "replrbl");
        r.noteText = b.rawText(onMain ? "replmcn" : "replrcn");
        jobStep(QStringLiteral("Marking the credit note %1/%2 of the bill %3").arg(r.kind, QString::number(r.noteVrNo), QString::number(r.vrNo)),
                [&] {
                    // A note that holds the mark already is not written.
                    const QVariantList mark{replacementText(r), QString::number(r.acYr), r.vrNo};
                    // The mark's three values are bound twice, first for SET and last for the
                    // comparison, with the note's key in between; the order has to follow the
                    // statement. IS DISTINCT FROM treats null as an ordinary value, so a note with
                    // a null AdjMsg is marked, where "<>" would skip it.
                    marked += catalog.execCount(
                        QStringLiteral("UPDATE SaleRetM SET AdjMsg = ?, ROP = 'PAID', ReplAcYr = ?, ReplBLNo = ?, ReplAdj = 1 "
                                       "WHERE DivCD = ? AND DepCD = ? AND RType = ? AND AcYr = ? AND TrnType = 25 AND VrNo = ? "
                                       "AND (AdjMsg IS DISTINCT FROM ? OR ROP IS DISTINCT FROM 'PAID' OR ReplAcYr IS DISTINCT FROM ? "
                                       "OR ReplBLNo IS DISTINCT FROM ? OR ReplAdj IS DISTINCT FROM 1)"),
                        mark + QVariantList{r.division, b.rawText("depcd"), r.kind, b.whole("adjacyr"), r.noteVrNo} + mark);
                });
    }
    tx.commit();
    return marked;
}

int moveCreditNoteAdjustments(Db& catalog, JobProgress& progress)
{
    Transaction tx(catalog);
    // The note a bill names is the one of the bill's division and site, of the bill's kind, year and
    // number: the pair is written and cleared on that note alone.
    const auto pairs = catalog.rows(
        QStringLiteral("SELECT B.DivCD, B.DepCD AS BillSite, B.TrnType, B.AcYr, B.VrNo, B.VrDate, B.AdjType, B.AdjAcYr, B.AdjVrNo, "
                       "B.CDN_Amt, N.TrnType AS NoteTrnType, N.VrDate AS NoteDate "
                       "FROM SaleM B JOIN SaleRetM N ON N.DivCD = B.DivCD AND N.DepCD = B.DepCD AND N.RType = B.AdjType "
                       "AND N.TrnType = 25 AND N.AcYr = B.AdjAcYr AND N.VrNo = B.AdjVrNo "
                       "WHERE B.AdjType IN ('CNN', 'CNS') ORDER BY B.AcYr, B.VrNo, B.DepCD, B.DivCD"));
    // The whole list is in memory by now, so clearing AdjType in the loop does not disturb which
    // bills are visited.
    progress.setTotal(pairs.size());
    int done = 0;
    for (const QVariantMap& m : pairs) {
        const RowReader p(m);
        progress.setCurrent(++done);
        const double amount = p.amount("cdn_amt");
        // Insert and both clearings belong to one adjustment and take their values from the row
        // read above, not from the tables being changed. Each pair becomes a single SLSRCNAdj row
        // with Sr 1, and the bill's CDN_Amt fills both SRNetAmt and AdjAmt.
        jobStep(QStringLiteral("Moving the adjustment of the bill %1").arg(p.whole("vrno")), [&] {
            catalog.execCount(QStringLiteral("INSERT INTO SLSRCNAdj (Sr, DivCD, DepCD, SLTrnType, SLAcYr, SLVrNo, SLVrDate, SRType, "
                                             "SRTrnType, SRAcYr, SRVrNo, SRVrDate, SRNetAmt, AdjAmt) "
                                             "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {p.text("divcd"), p.rawText("billsite"), p.whole("trntype"), p.whole("acyr"), p.whole("vrno"),
                               dateParam(p.date("vrdate")), p.text("adjtype"), p.whole("notetrntype"), p.whole("adjacyr"),
                               p.whole("adjvrno"), dateParam(p.date("notedate")), amount, amount});
            // Besides clearing the reference, this keeps the repair from repeating itself: with
            // AdjType '-' the bill is no longer selected, so a second run inserts no second row.
            catalog.execCount(QStringLiteral("UPDATE SaleM SET AdjType = '-', AdjAcYr = 0, AdjVrNo = 0, AdjMsg = '-' "
                                             "WHERE DivCD = ? AND DepCD = ? AND TrnType = ? AND AcYr = ? AND VrNo = ?"),
                              {p.text("divcd"), p.text("billsite"), p.whole("trntype"), p.whole("acyr"), p.whole("vrno")});
            // The bill is cleared by its own key and the note by the key joined to it, with RType
            // included, so a note of another kind with the same number stays untouched.
            catalog.execCount(QStringLiteral("UPDATE SaleRetM SET ReplAcYr = '0', ReplBLNo = 0, AdjMsg = '-' "
                                             "WHERE DivCD = ? AND DepCD = ? AND RType = ? AND TrnType = ? AND AcYr = ? AND VrNo = ?"),
                              {p.text("divcd"), p.rawText("billsite"), p.text("adjtype"), p.whole("notetrntype"), p.whole("adjacyr"),
                               p.whole("adjvrno")});
        });
    }
    tx.commit();
    return int(pairs.size());
}

// Runs ten statements, five codes for each of two tables, each covering the whole table at once.
// The code is looked up through the document's Accode; when MstAc has no such account the lookup
// gives null, and the document's code becomes null too.
void stampSalesHierarchy(Db& catalog)
{
    Transaction tx(catalog);
    for (const char* table : {"SaleM", "SaleRetM"})
        for (const char* code : {"MRCD", "AMCD", "RMCD", "DMCD", "ZMCD"})
            jobStep(QStringLiteral("Setting %1 of %2").arg(QLatin1String(code), QLatin1String(table)), [&] {
                // A document whose code is its account's already is not written.
                catalog.exec(QStringLiteral("UPDATE %1 SET %2 = (SELECT A.%2 FROM MstAc A WHERE A.Accode = %1.Accode) "
                                            "WHERE %2 IS DISTINCT FROM (SELECT A.%2 FROM MstAc A WHERE A.Accode = %1.Accode)")
                                 .arg(QLatin1String(table), QLatin1String(code)));
            });
    tx.commit();
}

void recodePurchaseAccounts(Db& catalog)
{
    Transaction tx(catalog);
    // No new code is also an old one, so the order of the pairs does not matter and a second run
    // finds nothing left to change.
    const std::pair<const char*, const char*> recodes[] = {{"0010000", "0040000"}, {"0020000", "0050000"}};
    for (const auto& [from, to] : recodes) {
        const QString was = QLatin1String(from), now = QLatin1String(to);
        jobStep(QStringLiteral("Recoding the purchase account %1").arg(was), [&] {
            catalog.execCount(QStringLiteral("UPDATE PurM SET Accode = ? WHERE Accode = ?"), {now, was});
            // The ledger row carries the code twice, in Accode and CusSrNo, and both have to
            // change together. TrnType 10 limits the change, so other ledger rows on the same
            // account keep the old code.
            catalog.execCount(QStringLiteral("UPDATE AmtTrans SET Accode = ?, CusSrNo = ? WHERE Accode = ? AND TrnType = 10"),
                              {now, now, was});
            // Rows on the account -500000 refer to the purchase account only through CusSrNo, so
            // the statement before, which looks for the old code in Accode, does not reach them.
            catalog.execCount(QStringLiteral("UPDATE AmtTrans SET CusSrNo = ? WHERE Accode = '-500000' AND CusSrNo = ? AND TrnType = 10"),
                              {now, was});
        });
    }
    tx.commit();
}

namespace {
// The five placeholders fix the order of every key list: site, material, batch, expiry, MRP. The
// INSERT in setKeyStock relies on the same order for its first five columns.
const QString kStockKey = QStringLiteral(" WHERE DepCD = ? AND ItmCD = ? AND Batch = ? AND Exp = ? AND MRP = ?");

// Sets the closing stock of one key of the batch stock (site, material, batch, expiry, MRP). The
// table has no unique key, so that a key may stand on several rows (an older opening transfer wrote
// one per source row): they become one row holding their openings and breakage added up, so that
// the key's stock is counted once; a single row that holds the closing already is not written.
// Returns the rows written.
int setKeyStock(Db& catalog, const QVariantList& key, double closing)
{
    // Without GROUP BY the query gives one row even if nothing matches, with N 0 and null sums.
    const QVariantMap held = catalog.row(QStringLiteral("SELECT COUNT(*) AS N, SUM(OPQty) AS OPQty, SUM(OPFr) AS OPFr, "
                                                        "SUM(OPStc) AS OPStc, SUM(BrQty) AS BrQty, SUM(BrFr) AS BrFr, "
                                                        "SUM(BrStc) AS BrStc, MIN(Expiry) AS Expiry FROM Stock")
                                             + kStockKey,
                                         key);
    const RowReader h(held);
    // Covers no row as well as one. For a key that Stock does not hold, the UPDATE matches nothing
    // and 0 is returned: closings are set here, but missing stock rows are not created.
    if (h.whole("n") <= 1)
        return catalog.execCount(QStringLiteral("UPDATE Stock SET ClStc = ?") + kStockKey + QStringLiteral(" AND ClStc IS DISTINCT FROM ?"),
                                 QVariantList{closing} + key + QVariantList{closing});
    // The sums were read before this delete, which removes their source. Two rows with OPQty 10
    // and 5 and a closing of 12 become one row with OPQty 15 and ClStc 12; the old closings are
    // not added up, and the earliest Expiry is kept.
    catalog.execCount(QStringLiteral("DELETE FROM Stock") + kStockKey, key);
    catalog.execCount(QStringLiteral("INSERT INTO Stock (DepCD, ItmCD, Batch, Exp, MRP, Expiry, OPQty, OPFr, OPStc, BrQty, BrFr, "
                                     "BrStc, ClStc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      key + QVariantList{dateParam(h.date("expiry")), h.qty("opqty"), h.qty("opfr"), h.qty("opstc"),
                                         h.qty("brqty"), h.qty("brfr"), h.qty("brstc"), closing});
    // A merged key counts as one row written, however many rows it replaced.
    return 1;
}
} // namespace

// Works item by item: the item's movements are summed per stock key, and each sum becomes that
// key's closing stock. A key for which the movements yield no row is not visited and keeps its
// ClStc. The result counts the rows written, not the items.
int recalcDepotStock(Db& catalog, JobProgress& progress)
{
    Transaction tx(catalog);
    const auto items = catalog.rows(QStringLiteral("SELECT ItmCD, ItmNM FROM MstItem ORDER BY ItmCD"));
    progress.setTotal(items.size());
    progress.setPlace(QStringLiteral("Updating Stock..."));
    // Used for both the selected columns and the grouping, which have to be the same list.
    const QString key = QStringLiteral("DepCD, ItmCD, Batch, Exp, MRP");
    int set = 0, position = 0;
    for (const QVariantMap& m : items) {
        const RowReader item(m);
        progress.setPlace(QStringLiteral("Updating Stock of ") + item.rawText("itmnm"));
        progress.setCurrent(++position);
        const MovementSql moves = Stk_UpDt(item.rawText("itmcd"));
        jobStep(QStringLiteral("Updating the stock of %1").arg(item.text("itmcd")), [&] {
            const auto groups = catalog.rows(QStringLiteral("SELECT %1, SUM(Qty) AS SQTY FROM (").arg(key) + moves.sql
                                                 + QStringLiteral(") X GROUP BY ") + key,
                                             moves.params);
            for (const QVariantMap& g : groups) {
                const RowReader r(g);
                // The values must stand in the order of kStockKey, because they are bound by
                // position.
                set += setKeyStock(catalog, {r.rawText("depcd"), r.rawText("itmcd"), r.rawText("batch"), r.rawText("exp"), r.amount("mrp")},
                                   r.qty("sqty"));
            }
        });
    }
    tx.commit();
    return set;
}

int addStateTaxRows(Db& catalog, const QString& state, JobProgress& progress)
{
    Transaction tx(catalog);
    // An item is listed only if DetStTax has a row for its division in this state. A state that
    // MstState does not know gives an empty list, so nothing is added and the result is 0.
    const auto pairs = catalog.rows(QStringLiteral("SELECT I.ItmCD FROM MstItem I JOIN DetStTax T ON T.DivCD = I.DivCD AND T.StateCD = ? "
                                                   "WHERE EXISTS (SELECT 1 FROM MstState S WHERE S.StateCD = ?) ORDER BY I.ItmCD"),
                                    {state, state});
    progress.setTotal(pairs.size());
    progress.setPlace(QStringLiteral("Transferring Information..."));
    int added = 0, position = 0;
    for (const QVariantMap& m : pairs) {
        const QString item = RowReader(m).rawText("itmcd");
        progress.setCurrent(++position);
        jobStep(QStringLiteral("Adding the state tax of %1").arg(item), [&] {
            // NOT EXISTS leaves an item's present tax row for the state alone, so rates changed by
            // hand survive and a second run adds nothing. The CASE expressions reduce any nonzero
            // figure to 1 and keep a null as null, so -1 becomes 1.
            added += catalog.execCount(
                QStringLiteral("INSERT INTO MstSt (StateCD, ItmCD, TaxBase, Vat, ADVat, Sur_Chg, ACST, TOF, WOCST, WICST) "
                               "SELECT T.StateCD, I.ItmCD, COALESCE(T.TB, ''), T.Vat, T.ADVat, T.Sur_Chg, "
                               "CASE WHEN T.ACST IS NULL THEN NULL WHEN T.ACST <> 0 THEN 1 ELSE 0 END, "
                               "CASE WHEN T.TOF IS NULL THEN NULL WHEN T.TOF <> 0 THEN 1 ELSE 0 END, T.WOCST, T.WICST "
                               "FROM MstItem I JOIN DetStTax T ON T.DivCD = I.DivCD AND T.StateCD = ? WHERE I.ItmCD = ? "
                               "AND NOT EXISTS (SELECT 1 FROM MstSt S WHERE S.StateCD = T.StateCD AND S.ItmCD = I.ItmCD)"),
                {state, item});
        });
    }
    tx.commit();
    return added;
}

namespace {
// The account's columns and how the source's value of the same name is written.
enum class Kind { Name, Text, Date, Number, Flag };
// One name serves both sides: the source's column is read under it and the catalog's column of the
// same name is written.
struct AccountColumn {
    const char* name;
    Kind kind;
};
// The order of this table determines the placeholders of the UPDATE and the values bound to them.
// A new column needs only an entry here, provided both databases have it.
const AccountColumn kAccountColumns[] = {
    {"Name", Kind::Name},          {"Add1", Kind::Text},       {"Add2", Kind::Text},      {"Add3", Kind::Text},
    {"Pin", Kind::Text},           {"Phone_O", Kind::Text},    {"Phone_R", Kind::Text},   {"Fax", Kind::Text},
    {"CellNo", Kind::Text},        {"Drug_LIC1", Kind::Text},  {"Drug_LIC2", Kind::Text}, {"Drug_LIC3", Kind::Text},
    {"LIC_Date1", Kind::Date},     {"LIC_Date2", Kind::Date},  {"LIC_Date3", Kind::Date}, {"StDate", Kind::Date},
    {"CstDate", Kind::Date},       {"STNo", Kind::Text},       {"CstNo", Kind::Text},     {"Contact_PR", Kind::Text},
    {"VatNo", Kind::Text},         {"VatDate", Kind::Date},    {"CR_Days", Kind::Number}, {"GR_Days", Kind::Number},
    {"EccNo", Kind::Text},         {"Cst_exmp", Kind::Flag},   {"StateCD", Kind::Text},
};

QVariant accountValue(const RowReader& r, const AccountColumn& c)
{
    // Held in a variable of its own because `name` points into it and is used until the function
    // returns.
    const QByteArray column = QByteArray(c.name).toLower(); // rows come with lower-cased names
    const char* name = column.constData();
    switch (c.kind) {
    case Kind::Name:
        // A null name is passed on as null on purpose: COALESCE in the UPDATE then keeps the name
        // the catalog already has.
        return r.isNull(name) ? kNoText : QVariant(r.text(name));
    case Kind::Text:
        return textParam(r.text(name));
    case Kind::Date: {
        const QDate d = r.date(name);
        // A missing or invalid date is written as 1900-01-01, not as null.
        return dateParam(d.isValid() ? d : QDate(1900, 1, 1));
    }
    case Kind::Number:
        return r.isNull(name) ? kNoNumber : QVariant(r.whole(name));
    case Kind::Flag:
        // A flag that legacyFlag cannot interpret is written as 0.
        return legacyFlag(r.value(name)).value_or(false) ? 1 : 0;
    }
    return {};
}
} // namespace

int updateAccountsFromLegacy(Db& legacy, Db& catalog, JobProgress& progress)
{
    Transaction tx(catalog);
    // Besides the two listed consignees, rows with a null Consignee drop out, since NOT IN is not
    // true for null.
    const auto accounts = legacy.rows(
        QStringLiteral("SELECT * FROM MstAc WHERE Consignee NOT IN (?, ?) ORDER BY Consignee, Stockist"),
        {QStringLiteral("049"), QStringLiteral("111")});
    progress.setTotal(accounts.size());
    progress.setPlace(QStringLiteral("Master Account updating information..."));
    // An account that holds the source's values already is not written.
    QStringList sets, differs;
    for (const AccountColumn& c : kAccountColumns) {
        // The same expression goes into the assignment and the comparison. With a null source name
        // both sides of the comparison are the stored Name, so the name alone does not cause a
        // write.
        const QString value = c.kind == Kind::Name ? QStringLiteral("COALESCE(?, Name)") : QStringLiteral("?");
        sets << QStringLiteral("%1 = %2").arg(QLatin1String(c.name), value);
        differs << QStringLiteral("%1 IS DISTINCT FROM %2").arg(QLatin1String(c.name), value);
    }
    // The comparisons are joined with OR inside brackets, so one differing column is enough to
    // write the account, but only the account with this Consignee and Stockist.
    const QString update = QStringLiteral("UPDATE MstAc SET ") + sets.join(QStringLiteral(", "))
                           + QStringLiteral(" WHERE Consignee = ? AND Stockist = ? AND (") + differs.join(QStringLiteral(" OR "))
                           + QLatin1Char(')');
    int position = 0;
    for (const QVariantMap& m : accounts) {
        const RowReader r(m);
        progress.setCurrent(++position);
        progress.setPlace(QStringLiteral("Current Updateing information is ") + r.rawText("consignee") + r.rawText("stockist"));
        QVariantList values;
        for (const AccountColumn& c : kAccountColumns)
            values << accountValue(r, c);
        jobStep(QStringLiteral("Updating the account %1/%2").arg(r.text("consignee"), r.text("stockist")),
                [&] { catalog.execCount(update, values + QVariantList{r.rawText("consignee"), r.rawText("stockist")} + values); });
    }
    tx.commit();
    // The number of source accounts gone through, including those that were already equal or not
    // found.
    return int(accounts.size());
}

SetupJob replacementJob()
{
    return catalogJob(QStringLiteral("RNM/RMM/RMR"), QStringLiteral("Updation completed."),
                      [](Db& db, JobProgress&) { markReplacementNotes(db, loginYear()); });
}

SetupJob creditNoteJob()
{
    return catalogJob(QStringLiteral("New CN Update"), QStringLiteral("CN Updation completed."),
                      [](Db& db, JobProgress& progress) { moveCreditNoteAdjustments(db, progress); });
}

SetupJob salesHierarchyJob()
{
    return catalogJob(QStringLiteral("HQ - MR Update in Sale"), QStringLiteral("Sales & Sales Return Updation completed."),
                      [](Db& db, JobProgress&) { stampSalesHierarchy(db); });
}

SetupJob purchaseAccountsJob()
{
    return catalogJob(QStringLiteral("Purhcase Update"), QStringLiteral("Updatation Done."),
                      [](Db& db, JobProgress&) { recodePurchaseAccounts(db); });
}

SetupJob depotStockJob()
{
    return catalogJob(QStringLiteral("Stock Update"), QStringLiteral("Stock Update Successfully...."),
                      [](Db& db, JobProgress& progress) { recalcDepotStock(db, progress); }, true);
}

SetupJob stateTaxJob()
{
    return catalogJob(QStringLiteral("Update Tax Structure"), QStringLiteral("Process completed succesfully"),
                      [](Db& db, JobProgress& progress) { addStateTaxRows(db, QString::fromLatin1(kTaxState), progress); });
}

// The job keeps a reference to `legacy`, which therefore has to outlive it. The source is asked
// when the work starts, so a choice made after the job was built still counts.
SetupJob accountsJob(LegacyDb& legacy, std::function<AccountSource()> source)
{
    SetupJob job;
    job.name = QStringLiteral("Update A/c From Acconova");
    job.clearsProgress = true;
    job.work = [&legacy, source = std::move(source)](JobProgress& progress) {
        const AccountSource from = source();
        Db* db = nullptr;
        // The database is reopened on every run, because the source may name another one than last
        // time. The pointer refers to a connection that `legacy` hands out, so nothing is released
        // here.
        jobStep(QStringLiteral("Opening the Acconova database"), [&] { db = &legacy.reopen(from.database, from.server); });
        updateAccountsFromLegacy(*db, session().catalogConn(), progress);
        return QStringLiteral("Process completed.");
    };
    return job;
}

} // namespace DepotRepairs

} // namespace tarex
