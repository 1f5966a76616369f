// Stock destroy and adjustment vouchers: the lot lists, the write-off of a lot of this site by a
// numbered voucher that stores exactly what left stock, read in the save's transaction, and the
// refusals that leave nothing written.
#include "BmrFixture.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "issue/StockAdjustmentStore.h"

#include <QMutex>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <map>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
const QString kUser = QStringLiteral("ADMIN");
// The financial year that ends on 31 March 2025. The vouchers of these tests have to be dated
// inside it to be accepted.
constexpr int kYear = 2425;
// Serves both as voucher date and as the day by which expiry is judged, so the results do not
// shift with the clock. On it a lot of 12/2024 has expired and one of 06/2026 has not.
const QDate kDay(2025, 1, 15);
const QDate kRecv(2024, 6, 10);

// Just batch, expiry and site vary, so a lot can be looked up, or compared whole with a loaded
// voucher, by building its key again.
LotKey key(const QString& batch, const QString& exp, const QString& site = kSite)
{
    return {site, QStringLiteral("RM0001"), 7, batch, exp, QStringLiteral("01/2024"), 3, kRecv, QStringLiteral("RM/24/0001"), kRecv};
}

// The lots of RM0001, by batch.
const std::map<QString, LotKey>& lots()
{
    // Built on the first call and never changed after that, so references into it stay valid and
    // the threads of twoWorkstations can read it together.
    static const std::map<QString, LotKey> m{
        {QStringLiteral("L-MAR"), key(QStringLiteral("L-MAR"), QStringLiteral("03/2027"))},
        {QStringLiteral("L-JAN"), key(QStringLiteral("L-JAN"), QStringLiteral("01/2027"))},
        {QStringLiteral("L-REJ"), key(QStringLiteral("L-REJ"), QStringLiteral("06/2026"))},
        {QStringLiteral("ZERO1"), key(QStringLiteral("ZERO1"), QStringLiteral("12/2026"))},
        {QStringLiteral("EXP1"), key(QStringLiteral("EXP1"), QStringLiteral("12/2024"))},
        {QStringLiteral("L-OTH"), key(QStringLiteral("L-OTH"), QStringLiteral("12/2027"), QStringLiteral("P02"))}};
    return m;
}
// Opening stock by batch. Each batch in lots() needs an entry here, because the seeding uses at(),
// which throws for a missing key.
const std::map<QString, double> kStart{{QStringLiteral("L-MAR"), 12.5}, {QStringLiteral("L-JAN"), 20},
                                       {QStringLiteral("L-REJ"), 90},   {QStringLiteral("ZERO1"), 0},
                                       {QStringLiteral("EXP1"), 10},    {QStringLiteral("L-OTH"), 50}};

// A scratch catalog with the six lots in stock. The tables are built first, then the formula data,
// and manufacturer 7 is entered because a save refuses a lot whose manufacturer is not in the
// master.
struct Catalog {
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("adj"))
    {
        Db& db = cat.db();
        CatalogSchema::build(db);
        seedBmrFormula(db);
        db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (7, 'OMEGA LABS')"));
        for (const auto& [batch, k] : lots())
            addDecidedLot(db, k, kStart.at(batch),
                          batch == QLatin1String("L-REJ") ? kRejectedDecision : QStringLiteral("A-Material Approved"));
    }
    StockAdjustmentStore store() { return StockAdjustmentStore(cat.db(), kSite, kYear, kUser); }
    // Looks in the lot's own site, so it also answers for L-OTH at P02. A lot that is not found
    // gives -1, which keeps it apart from one written off to 0.
    double stock(const QString& batch)
    {
        const LotKey& k = lots().at(batch);
        auto l = LotStore(cat.db(), k.site).find(k);
        return l ? l->closing : -1;
    }
    int vouchers() { return cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM StockadjPlnt")).toInt(); }
    ScratchCatalog cat;
};

// Prepares an unsaved voucher of division PH. The lot goes in through take(), as a pick from a
// list would; a voucher with just item and batch filled in is refused.
StockAdjustment voucher(const StockLot& lot, const QDate& day = kDay)
{
    StockAdjustment v;
    v.division = QStringLiteral("PH");
    v.voucherDate = day;
    StockAdjustmentStore::take(v, lot);
    return v;
}

// Picks a batch from list A, which holds this site's lots with stock, expired ones included. A lot
// outside that list comes back with its key alone, which is what lets a test try to write off
// L-OTH.
StockLot listed(Catalog& c, const QString& batch)
{
    for (const StockLot& l : c.store().lots(AdjustLotList::A, QStringLiteral("RM0001"), {}, kDay))
        if (l.key.batch == batch)
            return l;
    StockLot l; // not listed (no stock, another site): named by its key only
    l.key = lots().at(batch);
    return l;
}

