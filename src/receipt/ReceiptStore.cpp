#include "receipt/ReceiptStore.h"
#include "frame/DateBox.h" // dateParam
#include "frame/MonthYear.h"
#include "frame/Numbering.h"
#include "frame/Session.h"
#include "masters/MasterRules.h"
#include "platform/Numbers.h"

#include <QHash>
#include <cmath>

namespace tarex {

namespace {

// A text parameter that is never NULL (an empty text stays empty text).
QVariant text(const QString& s) { return textParam(s); }
// A date parameter: NULL when the date was not given.
QVariant date(const QDate& d) { return dateParam(d); }
QVariant qty(double v) { return roundQty(v); }
QVariant amount(double v) { return roundAmount(v); }

QString str(const QVariantMap& r, const char* column) { return variantText(r.value(QLatin1String(column))).trimmed(); }
double num(const QVariantMap& r, const char* column) { return leadingNumber(variantText(r.value(QLatin1String(column)))); }
int whole(const QVariantMap& r, const char* column) { return int(std::lround(num(r, column))); }
QDate day(const QVariantMap& r, const char* column) { return variantDate(r.value(QLatin1String(column))); }

LotKey lotOf(const QString& site, int number, const QDate& voucherDate, const ReceiptLine& l)
{
    return {site, l.itemCode, l.mfgCode, l.batch, l.exp, l.mfg, number, voucherDate, l.arNo, l.arDate};
}

// Inserts rows of equal length a few at a time: "head VALUES (?, ...), (?, ...) tail".
void insertRows(Db& db, const QString& head, const QList<QVariantList>& rows, const QString& tail = {})
{
    if (rows.isEmpty())
        return;
    const int columns = int(rows.first().size());
    // About 400 parameters a statement: fewer round trips to a server, while the embedded driver's cost
    // of binding grows with the square of a statement's parameters.
    const int perStatement = qMax(1, 400 / columns);
    QString group = QStringLiteral("(?");
    for (int c = 1; c < columns; ++c)
        group += QStringLiteral(", ?");
    group += QLatin1Char(')');
    for (int from = 0; from < rows.size(); from += perStatement) {
        const int to = qMin(int(rows.size()), from + perStatement);
        QStringList groups;
        QVariantList params;
        params.reserve((to - from) * columns);
        for (int r = from; r < to; ++r) {
            groups << group;
            params += rows[r];
        }
        db.exec(head + QStringLiteral(" VALUES ") + groups.join(QStringLiteral(", ")) + tail, params);
    }
}

// The key texts as the screen gives them: no blanks around them, codes and batch in upper case. Done
// once before the checks, so that every row written and every lot looked up names them alike.
void normaliseKeys(GoodsReceipt& n)
{
    n.division = n.division.trimmed().toUpper();
    n.billType = n.billType.trimmed().toUpper();
    n.supplier = n.supplier.trimmed();
    for (ReceiptLine& l : n.lines) {
        l.itemCode = l.itemCode.trimmed().toUpper();
        l.batch = l.batch.trimmed().toUpper();
        l.mfg = l.mfg.trimmed();
        l.exp = l.exp.trimmed();
        l.arNo = l.arNo.trimmed();
    }
}

// The filter of one note's rows in PurMPlnt, PurDPlnt and invref, with its parameters.
const QString kNoteWhere = QStringLiteral("DivCD = ? AND billtype = ? AND AcYr = ? AND VRNo = ? AND DepCD = ?");

} // namespace

QString untestedArNo(const QString& billType) { return billType + QStringLiteral("/0"); }

void postReceiptLots(Db& db, const QList<LotPosting>& postings)
{
    // One row per lot: the lines of one lot add up, and the lot takes the values of the first of them.
    QList<LotPosting> lots;
    QHash<QString, int> index;
    for (const LotPosting& p : postings) {
        const QVariantList k = lotParams(p.key);
        QStringList parts;
        for (const QVariant& v : k)
            parts << v.toString();
        const QString id = parts.join(QChar(0x1f));
        if (auto it = index.constFind(id); it != index.constEnd()) {
            lots[*it].qty += p.qty;
        } else {
            index.insert(id, int(lots.size()));
            lots << p;
        }
    }
    QList<QVariantList> rows;
    rows.reserve(lots.size());
    for (const LotPosting& p : lots)
        rows << QVariantList{text(p.key.itemCode), p.key.mfgCode, p.values.partyCode, text(p.key.batch),
                             text(p.key.mfg), monthYearToSqlDate(p.key.mfg), text(p.key.exp),
                             monthYearToSqlDate(p.key.exp), qty(p.values.invoiceRate), qty(p.values.landedRate),
                             qty(p.qty), 0, 0, 0, text(p.key.site), p.key.srnNo, date(p.key.srnDate), text(p.key.arNo),
                             date(p.key.arDate), amount(p.values.assay), amount(p.values.lodWat),
                             amount(p.values.extra), 0, QVariant(QMetaType::fromType<QDate>()), 0};
    // A new lot is inserted; an existing one only has its received stock raised, in the same statement.
    insertRows(db,
               QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, PartyCD, Batch, Mfg, MfgDt, Exp, Expiry, grrate, Rate, "
                              "InStc, QCTestStc, OPStc, ClStc, DepCD, SRNNo, SRNDt, ARNo, ARDt, Assay, LodWat, Extra, "
                              "smpno, smpdt, revision)"),
               rows,
               QStringLiteral(" ON CONFLICT (ItmCD, DepCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt) "
                              "DO UPDATE SET InStc = ROUND(plntstock.InStc + excluded.InStc, 3)"));
}

