#include "reports/ProductLedger.h"
#include "frame/DateBox.h"     // dateParam
#include "frame/ListHelpers.h" // textParam
#include "catalog/Session.h"     // formatDate
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "reports/LotStockRecalc.h" // kSelectProductMessage
#include "reports/StockMovements.h"

#include <QHash>

namespace tarex {

namespace {

const QString kDashes18 = QStringLiteral("------------------");
const QString kNoDate = QStringLiteral("01/01/1901");

QString qtyText(double v) { return fixed(roundQty(v), 3); }
QString shortDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QString(); }
QString padded(const QString& s, int width) { return s.left(width).leftJustified(width, QLatin1Char(' ')); }

// The lot filter of a build: the material, and for "BatchWise" the lot's batch, expiry month, A.R.
// number and date and receipt note (manufacturer, month of make, site and rate are not part of it).
struct Filter {
    QString where;
    QVariantList params;
};
Filter filterOf(const LedgerRequest& q)
{
    Filter f;
    if (!q.lot)
        return f;
    const LedgerLot& l = *q.lot;
    f.where = QStringLiteral("COALESCE(Batch, '') = ? AND COALESCE(Exp, '') = ? AND COALESCE(ARNo, '') = ? AND ARDt = ? "
                             "AND SRNNo = ? AND SRNDt = ?");
    f.params << textParam(l.batch) << textParam(l.exp) << textParam(l.arNo) << dateParam(l.arDate) << l.srnNo
             << dateParam(l.srnDate);
    return f;
}

QString assayText(const RowReader& r)
{
    auto part = [&](const char* c) { return r.isNull(c) ? QString() : fixedTrimmed(r.number(c), 0, 2); };
    return part("assay") + QLatin1Char('/') + part("lodwat");
}

DocumentLink linkOf(const RowReader& r)
{
    return {r.whole("trntype"), r.text("depcd"), r.text("divcd"), r.text("billtype"), r.whole("acyr"), r.whole("vrno")};
}

// The running figures of one build.
struct Running {
    double opening = 0, carried = 0, closing = 0, in = 0, out = 0;
    QString previousKind;
};

void checkCode(const LedgerRequest& q)
{
    if (q.itemCode.trimmed().isEmpty())
        throw DbError(kSelectProductMessage);
}

// The movements of the period and the opening total, the same lot filter on both.
QList<QVariantMap> periodMovements(Db& db, const LedgerRequest& q, const MovementFilter& mf, const Filter& f,
                                   const QString& order, Running& run)
{
    run.opening = sumMovements(db, OP_PlntPLdj_New(q.from, q.yearCode, mf), f.where, f.params);
    run.carried = run.closing = run.opening;
    return selectMovements(db, CL_PlntPLdj_New(q.from, q.to, q.yearCode, mf),
                           (f.where.isEmpty() ? QString() : QStringLiteral("WHERE ") + f.where) + QStringLiteral(" ORDER BY ") + order,
                           f.params);
}

// The balance columns of a movement line: opening, in, out, balance.
void balance(LedgerLine& line, const RowReader& r, Running& run, int openCol, int inCol, int outCol, int balCol)
{
    const QString kind = r.text("gnm");
    const MovementKind* k = movementKind(kind);
    if (kind == QLatin1String("OP")) {
        line.cells[openCol] = qtyText(r.qty("qty"));
        const double prev = run.previousKind.isEmpty() ? 0 : run.closing;
        run.closing = roundQty(prev + r.qty("qty"));
        line.cells[balCol] = qtyText(run.closing);
        run.previousKind = kind;
        return;
    }
    if (run.previousKind == QLatin1String("OP"))
        run.carried = run.closing;
    double in = 0, out = 0;
    if (k && k->sign > 0) {
        in = roundQty(r.qty("netqty"));
        line.cells[inCol] = qtyText(in);
        run.in = roundQty(run.in + in);
    } else if (k && k->sign < 0) {
        out = roundQty(-r.qty("netqty"));
        line.cells[outCol] = qtyText(out);
        run.out = roundQty(run.out + out);
    }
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
    t.cells[openCol] = qtyText(run.opening);
    t.cells[openCol + 1] = qtyText(run.in);
    t.cells[openCol + 2] = qtyText(run.out);
    t.cells[openCol + 3] = qtyText(run.closing);
    return t;
}

LedgerResult finish(QList<LedgerLine> lines, const Running& run, int columns, int openCol)
{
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
    return date.isValid() ? number + QLatin1Char('[') + shortDate(date) + QLatin1Char(']') : QString();
}

} // namespace

