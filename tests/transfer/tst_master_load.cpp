// The master transfer set: written from a head office catalog, loaded at each kind of site with its
// filters, all or nothing; a hand-written file in the rowset form loads too.
#include "RecordedProgress.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Users.h"
#include "platform/DbError.h"
#include "platform/RowsetXml.h"
#include "platform/Signature.h"
#include "masters/Material.h"
#include "masters/PartyStore.h"
#include "platform/Columns.h"
#include "platform/ServerLease.h"
#include "transfer/MasterLoad.h"
#include "transfer/TransferJobs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kHoItems[] = {QStringLiteral("PH001"), QStringLiteral("GE001"), QStringLiteral("CP001"),
                            QStringLiteral("CP002"), QStringLiteral("RM001")};

// Rows are picked so that each site filter has something to take and something to leave: items in
// three divisions, accounts of two consignees, and extra scheme numbers on both sides of the one
// the site already holds. Changing a row here shifts the expected lists in
// theSetLoadsBySiteType_data.
void seedHeadOffice(Db& db)
{
    // The blanks around the name are deliberate: the load must bring it in as "Div", which
    // theSetLoadsBySiteType compares exactly.
    for (const char* d : {"PH", "GE", "CP"})
        db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES (?, ?)"), {QString(d), QStringLiteral(" Div ")});
    // City 1 has a link of 0, which must arrive as -99, while city 2 has a real link of 4, which
    // must arrive unchanged.
    db.exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM, HQCD) VALUES (1, 'Surat', 0), (2, 'Vapi', 4)"));
    // CP001 and CP002 share a division but differ in KOP, and the DDIC row expects CP001 alone.
    // RM001 sits in PH beside PH001 and is also held by the site, so it exercises merging into an
    // existing row.
    const struct { const char* code; const char* div; const char* kop; } items[] = {
        {"PH001", "PH", "I"}, {"GE001", "GE", "I"}, {"CP001", "CP", "L"}, {"CP002", "CP", "I"}, {"RM001", "PH", "I"}};
    for (const auto& i : items)
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD, KOP, CatCD, TypCD, GrpCD, ClassCD, PrdGrpCD, "
                               "Box, Unit, Qty, CW, BW) VALUES (?, ?, ?, ?, '1', '2', '3', '4', '5', 10, '1', 1, 0.5, 0.25)"),
                {QString(i.code), QStringLiteral("Item %1 'x'").arg(i.code), QString(i.div), QString(i.kop)});
    // ZZ999 gets tax and rate rows but has no MstItem row, so no expected list contains it. RM001
    // and CP002 are the reverse case, items without tax or rate rows.
    for (const char* itm : {"PH001", "GE001", "CP001", "ZZ999"}) {
        db.exec(QStringLiteral("INSERT INTO MstSt (StateCD, ItmCD, TaxBase, Vat, ACST) VALUES ('24', ?, 'MRP', 5.5, 1)"),
                {QString(itm)});
        db.exec(QStringLiteral("INSERT INTO MstRate (ItmCD, Batch, MRP, Exp, Expiry, Mfg, MfgDt, MfgCD) "
                               "VALUES (?, 'B1', 12.34, '03/2027', ?, NULL, NULL, 7)"),
                {QString(itm), QDate(2027, 3, 31)});
    }
    // The three accounts share a stockist and differ in consignee, so a depot with code D01 must
    // get SYS and D01 but not D02. The apostrophe and ampersand in the name have to survive both
    // the XML and the SQL.
    const struct { const char* con; const char* stk; const char* type; const char* name; } acs[] = {
        {"SYS", "0001", "SYAC", "Cash"}, {"D01", "0001", "DDIS", "O'Brien & Sons"}, {"D02", "0001", "DDIS", "Other"}};
    // Accode is consignee and stockist joined, "D01" + "0001" = "D010001". CityCD is an explicit 0
    // and HQCD is NULL, because the load treats the two differently: the 0 stays and the NULL
    // becomes -99.
    for (const auto& a : acs)
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Consignee, Stockist, Type, Name, CityCD, HQCD, StDate) "
                               "VALUES (?, ?, ?, ?, ?, 0, NULL, NULL)"),
                {QString(a.con) + QString(a.stk), QString(a.con), QString(a.stk), QString(a.type), QString(a.name)});
    db.exec(QStringLiteral("INSERT INTO MScheme (StateCD, Sch_ID, SchFDt) VALUES ('24', 'HO1', ?)"), {QDate(2026, 4, 1)});
    db.exec(QStringLiteral("INSERT INTO DScheme (Sch_ID, ItmCD, SrNo, Sch_Qty, DDIS) VALUES ('HO1', 'PH001', '1', 10, 1)"));
    // The site starts with VrNo 6. Of 5, 6 and 7, a DDIS site of PH must therefore add 7 alone, as
    // 5 and 6 are not above the highest it has.
    for (int vr : {5, 6, 7})
        db.exec(QStringLiteral("INSERT INTO ExtScheme (VrNo, DSch_ID, Consignee, Stockist, Itmcd) VALUES (?, 1, 'D01', '0001', 'PH001')"),
                {vr});
    // Two system rows with different passwords show which one the load uses: "second" must be the
    // one that verifies at the site.
    db.exec(QStringLiteral("INSERT INTO MSys (FSrNo, edt_pass) VALUES (1, 'first'), (2, 'second')"));
}

