#include "MasterLoad.h"

#include "catalog/MonthYear.h"
#include "catalog/Users.h"
#include "platform/Columns.h"
#include "platform/DbError.h"
#include "platform/RowsetXml.h"
#include "transfer/TransferJobs.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlField>
#include <cmath>

namespace tarex::MasterLoad {

namespace {

// How a field becomes a column value. Every value is bound, so an apostrophe loads in any column.
enum class Way {
    Text,     // as is; missing: the column's stated default, else an empty text
    Trimmed,  // blanks at both ends removed; missing: an empty text
    Number,   // a number; missing: 0
    Required, // a number; missing: the row is refused
    Date,     // a date; missing or empty: NULL
    Flag,     // 1 for true, 0 for false; missing or empty: NULL; any other value: the row is refused
    Link,     // a whole number, -99 for 0; missing: the row is refused
    Code,     // a code number the head office may not keep: missing or empty: NULL
    ShownDate, // a day kept as the screens show it ("dd/mm/yyyy"); missing, empty or the bare mask: NULL
};

struct Col {
    QString name;
    Way way;
    QVariant missing; // Text and Date: the value of a missing field when not the way's own
};

enum class Filter { None, Division, Item, Account };
enum class Rule { Replace, KeepKeyed, Schemes, ExtraSchemes, SystemFile };

struct FileSpec {
    QString file, table, caption;
    Filter filter;
    Rule rule;
    QString key; // KeepKeyed: the table's key column
    QList<Col> cols;
};

// The column lists, written "Name:way" with an optional "=missing" for Text and Date columns:
// t text, s trimmed text, n number, r required number, d date, f flag, l link, c code, w shown date.
QList<Col> cols(const char* spec)
{
    QList<Col> out;
    for (const QString& part : QString::fromLatin1(spec).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int colon = part.indexOf(QLatin1Char(':'));
        const QString name = part.left(colon);
        QString way = part.mid(colon + 1);
        QVariant missing;
        if (const int eq = way.indexOf(QLatin1Char('=')); eq >= 0) {
            missing = way.mid(eq + 1);
            way = way.left(eq);
        }
        static const QHash<QString, Way> ways = {{QStringLiteral("t"), Way::Text},
                                                 {QStringLiteral("s"), Way::Trimmed},
                                                 {QStringLiteral("n"), Way::Number},
                                                 {QStringLiteral("r"), Way::Required},
                                                 {QStringLiteral("d"), Way::Date},
                                                 {QStringLiteral("f"), Way::Flag},
                                                 {QStringLiteral("l"), Way::Link},
                                                 {QStringLiteral("c"), Way::Code},
                                                 {QStringLiteral("w"), Way::ShownDate}};
        Q_ASSERT(ways.contains(way));
        if (ways.value(way) == Way::Date && missing.isValid())
            missing = QDate::fromString(missing.toString(), Qt::ISODate);
        out.append({name, ways.value(way), missing});
    }
    return out;
}

#define AUDIT " Add_By:t Add_Dt:t Mod_By:t Mod_Dt:t"
const QList<FileSpec>& specs()
{
    static const QList<FileSpec> all = {
        {"MstDiv.xml", "MstDiv", "Importing Division", Filter::None, Rule::Replace, {}, cols("DivCD:t Divnm:s" AUDIT)},
        {"MstReg.xml", "MstReg", "Importing Region", Filter::None, Rule::Replace, {}, cols("RegionCD:t Regionnm:s" AUDIT)},
        {"MstState.xml", "MstState", "Importing State", Filter::None, Rule::Replace, {},
         cols("StateCD:t StateNM:s TaxBase:t RegCD:t" AUDIT)},
        {"DetStTax.xml", "DetStTax", "Importing Detail Tax", Filter::None, Rule::Replace, {},
         cols("StateCD:t DivCD:t TB:t Vat:n ADVat:n Sur_Chg:n ACST:f TOF:f WOCST:n WICST:n")},
        {"MstSt.xml", "MstSt", "Importing Statewise Tax", Filter::Division, Rule::Replace, {},
         cols("StateCD:t ItmCD:t TaxBase:t Vat:n ADVat:n Sur_Chg:n ACST:f TOF:f WOCST:n WICST:n")},
        {"MstHq.xml", "MstHQ", "Importing Head Quarter", Filter::None, Rule::Replace, {},
         cols("HQCD:t HQNM:s StateCD:s" AUDIT)},
        {"MstCity.xml", "MstCity", "Importing City", Filter::None, Rule::Replace, {},
         cols("CityCD:t CityNM:s HQCD:l" AUDIT)},
        {"MstTrans.xml", "MstTrans", "Importing Transport", Filter::None, Rule::Replace, {}, cols("TransCD:t TransNM:s" AUDIT)},
        {"MstMMR.xml", "MstMMR", "Importing MR", Filter::None, Rule::Replace, {},
         cols("MRCD:t Name:s CapText:s CityCD:l AMCD:l RMCD:l DMCD:l ZMCD:l CrPer:n Trg1:n Trg2:n" AUDIT)},
        {"MstMAM.xml", "MstMAM", "Importing ASM", Filter::None, Rule::Replace, {},
         cols("AMCD:t Name:t CapText:t CityCD:l RMCD:l DMCD:l ZMCD:l" AUDIT)},
        {"MstMRM.xml", "MstMRM", "Importing RSM", Filter::None, Rule::Replace, {},
         cols("RMCD:t Name:t CapText:t CityCD:l DMCD:l ZMCD:l" AUDIT)},
        {"MstMDM.xml", "MstMDM", "Importing DSM", Filter::None, Rule::Replace, {},
         cols("DMCD:t Name:t CapText:t CityCD:l ZMCD:l" AUDIT)},
        {"MstMZM.xml", "MstMZM", "Importing ZSM", Filter::None, Rule::Replace, {}, cols("ZMCD:t Name:t CapText:t CityCD:l" AUDIT)},
        {"MstAc.xml", "MstAc", "Importing Account", Filter::Account, Rule::KeepKeyed, "Accode",
         cols("Consignee:t Stockist:t Name:t Add1:t Add2:t Add3:t CityCD:t=-99 StateCD:t=00 Pin:t Phone_O:t "
              "Phone_R:t Fax:t CellNo:t Drug_LIC1:t Drug_LIC2:t Drug_LIC3:t LIC_Date1:d LIC_Date2:d "
              "LIC_Date3:d StDate:d CSTDate:d STNO:t CSTNO:t Contact_PR:t EMail:t VATNO:t VATDate:d "
              "CR_Days:n GR_Days:n CR_Limit:n Institute:f Type:t DAct:f DActDt:w OPCR:n OPDR:n EccNo:t "
              "CST_Exmp:f CForm:f TransCD:l HQCD:l MRCD:l AMCD:l DMCD:l RMCD:l ZMCD:l BirthDt:d "
              "AniversaryDt:d" AUDIT " PLock:f")},
        {"MScheme.xml", "MScheme", "Importing Master Scheme", Filter::None, Rule::Schemes, {},
         cols("StateCD:t Sch_ID:t SchFDt:d SchTDt:d" AUDIT)},
        {"DScheme.xml", "DScheme", "Importing Detail Scheme", Filter::None, Rule::Schemes, {},
         cols("Sch_ID:t ItmCD:t SrNo:t Sch_Qty:n Sch_Disc:n DDIS:f DDST:f DDHO:f DIRS:f DHOS:f DOEM:f DEXP:f DSUP:f")},
        {"Mstrate.xml", "MstRate", "Importing Rate", Filter::Division, Rule::Replace, {},
         cols("ItmCD:t Batch:t MRP:n Exp:t Expiry:d Mfg:t=01/1901 MfgDt:d=1901-01-01 MfgCD:r")},
        {"MstOrgMfg.xml", "MstOrgMfg", "Importing Manufacturing Master", Filter::None, Rule::Replace, {},
         cols("Mfgcd:t Mfgnm:t" AUDIT)},
        {"MstItem.xml", "MstItem", "Importing Product Master", Filter::Item, Rule::KeepKeyed, "ItmCD",
         cols("ItmCD:t Seq:n ItmNM:t Color1:t Color2:t Size:t KOP:t Mode:t CatCD:c TypCD:c GrpCD:c DivCD:t "
              "ClassCD:c PrdGrpCD:c SecSL:f CDCode:t Box:r Unit:c Qty:r PrnPack:t CW:r BW:r Exi_Base:n "
              "Exi_LessPer:n Exi_Per:n Edu_Per:n OEdu_Per:n OEMPrd:f DAct:f DAct_Dt:w" AUDIT)},
        {"MstItmRate.xml", "MstItmRate", "Importing Product Rate", Filter::None, Rule::Replace, {},
         cols("DivCD:t Itmcd:t MRP:n PTD:n PTS:n PTR:n DAct:f FDt:d TDt:d")},
        {"CodeMrg.xml", "CodeMrg", "Importing Product Code Merge", Filter::None, Rule::Replace, {}, cols("OCode:t NCode:t")},
        {"ProdCatM.xml", "ProdCatM", "Importing Product Category", Filter::None, Rule::Replace, {}, cols("Catcd:t Catnm:t" AUDIT)},
        {"ProdGrpM.xml", "ProdGrpM", "Importing Product Group", Filter::None, Rule::Replace, {}, cols("Grpcd:t Grpnm:t" AUDIT)},
        {"ProdTypM.xml", "ProdTypM", "Importing Product Type", Filter::None, Rule::Replace, {}, cols("Typcd:t Typnm:t" AUDIT)},
        {"ProdTypD.xml", "ProdTypD", "Importing Product Detail Type", Filter::None, Rule::Replace, {},
         cols("Typcd:t Divcd:t Retper:r Stoper:r Deaper:r")},
        {"ProdClassM.xml", "ProdClassM", "Importing Product Class", Filter::None, Rule::Replace, {},
         cols("ClassCD:r ClassNM:t" AUDIT)},
        {"ExtScheme.xml", "ExtScheme", "Importing Extra scheme", Filter::None, Rule::ExtraSchemes, {},
         cols("StateCD:t VrNo:r VrDate:d DSch_ID:r Consignee:t Stockist:t FMnth:t SchFDt:d SchTDt:d Itmcd:t "
              "SrNo:t Sch_Qty:n Sch_Disc:n ESch_Qty:n ESch_Per:n" AUDIT " Adj:f")},
        {"MSys.xml", "MSys", "Importing System file", Filter::None, Rule::SystemFile, {}, {}},
    };
    return all;
}
#undef AUDIT

const FileSpec* specFor(const QString& fileName)
{
    for (const FileSpec& s : specs())
        if (s.file.compare(fileName, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

[[noreturn]] void refuse(const QString& file, int row, const QString& why)
{
    throw DbError(row > 0 ? QStringLiteral("%1, row %2: %3").arg(file).arg(row).arg(why)
                          : QStringLiteral("%1: %2").arg(file, why));
}

// A number's text as a set writes it: C locale digits and point, no thousands separator ("1,000" is
// no number, where the C locale alone would read 1000).
double setNumber(const QString& text, bool* ok)
{
    static const QLocale strict = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    return strict.toDouble(text, ok);
}

// A number as the catalog takes it: whole numbers as whole numbers, so that a code lands as "12" in a
// text column too.
QVariant numberOf(const QVariant& v, bool* ok)
{
    *ok = true;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toLongLong();
    const double d = v.typeId() == QMetaType::QString ? setNumber(v.toString().trimmed(), ok)
                                                     : v.toDouble(ok);
    if (!*ok || !std::isfinite(d)) {
        *ok = false;
        return {};
    }
    if (d == std::floor(d) && std::fabs(d) < 9e15)
        return qlonglong(d);
    return d;
}

QVariant valueOf(const RowsetXml::Rowset& rs, int r, int field, const Col& c, const QString& file)
{
    const QVariant v = rs.rows.at(r).at(field);
    const bool missing = !v.isValid();
    bool ok = true;
    switch (c.way) {
    case Way::Text:
        if (missing)
            return c.missing.isValid() ? c.missing : QVariant(QString());
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
            return numberOf(v, &ok);
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? 1 : 0;
        return v;
    case Way::Trimmed:
        return missing ? QString() : v.toString().trimmed();
    case Way::Number:
    case Way::Required:
    case Way::Link: {
        if (missing || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())) {
            if (c.way == Way::Number)
                return qlonglong(0);
            refuse(file, r + 1, QStringLiteral("%1 is missing").arg(c.name));
        }
        QVariant n = numberOf(v, &ok);
        if (!ok)
            refuse(file, r + 1, QStringLiteral("%1 \"%2\" is not a number").arg(c.name, v.toString()));
        if (c.way == Way::Link) {
            if (n.toDouble() != std::trunc(n.toDouble()))
                refuse(file, r + 1, QStringLiteral("%1 \"%2\" is not a whole number").arg(c.name, v.toString()));
            const qlonglong whole = qlonglong(std::trunc(n.toDouble()));
            return whole == 0 ? qlonglong(-99) : whole;
        }
        return n;
    }
    case Way::Date: {
        if (missing || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
            return c.missing.isValid() ? c.missing : QVariant(QMetaType(QMetaType::QDate));
        const QDate d = v.typeId() == QMetaType::QDate ? v.toDate()
                                                       : QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate);
        if (!d.isValid())
            refuse(file, r + 1, QStringLiteral("%1 \"%2\" is not a date").arg(c.name, v.toString()));
        return d;
    }
    case Way::Code: {
        if (missing || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
            return QVariant(QMetaType(QMetaType::QString));
        QVariant n = numberOf(v, &ok);
        if (!ok)
            refuse(file, r + 1, QStringLiteral("%1 \"%2\" is not a number").arg(c.name, v.toString()));
        return n;
    }
    case Way::ShownDate: {
        const QVariant day = shownDateValue(v, &ok);
        if (!ok)
            refuse(file, r + 1, QStringLiteral("%1 \"%2\" is not a date").arg(c.name, v.toString()));
        return day;
    }
    case Way::Flag: {
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? 1 : 0;
        const QString t = v.toString().trimmed().toLower();
        if (t == u"true" || t == u"1" || t == u"-1")
            return 1;
        if (t == u"false" || t == u"0")
            return 0;
        if (missing || t.isEmpty())
            return QVariant(QMetaType(QMetaType::Int));
        // "yes" is no flag of the set: taken as NULL by one back end and 0 by the other, it is refused on both.
        refuse(file, r + 1, QStringLiteral("%1 \"%2\" is not a flag (true, false, 1, 0 or -1)").arg(c.name, v.toString()));
    }
    }
    return {};
}

// A value as the catalog's declared column takes it, through the checks the stores make (a text's
// width, a figure's bound, a number where the column holds numbers), so that a value loads or is
// refused alike on both back ends; a NULL stays NULL. The refusal names the file, the row and the column.
QVariant boundValue(const ColumnTable& table, const TableColumn& c, QVariant v, const QString& file, int row)
{
    const bool figure = c.kind == ColumnKind::Whole || c.kind == ColumnKind::Qty || c.kind == ColumnKind::Amount;
    if (figure && v.typeId() == QMetaType::QString && !v.isNull()) {
        const QString text = v.toString().trimmed();
        bool ok = false;
        const double d = setNumber(text, &ok);
        if (text.isEmpty())
            v = QVariant();
        else if (!ok || !std::isfinite(d))
            refuse(file, row, QStringLiteral("%1 \"%2\" is not a number").arg(c.name, v.toString()));
        else
            v = d;
    }
    // A fraction in a whole-number column is refused, not rounded into another code or sequence.
    if (c.kind == ColumnKind::Whole && v.typeId() == QMetaType::Double && std::isfinite(v.toDouble())
        && v.toDouble() != std::trunc(v.toDouble()))
        refuse(file, row, QStringLiteral("%1 \"%2\" is not a whole number").arg(c.name, v.toString()));
    try {
        return table.bindOrNull(c, v);
    } catch (const DbError& e) {
        QString why = e.message();
        if (why.endsWith(QStringLiteral(" Nothing was saved.")))
            why.chop(int(qstrlen(" Nothing was saved.")));
        refuse(file, row, why);
    }
}

// The catalog's column as the set names it, whatever letter case the catalog reports.
TableColumn setColumn(const ColumnTable& table, const QString& column)
{
    TableColumn c = table.column(column);
    c.name = column;
    c.caption.clear();
    return c;
}

// A column's name as the set's column list writes it (the catalog may report it in another letter
// case); a column the list does not name keeps its own.
QString nameInSet(const FileSpec& spec, const QString& column)
{
    for (const Col& c : spec.cols)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return c.name;
    return column;
}

int fieldOf(const RowsetXml::Rowset& rs, const QString& name, const QString& file)
{
    const int i = rs.indexOf(name);
    if (i < 0)
        refuse(file, 0, QStringLiteral("the file has no field %1").arg(name));
    return i;
}

QString text(const RowsetXml::Rowset& rs, int r, int field)
{
    return field < 0 ? QString() : rs.rows.at(r).at(field).toString().trimmed();
}

// The rows a site takes from a file, by the file's filter; a filter whose field the file lacks
// refuses the file.
QList<int> rowsFor(const RowsetXml::Rowset& rs, const FileSpec& spec, const Site& site, Route route)
{
    QList<int> out;
    std::function<bool(int)> take = [](int) { return true; };
    const QString type = site.type.trimmed().toUpper();
    if (spec.filter == Filter::Division || spec.filter == Filter::Item) {
        QString div;
        bool localOnly = false;
        if (type == u"DDIC") {
            div = QStringLiteral("CP");
            localOnly = true;
        } else if (type == u"DDIS" && (spec.filter == Filter::Item || site.firmDivCd == u"PH")) {
            div = QStringLiteral("PH");
        } else if (type == u"DDIG" && (spec.filter == Filter::Item || site.firmDivCd == u"GE")) {
            div = QStringLiteral("GE");
        }
        if (!div.isEmpty()) {
            const int d = fieldOf(rs, QStringLiteral("DivCD"), spec.file);
            const int k = localOnly ? fieldOf(rs, QStringLiteral("KOP"), spec.file) : -1;
            take = [&rs, d, k, div, localOnly](int r) {
                return text(rs, r, d) == div && (!localOnly || text(rs, r, k) == u"L");
            };
        }
    } else if (spec.filter == Filter::Account && (type == u"DDIS" || type == u"DDIC" || type == u"DDIG")) {
        const int t = fieldOf(rs, QStringLiteral("Type"), spec.file);
        const int c = fieldOf(rs, QStringLiteral("Consignee"), spec.file);
        const QString code = site.code.trimmed();
        take = [&rs, t, c, code](int r) { return text(rs, r, t) == u"SYAC" || text(rs, r, c) == code; };
    } else if (spec.filter == Filter::Account && route == Route::Folder && type == u"PLNT") {
        const int t = fieldOf(rs, QStringLiteral("Type"), spec.file);
        take = [&rs, t](int r) {
            const QString kind = text(rs, r, t);
            return kind != u"DDHO" && kind != u"DIRS" && kind != u"DDST";
        };
    }
    for (int r = 0; r < rs.rows.size(); ++r)
        if (take(r))
            out.append(r);
    return out;
}

// Tables outside the set whose rows hold the key column: stored documents and lots that rely on a
// plant's own accounts and materials.
QStringList referencingTables(Db& db, const QString& table, const QString& key)
{
    QSet<QString> setTables;
    for (const FileSpec& s : specs())
        setTables.insert(s.table.toLower());
    QStringList out;
    for (const QString& t : db.tables())
        if (!setTables.contains(t.toLower()) && t.compare(table, Qt::CaseInsensitive) != 0
            && db.hasColumn(t, key))
            out.append(t);
    return out;
}

void insertRow(Db& db, const FileSpec& spec, const QStringList& names, const QVariantList& values,
               const QString& file, int row)
{
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks.append(QStringLiteral("?"));
    try {
        db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(spec.table, names.join(u", "), marks.join(u", ")),
                values);
    } catch (const DbError& e) {
        if (!e.refusedByCatalog())
            throw; // the load as such failed (the connection ended, records held): not this row
        refuse(file, row, QStringLiteral("refused by the catalog: %1").arg(e.message()));
    }
}

// The file's rows, read once; when its signature was checked (options.checked), the very bytes read
// must be those it names, else the file changed after its check and is refused (before the refusal of
// anything read from it).
RowsetXml::Rowset readChecked(const QString& path, const FileSpec& spec, const Options& options)
{
    if (options.checked.isEmpty())
        return RowsetXml::read(path);
    const QString file = QFileInfo(path).fileName();
    const auto signedAs = options.checked.constFind(spec.file);
    if (signedAs == options.checked.constEnd())
        refuse(file, 0, QStringLiteral("no signature was checked for it. Nothing was changed."));
    Signature::Reading reading;
    const auto changed = [&] {
        if (!reading.matches(*signedAs))
            refuse(file, 0, QStringLiteral("it changed after its check: the %1 bytes read are not the %2 bytes its signature "
                                           "names. Nothing was changed.")
                                .arg(reading.size())
                                .arg(signedAs->size));
    };
    RowsetXml::Rowset rs;
    try {
        rs = RowsetXml::read(path, [&](const char* data, qint64 size) { reading.add(data, size); });
    } catch (const DbError&) {
        if (signedAs->size <= RowsetXml::kMaxFileBytes) // else the file as signed is refused unread, for its size
            changed();
        throw;
    }
    changed();
    return rs;
}

// Loads one file, or with `write` false only checks it: every row then, whatever its site filter,
// passes through the checks of a load (each value as its column takes it, the keys, the accounts'
// codes) and nothing is written, so that a set a site would refuse is refused before it leaves.
void loadOne(Db& db, const Site& site, const FileSpec& spec, const QString& path, const Progress& progress,
             const Options& options, bool write = true)
{
    const QString file = QFileInfo(path).fileName();
    const QString type = site.type.trimmed().toUpper();
    const RowsetXml::Rowset rs = readChecked(path, spec, options);

    // Files a site passes over.
    if (write && spec.rule == Rule::Schemes && type == u"DDIC")
        return;
    if (write && spec.rule == Rule::ExtraSchemes && type != u"DDIS")
        return;

    if (write && progress.caption)
        progress.caption(spec.caption);

    if (spec.rule == Rule::SystemFile) {
        const int f = fieldOf(rs, QStringLiteral("edt_pass"), file);
        if (write && progress.range)
            progress.range(int(rs.rows.size()));
        for (int r = 0; r < rs.rows.size(); ++r) {
            if (write && progress.position)
                progress.position(r + 1);
            const QVariant v = rs.rows.at(r).at(f);
            if (!v.isValid() || v.toString().isEmpty())
                refuse(file, r + 1, QStringLiteral("edt_pass is missing"));
            if (!write)
                continue;
            // The edit password is kept only as a hash; a plain value is hashed first.
            const QString value = v.toString();
            const QString stored = value.startsWith(QStringLiteral("$argon2")) ? value : Passwords::hash(value);
            db.exec(QStringLiteral("UPDATE MSys SET edt_pass = ?"), {stored});
        }
        return;
    }

    const ColumnTable table = ColumnTable::declared(db, spec.table);
    QList<int> fields;
    QStringList names;
    QList<TableColumn> columns;
    for (const Col& c : spec.cols) {
        if (!table.has(c.name))
            refuse(file, 0, QStringLiteral("the catalog's table %1 has no column %2").arg(spec.table, c.name));
        fields.append(fieldOf(rs, c.name, file));
        names.append(c.name);
        columns.append(setColumn(table, c.name));
    }
    const bool keyed = spec.rule == Rule::KeepKeyed;
    const bool account = spec.table == u"MstAc";
    // An account without a consignee (one the head office's own party master made) keeps its code.
    const int accodeField = account ? rs.indexOf(QStringLiteral("Accode")) : -1;
    if (account)
        names.append(QStringLiteral("Accode"));
    // Every row written takes a version above any a screen opened before the load holds, so that such
    // a screen cannot save over what the load brought.
    const bool versioned = write && table.has(QLatin1String(kVersionColumn));
    int version = 0;
    if (versioned) {
        version = db.scalar(QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(QLatin1String(kVersionColumn), spec.table))
                      .toInt()
            + 1;
        names.append(QLatin1String(kVersionColumn));
    }

    QList<int> rows;
    qlonglong highest = 0;
    if (!write) {
        // The filter's fields must be there for the sites that filter; every row is checked.
        if (spec.filter == Filter::Division || spec.filter == Filter::Item)
            rowsFor(rs, spec, {QStringLiteral("DDIC"), {}, {}}, Route::Online);
        else if (spec.filter == Filter::Account)
            rowsFor(rs, spec, {QStringLiteral("DDIS"), {}, {}}, Route::Online);
        for (int r = 0; r < rs.rows.size(); ++r)
            rows.append(r);
    } else if (spec.rule == Rule::ExtraSchemes) {
        highest = options.highestExtScheme >= 0 ? options.highestExtScheme : highestExtScheme(db);
        for (int r = 0; r < rs.rows.size(); ++r)
            rows.append(r);
    } else {
        rows = rowsFor(rs, spec, site, options.route);
    }
    // From a folder a batch rate's dates follow its month texts where they name a month.
    const bool ratesByMonth = write && options.route == Route::Folder && spec.table == u"MstRate";
    if (write && progress.range)
        progress.range(int(rows.size()));

    if (write && (spec.rule == Rule::Replace || spec.rule == Rule::Schemes))
        db.exec(QStringLiteral("DELETE FROM %1").arg(spec.table));

    QSet<QString> loadedKeys;
    int position = 0;
    for (int r : rows) {
        if (write && progress.position)
            progress.position(++position);
        QVariantList values;
        for (int i = 0; i < spec.cols.size(); ++i)
            values.append(valueOf(rs, r, fields.at(i), spec.cols.at(i), file));
        if (ratesByMonth) {
            // Exp and Expiry, Mfg and MfgDt
            for (const auto& [monthCol, dateCol] : {std::pair{3, 4}, std::pair{5, 6}}) {
                const QDate month = monthYearDate(values.at(monthCol).toString().trimmed());
                if (month.isValid())
                    values[dateCol] = month;
            }
        }
        for (int i = 0; i < spec.cols.size(); ++i)
            values[i] = boundValue(table, columns.at(i), values.at(i), file, r + 1);
        if (spec.rule == Rule::ExtraSchemes && values.at(1).toLongLong() <= highest)
            continue;
        if (account) {
            const QString consignee = values.at(0).toString().trimmed();
            const QString stockist = values.at(1).toString().trimmed();
            QString accode = consignee + stockist;
            if (consignee.isEmpty()) {
                accode = accodeField < 0 ? QString() : rs.rows.at(r).at(accodeField).toString().trimmed();
                if (accode.isEmpty())
                    refuse(file, r + 1, QStringLiteral("Consignee is missing and the row has no Accode"));
            }
            values.append(boundValue(table, setColumn(table, QStringLiteral("Accode")), accode, file, r + 1));
        }
        if (versioned)
            values.append(version);
        if (keyed) {
            const int k = int(names.indexOf(spec.key));
            const QString key = values.at(k).toString();
            if (loadedKeys.contains(key))
                refuse(file, r + 1, QStringLiteral("%1 %2 appears twice").arg(spec.key, key));
            loadedKeys.insert(key);
            // A kept key's row is replaced column by column, so the columns the file does not carry
            // keep what the site's own master gave them.
            if (write
                && db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(spec.table, spec.key), {key}).toInt()
                    > 0) {
                QStringList sets;
                QVariantList params;
                for (int i = 0; i < names.size(); ++i) {
                    if (i == k)
                        continue;
                    sets.append(names.at(i) + QStringLiteral(" = ?"));
                    params.append(values.at(i));
                }
                params.append(key);
                try {
                    db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(spec.table, sets.join(u", "), spec.key),
                            params);
                } catch (const DbError& e) {
                    if (!e.refusedByCatalog())
                        throw;
                    refuse(file, r + 1, QStringLiteral("refused by the catalog: %1").arg(e.message()));
                }
                continue;
            }
        }
        if (write)
            insertRow(db, spec, names, values, file, r + 1);
    }

    if (write && keyed) {
        // Rows the set no longer brings go, but at a plant a row that stored documents or lots still
        // name stays until the set brings its key again.
        const QStringList refs = type == u"PLNT" ? referencingTables(db, spec.table, spec.key) : QStringList();
        const auto existing = db.rows(QStringLiteral("SELECT %1 AS k FROM %2").arg(spec.key, spec.table));
        for (const QVariantMap& e : existing) {
            const QString key = e.value(QStringLiteral("k")).toString();
            if (loadedKeys.contains(key))
                continue;
            bool used = false;
            for (const QString& t : refs) {
                if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(t, spec.key), {key}).toInt() > 0) {
                    used = true;
                    break;
                }
            }
            if (!used)
                db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(spec.table, spec.key), {key});
        }
    }
}

} // namespace

