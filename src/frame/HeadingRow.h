#pragma once
#include <QFont>
#include <QHeaderView>
#include <QList>
#include <QRect>
#include <QString>

namespace tarex {

// A heading in a grid's heading row as it is painted: its first column and the columns it stands
// over, the part of them in sight (in the heading row's viewport), the text painted there and its
// face (bold over the columns of a selected row).
struct ShownHeading {
    int column = 0;
    int span = 1;
    QRect rect;
    QString text;
    QFont face;
};

// The heading row of the program's grids: each heading reads whole or cut short with "…", never as a
// piece. A heading over several columns (headingSpan) is painted once across the part of them in
// sight, and so is a heading whose column is partly scrolled out of sight: whole where that part has
// the room for it, else cut short to the room there is, measured in the face it is painted in (bold
// over the columns of a selected row). Scrolled sideways, the row is painted again whole (the view
// would move the pixels painted and paint only the strip that came into sight).
// Every grid gets it as its headings are first kept whole (keepHeadingsWhole: by setupRowGrid, or as
// the grid is first shown); a grid with a heading row of its own derives it from this.
class HeadingRow : public QHeaderView {
public:
    explicit HeadingRow(QWidget* parent);
    // Every heading in sight as it is painted, from the left.
    QList<ShownHeading> headingsInSight() const;
    // The row painted again whole.
    void wholeAgain();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect spanRect(int first, int span) const;
    bool ownPaint(int column) const;
    QFont sectionFace(int column) const;
    int m_paintedOffset = 0;
};

// A heading in `width` pixels of a heading's room (the style's margins of `widget` aside) in `face`:
// each line whole where it has the room, else cut short with "…" (nothing where not even that fits).
QString fittedHeading(const QString& heading, int width, const QFont& face, const QWidget* widget);

// Gives `grid` the program's heading row in place of the view's own, with the settings it had (a grid
// whose heading row is of another kind, or whose columns are kept in view already, keeps its own).
void useHeadingRow(QTableView* grid);

} // namespace tarex
