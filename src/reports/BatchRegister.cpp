/*
 * Merges the issue and return lines that two views hold for production batches into one flat list
 * of text rows. The issues drive the walk: a change of batch key closes one batch with its returns
 * and opens the next heading, so the sort order and the key have to agree. Returns wait in a hash
 * by that key and are taken out once listed; what is left at the end belongs to batches without
 * issues. The total is summed from the amounts as written in the cells, and the same rows later
 * tell which record a line stands for. Two lookups supply products and their batch numbers to
 * choose from.
 */
#include "reports/BatchRegister.h"
#include "frame/ListHelpers.h" // textParam
#include "catalog/Session.h"     // formatDate
#include "platform/Columns.h"
#include "platform/Numbers.h"

#include <QHash>

namespace tarex {

namespace {

const QString kQtyPicture = QStringLiteral("###0.##0");
const QString kAmountPicture = QStringLiteral("###0.#0");
const QString kTotalPicture = QStringLiteral("####0.#0");

// A batch's heading columns: the lines of a batch match it on all of them.
const QString kHeadingColumns = QStringLiteral("FItmCD, FullName, BatchNo, BatchSize, FExpDt, FMfgDt");
// Sorts on the same five columns that batchKey joins, so the lines of a batch come together. If
// the two drift apart, one batch could get several headings, with all its returns under the first.
const QString kHeadingOrder = QStringLiteral("BatchNo, FItmCD, BatchSize, FMfgDt, FExpDt");
// The lot columns of a grouped line.
const QString kGroupColumns = QStringLiteral("ItmCD, ItmNM, Batch, Exp, Mfg, ARNo, ARDt, SRNNo, SRNDt, SName");

// The size is written with three decimals, so that equal sizes give equal text. The 0x1f separator
// keeps neighbouring values apart: without it "AB" and "C" would give the same key as "A" and
// "BC".
QString batchKey(const RowReader& r)
{
    return QStringList{r.rawText("fitmcd"), r.rawText("batchno"), fixed(r.qty("batchsize"), 3), r.rawText("fexpdt"),
                       r.rawText("fmfgdt")}
        .join(QChar(0x1f));
}

// The lines of one view for the batch (or every batch), with the heading columns, in heading order
// and then the line order of the mode.
QList<QVariantMap> readLines(Db& db, const QString& view, const BatchRegisterRequest& q)
{
    const QString batch = q.batchNo.trimmed();
    // The condition and its parameter are left out together, as the number of placeholders must
    // match the list.
    const QString where = batch.isEmpty() ? QString() : QStringLiteral(" WHERE BatchNo = ?");
    const QVariantList params = batch.isEmpty() ? QVariantList{} : QVariantList{textParam(batch)};
    QString sql;
    // The grouped amount sums each line's own quantity times rate, while the rate shown is the
    // highest. Issues of 2 at 10 and 3 at 12 give quantity 5, rate 12 and amount 56, not 60.
    if (q.grouped)
        sql = QStringLiteral("SELECT %1, %2, MAX(Rate) AS Rate, SUM(Qty) AS Qty, SUM(Qty * Rate) AS Amt FROM %3%4 "
                             "GROUP BY %1, %2 ORDER BY %5, SUBSTR(ItmCD, 1, 2) DESC, ItmCD, Batch, Exp, Mfg, ARNo, ARDt, "
                             "SRNNo, SRNDt, SName")
                  .arg(kHeadingColumns, kGroupColumns, view, where, kHeadingOrder);
    else
        sql = QStringLiteral("SELECT V.*, Qty * Rate AS Amt FROM %1 V%2 ORDER BY %3, VRDate, VrNo, DivCD, BillType, AcYr, "
                             "DepCD, SR")
                  .arg(view, where, kHeadingOrder);
    return db.rows(sql, params);
}

QString headingText(const RowReader& r)
{
    return r.rawText("fullname") + QLatin1Char('\n') + QStringLiteral("Batch No. : ") + r.rawText("batchno") +
           QStringLiteral(" [MfgDt-") + r.rawText("fmfgdt") + QStringLiteral("] [ExpDt-") + r.rawText("fexpdt") +
           QStringLiteral("]\nBatch Size : ") + (r.isNull("batchsize") ? QString() : fixedTrimmed(r.number("batchsize"), 0, 3));
}

// Cell positions are the grid's column numbers and must keep step with kColumns in the screen.
BatchRegisterRow lineRow(const RowReader& r, bool issue, bool grouped)
{
    BatchRegisterRow row;
    row.kind = issue ? BatchRowKind::Issue : BatchRowKind::Return;
    row.cells = QStringList(kBatchRegisterColumns, QString());
    QStringList& c = row.cells;
    c[0] = issue ? QStringLiteral("I") : QStringLiteral("R");
    // The grouped query selects none of these columns. Grouped lines therefore keep blank voucher
    // cells and link number 0, which is what makes batchRecordOf turn them down.
    if (!grouped) {
        c[1] = r.text("divcd");
        c[2] = r.isNull("acyr") ? QString() : QString::number(r.whole("acyr"));
        c[3] = r.text("billtype");
        c[4] = issue ? r.text("head") : QString();
        c[5] = QString::number(r.whole("vrno"));
        c[6] = formatDate(r.date("vrdate"));
        row.link = {r.text("divcd"), r.text("billtype"), r.whole("acyr"), r.whole("vrno")};
    }
    c[8] = r.text("itmnm");
    c[9] = r.rawText("batch");
    c[10] = r.text("exp");
    c[11] = r.text("mfg");
    c[12] = pictureNumber(r.number("qty"), kQtyPicture);
    c[13] = pictureNumber(r.number("rate"), kQtyPicture);
    c[14] = pictureNumber(r.number("amt"), kAmountPicture);
    c[15] = r.rawText("arno");
    c[16] = formatDate(r.date("ardt"));
    c[17] = r.isNull("srnno") ? QString() : QString::number(r.whole("srnno"));
    c[18] = formatDate(r.date("srndt"));
    c[19] = r.text("sname");
    return row;
}

} // namespace

BatchRegister BuildBatchRegister(Db& db, const BatchRegisterRequest& q, const std::function<void()>& tick)
{
    const QList<QVariantMap> issues = readLines(db, QStringLiteral("PlntSLRegSView"), q);
    const QList<QVariantMap> returns = readLines(db, QStringLiteral("PlntSRRegSView"), q);

    // Each batch's returns, listed under it after its issues.
    QHash<QString, QList<const QVariantMap*>> returnsOf;
    // The hash keeps pointers into `returns`, so that list must stay unchanged and alive until the
    // last row is written.
    for (const QVariantMap& m : returns)
        returnsOf[batchKey(RowReader(m))] << &m;

    BatchRegister out;
    out.grouped = q.grouped;
    double total = 0;
    // The amount is read back from its cell, so the total agrees with the column as displayed: two
    // issues of 1.004 show 1.00 each and add up to 2.00, not 2.01.
    auto add = [&](BatchRegisterRow row) {
        if (row.kind == BatchRowKind::Issue || row.kind == BatchRowKind::Return) {
            const double shown = roundAmount(leadingNumber(row.cells[kBatchAmountColumn]));
            total = roundAmount(total + (row.kind == BatchRowKind::Issue ? shown : -shown));
        }
        out.rows << std::move(row);
        if (tick)
            tick();
    };
    auto heading = [&](const RowReader& r) {
        BatchRegisterRow h;
        h.kind = BatchRowKind::Heading;
        h.cells = QStringList(kBatchRegisterColumns, QString());
        h.cells[7] = r.text("fitmcd");
        h.cells[kBatchDetailsColumn] = headingText(r);
        add(h);
    };
    // take() removes the batch from the hash, so its returns are listed once; a batch without
    // returns yields an empty list and adds nothing.
    auto addReturns = [&](const QString& key) {
        for (const QVariantMap* m : returnsOf.take(key))
            add(lineRow(RowReader(*m), false, q.grouped));
    };

    QString current;
    // Marks that a heading has been written, as an empty `current` alone could not tell the first
    // line from a later one.
    bool any = false;
    for (const QVariantMap& m : issues) {
        const RowReader r(m);
        const QString key = batchKey(r);
        if (!any || key != current) {
            if (any)
                addReturns(current);
            heading(r);
            current = key;
            any = true;
        }
        add(lineRow(r, true, q.grouped));
    }
    // No further line follows to close the last batch, so its returns are added here.
    if (any)
        addReturns(current);
    // Returns of a batch without issue lines (its issues were all taken back to nothing) keep their
    // own heading, in the order of the view.
    for (const QVariantMap& m : returns) {
        const RowReader r(m);
        const QString key = batchKey(r);
        // Skips batches already served above, and the second and later returns of a batch whose
        // first line has just listed them all.
        if (!returnsOf.contains(key))
            continue;
        heading(r);
        addReturns(key);
    }

    BatchRegisterRow blank;
    blank.cells = QStringList(kBatchRegisterColumns, QString());
    // Added straight to the rows, not through add(), so neither this row nor the total causes a
    // tick.
    out.rows << blank;
    BatchRegisterRow t;
    t.kind = BatchRowKind::Total;
    t.cells = QStringList(kBatchRegisterColumns, QString());
    t.cells[kBatchDetailsColumn] = QStringLiteral("Total");
    t.cells[kBatchAmountColumn] = pictureNumber(total, kTotalPicture);
    out.rows << t;
    out.total = total;
    return out;
}

std::optional<BatchRecordLink> batchRecordOf(const BatchRegisterRow& row)
{
    // The size is tested first, which keeps the voucher and mark cells within range for a row with
    // no or few cells.
    if (row.cells.size() <= kBatchVoucherColumn || row.cells[kBatchVoucherColumn].trimmed().isEmpty())
        return std::nullopt;
    if (row.cells[kBatchMarkColumn] != QLatin1String("I") || row.link.number == 0)
        return std::nullopt;
    return row.link;
}

QList<QVariantMap> finishedProducts(Db& db, bool byName)
{
    return db.rows(QStringLiteral("SELECT ItmCD AS itmcd, ItmNM AS itmnm FROM MstItem WHERE Mode = 'FG' ORDER BY ") +
                   (byName ? QStringLiteral("ItmNM, ItmCD") : QStringLiteral("ItmCD")));
}

std::optional<ProductBatches> FillBatchNumbers(Db& db, const QString& productCode)
{
    const QString code = productCode.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    // The join needs a batch record header, so an unknown code and a product without batches both
    // come back empty. Grouping lists a batch number once even when several headers carry it.
    const QList<QVariantMap> rows =
        db.rows(QStringLiteral("SELECT B.FItmCD AS fitmcd, I.ItmNM AS fitmnm, B.BatchNo AS batchno FROM MstItem I "
                               "JOIN SaleMPlnt B ON B.FItmCD = I.ItmCD WHERE I.ItmCD = ? "
                               "GROUP BY B.FItmCD, I.ItmNM, B.BatchNo ORDER BY B.BatchNo"),
                {textParam(code)});
    if (rows.isEmpty())
        return std::nullopt;
    ProductBatches out;
    const RowReader first(rows.first());
    out.code = first.text("fitmcd");
    out.name = first.text("fitmnm");
    for (const QVariantMap& m : rows)
        out.batches << RowReader(m).rawText("batchno");
    return out;
}

} // namespace tarex