QStringList setFiles()
{
    QStringList out;
    for (const FileSpec& s : specs())
        out.append(s.file);
    return out;
}

QString captionOf(const QString& fileName)
{
    const FileSpec* s = specFor(fileName);
    return s ? s->caption : QString();
}

QString exportCaptionOf(const QString& fileName)
{
    static const QHash<QString, QString> captions = {
        {QStringLiteral("mstdiv.xml"), QStringLiteral("Division Information Exporting...")},
        {QStringLiteral("mstreg.xml"), QStringLiteral("Region Information Exporting...")},
        {QStringLiteral("mststate.xml"), QStringLiteral("State Information Exporting...")},
        {QStringLiteral("msthq.xml"), QStringLiteral("Head Quarter Information Exporting...")},
        {QStringLiteral("mstcity.xml"), QStringLiteral("City Information Exporting...")},
        {QStringLiteral("msttrans.xml"), QStringLiteral("Transport Information Exporting...")},
        {QStringLiteral("mstmmr.xml"), QStringLiteral("MR Information Exporting...")},
        {QStringLiteral("mstmam.xml"), QStringLiteral("ASM Information Exporting...")},
        {QStringLiteral("mstmdm.xml"), QStringLiteral("DSM Information Exporting...")},
        {QStringLiteral("mstmrm.xml"), QStringLiteral("RSM Information Exporting...")},
        {QStringLiteral("mstmzm.xml"), QStringLiteral("ZSM Information Exporting...")},
        {QStringLiteral("mstac.xml"), QStringLiteral("Account Information Exporting...")},
        {QStringLiteral("mscheme.xml"), QStringLiteral("Scheme Information Exporting...")},
        {QStringLiteral("mstrate.xml"), QStringLiteral("Rate Information Exporting...")},
        {QStringLiteral("mstorgmfg.xml"), QStringLiteral("Manufacturing Information Exporting...")},
        {QStringLiteral("mstitem.xml"), QStringLiteral("Product Information Exporting...")},
        {QStringLiteral("mstitmrate.xml"), QStringLiteral("Product Rate Information Exporting...")},
        {QStringLiteral("codemrg.xml"), QStringLiteral("Product Code Merge Information Exporting...")},
        {QStringLiteral("prodcatm.xml"), QStringLiteral("Product Category Information Exporting...")},
        {QStringLiteral("prodgrpm.xml"), QStringLiteral("Product Group Information Exporting...")},
        {QStringLiteral("prodtypm.xml"), QStringLiteral("Product Type Information Exporting...")},
    };
    return captions.value(fileName.toLower());
}

