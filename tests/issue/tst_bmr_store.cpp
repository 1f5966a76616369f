// Batch manufacturing records: the requirement, the lots offered, and the save that lowers each lot
// through the lot store, never below zero.
#include "BmrFixture.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "issue/BmrStore.h"
#include "platform/Columns.h"

#include <QTest>
#include <atomic>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
const QString kUser = QStringLiteral("ADMIN");
constexpr int kYear = 2425;
const QDate kDay(2025, 1, 15);
const QDate kRecv(2024, 6, 10);

LotKey key(const QString& item, const QString& batch, const QString& exp, const QString& arNo = QStringLiteral("RM/24/0001"))
{
    return {kSite, item, 7, batch, exp, QStringLiteral("01/2024"), 3, kRecv, arNo, kRecv};
}

ModifyGrant adminGrant() { return adminLeave(kUser, kBmrModifyTag); }

struct Catalog {
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("bmr"))
    {
        Db& db = cat.db();
        CatalogSchema::build(db);
        seedBmrFormula(db);
        const auto lot = [&](const LotKey& k, double closing, const QString& decision = QStringLiteral("A-Material Approved")) {
            addDecidedLot(db, k, closing, decision);
        };
        lot(key(QStringLiteral("RM0001"), QStringLiteral("L-MAR"), QStringLiteral("03/2026")), 40);
        lot(key(QStringLiteral("RM0001"), QStringLiteral("L-JAN"), QStringLiteral("01/2026")), 20);
        lot(key(QStringLiteral("RM0001"), QStringLiteral("L-CUR"), QStringLiteral("01/2025")), 5);  // expires this month
        lot(key(QStringLiteral("RM0001"), QStringLiteral("L-OLD"), QStringLiteral("12/2024")), 50); // expired
        lot(key(QStringLiteral("RM0001"), QStringLiteral("L-REJ"), QStringLiteral("02/2025")), 90, QStringLiteral("R-Material Rejected"));
        lot(key(QStringLiteral("RM0001"), QStringLiteral("L-NIL"), QStringLiteral("02/2025")), 0);
        lot(key(QStringLiteral("PM0001"), QStringLiteral("P-B"), QStringLiteral("05/2020"), QStringLiteral("PM/24/0001")), 30);
        lot(key(QStringLiteral("PM0001"), QStringLiteral("P-A"), QStringLiteral("06/2027"), QStringLiteral("PM/24/0001")), 30);
        lot(key(QStringLiteral("PM0001"), QStringLiteral("P-R"), QStringLiteral("06/2027"), QStringLiteral("PM/24/0002")), 30,
            QStringLiteral("R-Material Rejected"));
    }
    BmrStore store() { return BmrStore(cat.db(), kSite, kYear, kUser); }
    double stock(const LotKey& k)
    {
        auto l = LotStore(cat.db(), kSite).find(k);
        return l ? l->closing : -1;
    }
    ScratchCatalog cat;
};

LotKey jan() { return key(QStringLiteral("RM0001"), QStringLiteral("L-JAN"), QStringLiteral("01/2026")); }
LotKey mar() { return key(QStringLiteral("RM0001"), QStringLiteral("L-MAR"), QStringLiteral("03/2026")); }

BmrLine line(const LotKey& k, double qty, const QString& stage = QStringLiteral("GRANULATION"))
{
    BmrLine l;
    l.stage = stage;
    l.lot = k;
    l.qty = qty;
    l.rate = 2;
    l.weighedBy = QStringLiteral("RAM");
    return l;
}

Bmr record(QList<BmrLine> lines, const QString& billType = QStringLiteral("RM"))
{
    Bmr b;
    b.division = QStringLiteral("PH");
    b.billType = billType;
    b.voucherDate = kDay;
    b.productCode = QStringLiteral("FG0001");
    b.batchNo = QStringLiteral("T-101");
    b.batchSize = 250;
    b.mfgMonth = QStringLiteral("01/2025");
    b.expMonth = QStringLiteral("12/2026");
    b.lines = lines;
    return b;
}

