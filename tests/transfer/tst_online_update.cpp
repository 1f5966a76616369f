// The update wizard on a loopback FTP account: the head office's masters uploaded and taken by a
// site, a failed fetch that loads nothing, jobs refused at the wrong kind of site, the extra schemes
// of a DDIS depot, the backup upload, and the buttons each site type sees.
#include "FtpServer.h"
#include "TestFiles.h"
#include "BackendRows.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/Messages.h"
#include "frame/Waiting.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/Archive.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"
#include "platform/RowsetXml.h"
#include "platform/Settings.h"
#include "platform/Signature.h"
#include "platform/TransferNames.h"
#include "transfer/MasterLoad.h"
#include "transfer/TransferJobs.h"
#include "transfer/TransferWindow.h"
#include "transfer/UpdateSoftware.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <sys/resource.h>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kPassword = QStringLiteral("Ho-Sh4re-7");
// The firm of the head office and its sites: every signed file names it.
const QString kFirm = QStringLiteral("TAREX CHEMICALS");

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

// The head office's keys; every workstation of the tests verifies with the public one.
const Signature::KeyPair& keys()
{
    static const Signature::KeyPair k = Signature::makeKeyPair();
    return k;
}

QString remote(const FtpServer& server, const QString& name) { return QDir(server.root()).filePath(name); }

// The head office's last export (the folder TRXExp it leaves), signed again for `stamp` with `key`
// and put on the account as a set exported then, archive and signature.
void publishAgain(const FtpServer& server, const QString& stamp, const QString& key)
{
    const QString folder = DataFolder::path(TransferNames::folderName(TransferNames::Folder::Exp));
    TransferJobs::signSet(folder, stamp, key, kFirm);
    QStringList files;
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        files.append(QDir(folder).filePath(f));
    const QString archive = remote(server, TransferNames::masterArchive());
    Archive::write(archive, files);
    Signature::signFile(archive, TransferNames::masterArchive(), stamp, Signature::fileName(archive), key, kFirm);
}

// A click as a person's mouse gives it: handed by the system to the window under the mouse, which
// passes it on to the widget there.
void clickThroughWindow(QWidget* widget)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

// The progress box's Cancel while it is up, else null.
QPushButton* shownCancel(QWidget* window)
{
    auto* box = window->findChild<WaitingBox*>();
    auto* cancel = box ? box->findChild<QPushButton*>(QStringLiteral("CmdCancel")) : nullptr;
    return cancel && cancel->isVisible() ? cancel : nullptr;
}

// The progress box's line under its bar ("" when there is none).
QString shownLine(QWidget* window)
{
    auto* box = window->findChild<WaitingBox*>();
    auto* done = box ? box->findChild<QLabel*>(QStringLiteral("LblDone")) : nullptr;
    return done && done->isVisible() ? done->text() : QString();
}

// Paints of a window (asked for by a test while a job runs), once installed on the application.
struct PaintCount : QObject {
    QWidget* window;
    int paints = 0;
    explicit PaintCount(QWidget* w) : window(w) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && (o == window || window->isAncestorOf(qobject_cast<QWidget*>(o))))
            ++paints;
        return false;
    }
};

// A transfer window whose jobs a test chooses.
class AnyJobWindow : public TransferWindow {
public:
    using TransferWindow::attempt;
    using TransferWindow::runJob;
};

