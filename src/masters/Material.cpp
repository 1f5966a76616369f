/*
 * Loads, lists and saves the materials of the table MstItem. Reads of a whole material go through
 * fromRow, while the list queries return plain rows with just the columns they select. save does
 * its checks first, then gathers the values once for both of its ways out: a given code updates
 * that row under its version, and an empty code inserts a row with the next number of its mode.
 * The column table from columns() describes the fields for both statements and for the character
 * check.
 */
#include "masters/Material.h"
#include "catalog/CatalogSchema.h"
#include "frame/ListHelpers.h"
#include "catalog/Numbering.h"
#include "catalog/Values.h"
#include "masters/MasterRules.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"

namespace tarex::MaterialStore {

namespace {
const QString kTable = QStringLiteral("MstItem");
const QString kCodeColumn = QStringLiteral("ItmCD");

// The columns the documents read, and the master's list.
const QString kDocumentColumns = QStringLiteral(
    "ItmCD, ItmNM, Mode, DivCD, IUnit, IPack, OUnit, OPack, OMat, HSNCode, SGst, CGst, IGst, TestWeight, ReTestAfter");

using K = ColumnKind;

// The columns of MstItem this store reads and writes.
const ColumnTable& columns()
{
    // Built once, on the first call. The text columns give their width and a field label, the
    // number kinds neither. RowVer is missing on purpose of the table's use: save never sets it as
    // a value, but leaves it to claimVersion.
    static const ColumnTable t(kTable, {{kCodeColumn, K::Text, 10, QStringLiteral("Code")},
                                        {QStringLiteral("ItmNM"), K::Text, 100, QStringLiteral("Name")},
                                        {QStringLiteral("KOP"), K::Text, 1, QStringLiteral("Kind of Agent")},
                                        {QStringLiteral("Mode"), K::Text, 2, QStringLiteral("Mode")},
                                        {QStringLiteral("DivCD"), K::Text, 2, QStringLiteral("Division")},
                                        {QStringLiteral("IUnit"), K::Qty},
                                        {QStringLiteral("IPack"), K::Text, 10, QStringLiteral("Inward Unit")},
                                        {QStringLiteral("OUnit"), K::Qty},
                                        {QStringLiteral("OPack"), K::Text, 10, QStringLiteral("Outward Unit")},
                                        {QStringLiteral("TestWeight"), K::Qty},
                                        {QStringLiteral("ReTestAfter"), K::Whole},
                                        {QStringLiteral("DAct"), K::Whole},
                                        {QStringLiteral("DAct_Dt"), K::ShownDate, 10, QStringLiteral("In Active Dt.")},
                                        {QStringLiteral("OMat"), K::Whole},
                                        {QStringLiteral("MstFNo"), K::Text, 50, QStringLiteral("Master Formula No.")},
                                        {QStringLiteral("HSNCode"), K::Text, 20, QStringLiteral("HSN Code")},
                                        {QStringLiteral("SGst"), K::Amount},
                                        {QStringLiteral("CGst"), K::Amount},
                                        {QStringLiteral("IGst"), K::Amount},
                                        {QStringLiteral("Add_By"), K::Text, 20, QStringLiteral("User")},
                                        {QStringLiteral("Add_Dt"), K::Text, 16, QStringLiteral("Entry time")},
                                        {QStringLiteral("Mod_By"), K::Text, 20, QStringLiteral("User")},
                                        {QStringLiteral("Mod_Dt"), K::Text, 16, QStringLiteral("Modification time")}});
    return t;
}

// Needs a row with all the columns, as SELECT * gives it, because it reads the version too; a row
// of kDocumentColumns would not do. The keys are in lower case.
Material fromRow(const QVariantMap& row)
{
    const RowReader r(row);
    Material m;
    m.code = r.text("itmcd");
    m.name = r.rawText("itmnm");
    m.kind = r.text("kop");
    m.mode = r.text("mode");
    m.division = r.text("divcd");
    m.inwardUnits = r.qty("iunit");
    m.inwardPack = r.text("ipack");
    m.outwardUnits = r.qty("ounit");
    m.outwardPack = r.text("opack");
    m.testWeight = r.qty("testweight");
    m.retestMonths = r.whole("retestafter");
    m.deactivated = r.flag("dact");
    // A null date becomes kNoDate, the same value save writes for a material that is not
    // deactivated, so callers meet one form of "no date".
    m.deactivatedOn = r.isNull("dact_dt") ? QString::fromLatin1(kNoDate) : r.text("dact_dt");
    m.ownMaterial = r.flag("omat");
    m.formulaNo = r.rawText("mstfno");
    m.hsnCode = r.rawText("hsncode");
    m.sgst = r.amount("sgst");
    m.cgst = r.amount("cgst");
    m.igst = r.amount("igst");
    m.addBy = r.text("add_by");
    m.addAt = r.text("add_dt");
    m.modBy = r.text("mod_by");
    m.modAt = r.text("mod_dt");
    m.version = r.whole("rowver");
    return m;
}

// Pads the number with zeros to at least four digits: RM and 7 give RM0007. A longer number is not
// cut, so RM and 12345 give RM12345.
QString codeOf(const QString& mode, int number)
{
    return mode + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}
} // namespace

QStringList modeEntries()
{
    // The two letters before the dash are the mode codes that createsMode compares.
    return {QStringLiteral("FG-Finish Goods"), QStringLiteral("RM-Raw Material"), QStringLiteral("PM-Packing Material")};
}

QStringList kindEntries()
{
    return {QStringLiteral("Active"), QStringLiteral("In Active"), QStringLiteral("Finish"), QStringLiteral("Primary"),
            QStringLiteral("Secondary")};
}

QStringList packEntries()
{
    return {QStringLiteral("no."), QStringLiteral("kg."), QStringLiteral("gm."),
            QStringLiteral("ltr."), QStringLiteral("ml."), QStringLiteral("roll")};
}

// Finds deactivated materials as well, unlike findActive. The code is trimmed and put in upper
// case first, so " rm0007" finds RM0007.
std::optional<Material> load(Db& db, const QString& code)
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty())
        return std::nullopt;
    const QVariantMap r = db.row(QStringLiteral("SELECT * FROM MstItem WHERE ItmCD = ?"), {c});
    if (r.isEmpty())
        return std::nullopt;
    return fromRow(r);
}

