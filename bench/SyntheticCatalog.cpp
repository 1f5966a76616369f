/*
 * Fills a database with made-up purchase notes, their lines, batch references and stock lots,
 * mostly by INSERT ... SELECT over a run of numbers. A row's values are computed from its number,
 * so the small expression builders, given a note's index, make a line carry the same division,
 * bill type and number as its note. The masters go in first, then a scratch table of days that the
 * later inserts join, all in one transaction. The planner's figures are taken after the commit.
 */
#include "SyntheticCatalog.h"

#include <QDate>

namespace tarex::bench {

namespace {

// The numbers 0 .. count-1 as the rows of n(i).
const QString kSequence = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) ");

// The note a line or note index belongs to, as expressions over j (the note index).
QString division(const QString& j) { return QStringLiteral("CASE WHEN %1 % 2 = 0 THEN 'PH' ELSE 'EX' END").arg(j); }
// Division changes with each note, bill type every two and the number every four, so no two notes
// share all three: notes 0 to 3 are PH/RM/1, EX/RM/1, PH/PM/1 and EX/PM/1, and note 4 is PH/RM/2.
QString billType(const QString& j) { return QStringLiteral("CASE WHEN (%1 / 2) % 2 = 0 THEN 'RM' ELSE 'PM' END").arg(j); }
QString number(const QString& j) { return QStringLiteral("(%1 / 4 + 1)").arg(j); }

} // namespace

// SQLite has no date type and would cast '2024-04-01' to the number 2024, so there the value is
// bound bare. The placeholder stays, so one parameter list serves both back ends.
QString dated(Db& db, QString sql)
{
    if (db.backend() == Backend::Sqlite)
        sql.replace(QStringLiteral("CAST(? AS DATE)"), QStringLiteral("?"));
    return sql;
}

