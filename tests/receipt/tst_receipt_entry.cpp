/*
 * Checks what stands behind entering a receipt: the voucher date rule, the turning of a line into
 * grid texts, month keys, and the look-ups of suppliers, materials and stock lots. The date, grid
 * and month tests work on values alone. The look-up tests run once per database backend, and each
 * builds its own scratch catalog, then the schema, then the seed rows, before it opens the
 * look-ups on that connection. Their expected lists and orders follow directly from the seed, so a
 * change to a seeded row has to be carried into them.
 */
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "receipt/ReceiptEntry.h"
#include "receipt/ReceiptLookups.h"

#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

// Masters and lots the look-ups read: suppliers of the firm's state (27) and another, a department,
// a de-activated supplier; materials of both modes; lots of one material at two sites.
void seed(Db& db)
{
    db.exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM) VALUES (1, 'PUNE')"));
    // Each row is there for one case: trailing blanks in a name, no city and no transporter, a
    // type that is not a supplier's, a de-activated account, and a name that sorts first although
    // its code is last.
    db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, CityCD, StateCD, TransCD, DAct) VALUES "
                           "('0000001', 'DPUR', 'ACME CHEMICALS  ', 1, '27', 4, 0), "
                           "('0000002', 'DPUR', 'ZENITH EXPORTS', NULL, '24', NULL, 0), "
                           "('0000003', 'DINT', 'QC LAB', 1, '27', NULL, 0), "
                           "('0000004', 'DPUR', 'ABC CLOSED', 1, '27', NULL, 1), "
                           "('0000005', 'DPUR', 'ABACUS LABS', 1, '27', NULL, 0)"));
    // RM0002 has neither HSN code nor pack, to show how NULL is read, and RM0009 differs from the
    // other raw materials in being de-activated.
    db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, HSNCode, IPack, OMat, SGst, CGst, IGst, DAct) VALUES "
                           "('RM0001', 'CITRIC ACID', 'RM', '2918', 'KG', 0, 9, 9, 18, 0), "
                           "('RM0002', 'ASCORBIC ACID', 'RM', NULL, NULL, 1, 6, 6, 12, 0), "
                           "('RM0009', 'OLD SALT', 'RM', NULL, 'KG', 0, 2.5, 2.5, 5, 1), "
                           "('PM0001', 'CARTON', 'PM', '4819', 'NOS', 0, 6, 6, 12, 0)"));
    // Manufacturer 7, which lot B050 below names, is left out on purpose.
    db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (-99, 'NONE'), (5, 'ALPHA MFG')"));
    db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF'), (2, 'LOAN LICENCE')"));
    // Item, grrate, InStc and ARNo are fixed in the statement. The ten placeholders take the
    // values of each list below by position, so a column added here needs its value at the same
    // place in every lot.
    const char* insertLot = "INSERT INTO plntstock (ItmCD, MfgCD, PartyCD, Batch, Mfg, Exp, grrate, Rate, InStc, DepCD, "
                            "SRNNo, SRNDt, ARNo, ARDt) VALUES ('RM0001', ?, ?, ?, ?, ?, 12, ?, 10, ?, ?, ?, 'RM/0', ?)";
    // The lots are not in expiry order, so a look-up that returned them as inserted would fail.
    // Expiry is given only as month text in Exp.
    const QList<QVariantList> lots{
        {5, 2, "B100", "01/2024", "12/2026", 12.346, "P01", 1, QDate(2024, 6, 1), QDate(2024, 6, 1)},
        {5, 1, "B200", "03/2024", "02/2027", 11.0, "P02", 3, QDate(2024, 7, 1), QDate(2024, 7, 1)},
        {7, 1, "B050", "01/2020", "06/2024", 9.5, "P01", 9, QDate(2021, 1, 5), QDate(2021, 1, 5)},
        {5, 1, "C100", "01/2024", "06/2026", 10.0, "P01", 2, QDate(2024, 6, 2), QDate(2024, 6, 2)},
    };
    for (const QVariantList& l : lots)
        db.exec(QString::fromLatin1(insertLot), l);
}

// Keeps the order of the lots, so comparing the result checks the sorting as well as the
// selection.
QStringList batches(const QList<StockLot>& lots)
{
    QStringList out;
    for (const StockLot& l : lots)
        out << l.key.batch;
    return out;
}

} // namespace

