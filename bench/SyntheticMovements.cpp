/*
 * Loads a database with roughly a chosen number of stock movements and opens or builds the named
 * catalogs that hold them. statementCatalog is the way in: it reuses a catalog when allowed, else
 * creates one and has generateMovements fill it. The lots come first, and each document then works
 * out a lot's index and repeats that lot's key columns from it, so the formulas for material,
 * batch and numbers must agree across the inserts. The movement journal is off during the load; it
 * is installed after the last document, and only then can keepClosingStock sum it into the lots.
 */
#include "SyntheticMovements.h"
#include "SyntheticCatalog.h" // dated
#include "catalog/CatalogSchema.h"
#include "catalog/MovementJournal.h"
#include "catalog/StockMovementKinds.h"

#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <cstdio>
#include <tuple>

namespace tarex::bench {

namespace {
// Row 0 comes out before the limit is tested, so a limit of 0 still gives one row; the counts
// below are therefore held to at least 1. The limit is the first placeholder, so the count leads
// each parameter list.
const QString kSequence = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) ");
} // namespace

// Overwrites each lot's ClStc with the sum of its journal quantities, so running it again on the
// same journal changes nothing. A lot with no movements gets 0 through the COALESCE. The journal
// must be up to date first, and the transaction is the caller's.
void keepClosingStock(Db& db)
{
    // The memos, which move no stock, left out.
    QStringList key, memos{QStringLiteral("0")};
    // All ten columns must be equal for a journal key to belong to a lot; a NULL in one of them
    // matches nothing.
    for (const char* c : {"ItmCD", "DepCD", "MfgCD", "Batch", "Exp", "Mfg", "SRNNo", "SRNDt", "ARNo", "ARDt"})
        key << QStringLiteral("K.%1 = plntstock.%1").arg(QLatin1String(c));
    // The list starts with 0 so that NOT IN () is never sent when no kind is a memo: PostgreSQL
    // rejects an empty list.
    for (const MovementKind& k : movementKinds())
        if (k.memo)
            memos << QString::number(MovementJournal::kindNumber(k.code));
    // The journal's quantities are scaled up by kQtyScale. The ".0" after the scale keeps whole
    // numbers from dividing to a whole number: at a scale of 1000, 99750 must give 99.75, not 99.
    db.exec(QStringLiteral("UPDATE plntstock SET ClStc = COALESCE((SELECT SUM(J.Qty) FROM %1 J JOIN %2 K ON K.LotID = J.LotID "
                           "WHERE %3 AND J.GNM NOT IN (%4)), 0) / %5.0")
                .arg(MovementJournal::kMoveTable, MovementJournal::kKeyTable, key.join(QStringLiteral(" AND ")),
                     memos.join(QStringLiteral(", ")))
                .arg(MovementJournal::kQtyScale));
}