// What the site holds before a load. Each row is either replaced, merged or kept, depending on the
// site type, so the tests can tell a load that overwrote from one that left things alone.
void seedSite(Db& db)
{
    db.exec(QStringLiteral("INSERT INTO MSys (FSrNo, edt_pass) VALUES (1, ?)"), {Passwords::hash(QStringLiteral("old"))});
    db.exec(QStringLiteral("INSERT INTO ExtScheme (VrNo, DSch_ID) VALUES (6, 1)"));
    // The local scheme must give way to HO1 at the DDIS, DDIG and PLNT sites, and must still be
    // there after a DDIC load.
    db.exec(QStringLiteral("INSERT INTO MScheme (StateCD, Sch_ID) VALUES ('24', 'LOCAL')"));
    db.exec(QStringLiteral("INSERT INTO DScheme (Sch_ID, ItmCD) VALUES ('LOCAL', 'PH001')"));
    // The plant's own suppliers: one a receipt names, one nothing names; its own material.
    db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name) VALUES ('0000001', 'DPUR', 'Kept'), ('0000002', 'DPUR', 'Gone')"));
    // This receipt names account 0000001, and that is what keeps the account through a plant load.
    // Without the row the PLNT case would lose it just as it loses 0000002.
    db.exec(QStringLiteral("INSERT INTO PurMPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, Accode, BillType, DepCD) "
                           "VALUES (1, 'PH', 2026, 1, ?, '0000001', 'RM', 'P01')"),
            {QDate(2026, 5, 1)});
    // The head office row for RM001 carries no HSN code or tax rates. After a load the name must
    // be the head office's, while 2915 and the 9/9/18 rates must still be the site's.
    db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, HSNCode, SGst, CGst, IGst) VALUES ('RM001', 'Own', '2915', 9, 9, 18)"));
}

// A seeded head office, a seeded site and a written set in one fixture. Members are constructed
// before the constructor body runs, so both databases and the directory exist when the body fills
// them.
struct Catalogs {
    ScratchCatalog ho, site;
    QTemporaryDir dir;
    explicit Catalogs(const QString& backend) : ho(backend, QStringLiteral("tmlho")), site(backend, QStringLiteral("tmls"))
    {
        // The order matters: tables before rows, and the head office rows before writeSet, since
        // the set holds what the head office has at that moment. Rows added to it later are not in
        // the files unless the set is written again.
        CatalogSchema::build(ho.db());
        CatalogSchema::build(site.db());
        seedHeadOffice(ho.db());
        seedSite(site.db());
        MasterLoad::writeSet(ho.db(), dir.path());
    }
};

// A head office that keeps its materials and parties with its own master stores, and the codes they
// were given: a material in use and one de-activated, a system account and a de-activated supplier;
// and a new site catalog.
struct OwnMasters {
    ScratchCatalog ho, site;
    QTemporaryDir dir;
    QString inUse, deactivated, cash, supplier;
    // Used for all the material saves in these tests, both here and through o.admin, at the head
    // office and at the site.
    const MaterialStore::Saver admin{QStringLiteral("HOUSER"), QStringLiteral("SOFTADMIN"), true};

    // The site gets its schema but no seed rows from here, so the materials and parties the tests
    // later find in it came through the set. The codes the stores return are kept, because the
    // tests look rows up by them.
    explicit OwnMasters(const QString& backend) : ho(backend, QStringLiteral("tmlown")), site(backend, QStringLiteral("tmlsite"))
    {
        CatalogSchema::build(site.db());
        Db& db = ho.db();
        CatalogSchema::build(db);
        // PH holds both materials at first. CP is there so that anOpenRecordIsNotSavedOverAnImport
        // can move one of them to another existing division.
        for (const char* d : {"PH", "CP"})
            db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES (?, ?)"), {QString(d), QStringLiteral("Division")});
        db.exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM, HQCD) VALUES (1, 'SURAT', 1)"));
        db.exec(QStringLiteral("INSERT INTO MstTrans (TransCD, TransNM) VALUES (1, 'ROAD')"));
        Material m;
        m.name = QStringLiteral("LACTOSE");
        m.division = QStringLiteral("PH");
        inUse = MaterialStore::save(db, m, admin);
        // The same Material is altered and saved again, so FOIL inherits division PH from LACTOSE
        // and differs in name, mode and de-activation. LACTOSE is saved without any de-activation
        // date, which is the case that must reach the file as an empty date.
        m.name = QStringLiteral("FOIL");
        m.mode = QStringLiteral("PM");
        m.deactivated = true;
        m.deactivatedOn = QStringLiteral("15/05/2026");
        deactivated = MaterialStore::save(db, m, admin);
        PartyRecord p;
        p.name = QStringLiteral("CASH");
        p.cityCd = 1;
        p.stateCd = QStringLiteral("24");
        p.transCd = 1;
        cash = PartyStore(db, PartyKind::SystemAccount).save(p, QStringLiteral("SOFTADMIN"), true, QStringLiteral("HOUSER"));
        // The record is reused, so the supplier keeps the city, state and transport code set for
        // the cash account.
        p.name = QStringLiteral("O'BRIEN");
        // An XML parser turns a literal tab or newline inside an attribute value into a space. The
        // text comes back intact only if the writer escapes both, which the supplier check at the
        // plant compares exactly.
        p.add1 = QStringLiteral("FLAT 4\t2ND\nFLOOR");
        p.deactivate(QDate(2026, 6, 20));
        supplier = PartyStore(db, PartyKind::Supplier).save(p, QStringLiteral("SOFTADMIN"), true, QStringLiteral("HOUSER"));
    }
    // The set written and checked as the upload does.
    void publish()
    {
        // Writing comes first because the check reads the files. The method can be called again
        // after the head office changes: the files in the same directory are rewritten, as the
        // open-record test does for its second import.
        MasterLoad::writeSet(ho.db(), dir.path());
        MasterLoad::checkSet(ho.db(), dir.path());
    }
};
} // namespace