QString lotListEntry(const LedgerLot& l)
{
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
        l.entry = lotListEntry(l);
        out << l;
    }
    return out;
}

LedgerResult BuildProductLedger(Db& db, const LedgerRequest& q)
{
    checkCode(q);
    const QString code = q.itemCode.trimmed();
    const MovementFilter mf{.itemCode = code};
    const Filter f = filterOf(q);
    Running run;
    const QList<QVariantMap> moves =
        periodMovements(db, q, mf, f, QStringLiteral("VrDate, ORD, BatchNo, VrNo, Batch"), run);

    // The look-ups, read once for the material: its lots' assay, the re-test dates by A.R. number,
    // and the supplier's bills of its receipt lines.
    QHash<QString, QString> assays;
    auto lotKey = [](const RowReader& r) {
        return QStringList{r.rawText("batch"), r.text("mfg"), r.text("exp"), QString::number(r.whole("srnno")),
                           r.date("srndt").toString(Qt::ISODate), r.rawText("arno"), r.date("ardt").toString(Qt::ISODate)}
            .join(QChar(0x1f));
    };
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT Batch, Mfg, Exp, SRNNo, SRNDt, ARNo, ARDt, Assay, LodWat "
                                                       "FROM plntstock WHERE ItmCD = ? ORDER BY DepCD"),
                                        {textParam(code)})) {
        const RowReader r(m);
        assays.insert(lotKey(r), assayText(r));
    }
    QHash<QString, QDate> retests;
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT arno, arretestdt FROM testreqgen WHERE ItmCD = ? AND arno IS NOT NULL "
                                                       "ORDER BY AcYr, reqno"),
                                        {textParam(code)})) {
        const RowReader r(m);
        if (!retests.contains(r.rawText("arno")))
            retests.insert(r.rawText("arno"), r.date("arretestdt"));
    }
    QHash<QString, QString> bills;
    for (const QVariantMap& m : db.rows(
             QStringLiteral("SELECT M.DepCD, M.DivCD, M.AcYr, M.billtype, M.VRNo, M.BillNo, M.BillDt, M.EBillNo, M.EBillDt, D.Batch "
                            "FROM PurMPlnt M JOIN PurDPlnt D ON D.billtype = M.billtype AND D.AcYr = M.AcYr AND D.DivCD = M.DivCD "
                            "AND D.TrnType = M.TrnType AND D.DepCD = M.DepCD AND D.VRNo = M.VRNo WHERE D.ItmCD = ?"),
             {textParam(code)})) {
        const RowReader r(m);
        const QString challan = bothDates(r.text("billno"), r.date("billdt"));
        const QString bill = bothDates(r.text("ebillno"), r.date("ebilldt"));
        const QString key = QStringList{r.text("depcd"), r.text("divcd"), QString::number(r.whole("acyr")), r.text("billtype"),
                                        QString::number(r.whole("vrno")), r.rawText("batch")}
                                .join(QChar(0x1f));
        bills.insert(key, (challan.isEmpty() ? QString() : challan + QLatin1Char('\n')) + kDashes18 + QLatin1Char('\n') + bill);
    }

    QList<LedgerLine> lines;
    int serial = 1;
    // One opening line per lot whose opening is not 0.
    for (const QVariantMap& m : sumMovementsBy(db, OP_PlntPLdj_New(q.from, q.yearCode, mf),
                                               {QStringLiteral("ItmCD"), QStringLiteral("MfgCD"), QStringLiteral("MfgNM"),
                                                QStringLiteral("PartyCD"), QStringLiteral("PartyNM"), QStringLiteral("SRNNo"),
                                                QStringLiteral("SRNDt"), QStringLiteral("Batch"), QStringLiteral("Mfg"),
                                                QStringLiteral("Exp"), QStringLiteral("ARNo"), QStringLiteral("ARDt")},
                                               f.where, f.params)) {
        const RowReader r(m);
        LedgerLine l;
        l.cells = QStringList(kLedgerColumns, QString());
        l.cells[0] = QString::number(serial++);
        l.cells[2] = l.cells[3] = l.cells[4] = QStringLiteral("0");
        l.cells[5] = QStringLiteral("OP");
        l.cells[7] = r.text("mfgnm");
        l.cells[8] = r.rawText("batch");
        l.cells[14] = assays.value(lotKey(r));
        l.cells[15] = QString::number(r.whole("srnno"));
        l.cells[16] = r.rawText("arno");
        l.cells[17] = shortDate(r.date("ardt"));
        l.cells[22] = qtyText(r.qty("qty"));
        run.closing = roundQty((lines.isEmpty() ? 0 : run.closing) + r.qty("qty"));
        l.cells[25] = qtyText(run.closing);
        l.cells[26] = shortDate(retests.value(r.rawText("arno")));
        lines << l;
    }
    if (!lines.isEmpty())
        run.previousKind = QStringLiteral("OP");

    for (const QVariantMap& m : moves) {
        const RowReader r(m);
        LedgerLine l;
        l.cells = QStringList(kLedgerColumns, QString());
        l.link = linkOf(r);
        const QString kind = r.text("gnm");
        l.cells[0] = QString::number(serial++);
        l.cells[3] = QString::number(r.whole("vrno"));
        l.cells[4] = QString::number(r.whole("trntype"));
        l.cells[5] = kind;
        l.cells[15] = r.isNull("srnno") ? QString() : QString::number(r.whole("srnno"));
        l.cells[16] = r.rawText("arno");
        const bool receipt = kind == QLatin1String("IN") || kind == QLatin1String("TS") || kind == QLatin1String("GR");
        const bool returned = kind == QLatin1String("RN");
        const MovementKind* k = movementKind(kind);
        if (receipt || returned) {
            l.cells[8] = r.rawText("batch");
            l.cells[9] = r.text("mfg");
            l.cells[10] = r.text("exp");
            l.cells[11] = fixed(0, 2);
            l.cells[14] = assayText(r);
            l.cells[20] = r.text("batchno");
        }
        if (receipt) {
            l.cells[1] = shortDate(r.date("srndt")) + QStringLiteral("\n---------\n") + shortDate(r.date("ardt"));
            l.cells[2] = bills.value(QStringList{r.text("depcd"), r.text("divcd"), QString::number(r.whole("acyr")),
                                                 r.text("billtype"), QString::number(r.whole("vrno")), r.rawText("batch")}
                                         .join(QChar(0x1f)));
            l.cells[6] = r.text("accode");
            l.cells[7] = r.text("fullname") + QLatin1Char('\n') + kDashes18 + QLatin1Char('\n') + r.text("mfgnm");
            l.cells[12] = qtyText(r.qty("qty") * r.number("crqty"));
            l.cells[13] = qtyText(r.qty("sqty"));
            l.cells[26] = shortDate(retests.value(r.rawText("arno")));
        } else if (returned) {
            l.cells[1] = shortDate(r.date("vrdate"));
        } else if (kind == QLatin1String("OP")) {
            l.cells[7] = r.text("mfgnm");
            l.cells[14] = assayText(r);
        } else if (k) {
            if (k->sign > 0) {
                l.cells[1] = shortDate(r.date("vrdate"));
                l.cells[2] = QStringLiteral("Material return from production");
            } else {
                l.cells[17] = shortDate(r.date("vrdate"));
            }
            l.cells[18] = r.text("fitmcd");
            l.cells[19] = r.text("itmnm");
            l.cells[20] = r.text("batchno");
            l.cells[21] = qtyText(r.qty("batchsize"));
        }
        balance(l, r, run, 22, 23, 24, 25);
        lines << l;
    }
    return finish(lines, run, kLedgerColumns, 22);
}

