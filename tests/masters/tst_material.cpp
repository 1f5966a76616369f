#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "masters/Material.h"

#include <QTest>
#include <limits>

using namespace tarex;
using namespace tarex::test;

namespace {
const MaterialStore::Saver kSoftAdmin{QStringLiteral("ASHA"), QStringLiteral("SOFTADMIN"), false};

Material named(const QString& name, const QString& mode = QStringLiteral("RM"))
{
    Material m;
    m.name = name;
    m.mode = mode;
    m.division = QStringLiteral("PH");
    return m;
}

void insertCode(Db& db, const QString& code, const QString& mode, int dact = 0)
{
    db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DivCD, DAct) VALUES (?, ?, ?, 'PH', ?)"),
            {code, QStringLiteral("OLD ") + code, mode, dact});
}

// A save the store refuses with a message beginning `message`, leaving the one stored material as it was.
void checkRefused(Db& db, const Material& m, const QString& message)
{
    try {
        MaterialStore::save(db, m, {QStringLiteral("U"), QStringLiteral("SOFTADMIN"), true});
        QFAIL("the save went through");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstItem")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT ItmNM FROM MstItem")).toString(), QStringLiteral("OLD RM0001"));
}

QStringList codesOf(const QList<QVariantMap>& rows)
{
    QStringList out;
    for (const QVariantMap& r : rows)
        out << r.value(QStringLiteral("itmcd")).toString().trimmed();
    return out;
}
} // namespace