// Slots that fetch a "backend" column run once for each row of their _data twin, so the same
// expectations hold for both database back ends.
class TestMasterLoad : public QObject {
    Q_OBJECT
    TempHome home;
    // The catalogs and set of the rows that must change nothing, made once a back end: each row spoils
    // a copy of the set, and its check that nothing changed keeps the catalogs as they were for the next.
    std::map<QString, std::unique_ptr<Catalogs>> m_unchanged;
    // Builds the catalogs for a back end on the first request and hands the same ones out
    // afterwards. Callers must leave both databases and the written set as they found them, so
    // work on a copy of the files.
    Catalogs& unchangedCatalogs(const QString& backend)
    {
        // Asking the map for a missing key inserts an empty pointer, which is what the next test
        // detects. The reference lets the new catalogs be stored straight into that entry.
        auto& c = m_unchanged[backend];
        if (!c)
            c = std::make_unique<Catalogs>(backend);
        return *c;
    }

private Q_SLOTS:
    // The seeds and the load hash passwords again and again, and the full cost would be paid for
    // each scratch site.
    void initTestCase() { Passwords::setMinimalCostForTests(true); }
    // Releases the shared catalogs as the last step of the run, while the test object and its
    // TempHome still exist.
    void cleanupTestCase() { m_unchanged.clear(); }

