/*
 * Builds two running-balance reports for one material over a period, the product ledger and the
 * bin card, as lines of text cells closed by a totals line. A request becomes a lot filter and SQL
 * statements; the opening figures are read through a ReadAside while the caller's connection opens
 * the period's movements, and nothing from the side read may be used before its wait has returned.
 * The movement rows then pass one by one, in the statement's order, through balance(), which keeps
 * the running figures in a Running that finish() turns into the totals. Both builds run inside
 * ReadMoment::read, so the two reads agree. The lot list for choosing a lot, and functions that
 * prepare a Show's statements with a code no material has, use the same helpers.
 */
#include "reports/ProductLedger.h"
#include "frame/DateBox.h"     // dateParam
#include "frame/ListHelpers.h" // textParam
#include "catalog/Session.h"     // formatDate
#include "platform/Columns.h"
#include "platform/QueryRows.h"
#include "platform/ReadAside.h"
#include "platform/Numbers.h"
#include "reports/LotStockRecalc.h" // kSelectProductMessage
#include "reports/StockMovements.h"

#include <QHash>
#include <cmath>

namespace tarex {

namespace {

// The rule between the upper and the lower part of a cell that holds two values.
const QString kDashes18 = QStringLiteral("------------------");
// Stands in a lot list entry for a missing date, so that the column keeps its ten characters.
const QString kNoDate = QStringLiteral("01/01/1901");

// Rounds first with roundQty, the rounding the running sums use, so that a printed figure and the
// figure carried on agree.
QString qtyText(double v) { return fixed(roundQty(v), 3); }
// "dd/MM/yy", written out: a ledger writes a few of these on each of its lines.
QString shortDate(const QDate& d)
{
    if (!d.isValid())
        return {};
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    // The digit arithmetic below needs a year that is not negative: a negative remainder would
    // give characters below '0'.
    if (year < 0)
        return d.toString(QStringLiteral("dd/MM/yy"));
    // 5 March 2024 gives 05/03/24: the year's last two digits are 2024 / 10 % 10 = 2 and 2024 % 10
    // = 4. The array has no closing zero, so its length must go along to fromLatin1.
    const char text[] = {char('0' + day / 10),  char('0' + day % 10),          '/', char('0' + month / 10), char('0' + month % 10),
                         '/', char('0' + year / 10 % 10), char('0' + year % 10)};
    return QString::fromLatin1(text, sizeof text);
}
// Cuts as well as fills, so the result has exactly `width` characters and the columns after it
// stay in place.
QString padded(const QString& s, int width) { return s.left(width).leftJustified(width, QLatin1Char(' ')); }
// A date in a look-up key: its day number ("" for none), cheaper to write than its text.
QString dayKey(const QDate& d) { return d.isValid() ? QString::number(d.toJulianDay()) : QString(); }

// The lot filter of a build: the material, and for "BatchWise" the lot's batch, expiry month, A.R.
// number and date and receipt note (manufacturer, month of make, site and rate are not part of it).
struct Filter {
    // The condition without the word WHERE, which the statement builders add; empty when the build
    // covers the material's lots together.
    QString where;
    QVariantList params;
};
Filter filterOf(const LedgerRequest& q)
{
    Filter f;
    if (!q.lot)
        return f;
    const LedgerLot& l = *q.lot;
    // A NULL batch, expiry or A.R. number compares as ''. The condition is the same text for any
    // chosen lot, the values going in as parameters.
    f.where = QStringLiteral("COALESCE(Batch, '') = ? AND COALESCE(Exp, '') = ? AND COALESCE(ARNo, '') = ? AND ARDt = ? "
                             "AND SRNNo = ? AND SRNDt = ?");
    // In the order of the six placeholders above; a change to one list needs the same change in
    // the other.
    f.params << textParam(l.batch) << textParam(l.exp) << textParam(l.arNo) << dateParam(l.arDate) << l.srnNo
             << dateParam(l.srnDate);
    return f;
}

// NULL gives an empty text, which keeps a value that was not recorded apart from a recorded 0.
QString assayPart(const QueryRows& r, int column) { return r.isNull(column) ? QString() : fixedTrimmed(r.number(column), 0, 2); }
// The slash is written even when both values are NULL, so such a lot shows "/" and not an empty
// cell.
QString assayText(const QueryRows& r, int assay, int lodWat) { return assayPart(r, assay) + QLatin1Char('/') + assayPart(r, lodWat); }

// The places of a movement row's columns, found once per build.
struct MoveColumns {
    // Column places, not values: they belong to the statement they were looked up in, and both
    // period statements have to deliver these names.
    int gnm, trnType, site, division, billType, year, number, date, batch, mfg, exp, srnNo, srnDate, arNo, arDate, mfgName,
        qty, crQty, sQty, netQty, account, fullName, product, productName, batchNo, batchSize, assay, lodWat;
    explicit MoveColumns(const QueryRows& r)
        : gnm(r.at("gnm")), trnType(r.at("trntype")), site(r.at("depcd")), division(r.at("divcd")), billType(r.at("billtype")),
          year(r.at("acyr")), number(r.at("vrno")), date(r.at("vrdate")), batch(r.at("batch")), mfg(r.at("mfg")),
          exp(r.at("exp")), srnNo(r.at("srnno")), srnDate(r.at("srndt")), arNo(r.at("arno")), arDate(r.at("ardt")),
          mfgName(r.at("mfgnm")), qty(r.at("qty")), crQty(r.at("crqty")), sQty(r.at("sqty")), netQty(r.at("netqty")),
          account(r.at("accode")), fullName(r.at("fullname")), product(r.at("fitmcd")), productName(r.at("itmnm")),
          batchNo(r.at("batchno")), batchSize(r.at("batchsize")), assay(r.at("assay")), lodWat(r.at("lodwat"))
    {
    }
};

DocumentLink linkOf(const QueryRows& r, const MoveColumns& c)
{
    // Filled by position, so the order here has to follow the fields of DocumentLink.
    return {r.whole(c.trnType), r.text(c.site), r.text(c.division), r.text(c.billType), r.whole(c.year), r.whole(c.number)};
}

// The running figures of one build.
struct Running {
    // `closing` is the balance after the latest line and `carried` the one the next movement opens
    // with. They part while opening lines are being added up: closing grows with each, and carried
    // catches up at the first movement after them. `in` and `out` total the movements and leave
    // opening lines out.
    double opening = 0, carried = 0, closing = 0, in = 0, out = 0;
    // Empty until a line has been counted; balance() uses it to tell a first line, and a movement
    // that follows opening lines.
    QString previousKind;
};

void checkCode(const LedgerRequest& q)
{
    // Both reads call this before they build a statement, so a blank code ends as a DbError with
    // the message for the user.
    if (q.itemCode.trimmed().isEmpty())
        throw DbError(kSelectProductMessage);
}

// The movements of the period, the same lot filter as the opening's.
MovementSql periodMovements(const LedgerRequest& q, const MovementFilter& mf, const Filter& f, const QString& order)
{
    // `order` goes into the SQL as text, so it must be a fixed column list. WHERE is written only
    // with a condition behind it, since a bare one would not parse.
    return movementsSelect(CL_PlntPLdj_New(q.from, q.to, q.yearCode, mf),
                           (f.where.isEmpty() ? QString() : QStringLiteral("WHERE ") + f.where) + QStringLiteral(" ORDER BY ") + order,
                           f.params);
}

// The Show's main statement on its own connection: the ledger's movements of the period in its order.
MovementSql ledgerPeriod(const LedgerRequest& q, const MovementFilter& mf, const Filter& f)
{
    // The order is part of the result, because each line's balance builds on the line before. The
    // bin card sorts without BatchNo, so within a day its balances on the way can differ from
    // these.
    return periodMovements(q, mf, f, QStringLiteral("VrDate, ORD, BatchNo, VrNo, Batch"));
}

// Equal text, NULL taken as "", and equal dates or both none: a look-up below matches as the
// screens compare a lot's fields.
QString sameText(const QString& a, const QString& b) { return QStringLiteral("COALESCE(%1, '') = COALESCE(%2, '')").arg(a, b); }
// In SQL NULL = NULL is not true, so two missing dates need the second half to count as equal.
QString sameDate(const QString& a, const QString& b) { return QStringLiteral("(%1 = %2 OR (%1 IS NULL AND %2 IS NULL))").arg(a, b); }

// The bin card's: the movements of the period, each receipt's with the account name of its receipt
// (LAccount: NULL when none, "" for an account without a name).
MovementSql binCardPeriod(const LedgerRequest& q, const MovementFilter& mf, const Filter& f)
{
    const MovementSql fn = CL_PlntPLdj_New(q.from, q.to, q.yearCode, mf);
    // The account comes from a subquery per row, not a join, so a receipt with several matching
    // invref lines still gives one movement row; LIMIT 1 takes one of them. Without a match, or
    // for other kinds, LAccount is NULL, and COALESCE keeps a nameless account apart from that as
    // "".
    const QString sql =
        QStringLiteral("SELECT X.*, CASE WHEN X.GNM IN (?, ?, ?) THEN (SELECT COALESCE(A.Name, '') FROM invref I JOIN MstAc A "
                       "ON A.Accode = I.Accode WHERE I.VRNo = COALESCE(X.SRNNo, 0) AND I.ItmCD = ? AND ")
        + sameText(QStringLiteral("I.Batch"), QStringLiteral("X.Batch")) + QStringLiteral(" AND ")
        + sameDate(QStringLiteral("I.VrDate"), QStringLiteral("X.SRNDt")) + QStringLiteral(" LIMIT 1) END AS LAccount FROM (") + fn.sql
        + QStringLiteral(") X") + (f.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + f.where)
        + QStringLiteral(" ORDER BY X.VrDate, X.ORD, X.VrNo, X.Batch");
    // Parameters follow the placeholders through the text: the three kinds and the material stand
    // in the select list, ahead of the inner statement's and the filter's.
    return {sql, QVariantList{QStringLiteral("IN"), QStringLiteral("TS"), QStringLiteral("RT"), textParam(mf.itemCode)} + fn.params + f.params};
}

void openWith(Running& run, double opening)
{
    // Sets the three figures together, so the first movement opens with this amount and a period
    // without movements closes with it.
    run.opening = opening;
    run.carried = run.closing = opening;
}

// The balance columns of a movement line: opening, in, out, balance.
void balance(LedgerLine& line, const QString& kind, const MovementKind* k, double qty, double netQty, Running& run, int openCol,
             int inCol, int outCol, int balCol)
{
    // An opening line shows its own quantity as opening and adds it to the balance: lots of 10 and
    // 5 give balances of 10 and 15. It counts neither as in nor as out.
    if (kind == QLatin1String("OP")) {
        line.cells[openCol] = qtyText(qty);
        // The first line starts from 0 and not from run.closing, which openWith may already have
        // set to the whole opening.
        const double prev = run.previousKind.isEmpty() ? 0 : run.closing;
        run.closing = roundQty(prev + qty);
        line.cells[balCol] = qtyText(run.closing);
        run.previousKind = kind;
        return;
    }
    // The first movement after opening lines opens with what they added up to.
    if (run.previousKind == QLatin1String("OP"))
        run.carried = run.closing;
    // The kind's sign decides the column. An issue's netQty is negative and is turned round for
    // display: with 15 carried, -4 shows 4 as out and leaves 11. A kind that is unknown or has
    // sign 0 leaves both columns empty and the balance as it was.
    double in = 0, out = 0;
    if (k && k->sign > 0) {
        in = roundQty(netQty);
        line.cells[inCol] = qtyText(in);
        run.in = roundQty(run.in + in);
    } else if (k && k->sign < 0) {
        out = roundQty(-netQty);
        line.cells[outCol] = qtyText(out);
        run.out = roundQty(run.out + out);
    }
    // Must be written before the next statement moves `carried` on to the new balance.
    line.cells[openCol] = qtyText(run.carried);
    run.closing = run.carried = roundQty(run.carried + in - out);
    line.cells[balCol] = qtyText(run.closing);
    run.previousKind = kind;
}

LedgerLine totalsLine(int columns, const Running& run, int openCol)
{
    LedgerLine t;
    t.cells = QStringList(columns, QString());
    t.totals = true;
    // In, out and balance are taken to stand directly after the opening column, as they do in both
    // layouts (22 to 25 and 21 to 24).
    t.cells[openCol] = qtyText(run.opening);
    t.cells[openCol + 1] = qtyText(run.in);
    t.cells[openCol + 2] = qtyText(run.out);
    t.cells[openCol + 3] = qtyText(run.closing);
    return t;
}

LedgerResult finish(QList<LedgerLine> lines, const Running& run, int columns, int openCol)
{
    // The totals line is added even when there are no others, and the same figures go out as
    // numbers for callers that do not want to read them from cells.
    LedgerResult out;
    out.lines = std::move(lines);
    out.lines << totalsLine(columns, run, openCol);
    out.opening = run.opening;
    out.in = run.in;
    out.out = run.out;
    out.closing = run.closing;
    return out;
}

QString bothDates(const QString& number, const QDate& date)
{
    // Without a valid date the number is dropped too. Number 123 of 5 March 2024 gives
    // 123[05/03/24].
    return date.isValid() ? number + QLatin1Char('[') + shortDate(date) + QLatin1Char(']') : QString();
}

} // namespace

QString lotListEntry(const LedgerLot& l)
{
    // Fixed widths line the entries up under one another: 161 characters in all, more only if the
    // closing quantity needs over 13, as rightJustified does not cut. An empty A.R. number shows
    // as 0.
    const QString sep = QStringLiteral(":");
    return padded(l.batch, 50) + QStringLiteral(" :") + padded(l.mfg, 7) + sep + padded(l.exp, 7) + sep
           + padded(l.arNo.isEmpty() ? QStringLiteral("0") : l.arNo, 50) + sep
           + padded(l.arDate.isValid() ? formatDate(l.arDate) : kNoDate, 10) + sep + padded(QString::number(l.srnNo), 6) + sep
           + padded(l.srnDate.isValid() ? formatDate(l.srnDate) : kNoDate, 10) + sep
           + fixed(roundQty(l.closing), 3).rightJustified(13, QLatin1Char(' '));
}

QList<LedgerLot> FillLotList(Db& db, const QString& itemCode)
{
    QList<LedgerLot> out;
    const QString code = itemCode.trimmed();
    // A blank code gives an empty list here, where the two builds throw.
    if (code.isEmpty())
        return out;
    for (const QVariantMap& m :
         db.rows(QStringLiteral("SELECT Batch, Mfg, Exp, Rate, ARNo, ARDt, SRNNo, SRNDt, ClStc FROM plntstock WHERE ItmCD = ? "
                                "ORDER BY Expiry, Batch, Rate, SRNNo"),
                 {textParam(code)})) {
        const RowReader r(m);
        LedgerLot l;
        l.batch = r.rawText("batch");
        l.mfg = r.text("mfg");
        l.exp = r.text("exp");
        l.rate = r.number("rate");
        l.arNo = r.rawText("arno");
        l.arDate = r.date("ardt");
        l.srnNo = r.whole("srnno");
        l.srnDate = r.date("srndt");
        l.closing = r.qty("clstc");
        // Comes last because the entry is written from the fields set above.
        l.entry = lotListEntry(l);
        out << l;
    }
    return out;
}

namespace {
// The ledger's opening of each lot and its look-ups, read once for the material (its lots' assay,
// the re-test dates by A.R. number, the supplier's bills of its receipt lines).
struct LotOpening {
    // readLookups fills this by position, so fields added or moved here must be moved there as
    // well.
    QString mfgName, batch, mfg, exp, arNo;
    int srnNo = 0;
    QDate srnDate, arDate;
    double qty = 0;
};
struct LedgerLookups {
    // In the order of the statement, which becomes the order of the opening lines.
    QList<LotOpening> openings;
    // By lotKey; the re-test dates below go by A.R. number as read with rawText, the bills by
    // documentKey.
    QHash<QString, QString> assays;
    QHash<QString, QDate> retests;
    QHash<QString, QString> bills;
};

// Separates the parts of a key: without it batch "AB" with month "C" and batch "A" with month "BC"
// would share one.
const QChar kUnit(0x1f);
QString lotKey(const QString& batch, const QString& mfg, const QString& exp, int srnNo, const QDate& srnDate, const QString& arNo,
               const QDate& arDate)
{
    // The manufacturing month is part of this key though not of the lot filter. Openings and
    // assays must read each field the same way (batch and A.R. number with rawText), or a lot
    // misses its assay.
    return batch + kUnit + mfg + kUnit + exp + kUnit + QString::number(srnNo) + kUnit + dayKey(srnDate) + kUnit + arNo + kUnit
           + dayKey(arDate);
}
QString documentKey(const QString& site, const QString& division, int year, const QString& billType, int number, const QString& batch)
{
    // The batch belongs to the key because a receipt can have lines of several batches, and each
    // ledger line looks up its own.
    return site + kUnit + division + kUnit + QString::number(year) + kUnit + billType + kUnit + QString::number(number) + kUnit + batch;
}

// The statement of the lots' openings: summed per lot first, the manufacturer's name looked up once
// per lot after.
MovementSql ledgerOpenings(const LedgerRequest& q, const MovementFilter& mf, const Filter& f)
{
    // Serves both as the grouping and as the final order, so the opening lines' numbers and
    // balances come out in a settled order. Lots that differ only in manufacturer code or party
    // stay separate lines.
    const QStringList lotColumns{QStringLiteral("ItmCD"), QStringLiteral("MfgCD"), QStringLiteral("PartyCD"),
                                 QStringLiteral("SRNNo"), QStringLiteral("SRNDt"), QStringLiteral("Batch"),
                                 QStringLiteral("Mfg"),   QStringLiteral("Exp"),   QStringLiteral("ARNo"),
                                 QStringLiteral("ARDt")};
    MovementSql opening = movementSumsSelect(OP_PlntPLdj_Sums(q.from, q.yearCode, mf), lotColumns, f.where, f.params);
    // A LEFT JOIN, so that a lot whose manufacturer is not in MstOrgMfg keeps its opening, with no
    // name.
    opening.sql = QStringLiteral("SELECT S.*, LM.MfgNM AS MfgNM FROM (") + opening.sql
                  + QStringLiteral(") S LEFT JOIN MstOrgMfg LM ON LM.MfgCD = S.MfgCD ORDER BY S.")
                  + lotColumns.join(QStringLiteral(", S."));
    return opening;
}

void readLookups(Db& side, const QString& code, const MovementSql& opening, LedgerLookups& out)
{
    {
        // The inner blocks end each reader before the next statement opens on the same connection.
        // The function writes only to `out`, which the caller must leave alone until the side read
        // is done.
        QueryRows r(side, opening.sql, opening.params);
        const int mfgName = r.at("mfgnm"), srnNo = r.at("srnno"), srnDate = r.at("srndt"), batch = r.at("batch"),
                  mfg = r.at("mfg"), exp = r.at("exp"), arNo = r.at("arno"), arDate = r.at("ardt"), qty = r.at("qty");
        while (r.next())
            out.openings.append({r.text(mfgName), r.rawText(batch), r.text(mfg), r.text(exp), r.rawText(arNo), r.whole(srnNo),
                                 r.date(srnDate), r.date(arDate), r.qty(qty)});
    }
    {
        QueryRows r(side,
                    QStringLiteral("SELECT Batch, Mfg, Exp, SRNNo, SRNDt, ARNo, ARDt, Assay, LodWat FROM plntstock WHERE ItmCD = ? "
                                   "ORDER BY DepCD"),
                    {textParam(code)});
        // insert replaces an earlier entry, so for a lot held at several sites the last DepCD in
        // the order supplies the assay.
        while (r.next())
            out.assays.insert(lotKey(r.rawText(0), r.text(1), r.text(2), r.whole(3), r.date(4), r.rawText(5), r.date(6)),
                              assayText(r, 7, 8));
    }
    {
        QueryRows r(side,
                    QStringLiteral("SELECT arno, arretestdt FROM testreqgen WHERE ItmCD = ? AND arno IS NOT NULL ORDER BY AcYr, reqno"),
                    {textParam(code)});
        while (r.next()) {
            const QString arNo = r.rawText(0);
            // Here the first row wins: the earliest request by year and number gives the re-test
            // date, even if that date is empty.
            if (!out.retests.contains(arNo))
                out.retests.insert(arNo, r.date(1));
        }
    }
    QueryRows r(side,
                QStringLiteral("SELECT M.DepCD, M.DivCD, M.AcYr, M.billtype, M.VRNo, M.BillNo, M.BillDt, M.EBillNo, M.EBillDt, "
                               "D.Batch FROM PurMPlnt M JOIN PurDPlnt D ON D.billtype = M.billtype AND D.AcYr = M.AcYr "
                               "AND D.DivCD = M.DivCD AND D.TrnType = M.TrnType AND D.DepCD = M.DepCD AND D.VRNo = M.VRNo "
                               "WHERE D.ItmCD = ?"),
                {textParam(code)});
    while (r.next()) {
        // One of the two may be empty. With a bill only, number 77 of 5 March 2024, the cell is
        // the dashes and below them 77[05/03/24]; with neither, the dashes still stand.
        const QString challan = bothDates(r.text(5), r.date(6));
        const QString bill = bothDates(r.text(7), r.date(8));
        out.bills.insert(documentKey(r.text(0), r.text(1), r.whole(2), r.text(3), r.whole(4), r.rawText(9)),
                         (challan.isEmpty() ? QString() : challan + QLatin1Char('\n')) + kDashes18 + QLatin1Char('\n') + bill);
    }
}

} // namespace

static LedgerResult productLedgerRead(Db& db, const LedgerRequest& q, const std::function<void()>& eachLine)
{
    // Before anything is read. The lines then come in two parts, the lots' openings and the
    // period's movements, under one serial count and one running balance.
    checkCode(q);
    const QString code = q.itemCode.trimmed();
    const MovementFilter mf{.itemCode = code};
    const Filter f = filterOf(q);
    Running run;

    // The opening of each lot and the look-ups: beside this connection on a server, while this one
    // reads the period's movements.
    const MovementSql opening = ledgerOpenings(q, mf, f);
    // Declared before `aside`, whose function refers to it, so that it is destroyed after it. The
    // references below are only names for its parts and are empty until the side read has filled
    // them.
    LedgerLookups lookups;
    const QList<LotOpening>& openings = lookups.openings;
    const QHash<QString, QString>& assays = lookups.assays;
    const QHash<QString, QDate>& retests = lookups.retests;
    const QHash<QString, QString>& bills = lookups.bills;
    ReadAside aside(db, [&](Db& side) { readLookups(side, code, opening, lookups); });

    aside.waitIfHere();
    const MovementSql period = ledgerPeriod(q, mf, f);
    QueryRows r(db, period.sql, period.params);
    const MoveColumns c(r);
    // From here on the look-ups are complete; none may be read above this line.
    aside.wait();

    QList<LedgerLine> lines;
    int serial = 1;
    // One opening line per lot whose opening is not 0; the opening is their sum (a lot whose
    // movements before the period cancel out adds nothing to it).
    {
        // In thousandths, so that the sum is the sum of the rounded rows whatever their order.
        qint64 total = 0;
        for (const LotOpening& o : openings) {
            LedgerLine l;
            l.cells = QStringList(kLedgerColumns, QString());
            // Whole thousandths add exactly: 0.1 and 0.2 become 100 and 200 and give 300, where
            // the doubles would give slightly more than 0.3.
            total += std::llround(o.qty * 1000);
            l.cells[0] = QString::number(serial++);
            // An opening has no document behind it, so its document cells show 0 and its link
            // stays unset.
            l.cells[2] = l.cells[3] = l.cells[4] = QStringLiteral("0");
            l.cells[5] = QStringLiteral("OP");
            l.cells[7] = o.mfgName;
            l.cells[8] = o.batch;
            l.cells[14] = assays.value(lotKey(o.batch, o.mfg, o.exp, o.srnNo, o.srnDate, o.arNo, o.arDate));
            l.cells[15] = QString::number(o.srnNo);
            l.cells[16] = o.arNo;
            l.cells[17] = shortDate(o.arDate);
            l.cells[22] = qtyText(o.qty);
            // The first lot starts from 0. The test works because the line is appended only at the
            // end of the loop.
            run.closing = roundQty((lines.isEmpty() ? 0 : run.closing) + o.qty);
            l.cells[25] = qtyText(run.closing);
            l.cells[26] = shortDate(retests.value(o.arNo));
            lines << l;
        }
        // openWith overwrites run.closing, so the balance last printed is put back afterwards.
        // With previousKind set to OP, balance() lets the first movement open with that balance,
        // and a further OP row adds to it instead of starting again from 0.
        const double closing = run.closing;
        openWith(run, roundQty(double(total) / 1000));
        if (!lines.isEmpty()) {
            run.closing = closing;
            run.previousKind = QStringLiteral("OP");
        }
    }

    while (r.next()) {
        LedgerLine l;
        l.cells = QStringList(kLedgerColumns, QString());
        // Set before the cells, since the document number, the type and the key of the bills are
        // taken from it.
        l.link = linkOf(r, c);
        const QString kind = r.text(c.gnm);
        l.cells[0] = QString::number(serial++);
        l.cells[3] = QString::number(l.link.number);
        l.cells[4] = QString::number(l.link.trnType);
        l.cells[5] = kind;
        // A missing receipt number stays blank instead of showing as 0.
        l.cells[15] = r.isNull(c.srnNo) ? QString() : QString::number(r.whole(c.srnNo));
        l.cells[16] = r.rawText(c.arNo);
        // A kind outside both groups may still be known to movementKind; `k` is null for one that
        // is not, and such a row gets just the common cells and an unchanged balance.
        const bool receipt = kind == QLatin1String("IN") || kind == QLatin1String("TS") || kind == QLatin1String("GR");
        const bool returned = kind == QLatin1String("RN");
        const MovementKind* k = movementKind(kind);
        if (receipt || returned) {
            l.cells[8] = r.rawText(c.batch);
            l.cells[9] = r.text(c.mfg);
            l.cells[10] = r.text(c.exp);
            l.cells[11] = fixed(0, 2);
            l.cells[14] = assayText(r, c.assay, c.lodWat);
            l.cells[20] = r.text(c.batchNo);
        }
        if (receipt) {
            l.cells[1] = shortDate(r.date(c.srnDate)) + QStringLiteral("\n---------\n") + shortDate(r.date(c.arDate));
            // Needs cell 8, filled in the block above with the raw batch, the form readLookups
            // used for its keys. A document without an entry gives an empty cell.
            l.cells[2] = bills.value(
                documentKey(l.link.site, l.link.division, l.link.year, l.link.billType, l.link.number, l.cells[8]));
            l.cells[6] = r.text(c.account);
            l.cells[7] = r.text(c.fullName) + QLatin1Char('\n') + kDashes18 + QLatin1Char('\n') + r.text(c.mfgName);
            l.cells[12] = qtyText(r.qty(c.qty) * r.number(c.crQty));
            l.cells[13] = qtyText(r.qty(c.sQty));
            l.cells[26] = shortDate(retests.value(l.cells[16]));
        } else if (returned) {
            l.cells[1] = shortDate(r.date(c.date));
        } else if (kind == QLatin1String("OP")) {
            l.cells[7] = r.text(c.mfgName);
            l.cells[14] = assayText(r, c.assay, c.lodWat);
        } else if (k) {
            // The date's place shows the direction: material coming back has it in the receipt
            // column, an issue in column 17.
            if (k->sign > 0) {
                l.cells[1] = shortDate(r.date(c.date));
                l.cells[2] = QStringLiteral("Material return from production");
            } else {
                l.cells[17] = shortDate(r.date(c.date));
            }
            l.cells[18] = r.text(c.product);
            l.cells[19] = r.text(c.productName);
            l.cells[20] = r.text(c.batchNo);
            l.cells[21] = qtyText(r.qty(c.batchSize));
        }
        // Runs for each row whatever its kind and in reading order, as the next line's opening
        // depends on it.
        balance(l, kind, k, r.qty(c.qty), r.qty(c.netQty), run, 22, 23, 24, 25);
        lines << l;
        // An empty std::function would throw when called. The opening lines do not report here.
        if (eachLine)
            eachLine();
    }
    return finish(lines, run, kLedgerColumns, 22);
}

// Read at one moment of the catalog, on both connections it reads on.
LedgerResult BuildProductLedger(Db& db, const LedgerRequest& q, const std::function<void()>& eachLine)
{
    return ReadMoment::read(db, [&] { return productLedgerRead(db, q, eachLine); });
}

static LedgerResult binCardRead(Db& db, const LedgerRequest& q, const std::function<void()>& eachLine)
{
    // Unlike the ledger, the bin card has no line per lot for the opening: it reads one sum and
    // the first movement opens with it.
    checkCode(q);
    const QString code = q.itemCode.trimmed();
    const MovementFilter mf{.itemCode = code};
    const Filter f = filterOf(q);
    Running run;
    // The opening: beside this connection on a server, while this one reads the period's movements.
    double opening = 0;
    const MovementSql openingSql = OP_PlntPLdj_Sums(q.from, q.yearCode, mf);
    // Writes to the local `opening`, which therefore has to be declared first and read only after
    // wait().
    ReadAside aside(db, [&](Db& side) { opening = sumMovements(side, openingSql, f.where, f.params); });

    QList<LedgerLine> lines;
    int serial = 1;
    aside.waitIfHere();
    const MovementSql period = binCardPeriod(q, mf, f);
    QueryRows r(db, period.sql, period.params);
    const MoveColumns c(r);
    // Only the bin card's statement has this column, so it is not among MoveColumns.
    const int accountName = r.at("laccount");
    aside.wait();
    // Must come after wait(), which is when `opening` holds its value.
    openWith(run, opening);
    while (r.next()) {
        LedgerLine l;
        l.cells = QStringList(kBinCardColumns, QString());
        l.link = linkOf(r, c);
        const QString kind = r.text(c.gnm);
        const MovementKind* k = movementKind(kind);
        l.cells[0] = QString::number(serial++);
        l.cells[1] = l.cells[2] = QString::number(l.link.number);
        l.cells[3] = QString::number(l.link.trnType);
        l.cells[4] = kind;
        l.cells[15] = r.rawText(c.arNo);
        l.cells[16] = shortDate(r.date(c.date));
        // RN counts as a receipt here and gets the account cells too; the ledger treats it
        // separately.
        const bool receipt = kind == QLatin1String("IN") || kind == QLatin1String("TS") || kind == QLatin1String("GR")
                             || kind == QLatin1String("RN");
        // The same three kinds for which binCardPeriod looks up an account; the two lists must
        // stay in step. Receipt 12 of 5 March 2024 gives 12 Dt:05/03/24, with the account name on
        // a second line if one was found.
        if (kind == QLatin1String("IN") || kind == QLatin1String("TS") || kind == QLatin1String("RT")) {
            const int srnNo = r.whole(c.srnNo);
            const QDate srnDate = r.date(c.srnDate);
            const QString srn = QString::number(srnNo) + QStringLiteral(" Dt:") + shortDate(srnDate);
            l.cells[14] = r.isNull(accountName) ? srn : srn + QLatin1Char('\n') + r.text(accountName);
        }
        if (receipt) {
            l.cells[5] = r.text(c.account);
            l.cells[6] = r.text(c.fullName);
            l.cells[7] = r.rawText(c.batch);
            l.cells[8] = r.text(c.mfg);
            l.cells[9] = r.text(c.exp);
            l.cells[10] = fixed(0, 2);
            l.cells[11] = qtyText(r.qty(c.qty) * r.number(c.crQty));
            l.cells[12] = qtyText(r.qty(c.sQty));
            l.cells[13] = assayText(r, c.assay, c.lodWat);
            l.cells[19] = r.text(c.batchNo);
        } else if (kind == QLatin1String("OP")) {
            l.cells[6] = r.text(c.mfgName);
            l.cells[13] = assayText(r, c.assay, c.lodWat);
        } else if (k) {
            l.cells[17] = r.text(c.product);
            l.cells[18] = r.text(c.productName);
            l.cells[19] = r.text(c.batchNo);
            l.cells[20] = qtyText(r.qty(c.batchSize));
        }
        // The balance columns stand one place further left than in the ledger.
        balance(l, kind, k, r.qty(c.qty), r.qty(c.netQty), run, 21, 22, 23, 24);
        lines << l;
        if (eachLine)
            eachLine();
    }
    return finish(lines, run, kBinCardColumns, 21);
}

namespace {
// A Show's request for a code no material has: its statements read nothing.
LedgerRequest forNothing(const LedgerRequest& request)
{
    // Period, year and lot are kept, so the statements are built along the same branches as the
    // real Show's; only the material's code differs.
    LedgerRequest q = request;
    q.itemCode = codeNoneHas();
    return q;
}
} // namespace

std::function<void(Db&)> ledgerReaderWarmUp(bool binCard, const LedgerRequest& request)
{
    // The returned function holds its statement and filter by value and can run after this call
    // has ended. It makes the reads a Show leaves to its side connection and discards what they
    // return.
    const LedgerRequest q = forNothing(request);
    const MovementFilter mf{.itemCode = q.itemCode};
    const Filter f = filterOf(q);
    if (binCard)
        return [opening = OP_PlntPLdj_Sums(q.from, q.yearCode, mf), f](Db& side) { sumMovements(side, opening, f.where, f.params); };
    return [opening = ledgerOpenings(q, mf, f), code = q.itemCode](Db& side) {
        LedgerLookups none;
        readLookups(side, code, opening, none);
    };
}

void planLedgerShowAhead(Db& db, bool binCard, const LedgerRequest& request)
{
    const LedgerRequest q = forNothing(request);
    const MovementFilter mf{.itemCode = q.itemCode};
    const Filter f = filterOf(q);
    // Built by the same functions as the Show's main statement, so the text planned is the text
    // that will be run; a change to either builder carries over by itself.
    const MovementSql period = binCard ? binCardPeriod(q, mf, f) : ledgerPeriod(q, mf, f);
    db.planAhead(period.sql, period.params);
}

// Read at one moment of the catalog, on both connections it reads on.
LedgerResult BuildBinCard(Db& db, const LedgerRequest& q, const std::function<void()>& eachLine)
{
    return ReadMoment::read(db, [&] { return binCardRead(db, q, eachLine); });
}

} // namespace tarex