class TstMaterial : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TZ", "UTC"); }

    // New codes: the mode's letters and the next number, at least four digits, read as a number.
    void codeSeries_data() { addBackendRows(); }
    void codeSeries()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(CatalogSchema::build(db));

        TRY_DB(QCOMPARE(MaterialStore::save(db, named("LACTOSE"), kSoftAdmin), QStringLiteral("RM0001")));
        TRY_DB(QCOMPARE(MaterialStore::save(db, named("CARTON", "PM"), kSoftAdmin), QStringLiteral("PM0001")));

        TRY_DB(insertCode(db, "RM0099", "RM"));
        TRY_DB(QCOMPARE(MaterialStore::nextCode(db, "RM"), QStringLiteral("RM0100")));
        TRY_DB(QCOMPARE(MaterialStore::save(db, named("STARCH"), kSoftAdmin), QStringLiteral("RM0100")));

        // Past 9999 the series goes on with five digits instead of taking RM10000 again and again.
        TRY_DB(insertCode(db, "RM9999", "RM"));
        TRY_DB(QCOMPARE(MaterialStore::save(db, named("TALC"), kSoftAdmin), QStringLiteral("RM10000")));
        TRY_DB(QCOMPARE(MaterialStore::save(db, named("SILICA"), kSoftAdmin), QStringLiteral("RM10001")));

        // A material whose mode was changed keeps its code, and its number stays taken.
        TRY_DB(insertCode(db, "PM0041", "RM"));
        TRY_DB(QCOMPARE(MaterialStore::save(db, named("LABEL", "PM"), kSoftAdmin), QStringLiteral("PM0042")));

        // Finished goods are not created here: refused with a message, nothing written.
        const int before = db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstItem")).toInt();
        try {
            MaterialStore::save(db, named("TABLET X", "FG"), kSoftAdmin);
            QFAIL("a new finished product was saved");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("not created on this screen")), qPrintable(e.message()));
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstItem")).toInt(), before);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstItem WHERE Mode = 'FG'")).toInt(), 0);

        // A standalone catalog, which no head office feeds, creates its finished products here; once
        // the head office's master import has replaced the starter masters, it no longer does.
        TRY_DB(CatalogSchema::writeStarterMasters(db, QStringLiteral("27")));
        TRY_DB(QCOMPARE(MaterialStore::save(db, named("TABLET X", "FG"), kSoftAdmin), QStringLiteral("FG0001")));
        TRY_DB(db.exec(QStringLiteral("DELETE FROM MstHQ")));
        TRY_DB(db.exec(QStringLiteral("INSERT INTO MstHQ (HQCD, HQNM, StateCD, Add_By) VALUES (1, 'PUNE', '27', 'HO')")));
        QVERIFY_THROWS_EXCEPTION(DbError, MaterialStore::save(db, named("TABLET Y", "FG"), kSoftAdmin));
        TRY_DB(db.exec(QStringLiteral("DELETE FROM MstItem WHERE Mode = 'FG'")));

        // An existing finished product is corrected like any other material.
        TRY_DB(insertCode(db, "FG0007", "FG"));
        Material fg = *MaterialStore::load(db, "FG0007");
        fg.formulaNo = QStringLiteral("MFR/12");
        TRY_DB(QCOMPARE(MaterialStore::save(db, fg, kSoftAdmin), QStringLiteral("FG0007")));
        QCOMPARE(MaterialStore::load(db, "fg0007")->formulaNo, QStringLiteral("MFR/12"));
    }

    // Every field the screen writes comes back as written, rounded to its decimals.
    void roundTrip_data() { addBackendRows(); }
    void roundTrip()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(CatalogSchema::build(db));

        Material m = named(QStringLiteral("  sodium o'brien salt "));
        m.kind = QStringLiteral("A");
        m.division = QStringLiteral("CP");
        m.inwardUnits = 1.0;
        m.inwardPack = QStringLiteral("kg.");
        m.outwardUnits = 1000.0004;
        m.outwardPack = QStringLiteral("gm.");
        m.testWeight = 0.0255;
        m.retestMonths = 24;
        m.ownMaterial = true;
        m.formulaNo = QStringLiteral("MF-9");
        m.hsnCode = QStringLiteral("29362700");
        m.sgst = 9.005;
        m.cgst = 9;
        m.igst = 18.004;
        m.deactivatedOn = QStringLiteral("01/01/2020"); // ignored: the material is in use
        QString code;
        TRY_DB(code = MaterialStore::save(db, m, kSoftAdmin));

        const Material back = *MaterialStore::load(db, code);
        QCOMPARE(back.name, QStringLiteral("SODIUM O'BRIEN SALT"));
        QCOMPARE(back.kind, QStringLiteral("A"));
        QCOMPARE(back.mode, QStringLiteral("RM"));
        QCOMPARE(back.division, QStringLiteral("CP"));
        QCOMPARE(back.inwardUnits, 1.0);
        QCOMPARE(back.inwardPack, QStringLiteral("kg."));
        QCOMPARE(back.outwardUnits, 1000.0);
        QCOMPARE(back.outwardPack, QStringLiteral("gm."));
        QCOMPARE(back.testWeight, 0.026);
        QCOMPARE(back.retestMonths, 24);
        QVERIFY(back.ownMaterial);
        QVERIFY(!back.deactivated);
        QCOMPARE(back.deactivatedOn, QStringLiteral("__/__/____"));
        QCOMPARE(back.formulaNo, QStringLiteral("MF-9"));
        QCOMPARE(back.hsnCode, QStringLiteral("29362700"));
        QCOMPARE(back.sgst, 9.01);
        QCOMPARE(back.cgst, 9.0);
        QCOMPARE(back.igst, 18.0);
        QCOMPARE(back.addBy, QStringLiteral("ASHA"));
        QVERIFY(!back.addAt.isEmpty());
        QVERIFY(back.modBy.isEmpty());

        // Correcting: the mode may change, the code keeps its letters; the add stamp stays.
        Material edit = back;
        edit.mode = QStringLiteral("PM");
        edit.sgst = 6;
        edit.cgst = 6;
        edit.igst = 12;
        TRY_DB(QCOMPARE(MaterialStore::save(db, edit, {QStringLiteral("RAVI"), QStringLiteral("ADMIN"), true}), code));
        const Material again = *MaterialStore::load(db, code);
        QCOMPARE(again.code, QStringLiteral("RM0001"));
        QCOMPARE(again.mode, QStringLiteral("PM"));
        QCOMPARE(again.igst, 12.0);
        QCOMPARE(again.addBy, QStringLiteral("ASHA"));
        QCOMPARE(again.modBy, QStringLiteral("RAVI"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstItem")).toInt(), 1);
    }

    // De-activated materials leave what documents offer; the master itself still lists them.
    void lookups_data() { addBackendRows(); }
    void lookups()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(CatalogSchema::build(db));
        TRY_DB(MaterialStore::save(db, named("ZINC OXIDE"), kSoftAdmin));   // RM0001
        TRY_DB(MaterialStore::save(db, named("ACETONE"), kSoftAdmin));      // RM0002
        TRY_DB(MaterialStore::save(db, named("BOTTLE", "PM"), kSoftAdmin)); // PM0001

        QCOMPARE(codesOf(MaterialStore::activeMaterials(db, "RM", false)), QStringList({"RM0001", "RM0002"}));
        QCOMPARE(codesOf(MaterialStore::activeMaterials(db, "RM", true)), QStringList({"RM0002", "RM0001"}));
        QCOMPARE(codesOf(MaterialStore::activeMaterials(db, "PM", false)), QStringList({"PM0001"}));
        QVERIFY(MaterialStore::findActive(db, "RM0002", "RM").has_value());
        QVERIFY(!MaterialStore::findActive(db, "PM0001", "RM").has_value()); // another bill type

        Material m = *MaterialStore::load(db, "RM0002");
        m.deactivated = true;
        m.deactivatedOn = QStringLiteral("15/07/2024");
        TRY_DB(MaterialStore::save(db, m, kSoftAdmin));
        QCOMPARE(db.scalar(QStringLiteral("SELECT DAct FROM MstItem WHERE ItmCD = 'RM0002'")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT DAct_Dt FROM MstItem WHERE ItmCD = 'RM0002'")).toString(),
                 QStringLiteral("15/07/2024"));

        QCOMPARE(codesOf(MaterialStore::activeMaterials(db, "RM", true)), QStringList({"RM0001"}));
        QVERIFY(!MaterialStore::findActive(db, "RM0002", "RM").has_value());
        QCOMPARE(codesOf(MaterialStore::allMaterials(db, true)), QStringList({"RM0002", "PM0001", "RM0001"}));
        QCOMPARE(MaterialStore::codes(db), QStringList({"PM0001", "RM0001", "RM0002"}));

        // In use again (opened anew: the copy saved above is a version behind): back in the documents'
        // lookups, its day emptied (NULL, as every material in use).
        m = *MaterialStore::load(db, "RM0002");
        m.deactivated = false;
        TRY_DB(MaterialStore::save(db, m, kSoftAdmin));
        QVERIFY(db.scalar(QStringLiteral("SELECT DAct_Dt FROM MstItem WHERE ItmCD = 'RM0002'")).isNull());
        QVERIFY(MaterialStore::findActive(db, "RM0002", "RM").has_value());
    }

    // A unit, test weight or GST rate that is not a number is refused by its name, nothing written.
    void figuresThatAreNotNumbersRefused_data() { addBackendRows(); }
    void figuresThatAreNotNumbersRefused()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(CatalogSchema::build(db));
        TRY_DB(insertCode(db, "RM0001", "RM"));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const QList<std::tuple<QString, double Material::*, double, QString>> cases{
            {QString(), &Material::testWeight, nan, "Material Used in testing is not a valid number."},
            {QString(), &Material::inwardUnits, inf, "Inward Unit is not a valid number."},
            {QStringLiteral("RM0001"), &Material::igst, -inf, "IGST % is not a valid number."},
        };
        for (const auto& [code, figure, value, message] : cases) {
            Material m = named(QStringLiteral("X"));
            m.code = code;
            m.*figure = value;
            checkRefused(db, m, message);
        }
    }

    // A text the master transfer cannot carry to the sites (a vertical tab, a non-character) is refused
    // at the save, naming the field, on a new material and on one stored: nothing is written, rather
    // than the head office learning at its upload that no site can load it.
    void textsTheSitesCannotTakeRefused_data() { addBackendRows(); }
    void textsTheSitesCannotTakeRefused()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(CatalogSchema::build(db));
        TRY_DB(insertCode(db, "RM0001", "RM"));
        Material fresh = named(QStringLiteral("LACTOSE\vMONOHYDRATE"));
        Material stored = named(QStringLiteral("LACTOSE"));
        stored.code = QStringLiteral("RM0001");
        stored.formulaNo = QStringLiteral("MFR") + QChar(0xFFFF);
        const QList<std::pair<Material, QString>> cases{
            {fresh, "Name holds a character the master transfer to the sites cannot carry (U+000B)"},
            {stored, "Master Formula No. holds a character the master transfer to the sites cannot carry (U+FFFF)"}};
        for (const auto& [m, message] : cases)
            checkRefused(db, m, message);
        // Tabs and line breaks travel; they are no reason to refuse.
        Material tabbed = named(QStringLiteral("TALC"));
        tabbed.formulaNo = QStringLiteral("MFR\t12");
        TRY_DB(QCOMPARE(MaterialStore::save(db, tabbed, kSoftAdmin), QStringLiteral("RM0002")));
    }

    // Saves the store refuses, with nothing written.
    void refusals_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("modifyPressed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("data entry level") << "USER_LVL_1" << false << "" << "X" << "may not change masters";
        QTest::newRow("reviewer level") << "USER_LVL_2" << true << "RM0001" << "X" << "may not change masters";
        QTest::newRow("admin without Modify") << "ADMIN" << false << "RM0001" << "X" << "Press Modify";
        QTest::newRow("empty name") << "SOFTADMIN" << false << "" << "  " << "First Fill up the Name";
        QTest::newRow("material gone") << "SOFTADMIN" << false << "RM0404" << "X" << "no longer in the material master";
    }
    void refusals()
    {
        QFETCH(QString, level);
        QFETCH(bool, modifyPressed);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        ScratchCatalog cat(QStringLiteral("sqlite"));
        Db& db = cat.db();
        TRY_DB(CatalogSchema::build(db));
        TRY_DB(insertCode(db, "RM0001", "RM"));
        Material m = named(name);
        m.code = code;
        try {
            MaterialStore::save(db, m, {QStringLiteral("U"), level, modifyPressed});
            QFAIL("the save went through");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstItem")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT ItmNM FROM MstItem")).toString(), QStringLiteral("OLD RM0001"));
    }
};

QTEST_GUILESS_MAIN(TstMaterial)
#include "tst_material.moc"
