#pragma once
#include "receipt/ReceiptLookups.h"

#include <QList>
#include <QPointer>
#include <QTableWidget>
#include <functional>

namespace tarex {

// The lot picker of a receipt line: the stock lots of the material in a grid with a caption row
// (manufacturer, batch, months, rate, third party, receipt note, A.R. number and date, assay,
// LOD/water, extra) and one empty row at the end. It floats over the screen under its batch box;
// Enter on a lot takes it, Escape gives up, and the cursor leaving it (for anything but its batch
// box) hides it.
class LotPicker : public QTableWidget {
    Q_OBJECT
public:
    LotPicker(const QString& objectName, QWidget* form);

    // The box the picker serves: it is placed under it, and the cursor may stay in it while the
    // picker shows (typing a batch).
    void setBatchBox(QWidget* box) { m_box = box; }

    // Lays the picker out afresh with these lots; shown in front when there is at least one, hidden
    // otherwise. Returns the number of lots.
    int showLots(const QList<StockLot>& lots);
    // The cursor on the first lot with the whole row selected (when a lot is shown).
    void enter();
    int lotCount() const { return m_lots.size(); }
    StockLot lotAt(int row) const { return m_lots.value(row); }
    // Enter on the current row: false on the empty last row.
    bool takeCurrent();

    std::function<void(const StockLot&)> onTaken; // the picker is already hidden
    std::function<void()> onEscape;               // the picker is already hidden

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    QList<StockLot> m_lots;
    QPointer<QWidget> m_box;
};

} // namespace tarex
