#pragma once
#include <QList>
#include <QObject>

class QTableView;

namespace tarex {

// The key columns of a grid (a code, a name, a batch: what says which row is which) kept in view
// when the grid is scrolled sideways. A second view at the grid's left edge shows them, each row as
// high as the grid's; the grid's row heading, as wide as they are and painting nothing, makes the
// grid's cells start at their right edge, so that nothing scrolls under them; and the grid scrolls a
// whole column at a time from its first column past the keys. They are shown only while the grid's
// columns are wider than its room and the keys leave room for the rest.
//
//   FrozenColumns::keep(grid, 2);        // the code and the name
//   FrozenColumns::keep(grid, 1, {16});  // the number, and beside it the date further right
//
// The grid follows by itself its size, its scrolling and its columns' widths; a grid that lays
// itself out in ways it does not signal calls place() (ReportGrid from its updateGeometries).
class FrozenColumns : public QObject {
    Q_OBJECT
public:
    // The first `count` columns, and the columns `more` further right, kept in view; called again,
    // it takes the new columns. Each kept column shows once: while they are kept, the grid scrolls
    // past them all (the columns `more` stand beside the first ones in its order then).
    static FrozenColumns* keep(QTableView* grid, int count, const QList<int>& more = {});
    // A grid's row heading that paints nothing (the frozen view covers it): a grid that keeps
    // rows of its own heights installs it before it has rows, keep() does otherwise.
    static void installRowSpacer(QTableView* grid);

    int count() const { return m_count; }
    QTableView* view() const { return m_view; }
    // The frozen view placed again over the grid as the grid is now.
    void place();
    // The grid's heading row, scroll bar and cells kept past the keys (after a scroll).
    void keysOutOfScroll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FrozenColumns(QTableView* grid);
    // The key columns the frozen view shows over the grid (0 when it is not shown).
    int shownKeys() const;
    // The grid's columns in their order for the keys shown or not.
    void arrange(bool shown);

    QTableView* m_grid;
    QTableView* m_view;
    int m_count = 0;
    QList<int> m_more;
    bool m_placing = false;
};

} // namespace tarex
