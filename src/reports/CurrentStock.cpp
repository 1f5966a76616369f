#include "reports/StockReportParts.h"
#include "platform/QueryRows.h"
#include "frame/DateBox.h"     // dateParam
#include "frame/ListHelpers.h" // variantText, variantDate, blankIfZero, textParam
#include "catalog/Session.h"     // formatDate
#include "platform/Numbers.h"
#include "receipt/PurchaseRegisters.h" // completeDivisionRange, registerDivisions
#include "catalog/LotStore.h" // expiryKeySql
#include "reports/DepotStock.h"
#include "reports/StockMovements.h"

#include <QHash>
#include <vector>

namespace tarex {

using namespace stockparts;

namespace {

// The present stock as the builder keeps it: per lot its figures, per material its texts and total,
// and each grid's rows pointing at them; a cell's text is written when it is asked for.
struct CurrentStockFigures {
    struct Material {
        QString code, name, pack;
        double total = 0;
    };
    struct Lot {
        QString batch, exp, arNo, srnNo;
        QDate arDate, srnDate;
        double stock = 0;
    };
    std::vector<QString> headings;
    std::vector<Material> materials;
    std::vector<Lot> lots;
};

class CurrentStockRows : public StockReport {
public:
    struct Row {
        StockRow::Kind kind;
        int material = -1; // a division's heading for a Division row
        int lot = -1;
    };
    CurrentStockRows(std::shared_ptr<const CurrentStockFigures> figures, bool detail, std::vector<Row> rows)
        : m_figures(std::move(figures)), m_detail(detail), m_rows(std::move(rows))
    {
        gather();
    }
    const QList<ColumnTexts>* columnTexts() const override { return &m_gathered; }

    int count() const override { return int(m_rows.size()); }
    StockRow::Kind kind(int row) const override { return m_rows[size_t(row)].kind; }
    int heightTwips(int) const override { return 315; }
    QString cell(int row, int column) const override
    {
        const Row& r = m_rows[size_t(row)];
        if (r.kind == StockRow::Division)
            return column == 1 ? m_figures->headings[size_t(r.material)] : QString();
        if (r.kind == StockRow::Material && column <= 2) {
            const CurrentStockFigures::Material& m = m_figures->materials[size_t(r.material)];
            return column == 0 ? m.code : column == 1 ? m.name : m.pack;
        }
        if (!m_detail)
            return column == 3 ? stockText(m_figures->materials[size_t(r.material)].total) : QString();
        if (r.lot < 0)
            return {};
        const CurrentStockFigures::Lot& l = m_figures->lots[size_t(r.lot)];
        switch (column) {
        case 3: return l.batch;
        case 4: return l.exp;
        case 5: return l.arNo;
        case 6: return l.arDate.isValid() ? formatDate(l.arDate) : QString();
        case 7: return l.srnNo;
        case 8: return l.srnDate.isValid() ? formatDate(l.srnDate) : QString();
        case 9: return stockText(l.stock);
        default: return {};
        }
    }

private:
    // Each column's texts and largest figure, as the grid sizes its columns by them.
    void gather()
    {
        m_gathered = QList<ColumnTexts>(m_detail ? 10 : 4);
        // A text that the row before shares (a material's, an expiry month) is counted once.
        const auto add = [this](int column, const QString& t) { m_gathered[column].textOnce(t); };
        bool dated = false;
        for (const Row& r : m_rows) {
            if (r.kind == StockRow::Division) {
                add(1, m_figures->headings[size_t(r.material)]);
                continue;
            }
            const CurrentStockFigures::Material& m = m_figures->materials[size_t(r.material)];
            if (r.kind == StockRow::Material) {
                add(0, m.code);
                add(1, m.name);
                add(2, m.pack);
            }
            if (!m_detail) {
                m_gathered[3].figure(m.total);
                continue;
            }
            if (r.lot < 0)
                continue;
            const CurrentStockFigures::Lot& l = m_figures->lots[size_t(r.lot)];
            add(3, l.batch);
            add(4, l.exp);
            add(5, l.arNo);
            if (!dated && l.arDate.isValid()) {
                m_gathered[6].text(formatDate(l.arDate)); // every date is as wide
                dated = true;
            }
            m_gathered[9].figure(l.stock);
        }
    }

