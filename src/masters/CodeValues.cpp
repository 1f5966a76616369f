/*
 * Reads and writes the values of the code lists, which share the table COMPDATA and are told apart
 * by its Code column. Both writers pass their text through checkedText before any write begins, so
 * a refused list number or text leaves the table untouched. add takes its number inside
 * saveNumbered, while change claims the row's version first and writes the text second, in one
 * transaction.
 */
#include "masters/CodeValues.h"
#include "catalog/Numbering.h"
#include "platform/Columns.h"

namespace tarex::CodeValues {

namespace {
void checkList(int list)
{
    if (list < kFirstList || list > kLastList)
        throw DbError(QStringLiteral("There is no code list %1: the lists are numbered %2 to %3.")
                          .arg(list)
                          .arg(kFirstList)
                          .arg(kLastList));
}

// The text as stored: without blanks around it, never blank, never longer than the column.
QString checkedText(int list, const QString& text)
{
    checkList(list);
    const QString t = text.trimmed();
    if (t.isEmpty())
        throw DbError(QString::fromLatin1(kBlankText));
    checkText(QStringLiteral("Value"), t, kTextLength);
    return t;
}
} // namespace

QList<List> lists()
{
    QList<List> out;
    for (int n = kFirstList; n <= kLastList; ++n)
        out.append({n, n == kFirstList ? QStringLiteral("Heading of Test") : QString()});
    return out;
}

QList<Value> values(Db& db, int list)
{
    checkList(list);
    QList<Value> out;
    for (const QVariantMap& m :
         db.rows(QStringLiteral("SELECT SrNo, Data, RowVer FROM COMPDATA WHERE Code = ? ORDER BY Data, SrNo"), {list})) {
        const RowReader r(m);
        out.append({r.whole("srno"), r.rawText("data"), r.whole("rowver")});
    }
    return out;
}

Value add(Db& db, int list, const QString& text)
{
    const QString t = checkedText(list, text);
    Value v;
    saveNumbered(db, [&] {
        const int srNo = nextNumber(db, codeListSeries(QStringLiteral("SrNo"), list, QStringLiteral("COMPDATA")));
        db.exec(QStringLiteral("INSERT INTO COMPDATA (SrNo, Code, Data) VALUES (?, ?, ?)"), {srNo, list, t});
        // The INSERT names no RowVer, so this 0 has to match the version a new row starts with: a
        // later change of the value claims exactly this version.
        v = {srNo, t, 0};
    });
    return v;
}

Value change(Db& db, int list, int srNo, int version, const QString& text)
{
    const QString t = checkedText(list, text);
    const QString what = QStringLiteral("Value %1 of list %2").arg(srNo).arg(list);
    Transaction tx(db);
    const int newVersion = claimVersion(db, QStringLiteral("COMPDATA"), QStringLiteral("Code = ? AND SrNo = ?"),
                                        {list, srNo}, version, what);
    // A negative version means the row is gone. Throwing here leaves the transaction uncommitted,
    // and the UPDATE below is not reached.
    if (newVersion < 0)
        throw DbError(QStringLiteral("%1 is no longer in the list (another workstation removed it); nothing was saved.")
                          .arg(what));
    db.exec(QStringLiteral("UPDATE COMPDATA SET Data = ? WHERE Code = ? AND SrNo = ?"), {t, list, srNo});
    tx.commit();
    return {srNo, t, newVersion};
}

} // namespace tarex::CodeValues
