#include "setup/DepotCarry.h"
#include "catalog/LoginYear.h"
#include "platform/Numbers.h"

#include <QRegularExpression>
#include <initializer_list>

namespace tarex {

QList<AccountBalance> accountBalances(Db& ledger)
{
    QList<AccountBalance> out;
    for (const QVariantMap& r : ledger.rows(QStringLiteral("SELECT Accode, SUM(Debit - Credit) AS ClBal FROM AmtTrans "
                                                           "GROUP BY Accode ORDER BY Accode")))
        out.append({r.value(QStringLiteral("accode")).toString(), roundAmount(r.value(QStringLiteral("clbal")).toDouble())});
    return out;
}

OpeningAmounts openingAmounts(double balance)
{
    const double b = roundAmount(balance);
    OpeningAmounts o;
    if (b < 0)
        o.credit = -b;
    else if (b > 0)
        o.debit = b;
    return o;
}

QString openingCusSrNo(const QString& accode)
{
    int digits = 0;
    while (digits < accode.size() && accode.at(digits) >= QLatin1Char('0') && accode.at(digits) <= QLatin1Char('9'))
        ++digits;
    if (digits == 0)
        return QStringLiteral("0");
    QString n = accode.left(digits);
    while (n.size() > 1 && n.startsWith(QLatin1Char('0')))
        n.remove(0, 1);
    return n;
}

OpeningYear openingYearOf(const QString& years, const QString& siteCode)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{4})$"));
    const auto m = re.match(years.trimmed());
    if (!m.hasMatch() || m.captured(2).toInt() != m.captured(1).toInt() + 1)
        throw DbError(QStringLiteral("The financial year \"%1\" is not two following years such as 2015-2016.").arg(years));
    return {yearCodeOf(years.trimmed()).toInt(), QDate(m.captured(1).toInt(), 4, 1), siteCode};
}

void writeAccountOpenings(Db& catalog, const QList<AccountBalance>& balances, const OpeningYear& year, JobProgress& progress)
{
    if (balances.isEmpty())
        return;
    progress.setTotal(balances.size());
    progress.setPlace(QStringLiteral("Account information transferring..."));
    qint64 position = 0;
    for (const AccountBalance& b : balances) {
        progress.setCurrent(++position);
        const OpeningAmounts o = openingAmounts(b.balance);
        jobStep(QStringLiteral("Writing the opening of the account %1").arg(b.accode), [&] {
            catalog.execCount(QStringLiteral("INSERT INTO AmtTrans (TrnType, AcYr, DivCD, VrNo, Accode, Credit, Debit, Msg, CurrDt, "
                                             "CusSrNo, OthMsg, BankName, CqNo, OthAmt, DepCD) "
                                             "VALUES (-1, ?, 'PH', 0, ?, ?, ?, 'OPENING BALANCE', ?, ?, 'OB', '-', '-', 0, ?)"),
                              {year.acYr, b.accode, o.credit, o.debit, year.firstDay, openingCusSrNo(b.accode), year.siteCode});
            catalog.execCount(QStringLiteral("UPDATE MstAc SET OPCr = ?, OPDr = ? WHERE Accode = ?"), {o.credit, o.debit, b.accode});
            catalog.execCount(QStringLiteral("INSERT INTO AcOpenAmt (Accode, OPCr, OPDr) VALUES (?, ?, ?)"),
                              {b.accode, o.credit, o.debit});
        });
    }
}

namespace {
struct PurgePhase {
    const char* place;
    std::initializer_list<const char*> statements;
};

const PurgePhase kPurge[] = {
    {"Updating Voucher entry...", {"DELETE FROM MstCVouEnt WHERE PendAmt = 0", "DELETE FROM ChlCVouEnt"}},
    {"Updating Extra scheme entry...", {"DELETE FROM ExtScheme"}},
    {"Updating Batch change entry...", {"DELETE FROM Mbatchchg", "DELETE FROM Dbatchchg"}},
    {"Updating Purchase entry...", {"DELETE FROM PurM", "DELETE FROM PurD"}},
    {"Updating Purchase return entry...", {"DELETE FROM PurRetM", "DELETE FROM PurRetD"}},
    {"Updating Sales...", {"DELETE FROM SaleM WHERE ROP = 'PAID'", "DELETE FROM SaleD"}},
    {"Updating Sales Return...", {"DELETE FROM SaleRetM WHERE ROP = 'PAID'", "DELETE FROM SaleRetD", "DELETE FROM SLSRCNAdj"}},
    {"Updating Stock inward...", {"DELETE FROM StkInwM", "DELETE FROM StkInwD"}},
    {"Updating Stock Transfer...", {"DELETE FROM StkTraM", "DELETE FROM StkTraD"}},
    {"Updating Stock Adjust...", {"DELETE FROM StockAdjM", "DELETE FROM StockAdjD"}},
    {"Updating Special Credit Note...", {"DELETE FROM SpecCN WHERE ROP = 'PAID'"}},
    {"Updating Special Debit Note...", {"DELETE FROM SpecDN WHERE ROP = 'PAID'"}},
    {"Updating Stock...", {"UPDATE Stock SET OPQty = ClStc, OPStc = ClStc, OPFr = 0, BrQty = BrStc, BrFr = 0"}},
};
} // namespace

void purgeAndCarryDepotTables(Db& catalog, JobProgress& progress)
{
    for (const PurgePhase& phase : kPurge) {
        const QString place = QString::fromLatin1(phase.place);
        progress.setPlace(place);
        jobStep(place, [&] {
            for (const char* sql : phase.statements)
                catalog.exec(QString::fromLatin1(sql));
        });
    }
}

} // namespace tarex
