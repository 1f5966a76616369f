#include "QcFixture.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/MovementJournal.h"
#include "frame/DateBox.h"
#include "issue/BmrStore.h"
#include "issue/OtherNoteStore.h"
#include "issue/StockAdjustmentStore.h"
#include "catalog/LotStore.h"
#include "qc_requests/TestRequestStore.h"
#include "receipt/ReceiptStore.h"
#include "reports/LotStockRecalc.h"
#include "reports/StockMovements.h"

#include <QTest>
#include <thread>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kItem = QStringLiteral("RM0001");

struct LedgerCatalog : RoadCatalog {
    explicit LedgerCatalog(const QString& backend) : RoadCatalog(backend, QStringLiteral("stk")) {}
    double closing(const QString& batch)
    {
        return db().scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE ItmCD = ? AND Batch = ?"), {kItem, batch}).toDouble();
    }
    // "batch A.R.No. closing" of each of the site's lots of the material, sorted.
    QStringList closings(const QString& andWhere = {})
    {
        QStringList out;
        for (const QVariantMap& m : db().rows(QStringLiteral("SELECT Batch, ARNo, ClStc FROM plntstock WHERE ItmCD = ? AND DepCD = ? ")
                                                  + andWhere,
                                              {kItem, StockRoad::kSite})) {
            const RowReader r(m);
            out << QStringLiteral("%1 %2 %3").arg(r.rawText("batch"), r.rawText("arno"), fixed(r.qty("clstc"), 3));
        }
        out.sort();
        return out;
    }
    // The sum of the material's movements on the lot, as the recalculation groups them.
    double moved(const LotKey& k)
    {
        return sumMovements(db(), PlntStk_UpDt(kItem), lotWhere(), lotParams(k));
    }
};

// The statement's figures per lot summed straight from the journal's rows, as a check on the
// statement's own sums: "item batch A.R.No. OPqty ... CLqty" (with `groups`, the sums of those
// groups of the columns, each kind counted where countsInGroup counts it), and over the year also
// "PeriodRows>0 YearMoved", each lot with a movement, sorted.
QStringList statementFromRows(Db& db, const QDate& from, const QDate& to, int yearCode, const std::optional<std::pair<QDate, QDate>>& year,
                              QList<QStringList> groups = {})
{
    const QStringList columns = statementQtyColumns();
    if (groups.isEmpty())
        for (const QString& c : columns)
            groups << QStringList{c};
    qsizetype opening = -1, closing = -1;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        if (groups[g].contains(QStringLiteral("OPqty")))
            opening = g;
        if (groups[g].contains(QStringLiteral("CLqty")))
            closing = g;
    }
    const QDate period = to >= from ? to : from.addDays(-1);
    const QDate counted = year ? std::max(period, year->second) : period;
    struct Sums {
        QString key;
        qint64 qty[11] = {};
        bool moved = false, inPeriod = false;
        qint64 yearMoved = 0;
    };
    QMap<qint64, Sums> lots;
    const QList<QStringList> sources = olderStatementSources();
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT J.LotID, J.GNM, J.VrDate, J.AcYr, J.Qty, K.ItmCD, K.Batch, K.ARNo "
                                                       "FROM PlntLotMove J JOIN PlntLotKey K ON K.LotID = J.LotID JOIN MstItem I "
                                                       "ON I.ItmCD = K.ItmCD WHERE I.DivCD = 'PH' AND K.DepCD = 'P01'"))) {
        const RowReader r(m);
        const MovementKind* k = movementKind(MovementJournal::kindCode(r.whole("gnm")));
        if (!k)
            throw DbError(QStringLiteral("No movement kind %1").arg(r.text("gnm")));
        const QDate day = r.date("vrdate");
        const qint64 q = qRound64(r.qty("qty"));
        if (!k->opening && ((!k->year.isEmpty() && r.whole("acyr") != yearCode) || day > counted))
            continue;
        Sums& s = lots[r.whole("lotid")];
        s.key = QStringLiteral("%1 %2 %3").arg(r.text("itmcd"), r.rawText("batch"), r.rawText("arno"));
        const bool inPeriod = k->opening || day <= period;
        s.moved = s.moved || q != 0;
        s.inPeriod = s.inPeriod || (q != 0 && inPeriod);
        if (!k->memo && inPeriod) {
            s.qty[closing] += q;
            if (k->opening || day < from)
                s.qty[opening] += q;
        }
        for (qsizetype g = 0; g < groups.size(); ++g)
            if (day >= from && inPeriod && countsInGroup(*k, groups[g]))
                s.qty[g] += k->sign < 0 ? -q : q;
        if (year) {
            const bool moving = countsInGroup(*k, sources[1]) || countsInGroup(*k, sources[2]) || countsInGroup(*k, sources[3]);
            if (!k->memo && (k->opening || day < year->first))
                s.yearMoved += q;
            else if (moving && day >= year->first && day <= year->second)
                s.yearMoved += k->sign < 0 ? -q : q;
        }
    }
    QStringList out;
    for (const Sums& s : std::as_const(lots)) {
        if (!s.moved)
            continue;
        QStringList cells{s.key};
        for (qsizetype i = 0; i < groups.size(); ++i)
            cells << QString::number(s.qty[i]);
        if (year)
            cells << (s.inPeriod ? QStringLiteral("in") : QStringLiteral("out")) << QString::number(s.yearMoved);
        out << cells.join(QLatin1Char(' '));
    }
    out.sort();
    return out;
}