qint64 generateCatalog(Db& db, const SyntheticSize& size, const QString& site, int yearCode)
{
    // Rounded up, so that a part-filled last note counts: 95 lines at 10 a note make 10 notes.
    const qint64 notes = (size.lines + size.linesPerNote - 1) / size.linesPerNote;
    const QDate firstDay(2000 + yearCode / 100, 4, 1);
    Transaction t(db);

    db.exec(kSequence + QStringLiteral(
                "INSERT INTO MstItem (ItmCD, ItmNM, Mode, IPack, DAct, OMat, HSNCode, SGst, CGst, IGst) "
                "SELECT 'M' || CAST(i + 1 AS VARCHAR(10)), 'MATERIAL ' || CAST(i + 1 AS VARCHAR(10)), "
                "CASE WHEN i % 2 = 0 THEN 'RM' ELSE 'PM' END, 'KG', 0, 0, '2918', 9, 9, 18 FROM n"),
            {size.materials});
    db.exec(kSequence + QStringLiteral(
                "INSERT INTO MstAc (Accode, Type, Name, StateCD, DAct) "
                "SELECT 'S' || CAST(i + 1 AS VARCHAR(10)), 'DPUR', 'SUPPLIER ' || CAST(i + 1 AS VARCHAR(10)), "
                "CASE WHEN i % 3 = 0 THEN '24' ELSE '27' END, 0 FROM n"),
            {size.suppliers});

    // The inserts below cannot produce nothing: the sequence yields its row 0 whatever its limit,
    // and a note count of 0 would become a divisor.
    if (size.lines <= 0) { // an empty catalog: its masters alone
        t.commit();
        db.exec(QStringLiteral("ANALYZE"));
        return 0;
    }
    // The days of the year, so that the notes' dates run through it in number order.
    db.exec(QStringLiteral("CREATE TABLE BenchDay (k INTEGER NOT NULL PRIMARY KEY, d DATE NOT NULL)"));
    for (int k = 0; k < 365; ++k)
        db.exec(QStringLiteral("INSERT INTO BenchDay (k, d) VALUES (?, ?)"), {k, firstDay.addDays(k)});

    const QString j = QStringLiteral("n.i");
    // Note i falls on day i * 365 / notes, from 0 to 364: of 1000 notes, note 500 gets day 182.
    // The totals are constants, not sums: 1000 is what twenty lines of 50 come to.
    db.exec(kSequence + QStringLiteral(
                "INSERT INTO PurMPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, BillNo, BillDt, Accode, BillType, TaxType, "
                "TSr, Tot_GrossAmt, Tot_SGstAmt, Tot_CGstAmt, FreightType, Freight_Amt, OthPM_Amt, Net_Amt, ROP, Add_By, "
                "Add_Dt, DepCD) "
                "SELECT 10, %1, CAST(? AS INTEGER), %3, b.d, 'INV' || CAST(n.i AS VARCHAR(12)), b.d, "
                "'S' || CAST(n.i % ? + 1 AS VARCHAR(10)), %2, 'V', -99, 1000, 90, 90, 'P', 0, 0, 1180, '', 'BENCH', "
                "'01/04/2024 10:00', CAST(? AS VARCHAR(3)) FROM n JOIN BenchDay b ON b.k = (n.i * 365) / ?")
                .arg(division(j), billType(j), number(j)),
            {notes, yearCode, size.suppliers, site, notes});

    // Lines: line i belongs to note i / linesPerNote; every line has a batch, and so a lot, of its own.
    const QString lj = QStringLiteral("(n.i / %1)").arg(size.linesPerNote);
    const QString day = QStringLiteral(" FROM n JOIN BenchDay b ON b.k = (%1 * 365) / %2").arg(lj).arg(notes);
    const QString item = QStringLiteral("'M' || CAST(n.i % %1 + 1 AS VARCHAR(10))").arg(size.materials);
    const QString batch = QStringLiteral("'B' || CAST(n.i AS VARCHAR(12))");
    // arg() fills the lowest place numbers left, so the three calls take %1 to %3, then %4, then
    // %5 and %6. `day` is joined on afterwards, already filled.
    db.exec(kSequence + QStringLiteral(
                "INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, HSNCD, MfgCD, PartyCD, "
                "Batch, Exp, Mfg, Rate, FrgRate, OthRate, LPRate, DQty, Qty, Gross_Amt, SRNNo, SRNDt, smpno, ARNo, ARDt, "
                "Remark, SGstP, SGstR, CGstP, CGstR, IGstP, IGstR, OMat, LblReq, altlock) "
                "SELECT %1, CAST(? AS VARCHAR(3)), 10, CAST(? AS INTEGER), %3, %2, n.i % %4 + 1, %5, '2918', n.i % 50 + 1, -99, %6, '12/2026', '01/2024', "
                "10, 0, 0, 10, 5, 5, 50, %3, b.d, 0, %2 || '/0', b.d, '', 9, 4.5, 9, 4.5, 0, 0, 0, 1, 0")
                    .arg(division(lj), billType(lj), number(lj))
                    .arg(size.linesPerNote)
                    .arg(item, batch)
                + day,
            {size.lines, site, yearCode});
    db.exec(kSequence + QStringLiteral(
                "INSERT INTO invref (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, ItmCD, Batch, Exp, Mfg, Accode, VRDate) "
                "SELECT %1, CAST(? AS VARCHAR(3)), 10, CAST(? AS INTEGER), %3, %2, %4, %5, '12/2026', '01/2024', 'S1', b.d")
                    .arg(division(lj), billType(lj), number(lj), item, batch)
                + day,
            {size.lines, site, yearCode});
    // Built from the same expressions as the purchase line, so lot and line agree on batch, number
    // and dates, and InStc 5 is the line's Qty.
    db.exec(dated(db, kSequence + QStringLiteral(
                "INSERT INTO plntstock (ItmCD, MfgCD, PartyCD, Batch, Mfg, MfgDt, Exp, Expiry, grrate, Rate, InStc, "
                "QCTestStc, OPStc, ClStc, DepCD, SRNNo, SRNDt, ARNo, ARDt, Assay, LodWat, Extra, smpno, revision) "
                "SELECT %1, n.i % 50 + 1, -99, %2, '01/2024', CAST(? AS DATE), '12/2026', CAST(? AS DATE), 10, 10, 5, 0, 0, 0, "
                "CAST(? AS VARCHAR(3)), %3, b.d, "
                "%4 || '/0', b.d, 0, 0, 0, 0, 0")
                    .arg(item, batch, number(lj), billType(lj))
                + day),
            {size.lines, QDate(2024, 1, 1), QDate(2026, 12, 1), site});

    db.exec(QStringLiteral("DROP TABLE BenchDay"));
    t.commit();
    db.exec(QStringLiteral("ANALYZE"));
    return notes;
}

} // namespace tarex::bench
