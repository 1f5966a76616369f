// Values through the receipt and opening stock stores on every back end: round and large numbers
// come back exactly and keep the lots equal to their lines through a modification; texts a column
// cannot hold are refused naming the field, with nothing written.
#include "SeededCatalog.h"
#include "TestSupport.h"
#include "frame/PassEntry.h"
#include "catalog/Session.h"
#include "masters/Material.h"
#include "masters/OpeningStock.h"
#include "catalog/LotStore.h"
#include "platform/Columns.h"
#include "receipt/ReceiptStore.h"
#include "receipt/ReceiptTables.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
constexpr int kYear = 2425;
const QDate kDay(2024, 6, 10);

struct Catalog {
    explicit Catalog(const QString& backend)
        : seeded(backend, QStringLiteral("vals"), QStringLiteral("ACME CHEMICALS"),
                 {{QStringLiteral("RM0001"), QStringLiteral("CITRIC ACID"), QStringLiteral("KG"), false, QStringLiteral("RM"),
                   QStringLiteral("PH")},
                  {QStringLiteral("RM0002"), QStringLiteral("LACTOSE"), QStringLiteral("KG"), false, QStringLiteral("RM"),
                   QStringLiteral("PH")}})
    {
    }
    Db& db() { return seeded.db(); }
    ReceiptStore store() { return ReceiptStore(db(), kSite, kYear, QStringLiteral("STORES")); }
    int count(const char* table) { return seeded.count(QLatin1String(table)); }
    SeededCatalog seeded;
};

ReceiptLine line(const QString& item, const QString& batch, double qty, double rate)
{
    ReceiptLine l;
    l.itemCode = item;
    l.mfgCode = 7;
    l.partyCode = 1;
    l.batch = batch;
    l.mfg = QStringLiteral("01/2024");
    l.exp = QStringLiteral("12/2026");
    l.rate = rate;
    l.docQty = qty;
    l.qty = qty;
    l.gst = {9, 9, 0};
    l.arNo = untestedArNo(QStringLiteral("RM"));
    l.arDate = kDay;
    return l;
}

GoodsReceipt note(const QList<ReceiptLine>& lines, double freight)
{
    GoodsReceipt n;
    n.division = QStringLiteral("PH");
    n.billType = QStringLiteral("RM");
    n.voucherDate = kDay;
    n.billNo = QStringLiteral("INV/77");
    n.supplier = QStringLiteral("0000001");
    n.transport = -99;
    n.freightType = FreightType::Paid;
    n.freight = freight;
    n.lines = lines;
    return n;
}

ModifyGrant modifyLeave() { return adminLeave(QStringLiteral("STORES"), kReceiptModifyTag); }

// Each lot's received stock against the quantities of the note lines booked into it; "" when they
// all agree and no lot is left without a line.
QString lotsAgainstLines(Db& db, const GoodsReceipt& n)
{
    QMap<QString, double> booked;
    for (const ReceiptLine& l : n.lines)
        booked[l.itemCode + QLatin1Char('/') + l.batch] += l.qty;
    QStringList faults;
    LotStore lots(db, kSite);
    QMap<QString, double> held;
    for (const QString& item : {QStringLiteral("RM0001"), QStringLiteral("RM0002")})
        for (const StockLot& lot : lots.lots({.itemCode = item}))
            held[lot.key.itemCode + QLatin1Char('/') + lot.key.batch] += lot.received;
    for (auto it = booked.begin(); it != booked.end(); ++it)
        if (roundQty(held.value(it.key(), -1)) != roundQty(it.value()))
            faults << QStringLiteral("%1: lot %2, lines %3").arg(it.key()).arg(held.value(it.key(), -1), 0, 'f', 3)
                          .arg(it.value(), 0, 'f', 3);
    for (auto it = held.begin(); it != held.end(); ++it)
        if (!booked.contains(it.key()))
            faults << QStringLiteral("%1: lot without a line").arg(it.key());
    return faults.join(QStringLiteral("; "));
}

} // namespace

