/*
 * Brings last year's pending bills, credit notes and stock from the Acconova database into the
 * catalog at a change of year, and replaces merged item codes. The job builders at the end wrap
 * transferDepot, transferPlant and recodeItems; for the two transfers the source is opened and the
 * change-over year worked out when the job runs. Each transfer reads its source into memory,
 * refuses what it cannot number or has taken before, and writes to the catalog inside one
 * transaction under a lock both share. The depot transfer depends on its order: account openings
 * are summed from the bills and notes just written, and the recode comes after the stock is in.
 * Refusals are thrown as DbError before the commit is reached.
 */
#include "setup/LastYearTransfer.h"
#include "catalog/LotStore.h"
#include "catalog/Session.h"
#include "catalog/Values.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "setup/CarryForward.h"
#include "setup/DepotCarry.h"
#include "setup/LegacyDb.h"
#include "setup/LegacyTransfer.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tarex::LastYearTransfer {

namespace {
using K = ColumnKind;

// Stored as DivCD on the bills, credit notes and account openings written here; the batch stock
// table has no such column.
const QString kDivision = QStringLiteral("PH");
// Picks the adjdocd1 rows that count as credit notes. The dating update and the select after it
// must use the same book, or notes would be filtered by dates that were not refreshed.
const QString kCreditNoteBook = QStringLiteral("6A");
// Shown both for the depot's batch stock and for the plant's opening lots.
const QString kStockCaption = QStringLiteral("Transferring stock...");
// The text of the account openings a change-over writes.
const QString kOpeningMessage = QStringLiteral("Opening Balance");
// A date the earlier software leaves empty.
const QDate kNoDate(1901, 1, 1);

// The columns a bill (SaleM) and a credit note (SaleRetM) share: the key, the account, the sales
// hierarchy (none, by code and name), the amounts and who added them.
QList<TableColumn> documentColumns(QList<TableColumn> own)
{
    // setShared fills these columns except LRDt and Tot_Base, which the two writers set
    // themselves: a bill takes the source's lrdate and its pending amount, a credit note its own
    // voucher date and 0. A column added here needs a value in setShared or in both writers.
    const QList<TableColumn> shared = {
        {QStringLiteral("TrnType"), K::Whole},       {QStringLiteral("DivCD"), K::Text, 2},
        {QStringLiteral("AcYr"), K::Whole},          {QStringLiteral("VRNo"), K::Whole, 0, QStringLiteral("Number")},
        {QStringLiteral("VRDate"), K::Date},         {QStringLiteral("TaxType"), K::Text, 1},
        {QStringLiteral("Accode"), K::Text, 7, QStringLiteral("Account code")},
        {QStringLiteral("AdjMsg"), K::Text, 255},    {QStringLiteral("Transcd"), K::Whole},
        {QStringLiteral("LRNo"), K::Text, 30},       {QStringLiteral("LRDt"), K::Date},
        {QStringLiteral("Msg"), K::Text, 255},       {QStringLiteral("MRCD"), K::Whole},
        {QStringLiteral("AMCD"), K::Whole},          {QStringLiteral("DMCD"), K::Whole},
        {QStringLiteral("RMCD"), K::Whole},          {QStringLiteral("ZMCD"), K::Whole},
        {QStringLiteral("MRNM"), K::Text, 30},       {QStringLiteral("AMNM"), K::Text, 30},
        {QStringLiteral("DMNM"), K::Text, 30},       {QStringLiteral("RMNM"), K::Text, 30},
        {QStringLiteral("ZMNM"), K::Text, 30},       {QStringLiteral("Tot_Base"), K::Amount},
        {QStringLiteral("Tot_DiscAmt"), K::Amount},  {QStringLiteral("Tot_GrossAmt"), K::Amount},
        {QStringLiteral("Tot_CSTAmt"), K::Amount},   {QStringLiteral("Tot_VATAmt"), K::Amount},
        {QStringLiteral("Tot_AdVATAmt"), K::Amount}, {QStringLiteral("Tot_Sur_ChgAmt"), K::Amount},
        {QStringLiteral("FreightType"), K::Text, 1}, {QStringLiteral("Freight_Amt"), K::Amount},
        {QStringLiteral("OthPM_Amt"), K::Amount},    {QStringLiteral("Net_Amt"), K::Amount},
        {QStringLiteral("Pay_Amt"), K::Amount},      {QStringLiteral("Pend_Amt"), K::Amount, 0, QStringLiteral("Unadjusted amount")},
        {QStringLiteral("ROP"), K::Text, 10},        {QStringLiteral("Add_By"), K::Text, 20},
        {QStringLiteral("Add_Dt"), K::Text, 16},     {QStringLiteral("DepCD"), K::Text, 3}};
    return shared + own;
}
// Each name column with the placeholder stored in it; the matching code columns get kNoneCode, so
// code and name both say that nobody is assigned.
const char* const kHierarchyNames[][2] = {{"MRNM", "MR-MR"}, {"AMNM", "AM-MANAGER"}, {"DMNM", "DM-MANAGER"},
                                          {"RMNM", "RM-MANAGER"}, {"ZMNM", "ZM-MANAGER"}};

// Of the columns added here only CR_Days comes from the source; writeBills gives the others fixed
// values.
const ColumnTable kBills(QStringLiteral("SaleM"),
                         documentColumns({{QStringLiteral("BillType"), K::Text, 2},
                                          {QStringLiteral("ReplMCN"), K::Text, 100},
                                          {QStringLiteral("ReplMBL"), K::Amount},
                                          {QStringLiteral("ReplRCN"), K::Text, 100},
                                          {QStringLiteral("ReplRBL"), K::Amount},
                                          {QStringLiteral("AdjType"), K::Text, 3},
                                          {QStringLiteral("AdjAcYr"), K::Whole},
                                          {QStringLiteral("AdjVrNo"), K::Whole},
                                          {QStringLiteral("CR_Days"), K::Whole, 0, QStringLiteral("Credit days")},
                                          {QStringLiteral("Tot_Box"), K::Qty},
                                          {QStringLiteral("Tot_BoxW"), K::Qty},
                                          {QStringLiteral("CDN_Amt"), K::Amount}}));

// ReplAcYr is text here while the bill's AdjAcYr is a whole number, so "none" is written as "-" in
// one and as 0 in the other.
const ColumnTable kCreditNotes(QStringLiteral("SaleRetM"), documentColumns({{QStringLiteral("RType"), K::Text, 3},
                                                                            {QStringLiteral("ReplAcYr"), K::Text, 4},
                                                                            {QStringLiteral("ReplBLNo"), K::Whole},
                                                                            {QStringLiteral("ReplAdj"), K::Whole},
                                                                            {QStringLiteral("DetRem"), K::Text, 100},
                                                                            {QStringLiteral("Tot_ReplAmt"), K::Amount}}));

// The expiry is held twice: Exp as MM/yyyy text, which recodeItems compares when it looks for
// clashes, and Expiry as the first day of the month, which refuseTransferredStock compares. Both
// must come from the same month.
const ColumnTable kBatchStock(QStringLiteral("Stock"), {{QStringLiteral("ItmCD"), K::Text, 10, QStringLiteral("Item")},
                                                        {QStringLiteral("Batch"), K::Text, 30, QStringLiteral("Batch")},
                                                        {QStringLiteral("MRP"), K::Amount},
                                                        {QStringLiteral("Exp"), K::Text, 7},
                                                        {QStringLiteral("Expiry"), K::Date},
                                                        {QStringLiteral("OPQty"), K::Qty, 0, QStringLiteral("Qty")},
                                                        {QStringLiteral("OPFr"), K::Qty},
                                                        {QStringLiteral("OPStc"), K::Qty, 0, QStringLiteral("Qty")},
                                                        {QStringLiteral("BrQty"), K::Qty},
                                                        {QStringLiteral("BrFr"), K::Qty},
                                                        {QStringLiteral("BrStc"), K::Qty},
                                                        {QStringLiteral("ClStc"), K::Qty, 0, QStringLiteral("Qty")},
                                                        {QStringLiteral("DepCD"), K::Text, 3}});

// refuseRepeatedDepotTransfer recognises a finished run by TrnType, AcYr, DepCD, Msg and OthMsg as
// writeAccountOpenings stores them, so a change to any of those values has to be made in both
// places.
const ColumnTable kOpenings(QStringLiteral("AmtTrans"), {{QStringLiteral("TrnType"), K::Whole},
                                                         {QStringLiteral("AcYr"), K::Whole},
                                                         {QStringLiteral("DivCD"), K::Text, 2},
                                                         {QStringLiteral("VrNo"), K::Whole},
                                                         {QStringLiteral("Accode"), K::Text, 7},
                                                         {QStringLiteral("Credit"), K::Amount},
                                                         {QStringLiteral("Debit"), K::Amount},
                                                         {QStringLiteral("Msg"), K::Text, 255},
                                                         {QStringLiteral("CurrDt"), K::Date},
                                                         {QStringLiteral("CusSrNo"), K::Text, 10},
                                                         {QStringLiteral("OthMsg"), K::Text, 50},
                                                         {QStringLiteral("BankName"), K::Text, 50},
                                                         {QStringLiteral("CqNo"), K::Text, 20},
                                                         {QStringLiteral("OthAmt"), K::Amount},
                                                         {QStringLiteral("DepCD"), K::Text, 3}});

// The tables whose item codes the recode replaces beside the stock lots (which the lot store
// recodes), with the column that holds them.
const char* const kRecoded[][2] = {
    {"TmpMStrate", "ItemCD"}, {"Stock", "ItmCD"}, {"SaleD", "ItmCD"}, {"PurD", "ItmCD"}, {"SaleRetD", "ItmCD"}};

// Columns are asked for in lower case whatever the SELECT spells ("vrno" for VrNo). The map's keys
// are case-sensitive, and a name that is not there yields an invalid QVariant instead of an error.
QString text(const QVariantMap& r, const char* column) { return variantText(r.value(QLatin1String(column))); }
double number(const QVariantMap& r, const char* column) { return numberValue(r.value(QLatin1String(column))); }
QDate day(const QVariantMap& r, const char* column) { return dateValue(r.value(QLatin1String(column))); }
// A month the earlier software may leave empty: its first day, 1 January 1901 when empty.
QDate monthOf(const QDate& d) { return d.isValid() ? QDate(d.year(), d.month(), 1) : kNoDate; }
// 15 March 2025 gives "03/2025"; an invalid date gives "01/1901".
QString monthText(const QDate& d) { return monthOf(d).toString(QStringLiteral("MM/yyyy")); }

// The columns a bill and a credit note share: division, year, number, account, the empty sales
// hierarchy, the amounts all pending, and who added them.
RowValues& setShared(RowValues& v, int trnType, int acYr, int number, const QDate& date, const QString& accode, double amount,
                     const QString& user, const QString& stamp, const QString& site)
{
    // Only the open part of a document is carried: a bill with 1500.00 still pending gets gross,
    // net and pending amounts of 1500.00 and a paid amount of 0, whatever its first total was.
    v.set("TrnType", trnType)
        .set("DivCD", kDivision)
        .set("AcYr", acYr)
        .set("VRNo", number)
        .set("VRDate", date)
        .set("TaxType", "V")
        .set("Accode", accode)
        .set("AdjMsg", "-")
        .set("Transcd", 1)
        .set("LRNo", QString())
        .set("Msg", QString());
    for (const char* c : {"MRCD", "AMCD", "DMCD", "RMCD", "ZMCD"})
        v.set(c, kNoneCode);
    for (const auto& n : kHierarchyNames)
        v.set(n[0], n[1]);
    v.set("Tot_GrossAmt", amount);
    for (const char* c : {"Tot_DiscAmt", "Tot_CSTAmt", "Tot_VATAmt", "Tot_AdVATAmt", "Tot_Sur_ChgAmt", "Freight_Amt", "OthPM_Amt",
                          "Pay_Amt"})
        v.set(c, 0);
    return v.set("FreightType", "N")
        .set("Net_Amt", amount)
        .set("Pend_Amt", amount)
        .set("ROP", "PEND")
        .set("Add_By", user)
        .set("Add_Dt", stamp)
        .set("DepCD", site);
}

// The number of a voucher read from the earlier software, or the refusal naming it.
int numberOf(const QString& what, const QString& vrNo)
{
    // Only a negative result is refused, so a voucher whose digits are all zero passes as number
    // 0. The kind of voucher in "what" serves the message alone.
    const int n = voucherNumber(vrNo);
    if (n < 0)
        throw DbError(QStringLiteral("The %1 \"%2\" of the Acconova database has no number after its first character, so it "
                                     "cannot be numbered here. Nothing was transferred.")
                          .arg(what, vrNo));
    return n;
}

// Holds the catalog's transfers one at a time, and refuses a second depot transfer: one that finds
// the bills or credit notes of the change-over year, or the account openings a change-over writes
// (every run writes one for each account, whatever the source holds).
void refuseRepeatedDepotTransfer(Db& catalog, const ChangeOver& year)
{
    // Taken before the counts: two runs at once could otherwise both count nothing and both write.
    // The caller must have its catalog transaction open already.
    catalog.lockUntilEnd(QStringLiteral("last-year transfer"));
    // 20 and 25 are the TrnType values writeBills and writeCreditNotes store. Bills and notes are
    // filed under the change-over year, while the openings below are filed under the login year,
    // so each count asks for the year its writer uses.
    const int bills = catalog.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleM WHERE TrnType = 20 AND AcYr = ?"), {year.acYr}).toInt();
    const int notes =
        catalog.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleRetM WHERE TrnType = 25 AND AcYr = ?"), {year.acYr}).toInt();
    // Catches an earlier run whose source had neither bills nor notes. Msg and OthMsg are part of
    // the search so that an opening with another text does not count as a transfer.
    const int openings = catalog
                             .scalar(QStringLiteral("SELECT COUNT(*) FROM AmtTrans WHERE TrnType = -1 AND AcYr = ? AND DepCD = ? "
                                                    "AND Msg = ? AND OthMsg = '-'"),
                                     {year.loginYearCode, year.site, kOpeningMessage})
                             .toInt();
    // One row of any of the three kinds is enough to refuse. The year is a whole number and is
    // padded for the message: 607 would read 0607.
    if (bills + notes + openings > 0)
        throw DbError(QStringLiteral("The catalog holds %1 sales bills and %2 credit notes of the year %3 and %4 account "
                                     "openings of the change-over already: last year's balances were transferred before. "
                                     "Nothing was transferred.")
                          .arg(bills)
                          .arg(notes)
                          .arg(year.acYr, 4, 10, QLatin1Char('0'))
                          .arg(openings));
}

// Refuses a transfer whose batch stock the catalog holds already (a second run from a source
// without accounts): a row of the site for the same item, batch and expiry month.
void refuseTransferredStock(Db& catalog, const QList<QVariantMap>& stock, const QString& site)
{
    // Item and batch are trimmed and the expiry is cut to its month exactly as writeBatchStock
    // stores them, otherwise an earlier row would not be found. The MRP is not compared, so a
    // batch already present at another price is refused too.
    for (const QVariantMap& r : stock) {
        const QString item = text(r, "item").trimmed(), batch = text(r, "batchno").trimmed();
        if (catalog.scalar(QStringLiteral("SELECT COUNT(*) FROM Stock WHERE ItmCD = ? AND Batch = ? AND Expiry = ? AND DepCD = ?"),
                           {item, batch, monthOf(day(r, "expdate")), site})
                .toInt()
            > 0)
            throw DbError(QStringLiteral("The batch stock of %1, batch %2, expiry %3 is in the catalog already: last year's "
                                         "stock was transferred before. Nothing was transferred.")
                              .arg(item, batch, monthText(day(r, "expdate"))));
    }
}

// Writes one SaleM row for each row of the source query. The voucher numbers were checked by
// transferDepot before, so numberOf is not expected to refuse here.
void writeBills(Db& catalog, const QList<QVariantMap>& bills, const ChangeOver& year, const QString& user, const QString& stamp,
                JobProgress& progress)
{
    forEachRow(bills, QStringLiteral("Account information transferring..."), progress, [&](const QVariantMap& r) {
        const QString vrNo = text(r, "vrno");
        jobStep(QStringLiteral("Bill %1").arg(vrNo), [&] {
            RowValues v(kBills);
            // The account code is the consignee followed directly by the stockist: "12" and
            // "00345" give "1200345". writeAccountOpenings finds the bill only if this equals an
            // Accode of MstAc.
            setShared(v, 20, year.acYr, numberOf(QStringLiteral("bill"), vrNo), day(r, "vrdate"),
                      text(r, "consignee") + text(r, "stockist"), number(r, "unadjamt"), user, stamp, year.site)
                .set("BillType", "1")
                .set("ReplMCN", "0")
                .set("ReplMBL", 0)
                .set("ReplRCN", "0")
                .set("ReplRBL", 0)
                .set("AdjType", "-")
                .set("AdjAcYr", 0)
                .set("AdjVrNo", 0)
                .set("LRDt", day(r, "lrdate"))
                .set("CR_Days", int(std::lround(number(r, "crdays"))))
                .set("Tot_Box", 0)
                .set("Tot_BoxW", 0)
                .set("Tot_Base", number(r, "unadjamt"))
                .set("CDN_Amt", 0);
            catalog.execCount(v.insertSql(), v.values());
        });
    });
}

// Writes the notes transferDepot kept after the cut-off. Unlike a bill, a note has its account
// code in one source column.
void writeCreditNotes(Db& catalog, const QList<QVariantMap>& notes, const ChangeOver& year, const QString& user,
                      const QString& stamp, JobProgress& progress)
{
    forEachRow(notes, QStringLiteral("CN information transferring..."), progress, [&](const QVariantMap& r) {
        const QString vrNo = text(r, "vrno");
        jobStep(QStringLiteral("Credit note %1").arg(vrNo), [&] {
            RowValues v(kCreditNotes);
            // RType "CNN" matters beyond this row: writeAccountOpenings subtracts only notes of
            // type CNS or CNN, so another type would leave the note out of its account's balance.
            setShared(v, 25, year.acYr, numberOf(QStringLiteral("credit note"), vrNo), day(r, "vrdate"), text(r, "accode"),
                      number(r, "unadjamt"), user, stamp, year.site)
                .set("RType", "CNN")
                .set("ReplAcYr", "-")
                .set("ReplBLNo", 0)
                .set("ReplAdj", 0)
                .set("LRDt", day(r, "vrdate"))
                .set("DetRem", QString())
                .set("Tot_Base", 0)
                .set("Tot_ReplAmt", 0);
            catalog.execCount(v.insertSql(), v.values());
        });
    });
}

// The opening rows of the earlier software, one batch stock row per key (material, batch, expiry
// month, MRP): rows of one key add up, for the stock update counts a key's rows once.
void writeBatchStock(Db& catalog, const QList<QVariantMap>& stock, const QString& site, JobProgress& progress)
{
    struct Opening {
        QString item, batch;
        QDate expiry;
        double mrp = 0, qty = 0;
    };
    QList<Opening> openings;
    // Maps a key to its position in the list. Positions stay valid while the list grows, which
    // pointers to its elements would not.
    QHash<QString, qsizetype> atKey;
    for (const QVariantMap& r : stock) {
        // The values are normalised before the key is built, so the key compares what will be
        // stored: expiries of 12 and 28 March 2026 both become 1 March 2026 and fall under one
        // key.
        Opening o{text(r, "item").trimmed(), text(r, "batchno").trimmed(), monthOf(day(r, "expdate")), roundAmount(number(r, "mrp")),
                  number(r, "qty")};
        // The separator keeps neighbouring parts apart; without it item "AB" with batch "1" and
        // item "A" with batch "B1" would begin with the same text.
        const QString key = QStringList{o.item, o.batch, monthText(o.expiry), QString::number(o.mrp, 'f', 2)}.join(QChar(0x1f));
        if (const auto at = atKey.constFind(key); at != atKey.constEnd()) {
            // Source rows of 10 and 5 for one key end as a single stock row of 15.
            openings[*at].qty += o.qty;
            continue;
        }
        // The size before the append is the position the new element is about to take, so these
        // two lines must stay in this order.
        atKey.insert(key, openings.size());
        openings << o;
    }
    forEachRow(openings, kStockCaption, progress, [&](const Opening& o) {
        jobStep(QStringLiteral("Stock of %1, batch %2").arg(o.item, o.batch), [&] {
            RowValues v(kBatchStock);
            // Nothing has moved yet, so opening quantity, opening stock and closing stock are the
            // same figure and the Br columns are zero: 15 is written as OPQty, OPStc and ClStc.
            v.set("ItmCD", o.item)
                .set("Batch", o.batch)
                .set("MRP", o.mrp)
                .set("Exp", monthText(o.expiry))
                .set("Expiry", monthOf(o.expiry))
                .set("OPQty", o.qty)
                .set("OPFr", 0)
                .set("OPStc", o.qty)
                .set("BrQty", 0)
                .set("BrFr", 0)
                .set("BrStc", 0)
                .set("ClStc", o.qty)
                .set("DepCD", site);
            catalog.execCount(v.insertSql(), v.values());
        });
    });
}

// One opening row for every account: its pending bills less its pending credit notes, as a debit
// when above zero and as a credit when below.
void writeAccountOpenings(Db& catalog, const ChangeOver& year)
{
    // Has to run after writeBills and writeCreditNotes, whose rows it adds up in the catalog. The
    // sums take in whatever SaleM and SaleRetM hold for the account, with no limit by year or
    // site.
    QList<QVariantMap> accounts;
    jobStep(QStringLiteral("Reading the pending amounts of the accounts"), [&] {
        // The sums are subselects and not joins: an account without bills or notes still comes
        // back, with NULL sums, and bills and notes cannot multiply each other's rows.
        accounts = catalog.rows(
            QStringLiteral("SELECT A.Accode, (SELECT SUM(S.Pend_Amt) FROM SaleM S WHERE S.Accode = A.Accode) AS sln, "
                           "(SELECT SUM(R.Pend_Amt) FROM SaleRetM R WHERE R.RType IN ('CNS', 'CNN') AND R.Accode = A.Accode) AS srn "
                           "FROM MstAc A ORDER BY A.Accode"));
    });
    QList<RowValues> rows;
    for (const QVariantMap& a : accounts) {
        // Bills of 1200.00 and notes of 1500.00 give -300.00, stored as credit 300.00 and debit 0.
        // A balance of zero still gets its row, with both sides 0, and that row also marks the
        // transfer as done.
        const double balance = roundAmount(number(a, "sln") - number(a, "srn"));
        RowValues v(kOpenings);
        v.set("TrnType", -1)
            .set("AcYr", year.loginYearCode)
            .set("DivCD", kDivision)
            .set("VrNo", 0)
            .set("Accode", text(a, "accode"))
            .set("Credit", balance < 0 ? -balance : 0.0)
            .set("Debit", balance > 0 ? balance : 0.0)
            .set("Msg", kOpeningMessage)
            .set("CurrDt", year.openingDay)
            .set("CusSrNo", text(a, "accode"))
            .set("OthMsg", "-")
            .set("BankName", "-")
            .set("CqNo", "-")
            .set("OthAmt", 0)
            .set("DepCD", year.site);
        rows << v;
    }
    jobStep(QStringLiteral("Writing the account openings"), [&] { insertRows(catalog, rows); });
}

// The catalog's save, or the step it failed in.
void save(Transaction& t, const QString& what)
{
    jobStep(QStringLiteral("Saving %1").arg(what), [&] { t.commit(); });
}
} // namespace

