#pragma once
// The stock reports' own helpers, shared by their builders (not for use outside src/reports).
#include "reports/StockStatements.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tarex::stockparts {

QString text(const QVariantMap& r, const char* column);
double number(const QVariantMap& r, const char* column);

// Units of the last of `decimals` places written with `minDecimals` to `decimals` decimals.
QString unitsText(qint64 units, int decimals, int minDecimals);
const QString& zeroQtyText();
QString qtyText(double v);  // "###0.##0"
QString rateText(double v); // "####0.#0"
// A lot's or material's stock: blank when there is none or less than none.
QString stockText(double v);

QStringList emptyCells(int n);

// The material code range as the reports take it (one empty takes the other's code; trimmed), as a
// condition on `column` with its parameters ("" when there is no range).
QString codeRange(const StockSelection& s, const QString& column, QVariantList& params);

// The heading row of a division in both grids of a two-grid report: its code, "-" and name.
void appendDivisionHeadings(CurrentStock& out, int detailColumns, int summaryColumns, const QString& division,
                            const QString& name);

// The materials of one division that `select` (ending in "I.DivCD = ?") gives: by code within the
// selection's code range, else by name.
QList<QVariantMap> divisionMaterials(Db& db, const StockSelection& s, const QString& select, const QString& division);

// A material's row: its code, name and pack (`pack` the column that holds it).
StockRow materialRow(int columns, const QVariantMap& m, const char* pack);

// Rows handed to their materials (column ItmCD).
QHash<QString, QList<QVariantMap>> byMaterial(const QList<QVariantMap>& rows);

} // namespace tarex::stockparts