namespace {
// The set's files as the folder names them, "" for each one it lacks.
QStringList filesIn(const QString& folder)
{
    const QStringList present = QDir(folder).entryList(QDir::Files);
    QStringList out;
    for (const FileSpec& s : specs()) {
        QString found;
        for (const QString& p : present)
            if (p.compare(s.file, Qt::CaseInsensitive) == 0)
                found = p;
        out.append(found);
    }
    return out;
}

// A DDIS site keeps its accounts' openings in AcOpenAmt: the loaded accounts take them from there
// (0 where it has no row), and an account without a row gets one with 0 and 0.
void restoreAccountOpenings(Db& db)
{
    for (const char* col : {"OPCr", "OPDr"})
        db.exec(QStringLiteral("UPDATE MstAc SET %1 = COALESCE((SELECT O.%1 FROM AcOpenAmt O WHERE O.Accode = MstAc.Accode), 0)")
                    .arg(QLatin1String(col)));
    db.exec(QStringLiteral("INSERT INTO AcOpenAmt (Accode, OPCr, OPDr) SELECT M.Accode, 0, 0 FROM MstAc M "
                           "WHERE NOT EXISTS (SELECT 1 FROM AcOpenAmt O WHERE O.Accode = M.Accode)"));
}
} // namespace

QStringList missingFiles(const QString& folder)
{
    const QStringList found = filesIn(folder);
    QStringList out;
    for (int i = 0; i < found.size(); ++i)
        if (found.at(i).isEmpty())
            out.append(specs().at(i).file);
    return out;
}