    // Each row gives a site type and division, then the exact contents expected afterwards: items,
    // the items having tax and rate rows, account codes, scheme ids and extra scheme numbers. Both
    // the tax and rate tables are compared with taxItems.
    void theSetLoadsBySiteType_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("division");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("taxItems");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QStringList>("schemes");
        QTest::addColumn<QStringList>("extra");
        const QStringList allTax = {"CP001", "GE001", "PH001"};
        const QStringList depotAc = {"D010001", "SYS0001"};
        const QStringList hoAc = {"D010001", "D020001", "SYS0001"};
        for (const QString& b : backends()) {
            const QByteArray p = b.toLatin1() + "/";
            // RM001 comes with division PH but has no tax row at the head office, so it is absent
            // from the tax list. VrNo 7 is added beside the site's 6.
            QTest::newRow(p + "DDIS PH") << b << "DDIS" << "PH" << QStringList{"PH001", "RM001"} << QStringList{"PH001"}
                                         << depotAc << QStringList{"HO1"} << QStringList{"6", "7"};
            // The same depot accounts and schemes as for DDIS, but the extra schemes stay as the
            // site had them: the 7 in the set is not taken.
            QTest::newRow(p + "DDIG GE") << b << "DDIG" << "GE" << QStringList{"GE001"} << QStringList{"GE001"}
                                         << depotAc << QStringList{"HO1"} << QStringList{"6"};
            // Only the CP item with KOP 'L' is expected, not CP002 with 'I'. The schemes are not
            // touched here, so LOCAL remains.
            QTest::newRow(p + "DDIC") << b << "DDIC" << "CP" << QStringList{"CP001"} << QStringList{"CP001"}
                                      << depotAc << QStringList{"LOCAL"} << QStringList{"6"};
            // A DDIS site whose division is GE still gets the PH items, while tax and rate rows
            // come for all three items that have them. The two lists thus differ on purpose.
            QTest::newRow(p + "DDIS of GE") << b << "DDIS" << "GE" << QStringList{"PH001", "RM001"} << allTax
                                            << depotAc << QStringList{"HO1"} << QStringList{"6", "7"};
            // A plant takes all five items and the accounts of every consignee, D02 included. It
            // also keeps its own supplier 0000001, which a receipt names, and drops 0000002. Its
            // extra schemes are left alone.
            QTest::newRow(p + "PLNT") << b << "PLNT" << "PH" << QStringList{"CP001", "CP002", "GE001", "PH001", "RM001"}
                                      << allTax << (QStringList{"0000001"} + hoAc) << QStringList{"HO1"}
                                      << QStringList{"6"};
        }
    }
    void theSetLoadsBySiteType()
    {
        QFETCH(QString, backend);
        QFETCH(QString, type);
        QFETCH(QString, division);
        QFETCH(QStringList, items);
        QFETCH(QStringList, taxItems);
        QFETCH(QStringList, accounts);
        QFETCH(QStringList, schemes);
        QFETCH(QStringList, extra);
        // A fresh pair for each row, since a successful load changes the site and the next row
        // needs the seeded state again.
        Catalogs c(backend);
        Db& db = c.site.db();
        QStringList captions;
        MasterLoad::Progress progress;
        // The callback holds captions by reference, so the list has to outlive the loadSet call.
        progress.caption = [&](const QString& s) { captions.append(s); };
        MasterLoad::loadSet(db, {type, QStringLiteral("D01"), division}, c.dir.path(), progress);

        QCOMPARE(columnValues(db, QStringLiteral("SELECT ItmCD FROM MstItem")), items);
        QCOMPARE(columnValues(db, QStringLiteral("SELECT ItmCD FROM MstSt")), taxItems);
        QCOMPARE(columnValues(db, QStringLiteral("SELECT ItmCD FROM MstRate")), taxItems);
        QCOMPARE(columnValues(db, QStringLiteral("SELECT Accode FROM MstAc")), accounts);
        QCOMPARE(columnValues(db, QStringLiteral("SELECT Sch_ID FROM MScheme")), schemes);
        QCOMPARE(columnValues(db, QStringLiteral("SELECT Sch_ID FROM DScheme")), schemes);
        QCOMPARE(columnValues(db, QStringLiteral("SELECT VrNo FROM ExtScheme")), extra);
        QVERIFY(captions.contains(QStringLiteral("Importing Product Master")));

        // The two system rows: the second one's password, kept as a hash.
        const QString pass = db.scalar(QStringLiteral("SELECT edt_pass FROM MSys")).toString();
        // The stored text is a hash, so it can be checked only through verify. The line after it
        // makes sure the plain password does not appear inside it in any letter case.
        QVERIFY(Passwords::verify(pass, QStringLiteral("second")));
        QVERIFY(!pass.contains(QStringLiteral("second"), Qt::CaseInsensitive));

        // Values as the head office holds them; links of 0 become -99; a kept material keeps its tax.
        QCOMPARE(db.scalar(QStringLiteral("SELECT HQCD FROM MstCity WHERE CityCD = 1")).toInt(), -99);
        QCOMPARE(db.scalar(QStringLiteral("SELECT HQCD FROM MstCity WHERE CityCD = 2")).toInt(), 4);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Divnm FROM MstDiv WHERE DivCD = 'PH'")).toString(), QStringLiteral("Div"));
        // The result map is keyed by lower-case column names, whatever case the SELECT uses, so
        // lookups must be in lower case on both back ends.
        const QVariantMap ac = db.row(QStringLiteral("SELECT Name, CityCD, HQCD, StDate FROM MstAc WHERE Accode = 'D010001'"));
        QCOMPARE(ac.value(QStringLiteral("name")).toString(), QStringLiteral("O'Brien & Sons"));
        // A 0 in the account's CityCD stays 0, unlike the 0 in a city's HQCD above. Here -99
        // stands in only for a missing link, as in the NULL HQCD on the next line.
        QCOMPARE(ac.value(QStringLiteral("citycd")).toInt(), 0);
        QCOMPARE(ac.value(QStringLiteral("hqcd")).toInt(), -99);
        QVERIFY(ac.value(QStringLiteral("stdate")).isNull());
        // The guard protects first(), which must not be called on an empty list, should a row
        // without tax items be added.
        if (!taxItems.isEmpty()) {
            const QVariantMap rate = db.row(QStringLiteral("SELECT MRP, Mfg, MfgDt, Expiry, MfgCD FROM MstRate WHERE ItmCD = ?"),
                                            {taxItems.first()});
            QCOMPARE(rate.value(QStringLiteral("mrp")).toDouble(), 12.34);
            QCOMPARE(rate.value(QStringLiteral("mfgcd")).toInt(), 7);
            QCOMPARE(rate.value(QStringLiteral("expiry")).toDate(), QDate(2027, 3, 31));
        }
        // The merged row: name and category come from the head office, HSN code and tax from the
        // site. A load that deleted and reinserted the item would lose 2915 and 18.
        if (items.contains(QStringLiteral("RM001"))) {
            const QVariantMap m = db.row(QStringLiteral("SELECT ItmNM, HSNCode, SGst, IGst, CatCD FROM MstItem WHERE ItmCD = 'RM001'"));
            QCOMPARE(m.value(QStringLiteral("itmnm")).toString(), QStringLiteral("Item RM001 'x'"));
            QCOMPARE(m.value(QStringLiteral("hsncode")).toString(), QStringLiteral("2915"));
            QCOMPARE(m.value(QStringLiteral("igst")).toDouble(), 18.0);
            QCOMPARE(m.value(QStringLiteral("catcd")).toString(), QStringLiteral("1"));
        }
    }

    // A head office whose materials and parties were saved by its own screens publishes a set that
    // every kind of site loads: no date stored as the bare mask, no code it does not keep, no account
    // without its consignee stands in the way, and the screens read back what was saved.
    void aHeadOfficesOwnMastersLoadAtEverySite_data()
    {
        // The flags say what must arrive. Both materials belong to PH, so the DDIC site gets none
        // of them, and the supplier is expected at the plant alone.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("materials");
        QTest::addColumn<bool>("supplier");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + "/PLNT")) << b << "PLNT" << true << true;
            QTest::newRow(qPrintable(b + "/DDIS")) << b << "DDIS" << true << false;
            QTest::newRow(qPrintable(b + "/DDIC")) << b << "DDIC" << false << false;
        }
    }
    void aHeadOfficesOwnMastersLoadAtEverySite()
    {
        QFETCH(QString, backend);
        QFETCH(QString, type);
        QFETCH(bool, materials);
        QFETCH(bool, supplier);
        OwnMasters o(backend);
        TRY_DB(o.publish());
        Db& db = o.site.db();
        TRY_DB(MasterLoad::loadSet(db, {type, QStringLiteral("D01"), QStringLiteral("PH")}, o.dir.path()));

        // Compares the full list of codes, so a material too many fails as well as one missing.
        // The de-activated material is loaded like the one in use.
        QCOMPARE(columnValues(db, QStringLiteral("SELECT ItmCD FROM MstItem")),
                 (materials ? QStringList{o.deactivated, o.inUse} : QStringList()));
        if (materials) {
            // Fields never filled in on the saved material must be NULL at the site, not an empty
            // string or zero. The store then shows the NULL date as its kNoDate text.
            const QVariantMap m = db.row(QStringLiteral("SELECT DAct_Dt, CatCD, Unit FROM MstItem WHERE ItmCD = ?"), {o.inUse});
            QVERIFY(m.value(QStringLiteral("dact_dt")).isNull());
            QVERIFY(m.value(QStringLiteral("catcd")).isNull());
            QVERIFY(m.value(QStringLiteral("unit")).isNull());
            QCOMPARE(MaterialStore::load(db, o.inUse)->deactivatedOn, QString::fromLatin1(MaterialStore::kNoDate));
            const auto foil = MaterialStore::load(db, o.deactivated);
            QVERIFY(foil->deactivated);
            QCOMPARE(foil->deactivatedOn, QStringLiteral("15/05/2026"));
        }
        // The system account reaches every site under the head office's code.
        QStringList accounts{o.cash};
        if (supplier)
            accounts.append(o.supplier);
        // The generated codes may fall in either order, so the expected list is sorted before it
        // is compared.
        accounts.sort();
        QCOMPARE(columnValues(db, QStringLiteral("SELECT Accode FROM MstAc")), accounts);
        const auto cash = PartyStore(db, PartyKind::SystemAccount).load(o.cash);
        // Checked before it is dereferenced below, so that a missing account fails the test rather
        // than crashing it.
        QVERIFY(cash);
        QCOMPARE(cash->name, QStringLiteral("CASH"));
        QVERIFY(db.scalar(QStringLiteral("SELECT DActDt FROM MstAc WHERE Accode = ?"), {o.cash}).isNull());
        if (supplier) {
            const auto p = PartyStore(db, PartyKind::Supplier).load(o.supplier);
            QCOMPARE(p->name, QStringLiteral("O'BRIEN"));
            QCOMPARE(p->add1, QStringLiteral("FLAT 4\t2ND\nFLOOR"));
            QVERIFY(p->dact);
            QCOMPARE(p->dactDt, QStringLiteral("20/06/2026"));
        }
    }

    // A load whose lock another took over while it ran (on a server the lease's row given to another,
    // on this workstation the lock file removed) stops at its next step, commits nothing and says why.
    void aLoadWhoseLockWasTakenOverCommitsNothing_data() { addBackendRows(); }
    // Takes the lock away from inside the load's own fileDone callback, the one point where the
    // test gets control while the load is still running.
    void aLoadWhoseLockWasTakenOverCommitsNothing()
    {
        QFETCH(QString, backend);
        Catalogs c(backend);
        Db& db = c.site.db();
        const int items = db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstItem")).toInt();
        MasterLoad::Progress progress;
        // Counts two things at once. The first call sees 0, raises it to 1, then adds 1 if the
        // takeover worked, giving 2. A failed takeover leaves 1, and a further finished file would
        // make it 3, so exactly 2 proves both parts.
        int takenOver = 0;
        progress.fileDone = [&](int) {
            if (takenOver++)
                return;
            // The lease row lives in the lease database, not in the site's, so a second connection
            // is opened to it. The row is named after the site database plus ":MstSetLoad", and
            // changing its token makes the running load's own token stale.
            if (backend == u"postgres")
                takenOver += Db::openPostgres(c.site.server(), ServerLease::kDatabase)
                                 ->execCount(QStringLiteral("UPDATE tarex_lease SET token = 'another' WHERE name = ?"),
                                             {db.databaseName() + QStringLiteral(":MstSetLoad")});
            else
                takenOver += QFile::remove(db.databaseName() + QStringLiteral(".MstSetLoad.lock"));
        };
        const QString m = failureOf([&] { MasterLoad::loadSet(db, {QStringLiteral("PLNT"), QStringLiteral("P01"), QStringLiteral("PH")}, c.dir.path(), progress); });
        QCOMPARE(takenOver, 2); // taken over after the first file, and no file loaded after it
        QVERIFY2(m.contains(backend == u"postgres" ? QStringLiteral("another workstation holds that lock now")
                                                   : QStringLiteral("was removed while it ran")),
                 qPrintable(m));
        // A plant load would have brought the count from the one seeded item to five, so an
        // unchanged count shows that the files already loaded were rolled back.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MstItem")).toInt(), items);
    }

    // A screen opened before an import cannot save over what the import brought: every row the
    // import writes takes a version above the one the screen holds.
    void anOpenRecordIsNotSavedOverAnImport_data() { addBackendRows(); }
    // Two imports with records opened in between. The copies read after the first import carry its
    // row versions, and the second import must make those versions out of date.
    void anOpenRecordIsNotSavedOverAnImport()
    {
        QFETCH(QString, backend);
        OwnMasters o(backend);
        TRY_DB(o.publish());
        Db& db = o.site.db();
        const MasterLoad::Site plant{QStringLiteral("PLNT"), QStringLiteral("P01"), QStringLiteral("PH")};
        TRY_DB(MasterLoad::loadSet(db, plant, o.dir.path()));
        const auto openMaterial = MaterialStore::load(db, o.inUse);
        const auto openParty = PartyStore(db, PartyKind::SystemAccount).load(o.cash);
        const auto openDivision = db.scalar(QStringLiteral("SELECT RowVer FROM MstDiv WHERE DivCD = 'PH'")).toInt();

        // The head office renames both and moves the material to another division.
        Material m = *MaterialStore::load(o.ho.db(), o.inUse);
        m.name = QStringLiteral("NEW NAME");
        m.division = QStringLiteral("CP");
        TRY_DB(MaterialStore::save(o.ho.db(), m, o.admin));
        PartyRecord p = *PartyStore(o.ho.db(), PartyKind::SystemAccount).load(o.cash);
        p.name = QStringLiteral("CASH IN HAND");
        TRY_DB(PartyStore(o.ho.db(), PartyKind::SystemAccount).save(p, QStringLiteral("SOFTADMIN"), true, QStringLiteral("HOUSER")));
        // The set has to be written again before the second load, as the files still hold the
        // names from before the rename.
        TRY_DB(o.publish());
        TRY_DB(MasterLoad::loadSet(db, plant, o.dir.path()));

        Material stale = *openMaterial;
        stale.name = QStringLiteral("OLD NAME");
        QVERIFY(failureOf([&] { MaterialStore::save(db, stale, o.admin); }).contains(QStringLiteral("changed on another workstation")));
        PartyRecord staleParty = *openParty;
        // This copy is saved without any edit and must still be refused: the version decides, not
        // whether the contents differ.
        QVERIFY(failureOf([&] {
                    PartyStore(db, PartyKind::SystemAccount).save(staleParty, QStringLiteral("SOFTADMIN"), true, QStringLiteral("U"));
                }).contains(QStringLiteral("changed on another workstation")));
        // The division was not changed at the head office, yet its version must rise, because the
        // import wrote the row again.
        QVERIFY(db.scalar(QStringLiteral("SELECT RowVer FROM MstDiv WHERE DivCD = 'PH'")).toInt() > openDivision);
        // The imported values are still in place, so the two refused saves left nothing behind.
        const QVariantMap row = db.row(QStringLiteral("SELECT ItmNM, DivCD FROM MstItem WHERE ItmCD = ?"), {o.inUse});
        QCOMPARE(row.value(QStringLiteral("itmnm")).toString(), QStringLiteral("NEW NAME"));
        QCOMPARE(row.value(QStringLiteral("divcd")).toString(), QStringLiteral("CP"));
        QCOMPARE(PartyStore(db, PartyKind::SystemAccount).load(o.cash)->name, QStringLiteral("CASH IN HAND"));
        // Opened again after the import, it saves.
        Material fresh = *MaterialStore::load(db, o.inUse);
        fresh.name = QStringLiteral("SITE NAME");
        TRY_DB(MaterialStore::save(db, fresh, o.admin));
    }

    // The export checks the set it wrote as the sites would load it: a set a site would refuse, and a
    // text XML cannot carry, stop the upload before it is packed, named by file, row and reason.
    void theUploadRefusesASetNoSiteWouldLoad_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + "/vertical tab")) << b << "tab";
            QTest::newRow(qPrintable(b + "/code")) << b << "code";
        }
    }
    void theUploadRefusesASetNoSiteWouldLoad()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        OwnMasters o(backend);
        QString expected;
        if (fault == u"tab") {
            // As an older build saved it: the store refuses such a text now.
            o.ho.db().exec(QStringLiteral("UPDATE MstAc SET Add1 = ? WHERE Accode = ?"), {QStringLiteral("FLAT 4\v2ND"), o.cash});
            // With all other accounts deleted, the bad one is certain to be row 1, which the
            // expected message names. The item case below does the same.
            o.ho.db().exec(QStringLiteral("DELETE FROM MstAc WHERE Accode <> ?"), {o.cash});
            expected = QStringLiteral("MstAc.xml, row 1: Add1 of Accode %1 holds a character XML cannot carry (U+000B)").arg(o.cash);
        } else {
            o.ho.db().exec(QStringLiteral("DELETE FROM MstItem WHERE ItmCD <> ?"), {o.inUse});
            o.ho.db().exec(QStringLiteral("UPDATE MstItem SET CatCD = 'AB'"));
            expected = QStringLiteral("MstItem.xml, row 1: CatCD \"AB\" is not a number");
        }
        // The upload reports its failure through the outcome and does not throw, so the test reads
        // ok and message. A throwaway key pair supplies the key the call needs.
        const TransferJobs::Outcome out =
            TransferJobs::masterUpload(o.ho.db(), QStringLiteral("HOFF"), Signature::makeKeyPair().secretKey, {}, {});
        QVERIFY(!out.ok);
        QVERIFY2(out.message.startsWith(QStringLiteral("The masters were not exported.")) && out.message.contains(expected),
                 qPrintable(out.message));
    }

    void missingFieldsTakeTheirStatedValues_data() { addBackendRows(); }
    void missingFieldsTakeTheirStatedValues()
    {
        QFETCH(QString, backend);
        Catalogs c(backend);
        const QString path = QDir(c.dir.path()).filePath(QStringLiteral("MstAc.xml"));
        RowsetXml::Rowset rs = RowsetXml::read(path);
        // Blanks both fields in every row of the written file, so the values found after the load
        // can come only from the load's own defaults: -99 for the city and "00" for the state.
        for (auto& row : rs.rows) {
            row[rs.indexOf(QStringLiteral("CityCD"))] = QVariant();
            row[rs.indexOf(QStringLiteral("StateCD"))] = QVariant();
        }
        RowsetXml::write(path, rs);
        MasterLoad::loadFile(c.site.db(), {QStringLiteral("HOFF"), QStringLiteral("HO1"), QStringLiteral("PH")}, path);
        const QVariantMap ac = c.site.db().row(QStringLiteral("SELECT CityCD, StateCD FROM MstAc WHERE Accode = 'SYS0001'"));
        QCOMPARE(ac.value(QStringLiteral("citycd")).toInt(), -99);
        QCOMPARE(ac.value(QStringLiteral("statecd")).toString(), QStringLiteral("00"));
    }

    // A row the load refuses changes nothing, and the head office's check refuses it alike. Loaded
    // values pass the checks the stores make, so that a set loads or is refused alike on both back
    // ends (the embedded one would keep each of the bad values below), named by file, row and column.
    void aBadRowChangesNothing_data()
    {
        // Each row spoils one field of one file and states the reason expected. The reason is
        // matched as a part of the message, so it may stop early, as the MRP one does before the
        // limit itself.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value"); // invalid: the field is missing from the row
        QTest::addColumn<bool>("dropped");   // the field is missing from the file
        QTest::addColumn<QString>("reason");
        for (const QString& b : backends()) {
            const QByteArray p = b.toLatin1() + "/";
            QTest::newRow(p + "required number") << b << "Mstrate.xml" << "MfgCD" << QVariant() << false << "row 1: MfgCD is missing";
            QTest::newRow(p + "link") << b << "MstCity.xml" << "HQCD" << QVariant() << false << "row 1: HQCD is missing";
            // Here the whole column goes, so the fault belongs to the file and the reason names no
            // row.
            QTest::newRow(p + "filter column") << b << "MstItem.xml" << "DivCD" << QVariant() << true
                                               << "the file has no field DivCD";
            QTest::newRow(p + "code too wide") << b << "MstDiv.xml" << "DivCD" << QVariant(QStringLiteral("PHARMA")) << false
                                               << "row 1: DivCD may hold at most 2 characters (6 given)";
            QTest::newRow(p + "name too long") << b << "MstDiv.xml" << "Divnm" << QVariant(QString(100000, u'N')) << false
                                               << "row 1: Divnm may hold at most 25 characters (100000 given)";
            QTest::newRow(p + "no number") << b << "MstCity.xml" << "CityCD" << QVariant(QStringLiteral("X9")) << false
                                           << "row 1: CityCD \"X9\" is not a number";
            QTest::newRow(p + "account code") << b << "MstAc.xml" << "Stockist" << QVariant(QStringLiteral("000012345"))
                                              << false << "row 1: Stockist may hold at most 4 characters (9 given)";
            QTest::newRow(p + "figure") << b << "Mstrate.xml" << "MRP" << QVariant(1e20) << false << "row 1: MRP may be at most";
            // Written in the form the screens show, but February has no 31st, so it must be
            // refused and not rolled over into March.
            QTest::newRow(p + "shown date") << b << "MstItem.xml" << "DAct_Dt" << QVariant(QStringLiteral("31/02/2026"))
                                            << false << "row 1: DAct_Dt \"31/02/2026\" is not a date";
            // A fraction in a whole-number column is not rounded, nor a thousands separator read past.
            QTest::newRow(p + "fraction in a sequence") << b << "MstItem.xml" << "Seq" << QVariant(7.6) << false
                                                        << "row 1: Seq \"7.6\" is not a whole number";
            QTest::newRow(p + "fraction in a code") << b << "MstCity.xml" << "CityCD" << QVariant(1.9) << false
                                                    << "row 1: CityCD \"1.9\" is not a whole number";
            QTest::newRow(p + "fraction in a link") << b << "MstCity.xml" << "HQCD" << QVariant(1.5) << false
                                                    << "row 1: HQCD \"1.5\" is not a whole number";
            QTest::newRow(p + "thousands separator") << b << "MstItem.xml" << "Seq" << QVariant(QStringLiteral("1,000"))
                                                     << false << "row 1: Seq \"1,000\" is not a number";
            QTest::newRow(p + "word in a flag") << b << "MstItem.xml" << "DAct" << QVariant(QStringLiteral("yes")) << false
                                                << "row 1: DAct \"yes\" is not a flag";
        }
    }
    void aBadRowChangesNothing()
    {
        QFETCH(QString, backend);
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, dropped);
        QFETCH(QString, reason);
        Catalogs& c = unchangedCatalogs(backend);
        QTemporaryDir setDir; // this row's copy of the set
        // The shared set must stay as written for the following rows, so the files are copied and
        // the copy is spoiled.
        for (const QString& name : QDir(c.dir.path()).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(c.dir.path()).filePath(name), QDir(setDir.path()).filePath(name)));
        const QString path = QDir(setDir.path()).filePath(file);
        RowsetXml::Rowset rs = RowsetXml::read(path);
        const int f = rs.indexOf(field);
        // The column is removed from the header and from each row at the same index. Taking it
        // from one side alone would shift the later values under the wrong names.
        if (dropped) {
            rs.columns.removeAt(f);
            for (auto& row : rs.rows)
                row.removeAt(f);
        } else {
            // A text such as "X9" or "1,000" has to be written as text, so the column's declared
            // type is changed with it. Otherwise the file would not carry the bad value to the
            // load as it stands.
            if (value.typeId() == QMetaType::QString)
                rs.columns[f].type = RowsetXml::Type::Text;
            // Only the first row is spoiled, which is why the expected reasons say "row 1".
            rs.rows[0][f] = value;
        }
        RowsetXml::write(path, rs);
        // A fault in a row is reported as "MstCity.xml, row 1: ...", and one of the whole file as
        // "MstItem.xml: ...". Both forms are accepted as long as the file name comes first.
        const auto named = [&](const QString& why) {
            return (why.startsWith(file + QStringLiteral(", ")) || why.startsWith(file + QStringLiteral(": "))) && why.contains(reason);
        };
        // The same spoiled set goes through the head office's check and then a site's load, and
        // both must give the same reason.
        const QString checked = failureOf([&] { MasterLoad::checkSet(c.ho.db(), setDir.path()); });
        QVERIFY2(named(checked), qPrintable(checked));
        // These tables are compared row by row, not by count, so a load that replaced rows with an
        // equal number of others would be noticed. The comparison also guards the shared catalogs
        // for the next row.
        const QStringList tables = {"MstDiv", "MstCity", "MstItem", "MstRate", "MstAc", "MSys", "ExtScheme"};
        Db& db = c.site.db();
        const QStringList before = tableRows(db, tables);
        const QString why = failureOf([&] {
            MasterLoad::loadSet(db, {QStringLiteral("PLNT"), QStringLiteral("P01"), QStringLiteral("PH")}, setDir.path());
        });
        QVERIFY2(named(why), qPrintable(why));
        QCOMPARE(tableRows(db, tables), before);
    }

    void extraSchemeFilesAndUnknownNames_data() { addBackendRows(); }
    void extraSchemeFilesAndUnknownNames()
    {
        QFETCH(QString, backend);
        Catalogs c(backend);
        Db& db = c.site.db();
        const QString downloaded = QDir(c.dir.path()).filePath(QStringLiteral("D01_0007.xml"));
        // The copy holds VrNo 5, 6 and 7 under a name that is not one of the set's own file names.
        QVERIFY(QFile::copy(QDir(c.dir.path()).filePath(QStringLiteral("Extscheme.xml")), downloaded));
        const MasterLoad::Site depot{QStringLiteral("DDIS"), QStringLiteral("D01"), QStringLiteral("PH")};
        // Elsewhere than at a DDIS site the file changes nothing.
        MasterLoad::loadFile(db, {QStringLiteral("DDIG"), QStringLiteral("D01"), QStringLiteral("GE")}, downloaded,
                             QStringLiteral("D01_0007.xml"));
        QCOMPARE(columnValues(db, QStringLiteral("SELECT VrNo FROM ExtScheme")), QStringList{"6"});
        MasterLoad::loadFile(db, depot, downloaded, QStringLiteral("D01_0007.xml"));
        QCOMPARE(columnValues(db, QStringLiteral("SELECT VrNo FROM ExtScheme")), (QStringList{"6", "7"}));
        // Loaded again: nothing above the highest any more.
        MasterLoad::loadFile(db, depot, downloaded, QStringLiteral("D01_0007.xml"));
        QCOMPARE(columnValues(db, QStringLiteral("SELECT VrNo FROM ExtScheme")), (QStringList{"6", "7"}));
        // The same file without the name as last argument must be refused, even though its path
        // ends in that very name. The argument, not the path, is what lets it load as an extra
        // scheme file.
        QVERIFY_EXCEPTION_THROWN(MasterLoad::loadFile(db, depot, downloaded), DbError);
    }

    void aHandWrittenFileLoads_data() { addBackendRows(); }
    void aHandWrittenFileLoads()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend, QStringLiteral("tmlh"));
        CatalogSchema::build(cat.db());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ProdTypD.xml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file differs from a written one on purpose: single quotes, column names in other
        // letter case, a column the table lacks, and a second row without that column. The
        // apostrophe in the first code is escaped and must load as T'1.
        f.write(R"(<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'
	xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'
	xmlns:rs='urn:schemas-microsoft-com:rowset'
	xmlns:z='#RowsetSchema'>
<s:Schema id='RowsetSchema'>
	<s:ElementType name='row' content='eltOnly'>
		<s:AttributeType name='typcd' rs:number='1'><s:datatype dt:type='string' dt:maxLength='10'/></s:AttributeType>
		<s:AttributeType name='DIVCD' rs:number='2'><s:datatype dt:type='string' dt:maxLength='2'/></s:AttributeType>
		<s:AttributeType name='Retper' rs:number='3'><s:datatype dt:type='number' rs:dbtype='numeric' rs:precision='18' rs:scale='2'/></s:AttributeType>
		<s:AttributeType name='Stoper' rs:number='4'><s:datatype dt:type='number' rs:dbtype='numeric' rs:precision='18' rs:scale='2'/></s:AttributeType>
		<s:AttributeType name='Deaper' rs:number='5'><s:datatype dt:type='number' rs:dbtype='numeric' rs:precision='18' rs:scale='2'/></s:AttributeType>
		<s:AttributeType name='Extra' rs:number='6'><s:datatype dt:type='string'/></s:AttributeType>
		<s:extends type='rs:rowbase'/>
	</s:ElementType>
</s:Schema>
<rs:data>
	<z:row typcd='T&apos;1' DIVCD='PH' Retper='12.5' Stoper='10' Deaper='7.25' Extra='ignored'/>
	<z:row typcd='T2' DIVCD='GE' Retper='0' Stoper='0' Deaper='0'/>
</rs:data>
</xml>
)");
        f.close();
        MasterLoad::loadFile(cat.db(), {QStringLiteral("DDIS"), QStringLiteral("D01"), QStringLiteral("PH")}, path);
        const QVariantMap r = cat.db().row(QStringLiteral("SELECT Retper, Stoper, Deaper FROM ProdTypD WHERE Typcd = ?"),
                                           {QStringLiteral("T'1")});
        QCOMPARE(r.value(QStringLiteral("retper")).toDouble(), 12.5);
        QCOMPARE(r.value(QStringLiteral("deaper")).toDouble(), 7.25);
        // Both rows are expected although the site's division is PH and one row is GE's, so this
        // table is not filtered by division.
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ProdTypD")).toInt(), 2);

        // "1,000" in a number column is no number: refused by file, row and column, nothing changed.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        f.close();
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The search text matches the second row alone, since the first has Stoper='10', so the
        // error must name row 2. The replacement is done on a copy because it changes the array in
        // place.
        f.write(QByteArray(text).replace("Stoper='0'", "Stoper='1,000'"));
        f.close();
        const QString why = failureOf([&] {
            MasterLoad::loadFile(cat.db(), {QStringLiteral("DDIS"), QStringLiteral("D01"), QStringLiteral("PH")}, path);
        });
        QVERIFY2(why.startsWith(QStringLiteral("ProdTypD.xml")) && why.contains(QStringLiteral("row 2"))
                     && why.contains(QStringLiteral("Stoper")) && why.contains(QStringLiteral("1,000")),
                 qPrintable(why));
        // T2 still has the 0 from the first load, so the refused file left the earlier rows as
        // they were.
        QCOMPARE(cat.db().scalar(QStringLiteral("SELECT Stoper FROM ProdTypD WHERE Typcd = 'T2'")).toDouble(), 0.0);
    }
};

// No window system is needed, so the guiless main is used. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMasterLoad)
#include "tst_master_load.moc"
