/*
 * Fills a catalog with one depot's books for the year `acYr`, and runs a setup job for the message
 * it fails with. The rows are chosen in contrasting pairs, an open document beside a settled one
 * and a moving account beside a still one, so that a job treating both alike shows up in the
 * results.
 */
#include "SetupFixture.h"

namespace tarex::test {

void seedDepotYear(Db& db, int acYr, const QString& site)
{
    db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, OPCr, OPDr) VALUES ('0001500', 'DCUS', 'CREDIT PARTY', 5, 0), "
                           "('B000700', 'DCUS', 'SQUARE PARTY', 0, 7), ('C000001', 'DCUS', 'QUIET PARTY', 10, 20)"));
    // The credits and debits of 0001500 come to 2000.75 - 500 = 1500.75, those of B000700 cancel
    // out at 300.1, and C000001 has no entry at all.
    db.exec(QStringLiteral("INSERT INTO AmtTrans (TrnType, AcYr, DivCD, VrNo, Accode, Credit, Debit, DepCD) VALUES "
                           "(-1, ?, 'PH', 0, '0001500', 0, 0, ?), (20, ?, 'PH', 1, '0001500', 2000.75, 0, ?), "
                           "(26, ?, 'PH', 2, '0001500', 0, 500, ?), (20, ?, 'PH', 3, 'B000700', 300.1, 0, ?), "
                           "(26, ?, 'PH', 4, 'B000700', 0, 300.1, ?)"),
            {acYr, site, acYr, site, acYr, site, acYr, site, acYr, site});
    db.exec(QStringLiteral("INSERT INTO AcOpenAmt (Accode, OPCr, OPDr) VALUES ('C000001', 10, 20)"));
    // Voucher 1 has 120 pending and voucher 2 nothing. MstCVouEnt (250 and 0) and SpecCN (40 and
    // 0) below follow the same pattern.
    db.exec(QStringLiteral("INSERT INTO SaleM (TrnType, DivCD, AcYr, VrNo, Accode, ROP, Pend_Amt, DepCD) VALUES "
                           "(20, 'PH', ?, 1, 'B000700', 'PEND', 120, ?), (20, 'PH', ?, 2, '0001500', 'PAID', 0, ?)"),
            {acYr, site, acYr, site});
    // Both lines are of item FG1, batch X1, the lot of the Stock row below, and come to 5 + 2 = 7.
    // The depot is bound before the year here, following the column order.
    db.exec(QStringLiteral("INSERT INTO SaleD (DivCD, DepCD, TrnType, AcYr, VrNo, ItmCD, Batch, Exp, Qty) VALUES "
                           "('PH', ?, 20, ?, 1, 'FG1', 'X1', '03/2016', 5), ('PH', ?, 20, ?, 2, 'FG1', 'X1', '03/2016', 2)"),
            {site, acYr, site, acYr});
    db.exec(QStringLiteral("INSERT INTO MstCVouEnt (DivCD, TrnType, AcYr, VrNo, Accode, PendAmt, DepCD) VALUES "
                           "('PH', 30, ?, 1, 'B000700', 250, ?), ('PH', 30, ?, 2, '0001500', 0, ?)"),
            {acYr, site, acYr, site});
    db.exec(QStringLiteral("INSERT INTO SpecCN (TrnType, DivCD, AcYr, VrNo, ROP, Pend_Amt, DepCD) VALUES "
                           "(26, 'PH', ?, 1, 'PEND', 40, ?), (26, 'PH', ?, 2, 'PAID', 0, ?)"),
            {acYr, site, acYr, site});
    db.exec(QStringLiteral("INSERT INTO PurM (DivCD, DepCD, TrnType, AcYr, VrNo) VALUES ('PH', ?, 10, ?, 1)"), {site, acYr});
    db.exec(QStringLiteral("INSERT INTO ExtScheme (VrNo, DSch_ID) VALUES (1, 1)"));
    db.exec(QStringLiteral("INSERT INTO Stock (DepCD, ItmCD, Batch, MRP, Exp, OPQty, OPFr, OPStc, BrQty, BrFr, BrStc, ClStc) VALUES "
                           "(?, 'FG1', 'X1', 12.5, '03/2016', 10, 2, 12, 1, 2, 3, 40)"),
            {site});
}

QString jobFailure(const SetupJob& job, JobProgress& progress)
{
    // Only a DbError is turned into a message; any other exception passes through to the caller.
    return failureOf([&] { job.work(progress); });
}

} // namespace tarex::test
