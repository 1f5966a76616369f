// Figures, months and texts across the stores: what cannot be stored so that it reads back the same
// on both back ends is refused with a message and writes nothing; what is taken comes back exactly.
#include "QcFixture.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "issue/BmrStore.h"
#include "issue/OtherNoteStore.h"
#include "masters/BatchFormula.h"
#include "masters/Material.h"
#include "masters/OpeningStock.h"
#include "masters/PartyStore.h"
#include "receipt/ReceiptStore.h"

#include <QtTest>
#include <functional>
#include <limits>

using namespace tarex;
using namespace tarex::test;

namespace {

// The user and the day that the helpers below put into the stores and notes. Both lie within the
// year the fixture works in, so a refusal in a case comes from the value it spoils and not from
// the voucher's date.
const QString kUser = QStringLiteral("STORES");
const QDate kDay(2024, 4, 10);
// NaN compares false with every number, so a check written as "less than zero" or "more than the
// limit" lets it pass. That is why the cases try it apart from the negative and the too large
// values.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One new catalog with one lot in it, for one row of a test. The order of the members matters:
// road works on the connection that cat owns, so cat must be built first and destroyed last.
struct Fixture {
    ScratchCatalog cat;
    StockRoad road;
    // The comma expression builds the schema and then yields the connection for StockRoad. Without
    // that order the road would be given a catalog that has no tables yet.
    explicit Fixture(const QString& backend)
        : cat(backend, QStringLiteral("fig")), road((CatalogSchema::build(cat.db()), cat.db()))
    {
        // The 40 opened here is the balance the later figures start from: a batch record takes 10
        // of it, so a test that changes either number must change the expected closing too.
        road.opening(QStringLiteral("OB1"), 40, QStringLiteral("RM/230099"), QDate(2024, 3, 15));
    }
    Db& db() { return cat.db(); }
};

ReceiptStore receipts(Db& db) { return ReceiptStore(db, StockRoad::kSite, StockRoad::kYear, kUser); }

// A receipt note that saves as it is: one line of RM0001.
GoodsReceipt receipt()
{
    // The cases change one field of this note, so the rest of it has to pass the store's checks.
    // If a new check refuses the plain note, the receipt cases report the wrong message and
    // takenValuesComeBack fails as well.
    GoodsReceipt n;
    n.division = StockRoad::kDivision;
    n.billType = QStringLiteral("RM");
    n.voucherDate = kDay;
    n.supplier = QStringLiteral("0000001");
    n.transport = -99;
    ReceiptLine l;
    l.itemCode = QStringLiteral("RM0001");
    l.mfgCode = 5;
    l.partyCode = 1;
    l.batch = QStringLiteral("F1");
    l.mfg = QStringLiteral("01/2025");
    l.exp = QStringLiteral("12/2028");
    l.rate = 10;
    l.docQty = l.qty = 50;
    l.gst = {9, 9, 0};
    l.arNo = untestedArNo(QStringLiteral("RM"));
    l.arDate = kDay;
    n.lines << l;
    return n;
}

// A batch record of FG0001 taking 10 of lot OB1.
Bmr batchRecord(StockRoad& road)
{
    // The record carries no return: returned quantity and return date stay as BmrLine sets them,
    // and the cases fill them in where a return is what they try.
    Bmr b;
    b.division = StockRoad::kDivision;
    b.billType = QStringLiteral("RM");
    b.voucherDate = QDate(2024, 5, 10);
    b.productCode = QStringLiteral("FG0001");
    b.batchNo = QStringLiteral("FGB-1");
    b.batchSize = 100;
    b.mfgMonth = QStringLiteral("05/2024");
    b.expMonth = QStringLiteral("04/2027");
    BmrLine l;
    l.stage = QStringLiteral("GRANULATION");
    // The lot is looked up in the road of the fixture that is running, which is why this helper
    // takes the road as a parameter where receipt() needs nothing.
    l.lot = road.lot(QStringLiteral("OB1"));
    l.qty = 10;
    l.rate = 3;
    b.lines << l;
    return b;
}

// An opening stock line of RM0001 of a new lot.
OpeningLine openingLine(const QString& batch, const QString& arNo, double rate)
{
    // Batch, A.R. number and rate are left to the caller, so that each use can name a lot other
    // than the OB1 the fixture has already opened.
    OpeningLine l;
    l.itemCode = QStringLiteral("RM0001");
    l.mfgCode = 5;
    l.batch = batch;
    l.mfg = QStringLiteral("01/2025");
    l.exp = QStringLiteral("12/2028");
    l.rate = rate;
    l.opening = 5;
    l.arNo = arNo;
    l.arDate = QDate(2024, 3, 15);
    return l;
}

using Attempt = std::function<void(Fixture&)>;

// Turns a change of one field into a whole attempt: a good note is made, spoiled and saved when
// the test row runs, not when the table of cases is built.
Attempt onReceipt(const std::function<void(GoodsReceipt&)>& spoil)
{
    // The change is captured by value because the attempt outlives this call. It is run from a
    // test column later, when the parameter it came from is gone.
    return [spoil](Fixture& f) {
        GoodsReceipt n = receipt();
        spoil(n);
        receipts(f.db()).save(n);
    };
}

Attempt onBatchRecord(const std::function<void(Bmr&)>& spoil)
{
    // The record is made inside the attempt since its lot exists only in the fixture handed over
    // here, and that fixture is made anew for each row.
    return [spoil](Fixture& f) {
        Bmr b = batchRecord(f.road);
        spoil(b);
        BmrStore(f.db(), StockRoad::kSite, StockRoad::kYear, kUser).save(b);
    };
}

Attempt onMaterial(const std::function<void(Material&)>& spoil)
{
    // Unlike the receipt, the material is loaded and then changed, so the save is an edit of a
    // record that exists. The result of load is dereferenced unchecked: RM0001 has to be in the
    // catalog once the fixture is built.
    return [spoil](Fixture& f) {
        Material m = *MaterialStore::load(f.db(), QStringLiteral("RM0001"));
        spoil(m);
        MaterialStore::save(f.db(), m, {kUser, QStringLiteral("SOFTADMIN"), true});
    };
}

Attempt onParty(double creditLimit)
{
    // D0001 has to be in the catalog, as its record is dereferenced unchecked. City, state and
    // transport are filled in before the limit, which leaves the credit limit as the field the
    // expected messages speak of.
    return [creditLimit](Fixture& f) {
        PartyStore store(f.db(), PartyKind::InternalDepartment);
        PartyRecord p = *store.load(QStringLiteral("D0001"));
        p.cityCd = 1;
        p.stateCd = QStringLiteral("27");
        p.transCd = -99;
        p.crLimit = creditLimit;
        store.save(p, QStringLiteral("SOFTADMIN"), true, kUser);
    };
}

} // namespace

