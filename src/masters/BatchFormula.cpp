/*
 * Reads and writes the bmrrec rows that make up one finished good's formula, and reads the MstItem
 * lists its screen offers. load() returns the lines together with the stored version, and
 * replace() accepts them back only while that version is still the stored one. replace() checks
 * the formula, locks it, compares versions, then deletes and reinserts the rows in one
 * transaction. nextLineNumber() and findLine() work on lines in memory and use no database.
 */
#include "masters/BatchFormula.h"
#include "platform/Columns.h"
#include "frame/ListHelpers.h"
#include "masters/MasterRules.h"
#include "platform/Numbers.h"

#include <QSet>

namespace tarex::BatchFormula {

QList<QVariantMap> finishedGoods(Db& db, const QString& divCd)
{
    // The code as second sort key gives goods of the same name a fixed order.
    return db.rows(QStringLiteral("SELECT ItmCD, ItmNM FROM MstItem WHERE DivCD = ? AND Mode = 'FG' ORDER BY ItmNM, ItmCD"),
                   {divCd});
}

QStringList stages(Db& db)
{
    QStringList out;
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT stage FROM bmrrec GROUP BY stage ORDER BY stage")))
        if (const QString stage = variantText(r.value(QStringLiteral("stage"))); !stage.isEmpty())
            out << stage;
    return out;
}

QList<QVariantMap> materials(Db& db, const QString& divCd, bool byName)
{
    // The order is one of two fixed texts, because column names cannot be bound as a parameter;
    // the division still is.
    const QString order = byName ? QStringLiteral("I.ItmNM, I.ItmCD") : QStringLiteral("I.ItmCD");
    return db.rows(QStringLiteral("SELECT I.ItmCD, I.ItmNM, I.OPack FROM MstItem I "
                                  "WHERE I.DivCD = ? AND I.Mode <> 'FG' ORDER BY ") +
                       order,
                   {divCd});
}

QVariantMap material(Db& db, const QString& code)
{
    return db.row(QStringLiteral("SELECT ItmCD, ItmNM, OPack FROM MstItem WHERE ItmCD = ?"), {code.trimmed()});
}

std::optional<Formula> load(Db& db, const QString& fitmCd)
{
    const QList<QVariantMap> rows =
        db.rows(QStringLiteral("SELECT b.batchsize, b.sr, b.stage, b.itmcd, i.ItmNM, i.OPack, b.rqty "
                               "FROM bmrrec b JOIN MstItem i ON i.ItmCD = b.itmcd WHERE b.fitmcd = ? ORDER BY b.sr"),
                {fitmCd.trimmed()});
    if (rows.isEmpty())
        return std::nullopt;
    Formula f;
    f.fitmCd = fitmCd.trimmed();
    // Taken over all rows of the formula, including those the join above leaves out, so it is the
    // same figure replace() compares. A null RowVer reads as 0.
    f.version = db.scalar(QStringLiteral("SELECT MAX(RowVer) FROM bmrrec WHERE fitmcd = ?"), {f.fitmCd}).toInt();
    // replace() writes the same batch size on each row, so the first row is enough.
    f.batchSize = RowReader(rows.first()).rawText("batchsize");
    for (const QVariantMap& m : rows) {
        const RowReader r(m);
        FormulaLine l;
        l.sr = r.whole("sr");
        l.stage = r.rawText("stage");
        l.itmCd = r.rawText("itmcd");
        l.itmNm = r.rawText("itmnm");
        l.pack = r.rawText("opack");
        l.rqty = r.qty("rqty");
        f.lines.append(l);
    }
    return f;
}

int nextLineNumber(const QList<int>& numbers)
{
    int top = 0;
    for (int n : numbers)
        top = qMax(top, n);
    return top + 1;
}

int findLine(const QList<FormulaLine>& lines, const QString& stage, const QString& itmCd, int except)
{
    // Only the codes are trimmed; stages must match exactly, in case and spaces too.
    const QString code = itmCd.trimmed();
    for (int i = 0; i < lines.size(); ++i)
        if (i != except && lines[i].stage == stage && lines[i].itmCd.trimmed() == code)
            return i;
    return -1;
}

namespace {
constexpr int kCodeLength = 10; // a material's code, as MstItem keeps it

// Throws on the first fault found. It runs before the transaction opens, so a refused formula
// costs no database work.
void check(const Formula& f)
{
    if (f.fitmCd.trimmed().isEmpty())
        throw DbError(QStringLiteral("No finished good is chosen for the formula."));
    if (f.lines.isEmpty())
        throw DbError(QStringLiteral("The formula has no line."));
    // Brought to the same form replace() stores, so the length limit is measured on the final
    // text.
    const QString size = f.batchSize.trimmed().toUpper(); // as stored
    if (size.isEmpty() || leadingNumber(size) <= 0)
        throw DbError(QStringLiteral("The batch size must begin with a number above zero."));
    checkText(QStringLiteral("Batch Size"), size, kBatchSizeLength);
    checkText(QStringLiteral("Finished Good Code"), f.fitmCd.trimmed(), kCodeLength);
    QSet<int> seen;
    for (const FormulaLine& l : f.lines) {
        if (l.sr <= 0 || seen.contains(l.sr))
            throw DbError(QStringLiteral("The line number %1 is not unique in the formula.").arg(l.sr));
        seen.insert(l.sr);
        checkText(QStringLiteral("Line %1: Stage").arg(l.sr), l.stage, kStageLength);
        checkText(QStringLiteral("Line %1: Material Code").arg(l.sr), l.itmCd.trimmed(), kCodeLength);
        // This has to come before the sign test: a NaN compares false with 0 and would get past
        // it.
        if (const QString m = figuresFault({{"Qty", l.rqty, kMaxQty}}); !m.isEmpty())
            throw DbError(QStringLiteral("Line %1: %2").arg(l.sr).arg(m));
        // The rounded figure is tested because that is what gets stored; a negative small enough
        // to round to zero passes.
        if (roundQty(l.rqty) < 0)
            throw DbError(QStringLiteral("Line %1: Qty should not be negative").arg(l.sr));
    }
}
} // namespace

void replace(Db& db, const Formula& formula, const QString& user)
{
    check(formula);
    const QString fitmCd = formula.fitmCd.trimmed();
    const QString size = formula.batchSize.trimmed().toUpper();

    Transaction t(db);
    // Saves of one formula queue here; each finds the version the one before it wrote.
    db.lockUntilEnd(QStringLiteral("bmrrec ") + fitmCd);
    // Read only once the lock is held. Read earlier, two saves could both see version 4 and both
    // pass the test below.
    const QVariantMap stored =
        db.row(QStringLiteral("SELECT COUNT(*) AS n, MAX(RowVer) AS v FROM bmrrec WHERE fitmcd = ?"), {fitmCd});
    // MAX over no rows is null, so the count is needed to tell a formula not stored from one whose
    // version is null.
    const int storedVersion = RowReader(stored).whole("n") == 0 ? kFormulaNotStored : RowReader(stored).whole("v");
    if (storedVersion != formula.version)
        throw DbError(changedElsewhereMessage(QStringLiteral("Formula %1").arg(fitmCd)));
    // A new formula starts at 0; one loaded at version 3 is stored as 4.
    const int version = formula.version == kFormulaNotStored ? 0 : formula.version + 1;
    const MasterRules::Stamp now = MasterRules::stampNow(db, user);
    // The creator of the stored formula stays; a formula stored without one takes this save's.
    const QVariantMap old = db.row(QStringLiteral("SELECT Add_By, Add_Dt FROM bmrrec WHERE fitmcd = ? ORDER BY sr"), {fitmCd});
    // Must be read before the DELETE, which removes the rows holding it. User and date are filled
    // in separately when either is blank.
    QString addBy = variantText(old.value(QStringLiteral("add_by")));
    QString addDt = variantText(old.value(QStringLiteral("add_dt")));
    if (addBy.isEmpty())
        addBy = now.user;
    if (addDt.isEmpty())
        addDt = now.at;

    db.exec(QStringLiteral("DELETE FROM bmrrec WHERE fitmcd = ?"), {fitmCd});
    // There is no header row: batch size, creator and version are repeated on every line.
    for (const FormulaLine& l : formula.lines)
        db.exec(QStringLiteral("INSERT INTO bmrrec (fitmcd, batchsize, sr, stage, itmcd, rqty, Add_By, Add_Dt, Mod_By, "
                               "Mod_Dt, RowVer) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {fitmCd, size, l.sr, l.stage, l.itmCd.trimmed(), roundQty(l.rqty), addBy, addDt,
                 now.user, now.at, version});
    t.commit();
}

} // namespace tarex::BatchFormula
