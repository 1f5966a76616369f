#include "SeededCatalog.h"
#include "TestSupport.h"
#include "frame/PassEntry.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptStore.h"
#include "receipt/ReturnStore.h"

#include <QMutex>
#include <QTest>
#include <QThread>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
constexpr int kYear = 2425;
const QDate kDay(2024, 6, 10);
const QString kUser = QStringLiteral("STORES");

// A catalog with this build's schema, a supplier and a few materials, and the two stores.
struct Catalog {
    explicit Catalog(const QString& backend)
        : seeded(backend, QStringLiteral("rtn"), QStringLiteral("ACME CHEMICALS"),
                 {{QStringLiteral("RM0001"), QStringLiteral("CITRIC ACID")},
                  {QStringLiteral("RM0002"), QStringLiteral("LACTOSE")},
                  {QStringLiteral("PM0001"), QStringLiteral("CARTON")}}),
          cat(seeded.scratch())
    {
    }
    Db& db() { return cat.db(); }
    ReturnStore returns() { return ReturnStore(cat.db(), kSite, kYear, kUser); }
    ReceiptStore receipts() { return ReceiptStore(cat.db(), kSite, kYear, kUser); }
    SeededCatalog seeded;
    ScratchCatalog& cat;
};

// The leave Modify gives an administrator logged in as the stores' user.
ModifyGrant modifyLeave() { return adminLeave(kUser, kReceiptModifyTag); }

// A goods receipt line of an untested lot.
ReceiptLine received(const QString& item, const QString& batch, double qty)
{
    ReceiptLine l;
    l.itemCode = item;
    l.mfgCode = 7;
    l.partyCode = 1;
    l.batch = batch;
    l.mfg = QStringLiteral("01/2024");
    l.exp = QStringLiteral("12/2026");
    l.rate = 10;
    l.docQty = qty;
    l.qty = qty;
    l.gst = {9, 9, 0};
    l.arNo = untestedArNo(item.left(2));
    l.arDate = kDay;
    return l;
}

// Receipt note 1 of division PH: RM0001 batch B1 (100) and RM0002 batch L1 (40).
void receiveTwoLots(Catalog& c)
{
    GoodsReceipt r;
    r.division = QStringLiteral("PH");
    r.billType = QStringLiteral("RM");
    r.voucherDate = kDay;
    r.supplier = QStringLiteral("0000001");
    r.lines = {received(QStringLiteral("RM0001"), QStringLiteral("B1"), 100),
               received(QStringLiteral("RM0002"), QStringLiteral("L1"), 40)};
    c.receipts().save(r);
}

// The line a transfer note makes of the untested lot of a material and batch.
ReturnLine transferLine(ReturnStore& store, const QString& item, const QString& batch)
{
    for (const ReturnLot& lot : store.offerLots(item, ReturnKind::Transfer))
        if (lot.batch == batch) {
            ReturnLine l = returnLineFromLot(lot);
            l.gst = {9, 9, 0};
            return l;
        }
    throw DbError(QStringLiteral("no untested lot %1 %2").arg(item, batch));
}

GoodsReturn note(ReturnKind kind, const QList<ReturnLine>& lines, const QString& billType = QStringLiteral("RM"))
{
    GoodsReturn n;
    n.kind = kind;
    n.division = QStringLiteral("PH");
    n.billType = billType;
    n.voucherDate = kDay.addDays(5);
    n.billNo = QStringLiteral("CH/12");
    n.billDate = kDay;
    n.supplier = QStringLiteral("0000001");
    n.freightType = FreightType::Paid;
    n.freight = 50;
    n.lines = lines;
    return n;
}

// A test request of division PH for a lot of receipt note `srn`, with that status.
void request(Db& db, int reqNo, const QString& item, const QString& batch, const QString& exp, double qty,
             double sample, const QString& status, const QString& arNo, int srn = 1)
{
    db.exec(QStringLiteral("INSERT INTO testreqgen (DepCD, TrnType, DivCD, AcYr, reqno, reqdt, billtype, srnno, srndt, "
                           "ItmCD, mfgcd, partycd, batch, exp, mfg, qty, sqty, grrate, matstatus, arno, ardt) "
                           "VALUES (?, 22, 'PH', ?, ?, ?, 'RM', ?, ?, ?, 7, 1, ?, ?, '01/2020', ?, ?, 12.5, ?, ?, ?)"),
            {kSite, kYear, reqNo, kDay, srn, kDay, item, batch, exp, qty, sample, status, arNo, kDay.addDays(20)});
}

