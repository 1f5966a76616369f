/*
 * Shows a material's stock lots in a grid floating by the batch box and hands the chosen one to
 * the form. showLots() fills, places and shows the grid without selecting anything; enter() then
 * moves the cursor in, and Enter or a double click goes through takeCurrent() to onTaken. Row r of
 * the grid is m_lots[r], with one empty row after the last lot.
 */
#include "receipt/LotPicker.h"
#include "frame/ListHelpers.h"
#include "frame/Session.h"
#include "platform/Numbers.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

namespace tarex {

namespace {
// The header labels, the widths and the cells in showLots() follow this order; Count must stay
// last, as it sizes them.
enum Col { MfgCode, MfgName, Batch, Mfg, Exp, Rate, PartyCode, PartyName, SrnNo, SrnDate, ArNo, ArDate, Assay, LodWat, Extra, Count };
}

LotPicker::LotPicker(const QString& objectName, QWidget* form) : QTableWidget(form)
{
    setupRowGrid(this, objectName);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setFocusPolicy(Qt::StrongFocus);
    setColumnCount(Count);
    setHorizontalHeaderLabels({QString(), QStringLiteral("Manufacturer"), QStringLiteral("Batch"), QStringLiteral("Mfg"),
                               QStringLiteral("Exp"), QStringLiteral("Rate"), QString(), QStringLiteral("Third Party Name"),
                               QString(), QString(), QString(), QString(), QString(), QString(), QString()});
    // Width 0 means hidden: the two code columns are filled but not shown.
    const int widths[Count] = {0, 140, 110, 60, 60, 80, 0, 130, 50, 80, 80, 80, 55, 55, 55};
    for (int c = 0; c < Count; ++c) {
        setColumnWidth(c, widths[c]);
        setColumnHidden(c, widths[c] == 0);
    }
    setRowCount(1);
    hide();
    // The cursor leaving for another control of the screen hides the picker; a message box or another
    // window leaves it for the return.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // `now` is null when the whole application loses the cursor; the picker stays then, as it
        // does while the user types in the batch box.
        if (!isVisible() || !now || now == this || isAncestorOf(now) || now == m_box)
            return;
        if (now->window() != window())
            return;
        hide();
    });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        setCurrentCell(row, MfgName);
        takeCurrent();
    });
}

int LotPicker::showLots(const QList<StockLot>& lots)
{
    m_lots = lots;
    clearContents();
    // Three lots give four rows, the last one empty.
    setRowCount(lots.size() + 1);
    for (int r = 0; r < lots.size(); ++r) {
        const StockLot& l = lots[r];
        const QStringList cells{QString::number(l.mfgCode), l.mfgName, l.batch, l.mfg, l.exp, fixed(l.rate, 3),
                                QString::number(l.partyCode), l.partyName, QString::number(l.srnNo),
                                formatDate(l.srnDate), l.arNo, formatDate(l.arDate), fixed(l.assay, 2),
                                fixed(l.lodWat, 2), fixed(l.extra, 2)};
        for (int c = 0; c < Count; ++c)
            setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // With no current cell, takeCurrent() takes nothing until enter() or the user picks a row.
    setCurrentCell(-1, -1);
    if (lots.isEmpty()) {
        hide();
        return 0;
    }
    place();
    show();
    raise();
    return int(lots.size());
}

void LotPicker::place()
{
    QWidget* form = parentWidget();
    if (!form || !m_box)
        return;
    const QPoint below = m_box->mapTo(form, QPoint(0, m_box->height() + 2));
    int width = 2 * frameWidth() + 2;
    for (int c = 0; c < Count; ++c)
        if (!isColumnHidden(c))
            width += columnWidth(c);
    // At most ten rows are given room: 3 lots take 4 rows, 25 lots take 10 and the rest scroll.
    const int rows = qMin(rowCount(), 10);
    const int height = 2 * frameWidth() + horizontalHeader()->sizeHint().height() +
                       rows * verticalHeader()->defaultSectionSize() + 4;
    QRect r(below, QSize(qMin(width, form->width()), height));
    if (r.right() > form->width())
        r.moveLeft(qMax(0, form->width() - r.width()));
    // With no room below, the picker goes above the box, ending 2 pixels over it, but not beyond
    // the form's top edge.
    if (r.bottom() > form->height())
        r.moveTop(qMax(0, m_box->mapTo(form, QPoint(0, 0)).y() - r.height() - 2));
    setGeometry(r);
}

void LotPicker::enter()
{
    if (!isVisible() || m_lots.isEmpty())
        return;
    raise();
    setFocus(Qt::OtherFocusReason);
    setCurrentCell(0, MfgName);
    selectRow(0);
}

bool LotPicker::takeCurrent()
{
    const int row = currentRow();
    if (row < 0 || row >= m_lots.size())
        return false; // the empty last row
    // A copy, because onTaken may call showLots(), which replaces m_lots.
    const StockLot lot = m_lots[row];
    hide();
    if (onTaken)
        onTaken(lot);
    return true;
}

void LotPicker::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On the empty last row this does nothing and the picker stays open; the key is used up
        // either way.
        takeCurrent();
        return;
    case Qt::Key_Escape:
        hide();
        if (onEscape)
            onEscape();
        return;
    default:
        QTableWidget::keyPressEvent(event);
    }
}

} // namespace tarex
