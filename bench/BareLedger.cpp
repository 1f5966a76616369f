/*
 * Builds SQL texts and the values for their ? marks; nothing is run here. The ledger and the stock
 * list have fixed texts, built on first use and kept in static strings, while the two journal sums
 * are put together at each call and returned with their values. Marks are filled by position, so a
 * condition added, dropped or moved in a text needs the same change in its list of values. The
 * kinds of movement come from movementKinds(), whose flags decide which sums and conditions a kind
 * enters.
 */
#include "BareLedger.h"
#include "catalog/MovementJournal.h"
#include "catalog/StockMovementKinds.h"
#include "frame/DateBox.h" // dateParam

#include <QMap>
#include <functional>

namespace tarex::bench {

namespace {
// The lot's ten columns, put in at %1 of all eight movement branches, so each branch must call its
// line table L. UNION ALL matches columns by position, so the order here must stay that of ItmCD
// to ARDt in the outer SELECT and in the opening branch.
const QString kLot = QStringLiteral("L.ItmCD, L.MfgCD, L.PartyCD, L.Batch, L.Mfg, L.Exp, L.SRNNo, L.SRNDt, L.ARNo, L.ARDt");

// The kinds' journal numbers of the given kinds, for "J.GNM IN (...)".
QString kindNumbers(const std::function<bool(const MovementKind&)>& which)
{
    // Memo kinds are dropped here whatever `which` says, so the opening lines sum stock movements
    // alone.
    QStringList numbers;
    for (const MovementKind& k : movementKinds())
        if (!k.memo && which(k))
            numbers << QString::number(MovementJournal::kindNumber(k.code));
    // An empty list would leave IN (), which PostgreSQL rejects; IN (NULL) is valid and matches no
    // row, so a group without kinds adds nothing.
    return numbers.isEmpty() ? QStringLiteral("NULL") : numbers.join(QStringLiteral(", "));
}
} // namespace

// Both forms come from one text with three places: %1 the lot's columns, %2 the opening branch or
// nothing, %3 an extra sort key or nothing. The reference returned is to a static string, so
// callers may keep it. The kinds are read once, on the first call.
const QString& bareLedgerSql(bool openingLines)
{
    // The first branch names the union's columns and the others follow by position, so a new
    // column goes into all of them and the opening branch. Branches dated by their header M use an
    // inner JOIN; the two with LEFT JOIN take the date from the line and keep a line without
    // header. In the first branch a crqty of 0 counts as 1: qty 25, sqty 0.5 gives ROUND(25 * 1,
    // 3) - 0.5 = 24.5, while crqty 0.98 gives 24.5 - 0.5 = 24. A return with RtnAcYr 0 takes its
    // line's own year.
    static const QString movements =
        QStringLiteral("SELECT X.GNM, X.TrnType, X.ORD, X.DepCD, X.DivCD, X.AcYr, X.VrNo, X.VrDate, X.ItmCD, X.MfgCD, X.PartyCD, "
                       "X.Batch, X.Mfg, X.Exp, X.SRNNo, X.SRNDt, X.ARNo, X.ARDt, LM.MfgNM AS MfgNM, LP.partynm AS PartyNM, X.Qty, "
                       "X.CRQty, X.NetQty, X.SQty, X.accode, A.Name AS FullName, X.FItmCD, P.ItmNM AS ItmNm, X.BatchNo, "
                       "X.BatchSize, X.Assay, X.LodWat, X.BillType FROM ("
                       // receipts released through their test request, re-test lots dated by their note
                       "SELECT 'IN' AS GNM, 10 AS TrnType, 1 AS ORD, L.DepCD AS DepCD, L.DivCD AS DivCD, L.AcYr AS AcYr, "
                       "L.srnno AS VrNo, CASE WHEN L.remark = 'RE-TEST' THEN L.refdt ELSE L.srndt END AS VrDate, %1, L.qty AS Qty, "
                       "COALESCE(NULLIF(L.crqty, 0), 1) AS CRQty, CASE WHEN L.remark = 'RE-TEST' THEN L.qty - L.sqty "
                       "ELSE ROUND(L.qty * COALESCE(NULLIF(L.crqty, 0), 1), 3) - L.sqty END AS NetQty, L.sqty AS SQty, "
                       "L.Accode AS accode, L.Accode AS NameCD, CAST(NULL AS VARCHAR(10)) AS FItmCD, "
                       "CAST(NULL AS VARCHAR(30)) AS BatchNo, 0 AS BatchSize, L.assay AS Assay, L.lodwat AS LodWat, "
                       "L.billtype AS BillType FROM testreqgen L WHERE COALESCE(L.trlock, 0) = 1 AND L.ItmCD = ? "
                       "AND CASE WHEN L.remark = 'RE-TEST' THEN L.refdt ELSE L.srndt END >= ? "
                       "AND CASE WHEN L.remark = 'RE-TEST' THEN L.refdt ELSE L.srndt END <= ? AND L.AcYr = ? "
                       // goods received straight into stock
                       "UNION ALL SELECT 'GR', 10, 1, L.DepCD, L.DivCD, L.AcYr, L.SRNNo, L.SRNDt, %1, L.ClQty, 1, L.ClQty, 0, "
                       "M.Accode, M.Accode, NULL, NULL, 0, L.Assay, L.LodWat, L.billtype FROM PurDPlnt L LEFT JOIN PurMPlnt M "
                       "ON M.DivCD = L.DivCD AND M.BillType = L.billtype AND M.AcYr = L.AcYr AND M.TrnType = L.TrnType "
                       "AND M.VRNo = L.VRNo AND M.DepCD = L.DepCD WHERE L.TrnType = 10 AND COALESCE(L.ClQty, 0) <> 0 "
                       "AND L.ItmCD = ? AND L.SRNDt >= ? AND L.SRNDt <= ? AND L.AcYr = ? "
                       // returns from production, on the return's date and year
                       "UNION ALL SELECT 'SR', 20, 2, L.DepCD, L.DivCD, COALESCE(NULLIF(L.RtnAcYr, 0), L.AcYr), L.VRNo, "
                       "L.RtnVrDt, %1, L.RtnQty, 1, L.RtnQty, 0, NULL, NULL, M.FItmCD, M.BatchNo, M.BatchSize, L.Assay, L.LodWat, "
                       "L.billtype FROM SaleDPlnt L LEFT JOIN SaleMPlnt M ON M.DivCD = L.DivCD AND M.TrnType = L.TrnType "
                       "AND M.billtype = L.billtype AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo WHERE L.TrnType = 20 "
                       "AND L.RtnQty <> 0 AND L.Itmcd = ? AND L.RtnVrDt >= ? AND L.RtnVrDt <= ? "
                       "AND COALESCE(NULLIF(L.RtnAcYr, 0), L.AcYr) = ? "
                       // batch issues, on the record's date
                       "UNION ALL SELECT 'OU', 20, 3, L.DepCD, L.DivCD, L.AcYr, L.VRNo, M.VRDate, %1, L.Qty, 1, -L.Qty, 0, "
                       "NULL, NULL, M.FItmCD, M.BatchNo, M.BatchSize, L.Assay, L.LodWat, L.billtype FROM SaleDPlnt L "
                       "JOIN SaleMPlnt M ON M.DivCD = L.DivCD AND M.TrnType = L.TrnType AND M.billtype = L.billtype "
                       "AND M.AcYr = L.AcYr AND M.VRNo = L.VRNo WHERE L.TrnType = 20 AND L.Itmcd = ? AND M.VRDate >= ? "
                       "AND M.VRDate <= ? AND L.AcYr = ? "
                       // other returns and other issues, on the note's date
                       "UNION ALL SELECT 'RN', 25, 2, L.DepCD, L.DivCD, L.AcYr, L.VRNo, M.VRDate, %1, L.Qty, 1, L.Qty, 0, "
                       "M.Accode, M.Accode, NULL, NULL, 0, L.Assay, L.LodWat, L.billtype FROM OthRtDPlnt L JOIN OthRtMPlnt M "
                       "ON M.DivCD = L.DivCD AND M.TrnType = L.TrnType AND M.BillType = L.billtype AND M.AcYr = L.AcYr "
                       "AND M.VRNo = L.VRNo AND M.DepCD = L.DepCD WHERE L.TrnType = 25 AND L.ItmCD = ? AND M.VRDate >= ? "
                       "AND M.VRDate <= ? AND L.AcYr = ? "
                       "UNION ALL SELECT 'IU', 21, 4, L.DepCD, L.DivCD, L.AcYr, L.VRNo, M.VRDate, %1, L.Qty, 1, -L.Qty, 0, "
                       "M.Accode, M.Accode, NULL, NULL, 0, L.Assay, L.LodWat, L.billtype FROM OthIDPlnt L JOIN OthIMPlnt M "
                       "ON M.DivCD = L.DivCD AND M.TrnType = L.TrnType AND M.BillType = L.billtype AND M.AcYr = L.AcYr "
                       "AND M.VRNo = L.VRNo AND M.DepCD = L.DepCD WHERE L.TrnType = 21 AND L.ItmCD = ? AND M.VRDate >= ? "
                       "AND M.VRDate <= ? AND L.AcYr = ? "
                       // write-offs and re-test notes (the latter name their party without its name)
                       "UNION ALL SELECT 'SA', 31, 5, L.DepCD, L.DivCD, L.AcYr, L.VRNo, L.VRDate, %1, L.Qty, 1, -L.Qty, 0, "
                       "NULL, NULL, NULL, NULL, 0, 0, 0, L.BillType FROM StockadjPlnt L WHERE L.TrnType = 31 AND L.ItmCD = ? "
                       "AND L.VRDate >= ? AND L.VRDate <= ? AND L.AcYr = ? "
                       "UNION ALL SELECT 'RT', 11, 4, L.DepCD, L.DivCD, L.AcYr, L.VRNo, L.VRDate, %1, L.Qty, 1, -L.Qty, 0, "
                       "L.accode, NULL, NULL, NULL, 0, 0, 0, L.BillType FROM retestplnt L WHERE L.TrnType = 11 AND L.ItmCD = ? "
                       "AND L.VRDate >= ? AND L.VRDate <= ? AND L.AcYr = ?"
                       "%2) X LEFT JOIN MstOrgMfg LM ON LM.MfgCD = X.MfgCD LEFT JOIN mstthirdparty LP ON LP.partycd = X.PartyCD "
                       "LEFT JOIN MstAc A ON A.Accode = X.NameCD LEFT JOIN MstItem P ON P.ItmCD = X.FItmCD "
                       "ORDER BY %3VrDate, ORD, BatchNo, VrNo, Batch");
    // One line per lot whose opening is not nothing, its opening summed from the movement journal: the
    // lots' opening stock, every movement of the years before and the year's own before the period
    // (the journal keeps the documents' quantities in thousandths, whole). The lot's assay and
    // re-test date, which the screen looks up for such a line, are not read; nor its party, which the
    // journal's key leaves out (one party to a lot).
    static const QString opening =
        QStringLiteral(" UNION ALL SELECT 'OP', 0, 0, NULL, NULL, 0, 0, NULL, K.ItmCD, K.MfgCD, NULL, K.Batch, K.Mfg, K.Exp, "
                       "K.SRNNo, K.SRNDt, K.ARNo, K.ARDt, SUM(J.Qty) / %2.0, 1, SUM(J.Qty) / %2.0, 0, NULL, NULL, NULL, NULL, 0, "
                       "0, 0, NULL FROM %1 J JOIN %3 K ON K.LotID = J.LotID WHERE K.ItmCD = ? AND (J.GNM IN (%4) "
                       "OR (J.GNM IN (%5) AND J.VrDate < ?) OR (J.GNM IN (%6) AND (J.AcYr < ? OR (J.AcYr = ? AND J.VrDate < ?)))) "
                       "GROUP BY K.ItmCD, K.MfgCD, K.Batch, K.Mfg, K.Exp, K.SRNNo, K.SRNDt, K.ARNo, K.ARDt HAVING SUM(J.Qty) <> 0")
            .arg(MovementJournal::kMoveTable)
            .arg(MovementJournal::kQtyScale)
            .arg(MovementJournal::kKeyTable, kindNumbers([](const MovementKind& k) { return k.opening; }),
                 kindNumbers([](const MovementKind& k) { return !k.opening && k.year.isEmpty(); }),
                 kindNumbers([](const MovementKind& k) { return !k.opening && !k.year.isEmpty(); }));
    // The three texts go in with one arg() call, so nothing inside an inserted text is taken for a
    // place of its own. Opening lines have a NULL date, which SQLite sorts first and PostgreSQL
    // last; the CASE key puts them at 0 and the movements at 1, so they lead on both. In the
    // opening branch the ".0" after the scale makes the division a decimal one, as whole numbers
    // would lose the fraction.
    static const QString withOpenings = movements.arg(kLot, opening, QStringLiteral("CASE WHEN X.GNM = 'OP' THEN 0 ELSE 1 END, "));
    // With both places empty the text ends after the eighth branch and the order starts at VrDate.
    static const QString without = movements.arg(kLot, QString(), QString());
    // Both texts exist after the first call, whichever was asked for.
    return openingLines ? withOpenings : without;
}

// Must be called with the same `openingLines` as bareLedgerSql(): the text has 32 marks without
// the opening branch and 37 with it.
QVariantList bareLedgerParams(const QString& item, const QDate& from, const QDate& to, int yearCode, bool openingLines)
{
    // Each of the eight branches asks for item, from, to and year in this order, which lets one
    // set serve them all: 8 * 4 = 32 values. A ninth branch needs the same order and the count
    // raised.
    QVariantList params = repeated({item, dateParam(from), dateParam(to), yearCode}, 8); // one set per branch
    // The opening branch stands last in the text, so its five values come last: the item, the
    // start for kinds without a year, then the year twice and the start again for kinds with one.
    if (openingLines)
        params << item << dateParam(from) << yearCode << yearCode << dateParam(from);
    return params;
}

namespace {
// The division's lots at the site in the journal's key table.
QString divisionLots()
{
    // Holds two marks, division then site. Both journal queries place it first in their WHERE, so
    // these two values go in front of the date there.
    return QStringLiteral("SELECT K.LotID FROM %1 K JOIN MstItem D ON D.ItmCD = K.ItmCD WHERE D.DivCD = ? AND K.DepCD = ?")
        .arg(MovementJournal::kKeyTable);
}
// Expects a list that has at least one number in it, as the numbers are joined straight into the
// brackets.
QString kinds(const QStringList& codes) { return QStringLiteral("J.GNM IN (%1)").arg(codes.join(QStringLiteral(", "))); }
} // namespace

// Sums what the journal holds for a lot up to and including `to`, with no condition on kind or
// year. The result stays in the journal's own unit, not divided by kQtyScale as the ledger's
// opening lines are.
BareStatement bareJournalSum(const QString& division, const QString& site, const QDate& to)
{
    // The marks of the lots' subquery come before the date's, hence division, site, to.
    return {QStringLiteral("SELECT J.LotID, SUM(J.Qty) FROM %1 J WHERE J.LotID IN (%2) AND J.VrDate <= ? GROUP BY J.LotID")
                .arg(MovementJournal::kMoveTable, divisionLots()),
            {division, site, dateParam(to)}};
}

// Sorts the kinds into groups, writes one conditional SUM per statement column and reads the
// journal once for all of them. Text and values grow side by side, so a sum with a mark must add
// its value at the same step. Quantities stay in the journal's unit.
BareStatement bareStatementSums(const QString& division, const QString& site, const QDate& from, const QDate& to, int yearCode)
{
    // The kinds by what the statement does with them, as the journal numbers them.
    QStringList opening, anyYear, memo;
    // QMap walks its keys in sorted order, so the columns between OPqty and CLqty come out
    // alphabetically; read them by name rather than by a place in the statement.
    QMap<QString, std::pair<QStringList, QStringList>> column; // statement column -> (kinds in, kinds out)
    for (const MovementKind& k : movementKinds()) {
        const QString n = QString::number(MovementJournal::kindNumber(k.code));
        // A kind that is neither opening nor without a year lands in neither list: the year
        // condition of the WHERE picks its rows.
        if (k.opening)
            opening << n;
        else if (k.year.isEmpty())
            anyYear << n;
        // Tested apart from the branches above, so a memo kind may be in one of those lists as
        // well. It is kept out of opening and closing but can still feed a column of its own.
        if (k.memo)
            memo << n;
        // OPqty and CLqty have their own sums below; letting a kind open them here would give two
        // columns of one name.
        if (!k.opening && !k.statement.isEmpty() && k.statement != QLatin1String("OPqty") && k.statement != QLatin1String("CLqty"))
            (k.sign > 0 ? column[k.statement].first : column[k.statement].second) << n;
    }
    // The condition for rows that count as stock. With no memo kinds it becomes 1 = 1, since an
    // empty NOT IN list is not valid everywhere.
    const QString stock = memo.isEmpty() ? QStringLiteral("1 = 1") : QStringLiteral("J.GNM NOT IN (%1)").arg(memo.join(QStringLiteral(", ")));
    // Opening kinds count whatever their date, the others when dated before `from`. A movement on
    // `from` itself belongs to the period's columns, so no row is in both.
    QStringList sums{QStringLiteral("SUM(CASE WHEN %1 AND (%2 OR J.VrDate < ?) THEN J.Qty ELSE 0 END) AS OPqty").arg(stock, kinds(opening))};
    QVariantList params{dateParam(from)};
    for (auto it = column.cbegin(); it != column.cend(); ++it) {
        const auto& [in, out] = *it;
        // The quantity's sign is turned for the out kinds. If a column has in kind 3 and out kind
        // 7, a row of 3 with 5 and a row of 7 with -2 add 5 + 2 = 7; a column of out kinds alone
        // turns every row.
        const QString value = out.isEmpty() ? QStringLiteral("J.Qty")
                              : in.isEmpty() ? QStringLiteral("-J.Qty")
                                             : QStringLiteral("CASE WHEN %1 THEN -J.Qty ELSE J.Qty END").arg(kinds(out));
        // There is no upper date here, because the WHERE lets nothing but opening kinds past `to`.
        sums << QStringLiteral("SUM(CASE WHEN %1 AND J.VrDate >= ? THEN %2 ELSE 0 END) AS %3").arg(kinds(in + out), value, it.key());
        params << dateParam(from);
    }
    // Needs no date: the WHERE has already ended the movements at `to`.
    sums << QStringLiteral("SUM(CASE WHEN %1 THEN J.Qty ELSE 0 END) AS CLqty").arg(stock);
    // These follow the dates of the sums because the WHERE stands after the SELECT list.
    params << division << site << dateParam(to) << yearCode;
    // Opening kinds pass without date or year. The rest must be dated by `to` and be of the given
    // year, or of a kind that has no year. A lot with no such row gives no line at all, not a line
    // of zeros.
    return {QStringLiteral("SELECT J.LotID, %1 FROM %2 J WHERE J.LotID IN (%3) AND (%4 OR (J.VrDate <= ? AND (J.AcYr = ?%5))) "
                           "GROUP BY J.LotID")
                .arg(sums.join(QStringLiteral(", ")), MovementJournal::kMoveTable, divisionLots(), kinds(opening),
                     anyYear.isEmpty() ? QString() : QStringLiteral(" OR ") + kinds(anyYear)),
            params};
}

const QString& bareStockSql()
{
    // A lot is left out when its stock is exactly 0; a negative stock is listed.
    static const QString sql =
        QStringLiteral("SELECT L.DepCD, L.ItmCD, L.MfgCD, L.PartyCD, L.Batch, L.Mfg, L.Exp, L.SRNNo, L.SRNDt, L.ARNo, L.ARDt, L.ClStc "
                       "FROM plntstock L JOIN MstItem I ON I.ItmCD = L.ItmCD WHERE I.DivCD = ? AND L.DepCD = ? AND L.ClStc <> 0 "
                       "ORDER BY L.ItmCD, L.SRNDt, L.Batch, L.ARNo");
    return sql;
}

QVariantList repeated(const QVariantList& one, int times)
{
    // The values are appended flat, not as nested lists: {a, b} twice gives a, b, a, b. A count of
    // 0 or less gives an empty list.
    QVariantList all;
    for (int i = 0; i < times; ++i)
        all += one;
    return all;
}

} // namespace tarex::bench