class TstReceiptEntry : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // The voucher date: within the financial year (1 April to 31 March) and not after the server's date.
    void voucherDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("server");
        QTest::addColumn<QString>("message");
        // An empty message means the date is accepted.
        const QString ok;
        const QString outside = QStringLiteral("Not Valid Date for Accounting Year selected..\nThe year runs from 01/04/2024 to 31/03/2025.");
        const QString later = QStringLiteral("Voucher Date is greater then current date");
        // Lies after the end of the year, so in the rows that use it only the year's limits can
        // refuse a date.
        const QDate lateServer(2025, 4, 20);
        QTest::newRow("first day of the year") << QDate(2024, 4, 1) << lateServer << ok;
        QTest::newRow("last day of the year") << QDate(2025, 3, 31) << lateServer << ok;
        QTest::newRow("day before the year") << QDate(2024, 3, 31) << lateServer << outside;
        QTest::newRow("day after the year") << QDate(2025, 4, 1) << lateServer << outside;
        QTest::newRow("the server's date") << QDate(2024, 9, 10) << QDate(2024, 9, 10) << ok;
        // The server's own date passes and the next day does not, though both lie inside the year.
        QTest::newRow("the day after the server's date") << QDate(2024, 9, 11) << QDate(2024, 9, 10) << later;
        // Breaks both rules. The year is checked first, so its message is the one shown.
        QTest::newRow("outside the year and later") << QDate(2025, 4, 2) << QDate(2024, 9, 10) << outside;
        // An invalid date counts as outside the year.
        QTest::newRow("no date") << QDate() << QDate(2024, 9, 10) << outside;
    }
    void voucherDate()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, server);
        QFETCH(QString, message);
        // 2425 stands for the year from 1 April 2024 to 31 March 2025.
        const auto [first, last] = financialYear(2425);
        // The check only decides the outcome; the message is made from it separately and needs the
        // year's limits again for its text.
        QCOMPARE(voucherDateMessage(checkVoucherDate(date, first, last, server), first, last), message);
    }

    // A line goes into the grid and comes back out unchanged; the columns are where every reader
    // of the grid expects them.
    void gridRow()
    {
        ReceiptLine l;
        l.sr = 3;
        l.itemCode = QStringLiteral("RM0001");
        l.hsnCode = QStringLiteral("2918");
        l.itemName = QStringLiteral("CITRIC ACID");
        l.pack = QStringLiteral("KG");
        l.mfgCode = 5;
        l.partyCode = 2;
        l.batch = QStringLiteral("B100");
        l.mfg = QStringLiteral("01/2024");
        l.exp = QStringLiteral("12/2026");
        l.rate = 12.346;
        // The document quantity differs from the received one, so a column that showed the wrong
        // one of the two would be noticed.
        l.docQty = 10.5;
        l.qty = 10.25;
        l.gst = {9, 9, 0};
        // 12.346 x 10.25 = 126.5465, kept as 126.55.
        l.amounts = computeLineAmounts(l.rate, l.qty, l.gst);
        // Freight and other charges per unit, then the landed rate: 12.346 + 4 + 2 = 18.346. They
        // are set by hand because the spread needs a whole note.
        l.charges = {4, 2, 18.346};
        l.remark = QStringLiteral("2 BAGS");
        l.arNo = untestedArNo(QStringLiteral("RM"));
        l.arDate = QDate(2024, 6, 10);
        l.ownMaterial = true;
        l.labels = 4;

        // The names are set apart from the codes 5 and 2, and the visible cells checked below show
        // the names.
        l.mfgName = QStringLiteral("ALPHA MFG");
        l.partyName = QStringLiteral("LOAN LICENCE");
        const QStringList row = ReceiptGrid::row(l);
        // Cells, headings and widths are matched by index alone, so the three lists must stay
        // equally long. A column inserted in the middle shifts every index used below.
        QCOMPARE(row.size(), 36);
        QCOMPARE(ReceiptGrid::headings().size(), 36);
        QCOMPARE(ReceiptGrid::widths().size(), 36);
        QCOMPARE(row[0], QStringLiteral("3"));
        QCOMPARE(row[6], QStringLiteral("ALPHA MFG"));
        // Rates and quantities show three decimals, GST rates and amounts two.
        QCOMPARE(row[10], QStringLiteral("12.346"));
        QCOMPARE(row[12], QStringLiteral("10.250"));
        QCOMPARE(row[13], QStringLiteral("9.00"));
        QCOMPARE(row[14], QStringLiteral("11.39")); // 126.55 x 9 %
        QCOMPARE(row[20], QStringLiteral("126.55"));
        QCOMPARE(row[21], QStringLiteral("0"));
        QCOMPARE(row[23], QStringLiteral("RM/0"));
        QCOMPARE(row[24], QStringLiteral("10/06/2024"));
        QCOMPARE(row[28], QStringLiteral("1"));
        QCOMPARE(row[30], QStringLiteral("LOAN LICENCE"));
        QCOMPARE(row[33], QStringLiteral("18.346"));
        QCOMPARE(row[35], QStringLiteral("0"));
        QCOMPARE(ReceiptGrid::headings()[3], QStringLiteral("Name of Material"));
        QCOMPARE(ReceiptGrid::widths()[5], 0); // the manufacturer's code is hidden

        // The grid's columns show the same texts, and hide the columns without a heading.
        const auto columns = ReceiptGrid::columns();
        QCOMPARE(columns.size(), 36);
        // Ties the two descriptions of the grid together: a column changed in one and not in the
        // other fails here.
        for (int c = 0; c < columns.size(); ++c) {
            QCOMPARE(columns[c].show(l), row[c]);
            QCOMPARE(columns[c].hidden, columns[c].heading.isEmpty());
        }

        // The return and transfer notes differ in the heading of their quantity.
        QVERIFY(returnNoteHeader().contains(QStringLiteral("|Return Qty|")));
        // The replacement works in place, so it is done on a copy. Once that one heading is
        // exchanged, the two headers must be identical, which also fixes the order of their
        // columns.
        QCOMPARE(QString(transferNoteHeader()).replace(QStringLiteral("Trans. Qty"), QStringLiteral("Return Qty")),
                 returnNoteHeader());
    }

    void monthKeys()
    {
        // The key is year x 100 + month, 2024 x 100 + 3 = 202403, so comparing keys as numbers
        // compares months in time order.
        QCOMPARE(expiryMonthKey(QStringLiteral("03/2024")), 202403);
        // The empty input mask gives 0, which is lower than the key of a real month.
        QCOMPARE(expiryMonthKey(QStringLiteral("__/____")), 0);
        // The day plays no part in the key.
        QCOMPARE(monthKey(QDate(2026, 12, 12)), 202612);
    }

    void suppliersAndMaterials_data() { addBackendRows(); }
    void suppliersAndMaterials()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend, QStringLiteral("rcptlk"));
        TRY_DB(CatalogSchema::build(cat.db()));
        TRY_DB(seed(cat.db()));
        ReceiptLookups look(cat.db());

        std::optional<SupplierInfo> s;
        // Blanks around the code are ignored, and the name comes back without the trailing blanks
        // it was seeded with.
        TRY_DB(s = look.supplier(QStringLiteral(" 0000001 ")));
        QVERIFY(s);
        QCOMPARE(s->name, QStringLiteral("ACME CHEMICALS"));
        QCOMPARE(s->city, QStringLiteral("PUNE"));
        QCOMPARE(s->stateCd, QStringLiteral("27"));
        QCOMPARE(s->transport, 4);
        TRY_DB(s = look.supplier(QStringLiteral("0000002"))); // no city: still a supplier
        QVERIFY(s);
        // A NULL transporter is read as the code for none, not as 0.
        QCOMPARE(s->transport, kNoneCode);
        // A department and a de-activated supplier are not suppliers; a saved note still shows them.
        TRY_DB(QVERIFY(!look.supplier(QStringLiteral("0000003"))));
        TRY_DB(QVERIFY(!look.supplier(QStringLiteral("0000004"))));
        // The quotes are part of the code looked for, and no account has such a code.
        TRY_DB(QVERIFY(!look.supplier(QStringLiteral("0000001' OR '1'='1"))));
        TRY_DB(QCOMPARE(look.party(QStringLiteral("0000004"))->name, QStringLiteral("ABC CLOSED")));

        QList<QVariantMap> list;
        // True sorts by name, false by code. The department and the de-activated account are
        // missing from the list.
        TRY_DB(list = look.suppliers(true));
        QStringList names;
        for (const QVariantMap& r : list)
            names << r.value(QStringLiteral("name")).toString().trimmed();
        QCOMPARE(names, (QStringList{"ABACUS LABS", "ACME CHEMICALS", "ZENITH EXPORTS"}));
        TRY_DB(list = look.suppliers(false));
        // By name the first would be ABACUS LABS, whose code is 0000005.
        QCOMPARE(list.first().value(QStringLiteral("accode")).toString(), QStringLiteral("0000001"));

        // A material by its code, of any mode; the rates by the supplier's state.
        std::optional<Material> m;
        TRY_DB(m = look.material(QStringLiteral("PM0001")));
        QVERIFY(m);
        QCOMPARE(m->inwardPack, QStringLiteral("NOS"));
        TRY_DB(m = look.material(QStringLiteral("RM0002")));
        QVERIFY(m->ownMaterial);
        // NULL in the master becomes an empty text.
        QCOMPARE(m->hsnCode, QString());
        // The master holds 6, 6 and 12 together; the supplier's state then decides which of them
        // apply.
        const GstRates same = ratesForSupplier(QStringLiteral("27"), QStringLiteral("27"), masterRates(*m));
        QCOMPARE(same.sgst, 6.0);
        QCOMPARE(same.igst, 0.0);
        const GstRates other = ratesForSupplier(QStringLiteral("24"), QStringLiteral("27"), masterRates(*m));
        QCOMPARE(other.sgst, 0.0);
        QCOMPARE(other.igst, 12.0);
        // An unknown supplier state is charged IGST, as another state is.
        const GstRates none = ratesForSupplier(QString(), QStringLiteral("27"), masterRates(*m));
        QCOMPARE(none.igst, 12.0);
        TRY_DB(QVERIFY(!look.material(QStringLiteral("RM0009")))); // de-activated
        TRY_DB(QVERIFY(!look.material(QStringLiteral("XX")))); 

        // The lists offer only active materials of the note's bill type.
        TRY_DB(list = look.materials(QStringLiteral("RM"), true));
        // Three raw materials are seeded, but RM0009 is de-activated.
        QCOMPARE(list.size(), 2);
        // By name ASCORBIC ACID comes before CITRIC ACID, although its code is the later one.
        QCOMPARE(list[0].value(QStringLiteral("itmnm")).toString(), QStringLiteral("ASCORBIC ACID"));
        TRY_DB(list = look.materials(QStringLiteral("PM"), false));
        QCOMPARE(list.size(), 1);
    }

    // Lots: every lot of the material (expired ones and other sites' too) latest expiry first; the
    // batch look-ups only those not expired before the current month.
    void lots_data() { addBackendRows(); }
    void lots()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend, QStringLiteral("rcptlot"));
        TRY_DB(CatalogSchema::build(cat.db()));
        TRY_DB(seed(cat.db()));
        ReceiptLookups look(cat.db());

        QList<StockLot> lots;
        TRY_DB(lots = look.lotsOf(QStringLiteral("RM0001")));
        // The order follows the calendar, not the text: 02/2027 comes before 12/2026 here, though
        // as text it is the smaller.
        QCOMPARE(batches(lots), (QStringList{"B200", "B100", "C100", "B050"}));
        QCOMPARE(lots[1].mfgName, QStringLiteral("ALPHA MFG"));
        QCOMPARE(lots[1].partyName, QStringLiteral("LOAN LICENCE"));
        // This is the lot's Rate, not its grrate, which is 12 in every seeded lot.
        QCOMPARE(lots[1].rate, 12.346);
        QCOMPARE(lots[1].key.srnDate, QDate(2024, 6, 1));
        QCOMPARE(lots[3].mfgName, QString()); // a manufacturer missing from the master: no name
        QCOMPARE(lots[0].key.site, QStringLiteral("P02"));

        // C100 expires in 06/2026 and is still offered in that month. With 202607 below it drops
        // out.
        TRY_DB(lots = look.unexpiredLots(QStringLiteral("RM0001"), 202606));
        QCOMPARE(batches(lots), (QStringList{"B200", "B100", "C100"}));
        TRY_DB(lots = look.unexpiredLots(QStringLiteral("RM0001"), 202607));
        QCOMPARE(batches(lots), (QStringList{"B200", "B100"}));
        // The typed start of a batch narrows the list without regard to case: "b" keeps both B
        // lots and leaves out C100.
        TRY_DB(lots = look.unexpiredLots(QStringLiteral("RM0001"), 202606, QStringLiteral("b")));
        QCOMPARE(batches(lots), (QStringList{"B200", "B100"}));
        TRY_DB(lots = look.unexpiredLots(QStringLiteral("RM0001"), 202606, QStringLiteral("B1")));
        QCOMPARE(batches(lots), QStringList{"B100"});
        // Seen from January 2024 the lot has not expired, since 202406 is not below 202401. Seen
        // from 202606 it has.
        TRY_DB(lots = look.unexpiredBatch(QStringLiteral("RM0001"), QStringLiteral("B050"), 202401));
        QCOMPARE(lots.size(), 1);
        TRY_DB(lots = look.unexpiredBatch(QStringLiteral("RM0001"), QStringLiteral("B050"), 202606));
        QVERIFY(lots.isEmpty()); // exists only expired
        // A material without lots gives an empty list, not an error.
        TRY_DB(lots = look.unexpiredLots(QStringLiteral("PM0001"), 202401));
        QVERIFY(lots.isEmpty());
    }
};

// The class is declared in this source file, so its generated moc code has to be included here,
// after the class.
QTEST_MAIN(TstReceiptEntry)
#include "tst_receipt_entry.moc"