// Returns the number of lots made. The mix is worked back from the wanted total, so small or
// uneven counts only come near it. `materials` must be at least 1, as it is a divisor.
qint64 generateMovements(Db& db, qint64 movements, int materials, const QString& site, int yearCode, qint64 lotCount, bool skew)
{
    // lots L (by default N/4): L/2 openings and L/2 releases; other issue notes, other return notes
    // and write-offs: N/40 of each, one lot per document; batch record lines U with U/4 returns:
    // 1.25 U = N - L - 3 N/40.
    const qint64 lots = std::max<qint64>(lotCount > 0 ? lotCount : movements / 4, 1);
    const qint64 others = std::max<qint64>(movements / 40, 1);
    // For 1,000,000 movements and the default lots: 250,000 lots, 25,000 of each other kind, and
    // (1,000,000 - 250,000 - 75,000) * 4 / 5 = 540,000 lines, whose 135,000 returns complete the
    // million. With a lotCount near or above the total this falls to 1 line, and the total is
    // overshot.
    const qint64 lines = std::max<qint64>((movements - lots - 3 * others) * 4 / 5, 1);
    const int perRecord = 20;
    const qint64 records = (lines + perRecord - 1) / perRecord;
    const QDate firstDay(2000 + yearCode / 100, 4, 1);
    Transaction t(db);
    // A bulk load: the movement journal is summed once at the end, not row by row.
    MovementJournal::removeTriggers(db);

    db.exec(kSequence + QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, IPack, DAct) "
                                       "SELECT 'M' || CAST(i + 1 AS VARCHAR(10)), 'MATERIAL ' || CAST(i + 1 AS VARCHAR(10)), "
                                       "'RM', 'KG', 0 FROM n"),
            {materials});
    // The product every batch record names as its FItmCD; its code cannot clash with the numbered
    // M codes.
    db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, IPack, DAct) VALUES ('FG1', 'PRODUCT', 'FG', 'KG', 0)"));
    db.exec(QStringLiteral("CREATE TABLE BenchDay (k INTEGER NOT NULL PRIMARY KEY, d DATE NOT NULL)"));
    // Days 0 to 364 must all be there: the documents reach their date by an inner join, so a
    // missing day would drop them without an error.
    for (int k = 0; k < 365; ++k)
        db.exec(QStringLiteral("INSERT INTO BenchDay (k, d) VALUES (?, ?)"), {k, firstDay.addDays(k)});

    // Lot i: material i % materials, batch L<i>; even lots opening stock, odd ones released.
    // Skewed: every tenth lot the heavy material's.
    const auto item = [&](const QString& lotExpr) {
        // With 200 materials, lot 437 is M38 (437 % 200 + 1). The expression is pasted in front of
        // a modulo, so a compound one must come in brackets. SQL's own modulo keeps a space after
        // its % sign, or arg() would read the number behind it as a place to fill.
        const QString spread = QStringLiteral("'M' || CAST(%1 % %2 + 1 AS VARCHAR(10))").arg(lotExpr).arg(materials);
        return skew ? QStringLiteral("CASE WHEN %1 % 10 = 0 THEN '%2' ELSE %3 END").arg(lotExpr, kHeavyMaterial, spread) : spread;
    };
    const QString lotItem = item(QStringLiteral("n.i"));
    // Part of the lot's key, so the draws and notes below repeat this rule for the lot they name:
    // lot 6 has RM/0, lot 7 has RM/7.
    const QString arNo = QStringLiteral("CASE WHEN n.i % 2 = 0 THEN 'RM/0' ELSE 'RM/' || CAST(n.i AS VARCHAR(12)) END");
    // Each lot starts with 100, in OPStc when even and in InStc when odd. ClStc stays 0 until
    // keepClosingStock fills it at the end.
    db.exec(dated(db, kSequence + QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, PartyCD, Batch, Mfg, Exp, Rate, InStc, QCTestStc, OPStc, "
                                       "ClStc, DepCD, SRNNo, SRNDt, ARNo, ARDt, smpno, revision) "
                                       "SELECT %1, 1, -99, 'L' || CAST(n.i AS VARCHAR(12)), '01/2024', '12/2026', 10, "
                                       "CASE WHEN n.i % 2 = 0 THEN 0 ELSE 100 END, CASE WHEN n.i % 2 = 0 THEN 0 ELSE 1 END, "
                                       "CASE WHEN n.i % 2 = 0 THEN 100 ELSE 0 END, 0, CAST(? AS VARCHAR(3)), "
                                       "CASE WHEN n.i % 2 = 0 THEN 0 ELSE n.i END, CAST(? AS DATE), %2, CAST(? AS DATE), "
                                       "CASE WHEN n.i % 2 = 0 THEN 0 ELSE n.i END, 0 FROM n")
                                .arg(lotItem, arNo)),
            {lots, site, firstDay, firstDay});
    // Only the odd lots have a test request; its number, sample number and srnno are the lot's
    // index, as in the lot's own row.
    db.exec(dated(db, kSequence + QStringLiteral("INSERT INTO testreqgen (DepCD, TrnType, DivCD, AcYr, reqno, reqdt, billtype, srnno, srndt, "
                                       "ItmCD, mfgcd, partycd, batch, exp, mfg, qty, crqty, sqty, matstatus, trlock, smpno, "
                                       "smpdt, Sacyr, arno, ardt) "
                                       "SELECT CAST(? AS VARCHAR(3)), 22, 'PH', CAST(? AS INTEGER), n.i, CAST(? AS DATE), 'RM', "
                                       "n.i, CAST(? AS DATE), %1, 1, -99, 'L' || CAST(n.i AS VARCHAR(12)), '12/2026', "
                                       "'01/2024', 100, 2, 1, 'A-Material Approved', 1, n.i, CAST(? AS DATE), "
                                       "CAST(? AS INTEGER), %2, CAST(? AS DATE) FROM n WHERE n.i % 2 = 1")
                                .arg(lotItem, arNo)),
            {lots, site, yearCode, firstDay, firstDay, firstDay, yearCode, firstDay});

    db.exec(kSequence + QStringLiteral("INSERT INTO SaleMPlnt (DepCD, TrnType, billtype, DivCD, AcYr, VRNo, VRDate, FItmCD, BatchNo, "
                                       "BatchSize) SELECT CAST(? AS VARCHAR(3)), 20, 'RM', 'PH', CAST(? AS INTEGER), n.i + 1, b.d, "
                                       "'FG1', 'FB' || CAST(n.i AS VARCHAR(12)), 100 FROM n JOIN BenchDay b ON b.k = (n.i * 365) / ?"),
            {records, site, yearCode, records});
    // Line i of record i / 20 draws 1 on lot (i * 7919) % L; every fourth hands 0.25 back the same day.
    const QString lot = QStringLiteral("((CAST(n.i AS BIGINT) * 7919) % %1)").arg(lots);
    db.exec(dated(db, kSequence + QStringLiteral("INSERT INTO SaleDPlnt (TrnType, billtype, DivCD, AcYr, VRNo, SR, Stage, Itmcd, MfgCD, PartyCD, "
                                       "Batch, Exp, Mfg, Qty, Rate, SRNNo, SRNDt, ARNo, ARDt, DepCD, RtnAcYr, RtnVrDt, RtnQty) "
                                       "SELECT 20, 'RM', 'PH', CAST(? AS INTEGER), n.i / %1 + 1, n.i % %1 + 1, 'MIX', %2, 1, -99, "
                                       "'L' || CAST(%3 AS VARCHAR(12)), '12/2026', '01/2024', 1, 10, "
                                       "CASE WHEN %3 % 2 = 0 THEN 0 ELSE %3 END, CAST(? AS DATE), "
                                       "CASE WHEN %3 % 2 = 0 THEN 'RM/0' ELSE 'RM/' || CAST(%3 AS VARCHAR(12)) END, "
                                       "CAST(? AS DATE), CAST(? AS VARCHAR(3)), CASE WHEN n.i % 4 = 0 THEN CAST(? AS INTEGER) ELSE 0 END, "
                                       "b.d, CASE WHEN n.i % 4 = 0 THEN 0.25 ELSE 0 END "
                                       "FROM n JOIN BenchDay b ON b.k = ((n.i / %1) * 365) / ?")
                                .arg(perRecord)
                                .arg(item(lot), lot)),
            {lines, yearCode, firstDay, firstDay, site, yearCode, records});

    // Document i of each kind names lot (i * 11 + k) % L, dated over the year: an other issue of 2
    // (k 1), an other return of 0.5 (k 2), a write-off of 50 (k 3). The notes have one line each.
    const QString docLot = QStringLiteral("((CAST(n.i AS BIGINT) * 11 + %1) % %2)");
    // The values from ItmCD to ARDt, in the column order the three inserts below share. They hold
    // two date placeholders, so each statement using them binds firstDay twice at that point. The
    // date casts are settled here, so those statements do not go through dated() again.
    const QString lotColumns = dated(db, QStringLiteral("%1, 1, -99, 'L' || CAST(%2 AS VARCHAR(12)), '12/2026', '01/2024', 10, "
                                                    "CASE WHEN %2 % 2 = 0 THEN 0 ELSE %2 END, CAST(? AS DATE), "
                                                    "CASE WHEN %2 % 2 = 0 THEN 'RM/0' ELSE 'RM/' || CAST(%2 AS VARCHAR(12)) END, "
                                                    "CAST(? AS DATE)"));
    const QList<std::tuple<QString, QString, int, int, QString>> notes{
        {QStringLiteral("OthIMPlnt"), QStringLiteral("OthIDPlnt"), 21, 1, QStringLiteral("2")},
        {QStringLiteral("OthRtMPlnt"), QStringLiteral("OthRtDPlnt"), 25, 2, QStringLiteral("0.5")}};
    // The offset k keeps the kinds apart: with more than 58 lots, document 5 issues from lot 56,
    // returns to lot 57 and writes off lot 58.
    for (const auto& [header, detail, trnType, k, qty] : notes) {
        const QString l = docLot.arg(k).arg(lots);
        db.exec(kSequence + QStringLiteral("INSERT INTO %1 (TrnType, DivCD, AcYr, VRNo, VRDate, Accode, BillType, DepCD) "
                                           "SELECT %2, 'PH', CAST(? AS INTEGER), n.i + 1, b.d, 'D0001', 'RM', CAST(? AS VARCHAR(3)) "
                                           "FROM n JOIN BenchDay b ON b.k = (n.i * 365) / ?")
                                    .arg(header)
                                    .arg(trnType),
                {others, yearCode, site, others});
        // No join to the days here: the date stands in the header, which the detail meets by the
        // same VRNo, n.i + 1.
        db.exec(kSequence + QStringLiteral("INSERT INTO %1 (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, MfgCD, PartyCD, "
                                           "Batch, Exp, Mfg, Rate, SRNNo, SRNDt, ARNo, ARDt, Qty) "
                                           "SELECT 'PH', CAST(? AS VARCHAR(3)), %2, CAST(? AS INTEGER), n.i + 1, 'RM', 1, %3, %4 FROM n")
                                    .arg(detail)
                                    .arg(trnType)
                                    .arg(lotColumns.arg(item(l), l), qty),
                {others, site, yearCode, firstDay, firstDay});
    }
    const QString w = docLot.arg(3).arg(lots);
    db.exec(kSequence + QStringLiteral("INSERT INTO StockadjPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, BillType, DepCD, ItmCD, MfgCD, "
                                       "PartyCD, Batch, Exp, Mfg, Rate, SRNNo, SRNDt, ARNo, ARDt, Qty) "
                                       "SELECT 31, 'PH', CAST(? AS INTEGER), n.i + 1, b.d, 'RM', CAST(? AS VARCHAR(3)), %1, 50 "
                                       "FROM n JOIN BenchDay b ON b.k = (n.i * 365) / ?")
                                .arg(lotColumns.arg(item(w), w)),
            {others, yearCode, site, firstDay, firstDay, others});
    db.exec(QStringLiteral("DROP TABLE BenchDay"));
    // Must follow the last insert and come before keepClosingStock, which reads the journal's
    // tables.
    MovementJournal::install(db);
    keepClosingStock(db);
    t.commit();
    db.exec(QStringLiteral("ANALYZE"));
    return lots;
}