bool createsMode(Db& db, const QString& mode)
{
    if (mode == QStringLiteral("RM") || mode == QStringLiteral("PM"))
        return true;
    // Finished goods may be created only where the database keeps its masters standalone; the
    // schema is asked for that mode alone.
    return mode == QStringLiteral("FG") && CatalogSchema::standaloneMasters(db);
}

QString codeGivenMessage(const QString& typedCode, const QString& givenCode)
{
    return QStringLiteral("%1 is not a material of the master; the new material is saved as %2 (new materials take "
                          "the next code of their mode).")
        .arg(typedCode, givenCode);
}

QString notCreatedHereMessage(const QString& mode)
{
    if (mode == QStringLiteral("FG"))
        return QStringLiteral("Finished goods (FG) come with the head office's master import and are not created on "
                              "this screen; only raw and packing materials are. Nothing was saved.");
    return QStringLiteral("Materials of the mode \"%1\" are not created on this screen. Nothing was saved.").arg(mode);
}

// A forecast for display: it reserves nothing, so another save may take the number first. The code
// that counts is the one save returns.
QString nextCode(Db& db, const QString& mode)
{
    return codeOf(mode, lastNumber(db, modeSeries(kCodeColumn, mode, kTable)) + 1);
}

// Takes the material by value, because the name, mode and deactivation date are normalised before
// they are stored. Returns the code of the saved row, which for a new material is known only after
// the insert.
QString save(Db& db, Material m, const Saver& saver)
{
    // The code alone decides between update and insert. A caller creating a material must leave it
    // empty: a code that is not in the table would be treated as a loaded record and end in the
    // "no longer in the material master" error.
    const QString loaded = m.code.trimmed().toUpper();
    MasterRules::checkMaySave(saver.level, !loaded.isEmpty(), saver.modifyPressed);
    m.name = m.name.trimmed().toUpper();
    if (m.name.isEmpty())
        throw DbError(QStringLiteral("First Fill up the Name"));
    m.mode = m.mode.trimmed().toUpper();
    // The mode is restricted for new materials only, so a loaded finished good can still be
    // changed where none may be created.
    if (loaded.isEmpty() && !createsMode(db, m.mode))
        throw DbError(notCreatedHereMessage(m.mode));
    if (const QString fault = figuresFault({{"Inward Unit", m.inwardUnits, kMaxQty},
                                            {"Outward Unit", m.outwardUnits, kMaxQty},
                                            {"Material Used in testing", m.testWeight, kMaxQty},
                                            {"SGST %", m.sgst, kMaxPercent}, {"CGST %", m.cgst, kMaxPercent},
                                            {"IGST %", m.igst, kMaxPercent}});
        !fault.isEmpty())
        throw DbError(fault);
    // The sign is tested after rounding, as is that of the tax rates below, so a tiny negative
    // that rounds to zero is accepted.
    if (roundQty(m.testWeight) < 0)
        throw DbError(QStringLiteral("Material Used in testing should not be negative"));
    if (roundAmount(m.sgst) < 0 || roundAmount(m.cgst) < 0 || roundAmount(m.igst) < 0)
        throw DbError(QStringLiteral("GST % should not be negative"));
    // An active material must not keep a date from an earlier deactivation.
    if (!m.deactivated)
        m.deactivatedOn = QString::fromLatin1(kNoDate);

    const auto stamp = MasterRules::stampNow(db, saver.user);
    RowValues values(columns());
    // ItmCD is left out because an update never changes the code, and an insert adds it once the
    // number is known.
    values.set("ItmNM", m.name)
        .set("KOP", m.kind)
        .set("Mode", m.mode)
        .set("DivCD", m.division)
        .set("IUnit", m.inwardUnits)
        .set("IPack", m.inwardPack)
        .set("OUnit", m.outwardUnits)
        .set("OPack", m.outwardPack)
        .set("TestWeight", m.testWeight)
        .set("ReTestAfter", m.retestMonths)
        .set("DAct", m.deactivated)
        .set("DAct_Dt", m.deactivatedOn)
        .set("OMat", m.ownMaterial)
        .set("MstFNo", m.formulaNo.trimmed())
        .set("HSNCode", m.hsnCode.trimmed())
        .set("SGst", m.sgst)
        .set("CGst", m.cgst)
        .set("IGst", m.igst);
    // Names and values are parallel lists, so one index serves both. This runs before either
    // branch opens its transaction, so a refused text has nothing to undo.
    for (qsizetype i = 0; i < values.names().size(); ++i)
        if (const TableColumn& c = columns().column(values.names().at(i)); c.kind == ColumnKind::Text)
            MasterRules::checkCarried(c.field(), values.values().at(i).toString());

    if (!loaded.isEmpty()) {
        // Only the change stamp is set here; the entry stamp is not among the updated columns and
        // keeps its stored value.
        values.set("Mod_By", stamp.user).set("Mod_Dt", stamp.at);
        Transaction t(db);
        const int version = claimVersion(db, kTable, QStringLiteral("ItmCD = ?"), {loaded}, m.version,
                                         QStringLiteral("Material %1").arg(loaded));
        // The code goes last because its mark in the WHERE follows those of the SET columns. A
        // negative version skips the UPDATE and counts as 0 rows, so a row already gone and a row
        // not matched share the error below, thrown before the commit.
        const int n = version < 0 ? 0 : db.execCount(values.updateSql(QStringLiteral("ItmCD = ?")), values.values() + QVariantList{loaded});
        if (n != 1)
            throw DbError(QStringLiteral("The material %1 is no longer in the material master (another workstation "
                                         "or a master import replaced it). Nothing was saved.")
                              .arg(loaded));
        t.commit();
        return loaded;
    }

    values.set("Add_By", stamp.user).set("Add_Dt", stamp.at);
    QString code;
    saveNumbered(db, [&] {
        // The number is taken inside saveNumbered, together with the insert that uses it. For mode
        // PM with 41 as its highest number the code becomes PM0042.
        code = codeOf(m.mode, nextNumber(db, modeSeries(kCodeColumn, m.mode, kTable)));
        // The code gets a row of its own, so values stays unchanged however often this block runs.
        // The names and the values below must be joined in the same order, code first.
        RowValues row(columns());
        row.set("ItmCD", code);
        db.execCount(columns().insertSql(row.names() + values.names()), row.values() + values.values());
    });
    return code;
}

