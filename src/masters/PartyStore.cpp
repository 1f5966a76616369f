/*
 * Keeps the parties of one kind in MstAc and holds the rules for them that need no screen. A read
 * runs a query bound to the kind's type, and a full row is turned into a PartyRecord by one
 * function. A save goes the other way: level rules, required fields, amounts and text lengths are
 * checked before the first write, then one list of columns and values feeds either an update of
 * the loaded code or an insert under a newly taken one. The stepping list works on codes handed to
 * it and does not touch the database.
 */
#include "masters/PartyStore.h"
#include "platform/Columns.h"
#include "frame/DateBox.h"
#include "frame/ListHelpers.h"
#include "catalog/Numbering.h"
#include "catalog/Values.h"
#include "catalog/Session.h"
#include "masters/MasterRules.h"
#include "platform/Numbers.h"

#include <utility>

namespace tarex {

namespace Party {

namespace {
// `type` is the text stored in MstAc.Type and bound in the queries, so changing it would cut the
// kind off from its rows; `entry` and `heading` are display texts.
struct KindNames {
    const char* type;
    const char* entry;
    const char* heading;
};
// By kind value 0, 1, 2.
constexpr KindNames kKinds[] = {
    {"SYAC", "SYAC-System Account", "System Accounts"},
    {"DPUR", "DPUR-Supplier", "Supplier"},
    {"DINT", "DINT-Internal Use", "Internal Department Use"},
};
// The enum's number is the index, so the rows of kKinds must stay in the order of the PartyKind
// values. A new kind needs its row there, or this reads past the array.
const KindNames& namesOf(PartyKind kind) { return kKinds[int(kind)]; }
} // namespace

QString typeOf(PartyKind kind) { return QString::fromLatin1(namesOf(kind).type); }
QString typeEntry(PartyKind kind) { return QString::fromLatin1(namesOf(kind).entry); }
QString heading(PartyKind kind) { return QString::fromLatin1(namesOf(kind).heading); }

QString kindValue(PartyKind kind) { return QString::number(int(kind)); }

// The trimmed text must equal a kind's number exactly: " 1 " gives Supplier, while "01", "3" or an
// empty text gives none. The kinds are listed by hand in the loop, so a new one must be added
// there too.
std::optional<PartyKind> kindFromValue(const QString& value)
{
    const QString v = value.trimmed();
    for (PartyKind k : {PartyKind::SystemAccount, PartyKind::Supplier, PartyKind::InternalDepartment})
        if (v == kindValue(k))
            return k;
    return std::nullopt;
}

} // namespace Party

// The flag and the day are set together, because checkParty refuses a de-activated party whose day
// does not parse.
void PartyRecord::deactivate(const QDate& on)
{
    dact = true;
    dactDt = formatDate(on);
}

// Puts the placeholder back as the day. It is only for show: editableColumns writes NULL for an
// active party whatever dactDt holds.
void PartyRecord::activate()
{
    dact = false;
    dactDt = QString::fromLatin1(Party::kNoDeactivationDate);
}

// The first fault ends the check, so the order of the tests decides the message: a party with
// neither name nor city reports Name. Only the presence of the city, state and transport is
// tested, without a lookup in their tables.
PartyFault checkParty(const PartyRecord& r)
{
    if (r.name.trimmed().isEmpty())
        return PartyFault::Name;
    if (r.cityCd.isNull() || !r.cityCd.isValid())
        return PartyFault::City;
    if (r.stateCd.trimmed().isEmpty())
        return PartyFault::State;
    if (r.transCd.isNull() || !r.transCd.isValid())
        return PartyFault::Transport;
    // The day is looked at only while the party is de-activated; an active one carries the
    // placeholder, which is no date.
    if (r.dact && !parseShownDate(r.dactDt).isValid())
        return PartyFault::DeactivationDate;
    return PartyFault::None;
}

QString partyFaultMessage(PartyFault fault)
{
    switch (fault) {
    case PartyFault::None:
        return {};
    case PartyFault::Name:
        return QStringLiteral("First Fill up the Name");
    case PartyFault::City:
        return QStringLiteral("Select City");
    case PartyFault::State:
        return QStringLiteral("Select State");
    case PartyFault::Transport:
        return QStringLiteral("Select Transport");
    case PartyFault::DeactivationDate:
        return QStringLiteral("Entry Proper Date");
    }
    // Reached only by a value outside the enum. With no default label in the switch, a compiler
    // that checks enum switches can point out a new fault that has no message.
    return {};
}

void PartyCodeList::refill(const QStringList& codes)
{
    m_codes = codes;
    // Three codes give position 2; an empty list gives -1.
    m_pos = int(m_codes.size()) - 1;
}

std::optional<QString> PartyCodeList::next(bool partyLoaded)
{
    if (m_codes.isEmpty())
        return std::nullopt;
    // With three codes and position 2, a loaded party leads to 3, which is refused, while an empty
    // screen leads to 0 wherever the position was.
    const int to = partyLoaded ? m_pos + 1 : 0;
    // Tested before m_pos changes, so a refused step leaves the position where it was.
    if (to < 0 || to >= m_codes.size())
        return std::nullopt;
    m_pos = to;
    return m_codes.at(m_pos);
}

std::optional<QString> PartyCodeList::previous(bool partyLoaded)
{
    if (m_codes.isEmpty())
        return std::nullopt;
    // On an empty screen the current code itself is opened, so after a refill the first "<<" shows
    // the highest code and the next one, with that party loaded, the code before it. At position 0
    // with a party loaded the target is -1 and nothing is returned.
    const int to = partyLoaded ? m_pos - 1 : m_pos;
    if (to < 0 || to >= m_codes.size())
        return std::nullopt;
    m_pos = to;
    return m_codes.at(m_pos);
}

namespace {

// The left join keeps a party whose city row is missing. The closing space matters, as load()
// appends its WHERE directly.
const char* const kPartyColumns =
    "SELECT A.*, C.CityNM AS citynm FROM MstAc A LEFT JOIN MstCity C ON C.CityCD = A.CityCD ";

// Code, type and state are trimmed because they are compared or used as keys; the other texts stay
// as stored. City and transport remain variants, so a NULL column stays null and checkParty can
// report it instead of seeing a 0.
PartyRecord fromRow(const QVariantMap& row)
{
    const RowReader reader(row);
    auto text = [&](const char* column) { return reader.rawText(column); };
    auto date = [&](const char* column) { return reader.date(column); };
    PartyRecord r;
    r.accode = text("accode").trimmed();
    r.type = text("type").trimmed();
    r.name = text("name");
    r.add1 = text("add1");
    r.add2 = text("add2");
    r.add3 = text("add3");
    r.cityCd = row.value(QStringLiteral("citycd"));
    r.cityName = text("citynm");
    r.pin = text("pin");
    r.stateCd = text("statecd").trimmed();
    r.transCd = row.value(QStringLiteral("transcd"));
    r.phoneO = text("phone_o");
    r.phoneR = text("phone_r");
    r.fax = text("fax");
    r.cellNo = text("cellno");
    r.email = text("email");
    r.contact = text("contact_pr");
    r.birthDt = date("birthdt");
    r.anniversaryDt = date("aniversarydt");
    r.eccNo = text("eccno");
    // A party stored without terms shows 0 credit days and 1 grace day, not the defaults of a new one.
    r.crDays = reader.whole("cr_days", 0);
    r.grDays = reader.whole("gr_days", 1);
    r.crLimit = reader.amount("cr_limit");
    r.opCr = reader.amount("opcr");
    r.opDr = reader.amount("opdr");
    r.vatNo = text("vatno");
    r.vatDate = date("vatdate");
    r.cstNo = text("cstno");
    r.cstDate = date("cstdate");
    r.stNo = text("stno");
    r.stDate = date("stdate");
    r.drugLic = {text("drug_lic1"), text("drug_lic2"), text("drug_lic3")};
    r.licDate = {date("lic_date1"), date("lic_date2"), date("lic_date3")};
    // Only a stored 1 sets either flag.
    r.plock = reader.whole("plock", 0) == 1;
    r.dact = reader.whole("dact", 0) == 1;
    // A day left in the row of an active party is ignored in favour of the placeholder.
    r.dactDt = r.dact ? text("dactdt") : QString::fromLatin1(Party::kNoDeactivationDate);
    r.addBy = text("add_by");
    r.addDt = text("add_dt");
    r.modBy = text("mod_by");
    r.modDt = text("mod_dt");
    r.version = reader.whole("rowver");
    return r;
}

// The declared lengths of the party's text columns, with the names the screen gives them: a text
// longer than its column is refused alike on both back ends.
const QHash<QString, std::pair<int, const char*>>& partyTextLimits()
{
    // The keys must match the column names in editableColumns letter for letter, since the lookup
    // is case-sensitive; a column without an entry here gets no length check in save().
    static const QHash<QString, std::pair<int, const char*>> limits = {
        {QStringLiteral("Name"), {100, "Party Name"}},  {QStringLiteral("Add1"), {50, "Address 1"}},
        {QStringLiteral("Add2"), {50, "Address 2"}},    {QStringLiteral("Add3"), {50, "Address 3"}},
        {QStringLiteral("Pin"), {10, "Pin"}},           {QStringLiteral("Phone_O"), {15, "Phone (O)"}},
        {QStringLiteral("Phone_R"), {15, "Phone (R)"}}, {QStringLiteral("Fax"), {15, "Fax"}},
        {QStringLiteral("CellNo"), {15, "Cell No."}},   {QStringLiteral("Contact_PR"), {35, "Contact Person"}},
        {QStringLiteral("EMail"), {50, "E-Mail"}},      {QStringLiteral("Drug_LIC1"), {25, "Drug Lic. 1"}},
        {QStringLiteral("Drug_LIC2"), {25, "Drug Lic. 2"}}, {QStringLiteral("Drug_LIC3"), {25, "Drug Lic. 3"}},
        {QStringLiteral("STNo"), {25, "S.T. No."}},     {QStringLiteral("CSTNo"), {25, "C.S.T. No."}},
        {QStringLiteral("VATNo"), {25, "VAT No."}},     {QStringLiteral("DActDt"), {10, "De-Active Date"}},
        {QStringLiteral("EccNo"), {20, "ECC No."}},     {QStringLiteral("StateCD"), {2, "State"}},
    };
    return limits;
}

// The columns a save writes, with their values (the code, type and audit stamps apart).
QList<std::pair<QString, QVariant>> editableColumns(const PartyRecord& r)
{
    // The de-activation day as the screen shows it (checkParty has seen it is one), NULL for an active party.
    bool dated = false;
    // The NULL is a variant of string type, as DActDt is a text column.
    const QVariant dactDt = r.dact ? shownDateValue(r.dactDt, &dated) : QVariant(QMetaType(QMetaType::QString));
    // Update and insert both walk this list, so a column added here reaches both. City and
    // transport go through toInt(), which turns a null into 0; save() therefore calls checkParty
    // first.
    return {
        {QStringLiteral("Name"), r.name.trimmed().toUpper()},
        {QStringLiteral("Add1"), r.add1.trimmed()},
        {QStringLiteral("Add2"), r.add2.trimmed()},
        {QStringLiteral("Add3"), r.add3.trimmed()},
        {QStringLiteral("Pin"), r.pin},
        {QStringLiteral("Phone_O"), r.phoneO},
        {QStringLiteral("Phone_R"), r.phoneR},
        {QStringLiteral("Fax"), r.fax},
        {QStringLiteral("CellNo"), r.cellNo},
        {QStringLiteral("Contact_PR"), r.contact},
        {QStringLiteral("EMail"), r.email},
        {QStringLiteral("Drug_LIC1"), r.drugLic[0]},
        {QStringLiteral("Drug_LIC2"), r.drugLic[1]},
        {QStringLiteral("Drug_LIC3"), r.drugLic[2]},
        {QStringLiteral("LIC_Date1"), dateParam(r.licDate[0])},
        {QStringLiteral("LIC_Date2"), dateParam(r.licDate[1])},
        {QStringLiteral("LIC_Date3"), dateParam(r.licDate[2])},
        {QStringLiteral("STNo"), r.stNo},
        {QStringLiteral("STDate"), dateParam(r.stDate)},
        {QStringLiteral("CSTNo"), r.cstNo},
        {QStringLiteral("CSTDate"), dateParam(r.cstDate)},
        {QStringLiteral("VATNo"), r.vatNo},
        {QStringLiteral("VATDate"), dateParam(r.vatDate)},
        {QStringLiteral("CR_Days"), r.crDays},
        {QStringLiteral("GR_Days"), r.grDays},
        {QStringLiteral("CR_Limit"), roundAmount(r.crLimit)},
        {QStringLiteral("DAct"), r.dact ? 1 : 0},
        {QStringLiteral("DActDt"), dactDt},
        {QStringLiteral("OPCr"), roundAmount(r.opCr)},
        {QStringLiteral("OPDr"), roundAmount(r.opDr)},
        {QStringLiteral("EccNo"), r.eccNo},
        {QStringLiteral("CityCD"), r.cityCd.toInt()},
        {QStringLiteral("StateCD"), r.stateCd.trimmed()},
        {QStringLiteral("TransCD"), r.transCd.toInt()},
        {QStringLiteral("BirthDt"), dateParam(r.birthDt)},
        {QStringLiteral("AniversaryDt"), dateParam(r.anniversaryDt)},
        {QStringLiteral("PLock"), r.plock ? 1 : 0},
    };
}

} // namespace

// A blank code is answered without a query. A code held by a party of another kind gives no row,
// the same result as an unknown code.
std::optional<PartyRecord> PartyStore::load(const QString& code)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return std::nullopt;
    const QVariantMap row = m_db.row(QString::fromLatin1(kPartyColumns) +
                                         QStringLiteral("WHERE A.Accode = ? AND A.Type = ?"),
                                     {c, type()});
    if (row.isEmpty())
        return std::nullopt;
    return fromRow(row);
}

