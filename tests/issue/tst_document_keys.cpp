// A loaded document keeps its own key: each kind of document store, given a document loaded in one
// division and moved to another before its save, refuses the save and changes nothing (the other
// division's document of the same number stays as it was).
#include "BmrFixture.h"
#include "SeededCatalog.h"
#include "TestSupport.h"
#include "issue/BmrStore.h"
#include "issue/OtherNoteStore.h"
#include "issue/StockAdjustmentStore.h"
#include "receipt/ReceiptStore.h"

#include <QTest>
#include <functional>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
const QString kUser = QStringLiteral("ADMIN");
// The accounting year runs from April 2024 to March 2025, so kDay below falls inside it. A store
// opened for another year would not match documents dated and keyed here.
constexpr int kYear = 2425;
const QDate kDay(2025, 1, 15);
const QDate kRecv(2024, 6, 10);
const QString kPh = QStringLiteral("PH"), kEx = QStringLiteral("EX"), kRm = QStringLiteral("RM");

// The tables whose rows are compared before and after a refused save. A store that writes to a
// further table needs it added here, or a change there would go unnoticed.
const QStringList kTables{QStringLiteral("PurMPlnt"),   QStringLiteral("PurDPlnt"),   QStringLiteral("invref"),
                          QStringLiteral("plntstock"),  QStringLiteral("OthIMPlnt"),  QStringLiteral("OthIDPlnt"),
                          QStringLiteral("SaleMPlnt"),  QStringLiteral("SaleDPlnt"),  QStringLiteral("StockadjPlnt")};

// Only the batch varies, so the same call gives the key a lot is seeded under and the key a
// document line asks for. Changing any other part for one of the two uses would leave the lines
// without a lot.
LotKey lot(const QString& batch)
{
    return {kSite, QStringLiteral("RM0001"), 7, batch, QStringLiteral("12/2026"), QStringLiteral("01/2024"), 3, kRecv,
            QStringLiteral("RM/24/0001"), kRecv};
}

// Masters for every document kind: the supplier 0000001, the internal department D0001, the
// formula's materials and product, divisions PH and EX, and released lots L-PH and L-EX of RM0001.
struct Catalog {
    explicit Catalog(const QString& backend) : seeded(backend, QStringLiteral("keys"), QStringLiteral("ACME"), {})
    {
        Db& d = db();
        seedBmrFormula(d);
        // The divisions are replaced, not added to, so exactly PH and EX exist whatever the
        // seeding put there.
        d.execCount(QStringLiteral("DELETE FROM MstDiv"));
        d.execCount(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA'), ('EX', 'EXPORT')"));
        d.execCount(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, DAct) VALUES ('D0001', 'DINT', 'MAINTENANCE', 0)"));
        // Inserted only when code 7 is absent, because the seeding before it may already have
        // added that manufacturer.
        d.execCount(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) SELECT 7, 'OMEGA LABS' WHERE NOT EXISTS "
                                   "(SELECT 1 FROM MstOrgMfg WHERE MfgCD = 7)"));
        // 40 in each lot is well above what the documents take, 4 for an issue note and 5 for a
        // batch record, so a shortage of stock cannot be what refuses the moved save.
        addDecidedLot(d, lot(QStringLiteral("L-PH")), 40);
        addDecidedLot(d, lot(QStringLiteral("L-EX")), 40);
    }
    Db& db() { return seeded.db(); }
    SeededCatalog seeded;
};

GoodsReceipt receipt(const QString& division, const QString& batch, bool preGst)
{
    GoodsReceipt n;
    n.division = division;
    n.billType = kRm;
    n.voucherDate = kDay;
    n.supplier = QStringLiteral("0000001");
    n.preGst = preGst;
    ReceiptLine l;
    l.itemCode = QStringLiteral("RM0001");
    l.mfgCode = 7;
    l.partyCode = 1;
    l.batch = batch;
    l.mfg = QStringLiteral("01/2024");
    l.exp = QStringLiteral("12/2026");
    l.rate = 10;
    // Document and received quantity start equal at 3; receiptNumberKept later raises only the
    // received one to 4.
    l.docQty = l.qty = 3;
    l.arNo = untestedArNo(kRm);
    l.arDate = kDay;
    n.lines << l;
    return n;
}