int altlock(Db& db, const QString& item)
{
    return db.scalar(QStringLiteral("SELECT altlock FROM PurDPlnt WHERE ItmCD = ?"), {item}).toInt();
}

// Every row of the tables a return or transfer save may touch, for "nothing changed" checks.
QStringList everything(Db& db)
{
    return tableRows(db, {QStringLiteral("PurRetMPlnt"), QStringLiteral("PurRetDPlnt"), QStringLiteral("PurDPlnt"),
                          QStringLiteral("plntstock")});
}

// Every row of one bill type's notes.
QStringList noteRows(Db& db, const QString& billType)
{
    return tableRows(db, {QStringLiteral("PurRetMPlnt"), QStringLiteral("PurRetDPlnt")}, QStringLiteral("billtype = ?"),
                     {billType});
}

// Saves and expects the refusal's message to contain `part`, with nothing written.
void expectRefused(Catalog& c, GoodsReturn attempt, const ModifyGrant& grant, const QString& part)
{
    const QStringList before = everything(c.db());
    ReturnStore store = c.returns();
    try {
        store.save(attempt, grant);
        QFAIL(qPrintable(QStringLiteral("saved; expected \"%1\"").arg(part)));
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(part), qPrintable(e.message()));
    }
    QCOMPARE(everything(c.db()), before);
}

} // namespace

