/*
 * Runs the change-over from an earlier software's database against scratch catalogs, one run per
 * database back end, and compares the written rows as text. The tests seed a LegacyCatalog, reopen
 * it through LegacyDb and hand that connection to the depot or plant transfer, while the recode
 * works on the catalog alone. Refusal tests photograph the tables after all seeding and before the
 * failing call, so that any row left behind shows as a difference. The last test drives the same
 * three operations through the setup window's buttons, where each click builds on the rows the one
 * before it left.
 */
#include "LegacyCatalog.h"
#include "RecordedProgress.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/LotStore.h"
#include "catalog/MovementJournal.h"
#include "catalog/Session.h"
#include "catalog/Values.h"
#include "frame/Messages.h"
#include "platform/Columns.h"
#include "setup/LastYearTransfer.h"
#include "setup/LegacyDb.h"
#include "setup/SoftwareSetup.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace tarex;
using namespace tarex::test;
using namespace tarex::LastYearTransfer;

namespace {
const QString kSite = QStringLiteral("D01");
const QString kUser = QStringLiteral("SOFT");
const QString kStamp = QStringLiteral("01/04/2014 10:15");
// Must stay equal to the cut-off that changeOverOf derives for 2014-2015, the login year the
// transfers below use. A document dated on this very day still belongs to the year left behind.
const QDate kCutOff(2013, 3, 31);

// A catalog of this build's schema with the accounts the openings are written for.
struct Catalog {
    ScratchCatalog cat;
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("ly"))
    {
        CatalogSchema::build(cat.db());
        // The depot transfer writes an opening for each account found here, with or without
        // transferred bills. The number of accounts therefore decides the "3 account openings"
        // expected of a refused second run.
        for (const char* ac : {"1050001", "1050002", "1050003"})
            db().exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name) VALUES (?, 'DCUS', 'PARTY')"), {QString::fromLatin1(ac)});
    }
    Db& db() { return cat.db(); }
};

// The catalog tables a depot transfer writes. The all-or-nothing test compares them before and
// after a failure, so a table the transfer newly writes has to be added here or its leftovers go
// unnoticed.
const QStringList kDepotTables = {QStringLiteral("SaleM"), QStringLiteral("SaleRetM"), QStringLiteral("Stock"),
                                  QStringLiteral("AmtTrans")};
// The tables in which a recode replaces item codes. recode() reads a code column from each by
// name, and that column is itemcd in TmpMStrate but ItmCD in the other five.
const QStringList kRecodedTables = {QStringLiteral("TmpMStrate"), QStringLiteral("Stock"), QStringLiteral("plntstock"),
                                    QStringLiteral("SaleD"),      QStringLiteral("PurD"),  QStringLiteral("SaleRetD")};

// Last year of a depot in the earlier software:
// - bill A123 of 1050001 with two adjustment lines (600 and 400), bill B0450 of 1050002 (1250) and
//   bill A999, which no line refers to;
// - credit notes (book 6A) whose lines carry stale dates: N0007 of 1050001 (1250, header 01/04/2013),
//   N0008 of 1050002 (99, header 31/03/2013: last year's) and N0009 of 1050002 (1000, 05/05/2013);
// - stock of X1 (no expiry, item and batch with blanks around them) and X2 (two rows of one month
//   and MRP, which make one stock row).
void fillDepotSource(LegacyCatalog& src)
{
    // The party is given here in two parts, 105 and 0001, while the adjustment lines carry both
    // the parts and the joined account 1050001. The 30 credit days and the second date come back
    // as cr_days and lrdt of the transferred bill.
    src.outstandingBill(QStringLiteral("1A"), QStringLiteral("A123"), QStringLiteral("105"), QStringLiteral("0001"),
                        QDate(2014, 1, 10), QDate(2014, 1, 12), 30);
    src.outstandingBill(QStringLiteral("1A"), QStringLiteral("B0450"), QStringLiteral("105"), QStringLiteral("0002"),
                        QDate(2014, 2, 1), {}, 15);
    src.outstandingBill(QStringLiteral("1A"), QStringLiteral("A999"), QStringLiteral("105"), QStringLiteral("0003"),
                        QDate(2014, 2, 2), {}, 0);
    using A = LegacyCatalog::Adjustment;
    // Two lines against one bill give two SaleM rows with the same number 123, one of 600 and one
    // of 400, not one row of 1000.
    src.adjustment(A{"5B", "R1", QDate(2014, 3, 1), "1A", "A123", "105", "0001", "1050001", 600});
    src.adjustment(A{"5B", "R2", QDate(2014, 3, 2), "1A", "A123", "105", "0001", "1050001", 400});
    src.adjustment(A{"5B", "R3", QDate(2014, 3, 3), "1A", "B0450", "105", "0002", "1050002", 1250});
    // It names bill A123 but party 0009, which is not the bill's party, so its amount of 5 must
    // appear nowhere in SaleM. Matching on the bill number alone would let it in.
    src.adjustment(A{"5B", "R4", QDate(2014, 3, 3), "1A", "A123", "105", "0009", "1050009", 5}); // another party's line
    const struct {
        const char* vrNo;
        QDate header;
        const char* accode;
        double amount;
    } notes[] = {{"N0007", QDate(2013, 4, 1), "1050001", 1250}, {"N0008", kCutOff, "1050002", 99}, {"N0009", QDate(2013, 5, 5), "1050002", 1000}};
    for (const auto& n : notes) {
        // The line's own date, 01/01/2012, lies before the cut-off for each note. A transfer that
        // went by it would carry no note at all, so the expected numbers 7 and 9 show that the
        // header's date decides.
        src.adjustment(A{"6A", n.vrNo, QDate(2012, 1, 1), {}, {}, {}, {}, n.accode, n.amount});
        src.adjustmentHeader(QStringLiteral("6A"), QString::fromLatin1(n.vrNo), n.header);
    }
    // It shares the number N0007 with a note of book 6A. If headers were matched without their
    // book, note 7 could take the date 01/01/2011 and fall before the cut-off.
    src.adjustmentHeader(QStringLiteral("5B"), QStringLiteral("N0007"), QDate(2011, 1, 1)); // another book's header
    src.openingStock(QStringLiteral(" X1 "), QStringLiteral(" B1 "), {}, 12.5, 10);
    // Both X2 rows fall in 06/2015 once the day is dropped, so their quantities 5.5 and 1.5 become
    // one stock row of 7 that expires on 01/06/2015.
    src.openingStock(QStringLiteral("X2"), QStringLiteral("B2"), QDate(2015, 6, 17), 20, 5.5);
    src.openingStock(QStringLiteral("X2"), QStringLiteral("B2"), QDate(2015, 6, 3), 20, 1.5); // the same month and MRP
}