// Works from the login year and the year before it. If the year before opens on 1 April 2024, the
// cut-off is 31 March 2024, and credit notes are taken from 1 April 2024 on. The account openings
// use the login year's own code and first day.
ChangeOver changeOverOf(const QString& curYear, const QString& siteCode)
{
    const OpeningYear login = openingYearOf(curYear, siteCode);
    const OpeningYear before = openingYearOf(previousYears(curYear), siteCode);
    return {before.acYr, before.firstDay.addDays(-1), login.acYr, login.firstDay, siteCode.trimmed()};
}

// Drops the first character and reads the rest as a number: "B00123" gives 123 and "S 45" gives
// 45, while "B12A", "B" and an empty text give -1.
int voucherNumber(const QString& vrNo)
{
    // At most nine digits, so the value always fits an int and toInt cannot overflow.
    static const QRegularExpression whole(QStringLiteral("^\\s*\\d{1,9}\\s*$"));
    const QString rest = vrNo.trimmed().mid(1);
    return whole.match(rest).hasMatch() ? rest.trimmed().toInt() : -1;
}

// Both databases are written: the source gets its credit-note dates, the catalog all the rest. The
// order of the steps below is part of the result.
void transferDepot(Db& legacy, Db& catalog, const ChangeOver& year, const QString& user, const QString& stamp,
                   JobProgress& progress)
{
    QList<QVariantMap> bills, notes, stock;
    jobStep(QStringLiteral("Reading the pending bills of the Acconova database"), [&] {
        // The pending amount is not in LYearOS; it comes from the adjdocd1 row that refers to the
        // bill by book, number, consignee and stockist. A bill without such a row is not carried
        // over.
        bills = legacy.rows(QStringLiteral("SELECT l.VrNo, l.consignee, l.stockist, l.VrDate, l.LRDate, l.Crdays, a.unadjamt "
                                           "FROM LYearOS l, adjdocd1 a WHERE l.book = a.refbook AND l.VrNo = a.refvrno "
                                           "AND l.consignee = a.consignee AND l.stockist = a.stockist ORDER BY l.VrNo, a.VrNo"));
    });
    // Checks the whole list before a transaction is opened, so one unreadable number stops the run
    // before anything is written.
    for (const QVariantMap& b : bills)
        numberOf(QStringLiteral("bill"), text(b, "vrno"));

    // Opened before the repeat check, because the lock taken there is to last until this
    // transaction ends.
    Transaction work(catalog);
    refuseRepeatedDepotTransfer(catalog, year);
    Transaction source(legacy);
    jobStep(QStringLiteral("Dating the credit notes of the Acconova database"), [&] {
        // Copies each note's date from its adjdocm header; a note without a header gets NULL. This
        // must come before the select below, which compares vrdate with the cut-off.
        legacy.exec(QStringLiteral("UPDATE adjdocd1 SET vrdate = (SELECT adjdocm.vrdate FROM adjdocm WHERE adjdocd1.book = adjdocm.book "
                                   "AND adjdocd1.vrno = adjdocm.vrno AND adjdocm.book = ?) WHERE book = ?"),
                    {kCreditNoteBook, kCreditNoteBook});
    });
    jobStep(QStringLiteral("Reading the credit notes and the stock of the Acconova database"), [&] {
        // Dated by the day: a note of the cut-off day is last year's, whatever its time.
        for (const QVariantMap& n : legacy.rows(QStringLiteral("SELECT VrNo, vrdate, accode, unadjamt FROM adjdocd1 "
                                                               "WHERE book = ? ORDER BY VrNo"),
                                                {kCreditNoteBook}))
            if (day(n, "vrdate") > year.cutOff)
                notes << n;
        stock = legacy.rows(QStringLiteral("SELECT item, batchno, Expdate, MRP, Qty FROM opstok ORDER BY item, batchno"));
    });
    // Possible only now, since the dates decide which notes are taken. A note dropped by the
    // cut-off may have any number without stopping the run.
    for (const QVariantMap& n : notes)
        numberOf(QStringLiteral("credit note"), text(n, "vrno"));
    // Must stay ahead of writeBatchStock, or it would find the rows of this very run.
    refuseTransferredStock(catalog, stock, year.site);

    writeBills(catalog, bills, year, user, stamp, progress);
    writeCreditNotes(catalog, notes, year, user, stamp, progress);
    writeBatchStock(catalog, stock, year.site, progress);
    writeAccountOpenings(catalog, year);
    // Comes after the stock is written so that batches brought in under an old item code are
    // recoded too. recodeItems opens and commits a Transaction of its own inside this one, so the
    // inner commit must not end the outer work.
    recodeItems(catalog, progress);
    // The credit-note dates are saved with the catalog's rows: a failure before leaves both as they were.
    jobStep(QStringLiteral("Saving the credit-note dates in the Acconova database"), [&] { source.commit(); });
    // The source was committed just before. Should this commit fail, the dates stay in the source,
    // and the next run sets them from the same headers again.
    save(work, QStringLiteral("the transferred balances"));
}