void postReceiptLot(Db& db, const LotKey& key, const NewLotValues& values, double qty)
{
    postReceiptLots(db, {LotPosting{key, values, qty}});
}

void withdrawReceiptLot(Db& db, const LotKey& key, double received)
{
    const QVariantList k = lotParams(key);
    if (db.execCount(QStringLiteral("UPDATE plntstock SET InStc = ROUND(InStc - ?, 3) WHERE ") + lotWhere(),
                     QVariantList{qty(received)} + k) > 0) {
        db.exec(QStringLiteral("DELETE FROM plntstock WHERE ") + lotWhere()
                    + QStringLiteral(" AND InStc = 0 AND OPStc = 0 AND QCTestStc = 0 AND ClStc = 0 AND smpno = 0"),
                k);
        return;
    }
    throw DbError(QStringLiteral("The stock lot of material %1, batch %2 (receipt note %3 of %4, A.R. No. %5 of %6) "
                                 "is no longer in the catalog, so its quantity cannot be taken back.\nNothing was saved.")
                      .arg(key.itemCode, key.batch)
                      .arg(key.srnNo)
                      .arg(formatDate(key.srnDate), key.arNo, formatDate(key.arDate)));
}

void computeReceiptTotals(GoodsReceipt& note)
{
    QList<ChargeLine> lines;
    lines.reserve(note.lines.size());
    for (const ReceiptLine& l : note.lines)
        lines.append({l.rate, l.qty, l.gst, l.amounts});
    note.totals = computeNoteTotals(lines, note.freightType, note.freight, note.other);
    for (int i = 0; i < note.lines.size(); ++i)
        note.lines[i].charges = note.totals.lines.value(i);
}

void computeReceiptAmounts(GoodsReceipt& note)
{
    for (ReceiptLine& l : note.lines)
        l.amounts = computeLineAmounts(l.rate, l.qty, l.gst);
    computeReceiptTotals(note);
}

std::pair<QDate, QDate> financialYear(int yearCode)
{
    const int first = yearCode / 100;
    const int century = QDate::currentDate().year() / 100 * 100;
    int year = century + first;
    if (year > QDate::currentDate().year() + 50)
        year -= 100;
    return {QDate(year, 4, 1), QDate(year + 1, 3, 31)};
}