// The order is part of the result: PartyCodeList::refill takes the last entry as the highest. Text
// order equals number order for codes from formatCode, as "0000010" sorts after "0000009".
QStringList PartyStore::codes()
{
    QStringList out;
    for (const QVariantMap& r :
         m_db.rows(QStringLiteral("SELECT Accode FROM MstAc WHERE Type = ? ORDER BY Accode"), {type()}))
        out << variantText(r.value(QStringLiteral("accode"))).trimmed();
    return out;
}

// In name order the code breaks ties, so parties of the same name keep a fixed sequence.
QList<QVariantMap> PartyStore::list(bool byName)
{
    return m_db.rows(QStringLiteral("SELECT A.Accode AS accode, A.Name AS name, C.CityNM AS citynm "
                                    "FROM MstAc A LEFT JOIN MstCity C ON C.CityCD = A.CityCD WHERE A.Type = ? ") +
                         (byName ? QStringLiteral("ORDER BY A.Name, A.Accode") : QStringLiteral("ORDER BY A.Accode")),
                     {type()});
}

// 42 becomes "0000042". The width is a minimum and nothing is cut off: 10000000 would give eight
// digits, which takeNextCode refuses.
QString PartyStore::formatCode(int number) { return QStringLiteral("%1").arg(number, 7, 10, QLatin1Char('0')); }