// Returns the number of opening lots written, which can be lower than the number of stock rows:
// rows without a batch rate are left out and rows of one lot are added together. The source is
// only read.
int transferPlant(Db& legacy, Db& catalog, const ChangeOver& year, JobProgress& progress)
{
    QList<QVariantMap> stock, rates;
    jobStep(QStringLiteral("Reading the stock and batch rates of the Acconova database"), [&] {
        stock = legacy.rows(QStringLiteral("SELECT item, batchno, Expdate, MRP, Qty FROM opstok ORDER BY item, batchno"));
        rates = legacy.rows(QStringLiteral("SELECT DISTINCT s.item, s.batchno, m.mfgdate FROM opstok s, mstrate m "
                                           "WHERE m.itemcd = s.item AND m.batch = s.batchno"));
    });
    // The manufacturing months of each stock row's batch, as the earlier software matches them.
    QHash<QString, QStringList> months;
    // The rates query returns opstok's own item and batchno, so the raw texts agree on both sides
    // without trimming; they are trimmed only for the lot key.
    auto batchKey = [](const QVariantMap& r) { return text(r, "item") + QChar(0x1f) + text(r, "batchno"); };
    for (const QVariantMap& r : rates) {
        QStringList& m = months[batchKey(r)];
        // Rates are compared by month, not day: manufacturing dates of 3 and 20 May 2024 both give
        // "05/2024" and count as one.
        const QString month = monthText(day(r, "mfgdate"));
        if (!m.contains(month))
            m << month;
    }

    // A lot together with the depot values that LotStore::insert takes beside it.
    struct Opening {
        StockLot lot;
        DepotLotValues depot;
    };
    QList<Opening> lots;
    QHash<QString, int> lotIndex;
    for (const QVariantMap& r : stock) {
        const auto found = months.constFind(batchKey(r));
        if (found == months.constEnd())
            continue; // no batch rate: not taken
        const QString item = text(r, "item").trimmed(), batch = text(r, "batchno").trimmed();
        // The manufacturing month is part of the lot's key, so two different months would leave
        // the stock row without a definite lot. Picking one silently would misfile it.
        if (found->size() > 1) {
            // Sorted by expiryKey for the message, since plain text order would put "02/2024"
            // before "11/2023".
            QStringList sorted = *found;
            std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return expiryKey(a) < expiryKey(b); });
            throw DbError(QStringLiteral("The batch rates of material %1, batch %2 in the Acconova database give different "
                                         "manufacturing months (%3), so its stock lot cannot be told. Nothing was transferred.")
                              .arg(item, batch, sorted.join(QStringLiteral(", "))));
        }
        const LotKey key{year.site, item,        kNoneCode, batch, monthText(day(r, "expdate")), found->first(),
                         0,         year.cutOff, QString(), year.cutOff};
        // The other parts of the key (site, none code, cut-off day and the constants) are the same
        // for all rows of a run, so these four are enough to tell lots apart.
        const QString id = QStringList{key.itemCode, key.batch, key.exp, key.mfg}.join(QChar(0x1f));
        const double qty = number(r, "qty");
        if (const auto at = lotIndex.constFind(id); at != lotIndex.constEnd()) {
            // The price is not part of the key: 10 at MRP 95.00 followed by 5 at 99.00 become one
            // lot of 15, which keeps the depot values of the first row.
            StockLot& l = lots[*at].lot;
            l.opening = l.closing = roundQty(l.opening + qty);
            continue;
        }
        Opening o;
        o.lot.key = key;
        o.lot.opening = o.lot.closing = roundQty(qty);
        o.depot = {QStringLiteral("P"), QStringLiteral("--"), number(r, "mrp"), 0};
        lotIndex.insert(id, int(lots.size()));
        lots << o;
    }
    // Leaves before a transaction or the lock is taken.
    if (lots.isEmpty())
        return 0;

    Transaction work(catalog);
    // The same lock name as in the depot transfer, so neither can write between the other's check
    // and its insert.
    catalog.lockUntilEnd(QStringLiteral("last-year transfer"));
    LotStore store(catalog, year.site);
    forEachRow(lots, kStockCaption, progress, [&](const Opening& o) {
        jobStep(QStringLiteral("Opening lot of material %1, batch %2").arg(o.lot.key.itemCode, o.lot.key.batch), [&] {
            // Rows of one lot were added together above, so a lot found here comes from before
            // this run. The throw skips the save below, and the lots already inserted in this loop
            // are not committed.
            if (store.find(o.lot.key))
                throw DbError(QStringLiteral("the opening lot of %1 exists already: the plant's opening stock was transferred "
                                             "before. Nothing was transferred.")
                                  .arg(describeLot(o.lot.key)));
            store.insert(o.lot, o.depot);
        });
    });
    save(work, QStringLiteral("the opening lots"));
    return int(lots.size());
}

