// The folder wizard: its buttons at a site and at the head office, a folder short of one file
// refused, the folder's own loading rules at a plant (accounts of three types left out, a rate's
// dates from its month texts), and an export that the import takes back.
#include "FtpServer.h"
#include "HeldChild.h"
#include "RestartingServer.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Waiting.h"
#include "catalog/FirmRegistry.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/LockFile.h"
#include "platform/TransferNames.h"
#include "platform/RowsetXml.h"
#include "platform/Settings.h"
#include "platform/Signature.h"
#include "transfer/ExpImp.h"
#include "transfer/MasterLoad.h"
#include "transfer/TransferJobs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarex;
using namespace tarex::test;

namespace {
// The firm of the head office and its sites: every signed file names it.
const QString kFirm = QStringLiteral("TAREX CHEMICALS");
// What a load of the set writes, compared before and after.
const QStringList kLoaded = {"MstDiv", "MstItem", "MstAc", "MstRate", "MstSetLoad"};
// An import run in a child process of this test and killed there: "<catalog>|<folder>".
constexpr const char* kChildImport = "TAREX_CHILD_IMPORT";

void seedHeadOffice(Db& db)
{
    db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')"));
    db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD, KOP, CatCD, TypCD, GrpCD, ClassCD, PrdGrpCD, Box, Unit, Qty, CW, BW) "
                           "VALUES ('PH001', 'TABLET', 'PH', 'I', 1, 1, 1, 1, 1, 1, 1, 1, 0, 0), "
                           "('PH002', 'SYRUP', 'PH', 'I', 1, 1, 1, 1, 1, 1, 1, 1, 0, 0)"));
    db.exec(QStringLiteral("INSERT INTO MstRate (ItmCD, Batch, MRP, Exp, Expiry, Mfg, MfgDt, MfgCD) VALUES "
                           "('PH001', 'B1', 12.5, '03/2027', ?, '01/2025', ?, 7), ('PH002', 'B2', 8, '06/2026', ?, NULL, NULL, 7)"),
            {QDate(2027, 3, 31), QDate(2025, 1, 31), QDate(2026, 6, 30)});
    const char* accounts[][2] = {{"SYS", "SYAC"}, {"D01", "DDIS"}, {"H01", "DDHO"}, {"R01", "DIRS"}, {"T01", "DDST"}, {"S01", "DPUR"}};
    for (const auto& a : accounts)
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Consignee, Stockist, Type, Name) VALUES (?, ?, '0001', ?, 'A')"),
                {QString::fromLatin1(a[0]) + QStringLiteral("0001"), QString::fromLatin1(a[0]), QString::fromLatin1(a[1])});
    db.exec(QStringLiteral("INSERT INTO MSys (FSrNo, edt_pass) VALUES (1, 'HOPASS')"));
}

// The head office's keys; every workstation of the tests verifies with the public one.
const Signature::KeyPair& keys()
{
    static const Signature::KeyPair k = Signature::makeKeyPair();
    return k;
}

const MenuItemDef* menuItem(const QList<MenuItemDef>& items, const QString& caption)
{
    for (const MenuItemDef& d : items) {
        if (d.caption == caption)
            return &d;
        if (const MenuItemDef* c = menuItem(d.children, caption))
            return c;
    }
    return nullptr;
}
} // namespace

