// The update wizard on a loopback FTP account: the head office's masters uploaded and taken by a
// site, a failed fetch that loads nothing, jobs refused at the wrong kind of site, the extra schemes
// of a DDIS depot, the backup upload, and the buttons each site type sees.
#include "FtpServer.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/RowsetXml.h"
#include "platform/TransferNames.h"
#include "transfer/MasterLoad.h"
#include "transfer/UpdateSoftware.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kPassword = QStringLiteral("Ho-Sh4re-7");

// The head office's masters: materials of two divisions, one batch rate, accounts of every kind the
// filters tell apart, two extra schemes for depot D01 and the edit password.
void seedHeadOffice(Db& db)
{
    db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA'), ('GE', 'GENERIC')"));
    db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD, KOP, CatCD, TypCD, GrpCD, ClassCD, PrdGrpCD, Box, Unit, Qty, CW, BW) "
                           "VALUES ('PH001', 'TABLET', 'PH', 'I', 1, 1, 1, 1, 1, 1, 1, 1, 0, 0), "
                           "('GE001', 'SYRUP', 'GE', 'I', 1, 1, 1, 1, 1, 1, 1, 1, 0, 0)"));
    db.exec(QStringLiteral("INSERT INTO MstRate (ItmCD, Batch, MRP, Exp, Expiry, Mfg, MfgDt, MfgCD) "
                           "VALUES ('PH001', 'B1', 12.5, '03/2027', ?, NULL, NULL, 7)"),
            {QDate(2027, 3, 31)});
    const char* accounts[][3] = {{"SYS", "0001", "SYAC"}, {"D01", "0001", "DDIS"}, {"D02", "0001", "DDIS"},
                                 {"H01", "0001", "DDHO"}, {"R01", "0001", "DIRS"}, {"T01", "0001", "DDST"}};
    for (const auto& a : accounts)
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Consignee, Stockist, Type, Name, OPCr, OPDr) VALUES (?, ?, ?, ?, 'A', 9, 9)"),
                {QString::fromLatin1(a[0]) + QString::fromLatin1(a[1]), QString::fromLatin1(a[0]), QString::fromLatin1(a[1]),
                 QString::fromLatin1(a[2])});
    for (int vr : {7, 8})
        db.exec(QStringLiteral("INSERT INTO ExtScheme (VrNo, DSch_ID, Consignee, Stockist, Itmcd) VALUES (?, 1, 'D01', '0001', 'PH001')"),
                {vr});
    db.exec(QStringLiteral("INSERT INTO MSys (FSrNo, edt_pass) VALUES (1, 'HOPASS')"));
}

QPushButton* byName(UpdateSoftware& w, const char* name) { return w.findChild<QPushButton*>(QLatin1String(name)); }
} // namespace

class TstOnlineUpdate : public QObject {
    Q_OBJECT
    TempHome home;
    FtpServer server;
    std::unique_ptr<RegisteredFirm> firm;
    std::unique_ptr<ScratchCatalog> ho;

    // Logs a site of the type in, on a catalog of its own; the account is the loopback server's.
    void logIn(const QString& backend, const QString& type, const QString& code = QStringLiteral("D01"))
    {
        firm = std::make_unique<RegisteredFirm>(backend, type);
        Session& s = session();
        s.catalogDb = firm->openCatalog();
        s.firm.siteType = type;
        s.firm.siteCode = code;
        s.firm.divCd = QStringLiteral("PH");
        s.yearCode = QStringLiteral("2425");
        server.account(QStringLiteral("ho"), kPassword).save();
    }
    // The head office logged in on its seeded catalog.
    void logInHeadOffice(const QString& backend)
    {
        logIn(backend, QStringLiteral("HOFF"), QStringLiteral("HO1"));
        ho = std::make_unique<ScratchCatalog>(backend, QStringLiteral("tonho"));
        CatalogSchema::build(ho->db());
        seedHeadOffice(ho->db());
        session().catalogDb = Db::openCatalog(ho->server(), ho->name());
    }
    Db& catalog() { return session().catalogConn(); }

