/*
 * Stores other issue and other return notes as one header row with its lines, and moves the
 * closing stock of the lots they name. The kind given to the constructor picks the table pair, the
 * transaction type and the sign of each movement. A save normalises the note, checks it with
 * checkOtherNote, stamps it, and then either draws a number and inserts it or rewrites the stored
 * note. Both paths take hold of the lots first and end in insertLines, which writes a line and
 * moves its lot together. The key and version kept in the note's loaded member separate a
 * modification from a new note.
 */
#include "issue/OtherNoteStore.h"
#include "frame/ListHelpers.h" // textParam
#include "catalog/Numbering.h"
#include "masters/MasterRules.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptStore.h" // financialYear

namespace tarex {

namespace {
using K = ColumnKind;

// Describes the header table of either kind. The table objects are built once, on the first call,
// and returned by reference, so callers may keep the reference.
const ColumnTable& headerColumns(OtherKind kind)
{
    // One list serves both kinds, so a column added here has to exist in both header tables. The
    // same holds for the line tables in lineColumns.
    static const QList<TableColumn> columns{{QStringLiteral("TrnType"), K::Whole},
                                            {QStringLiteral("DivCD"), K::Text, 2, QStringLiteral("Division")},
                                            {QStringLiteral("AcYr"), K::Whole},
                                            {QStringLiteral("VRNo"), K::Whole},
                                            {QStringLiteral("VRDate"), K::Date},
                                            {QStringLiteral("Accode"), K::Text, 7, QStringLiteral("A/c Code")},
                                            {QStringLiteral("BillType"), K::Text, 2, QStringLiteral("Bill Type")},
                                            {QStringLiteral("MSG"), K::Text, 255, QStringLiteral("Remark")},
                                            {QStringLiteral("Add_By"), K::Text, 20},
                                            {QStringLiteral("Add_Dt"), K::Text, 16},
                                            {QStringLiteral("Mod_By"), K::Text, 20},
                                            {QStringLiteral("Mod_Dt"), K::Text, 16},
                                            {QStringLiteral("DepCD"), K::Text, 3},
                                            {QString::fromLatin1(kVersionColumn), K::Whole}};
    static const ColumnTable issue(QStringLiteral("OthIMPlnt"), columns);
    static const ColumnTable ret(QStringLiteral("OthRtMPlnt"), columns);
    return kind == OtherKind::Issue ? issue : ret;
}

// Describes the line table of either kind. A line repeats the five key values of its header, which
// lets kKeyWhere select from both tables; Sr then orders the lines within the note.
const ColumnTable& lineColumns(OtherKind kind)
{
    static const QList<TableColumn> columns{{QStringLiteral("DivCD"), K::Text, 2},
                                            {QStringLiteral("DepCD"), K::Text, 3},
                                            {QStringLiteral("TrnType"), K::Whole},
                                            {QStringLiteral("AcYr"), K::Whole},
                                            {QStringLiteral("VRNo"), K::Whole},
                                            {QStringLiteral("billtype"), K::Text, 2},
                                            {QStringLiteral("Sr"), K::Whole},
                                            {QStringLiteral("ItmCD"), K::Text, 10, QStringLiteral("Code")},
                                            {QStringLiteral("MfgCD"), K::Whole},
                                            {QStringLiteral("PartyCD"), K::Whole},
                                            {QStringLiteral("Batch"), K::Text, 30, QStringLiteral("Batch")},
                                            {QStringLiteral("Exp"), K::Text, 7},
                                            {QStringLiteral("Mfg"), K::Text, 7},
                                            {QStringLiteral("Qty"), K::Qty},
                                            {QStringLiteral("Rate"), K::Qty},
                                            {QStringLiteral("SRNNo"), K::Whole},
                                            {QStringLiteral("SRNDt"), K::Date},
                                            {QStringLiteral("ARNo"), K::Text, 30, QStringLiteral("A.R.No.")},
                                            {QStringLiteral("ARDt"), K::Date},
                                            {QStringLiteral("Assay"), K::Amount},
                                            {QStringLiteral("LodWat"), K::Amount},
                                            {QStringLiteral("Extra"), K::Amount},
                                            {QStringLiteral("Remark"), K::Text, 100, QStringLiteral("Remarks")}};
    static const ColumnTable issue(QStringLiteral("OthIDPlnt"), columns);
    static const ColumnTable ret(QStringLiteral("OthRtDPlnt"), columns);
    return kind == OtherKind::Issue ? issue : ret;
}

// One note's rows in the header and line tables, with the key's values (division, bill type, site,
// year, number; the transaction type is fixed by the table).
const QString kKeyWhere = QStringLiteral("DivCD = ? AND billtype = ? AND DepCD = ? AND AcYr = ? AND VRNo = ?");

// Builds the line name used in messages from the zero-based index and the lot. The check, the
// give-back and the insert share it, so they name a line the same way.
QString lineName(int i, const OtherLine& l) { return documentLineName(i, l.lot); }

} // namespace

// Returns the first failure found, with the field to blame and, for a line, its zero-based index
// (-1 otherwise). It reads no database: the caller supplies the year's limits and whether the
// account is active.
OtherNoteCheck checkOtherNote(const OtherNote& note, const QDate& firstDay, const QDate& lastDay, bool accountActive)
{
    using F = OtherNoteCheck::Field;
    // Both end days of the year are allowed.
    if (!note.voucherDate.isValid() || note.voucherDate < firstDay || note.voucherDate > lastDay)
        return {F::VoucherDate, -1, QStringLiteral("Not Valid Date for Accounting Year selected..")};
    // Tested before accountActive because save passes false for an empty account too; in the other
    // order an empty box would be reported as an unknown code.
    if (note.account.trimmed().isEmpty())
        return {F::Account, -1, QStringLiteral("First Fill up the A/c Name")};
    if (!accountActive)
        return {F::Account, -1, QStringLiteral("Party code does not exists.")};
    // Normalised here as well, so "rm " passes even when the caller has not yet trimmed and
    // upper-cased it.
    const QString bill = note.billType.trimmed().toUpper();
    if (bill != QLatin1String("RM") && bill != QLatin1String("PM"))
        return {F::BillType, -1, QStringLiteral("Please Select BillType")};
    // Has to stay behind the header checks: save lets a confirmed Blank result through without
    // checking again, so by then the date, account and bill type must already have passed.
    if (note.lines.isEmpty())
        return {F::Blank, -1, kBlankNoteQuestion};
    for (int i = 0; i < note.lines.size(); ++i) {
        const OtherLine& l = note.lines[i];
        if (l.lot.itemCode.trimmed().isEmpty())
            return {F::Line, i, QStringLiteral("Line %1: Select Product").arg(i + 1)};
        // The quantity is rounded before the comparison, so a tiny positive entry that rounds to
        // zero is refused.
        if (!(roundQty(l.qty) > 0))
            return {F::Line, i, QStringLiteral("%1: the quantity must be above 0.").arg(lineName(i, l))};
    }
    return {};
}

// The table name comes from the kind parameter and not from header(), because m_kind is not yet
// set while the base class is being constructed.
OtherNoteStore::OtherNoteStore(Db& db, const QString& site, int yearCode, const QString& user, OtherKind kind)
    : VoucherStore(db, site, yearCode, user, headerColumns(kind).name(),
                   kind == OtherKind::Issue ? kOtherIssueTrnType : kOtherReturnTrnType),
      m_kind(kind)
{
}

OtherNoteStore OtherNoteStore::forSession(OtherKind kind) { return sessionStore<OtherNoteStore>(kind); }

QString OtherNoteStore::header() const { return headerColumns(m_kind).name(); }
QString OtherNoteStore::lines() const { return lineColumns(m_kind).name(); }

// Takes the lowest division code. With no division on file the result is empty, and save refuses a
// note without a division.
QString OtherNoteStore::firstDivision()
{
    const auto rows = m_db.rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD"));
    return rows.isEmpty() ? QString() : RowReader(rows.first()).text("divcd");
}

// Gives the name of an active internal account. No value means the code is unknown, belongs to
// another account type or is deactivated; a null DAct counts as active. An account with an empty
// name still returns a value, so test for presence and not for text.
std::optional<QString> OtherNoteStore::internalAccount(const QString& code)
{
    const auto rows = m_db.rows(QStringLiteral("SELECT Name FROM MstAc WHERE Accode = ? AND Type = 'DINT' "
                                               "AND COALESCE(DAct, 0) = 0"),
                                {textParam(code.trimmed())});
    if (rows.isEmpty())
        return std::nullopt;
    return RowReader(rows.first()).text("name");
}

// Lists the lots a line may be picked from, narrowed by batch prefix or exact batch. The prefix is
// passed on as typed, while the exact batch is trimmed.
QList<StockLot> OtherNoteStore::offerLots(const QString& itemCode, const QString& batchPrefix,
                                          const QString& exactBatch)
{
    LotQuery q;
    q.itemCode = itemCode.trimmed().toUpper();
    q.batchPrefix = batchPrefix;
    // Keeps a null batch null, so that "no exact batch given" stays distinct from an empty batch.
    q.batch = exactBatch.isNull() ? QString() : exactBatch.trimmed();
    // Only lots quality control has released: a release renames a lot under test (its A.R. number is
    // part of the key), and a line naming the old key would lose it.
    q.releasedOnly = true;
    // A return puts stock back, so it may name a lot that is empty or rejected; these two limits
    // apply to an issue alone.
    if (m_kind == OtherKind::Issue) {
        q.inStockOnly = true;
        q.issuableOnly = true; // a rejected lot is never issued
    }
    return lotStore().lots(q);
}

// Accounts for the pick list, under the same conditions as internalAccount, so that an offered
// account is also accepted by save. The left join keeps accounts without a city, and the code
// settles the order of equal names.
QList<QVariantMap> OtherNoteStore::internalAccounts(bool byName)
{
    return m_db.rows(QStringLiteral("SELECT M.Accode, M.Name, C.CityNM FROM MstAc M LEFT JOIN MstCity C ON C.CityCD = M.CityCD "
                                    "WHERE M.Type = 'DINT' AND COALESCE(M.DAct, 0) = 0 ORDER BY ")
                     + (byName ? QStringLiteral("M.Name, M.Accode") : QStringLiteral("M.Accode")));
}

// Works out how much of a lot the line being entered may still take. With a closing stock of 40, a
// stored line of 10, and listed lines of 25 and 15 of that lot where the 15 is being corrected,
// the result is 40 + 10 - 25 = 25.
double otherIssuable(const LotKey& lot, double closing, const QList<OtherLine>& listed, int skipLine,
                     const QList<OtherLine>& stored)
{
    double q = closing;
    // The stored lines have already lowered the closing stock, and a rewrite gives them back
    // before it moves the new ones. For a new note the list is empty.
    for (const OtherLine& l : stored)
        if (l.lot == lot)
            q += l.qty;
    // The line under correction is left out, or it would compete with its own old quantity. A
    // skipLine of -1 matches no index, so every listed line of the lot counts.
    for (int i = 0; i < listed.size(); ++i)
        if (i != skipLine && listed[i].lot == lot)
            q -= listed[i].qty;
    // Rounded once, after summing. The result is negative when the listed lines already exceed the
    // stock.
    return roundQty(q);
}

// Reads a note's lines in Sr order with their display names. Left joins keep a line whose item,
// manufacturer or party has left the master tables; dropping it would make rewrite give back too
// little stock.
QList<OtherLine> OtherNoteStore::readLines(const QString& division, const QString& billType, int number)
{
    const auto rows = m_db.rows(
        QStringLiteral("SELECT d.*, i.ItmNM AS l_itmnm, i.IPack AS l_ipack, i.DAct AS l_dact, m.MfgNM AS l_mfgnm, "
                       "t.partynm AS l_partynm FROM %1 d LEFT JOIN MstItem i ON i.ItmCD = d.ItmCD "
                       "LEFT JOIN MstOrgMfg m ON m.MfgCD = d.MfgCD LEFT JOIN mstthirdparty t ON t.partycd = d.PartyCD "
                       "WHERE d.DivCD = ? AND d.billtype = ? AND d.DepCD = ? AND d.AcYr = ? AND d.VRNo = ? "
                       "ORDER BY d.Sr")
            .arg(lines()),
        {textParam(division), textParam(billType), textParam(m_site), m_yearCode, number});
    QList<OtherLine> out;
    for (const QVariantMap& m : rows) {
        const RowReader r(m);
        OtherLine l;
        // Rebuilds the full lot key, since rewrite uses it to find the lot to give back to. The
        // site is not read from the row because the query has already fixed DepCD to m_site.
        l.lot = LotKey{m_site,           r.text("itmcd"), r.whole("mfgcd", kNoneCode), r.rawText("batch"),
                       r.text("exp"),    r.text("mfg"),   r.whole("srnno"),            r.date("srndt"),
                       r.rawText("arno"), r.date("ardt")};
        l.itemName = r.text("l_itmnm");
        l.pack = r.text("l_ipack");
        // A null name from the join means the item has no master row, which is treated like a
        // deactivated item.
        l.itemInactive = r.isNull("l_itmnm") || r.whole("l_dact") != 0;
        l.mfgName = r.text("l_mfgnm");
        l.partyCode = r.whole("partycd", kNoneCode);
        l.partyName = r.text("l_partynm");
        l.qty = r.qty("qty");
        l.rate = r.qty("rate");
        l.assay = r.amount("assay");
        l.lodWat = r.amount("lodwat");
        l.extra = r.amount("extra");
        l.remark = r.text("remark");
        out.append(l);
    }
    return out;
}

// Finds a note of this site and year; no value means there is none.
std::optional<OtherNote> OtherNoteStore::load(const QString& division, const QString& billType, int number)
{
    const QString div = division.trimmed().toUpper();
    const QString bill = billType.trimmed().toUpper();
    const auto rows = m_db.rows(headerColumns(m_kind).selectSql(kKeyWhere),
                                {textParam(div), textParam(bill), textParam(m_site), m_yearCode, number});
    if (rows.isEmpty())
        return std::nullopt;
    const RowReader r(rows.first());
    OtherNote n;
    n.division = r.text("divcd");
    n.billType = r.text("billtype");
    n.number = r.whole("vrno");
    n.voucherDate = r.date("vrdate");
    n.account = r.text("accode");
    // The name stays empty when the account has since been deactivated, and save then refuses the
    // note until an active account is chosen.
    n.accountName = internalAccount(n.account).value_or(QString());
    n.remark = r.text("msg");
    n.addedBy = r.text("add_by");
    n.addedAt = r.text("add_dt");
    n.modifiedBy = r.text("mod_by");
    n.modifiedAt = r.text("mod_dt");
    n.lines = readLines(n.division, n.billType, n.number);
    // Marks the note as stored and remembers its row version, which rewrite hands to claimStored
    // to detect a change made in between.
    n.loaded = VoucherKey{n.division, n.billType, n.number, 0, r.whole("rowver")};
    return n;
}

// Saves a new note or a modification and returns its number. A refusal is thrown as DbError.
int OtherNoteStore::save(OtherNote& note, const ModifyGrant& grant, bool blankConfirmed)
{
    // All work is done on a copy, assigned back only at the end, so a failed save leaves the
    // caller's note without a half-applied number, stamp or version.
    OtherNote work = note;
    work.division = work.division.trimmed().toUpper();
    work.billType = work.billType.trimmed().toUpper();
    work.account = work.account.trimmed();
    work.number = numberToSave(work.loaded, work.division, work.billType, work.number, grant, kOtherModifyTag);
    if (work.division.isEmpty())
        throw DbError(QStringLiteral("There is no division to save the note under."));

    const auto [firstDay, lastDay] = financialYear(m_yearCode);
    const bool accountActive = !work.account.isEmpty() && internalAccount(work.account).has_value();
    const OtherNoteCheck check = checkOtherNote(work, firstDay, lastDay, accountActive);
    // A blank note is the one failed check the user can overrule; all others stop the save.
    if (check.field == OtherNoteCheck::Field::Blank) {
        if (!blankConfirmed)
            throw DbError(QStringLiteral("A note without lines is saved only after \"%1\" was answered Yes.")
                              .arg(kBlankNoteQuestion));
    } else if (!check.ok()) {
        throw DbError(check.message);
    }
    // Done before any lot is held or moved, so that holding, checking, writing and moving all use
    // the same key. The site is forced to this store's, whatever the line carried.
    for (OtherLine& l : work.lines) {
        l.lot.site = m_site;
        l.lot.itemCode = l.lot.itemCode.trimmed().toUpper();
    }

    MasterRules::stampSave(m_db, m_user, work, !work.loaded);
    const int version = saveVoucher(
        !work.loaded,
        [&] {
            // Drawn only after the checks have passed, so a refused note uses up no number.
            work.number = takeNumber(work.division, work.billType);
            RowValues v(headerColumns(m_kind));
            v.set("TrnType", m_trnType)
                .set("DivCD", work.division)
                .set("AcYr", m_yearCode)
                .set("VRNo", work.number)
                .set("VRDate", work.voucherDate)
                .set("Accode", work.account)
                .set("BillType", work.billType)
                .set("MSG", work.remark)
                .set("Add_By", work.addedBy)
                .set("Add_Dt", work.addedAt)
                .set("DepCD", m_site);
            m_db.execCount(v.insertSql(), v.values());
            // Takes all lots of the note before the first line moves one, as rewrite does.
            lotStore().hold(lotsOf(work.lines));
            insertLines(work);
        },
        [&] { return rewrite(work); });
    work.accountName = internalAccount(work.account).value_or(QString());
    // With the key and new version set, the next save of the same note runs as a modification.
    work.loaded = VoucherKey{work.division, work.billType, work.number, 0, version};
    note = work;
    return note.number;
}

// Replaces a stored note under its existing number and returns the new row version. The order
// matters: claim the header, give the old lines back, delete them, then insert the new ones.
int OtherNoteStore::rewrite(OtherNote& work)
{
    // The values stand in the order of the placeholders in kKeyWhere; changing one means changing
    // the other, in load too.
    const QVariantList key{textParam(work.division), textParam(work.billType), textParam(m_site), m_yearCode, work.number};
    // The header first: on a server its row lock makes a second workstation modifying the same note
    // wait here until this one is done, and then find the note changed and write nothing.
    const int version = claimStored(kKeyWhere, key, work.number, work.loaded->version);
    RowValues v(headerColumns(m_kind));
    v.set("Accode", work.account).set("MSG", work.remark).set("Mod_By", work.modifiedBy).set("Mod_Dt", work.modifiedAt);
    // The key follows the column values because the WHERE placeholders come after those of SET.
    m_db.execCount(v.updateSql(kKeyWhere), v.values() + key);
    // The voucher date and the entry stamp stay as first saved.
    const QVariantMap storedHead =
        m_db.row(QStringLiteral("SELECT VRDate, Add_By, Add_Dt FROM %1 WHERE ").arg(header()) + kKeyWhere, key);
    // Read back into the note so that the caller sees the dates and names actually stored, not
    // those on its screen.
    const RowReader st(storedHead);
    work.voucherDate = st.date("vrdate");
    work.addedBy = st.text("add_by");
    work.addedAt = st.text("add_dt");

    // Every stored line gives back exactly what it moved, by its own lot key; then the lines are
    // replaced and move their lots again.
    LotStore lots = lotStore();
    // Read from the database after the claim, not taken from the caller, so the give-back matches
    // what the tables hold now.
    const QList<OtherLine> stored = readLines(work.division, work.billType, work.number);
    // Every lot the modification moves is taken in one order first, its stored lines' and its new ones'.
    lots.hold(lotsOf(stored) + lotsOf(work.lines));
    // Giving back first lets the new lines use what the old ones held. For an issue with 5 left in
    // the lot, a stored line of 10 and a new one of 12, the stock goes to 15 and then to 3; moved
    // first, the 12 would be refused.
    giveBackLines(int(stored.size()), [&](int i) { return lineName(i, stored[i]); },
                  [&](int i) { lots.move(stored[i].lot, LotStock::Closing, -direction() * stored[i].qty); });
    m_db.execCount(QStringLiteral("DELETE FROM %1 WHERE ").arg(lines()) + kKeyWhere, key);
    insertLines(work);
    return version;
}

// Writes the lines and moves their lots, for new and rewritten notes alike. Sr is numbered afresh
// from 1 in list order, so a deleted line leaves no gap.
void OtherNoteStore::insertLines(const OtherNote& n)
{
    LotStore lots = lotStore();
    writeLines(int(n.lines.size()), [&](int i) { return lineName(i, n.lines[i]); }, [&](int i) {
        const OtherLine& l = n.lines[i];
        // The lot must be held at this site and released; an issue never takes a rejected one.
        if (m_kind == OtherKind::Issue)
            lots.issuable(l.lot);
        else
            lots.released(l.lot, QStringLiteral("returned into"));
        RowValues d(lineColumns(m_kind));
        d.set("DivCD", n.division)
            .set("DepCD", m_site)
            .set("TrnType", m_trnType)
            .set("AcYr", m_yearCode)
            .set("VRNo", n.number)
            .set("billtype", n.billType)
            .set("Sr", i + 1)
            .set("PartyCD", l.partyCode)
            .set("Qty", l.qty)
            .set("Rate", l.rate)
            .set("Assay", l.assay)
            .set("LodWat", l.lodWat)
            .set("Extra", l.extra)
            .set("Remark", l.remark);
        // Fills the lot's own columns, which the chain above leaves out; readLines rebuilds the
        // key from them for a later give-back.
        setLotColumns(d, l.lot);
        m_db.execCount(d.insertSql(), d.values());
        // Refused when the lot holds less than an issue line takes.
        lots.move(l.lot, LotStock::Closing, direction() * l.qty);
    });
}

} // namespace tarex
