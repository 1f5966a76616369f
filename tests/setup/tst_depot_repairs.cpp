// The depot's repairs on small fixtures of sale bills, credit notes, stock rows, tax structures and
// accounts, on every back end: what each one changes, what it must leave alone, and a second run.
// Then the setup window's buttons of these repairs and of the schema checks, each with its ending.
#include "LegacyCatalog.h"
#include "RecordedProgress.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "frame/Messages.h"
#include "platform/Columns.h"
#include "setup/DepotRepairs.h"
#include "setup/SoftwareSetup.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <tuple>

using namespace tarex;
using namespace tarex::test;
using namespace tarex::DepotRepairs;

namespace {
// The default site of the fixtures: bill() writes it unless a test passes its own DepCD. Rows for
// "002" stand for the second site of a head office and must not be mixed with these.
const QString kSite = QStringLiteral("001");

// The catalog a test works on. The member cat is constructed before the constructor body runs, so
// its connection already exists when CatalogSchema::build lays the tables into it, and a test can
// insert as soon as it holds a Catalog.
struct Catalog {
    ScratchCatalog cat;
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("dr")) { CatalogSchema::build(cat.db()); }
    Db& db() { return cat.db(); }
};

// Inserts one SaleM row of TrnType 20. The fixed columns come first and whatever a test passes in
// more is laid over them, so a test can add columns such as ReplRBL or replace a default such as
// DepCD or Accode. The keys compare case-sensitively, so an override has to spell the column
// exactly as the default does, or the column would be listed twice.
void bill(Db& db, const QString& div, int acYr, int vrNo, const QString& adjType, int adjAcYr, int adjVrNo,
          const QVariantMap& more = {})
{
    // The day of VrDate is derived from the number and stays within 1 to 28, valid in any month:
    // bill 21 gives 21 % 28 + 1 = 22, the 2014-10-22 that creditNoteAdjustments expects.
    QVariantMap row{{QStringLiteral("TrnType"), 20}, {QStringLiteral("DivCD"), div},       {QStringLiteral("AcYr"), acYr},
                    {QStringLiteral("VrNo"), vrNo},  {QStringLiteral("VrDate"), QDate(2014, 10, vrNo % 28 + 1)},
                    {QStringLiteral("AdjType"), adjType}, {QStringLiteral("AdjAcYr"), adjAcYr},
                    {QStringLiteral("AdjVrNo"), adjVrNo}, {QStringLiteral("DepCD"), kSite}, {QStringLiteral("Accode"), QStringLiteral("0010001")}};
    // This has to come before the placeholders are counted, since new keys make the row longer. A
    // key already present takes the new value and adds no column.
    row.insert(more);
    QStringList marks(row.size(), QStringLiteral("?"));
    // keys() and values() of a QVariantMap both run in ascending key order, so each value lands
    // under its own column whatever order the test wrote them in.
    db.exec(QStringLiteral("INSERT INTO SaleM (%1) VALUES (%2)").arg(row.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            row.values());
}

// Inserts a credit note of TrnType 25 with an earlier settlement already on it: PEND, 'old', 1314
// and 3. A note that a repair leaves alone therefore reads "old|PEND|1314|3" in noteState, and a
// partly changed one shows at once.
void note(Db& db, const QString& div, const QString& site, const QString& kind, int acYr, int vrNo)
{
    db.exec(QStringLiteral("INSERT INTO SaleRetM (TrnType, DivCD, AcYr, VrNo, VrDate, RType, DepCD, ROP, AdjMsg, ReplAcYr, ReplBLNo) "
                           "VALUES (25, ?, ?, ?, ?, ?, ?, 'PEND', 'old', '1314', 3)"),
            {div, acYr, vrNo, QDate(2014, 9, 1), kind, site});
}

// A credit note as "div/site/kind/number:AdjMsg|ROP|ReplAcYr|ReplBLNo".
QString noteState(Db& db, const QString& div, const QString& site, const QString& kind, int vrNo)
{
    // The year is not part of the condition, so a fixture must not give two notes of one division,
    // site and kind the same number in different years; the row read back would be ambiguous.
    const RowReader r(db.row(QStringLiteral("SELECT AdjMsg, ROP, ReplAcYr, ReplBLNo FROM SaleRetM WHERE DivCD = ? AND DepCD = ? "
                                            "AND RType = ? AND VrNo = ?"),
                             {div, site, kind, vrNo}));
    return QStringLiteral("%1|%2|%3|%4").arg(r.rawText("adjmsg"), r.text("rop"), r.text("replacyr"),
                                             QString::number(r.whole("replblno")));
}

// The tables compared before and after the second run of moveCreditNoteAdjustments: the bills, the
// notes and the adjustments written from them.
const QStringList kSaleTables{QStringLiteral("SaleM"), QStringLiteral("SaleRetM"), QStringLiteral("SLSRCNAdj")};
} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data. All of those call
// addBackendRows, so each test runs once per back end, which it fetches as "backend" and uses to
// build its own catalog.
class TstDepotRepairs : public QObject {
    Q_OBJECT

private slots:
    // Set once before the first test, because buttons() clicks real buttons and then reads their
    // messages back through Msg::shown instead of having someone answer them.
    void initTestCase() { Msg::setScripted(true); }
    // Qt Test calls this before each data row, so messages from one back end's run are not counted
    // in the next.
    void init() { Msg::clearShown(); }