QStringList statementRead(Db& db, const QDate& from, const QDate& to, int yearCode, const std::optional<std::pair<QDate, QDate>>& year)
{
    const MovementSql f = year ? CL_PLStk_NewOverYear(from, to, year->first, year->second, StockRoad::kDivision, yearCode, StockRoad::kSite)
                               : CL_PLStk_New(from, to, StockRoad::kDivision, yearCode, StockRoad::kSite);
    QStringList out;
    for (const QVariantMap& m : selectMovements(db, f)) {
        const RowReader r(m);
        QStringList cells{QStringLiteral("%1 %2 %3").arg(r.text("itmcd"), r.rawText("batch"), r.rawText("arno"))};
        for (const QString& c : statementQtyColumns())
            cells << QString::number(qRound64(r.qty(qPrintable(c.toLower())) * 1000));
        if (year)
            cells << (r.whole("periodrows") > 0 ? QStringLiteral("in") : QStringLiteral("out")) << QString::number(r.whole("yearmoved"));
        out << cells.join(QLatin1Char(' '));
    }
    out.sort();
    return out;
}

// The same lots as StatementLots reads them (with `groups`, in those sums).
QStringList statementLotsRead(Db& db, const QDate& from, const QDate& to, int yearCode, const std::optional<std::pair<QDate, QDate>>& year,
                              const QList<QStringList>& groups = {})
{
    StatementLots lots(db, from, to, StockRoad::kDivision, yearCode, StockRoad::kSite, year, groups);
    QList<std::pair<qint64, QString>> keys;
    lots.keys({}, [&](qint64 id, const StatementLotRow& r) {
        keys.append({id, QStringLiteral("%1 %2 %3").arg(r.text(StatementLotRow::Item), r.rawText(StatementLotRow::Batch),
                                                        r.rawText(StatementLotRow::ArNo))});
    });
    QStringList out;
    for (const auto& [id, key] : keys) {
        const StatementLots::Sums* sums = lots.sumsOf(id);
        if (!sums)
            continue;
        QStringList cells{key};
        for (int c = 0; c < (groups.isEmpty() ? kStatementQtyColumnCount : int(groups.size())); ++c)
            cells << QString::number(sums->qty[c]);
        if (year)
            cells << (sums->periodRows > 0 ? QStringLiteral("in") : QStringLiteral("out")) << QString::number(sums->yearMoved);
        out << cells.join(QLatin1Char(' '));
    }
    out.sort();
    return out;
}

} // namespace