class TstReturnStore : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // The save's checks in the order the screen makes them.
    void checksInOrder_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("billType");
        QTest::addColumn<QString>("item");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("message");
        const QString ok;
        const QString badDate = QStringLiteral("Not Valid Date for Accounting Year selected..");
        QTest::newRow("first day") << QDate(2024, 4, 1) << "0000001" << "RM" << "RM0001" << 1.0 << ok;
        QTest::newRow("last day, more than the lot") << QDate(2025, 3, 31) << "0000001" << "PM" << "PM0001" << 1e6 << ok;
        QTest::newRow("after the year") << QDate(2025, 4, 1) << "0000001" << "RM" << "RM0001" << 1.0 << badDate;
        QTest::newRow("date before supplier") << QDate(2024, 3, 31) << "" << "" << "" << 0.0 << badDate;
        QTest::newRow("supplier before bill type") << kDay << " " << "" << "" << 0.0 << "First Fill up the A/c Name";
        QTest::newRow("bill type") << kDay << "0000001" << "" << "RM0001" << 1.0 << "Please Select BillType";
        QTest::newRow("material") << kDay << "0000001" << "RM" << "" << 1.0 << "Select Product";
        QTest::newRow("zero quantity") << kDay << "0000001" << "RM" << "RM0001" << 0.0004 << "Qty should not be zero";
        QTest::newRow("negative quantity") << kDay << "0000001" << "RM" << "RM0001" << -2.0 << "Qty should not be negative";
        QTest::newRow("not a number") << kDay << "0000001" << "RM" << "RM0001" << qQNaN()
                                      << "Line 1: Return Qty is not a valid number.";
    }
    void checksInOrder()
    {
        QFETCH(QDate, date);
        QFETCH(QString, supplier);
        QFETCH(QString, billType);
        QFETCH(QString, item);
        QFETCH(double, qty);
        QFETCH(QString, message);
        ReturnLine l;
        l.itemCode = item;
        l.qty = qty;
        l.docQty = 1; // a line is not compared with its lot
        GoodsReturn n = note(ReturnKind::Return, {l}, billType);
        n.voucherDate = date;
        n.supplier = supplier;
        const auto [first, last] = financialYear(kYear);
        QCOMPARE(checkReturn(n, first, last).message, message);
    }

    // One series for returns and transfers per division, bill type and year; a note of one kind is
    // not found as the other; what is saved comes back, apostrophes and all; a note without lines
    // keeps its header; RM note 7 and PM note 7 live side by side and a modification of one leaves
    // the other.
    void numbersAndRoundTrip_data() { addBackendRows(); }
    void numbersAndRoundTrip()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReturnStore store = c.returns();
        Db& db = c.db();
        TRY_DB(receiveTwoLots(c));
        const QStringList stockBefore = tableRows(db, {QStringLiteral("plntstock")});

        ReturnLine back;
        TRY_DB(back = transferLine(store, QStringLiteral("RM0001"), QStringLiteral("B1")));
        back.arNo = QStringLiteral("RM/0");
        back.batch = QStringLiteral("B1");
        back.hsnCode = QStringLiteral("2918");
        back.remark = QStringLiteral("2 DRUMS O'NEIL");
        back.qty = 150; // more than the lot holds
        GoodsReturn first = note(ReturnKind::Return, {back});
        first.billNo = QStringLiteral("CH/'12");
        first.remark = QStringLiteral("Supplier's own transport");
        first.receivedBy = QStringLiteral("D'SOUZA");
        first.transport = kNoneCode;
        TRY_DB(QCOMPARE(store.save(first), 1));
        GoodsReturn second = note(ReturnKind::Transfer, {transferLine(store, QStringLiteral("RM0002"), QStringLiteral("L1"))});
        TRY_DB(QCOMPARE(store.save(second), 2));
        QCOMPARE(store.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")), 2);
        QCOMPARE(store.lastNumber(QStringLiteral("EX"), QStringLiteral("RM")), 0);
        // A note moves no stock.
        QCOMPARE(tableRows(db, {QStringLiteral("plntstock")}), stockBefore);

        // Found only as its own kind.
        std::optional<GoodsReturn> loaded;
        TRY_DB(QVERIFY(!store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1, ReturnKind::Transfer)));
        TRY_DB(QVERIFY(!store.load(QStringLiteral("PH"), QStringLiteral("RM"), 2, ReturnKind::Return)));
        TRY_DB(loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1, ReturnKind::Return));
        QVERIFY(loaded);
        QCOMPARE(loaded->billNo, QStringLiteral("CH/'12"));
        QCOMPARE(loaded->remark, QStringLiteral("Supplier's own transport"));
        QCOMPARE(loaded->receivedBy, QStringLiteral("D'SOUZA"));
        QCOMPARE(loaded->transport, kNoneCode);
        QCOMPARE(loaded->voucherDate, kDay.addDays(5));
        QCOMPARE(loaded->billDate, kDay);
        QVERIFY(!loaded->exciseBillDate.isValid());
        QCOMPARE(loaded->addedBy, kUser);
        QCOMPARE(loaded->totals.net, first.totals.net);
        QCOMPARE(loaded->lines.size(), 1);
        const ReturnLine& l = loaded->lines[0];
        QCOMPARE(l.remark, QStringLiteral("2 DRUMS O'NEIL"));
        QCOMPARE(l.qty, 150.0);
        QCOMPARE(l.docQty, 100.0);
        QCOMPARE(l.amounts.amount, 1500.0);
        QCOMPARE(l.amounts.sgst, 135.0);
        QCOMPARE(l.srnNo, 1);
        QCOMPARE(l.srnDate, kDay);
        QCOMPARE(l.arDate, kDay);
        QCOMPARE(l.hsnCode, QStringLiteral("2918"));
        QCOMPARE(l.itemName, QStringLiteral("CITRIC ACID"));
        QCOMPARE(l.mfgCode, 7);
        QCOMPARE(l.charges.freightPerUnit, roundQty(50.0 / 150));
        QCOMPARE(db.scalar(QStringLiteral("SELECT smpno FROM PurRetDPlnt WHERE VRNo = 1")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Transout FROM PurRetMPlnt WHERE VRNo = 2")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT TSr FROM PurRetMPlnt WHERE VRNo = 1")).toInt(), -99);

        // Blank notes up to number 7 of both bill types: headers without lines.
        for (int no = 3; no <= 7; ++no) {
            GoodsReturn blank = note(no % 2 ? ReturnKind::Return : ReturnKind::Transfer, {});
            TRY_DB(QCOMPARE(store.save(blank), no));
        }
        for (int no = 1; no <= 7; ++no) {
            GoodsReturn pm = note(ReturnKind::Return, {}, QStringLiteral("PM"));
            pm.remark = QStringLiteral("PM %1").arg(no);
            TRY_DB(QCOMPARE(store.save(pm), no));
        }
        TRY_DB(loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 7, ReturnKind::Return));
        QVERIFY(loaded && loaded->lines.isEmpty());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PurRetDPlnt WHERE VRNo = 7")).toInt(), 0);

        // Modifying RM note 7 leaves PM note 7; the changed voucher date gives way to the stored one.
        const QStringList pmRows = noteRows(db, QStringLiteral("PM"));
        loaded->remark = QStringLiteral("changed");
        loaded->voucherDate = kDay.addDays(9);
        loaded->lines = {returnLineFromLot(store.offerLots(QStringLiteral("RM0002"), ReturnKind::Transfer).value(0))};
        TRY_DB(store.save(*loaded, modifyLeave()));
        QCOMPARE(loaded->voucherDate, kDay.addDays(5));
        QCOMPARE(noteRows(db, QStringLiteral("PM")), pmRows);
        TRY_DB(loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 7, ReturnKind::Return));
        QCOMPARE(loaded->remark, QStringLiteral("changed"));
        QCOMPARE(loaded->voucherDate, kDay.addDays(5));
        QCOMPARE(loaded->lines.size(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Mod_By FROM PurRetMPlnt WHERE VRNo = 7 AND BillType = 'RM'")).toString(), kUser);

        // A material de-activated since is loaded and kept by a modification.
        TRY_DB(db.exec(QStringLiteral("UPDATE MstItem SET DAct = 1 WHERE ItmCD = 'RM0002'")));
        TRY_DB(loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 7, ReturnKind::Return));
        QVERIFY(loaded->lines.value(0).itemInactive);
        TRY_DB(store.save(*loaded, modifyLeave()));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PurRetDPlnt WHERE VRNo = 7 AND billtype = 'RM'")).toInt(), 1);
    }

    // The lots offered for a line, latest expiry first, with the quantity each proposes.
    void lotLists_data() { addBackendRows(); }
    void lotLists()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReturnStore store = c.returns();
        Db& db = c.db();
        TRY_DB(receiveTwoLots(c));
        // Rejected requests of RM0001 expiring 11/2020 and 03/2021, one approved and one of another material.
        TRY_DB(request(db, 1, QStringLiteral("RM0001"), QStringLiteral("OLD"), QStringLiteral("11/2020"), 100, 0.5,
                       QStringLiteral("R-Material Rejected"), QStringLiteral("RM/001")));
        TRY_DB(request(db, 2, QStringLiteral("RM0001"), QStringLiteral("NEW"), QStringLiteral("03/2021"), 25, 0,
                       QStringLiteral("R-Material Rejected"), QStringLiteral("RM/002")));
        TRY_DB(request(db, 3, QStringLiteral("RM0001"), QStringLiteral("GOOD"), QStringLiteral("12/2030"), 5, 0,
                       QStringLiteral("A-Material Approved"), QStringLiteral("RM/003")));
        TRY_DB(request(db, 4, QStringLiteral("RM0002"), QStringLiteral("BAD"), QStringLiteral("12/2030"), 5, 0,
                       QStringLiteral("R-Material Rejected"), QStringLiteral("RM/004")));
        // Lots of RM0001: one tested on its own (own A.R. number), one untested expiring later than B1.
        StockLot own;
        own.key = {kSite, QStringLiteral("RM0001"), 7, QStringLiteral("OWN"), QStringLiteral("12/2030"),
                   QStringLiteral("01/2024"), 3, kDay, QStringLiteral("RM/77"), kDay};
        own.received = 9;
        StockLot later = own;
        later.key.batch = QStringLiteral("LATER");
        later.key.arNo = QStringLiteral("RM/0");
        later.received = 12.5;
        later.invoiceRate = 8.25;
        TRY_DB(LotStore(db, kSite).insert(own));
        TRY_DB(LotStore(db, kSite).insert(later));

        auto show = [](const QList<ReturnLot>& lots) {
            QStringList out;
            for (const ReturnLot& l : lots)
                out << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(l.batch, l.exp, l.arNo, fixed(l.rate, 3), fixed(l.qty, 3),
                                                              fixed(l.proposedQty, 3));
            return out;
        };
        const QList<std::tuple<const char*, ReturnKind, QStringList>> cases{
            {"return: rejected requests, latest expiry first, received less sample",
             ReturnKind::Return,
             {"NEW 03/2021 RM/002 12.500 25.000 25.000", "OLD 11/2020 RM/001 12.500 100.000 99.500"}},
            {"transfer: untested lots with their received stock, not the lot with its own A.R. number",
             ReturnKind::Transfer,
             {"LATER 12/2030 RM/0 8.250 12.500 12.500", "B1 12/2026 RM/0 10.000 100.000 100.000"}},
        };
        for (const auto& [name, kind, want] : cases) {
            QList<ReturnLot> got;
            TRY_DB(got = store.offerLots(QStringLiteral(" rm0001 "), kind));
            QVERIFY2(show(got) == want, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), show(got).join(", "))));
        }

        // A lot taken by a transfer is offered again; the picked lot's line proposes its quantity.
        const QList<ReturnLot> lots = store.offerLots(QStringLiteral("RM0001"), ReturnKind::Transfer);
        ReturnLine taken = returnLineFromLot(lots.value(1));
        QCOMPARE(taken.qty, 100.0);
        QCOMPARE(taken.srnNo, 1);
        QCOMPARE(taken.srnDate, kDay);
        GoodsReturn t = note(ReturnKind::Transfer, {taken});
        TRY_DB(store.save(t));
        QCOMPARE(show(store.offerLots(QStringLiteral("RM0001"), ReturnKind::Transfer)), show(lots));
        const QList<ReturnLot> rejected = store.offerLots(QStringLiteral("RM0001"), ReturnKind::Return);
        QCOMPARE(rejected.value(1).mfgCode, 7);
        QCOMPARE(rejected.value(1).srnDate, kDay);
        QCOMPARE(rejected.value(1).arDate, kDay.addDays(20));
    }

    // A transfer locks the receipt lines of the lots it takes, and a modification that removes a
    // line frees them again unless a test request or another transfer line still holds them.
    void transferLocksReceiptLines_data() { addBackendRows(); }
    void transferLocksReceiptLines()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReturnStore store = c.returns();
        Db& db = c.db();
        TRY_DB(receiveTwoLots(c));
        const QString b1 = QStringLiteral("RM0001"), l1 = QStringLiteral("RM0002");

        // A return note locks nothing; a transfer locks exactly the line it took.
        GoodsReturn ret = note(ReturnKind::Return, {transferLine(store, b1, QStringLiteral("B1"))});
        TRY_DB(store.save(ret));
        QCOMPARE(altlock(db, b1), 0);
        GoodsReturn t = note(ReturnKind::Transfer, {transferLine(store, b1, QStringLiteral("B1"))});
        TRY_DB(store.save(t));
        QCOMPARE(altlock(db, b1), 1);
        QCOMPARE(altlock(db, l1), 0);
        // The receipt can no longer alter it.
        GoodsReceipt receipt = *c.receipts().load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        QVERIFY(c.receipts().isLocked(receipt));

        // Removing the line frees the receipt line; taking the other lot locks that one.
        GoodsReturn m = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), t.number, ReturnKind::Transfer);
        m.lines = {transferLine(store, l1, QStringLiteral("L1"))};
        TRY_DB(store.save(m, modifyLeave()));
        QCOMPARE(altlock(db, b1), 0);
        QCOMPARE(altlock(db, l1), 1);

        // Held by a test request (L1) or by another transfer note (B1): removing stays locked.
        TRY_DB(request(db, 1, l1, QStringLiteral("L1"), QStringLiteral("12/2026"), 40, 0, QStringLiteral("Q-Quarantine Material"),
                       QStringLiteral("0")));
        m = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), t.number, ReturnKind::Transfer);
        m.lines << transferLine(store, b1, QStringLiteral("B1"));
        TRY_DB(store.save(m, modifyLeave()));
        GoodsReturn other = note(ReturnKind::Transfer, {transferLine(store, b1, QStringLiteral("B1"))});
        TRY_DB(store.save(other));
        m = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), t.number, ReturnKind::Transfer);
        m.lines.clear();
        TRY_DB(store.save(m, modifyLeave()));
        QCOMPARE(altlock(db, b1), 1);
        QCOMPARE(altlock(db, l1), 1);
        // The other note lets B1 go as well: now nothing holds it.
        other = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), other.number, ReturnKind::Transfer);
        other.lines.clear();
        TRY_DB(store.save(other, modifyLeave()));
        QCOMPARE(altlock(db, b1), 0);
        QCOMPARE(altlock(db, l1), 1);
    }

    // A lot received in one year and transferred in the next: its receipt line is found by the lot's
    // own receipt note (its year from the note's date) and locked; F9 keys the two notes numbered 1
    // (February, of the year before, and June) apart. A lot whose receipt line is not in the catalog
    // is not transferred, and the note names it.
    void lotsOfTheYearBefore_data() { addBackendRows(); }
    void lotsOfTheYearBefore()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReturnStore store = c.returns();
        Db& db = c.db();
        TRY_DB(receiveTwoLots(c));
        GoodsReceipt before;
        before.division = QStringLiteral("PH");
        before.billType = QStringLiteral("RM");
        before.voucherDate = QDate(2024, 2, 10);
        before.supplier = QStringLiteral("0000001");
        ReceiptLine old = received(QStringLiteral("RM0001"), QStringLiteral("OLD"), 30);
        old.arDate = before.voucherDate;
        before.lines = {old};
        TRY_DB(ReceiptStore(db, kSite, 2324, kUser).save(before));
        QCOMPARE(before.number, 1);

        GoodsReturn t = note(ReturnKind::Transfer, {transferLine(store, QStringLiteral("RM0001"), QStringLiteral("OLD")),
                                                    transferLine(store, QStringLiteral("RM0001"), QStringLiteral("B1"))});
        TRY_DB(store.save(t));
        const auto locked = [&](const QString& batch) {
            return db.scalar(QStringLiteral("SELECT altlock FROM PurDPlnt WHERE Batch = ?"), {batch}).toInt();
        };
        QCOMPARE(locked(QStringLiteral("OLD")), 1);
        QCOMPARE(locked(QStringLiteral("B1")), 1);
        QCOMPARE(locked(QStringLiteral("L1")), 0);

        for (const QString& batch : {QStringLiteral("OLD"), QStringLiteral("B1")}) {
            const std::optional<ApprovedRequest> r =
                store.approvedRequestFor(QStringLiteral("PH"), QStringLiteral("RM"), t.number, QStringLiteral("RM0001"), batch);
            QVERIFY(r);
            QCOMPARE(r->smpNo, 1);
            QVERIFY(postApprovedTestRequest(db, *r, kUser, QStringLiteral("ADMIN")) == ApprovedPost::Written);
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM testreq WHERE smpno = 1 AND AcYr IN (2324, 2425)")).toInt(), 2);

        // An untested lot no receipt line of the catalog names.
        TRY_DB(db.exec(QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, PartyCD, Batch, Mfg, Exp, grrate, Rate, InStc, ClStc, "
                                      "DepCD, SRNNo, SRNDt, ARNo, ARDt) VALUES ('RM0002', 7, 1, 'LOOSE', '01/2024', '12/2026', "
                                      "10, 10, 20, 20, ?, 77, ?, 'RM/0', ?)"),
                       {kSite, kDay, kDay}));
        const QStringList unchanged = everything(db);
        GoodsReturn loose = note(ReturnKind::Transfer, {transferLine(store, QStringLiteral("RM0002"), QStringLiteral("LOOSE"))});
        try {
            store.save(loose);
            QFAIL("a lot without its receipt line was transferred");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("LOOSE")), qPrintable(e.message()));
        }
        QCOMPARE(everything(db), unchanged);
    }

    // F9 on a line of a stored note: only an approver writes; twice leaves one row; a note never
    // stored gives nothing to post; another lot's request under the same key stays untouched.
    void approvedTestRequest_data() { addBackendRows(); }
    void approvedTestRequest()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReturnStore store = c.returns();
        Db& db = c.db();
        TRY_DB(receiveTwoLots(c));
        GoodsReturn t = note(ReturnKind::Transfer, {transferLine(store, QStringLiteral("RM0001"), QStringLiteral("B1")),
                                                    transferLine(store, QStringLiteral("RM0002"), QStringLiteral("L1"))});
        TRY_DB(store.save(t));
        auto rows = [&db] {
            return tableRows(db, {QStringLiteral("testreq")});
        };
        auto post = [&](const QString& item, const QString& batch, int number, const QString& level) {
            std::optional<ApprovedRequest> r =
                store.approvedRequestFor(QStringLiteral("PH"), QStringLiteral("RM"), number, item, batch);
            if (!r)
                return QStringLiteral("no line");
            switch (postApprovedTestRequest(db, *r, kUser, level)) {
            case ApprovedPost::Refused: return QStringLiteral("refused");
            case ApprovedPost::OtherRequest: return QStringLiteral("other");
            case ApprovedPost::Written: return QStringLiteral("written");
            }
            return QString();
        };

        struct Step { QString item, batch; int number; QString level, outcome; int rowsAfter; };
        const QList<Step> steps{
            {QStringLiteral("RM0001"), QStringLiteral("B1"), t.number, QStringLiteral("USER_LVL_1"), QStringLiteral("refused"), 0},
            {QStringLiteral("RM0001"), QStringLiteral("B1"), 0, QStringLiteral("ADMIN"), QStringLiteral("no line"), 0},
            {QStringLiteral("RM0001"), QStringLiteral("B1"), t.number, QStringLiteral("ADMIN"), QStringLiteral("written"), 1},
            {QStringLiteral("RM0001"), QStringLiteral("B1"), t.number, QStringLiteral("softadmin"), QStringLiteral("written"), 1},
        };
        for (const Step& s : steps) {
            QString got;
            TRY_DB(got = post(s.item, s.batch, s.number, s.level));
            QCOMPARE(got, s.outcome);
            QCOMPARE(rows().size(), s.rowsAfter);
        }
        // The row: approved and locked, keyed by the receipt note (number 1 of 10/06/2024: its year 2425).
        const QVariantMap r = db.row(QStringLiteral("SELECT * FROM testreq"));
        QCOMPARE(r.value(QStringLiteral("acyr")).toInt(), 2425);
        QCOMPARE(r.value(QStringLiteral("smpno")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("matstatus")).toString(), kApprovedStatus);
        QCOMPARE(r.value(QStringLiteral("trlock")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("itmcd")).toString(), QStringLiteral("RM0001"));
        QCOMPARE(r.value(QStringLiteral("refno")).toString(), QStringLiteral("CH/12"));
        QCOMPARE(r.value(QStringLiteral("add_by")).toString(), kUser);

        // L1 came from the same receipt note: its key is taken by B1's row, which stays as it is.
        const QStringList before = rows();
        QString got;
        TRY_DB(got = post(QStringLiteral("RM0002"), QStringLiteral("L1"), t.number, QStringLiteral("ADMIN")));
        QCOMPARE(got, QStringLiteral("other"));
        QCOMPARE(rows(), before);
    }

    // Rewrites that are refused: without the leave Modify gives, with a tested lot on the stored
    // note, with another division, bill type or kind than was loaded, of a note never loaded or
    // gone; each writes nothing.
    void modificationRefused_data() { addBackendRows(); }
    void modificationRefused()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReturnStore store = c.returns();
        Db& db = c.db();
        session().loginLevel = QStringLiteral("ADMIN"); // Modify asks no password
        TRY_DB(receiveTwoLots(c));
        TRY_DB(request(db, 1, QStringLiteral("RM0001"), QStringLiteral("OLD"), QStringLiteral("11/2020"), 100, 0.5,
                       QStringLiteral("R-Material Rejected"), QStringLiteral("RM/001")));
        GoodsReturn rejected = note(ReturnKind::Return,
                                    {returnLineFromLot(store.offerLots(QStringLiteral("RM0001"), ReturnKind::Return).value(0))});
        TRY_DB(store.save(rejected));
        GoodsReturn t = note(ReturnKind::Transfer, {transferLine(store, QStringLiteral("RM0001"), QStringLiteral("B1"))});
        TRY_DB(store.save(t));
        const GoodsReturn loaded = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 2, ReturnKind::Transfer);
        QCOMPARE(testedLine(loaded), -1);

        // Another user's leave, none, and a leave of another family.
        expectRefused(c, loaded, adminLeave(QStringLiteral("CLERK"), kReceiptModifyTag), QStringLiteral("only after Modify"));
        expectRefused(c, loaded, ModifyGrant(), QStringLiteral("only after Modify"));
        expectRefused(c, loaded, adminLeave(kUser, QStringLiteral("TR")), QStringLiteral("only after Modify"));

        const QString keyed = QStringLiteral("cannot change its division, bill type or kind");
        GoodsReturn changed = loaded;
        changed.billType = QStringLiteral("PM");
        expectRefused(c, changed, modifyLeave(), keyed);
        changed = loaded;
        changed.division = QStringLiteral("EX");
        expectRefused(c, changed, modifyLeave(), keyed);
        changed = loaded;
        changed.kind = ReturnKind::Return;
        expectRefused(c, changed, modifyLeave(), keyed);
        changed = loaded;
        changed.voucherDate = QDate(2025, 4, 1);
        expectRefused(c, changed, modifyLeave(), QStringLiteral("Not Valid Date for Accounting Year selected.."));
        changed = loaded;
        changed.loaded.reset();
        expectRefused(c, changed, modifyLeave(), QStringLiteral("must be found and opened with Modify"));
        changed = loaded;
        changed.loaded->number = changed.number = 9;
        expectRefused(c, changed, modifyLeave(), QStringLiteral("No Record Exists"));

        // The return note of a rejected lot cannot be rewritten; nor a transfer note whose stored
        // line became a tested lot after it was loaded on this workstation.
        GoodsReturn ret = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1, ReturnKind::Return);
        QCOMPARE(testedLine(ret), 0);
        expectRefused(c, ret, modifyLeave(), testedLotMessage(QStringLiteral("RM/001")));
        TRY_DB(db.exec(QStringLiteral("UPDATE PurRetDPlnt SET ARNo = 'RM/0099' WHERE VRNo = 2")));
        expectRefused(c, loaded, modifyLeave(), testedLotMessage(QStringLiteral("RM/0099")));
    }

    // A statement failing in the middle of a save, new or modification, leaves the catalog as it
    // was, the receipt locks included.
    void failureLeavesNothing_data() { addBackendRows(); }
    void failureLeavesNothing()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReturnStore store = c.returns();
        Db& db = c.db();
        TRY_DB(receiveTwoLots(c));
        GoodsReturn t = note(ReturnKind::Transfer, {transferLine(store, QStringLiteral("RM0001"), QStringLiteral("B1"))});
        TRY_DB(store.save(t));
        TRY_DB(refuseInsert(db, QStringLiteral("PurRetDPlnt"), QStringLiteral("Batch"), QStringLiteral("FAIL")));
        const QStringList before = everything(db);

        ReturnLine fail = transferLine(store, QStringLiteral("RM0002"), QStringLiteral("L1"));
        fail.batch = QStringLiteral("FAIL");
        GoodsReturn bad = note(ReturnKind::Transfer, {transferLine(store, QStringLiteral("RM0002"), QStringLiteral("L1")), fail});
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(bad));
        QCOMPARE(bad.number, 0);
        QCOMPARE(everything(db), before);

        // The modification updates the header and deletes the stored lines before the refused line.
        GoodsReturn m = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1, ReturnKind::Transfer);
        m.remark = QStringLiteral("changed");
        m.lines = {transferLine(store, QStringLiteral("RM0002"), QStringLiteral("L1")), fail};
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(m, modifyLeave()));
        QCOMPARE(everything(db), before);
        QCOMPARE(store.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")), 1);
    }

    // Workstations saving returns and transfers of one series at once each get a number of their own.
    void concurrentSaves_data() { addBackendRows(); }
    void concurrentSaves()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        TRY_DB(receiveTwoLots(c));
        constexpr int perWorkstation = 5;
        QStringList failures;
        QMutex lock;
        QList<int> numbers;
        auto workstation = [&](ReturnKind kind) {
            try {
                auto db = Db::openCatalog(c.cat.server(), c.cat.name());
                ReturnStore store(*db, kSite, kYear, kUser);
                for (int i = 0; i < perWorkstation; ++i) {
                    GoodsReturn n = note(kind, {transferLine(store, QStringLiteral("RM0001"), QStringLiteral("B1"))});
                    store.save(n);
                    QMutexLocker l(&lock);
                    numbers << n.number;
                }
            } catch (const DbError& e) {
                QMutexLocker l(&lock);
                failures << e.message();
            }
        };
        QList<QThread*> threads;
        for (const ReturnKind k : {ReturnKind::Return, ReturnKind::Transfer, ReturnKind::Return, ReturnKind::Transfer})
            threads << QThread::create(workstation, k);
        for (QThread* t : threads)
            t->start();
        for (QThread* t : threads) {
            QVERIFY(t->wait(180000));
            delete t;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        std::sort(numbers.begin(), numbers.end());
        QList<int> want;
        for (int i = 1; i <= 4 * perWorkstation; ++i)
            want << i;
        QCOMPARE(numbers, want);
        QCOMPARE(c.db().scalar(QStringLiteral("SELECT COUNT(*) FROM PurRetDPlnt")).toInt(), 4 * perWorkstation);
    }
};

QTEST_MAIN(TstReturnStore)
#include "tst_return_store.moc"
