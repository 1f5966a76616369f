/*
 * Finds, lists and saves the records of small code tables, working from a CodeListTable
 * description rather than one class per table. The CodeLists functions fill in the descriptions;
 * CodeListStore checks their names once and then builds its statements from them. A save passes
 * the level check and the list's blank checks, then goes to insert() or update(), which test
 * lengths and characters before they write and stamp the row. Row maps and the extra map are keyed
 * by lower-cased column names.
 */
#include "masters/CodeListStore.h"
#include "frame/ListHelpers.h"
#include "catalog/Numbering.h"
#include "masters/MasterRules.h"
#include "platform/Columns.h"

namespace tarex {

namespace {
using Field = CodeListCheck::Field;

CodeListCheck codeCheck(const QString& message, bool newOnly = false) { return {Field::Code, message, {}, newOnly}; }
CodeListCheck nameCheck(const QString& message) { return {Field::Name, message, {}, false}; }

// Codes above this are not numbers a code column holds.
constexpr qint64 kLargestCode = 2147483647;
} // namespace

namespace CodeLists {

CodeListTable divisions()
{
    CodeListTable t;
    t.table = QStringLiteral("MstDiv");
    t.codeColumn = QStringLiteral("DivCD");
    t.nameColumn = QStringLiteral("Divnm");
    t.codeLength = 2;
    t.checks = {codeCheck(QStringLiteral("First Fill up the Division Code")),
                nameCheck(QStringLiteral("First Fill up the Division Name"))};
    t.codeWord = QStringLiteral("Division code");
    return t;
}

CodeListTable regions()
{
    CodeListTable t;
    t.table = QStringLiteral("MstReg");
    t.codeColumn = QStringLiteral("RegionCD");
    t.nameColumn = QStringLiteral("Regionnm");
    t.codeLength = 3;
    // The name is tested before the code, so with both blank the name's message appears. The code
    // check is skipped on an update, where the loaded code is the key and record.code is not
    // written.
    t.checks = {nameCheck(QStringLiteral("First Fill up the Name")),
                codeCheck(QStringLiteral("First Fill up the Code"), true)};
    t.codeWord = QStringLiteral("Region code");
    return t;
}

CodeListTable transporters()
{
    CodeListTable t;
    t.table = QStringLiteral("MstTrans");
    t.codeColumn = QStringLiteral("TransCD");
    t.nameColumn = QStringLiteral("TransNM");
    t.numbered = true;
    t.checks = {nameCheck(QStringLiteral("First Fill up the Name"))};
    t.codeWord = QStringLiteral("Transporter code");
    return t;
}

namespace {
// Manufacturers and third parties: numbered codes up to 32767, names of up to 100, listed by name.
CodeListTable numberedByName(const QString& table, const QString& code, const QString& name,
                             const QString& blankNameMessage, const QString& codeWord)
{
    CodeListTable t;
    t.table = table;
    t.codeColumn = code;
    t.nameColumn = name;
    t.numbered = true;
    t.nameLength = 100;
    // The highest code insert() may give: 32767 is accepted, 32768 is refused.
    t.maxCode = 32767;
    t.listSql = QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %2, %1").arg(code, name, table);
    t.checks = {nameCheck(blankNameMessage)};
    t.codeWord = codeWord;
    return t;
}
} // namespace

CodeListTable manufacturers()
{
    return numberedByName(QStringLiteral("MstOrgMfg"), QStringLiteral("MfgCD"), QStringLiteral("MfgNM"),
                          QStringLiteral("First Fill up the Manufacture Name"), QStringLiteral("Manufacturer code"));
}

CodeListTable thirdParties()
{
    return numberedByName(QStringLiteral("mstthirdparty"), QStringLiteral("partycd"), QStringLiteral("partynm"),
                          QStringLiteral("First Fill up the Third Party Name"), QStringLiteral("Third party code"));
}

// The join in the listing does not limit find(): that reads MstState alone, so a state left out of
// the list still loads by its code.
CodeListTable states()
{
    CodeListTable t;
    t.table = QStringLiteral("MstState");
    t.codeColumn = QStringLiteral("StateCD");
    t.nameColumn = QStringLiteral("StateNM");
    t.codeLength = 2;
    t.extraColumns = {QStringLiteral("RegCD")};
    // A state is listed only with a region the catalog knows.
    t.listSql = QStringLiteral("SELECT S.StateCD, S.StateNM, S.RegCD, R.Regionnm FROM MstState AS S, MstReg AS R "
                               "WHERE S.RegCD = R.RegionCD ORDER BY S.StateCD");
    t.checks = {codeCheck(QStringLiteral("First Fill up the State Code")),
                nameCheck(QStringLiteral("First Fill up the State Name"))};
    t.codeWord = QStringLiteral("State code");
    return t;
}

CodeListTable cities()
{
    CodeListTable t;
    t.table = QStringLiteral("MstCity");
    t.codeColumn = QStringLiteral("CityCD");
    t.nameColumn = QStringLiteral("CityNM");
    t.numbered = true;
    t.maxCode = 32767;
    t.extraColumns = {QStringLiteral("HQCD")};
    // A city is listed only with its head quarter, that one's state and the state's region.
    t.listSql = QStringLiteral(
        "SELECT C.CityCD, C.CityNM, C.HQCD, H.HQNM, S.StateCD, S.StateNM, substr(R.Regionnm, 1, 1) AS RegionLetter "
        "FROM MstCity AS C, MstHQ AS H, MstState AS S, MstReg AS R "
        "WHERE C.HQCD = H.HQCD AND H.StateCD = S.StateCD AND S.RegCD = R.RegionCD ORDER BY C.CityNM, C.CityCD");
    t.checks = {{Field::Extra, QStringLiteral("Select Head Quarter Name"), QStringLiteral("HQCD"), false},
                nameCheck(QStringLiteral("First Fill up the City Name"))};
    t.codeWord = QStringLiteral("City code");
    return t;
}

} // namespace CodeLists

CodeListStore::CodeListStore(Db& db, CodeListTable table) : m_db(db), m_table(std::move(table))
{
    // The names go into statements as written: refuse anything but plain names once, here.
    sqlName(m_table.table);
    sqlName(m_table.codeColumn);
    sqlName(m_table.nameColumn);
    for (const QString& c : m_table.extraColumns)
        sqlName(c);
}

// Typed codes become text: " mh " gives "MH", and a blank gives an empty text rather than null.
// Numbered codes become int: "12" gives 12, while "abc" and "3000000000" give null. find() and
// save() key their statements on this form.
QVariant CodeListStore::normaliseCode(const QVariant& code) const
{
    const QString text = variantText(code).trimmed();
    if (!m_table.numbered)
        return text.toUpper();
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // Parsing in 64 bits first lets a number too large for int be seen and refused; the cast below
    // then loses nothing.
    if (!ok || n < -kLargestCode || n > kLargestCode)
        return {};
    return int(n);
}

std::optional<CodeListRecord> CodeListStore::find(const QVariant& code)
{
    const QVariant key = normaliseCode(code);
    // Both tests are needed: a bad number comes back null, a blank typed code as an empty text.
    if (key.isNull() || variantText(key).isEmpty())
        return std::nullopt;
    const QVariantMap row =
        m_db.row(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(m_table.table, m_table.codeColumn), {key});
    if (row.isEmpty())
        return std::nullopt;
    CodeListRecord r;
    r.code = row.value(m_table.codeColumn.toLower());
    if (m_table.numbered)
        r.code = r.code.toInt();
    else
        r.code = variantText(r.code);
    r.name = variantText(row.value(m_table.nameColumn.toLower()));
    for (const QString& c : m_table.extraColumns)
        r.extra.insert(c.toLower(), row.value(c.toLower()));
    r.addBy = variantText(row.value(QStringLiteral("add_by")));
    r.addDt = variantText(row.value(QStringLiteral("add_dt")));
    r.modBy = variantText(row.value(QStringLiteral("mod_by")));
    r.modDt = variantText(row.value(QStringLiteral("mod_dt")));
    // update() hands this to claimVersion(), so a record has to be saved with the version it was
    // found with.
    r.version = RowReader(row).whole("rowver");
    return r;
}

QList<QVariantMap> CodeListStore::list()
{
    if (!m_table.listSql.isEmpty())
        return m_db.rows(m_table.listSql);
    return m_db.rows(
        QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(m_table.codeColumn, m_table.nameColumn, m_table.table));
}

// Walks the checks in the table's order and returns the first that finds a blank, so that order
// decides which message the user sees. A value made of spaces counts as blank.
std::optional<CodeListCheck> CodeListStore::firstFault(const CodeListRecord& record, bool isNew) const
{
    for (const CodeListCheck& c : m_table.checks) {
        if (c.newOnly && !isNew)
            continue;
        bool blank = false;
        switch (c.field) {
        case Field::Code:
            blank = variantText(record.code).trimmed().isEmpty();
            break;
        case Field::Name:
            blank = record.name.trimmed().isEmpty();
            break;
        case Field::Extra:
            blank = variantText(record.extra.value(c.extraColumn.toLower())).trimmed().isEmpty();
            break;
        }
        if (blank)
            return c;
    }
    return std::nullopt;
}

// The code is passed apart from the record because an insert checks the normalised one and an
// update the loaded one. A numbered code skips both code tests, so it may be null here.
void CodeListStore::checkStored(const CodeListRecord& record, const QVariant& code) const
{
    if (!m_table.numbered && m_table.codeLength > 0 && characterCount(variantText(code)) > m_table.codeLength)
        throw DbError(QStringLiteral("The %1 may hold at most %2 characters.").arg(m_table.codeWord.toLower()).arg(m_table.codeLength));
    // The length is taken on the trimmed name, as it is stored: 25 letters followed by spaces
    // still fit a limit of 25.
    if (characterCount(record.name.trimmed()) > m_table.nameLength)
        throw DbError(QStringLiteral("The name may hold at most %1 characters.").arg(m_table.nameLength));
    // The lists go to the sites in the master set: what it cannot carry is refused here, not at the
    // head office's upload.
    if (!m_table.numbered)
        MasterRules::checkCarried(m_table.codeWord, variantText(code));
    MasterRules::checkCarried(QStringLiteral("Name"), record.name);
    for (auto it = record.extra.cbegin(); it != record.extra.cend(); ++it)
        if (it->typeId() == QMetaType::QString)
            MasterRules::checkCarried(it.key(), it->toString());
}

// The loaded code alone decides between insert and update, not record.code. Level and blank checks
// come before the transaction, so a refusal there has nothing to undo.
QVariant CodeListStore::save(const CodeListRecord& record, const QVariant& loadedCode, const CodeListEditor& editor)
{
    const bool isNew = loadedCode.isNull() || variantText(loadedCode).isEmpty();
    MasterRules::checkMaySave(editor.level, !isNew, editor.modifyPressed);
    if (const auto fault = firstFault(record, isNew))
        throw DbError(fault->message);
    if (isNew) {
        QVariant code;
        // insert() runs inside saveNumbered(), so that taking the next number and writing the row
        // belong to one transaction. Typed codes go the same way, and the code comes out through
        // the captured variable.
        saveNumbered(m_db, [&] { code = insert(record, editor.user); });
        return code;
    }
    const QVariant key = normaliseCode(loadedCode);
    if (key.isNull())
        throw DbError(QStringLiteral("The loaded code \"%1\" is not a code of this list; nothing was saved.").arg(variantText(loadedCode)));
    Transaction t(m_db);
    update(record, key, editor.user);
    t.commit();
    return key;
}

QVariant CodeListStore::insert(const CodeListRecord& record, const QString& user)
{
    checkStored(record, normaliseCode(record.code));
    QVariant code;
    if (m_table.numbered) {
        // The number is taken here and not when the screen opens, so a blank form holds no code.
        // With maxCode 32767 and a highest code of 32767, n is 32768 and the save is refused; a
        // maxCode of 0 skips the test.
        const int n = nextNumber(m_db, positiveSeries(m_table.codeColumn, m_table.table));
        if (m_table.maxCode > 0 && n > m_table.maxCode)
            throw DbError(QStringLiteral("No new code can be given: the codes of this list end at %1. Nothing was saved.")
                              .arg(m_table.maxCode));
        code = n;
    } else {
        code = normaliseCode(record.code);
        // The look-up reads the name so that the message can show which record holds the code. An
        // existing record is changed through update(), after loading it.
        const QVariantMap taken = m_db.row(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(m_table.nameColumn, m_table.table, m_table.codeColumn), {code});
        if (!taken.isEmpty())
            throw DbError(QStringLiteral("%1 \"%2\" already exists (%3); nothing was saved.\n"
                                         "Type the code and press Enter to load it.")
                              .arg(m_table.codeWord, code.toString(), variantText(taken.value(m_table.nameColumn.toLower()))));
    }
    const MasterRules::Stamp stamp = MasterRules::stampNow(m_db, user);
    // Columns and values must grow in step, since the marks bind by position. For a city that
    // gives CityCD, CityNM, HQCD, Add_By, Add_Dt and five marks.
    QStringList columns{m_table.codeColumn, m_table.nameColumn};
    QVariantList values{code, record.name.trimmed().toUpper()};
    for (const QString& c : m_table.extraColumns) {
        columns << c;
        values << record.extra.value(c.toLower());
    }
    columns << QStringLiteral("Add_By") << QStringLiteral("Add_Dt");
    values << stamp.user << stamp.at;
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    m_db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(m_table.table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
              values);
    return code;
}

// Claims the row's version, then writes the stamp, the name and the extras. The code column is
// left out of the SET list, so a record cannot be renumbered here.
void CodeListStore::update(const CodeListRecord& record, const QVariant& loadedCode, const QString& user)
{
    checkStored(record, loadedCode);
    // The first write: another workstation's save of the record since it was found refuses this one.
    const bool stored = claimVersion(m_db, m_table.table, m_table.codeColumn + QStringLiteral(" = ?"), {loadedCode},
                                     record.version, QStringLiteral("%1 %2").arg(m_table.codeWord, variantText(loadedCode)))
                        >= 0;
    const MasterRules::Stamp stamp = MasterRules::stampNow(m_db, user);
    // The order must match that of the values: the key for the WHERE is bound last, after the
    // extras.
    QStringList sets{QStringLiteral("Mod_By = ?"), QStringLiteral("Mod_Dt = ?"), m_table.nameColumn + QStringLiteral(" = ?")};
    QVariantList values{stamp.user, stamp.at, record.name.trimmed().toUpper()};
    for (const QString& c : m_table.extraColumns) {
        sets << c + QStringLiteral(" = ?");
        values << record.extra.value(c.toLower());
    }
    values << loadedCode;
    const int n = !stored ? 0
                          : m_db.execCount(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                               .arg(m_table.table, sets.join(QStringLiteral(", ")), m_table.codeColumn),
                                           values);
    // Reached by a failed claim as well as by an UPDATE that hit no row; throwing keeps save()
    // from its commit.
    if (n == 0)
        throw DbError(QStringLiteral("%1 \"%2\" is no longer in the list (another workstation or a master import "
                                     "removed it); nothing was saved.")
                          .arg(m_table.codeWord, loadedCode.toString()));
}

// Follows the head quarter to its state and the state to its region, one query each. A blank code
// returns before the first query, and an empty state skips the second, so regionCd is never filled
// without stateCd.
HeadQuarterPlace headQuarterPlace(Db& db, const QVariant& hqCode)
{
    HeadQuarterPlace p;
    if (variantText(hqCode).isEmpty())
        return p;
    p.stateCd = variantText(db.scalar(QStringLiteral("SELECT StateCD FROM MstHQ WHERE HQCD = ?"), {hqCode}));
    if (!p.stateCd.isEmpty())
        p.regionCd = variantText(db.scalar(QStringLiteral("SELECT RegCD FROM MstState WHERE StateCD = ?"), {p.stateCd}));
    return p;
}

} // namespace tarex
