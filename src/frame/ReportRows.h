#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarex {

// A report's rows as its grid and its export read them, without any widget: a report that lists
// thousands of rows keeps its figures and writes a cell's text only when the cell is shown or
// exported.

// A column of a report grid.
struct ReportGridColumn {
    QString heading;      // the top heading row
    QString subHeading;   // a second heading row ("" : the heading spans both)
    int widthTwips = 0;   // 0: hidden
    bool leftAligned = false;
    QColor background;    // of the column's cells in the report's rows (invalid: none)
    // Where a text stands in a column not left-aligned: at the right, or centred.
    Qt::AlignmentFlag otherwise = Qt::AlignRight;
    // The figures of the column shown with this many decimals, one format for the column (a rate's
    // "235.0" beside "80.96" shows "235.00"); a text that is no plain figure shows as it is. -1: as
    // the report writes them.
    int decimals = -1;
    bool operator==(const ReportGridColumn&) const = default;
};

// What a report's builder knows of one column's texts as it builds the rows, so that the grid sizes
// the column without writing its cells: its figures by the largest of them (written in the column's
// format when shown), and its other texts, each the builder keeps once (a text of several lines is
// measured by its widest line; all dates are as wide as one).
struct ColumnTexts {
    double largest = -1;   // the largest figure's size, sign apart (-1: no figure)
    bool negative = false; // a figure below nothing
    QStringList texts;
    void figure(double v)
    {
        largest = v < 0 ? (-v > largest ? -v : largest) : (v > largest ? v : largest);
        negative = negative || v < 0;
    }
    // Another's figures taken in as well.
    void take(const ColumnTexts& other)
    {
        largest = other.largest > largest ? other.largest : largest;
        negative = negative || other.negative;
    }
    void text(const QString& t)
    {
        if (!t.isEmpty())
            texts << t;
    }
    // The same, but a text that the row before shares (the one added last) counts once.
    void textOnce(const QString& t)
    {
        if (!t.isEmpty() && (texts.isEmpty() || !(texts.constLast().isSharedWith(t) || texts.constLast() == t)))
            texts << t;
    }
};

class ReportRows {
public:
    virtual ~ReportRows() = default;
    virtual int count() const = 0;
    // The text a cell shows ("" for an empty cell or a column the row does not have).
    virtual QString cell(int row, int column) const = 0;
    // A heading row (a division's, say): its texts stand at the left, and by default it shows white
    // on brown in every cell.
    virtual bool isHeading(int row) const = 0;
    // A row's colours in every cell (invalid: the column's, else the grid's own).
    virtual QColor background(int row) const { return isHeading(row) ? QColor(128, 64, 0) : QColor(); }
    virtual QColor foreground(int row) const { return isHeading(row) ? QColor(Qt::white) : QColor(); }
    virtual int heightTwips(int /*row*/) const { return kRowTwips; }
    // The height of most rows (the grid's default).
    virtual int usualHeightTwips() const { return kRowTwips; }
    // Each column's texts as the builder gathered them (ColumnTexts), or nothing where it gathered
    // none: the grid then reads every cell to size the columns.
    virtual const QList<ColumnTexts>* columnTexts() const { return nullptr; }
    // Every cell of a row, for tests and plain-text dumps.
    QStringList cells(int row, int columns) const
    {
        QStringList out;
        out.reserve(columns);
        for (int c = 0; c < columns; ++c)
            out << cell(row, c);
        return out;
    }
    static constexpr int kRowTwips = 315;
};

} // namespace tarex