// A quarter of the movements up to 200,000, then a flat 50,000 lots up to 1,000,000, then a
// twentieth: 100,000 movements get 25,000 lots and 10,000,000 get 500,000.
qint64 statementLots(qint64 movements) { return std::max(std::min<qint64>(50000, movements / 4), movements / 20); }

// The name carries only the size and the skew. After a change to the materials, site, year or
// generating statements, a reused catalog still holds the old rows until it is built again with
// `reuse` off.
QString statementCatalogName(qint64 movements, bool skew)
{
    return (skew ? QStringLiteral("benchstmskew%1") : QStringLiteral("benchstm%1")).arg(movements);
}

// Hands the caller the open connection and the number of lots. With `reuse` off, an existing
// catalog of this name is dropped and generated anew.
std::pair<std::unique_ptr<Db>, qint64> statementCatalog(const ServerSpec& server, const QString& backend, qint64 movements,
                                                        bool reuse, bool skew)
{
    const QString catalog = statementCatalogName(movements, skew);
    if (reuse && Db::catalogExists(server, catalog)) {
        auto db = Db::openCatalog(server, catalog);
        // Brought up to date as the program does at login, with the planner's figures taken again.
        if (CatalogSchema::versionOf(*db) != CatalogSchema::latestVersion()) {
            CatalogSchema::upgrade(*db);
            db->exec(QStringLiteral("ANALYZE"));
        }
        // A catalog generated before the lots kept their closing stock.
        if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock WHERE ClStc <> 0")).toLongLong() == 0) {
            Transaction t(*db);
            keepClosingStock(*db);
            t.commit();
        }
        // Counted from the table rather than taken from statementLots, so it is true of the rows a
        // reused catalog really holds.
        const qint64 lots = db->scalar(QStringLiteral("SELECT COUNT(*) FROM plntstock")).toLongLong();
        return {std::move(db), lots};
    }
    if (Db::catalogExists(server, catalog))
        Db::dropCatalog(server, catalog);
    CatalogSchema::createCatalog(server, catalog);
    auto db = Db::openCatalog(server, catalog);
    QElapsedTimer timer;
    timer.start();
    const qint64 lots = generateMovements(*db, movements, kStatementMaterials, kStatementSite, kStatementYear,
                                          statementLots(movements), skew);
    db->exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA'), ('EX', 'EXPORT')"));
    // Runs after the generation because it touches the items inserted there, FG1 included. The
    // ANALYZE inside generateMovements came before these changes, hence another.
    db->exec(QStringLiteral("UPDATE MstItem SET DivCD = 'PH'"));
    db->exec(QStringLiteral("ANALYZE"));
    std::printf("%s: generated %lld movements on %lld lots of %d materials%s in %.1f s\n", qPrintable(backend), movements, lots,
                kStatementMaterials, skew ? ", every tenth lot of M1" : "", timer.elapsed() / 1000.0);
    std::fflush(stdout);
    return {std::move(db), lots};
}

} // namespace tarex::bench
