// Lots that hold nothing any more: emptied by fractions (0.3 - 0.1 - 0.2), or emptied in a year before
// the one a report shows. No report lists such a lot, nor, in a later year, its material, on either
// back end; the statement makes room for the division's lots, not for the span of their numbers.
#include "RecordedProgress.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LotStore.h"
#include "frame/Messages.h"
#include "issue/OtherNoteStore.h"
#include "reports/ProductLedger.h"
#include "reports/StockMovements.h"
#include "reports/StockStatements.h"
#include "setup/YearClose.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kFractions = QStringLiteral("RM0002"); // lot F1: 0.3 in, 0.1 and 0.2 out
const QString kWhole = QStringLiteral("RM0003");     // lot E1: 5 in, 5 out
const QDate kYearFrom(2024, 4, 1), kYearTo(2025, 3, 31);
const QDate kAfter(2024, 7, 1); // both lots are empty from June on

// An opening lot of the material, then an other issue note for each of `out`, in June.
LotKey emptiedLot(StockRoad& road, const QString& item, const QString& batch, const QString& arNo, double opening,
                  const QList<double>& out)
{
    road.opening(batch, opening, arNo, QDate(2024, 3, 15), item);
    LotQuery q;
    q.itemCode = item;
    const QList<StockLot> lots = LotStore(road.db, StockRoad::kSite).lots(q);
    if (lots.size() != 1)
        throw DbError(QStringLiteral("The opening lot of %1 was not saved.").arg(item));
    int day = 1;
    for (const double qty : out)
        road.otherIssue(QDate(2024, 6, day++), lots.first().key, qty);
    return lots.first().key;
}

// Beside the road: LACTOSE emptied by fractions and a third material emptied by whole units (whose
// lot it returns).
LotKey addEmptiedLots(StockRoad& road)
{
    road.db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, IPack, IUnit, OPack, OUnit, Mode, DivCD, DAct) "
                                "VALUES (?, 'TALC', 'KG', 25, 'DRUM', 1, 'RM', 'PH', 0)"),
                 {kWhole});
    emptiedLot(road, kFractions, QStringLiteral("F1"), QStringLiteral("RM/239001"), 0.3, {0.1, 0.2});
    return emptiedLot(road, kWhole, QStringLiteral("E1"), QStringLiteral("RM/239002"), 5, {5});
}

StockSelection statementOf(const QDate& from, const QDate& to, const QDate& yearStart, int yearCode)
{
    StockSelection s;
    s.from = from;
    s.to = to;
    s.yearStart = yearStart;
    s.yearCode = yearCode;
    s.site = StockRoad::kSite;
    s.fromDivision = s.toDivision = StockRoad::kDivision;
    s.materialType = QStringLiteral("RM");
    return s;
}

// The statement's materials and lots: "M code batch" on a material's row (its first lot's batch, or
// none), "L batch" on a lot's own row.
QStringList statementRows(Db& db, const StockSelection& s)
{
    const int batch = 4;
    QStringList out;
    for (const StockRow& r : buildStockStatement(db, s)) {
        if (r.kind == StockRow::Material)
            out << QStringLiteral("M %1 %2").arg(r.cells[0], r.cells[batch]).trimmed();
        else if (r.kind == StockRow::Lot)
            out << QStringLiteral("L ") + r.cells[batch];
    }
    return out;
}

// A ledger's or a bin card's lines but its totals, as "kind batch quantity" (the opening column for
// an opening line, else the balance).
QStringList ledgerLines(const LedgerResult& r, int kindColumn, int batchColumn, int openingColumn, int balanceColumn)
{
    QStringList out;
    for (const LedgerLine& l : r.lines)
        if (!l.totals)
            out << QStringList{l.cells[kindColumn], l.cells[batchColumn],
                               l.cells[kindColumn] == QLatin1String("OP") ? l.cells[openingColumn] : l.cells[balanceColumn]}
                       .join(QLatin1Char(' '));
    return out;
}

QStringList batchesOf(const QList<StockLot>& lots)
{
    QStringList out;
    for (const StockLot& l : lots)
        out << l.key.batch;
    return out;
}

} // namespace