// Lists deactivated materials too, with any padding of the column trimmed off.
QStringList codes(Db& db)
{
    QStringList out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT ItmCD FROM MstItem ORDER BY ItmCD"));
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

QList<QVariantMap> allMaterials(Db& db, bool byName)
{
    // Names need not be unique, so the code settles the order of equal ones.
    return db.rows(QStringLiteral("SELECT ItmCD, ItmNM, IPack, Mode, DAct FROM MstItem ORDER BY ") +
                   (byName ? QStringLiteral("ItmNM, ItmCD") : QStringLiteral("ItmCD")));
}

QList<QVariantMap> activeMaterials(Db& db, const QString& mode, bool byName)
{
    // The sort text comes from the two fixed choices here, while the mode is bound as a parameter.
    return db.rows(QStringLiteral("SELECT %1 FROM MstItem WHERE DAct = 0 AND Mode = ? ORDER BY %2")
                       .arg(kDocumentColumns, byName ? QStringLiteral("ItmNM, ItmCD") : QStringLiteral("ItmCD")),
                   {mode.trimmed().toUpper()});
}

std::optional<Material> findActive(Db& db, const QString& code, const QString& mode)
{
    // An empty mode still makes a list of one entry, so it looks for a blank Mode; it does not
    // mean "any mode" as an empty list does below.
    return findActive(db, code, QStringList{mode.trimmed().toUpper()});
}

std::optional<Material> findActive(Db& db, const QString& code, const QStringList& modes)
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty())
        return std::nullopt;
    // A null DAct counts as active here.
    QString sql = QStringLiteral("SELECT * FROM MstItem WHERE ItmCD = ? AND COALESCE(DAct, 0) = 0");
    QVariantList params{c};
    if (!modes.isEmpty()) {
        // One mark is added for each mode, and the loop appends the modes in the same order after
        // the code, which fills the first mark. Two modes thus give three parameters.
        sql += QStringLiteral(" AND Mode IN (%1)").arg(paramMarks(modes.size()));
        for (const QString& m : modes)
            params << m.trimmed().toUpper();
    }
    const QVariantMap r = db.row(sql, params);
    if (r.isEmpty())
        return std::nullopt;
    return fromRow(r);
}

} // namespace tarex::MaterialStore
