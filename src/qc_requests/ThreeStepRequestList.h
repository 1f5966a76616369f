#pragma once
#include "qc_requests/ThreeStepRequestStore.h"

#include <QAbstractTableModel>
#include <QList>

namespace tarex {

// The 43-column list of the three-step test request form, over the records of the rows shown. The
// last row is always empty. Cells are only shown: a pick reads the record, never a cell's text.
class ThreeStepRequestList : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 43;

    struct Column {
        QString heading;
        int widthTwips = 0; // 0: hidden
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    };
    // The columns in order, with the reference columns (3, 4) and the A.R. columns (7, 8) shown or
    // hidden as the plan says.
    static QList<Column> columns(const StepListPlan& plan);

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const QList<ThreeStepRequestRow>& rows);
    void clearRows() { setRows({}); }
    const QList<ThreeStepRequestRow>& rows() const { return m_rows; }
    bool isDataRow(int row) const { return row >= 0 && row < m_rows.size(); }
    const ThreeStepRequestRow& at(int row) const { return m_rows.at(row); }

    // The text a cell shows (row from 0; the empty row shows nothing).
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()) + 1; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<ThreeStepRequestRow> m_rows;
};

} // namespace tarex
