/*
 * Reads and saves the test headings and the library tests. A save checks the editor's level first,
 * then the texts, and only then writes. New rows go through saveNumbered, whose callback takes the
 * number and inserts the row together; a change of a stored test runs in its own transaction and
 * must first claim the version it was loaded with.
 */
#include "qc_analysis/TestLibrary.h"
#include "frame/ListHelpers.h"
#include "catalog/Numbering.h"
#include "masters/MasterRules.h"
#include "platform/Columns.h"

namespace tarex::TestLibrary {

namespace {
// Rethrows a DbError of the level check as QcRefusal with the same message, so callers can tell a
// broken rule from a failure of the catalog.
void checkEditor(const CodeListEditor& editor, bool loaded)
{
    try {
        MasterRules::checkMaySave(editor.level, loaded, editor.modifyPressed);
    } catch (const DbError& e) {
        throw QcRefusal(e.message());
    }
}

// Both columns are needed: SrNo is numbered within a list, so the same number may belong to an
// entry of another list.
bool isHeading(Db& db, int code)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM COMPDATA WHERE Code = ? AND SrNo = ?"), {kHeadingList, code})
               .toInt() > 0;
}
} // namespace

bool headingExists(Db& db, const QString& text)
{
    // Only case and outer blanks are evened out: " assay" matches "Assay", but a doubled blank
    // inside the text makes a different heading.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM COMPDATA WHERE Code = ? AND UPPER(TRIM(Data)) = ?"),
                     {kHeadingList, text.trimmed().toUpper()})
               .toInt() > 0;
}

int addHeading(Db& db, const QString& text, const CodeListEditor& editor)
{
    checkEditor(editor, false);
    if (text.trimmed().isEmpty())
        throw QcRefusal(QStringLiteral("First Fill up the Heading"));
    checkText(QStringLiteral("The heading"), text, 0);
    // Counted on the text as typed, since that is what gets stored: outer blanks count, 200
    // characters pass and 201 are refused.
    if (characterCount(text) > kHeadingLength)
        throw QcRefusal(QStringLiteral("A heading may hold at most %1 characters.").arg(kHeadingLength));
    // Declared outside the callback because a retried save runs it again; the number returned is
    // then the one of the last attempt.
    int srNo = 0;
    saveNumbered(db, [&] {
        // Checked under the series' lock: a heading another workstation added meanwhile is seen.
        srNo = nextNumber(db, codeListSeries(QStringLiteral("SrNo"), kHeadingList, QStringLiteral("COMPDATA")));
        if (headingExists(db, text))
            throw QcRefusal(QStringLiteral("Name already exists."));
        db.exec(QStringLiteral("INSERT INTO COMPDATA (SrNo, Data, Code) VALUES (?, ?, ?)"), {srNo, text, kHeadingList});
    });
    return srNo;
}

QList<ProtocolTest> tests(Db& db, bool byName)
{
    // The sort columns cannot be bound as parameters, so one of two fixed texts is appended. SrNo
    // after the name keeps tests of equal name in a steady order.
    const QList<QVariantMap> rows = db.rows(
        QStringLiteral("SELECT C.Data AS CD, T.SrNo, T.HOTcd, T.Testnm, T.TNV, T.RowVer FROM TESTMST T "
                       "JOIN COMPDATA C ON C.SrNo = T.HOTcd AND C.Code = ? ORDER BY ") +
            (byName ? QStringLiteral("T.Testnm, T.SrNo") : QStringLiteral("T.SrNo")),
        {kHeadingList});
    QList<ProtocolTest> out;
    for (const QVariantMap& r : rows)
        out.append({r.value(QStringLiteral("srno")).toInt(), r.value(QStringLiteral("hotcd")).toInt(),
                    variantText(r.value(QStringLiteral("cd"))), variantText(r.value(QStringLiteral("testnm"))),
                    variantText(r.value(QStringLiteral("tnv"))), r.value(QStringLiteral("rowver")).toInt()});
    return out;
}

// Unlike headingExists, this does not fold case. saveTest does not call it, so a caller that wants
// to know of a duplicate name must ask before saving.
bool nameTaken(Db& db, const QString& name)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM TESTMST WHERE TRIM(Testnm) = ?"), {name.trimmed()}).toInt() > 0;
}

int saveTest(Db& db, const ProtocolTest& test, const CodeListEditor& editor)
{
    const bool loaded = test.srNo > 0;
    checkEditor(editor, loaded);
    if (test.name.trimmed().isEmpty())
        throw QcRefusal(QStringLiteral("Enter test name"));
    checkText(QStringLiteral("The test name"), test.name, 0);
    checkText(QStringLiteral("The limit value"), test.limits, 0);
    if (characterCount(test.name) > kNameLength)
        throw QcRefusal(QStringLiteral("A test name may hold at most %1 characters.").arg(kNameLength));
    if (characterCount(test.limits) > kLimitLength)
        throw QcRefusal(QStringLiteral("The limit value may hold at most %1 characters.").arg(kLimitLength));
    if (loaded) {
        Transaction t(db);
        // The claim comes first, so the update runs only over the loaded version; a negative
        // result skips it through the || and ends in the refusal. The throw leaves before the
        // commit. test.heading is not read on this path.
        if (claimVersion(db, QStringLiteral("TESTMST"), QStringLiteral("SrNo = ?"), {test.srNo}, test.version,
                         QStringLiteral("Library test %1").arg(test.srNo)) < 0 ||
            db.execCount(QStringLiteral("UPDATE TESTMST SET Testnm = ?, TNV = ? WHERE SrNo = ?"),
                         {test.name, textParam(test.limits), test.srNo}) != 1)
            throw QcRefusal(QStringLiteral("The test %1 is no longer in the library; nothing was saved.").arg(test.srNo));
        t.commit();
        return test.srNo;
    }
    // Asked only for a new test, since a change leaves the stored heading alone.
    if (test.heading <= 0)
        throw QcRefusal(QStringLiteral("Select Head of Test"));
    int srNo = 0;
    saveNumbered(db, [&] {
        // Looked up inside the callback, so a retried save checks the heading again before it
        // inserts.
        if (!isHeading(db, test.heading))
            throw QcRefusal(QStringLiteral("The chosen heading is not in the heading list; nothing was saved."));
        srNo = nextNumber(db, positiveSeries(QStringLiteral("SrNo"), QStringLiteral("TESTMST")));
        db.exec(QStringLiteral("INSERT INTO TESTMST (SrNo, HOTcd, Testnm, TNV) VALUES (?, ?, ?, ?)"),
                {srNo, test.heading, test.name, textParam(test.limits)});
    });
    return srNo;
}

} // namespace tarex::TestLibrary
