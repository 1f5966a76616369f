#pragma once
#include <QString>
#include <QStringList>

namespace tarex::test {

// Golden files: a report written as CSV lines is compared with its reference file under tests/ in
// the source tree (TAREX_SOURCE_DIR, set by CTest), so that a change in a statement shows as a
// readable difference. With TAREX_UPDATE_GOLDEN=1 in the environment the reference is written instead.
//
//   QString diff = goldenDiff(QStringLiteral("reports/golden/itemwise.csv"), lines);
//   QVERIFY2(diff.isEmpty(), qPrintable(diff));

// One CSV line: every cell quoted when it holds a comma, a quote or a line break (quotes doubled).
QString csvLine(const QStringList& cells);
// "" when the lines equal the reference file's; else the first line that differs, both ways.
QString goldenDiff(const QString& relativePath, const QStringList& lines);

} // namespace tarex::test
