#include "SeededCatalog.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Numbering.h"
#include "frame/PassEntry.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptStore.h"
#include "reports/LotStockRecalc.h"
#include "reports/StockMovements.h"

#include <QMutex>
#include <functional>
#include <limits>
#include <QTest>
#include <QThread>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
constexpr int kYear = 2425;
const QDate kDay(2024, 6, 10);

// A catalog with this build's schema, a supplier and a few materials.
struct Catalog {
    explicit Catalog(const QString& backend)
        : seeded(backend, QStringLiteral("rcpt"), QStringLiteral("ACME CHEMICALS"),
                 {{QStringLiteral("RM0001"), QStringLiteral("CITRIC ACID")},
                  {QStringLiteral("RM0002"), QStringLiteral("LACTOSE")},
                  {QStringLiteral("RM0003"), QStringLiteral("OWN API"), QStringLiteral("KG"), true},
                  {QStringLiteral("PM0001"), QStringLiteral("CARTON")}}),
          cat(seeded.scratch())
    {
    }
    Db& db() { return cat.db(); }
    ReceiptStore store() { return ReceiptStore(cat.db(), kSite, kYear, QStringLiteral("STORES")); }
    SeededCatalog seeded;
    ScratchCatalog& cat;
};

ReceiptLine line(const QString& item, const QString& batch, double qty, double rate = 10,
                 const QDate& arDate = kDay, int party = 1)
{
    ReceiptLine l;
    l.itemCode = item;
    l.hsnCode = QStringLiteral("2918");
    l.mfgCode = 7;
    l.partyCode = party;
    l.batch = batch;
    l.mfg = QStringLiteral("01/2024");
    l.exp = QStringLiteral("12/2026");
    l.rate = rate;
    l.docQty = qty;
    l.qty = qty;
    l.gst = {9, 9, 0};
    l.arNo = untestedArNo(QStringLiteral("RM"));
    l.arDate = arDate;
    return l;
}

GoodsReceipt note(const QList<ReceiptLine>& lines, const QString& division = QStringLiteral("PH"),
                  const QString& billType = QStringLiteral("RM"))
{
    GoodsReceipt n;
    n.division = division;
    n.billType = billType;
    n.voucherDate = kDay;
    n.billNo = QStringLiteral("INV/77");
    n.billDate = kDay.addDays(-2);
    n.supplier = QStringLiteral("0000001");
    n.transport = -99;
    n.freightType = FreightType::Paid;
    n.freight = 100;
    n.other = 25;
    n.lines = lines;
    return n;
}

// The leave Modify gives an administrator logged in as the store's user.
ModifyGrant modifyLeave() { return adminLeave(QStringLiteral("STORES"), kReceiptModifyTag); }

// Note 1 of the tests below: material RM0001 batch B1 (10) and RM0002 batch L1 (20).
GoodsReceipt twoLines()
{
    return note({line(QStringLiteral("RM0001"), QStringLiteral("B1"), 10), line(QStringLiteral("RM0002"), QStringLiteral("L1"), 20)});
}

