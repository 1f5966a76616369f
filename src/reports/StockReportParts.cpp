#include "reports/StockReportParts.h"
#include "frame/ListHelpers.h" // variantText, textParam
#include "receipt/PurchaseRegisters.h" // completeDivisionRange

namespace tarex {

namespace stockparts {

QString text(const QVariantMap& r, const char* column) { return variantText(r.value(QString::fromLatin1(column))).trimmed(); }

double number(const QVariantMap& r, const char* column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

QStringList emptyCells(int n) { return QStringList(n, QString()); }

// The material code range as the reports take it (one empty takes the other's code; trimmed), as a
// condition on `column` with its parameters ("" when there is no range).
QString codeRange(const StockSelection& s, const QString& column, QVariantList& params)
{
    QString from = s.fromCode, to = s.toCode;
    completeDivisionRange(from, to);
    if (from.isEmpty())
        return {};
    params << textParam(from) << textParam(to);
    return QStringLiteral(" AND %1 >= ? AND %1 <= ?").arg(column);
}

// The heading row of a division in both grids of a two-grid report: its code, "-" and name.
void appendDivisionHeadings(CurrentStock& out, int detailColumns, int summaryColumns, const QString& division,
                            const QString& name)
{
    StockRow heading{StockRow::Division, emptyCells(detailColumns), 315};
    heading.cells[1] = division + QLatin1Char('-') + name;
    out.detail.append(heading);
    heading.cells = emptyCells(summaryColumns);
    heading.cells[1] = division + QLatin1Char('-') + name;
    out.summary.append(heading);
}

// The materials of one division that `select` (ending in "I.DivCD = ?") gives: by code within the
// selection's code range, else by name.
QList<QVariantMap> divisionMaterials(Db& db, const StockSelection& s, const QString& select, const QString& division)
{
    QVariantList params{textParam(division)};
    const QString range = codeRange(s, QStringLiteral("I.ItmCD"), params);
    return db.rows(select + range +
                       (range.isEmpty() ? QStringLiteral(" ORDER BY I.ItmNM, I.ItmCD") : QStringLiteral(" ORDER BY I.ItmCD")),
                   params);
}

// A material's row: its code, name and pack (`pack` the column that holds it).
StockRow materialRow(int columns, const QVariantMap& m, const char* pack)
{
    StockRow row{StockRow::Material, emptyCells(columns), 315};
    row.cells[0] = text(m, "itmcd");
    row.cells[1] = text(m, "itmnm");
    row.cells[2] = text(m, pack);
    return row;
}

// Rows handed to their materials (column ItmCD).
QHash<QString, QList<QVariantMap>> byMaterial(const QList<QVariantMap>& rows)
{
    QHash<QString, QList<QVariantMap>> out;
    for (const QVariantMap& r : rows)
        out[text(r, "itmcd")].append(r);
    return out;
}

} // namespace stockparts

} // namespace tarex