qlonglong highestExtScheme(Db& catalog)
{
    return catalog.scalar(QStringLiteral("SELECT MAX(VrNo) FROM ExtScheme")).toLongLong();
}

QString lastSetStamp(Db& catalog)
{
    return catalog.scalar(QStringLiteral("SELECT MAX(ExportStamp) FROM MstSetLoad")).toString().trimmed();
}

QString lastSetStamp(Db& registry, int firmNo)
{
    return registry.scalar(QStringLiteral("SELECT ExportStamp FROM MSTSETLOAD WHERE FSrNo = ?"), {firmNo}).toString().trimmed();
}

QString setStampRefusal(Db& catalog, const QString& file, const QString& stamp, const Options& options)
{
    const auto shown = [](const QString& s) {
        const QDateTime t = TransferJobs::exportStampTime(s);
        return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral(" UTC") : s;
    };
    // The site's own clock: the server's, in UTC, as the head office stamps its sets.
    const QDateTime clock = catalog.serverNowUtc();
    const QString now = TransferJobs::exportStamp(clock);
    if (stamp > TransferJobs::exportStamp(clock.addDays(1)))
        return QStringLiteral("%1 is refused: it holds the master set exported on %2, more than a day ahead of this site's "
                              "clock (%3); a set from the future would shut out every later set. Nothing was changed.")
            .arg(file, shown(stamp), shown(now));
    // A record beyond the clock and a day is no set any real export could have made (an earlier build
    // wrote it from a clock that was off): it is not held against a new set, and the load says so.
    const QString limit = TransferJobs::exportStamp(clock.addDays(1));
    const auto credible = [&](const QString& recorded, const QString& where) {
        if (recorded <= limit)
            return recorded;
        if (options.notes)
            options.notes->append(QStringLiteral("The set %1 recorded as loaded last (exported on %2) lies more than a day ahead of "
                                                 "this site's clock (%3); it was set aside and the new set's time recorded instead.")
                                      .arg(where, shown(recorded), shown(now)));
        return QString();
    };
    const QString inCatalog = credible(lastSetStamp(catalog), QStringLiteral("this catalog"));
    const QString inRegistry = options.registry
        ? credible(lastSetStamp(*options.registry, options.firmNo), QStringLiteral("a catalog of this firm on this workstation"))
        : QString();
    if (!inCatalog.isEmpty() && stamp < inCatalog)
        return QStringLiteral("%1 is refused: it holds the master set exported on %2, older than the set this site loaded last "
                              "(exported on %3); loading it would roll the masters back. Nothing was changed.")
            .arg(file, shown(stamp), shown(inCatalog));
    if (!inRegistry.isEmpty() && stamp < inRegistry)
        return QStringLiteral("%1 is refused: it holds the master set exported on %2, older than the set a catalog of this firm "
                              "loaded last on this workstation (exported on %3); loading it would roll the masters back. "
                              "Nothing was changed.")
            .arg(file, shown(stamp), shown(inRegistry));
    return {};
}