class TstEmptiedLots : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase() { Msg::setScripted(true); }

    // A lot emptied by 0.3 - 0.1 - 0.2 (a sum of -2.8e-17 on the embedded database) holds nothing in
    // every report after it was emptied, as one emptied by whole units does: no line, no lot row, no
    // offer; its material keeps its row in the statement of the year it moved in.
    void fractionsLeaveNoZeroLine_data() { addBackendRows(); }
    void fractionsLeaveNoZeroLine()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("emp")));
        TRY_DB(addEmptiedLots(c->road));
        QCOMPARE(c->road.truth(), QStringList());
        Db& db = c->db();
        const auto ledger = [&db](const QString& item, const QDate& from) {
            return BuildProductLedger(db, {.itemCode = item, .from = from, .to = kYearTo, .yearCode = StockRoad::kYear, .lot = {}});
        };
        const auto binCard = [&db](const QString& item, const QDate& from) {
            return BuildBinCard(db, {.itemCode = item, .from = from, .to = kYearTo, .yearCode = StockRoad::kYear, .lot = {}});
        };
        const auto inStock = [&db](const QString& item) {
            LotQuery q;
            q.itemCode = item;
            q.inStockOnly = true;
            return batchesOf(LotStore(db, StockRoad::kSite).lots(q));
        };
        const auto issueOffers = [&db](const QString& item) {
            return batchesOf(OtherNoteStore(db, StockRoad::kSite, StockRoad::kYear, QStringLiteral("STORES"), OtherKind::Issue)
                                 .offerLots(item, QString(), QString()));
        };
        // The present stock's rows of the emptied lots' materials, "code batch stock" (a lot row stands
        // under its material's).
        const auto presentStock = [&db](bool withZeroStock) {
            StockSelection s = statementOf({}, {}, kYearFrom, StockRoad::kYear);
            s.withZeroStock = withZeroStock;
            QStringList out;
            QString material;
            for (const StockRow& r : buildCurrentStock(db, s).detail) {
                if (r.kind == StockRow::Material)
                    material = r.cells[0];
                if (r.kind != StockRow::Division && material != QLatin1String("RM0001"))
                    out << QStringLiteral("%1 %2 %3").arg(material, r.cells[3], r.cells[9]).trimmed();
            }
            return out;
        };
        struct Case {
            const char* name;
            std::function<QStringList()> shown;
            QStringList expected;
        };
        const QList<Case> cases{
            // Over the year the lots open, move and close at 0.000; from July nothing is left of them.
            {"ledger of the year",
             [&] { return ledgerLines(ledger(kFractions, kYearFrom), 5, 8, 22, 25); },
             {"OP F1 0.300", "IU  0.200", "IU  0.000"}},
            {"ledger from July", [&] { return ledgerLines(ledger(kFractions, kAfter), 5, 8, 22, 25); }, {}},
            {"ledger from July, whole units", [&] { return ledgerLines(ledger(kWhole, kAfter), 5, 8, 22, 25); }, {}},
            {"ledger's totals from July", [&] { return ledger(kFractions, kAfter).lines.last().cells.mid(22, 4); },
             {"0.000", "0.000", "0.000", "0.000"}},
            {"bin card from July", [&] { return ledgerLines(binCard(kFractions, kAfter), 4, 7, 21, 24); }, {}},
            {"bin card's totals from July", [&] { return binCard(kFractions, kAfter).lines.last().cells.mid(21, 4); },
             {"0.000", "0.000", "0.000", "0.000"}},
            // The materials moved in the year: listed, without a lot from July.
            {"statement from July",
             [&] { return statementRows(db, statementOf(kAfter, kYearTo, kYearFrom, StockRoad::kYear)).filter(QRegularExpression(QStringLiteral("^M RM000[23]"))); },
             {"M RM0002", "M RM0003"}},
            {"statement's lots from July",
             [&] {
                 return statementRows(db, statementOf(kAfter, kYearTo, kYearFrom, StockRoad::kYear)).filter(QRegularExpression(QStringLiteral("[FE]1$")));
             },
             {}},
            {"statement's lots of the year",
             [&] {
                 return statementRows(db, statementOf(kYearFrom, kYearTo, kYearFrom, StockRoad::kYear)).filter(QRegularExpression(QStringLiteral("[FE]1$")));
             },
             {"M RM0002 F1", "M RM0003 E1"}},
            {"stock as on date", [&] { return presentStock(false); }, {}},
            {"stock as on date with lots without stock", [&] { return presentStock(true); }, {"RM0002 F1", "RM0003 E1"}},
            {"lots in stock", [&] { return inStock(kFractions) + inStock(kWhole); }, {}},
            {"other issue's offers", [&] { return issueOffers(kFractions) + issueOffers(kWhole); }, {}},
        };
        for (const Case& k : cases) {
            QStringList shown;
            TRY_DB(shown = k.shown());
            QVERIFY2(shown == k.expected, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(k.name), shown.join(QLatin1Char('|')))));
        }
    }

    // The road's year closed with both lots emptied: the new year's statement lists only the material
    // whose lots hold stock or move, on both back ends, the same materials as CL_PLStk_New has rows
    // for; the material ledger of the new year opens nothing of the emptied lots. A return into an
    // emptied lot in the new year lists its material again, with the lot.
    void newYearListsWhatMoved_data() { addBackendRows(); }
    void newYearListsWhatMoved()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend, QStringLiteral("PLNT"), QStringLiteral("2024-2025"));
        // A site code of this test's own, so that the new catalog's name is no other test's.
        const QString site = QStringLiteral("E07"), nextCatalog = QStringLiteral("TRXDISTE072526");
        const auto dropNext = [&] {
            try {
                Db::dropCatalog(firm.server, nextCatalog);
            } catch (const DbError&) {
            }
        };
        dropNext();
        LotKey whole;
        {
            auto current = firm.openCatalog();
            StockRoad road(*current);
            TRY_DB(road.run());
            TRY_DB(whole = addEmptiedLots(road));
            const QStringList closedYear = statementRows(*current, statementOf(kYearFrom, kYearTo, kYearFrom, StockRoad::kYear));
            QCOMPARE(closedYear.filter(QStringLiteral("M ")),
                     (QStringList{"M RM0001 OB1", "M RM0002 F1", "M RM0003 E1"}));

            YearCloseRequest r;
            r.target.fsrNo = 1;
            r.target.server = firm.server;
            r.target.year = nextYearOf(QStringLiteral("2024-2025"), QStringLiteral("2425"), site);
            r.firmName = QStringLiteral("Tarex Chemicals");
            r.siteCode = site;
            r.curYear = QStringLiteral("2024-2025");
            r.yearCode = QStringLiteral("2425");
            QCOMPARE(r.target.year.catalog, nextCatalog);
            auto registry = openRegistry();
            RecordedProgress progress;
            TRY_DB(closeYearIntoNewCatalog(*registry, *current, r, progress));
        }
        struct Dropped {
            std::function<void()> drop;
            ~Dropped() { drop(); }
        } dropped{dropNext};
        auto next = Db::openCatalog(firm.server, nextCatalog);
        constexpr int kNext = 2526;
        const QDate nextFrom(2025, 4, 1), nextTo(2026, 3, 31);

        // The year and a month of it; the materials for which the statement's condition holds, and
        // those CL_PLStk_New has a row for.
        for (const QDate& to : {nextTo, QDate(2025, 4, 30)}) {
            QCOMPARE(statementRows(*next, statementOf(nextFrom, to, nextFrom, kNext)).filter(QStringLiteral("M ")),
                     QStringList{"M RM0001 B1"});
            const MovementSql moved = CL_PLStk_Moved(QStringLiteral("I.ItmCD"), nextFrom, to, kNext, StockRoad::kSite);
            QCOMPARE(columnValues(*next, QStringLiteral("SELECT I.ItmCD FROM MstItem I WHERE ") + moved.sql, moved.params),
                     QStringList{"RM0001"});
            const MovementSql rows = CL_PLStk_New(nextFrom, to, StockRoad::kDivision, kNext, StockRoad::kSite);
            QCOMPARE(columnValues(*next, QStringLiteral("SELECT DISTINCT X.ItmCD FROM (") + rows.sql + QStringLiteral(") X"), rows.params),
                     QStringList{"RM0001"});
        }
        for (const QString& item : {kFractions, kWhole}) {
            LedgerResult l;
            TRY_DB(l = BuildProductLedger(*next, {.itemCode = item, .from = nextFrom, .to = nextTo, .yearCode = kNext, .lot = {}}));
            QVERIFY2(ledgerLines(l, 5, 8, 22, 25).isEmpty(), qPrintable(item));
        }

        // 2 of the emptied lot handed back in May: its material and the lot are listed again.
        StockRoad road(*next, kNext);
        TRY_DB(road.otherReturn(QDate(2025, 5, 5), whole, 2));
        QCOMPARE(road.truth(kNext), QStringList());
        const QStringList after = statementRows(*next, statementOf(nextFrom, nextTo, nextFrom, kNext));
        QCOMPARE(after.filter(QStringLiteral("M ")), (QStringList{"M RM0001 B1", "M RM0003 E1"}));
    }

    // The statement makes room for the division's lots at the site, whatever numbers the journal gave
    // them: on a server every line a document adds to a lot it keeps already uses up a number.
    void statementRoomIsTheDivisionsLots_data() { addBackendRows(); }
    void statementRoomIsTheDivisionsLots()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("emp")));
        const LotKey b1 = c->road.lot(QStringLiteral("B1"));
        for (int day = 1; day <= 20; ++day)
            TRY_DB(c->road.otherIssue(QDate(2024, 11, day), b1, 0.5));
        Db& db = c->db();
        const int lots = db.scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock S JOIN MstItem I ON I.ItmCD = S.ItmCD "
                                                  "WHERE I.DivCD = ? AND S.DepCD = ?"),
                                   {StockRoad::kDivision, StockRoad::kSite})
                             .toInt();
        QVERIFY(lots >= 4);
        std::unique_ptr<StatementLots> statement;
        TRY_DB(statement = std::make_unique<StatementLots>(db, kYearFrom, kYearTo, StockRoad::kDivision, StockRoad::kYear,
                                                          StockRoad::kSite, std::nullopt));
        const size_t room = statement->lotRoom();
        // Every lot moved in the year (a lot under test until its release is one of its own).
        size_t handed = 0;
        TRY_DB(statement->keys({}, [&handed](qint64, const StatementLotRow&) { ++handed; }));
        QVERIFY2(handed >= size_t(lots), qPrintable(QString::number(handed)));
        QCOMPARE(room, handed);
        // Another division's statement makes none.
        TRY_DB(statement = std::make_unique<StatementLots>(db, kYearFrom, kYearTo, QStringLiteral("EX"), StockRoad::kYear,
                                                          StockRoad::kSite, std::nullopt));
        QCOMPARE(statement->lotRoom(), size_t(0));
    }
};

QTEST_MAIN(TstEmptiedLots)
#include "tst_emptied_lots.moc"
