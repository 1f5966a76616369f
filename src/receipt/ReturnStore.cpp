/*
 * Stores goods return and transfer notes, which share the tables PurRetMPlnt (header) and
 * PurRetDPlnt (lines) and differ by Transout. Lots come from offerLots, become lines through
 * returnLineFromLot, and reach save, which normalises, checks and numbers the lines of a copy
 * before it writes. A new note takes its number and is inserted; a note carrying the key that load
 * or an earlier save left on it goes through rewrite, which claims the header by version and
 * replaces the lines. Both paths end in insertLines, which for a transfer also sets altlock on the
 * goods receipt lines in PurDPlnt; rewrite afterwards clears it for lots nobody holds any more.
 */
#include "receipt/ReturnStore.h"
#include "frame/DateBox.h" // dateParam
#include "catalog/Numbering.h"
#include "catalog/Session.h"
#include "masters/MasterRules.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptTables.h"

#include <QSet>

namespace tarex {

namespace {

// The filter of one note's rows in PurRetMPlnt and PurRetDPlnt, with noteParams' values. Returns and
// transfers share the number series, so division, bill type, year, number and site name one note.
const QString kNoteWhere = QStringLiteral("DivCD = ? AND billtype = ? AND AcYr = ? AND VRNo = ? AND DepCD = ?");

// The untested A.R. numbers the transfer list offers.
const QStringList kUntestedArNos{QStringLiteral("RM/0"), QStringLiteral("PM/0")};

// Item code and batch are put in upper case as well as trimmed, because approvedRequestFor
// searches for them in that form; the months and the A.R. number are only trimmed. save runs this
// on its copy before the checks, so blanks alone do not count as an item code.
void normaliseKeys(GoodsReturn& n)
{
    normaliseHeaderKeys(n);
    for (ReturnLine& l : n.lines) {
        l.itemCode = l.itemCode.trimmed().toUpper();
        l.batch = l.batch.trimmed().toUpper();
        l.mfg = l.mfg.trimmed();
        l.exp = l.exp.trimmed();
        l.arNo = l.arNo.trimmed();
    }
}

QString kindName(ReturnKind k) { return k == ReturnKind::Transfer ? QStringLiteral("transfer") : QStringLiteral("return"); }

} // namespace

QString returnQtyCaption(ReturnKind kind)
{
    return kind == ReturnKind::Transfer ? QStringLiteral("Trans. Qty") : QStringLiteral("Return Qty");
}

ReturnLine returnLineFromLot(const ReturnLot& lot)
{
    // The two quantities part here: docQty keeps the whole quantity of the lot, qty starts from
    // the proposal. A lot of 100 with 2 drawn as sample gives docQty 100 and qty 98.
    ReturnLine l;
    l.itemCode = lot.itemCode;
    l.mfgCode = lot.mfgCode;
    l.partyCode = lot.partyCode;
    l.batch = lot.batch;
    l.mfg = lot.mfg;
    l.exp = lot.exp;
    l.rate = roundQty(lot.rate);
    l.docQty = roundQty(lot.qty);
    l.qty = roundQty(lot.proposedQty);
    l.srnNo = lot.srnNo;
    l.srnDate = lot.srnDate;
    l.arNo = lot.arNo;
    l.arDate = lot.arDate;
    l.assay = lot.assay;
    l.lodWat = lot.lodWat;
    l.extra = lot.extra;
    return l;
}

ReturnLot lotFromStock(const StockLot& s, double rate)
{
    // qty and proposedQty keep their default of 0, which checkReturn would refuse on a line. The
    // transfer branch of offerLots fills both in afterwards.
    ReturnLot l;
    l.itemCode = s.key.itemCode;
    l.mfgCode = s.key.mfgCode;
    l.mfgName = s.mfgName;
    l.batch = s.key.batch;
    l.mfg = s.key.mfg;
    l.exp = s.key.exp;
    l.rate = rate;
    l.partyCode = s.partyCode;
    l.partyName = s.partyName;
    l.srnNo = s.key.srnNo;
    l.srnDate = s.key.srnDate;
    l.arNo = s.key.arNo;
    l.arDate = s.key.arDate;
    l.assay = s.assay;
    l.lodWat = s.lodWat;
    l.extra = s.extra;
    return l;
}

// The comparison is exact after trimming. For bill type RM, an empty number and "RM/0" are
// untested, while "RM/12" is tested, and so is "PM/0", since it belongs to another bill type.
bool isTestedArNo(const QString& arNo, const QString& billType)
{
    const QString a = arNo.trimmed();
    return !a.isEmpty() && a != untestedArNo(billType.trimmed());
}

// The result is a zero-based index into note.lines, so 0 is a hit and only -1 means that no line
// is tested. It judges the lines in memory; rewrite makes the same test on the stored rows.
int testedLine(const GoodsReturn& note)
{
    for (int i = 0; i < note.lines.size(); ++i)
        if (isTestedArNo(note.lines[i].arNo, note.billType))
            return i;
    return -1;
}

QString testedLotMessage(const QString& arNo)
{
    return QStringLiteral("This note carries a tested lot (A.R. No. %1): it can be viewed and printed but not modified. "
                          "Nothing was saved.")
        .arg(arNo.trimmed());
}

ReceiptCheck checkReturn(const GoodsReturn& note, const QDate& firstDay, const QDate& lastDay)
{
    using F = ReceiptCheck::Field;
    if (ReceiptCheck header = checkNoteHeader(note, firstDay, lastDay); !header.ok())
        return header;
    // Held in a named array outside the loop because figuresFault gets a raw pointer to its
    // characters, which is good only while the array lives.
    const QByteArray qtyName = returnQtyCaption(note.kind).toLatin1();
    for (int i = 0; i < note.lines.size(); ++i) {
        const ReturnLine& l = note.lines[i];
        if (l.itemCode.trimmed().isEmpty())
            return {F::Line, i, QStringLiteral("Select Product")};
        // The quantity tests below cannot be relied on for a value that is not a number, since NaN
        // is neither less than nor equal to zero; such figures have to be caught here.
        if (const QString m = figuresFault({{"Rate", l.rate, kMaxRate}, {"A.Rec.Qty", l.docQty, kMaxQty},
                                            {qtyName.constData(), l.qty, kMaxQty}, {"SGST", l.gst.sgst, kMaxPercent},
                                            {"CGST", l.gst.cgst, kMaxPercent}, {"IGST", l.gst.igst, kMaxPercent},
                                            {"Assay", l.assay, kMaxPercent}, {"LOD/Water", l.lodWat, kMaxPercent},
                                            {"Extra", l.extra, kMaxPercent}});
            !m.isEmpty())
            return {F::Line, i, QStringLiteral("Line %1: %2").arg(i + 1).arg(m)};
        // Both tests look at the rounded quantity. An entry so small that roundQty brings it to
        // zero, on either side, is therefore refused as zero and not stored as an empty line.
        if (roundQty(l.qty) < 0)
            return {F::Line, i, QStringLiteral("Qty should not be negative")};
        if (roundQty(l.qty) == 0)
            return {F::Line, i, QStringLiteral("Qty should not be zero")};
    }
    return {};
}

ReturnStore::ReturnStore(Db& db, const QString& site, int yearCode, const QString& user)
    : VoucherStore(db, site, yearCode, user, QStringLiteral("PurRetMPlnt"), kReturnTrnType)
{
}

ReturnStore ReturnStore::forSession() { return sessionStore<ReturnStore>(); }

std::optional<GoodsReturn> ReturnStore::load(const QString& division, const QString& billType, int number,
                                             ReturnKind kind)
{
    // The values stand in the order of the question marks in kNoteWhere: division, bill type,
    // year, number, site. They are bound by position, so a change to one needs the same change to
    // the other. rewrite builds the same list.
    const QVariantList key{textParam(division.trimmed().toUpper()), textParam(billType.trimmed().toUpper()), m_yearCode,
                           number, textParam(m_site)};
    // The Transout condition stands before kNoteWhere, so the kind has to be put in front of the
    // key. The line query below uses the key alone, as the number series already makes it unique
    // across both kinds.
    const QVariantMap head = m_db.row(
        returnHeaderColumns().selectSql(QStringLiteral("TrnType = 15 AND Transout = ? AND ") + kNoteWhere),
        QVariantList{int(kind)} + key);
    if (head.isEmpty())
        return std::nullopt;

    GoodsReturn n;
    readNoteHeader(RowReader(head), n);
    n.kind = kind;

    // Every stored line, whether or not its material is still active.
    for (const QVariantMap& m : m_db.rows(noteLinesSql(returnLineColumns()), key)) {
        const RowReader r(m);
        ReturnLine l;
        // readNoteLine fills the part every note line shares; the receipt note's number and date
        // belong to ReturnLine and are read separately. They must survive a load, because a
        // modified transfer finds its receipt lines by them.
        readNoteLine(r, l);
        l.srnNo = r.whole("srnno");
        l.srnDate = r.date("srndt");
        n.lines.append(l);
    }
    computeNoteFigures(n, false);
    // The rowver read here is what rewrite later hands to claimVoucher, so that a save made
    // elsewhere in the meantime is noticed.
    n.loaded = ReturnKey{n.division, n.billType, n.number, kind, RowReader(head).whole("rowver")};
    return n;
}

// The two kinds draw on different sources: a transfer lists stock lots by their untested A.R.
// numbers, a return lists test requests whose status begins with R. Either way the result is only
// an offer; nothing is reserved or written.
QList<ReturnLot> ReturnStore::offerLots(const QString& itemCode, ReturnKind kind)
{
    const QString code = itemCode.trimmed().toUpper();
    QList<ReturnLot> out;
    if (kind == ReturnKind::Transfer) {
        LotQuery q;
        q.itemCode = code;
        q.allSites = true;
        q.arNos = kUntestedArNos;
        for (const StockLot& s : LotStore(m_db, m_site).lots(q)) {
            ReturnLot l = lotFromStock(s, s.invoiceRate);
            // No sample is taken off here, unlike in the return branch: a lot with 50 received
            // proposes all 50.
            l.qty = s.received;
            l.proposedQty = s.received;
            out.append(l);
        }
        return out;
    }
    // The rejected test requests of the material, with the names of manufacturer and third party.
    const auto rows = m_db.rows(QStringLiteral("SELECT * FROM TReqQCView2018 WHERE SUBSTR(matstatus, 1, 1) = 'R' AND ItmCD = ? "
                                               "ORDER BY %1 DESC, srndt, srnno, batch, reqno")
                                    .arg(expiryKeySql()),
                                {textParam(code)});
    for (const QVariantMap& m : rows) {
        const RowReader r(m);
        ReturnLot l;
        l.itemCode = r.text("itmcd");
        l.mfgCode = r.whole("mfgcd", kNoneCode);
        l.mfgName = r.text("mfgnm");
        l.batch = r.rawText("batch");
        l.mfg = r.text("mfg");
        l.exp = r.text("exp");
        l.rate = r.qty("grrate");
        l.partyCode = r.whole("partycd", kNoneCode);
        l.partyName = r.text("partynm");
        l.srnNo = r.whole("srnno");
        l.srnDate = r.date("srndt");
        l.arNo = r.text("arno");
        l.arDate = r.date("ardt");
        l.assay = r.amount("assay");
        l.lodWat = r.amount("lodwat");
        l.extra = r.amount("extra");
        l.qty = r.qty("qty");
        // A request for 500 with a sample of 2.5 proposes 497.5. The difference is rounded again
        // because subtracting doubles can leave stray decimals. If the sample exceeds the quantity
        // the proposal is negative, and checkReturn refuses it unless the user changes it.
        l.proposedQty = roundQty(l.qty - r.qty("sqty"));
        out.append(l);
    }
    return out;
}

// The loaded key, not the number, decides between a new note and a rewrite. All refusals that need
// no stored data come first; the rest are raised inside saveNumbered, where a throw undoes what
// was written.
int ReturnStore::save(GoodsReturn& note, const ModifyGrant& grant)
{
    // All work is done on a copy, so after a failure the caller's note still holds what the user
    // entered, without a number or key that was never stored.
    GoodsReturn work = note;
    work.site = m_site;
    normaliseKeys(work);
    if (work.loaded) {
        const ReturnKey& k = *work.loaded;
        requireModifyGrant(grant, kReceiptModifyTag, k.number);
        // rewrite builds its conditions from these fields, so a changed division, bill type or
        // kind would address a different note from the one that was loaded.
        if (work.division != k.division || work.billType != k.billType || work.kind != k.kind)
            throw DbError(QStringLiteral("Note %1 was loaded as a %2 note of division %3, bill type %4; a modification "
                                         "cannot change its division, bill type or kind. Nothing was saved.")
                              .arg(k.number)
                              .arg(kindName(k.kind), k.division, k.billType));
        // The number comes from the loaded key, so a number altered on the note since then cannot
        // send the rewrite to another note.
        work.number = k.number;
    } else if (work.number != 0) {
        // Without this refusal, a note that merely has 12 typed as its number would be taken for a
        // new one and stored a second time under the next free number.
        throw DbError(QStringLiteral("Note %1 must be found and opened with Modify before it is saved again.")
                          .arg(work.number));
    }
    const auto [firstDay, lastDay] = financialYear(m_yearCode);
    const ReceiptCheck check = checkReturn(work, firstDay, lastDay);
    if (!check.ok())
        throw DbError(check.message);
    // Serial numbers follow the list order and leave no gap: when the second of three lines is
    // removed, the others are stored as 1 and 2. The queries that sort by Sr rely on this order.
    for (int i = 0; i < work.lines.size(); ++i)
        work.lines[i].sr = i + 1;
    computeNoteFigures(work, true);

    const MasterRules::Stamp stamp = MasterRules::stampNow(m_db, m_user);
    // Stays 0 for a new note; a rewrite replaces it with the version claimVoucher returned.
    int version = 0;
    if (!work.loaded) {
        work.addedBy = stamp.user;
        work.addedAt = stamp.at;
        saveNumbered(m_db, [&] {
            // The number has to be taken before the rows are built, since the header and each line
            // carry it. Doing so inside the transaction keeps the number and the rows together:
            // both are stored or neither is.
            work.number = takeNumber(work.division, work.billType);
            RowValues v = newNoteHeaderValues(returnHeaderColumns(), work, kReturnTrnType, m_yearCode);
            v.set("Transout", int(work.kind));
            m_db.execCount(v.insertSql(), v.values());
            insertLines(work);
        });
    } else {
        work.modifiedBy = stamp.user;
        work.modifiedAt = stamp.at;
        saveNumbered(m_db, [&] { version = rewrite(work); });
    }
    // With the fresh key the caller can save the same object again without loading it. That next
    // save counts as a modification and needs a grant.
    work.loaded = ReturnKey{work.division, work.billType, work.number, work.kind, version};
    note = work;
    return note.number;
}

// Runs inside the transaction opened by save and depends on it, because some refusals come after
// the first writes. The order matters: claim the header, update it, read the old lines, test them,
// replace them, and only then release receipt lines. The stored voucher date and entry stamps are
// copied into work, which save hands back to the caller.
int ReturnStore::rewrite(GoodsReturn& work)
{
    const QVariantList key{textParam(work.division), textParam(work.billType), m_yearCode, work.number, textParam(m_site)};
    const QString headWhere = QStringLiteral("TrnType = 15 AND Transout = ? AND ") + kNoteWhere;
    const QVariantList headKey = QVariantList{int(work.kind)} + key;
    // The header first: on a server its row lock makes a second workstation modifying the same note
    // wait here until this one is done, and then find the note changed and write nothing.
    const int version = claimVoucher(headWhere, headKey, work.number, work.loaded->version);
    if (version < 0)
        throw DbError(QStringLiteral("No Record Exists"));
    RowValues v = noteHeaderValues(returnHeaderColumns(), work);
    v.set("Mod_By", work.modifiedBy).set("Mod_Dt", work.modifiedAt);
    // In an UPDATE the SET values are bound before those of the WHERE clause, so headKey has to
    // come last.
    m_db.execCount(v.updateSql(headWhere), v.values() + headKey);

    // The stored voucher date and entry stamps stay.
    const QVariantMap stored =
        m_db.row(QStringLiteral("SELECT VRDate, Add_By, Add_Dt FROM PurRetMPlnt WHERE ") + headWhere, headKey);
    const RowReader st(stored);
    work.voucherDate = st.date("vrdate");
    work.addedBy = st.text("add_by");
    work.addedAt = st.text("add_dt");

    // The stored lines decide, not the ones the screen kept: a tested lot refuses the rewrite.
    const auto old = m_db.rows(QStringLiteral("SELECT ItmCD, Batch, SRNNo, SRNDt, ARNo FROM PurRetDPlnt WHERE ") + kNoteWhere
                                   + QStringLiteral(" ORDER BY Sr"),
                               key);
    // The header has already been updated at this point; throwing here lets the transaction take
    // that back too.
    for (const QVariantMap& m : old) {
        const RowReader r(m);
        if (isTestedArNo(r.rawText("arno"), work.billType))
            throw DbError(testedLotMessage(r.rawText("arno")));
    }
    // The old lines must have been read before this: once the rows are gone, only that list still
    // tells which receipt lines the note used to hold.
    m_db.execCount(QStringLiteral("DELETE FROM PurRetDPlnt WHERE ") + kNoteWhere, key);
    insertLines(work);
    if (work.kind != ReturnKind::Transfer)
        return version;

    // Receipt lines no transfer line names any more go free again, unless a test request holds them.
    // The lines just written count as holders, so a lot the note still names stays locked.
    QSet<QString> done;
    // Each old lot is tried, also one the note keeps. If the note held lots A and B and now names
    // only A, insertLines has just locked A again and the first NOT EXISTS finds that line, so A
    // stays at 1; B has no holder left and goes to 0.
    for (const QVariantMap& m : old) {
        const RowReader r(m);
        const QVariantList p = receiptLineParams(work.division, r.rawText("itmcd"), r.rawText("batch"), r.whole("srnno"),
                                                 r.date("srndt"));
        // Two old lines may name the same receipt lines, and one update is enough for them. The
        // values are joined with a control character so that neighbours cannot run together: "1"
        // and "23" would otherwise read like "12" and "3".
        QStringList id;
        for (const QVariant& x : p)
            id << x.toString();
        if (done.contains(id.join(QChar(0x1f))))
            continue;
        done.insert(id.join(QChar(0x1f)));
        // Only the condition from receiptLinesOf has question marks. The three subqueries compare
        // with the columns of the PurDPlnt row being updated, so p covers the whole statement. No
        // row changed is a normal outcome here, unlike in insertLines.
        m_db.execCount(
            QStringLiteral("UPDATE PurDPlnt SET altlock = 0 WHERE ") + receiptLinesOf()
                + QStringLiteral(
                    " AND NOT EXISTS (SELECT 1 FROM PurRetDPlnt d JOIN PurRetMPlnt h ON h.DivCD = d.DivCD "
                    "AND h.BillType = d.billtype AND h.AcYr = d.AcYr AND h.TrnType = d.TrnType AND h.VRNo = d.VRNo "
                    "AND h.DepCD = d.DepCD WHERE h.Transout = 1 AND d.DivCD = PurDPlnt.DivCD AND d.AcYr = PurDPlnt.AcYr "
                    "AND d.SRNNo = PurDPlnt.SRNNo AND d.SRNDt = PurDPlnt.SRNDt AND d.ItmCD = PurDPlnt.ItmCD "
                    "AND d.Batch = PurDPlnt.Batch)"
                    " AND NOT EXISTS (SELECT 1 FROM testreqgen t WHERE t.DivCD = PurDPlnt.DivCD "
                    "AND t.billtype = PurDPlnt.billtype AND t.srnno = PurDPlnt.SRNNo AND t.srndt = PurDPlnt.SRNDt "
                    "AND t.ItmCD = PurDPlnt.ItmCD AND COALESCE(t.batch, '') = COALESCE(PurDPlnt.Batch, ''))"
                    " AND NOT EXISTS (SELECT 1 FROM testreq t WHERE t.DivCD = PurDPlnt.DivCD "
                    "AND t.billtype = PurDPlnt.billtype AND t.srnno = PurDPlnt.SRNNo AND t.srndt = PurDPlnt.SRNDt "
                    "AND t.ItmCD = PurDPlnt.ItmCD AND COALESCE(t.batch, '') = COALESCE(PurDPlnt.Batch, ''))"),
            p);
    }
    return version;
}

// Six question marks, in the order receiptLineParams supplies them; the two must be changed
// together. The condition names no line number, so one update can cover several receipt lines of
// the same lot.
QString ReturnStore::receiptLinesOf()
{
    return QStringLiteral("TrnType = 10 AND DivCD = ? AND AcYr = ? AND SRNNo = ? AND SRNDt = ? AND ItmCD = ? AND Batch = ?");
}

QVariantList ReturnStore::receiptLineParams(const QString& division, const QString& itemCode, const QString& batch,
                                            int srnNo, const QDate& srnDate) const
{
    // The receipt table's own column definitions bind the texts, as these values are compared with
    // PurDPlnt and not with the note's tables. A lot received in year 2425 and transferred in year
    // 2526 is sought under 2425, although m_yearCode is 2526.
    const ColumnTable& t = receiptLineColumns();
    // The lot's own receipt note: its year is the one its date falls in, not the note's.
    return {t.bind(QStringLiteral("DivCD"), division), yearCodeOf(srnDate), srnNo, dateParam(srnDate),
            t.bind(QStringLiteral("ItmCD"), itemCode), t.bind(QStringLiteral("Batch"), batch)};
}

// Serves new and rewritten notes alike, and expects n.number to be set and, for a rewrite, the old
// rows to be deleted. It must run inside the caller's transaction: the rows are inserted before
// the locks are tried, so a missing receipt line has to undo them.
void ReturnStore::insertLines(const GoodsReturn& n)
{
    QList<RowValues> rows;
    for (const ReturnLine& l : n.lines) {
        RowValues d(returnLineColumns());
        d.set("DivCD", n.division)
            .set("DepCD", m_site)
            .set("TrnType", kReturnTrnType)
            .set("AcYr", m_yearCode)
            .set("VRNo", n.number)
            .set("billtype", n.billType);
        // The receipt note's number and date are written twice, as SRNNo/SRNDt and as smpno/smpdt.
        // approvedRequestFor skips rows whose smpno is 0, so a line without a receipt note number
        // is stored but not found by it.
        setNoteLineValues(d, l)
            .set("SRNNo", l.srnNo)
            .set("SRNDt", l.srnDate)
            .set("smpno", l.srnNo)
            .set("smpdt", l.srnDate);
        rows << d;
    }
    insertRows(m_db, rows);
    if (n.kind != ReturnKind::Transfer)
        return;
    // The receipt lines of each transferred lot can no longer be altered by the receipt: a lot whose
    // receipt line is not found stays open to testing, so the transfer is refused.
    for (const ReturnLine& l : n.lines)
        if (m_db.execCount(QStringLiteral("UPDATE PurDPlnt SET altlock = 1 WHERE ") + receiptLinesOf(),
                           receiptLineParams(n.division, l.itemCode, l.batch, l.srnNo, l.srnDate))
            < 1)
            throw DbError(QStringLiteral("The goods receipt line of %1 batch %2 (S.R.N. %3 of %4, division %5) cannot "
                                         "be found to lock it; the transfer was not saved.")
                              .arg(l.itemCode, l.batch)
                              .arg(l.srnNo)
                              .arg(formatDate(l.srnDate), n.division));
}

// Batch and material are trimmed and put in upper case here, but division and bill type are used
// as given, so the caller passes them as stored. Transout is not tested, which lets both kinds be
// found.
std::optional<ApprovedRequest> ReturnStore::approvedRequestFor(const QString& division, const QString& billType,
                                                             int number, const QString& itemCode, const QString& batch)
{
    // A number of 0 is a note not yet saved, which can have no stored line.
    if (number <= 0)
        return std::nullopt;
    // When several lines match, the lowest smpno wins, then the lowest Sr: of receipt notes 7 and
    // 5 for one batch, 5 is taken. The joins are inner ones, so a line whose material is not in
    // MstItem gives no result.
    const QVariantMap r = m_db.row(
        QStringLiteral("SELECT d.*, m.billno, m.billdt, m.accode, i.testweight FROM PurRetDPlnt d "
                       "JOIN PurRetMPlnt m ON m.DivCD = d.DivCD AND m.AcYr = d.AcYr AND m.billtype = d.billtype "
                       "AND m.VRNo = d.VRNo AND m.DepCD = d.DepCD "
                       "JOIN MstItem i ON i.ItmCD = d.ItmCD "
                       "WHERE d.smpno <> 0 AND d.Batch = ? AND d.ItmCD = ? AND m.billtype = ? AND m.DepCD = ? "
                       "AND m.DivCD = ? AND m.AcYr = ? AND m.VRNo = ? ORDER BY d.smpno, d.Sr"),
        {batch.trimmed().toUpper(), itemCode.trimmed().toUpper(), billType, m_site, division, m_yearCode, number});
    if (r.isEmpty())
        return std::nullopt;
    const RowReader row(r);
    auto text = [&row](const char* c) { return row.text(c); };
    auto num = [&row](const char* c) { return row.number(c); };
    auto date = [&row](const char* c) { return row.date(c); };
    ApprovedRequest a;
    a.site = m_site;
    a.division = text("divcd");
    a.billType = text("billtype");
    a.smpNo = row.whole("smpno");
    a.smpDate = date("smpdt");
    a.arNo = text("arno");
    a.arDate = date("ardt");
    a.srnNo = row.whole("srnno");
    a.srnDate = date("srndt");
    a.refNo = text("billno");
    a.refDate = date("billdt");
    a.supplier = text("accode");
    a.itemCode = text("itmcd");
    a.mfgCode = row.whole("mfgcd");
    a.partyCode = row.whole("partycd");
    a.batch = text("batch");
    a.exp = text("exp");
    a.mfg = text("mfg");
    a.qty = num("qty");
    a.sampleQty = num("testweight");
    a.assay = num("assay");
    a.lodWat = num("lodwat");
    a.extra = num("extra");
    a.remark = row.rawText("remark");
    return a;
}

} // namespace tarex