ReceiptCheck checkReceipt(const GoodsReceipt& note, const QDate& firstDay, const QDate& lastDay)
{
    using F = ReceiptCheck::Field;
    if (!note.voucherDate.isValid() || note.voucherDate < firstDay || note.voucherDate > lastDay)
        return {F::VoucherDate, -1, QStringLiteral("Not Valid Date for Accounting Year selected..")};
    if (note.supplier.trimmed().isEmpty())
        return {F::Supplier, -1, QStringLiteral("First Fill up the A/c Name")};
    if (note.billType != QStringLiteral("RM") && note.billType != QStringLiteral("PM"))
        return {F::BillType, -1, QStringLiteral("Please Select BillType")};
    if (const QString m = nonFiniteMessage({{"Freight + Insurance + Other Charges", note.freight}}); !m.isEmpty())
        return {F::Freight, -1, m};
    if (const QString m = nonFiniteMessage({{"Other +/-", note.other}}); !m.isEmpty())
        return {F::Other, -1, m};
    for (int i = 0; i < note.lines.size(); ++i) {
        const ReceiptLine& l = note.lines[i];
        if (l.itemCode.trimmed().isEmpty())
            return {F::Line, i, QStringLiteral("Select Product")};
        if (const QString m = nonFiniteMessage({{"Rate", l.rate}, {"Doc.Qty", l.docQty}, {"Rec.Qty", l.qty},
                                                {"SGST", l.gst.sgst}, {"CGST", l.gst.cgst}, {"IGST", l.gst.igst},
                                                {"Assay", l.assay}, {"LOD/Water", l.lodWat}, {"Extra", l.extra}});
            !m.isEmpty())
            return {F::Line, i, QStringLiteral("Line %1: %2").arg(i + 1).arg(m)};
        if (roundQty(l.qty) < 0)
            return {F::Line, i, QStringLiteral("Qty should not be negative")};
        if (roundQty(l.qty) == 0)
            return {F::Line, i, QStringLiteral("Qty should not be zero")};
        if (roundQty(l.docQty) < 0)
            return {F::Line, i, QStringLiteral("Doc.Qty should not be negative")};
        if (!l.arDate.isValid())
            return {F::Line, i, QStringLiteral("Line %1 has no A.R. date.").arg(i + 1)};
    }
    return {};
}

ReceiptStore::ReceiptStore(Db& db, const QString& site, int yearCode, const QString& user)
    : m_db(db), m_site(site), m_yearCode(yearCode), m_user(user)
{
}

ReceiptStore ReceiptStore::forSession()
{
    Session& s = session();
    return ReceiptStore(s.catalogConn(), s.firm.siteCode, s.yearCode.toInt(), s.userName);
}

int ReceiptStore::lastNumber(const QString& division, const QString& billType)
{
    return tarex::lastNumber(m_db, voucherSeries(billType, division, kReceiptTrnType, QStringLiteral("VRNo"),
                                                 QStringLiteral("PurMPlnt"), m_yearCode));
}