class TstFolderImport : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;
    std::unique_ptr<ScratchCatalog> ho;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<RestartingServer> m_restarting; // for the tests that restart the server
    CatalogTemplates templates;                     // an empty catalog of this build's schema on each server
    std::optional<OwnServer> m_own;

    // The name of a catalog of this build's schema, empty, on the back end's server, for the rows'
    // catalogs to be copies of.
    QString emptyCatalog(const QString& backend)
    {
        const ServerSpec server = serverFor(backend);
        return templates.get(server, QStringLiteral("schema"), [&server](const QString& name) { CatalogSchema::createCatalog(server, name); });
    }

    void logIn(const QString& backend, const QString& type)
    {
        firm = std::make_unique<RegisteredFirm>(backend, type, QStringLiteral("2024-2025"), emptyCatalog(backend));
        session().catalogDb = firm->openCatalog();
        logInUser(QStringLiteral("OFFICE"), kLevelAdmin); // the transfer windows' jobs are a logged-in user's
        session().firm.siteType = type;
        session().firm.siteCode = QStringLiteral("P01");
        session().firm.divCd = QStringLiteral("PH");
        session().firm.firmName = kFirm;
        Settings::setValue(QString::fromLatin1(Signature::kPublicKeySetting), keys().publicKey);
        Settings::setValue(QString::fromLatin1(Signature::kSecretKeySetting), type == u"HOFF" ? keys().secretKey : QString());
    }
    // The set signed as the head office exports it, at `stamp` (now when none is given).
    void sign(const QString& set, QString stamp = {}, const QString& key = {})
    {
        if (stamp.isEmpty())
            stamp = TransferJobs::exportStamp(QDateTime::currentDateTimeUtc());
        TransferJobs::signSet(set, stamp, key.isEmpty() ? keys().secretKey : key, kFirm);
    }
    // The head office's catalog with its masters.
    void makeHeadOffice(const QString& backend)
    {
        ho = std::make_unique<ScratchCatalog>(backend, QStringLiteral("tfiho"), emptyCatalog(backend));
        seedHeadOffice(ho->db());
    }
    // The head office's set in the test's folder, as its export writes it (MasterLoad::writeSet from
    // the seeded masters). The masters and so the files are the same in every row: they are written
    // once a back end and server, from a head office catalog made for that alone, and copied into
    // each row's folder, where the row signs, swaps or changes them.
    std::map<QString, std::unique_ptr<QTemporaryDir>> m_writtenSets;
    QString headOfficeSet(const QString& backend)
    {
        std::unique_ptr<QTemporaryDir>& written = m_writtenSets[backend + QLatin1Char('@') + serverFor(backend).display()];
        if (!written) {
            auto dir = std::make_unique<QTemporaryDir>();
            ScratchCatalog office(backend, QStringLiteral("tfiho"), emptyCatalog(backend));
            seedHeadOffice(office.db());
            MasterLoad::writeSet(office.db(), dir->path());
            written = std::move(dir);
        }
        const QDir from(written->path()), to(folder->path());
        for (const QString& f : from.entryList(QDir::Files))
            if (!QFile::copy(from.filePath(f), to.filePath(f)))
                throw std::runtime_error("the head office's set could not be copied into the row's folder");
        return folder->path();
    }
    Db& catalog() { return session().catalogConn(); }

    // An import of `set` into the logged-in catalog in a child process (childImport): killed as it
    // loads its first file, or, with `held` named, held at each of `places` (";" between them).
    void startImport(QProcess& child, const QString& backend, const QString& set, const QString& places = {}, const QString& held = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildImport), QStringList{backend, firm->catalog, set, places, held}.join(QLatin1Char('|')));
        env.insert(QStringLiteral("TAREX_CHILD_HOME"), home.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childImport")});
    }

    // The server of the test's own (one for the tests that restart it), the "postgres" back end until
    // the test ends, holding the head office's set, exported and signed in `set`, and the site's
    // catalog, logged in; null when it did not start.
    RestartingServer* onOwnServer(QString* set)
    {
        if (!m_restarting)
            m_restarting = std::make_unique<RestartingServer>();
        if (!m_restarting->started())
            return nullptr;
        m_own.emplace(*m_restarting);
        *set = headOfficeSet(QStringLiteral("postgres"));
        sign(*set);
        logIn(QStringLiteral("postgres"), QStringLiteral("PLNT"));
        return m_restarting.get();
    }

    ExpImp* openOn(const QString& path)
    {
        auto* w = new ExpImp;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setVolumes({path});
        w->show();
        return w;
    }

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
    }
    void init()
    {
        Msg::clearShown();
        folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        closeAllWindows();
        session().catalogDb.reset();
        ho.reset();
        firm.reset();
        folder.reset();
        m_own.reset();
    }

    // At a site "&Import" stands alone where "&Export" would; at the head office both stand, and
    // the menu item leaves "&Export" off. The folder list opens folders and chooses entries.
    void buttonsAndFolders()
    {
        logIn(QStringLiteral("sqlite"), QStringLiteral("PLNT"));
        QDir(folder->path()).mkpath(QStringLiteral("Disk/Masters"));
        ExpImp* site = openOn(folder->path());
        QVERIFY(site->CmdExport->isHidden());
        QVERIFY(!site->CmdImport->isHidden());
        const int left = site->CmdImport->x();
        QCOMPARE(site->TxtFName->text(), QDir::toNativeSeparators(folder->path()));
        QCOMPARE(site->MyFold->count(), 1);
        site->MyFold->setCurrentRow(0);
        QCOMPARE(site->TxtFName->text(), QDir::toNativeSeparators(folder->path() + QStringLiteral("/Disk/")));
        site->MyFold->setFocus();
        QTest::keyClick(site->MyFold, Qt::Key_Return);
        QCOMPARE(site->folder(), QDir(folder->path()).filePath(QStringLiteral("Disk")));
        QCOMPARE(site->MyFold->item(0)->text(), QStringLiteral(".."));
        site->close();

        session().firm.siteType = QStringLiteral("HOFF");
        ExpImp* office = openOn(folder->path());
        const MenuItemDef* item = menuItem(mainMenu(), QStringLiteral("Import"));
        QVERIFY(item && item->prepare);
        item->prepare(office);
        QVERIFY(!office->CmdExport->isHidden() && !office->CmdExport->isEnabled());
        QVERIFY(office->CmdImport->isEnabled());
        QCOMPARE(office->CmdExport->x(), left);
        QVERIFY(office->CmdImport->x() > left);
        office->exportSet(); // off: nothing happens
        QVERIFY(Msg::shown().isEmpty());
        QVERIFY(!QDir(QDir(folder->path()).filePath(QStringLiteral("Export"))).exists());
    }

    // A folder short of one file is refused before anything changes, and the window stays open.
    void twentySevenFilesAreRefused_data() { addBackendRows(); }
    void twentySevenFilesAreRefused()
    {
        QFETCH(QString, backend);
        const QString set = headOfficeSet(backend);
        QVERIFY(QFile::remove(QDir(set).filePath(QStringLiteral("ProdClassM.xml"))));
        logIn(backend, QStringLiteral("PLNT"));
        catalog().exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM) VALUES ('OWN01', 'OWN')"));
        const QStringList tables = {"MstItem", "MstAc", "MstDiv", "MstRate", "MSys"};
        const QStringList before = tableRows(catalog(), tables);
        ExpImp* w = openOn(set);
        w->importSet();
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().first().icon, Msg::Icon::Warning);
        QCOMPARE(Msg::lastText(), QStringLiteral("File not Found!...\nProdClassM.xml"));
        QCOMPARE(tableRows(catalog(), tables), before);
        QVERIFY(w->isVisible() && w->CmdImport->isEnabled() && w->CmdClose->isEnabled());
    }

    // From a folder a plant takes no account of the types DDHO, DIRS and DDST; a rate's dates follow
    // its month texts, and a rate without a manufacturing month loads as online ("01/1901").
    void aPlantsFolderRules_data() { addBackendRows(); }
    void aPlantsFolderRules()
    {
        QFETCH(QString, backend);
        const QString set = headOfficeSet(backend);
        const QString rates = QDir(set).filePath(QStringLiteral("Mstrate.xml"));
        RowsetXml::Rowset rs = RowsetXml::read(rates);
        for (auto& row : rs.rows)
            if (row.at(rs.indexOf(QStringLiteral("ItmCD"))).toString() == u"PH002")
                row[rs.indexOf(QStringLiteral("Mfg"))] = QVariant();
        RowsetXml::write(rates, rs);
        TRY_DB(sign(set));
        logIn(backend, QStringLiteral("PLNT"));
        ExpImp* w = openOn(set);
        QPointer<ExpImp> alive(w);
        w->importSet();
        QCOMPARE(Msg::lastText(), QStringLiteral("Importing Completed..."));
        QVERIFY(!alive || !alive->isVisible());
        QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT Accode FROM MstAc")),
                 (QStringList{"D010001", "S010001", "SYS0001"}));
        const QVariantMap dated = catalog().row(QStringLiteral("SELECT Expiry, MfgDt FROM MstRate WHERE ItmCD = 'PH001'"));
        QCOMPARE(dated.value(QStringLiteral("expiry")).toDate(), QDate(2027, 3, 1));
        QCOMPARE(dated.value(QStringLiteral("mfgdt")).toDate(), QDate(2025, 1, 1));
        const QVariantMap undated = catalog().row(QStringLiteral("SELECT Exp, Expiry, Mfg, MfgDt FROM MstRate WHERE ItmCD = 'PH002'"));
        QCOMPARE(undated.value(QStringLiteral("mfg")).toString(), QStringLiteral("01/1901"));
        QCOMPARE(undated.value(QStringLiteral("mfgdt")).toDate(), QDate(1901, 1, 1));
        QCOMPARE(undated.value(QStringLiteral("expiry")).toDate(), QDate(2026, 6, 1));

        // The same set online keeps every account and the head office's own dates.
        logIn(backend, QStringLiteral("PLNT"));
        TRY_DB(MasterLoad::loadSet(catalog(), TransferJobs::loggedInSite(), set));
        QCOMPARE(catalog().scalar(QStringLiteral("SELECT COUNT(*) FROM MstAc")).toInt(), 6);
        QCOMPARE(catalog().scalar(QStringLiteral("SELECT Expiry FROM MstRate WHERE ItmCD = 'PH001'")).toDate(), QDate(2027, 3, 31));
    }

    // The export behind the head office's disabled button, enabled here: the set into
    // "<folder>/Export", its archive beside it, the summary; the set loads back at a site.
    void exportThenImport_data() { addBackendRows(); }
    void exportThenImport()
    {
        QFETCH(QString, backend);
        makeHeadOffice(backend);
        logIn(backend, QStringLiteral("HOFF"));
        session().catalogDb = Db::openCatalog(ho->server(), ho->name());
        const QString exportDir = QDir(folder->path()).filePath(QStringLiteral("Export"));
        QDir().mkpath(exportDir);
        writeBytes(QDir(exportDir).filePath(QStringLiteral("Stale.xml")), "old"); // an earlier export goes first

        ExpImp* w = openOn(folder->path());
        w->CmdExport->setEnabled(true);
        w->exportSet();
        const QString summary = Msg::lastText();
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Information);
        QVERIFY2(summary.startsWith(QStringLiteral("Export of MstDiv Complete.\nExport of MstReg Complete.\n")), qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral("\nExport of Extra Scheme Complete.\nExport of System file complete.\n")));
        QVERIFY(summary.endsWith(QStringLiteral("\n\nExport on Drive/Folder ") + QDir::toNativeSeparators(exportDir)));
        QCOMPARE(QDir(exportDir).entryList(QDir::Files).size(), 56); // each file with its signature
        QStringList held;
        TRY_DB(held = Archive::entries(QDir(folder->path()).filePath(QStringLiteral("Export.zip"))));
        QCOMPARE(held.size(), 56);

        logIn(backend, QStringLiteral("DDIS"));
        session().firm.siteCode = QStringLiteral("D01");
        ExpImp* site = openOn(exportDir);
        site->importSet();
        QCOMPARE(Msg::lastText(), QStringLiteral("Importing Completed..."));
        QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT ItmCD FROM MstItem")), (QStringList{"PH001", "PH002"}));
        QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT Accode FROM MstAc")), (QStringList{"D010001", "SYS0001"}));
        QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT Accode FROM AcOpenAmt")), (QStringList{"D010001", "SYS0001"}));
    }

    // The set's time of export is the server's clock in UTC, whatever the zones of the workstation
    // and the server: sets exported from workstations in different zones compare by when they were made.
    void theTimeOfExportIsTheServersClockInUtc_data() { addBackendRows(); }
    void theTimeOfExportIsTheServersClockInUtc()
    {
        QFETCH(QString, backend);
        makeHeadOffice(backend);
        if (backend == u"postgres") {
            TRY_DB(ho->db().exec(QStringLiteral("ALTER DATABASE %1 SET timezone TO 'Asia/Kolkata'").arg(ho->name())));
            TRY_DB(ho->reopen());
        }
        logIn(backend, QStringLiteral("HOFF"));
        const ProgramZone zone("America/New_York");
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        TransferJobs::Outcome out;
        TRY_DB(out = TransferJobs::exportToFolder(ho->db(), folder->path(), keys().secretKey, {}));
        QVERIFY2(out.ok, qPrintable(out.message));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        const QString set = QDir(folder->path()).filePath(QStringLiteral("Export"));
        Signature::Manifest m;
        QCOMPARE(Signature::refusal(QDir(set).filePath(QStringLiteral("MstDiv.xml")), QStringLiteral("MstDiv.xml"),
                                    QDir(set).filePath(QStringLiteral("MstDiv.xml.sig")), keys().publicKey, &m),
                 QString());
        const QDateTime stamped = TransferJobs::exportStampTime(m.version);
        QVERIFY2(stamped >= before.addSecs(-2) && stamped <= after.addSecs(2),
                 qPrintable(m.version + QStringLiteral(" against ") + before.toString(Qt::ISODate)));
    }

    // Only the head office's newest set loads from a folder: files without signatures, signed with
    // another key, changed after they were signed, of two exports, and an older set after a newer
    // one are each refused, named, the catalog as it was and the window open.
    void onlyTheHeadOfficesNewestSetLoads_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        for (const QString& b : backends()) {
            const QByteArray p = b.toLatin1() + "/";
            QTest::newRow(p + "unsigned") << b << "unsigned" << "MstDiv.xml is not signed: its signature MstDiv.xml.sig is missing.";
            QTest::newRow(p + "another key") << b << "another key"
                                             << "MstDiv.xml is refused: its signature MstDiv.xml.sig was not made with the head office's key.";
            QTest::newRow(p + "changed") << b << "changed" << "MstItem.xml is refused: it holds";
            QTest::newRow(p + "two exports") << b << "two exports"
                                             << "MstItem.xml is refused: it was signed with another export of the set (20260601000000)";
            QTest::newRow(p + "older") << b << "older" << "is refused: it holds the master set exported on 01/05/2026 00:00:00 UTC, "
                                                          "older than the set this site loaded last (exported on 01/06/2026 00:00:00 UTC)";
        }
    }
    void onlyTheHeadOfficesNewestSetLoads()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QString set = headOfficeSet(backend);
        logIn(backend, QStringLiteral("PLNT"));
        catalog().exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM) VALUES ('OWN01', 'OWN')"));
        if (fault == u"older") {
            TRY_DB(sign(set, QStringLiteral("20260601000000")));
            ExpImp* w = openOn(set);
            w->importSet();
            QCOMPARE(Msg::lastText(), QStringLiteral("Importing Completed..."));
            TRY_DB(sign(set, QStringLiteral("20260501000000")));
        } else if (fault == u"unsigned") {
            for (const QString& sig : QDir(set).entryList({QStringLiteral("*.sig")}, QDir::Files))
                QVERIFY(QFile::remove(QDir(set).filePath(sig)));
        } else if (fault == u"another key") {
            TRY_DB(sign(set, {}, Signature::makeKeyPair().secretKey));
        } else if (fault == u"changed") {
            TRY_DB(sign(set));
            const QString items = QDir(set).filePath(QStringLiteral("MstItem.xml"));
            RowsetXml::Rowset rs = RowsetXml::read(items);
            rs.rows[0][rs.indexOf(QStringLiteral("ItmNM"))] = QStringLiteral("CHANGED");
            RowsetXml::write(items, rs);
        } else {
            TRY_DB(sign(set, QStringLiteral("20260501000000")));
            const QString items = QDir(set).filePath(QStringLiteral("MstItem.xml"));
            TRY_DB(Signature::signFile(items, QStringLiteral("MstItem.xml"), QStringLiteral("20260601000000"),
                                       Signature::fileName(items), keys().secretKey, kFirm));
        }
        Msg::clearShown();
        const QStringList tables = {"MstItem", "MstAc", "MstDiv", "MstRate", "MSys", "MstSetLoad"};
        const QStringList before = tableRows(catalog(), tables);
        ExpImp* w = openOn(set);
        w->importSet();
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().first().icon, Msg::Icon::Critical);
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("The masters were not imported; nothing was changed.\n"))
                     && Msg::lastText().contains(reason),
                 qPrintable(Msg::lastText()));
        QCOMPARE(tableRows(catalog(), tables), before);
        QVERIFY(w->isVisible() && w->CmdImport->isEnabled() && w->CmdClose->isEnabled());
    }

    // Hostile sets, each taken online (the loopback account) and from a folder: the set's region file
    // swapped for unsigned rows once the set is checked and loading, a set stamped two days ahead of the
    // site's clock, a set signed for another firm, a set older than one another catalog of the firm
    // loaded here, and an older set started while a newer one loads. Each is refused naming the set
    // and the reason; the catalog is compared before and after. The swap: online, the file the job
    // unpacked and checked in TRXImp is rewritten and the load is refused, naming it; from a folder,
    // the folder's file is rewritten after the job copied it, and the copy's checked rows load.
    void aHostileSetChangesNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        for (const QString& b : backends())
            for (const QString& route : {QStringLiteral("online"), QStringLiteral("folder")}) {
                const QByteArray p = (b + QLatin1Char('/') + route + QLatin1Char('/')).toLatin1();
                QTest::newRow(p + "swapped") << b << route << "swapped"
                                             << (route == u"online" ? "MstReg.xml: it changed after its check" : "");
                QTest::newRow(p + "future") << b << route << "future" << "more than a day ahead of this site's clock";
                QTest::newRow(p + "another firm") << b << route << "another firm"
                                                  << "was made for the firm \"OTHER FIRM\", not for this site's firm \"TAREX CHEMICALS\"";
                if (route == u"folder") // one route is enough: both check a file's firm in one place
                    QTest::newRow(p + "signed for no firm") << b << route << "no firm"
                                                            << "was made for the firm (no firm), not for this site's firm (no firm)";
                QTest::newRow(p + "older than another catalog's") << b << route << "older elsewhere"
                                                                  << "older than the set a catalog of this firm loaded last on this workstation";
                QTest::newRow(p + "two at once") << b << route << "two at once"
                                                 << "another load of the master set into this catalog is running";
            }
    }
    void aHostileSetChangesNothing()
    {
        QFETCH(QString, backend);
        QFETCH(QString, route);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        FtpServer server;
        const QString password = QStringLiteral("Ho-Sh4re-7");
        if (route == u"online") {
            server.addUser(QStringLiteral("ho"), password);
            QVERIFY2(server.start(), qPrintable(server.error()));
        }
        const QString firmName = QStringLiteral("TAREX CHEMICALS");
        const QString set = headOfficeSet(backend);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The set signed as the head office signs it, for the firm, and for the online route packed
        // onto the account with the archive's own signature.
        const auto publish = [&](const QDateTime& at, const QString& forFirm) {
            const QString stamp = TransferJobs::exportStamp(at);
            TransferJobs::signSet(set, stamp, keys().secretKey, forFirm);
            if (route != u"online")
                return;
            QStringList files;
            for (const QString& f : QDir(set).entryList(QDir::Files))
                files.append(QDir(set).filePath(f));
            const QString archive = QDir(server.root()).filePath(TransferNames::masterArchive());
            Archive::write(archive, files);
            Signature::signFile(archive, TransferNames::masterArchive(), stamp, Signature::fileName(archive), keys().secretKey,
                                forFirm);
        };
        const auto logInSite = [&] {
            logIn(backend, QStringLiteral("PLNT"));
            session().firm.firmName = firmName;
            session().firm.srNo = 1;
            if (route == u"online")
                server.account(QStringLiteral("ho"), password).save();
        };
        const auto load = [&](Db& db, const TransferJobs::Status& status = {}) {
            const MasterLoad::Site site = TransferJobs::loggedInSite();
            return route == u"online" ? TransferJobs::masterDownload(db, site, FtpAccount::load(), -1, status)
                                      : TransferJobs::importFromFolder(db, site, set, -1, status);
        };
        logInSite();
        const QStringList tables = {"MstItem", "MstAc", "MstDiv", "MstReg", "MstRate", "MSys", "MstSetLoad"};
        TransferJobs::Status status;
        bool swapped = false;
        if (fault == u"older elsewhere") {
            TRY_DB(publish(now, firmName));
            QCOMPARE(load(catalog()).message, QStringLiteral("Importing Completed..."));
            // A new catalog of the firm (as "Create New Database" makes it) in place of the first.
            session().catalogDb.reset();
            ho.reset();
            ho = std::make_unique<ScratchCatalog>(backend, QStringLiteral("tfinew"), emptyCatalog(backend));
            session().catalogDb = Db::openCatalog(ho->server(), ho->name());
            TRY_DB(publish(now.addSecs(-3600), firmName));
        } else if (fault == u"future") {
            TRY_DB(publish(now.addDays(2), firmName));
        } else if (fault == u"another firm") {
            TRY_DB(publish(now, QStringLiteral("OTHER FIRM")));
        } else if (fault == u"no firm") {
            // Signed before firms were bound, taken by a firm registered without a name.
            TRY_DB(publish(now, QString()));
            session().firm.firmName.clear();
        } else if (fault == u"swapped") {
            TRY_DB(publish(now, firmName));
            // Once the set is checked and loading, its region file (online: the one unpacked and
            // checked in TRXImp) is replaced by unsigned rows.
            status.rows.caption = [&](const QString& caption) {
                if (caption != u"Importing Division")
                    return;
                RowsetXml::Rowset rs;
                rs.columns = {RowsetXml::Column{QStringLiteral("RegionCD")}, RowsetXml::Column{QStringLiteral("Regionnm")}};
                rs.rows = {{QStringLiteral("99"), QStringLiteral("SWAPPED")}};
                const QString from = route == u"online"
                                         ? DataFolder::path(TransferNames::folderName(TransferNames::Folder::Imp))
                                         : set;
                QVERIFY(QFileInfo::exists(QDir(from).filePath(QStringLiteral("MstReg.xml"))));
                RowsetXml::write(QDir(from).filePath(QStringLiteral("MstReg.xml")), rs);
                swapped = true;
            };
        }
        const QStringList before = tableRows(catalog(), tables);

        if (fault == u"two at once") {
            // A newer set loads; while it holds the catalog, an older one is started on a connection
            // of its own and is refused at once, saying that a load is running (not waiting out a
            // save's wait to fail as a busy save).
            const QString newer = QDir(folder->path()).filePath(QStringLiteral("newer"));
            TRY_DB(publish(now, firmName));
            QDir().mkpath(newer);
            for (const QString& f : QDir(set).entryList(QDir::Files))
                QFile::copy(QDir(set).filePath(f), QDir(newer).filePath(f));
            const QString olderSet = QDir(folder->path()).filePath(QStringLiteral("older"));
            QDir().mkpath(olderSet);
            for (const QString& f : QDir(set).entryList(QDir::Files))
                QFile::copy(QDir(set).filePath(f), QDir(olderSet).filePath(f));
            TRY_DB(TransferJobs::signSet(olderSet, TransferJobs::exportStamp(now.addSecs(-3600)), keys().secretKey, firmName));
            if (route == u"online") // the account holds the newer set
                TRY_DB(publish(now, firmName));
            TransferJobs::Outcome second;
            std::thread other;
            QSemaphore secondEnded;
            const MasterLoad::Site site = TransferJobs::loggedInSite();
            const ServerSpec where = firm->server;
            const QString name = firm->catalog;
            status.rows.caption = [&](const QString& caption) {
                if (caption != u"Importing Division" || other.joinable())
                    return;
                other = std::thread([&] {
                    try {
                        auto db = Db::openCatalog(where, name);
                        second = TransferJobs::importFromFolder(*db, site, olderSet, -1, {});
                    } catch (...) {
                        second = {false, exceptionMessage()};
                    }
                    secondEnded.release();
                });
                // The newer load goes on once the older one has ended (refused at once at the catalog's
                // lock), or after a minute, when the older one would be waiting for the lock.
                secondEnded.tryAcquire(1, 60000);
            };
            const TransferJobs::Outcome first = load(catalog(), status);
            if (other.joinable())
                other.join();
            QVERIFY2(first.ok, qPrintable(first.message));
            QVERIFY2(!second.ok && second.message.contains(reason) && !second.message.contains(QStringLiteral("duplicate")),
                     qPrintable(second.message));
            QVERIFY(second.message.contains(QDir::toNativeSeparators(olderSet)));
            QCOMPARE(catalog().scalar(QStringLiteral("SELECT ExportStamp FROM MstSetLoad")).toString(), TransferJobs::exportStamp(now));
            return;
        }

        const TransferJobs::Outcome out = load(catalog(), status);
        if (fault == u"swapped")
            QVERIFY(swapped);
        if (fault == u"swapped" && route == u"folder") {
            QVERIFY2(out.ok, qPrintable(out.message));
            QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT Regionnm FROM MstReg")), QStringList());
            QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT ItmCD FROM MstItem")), (QStringList{"PH001", "PH002"}));
            return;
        }
        QVERIFY(!out.ok);
        QVERIFY2(out.message.startsWith(QStringLiteral("The masters were not imported; nothing was changed.\n"))
                     && out.message.contains(reason),
                 qPrintable(out.message));
        QVERIFY(route == u"online" ? out.message.contains(TransferNames::masterArchive()) || fault == u"swapped"
                                   : out.message.contains(QDir::toNativeSeparators(set)) || out.message.contains(QStringLiteral(".xml")));
        QCOMPARE(tableRows(catalog(), tables), before);
    }

    // The child's side of the tests that run an import in a child process: killed as it loads its
    // first file, or held at the places named, its outcome then written beside the file it holds by.
    void childImport()
    {
        const QStringList job = qEnvironmentVariable(kChildImport).split(QLatin1Char('|'));
        if (job.size() != 5)
            QSKIP("the child process of aKilledImportsCopyIsCleared and aSecondLoadAfterARestart");
        qputenv("TAREX_HOME", qgetenv("TAREX_CHILD_HOME"));
        const QString places = job.at(3).isEmpty() ? QStringLiteral("Importing") : job.at(3), held = job.at(4);
        auto db = Db::openCatalog(serverFor(job.at(0)), job.at(1));
        TransferJobs::Status status;
        status.rows.caption = [&](const QString& caption) { stopAt(caption, places, held); };
        status.filesCaption = status.rows.caption;
        const TransferJobs::Outcome out = TransferJobs::importFromFolder(
            *db, {QStringLiteral("PLNT"), QStringLiteral("P01"), QStringLiteral("PH"), kFirm}, job.at(2), -1, status);
        QVERIFY(!held.isEmpty());
        writeBytes(held + QStringLiteral(".outcome"), (out.ok ? "ok\n" : "failed\n") + out.message.toUtf8());
    }

    // The firm a signed file names must be the site's: names compared in Unicode's composed form,
    // blanks evened out and letter case aside; a file that names no firm is refused whatever the
    // site's firm is called (an empty name included).
    void theFirmsNameBindsAFile_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("firm");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the same") << "TAREX CHEMICALS" << "TAREX CHEMICALS" << false;
        QTest::newRow("blanks and letter case") << " tarex  chemicals " << "TAREX CHEMICALS" << false;
        QTest::newRow("composed and decomposed") << QStringLiteral("CAF\u00C9") << QStringLiteral("CAFE\u0301") << false;
        QTest::newRow("another firm") << "OTHER FIRM" << "TAREX CHEMICALS" << true;
        QTest::newRow("none at a named site") << "" << "TAREX CHEMICALS" << true;
        QTest::newRow("none at a site without a name") << "" << "" << true;
    }
    void theFirmsNameBindsAFile()
    {
        QFETCH(QString, subject);
        QFETCH(QString, firm);
        QFETCH(bool, refused);
        const QString why = TransferJobs::subjectRefusal(QStringLiteral("MstDiv.xml"), subject, firm);
        QVERIFY2(why.isEmpty() != refused, qPrintable(why));
        QCOMPARE(TransferJobs::firmSubject(QStringLiteral("CAFE\u0301")), QStringLiteral("CAF\u00C9"));
    }

    // Only plain files are read from a set's folder: a set file that is a pipe, or a link to one, is
    // refused by name at once (opening it to read would wait for a writer for good), nothing loaded.
    // A writer comes after three seconds, so that an import that waits for one ends all the same.
    void aPipeInTheFolderIsRefused_data()
    {
        QTest::addColumn<bool>("viaLink");
        QTest::newRow("a pipe") << false;
        QTest::newRow("a link to a pipe") << true;
    }
    void aPipeInTheFolderIsRefused()
    {
        QFETCH(bool, viaLink);
        const QString set = headOfficeSet(QStringLiteral("sqlite"));
        TRY_DB(sign(set));
        logIn(QStringLiteral("sqlite"), QStringLiteral("PLNT"));
        const QString div = QDir(set).filePath(QStringLiteral("MstDiv.xml"));
        QVERIFY(QFile::remove(div));
        QTemporaryDir elsewhere;
        const QString pipe = viaLink ? elsewhere.filePath(QStringLiteral("pipe")) : div;
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        if (viaLink)
            QVERIFY(QFile::link(pipe, div));
        std::atomic_bool ended = false;
        std::thread writer([&] {
            QElapsedTimer t;
            t.start();
            while (!ended && t.elapsed() < 3000)
                QThread::msleep(20);
            while (!ended) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    break;
                }
                QThread::msleep(20);
            }
        });
        const QStringList before = tableRows(catalog(), {QStringLiteral("MstDiv"), QStringLiteral("MstSetLoad")});
        TransferJobs::Outcome out;
        TRY_DB(out = TransferJobs::importFromFolder(catalog(), TransferJobs::loggedInSite(), set, -1, {}));
        ended = true;
        writer.join();
        QVERIFY(!out.ok);
        QVERIFY2(out.message.contains(QDir::toNativeSeparators(div) + QStringLiteral(" is not a plain file")), qPrintable(out.message));
        QCOMPARE(tableRows(catalog(), {QStringLiteral("MstDiv"), QStringLiteral("MstSetLoad")}), before);
    }

    // An import clears the copies of the set that killed imports left in the data folder (a copy's
    // lock file that no live process holds: one a killed import wrote, an empty, a garbled one, one
    // naming a process that has ended), and leaves a running import's copy, whose lock refuses a
    // taker naming the lock file, and any folder of the name that holds what no copy holds; its own
    // copy goes when it ends. The first copy is left by an import killed (in a child process) while
    // it loads.
    void aKilledImportsCopyIsCleared()
    {
        const QString set = headOfficeSet(QStringLiteral("sqlite"));
        TRY_DB(sign(set));
        logIn(QStringLiteral("sqlite"), QStringLiteral("PLNT"));
        {
            QProcess child;
            startImport(child, QStringLiteral("sqlite"), set);
            QVERIFY(child.waitForFinished(120000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        }
        QStringList leftByKill = QDir(DataFolder::root()).entryList({QStringLiteral("TRXFolderImp-*")}, QDir::Dirs);
        QCOMPARE(leftByKill.size(), 1);
        QVERIFY(QFileInfo::exists(QDir(DataFolder::path(leftByKill.first())).filePath(QStringLiteral("MstDiv.xml"))));
        const auto copyOf = [&](const QString& name, const QStringList& files, const QByteArray& lock = {}) {
            const QString path = DataFolder::path(name);
            QDir().mkpath(path);
            for (const QString& f : files)
                QFile::copy(QDir(set).filePath(f), QDir(path).filePath(f));
            writeBytes(QDir(path).filePath(QStringLiteral("TRXFolderImp.lock")), lock);
            return path;
        };
        qint64 ended = 0;
        {
            QProcess gone;
            gone.start(QStringLiteral("true"), {});
            QVERIFY(gone.waitForStarted());
            ended = gone.processId();
            QVERIFY(gone.waitForFinished());
        }
        const QStringList killed = {
            copyOf(QStringLiteral("TRXFolderImp-Ab12Cd"), {QStringLiteral("MstDiv.xml"), QStringLiteral("MstDiv.xml.sig")}),
            copyOf(QStringLiteral("TRXFolderImp-Gb12Cd"), {QStringLiteral("MstDiv.xml")}, QByteArray("\x01\x02 not a lock")),
            copyOf(QStringLiteral("TRXFolderImp-En12Cd"), {QStringLiteral("MstItem.xml")}, QByteArray::number(ended) + "\ntarex\nhost\n")};
        const QString running = copyOf(QStringLiteral("TRXFolderImp-Run123"), {QStringLiteral("MstItem.xml")});
        const QString foreign = copyOf(QStringLiteral("TRXFolderImp-Xyz789"), {});
        writeBytes(QDir(foreign).filePath(QStringLiteral("notes.txt")), "mine");
        const QString runningLock = QDir(running).filePath(QStringLiteral("TRXFolderImp.lock"));
        auto held = std::make_unique<LockFile>(runningLock);
        QVERIFY(held->take(nullptr));
        TransferJobs::Outcome out;
        TRY_DB(out = TransferJobs::importFromFolder(catalog(), TransferJobs::loggedInSite(), set, -1, {}));
        QVERIFY2(out.ok, qPrintable(out.message));
        for (const QString& copy : killed)
            QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy));
        QVERIFY(!QFileInfo::exists(DataFolder::path(leftByKill.first())));
        QVERIFY(QFileInfo::exists(QDir(running).filePath(QStringLiteral("MstItem.xml"))));
        QString holder;
        TRY_DB(QVERIFY(!LockFile(runningLock).take(&holder)));
        QVERIFY2(holder.contains(QDir::toNativeSeparators(runningLock)), qPrintable(holder));
        held.reset();
        QVERIFY(QFileInfo::exists(QDir(foreign).filePath(QStringLiteral("notes.txt"))));
        QCOMPARE(QDir(DataFolder::root()).entryList({QStringLiteral("TRXFolderImp-*")}, QDir::Dirs),
                 (QStringList{QStringLiteral("TRXFolderImp-Run123"), QStringLiteral("TRXFolderImp-Xyz789")}));
        QDir(running).removeRecursively();
        QDir(foreign).removeRecursively();
    }

    // A folder import whose server restarts (a server of the test's own): before its lock it loads
    // all the same; cut as a file begins or within a file's rows, it says in plain words that the
    // connection to the server ended and nothing was imported, the catalog is as it was, and the next
    // import loads the set.
    void aLoadCutByARestart_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("before its lock") << QStringLiteral("Total Importing...");
        QTest::newRow("as a file begins") << QStringLiteral("Importing Account");
        QTest::newRow("within a file's rows") << QStringLiteral("row 3 of Importing Account");
    }
    void aLoadCutByARestart()
    {
        QFETCH(QString, moment);
        QString set;
        RestartingServer* pg = onOwnServer(&set);
        if (!pg)
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + m_restarting->why()));
        const QStringList before = tableRows(catalog(), kLoaded);
        TransferJobs::Status status;
        QString file;
        bool restarted = false;
        const auto reached = [&](const QString& place) {
            if (!restarted && place == moment)
                restarted = pg->restart();
        };
        status.filesCaption = reached;
        status.rows.caption = [&](const QString& caption) {
            file = caption;
            reached(caption);
        };
        status.rows.position = [&](int row) { reached(QStringLiteral("row %1 of %2").arg(row).arg(file)); };
        TransferJobs::Outcome out;
        TRY_DB(out = TransferJobs::importFromFolder(catalog(), TransferJobs::loggedInSite(), set, -1, status));
        QVERIFY(restarted);
        if (moment != u"Total Importing...") {
            QVERIFY(!out.ok);
            QVERIFY2(out.message.startsWith(QStringLiteral("The masters were not imported; nothing was changed.\nThe connection to the server "))
                         && out.message.contains(QStringLiteral("ended")) && !out.message.contains(QStringLiteral("row"))
                         && !out.message.contains(QStringLiteral(".xml")),
                     qPrintable(out.message));
            QCOMPARE(tableRows(catalog(), kLoaded), before);
            TRY_DB(out = TransferJobs::importFromFolder(catalog(), TransferJobs::loggedInSite(), set, -1, {}));
        }
        QVERIFY2(out.ok, qPrintable(out.message));
        QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT ItmCD FROM MstItem ORDER BY ItmCD")), (QStringList{"PH001", "PH002"}));
        QVERIFY(tableRows(catalog(), kLoaded) != before);
        QCOMPARE(QDir(DataFolder::root()).entryList({QStringLiteral("TRXFolderImp-*")}, QDir::Dirs), QStringList());
    }

    // A second load of the master set started after the server restarted under a live one (held in a
    // child process, on a server of the test's own) is refused naming the holder and changes nothing,
    // whether the live one was let go after the restart and has taken its lock again, or the restart
    // cut its load (its transaction went with the server's session; its lock, kept by its own thread,
    // did not). Let go, the live one then loads the set, or says the connection ended and changes
    // nothing, after which a load loads the set. A live import's copy of the set is never cleared by
    // the other.
    void aSecondLoadAfterARestart_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("lock taken again") << false;
        QTest::newRow("load cut") << true;
    }
    void aSecondLoadAfterARestart()
    {
        QFETCH(bool, cut);
        QString set;
        RestartingServer* pg = onOwnServer(&set);
        if (!pg)
            QSKIP(qPrintable(QStringLiteral("no server of the test's own: ") + m_restarting->why()));
        const QStringList before = tableRows(catalog(), kLoaded);
        const QString held = QDir(home.path()).filePath(QStringLiteral("first-load-held"));
        QFile::remove(held + QStringLiteral(".outcome"));
        QProcess first;
        startImport(first, QStringLiteral("postgres"), set,
                    cut ? QStringLiteral("Importing Division") : QStringLiteral("Total Importing...;Importing Division"), held);
        const auto childSaid = [&] { return QString::fromLocal8Bit(first.readAllStandardOutput() + first.readAllStandardError()); };
        QVERIFY2(childHolds(first, held), qPrintable(childSaid()));
        QVERIFY2(pg->restart(), qPrintable(pg->why()));
        if (!cut) {
            QVERIFY(QFile::remove(held));
            QVERIFY2(childHolds(first, held), qPrintable(childSaid()));
        }
        const QStringList copies = QDir(DataFolder::root()).entryList({QStringLiteral("TRXFolderImp-*")}, QDir::Dirs);
        QCOMPARE(copies.size(), 1);

        TransferJobs::Outcome second;
        TRY_DB(second = TransferJobs::importFromFolder(catalog(), TransferJobs::loggedInSite(), set, -1, {}));
        QCOMPARE(QDir(DataFolder::root()).entryList({QStringLiteral("TRXFolderImp-*")}, QDir::Dirs), copies);
        QVERIFY(!second.ok);
        QVERIFY2(second.message.contains(QStringLiteral("another load of the master set into this catalog is running (the program "))
                     && second.message.contains(QStringLiteral("(process %1), holding it since ").arg(first.processId()))
                     && second.message.contains(QStringLiteral("Nothing was changed")),
                 qPrintable(second.message));
        QCOMPARE(tableRows(catalog(), kLoaded), before);

        QVERIFY(QFile::remove(held));
        QVERIFY(first.waitForFinished(120000));
        QVERIFY2(first.exitStatus() == QProcess::NormalExit && first.exitCode() == 0, qPrintable(childSaid()));
        const QString outcome = QString::fromUtf8(readBytes(held + QStringLiteral(".outcome")));
        if (cut) {
            QVERIFY2(outcome.startsWith(QStringLiteral("failed\nThe masters were not imported; nothing was changed.\nThe connection to the server "))
                         && outcome.contains(QStringLiteral("ended")),
                     qPrintable(outcome));
            QCOMPARE(tableRows(catalog(), kLoaded), before);
            TRY_DB(second = TransferJobs::importFromFolder(catalog(), TransferJobs::loggedInSite(), set, -1, {}));
            QVERIFY2(second.ok, qPrintable(second.message));
        } else {
            QVERIFY2(outcome.startsWith(QStringLiteral("ok\n")), qPrintable(outcome));
        }
        QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT ItmCD FROM MstItem ORDER BY ItmCD")), (QStringList{"PH001", "PH002"}));
        QCOMPARE(QDir(DataFolder::root()).entryList({QStringLiteral("TRXFolderImp-*")}, QDir::Dirs), QStringList());
    }

    // A last set recorded beyond the server's clock and a day (by an earlier build, from a clock that
    // was off) is not held against a new set, in the catalog or for the firm on the workstation: the
    // set loads, says so once, and its own time is recorded in both places.
    void aRecordedStampFromTheFutureIsSetAside_data() { addBackendRows(); }
    void aRecordedStampFromTheFutureIsSetAside()
    {
        QFETCH(QString, backend);
        const QString set = headOfficeSet(backend);
        logIn(backend, QStringLiteral("PLNT"));
        session().firm.srNo = 1;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString future = TransferJobs::exportStamp(now.addDays(30)), stamp = TransferJobs::exportStamp(now);
        catalog().exec(QStringLiteral("INSERT INTO MstSetLoad (ExportStamp) VALUES (?)"), {future});
        auto reg = openRegistry();
        reg->exec(QStringLiteral("INSERT INTO MSTSETLOAD (FSrNo, ExportStamp) VALUES (1, ?)"), {future});
        TRY_DB(sign(set, stamp));
        TransferJobs::Outcome out;
        TRY_DB(out = TransferJobs::importFromFolder(catalog(), TransferJobs::loggedInSite(), set, -1, {}));
        QVERIFY2(out.ok && out.message.startsWith(QStringLiteral("Importing Completed...\n")), qPrintable(out.message));
        QCOMPARE(out.message.count(QStringLiteral("more than a day ahead of this site's clock")), 2);
        QCOMPARE(catalog().scalar(QStringLiteral("SELECT ExportStamp FROM MstSetLoad")).toString(), stamp);
        QCOMPARE(MasterLoad::lastSetStamp(*reg, 1), stamp);
        TRY_DB(out = TransferJobs::importFromFolder(catalog(), TransferJobs::loggedInSite(), set, -1, {}));
        QCOMPARE(out.message, QStringLiteral("Importing Completed..."));
    }

    // The firm's last set on the workstation only moves forward: a newer one another catalog of the
    // firm recorded while this older set loaded stays.
    void theFirmsLastSetOnlyMovesForward()
    {
        const QString set = headOfficeSet(QStringLiteral("sqlite"));
        logIn(QStringLiteral("sqlite"), QStringLiteral("PLNT"));
        session().firm.srNo = 1;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        TRY_DB(sign(set, TransferJobs::exportStamp(now.addSecs(-3600))));
        auto reg = openRegistry();
        TransferJobs::Status status;
        status.rows.caption = [&](const QString& caption) {
            if (caption == u"Importing Division")
                reg->exec(QStringLiteral("INSERT INTO MSTSETLOAD (FSrNo, ExportStamp) VALUES (1, ?)"), {TransferJobs::exportStamp(now)});
        };
        TransferJobs::Outcome out;
        TRY_DB(out = TransferJobs::importFromFolder(catalog(), TransferJobs::loggedInSite(), set, -1, status));
        QVERIFY2(out.ok, qPrintable(out.message));
        QCOMPARE(MasterLoad::lastSetStamp(*reg, 1), TransferJobs::exportStamp(now));
    }

    // Cancel in the progress box stops a folder import while it loads: the load is rolled back, the
    // catalog as it was, nothing of the job left in the data folder, the window usable.
    void cancelDuringALoad_data() { addBackendRows(); }
    void cancelDuringALoad()
    {
        QFETCH(QString, backend);
        makeHeadOffice(backend);
        {
            Transaction t(ho->db());
            for (int i = 0; i < 3000; ++i)
                ho->db().exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD, KOP, CatCD, TypCD, GrpCD, ClassCD, PrdGrpCD, Box, Unit, "
                                             "Qty, CW, BW) VALUES (?, 'BULK', 'PH', 'I', 1, 1, 1, 1, 1, 1, 1, 1, 0, 0)"),
                              {QStringLiteral("BK%1").arg(i, 4, 10, QLatin1Char('0'))});
            t.commit();
        }
        TRY_DB(MasterLoad::writeSet(ho->db(), folder->path()));
        TRY_DB(sign(folder->path()));
        logIn(backend, QStringLiteral("PLNT"));
        const QStringList tables = {"MstItem", "MstDiv", "MstAc", "MstSetLoad"};
        const QStringList before = tableRows(catalog(), tables);
        ExpImp* w = openOn(folder->path());
        QString loading;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = w->findChild<WaitingBox*>();
            auto* cancel = box ? box->findChild<QPushButton*>(QStringLiteral("CmdCancel")) : nullptr;
            if (cancel && cancel->isVisible() && loading.isEmpty() && !w->LblC->text().isEmpty()) {
                loading = w->LblC->text();
                cancel->click();
            }
        });
        poll.start();
        w->importSet();
        poll.stop();
        QVERIFY2(loading.startsWith(QStringLiteral("Importing")), qPrintable(loading));
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("The masters were not imported; nothing was changed.\n"))
                     && Msg::lastText().contains(QString::fromLatin1(TransferJobs::kCancelled)),
                 qPrintable(Msg::lastText()));
        QCOMPARE(tableRows(catalog(), tables), before);
        QCOMPARE(QDir(DataFolder::root()).entryList({QStringLiteral("TRXFolderImp-*")}, QDir::Dirs), QStringList());
        QVERIFY(w->isVisible() && w->CmdImport->isEnabled());
        QVERIFY(!w->findChild<WaitingBox*>()->isVisible());
    }

    // A signature on the account larger than any signature is not fetched past its bound: the job
    // stops naming the file and the bound, and nothing of it stays in the data folder.
    void anOversizedSignatureIsNotFetched()
    {
        FtpServer server;
        server.addUser(QStringLiteral("ho"), QStringLiteral("pw"));
        QVERIFY2(server.start(), qPrintable(server.error()));
        logIn(QStringLiteral("sqlite"), QStringLiteral("PLNT"));
        server.account(QStringLiteral("ho"), QStringLiteral("pw")).save();
        server.writeRemoteFile(TransferNames::masterArchive(), "PK");
        server.writeRemoteFile(Signature::fileName(TransferNames::masterArchive()), QByteArray(64 * 1024, 'x'));
        const TransferJobs::Outcome out =
            TransferJobs::masterDownload(catalog(), TransferJobs::loggedInSite(), FtpAccount::load(), -1, {});
        QVERIFY(!out.ok);
        QVERIFY2(out.message.contains(QStringLiteral("TRXExp.zip.sig is larger than the 4096 bytes")), qPrintable(out.message));
        QVERIFY(!QFile::exists(DataFolder::path(Signature::fileName(TransferNames::masterArchive()))));
        QVERIFY(!QFile::exists(DataFolder::path(TransferNames::masterArchive())));
    }
};

QTEST_MAIN(TstFolderImport)
#include "tst_folder_import.moc"
