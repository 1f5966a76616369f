/*
 * Keeps the test specifications of RM and PM materials: a header in artestmst and its tests in
 * artestdet. Reports refer to a specification by number, so its tests may be changed in place only
 * while no report uses it. Once one does, saveTest(), deleteTest() and copyTests() go through
 * targetFor(), which de-activates the used specification, copies it under a new number and directs
 * the change to the copy. Changes to a stored header or test first claim the row at the version
 * the caller loaded, so the caller must pass back the version it read. Refusals are thrown as
 * QcRefusal from inside the transaction.
 */
#include "qc_analysis/Specification.h"
#include "frame/DateBox.h"
#include "frame/ListHelpers.h"
#include "catalog/Numbering.h"
#include "masters/MasterRules.h"
#include "platform/Columns.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>

namespace tarex::SpecificationStore {

namespace {

const QString kHeaderColumns = QStringLiteral(
    "T.armstno, T.aryrmnt, T.arsrno, T.itmcd, T.actfromdt, T.testtype, T.dact, T.dactfromdt, T.mstrefno, T.RowVer, "
    "I.ItmNM, I.Mode");

// Number, month, material code and mode are trimmed, while the test type and the reference are
// kept as stored. A material missing from MstItem leaves name and mode empty.
Specification readHeader(const QVariantMap& r)
{
    Specification s;
    s.number = variantText(r.value(QStringLiteral("armstno"))).trimmed();
    s.month = variantText(r.value(QStringLiteral("aryrmnt"))).trimmed();
    s.serial = r.value(QStringLiteral("arsrno")).toInt();
    s.material = variantText(r.value(QStringLiteral("itmcd"))).trimmed();
    s.materialName = variantText(r.value(QStringLiteral("itmnm")));
    s.materialMode = variantText(r.value(QStringLiteral("mode"))).trimmed();
    s.activeFrom = variantDate(r.value(QStringLiteral("actfromdt")));
    s.testType = variantText(r.value(QStringLiteral("testtype")));
    s.deactivated = r.value(QStringLiteral("dact")).toInt() != 0;
    s.deactivatedOn = variantDate(r.value(QStringLiteral("dactfromdt")));
    s.reference = variantText(r.value(QStringLiteral("mstrefno")));
    s.version = r.value(QStringLiteral("rowver")).toInt();
    return s;
}

// The one query behind all header lookups. The where text is spliced into the SQL, so it must be a
// fixed clause with placeholders, and the values go in params. Numbers start with yyMM and a
// zero-padded serial, so ordering by number lists older specifications first.
QList<Specification> readHeaders(Db& db, const QString& where, const QVariantList& params)
{
    QList<Specification> out;
    for (const QVariantMap& r :
         db.rows(QStringLiteral("SELECT %1 FROM artestmst T LEFT JOIN MstItem I ON I.ItmCD = T.itmcd %2 ORDER BY T.armstno")
                     .arg(kHeaderColumns, where),
                 params))
        out.append(readHeader(r));
    return out;
}

// Both arguments are evaluated before the call. A condition that writes, such as an execCount() or
// a claim, has done its work by the time it is tested, and the message is built even when it is
// not needed.
void refuseUnless(bool ok, const QString& message)
{
    if (!ok)
        throw QcRefusal(message);
}

// Turns the DbError of the shared rule into a QcRefusal, so callers meet one kind of refusal here.
// create() passes loaded as false, the changes to a stored header pass true.
void checkLevel(const CodeListEditor& editor, bool loaded)
{
    try {
        MasterRules::checkMaySave(editor.level, loaded, editor.modifyPressed);
    } catch (const DbError& e) {
        throw QcRefusal(e.message());
    }
}

// Tests need only a level that may edit. Unlike checkLevel(), this does not look at modifyPressed.
void checkTestLevel(const CodeListEditor& editor)
{
    refuseUnless(MasterRules::mayEdit(editor.level),
                 QStringLiteral("Your user level (%1) may not change masters.").arg(editor.level));
}

// Measures the trimmed text, because the trimmed text is what gets stored.
void checkReference(const QString& reference)
{
    refuseUnless(!reference.trimmed().isEmpty(), QStringLiteral("Please fill the specification no."));
    refuseUnless(characterCount(reference.trimmed()) <= kReferenceLength,
                 QStringLiteral("The specification no. may hold at most %1 characters.").arg(kReferenceLength));
}

// The column name is spliced into the SQL and has to be a fixed name from the code. Headings are
// looked up by SrNo, test types by their text in Data.
bool inList(Db& db, int list, const QVariant& value, const QString& column)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM COMPDATA WHERE Code = ? AND %1 = ?").arg(column), {list, value})
               .toInt() > 0;
}

// Runs inside the caller's transaction, as the heading is looked up in the database. tests() joins
// on the same heading list, so a test saved under an unknown heading would not show up there.
void checkTest(Db& db, const SpecTest& t)
{
    refuseUnless(t.heading > 0, QStringLiteral("Select Head of Test"));
    refuseUnless(inList(db, TestLibrary::kHeadingList, t.heading, QStringLiteral("SrNo")),
                 QStringLiteral("The chosen heading is not in the heading list; nothing was saved."));
    refuseUnless(!t.name.trimmed().isEmpty(), QStringLiteral("Enter test name"));
    // Looks at the characters only. An empty limit passes, while "-5" or "<2" is refused.
    static const QRegularExpression limit(QStringLiteral("^[0-9.]*$"));
    refuseUnless(limit.match(t.lower).hasMatch() && limit.match(t.upper).hasMatch(),
                 QStringLiteral("The lower and upper limits take digits and \".\" only."));
    // Refers to the strings of the test without copying them, which holds because the test
    // outlives the loop.
    struct Width {
        const QString& text;
        int max;
        const char* what;
    };
    for (const Width& w : {Width{t.name, TestLibrary::kNameLength, "test name"}, Width{t.machineName, 100, "machine name"},
                           Width{t.machineCode, 100, "machine code"}, Width{t.defaults, 1000, "default value for result"},
                           Width{t.unit, 50, "unit"}, Width{t.lower, 20, "lower limit"}, Width{t.upper, 20, "upper limit"},
                           Width{t.limits, 1000, "limit value"}, Width{t.remark, 2000, "remark"}}) {
        checkText(QStringLiteral("The %1").arg(QLatin1String(w.what)), w.text, 0); // the one check of a stored text
        refuseUnless(characterCount(w.text) <= w.max,
                     QStringLiteral("The %1 may hold at most %2 characters.").arg(QLatin1String(w.what)).arg(w.max));
    }
}

// The order is that of the columns hotsr to remark in the INSERT of insertTest() and the UPDATE of
// saveTest(). The values are bound by position, so a column added or moved must change in all
// three places.
QVariantList testValues(const SpecTest& t)
{
    return {t.heading,          t.name,       t.seq,           textParam(t.machineName), textParam(t.machineCode),
            textParam(t.defaults), textParam(t.unit), textParam(t.lower), textParam(t.upper), textParam(t.limits),
            t.bigBox ? 1 : 0,   textParam(t.remark)};
}

// The serial runs through the whole artestdet table and not per specification, so srno alone
// identifies a row. The number is taken and used in the caller's transaction.
int insertTest(Db& db, const QString& number, const SpecTest& t)
{
    const int srNo = nextNumber(db, positiveSeries(QStringLiteral("srno"), QStringLiteral("artestdet")));
    db.exec(QStringLiteral("INSERT INTO artestdet (srno, armstno, hotsr, testnm, seq, man, mac, tdvr, tunit, tll, tul, "
                           "tnv, bx, remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            QVariantList{srNo, number} + testValues(t));
    return srNo;
}

// Inserts a header under the next serial of the server's month; returns its number.
QString insertHeader(Db& db, const Specification& spec)
{
    // The group comes from the server's clock, not from the active-from date: a specification that
    // becomes active next month is still numbered in the current one.
    const QString month = monthGroup(db.serverNow().date());
    const int serial = nextNumber(db, groupSeries(QStringLiteral("arsrno"), QStringLiteral("artestmst"), month));
    const QString number = specificationNumber(month, serial);
    db.exec(QStringLiteral("INSERT INTO artestmst (armstno, aryrmnt, arsrno, itmcd, actfromdt, testtype, dact, mstrefno) "
                           "VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
            {number, month, serial, spec.material, dateParam(spec.activeFrom), spec.testType, spec.reference.trimmed()});
    return number;
}

// The specification whose rows a change of `number`'s tests may write: `number` itself, or, when
// reports use it, its replacement, made here (inside the caller's transaction). `moved` maps the
// serials of the used specification's rows to those of their copies.
struct Target {
    QString number;
    bool replaced = false;
    // Empty unless the specification was replaced; rowOf() is the way to read it.
    QHash<int, int> moved;
};

QString frozenMessage(const QString& number)
{
    return QStringLiteral("The specification %1 is used by analytical reports and is de-activated; its tests stay as "
                          "the reports saw them.")
        .arg(number);
}

// Must run inside the caller's transaction, since it may already have de-activated one
// specification and inserted another when a later step refuses. A change to a replaced
// specification has to use the returned number and the moved serials, not the ones the user had on
// screen.
Target targetFor(Db& db, const QString& number)
{
    const auto spec = load(db, number);
    refuseUnless(spec.has_value(), QStringLiteral("The specification %1 is not stored; nothing was saved.").arg(number));
    Target target{spec->number, false, {}};
    // Asked before the de-activated check below, so a specification no report uses is edited in
    // place even when it is de-activated.
    if (!isUsed(db, spec->number))
        return target;
    refuseUnless(!spec->deactivated, frozenMessage(spec->number));
    const QDate today = db.serverNow().date();
    // The condition dact = 0 makes the update count rows: 0 means another user de-activated the
    // specification after it was read above. Raising RowVer makes a header loaded earlier fail its
    // claim.
    if (db.execCount(QStringLiteral("UPDATE artestmst SET dact = 1, dactfromdt = ?, RowVer = RowVer + 1 "
                                    "WHERE armstno = ? AND dact = 0"),
                     {today, spec->number}) != 1)
        throw QcRefusal(QStringLiteral("The specification %1 was changed meanwhile; nothing was saved.").arg(spec->number));
    // The copy keeps material, test type and reference and becomes active on the day the old one
    // ends. As the old one is de-activated first, the pair never has both active.
    Specification next = *spec;
    next.activeFrom = today;
    target.number = insertHeader(db, next);
    target.replaced = true;
    // Every stored row moves, whatever its heading, so the new specification holds what the old did.
    for (const QVariantMap& r : db.rows(QStringLiteral("SELECT srno FROM artestdet WHERE armstno = ? ORDER BY seq, srno"),
                                        {spec->number})) {
        // The rows are read straight from artestdet, because tests() would leave out those whose
        // heading is no longer in the list.
        const int oldNo = r.value(QStringLiteral("srno")).toInt();
        const int newNo = nextNumber(db, positiveSeries(QStringLiteral("srno"), QStringLiteral("artestdet")));
        // The database copies the row itself, so the texts pass unchanged. If row 41 is copied as
        // 90, moved maps 41 to 90.
        db.exec(QStringLiteral("INSERT INTO artestdet (srno, armstno, hotsr, testnm, seq, man, mac, tdvr, tunit, tll, "
                               "tul, tnv, bx, remark) SELECT ?, ?, hotsr, testnm, seq, man, mac, tdvr, tunit, tll, tul, "
                               "tnv, bx, remark FROM artestdet WHERE srno = ?"),
                {newNo, target.number, oldNo});
        target.moved.insert(oldNo, newNo);
    }
    return target;
}

// The first writes of a modification: the header, or a test row, claimed at the version it was
// loaded with (claimVersion); one that is no longer stored is refused in the store's words.
void claimHeader(Db& db, const QString& number, int version)
{
    // A negative result means that no such row was found.
    refuseUnless(claimVersion(db, QStringLiteral("artestmst"), QStringLiteral("armstno = ?"), {number.trimmed()}, version,
                              QStringLiteral("Specification %1").arg(number.trimmed())) >= 0,
                 QStringLiteral("The specification %1 is not stored; nothing was saved.").arg(number.trimmed()));
}

// False when the row is not (or no longer) in the specification.
bool claimTest(Db& db, const QString& number, int srNo, int version)
{
    // Matches on serial and specification together, so a serial belonging to another specification
    // is not claimed.
    return claimVersion(db, QStringLiteral("artestdet"), QStringLiteral("srno = ? AND armstno = ?"), {srNo, number.trimmed()},
                        version, QStringLiteral("Test %1 of specification %2").arg(srNo).arg(number.trimmed())) >= 0;
}

TestChange changeOf(const Target& target)
{
    TestChange c;
    c.specification = target.number;
    c.newSpecification = target.replaced;
    return c;
}

// Names the specification that was given up, and only when there is a new one; otherwise the field
// stays as it was.
void setReplaced(TestChange& c, const QString& used)
{
    if (c.newSpecification)
        c.replaced = used;
}

// Without a replacement the serial is returned as it is. With 41 moved to 90, 41 gives 90 and an
// unknown serial gives 0, which callers refuse by testing for a row above 0.
int rowOf(const Target& target, int srNo)
{
    return target.replaced ? target.moved.value(srNo, 0) : srNo;
}

} // namespace

QString monthGroup(const QDate& date) { return date.toString(QStringLiteral("yyMM")); }

// Pads the serial to at least three digits: month 2405 and serial 7 give 2405/007.
QString specificationNumber(const QString& month, int serial)
{
    return month + QLatin1Char('/') + QStringLiteral("%1").arg(serial, 3, 10, QLatin1Char('0'));
}

std::optional<Specification> load(Db& db, const QString& number)
{
    const auto found = readHeaders(db, QStringLiteral("WHERE T.armstno = ?"), {number.trimmed()});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<Specification> ofMaterial(Db& db, const QString& material)
{
    return readHeaders(db, QStringLiteral("WHERE T.itmcd = ?"), {material.trimmed()});
}

QList<Specification> all(Db& db) { return readHeaders(db, QString(), {}); }

// The test type is compared exactly as passed. If several are active, the one with the lowest
// number is returned.
std::optional<Specification> activeFor(Db& db, const QString& material, const QString& testType)
{
    const auto found =
        readHeaders(db, QStringLiteral("WHERE T.itmcd = ? AND T.testtype = ? AND T.dact = 0"), {material.trimmed(), testType});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// Only tests whose heading is in the heading list are returned, because the join supplies the
// heading text. Tests with the same seq keep a steady order through srno. The version read here is
// what saveTest() and deleteTest() expect back.
QList<SpecTest> tests(Db& db, const QString& number)
{
    QList<SpecTest> out;
    for (const QVariantMap& r :
         db.rows(QStringLiteral("SELECT C.Data AS CD, T.* FROM artestdet T JOIN COMPDATA C ON C.SrNo = T.hotsr AND C.Code = ? "
                                "WHERE T.armstno = ? ORDER BY T.seq, T.srno"),
                 {TestLibrary::kHeadingList, number.trimmed()})) {
        SpecTest t;
        t.srNo = r.value(QStringLiteral("srno")).toInt();
        t.heading = r.value(QStringLiteral("hotsr")).toInt();
        t.headingText = variantText(r.value(QStringLiteral("cd")));
        t.name = variantText(r.value(QStringLiteral("testnm")));
        t.seq = r.value(QStringLiteral("seq")).toInt();
        t.machineName = variantText(r.value(QStringLiteral("man")));
        t.machineCode = variantText(r.value(QStringLiteral("mac")));
        t.defaults = variantText(r.value(QStringLiteral("tdvr")));
        t.unit = variantText(r.value(QStringLiteral("tunit")));
        t.lower = variantText(r.value(QStringLiteral("tll")));
        t.upper = variantText(r.value(QStringLiteral("tul")));
        t.limits = variantText(r.value(QStringLiteral("tnv")));
        t.bigBox = r.value(QStringLiteral("bx")).toInt() != 0;
        t.remark = variantText(r.value(QStringLiteral("remark")));
        t.version = r.value(QStringLiteral("rowver")).toInt();
        out.append(t);
    }
    return out;
}

// A single report is enough. The answer decides in targetFor() between changing the tests in place
// and replacing the specification.
bool isUsed(Db& db, const QString& number)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM artestentmst WHERE armstno = ?"), {number.trimmed()}).toInt() > 0;
}

QList<QVariantMap> materials(Db& db, bool byName)
{
    return db.rows(QStringLiteral("SELECT ItmCD, ItmNM, Mode FROM MstItem WHERE Mode IN ('PM', 'RM') ORDER BY ") +
                   (byName ? QStringLiteral("ItmNM, ItmCD") : QStringLiteral("ItmCD")));
}

// Returns a row only for PM and RM items, so create() refuses other materials as not valid.
std::optional<QVariantMap> material(Db& db, const QString& code)
{
    const QVariantMap r =
        db.row(QStringLiteral("SELECT ItmCD, ItmNM, Mode FROM MstItem WHERE Mode IN ('PM', 'RM') AND ItmCD = ?"),
               {code.trimmed().toUpper()});
    if (r.isEmpty())
        return std::nullopt;
    return r;
}

QString alreadyActiveMessage(const QString& materialName, const QString& testType)
{
    return QStringLiteral("Oops for Material : ") + materialName + QStringLiteral("\n Test type : ") + testType +
           QStringLiteral(" already activated!");
}

// Checks what needs no database first, then looks up the material and the test type in the same
// transaction that inserts the header.
QString create(Db& db, const Specification& spec, const CodeListEditor& editor)
{
    checkLevel(editor, false);
    refuseUnless(!spec.material.trimmed().isEmpty(), QStringLiteral("Please select the RM/PM material"));
    checkReference(spec.reference);
    refuseUnless(!spec.testType.isEmpty(), QStringLiteral("Report type not selected!"));
    refuseUnless(spec.activeFrom.isValid(), QStringLiteral("Please enter proper active from date."));
    QString number;
    saveNumbered(db, [&] {
        const auto item = material(db, spec.material);
        refuseUnless(item.has_value(), QStringLiteral("Material code not valid."));
        refuseUnless(inList(db, TestLibrary::kTestTypeList, spec.testType, QStringLiteral("Data")),
                     QStringLiteral("The test type %1 is not in the list of test types; nothing was saved.").arg(spec.testType));
        Specification s = spec;
        // Takes the code as the master stores it, so the search for an active specification and
        // the new row use the same spelling.
        s.material = variantText(item->value(QStringLiteral("itmcd"))).trimmed();
        // Keeps one active specification per material and test type. The user has to de-activate
        // the old one first.
        if (activeFor(db, s.material, s.testType))
            throw QcRefusal(alreadyActiveMessage(variantText(item->value(QStringLiteral("itmnm"))), s.testType));
        number = insertHeader(db, s);
    });
    return number;
}

// The reference is changed in place even when reports use the specification, as it does not touch
// the tests. The commit is reached only after the claim and the update have each found their row.
void changeReference(Db& db, const QString& number, int version, const QString& reference, const CodeListEditor& editor)
{
    checkLevel(editor, true);
    checkReference(reference);
    Transaction t(db);
    claimHeader(db, number, version);
    refuseUnless(db.execCount(QStringLiteral("UPDATE artestmst SET mstrefno = ? WHERE armstno = ?"),
                              {reference.trimmed(), number.trimmed()}) == 1,
                 QStringLiteral("The specification %1 is not stored; nothing was saved.").arg(number));
    t.commit();
}

void deactivate(Db& db, const QString& number, int version, const QDate& on, const QString& reference,
                const CodeListEditor& editor)
{
    checkLevel(editor, true);
    checkReference(reference);
    refuseUnless(on.isValid(), QStringLiteral("Please enter proper date of de-activation."));
    Transaction t(db);
    claimHeader(db, number, version);
    // The condition dact = 0 refuses a second de-activation, which would otherwise overwrite the
    // first date.
    refuseUnless(db.execCount(QStringLiteral("UPDATE artestmst SET dact = 1, dactfromdt = ?, mstrefno = ? "
                                             "WHERE armstno = ? AND dact = 0"),
                              {on, reference.trimmed(), number.trimmed()}) == 1,
                 QStringLiteral("The specification %1 is not an active specification; nothing was saved.").arg(number));
    t.commit();
}

// Adds the test when its srNo is 0 or less and changes the stored one otherwise. The result names
// the specification and the serial that were written, and both differ from what was passed in when
// the specification was replaced, so the caller has to go on with the returned ones.
TestChange saveTest(Db& db, const QString& number, const SpecTest& typed, const CodeListEditor& editor)
{
    checkTestLevel(editor);
    // The suggested results are kept one a line with CR LF between them, however the box ended its lines.
    SpecTest test = typed;
    // The pair CR LF stands first, so it is matched as one line end. Matched singly, its two
    // characters would turn into two line breaks.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    test.defaults.replace(lineEnd, QStringLiteral("\r\n"));
    TestChange change;
    saveNumbered(db, [&] {
        checkTest(db, test);
        const QString noLonger = QStringLiteral("The test is no longer in the specification %1; nothing was saved.").arg(number);
        // The claim comes before targetFor(), because the serial and version the user loaded
        // belong to the original row and not to a copy.
        if (test.srNo > 0)
            refuseUnless(claimTest(db, number, test.srNo, test.version), noLonger);
        const Target target = targetFor(db, number);
        change = changeOf(target);
        setReplaced(change, number.trimmed());
        if (test.srNo <= 0) {
            change.srNo = insertTest(db, target.number, test);
            return;
        }
        // When the specification was replaced, the update goes to the copied row, and the row the
        // reports refer to keeps its values.
        const int row = rowOf(target, test.srNo);
        refuseUnless(row > 0 && db.execCount(QStringLiteral("UPDATE artestdet SET hotsr = ?, testnm = ?, seq = ?, man = ?, "
                                                            "mac = ?, tdvr = ?, tunit = ?, tll = ?, tul = ?, tnv = ?, "
                                                            "bx = ?, remark = ? WHERE srno = ? AND armstno = ?"),
                                             testValues(test) + QVariantList{row, target.number}) == 1,
                     noLonger);
        change.srNo = row;
    });
    return change;
}

// In a used specification the test is first copied along with the others and then only the copy is
// deleted. With test 41 copied as 90, row 90 goes and row 41 stays for the reports.
TestChange deleteTest(Db& db, const QString& number, int srNo, int version, const CodeListEditor& editor)
{
    checkTestLevel(editor);
    TestChange change;
    saveNumbered(db, [&] {
        refuseUnless(srNo > 0 && claimTest(db, number, srNo, version), QStringLiteral("Please select proper test to delete."));
        const Target target = targetFor(db, number);
        change = changeOf(target);
        setReplaced(change, number.trimmed());
        const int row = rowOf(target, srNo);
        refuseUnless(row > 0 && db.execCount(QStringLiteral("DELETE FROM artestdet WHERE srno = ? AND armstno = ?"),
                                             {row, target.number}) == 1,
                     QStringLiteral("Please select proper test to delete."));
    });
    return change;
}

TestChange copyTests(Db& db, const QString& from, const QString& to, const CodeListEditor& editor)
{
    checkTestLevel(editor);
    TestChange change;
    saveNumbered(db, [&] {
        // Starts from an empty result, so nothing is carried over should this body run more than
        // once.
        change = TestChange{};
        const auto target = load(db, to);
        refuseUnless(target.has_value(), QStringLiteral("The specification %1 is not stored; nothing was copied.").arg(to.trimmed()));
        // Stricter than targetFor(), which lets an unused de-activated specification be edited:
        // copying needs an active target in every case. The message depends on whether reports use
        // it.
        if (target->deactivated)
            throw QcRefusal(isUsed(db, target->number)
                                ? frozenMessage(target->number)
                                : QStringLiteral("The specification %1 is de-activated; tests are copied only into an "
                                                 "active specification.")
                                      .arg(target->number));
        // A test the target holds already (the same heading and name) is not copied again.
        const auto key = [](const SpecTest& t) { return QStringLiteral("%1|%2").arg(t.heading).arg(t.name.trimmed().toUpper()); };
        // Holds the keys of the target's tests. Under heading 3, both "Assay " and "assay" give
        // 3|ASSAY and count as the same test.
        QSet<QString> held;
        for (const SpecTest& t : tests(db, target->number))
            held.insert(key(t));
        QList<SpecTest> missing;
        // A source number that is not stored simply has no tests, and the result then shows 0
        // copied and 0 skipped.
        const QList<SpecTest> source = tests(db, from);
        for (const SpecTest& t : source)
            if (!held.contains(key(t))) {
                // Recorded at once, so a test that stands twice in the source is copied only once.
                held.insert(key(t));
                missing.append(t);
            }
        // Set before the early return, so the caller learns the skipped count even when nothing is
        // written.
        change.specification = target->number;
        change.skipped = int(source.size() - missing.size());
        if (missing.isEmpty())
            return; // nothing to write: a used specification is not replaced for nothing
        // Called only when there is something to copy, since it may replace the specification. The
        // tests the target had are then already in the new one, and the missing ones are added to
        // them.
        const Target into = targetFor(db, target->number);
        change = changeOf(into);
        setReplaced(change, target->number);
        // Set again because changeOf() has just built a new result. With 10 source tests of which
        // the target holds 4, skipped is 4 and copied becomes 6.
        change.skipped = int(source.size() - missing.size());
        for (const SpecTest& t : missing)
            insertTest(db, into.number, t);
        change.copied = int(missing.size());
    });
    return change;
}

} // namespace tarex::SpecificationStore