// Lets QtTest carry an Attempt in a data column, which holds its values as QVariant. It has to
// stand outside the namespaces and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Attempt)

class TstFiguresAndMonths : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Every case runs on every back end. The messages are compared as whole texts, so a changed
    // wording in a store has to be changed here as well.
    void badInputWritesNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<Attempt>("attempt");
        QTest::addColumn<QString>("message");
        // The message may be empty: the attempt must then still fail with a DbError, but its text
        // is not compared.
        struct Case {
            const char* name;
            Attempt attempt;
            QString message;
        };
        // Two limits appear in the messages: 99999999999.999 for quantities and rates, and
        // 9999999999999.99 for amounts of money. So 1e15 is enough to pass the first, and 1e20 is
        // far beyond the second.
        const QList<Case> cases{
            {"receipt rate NaN", onReceipt([](GoodsReceipt& n) { n.lines[0].rate = kNaN; }),
             QStringLiteral("Line 1: Rate is not a valid number.")},
            {"receipt qty infinite", onReceipt([](GoodsReceipt& n) { n.lines[0].qty = kInf; }),
             QStringLiteral("Line 1: Rec.Qty is not a valid number.")},
            {"receipt qty 1e15", onReceipt([](GoodsReceipt& n) { n.lines[0].qty = 1e15; }),
             QStringLiteral("Line 1: Rec.Qty may be at most 99999999999.999 (1e+15 given).")},
            {"receipt negative rate", onReceipt([](GoodsReceipt& n) { n.lines[0].rate = -1; }),
             QStringLiteral("Line 1: Rate should not be negative")},
            {"receipt negative GST", onReceipt([](GoodsReceipt& n) { n.lines[0].gst.igst = -18; }),
             QStringLiteral("Line 1: GST % should not be negative")},
            {"receipt negative freight", onReceipt([](GoodsReceipt& n) { n.freight = -5; }),
             QStringLiteral("Freight + Insurance + Other Charges should not be negative")},
            {"receipt freight 1e20", onReceipt([](GoodsReceipt& n) { n.freight = 1e20; }),
             QStringLiteral("Freight + Insurance + Other Charges may be at most 9999999999999.99 (1e+20 given).")},
            {"receipt month 13", onReceipt([](GoodsReceipt& n) { n.lines[0].mfg = QStringLiteral("13/2024"); }),
             QStringLiteral("Line 1: Please enter valid manufaturing month & year")},
            {"receipt month 31/02", onReceipt([](GoodsReceipt& n) { n.lines[0].exp = QStringLiteral("31/02"); }),
             QStringLiteral("Line 1: Please enter valid expiry month & year")},
            {"receipt month of letters", onReceipt([](GoodsReceipt& n) { n.lines[0].exp = QStringLiteral("ab/cdef"); }),
             QStringLiteral("Line 1: Please enter valid expiry month & year")},
            {"receipt empty month", onReceipt([](GoodsReceipt& n) { n.lines[0].mfg.clear(); }),
             QStringLiteral("Line 1: Please enter valid manufaturing month & year")},
            {"receipt unknown material", onReceipt([](GoodsReceipt& n) { n.lines[0].itemCode = QStringLiteral("RM9999"); }),
             QStringLiteral("Line 1: the material RM9999 is not in the material master. Nothing was saved.")},
            {"batch record return NaN", onBatchRecord([](Bmr& b) { b.lines[0].returnedQty = kNaN; }),
             QStringLiteral("Line 1 (RM0001, batch OB1): Return Qty is not a valid number.")},
            {"batch record return undated", onBatchRecord([](Bmr& b) { b.lines[0].returnedQty = 2; }),
             QStringLiteral("Line 1 (RM0001, batch OB1): enter the date of the return.")},
            {"batch record return on the no-return date",
             onBatchRecord([](Bmr& b) {
                 // A return dated 01/01/2001 gets the same message as one with no date at all:
                 // that date stands for "no return" and does not count as given.
                 b.lines[0].returnedQty = 2;
                 b.lines[0].returnDate = QDate(2001, 1, 1);
             }),
             QStringLiteral("Line 1 (RM0001, batch OB1): enter the date of the return.")},
            {"batch record month 13", onBatchRecord([](Bmr& b) { b.mfgMonth = QStringLiteral("13/2024"); }),
             QStringLiteral("Please enter valid manufaturing month & year")},
            {"batch record month of letters", onBatchRecord([](Bmr& b) { b.expMonth = QStringLiteral("ab/cdef"); }),
             QStringLiteral("Please enter valid expiry month & year")},
            {"material negative test weight", onMaterial([](Material& m) { m.testWeight = -0.5; }),
             QStringLiteral("Material Used in testing should not be negative")},
            {"material GST NaN", onMaterial([](Material& m) { m.sgst = kNaN; }), QStringLiteral("SGST % is not a valid number.")},
            {"material negative GST", onMaterial([](Material& m) { m.igst = -1; }), QStringLiteral("GST % should not be negative")},
            {"party negative credit limit", onParty(-100), QStringLiteral("Credit Limit should not be negative")},
            {"party credit limit 1e20", onParty(1e20),
             QStringLiteral("Credit Limit may be at most 9999999999999.99 (1e+20 given).")},
            {"formula qty 1e15",
             [](Fixture& f) {
                 // The formula of FG0001 is loaded and one line of it is changed. It must exist
                 // and have at least one line, because neither is checked before use.
                 Formula fm = *BatchFormula::load(f.db(), QStringLiteral("FG0001"));
                 fm.lines[0].rqty = 1e15;
                 BatchFormula::replace(f.db(), fm, kUser);
             },
             QStringLiteral("Line 1: Qty may be at most 99999999999.999 (1e+15 given).")},
            {"opening stock rate 1e15",
             [](Fixture& f) {
                 // The lot is a new one, with a batch and A.R. number of its own, so that the rate
                 // and not a clash with OB1 is what gets refused.
                 OpeningStockStore(f.db(), StockRoad::kSite)
                     .save({openingLine(QStringLiteral("OB2"), QStringLiteral("RM/230100"), 1e15)});
             },
             QStringLiteral("Line 1: Rate may be at most 99999999999.999 (1e+15 given).")},
            {"other issue qty NaN",
             [](Fixture& f) { f.road.otherIssue(QDate(2024, 7, 10), f.road.lot(QStringLiteral("OB1")), kNaN); }, QString()},
        };
        // The back end's name goes in front of the case's name, which keeps the row names apart
        // and shows in a failure which back end it came from.
        for (const QString& b : backends())
            for (const Case& c : cases)
                QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(c.name))) << b << c.attempt << c.message;
    }
    void badInputWritesNothing()
    {
        QFETCH(QString, backend);
        QFETCH(Attempt, attempt);
        QFETCH(QString, message);
        Fixture f(backend);
        // Taken after the fixture has put in its own rows, so the comparison at the end sees just
        // what the attempt has changed.
        const QStringList before = tableRows(f.db(), f.db().tables());
        try {
            attempt(f);
            // QFAIL marks the row as failed and returns. It is reached only when the save went
            // through without an exception.
            QFAIL("the bad input was saved");
        } catch (const DbError& e) {
            if (!message.isEmpty())
                QCOMPARE(e.message(), message);
        }
        // The whole content of the listed tables is compared, not just the table of the document,
        // so a header without its lines or a changed lot balance would show as well.
        QCOMPARE(tableRows(f.db(), f.db().tables()), before);
    }

    // What is taken reads back as it was given, the same on both back ends.
    void takenValuesComeBack_data() { addBackendRows(); }
    void takenValuesComeBack()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        Db& db = f.db();

        // A return of 0.0005 is the 0.001 the line stores, and the lot gets back just that.
        Bmr b = batchRecord(f.road);
        // 0.0005 rounds to 0.001 at three decimals. The lot must move by the rounded figure: 40 -
        // 10 + 0.001 = 30.001, where the raw one would give 30.0005 and the lot would no longer
        // agree with its documents.
        b.lines[0].returnedQty = 0.0005;
        b.lines[0].returnYear = StockRoad::kYear;
        // A return needs its date, as the refused cases above show; without this line the save
        // would throw.
        b.lines[0].returnDate = QDate(2024, 5, 20);
        int number = 0;
        TRY_DB(number = BmrStore(db, StockRoad::kSite, StockRoad::kYear, kUser).save(b));
        // Read through a new store object, so that the figure comes from the database and not from
        // the record that was saved.
        const auto stored = BmrStore(db, StockRoad::kSite, StockRoad::kYear, kUser).load(StockRoad::kDivision, QStringLiteral("RM"), number);
        QCOMPARE(stored->lines[0].returnedQty, 0.001);
        QCOMPARE(LotStore(db, StockRoad::kSite).find(f.road.lot(QStringLiteral("OB1")))->closing, 30.001);

        // A month not given stays "not given"; a remark of characters outside the basic plane fills
        // its column by characters on both back ends.
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        // The smile is one character but two UTF-16 units, so 255 of them have a QString size of
        // 510. A length check by size() would refuse this remark, though the column holds it.
        GoodsReceipt n = receipt();
        n.remark = smile.repeated(255);
        n.lines[0].mfg = QStringLiteral("00/0000");
        TRY_DB(receipts(db).save(n));
        // The number comes from n itself: save writes the number it gave the note back into it.
        const auto note = receipts(db).load(StockRoad::kDivision, QStringLiteral("RM"), n.number);
        QCOMPARE(note->remark, smile.repeated(255));
        QCOMPARE(note->lines[0].mfg, QStringLiteral("00/0000"));
        // Started afresh, so that the second save is a new note and does not carry the number of
        // the first.
        n = receipt();
        n.remark = smile.repeated(256);
        try {
            receipts(db).save(n);
            QFAIL("256 characters went into a remark of 255");
        } catch (const DbError& e) {
            // The count in the message is of characters as well: 256, where the QString's size is
            // 512.
            QCOMPARE(e.message(), QStringLiteral("Remark may hold at most 255 characters (256 given). Nothing was saved."));
        }

        // Opening stock stores its batch in upper case, as receipts do.
        TRY_DB(OpeningStockStore(db, StockRoad::kSite).save({openingLine(QStringLiteral(" ob7 "), QStringLiteral("RM/230101"), 3)}));
        // The batch was given as " ob7 ", so the blanks around it are dropped along with the
        // change to upper case. The row is found by its A.R. number, which does not depend on how
        // the batch was stored.
        QCOMPARE(db.scalar(QStringLiteral("SELECT Batch FROM plntstock WHERE ARNo = 'RM/230101'")).toString(), QStringLiteral("OB7"));
    }
};

QTEST_MAIN(TstFiguresAndMonths)
#include "tst_figures_and_months.moc"