    // The head office's archive on the account, made through its window.
    void publish(const QString& backend)
    {
        logInHeadOffice(backend);
        UpdateSoftware w;
        w.show();
        w.masterUpload();
        QCOMPARE(Msg::lastText(), QStringLiteral("Upload completed..."));
        QVERIFY(w.isVisible()); // the head office's window stays open for its next job
        QVERIFY(byName(w, "CmdExport")->isEnabled());
        QCOMPARE(w.Lbl1->text(), QStringLiteral("Master upload completed..."));
        QStringList held;
        TRY_DB(held = Archive::entries(QDir(server.root()).filePath(QStringLiteral("TRXExp.zip"))));
        QCOMPARE(held.size(), 28);
        Msg::clearShown();
    }

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
        server.addUser(QStringLiteral("ho"), kPassword);
        QVERIFY2(server.start(), qPrintable(server.error()));
        QDir(server.root()).mkdir(QStringLiteral("ExtScheme"));
    }
    void init() { Msg::clearShown(); }
    void cleanup()
    {
        closeAllWindows();
        session().catalogDb.reset();
        ho.reset();
        firm.reset();
    }

    // A plant takes every account and material; a DDIS depot its own accounts with their openings
    // from AcOpenAmt (0 where none, and a row made for it) and its division's materials.
    void uploadThenDownload_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QStringList>("items");
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral("/PLNT")))
                << b << "PLNT" << QStringList{"D010001", "D020001", "H010001", "R010001", "SYS0001", "T010001"}
                << QStringList{"GE001", "PH001"};
            QTest::newRow(qPrintable(b + QStringLiteral("/DDIS"))) << b << "DDIS" << QStringList{"D010001", "SYS0001"}
                                                                   << QStringList{"PH001"};
        }
    }
    void uploadThenDownload()
    {
        QFETCH(QString, backend);
        QFETCH(QString, type);
        QFETCH(QStringList, accounts);
        QFETCH(QStringList, items);
        publish(backend);
        logIn(backend, type);
        catalog().exec(QStringLiteral("INSERT INTO AcOpenAmt (Accode, OPCr, OPDr) VALUES ('D010001', 100.5, 5)"));
        catalog().exec(QStringLiteral("INSERT INTO MSys (FSrNo, edt_pass) VALUES (1, 'SITEPASS')"));
        // An earlier download's leftovers go first.
        const QString imp = TransferNames::transferFolder(TransferNames::Folder::Imp);
        writeBytes(QDir(imp).filePath(QStringLiteral("Stale.xml")), "old");

        auto* w = new UpdateSoftware;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QPointer<UpdateSoftware> alive(w);
        w->masterDownload();
        QCOMPARE(Msg::lastText(), QStringLiteral("Importing Completed..."));
        QVERIFY(!alive || !alive->isVisible()); // a site's job closes the window
        QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT Accode FROM MstAc")), accounts);
        QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT ItmCD FROM MstItem")), items);
        QCOMPARE(QDir(imp).entryList(QDir::Files).size(), 28);
        QVERIFY(!QFile::exists(DataFolder::path(QStringLiteral("TRXExp.zip"))));
        QVERIFY(Passwords::verify(catalog().scalar(QStringLiteral("SELECT edt_pass FROM MSys")).toString(), QStringLiteral("HOPASS")));
        if (type == u"DDIS") {
            const QVariantMap own = catalog().row(QStringLiteral("SELECT OPCr, OPDr FROM MstAc WHERE Accode = 'D010001'"));
            QCOMPARE(own.value(QStringLiteral("opcr")).toDouble(), 100.5);
            QCOMPARE(own.value(QStringLiteral("opdr")).toDouble(), 5.0);
            const QVariantMap sys = catalog().row(QStringLiteral("SELECT OPCr, OPDr FROM MstAc WHERE Accode = 'SYS0001'"));
            QVERIFY(!sys.value(QStringLiteral("opcr")).isNull());
            QCOMPARE(sys.value(QStringLiteral("opcr")).toDouble(), 0.0);
            QCOMPARE(sys.value(QStringLiteral("opdr")).toDouble(), 0.0);
            QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT Accode FROM AcOpenAmt")), accounts);
        } else {
            QCOMPARE(catalog().scalar(QStringLiteral("SELECT OPCr FROM MstAc WHERE Accode = 'D010001'")).toDouble(), 9.0);
        }
    }

    // Without an archive on the account the fetch's failure is told, nothing is loaded and the
    // window stays open for another try; jobs of the other kind of site are refused before they
    // touch anything.
    void failuresAndRefusals_data() { addBackendRows(); }
    void failuresAndRefusals()
    {
        QFETCH(QString, backend);
        QFile::remove(QDir(server.root()).filePath(QStringLiteral("TRXExp.zip")));
        logIn(backend, QStringLiteral("PLNT"), QStringLiteral("P01"));
        catalog().exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM) VALUES ('OWN01', 'OWN')"));
        const QStringList tables = {"MstItem", "MstAc", "MstDiv", "MSys"};
        const QStringList before = tableRows(catalog(), tables);
        {
            UpdateSoftware w;
            w.show();
            w.masterDownload();
            QCOMPARE(Msg::shown().size(), 1);
            QCOMPARE(Msg::shown().first().icon, Msg::Icon::Critical);
            QVERIFY2(Msg::lastText().startsWith(QStringLiteral("TRXExp.zip could not be downloaded.\nFtpGetFile Err: ")),
                     qPrintable(Msg::lastText()));
            QVERIFY(w.isVisible());
            QVERIFY(w.CmdImport->isEnabled() && w.CmdClose->isEnabled());
            QCOMPARE(tableRows(catalog(), tables), before);

            // A plant's window offers no upload, and the job itself refuses there.
            QVERIFY(w.CmdExport->isHidden());
            server.writeRemoteFile(QStringLiteral("TRXExp.zip"), "the head office's archive");
            Msg::clearShown();
            w.masterUpload();
            QCOMPARE(Msg::lastText(), QStringLiteral("It is only for HO Module"));
            QCOMPARE(server.remoteFile(QStringLiteral("TRXExp.zip")), QByteArray("the head office's archive"));
        }
        logInHeadOffice(backend);
        UpdateSoftware w;
        for (auto job : {&UpdateSoftware::masterDownload, &UpdateSoftware::extSchemeDownload, &UpdateSoftware::backupUpload}) {
            Msg::clearShown();
            (w.*job)();
            QCOMPARE(Msg::lastText(), QStringLiteral("It is not for HO Module"));
        }
        QFile::remove(QDir(server.root()).filePath(QStringLiteral("TRXExp.zip")));
    }

    // A DDIS depot takes only the files named for it, each loaded on its own: a file that loads goes
    // from the account, one that fails stays there and is named. A DDIG depot lists nothing.
    void extraSchemes_data() { addBackendRows(); }
    void extraSchemes()
    {
        QFETCH(QString, backend);
        logInHeadOffice(backend);
        QTemporaryDir set;
        TRY_DB(MasterLoad::writeSet(catalog(), set.path()));
        const QString good = QDir(set.path()).filePath(QStringLiteral("Extscheme.xml"));
        RowsetXml::Rowset bad = RowsetXml::read(good);
        bad.rows[0][bad.indexOf(QStringLiteral("VrNo"))] = QVariant();
        const QString remote = QDir(server.root()).filePath(QStringLiteral("ExtScheme"));
        QVERIFY(QFile::copy(good, QDir(remote).filePath(QStringLiteral("D01_0008.xml"))));
        QVERIFY(QFile::copy(good, QDir(remote).filePath(QStringLiteral("D02_0008.xml"))));
        RowsetXml::write(QDir(remote).filePath(QStringLiteral("D01_0009.xml")), bad);

        logIn(backend, QStringLiteral("DDIG"));
        {
            UpdateSoftware w;
            w.show();
            w.extSchemeDownload();
            QCOMPARE(Msg::lastText(), QStringLiteral("No file available for importing."));
            QCOMPARE(w.LblD->text(), QStringLiteral("Nothing to importing."));
            QCOMPARE(w.CmbVerUpd->count(), 0);
            QCOMPARE(catalog().scalar(QStringLiteral("SELECT COUNT(*) FROM ExtScheme")).toInt(), 0);
        }

        logIn(backend, QStringLiteral("DDIS"));
        catalog().exec(QStringLiteral("INSERT INTO ExtScheme (VrNo, DSch_ID) VALUES (7, 1)"));
        Msg::clearShown();
        UpdateSoftware w;
        QCOMPARE(w.highestExtScheme(), qlonglong(7));
        w.show();
        w.extSchemeDownload();
        QCOMPARE(Msg::shown().size(), 2);
        QCOMPARE(Msg::shown().first().icon, Msg::Icon::Warning);
        QVERIFY2(Msg::shown().first().text.contains(QStringLiteral("D01_0009.xml: D01_0009.xml, row 1: VrNo is missing")),
                 qPrintable(Msg::shown().first().text));
        QCOMPARE(Msg::lastText(), QStringLiteral("Importing Completed..."));
        QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT VrNo FROM ExtScheme")), (QStringList{"7", "8"}));
        QStringList left = QDir(remote).entryList(QDir::Files);
        left.sort();
        QCOMPARE(left, (QStringList{"D01_0009.xml", "D02_0008.xml"}));
        QVERIFY(QDir(TransferNames::transferFolder(TransferNames::Folder::DnExtScheme)).entryList(QDir::Files).isEmpty());
        QDir(remote).removeRecursively();
        QDir(server.root()).mkdir(QStringLiteral("ExtScheme"));
    }

    // The backup upload says "Backup upload completed..." only once the account holds the archive;
    // otherwise it tells why and the window stays open.
    void backupUpload()
    {
        logIn(QStringLiteral("sqlite"), QStringLiteral("PLNT"), QStringLiteral("P01"));
        FtpAccount{}.save();
        {
            UpdateSoftware w;
            w.show();
            w.backupUpload();
            QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
            QVERIFY2(Msg::lastText().contains(QStringLiteral("Please enter a server name!")), qPrintable(Msg::lastText()));
            QVERIFY(w.isVisible() && w.CmdBackupUpload->isEnabled());
        }
        server.account(QStringLiteral("ho"), kPassword).save();
        UpdateSoftware w;
        w.show();
        w.backupUpload();
        QCOMPARE(Msg::lastText(), QStringLiteral("Backup upload completed..."));
        QVERIFY(!w.isVisible());
        const QString name = TransferNames::archiveName(
            TransferNames::monthlyArchiveStem(QStringLiteral("2425"), QStringLiteral("P01"), session().serverNow().date()));
        QVERIFY(server.remoteFile(name) != QByteArray("<missing>"));
    }

    // The buttons of each site type.
    void buttonsBySiteType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("shown");
        const QStringList site = {"CmdImport", "CmdExtSchImport", "CmdBackupUpload", "CmdClose"};
        QTest::newRow("HOFF") << "HOFF" << QStringList{"CmdExport", "CmdVerUpd", "CmdExe", "CmdClose"};
        QTest::newRow("PLNT") << "PLNT" << QStringList{"CmdImport", "CmdBackupUpload", "CmdClose"};
        QTest::newRow("DDIS") << "DDIS" << site;
        QTest::newRow("DDIG") << "DDIG" << site;
        QTest::newRow("DDIC") << "DDIC" << site;
    }
    void buttonsBySiteType()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, shown);
        session().firm.siteType = type;
        UpdateSoftware w;
        QStringList visible;
        for (QPushButton* b : w.FraOnline->findChildren<QPushButton*>())
            if (!b->isHidden())
                visible << b->objectName();
        QCOMPARE(visible, shown);
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("LblHead"))->text(), QStringLiteral("Tarex ERP Online Update"));
    }
};

QTEST_MAIN(TstOnlineUpdate)
#include "tst_online_update.moc"