std::optional<GoodsReceipt> ReceiptStore::load(const QString& division, const QString& billType, int number)
{
    const QVariantList key{text(division), text(billType), m_yearCode, number, text(m_site)};
    const QVariantMap h = m_db.row(QStringLiteral("SELECT * FROM PurMPlnt WHERE TrnType = 10 AND ") + kNoteWhere, key);
    if (h.isEmpty())
        return std::nullopt;

    GoodsReceipt n;
    n.division = str(h, "divcd");
    n.billType = str(h, "billtype");
    n.number = whole(h, "vrno");
    n.site = str(h, "depcd");
    n.voucherDate = day(h, "vrdate");
    n.billNo = str(h, "billno");
    n.billDate = day(h, "billdt");
    n.exciseBillNo = str(h, "ebillno");
    n.exciseBillDate = day(h, "ebilldt");
    n.supplier = str(h, "accode");
    n.taxType = str(h, "taxtype") == QStringLiteral("C") ? QStringLiteral("C") : QStringLiteral("V");
    n.gateEntryNo = str(h, "regno");
    n.receivedBy = str(h, "recn");
    n.lrNo = str(h, "lrno");
    n.transport = h.value(QStringLiteral("tsr")).isNull() ? kNoneCode : whole(h, "tsr");
    n.remark = str(h, "msg");
    n.freightType = freightTypeFromCode(str(h, "freighttype"));
    n.freight = num(h, "freight_amt");
    n.other = num(h, "othpm_amt");
    n.addedBy = str(h, "add_by");
    n.addedAt = str(h, "add_dt");
    n.modifiedBy = str(h, "mod_by");
    n.modifiedAt = str(h, "mod_dt");

    // Every stored line, whether or not its material is still active.
    const auto lines = m_db.rows(QStringLiteral("SELECT d.*, i.ItmNM AS m_itmnm, i.IPack AS m_ipack, i.DAct AS m_dact, "
                                                "i.ItmCD AS m_itmcd FROM PurDPlnt d LEFT JOIN MstItem i ON i.ItmCD = d.ItmCD "
                                                "WHERE d.DivCD = ? AND d.billtype = ? AND d.AcYr = ? AND d.VRNo = ? "
                                                "AND d.DepCD = ? ORDER BY d.Sr"),
                                 key);
    for (const QVariantMap& r : lines) {
        ReceiptLine l;
        l.sr = whole(r, "sr");
        l.itemCode = str(r, "itmcd");
        l.hsnCode = str(r, "hsncd");
        l.mfgCode = r.value(QStringLiteral("mfgcd")).isNull() ? kNoneCode : whole(r, "mfgcd");
        l.partyCode = r.value(QStringLiteral("partycd")).isNull() ? kNoneCode : whole(r, "partycd");
        l.batch = variantText(r.value(QStringLiteral("batch")));
        l.mfg = str(r, "mfg");
        l.exp = str(r, "exp");
        l.rate = num(r, "rate");
        l.docQty = num(r, "dqty");
        l.qty = num(r, "qty");
        l.gst = {num(r, "sgstp"), num(r, "cgstp"), num(r, "igstp")};
        l.amounts = {num(r, "gross_amt"), num(r, "sgstr"), num(r, "cgstr"), num(r, "igstr")};
        l.remark = str(r, "remark");
        l.sampleNo = whole(r, "smpno");
        l.sampleDate = day(r, "smpdt");
        l.arNo = str(r, "arno");
        l.arDate = day(r, "ardt");
        l.assay = num(r, "assay");
        l.lodWat = num(r, "lodwat");
        l.extra = num(r, "extra");
        l.ownMaterial = whole(r, "omat") != 0;
        l.labels = r.value(QStringLiteral("lblreq")).isNull() ? 1 : whole(r, "lblreq");
        // A lock that is not a clear 0 counts as set.
        l.locked = r.value(QStringLiteral("altlock")).isNull() || whole(r, "altlock") != 0;
        l.itemName = str(r, "m_itmnm");
        l.pack = str(r, "m_ipack");
        l.itemInactive = r.value(QStringLiteral("m_itmcd")).isNull() || whole(r, "m_dact") != 0;
        n.lines.append(l);
    }
    computeReceiptTotals(n);
    return n;
}

bool ReceiptStore::isLocked(const GoodsReceipt& note) const
{
    for (const ReceiptLine& l : note.lines)
        if (l.locked)
            return true;
    return false;
}

