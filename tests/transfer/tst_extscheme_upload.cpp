// The extra-scheme upload window on a loopback FTP account: the waiting files replace those of the
// same name on the account and leave the folder, and a depot then takes its own; an upload the
// account refuses keeps the file and says why.
#include "FtpServer.h"
#include "TestSupport.h"
#include "catalog/Users.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "platform/Settings.h"
#include "platform/Signature.h"
#include "platform/TransferNames.h"
#include "transfer/ExtSchemeUpload.h"
#include "transfer/MasterLoad.h"
#include "transfer/TransferScreens.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kPassword = QStringLiteral("Ext-Sch3me-4");

QString waiting() { return TransferNames::transferFolder(TransferNames::Folder::UpExtScheme); }

// The head office's keys in the settings: it signs with the secret one, a site verifies with the
// public one.
void setKeys()
{
    static const Signature::KeyPair keys = Signature::makeKeyPair();
    Settings::setValue(QString::fromLatin1(Signature::kSecretKeySetting), keys.secretKey);
    Settings::setValue(QString::fromLatin1(Signature::kPublicKeySetting), keys.publicKey);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TstExtSchemeUpload : public QObject {
    Q_OBJECT
    TempHome home;
    FtpServer server;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        server.addUser(QStringLiteral("ho"), kPassword);
        server.addUser(QStringLiteral("reader"), kPassword, true);
        QVERIFY2(server.start(), qPrintable(server.error()));
        QDir(server.root()).mkdir(QStringLiteral("ExtScheme"));
        registerTransferScreens();
    }
    void init()
    {
        Msg::clearShown();
        // The transfer windows' jobs are a logged-in user's.
        logInUser(QStringLiteral("OFFICE"), kLevelAdmin);
        setKeys();
    }
    void cleanup()
    {
        closeAllWindows();
        session().catalogDb.reset();
    }

    // The window is registered under its name; its upload replaces a stale file of the same name,
    // empties the folder and ends with "Files upload completed."; the depot D01 then loads its file.
    void uploadThenDownload_data() { addBackendRows(); }
    void uploadThenDownload()
    {
        QFETCH(QString, backend);
        QVERIFY(Screens::available(QStringLiteral("UploadMsg")));

        QTemporaryDir set;
        {
            ScratchCatalog ho(backend, QStringLiteral("exu"));
            CatalogSchema::build(ho.db());
            ho.db().exec(QStringLiteral("INSERT INTO ExtScheme (VrNo, DSch_ID, Consignee, Stockist, Itmcd) VALUES (8, 1, 'D01', '0001', 'PH001')"));
            TRY_DB(MasterLoad::writeSet(ho.db(), set.path()));
        }
        const QString file = QDir(set.path()).filePath(QStringLiteral("Extscheme.xml"));
        for (const char* name : {"D01_0008.xml", "D02_0008.xml"})
            QVERIFY(QFile::copy(file, QDir(waiting()).filePath(QLatin1String(name))));
        server.writeRemoteFile(QStringLiteral("ExtScheme/D01_0008.xml"), "stale");
        server.account(QStringLiteral("ho"), kPassword).save();
        session().firm.firmName = QStringLiteral("TAREX CHEMICALS");

        UploadMsg w;
        w.show();
        QCOMPARE(w.Lbl1->text(), QStringLiteral("Please click upload for file upload."));
        QCOMPARE(w.CmbVerUpd->count(), 2);
        QVERIFY(!w.CmbVerUpd->isVisible());
        w.CmdVerUpd->click();
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        QCOMPARE(w.Lbl1->text(), QStringLiteral("Files upload completed."));
        QVERIFY(!w.CmdVerUpd->isEnabled());
        QVERIFY(w.CmdClose->isEnabled());
        QVERIFY(QDir(waiting()).entryList(QDir::Files).isEmpty());
        QCOMPARE(server.remoteFile(QStringLiteral("ExtScheme/D01_0008.xml")), bytesOf(file));
        QCOMPARE(server.remoteFile(QStringLiteral("ExtScheme/D02_0008.xml")), bytesOf(file));
        QVERIFY(server.remoteFile(QStringLiteral("ExtScheme/D01_0008.xml.sig")).startsWith("TarexERP signed file\nname: D01_0008.xml\n"));

        RegisteredFirm depot(backend, QStringLiteral("DDIS"));
        session().catalogDb = depot.openCatalog();
        server.account(QStringLiteral("ho"), kPassword).save(); // the firm's set-up empties the settings
        setKeys();
        TransferJobs::ExtSchemeOutcome got;
        // The files carry the head office's firm: a depot of another firm does not load them.
        TRY_DB(got = TransferJobs::extSchemeDownload(session().catalogConn(),
                                                     {QStringLiteral("DDIS"), QStringLiteral("D01"), QStringLiteral("PH"), QStringLiteral("OTHER FIRM")},
                                                     FtpAccount::load(), 0, {}));
        QVERIFY(got.loaded.isEmpty());
        QVERIFY2(got.failures.join(QLatin1Char('\n')).contains(
                     QStringLiteral("D01_0008.xml is refused: it was made for the firm \"TAREX CHEMICALS\", not for this site's firm \"OTHER FIRM\"")),
                 qPrintable(got.failures.join(QLatin1Char('\n'))));
        QCOMPARE(session().catalogConn().scalar(QStringLiteral("SELECT COUNT(*) FROM ExtScheme")).toInt(), 0);
        QVERIFY(server.remoteFile(QStringLiteral("ExtScheme/D01_0008.xml")) != QByteArray("<missing>"));
        TRY_DB(got = TransferJobs::extSchemeDownload(session().catalogConn(),
                                                     {QStringLiteral("DDIS"), QStringLiteral("D01"), QStringLiteral("PH"), QStringLiteral("TAREX CHEMICALS")},
                                                     FtpAccount::load(), 0, {}));
        QCOMPARE(got.loaded, QStringList{QStringLiteral("D01_0008.xml")});
        QVERIFY2(got.failures.isEmpty(), qPrintable(got.failures.join(QLatin1Char('\n'))));
        QCOMPARE(columnValues(session().catalogConn(), QStringLiteral("SELECT VrNo FROM ExtScheme")), QStringList{QStringLiteral("8")});
        QCOMPARE(server.remoteFile(QStringLiteral("ExtScheme/D01_0008.xml.sig")), QByteArray("<missing>"));
        for (const char* left : {"ExtScheme/D02_0008.xml", "ExtScheme/D02_0008.xml.sig"})
            QFile::remove(QDir(server.root()).filePath(QLatin1String(left)));
    }

    // An account that refuses the upload leaves the file waiting, says why and lets the user try
    // again; with nothing waiting the upload sends nothing and still ends well.
    void refusedAndEmpty()
    {
        QVERIFY(QFile(QDir(waiting()).filePath(QStringLiteral("D03_0001.xml"))).open(QIODevice::WriteOnly));
        server.account(QStringLiteral("reader"), kPassword).save();
        {
            UploadMsg w;
            w.show();
            w.CmdVerUpd->click();
            QCOMPARE(Msg::shown().size(), 1);
            QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
            QVERIFY2(Msg::lastText().contains(QStringLiteral("FtpPutFile Err")), qPrintable(Msg::lastText()));
            QCOMPARE(w.Lbl1->text(), QStringLiteral("Please click upload for file upload."));
            QVERIFY(w.CmdVerUpd->isEnabled());
            QCOMPARE(QDir(waiting()).entryList(QDir::Files), QStringList{QStringLiteral("D03_0001.xml")});
            QCOMPARE(server.remoteFile(QStringLiteral("ExtScheme/D03_0001.xml")), QByteArray("<missing>"));
        }
        QVERIFY(QFile::remove(QDir(waiting()).filePath(QStringLiteral("D03_0001.xml"))));
        Msg::clearShown();
        UploadMsg w;
        w.show();
        w.CmdVerUpd->click();
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        QCOMPARE(w.Lbl1->text(), QStringLiteral("Files upload completed."));
    }
};

QTEST_MAIN(TstExtSchemeUpload)
#include "tst_extscheme_upload.moc"