QString dateText(const QVariant& v) { return dateValue(v).toString(Qt::ISODate); }

// The rows of `table` (those matching `where`) as "v1|v2|...", sorted: the columns in the order
// given, numbers ("#" before the name) and dates ("@") as such whatever the back end's text of them.
QStringList picture(Db& db, const QString& table, const QStringList& columns, const QString& where = {})
{
    // The marks are taken off for the SQL only. The loop below still reads them from columns, so
    // names and columns must keep the same order and length.
    QStringList names;
    for (const QString& c : columns)
        names << (c.startsWith(QLatin1Char('#')) || c.startsWith(QLatin1Char('@')) ? c.mid(1) : c);
    QStringList out;
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT %1 FROM %2%3")
                                            .arg(names.join(QStringLiteral(", ")), table,
                                                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))) {
        QStringList cells;
        for (int i = 0; i < columns.size(); ++i) {
            // The row's values are looked up under lower-case column names, whatever case the
            // caller wrote in the list.
            const QVariant v = r.value(names[i].toLower());
            cells << (columns[i].startsWith(QLatin1Char('#'))   ? QString::number(numberValue(v))
                      : columns[i].startsWith(QLatin1Char('@')) ? dateText(v)
                                                               : variantText(v));
        }
        out << cells.join(QLatin1Char('|'));
    }
    // The query has no ORDER BY, so sorting makes the result comparable. The order is that of
    // text, not of numbers: a row starting with 10 would come before one starting with 9, and
    // expected lists must be written that way.
    out.sort();
    return out;
}

// A stock lot of the plant with its dates given.
void addLot(Db& db, const QString& item, const QString& batch, double opening)
{
    // Apart from item and batch, the key is the same for each lot made here. Two items with the
    // same batch thus differ in the item alone, and recoding one into the other makes their keys
    // collide, which recodeRefusals() relies on.
    StockLot l;
    l.key = {kSite, item, kNoneCode, batch, QStringLiteral("01/2016"), QStringLiteral("01/2014"), 0, kCutOff, QStringLiteral("AR1"), kCutOff};
    // Opening and closing are equal, which describes a lot without movements. The lot goes in
    // through LotStore and not by a plain INSERT, and recode() later expects the movement journal
    // to agree with it.
    l.opening = l.closing = opening;
    LotStore(db, kSite).insert(l);
}
} // namespace