void loadFile(Db& catalog, const Site& site, const QString& path, const QString& extSchemeName,
              const Progress& progress, const Options& options)
{
    const QString name = QFileInfo(path).fileName();
    const FileSpec* spec = !extSchemeName.isEmpty() && name.compare(extSchemeName, Qt::CaseInsensitive) == 0
                               ? specFor(QStringLiteral("ExtScheme.xml"))
                               : specFor(name);
    if (!spec)
        refuse(name, 0, QStringLiteral("not a file of the master transfer set"));
    Transaction t(catalog);
    loadOne(catalog, site, *spec, path, progress, options);
    t.commit();
}

void loadSet(Db& catalog, const Site& site, const QString& folder, const Progress& progress, const Options& options)
{
    const QDir dir(folder);
    const QStringList found = filesIn(folder);
    QStringList paths;
    for (int i = 0; i < found.size(); ++i) {
        if (found.at(i).isEmpty())
            refuse(specs().at(i).file, 0, QStringLiteral("missing from %1").arg(QDir::toNativeSeparators(folder)));
        paths.append(dir.filePath(found.at(i)));
    }
    // The check and the write under one lock, taken before the load's transaction: a second load of
    // the catalog finds it held and says so at once, instead of waiting out a save's wait for a load
    // that takes longer.
    QString holder;
    const std::unique_ptr<Db::Hold> hold = catalog.tryHold(QStringLiteral("MstSetLoad"), &holder);
    if (!hold)
        throw DbError(QStringLiteral("%1 was not loaded: another load of the master set into this catalog is running (%2). Nothing "
                                     "was changed; load it again once that one has ended.")
                          .arg(options.source.isEmpty() ? QDir::toNativeSeparators(folder) : options.source, holder));
    Transaction t(catalog);
    if (!options.setStamp.isEmpty())
        if (const QString why = setStampRefusal(
                catalog, options.source.isEmpty() ? QDir::toNativeSeparators(folder) : options.source, options.setStamp, options);
            !why.isEmpty())
            throw DbError(why);
    // Each step runs only while the lock is still this load's: one whose lock another took over (a
    // restart of the server) stops at its next step, its rows let go with nothing committed, instead
    // of holding them up to its commit while the rightful holder's load waits for them.
    for (int i = 0; i < paths.size(); ++i) {
        hold->keep();
        loadOne(catalog, site, specs().at(i), paths.at(i), progress, options);
        if (progress.fileDone)
            progress.fileDone(i + 1);
    }
    hold->keep();
    if (site.type.trimmed().toUpper() == u"DDIS")
        restoreAccountOpenings(catalog);
    if (!options.setStamp.isEmpty()) {
        catalog.exec(QStringLiteral("DELETE FROM MstSetLoad"));
        catalog.exec(QStringLiteral("INSERT INTO MstSetLoad (ExportStamp) VALUES (?)"), {options.setStamp});
        // Noted for the firm before the catalog commits: should the commit fail, the registry refuses
        // only sets older than one that was signed and checked, never lets an older one in.
        // It only ever moves forward: another catalog of the firm that loaded a newer set meanwhile
        // keeps its time (a record beyond the clock and a day gives way, as the check above set it aside).
        if (options.registry) {
            Db& reg = *options.registry;
            const QString limit = TransferJobs::exportStamp(catalog.serverNowUtc().addDays(1));
            Transaction r(reg);
            if (reg.scalar(QStringLiteral("SELECT COUNT(*) FROM MSTSETLOAD WHERE FSrNo = ?"), {options.firmNo}).toInt() == 0)
                reg.exec(QStringLiteral("INSERT INTO MSTSETLOAD (FSrNo, ExportStamp) VALUES (?, ?)"), {options.firmNo, options.setStamp});
            else
                reg.exec(QStringLiteral("UPDATE MSTSETLOAD SET ExportStamp = ? WHERE FSrNo = ? AND (ExportStamp < ? OR ExportStamp > ?)"),
                         {options.setStamp, options.firmNo, options.setStamp, limit});
            r.commit();
        }
    }
    t.commit();
}

