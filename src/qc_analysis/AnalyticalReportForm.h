#pragma once
#include "platform/Report.h"

#include <QList>
#include <QString>

namespace tarex {

// The printed analytical test report form of quality control, which two printouts share: the blank
// form of a specification (the tests and limits, the report's own fields left empty) and the
// analytical report itself (the same form with the observations, the decision and the stamps).
//
//   AnalyticalReportForm f;
//   f.heading = "RAW MATERIAL";
//   f.fields = {{{"Name of Product", name}, {}}, ...};   // caption and value pairs, left and right
//   f.lines = analyticalPrintLines(tests);
//   Report r = analyticalReportForm(f);
//
// Every page carries the letterhead, the site's address lines, the title block with the header
// fields and the column heads "Sr.", "Protocols of Test", "Observation", "Limits"; the lines flow
// over as many pages as they need (no limit on lines); the remark and the note follow the last
// line; every page ends with the signature block, the specification number, the form number, the
// generation line and "Page n of m", between the two side rules of the form.

// A test as the report's table shows it.
struct PrintTest {
    int heading = 0;     // the heading's serial (COMPDATA list 101)
    QString headingText; // "N.A." for a test without heading
    QString name;        // the protocol of the test
    QString marker;      // the limit marker of a result (empty on a specification)
    QString result;      // the observation followed by the unit (a specification: the unit)
    QString limits;      // the limit text
};

// One line of the table: a numbered heading line (serial and heading text), a numbered line of a
// test without heading, or a test line without number under the heading above it.
struct PrintLine {
    QString serial; // "1", "2", ... on a numbered line, empty on a test line
    QString text;   // heading text or protocol
    QString marker, result, limits;
    bool operator==(const PrintLine&) const = default;
};

// The table's lines from the tests in their order: a test under "N.A." is one numbered line of its
// own; where the heading changes a numbered heading line comes first (not when the line above is a
// test named as that heading), then the test without number; further tests of one heading follow
// without number. Numbers run over heading lines and "N.A." lines together.
QList<PrintLine> analyticalPrintLines(const QList<PrintTest>& tests);
// The protocol as printed: a line without number is bulleted ("  • " before the text).
QString printedText(const PrintLine& line);

struct AnalyticalFormField {
    QString caption; // empty: nothing printed in that place
    QString value;
    bool whole = false; // a number, code or date: shrunk to its place on one line, never broken
};
struct AnalyticalFormRow {
    AnalyticalFormField left, right;
};
struct AnalyticalFormSignature {
    QString name;    // above the caption
    QString caption; // "Analysed by", ...
    QString date;
};

struct AnalyticalReportForm {
    QString title;        // the preview's caption and the PDF's title
    QString firmName;     // printed when the data folder holds no logo picture
    QString address1, address2; // the site's address lines
    bool drugsAct = false; // raw material: the line on the Drugs & Cosmetic Act
    QString heading;      // LblHead: "RAW MATERIAL" or "PACKING MATERIAL"
    QList<AnalyticalFormRow> fields; // header fields, one row every 288 twips
    QList<PrintLine> lines;
    QString remark; // TxtRem, after the last line
    QString note;   // TxtNote, under it
    AnalyticalFormSignature analysed, reviewed, approved;
    QString mstNo;       // LblMstNo
    QString formNumber;  // LblFormNo
    QString generatedOn; // LblPrnDt: "Documents generation on " and the server time
};

Report analyticalReportForm(const AnalyticalReportForm& form);

} // namespace tarex
