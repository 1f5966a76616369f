/*
 * Feeds a table view from a list of request records. columns() gives each position its heading,
 * width and alignment, and cellText() gives the text for the same position, so a column moved in
 * one must be moved in the other. setRows() swaps the whole list at once, after which the view
 * asks data() and headerData() for what to draw. Only the widths follow the plan of the list being
 * shown.
 */
#include "qc_requests/ThreeStepRequestList.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"

namespace tarex {

namespace {

QString dateText(const QDate& d) { return d.isValid() ? formatDate(d) : QString(); }
QString quantity(double v) { return fixedTrimmed(v, 1, 3); } // "####0.##0"
QString result(double v) { return fixedTrimmed(v, 1, 2); }   // "##0.#0"
// A NULL code gives an empty cell; without the test a null integer variant would read as "0".
QString codeText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

} // namespace

QList<ThreeStepRequestList::Column> ThreeStepRequestList::columns(const StepListPlan& plan)
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
    // Positions not set below keep the Column defaults, no heading and width 0. Column 5, the
    // sample number, is therefore hidden although cellText() still fills it.
    QList<Column> c(kColumns);
    c[0] = {QStringLiteral("Sr."), 300, right};
    c[1] = {QStringLiteral("SRN.No."), 600, right};
    c[2] = {QStringLiteral("SRN.Dt."), 800, centre};
    // Columns are hidden by width and never removed, so the positions do not shift: without the
    // reference columns, 7 is still the A.R. number.
    c[3] = {QStringLiteral("Ref.No."), plan.referenceColumns ? 1000 : 0};
    c[4] = {QStringLiteral("Ref.Dt."), plan.referenceColumns ? 800 : 0, centre};
    c[7] = {QStringLiteral("AR.No."), plan.arColumns ? 600 : 0};
    c[8] = {QStringLiteral("AR.Dt."), plan.arColumns ? 800 : 0, centre};
    c[12] = {QStringLiteral("Name of Material"), 4000};
    c[18] = {QStringLiteral("Manufactured by"), 1500};
    c[19] = {QStringLiteral("Batch"), 1500};
    c[20] = {QStringLiteral("Mfg."), 650, centre};
    c[21] = {QStringLiteral("Exp."), 650, centre};
    c[22] = {QStringLiteral("Pur.Qty"), 1000, right};
    c[31] = {QStringLiteral("Remark"), 1500};
    // Columns 33 and 41 are visible but carry no heading; the bill type and the test type stand
    // under a blank header.
    c[33] = {QString(), 450, centre};
    c[36] = {QStringLiteral("Third Party Name"), 1500};
    c[41] = {QString(), 800, centre};
    return c;
}

void ThreeStepRequestList::setRows(const QList<ThreeStepRequestRow>& rows)
{
    // The row count changes with the records, so the swap has to sit between the two reset calls;
    // otherwise the view would keep indexes into the old list.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

QString ThreeStepRequestList::cellText(int row, int column) const
{
    // With 3 records rowCount() gives 4, and row 3 ends here; going on would read past the end of
    // m_rows.
    if (!isDataRow(row))
        return {};
    const ThreeStepRequestRow& r = m_rows.at(row);
    switch (column) {
    // The serial number is the position in the list, not a stored value: row 0 shows "1".
    case 0: return QString::number(row + 1);
    case 1: return r.srnNo;
    case 2: return dateText(r.srnDate);
    case 3: return r.refNo;
    case 4: return dateText(r.refDate);
    case 5: return r.sampleNo;
    case 6: return dateText(r.sampleDate);
    case 7: return r.arNo;
    case 8: return dateText(r.arDate);
    case 9: return r.supplierCode;
    case 10: return r.supplierName;
    case 11: return r.materialCode;
    case 12: return r.materialName;
    case 13: return r.pack;
    case 14: return quantity(r.packUnit);
    case 15: return r.outerPack;
    case 16: return quantity(r.outerUnit);
    case 17: return codeText(r.manufacturerCode);
    case 18: return r.manufacturerName;
    case 19: return r.batch;
    case 20: return r.mfg;
    case 21: return r.exp;
    case 22: return quantity(r.qty);
    case 23: return quantity(r.sampleQty);
    case 24: return r.toBeTestedFor;
    case 25: return r.sentBy;
    case 26: return r.qcRemark;
    case 27: return r.testedBy;
    case 28: return result(r.assay);
    case 29: return result(r.lodWat);
    case 30: return result(r.extra);
    case 31: return r.remark;
    case 32: return r.status;
    case 33: return r.billType;
    case 34: return QString::number(r.sourceKind());
    case 35: return codeText(r.thirdPartyCode);
    case 36: return r.thirdPartyName;
    case 37: return r.requestYear;
    case 38: return quantity(r.convRatio);
    case 39: return quantity(r.grRate);
    case 40: return quantity(r.rate);
    case 41: return r.testType;
    case 42: return QString::number(r.labelsRequired);
    }
    return {};
}

QVariant ThreeStepRequestList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        // Built on the first call and reused, since alignment is the same under every plan.
        static const QList<Column> layout = columns(StepListPlan{});
        return int(layout.at(index.column()).align);
    }
    return {};
}

QVariant ThreeStepRequestList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return {};
    // Headings do not depend on the two flags either, so one layout serves every list.
    static const QList<Column> layout = columns(StepListPlan{StepList::None, {}, true, true});
    return section >= 0 && section < kColumns ? layout.at(section).heading : QVariant();
}

} // namespace tarex