// Suppliers draw from series "S"; system accounts and internal departments share "I". If the
// series gives 5 while 0000005 and 0000006 are taken, the result is "0000007".
QString PartyStore::takeNextCode()
{
    const QString seriesKind = m_kind == PartyKind::Supplier ? QStringLiteral("S") : QStringLiteral("I");
    int n = nextNumber(m_db, partyKindSeries(QStringLiteral("Accode"), seriesKind, QStringLiteral("MstAc")));
    // The code is the key of the whole table: a code the series reaches that a row of another kind
    // (an imported account) already holds is passed over.
    while (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstAc WHERE Accode = ?"), {formatCode(n)}).toInt() > 0)
        ++n;
    // Tested after the loop, because passing over taken codes can itself push the number beyond
    // the limit; 9999999 is still given out.
    if (n > 9999999)
        throw DbError(QStringLiteral("The account codes of this kind have run past 9999999; nothing was saved."));
    return formatCode(n);
}

// An empty accode selects the insert, any other the update. The type written or matched is the
// store's own; party.type is not read.
QString PartyStore::save(const PartyRecord& party, const QString& level, bool modifyPressed, const QString& user)
{
    const QString loadedCode = party.accode.trimmed();
    const bool loaded = !loadedCode.isEmpty();
    MasterRules::checkMaySave(level, loaded, modifyPressed);
    const PartyFault fault = checkParty(party);
    if (fault != PartyFault::None)
        throw DbError(partyFaultMessage(fault));
    // Comes before the sign test because a comparison with NaN is false, so a "less than zero"
    // test is no guard against it.
    if (const QString m = figuresFault({{"Credit Limit", party.crLimit, kMaxAmount},
                                        {"Opening Balance Credit", party.opCr, kMaxAmount},
                                        {"Opening Balance Debit", party.opDr, kMaxAmount}});
        !m.isEmpty())
        throw DbError(m);
    // The rounded figure is tested because that is what gets stored: a negative amount small
    // enough to round to zero passes.
    if (roundAmount(party.crLimit) < 0)
        throw DbError(QStringLiteral("Credit Limit should not be negative"));

    // Built once, so the checks below see exactly what is written. The name, for instance, is
    // measured after trimming and upper-casing, which can lengthen it ("ß" becomes "SS").
    const QList<std::pair<QString, QVariant>> columns = editableColumns(party);
    for (const auto& [column, value] : columns)
        if (const auto limit = partyTextLimits().find(column); limit != partyTextLimits().end()) {
            checkText(QString::fromLatin1(limit->second), value.toString(), limit->first);
            MasterRules::checkCarried(QString::fromLatin1(limit->second), value.toString());
        }
    if (loaded) {
        Transaction t(m_db);
        // The first write: another workstation's save of the same party since it was loaded refuses this one.
        if (claimVersion(m_db, QStringLiteral("MstAc"), QStringLiteral("Accode = ? AND Type = ?"), {loadedCode, type()},
                         party.version, QStringLiteral("Party %1").arg(loadedCode))
            < 0)
            throw DbError(QStringLiteral("The party %1 is no longer in the accounts; nothing was saved.").arg(loadedCode));
        const MasterRules::Stamp stamp = MasterRules::stampNow(m_db, user);
        // The column names are joined into the SQL text, so they must remain the fixed literals of
        // editableColumns; the values travel only as parameters.
        QStringList sets;
        QVariantList params;
        for (const auto& [column, value] : columns) {
            sets << column + QStringLiteral(" = ?");
            params << value;
        }
        sets << QStringLiteral("Mod_By = ?") << QStringLiteral("Mod_Dt = ?");
        // The marks are filled by position: the columns, the two stamps, then code and type for
        // the WHERE. A new SET entry must put its value before loadedCode.
        params << stamp.user << stamp.at << loadedCode << type();
        const int n = m_db.execCount(QStringLiteral("UPDATE MstAc SET ") + sets.join(QStringLiteral(", ")) +
                                         QStringLiteral(" WHERE Accode = ? AND Type = ?"),
                                     params);
        // Thrown before commit(), so the version claimed above is not kept without the update.
        if (n != 1)
            throw DbError(QStringLiteral("The party %1 is no longer in the accounts; nothing was saved.").arg(loadedCode));
        t.commit();
        return loadedCode;
    }

    // Declared outside the lambda to carry the code out to the caller. The code, stamp and
    // parameter lists are made inside it, so each run starts afresh.
    QString code;
    saveNumbered(m_db, [&] {
        code = takeNextCode();
        const MasterRules::Stamp stamp = MasterRules::stampNow(m_db, user);
        QStringList names{QStringLiteral("Accode"), QStringLiteral("Type")};
        QVariantList params{code, type()};
        for (const auto& [column, value] : columns) {
            names << column;
            params << value;
        }
        // Names and params must grow in step, since the number of marks is taken from names.
        // Add_By and Add_Dt are written only here; an update sets Mod_By and Mod_Dt and leaves
        // them as they were.
        names << QStringLiteral("Add_By") << QStringLiteral("Add_Dt");
        params << stamp.user << stamp.at;
        m_db.exec(QStringLiteral("INSERT INTO MstAc (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                      paramMarks(names.size()) + QLatin1Char(')'),
                  params);
    });
    return code;
}

} // namespace tarex
