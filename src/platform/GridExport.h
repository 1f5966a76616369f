#pragma once
#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tarex {

// Writing a grid of texts to an .xlsx workbook (libxlsxwriter): title lines over the table, the
// heading rows and the data rows, with the grid's colours, typed cells, merged equal neighbours,
// borders and frozen headings. No business rules: the caller decides what the cells are.

// What a grid text becomes on the sheet:
//  - "dd/mm/yyyy" or "dd/mm/yy" (a "/" at the 3rd and 6th character) that is a real date: a date,
//    shown "dd/mm/yy"; any other text with a "/" at the 3rd character (month-and-year entries, codes
//    such as "RM/0"): text;
//  - a number with a "." third from the end: a number shown "###0.00"; fourth from the end: a number
//    shown "###0.000"; any other plain number: a number as it is;
//  - a whole number with a leading zero, or of more than 15 digits, stays text (a code or a
//    reference whose digits would otherwise be lost); everything else is text.
struct XlsxValue {
    enum class Kind { Blank, Text, Number, Date };
    Kind kind = Kind::Blank;
    QString text;
    double number = 0;
    QDate date;
    QString format; // number format; empty: general
};
XlsxValue classifyCellText(const QString& text);

struct XlsxCell {
    QString text;
    QColor foreground; // invalid: black
    QColor background; // invalid: white
};
using XlsxRow = QList<XlsxCell>;

struct GridSheet {
    QStringList titleLines;  // sheet rows from row 1 (firm, title, subtitles); each merged across
    QList<XlsxRow> rows;     // the heading rows first, then the data rows
    int headingRows = 1;
    // Sheet rows from the top in which equal non-empty neighbours merge into one cell; -1: the title
    // lines and the first heading row.
    int mergeRows = -1;
    QString sheetName;       // empty, or a name the spreadsheet refuses: its default name
    bool fitColumns = true;  // fit column widths to their contents; otherwise wrap the headings
    QColor accent = QColor(228, 109, 10); // title text and heading fill
};

// Writes the workbook; an existing file is replaced only once the new one is complete. Throws
// DbError with a message for the user when the file cannot be written. progress(done, total) is called
// as the rows are written.
void writeGridXlsx(const GridSheet& sheet, const QString& path,
                   const std::function<void(int done, int total)>& progress = {});

} // namespace tarex
