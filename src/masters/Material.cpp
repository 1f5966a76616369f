#include "masters/Material.h"
#include "frame/ListHelpers.h"
#include "frame/Numbering.h"
#include "masters/MasterRules.h"
#include "platform/Numbers.h"

namespace tarex::MaterialStore {

namespace {
const QString kTable = QStringLiteral("MstItem");
const QString kCodeColumn = QStringLiteral("ItmCD");

// The columns the documents read, and the master's list.
const QString kDocumentColumns = QStringLiteral(
    "ItmCD, ItmNM, Mode, DivCD, IUnit, IPack, OUnit, OPack, OMat, HSNCode, SGst, CGst, IGst, TestWeight, ReTestAfter");

QString text(const QVariantMap& row, const char* column) { return variantText(row.value(QLatin1String(column))).trimmed(); }

bool flag(const QVariantMap& row, const char* column)
{
    const QVariant v = row.value(QLatin1String(column));
    if (v.isNull())
        return false;
    const QString t = v.toString().trimmed();
    return t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || leadingNumber(t) != 0;
}

double number(const QVariantMap& row, const char* column) { return leadingNumber(variantText(row.value(QLatin1String(column)))); }

Material fromRow(const QVariantMap& r)
{
    Material m;
    m.code = text(r, "itmcd");
    m.name = variantText(r.value(QStringLiteral("itmnm")));
    m.kind = text(r, "kop");
    m.mode = text(r, "mode");
    m.division = text(r, "divcd");
    m.inwardUnits = number(r, "iunit");
    m.inwardPack = text(r, "ipack");
    m.outwardUnits = number(r, "ounit");
    m.outwardPack = text(r, "opack");
    m.testWeight = number(r, "testweight");
    m.retestMonths = int(leadingNumber(text(r, "retestafter")));
    m.deactivated = flag(r, "dact");
    m.deactivatedOn = text(r, "dact_dt");
    m.ownMaterial = flag(r, "omat");
    m.formulaNo = variantText(r.value(QStringLiteral("mstfno")));
    m.hsnCode = variantText(r.value(QStringLiteral("hsncode")));
    m.sgst = number(r, "sgst");
    m.cgst = number(r, "cgst");
    m.igst = number(r, "igst");
    m.addBy = text(r, "add_by");
    m.addAt = text(r, "add_dt");
    m.modBy = text(r, "mod_by");
    m.modAt = text(r, "mod_dt");
    return m;
}

QString codeOf(const QString& mode, int number)
{
    return mode + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}
} // namespace

QStringList modeEntries()
{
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

bool createsMode(const QString& mode) { return mode == QStringLiteral("RM") || mode == QStringLiteral("PM"); }

QString notCreatedHereMessage(const QString& mode)
{
    if (mode == QStringLiteral("FG"))
        return QStringLiteral("Finished goods (FG) are not created on this screen; only raw and packing materials are. "
                              "Nothing was saved.");
    return QStringLiteral("Materials of the mode \"%1\" are not created on this screen. Nothing was saved.").arg(mode);
}

QString nextCode(Db& db, const QString& mode)
{
    return codeOf(mode, lastNumber(db, modeSeries(kCodeColumn, mode, kTable)) + 1);
}

QString save(Db& db, Material m, const Saver& saver)
{
    const QString loaded = m.code.trimmed().toUpper();
    MasterRules::checkMaySave(saver.level, !loaded.isEmpty(), saver.modifyPressed);
    m.name = m.name.trimmed().toUpper();
    if (m.name.isEmpty())
        throw DbError(QStringLiteral("First Fill up the Name"));
    m.mode = m.mode.trimmed().toUpper();
    if (loaded.isEmpty() && !createsMode(m.mode))
        throw DbError(notCreatedHereMessage(m.mode));
    if (const QString fault = nonFiniteMessage({{"Inward Unit", m.inwardUnits}, {"Outward Unit", m.outwardUnits},
                                                {"Material Used in testing", m.testWeight}, {"SGST %", m.sgst},
                                                {"CGST %", m.cgst}, {"IGST %", m.igst}});
        !fault.isEmpty())
        throw DbError(fault);
    if (!m.deactivated)
        m.deactivatedOn = QString::fromLatin1(kNoDate);

    const auto stamp = MasterRules::stampNow(db, saver.user);
    const QVariantList values{m.name,
                              m.kind,
                              m.mode,
                              m.division,
                              roundQty(m.inwardUnits),
                              m.inwardPack,
                              roundQty(m.outwardUnits),
                              m.outwardPack,
                              roundQty(m.testWeight),
                              m.retestMonths,
                              m.deactivated ? 1 : 0,
                              m.deactivatedOn,
                              m.ownMaterial ? 1 : 0,
                              m.formulaNo.trimmed(),
                              m.hsnCode.trimmed(),
                              roundAmount(m.sgst),
                              roundAmount(m.cgst),
                              roundAmount(m.igst)};

    if (!loaded.isEmpty()) {
        Transaction t(db);
        const int n = db.execCount(
            QStringLiteral("UPDATE MstItem SET ItmNM = ?, KOP = ?, Mode = ?, DivCD = ?, IUnit = ?, IPack = ?, OUnit = ?, "
                           "OPack = ?, TestWeight = ?, ReTestAfter = ?, DAct = ?, DAct_Dt = ?, OMat = ?, MstFNo = ?, "
                           "HSNCode = ?, SGst = ?, CGst = ?, IGst = ?, Mod_By = ?, Mod_Dt = ? WHERE ItmCD = ?"),
            values + QVariantList{stamp.user, stamp.at, loaded});
        if (n != 1)
            throw DbError(QStringLiteral("The material %1 is no longer in the material master (another workstation "
                                         "or a master import replaced it). Nothing was saved.")
                              .arg(loaded));
        t.commit();
        return loaded;
    }

    QString code;
    saveNumbered(db, [&] {
        code = codeOf(m.mode, nextNumber(db, modeSeries(kCodeColumn, m.mode, kTable)));
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, KOP, Mode, DivCD, IUnit, IPack, OUnit, OPack, "
                               "TestWeight, ReTestAfter, DAct, DAct_Dt, OMat, MstFNo, HSNCode, SGst, CGst, IGst, "
                               "Add_By, Add_Dt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                QVariantList{code} + values + QVariantList{stamp.user, stamp.at});
    });
    return code;
}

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
    return db.rows(QStringLiteral("SELECT ItmCD, ItmNM, IPack, Mode, DAct FROM MstItem ORDER BY ") +
                   (byName ? QStringLiteral("ItmNM, ItmCD") : QStringLiteral("ItmCD")));
}

QList<QVariantMap> activeMaterials(Db& db, const QString& mode, bool byName)
{
    return db.rows(QStringLiteral("SELECT %1 FROM MstItem WHERE DAct = 0 AND Mode = ? ORDER BY %2")
                       .arg(kDocumentColumns, byName ? QStringLiteral("ItmNM, ItmCD") : QStringLiteral("ItmCD")),
                   {mode.trimmed().toUpper()});
}

std::optional<Material> findActive(Db& db, const QString& code, const QString& mode)
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty())
        return std::nullopt;
    const QVariantMap r = db.row(QStringLiteral("SELECT * FROM MstItem WHERE ItmCD = ? AND DAct = 0 AND Mode = ?"),
                                 {c, mode.trimmed().toUpper()});
    if (r.isEmpty())
        return std::nullopt;
    return fromRow(r);
}

} // namespace tarex::MaterialStore