class TstStockMovements : public QObject {
    Q_OBJECT
    TempHome home; // the registry a Modify leave reads the level from

private slots:
    // The statement's figures (from its query, and as the statements read them: summed as the rows
    // come on the embedded database, by the server on a server) are those the journal's rows sum to,
    // whether a span starts or ends on a day with movements or between them, is empty, covers the
    // year, or is read with another year code or over the year; and summed in the older statement's
    // columns, they are the journal's rows summed so.
    void statementSums_data()
    {
        QTest::addColumn<QString>("backend");
        for (const QString& b : backends())
            QTest::newRow(qPrintable(b)) << b;
    }
    void statementSums()
    {
        QFETCH(QString, backend);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        // Issues on more days, so that a span can start and end between the days of one lot and kind.
        TRY_DB(c->road.issue(QDate(2024, 6, 15), {{c->road.lot(QStringLiteral("B1")), 2}}));
        TRY_DB(c->road.issue(QDate(2024, 10, 1), {{c->road.lot(QStringLiteral("B1")), 3}}));
        const std::pair<QDate, QDate> year{QDate(2024, 4, 1), QDate(2025, 3, 31)};
        const QList<std::pair<QDate, QDate>> spans{
            {QDate(2024, 5, 10), QDate(2024, 5, 20)}, {QDate(2024, 5, 11), QDate(2024, 7, 9)}, {QDate(2024, 4, 10), QDate(2024, 4, 10)},
            {QDate(2024, 7, 1), QDate(2024, 6, 30)},  {QDate(2024, 4, 1), QDate(2025, 3, 31)}, {QDate(2024, 9, 11), QDate(2024, 12, 31)},
            {QDate(2023, 4, 1), QDate(2024, 3, 31)}};
        for (const auto& [from, to] : spans)
            for (const int code : {StockRoad::kYear, 2324})
                for (const bool overYear : {false, true}) {
                    const auto over = overYear ? std::optional(year) : std::nullopt;
                    QStringList read, summed;
                    TRY_DB(read = statementRead(c->db(), from, to, code, over));
                    TRY_DB(summed = statementFromRows(c->db(), from, to, code, over));
                    QStringList folded, older, olderSummed;
                    TRY_DB(folded = statementLotsRead(c->db(), from, to, code, over));
                    QCOMPARE(folded, summed);
                    // The older statement's five sums, each summed by the database as one.
                    TRY_DB(older = statementLotsRead(c->db(), from, to, code, over, olderStatementSources()));
                    TRY_DB(olderSummed = statementFromRows(c->db(), from, to, code, over, olderStatementSources()));
                    QCOMPARE(older, olderSummed);
                    QVERIFY2(read == summed, qPrintable(QStringLiteral("%1 to %2, year %3%4:\n%5\nagainst\n%6")
                                                            .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))
                                                            .arg(code)
                                                            .arg(overYear ? QStringLiteral(" over the year") : QString())
                                                            .arg(read.join(QLatin1Char('\n')), summed.join(QLatin1Char('\n')))));
                    if (from == QDate(2024, 5, 11) && code == StockRoad::kYear && !overYear)
                        QVERIFY(!read.isEmpty());
                }
    }

    // A share's sums come in LotID order from the embedded database's scan but in any order from a
    // server's GROUP BY, and a lot read twice (its rows not together) keeps both sums added.
    void sumsListOrdersAndMerges()
    {
        StatementLots::SumsList list;
        const auto put = [&list](qint64 id, qint64 closing, qint64 yearMoved) {
            StatementLots::Sums& s = list.add(id);
            s.moved = closing != 0;
            s.qty[kStatementQtyColumnCount - 1] = closing;
            s.periodRows = 1;
            s.yearMoved = yearMoved;
        };
        put(7, 5000, 0);
        put(3, 1000, 0);
        put(9, 0, 0);
        put(7, 250, 40);
        put(3, 0, 10);
        list.settle();
        const StatementLots::Sums* seven = list.find(7);
        QVERIFY(seven && seven->moved);
        QCOMPARE(seven->qty[kStatementQtyColumnCount - 1], 5250);
        QCOMPARE(seven->periodRows, 2);
        QCOMPARE(seven->yearMoved, 40);
        QVERIFY(list.find(3) && list.find(3)->moved && list.find(3)->yearMoved == 10);
        QVERIFY(list.find(9) && !list.find(9)->moved);
        for (const qint64 absent : {0, 4, 8, 10})
            QVERIFY(!list.find(absent));
    }

    // After the road through every stock-moving document, each lot's movements add up to the closing
    // stock the stores left, the figures worked out by hand; the recalculation changes nothing, and
    // mends a wrong figure (a lot without movements gets 0) at this site only.
    void roadInvariant_data() { addBackendRows(); }
    void roadInvariant()
    {
        QFETCH(QString, backend);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        // B1 twice: the lot the re-test took 20 from, and the re-tested lot (20 less the sample of 1).
        const QStringList expected{QStringLiteral("B1 RM/240001 24.500"), QStringLiteral("B1 RM/240001/R01 19.000"),
                                   QStringLiteral("B2 RM/240002 49.500"), QStringLiteral("OB1 RM/230099 0.000")};
        const auto lots = LotStore(c->db(), StockRoad::kSite).lots({.itemCode = kItem});
        QCOMPARE(lots.size(), 4);
        for (const StockLot& l : lots) {
            double moved = 0;
            TRY_DB(moved = c->moved(l.key));
            QCOMPARE(moved, l.closing);
        }
        QCOMPARE(c->closings(), expected);

        int set = 0;
        TRY_DB(set = RecalcLotStock(c->db(), StockRoad::kSite, kItem));
        QCOMPARE(set, 4);
        QCOMPARE(c->closings(), expected);

        // Wrong figures, a lot no document names, and a lot of another site.
        LotKey idle = c->road.lot(QStringLiteral("B2"));
        idle.batch = QStringLiteral("IDLE");
        StockLot extra;
        extra.key = idle;
        extra.closing = 7;
        TRY_DB(LotStore(c->db(), StockRoad::kSite).insert(extra));
        extra.key.site = QStringLiteral("P02");
        TRY_DB(LotStore(c->db(), QStringLiteral("P02")).insert(extra));
        c->db().exec(QStringLiteral("UPDATE plntstock SET ClStc = 999, InStc = 123 WHERE Batch IN ('OB1', 'B1')"));
        TRY_DB(set = RecalcLotStock(c->db(), StockRoad::kSite, QStringLiteral(" RM0001 ")));
        QCOMPARE(set, 5);
        QCOMPARE(c->closings(QStringLiteral("AND Batch <> 'IDLE'")), expected);
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE Batch = 'IDLE' AND DepCD = 'P01'")).toDouble(), 0.0);
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT ClStc FROM plntstock WHERE Batch = 'IDLE' AND DepCD = 'P02'")).toDouble(), 7.0);
        // Only the closing stock is the recalculation's.
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT InStc FROM plntstock WHERE Batch = 'OB1'")).toDouble(), 123.0);
    }

    // Every kind of document, one after the other (the standard road, then the three-step flow, a
    // pre-GST receipt with an own-material line, a note holding two lines of one lot, a goods return
    // and transfer, issues and returns of the new lots, a write-off): after each step every lot's
    // closing stock is its movements, the journal is the documents', and the year's statement closes
    // each lot at its closing stock. "Update" (the journal rebuilt, the lots recalculated) changes
    // nothing at the end.
    void everyKind_data() { addBackendRows(); }
    void everyKind()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend, QStringLiteral("stkall"));
        TRY_DB(CatalogSchema::build(cat.db()));
        std::unique_ptr<StockRoad> road;
        TRY_DB(road = std::make_unique<StockRoad>(cat.db()));
        QStringList seen;
        TRY_DB(road->runEveryKind([&](const QString& step) {
            const QStringList wrong = road->truth();
            if (!wrong.isEmpty())
                seen << step + QStringLiteral(": ") + wrong.join(QStringLiteral("; "));
        }));
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
        const auto closings = [&] {
            QStringList out;
            for (const QVariantMap& m : cat.db().rows(QStringLiteral("SELECT Batch, ARNo, ClStc FROM plntstock WHERE ItmCD = ?"), {kItem})) {
                const RowReader r(m);
                out << QStringLiteral("%1 %2 %3").arg(r.rawText("batch"), r.rawText("arno"), fixed(r.qty("clstc"), 3));
            }
            out.sort();
            return out;
        };
        const QStringList expected{QStringLiteral("B1 RM/240001 24.500"), QStringLiteral("B1 RM/240001/R01 19.000"),
                                   QStringLiteral("B2 RM/240002 49.500"), QStringLiteral("D1 RM/240003 0.000"),
                                   QStringLiteral("G1 RM/OWN01 24.000"),  QStringLiteral("OB1 RM/230099 0.000"),
                                   QStringLiteral("T1 RM/3S0001 64.500"), QStringLiteral("U1 RM/0 0.000")};
        QCOMPARE(closings(), expected);
        // The three-step transfer is a movement of the year, dated by its receipt, as a release.
        QList<QVariantMap> ts;
        TRY_DB(ts = selectMovements(cat.db(), CL_PlntPLdj_New(QDate(2024, 4, 1), QDate(2025, 3, 31), StockRoad::kYear, {.itemCode = kItem}),
                                    QStringLiteral("WHERE GNM = 'TS'")));
        QCOMPARE(ts.size(), 1);
        QCOMPARE(RowReader(ts.first()).qty("netqty"), 99.5);
        QCOMPARE(RowReader(ts.first()).date("vrdate"), QDate(2024, 10, 5));
        QCOMPARE(RowReader(ts.first()).whole("acyr"), StockRoad::kYear);
        // The statement's memos: the lot received and transferred out untested stands under test and
        // in the transfer column, with no closing stock.
        QList<QVariantMap> u1;
        TRY_DB(u1 = selectMovements(cat.db(), CL_PLStk_New(QDate(2024, 4, 1), QDate(2025, 3, 31), StockRoad::kDivision, StockRoad::kYear,
                                                           StockRoad::kSite),
                                    QStringLiteral("WHERE Batch = 'U1'")));
        QCOMPARE(u1.size(), 1);
        QCOMPARE(RowReader(u1.first()).qty("utqty"), 50.0);
        QCOMPARE(RowReader(u1.first()).qty("toqty"),
                 cat.db().scalar(QStringLiteral("SELECT SUM(Qty) FROM PurRetDPlnt WHERE Batch = 'U1'")).toDouble());
        QVERIFY(RowReader(u1.first()).qty("toqty") > 0);
        QCOMPARE(RowReader(u1.first()).qty("clqty"), 0.0);
        int set = 0;
        TRY_DB(set = RebuildAndRecalcLotStock(cat.db(), StockRoad::kSite, kItem));
        QCOMPARE(set, int(expected.size()));
        QCOMPARE(closings(), expected);
        QCOMPARE(road->truth(), QStringList());
    }

    // Quarantine holds: a lot quality control has not released is offered to no issuing document nor
    // to a return, and each store refuses it at save; a pre-GST own-material line (already in stock)
    // is never offered for a test request.
    void quarantine_data() { addBackendRows(); }
    void quarantine()
    {
        QFETCH(QString, backend);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        TRY_DB(c->road.receive({QStringLiteral("Q1")}, QDate(2024, 10, 1)));
        TRY_DB(c->road.preGstOwnMaterial(QStringLiteral("G1"), 30, QStringLiteral("RM/OWN01"), QDate(2024, 10, 2)));
        LotKey q1;
        TRY_DB(q1 = c->road.lot(QStringLiteral("Q1")));
        QCOMPARE(q1.arNo, QStringLiteral("RM/0"));
        const auto batches = [](const QList<StockLot>& lots) {
            QStringList out;
            for (const StockLot& l : lots)
                out << l.key.batch;
            return out;
        };
        OtherNoteStore returns(c->db(), StockRoad::kSite, StockRoad::kYear, QStringLiteral("STORES"), OtherKind::Return);
        OtherNoteStore issues(c->db(), StockRoad::kSite, StockRoad::kYear, QStringLiteral("STORES"), OtherKind::Issue);
        BmrStore bmr(c->db(), StockRoad::kSite, StockRoad::kYear, QStringLiteral("STORES"));
        StockAdjustmentStore adjust(c->db(), StockRoad::kSite, StockRoad::kYear, QStringLiteral("STORES"));
        QVERIFY(!batches(returns.offerLots(kItem)).contains(QStringLiteral("Q1")));
        QVERIFY(batches(returns.offerLots(kItem)).contains(QStringLiteral("OB1")));
        QVERIFY(!batches(issues.offerLots(kItem)).contains(QStringLiteral("Q1")));
        QVERIFY(!batches(bmr.offerLots(kItem, QStringLiteral("RM"), QDate(2024, 10, 5))).contains(QStringLiteral("Q1")));
        QVERIFY(!batches(adjust.lots(AdjustLotList::C, kItem, QStringLiteral("Q"), QDate(2024, 10, 5))).contains(QStringLiteral("Q1")));
        const QStringList before = tableRows(c->db(), {QStringLiteral("plntstock"), QStringLiteral("OthRtDPlnt"), QStringLiteral("SaleDPlnt")});
        const auto refused = [&](const std::function<void()>& save, const char* what) {
            try {
                save();
                QFAIL(qPrintable(QStringLiteral("a lot under test was taken by the %1").arg(QLatin1String(what))));
            } catch (const DbError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("still under test")), qPrintable(e.message()));
            }
        };
        refused([&] { c->road.otherReturn(QDate(2024, 10, 3), q1, 5); }, "other return");
        refused([&] { c->road.otherIssue(QDate(2024, 10, 3), q1, 0.5); }, "other issue");
        refused([&] { c->road.issue(QDate(2024, 10, 3), {{q1, 1, 0, {}}}); }, "batch record");
        refused([&] { c->road.writeOff(QDate(2024, 10, 3), q1); }, "write-off");
        QCOMPARE(tableRows(c->db(), {QStringLiteral("plntstock"), QStringLiteral("OthRtDPlnt"), QStringLiteral("SaleDPlnt")}), before);
        // The own-material line is in stock already: no request is offered for it.
        TestRequestStore requests(c->db(), StockRoad::kSite, StockRoad::kYear, QStringLiteral("STORES"), QStringLiteral("AL"));
        for (const RequestLine& l : requests.pending(StockRoad::kDivision))
            QVERIFY2(l.batch != QStringLiteral("G1"), "a pre-GST own-material line is offered for a test request");
        QCOMPARE(c->road.truth(), QStringList());
    }

    // A request saved from a list read before another workstation changed the line (10 -> 100)
    // takes the line as stored; its release adds what the movements count.
    void staleRequestList_data() { addBackendRows(); }
    void staleRequestList()
    {
        QFETCH(QString, backend);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        int note = 0;
        TRY_DB(note = receiveLines(c->db(), StockRoad::kSite, StockRoad::kYear, QStringLiteral("STORES"), StockRoad::kDivision,
                                   {{kItem, QStringLiteral("S1")}}, QDate(2024, 10, 1)));
        TestRequestStore requests(c->db(), StockRoad::kSite, StockRoad::kYear, QStringLiteral("STORES"), QStringLiteral("AL"));
        RequestLine listed;
        for (const RequestLine& l : requests.pending(StockRoad::kDivision))
            if (l.voucherNo == note)
                listed = l;
        QCOMPARE(listed.qty, 50.0);
        // Another workstation changes the line meanwhile.
        c->db().exec(QStringLiteral("UPDATE PurDPlnt SET Qty = 100, DQty = 100 WHERE VRNo = ? AND Batch = 'S1'"), {note});
        c->db().exec(QStringLiteral("UPDATE plntstock SET InStc = 100 WHERE Batch = 'S1'"));
        GeneratedRequest g = requestFromLine(listed, QDate(2024, 10, 1));
        g.sentBy = QStringLiteral("STORES");
        TRY_DB(requests.save(g));
        QCOMPARE(c->db().scalar(QStringLiteral("SELECT qty FROM testreqgen WHERE batch = 'S1'")).toDouble(), 100.0);
        TRY_DB(c->road.sample(QStringLiteral("S1"), 0.5, QDate(2024, 10, 2)));
        TRY_DB(c->road.release(QStringLiteral("S1"), kStatusApproved, 1, QDate(2024, 10, 3)));
        QCOMPARE(c->closing(QStringLiteral("S1")), 99.5);
        QCOMPARE(c->road.truth(), QStringList());
    }

    // One lot, one request line: a receipt (GST or pre-GST, new or modified) refuses a second line of
    // a lot already on the note, naming both lines; nothing is written.
    void twoLinesOfOneLotRefused_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("preGst");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(" GST"))) << b << false;
            QTest::newRow(qPrintable(b + QStringLiteral(" pre-GST"))) << b << true;
        }
    }
    void twoLinesOfOneLotRefused()
    {
        QFETCH(QString, backend);
        QFETCH(bool, preGst);
        ScratchCatalog cat(backend, QStringLiteral("stkdup"));
        TRY_DB(CatalogSchema::build(cat.db()));
        TRY_DB(seedQcMasters(cat.db()));
        GoodsReceipt n;
        n.division = StockRoad::kDivision;
        n.billType = QStringLiteral("RM");
        n.voucherDate = QDate(2024, 5, 2);
        n.supplier = QStringLiteral("0000001");
        n.preGst = preGst;
        for (const char* batch : {"B1", "B2", " b1 "}) {
            ReceiptLine l;
            l.itemCode = kItem;
            l.mfgCode = 5;
            l.batch = QLatin1String(batch);
            l.mfg = QStringLiteral("01/2025");
            l.exp = QStringLiteral("12/2028");
            l.rate = 10;
            l.docQty = l.qty = 50;
            l.arNo = QStringLiteral("RM/0");
            l.arDate = n.voucherDate;
            n.lines << l;
        }
        ReceiptStore store(cat.db(), StockRoad::kSite, StockRoad::kYear, QStringLiteral("STORES"));
        try {
            store.save(n);
            QFAIL("two lines of one lot were saved");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Lines 1 and 3 are one stock lot")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("enter its whole quantity on one line")), qPrintable(e.message()));
        }
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt")).toInt(), 0);
        // Saved apart, a modification that makes them one lot is refused the same way.
        n.lines.removeLast();
        TRY_DB(store.save(n));
        std::optional<GoodsReceipt> again;
        TRY_DB(again = store.load(n.division, n.billType, n.number));
        QVERIFY(again);
        again->lines[1].batch = QStringLiteral("B1");
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(*again, adminLeave(QStringLiteral("STORES"), kReceiptModifyTag)));
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt WHERE Batch = 'B2'")).toInt(), 1);
    }

    // The recalculation adds the groups of raw keys that name one lot (a blank around a month, a site
    // code or the A.R. number's text as an older build stored it), never keeps only the last of them.
    void collapsingKeys_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("damage");
        for (const QString& b : backends()) {
            const QByteArray t = b.toLatin1();
            // An empty month stored as none on some rows and as an empty text on others.
            QTest::newRow(t + " months empty and none")
                << b << QStringList{QStringLiteral("UPDATE plntstock SET Mfg = '' WHERE Batch = 'B1'"),
                                    QStringLiteral("UPDATE testreqgen SET mfg = '' WHERE batch = 'B1'"),
                                    QStringLiteral("UPDATE retestplnt SET Mfg = '' WHERE Batch = 'B1'"),
                                    QStringLiteral("UPDATE SaleDPlnt SET Mfg = NULL WHERE Batch = 'B1' AND Qty = 20"),
                                    QStringLiteral("UPDATE SaleDPlnt SET Mfg = '' WHERE Batch = 'B1' AND Qty = 30"),
                                    QStringLiteral("UPDATE OthIDPlnt SET Mfg = NULL WHERE Batch = 'B1'")};
            if (b != QLatin1String("sqlite"))
                continue; // the months' columns hold seven characters on a server: no room for a blank
            QTest::newRow(t + " expiry month with a blank") << b << QStringList{QStringLiteral("UPDATE SaleDPlnt SET Exp = '12/2028 ' WHERE Qty = 20")};
            QTest::newRow(t + " manufacturing month with a blank")
                << b << QStringList{QStringLiteral("UPDATE SaleDPlnt SET Mfg = ' 01/2025' WHERE Qty = 30")};
            QTest::newRow(t + " every kind's months with blanks")
                << b << QStringList{QStringLiteral("UPDATE SaleDPlnt SET Exp = '12/2028 ', Mfg = '01/2025 ' WHERE Batch = 'B1'")};
        }
    }
    void collapsingKeys()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, damage);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        const QStringList before = c->closings();
        for (const QString& sql : damage)
            TRY_DB(c->db().exec(sql));
        TRY_DB(RecalcLotStock(c->db(), StockRoad::kSite, kItem));
        QCOMPARE(c->closings(), before);
        QCOMPARE(lotStockDifferences(c->db(), kItem), QStringList());
    }

    // A return is dated inside the login year: a batch record return after 31 March or before 1 April
    // is refused (it would count in the closing stock and not in the year's statement).
    void returnDates_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("taken");
        for (const QString& b : backends()) {
            const QByteArray t = b.toLatin1();
            QTest::newRow(t + " the year's first day") << b << QDate(2024, 4, 1) << true;
            QTest::newRow(t + " the year's last day") << b << QDate(2025, 3, 31) << true;
            QTest::newRow(t + " the next year's first day") << b << QDate(2025, 4, 1) << false;
            QTest::newRow(t + " the year before") << b << QDate(2024, 3, 31) << false;
            QTest::newRow(t + " a year on") << b << QDate(2026, 1, 10) << false;
        }
    }
    void returnDates()
    {
        QFETCH(QString, backend);
        QFETCH(QDate, day);
        QFETCH(bool, taken);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        const double b1 = c->closing(QStringLiteral("B1"));
        try {
            c->road.issue(QDate(2024, 10, 1), {{c->road.lot(QStringLiteral("B1")), 10, 4, day}});
            QVERIFY2(taken, "a return dated outside the year was saved");
            QCOMPARE(c->closing(QStringLiteral("B1")), b1 - 6);
        } catch (const DbError& e) {
            QVERIFY2(!taken, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("outside the accounting year")), qPrintable(e.message()));
            QCOMPARE(c->closing(QStringLiteral("B1")), b1);
        }
        QCOMPARE(c->road.truth(), QStringList());
    }

    // Opening, in, out and closing of a period from the two period functions, against figures worked
    // out by hand from the road; and the lines of May in the ledger's order.
    void periodFigures_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("year");
        QTest::addColumn<double>("opening");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        for (const QString& b : backends()) {
            const QByteArray t = b.toLatin1();
            QTest::newRow(t + " April: the releases") << b << QDate(2024, 4, 1) << QDate(2024, 4, 30) << 2425 << 40.0 << 149.0 << 0.0;
            QTest::newRow(t + " May: issues and a return") << b << QDate(2024, 5, 1) << QDate(2024, 5, 31) << 2425 << 189.0 << 2.0
                                                          << 40.0;
            QTest::newRow(t + " one day: the return") << b << QDate(2024, 5, 20) << QDate(2024, 5, 20) << 2425 << 149.0 << 2.0
                                                      << 0.0;
            QTest::newRow(t + " June") << b << QDate(2024, 6, 1) << QDate(2024, 6, 30) << 2425 << 151.0 << 0.0 << 20.0;
            QTest::newRow(t + " July and August: other notes and a write-off")
                << b << QDate(2024, 7, 1) << QDate(2024, 8, 31) << 2425 << 131.0 << 3.0 << 40.0;
            QTest::newRow(t + " September: the re-test and its release") << b << QDate(2024, 9, 1) << QDate(2024, 9, 30) << 2425
                                                                          << 94.0 << 19.0 << 20.0;
            QTest::newRow(t + " the year") << b << QDate(2024, 4, 1) << QDate(2025, 3, 31) << 2425 << 40.0 << 173.0 << 120.0;
            QTest::newRow(t + " another year code: the opening only") << b << QDate(2024, 4, 1) << QDate(2025, 3, 31) << 2324
                                                                      << 40.0 << 0.0 << 0.0;
        }
    }
    void periodFigures()
    {
        QFETCH(QString, backend);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, year);
        QFETCH(double, opening);
        QFETCH(double, in);
        QFETCH(double, out);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        const MovementFilter f{.itemCode = kItem};
        double open = -1, closeNext = -1;
        QList<QVariantMap> lines;
        TRY_DB(open = sumMovements(c->db(), OP_PlntPLdj_New(from, year, f)));
        TRY_DB(lines = selectMovements(c->db(), CL_PlntPLdj_New(from, to, year, f), QStringLiteral("ORDER BY VrDate, ORD, BatchNo, VrNo, Batch")));
        TRY_DB(closeNext = sumMovements(c->db(), OP_PlntPLdj(to.addDays(1), year, f)));
        // The opening's lean rows sum to the same lots and quantities as its full rows.
        const QStringList lot{QStringLiteral("ItmCD"), QStringLiteral("MfgCD"), QStringLiteral("PartyCD"), QStringLiteral("SRNNo"),
                              QStringLiteral("SRNDt"), QStringLiteral("Batch"), QStringLiteral("Mfg"),     QStringLiteral("Exp"),
                              QStringLiteral("ARNo"),  QStringLiteral("ARDt")};
        QList<QVariantMap> fullLots, leanLots;
        TRY_DB(fullLots = sumMovementsBy(c->db(), OP_PlntPLdj_New(from, year, f), lot));
        TRY_DB(leanLots = sumMovementsBy(c->db(), OP_PlntPLdj_Sums(from, year, f), lot));
        QCOMPARE(leanLots, fullLots);
        QVERIFY(!fullLots.isEmpty());
        // A function's text is written once per thread and kept: a thread that never wrote one writes
        // the same text, and both take this request's values.
        const auto functions = [&] {
            return QList<MovementSql>{OP_PlntPLdj_New(from, year, f), OP_PlntPLdj_Sums(from, year, f),
                                      CL_PlntPLdj_New(from, to, year, f), PlntStk_UpDt(kItem)};
        };
        const QList<MovementSql> here = functions();
        QList<MovementSql> fresh;
        std::thread([&] { fresh = functions(); }).join();
        for (int i = 0; i < here.size(); ++i) {
            QCOMPARE(here[i].sql, fresh[i].sql);
            QCOMPARE(here[i].params, fresh[i].params);
        }
        QVERIFY(here[2].params.contains(dateParam(to)) && here[2].params.contains(year));
        QVERIFY(here[0].sql.contains(QLatin1String("MstAc")) && !here[1].sql.contains(QLatin1String("MstAc")));
        double ins = 0, outs = 0;
        for (const QVariantMap& m : lines) {
            const RowReader r(m);
            QVERIFY(r.qty("qty") > 0);
            const double net = r.qty("netqty");
            (net > 0 ? ins : outs) += std::abs(net);
            QVERIFY(r.text("gnm") != QLatin1String("OP"));
        }
        QCOMPARE(open, opening);
        QCOMPARE(roundQty(ins), in);
        QCOMPARE(roundQty(outs), out);
        // The next day's opening is this period's closing (the year code aside, where it differs).
        if (year == StockRoad::kYear)
            QCOMPARE(closeNext, roundQty(opening + in - out));

        if (from == QDate(2024, 5, 1)) {
            QStringList seen;
            for (const QVariantMap& m : lines) {
                const RowReader r(m);
                seen << QStringLiteral("%1 %2 %3 %4 %5").arg(r.text("gnm"), r.date("vrdate").toString(Qt::ISODate), r.rawText("batch"),
                                                              fixed(r.qty("qty"), 3), r.text("fitmcd"));
                QCOMPARE(r.whole("trntype"), 20);
            }
            QCOMPARE(seen, (QStringList{QStringLiteral("OU 2024-05-10 B1 30.000 FG0001"),
                                        QStringLiteral("OU 2024-05-10 OB1 10.000 FG0001"),
                                        QStringLiteral("SR 2024-05-20 OB1 2.000 FG0001")}));
        }
        if (from == QDate(2024, 7, 1)) {
            QStringList seen;
            for (const QVariantMap& m : lines) {
                const RowReader r(m);
                seen << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(r.text("gnm"), r.date("vrdate").toString(Qt::ISODate), r.rawText("batch"), fixed(r.qty("qty"), 3),
                                 fixed(r.qty("netqty"), 3), QString::number(r.whole("trntype")), r.text("fullname"));
            }
            QCOMPARE(seen, (QStringList{QStringLiteral("IU 2024-07-10 B1 5.000 -5.000 21 MAINTENANCE"),
                                        QStringLiteral("RN 2024-07-25 OB1 3.000 3.000 25 MAINTENANCE"),
                                        QStringLiteral("SA 2024-08-20 OB1 35.000 -35.000 31 ")}));
        }
        if (from == QDate(2024, 9, 1)) {
            QStringList seen;
            for (const QVariantMap& m : lines) {
                const RowReader r(m);
                seen << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(r.text("gnm"), r.date("vrdate").toString(Qt::ISODate), r.rawText("arno"), fixed(r.qty("qty"), 3),
                                 fixed(r.qty("netqty"), 3), QString::number(r.whole("trntype")), QString::number(r.whole("vrno")));
            }
            // The withdrawal from the old lot, and the new lot entering by its release, both on the note's date.
            QCOMPARE(seen, (QStringList{QStringLiteral("IN 2024-09-10 RM/240001/R01 20.000 19.000 10 1"),
                                        QStringLiteral("RT 2024-09-10 RM/240001 20.000 -20.000 11 1")}));
        }
        if (from == QDate(2024, 4, 1) && to == QDate(2024, 4, 30)) {
            QCOMPARE(lines.size(), 2);
            const RowReader b1(lines.first().value(QStringLiteral("batch")).toString() == QLatin1String("B1") ? lines.first()
                                                                                                          : lines.last());
            QCOMPARE(b1.text("gnm"), QStringLiteral("IN"));
            QCOMPARE(b1.whole("trntype"), 10);
            QCOMPARE(b1.qty("qty"), 50.0);
            QCOMPARE(b1.qty("crqty"), 2.0);
            QCOMPARE(b1.qty("sqty"), 0.5);
            QCOMPARE(b1.qty("netqty"), 99.5);
            QCOMPARE(b1.date("vrdate"), QDate(2024, 4, 10));
            QCOMPARE(b1.text("fullname"), QStringLiteral("ACME CHEMICALS"));
            QVERIFY(b1.rawText("arno").startsWith(QStringLiteral("RM/")));
        }
    }

    // Refusals: no material; a lot whose documents give out more than it took in, or that documents
    // name while the catalog does not hold it: the lot is named and no lot changes.
    void refusals_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        for (const QString& b : backends()) {
            const QByteArray t = b.toLatin1();
            QTest::newRow(t + " issued above the lot") << b << QStringLiteral("UPDATE SaleDPlnt SET Qty = 100 WHERE Batch = 'OB1'")
                                                       << QStringLiteral("batch OB1 (receipt note 0 of 15/03/2024, A.R. No. "
                                                                         "RM/230099 of 15/03/2024) give out 90.000 more");
            QTest::newRow(t + " a lot gone") << b << QStringLiteral("DELETE FROM plntstock WHERE Batch = 'B2'")
                                             << QStringLiteral("Documents move 49.500 on the stock lot of material RM0001, batch B2");
        }
    }
    void refusals()
    {
        QFETCH(QString, backend);
        QFETCH(QString, damage);
        QFETCH(QString, message);
        std::unique_ptr<LedgerCatalog> c;
        TRY_DB(c = std::make_unique<LedgerCatalog>(backend));
        QVERIFY_THROWS_EXCEPTION(RecalcRefused, RecalcLotStock(c->db(), StockRoad::kSite, QStringLiteral("  ")));
        try {
            RecalcLotStock(c->db(), StockRoad::kSite, QString());
            QFAIL("an empty code was taken");
        } catch (const RecalcRefused& e) {
            QCOMPARE(e.message(), kSelectProductMessage);
        }
        c->db().exec(damage);
        c->db().exec(QStringLiteral("UPDATE plntstock SET ClStc = 999 WHERE Batch = 'B1'"));
        try {
            RecalcLotStock(c->db(), StockRoad::kSite, kItem);
            QFAIL("the recalculation was not refused");
        } catch (const RecalcRefused& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("Nothing was changed.")));
        }
        QCOMPARE(c->closing(QStringLiteral("B1")), 999.0);
        QCOMPARE(c->db().transactionDepth(), 0);
    }
};

QTEST_GUILESS_MAIN(TstStockMovements)
#include "tst_stock_movements.moc"