class TstLastYearTransfer : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Messages are recorded instead of waiting for a user, so a button's click returns by itself
    // and frameButtons() can read what was said through Msg.
    void initTestCase() { Msg::setScripted(true); }

    // The change-over year is the one before the login year; voucher numbers are what follows their
    // first character.
    void changeOverYearAndVoucherNumbers()
    {
        // For 2014-2015 the year code becomes 1314, the cut-off is the eve of that year,
        // 31/03/2013, and the opening day is the first day of the login year, 01/04/2014. The
        // second row repeats this across a change of decade.
        const struct {
            const char* years;
            int acYr;
            QDate cutOff;
            int loginCode;
            QDate opening;
        } years[] = {{"2014-2015", 1314, QDate(2013, 3, 31), 1415, QDate(2014, 4, 1)},
                     {"2020-2021", 1920, QDate(2019, 3, 31), 2021, QDate(2020, 4, 1)}};
        for (const auto& y : years) {
            // The site is passed with blanks around it and must come back trimmed, since it is
            // written to and compared with the DepCD columns.
            const ChangeOver c = changeOverOf(QString::fromLatin1(y.years), QStringLiteral(" D01 "));
            QCOMPARE(c.acYr, y.acYr);
            QCOMPARE(c.cutOff, y.cutOff);
            QCOMPARE(c.loginYearCode, y.loginCode);
            QCOMPARE(c.openingDay, y.opening);
            QCOMPARE(c.site, kSite);
        }
        // A text that does not hold two years has to raise an error rather than yield a guessed
        // year.
        QVERIFY(!failureOf([] { changeOverOf(QStringLiteral("2014"), kSite); }).isEmpty());

        // The first character is dropped even when it is a digit, so "1123" gives 123, and blanks
        // are ignored both around the text and after that character, so " A 7 " gives 7. The
        // result is -1 when nothing is left, when something other than a digit remains, or when
        // the number does not fit an int, as 12345678901 does not.
        const std::pair<const char*, int> numbers[] = {{"A123", 123}, {"B0450", 450}, {" A 7 ", 7}, {"1123", 123},
                                                       {"A12B", -1},  {"A", -1},      {"", -1},     {"A-5", -1},
                                                       {"A1.5", -1},  {"A12345678901", -1}};
        for (const auto& [vrNo, n] : numbers)
            QVERIFY2(voucherNumber(QString::fromLatin1(vrNo)) == n, vrNo);
    }

    // The depot transfer: a bill per adjustment line, the credit notes after the cut-off by their
    // header's date, the batch stock, and one opening of the login year for every account.
    void depotTransfer_data() { addBackendRows(); }
    void depotTransfer()
    {
        QFETCH(QString, backend);
        LegacyCatalog src(backend);
        fillDepotSource(src);
        Catalog cat(backend);
        // This bill is already in the catalog under year 1415 and has no counterpart in the
        // source. It is the whole of the opening expected for 1050003, a debit of 10.5.
        Db& db = cat.db();
        // A pending bill of the login year counts in its account's opening too.
        db.exec(QStringLiteral("INSERT INTO SaleM (TrnType, DivCD, AcYr, VrNo, Accode, ROP, Pend_Amt, DepCD) "
                               "VALUES (20, 'PH', 1415, 1, '1050003', 'PEND', 10.5, ?)"),
                {kSite});
        LegacyDb legacy;
        RecordedProgress p;
        TRY_DB(transferDepot(legacy.reopen(src.name(), src.serverText()), db, changeOverOf(QStringLiteral("2014-2015"), kSite),
                             kUser, kStamp, p));

        // The year filter keeps out the bill of 1415 inserted above. Bill A999 is missing because
        // a row comes from an adjustment line, and that bill has none.
        QCOMPARE(picture(db, QStringLiteral("SaleM"), {"#VrNo", "Accode", "#Pend_Amt"}, QStringLiteral("AcYr = 1314")),
                 (QStringList{"123|1050001|400", "123|1050001|600", "450|1050002|1250"}));
        // The number 123 stands on two rows, so the amount picks out the one to examine.
        const QVariantMap b = db.row(QStringLiteral("SELECT * FROM SaleM WHERE AcYr = 1314 AND Pend_Amt = 600"));
        // The adjustment's amount, 600, is expected in tot_base, tot_grossamt and net_amt alike,
        // while discount, VAT and the paid amount are 0. Nearly all the others are fixed fillers
        // that do not come from the source.
        const std::pair<const char*, QVariant> billColumns[] = {
            {"trntype", 20},          {"divcd", "PH"},        {"billtype", "1"},      {"taxtype", "V"},     {"replmcn", "0"},
            {"replmbl", 0},           {"adjtype", "-"},       {"adjacyr", 0},         {"adjvrno", 0},       {"adjmsg", "-"},
            {"transcd", 1},           {"lrno", ""},           {"cr_days", 30},        {"msg", ""},          {"mrcd", -99},
            {"zmcd", -99},            {"mrnm", "MR-MR"},      {"amnm", "AM-MANAGER"}, {"zmnm", "ZM-MANAGER"},
            {"tot_box", 0},           {"tot_base", 600},      {"tot_discamt", 0},     {"tot_grossamt", 600},
            {"tot_vatamt", 0},        {"freighttype", "N"},   {"cdn_amt", 0},         {"net_amt", 600},     {"pay_amt", 0},
            {"rop", "PEND"},          {"add_by", kUser},      {"add_dt", kStamp},     {"depcd", kSite}};
        for (const auto& [column, value] : billColumns) {
            const QVariant got = b.value(QLatin1String(column));
            // The type of the expected value chooses the comparison. An int is compared as a
            // number, since a back end may return the column as a decimal or as text, and anything
            // else is compared as text.
            const bool same = value.typeId() == QMetaType::Int ? numberValue(got) == value.toInt() : got.toString() == value.toString();
            QVERIFY2(same, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(column), got.toString())));
        }
        QCOMPARE(dateText(b.value(QStringLiteral("vrdate"))), QStringLiteral("2014-01-10"));
        QCOMPARE(dateText(b.value(QStringLiteral("lrdt"))), QStringLiteral("2014-01-12"));

        // Notes: 31/03/2013 stays behind; each keeps its header's date, now also in the earlier software.
        QCOMPARE(picture(db, QStringLiteral("SaleRetM"), {"#VrNo", "Accode", "#Pend_Amt", "RType", "ROP"},
                         QStringLiteral("AcYr = 1314 AND TrnType = 25")),
                 (QStringList{"7|1050001|1250|CNN|PEND", "9|1050002|1000|CNN|PEND"}));
        const QVariantMap n = db.row(QStringLiteral("SELECT * FROM SaleRetM WHERE VrNo = 7"));
        QCOMPARE(dateText(n.value(QStringLiteral("vrdate"))), QStringLiteral("2013-04-01"));
        QCOMPARE(dateText(n.value(QStringLiteral("lrdt"))), QStringLiteral("2013-04-01"));
        // A note carries its amount as the gross alone and leaves the base at 0, unlike a bill,
        // which has it in both.
        QCOMPARE(numberValue(n.value(QStringLiteral("tot_grossamt"))), 1250.0);
        QCOMPARE(numberValue(n.value(QStringLiteral("tot_base"))), 0.0);
        QCOMPARE(n.value(QStringLiteral("replacyr")).toString(), QStringLiteral("-"));
        QCOMPARE(n.value(QStringLiteral("depcd")).toString(), kSite);
        // The transfer also writes to the source: the line of N0008 was seeded with 01/01/2012 and
        // now bears its header's date, although the note itself was not carried over. This is why
        // the failure test below watches adjdocd1 as well.
        QCOMPARE(dateText(src.db().scalar(QStringLiteral("SELECT VrDate FROM adjdocd1 WHERE book = '6A' AND VrNo = 'N0008'"))),
                 QStringLiteral("2013-03-31"));

        // The blanks around X1 and B1 are gone, and a missing expiry is stored as 01/1901 with the
        // date 1901-01-01. Opening and closing stock both hold the summed quantity.
        QCOMPARE(picture(db, QStringLiteral("Stock"),
                         {"ItmCD", "Batch", "Exp", "@Expiry", "#MRP", "#OPQty", "#OPStc", "#ClStc", "#OPFr", "#BrQty", "#BrFr",
                          "#BrStc", "DepCD"}),
                 (QStringList{"X1|B1|01/1901|1901-01-01|12.5|10|10|10|0|0|0|0|D01",
                              "X2|B2|06/2015|2015-06-01|20|7|7|7|0|0|0|0|D01"}));

        // Bills 1000 and notes 1250: credit 250; the reverse: debit 250; the login year's bill alone: its debit.
        QCOMPARE(picture(db, QStringLiteral("AmtTrans"),
                         {"Accode", "#Credit", "#Debit", "#AcYr", "@CurrDt", "#TrnType", "DivCD", "#VrNo", "Msg", "CusSrNo",
                          "OthMsg", "BankName", "CqNo", "#OthAmt", "DepCD"}),
                 (QStringList{"1050001|250|0|1415|2014-04-01|-1|PH|0|Opening Balance|1050001|-|-|-|0|D01",
                              "1050002|0|250|1415|2014-04-01|-1|PH|0|Opening Balance|1050002|-|-|-|0|D01",
                              "1050003|0|10.5|1415|2014-04-01|-1|PH|0|Opening Balance|1050003|-|-|-|0|D01"}));
        QCOMPARE(p.places, (QStringList{"Account information transferring...", "CN information transferring...",
                                        "Transferring stock..."}));
    }

    // A second run, a voucher that cannot be numbered and a statement refused on the way write
    // nothing, in the catalog or in the earlier software.
    void depotTransferWritesAllOrNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + "/second run")) << b << "again" << "transferred before";
            // A source with one opening stock row and nothing else: the openings tell the first run,
            // and without accounts its stock does.
            QTest::newRow(qPrintable(b + "/second run of openings")) << b << "again openings" << "3 account openings";
            QTest::newRow(qPrintable(b + "/second run of stock")) << b << "again stock" << "The batch stock of X1, batch B1";
            QTest::newRow(qPrintable(b + "/bill number")) << b << "bill" << "The bill \"A12B\"";
            QTest::newRow(qPrintable(b + "/credit note number")) << b << "note" << "The credit note \"N\"";
            QTest::newRow(qPrintable(b + "/openings refused")) << b << "openings" << "row refused";
        }
    }
    void depotTransferWritesAllOrNothing()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        LegacyCatalog src(backend);
        // The trailing blank matters: it matches "again openings" and "again stock" but not the
        // plain "again", which runs on the full source.
        const bool stockOnly = fault.startsWith(QLatin1String("again "));
        if (stockOnly)
            src.openingStock(QStringLiteral("X1"), QStringLiteral("B1"), QDate(2015, 6, 17), 12.5, 7);
        else
            fillDepotSource(src);
        Catalog cat(backend);
        // Without accounts the first run writes no openings, so the stock row is the only trace by
        // which the second run can tell that it is one.
        if (fault == QLatin1String("again stock"))
            cat.db().exec(QStringLiteral("DELETE FROM MstAc"));
        LegacyDb legacy;
        Db& source = legacy.reopen(src.name(), src.serverText());
        const ChangeOver year = changeOverOf(QStringLiteral("2014-2015"), kSite);
        RecordedProgress p;
        // The first run has to succeed, and its stock rows are counted to prove that it wrote
        // something. Otherwise the refusal further down could come from another cause.
        if (fault.startsWith(QLatin1String("again"))) {
            TRY_DB(transferDepot(source, cat.db(), year, kUser, kStamp, p));
            QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM Stock")).toInt(), stockOnly ? 1 : 2);
        } else if (fault == QLatin1String("bill")) {
            src.outstandingBill(QStringLiteral("1A"), QStringLiteral("A12B"), QStringLiteral("105"), QStringLiteral("0003"), {}, {}, 0);
            // The bad bill needs an adjustment line of its own party. Without one it would be
            // passed over like A999, and its number would never be read.
            src.adjustment({"5B", "R9", {}, "1A", "A12B", "105", "0003", "1050003", 1});
        } else if (fault == QLatin1String("note")) {
            src.adjustment({"6A", "N", {}, {}, {}, {}, {}, "1050003", 1});
            // The header's date is after the cut-off, so the note is due for transfer. Its number
            // "N" leaves nothing after the first character and cannot be converted.
            src.adjustmentHeader(QStringLiteral("6A"), QStringLiteral("N"), QDate(2013, 6, 1));
        } else {
            // Account 1050003 has no transferred bill or note here, yet its opening is still
            // written, so the refusal is met. Whatever the transfer has written by then must be
            // taken back.
            refuseInsert(cat.db(), QStringLiteral("AmtTrans"), QStringLiteral("Accode"), QStringLiteral("1050003"));
        }
        // Taken after the first run and after the fault is planted, so the comparison measures the
        // failing run alone. The source is included because the transfer corrects dates there.
        const QStringList catalogBefore = tableRows(cat.db(), kDepotTables);
        const QStringList sourceBefore = tableRows(src.db(), {QStringLiteral("adjdocd1")});
        const QString why = failureOf([&] { transferDepot(source, cat.db(), year, kUser, kStamp, p); });
        QVERIFY2(why.contains(message), qPrintable(why));
        QCOMPARE(tableRows(cat.db(), kDepotTables), catalogBefore);
        QCOMPARE(tableRows(src.db(), {QStringLiteral("adjdocd1")}), sourceBefore);
    }

    // The plant transfer: a lot for each batch with a rate, its stock rows counted once and added up.
    void plantTransfer_data() { addBackendRows(); }
    void plantTransfer()
    {
        QFETCH(QString, backend);
        LegacyCatalog src(backend);
        const QDate exp(2016, 5, 20);
        // The stock row matches two equal rates. A plain join would count it twice and give 20,
        // while the lot must open with 10.
        src.openingStock(QStringLiteral("X1"), QStringLiteral("B1"), exp, 12.5, 10); // two equal rates
        src.rate(QStringLiteral("X1"), QStringLiteral("B1"), 12.5, exp, QDate(2013, 5, 1), QStringLiteral("3"));
        src.rate(QStringLiteral("X1"), QStringLiteral("B1"), 12.5, exp, QDate(2013, 5, 1), QStringLiteral("3"));
        // Batch B2 has stock but no rate, so it gets no lot, and the transfer reports three lots
        // for four batches.
        src.openingStock(QStringLiteral("X1"), QStringLiteral("B2"), exp, 12.5, 4); // no rate
        // Two stock rows, 5 and 7.25, meet two rates of the same month, 01/2013. They must give
        // one lot of 12.25, where joining each row with each rate would give 24.5.
        src.openingStock(QStringLiteral(" X2"), QStringLiteral("B3 "), exp, 7, 5); // two rows, rates of one month
        src.openingStock(QStringLiteral(" X2"), QStringLiteral("B3 "), exp, 7, 7.25);
        src.rate(QStringLiteral(" X2"), QStringLiteral("B3 "), 7, exp, QDate(2013, 1, 20), {});
        src.rate(QStringLiteral(" X2"), QStringLiteral("B3 "), 7, exp, QDate(2013, 1, 5), {});
        src.openingStock(QStringLiteral("X3"), QStringLiteral("B4"), {}, 3, 1); // no dates
        src.rate(QStringLiteral("X3"), QStringLiteral("B4"), 3, {}, {}, {});
        Catalog cat(backend);
        Db& db = cat.db();
        LegacyDb legacy;
        Db& source = legacy.reopen(src.name(), src.serverText());
        const ChangeOver year = changeOverOf(QStringLiteral("2014-2015"), kSite);
        RecordedProgress p;
        int lots = 0;
        TRY_DB(lots = transferPlant(source, db, year, p));
        QCOMPARE(lots, 3);
        // Manufacture and expiry are reduced to the first of their month, and missing ones become
        // 01/1901. SRNDt and ARDt are filled with the cut-off, as the lots have no receipt of
        // their own.
        QCOMPARE(picture(db, QStringLiteral("plntstock"),
                         {"ItmCD", "Batch", "Exp", "@Expiry", "Mfg", "@MfgDt", "#OPStc", "#ClStc", "#InStc", "type", "Cat", "#mrp",
                          "#BrStc", "#MfgCD", "#SRNNo", "@SRNDt", "ARNo", "@ARDt", "DepCD"}),
                 (QStringList{"X1|B1|05/2016|2016-05-01|05/2013|2013-05-01|10|10|0|P|--|12.5|0|-99|0|2013-03-31||2013-03-31|D01",
                              "X2|B3|05/2016|2016-05-01|01/2013|2013-01-01|12.25|12.25|0|P|--|7|0|-99|0|2013-03-31||2013-03-31|D01",
                              "X3|B4|01/1901|1901-01-01|01/1901|1901-01-01|1|1|0|P|--|3|0|-99|0|2013-03-31||2013-03-31|D01"}));
        // The journal has to account for the lots' stock, so a transfer that wrote plntstock
        // without it would fail here even with the right quantities.
        QVERIFY2(MovementJournal::differences(db).isEmpty(), qPrintable(MovementJournal::differences(db).join('\n')));
        QCOMPARE(p.places, QStringList{"Transferring stock..."});
        QCOMPARE(p.total, 3);

        // Once only: the lots are there.
        const QStringList before = tableRows(db, {QStringLiteral("plntstock")});
        QString why = failureOf([&] { transferPlant(source, db, year, p); });
        QVERIFY2(why.contains(QStringLiteral("transferred before")), qPrintable(why));
        QCOMPARE(tableRows(db, {QStringLiteral("plntstock")}), before);

        // A batch whose rates differ in their month cannot be told, and stops the transfer.
        Catalog fresh(backend);
        // The existing rate of X3 has no date and counts as 01/1901, so one of 02/2013 makes the
        // month ambiguous. The run needs the fresh catalog, because the first one would be refused
        // earlier as already transferred.
        src.rate(QStringLiteral("X3"), QStringLiteral("B4"), 3, {}, QDate(2013, 2, 1), {});
        why = failureOf([&] { transferPlant(source, fresh.db(), year, p); });
        QVERIFY2(why.contains(QStringLiteral("material X3, batch B4")) && why.contains(QStringLiteral("01/1901, 02/2013")),
                 qPrintable(why));
        // X1 and X2 could have been transferred, but one undecidable batch must stop them too.
        QCOMPARE(tableRows(fresh.db(), {QStringLiteral("plntstock")}), QStringList{});

        // No stock row with a rate: nothing done.
        src.db().exec(QStringLiteral("DELETE FROM mstrate"));
        // A new recorder is needed because p already holds the places of the earlier runs. The
        // catalog can be used again, since the refused run left no lots in it.
        RecordedProgress none;
        TRY_DB(lots = transferPlant(source, fresh.db(), year, none));
        QCOMPARE(lots, 0);
        QVERIFY(none.places.isEmpty());
    }

    // The recode: every mapping in OCode order over the six tables; the movement journal follows the lots.
    void recode_data() { addBackendRows(); }
    void recode()
    {
        QFETCH(QString, backend);
        Catalog cat(backend);
        Db& db = cat.db();
        // The mappings build on one another: B1 becomes N2, and the later mapping of N2 takes it
        // on to N3. A2 maps to itself and must change nothing. The old codes are stored with a
        // trailing blank, which the recode has to ignore to find their rows.
        for (const char* m : {"A1>N1", "A2>A2", "B1>N2", "N2>N3"}) {
            const QStringList codes = QString::fromLatin1(m).split(QLatin1Char('>'));
            db.exec(QStringLiteral("INSERT INTO CodeMrg (OCode, NCode) VALUES (?, ?)"), {codes[0] + QStringLiteral(" "), codes[1]});
        }
        // Each code gets one row in each of the six tables, KEEP included, which has no mapping
        // and must come through unchanged.
        for (const char* code : {"A1", "A2", "B1", "KEEP"}) {
            const QString c = QString::fromLatin1(code);
            db.exec(QStringLiteral("INSERT INTO TmpMStrate (itemcd, batch) VALUES (?, 'T')"), {c});
            db.exec(QStringLiteral("INSERT INTO Stock (DepCD, ItmCD, Batch, Exp) VALUES (?, ?, 'S', '01/2016')"), {kSite, c});
            for (const char* t : {"SaleD", "PurD", "SaleRetD"})
                db.exec(QStringLiteral("INSERT INTO %1 (DivCD, DepCD, TrnType, AcYr, VrNo, ItmCD) VALUES ('PH', ?, 20, 1314, 1, ?)")
                            .arg(QLatin1String(t)),
                        {kSite, c});
            addLot(db, c, QStringLiteral("L"), 5);
        }
        RecordedProgress p;
        int merges = 0;
        TRY_DB(merges = recodeItems(db, p));
        // The result counts the mappings gone through, not the codes changed: A2 onto itself is
        // counted, and so is N2, which no seeded row bore at the start.
        QCOMPARE(merges, 4);
        const QStringList codes{"A2", "KEEP", "N1", "N3"}; // B1 went on to N3 through N2
        for (const QString& t : kRecodedTables) {
            const QString column = t == QLatin1String("TmpMStrate") ? QStringLiteral("itemcd") : QStringLiteral("ItmCD");
            QCOMPARE(columnValues(db, QStringLiteral("SELECT %1 FROM %2").arg(column, t)), codes);
        }
        QVERIFY2(MovementJournal::differences(db).isEmpty(), qPrintable(MovementJournal::differences(db).join('\n')));
        QCOMPARE(p.places, QStringList{"Update in proccessing..."});
        QCOMPARE(p.total, 4);

        // An empty code merge list: nothing changes.
        db.exec(QStringLiteral("DELETE FROM CodeMrg"));
        // The tables already hold the new codes here, so this also shows that a recode without
        // mappings leaves earlier results alone.
        const QStringList before = tableRows(db, kRecodedTables);
        RecordedProgress none;
        TRY_DB(merges = recodeItems(db, none));
        QCOMPARE(merges, 0);
        QCOMPARE(tableRows(db, kRecodedTables), before);
        QVERIFY(none.places.isEmpty());
    }

    // A recode that would make two lots or batch stock rows one, or of a code the plant's documents
    // name, is refused with its mapping, and the mappings before it are undone.
    void recodeRefusals_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + "/onto a lot")) << b << "lot" << "material A1, batch L";
            QTest::newRow(qPrintable(b + "/onto a lot without dates")) << b << "undated" << "material A1, batch U";
            QTest::newRow(qPrintable(b + "/onto a batch stock row")) << b << "stock" << "batch S, expiry 01/2016";
            QTest::newRow(qPrintable(b + "/receipt lines")) << b << "receipt" << "(PurDPlnt)";
            QTest::newRow(qPrintable(b + "/empty new code")) << b << "empty" << "an item code is missing";
        }
    }
    void recodeRefusals()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        Catalog cat(backend);
        Db& db = cat.db();
        // The blank stands for a missing new code. The expected message contains the trimmed
        // target, so in this case nothing stands between "into" and "cannot" but the blanks.
        const QString target = fault == QLatin1String("empty") ? QStringLiteral(" ") : QStringLiteral("N1");
        // 0A comes before A1 in OCode order and its mapping meets no obstacle. It is there so that
        // a mapping has already been made when A1 is refused and has to be undone.
        db.exec(QStringLiteral("INSERT INTO CodeMrg (OCode, NCode) VALUES ('0A', 'N0'), ('A1', ?)"), {target});
        for (const char* code : {"0A", "A1"}) {
            db.exec(QStringLiteral("INSERT INTO SaleD (DivCD, DepCD, TrnType, AcYr, VrNo, ItmCD) VALUES ('PH', ?, 20, 1314, 1, ?)"),
                    {kSite, QString::fromLatin1(code)});
            addLot(db, QString::fromLatin1(code), QStringLiteral("L"), 1);
        }
        if (fault == QLatin1String("lot")) {
            addLot(db, QStringLiteral("N1"), QStringLiteral("L"), 2);
        } else if (fault == QLatin1String("undated")) {
            // These rows leave out their date columns. In SQL a null equals nothing, not even
            // another null, so a check that compared such columns with a plain "=" would miss that
            // the two lots become one.
            for (const char* code : {"A1", "N1"})
                db.exec(QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, Batch, Mfg, Exp, DepCD, SRNNo, ARNo) "
                                       "VALUES (?, -99, 'U', '01/2014', '01/2016', ?, 0, '')"),
                        {QString::fromLatin1(code), kSite});
        } else if (fault == QLatin1String("stock")) {
            // The two rows agree in site, batch, expiry and MRP, so the item is all that keeps
            // them apart.
            for (const char* code : {"A1", "N1"})
                db.exec(QStringLiteral("INSERT INTO Stock (DepCD, ItmCD, Batch, Exp, MRP) VALUES (?, ?, 'S', '01/2016', 10)"),
                        {kSite, QString::fromLatin1(code)});
        } else if (fault == QLatin1String("receipt")) {
            // PurDPlnt is not among the tables a recode changes, so the receipt line would go on
            // naming A1 after the stock had moved to N1.
            db.exec(QStringLiteral("INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD) "
                                   "VALUES ('PH', ?, 10, 1314, 1, '1', 1, 'A1')"),
                    {kSite});
        }
        const QStringList before = tableRows(db, kRecodedTables);
        RecordedProgress p;
        const QString why = failureOf([&] { recodeItems(db, p); });
        QVERIFY2(why.startsWith(QStringLiteral("The code merge of A1 into %1 cannot be made").arg(target.trimmed())) && why.contains(message),
                 qPrintable(why));
        // SaleD and plntstock held rows of 0A before the call, so equality here also proves that
        // the finished mapping of 0A to N0 was rolled back.
        QCOMPARE(tableRows(db, kRecodedTables), before);
    }

    // The frame's buttons: after the database's name; the depot transfer ends with its message and
    // empties the progress line, the plant transfer and the recode end silently.
    void frameButtons_data() { addBackendRows(); }
    void frameButtons()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend, QStringLiteral("DDIS"), QStringLiteral("2014-2015"));
        // The login helper returns the reason for a refusal, and an empty text means success. It
        // must come before session().catalogConn() is used below.
        const QString refused = logInSetupAdmin(firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        LegacyCatalog src(backend);
        fillDepotSource(src);
        // The depot source has stock but no rates. Without this one the plant transfer would find
        // nothing to do, and with it only X2 gets a lot.
        src.rate(QStringLiteral("X2"), QStringLiteral("B2"), 20, {}, QDate(2013, 6, 1), {});
        Db& catalog = session().catalogConn();

        SoftwareSetup w;
        for (QPushButton* b : {w.CmdLastYearCls, w.CmdLastYearCls2, w.CmdImport})
            QCOMPARE(b->parentWidget(), w.FrameHide);
        // The ampersand marks the button's shortcut key in Qt and is removed so that the test
        // compares the visible words only.
        QCOMPARE(w.CmdLastYearCls->text().remove(QLatin1Char('&')), QStringLiteral("2. Acconova Last year transfer to Tarex ERP-Distributor"));
        QCOMPARE(w.TxtDBName->nextInFocusChain(), w.CmdLastYearCls);
        QCOMPARE(w.CmdLastYearCls->nextInFocusChain(), w.CmdLastYearCls2);
        QCOMPARE(w.CmdLastYearCls2->nextInFocusChain(), w.CmdImport);
        QCOMPARE(w.CmdImport->nextInFocusChain(), w.AcconovaGrid);
        // The window takes the source database from this field, so it has to be filled before the
        // transfer buttons are clicked.
        w.TxtDBName->setText(src.name());

        Msg::clearShown();
        w.CmdLastYearCls->click();
        QCOMPARE(Msg::lastText(), QStringLiteral("Transfer completed."));
        QVERIFY(w.LblTotal->text().isEmpty() && w.LblPlace->text().isEmpty() && w.LblCurrent->text().isEmpty());
        // DISTINCT folds the three bills into one value, which shows that each carries the same
        // user and site. The site is the firm's own, P01, not the D01 the other tests pass in.
        QCOMPARE(columnValues(catalog, QStringLiteral("SELECT DISTINCT Add_By || '/' || DepCD FROM SaleM")), QStringList{"SOFT/P01"});
        QCOMPARE(catalog.scalar(QStringLiteral("SELECT COUNT(*) FROM AmtTrans WHERE AcYr = 1415")).toInt(), 0); // no accounts

        Msg::clearShown();
        // The list of messages was cleared just before, so an empty list afterwards proves that
        // this click showed none.
        w.CmdLastYearCls2->click();
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        QCOMPARE(picture(catalog, QStringLiteral("plntstock"), {"ItmCD", "@SRNDt"}), QStringList{"X2|2013-03-31"});
        // Unlike the depot transfer, the plant transfer leaves its last progress text standing.
        QCOMPARE(w.LblPlace->text(), QStringLiteral("Transferring stock..."));

        // X2 has a lot only because the plant transfer has just run, so the order of the clicks
        // matters.
        catalog.exec(QStringLiteral("INSERT INTO CodeMrg (OCode, NCode) VALUES ('X2', 'Y2')"));
        w.CmdImport->click();
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        QCOMPARE(columnValues(catalog, QStringLiteral("SELECT ItmCD FROM plntstock")), QStringList{"Y2"});

        // A second depot transfer is refused and says why.
        w.CmdLastYearCls->click();
        // The transfer's error must not leave the click handler. It is shown as a critical
        // message, and the reason is the text that transferDepot gave.
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QVERIFY2(Msg::lastText().contains(QStringLiteral("transferred before")), qPrintable(Msg::lastText()));
    }
};

// The macro supplies main() and runs the private slots as tests. The moc file has to be included
// after it because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TstLastYearTransfer)
#include "tst_last_year_transfer.moc"