LedgerResult BuildBinCard(Db& db, const LedgerRequest& q)
{
    checkCode(q);
    const QString code = q.itemCode.trimmed();
    const MovementFilter mf{.itemCode = code};
    const Filter f = filterOf(q);
    Running run;
    const QList<QVariantMap> moves = periodMovements(db, q, mf, f, QStringLiteral("VrDate, ORD, VrNo, Batch"), run);

    // The account names of the material's receipt references, read once.
    QHash<QString, QString> accounts;
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT I.VRNo, I.VrDate, I.Batch, A.Name FROM invref I JOIN MstAc A "
                                                       "ON A.Accode = I.Accode WHERE I.ItmCD = ?"),
                                        {textParam(code)})) {
        const RowReader r(m);
        const QString key = QStringList{QString::number(r.whole("vrno")), r.date("vrdate").toString(Qt::ISODate), r.rawText("batch")}
                                .join(QChar(0x1f));
        if (!accounts.contains(key))
            accounts.insert(key, r.text("name"));
    }

    QList<LedgerLine> lines;
    int serial = 1;
    for (const QVariantMap& m : moves) {
        const RowReader r(m);
        LedgerLine l;
        l.cells = QStringList(kBinCardColumns, QString());
        l.link = linkOf(r);
        const QString kind = r.text("gnm");
        const MovementKind* k = movementKind(kind);
        l.cells[0] = QString::number(serial++);
        l.cells[1] = l.cells[2] = QString::number(r.whole("vrno"));
        l.cells[3] = QString::number(r.whole("trntype"));
        l.cells[4] = kind;
        l.cells[15] = r.rawText("arno");
        l.cells[16] = shortDate(r.date("vrdate"));
        const bool receipt = kind == QLatin1String("IN") || kind == QLatin1String("TS") || kind == QLatin1String("GR")
                             || kind == QLatin1String("RN");
        if (kind == QLatin1String("IN") || kind == QLatin1String("TS") || kind == QLatin1String("RT")) {
            const QString srn = QString::number(r.whole("srnno")) + QStringLiteral(" Dt:") + shortDate(r.date("srndt"));
            const QString key = QStringList{QString::number(r.whole("srnno")), r.date("srndt").toString(Qt::ISODate), r.rawText("batch")}
                                    .join(QChar(0x1f));
            l.cells[14] = accounts.contains(key) ? srn + QLatin1Char('\n') + accounts.value(key) : srn;
        }
        if (receipt) {
            l.cells[5] = r.text("accode");
            l.cells[6] = r.text("fullname");
            l.cells[7] = r.rawText("batch");
            l.cells[8] = r.text("mfg");
            l.cells[9] = r.text("exp");
            l.cells[10] = fixed(0, 2);
            l.cells[11] = qtyText(r.qty("qty") * r.number("crqty"));
            l.cells[12] = qtyText(r.qty("sqty"));
            l.cells[13] = assayText(r);
            l.cells[19] = r.text("batchno");
        } else if (kind == QLatin1String("OP")) {
            l.cells[6] = r.text("mfgnm");
            l.cells[13] = assayText(r);
        } else if (k) {
            l.cells[17] = r.text("fitmcd");
            l.cells[18] = r.text("itmnm");
            l.cells[19] = r.text("batchno");
            l.cells[20] = qtyText(r.qty("batchsize"));
        }
        balance(l, r, run, 21, 22, 23, 24);
        lines << l;
    }
    return finish(lines, run, kBinCardColumns, 21);
}

} // namespace tarex