// Works through CodeMrg in the order of old and new code, each pair on the result of the ones
// before. With A into B and B into C, the items of A end as C; with B into A and C into B, those
// of C stop at B. The result counts the pairs read, including those whose two codes are equal.
int recodeItems(Db& catalog, JobProgress& progress)
{
    const QList<QVariantMap> merges = catalog.rows(QStringLiteral("SELECT OCode, NCode FROM CodeMrg ORDER BY OCode, NCode"));
    if (merges.isEmpty())
        return 0;
    // A refusal at any pair leaves the function before the save, so the pairs already worked
    // through are not committed on their own.
    Transaction work(catalog);
    forEachRow(merges, QStringLiteral("Update in proccessing..."), progress, [&](const QVariantMap& m) {
        const QString oldCode = text(m, "ocode").trimmed(), newCode = text(m, "ncode").trimmed();
        const QString mapping = QStringLiteral("The code merge of %1 into %2").arg(oldCode, newCode);
        // Always throws, so the code after a call to it can rely on the condition having been
        // ruled out.
        auto refuse = [&](const QString& why) {
            throw DbError(QStringLiteral("%1 cannot be made: %2. Nothing was changed.").arg(mapping, why));
        };
        if (oldCode.isEmpty() || newCode.isEmpty())
            refuse(QStringLiteral("an item code is missing"));
        // Leaves only this pair's lambda; the loop goes on with the next pair.
        if (oldCode == newCode)
            return;
        // Looks for stock the old and the new code both hold at the same site with equal batch,
        // expiry and MRP. Changing the code would leave two rows under one key, and they are not
        // added together here. Runs for each pair after the earlier ones were applied, so it also
        // sees clashes those created.
        const QList<QVariantMap> clashes =
            catalog.rows(QStringLiteral("SELECT O.DepCD, O.Batch, O.Exp, O.MRP FROM Stock O JOIN Stock N ON N.ItmCD = ? "
                                        "AND N.DepCD = O.DepCD AND N.Batch = O.Batch AND N.Exp = O.Exp AND N.MRP = O.MRP "
                                        "WHERE O.ItmCD = ? ORDER BY O.DepCD, O.Batch, O.Exp, O.MRP"),
                         {newCode, oldCode});
        if (!clashes.isEmpty()) {
            const QVariantMap& c = clashes.first();
            refuse(QStringLiteral("the batch stock of %1, batch %2, expiry %3, MRP %4 at site %5 would become one with %6's")
                       .arg(oldCode, text(c, "batch"), text(c, "exp"), QString::number(number(c, "mrp"), 'f', 2),
                            text(c, "depcd"), newCode));
        }
        // Wrapped again so that a refusal from the lot store also names the pair of codes it
        // belongs to.
        try {
            recodeLots(catalog, oldCode, newCode);
        } catch (const DbError& e) {
            refuse(e.message());
        }
        // Table and column names cannot be bound as parameters, so they are put into the text from
        // the fixed list kRecoded; the codes themselves are bound.
        jobStep(mapping, [&] {
            for (const auto& t : kRecoded)
                catalog.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(QLatin1String(t[0]), QLatin1String(t[1])),
                             {newCode, oldCode});
        });
    });
    save(work, QStringLiteral("the item codes"));
    return int(merges.size());
}