void checkSet(Db& catalog, const QString& folder)
{
    const QDir dir(folder);
    const QStringList found = filesIn(folder);
    for (int i = 0; i < found.size(); ++i)
        if (found.at(i).isEmpty())
            refuse(specs().at(i).file, 0, QStringLiteral("missing from %1").arg(QDir::toNativeSeparators(folder)));
    for (int i = 0; i < found.size(); ++i)
        loadOne(catalog, {}, specs().at(i), dir.filePath(found.at(i)), {}, {}, false);
}

void writeSet(Db& catalog, const QString& folder, const Progress& progress)
{
    for (const FileSpec& s : specs())
        if (!catalog.hasTable(s.table))
            refuse(s.file, 0, QStringLiteral("the catalog has no table %1").arg(s.table));
    const QDir dir(folder);
    if (progress.range)
        progress.range(int(specs().size()));
    int written = 0;
    for (const FileSpec& s : specs()) {
        if (const QString caption = exportCaptionOf(s.file); !caption.isEmpty() && progress.caption)
            progress.caption(caption);
        // Each column typed as the catalog declares it, alike from both back ends (the embedded one
        // reports its numbers and dates as texts); the joined divcd and KOP are texts. Read before
        // the rows: a statement run while they are read would lose them on a server.
        const ColumnTable declared = ColumnTable::declared(catalog, s.table);
        const bool withItem = s.table == u"MstSt" || s.table == u"MstRate";
        const QString file = s.table == u"ExtScheme" ? QStringLiteral("Extscheme.xml") : s.file;
        QSqlQuery q = withItem
            ? catalog.exec(QStringLiteral("SELECT %1.*, MstItem.DivCD AS divcd, MstItem.KOP AS KOP FROM %1, MstItem "
                                          "WHERE %1.ItmCD = MstItem.ItmCD")
                               .arg(s.table))
            : catalog.exec(QStringLiteral("SELECT * FROM %1").arg(s.table));
        const QSqlRecord rec = q.record();
        RowsetXml::Rowset set;
        for (int i = 0; i < rec.count(); ++i) {
            RowsetXml::Column c{rec.fieldName(i)};
            if (declared.has(c.name) && i < declared.columns().size()) {
                switch (declared.column(c.name).kind) {
                case ColumnKind::Whole: case ColumnKind::Qty: case ColumnKind::Amount:
                    c.type = RowsetXml::Type::Number;
                    break;
                case ColumnKind::Date:
                    c.type = RowsetXml::Type::Date;
                    break;
                case ColumnKind::Text: case ColumnKind::ShownDate:
                    break;
                }
            }
            // The divcd and KOP of the joined material; the table's own columns of those names come
            // first and are written as they are.
            if (set.indexOf(c.name) >= 0)
                continue;
            set.columns.append(c);
        }
        while (q.next()) {
            QList<QVariant> row;
            for (int i = 0; i < rec.count(); ++i) {
                if (set.indexOf(rec.fieldName(i)) != int(row.size()))
                    continue;
                const QVariant v = q.value(i);
                const RowsetXml::Type t = set.columns.at(row.size()).type;
                // A missing value; also an empty text the embedded database keeps in a number or date column.
                if (v.isNull() || (t != RowsetXml::Type::Text && v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())) {
                    row.append(t == RowsetXml::Type::Number ? QVariant(0)
                               : t == RowsetXml::Type::Date ? QVariant() : QVariant(QString()));
                    continue;
                }
                // A text that XML cannot carry would arrive otherwise than it left: refused here,
                // naming the row by its place and its first column (the key).
                if (t == RowsetXml::Type::Text)
                    if (const QString bad = RowsetXml::unwritableCharacter(v.toString()); !bad.isEmpty()) {
                        const QString key = s.key.isEmpty() ? nameInSet(s, rec.fieldName(0)) : s.key;
                        refuse(file, int(set.rows.size()) + 1,
                               QStringLiteral("%1 of %2 %3 holds a character XML cannot carry (%4); correct it in the master "
                                              "and export again")
                                   .arg(nameInSet(s, rec.fieldName(i)), key, q.value(rec.indexOf(key)).toString().trimmed(), bad));
                    }
                row.append(v);
            }
            set.rows.append(row);
        }
        RowsetXml::write(dir.filePath(file), set);
        if (progress.position)
            progress.position(++written);
    }
}

} // namespace tarex::MasterLoad
