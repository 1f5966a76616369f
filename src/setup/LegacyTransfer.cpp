/*
 * Moves schemes, batch rates and manufacturers from the earlier software into the catalog in two
 * stages. stage() copies the source rows into Tmp tables and recodes the batch rates; the update
 * functions then each replace their catalog masters from those tables, so they depend on what was
 * staged before. copySchemes() goes the other way and writes new schemes into the source database
 * itself. The writing functions read their rows and refuse before they open a transaction, and
 * commit as the last step. The job functions at the end wrap this work for the buttons and look up
 * session and box values only when the job runs.
 */
#include "setup/LegacyTransfer.h"
#include "catalog/Session.h"
#include "catalog/Values.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "setup/LegacyDb.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>

namespace tarex::LegacyTransfer {

// Left out of the batch rates by stage(), which compares them with the source's own codes, before
// any recoding. They are therefore old codes, not codes of the NCode column.
const QStringList kExcludedRateItems = {QStringLiteral("010004"), QStringLiteral("010002"), QStringLiteral("010006"),
                                        QStringLiteral("010008"), QStringLiteral("030007"), QStringLiteral("030006"),
                                        QStringLiteral("010147")};

namespace {
using K = ColumnKind;

const QString kUpdating = QStringLiteral("Update in proccessing...");
const QString kCompleted = QStringLiteral("Process completed.");
// Quoted in the refusals that send the user back to the first step. The wording repeats the title
// given in stageJob(), so the two change together.
const QString kStepOne = QStringLiteral("\"1. Transfer State, Scheme, Batch, Mfg. Company\"");

// The staging tables.
const ColumnTable kTmpMfg(QStringLiteral("TmpMstOrgMfg"), {{QStringLiteral("code"), K::Text, 10}, {QStringLiteral("name"), K::Text, 100}});
const ColumnTable kTmpMScheme(QStringLiteral("TmpMScheme"), {{QStringLiteral("statecd"), K::Text, 2},
                                                             {QStringLiteral("sch_id"), K::Text, 10},
                                                             {QStringLiteral("sch_frdate"), K::Date},
                                                             {QStringLiteral("sch_todate"), K::Date}});
// The names serve both as keys of the source rows and as staging columns. Their order counts too:
// copySchemes() appends the values in this order, and its INSERT names the seven columns in the
// same one.
const QStringList kSchemeFlags = {QStringLiteral("allow_distr"), QStringLiteral("allow_hosp"), QStringLiteral("allow_retinst"),
                                  QStringLiteral("allow_inst"),  QStringLiteral("allow_export"), QStringLiteral("allow_oem"),
                                  QStringLiteral("allow_stk")};
const ColumnTable kTmpDScheme(QStringLiteral("TmpDScheme"),
                              {{QStringLiteral("sch_id"), K::Text, 10},
                               {QStringLiteral("itemcd"), K::Text, 10},
                               {QStringLiteral("sch_qty"), K::Qty},
                               {QStringLiteral("sch_disc"), K::Amount},
                               {QStringLiteral("allow_distr"), K::Whole},
                               {QStringLiteral("allow_hosp"), K::Whole},
                               {QStringLiteral("allow_retinst"), K::Whole},
                               {QStringLiteral("allow_inst"), K::Whole},
                               {QStringLiteral("allow_export"), K::Whole},
                               {QStringLiteral("allow_oem"), K::Whole},
                               {QStringLiteral("allow_stk"), K::Whole},
                               {QStringLiteral("srno"), K::Whole}});
// The manufacturer code stays a text at this stage; updateBatchRates() turns it into the number
// that MstRate holds.
const ColumnTable kTmpRate(QStringLiteral("TmpMStrate"), {{QStringLiteral("itemcd"), K::Text, 10},
                                                          {QStringLiteral("batch"), K::Text, 20},
                                                          {QStringLiteral("mrp"), K::Amount},
                                                          {QStringLiteral("expdate"), K::Date},
                                                          {QStringLiteral("mfgdate"), K::Date},
                                                          {QStringLiteral("orgmfgcd"), K::Text, 10}});

// The catalog masters the steps replace.
const ColumnTable kMScheme(QStringLiteral("MScheme"), {{QStringLiteral("StateCD"), K::Text, 2},
                                                       {QStringLiteral("Sch_ID"), K::Text, 10},
                                                       {QStringLiteral("SchFDt"), K::Date},
                                                       {QStringLiteral("SchTDt"), K::Date},
                                                       {QStringLiteral("Add_By"), K::Text, 20},
                                                       {QStringLiteral("Add_Dt"), K::Text, 16}});
// SrNo is a text in this table, unlike the staged srno, so updateSchemes() writes its counter
// through QString::number.
const ColumnTable kDScheme(QStringLiteral("DScheme"), {{QStringLiteral("Sch_ID"), K::Text, 10},
                                                       {QStringLiteral("ItmCD"), K::Text, 10},
                                                       {QStringLiteral("SrNo"), K::Text, 10},
                                                       {QStringLiteral("Sch_Qty"), K::Qty},
                                                       {QStringLiteral("Sch_Disc"), K::Amount},
                                                       {QStringLiteral("DDIS"), K::Whole},
                                                       {QStringLiteral("DDST"), K::Whole},
                                                       {QStringLiteral("DDHO"), K::Whole},
                                                       {QStringLiteral("DIRS"), K::Whole},
                                                       {QStringLiteral("DHOS"), K::Whole},
                                                       {QStringLiteral("DOEM"), K::Whole},
                                                       {QStringLiteral("DEXP"), K::Whole},
                                                       {QStringLiteral("DSUP"), K::Whole}});
// Exp and Mfg repeat the month of Expiry and MfgDt as "MM/yyyy", which is exactly seven
// characters. The text and the date of a pair must be set from the same value.
const ColumnTable kMstRate(QStringLiteral("MstRate"), {{QStringLiteral("ItmCD"), K::Text, 10},
                                                       {QStringLiteral("Batch"), K::Text, 20},
                                                       {QStringLiteral("MRP"), K::Amount},
                                                       {QStringLiteral("Exp"), K::Text, 7},
                                                       {QStringLiteral("Expiry"), K::Date},
                                                       {QStringLiteral("Mfg"), K::Text, 7},
                                                       {QStringLiteral("MfgDt"), K::Date},
                                                       {QStringLiteral("MfgCD"), K::Whole}});
const ColumnTable kMstOrgMfg(QStringLiteral("MstOrgMfg"), {{QStringLiteral("MfgCD"), K::Whole},
                                                           {QStringLiteral("MfgNM"), K::Text, 100},
                                                           {QStringLiteral("Add_By"), K::Text, 20},
                                                           {QStringLiteral("Add_Dt"), K::Text, 16}});
const ColumnTable kMstSt(QStringLiteral("MstSt"), {{QStringLiteral("StateCD"), K::Text, 2},
                                                   {QStringLiteral("ItmCD"), K::Text, 10},
                                                   {QStringLiteral("SrNo"), K::Whole},
                                                   {QStringLiteral("WICST"), K::Amount},
                                                   {QStringLiteral("WOCST"), K::Amount},
                                                   {QStringLiteral("ACST"), K::Whole},
                                                   {QStringLiteral("TOF"), K::Whole},
                                                   {QStringLiteral("Vat"), K::Amount},
                                                   {QStringLiteral("ADVat"), K::Amount},
                                                   {QStringLiteral("Sur_Chg"), K::Amount}});

// A date that is not given in a batch rate.
const QDate kNoDate(1901, 1, 1);

// An unreadable flag becomes a null of integer type, not 0, so that "not known" stays apart from
// "no" in the staging table.
QVariant bit(const std::optional<bool>& flag) { return flag ? QVariant(*flag ? 1 : 0) : QVariant(QMetaType(QMetaType::Int)); }
// The counterpart of bit() for rows written back to the source, whose flags are bound as booleans
// instead of 1 and 0.
QVariant sourceBool(const std::optional<bool>& flag) { return flag ? QVariant(*flag) : QVariant(QMetaType(QMetaType::Bool)); }
// Rows are keyed by lower-case column names whatever the SELECT says: "Sch_ID" is read back as
// "sch_id". A key in another case would find nothing in the map.
QString text(const QVariantMap& r, const char* column) { return variantText(r.value(QLatin1String(column))); }

// A scheme row with its number, in number order (rows of one number keep their order).
struct NumberedRow {
    int number;
    // The row keeps the number as it was written; updateSchemes() needs that text to find the
    // staged lines of a header.
    QVariantMap row;
};
// Keeps the rows numbered from `from` to `to`, both ends included, and drops those without a
// readable number. With rows "12", "x" and "7" and the range 1 to 10, only 7 remains.
QList<NumberedRow> numbered(const QList<QVariantMap>& rows, int from, int to)
{
    QList<NumberedRow> out;
    for (const QVariantMap& r : rows) {
        const int n = schemeNumber(r.value(QStringLiteral("sch_id")));
        // The test for n >= 0 stands apart from the range because -1 means "no number": a negative
        // `from` would otherwise let such rows in.
        if (n >= 0 && n >= from && n <= to)
            out.append({n, r});
    }
    // Sorting by the parsed number puts 9 before 10, which a text sort would not. The sort has to
    // be stable, as the callers that read lines rely on the SrNo order of their query within one
    // scheme.
    std::stable_sort(out.begin(), out.end(), [](const NumberedRow& a, const NumberedRow& b) { return a.number < b.number; });
    return out;
}

// Shared by stage() and copySchemes(), so that both find the same keys in a line row. A column
// dropped here would reach their inserts as an empty value without any error from the map.
const QString kLegacyLineColumns = QStringLiteral(
    "Sch_ID, itemcd, Sch_Qty, Sch_Disc, ALLOW_DISTR, ALLOW_HOSP, ALLOW_RETINST, ALLOW_INST, ALLOW_EXPORT, ALLOW_OEM, ALLOW_STK, SrNo");

// The promise in the second line of the message holds because the callers refuse before they open
// their transaction. A call placed after the emptying step would have to rely on a rollback
// instead.
[[noreturn]] void refuse(const QString& why, const QString& target)
{
    throw DbError(QStringLiteral("%1\n%2 was left as it is.").arg(why, target));
}

// Used once a filtered query has come back empty, to tell an empty staging table from one whose
// rows were all filtered out; the two need different advice. The table name goes into the text
// because SQL cannot bind a name as a parameter.
int count(Db& db, const QString& table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlName(table))).toInt();
}