    // A replacement bill of the year marks the note of its division and its own site with the text:
    // at a head office holding two sites' bills, each site's bill marks its own site's note; a bill
    // of another year is not read.
    void replacementNotes_data() { addBackendRows(); }
    void replacementNotes()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        Db& db = c.db();
        // The bill carries both amounts on purpose. Kind RMR must take ReplRBL and ReplRCN, giving
        // 500 and X; the 9 in ReplMBL must not reach the text.
        bill(db, QStringLiteral("PH"), 1415, 12, QStringLiteral("RMR"), 1415, 7,
             {{QStringLiteral("ReplRBL"), 500}, {QStringLiteral("ReplRCN"), QStringLiteral("X")}, {QStringLiteral("ReplMBL"), 9}});
        // Kind RNM takes the other pair, ReplMBL and ReplMCN. The bill is of 1415 but its note is
        // of 1314, so the year passed to the repair selects bills, not notes. The half and the
        // apostrophe check how the amount is written and that the text reaches the note intact.
        bill(db, QStringLiteral("PH"), 1415, 13, QStringLiteral("RNM"), 1314, 8,
             {{QStringLiteral("ReplMBL"), 250.5}, {QStringLiteral("ReplMCN"), QStringLiteral("King's")}});
        // A bill of 1314, outside the year asked for. Its note 9 exists and matches, so only the
        // year keeps it from being marked.
        bill(db, QStringLiteral("PH"), 1314, 14, QStringLiteral("RMR"), 1314, 9, {{QStringLiteral("ReplRBL"), 1}});
        // Points at the same kind, year and number as bill 12 but from site 002. If the site were
        // left out of the match, the two bills would compete for both notes numbered 7.
        bill(db, QStringLiteral("PH"), 1415, 23, QStringLiteral("RMR"), 1415, 7,
             {{QStringLiteral("ReplRBL"), 70}, {QStringLiteral("ReplRCN"), QStringLiteral("Y")}, {QStringLiteral("DepCD"), QStringLiteral("002")}});
        note(db, QStringLiteral("PH"), kSite, QStringLiteral("RMR"), 1415, 7);
        note(db, QStringLiteral("PH"), QStringLiteral("002"), QStringLiteral("RMR"), 1415, 7);
        note(db, QStringLiteral("PH"), kSite, QStringLiteral("RNM"), 1314, 8);
        note(db, QStringLiteral("PH"), kSite, QStringLiteral("RMR"), 1314, 9);

