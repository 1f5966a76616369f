/*
 * Turns a ledger into next year's openings and thins the depot tables to what is still open. For
 * the openings, accountBalances sums the old ledger and writeAccountOpenings splits each balance
 * into credit or debit and writes it to three tables. The purge is driven by the table kPurge,
 * which both purgeAndCarryDepotTables and the check purgedRowsOfYear walk, so that the check looks
 * at the same rows the purge deletes. No function here opens a transaction; the caller has to hold
 * one around the writes and to remove old openings first.
 */
#include "setup/DepotCarry.h"
#include "catalog/LoginYear.h"
#include "platform/Numbers.h"

#include <QRegularExpression>
#include <initializer_list>

namespace tarex {

// The sum has no condition on TrnType, so the year's own opening row is part of it and the result
// is a closing balance. Debits of 1500 against credits of 2000 give -500. Rounding removes the
// residue that adding amounts as doubles can leave.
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
    // Rounding comes before the sign is tested, so a residue such as -0.004 opens with nothing
    // instead of a credit of 0.00. At most one of the two figures is set, and neither is negative:
    // -250 gives credit 250, debit 0.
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
    // Compared with the characters 0 to 9 because QChar::isDigit also accepts the digits of other
    // scripts. The number stays text throughout, so a long code cannot overflow.
    while (digits < accode.size() && accode.at(digits) >= QLatin1Char('0') && accode.at(digits) <= QLatin1Char('9'))
        ++digits;
    if (digits == 0)
        return QStringLiteral("0");
    QString n = accode.left(digits);
    // The last digit is kept even if it is a zero: "0000" gives "0", not an empty text.
    while (n.size() > 1 && n.startsWith(QLatin1Char('0')))
        n.remove(0, 1);
    return n;
}

OpeningYear openingYearOf(const QString& years, const QString& siteCode)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{4})$"));
    const auto m = re.match(years.trimmed());
    // The pattern alone would let "2015-2017" pass; the second test demands that the years follow
    // each other. The transfers rely on this refusal happening before anything is deleted.
    if (!m.hasMatch() || m.captured(2).toInt() != m.captured(1).toInt() + 1)
        throw DbError(QStringLiteral("The financial year \"%1\" is not two following years such as 2015-2016.").arg(years));
    return {yearCodeOf(years.trimmed()).toInt(), QDate(m.captured(1).toInt(), 4, 1), siteCode};
}

void writeAccountOpenings(Db& catalog, const QList<AccountBalance>& balances, const OpeningYear& year, JobProgress& progress)
{
    // Returns before the progress is touched, so the bar is not given a total of 0.
    if (balances.isEmpty())
        return;
    progress.setTotal(balances.size());
    progress.setPlace(QStringLiteral("Account information transferring..."));
    qint64 position = 0;
    for (const AccountBalance& b : balances) {
        progress.setCurrent(++position);
        const OpeningAmounts o = openingAmounts(b.balance);
        // One step per account, so that a refused statement is reported with its code. The three
        // statements take the same credit and debit, which keeps ledger, MstAc and AcOpenAmt in
        // agreement.
        jobStep(QStringLiteral("Writing the opening of the account %1").arg(b.accode), [&] {
            catalog.execCount(QStringLiteral("INSERT INTO AmtTrans (TrnType, AcYr, DivCD, VrNo, Accode, Credit, Debit, Msg, CurrDt, "
                                             "CusSrNo, OthMsg, BankName, CqNo, OthAmt, DepCD) "
                                             "VALUES (-1, ?, 'PH', 0, ?, ?, ?, 'OPENING BALANCE', ?, ?, 'OB', '-', '-', 0, ?)"),
                              {year.acYr, b.accode, o.credit, o.debit, year.firstDay, openingCusSrNo(b.accode), year.siteCode});
            // The number of rows changed is not looked at: an account that has ledger rows but no
            // MstAc row still gets its opening row and its AcOpenAmt row.
            catalog.execCount(QStringLiteral("UPDATE MstAc SET OPCr = ?, OPDr = ? WHERE Accode = ?"), {o.credit, o.debit, b.accode});
            catalog.execCount(QStringLiteral("INSERT INTO AcOpenAmt (Accode, OPCr, OPDr) VALUES (?, ?, ?)"),
                              {b.accode, o.credit, o.debit});
        });
    }
}