class TstReceiptValues : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void roundAndLargeNumbers_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("freight");
        struct Case {
            const char* name;
            double qty, rate, freight;
        };
        const Case cases[] = {
            {"1e5", 1e5, 10, 0},          {"3e5", 3e5, 2, 100},          {"1e6", 1e6, 1, 0},
            {"1e7", 1e7, 0.5, 0},         {"12,000,000", 12e6, 1, 0},    {"1e8", 1e8, 0.001, 0},
            {"1e9", 1e9, 0.01, 0},        {"0.001", 0.001, 1e5, 0},      {"rate 200000", 3, 200000, 0},
            {"freight 200000", 7.5, 12.5, 200000}, {"all round", 1e6, 1e5, 1e6},
        };
        for (const QString& b : backends())
            for (const Case& c : cases)
                QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(c.name)))
                    << b << c.qty << c.rate << c.freight;
    }
    void roundAndLargeNumbers()
    {
        QFETCH(QString, backend);
        QFETCH(double, qty);
        QFETCH(double, rate);
        QFETCH(double, freight);
        Catalog c(backend);
        ReceiptStore store = c.store();
        GoodsReceipt n = note({line(QStringLiteral("RM0001"), QStringLiteral("B1"), qty, rate),
                               line(QStringLiteral("RM0002"), QStringLiteral("L1"), qty, rate)},
                              freight);
        TRY_DB(store.save(n));

        std::optional<GoodsReceipt> back;
        TRY_DB(back = store.load(QStringLiteral("PH"), QStringLiteral("RM"), n.number));
        QVERIFY(back);
        QCOMPARE(back->lines.size(), 2);
        QCOMPARE(back->lines[0].qty, roundQty(qty));
        QCOMPARE(back->lines[0].docQty, roundQty(qty));
        QCOMPARE(back->lines[0].rate, roundQty(rate));
        QCOMPARE(back->freight, roundAmount(freight));
        QCOMPARE(back->totals.net, n.totals.net);
        QCOMPARE(lotsAgainstLines(c.db(), *back), QString());

        // Modified as loaded, plus a line of another batch: the lots follow the lines exactly.
        GoodsReceipt changed = *back;
        changed.lines.append(line(QStringLiteral("RM0001"), QStringLiteral("B2"), qty, rate));
        TRY_DB(store.save(changed, modifyLeave()));
        TRY_DB(back = store.load(QStringLiteral("PH"), QStringLiteral("RM"), n.number));
        QCOMPARE(back->lines.size(), 3);
        QCOMPARE(back->lines[2].qty, roundQty(qty));
        QCOMPARE(lotsAgainstLines(c.db(), *back), QString());

        // And saved once more unchanged: nothing drifts.
        TRY_DB(store.save(*back, modifyLeave()));
        QCOMPARE(lotsAgainstLines(c.db(), *back), QString());
    }

    void textsRefused_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("field");
        const QList<QPair<const char*, const char*>> cases{
            {"bill number too long", "Challan/ Inv. No."}, {"remark too long", "Remark"},
            {"batch too long", "Batch"},                   {"box packing with NUL", "Box Packing"},
            {"bill number with NUL", "Challan/ Inv. No."}, {"HSN too long", "HSN_Code"},
            {"material code with NUL", "Code"}};
        for (const QString& b : backends())
            for (const auto& [what, field] : cases)
                QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(what)))
                    << b << QString::fromLatin1(what) << QString::fromLatin1(field);
    }
    void textsRefused()
    {
        QFETCH(QString, backend);
        QFETCH(QString, what);
        QFETCH(QString, field);
        Catalog c(backend);
        GoodsReceipt n = note({line(QStringLiteral("RM0001"), QStringLiteral("B1"), 5, 10)}, 0);
        const QString nul = QStringLiteral("AB") + QChar(0) + QStringLiteral("CD");
        if (what == QStringLiteral("bill number too long"))
            n.billNo = QString(31, QLatin1Char('9'));
        else if (what == QStringLiteral("remark too long"))
            n.remark = QString(100000, QLatin1Char('x'));
        else if (what == QStringLiteral("batch too long"))
            n.lines[0].batch = QString(31, QLatin1Char('B'));
        else if (what == QStringLiteral("box packing with NUL"))
            n.lines[0].remark = nul;
        else if (what == QStringLiteral("bill number with NUL"))
            n.billNo = nul;
        else if (what == QStringLiteral("HSN too long"))
            n.lines[0].hsnCode = QString(21, QLatin1Char('1'));
        else if (what == QStringLiteral("material code with NUL")) // refused before the code is looked up
            n.lines[0].itemCode = QStringLiteral("RM0001") + QChar(0);
        ReceiptStore store = c.store();
        try {
            store.save(n);
            QFAIL("the save was not refused");
        } catch (const DbError& e) {
            QVERIFY2(e.message().startsWith(field + QLatin1Char(' ')), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("Nothing was saved")), qPrintable(e.message()));
        }
        for (const char* t : {"PurMPlnt", "PurDPlnt", "invref", "plntstock"})
            QCOMPARE(c.count(t), 0);
        QCOMPARE(store.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")), 0);
    }

    // The material master and the opening stock refuse such texts the same way.
    void mastersRefuseTexts_data() { addBackendRows(); }
    void mastersRefuseTexts()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        Material m;
        m.name = QString(101, QLatin1Char('N'));
        m.mode = QStringLiteral("RM");
        MaterialStore::Saver admin{QStringLiteral("STORES"), QStringLiteral("ADMIN"), false};
        try {
            MaterialStore::save(c.db(), m, admin);
            QFAIL("the material was saved");
        } catch (const DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Name may hold at most 100 characters")), qPrintable(e.message()));
        }
        QCOMPARE(c.count("MstItem"), 2);

        OpeningLine l;
        l.itemCode = QStringLiteral("RM0001");
        l.batch = QStringLiteral("B") + QChar(0);
        l.mfg = QStringLiteral("01/2024");
        l.exp = QStringLiteral("12/2026");
        l.opening = 5;
        l.arDate = kDay;
        try {
            OpeningStockStore(c.db(), kSite).save({l});
            QFAIL("the opening stock was saved");
        } catch (const DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Batch holds a character")), qPrintable(e.message()));
        }
        QCOMPARE(c.count("plntstock"), 0);
    }

    // The column tables declare what the catalog declares: every text's length, every column's name.
    void columnTablesMatchCatalog_data() { addBackendRows(); }
    void columnTablesMatchCatalog()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        QMap<QString, QString> declared; // "table.column" -> type
        static const QRegularExpression columnLine(QStringLiteral("^column (\\w+)\\.(\\w+) ([^ ]+( varying)?(\\(\\d+\\))?)"));
        for (const QString& s : c.db().describeSchema())
            if (const auto m = columnLine.match(s); m.hasMatch())
                declared.insert(m.captured(1) + QLatin1Char('.') + m.captured(2), m.captured(3));
        for (const ColumnTable* t : {&receiptHeaderColumns(), &receiptLineColumns(), &receiptRefColumns(), &stockLotColumns()})
            for (const TableColumn& col : t->columns()) {
                const QString key = t->name().toLower() + QLatin1Char('.') + col.name.toLower();
                QVERIFY2(declared.contains(key), qPrintable(key));
                if (col.kind == ColumnKind::Text) {
                    const QString type = declared.value(key);
                    QVERIFY2(type.endsWith(QStringLiteral("(%1)").arg(col.length)), qPrintable(key + QLatin1Char(' ') + type));
                }
            }
    }
};

QTEST_MAIN(TstReceiptValues)
#include "tst_receipt_values.moc"