    std::shared_ptr<const CurrentStockFigures> m_figures;
    bool m_detail;
    std::vector<Row> m_rows;
    QList<ColumnTexts> m_gathered;
};

} // namespace

static StockReportPair currentStockRead(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    auto figures = std::make_shared<CurrentStockFigures>();
    std::vector<CurrentStockRows::Row> detail, summary;
    for (const auto& [division, divisionName] : registerDivisions(db, s.fromDivision, s.toDivision)) {
        if (tick)
            tick();
        const int heading = int(figures->headings.size());
        figures->headings.push_back(division + QLatin1Char('-') + divisionName);
        detail.push_back({StockRow::Division, heading, -1});
        summary.push_back({StockRow::Division, heading, -1});
        // Every material of the division but finished goods, active or not.
        const QList<QVariantMap> materials = divisionMaterials(
            db, s, QStringLiteral("SELECT ItmCD, ItmNM, OPack FROM MstItem I WHERE I.Mode <> 'FG' AND I.DivCD = ?"), division);
        // The division's lots at once, a material's together, handed to their materials below: the
        // material's code is looked up once per material, not per lot.
        QHash<QString, std::vector<int>> lotsOf;
        {
            const MovementSql q = movementsSelect(Cur_PLStk(division, s.site),
                                                  (s.withZeroStock ? QString() : QStringLiteral("WHERE ClStc <> 0 "))
                                                      + QStringLiteral("ORDER BY ItmCD, SRNDt, Batch, ARNo"));
            QueryRows rows(db, q.sql, q.params);
            const int item = rows.at("ItmCD"), batch = rows.at("Batch"), exp = rows.at("Exp"), arNo = rows.at("ARNo"),
                      arDate = rows.at("ARDt"), srnNo = rows.at("SRNNo"), srnDate = rows.at("SRNDt"), stock = rows.at("ClStc");
            std::vector<int>* current = nullptr; // the lots of `code`, the material of the last row
            QString code, expiry; // the last row's; an expiry month the lot before had is kept once
            while (rows.next()) {
                QString rowCode = rows.text(item);
                if (!current || rowCode != code) {
                    code = std::move(rowCode);
                    current = &lotsOf[code];
                }
                current->push_back(int(figures->lots.size()));
                QString rowExpiry = rows.text(exp);
                if (rowExpiry != expiry)
                    expiry = std::move(rowExpiry);
                figures->lots.push_back({rows.text(batch), expiry, rows.text(arNo), rows.text(srnNo), rows.date(arDate),
                                         rows.date(srnDate), rows.number(stock)});
            }
        }
        for (const QVariantMap& m : materials) {
            if (tick)
                tick();
            const int material = int(figures->materials.size());
            figures->materials.push_back({text(m, "itmcd"), text(m, "itmnm"), text(m, "opack"), 0});
            CurrentStockFigures::Material& shown = figures->materials.back();
            // The first lot stands on the material's own row; a material without lots has none.
            bool first = true;
            const auto lots = lotsOf.constFind(shown.code);
            if (lots != lotsOf.constEnd())
                for (const int lot : *lots) {
                    if (tick)
                        tick();
                    shown.total += figures->lots[size_t(lot)].stock;
                    detail.push_back({first ? StockRow::Material : StockRow::Lot, material, lot});
                    first = false;
                }
            summary.push_back({StockRow::Material, material, -1});
        }
    }
    return {std::make_shared<CurrentStockRows>(figures, true, std::move(detail)),
            std::make_shared<CurrentStockRows>(figures, false, std::move(summary))};
}

// Read at one moment of the catalog, on every connection it reads on.
StockReportPair currentStockReport(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    return ReadMoment::read(db, [&] { return currentStockRead(db, s, tick); });
}

CurrentStock buildCurrentStock(Db& db, const StockSelection& s, const std::function<void()>& tick)
{
    const StockReportPair report = currentStockReport(db, s, tick);
    return {report.detail->toList(int(currentStockDetailColumns().size())),
            report.summary->toList(int(currentStockSummaryColumns().size()))};
}

StockReportPair asReportPair(CurrentStock rows)
{
    return {std::make_shared<StockRowList>(std::move(rows.detail)), std::make_shared<StockRowList>(std::move(rows.summary))};
}

} // namespace tarex