OtherNote otherNote(const QString& division, const QString& batch)
{
    OtherNote n;
    n.division = division;
    n.voucherDate = kDay;
    n.account = QStringLiteral("D0001");
    OtherLine l;
    l.lot = lot(batch);
    l.qty = 4;
    l.rate = 2;
    l.partyCode = 1;
    n.lines << l;
    return n;
}

Bmr bmr(const QString& division, const QString& batch)
{
    Bmr b;
    b.division = division;
    b.voucherDate = kDay;
    b.productCode = QStringLiteral("FG0001");
    // The batch number carries the division, T-PH or T-EX, so the two records differ in more than
    // their key.
    b.batchNo = QStringLiteral("T-") + division;
    b.batchSize = 100;
    b.mfgMonth = QStringLiteral("01/2025");
    b.expMonth = QStringLiteral("12/2026");
    BmrLine l;
    l.stage = QStringLiteral("GRANULATION");
    l.lot = lot(batch);
    l.qty = 5;
    l.rate = 2;
    b.lines << l;
    return b;
}

// Saves document 1 of PH and of EX, loads PH's and returns the save of it moved to EX (with the
// leave Modify gives, so only the key can refuse it).
using MovedSave = std::function<void()>;
// Preparation and the save under test are split in two so that the caller can take its snapshot of
// the tables in between. The returned function holds a reference to the database, which must
// therefore outlive it.
struct Case {
    QString name;
    std::function<MovedSave(Db&)> prepare;
};

QList<Case> cases()
{
    // The outer call fixes preGst and returns the prepare function, so one body serves both
    // receipt cases. The flag is captured by value because the parameter is gone by the time
    // prepare runs.
    const auto receipts = [](bool preGst) {
        return [preGst](Db& db) -> MovedSave {
            ReceiptStore s(db, kSite, kYear, kUser);
            GoodsReceipt ph = receipt(kPh, QStringLiteral("R-PH"), preGst), ex = receipt(kEx, QStringLiteral("R-EX"), preGst);
            s.save(ph);
            s.save(ex);
            // Number 1 relies on a fresh catalog and on each division counting its own series: PH
            // and EX both get a note 1, so the move to EX lands on a number already taken there.
            GoodsReceipt moved = *s.load(kPh, kRm, 1);
            moved.division = kEx;
            // The moved note is copied in, and the lambda is mutable because save writes back into
            // the document it is given. It opens a new store since s ends with this function.
            return [&db, moved]() mutable {
                ReceiptStore(db, kSite, kYear, kUser).save(moved, adminLeave(kUser, kReceiptModifyTag));
            };
        };
    };
    return {
        {QStringLiteral("goods receipt note"), receipts(false)},
        {QStringLiteral("goods receipt note before GST"), receipts(true)},
        {QStringLiteral("other issue note"),
         [](Db& db) -> MovedSave {
             OtherNoteStore s(db, kSite, kYear, kUser, OtherKind::Issue);
             OtherNote ph = otherNote(kPh, QStringLiteral("L-PH")), ex = otherNote(kEx, QStringLiteral("L-EX"));
             s.save(ph);
             s.save(ex);
             // The note never sets a bill type, so loading it under RM depends on RM being the
             // default of a new note. The batch record and the write-off below rely on the same.
             OtherNote moved = *s.load(kPh, kRm, 1);
             moved.division = kEx;
             return [&db, moved]() mutable {
                 OtherNoteStore(db, kSite, kYear, kUser, OtherKind::Issue).save(moved, adminLeave(kUser, kOtherModifyTag));
             };
         }},
        {QStringLiteral("batch manufacturing record"),
         [](Db& db) -> MovedSave {
             BmrStore s(db, kSite, kYear, kUser);
             Bmr ph = bmr(kPh, QStringLiteral("L-PH")), ex = bmr(kEx, QStringLiteral("L-EX"));
             s.save(ph);
             s.save(ex);
             Bmr moved = *s.load(kPh, kRm, 1);
             moved.division = kEx;
             return [&db, moved]() mutable { BmrStore(db, kSite, kYear, kUser).save(moved, adminLeave(kUser, kBmrModifyTag)); };
         }},
        {QStringLiteral("stock write-off"),
         [](Db& db) -> MovedSave {
             StockAdjustmentStore s(db, kSite, kYear, kUser);
             // Each division writes off its own lot, PH first and then EX, and each becomes number
             // 1 of its series.
             for (const auto& [division, batch] : {std::pair{kPh, QStringLiteral("L-PH")}, std::pair{kEx, QStringLiteral("L-EX")}}) {
                 StockAdjustment v;
                 v.division = division;
                 v.voucherDate = kDay;
                 v.lot = lot(batch);
                 s.save(v);
             }
             StockAdjustment moved = *s.load(kPh, kRm, 1);
             moved.division = kEx;
             return [&db, moved]() mutable { StockAdjustmentStore(db, kSite, kYear, kUser).save(moved); };
         }},
    };
}

} // namespace