int ReceiptStore::save(GoodsReceipt& note, const ModifyGrant& grant)
{
    if (note.number != 0 && !grant.allows(m_user, kReceiptModifyTag))
        throw DbError(QStringLiteral("A saved note may be changed only after Modify (note %1 was not opened for "
                                     "modification by %2).")
                          .arg(note.number)
                          .arg(m_user));
    GoodsReceipt work = note;
    work.site = m_site;
    normaliseKeys(work);
    const auto [firstDay, lastDay] = financialYear(m_yearCode);
    const ReceiptCheck check = checkReceipt(work, firstDay, lastDay);
    if (!check.ok())
        throw DbError(check.message);
    for (int i = 0; i < work.lines.size(); ++i)
        work.lines[i].sr = i + 1;
    computeReceiptAmounts(work);

    const MasterRules::Stamp stamp = MasterRules::stampNow(m_db, m_user);
    if (work.number == 0) {
        work.addedBy = stamp.user;
        work.addedAt = stamp.at;
        saveNumbered(m_db, [&] {
            work.number = nextNumber(m_db, voucherSeries(work.billType, work.division, kReceiptTrnType,
                                                         QStringLiteral("VRNo"), QStringLiteral("PurMPlnt"), m_yearCode));
            const NoteTotals& t = work.totals;
            m_db.exec(QStringLiteral("INSERT INTO PurMPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, BillNo, BillDt, EBillNo, "
                                     "EBillDt, Accode, BillType, TaxType, RegNo, RecN, LRNo, TSr, MSG, Tot_GrossAmt, "
                                     "Tot_ExcR, Tot_EducR, Tot_OEducR, Tot_CstAmt, Tot_VatAmt, Tot_IGstAmt, Tot_CGstAmt, "
                                     "Tot_SGstAmt, FreightType, Freight_Amt, Freight_SGST, Freight_CGST, Freight_IGST, "
                                     "OthPM_Amt, Net_Amt, ROP, Add_By, Add_Dt, DepCD) "
                                     "VALUES (10, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, ?, ?, "
                                     "?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?)"),
                      {text(work.division), m_yearCode, work.number, date(work.voucherDate), text(work.billNo),
                       date(work.billDate), text(work.exciseBillNo), date(work.exciseBillDate), text(work.supplier),
                       text(work.billType), text(work.taxType), text(work.gateEntryNo), text(work.receivedBy),
                       text(work.lrNo), work.transport, text(work.remark), amount(t.gross), amount(t.igst),
                       amount(t.cgst), amount(t.sgst), freightTypeCode(work.freightType), amount(t.freight),
                       amount(t.freightRates.sgst), amount(t.freightRates.cgst), amount(t.freightRates.igst),
                       amount(t.other), amount(t.net), text(stamp.user), text(stamp.at), text(m_site)});
            insertLines(work);
        });
    } else {
        work.modifiedBy = stamp.user;
        work.modifiedAt = stamp.at;
        saveNumbered(m_db, [&] { rewrite(work); });
    }
    note = work;
    return note.number;
}

void ReceiptStore::rewrite(GoodsReceipt& work)
{
    const QVariantList key{text(work.division), text(work.billType), m_yearCode, work.number, text(m_site)};
    const NoteTotals& t = work.totals;
    // The header first: on a server its row lock makes a second workstation modifying the same note
    // wait here until this one is done, and then read the lines this one wrote.
    const int found = m_db.execCount(
        QStringLiteral("UPDATE PurMPlnt SET Accode = ?, BillNo = ?, BillDt = ?, EBillNo = ?, EBillDt = ?, RegNo = ?, "
                       "ROP = '', TaxType = ?, RecN = ?, LRNo = ?, TSr = ?, MSG = ?, Tot_GrossAmt = ?, Tot_IGstAmt = ?, "
                       "Tot_CGstAmt = ?, Tot_SGstAmt = ?, FreightType = ?, Freight_Amt = ?, OthPM_Amt = ?, "
                       "Freight_SGST = ?, Freight_CGST = ?, Freight_IGST = ?, Net_Amt = ?, Mod_By = ?, Mod_Dt = ? "
                       "WHERE TrnType = 10 AND ")
            + kNoteWhere,
        QVariantList{text(work.supplier), text(work.billNo), date(work.billDate), text(work.exciseBillNo),
                     date(work.exciseBillDate), text(work.gateEntryNo), text(work.taxType), text(work.receivedBy),
                     text(work.lrNo), work.transport, text(work.remark), amount(t.gross), amount(t.igst),
                     amount(t.cgst), amount(t.sgst), freightTypeCode(work.freightType), amount(t.freight),
                     amount(t.other), amount(t.freightRates.sgst), amount(t.freightRates.cgst),
                     amount(t.freightRates.igst), amount(t.net), text(work.modifiedBy), text(work.modifiedAt)}
            + key);
    if (found == 0)
        throw DbError(QStringLiteral("No Record Exists"));

    const QVariantMap stored = m_db.row(QStringLiteral("SELECT VRDate, Add_By, Add_Dt FROM PurMPlnt WHERE TrnType = 10 AND ")
                                            + kNoteWhere,
                                        key);
    const QDate storedDate = day(stored, "vrdate");
    if (storedDate != work.voucherDate)
        throw DbError(QStringLiteral("The voucher date of a saved note cannot be changed (note %1 is dated %2).")
                          .arg(work.number)
                          .arg(formatDate(storedDate)));
    work.addedBy = str(stored, "add_by");
    work.addedAt = str(stored, "add_dt");

    // Take every stored line back out of the lot it went to, with the quantity it booked.
    const auto old = m_db.rows(QStringLiteral("SELECT ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, Qty, "
                                              "altlock FROM PurDPlnt WHERE ")
                                   + kNoteWhere + QStringLiteral(" ORDER BY Sr"),
                               key);
    for (const QVariantMap& r : old)
        if (r.value(QStringLiteral("altlock")).isNull() || whole(r, "altlock") != 0)
            throw DbError(kLineInUseMessage);
    for (const QVariantMap& r : old) {
        // The key texts as the line stored them (a note saved before its keys were trimmed keeps blanks).
        const auto keyText = [&r](const char* column) { return variantText(r.value(QLatin1String(column))); };
        const LotKey lot{m_site, keyText("itmcd"), whole(r, "mfgcd"), keyText("batch"), keyText("exp"),
                         keyText("mfg"), whole(r, "srnno"), day(r, "srndt"), keyText("arno"), day(r, "ardt")};
        withdrawReceiptLot(m_db, lot, num(r, "qty"));
    }
    m_db.exec(QStringLiteral("DELETE FROM PurDPlnt WHERE ") + kNoteWhere, key);
    m_db.exec(QStringLiteral("DELETE FROM invref WHERE TrnType = 10 AND ") + kNoteWhere, key);
    insertLines(work);
}