// Gives the text of the refusal, or an empty string if the save went through. The voucher is
// passed by value, so whatever save changes in it stays here and the caller can use its own again.
QString refusal(StockAdjustmentStore& s, StockAdjustment v)
{
    try {
        s.save(v);
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

} // namespace

// Each test and each data row builds its own Catalog, so voucher numbers start at 1 and the lots
// at the amounts of kStart.
class TstStockAdjustment : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void lotLists_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("batches");
        // The list kind travels as an int, a type that a test column takes without registration,
        // and lotLists casts it back.
        const auto row = [](const char* name, AdjustLotList l, const char* typed, const QStringList& b) {
            QTest::newRow(name) << int(l) << QString::fromLatin1(typed) << b;
        };
        // Latest expiry first; another site's lot never; the rejected lot is offered.
        row("A: with stock, expired included", AdjustLotList::A, "", {"L-MAR", "L-JAN", "L-REJ", "EXP1"});
        row("B: unexpired with stock", AdjustLotList::B, "", {"L-MAR", "L-JAN", "L-REJ"});
        row("C: batch prefix", AdjustLotList::C, "L-", {"L-MAR", "L-JAN", "L-REJ"});
        row("C: prefix in any case", AdjustLotList::C, "l-j", {"L-JAN"});
        // ZERO1 holds 0 and still appears here, while A, B and D leave it out. This is the list
        // through which an empty lot can be picked for a write-off.
        row("C: a lot without stock", AdjustLotList::C, "ZE", {"ZERO1"});
        row("C: never an expired lot", AdjustLotList::C, "EXP", {});
        row("C: an apostrophe is only text", AdjustLotList::C, "L'", {});
        // The spaces around the typed batch are ignored before the exact comparison.
        row("D: exact batch", AdjustLotList::D, " L-JAN ", {"L-JAN"});
        row("D: not a prefix", AdjustLotList::D, "L-", {});
        row("D: no stock, no lot", AdjustLotList::D, "ZERO1", {});
        row("D: expired, no lot", AdjustLotList::D, "EXP1", {});
    }
    // Compares batches in the order returned, so a wrong sort fails as well as a wrong choice. For
    // list A the expiries run 03/2027, 01/2027, 06/2026, 12/2024.
    void lotLists()
    {
        QFETCH(int, list);
        QFETCH(QString, typed);
        QFETCH(QStringList, batches);
        Catalog c(QStringLiteral("sqlite"));
        QStringList got;
        for (const StockLot& l : c.store().lots(AdjustLotList(list), QStringLiteral("RM0001"), typed, kDay))
            got << l.key.batch;
        QCOMPARE(got, batches);
    }

    void writeOff_data() { addBackendRows(); }
    // One run of vouchers 1 to 5 on the same catalog. The numbers depend on the order of the
    // saves, and since the refusals in between use up none, a new save in the middle shifts those
    // after it.
    void writeOff()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        StockAdjustmentStore s = c.store();

        // A lot of 12.500 is written off whole; the voucher stores what left stock.
        StockAdjustment v = voucher(listed(c, QStringLiteral("L-MAR")));
        v.qty = 99; // what a screen showed has no say
        // save returns the number given and writes the quantity it took back into v: 12.5, not the
        // 99 set above.
        QCOMPARE(s.save(v), 1);
        QCOMPARE(v.qty, 12.5);
        QCOMPARE(c.stock(QStringLiteral("L-MAR")), 0.0);
        auto again = s.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        QVERIFY(again);
        QCOMPARE(again->qty, 12.5);
        QCOMPARE(again->lot, lots().at(QStringLiteral("L-MAR")));
        QCOMPARE(again->voucherDate, kDay);
        QCOMPARE(again->rate, 2.0);
        QCOMPARE(again->itemName, QStringLiteral("PARACETAMOL"));
        QCOMPARE(c.cat.db().scalar(QStringLiteral("SELECT TrnType FROM StockadjPlnt WHERE VRNo = 1")).toInt(), 31);
        // Numbers belong to a bill type as well as a division, so voucher 1 of RM is not found
        // under PM.
        QVERIFY(!s.load(QStringLiteral("PH"), QStringLiteral("PM"), 1));
        QCOMPARE(s.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")), 1);

        // Lowered by another workstation between the pick and the save: the voucher stores what the
        // lot held at the save.
        StockAdjustment late = voucher(listed(c, QStringLiteral("L-JAN")));
        // The voucher was picked while the lot held 20. Taking 7.25 away leaves 12.75, which is
        // both what the save must store and what empties the lot; storing the 20 would overstate
        // the write-off.
        TRY_DB(LotStore(c.cat.db(), kSite).move(lots().at(QStringLiteral("L-JAN")), LotStock::Closing, -7.25));
        QCOMPARE(s.save(late), 2);
        QCOMPARE(late.qty, 12.75);
        QCOMPARE(c.stock(QStringLiteral("L-JAN")), 0.0);

        // A rejected lot leaves stock here; a lot without stock is written off as 0.
        StockAdjustment rej = voucher(listed(c, QStringLiteral("L-REJ")));
        QCOMPARE(s.save(rej), 3);
        QCOMPARE(rej.qty, 90.0);
        // The empty lot is not in list A, so listed() would give its key alone. List C does offer
        // it.
        StockAdjustment zero = voucher(c.store().lots(AdjustLotList::C, QStringLiteral("RM0001"), QStringLiteral("ZERO"), kDay).first());
        QCOMPARE(s.save(zero), 4);
        QCOMPARE(zero.qty, 0.0);

        // Refused, nothing written: a stored voucher, a line without a picked lot, another site's
        // lot, a date outside the year (31 March is the year's last day, 1 April the next year's).
        const QStringList before = tableRows(c.cat.db(), {QStringLiteral("StockadjPlnt"), QStringLiteral("plntstock")});
        // The voucher was loaded with its number, and a voucher once stored is not written again.
        QVERIFY(refusal(s, *again).contains(QStringLiteral("cannot be changed")));
        StockAdjustment none;
        none.division = QStringLiteral("PH");
        none.voucherDate = kDay;
        // Item and batch are filled in but the rest of the lot's key is not, so this names no
        // particular lot even though L-MAR exists.
        none.lot.itemCode = QStringLiteral("RM0001");
        none.lot.batch = QStringLiteral("L-MAR");
        QCOMPARE(refusal(s, none), QStringLiteral("Pick the lot to write off from the lot list.\nNothing was saved."));
        QVERIFY(refusal(s, voucher(listed(c, QStringLiteral("L-OTH")))).contains(QStringLiteral("not held at this site")));
        StockAdjustment exp = voucher(listed(c, QStringLiteral("EXP1")), QDate(2025, 4, 1));
        QCOMPARE(refusal(s, exp), QStringLiteral("Not Valid Date for Accounting Year selected.."));
        QCOMPARE(tableRows(c.cat.db(), {QStringLiteral("StockadjPlnt"), QStringLiteral("plntstock")}), before);
        QCOMPARE(c.stock(QStringLiteral("L-OTH")), 50.0);
        // The same voucher goes through once its date is the year's last day, so the date was what
        // stopped it. The lot expired in 12/2024 and is still written off.
        exp.voucherDate = QDate(2025, 3, 31);
        QCOMPARE(s.save(exp), 5);
        QCOMPARE(exp.qty, 10.0);
        QCOMPARE(c.vouchers(), 5);

        // A voucher whose insert fails leaves its lot as it was.
        TRY_DB(addDecidedLot(c.cat.db(), key(QStringLiteral("L-NEW"), QStringLiteral("05/2027")), 8));
        // Makes the insert of the voucher row fail for this batch. The lot must then still hold 8,
        // which shows that the stock change and the voucher stand or fall together.
        refuseInsert(c.cat.db(), QStringLiteral("StockadjPlnt"), QStringLiteral("Batch"), QStringLiteral("L-NEW"));
        // The key alone is enough for a save, since the quantity comes from the stored lot.
        StockLot fresh;
        fresh.key = key(QStringLiteral("L-NEW"), QStringLiteral("05/2027"));
        QVERIFY(!refusal(s, voucher(fresh)).isEmpty());
        QCOMPARE(LotStore(c.cat.db(), kSite).find(fresh.key)->closing, 8.0);
        QCOMPARE(c.vouchers(), 5);
    }

    // The voucher names the lot's own manufacturer, third party and sample, whatever the line says; a
    // lot whose codes are missing from their masters is refused with the missing row named.
    void partiesFromTheLot_data() { addBackendRows(); }
    void partiesFromTheLot()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        Db& db = c.cat.db();
        // Third party 4 must be in its master, or the save would be refused. Party 1 is there too,
        // so the wrong code set on the voucher below is a valid one and could be stored if the
        // save trusted it.
        db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF'), (4, 'BETA PHARMA')"));
        db.exec(QStringLiteral("UPDATE plntstock SET PartyCD = 4, smpno = 17, smpdt = '2024-06-12' WHERE Batch = 'L-MAR'"));
        StockAdjustment v = voucher(listed(c, QStringLiteral("L-MAR")));
        // The voucher now says party 1 and sample 0 against the lot's 4 and 17. The stored row
        // must carry the lot's values.
        v.partyCode = 1; // what a screen's list held has no say
        v.sampleNo = 0;
        StockAdjustmentStore s = c.store();
        TRY_DB(s.save(v));
        const QVariantMap stored = db.row(QStringLiteral("SELECT * FROM StockadjPlnt WHERE VRNo = ?"), {v.number});
        QCOMPARE(stored.value(QStringLiteral("partycd")).toInt(), 4);
        QCOMPARE(stored.value(QStringLiteral("mfgcd")).toInt(), 7);
        QCOMPARE(stored.value(QStringLiteral("smpno")).toInt(), 17);
        QCOMPARE(stored.value(QStringLiteral("smpdt")).toDate(), QDate(2024, 6, 12));

        const QStringList before = tableRows(db, {QStringLiteral("StockadjPlnt"), QStringLiteral("plntstock")});
        db.exec(QStringLiteral("UPDATE plntstock SET PartyCD = 9 WHERE Batch = 'L-JAN'"));
        QCOMPARE(refusal(s, voucher(listed(c, QStringLiteral("L-JAN")))),
                 QStringLiteral("The lot's third party (code 9) is missing from the third party master: enter it there "
                                "before writing the lot off.\nNothing was saved."));
        // Takes the third party out of the question before the manufacturer is deleted. With 9
        // left in place two codes would be missing at once, and the message would not show which
        // check is at work.
        db.exec(QStringLiteral("UPDATE plntstock SET PartyCD = -99 WHERE Batch = 'L-JAN'"));
        db.exec(QStringLiteral("DELETE FROM MstOrgMfg WHERE MfgCD = 7"));
        QCOMPARE(refusal(s, voucher(listed(c, QStringLiteral("L-JAN")))),
                 QStringLiteral("The lot's manufacturer (code 7) is missing from the manufacturer master: enter it there "
                                "before writing the lot off.\nNothing was saved."));
        QCOMPARE(tableRows(db, {QStringLiteral("StockadjPlnt"), QStringLiteral("plntstock")}), before);
    }

    void twoWorkstations_data() { addBackendRows(); }
    void twoWorkstations()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        // Two workstations writing off two lots in one series get two numbers; two writing off the
        // same lot: the second finds it empty and stores 0, so the lot leaves stock once.
        QStringList failures;
        QList<int> numbers;
        QList<double> taken;
        QMutex guard;
        // Does one write-off as a separate workstation would. A failure is collected as text and
        // checked in the main thread, because an exception that left the thread function would end
        // the whole program.
        auto workstation = [&](const QString& batch) {
            try {
                // Each thread opens its own connection, as a Qt SQL connection may be used only in
                // the thread that created it.
                auto db = Db::openCatalog(c.cat.server(), c.cat.name());
                StockAdjustmentStore s(*db, kSite, kYear, kUser);
                StockLot l;
                l.key = lots().at(batch);
                StockAdjustment v = voucher(l);
                s.save(v);
                // Taken after the save, so it guards the shared lists and nothing else. Held
                // around the save, it would make the two write-offs take turns and the test would
                // prove nothing.
                QMutexLocker lock(&guard);
                numbers << v.number;
                taken << v.qty;
            } catch (const DbError& e) {
                QMutexLocker lock(&guard);
                failures << e.message();
            }
        };
        // The first pair competes for a voucher number with two different lots, the second for one
        // and the same lot. Both threads of a pair are finished before the next pair starts.
        for (const QStringList& pair : {QStringList{QStringLiteral("L-MAR"), QStringLiteral("L-JAN")},
                                        QStringList{QStringLiteral("L-REJ"), QStringLiteral("L-REJ")}}) {
            std::unique_ptr<QThread> one(QThread::create(workstation, pair[0]));
            std::unique_ptr<QThread> two(QThread::create(workstation, pair[1]));
            one->start();
            two->start();
            // The limit of a minute turns a deadlock between the two saves into a failed check
            // instead of a run that never ends.
            QVERIFY(one->wait(60000));
            QVERIFY(two->wait(60000));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // Which thread saves first is left open, so the results are sorted before they are
        // compared. Four different numbers without a gap show that no two saves drew the same one.
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers, (QList<int>{1, 2, 3, 4}));
        std::sort(taken.begin(), taken.end());
        // L-MAR gives 12.5, L-JAN 20, and the two on L-REJ give 90 and 0. If both had read the lot
        // before either emptied it, there would be two of 90.
        QCOMPARE(taken, (QList<double>{0, 12.5, 20, 90}));
        QCOMPARE(c.stock(QStringLiteral("L-REJ")), 0.0);
    }
};

// No widgets are used here, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TstStockAdjustment)
#include "tst_stock_adjustment.moc"