namespace {
// The login's change-over year and the source named at the click, on the firm's own server.
struct Click {
    ChangeOver year;
    // Points at the connection openSource returns; it is not owned here.
    Db* legacy = nullptr;
};
Click click(LegacyDb& legacy, const std::function<QString()>& database)
{
    Session& s = session();
    Click c;
    c.year = changeOverOf(s.curYear, s.firm.siteCode);
    c.legacy = &LegacyTransfer::openSource(legacy, {database(), s.firm.server});
    return c;
}
} // namespace

SetupJob depotJob(LegacyDb& legacy, std::function<QString()> database)
{
    SetupJob job;
    job.name = QStringLiteral("2. Acconova Last year transfer to Tarex ERP-Distributor");
    job.clearsProgress = true;
    // Keeps a reference to the LegacyDb, which must therefore outlive the job, and a copy of the
    // function that names the source database.
    job.work = [&legacy, database](JobProgress& progress) {
        const Click c = click(legacy, database);
        Db& catalog = session().catalogConn();
        // The stamp is read once from the catalog server's clock, so the bills and credit notes of
        // one run carry the same time whatever the workstation's clock says.
        transferDepot(*c.legacy, catalog, c.year, session().userName, formatStamp(catalog.serverNow()), progress);
        return QStringLiteral("Transfer completed.");
    };
    return job;
}

SetupJob plantJob(LegacyDb& legacy, std::function<QString()> database)
{
    SetupJob job;
    job.name = QStringLiteral("3. Acconova Last year transfer to Tarex ERP-Plant");
    // The same lifetime rule for the LegacyDb holds here. The number of lots is not passed on: the
    // job returns an empty text, where the depot job returns a completion message.
    job.work = [&legacy, database](JobProgress& progress) {
        const Click c = click(legacy, database);
        transferPlant(*c.legacy, session().catalogConn(), c.year, progress);
        return QString();
    };
    return job;
}

SetupJob recodeJob()
{
    SetupJob job;
    job.name = QStringLiteral("4. Update Code");
    // Needs only the catalog, so no source database is asked for. Run from here, the recode is a
    // transaction of its own and not a part of the depot transfer's.
    job.work = [](JobProgress& progress) {
        recodeItems(session().catalogConn(), progress);
        return QString();
    };
    return job;
}

} // namespace tarex::LastYearTransfer