        int marked = 0;
        TRY_DB(marked = markReplacementNotes(db, 1415));
        // Bills 12, 13 and 23 each mark one note; bill 14 is of the other year.
        QCOMPARE(marked, 3);
        // The message is built from the bill's division, year and number, the replacement amount,
        // the note's kind, division and number, and the credit note text. The note also becomes
        // PAID and its replacement year and number change from 1314 and 3 to those of the bill.
        QCOMPARE(noteState(db, QStringLiteral("PH"), kSite, QStringLiteral("RMR"), 7),
                 QStringLiteral("[SL/PH/1415/12][REPL Bill Amt. 500] [RMR/PH/7][X]|PAID|1415|12"));
        QCOMPARE(noteState(db, QStringLiteral("PH"), kSite, QStringLiteral("RNM"), 8),
                 QStringLiteral("[SL/PH/1415/13][REPL Bill Amt. 250.5] [RNM/PH/8][King's]|PAID|1415|13"));
        QCOMPARE(noteState(db, QStringLiteral("PH"), QStringLiteral("002"), QStringLiteral("RMR"), 7),
                 QStringLiteral("[SL/PH/1415/23][REPL Bill Amt. 70] [RMR/PH/7][Y]|PAID|1415|23"));
        QCOMPARE(noteState(db, QStringLiteral("PH"), kSite, QStringLiteral("RMR"), 9), QStringLiteral("old|PEND|1314|3"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT ReplAdj FROM SaleRetM WHERE RType = 'RMR' AND VrNo = 7 AND DepCD = ?"), {kSite}).toInt(), 1);
    }

    // An ordinary credit-note adjustment moves into SLSRCNAdj and is cleared on the bill and on that
    // note alone: a note of the same number of another kind, division or site is neither paired nor
    // cleared (a head office's bill of site 002 takes site 002's note), a bill whose note is missing
    // stays, and a second run finds nothing.
    void creditNoteAdjustments_data() { addBackendRows(); }
    void creditNoteAdjustments()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        Db& db = c.db();
        bill(db, QStringLiteral("PH"), 1415, 21, QStringLiteral("CNN"), 1415, 5, {{QStringLiteral("CDN_Amt"), 120.5}});
        // The only CNS note in the fixture is number 5, so this bill, which asks for number 6, has
        // no partner. It must stay as it is and not be counted.
        bill(db, QStringLiteral("PH"), 1415, 22, QStringLiteral("CNS"), 1415, 6, {{QStringLiteral("CDN_Amt"), 40}});
        // Of the four notes numbered 5, only this one agrees with bill 21 in division, site and
        // kind. Each of the next three differs in exactly one of these, so dropping any one
        // condition from the match would pair or clear a wrong note.
        note(db, QStringLiteral("PH"), kSite, QStringLiteral("CNN"), 1415, 5);
        note(db, QStringLiteral("PH"), kSite, QStringLiteral("CNS"), 1415, 5);
        note(db, QStringLiteral("GE"), kSite, QStringLiteral("CNN"), 1415, 5);
        note(db, QStringLiteral("PH"), QStringLiteral("002"), QStringLiteral("CNN"), 1415, 5);
        // A bill of site 002 with a note 7 at both sites: it must pair with the note of its own
        // DepCD and not with the one at 001.
        bill(db, QStringLiteral("PH"), 1415, 23, QStringLiteral("CNN"), 1415, 7,
             {{QStringLiteral("CDN_Amt"), 30}, {QStringLiteral("DepCD"), QStringLiteral("002")}});
        note(db, QStringLiteral("PH"), kSite, QStringLiteral("CNN"), 1415, 7);
        note(db, QStringLiteral("PH"), QStringLiteral("002"), QStringLiteral("CNN"), 1415, 7);

        RecordedProgress progress;
        int moved = 0;
        TRY_DB(moved = moveCreditNoteAdjustments(db, progress));
        // Bills 21 and 23 move; bill 22 has no note to pair with.
        QCOMPARE(moved, 2);
        const RowReader adj(db.row(QStringLiteral("SELECT * FROM SLSRCNAdj WHERE SLVrNo = 21")));
        // The row joins both documents: number and date from the bill, kind, type 25, year, number
        // and date from the note. Both amounts are 120.5, which can only be the bill's CDN_Amt, as
        // note() stores no amount.
        QCOMPARE(QStringList({adj.text("divcd"), adj.text("depcd"), QString::number(adj.whole("slvrno")), adj.date("slvrdate").toString(Qt::ISODate),
                              adj.text("srtype"), QString::number(adj.whole("srtrntype")), QString::number(adj.whole("sracyr")),
                              QString::number(adj.whole("srvrno")), adj.date("srvrdate").toString(Qt::ISODate),
                              QString::number(adj.amount("srnetamt")), QString::number(adj.amount("adjamt"))}),
                 (QStringList{"PH", "001", "21", "2014-10-22", "CNN", "25", "1415", "5", "2014-09-01", "120.5", "120.5"}));
        // A moved bill is reset to "-" in AdjType and AdjMsg and to 0 in year and number, while
        // bill 22 keeps its reference. COALESCE is needed because joining a NULL with || would
        // make the whole text NULL for a bill that has no message.
        QCOMPARE(columnValues(db, QStringLiteral("SELECT VrNo || ':' || AdjType || '/' || AdjAcYr || '/' || AdjVrNo || '/' || COALESCE(AdjMsg, '') FROM SaleM")),
                 (QStringList{"21:-/0/0/-", "22:CNS/1415/6/", "23:-/0/0/-"}));
        // Clearing a note resets the message and the replacement year and number but leaves ROP at
        // PEND, unlike markReplacementNotes, which sets PAID.
        QCOMPARE(noteState(db, QStringLiteral("PH"), kSite, QStringLiteral("CNN"), 5), QStringLiteral("-|PEND|0|0"));
        QCOMPARE(noteState(db, QStringLiteral("PH"), QStringLiteral("002"), QStringLiteral("CNN"), 7), QStringLiteral("-|PEND|0|0"));
        QCOMPARE(noteState(db, QStringLiteral("PH"), kSite, QStringLiteral("CNN"), 7), QStringLiteral("old|PEND|1314|3"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT DepCD FROM SLSRCNAdj WHERE SLVrNo = 23")).toString(), QStringLiteral("002"));
        for (const auto& [div, site, kind] : {std::tuple{"PH", "001", "CNS"}, std::tuple{"GE", "001", "CNN"}, std::tuple{"PH", "002", "CNN"}})
            QCOMPARE(noteState(db, QLatin1String(div), QLatin1String(site), QLatin1String(kind), 5), QStringLiteral("old|PEND|1314|3"));

        // Taken after the first run, so the comparison below proves that the second run neither
        // adds another adjustment row nor touches bill 22, which still names its missing note.
        const QStringList after = tableRows(db, kSaleTables);
        TRY_DB(moved = moveCreditNoteAdjustments(db, progress));
        QCOMPARE(moved, 0);
        QCOMPARE(tableRows(db, kSaleTables), after);
    }

    // The hierarchy codes come from the document's account, NULL where the account is missing; the
    // purchase re-code and the state-28 rows give the same rows when run twice, a loaded row kept.
    void accountsAndTaxes_data() { addBackendRows(); }
    void accountsAndTaxes()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        Db& db = c.db();
        // The five codes are 1 to 5 in column order, so the joined text 12345 shows that each
        // landed in its own column and none were swapped.
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Name, MRCD, AMCD, RMCD, DMCD, ZMCD) VALUES ('0010001', 'A', 1, 2, 3, 4, 5)"));
        bill(db, QStringLiteral("PH"), 1415, 1, QStringLiteral("-"), 0, 0);
        // Its account does not exist in MstAc, and it already holds MRCD 8. The return inserted
        // next is in the same position with ZMCD 9. Such old codes must be replaced by NULL, not
        // kept.
        bill(db, QStringLiteral("PH"), 1415, 2, QStringLiteral("-"), 0, 0, {{QStringLiteral("Accode"), QStringLiteral("0099999")}, {QStringLiteral("MRCD"), 8}});
        db.exec(QStringLiteral("INSERT INTO SaleRetM (TrnType, DivCD, AcYr, VrNo, DepCD, Accode, ZMCD) VALUES (25, 'PH', 1415, 1, '001', '0099999', 9)"));
        TRY_DB(stampSalesHierarchy(db));
        // One NULL among the codes makes the whole || expression NULL, which COALESCE turns into
        // 'none'. The return's codes are therefore checked for NULL column by column in the next
        // query.
        QCOMPARE(columnValues(db, QStringLiteral("SELECT VrNo || ':' || COALESCE(CAST(MRCD AS VARCHAR(3)) || CAST(AMCD AS VARCHAR(3)) || "
                                                 "CAST(RMCD AS VARCHAR(3)) || CAST(DMCD AS VARCHAR(3)) || CAST(ZMCD AS VARCHAR(3)), 'none') FROM SaleM")),
                 (QStringList{"1:12345", "2:none"}));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleRetM WHERE MRCD IS NULL AND AMCD IS NULL AND RMCD IS NULL "
                                          "AND DMCD IS NULL AND ZMCD IS NULL")).toInt(), 1);

        // Two purchases carry accounts that are re-coded, 0010000 to 0040000 and 0020000 to
        // 0050000; the third, 0030000, must stay.
        db.exec(QStringLiteral("INSERT INTO PurM (DivCD, DepCD, TrnType, AcYr, VrNo, Accode) VALUES "
                               "('PH', '001', 10, 1415, 1, '0010000'), ('PH', '001', 10, 1415, 2, '0020000'), ('PH', '001', 10, 1415, 3, '0030000')"));
        // Accode and CusSrNo are re-coded independently: the '-500000' lines keep their Accode
        // while their CusSrNo changes. The line of TrnType 20 carries the same old account and
        // must not change, since only the purchase lines of type 10 are in scope.
        db.exec(QStringLiteral("INSERT INTO AmtTrans (TrnType, AcYr, DivCD, VrNo, Accode, CusSrNo, DepCD) VALUES "
                               "(10, 1415, 'PH', 1, '0010000', '0010000', '001'), (10, 1415, 'PH', 1, '-500000', '0010000', '001'), "
                               "(20, 1415, 'PH', 1, '0010000', '0010000', '001'), (10, 1415, 'PH', 2, '-500000', '0020000', '001')"));
        TRY_DB(recodePurchaseAccounts(db));
        const QStringList recoded = tableRows(db, {QStringLiteral("PurM"), QStringLiteral("AmtTrans")});
        QCOMPARE(columnValues(db, QStringLiteral("SELECT VrNo || ':' || Accode FROM PurM")), (QStringList{"1:0040000", "2:0050000", "3:0030000"}));
        QCOMPARE(columnValues(db, QStringLiteral("SELECT TrnType || ':' || Accode || '/' || CusSrNo FROM AmtTrans")),
                 (QStringList{"10:-500000/0040000", "10:-500000/0050000", "10:0040000/0040000", "20:0010000/0010000"}));
        // The new codes must not themselves be picked up and changed again, so a second run has to
        // leave both tables as the first left them.
        TRY_DB(recodePurchaseAccounts(db));
        QCOMPARE(tableRows(db, {QStringLiteral("PurM"), QStringLiteral("AmtTrans")}), recoded);

        db.exec(QStringLiteral("INSERT INTO MstState (StateCD, StateNM) VALUES ('28', 'ANDHRA'), ('27', 'MAHA')"));
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD) VALUES ('P1', 'ONE', 'PH'), ('P2', 'TWO', 'PH'), ('G1', 'GEN', 'GE')"));
        // State 28 has a structure for division PH only, with a NULL TB; the GE structure belongs
        // to state 27. Item G1 of GE must therefore get no row for state 28.
        db.exec(QStringLiteral("INSERT INTO DetStTax (StateCD, DivCD, TB, Vat, ADVat, Sur_Chg, ACST, TOF, WOCST, WICST) VALUES "
                               "('28', 'PH', NULL, 5, 1, 0.5, 1, 0, 4, 2), ('27', 'GE', 'V', 12.5, 0, 0, 0, 1, 0, 0)"));
        // P2 already has a row whose values differ from the PH structure, with Vat 14 against 5,
        // so overwriting it would show in the result.
        db.exec(QStringLiteral("INSERT INTO MstSt (StateCD, ItmCD, TaxBase, Vat, ACST, TOF) VALUES ('28', 'P2', 'L', 14, 0, 1)"));
        RecordedProgress progress;
        int added = 0;
        TRY_DB(added = addStateTaxRows(db, QStringLiteral("28"), progress));
        QCOMPARE(added, 1);
        // The progress counts the items gone through, P1 and P2, while only P1 gains a row because
        // P2 already has one.
        QCOMPARE(progress.total, qint64(2));
        // P1 takes Vat 5, ACST 1 and TOF 0 from the structure, hence "5:10". Its TaxBase must be
        // an empty text and not the NULL of TB, as a NULL would turn the whole joined value into
        // NULL.
        QCOMPARE(columnValues(db, QStringLiteral("SELECT StateCD || ':' || ItmCD || ':' || TaxBase || ':' || CAST(Vat AS INTEGER) || ':' "
                                                 "|| ACST || TOF FROM MstSt")),
                 (QStringList{"28:P1::5:10", "28:P2:L:14:01"}));
        const QStringList taxes = tableRows(db, {QStringLiteral("MstSt")});
        TRY_DB(added = addStateTaxRows(db, QStringLiteral("28"), progress));
        QCOMPARE(added, 0);
        QCOMPARE(tableRows(db, {QStringLiteral("MstSt")}), taxes);
    }

    // Each stock row ends at its opening plus the signed lines of its own site, batch, expiry and
    // MRP; returns of breakage stay out; with no lines a row falls back to its opening.
    void depotStock_data() { addBackendRows(); }
    void depotStock()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        Db& db = c.db();
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD) VALUES ('FG1', 'TAB', 'PH'), ('FG2', 'SYR', 'PH')"));
        // The closing figures 40, 99 and 0 are wrong on purpose, so they can only come right by
        // being recalculated. The first two rows differ only in MRP, and the third has the first
        // one's batch, expiry and MRP at another site.
        db.exec(QStringLiteral("INSERT INTO Stock (DepCD, ItmCD, Batch, MRP, Exp, OPQty, OPFr, OPStc, ClStc) VALUES "
                               "('001', 'FG1', 'B1', 10, '03/2016', 8, 2, 10, 40), ('001', 'FG1', 'B1', 12, '03/2016', 5, 0, 5, 99), "
                               "('002', 'FG1', 'B1', 10, '03/2016', 7, 0, 7, 0), ('001', 'FG2', 'S1', 30, '01/2017', 4, 0, 4, 4)"));
        const QString line = QStringLiteral("INSERT INTO %1 (DivCD, DepCD, TrnType, AcYr, VrNo, ItmCD, Batch, Exp, MRP, Qty%2) "
                                            "VALUES ('PH', ?, 1, 1516, 1, 'FG1', 'B1', '03/2016', ?, ?%3)");
        // Writes one line of item FG1, batch B1, into the given table. Only when a reason is given
        // does the statement gain the Rea column and a fourth placeholder, and the value is
        // appended last to match; the other tables are written without naming that column.
        auto add = [&](const char* table, const QString& site, double mrp, double qty, const QString& rea = {}) {
            const bool r = !rea.isEmpty();
            QVariantList v{site, mrp, qty};
            if (r)
                v << rea;
            db.exec(line.arg(QLatin1String(table), r ? QStringLiteral(", Rea") : QString(), r ? QStringLiteral(", ?") : QString()), v);
        };
        add("PurD", kSite, 10, 6);
        add("StkInwD", kSite, 10, 1);
        add("SaleD", kSite, 10, 3);
        add("PurRetD", kSite, 10, 1);
        add("StkTraD", kSite, 10, 2);
        // An adjustment carries its own sign and is added as it stands, so -0.5 lowers the stock
        // by half a unit.
        add("StockAdjD", kSite, 10, -0.5);
        add("SaleRetD", kSite, 10, 4, QStringLiteral("SL"));
        add("SaleRetD", kSite, 10, 9, QStringLiteral("BR"));
        add("SaleD", kSite, 12, 1);
        add("SaleD", QStringLiteral("002"), 10, 2);

        RecordedProgress progress;
        TRY_DB(recalcDepotStock(db, progress));
        // The total counts the two items, not the four stock rows.
        QCOMPARE(progress.total, qint64(2));
        QCOMPARE(progress.places.last(), QStringLiteral("Updating Stock of SYR"));
        // For the row at MRP 10 of site 001: 10 + 6 + 1 - 3 - 1 - 2 - 0.5 + 4 = 14.5, with the 9
        // returned as BR left out. The others are 5 - 1 = 4, an untouched 4, and 7 - 2 = 5.
        // Multiplying by ten before the cast keeps the half, so 14.5 reads 145.
        QCOMPARE(columnValues(db, QStringLiteral("SELECT DepCD || ':' || ItmCD || ':' || CAST(MRP AS INTEGER) || '=' || "
                                                 "CAST(ClStc * 10 AS INTEGER) FROM Stock")),
                 (QStringList{"001:FG1:10=145", "001:FG1:12=40", "001:FG2:30=40", "002:FG1:10=50"}));

        // With all lines gone, the figures from the first run must not linger: each row has to
        // drop back to its OPStc.
        for (const char* t : {"PurD", "StkInwD", "SaleD", "PurRetD", "StkTraD", "StockAdjD", "SaleRetD"})
            db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        TRY_DB(recalcDepotStock(db, progress));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Stock WHERE ClStc <> OPStc")).toInt(), 0);
    }

    // Two rows of one key (an older opening transfer wrote one per source row), openings 10 and 5 and
    // a sale of 3, become one row holding 12 with both openings, on the first run and the next.
    void depotStockKeyOnOneRow_data() { addBackendRows(); }
    void depotStockKeyOnOneRow()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        Db& db = c.db();
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD) VALUES ('FG1', 'TAB', 'PH')"));
        // The first two rows share site, item, batch, expiry and MRP, and the third differs in MRP
        // alone, so it must stay a row of its own.
        db.exec(QStringLiteral("INSERT INTO Stock (DepCD, ItmCD, Batch, MRP, Exp, Expiry, OPQty, OPFr, OPStc, BrStc, ClStc) VALUES "
                               "('001', 'FG1', 'B1', 10, '03/2016', ?, 10, 0, 10, 1, 10), ('001', 'FG1', 'B1', 10, '03/2016', ?, 4, 1, 5, 0, 5), "
                               "('001', 'FG1', 'B1', 11, '03/2016', ?, 2, 0, 2, 0, 0)"),
                {QDate(2016, 3, 1), QDate(2016, 3, 1), QDate(2016, 3, 1)});
        db.exec(QStringLiteral("INSERT INTO SaleD (DivCD, DepCD, TrnType, AcYr, VrNo, ItmCD, Batch, Exp, MRP, Qty) "
                               "VALUES ('PH', '001', 1, 1516, 1, 'FG1', 'B1', '03/2016', 10, 3)"));
        RecordedProgress progress;
        // The first pass merges the rows; the second must find one row and not add its openings up
        // again.
        for (int run = 0; run < 2; ++run) {
            TRY_DB(recalcDepotStock(db, progress));
            // The merged row adds up each column: OPQty 10 + 4 = 14, OPFr 0 + 1 = 1, OPStc 10 + 5
            // = 15, BrStc 1 + 0 = 1, and closes at 15 - 3 = 12. If the sale were taken off each
            // row before merging, it would close at 9. The row at MRP 11 has no sale and closes at
            // its opening, 2.
            QCOMPARE(columnValues(db, QStringLiteral("SELECT CAST(MRP AS INTEGER) || ':' || CAST(OPQty AS INTEGER) || '/' || "
                                                     "CAST(OPFr AS INTEGER) || '/' || CAST(OPStc AS INTEGER) || '/' || "
                                                     "CAST(BrStc AS INTEGER) || '=' || CAST(ClStc AS INTEGER) FROM Stock")),
                     (QStringList{"10:14/1/15/1=12", "11:2/0/2/0=2"}));
        }
    }

    // The accounts take the earlier software's values by consignee and stockist: texts trimmed with
    // their apostrophes, missing dates as 1 January 1900, a missing name keeping the catalog's;
    // consignees 049 and 111 are not read, and an account the source lacks keeps its values.
    void accountsFromLegacy_data() { addBackendRows(); }
    void accountsFromLegacy()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        Db& db = c.db();
        LegacyCatalog src(backend);
        // The source's MstAc starts without these columns, so they are added one statement at a
        // time before any row is inserted.
        for (const char* col : {"Add1 VARCHAR(50)", "Add2 VARCHAR(50)", "Add3 VARCHAR(50)", "Pin VARCHAR(10)", "Phone_O VARCHAR(15)",
                                "Phone_R VARCHAR(15)", "Fax VARCHAR(15)", "CellNo VARCHAR(15)", "Drug_LIC1 VARCHAR(25)",
                                "Drug_LIC2 VARCHAR(25)", "Drug_LIC3 VARCHAR(25)", "LIC_Date1 DATE", "LIC_Date2 DATE", "LIC_Date3 DATE",
                                "StDate DATE", "CstDate DATE", "STNo VARCHAR(25)", "CstNo VARCHAR(25)", "Contact_PR VARCHAR(35)",
                                "VatNo VARCHAR(25)", "VatDate DATE", "CR_Days INTEGER", "GR_Days INTEGER", "EccNo VARCHAR(20)",
                                "Cst_exmp BOOLEAN", "StateCD VARCHAR(4)"})
            src.db().exec(QStringLiteral("ALTER TABLE MstAc ADD COLUMN ") + QLatin1String(col));
        src.insert(QStringLiteral("MstAc"), {{QStringLiteral("Consignee"), QStringLiteral("105")}, {QStringLiteral("Stockist"), QStringLiteral("0001")},
                                             {QStringLiteral("Name"), QStringLiteral(" O'Brien Traders ")}, {QStringLiteral("Add1"), QStringLiteral("King's Road ")},
                                             {QStringLiteral("LIC_Date1"), QDate(2013, 5, 6)}, {QStringLiteral("CR_Days"), 30},
                                             {QStringLiteral("Cst_exmp"), true}, {QStringLiteral("StateCD"), QStringLiteral(" 27")}});
        // Has no name, dates or credit days. The name must keep the catalog's value, while the
        // missing CR_Days replaces the 21 already there with NULL.
        src.insert(QStringLiteral("MstAc"), {{QStringLiteral("Consignee"), QStringLiteral("106")}, {QStringLiteral("Stockist"), QStringLiteral("0002")},
                                             {QStringLiteral("Pin"), QStringLiteral("400001")}});
        src.insert(QStringLiteral("MstAc"), {{QStringLiteral("Consignee"), QStringLiteral("049")}, {QStringLiteral("Stockist"), QStringLiteral("0001")},
                                             {QStringLiteral("Name"), QStringLiteral("SKIPPED")}});
        src.insert(QStringLiteral("MstAc"), {{QStringLiteral("Consignee"), QStringLiteral("111")}, {QStringLiteral("Stockist"), QStringLiteral("0001")},
                                             {QStringLiteral("Name"), QStringLiteral("SKIPPED")}});
        // No account of the catalog matches this one. It is still read and counted, but must not
        // create an account.
        src.insert(QStringLiteral("MstAc"), {{QStringLiteral("Consignee"), QStringLiteral("300")}, {QStringLiteral("Stockist"), QStringLiteral("0001")},
                                             {QStringLiteral("Name"), QStringLiteral("NOWHERE")}});
        // Consignee, stockist and starting name; the Accode is the two codes joined, such as
        // 1050001. Accounts 049 and 111 do exist in the source, so only the rule that skips these
        // consignees protects their names.
        const char* const accounts[][3] = {{"105", "0001", "OLD"}, {"106", "0002", "KEPT NAME"}, {"049", "0001", "FORTY-NINE"},
                                           {"111", "0001", "ONE-ELEVEN"}, {"107", "0001", "NOT IN SOURCE"}};
        for (const auto& a : accounts)
            db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Consignee, Stockist, Name, Pin, CR_Days) VALUES (?, ?, ?, ?, '999', 21)"),
                    {QLatin1String(a[0]) + QLatin1String(a[1]), QLatin1String(a[0]), QLatin1String(a[1]), QLatin1String(a[2])});

        RecordedProgress progress;
        int read = 0;
        TRY_DB(read = updateAccountsFromLegacy(src.db(), db, progress));
        // Consignees 105, 106 and 300 are read, the last without an account to update; 049 and 111
        // are left out of the count.
        QCOMPARE(read, 3);
        const RowReader a(db.row(QStringLiteral("SELECT * FROM MstAc WHERE Accode = '1050001'")));
        QCOMPARE(QStringList({a.rawText("name"), a.rawText("add1"), a.rawText("add2"), a.date("lic_date1").toString(Qt::ISODate),
                              a.date("lic_date2").toString(Qt::ISODate), a.date("vatdate").toString(Qt::ISODate),
                              QString::number(a.whole("cr_days")), QString::number(a.whole("cst_exmp")), a.rawText("statecd")}),
                 (QStringList{"O'Brien Traders", "King's Road", "", "2013-05-06", "1900-01-01", "1900-01-01", "30", "1", "27"}));
        // All accounts start with Pin 999 and 21 days. Account 1050001 loses its Pin because the
        // source row has none, so an empty source text does overwrite, the name being the
        // exception.
        QCOMPARE(columnValues(db, QStringLiteral("SELECT Accode || ':' || Name || ':' || Pin || ':' || COALESCE(CAST(CR_Days AS VARCHAR(5)), 'none') FROM MstAc")),
                 (QStringList{"0490001:FORTY-NINE:999:21", "1050001:O'Brien Traders::30", "1060002:KEPT NAME:400001:none",
                              "1070001:NOT IN SOURCE:999:21", "1110001:ONE-ELEVEN:999:21"}));
        // The place shown last is the account code of consignee 300, so progress is reported even
        // for a row that matches nothing. The wording is compared letter for letter, spelling
        // included.
        QCOMPARE(progress.places.last(), QStringLiteral("Current Updateing information is 3000001"));
    }

    // Every button of these repairs and schema checks on the setup window of a depot's catalog, with
    // the ending each shows; the accounts' button reads the frame's source boxes.
    void buttons_data() { addBackendRows(); }
    void buttons()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend, QStringLiteral("DDIS"));
        // The login must succeed before the window is built; an empty text means it did, and
        // otherwise the text is shown as the reason for the failure.
        const QString refused = logInSetupAdmin(firm);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        LegacyCatalog src(backend);
        SoftwareSetup w;
        // The source name and server must be in the boxes before the loop starts, because CmdUpAc
        // reads them when clicked. The source has no account rows here, so only the ending is
        // under test, not the values.
        w.TxtTraStSchBat->setText(src.name());
        w.CmbServer->setEditText(src.serverText());
        // Serves both as the mark for this kind of ending in the table and as the part of the
        // message to look for, since the full message holds more text.
        const QString already = QStringLiteral("already in this catalog");
        // Each button with the message it must end on; an empty text means the button must finish
        // without showing one. All are clicked in this order on the same window and catalog, so a
        // later one runs on what the earlier ones left.
        const std::pair<const char*, QString> endings[] = {
            {"CmdReplUpdate", QStringLiteral("Updation completed.")},
            {"CmdNewCNUpdate", QStringLiteral("CN Updation completed.")},
            {"Cmdhqmrupdate", QStringLiteral("Sales & Sales Return Updation completed.")},
            {"CmdUpPurchase", QStringLiteral("Updatation Done.")},
            {"CmdStockUp", QStringLiteral("Stock Update Successfully....")},
            {"CmdUStaTaxS", QStringLiteral("Process completed succesfully")},
            {"CmdUpAc", QStringLiteral("Process completed.")},
            {"CmdAddFMfgName", QString()},
            {"CmdUpMRFSize", QStringLiteral("Updation Complete")},
            {"CmdAddHQ", already},
            {"CmdDUpSale", QStringLiteral("Process Completed")},
            {"CmdAFScheme", already},
        };
        for (const auto& [name, ending] : endings) {
            auto* b = w.findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(b, name);
            // Cleared before each click so that the count of one below covers this button alone.
            Msg::clearShown();
            b->click();
            if (ending.isEmpty()) {
                QVERIFY2(Msg::shown().isEmpty(), qPrintable(QLatin1String(name) + QStringLiteral(": ") + Msg::lastText()));
                continue;
            }
            // Exactly one message is allowed: none would mean the click did nothing, as on a
            // disabled button, and a second would mean a warning came along with the ending.
            QCOMPARE(Msg::shown().size(), 1);
            QVERIFY2(Msg::shown().last().icon == Msg::Icon::Information, qPrintable(QLatin1String(name) + QStringLiteral(": ") + Msg::lastText()));
            // The ending must match in full, except for the "already" ones, where containing the
            // phrase is enough.
            QVERIFY2(Msg::lastText() == ending || (ending == already && Msg::lastText().contains(already)),
                     qPrintable(QLatin1String(name) + QStringLiteral(": ") + Msg::lastText()));
        }
        // The loop searches the whole window, so it would find these buttons anywhere; searching
        // from FrameHide checks that they sit inside that frame.
        QVERIFY(w.FrameHide->findChild<QPushButton*>(QStringLiteral("CmdUpAc")));
        QVERIFY(w.FrameHide->findChild<QPushButton*>(QStringLiteral("CmdUpMRFSize")));
        QVERIFY(w.LblTotal->text().isEmpty()); // the accounts' job empties the progress line
    }
};

// Supplies main() with the application object that the widgets in buttons() need. The moc include
// has to follow the class, because a Q_OBJECT class declared in a source file needs its generated
// code compiled in the same unit.
QTEST_MAIN(TstDepotRepairs)
#include "tst_depot_repairs.moc"