// Every lot as one line of text, sorted: the whole stock picture of the catalog.
QStringList lots(Db& db)
{
    QStringList out;
    for (const QVariantMap& r : db.rows(QStringLiteral(
             "SELECT DepCD, ItmCD, MfgCD, PartyCD, Batch, Mfg, MfgDt, Exp, Expiry, grrate, Rate, InStc, QCTestStc, OPStc, "
             "ClStc, SRNNo, SRNDt, ARNo, ARDt, smpno, smpdt, revision FROM plntstock"))) {
        QStringList cells;
        for (const char* c : {"depcd", "itmcd", "mfgcd", "partycd", "batch", "mfg", "mfgdt", "exp", "expiry", "grrate",
                              "rate", "instc", "qcteststc", "opstc", "clstc", "srnno", "srndt", "arno", "ardt", "smpno",
                              "smpdt", "revision"}) {
            const QVariant v = r.value(QLatin1String(c));
            if (v.isNull())
                cells << QStringLiteral("NULL");
            else if (v.metaType().id() == QMetaType::QDate)
                cells << v.toDate().toString(Qt::ISODate);
            else if (QString(c) == QStringLiteral("instc") || QString(c).endsWith(QStringLiteral("rate")))
                cells << fixed(leadingNumber(v.toString()), 3);
            else
                cells << v.toString().left(10);
        }
        out << cells.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

// Every row of the receipt tables, for "nothing changed" checks.
QStringList everything(Db& db)
{
    QStringList out = lots(db) + tableRows(db, {QStringLiteral("PurMPlnt"), QStringLiteral("PurDPlnt"), QStringLiteral("invref")});
    out.sort();
    return out;
}

double inStc(Db& db, const QString& item, const QString& batch, int srn)
{
    const QVariant v = db.scalar(QStringLiteral("SELECT InStc FROM plntstock WHERE ItmCD = ? AND Batch = ? AND SRNNo = ?"),
                                 {item, batch, srn});
    return v.isValid() ? leadingNumber(v.toString()) : -1;
}

int count(Db& db, const QString& table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

// The catalog refuses any lot whose batch is "FAIL": a statement that fails in the middle of a save.
void refuseBatchFail(Db& db) { refuseInsert(db, QStringLiteral("plntstock"), QStringLiteral("Batch"), QStringLiteral("FAIL")); }

} // namespace

class TstReceiptStore : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void checksInOrder_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("billType");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        const QString ok;
        QTest::newRow("last day of the year") << QDate(2025, 3, 31) << "0000001" << "RM" << 1.0 << "RM0001" << ok;
        QTest::newRow("first day of the year") << QDate(2024, 4, 1) << "0000001" << "PM" << 1.0 << "RM0001" << ok;
        QTest::newRow("after the year") << QDate(2025, 4, 1) << "0000001" << "RM" << 1.0 << "RM0001"
                                        << "Not Valid Date for Accounting Year selected..";
        QTest::newRow("before the year") << QDate(2024, 3, 31) << "0000001" << "RM" << 1.0 << "RM0001"
                                         << "Not Valid Date for Accounting Year selected..";
        QTest::newRow("no date") << QDate() << "0000001" << "RM" << 1.0 << "RM0001"
                                 << "Not Valid Date for Accounting Year selected..";
        QTest::newRow("supplier before bill type") << kDay << " " << "" << 1.0 << "RM0001" << "First Fill up the A/c Name";
        QTest::newRow("no bill type") << kDay << "0000001" << "" << 1.0 << "RM0001" << "Please Select BillType";
        QTest::newRow("no material") << kDay << "0000001" << "RM" << 1.0 << "" << "Select Product";
        QTest::newRow("zero quantity") << kDay << "0000001" << "RM" << 0.0004 << "RM0001" << "Qty should not be zero";
    }
    void checksInOrder()
    {
        QFETCH(QDate, date);
        QFETCH(QString, supplier);
        QFETCH(QString, billType);
        QFETCH(double, qty);
        QFETCH(QString, item);
        QFETCH(QString, message);
        GoodsReceipt n = note({line(item, QStringLiteral("B1"), qty)});
        n.voucherDate = date;
        n.supplier = supplier;
        n.billType = billType;
        const auto [first, last] = financialYear(kYear);
        QCOMPARE(first, QDate(2024, 4, 1));
        QCOMPARE(last, QDate(2025, 3, 31));
        QCOMPARE(checkReceipt(n, first, last).message, message);
    }

    // A new note: its number, lines, reference rows, lots and figures.
    void saveBooksLots_data() { addBackendRows(); }
    void saveBooksLots()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReceiptStore store = c.store();
        Db& db = c.db();

        // Two lines of one lot are refused (one lot, one line: its request and release take the whole
        // line); lines of two batches of a material, one of another material; a line entered on another
        // day makes a lot of its own.
        ReceiptLine first = line(QStringLiteral("RM0001"), QStringLiteral("B1"), 10, 12.345);
        ReceiptLine sameLot = line(QStringLiteral("RM0001"), QStringLiteral("B1"), 15, 11, kDay, 2);
        {
            GoodsReceipt dup = note({first, sameLot});
            try {
                store.save(dup);
                QFAIL("two lines of one lot were saved");
            } catch (const DbError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Lines 1 and 2 are one stock lot")), qPrintable(e.message()));
            }
            QCOMPARE(count(db, QStringLiteral("PurDPlnt")), 0);
        }
        ReceiptLine second = line(QStringLiteral("RM0001"), QStringLiteral("B2"), 15, 11, kDay, 2);
        ReceiptLine other = line(QStringLiteral("RM0002"), QStringLiteral("L9"), 25, 10);
        other.gst = {0, 0, 28};
        other.mfg = QStringLiteral("00/0000"); // no manufacturing month given
        ReceiptLine laterDay = line(QStringLiteral("RM0001"), QStringLiteral("B1"), 5, 10, kDay.addDays(1));
        GoodsReceipt n = note({first, second, other, laterDay});
        TRY_DB(QCOMPARE(store.save(n), 1));
        QCOMPARE(n.number, 1);
        QCOMPARE(store.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")), 1);

        QCOMPARE(count(db, QStringLiteral("PurDPlnt")), 4);
        QCOMPARE(count(db, QStringLiteral("invref")), 4);
        QCOMPARE(count(db, QStringLiteral("plntstock")), 4);
        QCOMPARE(db.scalar(QStringLiteral("SELECT InStc FROM plntstock WHERE Batch = 'B1' AND ARDt = ?"), {kDay}).toDouble(), 10.0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT InStc FROM plntstock WHERE Batch = 'B1' AND ARDt = ?"), {kDay.addDays(1)}).toDouble(), 5.0);
        // The lot keeps the third party and rates of the line that created it; nothing is closing stock yet.
        const QVariantMap lot = db.row(QStringLiteral("SELECT * FROM plntstock WHERE Batch = 'B1' AND ARDt = ?"), {kDay});
        QCOMPARE(lot.value("partycd").toInt(), 1);
        QCOMPARE(lot.value("grrate").toDouble(), 12.345);
        QCOMPARE(lot.value("rate").toDouble(), n.lines[0].charges.landedRate);
        QCOMPARE(lot.value("clstc").toDouble(), 0.0);
        QCOMPARE(lot.value("arno").toString(), QStringLiteral("RM/0"));
        QVERIFY(lot.value("smpdt").isNull());
        QCOMPARE(lot.value("expiry").toDate(), QDate(2026, 12, 1));
        QCOMPARE(lot.value("mfgdt").toDate(), QDate(2024, 1, 1));
        // Dates not given are NULL, never a made-up date or an empty text.
        QVERIFY(db.scalar(QStringLiteral("SELECT MfgDt FROM plntstock WHERE Batch = 'L9'")).isNull());
        QVERIFY(db.scalar(QStringLiteral("SELECT EBillDt FROM PurMPlnt")).isNull());
        // A line's sample date is the server date of its entry (the lot's stays empty).
        QCOMPARE(db.scalar(QStringLiteral("SELECT smpdt FROM PurDPlnt WHERE Sr = 1")).toDate(), db.serverNow().date());
        // The reference row carries the supplier and the voucher date its readers expect.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM invref WHERE Accode = '0000001' AND VRDate = ?"), {kDay}).toInt(), 4);

        // The stored figures are the amounts engine's: freight GST from the 28 % line, landed rates.
        const NoteTotals& t = n.totals;
        QCOMPARE(t.freightRates.igst, 28.0);
        const QVariantMap h = db.row(QStringLiteral("SELECT * FROM PurMPlnt"));
        QCOMPARE(h.value("net_amt").toDouble(), t.net);
        QCOMPARE(h.value("tot_igstamt").toDouble(), t.igst);
        QCOMPARE(h.value("freight_igst").toDouble(), 28.0);
        QCOMPARE(h.value("add_by").toString(), QStringLiteral("STORES"));
        QVERIFY(h.value("mod_by").isNull());
        QCOMPARE(t.totalQty, 55.0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT LPRate FROM PurDPlnt WHERE Sr = 3")).toDouble(),
                 roundQty(10 + roundQty(100.0 / 55) + roundQty(25.0 / 55)));
        QCOMPARE(db.scalar(QStringLiteral("SELECT Gross_Amt FROM PurDPlnt WHERE Sr = 1")).toDouble(), 123.45);

        // The same batch on a second note is a lot of its own; a PM note has its own series.
        GoodsReceipt second2 = note({line(QStringLiteral("RM0001"), QStringLiteral("B1"), 7)});
        TRY_DB(store.save(second2));
        QCOMPARE(inStc(db, QStringLiteral("RM0001"), QStringLiteral("B1"), 2), 7.0);
        QCOMPARE(inStc(db, QStringLiteral("RM0001"), QStringLiteral("B1"), 1), 10.0);
        GoodsReceipt pm = note({line(QStringLiteral("PM0001"), QStringLiteral("C1"), 100)}, QStringLiteral("PH"),
                               QStringLiteral("PM"));
        pm.lines[0].arNo = untestedArNo(QStringLiteral("PM"));
        pm.lines[0].exp = QStringLiteral("00/0000"); // a manufacturing month but no expiry
        TRY_DB(QCOMPARE(store.save(pm), 1));
        const QVariantMap pmLot = db.row(QStringLiteral("SELECT * FROM plntstock WHERE Batch = 'C1'"));
        QCOMPARE(pmLot.value("exp").toString(), QStringLiteral("00/0000"));
        QVERIFY(pmLot.value("expiry").isNull());
        QCOMPARE(pmLot.value("mfgdt").toDate(), QDate(2024, 1, 1));

        // Loading reads back what was saved, per bill type.
        std::optional<GoodsReceipt> back;
        TRY_DB(back = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1));
        QVERIFY(back);
        QCOMPARE(back->lines.size(), 4);
        QCOMPARE(back->lines[1].qty, 15.0);
        QCOMPARE(back->lines[1].partyCode, 2);
        QCOMPARE(back->lines[2].mfg, QStringLiteral("00/0000"));
        QCOMPARE(back->lines[0].itemName, QStringLiteral("CITRIC ACID"));
        QCOMPARE(back->lines[0].arDate, kDay);
        QCOMPARE(back->lines[0].sampleDate, db.serverNow().date());
        QCOMPARE(back->billDate, kDay.addDays(-2));
        QVERIFY(!back->exciseBillDate.isValid());
        QCOMPARE(back->totals.net, t.net);
        QCOMPARE(back->totals.roundOff, t.roundOff);
        QCOMPARE(back->freightType, FreightType::Paid);
        QVERIFY(!store.isLocked(*back));
        TRY_DB(back = store.load(QStringLiteral("PH"), QStringLiteral("PM"), 1));
        QCOMPARE(back->lines.size(), 1);
        QCOMPARE(back->lines[0].itemCode, QStringLiteral("PM0001"));
        QCOMPARE(back->lines[0].exp, QStringLiteral("00/0000"));
        TRY_DB(QVERIFY(!store.load(QStringLiteral("PH"), QStringLiteral("RM"), 3)));
        TRY_DB(QVERIFY(!store.load(QStringLiteral("EX"), QStringLiteral("RM"), 1)));
        TRY_DB(QVERIFY(!ReceiptStore(db, QStringLiteral("P02"), kYear, QString()).load(QStringLiteral("PH"), QStringLiteral("RM"), 1)));
    }

    // A modification keeps the sample date of every line, also of a line without sample number; a
    // stored line of quantity 0 is carried as it is, while a line added or edited is still checked.
    void modificationKeepsStoredLines_data() { addBackendRows(); }
    void modificationKeepsStoredLines()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReceiptStore store = c.store();
        Db& db = c.db();
        GoodsReceipt n = twoLines();
        n.lines[1].sampleDate = kDay.addDays(-1); // entered the day before the save
        TRY_DB(store.save(n));
        QCOMPARE(db.scalar(QStringLiteral("SELECT smpdt FROM PurDPlnt WHERE Sr = 2")).toDate(), kDay.addDays(-1));
        // An older note: its second line was stored with quantity 0.
        TRY_DB(db.exec(QStringLiteral("UPDATE PurDPlnt SET Qty = 0, DQty = 0 WHERE Sr = 2")));
        TRY_DB(db.exec(QStringLiteral("UPDATE plntstock SET InStc = 0 WHERE Batch = 'L1'")));
        TRY_DB(db.exec(QStringLiteral("UPDATE PurDPlnt SET smpdt = ? WHERE Sr = 1"), {kDay.addDays(-3)}));

        std::optional<GoodsReceipt> loaded;
        TRY_DB(loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1));
        QVERIFY(loaded);
        QCOMPARE(loaded->lines[1].qty, 0.0);
        GoodsReceipt changed = *loaded;
        changed.lines[0].qty = 12;
        changed.remark = QStringLiteral("corrected");
        TRY_DB(store.save(changed, modifyLeave()));
        QCOMPARE(db.scalar(QStringLiteral("SELECT Qty FROM PurDPlnt WHERE Sr = 2")).toDouble(), 0.0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT smpdt FROM PurDPlnt WHERE Sr = 1")).toDate(), kDay.addDays(-3));
        QCOMPARE(db.scalar(QStringLiteral("SELECT smpdt FROM PurDPlnt WHERE Sr = 2")).toDate(), kDay.addDays(-1));
        QCOMPARE(inStc(db, QStringLiteral("RM0001"), QStringLiteral("B1"), 1), 12.0);

        // Lines the user edits or adds with quantity 0 are refused, and nothing changes.
        const QStringList before = everything(db);
        TRY_DB(loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1));
        GoodsReceipt edited = *loaded;
        edited.lines[0].qty = 0;
        GoodsReceipt added = *loaded;
        added.lines.append(line(QStringLiteral("RM0002"), QStringLiteral("L2"), 0));
        GoodsReceipt twice = *loaded; // a second zero line beside the stored one is a line added
        twice.lines.append(loaded->lines[1]);
        for (GoodsReceipt* attempt : {&edited, &added, &twice}) {
            try {
                store.save(*attempt, modifyLeave());
                QFAIL("a line of quantity 0 was saved");
            } catch (const DbError& e) {
                // The second line of the stored line's lot is refused as such.
                if (attempt == &twice)
                    QVERIFY2(e.message().startsWith(QStringLiteral("Lines 2 and 3 are one stock lot")), qPrintable(e.message()));
                else
                    QCOMPARE(e.message(), QStringLiteral("Qty should not be zero"));
            }
            QCOMPARE(everything(db), before);
        }
        // A new note is held to the checks on every line.
        GoodsReceipt fresh = note({loaded->lines[1]});
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(fresh));
    }

    // Rewriting a note leaves the lots exactly as saving its new lines afresh would.
    void modifyEqualsFreshSave_data() { addBackendRows(); }
    void modifyEqualsFreshSave()
    {
        QFETCH(QString, backend);
        Catalog modified(backend), fresh(backend);
        ReceiptStore store = modified.store();
        const QList<ReceiptLine> before{line(QStringLiteral("RM0001"), QStringLiteral("B1"), 10),
                                        line(QStringLiteral("RM0001"), QStringLiteral("B5"), 5),
                                        line(QStringLiteral("RM0002"), QStringLiteral("L1"), 20),
                                        line(QStringLiteral("RM0002"), QStringLiteral("GONE"), 4)};
        // Another note's lot of the same batch must not move.
        GoodsReceipt other = note({line(QStringLiteral("RM0001"), QStringLiteral("B1"), 3)}, QStringLiteral("PH"));
        GoodsReceipt n = note(before);
        TRY_DB(store.save(n));
        TRY_DB(store.save(other));

        std::optional<GoodsReceipt> loaded;
        TRY_DB(loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1));
        QVERIFY(loaded);
        GoodsReceipt changed = *loaded;
        changed.lines[0].qty = 12.5;                        // quantity changed
        changed.lines[2].batch = QStringLiteral("L2");      // batch corrected
        changed.lines.removeAt(3);                          // line removed
        changed.lines.append(line(QStringLiteral("RM0003"), QStringLiteral("N1"), 8)); // line added
        changed.freight = 40;
        changed.remark = QStringLiteral("corrected");
        TRY_DB(store.save(changed, modifyLeave()));
        QCOMPARE(changed.number, 1);

        ReceiptStore freshStore = fresh.store();
        GoodsReceipt again = note(changed.lines);
        again.freight = 40;
        TRY_DB(freshStore.save(again));
        GoodsReceipt otherAgain = note(other.lines);
        TRY_DB(freshStore.save(otherAgain));
        QCOMPARE(lots(modified.db()), lots(fresh.db()));
        QCOMPARE(inStc(modified.db(), QStringLiteral("RM0001"), QStringLiteral("B1"), 1), 12.5);
        QCOMPARE(inStc(modified.db(), QStringLiteral("RM0002"), QStringLiteral("GONE"), 1), -1.0);
        QCOMPARE(count(modified.db(), QStringLiteral("invref")), 5);

        const QVariantMap h = modified.db().row(QStringLiteral("SELECT * FROM PurMPlnt WHERE VRNo = 1"));
        QCOMPARE(h.value("mod_by").toString(), QStringLiteral("STORES"));
        QCOMPARE(h.value("add_by").toString(), QStringLiteral("STORES"));
        QCOMPARE(h.value("msg").toString(), QStringLiteral("corrected"));
        QCOMPARE(h.value("net_amt").toDouble(), again.totals.net);

        // A modification with nothing changed moves nothing.
        const QStringList stock = lots(modified.db());
        GoodsReceipt same = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        TRY_DB(store.save(same, modifyLeave()));
        QCOMPARE(lots(modified.db()), stock);
    }

    // Lines of materials de-activated since the save are loaded and kept by a modification.
    void deactivatedMaterialKept_data() { addBackendRows(); }
    void deactivatedMaterialKept()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReceiptStore store = c.store();
        GoodsReceipt n = twoLines();
        TRY_DB(store.save(n));
        TRY_DB(c.db().exec(QStringLiteral("UPDATE MstItem SET DAct = 1 WHERE ItmCD = 'RM0002'")));

        GoodsReceipt loaded = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        QCOMPARE(loaded.lines.size(), 2);
        QVERIFY(!loaded.lines[0].itemInactive);
        QVERIFY(loaded.lines[1].itemInactive);
        loaded.lines[0].qty = 11;
        TRY_DB(store.save(loaded, modifyLeave()));
        QCOMPARE(count(c.db(), QStringLiteral("PurDPlnt")), 2);
        QCOMPARE(inStc(c.db(), QStringLiteral("RM0002"), QStringLiteral("L1"), 1), 20.0);
        QCOMPARE(inStc(c.db(), QStringLiteral("RM0001"), QStringLiteral("B1"), 1), 11.0);
    }

    // A statement failing anywhere in a save, new or modification, leaves the catalog as it was.
    void failureLeavesNothing_data() { addBackendRows(); }
    void failureLeavesNothing()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReceiptStore store = c.store();
        Db& db = c.db();
        GoodsReceipt first = twoLines();
        TRY_DB(store.save(first));
        TRY_DB(refuseBatchFail(db));
        const QStringList before = everything(db);

        // New note: the third line's lot is refused after two lines and their lots were written.
        GoodsReceipt bad = note({line(QStringLiteral("RM0001"), QStringLiteral("B7"), 1),
                                 line(QStringLiteral("RM0002"), QStringLiteral("B8"), 2),
                                 line(QStringLiteral("RM0002"), QStringLiteral("FAIL"), 3)});
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(bad));
        QCOMPARE(bad.number, 0);
        QCOMPARE(everything(db), before);

        // Modification: the header is updated and the old lines withdrawn before the refused lot.
        GoodsReceipt loaded = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        loaded.lines[1].batch = QStringLiteral("FAIL");
        loaded.remark = QStringLiteral("changed");
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(loaded, modifyLeave()));
        QCOMPARE(everything(db), before);

        // A stored line whose lot has gone cannot be taken back: refused with a message, nothing written.
        TRY_DB(db.exec(QStringLiteral("DELETE FROM plntstock WHERE Batch = 'L1'")));
        const QStringList withoutLot = everything(db);
        GoodsReceipt again = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        try {
            store.save(again, modifyLeave());
            QFAIL("a line whose lot is missing was rewritten");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("no longer in the catalog")), qPrintable(e.message()));
        }
        QCOMPARE(everything(db), withoutLot);
    }

    // Notes that may not be rewritten: a locked line, another voucher date, a number never saved, no
    // leave from Modify.
    void modificationRefused_data() { addBackendRows(); }
    void modificationRefused()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReceiptStore store = c.store();
        Db& db = c.db();
        GoodsReceipt n = twoLines();
        TRY_DB(store.save(n));
        const QStringList before = everything(db);

        GoodsReceipt loaded = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        GoodsReceipt redated = loaded;
        redated.voucherDate = kDay.addDays(1);
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(redated, modifyLeave()));
        GoodsReceipt missing = loaded;
        missing.number = 9;
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(missing, modifyLeave()));
        QCOMPARE(everything(db), before);

        // Without the leave Modify gives the store's user: no leave, another user's, one for another
        // family of documents, or none for lack of a logged-in user.
        logInUser(QStringLiteral("CLERK"), QStringLiteral("ADMIN"));
        const ModifyGrant otherUser = PassEntry::grant(nullptr, kReceiptModifyTag);
        session().userName = QStringLiteral("stores"); // the case of the name does not matter
        const ModifyGrant otherFamily = PassEntry::grant(nullptr, QStringLiteral("TR"));
        QVERIFY(PassEntry::grant(nullptr, kReceiptModifyTag).allows(QStringLiteral("STORES"), kReceiptModifyTag));
        session().userName.clear();
        const ModifyGrant nobody = PassEntry::grant(nullptr, kReceiptModifyTag);
        QVERIFY(otherUser.granted() && otherFamily.granted() && !nobody.granted());
        for (const ModifyGrant& leave : {ModifyGrant(), otherUser, otherFamily, nobody}) {
            try {
                GoodsReceipt attempt = loaded;
                attempt.lines[0].qty = 99;
                store.save(attempt, leave);
                QFAIL(qPrintable(QStringLiteral("rewritten with the leave of '%1' for '%2'").arg(leave.user(), leave.tag())));
            } catch (const DbError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("only after Modify")), qPrintable(e.message()));
            }
            QCOMPARE(everything(db), before);
        }

        // A test request locks the second line after the note was loaded on another workstation.
        TRY_DB(db.exec(QStringLiteral("UPDATE PurDPlnt SET altlock = 1 WHERE Sr = 2")));
        const QStringList locked = everything(db);
        loaded.lines[0].qty = 1;
        try {
            store.save(loaded, modifyLeave());
            QFAIL("a note with a locked line was rewritten");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), QStringLiteral("It's used for Test/ Issued! You may not alter it."));
        }
        QCOMPARE(everything(db), locked);
        QVERIFY(store.isLocked(*store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1)));
    }

    // Key texts with blanks around them (and in lower case where the screen upper-cases) are stored as
    // the screen gives them, so the note is modified cleanly; a note whose lines were stored with such
    // blanks before is modified too, its lines taken back from the lots they named.
    void keyTextsWithOuterBlanks_data() { addBackendRows(); }
    void keyTextsWithOuterBlanks()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReceiptStore store = c.store();
        Db& db = c.db();
        ReceiptLine blanks = line(QStringLiteral(" rm0001 "), QStringLiteral(" b1 "), 10);
        blanks.mfg = QStringLiteral(" 01/2024");
        blanks.exp = QStringLiteral("12/2026 ");
        blanks.arNo = QStringLiteral(" RM/0 ");
        GoodsReceipt n = note({blanks, line(QStringLiteral("RM0002"), QStringLiteral("L1"), 20)}, QStringLiteral(" PH "),
                              QStringLiteral("RM "));
        n.supplier = QStringLiteral(" 0000001 ");
        TRY_DB(store.save(n));
        QCOMPARE(n.lines[0].itemCode, QStringLiteral("RM0001"));
        QCOMPARE(inStc(db, QStringLiteral("RM0001"), QStringLiteral("B1"), 1), 10.0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE Mfg = '01/2024' AND Exp = '12/2026' "
                                          "AND ARNo = 'RM/0'")).toInt(), 2);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM invref WHERE Accode = '0000001' AND DivCD = 'PH'")).toInt(), 2);

        std::optional<GoodsReceipt> loaded;
        TRY_DB(loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1));
        QVERIFY(loaded);
        loaded->lines[0].qty = 12;
        loaded->lines[0].batch = QStringLiteral(" b1 ");
        loaded->lines[0].exp = QStringLiteral(" 12/2026");
        TRY_DB(store.save(*loaded, modifyLeave()));
        QCOMPARE(inStc(db, QStringLiteral("RM0001"), QStringLiteral("B1"), 1), 12.0);
        QCOMPARE(count(db, QStringLiteral("plntstock")), 2);

        // As an earlier build stored such a line: the blanks in the line and in its lot.
        TRY_DB(db.exec(QStringLiteral("UPDATE PurDPlnt SET ItmCD = ' RM0001', Batch = ' B1 ', ARNo = 'RM/0 ' WHERE Sr = 1")));
        TRY_DB(db.exec(QStringLiteral("UPDATE plntstock SET ItmCD = ' RM0001', Batch = ' B1 ', ARNo = 'RM/0 ' "
                                      "WHERE Batch = 'B1'")));
        TRY_DB(loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1));
        loaded->lines[0].qty = 7;
        TRY_DB(store.save(*loaded, modifyLeave()));
        QCOMPARE(inStc(db, QStringLiteral("RM0001"), QStringLiteral("B1"), 1), 7.0);
        QCOMPARE(count(db, QStringLiteral("plntstock")), 2); // the old lot, emptied, is gone
        QCOMPARE(inStc(db, QStringLiteral("RM0002"), QStringLiteral("L1"), 1), 20.0);
    }

    // Figures that are not numbers, and negative quantities, are refused by name before anything is
    // written, in a new note and in a modification; the other charges may be negative.
    void figuresThatAreNotNumbersRefused_data() { addBackendRows(); }
    void figuresThatAreNotNumbersRefused()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReceiptStore store = c.store();
        Db& db = c.db();
        GoodsReceipt saved = twoLines();
        TRY_DB(store.save(saved));
        const QStringList before = everything(db);
        GoodsReceipt loaded;
        TRY_DB(loaded = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1));

        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        using Change = std::function<void(GoodsReceipt&)>;
        const QList<std::tuple<const char*, Change, QString>> cases{
            {"NaN rate", [&](GoodsReceipt& n) { n.lines[1].rate = nan; }, "Line 2: Rate is not a valid number."},
            {"NaN quantity", [&](GoodsReceipt& n) { n.lines[1].qty = nan; }, "Line 2: Rec.Qty is not a valid number."},
            {"infinite quantity", [&](GoodsReceipt& n) { n.lines[1].qty = inf; }, "Line 2: Rec.Qty is not a valid number."},
            {"minus infinite quantity", [&](GoodsReceipt& n) { n.lines[0].qty = -inf; },
             "Line 1: Rec.Qty is not a valid number."},
            {"infinite document quantity", [&](GoodsReceipt& n) { n.lines[0].docQty = inf; },
             "Line 1: Doc.Qty is not a valid number."},
            {"NaN GST rate", [&](GoodsReceipt& n) { n.lines[1].gst.igst = nan; }, "Line 2: IGST is not a valid number."},
            {"NaN assay", [&](GoodsReceipt& n) { n.lines[0].assay = nan; }, "Line 1: Assay is not a valid number."},
            {"infinite freight", [&](GoodsReceipt& n) { n.freight = inf; },
             "Freight + Insurance + Other Charges is not a valid number."},
            {"NaN other charges", [&](GoodsReceipt& n) { n.other = nan; }, "Other +/- is not a valid number."},
            {"negative quantity", [&](GoodsReceipt& n) { n.lines[1].qty = -5; }, "Qty should not be negative"},
            {"negative document quantity", [&](GoodsReceipt& n) { n.lines[0].docQty = -1; },
             "Doc.Qty should not be negative"},
        };
        for (const auto& [name, change, message] : cases) {
            for (const bool modify : {false, true}) {
                GoodsReceipt attempt = modify ? loaded : twoLines();
                change(attempt);
                try {
                    store.save(attempt, modify ? modifyLeave() : ModifyGrant());
                    QFAIL(qPrintable(QStringLiteral("%1 was saved").arg(QLatin1String(name))));
                } catch (const DbError& e) {
                    QVERIFY2(e.message() == message, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), e.message())));
                }
                QVERIFY2(everything(db) == before, name);
            }
        }

        GoodsReceipt rebate = twoLines();
        rebate.other = -25;
        TRY_DB(store.save(rebate));
        QCOMPARE(db.scalar(QStringLiteral("SELECT OthPM_Amt FROM PurMPlnt WHERE VRNo = 2")).toDouble(), -25.0);
    }

    // Workstations saving at once: every note gets its own number and every line reaches its lot.
    // Notes of two divisions with the same number and date share lots (the lot key has no division),
    // so the lot rows are raced for as well.
    void concurrentSaves_data() { addBackendRows(); }
    void concurrentSaves()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        constexpr int perWorkstation = 8;
        QStringList failures;
        QMutex lock;
        QMap<QString, QList<int>> numbers;
        auto workstation = [&](const QString& division) {
            try {
                auto db = Db::openCatalog(c.cat.server(), c.cat.name());
                ReceiptStore store(*db, kSite, kYear, division);
                for (int i = 0; i < perWorkstation; ++i) {
                    GoodsReceipt n = note({line(QStringLiteral("RM0001"), QStringLiteral("B1"), 1.5),
                                           line(QStringLiteral("RM0001"), QStringLiteral("B2"), 2.25)},
                                          division);
                    store.save(n);
                    QMutexLocker l(&lock);
                    numbers[division] << n.number;
                }
            } catch (const DbError& e) {
                QMutexLocker l(&lock);
                failures << e.message();
            }
        };
        QList<QThread*> threads;
        for (const QString& div : {QStringLiteral("PH"), QStringLiteral("PH"), QStringLiteral("EX"), QStringLiteral("EX")})
            threads << QThread::create(workstation, div);
        for (QThread* t : threads)
            t->start();
        for (QThread* t : threads) {
            QVERIFY(t->wait(180000));
            delete t;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        for (const QString& div : {QStringLiteral("PH"), QStringLiteral("EX")}) {
            QList<int> got = numbers.value(div);
            std::sort(got.begin(), got.end());
            QList<int> want;
            for (int i = 1; i <= 2 * perWorkstation; ++i)
                want << i;
            QCOMPARE(got, want);
        }
        // Lot n of each batch holds its line of note n of each division.
        Db& db = c.db();
        QCOMPARE(count(db, QStringLiteral("plntstock")), 4 * perWorkstation);
        for (int no = 1; no <= 2 * perWorkstation; ++no) {
            QCOMPARE(inStc(db, QStringLiteral("RM0001"), QStringLiteral("B1"), no), 3.0);
            QCOMPARE(inStc(db, QStringLiteral("RM0001"), QStringLiteral("B2"), no), 4.5);
        }
    }

    // Notes before GST: the typed taxes, no reference rows, an untested line's A.R. date of 1901 in its
    // lot's key and no sample date; an own material's line booked into the closing stock as well, and a
    // modification taking back what each line recorded, whatever the master says by then.
    void preGstOwnMaterial_data() { addBackendRows(); }
    void preGstOwnMaterial()
    {
        QFETCH(QString, backend);
        Catalog modified(backend), fresh(backend);
        ReceiptStore store = modified.store();
        Db& db = modified.db();
        const QDate untested(1901, 1, 1);
        // One line per lot: the own lots N1, N2 and (added by the modification) N3.
        const auto own = [](double qty, const QString& batch = QStringLiteral("N1")) {
            ReceiptLine l = line(QStringLiteral("RM0003"), batch, qty);
            l.arNo = QStringLiteral("AR/24/7");
            l.ownMaterial = true;
            return l;
        };
        const auto preGst = [&](const QList<ReceiptLine>& lines) {
            GoodsReceipt n = note(lines);
            n.preGst = true;
            n.taxes = {80, 1.60, 0.80, 21.64, 0};
            n.freight = 50;
            n.other = 0;
            return n;
        };
        ReceiptLine bought = line(QStringLiteral("RM0001"), QStringLiteral("B1"), 5);
        bought.arDate = untested;
        bought.gst = {9, 9, 0}; // not a thing before GST: dropped
        GoodsReceipt n = preGst({own(10), bought, own(4, QStringLiteral("N2"))});
        TRY_DB(QCOMPARE(store.save(n), 1));

        const auto lot = [&](Db& d, const QString& batch) {
            return d.row(QStringLiteral("SELECT InStc, ClStc, ARDt, Rate, grrate FROM plntstock WHERE Batch = ?"), {batch});
        };
        QVariantMap ownLot = lot(db, QStringLiteral("N1"));
        QCOMPARE(ownLot.value("instc").toDouble(), 10.0);
        QCOMPARE(ownLot.value("clstc").toDouble(), 10.0);
        QCOMPARE(lot(db, QStringLiteral("N2")).value("clstc").toDouble(), 4.0);
        const QVariantMap boughtLot = lot(db, QStringLiteral("B1"));
        QCOMPARE(boughtLot.value("instc").toDouble(), 5.0);
        QCOMPARE(boughtLot.value("clstc").toDouble(), 0.0);
        QCOMPARE(boughtLot.value("ardt").toDate(), untested);
        QCOMPARE(boughtLot.value("rate").toDouble(), 10.0); // the invoice rate: no charges spread
        QCOMPARE(count(db, QStringLiteral("invref")), 0);
        QVERIFY(db.scalar(QStringLiteral("SELECT smpdt FROM PurDPlnt WHERE Sr = 2")).isNull());
        QCOMPARE(db.scalar(QStringLiteral("SELECT ClQty FROM PurDPlnt WHERE Sr = 3")).toDouble(), 4.0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT ClQty FROM PurDPlnt WHERE Sr = 2")).toDouble(), 0.0);
        const QVariantMap h = db.row(QStringLiteral("SELECT * FROM PurMPlnt"));
        QCOMPARE(h.value("pregst").toInt(), 1);
        QCOMPARE(h.value("tot_excr").toDouble(), 80.0);
        QCOMPARE(h.value("tot_cstamt").toDouble(), 21.64);
        QCOMPARE(h.value("tot_igstamt").toDouble(), 0.0);
        QCOMPARE(h.value("tot_grossamt").toDouble(), 190.0);
        QCOMPARE(h.value("net_amt").toDouble(), 344.0); // 190 + 104.04 + 50 paid, rounded
        QCOMPARE(n.totals.roundOff, -0.04);

        std::optional<GoodsReceipt> loaded;
        TRY_DB(loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1));
        QVERIFY(loaded && loaded->preGst);
        QCOMPARE(loaded->taxes.otherEducationCess, 0.80);
        QCOMPARE(loaded->totals.net, 344.0);
        QVERIFY(loaded->lines[0].ownMaterial);
        QCOMPARE(loaded->lines[2].closingQty, 4.0);
        QVERIFY(!loaded->lines[1].sampleDate.isValid());

        // The master no longer calls the material own: the modification still takes back what the
        // lines booked, and leaves the lots as a fresh save of the new lines would.
        TRY_DB(db.exec(QStringLiteral("UPDATE MstItem SET OMat = 0 WHERE ItmCD = 'RM0003'")));
        GoodsReceipt changed = *loaded;
        changed.lines[0].qty = 12;
        changed.lines.removeAt(2);
        changed.lines.append(own(3, QStringLiteral("N3")));
        TRY_DB(store.save(changed, modifyLeave()));
        ownLot = lot(db, QStringLiteral("N1"));
        QCOMPARE(ownLot.value("instc").toDouble(), 12.0);
        QCOMPARE(ownLot.value("clstc").toDouble(), 12.0);
        QVERIFY(lot(db, QStringLiteral("N2")).isEmpty()); // the removed line's lot went with it
        QCOMPARE(lot(db, QStringLiteral("N3")).value("clstc").toDouble(), 3.0);
        GoodsReceipt again = preGst(changed.lines);
        TRY_DB(fresh.store().save(again));
        QCOMPARE(lots(db), lots(fresh.db()));
        QCOMPARE(count(db, QStringLiteral("invref")), 0);
        // The stock movements count what the lines booked: the recalculation leaves the lot as it is.
        const LotKey ownKey{kSite, QStringLiteral("RM0003"), 7, QStringLiteral("N1"), QStringLiteral("12/2026"),
                            QStringLiteral("01/2024"), 1, kDay, QStringLiteral("AR/24/7"), kDay};
        double moved = 0;
        TRY_DB(moved = sumMovements(db, PlntStk_UpDt(QStringLiteral("RM0003")), lotWhere(), lotParams(ownKey)));
        QCOMPARE(moved, 12.0);
        TRY_DB(RecalcLotStock(db, kSite, QStringLiteral("RM0003")));
        QCOMPARE(lot(db, QStringLiteral("N1")).value("clstc").toDouble(), 12.0);

        // Own stock issued since the receipt cannot be taken back: the modification is refused whole.
        TRY_DB(db.exec(QStringLiteral("UPDATE plntstock SET ClStc = 2 WHERE Batch = 'N1'")));
        const QStringList issued = everything(db);
        GoodsReceipt dropOwn = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        dropOwn.lines.removeAt(0);
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(dropOwn, modifyLeave()));
        QCOMPARE(everything(db), issued);
    }

    // Each kind of note is modified only as its own kind; the refusal names the screen to use.
    void kindsModifiedApart_data() { addBackendRows(); }
    void kindsModifiedApart()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        ReceiptStore store = c.store();
        Db& db = c.db();
        GoodsReceipt gst = twoLines();
        TRY_DB(store.save(gst));
        GoodsReceipt old = twoLines();
        old.preGst = true;
        old.lines[0].ownMaterial = true;
        TRY_DB(store.save(old));
        const QStringList before = everything(db);

        GoodsReceipt asPreGst = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        QVERIFY(!asPreGst.preGst);
        asPreGst.preGst = true;
        GoodsReceipt asGst = *store.load(QStringLiteral("PH"), QStringLiteral("RM"), 2);
        QVERIFY(asGst.preGst);
        asGst.preGst = false;
        const QList<std::pair<GoodsReceipt, QString>> cases{{asPreGst, kGstNoteMessage}, {asGst, kPreGstNoteMessage}};
        for (auto [attempt, message] : cases) {
            try {
                store.save(attempt, modifyLeave());
                QFAIL("a note was rewritten as the other kind");
            } catch (const DbError& e) {
                QCOMPARE(e.message(), message);
            }
            QCOMPARE(everything(db), before);
        }
    }
};

QTEST_MAIN(TstReceiptStore)
#include "tst_receipt_store.moc"