// Takes the time from the database server, not from the workstation. The callers fetch it once a
// run, so the rows of one run share one stamp.
QString stamp(Db& catalog) { return formatStamp(catalog.serverNow()); }
} // namespace

// Reads a scheme number from a text or numeric column and gives -1 for whatever is not a plain
// whole number, so a caller must test for a negative result before using it.
int schemeNumber(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return -1;
    // Nine digits at most keep toInt() in range, since 999999999 is below the int limit of
    // 2147483647. " +0012 " gives 12; "-3", "12A" and a number of ten digits give -1.
    static const QRegularExpression whole(QStringLiteral("^\\+?([0-9]{1,9})$"));
    const auto m = whole.match(v.toString().trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Fills the staging tables from the source in one catalog transaction. The source is read
// completely into memory first, so a failed read ends the run before the old staging rows are
// touched. The source itself is only read.
void stage(Db& legacy, Db& catalog, JobProgress& progress)
{
    QList<QVariantMap> makers, rates;
    QList<NumberedRow> headers, lines;
    jobStep(QStringLiteral("Reading the Acconova tables"), [&] {
        makers = legacy.rows(QStringLiteral("SELECT code, name FROM mstorgmfg ORDER BY code"));
        headers = numbered(legacy.rows(QStringLiteral("SELECT StateCD, Sch_ID, SCH_FRDATE, SCH_TODATE FROM mscheme")),
                           kFirstScheme, INT_MAX);
        lines = numbered(legacy.rows(QStringLiteral("SELECT %1 FROM dscheme ORDER BY SrNo").arg(kLegacyLineColumns)),
                         kFirstScheme, INT_MAX);
        // The parameters follow the order of the "?" marks in the statement: the item prefix
        // first, then one entry for each excluded code. A new condition must add its value at the
        // matching place.
        QVariantList params{QStringLiteral("02")};
        QStringList marks;
        for (const QString& item : kExcludedRateItems) {
            params << item;
            marks << QStringLiteral("?");
        }
        // A row whose item code is null meets neither condition, as SQL comparisons with null are
        // not true, and so it is not staged.
        rates = legacy.rows(QStringLiteral("SELECT itemcd, Batch, MRP, Expdate, Mfgdate, orgmfgcd FROM mstrate "
                                           "WHERE SUBSTR(itemcd, 1, 2) <> ? AND itemcd NOT IN (%1) ORDER BY itemcd, Batch")
                                .arg(marks.join(QStringLiteral(", "))),
                            params);
    });

    Transaction t(catalog);
    // The deletes belong to the same transaction as the inserts below, so the emptied state is
    // never committed on its own.
    jobStep(QStringLiteral("Emptying the staging tables"), [&] {
        for (const char* table : {"TmpMstOrgMfg", "TmpMstst", "TmpMScheme", "TmpDScheme", "TmpMStrate"})
            catalog.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    });
    forEachRow(makers, QStringLiteral("MstOrgMfg Transferring information..."), progress, [&](const QVariantMap& r) {
        jobStep(QStringLiteral("Manufacturer %1").arg(text(r, "code")), [&] {
            RowValues v(kTmpMfg);
            v.set("code", text(r, "code")).set("name", text(r, "name"));
            catalog.execCount(v.insertSql(), v.values());
        });
    });
    forEachRow(headers, QStringLiteral("MScheme Transferring information..."), progress, [&](const NumberedRow& h) {
        const QVariantMap& r = h.row;
        jobStep(QStringLiteral("Scheme %1").arg(text(r, "sch_id")), [&] {
            // sch_id is staged as the source's text, not as the parsed number. Headers and lines
            // must go through the same conversion, because updateSchemes() matches them by this
            // text.
            RowValues v(kTmpMScheme);
            v.set("statecd", text(r, "statecd"))
                .set("sch_id", text(r, "sch_id"))
                .set("sch_frdate", dateValue(r.value(QStringLiteral("sch_frdate"))))
                .set("sch_todate", dateValue(r.value(QStringLiteral("sch_todate"))));
            catalog.execCount(v.insertSql(), v.values());
        });
    });
    forEachRow(lines, QStringLiteral("DScheme Transfering information..."), progress, [&](const NumberedRow& l) {
        const QVariantMap& r = l.row;
        jobStep(QStringLiteral("Line %1 of scheme %2").arg(text(r, "srno"), text(r, "sch_id")), [&] {
            RowValues v(kTmpDScheme);
            v.set("sch_id", text(r, "sch_id"))
                .set("itemcd", text(r, "itemcd"))
                .set("sch_qty", r.value(QStringLiteral("sch_qty")))
                .set("sch_disc", r.value(QStringLiteral("sch_disc")));
            // legacyFlag() evens out the forms a flag can take in the source (boolean, number or
            // text) before bit() stores it.
            for (const QString& flag : kSchemeFlags)
                v.set(flag, bit(legacyFlag(r.value(flag))));
            v.set("srno", r.value(QStringLiteral("srno")));
            catalog.execCount(v.insertSql(), v.values());
        });
    });
    forEachRow(rates, QStringLiteral("MstRate Transferring information..."), progress, [&](const QVariantMap& r) {
        jobStep(QStringLiteral("Batch rate %1 %2").arg(text(r, "itemcd"), text(r, "batch")), [&] {
            RowValues v(kTmpRate);
            v.set("itemcd", text(r, "itemcd"))
                .set("batch", text(r, "batch"))
                .set("mrp", r.value(QStringLiteral("mrp")))
                .set("expdate", dateValue(r.value(QStringLiteral("expdate"))))
                .set("mfgdate", dateValue(r.value(QStringLiteral("mfgdate"))))
                .set("orgmfgcd", text(r, "orgmfgcd"));
            catalog.execCount(v.insertSql(), v.values());
        });
    });
    // Recoding has to follow the inserts above, since it works on the rows just staged. The
    // mappings run one after another in OCode order, so a result can be mapped again: with 100 to
    // 200 and 200 to 300, a rate of item 100 ends under 300. Only TmpMStrate is recoded here;
    // scheme lines keep the codes they came with.
    const QList<QVariantMap> merges = catalog.rows(QStringLiteral("SELECT OCode, NCode FROM CodeMrg ORDER BY OCode, NCode"));
    forEachRow(merges, kUpdating, progress, [&](const QVariantMap& m) {
        const QString oldCode = text(m, "ocode").trimmed(), newCode = text(m, "ncode").trimmed();
        jobStep(QStringLiteral("Recoding %1 to %2").arg(oldCode, newCode), [&] {
            catalog.execCount(QStringLiteral("UPDATE TmpMStrate SET itemcd = ? WHERE itemcd = ?"), {newCode, oldCode});
        });
    });
    jobStep(QStringLiteral("Saving the staging tables"), [&] { t.commit(); });
}

// Replaces MScheme and DScheme together from the staged schemes. Each header is written under its
// number in plain digits, so a staged "0012" becomes "12", and its lines take the same number. A
// header is written even when none of its lines passes the item filter.
void updateSchemes(Db& catalog, const QString& user, JobProgress& progress)
{
    // The range starts at 0 because stage() has already left out the numbers below kFirstScheme;
    // here only rows without a whole number are dropped.
    const QList<NumberedRow> headers =
        numbered(catalog.rows(QStringLiteral("SELECT statecd, sch_id, sch_frdate, sch_todate FROM TmpMScheme")), 0, INT_MAX);
    if (headers.isEmpty()) {
        refuse(count(catalog, QStringLiteral("TmpMScheme")) == 0
                   ? QStringLiteral("There are no schemes to update: TmpMScheme is empty. Run %1 first.").arg(kStepOne)
                   : QStringLiteral("No scheme of TmpMScheme has a whole number."),
               QStringLiteral("MScheme"));
    }
    // Opened only once there is at least one scheme to write, so an empty staging table cannot
    // lead to emptied masters.
    Transaction t(catalog);
    jobStep(QStringLiteral("Emptying MScheme and DScheme"), [&] {
        catalog.exec(QStringLiteral("DELETE FROM MScheme"));
        catalog.exec(QStringLiteral("DELETE FROM DScheme"));
    });
    const QString added = stamp(catalog);
    forEachRow(headers, kUpdating, progress, [&](const NumberedRow& h) {
        const QVariantMap& r = h.row;
        const QString number = QString::number(h.number);
        jobStep(QStringLiteral("Scheme %1").arg(number), [&] {
            RowValues v(kMScheme);
            v.set("StateCD", text(r, "statecd"))
                .set("Sch_ID", number)
                .set("SchFDt", dateValue(r.value(QStringLiteral("sch_frdate"))))
                .set("SchTDt", dateValue(r.value(QStringLiteral("sch_todate"))))
                .set("Add_By", user)
                .set("Add_Dt", added);
            catalog.execCount(v.insertSql(), v.values());
            // The lines keep their header's number, so that the two stay joined.
            const QList<QVariantMap> lines = catalog.rows(
                QStringLiteral("SELECT itemcd, sch_qty, sch_disc, allow_distr, allow_stk FROM TmpDScheme "
                               "WHERE sch_id = ? AND itemcd IN (SELECT NCode FROM CodeMrg) ORDER BY srno, itemcd"),
                {text(r, "sch_id")});
            int srNo = 0;
            for (const QVariantMap& l : lines) {
                RowValues d(kDScheme);
                d.set("Sch_ID", number)
                    .set("ItmCD", text(l, "itemcd"))
                    .set("SrNo", QString::number(++srNo))
                    .set("Sch_Qty", l.value(QStringLiteral("sch_qty")))
                    .set("Sch_Disc", l.value(QStringLiteral("sch_disc")))
                    .set("DDIS", l.value(QStringLiteral("allow_distr")))
                    .set("DDST", l.value(QStringLiteral("allow_stk")));
                // Only the distributor and stockist flags are carried over, as DDIS and DDST. The
                // other six columns get 0 for every line, whatever the remaining staged flags say.
                for (const char* c : {"DDHO", "DIRS", "DHOS", "DOEM", "DEXP", "DSUP"})
                    d.set(c, 0);
                catalog.execCount(d.insertSql(), d.values());
            }
        });
    });
    jobStep(QStringLiteral("Saving the schemes"), [&] { t.commit(); });
}

// Replaces MstRate by the staged rates whose item is a new code of CodeMrg. It relies on the
// recoding at the end of stage(): a rate still under a code that is no NCode is left out.
void updateBatchRates(Db& catalog, JobProgress& progress)
{
    // Recoding can bring two old items onto one new code and so produce equal rows; DISTINCT
    // writes them once. Rows that differ in any of the six columns, for example only in the MRP,
    // are all kept.
    const QList<QVariantMap> rates = catalog.rows(
        QStringLiteral("SELECT DISTINCT itemcd, batch, expdate, mrp, mfgdate, orgmfgcd FROM TmpMStrate "
                       "WHERE itemcd IN (SELECT NCode FROM CodeMrg) ORDER BY itemcd, batch, expdate, mrp, mfgdate, orgmfgcd"));
    if (rates.isEmpty()) {
        refuse(count(catalog, QStringLiteral("TmpMStrate")) == 0
                   ? QStringLiteral("There are no batch rates to update: TmpMStrate is empty. Run %1 first.").arg(kStepOne)
                   : QStringLiteral("No batch rate of TmpMStrate has a new item code of the code merge list (CodeMrg)."),
               QStringLiteral("MstRate"));
    }
    Transaction t(catalog);
    jobStep(QStringLiteral("Emptying MstRate"), [&] { catalog.exec(QStringLiteral("DELETE FROM MstRate")); });
    forEachRow(rates, kUpdating, progress, [&](const QVariantMap& r) {
        const QString item = text(r, "itemcd").trimmed(), batch = text(r, "batch").trimmed();
        jobStep(QStringLiteral("Batch rate %1 %2").arg(item, batch), [&] {
            QDate expiry = dateValue(r.value(QStringLiteral("expdate"))), made = dateValue(r.value(QStringLiteral("mfgdate")));
            // A missing date is replaced before the texts are made, so that Exp and Expiry agree:
            // no expiry gives "01/1901" beside 01/01/1901. An invalid QDate would give an empty
            // text.
            if (!expiry.isValid())
                expiry = kNoDate;
            if (!made.isValid())
                made = kNoDate;
            RowValues v(kMstRate);
            // MfgCD is made with the same leadingNumber and rounding as the codes in
            // updateManufacturers(). Both must change together, or a rate would no longer point at
            // its manufacturer.
            v.set("ItmCD", item)
                .set("Batch", batch)
                .set("MRP", r.value(QStringLiteral("mrp")))
                .set("Exp", expiry.toString(QStringLiteral("MM/yyyy")))
                .set("Expiry", expiry)
                .set("Mfg", made.toString(QStringLiteral("MM/yyyy")))
                .set("MfgDt", made)
                .set("MfgCD", std::round(leadingNumber(codeOrMinus99(text(r, "orgmfgcd").trimmed()))));
            catalog.execCount(v.insertSql(), v.values());
        });
    });
    jobStep(QStringLiteral("Saving the batch rates"), [&] { t.commit(); });
}

// Replaces MstOrgMfg by the staged manufacturers and adds the entry that stands for none. There is
// no filter by CodeMrg here, so an empty staging table is the one reason to refuse.
void updateManufacturers(Db& catalog, const QString& user, JobProgress& progress)
{
    const QList<QVariantMap> makers = catalog.rows(QStringLiteral("SELECT code, name FROM TmpMstOrgMfg ORDER BY code"));
    if (makers.isEmpty())
        refuse(QStringLiteral("There are no manufacturers to update: TmpMstOrgMfg is empty. Run %1 first.").arg(kStepOne),
               QStringLiteral("MstOrgMfg"));
    Transaction t(catalog);
    jobStep(QStringLiteral("Emptying MstOrgMfg"), [&] { catalog.exec(QStringLiteral("DELETE FROM MstOrgMfg")); });
    const QString added = stamp(catalog);
    // Shared by the entry for none and the staged rows, so that both carry the same user and
    // stamp.
    auto insert = [&](const QVariant& code, const QString& name) {
        RowValues v(kMstOrgMfg);
        v.set("MfgCD", code).set("MfgNM", name).set("Add_By", user).set("Add_Dt", added);
        catalog.execCount(v.insertSql(), v.values());
    };
    // Emptying the table removes this entry as well, so each run writes it again, apart from the
    // source's rows.
    jobStep(QStringLiteral("The manufacturer \"none\""), [&] { insert(kNoneCode, QStringLiteral(".")); });
    forEachRow(makers, kUpdating, progress, [&](const QVariantMap& r) {
        jobStep(QStringLiteral("Manufacturer %1").arg(text(r, "code")), [&] {
            insert(std::round(leadingNumber(text(r, "code"))), text(r, "name").trimmed());
        });
    });
    jobStep(QStringLiteral("Saving the manufacturers"), [&] { t.commit(); });
}

// Replaces MstSt by the staged taxes, state by state. The rows are collected before the
// transaction opens, because only the sum over the states shows whether there is anything to
// write. A tax of a state that MstState does not hold is never read.
void updateStateTaxes(Db& catalog, JobProgress& progress)
{
    struct StateRows {
        QString state;
        QList<QVariantMap> rows;
    };
    QList<StateRows> states;
    int taxes = 0;
    for (const QVariantMap& s : catalog.rows(QStringLiteral("SELECT StateCD FROM MstState ORDER BY StateCD"))) {
        StateRows sr{text(s, "statecd"), {}};
        sr.rows = catalog.rows(QStringLiteral("SELECT statecd, itemcd, cst, cstwocf, allowcst, taxonfree, Vat, AdVat, SC "
                                              "FROM TmpMstst WHERE statecd = ? AND itemcd IN (SELECT NCode FROM CodeMrg) "
                                              "ORDER BY itemcd"),
                               {sr.state});
        taxes += int(sr.rows.size());
        // A state without taxes stays in the list with no rows, so the loop below passes over it
        // without writing. This is why the check that follows tests the sum and not whether the
        // list is empty.
        states.append(sr);
    }
    if (taxes == 0) {
        refuse(count(catalog, QStringLiteral("TmpMstst")) == 0
                   ? QStringLiteral("There are no state taxes to update: TmpMstst is empty.")
                   : QStringLiteral("No state tax of TmpMstst is of a state of MstState and a new item code of the code "
                                    "merge list (CodeMrg)."),
               QStringLiteral("MstSt"));
    }
    Transaction t(catalog);
    jobStep(QStringLiteral("Emptying MstSt"), [&] { catalog.exec(QStringLiteral("DELETE FROM MstSt")); });
    forEachRow(states, kUpdating, progress, [&](const StateRows& s) {
        // SrNo starts again at 1 for each state and follows the item order of the query, so it is
        // unique only together with StateCD.
        int srNo = 0;
        for (const QVariantMap& r : s.rows) {
            jobStep(QStringLiteral("State tax %1 %2").arg(s.state, text(r, "itemcd").trimmed()), [&] {
                RowValues v(kMstSt);
                v.set("StateCD", text(r, "statecd"))
                    .set("ItmCD", text(r, "itemcd").trimmed())
                    .set("SrNo", ++srNo)
                    .set("WICST", r.value(QStringLiteral("cst")))
                    .set("WOCST", r.value(QStringLiteral("cstwocf")))
                    .set("ACST", r.value(QStringLiteral("allowcst")))
                    .set("TOF", r.value(QStringLiteral("taxonfree")))
                    .set("Vat", r.value(QStringLiteral("vat")))
                    .set("ADVat", r.value(QStringLiteral("advat")))
                    .set("Sur_Chg", r.value(QStringLiteral("sc")));
                catalog.execCount(v.insertSql(), v.values());
            });
        }
    });
    jobStep(QStringLiteral("Saving the state taxes"), [&] { t.commit(); });
}

// Copies the source schemes of a number range as new schemes in the source, valid for the dates in
// `copy`. The new numbers continue from the highest in the catalog's MScheme: if that is 240,
// schemes 12 and 15 become 241 and 242. Returns the number of headers copied.
int copySchemes(Db& legacy, Db& catalog, const SchemeCopy& copy, JobProgress& progress)
{
    QList<NumberedRow> headers, lines;
    jobStep(QStringLiteral("Reading the Acconova schemes"), [&] {
        headers = numbered(legacy.rows(QStringLiteral("SELECT StateCD, Sch_ID FROM mscheme")), copy.from, copy.to);
        if (!headers.isEmpty())
            lines = numbered(legacy.rows(QStringLiteral("SELECT %1 FROM dscheme ORDER BY SrNo").arg(kLegacyLineColumns)),
                             copy.from, copy.to);
    });
    if (headers.isEmpty())
        refuse(QStringLiteral("No Acconova scheme is numbered from %1 to %2.").arg(copy.from).arg(copy.to),
               QStringLiteral("The Acconova database"));
    // The highest scheme number of the catalog, read as a number (0 when there is none above 0).
    int n = 0;
    // The maximum is taken in code because Sch_ID is a text, where "99" would rank above "240". A
    // number that cannot be read counts as -1 and never wins.
    for (const QVariantMap& r : catalog.rows(QStringLiteral("SELECT Sch_ID FROM MScheme")))
        n = qMax(n, schemeNumber(r.value(QStringLiteral("sch_id"))));
    // The transaction is on the source, since that is where the copies go; the catalog is only
    // read here.
    Transaction t(legacy);
    forEachRow(headers, QStringLiteral("MScheme Transferring information..."), progress, [&](const NumberedRow& h) {
        // The number is stored with three blanks in front. schemeNumber() trims them, so a copy is
        // read back as an ordinary number.
        const QString number = QStringLiteral("   ") + QString::number(++n);
        jobStep(QStringLiteral("Copy %1 of scheme %2").arg(number.trimmed()).arg(h.number), [&] {
            legacy.execCount(QStringLiteral("INSERT INTO mscheme (StateCD, Sch_ID, SCH_FRDATE, SCH_TODATE) VALUES (?, ?, ?, ?)"),
                             {textParam(text(h.row, "statecd")), number, dateParam(copy.validFrom), dateParam(copy.validTo)});
            // Lines are matched by parsed number, not by text, so a line of "012" belongs to
            // header "12". When two headers share a number, for example for two states, each gets
            // a new number and its own full set of lines.
            for (const NumberedRow& l : lines) {
                if (l.number != h.number)
                    continue;
                const QVariantMap& r = l.row;
                QVariantList params{number, textParam(text(r, "itemcd")), r.value(QStringLiteral("sch_qty")),
                                    r.value(QStringLiteral("sch_disc"))};
                // The values must come in the column order of the INSERT below: the four fields
                // above, the seven flags, then SrNo, which keeps the source's line number.
                for (const QString& flag : kSchemeFlags)
                    params << sourceBool(legacyFlag(r.value(flag)));
                params << r.value(QStringLiteral("srno"));
                legacy.execCount(QStringLiteral("INSERT INTO dscheme (Sch_ID, itemcd, Sch_Qty, Sch_Disc, ALLOW_DISTR, ALLOW_HOSP, "
                                                "ALLOW_RETINST, ALLOW_INST, ALLOW_EXPORT, ALLOW_OEM, ALLOW_STK, SrNo) "
                                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                 params);
            }
        });
    });
    jobStep(QStringLiteral("Saving the scheme copies"), [&] { t.commit(); });
    return int(headers.size());
}

// Lists the consignees that have at least one account of type DDIS or DDIG, and "000" if it
// occurs. The type only decides whether a consignee is listed: its name and last stockist are then
// looked up among all its accounts.
QList<AccountGroup> accountGroups(Db& db)
{
    const QString direct = QStringLiteral("000");
    QList<AccountGroup> out;
    const QList<QVariantMap> codes =
        db.rows(QStringLiteral("SELECT Consignee FROM MstAc WHERE Consignee = ? OR Type IN (?, ?) GROUP BY Consignee ORDER BY Consignee"),
                {direct, QStringLiteral("DDIS"), QStringLiteral("DDIG")});
    for (const QVariantMap& c : codes) {
        AccountGroup g;
        // The value is kept as it was read for the two queries below, so that they compare with
        // the column's own type; the text form goes into the result only.
        const QVariant code = c.value(QStringLiteral("consignee"));
        g.code = variantText(code);
        if (g.code == direct)
            g.name = QStringLiteral("Direct Party");
        else
            g.name = variantText(db.scalar(QStringLiteral("SELECT Name FROM MstAc WHERE Consignee = ? ORDER BY Stockist, Name"), {code}));
        // The highest Stockist in the group by the database's own ordering, so a text column
        // compares as text.
        g.last = variantText(db.scalar(QStringLiteral("SELECT MAX(Stockist) FROM MstAc WHERE Consignee = ?"), {code}));
        out.append(g);
    }
    return out;
}

namespace {
// Gives a button's work its title and the closing message. The message is returned only when the
// work ends normally; an exception passes through in its place.
SetupJob job(const QString& name, std::function<void(JobProgress&)> work)
{
    SetupJob j;
    j.name = name;
    j.clearsProgress = true;
    j.work = [work = std::move(work)](JobProgress& progress) {
        work(progress);
        return kCompleted;
    };
    return j;
}

} // namespace

// Opens the source under a step of its own. The reference belongs to `legacy` and is valid only
// until its next reopen() or close(), so it must not be kept beyond the job.
Db& openSource(LegacyDb& legacy, const LegacySource& source)
{
    Db* db = nullptr;
    jobStep(QStringLiteral("Opening the Acconova database"), [&] { db = &legacy.reopen(source.database, source.server); });
    return *db;
}

// `legacy` is captured by reference and must outlive the job. `source` is called when the job
// runs, not when it is built, so it gives the names as they stand then.
SetupJob stageJob(LegacyDb& legacy, std::function<LegacySource()> source)
{
    return job(QStringLiteral("1. Transfer State, Scheme, Batch, Mfg. Company"), [&legacy, source](JobProgress& p) {
        stage(openSource(legacy, source()), session().catalogConn(), p);
    });
}

// This job and the three after it take no source connection: they work on the staging tables of
// the session's catalog. The session is read inside the lambda, so a job built before login still
// uses the user and catalog of the moment it runs.
SetupJob updateSchemesJob()
{
    return job(QStringLiteral("2. Update Scheme"),
               [](JobProgress& p) { updateSchemes(session().catalogConn(), session().userName, p); });
}

SetupJob updateBatchRatesJob()
{
    return job(QStringLiteral("3. Update Batch"), [](JobProgress& p) { updateBatchRates(session().catalogConn(), p); });
}

SetupJob updateManufacturersJob()
{
    return job(QStringLiteral("4. Update Mfg. Company"),
               [](JobProgress& p) { updateManufacturers(session().catalogConn(), session().userName, p); });
}

SetupJob updateStateTaxesJob()
{
    return job(QStringLiteral("Update State"), [](JobProgress& p) { updateStateTaxes(session().catalogConn(), p); });
}

SetupJob copySchemesJob(LegacyDb& legacy, std::function<LegacySource()> source, std::function<SchemeCopy()> copy)
{
    return job(QStringLiteral("Add More Scheme"), [&legacy, source, copy](JobProgress& p) {
        // The range and dates are fetched before the source is opened, so an exception from copy()
        // leaves the connection held so far untouched.
        const SchemeCopy c = copy();
        copySchemes(openSource(legacy, source()), session().catalogConn(), c, p);
    });
}

} // namespace tarex::LegacyTransfer
