#include "reports/StockStatements.h"
#include "frame/DateBox.h"     // dateParam
#include "frame/ListHelpers.h" // variantText, variantDate, blankIfZero, textParam
#include "frame/Session.h"     // formatDate
#include "platform/Numbers.h"
#include "receipt/PurchaseRegisters.h" // completeDivisionRange, registerDivisions
#include "masters/StockLot.h" // expiryKeySql
#include "reports/DepotStock.h"
#include "reports/StockMovements.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace tarex {

namespace {

QString text(const QVariantMap& r, const char* column) { return variantText(r.value(QString::fromLatin1(column))).trimmed(); }

double number(const QVariantMap& r, const char* column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

QString shownDate(const QVariantMap& r, const char* column)
{
    const QDate d = variantDate(r.value(QString::fromLatin1(column)));
    return d.isValid() ? formatDate(d) : QString();
}

// A figure rounded half away from zero to `decimals` places, as units of the last place, when the
// rounding is beyond doubt: the general routine reads the figure to 15 significant digits first,
// which moves it by far less than the margin kept here from a half.
bool roundedUnits(double v, int decimals, qint64& units)
{
    static constexpr double kScale[] = {1, 10, 100, 1000};
    const double y = v * kScale[decimals];
    if (!(std::fabs(y) < 1e15)) // too large, infinite or not a number
        return false;
    const double whole = std::floor(y), part = y - whole;
    if (std::fabs(part - 0.5) <= 1e-12 * std::max(1.0, std::fabs(y)))
        return false;
    units = qint64(whole) + (part > 0.5 ? 1 : 0);
    return true;
}

// Units of the last of `decimals` places written with `minDecimals` to `decimals` decimals.
QString unitsText(qint64 units, int decimals, int minDecimals)
{
    static constexpr qint64 kScale[] = {1, 10, 100, 1000};
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = units < 0;
    quint64 rest = negative ? quint64(-units) : quint64(units);
    quint64 fraction = rest % quint64(kScale[decimals]);
    rest /= quint64(kScale[decimals]);
    int shown = decimals;
    while (shown > minDecimals && fraction % 10 == 0) {
        fraction /= 10;
        --shown;
    }
    for (int i = 0; i < shown; ++i) {
        *--p = char('0' + fraction % 10);
        fraction /= 10;
    }
    if (shown > 0)
        *--p = '.';
    do {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest);
    if (negative)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

const QString& zeroQtyText()
{
    static const QString zero = QStringLiteral("0.0");
    return zero;
}

QString qtyText(double v) { return statementQtyText(v); }   // "###0.##0"
QString rateText(double v) { return statementRateText(v); } // "####0.#0"
// A lot's or material's stock: blank when there is none or less than none.
QString stockText(double v) { return roundQty(v) > 0 ? qtyText(v) : QString(); }

// A lot as the statement matches its rows, rates and receipt notes: material, batch (as written),
// receipt note number and date.
struct StatementLot {
    QString item, batch;
    qint64 srnNo = 0;
    qint64 srnDay = 0; // Julian day, 0 without a date
    bool operator==(const StatementLot&) const = default;
};
size_t qHash(const StatementLot& k, size_t seed = 0) { return qHashMulti(seed, k.item, k.batch, k.srnNo, k.srnDay); }

StatementLot lotKey(const QString& item, const QString& batch, const QVariant& srnNo, const QDate& srnDate)
{
    return {item, batch, qRound64(srnNo.toDouble()), srnDate.isValid() ? srnDate.toJulianDay() : 0};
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

// Statement columns by name.
enum StatementCol {
    cCode = 0, cHsn = 1, cName = 2, cPack = 3, cBatch = 4, cMfg = 5, cExp = 6, cRate = 7, cSrn = 8, cArNo = 9,
    cArDt = 10, cOpening = 11, cIPack = 13, cGrRate = 14, cGoodsReceived = 15, cParty = 35
};

} // namespace

const QList<StockColumn>& stockStatementColumns()
{
    static const QList<StockColumn> columns = [] {
        QList<StockColumn> c{{QStringLiteral("Code"), {}, 800, true},
                             {QStringLiteral("HSN Code"), {}, 1000, true},
                             {QStringLiteral("Product Name"), {}, 3150, true},
                             {QStringLiteral("Pack"), {}, 800, false},
                             {QStringLiteral("Batch"), {}, 1500, true},
                             {QStringLiteral("Mfg"), {}, 800, false},
                             {QStringLiteral("Exp"), {}, 800, false},
                             {QStringLiteral("Rate"), {}, 900, false},
                             {QStringLiteral("SRN Details"), {}, 2500, false},
                             {QStringLiteral("ARNo."), {}, 1500, false},
                             {QStringLiteral("ARDt"), {}, 1200, false},
                             {QStringLiteral("Opening"), QStringLiteral("Qty"), 1500, false},
                             {QStringLiteral("Opening"), QStringLiteral("Value"), 1000, false},
                             {QStringLiteral("Goods Received"), QStringLiteral("Pack"), 800, false},
                             {QStringLiteral("Goods Received"), QStringLiteral("Rate"), 1000, false},
                             {QStringLiteral("Goods Received"), QStringLiteral("Qty"), 1500, false},
                             {QStringLiteral("Goods Received"), QStringLiteral("Value"), 1500, false}};
        for (const char* pair : {"Under Test", "In", "Other Return", "Tranfer without testing", "Issue", "Other Issue",
                                 "Retest", "Stock Adj.", "Closing"}) {
            c.append({QString::fromLatin1(pair), QStringLiteral("Qty"), 1500, false});
            c.append({QString::fromLatin1(pair), QStringLiteral("Value"), 1500, false});
        }
        c.append({QStringLiteral("Party Name"), {}, 2000, false});
        return c;
    }();
    return columns;
}

const QList<StockColumn>& currentStockDetailColumns()
{
    static const QList<StockColumn> columns{{QStringLiteral("Code"), {}, 800, true},
                                            {QStringLiteral("Product Name"), {}, 5000, true},
                                            {QStringLiteral("Pack"), {}, 800, true},
                                            {QStringLiteral("Batch"), {}, 2000, true},
                                            {QStringLiteral("Exp"), {}, 900, false},
                                            {QStringLiteral("ARNo."), {}, 1200, false},
                                            {QStringLiteral("ARDt"), {}, 1200, false},
                                            {QStringLiteral("SRNNo"), {}, 0, false},
                                            {QStringLiteral("SRNDt"), {}, 0, false},
                                            {QStringLiteral("Qty"), {}, 1500, false}};
    return columns;
}

const QList<StockColumn>& currentStockSummaryColumns()
{
    static const QList<StockColumn> columns{{QStringLiteral("Code"), {}, 800, true},
                                            {QStringLiteral("Product Name"), {}, 5000, true},
                                            {QStringLiteral("Pack"), {}, 800, false},
                                            {QStringLiteral("Qty"), {}, 1500, false}};
    return columns;
}

QList<StockRow> buildStockStatement(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    const int columns = int(stockStatementColumns().size());
    const QStringList qtyColumns = statementQtyColumns();
    const qsizetype grColumn = qtyColumns.indexOf(QStringLiteral("GRqty")), clColumn = qtyColumns.indexOf(QStringLiteral("CLqty"));
    // The value of each quantity column: at the invoice rate for goods received, else the landed rate.
    QList<StockRow> out;
    const QDate yearEnd = s.yearStart.addYears(1).addDays(-1);
    for (const auto& [division, divisionName] : registerDivisions(db, s.fromDivision, s.toDivision)) {
        if (tick)
            tick();
        StockRow heading{StockRow::Division, emptyCells(columns), 315};
        heading.cells[cName] = division + QLatin1Char('-') + divisionName;
        out.append(heading);

        // The materials of the type that moved in the financial year (whatever the period), with the
        // party's lots only when a party is chosen.
        const MovementSql anyInYear = CL_PLStk_Moved(QStringLiteral("I.ItmCD"), s.yearStart, yearEnd, s.yearCode, s.site);
        QVariantList params{textParam(s.materialType), textParam(division)};
        QString sql = QStringLiteral("SELECT I.ItmCD, I.ItmNM, I.IPack, I.OPack FROM MstItem I WHERE I.Mode = ? AND I.DivCD = ? AND ")
                      + anyInYear.sql;
        params += anyInYear.params;
        if (s.party) {
            sql += QStringLiteral(" AND I.ItmCD IN (SELECT S.ItmCD FROM plntstock S WHERE S.PartyCD = ?)");
            params << *s.party;
        }
        sql += codeRange(s, QStringLiteral("I.ItmCD"), params) + QStringLiteral(" ORDER BY I.ItmNM, I.ItmCD");
        const QList<QVariantMap> materials = db.rows(sql, params);
        // The lots of the period that moved (a transfer without testing alone does not count).
        const MovementSql period = CL_PLStk_New(s.from, s.to, division, s.yearCode, s.site);
        QStringList moved;
        for (const QString& c : qtyColumns)
            if (c != QLatin1String("TOqty"))
                moved << QStringLiteral("X.%1 <> 0").arg(c);
        QVariantList lotParams = period.params;
        QString lotSql = QStringLiteral("SELECT * FROM (") + period.sql + QStringLiteral(") X WHERE (")
                         + moved.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        lotSql += QStringLiteral(" ORDER BY X.ItmCD, X.SRNDt, X.Batch");
        // Read by position: a statement has a row for every lot of the division. The rows come by
        // material, so each material's list is looked up once.
        struct Lot {
            QString hsn, batch, mfg, exp, arNo;
            StatementLot key;
            QDate arDate;
            double qty[16] = {};
        };
        QHash<QString, QList<Lot>> lotsOf;
        {
            QSqlQuery q = db.exec(lotSql, lotParams);
            const QSqlRecord r = q.record();
            const int hsn = r.indexOf(QStringLiteral("HSNCode")), item = r.indexOf(QStringLiteral("ItmCD")),
                      batch = r.indexOf(QStringLiteral("Batch")), mfg = r.indexOf(QStringLiteral("Mfg")),
                      exp = r.indexOf(QStringLiteral("Exp")), srnNo = r.indexOf(QStringLiteral("SRNNo")),
                      srnDate = r.indexOf(QStringLiteral("SRNDt")), arNo = r.indexOf(QStringLiteral("ARNo")),
                      arDate = r.indexOf(QStringLiteral("ARDt"));
            QList<int> qtyAt;
            for (const QString& c : qtyColumns)
                qtyAt << r.indexOf(c);
            QString code;
            QList<Lot>* current = nullptr; // the list of `code`, valid until the next material is added
            while (q.next()) {
                Lot l;
                QString rowCode = variantText(q.value(item)).trimmed();
                l.hsn = variantText(q.value(hsn)).trimmed();
                const QString rawBatch = variantText(q.value(batch));
                l.batch = rawBatch.trimmed();
                l.mfg = variantText(q.value(mfg)).trimmed();
                l.exp = variantText(q.value(exp)).trimmed();
                l.arNo = variantText(q.value(arNo)).trimmed();
                l.arDate = variantDate(q.value(arDate));
                l.key = lotKey(rowCode, rawBatch, q.value(srnNo), variantDate(q.value(srnDate)));
                for (int i = 0; i < qtyAt.size() && i < 16; ++i) {
                    const QVariant v = q.value(qtyAt[i]);
                    l.qty[i] = v.isNull() ? 0.0 : v.toDouble();
                }
                if (!current || rowCode != code) {
                    code = std::move(rowCode);
                    current = &lotsOf[code];
                }
                current->append(std::move(l));
            }
        }
        // The lots' rates and their receipt notes with the supplier.
        QVariantList siteParams{textParam(division)};
        QString rateSql = QStringLiteral("SELECT S.ItmCD, S.Batch, S.SRNNo, S.SRNDt, S.grrate, S.Rate, S.PartyCD, P.partynm "
                                         "FROM plntstock S LEFT JOIN mstthirdparty P ON P.partycd = S.PartyCD WHERE S.ItmCD IN "
                                         "(SELECT D.ItmCD FROM MstItem D WHERE D.DivCD = ?)");
        if (!s.site.isEmpty()) {
            rateSql += QStringLiteral(" AND S.DepCD = ?");
            siteParams << textParam(s.site);
        }
        struct LotFacts {
            double invoiceRate = 0, rate = 0;
            std::optional<int> party;
            QString partyName;
        };
        QHash<StatementLot, LotFacts> facts;
        {
            QSqlQuery q = db.exec(rateSql, siteParams);
            while (q.next()) {
                const StatementLot key = lotKey(variantText(q.value(0)).trimmed(), variantText(q.value(1)), q.value(2),
                                          variantDate(q.value(3)));
                if (facts.contains(key))
                    continue;
                const QVariant invoiceRate = q.value(4), rate = q.value(5), party = q.value(6);
                facts.insert(key, {roundQty(invoiceRate.isNull() ? 0.0 : invoiceRate.toDouble()),
                                   roundQty(rate.isNull() ? 0.0 : rate.toDouble()),
                                   party.isNull() ? std::nullopt : std::optional<int>(party.toInt()),
                                   variantText(q.value(7)).trimmed()});
            }
        }
        QHash<StatementLot, QString> receipts;
        {
            QSqlQuery q = db.exec(QStringLiteral("SELECT I.ItmCD, I.Batch, I.VRNo, I.VRDate, A.Name FROM InvRef I JOIN MstAc A "
                                                 "ON A.Accode = I.Accode WHERE I.ItmCD IN (SELECT D.ItmCD FROM MstItem D WHERE D.DivCD = ?)"),
                                  {textParam(division)});
            while (q.next()) {
                const QVariant number = q.value(2);
                const QDate date = variantDate(q.value(3));
                const StatementLot key = lotKey(variantText(q.value(0)).trimmed(), variantText(q.value(1)), number, date);
                if (!receipts.contains(key))
                    receipts.insert(key, QString::number(qRound64(number.isNull() ? 0.0 : number.toDouble())) + QStringLiteral(" Dt.:")
                                             + formatDate(date) + QStringLiteral("\r\n") + variantText(q.value(4)).trimmed());
            }
        }
        static const LotFacts noFacts;
        for (const QVariantMap& m : materials) {
            if (tick)
                tick();
            const QString item = text(m, "itmcd");
            StockRow row{StockRow::Material, emptyCells(columns), 500};
            row.cells[cCode] = item;
            row.cells[cName] = text(m, "itmnm");
            row.cells[cPack] = text(m, "opack");
            row.cells[cIPack] = text(m, "ipack");
            // The material's lots; with a party, that party's lots only.
            QList<std::pair<const Lot*, const LotFacts*>> lots;
            const auto own = lotsOf.constFind(item);
            if (own != lotsOf.constEnd())
                for (const Lot& l : *own) {
                    const auto found = facts.constFind(l.key);
                    const LotFacts* f = found == facts.constEnd() ? &noFacts : &*found;
                    if (!s.party || f->party == *s.party)
                        lots.append({&l, f});
                }
            for (const auto& [l, f] : lots) {
                if (tick)
                    tick();
                row.heightTwips = 315;
                row.cells[cHsn] = l->hsn;
                row.cells[cBatch] = l->batch;
                row.cells[cMfg] = l->mfg;
                row.cells[cExp] = l->exp;
                row.cells[cArNo] = l->arNo;
                row.cells[cArDt] = l->arDate.isValid() ? formatDate(l->arDate) : QString();
                row.cells[cParty] = f->partyName;
                row.cells[cSrn] = receipts.value(l->key);
                const double invoiceRate = f->invoiceRate, rate = f->rate;
                row.cells[cRate] = rateText(rate);
                row.cells[cGrRate] = rateText(invoiceRate);
                for (int i = 0; i < qtyColumns.size(); ++i) {
                    const double q = l->qty[i];
                    const int at = i == 0 ? cOpening : cGoodsReceived + 2 * (i - 1);
                    const double value = q * (i == grColumn ? invoiceRate : rate);
                    row.cells[at] = qtyText(q);
                    row.cells[at + 1] = i == clColumn ? statementRupeesText(value) : qtyText(value);
                }
                out.append(row);
                row = StockRow{StockRow::Lot, emptyCells(columns), 315};
            }
            // A blank row closes a material with lots; a material without lots keeps its own row.
            if (lots.isEmpty())
                out.append(row);
            else
                out.append(StockRow{StockRow::Blank, emptyCells(columns), 315});
        }
    }
    return out;
}

CurrentStock buildCurrentStock(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    const int detailColumns = int(currentStockDetailColumns().size());
    const int summaryColumns = int(currentStockSummaryColumns().size());
    CurrentStock out;
    for (const auto& [division, divisionName] : registerDivisions(db, s.fromDivision, s.toDivision)) {
        if (tick)
            tick();
        appendDivisionHeadings(out, detailColumns, summaryColumns, division, divisionName);
        // Every material of the division but finished goods, active or not.
        const QList<QVariantMap> materials = divisionMaterials(
            db, s, QStringLiteral("SELECT ItmCD, ItmNM, OPack FROM MstItem I WHERE I.Mode <> 'FG' AND I.DivCD = ?"), division);
        // The division's lots at once, handed to their materials below.
        const QHash<QString, QList<QVariantMap>> lotsOf =
            byMaterial(selectMovements(db, Cur_PLStk(division, s.site),
                                       (s.withZeroStock ? QString() : QStringLiteral("WHERE ClStc <> 0 ")) +
                                           QStringLiteral("ORDER BY SRNDt, Batch, ARNo")));

        for (const QVariantMap& m : materials) {
            if (tick)
                tick();
            const QString item = text(m, "itmcd");
            StockRow row = materialRow(detailColumns, m, "opack");
            double total = 0;
            for (const QVariantMap& l : lotsOf.value(item)) {
                if (tick)
                    tick();
                const double stock = number(l, "clstc");
                row.cells[3] = text(l, "batch");
                row.cells[4] = text(l, "exp");
                row.cells[5] = text(l, "arno");
                row.cells[6] = shownDate(l, "ardt");
                row.cells[7] = text(l, "srnno");
                row.cells[8] = shownDate(l, "srndt");
                row.cells[9] = stockText(stock);
                total += stock;
                out.detail.append(row);
                row = StockRow{StockRow::Lot, emptyCells(detailColumns), 315};
            }
            StockRow summary = materialRow(summaryColumns, m, "opack");
            summary.cells[3] = stockText(total);
            out.summary.append(summary);
        }
    }
    return out;
}

// ---- The depot stock reports

namespace {

// The depot grids' columns: the lot's columns, then (quantity column, "Value") pairs.
QList<StockColumn> depotDetailColumns(const QStringList& quantities)
{
    QList<StockColumn> c{{QStringLiteral("Code"), {}, 800, true},   {QStringLiteral("Product Name"), {}, 3150, true},
                         {QStringLiteral("Pack"), {}, 800, true},   {QStringLiteral("Batch"), {}, 1500, true},
                         {QStringLiteral("Exp"), {}, 600, false},   {QStringLiteral("MRP"), {}, 1000, false},
                         {QStringLiteral("Rate"), {}, 1000, false}};
    for (const QString& q : quantities) {
        c.append({q, {}, q.startsWith(QLatin1String("Total")) ? 1100 : 1000, false});
        c.append({QStringLiteral("Value"), {}, 1300, false});
    }
    return c;
}

enum class DepotReport { Opening, NearExpiry };

// A quantity as its plain number ("2.4", "10"), blank when none or less than none.
QString depotQty(double v) { return blankIfZero(fixedTrimmed(roundQty(v), 0, 3)); }
QString depotValue(double v) { return blankIfZero(pictureNumber(v, QStringLiteral("####0.#0"))); }

// Appends the closing rows of a grid: a blank row, then "Total" with the sum of each value column
// over the rows above it (as they show).
void appendTotals(QList<StockRow>& rows, const QList<StockColumn>& columns)
{
    const int n = int(columns.size());
    rows.append(StockRow{StockRow::Blank, emptyCells(n), 315});
    StockRow total{StockRow::Total, emptyCells(n), 315};
    total.cells[0] = QStringLiteral(".");
    total.cells[1] = QStringLiteral("Total");
    for (int c = 3; c < n; ++c) {
        if (columns[c].heading != QLatin1String("Value"))
            continue;
        double sum = 0;
        for (const StockRow& r : rows)
            if (r.kind != StockRow::Division)
                sum = roundAmount(sum + r.cells[c].toDouble());
        total.cells[c] = blankIfZero(pictureNumber(sum, QStringLiteral("###0.#0")));
    }
    rows.append(total);
}

CurrentStock buildDepotStock(Db& db, DepotReport report, const StockSelection& s, const std::function<void()>& tick)
{
    const QList<StockColumn>& detailColumns =
        report == DepotReport::Opening ? openingStockDetailColumns() : nearExpiryDetailColumns();
    const int detailCount = int(detailColumns.size());
    const int summaryCount = int(depotStockSummaryColumns().size());
    // The lot's quantity columns in the grid's order; the first and the last are its stock and its
    // breakage, which the summary totals.
    const QStringList quantities = report == DepotReport::Opening
                                       ? QStringList{QStringLiteral("opqty"), QStringLiteral("opfr"), QStringLiteral("opstc"),
                                                     QStringLiteral("brqty"), QStringLiteral("brfr"), QStringLiteral("brstc")}
                                       : QStringList{QStringLiteral("clstc"), QStringLiteral("brstc")};
    const QString stockColumn = report == DepotReport::Opening ? QStringLiteral("opstc") : QStringLiteral("clstc");
    const QString order = QStringLiteral(" ORDER BY X.ItmCD, ") + expiryKeySql(QStringLiteral("X")) +
                          QStringLiteral(", X.Batch, X.MRP");
    CurrentStock out;
    for (const auto& [division, divisionName] : registerDivisions(db, s.fromDivision, s.toDivision)) {
        if (tick)
            tick();
        appendDivisionHeadings(out, detailCount, summaryCount, division, divisionName);
        // The division's own-kind materials but sample packs, active or not.
        const QList<QVariantMap> materials = divisionMaterials(
            db, s,
            QStringLiteral("SELECT ItmCD, ItmNM, PrnPack FROM MstItem I WHERE I.KOP = 'L' AND I.Mode <> 'PS' AND I.DivCD = ?"),
            division);
        QList<QVariantMap> lotRows;
        if (report == DepotReport::Opening)
            lotRows = selectMovements(db, Open_Stk(s.rateKind, division, s.site),
                                      QStringLiteral("WHERE (X.OpStc <> 0 OR X.BrStc <> 0)") + order);
        else
            lotRows = selectMovements(db, Cur_Stk(s.rateKind, division, s.rateMonth, s.site),
                                      QStringLiteral("WHERE ") + expiryKeySql(QStringLiteral("X")) +
                                          QStringLiteral(" <= ? AND X.ClStc <> 0") + order,
                                      {textParam(s.expiryMonth)});
        const QHash<QString, QList<QVariantMap>> lotsOf = byMaterial(lotRows);

        for (const QVariantMap& m : materials) {
            if (tick)
                tick();
            const QString item = text(m, "itmcd");
            StockRow row = materialRow(detailCount, m, "prnpack");
            double stock = 0, stockValue = 0, breakage = 0, breakageValue = 0;
            for (const QVariantMap& l : lotsOf.value(item)) {
                if (tick)
                    tick();
                const double rate = number(l, "rate");
                const QString exp = text(l, "exp");
                row.cells[3] = text(l, "batch");
                row.cells[4] = exp.isEmpty() ? QString() : exp.left(2) + QLatin1Char('/') + exp.right(2);
                row.cells[5] = pictureNumber(number(l, "mrp"), QStringLiteral("####0.#0"));
                row.cells[6] = pictureNumber(rate, QStringLiteral("####0.#0"));
                for (int i = 0; i < quantities.size(); ++i) {
                    const double q = roundQty(number(l, quantities[i].toLatin1().constData()));
                    const double value = roundAmount(q * rate);
                    row.cells[7 + 2 * i] = depotQty(q);
                    row.cells[8 + 2 * i] = depotValue(value);
                    if (quantities[i] == stockColumn) {
                        stock = roundQty(stock + q);
                        stockValue = roundAmount(stockValue + value);
                    } else if (quantities[i] == QLatin1String("brstc")) {
                        breakage = roundQty(breakage + q);
                        breakageValue = roundAmount(breakageValue + value);
                    }
                }
                out.detail.append(row);
                row = StockRow{StockRow::Lot, emptyCells(detailCount), 315};
            }
            StockRow summary = materialRow(summaryCount, m, "prnpack");
            summary.cells[3] = depotQty(stock);
            summary.cells[4] = depotValue(stockValue);
            summary.cells[5] = depotQty(breakage);
            summary.cells[6] = depotValue(breakageValue);
            out.summary.append(summary);
        }
    }
    appendTotals(out.detail, detailColumns);
    appendTotals(out.summary, depotStockSummaryColumns());
    return out;
}

} // namespace

const QList<StockColumn>& openingStockDetailColumns()
{
    static const QList<StockColumn> columns =
        depotDetailColumns({QStringLiteral("Qty"), QStringLiteral("Free"), QStringLiteral("Total OPen Qty"),
                            QStringLiteral("Brk.Qty"), QStringLiteral("Brk.Free"), QStringLiteral("Total Brk. Qty")});
    return columns;
}

const QList<StockColumn>& nearExpiryDetailColumns()
{
    static const QList<StockColumn> columns = depotDetailColumns({QStringLiteral("Qty"), QStringLiteral("Brk.Qty")});
    return columns;
}

const QList<StockColumn>& depotStockSummaryColumns()
{
    static const QList<StockColumn> columns{{QStringLiteral("Code"), {}, 800, true},     {QStringLiteral("Product Name"), {}, 3050, true},
                                            {QStringLiteral("Pack"), {}, 800, false},    {QStringLiteral("Qty"), {}, 1000, false},
                                            {QStringLiteral("Value"), {}, 1500, false},  {QStringLiteral("Brk.Qty"), {}, 1000, false},
                                            {QStringLiteral("Value"), {}, 1500, false}};
    return columns;
}

CurrentStock buildOpeningStockReport(Db& db, const StockSelection& selection, const std::function<void()>& tick)
{
    return buildDepotStock(db, DepotReport::Opening, selection, tick);
}

CurrentStock buildNearExpiryReport(Db& db, const StockSelection& selection, const std::function<void()>& tick)
{
    return buildDepotStock(db, DepotReport::NearExpiry, selection, tick);
}

QDate nearExpiryDefaultMonth(const QDate& today) { return today.addMonths(5); }

QString stockDivisionText(const QString& fromDivision, const QString& toDivision)
{
    if (fromDivision.isEmpty() && toDivision.isEmpty())
        return QStringLiteral("All Division");
    return fromDivision + QLatin1Char('-') + toDivision;
}

QString stockProductText(const QString& fromCode, const QString& toCode, const QString& fromDivision,
                         const QString& toDivision)
{
    if (!fromCode.isEmpty() || !toCode.isEmpty())
        return fromCode + QLatin1Char('-') + toCode;
    // The second spelling is the one the exported sheets have always carried.
    return fromDivision.isEmpty() && toDivision.isEmpty() ? QStringLiteral("All Prodcut") : QStringLiteral("All Product");
}

QList<QVariantMap> productRangeChoices(Db& db, ProductPickerKind kind, const QString& fromDivision,
                                       const QString& toDivision, bool byName)
{
    QString from = fromDivision, to = toDivision;
    completeDivisionRange(from, to);
    QString sql = QStringLiteral("SELECT I.ItmCD, I.ItmNM, I.PrnPack FROM MstItem I WHERE ");
    QVariantList params;
    if (kind == ProductPickerKind::OpeningOrExpiry)
        sql += QStringLiteral("I.KOP = 'L' AND I.Mode <> 'PS' AND ");
    if (!from.isEmpty()) {
        sql += QStringLiteral("I.DivCD >= ? AND I.DivCD <= ? AND ");
        params << textParam(from) << textParam(to);
    }
    sql += byName ? QStringLiteral("I.DAct = 0 ORDER BY I.ItmNM, I.ItmCD") : QStringLiteral("I.DAct = 0 ORDER BY I.ItmCD");
    QList<QVariantMap> rows = db.rows(sql, params);
    if (kind == ProductPickerKind::Statement)
        for (QVariantMap& r : rows)
            r.remove(QStringLiteral("prnpack"));
    return rows;
}

QString statementQtyText(double v)
{
    if (v == 0)
        return zeroQtyText();
    qint64 units = 0;
    if (!roundedUnits(v, 3, units))
        return fixedTrimmed(v, 1, 3);
    return units == 0 ? zeroQtyText() : unitsText(units, 3, 1);
}

QString statementRateText(double v)
{
    if (v == 0)
        return zeroQtyText();
    qint64 units = 0;
    return roundedUnits(v, 2, units) ? unitsText(units, 2, 1) : fixedTrimmed(v, 1, 2);
}

QString statementRupeesText(double v)
{
    static const QString zero = QStringLiteral("0");
    if (v == 0)
        return zero;
    qint64 units = 0;
    return roundedUnits(v, 0, units) ? (units == 0 ? zero : unitsText(units, 0, 0)) : fixed(roundRupees(v), 0);
}

// ---- The older statement (itemwise or batchwise, from CL_PLStk)

namespace {

enum OlderCol {
    oCode = 0, oName = 1, oIPack = 2, oOPack = 3, oBatch = 4, oExp = 5, oRate = 6, oArNo = 7, oArDt = 8, oSrnNo = 9,
    oSrnDt = 10, oOpening = 11, oParty = 21
};

// A row of CL_PLStk counts when any of its opening, in, under-test or out quantities is not zero
// (each row on its own, before any sum).
const QString kOlderRowMoved = QStringLiteral("ROUND(C.OPqty + C.Inqty + C.UTqty + C.Outqty, 3) <> 0");

// The sums of the five quantities and five amounts, as "SUM(C.x) AS x, ...".
QString olderSums()
{
    QStringList sums;
    for (const QString& c : olderStatementQtyColumns() + olderStatementAmtColumns())
        sums << QStringLiteral("SUM(C.%1) AS %1").arg(c);
    return sums.join(QStringLiteral(", "));
}

// Writes a row's sums: the quantity and value of each pair, from the opening to the closing.
void writeOlderSums(StockRow& row, const QVariantMap& r)
{
    const QStringList qty = olderStatementQtyColumns(), amt = olderStatementAmtColumns();
    for (int i = 0; i < qty.size(); ++i) {
        row.cells[oOpening + 2 * i] = qtyText(number(r, qty[i].toLower().toLatin1().constData()));
        row.cells[oOpening + 2 * i + 1] = statementRupeesText(number(r, amt[i].toLower().toLatin1().constData()));
    }
}

// The materials of the type and division that moved in the financial year; with a party, those of
// its lots only. `lots` is CL_PLStk over the year.
QList<QVariantMap> olderMaterials(Db& db, const StockSelection& s, const QString& division, const MovementSql& year)
{
    QVariantList params = year.params;
    QString sql = QStringLiteral("SELECT I.ItmCD, I.ItmNM, I.IPack, I.OPack FROM MstItem I WHERE I.ItmCD IN "
                                 "(SELECT C.ItmCD FROM (")
                  + year.sql + QStringLiteral(") C WHERE ") + kOlderRowMoved;
    if (s.party) {
        sql += QStringLiteral(" AND C.PartyCD = ?");
        params << *s.party;
    }
    sql += QStringLiteral(") AND I.Mode = ? AND I.DivCD = ?");
    params << textParam(s.materialType) << textParam(division);
    if (s.party) {
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM plntstock S WHERE S.ItmCD = I.ItmCD AND S.PartyCD = ?)");
        params << *s.party;
    }
    sql += codeRange(s, QStringLiteral("I.ItmCD"), params) + QStringLiteral(" ORDER BY I.ItmNM, I.ItmCD");
    return db.rows(sql, params);
}

enum class OlderForm { Itemwise, Batchwise };

QList<StockRow> buildOlderStatement(Db& db, const StockSelection& s, OlderForm form, const std::function<void()>& tick)
{
    const int columns = int(olderStatementColumns(form == OlderForm::Batchwise).size());
    const QDate yearEnd = s.yearStart.addYears(1).addDays(-1);
    QList<StockRow> out;
    for (const auto& [division, divisionName] : registerDivisions(db, s.fromDivision, s.toDivision)) {
        if (tick)
            tick();
        StockRow heading{StockRow::Division, emptyCells(columns), 315};
        heading.cells[oName] = division + QLatin1Char('-') + divisionName;
        out.append(heading);
        const QList<QVariantMap> materials =
            olderMaterials(db, s, division, CL_PLStk(s.yearStart, yearEnd, division, s.yearCode, s.site));

        // The period's rows: sums per material (and party, when one is chosen), or per lot.
        const MovementSql period = CL_PLStk(s.from, s.to, division, s.yearCode, s.site);
        QString groups;
        QString order;
        if (form == OlderForm::Itemwise) {
            groups = s.party ? QStringLiteral("C.ItmCD, C.PartyCD, C.PartyNM") : QStringLiteral("C.ItmCD");
            order = QStringLiteral("C.ItmCD");
        } else {
            groups = QStringLiteral("C.ItmCD, C.Batch, C.Exp, C.SRate, C.ARNo, C.ARDt, C.SRNNo, C.SRNDt, C.PartyCD, C.PartyNM");
            order = QStringLiteral("C.ItmCD, C.SRNDt, C.SRNNo, C.Batch, C.ARNo, C.PartyCD");
        }
        QHash<QString, QList<QVariantMap>> rowsOf;
        for (const QVariantMap& r : db.rows(QStringLiteral("SELECT ") + groups + QStringLiteral(", ") + olderSums() +
                                                QStringLiteral(" FROM (") + period.sql + QStringLiteral(") C WHERE ") +
                                                kOlderRowMoved + QStringLiteral(" GROUP BY ") + groups +
                                                QStringLiteral(" ORDER BY ") + order,
                                            period.params))
            rowsOf[text(r, "itmcd")].append(r);

        for (const QVariantMap& m : materials) {
            if (tick)
                tick();
            const QString item = text(m, "itmcd");
            StockRow row{StockRow::Material, emptyCells(columns), 315};
            row.cells[oCode] = item;
            row.cells[oName] = text(m, "itmnm");
            row.cells[oIPack] = text(m, "ipack");
            row.cells[oOPack] = text(m, "opack");
            // The material's rows; with a party, that party's only.
            QList<QVariantMap> own;
            for (const QVariantMap& r : rowsOf.value(item)) {
                const QVariant party = r.value(QStringLiteral("partycd"));
                if (!s.party || (!party.isNull() && party.toInt() == *s.party))
                    own.append(r);
            }
            if (form == OlderForm::Itemwise) {
                if (!own.isEmpty())
                    writeOlderSums(row, own.first());
                out.append(row);
                continue;
            }
            for (const QVariantMap& l : own) {
                if (tick)
                    tick();
                row.cells[oBatch] = text(l, "batch");
                row.cells[oExp] = text(l, "exp");
                row.cells[oRate] = rateText(number(l, "srate"));
                row.cells[oArNo] = text(l, "arno");
                row.cells[oArDt] = shownDate(l, "ardt");
                row.cells[oSrnNo] = text(l, "srnno");
                row.cells[oSrnDt] = shownDate(l, "srndt");
                row.cells[oParty] = text(l, "partynm");
                writeOlderSums(row, l);
                out.append(row);
                row = StockRow{StockRow::Lot, emptyCells(columns), 315};
            }
            if (own.isEmpty())
                out.append(row);
            else
                out.append(StockRow{StockRow::Blank, emptyCells(columns), 315});
        }
    }
    return out;
}

} // namespace

const QList<StockColumn>& olderStatementColumns(bool batchwise)
{
    static const auto make = [](bool lots) {
        const auto lot = [lots](const char* heading, int width) {
            return StockColumn{lots ? QString::fromLatin1(heading) : QString(), {}, lots ? width : 0, false};
        };
        QList<StockColumn> c{{QStringLiteral("Code"), {}, 800, true},
                             {QStringLiteral("Product Name"), {}, 3150, true},
                             {QStringLiteral("Pack"), {}, 0, false},
                             {QStringLiteral("Pack"), {}, 0, false}};
        c << lot("Batch", 1500) << lot("Exp", 800) << lot("Rate", 900) << lot("ARNo.", 1500) << lot("ARDt", 1200)
          << lot("SRNNo", 1200) << lot("SRNDt", 1200);
        c[4].leftAligned = true;
        const QList<std::pair<const char*, int>> pairs{{"Opening", 1000},
                                                       {"Received / Oth. Return", 0},
                                                       {"Issue / Retest", 0},
                                                       {"Under Test / Goods Receipt", 0},
                                                       {"Closing", 1000}};
        for (const auto& [heading, valueWidth] : pairs) {
            c.append({QString::fromLatin1(heading), QStringLiteral("Qty"), 1500, false});
            c.append({QString::fromLatin1(heading), QStringLiteral("Value"), valueWidth, false});
        }
        c << lot("Party Name", 2000);
        return c;
    };
    static const QList<StockColumn> itemwise = make(false), lotwise = make(true);
    return batchwise ? lotwise : itemwise;
}

QList<StockRow> buildItemwiseStatement(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    return buildOlderStatement(db, s, OlderForm::Itemwise, tick);
}

QList<StockRow> buildBatchwiseStatement(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    return buildOlderStatement(db, s, OlderForm::Batchwise, tick);
}

} // namespace tarex