// The master download or the folder import run in a child process of this test under a bound on its
// address space (TAREX_CHILD_LOAD: "<route>|<backend>|<catalog>|<folder>"): its outcome on stdout.
constexpr const char* kChildLoad = "TAREX_CHILD_LOAD";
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
        logInUser(QStringLiteral("OFFICE"), kLevelAdmin); // the transfer windows' jobs are a logged-in user's
        s.catalog = firm->catalog;
        s.firm.server = firmServer(backend);
        s.firm.siteType = type;
        s.firm.siteCode = code;
        s.firm.divCd = QStringLiteral("PH");
        s.firm.firmName = kFirm;
        s.yearCode = QStringLiteral("2425");
        server.account(QStringLiteral("ho"), kPassword).save();
        Settings::setValue(QString::fromLatin1(Signature::kPublicKeySetting), keys().publicKey);
        Settings::setValue(QString::fromLatin1(Signature::kSecretKeySetting), type == u"HOFF" ? keys().secretKey : QString());
    }
    // The head office logged in on its seeded catalog.
    void logInHeadOffice(const QString& backend)
    {
        logIn(backend, QStringLiteral("HOFF"), QStringLiteral("HO1"));
        ho = std::make_unique<ScratchCatalog>(backend, QStringLiteral("tonho"));
        CatalogSchema::build(ho->db());
        seedHeadOffice(ho->db());
        session().catalogDb = Db::openCatalog(ho->server(), ho->name());
        session().catalog = ho->name();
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
        QCOMPARE(held.size(), 56); // each file with its signature
        QVERIFY(held.contains(QStringLiteral("MstItem.xml.sig")));
        QVERIFY(server.remoteFile(QStringLiteral("TRXExp.zip.sig")).startsWith("TarexERP signed file\nname: TRXExp.zip\n"));
        Msg::clearShown();
    }

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        Passwords::setMinimalCostForTests(true);
        if (qEnvironmentVariableIsSet(kChildLoad))
            return; // a child of aSetOfTinyRowsIsRefusedUnderAMemoryBound: no server of its own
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
        QCOMPARE(QDir(imp).entryList(QDir::Files).size(), 56);
        QVERIFY(!QFile::exists(DataFolder::path(QStringLiteral("TRXExp.zip"))));
        QVERIFY(!QFile::exists(DataFolder::path(QStringLiteral("TRXExp.zip.sig"))));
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
        for (const char* name : {"D01_0008.xml", "D02_0008.xml", "D01_0009.xml"}) {
            const QString f = QDir(remote).filePath(QLatin1String(name));
            TRY_DB(Signature::signFile(f, QLatin1String(name), QStringLiteral("20260401000000"), Signature::fileName(f),
                                       keys().secretKey, kFirm));
        }
        // One the head office did not sign, one signed for another name: neither is loaded.
        QVERIFY(QFile::copy(good, QDir(remote).filePath(QStringLiteral("D01_0010.xml"))));
        QVERIFY(QFile::copy(good, QDir(remote).filePath(QStringLiteral("D01_0011.xml"))));
        QVERIFY(QFile::copy(QDir(remote).filePath(QStringLiteral("D01_0008.xml.sig")), QDir(remote).filePath(QStringLiteral("D01_0011.xml.sig"))));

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
        const QString failures = Msg::shown().first().text;
        QVERIFY2(failures.contains(QStringLiteral("D01_0009.xml: D01_0009.xml, row 1: VrNo is missing")), qPrintable(failures));
        QVERIFY2(failures.contains(QStringLiteral("D01_0010.xml: ")) && failures.contains(QStringLiteral("FtpGetFile")), qPrintable(failures));
        QVERIFY2(failures.contains(QStringLiteral("D01_0011.xml: D01_0011.xml is refused: its signature was made for D01_0008.xml")),
                 qPrintable(failures));
        QCOMPARE(Msg::lastText(), QStringLiteral("Importing Completed..."));
        QCOMPARE(columnValues(catalog(), QStringLiteral("SELECT VrNo FROM ExtScheme")), (QStringList{"7", "8"}));
        QStringList left = QDir(remote).entryList(QDir::Files);
        left.sort();
        QCOMPARE(left, (QStringList{"D01_0009.xml", "D01_0009.xml.sig", "D01_0010.xml", "D01_0011.xml", "D01_0011.xml.sig",
                                    "D02_0008.xml", "D02_0008.xml.sig"}));
        QVERIFY(QDir(TransferNames::transferFolder(TransferNames::Folder::DnExtScheme)).entryList(QDir::Files).isEmpty());
        QDir(remote).removeRecursively();
        QDir(server.root()).mkdir(QStringLiteral("ExtScheme"));
    }

    // Only the head office's newest set loads: an archive without its signature, one signed with
    // another key, one changed after it was signed and an older set replayed after a newer one are
    // each refused before anything is unpacked, named, and the catalog stays as it was.
    void onlyTheHeadOfficesNewestSetLoads_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        for (const QString& b : backends()) {
            const QByteArray p = b.toLatin1() + "/";
            QTest::newRow(p + "unsigned") << b << "unsigned" << "TRXExp.zip.sig could not be downloaded.";
            QTest::newRow(p + "another key") << b << "another key"
                                             << "TRXExp.zip is refused: its signature TRXExp.zip.sig was not made with the head office's key.";
            QTest::newRow(p + "changed") << b << "changed" << "TRXExp.zip is refused: it holds";
            QTest::newRow(p + "older") << b << "older" << "TRXExp.zip is refused: it holds the master set exported on";
        }
    }
    void onlyTheHeadOfficesNewestSetLoads()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        publish(backend);
        const QString archive = remote(server, TransferNames::masterArchive());
        const QString signature = Signature::fileName(archive);
        logIn(backend, QStringLiteral("PLNT"), QStringLiteral("P01"));
        catalog().exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM) VALUES ('OWN01', 'OWN')"));
        const auto download = [] {
            UpdateSoftware w;
            w.show();
            Msg::clearShown();
            w.masterDownload();
            return Msg::lastText();
        };
        if (fault == u"older") {
            const QByteArray first = readBytes(archive), firstSignature = readBytes(signature);
            QCOMPARE(download(), QStringLiteral("Importing Completed..."));
            TRY_DB(publishAgain(server, TransferJobs::exportStamp(QDateTime::currentDateTimeUtc().addDays(1)), keys().secretKey));
            QCOMPARE(download(), QStringLiteral("Importing Completed..."));
            writeBytes(archive, first);
            writeBytes(signature, firstSignature);
        } else if (fault == u"unsigned") {
            QVERIFY(QFile::remove(signature));
        } else if (fault == u"another key") {
            TRY_DB(Signature::signFile(archive, TransferNames::masterArchive(), TransferJobs::exportStamp(QDateTime::currentDateTimeUtc()),
                                       signature, Signature::makeKeyPair().secretKey));
        } else {
            writeBytes(archive, readBytes(archive) + "PK");
        }
        const QStringList tables = {"MstItem", "MstAc", "MstDiv", "MSys", "MstSetLoad"};
        const QStringList before = tableRows(catalog(), tables);
        UpdateSoftware w;
        w.show();
        Msg::clearShown();
        w.masterDownload();
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QVERIFY2(Msg::lastText().contains(reason), qPrintable(Msg::lastText()));
        QVERIFY(w.isVisible() && w.CmdImport->isEnabled());
        QCOMPARE(tableRows(catalog(), tables), before);
        QVERIFY(QDir(TransferNames::transferFolder(TransferNames::Folder::Imp)).entryList(QDir::Files).isEmpty());
        QFile::remove(archive);
        QFile::remove(signature);
    }

    // A signed set of many tiny rows (a small file, far more rows than any table holds), taken in a
    // child process whose address space is bounded a little above what it uses: online its archive
    // is refused for what it unpacks to against its size, from a folder the file for its rows; either
    // way named, the catalog unchanged, the process alive and its job ended with a message.
    void aSetOfTinyRowsIsRefusedUnderAMemoryBound_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("outcome"); // a pattern
        for (const QString& b : backends()) {
            QTest::newRow(qPrintable(b + "/online"))
                << b << "online"
                << "outcome: TRXExp.zip could not be extracted.\n.* more than 200 times its own size .*\"MstReg.xml\"";
            QTest::newRow(qPrintable(b + "/folder"))
                << b << "folder"
                << "outcome: The masters were not imported; nothing was changed.\nMstReg.xml: (the file holds more than 1,000,000 rows|"
                   "its rows would take more than \\d+ MB of memory)";
        }
    }
    void aSetOfTinyRowsIsRefusedUnderAMemoryBound()
    {
        QFETCH(QString, backend);
        QFETCH(QString, route);
        QFETCH(QString, outcome);
        publish(backend);
        QTemporaryDir set;
        const QDir exported(DataFolder::path(TransferNames::folderName(TransferNames::Folder::Exp)));
        for (const QString& f : exported.entryList({QStringLiteral("*.xml")}, QDir::Files))
            QVERIFY(QFile::copy(exported.filePath(f), QDir(set.path()).filePath(f)));
        // MstReg.xml with its own column descriptions and 3 million rows of 22 bytes.
        const QString regions = QDir(set.path()).filePath(QStringLiteral("MstReg.xml"));
        QByteArray head = readBytes(regions);
        QVERIFY(head.indexOf("<rs:data") > 0);
        head.truncate(head.indexOf("<rs:data")); // the head office has none: "<rs:data/>"
        {
            QFile f(regions);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(head + "<rs:data>\n");
            // The region code's field as the head office's catalog names it ("regioncd" on a server).
            const qsizetype at = head.indexOf("AttributeType name=\"") + 20;
            const QByteArray field = head.mid(at, head.indexOf('"', at) - at);
            QCOMPARE(field.toLower(), QByteArray("regioncd"));
            const QByteArray block = QByteArray("<z:row " + field + "=\"1\"/>\n").repeated(10000);
            for (int i = 0; i < 300; ++i)
                f.write(block);
            f.write("</rs:data>\n</xml>\n");
        }
        const QString stamp = TransferJobs::exportStamp(QDateTime::currentDateTimeUtc());
        TRY_DB(TransferJobs::signSet(set.path(), stamp, keys().secretKey, kFirm));
        if (route == u"online") {
            QStringList files;
            for (const QString& f : QDir(set.path()).entryList(QDir::Files))
                files.append(QDir(set.path()).filePath(f));
            const QString archive = remote(server, TransferNames::masterArchive());
            TRY_DB(Archive::write(archive, files));
            QVERIFY(QFileInfo(archive).size() < (1 << 20));
            TRY_DB(Signature::signFile(archive, TransferNames::masterArchive(), stamp, Signature::fileName(archive), keys().secretKey, kFirm));
        }
        logIn(backend, QStringLiteral("PLNT"), QStringLiteral("P01"));
        const QStringList tables = {"MstReg", "MstItem", "MstAc", "MSys", "MstSetLoad"};
        const QStringList before = tableRows(catalog(), tables);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildLoad), QStringList{route, backend, firm->catalog, set.path()}.join(QLatin1Char('|')));
        env.insert(QStringLiteral("TAREX_CHILD_HOME"), home.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childLoad")});
        QVERIFY(child.waitForFinished(300000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(out + QString::fromUtf8(child.readAllStandardError())));
        QVERIFY2(out.contains(QStringLiteral("bounded at ")), qPrintable(out));
        QVERIFY2(QRegularExpression(outcome).match(out).hasMatch(), qPrintable(out));
        QCOMPARE(tableRows(catalog(), tables), before);
        QFile::remove(remote(server, TransferNames::masterArchive()));
        QFile::remove(Signature::fileName(remote(server, TransferNames::masterArchive())));
    }
    // The child's side of the test above: only run by it.
    void childLoad()
    {
        const QStringList job = qEnvironmentVariable(kChildLoad).split(QLatin1Char('|'));
        if (job.size() != 4)
            QSKIP("the child process of aSetOfTinyRowsIsRefusedUnderAMemoryBound");
        qputenv("TAREX_HOME", qgetenv("TAREX_CHILD_HOME"));
        // The address space now and half a gigabyte more: the set as it was read before, whole and
        // into rows, took twice that.
        qint64 used = 0;
        QFile status(QStringLiteral("/proc/self/status"));
        QVERIFY(status.open(QIODevice::ReadOnly));
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                used = line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
        QVERIFY(used > 0);
        const rlimit bound{rlim_t(used + (qint64(512) << 20)), rlim_t(used + (qint64(512) << 20))};
        QVERIFY(setrlimit(RLIMIT_AS, &bound) == 0);
        std::printf("bounded at %lld MB\n", (long long)((used >> 20) + 512));
        const MasterLoad::Site plant{QStringLiteral("PLNT"), QStringLiteral("P01"), QStringLiteral("PH"), kFirm};
        TransferJobs::Outcome out;
        try {
            std::unique_ptr<Db> db = Db::openCatalog(serverFor(job.at(1)), job.at(2));
            out = job.at(0) == u"online" ? TransferJobs::masterDownload(*db, plant, FtpAccount::load(), 0, {})
                                         : TransferJobs::importFromFolder(*db, plant, job.at(3), 0, {});
        } catch (...) {
            out.message = QStringLiteral("escaped: ") + exceptionMessage();
        }
        std::printf("outcome: %s\n", qPrintable(out.message));
        std::fflush(stdout);
        QVERIFY(!out.ok);
    }

    // A job that fails with anything but a database error (memory running out, a standard
    // exception) is reported in the window, which stays open and usable; the program runs on.
    // A download runs off the window's thread: while a server trickles the set's archive, the window
    // repaints, the progress box shows the bytes come of the archive's bound and their rate with
    // Cancel, and a click on Cancel (through the window, as the mouse gives it) stops the download
    // within a second, keeping nothing of it and loading nothing.
    void cancelATricklingDownload()
    {
        FtpServer trickle;
        trickle.addUser(QStringLiteral("ho"), kPassword);
        trickle.trickleDownloads(100);
        QVERIFY2(trickle.start(), qPrintable(trickle.error()));
        trickle.writeRemoteFile(TransferNames::masterArchive(), QByteArray(6000, 'x')); // a minute at that rate
        logIn(QStringLiteral("sqlite"), QStringLiteral("PLNT"), QStringLiteral("P01"));
        trickle.account(QStringLiteral("ho"), kPassword).save();
        const QStringList tables = {"MstItem", "MstDiv", "MstSetLoad"};
        const QStringList before = tableRows(catalog(), tables);
        UpdateSoftware w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Paints of the window while the download runs, asked for by the test itself.
        PaintCount painted(&w);
        qApp->installEventFilter(&painted);
        QString figures;
        int paintsWhileDownloading = 0;
        QElapsedTimer sinceClick;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QPushButton* cancel = shownCancel(&w);
            const QString line = shownLine(&w);
            if (!cancel || !line.contains(QStringLiteral(" bytes a second")))
                return;
            if (figures.isEmpty())
                painted.paints = 0;
            figures = line;
            w.update();
            if (painted.paints >= 3 && paintsWhileDownloading == 0) {
                paintsWhileDownloading = painted.paints;
                sinceClick.start();
                clickThroughWindow(cancel);
            }
        });
        poll.start();
        w.masterDownload();
        const qint64 stoppedAfter = sinceClick.isValid() ? sinceClick.elapsed() : -1;
        poll.stop();
        qApp->removeEventFilter(&painted);
        QVERIFY2(figures.startsWith(QStringLiteral("TRXExp.zip: ")) && figures.contains(QStringLiteral(" of 268,435,456 bytes, ")),
                 qPrintable(figures));
        QVERIFY(paintsWhileDownloading >= 3);
        QVERIFY2(stoppedAfter >= 0 && stoppedAfter < 1000, qPrintable(QString::number(stoppedAfter)));
        QVERIFY2(Msg::lastText().contains(QStringLiteral("The download of TRXExp.zip was cancelled; nothing of it was kept.")),
                 qPrintable(Msg::lastText()));
        QCOMPARE(tableRows(catalog(), tables), before);
        QStringList left = QDir(DataFolder::root()).entryList({QStringLiteral("TRXExp.zip*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList());
        QVERIFY(w.isVisible() && w.CmdImport->isEnabled());
    }

    // A listing and an upload stop at a click on Cancel (through the window) within a second, as a
    // download does: the extra schemes' listing of a server that never answers it loads nothing; the
    // backup's upload to a server that takes it slowly leaves nothing under the archive's name, where
    // last month's archive stays.
    void aClickOnCancelStopsAListingOrAnUpload_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("listing") << false;
        QTest::newRow("upload") << true;
    }
    void aClickOnCancelStopsAListingOrAnUpload()
    {
        QFETCH(bool, upload);
        FtpServer hostile;
        hostile.addUser(QStringLiteral("ho"), kPassword);
        if (upload)
            hostile.slowUploads(1024);
        else
            hostile.silentListings();
        QVERIFY2(hostile.start(), qPrintable(hostile.error()));
        QDir(hostile.root()).mkdir(QStringLiteral("ExtScheme"));
        logIn(QStringLiteral("sqlite"), upload ? QStringLiteral("PLNT") : QStringLiteral("DDIS"),
              upload ? QStringLiteral("P01") : QStringLiteral("D01"));
        hostile.account(QStringLiteral("ho"), kPassword).save();
        const QString archive = TransferNames::archiveName(
            TransferNames::monthlyArchiveStem(QStringLiteral("2425"), QStringLiteral("P01"), session().serverNow().date()));
        hostile.writeRemoteFile(archive, "last month");
        const auto uploading = [&] {
            for (const QFileInfo& f : QDir(hostile.root()).entryInfoList(QDir::Files | QDir::Hidden))
                if (f.fileName().endsWith(QStringLiteral(".part")) && f.size() > 0)
                    return true;
            return false;
        };
        UpdateSoftware w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QElapsedTimer sinceClick;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QPushButton* cancel = shownCancel(&w);
            if (!cancel || sinceClick.isValid())
                return;
            if (upload ? !uploading() : !shownLine(&w).startsWith(QStringLiteral("Listing of ExtScheme: 0 of 1,048,576 bytes")))
                return;
            sinceClick.start();
            clickThroughWindow(cancel);
        });
        poll.start();
        if (upload)
            w.backupUpload();
        else
            w.extSchemeDownload();
        const qint64 stoppedAfter = sinceClick.isValid() ? sinceClick.elapsed() : -1;
        poll.stop();
        QVERIFY2(stoppedAfter >= 0 && stoppedAfter < 1000, qPrintable(QString::number(stoppedAfter)));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        const QString said = upload ? QStringLiteral("The upload of %1 was cancelled; nothing of it was put under its name.").arg(archive)
                                    : QStringLiteral("The listing of ExtScheme was cancelled.");
        QVERIFY2(Msg::lastText().contains(said), qPrintable(Msg::lastText()));
        QCOMPARE(hostile.remoteFile(archive), QByteArray("last month"));
        QVERIFY(!uploading());
        QCOMPARE(catalog().scalar(QStringLiteral("SELECT COUNT(*) FROM ExtScheme")).toInt(), 0);
        QVERIFY(w.isVisible() && (upload ? w.CmdBackupUpload : w.CmdExtSchImport)->isEnabled());
    }

    // The extra schemes' listing of a server that takes the command and never answers it: the job
    // waits off the window's thread, the window repainting, and ends at the bound of a reply with the
    // reason, fetching nothing.
    void anExtSchemeListingThatNeverComesEndsAtItsBound()
    {
        FtpServer silent;
        silent.addUser(QStringLiteral("ho"), kPassword);
        silent.silentListings();
        QVERIFY2(silent.start(), qPrintable(silent.error()));
        QDir(silent.root()).mkdir(QStringLiteral("ExtScheme"));
        logIn(QStringLiteral("sqlite"), QStringLiteral("DDIS"));
        silent.account(QStringLiteral("ho"), kPassword).save();
        UpdateSoftware w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PaintCount painted(&w);
        qApp->installEventFilter(&painted);
        QTimer asking;
        asking.setInterval(50);
        QObject::connect(&asking, &QTimer::timeout, &w, [&] { w.update(); });
        asking.start();
        const FtpTimeouts standard = Ftp::timeouts();
        FtpTimeouts quick = standard;
        quick.stalledSeconds = 2;
        Ftp::setTimeouts(quick);
        w.extSchemeDownload();
        Ftp::setTimeouts(standard);
        asking.stop();
        qApp->removeEventFilter(&painted);
        QVERIFY2(painted.paints >= 10, qPrintable(QString::number(painted.paints))); // two seconds of asking every 50 ms
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("The extra schemes on the account could not be listed.\nDIR Err: "
                                                           "The server stopped answering: nothing came for 2 seconds")),
                 qPrintable(Msg::lastText()));
        QCOMPARE(catalog().scalar(QStringLiteral("SELECT COUNT(*) FROM ExtScheme")).toInt(), 0);
        QVERIFY(w.isVisible() && w.CmdExtSchImport->isEnabled());
    }

    void aJobThatThrowsAnythingIsReported()
    {
        AnyJobWindow w;
        auto* button = new QPushButton(QStringLiteral("Go"), &w);
        w.show();
        w.runJob({button}, [] { throw std::bad_alloc(); });
        QCOMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QCOMPARE(Msg::lastText(), QStringLiteral("There is not enough memory to go on."));
        QVERIFY(w.isVisible() && button->isEnabled() && !w.jobRunning());
        const TransferJobs::Outcome out =
            AnyJobWindow::attempt([]() -> TransferJobs::Outcome { throw std::runtime_error("the disk went away"); });
        QVERIFY(!out.ok);
        QCOMPARE(out.message, QStringLiteral("the disk went away"));
        bool ran = false;
        w.runJob({button}, [&] { ran = true; });
        QVERIFY(ran && button->isEnabled());
        QCOMPARE(Msg::shown().size(), 1);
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