QStringList batches(const QList<StockLot>& lots)
{
    QStringList out;
    for (const StockLot& l : lots)
        out << l.key.batch;
    return out;
}

void expectRefused(BmrStore& store, Bmr b, const QString& part, const ModifyGrant& grant = {})
{
    try {
        store.save(b, grant);
        QFAIL(qPrintable(QStringLiteral("saved where it should refuse: ") + part));
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(part), qPrintable(e.message()));
    }
}

} // namespace

class TstBmrStore : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void requirementRules()
    {
        // Formula of 100 with 12.5: a batch of 250 needs 31.250, of 200 25.000, keeping what was issued.
        QList<RequirementRow> rows{{1, "S1", "RM0001", "A", 12.5, 100, 0, 0, 0}, {2, "S1", "RM0002", "B", 4, 100, 0, 0, 0}};
        BmrRules::scale(rows, 250);
        QCOMPARE(rows[0].required, 31.25);
        BmrRules::addIssued(rows, QStringLiteral("RM0001"), 20);
        QCOMPARE(rows[0].balance, 11.25);
        BmrRules::scale(rows, 200);
        QCOMPARE(rows[0].required, 25.0);
        QCOMPARE(rows[0].issued, 20.0);
        QCOMPARE(rows[0].balance, 5.0);

        // The proposal: the smaller of balance and lot stock; 0 once the requirement is met.
        struct Case { double stock, balanceIssued, expected; };
        for (const Case& c : {Case{40, 0, 31.25}, Case{20, 0, 20}, Case{31.25, 0, 31.25}, Case{40, 20, 11.25},
                              Case{40, 31.25, 0}, Case{40, 35, 0}}) {
            QList<RequirementRow> r{{1, "S1", "RM0001", "A", 12.5, 100, 0, 0, 0}};
            BmrRules::scale(r, 250);
            BmrRules::addIssued(r, QStringLiteral("RM0001"), c.balanceIssued);
            double required = 0;
            QCOMPARE(BmrRules::proposedQty(r, QStringLiteral("RM0001"), c.stock, &required), c.expected);
            QCOMPARE(required, 31.25);
        }
        QCOMPARE(BmrRules::proposedQty(rows, QStringLiteral("RM0009"), 40), 0.0);

        // No batch size yet (empty or 0): nothing is required yet, what was issued stays; a formula
        // without batch size is a fault of the master.
        TRY_DB(BmrRules::scale(rows, 0));
        QCOMPARE(rows[0].required, 0.0);
        QCOMPARE(rows[0].issued, 20.0);
        QCOMPARE(rows[0].balance, -20.0);
        QList<RequirementRow> bad{{1, "S1", "RM0001", "A", 12.5, 0, 0, 0, 0}};
        QVERIFY_THROWS_EXCEPTION(DbError, BmrRules::scale(bad, 250));

        // What a lot can still give counts the lines already listed on it and, in a modification,
        // what the stored lines took.
        const QList<BmrLine> listed{line(jan(), 12), line(mar(), 5), line(jan(), 3)};
        QCOMPARE(BmrRules::issuable(jan(), 20, listed), 5.0);
        QCOMPARE(BmrRules::issuable(jan(), 5, listed, {line(jan(), 15)}), 5.0);

        // Per-item totals: materials on more than one line of a stage.
        const auto totals = BmrRules::itemTotals(listed);
        QCOMPARE(totals.size(), 1);
        QCOMPARE(totals[0], (BmrItemTotal{QStringLiteral("GRANULATION"), QStringLiteral("RM0001"), 20.0}));

        // The year code of a return's date: January to March belong to the year begun the April before.
        struct YearCase { QDate date; int code; };
        for (const YearCase& y : {YearCase{QDate(2015, 2, 15), 1415}, YearCase{QDate(2015, 5, 15), 1516},
                                  YearCase{QDate(2015, 4, 1), 1516}, YearCase{QDate(2016, 3, 31), 1516},
                                  YearCase{QDate(2000, 1, 1), 9900}})
            QCOMPARE(BmrRules::returnYearCode(y.date), y.code);
    }

    void lotsOffered_data() { addBackendRows(); }
    void lotsOffered()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        BmrStore s = c.store();
        // Raw material: unexpired (this month's included), first expiring first, with stock, never rejected.
        QList<StockLot> lots;
        TRY_DB(lots = s.offerLots(QStringLiteral("RM0001"), QStringLiteral("RM"), kDay));
        QCOMPARE(batches(lots), (QStringList{"L-CUR", "L-JAN", "L-MAR"}));
        // Packing material: by batch whatever its expiry, never rejected.
        TRY_DB(lots = s.offerLots(QStringLiteral("PM0001"), QStringLiteral("PM"), kDay));
        QCOMPARE(batches(lots), (QStringList{"P-A", "P-B"}));

        // The requirement from the formula, only materials of the bill type's mode.
        QList<RequirementRow> req;
        TRY_DB(req = s.requirement(QStringLiteral("FG0001"), {QStringLiteral("GRANULATION"), QStringLiteral("PACKING")},
                                   QStringLiteral("RM"), 250));
        QCOMPARE(req.size(), 2);
        QCOMPARE(req[0].required, 31.25);
        QCOMPARE(req[1].required, 10.0);
        const auto p = s.product(QStringLiteral("fg0001"));
        QVERIFY(p);
        QCOMPARE(p->stages, (QStringList{"GRANULATION", "PACKING"}));
        QCOMPARE(p->mstFNo, QStringLiteral("MF-7"));
        QVERIFY(!s.product(QStringLiteral("RM0001")));
        QCOMPARE(s.products(QStringLiteral("para"), true).size(), 1);
    }

    void saveAndModify_data() { addBackendRows(); }
    void saveAndModify()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        BmrStore s = c.store();
        // Nothing listed: nothing written.
        Bmr empty = record({});
        QCOMPARE(s.save(empty), 0);
        QCOMPARE(s.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")), 0);

        BmrLine returned = line(mar(), 10);
        returned.returnedQty = 2.5;
        returned.returnYear = 2425;
        returned.returnDate = QDate(2024, 6, 15); // a return is dated inside the login year
        Bmr b = record({line(jan(), 12), line(jan(), 8), returned});
        TRY_DB(s.save(b));
        QCOMPARE(b.number, 1);
        QCOMPARE(c.stock(jan()), 0.0);  // two lines on one lot, each lowering it
        QCOMPARE(c.stock(mar()), 32.5); // 10 issued less 2.5 returned
        Bmr pm = record({line(key(QStringLiteral("PM0001"), QStringLiteral("P-A"), QStringLiteral("06/2027"),
                                   QStringLiteral("PM/24/0001")),
                              5, QStringLiteral("PACKING"))},
                        QStringLiteral("PM"));
        TRY_DB(s.save(pm));
        QCOMPARE(pm.number, 1); // its own series

        // Two lines on one lot cannot together take more than it holds: nothing is written.
        const QStringList before = tableRows(c.cat.db(), {"SaleMPlnt", "SaleDPlnt", "plntstock"});
        expectRefused(s, record({line(mar(), 20), line(mar(), 12.6)}), QStringLiteral("Line 2"));
        // A line whose lot no longer exists is refused, naming it.
        expectRefused(s, record({line(mar(), 1), line(key(QStringLiteral("RM0001"), QStringLiteral("GONE"), QStringLiteral("03/2026")), 1)}),
                      QStringLiteral("Line 2 (RM0001, batch GONE)"));
        // A rejected lot is refused at the save, not only left out of the offer.
        expectRefused(s, record({line(mar(), 1), line(key(QStringLiteral("RM0001"), QStringLiteral("L-REJ"), QStringLiteral("02/2025")), 1)}),
                      QStringLiteral("Line 2 (RM0001, batch L-REJ): the stock lot was rejected"));
        expectRefused(s, [] { Bmr x = record({line(mar(), 1)}); x.voucherDate = QDate(2025, 4, 1); return x; }(),
                      QStringLiteral("Not valid date for accounting year selected.."));
        expectRefused(s, [] { Bmr x = record({line(mar(), 1)}); x.productCode.clear(); return x; }(),
                      QStringLiteral("First select finish goods product."));
        expectRefused(s, [] { Bmr x = record({line(mar(), 1)}); x.batchSize = 0; return x; }(), QStringLiteral("batch size"));
        QCOMPARE(tableRows(c.cat.db(), {"SaleMPlnt", "SaleDPlnt", "plntstock"}), before);

        // Load: everything back; a line whose stage left the formula is still there.
        c.cat.db().execCount(QStringLiteral("DELETE FROM bmrrec WHERE sr = 2"));
        std::optional<Bmr> loaded;
        TRY_DB(loaded = s.load(QStringLiteral("PH"), QStringLiteral("RM"), 1));
        QVERIFY(loaded);
        QCOMPARE(loaded->lines.size(), 3);
        QCOMPARE(loaded->lines[2].returnedQty, 2.5);
        QCOMPARE(loaded->lines[2].returnDate, QDate(2024, 6, 15));
        QCOMPARE(loaded->lines[0].lot, jan());
        QCOMPARE(loaded->productName, QStringLiteral("PARACETAMOL TABLETS"));

        // Modify without change: every lot as it was.
        expectRefused(s, *loaded, QStringLiteral("only after Modify"));
        Bmr same = *loaded;
        same.voucherDate = QDate(2025, 2, 1); // not rewritten
        TRY_DB(s.save(same, adminGrant()));
        QCOMPARE(c.stock(jan()), 0.0);
        QCOMPARE(c.stock(mar()), 32.5);
        QCOMPARE(same.voucherDate, kDay);

        // Modify gives back, then takes: the jan lot's 20 move to the mar lot, which still has 32.5.
        Bmr moved = same;
        moved.lines = {line(mar(), 30), line(jan(), 5)};
        TRY_DB(s.save(moved, adminGrant()));
        QCOMPARE(c.stock(jan()), 15.0);
        QCOMPARE(c.stock(mar()), 40.0 - 30.0);
        // A modification cannot move to another series.
        Bmr other = moved;
        other.billType = QStringLiteral("PM");
        expectRefused(s, other, QStringLiteral("cannot change its division or bill type"), adminGrant());
        // Taking more than gives back is refused whole.
        Bmr greedy = moved;
        greedy.lines = {line(mar(), 41)};
        expectRefused(s, greedy, QStringLiteral("holds less closing stock"), adminGrant());
        QCOMPARE(c.stock(mar()), 10.0);
        QCOMPARE(s.load(QStringLiteral("PH"), QStringLiteral("RM"), 1)->lines.size(), 2);
        QCOMPARE(s.neighbour(QStringLiteral("PH"), QStringLiteral("RM"), 0, true), 1);
        QCOMPARE(s.neighbour(QStringLiteral("PH"), QStringLiteral("RM"), 1, true), 0);
    }

    void returns_data() { addBackendRows(); }
    void returns()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        BmrStore s = c.store();
        Bmr b = record({line(jan(), 5), line(mar(), 10)});
        TRY_DB(s.save(b));
        QCOMPARE(c.stock(mar()), 30.0);
        const auto stored = [&] {
            return c.cat.db().row(QStringLiteral("SELECT RtnQty, RtnAcYr, RtnVrDt FROM SaleDPlnt WHERE SR = 2"));
        };
        // Without a return the line holds 0, 0 and 2001-01-01.
        QCOMPARE(RowReader(stored()).date("rtnvrdt"), QDate(2001, 1, 1));

        // A return of 2.500 on 15/02/2025: stored on the line, the lot up by exactly that.
        const auto withReturn = [&](double qty, const QDate& date) {
            Bmr m = *s.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
            m.lines[1].returnedQty = qty;
            m.lines[1].returnYear = BmrRules::returnYearCode(date);
            m.lines[1].returnDate = date;
            return m;
        };
        Bmr m = withReturn(2.5, QDate(2025, 2, 15));
        TRY_DB(s.save(m, adminGrant()));
        const QVariantMap row = stored();
        const RowReader r(row);
        QCOMPARE(r.qty("rtnqty"), 2.5);
        QCOMPARE(r.whole("rtnacyr"), 2425);
        QCOMPARE(r.date("rtnvrdt"), QDate(2025, 2, 15));
        QCOMPARE(c.stock(mar()), 32.5);
        QCOMPARE(c.stock(jan()), 15.0); // the other line's lot as it was

        // A return dated outside the login year is refused: it would count in the closing stock and
        // not in the year's statement.
        for (const QDate& outside : {QDate(2025, 4, 1), QDate(2024, 3, 31), QDate(2015, 2, 15)}) {
            Bmr o = withReturn(1, outside);
            expectRefused(s, o, QStringLiteral("outside the accounting year"), adminGrant());
        }
        QCOMPARE(c.stock(mar()), 32.5);

        // Changed to 1.000: the lot down by exactly 1.500.
        m = withReturn(1, QDate(2024, 5, 15));
        TRY_DB(s.save(m, adminGrant()));
        QCOMPARE(c.stock(mar()), 31.0);
        QCOMPARE(RowReader(stored()).whole("rtnacyr"), 2425);

        // A lowered return the lot no longer holds is refused, naming the line; nothing changes.
        TRY_DB(LotStore(c.cat.db(), kSite).move(mar(), LotStock::Closing, -30.5));
        m = withReturn(0, QDate(2024, 5, 15));
        expectRefused(s, m, QStringLiteral("Line 2"), adminGrant());
        QCOMPARE(c.stock(mar()), 0.5);
        QCOMPARE(RowReader(stored()).qty("rtnqty"), 1.0);
        // A return above the issue is refused by the store too.
        m = withReturn(12, QDate(2024, 5, 15));
        expectRefused(s, m, QStringLiteral("cannot exceed the quantity issued"), adminGrant());
    }

    void lastStockTwoWorkstations_data() { addBackendRows(); }
    void lastStockTwoWorkstations()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        // Both screens offered the last 20 of the lot and save at once (on a server truly at once, each
        // workstation on its own connection): one save takes it, the other is refused.
        QList<Bmr> records{record({line(jan(), 20)}), record({line(jan(), 20)})};
        records[1].division = QStringLiteral("EX"); // another series: no number lock keeps the two apart
        std::atomic<int> saved{0};
        const QStringList refusals = runSides(backend, 2, [&](int w) {
            auto db = Db::openCatalog(c.cat.server(), c.cat.name());
            BmrStore(*db, kSite, kYear, w ? QStringLiteral("CLERK") : kUser).save(records[w]);
            ++saved;
        });
        QCOMPARE(saved.load(), 1);
        QCOMPARE(refusals.size(), 1);
        QVERIFY2(refusals.first().contains(QStringLiteral("holds less closing stock")), qPrintable(refusals.first()));
        QCOMPARE(c.stock(jan()), 0.0);
        BmrStore s = c.store();
        QCOMPARE(s.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")) + s.lastNumber(QStringLiteral("EX"), QStringLiteral("RM")), 1);
    }
};

QTEST_MAIN(TstBmrStore)
#include "tst_bmr_store.moc"