namespace {
// A table the purge deletes from: which rows ("" : all of them) and which of its rows belong to a
// year (":yr" its year code, ":first" and ":last" its first and last day).
struct PurgedTable {
    const char* table;
    const char* which;
    // Must not be empty, unlike `which`: purgedRowsOfYear puts it straight after WHERE.
    const char* ofYear;
};
struct PurgePhase {
    const char* place;
    // An initializer_list does not own its elements. The braces inside kPurge keep them alive as
    // long as kPurge itself; a PurgePhase filled from a shorter-lived list would be left pointing
    // at nothing.
    std::initializer_list<PurgedTable> tables;
    const char* carry; // a statement run after the deletes, or null
};

constexpr const char* kOfYearCode = "AcYr = :yr";
// Phases run from top to bottom. The last has no tables, only the stock statement, so
// purgedRowsOfYear passes over it. A condition of the form "ROP = 'PAID'" leaves rows whose ROP is
// null. The condition with OR needs its outer brackets, because a further condition may be joined
// to it with AND.
const PurgePhase kPurge[] = {
    {"Updating Voucher entry...", {{"MstCVouEnt", "PendAmt = 0", kOfYearCode}, {"ChlCVouEnt", "", kOfYearCode}}, nullptr},
    {"Updating Extra scheme entry...", {{"ExtScheme", "", "VrDate >= :first AND VrDate <= :last"}}, nullptr},
    {"Updating Batch change entry...", {{"Mbatchchg", "", kOfYearCode}, {"Dbatchchg", "", kOfYearCode}}, nullptr},
    {"Updating Purchase entry...", {{"PurM", "", kOfYearCode}, {"PurD", "", kOfYearCode}}, nullptr},
    {"Updating Purchase return entry...", {{"PurRetM", "", kOfYearCode}, {"PurRetD", "", kOfYearCode}}, nullptr},
    {"Updating Sales...", {{"SaleM", "ROP = 'PAID'", kOfYearCode}, {"SaleD", "", kOfYearCode}}, nullptr},
    {"Updating Sales Return...",
     {{"SaleRetM", "ROP = 'PAID'", kOfYearCode},
      {"SaleRetD", "", kOfYearCode},
      {"SLSRCNAdj", "", "((SLVrDate >= :first AND SLVrDate <= :last) OR (SRVrDate >= :first AND SRVrDate <= :last))"}},
     nullptr},
    {"Updating Stock inward...", {{"StkInwM", "", kOfYearCode}, {"StkInwD", "", kOfYearCode}}, nullptr},
    {"Updating Stock Transfer...", {{"StkTraM", "", kOfYearCode}, {"StkTraD", "", kOfYearCode}}, nullptr},
    {"Updating Stock Adjust...", {{"StockAdjM", "", kOfYearCode}, {"StockAdjD", "", kOfYearCode}}, nullptr},
    {"Updating Special Credit Note...", {{"SpecCN", "ROP = 'PAID'", kOfYearCode}}, nullptr},
    {"Updating Special Debit Note...", {{"SpecDN", "ROP = 'PAID'", kOfYearCode}}, nullptr},
    {"Updating Stock...", {}, "UPDATE Stock SET OPQty = ClStc, OPStc = ClStc, OPFr = 0, BrQty = BrStc, BrFr = 0"},
};

// The year condition is left out on purpose of the statement: SaleM gives "DELETE FROM SaleM WHERE
// ROP = 'PAID'" and SaleD plain "DELETE FROM SaleD", whatever the year.
QString deleteSql(const PurgedTable& t)
{
    QString sql = QStringLiteral("DELETE FROM ") + QLatin1String(t.table);
    if (*t.which)
        sql += QStringLiteral(" WHERE ") + QLatin1String(t.which);
    return sql;
}

// The year condition with its placeholders bound in order.
QString ofYearSql(const char* condition, const OpeningYear& year, QVariantList& params)
{
    static const QRegularExpression placeholder(QStringLiteral(":(yr|first|last)"));
    const QString text = QLatin1String(condition);
    QString out;
    qsizetype at = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at) + QLatin1Char('?');
        at = m.capturedEnd();
        const QString name = m.captured(1);
        // One value is added for each occurrence, since "?" is bound by position. The SLSRCNAdj
        // condition for 2015-2016 yields 2015-04-01, 2016-03-31 and the same two again.
        params << (name == QLatin1String("yr")      ? QVariant(year.acYr)
                   : name == QLatin1String("first") ? QVariant(year.firstDay)
                                                    : QVariant(QDate(year.firstDay.year() + 1, 3, 31)));
    }
    return out + text.mid(at);
}
} // namespace

// Deletes and carry of a phase share one step, so an error names the phase and not the table. The
// phases before it are undone only by the caller's transaction.
void purgeAndCarryDepotTables(Db& catalog, JobProgress& progress)
{
    for (const PurgePhase& phase : kPurge) {
        const QString place = QString::fromLatin1(phase.place);
        progress.setPlace(place);
        jobStep(place, [&] {
            for (const PurgedTable& t : phase.tables)
                catalog.exec(deleteSql(t));
            if (phase.carry)
                catalog.exec(QString::fromLatin1(phase.carry));
        });
    }
}

QStringList purgedRowsOfYear(Db& catalog, const OpeningYear& year)
{
    QStringList out;
    for (const PurgePhase& phase : kPurge)
        for (const PurgedTable& t : phase.tables) {
            QVariantList params;
            // Building the SQL also fills params, so this has to come before the query runs.
            QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(QLatin1String(t.table), ofYearSql(t.ofYear, year, params));
            // Without the purge's own condition, unpaid bills or pending receipts of the year
            // would be reported although the purge keeps them.
            if (*t.which)
                sql += QStringLiteral(" AND ") + QLatin1String(t.which);
            const int n = catalog.scalar(sql, params).toInt();
            if (n > 0)
                out << QStringLiteral("%1: %2 %3").arg(QLatin1String(t.table)).arg(n).arg(n == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
        }
    return out;
}

} // namespace tarex