void ReceiptStore::insertLines(const GoodsReceipt& n)
{
    QList<QVariantList> lines, refs;
    QList<LotPosting> lots;
    for (const ReceiptLine& l : n.lines) {
        lines << QVariantList{text(n.division), text(m_site), kReceiptTrnType, m_yearCode, n.number, text(n.billType),
                              l.sr, text(l.itemCode), text(l.hsnCode), l.mfgCode, l.partyCode, text(l.batch),
                              text(l.exp), text(l.mfg), qty(l.rate), qty(l.charges.freightPerUnit),
                              qty(l.charges.otherPerUnit), qty(l.charges.landedRate), qty(l.docQty), qty(l.qty),
                              amount(l.amounts.amount), n.number, date(n.voucherDate), l.sampleNo,
                              date(l.sampleDate), text(l.arNo), date(l.arDate), amount(l.assay), amount(l.lodWat),
                              amount(l.extra), text(l.remark), amount(l.gst.sgst), amount(l.amounts.sgst),
                              amount(l.gst.cgst), amount(l.amounts.cgst), amount(l.gst.igst), amount(l.amounts.igst),
                              l.ownMaterial ? 1 : 0, l.labels, 0};
        refs << QVariantList{text(n.division), text(m_site), kReceiptTrnType, m_yearCode, n.number, text(n.billType),
                             text(l.itemCode), text(l.batch), text(l.exp), text(l.mfg), text(n.supplier),
                             date(n.voucherDate)};
        lots << LotPosting{lotOf(m_site, n.number, n.voucherDate, l),
                           {l.partyCode, l.rate, l.charges.landedRate, l.assay, l.lodWat, l.extra}, l.qty};
    }
    insertRows(m_db,
               QStringLiteral("INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, HSNCD, "
                              "MfgCD, PartyCD, Batch, Exp, Mfg, Rate, FrgRate, OthRate, LPRate, DQty, Qty, Gross_Amt, "
                              "SRNNo, SRNDt, smpno, smpdt, ARNo, ARDt, Assay, LodWat, Extra, Remark, SGstP, SGstR, "
                              "CGstP, CGstR, IGstP, IGstR, OMat, LblReq, altlock)"),
               lines);
    insertRows(m_db,
               QStringLiteral("INSERT INTO invref (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, ItmCD, Batch, Exp, Mfg, "
                              "Accode, VRDate)"),
               refs);
    postReceiptLots(m_db, lots);
}

} // namespace tarex