class TstDocumentKeys : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void movedToAnotherDivisionRefused_data() { addBackendRows(); }
    void movedToAnotherDivisionRefused()
    {
        QFETCH(QString, backend);
        for (const Case& c : cases()) {
            // A new catalog for each case, so numbering starts at 1 again and the lots are full.
            // It is declared before save, so the reference held by that function stays valid until
            // the end of the round.
            Catalog cat(backend);
            Db& db = cat.db();
            MovedSave save;
            try {
                save = c.prepare(db);
            } catch (const DbError& e) {
                QFAIL(qPrintable(c.name + QStringLiteral(": ") + e.message()));
            }
            // Taken after both documents are stored and before the moved save, so any difference
            // found later comes from that save alone.
            const QStringList before = tableRows(db, kTables);
            try {
                save();
                // QFAIL records the failure and returns from the test, so the catch below sees
                // only what the store threw.
                QFAIL(qPrintable(c.name + QStringLiteral(": saved under another division")));
            } catch (const DbError& e) {
                // The wording differs between stores, so only the presence of a message is
                // checked; the table comparison proves that nothing was written.
                QVERIFY2(!e.message().isEmpty(), qPrintable(c.name));
            }
            QVERIFY2(tableRows(db, kTables) == before, qPrintable(c.name + QStringLiteral(": the catalog changed")));
        }
    }

    // A receipt note keeps its number too: one never loaded, or given another number after its load,
    // is not written over the stored note of that number.
    void receiptNumberKept_data() { addBackendRows(); }
    void receiptNumberKept()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        Db& db = cat.db();
        ReceiptStore s(db, kSite, kYear, kUser);
        GoodsReceipt first = receipt(kPh, QStringLiteral("R-1"), false), second = receipt(kPh, QStringLiteral("R-2"), false);
        TRY_DB(s.save(first));
        TRY_DB(s.save(second));
        // Saving a new note also fills in its loaded key, so the object can be saved again as note
        // 1 without a fresh load.
        QCOMPARE(first.loaded, (VoucherKey{kPh, kRm, 1, kYear}));
        const QStringList before = tableRows(db, kTables);
        // Every attempt below carries this leave, so a refusal cannot be put down to a missing
        // one.
        const ModifyGrant leave = adminLeave(kUser, kReceiptModifyTag);

        GoodsReceipt renumbered = *s.load(kPh, kRm, 1);
        // The loaded key still says 1 while the number says 2, which is the stored note of batch
        // R-2.
        renumbered.number = 2;
        QVERIFY_THROWS_EXCEPTION(DbError, s.save(renumbered, leave));
        GoodsReceipt stray = receipt(kPh, QStringLiteral("R-9"), false);
        // This note has a number but was never loaded, so it has no key to show that it is the
        // stored note 2.
        stray.number = 2;
        QVERIFY_THROWS_EXCEPTION(DbError, s.save(stray, leave));
        // The same note from another year's store.
        GoodsReceipt otherYear = *s.load(kPh, kRm, 1);
        // The number, division and bill type all match; only the year differs, 2425 in the loaded
        // key against 2526 in the store.
        QVERIFY_THROWS_EXCEPTION(DbError, ReceiptStore(db, kSite, 2526, kUser).save(otherYear, leave));
        // One comparison covers all three refusals, as none of them may leave a trace.
        QCOMPARE(tableRows(db, kTables), before);

        // Loaded and saved under its own key, it is rewritten.
        GoodsReceipt same = *s.load(kPh, kRm, 1);
        same.lines[0].qty = 4;
        TRY_DB(s.save(same, leave));
        // Batch R-1 occurs on the first note only, so the query finds its single line, raised from
        // 3 to 4.
        QCOMPARE(db.scalar(QStringLiteral("SELECT Qty FROM PurDPlnt WHERE Batch = 'R-1'")).toDouble(), 4.0);
    }
};

QTEST_MAIN(TstDocumentKeys)
#include "tst_document_keys.moc"
